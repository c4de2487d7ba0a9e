// The exchange window, its import dialog and previews, and the data-file chooser, driven through the
// prompt seam as a user would.

#include <QCheckBox>
#include <QCoreApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

#include "core/KLEinstellungen.h"
#include "app/fMain.h"
#include "exchange/fDatenaustausch.h"
#include "exchange/fDatenaustauschDLGImport.h"
#include "exchange/fImportKLWKladdedatei.h"
#include "exchange/fNotensammlungImport.h"
#include "exchange/fSchuelerImport.h"
#include "platform/media/Sound.h"
#include "platform/sys/PasswordHash.h"
#include "tests/exchange/AustauschFixture.h"
#include "tests/support/SmallDisk.h"
#include "texts/fKLPreviewFR.h"

namespace {

using test::child;

// Each test starts on the seeded exchange fixture with a fresh pupil table. Answers to prompts are
// queued on prompter before the window runs.
class Fenster : public test::AustauschFixture {
 protected:
  void SetUp() override {
    AustauschFixture::SetUp();
    // If the base setup failed fatally, seeding is skipped; the test has already failed.
    if (HasFatalFailure()) return;
    seed();
    dmData->tbSchueler.refresh();
    // Several tests expect media::soundSource() to be empty when nothing played. Stopping the
    // sound here and in TearDown keeps an earlier test's signal out of that check.
    media::stopSound();
  }
  void TearDown() override {
    media::stopSound();
    AustauschFixture::TearDown();
  }

  // Runs the window; AInside fills and presses its controls, then it is closed with "Schließen".
  // AFolgen queues the answers to the prompts the window shows meanwhile.
  void fenster(const std::function<void(TfrmDatenaustausch&)>& AInside, const std::function<void()>& AFolgen = {},
               const QString& AFachKZ = {}) {
    // The window's own handler is queued first because the window is the first modal shown. The
    // answers from AFolgen are queued after it and are used while AInside runs.
    prompter.modal([AInside](QDialog& d) {
      auto& w = dynamic_cast<TfrmDatenaustausch&>(d);
      AInside(w);
      // Closing explicitly ends the modal run, so the handler can return the window's result.
      w.btClose->click();
      return w.result();
    });
    if (AFolgen) AFolgen();
    TfrmDatenaustausch frm;
    frm.execute(AFachKZ);
  }

  // Answers the selection dialog: AChoose ticks parts, then "Weiter" and "Daten einlesen".
  std::function<int(QDialog&)> dialog(const std::function<void(TfrmDatenaustauschDLGImport&)>& AChoose) {
    // The dialog opens on page 0 with "Weiter". The first click moves it to the selection page,
    // where OK reads "Daten einlesen" and stays disabled until a part is ticked. If AChoose leaves
    // nothing ticked, the dialog is rejected instead.
    return [AChoose](QDialog& d) {
      auto& dlg = dynamic_cast<TfrmDatenaustauschDLGImport&>(d);
      EXPECT_EQ(dlg.pgc->currentIndex(), 0);
      EXPECT_EQ(dlg.btnOK->text(), "Weiter");
      dlg.btnOK->click();
      EXPECT_EQ(dlg.btnOK->text(), "Daten einlesen");
      EXPECT_FALSE(dlg.btnOK->isEnabled());  // nothing ticked yet
      AChoose(dlg);
      if (dlg.btnOK->isEnabled()) dlg.btnOK->click();
      else dlg.reject();
      return dlg.result();
    };
  }
};

// No password is set, so saving first asks the privacy question. It is answered with the first
// custom button and then with the file name, and the file is written unencrypted.
TEST_F(Fenster, SavingWithoutPasswordAsksFirstThenWritesAPlainFile) {
  const QString datei = dir.file("Stick/KDDaten_2023-1_Mü.klwdat");
  QDir().mkpath(dir.file("Stick"));
  QString vorschlag, log;
  fenster([&](TfrmDatenaustausch& w) {
    EXPECT_EQ(w.windowTitle(), klProg->PName);
    EXPECT_EQ(w.cbNotensammlung->text(), " Notensammlung 1. Halbjahr 2023/2024");
    EXPECT_TRUE(w.lbAnzSchueler->text().startsWith("Daten für 2 Schüler"));
    EXPECT_TRUE(w.cbSchuelerdaten->isChecked());
    w.cbNotensammlung->setChecked(true);
    w.eErstellername->setText("Mü");
    w.btSave->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tbsMessage);
    log = w.eMessage->toPlainText();
  }, [&] { prompter.button(ui::mrCustom1).file(datei); });
  const auto& shown = prompter.shown();
  // The first task prompt must be the privacy question, and the prompt right after it must be the
  // save dialog. So the question comes before the file is chosen.
  const auto task = std::find_if(shown.begin(), shown.end(), [](const ui::Shown& x) { return x.kind == "task"; });
  ASSERT_NE(task, shown.end());
  EXPECT_EQ(task->instruction, "Hinweis Datenschutz");
  EXPECT_EQ(task->defaultButton, ui::mrCustom2);
  EXPECT_EQ((task + 1)->kind, "save");
  EXPECT_TRUE(test::isPlainSqlite(datei));
  EXPECT_TRUE(log.contains("--- SPEICHERN: KDDaten_2023-1_Mü.klwdat ---\nDateiinfo gespeichert\n[Schueler]\nSchülerdaten: Beispiel, Ben 30.11.2011"));
  EXPECT_TRUE(log.contains("Notensammlung gespeichert (3)")) << log.toStdString();
  EXPECT_TRUE(log.endsWith("--- E N D E ---\n"));
  // The signal sound plays only after a successful save; the failing tests below expect an empty
  // source.
  EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
}

// Saved again onto a stick that has run full: the earlier file stays whole, and one message says the
// stick is full, naming it, without a code or SQLite's English.
TEST_F(Fenster, SavingOntoAFullStickKeepsTheEarlierFileAndSaysSo) {
  // The stick is a 4 MiB tmpfs. Where none can be mounted, the test is skipped rather than failed.
  test::SmallDisk stick(4 * 1024 * 1024);
  if (!stick.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString datei = stick.file("KDDaten_2023-1.klwdat");
  const auto speichern = [&](bool AVoll) {
    fenster([&](TfrmDatenaustausch& w) {
      w.cbNotensammlung->setChecked(true);
      w.ePasswort->setText("pw");
      w.ePasswortWDH->setText("pw");
      w.btSave->click();
    }, [&] {
      prompter.file(datei);
      if (AVoll) prompter.button(ui::mrOk);
    });
  };
  speichern(false);
  ASSERT_TRUE(QFileInfo::exists(datei));
  const QByteArray vorher = test::bytesOf(datei);
  ASSERT_TRUE(stick.fill(8 * 1024));
  // Prompts shown during the first save are skipped, so only messages from the second save are
  // counted.
  const size_t von = prompter.shown().size();
  speichern(true);
  EXPECT_EQ(test::bytesOf(datei), vorher);
  QStringList meldungen;
  for (size_t i = von; i < prompter.shown().size(); ++i)
    if (prompter.shown()[i].kind == "message") meldungen << prompter.shown()[i].content;
  // Exactly one message may appear. It must name the stick's native path once and must contain
  // neither the database error code nor English text.
  ASSERT_EQ(meldungen.size(), 1) << meldungen.join("\n|\n").toStdString();
  EXPECT_TRUE(meldungen[0].startsWith("Die Datenaustauschdatei \"KDDaten_2023-1.klwdat\" wurde nicht gespeichert; eine "
                                      "frühere Datei dieses Namens ist unverändert."))
      << meldungen[0].toStdString();
  EXPECT_EQ(meldungen[0].count(QStringLiteral("Auf dem Datenträger von \"%1\" ist kein Platz mehr frei")
                                   .arg(QDir::toNativeSeparators(stick.path()))),
            1)
      << meldungen[0].toStdString();
  EXPECT_FALSE(meldungen[0].contains("Datenbankfehler"));
  EXPECT_FALSE(meldungen[0].contains("disk"));
  // Only the earlier file may remain on the stick; no second file is left beside it.
  EXPECT_EQ(QDir(stick.path()).entryList(QDir::Files), QStringList{"KDDaten_2023-1.klwdat"});
}

// The first save has no password, so it asks the privacy question. Enter picks its default, which
// cancels. The second save has differing passwords, so a message appears and is answered OK. In
// both cases the export page stays.
TEST_F(Fenster, PrivacyQuestionCancelledOrPasswordsDifferingWritesNothing) {
  fenster([&](TfrmDatenaustausch& w) {
    w.btSave->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tbsExport);
    w.ePasswort->setText("eins");
    w.ePasswortWDH->setText("zwei");
    w.btSave->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tbsExport);
  }, [&] { prompter.enter().button(ui::mrOk); });  // "Abbrechen" is the privacy question's default
  EXPECT_TRUE(prompter.anyContains("stimmen nicht überein"));
  EXPECT_EQ(prompter.count("save"), 0);
  EXPECT_EQ(media::soundSource(), "");
}

// With an administrator password set, every save asks for it first. The wrong answer gets a
// message and leaves the export page in place. The right one leads to the file dialog.
TEST_F(Fenster, NothingLeavesTheFileWithoutTheAdministratorPassword) {
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  const QString datei = dir.file("raus.klwdat");
  fenster([&](TfrmDatenaustausch& w) {
    w.ePasswort->setText("x");
    w.ePasswortWDH->setText("x");
    w.btSave->click();  // wrong administrator password
    EXPECT_EQ(w.pgc->currentWidget(), w.tbsExport);
    w.btSave->click();  // the right one
  }, [&] {
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    prompter.modal(test::typePassword("Schulleitung")).file(datei);
  });
  EXPECT_EQ(prompter.count("save"), 1);
  EXPECT_TRUE(QFile::exists(datei));
  // The file password "x" was given, so the written file is not plain SQLite.
  EXPECT_FALSE(test::isPlainSqlite(datei));
}

// The file is written with password "richtig" and read into an empty target file with a wrong one.
// Two messages follow, each answered OK.
TEST_F(Fenster, AWrongFilePasswordIsReportedAndReadsNothing) {
  const QString datei = schreiben("geheim.klwdat", "richtig", atSchueler);
  wechseln("ziel.klwkd");
  fenster([](TfrmDatenaustausch& w) { w.btImport->click(); },
          [&] { prompter.file(datei).modal(test::filePassword("falsch")).button(ui::mrOk).button(ui::mrOk); });
  EXPECT_TRUE(prompter.anyContains("Datenbankfehler 26"));
  EXPECT_TRUE(prompter.anyContains("Die Datei \"geheim.klwdat\" kann nicht geöffnet werden."));
  // The target file started without pupils and still has none.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 0);
}

// The fixture has grades only in 2023/2024, so only that school year ticks the grade part when the
// window opens with subject "DE".
TEST_F(Fenster, ASubjectKeyTicksTheGradePartWhenTheTermHasGrades) {
  for (const char* schuljahr : {"2023/2024", "2030/2031"}) {
    klSchule->Schuljahr = schuljahr;
    bool noten = true;
    fenster([&](TfrmDatenaustausch& w) { noten = w.cbNotensammlung->isChecked(); }, {}, "DE");
    EXPECT_EQ(noten, QString(schuljahr) == "2023/2024") << schuljahr;
  }
}

// No pupil matches the filter, so the three pupil-dependent parts are off and disabled. Saving
// becomes possible only after another part is ticked.
TEST_F(Fenster, WithoutPupilsOnlyTheOtherPartsCanBeSaved) {
  dmData->ADBFilterStr = "Name: Niemand";
  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(SuchtextToSQL(dmData->ADBFilterStr, "")));
  fenster([&](TfrmDatenaustausch& w) {
    for (QCheckBox* cb : {w.cbSchuelerdaten, w.cbNotensammlung, w.cbDokumente}) {
      EXPECT_FALSE(cb->isChecked());
      EXPECT_FALSE(cb->isEnabled());
    }
    EXPECT_FALSE(w.btSave->isEnabled());
    w.cbFormulare->setChecked(true);
    EXPECT_TRUE(w.btSave->isEnabled());
  }, {}, "DE");
}

// The file holds every part, encrypted. Pupils and grades are ticked and the second subject is
// unticked, so only the two DE grade rows arrive and no documents.
TEST_F(Fenster, ReadingAnEncryptedFileThroughTheDialog) {
  const QString datei = schreiben("geheim.klwdat", "Kennwort", alles().Teile);
  wechseln("ziel.klwkd");
  dmData->tbSchueler.refresh();
  QString info, titel, log;
  const auto auswahl = dialog([&](TfrmDatenaustauschDLGImport& d) {
    titel = d.lbTitle->text();
    info = d.eText->toPlainText();
    EXPECT_TRUE(d.cbImportFormulare->isEnabled());  // written by this program
    d.cbImportSchuelerdaten->setChecked(true);
    EXPECT_TRUE(d.cbSchuelerUpdateArt->isVisible() || d.cbSchuelerUpdateArt->isVisibleTo(&d));
    d.cbImportNotensammlung->setChecked(true);
    ASSERT_EQ(d.clImportFelder->count(), 2);
    EXPECT_EQ(d.clImportFelder->item(0)->text(), "2023-1 DE");
    d.clImportFelder->item(1)->setCheckState(Qt::Unchecked);  // MA stays out
  });
  fenster([&](TfrmDatenaustausch& w) {
    w.pgc->setCurrentWidget(w.tbsImport);
    w.btImport->click();
    log = w.eMessage->toPlainText();
  }, [&] { prompter.file(datei).modal(test::filePassword("Kennwort")).modal(auswahl); });
  EXPECT_EQ(titel, "Datenaustauschdatei einlesen  (geheim.klwdat)");
  EXPECT_TRUE(info.startsWith("geheim.klwdat\n\nDatenbank: quelle.klwkd")) << info.toStdString();
  EXPECT_TRUE(log.startsWith("--- EINLESEN: geheim.klwdat ---")) << log.toStdString();
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 2);
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ) FROM Notensammlung").toString(), "DE,DE");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Dokumente").toInt(), 0);
  EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
  // A successful read leaves one protocol entry in the settings table that names the file.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' AND VS = "
                   "'Datenaustauschdatei eingelesen (geheim.klwdat)'").toInt(), 1);
}

// The file's program setting is changed, so the file counts as written by another program. Then
// only pupils, grades and text modules can be ticked.
TEST_F(Fenster, AFileOfAnotherProgramOffersPupilsGradesAndTextModulesOnly) {
  const QString datei = schreiben("fremd.vxdat", "", alles().Teile);
  {
    db::Connection c;
    ASSERT_TRUE(c.open(datei));
    ASSERT_TRUE(c.exec("UPDATE Einstellungen SET VS = 'Anderes Programm' WHERE Name = 'Programm'"));
  }
  // filter starts as "x", so the final check proves the window's log was actually read and found
  // empty.
  QString filter = "x";
  const auto auswahl = [&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmDatenaustauschDLGImport&>(d);
    dlg.btnOK->click();
    for (QCheckBox* cb : {dlg.cbImportFormulare, dlg.cbImportDokumente, dlg.cbImportSchuldaten}) EXPECT_FALSE(cb->isEnabled());
    for (QCheckBox* cb : {dlg.cbImportSchuelerdaten, dlg.cbImportNotensammlung, dlg.cbImportTextbausteine})
      EXPECT_TRUE(cb->isEnabled());
    dlg.cbImportNotensammlung->setChecked(true);
    EXPECT_TRUE(dlg.btnOK->isEnabled());
    // Unticking every subject means no grades: nothing left to read.
    for (int i = 0; i < dlg.clImportFelder->count(); ++i) dlg.clImportFelder->item(i)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dlg.btnOK->isEnabled());
    EXPECT_FALSE(dlg.NotenGewaehlt());
    dlg.cbImportNotensammlung->setChecked(false);
    EXPECT_FALSE(dlg.clImportFelder->isVisibleTo(&dlg));
    // On screen, the details shown the first time leave every text its full height.
    dlg.show();
    QCoreApplication::processEvents();
    dlg.cbImportSchuelerdaten->setChecked(true);
    dlg.cbImportNotensammlung->setChecked(true);
    QCoreApplication::processEvents();
    for (QLabel* l : dlg.findChildren<QLabel*>()) {
      if (!l->isVisible() || l->text().isEmpty()) continue;
      const int noetig = l->hasHeightForWidth() ? l->heightForWidth(l->width()) : l->sizeHint().height();
      EXPECT_GE(l->height(), noetig) << l->text().toStdString();
    }
    dlg.hide();
    dlg.btnCancel->click();
    return dlg.result();
  };
  fenster([&](TfrmDatenaustausch& w) {
    w.btImport->click();
    filter = w.eMessage->toPlainText();
  }, [&] { prompter.file(datei).modal(auswahl); });
  EXPECT_EQ(filter, "");  // cancelled: no log
  EXPECT_EQ(media::soundSource(), "");
}

// The export is written without its information record. Reading it shows a message, answered OK,
// before the selection dialog, and the dialog then has no info text and no school-data part.
TEST_F(Fenster, APupilFileWithoutInformationRecordIsOfferedForItsPupils) {
  TAustauschExport e;
  e.Datei = dir.file("schueler.klwdat");
  e.Teile = atSchueler;
  e.Dateiinfo = false;
  TAustauschLog log;
  ASSERT_TRUE(ExportAustauschdatei(e, log).ok());
  wechseln("ziel.klwkd");
  const auto auswahl = dialog([](TfrmDatenaustauschDLGImport& d) {
    EXPECT_TRUE(d.eText->toPlainText().isEmpty());
    EXPECT_FALSE(d.cbImportSchuldaten->isEnabled());
    d.cbImportSchuelerdaten->setChecked(true);
  });
  fenster([](TfrmDatenaustausch& w) { w.btImport->click(); },
          [&] { prompter.file(e.Datei).button(ui::mrOk).modal(auswahl); });
  EXPECT_TRUE(prompter.anyContains("enthält keine Dateiinformation"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), 2);
}

// Half the file is cut off. The read must fail before the selection dialog, and the pupil count
// must stay as it was.
TEST_F(Fenster, ATruncatedFileIsRefusedWithoutChangingAnything) {
  const QString datei = schreiben("kaputt.klwdat", "", alles().Teile);
  {
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.resize(f.size() / 2));
  }
  const int schueler = scalar("SELECT COUNT(*) FROM Schueler").toInt();
  const int fenster0 = prompter.count("modal");
  fenster([](TfrmDatenaustausch& w) { w.btImport->click(); }, [&] {
    // The file may raise fewer than three messages, so unused OK answers are allowed to remain in
    // the queue.
    prompter.file(datei).allowLeftovers();
    for (int i = 0; i < 3; ++i) prompter.button(ui::mrOk);
  });
  EXPECT_TRUE(prompter.anyContains("Die Datei \"kaputt.klwdat\" kann nicht geöffnet werden."));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler").toInt(), schueler);
  EXPECT_EQ(prompter.count("modal"), fenster0 + 1);  // the window, but no selection dialog
  EXPECT_EQ(media::soundSource(), "");
}

// In read-only state, reading is refused with a message and no open dialog. The global flag is
// reset afterwards so the tests that follow can write.
TEST_F(Fenster, ReadOnlyStateRefusesReading) {
  klProg->ReadOnly = true;
  fenster([](TfrmDatenaustausch& w) { w.btImport->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.count("open"), 0);
  klProg->ReadOnly = false;
}

// Each preview button shows a preview window. Its handler collects the texts of every prepared
// page and rejects it. The three handlers are queued in click order.
TEST_F(Fenster, PreviewsShowTheFilesRowsThroughTheReportEngine) {
  const QString datei = schreiben("vorschau.klwdat", "", alles().Teile);
  QStringList schueler, noten, dokumente;
  const auto seiten = [](QStringList& AInto) {
    return [&AInto](QDialog& d) {
      auto& w = dynamic_cast<TfrmPreviewFR&>(d);
      for (int p = 0; p < w.frxReport1.prepared().pageCount(); ++p) AInto << w.frxReport1.prepared().texts(p);
      return int(QDialog::Rejected);
    };
  };
  const auto auswahl = [&](QDialog& d) {
    auto& dlg = dynamic_cast<TfrmDatenaustauschDLGImport&>(d);
    dlg.btnOK->click();
    prompter.modal(seiten(schueler)).modal(seiten(noten)).modal(seiten(dokumente));
    dlg.btVorschauSchuelerdaten->click();
    dlg.btVorschauNotensammlung->click();
    dlg.btVorschauDokumente->click();
    dlg.reject();
    return dlg.result();
  };
  fenster([](TfrmDatenaustausch& w) { w.btImport->click(); }, [&] { prompter.file(datei).modal(auswahl); });
  EXPECT_TRUE(schueler.contains("Schülerstammdaten in Datei \"vorschau.klwdat\"")) << schueler.join('|').toStdString();
  EXPECT_TRUE(schueler.contains("7a"));
  EXPECT_TRUE(schueler.join('|').contains("Muster")) << schueler.join('|').toStdString();
  EXPECT_TRUE(noten.contains("2023 1. Halbjahr")) << noten.join('|').toStdString();
  EXPECT_TRUE(noten.contains("Muster, Anna 4.3.2012")) << noten.join('|').toStdString();
  EXPECT_TRUE(noten.contains("2 E\nLiest gern. ")) << noten.join('|').toStdString();
  EXPECT_TRUE(dokumente.contains("Zeugniskopie")) << dokumente.join('|').toStdString();
  // Anna's two grades of the half-year: her name stands over the first only.
  EXPECT_EQ(noten.count("Muster, Anna 4.3.2012"), 1) << noten.join('|').toStdString();
}

// Inserting a drive sets the export folder and the label, and removing it clears both. The window
// stays open until the drive the program runs from is removed, which closes it with result 0.
TEST_F(Fenster, DriveChangesSetTheFolderAndTheProgramsDriveClosesTheWindow) {
  int result = -1;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmDatenaustausch&>(d);
    w.LaufwerkEingelegt("/media/lehrer/STICK");
    EXPECT_EQ(w.lbUSBDrive->text(), "Laufwerk /media/lehrer/STICK eingelegt");
    EXPECT_EQ(w.FExportDir, "/media/lehrer/STICK");
    w.LaufwerkEntfernt("/media/lehrer/STICK");
    EXPECT_EQ(w.lbUSBDrive->text(), "Laufwerk /media/lehrer/STICK entfernt");
    EXPECT_TRUE(w.FExportDir.isEmpty());
    EXPECT_EQ(w.result(), 0);
    w.LaufwerkEntfernt(dir.path());  // the program runs from there
    return w.result();
  });
  TfrmDatenaustausch frm;
  result = frm.execute() ? 1 : 0;
  EXPECT_EQ(result, 0);
}

// Each poll swaps in the next drive set. Going from none to the stick reports "eingelegt". The
// same set again leaves the label unchanged. Going from the stick to none reports "entfernt".
TEST_F(Fenster, ThePollReportsDrivesThatComeAndGo) {
  QList<QSet<QString>> folge{{}, {"/media/lehrer/STICK"}, {"/media/lehrer/STICK"}, {}};
  QStringList texte;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmDatenaustausch&>(d);
    for (int i = 1; i < folge.size(); ++i) {
      // i is captured by value, so each lambda keeps its own index after the loop moves on.
      w.Laufwerke = [&folge, i] { return folge[i]; };
      w.LaufwerkePruefen();
      texte << w.lbUSBDrive->text();
    }
    w.btClose->click();
    return w.result();
  });
  TfrmDatenaustausch frm;
  frm.Laufwerke = [&folge] { return folge[0]; };
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(texte, QStringList({"Laufwerk /media/lehrer/STICK eingelegt", "Laufwerk /media/lehrer/STICK eingelegt",
                                "Laufwerk /media/lehrer/STICK entfernt"}));
}

TEST_F(Fenster, ChooserReturnsTheChoice) {
  struct Fall {
    const char* knopf;
    int ergebnis;
  };
  // The pupil button returns 1, the grade button 2, and closing -1. The nullptr case presses the
  // cloud button, whose message is answered OK; the chooser stays open and is then rejected, so it
  // also returns -1.
  for (const Fall& f : {Fall{"btSchuelerdaten", 1}, Fall{"btZeugnisdaten", 2}, Fall{"btClose", -1}, Fall{nullptr, -1}}) {
    prompter.modal([&](QDialog& d) {
      if (!f.knopf) {
        prompter.button(ui::mrOk);
        child<QPushButton>(d, "btCloud")->click();  // only a message; the window stays
        d.reject();
      } else {
        child<QPushButton>(d, f.knopf)->click();
      }
      return d.result();
    });
    TfrmImportKLWKladdedatei frm;
    EXPECT_EQ(frm.Execute(), f.ergebnis);
  }
  EXPECT_TRUE(prompter.anyContains("Funktion in dieser Programmversion gesperrt"));
}

}  // namespace

// ---- the main window's commands

namespace {

class Hauptfenster : public test::AustauschFixture {};

// Each command must be enabled and must open the exchange window on its page. The export commands
// show tbsExport and the import command shows tbsImport.
TEST_F(Hauptfenster, ExchangeCommandsOpenTheWindowOnTheirPage) {
  TfrmMain main;  // its grid takes over the pupil table, as when the program starts before the file opens
  ASSERT_TRUE(dmData->tbSchueler.open());
  main.RefreshMainWindow();
  struct Fall {
    const char* befehl;
    const char* seite;
  };
  for (const Fall& f : {Fall{"acDatenaustausch", "tbsExport"}, Fall{"btDatenaustausch", "tbsExport"},
                        Fall{"mnuKLWDatenaustauschExport", "tbsExport"}, Fall{"mnuKLWDatenaustauschImport", "tbsImport"}}) {
    QAction* a = main.findChild<QAction*>(f.befehl);
    ASSERT_NE(a, nullptr) << f.befehl;
    EXPECT_TRUE(a->isEnabled()) << f.befehl;
    QString seite;
    prompter.modal([&](QDialog& d) {
      auto& w = dynamic_cast<TfrmDatenaustausch&>(d);
      seite = w.pgc->currentWidget()->objectName();
      w.btClose->click();
      return w.result();
    });
    a->trigger();
    EXPECT_EQ(seite, f.seite) << f.befehl;
  }
  // The chooser; closing it opens nothing.
  QAction* kladde = main.findChild<QAction*>("pmnuImportKLWKladdedatei");
  ASSERT_NE(kladde, nullptr);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmImportKLWKladdedatei");
    d.reject();
    return d.result();
  });
  kladde->trigger();
  // "Zeugnisdaten importieren" opens the grade import on the data-file format.
  int format = -1;
  prompter.modal([](QDialog& d) {
    child<QPushButton>(d, "btZeugnisdaten")->click();
    return d.result();
  });
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmNotensammlungImport&>(d);
    format = w.cbFormat->currentIndex();
    d.reject();
    return d.result();
  });
  kladde->trigger();
  EXPECT_EQ(format, 6);
  // "Schülerstammdaten importieren" opens the pupil import on the data-file format.
  format = -1;
  prompter.modal([](QDialog& d) {
    child<QPushButton>(d, "btSchuelerdaten")->click();
    return d.result();
  });
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmSchuelerImport&>(d);
    format = w.cbDatenformat->currentIndex();
    d.reject();
    return d.result();
  });
  kladde->trigger();
  EXPECT_EQ(format, int(TfrmSchuelerImport::fmtKLWKD));
}

}  // namespace
