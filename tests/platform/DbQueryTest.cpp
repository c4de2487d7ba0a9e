/*
 * Exercises db::Query on an encrypted test file: binding named parameters, reading typed fields,
 * reusing prepared statements, running scripts and reporting errors, plus the free conversion
 * helpers in db::Values. Each fixture test starts from a fresh file with a Schueler table. The
 * declared column types of that table decide the FieldType and storage form of each field.
 * Failures are checked both through the Connection's last error and through the codes its onError
 * hook records in errors.
 */
#include <QDate>
#include <QDateTime>

#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/db/Values.h"
#include "tests/platform/DbTestSupport.h"

namespace {

class DbQuery : public test::DbTest {
 protected:
  void SetUp() override {
    // The third argument lets open create the file.
    ASSERT_TRUE(conn.open(path, "geheim", true));
    ASSERT_TRUE(conn.exec(
        "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(60), Bemerkung TEXT, "
        "Geburtsdatum DATE, Erfasst TIMESTAMP, M BOOLEAN, Note_N NUMERIC, Bild BLOB)"));
  }
};

TEST_F(DbQuery, BindsNamedParametersInTheirStorageForm) {
  db::Query ins(&conn,
                "INSERT INTO Schueler (Name, Bemerkung, Geburtsdatum, Erfasst, M, Note_N, Bild) "
                "VALUES (:Name, :bemerkung, :Geburtsdatum, :Erfasst, :M, :Note, :Bild)");
  // Names keep the spelling and order they have in the SQL text.
  EXPECT_EQ(ins.paramNames(),
            QStringList({"Name", "bemerkung", "Geburtsdatum", "Erfasst", "M", "Note", "Bild"}));
  const QByteArray photo("\x89PNG\0\x01\x02", 7);
  // setParam finds a name regardless of case and with or without its leading colon. The text holds
  // quotes and a statement, and because it is bound it is stored verbatim.
  ASSERT_TRUE(ins.setParam("NAME", "O'Brien \"Jr.\"; DROP TABLE Schueler; --"));
  ASSERT_TRUE(ins.setParam(":Bemerkung", QString("")));
  ASSERT_TRUE(ins.setParam("Geburtsdatum", QDate(2012, 3, 4)));
  ASSERT_TRUE(ins.setParam("Erfasst", QDateTime(QDate(2021, 5, 3), QTime(14, 7, 9))));
  ASSERT_TRUE(ins.setParam("M", true));
  ASSERT_TRUE(ins.setParam("Note", 2.5));
  ASSERT_TRUE(ins.setParam("Bild", photo));
  // A name that the SQL does not contain is refused.
  EXPECT_FALSE(ins.setParam("Fehlt", 1));
  ASSERT_TRUE(ins.execute());
  EXPECT_EQ(ins.rowsAffected(), 1);
  // lastInsertId is the AUTOINCREMENT ID of the new row, which is 1 in the empty table.
  EXPECT_EQ(ins.lastInsertId(), 1);

  ins.clearParams();  // every parameter NULL
  ASSERT_TRUE(ins.execute());
  EXPECT_EQ(ins.lastInsertId(), 2);

  // The date is stored as ISO text, true as integer 1 and the byte array as a blob.
  EXPECT_EQ(scalar("SELECT typeof(Geburtsdatum) || Geburtsdatum || typeof(M) || M || typeof(Bild) "
                   "FROM Schueler WHERE ID = 1")
                .toString(),
            "text2012-03-04integer1blob");

  db::Query q(&conn, "SELECT * FROM Schueler ORDER BY ID");
  ASSERT_TRUE(q.open());
  ASSERT_FALSE(q.eof());
  EXPECT_EQ(q.asString("name"), "O'Brien \"Jr.\"; DROP TABLE Schueler; --");
  // An empty string stays distinct from NULL.
  EXPECT_FALSE(q.isNull("Bemerkung"));
  EXPECT_EQ(q.asString("Bemerkung"), "");
  EXPECT_EQ(q.asDate("Geburtsdatum"), QDate(2012, 3, 4));
  // A TIMESTAMP reads back as text in the form yyyy-MM-dd HH:mm:ss, and asDate of it keeps only
  // the date part.
  EXPECT_EQ(q.asString("Erfasst"), "2021-05-03 14:07:09");
  EXPECT_EQ(q.asDateTime("Erfasst"), QDateTime(QDate(2021, 5, 3), QTime(14, 7, 9)));
  EXPECT_EQ(q.asDate("Erfasst"), QDate(2021, 5, 3));
  EXPECT_TRUE(q.asBool("M"));
  EXPECT_DOUBLE_EQ(q.asFloat("Note_N"), 2.5);
  EXPECT_EQ(q.asBlob("Bild"), photo);
  EXPECT_TRUE(q.next());
  // The second row holds NULL in every bound column. Null reads give an empty string, an invalid
  // date and false.
  for (const char* f : {"Name", "Bemerkung", "Geburtsdatum", "M", "Bild"}) EXPECT_TRUE(q.isNull(f)) << f;
  EXPECT_EQ(q.asString("Name"), "");
  EXPECT_FALSE(q.asDate("Geburtsdatum").isValid());
  EXPECT_FALSE(q.asBool("M"));
  EXPECT_FALSE(q.next());
  EXPECT_TRUE(q.eof());
  // Past the last row, fields read as null.
  EXPECT_TRUE(q.isNull("Name"));
}

TEST_F(DbQuery, FindsParametersOnlyInCode) {
  // Names inside string literals, double-quoted or bracketed identifiers, line comments and block
  // comments are skipped, and :Ja and :ja count as one name.
  EXPECT_EQ(db::parameterNames("SELECT ':nein', \":auchnicht\" AS [x:y] -- :kommentar\n"
                               "FROM t WHERE a = :Ja AND b = :ja /* :nein */ AND c = :Zwei"),
            QStringList({"Ja", "Zwei"}));
  db::Query q(&conn, "SELECT :Wert AS A, :wert AS B, ':Wert' AS C");
  // A single parameter serves both spellings, so both columns receive 42 while the quoted ':Wert'
  // stays text.
  EXPECT_TRUE(q.hasParam("WERT"));
  EXPECT_EQ(q.paramNames().size(), 1);
  q.setParam("Wert", 42);
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.asInteger("A"), 42);
  EXPECT_EQ(q.asInteger("b"), 42);
  EXPECT_EQ(q.asString("C"), ":Wert");
}

TEST_F(DbQuery, ReusesThePreparedStatementAndKeepsValuesAcrossTheSameText) {
  db::Query ins(&conn, "INSERT INTO Schueler (Name, M) VALUES (:Name, :M)");
  ASSERT_TRUE(conn.begin());
  for (int i = 0; i < 100; ++i) {
    // Setting the same text again keeps the prepared statement and the bound values; every pass
    // overwrites both parameters anyway.
    ins.setSql("INSERT INTO Schueler (Name, M) VALUES (:Name, :M)");
    ins.setParam("Name", QString("Kind %1").arg(i));
    ins.setParam("M", i % 2 == 0);
    ASSERT_TRUE(ins.execute());
  }
  ASSERT_TRUE(conn.commit());
  // Even values of i set M, so 50 of the 100 rows have M = 1.
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler WHERE M = 1").toInt(), 50);

  db::Query count(&conn, "SELECT count(*) AS N FROM Schueler WHERE Name LIKE :Muster");
  // Kind 1% matches Kind 1 and Kind 10 to Kind 19, which is eleven rows.
  for (const auto& [pattern, n] : {std::pair{"Kind 1%", 11}, std::pair{"Kind 99", 1}, std::pair{"x%", 0}}) {
    count.setParam("Muster", pattern);
    ASSERT_TRUE(count.open());
    EXPECT_EQ(count.asInteger("N"), n) << pattern;
    // Closing before the next open lets the query run again with the new parameter value.
    count.close();
  }
}

TEST_F(DbQuery, DescribesItsFields) {
  db::Query q(
      &conn,
      "SELECT ID, Name, Bemerkung, Geburtsdatum, Erfasst, M, Note_N, Bild, 1 + 1 AS Summe FROM Schueler");
  ASSERT_TRUE(q.open());
  // The table is empty, yet field names and types are available after open.
  EXPECT_TRUE(q.eof());
  EXPECT_EQ(q.fieldNames(), QStringList({"ID", "Name", "Bemerkung", "Geburtsdatum", "Erfasst", "M", "Note_N",
                                         "Bild", "Summe"}));
  // Field lookups ignore case.
  EXPECT_TRUE(q.hasField("note_n"));
  EXPECT_FALSE(q.hasField("Fehlt"));
  EXPECT_EQ(q.declaredType("Name"), "VARCHAR(60)");
  using T = db::FieldType;
  // The expected types follow the declared types in column order. The computed Summe has no
  // declared type and is Unknown.
  const QList<T> types{T::Integer, T::String, T::Memo, T::Date,   T::DateTime,
                       T::Boolean, T::Float,  T::Blob, T::Unknown};
  for (int i = 0; i < types.size(); ++i) EXPECT_EQ(q.fieldType(q.fieldNameAt(i)), types[i]) << i;
}

TEST_F(DbQuery, SeesColumnsAddedSinceItWasPrepared) {
  db::Query q(&conn, "SELECT * FROM Schueler");
  ASSERT_TRUE(q.open());
  q.close();
  ASSERT_TRUE(conn.exec("ALTER TABLE Schueler ADD COLUMN \"MLock\" BOOLEAN"));
  // Reopening after the ALTER picks up the new column instead of keeping the shape the query had
  // when first prepared.
  ASSERT_TRUE(q.open());
  EXPECT_TRUE(q.hasField("MLock"));
  EXPECT_EQ(q.fieldType("MLock"), db::FieldType::Boolean);
}

TEST_F(DbQuery, ExecutesScriptsWithParameters) {
  db::Query q(&conn,
              "INSERT INTO Schueler (Name) VALUES (:Name);\n"
              "INSERT INTO Schueler (Name) VALUES (:Name || '2'); -- zweiter\n");
  q.setParam("Name", "Anna");
  // Several statements run only when the query is told it holds a script.
  EXPECT_FALSE(q.execute());
  // The refusal happens before any statement runs, so the table stays empty.
  EXPECT_EQ(lastCode(), 21);
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 0);
  q.setAllowScript(true);
  // With scripts allowed, :Name is bound in both statements and the trailing comment is accepted.
  ASSERT_TRUE(q.execute());
  EXPECT_EQ(scalar("SELECT group_concat(Name) FROM Schueler").toString(), "Anna,Anna2");
  EXPECT_FALSE(q.open());  // a script has no rows to walk
  EXPECT_EQ(lastCode(), 21);
}

TEST_F(DbQuery, ANameThatSmugglesAStatementCannotAddOne) {
  ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Anna')"));
  // What a column name taken from a file turns into when it is spliced in unquoted.
  db::Query q(&conn, "UPDATE Schueler SET Name = 'x'; DELETE FROM Schueler; --= 0");
  EXPECT_FALSE(q.execute());
  EXPECT_EQ(scalar("SELECT group_concat(Name) FROM Schueler").toString(), "Anna");
}

TEST_F(DbQuery, ReportsFailuresThroughTheConnection) {
  struct Case {
    const char* sql;
    int code;
  };
  ASSERT_TRUE(
      conn.exec("CREATE TABLE Eindeutig (K TEXT UNIQUE NOT NULL); INSERT INTO Eindeutig VALUES ('a')"));
  for (const Case& c :
       {Case{"SELEKT 1", 1}, Case{"SELECT * FROM Fehlt", 1}, Case{"INSERT INTO Eindeutig VALUES ('a')", 19},
        Case{"INSERT INTO Eindeutig VALUES (NULL)", 19}, Case{"", 21}}) {
    // errors is cleared so that lastCode reflects only this case.
    errors.clear();
    db::Query q(&conn, c.sql);
    EXPECT_FALSE(q.execute()) << c.sql;
    EXPECT_EQ(lastCode(), c.code) << c.sql;
    // The code passed to onError and the Connection's last error code must agree.
    EXPECT_EQ(conn.lastErrorCode(), c.code);
    EXPECT_FALSE(conn.lastErrorMessage().isEmpty());
  }
  db::Query unbound(nullptr, "SELECT 1");
  // A Query without a connection cannot open.
  EXPECT_FALSE(unbound.open());
}

TEST_F(DbQuery, SurvivesTheConnectionClosingAndReopening) {
  db::Query q(&conn, "SELECT count(*) FROM Schueler");
  ASSERT_TRUE(q.open());
  conn.close();
  // Closing the connection closes the query too, and a later open fails until the same Connection
  // is opened again.
  EXPECT_FALSE(q.isOpen());
  EXPECT_FALSE(q.open());
  EXPECT_EQ(lastCode(), 21);
  ASSERT_TRUE(conn.open(path, "geheim"));
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.valueAt(0).toInt(), 0);
  {
    auto* temp = new db::Connection;
    ASSERT_TRUE(temp->open(path, "geheim"));
    // setConnection moves the query to another connection, and deleting that connection sets the
    // query's connection back to null.
    q.setConnection(temp);
    ASSERT_TRUE(q.open());
    delete temp;  // the query forgets it
    EXPECT_EQ(q.connection(), nullptr);
    EXPECT_FALSE(q.open());
  }
}

// The straight text read of many-row readers gives what db::textOf gives for every kind of stored value.
TEST_F(DbQuery, TextOfAColumnIsTheTextOfItsValue) {
  db::Query q(&conn, "SELECT 42, -7.25, 'Łódź ş', NULL, X'C385', '', 1e300, 0.1");
  ASSERT_TRUE(q.open());
  ASSERT_FALSE(q.eof());
  // Covers an integer, a float, text, NULL, a blob, an empty string, a very large float and an
  // inexact float.
  for (int i = 0; i < q.fieldCount(); ++i) EXPECT_EQ(q.textAt(i), db::textOf(q.valueAt(i))) << i;
  EXPECT_EQ(q.textAt(2), QString::fromUtf8("Łódź ş"));
  // An index past the last field gives a null string.
  EXPECT_EQ(q.textAt(q.fieldCount()), QString());
}

TEST(DbValues, ConvertsStoredValues) {
  // Null values and invalid dates are stored as NULL, and true is stored as a 64-bit 1.
  EXPECT_EQ(db::storageValue(QVariant()), QVariant());
  EXPECT_EQ(db::storageValue(QDate()), QVariant());
  EXPECT_EQ(db::storageValue(true), QVariant(qint64(1)));
  // A field type forces the stored form. A Date field drops the time, a DateTime field adds
  // midnight, and any nonzero number in a Boolean field becomes 1.
  EXPECT_EQ(db::storageValue(QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5)), db::FieldType::Date),
            QVariant("2020-01-02"));
  EXPECT_EQ(db::storageValue(QDate(2020, 1, 2), db::FieldType::DateTime), QVariant("2020-01-02 00:00:00"));
  EXPECT_EQ(db::storageValue(5, db::FieldType::Boolean), QVariant(qint64(1)));

  // dateOf takes only ISO text, with an optional time after a space. It rejects other date orders
  // and trailing characters.
  EXPECT_EQ(db::dateOf(QString("2020-01-02 10:00:00")), QDate(2020, 1, 2));
  EXPECT_FALSE(db::dateOf(QString("02.01.2020")).isValid());
  EXPECT_FALSE(db::dateOf(QString("2020-01-02x")).isValid());
  EXPECT_EQ(db::dateTimeOf(QString("2020-01-02")), QDateTime(QDate(2020, 1, 2), QTime(0, 0)));
  EXPECT_EQ(db::dateTimeOf(QString("2020-01-02 10:11")), QDateTime(QDate(2020, 1, 2), QTime(10, 11)));
  // boolOf accepts 1, -1 and true in any case, also when surrounded by spaces. Anything else, the
  // empty string included, is false.
  for (const char* t : {"1", "true", "TRUE", "-1", " 1 "}) EXPECT_TRUE(db::boolOf(QString(t))) << t;
  for (const char* t : {"0", "false", "", "nein"}) EXPECT_FALSE(db::boolOf(QString(t))) << t;
  EXPECT_EQ(db::integerOf(QString("12")), 12);
  // Text that is not a number gives 0.
  EXPECT_EQ(db::integerOf(QString("abc")), 0);
  // A comma is accepted as the decimal separator.
  EXPECT_DOUBLE_EQ(db::floatOf(QString("2,5")), 2.5);
  EXPECT_EQ(db::textOf(2.5), "2.5");
  EXPECT_EQ(db::textOf(qint64(7)), "7");
  // An embedded double quote is doubled inside the surrounding quotes.
  EXPECT_EQ(db::quoteIdentifier("a\"b"), "\"a\"\"b\"");
}

}  // namespace
