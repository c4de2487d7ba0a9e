/*
 * Writes and checks the "scheme$iterations$salt$hash" text: hashPassword draws a random salt and
 * derives the hash, and verifyPassword splits the text, bounds the count, decodes salt and hash,
 * derives again and compares in constant time.
 */
#include "platform/sys/PasswordHash.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>
#include <QStringList>

namespace sys {

namespace {

const QLatin1String kScheme("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// A stored text comes from a data file that anyone may have written: bound the work it can demand.
constexpr int kMaxIterations = 10'000'000;

// An empty result marks an OpenSSL failure, which callers treat as no hash or no match, since a
// successful derivation always yields 32 bytes.
QByteArray derive(const QString& password, const QByteArray& salt, int iterations) {
  const QByteArray pw = password.toUtf8();
  QByteArray out(kHashBytes, Qt::Uninitialized);
  if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                        int(salt.size()), iterations, EVP_sha256(), kHashBytes,
                        reinterpret_cast<unsigned char*>(out.data())) != 1)
    return {};
  return out;
}

bool sameBytes(const QByteArray& a, const QByteArray& b) {
  // Sizes are compared first because CRYPTO_memcmp needs equal lengths; only the contents are
  // compared in constant time.
  return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

}  // namespace

QString hashPassword(const QString& password, int iterations) {
  if (iterations < 1 || iterations > kMaxIterations) return {};
  QByteArray salt(kSaltBytes, Qt::Uninitialized);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return {};
  const QByteArray hash = derive(password, salt, iterations);
  if (hash.isEmpty()) return {};
  return kScheme + QLatin1Char('$') + QString::number(iterations) + QLatin1Char('$') +
         QString::fromLatin1(salt.toBase64()) + QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool isPasswordHash(const QString& stored) { return stored.startsWith(kScheme + QLatin1Char('$')); }

bool verifyPassword(const QString& password, const QString& stored) {
  if (!isPasswordHash(stored)) return sameBytes(password.toUtf8(), stored.toUtf8());
  const QStringList parts = stored.split(QLatin1Char('$'));
  // Base64 never holds '$', so a well-formed text splits into exactly four parts: scheme, count,
  // salt and hash.
  if (parts.size() != 4) return false;
  bool ok = false;
  const int iterations = parts[1].toInt(&ok);
  // The same bound as in hashPassword, applied before any work: a count of 20000000 is refused
  // here without hashing.
  if (!ok || iterations < 1 || iterations > kMaxIterations) return false;
  const auto decode = [](const QString& text, QByteArray& out) {
    const auto r = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    out = r.decoded;
    // An empty salt or hash counts as malformed, so an empty stored hash can never match.
    return r.decodingStatus == QByteArray::Base64DecodingStatus::Ok && !out.isEmpty();
  };
  QByteArray salt, expected;
  if (!decode(parts[2], salt) || !decode(parts[3], expected)) return false;
  const QByteArray actual = derive(password, salt, iterations);
  return !actual.isEmpty() && sameBytes(actual, expected);
}

}  // namespace sys
