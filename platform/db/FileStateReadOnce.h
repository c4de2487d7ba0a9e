#pragma once
// The checks of one step ask the share once. Whether the file is as this program left it (its first
// bytes, size and last change, Connection::asLeft) is read by name, and on a share each read costs
// round trips: a close asks it for its settings, then for its mark, then for its message.
#include <QString>

namespace db {

class Connection;

// While it lives, the file's state that AConnection's checks read by name is read once on this thread
// and reused. Read anew once this program noted the file anew (after its own commit); a commit's own
// check never reuses it (it reads under SQLite's locks, through its handle). Nested ones share the
// outer one's reading.
class FileStateReadOnce {
 public:
  explicit FileStateReadOnce(const Connection& AConnection);
  ~FileStateReadOnce();
  FileStateReadOnce(const FileStateReadOnce&) = delete;
  FileStateReadOnce& operator=(const FileStateReadOnce&) = delete;

 private:
  bool own_ = false;
};

// The disk of the file at APath is there and gives the file's first bytes to a read of its own, from the
// disk and not from the system's cache: a stick pulled while its mount stays answers neither.
bool fileReads(const QString& APath);

}  // namespace db
