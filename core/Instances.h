#pragma once
// The core's single instances: the program object and the settings store. Each layer above creates
// those below it first, then its own (school/Instances.h, ...); app/KLInstances creates them all.

#include <QString>

// Creates them. AProgFile is the program file (empty: the running program); it decides the program
// folder with setup.ini and the program's INI file. False when a stored program password was not
// entered; the instances exist nevertheless.
bool CreateCoreInstances(const QString& AProgFile = QString());
void FreeCoreInstances();
