#pragma once
// Signatures of downloads: an Ed25519 signature over the SHA-256 sum of a file, kept beside it on the
// server as "<name>.sig" (the 64 signature bytes in Base64). Checked against the maker's public key
// built into the program and the keys an administrator placed in the machine's key folder
// (kTrustedKeyFolder, PEM public keys "*.pem"). That folder, its parents and its key files must belong
// to root and be writable by nobody else; a key anywhere else (user settings, environment, a folder the
// user may write) is never trusted.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace net {

// The SHA-256 sum of a file; empty when it cannot be read.
QByteArray sha256OfFile(const QString& path);

// True when signatureBase64 is a valid signature of the digest under the raw 32-byte Ed25519 key.
bool verifyDigest(const QByteArray& digest, const QByteArray& signatureBase64, const QByteArray& publicKey);

inline constexpr const char* kTrustedKeyFolder = "/etc/klw/download-keys";

// The key downloads are checked against: the built-in one, unless a test replaced it.
QByteArray updateVerifyingKey();

// The keys of the key folder, the files they came from, and one German sentence for each key file
// (or the folder) that was ignored and why; a folder without a usable key says so too.
struct KeyFolderReport {
  QList<QByteArray> keys;
  QStringList files;
  QStringList notes;
  QStringList refused;  // those of notes that refuse a key file or the folder that is there
};
KeyFolderReport readKeyFolder();

// The lines of a signature that does not fit: first why a key file of the machine was ignored (that is
// what to mend), then the sentence, the keys asked ("Geprüft mit: …") and the folder's other notes.
QStringList signatureMismatchLines(const QString& sentence, const QStringList& keyFiles, const QStringList& keyNotes,
                                   const QStringList& keyRefused);

// Every key downloads are checked against: updateVerifyingKey() and the keys of the key folder.
QList<QByteArray> trustedKeys();

// The raw 32-byte key of a PEM Ed25519 public key; empty for anything else.
QByteArray publicKeyFromPem(const QByteArray& pem);

// True when the file's SHA-256 sum carries a valid signature under one of trustedKeys().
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

// Puts another folder in the place of the machine's key folder while it lives, owned by the given user
// instead of root (tests cannot make root's files). Only the test programs make one.
class TrustedKeyFolderOverride {
 public:
  TrustedKeyFolderOverride(const QString& folder, uint owner);
  ~TrustedKeyFolderOverride();
  TrustedKeyFolderOverride(const TrustedKeyFolderOverride&) = delete;
  TrustedKeyFolderOverride& operator=(const TrustedKeyFolderOverride&) = delete;
};

}  // namespace net

#include "platform/net/Transfer.h"

namespace net {

// Downloads url into localFile and url + ".sig" beside it, and checks the signature. A file whose
// signature is missing or wrong is removed again: signatureValid false with transfer.ok true.
struct SignedDownload {
  QString url;
  TransferResult transfer;
  bool signatureValid = false;
  bool signatureMissing = false;  // the server has no "<name>.sig"
  QByteArray signature;           // the downloaded "<name>.sig" as it came
  QStringList keyFiles;           // the key folder's files that were asked
  QStringList keyNotes;           // what readKeyFolder() had to say
  QStringList keyRefused;         // its notes on key files (or the folder) it would not trust
  bool ok() const { return transfer.ok && signatureValid; }
  // A German sentence of what went wrong: the transfer's failure or the signature's, a refused key's own
  // cause first; empty when ok().
  QString failureText() const;
  // failureText() under the caller's own sentence; a refused key's cause still comes first.
  QString failureText(const QString& headline) const;
};
SignedDownload downloadSigned(const QString& url, const QString& localFile, const ProgressFn& progress = {},
                              qint64 maxBytes = qint64(1) << 30);

}  // namespace net
