#pragma once
// A temporary folder per test, removed afterwards.
#include <QDir>
#include <QTemporaryDir>

namespace test {

class TempDir {
 public:
  TempDir() = default;
  QString path() const { return dir_.path(); }
  QString file(const QString& name) const { return QDir(dir_.path()).filePath(name); }

 private:
  QTemporaryDir dir_;
};

// Path of a fixture in tests/data.
inline QString dataFile(const QString& name) { return QDir(QStringLiteral(KLW_TEST_DATA_DIR)).filePath(name); }

}  // namespace test
