#include "platform/sys/Shell.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace sys {

bool shellOpen(const QString& path, const QString& params) {
  const QFileInfo info(path);
  if (info.isFile() && info.isExecutable())
    return QProcess::startDetached(info.absoluteFilePath(), QProcess::splitCommand(params));
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  return QProcess::startDetached(opener, {path});
}

}  // namespace sys

namespace sys {

namespace {

bool isRunnableType(const QMimeType& type) {
  for (const char* runnable :
       {"application/x-executable", "application/x-sharedlib", "application/x-pie-executable",
        "application/x-shellscript", "application/x-desktop", "application/x-ms-dos-executable",
        "application/x-msdownload", "application/x-perl", "application/x-python", "application/x-ruby",
        "application/x-php", "text/x-python", "text/x-python3", "application/x-java-archive",
        "application/vnd.microsoft.portable-executable"}) {
    if (type.inherits(QLatin1String(runnable))) return true;
  }
  return false;
}

// Judged by what the file is, its content and the kind its name gives it, never by the execute bit:
// FAT and exFAT sticks set that bit on every file.
bool mayOpenAsDocument(const QString& path) {
  return QFileInfo(path).isFile() && !isRunnableContent(path) &&
         !isRunnableType(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension));
}

}  // namespace

bool isRunnableContent(const QString& path) {
  // By content only: a name can claim anything.
  return isRunnableType(QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent));
}

int runDesktopHelper(const QString& program, const QStringList& arguments, int waitMs) {
  auto* process = new QProcess;
  process->setProgram(program);
  process->setArguments(arguments);
  process->setStandardInputFile(QProcess::nullDevice());
  process->start();
  if (!process->waitForStarted()) {
    delete process;
    return -1;
  }
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
  timer.start(waitMs);
  if (process->state() != QProcess::NotRunning) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (process->state() != QProcess::NotRunning) {
    // Still busy: the helper waits for the application it started, which the user now works in.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    return 0;
  }
  const int code = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
  delete process;
  return code;
}

int desktopOpen(const QString& target, int waitMs) {
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return -1;
  return runDesktopHelper(opener, {target}, waitMs);
}

QString desktopOpenFailureText(const QString& target, int result) {
  if (result == -2)
    return QStringLiteral("„%1“ wird nicht geöffnet: Die Datei enthält ein Programm oder Skript.").arg(target);
  // xdg-open ends with 3 when no application is set up for the kind of target, 4 when it failed.
  if (result == -1 || result == 3 || result == 4) {
    if (target.contains(QLatin1String("://")))
      return QStringLiteral("Die Internetseite „%1“ kann nicht geöffnet werden: Auf diesem Rechner ist kein Webbrowser "
                            "eingerichtet.\n\nBitte installieren Sie einen Webbrowser (z. B. Firefox) oder öffnen Sie "
                            "die Adresse auf einem anderen Gerät.")
          .arg(target);
    if (QFileInfo(target).isDir())
      return QStringLiteral("Der Ordner „%1“ kann nicht angezeigt werden: Auf diesem Rechner ist kein Dateimanager "
                            "eingerichtet.\n\nSie finden die Dateien unter diesem Pfad.")
          .arg(target);
    const bool pdf = target.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
    return QStringLiteral("„%1“ kann nicht geöffnet werden: Auf diesem Rechner ist kein Programm zum Anzeigen "
                          "eingerichtet.\n\nBitte installieren Sie %2 und legen Sie es in den Systemeinstellungen unter "
                          "\"Standardanwendungen\" fest.")
        .arg(target, pdf ? QStringLiteral("einen PDF-Betrachter (z. B. Evince oder Okular)")
                         : QStringLiteral("ein passendes Programm"));
  }
  return QStringLiteral("„%1“ konnte nicht geöffnet werden (Fehlercode %2).").arg(target).arg(result);
}

bool openDocument(const QString& path) {
  const QFileInfo info(path);
  if (!mayOpenAsDocument(path)) return false;
  // The desktop's opener itself, as QDesktopServices would call it; it is there also without a desktop
  // session (the offscreen platform offers no opener).
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  if (opener.isEmpty()) return false;
  return QProcess::startDetached(opener, {info.absoluteFilePath()});
}

int openDocumentChecked(const QString& path, int waitMs) {
  const QFileInfo info(path);
  if (!mayOpenAsDocument(path)) return -2;
  return desktopOpen(info.absoluteFilePath(), waitMs);
}

}  // namespace sys
