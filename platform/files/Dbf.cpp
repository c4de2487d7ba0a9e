/*
 * Reads and writes dBase tables (a .dbf file plus, when a field is of type M, a memo file beside
 * it) and guesses the text encoding of a table. DbfReader::open checks the header and the field
 * list and opens the memo file. read then fetches one record at a time and turns its fields into
 * QVariants, following memo references through readMemo. DbfWriter::create builds both files as
 * pending files in one held folder and writes their headers; append adds records and memo blocks;
 * close patches the counts and commits the memo before the table, taking the memo back if the
 * table fails. dbfTextEncoding reads a whole table with a counting decoder to tell its code page.
 */
#include "platform/files/Dbf.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <limits>

#include "platform/files/Codepages.h"
#include "platform/files/ReadLimits.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace files {

namespace {

// The fixed table header and each field descriptor are 32 bytes; the descriptor list ends with one
// CR byte, so a header of three fields is 32 + 3·32 + 1 = 129 bytes.
constexpr int kHeaderSize = 32;
constexpr int kDescriptorSize = 32;
// The reader stops at this many fields, which leaves the list unterminated and fails open; the
// writer refuses more.
constexpr int kMaxFields = 255;
// A memo field holds its first block number as text, right-justified in 10 bytes, or 10 blanks
// when empty.
constexpr int kMemoRefLength = 10;
// The writer always uses this block size; the reader takes it unless a level IV memo header names
// another of at least 64, and level III text is read in steps of it.
constexpr quint16 kMemoBlockSize = 512;
// A memo text larger than this is taken as a broken file rather than read: dBase edits at most 64 KB
// in a memo. Together the memos of one table are read up to the bound of unpacked bytes, so a memo
// that many records point to cannot make reading cost the square of the file.
constexpr qint64 kMaxMemoLength = 64 * 1024;

// Little-endian fields of the dBase headers; the shown callers keep at + 2 or at + 4 inside b.
quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }

void putU16(QByteArray& b, int at, quint16 v) { qToLittleEndian<quint16>(v, b.data() + at); }
void putU32(QByteArray& b, int at, quint32 v) { qToLittleEndian<quint32>(v, b.data() + at); }

// An existing memo file with the table's folder and base name wins; otherwise the case of the
// table's suffix decides: "KUNDEN.DBF" gives "KUNDEN.DBT", "kunden.dbf" gives "kunden.dbt".
QString memoPathOf(const QString& ATablePath) {
  const QFileInfo fi(ATablePath);
  const QString base = fi.path() + QLatin1Char('/') + fi.completeBaseName();
  for (const char* ext : {".dbt", ".DBT", ".Dbt"})
    if (QFileInfo::exists(base + QLatin1String(ext))) return base + QLatin1String(ext);
  return base + (fi.suffix() == fi.suffix().toUpper() && !fi.suffix().isEmpty() ? QStringLiteral(".DBT")
                                                                                  : QStringLiteral(".dbt"));
}

// Character fields are padded with blanks (or NULs) at the end; only the end is cut, so "  Ab \0"
// becomes "  Ab".
QString chopRight(QString s) {
  int n = s.size();
  while (n > 0 && (s.at(n - 1) == QLatin1Char(' ') || s.at(n - 1) == QChar(0))) --n;
  s.truncate(n);
  return s;
}

// The six types the writer accepts; the reader checks no type and reads any other as text.
bool validType(char t) { return t == 'C' || t == 'N' || t == 'F' || t == 'L' || t == 'D' || t == 'M'; }

}  // namespace

// ---- reader

DbfReader::DbfReader() : decode(&fromCp850) {}
DbfReader::~DbfReader() { close(); }

// Stores the reason and returns false, so every failing path can end with return fail(...).
bool DbfReader::fail(const QString& AText) {
  FError = AText;
  return false;
}

// FError is kept here; open clears it before a new table.
void DbfReader::close() {
  FFile.close();
  FMemo.close();
  FFields.clear();
  FOffsets.clear();
  FRecordCount = 0;
}

bool DbfReader::open(const QString& APath) {
  close();
  FError.clear();
  FFile.setFileName(APath);
  if (!FFile.open(QIODevice::ReadOnly)) return fail(QStringLiteral("Die Datei kann nicht gelesen werden."));
  const qint64 size = FFile.size();
  const QByteArray head = FFile.read(kHeaderSize);
  if (head.size() < kHeaderSize) return fail(QStringLiteral("Die Datei ist keine dBase-Tabelle (zu kurz)."));
  const quint8 version = quint8(head.at(0));
  // Record count at offset 4, header length at 8, record length at 10, language driver at 29.
  const quint32 count = u32(head, 4);
  FHeaderLength = u16(head, 8);
  FRecordLength = u16(head, 10);
  FLanguageDriver = quint8(head.at(29));
  // The header must at least reach the descriptor terminator and lie within the file.
  if (FHeaderLength < kHeaderSize + 1 || FHeaderLength > size || FRecordLength < 1)
    return fail(QStringLiteral("Der Kopf der dBase-Tabelle ist ungültig."));

  const QByteArray descriptors = FFile.read(FHeaderLength - kHeaderSize);
  if (descriptors.size() != FHeaderLength - kHeaderSize)
    return fail(QStringLiteral("Der Kopf der dBase-Tabelle ist ungültig."));
  // Byte 0 of every record is the deletion flag, so the first field begins at 1.
  int offset = 1;  // the deletion flag
  bool terminated = false;
  bool hasMemo = false;
  // A CR at the start of a descriptor ends the list; bytes after it inside the header length are
  // ignored.
  for (int at = 0; at < descriptors.size(); at += kDescriptorSize) {
    if (descriptors.at(at) == '\r') {
      terminated = true;
      break;
    }
    if (at + kDescriptorSize > descriptors.size() || FFields.size() >= kMaxFields) break;
    const QByteArray d = descriptors.mid(at, kDescriptorSize);
    DbfField f;
    // The name is the first 11 bytes up to a NUL, the type is at 11 (upper-cased), length at 16
    // and decimals at 17.
    QByteArray name = d.left(11);
    const int nul = name.indexOf('\0');
    if (nul >= 0) name.truncate(nul);
    f.name = QString::fromLatin1(name).trimmed();
    f.type = char(QChar::fromLatin1(d.at(11)).toUpper().toLatin1());
    f.length = quint8(d.at(16));
    f.decimals = quint8(d.at(17));
    if (f.name.isEmpty() || f.length < 1)
      return fail(QStringLiteral("Die Feldliste der dBase-Tabelle ist ungültig."));
    hasMemo = hasMemo || f.type == 'M';
    FFields << f;
    FOffsets << offset;
    offset += f.length;
  }
  if (!terminated || FFields.isEmpty())
    return fail(QStringLiteral("Die Feldliste der dBase-Tabelle ist ungültig."));
  // Records may be longer than their fields; the extra bytes are never read.
  if (offset > FRecordLength)
    return fail(QStringLiteral("Die Satzlänge der dBase-Tabelle passt nicht zu ihren Feldern."));
  // Computed in 64 bits so a huge count cannot overflow: 10 records of 50 bytes behind a header of
  // 129 need a file of at least 629 bytes.
  if (count > quint32(std::numeric_limits<int>::max()) || qint64(FHeaderLength) + qint64(count) * FRecordLength > size)
    return fail(QStringLiteral("Die dBase-Tabelle ist unvollständig: sie ist kürzer, als ihr Kopf angibt."));
  FRecordCount = int(count);

  // Version 0x83 means a level III memo; any other version is taken as level IV, whose block size
  // comes from offset 20 of the memo header when it is at least 64.
  if (hasMemo) {
    FMemoLevel4 = version != 0x83;
    FMemo.setFileName(memoPathOf(APath));
    if (!FMemo.open(QIODevice::ReadOnly))
      return fail(QStringLiteral("Die Memodatei %1 fehlt oder kann nicht gelesen werden.")
                      .arg(QFileInfo(FMemo.fileName()).fileName()));
    const QByteArray mh = FMemo.read(24);
    if (mh.size() < 24) return fail(QStringLiteral("Die Memodatei ist ungültig."));
    FMemoBlockSize = kMemoBlockSize;
    // The budget of memo bytes starts anew for each opened table.
    FMemoGelesen = 0;
    if (FMemoLevel4 && u16(mh, 20) >= 64) FMemoBlockSize = u16(mh, 20);
  }
  return true;
}

// Adds ABytes to the memo bytes read since open and fails once the total passes kMaxUnpackedBytes;
// level III reads are charged a full block each, even at the end of the file.
bool DbfReader::memoLesen(qint64 ABytes) {
  FMemoGelesen += ABytes;
  if (FMemoGelesen <= kMaxUnpackedBytes) return true;
  return fail(QStringLiteral("Die Einträge der Memodatei sind zusammen größer als %1 MB; so große Memodateien werden "
                             "nicht eingelesen.")
                  .arg(kMaxUnpackedBytes / (1024 * 1024)));
}

// Names compare without case; the first match wins, -1 when none.
int DbfReader::fieldIndex(const QString& AName) const {
  for (int i = 0; i < FFields.size(); ++i)
    if (FFields.at(i).name.compare(AName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// A blank reference or block 0 means no memo and gives an empty text without touching the memo
// file.
bool DbfReader::readMemo(const QByteArray& ARef, QString& AText) {
  AText.clear();
  const QByteArray ref = ARef.trimmed();
  if (ref.isEmpty()) return true;
  bool ok = false;
  const qint64 block = ref.toLongLong(&ok);
  if (!ok || block < 0) return fail(QStringLiteral("Ein Verweis in die Memodatei ist ungültig."));
  if (block == 0) return true;
  // block times the block size must fit in qint64 before it is used as a file offset.
  if (block > std::numeric_limits<qint64>::max() / FMemoBlockSize)
    return fail(QStringLiteral("Ein Verweis zeigt hinter das Ende der Memodatei."));
  const qint64 start = block * FMemoBlockSize;
  const qint64 size = FMemo.size();
  if (start >= size || !FMemo.seek(start)) return fail(QStringLiteral("Ein Verweis zeigt hinter das Ende der Memodatei."));
  const QByteArray head = FMemo.read(8);
  QByteArray data;
  const QString zuLang = QStringLiteral("Ein Eintrag der Memodatei ist länger als %1 KB; die Memodatei ist beschädigt.")
                             .arg(kMaxMemoLength / 1024);
  // The entry kind is told from its first bytes, not from the table's version: FF FF 08 00 and a
  // length that counts these 8 header bytes, so a length of 108 gives 100 bytes of text.
  if (head.size() == 8 && quint8(head.at(0)) == 0xFF && quint8(head.at(1)) == 0xFF && head.at(2) == 0x08 &&
      head.at(3) == 0x00) {
    const qint64 length = u32(head, 4);
    if (length < 8 || start + length > size) return fail(QStringLiteral("Ein Eintrag der Memodatei hat eine ungültige Länge."));
    // The single entry is checked against 64 KB before it is charged to the table's total.
    if (length - 8 > kMaxMemoLength) return fail(zuLang);
    if (!memoLesen(length - 8)) return false;
    data = FMemo.read(length - 8);
    if (data.size() != length - 8) return fail(QStringLiteral("Die Memodatei ist unvollständig."));
  } else {
    // Level III: the text runs to the end mark 0x1A 0x1A (or to the end of the file). Each block read
    // is searched once, with the byte before it: a mark can straddle two blocks.
    FMemo.seek(start);
    qsizetype end = -1;
    while (end < 0 && !FMemo.atEnd()) {
      // Checked before each block, so a text without end mark stops after about 64 KB plus less
      // than one block.
      if (data.size() >= kMaxMemoLength) return fail(zuLang);
      if (!memoLesen(kMemoBlockSize)) return false;
      const qsizetype from = qMax<qsizetype>(0, data.size() - 1);
      data += FMemo.read(kMemoBlockSize);
      end = data.indexOf("\x1A\x1A", from);
    }
    // Text after the mark is dropped; a single 0x1A left at the very end (the file stopped inside
    // the mark) is dropped too.
    if (end >= 0) data.truncate(end);
    if (data.endsWith('\x1A')) data.chop(1);
  }
  // decode defaults to code page 850 and can be replaced by the caller, as dbfTextEncoding does.
  AText = decode(data);
  return true;
}

// The record lies at header length + index · record length: with a header of 129 and records of 50
// bytes, record 2 starts at 229.
bool DbfReader::read(int ARecord, QVariantList& AValues, bool* ADeleted) {
  AValues.clear();
  if (ARecord < 0 || ARecord >= FRecordCount) return fail(QStringLiteral("Diesen Datensatz gibt es nicht."));
  if (!FFile.seek(qint64(FHeaderLength) + qint64(ARecord) * FRecordLength))
    return fail(QStringLiteral("Die dBase-Tabelle kann nicht gelesen werden."));
  const QByteArray rec = FFile.read(FRecordLength);
  if (rec.size() != FRecordLength) return fail(QStringLiteral("Die dBase-Tabelle ist unvollständig."));
  // A record marked deleted is still read and returned; only the flag tells.
  if (ADeleted) *ADeleted = rec.at(0) == '*';
  for (int i = 0; i < FFields.size(); ++i) {
    const DbfField& f = FFields.at(i);
    const QByteArray raw = rec.mid(FOffsets.at(i), f.length);
    switch (f.type) {
      // Blank gives a null value; without ".", "e" or "E" the text must be an integer ("  12"
      // gives 12 as qint64), else a double ("1.50" gives 1.5); anything unparsable ("1,5") also
      // gives null.
      case 'N':
      case 'F': {
        const QByteArray t = raw.trimmed();
        bool ok = false;
        QVariant v;
        if (!t.isEmpty()) {
          if (!t.contains('.') && !t.contains('e') && !t.contains('E')) {
            const qint64 n = t.toLongLong(&ok);
            if (ok) v = n;
          } else {
            const double d = t.toDouble(&ok);
            if (ok) v = d;
          }
        }
        AValues << v;
        break;
      }
      case 'L': {
        // T, Y or J (either case) mean true, F or N false; "?" or a blank gives null.
        const char c = raw.isEmpty() ? ' ' : raw.at(0);
        if (QByteArray("TtYyJj").contains(c))
          AValues << QVariant(true);
        else if (QByteArray("FfNn").contains(c))
          AValues << QVariant(false);
        else
          AValues << QVariant();
        break;
      }
      case 'D':
        // A blank or malformed date gives an invalid QDate rather than a null value.
        AValues << QDate::fromString(QString::fromLatin1(raw.trimmed()), QStringLiteral("yyyyMMdd"));
        break;
      case 'M': {
        QString text;
        // A broken memo reference fails the whole record; AValues then holds only the fields
        // before it.
        if (!readMemo(raw, text)) return false;
        AValues << text;
        break;
      }
      default:
        // Type C and any unknown type: decoded, with the padding at the end cut.
        AValues << chopRight(decode(raw));
    }
  }
  return true;
}

// ---- writer

DbfWriter::DbfWriter() : encode(&toCp850) {}
// A writer never closed commits nothing: its pending files are dropped.
DbfWriter::~DbfWriter() { discard(); }

bool DbfWriter::fail(const QString& AText) {
  FError = AText;
  return false;
}

// The reason of a failed write: the disk's when it is full or write-protected (asked while the files
// still take their room), else AText.
QString DbfWriter::writeFailure(const QString& AText) const {
  // Only pending files still in a good state are asked; the first disk problem found is the
  // reason.
  for (const auto* pending : {FPending.get(), FMemoPending.get()}) {
    if (!pending || !pending->ok()) continue;
    const QString disk = sys::diskProblemText(pending->path());
    if (!disk.isEmpty()) return disk;
  }
  return AText;
}

// A write that failed spoils the table: close() then replaces nothing.
bool DbfWriter::broken(const QString& AText) {
  // close() then gives this FError as its reason.
  FBroken = true;
  return fail(AText);
}

// Closes only files that were named and drops the pending files and the folder; FError and FFields
// stay.
void DbfWriter::discard() {
  FOpen = false;
  for (QFile* f : {&FFile, &FMemo}) {
    if (f->fileName().isEmpty()) continue;
    f->close();
    f->setFileName(QString());
  }
  FPending.reset();
  FMemoPending.reset();
  FFolder.reset();
}

// Block 0 of the memo is its header, so memo entries begin at block 1.
bool DbfWriter::create(const QString& APath, const QList<DbfField>& AFields, quint8 ALanguageDriver) {
  discard();
  FError.clear();
  FFields.clear();
  FRecordCount = 0;
  FNextMemoBlock = 1;
  FBroken = false;
  bool hasMemo = false;
  int recordLength = 1;
  for (DbfField f : AFields) {
    // Ten characters leave byte 10 of the 11-byte name area a NUL.
    f.name = f.name.left(10);
    if (f.name.isEmpty() || !validType(f.type)) return fail(QStringLiteral("Ein Feld der Tabelle ist ungültig."));
    // Logical, date and memo fields have fixed widths; only numbers keep decimals.
    if (f.type == 'L') f.length = 1;
    if (f.type == 'D') f.length = 8;
    if (f.type == 'M') f.length = kMemoRefLength;
    if (f.type != 'N' && f.type != 'F') f.decimals = 0;
    // Decimals must leave room for digits: length 5 with 2 decimals fits "12.34", length 5 with 5
    // decimals is refused.
    if (f.length < 1 || f.length > 254 || f.decimals < 0 || f.decimals >= f.length)
      return fail(QStringLiteral("Das Feld %1 hat eine ungültige Länge.").arg(f.name));
    hasMemo = hasMemo || f.type == 'M';
    recordLength += f.length;
    FFields << f;
  }
  // The record length is stored in 16 bits at offset 10, counting the deletion byte.
  if (FFields.isEmpty() || FFields.size() > kMaxFields || recordLength > 0xFFFF)
    return fail(QStringLiteral("Die Feldliste der Tabelle ist ungültig."));

  FPath = APath;
  FMemoPath = hasMemo ? memoPathOf(APath) : QString();
  // One folder for both: a colleague who swaps the folder's name between the two files gets no table
  // beside another memo. The guard refuses a protected target (and memo) here, before anything is built.
  FFolder = std::make_unique<sys::HeldFolder>(QFileInfo(APath).absolutePath());
  if (!FFolder->ok()) {
    const QString reason = FFolder->error(APath);
    discard();
    return fail(reason);
  }
  // Both files are written under the pending paths and appear under their own names only when
  // close commits them.
  FPending = std::make_unique<sys::PendingFile>(FPath, QString(), true, FFolder.get());
  if (hasMemo) FMemoPending = std::make_unique<sys::PendingFile>(FMemoPath, QString(), true, FFolder.get());
  for (const auto* pending : {FPending.get(), FMemoPending.get()}) {
    if (!pending || pending->ok()) continue;
    const QString reason = pending->error();
    discard();
    return fail(reason);
  }
  FFile.setFileName(FPending->path());
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    discard();
    return fail(QStringLiteral("Die Datei kann nicht angelegt werden."));
  }
  // The terminator CR is the +1 at the end of the header.
  const int headerLength = kHeaderSize + kDescriptorSize * FFields.size() + 1;
  QByteArray head(kHeaderSize, '\0');
  const QDate today = sys::today();
  // 0x8B marks a table with memo; since it is not 0x83, this reader reads such memos as level IV
  // with the block size written at offset 20.
  head[0] = char(hasMemo ? 0x8B : 0x03);
  // The date of the last update: years since 1900, month and day.
  head[1] = char(today.year() - 1900);
  head[2] = char(today.month());
  head[3] = char(today.day());
  putU16(head, 8, quint16(headerLength));
  putU16(head, 10, quint16(recordLength));
  head[29] = char(ALanguageDriver);
  for (const DbfField& f : FFields) {
    QByteArray d(kDescriptorSize, '\0');
    const QByteArray name = f.name.toLatin1();
    for (int i = 0; i < name.size(); ++i) d[i] = name.at(i);
    d[11] = f.type;
    d[16] = char(f.length);
    d[17] = char(f.decimals);
    head += d;
  }
  head += '\r';
  // Flushing here lets a full disk show at create rather than at the first record.
  if (FFile.write(head) != head.size() || !FFile.flush()) {
    const QString reason = writeFailure(QStringLiteral("Die Datei kann nicht geschrieben werden."));
    discard();
    return fail(reason);
  }

  if (hasMemo) {
    FMemo.setFileName(FMemoPending->path());
    if (!FMemo.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      discard();
      return fail(QStringLiteral("Die Memodatei kann nicht angelegt werden."));
    }
    // One block of memo header: next free block at 0, up to 8 bytes of the table's base name at 8,
    // block size at 20.
    QByteArray mh(kMemoBlockSize, '\0');
    putU32(mh, 0, FNextMemoBlock);
    const QByteArray base = QFileInfo(APath).completeBaseName().toLatin1().left(8);
    for (int i = 0; i < base.size(); ++i) mh[8 + i] = base.at(i);
    putU16(mh, 20, kMemoBlockSize);
    if (FMemo.write(mh) != mh.size() || !FMemo.flush()) {
      const QString reason = writeFailure(QStringLiteral("Die Memodatei kann nicht geschrieben werden."));
      discard();
      return fail(reason);
    }
  }
  FOpen = true;
  return true;
}

// An empty text gets a blank reference and no block. Otherwise the entry is the 8-byte head plus
// the text, padded to whole blocks: 600 bytes of text make 608 bytes, 2 blocks, 1024 bytes written
// at FNextMemoBlock, which then moves on by 2.
bool DbfWriter::writeMemo(const QString& AText, QByteArray& ARef) {
  if (AText.isEmpty()) {
    ARef = QByteArray(kMemoRefLength, ' ');
    return true;
  }
  const QByteArray data = encode(AText);
  QByteArray block(8, '\0');
  block[0] = char(0xFF);
  block[1] = char(0xFF);
  block[2] = 0x08;
  block[3] = 0x00;
  putU32(block, 4, quint32(data.size() + 8));
  block += data;
  const int blocks = int((block.size() + kMemoBlockSize - 1) / kMemoBlockSize);
  block.append(QByteArray(blocks * kMemoBlockSize - block.size(), '\0'));
  if (!FMemo.seek(qint64(FNextMemoBlock) * kMemoBlockSize) || FMemo.write(block) != block.size())
    return broken(writeFailure(QStringLiteral("Die Memodatei kann nicht geschrieben werden.")));
  ARef = QByteArray::number(FNextMemoBlock).rightJustified(kMemoRefLength, ' ');
  FNextMemoBlock += quint32(blocks);
  return true;
}

bool DbfWriter::append(const QVariantList& AValues) {
  if (!FOpen) return fail(QStringLiteral("Die Tabelle ist nicht geöffnet."));
  // The blank deletion flag marks a live record.
  QByteArray rec(" ");
  for (int i = 0; i < FFields.size(); ++i) {
    const DbfField& f = FFields.at(i);
    // Values missing at the end of AValues are written as null.
    const QVariant v = i < AValues.size() ? AValues.at(i) : QVariant();
    QByteArray cell;
    switch (f.type) {
      case 'N':
      case 'F': {
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (v.isNull() || !ok) {
          cell = QByteArray(f.length, ' ');
          break;
        }
        // With decimals the number is rounded to them (3.14159 with 2 gives "3.14"); a number too
        // long fails this record without marking the table broken.
        cell = f.decimals == 0 ? QByteArray::number(v.toLongLong()) : QByteArray::number(d, 'f', f.decimals);
        if (cell.size() > f.length)
          return fail(QStringLiteral("Die Zahl %1 passt nicht in das Feld %2.").arg(QString::fromLatin1(cell), f.name));
        // Numbers are right-justified: 42 in a field of length 5 becomes "   42".
        cell = cell.rightJustified(f.length, ' ');
        break;
      }
      case 'L':
        // A null logical is written as "?", which the reader reads back as null.
        cell = v.isNull() ? QByteArray("?") : QByteArray(v.toBool() ? "T" : "F");
        break;
      case 'D': {
        const QDate date = v.toDate();
        // An invalid or missing date is 8 blanks, which the reader reads as an invalid date.
        cell = date.isValid() ? date.toString(QStringLiteral("yyyyMMdd")).toLatin1() : QByteArray(8, ' ');
        break;
      }
      case 'M':
        if (!writeMemo(v.toString(), cell)) return false;
        break;
      default:
        // Text is encoded, cut to the field length in bytes and padded with blanks.
        cell = encode(v.toString()).left(f.length).leftJustified(f.length, ' ');
    }
    rec += cell;
  }
  // A record only partly written makes the whole table broken.
  if (FFile.write(rec) != rec.size()) return broken(writeFailure(QStringLiteral("Die Datei kann nicht geschrieben werden.")));
  ++FRecordCount;
  return true;
}

bool DbfWriter::close() {
  // Without an open table, close succeeds only when no error is pending.
  if (!FOpen) return FError.isEmpty();
  // The 0x1A byte ends the records; the record count at offset 4 and the memo's next free block
  // are filled in only now.
  bool ok = !FBroken && FFile.write("\x1A", 1) == 1;
  QByteArray count(4, '\0');
  putU32(count, 0, quint32(FRecordCount));
  ok = ok && FFile.seek(4) && FFile.write(count) == 4 && FFile.flush();
  if (FMemo.isOpen()) {
    QByteArray next(4, '\0');
    putU32(next, 0, FNextMemoBlock);
    ok = ok && FMemo.seek(0) && FMemo.write(next) == 4 && FMemo.flush();
  }
  FFile.close();
  FMemo.close();
  // The memo goes first: the table is what readers open, and its memo is complete before it changes.
  QString reason;
  // Errors of the buffered writes show only after the files are closed.
  ok = ok && FFile.error() == QFileDevice::NoError && FMemo.error() == QFileDevice::NoError;
  if (!ok && FBroken) reason = FError;
  else if (!ok) reason = writeFailure(QStringLiteral("Die Datei kann nicht geschrieben werden."));
  else if (FMemoPending) reason = putMemo();
  if (ok && reason.isEmpty() && !FPending->commit()) reason = takeMemoBack(FPending->error());
  ok = ok && reason.isEmpty();
  if (!ok) {
    discard();
    return fail(reason.isEmpty() ? QStringLiteral("Die Datei kann nicht geschrieben werden.") : reason);
  }
  // On success the pending state is cleared and the replaced memo loses its second name.
  FOpen = false;
  FFile.setFileName(QString());
  FMemo.setFileName(QString());
  FPending.reset();
  FMemoPending.reset();
  if (!FMemoKept.isEmpty()) FFolder->dropKept(FMemoKept);
  FMemoKept.clear();
  FFolder.reset();
  return true;
}

// The memo's name for the memo it replaces, until its table is in place too.
QString DbfWriter::memoKeepName() const { return QStringLiteral(".") + QFileInfo(FMemoPath).fileName() + QStringLiteral(".vorher"); }

namespace {

// Device and inode of the entry AName in the folder AFolder (never through a link); zeros when none.
QPair<quint64, quint64> entryAt(int AFolder, const QString& AName) {
  // Inode 0 stands for no entry, which callers test with .second != 0.
  struct stat st {};
  if (::fstatat(AFolder, QFile::encodeName(AName).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return {quint64(st.st_dev), quint64(st.st_ino)};
}

}  // namespace

// Notes which file the new memo is (FMemoPut) and which file holds the name now (FMemoOld), so
// takeMemoBack can tell afterwards what the name points to.
QString DbfWriter::putMemo() {
  const QString name = QFileInfo(FMemoPath).fileName();
  struct stat built {};
  FMemoPut = ::stat(QFile::encodeName(FMemoPending->path()).constData(), &built) == 0
                 ? qMakePair(quint64(built.st_dev), quint64(built.st_ino))
                 : QPair<quint64, quint64>();
  // The memo replaced keeps a second name until its table is in place too, so it can come back.
  FMemoOld = entryAt(FFolder->fd(), name);
  FMemoKept.clear();
  // A replaced memo gets its second name before the commit; without one nothing can be brought
  // back.
  if (FMemoOld.second != 0 && FFolder->keep(name, memoKeepName())) FMemoKept = memoKeepName();
  if (FMemoPending->commit()) return {};
  // A rename that went through before the folder was found swapped is taken back as well.
  return takeMemoBack(FMemoPending->error());
}

// Compares what the memo name points to now: the old file means the new memo never arrived; the
// new file is removed when no memo was there before, or else the kept old memo is put back.
QString DbfWriter::takeMemoBack(const QString& AReason) {
  if (!FMemoPending) return AReason;
  const QString name = QFileInfo(FMemoPath).fileName();
  const QPair<quint64, quint64> now = entryAt(FFolder->fd(), name);
  bool back = now == FMemoOld;  // the new memo never came under the name
  if (!back && FMemoPut.second != 0 && now == FMemoPut)
    back = FMemoOld.second == 0 ? FFolder->removeIf(name, FMemoPut) : !FMemoKept.isEmpty() && FFolder->putBack(FMemoKept, name);
  else if (back && !FMemoKept.isEmpty())
    FFolder->dropKept(FMemoKept);
  // The second name of the old memo is reported only when the memo could not be taken back.
  const QString kept = back ? QString() : FMemoKept;
  FMemoKept.clear();
  if (back) return AReason;
  QString text = AReason + QStringLiteral("\n\nDie Memodatei \"%1\" wurde schon neu geschrieben und konnte nicht "
                                          "zurückgenommen werden: sie passt nicht zur Tabelle daneben.")
                               .arg(QDir::toNativeSeparators(FMemoPath));
  if (!kept.isEmpty())
    text += QStringLiteral(" Die vorige Memodatei liegt daneben als \"%1\".").arg(kept);
  return text + QStringLiteral(" Bitte exportieren Sie die Tabelle noch einmal.");
}

// Only the listed driver bytes decide; any other byte, 0 included, gives Unknown so that
// dbfTextEncoding looks at the texts.
DbfTextEncoding dbfEncodingOfLanguageDriver(quint8 ALanguageDriver) {
  const quint8 b = ALanguageDriver;
  if (b == 0x03 || (b >= 0x57 && b <= 0x59)) return DbfTextEncoding::Cp1252;
  if (b == 0x01 || b == 0x02 || b == 0x37 || (b >= 0x08 && b <= 0x26) || (b >= 0x64 && b <= 0x6C) ||
      (b >= 0x86 && b <= 0x88))
    return DbfTextEncoding::Cp850;
  return DbfTextEncoding::Unknown;
}

// Unknown also when the table cannot be opened.
DbfTextEncoding dbfTextEncoding(const QString& APath) {
  DbfReader reader;
  if (!reader.open(APath)) return DbfTextEncoding::Unknown;
  const DbfTextEncoding told = dbfEncodingOfLanguageDriver(reader.languageDriver());
  if (told != DbfTextEncoding::Unknown) return told;
  // The texts tell: valid UTF-8 is UTF-8; else the code page in which more of the bytes above 127 are
  // letters (an "ü" of Windows-1252 is a "³" in 850, an "ä" of 850 a quotation mark in 1252).
  bool high = false;
  bool utf8Valid = true;
  qint64 letters850 = 0;
  qint64 letters1252 = 0;
  const auto letters = [](const QString& AText) {
    qint64 n = 0;
    for (const QChar c : AText) n += c.unicode() > 0x7F && c.isLetter();
    return n;
  };
  // The replaced decoder sees every character and memo field of every record; it returns empty
  // texts and only counts, and fields of pure ASCII are skipped.
  reader.decode = [&](const QByteArray& ABytes) {
    bool any = false;
    for (const char c : ABytes) any = any || (quint8(c) & 0x80);
    if (!any) return QString();
    high = true;
    // A lead byte without its continuation is no UTF-8 either: the text must give the bytes back.
    if (utf8Valid) utf8Valid = QString::fromUtf8(ABytes).toUtf8() == ABytes;
    // Counts the letters above 0x7F that each code page would make of the same bytes.
    letters850 += letters(fromCp850(ABytes));
    letters1252 += letters(fromCp1252(ABytes));
    return QString();
  };
  QVariantList values;
  // A record that fails to read ends the scan; the counts so far still decide.
  for (int i = 0; i < reader.recordCount(); ++i)
    if (!reader.read(i, values)) break;
  // No byte above 127 in any text leaves nothing to tell; a tie of letters is Unknown too.
  if (!high) return DbfTextEncoding::Unknown;
  if (utf8Valid) return DbfTextEncoding::Utf8;
  if (letters1252 > letters850) return DbfTextEncoding::Cp1252;
  if (letters850 > letters1252) return DbfTextEncoding::Cp850;
  return DbfTextEncoding::Unknown;
}

}  // namespace files
