/*
 * Exercises the settings store kept in the Einstellungen table of an open data file through the
 * global klOptions, with klProg->DBOpen and dmData->DBConnection used to close the file or run raw
 * SQL around it. Typed writers and readers are checked value by value, then against the one-pass
 * category reader, the protocol writer, failures inside a transaction, lookups and deletes, and
 * the selection lists imported from resource text files or string lists. Options gives each test
 * the open file, SQL helpers and a scripted prompter whose counts, beeps and wait texts show what
 * the code under test displayed. TestResource compiles a test's own list into a registered
 * resource so the importer finds it like a built-in default list.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <functional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// Fixture over OpenFileFixture, whose count, scalar, exec, listRows, dir and dataFile helpers the
// tests use to look at the table and the file directly, bypassing klOptions.
class Options : public test::OpenFileFixture {
 protected:
  // The condition is pasted into the SQL unchanged, so callers pass a complete condition with
  // quoted literals such as "Kategorie='PROTOKOLL'"; the default "1" counts every row of the
  // table.
  static int rows(const QString& where = QStringLiteral("1")) {
    return count("SELECT COUNT(*) FROM Einstellungen WHERE " + where);
  }
  // Name, VS, Statistik, POS of a list's rows in list order, as "Name|VS|Statistik|POS".
  static QStringList listRows(const QString& kategorie) {
    // The joined row form lets a test compare a whole list as strings; for example "AA|Erster|5|0"
    // is code AA, text Erster, number 5 at position 0.
    return OpenFileFixture::listRows(kategorie, R"(Name, VS, Statistik, "POS")");
  }

  // Tests that script answers or must see messages from one step only create their own local
  // ScriptedPrompter and read that one; this one serves tests that expect no prompt at all or
  // count beeps.
  test::ScriptedPrompter prompter;
};

// A default list of the test's own, built with Qt's resource compiler and registered as
// ":/DBDATA/<name>.txt" for as long as the object lives.
class TestResource {
 public:
  // Writes the content to folder/name.txt, writes a .qrc naming that file under the prefix /DBDATA
  // with the alias name.txt, compiles it with rcc in binary mode and registers the result. For
  // name "TXT_VorgabeTEST" the list becomes ":/DBDATA/TXT_VorgabeTEST.txt". A failed file write is
  // not reported here; it surfaces as rcc failing and ok() returning false.
  TestResource(const QString& folder, const QString& name, const QByteArray& content) {
    const QString txt = folder + "/" + name + ".txt";
    const QString qrc = folder + "/" + name + ".qrc";
    rcc_ = folder + "/" + name + ".rcc";
    write(txt, content);
    // The alias fixes the name inside the resource, so the temporary folder's path never becomes
    // part of the resource path the importer looks up.
    write(qrc, "<RCC><qresource prefix=\"/DBDATA\"><file alias=\"" + name.toUtf8() + ".txt\">" + txt.toUtf8() +
                   "</file></qresource></RCC>");
    const QString tool = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + "/rcc";
    // The && means registration is tried only when rcc exited with 0; ok_ is true only if both
    // steps worked, and the destructor relies on that.
    ok_ = QProcess::execute(tool, {"--binary", "-o", rcc_, qrc}) == 0 && QResource::registerResource(rcc_);
  }
  ~TestResource() {
    if (ok_) QResource::unregisterResource(rcc_);
  }
  // Tests assert on this before importing, so a missing rcc fails with a clear message instead of
  // as an empty list.
  bool ok() const { return ok_; }

 private:
  static void write(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(content);
  }
  QString rcc_;
  bool ok_ = false;
};

// ---- typed settings

TEST_F(Options, WithoutAFileReadersGiveTheDefaultAndWritersDoNothing) {
  // With DBOpen false every reader must hand back its default and every writer must return false,
  // even though the fixture's file is still open underneath.
  klProg->DBOpen = false;
  const QDateTime dt(QDate(2024, 2, 29), QTime(7, 45));
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Name", "vorgabe"), "vorgabe");
  EXPECT_EQ(klOptions->ReadDBInteger("Schule", "Name", 42), 42);
  EXPECT_EQ(klOptions->ReadDBFloat("Schule", "Name", 2.5), 2.5);
  EXPECT_TRUE(klOptions->ReadDBBool("Schule", "Name", true));
  EXPECT_EQ(klOptions->ReadDBDateTime("Schule", "Name", dt), dt);
  EXPECT_EQ(klOptions->ReadDBTXT("Schule", "Name", "lang"), "lang");
  EXPECT_EQ(klOptions->ReadDBBLB("Schule", "Name", "blob"), "blob");

  EXPECT_FALSE(klOptions->WriteDBString("Schule", "Name", "x"));
  EXPECT_FALSE(klOptions->WriteDBInteger("Schule", "Name", 1));
  EXPECT_FALSE(klOptions->WriteDBFloat("Schule", "Name", 1.5));
  EXPECT_FALSE(klOptions->WriteDBBool("Schule", "Name", true));
  EXPECT_FALSE(klOptions->WriteDBDateTime("Schule", "Name", dt));
  EXPECT_FALSE(klOptions->WriteDBTXT("Schule", "Name", "x"));
  EXPECT_FALSE(klOptions->WriteDBBLB("Schule", "Name", "x"));
  // Zero rows proves the writers touched nothing while refusing, and a prompter count of 0 proves
  // they refused without a message.
  EXPECT_EQ(rows(), 0);
  EXPECT_EQ(prompter.count(), 0);
}

// Writes one setting of each of the seven writer types under category K, reads each back and then
// checks TYP and the raw column in SQL, so both the round trip and the stored form are pinned
// down.
TEST_F(Options, EachTypeIsStoredInItsColumnAndReadsBack) {
  const QDateTime dt(QDate(2024, 2, 29), QTime(7, 45, 12));
  const QString umlaute = "Grüße aus Köln – ½";
  ASSERT_TRUE(klOptions->WriteDBString("K", "S", umlaute));
  // One above the smallest 32-bit int, so a narrowing or sign loss anywhere on the way would show
  // in the read-back.
  ASSERT_TRUE(klOptions->WriteDBInteger("K", "I", -2147483647));
  ASSERT_TRUE(klOptions->WriteDBFloat("K", "F", 1.25));
  ASSERT_TRUE(klOptions->WriteDBBool("K", "B", true));
  ASSERT_TRUE(klOptions->WriteDBDateTime("K", "DT", dt));
  // 5000 characters, well beyond a short string field, to show the TXT column keeps long text
  // whole.
  ASSERT_TRUE(klOptions->WriteDBTXT("K", "TXT", QString(5000, 'x')));
  ASSERT_TRUE(klOptions->WriteDBBLB("K", "BLB", "<doc>" + umlaute + "</doc>"));

  EXPECT_EQ(klOptions->ReadDBString("K", "S", "-"), umlaute);
  EXPECT_EQ(klOptions->ReadDBInteger("K", "I", 0), -2147483647);
  EXPECT_EQ(klOptions->ReadDBFloat("K", "F", 0), 1.25);
  EXPECT_TRUE(klOptions->ReadDBBool("K", "B", false));
  EXPECT_EQ(klOptions->ReadDBDateTime("K", "DT", {}), dt);
  EXPECT_EQ(klOptions->ReadDBTXT("K", "TXT", {}), QString(5000, 'x'));
  EXPECT_EQ(klOptions->ReadDBBLB("K", "BLB", {}), "<doc>" + umlaute + "</doc>");

  // Type numbers, and the stored forms of the data layer: date-time as text, Boolean 1, BLOB bytes.
  const QList<std::pair<QString, int>> types{{"S", 0}, {"I", 1}, {"B", 2}, {"F", 3}, {"DT", 4}, {"TXT", 6}, {"BLB", 7}};
  // Each writer sets its own TYP: string 0, integer 1, Boolean 2, float 3, date-time 4, TXT 6,
  // BLOB 7; no writer here uses 5.
  for (const auto& [name, typ] : types)
    EXPECT_EQ(scalar("SELECT TYP FROM Einstellungen WHERE Name='" + name + "'"), typ) << name.toStdString();
  // The date-time is stored as text in the form yyyy-MM-dd hh:mm:ss, seconds included, which the
  // reader must parse back to the same QDateTime.
  EXPECT_EQ(scalar("SELECT VDT FROM Einstellungen WHERE Name='DT'"), "2024-02-29 07:45:12");
  EXPECT_EQ(scalar("SELECT VB FROM Einstellungen WHERE Name='B'"), 1);
  EXPECT_EQ(scalar("SELECT typeof(VBLB) FROM Einstellungen WHERE Name='BLB'"), "blob");

  // Missing pairs give the default; lookups compare with case.
  EXPECT_EQ(klOptions->ReadDBString("K", "fehlt", "vorgabe"), "vorgabe");
  // A lower-case category misses the row stored under "K", and a lower-case name misses "I" in the
  // next line, so both parts of the key compare with case.
  EXPECT_EQ(klOptions->ReadDBString("k", "S", "vorgabe"), "vorgabe");
  EXPECT_EQ(klOptions->ReadDBInteger("K", "i", 7), 7);
  // -1 is the id for a missing pair; an existing pair gets a positive row id.
  EXPECT_EQ(klOptions->GetIDFromName("K", "fehlt"), -1);
  EXPECT_GT(klOptions->GetIDFromName("K", "S"), 0);
}

// A second write of the same category and name updates the row in place. Writing another type sets
// TYP and the new column but leaves the old column filled, so the string reader still finds "Köln"
// after the integer write of 5.
TEST_F(Options, WritingAgainKeepsOneRowAndAnotherTypeLeavesTheOldColumn) {
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Bonn"));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Köln"));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Ort", {}), "Köln");

  ASSERT_TRUE(klOptions->WriteDBInteger("Schule", "Ort", 5));
  EXPECT_EQ(rows(), 1);
  EXPECT_EQ(scalar("SELECT TYP FROM Einstellungen"), 1);
  EXPECT_EQ(scalar("SELECT VI FROM Einstellungen"), 5);
  EXPECT_EQ(klOptions->ReadDBString("Schule", "Ort", {}), "Köln");
  EXPECT_EQ(klOptions->ReadDBInteger("Schule", "Ort", 0), 5);
}

// The default applies only when the pair is missing. A pair that exists but whose column for the
// asked type is empty reads as empty or zero: ReadDBInteger with default 99 gives 0 for a pair
// written as a string.
TEST_F(Options, AnEmptyColumnOfAnExistingPairReadsEmptyNotAsTheDefault) {
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Name", "Schule am See"));
  EXPECT_EQ(klOptions->ReadDBInteger("Schule", "Name", 99), 0);
  EXPECT_EQ(klOptions->ReadDBFloat("Schule", "Name", 9.5), 0.0);
  EXPECT_FALSE(klOptions->ReadDBBool("Schule", "Name", true));
  EXPECT_FALSE(klOptions->ReadDBDateTime("Schule", "Name", QDateTime::currentDateTime()).isValid());
  EXPECT_EQ(klOptions->ReadDBTXT("Schule", "Name", "vorgabe"), "");
  EXPECT_EQ(klOptions->ReadDBBLB("Schule", "Name", "vorgabe"), "");
}

// ReadDBKategorie loads every row of a category once; its accessors must give the same answer as
// the single readers for present, empty, duplicate, missing and wrong-case names, and for every
// default.
TEST_F(Options, ACategoryReadInOnePassAnswersAsTheSingleReaders) {
  const QDateTime dt(QDate(2024, 2, 29), QTime(7, 45, 12));
  ASSERT_TRUE(klOptions->WriteDBString("K", "S", "Grüße"));
  ASSERT_TRUE(klOptions->WriteDBInteger("K", "I", -7));
  ASSERT_TRUE(klOptions->WriteDBBool("K", "B", true));
  ASSERT_TRUE(klOptions->WriteDBDateTime("K", "DT", dt));
  ASSERT_TRUE(klOptions->WriteDBString("K", "Leer", QString()));
  ASSERT_TRUE(klOptions->WriteDBString("k", "Andere", "klein"));
  // A name stored twice (written by another program): the single readers take the first row.
  exec("INSERT INTO Einstellungen (Kategorie, Name, TYP, VS, VI) VALUES ('K', 'Doppelt', 0, 'erste', 1)");
  exec("INSERT INTO Einstellungen (Kategorie, Name, TYP, VS, VI) VALUES ('K', 'Doppelt', 0, 'zweite', 2)");

  const TKLOptions::Kategorie k = klOptions->ReadDBKategorie("K");
  // "fehlt" is missing, "Andere" sits under lower-case "k" and "s" differs in case from "S", so
  // these names must fall back to the default on both sides.
  for (const QString name : {"S", "I", "B", "DT", "Leer", "Doppelt", "fehlt", "Andere", "s"}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(k.String(name, "vorgabe"), klOptions->ReadDBString("K", name, "vorgabe"));
    EXPECT_EQ(k.Integer(name, 99), klOptions->ReadDBInteger("K", name, 99));
    EXPECT_EQ(k.Bool(name, true), klOptions->ReadDBBool("K", name, true));
    // The default is a day after the stored value, so a reader that wrongly returned its default
    // would differ from the stored date-time.
    EXPECT_EQ(k.DateTime(name, dt.addDays(1)), klOptions->ReadDBDateTime("K", name, dt.addDays(1)));
  }
  EXPECT_EQ(k.String("Doppelt"), "erste");
  EXPECT_EQ(k.DateTime("DT"), dt);
  EXPECT_EQ(k.String("Andere", "vorgabe"), "vorgabe");  // category compared with case

  // With the file closed the category read yields no rows, and its accessors return their
  // defaults.
  klProg->DBOpen = false;
  EXPECT_EQ(klOptions->ReadDBKategorie("K").String("S", "vorgabe"), "vorgabe");
}

// BelegteKategorien returns the categories that hold rows in capitals, so "Staat" and "STAAT"
// merge into one entry; counting also ignores case, giving 2 for "staat", unlike the
// case-sensitive readers.
TEST_F(Options, TheCategoriesHoldingRowsAreNamedInCapitals) {
  ASSERT_TRUE(klOptions->WriteDBString("Staat", "D", "Deutschland"));
  ASSERT_TRUE(klOptions->WriteDBString("STAAT", "A", "Österreich"));
  ASSERT_TRUE(klOptions->WriteDBString("Konfession", "ev", "evangelisch"));
  EXPECT_EQ(klOptions->BelegteKategorien(), QSet<QString>({"STAAT", "KONFESSION"}));
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("staat"), 2);
}

// WriteProtokoll names each PROTOKOLL row by its time: the first entry of a minute takes the
// minute alone, the next adds the seconds, and further ones in the same second add -002, -003.
// Four entries at 10:15:07 thus become "10:15", "10:15:07", "10:15:07-002" and "10:15:07-003"
// after the date, and one a minute later takes "10:16". Sorted by Name the rows come back in
// writing order.
TEST_F(Options, LogEntriesInOneMinuteAreAllKeptInTheirOrder) {
  const QDateTime at(QDate(2024, 5, 6), QTime(10, 15, 7));
  const QStringList texts{"Datensicherung", "Dateikennwort geändert", "Administratorkennwort gelöscht",
                          "Dateikennwort gelöscht"};
  for (const QString& t : texts) ASSERT_TRUE(klOptions->WriteProtokoll(t, at));
  ASSERT_TRUE(klOptions->WriteProtokoll("Datensicherung", at.addSecs(60)));
  // Read with a plain query so the stored names themselves are checked, not what a reader makes of
  // them.
  db::Query q(&dmData->DBConnection, "SELECT Name, VS FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' ORDER BY Name");
  ASSERT_TRUE(q.open());
  QStringList names, logged;
  for (; !q.eof(); q.next()) {
    names << q.asString("Name");
    logged << q.asString("VS");
  }
  EXPECT_EQ(names, QStringList({"2024-05-06 10:15", "2024-05-06 10:15:07", "2024-05-06 10:15:07-002",
                                "2024-05-06 10:15:07-003", "2024-05-06 10:16"}));
  EXPECT_EQ(logged, texts + QStringList{"Datensicherung"});
}

// Unlike WriteProtokoll, a plain writer given the same minute key twice keeps one row and
// overwrites it, so two of the three writes share a row.
TEST_F(Options, APairWrittenTwiceKeepsOneRowWithTheSecondValue) {
  const QString minute = "2024-05-06 10:15";
  ASSERT_TRUE(klOptions->WriteDBString("PROTOKOLL", minute, "Datensicherung"));
  ASSERT_TRUE(klOptions->WriteDBString("PROTOKOLL", minute, "Dateikennwort geändert"));
  ASSERT_TRUE(klOptions->WriteDBString("PROTOKOLL", "2024-05-06 10:16", "Administratorkennwort gelöscht"));
  EXPECT_EQ(rows("Kategorie='PROTOKOLL'"), 2);
  EXPECT_EQ(klOptions->ReadDBString("PROTOKOLL", minute, {}), "Dateikennwort geändert");
}

// ---- failed writes

// A writer that stores "2" under Schule/B.
struct Writer {
  // The type tag that a failure message starts with, such as "S: Daten konnten nicht gespeichert
  // werden (Schule : B)".
  const char* prefix;
  std::function<bool()> write;
};
// Built once as a function-local static and shared by the loops below. Every entry writes to the
// same pair Schule/B, so within one test the next writer finds the row the previous one left, with
// a different TYP.
const QList<Writer>& writers() {
  static const QList<Writer> all{
      {"S", [] { return klOptions->WriteDBString("Schule", "B", "2"); }},
      {"I", [] { return klOptions->WriteDBInteger("Schule", "B", 2); }},
      {"F", [] { return klOptions->WriteDBFloat("Schule", "B", 2); }},
      {"B", [] { return klOptions->WriteDBBool("Schule", "B", true); }},
      {"DT", [] { return klOptions->WriteDBDateTime("Schule", "B", QDateTime(QDate(2002, 2, 2), QTime(0, 0))); }},
      {"TXT", [] { return klOptions->WriteDBTXT("Schule", "B", "2"); }},
      {"BLB", [] { return klOptions->WriteDBBLB("Schule", "B", "2"); }},
  };
  return all;
}

// Inside an open transaction a write that fails must return false and keep its message back until
// the transaction ends, so the caller can roll the whole group back. The three cases break the
// second write by an aborting trigger, an ignoring trigger and a dropped table.
TEST_F(Options, AFailedWriteInATransactionIsReportedSoTheGroupCanBeRolledBack) {
  struct Case {
    const char* what;
    const char* breakIt;  // SQL run after the first write of the group
    const char* message;
  };
  const Case cases[] = {
      {"refused by the database",
       "CREATE TRIGGER sperre BEFORE INSERT ON Einstellungen WHEN NEW.Name = 'B' BEGIN SELECT RAISE(ABORT, "
       "'Schreibsperre'); END",
       "Schreibsperre"},
      {"silently ignored",
       "CREATE TRIGGER sperre BEFORE INSERT ON Einstellungen WHEN NEW.Name = 'B' BEGIN SELECT RAISE(IGNORE); END",
       "S: Daten konnten nicht gespeichert werden (Schule : B)"},
      {"table dropped", "DROP TABLE Einstellungen", "no such table: Einstellungen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScriptedPrompter messages;
    // The data module's connection shows a database error first where there is one; both only once
    // the group has let go of the file.
    messages.button(ui::mrOk).button(ui::mrOk).allowLeftovers();
    ASSERT_TRUE(dmData->DBConnection.begin());
    EXPECT_TRUE(klOptions->WriteDBString("Schule", "A", "1"));
    // Run inside the same transaction, so the rollback below also removes the trigger or brings
    // the table back.
    ASSERT_TRUE(dmData->DBConnection.exec(c.breakIt));
    EXPECT_FALSE(klOptions->WriteDBString("Schule", "B", "2"));
    // No message while the transaction still holds the file.
    EXPECT_EQ(messages.count(), 0);
    ASSERT_TRUE(dmData->DBConnection.rollback());
    // The message appears once the rollback has ended the transaction, and the last one must carry
    // the text of the case.
    ASSERT_GE(messages.count(), 1);
    EXPECT_EQ(messages.last().kind, "message");
    EXPECT_EQ(messages.last().content, c.message);
    EXPECT_EQ(rows(), 0);  // the table is back, without the first write
    // No trigger left means the rollback undid the CREATE TRIGGER as well, so the next case starts
    // from the same table.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger'"), 0);
  }
}

// A trigger that silently drops every insert makes each writer store nothing; each must return
// false and name its own type tag in the message. The second half does the same for the update
// path with an existing row.
TEST_F(Options, AWriteThatStoresNothingNamesItsType) {
  ASSERT_TRUE(dmData->DBConnection.exec(
      "CREATE TRIGGER sperre BEFORE INSERT ON Einstellungen BEGIN SELECT RAISE(IGNORE); END"));
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.prefix);
    test::ScriptedPrompter messages;
    // One OK answer for the one message box each failed writer shows.
    messages.button(ui::mrOk);
    EXPECT_FALSE(w.write());
    EXPECT_EQ(messages.last().content,
              QString::fromLatin1(w.prefix) + ": Daten konnten nicht gespeichert werden (Schule : B)");
  }
  // The update path as well: a row that exists but cannot be changed.
  ASSERT_TRUE(dmData->DBConnection.exec(
      "DROP TRIGGER sperre;"
      "INSERT INTO Einstellungen (Kategorie, Name, TYP, VS) VALUES ('Schule', 'B', 0, '1');"
      "CREATE TRIGGER sperre BEFORE UPDATE ON Einstellungen BEGIN SELECT RAISE(IGNORE); END;"));
  test::ScriptedPrompter messages;
  messages.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("Schule", "B", "2"));
  // The update was dropped, so the row keeps its old value "1".
  EXPECT_EQ(klOptions->ReadDBString("Schule", "B", {}), "1");
}

// A value the setting holds already is not written again, so that a close whose settings stayed as
// they were leaves the file untouched (an encrypted page written again differs in its bytes).
TEST_F(Options, AValueStoredAlreadyLeavesTheFileUntouched) {
  // Reads the whole data file; an unreadable file gives an empty array, which the assertion below
  // rules out so that two empty reads cannot pass as equal.
  const auto bytes = [this] {
    QFile f(dataFile);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  // Each writer writes its value, then the same value again; the file's bytes must not change on
  // the second write.
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.prefix);
    ASSERT_TRUE(w.write());
    const QByteArray vorher = bytes();
    ASSERT_FALSE(vorher.isEmpty());
    EXPECT_TRUE(w.write());
    EXPECT_EQ(bytes(), vorher);
  }
  // Another value, or the same one under another type, is written.
  const QByteArray vorher = bytes();
  // A changed value must reach the file, so the bytes differ.
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "B", "3"));
  EXPECT_NE(bytes(), vorher);
  EXPECT_EQ(klOptions->ReadDBString("Schule", "B", {}), "3");
  // The same value under another type counts as a change too: TYP moves from 0 to 1.
  ASSERT_TRUE(klOptions->WriteDBInteger("Schule", "B", 3));
  EXPECT_EQ(scalar("SELECT TYP FROM Einstellungen WHERE Name='B'"), 1);
  EXPECT_EQ(klOptions->ReadDBInteger("Schule", "B", 0), 3);
  EXPECT_EQ(prompter.count(), 0);
}

// ---- lookups and deletes

TEST_F(Options, LookupsCountsAndDeletes) {
  // The STAAT default list holds 253 entries; a cut length of 0 keeps the codes whole. With the
  // one Schule row the table then holds 254 rows.
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeSTAAT", "STAAT", 0));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Bonn"));
  // Counting ignores the case of the category, "<ALLE>" counts every row (253 + 1), and a longer
  // name such as "Staaten" matches nothing.
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("staat"), 253);
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("STAAT"), 253);
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("<ALLE>"), 254);
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("Staaten"), 0);

  // A code's text comes from VS; an unknown code comes back as itself, and a wrong-case category
  // finds nothing and so also returns the code.
  EXPECT_EQ(klOptions->GetBezeichnungFromName("STAAT", "EG"), "Ägypten");
  EXPECT_EQ(klOptions->GetBezeichnungFromName("STAAT", "XX"), "XX");
  EXPECT_EQ(klOptions->GetBezeichnungFromName("staat", "EG"), "EG");
  // The reverse lookup likewise returns its input when no text matches.
  EXPECT_EQ(klOptions->GetNameFromBezeichnung("STAAT", "Zypern"), "CY");
  EXPECT_EQ(klOptions->GetNameFromBezeichnung("STAAT", "Atlantis"), "Atlantis");

  EXPECT_TRUE(klOptions->DeleteEinstellung("Schule", "Ort"));
  EXPECT_EQ(rows("Kategorie='Schule'"), 0);
  // Deleting by category compares exactly: "staat" removes nothing and all 253 rows stay. The
  // return value is 0 both times, so the row counts are what show the effect.
  EXPECT_EQ(klOptions->DeleteEinstellungenKategorie("staat"), 0);  // the category compares exactly
  EXPECT_EQ(rows(), 253);
  EXPECT_EQ(klOptions->DeleteEinstellungenKategorie("STAAT"), 0);
  EXPECT_EQ(rows(), 0);
  ASSERT_TRUE(klOptions->WriteDBString("A", "x", "1"));
  ASSERT_TRUE(klOptions->WriteDBString("B", "x", "1"));
  // "<ALLE>" deletes the rows of every category.
  EXPECT_EQ(klOptions->DeleteEinstellungenKategorie("<ALLE>"), 0);
  EXPECT_EQ(rows(), 0);
}

// ---- selection lists

TEST_F(Options, EveryDefaultListLoadsInFull) {
  // Each case names the resource suffix, the category it goes into (NOTENKUERZEL goes into NKZ),
  // the number of entries and the first and last entry as code|text|number.
  struct Case {
    const char* resource;
    const char* kategorie;
    int count;
    const char* first;  // "code|text|number"
    const char* last;
  };
  const Case cases[] = {
      {"ABSCHLUSS", "ABSCHLUSS", 8, "HS|Hauptschulabschluss|0", "ABI|Abitur|0"},
      {"FACHGRUPPE", "FACHGRUPPE", 12, "PF|Pflichtfächer|0", "FEHLZEITEN|Fehltage, Fehlstunden, Verspätungen|0"},
      {"FS", "FS", 4, "EN|Englisch|0", "IT|Italienisch|0"},
      {"HS", "HS", 18, "ML|Albanisch|61", "MV|Vietnamesisch|76"},
      {"KONFESSION", "KONFESSION", 16, "EV|evangelisch|1", "K|keine Angabe|0"},
      {"KURS", "KURS", 3, "A|A-Kurs|0", "G|Grundkurs|0"},
      {"NOTENKUERZEL", "NKZ", 11, "TG|teilgenommen|0", "*)|s. Bemerkung|0"},
      {"PF", "PF", 39, "AR|Arabisch|0", "WN|Werte und Normen|0"},
      {"PROFIL", "PROFIL", 6, "LE|Lernen|0", "WI|Wirtschaft|0"},
      {"RE", "RE", 7, "EV|Evangelisch|0", "O|Ohne|0"},
      {"SCHULFORM", "SCHULFORM", 33, "KITA|Kindertagesstätte|0", "Abend-GYM|Abendgymnasium|30"},
      {"STAAT", "STAAT", 253, "DE|Deutschland|0", "*EU|sonstige europäische Staaten|0"},
  };
  // The imports run inside a transaction, as they do when a file is opened.
  ASSERT_TRUE(dmData->DBConnection.begin());  // as the file open brackets them
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    const int beeps = prompter.beeps();
    ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT(QString("TXT_Vorgabe") + c.resource, c.kategorie, 0));
    EXPECT_FALSE(prompter.busy());
    // One beep per list, not per line; busy() false shows the importer released its busy state.
    EXPECT_EQ(prompter.beeps() - beeps, 1);  // one signal for the whole list
    const QStringList got = listRows(c.kategorie);
    ASSERT_EQ(got.size(), c.count);
    // Positions run from 0, so the first row ends in |0 and the last in |count-1; for STAAT that
    // is |252.
    EXPECT_EQ(got.first(), QString(c.first) + "|0");
    EXPECT_EQ(got.last(), QString(c.last) + "|" + QString::number(c.count - 1));
    // Imported rows are active and have no TYP, unlike rows made by the typed writers.
    EXPECT_EQ(rows(QString("Kategorie='%1' AND Aktiv=1 AND TYP IS NULL").arg(c.kategorie)), c.count);
  }
  ASSERT_TRUE(dmData->DBConnection.commit());

  EXPECT_TRUE(listRows("PROFIL").contains("SP|Sprache|0|1"));
  EXPECT_TRUE(listRows("HS").contains("MK|Kroatisch|64|7"));
  EXPECT_TRUE(listRows("SCHULFORM").contains("FÖS-HÖ|Förderschule Hören|64|23"));
  EXPECT_TRUE(listRows("SCHULFORM").contains("GYM SEK I|Gymnasium Sekundarbereich I|13|5"));
  EXPECT_EQ(klOptions->GetBezeichnungFromName("STAAT", "*SL"), "Staatenlos");
  // Texts spelled as German spells them.
  const std::pair<const char*, const char*> spelled[] = {
      {"KONFESSION", "AK"}, {"KONFESSION", "GO"}, {"SCHULFORM", "OS"}, {"PF", "WI"}, {"PROFIL", "WI"}};
  const QStringList texts{"altkatholisch", "griechisch-orthodox", "Orientierungsstufe", "Wirtschaftslehre", "Wirtschaft"};
  // Each category/code pair in spelled is checked against the text at the same index of texts;
  // both hold five entries.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(klOptions->GetBezeichnungFromName(spelled[i].first, spelled[i].second), texts[i]);

  // Loading again replaces the list; a cut code length applies to every code.
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("txt_vorgabeschulform", "SCHULFORM", 3));
  EXPECT_EQ(rows("Kategorie='SCHULFORM'"), 33);
  EXPECT_EQ(rows("Kategorie='SCHULFORM' AND length(Name) > 3"), 0);
  EXPECT_EQ(klOptions->GetBezeichnungFromName("SCHULFORM", "Abe"), "Abendgymnasium");
}

TEST_F(Options, DefaultListLinesWithoutATextStoreNothingButKeepTheirPosition) {
  // Lines that store nothing still use up their position: AA keeps 0; BB (text equals code), CC
  // (no text), the line without code and the empty line take 1 to 4 and are dropped. DD with no
  // valid number gets 0 at position 5, LANGCODE is cut to four characters as LANG with an empty
  // number at 6, and EE without a line ending is read at 7. The earlier row "alt" is gone.
  const TestResource res(dir.path(), "TXT_VorgabeTEST",
                         "AA;Erster;5\r\n"
                         "BB;BB\r\n"         // text equals the code
                         "CC\r\n"            // only a code
                         ";Ohne Code;3\r\n"  // no code
                         "\r\n"              // empty line
                         "DD;Vierter;x\r\n"  // no valid number
                         "LANGCODE;Gekürzt;\r\n"
                         "EE;Letzter;12");  // no line ending
  ASSERT_TRUE(res.ok()) << "Qt's resource compiler is needed for this test";
  ASSERT_TRUE(klOptions->WriteDBString("TEST", "alt", "wird ersetzt"));
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeTEST", "TEST", 4));
  EXPECT_EQ(listRows("TEST"), (QStringList{"AA|Erster|5|0", "DD|Vierter|0|5", "LANG|Gekürzt|0|6", "EE|Letzter|12|7"}));
  EXPECT_EQ(prompter.beeps(), 1);
}

TEST_F(Options, AMissingDefaultListLeavesTheListAsItWas) {
  ASSERT_TRUE(klOptions->WriteDBString("KURS", "X", "eigener Kurs"));
  // A resource that does not exist makes the import return false before it removes anything: the
  // KURS row written before stays, and the busy state is cleared.
  EXPECT_FALSE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeGIBTESNICHT", "KURS", 0));
  EXPECT_EQ(rows("Kategorie='KURS'"), 1);
  EXPECT_FALSE(prompter.busy());
}

// Fills a string list from the KURS list in position order; the list's earlier content, "alt", is
// replaced each time.
TEST_F(Options, ListsAsCodesTextsAndPairs) {
  ASSERT_TRUE(klOptions->AuswahldatenImportFromResTXT("TXT_VorgabeKURS", "KURS", 0));
  QStringList s{"alt"};

  struct Case {
    const char* leer;
    QStringList expected;
  };
  // "<Kein Leerstring>" adds no extra entry; any other value, even the empty string, goes in front
  // unless the list already holds it, as "B" does.
  const Case cases[] = {
      {"<Kein Leerstring>", {"A", "B", "G"}},
      {"", {"", "A", "B", "G"}},
      {"(alle)", {"(alle)", "A", "B", "G"}},
      {"B", {"A", "B", "G"}},  // already in the list
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(klOptions->AuswahldatenSetStringsKZ(s, "KURS", c.leer));
    EXPECT_EQ(s, c.expected) << c.leer;
  }

  EXPECT_TRUE(klOptions->AuswahldatenSetStringsName(s, "KURS", ""));
  EXPECT_EQ(s, (QStringList{"A-Kurs", "B-Kurs", "Grundkurs"}));
  // Codes only, texts only, or "code=text" pairs, all in the same order.
  EXPECT_TRUE(klOptions->AuswahldatenSetStringsKZName(s, "KURS"));
  EXPECT_EQ(s, (QStringList{"A=A-Kurs", "B=B-Kurs", "G=Grundkurs"}));

  // An entry without a position comes first; an unknown list is empty.
  ASSERT_TRUE(klOptions->WriteDBString("KURS", "Z", "Zusatzkurs"));
  EXPECT_TRUE(klOptions->AuswahldatenSetStringsKZ(s, "KURS", "<Kein Leerstring>"));
  EXPECT_EQ(s, (QStringList{"Z", "A", "B", "G"}));
  // A category without rows still succeeds and leaves the list empty.
  EXPECT_TRUE(klOptions->AuswahldatenSetStringsName(s, "LEHRER", ""));
  EXPECT_TRUE(s.isEmpty());
}

TEST_F(Options, ImportFromAStringListUnderTheWaitBox) {
  ASSERT_TRUE(klOptions->WriteDBString("AG", "alt", "wird ersetzt"));
  // Only wait texts shown after this point belong to the import.
  const qsizetype textsBefore = prompter.waitTexts().size();  // the fixture's open may have had its box
  // Entries take their position from their index in the list. "ohne Gleichheitszeichen" (1 would
  // be 2) and "=ohne Code" are dropped but use up 2 and 3; "TH=TH" and "SP=" are kept with an
  // empty text, unlike the resource import, which drops a text equal to its code; ROBOTIK is cut
  // to ROB at position 4.
  ASSERT_TRUE(klOptions->AuswahldatenImportFromStringList(
      {"CH=Chor", "TH=TH", "ohne Gleichheitszeichen", "=ohne Code", "ROBOTIK=Robotik", "SP="}, "AG", 3));
  EXPECT_EQ(listRows("AG"), (QStringList{"CH|Chor|0|0", "TH||0|1", "ROB|Robotik|0|4", "SP||0|5"}));
  // The import shows exactly one wait text, has closed the box by the end and does not beep,
  // unlike the resource import.
  EXPECT_EQ(prompter.waitTexts().mid(textsBefore), QStringList{"Auswahldaten einfügen AG"});
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_EQ(prompter.beeps(), 0);
}

}  // namespace
