#include "platform/net/Signature.h"

#include <openssl/evp.h>

#include <QCryptographicHash>
#include <QFile>

namespace net {

namespace {

// The maker's release key (public part only).
const unsigned char kBuiltInKey[32] = {0x9a, 0x26, 0x00, 0x29, 0x5d, 0xa5, 0xfa, 0xcb, 0xa0, 0x40, 0xcb,
                                       0x90, 0xdf, 0xc3, 0x54, 0x00, 0xf7, 0xbd, 0xc6, 0xdf, 0xcf, 0x4d,
                                       0xc4, 0x93, 0x85, 0x34, 0x22, 0xe4, 0x35, 0x66, 0xc8, 0x07};

QByteArray& overrideKey() {
  static QByteArray key;
  return key;
}

}  // namespace

QByteArray sha256OfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&f)) return {};
  return hash.result();
}

bool verifyDigest(const QByteArray& digest, const QByteArray& signatureBase64, const QByteArray& publicKey) {
  const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 64 || publicKey.size() != 32 || digest.size() != 32) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
  if (!key) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = false;
  if (ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1)
    ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(decoded.decoded.constData()), 64,
                          reinterpret_cast<const unsigned char*>(digest.constData()), size_t(digest.size())) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(key);
  return ok;
}

QByteArray updateVerifyingKey() {
  if (!overrideKey().isEmpty()) return overrideKey();
  return QByteArray(reinterpret_cast<const char*>(kBuiltInKey), sizeof kBuiltInKey);
}

bool verifyFileSignature(const QString& path, const QByteArray& signatureBase64) {
  const QByteArray digest = sha256OfFile(path);
  return !digest.isEmpty() && verifyDigest(digest, signatureBase64, updateVerifyingKey());
}

VerifyingKeyOverride::VerifyingKeyOverride(const QByteArray& publicKey) : previous_(overrideKey()) {
  overrideKey() = publicKey;
}

VerifyingKeyOverride::~VerifyingKeyOverride() { overrideKey() = previous_; }

}  // namespace net

namespace net {

SignedDownload downloadSigned(const QString& url, const QString& localFile, const ProgressFn& progress) {
  SignedDownload r;
  r.transfer = download(url, localFile, progress);
  if (!r.transfer.ok) return r;
  const QString sigFile = localFile + QStringLiteral(".sig");
  const TransferResult sig = download(url + QStringLiteral(".sig"), sigFile, progress, 4096);
  if (sig.cancelled) r.transfer = sig;
  QFile f(sigFile);
  if (sig.ok && f.open(QIODevice::ReadOnly)) r.signatureValid = verifyFileSignature(localFile, f.readAll());
  f.close();
  QFile::remove(sigFile);
  if (!r.ok()) QFile::remove(localFile);
  return r;
}

}  // namespace net
