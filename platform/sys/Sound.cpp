/*
 * Plays and stops short sounds through the media layer's functions and keeps the path last started
 * in a file-level string; stopSound clears it, soundSource reports it, and endSound stops the
 * sound before ending the media side.
 */
#include "platform/sys/Sound.h"

#include <QCoreApplication>
#include <QUrl>

#include "platform/media/Media.h"

namespace sys {

namespace {

QString source;

QUrl toUrl(const QString& path) {
  // A resource path such as ":/a.wav" becomes the URL "qrc:/a.wav"; any other path is taken as a
  // local file.
  if (path.startsWith(QLatin1String(":/"))) return QUrl(QStringLiteral("qrc") + path);
  return QUrl::fromLocalFile(path);
}

}  // namespace

void playSound(const QString& path, bool loop) {
  if (!QCoreApplication::instance() || path.isEmpty()) return;
  const media::Functions* media = media::functions();
  if (!media) return;
  media->playSound(toUrl(path), loop);
  // Set only after the sound is handed over, so returning early without an application, path or
  // media functions leaves the previous source.
  source = path;
}

void stopSound() {
  if (const media::Functions* media = media::openedFunctions()) media->stopSound();
  source.clear();
}

QString soundSource() { return source; }

void endSound() {
  stopSound();
  if (const media::Functions* media = media::openedFunctions()) media->endSound();
}

}  // namespace sys
