#pragma once
// The school forms whose year levels are known (SchulformStufen in klSchuleSchule), for the lists
// that offer a school form to choose.

#include <QStringList>

// The codes, primary school first.
QStringList SchulformCodes();
