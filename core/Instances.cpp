#include "core/Instances.h"

#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "core/Kldate.h"
#include "platform/sys/Clock.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/DateEdit.h"

namespace {

// The program object as the start needs it: version data, edition, folders, program password.
bool PrepareKLProg(const QString& AProgFile) {
  klProg = new TKLProg(AProgFile);
  klProg->GetVersionInfo();
  klProg->PPortableVersion = klProg->CheckPPortableVersion();
  klProg->SetBackupDir(QString());
  klProg->ReadOnly = false;
  klProg->TMPDir = sys::programTempFolder(klProg->PName);
  sys::removeLeftPendingFiles();
  sys::removeUnfinishedSettingsCopies(klProg->RegKeyUser);
  return klProg->CheckPWProg();
}

}  // namespace

bool CreateCoreInstances(const QString& AProgFile) {
  // KLSystem: nothing to create.
  SoundOn = true;
  // The random numbers (QRandomGenerator::global) seed themselves.
  const bool allowed = PrepareKLProg(AProgFile);
  DBClosing = false;
  klOptions = new TKLOptions;
  SetLastInputDate(sys::today());
  // Every date field reads what is typed the way the entry fields do.
  ui::DateEdit::setParser(DateFromInput);
  return allowed;
}

void FreeCoreInstances() {
  ui::DateEdit::setParser({});
  delete klOptions;
  klOptions = nullptr;
  delete klProg;
  klProg = nullptr;
}
