// Old .xls workbooks read like .xlsx ones.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>
#include <functional>
#include <QtEndian>
#include <xlsxwriter.h>

#include "platform/files/Biff8Reader.h"
#include "platform/files/ReadLimits.h"
#include "platform/files/SheetValues.h"
#include "platform/files/WorkbookReader.h"
#include "platform/files/ZipArchive.h"
#include "tests/support/ForeignWorkbooks.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkbookRows.h"
#include "tests/support/ZipFiles.h"

namespace {

// Saved as "Excel 97" by the office suite: a first sheet "Deckblatt", then "Schüler" with a header,
// names outside Windows-1252, a date cell, a decimal and an empty first name.
const QString kXls = QStringLiteral(KLW_TEST_DATA_DIR "/schueler.xls");

TEST(WorkbookReader, XlsSheetIsReadByNameLikeAnXlsx) {
  QList<files::WorkbookRow> read;
  QString error;
  ASSERT_TRUE(files::readWorkbook(kXls, QStringLiteral("Schüler"), read, &error)) << error.toStdString();
  QList<QStringList> rows = test::rowTexts(read);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (QStringList{"Name", "Vorname", "Geburtsdatum", "Note"}));
  // The date cell as a date, as an .xlsx date cell reads.
  EXPECT_EQ(rows[1], (QStringList{QStringLiteral("Łukasiewicz"), QStringLiteral("Ayşe Gül"), "04.03.2012", "2.5"}));
  EXPECT_EQ(rows[2], (QStringList{QStringLiteral("Öztürk"), QString(), QString(), "3"}));

  // Without a name, or with one that is missing, the first sheet.
  for (const QString& sheet : {QString(), QStringLiteral("Fehlt")}) {
    ASSERT_TRUE(files::readWorkbook(kXls, sheet, read));
    EXPECT_EQ(test::rowTexts(read), (QList<QStringList>{{QStringLiteral("nicht dieses Blatt")}}));
  }
  // The limits hold.
  ASSERT_TRUE(files::readWorkbook(kXls, QStringLiteral("Schüler"), read, nullptr, 2, 2));
  EXPECT_EQ(test::rowTexts(read), (QList<QStringList>{{"Name", "Vorname"}, {QStringLiteral("Łukasiewicz"), QStringLiteral("Ayşe Gül")}}));
}

// A DIMENSIONS record claiming a full sheet made a workbook of 6 KB take a quarter of a gigabyte in
// FreeXL, which takes memory for every cell claimed: such a claim is read by our own reader, which
// keeps only the cells there are.
TEST(WorkbookReader, XlsClaimingAFullSheetReadsTheCellsItHolds) {
  QFile f(kXls);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  EXPECT_LT(files::biffClaimedCells(bytes), 1000);
  const QByteArray dimension("\x00\x02\x0e\x00", 4);
  int patched = 0;
  for (qsizetype at = bytes.indexOf(dimension); at >= 0; at = bytes.indexOf(dimension, at + 18), ++patched) {
    const char claim[] = {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};  // rows 0 to 65536, columns 0 to 256
    bytes.replace(at + 4, 12, QByteArray(claim, 12));
  }
  ASSERT_EQ(patched, 2);
  EXPECT_EQ(files::biffClaimedCells(bytes), 65536LL * 256);

  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("behauptet.xls"));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
  out.close();
  QList<files::WorkbookRow> echt, behauptet;
  QString error;
  ASSERT_TRUE(files::readWorkbook(kXls, QStringLiteral("Schüler"), echt));
  ASSERT_TRUE(files::readWorkbook(path, QStringLiteral("Schüler"), behauptet, &error)) << error.toStdString();
  EXPECT_EQ(test::rowTexts(behauptet), test::rowTexts(echt));
}

TEST(WorkbookReader, DamagedXlsIsRefusedWithAMessage) {
  test::TempDir dir;
  QFile f(kXls);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  for (const QByteArray& bytes : {good.left(8), good.left(600), good.left(good.size() / 2)}) {
    const QString path = dir.file(QStringLiteral("kaputt.xls"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    QList<files::WorkbookRow> rows{{{0, "alt"}}};
    QString error;
    EXPECT_FALSE(files::readWorkbook(path, QStringLiteral("Schüler"), rows, &error));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(error, QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx)."));
  }
}

// A sheet of every kind of cell, as a teacher's list holds them.
const QList<test::ForeignSheet> kBlaetter = {
    {"Deckblatt", {{"nicht dieses Blatt"}}},
    {"Noten",
     {{"Name", "Vorname", "Geburtsdatum", "Beginn", "Abgabe", "Note"},
      {QStringLiteral("Öztürk"), QStringLiteral("Ayşe"), QDate(2015, 3, 7), QTime(8, 30), QDateTime(QDate(2024, 2, 29), QTime(13, 5, 20)), 2.5},
      {"Berg", QVariant(), QDate(1999, 12, 31), QVariant(), QVariant(), 3.0}}}};

const QList<QStringList> kGelesen = {
    {"Name", "Vorname", "Geburtsdatum", "Beginn", "Abgabe", "Note"},
    {QStringLiteral("Öztürk"), QStringLiteral("Ayşe"), "07.03.2015", "08:30", "29.02.2024 13:05:20", "2.5"},
    {"Berg", "", "31.12.1999", "", "", "3"}};

// Date, time and date-and-time cells read as the grids show dates, in both formats and whoever reads
// the .xls (FreeXL, or our own reader when an empty text cell makes FreeXL refuse it).
TEST(WorkbookReader, DateAndTimeCellsReadAsDatesInEveryFormat) {
  test::TempDir dir;
  QList<test::ForeignSheet> mitLeererZelle = kBlaetter;
  mitLeererZelle[1].rows[2][1] = QString();  // an empty text cell instead of a blank one
  const struct {
    const char* name;
    QString datei;
  } faelle[] = {{"xlsx", dir.file("noten.xlsx")}, {"xls", dir.file("noten.xls")}, {"xls, leere Textzelle", dir.file("leer.xls")}};
  ASSERT_TRUE(test::writeForeignXlsx(faelle[0].datei, kBlaetter));
  ASSERT_TRUE(test::writeForeignXls(faelle[1].datei, kBlaetter));
  ASSERT_TRUE(test::writeForeignXls(faelle[2].datei, mitLeererZelle));
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    QList<files::WorkbookRow> rows;
    QString error;
    ASSERT_TRUE(files::readWorkbook(f.datei, QStringLiteral("Noten"), rows, &error)) << error.toStdString();
    EXPECT_EQ(test::rowTexts(rows), kGelesen);
  }
}

TEST(WorkbookReader, NumberFormatsTellDatesFromNumbers) {
  using files::sheet::Zeitart;
  const struct {
    int id;
    const char* code;
    Zeitart art;
  } faelle[] = {{0, "", Zeitart::Keine},           {2, "", Zeitart::Keine},
                {14, "", Zeitart::Datum},          {20, "", Zeitart::Zeit},
                {22, "", Zeitart::DatumZeit},      {164, "DD.MM.YYYY", Zeitart::Datum},
                {164, "TT.MM.JJJJ", Zeitart::Datum}, {164, "mmm yy", Zeitart::Datum},
                {164, "mmmm", Zeitart::Datum},     {164, "hh:mm", Zeitart::Zeit},
                {164, "mm:ss", Zeitart::Zeit},     {164, "[h]:mm", Zeitart::Zeit},
                {164, "d/m/yy h:mm", Zeitart::DatumZeit}, {164, "[$-407]dddd, d. mmmm yyyy", Zeitart::Datum},
                {164, "0.00\" Tage\"", Zeitart::Keine}, {164, "#,##0.00 [$€-407]", Zeitart::Keine},
                {164, "General", Zeitart::Keine},  {164, "Standard", Zeitart::Keine},  {164, "0;[Red]-0", Zeitart::Keine},
                {164, "@", Zeitart::Keine}};
  for (const auto& f : faelle)
    EXPECT_EQ(files::sheet::zeitartVonFormat(f.id, QString::fromUtf8(f.code)), f.art) << f.id << " " << f.code;
  EXPECT_EQ(files::sheet::zellText(42070, Zeitart::Datum), "07.03.2015");
  EXPECT_EQ(files::sheet::zellText(42070.75, Zeitart::DatumZeit), "07.03.2015 18:00");
  EXPECT_EQ(files::sheet::zellText(0.5, Zeitart::Zeit), "12:00");
  EXPECT_EQ(files::sheet::zellText(42070, Zeitart::Keine), "42070");
  EXPECT_EQ(files::sheet::zellText(-1, Zeitart::Datum), "-1");  // no day before the calendar's start
  EXPECT_EQ(files::sheet::zellText(1e300, Zeitart::Datum), "1e+300");
}

// An .xlsx of the 1904 date system, and a cell that holds its date as text of type "d".
TEST(WorkbookReader, XlsxDateSystemOf1904AndIsoDateCells) {
  test::TempDir dir;
  const QString path = dir.file("1904.xlsx");
  const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  ASSERT_TRUE(test::writeZip(
      path, {{"xl/workbook.xml", "<workbook " + ns +
                                     " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                                     "<workbookPr date1904=\"1\"/><sheets><sheet name=\"A\" r:id=\"rId1\"/></sheets></workbook>"},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
              "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
             {"xl/styles.xml", "<styleSheet " + ns + "><numFmts count=\"1\"><numFmt numFmtId=\"170\" formatCode=\"dd/mm/yyyy\"/></numFmts>"
                               "<cellStyleXfs count=\"1\"><xf numFmtId=\"14\"/></cellStyleXfs>"
                               "<cellXfs count=\"3\"><xf numFmtId=\"0\"/><xf numFmtId=\"170\"/><xf numFmtId=\"4\"/></cellXfs></styleSheet>"},
             {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData><row r=\"1\">"
                                          "<c r=\"A1\" s=\"1\"><v>40608</v></c><c r=\"B1\" s=\"2\"><v>40608</v></c>"
                                          "<c r=\"C1\"><v>40608</v></c><c r=\"D1\" t=\"d\"><v>2015-03-07T00:00:00</v></c>"
                                          "<c r=\"E1\" t=\"d\"><v>9999-12-31T23:59:59</v></c>"
                                          "<c r=\"F1\" t=\"d\"><v>1899-12-30</v></c>"
                                          "<c r=\"G1\" t=\"d\"><v>1850-05-01T08:30:00</v></c>"
                                          "</row></sheetData></worksheet>"}}));
  QList<files::WorkbookRow> rows;
  ASSERT_TRUE(files::readWorkbook(path, QString(), rows));
  // Style 0 of the cell styles is no date although style 0 of the cell-style records is. A date cell
  // gives its date as it stands, also at the ends of a day count.
  EXPECT_EQ(test::rowTexts(rows), (QList<QStringList>{{"07.03.2015", "40608", "40608", "07.03.2015", "31.12.9999 23:59:59",
                                                        "30.12.1899", "01.05.1850 08:30"}}));
}

// A workbook with empty text cells (the shared string of no characters) reads like any other: by
// sheet name, within the limits, also with the shared strings spread over several records.
TEST(WorkbookReader, XlsWithEmptyTextCellsIsRead) {
  test::TempDir dir;
  QList<test::ForeignSheet> blaetter = kBlaetter;
  blaetter[1].rows << QVariantList{QString(), "leer davor", QString(), 4.0};
  for (const int proSatz : {0, 1, 2}) {
    SCOPED_TRACE(proSatz);
    const QString path = dir.file("leer.xls");
    ASSERT_TRUE(test::writeForeignXls(path, blaetter, proSatz));
    QList<files::WorkbookRow> rows;
    ASSERT_TRUE(files::readWorkbook(path, QStringLiteral("Noten"), rows));
    EXPECT_EQ(test::rowTexts(rows), kGelesen + QList<QStringList>({{"", "leer davor", "", "4"}}));
    for (const QString& blatt : {QString(), QStringLiteral("Fehlt")}) {
      ASSERT_TRUE(files::readWorkbook(path, blatt, rows));
      EXPECT_EQ(test::rowTexts(rows), (QList<QStringList>{{"nicht dieses Blatt"}}));
    }
    ASSERT_TRUE(files::readWorkbook(path, QStringLiteral("Noten"), rows, nullptr, 2, 2));
    EXPECT_EQ(test::rowTexts(rows), (QList<QStringList>{{"Name", "Vorname"}, {QStringLiteral("Öztürk"), QStringLiteral("Ayşe")}}));
  }
}

// FreeXL converts names and texts by the length the file claims, past the field or record they stand
// in (a directory name claiming 25,959 bytes read that much over the stack): such a workbook is read by
// our own reader, which checks each; a sound one still goes to FreeXL.
TEST(WorkbookReader, XlsWhoseTextsClaimMoreThanTheirRecordsIsNotGivenToFreeXL) {
  QFile f(kXls);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  EXPECT_TRUE(files::biffStringsFit(good));
  QList<files::WorkbookRow> echt;
  ASSERT_TRUE(files::readWorkbook(kXls, QStringLiteral("Schüler"), echt));
  const qint64 verzeichnis = (qFromLittleEndian<quint32>(good.constData() + 48) + 1) << 9;
  // The first record of a type: the workbook stream lies in the file in its own order.
  const auto satz = [&](quint16 ATyp) { return good.indexOf(QByteArray(reinterpret_cast<const char*>(&ATyp), 2)); };
  struct Fall {
    const char* name;
    qint64 at;  // where the claimed length stands
    int breite;
    quint32 laenge;
  };
  const QList<Fall> faelle = {
      {"root entry's name", verzeichnis + 64, 2, 25959},
      {"a stream's name", verzeichnis + 2 * 128 + 64, 2, 66},
      {"the first sheet's name", satz(0x0085) + 4 + 6, 1, 255},
      {"a number format", satz(0x041E) + 4 + 2, 2, 60000},
      {"one shared string more than there are", satz(0x00FC) + 4 + 4, 4, 9},
  };
  test::TempDir dir;
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    ASSERT_GT(fall.at, 0);
    QByteArray bytes = good;
    for (int i = 0; i < fall.breite; ++i) bytes[fall.at + i] = char(fall.laenge >> (8 * i));
    EXPECT_FALSE(files::biffStringsFit(bytes));
    const QString path = dir.file(QStringLiteral("lang.xls"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size());
    out.close();
    QList<files::WorkbookRow> rows;
    QString error;
    ASSERT_TRUE(files::readWorkbook(path, QStringLiteral("Schüler"), rows, &error)) << error.toStdString();
    EXPECT_EQ(test::rowTexts(rows), test::rowTexts(echt));
  }
  // Shared strings in one record and split over CONTINUE records fit.
  for (const int proSatz : {0, 1, 2}) {
    const QString path = dir.file(QStringLiteral("fremd.xls"));
    ASSERT_TRUE(test::writeForeignXls(path, kBlaetter, proSatz));
    QFile fremd(path);
    ASSERT_TRUE(fremd.open(QIODevice::ReadOnly));
    EXPECT_TRUE(files::biffStringsFit(fremd.readAll())) << proSatz;
  }
}

// Found by fuzzing: a mini stream's chain that comes back to a sector is read in a circle by our reader
// and otherwise by FreeXL, which found the claim of 65,536 x 256 cells our check did not see and took
// half a gigabyte for a file of 6 KB. Such a file goes to our own reader.
TEST(WorkbookReader, XlsWhoseSectorChainRunsInACircleIsNotGivenToFreeXL) {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/fuzz/freexl/hostile-19-mappe-dimension.xls"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray intakt = f.readAll();
  EXPECT_TRUE(files::biffStringsFit(intakt));
  const qint64 miniFat = (qFromLittleEndian<quint32>(intakt.constData() + 60) + 1) << 9;
  test::TempDir dir;
  for (const int eintrag : {0, 5}) {
    SCOPED_TRACE(eintrag);
    QByteArray bytes = intakt;
    qToLittleEndian<quint32>(quint32(eintrag), bytes.data() + miniFat + 4 * eintrag);  // the sector follows itself
    EXPECT_FALSE(files::biffStringsFit(bytes));
    const QString path = dir.file(QStringLiteral("kreis.xls"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size());
    out.close();
    QList<files::WorkbookRow> rows;
    QString error;
    if (!files::readWorkbook(path, QString(), rows, &error)) {
      EXPECT_EQ(error, QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx)."));
    }
  }
}

// Our own .xls reader given every cut of a workbook and a damaged byte anywhere: it reads what it can
// within the limits or refuses, and the workbook reader names the file unreadable.
TEST(WorkbookReader, OwnXlsReaderKeepsItsBoundsOnDamagedFiles) {
  test::TempDir dir;
  QList<test::ForeignSheet> blaetter = kBlaetter;
  blaetter[1].rows[2][1] = QString();
  const QString path = dir.file("leer.xls");
  ASSERT_TRUE(test::writeForeignXls(path, blaetter, 2));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  QList<files::WorkbookRow> rows;
  ASSERT_TRUE(files::readBiff8(good, QStringLiteral("Noten"), rows, 100, 10));
  for (int n = 0; n < good.size(); n += 61) {
    EXPECT_FALSE(files::readBiff8(good.left(n), QStringLiteral("Noten"), rows, 100, 10)) << n;
    EXPECT_TRUE(rows.isEmpty());
  }
  for (int at = 0; at < good.size(); at += 7)
    for (const char wert : {'\x00', '\x7F', '\xFF'}) {
      QByteArray bytes = good;
      bytes[at] = wert;
      if (files::readBiff8(bytes, QStringLiteral("Noten"), rows, 100, 10)) {
        EXPECT_LE(rows.size(), 100) << at;
        for (const files::WorkbookRow& r : rows) EXPECT_LE(files::rowTexts(r).size(), 10) << at;
      }
    }
  // A cut workbook is refused with the reader's message.
  const QString kaputt = dir.file("kaputt.xls");
  QFile out(kaputt);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.write(good.left(good.size() - 700));
  out.close();
  QString error;
  EXPECT_FALSE(files::readWorkbook(kaputt, QStringLiteral("Noten"), rows, &error));
  EXPECT_EQ(error, QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx)."));
}

}  // namespace

// A sheet as a spreadsheet program shows it: a postcode stored as the number 1067 under the format
// "00000", a class merged over three rows, a hidden column.
TEST(WorkbookReader, XlsxIsReadAsShownWithLeadingZerosMergedCellsAndHiddenColumns) {
  test::TempDir dir;
  const QString path = dir.file(QStringLiteral("gezeigt.xlsx"));
  {
    lxw_workbook* wb = workbook_new(QFile::encodeName(path).constData());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Schüler");
    lxw_format* plz = workbook_add_format(wb);
    format_set_num_format(plz, "00000");
    worksheet_write_string(ws, 0, 0, "Name", nullptr);
    worksheet_write_string(ws, 0, 1, "PLZ", nullptr);
    worksheet_write_string(ws, 0, 2, "Klasse", nullptr);
    worksheet_write_string(ws, 0, 3, "Notiz", nullptr);
    for (int r = 1; r <= 3; ++r) {
      worksheet_write_string(ws, lxw_row_t(r), 0, QStringLiteral("Kind %1").arg(r).toUtf8().constData(), nullptr);
      worksheet_write_number(ws, lxw_row_t(r), 1, 1067, plz);
    }
    worksheet_merge_range(ws, 1, 2, 3, 2, "5a", nullptr);
    lxw_row_col_options versteckt = {LXW_TRUE, 0, 0};
    worksheet_set_column_opt(ws, 3, 3, 10, nullptr, &versteckt);
    worksheet_write_string(ws, 1, 3, "geheim", nullptr);
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
  }
  QList<files::WorkbookRow> read;
  files::WorkbookInfo info;
  QString error;
  ASSERT_TRUE(files::readWorkbook(path, QStringLiteral("Schüler"), read, &error, 100, 10, &info)) << error.toStdString();
  EXPECT_EQ(test::rowTexts(read), (QList<QStringList>{{"Name", "PLZ", "Klasse", "Notiz"},
                                                      {"Kind 1", "01067", "5a", "geheim"},
                                                      {"Kind 2", "01067", "5a"},
                                                      {"Kind 3", "01067", "5a"}}));
  EXPECT_EQ(info.hiddenColumns, QList<int>{3});
  EXPECT_EQ(info.mergedCells, (QList<QPoint>{QPoint(2, 2), QPoint(2, 3)}));
}

// Sheets of a few KB in shapes no spreadsheet program writes, which once took minutes or gigabytes: a
// merged range repeated, ranges nested in each other, one hidden column range repeated, numbers beyond
// any whole number under a format of zeros. Each is read, or refused as a whole, within the bounds.
TEST(WorkbookReader, RepeatedMergedRangesHiddenColumnsAndHugeNumbersStayWithinBounds) {
  test::TempDir dir;
  const QByteArray a1 = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row></sheetData>";
  QByteArray verschachtelt;
  for (int i = 0; i < 300; ++i) verschachtelt += "<mergeCell ref=\"A1:IV" + QByteArray::number(7000 - i) + "\"/>";
  struct Fall {
    const char* name;
    QByteArray xml;
    QString fehler;  // empty: read
    QList<int> zeilenlaengen;  // cells of the first and the last row read, and the number of rows
    qsizetype verbundeneZellen;
    QList<int> versteckt;
    QStringList ersteZeile;
  };
  QList<int> alleSpalten;
  for (int c = 0; c < 256; ++c) alleSpalten << c;
  const QList<Fall> faelle = {
      {"one range repeated 100,000 times",
       a1 + "<mergeCells>" + QByteArray("<mergeCell ref=\"A1:IV7000\"/>").repeated(100000) + "</mergeCells>", {},
       {256, 256, 7000}, 256 * 7000 - 1, {}, {}},
      // 1.3 million of them took three seconds: the count is bounded before anything is kept.
      {"a small range repeated past the bound of ranges",
       a1 + "<mergeCells>" + QByteArray("<mergeCell ref=\"A1:A2\"/>").repeated(files::kMaxMergedRanges + 1) + "</mergeCells>",
       files::tooManyMergedRangesText(), {}, 0, {}, {}},
      // Cells past the columns read were parsed only to be counted, seconds for a file of 44 KB.
      {"a row of more cells than a sheet has columns",
       "<sheetData><row>" + QByteArray("<c><v>1</v></c>").repeated(files::kMaxSheetColumns + 1) + "</row></sheetData>",
       files::tooManyCellsInRowText(), {}, 0, {}, {}},
      {"one cell repeated past the columns of a row",
       "<sheetData><row r=\"1\">" + QByteArray("<c r=\"A1\"><v>1</v></c>").repeated(files::kMaxSheetColumns) +
           "</row><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>",
       files::tooManyCellsInRowText(), {}, 0, {}, {}},
      {"300 ranges nested in each other", a1 + "<mergeCells>" + verschachtelt + "</mergeCells>",
       files::tooManyCellsText(), {}, 0, {}, {}},
      {"a range over the whole sheet", a1 + "<mergeCells><mergeCell ref=\"A1:XFD1048576\"/></mergeCells>",
       files::tooManyCellsText(), {}, 0, {}, {}},
      {"every column hidden 200,000 times",
       "<cols>" + QByteArray("<col min=\"1\" max=\"16384\" hidden=\"1\"/>").repeated(200000) + "</cols>" + a1, {},
       {1, 1, 1}, 0, alleSpalten, {"x"}},
      {"numbers beyond any whole number under a format of zeros",
       "<sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>1e300</v></c><c r=\"B1\" s=\"1\"><v>-1e300</v></c>"
       "<c r=\"C1\" s=\"1\"><v>1e16</v></c><c r=\"D1\" s=\"1\"><v>1067</v></c></row></sheetData>",
       {}, {4, 4, 1}, 0, {}, {"1e+300", "-1e+300", "1e+16", "01067"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString path = dir.file(QStringLiteral("form.xlsx"));
    ASSERT_TRUE(test::writeRawXlsx(path, QStringLiteral("Schüler"), f.xml));
    QList<files::WorkbookRow> rows;
    files::WorkbookInfo info;
    QString error;
    const bool gelesen = files::readWorkbook(path, QStringLiteral("Schüler"), rows, &error, 100000, 256, &info);
    EXPECT_EQ(gelesen, f.fehler.isEmpty());
    EXPECT_EQ(error, f.fehler);
    if (!gelesen) {
      EXPECT_TRUE(rows.isEmpty());
      continue;
    }
    ASSERT_EQ(rows.size(), f.zeilenlaengen.value(2));
    EXPECT_EQ(rows.first().size(), f.zeilenlaengen.value(0));
    EXPECT_EQ(rows.last().size(), f.zeilenlaengen.value(1));
    EXPECT_EQ(info.mergedCells.size(), f.verbundeneZellen);
    EXPECT_EQ(info.hiddenColumns, f.versteckt);
    if (!f.ersteZeile.isEmpty()) {
      EXPECT_EQ(files::rowTexts(rows.first()), f.ersteZeile);
    }
  }
}

namespace {

// The workbook at APath written again to ACopy, each part as AChange leaves it.
bool umgeschrieben(const QString& APath, const QString& ACopy,
                   const std::function<void(const QString& AName, QByteArray& AData)>& AChange) {
  files::ZipReader zip;
  if (!zip.open(APath)) return false;
  test::ZipEntries entries;
  for (int i = 0; i < zip.count(); ++i) {
    QByteArray data;
    if (!zip.read(i, data, 32 << 20)) return false;
    AChange(zip.name(i), data);
    entries.append({zip.name(i), data});
  }
  return test::writeZip(ACopy, entries);
}

// Where the root element's name ends in a part.
qsizetype nachDemWurzelnamen(const QByteArray& AData) {
  qsizetype at = AData.indexOf('<');
  while (at >= 0 && (AData.at(at + 1) == '?' || AData.at(at + 1) == '!')) at = AData.indexOf('<', at + 1);
  qsizetype end = at + 1;
  while (end < AData.size() && !QByteArrayView(" \t\r\n/>").contains(AData.at(end))) ++end;
  return end;
}

// The workbook at APath written again to ACopy with an attribute on the roots of its sheets, shared
// strings and styles whose name holds U+FEFF: valid XML that the reader's own scanner leaves to
// QXmlStreamReader (which takes that character in some places of a name, not in others).
bool furQXmlStreamReader(const QString& APath, const QString& ACopy) {
  return umgeschrieben(APath, ACopy, [](const QString& AName, QByteArray& AData) {
    if (AName.startsWith(QLatin1String("xl/worksheets/")) || AName == QLatin1String("xl/sharedStrings.xml") ||
        AName == QLatin1String("xl/styles.xml"))
      AData.insert(nachDemWurzelnamen(AData), " gr\xEF\xBB\xBF" "öße=\"1\"");
  });
}

// Everything a read gives, for comparing two reads.
QString gelesen(const QString& APath, int AMaxColumns = 256) {
  QList<files::WorkbookRow> rows;
  files::WorkbookInfo info;
  QString error;
  const bool ok = files::readWorkbook(APath, QString(), rows, &error, 100000, AMaxColumns, &info);
  QStringList out{ok ? QStringLiteral("gelesen") : QStringLiteral("abgelehnt: ") + error};
  for (const QStringList& r : test::rowTexts(rows)) out << r.join(QLatin1Char('|'));
  for (int c : info.hiddenColumns) out << QStringLiteral("versteckt %1").arg(c);
  for (const QPoint& p : info.mergedCells) out << QStringLiteral("verbunden %1,%2").arg(p.x()).arg(p.y());
  return out.join(QLatin1Char('\n'));
}

}  // namespace

// The sheets, shared strings and styles the reader's own scanner reads read as QXmlStreamReader reads
// them: rich text, references, CDATA, prefixes, attributes in any order, the bounds of texts and rows.
TEST(WorkbookReader, SheetsReadAlikeThroughTheScannerAndQXmlStreamReader) {
  test::TempDir dir;
  const QByteArray a1 = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                        "<c r=\"C1\" t=\"s\"><v>2</v></c><c r=\"D1\" t=\"s\"><v>0</v></c><c r=\"E1\" t=\"s\"><v>9</v></c></row>"
                        "</sheetData>";
  // As long as a cell may be, and one character longer, in five bytes a character.
  const QByteArray langerText = "<si><t>" + QByteArray("&amp;").repeated(files::kMaxFieldLength) + "</t></si>";
  const QByteArray zuLang = "<si><t>" + QByteArray("&amp;").repeated(files::kMaxFieldLength + 1) + "</t></si>";
  struct Fall {
    const char* name;
    QByteArray blatt;
    QByteArray texte;
    QString erwartet;  // the read through the scanner
  };
  const QList<Fall> faelle = {
      {"plain, rich and empty strings", a1,
       "<si><t>Müller</t></si><si><r><rPr><b/></rPr><t>fe</t></r><r><t xml:space=\"preserve\">tt </t></r></si><si/>",
       "gelesen\nMüller|fett ||Müller"},
      {"references, CDATA, line ends and written characters", a1,
       "<si><t>&lt;a&gt;&#228;&#x1F600;_x000D__x005F_x0041_</t></si><si><t><![CDATA[<b>]]>&amp;<!-- c --></t></si>"
       "<si><t>a\r\nb\rc</t></si>",
       QStringLiteral("gelesen\n<a>ä\U0001F600\r_x0041_|<b>&|a\nb\nc|<a>ä\U0001F600\r_x0041_")},
      {"a string in a string ends at the inner end", a1,
       "<si><t>a</t><si><r><t>b</t></r></si><t>c</t></si><si><t>d</t><si/><t>e</t></si><si><t>f</t></si>",
       "gelesen\nab|d|f|ab"},
      {"phonetic runs count as text", a1, "<si><t>漢</t><rPh sb=\"0\" eb=\"1\"><t>かん</t></rPh></si><si><t>x</t></si>",
       "gelesen\n漢かん|x||漢かん"},
      {"U+FEFF at the start of a text or a run", a1,
       "<si><t>\xEF\xBB\xBF" "a</t></si><si><t>&amp;\xEF\xBB\xBF</t></si><si><r><t>\xEF\xBB\xBF</t></r></si>",
       QStringLiteral("gelesen\n\uFEFFa|&\uFEFF|\uFEFF|\uFEFFa")},
      {"prefixes and attributes in any order",
       "<x:sheetData xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:a=\"urn:a\">"
       "<x:row a:dy='1' r='2'><x:c t='s' s=\"0\" r='B2'><x:v>0</x:v></x:c><x:c r=\"C2\" s='1'><x:v>1067</x:v></x:c>"
       "</x:row></x:sheetData>",
       "<x:si xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:t>p</x:t></x:si>",
       "gelesen\n\n|p|01067"},
      {"hidden columns, merged ranges, cells without references",
       "<cols><col hidden=\"true\" max='3' min=\"2\"/><col min=\"2\" max=\"3\" hidden=\"1\"/></cols>"
       "<sheetData><row><c t=\"inlineStr\"><is><t>a</t></is></c><c><v>2</v></c></row></sheetData>"
       "<mergeCells><mergeCell ref=\"A1:A3\"/></mergeCells>",
       "", "gelesen\na|2\na\na\nversteckt 1\nversteckt 2\nverbunden 0,1\nverbunden 0,2"},
      {"a text as long as a cell, written with references", a1, langerText,
       "gelesen\n" + QString(files::kMaxFieldLength, QLatin1Char('&')) + "|||" +
           QString(files::kMaxFieldLength, QLatin1Char('&'))},
      {"a text longer than a cell", a1, "<si><t>a</t></si>" + zuLang + "<si><t>b&amp;</t></si>",
       "abgelehnt: " + files::fieldTooLongText()},
      {"a string of more runs than a cell has characters", a1,
       "<si>" + QByteArray("<r><t/></r>").repeated(files::kMaxFieldLength / 2 + 1) + "</si>",
       "abgelehnt: " + files::fieldTooLongText()},
      {"a row of more cells than a sheet has columns",
       "<sheetData><row>" + QByteArray("<c><v>1</v></c>").repeated(files::kMaxSheetColumns + 1) + "</row></sheetData>", "",
       "abgelehnt: " + files::tooManyCellsInRowText()},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString path = dir.file(QStringLiteral("scanner.xlsx"));
    const QString kopie = dir.file(QStringLiteral("qt.xlsx"));
    ASSERT_TRUE(test::writeRawXlsx(path, QStringLiteral("Blatt"), f.blatt, f.texte));
    ASSERT_TRUE(furQXmlStreamReader(path, kopie));
    const QString scanner = gelesen(path);
    EXPECT_EQ(scanner.toStdString(), f.erwartet.toStdString());
    EXPECT_EQ(scanner.toStdString(), gelesen(kopie).toStdString());
  }
  // The workbooks of spreadsheet programs among the test data.
  for (const char* name : {"libreoffice/schueler.xlsx", "libreoffice/schueler_unfreundlich.xlsx", "fuzz/xlsx/schueler.xlsx"}) {
    SCOPED_TRACE(name);
    const QString path = QStringLiteral(KLW_TEST_DATA_DIR "/") + QLatin1String(name);
    const QString kopie = dir.file(QStringLiteral("qt.xlsx"));
    ASSERT_TRUE(furQXmlStreamReader(path, kopie));
    const QString scanner = gelesen(path);
    EXPECT_TRUE(scanner.startsWith(QLatin1String("gelesen\n"))) << scanner.toStdString();
    EXPECT_EQ(scanner.toStdString(), gelesen(kopie).toStdString());
  }
}

// Shapes no spreadsheet program writes, which QXmlStreamReader read at seconds for a small file, are
// refused with the reason in the sheet, the shared strings and the styles; at the bound they are read.
TEST(WorkbookReader, NestingAttributesAndPrefixesPastTheirBoundAreRefused) {
  test::TempDir dir;
  const QString original = QStringLiteral(KLW_TEST_DATA_DIR "/libreoffice/schueler.xlsx");
  const QString intakt = gelesen(original);
  const auto abgelehnt = [](const char* AWas) {
    return "abgelehnt: Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx): " + std::string(AWas) +
           "; so schreibt kein Tabellenprogramm.";
  };
  const auto attribute = [](int AZahl, const char* AName) {
    QByteArray a;
    for (int i = 0; i < AZahl; ++i) a += " " + QByteArray(AName) + QByteArray::number(i) + "=\"1\"";
    return a;
  };
  const auto praefixe = [](int AZahl) {
    QByteArray a;
    for (int i = 0; i < AZahl; ++i) a += " xmlns:p" + QByteArray::number(i) + "=\"urn:p" + QByteArray::number(i) + "\"";
    return a;
  };
  const auto tief = [](int AEbenen) { return QByteArray("<e>").repeated(AEbenen) + QByteArray("</e>").repeated(AEbenen); };
  const std::string zuTief = abgelehnt("Ihre Elemente sind mehr als 256 Ebenen tief geschachtelt");
  const std::string zuVieleAttribute = abgelehnt("Ein Element trägt mehr als 64 Attribute");
  const std::string zuVielePraefixe = abgelehnt("Sie deklariert mehr als 64 Namensraum-Präfixe zugleich");
  struct Fall {
    const char* name;
    QString teil;
    QByteArray inDieWurzel;   // put into the root's start tag
    QByteArray unterDieWurzel;  // put first into the root
    std::string erwartet;     // empty: read as the intact file
  };
  const QString blatt = QStringLiteral("xl/worksheets/sheet1.xml");
  const QString texte = QStringLiteral("xl/sharedStrings.xml");
  const QString stile = QStringLiteral("xl/styles.xml");
  const QList<Fall> faelle = {
      {"256 levels in the sheet", blatt, {}, tief(255), {}},
      {"257 levels in the sheet", blatt, {}, tief(256), zuTief},
      {"257 levels in the shared strings", texte, {}, tief(256), zuTief},
      {"257 levels in the styles", stile, {}, tief(256), zuTief},
      {"64 attributes on the sheet's root (it has six)", blatt, attribute(58, "a"), {}, {}},
      {"65 attributes in the sheet", blatt, attribute(65, "a"), {}, zuVieleAttribute},
      {"65 attributes in the shared strings", texte, {}, "<e" + attribute(65, "a") + "/>", zuVieleAttribute},
      {"65 attributes in the styles", stile, attribute(65, "a"), {}, zuVieleAttribute},
      {"65 prefixes in the sheet", blatt, {}, "<e" + praefixe(40) + "><f" + praefixe(25) + "/></e>", zuVielePraefixe},
      {"65 prefixes in the shared strings", texte, {}, "<e" + praefixe(40) + "><f" + praefixe(25) + "/></e>",
       zuVielePraefixe},
      {"64 prefixes in the styles", stile, {}, "<e" + praefixe(40) + "><f" + praefixe(24) + "/></e>", {}},
      {"65 prefixes in the styles", stile, {}, "<e" + praefixe(40) + "><f" + praefixe(25) + "/></e>", zuVielePraefixe},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString kopie = dir.file(QStringLiteral("gestalt.xlsx"));
    ASSERT_TRUE(umgeschrieben(original, kopie, [&](const QString& AName, QByteArray& AData) {
      if (AName != f.teil) return;
      const qsizetype name = nachDemWurzelnamen(AData);
      AData.insert(AData.indexOf('>', name) + 1, f.unterDieWurzel);
      AData.insert(name, f.inDieWurzel);
    }));
    EXPECT_EQ(gelesen(kopie).toStdString(), f.erwartet.empty() ? intakt.toStdString() : f.erwartet);
  }
}

// A part of the package that declares a document type is refused before anything of it is parsed:
// the package format forbids it, and a part left to QXmlStreamReader took seconds. A declaration only
// mentioned in a comment or a text is read as before.
TEST(WorkbookReader, APartWithADocumentTypeIsRefused) {
  test::TempDir dir;
  const QString original = QStringLiteral(KLW_TEST_DATA_DIR "/libreoffice/schueler.xlsx");
  const QString kein = QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx).");
  const QString intakt = gelesen(original);
  ASSERT_TRUE(intakt.startsWith(QLatin1String("gelesen\n"))) << intakt.toStdString();
  struct Fall {
    const char* name;
    QString teil;
    QByteArray vorDerWurzel;  // put before the part's root element
    bool abgelehnt;
    bool inDerWurzel = false;  // put behind the root's start tag instead
  };
  const QList<Fall> faelle = {
      {"the sheet", QStringLiteral("xl/worksheets/sheet1.xml"), "<!DOCTYPE worksheet>", true},
      {"the shared strings", QStringLiteral("xl/sharedStrings.xml"), "<!DOCTYPE sst>", true},
      {"the styles", QStringLiteral("xl/styles.xml"), "<!DOCTYPE styleSheet>", true},
      {"the workbook", QStringLiteral("xl/workbook.xml"), "<!DOCTYPE workbook>", true},
      {"the workbook's relations", QStringLiteral("xl/_rels/workbook.xml.rels"), "<!DOCTYPE Relationships>", true},
      {"behind comments and a processing instruction", QStringLiteral("xl/sharedStrings.xml"),
       "\n<!-- a -- b --><?pi x?>\n<!DOCTYPE sst [<!ELEMENT sst ANY>]>", true},
      {"only in a comment", QStringLiteral("xl/sharedStrings.xml"), "<!-- <!DOCTYPE sst> -->", false},
      // QXmlStreamReader takes a document type within the root as well (a part it then reads at its cost).
      {"within the root of the shared strings", QStringLiteral("xl/sharedStrings.xml"), "<!DOCTYPE sst>", true, true},
      {"within the root of the sheet", QStringLiteral("xl/worksheets/sheet1.xml"), "<!DOCTYPE worksheet [<!ELEMENT c ANY>]>",
       true, true},
      {"within the root, only in a CDATA section", QStringLiteral("xl/sharedStrings.xml"), "<![CDATA[<!DOCTYPE sst>]]>",
       false, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString kopie = dir.file(QStringLiteral("dtd.xlsx"));
    bool gefunden = false;
    ASSERT_TRUE(umgeschrieben(original, kopie, [&](const QString& AName, QByteArray& AData) {
      if (AName != f.teil) return;
      gefunden = true;
      qsizetype wurzel = nachDemWurzelnamen(AData);
      if (f.inDerWurzel) wurzel = AData.indexOf('>', wurzel) + 1;
      else while (AData.at(wurzel) != '<') --wurzel;
      AData.insert(wurzel, f.vorDerWurzel);
    }));
    ASSERT_TRUE(gefunden);
    EXPECT_EQ(gelesen(kopie).toStdString(), f.abgelehnt ? ("abgelehnt: " + kein).toStdString() : intakt.toStdString());
  }
}

// A workbook whose parts are written in another encoding than UTF-8 reads as the same workbook in
// UTF-8: every part the reader takes (workbook, relations, sheet, shared strings, styles) is converted
// before it is read. An encoding of no known name is refused as before; a part whose conversion would
// pass the bound of unpacked bytes is refused with the words of that bound.
TEST(WorkbookReader, PartsInOtherEncodingsReadAsInUtf8) {
  test::TempDir dir;
  // The parts under xl/ of the workbook at APath written again to ACopy in AEncoding, declaring
  // ADeclared (no declaration when empty), with a byte-order mark when AMark.
  const auto kodiert = [](const QString& APath, const QString& ACopy, const char* AEncoding, const char* ADeclared,
                          bool AMark) {
    bool darstellbar = true;
    const bool geschrieben = umgeschrieben(APath, ACopy, [&](const QString& AName, QByteArray& AData) {
      if (!AName.startsWith(QLatin1String("xl/"))) return;
      if (AData.startsWith("<?xml")) AData = AData.mid(AData.indexOf("?>") + 2);
      // Without a mark or a declaration the encoding shows in how the root's '<' is written.
      QString text = QString::fromUtf8(AData).trimmed();
      if (*ADeclared)
        text.prepend(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\" standalone=\"yes\"?>\r\n").arg(QLatin1String(ADeclared)));
      QStringEncoder encoder(AEncoding, AMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
      AData = encoder.encode(text);
      darstellbar = darstellbar && !encoder.hasError();
    });
    return geschrieben && darstellbar;
  };
  const QByteArray blatt = "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
                           "<c r=\"C1\" t=\"inlineStr\"><is><t>%1</t></is></c><c r=\"D1\" s=\"1\"><v>42</v></c></row>"
                           "</sheetData>";
  const auto mappe = [&](const QString& APath, const QString& AText) {
    return test::writeRawXlsx(APath, QStringLiteral("Schüler"), QByteArray(blatt).replace("%1", AText.toUtf8()),
                              "<si><t>Jürgen Öztürk-Maß</t></si><si><r><t xml:space=\"preserve\">" + AText.toUtf8() +
                                  " </t></r></si>");
  };
  const QString deutsch = QStringLiteral("Ärger über Süßes");
  const QString westlich = deutsch + QStringLiteral(" € „gut“");
  const QString welt = westlich + QStringLiteral(" Łódź Nguyễn 😀");
  const QString schueler = QStringLiteral(KLW_TEST_DATA_DIR "/libreoffice/schueler.xlsx");
  struct Fall {
    const char* name;
    QString text;  // in the sheet and its shared strings; none: the spreadsheet program's workbook
    const char* encoding;
    const char* declared;
    bool mark;
  };
  const QList<Fall> faelle = {
      {"ISO-8859-1", deutsch, "ISO-8859-1", "ISO-8859-1", false},
      {"windows-1252", westlich, "windows-1252", "windows-1252", false},
      {"UTF-16LE with its mark", welt, "UTF-16LE", "UTF-16", true},
      {"UTF-16BE without a mark or a declaration", welt, "UTF-16BE", "", false},
      {"UTF-32LE with its mark", welt, "UTF-32LE", "UTF-32", true},
      {"UTF-8 with its mark", welt, "UTF-8", "UTF-8", true},
      {"a spreadsheet program's workbook in UTF-16LE", {}, "UTF-16LE", "UTF-16", true},
      {"a spreadsheet program's workbook in UTF-16BE", {}, "UTF-16BE", "UTF-16BE", false},
      {"a spreadsheet program's workbook in UTF-32BE", {}, "UTF-32BE", "", false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    const QString utf8 = f.text.isEmpty() ? schueler : dir.file(QStringLiteral("utf8.xlsx"));
    if (!f.text.isEmpty()) {
      ASSERT_TRUE(mappe(utf8, f.text));
    }
    const QString kopie = dir.file(QStringLiteral("kodiert.xlsx"));
    ASSERT_TRUE(kodiert(utf8, kopie, f.encoding, f.declared, f.mark));
    const QString erwartet = gelesen(utf8);
    if (!f.text.isEmpty()) {
      EXPECT_EQ(erwartet, QStringLiteral("gelesen\nJürgen Öztürk-Maß|%1 |%1|00042").arg(f.text));
    }
    EXPECT_EQ(gelesen(kopie).toStdString(), erwartet.toStdString());
  }

  const QString kopie = dir.file(QStringLiteral("kodiert.xlsx"));
  const QString utf8 = dir.file(QStringLiteral("utf8.xlsx"));
  ASSERT_TRUE(mappe(utf8, deutsch));
  ASSERT_TRUE(kodiert(utf8, kopie, "ISO-8859-1", "x-unbekannt", false));
  EXPECT_EQ(gelesen(kopie), QStringLiteral("abgelehnt: Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx)."));

  // Shared strings of 'ä' in ISO-8859-1 take twice their bytes in UTF-8: 10 MB fit, 20 MB do not.
  for (const int mb : {10, 20}) {
    SCOPED_TRACE(mb);
    const QString gross = dir.file(QStringLiteral("gross.xlsx"));
    ASSERT_TRUE(test::writeRawXlsx(gross, QStringLiteral("Blatt"), "<sheetData><row><c t=\"s\"><v>1</v></c></row></sheetData>",
                                   "<si><t>x</t></si>" + QByteArray("<si><t>" + QByteArray(1000, 'a') + "</t></si>").repeated(mb * 1000)));
    ASSERT_TRUE(umgeschrieben(gross, kopie, [](const QString& AName, QByteArray& AData) {
      if (AName != QLatin1String("xl/sharedStrings.xml")) return;
      AData.replace(QByteArray(1000, 'a'), QByteArray(1000, '\xE4'));
      AData.prepend("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>");
    }));
    EXPECT_EQ(gelesen(kopie).toStdString(), mb == 10 ? ("gelesen\n" + QString(1000, QChar(0xE4))).toStdString()
                                                      : ("abgelehnt: " + files::tooLargeUnpackedText()).toStdString());
  }
}

// A sheet, shared strings or styles that are no well-formed XML refuse the workbook with its words, at
// once: nothing of the part is read again. Before, the strings or formats up to a fault were kept, and
// cells of a cut-off shared-strings part read as empty texts without a word. A part in an encoding
// left to QXmlStreamReader is refused alike; names beyond ASCII are read.
TEST(WorkbookReader, APartThatIsNoWellFormedXmlIsRefused) {
  test::TempDir dir;
  const QString original = QStringLiteral(KLW_TEST_DATA_DIR "/libreoffice/schueler.xlsx");
  const std::string kein = "abgelehnt: Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx).";
  const QString intakt = gelesen(original);
  ASSERT_TRUE(intakt.startsWith(QLatin1String("gelesen\n"))) << intakt.toStdString();
  const auto nachDerWurzel = [](QByteArray& AData, const QByteArray& AWas) {
    AData.insert(AData.indexOf('>', nachDemWurzelnamen(AData)) + 1, AWas);
  };
  const auto lateinisch = [](QByteArray& AData) {
    const qsizetype deklaration = AData.indexOf("?>");
    ASSERT_GT(deklaration, 0);
    AData.replace(0, deklaration, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"");
  };
  struct Fall {
    const char* name;
    std::function<void(QByteArray&)> aendern;
    bool abgelehnt;
  };
  const QList<Fall> faelle = {
      {"cut off at two thirds", [](QByteArray& d) { d.truncate(d.size() * 2 / 3); }, true},
      {"cut off before its last end tag", [](QByteArray& d) { d.truncate(d.lastIndexOf('<')); }, true},
      {"an end tag that does not match", [&](QByteArray& d) { nachDerWurzel(d, "<x></y>"); }, true},
      {"an entity never declared", [&](QByteArray& d) { nachDerWurzel(d, "<x>&nbsp;</x>"); }, true},
      {"a byte that is no UTF-8", [&](QByteArray& d) { nachDerWurzel(d, "<x>\xFF</x>"); }, true},
      {"a second root", [](QByteArray& d) { d += "<x/>"; }, true},
      {"a document type within the root (read by QXmlStreamReader)", [&](QByteArray& d) { nachDerWurzel(d, "<!DOCTYPE x>"); },
       true},
      {"cut off, in ISO-8859-1",
       [&](QByteArray& d) {
         lateinisch(d);
         d.truncate(d.lastIndexOf('<'));
       },
       true},
      {"names beyond ASCII", [&](QByteArray& d) { nachDerWurzel(d, "<ü:größe xmlns:ü=\"urn:u\" maß=\"1\" ü:ñ=\"2\"/>"); },
       false},
  };
  for (const QString& teil : {QStringLiteral("xl/worksheets/sheet1.xml"), QStringLiteral("xl/sharedStrings.xml"),
                             QStringLiteral("xl/styles.xml")})
    for (const Fall& f : faelle) {
      SCOPED_TRACE(teil.toStdString() + ": " + f.name);
      const QString kopie = dir.file(QStringLiteral("fehler.xlsx"));
      ASSERT_TRUE(umgeschrieben(original, kopie, [&](const QString& AName, QByteArray& AData) {
        if (AName == teil) f.aendern(AData);
      }));
      EXPECT_EQ(gelesen(kopie).toStdString(), f.abgelehnt ? kein : intakt.toStdString());
    }
}
