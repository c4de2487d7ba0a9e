// The form designer on an open data file: what it stores into the collection and into files, how
// it classifies an opened file, and what its insert commands put into the document; the head editor
// and the help window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDoubleSpinBox>
#include <QFile>
#include <QImage>
#include <QTableWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QTextList>
#include <QTextFrame>
#include <QTextTable>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"
#include "tests/support/FakeOpener.h"
#include "tests/core/DataFixture.h"
#include "tests/texts/FormatQuestion.h"
#include "tests/texts/FormularFixture.h"
#include "tests/support/PdfTools.h"
#include "texts/KLFormular.h"
#include "texts/KLWPT.h"
#include "texts/fKLRTFMessageWPT.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fPreviewWPT.h"
#include "texts/fPrint.h"
#include "texts/fWPFelder.h"
#include "texts/fWPTextBriefkopf.h"
#include "tests/support/OtherMachine.h"

using test::child;

namespace {

class FormularEdit : public test::DataFixture {
 protected:
  // The base SetUp runs first, so that dir exists before create is handed a file inside it; each
  // test then works on its own fresh Schule.klwkd.
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
  }

  // Forwards to test::insertForm and returns its int, which the tests pass on as the form's id to
  // runOn, to the preview and to SQL checks.
  static int addForm(const QString& name, const QString& kategorie, const QString& typ, const QByteArray& inhalt) {
    return test::insertForm(name, kategorie, typ, inhalt);
  }
  // Returns the Formular blob of the first row the query yields for that name. It returns an empty
  // QByteArray when the query does not open or finds no row, so a comparison with QByteArray()
  // cannot tell a missing row from an empty blob.
  QByteArray stored(const QString& name) {
    db::Query q(&dmData->DBConnection, "SELECT Formular FROM Formulare WHERE Name = :N");
    q.setParam("N", name);
    return q.open() && !q.eof() ? q.asBlob("Formular") : QByteArray();
  }
  // Inserts at the view's caret and hands the moved cursor back, so a second call continues after
  // the first text. The document is then marked modified explicitly, so the save and close paths
  // always see a changed form.
  static void type(wp::PageView* view, const QString& text) {
    QTextCursor c = view->textCursor();
    c.insertText(text);
    view->setTextCursor(c);
    view->wpDocument()->setModified(true);
  }
  // Opens the designer on a collection form as the main window does and runs AInside in it.
  bool runOn(int id, const std::function<void(TfrmKLWPFormularEdit&)>& AInside) {
    // With an id above zero, the form's data is loaded into klFormularsammlung before the window
    // is built; -1 skips this, and the designer starts as a new form.
    if (id > 0) klFormularsammlung->GetAFormularDatenFromID(id);
    TfrmKLWPFormularEdit frm;
    // The handler is queued before execute, because execute blocks; it runs AInside while the
    // window is shown and gives back the window's own result.
    prompter.modal([&](QDialog&) {
      AInside(frm);
      return frm.result();
    });
    return frm.execute(id);
  }
};

TEST_F(FormularEdit, FileNamesClassifyTheForm) {
  struct Fall {
    QString name, kategorie, land, schulform;
  };
  // Each row pairs a file name with the expected category, Land and school form, for example
  // "Zeugnis GYM HE" gives category Zeugnis, Land HE and school form GYM.
  const Fall faelle[] = {
      {"Zeugnis GS NI Zensurenliste", "Zensurenlisten", "NI", "GS"},
      {"Zeugnis NI IGS Klasse5", "Zeugnis", "NI", "IGS"},  // "IGS" before the "GS" it contains
      {"Zeugnis GYM HE", "Zeugnis", "HE", "GYM"},
      {"Beurteilungsbogen RS", "Zensurenlisten", "", "RS"},
      // Nothing of the form opened before stays: a name without a category has none.
      {"Elternbrief", "", "", ""},
  };
  for (const Fall& f : faelle) {
    TKLFormular form;
    // All three fields start as "alt", so a row that expects "" proves the classifier overwrites
    // them and does not just leave them alone.
    form.Kategorie = form.GruppeA = form.GruppeB = "alt";
    WPTFormularnameKlassifizieren(f.name, form);
    // Comparing one three-element list gives a single failure per row, and the streamed name says
    // which row it was.
    EXPECT_EQ(QStringList({form.Kategorie, form.GruppeA, form.GruppeB}), QStringList({f.kategorie, f.land, f.schulform}))
        << f.name.toStdString();
  }
}

TEST_F(FormularEdit, OpenedFilesKeepACollectionTypeAndSaveUnderAProposedName) {
  // One document with the text "Aus der Datei" is written three times; the extension alone decides
  // the file format and later the form type.
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Aus der Datei");
  ASSERT_TRUE(wp::saveFile(doc, dir.file("Zeugnis GS NI Zensurenliste.vxz")));
  ASSERT_TRUE(wp::saveFile(doc, dir.file("Brief.rtf")));
  ASSERT_TRUE(wp::saveFile(doc, dir.file("Elternbrief.stv")));
  const int id = addForm("Brief", "Elternbriefe", "STV", wp::saveNative(doc));
  runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    // The exact title is compared: a collection form has two spaces before the bracket, while
    // "[Neu]" further down has one.
    EXPECT_EQ(frm.windowTitle(), "Formular bearbeiten  [Brief.STV]");
    // The third status field shows the form's type and its collection id.
    EXPECT_EQ(frm.Status[2]->text(), QString("STV : %1").arg(id));
    EXPECT_EQ(frm.VorgeschlagenerDateiname(), "Brief.stv");
    // An .rtf file keeps the form's type.
    prompter.file(dir.file("Brief.rtf"));
    frm.Aktion("acOeffnen")->trigger();
    // The type stays STV, yet the title switches to "[Neu]": the opened file is no longer tied to
    // the collection row.
    EXPECT_EQ(klFormularsammlung->AFormular.Typ, "STV");
    EXPECT_EQ(frm.windowTitle(), "Formular bearbeiten [Neu]");
    // This file name matches the first classifier row, so opening it fills in name, type VXZ,
    // category, Land and school form.
    prompter.file(dir.file("Zeugnis GS NI Zensurenliste.vxz"));
    frm.Aktion("acOeffnen")->trigger();
    // f is a reference to AFormular, so the checks after the next open see that open's values
    // through the same name.
    const TKLFormular& f = klFormularsammlung->AFormular;
    EXPECT_EQ(QStringList({f.Name, f.Typ, f.Kategorie, f.GruppeA, f.GruppeB}),
              QStringList({"Zeugnis GS NI Zensurenliste", "VXZ", "Zensurenlisten", "NI", "GS"}));
    EXPECT_EQ(frm.Dokument().body()->toPlainText(), "Aus der Datei");
    EXPECT_EQ(frm.VorgeschlagenerDateiname(), "Zeugnis GS NI Zensurenliste.vxz");
    // Saving to a file leaves the collection alone; the start folder is the file's.
    prompter.file(dir.file("Kopie.klwdoc"));
    frm.Aktion("acDateiSpeichern")->trigger();
    EXPECT_TRUE(QFile::exists(dir.file("Kopie.klwdoc")));
    // Kind "save" shows that a save dialog was asked for, and not an open dialog.
    EXPECT_EQ(prompter.last().kind, "save");
    // A letter opened next names no category, Land or school form: the report card's do not stay.
    klFormularsammlung->AFormular.Bemerkung = "Notenliste der Klasse";
    prompter.file(dir.file("Elternbrief.stv"));
    frm.Aktion("acOeffnen")->trigger();
    EXPECT_EQ(QStringList({f.Name, f.Typ, f.Kategorie, f.GruppeA, f.GruppeB, f.Bemerkung}),
              QStringList({"Elternbrief", "STV", "", "", "", ""}));
    // Saved into the collection, it asks for its category instead of taking "Zensurenlisten".
    frm.Dokument().setModified(true);
    prompter.modal([](QDialog& d) {
      EXPECT_EQ(child<QComboBox>(d, "cbKategorie")->currentText(), "");
      EXPECT_FALSE(child<QPushButton>(d, "btSpeichern")->isEnabled());
      child<QComboBox>(d, "cbKategorie")->setCurrentText("Elternbriefe");
      child<QPushButton>(d, "btSpeichern")->click();
      return d.result();
    });
    // A second queued answer, for the message shown after the form is inserted.
    prompter.button(ui::mrOk);  // "neu eingefügt"
    frm.Aktion("acSpeichern")->trigger();
  });
  // The .vxz file was only opened and then saved to a file, so no collection row carries its name.
  EXPECT_EQ(stored("Zeugnis GS NI Zensurenliste"), QByteArray());
  // ORDER BY ID DESC LIMIT 1 picks the newest Elternbrief STV row, the one this save inserted.
  EXPECT_EQ(scalar("SELECT Kategorie FROM Formulare WHERE Name = 'Elternbrief' AND Typ = 'STV' ORDER BY ID DESC LIMIT 1")
                .toString(),
            "Elternbriefe");
}

TEST_F(FormularEdit, ASaveWhosePropertiesAreCancelledKeepsTheWindowAndTheTyping) {
  // Both save commands go through the same properties dialog, and each is run in a fresh designer.
  for (const char* befehl : {"acSpeichern", "acSpeichernUnter"}) {
    bool offen = false;
    const bool gespeichert = runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
      type(frm.Ansicht(), "Neuer Brief");
      // This handler rejects the properties dialog that the save command opens.
      prompter.modal([](QDialog& d) {
        d.reject();
        return d.result();
      });
      frm.Aktion(befehl)->trigger();
      // Three conditions are captured together: the window has not closed, the document still
      // counts as changed, and the typed text is intact.
      offen = frm.result() == 0 && frm.Dokument().isModified() &&
              frm.Dokument().body()->toPlainText() == "Neuer Brief";
      // Cleared before reject, so that closing asks nothing; the queue holds no answer for that
      // question.
      frm.Dokument().setModified(false);
      frm.reject();
    });
    EXPECT_TRUE(offen) << befehl;
    EXPECT_FALSE(gespeichert) << befehl;
    // A cancelled save must not leave a row with an empty name behind.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Formulare WHERE Name = ''").toInt(), 0) << befehl;
  }
}

TEST_F(FormularEdit, InsertCommandsPutObjectsBookmarksAndChoiceTexts) {
  runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
    wp::Document& doc = frm.Dokument();
    // Every command inserts at the caret after the previous one, so the text objects follow the
    // order the commands ran in.
    frm.Aktion("acTFSeiteNvonZ")->trigger();
    frm.Aktion("acTFDATUM")->trigger();
    // An empty bookmark name still yields a bookmark, which the check below expects as "Feld".
    prompter.text("");  // "Textmarke..." with an empty name
    frm.Aktion("acTextmarke")->trigger();
    prompter.text("DE");
    frm.Aktion("acFachAnmerkung")->trigger();
    // The cancelled prompt adds nothing, so "DE" gives the only A_ bookmark.
    prompter.answer(test::Answer::cancelText());  // "Fach-Anmerkung..." cancelled: nothing
    frm.Aktion("acFachAnmerkung")->trigger();
    prompter.text("MEINFELD");
    frm.Aktion("acTFFeld")->trigger();
    QStringList names;
    for (const wp::TextObject& o : doc.textObjects()) names << o.name;
    EXPECT_EQ(names, QStringList({"PAGE", "NUMPAGES", "DATUM", "MEINFELD"}));
    // Each page-number object shows up in the plain text as U+FFFC, the object replacement
    // character.
    EXPECT_TRUE(doc.body()->toPlainText().startsWith("Seite \uFFFC von \uFFFC"));
    EXPECT_EQ(doc.bookmarks(), QStringList({"Feld", "A_DE"}));

    // A choice text whose choices have a quoted entry; choosing one makes it the visible text.
    prompter.modal([](QDialog& d) {
      child<QLineEdit>(d, "edLinkText")->setText("gut");
      // edLinkText is the visible text, and edLinkURL holds the comma-separated choices; the third
      // choice is quoted because it contains spaces.
      child<QLineEdit>(d, "edLinkURL")->setText("sehr gut,gut,\"befriedigend bis gut\"");
      d.accept();
      return d.result();
    });
    frm.Aktion("acAuswahltext")->trigger();
    // Fields show up only as U+FFFC, so the first "gut" in the plain text is the start of the
    // choice text.
    const int pos = doc.body()->toPlainText().indexOf("gut");
    ASSERT_GE(pos, 0);
    // Choosing the quoted entry makes it the visible text without its quotes.
    frm.AuswahltextSetzen(pos, "befriedigend bis gut");
    EXPECT_TRUE(doc.body()->toPlainText().endsWith("befriedigend bis gut"));
    // pos + 5 falls inside the new 20-character text, and the link there still holds the full list
    // of choices, quotes included.
    EXPECT_EQ(wp::linkAt(doc, pos + 5), "sehr gut,gut,\"befriedigend bis gut\"");
    doc.setModified(false);
    frm.reject();
  });
}

TEST_F(FormularEdit, FormattingSymbolPictureHeaderAndSectionCommands) {
  const QString png = dir.file("logo.png");
  // A 30 by 30 red PNG gives acBildSeite a real picture file to load.
  QImage bild(30, 30, QImage::Format_RGB32);
  bild.fill(Qt::red);
  ASSERT_TRUE(bild.save(png));
  runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
    wp::Document& doc = frm.Dokument();
    // Rulers above and beside the page.
    EXPECT_NE(frm.findChild<wp::Ruler*>("Lineal"), nullptr);
    EXPECT_NE(frm.findChild<wp::VerticalRuler*>("LinealSenkrecht"), nullptr);
    type(frm.Ansicht(), "Zeugnis");
    QTextCursor c = frm.Ansicht()->textCursor();
    c.insertBlock();
    c.insertText("Bemerkungen");
    frm.Ansicht()->setTextCursor(c);
    // Cleared here, so that the isModified check further down proves the symbol command marks the
    // document itself.
    doc.setModified(false);
    // The symbol goes to the caret; the caret's paragraphs are numbered.
    prompter.modal([](QDialog& d) {
      EXPECT_EQ(d.objectName(), "dlgSymbol");
      auto* grid = child<QTableWidget>(d, "tbZeichen");
      // findItems looks for the cell holding "§"; value(0) yields null when no cell matches.
      grid->setCurrentItem(grid->findItems("§", Qt::MatchExactly).value(0));
      d.accept();
      return d.result();
    });
    frm.Aktion("acSymbol")->trigger();
    // The symbol lands at the caret, which type and the manual insert left after "Bemerkungen".
    EXPECT_EQ(doc.body()->toPlainText(), "Zeugnis\nBemerkungen§");
    EXPECT_TRUE(doc.isModified());
    prompter.modal([](QDialog& d) {
      EXPECT_EQ(d.objectName(), "dlgNummerierung");
      auto* art = child<QComboBox>(d, "cbArt");
      art->setCurrentIndex(art->findText("1. 2. 3."));
      d.accept();
      return d.result();
    });
    frm.Aktion("acNummerierung")->trigger();
    // lastBlock is the "Bemerkungen" paragraph holding the caret, and numbering gives it a text
    // list.
    ASSERT_NE(doc.body()->lastBlock().textList(), nullptr);
    // Only the existence of these actions is checked; their dialogs are not opened.
    for (const char* name : {"acZeichen", "acAbsatz", "acRahmen", "acTabulator", "acStilvorlagen", "acSeite"})
      EXPECT_NE(frm.Aktion(name), nullptr) << name;
    // Header and footer distances.
    prompter.modal([](QDialog& d) {
      EXPECT_EQ(d.objectName(), "dlgKopfFuss");
      // 0.8 in the box becomes a footer distance of 8 mm, so the box counts in units of ten
      // millimetres.
      child<QDoubleSpinBox>(d, "edFussAbstand")->setValue(0.8);
      d.accept();
      return d.result();
    });
    frm.Aktion("acKopfFuss")->trigger();
    EXPECT_DOUBLE_EQ(doc.pageSetup().footerMm, 8);
    // A new section at the caret's paragraph begins a page of its own.
    frm.Aktion("acAbschnitt")->trigger();
    EXPECT_EQ(doc.sectionCount(), 2);
    EXPECT_EQ(doc.pageOfPosition(doc.body()->toPlainText().indexOf("Bemerkungen")), 1);
    // The context menu shows the table entries only inside a table.
    auto* kontext = frm.findChild<QMenu*>("pmText");
    ASSERT_NE(kontext, nullptr);
    auto* zeile = frm.findChild<QAction*>("pmZeileKopieren");
    ASSERT_NE(zeile, nullptr);
    // aboutToShow is emitted by hand. This runs the menu's visibility update without opening the
    // menu.
    emit kontext->aboutToShow();
    EXPECT_FALSE(zeile->isVisible());
    QTextCursor t = frm.Ansicht()->textCursor();
    // A table with one row and two columns of width 20.0 goes in at the caret; then the caret
    // moves into cell (0,0), so the next update shows the table entries.
    QTextTable* tab = doc.insertTable(t, 1, {20.0, 20.0});
    frm.Ansicht()->setTextCursor(tab->cellAt(0, 0).firstCursorPosition());
    emit kontext->aboutToShow();
    EXPECT_TRUE(zeile->isVisible());
    EXPECT_TRUE(frm.findChild<QAction*>("pmTabelleneigenschaften")->isVisible());
    // Copying the row takes the table from one row to two.
    zeile->trigger();
    EXPECT_EQ(tab->rows(), 2);
    // A picture fixed on the page.
    prompter.file(png);
    frm.Aktion("acBildSeite")->trigger();
    // The picture file is picked through a file dialog, and its title is checked here.
    EXPECT_EQ(prompter.last().title, "Grafikdatei auswählen");
    ASSERT_EQ(doc.pageImages().size(), 1);
    // Changing the picture's position needs a picture clicked first.
    prompter.button(ui::mrOk);
    frm.Aktion("acBildMenue")->trigger();
    EXPECT_TRUE(prompter.anyContains("Bitte zunächst Bild durch Anklicken auswählen"));
    QWidget* vp = frm.Ansicht()->viewport();
    auto bilder = doc.pageImages();
    // Setting the picture to page 0 puts it on the page in view; the window is then sized and
    // shown, so the viewport has the geometry that hit testing needs.
    bilder[0].page = 0;  // on the page in view
    doc.setPageImages(bilder);
    frm.resize(900, 700);
    frm.show();
    QPoint auf(-1, -1);
    // The viewport is scanned on a 4-pixel grid and stops at the first point where pageImageAt
    // reports picture 0.
    for (int y = 0; y < vp->height() && auf.x() < 0; y += 4)
      for (int x = 0; x < vp->width() && auf.x() < 0; x += 4)
        if (frm.Ansicht()->pageImageAt(QPoint(x, y)) == 0) auf = QPoint(x, y);
    ASSERT_GE(auf.x(), 0);
    // A press and a release at that point select the picture, and only then does acBildMenue open
    // the picture menu.
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent klick(t, QPointF(auf), vp->mapToGlobal(QPointF(auf)), Qt::LeftButton, t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(vp, &klick);
    }
    frm.Aktion("acBildMenue")->trigger();
    auto* bildMenue = frm.findChild<QMenu*>("pmBild");
    ASSERT_NE(bildMenue, nullptr);
    bildMenue->findChild<QAction*>("pmBildUnterText")->trigger();
    // After pmBildUnterText, the page picture's behindText flag is false.
    EXPECT_FALSE(doc.pageImages()[0].behindText);
    bildMenue->close();
    frm.hide();
    doc.setModified(false);
    frm.reject();
  });
}

// A right-click on a picture in the text opens the picture menu, which fixes it on the page.
TEST_F(FormularEdit, RightClickOnAPictureInTheTextMovesItOntoThePage) {
  runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
    wp::Document& doc = frm.Dokument();
    QImage bild(40, 20, QImage::Format_RGB32);
    bild.fill(Qt::green);
    QByteArray png;
    QBuffer puffer(&png);
    puffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bild.save(&puffer, "PNG"));
    // The picture is inserted inline at position 0, before "danach", and is shown 20 by 10 in
    // size; reformat lays the document out so that partRect has values.
    QTextCursor c(doc.body());
    c.insertText("danach");
    c.setPosition(0);
    doc.insertImage(c, png, QSizeF(20, 10));
    doc.reformat();
    frm.resize(900, 700);
    frm.show();
    QWidget* vp = frm.Ansicht()->viewport();
    const QRectF body = doc.partRect(wp::Part::Body, 0);
    // The body's top-left corner is converted from layout units to millimetres, and 17 mm right
    // and 3 mm down are added, a point inside the 20 by 10 picture. toPoint rounds to whole
    // millimetres before pixelsPerMm scales to pixels, and page 0's corner is the offset.
    const QPoint auf = frm.Ansicht()->pageRect(0).topLeft() +
                       (QPointF(body.left(), body.top()) / wp::mmToLayout(1.0) + QPointF(17, 3)).toPoint() * frm.Ansicht()->pixelsPerMm();
    // The context menu event goes to the viewport, as a right click would, and opens pmBild for
    // the picture under the point.
    QContextMenuEvent rechts(QContextMenuEvent::Mouse, auf, vp->mapToGlobal(auf));
    QApplication::sendEvent(vp, &rechts);
    auto* menue = frm.findChild<QMenu*>("pmBild");
    ASSERT_NE(menue, nullptr);
    menue->findChild<QAction*>("pmBildSeite")->trigger();
    ASSERT_EQ(doc.pageImages().size(), 1);
    // The page picture keeps the same PNG bytes, and the inline character is gone from the text.
    EXPECT_EQ(doc.pageImages()[0].data, png);
    EXPECT_EQ(doc.body()->toPlainText(), "danach");
    menue->close();
    frm.hide();

    // Turned, then floating in the paragraph, then from there onto the page, frame and all.
    const auto textBild = [&](int pos, const char* name) {
      QMenu* m = WPTTextBildMenue(doc, frm.Ansicht(), pos, &frm, [] {});
      m->findChild<QAction*>(name)->trigger();
      delete m;
    };
    c.setPosition(0);
    doc.insertImage(c, png, QSizeF(20, 10));
    // Turning the 20 by 10 picture swaps its shown size to 10 by 20 and its stored 40 by 20 pixels
    // to 20 by 40.
    textBild(0, "pmBildDrehen");
    QTextCursor bei(doc.body());
    // A cursor at position 1 reports the format of the character before it, which is the picture
    // at 0.
    bei.setPosition(1);
    const QTextImageFormat gedreht = bei.charFormat().toImageFormat();
    EXPECT_NEAR(gedreht.width(), wp::mmToLayout(10), 0.01);
    EXPECT_NEAR(gedreht.height(), wp::mmToLayout(20), 0.01);
    EXPECT_EQ(QImage::fromData(doc.imageData(gedreht.name())).size(), QSize(20, 40));
    textBild(0, "pmBildAbsatz");
    QTextFrame* rahmen = nullptr;
    // After pmBildAbsatz, the picture sits in a child frame of the root frame that floats left.
    for (QTextFrame* f : doc.body()->rootFrame()->childFrames())
      if (f->frameFormat().position() == QTextFrameFormat::FloatLeft) rahmen = f;
    ASSERT_NE(rahmen, nullptr);
    // Back to a character in the text, and floating again.
    textBild(rahmen->firstPosition(), "pmBildZeichen");
    // Back as a character: no child frame remains, and exactly one replacement character is in the
    // text.
    EXPECT_TRUE(doc.body()->rootFrame()->childFrames().isEmpty());
    EXPECT_EQ(doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter), 1);
    const int zeichen = doc.body()->toPlainText().indexOf(QChar::ObjectReplacementCharacter);
    textBild(zeichen, "pmBildAbsatz");
    rahmen = doc.body()->rootFrame()->childFrames().value(0);
    ASSERT_NE(rahmen, nullptr);
    // From the frame onto the page, it becomes the second page picture and keeps its turned size
    // of 10 by 20; this mode does not let text wrap round it.
    textBild(rahmen->firstPosition(), "pmBildSeite");
    EXPECT_TRUE(doc.body()->rootFrame()->childFrames().isEmpty());
    ASSERT_EQ(doc.pageImages().size(), 2);
    EXPECT_EQ(doc.pageImages()[1].rectMm.size(), QSizeF(10, 20));
    EXPECT_FALSE(doc.pageImages()[1].wrap);
    EXPECT_EQ(doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter), 0);
    // From the text onto the page with the text flowing round it.
    c.setPosition(0);
    doc.insertImage(c, png, QSizeF(20, 10));
    // pmBildSeiteBeide gives a third page picture that wraps the text and keeps the unturned size
    // of 20 by 10.
    textBild(0, "pmBildSeiteBeide");
    ASSERT_EQ(doc.pageImages().size(), 3);
    EXPECT_TRUE(doc.pageImages()[2].wrap);
    EXPECT_EQ(doc.pageImages()[2].rectMm.size(), QSizeF(20, 10));
    EXPECT_EQ(doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter), 0);
    // In the paragraph with the text on both sides, from the page and from the text; the mode in force
    // is checked, and the other one switches.
    const auto beide = [&] {
      QTextFrame* f = doc.body()->rootFrame()->childFrames().value(0);
      return f && f->frameFormat().boolProperty(wp::WrapBothSidesProperty);
    };
    // WPTBildMenue works on page picture index 2, the wrapping one; moving it into the paragraph
    // takes the page pictures from 3 to 2.
    QMenu* seite = WPTBildMenue(doc, frm.Ansicht(), 2, &frm, [] {});
    seite->findChild<QAction*>("pmBildAbsatzBeide")->trigger();
    delete seite;
    EXPECT_EQ(doc.pageImages().size(), 2);
    ASSERT_TRUE(beide());
    rahmen = doc.body()->rootFrame()->childFrames().value(0);
    QMenu* m = WPTTextBildMenue(doc, frm.Ansicht(), rahmen->firstPosition(), &frm, [] {});
    // The menu for that frame checks the mode in force and leaves the other one unchecked.
    EXPECT_TRUE(m->findChild<QAction*>("pmBildAbsatzBeide")->isChecked());
    EXPECT_FALSE(m->findChild<QAction*>("pmBildAbsatz")->isChecked());
    delete m;
    // Switching modes changes the property of the frame and adds no second frame.
    textBild(rahmen->firstPosition(), "pmBildAbsatz");
    EXPECT_FALSE(beide());
    EXPECT_EQ(doc.body()->rootFrame()->childFrames().size(), 1);
    rahmen = doc.body()->rootFrame()->childFrames().value(0);
    textBild(rahmen->firstPosition(), "pmBildAbsatzBeide");
    EXPECT_TRUE(beide());
    EXPECT_EQ(doc.body()->rootFrame()->childFrames().size(), 1);
    doc.setModified(false);
    frm.reject();
  });
}

TEST_F(FormularEdit, TabInsertsATabAndCtrlITogglesItalic) {
  runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
    wp::PageView* view = frm.Ansicht();
    QTextCursor c = view->textCursor();
    // A field is inserted first; then the caret goes to the document start, so Tab and the typed
    // letter land at offsets 0 and 1.
    frm.Dokument().insertField(c, wp::FieldKind::Edit, "Text_DE@zeugnis", "");
    view->setTextCursor(QTextCursor(frm.Dokument().body()));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(view, &tab);
    // Tab inserts a tab character at the caret.
    EXPECT_TRUE(frm.Dokument().body()->toPlainText().startsWith("\t"));
    QKeyEvent ctrlI(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier);
    QApplication::sendEvent(view, &ctrlI);
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QApplication::sendEvent(view, &x);
    QTextCursor at(frm.Dokument().body());
    at.setPosition(2);
    EXPECT_TRUE(at.charFormat().fontItalic());
    frm.Dokument().setModified(false);
    frm.reject();
  });
}

TEST_F(FormularEdit, SavingIntoTheCollection) {
  // The form starts with an empty blob, so the content read back below can only come from this
  // save.
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", QByteArray());
  // "Formular speichern" replaces the content of the form that was opened.
  EXPECT_TRUE(runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), "Neuer Inhalt");
    prompter.button(ui::mrOk);  // the collection's "gespeichert" message
    // The window's own save button replaces the content of the opened form, and runOn returns
    // true.
    child<QPushButton>(frm, "btSpeichern")->click();
  }));
  wp::Document back;
  // loadNative parses the stored blob back into a document, so the text check below reads the
  // stored content and not the editor's.
  ASSERT_TRUE(wp::loadNative(back, stored("Zeugnis 4")));
  EXPECT_EQ(back.body()->toPlainText(), "Neuer Inhalt");

  // "speichern unter" makes a new form of the category the designer was opened on.
  EXPECT_TRUE(runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), " und mehr");
    prompter.modal([](QDialog& d) {
      child<QLineEdit>(d, "eFormularName")->setText("Zeugnis 4 neu");
      child<QPushButton>(d, "btSpeichern")->click();
      return d.result();
    });
    prompter.button(ui::mrOk);
    frm.Aktion("acSpeichernUnter")->trigger();
  }));
  // Category and type are joined with "|" so that one string comparison checks both.
  EXPECT_EQ(scalar("SELECT Kategorie || '|' || Typ FROM Formulare WHERE Name = 'Zeugnis 4 neu'").toString(), "Zeugnis|VXZ");

  // An empty document is not stored, and the window says so; it still closes with OK.
  const QByteArray before = stored("Zeugnis 4");
  // Clearing the document makes the save refuse; the message is answered with OK, and the window
  // still ends with a true result.
  EXPECT_TRUE(runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    frm.Dokument().clear();
    prompter.button(ui::mrOk);
    frm.Aktion("acSpeichern")->trigger();
  }));
  EXPECT_EQ(prompter.last().content, "Das Formular ist leer und wurde nicht gespeichert.");
  EXPECT_EQ(stored("Zeugnis 4"), before);
}

TEST_F(FormularEdit, ClosingWithUnsavedChangesAsks) {
  const int id = addForm("Brief", "Elternbriefe", "STV", QByteArray());
  EXPECT_FALSE(runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), "Entwurf");
    // Enter chooses the question's default button, which is Cancel, so the window stays open.
    prompter.enter();  // Enter stays open
    frm.Aktion("acBeenden")->trigger();
    EXPECT_EQ(prompter.last().instruction, QString::fromUtf8("Das Formular wurde geändert."));
    EXPECT_EQ(prompter.last().defaultButton, ui::mrCancel);
    // A new form and opening a form file replace the document: they ask the same.
    prompter.enter();
    frm.Aktion("acNeu")->trigger();
    prompter.enter();
    frm.Aktion("acOeffnen")->trigger();
    // None of the three questions was answered with a yes, so no file dialog opened, and the title
    // and the draft are unchanged.
    EXPECT_EQ(prompter.count("open"), 0);
    EXPECT_EQ(prompter.count("task"), 3);
    EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("Formular bearbeiten  [Brief.STV]"));
    EXPECT_TRUE(wp::toPlainText(frm.Dokument()).contains("Entwurf"));
    // "Nein" closes without storing, so runOn returns false and the blob stays empty.
    prompter.button(ui::mrNo);  // closes without saving
    frm.Aktion("acBeenden")->trigger();
  }));
  EXPECT_EQ(stored("Brief"), QByteArray());
  // "Ja" saves into the collection.
  EXPECT_TRUE(runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), "Endfassung");
    // The answers are chained: Yes to the close question, then OK to the collection's message;
    // reject is what raises the question.
    prompter.button(ui::mrYes).button(ui::mrOk);
    frm.reject();
  }));
  EXPECT_FALSE(stored("Brief").isEmpty());
  // "Ja" before a new form stores the changed one and the window stays open with an empty document.
  runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), " Nachtrag");
    prompter.button(ui::mrYes).button(ui::mrOk);
    // After Yes, acNeu stores the form and leaves the window open on an empty new form.
    frm.Aktion("acNeu")->trigger();
    EXPECT_TRUE(frm.Dokument().isEmpty());
    EXPECT_EQ(frm.windowTitle(), "Formular bearbeiten [Neu]");
    frm.reject();
  });
  EXPECT_TRUE(QString::fromUtf8(stored("Brief")).contains("Nachtrag"));
}

TEST_F(FormularEdit, PdfFileIsARealPdfWithoutFieldBrackets) {
  runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), "Zeugnis für ");
    QTextCursor c = frm.Ansicht()->textCursor();
    // A merge field is inserted, which the designer shows with brackets; the PDF check below looks
    // for "[".
    frm.Dokument().insertField(c, wp::FieldKind::Merge, "Vorname@schueler", "");
    prompter.file(dir.file("Formular.pdf"));
    frm.Aktion("acDateiSpeichern")->trigger();
    // Saving to PDF leaves the designer's brackets and marks switched on.
    EXPECT_TRUE(frm.Dokument().bracketsShown());
    EXPECT_TRUE(frm.Dokument().marksShown());
    frm.reject();
  });
  QFile f(dir.file("Formular.pdf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // A real PDF starts with the five bytes "%PDF-".
  EXPECT_TRUE(f.read(5) == "%PDF-");
  const QString text = test::pdfText(dir.file("Formular.pdf"));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Zeugnis für"))) << text.toStdString();
  EXPECT_FALSE(text.contains("[")) << text.toStdString();
}

TEST_F(FormularEdit, HeadButtonLoadsTheStoredHeadAndNeverEmptiesTheHeader) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", QByteArray());
  runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    QTextCursor h(frm.Dokument().text(wp::Part::FirstHeader));
    h.insertText("Eigener Kopf des Formulars");
    prompter.button(ui::mrOk);
    // With no head stored yet, the command only shows a message, and the header typed by hand
    // stays.
    frm.Aktion("acBriefkopf")->trigger();
    EXPECT_EQ(prompter.last().content, "Es ist noch kein eigener Zeugniskopf gespeichert.");
    EXPECT_EQ(frm.Dokument().text(wp::Part::FirstHeader)->toPlainText(), "Eigener Kopf des Formulars");
    wp::Document kopf;
    QTextCursor k(kopf.body());
    k.insertText("Grundschule am See");
    // The head is stored under ZEUGNISKOPF-WPT, the kind that fits this VXZ form of category
    // Zeugnis.
    ASSERT_TRUE(klOptions->WriteDBBLB("ZEUGNISKOPF-WPT", "Standardkopf", QString::fromUtf8(wp::saveNative(kopf))));
    frm.Aktion("acBriefkopf")->trigger();
    EXPECT_EQ(frm.Dokument().text(wp::Part::FirstHeader)->toPlainText(), "Grundschule am See");
    // Loading the head also switches on a different first page, the page that carries the first
    // header.
    EXPECT_TRUE(frm.Dokument().pageSetup().differentFirstPage);
    frm.Dokument().setModified(false);
    frm.reject();
  });
}

TEST_F(FormularEdit, FormBuiltInTheDesignerMergesForAPupilToPdf) {
  // FakeOpener takes the call that would show the written PDF, so no viewer starts.
  test::FakeOpener opener;  // the written PDF is shown; no viewer starts
  addPupil("Adler", "Anna", "4a");
  const int id = addForm("Brief an Eltern", "Elternbriefe", "STV", QByteArray());
  EXPECT_TRUE(runOn(id, [&](TfrmKLWPFormularEdit& frm) {
    type(frm.Ansicht(), "Liebe Eltern von ");
    frm.Aktion("acDatenfeld")->trigger();
    ASSERT_NE(frm.frmDatenfeld, nullptr);
    // The data-field window inserts into the designer's own view.
    EXPECT_EQ(frm.frmDatenfeld->aWPT, frm.Ansicht());
    frm.frmDatenfeld->cbFeld->setEditText("Vorname");
    frm.frmDatenfeld->btEinfuegen->click();
    type(frm.Ansicht(), ", ");
    frm.Aktion("acAnkreuzfeld")->trigger();
    ASSERT_NE(frm.frmAnkreuzfeld, nullptr);
    frm.frmAnkreuzfeld->cbSymbol->setCurrentText("X oder Leer");
    frm.frmAnkreuzfeld->btEinfuegen->click();
    prompter.button(ui::mrOk);
    // Saving stores the designed form under the id that the preview uses below.
    child<QPushButton>(frm, "btSpeichern")->click();
  }));
  db::Dataset rows(&dmData->DBConnection);
  // The dataset has every pupil, ordered by name, with the ID once more as SID.
  rows.setSelectSql("SELECT schueler.*, schueler.ID AS SID FROM Schueler ORDER BY Name");
  ASSERT_TRUE(rows.open());
  TfrmPreviewWPT preview;
  preview.Vorbereiten(id, &rows);
  // allowLeftovers lets the test end with queued answers that were never used.
  prompter.allowLeftovers();
  preview.PDFDokument(dir.file("Brief.pdf"));
  const QString text = test::pdfText(dir.file("Brief.pdf"));
  // The merged text has the pupil's first name in place of the field, followed by the typed comma.
  EXPECT_TRUE(text.contains("Liebe Eltern von Anna,")) << text.toStdString();
}

// ---- heads

class Briefkopf : public FormularEdit {};

TEST_F(Briefkopf, EachKindHasItsTextsAndIsStoredAsStandardkopf) {
  struct Fall {
    QString kz, titel, art;
  };
  // The key kz picks the texts of the head kind; art is the word used in its tooltips and as its
  // clear text.
  const Fall faelle[] = {{"ZEUGNISKOPF-WPT", "Eigenen Zeugniskopf bearbeiten (VXZ-Formulare)", "Zeugniskopf"},
                         {"BRIEFKOPF-WPT", "Eigenen Briefkopf bearbeiten", "Briefkopf"}};
  for (const Fall& f : faelle) {
    TfrmWPTextBriefkopf frm;
    prompter.modal([&](QDialog&) {
      EXPECT_EQ(frm.lbTitel->text(), f.titel);
      EXPECT_EQ(frm.btDateiSpeichern->toolTip(), f.art + " in Datei speichern");
      EXPECT_EQ(frm.btOeffnen->toolTip(), "Gespeicherten " + f.art + " aus Datei einlesen");
      EXPECT_TRUE(frm.Dokument().isEmpty());
      // The clear button puts the kind's own word in the document, so the save has text to store.
      frm.btLoeschen->click();  // the clear button types the head's own kind
      EXPECT_EQ(frm.Dokument().body()->toPlainText(), f.art);
      frm.btSpeichern->click();
      return frm.result();
    });
    EXPECT_TRUE(frm.execute(f.kz));
    EXPECT_EQ(frm.windowTitle(), "Formulare anpassen");
    // The SQL is built from the fixed keys of the table above.
    const QString sql = "SELECT TYP FROM Einstellungen WHERE Kategorie = '" + f.kz + "' AND Name = 'Standardkopf'";
    // The stored setting's TYP column is checked against 7.
    EXPECT_EQ(scalar(sql).toInt(), 7);
    wp::Document back;
    // The head is stored as text and read back through toUtf8 into loadNative.
    ASSERT_TRUE(wp::loadNative(back, klOptions->ReadDBBLB(f.kz, "Standardkopf", "").toUtf8()));
    EXPECT_EQ(back.body()->toPlainText(), f.art);
  }
}

TEST_F(Briefkopf, FilesRoundTripAndClosingAsksBeforeDroppingTheTyping) {
  TfrmWPTextBriefkopf frm;
  prompter.modal([&](QDialog&) {
    type(frm.findChild<wp::PageView*>("wpt1"), "Schulkopf");
    prompter.file(dir.file("Zeugniskopf.stv"));
    // The file dialog's title names the head kind.
    frm.btDateiSpeichern->click();
    const ui::Shown save = prompter.last();
    EXPECT_EQ(save.title, "Zeugniskopfdatei speichern unter");
    // The head is cleared before reading the file, so the text after opening can only come from
    // the file.
    frm.btLoeschen->click();
    prompter.file(dir.file("Zeugniskopf.stv"));
    frm.btOeffnen->click();
    EXPECT_EQ(frm.Dokument().body()->toPlainText(), "Schulkopf");
    // "Nein" at closing drops the typing, so no Standardkopf is stored, and ReadDBBLB gives its
    // default "leer".
    prompter.button(ui::mrNo);
    frm.btSchliessen->click();
    return frm.result();
  });
  EXPECT_TRUE(frm.execute("ZEUGNISKOPF-WPT"));
  EXPECT_EQ(klOptions->ReadDBBLB("ZEUGNISKOPF-WPT", "Standardkopf", "leer"), "leer");
}

// The head's own toolbar and rulers: size, colour and superscript of the selection, Ctrl+B, and a right
// click that opens the format menu on the selection it keeps.
TEST_F(Briefkopf, TheToolbarKeysAndRightClickFormatTheSelection) {
  TfrmWPTextBriefkopf frm;
  prompter.modal([&](QDialog&) {
    frm.show();
    wp::PageView* view = frm.Ansicht();
    EXPECT_NE(frm.findChild<wp::Ruler*>("Lineal"), nullptr);
    EXPECT_NE(frm.findChild<wp::VerticalRuler*>("LinealSenkrecht"), nullptr);
    type(view, "Schulkopf");
    QTextCursor alles(frm.Dokument().body());
    alles.select(QTextCursor::Document);
    view->setTextCursor(alles);
    // A right click on the selection keeps it.
    const QPoint p = view->pageRect(0).topLeft() + QPoint(int(view->pixelsPerMm() * 30), int(view->pixelsPerMm() * 3));
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(p), view->viewport()->mapToGlobal(QPointF(p)), Qt::RightButton,
                    t == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(view->viewport(), &e);
    }
    // The right click keeps the whole selection instead of moving the caret.
    EXPECT_EQ(view->textCursor().selectedText(), "Schulkopf");
    frm.cbGroesse->setCurrentText("16");
    // The signal carries index 0 while the expected size is 16, so the size follows the box's
    // current text.
    emit frm.cbGroesse->activated(0);
    frm.findChild<QMenu*>("pmFarbe")->actions().value(2)->trigger();  // "Rot"
    frm.findChild<QAction*>("acHochgestellt")->trigger();
    QKeyEvent fett(QEvent::KeyPress, Qt::Key_B, Qt::ControlModifier);
    QApplication::sendEvent(view, &fett);
    QTextCursor at(frm.Dokument().body());
    // Position 3 lies inside "Schulkopf", and each of the four formats was applied to the whole
    // selection.
    at.setPosition(3);
    EXPECT_EQ(at.charFormat().fontPointSize(), 16);
    EXPECT_EQ(at.charFormat().foreground().color(), QColor(0xc00000));
    EXPECT_EQ(at.charFormat().verticalAlignment(), QTextCharFormat::AlignSuperScript);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
    // After the toolbar and key commands, focus is back in the text view.
    EXPECT_EQ(frm.focusWidget(), view);
    frm.Dokument().setModified(false);
    frm.reject();
    return frm.result();
  });
  frm.execute("BRIEFKOPF-WPT");
}

// "Schließen", Escape and the close box ask; Enter keeps the window open with the typing, "Nein" drops
// it, "Ja" stores it. Opened and closed without typing, nothing is asked.
TEST_F(Briefkopf, EveryWayOfClosingAsksBeforeDroppingTheTyping) {
  struct Weg {
    const char* name;
    std::function<void(TfrmWPTextBriefkopf&)> schliessen;
  };
  const Weg wege[] = {
      {"Schließen", [](TfrmWPTextBriefkopf& f) { f.btSchliessen->click(); }},
      {"Esc", [](TfrmWPTextBriefkopf& f) {
         QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         QCoreApplication::sendEvent(&f, &esc);
       }},
      {"Schließfeld", [](TfrmWPTextBriefkopf& f) { f.close(); }},
  };
  for (const Weg& w : wege) {
    SCOPED_TRACE(w.name);
    // Each way of closing starts with no head stored, so the check at the end sees only that way's
    // save.
    ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Einstellungen WHERE Kategorie = 'BRIEFKOPF-WPT'"));
    TfrmWPTextBriefkopf frm;
    QStringList gesehen;
    prompter.modal([&](QDialog&) {
      // Questions are counted as a difference from here, because prompter counts across the whole
      // test.
      const int fragen = prompter.count("task");
      frm.show();
      w.schliessen(frm);  // nothing typed: closes without a question
      // The first entry is the number of questions asked when nothing was typed, expected to be 0.
      gesehen << QString::number(prompter.count("task") - fragen);
      // Closing hides the window, so it is shown again before every further try.
      frm.show();
      type(frm.findChild<wp::PageView*>("wpt1"), "Schulkopf");
      prompter.enter();
      w.schliessen(frm);
      // The question, its default button (Cancel), the window still open and the kept text are all
      // collected, so one list comparison checks every step.
      const ui::Shown frage = prompter.last();
      gesehen << frage.instruction << frage.content << QString::number(frage.defaultButton)
              << (frm.isVisible() ? "offen" : "zu") << frm.Dokument().body()->toPlainText();
      prompter.button(ui::mrNo);
      w.schliessen(frm);
      gesehen << (frm.isVisible() ? "offen" : "zu");
      frm.show();
      type(frm.findChild<wp::PageView*>("wpt1"), "Schulkopf");
      // Yes stores the head and closes, so execute returns true and the stored head contains
      // "Schulkopf".
      prompter.button(ui::mrYes);
      w.schliessen(frm);
      gesehen << (frm.isVisible() ? "offen" : "zu");
      return frm.result();
    });
    EXPECT_TRUE(frm.execute("BRIEFKOPF-WPT"));
    EXPECT_EQ(gesehen, (QStringList{"0", "Der Briefkopf wurde geändert.", "Sollen die Änderungen gespeichert werden?",
                                    QString::number(ui::mrCancel), "offen", "Schulkopf", "zu", "zu"}));
    wp::Document back;
    ASSERT_TRUE(wp::loadNative(back, klOptions->ReadDBBLB("BRIEFKOPF-WPT", "Standardkopf", "").toUtf8()));
    EXPECT_TRUE(back.body()->toPlainText().contains("Schulkopf"));
  }
}

TEST_F(Briefkopf, FailedSaveKeepsTheWindowOpen) {
  TfrmWPTextBriefkopf frm;
  prompter.modal([&](QDialog&) {
    type(frm.findChild<wp::PageView*>("wpt1"), "Kopf");
    // Dropping the table makes the store fail.
    EXPECT_TRUE(dmData->DBConnection.exec("DROP TABLE Einstellungen"));
    prompter.allowLeftovers();
    // Five OK answers are queued, and allowLeftovers lets unused ones remain, since the number of
    // messages is not fixed here.
    for (int i = 0; i < 5; ++i) prompter.button(ui::mrOk);
    frm.btSpeichern->click();
    EXPECT_TRUE(prompter.anyContains("Kopf konnte nicht gespeichert werden."));
    // A failed save neither accepts the window nor drops the typing.
    EXPECT_NE(frm.result(), QDialog::Accepted);
    EXPECT_EQ(frm.Dokument().body()->toPlainText(), "Kopf");
    // Closing still asks before the typing is dropped.
    const int fragen = prompter.count("task");
    frm.reject();
    // Exactly one more question is asked on closing, because the typing is still unsaved.
    EXPECT_EQ(prompter.count("task"), fragen + 1);
    return frm.result();
  });
  EXPECT_FALSE(frm.execute("BRIEFKOPF-WPT"));
}

// Read only, the head editor says so in its title, refuses the first key with the reason and offers
// nothing that would replace the head.
TEST_F(Briefkopf, ReadOnlyShowsItselfAndRefusesTheFirstKeyWithTheReason) {
  const QString grund = QStringLiteral("Die Datei wird seit 08:00 von Frau A auf raum12 benutzt.");
  // Both flags live on klProg and are reset after execute, so the tests that follow do not run
  // read only.
  klProg->ReadOnly = true;
  klProg->ReadOnlyGrund = grund;
  TfrmWPTextBriefkopf frm;
  prompter.modal([&](QDialog&) {
    EXPECT_TRUE(frm.windowTitle().contains("schreibgeschützt")) << frm.windowTitle().toStdString();
    // Save, clear and open are disabled, because each of them would replace the head.
    for (QPushButton* b : {frm.btSpeichern, frm.btLoeschen, frm.btOeffnen}) EXPECT_FALSE(b->isEnabled());
    auto* seite = frm.findChild<wp::PageView*>("wpt1");
    const int vorher = prompter.count();
    prompter.button(ui::mrOk);
    QKeyEvent k(QEvent::KeyPress, Qt::Key_K, Qt::NoModifier, "K");
    QCoreApplication::sendEvent(seite, &k);
    // The key is refused: the text stays empty, and exactly one message shows, carrying the stored
    // reason.
    EXPECT_EQ(frm.Dokument().body()->toPlainText(), "");
    EXPECT_EQ(prompter.count(), vorher + 1);
    EXPECT_TRUE(prompter.last().content.contains(grund)) << prompter.last().content.toStdString();
    // The reason shown is the read-only reason, not a message about permissions.
    EXPECT_FALSE(prompter.anyContains("Berechtigung"));
    frm.btSchliessen->click();  // nothing typed: no question
    return frm.result();
  });
  frm.execute("ZEUGNISKOPF-WPT");
  klProg->ReadOnly = false;
  klProg->ReadOnlyGrund.clear();
}

// A colleague at another computer takes the file over while the head is edited: saving says so once,
// naming who, and keeps the head in the window to be copied; closing asks once, "Verwerfen" closes.
TEST_F(Briefkopf, AHeadTypedWhenAnotherProgramTookTheFileOverStaysToBeCopied) {
  // Skipped where OtherMachine cannot give the other program a machine name of its own.
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  TfrmWPTextBriefkopf frm;
  prompter.modal([&](QDialog&) {
    type(frm.findChild<wp::PageView*>("wpt1"), "Kopf");
    // After the takeover, the save fails with a single message that names the machine.
    EXPECT_TRUE(test::OtherMachine::takeOver(dmData->DBConnection.fileName()));
    const int vorher = prompter.count();
    // mrCustom2 answers that message, and the head stays in the window, which now calls itself
    // read only.
    prompter.button(ui::mrCustom2);
    frm.btSpeichern->click();
    EXPECT_EQ(prompter.count(), vorher + 1);
    EXPECT_EQ(prompter.last().instruction, "Ihre Eingaben können nicht gespeichert werden");
    EXPECT_TRUE(prompter.last().content.contains(" auf raum12-pc08 zum Bearbeiten übernommen"))
        << prompter.last().content.toStdString();
    EXPECT_NE(frm.result(), QDialog::Accepted);
    EXPECT_EQ(frm.Dokument().body()->toPlainText(), "Kopf");
    EXPECT_TRUE(frm.windowTitle().contains("schreibgeschützt")) << frm.windowTitle().toStdString();
    // mrCustom1 answers the single close question, and nothing is stored, so ReadDBBLB returns its
    // default "leer".
    prompter.button(ui::mrCustom1);
    frm.btSchliessen->click();
    EXPECT_EQ(prompter.count(), vorher + 2);
    return frm.result();
  });
  frm.execute("BRIEFKOPF-WPT");
  EXPECT_EQ(klOptions->ReadDBBLB("BRIEFKOPF-WPT", "Standardkopf", "leer"), "leer");
}

TEST_F(Briefkopf, PrintDialogButtonOpensTheHeadOfTheFormsKind) {
  // The form's category decides which head the print dialog's button opens, judged by the head
  // editor's title.
  for (const auto& [kategorie, titel] : {std::pair{"Zeugnisse", "Eigenen Zeugniskopf bearbeiten (VXZ-Formulare)"},
                                         std::pair{"Elternbriefe", "Eigenen Briefkopf bearbeiten"}}) {
    TfrmPrint print;
    klFormularsammlung->AFormular.Kategorie = kategorie;
    prompter.modal([titel](QDialog& d) {
      // titel is a const char* from the table, so it is turned into a QString with fromUtf8 before
      // the comparison.
      EXPECT_EQ(child<QLabel>(d, "lbTitel")->text(), QString::fromUtf8(titel));
      d.reject();
      return d.result();
    });
    child<QToolButton>(print, "btZeugniskopfBearbeiten")->click();
  }
}

// ---- help window

TEST_F(FormularEdit, HelpWindowShowsTheCarriedTextsReadOnly) {
  struct Fall {
    QString res, titel, caption, heading;
  };
  // The second argument of execute sets the caption: " Hilfe" gives "Hilfe", and an empty one
  // gives "Hinweis".
  const Fall faelle[] = {{"RFT_InfoTextbausteine", " Hilfe", "Hilfe", "Textbausteine"},
                         {"RFT_InfoVersetzung", "", "Hinweis", "Versetzung, Klassenwechsel und Abgang"}};
  for (const Fall& f : faelle) {
    TfrmKLRTFMessageWPT frm;
    prompter.modal([&](QDialog& d) {
      // The window title is the program name, " - " and the caption.
      EXPECT_EQ(d.windowTitle(), KLProgName() + " - " + f.caption);
      EXPECT_TRUE(frm.Ansicht()->readOnly());
      EXPECT_EQ(frm.Dokument().body()->firstBlock().text(), f.heading);
      QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      // Escape closes the window, and execute still returns true for a text that was found.
      QApplication::sendEvent(&d, &esc);
      return d.result();
    });
    EXPECT_TRUE(frm.execute(f.res, f.titel)) << f.res.toStdString();
  }
  // A text the program does not carry: a message, no window.
  const int shown = prompter.count("modal");
  prompter.button(ui::mrOk);
  TfrmKLRTFMessageWPT frm;
  EXPECT_FALSE(frm.execute("RFT_Gibtsnicht", " Hilfe"));
  EXPECT_EQ(prompter.count("modal"), shown);
}

}  // namespace

TEST_F(FormularEdit, F6TogglesSingleCellResizing) {
  runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
    wp::PageView* view = frm.Ansicht();
    // Single-cell resizing starts off; each F6 flips it.
    EXPECT_FALSE(view->singleCellResize());
    QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
    QApplication::sendEvent(view, &f6);
    EXPECT_TRUE(view->singleCellResize());
    QApplication::sendEvent(view, &f6);
    EXPECT_FALSE(view->singleCellResize());
    // Flipping the mode leaves the document unmodified, so reject asks nothing.
    EXPECT_FALSE(frm.Dokument().isModified());
    frm.reject();
  });
}

namespace {

// The designer's and the head editor's "save to file": a format that cannot hold the document asks.
TEST_F(Briefkopf, SavingToAFileInAFormatThatLosesPartsAsksFirst) {
  struct Window {
    const char* name;
    std::function<void()> run;
  };
  const Window windows[] = {
      {"designer",
       [&] {
         runOn(-1, [&](TfrmKLWPFormularEdit& frm) {
           // The helper puts a picture and a field into the document, and expectFormatQuestion
           // then checks that saving to the given file asks first.
           test::addPictureAndField(frm.Dokument());
           test::expectFormatQuestion(prompter, dir, [&] { frm.Aktion("acDateiSpeichern")->trigger(); }, "Formular.klwdoc");
           frm.reject();
         });
       }},
      {"head editor",
       [&] {
         TfrmWPTextBriefkopf frm;
         prompter.modal([&](QDialog&) {
           test::addPictureAndField(frm.Dokument());
           test::expectFormatQuestion(prompter, dir, [&] { frm.btDateiSpeichern->click(); }, "Kopf.stv");
           // No at the close question keeps the stored head as it was.
           prompter.button(ui::mrNo);  // the head itself stays as it was stored
           frm.reject();
           return frm.result();
         });
         frm.execute("ZEUGNISKOPF-WPT");
       }},
  };
  for (const Window& w : windows) {
    SCOPED_TRACE(w.name);
    w.run();
  }
}

}  // namespace

namespace {

// The head editor's zoom box says the zoom the view has, however it was reached.
TEST_F(Briefkopf, TheZoomBoxSaysTheViewsZoom) {
  TfrmWPTextBriefkopf frm;
  auto* box = frm.findChild<QComboBox*>("cbZoom");
  ASSERT_NE(box, nullptr);
  wp::PageView* view = frm.Ansicht();
  // The box starts on "Seitenbreite".
  EXPECT_EQ(box->currentText(), "Seitenbreite");
  // setCurrentIndex alone does not emit activated, so waehle emits it, as a user's choice would.
  const auto waehle = [box](const QString& text) {
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
  };
  waehle("ganze Seite");
  EXPECT_EQ(view->zoomMode(), wp::PageView::ZoomMode::WholePage);
  EXPECT_EQ(box->currentText(), "ganze Seite");
  // Setting the zoom on the view directly, without the box, still updates the box to "150 %".
  view->setZoom(150);  // Ctrl+wheel
  EXPECT_EQ(box->currentText(), "150 %");
  waehle("100 %");
  EXPECT_EQ(view->zoomMode(), wp::PageView::ZoomMode::Percent);
  EXPECT_EQ(view->zoom(), 100);
  // A zoom mode set on the view also shows in the box.
  view->setZoomMode(wp::PageView::ZoomMode::WholePage);
  EXPECT_EQ(box->currentText(), "ganze Seite");
  waehle("150 %");
  EXPECT_EQ(view->zoom(), 150);
}

}  // namespace
