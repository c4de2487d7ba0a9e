#pragma once
// Two colleagues in one group and the school's shared folder they both write in: a folder of the group
// with the set-group-ID bit, with or without the sticky bit. Steps of each run in a child process that
// has dropped to the colleague's user and group (setresuid), so the system's own checks apply as they
// would to two teachers. Needs root; ok() is false elsewhere and why() says so, for a skip.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <functional>


namespace test {

class TwoUsers {
 public:
  static constexpr uid_t kAnna = 41001;
  static constexpr uid_t kBen = 41002;
  static constexpr gid_t kKollegium = 41000;

  // ASticky: the folder keeps everyone from removing or renaming the others' files.
  explicit TwoUsers(bool ASticky) {
    if (::geteuid() != 0) {
      why_ = QStringLiteral("two users need root to give files away and drop to them");
      return;
    }
    // Everyone passes the folder above (the test's temporary folder may lie in a private one); the
    // shared one is the group's, and Anna's own is hers.
    char base[] = "/tmp/klw-kollegium-XXXXXX";
    if (!::mkdtemp(base)) {
      why_ = QStringLiteral("no temporary folder");
      return;
    }
    base_ = QString::fromLocal8Bit(base);
    ::chmod(base, 0755);
    shared_ = QDir(base_).filePath(QStringLiteral("Kollegium"));
    own_ = QDir(base_).filePath(QStringLiteral("anna"));
    QDir().mkpath(shared_);
    QDir().mkpath(own_);
    ok_ = ::chown(QFile::encodeName(shared_).constData(), 0, kKollegium) == 0 &&
          ::chmod(QFile::encodeName(shared_).constData(), ASticky ? 03770 : 02770) == 0 &&
          ::chown(QFile::encodeName(own_).constData(), kAnna, kAnna) == 0 &&
          ::chmod(QFile::encodeName(own_).constData(), 0700) == 0;
    if (!ok_) why_ = QStringLiteral("the shared folder cannot be given to the group");
  }

  ~TwoUsers() {
    if (!base_.isEmpty()) QDir(base_).removeRecursively();
  }
  TwoUsers(const TwoUsers&) = delete;
  TwoUsers& operator=(const TwoUsers&) = delete;

  bool ok() const { return ok_; }
  const QString& why() const { return why_; }
  // A file in the shared folder, and one in Anna's private folder.
  QString shared(const QString& AName) const { return QDir(shared_).filePath(AName); }
  QString own(const QString& AName) const { return QDir(own_).filePath(AName); }

  // A folder of Anna's in the shared one, AName there, which the group may write in (02775): Ben may
  // rename it in the shared folder without the sticky bit. Its path; empty when it cannot be made.
  QString annasFolder(const QString& AName) const {
    const QString folder = shared(AName);
    const QByteArray name = QFile::encodeName(folder);
    return QDir().mkpath(folder) && ::chown(name.constData(), kAnna, kKollegium) == 0 && ::chmod(name.constData(), 02775) == 0
               ? folder
               : QString();
  }

  // Starts AStep as AUser (member of the group, umask 007) in a child process.
  static pid_t start(uid_t AUser, const std::function<int()>& AStep) {
    const pid_t child = ::fork();
    if (child == 0) {
      const gid_t groups[] = {kKollegium};
      if (::setgroups(1, groups) != 0 || ::setresgid(AUser, AUser, AUser) != 0 || ::setresuid(AUser, AUser, AUser) != 0)
        ::_exit(120);
      ::umask(007);
      ::_exit(AStep());
    }
    return child;
  }
  // The started step's return value, or -1 when its child did not end normally.
  static int finish(pid_t AChild) {
    int status = 0;
    if (AChild <= 0 || ::waitpid(AChild, &status, 0) != AChild || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }
  static int as(uid_t AUser, const std::function<int()>& AStep) { return finish(start(AUser, AStep)); }

  // A file of AUser with AContent and AMode.
  static bool give(const QString& APath, uid_t AUser, mode_t AMode, const QByteArray& AContent) {
    QFile f(APath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(AContent) != AContent.size()) return false;
    f.close();
    return ::chown(QFile::encodeName(APath).constData(), AUser, AUser) == 0 &&
           ::chmod(QFile::encodeName(APath).constData(), AMode) == 0;
  }

  // The colleague's swap: renames AFolder to "<AFolder>.weg" and puts a link to ALinkTo under its name.
  static int swapFolder(const QString& AFolder, const QString& ALinkTo) {
    if (::rename(QFile::encodeName(AFolder).constData(), QFile::encodeName(AFolder + ".weg").constData()) != 0) return 10;
    return ::symlink(QFile::encodeName(ALinkTo).constData(), QFile::encodeName(AFolder).constData()) == 0 ? 0 : 11;
  }

  // Bytes, owner, group and mode: what must stay as it was.
  struct Look {
    QByteArray bytes;
    uid_t owner = 0;
    gid_t group = 0;
    mode_t mode = 0;
    bool operator==(const Look&) const = default;
  };
  static Look look(const QString& APath) {
    Look l;
    struct stat st {};
    if (::lstat(QFile::encodeName(APath).constData(), &st) != 0) return l;
    QFile f(APath);
    if (f.open(QIODevice::ReadOnly)) l.bytes = f.readAll();
    l.owner = st.st_uid;
    l.group = st.st_gid;
    l.mode = st.st_mode;
    return l;
  }

 private:
  QString base_;
  QString shared_;
  QString own_;
  QString why_;
  bool ok_ = false;
};

// A pipe the parent and a child use to wait for each other's step.
class Handshake {
 public:
  Handshake() { ok_ = ::pipe(there_) == 0 && ::pipe(back_) == 0; }
  ~Handshake() {
    for (int fd : {there_[0], there_[1], back_[0], back_[1]})
      if (fd >= 0) ::close(fd);
  }
  bool ok() const { return ok_; }
  // The child says it reached the point, and waits until the parent's step is done.
  void childReached() {
    char c = 'x';
    if (::write(there_[1], &c, 1) == 1) (void)::read(back_[0], &c, 1);
  }
  // The parent waits until the child reached its point (false when it ended first).
  bool waitForChild() {
    char c = 0;
    ::close(there_[1]);
    there_[1] = -1;
    return ::read(there_[0], &c, 1) == 1;
  }
  void releaseChild() {
    char c = 'x';
    (void)!::write(back_[1], &c, 1);
  }

 private:
  int there_[2] = {-1, -1};
  int back_[2] = {-1, -1};
  bool ok_ = false;
};

}  // namespace test
