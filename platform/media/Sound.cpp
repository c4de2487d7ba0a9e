/*
 * Forwards sound requests to the media module, opening it only to play, and keeps the path of the
 * current sound.
 */
#include "platform/media/Sound.h"

#include <QCoreApplication>
#include <QUrl>

#include "platform/media/Media.h"

namespace media {

namespace {

QString source;

QUrl toUrl(const QString& path) {
  // A resource path such as ":/ring.wav" becomes the URL "qrc:/ring.wav".
  if (path.startsWith(QLatin1String(":/"))) return QUrl(QStringLiteral("qrc") + path);
  return QUrl::fromLocalFile(path);
}

}  // namespace

void playSound(const QString& path, bool loop) {
  if (!QCoreApplication::instance() || path.isEmpty()) return;
  const Functions* module = functions();
  if (!module) return;
  module->playSound(toUrl(path), loop);
  source = path;
}

void stopSound() {
  // Never opens the module: before any sound was played there is nothing to stop.
  if (const Functions* module = openedFunctions()) module->stopSound();
  source.clear();
}

QString soundSource() { return source; }

void endSound() {
  stopSound();
  if (const Functions* module = openedFunctions()) module->endSound();
}

}  // namespace media
