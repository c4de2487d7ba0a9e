// Downloads, signatures and ZIP reading against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/files/Zip.h"
#include "platform/net/Signature.h"
#include "platform/net/Transfer.h"
#include "tests/support/LocalServer.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TempDir.h"
#include "tests/support/ZipFiles.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& data) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

class Net : public ::testing::Test {
 protected:
  void SetUp() override {
    server = test::LocalServer::http(root.path());
    ASSERT_TRUE(server);
  }
  QString url(const QString& name) const { return server->httpUrl() + QLatin1Char('/') + name; }

  test::TempDir root;
  test::TempDir local;
  std::unique_ptr<test::LocalServer> server;
};

TEST_F(Net, DownloadArrivesWholeOrNotAtAll) {
  const QByteArray data(300000, 'x');
  writeAll(root.file("datei.bin"), data);
  const QString target = local.file("datei.bin");

  net::TransferResult r = net::download(url("datei.bin"), target);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(readAll(target), data);

  // A missing file is told apart from other failures and leaves nothing behind.
  r = net::download(url("fehlt.bin"), local.file("fehlt.bin"));
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.notFound);
  EXPECT_FALSE(QFile::exists(local.file("fehlt.bin")));
  EXPECT_FALSE(QFile::exists(local.file("fehlt.bin.part")));

  // Cancelled from the progress callback: no file under the name, an older one stays untouched.
  int calls = 0;
  r = net::download(url("datei.bin"), target, [&](qint64, qint64) { return ++calls < 2; });
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(readAll(target), data);
  r = net::download(url("datei.bin"), local.file("neu.bin"), [](qint64, qint64) { return false; });
  EXPECT_TRUE(r.cancelled);
  EXPECT_FALSE(QFile::exists(local.file("neu.bin")));

  // Above the size limit.
  r = net::download(url("datei.bin"), local.file("gross.bin"), {}, 1000);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFile::exists(local.file("gross.bin")));

  // No server on the port.
  r = net::download(QStringLiteral("http://127.0.0.1:1/x"), local.file("x"));
  EXPECT_TRUE(r.connectFailed);
  // Only HTTP and HTTPS.
  r = net::download(QStringLiteral("file:///etc/hostname"), local.file("y"));
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(QFile::exists(local.file("y")));
}

TEST_F(Net, SignedDownloadsAreCheckedAgainstTheTrustedKey) {
  test::TrustedSigningKey key;
  test::SigningKey fremd;
  writeAll(root.file("gut.zip"), "gute Daten");
  key.signFile(root.file("gut.zip"));
  writeAll(root.file("verändert.zip"), "Original");
  key.signFile(root.file("verändert.zip"));
  writeAll(root.file("verändert.zip"), "Original, nachher verändert");
  writeAll(root.file("fremd.zip"), "Daten");
  fremd.signFile(root.file("fremd.zip"));
  writeAll(root.file("ohne.zip"), "Daten");
  writeAll(root.file("kaputt.zip"), "Daten");
  writeAll(root.file("kaputt.zip.sig"), "kein base64 ###");

  struct Case {
    const char* name;
    bool valid;
  };
  for (const Case& c : {Case{"gut.zip", true}, Case{"verändert.zip", false}, Case{"fremd.zip", false},
                        Case{"ohne.zip", false}, Case{"kaputt.zip", false}}) {
    const QString target = local.file(QString::fromUtf8(c.name));
    const net::SignedDownload r = net::downloadSigned(url(QString::fromUtf8(c.name)), target);
    EXPECT_TRUE(r.transfer.ok) << c.name;
    EXPECT_EQ(r.ok(), c.valid) << c.name;
    // What fails the check is not left lying around; the signature file never is.
    EXPECT_EQ(QFile::exists(target), c.valid) << c.name;
    EXPECT_FALSE(QFile::exists(target + ".sig")) << c.name;
  }
}

TEST(NetSignature, BuiltInKeyIsUsedWithoutOverride) {
  test::SigningKey key;
  const QByteArray digest(32, 'a');
  EXPECT_TRUE(net::verifyDigest(digest, key.sign(digest), key.publicKey()));
  EXPECT_FALSE(net::verifyDigest(QByteArray(32, 'b'), key.sign(digest), key.publicKey()));
  const QByteArray builtIn = net::updateVerifyingKey();
  EXPECT_EQ(builtIn.size(), 32);
  {
    net::VerifyingKeyOverride trust(key.publicKey());
    EXPECT_EQ(net::updateVerifyingKey(), key.publicKey());
  }
  EXPECT_EQ(net::updateVerifyingKey(), builtIn);
  EXPECT_FALSE(net::verifyDigest(digest, key.sign(digest), builtIn));
}

TEST(Zip, ExtractsByMaskFlatAndNeverOutsideTheFolder) {
  test::TempDir dir;
  const QString archive = dir.file("a.zip");
  ASSERT_TRUE(test::writeZip(archive, {{"Ordner/Zeugnis_GS.vxz", "vxz"},
                                       {"liste.FR3", "fr3"},
                                       {"../../boese.vxz", "böse"},
                                       {"Ordner/..", "x"},
                                       {"Zeugniskopf.stv", "kopf"},
                                       {"readme.txt", "text"}}));
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(archive));
  EXPECT_EQ(zip.firstEntry(), "Ordner/Zeugnis_GS.vxz");
  EXPECT_FALSE(zip.isEncrypted(zip.firstEntry()));
  EXPECT_TRUE(zip.contains("zeugniskopf.STV"));
  EXPECT_FALSE(zip.contains("Briefkopf.stv"));
  const QString out = dir.file("aus");
  QDir().mkpath(out);
  QStringList written = zip.extract({"*.VXZ", "*.fr3"}, out);
  written.sort();
  EXPECT_EQ(written, (QStringList{out + "/Zeugnis_GS.vxz", out + "/boese.vxz", out + "/liste.FR3"}));
  EXPECT_EQ(readAll(out + "/boese.vxz"), "böse");
  EXPECT_FALSE(QFile::exists(dir.file("boese.vxz")));
  // Entries above the limit are skipped.
  EXPECT_TRUE(zip.extract({"*.txt"}, out, 2).isEmpty());

  // A damaged archive does not open.
  QFile f(archive);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  f.seek(f.size() / 2);
  f.write("XXXXXXXXXXXXXXXXXXXX");
  f.close();
  files::ZipReader damaged;
  QString error;
  EXPECT_FALSE(damaged.open(archive, &error) && damaged.canRead(damaged.firstEntry()));
}

TEST(Zip, EncryptedEntriesNeedTheRightPassword) {
  test::TempDir dir;
  const QString archive = dir.file("geheim.zip");
  ASSERT_TRUE(test::writeZip(archive, {{"Zeugnis.vxz", QByteArray(5000, 'z')}}, "Kennwort"));
  files::ZipReader zip;
  ASSERT_TRUE(zip.open(archive));
  EXPECT_TRUE(zip.isEncrypted("Zeugnis.vxz"));
  EXPECT_FALSE(zip.canRead("Zeugnis.vxz"));
  zip.setPassword("falsch");
  EXPECT_FALSE(zip.canRead("Zeugnis.vxz"));
  EXPECT_TRUE(zip.extract({"*.vxz"}, dir.path()).isEmpty());
  zip.setPassword("Kennwort");
  EXPECT_TRUE(zip.canRead("Zeugnis.vxz"));
  EXPECT_EQ(zip.extract({"*.vxz"}, dir.path()).size(), 1);
  EXPECT_EQ(readAll(dir.file("Zeugnis.vxz")), QByteArray(5000, 'z'));
}

}  // namespace
