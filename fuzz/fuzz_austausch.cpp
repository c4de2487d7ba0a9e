// Exchange files (unencrypted): every part read into the data file.
#include "exchange/KLDatenaustauschImport.h"
#include "fuzz/FuzzProgram.h"

KLW_FUZZ_WITH_PROGRAM()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString file = fuzz::asFile(data, size, QStringLiteral("austausch.klwdat"));
  {
    db::Connection datei;
    if (datei.open(file)) {
      TAustauschInfo info;
      AustauschInfoLesen(datei, info);
      AustauschTeileDerDatei(datei);
      TAustauschImport optionen;
      optionen.Teile = atSchueler | atNotensammlung | atDokumente | atSchuldaten | atFormulare | atTextbausteine;
      optionen.NurNotenEigenerSchueler = size % 2 == 0;  // both ways of a row without its pupil
      TAustauschLog log;
      TKLAustauschLeser(datei, log, optionen).Einlesen(file);
    }
  }
  fuzz::restoreDataFile();
  return 0;
}
