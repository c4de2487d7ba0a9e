#pragma once
// Windows metafiles made for tests: lines across a picture far larger than any page, as few bytes
// that ask for much drawing; texts and bitmaps that claim more than their bytes.
#include <QByteArray>
#include <QList>
#include <QtEndian>

#include <algorithm>

namespace test {

// A placeable metafile of 10000 x 10000 units at 240 to the inch (about 42 inches a side) with
// ALines lines across it, each a move and a line; drawn with a pen APenWidth units wide when given.
inline QByteArray linesMetafile(int ALines, int APenWidth = 0) {
  QByteArray wmf;
  const auto word = [&wmf](int v) {
    wmf.append(char(v & 0xFF));
    wmf.append(char((v >> 8) & 0xFF));
  };
  const auto record = [&word](int function, int a, int b) { word(5), word(0), word(function), word(a), word(b); };
  const QByteArray placeable("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\x10\x27\x10\x27\xF0\0\0\0\0\0", 20);
  quint16 sum = 0;
  for (int i = 0; i < 20; i += 2) sum ^= quint16(uchar(placeable[i]) | uchar(placeable[i + 1]) << 8);
  wmf = placeable;
  word(sum);
  const int penWords = APenWidth > 0 ? 8 + 4 : 0;
  word(1), word(9), word(0x300);
  const int words = 9 + penWords + ALines * 2 * 5 + 3;
  word(words & 0xFFFF), word(words >> 16), word(APenWidth > 0 ? 1 : 0), word(8), word(0), word(0);
  if (APenWidth > 0) {
    // A solid black pen (object 0), selected.
    word(8), word(0), word(0x02FA), word(0), word(APenWidth), word(0), word(0), word(0);
    word(4), word(0), word(0x012D), word(0);
  }
  for (int i = 0; i < ALines; ++i) record(0x0214, i % 10000, 0), record(0x0213, 10000 - i % 10000, 10000);
  word(3), word(0), word(0);
  return wmf;
}

// A placeable metafile of ASide x ASide units at 240 to the inch (10000: as linesMetafile), of records
// added one by one: a function and its parameters (words, or bytes of an even count).
class Metafile {
 public:
  explicit Metafile(int ASide = 10000) : m_side(ASide) {}
  Metafile& record(int AFunction, const QList<int>& AWords, const QByteArray& ABytes = {}) {
    QByteArray parameter;
    for (const int w : AWords) appendWord(parameter, w);
    parameter += ABytes;
    if (parameter.size() % 2) parameter.append('\0');
    appendWord(m_records, int(3 + parameter.size() / 2) & 0xFFFF);
    appendWord(m_records, int(3 + parameter.size() / 2) >> 16);
    appendWord(m_records, AFunction);
    m_records += parameter;
    m_largest = std::max(m_largest, int(3 + parameter.size() / 2));
    return *this;
  }
  // A font AHeight units high (negative: the height of its letters), AWidth wide (0: its own width).
  Metafile& font(int AHeight, int AWidth = 0) {
    QByteArray name("Times New Roman");
    name.resize(32, '\0');
    ++m_objects;
    return record(0x02FB, {AHeight, AWidth, 0, 0, 400, 0, 0, 0, 0}, name);
  }
  Metafile& select(int AObject) { return record(0x012D, {AObject}); }
  Metafile& remove(int AObject) { return record(0x01F0, {AObject}); }
  // AText at (AX, AY), at the font selected.
  Metafile& text(int AX, int AY, const QByteArray& AText) { return record(0x0A32, {AY, AX, int(AText.size()), 0}, AText); }
  // Texts from here on on a background of AColour (0xBBGGRR).
  Metafile& opaque(quint32 AColour) {
    record(0x0201, {int(AColour & 0xFFFF), int(AColour >> 16)});
    return record(0x0102, {2});
  }
  Metafile& rectangle(int ALeft, int ATop, int ARight, int ABottom) { return record(0x041B, {ABottom, ARight, ATop, ALeft}); }
  // Bitmap records of every kind, drawn over the rectangle from (AX, AY) of AW x AH units (-1: the
  // picture's side).
  enum class Bitmap { StretchBlt, StretchDib, BitBlt };
  Metafile& bitmap(Bitmap AKind, const QByteArray& ADib, int AX = 0, int AY = 0, int AW = -1, int AH = -1) {
    if (AW < 0) AW = m_side;
    if (AH < 0) AH = m_side;
    const int operation = 0x00CC0020;  // copy the source
    const int lo = operation & 0xFFFF, hi = operation >> 16;
    switch (AKind) {
      case Bitmap::StretchBlt: return record(0x0B41, {lo, hi, 0xFFFF, 0xFFFF, 0, 0, AH, AW, AY, AX}, ADib);
      case Bitmap::StretchDib: return record(0x0F43, {lo, hi, 0, 0xFFFF, 0xFFFF, 0, 0, AH, AW, AY, AX}, ADib);
      case Bitmap::BitBlt: return record(0x0940, {lo, hi, 0, 0, AH, AW, AY, AX}, ADib);
    }
    return *this;
  }
  // A brush of the bitmap's pattern (an object).
  Metafile& pattern(const QByteArray& ADib) {
    ++m_objects;
    return record(0x0142, {5, 0}, ADib);
  }
  QByteArray bytes() const {
    QByteArray wmf("\xD7\xCD\xC6\x9A\0\0\0\0\0\0\x10\x27\x10\x27\xF0\0\0\0\0\0", 20);
    qToLittleEndian<quint16>(quint16(m_side), wmf.data() + 10);
    qToLittleEndian<quint16>(quint16(m_side), wmf.data() + 12);
    quint16 sum = 0;
    for (int i = 0; i < 20; i += 2) sum ^= quint16(uchar(wmf[i]) | uchar(wmf[i + 1]) << 8);
    appendWord(wmf, sum);
    QByteArray records = m_records;
    // The window is the picture, from 0.
    QByteArray window;
    for (const int w : {5, 0, 0x020B, 0, 0, 5, 0, 0x020C, m_side, m_side}) appendWord(window, w);
    records = window + records;
    for (const int w : {3, 0, 0}) appendWord(records, w);
    const int words = 9 + int(records.size() / 2);
    for (const int w : {1, 9, 0x300, words & 0xFFFF, words >> 16, m_objects, m_largest & 0xFFFF, m_largest >> 16, 0})
      appendWord(wmf, w);
    return wmf + records;
  }

 private:
  static void appendWord(QByteArray& AOut, int AWord) {
    AOut.append(char(AWord & 0xFF));
    AOut.append(char((AWord >> 8) & 0xFF));
  }
  int m_side;
  QByteArray m_records;
  int m_objects = 0;
  int m_largest = 5;
};

// The bytes of a device-independent bitmap: a header of AHeaderSize bytes claiming AWidth x AHeight
// pixels of ABits bits, ACompression (1: runs of bytes, 2: runs of nibbles) and AColours colours,
// followed by AData.
inline QByteArray dib(qint32 AWidth, qint32 AHeight, int ABits, const QByteArray& AData, quint32 ACompression = 0,
                      quint32 AColours = 0, quint32 AHeaderSize = 40) {
  QByteArray d(40, '\0');
  char* p = d.data();
  qToLittleEndian<quint32>(AHeaderSize, p);
  qToLittleEndian<qint32>(AWidth, p + 4);
  qToLittleEndian<qint32>(AHeight, p + 8);
  qToLittleEndian<quint16>(1, p + 12);
  qToLittleEndian<quint16>(quint16(ABits), p + 14);
  qToLittleEndian<quint32>(ACompression, p + 16);
  qToLittleEndian<quint32>(AColours, p + 32);
  return d + AData;
}

}  // namespace test
