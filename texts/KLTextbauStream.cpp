/*
 * Writes texts and integers into a byte buffer as a tag byte followed by a little-endian value,
 * and reads them back. Writers append to FData and choose the smallest encoding that fits. Readers
 * advance FPos through the same buffer and check every tag and length through take. On a mismatch,
 * a reader stores a message in FError and returns false.
 */
#include "texts/KLTextbauStream.h"

#include <QtEndian>

#include "platform/files/Codepages.h"

namespace {

template <typename T>
void append(QByteArray& AData, T AValue) {
  // Converting through qToLittleEndian gives the same bytes on any host.
  char buf[sizeof(T)];
  qToLittleEndian<T>(AValue, buf);
  AData.append(buf, sizeof(T));
}

}  // namespace

void TBSStream::writeString(const QString& AText) {
  const QByteArray u = AText.toUtf8();
  // QString::size counts UTF-16 units, so this is the byte size of the UTF-16 form.
  const qint64 utf16Bytes = 2 * qint64(AText.size());
  // The shorter form: UTF-8 (or plain 8-bit for ASCII) when it saves bytes over UTF-16.
  if (u.size() < utf16Bytes) {
    // Example: "Hallo" is 5 bytes against 10 and pure ASCII, so it gets tagString. "Grüße" is 7
    // bytes against 10 and not ASCII, so it gets tagUTF8String. An empty text fails 0 < 0 and
    // becomes a tagWString of length 0.
    const bool ascii = std::all_of(u.cbegin(), u.cend(), [](char c) { return uchar(c) < 0x80; });
    if (!ascii) {
      writeTag(tagUTF8String);
      append<qint32>(FData, qint32(u.size()));
    } else if (u.size() <= 255) {
      writeTag(tagString);
      FData.append(char(u.size()));
    } else {
      writeTag(tagLString);
      append<qint32>(FData, qint32(u.size()));
    }
    FData.append(u);
    return;
  }
  writeTag(tagWString);
  // The length counts UTF-16 units; the reader doubles it to get bytes.
  append<qint32>(FData, qint32(AText.size()));
  for (QChar c : AText) append<quint16>(FData, c.unicode());
}

void TBSStream::writeInteger(qint32 AValue) {
  // Uses the narrowest width that holds the value. Example: -5 takes 2 bytes in all (tagInt8), 200
  // takes 3 (tagInt16), 40000 takes 5 (tagInt32).
  if (AValue >= -128 && AValue <= 127) {
    writeTag(tagInt8);
    FData.append(char(qint8(AValue)));
  } else if (AValue >= -32768 && AValue <= 32767) {
    writeTag(tagInt16);
    append<qint16>(FData, qint16(AValue));
  } else {
    writeTag(tagInt32);
    append<qint32>(FData, AValue);
  }
}

// Returning false lets callers write "return fail(...)" in one step.
bool TBSStream::fail(const QString& AText) {
  FError = AText;
  return false;
}

bool TBSStream::take(qint64 ACount, QByteArray& ABytes) {
  // Comparing against the bytes that are left avoids overflow in FPos + ACount. On failure, FPos
  // does not move.
  if (ACount < 0 || ACount > FData.size() - FPos)
    return fail(QStringLiteral("Eine Längenangabe reicht über das Ende der Datei hinaus."));
  ABytes = FData.mid(FPos, ACount);
  FPos += ACount;
  return true;
}

// Does not advance and does not set an error; at the end it only returns false.
bool TBSStream::peekTag(quint8& ATag) const {
  if (atEnd()) return false;
  ATag = quint8(FData.at(FPos));
  return true;
}

bool TBSStream::readTag(quint8& ATag) {
  if (!peekTag(ATag)) return fail(QStringLiteral("Die Datei endet zu früh."));
  ++FPos;
  return true;
}

bool TBSStream::readString(QString& AText) {
  AText.clear();
  quint8 tag = 0;
  if (!readTag(tag)) return false;
  QByteArray b;
  switch (tag) {
    case tagString:
      if (!take(1, b)) return false;
      // The length byte is read as unsigned (0 to 255), and b is then overwritten with the
      // payload.
      if (!take(quint8(b.at(0)), b)) return false;
      AText = files::fromCp1252(b);
      return true;
    case tagLString:
    case tagUTF8String:
    case tagWString: {
      if (!take(4, b)) return false;
      // A negative length is rejected by take. tagWString needs two bytes per unit.
      const qint64 n = qFromLittleEndian<qint32>(b.constData());
      if (!take(tag == tagWString ? 2 * n : n, b)) return false;
      if (tag == tagLString)
        AText = files::fromCp1252(b);
      else if (tag == tagUTF8String)
        AText = QString::fromUtf8(b);
      else
        AText = QString(reinterpret_cast<const QChar*>(b.constData()), int(n));
      // The units are copied in file order (little-endian), so each one is byte-swapped on a
      // big-endian host.
      if (tag == tagWString && QSysInfo::ByteOrder == QSysInfo::BigEndian)
        for (QChar& c : AText) c = QChar(qbswap(c.unicode()));
      return true;
    }
    default:
      // FPos - 1 is the offset of the tag that was just read, and the tag is shown as two hex
      // digits.
      return fail(QStringLiteral("An Position %1 steht kein Text (Kennung 0x%2).")
                      .arg(FPos - 1)
                      .arg(tag, 2, 16, QLatin1Char('0')));
  }
}

bool TBSStream::readInteger(qint32& AValue) {
  AValue = 0;
  quint8 tag = 0;
  if (!readTag(tag)) return false;
  QByteArray b;
  switch (tag) {
    case tagInt8:
      if (!take(1, b)) return false;
      // qint8 and qint16 sign-extend, so negative values written in a short form read back
      // unchanged.
      AValue = qint8(b.at(0));
      return true;
    case tagInt16:
      if (!take(2, b)) return false;
      AValue = qFromLittleEndian<qint16>(b.constData());
      return true;
    case tagInt32:
      if (!take(4, b)) return false;
      AValue = qFromLittleEndian<qint32>(b.constData());
      return true;
    default:
      return fail(QStringLiteral("An Position %1 steht keine Zahl (Kennung 0x%2).")
                      .arg(FPos - 1)
                      .arg(tag, 2, 16, QLatin1Char('0')));
  }
}
