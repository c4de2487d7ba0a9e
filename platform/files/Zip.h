#pragma once
// Reading ZIP archives through libzip: validity test, the first entry and whether it is encrypted, a
// password test, and extraction by file masks into one folder without the archive's sub-folders. Entry
// names never choose a path outside the target folder, and sizes are checked before anything is read.

#include <QByteArray>
#include <QString>
#include <QStringList>

struct zip;

namespace files {

class ZipReader {
 public:
  ZipReader() = default;
  ~ZipReader();
  ZipReader(const ZipReader&) = delete;
  ZipReader& operator=(const ZipReader&) = delete;

  // Opens the archive after a consistency check; false (with error) for a missing or damaged one.
  bool open(const QString& path, QString* error = nullptr);
  void close();
  bool isOpen() const { return archive_ != nullptr; }

  QStringList entryNames() const;
  // The first entry's name, empty when the archive has none.
  QString firstEntry() const;
  bool isEncrypted(const QString& entry) const;
  // Password for the encrypted entries (classic or AES), as the bytes the archive was written with.
  void setPassword(const QByteArray& password);
  // True when the entry reads completely with the password set (its CRC included).
  bool canRead(const QString& entry) const;
  // True when an entry of that name (without folders, letter case ignored) is in the archive.
  bool contains(const QString& fileName) const;

  // Extracts every entry whose name without folders matches one of the masks ("*.VXZ"; letter case
  // ignored) into dir under that name. Entries above maxBytes, unreadable ones and names that are no
  // plain file name are skipped. Returns the paths written.
  QStringList extract(const QStringList& masks, const QString& dir, qint64 maxBytes = qint64(256) << 20) const;

 private:
  zip* archive_ = nullptr;
  QByteArray password_;
};

}  // namespace files
