/*
 * Checks that the database file key is derived by PBKDF2 with HMAC-SHA1 exactly as OpenSSL derives
 * it, and that a Connection opens encrypted files through that derived raw key. rawFileKey takes
 * the first 16 bytes of a file as the salt and returns an x'hex' key string. When it cannot derive
 * a key it returns an empty string, and the passphrase goes to the cipher unchanged. The last test
 * sends passphrases shaped like raw keys through creating, reopening and changeKey.
 */
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

#include <QFile>

#include "platform/db/Connection.h"
#include "platform/db/FileKey.h"
#include "tests/platform/DbTestSupport.h"

namespace {

class DbFileKey : public test::DbTest {};

// Reference derivation through OpenSSL. The call returns 1 on success, so a failed call also fails
// the test, and out keeps its zero bytes.
QByteArray opensslPbkdf2(const QByteArray& pass, const QByteArray& salt, int rounds, int bytes) {
  QByteArray out(bytes, '\0');
  EXPECT_EQ(PKCS5_PBKDF2_HMAC_SHA1(pass.constData(), int(pass.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                                   int(salt.size()), rounds, bytes, reinterpret_cast<unsigned char*>(out.data())),
            1);
  return out;
}

TEST_F(DbFileKey, DerivesWhatTheCryptoLibraryDerives) {
  struct Case {
    QByteArray pass, salt;
    int rounds, bytes;
  };
  const QByteArray lang = QString("Schlüssel-").repeated(10).toUtf8();  // longer than a SHA-1 block
  // The cases cover an empty passphrase, an empty salt, a single round and a passphrase exactly as
  // long as a SHA-1 block. They also cover 45 output bytes, which need three 20-byte HMAC blocks
  // with the last one cut to 5 bytes.
  for (const Case& c : {Case{"geheim", "0123456789abcdef", 64000, 32}, Case{"Grüße", "salz", 1, 20},
                        Case{"", "0123456789abcdef", 2, 32}, Case{lang, "", 1000, 45},
                        Case{QByteArray(64, 'k'), "\x00\x01\xff", 3, 64}}) {
    SCOPED_TRACE(c.pass.toStdString() + " " + std::to_string(c.rounds) + " " + std::to_string(c.bytes));
    EXPECT_EQ(db::pbkdf2Sha1(c.pass, c.salt, c.rounds, c.bytes), opensslPbkdf2(c.pass, c.salt, c.rounds, c.bytes));
  }
  // Zero rounds yields an empty key instead of a derived one.
  EXPECT_TRUE(db::pbkdf2Sha1("geheim", "salz", 0, 32).isEmpty());
}

TEST_F(DbFileKey, TheRawKeyOpensTheFileAsThePassphraseDoes) {
  const QString pass = QString("Kennwort mit Ümlaut ").repeated(5);
  makeFile(path, pass, "CREATE TABLE T (Name TEXT); INSERT INTO T VALUES ('Müller')");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The salt is the first 16 bytes of the file the cipher wrote.
  const QByteArray salt = file.read(16);
  const QByteArray raw = db::rawFileKey(salt, pass.toUtf8());
  // The expected raw key is 64000 rounds and 32 bytes, written as lowercase hex inside x'...'.
  EXPECT_EQ(raw, "x'" + opensslPbkdf2(pass.toUtf8(), salt, 64000, 32).toHex() + "'");

  // The cipher itself reads the file with it.
  sqlite3* db = nullptr;
  // Opening through the bare library with the raw key shows that the key alone unlocks the file,
  // without the Connection's own handling.
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_key(db, raw.constData(), int(raw.size())), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM T", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close_v2(db);

  ASSERT_TRUE(conn.open(path, pass));
  EXPECT_EQ(scalar("SELECT Name FROM T").toString(), "Müller");
  conn.close();
  // Dropping the last character of the passphrase gives another key, and the open fails with code
  // 26.
  EXPECT_FALSE(conn.open(path, pass.chopped(1)));
  EXPECT_EQ(conn.lastErrorCode(), 26);
}

TEST_F(DbFileKey, AFileWithoutASaltLeavesTheDerivationToTheCipher) {
  // Only a salt of exactly 16 bytes is used; salts of 0, 4 and 17 bytes all give an empty key.
  for (const QByteArray& salt : {QByteArray(), QByteArray("kurz"), QByteArray(17, 's')})
    EXPECT_TRUE(db::rawFileKey(salt, "geheim").isEmpty()) << salt.size();
  // An empty passphrase also gives an empty key, even with a proper salt.
  EXPECT_TRUE(db::rawFileKey("0123456789abcdef", "").isEmpty());

  // Files the cipher has not salted yet still open (as new ones) with the passphrase.
  for (const QByteArray& content : {QByteArray("kurz"), QByteArray()}) {
    conn.close();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
    f.close();
    // The empty file can be created as new because the third open argument allows creating. The
    // 4-byte file cannot be opened.
    if (content.isEmpty()) {
      EXPECT_TRUE(conn.open(path, "geheim", true)) << conn.lastErrorMessage().toStdString();
      EXPECT_TRUE(conn.exec(QStringLiteral("CREATE TABLE T (Name TEXT)")));
    } else {
      EXPECT_FALSE(conn.open(path, "geheim"));
    }
  }
  // Salted now: it opens through the derived key.
  conn.close();
  // The create above wrote a salted header, so from here the derived key is used and a wrong
  // passphrase fails.
  EXPECT_TRUE(conn.open(path, "geheim"));
  EXPECT_FALSE(conn.open(path, "falsch"));
}

TEST_F(DbFileKey, EveryPassphraseOpensTheFileItMadeAlsoOnesShapedLikeARawKey) {
  const QByteArray hex64 = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
  const QByteArray salt = "0f0e0d0c0b0a09080706050403020100";
  struct Case {
    QByteArray pass;
    bool raw;  // the cipher takes it as its raw key
  };
  // raw marks what cipherTakesAsRawKey should report. Hex after x' or X' counts, also when
  // followed by more hex or by another character instead of the closing quote. Too few digits, a
  // non-hex digit or another prefix does not count.
  for (const Case& c : {Case{"x'" + hex64 + "'", true}, Case{"X'" + hex64.toUpper() + "'", true},
                        Case{"x'" + hex64 + salt + "'", true}, Case{"x'" + hex64 + "Z", true},
                        Case{"x'" + hex64.chopped(1) + "'", false}, Case{"x'" + hex64.chopped(1) + "g'", false},
                        Case{"y'" + hex64 + "'", false}, Case{db::randomScratchKey().toUtf8(), true},
                        Case{"Grüße aus Chemnitz", false}}) {
    SCOPED_TRACE(c.pass.toStdString());
    // Whatever this reports, the rest of the loop must open the file with the same passphrase.
    EXPECT_EQ(db::cipherTakesAsRawKey(c.pass), c.raw);
    const QString pass = QString::fromUtf8(c.pass);
    QFile::remove(path);
    makeFile(path, pass, "CREATE TABLE T (Name TEXT); INSERT INTO T VALUES ('Müller')");
    ASSERT_TRUE(conn.open(path, pass)) << conn.lastErrorMessage().toStdString();
    EXPECT_EQ(scalar("SELECT Name FROM T").toString(), "Müller");
    conn.close();
    // A different raw-shaped key must not open the file, which shows the passphrase was not
    // ignored.
    EXPECT_FALSE(conn.open(path, "x'" + hex64.left(62) + "ab'"));
    EXPECT_EQ(conn.lastErrorCode(), 26);

    // Given as the new password of a file that exists, it opens it afterwards too.
    QFile::remove(path);
    makeFile(path, "alt", "CREATE TABLE T (Name TEXT); INSERT INTO T VALUES ('Becker')");
    ASSERT_TRUE(conn.open(path, "alt"));
    // changeKey with this passphrase must leave the file openable by it afterwards.
    ASSERT_TRUE(conn.changeKey(pass)) << conn.lastErrorMessage().toStdString();
    conn.close();
    ASSERT_TRUE(conn.open(path, pass)) << conn.lastErrorMessage().toStdString();
    EXPECT_EQ(scalar("SELECT Name FROM T").toString(), "Becker");
    conn.close();
  }
}

}  // namespace
