/*
 * Builds the text of a freedesktop launcher in memory, writes it in one step through QSaveFile,
 * then sets its mode and asks gio to mark it trusted. Every string value passes escapeValue; the
 * Exec value is first quoted by quoteArgument and then escaped as a whole, so a backslash quoted
 * for the command line is doubled again for the file.
 */
#include "platform/sys/DesktopEntry.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace sys {

namespace {

// Escapes of every string value.
QString escapeValue(QString s) {
  // Backslashes go first: replaced later, they would double the backslashes the other replacements
  // add.
  s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
  s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  s.replace(QLatin1Char('\t'), QLatin1String("\\t"));
  s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  return s;
}

// One argument of an Exec line: always quoted; '%' would start a field code.
QString quoteArgument(const QString& arg) {
  QString q;
  for (const QChar c : arg) {
    if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
      q += QLatin1Char('\\');
    q += c;
    // A literal percent becomes "%%", so "50%" yields "50%%" inside the quotes.
    if (c == QLatin1Char('%')) q += c;
  }
  return QLatin1Char('"') + q + QLatin1Char('"');
}

// GNOME only launches desktop files that carry this mark; elsewhere gio is missing or refuses,
// which does no harm.
void markTrusted(const QString& fileName) {
  const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
  if (gio.isEmpty()) return;
  QProcess p;
  p.start(gio, {QStringLiteral("set"), fileName, QStringLiteral("metadata::trusted"), QStringLiteral("true")});
  // Waits at most five seconds; a hung gio is killed so the write never blocks on it, and its
  // result is ignored.
  if (!p.waitForFinished(5000)) {
    p.kill();
    p.waitForFinished(1000);
  }
}

}  // namespace

QString desktopExec(const QString& target) {
  const QFileInfo info(target);
  const QString quoted = quoteArgument(target);
  // Anything that is not an executable regular file (a folder, a document, a missing path) is
  // handed to xdg-open.
  return escapeValue(info.isFile() && info.isExecutable() ? quoted : QStringLiteral("xdg-open ") + quoted);
}

bool writeDesktopEntry(const QString& fileName, const DesktopEntry& entry) {
  QString text = QStringLiteral("[Desktop Entry]\nVersion=1.0\nType=Application\n");
  text += QStringLiteral("Name=") + escapeValue(entry.name) + QLatin1Char('\n');
  if (!entry.comment.isEmpty()) text += QStringLiteral("Comment=") + escapeValue(entry.comment) + QLatin1Char('\n');
  // The " %f" field code is appended after quoting, so it stays unquoted and the launcher receives
  // the opened file.
  text += QStringLiteral("Exec=") + desktopExec(entry.target) +
          (entry.mimeTypes.isEmpty() ? QString() : QStringLiteral(" %f")) + QLatin1Char('\n');
  if (!entry.workDir.isEmpty()) text += QStringLiteral("Path=") + escapeValue(entry.workDir) + QLatin1Char('\n');
  if (!entry.icon.isEmpty()) text += QStringLiteral("Icon=") + escapeValue(entry.icon) + QLatin1Char('\n');
  if (!entry.mimeTypes.isEmpty())
    text += QStringLiteral("MimeType=") + escapeValue(entry.mimeTypes.join(QLatin1Char(';'))) + QStringLiteral(";\n");
  if (entry.noDisplay) text += QStringLiteral("NoDisplay=true\n");
  text += QStringLiteral("Terminal=false\n");

  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) return false;
  const QByteArray bytes = text.toUtf8();
  // A short write or a failed commit leaves any existing launcher untouched, since QSaveFile
  // replaces it only on commit.
  if (file.write(bytes) != bytes.size() || !file.commit()) return false;
  QFile::setPermissions(fileName, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                      QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
  markTrusted(fileName);
  return true;
}

}  // namespace sys
