#include "platform/db/FileKeyChange.h"

#include <sqlcipher/sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/sys/FileReplace.h"

namespace db {

namespace {

const QString kCountObjects = QStringLiteral("SELECT count(*) FROM sqlite_master");

// Creates the empty new file in the same folder (so that the rename stays on one file system). It has
// to exist beforehand: ATTACH opens files with the flags of the main database, which never creates one.
QString createSibling(const QString& path) {
  const QFileInfo info(path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const quint32 r = QRandomGenerator::global()->generate();
    QFile f(
        QDir(info.absolutePath())
            .filePath(QStringLiteral(".%1.%2.rekey").arg(info.fileName()).arg(r, 8, 16, QLatin1Char('0'))));
    if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return f.fileName();
  }
  return {};
}

void removeWithCompanions(const QString& file) {
  for (const char* suffix : {"", "-journal", "-wal", "-shm"}) QFile::remove(file + QLatin1String(suffix));
}

qint64 readInteger(Connection& c, const QString& sql) {
  Query q(&c, sql);
  return q.open() ? q.asInteger(q.fieldNameAt(0)) : -1;
}

}  // namespace

FileKeyChange::FileKeyChange(const QString& path, const QString& oldKey, const QString& newKey)
    : path_(path), oldKey_(oldKey), newKey_(newKey) {}

bool FileKeyChange::fail(int code, const QString& message) {
  errorCode_ = code;
  errorMessage_ = message;
  return false;
}

bool FileKeyChange::run() {
  errorCode_ = 0;
  errorMessage_.clear();
  if (!QFileInfo(path_).isFile())
    return fail(SQLITE_CANTOPEN,
                QStringLiteral("Die Datei \"%1\" existiert nicht.").arg(QFileInfo(path_).fileName()));
  const QString target = createSibling(path_);
  if (target.isEmpty())
    return fail(SQLITE_CANTOPEN, QStringLiteral("Im Ordner von \"%1\" kann keine Datei angelegt werden.")
                                     .arg(QFileInfo(path_).fileName()));
  const bool ok = exportTo(target) && check(target) && replaceWith(target);
  if (!ok) removeWithCompanions(target);
  return ok;
}

bool FileKeyChange::exportTo(const QString& target) {
  Connection source;
  if (!source.open(path_, oldKey_)) return fail(source.lastErrorCode(), source.lastErrorMessage());
  objectCount_ = int(readInteger(source, kCountObjects));
  userVersion_ = readInteger(source, QStringLiteral("PRAGMA user_version"));
  Query attach(&source, QStringLiteral("ATTACH DATABASE :File AS rekey KEY :Key"));
  attach.setParam(QStringLiteral("File"), target);
  attach.setParam(QStringLiteral("Key"), newKey_);
  const bool ok = attach.execute() && source.exec(QStringLiteral("SELECT sqlcipher_export('rekey')")) &&
                  source.exec(QStringLiteral("PRAGMA rekey.user_version = %1").arg(userVersion_)) &&
                  source.exec(QStringLiteral("DETACH DATABASE rekey"));
  return ok || fail(source.lastErrorCode(), source.lastErrorMessage());
}

bool FileKeyChange::check(const QString& target) {
  Connection copy;
  if (!copy.open(target, newKey_)) return fail(copy.lastErrorCode(), copy.lastErrorMessage());
  if (readInteger(copy, kCountObjects) != objectCount_ ||
      readInteger(copy, QStringLiteral("PRAGMA user_version")) != userVersion_)
    return fail(SQLITE_CORRUPT, QStringLiteral("Die neu verschlüsselte Datei ist unvollständig."));
  return true;
}

bool FileKeyChange::replaceWith(const QString& target) {
  QFile::setPermissions(target, QFile::permissions(path_));
  if (beforeReplace && !beforeReplace(target))
    return fail(SQLITE_ABORT, QStringLiteral("Das Ändern des Dateikennworts wurde abgebrochen."));
  QString reason;
  if (!sys::replaceFile(target, path_, &reason))
    return fail(SQLITE_IOERR,
                QStringLiteral("Die Datei \"%1\" kann nicht ersetzt werden: %2").arg(QFileInfo(path_).fileName(), reason));
  return true;
}

void removeKeyChangeLeftovers(const QString& path) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  // Compared as text, not as a wildcard: a file name may hold "[" or "*".
  const QString prefix = QStringLiteral(".%1.").arg(info.fileName());
  for (const QString& name : folder.entryList({QStringLiteral(".*.rekey*")}, QDir::Files | QDir::Hidden | QDir::System)) {
    const QString rest = name.mid(prefix.size());
    if (name.startsWith(prefix) && (rest.endsWith(QLatin1String(".rekey")) || rest.contains(QLatin1String(".rekey-"))))
      QFile::remove(folder.filePath(name));
  }
}

bool changeFileKey(const QString& path, const QString& oldKey, const QString& newKey, int* errorCode,
                   QString* errorMessage) {
  FileKeyChange change(path, oldKey, newKey);
  const bool ok = change.run();
  if (errorCode) *errorCode = change.errorCode();
  if (errorMessage) *errorMessage = change.errorMessage();
  return ok;
}

}  // namespace db
