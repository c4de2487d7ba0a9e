/*
 * Runs HTTP(S) downloads and FTP uploads through a libcurl that is loaded on first use, and turns
 * each outcome into a TransferResult with a German message. Each call owns one Handle. It sets
 * options on it, attaches the Sink or the file reader and the progress adapter, and runs
 * curl_easy_perform on the calling thread. finish then fills in the status, the last address, the
 * cancellation and a Failure category. download also writes into a part file, holds maxBytes by
 * what arrives, turns HTTP statuses from 400 on into failures, and renames the part file over the
 * target only on success. Two process-wide settings, the stall time and a PEM file of authorities,
 * are read by download and set by the override classes' constructors and destructors.
 */
#include "platform/net/Transfer.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTimeZone>
#include <QStringList>
#include <QUrl>
#include <cerrno>
#include <cstdio>

#include "platform/sys/FileReplace.h"
#include "platform/sys/LazyLibrary.h"

namespace net {

namespace {

// A download ends after this many seconds at under one byte per second; StallTimeOverride's
// destructor also returns the setting to this value.
constexpr long kStallSeconds = 60;
// Used both for CURLOPT_MAXREDIRS and in the Redirects message, so the count the user reads is the
// one libcurl enforced.
constexpr long kMaxRedirects = 5;
// OpenSSL's X509_V_ERR_CERT_HAS_EXPIRED, as libcurl reports the check's result.
constexpr long kCertificateHasExpired = 10;

// A function-local static, so the value exists at first use whatever the initialization order is;
// StallTimeOverride writes it and each download reads it when it starts.
long& stallSeconds() {
  static long seconds = kStallSeconds;
  return seconds;
}

// Empty means libcurl's default authorities; a PEM path set by TrustedAuthorityOverride is passed
// by download as CURLOPT_CAINFO.
QString& authorityOverride() {
  static QString file;
  return file;
}

// Binds libcurl's functions through sys::LazyLibrary, so the program starts without libcurl
// installed; callers check loaded() before calling any of them.
struct Curl : sys::LazyLibrary {
  // libcurl wants its global setup once per process before the first handle.
  Curl() : LazyLibrary(KLW_SONAME_CURL) {
    // When loading failed, nothing is set up and every Handle later stays null.
    if (loaded()) curl_global_init(CURL_GLOBAL_DEFAULT);
  }
  KLW_LAZY_FUNCTION(curl_global_init);
  KLW_LAZY_FUNCTION(curl_easy_init);
  KLW_LAZY_FUNCTION(curl_easy_cleanup);
  KLW_LAZY_FUNCTION(curl_easy_setopt);
  KLW_LAZY_FUNCTION(curl_easy_getinfo);
  KLW_LAZY_FUNCTION(curl_easy_perform);
  KLW_LAZY_FUNCTION(curl_easy_strerror);
};

// One instance per process, built on the first call, so curl_global_init runs once and before the
// first easy handle.
Curl& libcurl() {
  static Curl lib;
  return lib;
}

// Owns the easy handle of one transfer. curl stays null when libcurl did not load or
// curl_easy_init failed, and every caller checks that first. Copying is deleted so that cleanup
// runs once per handle.
struct Handle {
  CURL* curl = nullptr;
  Handle() {
    if (libcurl().loaded()) curl = libcurl().curl_easy_init();
  }
  ~Handle() {
    if (curl) libcurl().curl_easy_cleanup(curl);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

// Links libcurl's progress callback to the caller's ProgressFn; cancelled records that the caller
// asked to stop, which finish reads after perform.
struct ProgressData {
  const ProgressFn* fn = nullptr;
  bool cancelled = false;
};

// Returns 0 to go on and 1 to abort, which libcurl ends with CURLE_ABORTED_BY_CALLBACK. Once any
// upload byte is announced or sent, the upload pair is reported, else the download pair: ultotal
// 0, ulnow 0, dltotal 5000, dlnow 1200 calls fn(1200, 5000).
int onProgress(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  auto* data = static_cast<ProgressData*>(p);
  // Without a function, or with an empty std::function, the transfer simply runs on.
  if (!data->fn || !*data->fn) return 0;
  const bool upload = ultotal > 0 || ulnow > 0;
  const bool go = (*data->fn)(upload ? ulnow : dlnow, upload ? ultotal : dltotal);
  if (!go) data->cancelled = true;
  return go ? 0 : 1;
}

// Where a download is written and how much it may be. libcurl checks an announced length only; a
// server that sends none (chunked) is stopped here, by what arrives.
struct Sink {
  QFile* file = nullptr;
  qint64 limit = 0;
  qint64 received = 0;
  bool tooLarge = false;
  int writeErrno = 0;  // why the file did not take what came
};

// Counts each chunk before writing it, so the limit holds without a Content-Length too. With limit
// 1000 and chunks of 600 and 500, the second brings received to 1100, sets tooLarge and returns 0,
// which makes libcurl stop with a write error.
size_t writeToFile(char* ptr, size_t size, size_t nmemb, void* userdata) {
  auto* sink = static_cast<Sink*>(userdata);
  const qint64 n = qint64(size * nmemb);
  sink->received += n;
  if (sink->received > sink->limit) {
    sink->tooLarge = true;
    return 0;
  }
  // A short write counts as failed: returning less than size*nmemb ends the transfer with
  // CURLE_WRITE_ERROR, which failureOf maps to Local.
  if (sink->file->write(ptr, n) == n) return size * nmemb;
  // EIO is taken when errno is zero, so a failed write always carries a nonzero cause.
  sink->writeErrno = errno ? errno : EIO;
  return 0;
}

// Fills libcurl's buffer from the open file; a read of 0 at the end of the file ends the upload,
// and a read error aborts it with CURL_READFUNC_ABORT.
size_t readFromFile(char* buffer, size_t size, size_t nitems, void* userdata) {
  const qint64 n = static_cast<QFile*>(userdata)->read(buffer, qint64(size * nitems));
  return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

// NOPROGRESS must be off, or libcurl never calls onProgress; data is a local of the caller and so
// lives through curl_easy_perform.
void setProgress(CURL* curl, ProgressData& data) {
  libcurl().curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  libcurl().curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  libcurl().curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &data);
}

// Sets the connectFailed flag: no connection or a refused login. Unlike failureOf, it includes
// CURLE_FTP_WEIRD_SERVER_REPLY and leaves out time-outs.
bool isConnectFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_FTP_WEIRD_SERVER_REPLY:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return true;
    default:
      return false;
  }
}

// Sorts a libcurl code into the categories that failureText words; any code not listed counts as
// Broken.
Failure failureOf(CURL* curl, CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return Failure::None;
    case CURLE_ABORTED_BY_CALLBACK:
      return Failure::Cancelled;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return Failure::NotReached;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return Failure::Certificate;
    case CURLE_OPERATION_TIMEDOUT: {
      // A time-out before the connection stood means the server was never reached.
      curl_off_t connected = 0;
      libcurl().curl_easy_getinfo(curl, CURLINFO_CONNECT_TIME_T, &connected);
      // CURLINFO_CONNECT_TIME_T is in microseconds: a time-out with connect time 0 gives
      // NotReached, and one with 250000 gives TimedOut.
      return connected > 0 ? Failure::TimedOut : Failure::NotReached;
    }
    case CURLE_LOGIN_DENIED:
    case CURLE_REMOTE_ACCESS_DENIED:
      return Failure::Refused;
    case CURLE_FILESIZE_EXCEEDED:
      return Failure::TooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
      return Failure::Redirects;
    case CURLE_WRITE_ERROR:
      return Failure::Local;
    default:
      return Failure::Broken;
  }
}

// When the certificate of the server of url expired (UTC): read in a TLS handshake of its own that
// checks nothing and sends no request, only to say since when. Invalid when it cannot be read.
QDateTime certificateExpiry(const QString& url) {
  Handle h;
  if (!h.curl) return {};
  const QByteArray address = url.toUtf8();
  libcurl().curl_easy_setopt(h.curl, CURLOPT_URL, address.constData());
  libcurl().curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "https");
  // CONNECT_ONLY stops after the handshake. With verification off, an expired certificate no
  // longer fails it, so CERTINFO can still be read.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_CONNECT_ONLY, 1L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYPEER, 0L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_SSL_VERIFYHOST, 0L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_CERTINFO, 1L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, 10L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_TIMEOUT, 20L);
  // A failed handshake or connection gives an invalid date, and the message then names no date.
  if (libcurl().curl_easy_perform(h.curl) != CURLE_OK) return {};
  curl_certinfo* info = nullptr;
  if (libcurl().curl_easy_getinfo(h.curl, CURLINFO_CERTINFO, &info) != CURLE_OK || !info) return {};
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // The first of the chain that expired: the server's own, else the authority's above it.
  for (int i = 0; i < info->num_of_certs; ++i)
    for (const curl_slist* entry = info->certinfo[i]; entry; entry = entry->next) {
      const QString line = QString::fromLatin1(entry->data);
      if (!line.startsWith(QLatin1String("Expire date:"))) continue;
      // Takes the text after the 12-character label and parses it in the C locale, so English
      // month names parse whatever the user's locale is; simplified() folds the double space
      // before a one-digit day.
      QDateTime expiry = QLocale::c().toDateTime(line.mid(12).simplified(), QStringLiteral("MMM d HH:mm:ss yyyy 'GMT'"));
      // The format's GMT is only a literal, so the zone is set afterwards; an entry that did not
      // parse stays invalid and is skipped.
      expiry.setTimeZone(QTimeZone::utc());
      // Only a date already past counts; when nothing in the chain has expired, the result is
      // invalid.
      if (expiry.isValid() && expiry < now) return expiry;
    }
  return {};
}

// Fills the fields shared by both transfer kinds after curl_easy_perform. ok needs CURLE_OK and no
// cancellation; HTTP error statuses are left to the caller. The error text prefers the error
// buffer's detailed message over curl_easy_strerror's generic one.
TransferResult finish(CURL* curl, CURLcode code, const ProgressData& progress, const char* errorBuffer) {
  TransferResult r;
  libcurl().curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  const char* last = nullptr;
  if (libcurl().curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &last) == CURLE_OK && last) r.lastUrl = QString::fromUtf8(last);
  // An abort by callback counts as a cancellation even when onProgress did not set the flag.
  r.cancelled = progress.cancelled || code == CURLE_ABORTED_BY_CALLBACK;
  r.ok = code == CURLE_OK && !r.cancelled;
  if (!r.ok) {
    r.connectFailed = isConnectFailure(code);
    r.failure = r.cancelled ? Failure::Cancelled : failureOf(curl, code);
    r.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : libcurl().curl_easy_strerror(code));
    if (r.failure == Failure::Certificate) {
      // An expired certificate is a date the server's keeper mends, not a matter of trust.
      long verify = 0;
      libcurl().curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verify);
      // Either the verify result or libcurl's message shows expiry; only then does a second
      // connection to the last address read the date.
      r.certificateExpired = verify == kCertificateHasExpired || r.error.contains(QLatin1String("certificate has expired"));
      if (r.certificateExpired) r.certificateExpiry = certificateExpiry(r.lastUrl);
    }
  }
  return r;
}

}  // namespace

// Uses the largest unit that divides bytes exactly: 268435456 gives "256 MB", 1536 gives "1536
// Bytes" since it is no whole number of KB, and 0 gives "0 Bytes".
QString sizeText(qint64 bytes) {
  if (bytes >= (qint64(1) << 30) && bytes % (qint64(1) << 30) == 0) return QStringLiteral("%1 GB").arg(bytes >> 30);
  if (bytes >= (qint64(1) << 20) && bytes % (qint64(1) << 20) == 0) return QStringLiteral("%1 MB").arg(bytes >> 20);
  if (bytes >= 1024 && bytes % 1024 == 0) return QStringLiteral("%1 KB").arg(bytes / 1024);
  return QStringLiteral("%1 Bytes").arg(bytes);
}

// Builds the message from failure. It names the host of the address reached last (with its port
// when the address gives one) and the file name of the address asked for. Cancelled, NotFound,
// TooLarge and Refused with a status from 400 on return at once without the technical line; the
// others append error.
QString TransferResult::failureText(const QString& url) const {
  const QUrl address(url);
  // The server that failed: after a redirect the one the request was sent on to.
  const QUrl reached(lastUrl.isEmpty() ? url : lastUrl);
  QString server = reached.host();
  if (reached.port() > 0) server += QLatin1Char(':') + QString::number(reached.port());
  const QString file = address.fileName();
  QString text;
  switch (failure) {
    case Failure::None:
      // A result without a category: empty on success, else libcurl's or QFile's own text, as when
      // ftpUpload stops before any transfer.
      return ok ? QString() : error;
    case Failure::Cancelled:
      return QStringLiteral("Der Download wurde abgebrochen.");
    case Failure::NotReached:
      text = QStringLiteral("Der Server %1 war nicht zu erreichen. Bitte prüfen Sie die Internetverbindung und die "
                            "Adresse des Servers.")
                 .arg(server);
      break;
    case Failure::TimedOut:
      text = QStringLiteral("Der Server %1 hat beim Download von „%2“ nicht rechtzeitig geantwortet. Bitte wiederholen "
                            "Sie den Vorgang später.")
                 .arg(server, file);
      break;
    case Failure::Certificate:
      // With a known expiry date the sentence names it in the German dd.MM.yyyy form; otherwise it
      // only says that the certificate expired.
      if (certificateExpired) {
        text = (certificateExpiry.isValid()
                    ? QStringLiteral("Das Zertifikat des Servers %1 ist seit dem %2 abgelaufen")
                          .arg(server, QLocale(QLocale::German).toString(certificateExpiry.date(), QStringLiteral("dd.MM.yyyy")))
                    : QStringLiteral("Das Zertifikat des Servers %1 ist abgelaufen").arg(server)) +
               QStringLiteral("; es wurde keine Verbindung aufgebaut. Der Betreiber des Servers muss ein neues "
                              "Zertifikat einrichten; wie, steht in der Anleitung „%1“ im Abschnitt „%2“.")
                   .arg(QStringLiteral("docs/serving-forms-and-updates.md"), QStringLiteral("HTTPS: the server's certificate"));
        break;
      }
      // The address is not what is wrong: the machine does not trust the certificate (or it names
      // another server), which its administrator mends.
      text = QStringLiteral("Das Zertifikat des Servers %1 wurde nicht anerkannt: Dieser Rechner vertraut ihm nicht "
                            "(oder es ist für einen anderen Servernamen ausgestellt); es wurde keine Verbindung "
                            "aufgebaut. Wie ein Administrator das Zertifikat eines eigenen Servers auf den Rechnern "
                            "vertrauenswürdig macht, steht in der Anleitung „%2“ im Abschnitt „%3“.")
                 .arg(server, QStringLiteral("docs/serving-forms-and-updates.md"),
                      QStringLiteral("HTTPS: the server's certificate"));
      break;
    case Failure::Broken:
      text = QStringLiteral("Die Verbindung zum Server %1 ist während des Downloads von „%2“ abgebrochen. Bitte "
                            "wiederholen Sie den Vorgang.")
                 .arg(server, file);
      break;
    case Failure::NotFound:
      return QStringLiteral("Der Server %1 hat die Datei „%2“ nicht (HTTP %3).").arg(server, file).arg(status);
    case Failure::Refused:
      // With a status of 400 or more the file and the status are named; otherwise the refusal is
      // told as a rejected login.
      if (status >= 400)
        return QStringLiteral("Der Server %1 hat die Datei „%2“ nicht herausgegeben (HTTP %3).")
            .arg(server, file)
            .arg(status);
      text = QStringLiteral("Der Server %1 hat die Anmeldung abgelehnt.").arg(server);
      break;
    case Failure::TooLarge:
      return QStringLiteral("Die Datei „%1“ auf dem Server %2 ist größer als erlaubt (höchstens %3).")
          .arg(file, server, sizeText(limit));
    case Failure::Redirects:
      // Repeating does not help: the server's configuration sends the request round and round.
      text = QStringLiteral("Der Server %1 leitet den Download von „%2“ immer wieder weiter, ohne die Datei zu "
                            "liefern (mehr als %3 Weiterleitungen). Bitte lassen Sie die Einrichtung des Servers "
                            "prüfen.")
                 .arg(server, file)
                 .arg(kMaxRedirects);
      break;
    case Failure::Local:
      // A full disk is said as such, with the folder the file was to go to: what the user clears.
      if (localErrno == ENOSPC || localErrno == EDQUOT)
        text = QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden: Der Datenträger mit dem Ordner „%2“ ist "
                              "voll. Bitte schaffen Sie dort Platz und wiederholen Sie den Vorgang.")
                   .arg(file, localFolder);
      else
        text = QStringLiteral("Die Datei „%1“ konnte nicht gespeichert werden.").arg(file);
      break;
  }
  // libcurl's words are English: a detail for whoever looks into it, not part of the sentence.
  if (!error.isEmpty()) text += QStringLiteral("\nTechnische Angabe: ") + error;
  return text;
}

// Steps in order: open and truncate the part file, transfer, fill in the result, check the HTTP
// status and the final flush, close, and rename only when all went well. The part file is then
// removed on every path that opened it; after a rename nothing is left under that name.
TransferResult download(const QString& url, const QString& localFile, const ProgressFn& progress, qint64 maxBytes) {
  TransferResult r;
  Handle h;
  if (!h.curl) {
    // No handle means either libcurl did not load, reported by its own failureText, or
    // curl_easy_init returned null.
    r.error = libcurl().loaded() ? QStringLiteral("libcurl nicht verfügbar") : libcurl().failureText();
    r.failure = Failure::Local;
    return r;
  }
  // The part file lies beside the target, so the final rename stays within one folder.
  const QString partFile = localFile + QStringLiteral(".part");
  QFile out(partFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    r.error = out.errorString();
    r.failure = Failure::Local;
    return r;
  }
  // libcurl writes its detailed message here; zeroed so that finish can tell from the first byte
  // whether anything was written.
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  ProgressData pd{&progress};
  const QByteArray address = url.toUtf8();
  libcurl().curl_easy_setopt(h.curl, CURLOPT_URL, address.constData());
  // The first request and every redirect are limited to http and https.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  libcurl().curl_easy_setopt(h.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  libcurl().curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 1L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // libcurl refuses an announced length above maxBytes with CURLE_FILESIZE_EXCEEDED; Sink catches
  // bodies whose length is not announced.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
  libcurl().curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server ends the download instead of freezing the window.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  // Under 1 byte per second for stallSeconds() seconds aborts the transfer with a time-out.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_TIME, stallSeconds());
  libcurl().curl_easy_setopt(h.curl, CURLOPT_USERAGENT, "KLW-Update");
  if (!authorityOverride().isEmpty()) {
    // libcurl copies string options, so this buffer may end with the block.
    const QByteArray authorities = QFile::encodeName(authorityOverride());
    libcurl().curl_easy_setopt(h.curl, CURLOPT_CAINFO, authorities.constData());
  }
  libcurl().curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorBuffer);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, writeToFile);
  // limit is maxBytes itself: a body of exactly maxBytes passes, and one byte more fails.
  Sink sink{&out, maxBytes};
  libcurl().curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &sink);
  setProgress(h.curl, pd);
  const CURLcode code = libcurl().curl_easy_perform(h.curl);
  r = finish(h.curl, code, pd, errorBuffer);
  r.limit = maxBytes;
  r.localFolder = QFileInfo(localFile).absolutePath();
  r.localErrno = sink.writeErrno;
  // A Sink abort arrives as CURLE_WRITE_ERROR, that is Local; tooLarge turns it into TooLarge
  // unless the user cancelled first.
  if (sink.tooLarge && !r.cancelled) r.failure = Failure::TooLarge;
  // libcurl treats an HTTP error status as a finished transfer. Here 404 or 410 becomes NotFound,
  // and any other status from 400 on becomes Refused; the error body already written is dropped
  // with the part file.
  if (r.ok && r.status >= 400) {
    r.ok = false;
    r.notFound = r.status == 404 || r.status == 410;
    r.failure = r.notFound ? Failure::NotFound : Failure::Refused;
    r.error = QStringLiteral("HTTP %1").arg(r.status);
  }
  // The file's buffer reaches the disk only now: a disk that is full shows here, and a file cut short
  // never takes the place of a good one.
  if (r.ok && !out.flush()) {
    r.localErrno = errno ? errno : EIO;
    r.ok = false;
    r.error = out.errorString();
    r.failure = Failure::Local;
  }
  out.close();
  if (r.ok) {
    // Over the old file in one step: a rename that fails leaves the good file where it was.
    if (std::rename(QFile::encodeName(partFile).constData(), QFile::encodeName(localFile).constData()) != 0) {
      r.ok = false;
      r.error = QStringLiteral("Datei konnte nicht angelegt werden: ") + localFile;
      r.failure = Failure::Local;
    }
  }
  // Asked while the part file still takes its room: the disk it filled is full.
  if (r.failure == Failure::Local && r.localErrno == 0) r.localErrno = sys::diskProblem(partFile);
  // After a failure this drops the partial content; after a successful rename there is nothing
  // left to remove.
  QFile::remove(partFile);
  return r;
}

TransferResult ftpUpload(const FtpAccess& access, const QString& localFile, const QString& remoteDir,
                         const QString& remoteName, const ProgressFn& progress) {
  TransferResult r;
  Handle h;
  QFile in(localFile);
  if (!h.curl || !in.open(QIODevice::ReadOnly)) {
    r.error = libcurl().loaded() ? in.errorString() : libcurl().failureText();
    return r;
  }
  QString host = access.host.trimmed();
  if (!host.contains(QLatin1Char(':'))) host += QLatin1Char(':') + QString::number(access.port);
  QString path;
  for (const QString& part : remoteDir.split(QLatin1Char('/'), Qt::SkipEmptyParts))
    path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(part));
  path += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(remoteName));
  const QByteArray url = "ftp://" + host.toUtf8() + path.toLatin1();
  const QByteArray user = access.user.toUtf8();
  const QByteArray password = access.password.toUtf8();
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  ProgressData pd{&progress};
  libcurl().curl_easy_setopt(h.curl, CURLOPT_URL, url.constData());
  libcurl().curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "ftp");
  libcurl().curl_easy_setopt(h.curl, CURLOPT_USERNAME, user.constData());
  libcurl().curl_easy_setopt(h.curl, CURLOPT_PASSWORD, password.constData());
  libcurl().curl_easy_setopt(h.curl, CURLOPT_UPLOAD, 1L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_READFUNCTION, readFromFile);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_READDATA, &in);
  // Announcing the size lets libcurl, and so onProgress, report an upload total.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
  // Missing folders are created; when creating one fails, libcurl tries to change into it again in
  // case it came about meanwhile.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
  // CURLUSESSL_TRY uses TLS when the server offers it and goes on in plain text otherwise.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
  // In active mode, "-" lets libcurl take the local address of the control connection for the data
  // connection.
  if (!access.passive) libcurl().curl_easy_setopt(h.curl, CURLOPT_FTPPORT, "-");
  // One setting of the access serves as both the connect timeout and the stall time.
  libcurl().curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, long(access.timeoutSeconds));
  libcurl().curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  libcurl().curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_TIME, long(access.timeoutSeconds));
  libcurl().curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorBuffer);
  setProgress(h.curl, pd);
  return finish(h.curl, libcurl().curl_easy_perform(h.curl), pd, errorBuffer);
}

// Sets the shared stall time for later downloads; the destructor restores kStallSeconds, not a
// value set by an earlier override.
StallTimeOverride::StallTimeOverride(int seconds) { stallSeconds() = seconds; }

StallTimeOverride::~StallTimeOverride() { stallSeconds() = kStallSeconds; }

// Every later download trusts only this file's authorities; clearing the path in the destructor
// returns download to libcurl's defaults.
TrustedAuthorityOverride::TrustedAuthorityOverride(const QString& pemFile) { authorityOverride() = pemFile; }

TrustedAuthorityOverride::~TrustedAuthorityOverride() { authorityOverride().clear(); }

}  // namespace net
