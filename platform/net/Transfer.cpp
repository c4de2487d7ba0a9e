#include "platform/net/Transfer.h"

#include <curl/curl.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <cstdio>

namespace net {

namespace {

// libcurl wants its global setup once per process before the first handle.
void globalInit() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

struct Handle {
  CURL* curl = nullptr;
  Handle() {
    globalInit();
    curl = curl_easy_init();
  }
  ~Handle() {
    if (curl) curl_easy_cleanup(curl);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
};

struct ProgressData {
  const ProgressFn* fn = nullptr;
  bool cancelled = false;
};

int onProgress(void* p, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow) {
  auto* data = static_cast<ProgressData*>(p);
  if (!data->fn || !*data->fn) return 0;
  const bool upload = ultotal > 0 || ulnow > 0;
  const bool go = (*data->fn)(upload ? ulnow : dlnow, upload ? ultotal : dltotal);
  if (!go) data->cancelled = true;
  return go ? 0 : 1;
}

size_t writeToFile(char* ptr, size_t size, size_t nmemb, void* userdata) {
  return static_cast<QFile*>(userdata)->write(ptr, qint64(size * nmemb)) == qint64(size * nmemb) ? size * nmemb : 0;
}

size_t readFromFile(char* buffer, size_t size, size_t nitems, void* userdata) {
  const qint64 n = static_cast<QFile*>(userdata)->read(buffer, qint64(size * nitems));
  return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

void setProgress(CURL* curl, ProgressData& data) {
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &data);
}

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

TransferResult finish(CURL* curl, CURLcode code, const ProgressData& progress, const char* errorBuffer) {
  TransferResult r;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.status);
  r.cancelled = progress.cancelled || code == CURLE_ABORTED_BY_CALLBACK;
  r.ok = code == CURLE_OK && !r.cancelled;
  if (!r.ok) {
    r.connectFailed = isConnectFailure(code);
    r.error = QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code));
  }
  return r;
}

}  // namespace

TransferResult download(const QString& url, const QString& localFile, const ProgressFn& progress, qint64 maxBytes) {
  TransferResult r;
  Handle h;
  if (!h.curl) {
    r.error = QStringLiteral("libcurl nicht verfügbar");
    return r;
  }
  const QString partFile = localFile + QStringLiteral(".part");
  QFile out(partFile);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    r.error = out.errorString();
    return r;
  }
  char errorBuffer[CURL_ERROR_SIZE] = {0};
  ProgressData pd{&progress};
  const QByteArray address = url.toUtf8();
  curl_easy_setopt(h.curl, CURLOPT_URL, address.constData());
  curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h.curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h.curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h.curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBytes));
  curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled server ends the download instead of freezing the window.
  curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(h.curl, CURLOPT_USERAGENT, "KLW-Update");
  curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorBuffer);
  curl_easy_setopt(h.curl, CURLOPT_WRITEFUNCTION, writeToFile);
  curl_easy_setopt(h.curl, CURLOPT_WRITEDATA, &out);
  setProgress(h.curl, pd);
  const CURLcode code = curl_easy_perform(h.curl);
  r = finish(h.curl, code, pd, errorBuffer);
  if (r.ok && r.status >= 400) {
    r.ok = false;
    r.notFound = r.status == 404 || r.status == 410;
    r.error = QStringLiteral("HTTP %1").arg(r.status);
  }
  out.close();
  if (r.ok) {
    QFile::remove(localFile);
    if (!QFile::rename(partFile, localFile)) {
      r.ok = false;
      r.error = QStringLiteral("Datei konnte nicht angelegt werden: ") + localFile;
    }
  }
  QFile::remove(partFile);
  return r;
}

TransferResult ftpUpload(const FtpAccess& access, const QString& localFile, const QString& remoteDir,
                         const QString& remoteName, const ProgressFn& progress) {
  TransferResult r;
  Handle h;
  QFile in(localFile);
  if (!h.curl || !in.open(QIODevice::ReadOnly)) {
    r.error = in.errorString();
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
  curl_easy_setopt(h.curl, CURLOPT_URL, url.constData());
  curl_easy_setopt(h.curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(h.curl, CURLOPT_USERNAME, user.constData());
  curl_easy_setopt(h.curl, CURLOPT_PASSWORD, password.constData());
  curl_easy_setopt(h.curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(h.curl, CURLOPT_READFUNCTION, readFromFile);
  curl_easy_setopt(h.curl, CURLOPT_READDATA, &in);
  curl_easy_setopt(h.curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(in.size()));
  curl_easy_setopt(h.curl, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR_RETRY));
  curl_easy_setopt(h.curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
  if (!access.passive) curl_easy_setopt(h.curl, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(h.curl, CURLOPT_CONNECTTIMEOUT, long(access.timeoutSeconds));
  curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h.curl, CURLOPT_LOW_SPEED_TIME, long(access.timeoutSeconds));
  curl_easy_setopt(h.curl, CURLOPT_ERRORBUFFER, errorBuffer);
  setProgress(h.curl, pd);
  return finish(h.curl, curl_easy_perform(h.curl), pd, errorBuffer);
}

}  // namespace net
