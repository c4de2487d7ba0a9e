#include "platform/sys/UseLock.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QProcess>
#include <QCryptographicHash>
#include <QSysInfo>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/OtherProgram.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/SshShare.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoUsers.h"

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

using test::endedProcess;

const char* const kTakeVariable = "KLW_TEST_MARKE_NEHMEN";

const char* resultWord(sys::UseLock::Result AResult) {
  switch (AResult) {
    case sys::UseLock::Result::Taken:
      return "GENOMMEN";
    case sys::UseLock::Result::HeldByOther:
      return "BENUTZT";
    case sys::UseLock::Result::NotPossible:
      return "UNMOEGLICH";
    case sys::UseLock::Result::NoMark:
      return "OHNE";
    case sys::UseLock::Result::Refused:
      return "ABGELEHNT";
  }
  return "?";
}

// Why a second user cannot start this test program here (empty when it can): a folder on its way
// closed to others, as a checkout in a private temporary folder is.
QString secondUserCannotStart() {
  if (::geteuid() != 0) return QStringLiteral("a second user needs root to start its program");
  for (QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();;
       dir = QFileInfo(dir).absolutePath()) {
    struct stat st {};
    if (::stat(QFile::encodeName(dir).constData(), &st) != 0 || !(st.st_mode & S_IXOTH))
      return QStringLiteral("a second user cannot reach this test program: %1 is closed to others").arg(dir);
    if (dir == QStringLiteral("/")) return {};
  }
}

// Another program on this machine: this test program started again (UseLockOther.TheOtherProgram), as
// another user where AUid is given. It takes and releases a file's mark on orders.
class OtherProgram {
 public:
  // AOwnPidSpace: in a pid namespace of its own (root only), where it runs as process 1.
  explicit OtherProgram(const QString& AFile, uid_t AUid = 0, bool AOwnPidSpace = false) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(kTakeVariable, AFile);
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (AUid != 0)
      process_.setChildProcessModifier([AUid] {
        if (::setresgid(AUid, AUid, AUid) != 0 || ::setresuid(AUid, AUid, AUid) != 0) ::_exit(3);
      });
    const QString program = QCoreApplication::applicationFilePath();
    const QString filter = QStringLiteral("--gtest_filter=UseLockOther.TheOtherProgram");
    if (AOwnPidSpace)
      process_.start(QStringLiteral("unshare"), {"--pid", "--fork", "--mount-proc", program, filter});
    else
      process_.start(program, {filter});
    // The test program's own lines come first.
    if (process_.waitForStarted())
      while (!ready_) {
        const QByteArray line = answer();
        if (line.isEmpty()) break;
        ready_ = line == "BEREIT";
      }
  }
  ~OtherProgram() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(60000)) process_.kill();
  }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  bool ready() const { return ready_; }
  qint64 pid() const { return process_.processId(); }
  void order(const char* AOrder) { process_.write(QByteArray(AOrder) + '\n'); }
  QByteArray answer() {
    QElapsedTimer waited;
    waited.start();
    while (!process_.canReadLine() && waited.elapsed() < 60000)
      if (!process_.waitForReadyRead(500) && process_.state() == QProcess::NotRunning) break;
    return process_.readLine().trimmed();
  }
  QByteArray ask(const char* AOrder) {
    order(AOrder);
    return answer();
  }

 private:
  QProcess process_;
  bool ready_ = false;
};

// A folder every user may write in, as a school's shared folder (the test's own temporary folder is
// this user's alone).
class SharedDir {
 public:
  explicit SharedDir(mode_t AMode = 01777) {
    QByteArray name = "/tmp/klw-teilen-XXXXXX";
    if (::mkdtemp(name.data())) path_ = QString::fromLatin1(name);
    ok_ = !path_.isEmpty() && ::chmod(name.constData(), AMode) == 0;
  }
  ~SharedDir() {
    if (!path_.isEmpty()) QDir(path_).removeRecursively();
  }
  SharedDir(const SharedDir&) = delete;
  SharedDir& operator=(const SharedDir&) = delete;
  bool ok() const { return ok_; }
  QString file(const QString& AName) const { return QDir(path_).filePath(AName); }

 private:
  QString path_;
  bool ok_ = false;
};

struct Mark {
  QByteArray machine = QSysInfo::machineUniqueId();
  QByteArray boot = QSysInfo::bootUniqueId();
  qint64 pid = 0;
  QByteArray start;
  QByteArray pidText;  // replaces the number where set
  QByteArray user = "mueller";
  QByteArray name = "Anna Müller";
  QByteArray host = QSysInfo::machineHostName().toUtf8();
  QByteArray valid;  // a reader mark's "Gilt" (seconds it counts after its last refresh) where set
  QByteArray space;  // the pid namespace of its process where set

  QByteArray text() const {
    return "Benutzer=" + user + "\nName=" + name + "\nRechner=" + host + "\nMaschine=" + machine +
           "\nSystemstart=" + boot + "\nProzess=" + (pidText.isEmpty() ? QByteArray::number(pid) : pidText) + "\nProzessstart=" + start +
           "\nSeit=2026-12-14T12:05:00Z\nKennung=fremd\n" + (valid.isEmpty() ? QByteArray() : "Gilt=" + valid + "\n") +
           (space.isEmpty() ? QByteArray() : "Prozessraum=" + space + "\n");
  }
  Mark& runBy(qint64 APid) {
    pid = APid;
    start = startOf(APid);
    return *this;
  }
};

// A start of this machine before the last one, as its programs noted it while it lives.
const QByteArray kEarlierStart = "eine-fruehere-start-id";

class EarlierStart {
 public:
  EarlierStart() { writeAll(dir_.file("starts"), kEarlierStart + '\n'); }

 private:
  test::TempDir dir_;
  sys::StartRecordOverride record_{dir_.file("starts")};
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
  // Everybody in the share reads the mark: it compares machines without naming this one's id.
  if (!QSysInfo::machineUniqueId().isEmpty()) {
    EXPECT_FALSE(readAll(mark).contains(QSysInfo::machineUniqueId()));
  }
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
  const EarlierStart earlier;
  test::TempDir idle;
  OtherProgram other(idle.file("nichts"));
  ASSERT_TRUE(other.ready());
  const qint64 running = other.pid();
  const struct {
    const char* name;
    std::function<void(Mark&)> make;
    bool holds;
    bool sameMachine;
  } cases[] = {
      {"running here", [](Mark&) {}, true, true},
      {"ended here", [ended](Mark& m) { m.pid = ended; }, false, true},
      {"number given to another process", [](Mark& m) { m.start = "1"; }, false, true},
      {"before the machine's last start", [](Mark& m) { m.boot = kEarlierStart; }, false, true},
      // Computers installed from one image, with the same name too: a start this machine never had.
      {"a computer of the same image and name", [ended](Mark& m) { m.boot = "ein-anderer-start"; m.pid = ended; },
       true, false},
      // A program in another pid namespace (a container, a sandbox) of this very system: its number
      // here is another process's or none.
      {"another pid namespace, its number ended here",
       [ended](Mark& m) { m.pid = ended; m.space = "pid:[1]"; }, true, false},
      {"another pid namespace, its number this program's", [](Mark& m) { m.runBy(::getpid()); m.space = "pid:[1]"; },
       true, false},
      {"another machine", [ended](Mark& m) { m.machine = "eine-andere-maschine"; m.pid = ended; }, true, false},
      {"unreadable", [](Mark& m) { m.user.clear(); m.machine = "\x01\x02"; m.pid = 0; }, true, false},
      // A computer room installed from one image: same machine id, another name, another start.
      {"a computer of the same image",
       [ended](Mark& m) { m.host = "raum12-pc07"; m.boot = "ein-anderer-start"; m.pid = ended; }, true, false},
      // A process of another program under the number, or a number the system cannot have.
      {"a system process", [](Mark& m) { m.runBy(1); }, false, true},
      {"this program's own number", [](Mark& m) { m.runBy(::getpid()); }, false, true},
      {"a number beyond the system's", [](Mark& m) { m.pidText = "4294967297"; m.start.clear(); }, true, false},
      {"a negative number", [](Mark& m) { m.pidText = "-1"; }, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString file = dir.file("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    Mark m;
    m.runBy(running);
    c.make(m);
    ASSERT_TRUE(writeAll(sys::useLockName(file), m.text()));
    const auto holder = sys::useLockHolder(file);
    ASSERT_TRUE(holder);
    EXPECT_EQ(holder->stale, !c.holds);
    EXPECT_EQ(holder->sameMachine, c.sameMachine);
    EXPECT_FALSE(holder->ours);
    const QString refusal = sys::inUseRefusal(file);
    EXPECT_EQ(refusal.isEmpty(), !c.holds) << refusal.toStdString();
    // The refusal names the hidden file, for an administrator to remove where nobody else can.
    if (c.holds) {
      EXPECT_TRUE(refusal.contains("\".Schule.klwkd.benutzt\"")) << refusal.toStdString();
    }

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
  m.host = "buero-pc";
  m.pid = 4711;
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
  const QByteArray left = readAll(sys::useLockName(file));
  // Renamed away, the folder held takes the release along: the mark goes with it.
  ASSERT_TRUE(QDir().rename(dir.file("share"), dir.file("weg")));
  lock.release();
  EXPECT_FALSE(QFileInfo::exists(dir.file("weg/.Schule.klwkd.benutzt")));
  ASSERT_TRUE(QDir().rename(dir.file("weg"), dir.file("share")));
  // As a folder out of reach at the release leaves it.
  ASSERT_TRUE(writeAll(sys::useLockName(file), left));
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
  OtherProgram other(dir.file("nichts"));
  ASSERT_TRUE(other.ready());
  Mark m;
  m.runBy(other.pid());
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

// Not a test of its own: the other program of the tests above and below.
TEST(UseLockOther, TheOtherProgram) {
  const QString target = qEnvironmentVariable(kTakeVariable);
  if (target.isEmpty()) GTEST_SKIP() << "runs only as the other program of the tests of the mark of use";
  sys::UseLock lock;
  std::cout << "BEREIT" << std::endl;
  for (std::string line; std::getline(std::cin, line);) {
    // "AUF <file>": takes once the file exists, spinning rather than sleeping, so that two programs
    // told the same file start within microseconds of each other.
    if (line.rfind("AUF ", 0) == 0) {
      const QByteArray go = QByteArray::fromStdString(line.substr(4));
      std::cout << "WARTE" << std::endl;
      struct stat st {};
      QElapsedTimer waited;
      waited.start();
      while (::stat(go.constData(), &st) != 0 && waited.elapsed() < 10000) {
      }
      line = "NIMM";
    }
    if (line == "NIMM" || line == "UEBERNIMM") {
      // A user takes a mark over only from a program at another computer, which shares the folder but
      // not the file's lock.
      std::optional<sys::NoFileLocks> elsewhere;
      if (line == "UEBERNIMM") elsewhere.emplace();
      QString why;
      const sys::UseLock::Result result = lock.take(target, line == "UEBERNIMM", nullptr, &why);
      std::cout << resultWord(result) << (why.isEmpty() ? std::string() : " " + why.toStdString()) << std::endl;
    } else if (line == "FREI") {
      lock.release();
      std::cout << "FREI" << std::endl;
    }
  }
}

// Anybody who may write in the share's folder can put a named pipe or a link where the mark belongs:
// nothing waits for it, nothing follows it, and it holds the file like an unreadable mark until the user
// takes the file over.
TEST(UseLock, AMarkThatIsNoPlainFileNeitherBlocksNorLeadsElsewhere) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  const QString mark = sys::useLockName(file);
  const QString elsewhere = dir.file("woanders");
  Mark m;
  m.runBy(::getppid());
  ASSERT_TRUE(writeAll(elsewhere, m.text()));
  const struct {
    const char* name;
    std::function<bool()> make;
  } cases[] = {
      {"named pipe", [&] { return ::mkfifo(QFile::encodeName(mark).constData(), 0666) == 0; }},
      {"link to a named pipe",
       [&] {
         return ::mkfifo(QFile::encodeName(dir.file("rohr")).constData(), 0666) == 0 &&
                QFile::link(dir.file("rohr"), mark);
       }},
      {"link to a file", [&] { return QFile::link(elsewhere, mark); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(mark);
    QFile::remove(dir.file("rohr"));
    ASSERT_TRUE(c.make());
    const auto holder = sys::useLockHolder(file);
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->user.isEmpty());
    EXPECT_FALSE(holder->stale);
    EXPECT_FALSE(holder->sameMachine);
    EXPECT_FALSE(sys::inUseRefusal(file).isEmpty());
    sys::UseLock lock;
    EXPECT_EQ(lock.take(file), sys::UseLock::Result::HeldByOther);
    EXPECT_EQ(lock.take(file, true), sys::UseLock::Result::Taken);
    EXPECT_TRUE(QFileInfo(mark).isFile() && !QFileInfo(mark).isSymLink());
    EXPECT_TRUE(sys::useLockHolder(file)->ours);
    EXPECT_EQ(readAll(elsewhere), m.text());
    // A pipe put in place of the held mark: the release neither waits nor removes it.
    ASSERT_TRUE(QFile::remove(mark));
    ASSERT_EQ(::mkfifo(QFile::encodeName(mark).constData(), 0666), 0);
    lock.release();
    EXPECT_TRUE(QFileInfo(mark).exists());
  }
}

// A second name of some file planted under the mark's name, with a mark's text in it: a stale one is
// taken over and a running one's file is left to its holder, and neither the take nor the release
// changes that file under its other name.
TEST(UseLock, AHardLinkPlantedAsTheMarkChangesNothingOfItsFile) {
  test::TempDir idle;
  OtherProgram other(idle.file("nichts"));
  ASSERT_TRUE(other.ready());
  for (const bool stale : {true, false}) {
    SCOPED_TRACE(stale ? "stale" : "running");
    test::TempDir dir;
    const QString file = dir.file("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    const QString mark = sys::useLockName(file);
    const QString elsewhere = dir.file("woanders");
    Mark m;
    if (stale)
      m.pid = endedProcess();
    else
      m.runBy(other.pid());
    ASSERT_TRUE(writeAll(elsewhere, m.text()));
    ASSERT_EQ(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(mark).constData()), 0);
    {
      sys::UseLock lock;
      EXPECT_EQ(lock.take(file), stale ? sys::UseLock::Result::Taken : sys::UseLock::Result::HeldByOther);
    }
    EXPECT_EQ(readAll(elsewhere), m.text());
    EXPECT_EQ(QFileInfo::exists(mark), !stale);
  }
}

// The name of the mark is longer than the file's: a file whose name is as long as the disk allows
// still gets one, and the scratch files beside it have short names.
TEST(UseLock, TheLongestLegalFileNameGetsAMark) {
  test::TempDir dir;
  const QString umlauts = QString(QChar(0xe4)).repeated(122) + ".klwkd";  // 250 bytes
  for (const QString& name : {QString(238, 'S') + ".klwkd", QString(249, 'S') + ".klwkd", umlauts}) {
    SCOPED_TRACE(name.size());
    const QString file = dir.file(name);
    ASSERT_TRUE(writeAll(file, "x"));
    sys::UseLock lock;
    QString why;
    ASSERT_EQ(lock.take(file, false, nullptr, &why), sys::UseLock::Result::Taken) << why.toStdString();
    const QString mark = QFileInfo(sys::useLockName(file)).fileName();
    EXPECT_LE(QFile::encodeName(mark).size(), 255);
    EXPECT_TRUE(mark.startsWith('.') && mark.endsWith(".benutzt"));
    EXPECT_TRUE(QFileInfo::exists(sys::useLockName(file)));
    OtherProgram other(file);
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
    lock.release();
    EXPECT_EQ(other.ask("NIMM"), "GENOMMEN");
    EXPECT_EQ(other.ask("FREI"), "FREI");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QFile::remove(file);
  }
}

// However a program names the file (a link to it, a linked folder, another spelling), the mark is that
// of the file itself.
TEST(UseLock, EveryNameOfAFileLeadsToItsOneMark) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  ASSERT_TRUE(QDir().mkpath(dir.file("b")));
  ASSERT_TRUE(QFile::link("../Schule.klwkd", dir.file("b/Schule.klwkd")));
  ASSERT_TRUE(QFile::link(dir.path(), dir.file("c")));
  for (const QString& name : {dir.file("b/Schule.klwkd"), dir.file("c/Schule.klwkd"), dir.file("b/../Schule.klwkd"),
                              dir.path() + "/./Schule.klwkd", dir.path() + "//Schule.klwkd"}) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(sys::useLockName(name), sys::useLockName(file));
    {
      sys::UseLock lock;
      ASSERT_EQ(lock.take(file), sys::UseLock::Result::Taken);
      OtherProgram other(name);
      ASSERT_TRUE(other.ready());
      EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
    }
    OtherProgram other(name);
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(other.ask("NIMM"), "GENOMMEN");
    sys::UseLock lock;
    EXPECT_EQ(lock.take(file), sys::UseLock::Result::HeldByOther);
  }
}

// Where no mark can be made in a folder that takes files, the caller learns why: a full disk, or the
// mark a program of another user left in a folder where only its owner may remove it.
TEST(UseLock, NoMarkOnAFullDiskOrBehindAnotherUsersStaleMark) {
  {
    test::SmallDisk disk(1 << 20);
    if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const QString file = disk.file("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    ASSERT_TRUE(disk.fill());
    sys::UseLock lock;
    QString why;
    EXPECT_EQ(lock.take(file, false, nullptr, &why), sys::UseLock::Result::NoMark);
    EXPECT_TRUE(why.contains("kein Platz")) << why.toStdString();
    // Its lock on the file is kept: a program on this machine is still told, and on this local disk
    // that lock alone may hold the file.
    EXPECT_TRUE(lock.held());
    EXPECT_TRUE(lock.mayWriteUnmarked());
    disk.empty();
    EXPECT_EQ(lock.take(file), sys::UseLock::Result::Taken);
  }
  {
    // A colleague's mark stands: he is named, not the disk; a take-over the user confirms finds the
    // disk full, and says so.
    test::SmallDisk disk(1 << 20);
    const QString file = disk.file("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    Mark colleague;
    colleague.machine = "anderswo";
    colleague.host = "buero-pc";
    colleague.pid = 4711;
    const QString mark = sys::useLockName(file);
    ASSERT_TRUE(writeAll(mark, colleague.text()));
    ASSERT_TRUE(disk.fill());
    sys::UseLock lock;
    sys::UseLockHolder holder;
    QString why;
    EXPECT_EQ(lock.take(file, false, &holder, &why), sys::UseLock::Result::HeldByOther) << why.toStdString();
    EXPECT_EQ(holder.who(), "Anna Müller (mueller)");
    EXPECT_EQ(lock.take(file, true, &holder, &why, holder.mark), sys::UseLock::Result::NoMark);
    EXPECT_TRUE(why.contains("kein Platz")) << why.toStdString();
    EXPECT_EQ(readAll(mark), colleague.text());
    // The take-over has not happened: the colleague's mark holds the file still.
    EXPECT_FALSE(lock.mayWriteUnmarked());
  }
  if (const QString why = secondUserCannotStart(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  SharedDir shared;  // sticky, as /tmp and many school shares
  ASSERT_TRUE(shared.ok());
  const QString file = shared.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
  Mark m;
  m.pid = endedProcess();
  const QString mark = sys::useLockName(file);
  ASSERT_TRUE(writeAll(mark, m.text()));
  ASSERT_EQ(::chown(QFile::encodeName(mark).constData(), 65533, 65533), 0);
  OtherProgram other(file, 65534);
  ASSERT_TRUE(other.ready());
  const QByteArray answer = other.ask("NIMM");
  EXPECT_TRUE(answer.startsWith("OHNE ")) << answer.toStdString();
  EXPECT_TRUE(answer.contains("ein beendetes Programm von Anna Müller (mueller) auf ")) << answer.toStdString();
  EXPECT_TRUE(answer.contains("\".Schule.klwkd.benutzt\"")) << answer.toStdString();
  EXPECT_EQ(readAll(mark), m.text());
  // The one who goes on without a mark keeps the file locked: a third program is told, not offered the
  // same choice about the ended one.
  {
    OtherProgram third(file, 65532);
    ASSERT_TRUE(third.ready());
    EXPECT_EQ(third.ask("NIMM"), "BENUTZT");
  }
  EXPECT_EQ(other.ask("FREI"), "FREI");

  // A colleague's mark from another computer is never called ended; a pipe names nobody.
  Mark elsewhere = m;
  elsewhere.machine = "anderswo";
  elsewhere.host = "buero-pc";
  ASSERT_TRUE(QFile::remove(mark));
  ASSERT_TRUE(writeAll(mark, elsewhere.text()));
  ASSERT_EQ(::chown(QFile::encodeName(mark).constData(), 65533, 65533), 0);
  EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
  QByteArray taken = other.ask("UEBERNIMM");
  EXPECT_TRUE(taken.startsWith("OHNE ")) << taken.toStdString();
  EXPECT_TRUE(taken.contains("sie ist von Anna Müller (mueller) auf buero-pc als benutzt markiert")) << taken.toStdString();
  EXPECT_FALSE(taken.contains("beendet")) << taken.toStdString();
  EXPECT_EQ(other.ask("FREI"), "FREI");
  ASSERT_TRUE(QFile::remove(mark));
  ASSERT_EQ(::mkfifo(QFile::encodeName(mark).constData(), 0666), 0);
  ASSERT_EQ(::chown(QFile::encodeName(mark).constData(), 65533, 65533), 0);
  taken = other.ask("UEBERNIMM");
  EXPECT_TRUE(taken.contains("an ihrer Stelle steht eine Datei, die keine lesbare Markierung ist")) << taken.toStdString();
  EXPECT_TRUE(taken.contains("Ein Administrator kann sie löschen.")) << taken.toStdString();
  EXPECT_FALSE(taken.contains("von  ")) << taken.toStdString();
}

// Without a mark, the file's lock alone holds it only on a local disk, and only until the mark can be
// written: the next commit writes it once there is room, and a mark another program wrote meanwhile
// (it never saw the lock) ends this program's hold. On a share the lock stays on this computer.
TEST(UseLock, WithoutAMarkOnlyALocalLockHoldsUntilTheMarkCanBeWritten) {
  test::SmallDisk disk(1 << 20);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString file = disk.file("Schule.klwkd");
  const QString mark = sys::useLockName(file);
  ASSERT_TRUE(writeAll(file, "x"));
  {
    ASSERT_TRUE(disk.fill());
    sys::UseLock lock;
    ASSERT_EQ(lock.take(file), sys::UseLock::Result::NoMark);
    ASSERT_TRUE(lock.mayWriteUnmarked());
    EXPECT_TRUE(lock.stillHeld());
    EXPECT_FALSE(QFileInfo::exists(mark));
    disk.empty();
    EXPECT_TRUE(lock.stillHeld());
    ASSERT_TRUE(sys::useLockHolder(file).has_value());
    EXPECT_TRUE(sys::useLockHolder(file)->ours);
    lock.release();
    EXPECT_FALSE(QFileInfo::exists(mark));
  }
  {
    ASSERT_TRUE(disk.fill());
    sys::UseLock lock;
    ASSERT_EQ(lock.take(file), sys::UseLock::Result::NoMark);
    disk.empty();
    Mark colleague;
    colleague.machine = "anderswo";
    colleague.host = "buero-pc";
    colleague.pid = 4711;
    ASSERT_TRUE(writeAll(mark, colleague.text()));
    sys::UseLockHolder holder;
    EXPECT_FALSE(lock.stillHeld(&holder));
    EXPECT_EQ(holder.who(), "Anna Müller (mueller)");
    EXPECT_EQ(holder.host, "buero-pc");
    EXPECT_FALSE(lock.stillHeld());
    lock.release();
    EXPECT_EQ(readAll(mark), colleague.text());
    ASSERT_TRUE(QFile::remove(mark));
  }
  test::SmallDisk served(1 << 20);
  test::SshShare share(served.path());
  const QString point = share.ok() ? share.mount() : QString();
  if (point.isEmpty()) GTEST_SKIP() << share.why().toStdString();
  const QString shared = QDir(point).filePath("Schule.klwkd");
  ASSERT_TRUE(writeAll(shared, "x"));
  ASSERT_TRUE(served.fill());
  sys::UseLock lock;
  QString why;
  EXPECT_EQ(lock.take(shared, false, nullptr, &why), sys::UseLock::Result::NoMark);
  EXPECT_TRUE(why.contains("kein Platz")) << why.toStdString();
  EXPECT_FALSE(lock.mayWriteUnmarked());
  lock.release();
  served.empty();
}

// A folder the users may not write in (the file they may): no mark, but the first program keeps the
// file locked, so the second is told instead of writing beside it unknowingly.
TEST(UseLock, WhereNoMarkCanBeWrittenTheFileLockStillTellsTheNext) {
  if (const QString why = secondUserCannotStart(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  SharedDir shared(0755);
  ASSERT_TRUE(shared.ok());
  const QString file = shared.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
  OtherProgram first(file, 65534);
  OtherProgram second(file, 65532);
  ASSERT_TRUE(first.ready() && second.ready());
  const QByteArray answer = first.ask("NIMM");
  EXPECT_TRUE(answer.startsWith("UNMOEGLICH ")) << answer.toStdString();
  EXPECT_TRUE(answer.contains("kann keine solche Datei angelegt werden")) << answer.toStdString();
  EXPECT_EQ(second.ask("NIMM"), "BENUTZT");
  EXPECT_EQ(first.ask("FREI"), "FREI");
  EXPECT_TRUE(second.ask("NIMM").startsWith("UNMOEGLICH"));
  EXPECT_FALSE(QFileInfo::exists(sys::useLockName(file)));
}

// A folder of another owner that others may only pass (0711): a file in a folder below it is marked and
// locked as anywhere; one in it directly gets no mark (nobody may write there), yet its lock still tells
// the next program, as it did when the file was locked by its path.
TEST(UseLock, AFolderOthersMayOnlyPassKeepsTheFileLock) {
  if (const QString why = secondUserCannotStart(); !why.isEmpty()) GTEST_SKIP() << why.toStdString();
  SharedDir passage(0711);
  ASSERT_TRUE(passage.ok());
  for (const bool below : {true, false}) {
    SCOPED_TRACE(below ? "below the folder" : "in the folder");
    const QString folder = below ? passage.file("Klasse7") : QFileInfo(passage.file("x")).absolutePath();
    if (below) {
      ASSERT_TRUE(QDir().mkpath(folder));
      ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
    }
    const QString file = QDir(folder).filePath("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
    OtherProgram first(file, 65534);
    OtherProgram second(file, 65532);
    ASSERT_TRUE(first.ready() && second.ready());
    const QByteArray answer = first.ask("NIMM");
    EXPECT_TRUE(below ? answer == "GENOMMEN" : answer.startsWith("UNMOEGLICH ")) << answer.toStdString();
    EXPECT_EQ(second.ask("NIMM"), "BENUTZT");
    EXPECT_EQ(first.ask("FREI"), "FREI");
    EXPECT_FALSE(QFileInfo::exists(sys::useLockName(file)));
  }
}

// Two programs find one stale mark at the same moment and both take it over: one gets it, the other
// finds the file held, in every trial; also as two users in a folder both may write in.
TEST(UseLock, OfTwoProgramsTakingOverOneStaleMarkOneGetsIt) {
  SharedDir shared(0777);
  ASSERT_TRUE(shared.ok());
  const QString file = shared.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  const QString mark = sys::useLockName(file);
  Mark stale;
  stale.pid = endedProcess();
  for (const uid_t secondUser : {uid_t(0), uid_t(65534)}) {
    if (secondUser != 0 && !secondUserCannotStart().isEmpty()) continue;
    SCOPED_TRACE(secondUser);
    OtherProgram first(file);
    OtherProgram second(file, secondUser);
    ASSERT_TRUE(first.ready() && second.ready());
    int both = 0;
    int none = 0;
    for (int trial = 0; trial < 100; ++trial) {
      ASSERT_TRUE(writeAll(mark, stale.text()));
      const QString go = shared.file(QString("los-%1").arg(trial));
      const QByteArray order = "AUF " + QFile::encodeName(go);
      ASSERT_EQ(first.ask(order.constData()), "WARTE");
      ASSERT_EQ(second.ask(order.constData()), "WARTE");
      ASSERT_TRUE(writeAll(go, "los"));
      const QByteArray a = first.answer();
      const QByteArray b = second.answer();
      if (a == "GENOMMEN" && b == "GENOMMEN") ++both;
      if (a != "GENOMMEN" && b != "GENOMMEN") ++none;
      EXPECT_TRUE(a == "GENOMMEN" || a == "BENUTZT") << a.toStdString();
      EXPECT_TRUE(b == "GENOMMEN" || b == "BENUTZT") << b.toStdString();
      ASSERT_EQ(first.ask("FREI"), "FREI");
      ASSERT_EQ(second.ask("FREI"), "FREI");
      ASSERT_FALSE(QFileInfo::exists(mark));
      QFile::remove(go);
    }
    EXPECT_EQ(both, 0);
    EXPECT_EQ(none, 0);
  }
  // Nothing of the takeovers is left beside the file.
  EXPECT_EQ(QDir(QFileInfo(file).absolutePath()).entryList(QDir::Files | QDir::Hidden), QStringList{"Schule.klwkd"});
}

// Computers installed from one image (same id, same name) on a share that passes no locks, as two
// programs in pid namespaces of their own: the number the other's mark names is not this system's to
// ask, so its mark is neither this program's nor stale, and the file stays the other's until it ends.
TEST(UseLock, AMarkFromAnotherPidNamespaceHoldsTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "a pid namespace of its own needs root";
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  OtherProgram other(file, 0, true);
  if (!other.ready()) GTEST_SKIP() << "no pid namespace can be made here";
  // The other program takes the file without its lock, as at another computer.
  ASSERT_EQ(other.ask("UEBERNIMM"), "GENOMMEN");
  const sys::NoFileLocks elsewhere;
  sys::UseLock lock;
  sys::UseLockHolder holder;
  EXPECT_EQ(lock.take(file, false, &holder), sys::UseLock::Result::HeldByOther);
  EXPECT_FALSE(holder.stale);
  EXPECT_FALSE(holder.ours);
  EXPECT_FALSE(holder.sameMachine);
  EXPECT_FALSE(sys::inUseRefusal(file).isEmpty());
  EXPECT_EQ(other.ask("FREI"), "FREI");
  EXPECT_EQ(lock.take(file), sys::UseLock::Result::Taken);
}

// A user elsewhere took the file over: the program that held it learns so at its next look, and its
// release leaves the new holder's mark.
TEST(UseLock, AMarkTakenOverIsNoLongerHeld) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  sys::UseLock lock;
  ASSERT_EQ(lock.take(file), sys::UseLock::Result::Taken);
  EXPECT_TRUE(lock.stillHeld());
  // Removed by hand: written again.
  ASSERT_TRUE(QFile::remove(sys::useLockName(file)));
  EXPECT_TRUE(lock.stillHeld());
  EXPECT_TRUE(sys::useLockHolder(file)->ours);

  OtherProgram other(file);
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
  EXPECT_EQ(other.ask("UEBERNIMM"), "GENOMMEN");
  sys::UseLockHolder holder;
  EXPECT_FALSE(lock.stillHeld(&holder));
  EXPECT_EQ(holder.pid, other.pid());
  EXPECT_FALSE(lock.stillHeld());
  // Taking it again in this program is a new take, not one more hold on a mark it lost.
  sys::UseLock again;
  EXPECT_EQ(again.take(file), sys::UseLock::Result::HeldByOther);
  lock.release();
  EXPECT_EQ(sys::useLockHolder(file)->pid, other.pid());
}

// A user elsewhere took the file over and has closed it again: the mark stays, released and naming
// who had it last, so that the program it was taken from learns at its next look that it lost the file
// whatever the file's size and time say (a share may show them as they were). A released mark holds
// nothing; the next program takes it without a question and leaves it released in turn.
TEST(UseLock, AMarkTakenOverIsLeftReleasedForTheProgramItWasTakenFrom) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  const QString mark = sys::useLockName(file);
  sys::UseLock lock;
  ASSERT_EQ(lock.take(file), sys::UseLock::Result::Taken);
  qint64 taker = 0;
  {
    OtherProgram other(file);
    ASSERT_TRUE(other.ready());
    taker = other.pid();
    EXPECT_EQ(other.ask("UEBERNIMM"), "GENOMMEN");
    EXPECT_EQ(other.ask("FREI"), "FREI");
  }
  ASSERT_TRUE(QFileInfo::exists(mark));
  const auto left = sys::useLockHolder(file);
  EXPECT_TRUE(left->released);
  EXPECT_TRUE(left->stale);
  EXPECT_FALSE(left->ours);
  EXPECT_EQ(sys::inUseRefusal(file), QString());
  sys::UseLockHolder holder;
  EXPECT_FALSE(lock.stillHeld(&holder, [] { return true; }));
  EXPECT_EQ(holder.pid, taker);
  lock.release();
  EXPECT_TRUE(QFileInfo::exists(mark));

  sys::UseLock next;
  EXPECT_EQ(next.take(file), sys::UseLock::Result::Taken);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  next.release();
  ASSERT_TRUE(QFileInfo::exists(mark));
  EXPECT_TRUE(sys::useLockHolder(file)->released);
  EXPECT_EQ(sys::useLockHolder(file)->pid, ::getpid());
  // Nothing but the file and its mark is left in the folder.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            (QStringList{".Schule.klwkd.benutzt", "Schule.klwkd"}));
}

// "Trotzdem bearbeiten" takes over the mark the user was shown, not one that stands there now: a
// colleague took the file over meanwhile, and the user is asked again, naming him.
TEST(UseLock, ATakeOverTakesOnlyTheMarkTheUserSaw) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  const QString mark = sys::useLockName(file);
  Mark shown;
  shown.machine = "anderswo";
  shown.pid = 4711;
  ASSERT_TRUE(writeAll(mark, shown.text()));
  sys::UseLock lock;
  sys::UseLockHolder holder;
  ASSERT_EQ(lock.take(file, false, &holder), sys::UseLock::Result::HeldByOther);
  const QByteArray confirmed = holder.mark;
  ASSERT_FALSE(confirmed.isEmpty());
  Mark meanwhile = shown;
  meanwhile.user = "schmidt";
  meanwhile.name = "Eva Schmidt";
  ASSERT_TRUE(writeAll(mark, meanwhile.text()));
  EXPECT_EQ(lock.take(file, true, &holder, nullptr, confirmed), sys::UseLock::Result::HeldByOther);
  EXPECT_EQ(holder.who(), "Eva Schmidt (schmidt)");
  EXPECT_EQ(readAll(mark), meanwhile.text());
  EXPECT_EQ(lock.take(file, true, &holder, nullptr, holder.mark), sys::UseLock::Result::Taken);
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
}

// Claims on a stale mark left by killed take-overs, or planted (one naming a system process, a pipe):
// none of them keeps a program from taking the mark over, and the one that does removes them.
TEST(UseLock, DeadOrPlantedClaimsNeverBlockATakeOver) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  const QString mark = sys::useLockName(file);
  Mark stale;
  stale.pid = endedProcess();
  ASSERT_TRUE(writeAll(mark, stale.text()));
  // A claim's name: a checksum of the mark's name, file number and bytes.
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(mark).constData(), &st), 0);
  QCryptographicHash sum(QCryptographicHash::Sha256);
  sum.addData(QFile::encodeName(mark));
  sum.addData(QByteArray::number(quint64(st.st_ino)));
  sum.addData(stale.text());
  const QString prefix = ".benutzt-" + QString::fromLatin1(sum.result().toHex().left(16)) + ".";
  const QByteArray here =
      QMessageAuthenticationCode::hash("Markierung einer Datendatei", QSysInfo::machineUniqueId(), QCryptographicHash::Sha256)
          .toHex()
          .left(32) +
      '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
  ASSERT_TRUE(writeAll(dir.file(prefix + "0"), here + "1\n"));  // as an earlier build wrote claims
  for (int n = 1; n < 8; ++n)
    ASSERT_TRUE(writeAll(dir.file(prefix + QString::number(n)),
                         here + QByteArray::number(endedProcess()) + "\n\n" + QSysInfo::bootUniqueId() + "\n\n"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file(prefix + "8")).constData(), 0666), 0);
  sys::UseLock lock;
  QString why;
  EXPECT_EQ(lock.take(file, false, nullptr, &why), sys::UseLock::Result::Taken) << why.toStdString();
  EXPECT_TRUE(sys::useLockHolder(file)->ours);
  EXPECT_EQ(QDir(dir.path()).entryList({prefix + "*"}, QDir::AllEntries | QDir::Hidden | QDir::System), QStringList());
}

// Anna's program was killed in the group's sticky folder and left its mark, which Ben may read. From it
// he computes the names of the claims on its take-over and plants them, each naming a system process
// (so dead), or one that looks like a take-over at another computer just now. The sticky bit keeps
// Anna from removing them. The dead ones count toward no limit: her next open takes her mark over,
// however many there are, and her file is never read-only for good; where claims keep the mark from
// being made (one that looks alive, or more than a folder can sensibly hold) she is told why and
// whose files they are.
TEST(UseLock, AColleaguesPlantedClaimsNeverKeepTheOwnersFileReadOnlyUnsaid) {
  const struct {
    const char* name;
    int dead;
    bool alive;  // one more that looks like a take-over at another computer
    bool taken;
  } cases[] = {
      {"64 dead", 64, false, true},
      {"4096 dead", 4096, false, false},
      {"one from another computer", 3, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TwoUsers users(true);
    if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
    const QString file = users.shared("S.klwkd");
    ASSERT_TRUE(test::TwoUsers::give(file, test::TwoUsers::kAnna, 0660, "Daten"));
    // Killed: the mark stays as it was written.
    ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kAnna, [&] {
                auto* lock = new sys::UseLock;
                return lock->take(file) == sys::UseLock::Result::Taken ? 0 : 1;
              }),
              0);
    const QString mark = sys::useLockName(file);
    ASSERT_TRUE(QFileInfo::exists(mark));
    const QByteArray here =
        QMessageAuthenticationCode::hash("Markierung einer Datendatei", QSysInfo::machineUniqueId(), QCryptographicHash::Sha256)
            .toHex()
            .left(32) +
        '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
    ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kBen, [&] {
                struct stat st {};
                if (::stat(QFile::encodeName(mark).constData(), &st) != 0) return 1;
                QCryptographicHash sum(QCryptographicHash::Sha256);
                sum.addData(QFile::encodeName(mark));
                sum.addData(QByteArray::number(quint64(st.st_ino)));
                sum.addData(readAll(mark));
                const QString prefix = QFileInfo(mark).absolutePath() + "/.benutzt-" +
                                       QString::fromLatin1(sum.result().toHex().left(16)) + ".";
                int n = 0;
                for (; n < c.dead; ++n)
                  if (!writeAll(prefix + QString::number(n), here + "1\n\n" + QSysInfo::bootUniqueId() + "\n\n")) return 2;
                if (c.alive && !writeAll(prefix + QString::number(n), "fremd\nraum12-pc07\n4711\n\nein-anderer-start\n\n"))
                  return 3;
                return 0;
              }),
              0);
    QString why;
    const int anna = test::TwoUsers::as(test::TwoUsers::kAnna, [&] {
      sys::UseLock lock;
      const sys::UseLock::Result result = lock.take(file, false, nullptr, &why);
      QFile said(users.shared("gesagt.txt"));
      if (said.open(QIODevice::WriteOnly)) said.write(why.toUtf8());
      return result == sys::UseLock::Result::Taken ? 0 : result == sys::UseLock::Result::NoMark ? 5 : 6;
    });
    why = QString::fromUtf8(readAll(users.shared("gesagt.txt")));
    if (c.taken) {
      EXPECT_EQ(anna, 0) << why.toStdString();
    } else {
      EXPECT_EQ(anna, 5);
      EXPECT_TRUE(why.contains(QString::number(test::TwoUsers::kBen))) << "the claims' owner is not named: " << why.toStdString();
      EXPECT_TRUE(why.contains(users.shared(""))) << why.toStdString();
    }
  }
}

// A program that only reads leaves a reader mark beside the file's mark. Reader marks count by the
// mark's rules (a program here only while it runs; one elsewhere, which cannot be asked, always); this
// program's own counts not; one nobody can read, a pipe and a link under such a name neither count nor
// block; the release takes only the program's own.
TEST(UseLock, ReaderMarksCountWhileTheirProgramCanRunAndNeverBlock) {
  const qint64 ended = endedProcess();
  const EarlierStart earlier;
  test::TempDir idle;
  OtherProgram other(idle.file("nichts"));
  ASSERT_TRUE(other.ready());
  const auto elsewhere = [ended](Mark& m) {
    m.host = "raum12-pc07";
    m.boot = "ein-anderer-start";
    m.pid = ended;
  };
  const struct {
    const char* name;
    std::function<void(Mark&)> make;
    bool counts;
    qint64 age = 0;  // seconds since its last refresh
  } cases[] = {
      {"running here", [](Mark&) {}, true},
      {"ended here", [ended](Mark& m) { m.pid = ended; }, false},
      {"before the machine's last start", [](Mark& m) { m.boot = kEarlierStart; }, false},
      {"a system process", [](Mark& m) { m.runBy(1); }, false},
      {"a computer of the same image, of an earlier build that never refreshes", elsewhere, true, 86400},
      {"a computer of the same image, refreshed lately",
       [&](Mark& m) { elsewhere(m); m.valid = QByteArray::number(sys::kReaderValidSeconds); }, true, 60},
      {"a computer of the same image, not refreshed for longer than it counts",
       [&](Mark& m) { elsewhere(m); m.valid = QByteArray::number(sys::kReaderValidSeconds); }, false,
       sys::kReaderValidSeconds + 60},
      {"unreadable", [](Mark& m) { m.pidText = "4294967297"; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const QString file = dir.file("Schule.klwkd");
    ASSERT_TRUE(writeAll(file, "x"));
    sys::ReaderMark own;
    own.take(file);
    ASSERT_TRUE(own.held());
    const QStringList names = QDir(dir.path()).entryList({".benutzt-liest-*"}, QDir::Files | QDir::Hidden);
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(sys::useLockReaders(file).isEmpty());
    const QString prefix = dir.file(names[0].left(names[0].lastIndexOf('-') + 1));
    Mark m;
    m.runBy(other.pid());
    c.make(m);
    ASSERT_TRUE(writeAll(prefix + "fremd", m.text()));
    const timespec refreshed[2] = {{0, UTIME_OMIT}, {::time(nullptr) - c.age, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(prefix + "fremd").constData(), refreshed, 0), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(prefix + "rohr").constData(), 0666), 0);
    Mark elsewhere;
    elsewhere.host = "raum12-pc09";
    ASSERT_TRUE(writeAll(dir.file("woanders"), elsewhere.text()));
    ASSERT_TRUE(QFile::link(dir.file("woanders"), prefix + "link"));
    const QList<sys::UseLockHolder> readers = sys::useLockReaders(file);
    ASSERT_EQ(readers.size(), c.counts ? 1 : 0);
    const QString text = sys::readersText(file);
    if (c.counts) {
      EXPECT_EQ(readers[0].user, "mueller");
      EXPECT_TRUE(text.startsWith("Die Datei \"Schule.klwkd\" ist seit 14.12.2026, ") &&
                  text.contains(" von Anna Müller (mueller) auf "))
          << text.toStdString();
      // Where it tells, when the program there last showed it still runs.
      const QString seen = QDateTime::fromSecsSinceEpoch(::time(nullptr) - c.age).toString("HH:mm");
      EXPECT_TRUE(m.valid.isEmpty() ? text.endsWith(" schreibgeschützt geöffnet.")
                                    : text.endsWith(" schreibgeschützt geöffnet (zuletzt gemeldet um " + seen + " Uhr)."))
          << text.toStdString();
    } else {
      EXPECT_EQ(text, QString());
    }
    // Another file in the folder has readers of its own.
    EXPECT_TRUE(sys::useLockReaders(dir.file("Andere.klwkd")).isEmpty());
    own.release();
    EXPECT_EQ(QDir(dir.path()).entryList({".benutzt-liest-*"}, QDir::Files | QDir::Hidden | QDir::System).size(), 3);
  }
}

// A second name of the file itself (a hard link, beside it or in another folder) has a mark place of
// its own; the file is held all the same, by whichever name either program took it, and the refusal
// names who holds it and where. Marks of programs without the file's lock keep counting as before.
TEST(UseLock, EveryHardLinkOfAFileIsHeldAsTheFileItself) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  ASSERT_TRUE(QDir().mkpath(dir.file("b")));
  const QString beside = dir.file("Kopie.klwkd");
  const QString elsewhere = dir.file("b/Schule.klwkd");
  for (const QString& link : {beside, elsewhere})
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
  for (const QString& link : {beside, elsewhere}) {
    SCOPED_TRACE(link.toStdString());
    ASSERT_NE(sys::useLockName(link), sys::useLockName(file));
    for (const bool linkFirst : {false, true}) {
      SCOPED_TRACE(linkFirst ? "link taken first" : "file taken first");
      const QString first = linkFirst ? link : file;
      const QString second = linkFirst ? file : link;
      OtherProgram other(first);
      ASSERT_TRUE(other.ready());
      ASSERT_EQ(other.ask("NIMM"), "GENOMMEN");
      sys::UseLock lock;
      sys::UseLockHolder holder;
      EXPECT_EQ(lock.take(second, false, &holder), sys::UseLock::Result::HeldByOther);
      // Its program runs: taking it over cannot help.
      EXPECT_EQ(lock.take(second, true), sys::UseLock::Result::HeldByOther);
      EXPECT_FALSE(QFileInfo::exists(sys::useLockName(second)));
      EXPECT_TRUE(holder.running);
      EXPECT_EQ(holder.pid, other.pid());
      const QString text = sys::useLockText(second, holder);
      EXPECT_TRUE(text.contains(" benutzt, dort unter einem anderen Namen im Ordner \"" +
                                QFileInfo(sys::useLockName(first)).absolutePath() + "\"."))
          << text.toStdString();
      const QString refusal = sys::inUseRefusal(second);
      EXPECT_TRUE(refusal.startsWith(text)) << refusal.toStdString();
      EXPECT_FALSE(refusal.contains("versteckten Datei")) << refusal.toStdString();
      // A file that no longer names its holder's mark: held all the same, by somebody unknown.
      ASSERT_EQ(::removexattr(QFile::encodeName(file).constData(), "user.klw.benutzt"), 0);
      EXPECT_EQ(lock.take(second, false, &holder), sys::UseLock::Result::HeldByOther);
      EXPECT_TRUE(holder.user.isEmpty());
      EXPECT_TRUE(sys::useLockText(second, holder).contains("unter einem anderen Namen")) << sys::useLockText(second, holder).toStdString();
      EXPECT_EQ(other.ask("FREI"), "FREI");
      EXPECT_EQ(lock.take(second), sys::UseLock::Result::Taken);
      EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
      EXPECT_TRUE(sys::inUseRefusal(second).isEmpty());
      lock.release();
      EXPECT_EQ(other.ask("NIMM"), "GENOMMEN");
      EXPECT_EQ(other.ask("FREI"), "FREI");
    }
  }
  // One process holding the file under two names holds it once.
  sys::UseLock one;
  sys::UseLock two;
  EXPECT_EQ(one.take(file), sys::UseLock::Result::Taken);
  EXPECT_EQ(two.take(elsewhere), sys::UseLock::Result::Taken);
  two.release();
  OtherProgram other(beside);
  ASSERT_TRUE(other.ready());
  EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
  one.release();
  EXPECT_EQ(other.ask("NIMM"), "GENOMMEN");
  EXPECT_EQ(other.ask("FREI"), "FREI");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Kopie.klwkd", "Schule.klwkd"}));
}

// On an exFAT stick and on a share mounted twice (two computers), whose inode numbers mean little,
// the file's lock neither refuses a file nobody holds nor lets a held one pass.
TEST(UseLock, OnAStickAndAShareTheFileLockMisjudgesNothing) {
  test::CaseBlindDisk stick;
  test::SshShare share;
  const QString netzA = share.ok() ? share.mount() : QString();
  const QString netzB = share.ok() ? share.mount() : QString();
  struct Place {
    const char* name;
    QString here;   // the folder as this program sees it
    QString there;  // the same folder as the other program sees it
  };
  QList<Place> places;
  if (stick.ok()) places.append({"exFAT stick", stick.path(), stick.path()});
  if (!netzA.isEmpty() && !netzB.isEmpty()) places.append({"share on two computers", netzA, netzB});
  if (places.isEmpty())
    GTEST_SKIP() << "neither an exFAT stick nor an sshfs share can be mounted here: " << stick.why().toStdString()
                 << "; " << share.why().toStdString();
  for (const Place& place : places) {
    SCOPED_TRACE(place.name);
    const QString names[] = {"Schule.klwkd", "Andere.klwkd"};
    for (const QString& name : names) ASSERT_TRUE(writeAll(QDir(place.here).filePath(name), "x"));
    sys::UseLock lock;
    ASSERT_EQ(lock.take(QDir(place.here).filePath(names[0])), sys::UseLock::Result::Taken);
    OtherProgram other(QDir(place.there).filePath(names[0]));
    ASSERT_TRUE(other.ready());
    EXPECT_EQ(other.ask("NIMM"), "BENUTZT");
    OtherProgram another(QDir(place.there).filePath(names[1]));
    ASSERT_TRUE(another.ready());
    EXPECT_EQ(another.ask("NIMM"), "GENOMMEN");
    EXPECT_EQ(another.ask("FREI"), "FREI");
    lock.release();
    EXPECT_EQ(other.ask("NIMM"), "GENOMMEN");
    EXPECT_EQ(other.ask("FREI"), "FREI");
    for (const QString& name : names) QFile::remove(QDir(place.here).filePath(name));
  }
}

// A program that reads refreshes its mark while it runs: the last change shows it, and a mark lost
// meanwhile comes back; after the release nothing is refreshed.
TEST(UseLock, AReaderMarkIsRefreshedWhileItsProgramRuns) {
  test::TempDir dir;
  const QString file = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(file, "x"));
  sys::ReaderMark own;
  own.take(file);
  ASSERT_TRUE(own.held());
  const QStringList names = QDir(dir.path()).entryList({".benutzt-liest-*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(names.size(), 1);
  const QString mark = dir.file(names[0]);
  const QByteArray text = readAll(mark);
  EXPECT_TRUE(text.contains("\nGilt=" + QByteArray::number(sys::kReaderValidSeconds) + "\n")) << text.toStdString();
  const qint64 old = ::time(nullptr) - 3600;
  const timespec earlier[2] = {{0, UTIME_OMIT}, {old, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(mark).constData(), earlier, 0), 0);
  own.refresh();
  EXPECT_GT(QFileInfo(mark).lastModified().toSecsSinceEpoch(), old + 1800);
  ASSERT_TRUE(QFile::remove(mark));
  // Written again an hour later (or a second, on a loaded machine), it still says since when the
  // program reads.
  sys::setNow(sys::now().addSecs(3600));
  own.refresh();
  sys::resetNow();
  EXPECT_EQ(readAll(mark), text);
  own.release();
  EXPECT_FALSE(QFileInfo::exists(mark));
  own.refresh();
  EXPECT_FALSE(QFileInfo::exists(mark));
}
