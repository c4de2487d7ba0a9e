// Round trips of exchange files: written from a seeded school file, read into an empty one and into one
// with overlapping pupils, compared column by column.

#include <QDir>
#include <QFile>
#include <QProcess>

#include "exchange/KLDatenaustauschTabellen.h"
#include "school/KLDokumente.h"
#include "school/klSchuleSchule.h"
#include "tests/exchange/AustauschFixture.h"

namespace {

using test::AustauschFixture;

// Sorted by surname, Beispiel comes before Muster, so index 0 and 1 refer to the same pupil in
// both files.
const QString kPupilOrder = "SELECT * FROM Schueler ORDER BY Name";

// The columns two rows should share after a round trip: every column of the data file's table that
// the exchange table carries, less those given.
QStringList getragen(db::Connection& c, const QString& tabelle, const QList<austausch::Spalte>& austausch,
                     const QStringList& ohne) {
  QStringList wanted;
  for (const austausch::Spalte& s : austausch) wanted << QLatin1String(s.name);
  // Exchange column names, intersected with the columns the data file's table has, minus the
  // excluded names.
  return austausch::Gemeinsam(austausch::SpaltenNamen(c, tabelle), wanted, ohne);
}

void gleich(const QVariantMap& vorher, const QVariantMap& nachher, const QStringList& spalten, const QString& was) {
  // A column missing from a map reads as an invalid QVariant, so the check fails only when exactly
  // one side has the column.
  for (const QString& s : spalten)
    EXPECT_EQ(vorher.value(s), nachher.value(s)) << was.toStdString() << " column " << s.toStdString();
}

class Rundreise : public AustauschFixture {};

TEST_F(Rundreise, EveryPartArrivesColumnByColumnInAnEmptyFile) {
  seed();
  // All snapshots are taken before the export, because wechseln closes the source.
  const QList<QVariantMap> schueler = zeilen(kPupilOrder);
  // Only the 2023 half-year 1 grades, the term that schreiben exports. Each grade is joined with
  // its surname, because SIDs differ between the files.
  const QList<QVariantMap> noten = zeilen(
      "SELECT n.*, s.Name AS SName FROM Notensammlung n JOIN Schueler s ON s.ID = n.SID WHERE n.SJ = 2023 AND n.HJ = 1 "
      "ORDER BY s.Name, n.FachKZ");
  const QList<QVariantMap> dokumente =
      zeilen("SELECT d.*, s.Name AS SName FROM Dokumente d JOIN Schueler s ON s.ID = d.PID ORDER BY s.Name");
  const QString zeugnisform = "SELECT * FROM Formulare WHERE Name = 'Zeugnis Klasse 7'";
  const QList<QVariantMap> formulare = zeilen(zeugnisform);
  const QList<QVariantMap> faecher = zeilen("SELECT * FROM Faecher ORDER BY Name");
  const QList<QVariantMap> einstellungen = zeilen(
      "SELECT * FROM Einstellungen WHERE UPPER(Kategorie) NOT IN ('DATEI', 'PROGRAMM', 'PROTOKOLL') ORDER BY Kategorie, Name, ID");
  // The password contains a space, so it must be passed through exactly as given.
  const QString datei = schreiben("alles.klwdat", "Pass wort", alles().Teile);

  wechseln("ziel.klwkd");
  // The new target starts without pupils, so every pupil row afterwards comes from the file.
  ASSERT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 0);
  TAustauschLog log;
  const TAustauschErgebnis r = lesen(datei, "Pass wort", alles(), &log);
  EXPECT_TRUE(r.ok()) << log.Zeilen.join('\n').toStdString();

  db::Connection& c = dmData->DBConnection;
  const QList<QVariantMap> schuelerNeu = zeilen(kPupilOrder);
  ASSERT_EQ(schuelerNeu.size(), 2);
  // The local pupil columns are dropped from the compared set.
  const QStringList pupilCols = getragen(c, "Schueler", austausch::SpaltenSchueler(), test::lokaleSchuelerSpalten());
  // Guards against the compared set shrinking without notice: each of these columns must be among
  // those carried.
  for (const char* s : {"Rufname", "Profil", "Wiederholungen", "Zusatzdaten", "Zeugnisformular", "MKiga", "MVorklasse",
                        "MRueckstellung", "MFahrschueler", "Bild", "EB2Geburtsdatum"})
    EXPECT_TRUE(pupilCols.contains(s)) << s;
  for (int i = 0; i < 2; ++i) gleich(schueler[i], schuelerNeu[i], pupilCols, "pupil " + schueler[i]["Name"].toString());

  const QList<QVariantMap> notenNeu = zeilen(
      "SELECT n.*, s.Name AS SName FROM Notensammlung n JOIN Schueler s ON s.ID = n.SID ORDER BY s.Name, n.FachKZ");
  ASSERT_EQ(notenNeu.size(), 3);  // the entry of the other term stays behind
  for (int i = 0; i < 3; ++i)
    gleich(noten[i], notenNeu[i],
           {"SName", "Nummer", "SJ", "HJ", "FachKZ", "FachName", "Note", "Kurs", "Anmerkung", "Text", "Art", "Lehrer",
            "Gruppe", "Block", "Wertung", "Datum"},
           "grade");

  const QList<QVariantMap> dokumenteNeu =
      zeilen("SELECT d.*, s.Name AS SName FROM Dokumente d JOIN Schueler s ON s.ID = d.PID ORDER BY s.Name");
  ASSERT_EQ(dokumenteNeu.size(), 2);
  for (int i = 0; i < 2; ++i)
    gleich(dokumente[i], dokumenteNeu[i], getragen(c, "Dokumente", austausch::SpaltenDokumente(), {"ID", "PID"}) << "SName",
           "document");

  const QList<QVariantMap> formulareNeu = zeilen(zeugnisform);
  ASSERT_EQ(formulareNeu.size(), 1);
  gleich(formulare[0], formulareNeu[0], getragen(c, "Formulare", austausch::SpaltenFormulare(), {"ID"}), "form");

  const QList<QVariantMap> faecherNeu = zeilen("SELECT * FROM Faecher ORDER BY Name");
  ASSERT_EQ(faecherNeu.size(), 1);
  gleich(faecher[0], faecherNeu[0], getragen(c, "Faecher", austausch::SpaltenFaecher(), {"ID"}), "subject");

  const QList<QVariantMap> einstellungenNeu = zeilen(
      "SELECT * FROM Einstellungen WHERE UPPER(Kategorie) NOT IN ('DATEI', 'PROGRAMM', 'PROTOKOLL') ORDER BY Kategorie, Name, ID");
  // Both sides must hold the same number of settings outside the excluded categories before the
  // rows are compared in order.
  ASSERT_EQ(einstellungenNeu.size(), einstellungen.size());
  for (int i = 0; i < einstellungen.size(); ++i)
    gleich(einstellungen[i], einstellungenNeu[i], getragen(c, "Einstellungen", austausch::SpaltenEinstellungen(), {"ID"}),
           "setting " + einstellungen[i]["Name"].toString());
  EXPECT_EQ(klSchule->schulname1, "Oberschule Nord");  // the school record was read again

  EXPECT_EQ(scalar("SELECT Text FROM Textbausteine WHERE KZ = 'LES1'").toString(), "<Er/Sie> liest flüssig.");
  // The concatenation checks two columns in one value; Wertung 2 comes back as part of the text
  // "Deutsch/2".
  EXPECT_EQ(scalar("SELECT Fachbereich || '/' || Wertung FROM Textbausteine WHERE KZ = 'LES1'").toString(), "Deutsch/2");

  // Expected log lines: a start and an end line, an entry per pupil as "surname, first name" with
  // a German birth date, entries for grades, documents and forms, and a count for each part.
  for (const char* line : {"--- EINLESEN: alles.klwdat ---", "Schülerdaten: Muster, Anna 04.03.2012",
                           "Schülerdaten eingelesen (2)", "Note: Muster, Anna 2023-1 (DE)", "Notensammlung eingelesen (3)",
                           "Dokument: Beispiel, Ben (Elterngespräch)", "Dokumentensammlung eingelesen (2)",
                           "Fächerliste eingelesen (1)", "Formular: Zeugnis Klasse 7", "Formularsammlung eingelesen (1)",
                           "Textbausteine eingelesen (1)", "--- E N D E ---"})
    EXPECT_TRUE(log.Zeilen.contains(line)) << line << "\n" << log.Zeilen.join('\n').toStdString();

  // The same file again doubles nothing.
  EXPECT_TRUE(lesen(datei, "Pass wort", alles()).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Dokumente").toInt(), 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Formulare WHERE Name = 'Zeugnis Klasse 7'").toInt(), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine WHERE KZ = 'LES1'").toInt(), 1);
}

TEST_F(Rundreise, InformationRecordNamesTheFilesWithoutFolders) {
  seed();
  TAustauschLog log;
  // An empty password writes a plain file; only pupils and forms are chosen.
  const QString datei = schreiben("info.klwdat", "", atSchueler | atFormulare, &log);
  db::Connection c;
  ASSERT_TRUE(c.open(datei));
  TAustauschInfo info;
  ASSERT_TRUE(AustauschInfoLesen(c, info));
  EXPECT_EQ(info.Programm, klProg->PName);
  EXPECT_EQ(info.Version, klProg->PVersion);
  // The file and the database are named by file name alone. The creator has lost its angle
  // brackets, the date comes from the fixed clock, and there is one "Inhalt" line per chosen part,
  // all separated by CRLF.
  EXPECT_EQ(info.Dateiinfo, "info.klwdat\r\n\r\nDatenbank: quelle.klwkd\r\nErsteller: Müller\r\nErstellungsdatum: 15.01.2024\r\n"
                            "Programm: " + klProg->PName + " [" + klProg->PVersion + "]\r\nSchuljahr: 2023/2024 1. Halbjahr\r\n\r\n"
                            "Inhalt:\r\n- Schülerstammdaten\r\n- Formularsammlung\r\n");
  EXPECT_EQ(test::scalar(c, "SELECT VS FROM Einstellungen WHERE Kategorie = 'DATEI' AND Name = 'Datenbank'").toString(),
            "quelle.klwkd");
  // VDT holds the fixed clock's date and time.
  EXPECT_EQ(test::scalar(c, "SELECT VDT FROM Einstellungen WHERE Name = 'Datum'").toString(), "2024-01-15 10:30:00");
  // Only the chosen parts' tables are in the file; the pupil ID of the data file is kept.
  EXPECT_EQ(c.tableNames(), QStringList({"Einstellungen", "Formulare", "Schueler"}));
  EXPECT_EQ(test::scalar(c, "SELECT ID FROM Schueler WHERE Name = 'Muster'").toLongLong(), anna);
  // The first log line names the exchange file without its folder.
  EXPECT_EQ(log.Zeilen.first(), "--- SPEICHERN: info.klwdat ---");
  EXPECT_TRUE(log.Zeilen.contains("Schülerdaten gespeichert (2)"));
  EXPECT_TRUE(log.Zeilen.contains("Dateiinfo gespeichert"));
}

TEST_F(Rundreise, PlainFileIsReadableByAnySqliteToolAndAnEncryptedOneIsNot) {
  seed();
  const QString plain = schreiben("offen.klwdat", "", atSchueler);
  // The same pupils, written once without and once with a password.
  const QString secret = schreiben("geheim.klwdat", "Geheimnis", atSchueler);
  EXPECT_TRUE(test::isPlainSqlite(plain));
  EXPECT_FALSE(test::isPlainSqlite(secret));
  // The surname must not appear anywhere in the encrypted bytes.
  EXPECT_FALSE(test::bytesOf(secret).contains("Muster"));

  const auto sqlite3 = [](const QString& file) {
    // Runs the sqlite3 command-line tool, which must be on the PATH, and returns its exit code and
    // output.
    QProcess p;
    p.start("sqlite3", {file, "SELECT Name FROM Schueler ORDER BY Name"});
    p.waitForFinished();
    return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()));
  };
  // On the plain file the tool lists the surnames in order; on the encrypted one it exits with a
  // non-zero code.
  EXPECT_EQ(sqlite3(plain), std::make_pair(0, QString("Beispiel\nMuster\n")));
  EXPECT_NE(sqlite3(secret).first, 0);

  db::Connection c;
  EXPECT_FALSE(c.open(secret));
  EXPECT_FALSE(c.open(secret, "geheimnis"));  // the password as typed, case included
  EXPECT_TRUE(c.open(secret, "Geheimnis"));
  // The plain file needs no key.
  EXPECT_TRUE(c.open(plain));
}

TEST_F(Rundreise, TheOpenDataFileIsNeverOverwritten) {
  seed();
  const QByteArray vorher = test::bytesOf(klProg->AFileName);
  TAustauschExport e;
  // The export target is the data file that is open right now.
  e.Datei = klProg->AFileName;
  e.Teile = atSchueler;
  TAustauschLog log;
  const TAustauschErgebnis r = ExportAustauschdatei(e, log);
  // The export is refused: the result is not connected, an abort line is logged, and the file's
  // bytes and pupil count are unchanged.
  EXPECT_FALSE(r.verbunden);
  EXPECT_TRUE(log.Zeilen.contains("Datenfehler - Vorgang abgebrochen"));
  EXPECT_EQ(test::bytesOf(klProg->AFileName), vorher);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 2);
}

TEST_F(Rundreise, TheTargetHoldsThePreviousFileUntilTheNewOneIsComplete) {
  seed();
  // A previous exchange file exists at the target; each pass then exports all parts over it.
  const QString datei = schreiben("ziel.klwdat", "", atSchueler);
  // While the rows are written the target is the previous file; what is being built lies beside it.
  for (const bool stoppen : {false, true}) {
    SCOPED_TRACE(stoppen ? "stopped" : "complete");
    const QByteArray vorher = test::bytesOf(datei);
    TAustauschExport e;
    e.Datei = datei;
    e.Teile = alles().Teile;
    TAustauschLog log;
    int gefragt = 0;
    bool unveraendert = true;
    // Abbruch is polled during the export. Each poll checks that the target still holds the
    // previous bytes, and in the stopped pass the second poll asks to stop.
    log.Abbruch = [&] {
      ++gefragt;
      unveraendert = unveraendert && test::bytesOf(datei) == vorher;
      return stoppen && gefragt >= 2;
    };
    const TAustauschErgebnis r = ExportAustauschdatei(e, log);
    EXPECT_GE(gefragt, 2);
    EXPECT_TRUE(unveraendert);
    EXPECT_EQ(r.ok(), !stoppen);
    // A stopped export leaves the old file in place; a completed one replaces it.
    EXPECT_EQ(test::bytesOf(datei) == vorher, stoppen);
    // No file with "ziel" in its name, hidden ones included, is left beside the target.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("ziel"), QStringList{"ziel.klwdat"});
  }
}

TEST_F(Rundreise, PupilExportWritesThePupilTableAlone) {
  seed();
  // The search filter limits the export to class 7a, so only Muster is written.
  dmData->ADBFilterStr = "Klasse: 7a";
  TAustauschExport e;
  e.Datei = dir.file("schueler.klwdat");
  e.Teile = atSchueler;
  // Without the information record, the file holds the Schueler table alone.
  e.Dateiinfo = false;
  e.Suchtext = dmData->ADBFilterStr;
  TAustauschLog log;
  ASSERT_TRUE(ExportAustauschdatei(e, log).ok());
  db::Connection c;
  ASSERT_TRUE(c.open(e.Datei));
  EXPECT_EQ(c.tableNames(), QStringList({"Schueler"}));
  EXPECT_EQ(test::scalar(c, "SELECT group_concat(Name) FROM Schueler").toString(), "Muster");
}

TEST_F(Rundreise, ExistingPupilsStayOrAreUpdatedByMode) {
  seed();
  const QString datei = schreiben("schueler.klwdat", "", atSchueler);

  struct Fall {
    int mode;
    const char* ort;         // the place of the known pupil afterwards
    const char* telefon;     // a value the file has no value for
    bool logged;
  };
  // Mode 0 keeps "Altort" and logs nothing for Anna; mode 1 takes the file's "Ort Muster". In both
  // modes Telefon2 keeps "0511 1", because the file's value is NULL.
  for (const Fall& f : {Fall{0, "Altort", "0511 1", false}, Fall{1, "Ort Muster", "0511 1", true}}) {
    SCOPED_TRACE(f.mode);
    // A fresh target for each mode, so the first pass leaves nothing behind for the second.
    wechseln(QStringLiteral("ziel%1.klwkd").arg(f.mode));
    // The same pupil, written in other letter case, with a value the sender never had.
    const qint64 id = addPupil("MUSTER", "anna", "6c");
    ASSERT_TRUE(dmData->DBConnection.exec(
        "UPDATE Schueler SET Geburtsdatum = '2012-03-04', Ort = 'Altort', Telefon2 = '0511 1' WHERE ID = " + QString::number(id)));
    {
      // The file's pupil has no second phone number.
      db::Connection file;
      ASSERT_TRUE(file.open(datei));
      // Changes the exchange file itself; the connection closes at the end of the block, before
      // the import opens the file.
      ASSERT_TRUE(file.exec("UPDATE Schueler SET Telefon2 = NULL"));
    }
    TAustauschImport o;
    o.Teile = atSchueler;
    o.SchuelerUpdateArt = f.mode;
    TAustauschLog log;
    ASSERT_TRUE(lesen(datei, "", o, &log).ok());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 2);  // Ben is new
    EXPECT_EQ(scalar("SELECT Ort FROM Schueler WHERE ID = " + QString::number(id)).toString(), f.ort);
    EXPECT_EQ(scalar("SELECT Telefon2 FROM Schueler WHERE ID = " + QString::number(id)).toString(), f.telefon);
    // Anna is logged only when her row is updated; Ben is logged in both modes because he is
    // inserted.
    EXPECT_EQ(log.Zeilen.contains("Schülerdaten: Muster, Anna 04.03.2012"), f.logged);
    EXPECT_TRUE(log.Zeilen.contains("Schülerdaten: Beispiel, Ben 30.11.2011"));
  }
}

TEST_F(Rundreise, ALockedPupilKeepsHisDataGradesAndDocuments) {
  seed();
  const QString datei = schreiben("alles.klwdat", "", atSchueler | atNotensammlung | atDokumente);
  wechseln("ziel.klwkd");
  // The same pupil in different letter case, locked with MLock = 1.
  const qint64 id = addPupil("muster", "ANNA", "6c");
  ASSERT_TRUE(dmData->DBConnection.exec(
      "UPDATE Schueler SET Geburtsdatum = '2012-03-04', Ort = 'Altort', MLock = 1 WHERE ID = " + QString::number(id)));
  TAustauschImport o;
  o.Teile = atSchueler | atNotensammlung | atDokumente;
  o.SchuelerUpdateArt = 1;
  TAustauschLog log;
  ASSERT_TRUE(lesen(datei, "", o, &log).ok());
  const QString sid = QString::number(id);
  // Place and class stay the target's own values.
  EXPECT_EQ(scalar("SELECT Ort || Klasse FROM Schueler WHERE ID = " + sid).toString(), "Altort6c");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE SID = " + sid).toInt(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Dokumente WHERE PID = " + sid).toInt(), 0);
  // The lock stops only Anna's rows; the other grades still arrive.
  EXPECT_GT(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), 0);  // Ben's came in
  EXPECT_TRUE(log.Zeilen.contains("1 gesperrter Schüler wurde übersprungen; seine Daten bleiben unverändert."));
}

TEST_F(Rundreise, RowsWithoutNameOrBirthDateAreNoPupils) {
  seed();
  const QString datei = schreiben("schueler.klwdat", "", atSchueler);
  {
    db::Connection file;
    ASSERT_TRUE(file.open(datei));
    // Three extra rows: one without a birth date, one with an empty surname, one born 1899-12-30.
    // None of them may become a pupil.
    ASSERT_TRUE(file.exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum) VALUES ('Ohne', 'Datum', NULL), "
                          "('', 'Leer', '2010-01-01'), ('Alt', 'Datum', '1899-12-30')"));
  }
  wechseln("ziel.klwkd");
  TAustauschImport o;
  o.Teile = atSchueler;
  TAustauschLog log;
  EXPECT_TRUE(lesen(datei, "", o, &log).ok());
  // Only the two exported pupils arrive, which the count in the log confirms.
  EXPECT_EQ(scalar("SELECT group_concat(Name) FROM (SELECT Name FROM Schueler ORDER BY Name)").toString(), "Beispiel,Muster");
  EXPECT_TRUE(log.Zeilen.contains("Schülerdaten eingelesen (2)"));
}

TEST_F(Rundreise, GradesAndDocumentsFindOrCreateTheirPupil) {
  seed();
  // Only grades and documents are exported; the file has no pupil table.
  const QString datei = schreiben("noten.klwdat", "", atNotensammlung | atDokumente);
  struct Fall {
    bool nurEigene;
    int schueler, noten, dokumente;
  };
  // With nurEigene only Anna, who is already in the target, gets her 2 grades and 1 document.
  // Without it Ben is created from his grade and document rows, giving 2 pupils, 3 grades and 2
  // documents.
  for (const Fall& f : {Fall{true, 1, 2, 1}, Fall{false, 2, 3, 2}}) {
    SCOPED_TRACE(f.nurEigene);
    wechseln(f.nurEigene ? "eigene.klwkd" : "alle.klwkd");
    // Matched to the file's Anna despite the different letter case.
    const qint64 id = addPupil("muster", "ANNA", "7a");
    ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Geburtsdatum = '2012-03-04' WHERE ID = " + QString::number(id)));
    klSchule->Schuljahr = "2023/2024";  // the file's grades are of the school's present year
    TAustauschImport o;
    o.Teile = atNotensammlung | atDokumente;
    o.NurNotenEigenerSchueler = f.nurEigene;
    ASSERT_TRUE(lesen(datei, "", o).ok());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), f.schueler);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), f.noten);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Dokumente").toInt(), f.dokumente);
    // In both cases Anna has both of her 2023/1 grades.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE SID = " + QString::number(id)).toInt(), 2);
    // The report card of the half-year prints Anna's class now; a created pupil has no class to keep.
    EXPECT_EQ(scalar("SELECT group_concat(SID || ':' || SJ || '-' || HJ || ' ' || Klasse) FROM SchuelerHalbjahre").toString(),
              QString::number(id) + ":2023-1 7a");
    if (!f.nurEigene) {  // a created pupil has the identity the file gave
      // "Gebu Beispiel" is the place of birth vollerSchueler gave him; W and the birth date are
      // its fixed values.
      EXPECT_EQ(scalar("SELECT Geschlecht || Geburtsdatum || Geburtsort FROM Schueler WHERE Name = 'Beispiel'").toString(),
                "W2011-11-30Gebu Beispiel");
    }
  }
}

TEST_F(Rundreise, AGradeOfAPupilWhoExistsTwiceIsSkipped) {
  seed();
  const QString datei = schreiben("noten.klwdat", "", atNotensammlung);
  wechseln("ziel.klwkd");
  // Two identical Annas make the match ambiguous.
  for (int i = 0; i < 2; ++i) {
    const qint64 id = addPupil("Muster", "Anna", "7a");
    ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Geburtsdatum = '2012-03-04' WHERE ID = " + QString::number(id)));
  }
  TAustauschImport o;
  o.Teile = atNotensammlung;
  o.NurNotenEigenerSchueler = false;
  TAustauschLog log;
  ASSERT_TRUE(lesen(datei, "", o, &log).ok());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung n JOIN Schueler s ON s.ID = n.SID WHERE s.Name = 'Muster'").toInt(), 0);
  // Three pupils: the two Annas plus Ben, who was created from his grade.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 3);  // Ben was created, Anna not a third time
  // The skipped grade leaves no log line naming Anna.
  EXPECT_FALSE(log.Zeilen.join('\n').contains("Muster, Anna"));
}

TEST_F(Rundreise, AppendedTextsFollowTheStoredOnes) {
  seed();
  const QString datei = schreiben("noten.klwdat", "", atNotensammlung);
  // Without wechseln, the import reads back into the source, whose DE text for Anna's 2023 grade
  // now differs from the file's.
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Notensammlung SET Text = 'Schon da.' WHERE FachKZ = 'DE' AND SJ = 2023 AND SID = " +
                                        QString::number(anna)));
  TAustauschImport o;
  o.Teile = atNotensammlung;
  o.TextAnfuegen = true;
  // Read twice, as happens when the office is unsure whether it already did: the text comes once.
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(lesen(datei, "", o).ok());
    // After either read the text is the stored one, a space, then the file's text, exactly once.
    EXPECT_EQ(scalar("SELECT Text FROM Notensammlung WHERE FachKZ = 'DE' AND SJ = 2023 AND SID = " + QString::number(anna)).toString(),
              "Schon da. Liest gern.");
  }
  o.TextAnfuegen = false;
  // Without appending, the file's text replaces the stored one.
  ASSERT_TRUE(lesen(datei, "", o).ok());
  EXPECT_EQ(scalar("SELECT Text FROM Notensammlung WHERE FachKZ = 'DE' AND SJ = 2023 AND SID = " + QString::number(anna)).toString(),
            "Liest gern.");
}

TEST_F(Rundreise, GradeFilterTakesOnlyTheTickedSubjects) {
  seed();
  const QString datei = schreiben("noten.klwdat", "", atNotensammlung);
  struct Fall {
    const char* filter;
    const char* faecher;  // what arrives
  };
  int nr = 0;
  // Items are "year-half subject" and are separated by commas. DE shows twice because both pupils
  // have a 2023/1 DE grade. 2022-2 DE matches nothing because that term was not exported, and
  // words after the key are ignored. Text with a quote and SQL is just an unknown key and matches
  // nothing.
  for (const Fall& f : {Fall{"", "DE,DE,MA"}, Fall{"2023-1 DE", "DE,DE"}, Fall{"2023-1 MA,2022-2 DE", "MA"},
                        Fall{"2023-1 MA Mathematik", "MA"}, Fall{"2023-2 DE", ""}, Fall{"2023-1 DE' OR 1=1 --", ""}}) {
    SCOPED_TRACE(f.filter);
    wechseln(QStringLiteral("ziel%1.klwkd").arg(++nr));
    // The pupils are created again in each target so that the grades find them.
    for (const auto& [name, vorname, geb] : {std::tuple{"Muster", "Anna", "2012-03-04"}, std::tuple{"Beispiel", "Ben", "2011-11-30"}}) {
      const qint64 id = addPupil(name, vorname, "7");
      ASSERT_TRUE(dmData->DBConnection.exec(QStringLiteral("UPDATE Schueler SET Geburtsdatum = '%1' WHERE ID = %2").arg(geb).arg(id)));
    }
    TAustauschImport o;
    o.Teile = atNotensammlung;
    o.NotenFilter = f.filter;
    EXPECT_TRUE(lesen(datei, "", o).ok());
    EXPECT_EQ(scalar("SELECT group_concat(FachKZ) FROM (SELECT FachKZ FROM Notensammlung ORDER BY FachKZ)").toString(), f.faecher);
  }
}

TEST_F(Rundreise, AStoppedReadKeepsTheRowsSoFarAndLeavesTheRestOut) {
  seed();
  const QString datei = schreiben("stopp.klwdat", "", alles().Teile);
  wechseln("ziel.klwkd");
  TAustauschLog log;
  int gefragt = 0;
  log.Abbruch = [&] { return ++gefragt >= 2; };  // asked before the pupils, then Esc during the first row
  const TAustauschErgebnis r = lesen(datei, "", alles(), &log);
  EXPECT_EQ(r.fehler, QStringList{"* Vorgang abgebrochen"});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine WHERE KZ = 'LES1'").toInt(), 0);
  EXPECT_TRUE(log.Zeilen.contains("Schülerdaten eingelesen (1)"));
}

TEST(NotenFilter, ItemsBecomeBoundConditions) {
  QList<QPair<QString, QVariant>> p;
  // An empty filter and an item without a subject key both give no condition.
  EXPECT_EQ(TKLAustauschLeser::NotenFilterBedingung("", p), "");
  EXPECT_EQ(TKLAustauschLeser::NotenFilterBedingung("2023-1", p), "");  // no subject key
  // "xxxx-y" gives -1 for both the year and the half-year; the double space before MA is accepted.
  EXPECT_EQ(TKLAustauschLeser::NotenFilterBedingung("2023-1 DE,xxxx-y  MA", p),
            "(SJ=:SJ0 AND HJ=:HJ0 AND FachKZ=:FK0) OR (SJ=:SJ1 AND HJ=:HJ1 AND FachKZ=:FK1)");
  ASSERT_EQ(p.size(), 6);
  EXPECT_EQ(p[0].second, 2023);
  EXPECT_EQ(p[1].second, 1);
  EXPECT_EQ(p[2].second, "DE");
  EXPECT_EQ(p[3].second, -1);  // no number: matches nothing
  EXPECT_EQ(p[4].second, -1);
  EXPECT_EQ(p[5].second, "MA");
  QStringList viele;
  for (int i = 0; i < 150; ++i) viele << QStringLiteral("2023-1 F%1").arg(i);
  p.clear();
  // 150 items are cut down to 100 conditions.
  EXPECT_EQ(TKLAustauschLeser::NotenFilterBedingung(viele.join(','), p).count(" OR ") + 1, 100);
}

TEST_F(Rundreise, ForgedDocumentTypesAreStoredAsCodesAndNeverOpened) {
  seed();
  const QString datei = schreiben("dok.klwdat", "", atDokumente | atSchueler);
  {
    db::Connection file;
    ASSERT_TRUE(file.open(datei));
    // Neither type is a document type: one is a desktop-launcher name, the other a path.
    ASSERT_TRUE(file.exec("UPDATE Dokumente SET Typ = 'desktop' WHERE Bezeichnung = 'Zeugniskopie'"));
    ASSERT_TRUE(file.exec("UPDATE Dokumente SET Typ = '../s.h' WHERE Bezeichnung = 'Elterngespräch'"));
  }
  wechseln("ziel.klwkd");
  TAustauschImport o;
  o.Teile = atSchueler | atDokumente;
  ASSERT_TRUE(lesen(datei, "", o).ok());
  // Types are stored in upper case with the dots and the slash removed, so "../s.h" becomes "SH".
  EXPECT_EQ(scalar("SELECT group_concat(TYP) FROM (SELECT TYP FROM Dokumente ORDER BY TYP)").toString(), "DESKTOP,SH");
  for (const char* bezeichnung : {"Zeugniskopie", "Elterngespräch"}) {
    const int id = scalar(QStringLiteral("SELECT ID FROM Dokumente WHERE Bezeichnung = '%1'").arg(bezeichnung)).toInt();
    // The prompter answers the warning with OK.
    prompter.button(ui::mrOk);
    // Opening is refused, and the warning says why.
    EXPECT_FALSE(klDokumente->OpenDocStandardprogramm(id));
    EXPECT_TRUE(prompter.last().content.contains("aus Sicherheitsgründen nicht geöffnet")) << prompter.last().content.toStdString();
  }
  // Nothing was left in the documents' temp folder.
  EXPECT_TRUE(klDokumente->TempFolder().isEmpty() || QDir(klDokumente->TempFolder()).isEmpty());
}

TEST_F(Rundreise, ForeignFormsAreDataAndUnknownTypesStayOut) {
  seed();
  const QString datei = schreiben("formulare.klwdat", "", atFormulare);
  const QByteArray fremd("#!/bin/sh\nrm -rf ~\n");
  {
    db::Connection file;
    ASSERT_TRUE(file.open(datei));
    // Three forms: type EXE, a lower-case fr3, and an FR3 without a name.
    db::Query q(&file, "INSERT INTO Formulare (Name, TYP, Formular) VALUES ('Skript', 'EXE', :F), ('Liste', 'fr3', :F), "
                       "('', 'FR3', :F)");
    q.setParam("F", fremd);
    ASSERT_TRUE(q.execute());
  }
  wechseln("ziel.klwkd");
  const int vorher = scalar("SELECT COUNT(*) FROM Formulare").toInt();
  TAustauschImport o;
  o.Teile = atFormulare;
  TAustauschLog log;
  ASSERT_TRUE(lesen(datei, "", o, &log).ok());
  // Two forms arrive, the exported Zeugnis form and "Liste", so the unnamed row stays out as well.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Formulare").toInt(), vorher + 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Formulare WHERE Name = 'Skript'").toInt(), 0);
  // A report template is kept as the bytes it came with; it is only ever read as a template.
  EXPECT_EQ(scalar("SELECT TYP FROM Formulare WHERE Name = 'Liste'").toString(), "FR3");
  // The script bytes are stored unchanged as the form's content.
  EXPECT_EQ(scalar("SELECT Formular FROM Formulare WHERE Name = 'Liste'").toByteArray(), fremd);
  EXPECT_TRUE(log.Zeilen.contains("Formular: Skript - kein gültiger Formulartyp, nicht übernommen"));
}

TEST_F(Rundreise, ATruncatedFileChangesNothing) {
  seed();
  const QString datei = schreiben("kaputt.klwdat", "", alles().Teile);
  {
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Cuts the file to half its size.
    ASSERT_TRUE(f.resize(f.size() / 2));
  }
  wechseln("ziel.klwkd");
  // Settings and forms of the new target, counted before the read so the test can show they are
  // unchanged.
  const int einstellungen = scalar("SELECT COUNT(*) FROM Einstellungen").toInt();
  const int formulare = scalar("SELECT COUNT(*) FROM Formulare").toInt();
  db::Connection c;
  if (c.open(datei)) {  // the header survived: the check finds the missing pages
    TAustauschLog log;
    TKLAustauschLeser leser(c, log, alles());
    const TAustauschErgebnis r = leser.Einlesen(datei);
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.fehler.isEmpty());
  }
  // Whether or not the file could be opened, the target is unchanged.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), 0);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Einstellungen").toInt(), einstellungen);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Formulare").toInt(), formulare);
}

TEST_F(Rundreise, AFailingPartIsRolledBackAndReported) {
  seed();
  const QString datei = schreiben("teile.klwdat", "", atSchueler | atNotensammlung);
  {
    // A foreign file whose grade table lacks the term columns.
    db::Connection file;
    ASSERT_TRUE(file.open(datei));
    // The grade table is replaced by one without SJ and HJ, so the filtered select fails.
    ASSERT_TRUE(file.exec("DROP TABLE Notensammlung; CREATE TABLE Notensammlung (ID INTEGER PRIMARY KEY, SNAME TEXT, FachKZ TEXT)"));
  }
  wechseln("ziel.klwkd");
  TAustauschImport o;
  o.Teile = atSchueler | atNotensammlung;
  o.NotenFilter = "2023-1 DE";
  TAustauschLog log;
  const TAustauschErgebnis r = lesen(datei, "", o, &log);
  EXPECT_FALSE(r.ok());
  // Only the failed part is reported, in the result and in the log.
  EXPECT_EQ(r.fehler, QStringList{"* Fehler beim Import der Notensammlung"});
  EXPECT_TRUE(log.Zeilen.contains("Fehler bei Auswahl der Notensammlung"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 2);  // the pupil part stands
}

TEST(AustauschDateiname, DefaultNames) {
  EXPECT_EQ(AustauschDateiname(2023, 1, ""), "KDDaten_2023-1.klwdat");
  // Up to six characters of the creator are added: "Mü/ller:X" gives "Mü_lle" and "<a>\b" gives
  // "a_b", with slashes turned into underscores and angle brackets dropped.
  EXPECT_EQ(AustauschDateiname(2023, 1, "Mü/ller:X"), "KDDaten_2023-1_Mü_lle.klwdat");
  EXPECT_EQ(AustauschDateiname(0, 2, "<a>\\b"), "KDDaten_0-2_a_b.klwdat");
}

TEST(AustauschFehlertext, ByCode) {
  // Known codes get an explanation; an unknown code such as 1 gets only the number.
  EXPECT_EQ(AustauschFehlertext(11), "Datenbankfehler 11: Dateikennwort ungültig oder Datei defekt.");
  EXPECT_EQ(AustauschFehlertext(26), "Datenbankfehler 26: Keine gültige Datenbankdatei");
  EXPECT_EQ(AustauschFehlertext(8), "Datenbankfehler 8: Sie haben keine Zugriffsrechte auf die Datei.");
  EXPECT_TRUE(AustauschFehlertext(5).startsWith("Die Datenbank wird gerade"));
  EXPECT_EQ(AustauschFehlertext(1), "Datenbankfehler 1");
}

}  // namespace
