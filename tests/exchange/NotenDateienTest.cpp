// Grade files: writing every format from a school file, reading it into a class file and back, the
// text formats' edge cases, grade archives, per-class files and the take-over rules.
#include <gtest/gtest.h>

#include <zip.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/KLProg.h"
#include "exchange/KLNotenExport.h"
#include "exchange/KLNotenImport.h"
#include "platform/files/Codepages.h"
#include "platform/files/Dbf.h"
#include "platform/files/ZipArchive.h"
#include "platform/sys/UseLock.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/QueryResults.h"

namespace {

// Writes a ZIP archive; entries with a password are AES-256 encrypted.
struct ZipEintrag {
  QString name;
  QByteArray data;
  QString password;
};

bool writeZip(const QString& path, const QList<ZipEintrag>& entries, const QByteArray& comment) {
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  for (const ZipEintrag& e : entries) {
    zip_source_t* src = zip_source_buffer(z, e.data.constData(), zip_uint64_t(e.data.size()), 0);
    const zip_int64_t idx = zip_file_add(z, e.name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (idx < 0) {
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
    if (!e.password.isEmpty())
      zip_file_set_encryption(z, zip_uint64_t(idx), ZIP_EM_AES_256, e.password.toUtf8().constData());
  }
  zip_set_archive_comment(z, comment.constData(), zip_uint16_t(comment.size()));
  return zip_close(z) == 0;
}

QByteArray zeugnisXml(const QString& pgc = QStringLiteral("KLWZGD")) {
  return QStringLiteral(
             "<?xml version=\"1.0\" encoding=\"UTF-8\"?><KLWZeugnisse><Programm>X</Programm><Programmversion>1"
             "</Programmversion><Klasse>4b</Klasse><Schuljahr>2020/2021</Schuljahr><Halbjahr>2</Halbjahr>"
             "<PGC>%1</PGC><Zeugnisse><Zeugnis><Name>Kraus</Name><Vorname>Ida</Vorname>"
             "<Geburtsdatum>2011-02-03T00:00:00</Geburtsdatum><Geschlecht>W</Geschlecht><Geburtsort>Celle</Geburtsort>"
             "<Faecher><Wert F=\"Note_DE\">2</Wert><Wert F=\"Text_DE\">Liest gern.</Wert><Wert F=\"Sonst\">x</Wert>"
             "</Faecher></Zeugnis></Zeugnisse></KLWZeugnisse>")
      .arg(pgc)
      .toUtf8();
}

class GradeFiles : public test::DataFixture {
 protected:
  const QString pw = QStringLiteral("geheim");

  // Opens an existing data file (typing its password) or creates it.
  void use(const QString& file) {
    dmData->DBClose();
    if (QFile::exists(file)) {
      klProg->AFileName = file;
      prompter.modal(test::filePassword(pw));
      dmData->DBOpen();
      ASSERT_TRUE(klProg->DBOpen);
    } else {
      create(file, pw);
    }
  }

  qint64 pupil(const QString& name, const QString& vorname, const QString& klasse, const QString& geb,
               const QString& g) {
    db::Query q(&dmData->DBConnection, "INSERT INTO Schueler (Name, Vorname, Klasse, Geburtsdatum, Geschlecht) "
                                       "VALUES (:N, :V, :K, :G, :S)");
    q.setParam("N", name);
    q.setParam("V", vorname);
    q.setParam("K", klasse);
    q.setParam("G", geb.isEmpty() ? QVariant() : QVariant(geb));
    q.setParam("S", g);
    EXPECT_TRUE(q.execute());
    return q.lastInsertId();
  }

  void seedSchool() {
    use(dir.file("schule.klwkd"));
    const qint64 a = pupil("Müller", "Jürgen", "5/1", "2012-03-04", "M");
    const qint64 b = pupil("Öztürk", "Aylin", "5-1", "2012-05-06", "W");
    const qint64 c = pupil("Groß", "Lena", "5a", "", "W");
    addNote(a, "DE", "2", 2020, 1, "E");
    addNote(a, "MA", "3-", 2020, 1);
    addNote(a, "AG", "", 2020, 1, {}, "Jürgen arbeitet gut.\r\nEr ist fleißig; \"sehr\" aufmerksam.");
    addNote(b, "DE", "1", 2020, 2, "G");
    addNote(b, "AG", "", 2020, 2, {}, "Aylin übt täglich.\nSchön: Größe\tund Maß.");
    addNote(c, "MA", "4", 2020, 2);
    pupil("Ohne", "Noten", "5a", "", "M");
  }

  // Every grade entry with its pupil, sorted.
  QStringList grades() {
    db::Query q(&dmData->DBConnection,
                "SELECT Schueler.Name, Schueler.Vorname, Schueler.Geburtsdatum, N.SJ, N.HJ, N.FachKZ, N.Note, N.Kurs, "
                "N.Text FROM Notensammlung N JOIN Schueler ON N.SID = Schueler.ID ORDER BY 1, 2, 4, 5, 6");
    QStringList rows = test::joinedRows(q);
    for (QString& r : rows) r.replace("\r\n", "\n");
    return rows;
  }
  int pupils() { return scalar("SELECT COUNT(*) FROM Schueler").toInt(); }

  struct Lauf {
    int gestaged = 0;
    int uebernommen = 0;
    QStringList abgelehnt;
    QStringList gruende;
  };
  // Reads the file into a new staging file and takes every staged row over.
  Lauf importiere(const QString& file, bool nurVorhandene = false, bool formatB = false, bool anfuegen = false) {
    Lauf lauf;
    TNotenStaging staging;
    EXPECT_TRUE(staging.create());
    TNotenLeser leser;
    leser.Staging = &staging;
    leser.FormatB = formatB;
    NotenImportDatei(leser, file);
    lauf.gestaged = staging.count();
    lauf.abgelehnt = leser.Abgelehnt;
    TNotenUebernahme t;
    t.NurVorhandene = nurVorhandene;
    t.Anfuegen = anfuegen;
    db::Query ids(&staging.connection(), "SELECT ID FROM KLW_Import_Notensammlung ORDER BY ID");
    QList<qint64> list;
    if (ids.open())
      for (; !ids.eof(); ids.next()) list << ids.valueAt(0).toLongLong();
    ids.close();
    for (qint64 id : list) {
      if (t.Uebernehmen(staging, id))
        ++lauf.uebernommen;
      else
        lauf.gruende << t.Grund;
    }
    return lauf;
  }

  bool exportiere(const QString& file) {
    QString fehler;
    const QString ext = QFileInfo(file).suffix();
    TNotenAuswahl alle;
    bool ok = false;
    if (ext == "db") ok = ExportNotenSQLite(file, alle, fehler);
    else if (ext == "dbf") ok = ExportNotenDBF(file, alle, fehler);
    else if (ext == "csv" || ext == "txt") ok = ExportNotenCSV(file, alle, fehler);
    else if (ext == "xlsx") ok = ExportNotenXLSX(file, alle, fehler);
    else if (ext == "klwkd") {
      QStringList f;
      ok = ExportKladdedatei(file, pw, {}, {}, f);
      fehler = f.join('\n');
    }
    EXPECT_TRUE(ok) << fehler.toStdString();
    return ok;
  }
};

}  // namespace

TEST_F(GradeFiles, EveryFormatCarriesGradesToAClassFileAndBack) {
  seedSchool();
  const QStringList original = grades();
  ASSERT_EQ(original.size(), 6);
  const int schuelerVorher = pupils();
  for (const QString ext : {"db", "dbf", "csv", "txt", "xlsx", "klwkd"}) {
    SCOPED_TRACE(ext.toStdString());
    use(dir.file("schule.klwkd"));
    const QString hin = dir.file("hin." + ext);
    ASSERT_TRUE(exportiere(hin));

    const QString klasse = dir.file("klasse-" + ext + ".klwkd");
    use(klasse);
    // A wrong password is asked for again; the file need not be chosen anew.
    if (ext == "klwkd") {
      prompter.modal(test::filePassword("falsch"));
      prompter.button(ui::mrOk);
      prompter.modal(test::filePassword(pw));
    }
    const Lauf rein = importiere(hin);
    if (ext == "klwkd") {
      EXPECT_TRUE(prompter.anyContains("Das Dateikennwort für \"hin.klwkd\" ist falsch."));
    }
    EXPECT_EQ(rein.gestaged, 6);
    EXPECT_EQ(rein.uebernommen, 6) << rein.gruende.join(", ").toStdString();
    EXPECT_EQ(grades().join('\n').toStdString(), original.join('\n').toStdString());
    EXPECT_EQ(pupils(), 3);  // a pupil without grades comes along only in a data file's own pupil table

    const QString zurueck = dir.file("zurueck." + ext);
    ASSERT_TRUE(exportiere(zurueck));
    use(dir.file("schule.klwkd"));
    if (ext == "klwkd") prompter.modal(test::filePassword(pw));
    const Lauf back = importiere(zurueck, true);
    EXPECT_EQ(back.uebernommen, 6) << back.gruende.join(", ").toStdString();
    EXPECT_EQ(grades().join('\n').toStdString(), original.join('\n').toStdString());
    EXPECT_EQ(pupils(), schuelerVorher);
  }
}

TEST_F(GradeFiles, WorkbookHoldsHeaderAndEveryEntry) {
  seedSchool();
  const QString file = dir.file("noten.xlsx");
  ASSERT_TRUE(exportiere(file));
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(file));
  QByteArray strings;
  ASSERT_TRUE(zip.read(zip.indexOf("xl/sharedStrings.xml"), strings, 1 << 20));
  const QString text = QString::fromUtf8(strings);
  for (const char* s : {"Fachgruppe", "Müller", "Öztürk", "Aylin übt täglich.", "3-"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s;
  QByteArray sheet;
  ASSERT_TRUE(zip.read(zip.indexOf("xl/worksheets/sheet1.xml"), sheet, 1 << 20));
  EXPECT_EQ(sheet.count("<row "), 7);
  EXPECT_TRUE(sheet.contains("<v>2020</v>"));  // the school year is a number
}

// What a spreadsheet program would change: a class with a leading zero, a birth date before 1970, a
// pupil without number or year level.
TEST_F(GradeFiles, EveryFormatKeepsThePupilsValuesAsTheyAre) {
  use(dir.file("schule.klwkd"));
  const qint64 a = pupil("Ödön", "Zoë", "07", "1965-07-01", "M");
  addNote(a, "DE", "2-", 2024, 1);
  const qint64 b = pupil("Ohne", "Nummer", "5a", "", "W");
  addNote(b, "MA", "1+", 2024, 1);
  ASSERT_TRUE(dmData->DBConnection.exec(QStringLiteral("UPDATE Schueler SET SNR = 42, Stufe = 7 WHERE ID = %1").arg(a)));

  ASSERT_TRUE(exportiere(dir.file("noten.csv")));
  QFile csv(dir.file("noten.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray text = csv.readAll();
  // Texts a spreadsheet would make numbers of are quoted, so that one told to take quoted fields as text
  // keeps the class's zero and the grades; number and date columns are not.
  EXPECT_TRUE(text.contains("42;\xC3\x96" "d\xC3\xB6n;Zo\xC3\xAB;M;01.07.1965;;\"07\";2024;1;;DE;;\"2-\";")) << text.constData();
  EXPECT_TRUE(text.contains(";\"5a\";2024;1;;MA;;\"1+\";")) << text.constData();

  ASSERT_TRUE(exportiere(dir.file("noten.xlsx")));
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(dir.file("noten.xlsx")));
  QByteArray strings, sheet;
  ASSERT_TRUE(zip.read(zip.indexOf("xl/sharedStrings.xml"), strings, 1 << 20));
  ASSERT_TRUE(zip.read(zip.indexOf("xl/worksheets/sheet1.xml"), sheet, 1 << 20));
  // The birth date is a date cell (days since 30.12.1899) and the pupil number a number, not texts.
  EXPECT_FALSE(strings.contains("01.07.1965"));
  EXPECT_TRUE(sheet.contains(QStringLiteral("<v>%1</v>").arg(QDate(1899, 12, 30).daysTo(QDate(1965, 7, 1))).toUtf8()))
      << sheet.constData();
  EXPECT_FALSE(strings.contains("<t>42</t>"));
  EXPECT_TRUE(sheet.contains("<v>42</v>"));
  EXPECT_TRUE(strings.contains("<t>2-</t>") && strings.contains("<t>1+</t>"));

  ASSERT_TRUE(exportiere(dir.file("noten.db")));
  db::Connection file;
  ASSERT_TRUE(file.open(dir.file("noten.db"), QString(), false));
  db::Query q(&file, "SELECT quote(SNR), quote(SSTUFE), SKLASSE, SGEBDATUM, Note FROM Notensammlung ORDER BY SNAME");
  EXPECT_EQ(test::joinedRows(q), QStringList({"NULL|NULL|5a||1+", "42|7|07|1965-07-01|2-"}));
}

TEST_F(GradeFiles, FailedWriteLeavesNoFileAndReportsIt) {
  seedSchool();
  QString fehler;
  const QString inFehlendemOrdner = dir.file("fehlt/noten.db");
  EXPECT_FALSE(ExportNotenSQLite(inFehlendemOrdner, {}, fehler));
  EXPECT_FALSE(fehler.isEmpty());
  EXPECT_FALSE(QFile::exists(inFehlendemOrdner));
  QStringList f;
  const QString kd = dir.file("fehlt/klasse.klwkd");
  EXPECT_FALSE(ExportKladdedatei(kd, pw, {}, {}, f));
  EXPECT_FALSE(QFile::exists(kd));
  EXPECT_FALSE(ExportKladdedatei(dir.file("x.klwkd"), {}, {}, {}, f));
  EXPECT_EQ(f, QStringList{"Dateikennwort fehlt"});
  EXPECT_FALSE(QFile::exists(dir.file("x.klwkd")));
}

TEST_F(GradeFiles, FormatARulesOfTheHeaderLine) {
  use(dir.file("schule.klwkd"));
  struct Fall {
    const char* inhalt;
    int rows;
    const char* check;  // SQL on the staging table, compared with expect
    const char* expect;
  } faelle[] = {
      {"Name;Vorname;SJ;HJ;FachKZ;Note\nMuster;Anna;2020;2;DE;2\n", 1, "SELECT Gruppe || '|' || IFNULL(Geburtsdatum,'-') FROM KLW_Import_Notensammlung", "|-"},
      {"NAME;VORNAME;SJ;HJ;FACHKZ;NOTE;TEXT\nMuster;Anna;2020;2;DE;;gut\n", 1, "SELECT Text FROM KLW_Import_Notensammlung", "gut"},
      {"SNR;id;Name;Vorname;SJ;HJ;FachKZ;Note\n5;7;Muster;Anna;2020;2;DE;2\n", 1, "SELECT SNR FROM KLW_Import_Notensammlung", "7"},
      {"Name\tVorname\tSJ\tHJ\tFachKZ\tNote\nMuster\tAnna\t2020\t2\tDE\t2\n", 1, "SELECT Vorname FROM KLW_Import_Notensammlung", "Anna"},
      {"Name;;Vorname;SJ;HJ;FachKZ;Note\nMuster;Anna;2020;2;DE;2\n", 1, "SELECT Vorname FROM KLW_Import_Notensammlung", "Anna"},
      {"\"Name\";\"Vorname\";SJ;HJ;FachKZ;Note\n\"Mus\"\"ter\";\"An;na\";2020;2;DE;2\n", 1,
       "SELECT Name || '/' || Vorname FROM KLW_Import_Notensammlung", "Mus\"ter/An;na"},
      {"Name;Vorname;SJ;HJ;FachKZ;Note\nName;Anna;2020;2;DE;2\nMuster;;2020;2;DE;2\nMuster;Anna;x;2;DE;2\n", 0, nullptr, nullptr},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.inhalt);
    const QString file = writeFile(dir.file("a.csv"), f.inhalt);
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    TNotenLeser leser;
    leser.Staging = &staging;
    ASSERT_TRUE(NotenImportDatei(leser, file));
    EXPECT_EQ(staging.count(), f.rows);
    if (f.check) {
      EXPECT_EQ(test::scalar(staging.connection(), f.check).toString(), QString::fromUtf8(f.expect));
    }
    if (f.rows == 0) {
      // The "Name" line is a header read as data and is not listed; the other two are, with reasons.
      EXPECT_EQ(leser.Abgelehnt, (QStringList{"Zeile 3: Name oder Vorname fehlt", "Zeile 4: Schuljahr fehlt"}));
    }
  }
}

// The grade CSV export opened in Calc, two grades changed and saved as CSV with Calc's commas
// (tests/data/libreoffice/noten_calc.csv: "1" of Groß in DE made "2", and "3-" typed for Müller in SG,
// which Calc stores as the number -3).
TEST_F(GradeFiles, AGradeTableSavedByCalcWithCommasIsRead) {
  use(dir.file("schule.klwkd"));
  TNotenStaging staging;
  ASSERT_TRUE(staging.create());
  TNotenLeser leser;
  leser.Staging = &staging;
  ASSERT_TRUE(NotenImportDatei(leser, test::dataFile("libreoffice/noten_calc.csv")));
  EXPECT_EQ(leser.Verworfen, "");
  // The number is no grade: refused with its row and value, not taken as "3".
  EXPECT_EQ(leser.Abgelehnt.join('\n').toStdString(), "Zeile 5: „-3“ ist keine Note der Notenskala");
  EXPECT_EQ(staging.count(), 23);
  EXPECT_EQ(test::scalar(staging.connection(), "SELECT group_concat(Name || ',' || Vorname || ',' || FachKZ || ',' || Note, '|') "
                                                "FROM KLW_Import_Notensammlung WHERE Name IN ('Groß', 'Müller', 'Nguyễn')")
                .toString()
                .toStdString(),
            "Groß,Anna,DE,2|Groß,Anna,SG,3|Müller,Jürgen,DE,4|Nguyễn,Thị Lan,DE,2|Nguyễn,Thị Lan,SG,3");
}

TEST_F(GradeFiles, FormatBWithFiftySubjectGroups) {
  use(dir.file("schule.klwkd"));
  // Grades are taken only for subjects the data file knows.
  for (int k = 0; k < 50; ++k)
    ASSERT_TRUE(dmData->DBConnection.exec(QStringLiteral("INSERT INTO Faecher (Name, Gruppe) VALUES ('F%1', 'PF')").arg(k)));
  QByteArray line = "Muster;Anna;17;;;15.01.2021";
  for (int k = 0; k < 50; ++k) line += ";F" + QByteArray::number(k) + ";" + QByteArray::number(k % 6 + 1) + ";x";
  QByteArray inhalt = "Kopf\n" + line + "\nBerg;Tom;1;;;15.08.2021;DE;2;x\nBerg;Tim;1;;;15.07.2021;DE;3;x\nLeer;Eva;1;;;kein Datum;DE;1;x\n";
  // One more group than the format has is not read.
  inhalt += "Viel;Max;1;;;15.01.2021" + QByteArray(";;;").repeated(50) + ";EN;1;x\n";
  const QString file = writeFile(dir.file("b.txt"), inhalt);
  TNotenStaging staging;
  ASSERT_TRUE(staging.create());
  TNotenLeser leser;
  leser.Staging = &staging;
  leser.FormatB = true;
  ASSERT_TRUE(NotenImportDatei(leser, file));
  EXPECT_EQ(test::scalar(staging.connection(), "SELECT COUNT(*) FROM KLW_Import_Notensammlung WHERE Name='Muster' "
                                               "AND SJ=2020 AND HJ=1 AND Gruppe='PF'").toInt(), 50);
  EXPECT_EQ(test::scalar(staging.connection(), "SELECT Note FROM KLW_Import_Notensammlung WHERE FachKZ='F49'").toString(), "2");
  EXPECT_EQ(test::scalar(staging.connection(), "SELECT SJ || '-' || HJ FROM KLW_Import_Notensammlung WHERE Vorname='Tom'").toString(), "2021-1");
  EXPECT_EQ(test::scalar(staging.connection(), "SELECT SJ || '-' || HJ FROM KLW_Import_Notensammlung WHERE Vorname='Tim'").toString(), "2020-2");
  EXPECT_EQ(staging.count(), 52);
  EXPECT_TRUE(leser.Abgelehnt.contains("Zeile 5, Fach DE: Schuljahr fehlt"));
  EXPECT_TRUE(leser.Abgelehnt.contains("Zeile 6: keine Note"));
}

TEST_F(GradeFiles, StagingLivesInAFolderOfTheRunAndLeftoversGo) {
  use(dir.file("schule.klwkd"));
  QString file;
  {
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    file = staging.fileName();
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo(file).absolutePath().startsWith(QDir(klProg->TMPDir).filePath("Notenimport-")));
  }
  EXPECT_FALSE(QFileInfo::exists(QFileInfo(file).absolutePath()));
  // A crashed run's folder goes at the next start.
  const QString alt = QDir(klProg->TMPDir).filePath("Notenimport-99999999");
  ASSERT_TRUE(QDir().mkpath(alt));
  writeFile(QDir(alt).filePath("KLW_KDQ_Import_Notensammlung-1.db"), "x");
  TNotenStaging::RemoveLeftovers(klProg->TMPDir);
  EXPECT_FALSE(QFileInfo::exists(alt));
}

TEST_F(GradeFiles, GradeArchives) {
  use(dir.file("schule.klwkd"));
  const QString stale = QDir(QDir::tempPath()).filePath("KLW_TMP/KLW_Zeugnisnoten.xml");
  struct Fall {
    const char* name;
    QList<ZipEintrag> entries;
    QByteArray comment;
    QStringList answers;  // typed passwords
    int rows;
  } faelle[] = {
      {"encrypted", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}, {"bild.png", "PNG", "pw1"}}, "KLW VXNX-Datei", {"pw1"}, 2},
      {"plain", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), {}}}, "KLW VXNX-Datei", {}, 2},
      {"wrong password, asked again", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}}, "KLW VXNX-Datei", {"falsch", "pw1"}, 2},
      {"wrong password, then cancelled", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}}, "KLW VXNX-Datei", {"falsch", ""}, 0},
      {"comment differs", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), {}}}, "KLW VXNX-Dateo", {}, 0},
      {"wrong PGC", {{"KLW_Zeugnisnoten.xml", zeugnisXml("KLWZGX"), {}}}, "KLW VXNX-Datei", {}, 0},
      {"entry missing", {{"anders.xml", zeugnisXml(), {}}}, "KLW VXNX-Datei", {}, 0},
      {"other entry under another password", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}, {"b", "x", "pw2"}}, "KLW VXNX-Datei", {"pw1"}, 0},
      {"unencrypted entry beside", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}, {"b", "x", {}}}, "KLW VXNX-Datei", {"pw1"}, 0},
      {"path entry", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), {}}, {"../x", "boese", {}}, {"sub/y", "boese", {}}}, "KLW VXNX-Datei", {}, 2},
  };
  // What an earlier import might have left behind must never be read.
  writeFile(stale, zeugnisXml());
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString file = dir.file("sub/noten.vxnx");
    QDir().mkpath(dir.file("sub"));
    ASSERT_TRUE(writeZip(file, f.entries, f.comment));
    // An empty answer cancels the prompt; each answer after the first follows the "wrong password" box.
    for (int i = 0; i < f.answers.size(); ++i) {
      if (i > 0) prompter.button(ui::mrOk);
      if (f.answers[i].isEmpty())
        prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
      else
        prompter.modal(test::typePassword(f.answers[i], "Dateikennwort"));
    }
    const int shownBefore = prompter.count("task");
    if (!f.rows) prompter.button(ui::mrOk);
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    TNotenLeser leser;
    leser.Staging = &staging;
    NotenImportDatei(leser, file);
    EXPECT_EQ(staging.count(), f.rows);
    EXPECT_EQ(prompter.count("task") - shownBefore, f.rows ? 0 : 1);
    if (f.rows) {
      EXPECT_EQ(test::scalar(staging.connection(), "SELECT Text || '|' || Gruppe || '|' || FachName || '|' || Klasse || '|' "
                                                   "|| SJ || '|' || Geburtsdatum FROM KLW_Import_Notensammlung WHERE Text <> ''")
                    .toString(),
                "Liest gern.|TEXT|Text_DE|4b|2020|2011-02-03");
      EXPECT_EQ(leser.Abgelehnt, QStringList{"Zeugnis 1, Sonst: Fach fehlt"});
    }
    EXPECT_FALSE(QFile::exists(dir.file("x")));
    EXPECT_FALSE(QFile::exists(dir.file("sub/sub/y")));
    EXPECT_FALSE(QFile::exists(QDir(QDir::tempPath()).filePath("x")));
  }
  QFile::remove(stale);
}

// A damaged archive answers the right password with what it is, once, instead of "falsch" again and
// again: a password that opens another entry is right, and one typed the same twice is not asked a
// third time.
TEST_F(GradeFiles, ADamagedArchiveIsNotToldAsAWrongPassword) {
  use(dir.file("schule.klwkd"));
  const struct {
    const char* name;
    QList<ZipEintrag> entries;
    QStringList answers;
  } faelle[] = {
      {"another entry opens", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}, {"bild.png", "PNG", "pw1"}}, {"pw1"}},
      {"the only entry", {{"KLW_Zeugnisnoten.xml", zeugnisXml(), "pw1"}}, {"pw1", "pw1"}},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString file = dir.file("kaputt.vxnx");
    ASSERT_TRUE(writeZip(file, f.entries, "KLW VXNX-Datei"));
    // The password check of the first entry (after its AES salt) is damaged.
    QByteArray bytes = test::bytesOf(file);
    const auto u16 = [&bytes](int AAt) { return quint8(bytes[AAt]) | quint8(bytes[AAt + 1]) << 8; };
    const int daten = 30 + u16(26) + u16(28);
    bytes[daten + 16] = char(bytes[daten + 16] ^ 0x5A);
    bytes[daten + 17] = char(bytes[daten + 17] ^ 0xA5);
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    for (int i = 0; i < f.answers.size(); ++i) {
      if (i > 0) prompter.button(ui::mrOk);
      prompter.modal(test::typePassword(f.answers[i], "Dateikennwort"));
    }
    prompter.button(ui::mrOk);
    const int tasksBefore = prompter.count("task");
    const size_t shownBefore = prompter.shown().size();
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    TNotenLeser leser;
    leser.Staging = &staging;
    NotenImportDatei(leser, file);
    EXPECT_EQ(staging.count(), 0);
    EXPECT_EQ(prompter.count("task") - tasksBefore, 1);
    EXPECT_TRUE(prompter.last().content.contains("beschädigt")) << prompter.last().content.toStdString();
    int falsch = 0;
    for (size_t i = shownBefore; i < prompter.shown().size(); ++i)
      falsch += prompter.shown()[i].instruction.contains("ist falsch") || prompter.shown()[i].content.contains("ist falsch");
    EXPECT_EQ(falsch, f.answers.size() - 1);
  }
}

TEST_F(GradeFiles, PerClassFilesNeverShareANameAndHoldTheirClassOnly) {
  EXPECT_EQ(KladdeDateinamen({"5-1", "5/1", "5A", "5a", "../x", "<AB>"}, 2020, 1),
            (QStringList{"Zeugnisnoten 2020-1 Klasse 5-1.klwkd", "Zeugnisnoten 2020-1 Klasse 5-1 (2).klwkd",
                         "Zeugnisnoten 2020-1 Klasse 5A.klwkd", "Zeugnisnoten 2020-1 Klasse 5a (2).klwkd",
                         "Zeugnisnoten 2020-1 Klasse ---x.klwkd", "Zeugnisnoten 2020-1 Klasse -AB-.klwkd"}));
  seedSchool();
  db::Query s(&dmData->DBConnection, "INSERT INTO Einstellungen (Kategorie, Name, VS) VALUES ('PROTOKOLL', 'x', 'geheim'), ('Schule', 'Name', 'GS')");
  ASSERT_TRUE(s.execute());
  // Each pupil's kept classes of earlier half-years go with him.
  ASSERT_TRUE(dmData->DBConnection.exec("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) "
                                        "SELECT ID, 2019, 2, '4' || substr(Klasse, 2), 4 FROM Schueler"));
  const QStringList namen = KladdeDateinamen({"5-1", "5/1"}, 2020, 1);
  QStringList fehler;
  ASSERT_TRUE(ExportKladdedatei(dir.file(namen[0]), pw, "5-1", {}, fehler)) << fehler.join(',').toStdString();
  ASSERT_TRUE(ExportKladdedatei(dir.file(namen[1]), pw, "5/1", {}, fehler)) << fehler.join(',').toStdString();
  const int faecher = scalar("SELECT COUNT(*) FROM Faecher").toInt();
  const QList<std::tuple<QString, QString, int>> erwartet{{namen[0], "Öztürk", 2}, {namen[1], "Müller", 3}};
  for (const auto& [name, schueler, noten] : erwartet) {
    SCOPED_TRACE(name.toStdString());
    use(dir.file(name));
    EXPECT_EQ(scalar("SELECT group_concat(Name) FROM Schueler").toString(), schueler);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), noten);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE SID NOT IN (SELECT ID FROM Schueler)").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SchuelerHalbjahre h JOIN Schueler s ON s.ID=h.SID "
                     "WHERE h.SJ=2019 AND h.HJ=2 AND h.Klasse='4' || substr(s.Klasse, 2)").toInt(),
              scalar("SELECT COUNT(*) FROM Schueler").toInt());
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SchuelerHalbjahre WHERE SID NOT IN (SELECT ID FROM Schueler)").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Faecher").toInt(), faecher);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND VS='geheim'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT VS FROM Einstellungen WHERE Kategorie='Schule' AND Name='Name'").toString(), "GS");
  }
}

// The school office splits the school file while a colleague works in it: opened here for reading only,
// it still gives every class its file, and stays as it was.
TEST_F(GradeFiles, PerClassFilesAreMadeWhileAnotherProgramWorksInTheSchoolFile) {
  seedSchool();
  const QString schule = dir.file("schule.klwkd");
  dmData->DBClose();
  {
    QFile mark(sys::useLockName(schule));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
    mark.write("Benutzer=sekretariat\nRechner=buero-pc\nMaschine=anderswo\nProzess=4711\n"
               "Seit=2026-12-14T12:05:00Z\nKennung=fremd\n");
  }
  const QByteArray before = test::bytesOf(schule);
  klProg->AFileName = schule;
  prompter.button(ui::mrCustom1).modal(test::filePassword(pw));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_TRUE(klProg->ReadOnly);
  const QStringList klassen{"5/1", "5a"};
  const QStringList namen = KladdeDateinamen(klassen, 2020, 1);
  for (int i = 0; i < klassen.size(); ++i) {
    QStringList fehler;
    EXPECT_TRUE(ExportKladdedatei(dir.file(namen[i]), pw, klassen[i], {}, fehler)) << fehler.join(',').toStdString();
  }
  // Still nothing goes into the school file itself.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
  dmData->DBClose();
  EXPECT_EQ(test::bytesOf(schule), before);
  QFile::remove(sys::useLockName(schule));
  use(dir.file(namen[0]));
  EXPECT_EQ(grades().size(), 3);
  use(dir.file(namen[1]));
  EXPECT_EQ(scalar("SELECT group_concat(Name, ',') FROM (SELECT Name FROM Schueler ORDER BY Name)").toString(), "Groß,Ohne");
}

TEST_F(GradeFiles, UnknownPupilsAndTheTakeOverRules) {
  use(dir.file("schule.klwkd"));
  const qint64 id = pupil("Berg", "Tom", "5a", "2012-01-02", "M");
  addNote(id, "de", "3", 2020, 1, {}, "");
  pupil("Zwilling", "Max", "5a", "", "M");
  pupil("Zwilling", "Max", "5b", "", "M");
  const QString file = writeFile(dir.file("n.csv"),
                                 "Name;Vorname;Geschlecht;Geburtsort;SJ;HJ;FachKZ;Note;Text\n"
                                 "BERG;tom;M;;2020;1;DE;2;Neu\n"
                                 "Neu;Nina;w;Celle;2020;1;MA;sehr gut;\n"
                                 "Neu;Nina;w;Celle;2020;1;FTG;0;\n"
                                 "Zwilling;Max;M;;2020;1;DE;1;\n"
                                 "Ohne;Jahr;M;;;1;DE;1;\n");
  const int vorher = pupils();
  Lauf nur = importiere(file, true);
  EXPECT_EQ(nur.gestaged, 4);
  EXPECT_EQ(nur.uebernommen, 1);
  EXPECT_EQ(nur.gruende, (QStringList{"Schüler nicht vorhanden", "Schüler nicht vorhanden", "mehrere Schüler dieses Namens"}));
  EXPECT_EQ(nur.abgelehnt, QStringList{"Zeile 6: Schuljahr fehlt"});
  EXPECT_EQ(pupils(), vorher);
  // The existing entry "de" was found without regard to case and took the new key.
  EXPECT_EQ(scalar("SELECT FachKZ || '|' || Note || '|' || Note_N || '|' || Text FROM Notensammlung WHERE SID=" +
                   QString::number(id)).toString(),
            "DE|2|2|Neu");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), 1);

  Lauf alle = importiere(file, false, false, true);
  EXPECT_EQ(alle.uebernommen, 3);
  EXPECT_EQ(pupils(), vorher + 1);
  EXPECT_EQ(scalar("SELECT Geschlecht || '|' || Geburtsort FROM Schueler WHERE Name='Neu'").toString(), "W|Celle");
  EXPECT_TRUE(scalar("SELECT Note_N FROM Notensammlung WHERE FachKZ='MA'").isNull());
  // No absence is a count of 0 (a grade 0 is none of the scale).
  EXPECT_EQ(scalar("SELECT Note_N FROM Notensammlung WHERE FachKZ='FTG'").toInt(), 0);
  // The file's text is stored already: reading it again with "append" does not double it.
  EXPECT_EQ(scalar("SELECT Text FROM Notensammlung WHERE SID=" + QString::number(id)).toString(), "Neu");
  // Appending to an empty text adds no blank.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE Text LIKE ' %'").toInt(), 0);
  EXPECT_EQ(scalar("SELECT Gruppe FROM Notensammlung WHERE FachKZ='FTG'").toString().isEmpty(), false);

  // Another text is appended after a blank, once however often its file is read.
  const QString dazu = writeFile(dir.file("dazu.csv"), "Name;Vorname;Geschlecht;Geburtsort;SJ;HJ;FachKZ;Note;Text\n"
                                                       "Berg;Tom;M;;2020;1;DE;2;Liest gern Neu\n");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(importiere(dazu, true, false, true).uebernommen, 1);
    EXPECT_EQ(scalar("SELECT Text FROM Notensammlung WHERE SID=" + QString::number(id)).toString(), "Neu Liest gern Neu");
  }
}

TEST(NotenText, AppendedOnceAsWholeWords) {
  EXPECT_EQ(NotenTextAnfuegen("", "Neu"), "Neu");
  EXPECT_EQ(NotenTextAnfuegen("Alt", ""), "Alt");
  EXPECT_EQ(NotenTextAnfuegen("Alt", "Neu"), "Alt Neu");
  EXPECT_EQ(NotenTextAnfuegen("Alt Neu", "Neu"), "Alt Neu");
  EXPECT_EQ(NotenTextAnfuegen("Neu", "Neu"), "Neu");
  EXPECT_EQ(NotenTextAnfuegen("Altneu", "neu"), "Altneu neu");  // the end of a word is no text of its own
}

TEST_F(GradeFiles, ALockedPupilsEntriesStayAsTheyAre) {
  use(dir.file("schule.klwkd"));
  const qint64 id = pupil("Berg", "Tom", "5a", "2012-01-02", "M");
  addNote(id, "DE", "3", 2020, 1, {}, "Alt");
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET MLock = 1 WHERE ID = " + QString::number(id)));
  const QString file = writeFile(dir.file("n.csv"),
                                 "Name;Vorname;Geschlecht;Geburtsort;SJ;HJ;FachKZ;Note;Text\n"
                                 "Berg;Tom;M;;2020;1;DE;1;Neu\n"
                                 "Berg;Tom;M;;2020;1;MA;2;\n");
  const Lauf lauf = importiere(file, true);
  EXPECT_EQ(lauf.uebernommen, 0);
  EXPECT_EQ(lauf.gruende, (QStringList{"Schüler gesperrt", "Schüler gesperrt"}));
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ || Note || Text) FROM Notensammlung").toString(), "DE3Alt");
}

TEST_F(GradeFiles, StagingIsPrivateEncryptedAndRemoved) {
  use(dir.file("schule.klwkd"));
  QString name;
  {
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    name = staging.fileName();
    TNotenZeile z;
    z.Name = "Geheim";
    z.Vorname = "Anna";
    z.SJ = 2020;
    z.HJ = 1;
    z.FachKZ = "DE";
    z.Note = "1";
    ASSERT_TRUE(staging.add(z));
    EXPECT_FALSE(test::isPlainSqlite(name));
    EXPECT_FALSE(test::bytesOf(name).contains("Geheim"));
    EXPECT_EQ(QFileInfo(QFileInfo(name).absolutePath()).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    EXPECT_EQ(QFileInfo(name).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    TNotenStaging zweite;
    ASSERT_TRUE(zweite.create());
    EXPECT_NE(zweite.fileName(), name);
    EXPECT_EQ(zweite.count(), 0);
  }
  EXPECT_FALSE(QFile::exists(name));
}

TEST_F(GradeFiles, DBaseFieldAlternativesAndCodePages) {
  use(dir.file("schule.klwkd"));
  const QList<files::DbfField> felder{{"NAMENSPRAE", 'C', 10, 0}, {"ZUNAME", 'C', 20, 0}, {"VORNAME", 'C', 20, 0},
                                      {"Sex", 'C', 10, 0},        {"Schuljahr", 'N', 4, 0}, {"Halbjahr", 'N', 1, 0},
                                      {"Fach", 'C', 6, 0},        {"Note", 'C', 4, 0},   {"Text", 'M', 10, 0},
                                      {"Stufe", 'C', 3, 0}};
  for (const bool ansi : {false, true}) {
    SCOPED_TRACE(ansi ? "ANSI" : "OEM");
    const QString file = dir.file(ansi ? "ansi.dbf" : "oem.dbf");
    files::DbfWriter w;
    w.encode = ansi ? files::toCp1252 : files::toCp850;
    ASSERT_TRUE(w.create(file, felder));
    ASSERT_TRUE(w.append({"von", "Berg", "Jörg", "Junge", 2020, 1, "DE", "2", "(MEMO)", "x"}));
    ASSERT_TRUE(w.append({"", "Groß", "Änne", "x", 2020, 1, "MA", "", "Übt viel.", "-3"}));
    ASSERT_TRUE(w.append({"", "Ohne", "Jahr", "M", 0, 1, "MA", "1", "", "5"}));
    ASSERT_TRUE(w.close());
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    TNotenLeser leser;
    leser.Staging = &staging;
    leser.DbfAnsi = ansi;
    ASSERT_TRUE(NotenImportDatei(leser, file));
    db::Query q(&staging.connection(), "SELECT Name, Vorname, Geschlecht, Text, IFNULL(Stufe, '-') FROM "
                                       "KLW_Import_Notensammlung ORDER BY ID");
    EXPECT_EQ(test::joinedRows(q), (QStringList{"von Berg|Jörg|M||-", "Groß|Änne|W|Übt viel.|-"}));
    EXPECT_EQ(leser.Abgelehnt, QStringList{"Datensatz 3: Schuljahr fehlt"});
  }
}

// Code page 850 lacks typographic quotes and many letters: what the table writes as "?" is said after
// the export, naming the pupils, and so is every value cut to its field; a table that holds everything
// says nothing.
TEST_F(GradeFiles, ADBaseExportSaysWhichPupilsLostCharacters) {
  seedSchool();
  QString fehler, hinweis = "alt";
  ASSERT_TRUE(ExportNotenDBF(dir.file("ohne.dbf"), {}, fehler, &hinweis)) << fehler.toStdString();
  EXPECT_EQ(hinweis, "");
  const qint64 d = pupil("Nguyễn", "Mai", "5a", "", "W");
  addNote(d, "DE", "2", 2020, 1);
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Notensammlung SET Text = 'Sie liest „gern“ – und viel.' WHERE "
                                        "Text LIKE 'Aylin%'"));
  ASSERT_TRUE(ExportNotenDBF(dir.file("mit.dbf"), {}, fehler, &hinweis)) << fehler.toStdString();
  EXPECT_TRUE(hinweis.startsWith("Eine dBase-Datei kennt nur die Zeichen der Codepage 850: In den Einträgen von 2 "
                                 "Schülern stehen deshalb „?“ statt einzelner Zeichen ("))
      << hinweis.toStdString();
  EXPECT_TRUE(hinweis.contains("Öztürk, Aylin")) << hinweis.toStdString();
  EXPECT_TRUE(hinweis.contains("Nguyễn, Mai")) << hinweis.toStdString();

  // A value longer than its field is cut there (a memo is not): each one is named with its entry.
  addNote(d, "KU", "sehr gut, mit besonderem Lob", 2020, 1);
  ASSERT_TRUE(ExportNotenDBF(dir.file("lang.dbf"), {}, fehler, &hinweis)) << fehler.toStdString();
  EXPECT_TRUE(hinweis.endsWith("Die Felder einer dBase-Datei haben eine feste Länge: 1 Wert wurde deshalb gekürzt "
                               "gespeichert:\nNguyễn, Mai (KU 2020/1): NOTE (20 von 28 Zeichen)\nAls CSV-, XML- oder "
                               "Excel-Datei bleiben sie vollständig."))
      << hinweis.toStdString();
}

TEST_F(GradeFiles, GradeTablesOfOtherFiles) {
  use(dir.file("schule.klwkd"));
  // A grade table without a required column names it and stages nothing.
  {
    db::Connection c;
    ASSERT_TRUE(c.open(dir.file("ohne.db"), {}, true));
    ASSERT_TRUE(c.exec("CREATE TABLE Notensammlung (SNAME TEXT, SVORNAME TEXT, SJ INTEGER, HJ INTEGER, FachKZ TEXT, "
                       "Note TEXT, Text TEXT); INSERT INTO Notensammlung VALUES ('A', 'B', 2020, 1, 'DE', '1', '')"));
  }
  prompter.button(ui::mrOk);
  Lauf ohne = importiere(dir.file("ohne.db"));
  EXPECT_EQ(ohne.gestaged, 0);
  EXPECT_TRUE(prompter.anyContains("keine Spalte \"SGESCHLECHT\""));
  // A file without grade table.
  {
    db::Connection c;
    ASSERT_TRUE(c.open(dir.file("leer.sqlite"), {}, true));
    ASSERT_TRUE(c.exec("CREATE TABLE x (a)"));
  }
  prompter.button(ui::mrOk);
  EXPECT_EQ(importiere(dir.file("leer.sqlite")).gestaged, 0);
  EXPECT_TRUE(prompter.anyContains("Die ausgewählte Datei enthält keine verwendbaren Daten."));
  // A data file's entries whose pupil is missing are not staged.
  const qint64 id = pupil("Berg", "Tom", "5a", "", "M");
  addNote(id, "DE", "2", 2020, 1);
  QStringList fehler;
  ASSERT_TRUE(ExportKladdedatei(dir.file("k.klwkd"), pw, {}, {}, fehler));
  {
    db::Connection c;
    ASSERT_TRUE(c.open(dir.file("k.klwkd"), pw));
    ASSERT_TRUE(c.exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (9999, 2020, 1, 'MA', '3')"));
  }
  prompter.modal(test::filePassword(pw));
  EXPECT_EQ(importiere(dir.file("k.klwkd")).gestaged, 1);
  // A cancelled password prompt reads nothing and says nothing.
  const int shown = prompter.count();
  prompter.modal(test::cancelDialog);
  EXPECT_EQ(importiere(dir.file("k.klwkd")).gestaged, 0);
  EXPECT_EQ(prompter.count() - shown, 1);
}

// The hidden files beside the open data file after a failed export: only the data file's own mark of
// use, nothing the export left.
QStringList nurDieMarkeDerDatendatei() { return {QFileInfo(sys::useLockName(klProg->AFileName)).fileName()}; }

TEST_F(GradeFiles, AFailedTableLeavesTheEarlierFileAndNoOther) {
  seedSchool();
  const QString ziel = dir.file("klasse.klwkd");
  QStringList fehler;
  ASSERT_TRUE(ExportKladdedatei(ziel, pw, "5a", {}, fehler));
  const QByteArray vorher = test::bytesOf(ziel);
  // A table whose rows the new file cannot take.
  ASSERT_TRUE(dmData->DBConnection.exec("DROP TABLE Textbausteingruppen; CREATE TABLE Textbausteingruppen (ID TEXT, Name TEXT); "
                                        "INSERT INTO Textbausteingruppen VALUES ('x', 'y')"));
  prompter.button(ui::mrOk);  // the data module shows the database's own failure
  EXPECT_FALSE(ExportKladdedatei(ziel, pw, {}, {}, fehler));
  EXPECT_EQ(fehler, QStringList{"Fehler beim Export der Textbausteinsammlung"});
  EXPECT_EQ(test::bytesOf(ziel), vorher);
  EXPECT_EQ(QDir(dir.path()).entryList(QStringList{".*", "*.tmp*"}, QDir::Files | QDir::Hidden), nurDieMarkeDerDatendatei());
  // The data file itself is as it was: no file stays attached, nothing was written into it.
  db::Query dbs(&dmData->DBConnection, "PRAGMA database_list");
  EXPECT_EQ(test::joinedRows(dbs).size(), 1);
}

// A failed part is named in German as written, umlauts and all.
TEST_F(GradeFiles, AFailedPartIsNamedWithItsUmlauts) {
  seedSchool();
  ASSERT_TRUE(dmData->DBConnection.exec("DROP TABLE Faecher; CREATE TABLE Faecher (ID TEXT, Name TEXT); "
                                        "INSERT INTO Faecher VALUES ('x', 'y')"));
  prompter.button(ui::mrOk);  // the data module shows the database's own failure
  QStringList fehler;
  EXPECT_FALSE(ExportKladdedatei(dir.file("klasse.klwkd"), pw, {}, {}, fehler));
  EXPECT_EQ(fehler, QStringList{"Fehler beim Export der Fächerliste"});
}

// A program that reads the data file only (another program works in it) still writes class files: only
// the new file is written, and the data file stays read-only and as it was.
TEST_F(GradeFiles, AReadOnlyDataFileStillGivesAClassFile) {
  seedSchool();
  const QString grund = QStringLiteral("Die Datei wird von einem anderen Programm benutzt.");
  dmData->DBConnection.setReadOnlyReason(grund);
  const QByteArray vorher = test::bytesOf(klProg->AFileName);
  const QString ziel = dir.file("klasse.klwkd");
  QStringList fehler;
  EXPECT_TRUE(ExportKladdedatei(ziel, pw, "5a", {}, fehler)) << fehler.join(',').toStdString();
  EXPECT_TRUE(fehler.isEmpty());
  EXPECT_EQ(test::bytesOf(klProg->AFileName), vorher);
  EXPECT_EQ(dmData->DBConnection.readOnlyReason(), grund);
  db::Query nurLesen(&dmData->DBConnection, "PRAGMA query_only");
  EXPECT_EQ(test::joinedRows(nurLesen), QStringList{"1"});
  db::Connection klasse;
  ASSERT_TRUE(klasse.open(ziel, pw));
  db::Query namen(&klasse, "SELECT Name FROM Schueler ORDER BY Name");
  EXPECT_EQ(test::joinedRows(namen), (QStringList{"Groß", "Ohne"}));
}

TEST_F(GradeFiles, AFailedDBaseExportLeavesTheEarlierTableAndMemo) {
  seedSchool();
  const QString ziel = dir.file("noten.dbf");
  ASSERT_TRUE(exportiere(ziel));
  const QByteArray tabelle = test::bytesOf(ziel), memo = test::bytesOf(dir.file("noten.dbt"));
  ASSERT_FALSE(memo.isEmpty());
  // A school year from another program that the six digits of its field cannot hold.
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Notensammlung SET SJ = 20202021 WHERE FachKZ = 'MA'"));
  QString fehler;
  EXPECT_FALSE(ExportNotenDBF(ziel, {}, fehler));
  EXPECT_FALSE(fehler.isEmpty());
  EXPECT_EQ(test::bytesOf(ziel), tabelle);
  EXPECT_EQ(test::bytesOf(dir.file("noten.dbt")), memo);
  EXPECT_EQ(QDir(dir.path()).entryList(QStringList{".*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden), nurDieMarkeDerDatendatei());
}

// A grade CSV opened in a spreadsheet with its defaults comes back with "2+" as 2 (and "3-" as -3): such
// a grade replaces a stored one of the same level only when the user says so.
TEST_F(GradeFiles, AGradeOfTheSameLevelWithAnotherSignReplacesTheStoredOneOnlyWhenAsked) {
  seedSchool();
  const QString csv = dir.file("noten.csv");
  ASSERT_TRUE(exportiere(csv));
  QFile f(csv);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray inhalt = f.readAll();
  ASSERT_TRUE(inhalt.contains(";\"3-\";"));
  inhalt.replace(";\"3-\";", ";3;");
  f.resize(0);
  f.write(inhalt);
  f.close();
  EXPECT_TRUE(NurVorzeichenAnders("-3", "3-"));
  EXPECT_TRUE(NurVorzeichenAnders("2", "2+"));
  EXPECT_FALSE(NurVorzeichenAnders("2", "2"));
  EXPECT_FALSE(NurVorzeichenAnders("2", "3+"));
  EXPECT_FALSE(NurVorzeichenAnders("", "+"));
  for (const bool ersetzen : {false, true}) {
    SCOPED_TRACE(ersetzen);
    TNotenStaging staging;
    ASSERT_TRUE(staging.create());
    TNotenLeser leser;
    leser.Staging = &staging;
    ASSERT_TRUE(NotenImportDatei(leser, csv));
    TNotenUebernahme t;
    QStringList gefragt;
    t.VorzeichenErsetzen = [&](const TNotenZeile& z, const QString& gespeichert) {
      gefragt << z.FachKZ + ": " + z.Note + " über " + gespeichert;
      return ersetzen;
    };
    db::Query ids(&staging.connection(), "SELECT ID FROM KLW_Import_Notensammlung ORDER BY ID");
    ASSERT_TRUE(ids.open());
    for (; !ids.eof(); ids.next()) EXPECT_TRUE(t.Uebernehmen(staging, ids.valueAt(0).toLongLong())) << t.Grund.toStdString();
    EXPECT_EQ(gefragt, QStringList{"MA: 3 über 3-"});
    EXPECT_EQ(scalar("SELECT Note FROM Notensammlung WHERE FachKZ = 'MA' AND SJ = 2020 AND HJ = 1").toString(),
              ersetzen ? "3" : "3-");
  }
}

// A class file goes out; meanwhile the office renames a pupil, corrects a birth date, deletes a pupil
// and lets one leave; the teacher adds two pupils, one without entries. Back in the office file each
// pupil of the file is found by his identity, what changed is named, nothing is created unasked.
TEST_F(GradeFiles, AClassFileFindsItsPupilsAfterCorrectionsInTheOffice) {
  use(dir.file("schule.klwkd"));
  const qint64 lisa = pupil("Wolf", "Lisa", "4a", "2014-02-03", "W");
  const qint64 tom = pupil("Berg", "Tom", "4a", "2014-05-06", "M");
  const qint64 max = pupil("Kurz", "Max", "4a", "2014-07-08", "M");
  const qint64 ali = pupil("Demir", "Ali", "4a", "2014-09-10", "M");
  pupil("Anderer", "Schüler", "4b", "2014-01-01", "M");  // not in the class file
  for (const qint64 id : {lisa, tom, max, ali}) addNote(id, "DE", "3", 2024, 1);
  const QString klasse = dir.file("klasse.klwkd");
  QStringList fehler;
  ASSERT_TRUE(ExportKladdedatei(klasse, pw, "4a", {}, fehler)) << fehler.join(',').toStdString();

  // The teacher's half-year on the laptop.
  use(klasse);
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Notensammlung SET Note='2'"));
  addNote(lisa, "MA", "1", 2024, 1);
  addNote(pupil("Neu", "Nina", "4a", "2014-03-03", "W"), "DE", "2", 2024, 1);
  pupil("Ohne", "Einträge", "4a", "2014-04-04", "M");
  // A pupil the teacher adds gets an ID of the class file that is another pupil's in the office file.
  ASSERT_GT(scalar("SELECT MAX(ID) FROM Schueler").toLongLong(), ali);

  // Meanwhile in the office.
  use(dir.file("schule.klwkd"));
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Name='Wolf-Meier' WHERE ID=" + QString::number(lisa)));
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Geburtsdatum='2014-06-05' WHERE ID=" + QString::number(tom)));
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Klasse='<AB>' WHERE ID=" + QString::number(ali)));
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Notensammlung WHERE SID=" + QString::number(max)));
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Schueler WHERE ID=" + QString::number(max)));
  const int vorher = pupils();

  TNotenStaging staging;
  ASSERT_TRUE(staging.create());
  TNotenLeser leser;
  leser.Staging = &staging;
  prompter.modal(test::filePassword(pw));
  ASSERT_TRUE(NotenImportDatei(leser, klasse));
  EXPECT_EQ(leser.Abgelehnt,
            QStringList{"Schüler Ohne, Einträge: neu in der Kladdedatei, aber ohne Einträge: wird nicht angelegt"});
  QList<qint64> ids;
  {
    db::Query q(&staging.connection(), "SELECT ID FROM KLW_Import_Notensammlung ORDER BY ID");
    ASSERT_TRUE(q.open());
    for (; !q.eof(); q.next()) ids << q.valueAt(0).toLongLong();
  }
  ASSERT_EQ(ids.size(), 6);
  const auto uebernehmen = [&](TNotenUebernahme& t) {
    QStringList gruende;
    for (const qint64 id : ids)
      if (!t.Uebernehmen(staging, id)) gruende << t.Grund;
    return gruende;
  };

  TNotenUebernahme nur;
  EXPECT_EQ(uebernehmen(nur), (QStringList{"Schüler wurde in dieser Datei gelöscht, nachdem die Kladdedatei erstellt wurde",
                                          "Schüler nicht vorhanden"}));
  EXPECT_EQ(nur.Hinweise, (QStringList{"Wolf, Lisa: heißt in dieser Datei inzwischen \"Wolf-Meier, Lisa\"; die Einträge "
                                       "wurden dort übernommen",
                                       "Berg, Tom: Geburtsdatum in der Kladdedatei 06.05.2014, in dieser Datei inzwischen "
                                       "05.06.2014; die Einträge wurden dort übernommen",
                                       "Demir, Ali: ist abgegangen (Klasse <AB>); die Einträge wurden trotzdem übernommen"}));
  EXPECT_TRUE(nur.Angelegt.isEmpty());
  EXPECT_EQ(pupils(), vorher);
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ || Note, ',') FROM (SELECT FachKZ, Note FROM Notensammlung WHERE SID=" +
                   QString::number(lisa) + " ORDER BY FachKZ)").toString(),
            "DE2,MA1");
  EXPECT_EQ(scalar("SELECT Note FROM Notensammlung WHERE SID=" + QString::number(tom)).toString(), "2");
  // The entry the grade entry would have written: the same columns.
  EXPECT_EQ(scalar("SELECT Art || '|' || Wertung || '|' || Block || '|' || ZID || '|' || FID FROM Notensammlung WHERE "
                   "FachKZ='MA'").toString(),
            "10|-1|0|-1|-1");
  // The pupil "Anderer" whose ID the teacher's new pupil has in the class file got nothing.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung N JOIN Schueler S ON N.SID=S.ID WHERE S.Name='Anderer'").toInt(), 0);

  // Unticked: the pupils to be created are named first, the deleted one as such.
  TNotenUebernahme alle;
  alle.NurVorhandene = false;
  const TNotenNeueSchueler neu = alle.NeueSchueler(staging, ids);
  EXPECT_EQ(neu.Neu, (QStringList{"Kurz, Max (08.07.2014)", "Neu, Nina (03.03.2014)"}));
  EXPECT_EQ(neu.Geloescht, QStringList{"Kurz, Max (08.07.2014)"});
  EXPECT_EQ(pupils(), vorher);
  // The rows taken over before are not taken twice.
  EXPECT_EQ(uebernehmen(alle), QStringList(4, "bereits übernommen"));
  EXPECT_EQ(alle.Angelegt, (QStringList{"Kurz, Max (08.07.2014)", "Neu, Nina (03.03.2014)"}));
  EXPECT_TRUE(alle.Hinweise.contains("Kurz, Max (08.07.2014): in dieser Datei gelöscht, nachdem die Kladdedatei erstellt "
                                     "wurde; neu angelegt"));
  EXPECT_EQ(pupils(), vorher + 2);
  // They get the class the class file names; they were made without one.
  EXPECT_EQ(scalar("SELECT group_concat(Name || ':' || IFNULL(Klasse, 'NULL'), ',') FROM (SELECT Name, Klasse FROM "
                   "Schueler WHERE Name IN ('Kurz', 'Neu') ORDER BY Name)").toString(),
            "Kurz:4a,Neu:4a");

  // The file read and taken over again creates nobody and doubles nothing.
  const int eintraege = scalar("SELECT COUNT(*) FROM Notensammlung").toInt();
  const Lauf nochmal = (prompter.modal(test::filePassword(pw)), importiere(klasse));
  EXPECT_EQ(nochmal.uebernommen, 6) << nochmal.gruende.join(", ").toStdString();
  EXPECT_EQ(pupils(), vorher + 2);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung").toInt(), eintraege);
}

// The office backs its file up, admits Anna and makes the class file; the teacher grades her on the
// laptop. The office restores the backup (or works on a copy made before) and admits Ben, who gets
// Anna's ID there. Her grades never go to Ben: the restored file is told apart from the one the class
// file came from (she is then a pupil to create, asked for first), and a class file without that mark
// (an earlier version's) is refused where neither name nor birth date agrees.
TEST_F(GradeFiles, AClassFileAfterARestoreGivesNoGradesToAnotherPupil) {
  for (const bool ohneMarke : {false, true}) {
    SCOPED_TRACE(ohneMarke ? "class file without its mark" : "class file of this version");
    const QString schule = dir.file(QStringLiteral("schule%1.klwkd").arg(ohneMarke));
    const QString sicherung = dir.file(QStringLiteral("sicherung%1.klwkd").arg(ohneMarke));
    const QString klasse = dir.file(QStringLiteral("klasse%1.klwkd").arg(ohneMarke));
    use(schule);
    const qint64 erster = pupil("Wolf", "Lisa", "4a", "2014-02-03", "W");
    addNote(erster, "DE", "3", 2024, 1);
    QStringList fehler;
    ASSERT_TRUE(ExportKladdedatei(dir.file(QStringLiteral("frueher%1.klwkd").arg(ohneMarke)), pw, "4a", {}, fehler));
    dmData->DBClose();
    ASSERT_TRUE(QFile::copy(schule, sicherung));
    use(schule);
    const qint64 anna = pupil("Adler", "Anna", "4a", "2014-08-08", "W");
    ASSERT_TRUE(ExportKladdedatei(klasse, pw, "4a", {}, fehler)) << fehler.join(',').toStdString();

    use(klasse);
    addNote(anna, "MA", "1", 2024, 1);
    if (ohneMarke) {
      ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Einstellungen WHERE Name='KladdeAusgabe'"));
    }

    dmData->DBClose();
    ASSERT_TRUE(QFile::remove(schule));
    ASSERT_TRUE(QFile::copy(sicherung, schule));
    use(schule);
    const qint64 ben = pupil("Becker", "Ben", "4a", "2015-01-01", "M");
    ASSERT_EQ(ben, anna);

    prompter.modal(test::filePassword(pw));
    const Lauf nur = importiere(klasse, true);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE SID=" + QString::number(ben)).toInt(), 0);
    EXPECT_EQ(nur.gruende, QStringList{ohneMarke ? "die Schüler-ID der Kladdedatei gehört in dieser Datei zu "
                                                   "\"Becker, Ben\" (Name und Geburtsdatum weichen ab); nicht übernommen"
                                                 : "Schüler nicht vorhanden"});
    EXPECT_EQ(scalar("SELECT group_concat(FachKZ || Note) FROM Notensammlung WHERE SID=" + QString::number(erster)).toString(),
              "DE3");

    // Unticked, Anna is created (after being named) where the file is told apart; never given to Ben.
    prompter.modal(test::filePassword(pw));
    const Lauf alle = importiere(klasse, false);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE SID=" + QString::number(ben)).toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung N JOIN Schueler S ON S.ID=N.SID WHERE S.Name='Adler'").toInt(),
              ohneMarke ? 0 : 1);
    dmData->DBClose();
  }
}

// Entries taken over keep the pupil's class and level of their half-year for its report card: those the
// class file kept, else his class now. A class kept already stays; a pupil without a class keeps none.
TEST_F(GradeFiles, EntriesTakenOverKeepTheClassOfTheirHalfYear) {
  const auto gemerkt = [](int ASJ, int AHJ) {
    db::Query q(&dmData->DBConnection, "SELECT s.Name, h.Klasse, h.Stufe FROM SchuelerHalbjahre h JOIN Schueler s ON "
                                       "s.ID=h.SID WHERE h.SJ=:SJ AND h.HJ=:HJ ORDER BY s.Name");
    q.setParam("SJ", ASJ);
    q.setParam("HJ", AHJ);
    return test::joinedRows(q);
  };
  const struct {
    const char* name;
    bool klasseGemerkt;  // a class file of this version keeps its classes; one of an earlier version none
    QStringList erwartet;
  } faelle[] = {{"class file of this version", true, {"Berg|5a|5", "Kurz|4c|4", "Neu|4a|4", "Wolf|4a|4"}},
                // Nina, made from her grades, has the class the class file names (no level there).
                {"class file of an earlier version", false, {"Berg|5a|5", "Kurz|4c|4", "Neu|4a|", "Wolf|5a|5"}}};
  int nr = 0;
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    ++nr;
    const QString schule = dir.file(QStringLiteral("schule%1.klwkd").arg(nr));
    use(schule);
    const qint64 lisa = pupil("Wolf", "Lisa", "4a", "2014-02-03", "W");
    const qint64 tom = pupil("Berg", "Tom", "4a", "2014-05-06", "M");
    const qint64 ida = pupil("Kurz", "Ida", "4a", "2014-07-08", "W");
    ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Stufe=4"));
    const QString klasse = dir.file(QStringLiteral("klasse%1.klwkd").arg(nr));
    QStringList fehler;
    ASSERT_TRUE(ExportKladdedatei(klasse, pw, "4a", {}, fehler)) << fehler.join(',').toStdString();

    // The second half-year on the teacher's laptop; Tom's entries kept no class there.
    use(klasse);
    const qint64 nina = pupil("Neu", "Nina", "4a", "2014-03-03", "W");
    for (const qint64 id : {lisa, tom, ida, nina}) addNote(id, "DE", "2", 2024, 2);
    ASSERT_TRUE(dmData->DBConnection.exec("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) SELECT ID, 2024, 2, "
                                          "Klasse, 4 FROM Schueler WHERE ID<>" + QString::number(tom)));
    if (!f.klasseGemerkt) {
      ASSERT_TRUE(dmData->DBConnection.exec("DROP TABLE SchuelerHalbjahre"));
    }

    // Meanwhile the office moved the class up by hand, and had kept Ida's class of that half-year.
    use(schule);
    klSchule->Schuljahr = "2024/2025";
    ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Schueler SET Klasse='5a', Stufe=5"));
    ASSERT_TRUE(dmData->DBConnection.exec("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) VALUES (" +
                                          QString::number(ida) + ", 2024, 2, '4c', 4)"));
    const Lauf lauf = (prompter.modal(test::filePassword(pw)), importiere(klasse));
    EXPECT_EQ(lauf.uebernommen, 4) << lauf.gruende.join(", ").toStdString();
    EXPECT_EQ(gemerkt(2024, 2), f.erwartet);
  }

  // A grade file names no class: the pupil's class now in the school's present year; an earlier year's
  // entry and a pupil without a class keep nothing.
  pupil("Ohne", "Klasse", "", "2014-01-01", "M");
  const Lauf lauf = importiere(writeFile(dir.file("n.csv"), "Name;Vorname;Geburtsdatum;SJ;HJ;FachKZ;Note\n"
                                                            "Wolf;Lisa;03.02.2014;2024;1;DE;2\n"
                                                            "Wolf;Lisa;03.02.2014;2024;1;MA;3\n"
                                                            "Wolf;Lisa;03.02.2014;2023;2;DE;3\n"
                                                            "Ohne;Klasse;01.01.2014;2024;1;DE;1\n"),
                               true);
  EXPECT_EQ(lauf.uebernommen, 4) << lauf.gruende.join(", ").toStdString();
  EXPECT_EQ(gemerkt(2024, 1), QStringList{"Wolf|5a|5"});
  EXPECT_EQ(gemerkt(2023, 2), QStringList());
}

// A grade as the abbreviation list's text ("teilgenommen") is its abbreviation; a row that holds what
// is stored is taken over without a write and counted apart.
TEST_F(GradeFiles, AbbreviationTextsAreTheirCodeAndUnchangedRowsAreNoChange) {
  use(dir.file("schule.klwkd"));
  const qint64 id = pupil("Berg", "Tom", "5a", "2012-01-02", "M");
  const QString file = writeFile(dir.file("n.csv"),
                                 "Name;Vorname;Geburtsdatum;SJ;HJ;FachKZ;Note\n"
                                 "Berg;Tom;02.01.2012;2020;1;DE;teilgenommen\n"
                                 "Berg;Tom;02.01.2012;2020;1;MA;2\n");
  const Lauf erst = importiere(file, true);
  EXPECT_EQ(erst.uebernommen, 2) << erst.gruende.join(", ").toStdString() << erst.abgelehnt.join(", ").toStdString();
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ || '=' || Note, ',') FROM (SELECT * FROM Notensammlung WHERE SID=" +
                   QString::number(id) + " ORDER BY FachKZ)").toString(),
            "DE=TG,MA=2");

  TNotenStaging staging;
  ASSERT_TRUE(staging.create());
  TNotenLeser leser;
  leser.Staging = &staging;
  ASSERT_TRUE(NotenImportDatei(leser, writeFile(dir.file("m.csv"), "Name;Vorname;Geburtsdatum;SJ;HJ;FachKZ;Note\n"
                                                                    "Berg;Tom;02.01.2012;2020;1;DE;TG\n"
                                                                    "Berg;Tom;02.01.2012;2020;1;MA;3\n"
                                                                    "Berg;Tom;02.01.2012;2020;1;MA;3\n"
                                                                    "Berg;Tom;02.01.2012;2020;1;KU;1\n"
                                                                    "Berg;Tom;02.01.2012;2020;1;KU;1\n"
                                                                    "Berg;Tom;02.01.2012;2020;1;KU;1-\n")));
  TNotenUebernahme t;
  const int vorher = scalar("SELECT total_changes()").toInt();
  ASSERT_TRUE(t.Uebernehmen(staging, 1));
  EXPECT_TRUE(t.Unveraendert);
  EXPECT_EQ(scalar("SELECT total_changes()").toInt(), vorher);  // nothing written
  ASSERT_TRUE(t.Uebernehmen(staging, 2));
  EXPECT_FALSE(t.Unveraendert);
  EXPECT_EQ(scalar("SELECT Note FROM Notensammlung WHERE FachKZ='MA'").toString(), "3");
  // What one row of the run wrote, changed or new, is what the next row of that entry finds stored.
  for (const auto& [zeile, unveraendert] : {std::pair{3, true}, std::pair{4, false}, std::pair{5, true}, std::pair{6, false}}) {
    ASSERT_TRUE(t.Uebernehmen(staging, zeile)) << zeile;
    EXPECT_EQ(t.Unveraendert, unveraendert) << zeile;
  }
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ || '=' || Note, ',') FROM (SELECT * FROM Notensammlung WHERE SID=" +
                   QString::number(id) + " ORDER BY FachKZ)").toString(),
            "DE=TG,KU=1-,MA=3");
}

// Grades under subject keys the data file does not know would be stored where neither the overview nor
// a report card shows them: each such row is refused with its row and key, and the file says so once.
TEST_F(GradeFiles, GradesOfSubjectsTheFileDoesNotKnowAreRefusedByRowAndKey) {
  use(dir.file("schule.klwkd"));
  const qint64 id = pupil("Berg", "Tom", "5a", "2012-01-02", "M");
  addNote(id, "ZT", "", 2020, 1, {}, "Tom liest gern.");  // a key the file holds entries under already
  const QString file = writeFile(dir.file("fremd.csv"),
                                 "Name;Vorname;Geburtsdatum;SJ;HJ;FachKZ;Note;Text\n"
                                 "Berg;Tom;02.01.2012;2020;2;D;2;\n"      // 2
                                 "Berg;Tom;02.01.2012;2020;2;DE;2;\n"     // 3: in the subject list
                                 "Berg;Tom;02.01.2012;2020;2;ma;3;\n"     // 4: in any case
                                 "Berg;Tom;02.01.2012;2020;2;BIO;1;\n"    // 5
                                 "Berg;Tom;02.01.2012;2020;2;FTGE;4;\n"   // 6: an absence key outside the list
                                 "Berg;Tom;02.01.2012;2020;2;ZT;;Gut.\n"  // 7
                                 "Berg;Tom;02.01.2012;2020;2;D;;Text\n"   // 8
                                 "Berg;Tom;02.01.2012;2020;2;Ä-Fach;1;\n");
  const size_t vorher = prompter.shown().size();
  prompter.button(ui::mrOk);
  const Lauf lauf = importiere(file, true);
  EXPECT_EQ(lauf.gestaged, 4);
  EXPECT_EQ(lauf.uebernommen, 4) << lauf.gruende.join(", ").toStdString();
  EXPECT_EQ(lauf.abgelehnt, (QStringList{"Zeile 2: Fach \"D\" gibt es in dieser Datei nicht",
                                         "Zeile 5: Fach \"BIO\" gibt es in dieser Datei nicht",
                                         "Zeile 8: Fach \"D\" gibt es in dieser Datei nicht",
                                         "Zeile 9: Fach \"Ä-Fach\" gibt es in dieser Datei nicht"}));
  ASSERT_EQ(prompter.shown().size(), vorher + 1);
  const QString gesagt = prompter.shown().back().content + prompter.shown().back().instruction;
  EXPECT_TRUE(gesagt.contains("\"BIO\" (1), \"D\" (2), \"Ä-Fach\" (1)")) << gesagt.toStdString();
  EXPECT_TRUE(gesagt.contains("Diese 4 Einträge werden nicht eingelesen")) << gesagt.toStdString();
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ, ',') FROM (SELECT FachKZ FROM Notensammlung WHERE HJ=2 ORDER BY FachKZ)")
                .toString(),
            "DE,FTGE,ZT,ma");

  // A row staged before the subject went from the list is checked again at its take-over.
  TNotenStaging staging;
  ASSERT_TRUE(staging.create());
  TNotenZeile z;
  z.Name = "Berg";
  z.Vorname = "Tom";
  z.SJ = 2021;
  z.HJ = 1;
  z.FachKZ = "BIO";
  z.Note = "2";
  ASSERT_TRUE(staging.add(z));
  TNotenUebernahme t;
  EXPECT_FALSE(t.Uebernehmen(staging, 1));
  EXPECT_EQ(t.Grund, "Fach \"BIO\" gibt es in dieser Datei nicht");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE SJ=2021").toInt(), 0);
}
