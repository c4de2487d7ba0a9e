// Readers of outside files given hostile input: numbers at the ends of their range, sizes that do
// not fit, deep nesting and long runs of markup. Each reads a sane result or refuses the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDomDocument>
#include <QFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextTable>
#include <QTextTableFormat>
#include <QTextDocument>
#include <atomic>
#include <functional>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/files/Dbf.h"
#include "platform/files/ReadLimits.h"
#include "platform/files/WorkbookReader.h"
#include "platform/image/ImagePages.h"
#include "platform/image/PictureReader.h"
#include "platform/image/WmfImage.h"
#include "platform/report/Template.h"
#include "platform/sys/XmlFile.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkbookRows.h"
#include "tests/support/ZipFiles.h"

namespace {

// A workbook of one sheet whose <sheetData> is ARows, with the shared strings ASi (the inside of its
// one <si>) when given.
QString workbook(const test::TempDir& dir, const QByteArray& ARows, const QByteArray& ASi = {}) {
  const QString path = dir.file("mappe.xlsx");
  const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const QByteArray rel = "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
  test::ZipEntries parts{
      {"xl/workbook.xml", "<workbook " + ns + " " + rel + "><sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
      {"xl/worksheets/sheet1.xml", "<worksheet " + ns + "><sheetData>" + ARows + "</sheetData></worksheet>"}};
  if (!ASi.isEmpty()) parts.append({"xl/sharedStrings.xml", "<sst " + ns + "><si>" + ASi + "</si></sst>"});
  EXPECT_TRUE(test::writeZip(path, parts));
  return path;
}

QByteArray cell(const char* ref, const char* text) {
  return QByteArray("<c r=\"") + ref + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// A workbook whose first cell is the shared string ASi.
QString sharedString(const test::TempDir& dir, const QByteArray& ASi) {
  return workbook(dir, "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>", ASi);
}

// What a workbook reader answers: its rows and cells, or its refusal.
QString workbookAnswer(const QString& APath) {
  QList<files::WorkbookRow> rows;
  QString error;
  if (!files::readWorkbook(APath, QString(), rows, &error)) return error;
  qint64 cells = 0;
  for (const files::WorkbookRow& r : rows) cells += r.size();
  return QStringLiteral("%1 Zeilen, %2 Zellen").arg(rows.size()).arg(cells);
}

}  // namespace

TEST(HostileReader, WorkbooksOfHostileShapesAreReadSparselyOrRefused) {
  test::TempDir dir;
  struct Case {
    const char* name;
    std::function<QString()> path;
    QString answer;
  };
  const QList<Case> cases = {
      // Once 25.6 million cells: only the cells that exist are kept.
      {"many rows of one cell far right", [&] { return workbook(dir, QByteArray("<row><c r=\"IV1\"><v>1</v></c></row>").repeated(100000)); },
       "100000 Zeilen, 100000 Zellen"},
      {"a shared string longer than a cell", [&] { return sharedString(dir, "<t>" + QByteArray(files::kMaxFieldLength + 1, 'a') + "</t>"); },
       files::fieldTooLongText()},
      {"a shared string of many runs", [&] { return sharedString(dir, QByteArray("<r><t>a</t></r>").repeated(40000)); },
       files::fieldTooLongText()},
      {"a shared string of many empty runs", [&] { return sharedString(dir, QByteArray("<r><t/></r>").repeated(40000)); },
       files::fieldTooLongText()},
      {"a shared string of the longest text", [&] { return sharedString(dir, "<t>" + QByteArray(files::kMaxFieldLength, 'a') + "</t>"); },
       "1 Zeilen, 1 Zellen"},
      {"an inline text longer than a cell",
       [&] { return workbook(dir, "<row>" + cell("A1", QByteArray(files::kMaxFieldLength + 1, 'a').constData()) + "</row>"); },
       files::fieldTooLongText()},
      // 42 KB packed: read in well under the two seconds a file of this size may take.
      {"a million shared strings",
       [&] { return sharedString(dir, "<t>a</t>" + QByteArray("</si><si><t>a</t>").repeated(999999)); },
       "1 Zeilen, 1 Zellen"},
      {"a sheet larger than is unpacked",
       [&] { return workbook(dir, QByteArray(int(files::kMaxUnpackedBytes), ' ')); }, files::tooLargeUnpackedText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(workbookAnswer(c.path()), c.answer);
  }
}

// A header claiming billions of pages made the readability check of a file of a few kilobytes take
// seconds and half a gigabyte: every SQLite file is refused as damaged at its open.
TEST(HostileReader, SqliteFilesWhoseHeaderClaimsMorePagesThanTheyHoldAreRefused) {
  test::TempDir dir;
  const QString path = dir.file("austausch.klwdat");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(path, QString(), true));
    ASSERT_TRUE(c.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT); INSERT INTO Schueler (Name) VALUES ('a')"));
  }
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  const QByteArray good = f.readAll();
  struct Case {
    const char* name;
    QByteArray pages;  // big-endian, at offset 28
    bool opens;
  };
  const Case cases[] = {
      {"as written", good.mid(28, 4), true},
      {"billions", QByteArray("\xFF\xFF\x00\x04", 4), false},
      {"one page more", QByteArray("\x00\x00\x00", 3) + char(good.size() / 4096 + 1), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = good;
    bytes.replace(28, 4, c.pages);
    f.seek(0);
    f.write(bytes);
    f.flush();
    db::Connection read;
    EXPECT_EQ(read.open(path), c.opens);
    EXPECT_EQ(read.lastErrorCode(), c.opens ? 0 : 11);  // SQLITE_CORRUPT
  }
}

TEST(HostileReader, WorkbookRowNumbersAtTheEndsOfTheirRangeAreLeftOut) {
  test::TempDir dir;
  struct Case {
    const char* name;
    QByteArray rows;
    QList<QStringList> expected;
  };
  const QList<Case> cases = {
      {"smallest int", "<row r=\"-2147483648\">" + cell("A1", "weg") + "</row><row r=\"1\">" + cell("A1", "eins") + "</row>",
       {{"eins"}}},
      {"largest int, then rows without a number",
       "<row r=\"1\">" + cell("A1", "eins") + "</row><row r=\"2147483647\"/><row/><row>" + cell("A1", "weg") + "</row>",
       {{"eins"}}},
      {"zero", "<row r=\"0\">" + cell("A1", "weg") + "</row><row r=\"2\">" + cell("B2", "zwei") + "</row>",
       {{}, {"", "zwei"}}},
      {"beyond the limit", "<row r=\"100001\">" + cell("A1", "weg") + "</row>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<files::WorkbookRow> rows;
    ASSERT_TRUE(files::readWorkbook(workbook(dir, c.rows), QString(), rows));
    EXPECT_EQ(test::rowTexts(rows), c.expected);
  }
}

// Some writers leave out the optional references of rows and cells: such a sheet was read as empty and
// called a success.
TEST(HostileReader, WorkbookCellsAndRowsWithoutReferencesTakeTheNextPlace) {
  test::TempDir dir;
  auto ohne = [](const char* text) { return QByteArray("<c t=\"inlineStr\"><is><t>") + text + "</t></is></c>"; };
  struct Case {
    const char* name;
    QByteArray rows;
    QList<QStringList> expected;
  };
  const QList<Case> cases = {
      {"no references at all",
       "<row>" + ohne("Name") + ohne("Vorname") + "</row><row>" + ohne("Adler") + ohne("Anna") + "</row><row>" +
           ohne("Bauer") + ohne("Ben") + "</row>",
       {{"Name", "Vorname"}, {"Adler", "Anna"}, {"Bauer", "Ben"}}},
      {"a cell without after one with", "<row r=\"2\">" + cell("C2", "c") + ohne("d") + "</row><row>" + ohne("a") + "</row>",
       {{}, {"", "", "c", "d"}, {"a"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QList<files::WorkbookRow> rows;
    QString error;
    ASSERT_TRUE(files::readWorkbook(workbook(dir, c.rows), QString(), rows, &error)) << error.toStdString();
    EXPECT_EQ(test::rowTexts(rows), c.expected);
  }
  // Values that stand in the sheet but none of which has a place are told, not read as an empty sheet.
  QList<files::WorkbookRow> rows;
  QString error;
  EXPECT_FALSE(files::readWorkbook(workbook(dir, "<row>" + cell("1A", "x") + "</row>"), QString(), rows, &error));
  EXPECT_TRUE(error.contains(QStringLiteral("keine Zelle lesen"))) << error.toStdString();
  // An empty sheet stays an empty sheet.
  EXPECT_TRUE(files::readWorkbook(workbook(dir, "<row r=\"1\"><c r=\"A1\" s=\"1\"/></row>"), QString(), rows, &error));
  EXPECT_TRUE(rows.isEmpty());
}

TEST(HostileReader, RtfPictureSizesBeyondAnyPageKeepThePicturesOwnSize) {
  const QByteArray png = test::imageBytes(Qt::red, "PNG", 40, 20).toHex();
  struct Case {
    const char* controls;
    bool ownSize;
  };
  const Case cases[] = {
      {"\\picwgoal2000000000\\pichgoal2000000000\\picscalex1000\\picscaley1000", true},
      {"\\picwgoal-2000000000\\pichgoal567", true},
      {"\\picwgoal31680\\pichgoal1440\\picscalex100", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.controls);
    wp::Document doc;
    ASSERT_TRUE(wp::fromRtf(doc, "{\\rtf1 {\\pict\\pngblip" + QByteArray(c.controls) + " " + png + "}}"));
    QTextImageFormat image;
    for (auto it = doc.body()->begin().begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) image = it.fragment().charFormat().toImageFormat();
    ASSERT_TRUE(image.isValid());
    if (c.ownSize) {
      EXPECT_LT(image.width(), wp::mmToLayout(100));
    } else {
      EXPECT_NEAR(image.width(), wp::mmToLayout(22 * 25.4), 0.5);
    }
  }
}

TEST(HostileReader, RtfLongTextIsContinuedInNewParagraphsAndKeepsEveryCharacter) {
  // In a table cell, broken up by control words; and in the body as one run.
  const QByteArray piece = "\\cellx6000\\intbl Aellx3000";
  const QByteArray cell = "{\\rtf1\\ansi \\trowd\\cellx3000\\intbl A1\\cell B1" + piece.repeated(3000) + "\\cell\\row}";
  const QByteArray body = "{\\rtf1 " + QByteArray("Wort ").repeated(5000) + "}";
  struct Case {
    const char* name;
    QByteArray rtf;
    QString text;
  } cases[] = {
      {"cell", cell, "B1" + QString("Aellx3000").repeated(3000)},
      {"body", body, QString("Wort ").repeated(5000).trimmed()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wp::Document doc;
    ASSERT_TRUE(wp::fromRtf(doc, c.rtf));
    int longest = 0;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next()) longest = qMax(longest, b.length() - 1);
    EXPECT_LE(longest, 10000);
    EXPECT_TRUE(doc.body()->toPlainText().remove(QChar('\n')).contains(c.text));
  }
}

TEST(HostileReader, RtfWithMoreParagraphsThanAnyLetterIsRefused) {
  wp::Document doc;
  QString error;
  EXPECT_TRUE(wp::fromRtf(doc, "{\\rtf1 " + QByteArray("\\par").repeated(50000) + "}", &error));
  EXPECT_FALSE(wp::fromRtf(doc, "{\\rtf1 " + QByteArray("\\par").repeated(500000) + "}", &error));
  EXPECT_EQ(error, "Der RTF-Text ist zu umfangreich: er hat mehr als 100000 Absätze oder mehr als 20000 Tabellenzellen.");
  EXPECT_TRUE(doc.isEmpty());
  // Every row counts, also those past the rows a table takes.
  const QByteArray oneCell = "\\trowd\\cellx2000\\intbl x\\cell\\row";
  EXPECT_TRUE(wp::fromRtf(doc, "{\\rtf1 " + oneCell.repeated(100) + "}", &error));
  EXPECT_FALSE(wp::fromRtf(doc, "{\\rtf1 " + oneCell.repeated(20001) + "}", &error));
  EXPECT_TRUE(doc.isEmpty());
  // Rows of many cells count every cell.
  const QByteArray row = "\\trowd" + QByteArray("\\cellx100").repeated(63) + "\\intbl " + QByteArray("x\\cell").repeated(63) + "\\row";
  EXPECT_TRUE(wp::fromRtf(doc, "{\\rtf1 " + row.repeated(100) + "}", &error));
  EXPECT_FALSE(wp::fromRtf(doc, "{\\rtf1 " + row.repeated(400) + "}", &error));
  EXPECT_TRUE(doc.isEmpty());
}

TEST(HostileReader, WordProcessorFilesNestedTooDeepAreRefused) {
  wp::Document doc;
  QString error;
  const QByteArray deep = "<wpdoc>" + QByteArray("<p>").repeated(49000) + QByteArray("</p>").repeated(49000) + "</wpdoc>";
  EXPECT_FALSE(wp::loadNative(doc, deep, &error));
  EXPECT_FALSE(error.isEmpty());
}

TEST(HostileReader, WordProcessorLengthsOfUnknownTypeCountAsUnset) {
  wp::Document doc;
  QTextTableFormat table;
  table.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, 120)});
  QTextCursor(doc.body()).insertTable(1, 1, table);
  QByteArray saved = wp::saveNative(doc);
  ASSERT_TRUE(saved.contains("t=\"lens\">1;120"));
  saved.replace("t=\"lens\">1;120", "t=\"lens\">5;120");
  wp::Document read;
  QString error;
  ASSERT_TRUE(wp::loadNative(read, saved, &error)) << error.toStdString();
  QTextCursor c(read.body());
  c.movePosition(QTextCursor::NextCharacter);
  const QTextTable* t = c.currentTable();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->format().columnWidthConstraints().size(), 1);
  EXPECT_EQ(t->format().columnWidthConstraints().at(0).type(), QTextLength::VariableLength);
}

// A section break inside or before a table: the section is made before the table's text goes on, and
// the table open at the break ends there. The text stays whole and can be laid out.
TEST(HostileReader, RtfSectionBreaksAtTablesKeepTheTextAndItsSections) {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/hostile/rtf-table-section-broken-png.rtf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray png = test::imageBytes(Qt::red, "PNG", 40, 20).toHex();
  const QByteArray table = "\\trowd\\cellx2000\\cellx4000\\intbl ";
  struct Case {
    const char* name;
    QByteArray rtf;
    QList<QPair<QString, int>> words;  // a word and the section it stands in
    int pictures = 0;
  };
  const QList<Case> cases = {
      {"a table cell, a break in it, a cut-off picture", f.readAll(), {{"Deutsch", 0}, {"quer", 1}}},
      {"a break in a cell, the table goes on", "{\\rtf1 " + table + "A\\sect\\sectd B\\cell C\\cell\\row}",
       {{"A", 0}, {"B", 1}, {"C", 1}}},
      {"a break in a row, a paragraph after it", "{\\rtf1 " + table + "A\\cell\\sect\\pard Text}", {{"A", 0}, {"Text", 1}}},
      {"a break before a new table", "{\\rtf1 Vorher\\par\\sect\\sectd " + table + "A\\cell B\\cell\\row}",
       {{"Vorher", 0}, {"A", 1}, {"B", 1}}},
      {"a picture in a cell after a break",
       "{\\rtf1 " + table + "A\\cell\\row\\sect " + table + "{\\pict\\pngblip " + png + "}\\cell Z\\cell\\row}",
       {{"A", 0}, {"Z", 1}}, 1},
      {"two breaks in one cell", "{\\rtf1 " + table + "A\\sect B\\sect C\\cell\\row}", {{"A", 0}, {"B", 1}, {"C", 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wp::Document doc;
    QString error;
    ASSERT_TRUE(wp::fromRtf(doc, c.rtf, &error)) << error.toStdString();
    EXPECT_GE(doc.pageCount(), 1);  // laid out
    for (const auto& [word, section] : c.words) {
      const QTextCursor found = doc.body()->find(word, 0, QTextDocument::FindCaseSensitively | QTextDocument::FindWholeWords);
      ASSERT_FALSE(found.isNull()) << word.toStdString();
      EXPECT_EQ(doc.sectionOf(found.selectionStart()), section) << word.toStdString();
    }
    EXPECT_EQ(doc.sectionCount(), c.words.last().second + 1);
    int pictures = 0;
    for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
      for (auto it = b.begin(); !it.atEnd(); ++it) pictures += it.fragment().charFormat().isImageFormat();
    EXPECT_EQ(pictures, c.pictures);
  }
}

// Rows whose cell edges differ only by lying at or before the left margin: there is no grid to lay
// them out on again, and the table stays as read.
TEST(HostileReader, RtfTableRowsWithEdgesAtTheMarginKeepTheirText) {
  const QList<QByteArray> cases = {
      QByteArray("{\\rtf\\cellx\\cellx\\intbl F\\trowd0\\cellx\x01l\\row"),
      "{\\rtf1\\trowd\\cellx0\\cellx0\\intbl F\\cell\\row\\trowd\\cellx0\\intbl G\\cell\\row}",
      "{\\rtf1\\trowd\\cellx-500\\intbl F\\cell\\row\\trowd\\cellx0\\cellx-1\\intbl G\\cell\\row\\pard H\\par}",
  };
  for (const QByteArray& rtf : cases) {
    SCOPED_TRACE(rtf.toStdString());
    wp::Document doc;
    QString error;
    ASSERT_TRUE(wp::fromRtf(doc, rtf, &error)) << error.toStdString();
    EXPECT_FALSE(doc.body()->find(QStringLiteral("F")).isNull());
    EXPECT_GE(doc.pageCount(), 1);
  }
}

// An MNG animation whose few bytes describe a frame of 33 million pixels: its reader needed many
// seconds. It is no picture the program takes, wherever it comes in.
TEST(HostileReader, MngPicturesAreLeftOut) {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/hostile/picture-mng-large-frame.mng"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray mng = f.readAll();
  EXPECT_TRUE(image::ImagePages(mng).isEmpty());
  EXPECT_TRUE(image::storedPicture(mng).isEmpty());
  // The same bytes as a PNG picture of an RTF text: the text is read, the picture left out.
  wp::Document doc;
  ASSERT_TRUE(wp::fromRtf(doc, "{\\rtf1 Vorher{\\pict\\pngblip " + mng.toHex() + "}Nachher}"));
  EXPECT_EQ(doc.body()->toPlainText(), QStringLiteral("VorherNachher"));
  // A picture of a format the program takes still is one.
  EXPECT_EQ(image::ImagePages(test::imageBytes(Qt::red)).count(), 1);
}

// Measures far beyond any page (a frame margin of a billion points, found by fuzzing): Qt's text layout
// never ended on them. They are read bounded, and the document is laid out.
TEST(HostileReader, WordProcessorMeasuresBeyondAnyPageAreBounded) {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/hostile/wpdoc-huge-frame-margin.klwpd"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray found = f.readAll();
  const QByteArray margin = "<p id=\"16385\" t=\"d\">0976377955</p>";
  ASSERT_TRUE(found.contains(margin));
  struct Case {
    const char* name;
    QByteArray property;  // replaces the frame margin of the found file
  };
  const QList<Case> cases = {
      {"frame margin", margin},
      {"negative frame margin", "<p id=\"16385\" t=\"d\">-1e300</p>"},
      {"frame width", "<p id=\"16387\" t=\"len\">1;4e9</p>"},
      {"frame border", "<p id=\"16384\" t=\"d\">inf</p>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray file = found;
    file.replace(margin, c.property);
    wp::Document doc;
    QString error;
    ASSERT_TRUE(wp::loadNative(doc, file, &error)) << error.toStdString();
    const QTextFrameFormat root = doc.body()->rootFrame()->frameFormat();
    EXPECT_LE(qAbs(root.margin()), 100000);
    EXPECT_LE(root.width().rawValue(), 100000);
    EXPECT_LE(root.border(), 100000);
    EXPECT_GE(doc.pageCount(), 1);
    EXPECT_FALSE(doc.body()->find(QStringLiteral("Deutsch")).isNull());
  }
  // Indents, font and pen sizes of a paragraph, read back bounded.
  wp::Document doc;
  QTextBlockFormat block;
  block.setIndent(3);
  QTextCharFormat chars;
  chars.setFontPointSize(12);
  QTextCursor(doc.body()).insertBlock(block, chars);
  QTextCursor(doc.body()).insertText(QStringLiteral("Text"), chars);
  QByteArray saved = wp::saveNative(doc);
  ASSERT_TRUE(saved.contains("t=\"i\">3</p>"));
  ASSERT_TRUE(saved.contains("t=\"d\">12</p>"));
  saved.replace("t=\"i\">3</p>", "t=\"i\">2000000000</p>");
  saved.replace("t=\"d\">12</p>", "t=\"d\">1e9</p>");
  wp::Document read;
  QString error;
  ASSERT_TRUE(wp::loadNative(read, saved, &error)) << error.toStdString();
  EXPECT_GE(read.pageCount(), 1);
  for (QTextBlock b = read.body()->begin(); b.isValid(); b = b.next()) {
    EXPECT_LE(b.blockFormat().indent(), 100);
    EXPECT_LE(b.charFormat().fontPointSize(), 1638);
  }
}

// Every XML reader of the platform refuses entity declarations, elements of too many attributes and
// start tags of megabytes with the one sentence that says so, before its parser sees them (expanding
// and checking them took seconds and gigabytes); a file of the same kind without them is read.
TEST(HostileReader, EveryXmlReaderRefusesEntitiesAndOverfullElements) {
  test::TempDir dir;
  const QString entity = sys::xmlShapeProblem("<!DOCTYPE a [<!ENTITY e \"x\">]><a/>");
  const QString attributes = sys::xmlShapeProblem("<a" + QByteArray(" a=\"\"").repeated(sys::kMaxXmlAttributes + 1) + "/>");
  const QString tag = sys::xmlShapeProblem("<a b=\"" + QByteArray(sys::kMaxXmlTagLength, 'x') + "\"/>");
  ASSERT_FALSE(entity.isEmpty());
  ASSERT_FALSE(attributes.isEmpty());
  ASSERT_FALSE(tag.isEmpty());
  struct Reader {
    const char* name;
    QByteArray root;     // the root element's name
    QByteArray inside;   // what a readable file holds inside it
    std::function<QString(const QByteArray&)> read;  // empty when read, else the refusal
  };
  const QList<Reader> readers = {
      {"generic", "a", "<b>x</b>",
       [](const QByteArray& xml) {
         QDomDocument doc;
         QString error;
         return sys::parseXml(xml, doc, error) ? QString() : error;
       }},
      {"word processor", "wpdoc", "<body/>",
       [](const QByteArray& xml) {
         wp::Document doc;
         QString error;
         return wp::loadNative(doc, xml, &error) ? QString() : error;
       }},
      {"report template", "report", "<page><band type=\"title\" name=\"b\" height=\"10\"/></page>",
       [](const QByteArray& xml) {
         report::Template t;
         QString error;
         return report::Template::fromXml(xml, t, &error) ? QString() : error;
       }},
      {"workbook sheet", "worksheet", "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>",
       [&](const QByteArray& xml) {
         const QString path = dir.file("mappe.xlsx");
         EXPECT_TRUE(test::writeZip(
             path, {{"xl/workbook.xml",
                     "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                     "<sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
                    {"xl/_rels/workbook.xml.rels",
                     "<Relationships><Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
                    {"xl/worksheets/sheet1.xml", xml}}));
         const QString answer = workbookAnswer(path);
         return answer == QLatin1String("1 Zeilen, 1 Zellen") ? QString() : answer;
       }},
  };
  struct Shape {
    const char* name;
    std::function<QByteArray(const Reader&)> make;
    QString refusal;
  };
  QList<Shape> shapes = {
      {"as written", [](const Reader& r) { return "<" + r.root + ">" + r.inside + "</" + r.root + ">"; }, {}},
      {"an entity used many times",
       [](const Reader& r) {
         return "<!DOCTYPE " + r.root + " [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]><" + r.root + " a=\"" +
                QByteArray("&e;").repeated(2000) + "\">" + r.inside + "</" + r.root + ">";
       },
       entity},
      {"nested entities",
       [](const Reader& r) {
         QByteArray dtd = "<!ENTITY e0 \"lol\">";
         for (int i = 1; i < 10; ++i)
           dtd += "<!ENTITY e" + QByteArray::number(i) + " \"" + ("&e" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
         return "<!DOCTYPE " + r.root + " [" + dtd + "]><" + r.root + ">&e9;" + r.inside + "</" + r.root + ">";
       },
       entity},
      {"the root with many attributes",
       [](const Reader& r) {
         QByteArray a;
         for (int i = 0; i < 40000; ++i) a += " a" + QByteArray::number(i) + "=\"1\"";
         return "<" + r.root + a + ">" + r.inside + "</" + r.root + ">";
       },
       attributes},
      {"an element with many attributes deep inside",
       [](const Reader& r) {
         QByteArray a;
         for (int i = 0; i < 300; ++i) a += " a" + QByteArray::number(i) + "=\"1\"";
         return "<" + r.root + ">" + r.inside + "<z" + a + "/></" + r.root + ">";
       },
       attributes},
      {"a start tag of two megabytes",
       [](const Reader& r) {
         return "<" + r.root + " a=\"" + QByteArray(2 * 1024 * 1024, 'x') + "\">" + r.inside + "</" + r.root + ">";
       },
       tag},
  };
  // A few megabytes of short elements would make a tree of gigabytes: the readers that build one refuse
  // it before building, the workbook reader streams it and skips what it does not know.
  const QString tooMany = QStringLiteral("Elementen (schon ");
  shapes.append({"three hundred thousand small elements",
                 [](const Reader& r) {
                   return "<" + r.root + ">" + r.inside + QByteArray("<z a=\"1\"/>").repeated(300000) + "</" + r.root +
                          ">";
                 },
                 tooMany});
  for (const Reader& reader : readers)
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(reader.name) + ", " + shape.name);
      const QString answer = reader.read(shape.make(reader));
      if (shape.refusal == tooMany && QByteArray(reader.name) == "workbook sheet")
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
      else if (shape.refusal == tooMany)
        EXPECT_TRUE(answer.contains(tooMany)) << answer.toStdString();
      else if (shape.refusal.isEmpty())
        EXPECT_TRUE(answer.isEmpty()) << answer.toStdString();
      else
        EXPECT_TRUE(answer.endsWith(shape.refusal)) << answer.toStdString();
    }
}

// A memo text without its end mark, which every record points into, is read once per field up to the
// bound and then refused; it no longer searches the whole growing text again for each block.
TEST(HostileReader, DbaseMemosWithoutEndMarkAreReadBounded) {
  test::TempDir dir;
  QByteArray head(32, '\0');
  head[0] = char(0x83);
  head[4] = 2;  // two records
  head[8] = char(65);
  head[10] = 11;
  QByteArray field(32, '\0');
  field.replace(0, 3, "BEM");
  field[11] = 'M';
  field[16] = 10;
  const auto write = [&](const QString& name, const QByteArray& data) {
    QFile f(dir.file(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
  };
  struct Case {
    const char* name;
    QByteArray memo;  // from block 1 on
    QString first;    // the text of the first record, or the refusal
  };
  const QList<Case> cases = {
      {"ended by its mark", "Text\x1a\x1a" + QByteArray(100000, 'a'), "Text"},
      {"ended by the file", QByteArray(1000, 'b'), QString(1000, 'b')},
      {"the mark across two blocks", QByteArray(511, 'c') + "\x1a\x1a", QString(511, 'c')},
      {"no mark in a megabyte", QByteArray(1024 * 1024, 'd'),
       QStringLiteral("Ein Eintrag der Memodatei ist länger als 64 KB; die Memodatei ist beschädigt.")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write("memo.dbf", head + field + "\r" + " " + QByteArray("1").rightJustified(10) + " " +
                          QByteArray("1").rightJustified(10) + "\x1a");
    write("memo.dbt", "\x02" + QByteArray(511, '\0') + c.memo);
    files::DbfReader reader;
    ASSERT_TRUE(reader.open(dir.file("memo.dbf"))) << reader.error().toStdString();
    QVariantList values;
    for (int record = 0; record < 2; ++record) {
      const bool read = reader.read(record, values);
      EXPECT_EQ(read ? values.value(0).toString() : reader.error(), c.first);
    }
  }
}

// A template of a hundred thousand bands took seconds and hundreds of megabytes: more bands than any
// report has are refused, as many as that are read.
TEST(HostileReader, TemplatesOfMoreBandsThanAnyReportAreRefused) {
  const auto vorlage = [](int bands) {
    return "<report><page>" + QByteArray("<band type=\"masterData\" name=\"b\" height=\"5\"/>").repeated(bands) +
           "</page></report>";
  };
  report::Template t;
  QString error;
  EXPECT_TRUE(report::Template::fromXml(vorlage(1000), t, &error)) << error.toStdString();
  EXPECT_EQ(t.pages.value(0).bands.size(), 1000);
  EXPECT_FALSE(report::Template::fromXml(vorlage(1001), t, &error));
  EXPECT_EQ(error, "Die Berichtsvorlage ist fehlerhaft. Zeile 1: Die Vorlage hat mehr als 1000 Bänder; so große "
                   "Vorlagen werden nicht gelesen.");
  // So many that their tree alone would take hundreds of megabytes: refused before it is built.
  EXPECT_FALSE(report::Template::fromXml(vorlage(100000), t, &error));
  EXPECT_TRUE(error.startsWith("Die Berichtsvorlage ist fehlerhaft. Zeile 1, Spalte ")) << error.toStdString();
  EXPECT_TRUE(error.endsWith("bis hier); so gebaute Dateien liest das Programm nicht ein.")) << error.toStdString();
}

// A form names its pictures by path (an HTML form's <img>, a report template's picture), and an HTML
// file its style sheet: one that names a pipe or a device is never opened, since reading it would wait
// for a writer or never end; style sheets are not read at all.
TEST(HostileReader, PipesAndDevicesAFormNamesAreNotOpened) {
  test::TempDir dir;
  const QByteArray fifo = QFile::encodeName(dir.file("bild.png"));
  ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
  // A writer that waits for the pipe to be opened: it tells whether a reader did (the test ends its
  // wait itself when none did, so nothing hangs either way).
  std::atomic<bool> released{false}, openedByReader{false};
  std::thread writer([&] {
    const int fd = ::open(fifo.constData(), O_WRONLY);
    openedByReader = !released;
    if (fd >= 0) ::close(fd);
  });
  wp::Document doc;
  wp::fromHtml(doc, QStringLiteral("<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"%1\"></head>"
                                   "<body><p>Vor dem Bild</p><p><img src=\"%1\" width=\"40\" height=\"40\"> <img src=\"file://%1\"></p><p>Danach</p>")
                        .arg(dir.file("bild.png")));
  EXPECT_GE(doc.pageCount(), 1);  // laid out: every picture asked for
  EXPECT_TRUE(doc.body()->toPlainText().contains(QStringLiteral("Danach")));
  for (const char* path : {"/dev/zero", "/dev/null"}) EXPECT_TRUE(image::readPictureFile(QString::fromLatin1(path)).isNull()) << path;
  EXPECT_TRUE(image::readPictureFile(dir.file("bild.png")).isNull());
  released = true;
  const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) ::close(reader);
  EXPECT_FALSE(openedByReader);
}


// Tables inside tables cost the text layout twice the time with each level: a file nesting them
// deeper than any form does is read as its text (HTML) or refused (our format), never laid out for
// minutes.
TEST(HostileReader, TablesNestedDeeperThanAnyFormAreNotLaidOut) {
  QString html = QStringLiteral("<html><body>");
  for (int i = 0; i < 30; ++i) html += QStringLiteral("<table border=\"1\"><tr><td>Ebene %1").arg(i);
  html += QStringLiteral("tief");
  for (int i = 0; i < 30; ++i) html += QStringLiteral("</td></tr></table>");
  wp::Document doc;
  QString error;
  ASSERT_TRUE(wp::loadAny(doc, html.toUtf8(), &error)) << error.toStdString();
  EXPECT_EQ(doc.pageCount(), 1);
  EXPECT_TRUE(doc.body()->toPlainText().contains(QStringLiteral("Ebene 29tief")));

  wp::Document nested;
  QTextCursor c(nested.body());
  for (int i = 0; i < 12; ++i) {
    QTextTable* t = c.insertTable(1, 1);
    c = t->cellAt(0, 0).firstCursorPosition();
  }
  c.insertText(QStringLiteral("tief"));
  wp::Document back;
  EXPECT_FALSE(wp::loadNative(back, wp::saveNative(nested), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(back.isEmpty());
}
