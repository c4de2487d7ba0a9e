#pragma once
// What every fuzz target shares: a headless application for Qt's text and picture code, and the
// input written to a file for readers that take a path.
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

namespace fuzz {

inline void initApplication() {
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication* app = new QGuiApplication(argc, argv);
  (void)app;
}

inline QByteArray bytes(const uint8_t* data, size_t size) {
  return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

// The input as a file of the given name in a folder of this process.
inline QString asFile(const uint8_t* data, size_t size, const QString& name) {
  static QTemporaryDir dir;
  const QString path = dir.filePath(name);
  QFile f(path);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(reinterpret_cast<const char*>(data), qint64(size));
  return path;
}

}  // namespace fuzz

// For targets whose reader needs Qt's fonts, text layout or picture plugins.
#define KLW_FUZZ_WITH_APPLICATION()                 \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    fuzz::initApplication();                        \
    return 0;                                       \
  }
