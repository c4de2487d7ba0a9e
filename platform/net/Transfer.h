#pragma once
// HTTP(S) downloads and FTP uploads through libcurl, on the calling thread. A progress callback gets
// the bytes done and the total (0 while unknown) and cancels the transfer by returning false; a
// window passes one that lets the application process its messages, so its cancel button works.

#include <QDateTime>
#include <QString>
#include <functional>

namespace net {

using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

// Why a transfer failed, so that a message can say what happened.
enum class Failure {
  None,
  Cancelled,
  NotReached,   // no connection came about: unknown host, refused, no answer before it stood
  TimedOut,     // the server stopped answering during the transfer
  Certificate,  // the server's certificate was not accepted
  Broken,       // the connection broke off during the transfer
  NotFound,     // the server answered that it has no such file
  Refused,      // the server answered with another error status or refused the login
  TooLarge,    // the file is larger than the caller allows (announced or as it arrives)
  Redirects,   // the server's redirects do not end
  Local,       // the local file could not be written
};

// A size as limits are told: "256 MB", "1 GB", "4 KB".
QString sizeText(qint64 bytes);

struct TransferResult {
  bool ok = false;
  bool cancelled = false;
  bool notFound = false;       // the server answered that there is no such file
  bool connectFailed = false;  // no connection, unknown host or a refused login
  long status = 0;             // HTTP status or FTP reply code, 0 when none came
  QString error;               // libcurl's text of the failure
  qint64 limit = 0;            // the size the download was allowed
  Failure failure = Failure::None;
  QString lastUrl;             // the address last asked for, after redirects: whose server failed
  bool certificateExpired = false;  // the certificate was refused because it expired
  QDateTime certificateExpiry;      // when it expired (UTC), invalid when not known
  QString localFolder;         // where the download was to be stored
  int localErrno = 0;          // why it could not be stored there (errno), 0 when unknown
  // One German sentence of what happened to the transfer of url, and libcurl's own words on a line of
  // their own after it; empty when it succeeded.
  QString failureText(const QString& url) const;
  // True when no connection to the server came about (also for a refused certificate).
  bool unreachable() const { return failure == Failure::NotReached || failure == Failure::Certificate; }
};

// Downloads an http:// or https:// address into localFile. The content goes to a part file beside it
// that replaces localFile only when the whole download arrived, so a failed or cancelled download
// leaves no file under that name. Downloads above maxBytes fail.
TransferResult download(const QString& url, const QString& localFile, const ProgressFn& progress = {},
                        qint64 maxBytes = qint64(1) << 30);

struct FtpAccess {
  QString host;  // name or address, optionally with ":port"
  int port = 21;  // used when host names none
  QString user;
  QString password;
  bool passive = true;
  int timeoutSeconds = 60;
};

// Uploads localFile to remoteDir + remoteName on the server, creating missing folders. remoteDir is
// given with "/" between its parts; every part is sent escaped, so no name can change the command.
// TLS is used when the server offers it.
TransferResult ftpUpload(const FtpAccess& access, const QString& localFile, const QString& remoteDir,
                         const QString& remoteName, const ProgressFn& progress = {});

// Shortens the wait for a server that stopped sending (60 seconds) while it lives. Only the test
// programs make one.
class StallTimeOverride {
 public:
  explicit StallTimeOverride(int seconds);
  ~StallTimeOverride();
  StallTimeOverride(const StallTimeOverride&) = delete;
  StallTimeOverride& operator=(const StallTimeOverride&) = delete;
};

// Trusts the authorities of the PEM file instead of the machine's while it lives, so that a test can
// serve a certificate of a trusted authority without changing the machine. Only the test programs
// make one.
class TrustedAuthorityOverride {
 public:
  explicit TrustedAuthorityOverride(const QString& pemFile);
  ~TrustedAuthorityOverride();
  TrustedAuthorityOverride(const TrustedAuthorityOverride&) = delete;
  TrustedAuthorityOverride& operator=(const TrustedAuthorityOverride&) = delete;
};

}  // namespace net
