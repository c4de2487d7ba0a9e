#pragma once
// Small picture files that ask a reader for too much: an MNG animation with a frame of 33 million
// pixels (its reader needs seconds), and PNG, BMP and GIF headers that declare a huge size. Every place
// that takes a picture from outside leaves each of them out as a damaged one.
#include <QByteArray>
#include <QFile>
#include <QStringList>

namespace test {

inline QStringList hostilePictureFiles() {
  return {"picture-mng-large-frame.mng", "picture-png-huge-size.png", "picture-png-over-limit.png",
          "picture-bmp-huge-size.bmp", "picture-gif-huge-size.gif"};
}

inline QString hostilePicturePath(const QString& name) { return QStringLiteral(KLW_TEST_DATA_DIR "/hostile/") + name; }

inline QByteArray hostilePicture(const QString& name) {
  QFile f(hostilePicturePath(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace test
