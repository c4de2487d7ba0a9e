// Paste in the editor that the form designer, the word processor and the head editor share: the
// clipboard holding RTF only, a picture only, or a table from another word processor's HTML.
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextTable>

#include "platform/wp/PageView.h"
#include "platform/wp/Paste.h"
#include "tests/texts/WPEditorWindows.h"

namespace {

using test::WPEditorWindows;

// The windows name their paste action differently; the first one found is returned, or nullptr if
// none exists.
QAction* pasteOf(QWidget& window) {
  for (const char* name : {"acEinfuegen", "mnuEinfuegen"})
    if (auto* a = window.findChild<QAction*>(name)) return a;
  return nullptr;
}

// A table as a word processor copies it as HTML: relative widths, the first column narrower than its
// longest word.
const char* kTableHtml =
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\"><html><head>"
    "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\"/>"
    "<style type=\"text/css\">p { line-height: 115%; margin-bottom: 0.25cm } td p { orphans: 0; widows: 0 }</style>"
    "</head><body lang=\"de-DE\" dir=\"ltr\"><table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\">"
    "<col width=\"9*\"/><col width=\"247*\"/><tr valign=\"top\">"
    "<td width=\"4%\" style=\"border: 1px solid #000000; padding: 0.1cm\"><p>Programm</p></td>"
    "<td width=\"96%\" style=\"border: 1px solid #000000; padding: 0.1cm\"><p>Lesen und Schreiben</p></td></tr>"
    "<tr valign=\"top\"><td width=\"4%\" style=\"border: 1px solid #000000; padding: 0.1cm\"><p>Mathematik</p></td>"
    "<td width=\"96%\" style=\"border: 1px solid #000000; padding: 0.1cm\"><p>Rechnen</p></td></tr></table>"
    "<p><br/></p></body></html>";

// Draws a red 60 by 30 image and saves it as PNG into an in-memory buffer. The raw PNG bytes serve
// as clipboard data.
QByteArray pngBytes() {
  QImage img(60, 30, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray png;
  QBuffer b(&png);
  b.open(QIODevice::WriteOnly);
  img.save(&b, "PNG");
  return png;
}

// Each case has a factory for the clipboard contents and a check on the document. The factory is
// called once per window, so each paste gets fresh QMimeData, which the clipboard takes ownership
// of.
TEST_F(WPEditorWindows, PasteTakesRtfOnlyAPictureOnlyAndATableWithWordsWhole) {
  struct Fall {
    const char* name;
    std::function<QMimeData*()> clipboard;
    std::function<void(wp::Document&)> check;
  };
  const std::vector<Fall> faelle = {
      {"RTF allein",
       [] {
         auto* m = new QMimeData;
         // Only "text/rtf" is offered, with no plain text or HTML, so the text has to come from
         // the RTF itself; "fett" sits in a \b group and must come out bold.
         m->setData("text/rtf", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Hallo {\\b fett} Welt\\par}");
         return m;
       },
       [](wp::Document& doc) {
         const QString text = doc.body()->toPlainText();
         EXPECT_TRUE(text.contains("Hallo fett Welt")) << text.toStdString();
         QTextCursor at = doc.body()->find("fett");
         ASSERT_FALSE(at.isNull());
         EXPECT_TRUE(at.charFormat().font().bold());
       }},
      {"Bild allein (PNG)",
       [] {
         auto* m = new QMimeData;
         // The bytes go in under "image/png" only, not as QImage data.
         m->setData("image/png", pngBytes());
         return m;
       },
       [](wp::Document& doc) {
         EXPECT_EQ(doc.imageNames().size(), 1);
         QTextCursor at(doc.body());
         // charFormat gives the character before the cursor, so at position 1 it describes the
         // first character, which has to be the picture.
         at.movePosition(QTextCursor::NextCharacter);
         EXPECT_TRUE(at.charFormat().isImageFormat());
       }},
      {"Bild allein (als Bild)",
       [] {
         auto* m = new QMimeData;
         QImage img(50, 40, QImage::Format_RGB32);
         img.fill(Qt::blue);
         // setImageData offers a QImage instead of encoded bytes; the check only counts images.
         m->setImageData(img);
         return m;
       },
       [](wp::Document& doc) { EXPECT_EQ(doc.imageNames().size(), 1); }},
      {"HTML mit Tabelle",
       [] {
         auto* m = new QMimeData;
         m->setHtml(QString::fromUtf8(kTableHtml));
         // Plain text is offered alongside the HTML. The checks below need the words inside a
         // table, so the HTML form must be the one pasted.
         m->setText("Programm\tLesen und Schreiben");
         return m;
       },
       [](wp::Document& doc) {
         doc.reformat();
         // Asking for the size forces layout of the whole document, so the line counts below are
         // current; the result itself is discarded.
         doc.body()->documentLayout()->documentSize();
         for (const char* wort : {"Programm", "Mathematik"}) {
           const QTextCursor at = doc.body()->find(QString::fromLatin1(wort));
           ASSERT_FALSE(at.isNull()) << wort;
           ASSERT_NE(at.currentTable(), nullptr);
           // In the HTML the first column is 4 % wide, narrower than "Programm". A line count of 1
           // means each word was not broken across lines.
           EXPECT_EQ(at.block().layout()->lineCount(), 1) << wort << " is split";
         }
       }},
  };
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
      // Each case starts from an empty document with the caret at its start.
      doc.clear();
      view->setTextCursor(QTextCursor(doc.body()));
      QApplication::clipboard()->setMimeData(fall.clipboard());
      QAction* paste = pasteOf(window);
      ASSERT_NE(paste, nullptr);
      // Every one of these contents is usable, so pasting must not add a message.
      const int vorher = prompter.count("message");
      paste->trigger();
      fall.check(doc);
      EXPECT_EQ(prompter.count("message"), vorher);
    });
  }
}

// A clipboard that holds only an unknown type must leave the document empty and produce exactly
// one message mentioning "Zwischenablage".
TEST_F(WPEditorWindows, PasteOfNothingUsableSaysSoAndChangesNothing) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction*) {
    doc.clear();
    view->setTextCursor(QTextCursor(doc.body()));
    auto* m = new QMimeData;
    m->setData("application/x-unbekannt", "123");
    QApplication::clipboard()->setMimeData(m);
    const int vorher = prompter.count("message");
    // Queues the OK answer for the message that the paste is expected to show.
    prompter.button(ui::mrOk);
    pasteOf(window)->trigger();
    EXPECT_TRUE(doc.isEmpty());
    EXPECT_EQ(prompter.count("message"), vorher + 1);
    EXPECT_TRUE(prompter.last().content.contains("Zwischenablage")) << prompter.last().content.toStdString();
  });
}

// pasteText is called directly with the cursor after "Vorher ". Because the undo stacks are
// cleared first, a single undo must remove the whole pasted table and leave only "Vorher ".
TEST(WpPaste, PastingIsOneUndoStep) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Vorher ");
  doc.clearUndoStacks();
  QMimeData m;
  m.setHtml(QString::fromUtf8(kTableHtml));
  ASSERT_TRUE(wp::pasteText(doc, c, m));
  doc.body()->undo();
  EXPECT_EQ(doc.body()->toPlainText(), "Vorher ");
}

}  // namespace
