#include "platform/sys/Shell.h"

#include <QFileInfo>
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
