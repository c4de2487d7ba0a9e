#include "platform/sys/UserSettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QStandardPaths>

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
