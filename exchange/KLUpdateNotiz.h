#pragma once
// The note of a teacher's install (TKLWebUpdate::Installieren), so that an install killed at any moment
// ends whole or not at all. It lies in the user's own data folder, never beside the targets. It names
// the version and every target first; then each line names what the install is about to make beside a
// target (a folder, the new file, a second name of the old file) before it is made, and "ersetzen" once
// every new file stands ready and durable, before the first target is replaced. The note is held
// locked while its install runs. What a killed run left is settled by the next start or the next
// install: with "ersetzen" every new file still beside its target takes its place (where one cannot,
// every target gets its old file back), without it nothing was replaced and the install is rolled
// back; either way nothing of it stays beside the targets, and the user reads which it was.

#include <QString>
#include <QStringList>

#include "exchange/KLWebUpdate.h"

// The note of this user's teacher's install: "klw-update/Installation" in the user's data folder;
// empty when there is no data folder.
QString UpdateNotizDatei();

// One running install's note, written line by line before what it names is made.
class TKLUpdateNotiz {
 public:
  TKLUpdateNotiz() = default;
  ~TKLUpdateNotiz();
  TKLUpdateNotiz(const TKLUpdateNotiz&) = delete;
  TKLUpdateNotiz& operator=(const TKLUpdateNotiz&) = delete;

  // Starts the note of the install of AVersion into the targets AZiele at APfad, held locked; false
  // with a German reason (no data folder, another install of this user runs).
  bool Anlegen(const QString& APfad, const QString& AVersion, const QStringList& AZiele, QString& AFehler);
  // AArt "ordner" (APfad a folder made for a target), "neu" (the new file beside AZiel), "alt" (the
  // second name of AZiel's old file), "nicht" (APfad turned out to be somebody else's: not to be removed).
  bool Notieren(const char* AArt, const QString& AZiel, const QString& APfad);
  // AArt "halt" (APfad: the target whose folder the install holds) or "ordnerid" (APfad: a folder it
  // made), with the folder's device and inode: the next start acts only in that very folder.
  bool NotierenKennung(const char* AArt, const QString& APfad, quint64 AGeraet, quint64 AKnoten);
  // Every new file stands ready: from here on the install is completed, never rolled back. Durable.
  bool Ersetzen();
  // The install ended whole or undone: the note goes.
  void Entfernen();

 private:
  bool Schreiben(const QByteArray& AZeile);
  QString FPfad;
  int FFd = -1;
};

// Settles the install a killed run of this user left at ANotiz (see above); nothing while that install
// still runs. Targets are taken from the note only where the names fit an install's own (the new file
// "<target>.update-…", the kept one "<target>.alt-…", a folder above a target).
TKLUpdateNachholung UpdateNotizNachholen(const QString& ANotiz);

// Marks the download folder AOrdner as one of this run, so that a later run can tell it from one a
// killed run left.
void UpdateDownloadVermerken(const QString& AOrdner);
// Removes the download folders ("Update-*") below ABasis whose run ended.
void UpdateDownloadResteEntfernen(const QString& ABasis);

// At the program's start: settles a killed install and removes the downloads of ended runs.
TKLUpdateNachholung UpdateResteBeimStart();
