#pragma once
// Keys that work the same in every window of the program, whatever its own widgets do with them:
// - Return or Enter on a focused push or tool button presses that button (never the window's default
//   button behind it, which may close the window instead); on a button that drops down a menu it opens
//   the menu.
// - Tab and Shift+Tab leave a grid or table for the next control of the window, Ctrl+Tab and
//   Ctrl+Shift+Tab too, also from inside a cell being edited. A grid that needs Tab for its cells sets
//   the property kTabInZellen; there Ctrl+Tab leaves it.
// - Tab and Shift+Tab leave an editable text box of several lines too (unless it sets kTabImText).
// - On a page of tabs, Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp turn the page from any
//   control of it (a box or a grid never takes them as a step through its values).
// - Alt with a letter that no command of the window has types nothing into a text box or grid.
// - F10 opens the first menu of the window's menu bar.
// - Alt with a button's underlined letter presses it at once, before the keys typed after it.
// - Keys typed ahead while a window closes reach no other window (fenceKeysTypedAhead).

class QWidget;

namespace ui {

// The property (bool) by which a grid keeps Tab for moving between its cells.
inline constexpr char kTabInZellen[] = "klwTabInZellen";
// The property (bool) by which a text box of several lines keeps Tab as a character.
inline constexpr char kTabImText[] = "klwTabImText";

// Installed once for the application; further calls do nothing.
void installKeyRules();

// The next (or previous) control of AWidget's window that takes the focus by Tab and lies outside
// AWidget; nullptr when there is none.
QWidget* nextOutside(QWidget* AWidget, bool ANext);

// Called when a window has closed: the keys that reach the program until its caller is done and the
// loop has turned a few times (delivering what the window system held by then) were typed while the
// window closed, for the window that is gone. They are dropped with a beep, so that none of them lands
// in the window under it (Return there would open a pupil, a grade be written into a field). A window
// that opens meanwhile takes its keys.
void fenceKeysTypedAhead();
// Ends the fences still standing (the prompter that made them goes).
void endKeyFences();

}  // namespace ui
