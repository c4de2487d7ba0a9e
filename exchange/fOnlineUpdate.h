#pragma once
// The online-update wizard ("Online-Update"): checks the signed control file, shows what is new,
// downloads the files of a newer version and installs them when the program folder may be written;
// otherwise it says where the download lies. A restart follows when the control file asks for one.

#include <QDialog>
#include <memory>

#include "exchange/KLWebUpdate.h"

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

// Shows a download's progress on the bar and lets the window process its messages (so a cancel button
// works); false once AAbbruch is set.
bool DownloadFortschritt(QProgressBar* ABar, qint64 ADone, qint64 ATotal, const bool& AAbbruch);
// Stops the bar when a download ended: full after a success, empty after a failure.
void DownloadFortschrittEnde(QProgressBar* ABar, bool AFertig);

class TfrmOnlineUpdate : public QDialog {
  Q_OBJECT
 public:
  TfrmOnlineUpdate(const TKLUpdateServer& AServer, QWidget* parent = nullptr);
  ~TfrmOnlineUpdate() override;
  int execute();

  void Start();
  void Update();
  void NeuStarten();

  QLabel* lbStatus;
  QPlainTextEdit* mmNeuerungen;
  QProgressBar* pbDatei;
  QProgressBar* pbGesamt;
  QPushButton* btStart;
  QPushButton* btUpdate;
  QPushButton* btNeuStarten;
  QPushButton* btAbbruch;
  QPushButton* btVerlassen;

 private:
  void Status(const QString& AText);
  bool Fortschritt(qint64 ADone, qint64 ATotal);
  // Both bars stopped: full after a success, empty after a failure.
  void Balken(bool AFertig);
  std::unique_ptr<TKLWebUpdate> FUpdate;
  bool FAbbruch = false;
};
