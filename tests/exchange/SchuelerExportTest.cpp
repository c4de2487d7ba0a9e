/*
 * Drives the pupil export window and the TKLSchuelerExport writers over the three pupils
 * PupilFilesFixture adds, then reads each written file back: SQLite through db::Connection, dBase
 * through DbfReader, XML through QDomDocument and the pupil import, CSV through parseCsv, the
 * workbook through unzip. runExport scripts one window run: the modal callback picks a format
 * index, queues the save path and the answers for the prompts that follow saving, then clicks
 * save. The extension of the path picks the writer, while the format index sets the filter and
 * file name the save dialog proposes. The prompter's record of shown prompts carries the checks on
 * messages, beeps and defaults.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QLabel>
#include <QPushButton>

#include "core/KLEinstellungen.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/fSchuelerExport.h"
#include "platform/files/Csv.h"
#include "platform/files/Dbf.h"
#include "school/KLSchuldatenDB.h"
#include "exchange/KLSchuelerImportReader.h"
#include "tests/exchange/PupilFilesFixture.h"
#include "tests/exchange/StagingReader.h"

namespace {

using test::child;

// Whole content of a file, or an empty array if it cannot be opened, so a missing file fails the
// content comparisons below.
QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class PupilExport : public test::PupilFilesFixture {
 protected:
  void SetUp() override {
    PupilFilesFixture::SetUp();
    // Stops after a fatal failure in the base SetUp, so pupils are added only to a fixture that
    // set up fully.
    if (HasFatalFailure()) return;
    addPupils();
    // With no filter all three pupils are shown, and the window counts the pupils shown.
    showPupils();
  }

  // Runs the window: picks AFormat, answers the save dialog with APath and queues AAfterSave's answers
  // for the prompts that follow; a window left open is closed with "Schließen". Execute's result.
  bool runExport(int AFormat, const QString& APath, const std::function<void()>& AAfterSave = {}) {
    // The copy capture keeps AFormat, APath and AAfterSave for the callback, which runs only once
    // Execute shows the window.
    prompter.modal([=, this](QDialog& d) {
      child<QComboBox>(d, "cbDatenformat")->setCurrentIndex(AFormat);
      // The path is queued before AAfterSave's answers, so the save dialog takes it and the later
      // prompts take the rest in order.
      prompter.file(APath);
      if (AAfterSave) AAfterSave();
      child<QPushButton>(d, "btSpeichern")->click();
      // A run that did not accept leaves the window open; Schließen closes it so Execute can
      // return.
      if (d.result() != QDialog::Accepted) child<QPushButton>(d, "btnCancel")->click();
      return d.result();
    });
    TfrmSchuelerExport frm;
    return frm.Execute();
  }
  // A successful export: the file and the success message.
  bool exportTo(int AFormat, const QString& APath) {
    // mrOk answers the success message.
    return runExport(AFormat, APath, [this] { prompter.button(ui::mrOk); });
  }
};

}  // namespace

TEST_F(PupilExport, WindowCountsThePupilsSavesAndRemembersFormatAndFolder) {
  const QString file = dir.file("a.xml");
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), klProg->PName);
    EXPECT_EQ(child<QLabel>(d, "lbAnzSchueler")->text(), "Schülerdaten für 3 Schüler exportieren");
    auto* formats = child<QComboBox>(d, "cbDatenformat");
    // Seven formats, the first preselected while no format is stored.
    EXPECT_EQ(formats->count(), 7);
    EXPECT_EQ(formats->currentIndex(), 0);
    EXPECT_EQ(formats->itemText(6), "Excel-Tabelle (*.xlsx)");
    // Index 3 is XML: the save dialog below lists the XML filter first and proposes
    // Schuelerdaten.xml.
    formats->setCurrentIndex(3);
    prompter.file(file);
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  });
  {
    TfrmSchuelerExport frm;
    EXPECT_TRUE(frm.Execute());
  }
  // The save dialog is the second prompt shown, after the window.
  const ui::Shown save = prompter.shown().at(1);
  EXPECT_EQ(save.kind, "save");
  EXPECT_EQ(save.title, "Schülerdaten exportieren");
  EXPECT_TRUE(save.instruction.startsWith("XML-Datei (*.xml);;KLW Datenaustauschdatei (*.klwdat)"));
  EXPECT_TRUE(save.content.endsWith("Schuelerdaten.xml"));
  EXPECT_EQ(prompter.last().instruction, "Schülerdaten exportiert");
  EXPECT_EQ(prompter.last().content, "Die Schülerdaten wurden in die Datei \"a.xml\" gespeichert.");
  // A successful export beeps once.
  EXPECT_EQ(prompter.beeps(), 1);
  EXPECT_TRUE(QFile::exists(file));
  // Format and folder are stored under PROGRAMM after the successful save.
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ExportFormatS", 0), 3);
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "ExportOrdnerS", ""), QFileInfo(file).absolutePath());

  // Opened again: format and folder of the last export; a cancelled dialog writes and stores nothing.
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbDatenformat")->currentIndex(), 3);
    child<QComboBox>(d, "cbDatenformat")->setCurrentIndex(1);
    // An empty file name answers the save dialog as cancelled.
    prompter.file("");
    child<QPushButton>(d, "btSpeichern")->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    child<QPushButton>(d, "btnCancel")->click();
    return d.result();
  });
  TfrmSchuelerExport again;
  EXPECT_FALSE(again.Execute());
  // The dialog's content shows the stored folder and a proposal built from it and the newly chosen
  // index 1, the dBase name.
  EXPECT_EQ(prompter.last().content, QFileInfo(file).absolutePath() + "|" + QFileInfo(file).absolutePath() +
                                         "/Schuelerdaten.dbf");
  // Still 3: the cancelled run stored no format.
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ExportFormatS", 0), 3);
}

TEST_F(PupilExport, AnExistingFileIsReplacedOnlyAfterAQuestion) {
  const QString file = dir.file("b.csv");
  writeFile(file, "alt");
  // Enter takes the default No, so the file keeps its old bytes and Execute returns false.
  EXPECT_FALSE(runExport(4, file, [this] { prompter.enter(); }));
  EXPECT_EQ(prompter.last().content, "Die Datei \"b.csv\" ist bereits vorhanden.\nSoll sie ersetzt werden?");
  EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
  EXPECT_EQ(bytesOf(file), "alt");

  // Yes to replacing, then Ok to the success message.
  EXPECT_TRUE(runExport(4, file, [this] { prompter.button(ui::mrYes).button(ui::mrOk); }));
  EXPECT_TRUE(bytesOf(file).contains("Müller"));
}

TEST_F(PupilExport, TheFileExtensionChoosesTheWriter) {
  struct Case {
    int format;
    const char* name;
    const char* written;  // the file that must exist afterwards
    QByteArray start;     // its first bytes
  };
  // An upper-case .DBF still gives dBase; tabelle.sqlite and liste.txt give SQLite and semicolon
  // text with UTF-8 mark whatever index is picked; mappe.xls is written to mappe.xlsx, a zip file.
  const Case cases[] = {
      {4, "gross.DBF", "gross.DBF", QByteArray("\x03", 1)},
      {1, "tabelle.sqlite", "tabelle.sqlite", "SQLite format 3"},
      {0, "liste.txt", "liste.txt", "\xEF\xBB\xBFSNR;Name"},
      {6, "mappe.xls", "mappe.xlsx", "PK\x03\x04"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(exportTo(c.format, dir.file(c.name))) << c.name;
    EXPECT_TRUE(bytesOf(dir.file(c.written)).startsWith(c.start)) << c.name;
  }
  // An extension of no format writes nothing and says so.
  EXPECT_FALSE(runExport(4, dir.file("liste.abc"), [this] { prompter.button(ui::mrOk); }));
  // The message quotes the unknown extension.
  EXPECT_TRUE(prompter.last().content.contains("\"abc\""));
  EXPECT_FALSE(QFile::exists(dir.file("liste.abc")));
  // No file or folder with ".neu" in its name is left behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).filter(".neu").size(), 0);
}

TEST_F(PupilExport, ExchangeFilePasswordIsMaskedAndTypedTwiceAndCancelWritesNothing) {
  const QString file = dir.file("austausch.KLWDAT");
  // Cancelling the first, masked password prompt, titled Datenschutz, ends the run without a file.
  EXPECT_FALSE(runExport(0, file, [this] { prompter.answer(test::Answer::cancelText()); }));
  EXPECT_EQ(prompter.last().kind, "text");
  EXPECT_TRUE(prompter.last().masked);
  EXPECT_EQ(prompter.last().title, "Datenschutz");
  EXPECT_FALSE(QFile::exists(file));

  // Two different entries are refused and asked for again; cancelling the repetition writes nothing.
  EXPECT_FALSE(runExport(0, file, [this] {
    // eins and zwei differ, so Ok dismisses the mismatch message and the prompt comes again; drei
    // is taken and its repetition cancelled.
    prompter.text("eins").text("zwei").button(ui::mrOk).text("drei").answer(test::Answer::cancelText());
  }));
  EXPECT_TRUE(prompter.anyContains("stimmen nicht überein"));
  EXPECT_FALSE(QFile::exists(file));

  // The upper-case extension is an exchange file too, encrypted with the password typed twice.
  EXPECT_TRUE(runExport(0, file, [this] { prompter.text("geheim").text("geheim").button(ui::mrOk); }));
  // Each text prompt of the runs so far was masked, repetitions included.
  for (const ui::Shown& s : prompter.shown())
    if (s.kind == "text") {
      EXPECT_TRUE(s.masked);
    }
  db::Connection c;
  // Opening without the password fails; with it, Müller is read back as the first name in order.
  EXPECT_FALSE(c.open(file));
  ASSERT_TRUE(c.open(file, "geheim"));
  db::Query q(&c, "SELECT Name FROM Schueler ORDER BY Name");
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.asString("Name"), "Müller");

  // An empty password typed twice gives a plain file.
  const QString plain = dir.file("offen.klwdat");
  // Two empty entries agree, and the file then opens without a password.
  EXPECT_TRUE(runExport(0, plain, [this] { prompter.text("").text("").button(ui::mrOk); }));
  db::Connection p;
  EXPECT_TRUE(p.open(plain));
}

TEST_F(PupilExport, SqliteFileHoldsThePupilsInGridOrderWithPhotoAndEmptyDates) {
  const QString file = dir.file("schueler.db");
  ASSERT_TRUE(exportTo(2, file));
  db::Connection c;
  ASSERT_TRUE(c.open(file));
  db::Query q(&c, "SELECT ID, SNR, Name, Vorname, Geburtsdatum, Einschuldatum, NV, MKiga, Klasse, Bemerkung, "
                  "length(Bild) FROM Schueler ORDER BY ID");
  ASSERT_TRUE(q.open());
  QStringList got;
  for (; !q.eof(); q.next()) {
    QStringList v;
    for (int i = 0; i < q.fieldCount(); ++i) v << (q.isNullAt(i) ? "NULL" : db::textOf(q.valueAt(i)));
    got << v.join('|');
  }
  // Missing dates and SNR stay NULL instead of becoming empty text; a NULL Bemerkung stays NULL
  // and an empty one stays empty; the CR LF, quotes and semicolon in Müller's remark survive; the
  // photo keeps its length and, below, its bytes.
  EXPECT_EQ(got, QStringList({"1|1042|Müller|Anna; Maria|2012-04-03|2018-08-01|1|NULL|5a|Zeile 1\r\nZeile \"2\"; Ende|" +
                                  QString::number(photo().size()),
                              "2|NULL|Şahin \"Sam\"|Can|NULL|NULL|0|NULL|7b||NULL",
                              "3|7|Zorn|Zoe|2010-01-31|NULL|0|NULL|<AB>|NULL|NULL"}));
  db::Query bild(&c, "SELECT Bild FROM Schueler WHERE ID = 1");
  ASSERT_TRUE(bild.open());
  EXPECT_EQ(bild.asBlob("Bild"), photo());
}

// Every column the pupil import takes from an SQLite file comes back as it was written.
TEST_F(PupilExport, SqliteFileKeepsEveryColumnThePupilImportReadsBack) {
  // Fills columns the fixture's pupils leave unset, so the compared columns hold values for
  // Müller.
  exec("UPDATE Schueler SET Profil = 'Musik', Wiederholungen = '3', Zeugnisformular = 'Zeugnis Klasse 5', "
       "Zusatzdaten = 'Allergie: Nüsse', MRueckstellung = 1, MFahrschueler = 1, Betreuer = 'Herr Ł', "
       "Abgangschule = 'Gymnasium', Abgangstufe = 6, Zugangstufe = 5, "
       "EB1Kategorie = 'Mutter', EB1Telefon = '0221 1', EB1Fax = '0221 2', EB1EMail = 'j@example.org', "
       "GUID = 'g-1', SIDCode = 'S1' WHERE ID = 1");
  const QString file = dir.file("schueler.db");
  ASSERT_TRUE(exportTo(2, file));
  test::StagingReader staging;
  ASSERT_TRUE(staging.read(file));
  QStringList spalten;
  {
    db::Query q(&dmData->DBConnection, "SELECT * FROM Schueler LIMIT 0");
    ASSERT_TRUE(q.open());
    // Only columns of the import's copy list that the data file's pupil table also has are
    // compared.
    for (const QString& s : SchuelerImportKopierliste())
      if (q.hasField(s)) spalten << s;
  }
  // Guards against a list so short that the loop below would prove little.
  ASSERT_GE(spalten.size(), 80);
  for (const QString& s : spalten) {
    // Dates, numbers and Booleans are staged in the staging table's own form; compare their text.
    QStringList vorher = rows(s), nachher = staging.rows(s);
    // Dates read back with the time part T00:00:00 are cut to the date so they compare with the
    // data file's text.
    for (QStringList* l : {&vorher, &nachher})
      for (QString& v : *l) v.replace("T00:00:00", "");
    EXPECT_EQ(nachher, vorher) << s.toStdString();
  }
}

TEST_F(PupilExport, DBaseTableCarriesThePupilNumberDatesAndCutTexts) {
  exec("UPDATE Schueler SET Klassenlehrer = 'Frau Dr. Annegret Übermuth-Schmidt' WHERE ID = 1");
  const QString file = dir.file("schueler.dbf");
  ASSERT_TRUE(exportTo(1, file));
  files::DbfReader r;
  ASSERT_TRUE(r.open(file)) << r.error().toStdString();
  EXPECT_EQ(r.languageDriver(), 0x10);
  ASSERT_EQ(r.recordCount(), 3);
  QVariantList v;
  ASSERT_TRUE(r.read(0, v));
  auto at = [&](const char* field) { return v.at(r.fieldIndex(field)); };
  EXPECT_EQ(at("SNR").toString(), "1042");
  EXPECT_EQ(at("Name").toString(), "Müller");
  EXPECT_EQ(at("Vorname").toString(), "Anna; Maria");
  // Dates come back as dBase dates, not texts.
  EXPECT_EQ(at("Gebdatum").toDate(), QDate(2012, 4, 3));
  EXPECT_EQ(at("Zugangdat").toDate(), QDate(2019, 2, 1));
  EXPECT_EQ(at("Stufe").toLongLong(), 5);
  EXPECT_EQ(at("Einschul_J").toLongLong(), 2018);
  // Klassenlehrer is written to the field KLehrer and cut to its 20 characters.
  EXPECT_EQ(at("KLehrer").toString(), "Frau Dr. Annegret Üb");
  EXPECT_EQ(at("EB1Ort").toString(), "50667 Köln");
  ASSERT_TRUE(r.read(1, v));
  // A NULL SNR becomes an empty field and a NULL birth date an invalid date.
  EXPECT_EQ(at("SNR").toString(), "");
  EXPECT_FALSE(at("Gebdatum").toDate().isValid());
  EXPECT_EQ(at("Name").toString(), "?ahin \"Sam\"");  // code page 850 has no Ş
  // ... and the message after the export says so, naming the pupil.
  EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  // The warning lists the pupils whose names lost letters, with their text HTML-escaped.
  EXPECT_TRUE(prompter.last().content.contains("In den Daten von 1 Schüler stehen deshalb „?“ statt einzelner "
                                               "Zeichen (Şahin &quot;Sam&quot;, "))
      << prompter.last().content.toStdString();

  // ... as does every value cut to its field.
  EXPECT_TRUE(prompter.last().content.contains("Müller, Anna; Maria: KLehrer (20 von 34 Zeichen)"))
      << prompter.last().content.toStdString();

  // Names the code page holds and values that fit give the plain message.
  exec("UPDATE Schueler SET Name = 'Sahin' WHERE Name LIKE '%ahin%'");
  exec("UPDATE Schueler SET Klassenlehrer = 'Frau Öz' WHERE ID = 1");
  // With Ş replaced and the teacher's name short enough, the message is an information without the
  // code page part.
  ASSERT_TRUE(exportTo(1, dir.file("ohne.dbf")));
  EXPECT_EQ(prompter.last().icon, ui::Icon::Information);
  EXPECT_FALSE(prompter.last().content.contains("Codepage"));
}

TEST_F(PupilExport, XmlHoldsEveryElementAndReadsBackThroughThePupilReader) {
  exec("UPDATE Schueler SET Bemerkung = '' WHERE Bemerkung IS NULL");  // XML knows no NULL text
  const QString file = dir.file("schueler.xml");
  ASSERT_TRUE(exportTo(3, file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray bytes = f.readAll();
  // The UTF-8 declaration, then child elements of the root indented by a tab.
  EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
  EXPECT_TRUE(bytes.contains("\n\t<Programm>"));
  QDomDocument doc;
  ASSERT_TRUE(doc.setContent(bytes));
  const QDomElement root = doc.documentElement();
  EXPECT_EQ(root.tagName(), "KLW-Schule");
  EXPECT_EQ(root.firstChildElement("Programm").text(), klProg->PName);
  EXPECT_TRUE(root.firstChildElement("Schule").text().isEmpty());
  const QDomElement erster = root.firstChildElement("Schueler").firstChildElement("Schuelerdaten");
  EXPECT_EQ(erster.attribute("ID"), "1");
  EXPECT_EQ(erster.attribute("SNR"), "1042");
  auto text = [](const QDomElement& e, const char* name) { return e.firstChildElement(name).text(); };
  // Dates carry a time part, Booleans read true, and the photo is base64 in lines of at most 76
  // characters.
  EXPECT_EQ(text(erster, "Geburtsdatum"), "2012-04-03T00:00:00");
  EXPECT_EQ(text(erster, "NV"), "true");
  EXPECT_EQ(text(erster, "Nichtversetzt"), "true");
  EXPECT_EQ(text(erster, "Kindergarten"), "true");
  EXPECT_EQ(text(erster, "Foerderunterricht"), "LRS");
  EXPECT_EQ(text(erster, "Stufe"), "5");
  EXPECT_EQ(text(erster, "Bemerkung"), "Zeile 1\r\nZeile \"2\"; Ende");
  for (const QString& line : text(erster, "Bild").split('\n')) EXPECT_LE(line.size(), 76);
  EXPECT_EQ(QByteArray::fromBase64(text(erster, "Bild").toLatin1()), photo());
  const QDomElement zweiter = erster.nextSiblingElement();
  EXPECT_EQ(zweiter.attribute("SNR"), "");
  // A missing birth date is written as 1899-12-30T00:00:00, not left out; a missing photo has no
  // element, while an empty Rufname still has one.
  EXPECT_EQ(text(zweiter, "Geburtsdatum"), "1899-12-30T00:00:00");
  EXPECT_TRUE(zweiter.firstChildElement("Bild").isNull());
  EXPECT_FALSE(zweiter.firstChildElement("Rufname").isNull());

  // Read back into an empty pupil table, the pupils are as they were.
  const QString columns = "SNR, Name, Vorname, Geschlecht, Geburtsdatum, Strasse, Ort, Klasse, Stufe, "
                          "Einschuldatum, Zugangdatum, NV, MIK, MKiga, MVorklasse, FU, EB1Ort, Bemerkung, Bild";
  const QStringList before = rows(columns);
  // The pupil table is closed before its rows are deleted and the XML is imported into it.
  dmData->tbSchueler.close();
  exec("DELETE FROM Schueler");
  prompter.allowLeftovers();
  SchuelerImportXML(file);
  // Joined into one string so a failure shows the whole table.
  EXPECT_EQ(rows(columns).join('\n').toStdString(), before.join('\n').toStdString());
}

TEST_F(PupilExport, CsvQuotesWhatWouldSplitAndKeepsEveryLetter) {
  const QString file = dir.file("schueler.csv");
  ASSERT_TRUE(exportTo(4, file));
  const QByteArray bytes = bytesOf(file);
  // The byte order mark, then the semicolon-separated header.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF" "SNR;Name;Vorname;Geschlecht;Geburtsdatum;"));
  const QList<QStringList> records = files::parseCsv(files::decodeText(bytes));
  ASSERT_EQ(records.size(), 4);
  // Header plus three pupils; the header has 37 columns.
  EXPECT_EQ(records.at(0).size(), 37);
  EXPECT_EQ(records.at(0).last(), "EB2Vorname");
  // "Anna; Maria" stays one field, and the date is in German form.
  EXPECT_EQ(records.at(1).mid(0, 5), QStringList({"1042", "Müller", "Anna; Maria", "W", "03.04.2012"}));
  // Quotes inside a field are kept; a missing SNR and date are empty fields.
  EXPECT_EQ(records.at(2).mid(0, 5), QStringList({"", "Şahin \"Sam\"", "Can", "M", ""}));
  EXPECT_EQ(records.at(3).at(1), "Zorn");

  // Also where every letter would fit the Windows code page, the file is UTF-8 with its mark: a
  // Windows-1252 file that a UTF-8 desktop opens as UTF-8 and saves loses its umlauts.
  exec("DELETE FROM Schueler WHERE ID = 2");
  // Without Şahin every letter left fits Windows-1252.
  ASSERT_TRUE(exportTo(4, dir.file("ohne.csv")));
  // The message says how the file was written.
  EXPECT_TRUE(prompter.last().content.contains(CsvFormatText(files::TextEncoding::Utf8Bom).toHtmlEscaped()))
      << prompter.last().content.toStdString();
  const QByteArray utf8 = bytesOf(dir.file("ohne.csv"));
  EXPECT_TRUE(utf8.startsWith("\xEF\xBB\xBF"));
  // Only the field holding a semicolon is quoted, umlauts are UTF-8 bytes, and the file ends with
  // CR LF.
  EXPECT_TRUE(utf8.contains("1042;M\xC3\xBCller;\"Anna; Maria\";W;03.04.2012;K\xC3\xB6ln;"));
  EXPECT_TRUE(utf8.endsWith("\r\n"));
}

TEST_F(PupilExport, WorkbookSheetHoldsTheHeaderAndOneRowPerPupil) {
  const QString file = dir.file("schueler.xlsx");
  ASSERT_TRUE(exportTo(6, file));
  // The first worksheet, read raw out of the zip.
  const QString sheet = QString::fromUtf8(unzipped(file, "xl/worksheets/sheet1.xml"));
  ASSERT_FALSE(sheet.isEmpty());
  // Row 1 is the header at 26.25 points; rows 2 to 4 hold the three pupils and no row 5 exists.
  EXPECT_TRUE(sheet.contains("<row r=\"1\""));
  EXPECT_TRUE(sheet.contains("ht=\"26.25\""));  // 35 pixels
  EXPECT_TRUE(sheet.contains("<row r=\"4\""));
  EXPECT_FALSE(sheet.contains("<row r=\"5\""));
  const QString strings = QString::fromUtf8(unzipped(file, "xl/sharedStrings.xml"));
  for (const char* s : {"Vorname", "Staat 2", "E-Mail", "Klassenlehrer", "Müller", "Anna; Maria", "Şahin \"Sam\"",
                        "50667"})
    EXPECT_TRUE(strings.contains(QString::fromUtf8(s))) << s;
  // Dates are date cells, not texts (FremdeDateien has the cells).
  for (const char* s : {"03.04.2012", "01.08.2018"}) EXPECT_FALSE(strings.contains(QString::fromUtf8(s))) << s;
  // The sheet is named Schülerdaten.
  EXPECT_TRUE(QString::fromUtf8(unzipped(file, "xl/workbook.xml")).contains("name=\"Schülerdaten\""));
  // NV is an "X" in column K of Müller's row.
  const int rowStart = sheet.indexOf("<row r=\"2\"");
  const QString row2 = sheet.mid(rowStart, sheet.indexOf("</row>", rowStart) - rowStart);
  EXPECT_TRUE(row2.contains("r=\"K2\""));
  EXPECT_TRUE(strings.contains("<t>X</t>"));
}

TEST_F(PupilExport, ARowThatCannotBeWrittenReportsNothingAndKeepsTheOldFile) {
  exec("UPDATE Schueler SET Stufe = 123456 WHERE ID = 3");  // too wide for the dBase number field
  const QString file = dir.file("alt.dbf");
  writeFile(file, "alte Datei");
  // Yes replaces the existing file and Ok dismisses the message; the run still fails.
  EXPECT_FALSE(runExport(1, file, [this] { prompter.button(ui::mrYes).button(ui::mrOk); }));
  EXPECT_EQ(prompter.last().kind, "message");
  EXPECT_TRUE(prompter.last().content.contains("nicht vollständig"));
  EXPECT_FALSE(prompter.anyContains("Schülerdaten exportiert"));
  // The old bytes survive and no .neu file is left, so the failed write never reached the target.
  EXPECT_EQ(bytesOf(file), "alte Datei");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).filter(".neu").size(), 0);

  // A folder where the file should go: nothing is written, the folder stays.
  QDir(dir.path()).mkdir("ordner.db");
  // The SQLite export onto a folder's path fails without removing the folder.
  EXPECT_FALSE(runExport(2, dir.file("ordner.db"), [this] { prompter.button(ui::mrYes).button(ui::mrOk); }));
  EXPECT_TRUE(QFileInfo(dir.file("ordner.db")).isDir());
  EXPECT_FALSE(prompter.anyContains("Schülerdaten exportiert"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).filter(".neu").size(), 0);
}

// No pupils chosen: the window offers no saving; the writers themselves still give a file with its frame.
TEST_F(PupilExport, NoPupilsAreNoExportButTheWritersStillGiveAFrame) {
  // A filter that matches no pupil.
  showPupils("Name: Niemand");
  prompter.modal([&](QDialog& d) {
    EXPECT_TRUE(child<QLabel>(d, "lbAnzSchueler")->text().startsWith("Keine Schüler ausgewählt"));
    EXPECT_FALSE(child<QPushButton>(d, "btSpeichern")->isEnabled());
    child<QPushButton>(d, "btnCancel")->click();
    return d.result();
  });
  TfrmSchuelerExport frm;
  EXPECT_FALSE(frm.Execute());
  // No save dialog was shown.
  EXPECT_EQ(prompter.count("save"), 0);

  struct Case {
    // Member pointer to a writer, called directly on a TKLSchuelerExport built from the current
    // selection.
    bool (TKLSchuelerExport::*schreiben)();
    const char* name;
    QByteArray holds;
  };
  const Case cases[] = {{&TKLSchuelerExport::ExportXML, "leer.xml", "<Schueler/>"},
                        {&TKLSchuelerExport::ExportDBF, "leer.dbf", "Gebdatum"}};
  for (const Case& c : cases) {
    TKLSchuelerExport exp(SchuelerAuswahlSQL());
    exp.FFileName = dir.file(c.name);
    // Both writers succeed without rows: the XML still holds an empty Schueler element, the dBase
    // file its field header.
    EXPECT_TRUE((exp.*c.schreiben)()) << c.name;
    EXPECT_TRUE(bytesOf(dir.file(c.name)).contains(c.holds)) << c.name;
  }
}

// A leaver's export says what a pupil file does not carry.
TEST_F(PupilExport, TheMessageNamesTheDocumentsAndGradesLeftOut) {
  // Zorn, ID 3, gets two grade entries and one document, which the pupil file leaves out.
  exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (3, 2020, 1, 'DE', '2'), (3, 2020, 1, 'MA', '3')");
  exec("INSERT INTO Dokumente (PID, Bezeichnung) VALUES (3, 'Abgangszeugnis')");
  showPupils("Name: Zorn");
  ASSERT_TRUE(exportTo(3, dir.file("zorn.xml")));
  EXPECT_TRUE(prompter.last().content.contains("Nicht in der Datei: 1 Dokument und 2 Noteneinträge dieser Schüler."))
      << prompter.last().content.toStdString();
}
