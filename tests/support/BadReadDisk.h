#pragma once
// A disk whose cells went bad in one place: the files of a folder passed through FUSE (the layer of
// scripts/slow-stick, at full pace), where every read of one file that touches a given range of bytes
// fails with an I/O error, while the rest reads and writes as usual. Mounting needs root and FUSE;
// where either is missing, ok() is false and why() says which.
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QThread>

#include "tests/support/TempDir.h"

namespace test {

class BadReadDisk {
 public:
  BadReadDisk() {
    backing_ = dir_.file(QStringLiteral("backing"));
    path_ = dir_.file(QStringLiteral("Stick"));
    QDir().mkpath(backing_);
    QDir().mkpath(path_);
  }
  ~BadReadDisk() {
    if (layer_.state() == QProcess::NotRunning) return;
    ::umount2(QFile::encodeName(path_).constData(), MNT_DETACH);
    layer_.terminate();
    if (!layer_.waitForFinished(5000)) layer_.kill();
    layer_.waitForFinished();
  }
  BadReadDisk(const BadReadDisk&) = delete;
  BadReadDisk& operator=(const BadReadDisk&) = delete;

  // Where a file is put before the disk is mounted (start), to be read through path() afterwards.
  QString backingFile(const QString& AName) const { return QDir(backing_).filePath(AName); }
  // Mounts the folder with reads of AName failing where they touch AFrom to AFrom + ALength.
  bool start(const QString& AName, qint64 AFrom, qint64 ALength) {
    const QString settings = dir_.file(QStringLiteral("pace"));
    if (!write(settings, "0 1000000") || !write(settings + QStringLiteral(".badread"),
                                                QStringLiteral("%1 %2 %3").arg(AName).arg(AFrom).arg(ALength).toUtf8())) {
      why_ = QStringLiteral("no settings file");
      return false;
    }
    const QString script = QStringLiteral(KLW_TEST_DATA_DIR "/../../scripts/slow-stick-layer.py");
    layer_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    layer_.start(QStringLiteral("/usr/bin/python3"), {script, backing_, path_, QStringLiteral("0"), QStringLiteral("1000000"), settings});
    for (int i = 0; i < 100; ++i) {
      if (layer_.state() == QProcess::NotRunning) break;
      if (QFile::exists(QDir(path_).filePath(AName))) return true;
      QThread::msleep(50);
    }
    why_ = QStringLiteral("the FUSE layer (python3-fusepy) did not mount");
    return false;
  }
  const QString& why() const { return why_; }
  QString file(const QString& AName) const { return QDir(path_).filePath(AName); }

 private:
  static bool write(const QString& APath, const QByteArray& ABytes) {
    QFile f(APath);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(ABytes) == ABytes.size();
  }

  TempDir dir_;
  QString backing_;
  QString path_;
  QString why_;
  QProcess layer_;
};

}  // namespace test
