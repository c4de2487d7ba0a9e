#pragma once
// Changes the key of an SQLite file: adds, changes or removes its encryption. The data are exported
// into a new file in a private folder beside the old one (ATTACH with the key as a bound parameter, sqlcipher_export), the
// new file is checked to open with the new key, and only then it replaces the old one by an atomic
// rename. Any failure leaves the old file as it was, readable with the old key.
#include <QString>
#include <atomic>
#include <functional>

#include "platform/sys/FileReplace.h"

namespace db {

class Connection;

class FileKeyChange {
 public:
  FileKeyChange(const QString& path, const QString& oldKey, const QString& newKey);
  ~FileKeyChange();
  FileKeyChange(const FileKeyChange&) = delete;
  FileKeyChange& operator=(const FileKeyChange&) = delete;

  // Called with the checked new file just before it replaces the old one; false stops the change there.
  std::function<bool(const QString& newFile)> beforeReplace;

  bool run();
  int errorCode() const { return errorCode_; }  // SQLite result code
  QString errorMessage() const { return errorMessage_; }
  // The German sentence when the failure lay with the file or its disk (Connection::fileProblem).
  QString fileProblem() const { return fileProblem_; }

 private:
  bool exportTo(const QString& target);
  bool check(const QString& target);
  bool replaceWith(sys::PendingFile& ABuilt);
  bool fail(int code, const QString& message);
  bool fail(const Connection& connection);

  QString path_;
  QString oldKey_;
  QString newKey_;
  int objectCount_ = 0;  // entries of sqlite_master in the old file
  qint64 userVersion_ = 0;
  int errorCode_ = 0;
  QString errorMessage_;
  QString fileProblem_;
};

// Removes what an interrupted change of path's key left beside it: the new file, unencrypted when the
// key was being removed, and its journals, from the folders the change made (sys::removePending: only
// what the program proves its own). Only for a time when no change of that file runs.
void removeKeyChangeLeftovers(const QString& path);

// How far a copy is, and its stop: read and set from another thread while the copy runs.
struct CopyProgress {
  std::atomic<int> percent{0};      // of the whole copy with its checks, 0 to 100
  std::atomic<bool> cancel{false};  // the copy stops soon, fails and leaves nothing behind
  bool cancelled() const { return cancel.load(); }
};

// Copies the SQLite file APath (opened with AKey) to ATarget with the same key, through SQLite inside one
// read transaction, so that a program writing to APath meanwhile neither tears the copy nor puts rows
// into it that it has not committed. The copy is built under another name beside ATarget (0600 while
// it is built), must pass PRAGMA integrity_check and then replaces ATarget; a failed or cancelled copy
// is removed. AProgress, when given, follows the copy and can stop it. A missing target folder is made
// only below AChosen (taken when the target was chosen) while that one is still on its disk.
bool copyDatabaseFile(const QString& APath, const QString& AKey, const QString& ATarget, QString* AError = nullptr,
                      CopyProgress* AProgress = nullptr, const sys::FolderAnchor& AChosen = {});

// The open file is broken: empty, cut inside a page, or a page fails SQLite's quick check. A copy or a
// key change of a file emptied or cut while it was open would pass the damage on as a good file. A
// lock held by another program is no sign of damage. Failed reads reach the connection's error handler.
bool readsBroken(Connection& AOpen);
// The disk fails to give some place of the open main file (a stick whose cells went bad): every byte
// is read once as it lies there, through the connection's own handle (a descriptor of its own, closed
// again, would drop every lock of this process on the file).
bool readFails(Connection& AOpen);

// The one sentence that refuses such a file: "<ANoun> "name" ist leer, gekürzt oder beschädigt; " and
// what was therefore not done.
QString brokenFileText(const QString& ANoun, const QString& APath, const QString& ANotDone);

// Short form; error receives code and message when given.
bool changeFileKey(const QString& path, const QString& oldKey, const QString& newKey,
                   int* errorCode = nullptr, QString* errorMessage = nullptr);

}  // namespace db
