#pragma once
// The mark of a file in use: while a program has a data file open for writing it keeps a small hidden
// file beside it that names the user, the machine, the process and since when. Another program reads it
// before it opens the file, and every replace of the file asks it, so two programs never write into one
// file unknowingly, also where the share passes no file locks between machines.
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/sys/FolderId.h"

class QTimer;

namespace sys {

// Who holds a file, as its mark says.
struct UseLockHolder {
  QString user;      // login name
  QString fullName;  // the user's name where the system knows it
  QString host;      // the machine's name
  QDateTime since;   // local time
  qint64 pid = 0;
  bool sameMachine = false;  // the mark was left on this machine (and since its last start)
  bool ours = false;         // this process holds it
  bool stale = false;        // same machine, and the process that left it has ended
  // The holder locks the file itself (it opened the file under another name, a hard link): its program
  // runs, so the file cannot be taken over. Its mark is in the folder elsewhere where the file says so.
  bool running = false;
  QString elsewhere;
  // A reader at another computer: its last sign of life (ReaderMark::refresh); invalid for others.
  QDateTime seen;
  // Its program has closed the file. It had taken the file over from a program that may still run
  // (at another computer) and left its mark there as a sign for that one; it holds nothing.
  bool released = false;
  // Which mark this is (every byte of it): a take-over the user confirmed takes this one only.
  QByteArray mark;
  // "Anna Müller (mueller)", or the login alone.
  QString who() const;
};

// The name of APath's mark: hidden, in the folder of the file itself (a link or another spelling of
// the path leads to the same mark). A name too long to carry the mark's additions is shortened and
// completed by a checksum of the whole name.
QString useLockName(const QString& APath);

// "Sie steht in der versteckten Datei ".S.klwkd.benutzt" im Ordner "/srv/schule"." For an
// administrator who has to remove a mark nobody else can.
QString useLockFileText(const QString& APath);

// The holder named in APath's mark; nothing when there is none. A mark that cannot be read names
// nobody and counts as one from another machine.
std::optional<UseLockHolder> useLockHolder(const QString& APath);

// "Die Datei "X" wird seit 14.12.2026, 13:05 Uhr von Anna Müller (mueller) auf buero-pc benutzt."
// Plain text.
QString useLockText(const QString& APath, const UseLockHolder& AHolder);

// Why APath must not be replaced now: another program (alive, or on another machine, where nobody here
// can tell) holds its mark. Empty when nobody else does.
QString inUseRefusal(const QString& APath);

// The programs that have APath open only to read, as their reader marks say (ReaderMark): those of
// programs that ended, or from before their machine's last start, those of another computer not
// refreshed for kReaderValidSeconds (a program there that crashed), and marks nobody can read are
// passed over, and so is this process's own.
QList<UseLockHolder> useLockReaders(const QString& APath);

// "Die Datei "X" ist seit 14.12.2026, 13:05 Uhr von Anna Müller (mueller) auf buero-pc
// schreibgeschützt geöffnet." for each reader; empty when there is none. Plain text.
QString readersText(const QString& APath);

// A reader mark is refreshed this often while its program runs; one of another computer (where nobody
// can ask whether its program still runs) counts this long after its last refresh. Marks of earlier
// builds, which were never refreshed, count as before.
constexpr int kReaderRefreshSeconds = 60;
constexpr int kReaderValidSeconds = 600;

// The mark of a program that has a file open only to read: a small hidden file of its own beside the
// file's mark, so that a restore or a key change can say who still looks at the old file. It never
// keeps a file from opening: where the folder takes none, there is none.
class ReaderMark {
 public:
  ReaderMark();
  ~ReaderMark();
  ReaderMark(const ReaderMark&) = delete;
  ReaderMark& operator=(const ReaderMark&) = delete;

  // AFolder: the folder the file was opened in (db::Connection::folderId); no mark where the mark's
  // folder is another, or is reached through another user's link.
  void take(const QString& APath, const FolderId& AFolder = {});
  // Removes the mark, only while it is still the one this program wrote.
  void release();
  bool held() const { return !path_.isEmpty(); }
  // Renews the mark's last change (written again where it went): a sign that its program still runs.
  // A timer of the program's event loop calls it every kReaderRefreshSeconds while the mark is held.
  void refresh();

 private:
  QString path_;
  QByteArray token_;
  QByteArray text_;  // as written at the take: a mark written again still says since when
  std::unique_ptr<QTimer> timer_;
};

// While one lives, this process takes and sees no lock on a data file itself, only its marks: a test's
// stand-in for a program at another computer on a share that passes no locks between machines. Never
// constructed by the program.
class NoFileLocks {
 public:
  NoFileLocks();
  ~NoFileLocks();
  NoFileLocks(const NoFileLocks&) = delete;
  NoFileLocks& operator=(const NoFileLocks&) = delete;
};

// While one lives, AStep runs in every UseLock::take at the moment the file's lock is taken (its folder
// held, the file not yet opened): a test's stand-in for a colleague who renames a folder on the way
// then. Never constructed by the program.
class LockStepHook {
 public:
  explicit LockStepHook(std::function<void()> AStep);
  ~LockStepHook();
  LockStepHook(const LockStepHook&) = delete;
  LockStepHook& operator=(const LockStepHook&) = delete;
};

// While one lives, this process notes the machine's starts that its marks name (so that a mark of an
// earlier start counts as stale) in AFile instead of the machine's own place. Never constructed by the
// program.
class StartRecordOverride {
 public:
  explicit StartRecordOverride(const QString& AFile);
  ~StartRecordOverride();
  StartRecordOverride(const StartRecordOverride&) = delete;
  StartRecordOverride& operator=(const StartRecordOverride&) = delete;

 private:
  QString before_;
};

// This process's hold on a file's mark. A process holds one mark per file however often it takes it;
// the mark goes when the last hold is released (or the process ends: then the next program finds it
// stale and takes it over).
class UseLock {
 public:
  enum class Result {
    Taken,        // this process holds the mark now
    HeldByOther,  // another program holds it; the holder says who
    NotPossible,  // no mark can be written there (a write-protected folder or disk)
    NoMark,       // the folder takes files but no mark for this one now (a full disk, a stale mark of
                  // another user that cannot be removed, a take-over whose own mark cannot be written)
    Refused,      // the file is not to be opened at all: its folder is reached through another user's
                  // link, or was swapped while it was looked at; nothing is held
    // For these, AWhy says why. Where the file itself could be locked (NotPossible, NoMark), that lock
    // is kept (held() is true): a program reaching the file through a disk that passes locks is told;
    // release() gives it back. Only where mayWriteUnmarked() says so may the user write without a mark.
  };

  UseLock() = default;
  ~UseLock() { release(); }
  UseLock(const UseLock&) = delete;
  UseLock& operator=(const UseLock&) = delete;
  UseLock(UseLock&& other) noexcept : path_(std::exchange(other.path_, QString())) {}
  UseLock& operator=(UseLock&& other) noexcept;

  // Takes APath's mark in APath's folder as the user named it, reached through no other user's link:
  // where that folder is not the one the file's real path leads to (a colleague renamed a folder on the
  // way meanwhile) nothing is kept, and the result is NoMark with AWhy saying so. A stale mark of this machine, and a released one, is taken over; another
  // program's mark only with ATakeOver (the user confirmed that the program it names no longer runs),
  // and with AConfirmed (UseLockHolder::mark of what the user saw) only that very mark: one that stands
  // there now instead is another program's, whose holder AHolder receives, as for a mark that stays
  // another program's. Of several programs taking over one stale mark at once, one gets it; the others
  // find it held.
  //
  // Marks are never removed where a program may still believe it holds the file: a mark that took over
  // a running program's (or descends from one that did) is left at the release as a released mark
  // naming its last holder, so that the program it was taken from learns at its next save that it lost
  // the file, also when its share shows it the file's size and time as they were (sshfs caches them).
  Result take(const QString& APath, bool ATakeOver = false, UseLockHolder* AHolder = nullptr,
              QString* AWhy = nullptr, const QByteArray& AConfirmed = {});
  // Whether the mark this lock holds is still this process's. False when another program took it over
  // meanwhile (a user chose to work in the file anyway): AHolder receives who holds it now (or held it
  // last, from a released mark). A mark that vanished from a reachable folder is written again where
  // nobody else has one and AUntouched (when given) says nobody else wrote into the file meanwhile;
  // else another program held it and has left already, and AHolder names nobody. On a share, whose
  // sizes and times may lag behind the server's, AUntouched proves nothing: a vanished mark there
  // counts as lost. Held without a mark (mayWriteUnmarked), the mark is written as soon as it can be;
  // another program's mark that stands there since (not the stale one seen at the take) means another
  // program writes beside this one: false, and AHolder names it. True when nothing is held, or the
  // folder is out of reach (then the file is too).
  bool stillHeld(UseLockHolder* AHolder = nullptr, const std::function<bool()>& AUntouched = {});
  // Gives the hold back; the mark goes with the last hold of this process, and only while it is still
  // this process's.
  void release();
  bool held() const { return !path_.isEmpty(); }
  // The folder the mark was taken in (held by descriptor since); nothing while none is held. The file
  // is opened in that folder only (db::Connection::requireFolder).
  FolderId folderId() const;
  // Held without a mark (NoMark), yet the file's lock reaches every program that can reach the file: a
  // local disk of this computer, the lock taken, and no other program's mark standing but a stale one.
  // Writing then keeps that lock, and every commit (stillHeld) writes the mark as soon as it can. False
  // everywhere else: on a share the lock stays on this computer, and a mark of a program that may run
  // (a take-over whose own mark could not be written) still holds the file.
  bool mayWriteUnmarked() const;

 private:
  Result takeMark(const QString& APath, bool ATakeOver, UseLockHolder* AHolder, QString* AWhy,
                  const QByteArray& AConfirmed);
  QString path_;  // the mark's name while held
};

// Whether APath lies on a share or a FUSE disk: its sizes, times and cached pages may be those this
// computer remembers rather than the server's, and no file lock passes between computers there.
bool onShare(const QString& APath);

}  // namespace sys
