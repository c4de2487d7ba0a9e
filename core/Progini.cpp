#include "core/Progini.h"

#include <QDir>

#include <QFileInfo>
#include <QSettings>

#include "core/Data.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/FileFolders.h"

namespace {

// The user's settings, or the INI file beside the program in the portable edition; both hold the
// sections "Programm" and "Datei". The program's folder may be the group's: its INI file is written
// through the folder held (ATempDir: the private temporary folder for its copy meanwhile).
std::unique_ptr<QSettings> settingsStoreOf(bool APortable, const QString& AIniFile, const QString& AKey,
                                           const QString& ATempDir) {
  if (APortable) return sys::heldIniSettings(AIniFile, ATempDir);
  return sys::userSettings(AKey);
}

std::unique_ptr<QSettings> settingsStore() {
  return settingsStoreOf(klProg->PPortableVersion, klProg->ProgIniFile(), klProg->RegKeyUser, klProg->TMPDir);
}

void setDataDir() {
  klProg->SetDataDir(klProg->PPortableVersion ? klProg->ProgDir() + QStringLiteral("Daten/")
                                              : AddBackslash(AddBackslash(GetMyDocumentsDir()) + klProg->PName));
}

// A write the user's settings could not take is not reported as done; the INI file's writes are not
// reported at all (result false in the portable edition).
bool written(QSettings& s) {
  s.sync();
  return !klProg->PPortableVersion && s.status() == QSettings::NoError;
}

QString dataDirByCode() {
  const QString code = klProg->DataDirCode;
  if (code.isEmpty() || code == QLatin1String("S")) return {};
  if (code == QLatin1String("P")) return QStringLiteral("<Programm>");
  if (code == QLatin1String("E")) return QStringLiteral("<Eigene Dateien>");
  return klProg->DataDir();
}

}  // namespace

void LoadProgSettings() {
  klProg->ReadOnly = false;
  setDataDir();
  const auto s = settingsStore();
  klProg->AFileName = s->value(QStringLiteral("Programm/Datei")).toString();
  // Booleans are kept as the text "1" or "0".
  AbgaengerAUS = s->value(QStringLiteral("Programm/AbgaengerAUS")).toString().toInt() != 0;
  QString backupDir;
  if (!klProg->PPortableVersion) backupDir = s->value(QStringLiteral("Programm/Sicherungsordner")).toString();
  if (backupDir.isEmpty()) backupDir = klProg->DataDir() + QStringLiteral("Datensicherung/");
  klProg->SetBackupDir(backupDir);
  ForceDir(klProg->DataDir());
  // The default backup folder lies in the data folder made just now. One set elsewhere, on a stick not
  // plugged in, would take the mount point: made only where there is more.
  if (QDir::cleanPath(klProg->BackupDir()).startsWith(QDir::cleanPath(klProg->DataDir()) + QLatin1Char('/')))
    ForceDir(klProg->BackupDir());
  else
    ForceDirInUse(klProg->BackupDir());
  // File dialogs start in the data folder and remember their last folders beside these settings.
  const bool portable = klProg->PPortableVersion;
  const QString iniFile = klProg->ProgIniFile();
  const QString key = klProg->RegKeyUser;
  const QString temp = klProg->TMPDir;
  ui::setFileFolderStore(
      {klProg->DataDir(), [portable, iniFile, key, temp] { return settingsStoreOf(portable, iniFile, key, temp); }});
  if (!klProg->AFileName.isEmpty() && !QFileInfo(klProg->AFileName).isFile()) klProg->AFileName.clear();
}

bool SaveProgSettings() {
  const auto s = settingsStore();
  if (!klProg->PPortableVersion) {
    s->setValue(QStringLiteral("Datei/DO"), klProg->DataDirCode);
    s->setValue(QStringLiteral("Datei/Datenordner"), dataDirByCode());
  }
  s->setValue(QStringLiteral("Programm/Datei"), klProg->AFileName);
  s->setValue(QStringLiteral("Programm/AbgaengerAUS"), AbgaengerAUS ? QStringLiteral("1") : QStringLiteral("0"));
  return written(*s);
}

QString ProgSettingsFile() { return settingsStore()->fileName(); }

void LoadSchuelerFilter() {
  klProg->ReadOnly = false;
  setDataDir();
  dmData->ADBFilterStr = settingsStore()->value(QStringLiteral("Datei/Filter")).toString();
}

bool SaveSchuelerFilter() {
  const auto s = settingsStore();
  const QString key = QStringLiteral("Datei/Filter");
  // Each close comes here: a filter that holds its value already costs no rewrite of the settings.
  if (!s->contains(key) || s->value(key).toString() != dmData->ADBFilterStr) s->setValue(key, dmData->ADBFilterStr);
  return written(*s);
}
