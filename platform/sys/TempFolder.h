#pragma once
// The program's own folder inside the shared temporary folder, readable only by the user.

#include <QString>

namespace sys {

// QDir::tempPath() + "/" + name, created with mode 0700 when missing (an existing one of the user is
// made private). When that name is taken by another user or is a link, the folder gets the user id
// appended ("name-1000") instead. Returns the path without trailing separator; empty when neither is
// the user's own private folder, reached through folders nobody else may change (noTempFolderText then
// says why): a step that needs it is not done.
QString privateTempFolder(const QString& name);

// Drops TMPDIR from the environment when the folder it names may be changed by somebody else than
// this user and root (root's program started with a teacher's environment): the program's and Qt's
// temporary folders (Qt's runtime folder without XDG_RUNTIME_DIR among them) then go below the
// system's. Called at the start, before anything asks for a temporary folder.
void dropForeignTempDir();

// privateTempFolder for the program's own folder: noTempFolderText of an empty folder names its
// problem, whatever other folders were asked for since.
QString programTempFolder(const QString& name);

// Why APath is not a private folder of this user (given whole, not relative; nobody else may write in
// it, not a link, reached through folders only root or the user may change); empty when it is.
QString privateFolderProblem(const QString& APath);

// The German sentence that a step needing the private temporary folder AFolder is not done: why it is
// not the user's private one (for an empty one, why programTempFolder found none); empty when it is.
QString noTempFolderText(const QString& AFolder);

// Makes APath a folder of this user with mode 0700: made new, or one of the user's that stands there
// (not a link) made private. False else, also for a relative path.
bool ensurePrivateFolder(const QString& APath);

// Removes the folder APath with what it holds: never through a link (a link in it goes as a link),
// never onto another disk, only what this user owns, and only while the name still holds the folder
// emptied. False when anything stays (also when APath is a link, another user's or relative).
bool removeOwnTree(const QString& APath);

// The folder of one run of the program inside a private folder, "<prefix><process id>": made with mode
// 0700 when first asked for, removed with its content when the object ends. Making the object removes
// the folders that runs ended without cleaning up left behind; those of running processes stay.
class RunFolder {
 public:
  RunFolder(const QString& parent, const QString& prefix);
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Makes the folder when needed; empty when it cannot be made.
  QString path();
  // Empty while the folder is not made.
  const QString& currentPath() const { return path_; }
  void remove();

 private:
  QString parent_;
  QString prefix_;
  QString path_;
};

// A file that is built beside its target (a new copy, a re-keyed or exported file) is noted in the
// user's data folder while the note lives, so that what a killed run left behind, perhaps an
// unencrypted copy, is removed at the next start whichever data file that run opens.
class PendingNote {
 public:
  explicit PendingNote(const QString& path);
  ~PendingNote();
  PendingNote(const PendingNote&) = delete;
  PendingNote& operator=(const PendingNote&) = delete;
  // The file could not be removed when its step ended (its stick was pulled, its share dropped): the
  // note outlives this object, and the next sweep (removeLeftPendingFiles) removes the file once its
  // folder is back.
  void keep();

 private:
  QString note_;
};

// The folder of the notes ("klw-unfertig" in the user's data folder, mode 0700).
QString pendingNotesFolder();

// The user's secret (32 random bytes, made at first use in the notes folder, readable by the user
// alone) with which the program marks the folders it makes as its own; empty when there is none.
QByteArray leftoverKey();

// Removes the noted files, with their SQLite journals, of runs that ended without forgetting them, and
// those kept (PendingNote::keep); notes of running processes stay, and so do notes of files whose
// folder is out of reach now (a stick not put back yet).
void removeLeftPendingFiles();

}  // namespace sys
