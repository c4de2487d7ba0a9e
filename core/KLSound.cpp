#include "core/KLSound.h"

#include "platform/sys/Resources.h"
#include "platform/sys/Sound.h"

bool SoundOn = true;

void PlaySoundRes(const QString& AName, bool ALoop) {
  if (!SoundOn) return;
  const QString path = sys::resourcePath(QStringLiteral("WAVE"), AName);
  if (!path.isEmpty()) sys::playSound(path, ALoop);
}
