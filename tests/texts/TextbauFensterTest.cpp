// The text-module windows on a real data file: code prompt, picker, module editor, table editor with
// its rename and quick-entry windows, and the list preview.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QtTest/qtestspontaneevent.h>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <functional>

#include "core/KLProg.h"
#include "platform/report/PreviewWidget.h"
#include "platform/sys/PasswordHash.h"
#include "platform/ui/EditGrid.h"
#include "platform/ui/KeyRules.h"
#include "school/klSchuleSchueler.h"
#include "tests/support/Mnemonics.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/TextbauFixture.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "texts/KLRtfText.h"
#include "texts/KLWPT.h"
#include "texts/fBereichRename.h"
#include "texts/fTBEditEx.h"
#include "texts/fTBImportTabelle.h"
#include "texts/fTBNummer.h"
#include "texts/fTBPreviewFR.h"
#include "texts/fTBSelect.h"
#include "texts/fTBTabelle.h"

namespace {

using test::child;

class TextbauFenster : public test::TextbauFixture {
 protected:
  static void type(QWidget* w, const QString& text) { test::type(w, text); }
  // A click as the user makes it with Ctrl held: the application's keyboard state says Ctrl.
  static void clickWithCtrl(QWidget* w) {
    const QPointF p(3, 3);
    for (const QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, p, w->mapToGlobal(p), Qt::LeftButton, t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::ControlModifier);
      QSpontaneKeyEvent::setSpontaneous(&e);
      qApp->notify(w, &e);
    }
  }
  static void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
  }
  // The grid's column as texts, top to bottom.
  static QStringList column(const QTableWidget* grid, int c) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, c)->text();
    return out;
  }
  static int idOf(const QString& code, int sammlung = 1) {
    return klTextbausteine->GetBausteinIDFromCode(code, sammlung);
  }
  // Every module as "Sammlung|KZ|Text|Fachbereich|Wertung|M".
  static QStringList marked() {
    db::Query q(&dmData->DBConnection, "SELECT SammlungID, KZ, M FROM Textbausteine ORDER BY SammlungID, KZ, ID");
    return test::joinedRows(q);
  }
};

// ---- code prompt

TEST_F(TextbauFenster, ThePromptTurnsSeparatorsIntoPlusAndNeedsACode) {
  const struct {
    QChar typed;
    QChar becomes;
  } cases[] = {{',', '+'}, {'-', '+'}, {'.', '+'}, {'/', '+'},  {' ', '+'}, {'\t', '+'}, {'!', '+'},
               {'*', '+'}, {'&', '+'}, {'+', '+'}, {'a', 'a'},  {'0', '0'}, {':', ':'},  {QChar(0xE4), QChar(0xE4)},
               {'_', '_'}};
  for (const auto& c : cases)
    EXPECT_EQ(TTBCodeEdit::Translate(c.typed), c.becomes) << QString(c.typed).toStdString();

  add(1, "a", "Text A");
  add(1, "b", "Text B <Schülervorname>");
  add(1, "c", "Text C");
  klSchueler->Vorname = "Mia";
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBNummer&>(d);
    EXPECT_EQ(f.windowTitle(), "Textbaustein einfügen");
    EXPECT_EQ(f.lbSammlungID->text(), "Bausteinsammlung Nr. 1");
    EXPECT_FALSE(f.btnOK->isEnabled());
    key(f.edTBCode, Qt::Key_Return);  // an empty prompt cannot be confirmed
    EXPECT_EQ(f.result(), QDialog::Rejected);
    type(f.edTBCode, "a,b c");
    EXPECT_EQ(f.edTBCode->text(), "a+b+c");
    EXPECT_TRUE(f.btnOK->isEnabled());
    key(f.edTBCode, Qt::Key_Return);
    return f.result();
  });
  const TTBCodeText tb = klTextbausteine->GetTB();
  EXPECT_EQ(tb.Code, "a+b+c");
  EXPECT_EQ(tb.Text, "Text A Text B Mia Text C");
  EXPECT_EQ(klTextbausteine->ListeLetzteBausteine.value(0), "Text A Text B <Schülervorname> Text C");

  // Without the hint line the expanded text goes to the recent list; a cancel gives nothing.
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBNummer&>(d);
    EXPECT_TRUE(f.lbHinweis->text().isEmpty());
    type(f.edTBCode, "b");
    f.btnOK->click();
    return f.result();
  });
  EXPECT_EQ(klTextbausteine->GetTBString(), "Text B Mia");
  EXPECT_EQ(klTextbausteine->ListeLetzteBausteine.value(0), "Text B Mia");
  prompter.modal([](QDialog& d) {
    dynamic_cast<TfrmTBNummer&>(d).btnAbbrechen->click();
    return d.result();
  });
  EXPECT_EQ(klTextbausteine->GetTB().Code, "");
}

// ---- picker

TEST_F(TextbauFenster, ThePickerFiltersByAreaAndRatingAndReturnsTheTickedModulesThemselves) {
  add(1, "X", "Erstes X", "Deutsch", 1);
  add(1, "X", "Zweites X", "Mathe", 3);
  add(1, "", "Ohne Kürzel", "Mathe", 3);
  add(1, "a+b", "Mit Plus", "Mathe", 3);
  add(1, "R", "{\\rtf1\\ansi Fett}", "Deutsch", 3);
  add(2, "Y", "Andere Sammlung", "Deutsch", 3);
  add(1, "a", "nicht gemeint");
  klTextbausteine->SetSammlungen();
  klTextbausteine->SetFachbereiche();

  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBSelect&>(d);
    EXPECT_EQ(f.windowTitle(), "Textbausteine auswählen  [Bausteinsammlung Nr. 1]");
    EXPECT_EQ(f.Grid->rowCount(), 6);
    // Pressing 3 anywhere keeps only rating 3, ordered by area and code.
    key(f.cbBereich, Qt::Key_3, "3");
    EXPECT_EQ(f.cbTBWertung->currentText(), "3");
    EXPECT_EQ(column(f.Grid, TfrmTBSelect::colText),
              (QStringList{"[Textblock] R", "Ohne Kürzel", "Zweites X", "Mit Plus"}));
    EXPECT_EQ(column(f.Grid, TfrmTBSelect::colBereich), (QStringList{"Deutsch.3", "Mathe.3", "Mathe.3", "Mathe.3"}));
    // An area narrows further and turns its caption red.
    f.cbBereich->setCurrentIndex(f.cbBereich->findText("Mathe"));
    emit f.cbBereich->activated(f.cbBereich->currentIndex());
    EXPECT_EQ(f.Grid->rowCount(), 3);
    EXPECT_TRUE(f.lbBereich->styleSheet().contains("red"));
    for (int r = 0; r < 3; ++r) f.Grid->item(r, TfrmTBSelect::colM)->setCheckState(Qt::Checked);
    f.btnOK->click();
    return f.result();
  });
  const TTBCodeText tb = klTextbausteine->GetTBFromTable(false);
  EXPECT_EQ(tb.Code, "X+a+b");
  EXPECT_EQ(tb.Text, "Ohne Kürzel Zweites X Mit Plus");
  EXPECT_EQ(klTextbausteine->AWertung, 3);
  EXPECT_EQ(klTextbausteine->ABereich, "Mathe");

  // A double-click takes one row; a rich-text module's shown text goes to the recent list.
  klTextbausteine->ABereich.clear();
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBSelect&>(d);
    EXPECT_EQ(f.cbTBWertung->currentText(), "3");
    EXPECT_EQ(f.Grid->item(0, TfrmTBSelect::colKuerzel)->text(), "R");
    emit f.Grid->cellDoubleClicked(0, TfrmTBSelect::colText);
    return f.result();
  });
  EXPECT_EQ(klTextbausteine->GetTBTextFromTable(false), "{\\rtf1\\ansi Fett}");
  EXPECT_EQ(klTextbausteine->ListeLetzteBausteine.value(0), "[Textblock] R");

  // Another collection; Enter in the grid takes the current row; cancel gives nothing.
  klTextbausteine->ASammlungID = 2;
  klTextbausteine->SetFachbereiche();
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBSelect&>(d);
    EXPECT_EQ(column(f.Grid, TfrmTBSelect::colKuerzel), QStringList{"Y"});
    key(f.Grid, Qt::Key_Return);
    return f.result();
  });
  EXPECT_EQ(klTextbausteine->GetTBCodeFromTable(), "Y");
  prompter.modal([](QDialog& d) {
    dynamic_cast<TfrmTBSelect&>(d).btnAbbrechen->click();
    return d.result();
  });
  EXPECT_TRUE(klTextbausteine->GetTBFromTable(true).Text.isEmpty());

  // A rating no module has: an empty list and nothing to take over.
  klTextbausteine->ASammlungID = 1;
  klTextbausteine->AWertung = 9;
  klTextbausteine->SetFachbereiche();
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBSelect&>(d);
    EXPECT_FALSE(f.btnOK->isEnabled());
    EXPECT_EQ(f.Grid->rowCount(), 0);
    return int(QDialog::Rejected);
  });
  EXPECT_EQ(klTextbausteine->GetTBCodeFromTable(), "");
}

// ---- module editor

// Double quotes typed into a module become German marks, as in the remarks the module goes into.
TEST_F(TextbauFenster, TheEditorTypesGermanQuotes) {
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBEditEx&>(d);
    f.show();
    QApplication::setActiveWindow(&f);
    f.edText->setFocus();
    f.edText->clear();
    for (const QChar c : QStringLiteral("\"Gut\" sagt sie (\"sehr\")")) key(f.edText, c == QLatin1Char(' ') ? int(Qt::Key_Space) : 0, QString(c));
    EXPECT_EQ(f.edText->toPlainText(), QString::fromUtf8("„Gut“ sagt sie („sehr“)"));
    f.edText->clear();
    f.hide();
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(klTextbausteine->DLGTBNewFromText("", "", "Deutsch", 0, false));
}

TEST_F(TextbauFenster, TheEditorAcceptsOnlyWordCharactersInTheCodeAndSavesPlainTextWithoutFormat) {
  klTextbausteine->ABereich = "Deutsch";
  klTextbausteine->AWertung = 2;
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBEditEx&>(d);
    EXPECT_EQ(f.windowTitle(), "Neuen Textbaustein anlegen   [Bausteinsammlung Nr. 1]");
    EXPECT_TRUE(f.edCode->text().isEmpty());  // made from a text: the code starts empty
    EXPECT_EQ(f.edText->toPlainText(), "Ein Satz");
    // Typing starts at the code, which the module needs first.
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(QApplication::focusWidget(), f.edCode);
    EXPECT_FALSE(f.btnSpeichern->isEnabled());
    const struct {
      QString code;
      bool ok;
    } codes[] = {{"AV_1", true}, {"Übung", true}, {"straße", true}, {"a-b", false}, {"a b", false},
                 {"a+b", false}, {"à", false},    {"a.b", false}};
    for (const auto& c : codes) {
      f.edCode->clear();
      f.edCode->insert(c.code);
      EXPECT_EQ(f.edCode->text() == c.code, c.ok) << c.code.toStdString();
    }
    f.edCode->setText("AV1");
    EXPECT_TRUE(f.btnSpeichern->isEnabled());
    f.pmVariablen->actions().at(0)->menu()->actions().at(1)->trigger();  // <Schülervorname>
    EXPECT_TRUE(f.edText->toPlainText().contains("<Schülervorname>"));
    f.edSammlungID->setText("");  // empty: collection 1
    f.btnSpeichern->click();
    return f.result();
  });
  EXPECT_TRUE(klTextbausteine->DLGTBNewFromText("ALT", "Ein Satz", "Deutsch", 2, false));
  db::Query q(&dmData->DBConnection, "SELECT SammlungID, KZ, Fachbereich, Wertung, Format FROM Textbausteine");
  EXPECT_EQ(test::joinedRows(q), QStringList{"1|AV1|Deutsch|2|"});
  EXPECT_TRUE(klTextbausteine->GetTBText("AV1").contains("Ein Satz"));

  // Saving under the code of another module asks first; declined, the window stays open.
  add(1, "B", "Anderer");
  klTextbausteine->ABausteinLoadID(idOf("AV1"));
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBEditEx&>(d);
    EXPECT_EQ(f.windowTitle(), QString("Textbaustein %1 ändern   [Bausteinsammlung Nr. 1]").arg(idOf("AV1")));
    f.show();
    QApplication::setActiveWindow(&f);
    EXPECT_EQ(QApplication::focusWidget(), f.edText);  // a stored module starts at its text
    f.edCode->setText("B");
    f.btnSpeichern->click();
    EXPECT_FALSE(f.isVisible() && f.result() == QDialog::Accepted);
    f.btnAbbrechen->click();
    return f.result();
  });
  prompter.button(ui::mrNo);
  EXPECT_FALSE(klTextbausteine->DLGTBEdit(idOf("AV1"), false));
  EXPECT_EQ(klTextbausteine->GetTBText("B"), "Anderer");
}

// Escape or the close button after typing offers to save: "Abbrechen" keeps the window with the
// typing, "Nein" drops it, "Ja" saves (or keeps the window when the module has no code); untouched,
// the window closes without a question. The button "Abbrechen" drops the typing on purpose.
TEST_F(TextbauFenster, TheEditorOffersToSaveWhatWasTypedBeforeItCloses) {
  struct Fall {
    const char* name;
    const char* code;   // typed into the code, nullptr for nothing typed
    QList<int> answers;  // to the question(s), in order
    bool asked;
    bool staysOpen;     // after the first close
    const char* stored;  // the code stored afterwards, empty for none
  };
  const QList<Fall> faelle = {
      {"untouched", nullptr, {}, false, false, ""},
      {"kept, then dropped", "NEU", {ui::mrCancel, ui::mrNo}, true, true, ""},
      {"dropped", "NEU", {ui::mrNo}, true, false, ""},
      {"saved", "NEU", {ui::mrYes}, true, false, "NEU"},
      {"saved without a code", "", {ui::mrYes, ui::mrOk, ui::mrNo}, true, true, ""},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Textbausteine"));
    const int vorher = prompter.count();
    prompter.modal([&](QDialog& d) {
      auto& e = dynamic_cast<TfrmTBEditEx&>(d);
      int geschlossen = 0;
      QObject::connect(&e, &QDialog::finished, [&geschlossen] { ++geschlossen; });
      if (f.code) {
        type(e.edCode, "X");
        e.edCode->setText(f.code);
      }
      for (const int a : f.answers) prompter.button(a);
      e.reject();
      EXPECT_EQ(geschlossen == 0, f.staysOpen);
      if (f.staysOpen) {
        EXPECT_EQ(e.edCode->text(), QString(f.code));
        EXPECT_EQ(e.edText->toPlainText(), "Ein Satz");
        e.reject();  // with the remaining answers
        EXPECT_EQ(geschlossen, 1);
      }
      return e.result();
    });
    klTextbausteine->DLGTBNewFromText("", "Ein Satz", "Deutsch", 2, false);
    EXPECT_EQ(prompter.count() - vorher > 1, f.asked);  // the window itself counts once
    db::Query q(&dmData->DBConnection, "SELECT KZ FROM Textbausteine");
    EXPECT_EQ(test::joinedRows(q).join(","), f.stored);
  }
}

TEST_F(TextbauFenster, TheEditorKeepsAnAreaAndARatingItsListsLack) {
  // A module of another collection: its area is none of collection 1's, its rating above 9.
  add(1, "Arbeitsverhalten_gut1", "Eins", "Deutsch", 1);
  add(2, "Arbeitsverhalten_gut2", "Zwei", "Sachunterricht_Übergang", 12);
  klTextbausteine->ASammlungID = 1;
  klTextbausteine->ABausteinLoadID(idOf("Arbeitsverhalten_gut2", 2));
  const QStringList vorher = modules();
  const auto oeffnen = [&](const QString& text) {
    prompter.modal([text](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBEditEx&>(d);
      EXPECT_EQ(f.cbBereich->currentText(), "Sachunterricht_Übergang");
      EXPECT_EQ(f.cbTBWertung->currentText(), "12");
      if (text.isEmpty()) {
        f.btnAbbrechen->click();
      } else {
        f.edText->setPlainText(text);
        f.btnSpeichern->click();
      }
      return f.result();
    });
    return klTextbausteine->DLGTBEdit(idOf("Arbeitsverhalten_gut2", 2), false);
  };
  EXPECT_FALSE(oeffnen({}));
  EXPECT_EQ(modules(), vorher);
  EXPECT_TRUE(oeffnen("Zwei neu"));
  EXPECT_EQ(modules().last(), "2|Arbeitsverhalten_gut2|Zwei neu|Sachunterricht_Übergang|12");
}

TEST_F(TextbauFenster, ARichTextModuleIsEditedAsFormattedTextAndStaysRtf) {
  add(1, "R", "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Er ist {\\b flei\\'dfig}\\par und p\\u252?nktlich.\\par}", "D");
  const int id = idOf("R");
  klTextbausteine->ABausteinLoadID(id);
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBEditEx&>(d);
    EXPECT_EQ(f.edText->toPlainText(), "Er ist fleißig\nund pünktlich.");
    EXPECT_TRUE(f.edCode->isReadOnly());  // only the text may change here
    EXPECT_FALSE(f.cbBereich->isVisibleTo(&f));
    EXPECT_FALSE(f.edText->toPlainText().contains("rtf"));
    QTextCursor c(f.edText->document());
    c.movePosition(QTextCursor::End);
    f.edText->setTextCursor(c);
    f.edText->insertPlainText(" {Ende}");
    f.btnSpeichern->click();
    return f.result();
  });
  ASSERT_TRUE(klTextbausteine->DLGTBEdit(id, true));
  klTextbausteine->ABausteinLoadID(id);
  EXPECT_EQ(klTextbausteine->ABaustein.Format, "RTF");
  EXPECT_TRUE(klTextbausteine->ABaustein.Text.startsWith("{\\rtf1"));
  QTextDocument doc;
  RtfToDocument(klTextbausteine->ABaustein.Text, doc);
  EXPECT_EQ(doc.toPlainText(), "Er ist fleißig\nund pünktlich. {Ende}");
  // Bold survives the round trip.
  QTextCursor c(&doc);
  c.setPosition(9);
  EXPECT_GE(c.charFormat().fontWeight(), QFont::Bold);
  c.setPosition(3);
  EXPECT_LT(c.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(TextbauFenster, TheEditorKeepsItsFontSizeForTheRunWithinLimits) {
  const auto open = [this](int setTo) {
    int shown = 0;
    prompter.modal([&](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBEditEx&>(d);
      shown = f.eFontSize->value();
      EXPECT_EQ(f.edText->font().pointSize(), shown);
      f.eFontSize->setValue(setTo);
      EXPECT_EQ(f.edText->font().pointSize(), setTo);
      return int(QDialog::Rejected);
    });
    EXPECT_FALSE(klTextbausteine->DLGTBNewFromText("", "x", "", 0, false));
    return shown;
  };
  open(14);
  EXPECT_EQ(open(30), 14);
  EXPECT_EQ(open(11), 10);  // 30 lies outside what is taken over
  EXPECT_EQ(open(10), 11);
}

TEST_F(TextbauFenster, TheProgramsOwnModuleIsFiledUnderProgrammInCollectionOne) {
  add(3, "VV", "Versetzt.");
  klTextbausteine->ASammlungID = 3;
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBEditEx&>(d);
    EXPECT_EQ(f.edSammlungID->text(), "1");
    EXPECT_EQ(f.edCode->text(), "VV");
    f.edText->setPlainText("Wird versetzt.");
    f.cbBereich->setEditText("PROGRAMM");
    f.btnSpeichern->click();
    return f.result();
  });
  EXPECT_TRUE(klTextbausteine->DLGTBEditProgrammBaustein("VV"));
  EXPECT_EQ(modules(), QStringList{"1|VV|Wird versetzt.|PROGRAMM|0"});
}

TEST_F(TextbauFenster, AWordProcessorModuleKeepsItsTextWhenItsCodeChanges) {
  const QString wp = "<!WPTools_Format V=1/>Absatz";
  add(1, "W", wp, "D");
  klTextbausteine->ABausteinLoadID(idOf("W"));
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBEditEx&>(d);
    EXPECT_TRUE(f.edText->isReadOnly());
    EXPECT_TRUE(f.edText->toPlainText().startsWith("[Textblock] W"));
    f.edCode->setText("W2");
    f.btnSpeichern->click();
    return f.result();
  });
  EXPECT_TRUE(klTextbausteine->DLGTBEdit(idOf("W"), false));
  EXPECT_EQ(modules(), QStringList{"1|W2|" + wp + "|D|0"});
}

// ---- quick entry

TEST_F(TextbauFenster, QuickEntryConvertsTheKnownNamesAndStoresEachModuleOnce) {
  const struct {
    QString in, out;
  } cases[] = {
      {"[Vorname] kommt aus [Ort]", "<Schülervorname> kommt aus [Ort]"},
      {"[Nachname], [Name]", "<Schülername>, <Schülername>"},
      {"in [Folgeklasse] ab [Wiederbeginn]", "in <SchülerNeueStufe> ab <Konferenzdatum>"},
      {"[vorname] [Vorname", "[vorname] [Vorname"},
  };
  for (const auto& c : cases) EXPECT_EQ(TfrmTBImportTabelle::ConvertText(c.in), c.out);
  EXPECT_EQ(TfrmTBImportTabelle::ParseTable("a\tb\r\n\"x\ny\"\t\"q\"\"q\"\n"),
            (QList<QStringList>{{"a", "b"}, {"x\ny", "q\"q"}}));

  klTextbausteine->ASammlungID = 2;
  prompter.modal([this](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBImportTabelle&>(d);
    EXPECT_EQ(f.Grid->rowCount(), 99);
    f.Grid->setCurrentCell(0, f.ColumnAt(0));
    f.PasteTable("K1\tDeutsch\t[Vorname] liest gern.\t2\nK2\t\t[Name] rechnet.\tx\n\t\tohne Kürzel\t\n");
    // The area of the first module for all rows that have a text, wherever the caret stands.
    f.Grid->setCurrentCell(4, f.ColumnAt(0));
    prompter.button(ui::mrCustom1);
    f.BereichFuerAlle();
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    f.Uebernehmen();
    EXPECT_EQ(prompter.last().content, "1 Textbaustein wurde in die Bausteinsammlung 2 übernommen: 1 neu.\n\nNicht übernommen:\n"
                                       "Zeile 2: die Wertung \"x\" ist keine Zahl\nZeile 3: kein Kürzel");
    // The row stored leaves the grid; the rows kept back stay for mending, and the grid keeps its size.
    EXPECT_EQ(f.Grid->cellText(0, f.ColumnAt(0)), "K2");
    EXPECT_EQ(f.Grid->cellText(1, f.ColumnAt(2)), "ohne Kürzel");
    EXPECT_EQ(f.Grid->rowCount(), 99);
    // The module again: stored now, it is replaced only with a yes, and counted as replaced, not as new.
    f.Grid->setCurrentCell(2, f.ColumnAt(0));
    f.PasteTable("K1\tDeutsch\t[Vorname] liest gern.\t2\n");
    prompter.button(ui::mrCustom1).button(ui::mrCustom1).button(ui::mrOk);
    f.Uebernehmen();
    EXPECT_TRUE(prompter.anyContains("Vorhandene Textbausteine ersetzen?"));
    EXPECT_EQ(prompter.last().content, "1 Textbaustein wurde in die Bausteinsammlung 2 übernommen: 0 neu, 1 ersetzt "
                                       "(Kürzel schon vorhanden).\n\nNicht übernommen:\n"
                                       "Zeile 1: die Wertung \"x\" ist keine Zahl\nZeile 2: kein Kürzel");
    // The two rows kept back would go with the window: "Fertig" asks, "Nein" drops them.
    prompter.button(ui::mrNo);
    f.btnFertig->click();
    EXPECT_EQ(prompter.last().instruction, "Textbausteine übernehmen?");
    return f.result();
  });
  klTextbausteine->DLGImportTabelle();
  // A rating that is no number keeps its row back, as does a row without a code; both are named.
  EXPECT_EQ(modules(), (QStringList{"2|K1|<Schülervorname> liest gern.|Deutsch|2"}));
}

// Rows typed into the quick entry go only with a yes: Escape asks ("Abbrechen" keeps them, "Ja" takes
// them over). A stored module whose code differs only in letter case ("NEU1" for "neu1") is replaced
// only after a question that names it; "Abbrechen" there stores nothing and keeps the window.
TEST_F(TextbauFenster, QuickEntryAsksBeforeTypedRowsGoAndBeforeReplacingAModule) {
  add(1, "NEU1", "Alt");
  klTextbausteine->ASammlungID = 1;
  prompter.modal([&](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBImportTabelle&>(d);
    d.show();
    QApplication::setActiveWindow(&d);
    f.Grid->setFocus();
    f.Grid->setCellText(0, f.ColumnAt(0), "neu1");
    f.Grid->setCellText(0, f.ColumnAt(2), "Neu");
    prompter.button(ui::mrCancel);
    key(f.Grid, Qt::Key_Escape);
    EXPECT_EQ(prompter.last().instruction, "Textbausteine übernehmen?");
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(f.Grid->cellText(0, f.ColumnAt(0)), "neu1");
    // "Ja", then the question before replacing: "Abbrechen" stores nothing and keeps everything.
    prompter.button(ui::mrYes).button(ui::mrCancel);
    key(f.Grid, Qt::Key_Escape);
    EXPECT_EQ(prompter.last().instruction, "Vorhandene Textbausteine ersetzen?");
    EXPECT_TRUE(prompter.last().content.contains("\"neu1\" (Zeile 1)")) << prompter.last().content.toStdString();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(modules(), QStringList{"1|NEU1|Alt||0"});
    // "Ja" and "Ersetzen": stored, and the window closes with nothing left in it.
    prompter.button(ui::mrYes).button(ui::mrCustom1).button(ui::mrOk);
    key(f.Grid, Qt::Key_Escape);
    EXPECT_FALSE(d.isVisible());
    return f.result();
  });
  klTextbausteine->DLGImportTabelle();
  EXPECT_EQ(modules(), QStringList{"1|neu1|Neu||0"});
}

// A copied heading row is no module; codes that differ only in letter case are one module, which the
// user is told before anything is stored; the outcome names the collection and what was new.
TEST_F(TextbauFenster, QuickEntrySkipsTheHeadingsAndNamesCodesTwice) {
  add(1, "A1", "Alt");
  klTextbausteine->ASammlungID = 1;
  const QString tabelle = "Kürzel\tFachbereich\tText\nNEU1\tDeutsch\tEins\nneu1\tDeutsch\tZwei\nA1\t\tNeu\n";
  for (const bool ja : {false, true}) {
    prompter.modal([&](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBImportTabelle&>(d);
      f.Grid->setCurrentCell(0, f.ColumnAt(0));
      f.PasteTable(tabelle);
      prompter.button(ui::mrCustom1).button(ja ? ui::mrYes : ui::mrNo);
      // Then "A1", stored already, is replaced only with a yes.
      if (ja) prompter.button(ui::mrCustom1).button(ui::mrOk);
      f.Uebernehmen();
      if (ja) {
        EXPECT_TRUE(prompter.anyContains("\"A1\" (Zeile 4)"));
      }
      // Nothing taken over, the rows would go with the window: asked, and dropped.
      if (!ja) prompter.button(ui::mrNo);
      f.btnFertig->click();
      return f.result();
    });
    klTextbausteine->DLGImportTabelle();
    EXPECT_TRUE(prompter.anyContains("Mehrere Zeilen haben dasselbe Kürzel (Groß- und Kleinschreibung zählen nicht): "
                                     "\"NEU1\" (Zeilen 2, 3)."));
    if (!ja) {
      EXPECT_EQ(modules(), QStringList{"1|A1|Alt||0"});
    }
  }
  EXPECT_EQ(modules(), (QStringList{"1|A1|Neu||0", "1|neu1|Zwei|Deutsch|0"}));
  EXPECT_EQ(prompter.last().content,
            "2 Textbausteine wurden in die Bausteinsammlung 1 übernommen: 1 neu, 1 ersetzt (Kürzel schon vorhanden).");
  const struct {
    const char *kz, *text;
    bool ueberschrift;
  } zeilen[] = {{"Kürzel", "Text", true}, {"kz", " text ", true}, {"Kürzel", "Texte", false}, {"K1", "Text", false}};
  for (const auto& z : zeilen)
    EXPECT_EQ(TfrmTBImportTabelle::IstUeberschrift(z.kz, z.text), z.ueberschrift) << z.kz << "|" << z.text;
}

TEST_F(TextbauFenster, QuickEntryCarriesTheRememberedAreaIntoNewRows) {
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBImportTabelle&>(d);
    const int code = f.ColumnAt(0), area = f.ColumnAt(1);
    f.Grid->setCellText(0, area, "Sport");
    f.Grid->setCellText(1, code, "S1");
    EXPECT_EQ(f.NewCode, "Sport");
    EXPECT_EQ(f.Grid->cellText(1, area), "Sport");
    return int(QDialog::Accepted);
  });
  klTextbausteine->DLGImportTabelle();
}

// ---- table editor

class TBTabelle : public TextbauFenster {
 protected:
  void SetUp() override {
    TextbauFenster::SetUp();
    add(1, "A1", "Eins", "Deutsch", 0, true);
    add(1, "A2", "Zwei", "Deutsch", 2);
    add(1, "M1", "Drei", "Mathe", 0, true);
    add(2, "A1", "Andere Eins", "Deutsch", 0, true);
    add(2, "M9", "Andere", "Mathe");
    klTextbausteine->ASammlungID = 1;
  }
  // Runs the table editor with the handler, then "Beenden".
  void run(const std::function<void(TfrmTBTabelle&)>& handler) {
    prompter.modal([handler](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBTabelle&>(d);
      handler(f);
      f.btnBeenden->click();
      return f.result();
    });
    EXPECT_EQ(klTextbausteine->ShowTBTable(), "");
  }
  static void choose(QComboBox* box, const QString& text) {
    box->setCurrentIndex(box->findText(text));
    emit box->activated(box->currentIndex());
  }
};

// The window is worked by keys: every menu title and entry has its underlined letter, none twice in one
// menu; Alt+D opens "Datei" and F10 the first menu.
TEST_F(TBTabelle, TheMenusHaveTheirLettersAndOpenByKeys) {
  ui::installKeyRules();
  run([](TfrmTBTabelle& f) {
    const QStringList fehlt = test::menuMnemonicProblems(f.MainMenu->actions(), "Menüleiste");
    EXPECT_TRUE(fehlt.isEmpty()) << fehlt.join("\n").toStdString();

    f.show();
    QApplication::setActiveWindow(&f);
    f.Grid->setFocus();
    QMenu* datei = f.MainMenu->actions().value(0)->menu();
    ASSERT_NE(datei, nullptr);
    QKeyEvent altD(QEvent::KeyPress, Qt::Key_D, Qt::AltModifier, "d");
    QApplication::sendEvent(f.Grid, &altD);
    QCoreApplication::processEvents();
    EXPECT_TRUE(datei->isVisible());
    datei->hide();
    f.Grid->setFocus();
    key(f.Grid, Qt::Key_F10);
    QCoreApplication::processEvents();
    EXPECT_TRUE(datei->isVisible());
    datei->hide();
    f.hide();
  });
}

TEST_F(TBTabelle, TheListFollowsTheFiltersAndTheStatusCountsIt) {
  run([this](TfrmTBTabelle& f) {
    EXPECT_EQ(f.windowTitle(), "Textbausteinsammlung bearbeiten");
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), (QStringList{"A1", "A2", "M1"}));
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colBereich), (QStringList{"Deutsch", "Deutsch.2", "Mathe"}));
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colMark), (QStringList{"1", "0", "1"}));
    EXPECT_EQ(f.lbStatus->text(), "3  Textbausteine     [Bausteinsammlung Nr. 1]   " + KLProgName());
    // "Hilfe" shows the help text of the text modules.
    prompter.modal([](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmKLRTFMessageWPT");
      EXPECT_TRUE(d.windowTitle().endsWith(" - Hilfe"));
      d.accept();
      return d.result();
    });
    f.btnHilfe->click();
    choose(f.cbTBWertung, "2");
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"A2"});
    // The status says that the filter hides modules of the collection.
    EXPECT_EQ(f.lbStatus->text(),
              "1  Textbaustein (2 weitere durch Filter ausgeblendet)     [Bausteinsammlung Nr. 1]   " + KLProgName());
    choose(f.cbTBWertung, "0");
    choose(f.cbSammlung, "2");
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), (QStringList{"A1", "M9"}));
    choose(f.cbBereich, "Mathe");
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"M9"});
    // Arrow keys move about the list without opening the editor.
    key(f.Grid, Qt::Key_Down);
    key(f.Grid, Qt::Key_Up);
  });
  EXPECT_EQ(klTextbausteine->ASammlungID, 2);
  EXPECT_EQ(klTextbausteine->ABereich, "Mathe");

  // A collection number no module uses: the box shows its first entry, which becomes current.
  klTextbausteine->ASammlungID = 5;
  klTextbausteine->ABereich.clear();
  run([](TfrmTBTabelle& f) { EXPECT_EQ(f.cbSammlung->currentText(), "1"); });
  EXPECT_EQ(klTextbausteine->ASammlungID, 1);
}

// A new module cancelled in its editor adds nothing and the list stays on the module shown before,
// also in a collection without modules.
TEST_F(TBTabelle, ACancelledNewModuleAddsNothingAndKeepsTheModuleShown) {
  for (const int sammlung : {1, 3}) {
    SCOPED_TRACE(sammlung);
    klTextbausteine->ASammlungID = sammlung;
    const QStringList vorher = modules();
    run([&](TfrmTBTabelle& f) {
      if (f.Grid->rowCount() > 1) f.Grid->setCurrentCell(1, 0);
      const int zeilen = f.Grid->rowCount(), zeile = f.Grid->currentRow();
      prompter.modal([](QDialog& e) {
        e.findChild<QLineEdit*>("edCode")->setText("NEU");
        e.findChild<QPushButton*>("btnAbbrechen")->click();
        return e.result();
      });
      f.btnNeu->click();
      EXPECT_EQ(f.Grid->rowCount(), zeilen);
      EXPECT_EQ(f.Grid->currentRow(), zeile);
    });
    EXPECT_EQ(modules(), vorher);
  }
}

TEST_F(TBTabelle, BulkDeletionsStayInTheCollectionShown) {
  const int beeps = prompter.beeps();
  run([this](TfrmTBTabelle& f) {
    // Marked modules of collection 1 only.
    prompter.button(ui::mrCustom1);
    f.MarkierteLoeschen();
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"A2"});
  });
  EXPECT_EQ(modules(), (QStringList{"1|A2|Zwei|Deutsch|2", "2|A1|Andere Eins|Deutsch|0", "2|M9|Andere|Mathe|0"}));

  add(1, "M5", "Fünf", "Mathe");
  run([this](TfrmTBTabelle& f) {
    // The area entry is off while every area is shown.
    f.mnuLoeschen->popup(QPoint());
    EXPECT_FALSE(f.acBereichLoeschen->isEnabled());
    f.mnuLoeschen->hide();
    choose(f.cbBereich, "Mathe");
    prompter.button(ui::mrCustom1);
    f.BereichLoeschen();
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"A2"});
  });
  EXPECT_EQ(modules(), (QStringList{"1|A2|Zwei|Deutsch|2", "2|A1|Andere Eins|Deutsch|0", "2|M9|Andere|Mathe|0"}));

  run([this](TfrmTBTabelle& f) {
    prompter.button(ui::mrCustom2);  // Abbrechen
    f.SammlungLoeschen();
    EXPECT_EQ(f.Grid->rowCount(), 1);
    prompter.button(ui::mrCustom1);
    f.SammlungLoeschen();
    EXPECT_FALSE(f.Grid->isVisible() && f.Grid->rowCount() > 0);
    EXPECT_TRUE(f.lbStatus->text().startsWith("0  Textbausteine"));
  });
  EXPECT_EQ(modules(), (QStringList{"2|A1|Andere Eins|Deutsch|0", "2|M9|Andere|Mathe|0"}));
  EXPECT_EQ(prompter.beeps() - beeps, 3);  // each deletion beeps before it asks
}

TEST_F(TBTabelle, SingleActionsMarkDeleteAndEditTheSelectedModule) {
  run([this](TfrmTBTabelle& f) {
    f.Grid->setCurrentCell(1, 0);  // A2
    f.btnMarkieren->click();
    EXPECT_EQ(f.Grid->item(1, TfrmTBTabelle::colMark)->text(), "1");
    prompter.enter();
    f.Loeschen();
    EXPECT_TRUE(prompter.last().content.contains("Baustein <B>\"A2\"</B>"));
    EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);  // "Abbrechen"
    EXPECT_EQ(f.Grid->rowCount(), 3);
    // Ctrl held, on the delete button as on the Delete key, asks the same.
    f.Grid->setCurrentCell(0, 0);  // A1
    const int fragen = prompter.count("task");
    prompter.enter();
    clickWithCtrl(f.btnLoeschen);
    prompter.enter();
    QKeyEvent ctrlEntf(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
    QApplication::sendEvent(f.Grid, &ctrlEntf);
    EXPECT_EQ(prompter.count("task"), fragen + 2);
    EXPECT_EQ(f.Grid->rowCount(), 3);
    prompter.button(ui::mrCustom1);
    clickWithCtrl(f.btnLoeschen);
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), (QStringList{"A2", "M1"}));
    // Return on a module opens it in the editor.
    f.Grid->setCurrentCell(1, 0);
    prompter.modal([](QDialog& d) {
      auto& e = dynamic_cast<TfrmTBEditEx&>(d);
      EXPECT_EQ(e.edCode->text(), "M1");
      e.edText->setPlainText("Drei neu");
      e.btnSpeichern->click();
      return e.result();
    });
    key(f.Grid, Qt::Key_Return);
    EXPECT_EQ(f.Grid->item(1, TfrmTBTabelle::colText)->text(), "Drei neu");
    // A new module takes over the selected row's area and rating; the list keeps the filters the user set.
    f.Grid->setCurrentCell(0, 0);
    prompter.modal([](QDialog& d) {
      auto& e = dynamic_cast<TfrmTBEditEx&>(d);
      EXPECT_EQ(e.edCode->text(), "");
      EXPECT_EQ(e.cbBereich->currentText(), "Deutsch");
      EXPECT_EQ(e.cbTBWertung->currentText(), "2");
      e.edCode->setText("A3");
      e.edText->setPlainText("Vier");
      e.btnSpeichern->click();
      return e.result();
    });
    f.btnNeu->click();
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), (QStringList{"A2", "A3", "M1"}));
    EXPECT_EQ(f.cbBereich->currentIndex(), 0);
    EXPECT_EQ(f.cbTBWertung->currentIndex(), 0);
  });
  EXPECT_EQ(marked(), (QStringList{"1|A2|1", "1|A3|1", "1|M1|1", "2|A1|1", "2|M9|0"}));
}

// Keys typed into the list search its codes: letters and digits as one search from the text column too,
// nothing opens, no rating filter is set and none is kept; Return or F2 opens the module found. A rating
// chosen in its box turns its caption red, as an area does.
TEST_F(TBTabelle, KeysTypedIntoTheListSearchTheCodesAndSetNoFilter) {
  ui::installKeyRules();
  add(1, "MB", "Vier", "Mathe");
  const QStringList vorher = modules();
  run([this](TfrmTBTabelle& f) {
    f.show();
    QApplication::setActiveWindow(&f);
    f.Grid->setFocus();
    ASSERT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), (QStringList{"A1", "A2", "M1", "MB"}));
    f.Grid->setCurrentCell(0, TfrmTBTabelle::colText);
    const int fenster = prompter.count("modal");
    for (const auto& [taste, text] : {std::pair{int(Qt::Key_M), "m"}, std::pair{int(Qt::Key_1), "1"}})
      key(f.Grid, taste, text);
    EXPECT_EQ(f.Grid->currentRow(), 2);  // M1
    EXPECT_EQ(prompter.count("modal"), fenster);
    EXPECT_EQ(f.Grid->rowCount(), 4);
    EXPECT_EQ(f.cbTBWertung->currentIndex(), 0);
    EXPECT_EQ(klTextbausteine->AWertung, 0);
    EXPECT_FALSE(f.lbWertung->styleSheet().contains("red"));
    // Return opens the module found, F2 as well.
    for (const int taste : {int(Qt::Key_Return), int(Qt::Key_F2)}) {
      QString geoeffnet;
      prompter.modal([&](QDialog& d) {
        geoeffnet = dynamic_cast<TfrmTBEditEx&>(d).edCode->text();
        return int(QDialog::Rejected);
      });
      key(f.Grid, taste);
      EXPECT_EQ(geoeffnet, "M1") << taste;
    }
    choose(f.cbTBWertung, "2");
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"A2"});
    EXPECT_TRUE(f.lbWertung->styleSheet().contains("red"));
    choose(f.cbTBWertung, "0");
    EXPECT_FALSE(f.lbWertung->styleSheet().contains("red"));
    f.hide();
  });
  EXPECT_EQ(klTextbausteine->AWertung, 0);
  EXPECT_EQ(modules(), vorher);
}

// A new module outside the filters the user set does not change them; the status says it is hidden.
TEST_F(TBTabelle, ANewModuleKeepsTheFiltersAndTheStatusNamesWhatTheyHide) {
  run([this](TfrmTBTabelle& f) {
    choose(f.cbTBWertung, "2");
    ASSERT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"A2"});
    prompter.modal([](QDialog& d) {
      auto& e = dynamic_cast<TfrmTBEditEx&>(d);
      e.edCode->setText("M7");
      e.cbBereich->setEditText("Mathe");
      e.cbTBWertung->setCurrentIndex(e.cbTBWertung->findText("5"));
      e.edText->setPlainText("Sieben");
      e.btnSpeichern->click();
      return e.result();
    });
    f.btnNeu->click();
    EXPECT_EQ(f.cbTBWertung->currentText(), "2");
    EXPECT_EQ(f.cbBereich->currentIndex(), 0);
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), QStringList{"A2"});
    EXPECT_TRUE(f.lbStatus->text().startsWith("1  Textbaustein (3 weitere durch Filter ausgeblendet)"))
        << f.lbStatus->text().toStdString();
  });
  EXPECT_EQ(klTextbausteine->AWertung, 2);
  EXPECT_TRUE(modules().contains("1|M7|Sieben|Mathe|5"));
  // The picker opens with that filter and says the same.
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBSelect&>(d);
    EXPECT_EQ(f.cbTBWertung->currentText(), "2");
    EXPECT_EQ(f.Grid->rowCount(), 1);
    EXPECT_EQ(f.lbFilter->text(), "3 weitere durch Filter ausgeblendet");
    EXPECT_FALSE(f.lbFilter->isHidden());
    return int(QDialog::Rejected);
  });
  klTextbausteine->GetTBFromTable(false);
}

TEST_F(TBTabelle, ChangesNeedTheAdministratorPasswordAndAWritableFile) {
  klProg->PWAdmin = sys::hashPassword("adm");
  const QStringList before = marked();
  run([this](TfrmTBTabelle& f) {
    f.Grid->setCurrentCell(1, 0);
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    f.Markieren();
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    f.Loeschen();
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    f.MarkierteLoeschen();
  });
  EXPECT_EQ(marked(), before);

  klProg->PWAdmin.clear();
  klProg->ReadOnly = true;
  run([](TfrmTBTabelle& f) {
    EXPECT_EQ(f.windowTitle(), "Textbausteinsammlung bearbeiten  (schreibgeschützt)");
    EXPECT_FALSE(f.btnNeu->isEnabled());
    EXPECT_FALSE(f.mnuLoeschen->isEnabled());
    f.Grid->setCurrentCell(1, 0);
    f.Markieren();
    f.Loeschen();
    f.SammlungLoeschen();
    f.BereichUmbenennen();
    f.Schnelleingabe();
  });
  klProg->ReadOnly = false;
  EXPECT_EQ(marked(), before);
}

TEST_F(TBTabelle, AnAreaIsRenamedInTheCurrentCollectionAndACancelChangesNothing) {
  run([this](TfrmTBTabelle& f) {
    choose(f.cbBereich, "Deutsch");
    prompter.modal([](QDialog& d) {
      auto& r = dynamic_cast<TfrmBereichRename&>(d);
      EXPECT_EQ(r.eBezeichnungAlt->currentText(), "Deutsch");
      EXPECT_FALSE(r.btnAusfuehren->isEnabled());
      r.eBezeichnungNeu->setText("Deutsch");
      EXPECT_FALSE(r.btnAusfuehren->isEnabled());
      r.eBezeichnungNeu->setText("  Sprache ");
      EXPECT_TRUE(r.btnAusfuehren->isEnabled());
      r.btnAbbrechen->click();
      return r.result();
    });
    f.BereichUmbenennen();
    EXPECT_EQ(f.cbBereich->currentText(), "Deutsch");
    prompter.modal([](QDialog& d) {
      auto& r = dynamic_cast<TfrmBereichRename&>(d);
      r.eBezeichnungNeu->setText("  Sprache ");
      r.btnAusfuehren->click();
      return r.result();
    });
    f.BereichUmbenennen();
    EXPECT_EQ(f.cbBereich->currentText(), "Sprache");
  });
  EXPECT_EQ(modules(), (QStringList{"1|A1|Eins|Sprache|0", "1|A2|Zwei|Sprache|2", "1|M1|Drei|Mathe|0",
                                    "2|A1|Andere Eins|Deutsch|0", "2|M9|Andere|Mathe|0"}));
}

TEST_F(TBTabelle, MarkedModulesOfTheCollectionMoveToAnotherArea) {
  run([this](TfrmTBTabelle& f) {
    prompter.button(ui::mrCustom2);
    f.MarkierteVerschieben();
    prompter.button(ui::mrCustom1).text("  Lesen ");
    f.MarkierteVerschieben();
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colBereich), (QStringList{"Deutsch.2", "Lesen", "Lesen"}));
  });
  EXPECT_EQ(modules(), (QStringList{"1|A1|Eins|Lesen|0", "1|A2|Zwei|Deutsch|2", "1|M1|Drei|Lesen|0",
                                    "2|A1|Andere Eins|Deutsch|0", "2|M9|Andere|Mathe|0"}));
}

TEST_F(TBTabelle, AFileImportFillsTheCollectionShown) {
  const QString file = dir.file("Neu.tbs");
  TKLTextbaustein a;
  a.Code = "N1";
  a.Text = "Neu eins";
  a.Bereich = "Sport";
  ASSERT_TRUE(TKLTextbausteine::TBS_SaveToFile(file, {a}));
  run([&](TfrmTBTabelle& f) {
    prompter.file(file).modal(importDialog("1")).button(ui::mrOk);
    f.ImportDatei();
    EXPECT_EQ(prompter.last().content, "1 Textbaustein wurde aus der Datei \"Neu.tbs\" eingelesen.");
    EXPECT_EQ(column(f.Grid, TfrmTBTabelle::colKuerzel), (QStringList{"A1", "A2", "M1", "N1"}));
    // Emptying first needs a collection number: every collection is never deleted.
    prompter.file(file).modal(importDialog("", "", true)).button(ui::mrOk);
    f.ImportDatei();
    EXPECT_EQ(count(), 6);
    // The next file dialog starts in the folder used last.
    prompter.file("");
    f.ImportDatei();
    EXPECT_EQ(QDir(prompter.last().content.section('|', 0, 0)).absolutePath(), QDir(dir.file("")).absolutePath());
  });
}

// ---- list preview

TEST_F(TBTabelle, TheListPreviewPrintsTheFilteredModulesToPdf) {
  add(1, "R", "{\\rtf1\\ansi Fett}", "Deutsch", 0);
  for (int i = 0; i < 60; ++i)
    add(1, QString("L%1").arg(i, 2, 10, QChar('0')), QString("Langer Text Nummer %1 für die zweite Seite").arg(i), "Lesen", 4);
  klTextbausteine->SetSammlungen();
  klTextbausteine->SetFachbereiche();
  test::FakeOpener opener;
  const QString pdf = dir.file("Ausgabe/Textbausteine.pdf");
  QDir().mkpath(dir.file("Ausgabe"));
  prompter.modal([this](QDialog& d) {
    auto& w = dynamic_cast<TfrmTBPreviewFR&>(d);
    EXPECT_EQ(w.windowTitle(), "Textbausteinliste Druckvorschau");
    EXPECT_EQ(w.RowCount, 64);
    EXPECT_GT(w.preview()->pageCount(), 1);
    EXPECT_TRUE(w.preview()->deletePageAction()->isEnabled());
    choose(w.cbBereich, "Deutsch");
    EXPECT_EQ(w.RowCount, 3);
    EXPECT_EQ(w.statusText(), " 1  Seite");
    EXPECT_EQ(w.lbStatus1->text(), "3 Textbausteine");
    EXPECT_FALSE(w.preview()->deletePageAction()->isEnabled());
    choose(w.cbTBWertung, "2");
    EXPECT_EQ(w.RowCount, 1);
    choose(w.cbTBWertung, "0");
    w.findChild<QPushButton*>("btPdf")->click();
    EXPECT_NE(w.result(), QDialog::Accepted);  // the preview stays open for printing; closed here
    w.reject();
    return w.result();
  });
  prompter.file(pdf);
  klTextbausteine->PrintTBListe();
  EXPECT_EQ(klTextbausteine->ABereich, "Deutsch");
  EXPECT_EQ(opener.opened(), QStringList{pdf});
  const QString text = test::pdfText(pdf);
  EXPECT_TRUE(text.contains(QRegularExpression("Textbausteine\\s+Deutsch\\s+KLW-Programm"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("A2\\s+Zwei\\s+Deutsch\\s+2")));
  EXPECT_TRUE(text.contains(QRegularExpression("A1\\s+Eins\\s+Deutsch\\s*\\n")));
  EXPECT_TRUE(text.contains("[Textblock] R"));
  EXPECT_FALSE(text.contains("rtf1"));
  EXPECT_FALSE(text.contains("Drei"));
  EXPECT_TRUE(text.contains("Bausteinsammlung Nr. 1"));
  EXPECT_TRUE(text.contains("Seite 1"));
  EXPECT_TRUE(text.contains("Fachbereich"));
  EXPECT_EQ(test::pdfInfo(pdf, "Title"), "Textbausteinsammlung");
  EXPECT_EQ(test::pdfInfo(pdf, "Author"), "KLW");
  EXPECT_FALSE(klTextbausteine->QY.isOpen());

  // A collection no module uses is still offered as 1 and shows an empty list.
  klTextbausteine->DeleteAll(1);
  klTextbausteine->ASammlungID = 2;
  klTextbausteine->ABereich.clear();
  prompter.modal([](QDialog& d) {
    auto& w = dynamic_cast<TfrmTBPreviewFR&>(d);
    EXPECT_EQ(w.cbSammlung->itemText(0), "1");
    choose(w.cbSammlung, "1");
    EXPECT_EQ(w.RowCount, 0);
    EXPECT_EQ(w.statusText(), " 0  Seiten");
    EXPECT_EQ(w.lbStatus1->text(), "0 Textbausteine");
    return int(QDialog::Rejected);
  });
  klTextbausteine->PrintTBListe();
  EXPECT_EQ(klTextbausteine->ASammlungID, 1);
}

}  // namespace

namespace {

// A text-block choice field: its paragraph becomes the module chosen in the table, as it is stored.
TEST_F(TextbauFenster, ATextBlockChoiceFieldTakesTheChosenModuleForItsParagraph) {
  klTextbausteine->AddTBString("TBA", "<Er/Sie> lernt gern.", "", 0);
  wp::Document doc;
  QTextCursor c(doc.body());
  c.insertText("Erster Absatz");
  c.insertBlock();
  c.insertText("Vor ");
  doc.insertTextObject(c, "TEXTBLOCKAUSWAHLFELD", QString(), QString());
  c.insertText(" nach");
  c.insertBlock();
  c.insertText("Letzter");
  const wp::TextObject feld = doc.textObjects().value(0);
  doc.setModified(false);
  // Cancelled: nothing changes.
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(WPTTextblockAuswahl(doc, feld, false, nullptr));
  EXPECT_FALSE(doc.isModified());
  prompter.modal([](QDialog& d) {
    auto& f = dynamic_cast<TfrmTBSelect&>(d);
    for (int r = 0; r < f.Grid->rowCount(); ++r)
      if (f.Grid->item(r, TfrmTBSelect::colKuerzel)->text() == "TBA") emit f.Grid->cellDoubleClicked(r, TfrmTBSelect::colText);
    return f.result();
  });
  EXPECT_TRUE(WPTTextblockAuswahl(doc, feld, false, nullptr));
  EXPECT_EQ(wp::toPlainText(doc), "Erster Absatz\n<Er/Sie> lernt gern.\nLetzter");
  EXPECT_TRUE(doc.isModified());
  EXPECT_TRUE(doc.textObjects().isEmpty());
}

}  // namespace

// A module whose text just filled the text column showed its first and last line cut: its row kept the
// height measured before the scroll bar narrowed the column.
TEST_F(TBTabelle, EveryRowHoldsItsWrappedTextAtTheWindowsSize) {
  for (int i = 0; i < 60; ++i)
    add(1, QString("L%1").arg(i), QString("Wort ").repeated(20 + i).trimmed() + QString("i").repeated(i % 5 * 2), "Deutsch", 0, i % 3 == 0);
  run([](TfrmTBTabelle& f) {
    f.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QTableWidget* g = f.Grid;
    const QFontMetrics fm(g->font());
    for (int r = 0; r < g->rowCount(); ++r) {
      const bool mark = g->item(r, TfrmTBTabelle::colMark)->text() == "1";
      const int painted = g->columnWidth(TfrmTBTabelle::colText) - 1 - 8 - (mark ? 18 : 0);
      const QString text = g->item(r, TfrmTBTabelle::colText)->text();
      EXPECT_GE(g->rowHeight(r), fm.boundingRect(QRect(0, 0, painted, 1 << 20), Qt::AlignLeft | Qt::TextWordWrap, text).height())
          << g->item(r, TfrmTBTabelle::colKuerzel)->text().toStdString();
    }
    f.hide();
  });
}
