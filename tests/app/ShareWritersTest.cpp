// The exports, text files, documents and pictures a teacher saves into a folder of hers in the school's
// shared folder: a colleague who renames that folder away and puts a link to her private folder under
// its name, before she saves or the moment her file under construction appears there, never gets a
// file written into, or one of hers replaced in, her private folder, nor her earlier file in the
// renamed folder changed; each writer says why it wrote nothing. And a folder the program makes on the
// way is never made behind his link. Each writer runs as the teacher in a process of her own, the
// windows through the prompt seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "core/Data.h"
#include "exchange/KLDatenaustausch.h"
#include "exchange/KLNotenExport.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/fBericht.h"
#include "exchange/fExportKLWKladdedatei.h"
#include "exchange/fSchuelerImportTabelle.h"
#include "platform/sys/LongStep.h"
#include "school/KLDokumente.h"
#include "school/fDokumentScan.h"
#include "tests/support/TwoUsers.h"
#include "tests/texts/TextbauFixture.h"
#include "texts/KLFormular.h"
#include "texts/KLTextbau.h"
#include "texts/fKLWPTTabelleAnkreuzfelder.h"
#include "windows/school/fDatenblatt.h"

using test::TwoUsers;

namespace {

QStringList entries(const QString& AFolder) {
  return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A writer of the program: saves the file ATarget, answering its prompts from APrompter; true when it
// reported success. AText receives what it said itself (messages shown are added by the caller).
struct Writer {
  const char* name;
  const char* file;
  std::function<bool(const QString& ATarget, test::ScriptedPrompter& APrompter, QString& AText)> write;
};

// What shows no message reported success (a window that only speaks on failure).
bool silent(test::ScriptedPrompter& APrompter, const std::function<void()>& AStep) {
  const size_t before = APrompter.shown().size();
  AStep();
  return APrompter.shown().size() == before;
}

class ShareWriters : public test::TextbauFixture {
 protected:
  // The school's data file in the shared folder, Anna's, with something for every writer to write.
  void schule(const TwoUsers& AUsers) {
    file_ = AUsers.shared("schule.klwkd");
    create(file_, "geheim");
    if (HasFatalFailure()) return;
    const qint64 sid = addPupil("Albers", "Anna", "5a");
    addPupil("Berger", "Ben", "5b");
    addNote(sid, "D", "2", 2024, 1);
    add(1, "fleissig", "arbeitet fleißig mit");
    QByteArray foto;
    QBuffer puffer(&foto);
    QImage bild(40, 30, QImage::Format_RGB32);
    bild.fill(Qt::blue);
    ASSERT_TRUE(puffer.open(QIODevice::WriteOnly) && bild.save(&puffer, "JPG"));
    db::Query q(&dmData->DBConnection, "UPDATE Schueler SET Bild = :Bild WHERE ID = :ID");
    q.setParam("Bild", foto);
    q.setParam("ID", sid);
    ASSERT_TRUE(q.execute());
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten) VALUES (1, 1, 'PDF', 'Zeugnis', X'255044460001')"));
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Formulare (ID, SammlungID, Kategorie, Name, Typ, Formular) "
        "VALUES (9001, 1, 'Listen', 'Klassenliste', 'FR3', CAST('<report name=\"x\"/>' AS BLOB))"));
    dmData->DBClose();
    ASSERT_EQ(::chown(QFile::encodeName(file_).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
    home_ = AUsers.annasFolder("anna");
    ASSERT_FALSE(home_.isEmpty());
    // The desktop's opener, which a folder of class files is handed to.
    bin_ = AUsers.shared("bin");
    ASSERT_TRUE(QDir().mkpath(bin_));
    ASSERT_TRUE(TwoUsers::give(bin_ + "/xdg-open", TwoUsers::kAnna, 0755, "#!/bin/sh\nexit 0\n"));
  }

  // Starts AWrite as Anna with her data file open, the long steps on a thread of their own as under the
  // window. With AWait, before one of them, once a file under construction stands in AFolder, Ben gets
  // his moment through AStep. What was said (AWrite's own text and every message shown) goes to the
  // shared folder under the child's number. The child ends with 2 when the file did not open, 0 when
  // AWrite reported success, else 3 when Ben had his moment and 4 when it never came.
  // AMoment, when given, names the moment instead of the first file under construction.
  pid_t asAnna(const QString& AFolder, bool AWait, test::Handshake& AStep,
               const std::function<bool(QString& AText)>& AWrite, const std::function<bool()>& AMoment = {}) {
    return TwoUsers::start(TwoUsers::kAnna, [&] {
      qputenv("HOME", home_.toUtf8());
      qputenv("PATH", bin_.toUtf8() + ":" + qgetenv("PATH"));
      klProg->AFileName = file_;
      prompter.allowLeftovers();
      if (!dmData->DBOpen("geheim") || klProg->ReadOnly) return 2;
      sys::setLongStepRunner([](const QString&, const std::function<void()>& AWork) {
        std::thread work(AWork);
        while (!sys::waitLongStep(std::chrono::milliseconds(10))) {
        }
        work.join();
      });
      bool reached = !AWait;
      sys::setLongStepDelay([&] {
        if (!reached && (AMoment ? AMoment() : !QDir(AFolder).entryList({".*.neu*"}, QDir::Dirs | QDir::Hidden).isEmpty())) {
          reached = true;
          AStep.childReached();
        }
      });
      const int before = int(prompter.shown().size());
      QString text;
      const bool ok = AWrite(text);
      sys::setLongStepDelay({});
      for (int i = before; i < int(prompter.shown().size()); ++i)
        text += "\n" + prompter.shown().at(size_t(i)).instruction + "\n" + prompter.shown().at(size_t(i)).content;
      QFile said(QFileInfo(file_).absoluteDir().filePath(QStringLiteral("gesagt-%1.txt").arg(::getpid())));
      if (said.open(QIODevice::WriteOnly)) said.write(text.toUtf8());
      dmData->DBClose();
      return ok ? 0 : reached ? 3 : 4;
    });
  }
  QString said(pid_t AChild) const {
    QFile f(QFileInfo(file_).absoluteDir().filePath(QStringLiteral("gesagt-%1.txt").arg(AChild)));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
  }

  // The writers of the export, text and school parts and of the windows, over one table.
  static QList<Writer> writers() {
    const auto pupils = [](bool (TKLSchuelerExport::*AExport)()) {
      return [AExport](const QString& ATarget, test::ScriptedPrompter&, QString& AText) {
        TKLSchuelerExport e(QStringLiteral("SELECT * FROM Schueler"));
        e.FFileName = ATarget;
        const bool ok = (e.*AExport)();
        AText = e.Fehler;
        return ok;
      };
    };
    const auto grades = [](bool (*AExport)(const QString&, const TNotenAuswahl&, QString&)) {
      return [AExport](const QString& ATarget, test::ScriptedPrompter&, QString& AText) {
        return AExport(ATarget, TNotenAuswahl{}, AText);
      };
    };
    // Through the export window of the text modules, which chooses the format by the name's ending.
    const auto modules = [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
      APrompter.modal(exportDialog()).file(ATarget).button(ui::mrOk);
      return klTextbausteine->ExportFile();
    };
    return {
        {"pupils CSV", "Liste.csv", pupils(&TKLSchuelerExport::ExportCSV)},
        {"pupils XML", "Liste.xml", pupils(&TKLSchuelerExport::ExportXML)},
        {"pupils workbook", "Liste.xlsx", pupils(&TKLSchuelerExport::ExportXLS)},
        {"pupils dBase", "Liste.dbf", pupils(&TKLSchuelerExport::ExportDBF)},
        {"pupils SQLite", "Liste.db", pupils(&TKLSchuelerExport::ExportSQLite)},
        {"exchange file", "Austausch.klwdat",
         [](const QString& ATarget, test::ScriptedPrompter&, QString& AText) {
           TAustauschExport e;
           e.Datei = ATarget;
           e.Teile = atSchueler | atNotensammlung;
           TAustauschLog log;
           const TAustauschErgebnis r = ExportAustauschdatei(e, log);
           AText = r.fehler.join('\n');
           return r.ok();
         }},
        {"grades CSV", "Noten.csv", grades(ExportNotenCSV)},
        {"grades dBase", "Noten.dbf",
         grades([](const QString& f, const TNotenAuswahl& a, QString& e) { return ExportNotenDBF(f, a, e); })},
        {"grades workbook", "Noten.xlsx", grades(ExportNotenXLSX)},
        {"grades SQLite", "Noten.db", grades(ExportNotenSQLite)},
        {"text modules TBS", "Bausteine.tbs", modules},
        {"text modules CSV", "Bausteine.csv", modules},
        {"text modules workbook", "Bausteine.xlsx", modules},
        {"text modules dBase", "Bausteine.dbf", modules},
        {"text modules SQLite", "Bausteine.db", modules},
        {"form collection", "Formulare.db",
         [](const QString& ATarget, test::ScriptedPrompter&, QString& AText) {
           return klFormularsammlung->ExportSQLite(ATarget, TFormularExportAuswahl{}, &AText) >= 0;
         }},
        {"one form", "Klassenliste.fr3",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           APrompter.button(ui::mrOk);
           return klFormularsammlung->ExportFormularFile(9001, ATarget);
         }},
        {"document saved out", "Zeugnis.pdf",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           APrompter.file(ATarget).button(ui::mrOk);
           return klDokumente->ExportDoc(1);
         }},
        {"scanned picture", "Scan.png",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           TfrmDokumentScan frm;
           QImage seite(60, 80, QImage::Format_RGB32);
           seite.fill(Qt::white);
           frm.SetViewImage(seite);
           APrompter.file(ATarget).button(ui::mrOk);
           return silent(APrompter, [&] { frm.acBildSpeichern->trigger(); });
         }},
        {"pupil's photo", "Albers_Anna.jpg",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           if (!dmData->tbSchueler.locate("ID", 1)) return false;
           TfrmDatenblatt frm;
           APrompter.modal([](QDialog&) { return int(QDialog::Rejected); });
           frm.execute();
           APrompter.file(ATarget).button(ui::mrOk);
           return silent(APrompter, [&] { frm.findChild<QAction*>("mnuFotoSpeichern")->trigger(); });
         }},
        {"pupil table as a workbook", "Schuelertabelle.xlsx",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           TfrmSchuelerImportTabelle frm;
           APrompter.file(ATarget).button(ui::mrOk);
           return silent(APrompter, [&] { frm.pmnuExportXLSClick(); });
         }},
        {"entries of a check-box table", "Eintraege.txt",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           TfrmKLWPTTabelleAnkreuzfelder frm;
           APrompter.file(ATarget).button(ui::mrOk);
           return silent(APrompter, [&] { frm.InDateiSpeichern(); });
         }},
        {"report of an import", "Bericht.txt",
         [](const QString& ATarget, test::ScriptedPrompter& APrompter, QString&) {
           TfrmBericht frm("Bericht", "Albers, Anna: Ort geändert");
           APrompter.file(ATarget).button(ui::mrOk);
           return frm.Speichern();
         }},
    };
  }

  QString file_;
  QString home_;
  QString bin_;
};

}  // namespace

// In the group's folder without the sticky bit Anna owns a folder for each save; Ben may rename it. He
// renames it away and puts a link to her private folder under its name, before she saves or the moment
// her writer has made its file under construction there.
TEST_F(ShareWriters, AColleagueWhoSwapsTheChosenFolderRedirectsNoSave) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  schule(users);
  if (HasFatalFailure()) return;
  const QList<Writer> alle = writers();
  // Her private files of the names the writers save (a dBase table has its memo beside it).
  for (const Writer& w : alle) {
    ASSERT_TRUE(TwoUsers::give(users.own(w.file), TwoUsers::kAnna, 0600, "A private"));
    if (QFileInfo(w.file).suffix() == "dbf") {
      ASSERT_TRUE(TwoUsers::give(users.own(QFileInfo(w.file).completeBaseName() + ".dbt"), TwoUsers::kAnna, 0600, "A memo"));
    }
  }
  const QStringList privatNamen = entries(users.own("."));
  std::vector<TwoUsers::Look> privat;
  for (const QString& name : privatNamen) privat.push_back(TwoUsers::look(users.own(name)));
  int fall = 0;
  for (const Writer& w : alle) {
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(w.name) + (before ? ", swapped before" : ", swapped as the file is made"));
      const QString ziel = users.annasFolder(QStringLiteral("Klasse-%1").arg(++fall));
      ASSERT_FALSE(ziel.isEmpty());
      ASSERT_TRUE(TwoUsers::give(ziel + "/" + w.file, TwoUsers::kAnna, 0660, "ALT"));
      const TwoUsers::Look frueher = TwoUsers::look(ziel + "/" + w.file);
      if (before) {
        ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(ziel, users.own(".")); }), 0);
      }
      test::Handshake step;
      ASSERT_TRUE(step.ok());
      const pid_t anna = asAnna(ziel, !before, step, [&](QString& AText) { return w.write(ziel + "/" + w.file, prompter, AText); });
      int swap = 0;
      if (!before) {
        ASSERT_TRUE(step.waitForChild()) << "no file under construction appeared in the chosen folder";
        swap = TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(ziel, users.own(".")); });
        step.releaseChild();
      }
      EXPECT_EQ(TwoUsers::finish(anna), 3) << "the save reported success, or did not run";
      ASSERT_EQ(swap, 0);
      const QString gesagt = said(anna);

      EXPECT_EQ(entries(users.own(".")), privatNamen) << "a file came into Anna's private folder";
      for (int i = 0; i < privatNamen.size(); ++i)
        EXPECT_EQ(TwoUsers::look(users.own(privatNamen.at(i))), privat.at(size_t(i))) << privatNamen.at(i).toStdString();
      EXPECT_EQ(TwoUsers::look(ziel + ".weg/" + w.file), frueher) << "her earlier file changed";
      EXPECT_EQ(entries(ziel + ".weg"), QStringList{w.file}) << "something stayed in the renamed folder";
      EXPECT_TRUE(gesagt.contains(before ? "Verknüpfung" : "umbenannt")) << gesagt.toStdString();
    }
  }
}

// The folders a save makes on its way (the class files' folder on the desktop, a folder typed into
// the text modules' save dialog): Ben put a link to Anna's private folder in place of a folder above
// them. Nothing is made behind it, and the save says why.
TEST_F(ShareWriters, AColleaguesLinkAboveAFolderToBeMadeGetsNothingMadeBehindIt) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  schule(users);
  if (HasFatalFailure()) return;
  struct Maker {
    const char* name;
    const char* swapped;  // Anna's folder that Ben swaps, below her home
    std::function<bool(const QString& AHome)> save;
  };
  const Maker makers[] = {
      {"class files for all classes", "Desktop",
       [this](const QString&) {
         prompter.modal([this](QDialog& d) {
           auto& w = static_cast<TfrmExportKLWKladdedatei&>(d);
           w.ePasswort->setText("kl");
           w.ePasswort2->setText("kl");
           prompter.button(ui::mrCustom1).button(ui::mrYes).button(ui::mrOk);
           w.btnAlleKlassen->click();
           w.btnSchliessen->click();
           return d.result();
         });
         TfrmExportKLWKladdedatei frm;
         frm.Execute();
         return false;
       }},
      {"text modules into a new folder", "Listen",
       [this](const QString& AHome) {
         prompter.modal(exportDialog()).file(AHome + "/Listen/Neu/Bausteine.tbs").button(ui::mrOk);
         return klTextbausteine->ExportFile();
       }},
  };
  int fall = 0;
  for (const Maker& m : makers) {
    SCOPED_TRACE(m.name);
    // Her home for this save, in the group's folder, with the folder Ben swaps.
    const QString home = users.annasFolder(QStringLiteral("heim-%1").arg(++fall));
    ASSERT_FALSE(home.isEmpty());
    ASSERT_FALSE(users.annasFolder(QStringLiteral("heim-%1/%2").arg(fall).arg(m.swapped)).isEmpty());
    home_ = home;
    const QStringList privat = entries(users.own("."));
    ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(home + "/" + m.swapped, users.own(".")); }), 0);
    test::Handshake step;
    const pid_t anna = asAnna(home, false, step, [&](QString&) { return m.save(home); });
    EXPECT_EQ(TwoUsers::finish(anna), 3) << "the save reported success, or did not run";
    const QString gesagt = said(anna);
    EXPECT_EQ(entries(users.own(".")), privat) << "a folder came into Anna's private folder";
    EXPECT_TRUE(entries(home + "/" + m.swapped + ".weg").isEmpty()) << "something came into the renamed folder";
    EXPECT_TRUE(gesagt.contains("Verknüpfung")) << gesagt.toStdString();
  }
}

// A dBase table and its memo are put in place one after the other. Ben renames Anna's folder away and
// renames another folder of hers, with a table of the same name, under its name: while both files are
// made, or after the memo is in place and before the table follows. Neither of her pairs is left
// changed or mismatched, and the export says it was refused.
TEST_F(ShareWriters, AColleaguesSwapBetweenTableAndMemoLeavesNoMismatchedPair) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  schule(users);
  if (HasFatalFailure()) return;
  int fall = 0;
  for (const Writer& w : writers()) {
    if (QString(w.name) != "grades dBase" && QString(w.name) != "text modules dBase") continue;
    const QString base = QFileInfo(w.file).completeBaseName();
    const QStringList pair{base + ".dbf", base + ".dbt"};
    for (const bool memoPlaced : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (memoPlaced ? ", swapped after the memo" : ", swapped before either"));
      const QString ziel = users.annasFolder(QStringLiteral("Tabelle-%1").arg(++fall));
      const QString andere = users.annasFolder(QStringLiteral("Tabelle-%1-andere").arg(fall));
      ASSERT_FALSE(ziel.isEmpty() || andere.isEmpty());
      std::vector<TwoUsers::Look> alt, anders;
      for (const QString& name : pair) {
        ASSERT_TRUE(TwoUsers::give(ziel + "/" + name, TwoUsers::kAnna, 0660, "ALT " + name.toUtf8()));
        ASSERT_TRUE(TwoUsers::give(andere + "/" + name, TwoUsers::kAnna, 0660, "ANDERE " + name.toUtf8()));
        alt.push_back(TwoUsers::look(ziel + "/" + name));
        anders.push_back(TwoUsers::look(andere + "/" + name));
      }
      const auto has = [&ziel](const QString& AName) { return QFileInfo::exists(ziel + "/." + AName + ".neu"); };
      const auto moment = [&] { return has(pair.at(0)) && has(pair.at(1)) != memoPlaced; };
      test::Handshake step;
      ASSERT_TRUE(step.ok());
      const pid_t anna = asAnna(ziel, true, step, [&](QString& AText) { return w.write(ziel + "/" + w.file, prompter, AText); },
                                moment);
      ASSERT_TRUE(step.waitForChild()) << "the moment never came";
      const int swap = TwoUsers::as(TwoUsers::kBen, [&] {
        const bool ok = ::rename(QFile::encodeName(ziel).constData(), QFile::encodeName(ziel + ".weg").constData()) == 0 &&
                        ::rename(QFile::encodeName(andere).constData(), QFile::encodeName(ziel).constData()) == 0;
        return ok ? 0 : 1;
      });
      step.releaseChild();
      EXPECT_EQ(TwoUsers::finish(anna), 3) << "the export reported success, or did not run";
      ASSERT_EQ(swap, 0);
      const QString gesagt = said(anna);
      EXPECT_TRUE(gesagt.contains("umbenannt")) << gesagt.toStdString();
      EXPECT_FALSE(gesagt.contains("passt nicht")) << gesagt.toStdString();
      EXPECT_EQ(entries(ziel + ".weg"), pair) << "something stayed in her renamed folder";
      EXPECT_EQ(entries(ziel), pair) << "something came into her other folder";
      for (int i = 0; i < pair.size(); ++i) {
        EXPECT_EQ(TwoUsers::look(ziel + ".weg/" + pair.at(i)), alt.at(size_t(i))) << pair.at(i).toStdString();
        EXPECT_EQ(TwoUsers::look(ziel + "/" + pair.at(i)), anders.at(size_t(i))) << pair.at(i).toStdString();
      }
    }
  }
}
