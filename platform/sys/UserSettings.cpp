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

namespace {

struct Place {
  QString organisation, app, own, ownOrganisation;
  QStringList sections;
};

Place placeOf(const QString& key) {
  Place p;
  p.sections = key.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
  if (!p.sections.isEmpty() && p.sections.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
    p.sections.removeFirst();
  p.organisation = QCoreApplication::organizationName();
  p.app = QCoreApplication::applicationName();
  if (p.sections.size() >= 2) {
    p.organisation = p.sections.takeFirst();
    p.app = p.sections.takeFirst();
  }
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  p.own = QStringLiteral("%1/%2/%3.conf").arg(config, p.organisation, p.app);
  p.ownOrganisation = QStringLiteral("%1/%2.conf").arg(config, p.organisation);
  return p;
}

}  // namespace

std::unique_ptr<QSettings> userSettings(const QString& key) {
  const Place p = placeOf(key);
  std::unique_ptr<QSettings> settings;
  // QSettings reads the user's files of the application and of the organisation at once and would wait
  // for good on a pipe in their place: then the user's own settings are neither read nor saved, but the
  // machine-wide ones (read alone, no user file is touched) still count.
  if (!unreadableUserSettings(key).isEmpty()) {
    settings = std::make_unique<QSettings>(p.own + QStringLiteral("/"), QSettings::IniFormat);
    // As QSettings reads them: the program's file before the organisation's, the first folder first.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString& folder : folders)
      for (const QString& file : {QStringLiteral("%1/%2/%3.conf").arg(folder, p.organisation, p.app),
                                  QStringLiteral("%1/%2.conf").arg(folder, p.organisation)}) {
        if (!QFileInfo(file).isFile() || !plainOrMissing(file)) continue;
        const QSettings machine(file, QSettings::IniFormat);
        for (const QString& name : machine.allKeys())
          if (!settings->contains(name)) settings->setValue(name, machine.value(name));
      }
  } else {
    settings = std::make_unique<QSettings>(p.organisation, p.app);
  }
  for (const QString& group : p.sections) settings->beginGroup(group);
  return settings;
}

QString unreadableUserSettings(const QString& key) {
  const Place p = placeOf(key);
  if (!plainOrMissing(p.own)) return p.own;
  if (!plainOrMissing(p.ownOrganisation)) return p.ownOrganisation;
  return {};
}

void removeUnfinishedSettingsCopies(const QString& key) {
  const QString file = userSettings(key)->fileName();
  if (file.isEmpty()) return;
  const QFileInfo info(file);
  const QDir folder = info.absoluteDir();
  const QString prefix = info.fileName() + QLatin1Char('.');
  static const QRegularExpression kCopy(QStringLiteral("^[A-Za-z0-9]{6}$"));
  const auto copies = [&folder, &prefix] {
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (name.startsWith(prefix) && kCopy.match(name.mid(prefix.size())).hasMatch()) found << name;
    return found;
  };
  // Nearly every start finds none: the lock is taken only for a removal (taking it waits for the disk).
  if (copies().isEmpty()) return;
  // Settings are written under this lock; while another run holds it, its copy is not a leftover.
  QLockFile lock(file + QStringLiteral(".lock"));
  if (!lock.tryLock(0)) return;
  for (const QString& name : copies()) QFile::remove(folder.filePath(name));
}

}  // namespace sys
