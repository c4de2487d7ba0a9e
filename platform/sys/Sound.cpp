#include "platform/sys/Sound.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSoundEffect>
#include <QTimer>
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

void endSound() {
  stopSound();
  if (!effect) return;
  if (effect->status() == QSoundEffect::Loading) {
    QEventLoop wait;
    QObject::connect(effect, &QSoundEffect::statusChanged, &wait, &QEventLoop::quit);
    QTimer::singleShot(5000, &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
  }
  delete effect;
}

}  // namespace sys
