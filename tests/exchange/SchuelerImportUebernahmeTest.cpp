// The transfer of staged pupils into the pupil table.

#include <gtest/gtest.h>

#include "core/KLProg.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "platform/db/Dataset.h"
#include "platform/sys/Clock.h"
#include "school/klSchule.h"
#include "tests/exchange/SchuelerImportFixture.h"

namespace {

class SchuelerImportUebernahme : public test::SchuelerImportFixture {
 protected:
  void stage(const QVariantHash& values) {
    TSchuelerImportZeile zeile;
    for (auto it = values.cbegin(); it != values.cend(); ++it) zeile.setValue(it.key(), it.value());
    ASSERT_TRUE(staging.AddRow(zeile));
  }
};

TEST_F(SchuelerImportUebernahme, AddsUpdatesAndRefusesWithReasons) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse, Telefon, MLock, MKiga, M, Staat, GUID) VALUES "
       "('Müller', 'Anna', '2013-04-01', '4a', '0511 123', 0, 1, 0, 'TR', '{ALT}')");
  stage({{"Name", "müller"}, {"Vorname", "ANNA"}, {"Geburtsdatum", QDate(2013, 4, 1)}, {"Klasse", "5a"},
         {"Telefon", ""}, {"M", true}});
  stage({{"Name", "Neu"}, {"Vorname", "Nils"}, {"Geburtsdatum", QDate(2014, 2, 3)}, {"Klasse", "5b"}});
  stage({{"Name", "Ohne"}, {"Vorname", "Datum"}});
  stage({{"Name", "Kein"}, {"Geburtsdatum", QDate(2014, 1, 1)}});

  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
  EXPECT_EQ(e.Eingefuegt, 1);
  EXPECT_EQ(e.Aktualisiert, 1);
  ASSERT_EQ(e.Abgelehnt.size(), 2);
  EXPECT_EQ(e.Abgelehnt[0].Quelle, "Kein, ");
  EXPECT_EQ(e.Abgelehnt[0].Grund, "Name oder Vorname fehlt.");
  EXPECT_EQ(e.Abgelehnt[1].Grund, "Das Geburtsdatum fehlt.");

  // The update keeps what the source does not carry: the telephone number, the lock, the
  // kindergarten flag, the state, the pupil's mark; the new pupil gets the defaults.
  EXPECT_EQ(pupils("Name, Vorname, Geburtsdatum, Klasse, Telefon, MLock, MKiga, M, Staat, GUID"),
            lines({"Neu|Nils|2014-02-03|5b||0|0|0|DE|", "müller|ANNA|2013-04-01|5a|0511 123|0|1|0|TR|{ALT}"}));
  // Taken rows are unmarked and flagged; refused ones stay as they were.
  EXPECT_EQ(staged("Name, M, MImport"), lines({"Kein|0|0", "Neu|0|1", "Ohne|0|0", "müller|0|1"}));

  // A second run of the same rows takes nothing again.
  const TSchuelerImportErgebnis zweiter = SchuelerImportUebernehmen(staging, stagedIDs());
  EXPECT_EQ(zweiter.Uebernommen(), 0);
  EXPECT_EQ(zweiter.Abgelehnt.size(), 4);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), 2);
  EXPECT_TRUE(SchuelerImportErgebnisText(e).contains("Schüler eingefügt: 1\nSchüler aktualisiert: 1\nNicht übernommen: 2"));
}

TEST_F(SchuelerImportUebernahme, FindsPupilsWithoutRegardToCaseBeyondLatin1AndTheFirstOfDoubles) {
  exec(QString::fromUtf8(
      "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse) VALUES "
      "('Łukasiewicz', 'Şule', '2013-01-02', 'alt1'), ('Łukasiewicz', 'Şule', '2013-01-02', 'alt2'), "
      "('Doğan', 'Ğül', '2012-05-06', 'alt3'), ('Bergmann', 'Ida', '2012-01-01', 'alt4'), "
      "('Zoe\u0308', 'Lea', '2014-03-04', 'alt5'), ('Ohne', 'Datum', NULL, 'alt6'), "
      "('\U00010400dam', 'Eva', '2013-06-07', 'alt7')"));
  struct Zeile {
    const char* name;
    const char* vorname;
    QDate geburt;
    const char* klasse;
  };
  const Zeile zeilen[] = {
      {"łUKASIEWICZ", "şULE", QDate(2013, 1, 2), "neu1"},  // the first of the two
      {"DOĞAN", "ğül", QDate(2012, 5, 6), "neu3"},
      {"Berg", "Ida", QDate(2012, 1, 1), "neu4"},      // not Bergmann
      {"Zoë", "Lea", QDate(2014, 3, 4), "neu5"},       // composed: another spelling than the stored one
      {"Ohne", "Datum", QDate(2011, 1, 1), "neu6"},    // the stored pupil has no birth date
      {"Neu", "Nils", QDate(2014, 2, 3), "neu7"},
      {"NEU", "nils", QDate(2014, 2, 3), "neu8"},      // the same new pupil twice: the second updates
      {"\U00010428DAM", "eva", QDate(2013, 6, 7), "neu9"}};  // beyond the first 65,536 characters
  for (const Zeile& z : zeilen)
    stage({{"Name", QString::fromUtf8(z.name)}, {"Vorname", QString::fromUtf8(z.vorname)}, {"Geburtsdatum", z.geburt},
           {"Klasse", z.klasse}});
  // In the order of the file, not of the staging table.
  QList<qint64> ids;
  for (qint64 id = 1; id <= qint64(std::size(zeilen)); ++id) ids << id;
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, ids);
  EXPECT_EQ(e.Aktualisiert, 4);
  EXPECT_EQ(e.Eingefuegt, 4);
  db::Query q(&dmData->DBConnection, "SELECT Klasse FROM Schueler ORDER BY Klasse");
  EXPECT_EQ(lines(test::joinedRows(q)),
            lines({"alt2", "alt4", "alt5", "alt6", "neu1", "neu3", "neu4", "neu5", "neu6", "neu8", "neu9"}));
}

TEST_F(SchuelerImportUebernahme, TakesValuesOfColumnsFilledInOneRowOnlyOrEditedInTheTable) {
  stage({{"Name", "Erst"}, {"Vorname", "Emil"}, {"Geburtsdatum", QDate(2014, 2, 3)}});
  stage({{"Name", "Zweit"}, {"Vorname", "Zoe"}, {"Geburtsdatum", QDate(2014, 2, 4)}, {"Geburtsort", "Łódź"}});
  // A value put in through the staging table after reading, as an edit in the grid would.
  db::Dataset& tb = staging.Table();
  tb.refresh();
  ASSERT_TRUE(tb.locate("Name", "Erst"));
  ASSERT_TRUE(tb.edit());
  ASSERT_TRUE(tb.setValue("Ortsteil", "Linden"));
  ASSERT_TRUE(tb.post());
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
  EXPECT_EQ(e.Eingefuegt, 2);
  EXPECT_EQ(pupils("Name, Geburtsort, Ortsteil"), lines({"Erst||Linden", "Zweit|Łódź|"}));
}

TEST_F(SchuelerImportUebernahme, ALockedPupilIsRefusedAndKeepsItsData) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, MLock, NV, MIK) VALUES ('Berg', 'Ida', '2012-01-01', 1, 1, 0)");
  stage({{"Name", "Berg"}, {"Vorname", "Ida"}, {"Geburtsdatum", QDate(2012, 1, 1)}, {"NV", false}, {"MIK", true}});
  stage({{"Name", "Neu"}, {"Vorname", "Nils"}, {"Geburtsdatum", QDate(2014, 2, 3)}});
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
  EXPECT_EQ(e.Aktualisiert, 0);
  EXPECT_EQ(e.Eingefuegt, 1);
  ASSERT_EQ(e.Abgelehnt.size(), 1);
  EXPECT_EQ(e.Abgelehnt[0].Quelle, "Berg, Ida");
  EXPECT_EQ(e.Abgelehnt[0].Grund, "Der Schüler ist gesperrt. Daten können nicht geändert werden.");
  EXPECT_EQ(pupils("Name, MLock, NV, MIK"), lines({"Berg|1|1|0", "Neu|0|0|0"}));
  // The refused row stays staged, to be taken over once the pupil is unlocked.
  EXPECT_EQ(staged("Name, MImport"), lines({"Berg|0", "Neu|1"}));
}

TEST_F(SchuelerImportUebernahme, AnUpdateWritesWhatChangedAndAnUnchangedPupilNotAtAll) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse, PLZ, Stufe, MLock, M, NV, MIK, MHBG, MKiga, MVorklasse, "
       "MRueckstellung, MFahrschueler) VALUES "
       "('Gleich', 'Gina', '2013-04-01', '4a', '30159', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
       "('Klein', 'Kai', '2013-04-02', '4a', '30159', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
       "('Null', 'Nora', '2013-04-03', '4a', '1067', 4, 0, 0, 0, 0, 0, 0, 0, 0, 0), "
       "('Zahl', 'Zoe', '2013-04-04', '4a', '01067', 4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
  // Values that compare equal loosely but are not the same: letter case, a leading zero added.
  stage({{"Name", "Gleich"}, {"Vorname", "Gina"}, {"Geburtsdatum", QDate(2013, 4, 1)}, {"Klasse", "4a"}, {"PLZ", "30159"}, {"Stufe", 4}});
  stage({{"Name", "Klein"}, {"Vorname", "Kai"}, {"Geburtsdatum", QDate(2013, 4, 2)}, {"Klasse", "4A"}, {"PLZ", "30159"}, {"Stufe", 4}});
  stage({{"Name", "Null"}, {"Vorname", "Nora"}, {"Geburtsdatum", QDate(2013, 4, 3)}, {"Klasse", "4a"}, {"PLZ", "01067"}, {"Stufe", "4"}});
  // What means the same is no change: the number a spreadsheet made of "01067", and "no" for a yes/no
  // field nobody set (NULL).
  stage({{"Name", "Zahl"}, {"Vorname", "Zoe"}, {"Geburtsdatum", QDate(2013, 4, 4)}, {"Klasse", "4a"}, {"PLZ", "1067"}, {"Stufe", 4},
         {"NV", false}, {"MIK", false}});
  const int vorher = count("SELECT total_changes()");

  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
  EXPECT_EQ(e.Aktualisiert, 2);
  EXPECT_EQ(e.Unveraendert, 2);
  EXPECT_TRUE(SchuelerImportErgebnisText(e).contains("Schüler aktualisiert: 2\nSchüler unverändert: 2"));
  EXPECT_EQ(pupils("Name, Klasse, PLZ, Stufe, ifnull(NV, 'NULL'), ifnull(MIK, 'NULL')"),
            lines({"Gleich|4a|30159|4|0|0", "Klein|4A|30159|4|0|0", "Null|4a|01067|4|0|0", "Zahl|4a|01067|4|NULL|NULL"}));
  EXPECT_EQ(count("SELECT total_changes()") - vorher, 2);  // the unchanged pupils were not written
  EXPECT_EQ(staged("Name, M, MImport"), lines({"Gleich|0|1", "Klein|0|1", "Null|0|1", "Zahl|0|1"}));
}

TEST_F(SchuelerImportUebernahme, ReadOnlyFileTakesNothing) {
  stage({{"Name", "Neu"}, {"Vorname", "Nils"}, {"Geburtsdatum", QDate(2014, 2, 3)}});
  klProg->ReadOnly = true;
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
  klProg->ReadOnly = false;
  EXPECT_EQ(e.Uebernommen(), 0);
  ASSERT_EQ(e.Abgelehnt.size(), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), 0);
  EXPECT_EQ(staged("MImport"), lines({"0"}));
}

TEST_F(SchuelerImportUebernahme, OneTransactionAndAStopKeepsWhatWasDone) {
  for (int i = 1; i <= 3; ++i)
    stage({{"Name", QString("Kind%1").arg(i)}, {"Vorname", "X"}, {"Geburtsdatum", QDate(2014, 1, i)}});
  int gefragt = 0;
  const TSchuelerImportErgebnis e =
      SchuelerImportUebernehmen(staging, stagedIDs(), [&gefragt] { return ++gefragt > 2; });
  EXPECT_EQ(e.Eingefuegt, 2);
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), 2);
  EXPECT_EQ(staged("MImport"), lines({"1", "1", "0"}));
}

// A pupil the school's list names a leaver ("AB") keeps the class and level he had in the current
// half-year, for its report card, and his level at leaving.
TEST_F(SchuelerImportUebernahme, ALeaverKeepsTheClassOfTheHalfYearHeLeavesIn) {
  ASSERT_TRUE(klSchule);
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 2;
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse, Stufe) VALUES ('Abgang', 'Ali', '2010-04-01', '10c', 10)");
  stage({{"Name", "Abgang"}, {"Vorname", "Ali"}, {"Geburtsdatum", QDate(2010, 4, 1)}, {"Klasse", "ab"}});
  EXPECT_EQ(SchuelerImportUebernehmen(staging, stagedIDs()).Aktualisiert, 1);
  EXPECT_EQ(pupils("Klasse, ifnull(Stufe, 'NULL'), Abgangstufe"), lines({"<AB>|NULL|10"}));
  EXPECT_EQ(count("SELECT COUNT(*) FROM SchuelerHalbjahre WHERE SJ=2020 AND HJ=2 AND Klasse='10c' AND Stufe=10"), 1);
}

// A class from the school's list moves the current half-year's row along in the first half-year, as a
// correction in the data sheet does; in the second the list may hold next year's class already, and the
// row keeps the class of the report card still to come.
TEST_F(SchuelerImportUebernahme, AClassChangeMovesTheHalfYearsRowOnlyInTheFirstHalfYear) {
  ASSERT_TRUE(klSchule);
  klSchule->Schuljahr = "2020/2021";
  const struct {
    int hj;
    const char* klasse;
    int stufe;
    const char* kept;  // the half-year's row afterwards
  } cases[] = {
      {1, "5b", 5, "5b|5"},
      {1, "6a", 6, "6a|6"},
      {2, "5b", 5, "5a|5"},
      {2, "6a", 6, "5a|5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hj) + c.klasse);
    exec("DELETE FROM Schueler; DELETE FROM SchuelerHalbjahre");
    ASSERT_TRUE(staging.Connection().exec("DELETE FROM KLW_Import_Schuelerdaten"));
    klSchule->Halbjahr = c.hj;
    exec("INSERT INTO Schueler (ID, Name, Vorname, Geburtsdatum, Klasse, Stufe) VALUES (7, 'Wechsel', 'Wim', "
         "'2010-04-01', '5a', 5)");
    exec(QString("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) VALUES (7, 2020, %1, '5a', 5)").arg(c.hj));
    stage({{"Name", "Wechsel"}, {"Vorname", "Wim"}, {"Geburtsdatum", QDate(2010, 4, 1)}, {"Klasse", c.klasse},
           {"Stufe", c.stufe}});
    EXPECT_EQ(SchuelerImportUebernehmen(staging, stagedIDs()).Aktualisiert, 1);
    EXPECT_EQ(pupils("Klasse, Stufe"), lines({QString("%1|%2").arg(c.klasse).arg(c.stufe)}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM SchuelerHalbjahre WHERE SID=7 AND Klasse || '|' || Stufe='" +
                    QString(c.kept) + "'"),
              1);
  }
}

}  // namespace

namespace {

class SchuelerImportHinweise : public test::SchuelerImportFixture {};

// A birth date the file holds but that is none is named in the preview and in the refusal, by every
// reader that reads birth dates as text; an empty gender stays "M" and the preview says so.
TEST_F(SchuelerImportHinweise, AnImpossibleBirthDateIsNamedAndAnAssumedGenderIsSaid) {
  sys::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
  const QByteArray csv =
      "Name;Vorname;Geschlecht;Geburtsdatum\r\n"
      "Adler;Ada;w;04.03.2012\r\n"
      "Beck;Ben;m;31.02.2019\r\n"
      "Cordes;Cem;m;01.01.2100\r\n"
      "Dorn;Dana;;05.05.2013\r\n";
  const QByteArray xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<KLW-Schule><Programm>KLW</Programm><Schule/><Schueler>\n"
      "<Schuelerdaten ID=\"1\"><Name>Adler</Name><Vorname>Ada</Vorname><Geschlecht>W</Geschlecht>"
      "<Geburtsdatum>2012-03-04T00:00:00</Geburtsdatum></Schuelerdaten>\n"
      "<Schuelerdaten ID=\"2\"><Name>Beck</Name><Vorname>Ben</Vorname><Geschlecht>M</Geschlecht>"
      "<Geburtsdatum>2019-02-31</Geburtsdatum></Schuelerdaten>\n"
      "<Schuelerdaten ID=\"3\"><Name>Cordes</Name><Vorname>Cem</Vorname><Geschlecht>M</Geschlecht>"
      "<Geburtsdatum>2100-01-01</Geburtsdatum></Schuelerdaten>\n"
      "<Schuelerdaten ID=\"4\"><Name>Dorn</Name><Vorname>Dana</Vorname>"
      "<Geburtsdatum>2013-05-05</Geburtsdatum></Schuelerdaten>\n"
      "</Schueler></KLW-Schule>\n";
  const struct {
    QString datei;
    QString unmoeglich;  // the impossible date as the file writes it
    QString zukunft;
  } quellen[] = {{datei("schueler.csv", csv), "31.02.2019", "01.01.2100"},
                 {datei("schueler.xml", xml), "2019-02-31", "2100-01-01"}};
  for (const auto& q : quellen) {
    SCOPED_TRACE(q.datei.toStdString());
    ASSERT_TRUE(staging.Create());
    lesen(q.datei);
    const QString unmoeglich = "Das Geburtsdatum \"" + q.unmoeglich + "\" ist kein gültiges Datum.";
    const QString zukunft = "Das Geburtsdatum \"" + q.zukunft + "\" liegt in der Zukunft.";
    EXPECT_EQ(staged("Name, IFNULL(Geburtsdatum, ''), IFNULL(Hinweis, '')"),
              lines({"Adler|2012-03-04|", "Beck||" + unmoeglich, "Cordes||" + zukunft,
                     "Dorn|2013-05-05|Geschlecht fehlt: \"männlich\" angenommen."}));
    const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
    ASSERT_EQ(e.Abgelehnt.size(), 2);
    EXPECT_EQ(e.Abgelehnt[0].Grund, unmoeglich);
    EXPECT_EQ(e.Abgelehnt[1].Grund, zukunft);
    EXPECT_EQ(pupils("Name, Geschlecht, Geburtsdatum"), lines({"Adler|W|2012-03-04", "Dorn|M|2013-05-05"}));
    exec("DELETE FROM Schueler");
  }
}

}  // namespace

namespace {

// A value longer than its column (Ort of 86 characters in VARCHAR(80)) was stored whole, and the data
// sheet cut it at the next edit; rows the reader refused were told only before the preview. The text is
// cut at the take-over and named with the reason, a name too long for its column refuses the row (cut, it
// would be another pupil's), and the rows refused while reading stand in the summary and the report.
TEST_F(SchuelerImportUebernahme, TooLongValuesAreCutWithTheReasonAndRowsRefusedWhileReadingAreReported) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Ort) VALUES ('Adler', 'Anna', '2012-05-05', 'Chemnitz')");
  const QString lang = QString("Sankt Egidien-Lobsdorf, Ortsteil Kuhschnappel am Rümpfwald, Hinterhaus links, 3. OG, "
                                "Tür 7").left(86);
  ASSERT_EQ(lang.size(), 86);
  const QString name = QString(61, QChar('N'));
  lesen(datei("lang.csv", ("Name;Vorname;Geschlecht;Geburtsdatum;Ort\r\n"
                           "Adler;Anna;W;05.05.2012;" + lang + "\r\n"
                           "Neu;Nils;M;01.01.2013;" + lang + "\r\n" +
                           name + ";Max;M;01.01.2013;Zwickau\r\n"
                           "Zorn;Zoe;X;01.01.2012;Zwickau\r\n").toUtf8()));
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, stagedIDs());
  EXPECT_EQ(e.Eingefuegt, 1);
  EXPECT_EQ(e.Aktualisiert, 1);
  EXPECT_EQ(pupils("Name, Ort"), lines({"Adler|" + lang.left(80), "Neu|" + lang.left(80)}));
  EXPECT_EQ(lines(e.Gekuerzt),
            lines({"Adler, Anna: Ort auf 80 Zeichen gekürzt, in der Datei 86 Zeichen (das Feld fasst höchstens 80 Zeichen)",
                   "Neu, Nils: Ort auf 80 Zeichen gekürzt, in der Datei 86 Zeichen (das Feld fasst höchstens 80 Zeichen)"}));
  ASSERT_EQ(e.Abgelehnt.size(), 1);
  EXPECT_EQ(e.Abgelehnt[0].Grund, "Name ist länger als die 60 Zeichen, die das Feld fasst; bitte in der Datei kürzen.");
  ASSERT_EQ(e.BeimLesenAbgelehnt.size(), 1);
  EXPECT_EQ(e.BeimLesenAbgelehnt[0].Quelle, "Zeile 5 (Zorn, Zoe)");

  const QString text = SchuelerImportErgebnisText(e);
  EXPECT_TRUE(text.contains("Beim Einlesen nicht übernommen: 1\n\nZeile 5 (Zorn, Zoe): Unbekannte Angabe \"X\"")) << text.toStdString();
  EXPECT_TRUE(text.contains("Zu lange Texte gekürzt: 2")) << text.toStdString();
  const QString bericht = SchuelerImportBerichtText(e);
  EXPECT_TRUE(bericht.contains("\nGekürzt (2):\nAdler, Anna: Ort auf 80 Zeichen gekürzt")) << bericht.toStdString();
  EXPECT_TRUE(bericht.contains("\nBeim Einlesen nicht übernommen (1):\nZeile 5 (Zorn, Zoe): Unbekannte Angabe")) << bericht.toStdString();
}

}  // namespace
