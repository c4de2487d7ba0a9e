#pragma once
// The access data of the FTP server that picture folders are published to. Host, server folder and
// passive mode are kept in the user's settings (section "FTP"); user name and password only in this
// object, for the program run.

#include <QString>

class TKLFtp {
 public:
  TKLFtp();
  bool MSaveData = true;
  QString FTPHost;
  QString FTPSubDir;
  QString FTPUserID;
  QString FTPPassword;
  bool FTPPassive = true;

  void LoadData();
  void SaveData();
  // Loads the settings, runs the window on the picture folder and saves when it was confirmed.
  void DLGFTPOptions(const QString& AUploadDir);
};

extern TKLFtp* klFtp;

// The folder rule: "/" in front when the text has none at all, "/" at the end when missing.
QString FTPOrdnerRegel(const QString& ASubDir);
// A typed or pasted name for the new picture folder: every character the server may not get becomes "_".
QString FTPOrdnerNameBereinigen(const QString& AName);
