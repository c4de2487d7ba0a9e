// Downloads and signatures against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QLocale>
#include <QFile>
#include <QProcess>

#include "platform/net/Signature.h"
#include "platform/net/Transfer.h"
#include "tests/support/LocalServer.h"
#include "tests/support/SigningKey.h"
#include "tests/support/SmallDisk.h"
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

// What a failed download is told by: the connection broke, the server was not reached, the server does
// not have the file, the signature is missing or does not match.
TEST_F(Net, FailuresSayWhatHappened) {
  struct Case {
    const char* name;
    QString url;
    net::Failure failure;
    const char* text;
  };
  // A server with a certificate of the test's own, which no authority vouches for.
  QProcess openssl;
  openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                            "-keyout", local.file("key.pem"), "-out", local.file("cert.pem"), "-days", "1", "-subj",
                            "/CN=127.0.0.1"});
  ASSERT_TRUE(openssl.waitForFinished(30000) && openssl.exitCode() == 0) << openssl.readAllStandardError().toStdString();
  const auto tls = test::LocalServer::https(root.path(), local.file("cert.pem"), local.file("key.pem"));
  ASSERT_TRUE(tls);
  writeAll(root.file("formulare.zip"), "Daten");
  // Sent on from the plain server to the one whose certificate fails: that one is named.
  writeAll(root.file("weiter.zip.weiter"), (tls->httpsUrl() + "/formulare.zip").toUtf8());
  const net::StallTimeOverride stall(2);
  const std::vector<Case> cases{
      {"Zertifikat", tls->httpsUrl() + "/formulare.zip", net::Failure::Certificate,
       "Das Zertifikat des Servers 127.0.0.1:%2 wurde nicht anerkannt: Dieser Rechner vertraut ihm nicht"},
      {"Zertifikat nach Weiterleitung", url("weiter.zip"), net::Failure::Certificate,
       "Das Zertifikat des Servers 127.0.0.1:%2 wurde nicht anerkannt: Dieser Rechner vertraut ihm nicht"},
      {"keine Antwort", url("stockt/formulare.zip"), net::Failure::TimedOut,
       "Der Server 127.0.0.1:%1 hat beim Download von „formulare.zip“ nicht rechtzeitig geantwortet."},
      {"abgelehnt", url("verboten/formulare.zip"), net::Failure::Refused,
       "Der Server 127.0.0.1:%1 hat die Datei „formulare.zip“ nicht herausgegeben (HTTP 403)."},
      {"Verbindung abgebrochen", url("abbruch/formulare.zip"), net::Failure::Broken,
       "Die Verbindung zum Server 127.0.0.1:%1 ist während des Downloads von „formulare.zip“ abgebrochen"},
      {"Server nicht erreicht", "http://127.0.0.1:1/formulare.zip", net::Failure::NotReached,
       "Der Server 127.0.0.1:1 war nicht zu erreichen"},
      {"Datei fehlt", url("fehlt.zip"), net::Failure::NotFound,
       "Der Server 127.0.0.1:%1 hat die Datei „fehlt.zip“ nicht (HTTP 404)."},
  };
  for (const Case& c : cases) {
    const net::TransferResult r = net::download(c.url, local.file("x.zip"));
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.failure, c.failure) << c.name;
    const QString expected =
        QString::fromUtf8(c.text).replace("%1", QString::number(server->port())).replace("%2", QString::number(tls->port()));
    EXPECT_TRUE(r.failureText(c.url).contains(expected)) << c.name << ": " << r.failureText(c.url).toStdString();
    // One German sentence; libcurl's English words at most on a line of their own below it.
    const QStringList lines = r.failureText(c.url).split('\n');
    EXPECT_LE(lines.size(), 2) << c.name;
    if (lines.size() == 2) {
      EXPECT_FALSE(lines.first().contains(r.error)) << c.name;
      EXPECT_EQ(lines.at(1), "Technische Angabe: " + r.error) << c.name;
    }
    EXPECT_FALSE(QFile::exists(local.file("x.zip"))) << c.name;
    // The address was right: an untrusted certificate sends the administrator to the guide, not to the address.
    EXPECT_FALSE(r.failureText(c.url).contains("Bitte prüfen Sie die Adresse")) << c.name;
    if (c.failure == net::Failure::Certificate) {
      EXPECT_TRUE(r.failureText(c.url).contains("im Abschnitt „HTTPS: the server's certificate“")) << c.name;
    }
  }

  // A file beyond what the caller allows names the limit.
  const net::TransferResult gross = net::download(url("formulare.zip"), local.file("x.zip"), {}, 4);
  EXPECT_EQ(gross.failure, net::Failure::TooLarge);
  EXPECT_EQ(gross.failureText(url("formulare.zip")),
            QString("Die Datei „formulare.zip“ auf dem Server 127.0.0.1:%1 ist größer als erlaubt (höchstens 4 Bytes).")
                .arg(server->port()));

  test::TrustedSigningKey key;
  writeAll(root.file("ohne.zip"), "Daten");
  writeAll(root.file("verändert.zip"), "Original");
  key.signFile(root.file("verändert.zip"));
  writeAll(root.file("verändert.zip"), "verändert");
  net::SignedDownload r = net::downloadSigned(url("ohne.zip"), local.file("ohne.zip"));
  EXPECT_TRUE(r.signatureMissing);
  EXPECT_EQ(r.failureText(), "Der Server hat zu „ohne.zip“ keine Signatur („ohne.zip.sig“).");
  r = net::downloadSigned(url("verändert.zip"), local.file("verändert.zip"));
  EXPECT_FALSE(r.signatureMissing);
  EXPECT_TRUE(r.failureText().startsWith("Die Signatur von „verändert.zip“ passt nicht")) << r.failureText().toStdString();
  // A broken connection while the signature comes is a broken connection, not a bad signature.
  writeAll(root.file("gut.zip"), "Daten");
  key.signFile(root.file("gut.zip"));
  writeAll(root.file("gut.zip.sig.abbruch"), "");
  r = net::downloadSigned(url("gut.zip"), local.file("gut.zip"));
  EXPECT_EQ(r.transfer.failure, net::Failure::Broken);
  EXPECT_TRUE(r.failureText().contains("„gut.zip.sig“ abgebrochen")) << r.failureText().toStdString();
  EXPECT_FALSE(QFile::exists(local.file("gut.zip")));
}

// A server that sends no length (chunked) is held to every limit by what arrives, and one whose
// redirects never end is named as such, not as a broken connection.
TEST_F(Net, LimitsHoldWithoutALengthAndEndlessRedirectsAreNamed) {
  writeAll(root.file("gross.bin"), QByteArray(300000, 'x'));
  writeAll(root.file("klein.bin"), QByteArray(1000, 'k'));
  qint64 hoechstens = 0;
  const net::ProgressFn mitzaehlen = [&](qint64 done, qint64) {
    hoechstens = qMax(hoechstens, done);
    return true;
  };
  net::TransferResult r = net::download(url("ohnelaenge/gross.bin"), local.file("gross.bin"), mitzaehlen, 65536);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, net::Failure::TooLarge);
  EXPECT_EQ(r.failureText(url("ohnelaenge/gross.bin")),
            QString("Die Datei „gross.bin“ auf dem Server 127.0.0.1:%1 ist größer als erlaubt (höchstens 64 KB).")
                .arg(server->port()));
  // Stopped at the limit, not after the whole file.
  EXPECT_LT(hoechstens, 300000);
  EXPECT_FALSE(QFile::exists(local.file("gross.bin")));
  EXPECT_FALSE(QFile::exists(local.file("gross.bin.part")));
  r = net::download(url("ohnelaenge/klein.bin"), local.file("klein.bin"), {}, 65536);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(readAll(local.file("klein.bin")), QByteArray(1000, 'k'));

  // A signature far beyond its 4 KB: refused for its size, not as a signature that does not fit.
  test::TrustedSigningKey key;
  writeAll(root.file("gut.zip"), "Daten");
  writeAll(root.file("gut.zip.sig"), QByteArray(10 << 20, 'A'));
  const net::SignedDownload s = net::downloadSigned(url("ohnelaenge/gut.zip"), local.file("gut.zip"));
  EXPECT_EQ(s.transfer.failure, net::Failure::TooLarge);
  EXPECT_TRUE(s.failureText().contains(
      QString("„gut.zip.sig“ auf dem Server 127.0.0.1:%1 ist größer als erlaubt (höchstens 4 KB)").arg(server->port())))
      << s.failureText().toStdString();
  EXPECT_FALSE(QFile::exists(local.file("gut.zip")));

  r = net::download(url("kreis/x.zip"), local.file("x.zip"));
  EXPECT_EQ(r.failure, net::Failure::Redirects);
  const QStringList lines = r.failureText(url("kreis/x.zip")).split('\n');
  EXPECT_EQ(lines.first(), QString("Der Server 127.0.0.1:%1 leitet den Download von „x.zip“ immer wieder weiter, ohne "
                                   "die Datei zu liefern (mehr als 5 Weiterleitungen). Bitte lassen Sie die Einrichtung "
                                   "des Servers prüfen.")
                               .arg(server->port()));
  EXPECT_EQ(lines.size(), 2);
  EXPECT_FALSE(QFile::exists(local.file("x.zip")));
}

// A download that does not arrive whole never takes the place of the good file under its name: the
// server sends less than it announced, stalls and is cancelled meanwhile, or the disk fills up while
// the last part is written. One without a length that the server ends by closing arrives whole, its
// progress told without a total.
TEST_F(Net, AnIncompleteDownloadNeverReplacesAGoodFile) {
  writeAll(root.file("formulare.zip"), QByteArray(1000, 'n'));
  const QString target = local.file("formulare.zip");
  writeAll(target, "gut");

  net::TransferResult r = net::download(url("abbruch/formulare.zip"), target);
  EXPECT_EQ(r.failure, net::Failure::Broken);
  EXPECT_EQ(readAll(target), "gut");

  // The progress keeps coming while the server sends nothing, so the window's cancel button works.
  const net::StallTimeOverride stall(60);
  int whileStalled = 0;
  r = net::download(url("stockt/formulare.zip"), target, [&](qint64 done, qint64 total) {
    EXPECT_EQ(total, done > 0 ? 2000 : total);
    if (done == 10) ++whileStalled;
    return whileStalled < 3;
  });
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.failure, net::Failure::Cancelled);
  EXPECT_EQ(readAll(target), "gut");

  qint64 lastDone = 0, maxTotal = 0;
  r = net::download(url("bisende/formulare.zip"), local.file("ohne.zip"), [&](qint64 done, qint64 total) {
    EXPECT_GE(done, lastDone);
    lastDone = done;
    maxTotal = qMax(maxTotal, total);
    return true;
  });
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(readAll(local.file("ohne.zip")), QByteArray(1000, 'n'));
  EXPECT_EQ(maxTotal, 0);

  test::SmallDisk disk(1 << 20);
  if (!disk.ok()) GTEST_SKIP() << "no small disk can be mounted here";
  const QString onDisk = disk.file("formulare.zip");
  writeAll(onDisk, "gut");
  ASSERT_TRUE(disk.fill(0));
  r = net::download(url("formulare.zip"), onDisk);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, net::Failure::Local);
  // The full disk is named, with the folder the file was to go to.
  EXPECT_TRUE(r.failureText(url("formulare.zip"))
                  .startsWith(QString("Die Datei „formulare.zip“ konnte nicht gespeichert werden: Der Datenträger mit "
                                      "dem Ordner „%1“ ist voll.")
                                  .arg(disk.path())))
      << r.failureText(url("formulare.zip")).toStdString();
  EXPECT_EQ(readAll(onDisk), "gut");
  EXPECT_FALSE(QFile::exists(onDisk + ".part"));
}

// A certificate of an authority the machine trusts that has expired is said as expired, with the day
// it expired, not as one the machine does not trust.
TEST_F(Net, AnExpiredCertificateIsSaidAsExpiredSinceItsDay) {
  const auto openssl = [](const QStringList& AArgs) {
    QProcess p;
    p.start("openssl", AArgs);
    const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
    EXPECT_TRUE(ok) << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
  };
  const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
  openssl(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", local.file("ca.key"), "-out", local.file("ca.pem"), "-days", "30", "-subj", "/CN=Testbehoerde"});
  openssl(QStringList{"req"} + ec + QStringList{"-keyout", local.file("key.pem"), "-out", local.file("server.csr"), "-subj", "/CN=127.0.0.1"});
  writeAll(local.file("san.ext"), "subjectAltName=IP:127.0.0.1\n");
  // Valid from now until a day ago: expired at once.
  openssl({"x509", "-req", "-in", local.file("server.csr"), "-CA", local.file("ca.pem"), "-CAkey", local.file("ca.key"),
           "-CAcreateserial", "-out", local.file("cert.pem"), "-days", "-1", "-extfile", local.file("san.ext")});
  const QString ende = openssl({"x509", "-in", local.file("cert.pem"), "-noout", "-enddate"}).trimmed();
  QDateTime abgelaufen = QLocale::c().toDateTime(ende.mid(QString("notAfter=").size()).simplified(), "MMM d HH:mm:ss yyyy 'GMT'");
  ASSERT_TRUE(abgelaufen.isValid()) << ende.toStdString();
  const auto tls = test::LocalServer::https(root.path(), local.file("cert.pem"), local.file("key.pem"));
  ASSERT_TRUE(tls);
  writeAll(root.file("formulare.zip"), "Daten");
  const net::TrustedAuthorityOverride trust(local.file("ca.pem"));
  const QString address = tls->httpsUrl() + "/formulare.zip";
  const net::TransferResult r = net::download(address, local.file("x.zip"));
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, net::Failure::Certificate);
  const QString text = r.failureText(address);
  EXPECT_TRUE(text.startsWith(QString("Das Zertifikat des Servers 127.0.0.1:%1 ist seit dem %2 abgelaufen; es wurde keine "
                                      "Verbindung aufgebaut.")
                                  .arg(tls->port())
                                  .arg(abgelaufen.date().toString("dd.MM.yyyy"))))
      << text.toStdString();
  EXPECT_FALSE(text.contains("vertraut")) << text.toStdString();
  EXPECT_FALSE(QFile::exists(local.file("x.zip")));
}

// A finished download takes the old file's place in one rename: at no moment is the name gone, so a
// rename that fails leaves the good file.
TEST_F(Net, ANewDownloadReplacesTheOldFileWithoutRemovingItFirst) {
  writeAll(root.file("formulare.zip"), "neu");
  const QString target = local.file("formulare.zip");
  writeAll(target, "gut");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(local.path()).constData(), IN_DELETE), 0);
  const net::TransferResult r = net::download(url("formulare.zip"), target);
  ASSERT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(readAll(target), "neu");
  QStringList removed;
  alignas(inotify_event) char buffer[4096];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
      removed << QString::fromUtf8(reinterpret_cast<inotify_event*>(p)->name);
  ::close(watch);
  EXPECT_FALSE(removed.contains("formulare.zip")) << removed.join(", ").toStdString();
}

// Keys an administrator placed in the machine's key folder are trusted only while no one else could
// have changed them; a refusal names each key file that was ignored, and why.
TEST_F(Net, KeysOfTheAdministratorsFolderAreTrustedOnlyWhenHeldByTheirOwner) {
  test::SigningKey admin;
  writeAll(root.file("schule.zip"), "Formulare der Schule");
  admin.signFile(root.file("schule.zip"));
  const uint me = uint(::getuid());
  struct Case {
    const char* name;
    std::function<void(const QString& folder)> prepare;
    uint owner;
    bool trusted;
    QString detail;  // in the refusal, after the folder's path
  };
  const auto pem = [&](const QString& folder) { writeAll(folder + "/schule.pem", admin.publicPem()); };
  const std::vector<Case> cases{
      {"im Ordner", pem, me, true, {}},
      {"anderer Besitzer", pem, me + 1, false, "“ wurde nicht beachtet: Er ist nicht Eigentum des vorgesehenen Benutzers."},
      {"Schlüsseldatei von allen beschreibbar",
       [&](const QString& f) {
         pem(f);
         QFile::setPermissions(f + "/schule.pem", QFile::Permissions(0x6666));
       },
       me, false, "/schule.pem“ wurde nicht beachtet: Die Datei ist für alle beschreibbar."},
      {"Schlüsseldatei von einer Gruppe beschreibbar",
       [&](const QString& f) {
         pem(f);
         QFile::setPermissions(f + "/schule.pem", QFile::Permissions(0x6644) | QFile::WriteGroup);
       },
       me, false, "/schule.pem“ wurde nicht beachtet: Die Datei ist für eine Gruppe beschreibbar."},
      {"Ordner von allen beschreibbar",
       [&](const QString& f) {
         pem(f);
         QFile::setPermissions(f, QFile::Permissions(0x7777));
       },
       me, false, "“ wurde nicht beachtet: Er ist für alle beschreibbar."},
      {"Verweis auf eine andere Datei",
       [&](const QString& f) {
         pem(f + "/woanders");
         QFile::link(f + "/woanders/schule.pem", f + "/schule.pem");
       },
       me, false, "/schule.pem“ wurde nicht beachtet: Die Datei ist ein Verweis (symbolischer Link)."},
      {"kein PEM", [&](const QString& f) { writeAll(f + "/schule.pem", admin.publicKey().toBase64()); }, me, false,
       "/schule.pem“ wurde nicht beachtet: Die Datei ist kein öffentlicher Ed25519-Schlüssel im PEM-Format."},
      {"andere Endung", [&](const QString& f) { writeAll(f + "/schule.pub", admin.publicPem()); }, me, false,
       "“ liegt kein Schlüssel (*.pem)."},
  };
  int i = 0;
  for (const Case& c : cases) {
    const QString folder = local.file(QStringLiteral("schluessel%1").arg(++i));
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::Permissions(0x7755));
    c.prepare(folder);
    net::TrustedKeyFolderOverride machine(folder, c.owner);
    const net::SignedDownload r = net::downloadSigned(url("schule.zip"), local.file("schule.zip"));
    EXPECT_EQ(r.ok(), c.trusted) << c.name;
    if (c.trusted) continue;
    EXPECT_TRUE(r.failureText().contains(folder + c.detail)) << c.name << ": " << r.failureText().toStdString();
    EXPECT_TRUE(r.failureText().contains("Geprüft mit: der eingebaute Schlüssel.")) << c.name;
    // A key the machine would not trust is what to mend: its cause comes before the refusal.
    EXPECT_EQ(r.failureText().startsWith("Die Signatur"), QString(c.name) == "andere Endung")
        << c.name << ": " << r.failureText().toStdString();
    // Beside a key named with its cause, nothing claims the folder holds none.
    EXPECT_EQ(r.failureText().contains("liegt kein"), QString(c.name) == "andere Endung")
        << c.name << ": " << r.failureText().toStdString();
  }
  // Without the test's folder the machine's own is read, and it holds no test key.
  EXPECT_FALSE(net::downloadSigned(url("schule.zip"), local.file("schule.zip")).ok());
  EXPECT_EQ(net::publicKeyFromPem(admin.publicPem()), admin.publicKey());

  // A good key beside an ignored one: both are named.
  const QString folder = local.file("beide");
  QDir().mkpath(folder);
  QFile::setPermissions(folder, QFile::Permissions(0x7755));
  test::SigningKey anderer;
  writeAll(folder + "/anderer.pem", anderer.publicPem());
  writeAll(folder + "/alt.pem", admin.publicPem());
  QFile::setPermissions(folder + "/alt.pem", QFile::Permissions(0x6666));
  net::TrustedKeyFolderOverride machine(folder, me);
  const QString text = net::downloadSigned(url("schule.zip"), local.file("schule.zip")).failureText();
  EXPECT_TRUE(text.contains("Geprüft mit: der eingebaute Schlüssel, „" + folder + "/anderer.pem“.")) << text.toStdString();
  EXPECT_TRUE(text.contains(folder + "/alt.pem“ wurde nicht beachtet: Die Datei ist für alle beschreibbar.")) << text.toStdString();
}

}  // namespace
