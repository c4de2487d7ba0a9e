#pragma once
// A camera's video format, as the media module reports it and the camera windows list it.

#include <QString>

namespace media {

struct VideoFormat {
  QString name;  // the pixel format, e.g. "YUYV" or "MJPEG"
  int width = 0;
  int height = 0;
  double frameRate = 0;
  int bitsPerPixel = 0;

  // The data rate of uncompressed frames: width x height x bytes per pixel x frames per second.
  double bytesPerSecond() const { return double(width) * height * bitsPerPixel / 8.0 * frameRate; }
  // "YUYV 640x480 9 MB/s" (megabytes of 1,048,576 bytes).
  QString line() const;
};

}  // namespace media
