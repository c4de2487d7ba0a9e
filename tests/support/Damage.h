#pragma once
// Generated damage for the tests of file readers: a copy of good bytes cut short or with a few bytes
// overwritten, the same for every run.

#include <QByteArray>
#include <QRandomGenerator>

namespace test {

// Round by round: every third round cuts the bytes at a random place, the others overwrite 1 to
// maxFlips random bytes with random values.
inline void damage(QByteArray& bytes, QRandomGenerator& rng, int round, int maxFlips) {
  if (bytes.isEmpty()) return;
  if (round % 3 == 0) {
    bytes.truncate(int(rng.bounded(bytes.size())));
    return;
  }
  for (int i = 0; i < 1 + round % maxFlips; ++i) bytes[int(rng.bounded(bytes.size()))] = char(rng.bounded(256));
}

}  // namespace test
