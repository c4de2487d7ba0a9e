// The Tab order of the windows follows what the eye reads: each window is opened as the program opens
// it, and Tab is pressed through every page of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTabWidget>
#include <functional>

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
#include "tests/support/TabOrder.h"
#include "texts/KLTextbau.h"
#include "texts/fTBEditEx.h"
#include "texts/fTBImportTabelle.h"
#include "texts/fTBSelect.h"
#include "texts/fTBTabelle.h"

namespace {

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
};

// The first control of the window that Tab reaches.
QWidget* ersteTabStelle(QWidget& w) {
  for (QWidget* n = w.nextInFocusChain(); n && n != &w; n = n->nextInFocusChain())
    if (n->isVisibleTo(&w) && n->isEnabled() && (n->focusPolicy() & Qt::TabFocus) && !n->focusProxy()) return n;
  return nullptr;
}

// The steps against reading order on every page of the window (each tab page of each page control).
// The window's frame around the pages counts too: the tab row above them, the buttons below.
QStringList falscheSchritte(QDialog& d) {
  d.show();
  QApplication::setActiveWindow(&d);
  QCoreApplication::processEvents();
  QStringList falsch;
  const auto pruefen = [&](const QString& seite) {
    const QList<QPointer<QWidget>> kette = test::tabChain(d, ersteTabStelle(d));
    const QStringList schritte = test::stepsAgainstReading(kette);
    // A ring in reading order goes back once, from the last control to the first.
    if (schritte.size() > 1) {
      QStringList namen;
      for (const QPointer<QWidget>& w : kette) namen << test::controlName(w);
      falsch << seite + ": " + schritte.join("; ") + "\n    Tab: " + namen.join(", ");
    }
  };
  const QList<QTabWidget*> seiten = d.findChildren<QTabWidget*>();
  if (seiten.isEmpty()) pruefen(d.objectName());
  for (QTabWidget* tabs : seiten)
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || !tabs->isVisibleTo(&d)) continue;
      tabs->setCurrentIndex(i);
      QCoreApplication::processEvents();
      pruefen(d.objectName() + "/" + tabs->tabText(i));
    }
  return falsch;
}

TEST_F(TabOrder, EveryWindowIsTabbedThroughInReadingOrder) {
  struct Fenster {
    const char* name;
    std::function<void()> oeffnen;
    // What the user does in the window before Tab is pressed through it.
    std::function<void(QDialog&)> einstellen = {};
  };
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
  const Fenster fenster[] = {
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
  for (const Fenster& f : fenster) {
    SCOPED_TRACE(f.name);
    bool gezeigt = false;
    prompter.modal([&](QDialog& d) {
      gezeigt = true;
      if (f.einstellen) f.einstellen(d);
      const QStringList falsch = falscheSchritte(d);
      EXPECT_TRUE(falsch.isEmpty()) << falsch.join("\n").toStdString();
      d.hide();
      return int(QDialog::Rejected);
    });
    f.oeffnen();
    EXPECT_TRUE(gezeigt);
  }
}

}  // namespace
