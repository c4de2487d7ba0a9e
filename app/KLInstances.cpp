#include "app/KLInstances.h"

#include "exchange/Instances.h"
#include "windows/grades/Instances.h"

bool CreateSingleInstances(const QString& AProgFile) {
  // Layer by layer from the bottom: the program object and settings store, the school objects and
  // stores, the grade collection, the text stores, the exchange's FTP settings; then the hooks of the
  // grade windows.
  const bool allowed = CreateExchangeInstances(AProgFile);
  RegisterGradesWindows();
  return allowed;
}

void FreeSingleInstances() { FreeExchangeInstances(); }
