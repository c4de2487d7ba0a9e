/*
 * Creation sets up the text layer first and returns its result unchanged. It removes staging
 * leftovers only when klProg exists, and then installs the FTP settings and the download-window
 * callback. Freeing undoes these steps in reverse order.
 */
#include "exchange/Instances.h"

#include "core/KLProg.h"
#include "exchange/KLNotenImport.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "exchange/fUpdates.h"
#include "exchange/klWeb.h"
#include "texts/Instances.h"
#include "texts/KLFormular.h"

bool CreateExchangeInstances(const QString& AProgFile) {
  const bool allowed = CreateTextsInstances(AProgFile);
  if (klProg) {
    TSchuelerImportStaging::RemoveLeftovers(klProg->TMPDir);
    TNotenStaging::RemoveLeftovers(klProg->TMPDir);
  }
  klFtp = new TKLFtp;
  DownloadFenster = [](QWidget* AParent) {
    TfrmUpdates frm(AParent);
    frm.execute(QString());
  };
  return allowed;
}

void FreeExchangeInstances() {
  DownloadFenster = nullptr;
  delete klFtp;
  klFtp = nullptr;
  FreeTextsInstances();
}
