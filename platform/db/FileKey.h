#pragma once
// The key of an encrypted data file, derived here as the cipher derives it from the passphrase
// (PBKDF2-HMAC-SHA1 over the salt in the file's first 16 bytes, 64,000 rounds, 32 bytes) and handed to
// it as a raw key. The derivation is the same; it only keeps each round's HMAC pad states instead of
// setting up and freeing two digest contexts per round as the crypto library's PBKDF2 does, which
// made that half of the time of every open, and works out the key's two blocks side by side.

#include <QByteArray>
#include <QString>

namespace db {

// PBKDF2-HMAC-SHA1 of passphrase and salt; empty when rounds or bytes are below 1.
QByteArray pbkdf2Sha1(const QByteArray& passphrase, const QByteArray& salt, int rounds, int bytes);

// The file's first 16 bytes, its salt. Empty when the file holds no salt yet (new, empty or shorter)
// or cannot be read.
constexpr int kFileSaltBytes = 16;

// The cipher takes a passphrase of the form x'<64 or 96 hex digits> (any last character, "X" too) as
// its raw key (and salt), wherever it is given: when a file is made, opened or attached. Such a
// passphrase is handed over as it stands, so that it opens the file it made.
bool cipherTakesAsRawKey(const QByteArray& passphrase);

// "x'<64 hex digits>'" for sqlite3_key: the key of a file with this salt under the passphrase. Empty
// without a whole salt or passphrase, or for a passphrase the cipher takes as a raw key: the cipher
// then derives or takes the key itself.
QByteArray rawFileKey(const QByteArray& salt, const QByteArray& passphrase);

// Overwrites the bytes of a secret before it is freed.
void wipe(QByteArray& secret);
void wipe(QString& secret);

}  // namespace db
