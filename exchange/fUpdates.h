#pragma once
// The updates window: the online program update, the sample form collection and numbered form
// archives with their heads. Every download is checked against its signature before anything of it
// is installed or imported, and lands in a private folder of its own that is removed afterwards.

#include <QDialog>
#include <QStringList>

#include "exchange/KLWebUpdate.h"
#include "exchange/fOnlineUpdate.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTemporaryDir;

// What a form download stored, replaced and left out, by name, and which heads it changed; said in one
// closing message.
struct TFormularBericht {
  QStringList neu, ersetzt, koepfe;
  QStringList ausgelassen;  // HTML lines, each naming the file or form and why
  bool gespeichert() const;
  void zeigen(const QString& AKopf, const QString& AInstruktion = QStringLiteral("Formulardownload ausgeführt")) const;
};

class TfrmUpdates : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmUpdates(QWidget* parent = nullptr);
  ~TfrmUpdates() override;
  // ABereich is accepted and not used. True when closed with " Schließen".
  bool execute(const QString& ABereich);

  void ProgrammUpdate();
  void Neuerungen();
  void FormularDownload();
  void FormularNrDownload();

  // One attempt at a numbered archive.
  enum Ergebnis { Ok, NichtGefunden, Fehler, Abgebrochen };
  Ergebnis DownloadFormularArchiv(const QString& AArchiv, const QString& ABasisUrl);

  QPushButton* btProgrammUpdate;
  QPushButton* btNeuerungen;
  QPushButton* btFormularDownload;
  QLabel* lbFormularNr;
  QLineEdit* eFormularNr;
  QPushButton* btFormularNrDownload;
  QLabel* lbHinweisFormularDownload;
  QLabel* lbAktuelleVersion;
  QProgressBar* pbDownload;
  QPushButton* btAbbrechen;
  QPushButton* btClose;
  QPlainTextEdit* mmInfo;

  // Closing the window while a download runs cancels it; the window closes once it stopped, nothing of
  // it is installed, and the user reads so.
  void done(int r) override;

 private:
  // Everything that starts a download is disabled while one runs.
  void Sperren(bool ASperren);
  // The window was closed during the download that just ended: it closes now, and the user reads that
  // nothing was installed. True when it did.
  bool SchliessenNachAbbruch();
  void InfoText();
  // Progress of a download; false once "Abbrechen" was pressed.
  bool Fortschritt(qint64 ADone, qint64 ATotal);
  // A new private folder for one download, inside the program's temporary folder.
  QString NeuerDownloadOrdner();

  TKLUpdateServer FServer;
  QTemporaryDir* FOrdner = nullptr;
  bool FAbbruch = false;
  TDownloadSchliessen FSchliessen;
  // Return while a download runs presses no button (" Schließen" or a focused one would cancel it unasked).
  TReturnSperre FReturnSperre{*this, FSchliessen};
  // Why the first try of a numbered archive did not reach the file; empty when the server lacked it.
  QString FErsterFehler;
  QString FErsterServer;  // host and port of the first try when it was not reached
  QString FErsterVersuch;  // the first try's archive name and server
  TFormularBericht FBericht;
  QString FFehler;  // why the numbered download failed (HTML)
};
