#pragma once
// Online program update: the signed update control file on the update server names the new version
// and its files (address on the update server, target path with folder prefixes, SHA-256 sum). The
// files are downloaded into a folder of their own, each checked against its sum, and installed only
// when every target lies in the program, data or template folder and those folders are writable.
//
// Control file ("/updates/KDQ_update.inf", signature beside it as ".sig"):
//   [Update]  Version=1.2.0  Datum=dd/mm/yyyy  Zeit=hh:nn  Neustart=0|1  Dateien=<n>  Neuerungen=<text>
//   [Datei1] … [Datei<n>]  Quelle=/path/on/update/server  Ziel={APP}/file  SHA256=<hex>
// docs/serving-forms-and-updates.md describes the format for a district's own server.

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

#include "platform/net/Transfer.h"

// What settling a killed install did (KLUpdateNotiz.h).
struct TKLUpdateNachholung {
  enum Art { Nichts, Vervollstaendigt, Zurueckgenommen, Teilweise } art = Nichts;
  QString Titel;    // one line: what was done
  QString Bericht;  // what the user reads, with the files by name
};

// Addresses of the maker's servers: configuration of the installation (user settings, section
// "Update"), with the maker's addresses as defaults. Every address is HTTPS unless configured otherwise.
struct TKLUpdateServer {
  QString UpdateServer;
  QString DownloadServer;
  QString FormularServer;
  QString NeuerungenURL;
  QString SupportMail;
  bool SupportEigen = false;  // the installation names its own support contact
  bool ServerEigen = false;   // the installation takes updates or forms from a server of its own
  // Whom a failed download sends the user to (HTML): the configured contact, else the maker.
  QString Kontakt() const;
  static TKLUpdateServer Load();
};

// The folders that control-file prefixes stand for, without trailing "/" ("/" itself keeps it).
struct TKLUpdateOrdner {
  QString ProgDir;
  QString ParentDir;
  QString DataDir;
  QString TemplateDir;
  bool Portabel = false;  // the portable edition, whose data folder lies in the program folder (installer only)
  static TKLUpdateOrdner Aktuell();
};

// Converts the first occurrence (letter case ignored) of each of {APP}, {APPDIR}, {PARENTAPPDIR},
// {DATADIR}, {TEMPLATEDIR}, {FORMULARDIR} in that order. Data and template folder come with "/".
QString UpdatePrefixUmwandeln(const QString& APath, const TKLUpdateOrdner& AOrdner);
// True when the converted path is absolute, holds no "..", and lies inside the program, data or
// template folder.
bool UpdateZielErlaubt(const QString& AZiel, const TKLUpdateOrdner& AOrdner);

struct TKLUpdateDatei {
  QString Quelle;     // path on the update server
  QString Ziel;       // converted target path
  QByteArray SHA256;  // raw sum
  QString Lokal;      // the downloaded copy, under the target's name and with its mode
  bool ImDatenordner = false;  // the target was given under {DATADIR}: it is the user's file
};

struct TKLUpdateInfo {
  QString Version;
  QString Datum;
  bool Neustart = false;
  QString Neuerungen;
  QList<TKLUpdateDatei> Dateien;
};

// Reads a control file; false with a German reason for a malformed file or a target outside the folders.
bool UpdateInfoLesen(const QString& AFile, const TKLUpdateOrdner& AOrdner, TKLUpdateInfo& AInfo, QString& AFehler);

class TKLWebUpdate {
 public:
  TKLWebUpdate(const TKLUpdateServer& AServer, const TKLUpdateOrdner& AOrdner, const QString& AVersion,
               const QString& ADownloadBasis);

  enum Pruefung { KeineVerbindung, KeinUpdate, Ungueltig, KeineNeueVersion, NeueVersion, Abgebrochen };
  // Downloads and checks the control file. AFehler receives what happened: for KeineVerbindung the whole
  // status text (server not reached or connection broken), else the detail of a failure.
  Pruefung Pruefen(QString& AFehler);
  const TKLUpdateInfo& Info() const { return FInfo; }
  // Downloads every file of the update and checks its sum; false with AFehler, the folder emptied.
  bool Herunterladen(QString& AFehler);
  // The last Herunterladen ended because the user cancelled it.
  bool WarAbgebrochen() const { return FAbgebrochen; }
  QString DownloadOrdner() const { return FDownloadOrdner; }
  // True when every target folder (or its nearest existing parent) is writable.
  bool Installierbar() const;
  // For a program folder the user may not write: moves the downloaded files into a folder of their own
  // below UebergabeBasis ("<version>/Dateien/" + each target path, names and modes kept) beside the
  // signed control file, its signature and the file kUpdateDatenordner, so that an administrator can
  // check and install them.
  // The folder; empty with AFehler when it could not be written.
  QString Uebergeben(QString& AFehler);
  QString UebergabeBasis;
  // Replaces the targets by the downloaded files, all or none: every target is checked and its new file
  // written beside it first, then each replaces its target in one atomic step; a failure puts back what
  // was replaced. AFehler says that nothing changed (or what could not be put back) and why. The install
  // is noted in NotizDatei (KLUpdateNotiz.h) first, so that a killed one is completed or rolled back
  // later; one an earlier run left is settled first, and Nachgeholt() says how.
  bool Installieren(QString& AFehler);
  QString NotizDatei;
  const TKLUpdateNachholung& Nachgeholt() const { return FNachgeholt; }
  // Called at the moments of an install ("bereitgestellt" after each new file beside its target,
  // "ersetzen" once all stand ready, "ersetzt" after each target replaced), where a test kills it.
  std::function<void(const char* AMoment)> Moment;
  // Tells the update server which program was updated; its answer does not matter. AWeiter ends it by
  // returning false.
  void Rueckmeldung(const QString& AProduktName, const net::ProgressFn& AWeiter = {}) const;

  net::ProgressFn DateiFortschritt;  // bytes of the current file
  std::function<bool(int ADatei, int AAnzahl)> GesamtFortschritt;

 private:
  QString Url(const QString& APfad) const;

  TKLUpdateServer FServer;
  TKLUpdateOrdner FOrdner;
  QString FVersion;
  QString FDownloadBasis;
  QString FDownloadOrdner;
  TKLUpdateInfo FInfo;
  QByteArray FSteuerdatei;  // the control file as it was signed
  QByteArray FSignatur;
  bool FAbgebrochen = false;
  TKLUpdateNachholung FNachgeholt;
};

// Path of the control file on the update server.
inline constexpr const char* kUpdateSteuerdatei = "/updates/KDQ_update.inf";
// The largest control file taken, downloaded or handed off: 1000 files fit many times.
inline constexpr qint64 kUpdateSteuerdateiMax = qint64(1) << 20;
// The hand-off's file that names the data folder of the user who made it (one line, UTF-8).
inline constexpr const char* kUpdateDatenordner = "Datenordner";

// Writes ASize bytes to AFd, continuing where the system took fewer; false with errno's value in AErrno
// (ENOSPC for a write that took nothing). Does nothing once AErrno is set.
bool UpdateDateiSchreiben(int AFd, const char* AData, qint64 ASize, int& AErrno);
