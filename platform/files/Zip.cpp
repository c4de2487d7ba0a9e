/*
 * Opens a ZIP archive through libzip and answers questions about its entries: their names, whether
 * one is encrypted, whether it reads completely with the stored password, and whether a bare file
 * name is in it. extract() matches each entry's name without folders against wildcard masks and
 * writes the matches flat into one folder. Every call uses the handle that open() set; without
 * one, calls return empty or false.
 */
#include "platform/files/Zip.h"

#include <zip.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace files {

namespace {

// Backslashes count as separators too, so "a\\b/c.txt" gives "c.txt". A name ending in a separator
// gives an empty string, which plainFileName() rejects.
QString baseName(const QString& entry) {
  QString name = entry;
  name.replace(QLatin1Char('\\'), QLatin1Char('/'));
  return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

// Keeps only names that stay one file directly inside the target folder: not empty, ".", "..",
// with a drive colon or with an embedded NUL.
bool plainFileName(const QString& name) {
  return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
         !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

}  // namespace

ZipReader::~ZipReader() { close(); }

bool ZipReader::open(const QString& path, QString* error) {
  close();
  int code = 0;
  // ZIP_CHECKCONS has libzip check the archive's consistency on opening, so a damaged archive
  // fails here rather than later.
  archive_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive_ && error) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    *error = QString::fromUtf8(zip_error_strerror(&e));
    zip_error_fini(&e);
  }
  return archive_ != nullptr;
}

void ZipReader::close() {
  // zip_discard closes the read-only archive without writing anything back.
  if (archive_) zip_discard(archive_);
  archive_ = nullptr;
}

QStringList ZipReader::entryNames() const {
  QStringList names;
  if (!archive_) return names;
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i)
    if (const char* name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS)) names << QString::fromUtf8(name);
  return names;
}

QString ZipReader::firstEntry() const {
  const QStringList names = entryNames();
  return names.isEmpty() ? QString() : names.first();
}

bool ZipReader::isEncrypted(const QString& entry) const {
  zip_stat_t st;
  zip_stat_init(&st);
  if (!archive_ || zip_stat(archive_, entry.toUtf8().constData(), 0, &st) != 0) return false;
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

void ZipReader::setPassword(const QByteArray& password) { password_ = password; }

bool ZipReader::canRead(const QString& entry) const {
  if (!archive_) return false;
  zip_file_t* f = zip_fopen_encrypted(archive_, entry.toUtf8().constData(), 0,
                                      password_.isEmpty() ? nullptr : password_.constData());
  if (!f) return false;
  char buffer[65536];
  zip_int64_t n = 0;
  // Reading to the end makes libzip check the whole entry, its CRC included. A negative count
  // (wrong password, corrupt data) ends the loop as a failure.
  while ((n = zip_fread(f, buffer, sizeof buffer)) > 0) {
  }
  zip_fclose(f);
  return n == 0;
}

bool ZipReader::contains(const QString& fileName) const {
  for (const QString& name : entryNames())
    if (baseName(name).compare(fileName, Qt::CaseInsensitive) == 0) return true;
  return false;
}

QStringList ZipReader::extract(const QStringList& masks, const QString& dir, qint64 maxBytes) const {
  QStringList written;
  if (!archive_) return written;
  QList<QRegularExpression> patterns;
  for (const QString& mask : masks)
    patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                                   QRegularExpression::CaseInsensitiveOption);
  const zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, zip_uint64_t(i), ZIP_FL_ENC_GUESS, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) continue;
    const QString name = baseName(QString::fromUtf8(st.name));
    if (!plainFileName(name)) continue;
    bool match = false;
    for (const QRegularExpression& p : patterns) match = match || p.match(name).hasMatch();
    // The declared size is checked before anything is read or written.
    if (!match || !(st.valid & ZIP_STAT_SIZE) || st.size > zip_uint64_t(maxBytes)) continue;
    zip_file_t* f = zip_fopen_index_encrypted(archive_, zip_uint64_t(i), 0,
                                              password_.isEmpty() ? nullptr : password_.constData());
    if (!f) continue;
    const QString target = QDir(dir).filePath(name);
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    char buffer[65536];
    zip_int64_t got = 0;
    qint64 total = 0;
    while (ok && (got = zip_fread(f, buffer, sizeof buffer)) > 0) {
      total += got;
      // The running total is checked again because the data may unpack to more than the directory
      // declares.
      ok = total <= maxBytes && out.write(buffer, got) == got;
    }
    zip_fclose(f);
    out.close();
    // Only a read that reached its end (got 0) keeps the file; a partial one is removed. A later
    // entry with the same base name overwrites an earlier one's file and lists its path again.
    if (ok && got == 0)
      written << target;
    else
      QFile::remove(target);
  }
  return written;
}

}  // namespace files
