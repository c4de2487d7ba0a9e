// The tool windows that insert fields, and the small dialogs of word-processor documents: what each
// inserts or writes into the document.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextTable>
#include <QToolButton>

#include "platform/wp/Document.h"
#include "platform/wp/PageView.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Widgets.h"
#include "texts/KLWPT.h"
#include "texts/fKLWPTDialoge.h"
#include "texts/fWPFelder.h"

using test::child;

namespace {

// Each test gets a fresh document bound to a fresh view, with "Anfang " in the body and the caret
// at position 7, just after that text.
class WPFelder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The view is bound first, so the cursor set on it two lines later belongs to the body of this
    // document.
    view.setWpDocument(&doc);
    QTextCursor c(doc.body());
    c.insertText("Anfang ");
    view.setTextCursor(c);
  }
  wp::Document doc;
  wp::PageView view;
};

// The Datenfeld window starts on source "schueler" with 78 names, first "SNR", and its label
// always shows the name as field@source.
TEST_F(WPFelder, DatenfeldOffersTheNamesOfEachSourceAndInsertsAtTheCaret) {
  TfrmWPDatenfeld frm;
  EXPECT_EQ(frm.windowTitle(), QString::fromUtf8("Datenfeld einfügen"));
  EXPECT_EQ(frm.cbQuelle->currentText(), "schueler");
  EXPECT_EQ(frm.cbFeld->currentText(), "SNR");
  EXPECT_EQ(frm.lbName->text(), "SNR@schueler");
  EXPECT_EQ(frm.cbFeld->count(), 78);
  frm.cbQuelle->setCurrentText("brief");
  EXPECT_EQ(frm.cbFeld->itemText(0), "Datum");
  EXPECT_EQ(frm.cbFeld->itemText(frm.cbFeld->count() - 1), "EMPFGeburtsdatum");
  // "eigene" has no preset names, so the list is empty and the name must be typed.
  frm.cbQuelle->setCurrentText("eigene");
  EXPECT_EQ(frm.cbFeld->count(), 0);
  frm.cbFeld->setEditText("Wert");
  EXPECT_EQ(frm.lbName->text(), "Wert@eigene");

  // Without a view nothing happens; then the typed name, then an empty name gives "Feld".
  frm.btEinfuegen->click();
  // The view is assigned only after the first click; that click had no view, so only the two later
  // clicks add fields.
  frm.aWPT = &view;
  frm.cbQuelle->setCurrentText("zeugnis");
  frm.cbFeld->setEditText("Klasse");
  frm.btEinfuegen->click();
  // An empty name gives "Feld" with no "@source" part, unlike "Klasse@zeugnis" above.
  frm.cbFeld->setEditText("");
  frm.btEinfuegen->click();
  const QList<wp::Field> fields = doc.fields();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].name, "Klasse@zeugnis");
  EXPECT_EQ(fields[0].kind, wp::FieldKind::Merge);
  EXPECT_EQ(fields[1].name, "Feld");
  EXPECT_TRUE(doc.isModified());
  // The caret is left one position past the end of the second field, so further typing follows it.
  EXPECT_EQ(view.textCursor().position(), fields[1].end + 1);
}

// An Edit field with typed text is placed before the window inserts a new field, and the value
// callback must not touch it.
TEST_F(WPFelder, DatenfeldFillsOnlyTheNewFieldAndKeepsTypedValues) {
  QTextCursor c = view.textCursor();
  doc.insertField(c, wp::FieldKind::Edit, "Text_DE@zeugnis", "selbst getippt");
  view.setTextCursor(c);
  TfrmWPDatenfeld frm;
  frm.aWPT = &view;
  QStringList asked;
  // The callback records every name it is asked for and always answers "Anna".
  frm.OnFeldWert = [&](const QString& name) {
    asked << name;
    return QString("Anna");
  };
  frm.cbFeld->setEditText("Vorname");
  frm.btEinfuegen->click();
  // Only the full name of the new field is asked for, not the name of the field already present.
  EXPECT_EQ(asked, QStringList{"Vorname@schueler"});
  const QList<wp::Field> fields = doc.fields();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].text, "selbst getippt");
  EXPECT_EQ(fields[1].text, "Anna");
}

// With a read-only view, no window may insert a field or a text object, and the document must stay
// unmodified.
TEST_F(WPFelder, ReadOnlyViewIgnoresAllThreeWindows) {
  view.setReadOnly(true);
  // The modified flag is cleared first, so any write by the windows would show in the last check.
  doc.setModified(false);
  TfrmWPDatenfeld d;
  TfrmWPFormularfeld f;
  TfrmWPAnkreuzfeld a;
  // All three windows get the same read-only view through one chained assignment.
  d.aWPT = f.aWPT = a.aWPT = &view;
  d.btEinfuegen->click();
  f.btEinfuegen->click();
  a.btEinfuegen->click();
  EXPECT_TRUE(doc.fields().isEmpty());
  EXPECT_TRUE(doc.textObjects().isEmpty());
  EXPECT_FALSE(doc.isModified());
}

// SetNamen fills the list but selects nothing; each pattern button puts a name with "XX" into the
// edit for the user to complete.
TEST_F(WPFelder, FormularfeldPatternsAndTheEmptyName) {
  TfrmWPFormularfeld frm;
  frm.aWPT = &view;
  frm.SetNamen({"Text_DE@zeugnis", "Note_MA@zeugnis"});
  EXPECT_EQ(frm.cbFeld->currentIndex(), -1);
  EXPECT_EQ(frm.cbFeld->count(), 2);
  const std::pair<QToolButton*, const char*> patterns[] = {{frm.btText, "Text_XX@zeugnis"},
                                                           {frm.btNote, "Note_XX@zeugnis"},
                                                           {frm.btFach, "Fach_XX@zeugnis"},
                                                           {frm.btKurs, "Kurs_XX@zeugnis"}};
  for (const auto& [button, pattern] : patterns) {
    button->click();
    EXPECT_EQ(frm.cbFeld->currentText(), pattern);
  }
  frm.cbFeld->setEditText("Text_DE@zeugnis");
  frm.btEinfuegen->click();
  frm.cbFeld->setEditText("");
  frm.btEinfuegen->click();
  const QList<wp::Field> fields = doc.fields();
  ASSERT_EQ(fields.size(), 2);
  EXPECT_EQ(fields[0].name, "Text_DE@zeugnis");
  // The Formularfeld window inserts fields of kind Edit, while the Datenfeld window inserts Merge
  // fields.
  EXPECT_EQ(fields[0].kind, wp::FieldKind::Edit);
  EXPECT_EQ(fields[1].name, "Feld");
  // The merge leaves a field "Feld" as it is.
  doc.merge([](const QString& name, const QString& old) { return name == "Feld" ? old : QString("x"); });
  EXPECT_EQ(doc.fields()[1].text, "");
}

// The Ankreuzfeld window offers 15 looks, and each click writes one text object whose name and
// source depend on the chosen look and the field name.
TEST_F(WPFelder, AnkreuzfeldWritesTheObjectOfEachLook) {
  TfrmWPAnkreuzfeld frm;
  frm.aWPT = &view;
  ASSERT_EQ(frm.cbSymbol->count(), 15);
  EXPECT_EQ(frm.cbSymbol->currentText(), "Ankreuzfeld (Quadrat)");
  struct Fall {
    int index;
    QString feld, name, source;
  };
  // For example, look 1 with " Note " gives source "_KLWAKF#Note": the spaces are trimmed and the
  // name follows "#". Look 0 gives "FORMCHECKBOX" with "_Check#" when the name is empty.
  const Fall faelle[] = {
      {1, " Note ", "ANKREUZFELD", "_KLWAKF#Note"},
      {0, "", "FORMCHECKBOX", "_Check#"},
      {2, "", "ANKREUZFELD", "_KLWAKFR"},
      {3, "", "ANKREUZFELD", "X# "},
      {10, "Sozial", "ANKREUZFELD", QString::fromUtf8("Erfüllt#Nicht erfüllt#Sozial")},
      {14, "", "ANKREUZFELD", "AN#AUS"},
  };
  // Each case sets the look and the name, then inserts, so the objects come out in case order and
  // can be compared by index.
  for (const Fall& f : faelle) {
    frm.cbSymbol->setCurrentIndex(f.index);
    frm.edFeldname->setText(f.feld);
    frm.btEinfuegen->click();
  }
  const QList<wp::TextObject> objects = doc.textObjects();
  ASSERT_EQ(objects.size(), int(std::size(faelle)));
  for (int i = 0; i < objects.size(); ++i) {
    EXPECT_EQ(objects[i].name, faelle[i].name) << i;
    EXPECT_EQ(objects[i].source, faelle[i].source) << i;
    // Every object is written with params "false", whatever its look.
    EXPECT_EQ(objects[i].params, "false") << i;
  }
  // The caret sits after the last object.
  EXPECT_EQ(view.textCursor().position(), objects.last().position + 1);
}

// ---- small dialogs

TEST(WPTDialoge, AuswahltextListeSplitsLikeACommaText) {
  struct Fall {
    QString link;
    QStringList wahl;
  };
  // Unquoted commas and spaces both split, so "sehr gut" becomes two items; quotes keep commas and
  // spaces together; outer spaces are trimmed; an empty text gives an empty list.
  const Fall faelle[] = {
      {"sehr gut,gut,\"befriedigend bis gut\"", {"sehr", "gut", "gut", "befriedigend bis gut"}},
      {"Hallo,Tach,\"Moin Moin\",\"Guten Abend\"", {"Hallo", "Tach", "Moin Moin", "Guten Abend"}},
      {"  a , b  ", {"a", "b"}},
      {"\"x, y\"", {"x, y"}},
      {"", {}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(WPTAuswahltextListe(f.link), f.wahl) << f.link.toStdString();
}

TEST(WPTDialoge, ChoiceTextNeedsBothFields) {
  wp::Document doc;
  QTextCursor c(doc.body());
  test::ScriptedPrompter prompter;
  // fill builds a dialog handler that checks the title, fills text and link, and accepts.
  auto fill = [](const QString& text, const QString& link) {
    return [=](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Link einfügen"));
      child<QLineEdit>(d, "edLinkText")->setText(text);
      child<QLineEdit>(d, "edLinkURL")->setText(link);
      d.accept();
      return d.result();
    };
  };
  // The two handlers are used in call order: the first has an empty link, the second a full one.
  prompter.modal(fill("gut", "")).modal(fill("gut", "sehr gut,gut"));
  // An accepted dialog with an empty link still returns false and inserts nothing, as the body
  // text check below shows.
  EXPECT_FALSE(DLGAuswahltextInsert(doc, c));
  EXPECT_TRUE(DLGAuswahltextInsert(doc, c));
  EXPECT_EQ(doc.body()->toPlainText(), "gut");
  // The link lies on the inserted text, which starts at position 0.
  EXPECT_EQ(wp::linkAt(doc, 0), "sehr gut,gut");
}

TEST(WPTDialoge, AbsatzkontrolleSetsTheCaretParagraphOnly) {
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("eins");
  // Two paragraphs; the cursor is left in the second one, "zwei".
  c.insertBlock();
  c.insertText("zwei");
  test::ScriptedPrompter prompter;
  prompter.modal([](QDialog& d) {
    EXPECT_FALSE(child<QCheckBox>(d, "cbAKKeepN")->isChecked());
    child<QCheckBox>(d, "cbAKOrphans")->setChecked(true);
    child<QCheckBox>(d, "cbAKKeepN")->setChecked(true);
    d.accept();
    return d.result();
  });
  EXPECT_TRUE(DLGAbsatzkontrolle(doc, c));
  // Keep-with-next lands only on the caret's paragraph; the first paragraph is untouched.
  EXPECT_FALSE(doc.body()->firstBlock().blockFormat().boolProperty(WPTKeepWithNextProperty));
  EXPECT_TRUE(doc.body()->lastBlock().blockFormat().boolProperty(WPTKeepWithNextProperty));
  // Keep-together stays off because its box was not ticked.
  EXPECT_FALSE(doc.body()->lastBlock().blockFormat().boolProperty(WPTKeepTogetherProperty));
  // The orphans box is stored as widow control on the root frame, so it applies to the whole
  // document, not one paragraph.
  EXPECT_TRUE(doc.body()->rootFrame()->frameFormat().boolProperty(WPTWidowControlProperty));
  // The dialog shows what is set; cancel changes nothing.
  prompter.modal([](QDialog& d) {
    // The second dialog reads back both settings made by the first call.
    EXPECT_TRUE(child<QCheckBox>(d, "cbAKOrphans")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "cbAKKeepN")->isChecked());
    d.reject();
    return d.result();
  });
  EXPECT_FALSE(DLGAbsatzkontrolle(doc, c));
}

TEST(WPTDialoge, WatermarkWritesBackgroundAndFrame) {
  test::TempDir dir;
  // Five files go in the document's folder; the expected list below shows that "vektor.wmf" and
  // "notiz.txt" are not offered.
  for (const char* f : {"logo.png", "alt.bmp", "foto.JPG", "vektor.wmf", "notiz.txt"}) {
    QFile file(dir.file(f));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  test::TempDir images;
  // A second folder of pictures; its "stempel.jpeg" appears after the pictures of the document's
  // folder.
  QFile(images.file("stempel.jpeg")).open(QIODevice::WriteOnly);
  wp::Document doc;
  doc.setFileName(dir.file("Formular.vxz"));
  // HG holds the picture name and four numbers separated by ';'. The stored "LOGO.png" is matched
  // to the file "logo.png" regardless of case.
  doc.setVariable("HG", "LOGO.png;10;20;30;40");
  // RM4 holds the four frame margins; the dialog shows 5 for the left one.
  doc.setVariable("RM4", "5;5;5;5");
  test::ScriptedPrompter prompter;
  prompter.modal([](QDialog& d) {
    auto* file = child<QComboBox>(d, "eWasserzeichenFile");
    QStringList items;
    for (int i = 0; i < file->count(); ++i) items << file->itemText(i);
    EXPECT_EQ(items, QStringList({"<kein>", "alt.bmp", "logo.png", "foto.JPG", "stempel.jpeg"}));
    EXPECT_EQ(file->currentText(), "logo.png");
    EXPECT_EQ(child<QLineEdit>(d, "eWasserzeichenY")->text(), "20");
    EXPECT_EQ(child<QSpinBox>(d, "eRahmenLinks")->value(), 5);
    // The unreadable X "12a" is stored as 0, so HG turns from "…;10;20…" into "…;0;20…".
    child<QLineEdit>(d, "eWasserzeichenX")->setText("12a");
    // With the top margin at 0, RM4 comes back empty rather than as "5;0;5;5".
    child<QSpinBox>(d, "eRahmenOben")->setValue(0);
    d.accept();
    return d.result();
  });
  EXPECT_TRUE(DLGWatermark(doc, images.path()));
  EXPECT_EQ(WPTGetRTFVariable(doc, "HG"), "logo.png;0;20;30;40");
  EXPECT_EQ(WPTGetRTFVariable(doc, "RM4"), "");

  // "<kein>" asks before the picture goes; "Nein" keeps it, "Ja" removes it.
  auto kein = [](QDialog& d) {
    child<QComboBox>(d, "eWasserzeichenFile")->setCurrentIndex(0);
    child<QSpinBox>(d, "eRahmenLinks")->setValue(100);
    child<QSpinBox>(d, "eRahmenOben")->setValue(100);
    child<QSpinBox>(d, "eRahmenRechts")->setValue(100);
    child<QSpinBox>(d, "eRahmenUnten")->setValue(150);
    d.accept();
    return d.result();
  };
  // The queue runs dialog, "No", dialog, "Yes"; each call consumes one dialog and its question.
  prompter.modal(kein).button(ui::mrNo).modal(kein).button(ui::mrYes);
  EXPECT_TRUE(DLGWatermark(doc, images.path()));
  // After "No" the picture stays, but the new margins are still written.
  EXPECT_EQ(WPTGetRTFVariable(doc, "HG"), "logo.png;0;20;30;40");
  EXPECT_EQ(WPTGetRTFVariable(doc, "RM4"), "100;100;100;150");
  EXPECT_TRUE(DLGWatermark(doc, images.path()));
  EXPECT_EQ(WPTGetRTFVariable(doc, "HG"), "");

  // A picture in neither folder shows as "<kein>"; OK then removes it after the question.
  doc.setVariable("HG", "weg.bmp;1;1;1;1");
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "eWasserzeichenFile")->currentIndex(), 0);
    d.accept();
    return d.result();
  });
  prompter.button(ui::mrYes);
  // An empty picture folder leaves only the document's folder to search.
  EXPECT_TRUE(DLGWatermark(doc, QString()));
  EXPECT_EQ(WPTGetRTFVariable(doc, "HG"), "");
}

TEST(WPTDialoge, TabelleneigenschaftenInTwipsRoundedCentimetres) {
  wp::Document doc;
  QTextCursor c(doc.body());
  // A table with two columns of 40 mm; the cursor goes into the first cell of row 1.
  QTextTable* t = doc.insertTable(c, 2, {40.0, 40.0});
  QTextCursor in = t->cellAt(1, 0).firstCursorPosition();
  test::ScriptedPrompter prompter;
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QDoubleSpinBox>(d, "eCellWidth")->value(), 4.0);  // 40 mm shown as 4.00 cm
    child<QDoubleSpinBox>(d, "eRowHeight")->setValue(1.0);
    child<QComboBox>(d, "cbRowheightFormat")->setCurrentText("genau");
    child<QDoubleSpinBox>(d, "eCellWidth")->setValue(2.5);
    d.accept();
    return d.result();
  });
  EXPECT_TRUE(DLGTabelleneigenschaften(doc, in));
  bool exact = false;
  // 1 cm = 567 twips = 10.0013 mm; 2.5 cm = 1417 twips.
  EXPECT_NEAR(wp::Document::rowHeight(t, 1, &exact), 567 * 25.4 / 1440, 1e-6);
  EXPECT_TRUE(exact);
  // Row 0 was not edited and keeps height 0.
  EXPECT_EQ(wp::Document::rowHeight(t, 0), 0);
  // Reading back rounds: 1417 twips is about 2.4995 cm and comes back as 2.5.
  const TWPTTabelleneigenschaften back = WPTTabelleneigenschaftenLesen(in);
  EXPECT_DOUBLE_EQ(back.Zellenbreite, 2.5);
  EXPECT_DOUBLE_EQ(back.Zeilenhoehe, 1.0);
  EXPECT_EQ(back.Hoehenmodus, "genau");
  EXPECT_TRUE(doc.isModified());
  // Outside a table there is nothing to show.
  QTextCursor out(doc.body());
  out.movePosition(QTextCursor::End);
  // After the table the cursor is outside it, so the call returns false; no dialog handler is
  // queued for it.
  EXPECT_FALSE(DLGTabelleneigenschaften(doc, out));
}

}  // namespace
