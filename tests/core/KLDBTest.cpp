/*
 * Tests the database helpers: reading and changing a file's SQLite password, checking table names,
 * listing the distinct values of a field, copying field values into datasets and query parameters,
 * and adding typed texts to a combo box. The KLDB fixture starts the program's instances, points
 * dmData at its own TdmData, counts connection errors through the onError hook, and opens an
 * encrypted file with the schema. makeFile, opensWith and bytesOf build small SQLite files and
 * check which key opens them and that their bytes stay unchanged. Scripted prompters answer every
 * dialog and message.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace {

using test::child;

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A small SQLite file with one table and one row, encrypted with key unless it is empty.
QString makeFile(const QString& path, const QString& key) {
  // Creates the parent folder first, because the tests put their files in Export and Key
  // subfolders that do not exist yet.
  QDir().mkpath(QFileInfo(path).absolutePath());
  db::Connection c;
  // Uses EXPECT rather than ASSERT, because gtest's ASSERT can only return from a function that
  // returns void; a failure is recorded and the path is still returned.
  EXPECT_TRUE(c.open(path, key, true));
  EXPECT_TRUE(
      c.exec("CREATE TABLE Faecher (ID INTEGER PRIMARY KEY, Fach VARCHAR(40)); "
             "INSERT INTO Faecher (Fach) VALUES ('Deutsch')"));
  return path;
}

bool opensWith(const QString& path, const QString& key) {
  db::Connection c;
  // Counts as opened only when the open succeeds and the table list is exactly Faecher.
  return c.open(path, key) && c.tableNames() == QStringList{"Faecher"};
}

// The program's single instances and an open, encrypted data file with the schema.
struct KLDB : test::ProgramFixture {
  TdmData data;
  int errors = 0;

  void SetUp() override {
    ProgramFixture::SetUp();
    dmData = &data;
    // Counts every error the connection reports, so later tests can assert that no SQL failed.
    data.DBConnection.events.onError = [this](int, const QString&) { ++errors; };
    // The file is opened before the schema script runs, because ExecSQLResource works through
    // dmData's connection.
    ASSERT_TRUE(data.DBConnection.open(dir.file("Klasse.klwkd"), "geheim", true));
    ASSERT_TRUE(ExecSQLResource("SQL_SQLite_KD_CreateTables"));
  }
  void TearDown() override {
    // Closes the connection before dmData is cleared and the base fixture frees the instances.
    data.DBConnection.close();
    dmData = nullptr;
    ProgramFixture::TearDown();
  }

  // Inserts with bound parameters, so NULL and empty text reach the table exactly as given, and
  // returns the new row's ID.
  qint64 addPupil(const QVariant& name, const QVariant& klasse, const QVariant& geburtsdatum = {},
                  const QVariant& bemerkung = {}) {
    db::Query q(&data.DBConnection,
                "INSERT INTO Schueler (Name, Klasse, Geburtsdatum, Bemerkung) VALUES (:Name, :Klasse, :Geb, :Bem)");
    q.setParam("Name", name);
    q.setParam("Klasse", klasse);
    q.setParam("Geb", geburtsdatum);
    q.setParam("Bem", bemerkung);
    EXPECT_TRUE(q.execute());
    return q.lastInsertId();
  }
  // The stored value of one column of a pupil, with SQLite's type name ("null", "text", ...).
  QPair<QString, QVariant> stored(qint64 id, const QString& column) {
    // The column name is put inside double quotes in the SQL text, and typeof reports how SQLite
    // stored the value, for example "null" or "text".
    db::Query q(&data.DBConnection,
                QStringLiteral("SELECT typeof(\"%1\"), \"%1\" FROM Schueler WHERE ID = :ID").arg(column));
    q.setParam("ID", id);
    EXPECT_TRUE(q.open());
    return {q.valueAt(0).toString(), q.valueAt(1)};
  }
  qint64 pupilCount() {
    db::Query q(&data.DBConnection, "SELECT count(*) FROM Schueler");
    // Returns -1 when the count query fails.
    return q.open() ? q.valueAt(0).toLongLong() : -1;
  }
};

}  // namespace

// ---- file password

TEST_F(KLDB, GetSQLiteFilePasswordOfAFileWithoutKeyAsksNothing) {
  test::ScriptedPrompter p;  // any prompt would fail the test
  const QString plain = makeFile(dir.file("Export/plain.klwdat"), "");
  const QString empty = writeFile(dir.file("Export/leer.klwdat"), "");
  const QByteArray before = bytesOf(plain);
  // Neither an unencrypted file nor an empty one opens the password dialog, and reading them
  // changes no byte of either.
  EXPECT_EQ(GetSQLiteFilePassword(plain), "");
  EXPECT_EQ(GetSQLiteFilePassword(empty), "");
  EXPECT_EQ(bytesOf(plain), before);
  EXPECT_EQ(QFileInfo(empty).size(), 0);
  EXPECT_EQ(p.count(), 0);
}

TEST_F(KLDB, GetSQLiteFilePasswordOfAnEncryptedFileAsksAndLeavesTheFile) {
  const QString file = makeFile(dir.file("Export/Zeugnisse 5a.klwdat"), "Schlüssel");
  const QByteArray before = bytesOf(file);
  struct Case {
    const char* name;
    QString typed;
    const char* button;  // nullptr: the window is closed
    std::optional<QString> expected;  // nothing: cancelled
  };
  // Only a cancel, by button or by closing the window, gives an empty optional. "***Cancel***"
  // typed and confirmed with Weiter comes back as plain text, and the typed key is not checked
  // against the file.
  const Case cases[] = {
      {"Abbrechen", "getippt", "btnAbbrechen", std::nullopt},
      {"closed", "getippt", nullptr, std::nullopt},
      {"Weiter, reads like a cancel", "***Cancel***", "btnWeiter", "***Cancel***"},
      {"Weiter, empty", "", "btnWeiter", ""},
      {"Weiter, typed", "Schlüssel", "btnWeiter", "Schlüssel"},
      {"Weiter, wrong (not tested here)", "falsch", "btnWeiter", "falsch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedPrompter p;
    // Checks the dialog's look, then types the case's text and ends the dialog by the named button
    // or by reject.
    p.modal([&](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmKLPasswordGetSQLite");
      EXPECT_EQ(d.windowTitle(), klProg->PName);
      EXPECT_TRUE(d.windowFlags() & Qt::WindowStaysOnTopHint);
      // Only the file name is shown, without its folder.
      EXPECT_EQ(child<QLabel>(d, "lbFileName")->text(), "Zeugnisse 5a.klwdat");
      EXPECT_EQ(child<QLabel>(d, "lbHeader")->text(), " Datei öffnen ");
      EXPECT_EQ(child<QLabel>(d, "lbTitle")->text(), "Dateikennwort");
      EXPECT_EQ(child<QLabel>(d, "lbText")->text(),
                "Bitte geben Sie zum Öffnen der Datei das \"Dateikennwort\" ein, das beim Speichern der Datei "
                "vergeben wurde.");
      EXPECT_FALSE(child<QLabel>(d, "imKey")->pixmap().isNull());
      auto* edit = child<QLineEdit>(d, "edPassword");
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
      EXPECT_EQ(d.focusWidget(), edit);
      EXPECT_TRUE(child<QPushButton>(d, "btnWeiter")->isDefault());
      edit->setText(c.typed);
      if (c.button)
        child<QPushButton>(d, c.button)->click();
      else
        d.reject();
      return d.result();
    });
    EXPECT_EQ(GetSQLiteFilePassword(file), c.expected);
    EXPECT_EQ(p.count("modal"), 1);
  }
  // Asking for the password never writes to the file, and the original key still opens it after
  // all cases.
  EXPECT_EQ(bytesOf(file), before);
  EXPECT_TRUE(opensWith(file, "Schlüssel"));
}

TEST_F(KLDB, GetSQLiteFilePasswordOfAMissingFileAsksAndCreatesNothing) {
  const QString missing = dir.file("Export/fehlt.klwdat");
  test::ScriptedPrompter p;
  p.modal([](QDialog& d) {
    EXPECT_EQ(child<QLabel>(d, "lbFileName")->text(), "fehlt.klwdat");
    d.reject();
    return d.result();
  });
  EXPECT_EQ(GetSQLiteFilePassword(missing), std::nullopt);
  // Cancelling the question for a missing file leaves no file behind.
  EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST_F(KLDB, ChangeSQLiteFilePasswordAddsChangesAndRemovesTheKey) {
  struct Case {
    const char* name;
    QString oldKey;
    QString newKey;
  };
  // Covers adding a key to an unencrypted file, replacing one key with another, and removing the
  // key by passing an empty one.
  const Case cases[] = {{"add", "", "neu"}, {"change", "alt", "neu-ß"}, {"remove", "alt", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = makeFile(dir.file(QStringLiteral("Key/%1.klwdat").arg(c.name)), c.oldKey);
    test::ScriptedPrompter p;  // success shows nothing: the caller confirms
    db::Connection conn;
    ASSERT_TRUE(conn.open(file, c.oldKey));
    // Changes the key through the open connection; afterwards the connection is still open and can
    // read the schema.
    EXPECT_TRUE(ChangeSQLiteFilePassword(conn, c.newKey));
    EXPECT_TRUE(conn.isOpen());
    EXPECT_EQ(conn.tableNames(), QStringList{"Faecher"});
    conn.close();
    EXPECT_TRUE(opensWith(file, c.newKey));
    // In the add case this shows that the file no longer opens without a key; in the other cases
    // it shows that the old key is refused.
    EXPECT_FALSE(opensWith(file, c.oldKey));
  }
}

TEST_F(KLDB, ChangeSQLiteFilePasswordFailuresAreShownAndReported) {
  const QString file = makeFile(dir.file("Key/x.klwdat"), "alt");
  {
    SCOPED_TRACE("not connected");
    const QByteArray before = bytesOf(file);
    test::ScriptedPrompter p;
    // Scripts OK for the error message that the failure shows.
    p.button(ui::mrOk);
    db::Connection conn;
    // A connection that was never opened fails, and the file stays byte for byte the same.
    EXPECT_FALSE(ChangeSQLiteFilePassword(conn, "neu"));
    EXPECT_EQ(p.last().kind, "message");
    EXPECT_EQ(p.last().content, "Fehler beim Ändern des Dateikennworts");
    EXPECT_EQ(bytesOf(file), before);
  }
  {
    SCOPED_TRACE("file locked by another program");
    // A second connection holds an exclusive transaction, so the change fails; the message then
    // says the file was not reopened and keeps its old password.
    db::Connection other;
    ASSERT_TRUE(other.open(file, "alt"));
    db::Connection conn;
    ASSERT_TRUE(conn.open(file, "alt"));
    ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    test::ScriptedPrompter p;
    p.button(ui::mrOk);
    EXPECT_FALSE(ChangeSQLiteFilePassword(conn, "neu"));
    EXPECT_TRUE(p.last().content.startsWith("Fehler beim Ändern des Dateikennworts"));
    EXPECT_TRUE(p.last().content.contains("nicht wieder geöffnet")) << p.last().content.toStdString();
    EXPECT_TRUE(p.last().content.contains("weiterhin mit dem bisherigen Dateikennwort")) << p.last().content.toStdString();
    // Releases the lock, so the file can be checked with the old key.
    ASSERT_TRUE(other.rollback());
    other.close();
    EXPECT_TRUE(opensWith(file, "alt"));
  }
}

// ---- tables and distinct values

TEST_F(KLDB, TableExistsIgnoresCase) {
  // Only existing tables match, ignoring case; a spelling with an umlaut, an empty name, SQLite's
  // own catalogue and a name with SQL appended all return false.
  const std::pair<QString, bool> cases[] = {
      {"schueler", true}, {"SCHUELER", true}, {"Schueler", true},       {"Faecher", true},
      {"Schüler", false}, {"", false},        {"sqlite_master", false}, {"Schueler; DROP TABLE Schueler", false}};
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(TableExists(data.DBConnection, name), expected) << name.toStdString();
  // A connection that was never opened reports no table at all.
  db::Connection closed;
  EXPECT_FALSE(TableExists(closed, "Schueler"));
}

TEST_F(KLDB, FieldValuesToStringsListsDistinctValues) {
  // Seven pupils: a NULL class, an empty class, 5b twice, and 5a and 5A, which differ only by
  // case.
  for (const QVariant& klasse :
       {QVariant(), QVariant(""), QVariant("5b"), QVariant("5a"), QVariant("5A"), QVariant("10c"), QVariant("5b")})
    addPupil("Muster", klasse);
  // leer "<kein Leerstring>" adds no extra entry; any other leer goes first unless the list
  // already holds it. withEmpty adds a single empty string for the NULL and empty classes.
  struct Case {
    QString table, field;
    bool withEmpty;
    QString leer;
    QStringList expected;
  };
  // German order: "10c" < "5a" < "5A" < "5b" (small before capital only between otherwise equal texts);
  // "5A" is a duplicate of "5a".
  const Case cases[] = {
      {"Schueler", "Klasse", false, "<kein Leerstring>", {"10c", "5a", "5b"}},
      {"Schueler", "Klasse", false, "<Alle>", {"<Alle>", "10c", "5a", "5b"}},
      {"Schueler", "Klasse", false, "", {"", "10c", "5a", "5b"}},
      {"Schueler", "Klasse", false, "5a", {"10c", "5a", "5b"}},
      {"Schueler", "Klasse", true, "<kein Leerstring>", {"", "10c", "5a", "5b"}},
      {"Schueler", "Klasse", true, "", {"", "10c", "5a", "5b"}},
      {"schueler", "KLASSE", false, "<kein Leerstring>", {"10c", "5a", "5b"}},
      {"Faecher", "Bezeichnung", false, "<Alle>", {"<Alle>"}},  // no rows
  };
  // Worked from the cases: leer "" puts one "" in front; leer "5a" is already a value and is not
  // repeated; withEmpty with leer "" still gives only one "".
  for (const Case& c : cases) {
    SCOPED_TRACE((c.table + "." + c.field + " " + c.leer + (c.withEmpty ? " mit leer" : "")).toStdString());
    // The list starts with "alt", which proves that the function replaces its contents rather than
    // appending to them.
    QStringList list{"alt"};
    EXPECT_TRUE(FieldValuesToStrings(c.table, c.field, list, c.withEmpty, c.leer));
    EXPECT_EQ(list, c.expected);
    // The shared query dmData->QY is closed again after every call.
    EXPECT_FALSE(data.QY.isOpen());
  }
  EXPECT_EQ(errors, 0);
}

// A table and a column of that table must both exist before any SQL runs; each unknown name or
// name with SQL appended is refused, the list is emptied, and the error counter stays at zero.
TEST_F(KLDB, FieldValuesToStringsRefusesUnknownNamesWithoutRunningSQL) {
  addPupil("Muster", "5a");
  const std::pair<QString, QString> cases[] = {
      {"Schueler; DROP TABLE Schueler", "Klasse"},
      {"Schueler", "Name FROM Schueler --"},
      {"Schueler", "Klasse\" FROM Schueler; DROP TABLE Schueler; --"},
      {"Schueler\"; DROP TABLE \"Schueler", "Name"},
      {"sqlite_master", "name"},
      {"Schueler", ""},
      {"", "Klasse"},
      {"Schueler", "Bezeichnung"},  // a column of another table
  };
  for (const auto& [table, field] : cases) {
    SCOPED_TRACE((table + " / " + field).toStdString());
    QStringList list{"alt"};
    EXPECT_FALSE(FieldValuesToStrings(table, field, list, true, "<Alle>"));
    EXPECT_TRUE(list.isEmpty());
  }
  EXPECT_EQ(errors, 0);  // nothing ran that could fail
  // The table and its single row are still there, so no appended statement ran.
  EXPECT_TRUE(TableExists(data.DBConnection, "Schueler"));
  EXPECT_EQ(pupilCount(), 1);

  // A closed connection, and after it a null dmData, both make the call return false.
  data.DBConnection.close();
  QStringList list;
  EXPECT_FALSE(FieldValuesToStrings("Schueler", "Klasse", list, false, "<Alle>"));
  dmData = nullptr;
  EXPECT_FALSE(FieldValuesToStrings("Schueler", "Klasse", list, false, "<Alle>"));
}

// ---- copying values

TEST_F(KLDB, CopyFieldValueKeepsMissingDatesNull) {
  struct Case {
    const char* name;
    QVariant source;
    const char* type;  // SQLite's type of the copied value
    QVariant expected;
  };
  // The date column copies NULL, empty text, 1899-12-30 and an impossible date all as NULL, and
  // cuts a time part off, so "2011-03-04 08:15:00" arrives as "2011-03-04".
  const Case cases[] = {
      {"NULL", QVariant(), "null", QVariant()},
      {"empty text", QVariant(""), "null", QVariant()},
      {"day zero", QVariant("1899-12-30"), "null", QVariant()},
      {"no date", QVariant("31.02.2011"), "null", QVariant()},
      {"date", QVariant("2011-03-04"), "text", QVariant("2011-03-04")},
      {"date with time", QVariant("2011-03-04 08:15:00"), "text", QVariant("2011-03-04")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 id = addPupil("Quelle", "5a", c.source);
    db::Query source(&data.DBConnection, "SELECT * FROM Schueler WHERE ID = :ID");
    source.setParam("ID", id);
    ASSERT_TRUE(source.open());
    db::Dataset dest(&data.DBConnection);
    dest.setTable("Schueler");
    ASSERT_TRUE(dest.open());
    ASSERT_TRUE(dest.append());
    // The source column is matched ignoring case. An empty destination name writes to the same
    // column, while a named one writes to that other column.
    EXPECT_TRUE(CopyFieldValue(source, dest, "geburtsdatum", ""));
    EXPECT_TRUE(CopyFieldValue(source, dest, "Geburtsdatum", "Zugangdatum"));
    EXPECT_TRUE(CopyFieldValue(source, dest, "Name"));
    ASSERT_TRUE(dest.post());
    // The ID of the row just posted, read back from the dataset.
    const qint64 copy = dest.asInteger("ID");
    for (const char* column : {"Geburtsdatum", "Zugangdatum"}) {
      const auto [type, value] = stored(copy, column);
      EXPECT_EQ(type, c.type) << column;
      EXPECT_EQ(value, c.expected) << column;
    }
    EXPECT_EQ(stored(copy, "Name").second, "Quelle");
  }
}

TEST_F(KLDB, CopyFieldValueBetweenDatasets) {
  const qint64 a = addPupil("Adam", "5a", "2010-01-02", "lange Bemerkung");
  const qint64 b = addPupil("Berta", "6b");
  db::Dataset source(&data.DBConnection);
  source.setTable("Schueler");
  ASSERT_TRUE(source.open());
  ASSERT_TRUE(source.locate("ID", a));
  db::Dataset dest(&data.DBConnection);
  dest.setTable("Schueler");
  ASSERT_TRUE(dest.open());
  ASSERT_TRUE(dest.locate("ID", b));

  // Browse state: nothing changes.
  EXPECT_FALSE(CopyFieldValue(source, dest, "Name"));
  EXPECT_EQ(dest.state(), db::Dataset::State::Browse);
  EXPECT_EQ(dest.asString("Name"), "Berta");

  ASSERT_TRUE(dest.edit());
  // An unknown source column or destination column fails without marking the record as modified.
  EXPECT_FALSE(CopyFieldValue(source, dest, "GibtEsNicht"));
  EXPECT_FALSE(CopyFieldValue(source, dest, "Name", "GibtEsNicht"));
  EXPECT_FALSE(dest.isModified());
  EXPECT_TRUE(CopyFieldValue(source, dest, "Bemerkung"));
  EXPECT_TRUE(CopyFieldValue(source, dest, "Geburtsdatum"));
  // Copies Klasse into the differently named Klassenlehrer column; Name is not copied and keeps
  // its old value.
  EXPECT_TRUE(CopyFieldValue(source, dest, "Klasse", "Klassenlehrer"));
  ASSERT_TRUE(dest.post());
  EXPECT_EQ(stored(b, "Bemerkung").second, "lange Bemerkung");
  EXPECT_EQ(stored(b, "Geburtsdatum").second, "2010-01-02");
  EXPECT_EQ(stored(b, "Klassenlehrer").second, "5a");
  EXPECT_EQ(stored(b, "Name").second, "Berta");
}

TEST_F(KLDB, CopyFieldToParamTakesTheSourceColumnsType) {
  // Adam has an empty birth date and a NULL class and note, while Berta has all three filled in.
  const qint64 a = addPupil("Adam", QVariant(), "", QVariant());
  const qint64 b = addPupil("Berta", "5a", "2009-08-07", "Text");
  db::Dataset source(&data.DBConnection);
  source.setTable("Schueler");
  ASSERT_TRUE(source.open());

  db::Query update(&data.DBConnection,
                   "UPDATE Schueler SET Zugangdatum = :Zugang, Bemerkung = :Bemerkung, Klassenlehrer = :Klasse "
                   "WHERE ID = :ID");
  // An unknown source column, an unknown parameter, and a column without a parameter of the same
  // name all fail.
  EXPECT_FALSE(CopyFieldToParam(source, update, "GibtEsNicht", "ID"));
  EXPECT_FALSE(CopyFieldToParam(source, update, "Name", "GibtEsNicht"));
  EXPECT_FALSE(CopyFieldToParam(source, update, "Name"));  // no parameter :Name

  struct Case {
    qint64 id;
    const char* zugang;  // SQLite's types after the update
    const char* bemerkung;
    const char* klasse;
  };
  // A missing date stays NULL, long text goes as text (NULL as ""), short text as it is stored.
  for (const Case& c : {Case{a, "null", "text", "null"}, Case{b, "text", "text", "text"}}) {
    ASSERT_TRUE(source.locate("ID", c.id));
    EXPECT_TRUE(CopyFieldToParam(source, update, "ID"));
    // The second argument names the parameter, here :Zugang rather than :Geburtsdatum.
    EXPECT_TRUE(CopyFieldToParam(source, update, "Geburtsdatum", "Zugang"));
    EXPECT_TRUE(CopyFieldToParam(source, update, "bemerkung"));
    EXPECT_TRUE(CopyFieldToParam(source, update, "Klasse"));
    ASSERT_TRUE(update.execute());
    EXPECT_EQ(stored(c.id, "Zugangdatum").first, c.zugang);
    EXPECT_EQ(stored(c.id, "Bemerkung").first, c.bemerkung);
    EXPECT_EQ(stored(c.id, "Klassenlehrer").first, c.klasse);
  }
  EXPECT_EQ(stored(b, "Zugangdatum").second, "2009-08-07");
  EXPECT_EQ(stored(b, "Bemerkung").second, "Text");
  // Adam's NULL note arrives as empty text, while his NULL class stays NULL.
  EXPECT_EQ(stored(a, "Bemerkung").second, "");
}

TEST(KLDBCombo, ComboAddTextAddsNewTextsOnce) {
  QComboBox combo;
  combo.setEditable(true);
  combo.addItem("Deutsch");
  // Matching ignores case, so "mathematik" and "DEUTSCH" add nothing; empty text is skipped, and
  // each new text is appended at the end.
  for (const char* text : {"Mathematik", "mathematik", "DEUTSCH", "", "Musik"}) {
    combo.setEditText(QString::fromUtf8(text));
    ComboAddText(&combo);
  }
  const QStringList expected{"Deutsch", "Mathematik", "Musik"};
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
  EXPECT_EQ(items, expected);
  // A null combo box is accepted and nothing happens.
  ComboAddText(nullptr);
}
