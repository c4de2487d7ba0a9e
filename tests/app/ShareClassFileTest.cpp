// Class files made in the school's shared folder: a colleague who renames the target folder away and
// puts a link to the teacher's private folder under its name, before the export or at the moment its
// file under construction appears, never gets a class file written into, or one of her files replaced
// in, her private folder. Through the class-file window itself, as the teacher in a process of her own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <thread>

#include "core/Data.h"
#include "exchange/KLNotenExport.h"
#include "exchange/fExportKLWKladdedatei.h"
#include "platform/sys/LongStep.h"
#include "school/klSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/TwoUsers.h"

using test::TwoUsers;

namespace {

class ShareClassFile : public test::DataFixture {};

// How the class files are made: one file saved where the teacher chose, or one per class into the
// class-file folder on her desktop.
struct Way {
  const char* name;
  bool all;
};
const Way kWays[] = {{"one class file", false}, {"all classes", true}};

QStringList entries(const QString& AFolder) {
  return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

}  // namespace

TEST_F(ShareClassFile, AColleagueWhoSwapsTheTargetFolderRedirectsNoClassFile) {
  for (const Way& way : kWays) {
    for (const bool before : {true, false}) {
      SCOPED_TRACE(std::string(way.name) + (before ? ", swapped before" : ", swapped as the file is made"));
      TwoUsers users(false);
      if (!users.ok()) {
        GTEST_SKIP() << users.why().toStdString();
      }
      const QString schule = users.shared("schule.klwkd");
      create(schule, "geheim");
      addPupil("Albers", "Anna", "5a");
      addPupil("Berger", "Ben", "5b");
      const int sj = SchuljahrToJahr(klSchule->Schuljahr);
      const int hj = klSchule->Halbjahr;
      dmData->DBClose();
      // Her desktop lies in the group's folder; the target folder is hers.
      const QString home = users.annasFolder("anna");
      ASSERT_FALSE(home.isEmpty() || users.annasFolder("anna/Desktop").isEmpty());
      const QString ziel = users.annasFolder(way.all ? "anna/Desktop/KDQ-Kladdedateien" : "Klasse5");
      ASSERT_FALSE(ziel.isEmpty());
      const QStringList namen = way.all ? KladdeDateinamen({"5a", "5b"}, sj, hj) : QStringList{"Klasse 5a.klwkd"};
      ASSERT_EQ(::chown(QFile::encodeName(schule).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
      // An earlier class file in the target folder, and her private files of the class files' names.
      ASSERT_TRUE(TwoUsers::give(ziel + "/" + namen.first(), TwoUsers::kAnna, 0660, "ALT"));
      for (const QString& name : namen) ASSERT_TRUE(TwoUsers::give(users.own(name), TwoUsers::kAnna, 0600, "A private"));
      std::vector<TwoUsers::Look> privat;
      for (const QString& name : namen) privat.push_back(TwoUsers::look(users.own(name)));
      const QStringList privatNamen = entries(users.own("."));
      const TwoUsers::Look frueher = TwoUsers::look(ziel + "/" + namen.first());
      // The desktop's opener, which the report's folder is handed to.
      const QString bin = users.shared("bin");
      ASSERT_TRUE(QDir().mkpath(bin));
      ASSERT_TRUE(TwoUsers::give(bin + "/xdg-open", TwoUsers::kAnna, 0755, "#!/bin/sh\nexit 0\n"));
      if (before) {
        ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(ziel, users.own(".")); }), 0);
      }

      test::Handshake step;
      ASSERT_TRUE(step.ok());
      const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
        qputenv("HOME", home.toUtf8());
        qputenv("PATH", bin.toUtf8() + ":" + qgetenv("PATH"));
        klProg->AFileName = schule;
        prompter.allowLeftovers();
        if (!dmData->DBOpen("geheim") || klProg->ReadOnly) return 2;
        if (SchuljahrToJahr(klSchule->Schuljahr) != sj || klSchule->Halbjahr != hj) return 5;
        // The long steps run on a thread of their own, as under the window; before one Ben gets his
        // moment once a file under construction stands in the target folder.
        sys::setLongStepRunner([](const QString&, const std::function<void()>& AWork) {
          std::thread work(AWork);
          while (!sys::waitLongStep(std::chrono::milliseconds(10))) {
          }
          work.join();
        });
        bool reached = before;
        sys::setLongStepDelay([&] {
          if (!reached && !QDir(ziel).entryList({".*.neu*"}, QDir::Dirs | QDir::Hidden).isEmpty()) {
            reached = true;
            step.childReached();
          }
        });
        prompter.modal([&](QDialog& d) {
          auto& w = static_cast<TfrmExportKLWKladdedatei&>(d);
          w.ePasswort->setText("kl");
          w.ePasswort2->setText("kl");
          if (way.all) {
            prompter.button(ui::mrCustom1).button(ui::mrYes).button(ui::mrOk);  // create, replace, the report
            w.btnAlleKlassen->click();
          } else {
            prompter.file(ziel + "/" + namen.first()).button(ui::mrOk);
            w.btnSpeichern->click();
          }
          w.btnSchliessen->click();
          return d.result();
        });
        TfrmExportKLWKladdedatei frm;
        frm.Execute();
        sys::setLongStepDelay({});
        QStringList gesagt;
        for (const ui::Shown& s : prompter.shown()) gesagt << s.instruction + "\n" + s.content;
        QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(::getpid())));
        if (said.open(QIODevice::WriteOnly)) said.write(gesagt.join("\n---\n").toUtf8());
        dmData->DBClose();
        return reached ? 3 : 4;
      });
      int swap = 0;
      if (!before) {
        ASSERT_TRUE(step.waitForChild()) << "no class file under construction appeared in the target folder";
        swap = TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(ziel, users.own(".")); });
        step.releaseChild();
      }
      EXPECT_EQ(TwoUsers::finish(anna), 3);
      ASSERT_EQ(swap, 0);
      QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(anna)));
      ASSERT_TRUE(said.open(QIODevice::ReadOnly));
      const QString gesagt = QString::fromUtf8(said.readAll());

      for (size_t i = 0; i < privat.size(); ++i)
        EXPECT_EQ(TwoUsers::look(users.own(namen.at(int(i)))), privat.at(i)) << "her private file changed";
      EXPECT_EQ(entries(users.own(".")), privatNamen) << "a file came into Anna's private folder";
      EXPECT_EQ(TwoUsers::look(ziel + ".weg/" + namen.first()), frueher) << "her earlier class file changed";
      EXPECT_EQ(entries(ziel + ".weg"), QStringList{namen.first()}) << "something stayed in the renamed folder";
      // Every file is refused with the reason; none is reported made.
      EXPECT_FALSE(gesagt.contains("Die Daten wurden in die Datei")) << gesagt.toStdString();
      // For all classes, a link in place of their folder refuses the whole step before any file.
      if (way.all && before) {
        EXPECT_TRUE(gesagt.contains("wird nicht angelegt")) << gesagt.toStdString();
        EXPECT_FALSE(gesagt.contains("<b>nicht erstellt</b>")) << gesagt.toStdString();
      } else if (way.all) {
        EXPECT_EQ(gesagt.count("<b>nicht erstellt</b>"), 2) << gesagt.toStdString();
      } else {
        EXPECT_TRUE(gesagt.contains("Die Kladdedatei wurde nicht gespeichert.")) << gesagt.toStdString();
      }
      EXPECT_TRUE(gesagt.contains(before ? "Verknüpfung" : "umbenannt")) << gesagt.toStdString();
    }
  }
}
