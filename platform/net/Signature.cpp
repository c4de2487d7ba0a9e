/*
 * readKeyFolder checks the key folder, its parents and each *.pem file for links, owners and write
 * rights, and turns accepted files into raw Ed25519 keys through OpenSSL. A file is hashed once
 * with SHA-256 and its signature tried under the built-in (or test) key, then under the folder's
 * keys. downloadSigned fetches the file and its .sig, checks it with one reading of the folder and
 * deletes what is not kept; the failure texts name refused keys first.
 */
#include "platform/net/Signature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace net {

namespace {

// The maker's release key (public part only).
const unsigned char kBuiltInKey[32] = {0x9a, 0x26, 0x00, 0x29, 0x5d, 0xa5, 0xfa, 0xcb, 0xa0, 0x40, 0xcb,
                                       0x90, 0xdf, 0xc3, 0x54, 0x00, 0xf7, 0xbd, 0xc6, 0xdf, 0xcf, 0x4d,
                                       0xc4, 0x93, 0x85, 0x34, 0x22, 0xe4, 0x35, 0x66, 0xc8, 0x07};

// Empty means the built-in key; VerifyingKeyOverride fills it and restores the value it found.
QByteArray& overrideKey() {
  static QByteArray key;
  return key;
}

// A key file is a few lines of PEM.
constexpr qint64 kMaxKeyFileSize = 4096;

// The default is the machine folder owned by root with every parent checked; a test override gives
// another owner and skips the parents.
struct KeyFolder {
  QString path = QString::fromLatin1(kTrustedKeyFolder);
  uint owner = 0;
  bool checkParents = true;
};

KeyFolder& keyFolder() {
  static KeyFolder folder;
  return folder;
}

// Why a user could change the file or folder: empty when it is no link, the owner's, and writable by
// no one else.
QString changeableBy(const QString& path, uint owner) {
  // lstat examines a link itself, not its target. Only other users' write rights refuse; the
  // owner's own do not.
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("nicht lesbar");
  if (S_ISLNK(st.st_mode)) return QStringLiteral("ein Verweis (symbolischer Link)");
  if (st.st_uid != owner)
    return owner == 0 ? QStringLiteral("nicht Eigentum von root") : QStringLiteral("nicht Eigentum des vorgesehenen Benutzers");
  if (st.st_mode & S_IWOTH) return QStringLiteral("für alle beschreibbar");
  if (st.st_mode & S_IWGRP) return QStringLiteral("für eine Gruppe beschreibbar");
  return {};
}

// Why the folder as a whole is ignored; empty when its keys count.
QString folderProblem(const KeyFolder& folder) {
  // cleanPath drops a trailing slash, so the walk below reaches "/": for "/etc/klw/download-keys/"
  // it checks "/etc/klw", "/etc" and "/", each owned by root.
  QString dir = QDir::cleanPath(folder.path);
  if (!QFileInfo(dir).isDir()) return QStringLiteral("Den Schlüsselordner „%1“ gibt es nicht.").arg(dir);
  if (const QString why = changeableBy(dir, folder.owner); !why.isEmpty())
    return QStringLiteral("Der Schlüsselordner „%1“ wurde nicht beachtet: Er ist %2.").arg(dir, why);
  if (!folder.checkParents) return {};
  while (dir != QLatin1String("/")) {
    dir = QFileInfo(dir).absolutePath();
    if (const QString why = changeableBy(dir, 0); !why.isEmpty())
      return QStringLiteral("Der Schlüsselordner „%1“ wurde nicht beachtet: Sein übergeordneter Ordner „%2“ ist %3.")
          .arg(QDir::cleanPath(folder.path), dir, why);
  }
  return {};
}

}  // namespace

KeyFolderReport readKeyFolder() {
  const KeyFolder& folder = keyFolder();
  KeyFolderReport report;
  if (const QString problem = folderProblem(folder); !problem.isEmpty()) {
    report.notes << problem;
    // A missing folder is only a note; one that exists but fails the checks is refused too, so a
    // mismatch names it first.
    if (QFileInfo::exists(folder.path)) report.refused << problem;
    return report;
  }
  const QDir dir(folder.path);
  // Hidden and system files count too; sorting by name keeps keys and notes in a stable order.
  for (const QString& name : dir.entryList({QStringLiteral("*.pem")}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
    const QString path = dir.filePath(name);
    QString why = changeableBy(path, folder.owner);
    QFile f(path);
    QByteArray key;
    // Each check runs only while why is still empty, so the first failing one names the cause;
    // size is checked before any reading.
    if (why.isEmpty() && f.size() > kMaxKeyFileSize) why = QStringLiteral("zu groß für einen Schlüssel");
    else if (why.isEmpty() && !f.open(QIODevice::ReadOnly)) why = QStringLiteral("nicht lesbar");
    else if (why.isEmpty() && (key = publicKeyFromPem(f.read(kMaxKeyFileSize))).isEmpty())
      why = QStringLiteral("kein öffentlicher Ed25519-Schlüssel im PEM-Format");
    if (!why.isEmpty()) {
      report.notes << QStringLiteral("Der Schlüssel „%1“ wurde nicht beachtet: Die Datei ist %2.").arg(path, why);
      report.refused << report.notes.last();
      continue;
    }
    report.keys << key;
    report.files << path;
  }
  // Only when there is no key file at all: a refused one was named with its cause already.
  if (report.files.isEmpty() && report.refused.isEmpty())
    report.notes << QStringLiteral("Im Schlüsselordner „%1“ liegt kein Schlüssel (*.pem).").arg(dir.path());
  return report;
}

QByteArray publicKeyFromPem(const QByteArray& pem) {
  // A read-only memory BIO over pem's bytes, freed as soon as the key is parsed.
  BIO* bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
  if (!bio) return {};
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  QByteArray raw;
  // Only Ed25519 keys of exactly 32 bytes come back; other key types or a failed parse give empty.
  if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519) {
    unsigned char bytes[32];
    size_t len = sizeof bytes;
    if (EVP_PKEY_get_raw_public_key(key, bytes, &len) == 1 && len == sizeof bytes)
      raw = QByteArray(reinterpret_cast<const char*>(bytes), int(len));
  }
  EVP_PKEY_free(key);
  return raw;
}

QList<QByteArray> trustedKeys() { return QList<QByteArray>{updateVerifyingKey()} + readKeyFolder().keys; }

QByteArray sha256OfFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // Empty on any read failure, while a real SHA-256 sum is always 32 bytes.
  if (!hash.addData(&f)) return {};
  return hash.result();
}

bool verifyDigest(const QByteArray& digest, const QByteArray& signatureBase64, const QByteArray& publicKey) {
  // trimmed removes a line end from the .sig file; invalid Base64 aborts instead of being skipped.
  // Wrong lengths are refused before OpenSSL sees them.
  const auto decoded = QByteArray::fromBase64Encoding(signatureBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded || decoded.decoded.size() != 64 || publicKey.size() != 32 || digest.size() != 32) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char*>(publicKey.constData()), 32);
  if (!key) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = false;
  // Ed25519 verifies the message directly, so no digest type is set: the 32-byte sum itself is
  // what was signed.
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

namespace {

// True when the file's SHA-256 sum carries a valid signature under one of keys.
bool signedByOneOf(const QString& path, const QByteArray& signatureBase64, const QList<QByteArray>& keys) {
  // The file is hashed once, then tried against each key in order; the first match ends the
  // search.
  const QByteArray digest = sha256OfFile(path);
  if (digest.isEmpty()) return false;
  for (const QByteArray& key : keys)
    if (verifyDigest(digest, signatureBase64, key)) return true;
  return false;
}

}  // namespace

bool verifyFileSignature(const QString& path, const QByteArray& signatureBase64) {
  return signedByOneOf(path, signatureBase64, trustedKeys());
}

// Keeps the previous override, so nested overrides each restore what they found.
VerifyingKeyOverride::VerifyingKeyOverride(const QByteArray& publicKey) : previous_(overrideKey()) {
  overrideKey() = publicKey;
}

VerifyingKeyOverride::~VerifyingKeyOverride() { overrideKey() = previous_; }

TrustedKeyFolderOverride::TrustedKeyFolderOverride(const QString& folder, uint owner) {
  // checkParents is off because a test's folder lies under parents that would fail the root
  // checks.
  keyFolder() = KeyFolder{folder, owner, false};
}

TrustedKeyFolderOverride::~TrustedKeyFolderOverride() { keyFolder() = KeyFolder{}; }

}  // namespace net

namespace net {

QStringList signatureMismatchLines(const QString& sentence, const QStringList& keyFiles, const QStringList& keyNotes,
                                   const QStringList& keyRefused) {
  // A key the administrator placed but the machine would not trust is what to mend: said first.
  QStringList lines = keyRefused;
  lines << sentence;
  // The built-in key is always named first, then each accepted key file in quotes.
  QStringList vertraut{QStringLiteral("der eingebaute Schlüssel")};
  for (const QString& f : keyFiles) vertraut << QStringLiteral("„%1“").arg(f);
  lines << QStringLiteral("Geprüft mit: ") + vertraut.join(QStringLiteral(", ")) + QLatin1Char('.');
  // Notes already given among the refused lines are left out here, compared as whole strings, so
  // none appears twice.
  for (const QString& note : keyNotes)
    if (!keyRefused.contains(note)) lines << note;
  return lines;
}

QString SignedDownload::failureText() const {
  // A transfer failure wins; url may be the .sig address set by downloadSigned.
  if (!transfer.ok) return transfer.failureText(url);
  const QString file = QUrl(url).fileName();
  if (signatureMissing)
    return QStringLiteral("Der Server hat zu „%1“ keine Signatur („%1.sig“).").arg(file);
  if (!signatureValid)
    return signatureMismatchLines(QStringLiteral("Die Signatur von „%1“ passt nicht: Die Datei wurde verändert oder mit "
                                                 "einem Schlüssel signiert, dem dieser Rechner nicht vertraut.")
                                      .arg(file),
                                  keyFiles, keyNotes, keyRefused)
        .join(QLatin1Char('\n'));
  return {};
}

QString SignedDownload::failureText(const QString& headline) const {
  QStringList lines = failureText().split(QLatin1Char('\n'));
  // For a mismatch the headline follows the refused-key lines: with two refused keys it becomes
  // the third line. Other failures put it first.
  lines.insert(transfer.ok && !signatureMissing ? qMin(keyRefused.size(), lines.size()) : 0, headline);
  return lines.join(QLatin1Char('\n'));
}

SignedDownload downloadSigned(const QString& url, const QString& localFile, const ProgressFn& progress,
                              qint64 maxBytes) {
  SignedDownload r;
  r.url = url;
  r.transfer = download(url, localFile, progress, maxBytes);
  if (!r.transfer.ok) return r;
  const QString sigFile = localFile + QStringLiteral(".sig");
  const TransferResult sig = download(url + QStringLiteral(".sig"), sigFile, progress, 4096);
  r.signatureMissing = sig.notFound;
  // Anything but a missing signature is a failure of the transfer, reported as such.
  if (!sig.ok && !sig.notFound) {
    // A .sig that failed for a reason other than being absent replaces the transfer result, so
    // failureText reports its address and cause.
    r.transfer = sig;
    r.url = url + QStringLiteral(".sig");
  }
  QFile f(sigFile);
  // The folder is read once here, so the keys used and the files and notes reported agree.
  if (sig.ok && f.open(QIODevice::ReadOnly)) {
    r.signature = f.read(4096);
    const KeyFolderReport folder = readKeyFolder();
    r.signatureValid = signedByOneOf(localFile, r.signature, QList<QByteArray>{updateVerifyingKey()} + folder.keys);
    r.keyFiles = folder.files;
    r.keyNotes = folder.notes;
    r.keyRefused = folder.refused;
  }
  f.close();
  // The .sig file is always removed; the download only when the result is not ok.
  QFile::remove(sigFile);
  if (!r.ok()) QFile::remove(localFile);
  return r;
}

}  // namespace net
