#include "platform/files/ZipArchive.h"

#include <QFile>
#include <zip.h>

namespace files {

ZipReader::~ZipReader() { close(); }

bool ZipReader::fail(const QString& AText) {
  FError = AText;
  return false;
}

bool ZipReader::open(const QString& APath) {
  close();
  FError.clear();
  int code = 0;
  FZip = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &code);
  if (!FZip) {
    zip_error_t err;
    zip_error_init_with_code(&err, code);
    FError = QString::fromUtf8(zip_error_strerror(&err));
    zip_error_fini(&err);
    return false;
  }
  return true;
}

void ZipReader::close() {
  if (FZip) zip_discard(FZip);
  FZip = nullptr;
}

QString ZipReader::comment() const {
  if (!FZip) return {};
  int length = 0;
  const char* text = zip_get_archive_comment(FZip, &length, ZIP_FL_ENC_GUESS);
  return text ? QString::fromUtf8(text, length) : QString();
}

int ZipReader::count() const {
  if (!FZip) return 0;
  const zip_int64_t n = zip_get_num_entries(FZip, 0);
  return n < 0 ? 0 : int(qMin<zip_int64_t>(n, INT_MAX));
}

QString ZipReader::name(int AIndex) const {
  if (!FZip) return {};
  const char* text = zip_get_name(FZip, zip_uint64_t(AIndex), ZIP_FL_ENC_GUESS);
  return text ? QString::fromUtf8(text) : QString();
}

bool ZipReader::encrypted(int AIndex) const {
  zip_stat_t st;
  if (!FZip || zip_stat_index(FZip, zip_uint64_t(AIndex), 0, &st) != 0) return false;
  return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
}

int ZipReader::indexOf(const QString& AName) const {
  for (int i = 0; i < count(); ++i)
    if (name(i) == AName) return i;
  return -1;
}

bool ZipReader::read(int AIndex, QByteArray& AData, qint64 AMaxSize, const QString& APassword) {
  AData.clear();
  FWrongPassword = false;
  FTooLarge = false;
  if (!FZip || AIndex < 0 || AIndex >= count()) return fail(QStringLiteral("Eintrag nicht vorhanden"));
  zip_stat_t st;
  if (zip_stat_index(FZip, zip_uint64_t(AIndex), 0, &st) != 0) return fail(QStringLiteral("Eintrag unlesbar"));
  // The size in the directory may lie; the read below stops at the limit all the same.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > zip_uint64_t(AMaxSize)) {
    FTooLarge = true;
    return fail(QStringLiteral("Eintrag zu groß"));
  }
  const QByteArray password = APassword.toUtf8();
  zip_file_t* f = zip_fopen_index_encrypted(FZip, zip_uint64_t(AIndex), 0,
                                            APassword.isEmpty() ? nullptr : password.constData());
  if (!f) {
    const int code = zip_error_code_zip(zip_get_error(FZip));
    FWrongPassword = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD;
    zip_error_clear(FZip);
    return fail(FWrongPassword ? QStringLiteral("Kennwort ungültig") : QStringLiteral("Eintrag unlesbar"));
  }
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const zip_int64_t n = zip_fread(f, buffer, sizeof buffer);
    if (n < 0) {
      const int code = zip_error_code_zip(zip_file_get_error(f));
      FWrongPassword = code == ZIP_ER_WRONGPASSWD;
      ok = fail(QStringLiteral("Daten beschädigt oder Kennwort ungültig"));
      break;
    }
    if (n == 0) break;
    if (AData.size() + n > AMaxSize) {
      FTooLarge = true;
      ok = fail(QStringLiteral("Eintrag zu groß"));
      break;
    }
    AData.append(buffer, int(n));
  }
  zip_fclose(f);
  if (!ok) AData.clear();
  return ok;
}

bool ZipReader::checkAll(qint64 AMaxSize, const QString& APassword) {
  QByteArray scratch;
  for (int i = 0; i < count(); ++i) {
    // An entry left unencrypted beside encrypted ones was not written under this password.
    if (encrypted(i) == APassword.isEmpty()) return fail(QStringLiteral("Eintrag nicht verschlüsselt"));
    if (!read(i, scratch, AMaxSize, APassword)) return false;
  }
  return true;
}

}  // namespace files
