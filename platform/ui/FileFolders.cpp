/*
 * Picks and remembers the folders the file dialogs start in. A process-wide FileFolderStore,
 * replaced by setFileFolderStore, supplies the documents folder and, optionally, a factory for the
 * settings object. withStartFolder keeps the dialog's own directory when it exists; otherwise it
 * uses the folder stored under the dialog's fileKind key, then documentsFolder. rememberFolder
 * writes the chosen folder back under the same key, so the next dialog with that filter starts
 * there.
 */
#include "platform/ui/FileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/sys/UserFolders.h"
#include "platform/sys/UserSettings.h"

namespace ui {

namespace {

// A function-local static is built on first use, so lookups made before setFileFolderStore see an
// empty store and fall back to the defaults.
FileFolderStore& store() {
  static FileFolderStore s;
  return s;
}

std::unique_ptr<QSettings> folderSettings() {
  // Each call builds a fresh settings object that the caller owns. It comes from the installed
  // factory if there is one, else from sys::userSettings, and every key goes into the
  // "Dateidialoge" section.
  std::unique_ptr<QSettings> s = store().settings ? store().settings() : sys::userSettings(QString());
  s->beginGroup(QStringLiteral("Dateidialoge"));
  return s;
}

// A relative name would be taken from the working folder, which is what the dialogs must not use.
bool existingFolder(const QString& path) {
  // A file, a relative name or a folder that is gone all count as no folder.
  return !path.isEmpty() && QDir::isAbsolutePath(path) && QFileInfo(path).isDir();
}

}  // namespace

void setFileFolderStore(FileFolderStore s) { store() = std::move(s); }

QString fileKind(const FileDialog& dialog) {
  // Only the first filter counts: "Bilder (*.jpg *.JPEG);;Alle (*)" gives "Bilder (*.jpg *.JPEG)",
  // its bracket gives "*.jpg *.JPEG", and the loop turns that into "jpg_jpeg". A first filter
  // without brackets is split as a whole.
  const QString first = dialog.filter.section(QStringLiteral(";;"), 0, 0);
  static const QRegularExpression inBrackets(QStringLiteral("\\(([^)]*)\\)"));
  const QRegularExpressionMatch m = inBrackets.match(first);
  QStringList extensions;
  static const QRegularExpression separators(QStringLiteral("[\\s;]+"));
  for (QString pattern : (m.hasMatch() ? m.captured(1) : first).split(separators, Qt::SkipEmptyParts)) {
    // A bare "*" becomes empty and is skipped, so a filter of only "(*)" falls back to "Alle".
    pattern.remove(QStringLiteral("*.")).remove(QLatin1Char('*'));
    if (!pattern.isEmpty()) extensions << pattern.toLower();
  }
  QString kind = extensions.isEmpty() ? QStringLiteral("Alle") : extensions.join(QLatin1Char('_'));
  // Slashes would open sections of the settings.
  static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_-]"));
  // Any other character becomes "_", so "*.tar.gz" is kept under "tar_gz".
  return kind.replace(unsafe, QStringLiteral("_"));
}

QString lastFolder(const QString& kind) {
  const QString folder = folderSettings()->value(kind).toString();
  return existingFolder(folder) ? folder : QString();
}

QString documentsFolder() {
  // The store's folder is tried first, then the system documents folder, and the home folder is
  // the last resort.
  for (const QString& folder : {store().documents, sys::folderPath(sys::Folder::Documents)})
    if (existingFolder(folder)) return QDir::cleanPath(folder);
  return QDir::homePath();
}

FileDialog withStartFolder(const FileDialog& dialog) {
  FileDialog d = dialog;
  if (existingFolder(d.directory)) return d;
  d.directory = lastFolder(fileKind(d));
  if (d.directory.isEmpty()) d.directory = documentsFolder();
  return d;
}

void rememberFolder(const FileDialog& dialog, const QString& chosen, bool isFolder) {
  if (chosen.isEmpty()) return;
  // A chosen folder is kept itself; for a file, its parent folder is kept, made absolute.
  const QString folder = isFolder ? QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()) : QFileInfo(chosen).absolutePath();
  folderSettings()->setValue(fileKind(dialog), folder);
}

}  // namespace ui
