#pragma once
// The single instances up to the grade layer: those up to the school layer (school/Instances.h), then
// the grade collection. Freed in reverse; the result is the core's.

#include <QString>

bool CreateGradesInstances(const QString& AProgFile = QString());
void FreeGradesInstances();
