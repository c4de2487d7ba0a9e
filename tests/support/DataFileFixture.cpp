/*
 * Sets up the program with an opened encrypted data file for each test and offers two queries on
 * it through the global dmData connection. klOptions->Setup runs only after the file is open, and
 * TearDown frees dmData before the base fixture tears down.
 */
#include "tests/support/DataFileFixture.h"

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"

namespace test {

void DataFileFixture::SetUp() {
  ProgramFixture::SetUp();
  // A fatal failure in the base set-up leaves the program unready, so nothing is opened.
  if (HasFatalFailure()) return;
  dmData = new TdmData;
  ASSERT_TRUE(dmData->DBConnection.open(dir.file("daten.klwkd"), "geheim", true));
  ASSERT_TRUE(klOptions->Setup());
  klProg->DBOpen = true;
}

void DataFileFixture::TearDown() {
  delete dmData;
  dmData = nullptr;
  ProgramFixture::TearDown();
}

QVariant DataFileFixture::scalar(const QString& sql) {
  db::Query q(&dmData->DBConnection, sql);
  return q.open() && !q.eof() ? q.valueAt(0) : QVariant();
}

QStringList DataFileFixture::listRows(const QString& kategorie, const QString& columns) {
  db::Query q(&dmData->DBConnection,
              "SELECT " + columns + R"( FROM Einstellungen WHERE Kategorie = :K ORDER BY "POS", Name)");
  q.setParam("K", kategorie);
  QStringList out;
  if (q.open())
    for (bool row = !q.eof(); row; row = q.next()) {
      QStringList values;
      for (int c = 0; c < q.fieldCount(); ++c) values << q.valueAt(c).toString();
      out << values.join('|');
    }
  return out;
}

}  // namespace test
