#pragma once
// "Bilder veröffentlichen": the FTP access data and the upload of every picture of a local folder
// (sub-folders included) into one new folder on the server.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class TfrmKLFTPOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLFTPOptions(QWidget* parent = nullptr);
  // True when closed with " Schließen"; the access data are then in klFtp.
  bool execute(const QString& AUploadDir);
  void btPublishClick();
  void btCloseClick();

  // The pictures of the folder with the flat names they get on the server; a name met twice gets
  // "_2", "_3" … before its extension, so no picture overwrites another.
  static QList<QPair<QString, QString>> UploadListe(const QString& AUploadDir);

  QString FUploadDir;
  QLineEdit* eUploadDir;
  QLineEdit* eFTPHost;
  QLineEdit* eFTPSubDir;
  QLineEdit* eFTPUserID;
  QLineEdit* eFTPPassword;
  QCheckBox* eFTPPassive;
  QPushButton* btPublish;
  QPushButton* btClose;
  QPushButton* btAbbrechen;
  QProgressBar* pbUpload;
  QLabel* lbDatei;

 private:
  void ZugangsdatenUebernehmen();
  bool FAbbruch = false;
};
