#include "platform/db/FileKey.h"

// The low-level SHA-1 functions copy a digest state without allocating and compress single blocks.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/crypto.h>
#include <openssl/sha.h>

#include <cstring>
#include <functional>
#include <system_error>
#include <thread>
#include <vector>

namespace db {

namespace {

constexpr int kKeyBytes = 32;
constexpr int kRounds = 64000;

// The inner and outer HMAC states after the key's pad block, taken once for all rounds.
struct HmacSha1 {
  SHA_CTX inner, outer;

  explicit HmacSha1(const QByteArray& key) {
    unsigned char block[SHA_CBLOCK] = {};
    if (key.size() > SHA_CBLOCK)
      SHA1(reinterpret_cast<const unsigned char*>(key.constData()), size_t(key.size()), block);
    else
      std::memcpy(block, key.constData(), size_t(key.size()));
    unsigned char pad[SHA_CBLOCK];
    for (int i = 0; i < SHA_CBLOCK; ++i) pad[i] = block[i] ^ 0x36;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, sizeof pad);
    for (int i = 0; i < SHA_CBLOCK; ++i) pad[i] = block[i] ^ 0x5c;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, sizeof pad);
    OPENSSL_cleanse(block, sizeof block);
    OPENSSL_cleanse(pad, sizeof pad);
  }
  ~HmacSha1() {
    OPENSSL_cleanse(&inner, sizeof inner);
    OPENSSL_cleanse(&outer, sizeof outer);
  }
  HmacSha1(const HmacSha1&) = delete;
  HmacSha1& operator=(const HmacSha1&) = delete;

  // out := HMAC(key, first || second)
  void mac(const unsigned char* first, size_t firstSize, const unsigned char* second, size_t secondSize,
           unsigned char out[SHA_DIGEST_LENGTH]) const {
    SHA_CTX c = inner;
    SHA1_Update(&c, first, firstSize);
    if (secondSize > 0) SHA1_Update(&c, second, secondSize);
    SHA1_Final(out, &c);
    c = outer;
    SHA1_Update(&c, out, SHA_DIGEST_LENGTH);
    SHA1_Final(out, &c);
    OPENSSL_cleanse(&c, sizeof c);
  }
};

// The digest held in a state's five words, big-endian as SHA-1 writes it.
void putDigest(const SHA_CTX& c, unsigned char* out) {
  const SHA_LONG h[5] = {c.h0, c.h1, c.h2, c.h3, c.h4};
  for (int i = 0; i < 5; ++i) {
    out[4 * i] = uchar(h[i] >> 24);
    out[4 * i + 1] = uchar(h[i] >> 16);
    out[4 * i + 2] = uchar(h[i] >> 8);
    out[4 * i + 3] = uchar(h[i]);
  }
}

// A 20-byte message after the pad block, padded to one block: the digest goes in front, the rest stays.
void padDigestBlock(unsigned char block[SHA_CBLOCK]) {
  std::memset(block, 0, SHA_CBLOCK);
  block[SHA_DIGEST_LENGTH] = 0x80;
  constexpr unsigned bits = (SHA_CBLOCK + SHA_DIGEST_LENGTH) * 8;  // 672
  block[SHA_CBLOCK - 2] = uchar(bits >> 8);
  block[SHA_CBLOCK - 1] = uchar(bits & 0xff);
}

// Block `index` of the output (from 1): the rounds' HMACs over the salt, xor-ed. After the first round
// every message is one digest, so each hash is one compression of a block padded once, without the
// general update and final steps (the key of a file is asked for at every open).
void pbkdf2Block(const HmacSha1& hmac, const QByteArray& salt, int rounds, quint32 index,
                 unsigned char t[SHA_DIGEST_LENGTH]) {
  const unsigned char be[4] = {uchar(index >> 24), uchar(index >> 16), uchar(index >> 8), uchar(index)};
  unsigned char inner[SHA_CBLOCK], outer[SHA_CBLOCK];
  padDigestBlock(inner);
  padDigestBlock(outer);
  hmac.mac(reinterpret_cast<const unsigned char*>(salt.constData()), size_t(salt.size()), be, sizeof be, inner);
  std::memcpy(t, inner, SHA_DIGEST_LENGTH);
  SHA_CTX c;
  for (int round = 1; round < rounds; ++round) {
    c = hmac.inner;
    SHA1_Transform(&c, inner);
    putDigest(c, outer);
    c = hmac.outer;
    SHA1_Transform(&c, outer);
    putDigest(c, inner);
    for (int i = 0; i < SHA_DIGEST_LENGTH; ++i) t[i] ^= inner[i];
  }
  OPENSSL_cleanse(&c, sizeof c);
  OPENSSL_cleanse(inner, sizeof inner);
  OPENSSL_cleanse(outer, sizeof outer);
}

}  // namespace

QByteArray pbkdf2Sha1(const QByteArray& passphrase, const QByteArray& salt, int rounds, int bytes) {
  if (rounds < 1 || bytes < 1) return {};
  const HmacSha1 hmac(passphrase);
  // The blocks are independent: a file key takes two, worked out side by side.
  const int blocks = (bytes + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH;
  std::vector<unsigned char> t(size_t(blocks) * SHA_DIGEST_LENGTH);
  std::vector<std::thread> helpers;
  for (int b = 1; b < blocks; ++b) {
    unsigned char* block = t.data() + size_t(b) * SHA_DIGEST_LENGTH;
    try {
      helpers.emplace_back(pbkdf2Block, std::cref(hmac), std::cref(salt), rounds, quint32(b + 1), block);
    } catch (const std::system_error&) {  // no thread to be had: this one does it
      pbkdf2Block(hmac, salt, rounds, quint32(b + 1), block);
    }
  }
  pbkdf2Block(hmac, salt, rounds, 1, t.data());
  for (std::thread& h : helpers) h.join();
  QByteArray out(reinterpret_cast<const char*>(t.data()), bytes);
  OPENSSL_cleanse(t.data(), t.size());
  return out;
}

bool cipherTakesAsRawKey(const QByteArray& passphrase) {
  // The cipher checks the length, the first two characters and the digits, not the closing quote.
  const qsizetype digits = passphrase.size() - 3;
  if ((digits != 2 * kKeyBytes && digits != 2 * (kKeyBytes + kFileSaltBytes)) ||
      (passphrase[0] != 'x' && passphrase[0] != 'X') || passphrase[1] != '\'')
    return false;
  for (qsizetype i = 2; i < 2 + digits; ++i) {
    const char c = passphrase[i];
    if (!(c >= '0' && c <= '9') && !((c | 0x20) >= 'a' && (c | 0x20) <= 'f')) return false;
  }
  return true;
}

QByteArray rawFileKey(const QByteArray& salt, const QByteArray& passphrase) {
  if (passphrase.isEmpty() || salt.size() != kFileSaltBytes || cipherTakesAsRawKey(passphrase)) return {};
  QByteArray key = pbkdf2Sha1(passphrase, salt, kRounds, kKeyBytes);
  // Written in place, so that no copy of the key is left behind unwiped.
  static const char digits[] = "0123456789abcdef";
  QByteArray raw(3 + 2 * kKeyBytes, Qt::Uninitialized);
  raw[0] = 'x';
  raw[1] = '\'';
  for (int i = 0; i < kKeyBytes; ++i) {
    raw[2 + 2 * i] = digits[uchar(key[i]) >> 4];
    raw[3 + 2 * i] = digits[uchar(key[i]) & 0xf];
  }
  raw[raw.size() - 1] = '\'';
  wipe(key);
  return raw;
}

void wipe(QByteArray& secret) {
  if (!secret.isEmpty()) OPENSSL_cleanse(secret.data(), size_t(secret.size()));
  secret.clear();
}

void wipe(QString& secret) {
  if (!secret.isEmpty()) OPENSSL_cleanse(secret.data(), size_t(secret.size()) * sizeof(QChar));
  secret.clear();
}

}  // namespace db
