#pragma once
// A file opened read only shows it where the user types: the window's title says so, and the first
// key that would change a field is refused with the reason (SchreibschutzText), instead of
// boxes after everything was typed.

#include <QString>

class QKeyEvent;
class QObject;
class QWidget;

// True while the program has its file open read only.
bool Schreibgeschuetzt();

// While read only, a typing key (IstTippen) is refused with a beep and the reason; true when it was.
bool SchreibschutzGetippt(const QKeyEvent* AEvent);

// Why nothing can be changed now: the reason where one is known (another program holds the file).
QString SchreibschutzText();

// A key that types, deletes or overwrites text (moving, copying and the window's own keys do not).
bool IstTippen(const QKeyEvent* AEvent);

// AWindow's title with the read-only sign when the program has its file open read only.
QString SchreibschutzTitel(const QString& ATitel);

// While the program has its file read only, a key that would change one of AWindow's fields is
// refused with one message naming the reason. Covers the fields AWindow has now.
void SchreibschutzAnTasten(QWidget* AWindow);

// Input a window cannot save because the file is read only (opened so, or taken over by another
// program while the window was open): one question naming AGrund (the refusal; the read-only reason
// when empty). "Verwerfen" drops the input (true); "Zurück zur Eingabe", the default, keeps the window
// open with it, to be copied. Never offers to try again: nothing can be saved into the file any more.
bool EingabenVerwerfen(const QString& AGrund = QString());

// Input a window could not save for now (the file's folder out of reach, its disk full, another
// program writing): one question whose instruction is AWas (what was not saved) with AGrund. "Erneut
// versuchen", the default, saves once more (true), as when the disk or folder is back; "Verwerfen"
// closes the window without the input (false). While the data file is out of reach at its place,
// "Datei suchen …" lets the user point to it where its stick came back (taken only as this program
// left it; true then).
bool ErneutVersuchen(const QString& AWas, const QString& AGrund);

// AWindow, opened before its file became read only, shows it now: its title gets the read-only sign.
void SchreibschutzNachtragen(QWidget* AWindow);
