#pragma once
// Settings of the user's machine rather than of a data file: the last data file, the backup folder,
// whether leavers are hidden and the last pupil search text. Kept in the user's settings under
// klProg->RegKeyUser (sections "Programm" and "Datei"), in the portable edition in the INI file beside
// the program (klProg->ProgIniFile()). The same routines set the data and backup folders.

#include <QString>

// Reads the last data file (empty when it no longer exists), the backup folder and AbgaengerAUS, sets
// the data folder and creates it and the backup folder.
void LoadProgSettings();
// Writes the last data file and AbgaengerAUS; true after writing the user's settings, false in the
// portable edition or when they could not be written.
bool SaveProgSettings();
// The file SaveProgSettings writes.
QString ProgSettingsFile();
// dmData->ADBFilterStr from the settings.
void LoadSchuelerFilter();
// Writes dmData->ADBFilterStr; true after writing the user's settings, false in the portable edition.
bool SaveSchuelerFilter();
