#pragma once
// While it lives, the connection's failures reach no error handler but one: a file another program
// took away, which the handler says (and so has the file closed). Every other failure is the caller's
// to say, once, in its own words with the reason.
#include <utility>

#include "platform/db/Connection.h"

namespace db {

class LostFileToHandler {
 public:
  explicit LostFileToHandler(Connection& AConnection)
      : connection_(AConnection), saved_(std::exchange(AConnection.events.onError, {})) {
    if (saved_)
      connection_.events.onError = [this](int ACode, const QString& AMessage) {
        if (connection_.fileLost()) saved_(ACode, AMessage);
      };
  }
  ~LostFileToHandler() { connection_.events.onError = std::move(saved_); }
  LostFileToHandler(const LostFileToHandler&) = delete;
  LostFileToHandler& operator=(const LostFileToHandler&) = delete;

 private:
  Connection& connection_;
  std::function<void(int, const QString&)> saved_;
};

}  // namespace db
