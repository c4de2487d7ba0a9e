// Reading ZIP entries into memory: size limits, passwords per entry, damaged archives.
#include <gtest/gtest.h>

#include <zip.h>

#include <QFile>

#include "platform/files/ZipArchive.h"
#include "tests/support/PackedBytes.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFiles.h"

namespace {

QString archive(const test::TempDir& dir, const QByteArray& data, const char* password) {
  const QString path = dir.file("a.zip");
  int err = 0;
  zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_source_t* src = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
  const zip_int64_t i = zip_file_add(z, "daten.xml", src, 0);
  if (password) zip_file_set_encryption(z, zip_uint64_t(i), ZIP_EM_AES_256, password);
  zip_close(z);
  return path;
}

QByteArray hostile(const char* name) {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/hostile/") + QLatin1String(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(ZipReader, ReadsWithinTheLimitAndTheRightPasswordOnly) {
  test::TempDir dir;
  const QByteArray data(5000, 'x');
  struct Fall {
    const char* password;
    const char* typed;
    qint64 limit;
    bool ok;
    bool wrongPassword;
  } faelle[] = {
      {nullptr, "", 5000, true, false},     {nullptr, "", 4999, false, false},  {"pw", "pw", 5000, true, false},
      {"pw", "falsch", 5000, false, true},  {"pw", "", 5000, false, true},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.password ? f.password : "-") + "/" + f.typed + "/" + std::to_string(f.limit));
    files::ZipReader zip;
    ASSERT_TRUE(zip.open(archive(dir, data, f.password)));
    EXPECT_EQ(zip.encrypted(0), f.password != nullptr);
    QByteArray out;
    EXPECT_EQ(zip.read(zip.indexOf("daten.xml"), out, f.limit, f.typed), f.ok);
    EXPECT_EQ(out.size(), f.ok ? data.size() : 0);
    EXPECT_EQ(zip.wrongPassword(), f.wrongPassword);
  }
  files::ZipReader zip;
  QFile::resize(dir.file("a.zip"), 40);
  EXPECT_FALSE(zip.open(dir.file("a.zip")));
  EXPECT_FALSE(zip.error().isEmpty());
}

// Directory entries that all point at one packed entry would unpack it again for each of them: such an
// archive is refused when it is opened. The bytes unpacked from one archive are bounded in total, and
// a read that passes a bound says so (tooLarge), apart from damaged data.
TEST(ZipReader, EntriesSharingTheirDataAreRefusedAndTheTotalIsBounded) {
  test::TempDir dir;
  const auto write = [&](const QString& name, const QByteArray& data) {
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return dir.file(name);
  };
  struct Fall {
    const char* name;
    QByteArray archive;
    bool opens;
  } faelle[] = {
      {"three entries on one", test::zipSharingOneEntry({"a.xml", "b.xml", "c.xml"}, 1 << 20), false},
      {"two on one, with a comment", test::zipSharingOneEntry({"KLW_Zeugnisnoten.xml", "b.xml"}, 1000, "KLW VXNX-Datei"), false},
      {"one entry", test::zipSharingOneEntry({"a.xml"}, 1 << 20), true},
      // Found by fuzzing: the local header's signature is broken, libzip reads the entries all the same.
      {"twenty on one, its local header broken", hostile("zip-shared-entries-broken-local-header.zip"), false},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    files::ZipReader zip;
    EXPECT_EQ(zip.open(write("geteilt.zip", f.archive)), f.opens);
    EXPECT_EQ(zip.sharedData(), !f.opens);
    EXPECT_EQ(files::zipEntriesShareData(dir.file("geteilt.zip")), !f.opens);
    QByteArray out;
    if (f.opens) {
      EXPECT_TRUE(zip.read(0, out, 1 << 20));
    }
    EXPECT_EQ(out.size(), f.opens ? 1 << 20 : 0);
  }

  ASSERT_TRUE(test::writeZip(dir.file("drei.zip"), {{"a", QByteArray(1000, 'a')}, {"b", QByteArray(1000, 'b')},
                                                    {"c", QByteArray(1000, 'c')}}));
  EXPECT_FALSE(files::zipEntriesShareData(dir.file("drei.zip")));
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(dir.file("drei.zip")));
  zip.setTotalLimit(2500);
  QByteArray out;
  EXPECT_TRUE(zip.read(0, out, 1000));
  EXPECT_TRUE(zip.read(1, out, 1000));
  EXPECT_FALSE(zip.read(2, out, 1000));
  EXPECT_TRUE(zip.tooLarge());
  EXPECT_FALSE(zip.wrongPassword());
  // Opened again, the count starts anew.
  ASSERT_TRUE(zip.open(dir.file("drei.zip")));
  EXPECT_TRUE(zip.read(2, out, 1000));
  EXPECT_FALSE(zip.read(0, out, 999));
  EXPECT_TRUE(zip.tooLarge());
}
