#include "tests/support/LocalServer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRegularExpression>

namespace test {

namespace {

// Debian's interpreter: its packages (pyftpdlib) are the ones scripts/install-deps installs.
const QString kPython = QStringLiteral("/usr/bin/python3");

// The folder is argv[1]; when a certificate and key follow as argv[2] and argv[3], the listening
// socket is wrapped in TLS before the port is printed. do_GET checks its cases in a fixed order,
// so /verboten/ wins over any side file and only a request no case takes reaches plain file
// serving. The printed line must stay "PORT <number>" for start's pattern to find it.
const char* kHttpScript = R"(
import functools, http.server, os, ssl, sys, time
class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_GET(self):
        # Every address under /verboten/ is refused; under /stockt/ the answer stops after its start.
        if self.path.startswith('/verboten/'):
            self.send_error(403)
            return
        # Under /ohnelaenge/ the file beneath it comes chunked, without a length; /kreis/ redirects to itself.
        if self.path.startswith('/ohnelaenge/'):
            path = self.translate_path(self.path[len('/ohnelaenge'):])
            if not os.path.isfile(path):
                self.send_error(404)
                return
            self.protocol_version = 'HTTP/1.1'
            self.send_response(200)
            self.send_header('Transfer-Encoding', 'chunked')
            self.send_header('Connection', 'close')
            self.end_headers()
            try:
                with open(path, 'rb') as f:
                    while True:
                        block = f.read(65536)
                        if not block:
                            break
                        self.wfile.write(b'%x\r\n' % len(block) + block + b'\r\n')
                self.wfile.write(b'0\r\n\r\n')
            except (BrokenPipeError, ConnectionResetError):
                pass
            self.close_connection = True
            return
        # Under /bisende/ the file beneath it comes without a length; closing the connection ends it.
        if self.path.startswith('/bisende/'):
            path = self.translate_path(self.path[len('/bisende'):])
            if not os.path.isfile(path):
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header('Connection', 'close')
            self.end_headers()
            with open(path, 'rb') as f:
                self.wfile.write(f.read())
            self.close_connection = True
            return
        if self.path.startswith('/kreis/'):
            self.send_response(302)
            self.send_header('Location', self.path)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        # A file "<name>.weiter" beside the address: the answer redirects to the address it holds.
        weiter = self.translate_path(self.path) + '.weiter'
        if os.path.isfile(weiter):
            with open(weiter) as f:
                ziel = f.read().strip()
            self.send_response(302)
            self.send_header('Location', ziel)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        # A file with "<name>.stumm" beside it: the request is taken and never answered.
        if os.path.exists(self.translate_path(self.path) + '.stumm'):
            time.sleep(600)
            return
        if self.path.startswith('/stockt/'):
            self.send_response(200)
            self.send_header('Content-Length', '2000')
            self.end_headers()
            self.wfile.write(b'x' * 10)
            self.wfile.flush()
            time.sleep(30)
            return
        # Every address under /abbruch/, and every file beside which lies "<name>.abbruch", promises more
        # than it sends and hangs up: a broken connection.
        if self.path.startswith('/abbruch/') or os.path.exists(self.translate_path(self.path) + '.abbruch'):
            self.send_response(200)
            self.send_header('Content-Length', '2000')
            self.end_headers()
            self.wfile.write(b'x' * 1000)
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()
handler = functools.partial(Handler, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    # HTTPS with a certificate no one vouches for.
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print('PORT', server.server_address[1], flush=True)
server.serve_forever()
)";

// Arguments are folder, user and password, in that order; the permission letters let the one user
// list, read, write, rename and delete, and error-only logging keeps test output quiet.
const char* kFtpScript = R"(
import logging, sys
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer
logging.basicConfig(level=logging.ERROR)
authorizer = DummyAuthorizer()
authorizer.add_user(sys.argv[2], sys.argv[3], sys.argv[1], perm='elradfmw')
FTPHandler.authorizer = authorizer
server = FTPServer(('127.0.0.1', 0), FTPHandler)
print('PORT', server.address[1], flush=True)
server.serve_forever()
)";

}  // namespace

// Kills without a gentler stop, then waits up to 5 s so the child is reaped before the object is
// gone.
LocalServer::~LocalServer() {
  process_.kill();
  process_.waitForFinished(5000);
}

// Standard error is kept apart so that only standard output is searched for the port, and standard
// error can be reported on failure.
std::unique_ptr<LocalServer> LocalServer::start(const QStringList& arguments) {
  std::unique_ptr<LocalServer> s(new LocalServer);
  s->process_.setProcessChannelMode(QProcess::SeparateChannels);
  s->process_.start(kPython, arguments);
  QDeadlineTimer deadline(20000);
  QByteArray out;
  static const QRegularExpression re(QStringLiteral("PORT (\\d+)"));
  // Polls in 200 ms steps for up to 20 s, or until the process exits. Output is gathered across
  // reads because the line may arrive in pieces. For example, "PORT 43121\n" sets port_ to 43121.
  while (!deadline.hasExpired() && s->process_.state() != QProcess::NotRunning) {
    s->process_.waitForReadyRead(200);
    out += s->process_.readAllStandardOutput();
    const auto m = re.match(QString::fromLatin1(out));
    if (m.hasMatch()) {
      s->port_ = m.captured(1).toInt();
      return s;
    }
  }
  // Reached on timeout or early exit; returning nullptr destroys s, whose destructor kills
  // whatever is still running.
  ADD_FAILURE() << "server did not start: " << s->process_.readAllStandardError().toStdString();
  return nullptr;
}

std::unique_ptr<LocalServer> LocalServer::http(const QString& root) {
  // "-u" unbuffers Python's output, and with "-c" the root becomes sys.argv[1] of the script.
  return start({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(kHttpScript), root});
}

std::unique_ptr<LocalServer> LocalServer::https(const QString& root, const QString& certificate, const QString& key) {
  // Certificate and key land in argv[2] and argv[3], which switches the script to TLS.
  return start({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(kHttpScript), root, certificate, key});
}

std::unique_ptr<LocalServer> LocalServer::ftp(const QString& root, const QString& user, const QString& password) {
  // The same argument slots now carry user and password for the FTP script.
  return start({QStringLiteral("-u"), QStringLiteral("-c"), QString::fromLatin1(kFtpScript), root, user, password});
}

}  // namespace test
