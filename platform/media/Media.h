#pragma once
// What needs Qt Multimedia (the signal sound, camera frames) is built as a module of its own,
// libklw_media.so beside the program, and opened on first use: Qt Multimedia with what it pulls in
// (sound server, codecs, network) would otherwise be a fifth of the libraries every start maps.
// The program reaches it only through this header: media::playSound and image::makeCameraSource.

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "platform/media/VideoFormat.h"

namespace media {

// The machine's cameras; every new frame and every change of the list go to the callbacks given.
class Cameras {
 public:
  virtual ~Cameras() = default;
  virtual QStringList names() const = 0;
  virtual QList<VideoFormat> formats(int camera) const = 0;
  // The camera's id: a Video4Linux2 camera's device file.
  virtual QString id(int camera) const = 0;
  virtual bool start(int camera, int format) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual VideoFormat currentFormat() const = 0;
};

struct Functions {
  // One player for the whole program: a new sound ends the one before.
  void (*playSound)(const QUrl& source, bool loop);
  void (*stopSound)();
  // Lets a sample still loading finish and drops the player (see media::endSound).
  void (*endSound)();
  Cameras* (*cameras)(std::function<void(const QImage&)> frameArrived, std::function<void()> camerasChanged);
};

// The module's entry, an extern "C" function returning its Functions.
inline constexpr char kEntry[] = "klw_media_functions";

// The module's functions, opened on the first call; nullptr when the module cannot be opened.
const Functions* functions();
// The functions if the module is open already, else nullptr: ending needs no module.
const Functions* openedFunctions();

}  // namespace media
