#include "app/KLStart.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/sys/PasswordHash.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

class KLStart : public test::ProgramFixture {
 protected:
  KLStart() : ProgramFixture(false) {}
  void TearDown() override {
    AbgaengerAUS = false;
    ProgramFixture::TearDown();
  }

  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  static QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == name) return w;
    return nullptr;
  }
};

}  // namespace

TEST_F(KLStart, RefusedProgramPasswordEndsWithoutTouchingAnyFile) {
  writeFile(dir.file("Programm/klw.ini"), "[Kennwort]\nPWProg=" + sys::hashPassword("Start!").toUtf8() + "\n");
  const QString dataFile = writeFile(dir.file("Schule/Schule.klwkd"), "verschlüsselte Daten");
  const QDateTime dataTime = QFileInfo(dataFile).lastModified();
  QString settingsFile;
  {
    const auto s = userSettings();
    s->setValue("Programm/Datei", dataFile);
    s->sync();
    settingsFile = s->fileName();
  }
  const QByteArray settingsBefore = readFile(settingsFile);

  test::ScriptedPrompter p;
  p.modal([](QDialog& d) {
    d.findChild<QLineEdit*>("ePW")->setText("falsch");
    d.findChild<QPushButton*>("btnOK")->click();
    return d.result();
  });
  p.button(ui::mrOk);  // the refusal
  EXPECT_EQ(RunProgram(progFile), 0);

  ASSERT_GE(p.shown().size(), 3u);
  EXPECT_EQ(p.shown()[0].kind, "modal");
  EXPECT_EQ(p.shown()[1].content,
            "Sie haben ein ungültiges Kennwort eingegeben\nund dürfen das Programm nicht verwenden.");
  EXPECT_EQ(p.shown()[2].kind, "modeless");  // the start still ran through: the splash window
  EXPECT_EQ(p.shown()[2].instruction, "KLSplashFRM");
  // The main window was created (it prepared the data folder) but never shown, and is gone again.
  EXPECT_TRUE(QFileInfo(documents + "/KLW-Programm/Datensicherung").isDir());
  EXPECT_EQ(topLevel("frmMain"), nullptr);
  EXPECT_EQ(klProg, nullptr);
  EXPECT_EQ(dmData, nullptr);

  EXPECT_EQ(readFile(dataFile), "verschlüsselte Daten");
  EXPECT_EQ(QFileInfo(dataFile).lastModified(), dataTime);
  EXPECT_EQ(readFile(settingsFile), settingsBefore);
}

TEST_F(KLStart, NormalStartRunsTheLoopAndSavesAtTheEnd) {
  test::ScriptedPrompter p;
  bool sawMainWindow = false;
  QTimer closer;  // waits for the main window, then closes it as the user would
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* main = topLevel("frmMain");
    if (!main || !main->isVisible()) return;
    closer.stop();
    sawMainWindow = true;
    EXPECT_EQ(main->windowTitle(), "KLW-Programm");
    EXPECT_EQ(topLevel("KLSplashFRM"), nullptr);  // released before the loop
    EXPECT_NE(dmData, nullptr);
    EXPECT_EQ(dmData->FMainTableName, "Schueler");
    AbgaengerAUS = true;
    main->close();
  });
  closer.start(10);
  QTimer safety;  // ends the loop should closing the window not do so
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
  safety.start(60000);

  EXPECT_EQ(RunProgram(progFile), 0);
  EXPECT_TRUE(sawMainWindow);
  EXPECT_TRUE(safety.isActive());

  // The closing sequence saved the machine-level settings and the placement behind the wait box.
  const auto s = userSettings();
  EXPECT_EQ(s->value("Programm/AbgaengerAUS").toString(), "1");
  EXPECT_TRUE(s->contains("Ansicht/frmMain"));
  EXPECT_EQ(p.waitTexts(), QStringList({"Programm wird beendet"}));
  EXPECT_FALSE(p.waitShown());
  EXPECT_EQ(klProg, nullptr);
  EXPECT_EQ(dmData, nullptr);
}
