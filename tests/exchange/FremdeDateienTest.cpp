// Files other programs write are read as they meant them, and the program's own files come back whole:
// the same 25 pupils saved by LibreOffice Calc in every format it offers (tests/data/libreoffice, made
// once from schueler.fods), and the pupil export's files of pupils of every gender read back.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/KLSchuelerImportTabelle.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "exchange/fSchuelerExport.h"
#include "exchange/fSchuelerImport.h"
#include "exchange/fSchuelerImportTabelle.h"
#include "platform/files/Codepages.h"
#include "platform/files/Csv.h"
#include "platform/files/Dbf.h"
#include "platform/files/Workbook.h"
#include "tests/exchange/PupilFilesFixture.h"
#include "tests/exchange/StagingReader.h"
#include "tests/support/TempDir.h"

namespace {

using test::lines;

QString libreOffice(const QString& name) { return test::dataFile(QStringLiteral("libreoffice/") + name); }

// The pupils of the source table that test a value, in file order: genders M, W, D and empty, umlauts,
// names outside Windows-1252, apostrophes, separators and quotes inside a field, a postcode with a
// leading zero, dates. Name|Vorname|Geschlecht|Geburtsdatum|Strasse|PLZ|Ort|Klasse.
const QStringList kSchueler = {
    "Müller|Jürgen|M|2012-04-03|Große Straße 1|01067|Dresden|5a",
    "Nguyễn|Thị Lan|W|2012-07-15|Hauptstraße 2|04109|Leipzig|5a",
    "Łukasiewicz|Jan|M|2011-11-30|Ulmenweg 3|10115|Berlin|6b",
    "Çelik|Ayşe|W|2012-01-09|Lindenallee 4|20095|Hamburg|5a",
    "O'Brien|Seán|M|2011-05-21|Kirchgasse 5|80331|München|6b",
    "D'Angelo|Lucia|D|2012-02-29|Bahnhofstraße 6|50667|Köln|5a",
    "Ångström|Björn|NULL|2011-08-08|Am Markt 7; Hinterhaus|01069|Dresden|6b",
    "Groß|Anna|W|2012-03-12|Weg 8, 2. OG|60311|Frankfurt am Main|5a",
    "Weiß|Lena|W|2011-12-24|„Zur alten Post“ 9|70173|Stuttgart|6b",
    "Schäfer|Paul|M|2012-06-01|Ringstraße 10|01097|Dresden|5a",
};
constexpr int kAnzahl = 25;

// The pupils as a file of that kind holds them: Windows-1252 cannot hold every letter.
QStringList erwartet(const QList<std::pair<QString, QString>>& AErsetzt) {
  QStringList out;
  for (QString s : kSchueler) {
    for (const auto& [von, nach] : AErsetzt) s.replace(von, nach);
    out << s;
  }
  return out;
}

// The rows of a query, values joined by "|".
QStringList abfrage(db::Connection& AConnection, const QString& ASql) {
  db::Query q(&AConnection, ASql);
  QStringList out;
  if (!q.open()) return {"Fehler: " + AConnection.lastErrorMessage()};
  for (; !q.eof(); q.next()) {
    QStringList values;
    for (int i = 0; i < q.fieldCount(); ++i) values << db::textOf(q.valueAt(i));
    out << values.join('|');
  }
  return out;
}

QByteArray dateiInhalt(const QString& APath) {
  QFile f(APath);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FremdeDateien : public test::PupilFilesFixture {
 protected:
  // The text as a Windows-1252 file "Schueler.csv" in the test folder.
  QString ansiCsv(const QString& AText) {
    const QString csv = dir.file("Schueler.csv");
    QFile f(csv);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(files::toCp1252(AText));
    return csv;
  }
  // Reads the CSV file ACsv in the import window, answers the message after it with "OK" and returns
  // what was shown.
  QString imFenster(const QString& ACsv) {
    klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_S", TfrmSchuelerImport::fmtCSV);
    QString gezeigt;
    prompter.modal([&](QDialog& d) -> int {
      auto& frm = static_cast<TfrmSchuelerImport&>(d);
      prompter.file(ACsv);
      prompter.button(ui::mrOk);
      frm.btImportFileSelect->click();
      for (const ui::Shown& shown : prompter.shown()) gezeigt += shown.content + QLatin1Char('\n');
      frm.btClose->click();
      return ui::mrOk;
    });
    DLGSchuelerImport(QString(), nullptr);
    return gezeigt;
  }
};

}  // namespace

TEST_F(FremdeDateien, PupilImportReadsEveryLibreOfficeFormatAsWritten) {
  // LibreOffice writes "?" for letters Windows-1252 lacks; the dBase file in 1252 came from a table
  // with those letters replaced (schueler_ansi.fods).
  const QList<std::pair<QString, QString>> fragezeichen = {{"ễ", "?"}, {"ị", "?"}, {"Ł", "?"}, {"ş", "?"}};
  const QList<std::pair<QString, QString>> ansi = {{"ễ", "e"}, {"ị", "i"}, {"Ł", "L"}, {"ş", "s"}, {"„", "\""}, {"“", "\""}};
  struct Fall {
    const char* datei;
    QList<std::pair<QString, QString>> ersetzt;
    std::optional<TDbfZeichensatz> zeichensatz;  // what the dBase file names
  };
  const Fall faelle[] = {
      {"schueler_semikolon_utf8.csv", {}, {}},
      {"schueler_komma_utf8.csv", {}, {}},
      {"schueler_semikolon_1252.csv", fragezeichen, {}},
      {"schueler_komma_1252.csv", fragezeichen, {}},
      {"schueler_utf8.dbf", {}, dzUTF8},
      {"schueler_1252.dbf", ansi, dzANSI},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.datei);
    const QString datei = libreOffice(QString::fromLatin1(f.datei));
    test::StagingReader reader;
    EXPECT_EQ(DbfZeichensatzDerDatei(datei), f.zeichensatz);
    ASSERT_TRUE(reader.read(datei, f.zeichensatz.value_or(dzOEM)));
    EXPECT_EQ(prompter.count(), 0);
    // Every pupil once, none made of the pieces of a quoted remark or address.
    EXPECT_EQ(reader.staging.RowCount(), kAnzahl);
    EXPECT_EQ(lines(reader.refused()), "");
    const QStringList gelesen =
        reader.rows("Name, Vorname, IFNULL(Geschlecht, 'NULL'), Geburtsdatum, Strasse, PLZ, Ort, Klasse");
    EXPECT_EQ(lines(gelesen.mid(0, int(kSchueler.size()))), lines(erwartet(f.ersetzt)));
    // Only the pupil without gender has a note, and it says what is assumed.
    EXPECT_EQ(lines(abfrage(reader.staging.Connection(),
                            "SELECT Name, Hinweis FROM KLW_Import_Schuelerdaten WHERE Hinweis IS NOT NULL")),
              lines({"Ångström|" + kHinweisGeschlecht}));
  }
}

TEST_F(FremdeDateien, QuickEntryGridReadsTheLibreOfficeWorkbooks) {
  for (const char* name : {"schueler.xlsx", "schueler.xls"}) {
    SCOPED_TRACE(name);
    exec("DELETE FROM Schueler");
    TfrmSchuelerImportTabelle frm;
    prompter.button(ui::mrOk);  // the remark column has no place in the grid, and is named
    ASSERT_TRUE(frm.ImportXLS(libreOffice(QString::fromLatin1(name))));
    EXPECT_TRUE(prompter.last().content.contains("Bemerkung"));
    QStringList zeilen;
    for (const QStringList& z : frm.Zeilen().mid(0, int(kSchueler.size())))
      zeilen << QStringList{z[stName], z[stVorname], z[stGeschlecht].isEmpty() ? "NULL" : z[stGeschlecht],
                            z[stGeburtsdatum], z[stStrasse], z[stPLZ], z[stOrt], z[stKlasse]}
                    .join('|');
    QStringList soll;
    for (const QString& s : kSchueler) {
      QStringList t = s.split('|');
      t[3] = QDate::fromString(t[3], Qt::ISODate).toString("dd.MM.yyyy");  // the grid shows German dates
      soll << t.join('|');
    }
    EXPECT_EQ(lines(zeilen), lines(soll));
    EXPECT_EQ(frm.Zeilen().first()[stStufe], "5");

    // The grid needs a gender: the one pupil without is left out, the others keep theirs, "D" too.
    const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen(frm.Zeilen());
    EXPECT_EQ(e.Eingefuegt, kAnzahl - 1);
    EXPECT_EQ(e.Ausgelassen, 1);
    EXPECT_EQ(lines(abfrage(dmData->DBConnection, "SELECT Name, Geschlecht, PLZ FROM Schueler WHERE Name IN "
                                                  "('D''Angelo', 'Müller', 'Nguyễn') ORDER BY Name")),
              lines({"D'Angelo|D|50667", "Müller|M|01067", "Nguyễn|W|04109"}));
  }
}

TEST_F(FremdeDateien, CsvSeparatorComesFromTheHeaderOrTheFileIsRefusedOnce) {
  struct Fall {
    const char* name;
    QByteArray inhalt;
    QStringList zeilen;  // Name|Vorname|Strasse
    QString grund;       // the refusal, when the file is refused
  };
  const Fall faelle[] = {
      {"komma mit Anführungszeichen",
       "\"Name\",\"Vorname\",\"Strasse\",\"Bemerkung\"\r\n\"Groß\",\"Anna\",\"Weg 8, 2. OG\",\"Zeile 1\r\nName,Kai,x\"\r\n"
       "Berg,Ben,\"Am \"\"Hang\"\"\",\r\n",
       {"Berg|Ben|Am \"Hang\"", "Groß|Anna|Weg 8, 2. OG"}, {}},
      {"Tabulator", "Name\tVorname\tStrasse\nGroß\tAnna\tWeg 8; 2, OG\n", {"Groß|Anna|Weg 8; 2, OG"}, {}},
      {"Semikolon, Kommas in den Werten", "Name;Vorname;Strasse\nGroß;Anna;Weg 8, 2. OG\n", {"Groß|Anna|Weg 8, 2. OG"}, {}},
      {"zwei Trennzeichen gleich gut", "Name;Vorname,Klasse\nGroß;Anna,5a\n", {},
       "Die erste Zeile lässt sich mit „;“ ebenso wie mit „,“ in Spalten teilen, so dass nicht feststeht, welches "
       "Zeichen die Spalten trennt."},
      {"Anführungszeichen nie geschlossen", "Name,Vorname,Strasse\nGroß,Anna,\"Weg 8\nBerg,Ben,x\n", {},
       files::unclosedQuoteText(2)},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::StagingReader r;
    if (!f.grund.isEmpty()) prompter.button(ui::mrOk);
    ASSERT_TRUE(r.read(writeFile(dir.file("datei.csv"), f.inhalt)));
    QStringList zeilen = r.rows("Name, Vorname, Strasse");
    zeilen.sort();
    EXPECT_EQ(lines(zeilen), lines(f.zeilen));
    if (!f.grund.isEmpty()) {
      EXPECT_EQ(prompter.last().content, "Die Datei \"datei.csv\" kann nicht eingelesen werden. " + f.grund);
      EXPECT_EQ(r.staging.RowCount(), 0);
    }
  }
}

TEST_F(FremdeDateien, DBaseCodePageComesFromTheLanguageByteOrTheText) {
  // A table marked Windows-1252 (byte 0x03), the export's own (0x10, code page 850), LibreOffice's
  // (byte 0, UTF-8), and one that names nothing and holds only ASCII.
  const auto tabelle = [this](const QString& name, quint8 byte, std::function<QByteArray(const QString&)> encode,
                              const QString& wert, const QString& vorname = "Groß") {
    files::DbfWriter w;
    w.encode = std::move(encode);
    EXPECT_TRUE(w.create(dir.file(name), {{"NAME", 'C', 20, 0}, {"VORNAME", 'C', 20, 0}}, byte));
    EXPECT_TRUE(w.append({wert, vorname}));
    EXPECT_TRUE(w.close());
    return dir.file(name);
  };
  const QString ansi = tabelle("ansi.dbf", 0x03, &files::toCp1252, "Ångström");
  const QString oem = tabelle("oem.dbf", 0x10, &files::toCp850, "Ångström");
  const QString ascii = tabelle("ascii.dbf", 0x00, &files::toCp850, "Berg", "Gross");
  EXPECT_EQ(DbfZeichensatzDerDatei(ansi), dzANSI);
  EXPECT_EQ(DbfZeichensatzDerDatei(oem), dzOEM);
  EXPECT_EQ(DbfZeichensatzDerDatei(libreOffice("schueler_utf8.dbf")), dzUTF8);
  EXPECT_EQ(DbfZeichensatzDerDatei(ascii), std::nullopt);
  EXPECT_EQ(DbfZeichensatzWarnung(ansi, dzANSI), "");
  EXPECT_EQ(DbfZeichensatzWarnung(ascii, dzOEM), "");
  EXPECT_TRUE(DbfZeichensatzWarnung(ansi, dzOEM).contains("„ANSI“ (Windows-1252)"));

  // In the window a new table preselects its code page; one read again with another choice is warned about.
  klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_S", TfrmSchuelerImport::fmtDBF);
  prompter.modal([&](QDialog& d) -> int {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    prompter.file(ansi);
    frm.btImportFileSelect->click();
    EXPECT_EQ(frm.cbZeichensatzDBF->currentText(), "ANSI");
    EXPECT_EQ(frm.dbgDaten->model()->index(0, 2).data().toString(), "Ångström, Groß");
    EXPECT_FALSE(prompter.anyContains("Zeichensatz"));  // no warning

    frm.cbZeichensatzDBF->setCurrentIndex(dzOEM);
    prompter.file(QString());  // the dialog cancelled: the same table is read again
    prompter.button(ui::mrOk);
    frm.btImportFileSelect->click();
    EXPECT_EQ(prompter.last().content, DbfZeichensatzWarnung(ansi, dzOEM));
    EXPECT_NE(frm.dbgDaten->model()->index(0, 2).data().toString(), "Ångström, Groß");

    prompter.file(libreOffice("schueler_utf8.dbf"));
    frm.btImportFileSelect->click();
    EXPECT_EQ(frm.cbZeichensatzDBF->currentText(), "UTF-8");
    EXPECT_EQ(frm.lbRecordCount->text(), QString::number(kAnzahl));
    frm.btClose->click();
    return ui::mrOk;
  });
  DLGSchuelerImport(QString(), nullptr);
}

TEST_F(FremdeDateien, AssumedGenderIsShownInThePreviewAndNamedInTheSummary) {
  klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_S", TfrmSchuelerImport::fmtCSV);
  prompter.modal([&](QDialog& d) -> int {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    prompter.file(libreOffice("schueler_komma_utf8.csv"));
    frm.btImportFileSelect->click();
    QAbstractItemModel* m = frm.dbgDaten->model();
    int zeile = -1;
    for (int r = 0; r < m->rowCount(); ++r)
      if (m->index(r, 2).data().toString() == "Ångström, Björn") zeile = r;
    if (zeile < 0) {
      ADD_FAILURE() << "Ångström is not in the preview";
      frm.btClose->click();
      return ui::mrOk;
    }
    // The preview shows the gender that will be stored, the note whole in its tooltip and under the grid.
    EXPECT_EQ(m->index(zeile, 4).data().toString(), "M");
    EXPECT_EQ(m->index(zeile, 6).data(Qt::ToolTipRole).toString(), kHinweisGeschlecht);
    frm.dbgDaten->selectRow(zeile);
    EXPECT_EQ(frm.lbHinweisZeile->text(), "Hinweis: " + kHinweisGeschlecht);
    frm.dbgDaten->selectRow(zeile == 0 ? 1 : 0);
    EXPECT_EQ(frm.lbHinweisZeile->text(), "");
    EXPECT_EQ(frm.dbgDaten->horizontalHeader()->sectionResizeMode(6), QHeaderView::Interactive);

    prompter.button(ui::mrOk);
    frm.btMarkAll->click();
    frm.btImportAlle->click();
    const QString text = prompter.last().content;
    EXPECT_TRUE(text.contains("Schüler eingefügt: 25")) << text.toStdString();
    EXPECT_TRUE(text.contains("gespeichert (1): Ångström, Björn"))
        << text.toStdString();
    frm.btClose->click();
    return ui::mrOk;
  });
  DLGSchuelerImport(QString(), nullptr);
  EXPECT_EQ(lines(abfrage(dmData->DBConnection,
                          "SELECT Geschlecht, Name FROM Schueler WHERE Name IN ('Ångström', 'D''Angelo') ORDER BY Name")),
            lines({"D|D'Angelo", "M|Ångström"}));
}

TEST_F(FremdeDateien, OwnExportsReadBackWithEveryGender) {
  addPupils();
  exec("INSERT INTO Schueler (ID, Name, Vorname, Geschlecht, Geburtsdatum, PLZ, Strasse) VALUES "
       "(4, 'Nguyễn', 'Lan', 'D', '2012-02-29', '01067', 'Weg 1; 2'), "
       "(5, 'O''Brien', 'Seán', NULL, '2011-05-21', '04109', 'Zeile 1' || char(10) || 'Zeile 2')");
  showPupils();
  struct Format {
    const char* datei;
    bool (TKLSchuelerExport::*schreiben)();
    TDbfZeichensatz zeichensatz;
  };
  const Format formate[] = {
      {"schueler.db", &TKLSchuelerExport::ExportSQLite, dzOEM},
      {"schueler.xml", &TKLSchuelerExport::ExportXML, dzOEM},
      {"schueler.csv", &TKLSchuelerExport::ExportCSV, dzOEM},
      {"schueler.txt", &TKLSchuelerExport::ExportCSV, dzOEM},
      {"schueler.dbf", &TKLSchuelerExport::ExportDBF, dzOEM},
      {"schueler.xlsx", &TKLSchuelerExport::ExportXLS, dzOEM},
  };
  for (const Format& f : formate) {
    SCOPED_TRACE(f.datei);
    TKLSchuelerExport exp(SchuelerAuswahlSQL());
    exp.FFileName = dir.file(QString::fromLatin1(f.datei));
    ASSERT_TRUE((exp.*f.schreiben)()) << exp.Fehler.toStdString();
    test::StagingReader r;
    ASSERT_TRUE(r.read(exp.FFileName, f.zeichensatz));
    QStringList zeilen = r.rows("Vorname, IFNULL(Geschlecht, 'NULL'), IFNULL(Geburtsdatum, ''), IFNULL(PLZ, '')");
    zeilen.sort();
    EXPECT_EQ(lines(zeilen), lines({"Anna; Maria|W|2012-04-03|50667", "Can|M||", "Lan|D|2012-02-29|01067",
                                    "Seán|NULL|2011-05-21|04109", "Zoe|W|2010-01-31|"}));
    EXPECT_EQ(lines(r.staging.UngeleseneSpalten()), "");
  }
}

// A text table saved from the program's own dBase table has the guardians' contacts: they are read.
TEST_F(FremdeDateien, GuardiansContactsOfATextTableAreRead) {
  const QString csv = writeFile(dir.file("eb.csv"), "Name;Vorname;Geburtsdatum;EB1Telefon;EB1EMail;EB2Ort\n"
                                                    "Kurz;Kai;01.02.2013;0511 1234;eltern@example.org;Celle\n");
  test::StagingReader r;
  ASSERT_TRUE(r.read(csv));
  EXPECT_EQ(lines(r.staging.UngeleseneSpalten()), "");
  EXPECT_EQ(lines(r.rows("EB1Telefon, EB1EMail, EB2Ort")), "0511 1234|eltern@example.org|Celle");
}

TEST_F(FremdeDateien, WorkbookExportWritesDatesAndNumbersAsSuchAndCodesAsText) {
  addPupils();
  showPupils();
  TKLSchuelerExport exp(SchuelerAuswahlSQL());
  exp.FFileName = dir.file("schueler.xlsx");
  ASSERT_TRUE(exp.ExportXLS()) << exp.Fehler.toStdString();
  const QString blatt = QString::fromUtf8(unzipped(exp.FFileName, "xl/worksheets/sheet1.xml"));
  // Row 2 is Müller: birth date D (3 April 2012 is day 41002), Stufe I a number, PLZ M text (a string
  // of the shared table), Einschulung U and Zugangdatum V dates.
  const auto zelle = [&blatt](const QString& ref) {
    const qsizetype at = blatt.indexOf("<c r=\"" + ref + "\"");
    return at < 0 ? QString() : blatt.mid(at, blatt.indexOf("</c>", at) - at);
  };
  EXPECT_TRUE(zelle("D2").contains("<v>41002</v>")) << zelle("D2").toStdString();
  EXPECT_FALSE(zelle("D2").contains("t=\"s\""));
  EXPECT_TRUE(zelle("D2").contains(" s=\""));  // a date format
  EXPECT_TRUE(zelle("I2").contains("<v>5</v>")) << zelle("I2").toStdString();
  EXPECT_FALSE(zelle("I2").contains("t=\"s\""));
  EXPECT_TRUE(zelle("M2").contains("t=\"s\"")) << zelle("M2").toStdString();
  EXPECT_TRUE(zelle("U2").contains("<v>43313</v>")) << zelle("U2").toStdString();  // 1 August 2018
  EXPECT_TRUE(zelle("V2").contains("<v>43497</v>")) << zelle("V2").toStdString();  // 1 February 2019
  // A postcode with a leading zero stays text in a number column; a plain number becomes one.
  files::WorkbookSheet sheet;
  // A day before March 1900 has no day number that every spreadsheet program reads alike: text.
  sheet.rows = {{"PLZ", "Datum"}, {"01067", "03.04.2012"}, {"5", "kein Datum"}, {"", "31.12.1899"},
                {"", "1900-02-28"}, {"", "01.03.1900"}};
  sheet.numberColumns = {0};
  sheet.dateColumns = {1};
  ASSERT_TRUE(files::writeWorkbook(dir.file("typen.xlsx"), sheet));
  const QString typen = QString::fromUtf8(unzipped(dir.file("typen.xlsx"), "xl/worksheets/sheet1.xml"));
  EXPECT_TRUE(typen.contains("<c r=\"A2\" t=\"s\"")) << typen.toStdString();
  EXPECT_TRUE(typen.contains("<c r=\"A3\"><v>5</v>")) << typen.toStdString();
  EXPECT_TRUE(typen.contains("<c r=\"B3\" t=\"s\"")) << typen.toStdString();
  EXPECT_TRUE(typen.contains("<c r=\"B4\" t=\"s\"")) << typen.toStdString();
  EXPECT_TRUE(typen.contains("<c r=\"B5\" t=\"s\"")) << typen.toStdString();
  EXPECT_TRUE(typen.contains("<v>61</v>")) << typen.toStdString();  // 1 March 1900
}

TEST_F(FremdeDateien, CsvExportNamesItsEncodingAndSeparator) {
  addPupils();
  showPupils();
  // UTF-8 with its mark, also where every letter would fit Windows-1252 (without Şahin).
  for (const bool mitSahin : {true, false}) {
    SCOPED_TRACE(mitSahin);
    if (!mitSahin) exec("DELETE FROM Schueler WHERE ID = 2");
    TKLSchuelerExport exp(SchuelerAuswahlSQL());
    exp.FFileName = dir.file("schueler.csv");
    ASSERT_TRUE(exp.ExportCSV());
    const QByteArray bytes = dateiInhalt(exp.FFileName);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_EQ(exp.Format, CsvFormatText(files::TextEncoding::Utf8Bom));
    EXPECT_TRUE(exp.Format.contains("UTF-8"));
    EXPECT_TRUE(exp.Format.contains("Trennzeichen: Semikolon (;)"));
  }
  // Texts a spreadsheet would read as numbers or dates (a postcode with a leading zero, telephone
  // numbers, "12.5.") are quoted, so that one told to take quoted fields as text keeps them; the
  // number and date columns are not.
  exec("UPDATE Schueler SET PLZ = '01067', Telefon2 = '12.5.', Telefon3 = '1E3' WHERE ID = 1");
  TKLSchuelerExport exp(SchuelerAuswahlSQL());
  exp.FFileName = dir.file("plz.csv");
  ASSERT_TRUE(exp.ExportCSV());
  const QString text = files::decodeText(dateiInhalt(exp.FFileName));
  EXPECT_TRUE(text.contains("1042;Müller;")) << text.toStdString();
  EXPECT_TRUE(text.contains(";\"01067\";Köln;;\"0221 12 34\";\"12.5.\";\"1E3\";;anna@example.org;GY;5;\"5a\";2018;")) << text.toStdString();
  EXPECT_TRUE(text.contains(";Zoe;W;31.01.2010;")) << text.toStdString();
}

namespace {

// The staged IDs of a reading, in staging order.
QList<qint64> gestagedeIDs(test::StagingReader& r) {
  QList<qint64> ids;
  for (const QString& id : r.rows("ID")) ids << id.toLongLong();
  return ids;
}

}  // namespace

// A Windows-1252 CSV headed as the program's own workbook export heads its columns ("E-Mail") lost its
// e-mail addresses and remarks without a word: every heading an export of the program writes is read,
// and the columns no pupil field takes are named.
TEST_F(FremdeDateien, CsvWithTheHeadingsOfTheOwnExportsKeepsEveryColumnOrNamesIt) {
  const QString text = QString::fromUtf8(
      "Nachname;Vorname;Geschlecht;Geburtsdatum;E-Mail;Telefon 2;Staat 2;Einschulung;Zugangschule;NV;Bemerkung;"
      "Lieblingsfarbe\r\n"
      "Müller;Jürgen;m;03.04.2012;j.mueller@example.org;0351 2;PL;01.08.2018;GS Nord;1;liest gern;blau\r\n");
  const QString csv = ansiCsv(text);
  test::StagingReader r;
  ASSERT_TRUE(r.read(csv));
  EXPECT_EQ(lines(r.rows("Name, EMail, Telefon2, Staat2, Einschuldatum, Zugangschule, NV, Bemerkung")),
            "Müller|j.mueller@example.org|0351 2|PL|2018-08-01|GS Nord|1|liest gern");
  EXPECT_EQ(r.staging.UngeleseneSpalten(), QStringList{"Lieblingsfarbe"});

  // The import window names them with the preview.
  const QString gezeigt = imFenster(csv);
  EXPECT_TRUE(gezeigt.contains("nicht eingelesen:\n\nLieblingsfarbe")) << gezeigt.toStdString();
}

// A column the import does not know was named without a word on the ones it knows: each is named with
// the known columns closest to it, then all of them, so that the office can head its file anew.
TEST_F(FremdeDateien, AnUnknownColumnIsNamedWithTheKnownOnesClosestFirst) {
  const QString text = QString::fromUtf8(
      "Name;Vorname;Erziehungsberechtigter;Geburtsname;Lieblingsfarbe\r\n"
      "Bäcker;Jörg;Frau Bäcker;Bäcker;blau\r\n");
  const QString gezeigt = imFenster(ansiCsv(text));
  for (const char* zeile : {"\n\nErziehungsberechtigter  (ähnlich: EB1Anrede, EB1Name, EB1Vorname, EB2Anrede, EB2Name, "
                            "EB2Vorname)\n",
                            "\nGeburtsname  (ähnlich: Geburtsdatum, Geburtsort, Ort, Name, Vorname, EB1Name)\n", "\nLieblingsfarbe\n\n",
                            "Der Schülerimport kennt diese Spalten (EB1 und EB2 stehen für die beiden "
                            "Erziehungsberechtigten): SNR, Name, Vorname, Geschlecht, Geburtsdatum,"})
    EXPECT_TRUE(gezeigt.contains(QString::fromUtf8(zeile))) << zeile << "\n" << gezeigt.toStdString();
}

// The program's own dBase export writes "?" for letters outside its code page. Read back, such a "?"
// overwrote the stored letter, and pupils whose names held one came in as new doubles.
TEST_F(FremdeDateien, OwnDBaseExportReadBackKeepsTheLettersItCouldNotHold) {
  exec(QString::fromUtf8("INSERT INTO Schueler (Name, Vorname, Geschlecht, Geburtsdatum, Ort, Bemerkung) VALUES "
                         "('Kowalska', 'Bożena', 'W', '2012-03-04', 'Łódź', 'Schwester: Małgorzata'), "
                         "('Wiśniewski', 'Łukasz', 'M', '2011-05-06', 'Gdańsk', ''), "
                         "('Müller', 'Jürgen', 'M', '2012-01-02', 'Köln', '')"));
  TKLSchuelerExport exp("SELECT * FROM Schueler ORDER BY ID");
  exp.FFileName = dir.file("Schueler.dbf");
  ASSERT_TRUE(exp.ExportDBF()) << exp.Fehler.toStdString();
  test::StagingReader r;
  ASSERT_TRUE(r.read(exp.FFileName, dzOEM));
  EXPECT_EQ(lines(r.rows("Name, Vorname")), "Kowalska|Bo?ena\nWi?niewski|?ukasz\nMüller|Jürgen");
  // The preview says it before the take-over.
  EXPECT_EQ(r.staging.FragezeichenGefunden(), (QStringList{"Kowalska, Bożena", "Wiśniewski, Łukasz"}));
  EXPECT_TRUE(r.staging.FragezeichenNeu().isEmpty());
  EXPECT_TRUE(r.rows("Hinweis").first().contains("wird \"Kowalska, Bożena\" zugeordnet"));

  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(r.staging, gestagedeIDs(r));
  EXPECT_EQ(e.Eingefuegt, 0);
  EXPECT_EQ(e.Unveraendert, 3);
  EXPECT_EQ(lines(abfrage(dmData->DBConnection, "SELECT Name, Vorname, Ort, Bemerkung FROM Schueler ORDER BY ID")),
            lines({"Kowalska|Bożena|Łódź|Schwester: Małgorzata", "Wiśniewski|Łukasz|Gdańsk|", "Müller|Jürgen|Köln|"}));

  // A name with "?" that no stored pupil has is told as a new one.
  exec("DELETE FROM Schueler WHERE Name = 'Kowalska'");
  test::StagingReader neu;
  ASSERT_TRUE(neu.read(exp.FFileName, dzOEM));
  EXPECT_EQ(neu.staging.FragezeichenNeu(), QStringList{"Kowalska, Bo?ena"});
}

// The program's own dBase table read back into the file it came from: a value cut to its field and the
// "-" the reader puts for blanks never replace what is stored, and the cut values were named on export.
TEST_F(FremdeDateien, ADBaseTableReadBackIntoItsFileChangesNothingStored) {
  addPupils();
  const QString mail = "anna.maria.mueller-luedenscheidt@grundschule-am-park.de";
  exec("UPDATE Schueler SET Telefon = '0371 / 987654', EMail = '" + mail + "', Klassenlehrer = 'Frau Öz' WHERE ID = 1");
  exec("UPDATE Schueler SET Geburtsdatum = '2011-01-02' WHERE ID = 2");
  showPupils();
  TKLSchuelerExport exp(SchuelerAuswahlSQL());
  exp.FFileName = dir.file("schueler.dbf");
  ASSERT_TRUE(exp.ExportDBF()) << exp.Fehler.toStdString();
  EXPECT_TRUE(exp.Hinweis.contains(QStringLiteral("1 Wert wurde deshalb gekürzt gespeichert:\nMüller, Anna; Maria: EMail "
                                                  "(40 von %1 Zeichen)")
                                       .arg(mail.size())))
      << exp.Hinweis.toStdString();
  const QStringList vorher = rows("*");
  const auto einlesen = [&] {
    test::StagingReader r;
    EXPECT_TRUE(r.read(exp.FFileName, dzOEM));
    EXPECT_EQ(r.rows("Telefon, EMail").value(0), "0371-/-987654|" + mail.left(40));
    QList<qint64> ids;
    db::Query q(&r.staging.Connection(), "SELECT ID FROM KLW_Import_Schuelerdaten ORDER BY ID");
    EXPECT_TRUE(q.open());
    for (; !q.eof(); q.next()) ids << q.valueAt(0).toLongLong();
    q.close();
    return SchuelerImportUebernehmen(r.staging, ids);
  };
  // Already the first reading changes nothing: an empty field of the table means what an empty stored
  // value means, also where the reader gives the format's default for it.
  const TSchuelerImportErgebnis e = einlesen();
  EXPECT_EQ(e.Eingefuegt, 0);
  EXPECT_EQ(e.Aktualisiert, 0);
  EXPECT_EQ(e.Unveraendert, 3);
  EXPECT_EQ(lines(rows("*")), lines(vorher));
}

// Twelve pupils with unfriendly values made in Calc (schueler_unfreundlich.xlsx from the .csv beside it)
// come in value for value. The program's CSV export of them, opened in Calc with its default separators
// (";", "," and tab), two values changed and saved as CSV with commas (eigener_export_calc.csv), comes
// back into the same file: the two changes arrive, postcodes Calc made numbers of keep their leading
// zeros, and "Weg 8, 2. OG", quoted by the export, stays one value.
TEST_F(FremdeDateien, OwnCsvExportSavedByCalcComesBackIntoItsFile) {
  const QString spalten = "Name, Vorname, Geschlecht, Geburtsdatum, Geburtsort, Staat, Strasse, PLZ, Ort, Telefon, "
                          "Telefon2, EMail, Stufe, Klasse, EB1Anrede, EB1Name, EB1Vorname";
  QStringList quelle;
  {
    QList<QStringList> saetze;
    ASSERT_TRUE(files::readCsvFile(libreOffice("schueler_unfreundlich.csv"), saetze));
    for (QStringList s : saetze.mid(1)) {
      s[3] = QDate::fromString(s[3], "dd.MM.yyyy").toString(Qt::ISODate);
      quelle << s.join('|');
    }
  }
  test::StagingReader calc;
  ASSERT_TRUE(calc.read(libreOffice("schueler_unfreundlich.xlsx")));
  EXPECT_EQ(lines(calc.refused()), "");
  EXPECT_EQ(SchuelerImportUebernehmen(calc.staging, gestagedeIDs(calc)).Eingefuegt, 12);
  QStringList gespeichert = rows(spalten);
  gespeichert.replaceInStrings("|NULL", "|");
  std::sort(gespeichert.begin(), gespeichert.end());
  std::sort(quelle.begin(), quelle.end());
  EXPECT_EQ(lines(gespeichert), lines(quelle));

  // As the file held them when it was exported.
  exec("UPDATE Schueler SET Schulform = 'GS'");
  exec("UPDATE Schueler SET Ortsteil = 'Frankfurt am Main' WHERE Name = 'Groß'");
  const QStringList vorher = rows("*");
  test::StagingReader zurueck;
  ASSERT_TRUE(zurueck.read(libreOffice("eigener_export_calc.csv")));
  EXPECT_EQ(lines(zurueck.refused()), "");
  const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(zurueck.staging, gestagedeIDs(zurueck));
  EXPECT_EQ(e.Eingefuegt, 0);
  EXPECT_EQ(e.Aktualisiert, 2);
  EXPECT_EQ(e.Unveraendert, 10);
  QStringList erwartet = vorher;
  for (QString& zeile : erwartet) {
    zeile.replace("|Ringstraße 10|", "|Ringstraße 12|");
    zeile.replace("|0351 9 87 65|", "|0351 11 22 33|");
  }
  EXPECT_EQ(lines(rows("*")), lines(erwartet));
}

// A value with a comma is quoted by the CSV export, so that a spreadsheet splitting at commas keeps it
// whole. A row of a text table with more values than its header has columns (such a value unquoted) is
// refused with the reason, not stored with every value after it in the next column.
TEST_F(FremdeDateien, ValuesWithTheSeparatorStayInTheirColumns) {
  addPupils();
  exec("UPDATE Schueler SET Strasse = 'Weg 8, 2. OG' WHERE ID = 1");
  showPupils();
  TKLSchuelerExport exp(SchuelerAuswahlSQL());
  exp.FFileName = dir.file("schueler.csv");
  ASSERT_TRUE(exp.ExportCSV()) << exp.Fehler.toStdString();
  EXPECT_TRUE(files::decodeText(dateiInhalt(exp.FFileName)).contains(";\"Weg 8, 2. OG\";"));

  const QString csv = writeFile(dir.file("verschoben.csv"), "Name,Vorname,Geburtsdatum,Strasse,PLZ,Ort,Klasse\n"
                                                            "Groß,Anna,12.03.2012,Weg 8, 2. OG,60311,Frankfurt,5a\n"
                                                            "Weiß,Lena,24.12.2011,Am Markt 1,01097,Dresden,6b,\n");
  test::StagingReader r;
  ASSERT_TRUE(r.read(csv));
  EXPECT_EQ(lines(r.refused()),
            "Zeile 2 (Groß, Anna): Die Zeile hat 8 Werte, die Kopfzeile nur 7 Spalten: ein Wert enthält wohl das "
            "Trennzeichen „,“ ohne Anführungszeichen, so dass die Werte danach in falschen Spalten stünden.");
  EXPECT_EQ(lines(r.rows("Name, PLZ, Ort, Klasse")), "Weiß|01097|Dresden|6b");
}

// Names with "?" of which none is stored yet are told before the take-over, not created without a word.
TEST_F(FremdeDateien, NewNamesWithQuestionMarksAreToldWhenNoneIsStored) {
  const QString csv = writeFile(dir.file("fragezeichen.csv"), "Name;Vorname;Geburtsdatum\nKowalska;Bo?ena;04.03.2012\n");
  const QString gezeigt = imFenster(csv);
  EXPECT_TRUE(gezeigt.contains("sie würden mit \"?\" neu angelegt (1): Kowalska, Bo?ena")) << gezeigt.toStdString();
}
