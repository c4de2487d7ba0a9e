/*
 * Checks the SQL scripts kept as resources: the schema script creates the data file's tables, can
 * run twice, and is found whatever the case of its name. A missing resource makes the run fail.
 * The DataFile fixture points the global dmData at a fresh encrypted file in a temporary folder
 * and clears it afterwards, so ExecSQLResource runs on that file. ExecSQLResourceConn instead runs
 * a script on a connection the caller passes in.
 */
#include <gtest/gtest.h>

#include "core/Data.h"
#include "core/KLDB.h"
#include "tests/support/TempDir.h"

namespace {

struct DataFile : ::testing::Test {
  test::TempDir dir;
  TdmData data;
  void SetUp() override {
    dmData = &data;
    ASSERT_TRUE(data.DBConnection.open(dir.file("d.klwkd"), "geheim", true));
  }
  void TearDown() override { dmData = nullptr; }
};

}  // namespace

TEST_F(DataFile, SchemaScriptCreatesEveryTableAndRunsTwice) {
  ASSERT_TRUE(ExecSQLResource("SQL_SQLite_KD_CreateTables"));
  ASSERT_TRUE(ExecSQLResource("sql_sqlite_kd_createtables"));  // idempotent, any case
  const QStringList tables = data.DBConnection.tableNames();
  for (const char* t : {"Schueler", "Notensammlung", "Textbausteine", "Formulare", "Faecher", "Dokumente"})
    EXPECT_TRUE(tables.contains(QString::fromLatin1(t))) << t;
  // The settings table is the settings store's own, created by its script alone.
  EXPECT_FALSE(tables.contains("Einstellungen"));
  // The column count pins the shape of the pupil table, so any change to the schema script's
  // Schueler columns must change this number too.
  EXPECT_EQ(data.DBConnection.columns("Schueler").size(), 103);
  EXPECT_FALSE(data.DBConnection.inTransaction());
}

TEST_F(DataFile, MissingResourceFailsAndLeavesTheQueryClosed) {
  EXPECT_FALSE(ExecSQLResource("SQL_gibt_es_nicht"));
  EXPECT_FALSE(data.QY.isOpen());
}

TEST(KLDBScript, RunsOnAConnectionOfItsOwn) {
  test::TempDir dir;
  db::Connection other;
  ASSERT_TRUE(other.open(dir.file("x.klwdat"), {}, true));
  EXPECT_TRUE(ExecSQLResourceConn("SQL_SQLite_CreateTables_Einstellungen", other));
  EXPECT_EQ(other.tableNames(), QStringList{"Einstellungen"});
}
