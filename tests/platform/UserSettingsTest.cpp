#include "platform/sys/UserSettings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <functional>

#include "platform/sys/UserFolders.h"
#include "tests/support/TempDir.h"

TEST(UserSettings, RegistryKeysNameTheOrganisationTheApplicationAndTheSections) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const std::tuple<QString, QString, QString> cases[] = {
      {"Software\\Quendel Software\\KLW-Programm\\Ansicht", "Quendel Software/KLW-Programm.conf", "Ansicht"},
      {"Software\\Quendel Software\\KLW-Programm", "Quendel Software/KLW-Programm.conf", ""},
      {"Software/Quendel Software/KLW-Programm/Datei/Unter", "Quendel Software/KLW-Programm.conf", "Datei/Unter"},
      {"Quendel Software\\Anderes Programm\\Programm", "Quendel Software/Anderes Programm.conf", "Programm"},
  };
  for (const auto& [key, file, group] : cases) {
    const auto s = sys::userSettings(key);
    EXPECT_EQ(s->fileName(), QDir(config).filePath(file)) << key.toStdString();
    EXPECT_EQ(s->group(), group) << key.toStdString();
  }
}

TEST(UserSettings, ValuesWrittenUnderAKeyAreReadUnderIt) {
  const QString key = "Software\\Quendel Software\\Testprogramm\\Programm";
  sys::userSettings(key)->setValue("Datei", "/home/lehrer/Klasse 5a.klwkd");
  EXPECT_EQ(sys::userSettings(key)->value("Datei").toString(), "/home/lehrer/Klasse 5a.klwkd");
  QSettings whole("Quendel Software", "Testprogramm");
  EXPECT_EQ(whole.value("Programm/Datei").toString(), "/home/lehrer/Klasse 5a.klwkd");
  whole.clear();
}

// A run killed while it wrote its settings leaves "<file>.XXXXXX" beside them; the next start removes
// it, but not while another run holds the settings' lock to write them.
TEST(UserSettings, UnfinishedCopiesOfTheSettingsGoAtTheNextStart) {
  const QString key = "Software\\Quendel Software\\Kopienprogramm";
  const QString file = sys::userSettings(key)->fileName();
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  const auto make = [&file](const QString& suffix) {
    QFile f(file + suffix);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    return f.fileName();
  };
  const QString copy = make(".aB3xY9");
  const QStringList others{make(""), make(".bak"), make(".aB3xY9z"), make("x.Qw12Er")};
  {
    QLockFile writing(file + ".lock");
    ASSERT_TRUE(writing.tryLock(0));
    sys::removeUnfinishedSettingsCopies(key);
    EXPECT_TRUE(QFile::exists(copy));
  }
  sys::removeUnfinishedSettingsCopies(key);
  EXPECT_FALSE(QFile::exists(copy));
  for (const QString& other : others) {
    EXPECT_TRUE(QFile::exists(other)) << other.toStdString();
    QFile::remove(other);
  }
}

// A pipe in place of a file of the user's configuration holds nothing up: the user's folders are the
// defaults, the settings read empty and cannot be saved. Each check runs in a child that an alarm ends
// should it wait.
TEST(UserConfiguration, APipeInPlaceOfAFileIsNotWaitedFor) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  const auto settingsRefused = [] {
    const auto s = sys::userSettings("Software\\Quendel Software\\KLW-Programm\\Ansicht");
    if (!s->value("frmMain").isNull()) return false;
    s->setValue("frmMain", "1");
    s->sync();
    return s->status() != QSettings::NoError;
  };
  const std::vector<std::tuple<const char*, QString, std::function<bool()>>> cases{
      {"user-dirs.dirs", "user-dirs.dirs",
       [] {
         return sys::folderPath(sys::Folder::Documents) == QDir::homePath() + "/Documents" &&
                sys::folderPath(sys::Folder::Desktop) == QDir::homePath() + "/Desktop";
       }},
      {"settings of the program", "Quendel Software/KLW-Programm.conf", settingsRefused},
      {"settings of the organisation", "Quendel Software.conf", settingsRefused},
  };
  for (const auto& [name, file, check] : cases) {
    const QString pipe = QDir(config).filePath(file);
    QDir().mkpath(QFileInfo(pipe).absolutePath());
    QFile::remove(pipe);
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0) << name;
    const pid_t child = ::fork();
    if (child == 0) {
      ::alarm(10);
      ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child) << name;
    EXPECT_TRUE(WIFEXITED(status)) << name << ": waited on the pipe";
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << name;
    QFile::remove(pipe);
  }
  // A plain file is read as before.
  const QString dirs = QDir(config).filePath("user-dirs.dirs");
  QFile f(dirs);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_DESKTOP_DIR=\"/srv/Schreibtisch/\"\n");
  f.close();
  EXPECT_EQ(sys::folderPath(sys::Folder::Documents), QDir::homePath() + "/Dokumente");
  EXPECT_EQ(sys::folderPath(sys::Folder::Desktop), "/srv/Schreibtisch");
  QFile::remove(dirs);
}

// The INI file beside the program: what is set reaches it through the private copy (with the rights
// QSettings gives a new file), nothing is left in the private folder, a read alone writes nothing, and
// without a private folder nothing is written at all.
TEST(UserSettings, TheIniFileBesideTheProgramIsWrittenFromItsPrivateCopy) {
  test::TempDir programm, privat;
  const QString ini = programm.file("klw.ini");
  const auto read = [](const QString& APath) {
    QFile f(APath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  {
    const auto s = sys::heldIniSettings(ini, privat.path());
    s->setValue("Programm/Datei", "/srv/schule/S.klwkd");
  }
  const QSettings geschrieben(ini, QSettings::IniFormat);
  EXPECT_EQ(geschrieben.value("Programm/Datei").toString(), "/srv/schule/S.klwkd");
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  EXPECT_TRUE(QDir(privat.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

  const QByteArray vorher = read(ini);
  const ino_t inode = st.st_ino;
  {
    const auto s = sys::heldIniSettings(ini, privat.path());
    EXPECT_EQ(s->value("Programm/Datei").toString(), "/srv/schule/S.klwkd");
  }
  ASSERT_EQ(::stat(QFile::encodeName(ini).constData(), &st), 0);
  EXPECT_EQ(st.st_ino, inode) << "a read replaced the file";

  QString warum;
  {
    const auto s = sys::heldIniSettings(ini, QString());
    EXPECT_FALSE(s->contains("Programm/Datei"));
    s->setValue("Programm/Datei", "anders.klwkd");
    EXPECT_FALSE(sys::saveHeldIni(*s, &warum));
  }
  EXPECT_EQ(read(ini), vorher);
  EXPECT_EQ(QDir(programm.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"klw.ini"}));
}
