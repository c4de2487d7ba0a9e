/*
 * Builds the state of an open data file for each test and takes it down again. SetUp creates a new
 * file in the test's folder, gives it the schema, runs klOptions' Setup on it and tells klProg the
 * file is open. The query helpers all use that one connection.
 */
#include "tests/support/OpenFileFixture.h"

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "tests/support/QueryResults.h"

namespace test {

void OpenFileFixture::SetUp() {
  ProgramFixture::SetUp();
  // The steps below build on the base setup, so nothing more runs once it has failed fatally.
  if (HasFatalFailure()) return;
  dataFile = dir.file("daten.klwkd");
  dmData = new TdmData;
  ASSERT_TRUE(dmData->DBConnection.open(dataFile, "geheim", true));
  ASSERT_TRUE(ExecSQLResource("SQL_SQLite_KD_CreateTables"));
  ASSERT_TRUE(klOptions->Setup());
  klProg->AFileName = dataFile;
  klProg->DBOpen = true;
  FileOpened();
}

void OpenFileFixture::TearDown() {
  // The data module is taken down before the base teardown, the reverse of the order SetUp built
  // them in.
  delete dmData;
  dmData = nullptr;
  ProgramFixture::TearDown();
}

QVariant OpenFileFixture::scalar(const QString& sql) { return test::scalar(dmData->DBConnection, sql); }

// A NULL result or no row gives an invalid QVariant, which converts to 0.
int OpenFileFixture::count(const QString& sql) { return int(scalar(sql).toLongLong()); }

void OpenFileFixture::exec(const QString& sql) {
  ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString();
}

QStringList OpenFileFixture::listRows(const QString& kategorie, const QString& columns) {
  // The column list is pasted into the statement as it is; only the category is bound as a
  // parameter.
  db::Query q(&dmData->DBConnection,
              "SELECT " + columns + R"( FROM Einstellungen WHERE Kategorie = :K ORDER BY "POS", Name)");
  q.setParam("K", kategorie);
  return joinedRows(q);
}

}  // namespace test
