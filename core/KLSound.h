#pragma once
// The signal sound that confirms a finished save or import.

#include <QString>

// The program-wide sound switch; on from the start.
extern bool SoundOn;

// Plays the WAVE resource AName (any letter case) without waiting; with ALoop it repeats until the
// next sound. Does nothing when the switch is off or there is no such resource.
void PlaySoundRes(const QString& AName, bool ALoop = false);
