// Two programs on one data file: the second one is told who works in it and reads it only, or leaves it;
// a program that died locks nobody out. The other program is this test program started once more, so
// both are real processes with their own SQLite; SQLite's own file locks are also switched off (as on a
// share that passes none between machines), so that only the mark of use stands between them.
#include <sqlcipher/sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <iostream>
#include <memory>
#include <string>

#include "platform/sys/UseLock.h"
#include "tests/core/DataFixture.h"

namespace {

// While it lives, SQLite takes no file locks in this process.
class NoSqliteLocks {
 public:
  explicit NoSqliteLocks(bool AOn) : on_(AOn && sqlite3_vfs_find("unix-none")) {
    if (on_) sqlite3_vfs_register(sqlite3_vfs_find("unix-none"), 1);
  }
  ~NoSqliteLocks() {
    if (on_) sqlite3_vfs_register(sqlite3_vfs_find("unix"), 1);
  }
  NoSqliteLocks(const NoSqliteLocks&) = delete;
  NoSqliteLocks& operator=(const NoSqliteLocks&) = delete;

 private:
  bool on_;
};

const char* const kFileVariable = "KLW_TEST_ANDERES_PROGRAMM";
const char* const kNoLocksVariable = "KLW_TEST_OHNE_SQLITE_SPERREN";

bool waitFor(QProcess& AProcess, const QByteArray& AWord) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 60000) {
    while (AProcess.canReadLine())
      if (AProcess.readLine().trimmed() == AWord) return true;
    if (!AProcess.waitForReadyRead(500) && AProcess.state() == QProcess::NotRunning) return false;
  }
  return false;
}

}  // namespace

class DataFileInUse : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    file = dir.file("Schule.klwkd");
  }

  void createClosed() {
    create(file, "geheim");
    dmData->DBClose();
    ASSERT_FALSE(QFileInfo::exists(sys::useLockName(file)));
  }

  // The other program: opens the file and waits for orders.
  std::unique_ptr<QProcess> startOther(bool ANoSqliteLocks) {
    auto other = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFileVariable, file);
    if (ANoSqliteLocks) env.insert(kNoLocksVariable, "1");
    other->setProcessEnvironment(env);
    other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DataFileInUse.TheOtherProgram"});
    EXPECT_TRUE(waitFor(*other, "OFFEN"));
    return other;
  }

  QString file;
};

// Not a test of its own: the other program of the tests below.
TEST_F(DataFileInUse, TheOtherProgram) {
  const QString target = qEnvironmentVariable(kFileVariable);
  if (target.isEmpty()) GTEST_SKIP() << "runs only as the other program of the tests below";
  const NoSqliteLocks noLocks(qEnvironmentVariableIsSet(kNoLocksVariable));
  klProg->AFileName = target;
  ASSERT_TRUE(dmData->DBOpen("geheim"));
  std::cout << "OFFEN" << std::endl;
  for (std::string line; std::getline(std::cin, line) && line.rfind("SCHREIBE ", 0) == 0;) {
    const bool ok = klOptions->WriteDBString("PROGRAMM", "Anderes", QString::fromStdString(line.substr(9)));
    std::cout << (ok ? "GESCHRIEBEN" : "FEHLER") << std::endl;
  }
  dmData->DBClose();
}

TEST_F(DataFileInUse, AFileAnotherProgramWorksInOpensReadOnlyOrNotAtAll) {
  createClosed();
  ASSERT_NE(sqlite3_vfs_find("unix-none"), nullptr);
  const QString mark = sys::useLockName(file);
  for (const bool noSqliteLocks : {false, true}) {
    SCOPED_TRACE(noSqliteLocks ? "without SQLite's locks" : "with SQLite's locks");
    auto other = startOther(noSqliteLocks);
    const NoSqliteLocks noLocks(noSqliteLocks);
    klProg->AFileName = file;

    // Cancelled: nothing opens.
    prompter.button(ui::mrCancel);
    EXPECT_FALSE(dmData->DBOpen());
    EXPECT_FALSE(klProg->DBOpen);
    const ui::Shown asked = prompter.last();
    EXPECT_EQ(asked.kind, "task");
    EXPECT_EQ(asked.instruction, "Die Datei wird bereits benutzt");
    EXPECT_TRUE(asked.content.startsWith("Die Datei &quot;Schule.klwkd&quot; wird seit ")) << asked.content.toStdString();
    EXPECT_TRUE(asked.content.contains(" auf " + QSysInfo::machineHostName().toHtmlEscaped() + " benutzt."))
        << asked.content.toStdString();
    // A program on this machine runs or not, which the program knows: the user is not asked about it.
    EXPECT_FALSE(asked.content.contains("Läuft das Programm dort nicht mehr")) << asked.content.toStdString();
    EXPECT_EQ(asked.defaultButton, ui::mrCustom1);

    // Read only: every write is refused with the reason, and the file stays as it was.
    const QByteArray before = test::bytesOf(file);
    prompter.button(ui::mrCustom1).modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_TRUE(klProg->ReadOnly);
    prompter.button(ui::mrOk);
    EXPECT_TRUE(klProg->CheckReadOnly(true));
    EXPECT_TRUE(prompter.last().content.contains("wird seit")) << prompter.last().content.toStdString();
    prompter.button(ui::mrOk);
    EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
    const QString refused = prompter.last().content;
    EXPECT_TRUE(refused.contains("wird seit") && refused.contains("schreibgeschützt geöffnet")) << refused.toStdString();
    EXPECT_EQ(test::bytesOf(file), before);
    EXPECT_FALSE(sys::useLockHolder(file)->ours);

    // The other program goes on writing; closing here leaves its mark and writes nothing.
    other->write("SCHREIBE eins\n");
    EXPECT_TRUE(waitFor(*other, "GESCHRIEBEN"));
    const QByteArray written = test::bytesOf(file);
    dmData->DBClose();
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_EQ(test::bytesOf(file), written);
    EXPECT_TRUE(QFileInfo::exists(mark));

    // Its mark goes when it closes the file; then the file opens for writing, with its value.
    other->closeWriteChannel();
    EXPECT_TRUE(other->waitForFinished(60000));
    EXPECT_EQ(other->exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(mark));
    prompter.modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Anderes", QString()), "eins");
    EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
    EXPECT_TRUE(sys::useLockHolder(file)->ours);
    dmData->DBClose();
    EXPECT_FALSE(QFileInfo::exists(mark));
  }
}

// A backup closes the file for a moment: a program that reads only opens it so again, without asking
// once more and without a write (the backup's log line) that could only be refused.
TEST_F(DataFileInUse, ABackupInAReadOnlyProgramOpensItReadOnlyAgainWithoutAsking) {
  createClosed();
  auto other = startOther(false);
  klProg->AFileName = file;
  prompter.button(ui::mrCustom1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_TRUE(klProg->ReadOnly);
  const int asked = prompter.count("task");
  const QByteArray before = test::bytesOf(file);

  const QString target = dir.file("Sicherung.klwkd");
  prompter.file(target).button(ui::mrOk);
  EXPECT_TRUE(dmData->DBBackup());
  EXPECT_EQ(prompter.count("task"), asked);
  EXPECT_EQ(prompter.last().content, "Eine Sicherungskopie der Datendatei wurde angelegt.");
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(klProg->ReadOnly);
  EXPECT_TRUE(klProg->ReadOnlyGrund.contains("wird seit")) << klProg->ReadOnlyGrund.toStdString();
  EXPECT_EQ(test::bytesOf(file), before);
  EXPECT_TRUE(QFileInfo(target).size() > 0);

  // The other program's mark stays, and once it has gone the next open asks nothing and writes.
  dmData->DBClose();
  EXPECT_FALSE(sys::useLockHolder(file)->ours);
  other->closeWriteChannel();
  EXPECT_TRUE(other->waitForFinished(60000));
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_FALSE(klProg->ReadOnly);
}

TEST_F(DataFileInUse, AMarkLeftByAKilledProgramLocksNobodyOut) {
  createClosed();
  auto other = startOther(true);
  other->kill();
  other->waitForFinished();
  ASSERT_TRUE(QFileInfo::exists(sys::useLockName(file)));
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_EQ(prompter.count("task"), 0);
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
}

// A mark from another machine: only the user can tell whether the program there still runs.
TEST_F(DataFileInUse, AMarkFromAnotherMachineIsTakenOverOnlyWhenTheUserSaysSo) {
  createClosed();
  QFile mark(sys::useLockName(file));
  ASSERT_TRUE(mark.open(QIODevice::WriteOnly));
  mark.write("Benutzer=mueller\nName=Anna Müller\nRechner=<b>buero-pc</b>\nMaschine=anderswo\nProzess=4711\n"
             "Seit=2026-12-14T12:05:00Z\nKennung=fremd\n");
  mark.close();
  klProg->AFileName = file;
  prompter.button(ui::mrCancel);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_TRUE(prompter.last().content.contains("von Anna Müller (mueller) auf &lt;b&gt;buero-pc&lt;/b&gt; benutzt."))
      << prompter.last().content.toStdString();
  EXPECT_TRUE(prompter.last().content.contains("Läuft das Programm dort nicht mehr")) << prompter.last().content.toStdString();
  EXPECT_FALSE(sys::useLockHolder(file)->ours);

  prompter.button(ui::mrCustom1 + 1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
}
