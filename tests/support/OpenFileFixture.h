#pragma once
// A test with the program as it is after a data file was opened: an encrypted file in the test's
// folder with the schema, the data module's connection open on it, the settings store and the pupil
// module's query bound to it, DBOpen set and AFileName naming the file.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "tests/support/ProgramFixture.h"

namespace test {

class OpenFileFixture : public ProgramFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The first column of the first row of a statement on the file; invalid for NULL or no row.
  static QVariant scalar(const QString& sql);
  // A number the statement counts (the first column of its first row).
  static int count(const QString& sql);
  // Runs statements written by the test; fails the test when they fail.
  static void exec(const QString& sql);
  // The given columns of a list's rows in list order, each row as its values joined by "|".
  static QStringList listRows(const QString& kategorie, const QString& columns);

  QString dataFile;  // <dir>/daten.klwkd
};

}  // namespace test
