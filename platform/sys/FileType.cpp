/*
 * Registers a file type with the desktop for this user. It writes a shared-mime-info package
 * naming the type's MIME name, comment and glob, and sets the type's default application in the
 * user's mimeapps.list. Each file is rewritten only when its content differs, and only then are
 * the desktop's database tools run. defaultApplication reads the same default section back.
 */
#include "platform/sys/FileType.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include "platform/sys/UserFolders.h"

namespace sys {

namespace {

const QString kDefaults = QStringLiteral("[Default Applications]");

QString mimeAppsFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).filePath(QStringLiteral("mimeapps.list"));
}

// Files of the user's configuration and data: never waiting on a pipe in their place.
QByteArray readAll(const QString& fileName) { return readConfigFile(fileName, qint64(16) << 20); }

// Writes content unless the file already holds it; changed is set when it was written.
bool writeIfChanged(const QString& fileName, const QByteArray& content, bool& changed) {
  // An unchanged file is left untouched, so changed stays false and no tool is run for it.
  if (QFileInfo::exists(fileName) && readAll(fileName) == content) return true;
  if (!QDir().mkpath(QFileInfo(fileName).absolutePath())) return false;
  QSaveFile f(fileName);
  // QSaveFile replaces fileName only on commit, so a failed write leaves the old file as it was.
  if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size() || !f.commit()) return false;
  changed = true;
  return true;
}

QByteArray mimePackage(const FileType& type) {
  QByteArray xml;
  QXmlStreamWriter w(&xml);
  w.setAutoFormatting(true);
  w.writeStartDocument();
  w.writeStartElement(QStringLiteral("mime-info"));
  w.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
  w.writeStartElement(QStringLiteral("mime-type"));
  w.writeAttribute(QStringLiteral("type"), type.mimeType);
  w.writeTextElement(QStringLiteral("comment"), type.description);
  w.writeEmptyElement(QStringLiteral("glob"));
  w.writeAttribute(QStringLiteral("pattern"), type.pattern);
  w.writeEndElement();
  w.writeEndElement();
  w.writeEndDocument();
  return xml;
}

// mimeapps.list with "mimeType=desktopFileName" in its default section, the rest kept as it was.
QByteArray withDefault(const QByteArray& old, const QString& mimeType, const QString& desktopFileName) {
  QStringList lines = QString::fromUtf8(old).split(QLatin1Char('\n'));
  // A trailing newline splits into a final empty string; dropping it keeps the join below from
  // adding a blank line on each run.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString entry = mimeType + QLatin1Char('=') + desktopFileName;
  qsizetype section = lines.indexOf(kDefaults);
  if (section < 0) {
    // A blank line separates the new section from existing content; an empty file gets none.
    if (!lines.isEmpty()) lines << QString();
    lines << kDefaults << entry;
  } else {
    qsizetype end = section + 1;
    while (end < lines.size() && !lines[end].startsWith(QLatin1Char('['))) ++end;
    bool replaced = false;
    for (qsizetype i = section + 1; i < end; ++i)
      if (lines[i].section(QLatin1Char('='), 0, 0).trimmed() == mimeType) {
        lines[i] = entry;
        replaced = true;
      }
    if (!replaced) lines.insert(section + 1, entry);
  }
  return (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
}

void runTool(const QString& tool, const QStringList& arguments) {
  const QString program = QStandardPaths::findExecutable(tool);
  if (program.isEmpty()) return;
  QProcess p;
  p.start(program, arguments);
  // A tool still running after ten seconds is killed, so registration does not block.
  if (!p.waitForFinished(10000)) {
    p.kill();
    p.waitForFinished(1000);
  }
}

}  // namespace

bool registerFileType(const FileType& type, const QString& packageName, const QString& desktopFileName) {
  const QString mimeDir = QDir(folderPath(Folder::UserData)).filePath(QStringLiteral("mime"));
  bool mimeChanged = false;
  bool listChanged = false;
  // mimeapps.list is written only when the package was written or already current.
  const bool ok =
      writeIfChanged(QDir(mimeDir).filePath(QStringLiteral("packages/") + packageName + QStringLiteral(".xml")),
                     mimePackage(type), mimeChanged) &&
      writeIfChanged(mimeAppsFile(), withDefault(readAll(mimeAppsFile()), type.mimeType, desktopFileName), listChanged);
  if (mimeChanged) runTool(QStringLiteral("update-mime-database"), {mimeDir});
  if (mimeChanged || listChanged)
    runTool(QStringLiteral("update-desktop-database"), {folderPath(Folder::Applications)});
  return ok;
}

QString defaultApplication(const QString& mimeType) {
  const QStringList lines = QString::fromUtf8(readAll(mimeAppsFile())).split(QLatin1Char('\n'));
  bool inDefaults = false;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1Char('['))) inDefaults = line.trimmed() == kDefaults;
    else if (inDefaults && line.section(QLatin1Char('='), 0, 0).trimmed() == mimeType)
      return line.section(QLatin1Char('='), 1).section(QLatin1Char(';'), 0, 0).trimmed();
  }
  // Empty when the default section holds no entry for mimeType.
  return {};
}

}  // namespace sys
