#include "platform/files/ZipArchive.h"

#include <QFile>
#include <QSet>
#include <QtEndian>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include "platform/sys/LazyLibrary.h"

namespace files {

namespace {

struct LibZip : sys::LazyLibrary {
  LibZip() : LazyLibrary(KLW_SONAME_ZIP) {}
  KLW_LAZY_FUNCTION(zip_open);
  KLW_LAZY_FUNCTION(zip_discard);
  KLW_LAZY_FUNCTION(zip_get_error);
  KLW_LAZY_FUNCTION(zip_get_num_entries);
  KLW_LAZY_FUNCTION(zip_get_name);
  KLW_LAZY_FUNCTION(zip_get_archive_comment);
  KLW_LAZY_FUNCTION(zip_stat_index);
  KLW_LAZY_FUNCTION(zip_fopen_index_encrypted);
  KLW_LAZY_FUNCTION(zip_fread);
  KLW_LAZY_FUNCTION(zip_fclose);
  KLW_LAZY_FUNCTION(zip_file_get_error);
  KLW_LAZY_FUNCTION(zip_error_init_with_code);
  KLW_LAZY_FUNCTION(zip_error_clear);
  KLW_LAZY_FUNCTION(zip_error_code_zip);
  KLW_LAZY_FUNCTION(zip_error_strerror);
  KLW_LAZY_FUNCTION(zip_error_fini);
};

const LibZip& libzip() {
  static const LibZip lib;
  return lib;
}

quint16 le16(const QByteArray& AData, qint64 AAt) { return qFromLittleEndian<quint16>(AData.constData() + AAt); }
quint32 le32(const QByteArray& AData, qint64 AAt) { return qFromLittleEndian<quint32>(AData.constData() + AAt); }
quint64 le64(const QByteArray& AData, qint64 AAt) { return qFromLittleEndian<quint64>(AData.constData() + AAt); }

QByteArray readAt(QFile& AFile, qint64 AAt, qint64 ALength) {
  if (AAt < 0 || ALength < 0 || AAt > AFile.size() || ALength > AFile.size() - AAt || !AFile.seek(AAt)) return {};
  return AFile.read(ALength);
}

// The end records in the tail of the file that could be the archive's own: a signature whose comment
// fits into the file and whose directory lies before it. A second such record (one written into the
// comment of the first) leaves the reader and a check to choose different directories.
QList<qsizetype> endRecords(const QByteArray& ATail, qint64 ATailAt) {
  QList<qsizetype> found;
  for (qsizetype at = ATail.indexOf(QByteArray("PK\x05\x06", 4)); at >= 0;
       at = ATail.indexOf(QByteArray("PK\x05\x06", 4), at + 1)) {
    if (ATail.size() - at < 22 || le16(ATail, at + 20) > ATail.size() - at - 22) continue;
    const quint64 directorySize = le32(ATail, at + 12), directoryAt = le32(ATail, at + 16);
    const bool zip64 = directorySize == 0xFFFFFFFFu || directoryAt == 0xFFFFFFFFu || le16(ATail, at + 10) == 0xFFFF;
    if (zip64 || directoryAt + directorySize <= quint64(ATailAt + at)) found << at;
  }
  return found;
}

struct Directory {
  bool readable = false;
  bool severalEnds = false;
  bool shared = false;
  quint64 count = 0;  // entries the directory holds
};

Directory readDirectory(const QString& APath) {
  Directory result;
  QFile f(APath);
  if (!f.open(QIODevice::ReadOnly)) return result;
  const qint64 size = f.size();
  // The end record lies in the last 64 KB and 22 bytes (its comment is at most 64 KB).
  const qint64 tailLength = qMin<qint64>(size, 65535 + 22);
  const QByteArray tail = readAt(f, size - tailLength, tailLength);
  const QList<qsizetype> ends = endRecords(tail, size - tailLength);
  if (ends.size() > 1) result.severalEnds = true;
  if (ends.size() != 1) return result;
  const qsizetype end = ends.first();
  quint64 count = le16(tail, end + 10);
  quint64 directorySize = le32(tail, end + 12);
  quint64 directoryAt = le32(tail, end + 16);
  // A ZIP64 archive keeps its counts in a record of its own, found through the locator before the end.
  if (end >= 20 && tail.mid(end - 20, 4) == QByteArray("PK\x06\x07", 4)) {
    const QByteArray end64 = readAt(f, qint64(qMin<quint64>(le64(tail, end - 20 + 8), quint64(size))), 56);
    if (end64.size() < 56 || !end64.startsWith(QByteArray("PK\x06\x06", 4))) return result;
    count = le64(end64, 32);
    directorySize = le64(end64, 40);
    directoryAt = le64(end64, 48);
  }
  if (directoryAt > quint64(size) || directorySize > quint64(size) - directoryAt) return result;
  const QByteArray directory = readAt(f, qint64(directoryAt), qint64(directorySize));
  struct Span {
    quint64 start, end;
  };
  QList<Span> spans;
  for (qint64 at = 0; quint64(spans.size()) < count && directory.size() - at >= 46;) {
    if (std::memcmp(directory.constData() + at, "PK\x01\x02", 4) != 0) return result;
    quint64 packed = le32(directory, at + 20);
    quint64 unpacked = le32(directory, at + 24);
    quint64 offset = le32(directory, at + 42);
    const qint64 nameLength = le16(directory, at + 28), extraLength = le16(directory, at + 30);
    const qint64 next = at + 46 + nameLength + extraLength + le16(directory, at + 32);
    if (next > directory.size()) return result;
    // Values too large for their field stand in the ZIP64 extra field, in this order, those that are.
    for (qint64 e = at + 46 + nameLength; e + 4 <= at + 46 + nameLength + extraLength;) {
      const quint16 id = le16(directory, e), length = le16(directory, e + 2);
      if (id == 0x0001) {
        qint64 v = e + 4;
        const qint64 stop = qMin<qint64>(v + length, at + 46 + nameLength + extraLength);
        for (quint64* field : {&unpacked, &packed, &offset}) {
          if (*field != 0xFFFFFFFFu) continue;
          if (v + 8 > stop) break;
          *field = le64(directory, v);
          v += 8;
        }
        break;
      }
      e += 4 + length;
    }
    // Each entry's data follow its local header, whose name and extra field may differ in length from
    // the directory's; where no local header stands, the directory's lengths stand in.
    const QByteArray local = readAt(f, qint64(qMin<quint64>(offset, quint64(size))), 30);
    const bool hasLocal = local.size() == 30 && local.startsWith(QByteArray("PK\x03\x04", 4));
    const quint64 dataAt =
        offset + 30 + (hasLocal ? quint64(le16(local, 26)) + le16(local, 28) : quint64(nameLength + extraLength));
    if (packed > quint64(size)) return result;
    spans.append({offset, dataAt + packed});
    at = next;
  }
  result.readable = true;
  result.count = quint64(spans.size());
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
  for (qsizetype i = 1; i < spans.size(); ++i)
    if (spans[i].start < spans[i - 1].end) result.shared = true;
  return result;
}

}  // namespace

bool zipEntriesShareData(const QString& APath) { return readDirectory(APath).shared; }

ZipReader::~ZipReader() { close(); }

bool ZipReader::fail(const QString& AText) {
  FError = AText;
  return false;
}

bool ZipReader::open(const QString& APath) {
  close();
  FError.clear();
  FSharedData = false;
  FUnpacked = 0;
  if (!libzip().loaded()) return fail(libzip().failureText());
  int code = 0;
  FZip = libzip().zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &code);
  if (!FZip) {
    zip_error_t err;
    libzip().zip_error_init_with_code(&err, code);
    FError = QString::fromUtf8(libzip().zip_error_strerror(&err));
    libzip().zip_error_fini(&err);
    return false;
  }
  // The checks read the directory the reader reads: one end record only, and as many entries.
  const Directory directory = readDirectory(APath);
  if (directory.severalEnds || !directory.readable || directory.count != quint64(libzip().zip_get_num_entries(FZip, 0))) {
    close();
    return fail(directory.severalEnds ? QStringLiteral("Das Archiv hat mehr als ein Verzeichnisende")
                                      : QStringLiteral("Das Verzeichnis des Archivs ist widersprüchlich"));
  }
  if (directory.shared) {
    close();
    FSharedData = true;
    return fail(QStringLiteral("Einträge des Archivs teilen ihre Daten"));
  }
  // A reader takes the first entry of a name; another program may take the last. Which one counts
  // cannot be told, so neither does.
  QSet<QByteArray> namen;
  for (int i = 0; i < count(); ++i) {
    const char* name = libzip().zip_get_name(FZip, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    if (!name) continue;
    const qsizetype vorher = namen.size();
    namen.insert(QByteArray(name));
    if (namen.size() == vorher) {
      const QString doppelt = QString::fromUtf8(name);
      close();
      return fail(QStringLiteral("Das Archiv hat mehrere Einträge namens „%1“").arg(doppelt));
    }
  }
  return true;
}

bool ZipReader::declaredSizesWithin(qint64 ABytes, qint64 AMaxSize) {
  FTooLarge = false;
  FTooLargeEntry.clear();
  const quint64 bound = quint64(qMax<qint64>(ABytes, 0));
  quint64 sum = 0;
  for (int i = 0; i < count(); ++i) {
    zip_stat_t st;
    if (libzip().zip_stat_index(FZip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) continue;
    if (AMaxSize >= 0 && st.size > quint64(AMaxSize)) return tooLarge(i, true);
    sum += qMin<quint64>(st.size, bound + 1);
    if (sum > bound) return tooLarge(i, false);
  }
  return true;
}

void ZipReader::close() {
  if (FZip) libzip().zip_discard(FZip);
  FZip = nullptr;
}

QString ZipReader::comment() const {
  if (!FZip) return {};
  int length = 0;
  const char* text = libzip().zip_get_archive_comment(FZip, &length, ZIP_FL_ENC_GUESS);
  return text ? QString::fromUtf8(text, length) : QString();
}

int ZipReader::count() const {
  if (!FZip) return 0;
  const zip_int64_t n = libzip().zip_get_num_entries(FZip, 0);
  return n < 0 ? 0 : int(qMin<zip_int64_t>(n, INT_MAX));
}

QString ZipReader::name(int AIndex) const {
  if (!FZip) return {};
  const char* text = libzip().zip_get_name(FZip, zip_uint64_t(AIndex), ZIP_FL_ENC_GUESS);
  return text ? QString::fromUtf8(text) : QString();
}

bool ZipReader::encrypted(int AIndex) const {
  zip_stat_t st;
  if (!FZip || libzip().zip_stat_index(FZip, zip_uint64_t(AIndex), 0, &st) != 0) return false;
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
  FTooLargeEntry.clear();
  if (!FZip || AIndex < 0 || AIndex >= count()) return fail(QStringLiteral("Eintrag nicht vorhanden"));
  zip_stat_t st;
  if (libzip().zip_stat_index(FZip, zip_uint64_t(AIndex), 0, &st) != 0) return fail(QStringLiteral("Eintrag unlesbar"));
  // The size in the directory may lie; the read below stops at the limit all the same.
  if ((st.valid & ZIP_STAT_SIZE) && (st.size > zip_uint64_t(AMaxSize) || st.size > zip_uint64_t(FTotalLimit - FUnpacked)))
    return tooLarge(AIndex, st.size > zip_uint64_t(AMaxSize));
  const QByteArray password = APassword.toUtf8();
  zip_file_t* f = libzip().zip_fopen_index_encrypted(FZip, zip_uint64_t(AIndex), 0,
                                            APassword.isEmpty() ? nullptr : password.constData());
  if (!f) {
    const int code = libzip().zip_error_code_zip(libzip().zip_get_error(FZip));
    FWrongPassword = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD;
    libzip().zip_error_clear(FZip);
    return fail(FWrongPassword ? QStringLiteral("Kennwort ungültig") : QStringLiteral("Eintrag unlesbar"));
  }
  // Within both limits (checked above): taken once instead of grown and copied piece by piece.
  if (st.valid & ZIP_STAT_SIZE) AData.reserve(qsizetype(st.size));
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const zip_int64_t n = libzip().zip_fread(f, buffer, sizeof buffer);
    if (n < 0) {
      const int code = libzip().zip_error_code_zip(libzip().zip_file_get_error(f));
      FWrongPassword = code == ZIP_ER_WRONGPASSWD;
      ok = fail(QStringLiteral("Daten beschädigt oder Kennwort ungültig"));
      break;
    }
    if (n == 0) break;
    // An entry that unpacks to more than its directory declares lies about its size: it is read no
    // further than that, not up to a bound that costs seconds of unpacking.
    if ((st.valid & ZIP_STAT_SIZE) && quint64(AData.size() + n) > st.size) {
      ok = fail(QStringLiteral("Eintrag größer als im Verzeichnis angegeben"));
      break;
    }
    if (AData.size() + n > AMaxSize || FUnpacked + n > FTotalLimit) {
      ok = tooLarge(AIndex, AData.size() + n > AMaxSize);
      break;
    }
    FUnpacked += n;
    AData.append(buffer, int(n));
  }
  libzip().zip_fclose(f);
  if (!ok) AData.clear();
  return ok;
}

bool ZipReader::tooLarge(int AIndex, bool AEntry) {
  FTooLarge = true;
  if (!AEntry) return fail(QStringLiteral("Archiv entpackt zu groß"));
  FTooLargeEntry = name(AIndex);
  return fail(QStringLiteral("Eintrag zu groß"));
}

bool ZipReader::checkAll(qint64 AMaxSize, const QString& APassword) {
  // What the directory declares is checked first: unpacking up to the bound costs seconds.
  if (!declaredSizesWithin(FTotalLimit - FUnpacked, AMaxSize)) return false;
  QByteArray scratch;
  for (int i = 0; i < count(); ++i) {
    // An entry left unencrypted beside encrypted ones was not written under this password.
    if (encrypted(i) == APassword.isEmpty()) return fail(QStringLiteral("Eintrag nicht verschlüsselt"));
    if (!read(i, scratch, AMaxSize, APassword)) return false;
  }
  return true;
}

}  // namespace files
