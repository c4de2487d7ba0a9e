#pragma once
// The program-wide single instances, created in the one fixed start-up order and freed in reverse.
// The program creates them once at start; tests create and free them around each test.

#include <QString>

// Creates the single instances. AProgFile is the program file (empty: the running program); it decides
// the program folder with setup.ini and the program's INI file. False when a stored program password
// was not entered: the start-up then still runs through, but the message loop does not.
bool CreateSingleInstances(const QString& AProgFile = QString());
void FreeSingleInstances();
