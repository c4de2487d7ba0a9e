#pragma once
// A test with the program after a data file was opened: an encrypted file of the test with the
// settings table, the settings store bound to it, DBOpen set.

#include <QString>
#include <QStringList>
#include <QVariant>

#include "tests/support/ProgramFixture.h"

namespace test {

class DataFileFixture : public ProgramFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The first column of the first row; an invalid QVariant for NULL or no row.
  static QVariant scalar(const QString& sql);
  // The given columns of a list's rows in list order, each row as its values joined by "|".
  static QStringList listRows(const QString& kategorie, const QString& columns);
};

}  // namespace test
