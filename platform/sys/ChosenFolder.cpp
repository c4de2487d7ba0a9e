#include "platform/sys/ChosenFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>

#include "platform/sys/FileReplace.h"

namespace sys {

namespace {

// Why the folder AFolder was not made: the errno AErrno met at its step AStep (a folder on the way, or
// AFolder itself); ALink, a link of another user on the way.
QString folderText(const QString& AFolder, const QString& AStep, int AErrno, const QString& ALink) {
  const QString folder = QDir::toNativeSeparators(AFolder);
  const QString step = QDir::toNativeSeparators(AStep);
  switch (AErrno) {
    case ELOOP:
      if (!ALink.isEmpty())
        return QStringLiteral("Der Ordner \"%1\" wird nicht angelegt: auf dem Weg dorthin steht die Verknüpfung \"%2\" "
                              "eines anderen Benutzers, die er jederzeit auf einen anderen Ordner richten kann. Bitte "
                              "wählen Sie einen anderen Ordner.")
            .arg(folder, QDir::toNativeSeparators(ALink));
      return QStringLiteral("Der Ordner \"%1\" wurde nicht angelegt: der Ordner \"%2\" wurde dabei umbenannt oder durch "
                            "eine Verknüpfung ersetzt (etwa von einem anderen Benutzer des Ordners darüber); an anderer "
                            "Stelle wurde nichts angelegt. Bitte prüfen Sie den Ordner und versuchen Sie es erneut.")
          .arg(folder, step);
    case ENOSPC:
    case EDQUOT:
    case EROFS:
      // The disk of the folder above is named.
      return writeErrorText(AStep, AErrno);
    case EEXIST:
    case ENOTDIR:
      return QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden: unter dem Namen \"%2\" steht eine Datei. "
                            "Bitte wählen Sie einen anderen Ordner.")
          .arg(folder, step);
    case EACCES:
    case EPERM:
      return QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden: es fehlt die Berechtigung, im Ordner \"%2\" "
                            "zu schreiben. Bitte wählen Sie einen anderen Ordner.")
          .arg(folder, QDir::toNativeSeparators(QFileInfo(AStep).absolutePath()));
    default:
      return QStringLiteral("Der Ordner \"%1\" kann nicht angelegt werden: das System meldet den Fehler %2.")
          .arg(folder)
          .arg(AErrno);
  }
}

}  // namespace

int makeChosenFolder(const QString& APath, QString* AError) {
  const QString wanted = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
  const auto fail = [&](const QString& AStep, int AErrno, const QString& ALink) {
    if (AError) *AError = folderText(wanted, AStep, AErrno, ALink);
    errno = AErrno;
    return -1;
  };
  if (APath.isEmpty()) return fail(wanted, ENOENT, {});
  // The part that stands, opened the whole way checked; what is missing below it is made from there.
  QString standing = wanted;
  QStringList missing;
  QString link;
  int folder = openChosenFolder(standing, &link);
  int error = folder < 0 ? errno : 0;
  while (folder < 0 && error == ENOENT && standing != QLatin1String("/")) {
    missing.prepend(QFileInfo(standing).fileName());
    standing = QFileInfo(standing).absolutePath();
    link.clear();
    folder = openChosenFolder(standing, &link);
    error = folder < 0 ? errno : 0;
  }
  if (folder < 0) return fail(standing, error, link);
  for (const QString& step : missing) {
    const QByteArray name = QFile::encodeName(step);
    const QString path = QDir(standing).filePath(step);
    if (::mkdirat(folder, name.constData(), 0777) != 0 && errno != EEXIST) {
      error = errno;
      ::close(folder);
      return fail(path, error, {});
    }
    // Whatever stands under the name now, a link put there meanwhile is never followed.
    const int inner = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
      error = errno;
      struct stat st {};
      if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) error = ELOOP;
      ::close(folder);
      return fail(path, error, {});
    }
    ::close(folder);
    folder = inner;
    standing = path;
  }
  // The folder made is the one the path names: else a folder on the way was swapped meanwhile.
  struct stat held {}, named {};
  if (::fstat(folder, &held) != 0 || ::stat(QFile::encodeName(wanted).constData(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(folder);
    return fail(wanted, ELOOP, {});
  }
  return folder;
}

bool makeChosenFolders(const QString& APath, QString* AError) {
  const int folder = makeChosenFolder(APath, AError);
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

}  // namespace sys
