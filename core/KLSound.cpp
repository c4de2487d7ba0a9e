/*
 * Plays WAVE resources as signal sounds, subject to the global switch SoundOn.
 */
#include "core/KLSound.h"

#include "platform/media/Sound.h"
#include "platform/sys/Resources.h"

bool SoundOn = true;

void PlaySoundRes(const QString& AName, bool ALoop) {
  if (!SoundOn) return;
  const QString path = sys::resourcePath(QStringLiteral("WAVE"), AName);
  // An empty path means no such resource.
  if (!path.isEmpty()) media::playSound(path, ALoop);
}
