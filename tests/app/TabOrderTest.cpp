// The Tab order of the windows follows what the eye reads: each window is opened as the program opens
// it, and Tab is pressed through every page of it.
#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QComboBox>
#include <QMenuBar>
#include <QDialog>
#include <QTabWidget>
#include <functional>
#include <vector>

#include "core/Data.h"
#include "app/fOptions.h"
#include "core/KLEinstellungen.h"
#include "core/KLKennwortChange.h"
#include "core/fDBNew.h"
#include "exchange/fDatenaustausch.h"
#include "exchange/fNotensammlungExport.h"
#include "exchange/fSchuelerAbgang.h"
#include "exchange/fSchuelerExport.h"
#include "grades/fZeugnisnotenDX.h"
#include "school/fDatenLoeschen.h"
#include "school/fVSVersetzung.h"
#include "texts/fDLGTBExport.h"
#include "texts/fPrint.h"
#include "texts/fZeugnisformularFestlegen.h"
#include "windows/grades/fDLGFaecher.h"
#include "windows/grades/fNoteneingabe.h"
#include "windows/grades/fNotentabelle.h"
#include "school/KLDokumente.h"
#include "school/fDBFilter.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "windows/school/fDatenblatt.h"
#include "tests/core/DataFixture.h"
#include "platform/ui/KeyRules.h"
#include "tests/support/Mnemonics.h"
#include "tests/support/TabOrder.h"
#include "texts/KLTextbau.h"
#include "texts/fTBEditEx.h"
#include "texts/fTBImportTabelle.h"
#include "texts/fTBSelect.h"
#include "texts/fTBTabelle.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fWPDBText.h"
#include "texts/fWPTextBriefkopf.h"
#include "platform/db/Dataset.h"

namespace {

struct Fenster {
  const char* name;
  std::function<void()> oeffnen;
  // What the user does in the window before Tab is pressed through it.
  std::function<void(QDialog&)> einstellen = {};
};

class TabOrder : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Schueler (ID, Name, Vorname, Geschlecht, Klasse, EMail) VALUES (1, 'Beck', 'Anna', 'W', '5a', 'anna@example.org'), "
        "(2, 'Adler', 'Ben', 'M', '6b', NULL)"));
    dmData->tbSchueler.refresh();
  }

  // Opens each window as the program does and expects APruefen to find nothing wrong in it.
  void inJedemFenster(const std::vector<Fenster>& AFenster, const std::function<QStringList(QDialog&)>& APruefen);
};

// The first control of the window that Tab reaches.
QWidget* ersteTabStelle(QWidget& w) {
  for (QWidget* n = w.nextInFocusChain(); n && n != &w; n = n->nextInFocusChain())
    if (n->isVisibleTo(&w) && n->isEnabled() && (n->focusPolicy() & Qt::TabFocus) && !n->focusProxy()) return n;
  return nullptr;
}

// Calls APruefen on every page of the window as the user sees it: each tab page of each page control.
void aufJederSeite(QDialog& d, const std::function<void(const QString& seite)>& APruefen) {
  d.show();
  QApplication::setActiveWindow(&d);
  QCoreApplication::processEvents();
  const QList<QTabWidget*> seiten = d.findChildren<QTabWidget*>();
  if (seiten.isEmpty()) APruefen(d.objectName());
  for (QTabWidget* tabs : seiten)
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || !tabs->isVisibleTo(&d)) continue;
      tabs->setCurrentIndex(i);
      QCoreApplication::processEvents();
      APruefen(d.objectName() + "/" + tabs->tabText(i));
    }
}

// The steps against reading order on every page of the window.
// The window's frame around the pages counts too: the tab row above them, the buttons below.
QStringList falscheSchritte(QDialog& d) {
  QStringList falsch;
  aufJederSeite(d, [&](const QString& seite) {
    const QList<QPointer<QWidget>> kette = test::tabChain(d, ersteTabStelle(d));
    const QStringList schritte = test::stepsAgainstReading(kette);
    // A ring in reading order goes back once, from the last control to the first.
    if (schritte.size() > 1) {
      QStringList namen;
      for (const QPointer<QWidget>& w : kette) namen << test::controlName(w);
      falsch << seite + ": " + schritte.join("; ") + "\n    Tab: " + namen.join(", ");
    }
  });
  return falsch;
}

// On every page of the window: push buttons without an Alt letter of their own (beside the menu titles),
// and menu entries without one of their own in their menu.
QStringList fehlendeBuchstaben(QDialog& d) {
  QStringList falsch;
  QSet<QChar> titel;
  for (QMenuBar* leiste : d.findChildren<QMenuBar*>()) {
    if (!leiste->isVisibleTo(&d)) continue;
    falsch << test::menuMnemonicProblems(leiste->actions(), QStringLiteral("Menüleiste"));
    for (QAction* a : leiste->actions()) titel.insert(test::mnemonicOf(a->text()));
  }
  titel.remove(QChar());
  aufJederSeite(d, [&](const QString& seite) {
    for (const QString& knopf : test::buttonMnemonicProblems(d, titel)) falsch << seite + ": " + knopf;
  });
  return falsch;
}

// On every page of the window: the first text field gets its text typed again, then Alt with each
// button's letter at once. A letter that lands in the field instead of pressing its button is reported. The
// buttons do nothing meanwhile (their signals are held), so every one can be tried.
QStringList buchstabenImFeld(QDialog& d) {
  QStringList falsch;
  aufJederSeite(d, [&](const QString& seite) {
    QWidget* feld = nullptr;
    const auto text = [&] {
      if (auto* e = qobject_cast<QLineEdit*>(feld)) return e->text();
      if (auto* e = qobject_cast<QPlainTextEdit*>(feld)) return e->toPlainText();
      return qobject_cast<QTextEdit*>(feld)->toPlainText();
    };
    for (QWidget* w : d.findChildren<QWidget*>()) {
      if (!w->isVisible() || !w->isEnabled()) continue;
      auto* zeile = qobject_cast<QLineEdit*>(w);
      auto* block = qobject_cast<QPlainTextEdit*>(w);
      auto* reich = qobject_cast<QTextEdit*>(w);
      // A spin box's or a list's own line takes no free text.
      QWidget* um = w->parentWidget();
      if (zeile && (zeile->validator() || qobject_cast<QAbstractSpinBox*>(um) || qobject_cast<QComboBox*>(um))) continue;
      if (zeile && zeile->text().isEmpty()) continue;
      if ((zeile && !zeile->isReadOnly() && zeile->echoMode() == QLineEdit::Normal) || (block && !block->isReadOnly()) ||
          (reich && !reich->isReadOnly())) {
        feld = w;
        break;
      }
    }
    if (!feld) return;
    for (QPushButton* knopf : d.findChildren<QPushButton*>()) {
      const QChar b = test::mnemonicOf(knopf->text());
      if (b.isNull() || !knopf->isVisible() || !knopf->isEnabled()) continue;
      // The field's own text typed over it again (so that it stays valid), then Alt with the letter.
      feld->setFocus();
      const QString getippt = text();
      QKeyEvent alles(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
      QApplication::sendEvent(feld, &alles);
      {
        const QSignalBlocker halten(knopf);
        for (const QChar c : getippt) {
          QKeyEvent e(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
          QApplication::sendEvent(feld, &e);
        }
        QKeyEvent alt(QEvent::KeyPress, QKeySequence(QString(b.toUpper()))[0].key(), Qt::AltModifier, QString(b));
        QApplication::sendEvent(feld, &alt);
      }
      if (text() != getippt) falsch << seite + ": Alt+" + b + " für " + knopf->objectName() + " schrieb \"" + text() + '"';
      // A button with a menu opens it instead, as elsewhere.
      if (knopf->focusPolicy() & Qt::TabFocus && !knopf->menu() && QApplication::focusWidget() != knopf)
        falsch << seite + ": Alt+" + b + " drückte " + knopf->objectName() + " nicht";
    }
  });
  return falsch;
}

// Every window of the program, opened as the program opens it.
std::vector<Fenster> alleFenster() {
  // The grade entry at a subject (and at a pupil of a text subject).
  const auto fach = [](const QString& kz, int schueler) {
    return [kz, schueler](QDialog& d) {
      auto* faecher = d.findChild<QComboBox*>("cbFachauswahl");
      const int i = faecher->findText(kz + " = ", Qt::MatchStartsWith);
      ASSERT_GT(i, 0) << kz.toStdString();
      faecher->setCurrentIndex(i);
      emit faecher->activated(i);
      if (schueler < 0) return;
      auto* liste = d.findChild<QComboBox*>("cbSchueler");
      liste->setCurrentIndex(schueler);
      emit liste->activated(schueler);
    };
  };
  return {
      {"Datenblatt", [] {
         ASSERT_TRUE(dmData->tbSchueler.locate("ID", 1));
         TfrmDatenblatt frm;
         frm.execute();
       }},
      {"Datenblatt eines Schülers ohne E-Mail", [] {
         ASSERT_TRUE(dmData->tbSchueler.locate("ID", 2));
         TfrmDatenblatt frm;
         frm.execute();
       }},
      {"Erziehungsberechtigte", [] {
         ASSERT_TRUE(dmData->tbSchueler.locate("ID", 1));
         TfrmDatenErziehungsberechtigte frm;
         frm.execute();
       }},
      {"Schuldaten und Programmeinstellungen", [] {
         TfrmOptions frm;
         frm.execute();
       }},
      {"Datenfilter", [] {
         TfrmDBFilter frm;
         frm.execute();
       }},
      {"Notiz", [] { klDokumente->DLGNotiz(-1, 1, QStringLiteral("NOTIZ")); }},
      {"Neue Datei", [] {
         TfrmDBNew frm;
         frm.execute();
       }},
      {"Kennwort ändern", [] {
         TfrmKLKennwortChange frm;
         frm.execute(QStringLiteral("Schule.klwkd"), QStringLiteral("Kennwort ändern"));
       }},
      {"Noteneingabe", [] {
         TfrmNoteneingabe frm;
         frm.execute();
       }},
      {"Noteneingabe eines Fachs", [] {
         TfrmNoteneingabe frm;
         frm.execute();
       }, fach("MA", -1)},
      {"Noteneingabe eines Textfachs", [] {
         TfrmNoteneingabe frm;
         frm.execute();
       }, fach("Deutsch", 1)},
      {"Notentabelle", [] {
         TfrmNotentabelle frm;
         frm.Execute();
       }},
      {"Fächer", [] {
         TfrmDLGFaecher frm;
         frm.execute();
       }},
      {"Zeugnisnoten", [] {
         TfrmZeugnisnotenDX frm;
         frm.execute();
       }},
      {"Versetzung", [] {
         TfrmVSVersetzung frm;
         frm.execute();
       }},
      {"Daten löschen", [] {
         TfrmDatenLoeschen frm;
         frm.Execute(QStringLiteral("Schueler"), QString(), 0, QString());
       }},
      {"Abgang", [] {
         TfrmSchuelerAbgang frm;
         frm.execute();
       }},
      {"Datenaustausch", [] {
         TfrmDatenaustausch frm;
         frm.execute();
       }},
      {"Schülerdaten exportieren", [] {
         TfrmSchuelerExport frm;
         frm.Execute();
       }},
      {"Noten exportieren", [] {
         TfrmNotensammlungExport frm;
         frm.Execute();
       }},
      {"Textbausteine exportieren", [] {
         TfrmDLGTBExport frm;
         frm.execute(QString());
       }},
      {"Zeugnisformular festlegen", [] {
         TfrmZeugnisformularFestlegen frm;
         frm.Execute();
       }},
      {"Drucken", [] {
         TfrmPrint frm;
         frm.Execute(QString(), -1, false);
       }},
      {"Textbaustein bearbeiten", [] {
         TfrmTBEditEx frm;
         frm.Execute(-1, false);
       }},
      {"Textbausteinsammlung bearbeiten", [] {
         TfrmTBTabelle frm;
         frm.execute();
       }},
      {"Textbausteine aus Tabelle einfügen", [] { klTextbausteine->DLGImportTabelle(); }},
      {"Textbausteine auswählen", [] {
         TfrmTBSelect frm;
         frm.execute();
       }},
  };
}

void TabOrder::inJedemFenster(const std::vector<Fenster>& AFenster, const std::function<QStringList(QDialog&)>& APruefen) {
  for (const Fenster& f : AFenster) {
    SCOPED_TRACE(f.name);
    bool gezeigt = false;
    prompter.modal([&](QDialog& d) {
      gezeigt = true;
      if (f.einstellen) f.einstellen(d);
      const QStringList falsch = APruefen(d);
      EXPECT_TRUE(falsch.isEmpty()) << falsch.join("\n").toStdString();
      d.hide();
      return int(QDialog::Rejected);
    });
    f.oeffnen();
    EXPECT_TRUE(gezeigt);
  }
}

TEST_F(TabOrder, EveryWindowIsTabbedThroughInReadingOrder) {
  inJedemFenster(alleFenster(), falscheSchritte);
}

// Every button and menu entry a keyboard user meets is pressed by Alt with a letter of its own.
TEST_F(TabOrder, EveryButtonAndMenuEntryHasItsOwnAltLetter) {
  std::vector<Fenster> fenster = alleFenster();
  fenster.push_back({"Formulareditor", [] {
                       TfrmKLWPFormularEdit frm;
                       frm.execute(-1);
                     }});
  fenster.push_back({"Briefkopf", [] {
                       TfrmWPTextBriefkopf frm;
                       frm.execute("BRIEFKOPF-WPT");
                     }});
  inJedemFenster(fenster, fehlendeBuchstaben);
  // The word processor runs on its own; it is looked at as it is prepared.
  SCOPED_TRACE("Textverarbeitung");
  db::Dataset rows(&dmData->DBConnection);
  rows.setSelectSql("SELECT * FROM Schueler");
  ASSERT_TRUE(rows.open());
  TfrmWPDBText frm;
  frm.Vorbereiten(&rows, {}, {});
  const QStringList falsch = fehlendeBuchstaben(frm);
  EXPECT_TRUE(falsch.isEmpty()) << falsch.join("\n").toStdString();
  frm.Dokument().setModified(false);
  frm.hide();
}

// Alt with a button's letter right after typed text presses the button: no letter lands in the field.
TEST_F(TabOrder, AButtonsLetterAfterTypedTextPressesItInEveryWindow) {
  ui::installKeyRules();
  inJedemFenster(alleFenster(), buchstabenImFeld);
}

}  // namespace
