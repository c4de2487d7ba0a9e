#pragma once
// The cloud-storage windows for passing exchange files on. No menu opens them and their connection
// flow is switched off in this version: connecting only reports that. The OAuth application data of a
// deployment are settings (section "Cloudspeicher"), never part of the program, and no token is kept.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The storages of the choice; index 0 is "<Bitte auswählen>".
QStringList CloudspeicherListe();

class TfrmKLCloudspeicherUpload : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLCloudspeicherUpload(QWidget* parent = nullptr);
  int Execute(const QString& AFileName, const QString& AFileExt, int ACloudNr, const QString& AKennwort);
  void eFileNameChange();

  QString FFileName;
  QString FFileExt;
  int FResult = 0;
  QComboBox* cbCloud;
  QLineEdit* eFileName;
  QLabel* lbFileExt;
  QLineEdit* eKennwort;
  QPushButton* btUpload;
  QPushButton* btCancel;
};

class TfrmKLCloudspeicherDownload : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLCloudspeicherDownload(QWidget* parent = nullptr);
  int Execute(int ACloudNr);
  void cbCloudClick();
  void ConnectCloud();
  void DoConnect();
  void DoDisconnect();
  void btNewFolderClick();

  bool Authenticated = false;
  bool IsDownloading = false;
  int FResult = 0;
  QComboBox* cbCloud;
  QTreeWidget* tvCloud;
  QPushButton* btDownload;
  QPushButton* btNewFolder;
  QPushButton* btCancel;
};
