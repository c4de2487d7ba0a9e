#pragma once
// Dialogs as wide as their window title: a small tool window ("Datenfeld einfügen") otherwise shows
// its title cut to "Daten...ügen" in the title bar.

class QWidget;

namespace ui {

// From now on every dialog that is shown gets at least the width its title needs, unless its size is
// fixed smaller. Installed once for the application; further calls do nothing.
void keepTitlesWhole();

// The width a window needs for its title, the title bar's icon and buttons included.
int titleWidth(const QWidget& window);

}  // namespace ui
