#include "core/KLInstances.h"

#include <QDate>

#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "core/Kldate.h"
#include "exchange/KLNotenImport.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "exchange/klWeb.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "platform/sys/TempFolder.h"
#include "school/KLDokumente.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenStore.h"
#include "school/klSchule.h"
#include "texts/KLFormular.h"
#include "texts/KLTextbau.h"
#include "texts/klBrief.h"

namespace {

// The program object as the start needs it: version data, edition, folders, program password.
bool PrepareKLProg(const QString& AProgFile) {
  klProg = new TKLProg(AProgFile);
  klProg->GetVersionInfo();
  klProg->PPortableVersion = klProg->CheckPPortableVersion();
  klProg->SetBackupDir(QString());
  klProg->ReadOnly = false;
  klProg->TMPDir = sys::privateTempFolder(klProg->PName);
  TSchuelerImportStaging::RemoveLeftovers(klProg->TMPDir);
  TNotenStaging::RemoveLeftovers(klProg->TMPDir);
  sys::removeLeftPendingFiles();
  return klProg->CheckPWProg();
}

}  // namespace

bool CreateSingleInstances(const QString& AProgFile) {
  // KLSystem: nothing to create.
  SoundOn = true;
  // The random numbers (QRandomGenerator::global) seed themselves.
  const bool allowed = PrepareKLProg(AProgFile);
  DBClosing = false;
  klOptions = new TKLOptions;
  SetLastInputDate(sys::today());
  // The school objects.
  klZeugnisnoten = new TKLZeugnisnoten;
  klZeugnis = new TKLZeugnis;
  klSchule = new TKLSchule;
  klSchueler = new TKLSchueler;
  // Then, in this order, as they come: the text-module store, the pupil query (below), the form
  // collection, the letter data, the grade collection, the document store and the FTP settings.
  klTextbausteine = new TKLTextbausteine;
  QYSchuldatenDB = new db::Query;
  klSchuldatenStore = new TKLSchuldatenStore;
  klFormularsammlung = new TKLFormularsammlung;
  klBrief = new TKLBrief;
  klNotensammlung = new TKLNotensammlung;
  klDokumente = new TKLDokumente;
  klFtp = new TKLFtp;
  return allowed;
}

void FreeSingleInstances() {
  // Reverse order: the stores above first, then the pupil query, the text-module store, the school
  // objects, the settings store, then the program object.
  delete klFtp;
  klFtp = nullptr;
  delete klDokumente;
  klDokumente = nullptr;
  delete klNotensammlung;
  klNotensammlung = nullptr;
  delete klBrief;
  klBrief = nullptr;
  delete klFormularsammlung;
  klFormularsammlung = nullptr;
  delete klSchuldatenStore;
  klSchuldatenStore = nullptr;
  delete QYSchuldatenDB;
  QYSchuldatenDB = nullptr;
  delete klTextbausteine;
  klTextbausteine = nullptr;
  delete klSchueler;
  klSchueler = nullptr;
  delete klSchule;
  klSchule = nullptr;
  delete klZeugnis;
  klZeugnis = nullptr;
  delete klZeugnisnoten;
  klZeugnisnoten = nullptr;
  delete klOptions;
  klOptions = nullptr;
  delete klProg;
  klProg = nullptr;
}
