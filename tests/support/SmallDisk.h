#pragma once
// A small file system of its own (tmpfs) in a temporary folder, for tests of a full or write-protected
// disk. Mounting needs root, as the tests have; where it is refused, ok() is false and the test skips.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>

#include "tests/support/TempDir.h"

namespace test {

class SmallDisk {
 public:
  explicit SmallDisk(qint64 ABytes) {
    path_ = dir_.file(QStringLiteral("Stick"));
    QDir().mkpath(path_);
    const QByteArray options = "size=" + QByteArray::number(ABytes) + ",mode=0755";
    mounted_ = ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool ok() const { return mounted_; }
  QString path() const { return path_; }
  QString file(const QString& AName) const { return QDir(path_).filePath(AName); }

  qint64 freeBytes() const {
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(path_).constData(), &disk) != 0) return -1;
    return qint64(disk.f_bavail) * qint64(disk.f_frsize);
  }
  // Takes the room of the disk with a filler file until only about ALeft bytes are free.
  bool fill(qint64 ALeft = 0) {
    const qint64 take = freeBytes() - ALeft;
    if (take <= 0) return true;
    const int fd = ::open(QFile::encodeName(file(QStringLiteral(".fueller-%1").arg(++fillers_))).constData(),
                          O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::posix_fallocate(fd, 0, take) == 0;
    ::close(fd);
    return ok;
  }
  // Gives the room back.
  void empty() {
    for (; fillers_ > 0; --fillers_) QFile::remove(file(QStringLiteral(".fueller-%1").arg(fillers_)));
  }
  bool setReadOnly(bool AReadOnly) {
    return ::mount("tmpfs", QFile::encodeName(path_).constData(), "tmpfs",
                   MS_REMOUNT | MS_NOSUID | MS_NODEV | (AReadOnly ? MS_RDONLY : 0), nullptr) == 0;
  }

 private:
  TempDir dir_;
  QString path_;
  bool mounted_ = false;
  int fillers_ = 0;
};

}  // namespace test
