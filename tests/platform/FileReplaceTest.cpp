#include "platform/sys/FileReplace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <functional>

#include "platform/sys/TempFolder.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/TempDir.h"

namespace {

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The files the notes of this process name.
QStringList notedFiles() {
  QStringList files;
  const QDir folder(sys::pendingNotesFolder());
  for (const QString& name : folder.entryList(QDir::Files)) files << QFile::decodeName(readAll(folder.filePath(name)));
  return files;
}

}  // namespace

TEST(FileReplace, AFailedWriteLeavesTheOldFileByteForByteAndNothingBeside) {
  const struct {
    const char* name;
    std::function<bool(const QString&)> write;
  } cases[] = {
      {"half written, then failed",
       [](const QString& p) {
         writeAll(p, "neu, aber nur zur H");
         return false;
       }},
      {"failed with a journal beside",
       [](const QString& p) {
         writeAll(p, "neu");
         writeAll(p + "-journal", "j");
         return false;
       }},
      {"said done but left no file", [](const QString& p) { return QFile::remove(p); }},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    const QString target = dir.file("liste.csv");
    ASSERT_TRUE(writeAll(target, "alt;\r\n"));
    EXPECT_FALSE(sys::writeReplacing(target, c.write)) << c.name;
    EXPECT_EQ(readAll(target), "alt;\r\n") << c.name;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"liste.csv"}) << c.name;
    EXPECT_FALSE(notedFiles().contains(sys::pendingName(target))) << c.name;
  }
}

TEST(FileReplace, TheNewFileTakesTheNameOnlyWhenComplete) {
  test::TempDir dir;
  const QString target = dir.file("liste.csv");
  ASSERT_TRUE(writeAll(target, "alt;\r\n"));
  QString seen;
  ASSERT_TRUE(sys::writeReplacing(target, [&](const QString& pending) {
    // Killed here, the old file would be found under its name, and the next start would remove this one.
    EXPECT_EQ(readAll(target), "alt;\r\n");
    // Built in a private folder beside the target (one file system for the rename), noted by its name.
    const QString folder = QFileInfo(QFileInfo(pending).absolutePath()).canonicalFilePath();
    EXPECT_EQ(folder, QFileInfo(sys::pendingName(target)).absoluteFilePath());
    EXPECT_EQ(QFileInfo(folder).absolutePath(), QFileInfo(target).absolutePath());
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(notedFiles().contains(folder));
    seen = folder;
    return writeAll(pending, "neu;\r\n");
  }));
  EXPECT_EQ(readAll(target), "neu;\r\n");
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"liste.csv"});
  EXPECT_FALSE(notedFiles().contains(seen));
}

// What the system refuses reaches the user as a German sentence that names the file, never as the
// system's English text ("Device or resource busy" for a target that is a mount point).
TEST(FileReplace, SystemErrorsAreSaidInGermanWithTheFileName) {
  test::TempDir dir;
  const QString folder = dir.file("Export.csv");
  ASSERT_TRUE(QDir().mkpath(folder + "/inhalt"));  // a folder of that name, not empty
  QString error;
  EXPECT_FALSE(sys::writeFile(folder, "neu", &error));
  EXPECT_TRUE(error.startsWith("Die Datei \"Export.csv\" kann nicht geschrieben werden: ")) << error.toStdString();
  EXPECT_TRUE(QFileInfo(folder).isDir());
  const struct {
    int code;
    const char* says;
  } cases[] = {
      {EBUSY, "benutzt"}, {EACCES, "Berechtigung"}, {EROFS, "schreibgeschützt"}, {ENOSPC, "kein Platz"},
      {EISDIR, "Ordner"}, {ENOENT, "Ordner"},        {EXDEV, "Fehler 18"},         {EFBIG, "zu groß"},
  };
  for (const auto& c : cases) {
    const QString text = sys::writeErrorText("/mnt/kopie/Schule.klwkd", c.code);
    // A full or write-protected disk is named by its folder: that is what the user has to look at.
    if (c.code == ENOSPC || c.code == EROFS || c.code == EFBIG) {
      EXPECT_TRUE(text.contains("Datenträger von \"/mnt/kopie\"")) << text.toStdString();
    }
    if (c.code != ENOSPC && c.code != EROFS) {
      EXPECT_TRUE(text.contains("Die Datei \"Schule.klwkd\"")) << text.toStdString();
    }
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::fromLocal8Bit(std::strerror(c.code)))) << text.toStdString();
  }
  // A medium that went away is named as gone, with its folder, and no other name or folder is asked
  // for; a read or write error of a disk that still answers stays one.
  for (const int code : {ENOTCONN, ECONNABORTED, EIO, ENODEV, ESTALE}) {
    const QString text = sys::writeErrorText("/mnt/kopie/Schule.klwkd", code);
    EXPECT_TRUE(text.contains("Die Datei \"Schule.klwkd\" wurde nicht geschrieben: der Datenträger von \"/mnt/kopie\" "
                              "ist nicht mehr erreichbar"))
        << code << " " << text.toStdString();
    EXPECT_FALSE(text.contains("anderen Dateinamen")) << text.toStdString();
    EXPECT_FALSE(text.contains(QString::number(code))) << text.toStdString();
  }
  const QString lesefehler = sys::writeErrorText(dir.file("Export.csv"), EIO);
  EXPECT_TRUE(lesefehler.contains("Lese- oder Schreibfehler")) << lesefehler.toStdString();
}

// On a stick whose names ignore letter case, the protected file is known in every spelling of its name,
// of its journals and of its folder; on a folder that tells case apart another spelling is another file.
TEST(FileReplace, OnAStickThatIgnoresCaseTheProtectedFileIsKnownInEverySpelling) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  ASSERT_TRUE(QDir().mkpath(stick.file("Klasse 5")));
  const QString data = stick.file("Klasse 5/Schule.klwkd");
  ASSERT_TRUE(writeAll(data, "daten"));
  sys::setProtectedFiles([&data] { return QStringList{data}; });
  const struct {
    const char* name;
    bool refused;
  } cases[] = {
      {"Klasse 5/Schule.klwkd", true},         {"Klasse 5/schule.klwkd", true},
      {"KLASSE 5/SCHULE.KLWKD", true},         {"klasse 5/schule.klwkd-journal", true},
      {"Klasse 5/Schule.klwkd-WAL", true},     {"Klasse 5/Schule2.klwkd", false},
      {"Klasse 5/schule.klwkd.csv", false},    {"schule.klwkd", false},
  };
  for (const auto& c : cases) {
    const QString target = stick.file(c.name);
    EXPECT_EQ(!sys::writeRefusal(target).isEmpty(), c.refused) << c.name;
    QString error;
    EXPECT_EQ(sys::writeFile(target, "neu", &error), !c.refused) << c.name << " " << error.toStdString();
    EXPECT_EQ(readAll(data), "daten") << c.name;
    if (!c.refused) QFile::remove(target);
  }
  test::TempDir dir;
  const QString local = dir.file("Schule.klwkd");
  ASSERT_TRUE(writeAll(local, "daten"));
  sys::setProtectedFiles([&local] { return QStringList{local}; });
  EXPECT_TRUE(sys::writeRefusal(dir.file("schule.klwkd")).isEmpty());
  EXPECT_TRUE(sys::writeFile(dir.file("schule.klwkd"), "neu"));
  EXPECT_EQ(readAll(local), "daten");
  sys::setProtectedFiles({});
}

// A name with a character such a stick does not allow is refused for that character, not as a missing
// folder or right; a folder that is gone is still told as gone.
TEST(FileReplace, ANameAStickDoesNotAllowIsToldByItsCharacters) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  for (const char* name : {"Noten 5:a.csv", "Liste*.pdf", "Wer?.xlsx"}) {
    QString error;
    EXPECT_FALSE(sys::writeFile(stick.file(name), "x", &error)) << name;
    const QString character = QString::fromUtf8(name).remove(QRegularExpression("[A-Za-z0-9 .]"));
    EXPECT_TRUE(error.contains(QStringLiteral("der Name enthält „%1“").arg(character))) << error.toStdString();
    EXPECT_TRUE(error.contains("in Dateinamen nicht erlaubt")) << error.toStdString();
    EXPECT_FALSE(error.contains("Ordner gibt es nicht")) << error.toStdString();
    EXPECT_FALSE(error.contains("Berechtigung")) << error.toStdString();
  }
  QString error;
  EXPECT_FALSE(sys::writeFile(stick.file("fehlt/Noten 5:a.csv"), "x", &error));
  EXPECT_TRUE(error.contains("den Ordner gibt es nicht")) << error.toStdString();
  EXPECT_TRUE(QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

// A name ending in a dot or a blank opens nowhere else (Windows, a stick's other systems drop the end):
// it is refused with the name, and nothing is written.
TEST(FileReplace, ANameEndingInADotOrABlankIsRefused) {
  test::TempDir dir;
  for (const char* name : {"Noten.csv.", "Noten.csv ", "Zeugnis."}) {
    SCOPED_TRACE(name);
    QString error;
    EXPECT_FALSE(sys::writeFile(dir.file(name), "x", &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"%1\" endet auf einen Punkt oder ein Leerzeichen").arg(name)))
        << error.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
  }
  EXPECT_TRUE(sys::writeRefusal(dir.file("Noten.csv")).isEmpty());
}
