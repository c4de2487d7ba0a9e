/*
 * Creates the text layer's three global objects on top of the grade layer's, returns the grade
 * layer's result, and frees them in reverse order, setting each pointer back to null.
 */
#include "texts/Instances.h"

#include "grades/Instances.h"
#include "texts/KLFormular.h"
#include "texts/KLTextbau.h"
#include "texts/klBrief.h"

bool CreateTextsInstances(const QString& AProgFile) {
  const bool allowed = CreateGradesInstances(AProgFile);
  klTextbausteine = new TKLTextbausteine;
  klFormularsammlung = new TKLFormularsammlung;
  klBrief = new TKLBrief;
  return allowed;
}

void FreeTextsInstances() {
  delete klBrief;
  klBrief = nullptr;
  delete klFormularsammlung;
  klFormularsammlung = nullptr;
  delete klTextbausteine;
  klTextbausteine = nullptr;
  FreeGradesInstances();
}
