#pragma once
// A test fixture that runs a piece of a test in each window that shares the word-processor editor:
// the form designer, the word processor and the head editor.

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QDialog>
#include <QImage>
#include <functional>

#include "core/Data.h"
#include "platform/db/Dataset.h"
#include "platform/wp/PageView.h"
#include "tests/core/DataFixture.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fWPDBText.h"
#include "texts/fWPTextBriefkopf.h"

namespace test {

class WPEditorWindows : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    QImage img(1600, 400, QImage::Format_RGB32);  // 423 mm wide at 96 dpi
    img.fill(Qt::darkGreen);
    bild = dir.file("Logo.png");
    ASSERT_TRUE(img.save(bild, "PNG"));
  }

  using Inside = std::function<void(QWidget& window, wp::Document& doc, wp::PageView* view, QAction* insertPicture)>;
  // Runs AInside in each window that shares the editor; what it typed is dropped afterwards.
  void inEachWindow(const Inside& AInside) {
    {
      SCOPED_TRACE("Formulareditor");
      TfrmKLWPFormularEdit frm;
      prompter.modal([&](QDialog&) {
        frm.resize(1000, 800);
        AInside(frm, frm.Dokument(), frm.Ansicht(), frm.Aktion("acBildText"));
        frm.Dokument().setModified(false);
        frm.reject();
        return frm.result();
      });
      frm.execute(-1);
    }
    {
      SCOPED_TRACE("Textverarbeitung");
      db::Dataset rows(&dmData->DBConnection);
      rows.setSelectSql("SELECT * FROM Schueler");
      ASSERT_TRUE(rows.open());
      TfrmWPDBText frm;
      frm.Vorbereiten(&rows, {}, {});
      frm.resize(1000, 800);
      AInside(frm, frm.Dokument(), frm.Editor(), frm.findChild<QAction*>("mnuBildText"));
      frm.Dokument().setModified(false);
    }
    {
      SCOPED_TRACE("Briefkopf");
      TfrmWPTextBriefkopf frm;
      prompter.modal([&](QDialog&) {
        frm.resize(1000, 800);
        AInside(frm, frm.Dokument(), frm.Ansicht(), frm.findChild<QAction*>("pmBildText"));
        frm.Dokument().setModified(false);
        frm.reject();
        return frm.result();
      });
      frm.execute("BRIEFKOPF-WPT");
    }
  }

  // The picture menu by a right click at p: "Bildgröße..." with the width in cm.
  void pictureWidthByMenu(QWidget& window, wp::PageView* view, const QPoint& p, double cm) {
    QContextMenuEvent rechts(QContextMenuEvent::Mouse, p, view->viewport()->mapToGlobal(p));
    QApplication::sendEvent(view->viewport(), &rechts);
    auto* menu = window.findChild<QMenu*>("pmBild");
    ASSERT_NE(menu, nullptr);
    prompter.modal([cm](QDialog& d) {
      d.findChild<QDoubleSpinBox*>("edBreite")->setValue(cm);
      return d.accept(), d.result();
    });
    menu->findChild<QAction*>("pmBildGroesse")->trigger();
    menu->close();
    delete menu;
  }

  QString bild;
};

}  // namespace test
