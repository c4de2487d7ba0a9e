// Reading ZIP entries into memory: size limits, passwords per entry, damaged archives.
#include <gtest/gtest.h>

#include <zip.h>

#include <QFile>

#include "platform/files/ZipArchive.h"
#include "tests/support/TempDir.h"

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
