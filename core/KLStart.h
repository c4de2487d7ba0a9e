#pragma once
// The main block of the program: single instances, restart notice after an update, splash window, data
// module and main window, message loop, and the end in reverse order. main() only sets up the
// application object, the locale and the prompter, then calls RunProgram.

#include <QString>

class QMainWindow;
class QWidget;

// The main window, created hidden; it restores its placement and the machine-level settings.
QMainWindow* CreateMainWindow();
// The closing sequence of the main window (wait box, settings, placement); true when it may close.
bool ProgCloseQuery(QWidget* AMainWindow);
// Runs the program to its end and returns the exit code. AProgFile: see CreateSingleInstances.
int RunProgram(const QString& AProgFile = QString());
