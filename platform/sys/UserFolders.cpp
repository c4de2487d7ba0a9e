#include "platform/sys/UserFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cerrno>

namespace sys {

namespace {

QString clean(const QString& path) { return path.isEmpty() ? QString() : QDir::cleanPath(path); }

// The folder user-dirs.dirs names for key ("DESKTOP", "DOCUMENTS"), read as the desktop's tools write
// it (the last line for the key wins, "$HOME" at its start is the home folder); empty when the file
// names none or is not a plain file. Read here rather than by QStandardPaths, which would wait for good
// on a pipe in its place.
QString xdgUserDir(const QString& key) {
  const QByteArray text = readConfigFile(
      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("user-dirs.dirs")));
  static const QRegularExpression line(QStringLiteral("^XDG_(.*)_DIR=(.*)$"));
  QString result;
  for (const QString& l : QString::fromUtf8(text).split(QLatin1Char('\n'))) {
    const QRegularExpressionMatch m = line.match(l);
    if (!m.hasMatch() || m.captured(1) != key) continue;
    QString value = m.captured(2);
    if (value.size() > 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
      value = value.mid(1, value.size() - 2);
    result = value.startsWith(QLatin1String("$HOME")) ? QDir::homePath() + value.mid(5) : value;
    if (result.size() > 1 && result.endsWith(QLatin1Char('/'))) result.chop(1);
  }
  return result;
}

QString userDir(const QString& key, const QString& fallback) {
  const QString named = xdgUserDir(key);
  return clean(named.isEmpty() ? QDir::homePath() + QLatin1Char('/') + fallback : named);
}

QString commonData() {
  // The first entry is the user's own folder; the rest are the system's, most general last.
  const QStringList all = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
  if (all.size() > 1) return clean(all.last());
  return QStringLiteral("/usr/share");
}

}  // namespace

bool plainOrMissing(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
  return S_ISREG(st.st_mode);
}

QByteArray readConfigFile(const QString& path, qint64 maxBytes) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  QByteArray content;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    content.resize(qMin<qint64>(st.st_size, maxBytes));
    qint64 done = 0;
    for (ssize_t n = 0; done < content.size(); done += n) {
      n = ::read(fd, content.data() + done, size_t(content.size() - done));
      if (n < 0 && errno == EINTR) n = 0;
      else if (n <= 0) break;
    }
    content.truncate(done);
  }
  ::close(fd);
  return content;
}

QString folderPath(Folder folder) {
  switch (folder) {
    case Folder::Desktop:
      return userDir(QStringLiteral("DESKTOP"), QStringLiteral("Desktop"));
    case Folder::Documents:
      return userDir(QStringLiteral("DOCUMENTS"), QStringLiteral("Documents"));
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
