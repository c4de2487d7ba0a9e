#pragma once
// Windows metafiles made for tests: lines across a picture far larger than any page, as few bytes
// that ask for much drawing.
#include <QByteArray>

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

}  // namespace test
