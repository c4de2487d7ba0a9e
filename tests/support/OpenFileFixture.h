#pragma once
// A test with the program as it is after a data file was opened: an encrypted file of the test's
// folder, the data module's connection open on it, the settings store bound to it with its table,
// DBOpen set and AFileName naming the file.

#include "tests/support/ProgramFixture.h"

namespace test {

class OpenFileFixture : public ProgramFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  QString dataFile;  // <dir>/daten.klwkd
};

}  // namespace test
