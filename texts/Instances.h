#pragma once
// The single instances up to the text layer: those up to the grade layer (grades/Instances.h), then
// the text-module store, the form collection and the letter data. Freed in reverse; the result is the
// core's.

#include <QString>

bool CreateTextsInstances(const QString& AProgFile = QString());
void FreeTextsInstances();
