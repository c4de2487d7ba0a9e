#pragma once
// Small picture files that ask a reader for too much: an MNG animation with a frame of 33 million
// pixels (its reader needs seconds), and PNG, BMP and GIF headers that declare a huge size. Every place
// that takes a picture from outside leaves each of them out as a damaged one.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QStringList>

#include "tests/support/PackedBytes.h"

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

// Pictures a window refuses, each with the reader's sentence; %1 stands for the name the window gives it.
struct UnreadablePicture {
  QString file;
  QByteArray bytes;
  QString why;
};

inline QList<UnreadablePicture> unreadablePictures() {
  const QByteArray svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"30\" height=\"20\"></svg>";
  const QByteArray blanks(16 * 1024 * 1024 + 1, ' ');
  // A PNG header that declares 20000 x 20000 pixels before a few bytes of pixels.
  const QByteArray huge = onePng(1, 1);
  const QByteArray ihdr = bigEndian32(20000) + bigEndian32(20000) + QByteArray("\x08\x06\x00\x00\x00", 5);
  const QByteArray hugePng = huge.left(8) + pngChunk("IHDR", ihdr) + huge.mid(8 + 25);
  const QByteArray whole = onePng(40, 30, 128);
  return {
      {"gross.png", hugePng,
       QStringLiteral("Das Bild \"%1\" ist mit 20000 × 20000 Bildpunkten zu groß; das Programm liest Bilder bis 60 "
                      "Millionen Bildpunkte.")},
      {"leer.svgz", gzip(svg.left(svg.indexOf('>') + 1) + blanks + svg.mid(svg.indexOf('>') + 1)),
       QStringLiteral("Das Bild \"%1\" ist entpackt größer als 16 MB; so große Bilder liest das Programm nicht.")},
      {"halb.png", whole.left(whole.size() / 2),
       QStringLiteral("Das Bild \"%1\" ist beschädigt oder unvollständig und kann nicht gelesen werden.")},
      {"kein.jpg", "kein Bild",
       QStringLiteral("Die Datei \"%1\" ist leer oder in keinem Bildformat, das das Programm lesen kann.")},
  };
}

}  // namespace test
