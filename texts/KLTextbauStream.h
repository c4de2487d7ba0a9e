#pragma once
// The value stream of the legacy module file (.tbs), little-endian: a tag byte, then the value.
// Strings: 0x06 short and 0x0C long 8-bit (Windows-1252), 0x12 UTF-16, 0x14 UTF-8; integers: 0x02,
// 0x03, 0x04 (8, 16, 32 bits); 0x01 and 0x00 begin and end a list. Reading checks every length against
// the bytes that are left before it takes anything.

#include <QByteArray>
#include <QString>

class TBSStream {
 public:
  enum Tag : quint8 {
    tagEndOfList = 0x00,
    tagBeginList = 0x01,
    tagInt8 = 0x02,
    tagInt16 = 0x03,
    tagInt32 = 0x04,
    tagString = 0x06,
    tagLString = 0x0C,
    tagWString = 0x12,
    tagUTF8String = 0x14,
  };

  TBSStream() = default;
  explicit TBSStream(const QByteArray& AData) : FData(AData) {}

  // ---- writing (appends to data())
  void writeTag(quint8 ATag) { FData.append(char(ATag)); }
  void writeString(const QString& AText);
  void writeInteger(qint32 AValue);

  // ---- reading; false with error() set when the value is not there as expected
  bool readTag(quint8& ATag);
  bool peekTag(quint8& ATag) const;
  bool readString(QString& AText);
  bool readInteger(qint32& AValue);
  bool atEnd() const { return FPos >= FData.size(); }

  const QByteArray& data() const { return FData; }
  QString error() const { return FError; }

 private:
  bool take(qint64 ACount, QByteArray& ABytes);
  bool fail(const QString& AText);

  QByteArray FData;
  qint64 FPos = 0;
  QString FError;
};
