// Downloads and signatures against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/net/Signature.h"
#include "platform/net/Transfer.h"
#include "tests/support/LocalServer.h"
#include "tests/support/SigningKey.h"
#include "tests/support/TempDir.h"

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

}  // namespace
