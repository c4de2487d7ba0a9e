/*
 * Fills the data file open on dmData with rows that real school files hold and friendly fixtures
 * lack, and reads any file back as text that can be compared. The local helpers schreibe, schueler
 * and note each build one db::Query on dmData's connection, bind named values and report a failed
 * execute to the running test. addUnfriendlyData drops the unique grade index first, so that its
 * doubled grade rows can be stored, and then writes through those helpers. fileRows walks
 * sqlite_master and each table's columns, and rowChanges compares two such lists by membership,
 * noting order or repetition only when no row is missing on either side.
 */
#include "tests/support/UnfriendlyData.h"

#include <gtest/gtest.h>

#include <QVariant>
#include <initializer_list>
#include <utility>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"

namespace test {

namespace {

using Werte = std::initializer_list<std::pair<const char*, QVariant>>;

// Runs a statement of the fixture with bound values; returns the new row's ID.
qint64 schreibe(const QString& ASql, Werte AWerte = {}) {
  db::Query q(&dmData->DBConnection, ASql);
  // Each pair binds by its bare name, so every pair must match a ":name" placeholder written in
  // ASql.
  for (const auto& [name, wert] : AWerte) q.setParam(QString::fromUtf8(name), wert);
  // A failed statement marks the test as failed but does not stop it, and the SQL text goes into
  // the message; the row ID is still read and returned.
  EXPECT_TRUE(q.execute()) << ASql.toStdString();
  return q.lastInsertId();
}

qint64 schueler(Werte AWerte) {
  // The pair names make both the column list and the placeholder list, in the same order, so
  // {Name, Stufe} gives INSERT INTO Schueler (quoted Name, quoted Stufe) VALUES (:Name,:Stufe).
  QStringList spalten, namen;
  for (const auto& w : AWerte) {
    spalten << db::quoteIdentifier(QString::fromUtf8(w.first));
    namen << QLatin1Char(':') + QString::fromUtf8(w.first);
  }
  db::Query q(&dmData->DBConnection,
              QStringLiteral("INSERT INTO Schueler (%1) VALUES (%2)").arg(spalten.join(QLatin1Char(',')), namen.join(QLatin1Char(','))));
  for (const auto& [name, wert] : AWerte) q.setParam(QString::fromUtf8(name), wert);
  // Unlike schreibe, a failure here gives no SQL text in its message.
  EXPECT_TRUE(q.execute());
  return q.lastInsertId();
}

// An empty AText is bound as an invalid QVariant rather than as the empty text, so grade rows
// without a text differ from rows whose text is "".
void note(qint64 ASID, int ASJ, int AHJ, const QString& AFach, const QString& ANote, const QString& AText = {}) {
  schreibe(QStringLiteral("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Text) VALUES (:SID, :SJ, :HJ, :F, :N, :T)"),
           {{"SID", ASID}, {"SJ", ASJ}, {"HJ", AHJ}, {"F", AFach}, {"N", ANote}, {"T", AText.isEmpty() ? QVariant() : AText}});
}

}  // namespace

void ohneEindeutigeNoten() {
  // The && keeps exec from being called when dmData is null, and the check fails in that case. IF
  // EXISTS lets a second call pass as well.
  EXPECT_TRUE(dmData && dmData->DBConnection.exec(QStringLiteral("DROP INDEX IF EXISTS uxNotenSchluessel")));
}

UnfriendlyData addUnfriendlyData() {
  UnfriendlyData d;
  // Without an open file or settings store, nothing is written and the returned struct keeps zero
  // IDs and an empty pupil list.
  if (!dmData || !klOptions) {
    ADD_FAILURE() << "no data file open";
    return d;
  }
  ohneEindeutigeNoten();  // its grades hold doubled keys

  // Short lists: none holds a value of the pupils below.
  const std::pair<const char*, QStringList> listen[] = {
      {"SCHULFORM", {"GS=Grundschule", "HS=Hauptschule"}},
      {"KONFESSION", {"EV=evangelisch", "RK=katholisch"}},
      {"RE", {"EV=evangelisch", "RK=katholisch"}},
      {"ABSCHLUSS", {"HSA=Hauptschulabschluss"}},
      {"PROFIL", {"SPORT=Sport"}},
      {"LEHRER", {"Frau Sommer"}},
      {"BETREUER", {"Herr Winter"}},
      {"STAAT", {"DE=Deutschland", "PL=Polen"}},
  };
  // Each list is imported under its category name with 0 as the third argument, and a failed
  // import names its category in the failure.
  for (const auto& [kategorie, zeilen] : listen)
    EXPECT_TRUE(klOptions->AuswahldatenImportFromStringList(zeilen, QString::fromUtf8(kategorie), 0)) << kategorie;

  // Empty school data: the school object falls back to its defaults (levels 1 to 13).
  schreibe(QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie = 'Schule'"));
  // The school object is read again only when it exists. Without it, sj stays 0 and hj stays 1 for
  // the grade rows below.
  if (klSchule) SchuldatenLoadDB();
  d.sj = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) : 0;
  d.hj = klSchule ? klSchule->Halbjahr : 1;

  // Level 15 and every list value of this pupil lie outside the lists imported above, except
  // Staat2 "PL", which STAAT holds, so only the first nationality is missing.
  d.lukasz = schueler({{"Name", QStringLiteral("Łukasiewicz")},
                       {"Vorname", QStringLiteral("Łukasz")},
                       {"Geschlecht", QStringLiteral("M")},
                       {"Geburtsdatum", QStringLiteral("2014-02-28")},
                       {"Klasse", QStringLiteral("3a")},
                       {"Stufe", 15},
                       {"Schulform", QStringLiteral("FÖS-L")},
                       {"Religion", QStringLiteral("ORTH")},
                       {"Religionsunterricht", QStringLiteral("PP")},
                       {"Abschluss", QStringLiteral("FÖS")},
                       {"Profil", QStringLiteral("MINT")},
                       {"Klassenlehrer", QStringLiteral("Frau Śliwińska")},
                       {"Betreuer", QStringLiteral("Herr Øre")},
                       {"Staat", QStringLiteral("UA")},
                       {"Staat2", QStringLiteral("PL")},
                       {"EB1Anrede", QStringLiteral("Dr.")},
                       {"EB1Kategorie", QStringLiteral("XY")},
                       {"EB1Name", QStringLiteral("Łukasiewicz")}});
  d.ayse = schueler({{"Name", QStringLiteral("Doğan")},
                     {"Vorname", QStringLiteral("Ayşe")},
                     {"Geschlecht", QStringLiteral("W")},
                     {"Geburtsdatum", QStringLiteral("2013-10-01")},
                     {"Klasse", QStringLiteral("4<a/b>")},
                     {"Stufe", 4},
                     {"Schulform", QStringLiteral("GMS")},
                     {"Religion", QStringLiteral("ALEV")},
                     {"Religionsunterricht", QStringLiteral("IS")},
                     {"Klassenlehrer", QStringLiteral("Herr Öztürk")},
                     {"Staat", QStringLiteral("TR")}});
  d.zoe = schueler({{"Name", QStringLiteral("Mu\u0308ller")},
                    {"Vorname", QStringLiteral("Zoe\u0308")},
                    {"Geschlecht", QStringLiteral("W")},
                    {"Klasse", QStringLiteral("4<a/b>")},
                    {"Stufe", 4},
                    {"Staat", QStringLiteral("XK")}});
  // Vorname is not in the pair list, so the column gets whatever the table gives it. Religion, by
  // contrast, is set to an empty text rather than left out.
  d.ohneVorname = schueler({{"Name", QStringLiteral("Yılmaz")},
                            {"Klasse", QStringLiteral("10 R (Förder)")},
                            {"Religion", QStringLiteral("")}});
  // The order here matches the order of the fields above.
  d.pupils = {d.lukasz, d.ayse, d.zoe, d.ohneVorname};

  // The subject list holds "DE", not the second subject.
  d.fach = QStringLiteral("DE");
  d.fachFremd = QStringLiteral("Herkunftssprache_Türkisch");
  // The subject is inserted only when no row of that name exists, so a fixture that already lists
  // DE keeps its own row and no second one is made.
  db::Query fach(&dmData->DBConnection, QStringLiteral("SELECT COUNT(*) FROM Faecher WHERE Name = :F"));
  fach.setParam(QStringLiteral("F"), d.fach);
  if (fach.open() && fach.valueAt(0).toInt() == 0)
    schreibe(QStringLiteral("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, MNotenfeld, Aktiv, Pos) VALUES (:F, 'Deutsch', 'D1', 1, 1, 1)"),
             {{"F", d.fach}});
  fach.close();
  note(d.ayse, d.sj, d.hj, d.fach, QStringLiteral("2"));
  // This row has the same SID, SJ, HJ and FachKZ as the row above. It is the doubled key that
  // needs the index dropped at the top.
  note(d.ayse, d.sj, d.hj, d.fach, QStringLiteral("3"), QStringLiteral("zweite Zeile unter demselben Schlüssel"));
  // fachFremd is never inserted into Faecher, so this grade points at a subject the list lacks.
  note(d.ayse, d.sj, d.hj, d.fachFremd, QStringLiteral("1"));
  note(d.lukasz, d.sj, d.hj, d.fach, QStringLiteral("4+"));

  // Both codes share the 20-character prefix "Arbeitsverhalten_gut" and differ only in their last
  // character. right(1) puts that digit into the text, for example "<Name> arbeitet 1".
  for (const char* kz : {"Arbeitsverhalten_gut1", "Arbeitsverhalten_gut2"})
    schreibe(QStringLiteral("INSERT INTO Textbausteine (SammlungID, KZ, Name, Text, Aktiv) VALUES (1, :KZ, :KZ, :T, 1)"),
             {{"KZ", QString::fromUtf8(kz)}, {"T", QStringLiteral("<Name> arbeitet ") + QString::fromUtf8(kz).right(1)}});

  // The pupil dataset is refreshed so that it includes the four pupils just inserted.
  dmData->tbSchueler.refresh();
  return d;
}

QStringList fileRows(db::Connection& AConnection) {
  QStringList rows;
  QStringList tabellen;
  {
    // sqlite_master also lists SQLite's own tables of type "table", such as sqlite_sequence when
    // it exists, so changes to its counters show up too.
    db::Query q(&AConnection, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    // The loop reads the first row when eof is false and then follows next() until it returns
    // false; an empty result adds nothing.
    if (q.open())
      for (bool ok = !q.eof(); ok; ok = q.next()) tabellen << q.valueAt(0).toString();
  }
  for (const QString& tabelle : tabellen) {
    QStringList spalten;
    {
      // Each column is wrapped in quote(), so SQLite returns its literal form: NULL, 'text' with
      // quotes, a number, or a BLOB as X'..'.
      db::Query info(&AConnection, QStringLiteral("PRAGMA table_info(%1)").arg(db::quoteIdentifier(tabelle)));
      if (info.open())
        for (bool ok = !info.eof(); ok; ok = info.next())
          spalten << QStringLiteral("quote(%1)").arg(db::quoteIdentifier(info.valueAt(info.fieldIndex(QStringLiteral("name"))).toString()));
    }
    // Ordering by rowid gives the same row order on two calls over unchanged data.
    db::Query q(&AConnection,
                QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(spalten.join(QLatin1Char(',')), db::quoteIdentifier(tabelle)));
    // An unreadable table is reported and skipped, so that the other tables still compare.
    if (!q.open()) {
      ADD_FAILURE() << "cannot read " << tabelle.toStdString();
      continue;
    }
    for (bool ok = !q.eof(); ok; ok = q.next()) {
      // Each row starts with its table name, so equal values in different tables stay apart; a row
      // with a text and a NULL column reads like T|'abc'|NULL.
      QStringList werte{tabelle};
      for (int c = 0; c < q.fieldCount(); ++c) werte << q.valueAt(c).toString();
      rows << werte.join(QLatin1Char('|'));
    }
  }
  return rows;
}

QStringList fileRows() { return fileRows(dmData->DBConnection); }

// Rows are compared by membership, so a row that is present in both lists counts as unchanged
// however often it appears.
std::string rowChanges(const QStringList& ABefore, const QStringList& AAfter) {
  QStringList out;
  for (const QString& row : ABefore)
    if (!AAfter.contains(row)) out << QStringLiteral("- ") + row;
  for (const QString& row : AAfter)
    if (!ABefore.contains(row)) out << QStringLiteral("+ ") + row;
  // When no row is missing on either side but the lists still differ, the only difference is order
  // or repetition, for example [a,b] against [b,a], or [a,a] against [a].
  if (out.isEmpty() && ABefore != AAfter) out << QStringLiteral("rows in another order or repeated");
  return out.join(QLatin1Char('\n')).toStdString();
}

}  // namespace test
