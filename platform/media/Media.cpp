/*
 * Opens the media module at most once and records the result for openedFunctions.
 */
#include "platform/media/Media.h"

#include "platform/sys/Module.h"

namespace media {

namespace {

const Functions* opened = nullptr;

}  // namespace

const Functions* functions() {
  // A failed open leaves nullptr here for good; it is never retried.
  static const Functions* const f = opened =
      static_cast<const Functions*>(sys::openModule("libklw_media.so", kEntry));
  return f;
}

const Functions* openedFunctions() { return opened; }

}  // namespace media
