#pragma once
// A test with the program's single instances (unless the test starts the program itself), as the program has them after its start: the program
// file lies in a folder of the test (so setup.ini and the program's INI file are the test's own), the
// documents folder is a folder of the test, and the user's settings start empty.

#include <gtest/gtest.h>

#include <QSettings>
#include <memory>

#include "tests/support/TempDir.h"

namespace test {

// The single instances of the layers a test program tests, created in start-up order and freed in
// reverse, and what those layers bind when a test opens a data file. Each test program defines them
// for its layers (tests/<folder>/Instances.cpp).
bool CreateInstances(const QString& AProgFile);
void FreeInstances();
void FileOpened();

class ProgramFixture : public ::testing::Test {
 protected:
  // createInstances false: only the folders and settings, for tests that start the program themselves.
  explicit ProgramFixture(bool createInstances = true) : createInstances_(createInstances) {}
  void SetUp() override;
  void TearDown() override;

  // Makes the program the portable edition: setup.ini beside it with PV=1.
  void makePortable();
  // The user's settings of the program (what the registry key holds on Windows).
  std::unique_ptr<QSettings> userSettings() const;
  // Writes a file (creating its folder) and returns its path.
  static QString writeFile(const QString& path, const QByteArray& content = "x");

  TempDir dir;
  QString progFile;   // <dir>/Programm/klw (it need not exist)
  QString documents;  // <dir>/Dokumente

 private:
  bool createInstances_;
  QString userDirsFile_;
};

}  // namespace test
