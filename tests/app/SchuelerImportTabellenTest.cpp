// The CSV/TXT and dBase readers of the pupil import, with files as other programs write them and with
// the pupil export's own files read back.

#include <gtest/gtest.h>

#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Data.h"
#include "app/fMain.h"
#include "exchange/KLImportGrenzen.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/fSchuelerImport.h"
#include "platform/files/Dbf.h"
#include "tests/exchange/PupilFilesFixture.h"
#include "tests/exchange/StagingReader.h"

namespace {

using test::lines;

class TableImport : public test::PupilFilesFixture {
 protected:
  // The bytes go to disk unchanged, so a test can give a byte-order mark, Windows-1252 bytes or
  // bare CR/LF exactly as another program writes them.
  QString file(const QString& name, const QByteArray& content) {
    const QString path = dir.file(name);
    writeFile(path, content);
    return path;
  }
  // Writes the pupils of the grid with one of the export's writers.
  QString exported(const QString& name, bool (TKLSchuelerExport::*AWriter)()) {
    // The pupils are added and shown before SchuelerAuswahlSQL is taken, because the export writes
    // the grid's selection; with leavers hidden, as in
    // CsvExportTakesTheGridsPupilsLikeEveryFormat, they are missing from the file.
    addPupils();
    showPupils();
    TKLSchuelerExport exp(SchuelerAuswahlSQL());
    exp.FFileName = dir.file(name);
    // EXPECT, not ASSERT, since a gtest ASSERT cannot stand in a function that returns a value; a
    // failed write is reported with Fehler and the test goes on to its read.
    EXPECT_TRUE((exp.*AWriter)()) << exp.Fehler.toStdString();
    return exp.FFileName;
  }

  // Shared by the checks of one test; a second read with other settings or of another file uses a
  // StagingReader of its own, as empty, ansi, austausch and xml do.
  test::StagingReader reader;
};

}  // namespace

TEST_F(TableImport, CsvFromASpreadsheetProgramWithQuotesBomAndGenderWords) {
  const QString path = file("tabelle.csv",
                            "\xEF\xBB\xBF\"Nachname\";\"Vorname\";\"Geburtstag\";\"Geschlecht\";\"Klasse\";\"Straße\"\r\n"
                            "Meier;Anna;03.04.2012;w;10b;\"Weg 1; Hinterhaus\"\r\n"
                            "\"Öztürk\";\"Can\";2012-05-06;männlich;b7;\"Am Hang\r\nOben\"\r\n"
                            "Berg;Ben;20120607;M;5a;\r\n"
                            "Name;Vorname;Geburtstag;Geschlecht;Klasse;Straße\r\n"
                            "Fehler;Fritz;01.01.2012;unbekannt;5a;x\r\n"
                            ";Ohne;01.01.2012;w;5a;x\r\n"
                            "\r\n");
  ASSERT_TRUE(reader.read(path));
  // Stufe follows Klasse: 10b gives 10, 5a gives 5, and b7, which starts with a letter, gives
  // NULL. All three date forms come out as ISO dates, and Berg's empty street stays empty text,
  // not NULL.
  EXPECT_EQ(lines(reader.rows("Name, Vorname, Geburtsdatum, Geschlecht, Klasse, Stufe, Strasse")),
            lines({"Meier|Anna|2012-04-03|W|10b|10|Weg 1; Hinterhaus", "Öztürk|Can|2012-05-06|M|b7|NULL|Am Hang\r\nOben",
                   "Berg|Ben|2012-06-07|M|5a|5|"}));
  // A refusal names the record and, where there is one, the pupil's name; the row without a name
  // gets only its number.
  EXPECT_EQ(lines(reader.refused()),
            lines({"Zeile 6 (Fehler, Fritz): Unbekannte Angabe \"unbekannt\" im Feld Geschlecht (erwartet: m, w, "
                   "d, männlich, weiblich, divers).",
                   "Zeile 7: Der Name fehlt."}));
}

TEST_F(TableImport, CsvHeaderSynonymsPositionsAndSalutations) {
  // Windows-1252, tabs, a header name in other case, an empty header field, a short line.
  const QString path = file("liste.txt",
                            "name\tNachname\t\tRufname\tGeburtsdatum\tEB1Name\tEB1Anrede\tEB2Name\tReligion\n"
                            "x\tM\xFCller\tleer\tJ\xFCrgen\t1.2.2011\tM\xFCller\tFrau\tSchmidt\tevangelisch\n"
                            "x\tKurz\tleer\tKai\n");
  ASSERT_TRUE(reader.read(path));
  // Name comes from Nachname, so the x under the lower-case name column is dropped, as is the
  // column with the empty header; Rufname fills Vorname and 1.2.2011 becomes 2011-02-01. With an
  // EB2Name given, EB2Anrede comes back Frau though the file has no such column; Kurz's short line
  // leaves his date and EB2Anrede NULL.
  EXPECT_EQ(lines(reader.rows("Name, Vorname, Geburtsdatum, EB1Name, EB1Anrede, EB2Name, EB2Anrede, Religion")),
            lines({"Müller|Jürgen|2011-02-01|Müller|Frau|Schmidt|Frau|EV", "Kurz|Kai|NULL||||NULL|"}));
}

TEST_F(TableImport, CsvWithoutHeaderLineKeepsItsFirstPupil) {
  // Without a header the fields are taken by position, and the first line stays a pupil; Ben's
  // empty date becomes NULL.
  ASSERT_TRUE(reader.read(file("ohne.csv", "12;Meier;Anna;W;03.04.2012\r\n13;Berg;Ben;M;\r\n")));
  EXPECT_EQ(lines(reader.rows("SNR, Name, Vorname, Geschlecht, Geburtsdatum")),
            lines({"12|Meier|Anna|W|2012-04-03", "13|Berg|Ben|M|NULL"}));
  // An empty file stages nothing and says so.
  test::StagingReader empty;
  // Queues the OK for the message the empty file brings up; read still returns true.
  prompter.button(ui::mrOk);
  ASSERT_TRUE(empty.read(file("leer.csv", "")));
  EXPECT_EQ(empty.staging.RowCount(), 0);
  EXPECT_EQ(prompter.last().content, KeineSchuelerText("leer.csv"));
}

TEST_F(TableImport, CsvExportReadsBack) {
  const QString path = exported("schueler.csv", &TKLSchuelerExport::ExportCSV);
  ASSERT_TRUE(reader.read(path));
  // The export's quoting is undone on the way back: the semicolon in Anna; Maria and the quotes in
  // Şahin's name survive, and the leaver Zorn keeps Klasse <AB> with Stufe NULL.
  EXPECT_EQ(lines(reader.rows("SNR, Name, Vorname, Geschlecht, Geburtsdatum, Staat, Religion, Strasse, Ort, Telefon, "
                              "Klasse, Stufe, Einschuljahr, Zugangdatum, WPF, EB1Anrede, EB1Name, EB2Anrede")),
            lines({"1042|Müller|Anna; Maria|W|2012-04-03|DE|RK|Große Straße 1|Köln|0221 12 34|5a|5|2018|2019-02-01|IN|"
                   "Frau|Müller|Herr",
                   "NULL|Şahin \"Sam\"|Can|M|NULL|TR|IS|Weg 2|Bonn||7b|7|NULL|NULL||||",
                   "7|Zorn|Zoe|W|2010-01-31|DE|||||<AB>|NULL|NULL|NULL||||"}));
  EXPECT_TRUE(reader.refused().isEmpty());
}

TEST_F(TableImport, CsvExportTakesTheGridsPupilsLikeEveryFormat) {
  // The grid hides the leavers: Zorn (<AB>) is left out of the CSV as of every other file.
  const bool vorher = AbgaengerAUS;
  // The setting is global; it is put back right after the export and before the ASSERT below, so a
  // failing read cannot leave leavers hidden for later tests.
  AbgaengerAUS = true;
  const QString path = exported("ohne_abgaenger.csv", &TKLSchuelerExport::ExportCSV);
  AbgaengerAUS = vorher;
  ASSERT_TRUE(reader.read(path));
  EXPECT_EQ(lines(reader.rows("Name, Vorname")), lines({"Müller|Anna; Maria", "Şahin \"Sam\"|Can"}));
}

TEST_F(TableImport, DBaseExportReadsBackInItsCodePage) {
  const QString path = exported("schueler.dbf", &TKLSchuelerExport::ExportDBF);
  ASSERT_TRUE(reader.read(path));
  const QString columns = "SNR, Name, Vorname, Geschlecht, Geburtsdatum, Geburtsort, Staat, Klasse, Stufe, "
                          "Klassenlehrer, Einschuljahr, Zugangdatum, Telefon, EB1Strasse, EB1Ort, EB2Vorname";
  // Unlike the CSV, the telephone number has hyphens, and Ş, which code page 850 lacks, comes back
  // as ?; no character set is passed, so the reader took the code page from the file.
  EXPECT_EQ(lines(reader.rows(columns)),
            lines({"1042|Müller|Anna; Maria|W|2012-04-03|Köln|DE|5a|5|Frau Öz|2018|2019-02-01|0221-12-34|"
                   "Große Straße 1|50667 Köln|Jörg",
                   "NULL|?ahin \"Sam\"|Can|M|NULL||TR|7b|7||NULL|NULL||||",
                   "7|Zorn|Zoe|W|2010-01-31||DE|<AB>|NULL||NULL|NULL||||"}));
  // Read as ANSI, the code-page-850 umlauts come out wrong.
  test::StagingReader ansi;
  // dzANSI overrides the code page the file names, which is what makes the umlauts differ.
  ASSERT_TRUE(ansi.read(path, dzANSI));
  EXPECT_FALSE(ansi.rows("Name").contains("Müller"));
}

TEST_F(TableImport, DBaseAliasesStatusPaymentCoursesAndElectives) {
  const QString path = dir.file("verwaltung.dbf");
  files::DbfWriter w;
  ASSERT_TRUE(w.create(path, {{"NAME", 'C', 20, 0},       {"ZUNAME", 'C', 20, 0},     {"NAMENSPRAE", 'C', 8, 0},
                              {"VORNAME", 'C', 20, 0},    {"GEBDAT", 'C', 10, 0},      {"SEX", 'C', 8, 0},
                              {"TELEFON", 'C', 20, 0},    {"KLASSE", 'C', 6, 0},      {"STATUS", 'C', 12, 0},
                              {"RELITEILNA", 'L', 1, 0},  {"L_KU_MA_FA", 'C', 10, 0}, {"INVNR1", 'C', 30, 0},
                              {"WPK1_FACH", 'C', 4, 0},   {"WPK2_FACH", 'C', 4, 0},   {"WPK3_FACH", 'C', 4, 0},
                              {"WPK4_FACH", 'C', 4, 0},   {"WPK5_FACH", 'C', 4, 0},   {"BEMERKUNG", 'M', 10, 0}}));
  // Lea traces the aliases: NAMENSPRAE goes in front of NAME, giving von Berg, while ZUNAME
  // reaches neither name; weiblich gives W, E-Kurs gives KursMA E and the payment text gives
  // LMA_Zahlbetrag 100.
  ASSERT_TRUE(w.append({"Berg", "Nicht", "von", "Lea", "20120403", "weiblich", "0221 12 34", "7a", "aktiv", true,
                        "E-Kurs", "Vollzahler ab 2024", "", "", "", "", "", "lange\r\nNotiz"}));
  ASSERT_TRUE(w.append({"Kurz", "", "", "", "", "", "", "", "", false, "", "", "", "", "", "", "", ""}));
  // STATUS abgemeldet turns the class into <AB> with no Stufe; the WPK fields are joined in order
  // with empty places kept, giving IN,,FR,,MU, while five empty ones give NULL.
  ASSERT_TRUE(w.append({"Alt", "", "", "Otto", "2011-01-02", "m", "", "9b", "abgemeldet", false, "G-Kurs",
                        "30%-Zahler", "IN", "", "FR", "", "MU", ""}));
  ASSERT_TRUE(w.close());
  int zaehler = 0;
  // Keeps only the last value OnStep is given; it must end at 3.
  reader.staging.OnStep = [&zaehler](int n) { zaehler = n; };
  ASSERT_TRUE(reader.read(path));
  EXPECT_EQ(zaehler, 3);  // also the record without a first name
  EXPECT_EQ(lines(reader.rows("Name, Vorname, Geburtsdatum, Geschlecht, Telefon, Klasse, Stufe, KursMA, "
                              "LMA_Zahlbetrag, WPF")),
            lines({"von Berg|Lea|2012-04-03|W|0221-12-34|7a|7|E|100|NULL",
                   "Alt|Otto|2011-01-02|M||<AB>|NULL|G|NULL|IN,,FR,,MU"}));
  EXPECT_EQ(lines(reader.refused()), lines({"Datensatz 2: Name oder Vorname fehlt."}));
}

TEST_F(TableImport, DBaseNumberedFieldLayout) {
  const QString path = dir.file("nummern.dbf");
  files::DbfWriter w;
  // FELDn is mapped by the number in its name, not by position: FELD4 is the second field yet
  // holds Name, FELD18 the seventh yet holds Geburtsdatum.
  ASSERT_TRUE(w.create(path, {{"FELD1", 'C', 6, 0},
                              {"FELD4", 'C', 20, 0},
                              {"FELD6", 'C', 20, 0},
                              {"FELD7", 'L', 1, 0},
                              {"FELD8", 'N', 3, 0},
                              {"FELD9", 'C', 6, 0},
                              {"FELD18", 'D', 8, 0},
                              {"FELD42", 'L', 1, 0},
                              {"FELD50", 'C', 20, 0}}));
  // Nina traces the mapping: logical true gives W, 6 the Stufe, FELD42 true LMA_Anmeldung 1, and
  // 25%-Zahler LMA_Zahlbetrag 25.
  ASSERT_TRUE(w.append({"17", "Nummer", "Nina", true, 6, "6c", QDate(2013, 2, 3), true, "25%-Zahler"}));
  // The SNR x is no number and becomes NULL; false gives M and 0; the empty date and payment give
  // NULL.
  ASSERT_TRUE(w.append({"x", "Nolte", "Nils", false, 5, "5a", QDate(), false, ""}));
  ASSERT_TRUE(w.close());
  ASSERT_TRUE(reader.read(path));
  EXPECT_EQ(lines(reader.rows("SNR, Name, Vorname, Geschlecht, Stufe, Klasse, Geburtsdatum, LMA_Anmeldung, "
                              "LMA_Zahlbetrag")),
            lines({"17|Nummer|Nina|W|6|6c|2013-02-03|1|25", "NULL|Nolte|Nils|M|5|5a|NULL|0|NULL"}));
}

TEST_F(TableImport, ABrokenDBaseHeaderStagesNothingAndSaysWhy) {
  const QString path = dir.file("kaputt.dbf");
  files::DbfWriter w;
  ASSERT_TRUE(w.create(path, {{"NAME", 'C', 20, 0}, {"VORNAME", 'C', 20, 0}}));
  ASSERT_TRUE(w.append({"Meier", "Anna"}));
  ASSERT_TRUE(w.close());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  // Bytes 4 to 7 of a dBase header hold the record count as a little-endian 32-bit number; FF FF
  // 00 00 claims 65535 records in a file holding one.
  f.seek(4);
  f.write("\xFF\xFF\x00\x00", 4);  // a record count far beyond the file
  f.close();
  prompter.button(ui::mrOk);
  // read still returns true; the failure is told in the message, which names the file and says it
  // is shorter, and nothing is staged.
  ASSERT_TRUE(reader.read(path));
  EXPECT_EQ(reader.staging.RowCount(), 0);
  EXPECT_TRUE(prompter.last().content.contains("kaputt.dbf"));
  EXPECT_TRUE(prompter.last().content.contains("kürzer"));
}

// The export's SQLite-based and XML files through the readers of the pupil import.
TEST_F(TableImport, SqliteXmlAndExchangeExportsReadBack) {
  // The same columns are checked for the SQLite and the XML copy; length(Bild) is compared with
  // the photo's size in bild, and is NULL for pupils without a photo.
  const QString columns = "SNR, Name, Vorname, Rufname, Geschlecht, Geburtsdatum, Strasse, Klasse, Stufe, "
                          "Einschuldatum, NV, MIK, FU, EB1Ort, Bemerkung, length(Bild)";
  const QString bild = QString::number(photo().size());
  const QStringList erwartet = {
      "1042|Müller|Anna; Maria|Anna|W|2012-04-03|Große Straße 1|5a|5|2018-08-01|1|1|LRS|50667 Köln|"
      "Zeile 1\r\nZeile \"2\"; Ende|" + bild,
      "NULL|Şahin \"Sam\"|Can||M|NULL|Weg 2|7b|7|NULL|0|0||||NULL",
      "7|Zorn|Zoe||W|2010-01-31||<AB>|NULL|NULL|0|0|||NULL|NULL"};

  const QString db = exported("schueler.db", &TKLSchuelerExport::ExportSQLite);
  ASSERT_TRUE(reader.read(db));
  EXPECT_EQ(lines(reader.rows(columns)), lines(erwartet));

  TKLSchuelerExport exp(SchuelerAuswahlSQL());
  exp.FFileName = dir.file("austausch.klwdat");
  ASSERT_TRUE(exp.ExportAustausch("geheim")) << exp.Fehler.toStdString();
  // Registered before the read, the handler answers the password dialog the read opens, with the
  // password the file was written with.
  prompter.modal([](QDialog& d) {  // the import asks for the file password
    test::child<QLineEdit>(d, "edPassword")->setText("geheim");
    test::child<QPushButton>(d, "btnWeiter")->click();
    return d.result();
  });
  test::StagingReader austausch;
  ASSERT_TRUE(austausch.read(exp.FFileName));
  // Only the count and the first Bemerkung are checked here, its line break, quotes and semicolon
  // intact.
  EXPECT_EQ(austausch.rows("Name, Vorname, Geburtsdatum, Bemerkung").size(), 3);
  EXPECT_EQ(austausch.rows("Bemerkung").first(), "Zeile 1\r\nZeile \"2\"; Ende");

  exp.FFileName = dir.file("schueler.xml");
  ASSERT_TRUE(exp.ExportXML());
  test::StagingReader xml;
  ASSERT_TRUE(xml.read(exp.FFileName));
  // Only Zorn's row differs: its NULL Bemerkung comes back as empty text, while length(Bild) stays
  // NULL.
  QStringList xmlErwartet = erwartet;
  // XML carries no NULL: empty texts come back empty.
  xmlErwartet[2] = "7|Zorn|Zoe||W|2010-01-31||<AB>|NULL|NULL|0|0||||NULL";
  EXPECT_EQ(lines(xml.rows(columns)), lines(xmlErwartet));
}

// The import window reads an exported dBase table in the character set its header names, whatever was
// chosen before; read again as ANSI by the user's choice, the "ü" of code page 850 stays the byte it is,
// and a warning says so before anything is taken over.
TEST_F(TableImport, ImportWindowReadsTheDBaseTableInTheChosenCharacterSet) {
  const QString path = exported("schueler.dbf", &TKLSchuelerExport::ExportDBF);
  // With Schueler emptied no stored pupil matches, so every name is new and ?ahin is reported.
  dmData->tbSchueler.close();
  exec("DELETE FROM Schueler");
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    frm.cbDatenformat->setCurrentIndex(TfrmSchuelerImport::fmtDBF);
    // ANSI is preselected to show that the first read ignores it and follows the file's header,
    // switching the choice to OEM.
    frm.cbZeichensatzDBF->setCurrentText("ANSI");
    prompter.file(path).button(ui::mrOk);  // "Şahin" came as "?ahin", and no stored pupil has it: said
    frm.btImportFileSelect->click();
    EXPECT_TRUE(prompter.last().content.contains("sie würden mit \"?\" neu angelegt (1): ?ahin"));
    EXPECT_EQ(frm.cbZeichensatzDBF->currentText(), "OEM");
    EXPECT_EQ(frm.lbRecordCount->text(), "3");
    EXPECT_TRUE(frm.Staging.Table().locate("Vorname", "Anna; Maria"));
    EXPECT_EQ(frm.Staging.Table().asString("Name").toStdString(), "Müller");

    frm.cbZeichensatzDBF->setCurrentText("ANSI");
    const size_t vorher = prompter.shown().size();
    // An empty file answer reads the current table again; the two OKs answer the character-set
    // warning and the message about the ? name.
    prompter.file(QString()).button(ui::mrOk).button(ui::mrOk);  // the same table again; the warning, the "?"
    frm.btImportFileSelect->click();
    EXPECT_TRUE(frm.Staging.Table().locate("Vorname", "Anna; Maria"));
    // Read as ANSI, the code-page-850 byte of ü is kept as code point U+0081 instead of becoming
    // ü.
    EXPECT_EQ(frm.Staging.Table().asString("Name").toStdString(), QString::fromUtf8("M\u0081ller").toStdString());
    // The warning is the second message after vorher; the size check gives an empty string instead
    // of an out-of-range at() when it was not shown.
    const QString warnung = prompter.shown().size() > vorher + 1 ? prompter.shown().at(vorher + 1).content : QString();
    EXPECT_EQ(warnung, DbfZeichensatzWarnung(path, dzANSI));
    EXPECT_TRUE(warnung.contains("„OEM“ (Codepage 850)"));
    frm.btClose->click();
    return d.result();
  });
  TfrmSchuelerImport frm;
  EXPECT_EQ(frm.execute(QString()), 1);
}

// Rows a reader leaves out are named with their reason while the others are shown for the take-over.
TEST_F(TableImport, ImportWindowNamesTheRowsLeftOut) {
  // Anna is staged, Fritz has the unknown gender x and the last row has no name.
  const QString path = file("liste.csv", "Name;Vorname;Geschlecht\r\nMeier;Anna;w\r\nFehler;Fritz;x\r\n;Ohne;m\r\n");
  prompter.modal([](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    frm.cbDatenformat->setCurrentIndex(TfrmSchuelerImport::fmtCSV);
    frm.btImportFileSelect->click();
    // Shows the one staged row, not the three data lines read.
    EXPECT_EQ(frm.lbRecordCount->text(), "1");
    // The rows were staged in one transaction, which is over.
    EXPECT_FALSE(frm.Staging.Connection().inTransaction());
    EXPECT_EQ(frm.Staging.StagedCount(), 1);
    frm.btClose->click();
    return d.result();
  });
  // Queued before execute: the file dialog's answer, then the OK of the message listing the
  // refused rows, which is still the last one shown after the window closes.
  prompter.file(path).button(ui::mrOk);
  TfrmSchuelerImport frm;
  EXPECT_EQ(frm.execute(QString()), 1);
  EXPECT_EQ(prompter.last().content.toStdString(),
            "2 Datensätze der Datei wurden nicht eingelesen:\n\n"
            "Zeile 3 (Fehler, Fritz): Unbekannte Angabe \"x\" im Feld Geschlecht (erwartet: m, w, d, männlich, weiblich, "
            "divers).\n"
            "Zeile 4: Der Name fehlt.");
}
