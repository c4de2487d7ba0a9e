#pragma once
// Short sounds (WAVE, PCM) played without waiting, through the media module. Without an audio device
// or the module nothing is heard and nothing fails.

#include <QString>

namespace media {

// Plays a file or a Qt resource (":/..."); a new sound ends the one before. A looped sound repeats
// until the next sound or stopSound().
void playSound(const QString& path, bool loop = false);
void stopSound();
// The path of the sound last started and not stopped; empty when none.
QString soundSource();
// Stops the sound and lets a sample still loading finish (a few seconds at most), then drops the
// player. Called once before the program or a test run ends: Qt's sample cache deadlocks at process
// exit while it is loading.
void endSound();

}  // namespace media
