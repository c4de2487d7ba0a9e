/*
 * Creates the single instances of the core and then of the school layer, and frees them in reverse
 * order. The core's result is passed back once the school objects exist.
 */
#include "school/Instances.h"

#include "core/Instances.h"
#include "platform/db/Query.h"
#include "school/KLDokumente.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenStore.h"
#include "school/klSchule.h"

bool CreateSchoolInstances(const QString& AProgFile) {
  // The core's result is held until the end, so the school objects are created even when it is
  // false.
  const bool allowed = CreateCoreInstances(AProgFile);
  klZeugnisnoten = new TKLZeugnisnoten;
  klZeugnis = new TKLZeugnis;
  klSchule = new TKLSchule;
  klSchueler = new TKLSchueler;
  QYSchuldatenDB = new db::Query;
  klSchuldatenStore = new TKLSchuldatenStore;
  klDokumente = new TKLDokumente;
  return allowed;
}

void FreeSchoolInstances() {
  delete klDokumente;
  klDokumente = nullptr;
  delete klSchuldatenStore;
  klSchuldatenStore = nullptr;
  delete QYSchuldatenDB;
  QYSchuldatenDB = nullptr;
  delete klSchueler;
  klSchueler = nullptr;
  delete klSchule;
  klSchule = nullptr;
  delete klZeugnis;
  klZeugnis = nullptr;
  delete klZeugnisnoten;
  klZeugnisnoten = nullptr;
  // The core goes last because it was created first, before any school object.
  FreeCoreInstances();
}
