/*
 * Writes spreadsheet files as other programs make them, for tests of the readers: xlsx through
 * libxlsxwriter, and BIFF8 xls assembled byte by byte. Both store dates and times as day serials
 * from serial. For xls, workbookStream lays out the global records and then one record block per
 * sheet, patching each sheet's stream offset into its sheet entry afterwards, and compoundFile
 * wraps that stream into a compound file with one FAT sector and one directory sector.
 * ASstPerRecord lets a test spread the shared strings over several records.
 */
#include "tests/support/ForeignWorkbooks.h"

#include <xlsxwriter.h>

#include <cstring>

#include <QFile>
#include <QtEndian>

namespace test {

namespace {

double serial(const QVariant& v) {
  // Days are counted from 30 December 1899, so 1 January 1900 gives 2 and a time of 12:00 adds
  // 0.5.
  const QDate null(1899, 12, 30);
  switch (v.typeId()) {
    case QMetaType::QDate: return double(null.daysTo(v.toDate()));
    case QMetaType::QTime: return v.toTime().msecsSinceStartOfDay() / 86400000.0;
    case QMetaType::QDateTime:
      return double(null.daysTo(v.toDateTime().date())) + v.toDateTime().time().msecsSinceStartOfDay() / 86400000.0;
    default: return v.toDouble();
  }
}

// ---- BIFF8

void u16(QByteArray& b, quint16 v) {
  char d[2];
  qToLittleEndian(v, d);
  b.append(d, 2);
}
void u32(QByteArray& b, quint32 v) {
  char d[4];
  qToLittleEndian(v, d);
  b.append(d, 4);
}
void f64(QByteArray& b, double v) {
  quint64 bits;
  std::memcpy(&bits, &v, 8);
  char d[8];
  qToLittleEndian(bits, d);
  b.append(d, 8);
}
void record(QByteArray& out, quint16 type, const QByteArray& data) {
  u16(out, type);
  u16(out, quint16(data.size()));
  out += data;
}
// XLUnicodeString: 16-bit count, flags, UTF-16LE characters (or Latin-1 when all fit).
QByteArray unicode(const QString& s, bool shortCount) {
  QByteArray b;
  // Sheet names take an 8-bit count, other strings 16 bits; counts are in characters.
  if (shortCount) b.append(char(s.size()));
  else u16(b, quint16(s.size()));
  bool latin = true;
  for (const QChar c : s) latin = latin && c.unicode() < 256;
  // The flag marks one byte per character when every character is below 256, e.g. "Äpfel" takes 5
  // bytes, and two bytes each as soon as one, like "€", is not.
  b.append(char(latin ? 0 : 1));
  for (const QChar c : s) {
    if (latin) b.append(char(c.unicode()));
    else u16(b, c.unicode());
  }
  return b;
}

// Numbers the cell formats 15 to 18 that follow the 15 style formats written below.
enum Xf : quint16 { kXfGeneral = 15, kXfDate, kXfTime, kXfDateTime };

QByteArray workbookStream(const QList<ForeignSheet>& sheets, int sstPerRecord) {
  // Shared strings in order of first use.
  QStringList sst;
  int uses = 0;
  // uses counts every string cell, repeats included, while sst keeps each distinct text once; a
  // cell later refers to its text by its index in sst.
  for (const ForeignSheet& s : sheets)
    for (const QVariantList& row : s.rows)
      for (const QVariant& v : row)
        if (v.typeId() == QMetaType::QString) {
          ++uses;
          if (!sst.contains(v.toString())) sst << v.toString();
        }

  QByteArray globals;
  QByteArray bof;
  u16(bof, 0x0600);
  u16(bof, 0x0005);
  u16(bof, 0x0DBB);
  u16(bof, 0x07CC);
  u32(bof, 0);
  u32(bof, 0x06);
  record(globals, 0x0809, bof);
  QByteArray cp;
  u16(cp, 0x04B0);
  record(globals, 0x0042, cp);
  QByteArray mode;
  u16(mode, 0);
  record(globals, 0x0022, mode);
  QByteArray fmt;
  u16(fmt, 164);
  fmt += unicode(QStringLiteral("DD.MM.YYYY hh:mm"), false);
  record(globals, 0x041E, fmt);
  for (int i = 0; i < 19; ++i) {
    QByteArray xf;
    u16(xf, 0);  // font
    // Format 164 is the one defined just above from "DD.MM.YYYY hh:mm".
    const quint16 format = i == kXfDate ? 14 : i == kXfTime ? 20 : i == kXfDateTime ? 164 : 0;
    u16(xf, format);
    u16(xf, i < 15 ? 0xFFF5 : 0x0001);  // style records, then cell records under style 0
    xf += QByteArray(14, '\0');
    record(globals, 0x00E0, xf);
  }
  QList<int> boundsheetAt;
  for (const ForeignSheet& s : sheets) {
    // Offset of this record's data in globals, past its 4-byte type and length, where the sheet's
    // stream offset is written later; the stream starts as a copy of globals, so the offset holds
    // there too.
    boundsheetAt << int(globals.size()) + 4;
    QByteArray bs;
    u32(bs, 0);  // stream offset of the sheet, filled in below
    u16(bs, 0);
    bs += unicode(s.name, true);
    record(globals, 0x0085, bs);
  }
  QByteArray sstData;
  u32(sstData, quint32(uses));
  u32(sstData, quint32(sst.size()));
  // With sstPerRecord 2 and five strings, the first record carries the two counts and two strings
  // and is followed by records of two and one; 0 or less keeps all in the first record.
  int inRecord = 0;
  bool first = true;
  for (const QString& s : sst) {
    if (sstPerRecord > 0 && inRecord == sstPerRecord) {
      record(globals, first ? 0x00FC : 0x003C, sstData);
      sstData.clear();
      inRecord = 0;
      first = false;
    }
    sstData += unicode(s, false);
    ++inRecord;
  }
  // The last open record is written even when there is no string, so the two counts are always
  // present.
  record(globals, first ? 0x00FC : 0x003C, sstData);
  record(globals, 0x000A, {});

  QByteArray stream = globals;
  for (int k = 0; k < sheets.size(); ++k) {
    // The sheet's block begins at the current end of the stream.
    qToLittleEndian(quint32(stream.size()), stream.data() + boundsheetAt[k]);
    QByteArray sheetBof;
    u16(sheetBof, 0x0600);
    u16(sheetBof, 0x0010);
    u16(sheetBof, 0x0DBB);
    u16(sheetBof, 0x07CC);
    u32(sheetBof, 0);
    u32(sheetBof, 0x06);
    record(stream, 0x0809, sheetBof);
    int cols = 0;
    // The widest row sets the column count of the sheet's bounds.
    for (const QVariantList& row : sheets[k].rows) cols = qMax(cols, int(row.size()));
    QByteArray dim;
    u32(dim, 0);
    u32(dim, quint32(sheets[k].rows.size()));
    u16(dim, 0);
    u16(dim, quint16(cols));
    u16(dim, 0);
    record(stream, 0x0200, dim);
    for (int r = 0; r < sheets[k].rows.size(); ++r)
      for (int c = 0; c < sheets[k].rows[r].size(); ++c) {
        const QVariant& v = sheets[k].rows[r][c];
        // Invalid variants leave the cell empty.
        if (!v.isValid()) continue;
        QByteArray cell;
        u16(cell, quint16(r));
        u16(cell, quint16(c));
        if (v.typeId() == QMetaType::QString) {
          u16(cell, kXfGeneral);
          // String cells store the index of their text in the shared list.
          u32(cell, quint32(sst.indexOf(v.toString())));
          record(stream, 0x00FD, cell);
          continue;
        }
        const quint16 xf = v.typeId() == QMetaType::QDate       ? kXfDate
                           : v.typeId() == QMetaType::QTime     ? kXfTime
                           : v.typeId() == QMetaType::QDateTime ? kXfDateTime
                                                                : kXfGeneral;
        u16(cell, xf);
        f64(cell, serial(v));
        record(stream, 0x0203, cell);
      }
    record(stream, 0x000A, {});
  }
  // Streams under 4096 bytes would live in the mini stream; spreadsheet programs pad the workbook.
  if (stream.size() < 4096) stream.append(QByteArray(4096 - stream.size(), '\0'));
  return stream;
}

// A compound file of 512-byte sectors: header, one FAT sector, one directory sector, the stream.
QByteArray compoundFile(const QByteArray& workbook) {
  // Sectors the stream needs, rounded up: 4096 bytes give 8.
  const int sectors = int((workbook.size() + 511) / 512);
  QByteArray header;
  header += QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  header += QByteArray(16, '\0');
  u16(header, 0x003E);
  u16(header, 0x0003);
  u16(header, 0xFFFE);
  u16(header, 9);
  u16(header, 6);
  header += QByteArray(6, '\0');
  u32(header, 0);  // directory sectors (version 3)
  u32(header, 1);  // FAT sectors
  u32(header, 1);  // first directory sector
  u32(header, 0);
  u32(header, 4096);
  u32(header, 0xFFFFFFFE);  // no mini FAT
  u32(header, 0);
  u32(header, 0xFFFFFFFE);  // no DIFAT sectors
  u32(header, 0);
  u32(header, 0);  // the FAT is sector 0
  while (header.size() < 512) u32(header, 0xFFFFFFFF);

  QByteArray fat;
  u32(fat, 0xFFFFFFFD);
  u32(fat, 0xFFFFFFFE);
  // Sector 0 is the FAT and sector 1 the directory, so the stream runs from sector 2 and each of
  // its FAT entries points to the next, e.g. 8 stream sectors link 2 to 3 and on up to 9, where
  // the chain ends.
  for (int i = 0; i < sectors; ++i) u32(fat, i + 1 < sectors ? quint32(i + 3) : 0xFFFFFFFE);
  while (fat.size() < 512) u32(fat, 0xFFFFFFFF);

  // Each entry is 128 bytes, four to a sector; the name length counts the UTF-16 terminator, so
  // "Workbook" gives 18.
  const auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 size) {
    QByteArray e;
    for (const QChar c : name) u16(e, c.unicode());
    e += QByteArray(64 - e.size(), '\0');
    u16(e, quint16((name.size() + 1) * 2));
    e.append(char(type));
    e.append(char(1));  // black
    u32(e, 0xFFFFFFFF);
    u32(e, 0xFFFFFFFF);
    u32(e, child);
    e += QByteArray(16 + 4 + 16, '\0');
    u32(e, start);
    u32(e, size);
    u32(e, 0);
    return e;
  };
  // The root entry's child is entry 1, the workbook stream starting at sector 2; the rest of the
  // sector is filled with empty entries.
  QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, 0xFFFFFFFE, 0) +
                   entry(QStringLiteral("Workbook"), 2, 0xFFFFFFFF, 2, quint32(workbook.size()));
  while (dir.size() < 512) dir += entry(QString(), 0, 0xFFFFFFFF, 0, 0);

  QByteArray data = workbook;
  // The stream is padded to whole sectors.
  data.append(QByteArray(sectors * 512 - data.size(), '\0'));
  return header + fat + dir + data;
}

}  // namespace

bool writeForeignXlsx(const QString& APath, const QList<ForeignSheet>& ASheets) {
  lxw_workbook* wb = workbook_new(QFile::encodeName(APath).constData());
  // A null workbook means the file could not be started.
  if (!wb) return false;
  lxw_format* datum = workbook_add_format(wb);
  // Dates use a built-in format; times and date-times get formats given as text.
  format_set_num_format_index(datum, 14);  // built-in date
  lxw_format* zeit = workbook_add_format(wb);
  format_set_num_format(zeit, "hh:mm");
  lxw_format* beides = workbook_add_format(wb);
  format_set_num_format(beides, "dd.mm.yyyy hh:mm");
  for (const ForeignSheet& s : ASheets) {
    lxw_worksheet* ws = workbook_add_worksheet(wb, s.name.toUtf8().constData());
    for (int r = 0; r < s.rows.size(); ++r)
      for (int c = 0; c < s.rows[r].size(); ++c) {
        const QVariant& v = s.rows[r][c];
        const auto row = lxw_row_t(r);
        const auto col = lxw_col_t(c);
        switch (v.typeId()) {
          case QMetaType::QString: worksheet_write_string(ws, row, col, v.toString().toUtf8().constData(), nullptr); break;
          case QMetaType::QDate: worksheet_write_number(ws, row, col, serial(v), datum); break;
          case QMetaType::QTime: worksheet_write_number(ws, row, col, serial(v), zeit); break;
          case QMetaType::QDateTime: worksheet_write_number(ws, row, col, serial(v), beides); break;
          default:
            // Invalid variants leave the cell empty; everything else is written as a number
            // without a format.
            if (v.isValid()) worksheet_write_number(ws, row, col, v.toDouble(), nullptr);
        }
      }
  }
  // Closing writes the file, so only its result tells whether writing succeeded.
  return workbook_close(wb) == LXW_NO_ERROR;
}

bool writeForeignXls(const QString& APath, const QList<ForeignSheet>& ASheets, int ASstPerRecord) {
  QFile f(APath);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // The whole file is built in memory and counts as written only when every byte got out.
  const QByteArray bytes = compoundFile(workbookStream(ASheets, ASstPerRecord));
  return f.write(bytes) == bytes.size();
}

}  // namespace test
