/*
 * Provides folder lookups, path text handling, file copying and searching, program starting and
 * launcher creation for the rest of the program, with "/" as the only separator. AddBackslash,
 * JoinPath and GetParentDir only rework text. ForceDir, IsDirWritable and CopyFileStream work
 * through descriptors so that a symbolic link put under a name is not followed. CreateShortcut
 * picks a folder through ShellFolder, writes the launcher through SaveShortcutFile and may offer a
 * second copy on the desktop. Problems reach the user as warnings through the ui layer, except in
 * CopyFileStream, which throws EFileStreamError instead.
 */
#include "core/KLFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "core/KLProg.h"
#include "platform/sys/Shell.h"
#include "platform/sys/UserFolders.h"
#include "platform/sys/FileReplace.h"
#include "platform/ui/Prompt.h"

namespace {

const QChar kSep = QLatin1Char('/');

// The name without its extension (from the last point on).
QString WithoutExt(const QString& AName) {
  // Only the last point counts, so "a.b.txt" gives "a.b". A name without a point (dot is -1) stays
  // whole, and ".hidden" becomes empty.
  const qsizetype dot = AName.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? AName : AName.left(dot);
}

// Windows mask "*.*" means every name; Qt's wildcard would want a point.
QString MaskToFilter(const QString& AMask) { return AMask == QLatin1String("*.*") ? QStringLiteral("*") : AMask; }

// Where launchers of each kind belong. The menu folders are created on demand, as menu installers do;
// there is no quick-launch area on freedesktop desktops.
QString ShellFolder(const QString& AValueName) {
  // A fresh home folder may not have its desktop folder yet.
  if (AValueName == QLatin1String("Desktop")) {
    const QString dir = sys::folderPath(sys::Folder::Desktop);
    // Empty when the folder can be neither found nor made, which CreateShortcut reads as having no
    // place for the launcher.
    return ForceDir(dir) ? dir : QString();
  }
  // All three menu kinds share the applications folder, so launchers for locations 2, 3 and 4 land
  // in the same place.
  if (AValueName == QLatin1String("Start Menu") || AValueName == QLatin1String("Programs") ||
      AValueName == QLatin1String("SendTo")) {
    const QString dir = sys::folderPath(sys::Folder::Applications);
    return ForceDir(dir) ? dir : QString();
  }
  // Any other kind yields empty, including "Quick Launch"; CreateShortcut then falls back to the
  // desktop for that one.
  return {};
}

}  // namespace

// ---- folders and paths

QString GetSpecialFolder(int ACSIDL) {
  // Only these four numbers are mapped; every other number answers an empty text.
  switch (ACSIDL) {
    case CSIDL_DESKTOP:
      return sys::folderPath(sys::Folder::Desktop);
    case CSIDL_PERSONAL:
      return sys::folderPath(sys::Folder::Documents);
    case CSIDL_APPDATA:
      return sys::folderPath(sys::Folder::UserData);
    case CSIDL_COMMON_APPDATA:
      return sys::folderPath(sys::Folder::CommonData);
    default:
      return {};
  }
}

QString GetAppDataDir() { return GetSpecialFolder(CSIDL_APPDATA); }

QString GetCommonDataDir() { return AddBackslash(GetSpecialFolder(CSIDL_COMMON_APPDATA)) + QStringLiteral("Quendel Software"); }

QString GetMyDocumentsDir() {
  const QString dir = GetSpecialFolder(CSIDL_PERSONAL);
  return dir.isEmpty() ? GetSpecialFolder(CSIDL_PERSONAL) : dir;
}

QString GetDesktopDir() { return GetSpecialFolder(CSIDL_DESKTOP); }

QString GetWindowsDir() { return AddBackslash(sys::folderPath(sys::Folder::System)); }

QString GetTempDir() { return AddBackslash(sys::folderPath(sys::Folder::Temp)); }

QString AddBackslash(const QString& APath) {
  // Empty stays empty rather than becoming "/", so an unknown folder never turns into the root.
  // "a/b" becomes "a/b/", and "a/b/" is returned as it is.
  if (APath.isEmpty() || APath.endsWith(kSep)) return APath;
  return APath + kSep;
}

QString JoinPath(const QString& ADir, const QString& AName) {
  if (ADir.isEmpty()) return AName;
  // Only one separator is dropped on each side, so JoinPath("a/", "/b") and JoinPath("a", "b")
  // both give "a/b". JoinPath("/", "x") gives "/x", since the chopped root is empty.
  const QString dir = ADir.endsWith(kSep) ? ADir.chopped(1) : ADir;
  // An empty name gives the folder without its trailing separator: JoinPath("a/", "") is "a".
  if (AName.isEmpty()) return dir;
  return dir + kSep + (AName.startsWith(kSep) ? AName.mid(1) : AName);
}

QString GetParentDir(const QString& APath) {
  // Adding the separator first makes "/a/b" and "/a/b/" behave alike: both give "/a/". For "/a"
  // the loop stops at index 0 and answers "/".
  const QString path = AddBackslash(APath);
  // From the character before the trailing separator back to the first one: the root "/" counts.
  for (qsizetype i = path.size() - 2; i >= 0; --i)
    if (path.at(i) == kSep) return path.left(i + 1);
  // Reached only when no earlier separator exists. "abc" comes back as "abc/", and "/" stays "/".
  return path;
}

bool ForceDir(const QString& APath) {
  if (APath.isEmpty()) return false;
  // An existing folder counts as success without being touched. QFileInfo follows links here, so a
  // link to a folder counts as well.
  if (QFileInfo(APath).isDir()) return true;
  // In a folder others may write, a colleague who swaps a name on the way for a link to another of the
  // user's folders gets nothing made there.
  const int folder = sys::makeFoldersHeld(APath);
  // A negative value means some step could not be made. Only success matters here, so the returned
  // folder descriptor is closed at once.
  if (folder < 0) return false;
  ::close(folder);
  return true;
}

bool ForceDirInUse(const QString& APath) {
  if (APath.isEmpty()) return false;
  // Walks up from the cleaned absolute path until it meets an existing folder or the root.
  QString above = QDir::cleanPath(QFileInfo(APath).absoluteFilePath());
  while (!QFileInfo(above).isDir() && above != QLatin1String("/")) above = QFileInfo(above).absolutePath();
  // The target itself exists, so there is nothing to make and the emptiness check is skipped.
  if (above == QDir::cleanPath(QFileInfo(APath).absoluteFilePath())) return true;
  // The nearest existing ancestor holds no entries, hidden ones included, so nothing is created.
  // For example, "/media/stick/x" with an empty "/media/stick" gives false.
  if (QDir(above).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) return false;
  return ForceDir(APath);
}

bool IsDirWritable(const QString& ADir, bool AShowMessage) {
  // A missing path, or a path that is a file, answers false without any message, even when
  // AShowMessage is set.
  if (!QFileInfo(ADir).isDir()) return false;
  bool result = false;
  // The probe is a file made new under a name nobody can guess, in the folder held open: a name a
  // colleague planted in a folder others may write (a link to one of the user's files) is never
  // written through, and only the probe itself is removed.
  const int folder = sys::openChosenFolder(ADir);
  // Up to four names are tried. Only a name clash (EEXIST) moves on to the next name; any other
  // open failure ends the test as not writable.
  for (int attempt = 0; folder >= 0 && attempt < 4 && !result; ++attempt) {
    // The name is built from two random 64-bit numbers written in hex, which makes a clash with an
    // existing entry unlikely.
    const QByteArray name = ".klw-probe-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16) +
                            QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    // O_EXCL together with O_NOFOLLOW refuses any existing entry, link or not, so a successful
    // open always means a newly made file.
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    const QByteArray ini("[P]\nM=1\n");
    // Writable means the whole content was written, not merely that the file could be created. A
    // short write counts as failure.
    result = ::write(fd, ini.constData(), size_t(ini.size())) == ini.size();
    struct stat made {}, named {};
    // Compares the device and inode of the open file with those of the entry now under the name.
    // The name is removed only when they match, so an entry swapped in meanwhile stays untouched.
    const bool ours = ::fstat(fd, &made) == 0 &&
                      ::fstatat(folder, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                      made.st_dev == named.st_dev && made.st_ino == named.st_ino;
    // A failing close also fails the test, since some file systems report write errors only on
    // close.
    result = ::close(fd) == 0 && result;
    if (ours) ::unlinkat(folder, name.constData(), 0);
    // The loop ends after the first created probe, whatever the outcome; only EEXIST repeats it.
    break;
  }
  if (folder >= 0) ::close(folder);
  if (!result && AShowMessage) {
    ui::TaskDialog d;
    d.title = QStringLiteral("Achtung");
    d.icon = ui::Icon::Shield;
    d.commonButtons = ui::btnOk;
    d.instruction = QStringLiteral("Dateizugriff verweigert (ungenügende Zugriffsrechte)");
    d.content = QStringLiteral(
                    "Sie haben eine Funktion aufgerufen, die Dateien in einem Ordner ändern möchte, für den Sie keine "
                    "Zugriffsrechte besitzen.<br><br>Die gewünschte Änderung kann nicht durchgeführt werden.<br><br>"
                    "<b>Zum Ausführen der Funktion muss das Programm von einem Administrator oder Benutzer mit "
                    "entsprechender Berechtigung gestartet werden.</b><br><br><br>") +
                ADir;
    ui::taskDialog(d);
  }
  return result;
}

// Leading and trailing characters up to the blank are cut by code value, so control characters go
// too. A character removed later can still leave a blank at either end.
QString CleanFileName(const QString& AName, bool AUmlaute) {
  qsizetype b = 0, e = AName.size();
  while (b < e && AName.at(b).unicode() <= ' ') ++b;
  while (e > b && AName.at(e - 1).unicode() <= ' ') --e;
  QString s = AName.mid(b, e - b);

  // Replacements run in table order, and "__" comes last, so doubles made by earlier removals are
  // reduced too: "_?_" gives "_". Each replace makes one left-to-right pass, so "a___b" gives
  // "a__b".
  static const std::pair<const char*, const char*> kChars[] = {
      {"?", ""}, {">", "]"}, {"<", "["}, {"|", ""}, {"*", ""}, {":", ""},
      {"\\", "-"}, {"/", "-"}, {"+", ""}, {"__", "_"},
  };
  for (const auto& [from, to] : kChars) s.replace(QLatin1String(from), QLatin1String(to));
  if (AUmlaute) {
    static const std::pair<const char*, const char*> kUmlaute[] = {
        {"ä", "ae"}, {"Ä", "Ae"}, {"ö", "oe"}, {"Ö", "Oe"}, {"ü", "ue"}, {"Ü", "Ue"}, {"ß", "ss"},
    };
    // fromUtf8 is needed because these literals are multi-byte UTF-8, which QLatin1String would
    // read byte by byte.
    for (const auto& [from, to] : kUmlaute) s.replace(QString::fromUtf8(from), QLatin1String(to));
  }
  return s;
}

QString PdfDateiname(const QStringList& ATeile) {
  QStringList teile;
  for (const QString& t : ATeile)
    if (!t.trimmed().isEmpty()) teile << t.simplified();
  // The trim after cleaning removes blanks left behind by removed characters: {"A", "?"} joins to
  // "A ?", is cleaned to "A " and gives "A.pdf".
  const QString name = CleanFileName(teile.join(QLatin1Char(' ')), false).trimmed();
  return (name.isEmpty() ? QStringLiteral("Dokument") : name) + QStringLiteral(".pdf");
}

// ---- files and programs

bool CopyFileStream(const QString& ASource, const QString& ADest) {
  // Its result is not checked here; if the folder cannot be made, the open of the target fails
  // below.
  ForceDir(QFileInfo(ADest).absolutePath());
  QFile source(ASource);
  if (!source.open(QIODevice::ReadOnly))
    throw EFileStreamError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(ASource));
  // Creating the target truncates it: copying a file onto itself would empty it.
  const QFileInfo src(ASource), dst(ADest);
  // canonicalFilePath resolves links and relative parts, so two names for one file are caught. It
  // is compared only when the target exists, because it is empty for a missing file.
  if (dst.exists() && src.canonicalFilePath() == dst.canonicalFilePath())
    throw EFileStreamError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(ADest));
  // Never through a symbolic link: in a shared folder a colleague may have put one under the name.
  const int fd = ::open(QFile::encodeName(ADest).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  QFile dest;
  if (!sys::adoptDescriptor(dest, fd, QIODevice::WriteOnly))
    throw EFileStreamError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(ADest));
  // A 64 KiB buffer is left uninitialised, because only the bytes each read fills are written.
  QByteArray buffer(1 << 16, Qt::Uninitialized);
  for (;;) {
    const qint64 n = source.read(buffer.data(), buffer.size());
    if (n < 0) throw EFileStreamError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(ASource));
    // read returns 0 only at the end of the file; a negative value was handled as a read error
    // above.
    if (n == 0) break;
    if (dest.write(buffer.constData(), n) != n)
      throw EFileStreamError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(ADest));
  }
  // Closing flushes QFile's buffer, and errors from that flush show up only in error() afterwards.
  dest.close();
  if (dest.error() != QFileDevice::NoError)
    throw EFileStreamError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(ADest));
  // Every failure before this point throws, so false means only that the target no longer exists.
  return QFileInfo::exists(ADest);
}

void FindFilesRecursive(const QString& ADir, const QString& AMask, QStringList& AList, bool ARelative, bool ANoExt) {
  const QString dir = AddBackslash(ADir);
  const qsizetype cut = AMask.lastIndexOf(kSep);
  const QString subPath = AMask.left(cut + 1);
  const QString pattern = AMask.mid(cut + 1);
  const QDir folder(dir + subPath);
  const QDir::SortFlags order = QDir::Name | QDir::IgnoreCase;

  // Linked folders are not followed: a link back up the tree would never end.
  for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, order))
    if (!name.startsWith(QLatin1Char('.')))
      FindFilesRecursive(ADir, subPath + name + kSep + pattern, AList, ARelative, ANoExt);

  // Files, hidden ones included, are taken after all subfolders, and each is inserted at the
  // front. A folder's own files therefore come before those of its subfolders, in reverse name
  // order, and earlier list contents move to the back.
  for (const QString& name : folder.entryList({MaskToFilter(pattern)}, QDir::Files | QDir::Hidden, order)) {
    const QString entry = subPath + (ANoExt ? WithoutExt(name) : name);
    // Relative entries keep the subfolder part, as in "sub/a.txt"; otherwise ADir with its
    // separator is put in front.
    AList.insert(0, ARelative ? entry : dir + entry);
  }
}

void StartProgram(const QString& AFileName, const QString& AParams) {
  // Checked first so the user sees which file is missing instead of a bare start failure.
  if (!QFileInfo::exists(AFileName)) {
    ui::showWarning(QStringLiteral("Das ausgewählte Programm wurde nicht gefunden.\n\n") + AFileName);
    return;
  }
  if (!sys::shellOpen(AFileName, AParams))
    ui::showWarning(QStringLiteral("Kann Programm : ") + AFileName + QStringLiteral(" nicht starten !!! "));
}

bool SaveShortcutFile(const QString& ABaseName, const QString& ADir, const sys::DesktopEntry& ALink) {
  // Tries the plain name, then " (1)" and " (2)"; the first write that succeeds wins, and false
  // means all three writes failed.
  for (const char* suffix : {"", " (1)", " (2)"})
    if (sys::writeDesktopEntry(JoinPath(ADir, ABaseName + QLatin1String(suffix) + QStringLiteral(".desktop")), ALink))
      return true;
  return false;
}

bool CreateShortcut(const QString& ATarget, const QString& AWorkDir, const QString& AName, const QString& ASubFolder,
                    int ALocation, bool AQuiet, const QString& AIcon) {
  sys::DesktopEntry link;
  link.target = ATarget;
  link.icon = AIcon;
  // A working folder is set only when it exists as a folder; otherwise the launcher has none.
  if (!AWorkDir.isEmpty() && QFileInfo(AWorkDir).isDir()) link.workDir = AWorkDir;

  QString name = AName.isEmpty() ? QFileInfo(ATarget).fileName() : AName;
  // A "/" would make a subfolder, so it becomes "-" before the last extension is cut:
  // "Noten/Export.exe" gives "Noten-Export".
  name.replace(kSep, QLatin1Char('-'));
  name = WithoutExt(name);
  link.name = name;

  // Where the launcher goes, and how the messages name that place.
  QString valueName, description;
  switch (ALocation) {
    case 1:
      valueName = QStringLiteral("Quick Launch");
      description = QStringLiteral("in der Schnellstartleiste");
      break;
    case 2:
      valueName = QStringLiteral("SendTo");
      description = QStringLiteral("im Anwendungsmenü");
      break;
    case 3:
      valueName = QStringLiteral("Start Menu");
      description = QStringLiteral("im Anwendungsmenü");
      break;
    case 4:
      valueName = QStringLiteral("Programs");
      description = QStringLiteral("im Anwendungsmenü");
      break;
    default:
      valueName = QStringLiteral("Desktop");
      description = QStringLiteral("auf dem Desktop");
      break;
  }
  const QString desktopDir = ShellFolder(QStringLiteral("Desktop"));
  QString folder = ShellFolder(valueName);
  // Only quick launch falls back to the desktop, because ShellFolder has no folder for it. The
  // other kinds stop here when their folder cannot be made.
  if (folder.isEmpty() && ALocation == 1) folder = desktopDir;
  if (folder.isEmpty()) {
    ui::showWarning(QStringLiteral("Der Ordner für die Verknüpfung konnte nicht ermittelt werden."));
    return false;
  }

  QString message = QStringLiteral("Die Verknüpfung \"%1\" wurde %2").arg(name, description);
  // A subfolder is used only for the desktop, "send to" and the programs menu; the start menu and
  // quick launch ignore ASubFolder.
  if (!ASubFolder.isEmpty() && (ALocation == 0 || ALocation == 2 || ALocation == 4)) {
    const QString sub = JoinPath(folder, ASubFolder);
    // The subfolder is used only if it already exists and is never created. Otherwise the message
    // says the launcher went straight into the main folder.
    if (QFileInfo(sub).isDir()) {
      folder = sub;
      message += QStringLiteral(" im Unterordner \"%1\" angelegt.").arg(ASubFolder);
    } else {
      message = QStringLiteral("Einen Unterordner \"%1\" gibt es %2 nicht. Die Verknüpfung \"%3\" wurde direkt dort angelegt.")
                    .arg(ASubFolder, description, name);
    }
  } else {
    message += QStringLiteral(" angelegt.");
  }

  bool result = SaveShortcutFile(name, folder, link);
  if (!result) {
    ui::showWarning(QStringLiteral("Die Verknüpfung zu \"%1\" konnte nicht angelegt werden.").arg(ATarget));
  } else if (!AQuiet) {
    ui::showMessage(message);
  }

  // The offer appears whenever the launcher did not go into the desktop folder itself, also after
  // a failed first save or a desktop subfolder. AQuiet does not suppress it, and a desktop success
  // makes the result true.
  if (!desktopDir.isEmpty() && desktopDir != folder &&
      ui::prompter().messageBox(QStringLiteral("Möchten Sie auch ein Symbol auf dem Desktop einfügen?"),
                                QCoreApplication::applicationName(), ui::Icon::Question,
                                ui::btnYes | ui::btnNo) == ui::mrYes) {
    const bool saved = SaveShortcutFile(name, desktopDir, link);
    if (saved) {
      result = true;
      if (!AQuiet)
        ui::showMessage(QStringLiteral("Die Verknüpfung zu \"%1\" wurde auf dem Desktop angelegt.").arg(ATarget));
    } else {
      ui::showWarning(QStringLiteral("Die Verknüpfung zu \"%1\" konnte auf dem Desktop nicht angelegt werden.").arg(ATarget));
    }
  }
  return result;
}

void EmptyProcedure() {}

bool RefuseOpenDataFile(const QString& AFile) {
  // A non-empty refusal text is the only sign of refusal, and the same text is what the user is
  // shown.
  const QString refusal = sys::writeRefusal(AFile);
  if (!refusal.isEmpty()) ui::showMessage(refusal);
  return !refusal.isEmpty();
}
