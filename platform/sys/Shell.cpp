#include "platform/sys/Shell.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

namespace sys {

bool shellOpen(const QString& path, const QString& params) {
  const QFileInfo info(path);
  if (info.isFile() && info.isExecutable())
    return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(params));
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  return QProcess::startDetached(opener, {path});
}

}  // namespace sys

namespace sys {

bool isRunnableContent(const QString& path) {
  // By content only: a name can claim anything.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
  for (const char* runnable :
       {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-perl", "application/x-python", "application/x-ruby",
        "application/x-php", "text/x-python", "text/x-python3", "application/x-java-archive",
        "application/vnd.microsoft.portable-executable"}) {
    if (type.inherits(QLatin1String(runnable))) return true;
  }
  return false;
}

bool openDocument(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile() || info.isExecutable() || isRunnableContent(path)) return false;
  // The desktop's opener itself, as QDesktopServices would call it; it is there also without a desktop
  // session (the offscreen platform offers no opener).
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  return QProcess::startDetached(opener, {info.absoluteFilePath()});
}

}  // namespace sys
