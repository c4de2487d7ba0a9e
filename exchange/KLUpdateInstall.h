#pragma once
// Installs an update that TKLWebUpdate::Uebergeben handed off to an administrator ("klw --install-update
// <folder>", run as root). The hand-off lies in a folder its user may change, so nothing in it is taken
// on trust: the control file, its signature and the listed files are first copied into a fresh folder
// only the administrator may write, checked there (signature by a trusted key, every file's sum), and
// only then put in place. The targets are mapped from the control file by this program's own folders,
// never taken from the hand-off's layout; a hand-off holding anything else (an extra file, a link) is
// refused as a whole, and no existing folder changes its mode or owner. Every file of the hand-off is
// read as one of the hand-off: only a plain file, never through a link, never waiting, within its size.
// A refused install leaves nothing behind: neither a new file nor a folder it made. The private copies
// lie in root's own /tmp (never the caller's TMPDIR) and are read through their descriptors; SIGINT,
// SIGTERM or SIGHUP stops the install before the first file takes its place and removes what it made,
// and what a killed install left (its note in the private folder lists it) goes at the next one.

#include <QString>
#include <QStringList>
#include <functional>

#include "exchange/KLWebUpdate.h"

struct TKLUpdateInstallation {
  bool ok = false;
  QString Fehler;        // one German message, with the detail on the lines after it
  QString Version;       // the installed version
  QStringList Dateien;   // the files installed, by their target path
  // What the administrator reads: the success with version and files, or the failure.
  QString Bericht() const;
};

// Why a system call failed (errno's value), in words an administrator acts on.
QString UpdateFehlerGrund(int AErrno);

// Checks and installs the hand-off folder AOrdner (the "<version>" folder with KDQ_update.inf,
// KDQ_update.inf.sig and "Dateien/"). Nothing is installed unless everything passed.
TKLUpdateInstallation UpdateUebergabeInstallieren(const QString& AOrdner);

// The folders the installer maps the prefixes to: the folder of the running program, and the data
// folder: "Daten" beside the program in the portable edition, else the one the hand-off names in its
// file "Datenordner" (ADatenordner), which the teacher's program wrote. Nothing of the user's settings
// is read: a data-folder target is the user's business and is written with that user's rights only,
// never inside the program folder. DataDir stays empty when ADatenordner is no absolute path or holds "..".
TKLUpdateOrdner UpdateInstallOrdner(const QString& ADatenordner);

// Puts another program folder (ProgDir, ParentDir) in the place of the running program's while it
// lives, and (APrivatBasis) another folder than root's /tmp for the private copies; AMoment is called at
// the moments of an install ("signatur", "kopiert", "geprueft", "bereitgestellt", "ersetzt", and
// "entfernt" after each private copy removed), where a test interrupts it. Only the test programs make
// one: they install into a temporary root.
class UpdateInstallOrdnerOverride {
 public:
  explicit UpdateInstallOrdnerOverride(const TKLUpdateOrdner& AOrdner, const QString& APrivatBasis = {},
                                       const std::function<void(const char*)>& AMoment = {});
  ~UpdateInstallOrdnerOverride();
  UpdateInstallOrdnerOverride(const UpdateInstallOrdnerOverride&) = delete;
  UpdateInstallOrdnerOverride& operator=(const UpdateInstallOrdnerOverride&) = delete;
};
