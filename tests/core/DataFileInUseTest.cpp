// Two programs on one data file: the second one is told who works in it and reads it only, or leaves it;
// a program that died locks nobody out. The other program is this test program started once more, so
// both are real processes with their own SQLite; SQLite's own file locks are also switched off (as on a
// share that passes none between machines), so that only the mark of use stands between them.
#include <sched.h>
#include <sqlcipher/sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QSysInfo>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/MachineIdentity.h"
#include "platform/sys/MarkFile.h"
#include "platform/sys/UseLock.h"
#include "tests/core/DataFixture.h"
#include "tests/support/OtherMachine.h"
#include "tests/support/OtherProgram.h"
#include "platform/sys/LongStep.h"
#include "tests/support/QueryResults.h"
#include "tests/support/SlowSteps.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SshShare.h"

namespace {

using test::ownMachineNamePossible;
using test::waitFor;

// While it lives, SQLite takes no file locks in this process, and neither does the mark of use.
class NoSqliteLocks {
 public:
  explicit NoSqliteLocks(bool AOn)
      : on_(AOn && sqlite3_vfs_find("unix-none")), noFileLocks_(AOn ? new sys::NoFileLocks : nullptr) {
    if (on_) sqlite3_vfs_register(sqlite3_vfs_find("unix-none"), 1);
  }
  ~NoSqliteLocks() {
    if (on_) sqlite3_vfs_register(sqlite3_vfs_find("unix"), 1);
  }
  NoSqliteLocks(const NoSqliteLocks&) = delete;
  NoSqliteLocks& operator=(const NoSqliteLocks&) = delete;

 private:
  bool on_;
  std::unique_ptr<sys::NoFileLocks> noFileLocks_;
};

const char* const kFileVariable = "KLW_TEST_ANDERES_PROGRAMM";
const char* const kNoLocksVariable = "KLW_TEST_OHNE_SQLITE_SPERREN";
const char* const kTakeOverVariable = "KLW_TEST_TROTZDEM_BEARBEITEN";
const char* const kLookVariable = "KLW_TEST_NUR_NACHSEHEN";
const char* const kReadVariable = "KLW_TEST_SCHREIBGESCHUETZT_OEFFNEN";

// A user who wants to edit: "Trotzdem bearbeiten" wherever it is offered, else "Schreibgeschützt
// öffnen"; every message is confirmed. Each question asked is written out as a line "FRAGE <text>".
class EditingUser : public test::ScriptedPrompter {
 public:
  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& d) override {
    std::cout << "FRAGE " << QString(d.instruction + " / " + d.content).remove('\n').toStdString() << std::endl;
    button(d.customButtons.contains("Trotzdem bearbeiten") ? ui::mrCustom1 + 1 : ui::mrCustom1);
    return ScriptedPrompter::taskDialog(d);
  }
  int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons, int def) override {
    button(ui::mrOk);
    return ScriptedPrompter::messageBox(text, title, icon, buttons, def);
  }
};

// The lines a process writes until one is AWord (true) or it ends first; the questions ("FRAGE")
// among them go to AAsked.
bool waitAsked(QProcess& AProcess, const QByteArray& AWord, QStringList& AAsked) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < 60000) {
    while (AProcess.canReadLine()) {
      const QByteArray line = AProcess.readLine().trimmed();
      if (line == AWord) return true;
      if (line.startsWith("FRAGE ")) AAsked << QString::fromUtf8(line.mid(6));
    }
    if (!AProcess.waitForReadyRead(500) && AProcess.state() == QProcess::NotRunning) return false;
  }
  return false;
}

// How the other program is started.
struct Other {
  bool noSqliteLocks = false;
  QString host;           // another machine's name (a computer of the same image): its own UTS namespace
  bool takeOver = false;  // answers "Trotzdem bearbeiten" wherever it is offered (EditingUser)
  QString file;           // another name of the file
  bool lookOnly = false;  // says only whether another program holds the file, and ends
  bool readOnly = false;  // answers "Schreibgeschützt öffnen"
};

// The teacher's computer in the tests of two computers on one share.
const char* const kTeacherHost = "raum12-pc08";

// Whether the file at APath (as the server holds it) is whole, and the values this program ("Hier")
// and the other one ("Anderes") saved.
struct Served {
  QString integrity;
  QString hier;
  QString anderes;
};
Served served(const QString& APath) {
  Served s;
  db::Connection check;
  if (!check.open(APath, "geheim")) return s;
  s.integrity = test::scalar(check, "PRAGMA integrity_check").toString();
  s.hier = test::scalar(check, "SELECT VS FROM Einstellungen WHERE Kategorie = 'PROGRAMM' AND Name = 'Hier'").toString();
  s.anderes = test::scalar(check, "SELECT VS FROM Einstellungen WHERE Kategorie = 'PROGRAMM' AND Name = 'Anderes'").toString();
  return s;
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
    Other how;
    how.noSqliteLocks = ANoSqliteLocks;
    return startOther(how);
  }
  std::unique_ptr<QProcess> startOther(const Other& AHow, const char* AWord = "OFFEN") {
    auto other = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kFileVariable, AHow.file.isEmpty() ? file : AHow.file);
    if (AHow.noSqliteLocks) env.insert(kNoLocksVariable, "1");
    if (AHow.takeOver) env.insert(kTakeOverVariable, "1");
    if (AHow.lookOnly) env.insert(kLookVariable, "1");
    if (AHow.readOnly) env.insert(kReadVariable, "1");
    other->setProcessEnvironment(env);
    other->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!AHow.host.isEmpty()) test::onMachine(*other, AHow.host);
    other->start(QCoreApplication::applicationFilePath(), {"--gtest_filter=DataFileInUse.TheOtherProgram"});
    if (AWord) {
      EXPECT_TRUE(waitFor(*other, AWord));
    }
    return other;
  }
  // Whether a program started now finds the file held by another.
  bool anotherProgramSeesItHeld() {
    Other how;
    how.lookOnly = true;
    auto other = startOther(how, "BENUTZT");
    other->waitForFinished(60000);
    return other->exitCode() == 0 && other->exitStatus() == QProcess::NormalExit && !HasFailure();
  }

  // A colleague at a computer of the same image takes the file over ("Trotzdem bearbeiten"), saves
  // "eins" and closes it again.
  void anotherTakesOverSavesAndLeaves() {
    Other how;
    how.host = "raum12-pc08";
    how.takeOver = true;
    how.noSqliteLocks = true;
    auto other = startOther(how);
    other->write("SCHREIBE eins\n");
    ASSERT_TRUE(waitFor(*other, "GESCHRIEBEN"));
    endOther(*other);
  }

  // The office (this program) and a teacher at two computers on AShare: two mounts of it (sshfs passes
  // no file lock between them), logged in as AUser; file is the data file as the office's mount shows
  // it (made there, closed), teacher the other mount. Skips the test where there can be no second
  // computer here.
  void twoComputers(test::SshShare& AShare, const QString& AUser = QStringLiteral("root")) {
    if (!ownMachineNamePossible()) GTEST_SKIP() << "no machine name of its own for the other program here";
    if (!AShare.ok()) GTEST_SKIP() << AShare.why().toStdString();
    const QString office = AShare.mount(AUser);
    teacher = AShare.mount(AUser);
    ASSERT_FALSE(office.isEmpty() || teacher.isEmpty()) << AShare.why().toStdString();
    file = QDir(office).filePath("Schule.klwkd");
    createClosed();
  }
  // twoComputers on smallShare, served from smallDisk (a disk of its own, for a full one).
  void twoComputersOnASmallDisk() {
    smallDisk.emplace(16 << 20);
    if (!smallDisk->ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
    smallShare.emplace(smallDisk->path());
    twoComputers(*smallShare);
  }
  // The teacher's program, opening the file through the teacher's mount and answering "Trotzdem
  // bearbeiten" wherever it is offered; with AWord it is waited for until it says so.
  std::unique_ptr<QProcess> startTeacher(const char* AWord = nullptr) {
    Other how;
    how.host = kTeacherHost;
    how.takeOver = true;
    how.file = QDir(teacher).filePath("Schule.klwkd");
    return startOther(how, AWord);
  }
  // The teacher's program started; true once it has opened the file read only though the teacher wanted
  // to edit, with the questions asked on the way in AAsked.
  bool teacherReadsOnly(std::unique_ptr<QProcess>& AOther, QStringList& AAsked) {
    AOther = startTeacher();
    return waitAsked(*AOther, "NURLESEN", AAsked);
  }
  // The last question this program asked.
  ui::Shown lastQuestion() const {
    ui::Shown asked;
    for (const ui::Shown& shown : prompter.shown())
      if (shown.kind == "task") asked = shown;
    return asked;
  }
  // This program opened the file read only because no mark could be made, was told what ASaid says, and
  // was not offered to edit without a mark.
  void expectReadOnlyWithoutMark(std::initializer_list<const char*> ASaid) const {
    const ui::Shown asked = lastQuestion();
    EXPECT_EQ(asked.instruction, "Die Datei kann nicht als benutzt markiert werden");
    for (const char* said : ASaid) EXPECT_TRUE(asked.content.contains(QString::fromUtf8(said))) << asked.content.toStdString();
    EXPECT_FALSE(asked.content.contains("trotzdem bearbeiten")) << asked.content.toStdString();
    EXPECT_TRUE(klProg->ReadOnly);
  }
  // The other program tries to save and is refused.
  static void otherIsRefused(QProcess& AOther) {
    AOther.write("SCHREIBE Lehrer\n");
    EXPECT_TRUE(waitFor(AOther, "FEHLER"));
  }
  // The other program closes the file and ends.
  static void endOther(QProcess& AOther) {
    AOther.closeWriteChannel();
    EXPECT_TRUE(AOther.waitForFinished(60000));
  }
  // The file on AShare's server is whole and holds what the office (AHier) and the teacher (AAnderes)
  // saved.
  static void expectServed(const test::SshShare& AShare, const QString& AHier, const QString& AAnderes) {
    const Served s = served(AShare.servedFile("Schule.klwkd"));
    EXPECT_EQ(s.integrity, "ok");
    EXPECT_EQ(s.hier, AHier);
    EXPECT_EQ(s.anderes, AAnderes);
  }

  // This program opens the file for editing (typing the password) and saves AValue as its own ("Hier").
  void openAndSave(const QString& AValue) {
    klProg->AFileName = file;
    prompter.modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    ASSERT_FALSE(klProg->ReadOnly);
    ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", AValue));
  }

  // The reader marks beside the file, this program's own included.
  qsizetype readerMarks() const {
    return QDir(QFileInfo(file).absolutePath()).entryList({".benutzt-liest-*"}, QDir::Files | QDir::Hidden).size();
  }

  QString file;
  QString teacher;  // twoComputers: the teacher's mount of the share
  std::optional<test::SmallDisk> smallDisk;
  std::optional<test::SshShare> smallShare;  // unmounted before smallDisk goes
};

// Not a test of its own: the other program of the tests below.
TEST_F(DataFileInUse, TheOtherProgram) {
  const QString target = qEnvironmentVariable(kFileVariable);
  if (target.isEmpty()) GTEST_SKIP() << "runs only as the other program of the tests below";
  if (qEnvironmentVariableIsSet(kLookVariable)) {
    std::cout << (sys::inUseRefusal(target).isEmpty() ? "FREI" : "BENUTZT") << std::endl;
    return;
  }
  const NoSqliteLocks noLocks(qEnvironmentVariableIsSet(kNoLocksVariable));
  klProg->AFileName = target;
  const bool bearbeiten = qEnvironmentVariableIsSet(kTakeOverVariable);
  std::optional<EditingUser> user;
  if (bearbeiten) user.emplace();
  const bool lesen = qEnvironmentVariableIsSet(kReadVariable);
  if (lesen) prompter.button(ui::mrCustom1);
  ASSERT_TRUE(dmData->DBOpen("geheim"));
  if (!bearbeiten) {
    ASSERT_EQ(klProg->ReadOnly, lesen);
  }
  // One who wanted to edit and could not says so.
  std::cout << (bearbeiten && klProg->ReadOnly ? "NURLESEN" : "OFFEN") << std::endl;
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
    endOther(*other);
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
  endOther(*other);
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
  // The user who takes over learns what the colleague loses.
  EXPECT_TRUE(prompter.last().content.contains("speichert es ab dann nichts mehr")) << prompter.last().content.toStdString();
  EXPECT_FALSE(sys::useLockHolder(file)->ours);

  prompter.button(ui::mrCustom1 + 1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
}

// A named pipe in the mark's place holds the file like a mark nobody can read: the open asks instead of
// waiting for the pipe, and a pipe put in place of the program's own mark lets it close.
TEST_F(DataFileInUse, APipeAsTheMarkNeverBlocks) {
  createClosed();
  const QString mark = sys::useLockName(file);
  ASSERT_EQ(::mkfifo(QFile::encodeName(mark).constData(), 0666), 0);
  klProg->AFileName = file;
  prompter.button(ui::mrCancel);
  EXPECT_FALSE(dmData->DBOpen());
  const QString asked = prompter.last().content;
  EXPECT_TRUE(asked.contains("nicht lesbar")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("Läuft das Programm dort nicht mehr")) << asked.toStdString();
  EXPECT_TRUE(asked.contains("&quot;.Schule.klwkd.benutzt&quot;")) << asked.toStdString();

  prompter.button(ui::mrCustom1 + 1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  ASSERT_TRUE(QFile::remove(mark));
  ASSERT_EQ(::mkfifo(QFile::encodeName(mark).constData(), 0666), 0);
  // The mark is no longer this program's: the settings stay out of the file, and the user learns why.
  prompter.button(ui::mrOk);
  dmData->DBClose();
  EXPECT_TRUE(prompter.last().content.contains("zum Bearbeiten übernommen")) << prompter.last().content.toStdString();
  // Found at the close, nothing typed is left to see.
  EXPECT_FALSE(prompter.last().content.contains("bleibt sichtbar")) << prompter.last().content.toStdString();
  EXPECT_TRUE(QFileInfo::exists(mark));
}

// A full disk takes no mark: the file opens read-only with the reason (unless the user takes the risk
// knowingly), so that a program opening it once there is room again is the only writer.
TEST_F(DataFileInUse, WhereNoMarkCanBeMadeTheFileOpensReadOnlyWithTheReason) {
  test::SmallDisk disk(16 << 20);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  file = disk.file("Schule.klwkd");
  createClosed();
  ASSERT_TRUE(disk.fill());
  klProg->AFileName = file;
  const size_t shownBefore = prompter.shown().size();
  prompter.button(ui::mrCustom1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_GT(prompter.shown().size(), shownBefore);
  const ui::Shown asked = prompter.shown()[shownBefore];
  EXPECT_EQ(asked.instruction, "Die Datei kann nicht als benutzt markiert werden");
  EXPECT_TRUE(asked.content.contains("kein Platz")) << asked.content.toStdString();
  EXPECT_TRUE(asked.content.contains("gehen Eingaben verloren")) << asked.content.toStdString();
  EXPECT_EQ(asked.defaultButton, ui::mrCustom1);
  EXPECT_TRUE(klProg->ReadOnly);
  EXPECT_TRUE(klProg->ReadOnlyGrund.contains("kein Platz")) << klProg->ReadOnlyGrund.toStdString();

  // Room again: the other program marks the file and is its only writer.
  disk.empty();
  const QByteArray before = test::bytesOf(file);
  auto other = startOther(false);
  other->write("SCHREIBE eins\n");
  EXPECT_TRUE(waitFor(*other, "GESCHRIEBEN"));
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "x"));
  EXPECT_NE(test::bytesOf(file), before);
  dmData->DBClose();
  endOther(*other);

}

// Another name of the file (a symbolic link, or a hard link beside it or in another folder) leads to
// the file itself: of two programs opening it by two names, the second is told who works in it (a
// program holding it by a hard link runs, so "Trotzdem bearbeiten" is not offered) and reads it only.
TEST_F(DataFileInUse, AFileOpenedThroughAnotherNameIsHeldAsTheFileItself) {
  createClosed();
  ASSERT_TRUE(QDir().mkpath(dir.file("b")));
  ASSERT_TRUE(QDir().mkpath(dir.file("c")));
  ASSERT_TRUE(QFile::link("../Schule.klwkd", dir.file("b/Schule.klwkd")));
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.file("c/Schule.klwkd")).constData()), 0);
  ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.file("Kopie.klwkd")).constData()), 0);
  const struct {
    const char* name;
    QString other;  // the name the other program opens
    QString here;   // the name this program opens
    bool hardLink;
  } cases[] = {
      {"symbolic link", dir.file("b/Schule.klwkd"), file, false},
      {"hard link in another folder", dir.file("c/Schule.klwkd"), file, true},
      {"hard link in another folder, opened here", file, dir.file("c/Schule.klwkd"), true},
      {"hard link beside it", dir.file("Kopie.klwkd"), file, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Other how;
    how.file = c.other;
    auto other = startOther(how);
    klProg->AFileName = c.here;
    prompter.button(ui::mrCancel);
    EXPECT_FALSE(dmData->DBOpen());
    const ui::Shown asked = prompter.last();
    EXPECT_EQ(asked.instruction, "Die Datei wird bereits benutzt");
    EXPECT_TRUE(asked.content.contains(" wird seit ")) << asked.content.toStdString();
    EXPECT_FALSE(asked.content.contains("Läuft das Programm dort nicht mehr")) << asked.content.toStdString();
    if (c.hardLink) {
      EXPECT_TRUE(asked.content.contains("dort unter einem anderen Namen im Ordner &quot;" +
                                         QFileInfo(c.other).absolutePath() + "&quot;."))
          << asked.content.toStdString();
      EXPECT_FALSE(asked.content.contains("versteckten Datei")) << asked.content.toStdString();
    }

    // Read only: nothing of this program reaches the file, the other one goes on saving.
    prompter.button(ui::mrCustom1).modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    EXPECT_TRUE(klProg->ReadOnly);
    prompter.button(ui::mrOk);
    EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", c.name));
    other->write("SCHREIBE " + QByteArray(c.name) + "\n");
    EXPECT_TRUE(waitFor(*other, "GESCHRIEBEN"));
    dmData->DBClose();
    endOther(*other);

    // Each name opens for writing again once the other program has gone.
    prompter.modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Anderes", QString()), c.name);
    EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Hier", QString()), "");
    dmData->DBClose();
  }
}

// A colleague at a computer of the same image takes the file over ("Trotzdem bearbeiten"): this
// program learns it at its next save, writes nothing more (neither that save nor its settings at the
// close), says who has the file and reads it only from then on; the colleague's saves stay.
TEST_F(DataFileInUse, AProgramWhoseFileWasTakenOverSavesNothingMoreAndSaysWho) {
  createClosed();
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "vorher"));

  Other how;
  how.host = "raum12-pc08";
  how.takeOver = true;
  how.noSqliteLocks = true;
  if (!ownMachineNamePossible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  auto other = startOther(how);
  other->write("SCHREIBE eins\n");
  ASSERT_TRUE(waitFor(*other, "GESCHRIEBEN"));
  EXPECT_FALSE(sys::useLockHolder(file)->ours);

  prompter.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "nachher"));
  const QString said = prompter.last().content;
  EXPECT_TRUE(said.contains("wurde von ") && said.contains(" auf raum12-pc08 zum Bearbeiten übernommen"))
      << said.toStdString();
  EXPECT_TRUE(said.contains("abschreiben")) << said.toStdString();
  EXPECT_TRUE(klProg->ReadOnly);
  // Reading only from now on, it leaves a reader mark for the colleague's restore or key change.
  EXPECT_EQ(readerMarks(), 1);
  const QByteArray taken = test::bytesOf(file);
  dmData->DBClose();
  EXPECT_EQ(test::bytesOf(file), taken);
  EXPECT_TRUE(QFileInfo::exists(sys::useLockName(file)));
  EXPECT_EQ(readerMarks(), 0);

  other->write("SCHREIBE zwei\n");
  ASSERT_TRUE(waitFor(*other, "GESCHRIEBEN"));
  endOther(*other);
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Anderes", QString()), "zwei");
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Hier", QString()), "vorher");
}

// The taker saved and closed before this program's next save. It leaves its mark released, naming it;
// a taker of an earlier build removed it, and then the file it changed tells that another program
// worked in it. Either way nothing more is saved here, and no mark is written again that would let
// this program go on as if nothing happened.
TEST_F(DataFileInUse, AProgramWhoseTakerHasLeftAgainSavesNothingMore) {
  if (!ownMachineNamePossible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  createClosed();
  const QString mark = sys::useLockName(file);
  for (const bool earlierBuild : {false, true}) {
    SCOPED_TRACE(earlierBuild ? "mark removed" : "mark left released");
    ASSERT_NO_FATAL_FAILURE(openAndSave("vorher"));

    anotherTakesOverSavesAndLeaves();
    ASSERT_TRUE(QFileInfo::exists(mark));
    EXPECT_TRUE(sys::useLockHolder(file)->released);
    EXPECT_EQ(sys::inUseRefusal(file), QString()) << "a released mark holds nothing";
    if (earlierBuild) {
      ASSERT_TRUE(QFile::remove(mark));
    }

    prompter.button(ui::mrOk);
    EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "nachher"));
    const QString said = prompter.last().content;
    EXPECT_TRUE(said.contains(earlierBuild ? "wurde von einem anderen Programm zum Bearbeiten übernommen"
                                           : " auf raum12-pc08 zum Bearbeiten übernommen"))
        << said.toStdString();
    EXPECT_TRUE(klProg->ReadOnly);
    EXPECT_EQ(QFileInfo::exists(mark), !earlierBuild);
    dmData->DBClose();
    prompter.modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Anderes", QString()), "eins");
    EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Hier", QString()), "vorher");
    ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Anderes", ""));
    dmData->DBClose();
  }
}

// A backup closes the file for the copy: the mark stays, and a program opening it meanwhile (while the
// message of the backup waits) finds it held.
TEST_F(DataFileInUse, TheMarkStaysThroughABackup) {
  createClosed();
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_FALSE(klProg->ReadOnly);

  // The message after the copy is where the program waits longest.
  class LookingPrompter : public test::ScriptedPrompter {
   public:
    std::function<void()> look;
    int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons, int def) override {
      if (text.startsWith("Eine Sicherungskopie") && look) look();
      return ScriptedPrompter::messageBox(text, title, icon, buttons, def);
    }
  } looking;
  bool held = false;
  looking.look = [&] { held = anotherProgramSeesItHeld(); };
  looking.file(dir.file("Sicherung.klwkd")).button(ui::mrOk);
  EXPECT_TRUE(dmData->DBBackup());
  EXPECT_TRUE(held);
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  dmData->DBClose();
  EXPECT_FALSE(QFileInfo::exists(sys::useLockName(file)));
}

// A program that has the file open only to read leaves a reader mark: the writer's restore or key
// change can name it. It goes when that program closes the file; one killed is passed over; a program
// that writes leaves none.
TEST_F(DataFileInUse, AProgramThatOnlyReadsIsNamedUntilItClosesTheFile) {
  createClosed();
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_EQ(sys::readersText(file), QString());
  EXPECT_EQ(readerMarks(), 0);
  Other how;
  how.readOnly = true;
  auto reader = startOther(how);
  const QString text = sys::readersText(file);
  EXPECT_TRUE(text.startsWith("Die Datei \"Schule.klwkd\" ist seit ") && text.endsWith(" schreibgeschützt geöffnet."))
      << text.toStdString();
  const QList<sys::UseLockHolder> readers = sys::useLockReaders(file);
  ASSERT_EQ(readers.size(), 1);
  EXPECT_EQ(readers[0].pid, reader->processId());
  endOther(*reader);
  EXPECT_EQ(sys::readersText(file), QString());
  EXPECT_EQ(readerMarks(), 0);

  auto killed = startOther(how);
  EXPECT_EQ(sys::useLockReaders(file).size(), 1);
  killed->kill();
  killed->waitForFinished(60000);
  EXPECT_EQ(sys::readersText(file), QString());
  EXPECT_EQ(readerMarks(), 1);
}

// A save so large that the page cache spills pages into the file before the commit: with the mark
// gone meanwhile (removed by hand, lost by a stick) the program's own pages are no other program's
// write, and the save goes in; after another program took the file over, wrote and left, it does not.
TEST_F(DataFileInUse, ALargeSaveWhoseMarkWentIsJudgedByWhatOthersWroteOnly) {
  createClosed();
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  db::Connection& c = dmData->DBConnection;
  ASSERT_TRUE(c.exec("CREATE TABLE Gross (T TEXT)"));
  ASSERT_TRUE(c.exec("PRAGMA cache_size = 10"));
  const QString mark = sys::useLockName(file);
  // Half of it, the mark goes, the other half: true when pages reached the file before the commit.
  const auto largeSave = [&] {
    const qint64 before = QFileInfo(file).size();
    if (!c.begin()) return false;
    for (int i = 0; i < 200; ++i) {
      if (i == 100) QFile::remove(mark);
      if (!c.exec("INSERT INTO Gross VALUES (hex(randomblob(2000)))")) return false;
    }
    return QFileInfo(file).size() > before;
  };
  const auto rows = [&] {
    db::Query q(&c, "SELECT COUNT(*) AS N FROM Gross");
    return q.open() ? q.asInteger("N") : -1;
  };

  ASSERT_TRUE(largeSave());
  EXPECT_TRUE(c.commit());
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  EXPECT_EQ(rows(), 200);

  if (!ownMachineNamePossible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  anotherTakesOverSavesAndLeaves();
  // As a taker of an earlier build leaves it: without its mark.
  ASSERT_TRUE(QFile::remove(mark));
  ASSERT_TRUE(largeSave());
  prompter.button(ui::mrOk);
  EXPECT_FALSE(c.commit());
  EXPECT_TRUE(klProg->ReadOnly);
  dmData->DBClose();
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Anderes", QString()), "eins");
  EXPECT_EQ(rows(), 200);
}

// A program that does not heed the mark (an older one, another tool) writes into the file while this
// one holds it: the next save here goes in all the same, both changes stay, and the user is told once,
// after that save. A large save of this program's own that was undone is no other program's write.
TEST_F(DataFileInUse, AWriterThatIgnoresTheMarkIsToldOnceAndLosesNothing) {
  createClosed();
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  db::Connection& c = dmData->DBConnection;
  ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "vorher"));
  const auto told = [&] {
    QCoreApplication::processEvents();
    int n = 0;
    for (const ui::Shown& s : prompter.shown())
      if (s.content.contains("\"Schule.klwkd\" wurde seit Ihrer letzten Speicherung von einem anderen Programm geändert"))
        ++n;
    return n;
  };

  ASSERT_TRUE(c.exec("CREATE TABLE Gross (T TEXT)"));
  ASSERT_TRUE(c.exec("PRAGMA cache_size = 10"));
  const qint64 before = QFileInfo(file).size();
  ASSERT_TRUE(c.begin());
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(c.exec("INSERT INTO Gross VALUES (hex(randomblob(2000)))"));
  ASSERT_GT(QFileInfo(file).size(), before);
  c.rollback();
  ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "eins"));
  EXPECT_EQ(told(), 0);

  {
    db::Connection tool;
    ASSERT_TRUE(tool.open(file, "geheim"));
    ASSERT_TRUE(tool.exec("CREATE TABLE Fremd (T TEXT); INSERT INTO Fremd VALUES ('fremd')"));
  }
  prompter.button(ui::mrOk);
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "zwei"));
  EXPECT_EQ(told(), 1);
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "drei"));
  EXPECT_EQ(told(), 1);
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);

  dmData->DBClose();
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Hier", QString()), "drei");
  db::Query q(&dmData->DBConnection, "SELECT COUNT(*) AS N FROM Fremd");
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.asInteger("N"), 1);
}

// The office and a teacher at two computers on one share (sshfs, which keeps sizes, times and pages of
// a file for a while): the teacher takes the file over, saves and closes again within seconds. The
// office's next save learns that it lost the file though the share shows the file as the office left
// it: it is refused with who took it, the teacher's save stays, and the file stays whole. Again and
// again, as in an afternoon of such take-overs.
TEST_F(DataFileInUse, AQuickTakeOverOnAShareIsToldAtTheNextSave) {
  test::SshShare share;
  twoComputers(share);
  if (IsSkipped() || HasFatalFailure()) return;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    ASSERT_NO_FATAL_FAILURE(openAndSave(QStringLiteral("vorher %1").arg(round)));
    QElapsedTimer sinceTheSave;
    sinceTheSave.start();
    // The colleague's saves fall into a later second than this one: the share tells times only so far.
    QThread::msleep(1100);

    auto other = startTeacher("OFFEN");
    other->write(QStringLiteral("SCHREIBE eins %1\n").arg(round).toUtf8());
    ASSERT_TRUE(waitFor(*other, "GESCHRIEBEN"));
    other->closeWriteChannel();
    ASSERT_TRUE(other->waitForFinished(60000));
    // Past the system's own short memory of the file's attributes, within the share's: this computer
    // still sees the file's size and time as it left them.
    QThread::sleep(2);
    if (sinceTheSave.elapsed() < 15000) {
      EXPECT_TRUE(test::SshShare::lags(file, share.servedFile("Schule.klwkd")));
    }

    prompter.button(ui::mrOk);
    EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "nachher"));
    EXPECT_TRUE(prompter.last().content.contains(" auf raum12-pc08 zum Bearbeiten übernommen"))
        << prompter.last().content.toStdString();
    EXPECT_TRUE(klProg->ReadOnly);
    dmData->DBClose();
    expectServed(share, QStringLiteral("vorher %1").arg(round), QStringLiteral("eins %1").arg(round));
  }
}

// No mark can be made in the share's folder (it is not the teachers' to write in, only the file is): a
// program at either computer asks and opens read-only. Editing is not offered: no save could write its
// journal beside the file, so every save would fail.
TEST_F(DataFileInUse, WhereTheShareTakesNoMarkEveryProgramAsksFirst) {
  test::SshShare share;
  if (!share.ok()) GTEST_SKIP() << share.why().toStdString();
  file = share.servedFile("Schule.klwkd");
  createClosed();
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(share.served()).constData(), 0755), 0);
  const QString colleague = share.mount(test::SshShare::kSecondUser);
  ASSERT_FALSE(colleague.isEmpty()) << share.why().toStdString();
  klProg->AFileName = QDir(colleague).filePath("Schule.klwkd");
  prompter.enter().modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  expectReadOnlyWithoutMark({"kann keine solche Datei angelegt werden", "Bearbeiten können Sie sie dort nicht"});
  EXPECT_EQ(lastQuestion().defaultButton, ui::mrCustom1);
  dmData->DBClose();
  // An answer the question does not offer opens nothing for writing.
  prompter.button(ui::mrCustom1 + 1);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_FALSE(klProg->DBOpen);
  ::chmod(QFile::encodeName(share.served()).constData(), 0777);
}

// The notice that another program wrote into the file comes after the save that found it, never
// while the save still holds keys and clicks back: there it could not be answered.
TEST_F(DataFileInUse, TheNoticeOfAnotherWriterWaitsUntilTheSaveHasEnded) {
  createClosed();
  class LookingPrompter : public test::ScriptedPrompter {
   public:
    int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons, int def) override {
      if (text.contains("seit Ihrer letzten Speicherung von einem anderen Programm geändert")) {
        ++notices;
        if (sys::longStepAway()) ++duringTheSave;
      }
      return ScriptedPrompter::messageBox(text, title, icon, buttons, def);
    }
    int notices = 0;
    int duringTheSave = 0;
  } looking;
  klProg->AFileName = file;
  looking.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "vorher"));
  {
    db::Connection tool;
    ASSERT_TRUE(tool.open(file, "geheim"));
    ASSERT_TRUE(tool.exec("CREATE TABLE Fremd (T TEXT); INSERT INTO Fremd VALUES ('fremd')"));
  }
  looking.button(ui::mrOk);
  {
    const test::SlowSteps slow(looking);
    EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "zwei"));
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(looking.notices, 1);
  EXPECT_EQ(looking.duringTheSave, 0);
  dmData->DBClose();
}

// The mark a third user's ended program left at the office's computer, in AShare's folder with the
// sticky bit: nobody but that user or an administrator may replace it there. Its text, or empty
// (with a failure) where it could not be planted.
QByteArray plantThirdUsersStaleMark(const test::SshShare& AShare) {
  if (::chmod(QFile::encodeName(AShare.served()).constData(), 01777) != 0) {
    ADD_FAILURE() << "the share's folder takes no sticky bit";
    return {};
  }
  // Its mark names this machine's start and a process that has ended.
  QByteArray text = sys::markText("fremd");
  text.replace("Prozess=" + QByteArray::number(::getpid()) + '\n', "Prozess=" + QByteArray::number(test::endedProcess()) + '\n');
  text.replace("Benutzer=" + sys::loginName().toUtf8() + '\n', "Benutzer=mueller\n");
  text.replace("Name=" + sys::fullName().toUtf8() + '\n', "Name=Anna Müller\n");
  const QString mark = AShare.servedFile(".Schule.klwkd.benutzt");
  QFile f(mark);
  if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size() || !f.flush() ||
      ::chown(QFile::encodeName(mark).constData(), 65533, 65533) != 0 ||
      ::chmod(QFile::encodeName(mark).constData(), 0644) != 0) {
    ADD_FAILURE() << "no mark of a third user";
    return {};
  }
  return text;
}

// The office and a teacher at two computers on one share (sshfs: no lock passes between them), in a
// folder with the sticky bit that holds the mark a third user's ended program left at the office's
// computer: nobody but that user or an administrator may replace it. Neither program can make a mark
// of its own, so neither writes: each opens read-only and is told whose mark stands where and who may
// remove it; no question offers to edit without a mark. Once the mark is gone, the office edits.
TEST_F(DataFileInUse, BehindAThirdUsersStaleMarkNeitherComputerWritesWithoutAMarkOfItsOwn) {
  test::SshShare share;
  twoComputers(share, test::SshShare::kSecondUser);
  if (IsSkipped() || HasFatalFailure()) return;
  const QByteArray text = plantThirdUsersStaleMark(share);
  ASSERT_FALSE(text.isEmpty());
  const QString mark = share.servedFile(".Schule.klwkd.benutzt");

  klProg->AFileName = file;
  prompter.button(ui::mrCustom1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  expectReadOnlyWithoutMark({"ein beendetes Programm von Anna Müller (mueller) auf ", "&quot;.Schule.klwkd.benutzt&quot;",
                             "oder ein Administrator kann sie löschen"});

  // The teacher sees a mark of another computer, says its program no longer runs, and cannot replace
  // it either: read only, with the reason.
  std::unique_ptr<QProcess> other;
  QStringList teacherAsked;
  ASSERT_TRUE(teacherReadsOnly(other, teacherAsked)) << teacherAsked.join('\n').toStdString();
  ASSERT_EQ(teacherAsked.size(), 2) << teacherAsked.join('\n').toStdString();
  EXPECT_TRUE(teacherAsked[1].contains("nicht als benutzt markiert werden")) << teacherAsked[1].toStdString();
  EXPECT_TRUE(teacherAsked[1].contains("wurde deshalb nicht übernommen")) << teacherAsked[1].toStdString();

  // Neither saves.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "Büro"));
  otherIsRefused(*other);
  endOther(*other);
  dmData->DBClose();
  EXPECT_EQ(test::bytesOf(mark), text);
  expectServed(share, "", "");

  // The administrator removed the mark: the office edits.
  ASSERT_TRUE(QFile::remove(mark));
  ASSERT_NO_FATAL_FAILURE(openAndSave("Büro"));
  dmData->DBClose();
  expectServed(share, "Büro", "");
}

// The office edits the file on the share; the teacher at another computer opens it while the share's
// disk is full and says that the office's program no longer runs. The take-over counts only once the
// teacher's mark stands, and it cannot be written: the teacher reads only, the office's mark and saves
// stay, and nothing the office saves later is lost.
TEST_F(DataFileInUse, ATakeOverWhoseMarkCannotBeWrittenLeavesTheHolderWriting) {
  twoComputersOnASmallDisk();
  if (IsSkipped() || HasFatalFailure()) return;
  test::SmallDisk& disk = *smallDisk;
  test::SshShare& share = *smallShare;
  ASSERT_NO_FATAL_FAILURE(openAndSave("eins"));
  const QByteArray officeMark = test::bytesOf(share.servedFile(".Schule.klwkd.benutzt"));
  ASSERT_FALSE(officeMark.isEmpty());
  ASSERT_TRUE(disk.fill());

  std::unique_ptr<QProcess> other;
  QStringList asked;
  ASSERT_TRUE(teacherReadsOnly(other, asked)) << asked.join('\n').toStdString();
  ASSERT_EQ(asked.size(), 2) << asked.join('\n').toStdString();
  EXPECT_TRUE(asked[0].contains("wird bereits benutzt")) << asked[0].toStdString();
  EXPECT_TRUE(asked[1].contains("kein Platz mehr frei")) << asked[1].toStdString();
  EXPECT_TRUE(asked[1].contains("Bitte schaffen Sie dort Platz")) << asked[1].toStdString();
  EXPECT_TRUE(asked[1].contains("wurde deshalb nicht übernommen")) << asked[1].toStdString();
  EXPECT_EQ(test::bytesOf(share.servedFile(".Schule.klwkd.benutzt")), officeMark);

  // Room again: the office goes on saving, the teacher saves nothing.
  disk.empty();
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "zwei"));
  otherIsRefused(*other);
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "drei"));
  EXPECT_FALSE(klProg->ReadOnly);
  endOther(*other);
  dmData->DBClose();
  expectServed(share, "drei", "");
}

// Office and teacher at two computers open the file on a share whose disk is full: neither can make a
// mark, so neither may write, and neither is offered to (the other one would never learn of it). Once
// there is room, the one who opens the file again edits it alone.
TEST_F(DataFileInUse, OnAFullShareNeitherComputerWritesWithoutAMark) {
  twoComputersOnASmallDisk();
  if (IsSkipped() || HasFatalFailure()) return;
  test::SmallDisk& disk = *smallDisk;
  test::SshShare& share = *smallShare;
  ASSERT_TRUE(disk.fill());

  klProg->AFileName = file;
  prompter.button(ui::mrCustom1).modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  expectReadOnlyWithoutMark({"kein Platz mehr frei", "Bitte schaffen Sie dort Platz"});

  std::unique_ptr<QProcess> other;
  QStringList teacherAsked;
  ASSERT_TRUE(teacherReadsOnly(other, teacherAsked)) << teacherAsked.join('\n').toStdString();

  // Room again: neither saves into the file it holds read only.
  disk.empty();
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "Büro"));
  otherIsRefused(*other);
  dmData->DBClose();

  // Opened again, the office marks the file and edits it; the teacher still reads only.
  ASSERT_NO_FATAL_FAILURE(openAndSave("Büro"));
  otherIsRefused(*other);
  endOther(*other);
  dmData->DBClose();
  expectServed(share, "Büro", "");
}

// A new file on a share is made only where its mark can stand beside it: where none can be made (a full
// disk; a folder with a third user's stale mark that nobody here may replace) the user is told why after
// the wizard, and nothing is made, neither the file nor a mark. Once the cause is gone, the file is made.
TEST_F(DataFileInUse, ANewFileForWhichNoMarkCanBeMadeIsNotCreated) {
  const struct {
    const char* name;
    bool fullDisk;  // else a third user's stale mark, which only a login other than root cannot replace
    std::vector<const char*> said;
  } cases[] = {
      {"full disk", true, {"kein Platz mehr frei", "Bitte schaffen Sie dort Platz"}},
      {"third user's stale mark", false,
       {"ein beendetes Programm von Anna Müller (mueller) auf ", "\".Schule.klwkd.benutzt\"",
        "oder ein Administrator kann sie löschen"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<test::SmallDisk> disk;
    if (c.fullDisk) {
      disk.emplace(16 << 20);
      if (!disk->ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    test::SshShare share(disk ? disk->path() : QString());
    if (!share.ok()) GTEST_SKIP() << share.why().toStdString();
    const QString office = share.mount(c.fullDisk ? QStringLiteral("root") : QString::fromLatin1(test::SshShare::kSecondUser));
    ASSERT_FALSE(office.isEmpty()) << share.why().toStdString();
    file = QDir(office).filePath("Schule.klwkd");
    const QString mark = share.servedFile(".Schule.klwkd.benutzt");
    QByteArray left;
    if (c.fullDisk) {
      ASSERT_TRUE(disk->fill());
    } else {
      left = plantThirdUsersStaleMark(share);
      ASSERT_FALSE(left.isEmpty());
    }
    const QStringList before = QDir(share.served()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    klProg->AFileName = file;
    prompter.modal(test::wizard("geheim")).button(ui::mrOk);
    EXPECT_FALSE(dmData->DBOpen());
    EXPECT_FALSE(klProg->DBOpen);
    const QString said = prompter.last().content;
    for (const char* part : c.said) EXPECT_TRUE(said.contains(QString::fromUtf8(part))) << said.toStdString();
    EXPECT_TRUE(said.endsWith(" Sie wird deshalb nicht angelegt.")) << said.toStdString();
    EXPECT_EQ(QDir(share.served()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
    if (!c.fullDisk) {
      EXPECT_EQ(test::bytesOf(mark), left);
    }

    // The cause gone, the same file is made.
    if (c.fullDisk)
      disk->empty();
    else
      ASSERT_TRUE(QFile::remove(mark));
    prompter.modal(test::wizard("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_TRUE(sys::useLockHolder(file)->ours);
    EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", c.name));
    dmData->DBClose();
    expectServed(share, c.name, "");
  }
}

// A program that does not heed the mark (another tool) writes into the file on the share while this
// program holds it. There SQLite's own locks do not pass between computers: the save that finds it is
// refused, and its message says so at once, what went into the file and what did not; the file stays
// whole with both earlier saves. On a local disk (AWriterThatIgnoresTheMarkIsToldOnceAndLosesNothing)
// the save goes in.
TEST_F(DataFileInUse, AnotherWriterOnAShareIsToldAtTheSaveThatFoundIt) {
  test::SshShare share;
  if (!share.ok()) GTEST_SKIP() << share.why().toStdString();
  const QString office = share.mount();
  ASSERT_FALSE(office.isEmpty()) << share.why().toStdString();
  file = QDir(office).filePath("Schule.klwkd");
  createClosed();
  klProg->AFileName = file;
  prompter.modal(test::filePassword("geheim"));
  ASSERT_TRUE(dmData->DBOpen());
  ASSERT_TRUE(klOptions->WriteDBString("PROGRAMM", "Hier", "vorher"));
  {
    db::Connection tool;
    ASSERT_TRUE(tool.open(file, "geheim"));
    ASSERT_TRUE(tool.exec("INSERT INTO Einstellungen (Kategorie, Name, VS) VALUES ('PROGRAMM', 'Anderes', 'Werkzeug')"));
  }
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klOptions->WriteDBString("PROGRAMM", "Hier", "nachher"));
  const QString said = prompter.last().content;
  EXPECT_TRUE(said.contains("\"Schule.klwkd\" wurde seit Ihrer letzten Speicherung von einem anderen Programm geändert"))
      << said.toStdString();
  EXPECT_TRUE(said.contains("Ihre letzte Änderung und alles Weitere wird nicht mehr gespeichert")) << said.toStdString();
  EXPECT_FALSE(said.contains("werden weiter gespeichert")) << said.toStdString();
  EXPECT_TRUE(klProg->ReadOnly);
  QCoreApplication::processEvents();
  const size_t shown = prompter.shown().size();
  dmData->DBClose();
  EXPECT_EQ(prompter.shown().size(), shown);
  expectServed(share, "vorher", "Werkzeug");
}
