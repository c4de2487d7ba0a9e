#pragma once
// Signatures of downloads: an Ed25519 signature over the SHA-256 sum of a file, kept beside it on the
// server as "<name>.sig" (the 64 signature bytes in Base64). Checked against the maker's public key
// that is built into the program; nothing read at run time (file, setting, environment) can change it.

#include <QByteArray>
#include <QString>

namespace net {

// The SHA-256 sum of a file; empty when it cannot be read.
QByteArray sha256OfFile(const QString& path);

// True when signatureBase64 is a valid signature of the digest under the raw 32-byte Ed25519 key.
bool verifyDigest(const QByteArray& digest, const QByteArray& signatureBase64, const QByteArray& publicKey);

// The key downloads are checked against: the built-in one, unless a test replaced it.
QByteArray updateVerifyingKey();

// True when the file's SHA-256 sum carries a valid signature under updateVerifyingKey().
bool verifyFileSignature(const QString& path, const QByteArray& signatureBase64);

// Replaces the verifying key while it lives. Only the test programs make one: they sign with a key
// made at test time and hold no private key of the maker.
class VerifyingKeyOverride {
 public:
  explicit VerifyingKeyOverride(const QByteArray& publicKey);
  ~VerifyingKeyOverride();
  VerifyingKeyOverride(const VerifyingKeyOverride&) = delete;
  VerifyingKeyOverride& operator=(const VerifyingKeyOverride&) = delete;

 private:
  QByteArray previous_;
};

}  // namespace net

#include "platform/net/Transfer.h"

namespace net {

// Downloads url into localFile and url + ".sig" beside it, and checks the signature. A file whose
// signature is missing or wrong is removed again: signatureValid false with transfer.ok true.
struct SignedDownload {
  TransferResult transfer;
  bool signatureValid = false;
  bool ok() const { return transfer.ok && signatureValid; }
};
SignedDownload downloadSigned(const QString& url, const QString& localFile, const ProgressFn& progress = {});

}  // namespace net
