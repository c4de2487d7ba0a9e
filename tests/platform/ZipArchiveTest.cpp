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

// A second end record written into the comment of the first named a directory of one entry to the
// check, while the reader took the real one of many entries sharing one packed entry.
TEST(ZipReader, ArchivesOfMoreThanOneEndRecordAreRefused) {
  test::TempDir dir;
  const QList<QByteArray> names = {"a.xml", "b.xml", "c.xml"};
  const QByteArray plain = test::zipSharingOneEntry(names, 1 << 20);
  const quint32 directoryAt = qFromLittleEndian<quint32>(plain.constData() + plain.size() - 6);
  const QByteArray fakeEnd = QByteArray("PK\x05\x06", 4) + test::littleEndian(0, 4) + test::littleEndian(1, 2) +
                             test::littleEndian(1, 2) + test::littleEndian(46 + names[0].size(), 4) +
                             test::littleEndian(directoryAt, 4) + test::littleEndian(0, 2);
  QFile f(dir.file("ende.zip"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(test::zipSharingOneEntry(names, 1 << 20, fakeEnd));
  f.close();
  files::ZipReader zip;
  EXPECT_FALSE(zip.open(dir.file("ende.zip")));
  EXPECT_EQ(zip.error(), "Das Archiv hat mehr als ein Verzeichnisende");
  // The same without the comment's record is refused for what it is.
  f.open(QIODevice::WriteOnly);
  f.write(plain);
  f.close();
  EXPECT_FALSE(zip.open(dir.file("ende.zip")));
  EXPECT_TRUE(zip.sharedData());
}

// Two entries of one name: one reader takes the first, another the last, so a large one could hide the
// one a program checked. Such an archive is refused, also a workbook.
TEST(ZipReader, ArchivesWithTwoEntriesOfOneNameAreRefused) {
  test::TempDir dir;
  const QString path = dir.file("doppelt.xlsx");
  ASSERT_TRUE(test::writeZip(path, {{"xl/workbook.xml", "<workbook/>"}, {"xl/workbooc.xml", "<workbook>anders</workbook>"}}));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray bytes = f.readAll();
  f.close();
  EXPECT_EQ(bytes.count("xl/workbooc.xml"), 2);
  bytes.replace("xl/workbooc.xml", "xl/workbook.xml");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  f.close();
  files::ZipReader zip;
  EXPECT_FALSE(zip.open(path));
  EXPECT_EQ(zip.error(), QStringLiteral("Das Archiv hat mehrere Einträge namens „xl/workbook.xml“"));
}

// The sizes the directory declares are checked before anything is unpacked; where they lie, unpacking
// stops at the declared size. What was passed is told: one entry's bound (naming it) or the archive's.
TEST(ZipReader, DeclaredSizesAreCheckedFirstAndLyingSizesStopAtTheBound) {
  test::TempDir dir;
  ASSERT_TRUE(test::writeZip(dir.file("drei.zip"), {{"a", QByteArray(1 << 20, '\0')}, {"b", QByteArray(1 << 20, '\0')},
                                                    {"c", QByteArray(1 << 20, '\0')}}));
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(dir.file("drei.zip")));
  EXPECT_TRUE(zip.declaredSizesWithin(3 << 20, 1 << 20));
  EXPECT_FALSE(zip.declaredSizesWithin((3 << 20) - 1));
  EXPECT_TRUE(zip.tooLarge());
  EXPECT_TRUE(zip.tooLargeEntry().isEmpty());
  EXPECT_FALSE(zip.declaredSizesWithin(3 << 20, (1 << 20) - 1));
  EXPECT_EQ(zip.tooLargeEntry(), "a");
  zip.setTotalLimit((3 << 20) - 1);
  EXPECT_FALSE(zip.checkAll(1 << 20, {}));
  EXPECT_TRUE(zip.tooLarge());
  QByteArray out;
  EXPECT_TRUE(zip.read(2, out, 1 << 20));  // nothing was unpacked by the refusal

  // Every entry declares ten bytes and holds a megabyte.
  QFile f(dir.file("drei.zip"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  for (const QByteArray& signature : {QByteArray("PK\x03\x04", 4), QByteArray("PK\x01\x02", 4)})
    for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4))
      bytes.replace(at + (signature[2] == 3 ? 22 : 24), 4, test::littleEndian(10, 4));
  f.seek(0);
  f.write(bytes);
  f.close();
  // Each read stops once the entry passes what it declared: as damaged data, not after unpacking up to
  // a bound.
  ASSERT_TRUE(zip.open(dir.file("drei.zip")));
  EXPECT_FALSE(zip.checkAll(1 << 20, {}));
  EXPECT_FALSE(zip.tooLarge());
  EXPECT_EQ(zip.error(), "Eintrag größer als im Verzeichnis angegeben");
  EXPECT_FALSE(zip.read(1, out, 1 << 20));
  EXPECT_TRUE(out.isEmpty());
}
