/*
 * Keeps the FTP host, server folder and passive mode in the user settings under the program's user
 * key plus "\FTP". Loading and saving do nothing while MSaveData is false, and the options window
 * saves only when it is confirmed. Two helpers shape server folder paths and names.
 */
#include "exchange/klWeb.h"

#include "core/KLProg.h"
#include "exchange/fKLFTPOptions.h"
#include "platform/sys/UserSettings.h"

TKLFtp* klFtp = nullptr;

namespace {

std::unique_ptr<QSettings> FtpSettings() {
  return sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + QStringLiteral("\\FTP"));
}

}  // namespace

TKLFtp::TKLFtp() = default;

void TKLFtp::LoadData() {
  if (!MSaveData) return;
  const auto s = FtpSettings();
  FTPHost = s->value("FTPHOST").toString();
  FTPSubDir = s->value("FTPSUBDIR").toString();
  FTPPassive = s->value("FTPPASSIV", true).toBool();
}

void TKLFtp::SaveData() {
  if (!MSaveData) return;
  const auto s = FtpSettings();
  s->setValue("FTPHOST", FTPHost);
  s->setValue("FTPSUBDIR", FTPSubDir);
  s->setValue("FTPPASSIV", FTPPassive);
}

void TKLFtp::DLGFTPOptions(const QString& AUploadDir) {
  LoadData();
  TfrmKLFTPOptions frm;
  if (frm.execute(AUploadDir)) SaveData();
}

QString FTPOrdnerRegel(const QString& ASubDir) {
  QString dir = ASubDir;
  // Example: "bilder" becomes "/bilder/", while "a/b" keeps its start and becomes "a/b/".
  if (!dir.contains(QLatin1Char('/'))) dir.prepend(QLatin1Char('/'));
  if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

QString FTPOrdnerNameBereinigen(const QString& AName) {
  static const QString verboten = QStringLiteral(" \"#$%&*+,./:;<>?\\{}~§ÄÖÜßäöü");
  QString name = AName;
  // Control characters below 0x20 are replaced too, so the name's length never changes.
  for (QChar& c : name)
    if (verboten.contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
  return name;
}
