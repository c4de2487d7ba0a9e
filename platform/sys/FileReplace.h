#pragma once
// Replacing a file so that its name holds a whole file at every moment: the new content is written
// under another name in the same folder, made durable, and renamed over the old one in one step.
#include <QFile>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sys {

class PendingNote;
class HeldFolder;

// Flushes the file's content to the disk.
bool syncFile(const QString& APath);

// The guard that every writer passes: files the program has open (the data file) are never replaced
// or removed by a writer. The layer that opens them names them through this hook, since nothing here
// knows them; their SQLite journals count with them.
void setProtectedFiles(const std::function<QStringList()>& AHook);

// The German refusal when APath, given absolute, relative or through symbolic links, names a protected
// file or one of its journals (the sentence names the protected file), or when its name ends in a dot
// or a blank (other systems cannot open it); empty when APath may be written.
QString writeRefusal(const QString& APath);
// True when APath names a protected file or one of its journals (writeRefusal's first reason).
bool isProtectedFile(const QString& APath);

// The German sentence for the system error AErrno (errno) met while writing APath; it names the file and
// says what the user can do about it, never the system's English text.
QString writeErrorText(const QString& APath, int AErrno);

// What keeps the disk of APath (a file, or a folder) from taking a write: EROFS when it is mounted
// read-only, ENOSPC when (next to) no room is left, EACCES when its folder is not writable; 0 when none
// of these shows. Asked after a write failed, to say why.
int diskProblem(const QString& APath);
// True when the disk of APath is full or write-protected and a sentence of writeErrorText already named
// that of this disk in this run: a later failure of the same cause need not be told again.
bool diskProblemSaid(const QString& APath);
// writeErrorText for diskProblem(APath); empty when the disk shows none.
QString diskProblemText(const QString& APath);

// Renames ANewFile over APath in one atomic step (an existing APath is replaced) and makes the rename
// durable; the new file takes the mode, group and (where the user may) owner of the one it replaces,
// set through its own descriptor. ANewFile must be a regular file of this user with no other name: a
// link, or a file a colleague put under its name in a shared folder, is refused and nothing changes.
// Refused while another program has APath open (its mark of use, UseLock.h). AError receives the reason
// of a failure, also the guard's refusal of APath.
bool replaceFile(const QString& ANewFile, const QString& APath, QString* AError = nullptr);

// replaceFile without the guard of protected files, for the owner of a protected file that replaces it
// on purpose (the key change of the open data file); another program's use still refuses it.
bool replaceOwnFile(const QString& ANewFile, const QString& APath, QString* AError = nullptr);

// The name of the private folder in which a new APath is built: hidden, in APath's folder (so the
// rename stays on one file system) and the same for every run, so what a killed run of this user left
// is removed by the next one. Where another user's file or a link holds it, PendingFile takes a name of
// its own.
QString pendingName(const QString& APath);

// Removes what a killed run left under a pending name, when it is provably the program's own: a folder
// whose token (written into it when it was made, keyed with the user's secret) names the file built in
// it; only that file, its journals and the token go, then the empty folder. Anything else under the
// name stays: a file or link, a folder without a valid token (a colleague may have renamed one of the
// user's folders there), and whatever else a folder holds. True when nothing is left under the name.
bool removePending(const QString& APath);

// Hands the descriptor AFd (from open, -1 allowed) to AFile, which closes it from then on; where AFile
// cannot take it, it is closed here. Either way it is closed exactly once. False when AFile is not open.
bool adoptDescriptor(QFile& AFile, int AFd, QIODevice::OpenMode AMode);

// Opens the folder APath by descriptor, the whole way checked: each step is opened without following
// a link (O_NOFOLLOW), and a link on the way is followed only when root or the user owns it (anyone
// else may point his elsewhere at any moment). The descriptor, or -1 with errno; ELOOP with the link's
// path in AForeignLink where a link of another user stood on the way.
// APassOnly: the folder itself only passed too (O_PATH), for steps on names in it that need no reading
// of it (a file's lock in a folder others may only pass).
int openChosenFolder(const QString& APath, QString* AForeignLink = nullptr, bool APassOnly = false);

// The German sentence that nothing is written to AFile (AOpening: that AFile is not opened) because the
// folder of it was opened through the link AForeignLink of another user, or the errno AErrno (from
// openChosenFolder) kept it.
QString chosenFolderText(const QString& AFile, int AErrno, const QString& AForeignLink, bool AOpening = false);

// "Der Ordner … wurde beim Öffnen der Datei … umbenannt oder … ersetzt …": the folder of APath as its
// name leads there now is not the one the open (its mark, its connection) holds.
QString swappedWhileOpenedText(const QString& APath);

// Creates APath new and opens it for reading and writing: never over an existing name and never
// through a symbolic link, also not a dangling one (O_EXCL). AMode is narrowed by the umask. The
// descriptor, or -1 with errno.
int createExclusive(const QString& APath, int AMode = 0600);

// A file under construction beside its target: the guard is asked first, then the pending name is
// noted (so that what a killed run left goes at the next start) and a private folder (0700) is made
// under it, in which the file is created exclusively with mode 0600 and the target's name (an SQLite
// file opened on it keeps that mode, and so do its journals). The target's folder is opened once
// (openChosenFolder) and every create, rename and check after it goes through that descriptor; writers
// reach the file through its private folder's descriptor (path()). So a colleague who renames names in
// a shared folder without the sticky bit redirects no write: where the target's folder no longer
// stands under its name when the file is put in place, the step is refused. The folder is made new in this run and proved its own by the token it holds
// (see removePending), not by its owner: a share may show every file as its server's. A name that
// anything but the program's own leftover holds gives way to one of its own. Removed with its folder
// unless commit() put it in place; only what this program made is removed.
class PendingFile {
 public:
  // AName: the name to build under instead of pendingName(ATarget). AGuarded false: for the owner of a
  // protected file who replaces it on purpose (replaceOwnFile).
  // AFolder: the target's folder held already by a change of several steps, used instead of opening
  // it again (it must outlive this file).
  explicit PendingFile(const QString& ATarget, const QString& AName = {}, bool AGuarded = true,
                       const HeldFolder* AFolder = nullptr);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // False when the target was refused or the file could not be made; error() says why.
  bool ok() const { return !path_.isEmpty(); }
  // The file as writers open it (through the folder's descriptor where the system offers that).
  const QString& path() const { return path_; }
  const QString& target() const { return target_; }
  const QString& error() const { return error_; }
  // Makes the file durable and renames it over the target; else removes it.
  bool commit();
  // Gives the file the access rights of APath (through its own descriptor), for a new target.
  void takePermissionsOf(const QString& APath);
  // Removes the file after its writer failed; error() then says why when the disk shows a reason
  // (full, write-protected) and nothing else was said.
  void fail();
  void discard();

 private:
  QString target_;
  QString path_;
  QByteArray folder_;      // the private folder's name in the target's folder
  QByteArray name_;        // the file's name in it, the target's
  int targetFolderFd_ = -1;  // the target's folder, opened once
  QString error_;
  std::unique_ptr<PendingNote> note_;
  int fd_ = -1;
  int folderFd_ = -1;
  bool guarded_ = true;
};

// Writes APath through AWrite, which builds the file it is given: a PendingFile of APath. Only when
// AWrite succeeds is the new file made durable and renamed over APath; else it is removed and APath
// stays byte for byte as it was. AError receives the reason of a refusal or a failed rename.
bool writeReplacing(const QString& APath, const std::function<bool(const QString& APending)>& AWrite,
                    QString* AError = nullptr);

// Writes AData as the whole new content of APath through writeReplacing.
bool writeFile(const QString& APath, const QByteArray& AData, QString* AError = nullptr);

// Creates APath new and empty, readable and writable by the user alone (an SQLite file opened on it
// keeps that mode, and so do its journals). False when APath exists or cannot be made.
bool createPrivateFile(const QString& APath);

// Removes an SQLite file with the journals SQLite keeps beside it: a journal left without its file would
// otherwise be taken for the hot journal of the next file created under that name. A protected file
// stays, and so does every name this user does not own (a colleague's file in a shared folder). Looked
// at and removed through APath's folder opened once (openChosenFolder); with AInode, only while APath
// still names that file (ADevice, AInode: the one the caller made).
void removeWithJournals(const QString& APath, quint64 ADevice = 0, quint64 AInode = 0);

// The nearest folder of a path that exists, with its disk (device), taken when the path is chosen: a
// folder made later is made only below it while it is still on that disk. A stick pulled meanwhile
// leaves its mount point as a folder of the disk below, on which nothing may be made: the stick could
// no longer be mounted there.
struct FolderAnchor {
  QString folder;
  quint64 device = 0;
  bool ok() const { return !folder.isEmpty(); }
};
FolderAnchor folderAnchor(const QString& APath);

// Makes the missing folders of AFolder (makeFoldersHeld), only below AAnchor's folder and only while that
// one still lies on its disk (an anchor not given is taken now). False with a German sentence in AError
// when it is gone or on another disk now, or a folder cannot be made or is swapped on the way.
bool makeFoldersBelow(const QString& AFolder, const FolderAnchor& AAnchor, QString* AError = nullptr);

// A folder the user chose, opened once (openChosenFolder) and held for a change of several steps in it
// (a restore: the old file kept under a second name, the new one put in place, the old one put back or
// its twin removed). Every step goes through the descriptor and is refused once the folder's path no
// longer leads to the folder held: a colleague who renames names in a shared folder without the sticky
// bit redirects none of them. Names are names in this folder.
class HeldFolder {
 public:
  explicit HeldFolder(const QString& AFolder);
  ~HeldFolder();
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  // Takes AFd, the folder AFolder opened already (MadeFolders::make), and closes it.
  HeldFolder(const QString& AFolder, int AFd);

  bool ok() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // The device and inode of the folder held, to be found again by a later run; zeros when none is held.
  QPair<quint64, quint64> identity() const;
  const QString& path() const { return path_; }
  // The errno that kept the folder from being opened (ELOOP: the way leads through another's link).
  int openError() const { return errno_; }
  // Gives the descriptor up to the caller, who closes it.
  int release() { return std::exchange(fd_, -1); }
  // Why the folder could not be opened, said of the file AFile in it (AOpening: the file is not opened).
  QString error(const QString& AFile, bool AOpening = false) const;
  // True while the folder's path still leads to the folder held.
  bool stillNamed() const;
  // Whether the name AName stands in the folder held (a link counts, never followed).
  bool exists(const QString& AName) const;
  // Keeps the current content of the file AName under AKeep, which must not exist yet: a hard link
  // where the file system has them, else a durable copy. False (AKeep untouched) with errno when AKeep
  // exists, neither works, or (ELOOP) the folder's path no longer leads here.
  bool keep(const QString& AName, const QString& AKeep);
  // Removes AKeep, made by keep(), while it still holds what keep() put there and, for a hard link, the
  // file AName still holds it too (else the twin may be the only copy left). False when it stays.
  bool removeKept(const QString& AKeep, const QString& AName);
  // replaceFile for the file ANewFile onto AName, both in this folder.
  bool replace(const QString& ANewFile, const QString& AName, QString* AError = nullptr);
  // Takes a change of several files back where it was made: these act in the folder held even where
  // its path leads elsewhere by now. putBack renames AKeep, while it still holds what keep() made, over
  // AName; dropKept removes it (AName was replaced for good); removeIf removes AName while it is the
  // file of AIdentity (device, inode), one this change put there. False when nothing was done.
  bool putBack(const QString& AKeep, const QString& AName);
  bool dropKept(const QString& AKeep);
  bool removeIf(const QString& AName, const QPair<quint64, quint64>& AIdentity);

 private:
  QString path_;
  int fd_ = -1;
  int errno_ = 0;
  QString link_;
  QPair<quint64, quint64> kept_;  // device and inode of what keep() made, and of what it kept
  QPair<quint64, quint64> from_;
};

// The folders a change made on its way to a new file, each made relative to the folder above it held
// open (mkdirat), then opened without following a link and checked to be the empty folder of this user
// (on a share, of whatever owner the server shows) just made: a colleague who renames or links a name in
// a group folder meanwhile gets no folder and no file made through his swap. Each made one keeps the folder above held, so it is removed there again,
// and only while its name still holds it.
class MadeFolders {
 public:
  MadeFolders() = default;
  ~MadeFolders();
  MadeFolders(const MadeFolders&) = delete;
  MadeFolders& operator=(const MadeFolders&) = delete;

  // Opens AFolder (absolute) the whole way checked (openChosenFolder), making each of its missing folders
  // with AMode (narrowed by the umask; with AExactMode set through its descriptor, whatever the umask
  // says, the inherited set-group-ID bit kept); ABefore(path) is asked before each is
  // made (false: not made, errno kept), AMade(path, device, inode) told after. AFolder's descriptor, or
  // -1 with errno: ELOOP where a link or another folder stood or came under a name meanwhile, with the
  // other user's link in AForeignLink where one stood on the way.
  int make(const QString& AFolder, mode_t AMode, bool AExactMode, const std::function<bool(const QString&)>& ABefore = {},
           const std::function<void(const QString&, quint64, quint64)>& AMade = {}, QString* AForeignLink = nullptr);
  // The folders made, outermost first.
  QStringList paths() const;
  // Removes the folders made, innermost first, each while empty and still under its name; the paths of
  // those that stay. Afterwards none is held.
  QStringList remove();
  // Keeps the folders made (the change succeeded): none is removed, none held.
  void keep();

  // Called with a folder's path right after it was made, before it is opened (a test swaps it there);
  // where none is set, the one of setFolderMadeHook.
  std::function<void(const QString&)> madeHook;

 private:
  struct Made {
    QString path;
    int parent = -1;
    quint64 device = 0;
    quint64 inode = 0;
  };
  std::vector<Made> made_;
};

// The madeHook of every MadeFolders that has none of its own (a test swaps a folder there); {} unsets it.
void setFolderMadeHook(const std::function<void(const QString&)>& AHook);

// Makes the missing folders of AFolder as MadeFolders::make does (0777, narrowed by the umask) and keeps
// them. AFolder's descriptor, once its path still leads to it, for the caller to close; or -1 with errno
// and the German reason in AError: a link of another user on the way, a folder swapped meanwhile, a
// file under a folder's name, a missing right, a full disk.
int makeFoldersHeld(const QString& AFolder, QString* AError = nullptr);
// makeFoldersHeld with the descriptor closed: true when APath stands as a folder, reached that way.
bool makeChosenFolders(const QString& APath, QString* AError = nullptr);

// Removes the empty folder APath that an earlier, killed run made: the folder above is opened the whole
// way checked and the folder goes there, only while it is this user's and, with AInode given, the one of
// ADevice and AInode. False when it stays (not empty, not the one made, out of reach).
bool removeMadeFolder(const QString& APath, quint64 ADevice = 0, quint64 AInode = 0);

}  // namespace sys
