#pragma once
// The main block of the program: single instances, restart notice after an update, splash window, data
// module and main window, message loop, and the end in reverse order. main() only sets up the
// application object, the locale and the prompter, then calls RunProgram.

#include <QString>

class QMainWindow;
class QWidget;

// The main window (frmMain), created hidden; it restores its placement and the machine-level settings
// and offers a data file named on the command line.
QMainWindow* CreateMainWindow();
// The closing sequence of the main window (wait box, data file closed, window refreshed, settings,
// placement); true when it may close. A failing step shows its error and keeps the window open.
bool ProgCloseQuery(QWidget* AMainWindow);
// Runs the program to its end and returns the exit code. AProgFile: see CreateSingleInstances.
int RunProgram(const QString& AProgFile = QString());

// "klw --install-update <folder>": an administrator installs an update handed off by a user who may not
// write the program folder; runs without windows, prints what it did and returns 0 when installed.
bool IsUpdateInstallCall(int argc, char** argv);
int RunUpdateInstall(int argc, char** argv);
