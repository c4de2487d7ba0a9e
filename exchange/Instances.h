#pragma once
// The single instances up to the exchange layer: those up to the text layer (texts/Instances.h; the
// data sheet's layer has none), then the FTP settings. The start removes the staging files a killed
// run left, and the download window becomes the one the form windows open (DownloadFenster). Freed
// in reverse; the result is the core's.

#include <QString>

bool CreateExchangeInstances(const QString& AProgFile = QString());
void FreeExchangeInstances();
