#pragma once
// Tests of the bulk operations on pupils: an open data file with a small school, the data module's
// pupil table showing what the main window's grid would show, and a scripted prompter.

#include <QStringList>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "school/klSchuleSchule.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace test {

class SammelFixture : public OpenFileFixture {
 protected:
  void SetUp() override {
    OpenFileFixture::SetUp();
    if (HasFatalFailure()) return;
    AbgaengerAUS = false;
    klSchule->Schuljahr = QStringLiteral("2024/2025");
    klSchule->Halbjahr = 2;
    klSchule->schulformen = QStringLiteral("RS,GY");
  }
  void TearDown() override {
    dmData->tbSchueler.close();
    AbgaengerAUS = false;
    OpenFileFixture::TearDown();
  }

  // Adler, Bauer (NV) and Cem in 5a, Dana in 4a, Emil in 10b, Frida without class (NULL), Gül with an
  // empty class, Hans (marked) in 13, Ida and Jan left school.
  void addSchool() {
    exec("INSERT INTO Schueler (ID, Name, Vorname, Klasse, Stufe, Gruppe, M, NV) VALUES "
         "(1, 'Adler', 'Anna', '5a', 5, 'G1', 0, 0),"
         "(2, 'Bauer', 'Ben', '5a', 5, 'G1', 0, 1),"
         "(3, 'Cem', 'Can', '5a', 5, NULL, 0, NULL),"
         "(4, 'Dana', 'Dora', '4a', 4, NULL, 0, 0),"
         "(5, 'Emil', 'Eva', '10b', 10, NULL, 0, 0),"
         "(6, 'Frida', 'Fee', NULL, NULL, NULL, 0, 0),"
         "(7, 'Gül', 'Gabi', '', NULL, NULL, 0, 0),"
         "(8, 'Hans', 'Hugo', '13', 13, NULL, 1, 0),"
         "(9, 'Ida', 'Iris', '<AB>', NULL, NULL, 0, 0),"
         "(10, 'Jan', 'Jens', '<AB>', NULL, NULL, 0, 0)");
  }
  // Grades of 2024/2025, second half-year, and of an earlier year; one document per pupil 1 to 3.
  void addGradesAndDocuments() {
    exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES "
         "(1, 2024, 2, 'DE', '2'), (1, 2024, 2, 'MA', '3'), (1, 2023, 2, 'DE', '1'),"
         "(3, 2024, 2, 'DE', '4'), (3, 2024, 1, 'DE', '4'), (9, 2024, 2, 'MA', '5')");
    exec("INSERT INTO Dokumente (PID, Bezeichnung) VALUES (1, 'Brief'), (2, 'Notiz'), (9, 'Zeugnis')");
  }

  // The grid shows the pupils of this search text, as the main window's search box sets it.
  void showPupils(const QString& ASuchtext = {}) {
    db::Dataset& tb = dmData->tbSchueler;
    tb.close();
    tb.setConnection(&dmData->DBConnection);
    tb.setTable(QStringLiteral("Schueler"));
    dmData->ADBFilterStr = ASuchtext;
    tb.setFilterSql(SuchtextToSQL(ASuchtext, QString()));
    tb.setIndexFieldNames(QStringLiteral("Name"));
    ASSERT_TRUE(tb.open());
  }

  // The names of the pupils matching the condition, sorted.
  static QString names(const QString& condition) {
    db::Query q(&dmData->DBConnection, "SELECT Name FROM Schueler WHERE " + condition + " ORDER BY Name");
    QStringList out;
    if (q.open())
      for (; !q.eof(); q.next()) out << q.asString("Name");
    return out.join(',');
  }
  static QString column(int id, const QString& col) {
    const QVariant v = scalar(QStringLiteral("SELECT \"%1\" FROM Schueler WHERE ID=%2").arg(col).arg(id));
    return v.isValid() ? v.toString() : QStringLiteral("NULL");
  }
  static QStringList logTexts() { return listRows(QStringLiteral("PROTOKOLL"), QStringLiteral("VS")); }
  // The text of the log line written last (its name sorts last).
  static QString lastLog() {
    return scalar("SELECT VS FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' ORDER BY Name DESC, ID DESC LIMIT 1").toString();
  }
  // A trigger that fails the statement as soon as it reaches the pupil with that ID.
  static void failAt(const QString& AEvent, const QString& ATable, int AID) {
    exec(QStringLiteral("CREATE TRIGGER Fehler %1 ON %2 WHEN OLD.ID = %3 BEGIN SELECT RAISE(ABORT, 'gesperrt'); END")
             .arg(AEvent, ATable)
             .arg(AID));
  }

  // Every statement of AEvent (a list such as "AFTER INSERT,AFTER UPDATE") on ATable succeeds, but the
  // commit that would keep it is refused at its very end: a trigger leaves a row that breaks a deferred
  // foreign key, which only the commit checks. allowCommits() takes the obstacle away.
  static void refuseCommitAfter(const QString& AEvents, const QString& ATable) {
    exec(QStringLiteral("PRAGMA foreign_keys = ON; CREATE TABLE IF NOT EXISTS Eltern (ID INTEGER PRIMARY KEY); "
                        "CREATE TABLE IF NOT EXISTS Verweis (E INTEGER REFERENCES Eltern (ID) DEFERRABLE INITIALLY "
                        "DEFERRED)"));
    const QStringList events = AEvents.split(QLatin1Char(','));
    for (int i = 0; i < events.size(); ++i)
      exec(QStringLiteral("CREATE TRIGGER Verweigert%1 %2 ON %3 BEGIN INSERT INTO Verweis VALUES (-1); END")
               .arg(i)
               .arg(events[i], ATable));
  }
  static void allowCommits() {
    for (int i = 0; i < 3; ++i) exec(QStringLiteral("DROP TRIGGER IF EXISTS Verweigert%1").arg(i));
  }

  // Everything the pupils, grades and documents hold, to see that a failed change left them as they were.
  static QString snapshot() {
    QStringList out;
    for (const char* sql : {"SELECT group_concat(ID || Name || IFNULL(Klasse,'-') || IFNULL(Stufe,'-') || IFNULL(NV,'-') "
                            "|| IFNULL(Gruppe,'-') || IFNULL(Abgangdatum,'-') || IFNULL(Ort,'-'), ';') FROM Schueler",
                            "SELECT group_concat(SID || FachKZ || SJ || HJ, ';') FROM Notensammlung",
                            "SELECT group_concat(PID || Bezeichnung, ';') FROM Dokumente",
                            "SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL'"})
      out << scalar(QString::fromLatin1(sql)).toString();
    return out.join('\n');
  }

  ScriptedPrompter prompter;
};

}  // namespace test
