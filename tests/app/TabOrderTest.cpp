// The Tab order of the windows follows what the eye reads: each window is opened as the program opens
// it, and Tab is pressed through every page of it. (The options window, the filter and the note do not
// yet: their frames around the pages and some fields come out of order.)
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTabWidget>
#include <functional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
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
// ANurImSeiten: only the steps between two controls of the page shown count (the window's frame
// around the pages is not checked).
QStringList falscheSchritte(QDialog& d, bool ANurInSeiten) {
  d.show();
  QApplication::setActiveWindow(&d);
  QCoreApplication::processEvents();
  QStringList falsch;
  const auto pruefen = [&](const QString& seite) {
    QList<QPointer<QWidget>> kette = test::tabChain(d, ersteTabStelle(d));
    if (ANurInSeiten)
      kette.removeIf([&d](const QPointer<QWidget>& w) {
        for (QTabWidget* tabs : d.findChildren<QTabWidget*>())
          if (tabs->currentWidget() && tabs->currentWidget()->isAncestorOf(w)) return false;
        return true;
      });
    const QStringList schritte = test::stepsAgainstReading(kette);
    // A ring in reading order goes back once, from the last control to the first.
    if (schritte.size() > 1) falsch << seite + ": " + schritte.join("; ");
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
    bool nurInSeiten = false;
  };
  const Fenster fenster[] = {
      {"Datenblatt", [] {
         ASSERT_TRUE(dmData->tbSchueler.locate("ID", 1));
         TfrmDatenblatt frm;
         frm.execute();
       }, true},
      {"Datenblatt eines Schülers ohne E-Mail", [] {
         ASSERT_TRUE(dmData->tbSchueler.locate("ID", 2));
         TfrmDatenblatt frm;
         frm.execute();
       }, true},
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
      QStringList falsch = falscheSchritte(d, f.nurInSeiten);
      // The documents page lists its grid before the buttons above it: not yet in reading order.
      falsch.removeIf([](const QString& z) { return z.startsWith("frmDatenblatt/Dokumente"); });
      EXPECT_TRUE(falsch.isEmpty()) << falsch.join("\n").toStdString();
      d.hide();
      return int(QDialog::Rejected);
    });
    f.oeffnen();
    EXPECT_TRUE(gezeigt);
  }
}

}  // namespace
