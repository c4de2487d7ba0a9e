#pragma once
// HTTP(S) downloads and FTP uploads through libcurl, on the calling thread. A progress callback gets
// the bytes done and the total (0 while unknown) and cancels the transfer by returning false; a
// window passes one that lets the application process its messages, so its cancel button works.

#include <QString>
#include <functional>

namespace net {

using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

// Why a transfer failed, so that a message can say what happened.
enum class Failure {
  None,
  Cancelled,
  NotReached,  // no connection came about: unknown host, refused, no answer in time
  Broken,      // the connection broke off during the transfer
  NotFound,    // the server answered that it has no such file
  Refused,     // the server answered with another error status
  TooLarge,    // the file is larger than the caller allows
  Local,       // the local file could not be written
};

struct TransferResult {
  bool ok = false;
  bool cancelled = false;
  bool notFound = false;       // the server answered that there is no such file
  bool connectFailed = false;  // no connection, unknown host or a refused login
  long status = 0;             // HTTP status or FTP reply code, 0 when none came
  QString error;               // libcurl's text of the failure
  Failure failure = Failure::None;
  // A German sentence of what happened to the transfer of url; empty when it succeeded.
  QString failureText(const QString& url) const;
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

}  // namespace net
