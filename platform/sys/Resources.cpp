/*
 * Matches the type against the top resource folders, then the name against their files, both
 * ignoring case.
 */
#include "platform/sys/Resources.h"

#include <QDir>

namespace sys {

QString resourcePath(const QString& type, const QString& name) {
  if (type.isEmpty() || name.isEmpty()) return {};
  const auto same = [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; };
  for (const QFileInfo& folder : QDir(QStringLiteral(":/")).entryInfoList(QDir::Dirs)) {
    if (!same(folder.fileName(), type)) continue;
    // Name "logo" matches ":/Icons/Logo.PNG" by base name and "LOGO.png" by full name; the first
    // match in listing order wins.
    for (const QFileInfo& file : QDir(folder.filePath()).entryInfoList(QDir::Files))
      if (same(file.completeBaseName(), name) || same(file.fileName(), name)) return file.filePath();
  }
  return {};
}

}  // namespace sys
