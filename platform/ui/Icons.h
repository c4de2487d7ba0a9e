#pragma once
// Symbols of the program: the installed freedesktop icon theme (Breeze) first, then a few drawings of
// our own in resources/ICON/, so a window never shows an empty square where a symbol belongs.
//
// Names are freedesktop icon names, e.g. "document-open", "document-print", "view-filter",
// "object-locked", "system-users", "application-exit".

#include <QIcon>
#include <QString>

namespace ui {

// Chooses the Breeze theme (with hicolor behind it) and makes sure the system's icon folders are
// searched. icon() calls it on first use; calling it again does nothing.
void initIcons();

// The symbol called name: our own drawing of that name (there are drawings only for names the theme
// lacks), else the theme's, else a neutral symbol of our own. Never null.
QIcon icon(const QString& name);

// True when name is found in the theme or among our own drawings (not only the neutral stand-in).
bool hasIcon(const QString& name);

}  // namespace ui
