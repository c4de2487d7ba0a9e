#include "platform/sys/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include "platform/sys/UserFolders.h"

namespace sys {

std::unique_ptr<QSettings> userSettings(const QString& key) {
  QStringList parts = key.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
  if (!parts.isEmpty() && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
    parts.removeFirst();
  std::unique_ptr<QSettings> settings;
  QString organisation = QCoreApplication::organizationName(), app = QCoreApplication::applicationName();
  if (parts.size() >= 2) {
    organisation = parts.takeFirst();
    app = parts.takeFirst();
  }
  // QSettings reads the user's files of the application and of the organisation at once and would wait
  // for good on a pipe in their place: then no settings are read, and none can be saved.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const QString own = QStringLiteral("%1/%2/%3.conf").arg(config, organisation, app);
  if (!plainOrMissing(own) || !plainOrMissing(QStringLiteral("%1/%2.conf").arg(config, organisation)))
    settings = std::make_unique<QSettings>(own + QStringLiteral("/"), QSettings::IniFormat);
  else
    settings = std::make_unique<QSettings>(organisation, app);
  for (const QString& group : parts) settings->beginGroup(group);
  return settings;
}

void removeUnfinishedSettingsCopies(const QString& key) {
  const QString file = userSettings(key)->fileName();
  if (file.isEmpty()) return;
  // Settings are written under this lock; while another run holds it, its copy is not a leftover.
  QLockFile lock(file + QStringLiteral(".lock"));
  if (!lock.tryLock(0)) return;
  const QFileInfo info(file);
  const QDir folder = info.absoluteDir();
  const QString prefix = info.fileName() + QLatin1Char('.');
  static const QRegularExpression kCopy(QStringLiteral("^[A-Za-z0-9]{6}$"));
  for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
    if (name.startsWith(prefix) && kCopy.match(name.mid(prefix.size())).hasMatch()) QFile::remove(folder.filePath(name));
}

}  // namespace sys
