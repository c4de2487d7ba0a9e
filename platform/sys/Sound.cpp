#include "platform/sys/Sound.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSoundEffect>
#include <QUrl>

namespace sys {

namespace {

// One player for the whole program, owned by the application object so that it ends with it.
QPointer<QSoundEffect> effect;
QString source;

QSoundEffect* player() {
  if (!effect && QCoreApplication::instance()) effect = new QSoundEffect(QCoreApplication::instance());
  return effect;
}

QUrl toUrl(const QString& path) {
  if (path.startsWith(QLatin1String(":/"))) return QUrl(QStringLiteral("qrc") + path);
  return QUrl::fromLocalFile(path);
}

}  // namespace

void playSound(const QString& path, bool loop) {
  QSoundEffect* p = player();
  if (!p || path.isEmpty()) return;
  p->stop();
  p->setSource(toUrl(path));
  p->setLoopCount(loop ? QSoundEffect::Infinite : 1);
  p->play();
  source = path;
}

void stopSound() {
  if (effect) effect->stop();
  source.clear();
}

QString soundSource() { return source; }

}  // namespace sys
