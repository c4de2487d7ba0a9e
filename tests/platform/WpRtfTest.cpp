// Reading RTF into a document: text and its formats, tables, page setup, headers and footers, and
// files that are broken or not RTF at all. Pictures out to RTF and HTML and back, and what each
// format cannot hold.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QImage>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <algorithm>
#include <functional>

#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Lists.h"
#include "platform/wp/Paste.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/PdfTools.h"
#include "tests/support/TempDir.h"

namespace {

const char* const kSample =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\n"
    "{\\fonttbl{\\f0\\fswiss\\fcharset0 Liberation Sans;}{\\f1\\froman{\\*\\panose 02020603}Liberation Serif;}}\n"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\n"
    "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Titel wird nicht gelesen}}\n"
    "\\paperw8391\\paperh11906\\margl1134\\margr851\\margt1418\\margb567\\titlepg\n"
    "{\\header \\pard\\qr Kopf der Folgeseiten\\par}{\\headerf \\pard Erster Kopf\\par}{\\footer \\pard\\qc Fu\\'df\\par}\n"
    "\\pard\\qc\\sb240\\sa120{\\b\\fs32 Zeugnis f\\'fcr Anna}\\par\n"
    "\\pard\\li567\\fi-283 Normal {\\i kursiv} {\\ul unter}{\\ulnone  weg} {\\cf1 rot}\\tab Tab\\line Zeile {\\f1 Serif}\\par\n"
    "\\pard\\qj Euro \\u8364?, \\uc2\\u8805\\'3f\\'3f gleich{\\*\\unbekannt verborgen}, "
    "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt Link}}\\~und\\emdash Ende\\par\n"
    "\\trowd\\trgaph70\\cellx1701\\cellx4536\n"
    "\\pard\\intbl Fach\\cell Note\\cell\\row\n"
    "\\trowd\\trgaph70\\cellx1701\\cellx4536\n"
    "\\pard\\intbl Deutsch\\cell {\\b 2}\\cell\\row\n"
    "\\pard Nach der Tabelle\\par\\page\n"
    "\\pard Seite zwei}";

QTextCharFormat formatAt(const QTextDocument* doc, const QString& text) {
  const QTextCursor found = doc->find(text);
  QTextCursor c(const_cast<QTextDocument*>(doc));
  c.setPosition(found.selectionStart() + 1);
  return c.charFormat();
}

TEST(WpRtf, TextFormatsTablesPageAndHeaders) {
  wp::Document doc;
  QString error;
  ASSERT_TRUE(wp::loadAny(doc, QByteArray(kSample), &error)) << error.toStdString();
  QTextDocument* body = doc.body();
  QStringList blocks;
  for (QTextBlock b = body->begin(); b.isValid(); b = b.next()) blocks << b.text();
  EXPECT_EQ(blocks.value(0), QStringLiteral("Zeugnis für Anna"));
  EXPECT_EQ(blocks.value(1), QStringLiteral("Normal kursiv unter weg rot\tTab") + QChar::LineSeparator + QStringLiteral("Zeile Serif"));
  EXPECT_EQ(blocks.value(2), QStringLiteral("Euro €, ≥ gleich, Link") + QChar(0x00A0) + QStringLiteral("und—Ende"));
  EXPECT_TRUE(blocks.contains(QStringLiteral("Nach der Tabelle")));
  EXPECT_EQ(blocks.last(), QStringLiteral("Seite zwei"));
  EXPECT_FALSE(body->toPlainText().contains("verborgen"));
  EXPECT_FALSE(body->toPlainText().contains("HYPERLINK"));
  EXPECT_FALSE(body->toPlainText().contains("Titel"));

  const QTextBlockFormat head = body->firstBlock().blockFormat();
  EXPECT_EQ(head.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_NEAR(head.bottomMargin(), wp::mmToLayout(120 * 25.4 / 1440), 1e-6);
  EXPECT_TRUE(formatAt(body, "Zeugnis").font().bold());
  EXPECT_EQ(formatAt(body, "Zeugnis").fontPointSize(), 16);
  EXPECT_EQ(formatAt(body, "Zeugnis").fontFamilies().toStringList(), QStringList{"Liberation Sans"});
  const QTextBlockFormat second = body->firstBlock().next().blockFormat();
  EXPECT_NEAR(second.leftMargin(), wp::mmToLayout(10.0), 0.01);
  EXPECT_NEAR(second.textIndent(), -wp::mmToLayout(283 * 25.4 / 1440), 1e-6);
  EXPECT_FALSE(formatAt(body, "Normal").font().bold());
  EXPECT_EQ(formatAt(body, "Normal").fontPointSize(), 12);
  EXPECT_TRUE(formatAt(body, "kursiv").fontItalic());
  EXPECT_TRUE(formatAt(body, "unter").fontUnderline());
  EXPECT_FALSE(formatAt(body, "weg").fontUnderline());
  EXPECT_EQ(formatAt(body, "rot").foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(formatAt(body, "Serif").fontFamilies().toStringList(), QStringList{"Liberation Serif"});
  EXPECT_EQ(body->firstBlock().next().next().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);

  QTextTable* table = nullptr;
  for (QTextFrame* f : body->rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(f))) break;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  auto cellText = [&](int r, int c) {
    QTextCursor cc = table->cellAt(r, c).firstCursorPosition();
    cc.setPosition(table->cellAt(r, c).lastCursorPosition().position(), QTextCursor::KeepAnchor);
    return cc.selectedText();
  };
  EXPECT_EQ(cellText(0, 0), "Fach");
  EXPECT_EQ(cellText(0, 1), "Note");
  EXPECT_EQ(cellText(1, 0), "Deutsch");
  EXPECT_EQ(cellText(1, 1), "2");
  const QList<QTextLength> widths = table->format().columnWidthConstraints();
  ASSERT_EQ(widths.size(), 2);
  EXPECT_NEAR(widths[0].rawValue(), wp::mmToLayout(30), 0.1);
  EXPECT_NEAR(widths[1].rawValue(), wp::mmToLayout(50), 0.1);

  const wp::PageSetup page = doc.pageSetup();
  EXPECT_NEAR(page.paperMm.width(), 148, 0.05);
  EXPECT_NEAR(page.paperMm.height(), 210, 0.05);
  EXPECT_NEAR(page.marginsMm.left(), 20, 0.01);
  EXPECT_NEAR(page.marginsMm.bottom(), 10, 0.01);
  EXPECT_TRUE(page.differentFirstPage);
  EXPECT_EQ(doc.text(wp::Part::Header)->toPlainText(), "Kopf der Folgeseiten");
  EXPECT_EQ(doc.text(wp::Part::Header)->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(doc.text(wp::Part::FirstHeader)->toPlainText(), "Erster Kopf");
  EXPECT_EQ(doc.text(wp::Part::Footer)->toPlainText(), QStringLiteral("Fuß"));
  // "\page": the last paragraph begins a new page.
  EXPECT_EQ(doc.pageCount(), 2);
  EXPECT_EQ(doc.pageOfPosition(body->lastBlock().position()), 1);
  EXPECT_FALSE(doc.isModified());
}

TEST(WpRtf, OurOwnRtfComesBackWithItsFormats) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  c.setBlockFormat(centred);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontPointSize(14);
  c.insertText(QStringLiteral("Überschrift {mit} \\ Zeichen"), bold);
  c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  c.insertText(QStringLiteral("Text\tmit Tab"));
  QTextTable* t = doc.insertTable(c, 2, {40, 30});
  t->cellAt(1, 1).firstCursorPosition().insertText(QStringLiteral("Zelle"));
  wp::PageSetup page;
  page.paperMm = QSizeF(148, 210);
  page.headerMm = 8;
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  QTextCursor(doc.text(wp::Part::Header)).insertText(QStringLiteral("Kopf"));
  QTextCursor(doc.text(wp::Part::FirstHeader)).insertText(QStringLiteral("Erster Kopf"));
  QTextCursor foot(doc.text(wp::Part::Footer));
  foot.insertText(QStringLiteral("Seite "));
  doc.insertTextObject(foot, QStringLiteral("PAGE"), QString(), QString());
  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, wp::toRtf(doc)));
  EXPECT_EQ(back.body()->firstBlock().text(), QStringLiteral("Überschrift {mit} \\ Zeichen"));
  EXPECT_EQ(back.body()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_TRUE(formatAt(back.body(), "Zeichen").font().bold());
  EXPECT_EQ(formatAt(back.body(), "Zeichen").fontPointSize(), 14);
  EXPECT_EQ(back.body()->firstBlock().next().text(), QStringLiteral("Text\tmit Tab"));
  QTextTable* table = nullptr;
  for (QTextFrame* f : back.body()->rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(f))) break;
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->rows(), 2);
  EXPECT_EQ(table->columns(), 2);
  EXPECT_EQ(table->cellAt(1, 1).firstCursorPosition().block().text(), "Zelle");
  // The page, the headers and the footer come back too (a page number as the object that shows it).
  EXPECT_NEAR(back.pageSetup().paperMm.width(), 148, 0.05);
  EXPECT_NEAR(back.pageSetup().headerMm, 8, 0.05);
  EXPECT_TRUE(back.pageSetup().differentFirstPage);
  EXPECT_EQ(back.text(wp::Part::Header)->toPlainText(), "Kopf");
  EXPECT_EQ(back.text(wp::Part::FirstHeader)->toPlainText(), "Erster Kopf");
  EXPECT_EQ(back.text(wp::Part::Footer)->toPlainText(), QStringLiteral("Seite \uFFFC"));
  ASSERT_EQ(back.textObjects().size(), 1);
  EXPECT_EQ(back.textObjects().first().name, "PAGE");
}

TEST(WpRtf, BrokenFilesAreReadAsFarAsTheyGoAndOthersAreRefused) {
  struct Case {
    const char* name;
    QByteArray data;
    QString text;
  };
  const QByteArray deep = "{\\rtf1 " + QByteArray(5000, '{') + "tief" + QByteArray(5000, '}') + " oben}";
  const QList<Case> cases = {
      {"unclosed", "{\\rtf1 {\\b fett ohne Ende", QStringLiteral("fett ohne Ende")},
      {"too many closing", "{\\rtf1 eins}} zwei}", QStringLiteral("eins")},
      {"cut escape", "{\\rtf1 Ende\\'4", QStringLiteral("Ende")},
      {"huge numbers", "{\\rtf1\\fs999999999999\\li-99999999999 gro\\'df\\cellx99999999999}", QStringLiteral("groß")},
      {"cells without definitions", "{\\rtf1\\pard\\intbl a\\cell b\\cell c\\cell\\row\\pard x}", QStringLiteral("\na\nb\nc\nx")},  // Qt puts a paragraph before a table
      {"binary data skipped", "{\\rtf1 vor{\\*\\blipuid 00}{\\pict\\bin4 }}}}} nach}", QStringLiteral("vor nach")},
  };
  for (const Case& k : cases) {
    wp::Document doc;
    ASSERT_TRUE(wp::fromRtf(doc, k.data)) << k.name;
    EXPECT_EQ(doc.body()->toPlainText(), k.text) << k.name;
  }
  wp::Document doc;
  ASSERT_TRUE(wp::fromRtf(doc, deep));
  EXPECT_TRUE(doc.body()->toPlainText().contains("oben"));
  QString error;
  QTextCursor(doc.body()).insertText("alt");
  EXPECT_FALSE(wp::fromRtf(doc, "kein rtf", &error));
  EXPECT_EQ(error, QStringLiteral("Die Daten sind kein RTF-Text."));
  EXPECT_TRUE(doc.isEmpty());
}

// Other readers draw the cell edges the RTF names: only those a cell shows on screen, at their width;
// a cell's shading and a row's exact height go along.
TEST(WpRtf, CellsLeaveWithTheBordersShadingAndHeightTheyShow) {
  wp::Document doc;
  QTextCursor c(doc.body());
  doc.insertTable(c, 1, {40, 40});  // the table's fine lines round every cell
  c.movePosition(QTextCursor::End);
  QTextTable* plain = doc.insertTable(c, 1, {40, 40, 40});
  QTextTableFormat none = plain->format();
  none.setBorder(0);
  plain->setFormat(none);
  QTextTableCellFormat underlined;  // a cell with a line below only, one with all four of its own
  underlined.setBottomBorder(1);
  underlined.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  underlined.setBackground(QColor(0xcc, 0xcc, 0xcc));  // and grey
  plain->cellAt(0, 1).setFormat(underlined);
  QTextTableCellFormat framed;
  framed.setBorder(2);
  framed.setBorderStyle(QTextFrameFormat::BorderStyle_Dashed);
  framed.setBorderBrush(QColor(Qt::red));
  plain->cellAt(0, 2).setFormat(framed);
  wp::Document::setRowHeight(plain, 0, 6, true);
  const QByteArray rtf = wp::toRtf(doc);
  QList<QByteArray> rows;
  for (const QByteArray& part : rtf.split('\n'))
    if (part.startsWith("\\trowd")) rows << part;
  ASSERT_EQ(rows.size(), 2);
  // The words of each cell (borders, shading), as they stand before its \cellx.
  const auto cellDefs = [](const QByteArray& row) {
    QStringList cells = QString::fromLatin1(row.mid(row.indexOf("\\c"))).split(QRegularExpression("\\\\cellx\\d+"));
    cells.removeLast();
    return cells;
  };
  const QStringList first = cellDefs(rows.at(0)), second = cellDefs(rows.at(1));
  ASSERT_EQ(first.size(), 2);
  const auto twips = [](double px) { return QString::number(qRound(px * 1440 / wp::layoutDpi())); };
  for (const QString& cell : first)
    for (const char* edge : {"t", "l", "b", "r"})
      EXPECT_TRUE(cell.contains(QStringLiteral("\\clbrdr%1\\brdrs\\brdrw%2").arg(QLatin1String(edge), twips(0.5)))) << cell.toStdString() << edge;
  ASSERT_EQ(second.size(), 3);
  EXPECT_EQ(second.at(0), "");
  EXPECT_TRUE(second.at(1).startsWith("\\clbrdrb\\brdrs\\brdrw" + twips(1) + "\\clcbpat")) << second.at(1).toStdString();
  EXPECT_TRUE(rtf.contains("\\red204\\green204\\blue204;"));
  // The exact height of the row goes along (twips, negative); the other row has none.
  EXPECT_FALSE(rows.at(0).contains("\\trrh"));
  EXPECT_TRUE(rows.at(1).startsWith("\\trowd\\trgaph" + twips(plain->format().cellPadding()).toLatin1() + "\\trrh-340"))
      << rows.at(1).constData();
  EXPECT_EQ(second.at(2).count("\\brdrdash\\brdrw" + twips(2) + "\\brdrcf"), 4) << second.at(2).toStdString();
  EXPECT_TRUE(rtf.contains("\\red255\\green0\\blue0;"));
}

// Cell shading (\clcbpat) is read back, from our own RTF and from another writer's rows whose cells
// have edges of their own (the grey heading of a table pasted from LibreOffice).
TEST(WpRtf, CellShadingComesBack) {
  const auto hintergrund = [](const wp::Document& d, int row, int column) {
    for (QTextFrame* f : d.body()->rootFrame()->childFrames())
      if (auto* t = qobject_cast<QTextTable*>(f)) {
        const QBrush b = t->cellAt(row, column).format().background();
        return b.style() == Qt::NoBrush ? QColor() : b.color();
      }
    return QColor(Qt::magenta);  // no table
  };
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* table = doc.insertTable(c, 2, {40, 40});
  QTextTableCellFormat grau;
  grau.setBackground(QColor(0xcc, 0xcc, 0xcc));
  table->cellAt(0, 1).setFormat(grau);
  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, wp::toRtf(doc)));
  EXPECT_EQ(hintergrund(back, 0, 1), QColor(0xcc, 0xcc, 0xcc));
  EXPECT_FALSE(hintergrund(back, 0, 0).isValid());
  EXPECT_FALSE(hintergrund(back, 1, 1).isValid());

  const QByteArray fremd =
      "{\\rtf1\\ansi{\\colortbl;\\red191\\green191\\blue191;}"
      "\\trowd\\clcbpat1\\cellx2000\\clcbpat1\\cellx5000\\pard\\intbl Fach\\cell Note\\cell\\row"
      "\\trowd\\cellx3000\\cellx5000\\pard\\intbl Deutsch\\cell 2\\cell\\row\\pard}";
  wp::Document andere;
  ASSERT_TRUE(wp::fromRtf(andere, fremd));
  EXPECT_EQ(hintergrund(andere, 0, 0), QColor(191, 191, 191));
  EXPECT_FALSE(hintergrund(andere, 1, 0).isValid());
}

// A column given less than its longest word is as wide in the RTF as on screen, where the layout widens
// it: LibreOffice reads the file with every word whole, not "Not|e".
TEST(WpRtf, ColumnsLeaveAtLeastAsWideAsTheirLongestWord) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* table = doc.insertTable(c, 2, {3, 3, 60});
  const QStringList woerter = {"Note", "Fach", "Bemerkung", "2", "Deutsch", "Liest gern."};
  for (int i = 0; i < woerter.size(); ++i) table->cellAt(i / 3, i % 3).firstCursorPosition().insertText(woerter.at(i));
  const QByteArray rtf = wp::toRtf(doc);
  const QList<double> noetig = wp::columnsNeeded(table);
  QRegularExpressionMatchIterator it = QRegularExpression("\\\\cellx(\\d+)").globalMatch(QString::fromLatin1(rtf));
  QList<int> kanten;
  while (it.hasNext()) kanten << it.next().captured(1).toInt();
  ASSERT_EQ(kanten.size(), 6);
  for (int i = 0; i < 3; ++i)
    EXPECT_GE(kanten.at(i) - (i ? kanten.at(i - 1) : 0), qRound(noetig.at(i) * 1440 / wp::layoutDpi())) << i;

  test::TempDir dir;
  QFile f(dir.file("tabelle.rtf"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(rtf);
  f.close();
  QProcess soffice;
  soffice.start("soffice", {"-env:UserInstallation=file://" + dir.file("lo"), "--headless", "--convert-to", "pdf", "--outdir",
                            dir.path(), dir.file("tabelle.rtf")});
  ASSERT_TRUE(soffice.waitForFinished(120000)) << "soffice (scripts/install-deps installs it)";
  const QString text = test::pdfText(dir.file("tabelle.pdf"));
  for (const QString wort : {"Note", "Fach", "Deutsch", "Bemerkung"})
    EXPECT_TRUE(text.contains(QRegularExpression("\\b" + wort + "\\b"))) << wort.toStdString() << "\n" << text.toStdString();
}

// A table as LibreOffice puts it on the clipboard as HTML: transparent cells, paragraphs with Qt's
// default space above. Other readers get no black cells and no space the screen does not show.
TEST(WpRtf, APastedHtmlTableLeavesWithoutBlackCellsOrStraySpace) {
  const QString html = QStringLiteral(
      "<html><head><style type=\"text/css\">p { margin-bottom: 10px; background: transparent }"
      "td p { background: transparent }</style></head><body>"
      "<table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\"><col width=\"128*\"/><col width=\"128*\"/>"
      "<tr valign=\"top\"><td width=\"50%\" style=\"background: transparent\" style=\"border: 1px solid #000000\">"
      "<p>Fach</p></td><td width=\"50%\" style=\"background: transparent\" style=\"border: 1px solid #000000\">"
      "<p>Erste Zeile</p><p>Zweite Zeile</p></td></tr></table><p>Danach</p></body></html>");
  wp::Document doc;
  wp::fromHtml(doc, html);
  const QByteArray rtf = wp::toRtf(doc);
  EXPECT_FALSE(rtf.contains("\\clcbpat")) << rtf.constData();
  // The cells' inner margin is the table's, so that words that fit the column on screen fit there too.
  QTextTable* table = nullptr;
  for (QTextFrame* f : doc.body()->rootFrame()->childFrames())
    if ((table = qobject_cast<QTextTable*>(f))) break;
  ASSERT_NE(table, nullptr);
  const int rand = qRound(table->format().cellPadding() * 1440 / wp::layoutDpi());
  EXPECT_EQ(rtf.count("\\trowd\\trgaph" + QByteArray::number(rand) + "\\"), 1) << rtf.constData();
  QList<QByteArray> inCells;
  for (const QByteArray& line : rtf.split('\n'))
    if (line.startsWith("\\pard\\intbl")) inCells << line.left(line.indexOf(' '));
  ASSERT_EQ(inCells.size(), 3) << rtf.constData();
  // The first paragraph of a cell shows no space above it, the last none below it; between two
  // paragraphs of one cell the space stays.
  EXPECT_FALSE(inCells.at(0).contains("\\sb")) << inCells.at(0).constData();
  EXPECT_FALSE(inCells.at(0).contains("\\sa")) << inCells.at(0).constData();
  EXPECT_FALSE(inCells.at(1).contains("\\sb")) << inCells.at(1).constData();
  EXPECT_TRUE(inCells.at(1).contains("\\sa")) << inCells.at(1).constData();
  EXPECT_TRUE(inCells.at(2).contains("\\sb")) << inCells.at(2).constData();
  EXPECT_FALSE(inCells.at(2).contains("\\sa")) << inCells.at(2).constData();
}

// A horizontal line ("Linie") and the heights of a table's rows (the title row of a check-box table
// exact, the others at least) come back from the program's own RTF.
TEST(WpRtf, OurOwnLineAndRowHeightsComeBack) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Über der Linie"));
  QTextBlockFormat linie;
  linie.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
  c.insertBlock(linie);
  c.insertBlock(QTextBlockFormat());
  c.insertText(QStringLiteral("Unter der Linie"));
  QTextTable* table = doc.insertTable(c, 3, {60, 10, 10});
  table->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Titel"));
  table->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("arbeitet sorgfältig"));
  wp::Document::setRowHeight(table, 0, 25, true);
  wp::Document::setRowHeight(table, 1, 6, false);
  // Two rows with other cell edges: the table is laid out on a common grid when read.
  c.movePosition(QTextCursor::End);
  QTextTable* grid = doc.insertTable(c, 2, {30, 30});
  grid->mergeCells(1, 0, 1, 2);
  wp::Document::setRowHeight(grid, 0, 12, true);

  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, wp::toRtf(doc)));
  QStringList lines;
  for (QTextBlock b = back.body()->begin(); b.isValid(); b = b.next())
    if (b.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth)) lines << b.previous().text() + "|" + b.text();
  EXPECT_EQ(lines, QStringList{QStringLiteral("Über der Linie|")});
  QList<QTextTable*> tables;
  for (QTextFrame* f : back.body()->rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(f)) tables << t;
  ASSERT_EQ(tables.size(), 2);
  const struct {
    int table, row;
    double mm;
    bool exact;
  } rows[] = {{0, 0, 25, true}, {0, 1, 6, false}, {0, 2, 0, false}, {1, 0, 12, true}, {1, 1, 0, false}};
  for (const auto& r : rows) {
    bool exact = false;
    EXPECT_NEAR(wp::Document::rowHeight(tables.at(r.table), r.row, &exact), r.mm, 0.05) << r.table << "/" << r.row;
    EXPECT_EQ(exact, r.exact) << r.table << "/" << r.row;
  }
}

TEST(WpRtf, SectionsGoOutAndComeBack) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Hochformat"));
  c.insertBlock();
  c.insertText(QStringLiteral("Querformat"));
  c.insertBlock();
  c.insertText(QStringLiteral("noch quer"));
  wp::PageSetup landscape;
  landscape.paperMm = QSizeF(297, 210);
  landscape.marginsMm = QMarginsF(15, 12, 15, 12);
  QTextCursor at(doc.body()->findBlockByNumber(1));
  doc.insertSection(at, landscape);
  const QByteArray rtf = wp::toRtf(doc);
  EXPECT_TRUE(rtf.contains("\\sect\\sectd\\pgwsxn16838\\pghsxn11906"));
  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, rtf));
  ASSERT_EQ(back.sectionCount(), 2);
  EXPECT_NEAR(back.sectionSetup(1).paperMm.width(), 297, 0.05);
  EXPECT_NEAR(back.sectionSetup(1).marginsMm.top(), 12, 0.05);
  EXPECT_NEAR(back.sectionSetup(0).paperMm.width(), 210, 0.05);
  EXPECT_EQ(back.sectionOf(back.body()->find(QStringLiteral("Hochformat")).selectionStart()), 0);
  EXPECT_EQ(back.sectionOf(back.body()->find(QStringLiteral("Querformat")).selectionStart()), 1);
  EXPECT_EQ(back.sectionOf(back.body()->find(QStringLiteral("noch quer")).selectionStart()), 1);
  EXPECT_EQ(back.pageCount(), 2);
  // Read and written again, the file stays as it was.
  EXPECT_EQ(wp::toRtf(back).toStdString(), rtf.toStdString());
}

TEST(WpRtf, PngAndJpegPicturesAreReadOthersLeftOut) {
  const QByteArray png = test::imageBytes(Qt::red, "PNG", 40, 20).toHex();
  const QByteArray jpeg = test::imageBytes(Qt::blue, "JPEG", 30, 30);
  const QByteArray rtf = "{\\rtf1 Vor {\\*\\shppict{\\pict{\\*\\picprop x}\\pngblip\\picwgoal1134\\pichgoal567\\picscalex200 " + png +
                         "}}{\\nonshppict{\\pict\\wmetafile8 0100}} Mitte {\\pict\\jpegblip\\bin" +
                         QByteArray::number(jpeg.size()) + " " + jpeg + "} {\\pict\\wmetafile8 01000900} Ende"
                         "{\\header {\\pict\\pngblip " + png + "}Kopf\\par}}";
  wp::Document doc;
  ASSERT_TRUE(wp::fromRtf(doc, rtf));
  QString text = doc.body()->toPlainText();
  EXPECT_EQ(text, QStringLiteral("Vor ") + QChar::ObjectReplacementCharacter + " Mitte " + QChar::ObjectReplacementCharacter + "  Ende");
  QList<QTextImageFormat> images;
  for (QTextBlock b = doc.body()->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) images.append(it.fragment().charFormat().toImageFormat());
  ASSERT_EQ(images.size(), 2);
  // 1134 twips are 2 cm, at 200 % 4 cm.
  EXPECT_NEAR(images[0].width(), wp::mmToLayout(40), 0.1);
  EXPECT_NEAR(images[0].height(), wp::mmToLayout(10), 0.1);
  QImage first;
  ASSERT_TRUE(first.loadFromData(doc.imageData(images[0].name())));
  EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::red));
  QImage second;
  ASSERT_TRUE(second.loadFromData(doc.imageData(images[1].name())));
  EXPECT_EQ(second.size(), QSize(30, 30));
  EXPECT_EQ(doc.text(wp::Part::Header)->toPlainText(), QString(QChar::ObjectReplacementCharacter) + "Kopf");
}

}  // namespace

namespace {

TEST(WpRtf, RowsWithTheirOwnCellEdgesKeepThem) {
  // A title row of one cell over the table's width, two rows of three cells, a row of two.
  const QByteArray rtf =
      "{\\rtf1\\ansi "
      "\\trowd\\cellx9000\\intbl Titel\\cell\\row "
      "\\trowd\\cellx3000\\cellx6000\\cellx9000\\intbl {\\b Fach}\\cell Note\\cell Bemerkung\\cell\\row "
      "\\trowd\\cellx3000\\cellx6000\\cellx9000\\intbl Deutsch\\cell 2\\cell gut\\cell\\row "
      "\\trowd\\cellx2000\\cellx9000\\intbl\\qc Datum\\cell Unterschrift\\cell\\row "
      "\\pard Danach\\par}";
  wp::Document doc;
  ASSERT_TRUE(wp::fromRtf(doc, rtf));
  QList<QTextTable*> tables;
  for (QTextFrame* f : doc.body()->rootFrame()->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(f)) tables << t;
  ASSERT_EQ(tables.size(), 1);
  QTextTable* t = tables.first();
  ASSERT_EQ(t->rows(), 4);
  ASSERT_EQ(t->columns(), 4);  // the edges 2000, 3000, 6000, 9000
  const QList<double> mm = wp::Document::columnWidthsMm(t);
  const double twip = 25.4 / 1440;
  const int twips[] = {2000, 1000, 3000, 3000};
  for (int c = 0; c < 4; ++c) EXPECT_NEAR(mm.value(c), twips[c] * twip, 0.01) << c;
  struct Cell {
    int row, column, span;
    const char* text;
  } cells[] = {{0, 0, 4, "Titel"},   {1, 0, 2, "Fach"}, {1, 2, 1, "Note"}, {1, 3, 1, "Bemerkung"}, {2, 0, 2, "Deutsch"},
               {2, 2, 1, "2"},       {2, 3, 1, "gut"},  {3, 0, 1, "Datum"}, {3, 1, 3, "Unterschrift"}};
  for (const Cell& k : cells) {
    const QTextTableCell cell = t->cellAt(k.row, k.column);
    EXPECT_EQ(cell.column(), k.column) << k.text;
    EXPECT_EQ(cell.columnSpan(), k.span) << k.text;
    QTextCursor c = cell.firstCursorPosition();
    c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
    EXPECT_EQ(c.selectedText(), QString::fromUtf8(k.text));
  }
  // Formats come along.
  EXPECT_TRUE(t->cellAt(1, 0).firstCursorPosition().block().begin().fragment().charFormat().font().bold());
  EXPECT_EQ(t->cellAt(3, 0).firstCursorPosition().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  // Nothing else is left of the first reading: one table, the text after it once.
  EXPECT_EQ(doc.body()->toPlainText().count(QStringLiteral("Danach")), 1);
  EXPECT_EQ(doc.body()->toPlainText().count(QStringLiteral("Titel")), 1);
  // Out as RTF and in again: the same grid.
  wp::Document again;
  ASSERT_TRUE(wp::fromRtf(again, wp::toRtf(doc)));
  QTextTable* t2 = nullptr;
  for (QTextFrame* f : again.body()->rootFrame()->childFrames())
    if (auto* x = qobject_cast<QTextTable*>(f)) t2 = x;
  ASSERT_NE(t2, nullptr);
  EXPECT_EQ(t2->columns(), 4);
  EXPECT_EQ(t2->cellAt(3, 1).columnSpan(), 3);
}

}  // namespace

namespace {

// A picture with pixels of its own (a plain area would hide a picture that comes back shifted or
// scaled): red with a blue and a green corner.
QImage marked(int width, int height) {
  QImage img(width, height, QImage::Format_RGB32);
  img.fill(Qt::red);
  img.setPixelColor(0, 0, Qt::blue);
  img.setPixelColor(width - 1, height - 1, Qt::green);
  return img;
}

QByteArray encoded(const QImage& img, const char* format) {
  QByteArray data;
  QBuffer buf(&data);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, format);
  return data;
}

struct Shown {
  QTextImageFormat format;
  QTextFrameFormat frame;  // of a picture in a frame of its own
  bool framed = false;
};

QList<Shown> picturesOf(const QTextDocument* text) {
  QList<Shown> out;
  for (QTextBlock b = text->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) {
        QTextFrame* frame = QTextCursor(b).currentFrame();
        const bool framed = frame && frame != text->rootFrame();
        out.append({it.fragment().charFormat().toImageFormat(), framed ? frame->frameFormat() : QTextFrameFormat(), framed});
      }
  return out;
}

// Every kind of picture the document holds: inline in the body (PNG, JPEG, BMP) and in the header,
// floating at the left and the right, with text on both sides, and anchored to every page and to page 2.
struct PictureDocument {
  QImage png = marked(40, 20), bmp = marked(12, 9);
  QByteArray jpeg = test::imageBytes(Qt::blue, "JPEG", 30, 30);
  wp::PageImage everyPage{encoded(marked(20, 20), "PNG"), QRectF(150, 10, 40, 40), -1, true, false};
  wp::PageImage secondPage{encoded(marked(16, 8), "PNG"), QRectF(30, 100, 60, 30), 1, false, true};
  wp::Document doc;

  PictureDocument() {
    QTextCursor c(doc.body());
    c.insertText("Vor ");
    doc.insertImage(c, encoded(png, "PNG"), QSizeF(30, 15));
    c.insertText(" Mitte ");
    doc.insertImage(c, jpeg, QSizeF(20, 20));
    doc.insertImage(c, encoded(bmp, "BMP"), QSizeF(12, 9));
    c.insertBlock();
    c.insertText("Links umflossen");
    doc.insertFloatingImage(c, encoded(marked(10, 10), "PNG"), QSizeF(25, 25), false);
    c.insertText("Rechts umflossen");
    doc.insertFloatingImage(c, encoded(marked(10, 10), "PNG"), QSizeF(20, 10), true);
    c.insertText("Beidseitig umflossen");
    doc.insertWrappedImage(c, encoded(marked(10, 10), "PNG"), QSizeF(30, 20), 50);
    c.insertText("Ende der ersten Seite");
    QTextBlockFormat page;
    page.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(page);
    c.insertText("Zweite Seite");
    QTextCursor h(doc.text(wp::Part::Header));
    h.insertText("Kopf ");
    doc.insertImage(h, encoded(marked(8, 8), "PNG"), QSizeF(10, 10));
    doc.setPageImages({everyPage, secondPage});
  }

  // The three inline pictures of the body came back at their size (within tolerance layout pixels)
  // with the same pixels: the JPEG's very bytes, the BMP as lossless PNG.
  void expectInlinePictures(const wp::Document& back, const QList<Shown>& body, double tolerance) const {
    ASSERT_GE(body.size(), 3);
    const QSizeF sizes[] = {{30, 15}, {20, 20}, {12, 9}};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(body[i].format.width(), wp::mmToLayout(sizes[i].width()), tolerance) << i;
      EXPECT_NEAR(body[i].format.height(), wp::mmToLayout(sizes[i].height()), tolerance) << i;
      EXPECT_FALSE(body[i].framed) << i;
    }
    EXPECT_EQ(QImage::fromData(back.imageData(body[0].format.name())).convertToFormat(QImage::Format_RGB32), png);
    EXPECT_EQ(back.imageData(body[1].format.name()), jpeg);
    EXPECT_EQ(QImage::fromData(back.imageData(body[2].format.name())).convertToFormat(QImage::Format_RGB32), bmp);
  }
};

TEST(WpRtf, PicturesGoOutAsPictGroupsAndShapesAndComeBack) {
  PictureDocument source;
  const QByteArray rtf = wp::toRtf(source.doc);
  EXPECT_TRUE(rtf.contains("\\pngblip"));
  EXPECT_TRUE(rtf.contains("\\jpegblip"));
  EXPECT_TRUE(rtf.contains("\\picwgoal"));
  EXPECT_TRUE(rtf.contains("\\shpbypage"));
  wp::Document back;
  ASSERT_TRUE(wp::fromRtf(back, rtf));

  const QList<Shown> body = picturesOf(back.body());
  ASSERT_EQ(body.size(), 6);
  source.expectInlinePictures(back, body, 0.1);
  EXPECT_EQ(back.body()->firstBlock().text(), QStringLiteral("Vor ") + QChar::ObjectReplacementCharacter + " Mitte " +
                                                   QChar::ObjectReplacementCharacter + QChar::ObjectReplacementCharacter);

  // Floating: at the left, at the right, and with text on both sides 50 mm from the column's edge,
  // each before the paragraph it stood before.
  EXPECT_EQ(body[3].frame.position(), QTextFrameFormat::FloatLeft);
  EXPECT_NEAR(body[3].frame.width().rawValue(), wp::mmToLayout(25), 0.1);
  EXPECT_EQ(body[4].frame.position(), QTextFrameFormat::FloatRight);
  EXPECT_NEAR(body[4].format.height(), wp::mmToLayout(10), 0.1);
  EXPECT_TRUE(body[5].frame.boolProperty(wp::WrapBothSidesProperty));
  EXPECT_NEAR(body[5].frame.leftMargin(), wp::mmToLayout(50), 0.1);
  QStringList paragraphs;
  for (QTextBlock b = back.body()->begin(); b.isValid(); b = b.next())
    if (QTextCursor(b).currentFrame() == back.body()->rootFrame()) paragraphs << b.text();
  const QStringList sourceParagraphs = [&] {
    QStringList out;
    for (QTextBlock b = source.doc.body()->begin(); b.isValid(); b = b.next())
      if (QTextCursor(b).currentFrame() == source.doc.body()->rootFrame()) out << b.text();
    return out;
  }();
  EXPECT_EQ(paragraphs, sourceParagraphs);

  // The header's picture, and the pictures anchored to the pages.
  ASSERT_EQ(picturesOf(back.text(wp::Part::Header)).size(), 1);
  ASSERT_EQ(back.pageImages().size(), 2);
  for (const wp::PageImage& want : {source.everyPage, source.secondPage}) {
    const auto found = std::find_if(back.pageImages().cbegin(), back.pageImages().cend(),
                                    [&](const wp::PageImage& i) { return i.page == want.page; });
    ASSERT_NE(found, back.pageImages().cend()) << want.page;
    EXPECT_EQ(found->data, want.data);
    EXPECT_NEAR(found->rectMm.x(), want.rectMm.x(), 0.02);
    EXPECT_NEAR(found->rectMm.y(), want.rectMm.y(), 0.02);
    EXPECT_NEAR(found->rectMm.width(), want.rectMm.width(), 0.02);
    EXPECT_NEAR(found->rectMm.height(), want.rectMm.height(), 0.02);
    EXPECT_EQ(found->behindText, want.behindText);
    EXPECT_EQ(found->wrap, want.wrap);
  }
  // Written and read again, nothing is added or lost.
  wp::Document again;
  ASSERT_TRUE(wp::fromRtf(again, wp::toRtf(back)));
  EXPECT_EQ(picturesOf(again.body()).size(), body.size());
  EXPECT_EQ(again.pageImages().size(), 2);
  EXPECT_EQ(again.body()->toPlainText(), back.body()->toPlainText());
}

TEST(WpRtf, ShapesOfOtherWritersAndBrokenPicturesKeepTheReaderInBounds) {
  const QByteArray png = test::imageBytes(Qt::red, "PNG", 10, 10).toHex();
  struct Case {
    const char* name;
    QByteArray rtf;
    int pictures;  // inline and floating
    int pageImages;
    QString text;
  };
  const QList<Case> cases = {
      {"shape with its result skipped", "{\\rtf1 A{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright1440\\shpbottom1440\\shpbypage"
       "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}{\\shprslt Ersatz}}B}", 0, 1, "AB"},
      {"shape without a picture: its result is read", "{\\rtf1 A{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright9\\shpbottom9"
       "{\\sp{\\sn shapeType}{\\sv 202}}}{\\shprslt Ersatz}}B}", 0, 0, "AErsatzB"},
      {"shape of no size", "{\\rtf1 A{\\shp{\\*\\shpinst\\shpleft10\\shptop0\\shpright10\\shpbottom99\\shpbypage"
       "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}B}", 0, 0, "AB"},
      {"shape larger than any page", "{\\rtf1 A{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright2000000000\\shpbottom99"
       "{\\sp{\\sn pib}{\\sv {\\pict\\pngblip " + png + "}}}}}B}", 0, 0, "AB"},
      {"no picture in the hex", "{\\rtf1 A{\\pict\\pngblip 00112233}B}", 0, 0, "AB"},
      {"unclosed shape", "{\\rtf1 A{\\shp{\\*\\shpinst\\shpleft0\\shptop0\\shpright99\\shpbottom99{\\sp{\\sv {\\pict\\pngblip " +
       png, 0, 0, "A"},
  };
  for (const Case& c : cases) {
    wp::Document doc;
    ASSERT_TRUE(wp::fromRtf(doc, c.rtf)) << c.name;
    EXPECT_EQ(picturesOf(doc.body()).size(), c.pictures) << c.name;
    EXPECT_EQ(doc.pageImages().size(), c.pageImages) << c.name;
    EXPECT_EQ(doc.body()->toPlainText(), c.text) << c.name;
  }
}

}  // namespace

namespace {

// A letter with a first page of its own: RTF readers show headers and footers on the first page and
// on the others, and each page its own number and the page count, filled in by the reader.
TEST(WpRtf, HeadersFootersAndPageFieldsOfEveryPage) {
  wp::Document doc;
  QTextCursor body(doc.body());
  body.insertText("Liebe Eltern");
  for (int i = 0; i < 120; ++i) body.insertBlock(), body.insertText(QStringLiteral("Zeile %1").arg(i));
  QTextCursor(doc.text(wp::Part::FirstHeader)).insertText("Briefkopf der Schule");
  QTextCursor(doc.text(wp::Part::Header)).insertText("Folgeseite");
  QTextCursor footer(doc.text(wp::Part::Footer));
  footer.insertText("Seite ");
  doc.insertTextObject(footer, "PAGE", "", "");
  footer.insertText(" von ");
  doc.insertTextObject(footer, "NUMPAGES", "", "");
  wp::PageSetup page = doc.pageSetup();
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  ASSERT_GE(doc.pageCount(), 2);

  const QByteArray rtf = wp::toRtf(doc);
  for (const char* word : {"\\titlepg", "{\\headerf", "{\\header\n", "{\\footerf", "{\\footer\n"})
    EXPECT_TRUE(rtf.contains(word)) << word;
  EXPECT_EQ(rtf.count("{\\field{\\*\\fldinst PAGE}"), 2);  // first page and the others
  EXPECT_EQ(rtf.count("{\\field{\\*\\fldinst NUMPAGES}"), 2);
  // The page numbers are no fixed text: "Seite 1 von" stands nowhere.
  EXPECT_FALSE(rtf.contains("Seite 1"));

  // Read back: the footer with its page fields, from the other pages' footer or (in a file without
  // one) from the first page's.
  const auto footerOf = [](const QByteArray& data) {
    wp::Document back;
    EXPECT_TRUE(wp::fromRtf(back, data));
    QStringList out{back.text(wp::Part::Footer)->toPlainText().replace(QChar::ObjectReplacementCharacter, '*')};
    for (const wp::TextObject& o : back.textObjects())
      if (o.part == wp::Part::Footer) out << o.name;
    EXPECT_EQ(back.text(wp::Part::FirstHeader)->toPlainText(), "Briefkopf der Schule");
    EXPECT_TRUE(back.pageSetup().differentFirstPage);
    return out;
  };
  const QStringList expected{"Seite * von *", "PAGE", "NUMPAGES"};
  EXPECT_EQ(footerOf(rtf), expected);
  QByteArray firstOnly = rtf;
  const qsizetype at = firstOnly.indexOf("{\\footer\n");
  firstOnly.remove(at, firstOnly.indexOf("}\n{\\footerf", at) + 2 - at);
  ASSERT_FALSE(firstOnly.contains("{\\footer\n"));
  EXPECT_EQ(footerOf(firstOnly), expected);

  // Fields as other writers spell them: the instruction in groups, with switches; others keep their text.
  wp::Document other;
  ASSERT_TRUE(wp::fromRtf(other, "{\\rtf1\\ansi{\\footer\\pard Seite {\\field{\\*\\fldinst {\\rtlch\\f0  PAGE \\\\* ARABIC }}"
                                 "{\\fldrslt {\\f0 7}}} / {\\field{\\*\\fldinst NUMPAGES}{\\fldrslt 9}}"
                                 " {\\field{\\*\\fldinst DATE}{\\fldrslt 1.2.2026}}\\par}\\pard Text\\par}"));
  EXPECT_EQ(other.text(wp::Part::Footer)->toPlainText(), QStringLiteral("Seite \uFFFC / \uFFFC 1.2.2026"));
  QStringList names;
  for (const wp::TextObject& o : other.textObjects()) names << o.name;
  EXPECT_EQ(names, QStringList({"PAGE", "NUMPAGES"}));

  // The question before saving names nothing for them.
  EXPECT_TRUE(wp::lostInFormat(doc, wp::FileFormat::Rtf).isEmpty());
}

TEST(WpHtml, PicturesGoIntoThePageAndComeBack) {
  PictureDocument source;
  const QString html = wp::toHtml(source.doc);
  EXPECT_TRUE(html.contains("data:image/png;base64,"));
  EXPECT_TRUE(html.contains("data:image/jpeg;base64,"));
  EXPECT_FALSE(html.contains("wpimg:"));
  wp::Document back;
  wp::fromHtml(back, html);
  const QList<Shown> body = picturesOf(back.body());
  ASSERT_EQ(body.size(), 6);
  source.expectInlinePictures(back, body, 0.5);

  // A picture of a page that is no picture is left out; so is one of a refused format.
  wp::Document other;
  wp::fromHtml(other, "<html><body>A<img src=\"data:image/png;base64," + QString::fromLatin1(QByteArray("kein Bild").toBase64()) +
                          "\" width=\"20\">B<img src='DATA:image/png;BASE64," +
                          QString::fromLatin1(test::imageBytes(Qt::red, "PNG", 4, 4).toBase64()) + "'></body></html>");
  const QList<Shown> pictures = picturesOf(other.body());
  ASSERT_EQ(pictures.size(), 2);
  EXPECT_TRUE(other.imageData(pictures[0].format.name()).isEmpty());
  EXPECT_EQ(QImage::fromData(other.imageData(pictures[1].format.name())).size(), QSize(4, 4));
}

TEST(WpFormats, WhatEachFormatCannotHoldIsNamed) {
  using F = wp::FileFormat;
  struct Case {
    const char* name;
    std::function<void(wp::Document&)> fill;
    QList<F> losing;  // the formats that name it
    QString line;     // a piece of the line that names it
  };
  const auto body = [](wp::Document& d) { return QTextCursor(d.body()); };
  const QList<Case> cases = {
      {"inline picture", [&](wp::Document& d) { QTextCursor c = body(d); d.insertImage(c, test::imageBytes(Qt::red)); },
       {F::PlainText}, "alle Bilder"},
      {"page picture", [](wp::Document& d) { d.setPageImages({wp::PageImage{test::imageBytes(Qt::red), QRectF(0, 0, 9, 9), -1}}); },
       {F::Html, F::PlainText}, "an der Seite verankerten Bilder"},
      {"header", [](wp::Document& d) { QTextCursor(d.text(wp::Part::Footer)).insertText("Fuß"); },
       {F::Html, F::PlainText}, "Kopf- und Fußzeilen"},
      {"field", [&](wp::Document& d) { QTextCursor c = body(d); d.insertField(c, wp::FieldKind::Merge, "Name", "Adler"); },
       {F::Rtf, F::Html, F::PlainText}, "Serienbrief- und Eingabefelder"},
      {"text object", [&](wp::Document& d) { QTextCursor c = body(d); d.insertTextObject(c, "DATE", "", ""); },
       {F::Rtf, F::Html, F::PlainText}, "Textobjekte"},
      {"page number and count", [&](wp::Document& d) {
         QTextCursor c = body(d);
         d.insertTextObject(c, "PAGE", "", "");
         d.insertTextObject(c, "NUMPAGES", "", "");
       },
       {F::Html, F::PlainText}, "Textobjekte"},
      {"turned title", [&](wp::Document& d) { QTextCursor c = body(d); d.insertTurnedText(c, "Mathematik"); },
       {F::Rtf, F::Html, F::PlainText}, "gedrehte Spaltentitel"},
      {"hyperlink", [&](wp::Document& d) { QTextCursor c = body(d); d.insertHyperlink(c, "Schule", "https://schule.example"); },
       {F::Rtf, F::PlainText}, "Verweise"},
      {"variable", [](wp::Document& d) { d.setVariable("HG", "bild.png;0;0;10;10"); },
       {F::Rtf, F::Html, F::PlainText}, "Dokumentvariablen"},
  };
  for (const Case& c : cases) {
    wp::Document doc;
    QTextCursor(doc.body()).insertText("Text ");
    c.fill(doc);
    for (F format : {F::Native, F::Rtf, F::Html, F::PlainText}) {
      const QStringList lost = wp::lostInFormat(doc, format);
      EXPECT_EQ(lost.join('\n').contains(c.line), c.losing.contains(format)) << c.name << " " << int(format);
      EXPECT_LE(lost.size(), 1) << c.name << " " << lost.join('|').toStdString();
    }
  }
  // Plain text and formats keep what they can hold: no question.
  wp::Document plain;
  QTextCursor(plain.body()).insertText("Nur Text");
  for (F format : {F::Native, F::Rtf, F::Html, F::PlainText}) EXPECT_TRUE(wp::lostInFormat(plain, format).isEmpty());
}

}  // namespace
namespace {

// HTML that other word processors read as we wrote it: one style attribute to an element, none of Qt's
// own properties that make them drop a paragraph, the page break outside any table, lists indented,
// tables with their borders; and an empty merge field keeps the text the screen shows, here and in
// RTF and plain text.
TEST(WpHtml, OtherReadersSeeListsTablesAndPageBreaks) {
  wp::Document doc;
  doc.setWidowControl(true);
  doc.setFieldPreview([](const QString& name) { return name == "Schulname" ? QStringLiteral("Grundschule am Park") : QString(); });
  QTextCursor c(doc.body());
  for (const char* line : {"Titel", "Eins", "a", "Zwei"}) {
    if (c.position() > 0) c.insertBlock();
    c.insertText(line);
  }
  QTextCursor items(doc.body()->findBlockByNumber(1));
  items.setPosition(doc.body()->findBlockByNumber(3).position(), QTextCursor::KeepAnchor);
  ASSERT_TRUE(wp::setListStyle(items, QTextListFormat::ListDecimal, 1));
  QTextCursor sub(doc.body()->findBlockByNumber(2));
  ASSERT_TRUE(wp::setListStyle(sub, QTextListFormat::ListLowerAlpha, 2));
  c.movePosition(QTextCursor::End);
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  br.setIndent(1);
  c.insertBlock(br);
  c.insertText("Seite zwei ");
  doc.insertField(c, wp::FieldKind::Merge, "Schulname", "");
  c.insertBlock(QTextBlockFormat());
  QTextTable* table = doc.insertTable(c, 2, {30, 30});
  QTextTableCell cell = table->cellAt(0, 1);
  QTextTableCellFormat cf = cell.format().toTableCellFormat();
  cf.setPadding(3);
  cf.setBackground(QColor(Qt::yellow));
  cell.setFormat(cf);
  QTextCursor inCell = table->cellAt(1, 1).firstCursorPosition();
  doc.insertImage(inCell, test::imageBytes(Qt::red), QSizeF(20, 10));
  inCell.insertText("Zelle");

  // A picture floated at the right and set in the middle of its line (as a page brings it): Qt writes
  // a style attribute for each.
  wp::Document floated;
  wp::fromHtml(floated, QStringLiteral("<p>x<img src=\"data:image/png;base64,%1\" style=\"float: right; vertical-align: middle;\" "
                                       "width=\"20\" height=\"10\"></p>")
                            .arg(QString::fromLatin1(test::imageBytes(Qt::green).toBase64())));
  EXPECT_TRUE(wp::toHtml(floated).contains(QRegularExpression(QStringLiteral("<img [^>]*style=\"vertical-align: middle; float: right;\""))))
      << wp::toHtml(floated).toStdString();

  const QString html = wp::toHtml(doc) + wp::toHtml(floated);
  static const QRegularExpression tag(QStringLiteral("<[a-zA-Z][^>]*>"));
  for (auto it = tag.globalMatch(html); it.hasNext();) {
    const QString t = it.next().captured();
    EXPECT_LE(t.count(QStringLiteral(" style=")), 1) << t.toStdString();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("-qt-(?!paragraph-type)")).match(t).hasMatch()) << t.toStdString();
    EXPECT_FALSE(QRegularExpression(QStringLiteral("padding[a-z-]*:\\s*[\\d.]+[;\"]")).match(t).hasMatch()) << t.toStdString();
  }
  EXPECT_FALSE(html.contains(QStringLiteral("<table style")));  // no table round the whole page
  EXPECT_TRUE(html.contains(QStringLiteral("page-break-before:always")));
  EXPECT_TRUE(html.contains(QStringLiteral("<table border=\"1\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("margin-left:40px")));  // the indented paragraph
  EXPECT_TRUE(html.contains(QStringLiteral("Seite zwei Grundschule am Park")));

  // Our own reading of it keeps the lists, the break and the table.
  wp::Document back;
  wp::fromHtml(back, html);
  const QTextBlock eins = back.body()->findBlockByNumber(1), a = eins.next(), zwei = a.next();
  ASSERT_TRUE(eins.textList() && a.textList() && zwei.textList());
  EXPECT_EQ(eins.textList(), zwei.textList());
  EXPECT_EQ(zwei.textList()->itemText(zwei), "2.");
  EXPECT_GT(a.textList()->format().indent(), eins.textList()->format().indent());
  const QTextBlock seite = back.body()->find(QStringLiteral("Seite zwei")).block();
  EXPECT_TRUE(seite.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
  EXPECT_TRUE(QTextCursor(back.body()->find(QStringLiteral("Zelle"))).currentTable());

  EXPECT_TRUE(wp::toPlainText(doc).contains(QStringLiteral("Seite zwei Grundschule am Park")));
  wp::Document rtf;
  ASSERT_TRUE(wp::fromRtf(rtf, wp::toRtf(doc)));
  EXPECT_TRUE(rtf.body()->toPlainText().contains(QStringLiteral("Seite zwei Grundschule am Park")));
}

// The lines of our RTF stand where the screen and our PDF put them in other word processors: an empty
// paragraph keeps its own size (not the readers' 12 pt), every line the height the screen gives it, and
// the spaces between paragraphs are the screen's (the larger of the two, none at the top of a text or
// between the lines of an exact row's cell). The shipped letter's address window sat 5 mm lower without.
TEST(WpRtf, LinesAndSpacesGoOutAsTheScreenShowsThem) {
  QFile f(QStringLiteral(":/FORMULARE/Elternbrief.stv"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  wp::Document letter;
  ASSERT_TRUE(wp::loadAny(letter, f.readAll()));
  const QList<QByteArray> lines = wp::toRtf(letter).split('\n');
  QList<QByteArray> paragraphs;
  for (const QByteArray& l : lines)
    if (l.startsWith("\\pard") && (l.endsWith("\\par") || l.endsWith("\\cell"))) paragraphs << l;
  ASSERT_GE(paragraphs.size(), 8);
  // The empty paragraph that opens the body before the address window's table is out of sight.
  const auto body = std::find_if(lines.begin(), lines.end(), [](const QByteArray& l) { return l.startsWith("\\trowd"); });
  ASSERT_NE(body, lines.end());
  EXPECT_TRUE((body - 1)->startsWith("\\pard\\sl-1\\slmult0 ")) << (body - 1)->constData();
  for (const QByteArray& p : paragraphs) {
    // Every paragraph ends in a size of its own and has a line height.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\\\\plain\\\\f\\d+\\\\fs\\d+\\\\(par|cell)$")).match(QString::fromLatin1(p)).hasMatch())
        << p.constData();
    EXPECT_TRUE(p.contains("\\sl")) << p.constData();
  }
  // The sender line and the address in the exact row's cell follow each other without a space.
  for (const QByteArray& p : paragraphs)
    if (p.startsWith("\\pard\\intbl")) {
      EXPECT_FALSE(p.contains("\\sb")) << p.constData();
    }

  wp::Document doc;
  QTextCursor c(doc.body());
  QTextCharFormat elf;
  elf.setFontFamilies({QStringLiteral("Liberation Sans")});
  elf.setFontPointSize(11);
  QTextBlockFormat first;
  first.setTopMargin(20);
  first.setBottomMargin(10);
  c.setBlockFormat(first);
  c.setBlockCharFormat(elf);
  c.insertText(QStringLiteral("Erster Absatz"), elf);
  QTextBlockFormat second;
  second.setTopMargin(25);
  second.setBottomMargin(8);
  c.insertBlock(second, elf);  // empty, 11 pt
  QTextBlockFormat third;
  third.setTopMargin(4);
  c.insertBlock(third, elf);
  c.insertText(QStringLiteral("Dritter Absatz"), elf);
  const QList<QByteArray> out = wp::toRtf(doc).split('\n');
  QList<QByteArray> body2;
  for (const QByteArray& l : out)
    if (l.startsWith("\\pard")) body2 << l;
  ASSERT_EQ(body2.size(), 3);
  const auto twips = [](double px) { return QByteArray::number(qRound(px * 1440.0 / wp::layoutDpi())); };
  EXPECT_FALSE(body2.at(0).contains("\\sb")) << body2.at(0).constData();
  EXPECT_TRUE(body2.at(0).contains("\\sa" + twips(10))) << body2.at(0).constData();
  EXPECT_TRUE(body2.at(1).contains("\\sb" + twips(15) + "\\")) << body2.at(1).constData();
  EXPECT_TRUE(body2.at(1).endsWith("\\plain\\f0\\fs22\\par")) << body2.at(1).constData();
  EXPECT_FALSE(body2.at(2).contains("\\sb")) << body2.at(2).constData();
  // The line height is the screen's, as a least height.
  const QTextBlock b = doc.body()->firstBlock();
  doc.body()->documentLayout()->blockBoundingRect(b);
  ASSERT_GT(b.layout()->lineCount(), 0);
  EXPECT_TRUE(body2.at(0).contains("\\sl" + twips(b.layout()->lineAt(0).height()) + "\\slmult0")) << body2.at(0).constData();
}

}  // namespace
