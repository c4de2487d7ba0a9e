#pragma once
// The school data as a store of the data file: at every open they bind the pupil query, read the
// school record and hand the report-card defaults on; a new file gets the wizard's school data and, when
// asked for, the sample pupils. They also answer the data module's pupil table (defaults, duplicates,
// normalisation, deletion).

#include "core/KLStores.h"

class TKLSchuldatenStore : public TKLStore {
 public:
  TKLSchuldatenStore();
  ~TKLSchuldatenStore() override;

  bool Setup() override;
  bool NewFile(const TKLDateiNeu& ADateiNeu) override;
  QString SetupFailure() const override;
  QString NewFileFailure() const override;
};

extern TKLSchuldatenStore* klSchuldatenStore;

// Fills the grade collection's school year and the report-card context (klZeugnis) from the school
// object (klSchule); called at every file open, after a new file received the wizard's school data,
// and by the options window after it saved.
void SetZeugnisDefaults();
