#pragma once
// Reading ZIP archives from outside, also with AES-encrypted entries. Entries are read into memory
// only, one at a time and up to a size limit, so nothing of an archive is ever unpacked to disk and a
// name inside it never becomes a path. The bytes unpacked from one archive are bounded in total, and an
// archive whose entries share their data (directory entries pointing into one packed entry, which
// unpacks it again for each of them) is refused when it is opened.

#include <QByteArray>
#include <QString>

struct zip;

namespace files {

// Bytes unpacked from one archive by all reads together, unless the reader is told otherwise.
inline constexpr qint64 kMaxArchiveBytes = 512LL * 1024 * 1024;

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // False with error() set when the file is missing or no ZIP archive, its directory is ambiguous (more
  // than one end record) or does not read as libzip reads it, or its entries share their data
  // (sharedData() then).
  bool open(const QString& APath);
  void close();
  QString error() const { return FError; }
  // The last read failed because the password does not open the entry.
  bool wrongPassword() const { return FWrongPassword; }
  // The last read failed because the entry is larger than its limit, or all reads of the archive
  // together would unpack more than the total limit.
  bool tooLarge() const { return FTooLarge; }
  // After tooLarge(): the name of the entry larger than its own limit; empty when the archive's total
  // limit was passed.
  QString tooLargeEntry() const { return FTooLargeEntry; }
  qint64 totalLimit() const { return FTotalLimit; }
  // The last open failed because two entries of the archive share their data.
  bool sharedData() const { return FSharedData; }
  // The bytes all reads of this archive may unpack together (kMaxArchiveBytes at first).
  void setTotalLimit(qint64 ABytes) { FTotalLimit = ABytes; }

  QString comment() const;
  int count() const;
  // The entry's name as stored: compare it, never use it as a path.
  QString name(int AIndex) const;
  bool encrypted(int AIndex) const;
  // The index of the entry of exactly that name, -1 when none.
  int indexOf(const QString& AName) const;

  // Reads the entry whole; false (AData empty) when it is larger than AMaxSize, the password does not
  // open it or its data are damaged.
  bool read(int AIndex, QByteArray& AData, qint64 AMaxSize, const QString& APassword = {});
  // True when the sizes the directory declares for all entries together are at most ABytes and none
  // is over AMaxSize (unless negative); false with tooLarge() otherwise. Checked before anything is
  // unpacked: stopping at a bound costs the unpacking up to it.
  bool declaredSizesWithin(qint64 ABytes, qint64 AMaxSize = -1);
  // Checks the declared sizes against what the total limit leaves, then reads every entry with the
  // password and keeps nothing: true only when each one is encrypted (none
  // when APassword is empty), opens, its data check out and none is larger than AMaxSize.
  bool checkAll(qint64 AMaxSize, const QString& APassword);

 private:
  bool fail(const QString& AText);
  bool tooLarge(int AIndex, bool AEntry);

  zip* FZip = nullptr;
  QString FError;
  bool FWrongPassword = false;
  bool FTooLarge = false;
  QString FTooLargeEntry;
  bool FSharedData = false;
  qint64 FTotalLimit = kMaxArchiveBytes;
  qint64 FUnpacked = 0;
};

// True when two entries of the ZIP archive at APath take their data from overlapping bytes of the
// file; false also when the directory cannot be read (opening it says so then).
bool zipEntriesShareData(const QString& APath);

}  // namespace files
