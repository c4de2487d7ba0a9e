#pragma once
// The online-update wizard ("Online-Update"): checks the signed control file, shows what is new,
// downloads the files of a newer version and installs them when the program folder may be written;
// otherwise it says where the download lies. A restart follows when the control file asks for one.

#include <QDialog>
#include <QKeyEvent>
#include <atomic>
#include <functional>
#include <memory>

#include "exchange/KLWebUpdate.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QScrollArea;

// Shows a download's progress on the bar.
void DownloadBalken(QProgressBar* ABar, qint64 ADone, qint64 ATotal);
// Shows a download's progress on the bar and lets the window process its messages (so a cancel button
// works); false once AAbbruch is set.
bool DownloadFortschritt(QProgressBar* ABar, qint64 ADone, qint64 ATotal, const bool& AAbbruch);
// Stops the bar when a download ended: full after a success, empty after a failure.
void DownloadFortschrittEnde(QProgressBar* ABar, bool AFertig);

// A window closed while its download runs waits for the download to stop (it is cancelled), then closes
// with the result it was closed with.
struct TDownloadSchliessen {
  bool Laeuft = false;
  bool Gewuenscht = false;
  int Ergebnis = 0;
  // From the window's done(): true when the close waits, with AAbbruch set for the download.
  template <typename Flag>
  bool Aufschieben(int AErgebnis, Flag& AAbbruch) {
    if (!Laeuft) return false;
    AAbbruch = Gewuenscht = true;
    Ergebnis = AErgebnis;
    return true;
  }
  // True for Return while the download runs: a button of the window would end it unasked.
  bool Verschlucken(const QKeyEvent* AEvent) const {
    return Laeuft && (AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter);
  }
  // Once the download stopped: a close that waited for it happens now, after AAufraeumen. False when
  // none waited.
  bool Nachholen(QDialog& AFenster, const std::function<void()>& AAufraeumen) {
    if (!Gewuenscht) return false;
    Gewuenscht = false;
    AAufraeumen();
    AFenster.QDialog::done(Ergebnis);
    return true;
  }
};

// Return while a download runs reaches no control of the window: neither its default button nor the
// button the focus moved to when the clicked one was disabled (a focused button presses itself on
// Return, and that may be the one that closes the window). Escape, the close button and the window's
// cancel button still end the download. Lives as long as the window.
class TReturnSperre : public QObject {
 public:
  TReturnSperre(QWidget& AFenster, const TDownloadSchliessen& ASchliessen);
  ~TReturnSperre() override;

 protected:
  bool eventFilter(QObject* AZiel, QEvent* AEvent) override;

 private:
  QWidget& FFenster;
  const TDownloadSchliessen& FSchliessen;
};

// What the user reads once a download ended by closing its window was cancelled.
QString DownloadAbgebrochenText();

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
  QScrollArea* saStatus;  // holds lbStatus
  QPlainTextEdit* mmNeuerungen;
  QProgressBar* pbDatei;
  QProgressBar* pbGesamt;
  QPushButton* btStart;
  QPushButton* btUpdate;
  QPushButton* btNeuStarten;
  QPushButton* btAbbruch;
  QPushButton* btVerlassen;
  // After a hand-off: root's command on one line, and the button that copies it.
  QLineEdit* eBefehl;
  QPushButton* btKopieren;

  // Closing the window while the check, the download or the notice after an update runs cancels it;
  // the window closes once it stopped, and nothing of a check or download is installed or handed off
  // (after a download the user reads so).
  void done(int r) override;

 private:
  void Status(const QString& AText);
  // Runs AArbeit (a call of the server) on a thread of its own while the window stays live: the bars
  // follow it, and "Abbruch" and "Verlassen" cancel it through FAbbruch.
  void Serverzugriff(const std::function<void()>& AArbeit);
  // Both bars stopped: full after a success, empty after a failure.
  void Balken(bool AFertig);
  // The bars after a hand-off: downloaded and checked, not installed.
  void BalkenUebergeben();
  // The window was closed while a transfer ran: it closes now. True when it did.
  bool SchliessenNachAbbruch();
  std::unique_ptr<TKLWebUpdate> FUpdate;
  std::atomic<bool> FAbbruch = false;
  // What the server call reports, shown by the window's own thread.
  std::atomic<qint64> FDateiFertig = 0, FDateiGesamt = 0;
  std::atomic<int> FDatei = -1, FAnzahl = 0;
  TDownloadSchliessen FSchliessen;
  // Return while a server call runs presses no button: only "Abbruch", "Verlassen" and Escape end it.
  TReturnSperre FReturnSperre{*this, FSchliessen};
};
