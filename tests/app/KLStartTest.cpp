#include "app/KLStart.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "core/Data.h"
#include "core/KLNeustart.h"
#include "core/KLProg.h"
#include "exchange/KLUpdateNotiz.h"
#include "exchange/KLWebUpdate.h"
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

// "Neu starten" after an update: the main window closes as the user would close it, the program ends,
// and only then is the program started anew (here a script that notes its start).
TEST_F(KLStart, NeuStartenStartsTheProgramAgainOnlyAfterThisOneEnded) {
  const QString gestartet = dir.file("gestartet");
  writeFile(progFile, "#!/bin/sh\necho \"$# Parameter\" > '" + gestartet.toUtf8() + "'\n");
  ASSERT_TRUE(QFile::setPermissions(progFile, QFile::Permissions(0x7755)));
  test::ScriptedPrompter p;
  bool angefordert = false, frueh = true;
  QObject wache;
  QTimer ausloeser;
  QObject::connect(&ausloeser, &QTimer::timeout, &wache, [&] {
    QWidget* main = topLevel("frmMain");
    if (!main || !main->isVisible()) return;
    ausloeser.stop();
    angefordert = true;
    NeustartAnfordern();
  });
  ausloeser.start(10);
  // When the last window went, nothing was started yet.
  QObject::connect(qApp, &QGuiApplication::lastWindowClosed, &wache, [&] { frueh = QFile::exists(gestartet); });
  QTimer safety;
  safety.setSingleShot(true);
  QObject::connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
  safety.start(60000);

  EXPECT_EQ(RunProgram(progFile), 0);
  EXPECT_TRUE(angefordert);
  EXPECT_TRUE(safety.isActive());
  EXPECT_FALSE(frueh);
  EXPECT_EQ(klProg, nullptr);
  EXPECT_EQ(dmData, nullptr);
  QElapsedTimer gewartet;
  gewartet.start();
  while (readFile(gestartet).isEmpty() && gewartet.elapsed() < 10000) QThread::msleep(50);
  EXPECT_EQ(readFile(gestartet), "0 Parameter\n");
  // The close went as the user's: its wait box and the saved placement.
  EXPECT_EQ(p.waitTexts(), QStringList({"Programm wird beendet"}));
}

// A pipe in place of the user's folder list (user-dirs.dirs) does not hold the start up.
TEST_F(KLStart, APipeInPlaceOfTheUsersFolderListDoesNotHoldTheStartUp) {
  const QString dirs = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
  QFile::remove(dirs);
  ASSERT_EQ(::mkfifo(QFile::encodeName(dirs).constData(), 0600), 0);
  // Should the start wait on the pipe after all, a writer that comes and goes ends the wait.
  std::atomic<bool> fertig = false, geweckt = false;
  std::thread wecker([&] {
    for (int i = 0; i < 300 && !fertig; ++i) QThread::msleep(100);
    if (fertig) return;
    const int fd = ::open(QFile::encodeName(dirs).constData(), O_WRONLY | O_NONBLOCK);
    geweckt = fd >= 0;
    if (fd >= 0) ::close(fd);
  });
  test::ScriptedPrompter p;
  bool sawMainWindow = false;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* main = topLevel("frmMain");
    if (!main || !main->isVisible()) return;
    closer.stop();
    sawMainWindow = true;
    main->close();
  });
  closer.start(10);
  EXPECT_EQ(RunProgram(progFile), 0);
  fertig = true;
  wecker.join();
  EXPECT_TRUE(sawMainWindow);
  EXPECT_FALSE(geweckt) << "the start waited on the pipe";
  QFile::remove(dirs);
}

// What an update killed while it put its new files beside the targets left is rolled back at the next
// start, and the start says so; a pipe in place of the user's own settings file keeps the machine-wide
// settings (the district's update server) and the start says why the own ones do not count.
TEST_F(KLStart, TheStartSettlesAKilledUpdateAndSaysWhenTheOwnSettingsCannotBeRead) {
  writeFile(progFile, "altes Programm");
  const QString neu = progFile + ".update-0000abcd";
  {
    TKLUpdateNotiz notiz;
    QString fehler;
    ASSERT_TRUE(notiz.Anlegen(UpdateNotizDatei(), "9.0.0", {progFile}, fehler)) << fehler.toStdString();
    ASSERT_TRUE(notiz.Notieren("neu", progFile, neu));
    writeFile(neu, "neues Programm");
  }  // ended without a word, as a killed install: the note stays
  const QString eigene =
      QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Quendel Software/KLW-Programm.conf";
  QFile::remove(eigene);
  QDir().mkpath(QFileInfo(eigene).absolutePath());
  ASSERT_EQ(::mkfifo(QFile::encodeName(eigene).constData(), 0600), 0);
  const QString maschine = qEnvironmentVariable("XDG_CONFIG_DIRS") + "/Quendel Software/KLW-Programm.conf";
  writeFile(maschine, "[Update]\nUpdateServer=https://server.bezirk.lan\n");

  test::ScriptedPrompter p;
  p.allowLeftovers();
  for (int i = 0; i < 3; ++i) p.button(ui::mrOk);
  QString server;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    QWidget* main = topLevel("frmMain");
    if (!main || !main->isVisible()) return;
    closer.stop();
    server = TKLUpdateServer::Load().UpdateServer;
    main->close();
  });
  closer.start(10);
  EXPECT_EQ(RunProgram(progFile), 0);
  QFile::remove(eigene);
  QFile::remove(maschine);

  EXPECT_EQ(server, "https://server.bezirk.lan");
  ASSERT_GE(p.shown().size(), 2u);
  const auto gezeigt = [&](const QString& text) {
    for (const ui::Shown& s : p.shown())
      if (s.instruction.contains(text) || s.content.contains(text)) return true;
    return false;
  };
  EXPECT_TRUE(gezeigt("Unterbrochenes Update zurückgenommen"));
  EXPECT_TRUE(gezeigt("Die Installation des Updates auf Version 9.0.0 wurde unterbrochen"));
  EXPECT_TRUE(gezeigt("Ihre eigene Einstellungsdatei „" + eigene + "“ konnte nicht gelesen werden"));
  EXPECT_EQ(readFile(progFile), "altes Programm");
  EXPECT_FALSE(QFile::exists(neu));
  EXPECT_FALSE(QFile::exists(UpdateNotizDatei()));
}
