/*
 * Tests how db::ScriptRunner finds SQL scripts in a folder and runs them on a Connection. The
 * fixture writes two scripts into a DBDATA folder and then opens a new database. One script is
 * good and has a byte-order mark and CRLF line ends; the other fails after a CREATE has already
 * run. The runner is built before SetUp makes the folder, so resolve must look files up at the
 * time it is called.
 */
#include "platform/db/ScriptRunner.h"
#include "tests/platform/DbTestSupport.h"

namespace {

class DbScriptRunner : public test::DbTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QDir().mkpath(dir.file("DBDATA")));
    // UTF-8 with a byte-order mark and CRLF line ends, as scripts kept in resources may be.
    write("SQL_SQLite_Test_CreateTables.sql",
          "\xEF\xBB\xBF-- Schüler\r\nBEGIN TRANSACTION;\r\n"
          "CREATE TABLE IF NOT EXISTS \"Faecher\" (\"ID\" INTEGER PRIMARY KEY, \"Name\" VARCHAR(25));\r\n"
          "INSERT INTO Faecher (Name) VALUES ('Erdkunde'), ('Französisch');\r\nCOMMIT;\r\n");
    // This script has no .sql extension, and its third statement fails after its second statement
    // created a table.
    write("SQL_Kaputt",
          "BEGIN TRANSACTION;\r\nCREATE TABLE Teil (A);\r\nCREATE TABEL Fehler (B);\r\nCOMMIT;\r\n");
    ASSERT_TRUE(conn.open(path, "geheim", true));
  }

  void write(const QString& name, const QByteArray& text) {
    QFile f(dir.file("DBDATA/" + name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }

  db::ScriptRunner runner{dir.file("DBDATA")};
};

TEST_F(DbScriptRunner, FindsScriptsByNameWithoutRegardToCase) {
  const QString file = dir.file("DBDATA/SQL_SQLite_Test_CreateTables.sql");
  for (const char* name :
       {"SQL_SQLite_Test_CreateTables", "sql_sqlite_test_createtables", "SQL_SQLite_Test_CreateTables.SQL"})
    EXPECT_EQ(runner.resolve(name), file) << name;
  // A file without an extension resolves by its name alone.
  EXPECT_EQ(runner.resolve("sql_kaputt"), dir.file("DBDATA/SQL_Kaputt"));
  EXPECT_EQ(runner.resolve("Fehlt"), "");
  EXPECT_EQ(runner.resolve(""), "");
  EXPECT_EQ(db::ScriptRunner().resolve("Fehlt"), "");  // the program's own resources
}

TEST_F(DbScriptRunner, RunsAScriptOnAConnection) {
  ASSERT_TRUE(runner.run(conn, "sql_sqlite_test_createtables"));
  ASSERT_TRUE(runner.run(conn, "SQL_SQLite_Test_CreateTables"));  // IF NOT EXISTS: runs again
  // The second run inserted two more rows, so only IDs 1 and 2 are compared.
  EXPECT_EQ(scalar("SELECT group_concat(Name) FROM Faecher WHERE ID <= 2").toString(),
            "Erdkunde,Französisch");
  EXPECT_TRUE(errors.empty());
}

TEST_F(DbScriptRunner, ReportsFailuresWithCodeAndMessage) {
  EXPECT_FALSE(runner.run(conn, "SQL_Kaputt"));
  EXPECT_EQ(runner.errorCode(), 1);
  EXPECT_TRUE(runner.errorMessage().contains("TABEL"));
  EXPECT_EQ(lastCode(), 1);
  // After the failure no transaction is left open, and the table Teil created before the error is
  // gone.
  EXPECT_FALSE(conn.inTransaction());
  EXPECT_EQ(conn.tableNames(), QStringList());  // its transaction was rolled back

  EXPECT_FALSE(runner.run(conn, "SQL_Fehlt"));
  // A script that cannot be found gives code 0 and a message that names it.
  EXPECT_EQ(runner.errorCode(), 0);
  EXPECT_TRUE(runner.errorMessage().contains("SQL_Fehlt"));
}

}  // namespace
