#pragma once
// An exFAT file system as USB sticks come, in an image of its own mounted through FUSE: names ignore
// letter case and every file is marked executable. Mounting needs root, a loop device and the exFAT
// tools; where one is missing, ok() is false and why() says which, so the test skips with the reason.
#include <sys/mount.h>

#include <unistd.h>

#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "tests/support/TempDir.h"

namespace test {

class CaseBlindDisk {
 public:
  explicit CaseBlindDisk(qint64 ABytes = 16 * 1024 * 1024) {
    path_ = dir_.file(QStringLiteral("Stick"));
    QDir().mkpath(path_);
    why_ = mount(dir_.file(QStringLiteral("stick.img")), ABytes);
    mounted_ = why_.isEmpty();
  }
  ~CaseBlindDisk() {
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    if (!device_.isEmpty()) run("losetup", {"--detach", device_});
  }
  CaseBlindDisk(const CaseBlindDisk&) = delete;
  CaseBlindDisk& operator=(const CaseBlindDisk&) = delete;

  // The stick pulled: the mount goes and its FUSE process ends, so a file open on it answers nothing
  // more (as after a pull or a dropped share). False when that could not be done.
  bool pull() {
    if (!mounted_) return false;
    ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    mounted_ = false;
    // The process serving the mount, found by the device it serves.
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& pid : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile cmdline(proc.filePath(pid + QStringLiteral("/cmdline")));
      if (!cmdline.open(QIODevice::ReadOnly)) continue;
      const QByteArray line = cmdline.readAll();
      if (line.contains("exfat") && line.contains(QFile::encodeName(device_))) {
        ::kill(pid.toInt(), SIGKILL);
        // Gone before the stick comes back: two processes never serve it at once.
        for (int i = 0; i < 500 && QFile::exists(proc.filePath(pid + QStringLiteral("/cmdline"))) &&
                        ::kill(pid.toInt(), 0) == 0 && !zombie(pid);
             ++i)
          ::usleep(10000);
      }
    }
    return true;
  }
  // The stick ejected as the desktop does: everything written reaches it, then it goes.
  bool eject() {
    if (!mounted_ || ::umount(QFile::encodeName(path_).constData()) != 0) return false;
    mounted_ = false;
    return true;
  }
  // The stick put back: mounted again at its place through a device of its own, as a stick put back
  // gets a new one (the old one stays held by what was open on it until that lets go). With
  // AMountPoint at that folder instead (made when missing), as a desktop mounts it while the old
  // mount point is still busy; path() is that one from then on.
  bool putBack(const QString& AMountPoint = {}) {
    if (mounted_ || image_.isEmpty()) return false;
    if (!AMountPoint.isEmpty()) {
      QDir().mkpath(AMountPoint);
      path_ = AMountPoint;
    }
    QString device;
    if (!run("losetup", {"--find", "--show", image_}, &device) || device.isEmpty()) return false;
    if (!device_.isEmpty()) run("losetup", {"--detach", device_});  // goes once nothing holds it
    device_ = device;
    mounted_ = run("mount.exfat-fuse", {device_, path_});
    return mounted_;
  }

  // The stick's write-protect switch moved while it is in use: it reads on and takes no write.
  bool writeProtect(bool AOn = true) { return mounted_ && run("blockdev", {AOn ? "--setro" : "--setrw", device_}); }

  bool ok() const { return mounted_; }
  const QString& why() const { return why_; }
  QString path() const { return path_; }
  QString file(const QString& AName) const { return QDir(path_).filePath(AName); }

 private:
  // Empty when the stick is mounted, else why not.
  QString mount(const QString& AImage, qint64 ABytes) {
    QFile file(AImage);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(ABytes)) return QStringLiteral("no image file");
    file.close();
    if (!run("mkfs.exfat", {AImage})) return QStringLiteral("mkfs.exfat (exfatprogs) is missing or failed");
    image_ = AImage;
    QString device;
    if (!run("losetup", {"--find", "--show", AImage}, &device) || device.isEmpty()) return QStringLiteral("no loop device");
    device_ = device;
    if (!run("mount.exfat-fuse", {device_, path_})) return QStringLiteral("mount.exfat-fuse (exfat-fuse) is missing or failed");
    return {};
  }
  static bool zombie(const QString& APid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(APid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
  }
  static bool run(const char* AProgram, const QStringList& AArguments, QString* AOutput = nullptr) {
    QString program = QStandardPaths::findExecutable(QString::fromLatin1(AProgram));
    if (program.isEmpty())
      program = QStandardPaths::findExecutable(QString::fromLatin1(AProgram), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    if (program.isEmpty()) return false;
    QProcess p;
    p.start(program, AArguments);
    if (!p.waitForFinished(30000)) {
      p.kill();
      p.waitForFinished();
      return false;
    }
    if (AOutput) *AOutput = QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }

  TempDir dir_;
  QString path_;
  QString image_;
  QString device_;
  QString why_;
  bool mounted_ = false;
};

}  // namespace test
