#include "platform/sys/UserFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace sys {

namespace {

QString clean(const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }

QString commonData() {
  // The first entry is the user's own folder; the rest are the system's, most general last.
  const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  if (all.size() > 1) return clean(all.last());
  return QStringLiteral("/usr/share");
}

}  // namespace

QString folderPath(Folder folder) {
  switch (folder) {
    case Folder::Desktop:
      return clean(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    case Folder::Documents:
      return clean(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    case Folder::UserData:
      return clean(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    case Folder::CommonData:
      return commonData();
    case Folder::Applications:
      return clean(QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation));
    case Folder::Temp:
      return clean(QDir::tempPath());
    case Folder::System:
      return QStringLiteral("/etc");
  }
  return {};
}

}  // namespace sys
