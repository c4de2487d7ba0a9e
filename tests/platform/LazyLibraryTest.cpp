#include "platform/sys/LazyLibrary.h"
#include "platform/sys/Module.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <iostream>

// Declared for its type only: no library defines it.
extern "C" int klw_nirgends_definiert(int);

namespace {

constexpr char kListVariable[] = "KLW_TEST_LIST_LIBRARIES";

struct Zlib : sys::LazyLibrary {
  explicit Zlib(const char* ASoname = "libz.so.1") : LazyLibrary(ASoname) {}
  KLW_LAZY_FUNCTION(zlibVersion);
};

struct ZlibAndOneMore : Zlib {
  KLW_LAZY_FUNCTION(klw_nirgends_definiert);
};

}  // namespace

TEST(LazyLibrary, CallsTheFunctionsItFoundByTheirHeadersTypes) {
  const Zlib z;
  ASSERT_TRUE(z.loaded()) << z.failureText().toStdString();
  EXPECT_TRUE(z.failureText().isEmpty());
  EXPECT_STREQ(z.zlibVersion(), ::zlibVersion());
}

TEST(LazyLibrary, AMissingLibraryOrFunctionIsNamed) {
  const Zlib missing("libklw-gibt-es-nicht.so.9");
  EXPECT_FALSE(missing.loaded());
  EXPECT_EQ(missing.zlibVersion, nullptr);
  EXPECT_TRUE(missing.failureText().contains("libklw-gibt-es-nicht.so.9")) << missing.failureText().toStdString();
  const ZlibAndOneMore partial;
  EXPECT_FALSE(partial.loaded());
  EXPECT_TRUE(partial.failureText().contains("libz.so.1")) << partial.failureText().toStdString();
  EXPECT_TRUE(partial.failureText().contains("klw_nirgends_definiert")) << partial.failureText().toStdString();
}

TEST(LazyLibrary, AMissingModuleIsNamed) {
  QString failure;
  EXPECT_EQ(sys::openModule("libklw_gibt-es-nicht.so", "klw_nirgends_definiert", &failure), nullptr);
  EXPECT_TRUE(failure.contains("libklw_gibt-es-nicht.so")) << failure.toStdString();
  EXPECT_TRUE(failure.contains("installieren Sie das Programm neu")) << failure.toStdString();
}

// What only some features need is not mapped by a start: this test program, started again, lists the
// libraries it has mapped before it does anything. (The test programs link libzip, libxlsxwriter,
// libtiff and libcups themselves to make and check files.)
TEST(LazyLibrary, AStartMapsNoneOfTheLibrariesOnlySomeFeaturesNeed) {
  QProcess other;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kListVariable, QStringLiteral("1"));
  other.setProcessEnvironment(env);
  other.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LazyLibraryOther.ListsItsLibraries"});
  ASSERT_TRUE(other.waitForFinished(120000));
  const QString maps = QString::fromUtf8(other.readAllStandardOutput());
  ASSERT_TRUE(maps.contains("libQt6Core.so.6")) << maps.toStdString();
  for (const char* library : {"libcurl.so", "libsane.so", "libhpdf", "libmariadb.so", "libfreexl.so", "libwmf",
                              "libv4l2.so", "libQt6Multimedia.so", "libklw_media.so", "libQt6Charts.so",
                              "libQt6OpenGL", "libklw_chart.so"})
    EXPECT_FALSE(maps.contains(QLatin1String(library))) << library;
}

// Not a test of its own: the started program of the test above.
TEST(LazyLibraryOther, ListsItsLibraries) {
  if (qEnvironmentVariableIsEmpty(kListVariable)) GTEST_SKIP() << "runs only as the program the test above starts";
  QFile maps(QStringLiteral("/proc/self/maps"));
  ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
  std::cout << maps.readAll().toStdString() << std::flush;
}
