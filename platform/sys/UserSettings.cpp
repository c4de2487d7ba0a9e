#include "platform/sys/UserSettings.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

namespace sys {

std::unique_ptr<QSettings> userSettings(const QString& key) {
  QStringList parts = key.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
  if (!parts.isEmpty() && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
    parts.removeFirst();
  std::unique_ptr<QSettings> settings;
  if (parts.size() >= 2) {
    const QString organisation = parts.takeFirst();
    const QString application = parts.takeFirst();
    settings = std::make_unique<QSettings>(organisation, application);
  } else {
    settings = std::make_unique<QSettings>(QCoreApplication::organizationName(), QCoreApplication::applicationName());
  }
  for (const QString& group : parts) settings->beginGroup(group);
  return settings;
}

}  // namespace sys
