// The editor that the form designer, the word processor and the head editor share, tried in each of
// them: Tab in a table, a wide picture inserted through the window's menu, and its size entry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QTextLayout>
#include <QTextTable>

#include "core/Data.h"
#include "platform/db/Dataset.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/WPEditorWindows.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fWPDBText.h"
#include "texts/fWPTextBriefkopf.h"

namespace {

using test::WPEditorWindows;

TEST_F(WPEditorWindows, TabGoesFromCellToCellAndAddsARowAtTheEnd) {
  inEachWindow([](QWidget&, wp::Document& doc, wp::PageView* view, QAction*) {
    QTextCursor c = view->textCursor();
    QTextTable* table = doc.insertTable(c, 1, {40, 40});
    view->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    const auto key = [&](int k, Qt::KeyboardModifiers m) {
      QKeyEvent e(QEvent::KeyPress, k, m, k == Qt::Key_Tab ? QStringLiteral("\t") : QString());
      QApplication::sendEvent(view, &e);
      const QTextTableCell at = table->cellAt(view->textCursor());
      return QPoint(at.column(), at.row());
    };
    EXPECT_EQ(key(Qt::Key_Tab, Qt::NoModifier), QPoint(1, 0));
    EXPECT_EQ(key(Qt::Key_Backtab, Qt::ShiftModifier), QPoint(0, 0));
    key(Qt::Key_Tab, Qt::NoModifier);
    EXPECT_EQ(key(Qt::Key_Tab, Qt::NoModifier), QPoint(0, 1));
    EXPECT_EQ(table->rows(), 2);
    EXPECT_FALSE(doc.body()->toPlainText().contains(QLatin1Char('\t')));
    EXPECT_FALSE(view->textCursor().charFormat().fontItalic());
  });
}

TEST_F(WPEditorWindows, AWidePictureFitsTheTextAndTakesASizeInCentimetres) {
  inEachWindow([&](QWidget& window, wp::Document& doc, wp::PageView* view, QAction* insertPicture) {
    ASSERT_NE(insertPicture, nullptr);
    prompter.file(bild);
    insertPicture->trigger();
    const int at = doc.body()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    ASSERT_GE(at, 0);
    const wp::PageSetup page = doc.pageSetup();
    const double text = page.paperMm.width() - page.marginsMm.left() - page.marginsMm.right();
    QSizeF mm = doc.textPictureSizeMm(wp::Part::Body, at);
    EXPECT_NEAR(mm.width(), text, 0.1);
    EXPECT_NEAR(mm.height(), text / 4, 0.1);
    // The picture menu by a right click on it: its size in centimetres, the proportions kept.
    window.show();
    doc.reformat();
    const QRectF flow = doc.textPictureRect(at);
    ASSERT_TRUE(flow.isValid());
    const double s = view->pixelsPerMm() / wp::mmToLayout(1);
    const QPoint p = view->pageRect(0).topLeft() + ((doc.partRect(wp::Part::Body, 0).topLeft() + flow.center()) * s).toPoint();
    QContextMenuEvent rechts(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(view->viewport(), &rechts);
    auto* menu = window.findChild<QMenu*>("pmBild");
    ASSERT_NE(menu, nullptr);
    prompter.modal([](QDialog& d) {
      d.findChild<QDoubleSpinBox*>("edBreite")->setValue(8);
      return d.accept(), d.result();
    });
    menu->findChild<QAction*>("pmBildGroesse")->trigger();
    mm = doc.textPictureSizeMm(wp::Part::Body, at);
    EXPECT_NEAR(mm.width(), 80, 0.1);
    EXPECT_NEAR(mm.height(), 20, 0.1);
    EXPECT_TRUE(doc.isModified());
    menu->close();
    delete menu;
    window.hide();
  });
}

// The designer shows an empty school field about as wide as the school's name prints; paper, PDF and
// the other file formats show it as the screen does.
TEST_F(WPEditorWindows, TheDesignerShowsSchoolFieldsAtTheWidthOfTheirText) {
  klSchule->schulname1 = "Grund- und Mittelschule Dingolfing";
  TfrmKLWPFormularEdit frm;
  prompter.modal([&](QDialog&) {
    wp::Document& doc = frm.Dokument();
    QTextCursor c(doc.text(wp::Part::Header));
    doc.insertField(c, wp::FieldKind::Merge, "Schulname@schule", "");
    c.insertText(" – Elternbrief");
    doc.reformat();
    const QTextLayout* line = doc.text(wp::Part::Header)->firstBlock().layout();
    const double shown = line->lineAt(0).naturalTextWidth();
    const double printed = QFontMetricsF(c.charFormat().font()).horizontalAdvance("Grund- und Mittelschule Dingolfing – Elternbrief");
    EXPECT_GT(shown, printed * 0.9);
    // The form as a PDF file and in the other formats: the field keeps the text the screen shows, and
    // the question before says so.
    QTextCursor inBody(doc.body());
    doc.insertField(inBody, wp::FieldKind::Merge, "Schulname@schule", "");
    inBody.insertText(" lädt ein");
    prompter.file(dir.file("Form.pdf"));
    frm.FormulardateiSpeichern();
    const QString text = test::pdfText(dir.file("Form.pdf"));
    EXPECT_TRUE(text.contains("Mittelschule Dingol")) << text.toStdString();  // "fi" may come as a ligature
    EXPECT_TRUE(text.contains("ng – Elternbrief")) << text.toStdString();
    EXPECT_TRUE(text.contains("ng lädt ein")) << text.toStdString();
    EXPECT_TRUE(doc.fieldPreviewShown());
    for (const QString ext : {"rtf", "html", "txt"}) {
      prompter.file(dir.file("Form." + ext)).button(ui::mrCustom1);
      frm.FormulardateiSpeichern();
      EXPECT_TRUE(prompter.last().content.contains("es bleibt, was sie zeigen")) << prompter.last().content.toStdString();
      wp::Document back;
      EXPECT_TRUE(wp::loadFile(back, dir.file("Form." + ext))) << ext.toStdString();
      EXPECT_TRUE(back.body()->toPlainText().contains("Dingolfing lädt ein")) << ext.toStdString();
    }
    doc.setModified(false);
    frm.reject();
    return frm.result();
  });
  frm.execute(-1);
}

}  // namespace
