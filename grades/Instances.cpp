/*
 * Builds the school-layer instances, then the grade collection, and returns the school layer's
 * result; freeing runs in reverse.
 */
#include "grades/Instances.h"

#include "grades/KLNotensammlung.h"
#include "school/Instances.h"

bool CreateGradesInstances(const QString& AProgFile) {
  const bool allowed = CreateSchoolInstances(AProgFile);
  klNotensammlung = new TKLNotensammlung;
  return allowed;
}

void FreeGradesInstances() {
  delete klNotensammlung;
  klNotensammlung = nullptr;
  FreeSchoolInstances();
}
