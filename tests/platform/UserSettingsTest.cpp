#include "platform/sys/UserSettings.h"

#include <gtest/gtest.h>

#include <QDir>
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
