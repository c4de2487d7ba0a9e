// Where the program's file dialogs start: in the program's documents folder the first time, then in
// the folder last used for that kind of file, also in the next run; never in the working folder the
// program was started from.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <functional>
#include <memory>

#include "core/KLProg.h"
#include "core/Progini.h"
#include "exchange/fNotensammlungExport.h"
#include "exchange/fSchuelerExport.h"
#include "platform/ui/FileFolders.h"
#include "windows/school/fDatenblatt.h"
#include "tests/core/DataFixture.h"

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using test::child;

class Dateidialoge : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    ASSERT_TRUE(dmData->DBConnection.exec("INSERT INTO Schueler (ID, Name, Vorname, Klasse) VALUES (1, 'Beck', 'Anna', '5a')"));
    dmData->tbSchueler.refresh();
    LoadProgSettings();  // as the main window does at the start
    arbeitsordner = QDir::currentPath();
    QDir().mkpath(dir.file("Start"));
    QDir::setCurrent(dir.file("Start"));
  }
  void TearDown() override {
    QDir::setCurrent(arbeitsordner);
    DataFixture::TearDown();
  }
  QString arbeitsordner;

 public:
  // Runs a window: the handler presses the button that opens the file dialog, which is cancelled.
  void fenster(const std::function<void(QDialog&)>& AKnopf) {
    prompter.modal([AKnopf](QDialog& d) {
      AKnopf(d);
      return int(QDialog::Rejected);
    });
    prompter.file({});
  }
  test::ScriptedPrompter& skript() { return prompter; }
};

struct Dialog {
  const char* name;
  std::function<void(Dateidialoge&)> oeffnen;  // opens the dialog once and answers it with cancel
};

}  // namespace

TEST_F(Dateidialoge, StartInTheDocumentsFolderThenInTheLastFolderOfTheirKind) {
  // (The data file's own dialogs start in the data folder by design: tests/school/DataTest.)
  const Dialog dialoge[] = {
      {"Zeugnisdaten exportieren",
       [](Dateidialoge& t) {
         t.fenster([](QDialog& d) { child<QPushButton>(d, "btnSpeichern")->click(); });
         TfrmNotensammlungExport frm;
         frm.Execute();
       }},
      {"Schülerdaten exportieren",
       [](Dateidialoge& t) {
         t.fenster([](QDialog& d) { child<QPushButton>(d, "btSpeichern")->click(); });
         TfrmSchuelerExport frm;
         frm.Execute();
       }},
      {"Foto einfügen",
       [](Dateidialoge& t) {
         TfrmDatenblatt frm;
         t.skript().modal([](QDialog&) { return int(QDialog::Rejected); }).file({});
         frm.execute();
         frm.findChild<QAction*>("mnuFotoLaden")->trigger();
       }},
  };
  const QString dokumente = QDir::cleanPath(klProg->DataDir());
  ASSERT_TRUE(dokumente.startsWith(documents));
  const QString zuletzt = dir.file("Zuletzt");
  QDir().mkpath(zuletzt);
  for (const Dialog& d : dialoge) {
    SCOPED_TRACE(d.name);
    // First use: the program's documents folder, not the working folder.
    d.oeffnen(*this);
    ASSERT_FALSE(prompter.shown().empty());
    const ui::Shown erster = prompter.last();
    EXPECT_EQ(erster.content.section('|', 0, 0), dokumente);

    // A file chosen in another folder: that folder next time, for dialogs of the same kind of file.
    ui::FileDialog gleicheArt;
    gleicheArt.filter = erster.instruction;
    ui::rememberFolder(gleicheArt, zuletzt + "/Datei", false);
    d.oeffnen(*this);
    EXPECT_EQ(prompter.last().content.section('|', 0, 0), zuletzt);
    // Other kinds of file keep their own folder.
    ui::FileDialog andereArt;
    andereArt.filter = "Andere (*.anders)";
    EXPECT_EQ(ui::withStartFolder(andereArt).directory, dokumente);
  }
}

// The folders are kept in the machine-level settings: a dialog of the next run starts there too, a
// folder that is gone no longer counts, and a caller's own existing folder comes first.
TEST_F(Dateidialoge, TheLastFolderOutlivesTheRunAndAGoneOneIsForgotten) {
  const QString ordner = dir.file("Export");
  QDir().mkpath(ordner);
  ui::FileDialog pdf;
  pdf.filter = "PDF-Dateien (*.pdf);;Alle Dateien (*)";
  prompter.file(ordner + "/Liste.pdf");
  EXPECT_EQ(ui::prompter().saveFileName(pdf), ordner + "/Liste.pdf");
  EXPECT_EQ(userSettings()->value("Dateidialoge/pdf").toString(), ordner);

  ui::FileDialog eigene = pdf;
  eigene.directory = dir.file("Start");
  EXPECT_EQ(ui::withStartFolder(eigene).directory, dir.file("Start"));
  eigene.directory = "relativ";  // a relative folder would be read from the working folder
  EXPECT_EQ(ui::withStartFolder(eigene).directory, ordner);

  QDir(ordner).removeRecursively();
  EXPECT_EQ(ui::withStartFolder(pdf).directory, QDir::cleanPath(klProg->DataDir()));
  // A cancelled dialog keeps nothing.
  prompter.file({});
  EXPECT_EQ(ui::prompter().openFileName(pdf), QString());
  EXPECT_EQ(userSettings()->value("Dateidialoge/pdf").toString(), ordner);
}
