/*
 * Writes a ZIP archive with libzip from name and bytes pairs, replacing any file at the path. Each
 * entry's source points at the caller's QByteArray with no free flag, so the bytes must live until
 * zip_close writes the archive. A non-empty password encrypts every entry with AES-256.
 */
#pragma once
// ZIP archives written by tests through libzip, optionally with AES-256-encrypted entries.

#include <zip.h>

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>

namespace test {

using ZipEntries = QList<QPair<QString, QByteArray>>;

inline bool writeZip(const QString& path, const ZipEntries& entries, const QByteArray& password = {},
                     const QByteArray& comment = {}) {
  QFile::remove(path);
  int error = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!z) return false;
  for (const auto& [name, data] : entries) {
    zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
    const zip_int64_t index = zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
    if (index < 0) {
      // After a failed add, the source still belongs to the caller, so it is freed here and the
      // archive is discarded without being written.
      zip_source_free(src);
      zip_discard(z);
      return false;
    }
    if (!password.isEmpty()) zip_file_set_encryption(z, zip_uint64_t(index), ZIP_EM_AES_256, password.constData());
  }
  if (!comment.isEmpty()) zip_set_archive_comment(z, comment.constData(), zip_uint16_t(comment.size()));
  return zip_close(z) == 0;
}

}  // namespace test
