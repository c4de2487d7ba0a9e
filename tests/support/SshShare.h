#pragma once
// A school's share as a teacher's computer mounts it: a folder served by an sshd of this test alone on
// 127.0.0.1 (a free port, a host key made now, login by key only, none of the system's ssh settings
// read) and mounted through sshfs, as root or as a second user. Everything it starts ends with it and
// its mounts go. Where sshd, sshfs, FUSE or root is missing, ok() is false and why() says which, for a
// skip.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <map>
#include <memory>
#include <vector>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

#include "tests/support/TempDir.h"

namespace test {

class SshShare {
 public:
  // The second user of the share: a login every Debian system has, with no password and no shell.
  static constexpr const char* kSecondUser = "nobody";

  // AServed: the folder to serve (a small disk of a test's own), else a new one.
  explicit SshShare(const QString& AServed = QString()) : served_(AServed) { why_ = start(); }
  ~SshShare() {
    for (auto& [point, mount] : mounts_) unmount(point, mount);
    for (auto& process : detached_) stop(*process);
    if (sshd_) {
      sshd_->terminate();
      if (!sshd_->waitForFinished(10000)) sshd_->kill();
      sshd_->waitForFinished();
    }
    if (!base_.isEmpty()) QDir(base_).removeRecursively();
  }
  SshShare(const SshShare&) = delete;
  SshShare& operator=(const SshShare&) = delete;

  bool ok() const { return why_.isEmpty(); }
  const QString& why() const { return why_; }
  // The folder as the server holds it; everybody may write in it, as in a share given to a group.
  QString served() const { return served_; }
  QString servedFile(const QString& AName) const { return QDir(served_).filePath(AName); }

  // Mounts the served folder at a new mount point, logged in as AUser (the second user's files are
  // written with that user's rights on the server); the mount point, or empty with why() saying why.
  // Several mounts of one share are two computers looking at it: no file locks pass between them.
  QString mount(const QString& AUser = QStringLiteral("root")) {
    if (!ok()) return {};
    const QString point = dir_.file(QStringLiteral("Netz%1").arg(mounts_.size() + 1));
    QDir().mkpath(point);
    mounts_[point].user = AUser;
    if (!mountAt(point)) return {};
    return point;
  }
  // Whether AMounted, a file as one of the share's mounts shows it, still has the size and last change
  // that mount remembers rather than those the server has for AServed now. sshfs keeps a file's
  // attributes for 20 seconds: what another computer wrote meanwhile is not seen in them (its time
  // only to the second: a write in the same second as the mount's last look shows no lag).
  static bool lags(const QString& AMounted, const QString& AServed) {
    struct stat seen {};
    struct stat real {};
    return ::stat(QFile::encodeName(AMounted).constData(), &seen) == 0 &&
           ::stat(QFile::encodeName(AServed).constData(), &real) == 0 &&
           (seen.st_size != real.st_size || seen.st_mtime != real.st_mtime);
  }
  // The share dropped: its sshfs process killed, so that the mount point and every file open on it
  // answer nothing more; or (ALazy) the mount taken away as `fusermount -u -z` does, so that the path
  // leads nowhere while files open on it still reach the server until they are closed.
  bool drop(const QString& APoint, bool ALazy = false) {
    auto found = mounts_.find(APoint);
    if (found == mounts_.end() || !found->second.process) return false;
    if (ALazy) {
      if (!run(fusermount_, {"-u", "-z", APoint})) return false;
      detached_.push_back(std::move(found->second.process));
      return true;
    }
    stop(*found->second.process);
    found->second.process.reset();
    return true;
  }
  // The network paused (AStop) or going on: the mount's sshfs process stopped or continued, so that
  // every call that reaches the server waits meanwhile, as behind a cable pulled for a while.
  bool pause(const QString& APoint, bool AStop) {
    auto found = mounts_.find(APoint);
    if (found == mounts_.end() || !found->second.process) return false;
    const qint64 pid = found->second.process->processId();
    return pid > 0 && ::kill(pid_t(pid), AStop ? SIGSTOP : SIGCONT) == 0;
  }
  // The share mounted again at its place (a new sshfs connection; a dead mount left by a killed sshfs
  // goes first).
  bool remount(const QString& APoint) {
    auto found = mounts_.find(APoint);
    if (found == mounts_.end()) return false;
    unmount(APoint, found->second);
    return mountAt(APoint);
  }

 private:
  struct Mount {
    QString user;
    std::unique_ptr<QProcess> process;  // sshfs in the foreground
  };

  static QString program(const char* AName) {
    QString p = QStandardPaths::findExecutable(QString::fromLatin1(AName));
    if (p.isEmpty())
      p = QStandardPaths::findExecutable(QString::fromLatin1(AName), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return p;
  }
  static bool run(const QString& AProgram, const QStringList& AArguments) {
    QProcess p;
    p.start(AProgram, AArguments);
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  // A port nobody listens on now.
  static int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    if (s < 0) return 0;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    int port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      port = ntohs(a.sin_port);
    ::close(s);
    return port;
  }
  // The device the path lies on; 0 when it cannot be asked.
  static dev_t deviceOf(const QString& APath) {
    struct stat st {};
    return ::stat(QFile::encodeName(APath).constData(), &st) == 0 ? st.st_dev : 0;
  }

  // Empty when the server runs, else why not.
  QString start() {
    if (::geteuid() != 0) return QStringLiteral("an sshd of its own and FUSE mounts need root");
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) return QStringLiteral("no FUSE device (/dev/fuse)");
    const QString sshd = program("sshd"), keygen = program("ssh-keygen");
    sshfs_ = program("sshfs");
    fusermount_ = program("fusermount3");
    if (fusermount_.isEmpty()) fusermount_ = program("fusermount");
    if (sshd.isEmpty() || keygen.isEmpty()) return QStringLiteral("sshd or ssh-keygen (openssh-server) is missing");
    if (sshfs_.isEmpty() || fusermount_.isEmpty()) return QStringLiteral("sshfs or fusermount (sshfs, fuse3) is missing");
    if (!::getpwnam(kSecondUser)) return QStringLiteral("no user \"nobody\" for the second login");
    // sshd refuses to start without its privilege separation folder, which only a system sshd makes.
    ::mkdir("/run/sshd", 0755);

    // The second user reaches keys and share only through folders everybody may pass (the test's own
    // temporary folder may lie in a private one).
    char base[] = "/tmp/klw-share-XXXXXX";
    if (!::mkdtemp(base)) return QStringLiteral("no temporary folder");
    base_ = QString::fromLocal8Bit(base);
    const QString keys = base_ + QStringLiteral("/ssh");
    if (served_.isEmpty()) served_ = base_ + QStringLiteral("/Server");
    QDir().mkpath(keys + QStringLiteral("/erlaubt"));
    QDir().mkpath(served_);
    // sshd reads the keys as the logging-in user; the folder is everybody's, as the share's group has it.
    ::chmod(base, 0755);
    ::chmod(QFile::encodeName(keys).constData(), 0755);
    ::chmod(QFile::encodeName(keys + QStringLiteral("/erlaubt")).constData(), 0755);
    ::chmod(QFile::encodeName(served_).constData(), 0777);
    hostKey_ = keys + QStringLiteral("/host");
    clientKey_ = keys + QStringLiteral("/client");
    for (const QString& key : {hostKey_, clientKey_})
      if (!run(keygen, {"-q", "-t", "ed25519", "-N", "", "-f", key})) return QStringLiteral("ssh-keygen failed");
    for (const char* user : {"root", kSecondUser})
      if (!QFile::copy(clientKey_ + QStringLiteral(".pub"), keys + QStringLiteral("/erlaubt/") + QString::fromLatin1(user)))
        return QStringLiteral("no key for the login");
    QFile::setPermissions(keys + QStringLiteral("/erlaubt/") + QString::fromLatin1(kSecondUser),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);

    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = freePort();
      if (port_ == 0) return QStringLiteral("no free port on 127.0.0.1");
      QFile config(keys + QStringLiteral("/sshd_config"));
      if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) return QStringLiteral("no sshd configuration");
      config.write(QStringLiteral("ListenAddress 127.0.0.1\nPort %1\nHostKey %2\nPidFile none\n"
                                  "AuthorizedKeysFile %3/erlaubt/%u\nPubkeyAuthentication yes\n"
                                  "PasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                  "PermitRootLogin prohibit-password\nStrictModes no\nAllowUsers root %4\n"
                                  "Subsystem sftp internal-sftp\n")
                       .arg(port_)
                       .arg(hostKey_, keys, QString::fromLatin1(kSecondUser))
                       .toUtf8());
      config.close();
      sshd_ = std::make_unique<QProcess>();
      sshd_->setProcessChannelMode(QProcess::MergedChannels);
      sshd_->start(sshd, {"-D", "-e", "-f", config.fileName()});
      QElapsedTimer waited;
      waited.start();
      QByteArray said;
      while (waited.elapsed() < 20000 && sshd_->state() != QProcess::NotRunning && !said.contains("Server listening")) {
        sshd_->waitForReadyRead(200);
        said += sshd_->readAll();
      }
      if (said.contains("Server listening")) {
        QFile known(keys + QStringLiteral("/known_hosts"));
        QFile hostPublic(hostKey_ + QStringLiteral(".pub"));
        if (!known.open(QIODevice::WriteOnly) || !hostPublic.open(QIODevice::ReadOnly)) return QStringLiteral("no known hosts file");
        known.write("[127.0.0.1]:" + QByteArray::number(port_) + ' ' + hostPublic.readAll());
        knownHosts_ = known.fileName();
        return {};
      }
      sshd_->kill();
      sshd_->waitForFinished();
      sshd_.reset();
      if (!said.contains("Address already in use")) return QStringLiteral("sshd did not start: ") + QString::fromLocal8Bit(said).trimmed();
    }
    return QStringLiteral("sshd found no free port");
  }

  bool mountAt(const QString& APoint) {
    Mount& mount = mounts_[APoint];
    const dev_t before = deviceOf(APoint);
    mount.process = std::make_unique<QProcess>();
    mount.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mount.process->start(sshfs_, {"-f", "-p", QString::number(port_), "-o",
                                  QStringLiteral("IdentityFile=%1,UserKnownHostsFile=%2,StrictHostKeyChecking=yes,BatchMode=yes,"
                                                 "IdentitiesOnly=yes,allow_other")
                                      .arg(clientKey_, knownHosts_),
                                  QStringLiteral("%1@127.0.0.1:%2").arg(mount.user, served_), APoint});
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000 && mount.process->state() != QProcess::NotRunning) {
      const dev_t now = deviceOf(APoint);
      if (now != 0 && now != before) return true;
      QThread::msleep(50);
    }
    why_ = QStringLiteral("sshfs could not mount the share as ") + mount.user;
    stop(*mount.process);
    mount.process.reset();
    return false;
  }
  void unmount(const QString& APoint, Mount& AMount) {
    run(fusermount_, {"-u", "-z", APoint});
    if (AMount.process) stop(*AMount.process);
    AMount.process.reset();
  }
  static void stop(QProcess& AProcess) {
    if (AProcess.state() == QProcess::NotRunning) return;
    AProcess.kill();
    AProcess.waitForFinished();
  }

  TempDir dir_;  // the mount points
  QString base_;  // keys and the served folder
  QString why_;
  QString served_;
  QString sshfs_;
  QString fusermount_;
  QString hostKey_;
  QString clientKey_;
  QString knownHosts_;
  int port_ = 0;
  std::unique_ptr<QProcess> sshd_;
  std::map<QString, Mount> mounts_;
  std::vector<std::unique_ptr<QProcess>> detached_;  // serving lazily dropped mounts
};

}  // namespace test
