// The word-processor document: fields and their merge, text objects, bookmarks, links, variables,
// tables, pictures, pages with headers and footers, our own format, HTML/text/RTF, print and PDF.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <QTextTable>
#include <QWheelEvent>

#include "platform/wp/Dialogs.h"
#include "platform/wp/Document.h"
#include "platform/wp/Editor.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/PdfTools.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"

namespace {

// A document with every kind of content the format has to keep.
void fillEverything(wp::Document& doc) {
  // The page values are all non-default, and several are fractional (12.5, 7.25). A save that
  // rounds or drops any of them changes both the bytes and the PageSetup comparison in the
  // round-trip test. differentFirstPage is on so that the FirstHeader part is used.
  wp::PageSetup page;
  page.paperMm = QSizeF(148, 210);
  page.marginsMm = QMarginsF(15, 25, 12.5, 18);
  page.headerMm = 8;
  page.footerMm = 7.25;
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  QTextCursor c(doc.body());
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontPointSize(13.5);
  bold.setFontFamilies({QStringLiteral("Liberation Serif")});
  // The character format has a fractional point size and an explicit family list, so character
  // formats must be stored with their exact values and not only as bold or plain.
  c.insertText(QStringLiteral("Zeugnis für "), bold);
  // Merge field inserted at the cursor right after the bold run. Its name "Name@schueler" is the
  // first entry the round-trip test expects from fieldNames().
  doc.insertField(c, wp::FieldKind::Merge, QStringLiteral("Name@schueler"), QStringLiteral("«Name»"));
  // Plain text containing '&', '<' and '>', characters that any markup output has to escape.
  c.insertText(QStringLiteral(" & <Klasse> "));
  // The edit field's text contains a newline, so a field spanning a line break has to be kept as
  // one field.
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Text_DE@zeugnis"), QStringLiteral("Zeile 1\nZeile 2"));
  c.insertBlock();
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  centred.setTopMargin(4.5);
  c.setBlockFormat(centred);
  // First text object, with both a source and params. The round-trip test reads these back as
  // objects[0].source and objects[0].params.
  doc.insertTextObject(c, QStringLiteral("ANKREUZFELD"), QStringLiteral("_KLWAKF#Ausflug"), QStringLiteral("true"));
  // Second text object, with no source or params and only stored text. It comes back as
  // objects[1].text, "1.1.2000".
  doc.insertTextObject(c, QStringLiteral("DATUM"), QString(), QString(), QStringLiteral("1.1.2000"));
  // A control character (\x01) and a tab inside ordinary text; every output format has to carry
  // them or at least not break on them.
  c.insertText(QStringLiteral(" Text mit Steuerzeichen \x01 und Tab\tEnde "));
  // A hyperlink whose target is a comma-separated list rather than an address.
  doc.insertHyperlink(c, QStringLiteral("Standard"), QStringLiteral("gut,schlecht"));
  c.insertText(QStringLiteral(" "));
  c.insertText(QStringLiteral("Marke"));
  // Moving five characters left with KeepAnchor selects exactly the word "Marke", so the bookmark
  // spans that word and is not an empty mark.
  c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 5);
  doc.insertBookmark(c, QStringLiteral("A_DE"));
  c.clearSelection();
  c.movePosition(QTextCursor::End);
  c.insertBlock();
  // Two list items created through the cursor, so list membership is also part of what the format
  // has to keep.
  c.createList(QTextListFormat::ListDisc);
  c.insertText(QStringLiteral("Punkt eins"));
  c.insertBlock();
  c.insertText(QStringLiteral("Punkt zwei"));
  c.insertBlock();
  // The block format is replaced with an empty one so that the block holding the table is no
  // longer a list item.
  c.setBlockFormat(QTextBlockFormat());
  // Three rows, with column widths in mm taken from the list; the list's size (3) is the column
  // count. In the tables test a width of 0 becomes a variable-width column.
  QTextTable* t = doc.insertTable(c, 3, {40, 25.5, 0});
  t->cellAt(0, 0).firstCursorPosition().insertText(QStringLiteral("Deutsch"));
  QTextCursor cc = t->cellAt(0, 1).firstCursorPosition();
  // A merge field inside a table cell. It is third in fieldNames(), after the two body fields that
  // come before the table.
  doc.insertField(cc, wp::FieldKind::Merge, QStringLiteral("Note_DE@zeugnis"), QStringLiteral("2"));
  // Row 1, column 0, spanning one row and two columns: the first two cells of the middle row
  // become one cell.
  t->mergeCells(1, 0, 1, 2);
  t->cellAt(1, 0).firstCursorPosition().insertText(QStringLiteral("verbunden"));
  // The row height is fractional and marked exact (true); in the tables test false makes rowHeight
  // report exact as false.
  wp::Document::setRowHeight(t, 2, 12.5, true);
  QTextCursor inner = t->cellAt(2, 2).firstCursorPosition();
  // A second table nested in the last cell of the last row, so tables inside cells must survive
  // saving.
  doc.insertTable(inner, 1, {10, 10});
  c.movePosition(QTextCursor::End);
  // Picture sized 20 x 10 mm, built from image bytes of a red image.
  doc.insertImage(c, test::imageBytes(Qt::red), QSizeF(20, 10));
  QTextCursor h(doc.text(wp::Part::Header));
  h.insertText(QStringLiteral("Kopf Seite "));
  // PAGE object in the running header. It is the third of the three text objects the round-trip
  // test counts.
  doc.insertTextObject(h, QStringLiteral("PAGE"), QString(), QString());
  QTextCursor fh(doc.text(wp::Part::FirstHeader));
  fh.insertText(QStringLiteral("Erster Kopf"));
  QTextCursor f(doc.text(wp::Part::Footer));
  // Footer merge field with empty text. It comes last in fieldNames(), after all the body fields.
  doc.insertField(f, wp::FieldKind::Merge, QStringLiteral("schule.Schulname1"), QString());
  // Document variables. The second one holds the control character \x02, which the saved form must
  // still keep.
  doc.setVariable(QStringLiteral("HG"), QStringLiteral("bild.bmp;0;0;2100;2970"));
  doc.setVariable(QStringLiteral("Vorschrift"), QStringLiteral("Zeile mit \x02 Steuerzeichen"));
  // One page image, a blue picture placed by a rectangle with fractional coordinates.
  doc.setPageImages({wp::PageImage{test::imageBytes(Qt::blue), QRectF(10, 20, 30, 15.5), 0}});
}

TEST(WpDocument, SavedDocumentLoadsAndSavesToTheSameBytes) {
  wp::Document doc;
  fillEverything(doc);
  // Saving twice and comparing bytes checks two things at once: nothing is lost on load, and
  // saving has a fixed output order.
  const QByteArray first = wp::saveNative(doc);
  wp::Document copy;
  QString error;
  // Loading goes into a fresh Document; the error text is streamed so a failed load shows why.
  ASSERT_TRUE(wp::loadNative(copy, first, &error)) << error.toStdString();
  const QByteArray second = wp::saveNative(copy);
  EXPECT_EQ(second, first);
  wp::Document third;
  ASSERT_TRUE(wp::loadNative(third, second));
  // A third generation, loaded from the second save, must still give the first bytes.
  EXPECT_EQ(wp::saveNative(third), first);

  // What was kept is usable, not only the same text.
  EXPECT_EQ(copy.pageSetup(), doc.pageSetup());
  // Beyond byte equality, these checks confirm that the loaded parts are reachable again through
  // their accessors.
  EXPECT_EQ(copy.variables(), doc.variables());
  EXPECT_EQ(copy.pageImages(), doc.pageImages());
  // Field names in document order: the three body fields (the table cell's field after the two
  // before it), then the footer's field.
  EXPECT_EQ(copy.fieldNames(),
            QStringList({"Name@schueler", "Text_DE@zeugnis", "Note_DE@zeugnis", "schule.Schulname1"}));
  EXPECT_EQ(copy.bookmarks(), QStringList{"A_DE"});
  // Three objects: the two in the body and the PAGE object in the header.
  const QList<wp::TextObject> objects = copy.textObjects();
  ASSERT_EQ(objects.size(), 3);
  EXPECT_EQ(objects[0].source, "_KLWAKF#Ausflug");
  EXPECT_EQ(objects[0].params, "true");
  EXPECT_EQ(objects[1].text, "1.1.2000");
  EXPECT_EQ(copy.body()->toPlainText(), doc.body()->toPlainText());
  // A freshly loaded document does not count as modified.
  EXPECT_FALSE(copy.isModified());
}

// copyFrom must make the target save to the source's bytes, keep the same page count, and share
// nothing with the source afterwards.
TEST(WpDocument, ACopyIsTheSameDocumentAndStandsOnItsOwn) {
  wp::Document everything;
  fillEverything(everything);
  // A second source: a first paragraph of its own look, a section of another page, styles, widows.
  wp::Document other;
  QTextCursor c(other.body());
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  right.setBottomMargin(6);
  c.setBlockFormat(right);
  c.insertText(QStringLiteral("Łódź, den "));
  other.insertField(c, wp::FieldKind::Merge, QStringLiteral("Datum"), QStringLiteral("1.1.2000"));
  c.insertBlock(QTextBlockFormat());
  c.insertText(QStringLiteral("Anlage"));
  wp::PageSetup quer;
  quer.paperMm = QSizeF(297, 210);
  // A section with landscape paper (297 x 210) starting at the cursor, so the second source has
  // more than one page setup.
  other.insertSection(c, quer);
  other.setStyles(wp::Document::standardStyles().mid(0, 2));
  other.setWidowControl(true);

  wp::Document copy;
  // The same target copies the full document, then the smaller one, then the full one again. Each
  // copy has to replace everything left over from the previous one.
  for (const wp::Document* source : {&everything, &other, &everything}) {
    copy.copyFrom(*source);
    EXPECT_EQ(wp::saveNative(copy), wp::saveNative(*source));
    EXPECT_EQ(copy.pageCount(), source->pageCount());
    EXPECT_FALSE(copy.isModified());
  }
  // Merging the copy leaves the source as it was.
  const QByteArray before = wp::saveNative(everything);
  // The callback returns "neu" for every field, which rewrites every field in the copy only.
  copy.merge([](const QString&, const QString&) { return QStringLiteral("neu"); });
  // The source's saved bytes are unchanged, so the copy holds no text or formats shared with the
  // source.
  EXPECT_EQ(wp::saveNative(everything), before);
  // The merge field after "Zeugnis für " now reads "neu".
  EXPECT_TRUE(wp::toPlainText(copy).contains(QStringLiteral("Zeugnis für neu")));
}

TEST(WpDocument, AFormOnlyCopiedFromIsNotLaidOutAndCopiesToTheSamePages) {
  wp::Document shown;
  fillEverything(shown);
  const QByteArray saved = wp::saveNative(shown);
  wp::Document form;
  // Layout is suspended before loading, so the loaded blocks are never laid out.
  form.setLayoutSuspended(true);
  ASSERT_TRUE(wp::loadNative(form, saved));
  // Every body block has zero lines, which shows no layout has run.
  for (QTextBlock b = form.body()->begin(); b.isValid(); b = b.next()) EXPECT_EQ(b.layout()->lineCount(), 0);

  wp::Document fromShown, fromForm;
  fromShown.copyFrom(shown);
  fromForm.copyFrom(form);
  EXPECT_EQ(wp::saveNative(fromForm), saved);
  ASSERT_EQ(fromForm.pageCount(), fromShown.pageCount());
  // Each page of the copy from the unlaid-out form is rendered at 40 dpi and must match, pixel for
  // pixel, the copy from the shown document.
  for (int i = 0; i < fromShown.pageCount(); ++i) EXPECT_EQ(wp::renderPage(fromForm, i, 40), wp::renderPage(fromShown, i, 40));

  // Turned off, the form is laid out as any other document.
  form.setLayoutSuspended(false);
  // Once suspension is turned off, page count and rendering match the document that was laid out
  // all along.
  EXPECT_EQ(form.pageCount(), shown.pageCount());
  EXPECT_EQ(wp::renderPage(form, 0, 40), wp::renderPage(shown, 0, 40));
}

TEST(WpDocument, LoadingRefusesWhatIsNotOurs) {
  wp::Document doc;
  fillEverything(doc);
  QString error;
  // HTML given to the native loader is refused with a message. The document was filled beforehand,
  // and the next check expects it to be empty afterwards.
  EXPECT_FALSE(wp::loadNative(doc, "<html><body>x</body></html>", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_TRUE(doc.isEmpty());
  // XML that stops in the middle of an attribute is refused as well.
  EXPECT_FALSE(wp::loadNative(doc, "<?xml version=\"1.0\"?><wpdoc><text part=", &error));
}

// The body holds two merge fields and one edit field; the header holds one more merge field.
TEST(WpDocument, MergeAsksEveryFieldAndKeepsTheFormatOfItsPlace) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextCharFormat italic;
  italic.setFontItalic(true);
  c.insertText(QStringLiteral("Hallo "), italic);
  doc.insertField(c, wp::FieldKind::Merge, QStringLiteral("Name@schueler"), QStringLiteral("alt"));
  c.insertText(QStringLiteral(", "));
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Feld"), QStringLiteral("bleibt"));
  c.insertText(QStringLiteral(" / "));
  doc.insertField(c, wp::FieldKind::Merge, QStringLiteral("AlleTextfelder@zeugnis"), QString());
  QTextCursor h(doc.text(wp::Part::Header));
  doc.insertField(h, wp::FieldKind::Merge, QStringLiteral("schule.Ort"), QString());

  QStringList asked;
  // The callback is called for every field, edit fields included, with the field's name and
  // current text. It returns the new text.
  const int changed = doc.merge([&](const QString& name, const QString& old) {
    asked << name + "=" + old;
    // Returning the old text unchanged means "Feld" does not count as changed.
    if (name == "Feld") return old;
    if (name == "AlleTextfelder@zeugnis") return QStringLiteral("Deutsch\r\nliest gern");
    if (name == "schule.Ort") return QStringLiteral("Celle");
    return QStringLiteral("Anna");
  });
  // Three fields changed: Name "alt" to "Anna", the empty text field to two lines, and the
  // header's "schule.Ort" from empty to "Celle". "Feld" kept its text.
  EXPECT_EQ(changed, 3);
  // Sorted because the test does not rely on the order in which fields are asked.
  asked.sort();
  EXPECT_EQ(asked, QStringList({"AlleTextfelder@zeugnis=", "Feld=bleibt", "Name@schueler=alt", "schule.Ort="}));
  const QList<wp::Field> fields = doc.fields(wp::Part::Body);
  ASSERT_EQ(fields.size(), 3);
  EXPECT_EQ(fields[0].text, "Anna");
  EXPECT_EQ(fields[1].text, "bleibt");
  // The \r\n from the callback is stored as \n in the field's text. The block count below shows it
  // became a line break inside the paragraph, not a new block.
  EXPECT_EQ(fields[2].text, "Deutsch\nliest gern");
  EXPECT_EQ(doc.body()->blockCount(), 1);  // line breaks, no new paragraph
  EXPECT_EQ(doc.fields(wp::Part::Header).value(0).text, "Celle");
  QTextCursor at(doc.body());
  // Two positions into "Anna". The format there must carry the italic of the surrounding "Hallo "
  // and be plain text, not an object format.
  at.setPosition(fields[0].start + 2);
  EXPECT_TRUE(at.charFormat().fontItalic());
  EXPECT_EQ(at.charFormat().objectType(), QTextFormat::NoObject);
  // A second merge finds the same fields again.
  EXPECT_EQ(doc.merge([](const QString&, const QString& old) { return old; }), 0);
  EXPECT_EQ(doc.fields().size(), 4);
}

TEST(WpDocument, BracketsAreShownOnlyWhenAsked) {
  wp::Document doc;
  QTextCursor c(doc.body());
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Text_DE@zeugnis"), QStringLiteral("x"));
  // The same one-field page is rendered at 96 dpi, first without and then with brackets shown.
  const QImage hidden = wp::renderPage(doc, 0, 96);
  doc.setBracketsShown(true);
  const QImage shown = wp::renderPage(doc, 0, 96);
  EXPECT_NE(hidden, shown);
  int red = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) {
      const QColor p = shown.pixelColor(x, y);
      // A pixel counts as strongly red when red is above 200 and green and blue are below 80. At
      // least one such pixel must appear once brackets are shown.
      if (p.red() > 200 && p.green() < 80 && p.blue() < 80) ++red;
    }
  EXPECT_GT(red, 0);
}

TEST(WpDocument, TextObjectsShowWhatTheCallbackSays) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Seite "));
  // The "?" is stored text. Because the painter below handles NEXTPAGE, that stored text is never
  // what shows.
  doc.insertTextObject(c, QStringLiteral("NEXTPAGE"), QString(), QString(), QStringLiteral("?"));
  doc.insertTextObject(c, QStringLiteral("UNBEKANNT"), QString(), QString(), QStringLiteral("gespeichert"));
  c.insertBlock();
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  // PageBreak_AlwaysBefore starts the second block on a new page, so the third object lies on page
  // index 1.
  c.setBlockFormat(br);
  doc.insertTextObject(c, QStringLiteral("NEXTPAGE"), QString(), QString(), QStringLiteral("?"));
  // The painter handles only NEXTPAGE and returns false for other names, so UNBEKANNT falls back
  // to its stored text "gespeichert". Page indexes start at 0, so page + 2 gives [2] on page 0 and
  // [3] on page 1.
  doc.setTextObjectPainter([](const wp::Document&, const wp::TextObject& o, int page, wp::TextObjectLook& look) {
    if (o.name != "NEXTPAGE") return false;
    look.text = QStringLiteral("[%1]").arg(page + 2);
    return true;
  });
  // Reading the page count lays the document out, which gives the two pages the page-break policy
  // asks for.
  EXPECT_EQ(doc.pageCount(), 2);
  EXPECT_EQ(doc.pageOfPosition(doc.body()->lastBlock().position()), 1);
  EXPECT_EQ(doc.pageOfPosition(doc.textObjects().value(2).position), 1);
  // Plain text uses the painter's text: "[2]" on the first page, the stored "gespeichert", a block
  // break, then "[3]".
  EXPECT_EQ(wp::toPlainText(doc), QStringLiteral("Seite [2]gespeichert\n[3]"));
  const QList<wp::TextObject> objs = doc.textObjects();
  ASSERT_EQ(objs.size(), 3);
  // The TextObject value taken from the list identifies which object to change; the change is
  // visible in a fresh textObjects() call.
  doc.setTextObjectParams(objs[0], QStringLiteral("true"));
  EXPECT_EQ(doc.textObjects()[0].params, "true");
}

TEST(WpDocument, BookmarksLinksAndVariables) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Vor "));
  // With no selection, the bookmark goes at the cursor, after the four characters of "Vor ", which
  // is why its position is 4.
  doc.insertBookmark(c, QStringLiteral("leer"));
  doc.insertHyperlink(c, QStringLiteral("gut"), QStringLiteral("gut,befriedigend"));
  EXPECT_EQ(doc.bookmarks(), QStringList{"leer"});
  EXPECT_EQ(doc.bookmarkPosition(QStringLiteral("leer")), 4);
  EXPECT_EQ(doc.bookmarkPosition(QStringLiteral("fehlt")), -1);
  // Positions 5 and 7 must report the link's target and 8 must not. Position 0 and the
  // out-of-range 999 both give an empty string rather than failing.
  EXPECT_EQ(wp::linkAt(doc, 5), "gut,befriedigend");
  EXPECT_EQ(wp::linkAt(doc, 7), "gut,befriedigend");
  EXPECT_EQ(wp::linkAt(doc, 8), "");
  EXPECT_EQ(wp::linkAt(doc, 0), "");
  EXPECT_EQ(wp::linkAt(doc, 999), "");
  // The flag is cleared first so that the check after setVariable shows that call alone marks the
  // document modified.
  doc.setModified(false);
  // An unknown variable reads as an empty QString.
  EXPECT_EQ(doc.variable(QStringLiteral("RM")), QString());
  doc.setVariable(QStringLiteral("RM"), QStringLiteral("100"));
  EXPECT_TRUE(doc.isModified());
  EXPECT_EQ(doc.variable(QStringLiteral("RM")), "100");
}

TEST(WpDocument, TablesKeepColumnWidthsAndRowHeights) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* t = doc.insertTable(c, 2, {30, 50});
  wp::Document::setColumnWidth(t, 1, 70);
  wp::Document::setRowHeight(t, 1, 20, false);
  const QList<QTextLength> w = t->format().columnWidthConstraints();
  ASSERT_EQ(w.size(), 2);
  // The width is given in mm (70) but stored in layout units, hence the comparison against
  // mmToLayout(70).
  EXPECT_NEAR(w[1].rawValue(), wp::mmToLayout(70), 1e-9);
  // exact starts as true so the check can see rowHeight set it to false, matching the flag given
  // to setRowHeight.
  bool exact = true;
  EXPECT_DOUBLE_EQ(wp::Document::rowHeight(t, 1, &exact), 20);
  EXPECT_FALSE(exact);
  // A height of 0 clears the row height, and rowHeight then returns 0.
  wp::Document::setRowHeight(t, 1, 0, false);
  EXPECT_DOUBLE_EQ(wp::Document::rowHeight(t, 1), 0);
  wp::Document::setColumnWidth(t, 0, 0);
  // A column width of 0 stores a VariableLength constraint rather than a fixed width of zero.
  EXPECT_EQ(t->format().columnWidthConstraints()[0].type(), QTextLength::VariableLength);
}

TEST(WpDocument, HtmlPlainTextAndRtf) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.insertText(QStringLiteral("Größe {1} "), bold);
  doc.insertField(c, wp::FieldKind::Merge, QStringLiteral("Name@schueler"), QStringLiteral("Jörg"));
  QTextTable* t = doc.insertTable(c, 1, {20, 20});
  t->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("Zelle"));

  // In plain text, each table cell becomes its own line: the break before the table, the empty
  // first cell, "Zelle", then the empty block after the table.
  EXPECT_EQ(wp::toPlainText(doc), QStringLiteral("Größe {1} Jörg\n\nZelle\n"));
  const QString html = wp::toHtml(doc);
  EXPECT_TRUE(html.contains(QStringLiteral("Jörg")));
  // The field's text is exported as text, not as the object replacement character.
  EXPECT_FALSE(html.contains(QChar::ObjectReplacementCharacter));
  const QByteArray rtf = wp::toRtf(doc);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
  EXPECT_TRUE(rtf.contains("Gr\\u246?\\u223?e \\{1\\} "));
  EXPECT_TRUE(rtf.contains(" J\\u246?rg}"));
  EXPECT_TRUE(rtf.contains("\\b"));
  EXPECT_TRUE(rtf.contains("\\cell"));

  struct Case {
    QByteArray data;
    wp::FileFormat format;
    QString text;
  };
  const Case cases[] = {
      {wp::saveNative(doc), wp::FileFormat::Native, QStringLiteral("Größe {1} Jörg")},
      {html.toUtf8(), wp::FileFormat::Html, QStringLiteral("Größe {1} Jörg")},
      {rtf, wp::FileFormat::Rtf, QStringLiteral("Größe {1} Jörg")},
      {QByteArray("Zeile eins\r\nGr\xf6\xdf" "e"), wp::FileFormat::PlainText, QStringLiteral("Zeile eins\nGröße")},
  };
  for (const Case& k : cases) {
    // Each byte array's format is detected from its content alone. loadAny has to load each one
    // and keep the text.
    EXPECT_EQ(wp::detectFormat(k.data), k.format);
    wp::Document in;
    ASSERT_TRUE(wp::loadAny(in, k.data));
    EXPECT_TRUE(wp::toPlainText(in).contains(k.text)) << wp::toPlainText(in).toStdString();
  }
}

TEST(WpDocument, FilesByExtension) {
  test::TempDir dir;
  wp::Document doc;
  fillEverything(doc);
  QString error;
  // Each extension is saved and loaded back. The loaded document remembers the file name it came
  // from.
  for (const char* name : {"a.klwdoc", "a.vxz", "a.rtf", "a.htm", "a.txt"}) {
    ASSERT_TRUE(wp::saveFile(doc, dir.file(name), &error)) << error.toStdString();
    wp::Document in;
    ASSERT_TRUE(wp::loadFile(in, dir.file(name), &error)) << name;
    EXPECT_EQ(in.fileName(), dir.file(name));
    EXPECT_TRUE(in.body()->toPlainText().contains(QStringLiteral("Zeugnis für"))) << name;
  }
  QFile f(dir.file("a.vxz"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A .vxz file holds exactly the bytes of the native format.
  EXPECT_EQ(f.readAll(), wp::saveNative(doc));
  wp::Document missing;
  EXPECT_FALSE(wp::loadFile(missing, dir.file("fehlt.klwdoc"), &error));
  // A missing file fails to load, and the message names that file.
  EXPECT_TRUE(error.contains("fehlt.klwdoc"));
}

TEST(WpDocument, PagesHeadersAndThePagePainter) {
  wp::Document doc;
  wp::PageSetup page;
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  QTextCursor c(doc.body());
  // 250 lines are enough for the three or more pages the test asserts.
  for (int i = 0; i < 250; ++i) c.insertText(QStringLiteral("Zeile %1\n").arg(i));
  QTextCursor h(doc.text(wp::Part::Header));
  h.insertText(QStringLiteral("Folgekopf"));
  QTextCursor fh(doc.text(wp::Part::FirstHeader));
  fh.insertText(QStringLiteral("Erster Kopf"));
  QTextCursor ft(doc.text(wp::Part::Footer));
  ft.insertText(QStringLiteral("Fuß "));
  doc.insertTextObject(ft, QStringLiteral("PAGE"), QString(), QString());
  ft.insertText(QStringLiteral(" von "));
  // The footer reads "Fuß <PAGE> von <NUMPAGES>". The PDF checks below expect "Fuß 1 von N" on the
  // first page.
  doc.insertTextObject(ft, QStringLiteral("NUMPAGES"), QString(), QString());
  QList<wp::PageInfo> painted;
  doc.setPagePainter([&](QPainter& p, const wp::PageInfo& info) {
    painted.append(info);
    // dpiX / 2.54 is the number of pixels in one centimetre at the target resolution, so the
    // painter draws a 1 cm green square at the page's top-left.
    p.fillRect(QRectF(0, 0, info.dpiX / 2.54, info.dpiY / 2.54), Qt::green);  // 1 cm square
  });
  const int pages = doc.pageCount();
  ASSERT_GE(pages, 3);

  test::TempDir dir;
  const QString pdf = dir.file("a.pdf");
  QString error;
  // The same document is written twice into one PDF. The first entry of the metadata list becomes
  // the title; the tests check "KLW" as Creator here and as Producer in the serial test.
  ASSERT_TRUE(wp::writePdf({&doc, &doc}, pdf, {QStringLiteral("Zeugnisse"), QStringLiteral("KLW"), QStringLiteral("KLW")}, &error))
      << error.toStdString();
  EXPECT_EQ(test::pdfPages(pdf), 2 * pages);
  EXPECT_EQ(test::pdfInfo(pdf, "Title"), "Zeugnisse");
  EXPECT_EQ(test::pdfInfo(pdf, "Creator"), "KLW");
  // The page painter runs once for each page of each document written, so 2 * pages calls. Its
  // index is the page index within its document.
  ASSERT_EQ(painted.size(), 2 * pages);
  EXPECT_EQ(painted[1].index, 1);
  EXPECT_EQ(painted[1].target, wp::PaintTarget::Pdf);
  // The extracted text is split into pages at form feeds.
  const QStringList text = test::pdfText(pdf).split('\f');
  ASSERT_GE(text.size(), 2 * pages);
  EXPECT_TRUE(text[0].contains("Erster Kopf"));
  // The first page shows the first-page header and not the following one.
  EXPECT_FALSE(text[0].contains("Folgekopf"));
  EXPECT_TRUE(text[0].contains("Zeile 0"));
  EXPECT_TRUE(text[0].contains(QStringLiteral("Fuß 1 von %1").arg(pages)));
  EXPECT_TRUE(text[1].contains("Folgekopf"));
  EXPECT_TRUE(text[1].contains("Fuß 2"));
  // Page index `pages` is the first page of the second copy. It again shows the first header, so
  // first-page handling restarts for each document.
  EXPECT_TRUE(text[pages].contains("Erster Kopf"));
  EXPECT_TRUE(text[pages - 1].contains("Zeile 249"));

  const QImage img = wp::renderPage(doc, 0, 72);
  // At 72 dpi, 1 cm is about 28 pixels, so pixel (5, 5) lies inside the painter's green square.
  EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::green));

  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(dir.file("p.pdf"));
  // Printing through a QPrinter set to PDF output gives one page per document page.
  ASSERT_TRUE(wp::printDocuments({&doc}, printer));
  EXPECT_EQ(test::pdfPages(dir.file("p.pdf")), pages);
}

TEST(WpEditor, FormModeLetsOnlyFillInFieldsChange) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Fest "));
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Text_DE@zeugnis"), QStringLiteral("ab"));
  c.insertText(QStringLiteral(" mitte "));
  doc.insertField(c, wp::FieldKind::Merge, QStringLiteral("Name@schueler"), QStringLiteral("Max"));
  // An empty edit field directly after a merge field. Tab has to reach it, skipping the merge
  // field.
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Text_MA@zeugnis"), QString());
  wp::Editor ed;
  ed.setWpDocument(&doc);
  ed.setFormMode(true);
  auto type = [&](int key, const QString& text = QString(), Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QCoreApplication::sendEvent(&ed, &e);
  };
  QTextCursor home(doc.body());
  ed.setTextCursor(home);
  // In form mode, with the caret outside any field, typing and Delete change nothing, as the next
  // check shows.
  type(Qt::Key_X, "x");
  type(Qt::Key_Delete);
  EXPECT_TRUE(doc.body()->toPlainText().startsWith("Fest "));
  type(Qt::Key_Tab);  // first fill-in field, content selected
  type(Qt::Key_Y, "y");
  type(Qt::Key_Tab);  // the second, empty one
  type(Qt::Key_Z, "z");
  // The first Backspace removes the "z"; the second, at the field's start, must not reach the
  // merge field before it.
  type(Qt::Key_Backspace);
  type(Qt::Key_Backspace);  // at the field's start: nothing more to remove
  type(Qt::Key_Q, "q");
  type(Qt::Key_Tab);  // wraps to the first
  type(Qt::Key_Backtab, QString(), Qt::ShiftModifier);
  // The expectations show Return adds no paragraph and leaves the field's "q" in place.
  type(Qt::Key_Return, "\r");
  // The first edit field now holds "y" in place of "ab", the merge field is untouched, and the
  // second edit field holds "q".
  const QList<wp::Field> f = doc.fields(wp::Part::Body);
  ASSERT_EQ(f.size(), 3);
  EXPECT_EQ(f[0].text, "y");
  EXPECT_EQ(f[1].text, "Max");
  EXPECT_EQ(f[2].text, "q");
  EXPECT_EQ(doc.body()->blockCount(), 1);

  ed.setFormMode(false);
  ed.setTextCursor(home);
  // Outside form mode, text outside the fields can be typed again.
  type(Qt::Key_X, "x");
  EXPECT_TRUE(doc.body()->toPlainText().startsWith("xFest "));
}

}  // namespace

namespace {

TEST(WpPageView, ZoomClicksAndFormMode) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText(QStringLiteral("Fest "));
  doc.insertTextObject(c, QStringLiteral("BOX"), QString(), QStringLiteral("false"), QStringLiteral("XXXXXXXX"));
  c.insertText(QStringLiteral(" "));
  doc.insertField(c, wp::FieldKind::Edit, QStringLiteral("Text_DE@zeugnis"), QStringLiteral("ab"));
  c.insertText(QStringLiteral(" Ende"));
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(br);
  c.insertText(QStringLiteral("Seite zwei"));

  wp::PageView view;
  view.resize(600, 500);
  view.setWpDocument(&doc);
  view.show();
  // A new view starts at 100 % zoom.
  EXPECT_EQ(view.zoom(), 100);
  view.setZoomMode(wp::PageView::ZoomMode::WholePage);
  EXPECT_LT(view.zoom(), 100);
  // WholePage zoom shrinks the view until one whole page fits the viewport's height.
  EXPECT_LE(view.pageRect(0).height(), view.viewport()->height());
  view.setZoomMode(wp::PageView::ZoomMode::PageWidth);
  // PageWidth fits the page to the viewport's width less 24 pixels, give or take 2 for rounding.
  EXPECT_NEAR(view.pageRect(0).width(), view.viewport()->width() - 24, 2);
  view.setZoom(100);
  EXPECT_EQ(view.zoom(), 100);
  // Pages are stacked downwards, so the second page begins below the first.
  EXPECT_GT(view.pageRect(1).top(), view.pageRect(0).bottom());
  // Scroll bars: none across for the automatic zooms, none at all for the whole page; the wheel still
  // scrolls there.
  struct Bars {
    wp::PageView::ZoomMode mode;
    Qt::ScrollBarPolicy across, down;
  } bars[] = {{wp::PageView::ZoomMode::PageWidth, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAsNeeded},
              {wp::PageView::ZoomMode::WholePage, Qt::ScrollBarAlwaysOff, Qt::ScrollBarAlwaysOff}};
  for (const Bars& b : bars) {
    view.setZoomMode(b.mode);
    EXPECT_EQ(view.horizontalScrollBarPolicy(), b.across);
    EXPECT_EQ(view.verticalScrollBarPolicy(), b.down);
  }
  // One wheel notch downwards (delta -120). In WholePage mode, the vertical bar is off yet the
  // wheel must still scroll.
  QWheelEvent wheel(QPointF(100, 100), view.viewport()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(view.viewport(), &wheel);
  EXPECT_GT(view.verticalScrollBar()->value(), 0);
  view.setZoom(100);
  // A fixed zoom brings back scroll bars as needed in both directions.
  EXPECT_EQ(view.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  EXPECT_EQ(view.verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

  // A click on the object goes to the handler; a click on text places the caret.
  int clicks = 0;
  // The handler marks the object's params "true" and returns true, so the click counts as handled.
  view.setObjectClickHandler([&](wp::Document& d, const wp::TextObject& o, Qt::MouseButton) {
    ++clicks;
    d.setTextObjectParams(o, QStringLiteral("true"));
    return true;
  });
  const QRect page = view.pageRect(0);
  // The body's top-left is taken as 25 mm from the page's left edge and 20 mm from its top,
  // converted to layout units.
  const QPoint bodyTopLeft = page.topLeft() + QPoint(qRound(wp::mmToLayout(25)), qRound(wp::mmToLayout(20)));
  int hit = -1;
  // The loop scans rightwards, 5 pixels below that corner, until a point maps to position 5 or 6,
  // at or just after the object that follows the five characters of "Fest ". It presses there once
  // and then stops.
  for (int x = 0; x < 200 && hit != 5; ++x) {
    const QPoint p = bodyTopLeft + QPoint(x, 5);
    if (view.positionAt(p) == 5 || view.positionAt(p) == 6) {
      QMouseEvent press(QEvent::MouseButtonPress, QPointF(p), view.viewport()->mapToGlobal(QPointF(p)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QCoreApplication::sendEvent(view.viewport(), &press);
      hit = 5;
    }
  }
  // Exactly one click reached the handler, and it changed the object's params.
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(doc.textObjects().value(0).params, "true");
  int page2 = -1;
  // A point inside the body of the second page maps to a position in the last block. The
  // out-parameter reports page index 1.
  EXPECT_GE(view.positionAt(view.pageRect(1).topLeft() + QPoint(qRound(wp::mmToLayout(26)), qRound(wp::mmToLayout(21))), &page2),
            doc.body()->lastBlock().position());
  EXPECT_EQ(page2, 1);

  view.setFormMode(true);
  auto type = [&](int key, const QString& text = QString()) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(&view, &e);
  };
  QTextCursor home(doc.body());
  view.setTextCursor(home);
  // In form mode, the x outside any field is refused. Tab selects the field's "ab", which "z" then
  // "y" replace.
  type(Qt::Key_X, "x");
  type(Qt::Key_Tab);
  type(Qt::Key_Z, "z");
  type(Qt::Key_Y, "y");
  EXPECT_EQ(doc.fields().value(0).text, "zy");
  QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier, QString());
  // Ctrl+Z undoes the whole typing in the field at once, bringing back "ab" and leaving "Fest "
  // untouched.
  QCoreApplication::sendEvent(&view, &undo);  // the typing as one step
  EXPECT_EQ(doc.fields().value(0).text, "ab");
  EXPECT_TRUE(doc.body()->toPlainText().startsWith("Fest "));
  type(Qt::Key_Tab);
  type(Qt::Key_Y, "y");
  QTextCursor in(doc.body());
  in.setPosition(doc.fields().value(0).start + 2);  // the format of the first typed character
  // The expected empty property shows the typed character does not carry the field-name property
  // in its own character format.
  EXPECT_EQ(in.charFormat().property(wp::FieldNameProperty), QVariant());
}

}  // namespace

namespace {

// A serial run: one form merged for each of three pupils, every result added to one PDF file.
TEST(WpOutputJob, SerialMergeIntoOnePdf) {
  wp::Document form;
  QTextCursor c(form.body());
  c.insertText(QStringLiteral("Zeugnis für "));
  form.insertField(c, wp::FieldKind::Merge, QStringLiteral("Vorname@schueler"), QString());
  c.insertText(QStringLiteral(" – Deutsch: "));
  form.insertField(c, wp::FieldKind::Merge, QStringLiteral("Note_DE@zeugnis"), QString());
  QTextBlockFormat br;
  br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(br);
  c.insertText(QStringLiteral("Bemerkungen für "));
  form.insertField(c, wp::FieldKind::Merge, QStringLiteral("Vorname@schueler"), QString());
  // Three pupils, each given as a first name and a grade; the names start with non-ASCII letters.
  const QList<QPair<QString, QString>> pupils = {{"Anna", "gut"}, {"Björn", "befriedigend"}, {"Çelik", "sehr gut"}};

  test::TempDir dir;
  wp::OutputJob job;
  // The metadata has no title; the PDF's Producer is checked as "KLW" at the end.
  ASSERT_TRUE(job.beginPdf(dir.file("serie.pdf"), {QString(), QStringLiteral("KLW"), QStringLiteral("KLW")}));
  for (const auto& [name, grade] : pupils) {
    // The same form is merged again for each pupil. Fields starting with "Vorname" get the name
    // and all others the grade, replacing the previous pupil's values.
    form.merge([&](const QString& field, const QString&) { return field.startsWith("Vorname") ? name : grade; });
    // Each add appends the pages of the merged form as it is now to the job's PDF.
    ASSERT_TRUE(job.add(form));
  }
  QString error;
  ASSERT_TRUE(job.end(&error)) << error.toStdString();
  // Each merged form has two pages because of the page break, so three pupils give six.
  EXPECT_EQ(job.pageCount(), 6);
  const QStringList pages = test::pdfText(dir.file("serie.pdf")).split('\f');
  ASSERT_GE(pages.size(), 6);
  for (int i = 0; i < 3; ++i) {
    // Pages 2i and 2i + 1 belong to pupil i, so the pages come out in the order they were added.
    EXPECT_TRUE(pages[2 * i].contains("Zeugnis für " + pupils[i].first)) << pages[2 * i].toStdString();
    EXPECT_TRUE(pages[2 * i].contains("Deutsch: " + pupils[i].second));
    EXPECT_TRUE(pages[2 * i + 1].contains("Bemerkungen für " + pupils[i].first));
  }
  EXPECT_EQ(test::pdfInfo(dir.file("serie.pdf"), "Producer"), "KLW");

  wp::OutputJob bad;
  // The folders in the path do not exist. beginPdf's result is ignored, and it is end that must
  // fail with a message naming the file.
  bad.beginPdf(dir.file("fehlt/ordner/x.pdf"), {});
  bad.add(form);
  EXPECT_FALSE(bad.end(&error));
  EXPECT_TRUE(error.contains("x.pdf"));
}

// A serial PDF takes the place of an older file only when the job ends well.
TEST(WpOutputJob, AnOlderFileStaysUntilTheJobHasEnded) {
  wp::Document form;
  QTextCursor(form.body()).insertText(QStringLiteral("Zeugnis für Łukasz"));
  test::TempDir dir;
  const QString pdf = dir.file("serie.pdf");
  const auto bytes = [](const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  {
    QFile old(pdf);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // An older file stands where the job will write; it must survive until a job ends well.
    old.write("die ältere Datei");
  }
  const QStringList only{"serie.pdf"};
  {
    wp::OutputJob empty;
    empty.beginPdf(pdf, {});
    // A job that added nothing fails to end and leaves the older file as it was.
    EXPECT_FALSE(empty.end());
  }
  EXPECT_EQ(bytes(pdf), "die ältere Datei");
  // Hidden files are listed too, so no other file is left in the folder afterwards.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), only);

  wp::OutputJob job;
  ASSERT_TRUE(job.beginPdf(pdf, {}));
  ASSERT_TRUE(job.add(form));
  ASSERT_TRUE(job.add(form));
  // After two adds the older bytes are still in place, so the job writes somewhere else until it
  // ends.
  EXPECT_EQ(bytes(pdf), "die ältere Datei");  // killed now, the older file would be found whole
  ASSERT_TRUE(job.end());
  EXPECT_TRUE(test::pdfText(pdf).contains("Zeugnis für Łukasz"));
  // After a successful end, the new PDF holds the text and no other file is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), only);
}

}  // namespace

namespace {

TEST(WpDocument, MalformedFilesChangeNothingAndAreRefused) {
  // A table of 100000000 rows by 100000 columns, which loading must refuse.
  const QByteArray huge =
      "<?xml version=\"1.0\"?><wpdoc version=\"1\"><text part=\"body\" root=\"0\"><b f=\"0\" cf=\"0\"/>"
      "<table f=\"0\" rows=\"100000000\" columns=\"100000\"/><b f=\"0\" cf=\"0\"/></text><formats/></wpdoc>";
  QByteArray deep = "<?xml version=\"1.0\"?><wpdoc version=\"1\"><text part=\"body\" root=\"0\">";
  // 200 frames nested one inside another, which loading must refuse.
  for (int i = 0; i < 200; ++i) deep += "<frame f=\"0\">";
  for (int i = 0; i < 200; ++i) deep += "</frame>";
  deep += "</text></wpdoc>";
  for (const QByteArray& data : {huge, deep}) {
    wp::Document doc;
    QTextCursor(doc.body()).insertText("alt");
    QString error;
    EXPECT_FALSE(wp::loadNative(doc, data, &error));
    EXPECT_FALSE(error.isEmpty());
    // Each refused file sets an error and leaves the document empty: the "alt" typed before is
    // gone, not merged with a partial load.
    EXPECT_TRUE(doc.isEmpty());
  }
  // Formats of the wrong kind, object types and indexes of Qt's own objects, structure marks in a run:
  // the document loads with plain formats instead.
  const QByteArray odd =
      "<wpdoc version=\"1\"><text part=\"body\" root=\"2\"><b f=\"1\" cf=\"2\" list=\"5\"><r f=\"1\">a&#xFDD0;b</r>"
      "<r f=\"3\">c</r></b><frame f=\"1\"><b f=\"2\" cf=\"0\"/></frame><table f=\"2\" rows=\"1\" columns=\"1\">"
      "<cell row=\"0\" column=\"0\" f=\"1\"/></table><b f=\"0\" cf=\"0\"/></text><formats>"
      "<format id=\"1\" type=\"3\"><p id=\"12032\" t=\"i\">1</p><p id=\"0\" t=\"i\">7</p></format>"
      "<format id=\"2\" type=\"1\"/><format id=\"3\" type=\"1\"><p id=\"12032\" t=\"i\">2</p></format>"
      "</formats></wpdoc>";
  {
    wp::Document doc;
    ASSERT_TRUE(wp::loadNative(doc, odd));
    // The odd file still loads, and its body text starts with the letters a, b and c from the two
    // runs.
    EXPECT_TRUE(doc.body()->toPlainText().startsWith("abc"));
    EXPECT_FALSE(wp::renderPage(doc, 0, 20).isNull());
  }
  // Page measures out of all reason are brought back to paper sizes.
  wp::Document doc;
  // Width 1e300, height -5, left "nan" and top 9999 are all out of range.
  ASSERT_TRUE(wp::loadNative(doc, "<wpdoc version=\"1\"><page width=\"1e300\" height=\"-5\" left=\"nan\" top=\"9999\"/></wpdoc>"));
  EXPECT_LE(doc.pageSetup().paperMm.width(), 2000);
  EXPECT_GE(doc.pageSetup().paperMm.height(), 20);
  EXPECT_GE(doc.pageSetup().marginsMm.left(), 0);
  // After loading, width is at most 2000 mm, height at least 20 mm, the left margin not negative,
  // and the top margin under half the paper's height.
  EXPECT_LT(doc.pageSetup().marginsMm.top(), doc.pageSetup().paperMm.height() / 2);
  EXPECT_FALSE(wp::renderPage(doc, 0, 10).isNull());
}

}  // namespace

namespace {

TEST(WpDialogs, CharacterParagraphAndPage) {
  test::ScriptedPrompter prompter;
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Ein Absatz");
  // The block under the cursor is selected, so the dialogs apply to the whole paragraph.
  c.select(QTextCursor::BlockUnderCursor);

  // The prompter runs this callback for the next modal dialog. The callback fills in the dialog,
  // accepts it, and returns its result.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgZeichen");
    QFont f(QStringLiteral("Liberation Serif"));
    f.setPointSize(15);
    f.setBold(true);
    // The character dialog is a QFontDialog named "dlgZeichen". Its chosen font sets size and
    // weight on the selection.
    static_cast<QFontDialog&>(d).setCurrentFont(f);
    d.accept();
    return d.result();
  });
  ASSERT_TRUE(wp::characterDialog(c));
  QTextCursor at(doc.body());
  // Position 3 lies inside "Ein Absatz", so the format there shows the font that was applied.
  at.setPosition(3);
  EXPECT_EQ(at.charFormat().font().pointSize(), 15);
  EXPECT_TRUE(at.charFormat().font().bold());

  prompter.modal([](QDialog& d) {
    auto* a = d.findChild<QComboBox*>("cbAusrichtung");
    a->setCurrentIndex(a->findText("Zentriert"));
    // The spin boxes take centimetres: 1.5 becomes a 15 mm left indent and 0.5 a 5 mm space after,
    // both checked in layout units.
    d.findChild<QDoubleSpinBox*>("edEinzugLinks")->setValue(1.5);
    d.findChild<QDoubleSpinBox*>("edAbstandNach")->setValue(0.5);
    d.accept();
    return d.result();
  });
  ASSERT_TRUE(wp::paragraphDialog(c));
  EXPECT_EQ(doc.body()->firstBlock().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_NEAR(doc.body()->firstBlock().blockFormat().leftMargin(), wp::mmToLayout(15), 1e-6);
  EXPECT_NEAR(doc.body()->firstBlock().blockFormat().bottomMargin(), wp::mmToLayout(5), 1e-6);

  prompter.modal([](QDialog& d) {
    auto* f = d.findChild<QComboBox*>("cbFormat");
    f->setCurrentIndex(f->findText("A5"));
    // Orientation index 1 swaps A5 to 210 x 148, and a top margin of 3 becomes 30 mm. The left
    // margin is expected to stay at 25 mm.
    d.findChild<QComboBox*>("cbAusrichtung")->setCurrentIndex(1);
    d.findChild<QDoubleSpinBox*>("edRandOben")->setValue(3);
    d.accept();
    return d.result();
  });
  ASSERT_TRUE(wp::pageSetupDialog(doc));
  EXPECT_EQ(doc.pageSetup().paperMm, QSizeF(210, 148));
  EXPECT_DOUBLE_EQ(doc.pageSetup().marginsMm.top(), 30);
  EXPECT_DOUBLE_EQ(doc.pageSetup().marginsMm.left(), 25);

  prompter.modal([](QDialog& d) {
    // A rejected dialog makes pageSetupDialog return false.
    d.reject();
    return d.result();
  });
  EXPECT_FALSE(wp::pageSetupDialog(doc));
}

}  // namespace

TEST(WpDocument, FormattingMarksShowInEveryTextAndStayOffTheSavedFile) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("a\tb");
  const QByteArray without = wp::saveNative(doc);
  // The two flags that display formatting marks: tabs and spaces, and line and paragraph
  // separators.
  const auto marks = QTextOption::ShowTabsAndSpaces | QTextOption::ShowLineAndParagraphSeparators;
  doc.setMarksShown(true);
  // Showing marks sets both flags on all four text parts, not only the body.
  for (wp::Part part : {wp::Part::Body, wp::Part::Header, wp::Part::FirstHeader, wp::Part::Footer})
    EXPECT_EQ(doc.text(part)->defaultTextOption().flags() & marks, marks);
  // Showing marks is a display setting only, so the saved bytes stay the same.
  EXPECT_EQ(wp::saveNative(doc), without);
  // The page looks different with the marks; switched off it is as before.
  const QImage shown = wp::renderPage(doc, 0, 48);
  doc.setMarksShown(false);
  EXPECT_EQ(doc.body()->defaultTextOption().flags() & marks, QTextOption::Flags());
  // With the marks switched off, the body's flags are cleared and the page renders differently
  // from the version with marks.
  EXPECT_NE(wp::renderPage(doc, 0, 48), shown);
}
