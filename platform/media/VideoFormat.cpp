/*
 * One list line per format; 640x480 YUYV (16 bits) at 30 fps gives 18,432,000 bytes per second,
 * shown as 18 MB/s.
 */
#include "platform/media/VideoFormat.h"

namespace media {

QString VideoFormat::line() const {
  return QStringLiteral("%1 %2x%3 %4 MB/s")
      .arg(name)
      .arg(width)
      .arg(height)
      .arg(bytesPerSecond() / 1048576.0, 0, 'f', 0);
}

}  // namespace media
