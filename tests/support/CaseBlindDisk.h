#pragma once
// An exFAT file system as USB sticks come, in an image of its own mounted through FUSE: names ignore
// letter case and every file is marked executable. Mounting needs root, a loop device and the exFAT
// tools; where one is missing, ok() is false and why() says which, so the test skips with the reason.
#include <sys/mount.h>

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
    QString device;
    if (!run("losetup", {"--find", "--show", AImage}, &device) || device.isEmpty()) return QStringLiteral("no loop device");
    device_ = device;
    if (!run("mount.exfat-fuse", {device_, path_})) return QStringLiteral("mount.exfat-fuse (exfat-fuse) is missing or failed");
    return {};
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
  QString device_;
  QString why_;
  bool mounted_ = false;
};

}  // namespace test
