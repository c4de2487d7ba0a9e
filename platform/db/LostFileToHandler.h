#pragma once
// While it lives, the connection's failures reach no error handler but one: a file another program
// took away, which the handler says (and so has the file closed). Every other failure is the caller's
// to say, once, in its own words with the reason.
#include "platform/db/Connection.h"

namespace db {

class LostFileToHandler : public ErrorsToCaller {
 public:
  explicit LostFileToHandler(Connection& AConnection)
      : ErrorsToCaller(AConnection, [](const Connection& AC) { return AC.fileLost(); }) {}
};

}  // namespace db
