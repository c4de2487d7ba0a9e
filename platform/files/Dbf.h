#pragma once
// dBase tables: a reader for levels III and IV (memo files .dbt of both kinds) and a writer of level IV
// tables with a .dbt memo file. Texts are code page 850 unless the caller says otherwise. Every length
// in a header, a field list, a record or a memo block is checked against the file before it is used,
// so a broken file gives an error text and never a crash or a huge allocation.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

namespace sys {
class HeldFolder;
class PendingFile;
}

namespace files {

// Field types: 'C' text, 'N' and 'F' number, 'L' logical, 'D' date, 'M' memo.
struct DbfField {
  QString name;  // at most 10 characters in the file
  char type = 'C';
  int length = 0;
  int decimals = 0;
};

class DbfReader {
 public:
  DbfReader();
  ~DbfReader();
  DbfReader(const DbfReader&) = delete;
  DbfReader& operator=(const DbfReader&) = delete;

  // Opens the table and its memo file (same name with .dbt, any case) when it has memo fields.
  // False with error() set when the file is missing or its header does not hold together.
  bool open(const QString& APath);
  void close();
  QString error() const { return FError; }

  const QList<DbfField>& fields() const { return FFields; }
  // Index of the field named AName (compared without regard to case), -1 when none.
  int fieldIndex(const QString& AName) const;
  int recordCount() const { return FRecordCount; }
  quint8 languageDriver() const { return FLanguageDriver; }

  // Reads record ARecord (from 0) into AValues, one per field: QString for texts and memos (trimmed
  // on the right), qint64 or double for numbers (null when blank), bool for logicals, QDate for dates.
  // ADeleted tells whether the record is marked deleted. False with error() on a broken record.
  bool read(int ARecord, QVariantList& AValues, bool* ADeleted = nullptr);

  // How bytes become text; code page 850 by default.
  std::function<QString(const QByteArray&)> decode;

 private:
  bool fail(const QString& AText);
  bool readMemo(const QByteArray& ARef, QString& AText);
  // Counts ABytes more read from the memo file; false with error() past the bound of one table.
  bool memoLesen(qint64 ABytes);

  QFile FFile;
  QFile FMemo;
  QString FMemoKept;                // the replaced memo's second name while its table is not in place
  QPair<quint64, quint64> FMemoPut;  // device and inode of the new memo
  QPair<quint64, quint64> FMemoOld;  // and of the one it replaces (zeros: none)
  QString FError;
  QList<DbfField> FFields;
  QList<int> FOffsets;
  int FRecordCount = 0;
  int FHeaderLength = 0;
  int FRecordLength = 0;
  int FMemoBlockSize = 512;
  bool FMemoLevel4 = true;
  qint64 FMemoGelesen = 0;
  quint8 FLanguageDriver = 0;
};

// How a table's texts are encoded.
enum class DbfTextEncoding { Unknown, Cp850, Cp1252, Utf8 };

// What the language byte of a table's header names: the DOS code pages are read as 850 (the letters
// of German texts stand alike in them), the western Windows ones as 1252; Unknown for 0 and others.
DbfTextEncoding dbfEncodingOfLanguageDriver(quint8 ALanguageDriver);
// The encoding of a table's texts: what its language byte names; else, told from the texts, UTF-8 when
// their bytes above 127 are all valid UTF-8 (spreadsheet programs write such tables with byte 0), or
// the one of 850 and 1252 in which more of those bytes are letters. Unknown when nothing tells, also
// for a file that is no table.
DbfTextEncoding dbfTextEncoding(const QString& APath);

class DbfWriter {
 public:
  DbfWriter();
  ~DbfWriter();
  DbfWriter(const DbfWriter&) = delete;
  DbfWriter& operator=(const DbfWriter&) = delete;

  // Starts the table (and the .dbt beside it when a field is a memo). Both are built under their
  // pending names and replace existing files only in close(), so a failed, dropped or killed write
  // leaves older files as they were. Names longer than 10 characters are cut. False with error() set
  // when a file cannot be written or a field is not valid.
  bool create(const QString& APath, const QList<DbfField>& AFields, quint8 ALanguageDriver = 0x10);
  // One record, a value per field (missing values are blank). Texts longer than their field are cut.
  // A value that does not fit leaves the record out; the table stays usable.
  bool append(const QVariantList& AValues);
  // Writes the record count and puts the files in place. False (and nothing replaced) when writing failed
  // or a file could not be put in place; a memo put in place before its table was refused is taken back,
  // and where that fails too, error() says the two no longer match.
  bool close();
  // Drops what was written; existing files stay as they were.
  void discard();
  QString error() const { return FError; }
  const QList<DbfField>& fields() const { return FFields; }

  std::function<QByteArray(const QString&)> encode;

 private:
  bool fail(const QString& AText);
  bool broken(const QString& AText);
  QString writeFailure(const QString& AText) const;
  bool writeMemo(const QString& AText, QByteArray& ARef);
  // The memo is put in place before its table (putMemo: the reason when it is not); takeMemoBack undoes
  // that after a refusal for AReason, which it returns, with the sentence that the two no longer match
  // where it cannot.
  QString putMemo();
  QString takeMemoBack(const QString& AReason);
  QString memoKeepName() const;

  QFile FFile;
  QFile FMemo;
  QString FPath;
  QString FMemoPath;
  // The target's folder, held once for the table and its memo: both go into the one folder, or neither.
  std::unique_ptr<sys::HeldFolder> FFolder;
  std::unique_ptr<sys::PendingFile> FPending;
  std::unique_ptr<sys::PendingFile> FMemoPending;
  QString FMemoKept;                // the replaced memo's second name while its table is not in place
  QPair<quint64, quint64> FMemoPut;  // device and inode of the new memo
  QPair<quint64, quint64> FMemoOld;  // and of the one it replaces (zeros: none)
  QString FError;
  QList<DbfField> FFields;
  int FRecordCount = 0;
  quint32 FNextMemoBlock = 1;
  bool FOpen = false;
  bool FBroken = false;
};

}  // namespace files
