#include "platform/sys/TempFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <memory>

#include "platform/sys/FileReplace.h"
#include "tests/support/TempDir.h"

namespace {

constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOther;

// A name of its own in the shared temporary folder, removed with whatever the test made of it.
class TempName {
 public:
  TempName() : name_("klw-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
  ~TempName() {
    for (const QString& p : {shared(), own()}) {
      if (QFileInfo(p).isSymLink()) QFile::remove(p);
      else QDir(p).removeRecursively();
    }
  }
  QString name() const { return name_; }
  QString shared() const { return QDir(QDir::tempPath()).filePath(name_); }
  QString own() const { return shared() + "-" + QString::number(::geteuid()); }

 private:
  QString name_;
};

}  // namespace

TEST(TempFolder, CreatedPrivateToTheUser) {
  TempName t;
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.shared());
  const QFileInfo info(t.shared());
  EXPECT_TRUE(info.isDir());
  EXPECT_EQ(info.permissions() & kOthers, QFile::Permissions());
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.shared());  // the second start finds it
}

TEST(TempFolder, AnExistingFolderOfTheUserIsMadePrivate) {
  TempName t;
  ASSERT_TRUE(QDir().mkpath(t.shared()));
  QFile::setPermissions(t.shared(), QFile::permissions(t.shared()) | QFile::ReadOther | QFile::ExeOther);
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.shared());
  EXPECT_EQ(QFileInfo(t.shared()).permissions() & kOthers, QFile::Permissions());
}

TEST(TempFolder, ALinkInItsPlaceIsNotFollowed) {
  TempName t;
  test::TempDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), t.shared()));
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.own());
  EXPECT_TRUE(QFileInfo(t.own()).isDir());
  EXPECT_FALSE(QFileInfo(t.own()).isSymLink());
  EXPECT_EQ(QFileInfo(t.own()).permissions() & kOthers, QFile::Permissions());
}

TEST(TempFolder, ARunFolderIsPrivateGoesWithItsObjectAndTakesOnlyEndedRunsAlong) {
  test::TempDir parent;
  const QString own = parent.file("Lauf-" + QString::number(::getpid()));
  QDir().mkpath(parent.file("Lauf-999999999"));  // no such process
  QDir().mkpath(parent.file("Lauf-1"));          // a process that runs
  QDir().mkpath(parent.file("Lauf-kein"));       // not a run folder
  {
    sys::RunFolder run(parent.path(), "Lauf-");
    EXPECT_FALSE(QFileInfo::exists(parent.file("Lauf-999999999")));
    EXPECT_TRUE(QFileInfo::exists(parent.file("Lauf-1")));
    EXPECT_TRUE(QFileInfo::exists(parent.file("Lauf-kein")));
    EXPECT_FALSE(QFileInfo::exists(own));  // made only when asked for
    EXPECT_EQ(run.path(), own);
    EXPECT_EQ(QFileInfo(own).permissions() & kOthers, QFile::Permissions());
    QFile f(own + "/Kopie.pdf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(QFileInfo::exists(own));
  EXPECT_TRUE(sys::RunFolder(QString(), "Lauf-").path().isEmpty());

  // The private folder was cleaned away meanwhile: it is made again, private.
  const QString gone = parent.file("weg");
  sys::RunFolder later(gone, "Lauf-");
  EXPECT_EQ(later.path(), gone + "/Lauf-" + QString::number(::getpid()));
  EXPECT_EQ(QFileInfo(gone).permissions() & kOthers, QFile::Permissions());
}

TEST(TempFolder, FilesLeftHalfBuiltByAnEndedRunGoAtTheNextStart) {
  test::TempDir dir;
  const auto make = [&dir](const QString& name) {
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
  };
  const QString left = make(".daten.klwkd.1234abcd.rekey");
  make(".daten.klwkd.1234abcd.rekey-journal");
  const QString running = make(".mappe.xlsx.neu");
  const QString data = make("daten.klwkd");
  const QString folder = sys::pendingNotesFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_EQ(QFile::permissions(folder) & kOthers, QFile::Permissions());
  // A run that was killed (a process number no process has) left its note; this run notes its own.
  QFile note(QDir(folder).filePath("2147483646.0badf00d"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write(QFile::encodeName(left));
  note.close();
  const auto pending = std::make_unique<sys::PendingNote>(running);
  sys::removeLeftPendingFiles();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({".mappe.xlsx.neu", "daten.klwkd"}));
  EXPECT_FALSE(note.exists());
  EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
  EXPECT_TRUE(QFile::exists(data));
}

// A writer killed in the middle (a process of its own, killed and not yet collected by its parent, as
// a script that kills and starts again leaves it) leaves nothing at the next start; nor does a run whose
// process number a later process took over.
TEST(PendingNotes, WhatAKilledWriterLeftGoesAtTheNextStart) {
  test::TempDir dir;
  const QString target = dir.file("Schueler.csv");
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    sys::PendingFile pending(target);
    QFile f(pending.path());
    if (f.open(QIODevice::WriteOnly)) f.write("Albers;Anna");
    f.close();
    QFile journal(pending.path() + "-journal");
    if (journal.open(QIODevice::WriteOnly)) journal.write("j");
    journal.close();
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  siginfo_t info {};
  ASSERT_EQ(::waitid(P_PID, id_t(writer), &info, WEXITED | WNOWAIT), 0);  // ended, not collected
  // The private folder the file was built in, with the file and its journal.
  const QString pending = sys::pendingName(target);
  const QString journal = QDir(pending).filePath("Schueler.csv-journal");
  ASSERT_TRUE(QFileInfo(pending).isDir());
  ASSERT_TRUE(QFile::exists(journal));
  sys::removeLeftPendingFiles();
  EXPECT_FALSE(QFileInfo::exists(pending));
  ::waitpid(writer, nullptr, 0);

  // The parent process runs, but not since the time the note gives: its number was taken over.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(::getppid()));
  if (!stat.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no /proc here";
  const QByteArray line = stat.readAll();
  const QByteArray started = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ').value(19);
  const QDir notes(sys::pendingNotesFolder());
  for (const auto& [start, left] : {std::pair{QByteArray("1"), false}, std::pair{started, true}}) {
    const QString file = dir.file(".Noten.csv.neu");
    ASSERT_TRUE(sys::createPrivateFile(file));
    QFile note(notes.filePath(QStringLiteral("%1.0badf00d.%2").arg(::getppid()).arg(QString::fromLatin1(start))));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QFile::encodeName(file));
    note.close();
    sys::removeLeftPendingFiles();
    EXPECT_EQ(QFile::exists(file), left) << start.constData();
    EXPECT_EQ(note.exists(), left) << start.constData();
    note.remove();
    QFile::remove(file);
  }
}
