#include "platform/sys/UseLock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <functional>

#include "platform/sys/FileReplace.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"

namespace {

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The start of a process as the mark notes it (ticks since the machine started).
QByteArray startOf(qint64 pid) {
  const QByteArray line = readAll(QStringLiteral("/proc/%1/stat").arg(pid));
  return line.mid(line.lastIndexOf(')') + 2).split(' ').value(19);
}

// A process number that no process has any more.
qint64 endedProcess() {
  QProcess p;
  p.start(QStringLiteral("true"), {});
  p.waitForFinished();
  return p.processId() > 0 ? p.processId() : 999999;
}

struct Mark {
  QByteArray machine = QSysInfo::machineUniqueId();
  QByteArray boot = QSysInfo::bootUniqueId();
  qint64 pid = ::getppid();
  QByteArray start = startOf(::getppid());
  QByteArray user = "mueller";
  QByteArray name = "Anna Müller";
  QByteArray host = "buero-pc";

  QByteArray text() const {
    return "Benutzer=" + user + "\nName=" + name + "\nRechner=" + host + "\nMaschine=" + machine +
           "\nSystemstart=" + boot + "\nProzess=" + QByteArray::number(pid) + "\nProzessstart=" + start +
           "\nSeit=2026-12-14T12:05:00Z\nKennung=fremd\n";
  }
};

}  // namespace

TEST(UseLock, OneMarkPerProcessGoneWithTheLastHold) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  const QString mark = sys::useLockName(file);
  EXPECT_EQ(QFileInfo(mark).fileName(), ".Schule.klwkd.benutzt");

  sys::UseLock first;
  ASSERT_EQ(first.take(file), sys::UseLock::Result::Taken);
  const auto holder = sys::useLockHolder(file);
  ASSERT_TRUE(holder);
  EXPECT_TRUE(holder->ours);
  EXPECT_TRUE(holder->sameMachine);
  EXPECT_FALSE(holder->stale);
  EXPECT_EQ(holder->pid, ::getpid());
  EXPECT_EQ(holder->host, QSysInfo::machineHostName());
  EXPECT_FALSE(holder->user.isEmpty());
  // This program's own mark refuses none of its own replaces.
  EXPECT_EQ(sys::inUseRefusal(file), QString());
  {
    sys::UseLock second;
    EXPECT_EQ(second.take(file), sys::UseLock::Result::Taken);
  }
  EXPECT_TRUE(QFileInfo::exists(mark));
  first.release();
  EXPECT_FALSE(QFileInfo::exists(mark));
  EXPECT_FALSE(sys::useLockHolder(file));
  // Nothing but the file is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Schule.klwkd"});
}

// Marks another program left: a running one on this machine or one elsewhere holds the file; one whose
// process ended (or whose machine started anew since) holds nothing.
TEST(UseLock, AMarkOfAnotherProgramHoldsOnlyWhileThatProgramCanRun) {
  const qint64 ended = endedProcess();
  const struct {
    const char* name;
    std::function<void(Mark&)> make;
    bool holds;
    bool sameMachine;
  } cases[] = {
      {"running here", [](Mark&) {}, true, true},
      {"ended here", [ended](Mark& m) { m.pid = ended; }, false, true},
      {"number given to another process", [](Mark& m) { m.start = "1"; }, false, true},
      {"before the machine's last start", [](Mark& m) { m.boot = "ein-anderer-start"; }, false, true},
      {"another machine", [ended](Mark& m) { m.machine = "eine-andere-maschine"; m.pid = ended; }, true, false},
      {"unreadable", [](Mark& m) { m.user.clear(); m.machine = "\x01\x02"; m.pid = 0; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString file = dir.file("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    Mark m;
    c.make(m);
    ASSERT_TRUE(writeAll(sys::useLockName(file), m.text()));
    const auto holder = sys::useLockHolder(file);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->stale, !c.holds);
    EXPECT_EQ(holder->sameMachine, c.sameMachine);
    EXPECT_FALSE(holder->ours);
    const QString refusal = sys::inUseRefusal(file);
    EXPECT_EQ(refusal.isEmpty(), !c.holds) << refusal.toStdString();

    sys::UseLock lock;
    sys::UseLockHolder seen;
    EXPECT_EQ(lock.take(file, false, &seen), c.holds ? sys::UseLock::Result::HeldByOther : sys::UseLock::Result::Taken);
    if (c.holds) {
      EXPECT_EQ(readAll(sys::useLockName(file)), m.text());
      // Only the user can tell that a program elsewhere ended: then the mark becomes this program's.
      EXPECT_EQ(lock.take(file, true), sys::UseLock::Result::Taken);
    }
    EXPECT_TRUE(sys::useLockHolder(file)->ours);
  }
}

TEST(UseLock, TheSentenceNamesWhoWhereAndSinceWhenAndNothingElse) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  Mark m;
  m.machine = "anderswo";
  m.name = "Anna\x07 M\xc3\xbcller\r";
  ASSERT_TRUE(writeAll(sys::useLockName(file), m.text()));
  const auto holder = sys::useLockHolder(file);
  ASSERT_TRUE(holder);
  const QDateTime since = QDateTime(QDate(2026, 12, 14), QTime(12, 5), Qt::UTC).toLocalTime();
  EXPECT_EQ(sys::useLockText(file, *holder),
            QString("Die Datei \"Schule.klwkd\" wird seit %1 Uhr von Anna Müller (mueller) auf buero-pc benutzt.")
                .arg(since.toString("dd.MM.yyyy, HH:mm")));
  ASSERT_TRUE(writeAll(sys::useLockName(file), QByteArray(5000, '\xff')));
  EXPECT_EQ(sys::useLockText(file, *sys::useLockHolder(file)),
            "Die Datei \"Schule.klwkd\" wird von einem anderen Programm benutzt (wer sie benutzt, ist nicht lesbar).");
}

TEST(UseLock, AReleaseLeavesAMarkThatAnotherProgramTookOver) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  sys::UseLock lock;
  ASSERT_EQ(lock.take(file), sys::UseLock::Result::Taken);
  Mark m;
  m.machine = "anderswo";
  ASSERT_TRUE(writeAll(sys::useLockName(file), m.text()));
  lock.release();
  EXPECT_EQ(readAll(sys::useLockName(file)), m.text());
}

// The folder was out of reach when the program gave the file up (a share dropped), so its mark stayed:
// once the folder is back, the same program takes the file again instead of finding itself in it.
TEST(UseLock, AMarkLeftWhileTheFolderWasAwayDoesNotLockItsOwnProgramOut) {
  test::TempDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.file("share")));
  const QString file = dir.file("share/Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  sys::UseLock lock;
  ASSERT_EQ(lock.take(file), sys::UseLock::Result::Taken);
  ASSERT_TRUE(QDir().rename(dir.file("share"), dir.file("weg")));
  lock.release();
  ASSERT_TRUE(QDir().rename(dir.file("weg"), dir.file("share")));
  ASSERT_TRUE(QFileInfo::exists(sys::useLockName(file)));
  EXPECT_EQ(sys::inUseRefusal(file), QString());
  sys::UseLockHolder holder;
  EXPECT_EQ(lock.take(file, false, &holder), sys::UseLock::Result::Taken) << holder.who().toStdString();
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  lock.release();
  EXPECT_FALSE(QFileInfo::exists(sys::useLockName(file)));
}

TEST(UseLock, AWriteProtectedDiskTakesNoMark) {
  test::SmallDisk disk(1 << 20);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString file = disk.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  ASSERT_TRUE(disk.setReadOnly(true));
  sys::UseLock lock;
  EXPECT_EQ(lock.take(file), sys::UseLock::Result::NotPossible);
  EXPECT_FALSE(lock.held());
  ASSERT_TRUE(disk.setReadOnly(false));
}

// Every replace (restore, key change, the writers' pending files) waits until nobody else works in the
// file, and the new file keeps what the old one allowed whom.
TEST(UseLock, AReplaceIsRefusedWhileAnotherProgramWorksInTheFile) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "alt"));
  Mark m;
  ASSERT_TRUE(writeAll(sys::useLockName(file), m.text()));
  ASSERT_TRUE(writeAll(dir.file("neu"), "neu"));
  QString error;
  EXPECT_FALSE(sys::replaceOwnFile(dir.file("neu"), file, &error));
  EXPECT_TRUE(error.contains("wird seit")) << error.toStdString();
  EXPECT_TRUE(error.contains("kann sie nicht ersetzt werden")) << error.toStdString();
  EXPECT_FALSE(sys::writeFile(file, "neu", &error));
  EXPECT_EQ(readAll(file), "alt");
  // Once that program has ended, the replace goes through.
  m.pid = endedProcess();
  ASSERT_TRUE(writeAll(sys::useLockName(file), m.text()));
  EXPECT_TRUE(sys::writeFile(file, "neu", &error)) << error.toStdString();
  EXPECT_EQ(readAll(file), "neu");
}

TEST(UseLock, AReplacedFileKeepsModeGroupAndOwner) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "alt"));
  // As root the file gets another owner and group, as a school's shared file has; otherwise the user's.
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 65534 : ::getuid();
  const gid_t group = root ? 100 : ::getgid();
  ASSERT_EQ(::chown(QFile::encodeName(file).constData(), owner, group), 0);
  for (const mode_t mode : {mode_t(0664), mode_t(0640), mode_t(0600)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
    QString error;
    ASSERT_TRUE(sys::writeFile(file, QByteArray::number(mode), &error)) << error.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
  }
}
