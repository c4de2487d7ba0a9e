#pragma once
// The single instances up to the school layer: the core's (core/Instances.h), then the school
// objects, the pupil query, the school-data store and the document store. Freed in reverse. The
// result is the core's: false when a stored program password was not entered.

#include <QString>

bool CreateSchoolInstances(const QString& AProgFile = QString());
void FreeSchoolInstances();
