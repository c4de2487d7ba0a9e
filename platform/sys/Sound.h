#pragma once
// Short sounds (WAVE, PCM) played without waiting. Without an audio device nothing is heard and
// nothing fails.

#include <QString>

namespace sys {

// Plays a file or a Qt resource (":/..."); a new sound ends the one before. A looped sound repeats
// until the next sound or stopSound().
void playSound(const QString& path, bool loop = false);
void stopSound();
// The path of the sound last started and not stopped; empty when none.
QString soundSource();

}  // namespace sys
