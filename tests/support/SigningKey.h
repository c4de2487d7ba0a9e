#pragma once
// An Ed25519 key made for one test: signs files the way the maker's server does ("<file>.sig", the
// Base64 signature over the file's SHA-256 sum) and, while it lives, is the key downloads are checked
// against.

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <QByteArray>
#include <QFile>
#include <memory>

#include "platform/net/Signature.h"

namespace test {

class SigningKey {
 public:
  SigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}
  ~SigningKey() { EVP_PKEY_free(key_); }
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  QByteArray publicKey() const {
    unsigned char raw[32];
    size_t len = sizeof raw;
    EVP_PKEY_get_raw_public_key(key_, raw, &len);
    return QByteArray(reinterpret_cast<const char*>(raw), int(len));
  }

  // The public key as an administrator installs it.
  QByteArray publicPem() const {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, key_);
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, int(len));
    BIO_free(bio);
    return pem;
  }

  QByteArray sign(const QByteArray& digest) const {
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(ctx, sig, &len, reinterpret_cast<const unsigned char*>(digest.constData()), size_t(digest.size()));
    EVP_MD_CTX_free(ctx);
    return QByteArray(reinterpret_cast<const char*>(sig), int(len)).toBase64();
  }

  // Writes path + ".sig".
  void signFile(const QString& path) const {
    QFile f(path + QStringLiteral(".sig"));
    if (f.open(QIODevice::WriteOnly)) f.write(sign(net::sha256OfFile(path)));
  }

 private:
  EVP_PKEY* key_;
};

// Makes a key and trusts it for the test's lifetime.
class TrustedSigningKey : public SigningKey {
 public:
  TrustedSigningKey() : trust_(publicKey()) {}

 private:
  net::VerifyingKeyOverride trust_;
};

}  // namespace test
