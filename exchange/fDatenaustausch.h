#pragma once
// The exchange window: page "Daten weitergeben" writes an exchange file of the selected pupils, their
// grades of the current term and documents, the school data, forms and text modules; page "Daten
// einlesen" reads one through the selection dialog. Both ask for the administrator password first;
// reading refuses in the read-only state. Every write or read logs on the hidden third page.
//
// Removable drives: the mounted volumes are polled (QStorageInfo); a drive that appears becomes the
// folder of the file dialogs, and the window closes when the drive the program runs from goes away.

#include <QDialog>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

#include "exchange/KLDatenaustausch.h"
#include "platform/db/Connection.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

class TfrmDatenaustausch : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDatenaustausch(QWidget* parent = nullptr);
  ~TfrmDatenaustausch() override;

  // Runs the window; a non-empty AFachKZ ticks the grade part. True when closed with "Schließen".
  bool execute(const QString& AFachKZ = QString());

  // ---- export page
  QTabWidget* pgc;
  QWidget* tbsExport;
  QWidget* tbsImport;
  QWidget* tbsMessage;
  QCheckBox* cbSchuelerdaten;
  QCheckBox* cbDokumente;
  QCheckBox* cbNotensammlung;
  QCheckBox* cbSchuldaten;
  QCheckBox* cbTextbausteine;
  QCheckBox* cbFormulare;
  QLineEdit* eErstellername;
  QLineEdit* ePasswort;
  QLineEdit* ePasswortWDH;
  QPushButton* btSave;
  QPushButton* btCloudUpload;
  QLabel* lbAnzSchueler;
  QLabel* lbUSBDrive;
  // ---- import page
  QPushButton* btImport;
  QPushButton* btTools;
  QPushButton* btCloudDownload;
  // ---- log page
  QPlainTextEdit* eMessage;
  QPushButton* btClose;

  int FSJ = 0;
  int FHJ = 0;
  int FAnzSchueler = 0;
  QString FExportDir;
  int FImportTextInsertPosition = 0;
  db::Connection DBImportExportConnection;

  void btSaveClick();
  void btImportClick();
  // A volume mounted at ARoot appeared or went away (the poll calls these).
  void LaufwerkEingelegt(const QString& ARoot);
  void LaufwerkEntfernt(const QString& ARoot);
  // The poll: compares the mounted removable drives with those seen last.
  void LaufwerkePruefen();
  // The roots of the mounted removable drives (under /media, /run/media or /mnt).
  std::function<QSet<QString>()> Laufwerke = &TfrmDatenaustausch::Wechsellaufwerke;

 protected:
  void done(int r) override;

 private:
  void UpdateExportAuswahl();
  void UpdateButtons();
  void ExportDatei();
  void LogZeile(const QString& ALine);
  void ZeigeLog();
  void DBImportExportConnectionError(int ACode, const QString& AMessage);
  static QSet<QString> Wechsellaufwerke();

  // While a write or read runs, the window's messages are let through after every row; Esc and the
  // close button then only stop it after the current row.
  TAustauschLog NeuesLog();
  void Laufen(bool ALaeuft);
  bool FLaeuft = false;
  bool FStop = false;
  QTimer* FLaufwerkTimer = nullptr;
  QSet<QString> FLaufwerke;
  bool FFehlerGezeigt = false;  // one connection message per operation
};
