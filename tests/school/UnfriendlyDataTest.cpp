// The shared fixture of unfriendly data holds what its header promises, and its row list sees every
// kind of change, so window tests can rely on both.
#include "tests/support/UnfriendlyData.h"

#include <gtest/gtest.h>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "tests/support/OpenFileFixture.h"

namespace {

class UnfriendlyDataFixture : public test::OpenFileFixture {};

TEST_F(UnfriendlyDataFixture, ValuesMissFromTheirListsAndKeysRepeat) {
  const test::UnfriendlyData d = test::addUnfriendlyData();
  ASSERT_EQ(d.pupils.size(), 4);
  // Every list value of the pupils is missing from its list.
  const std::pair<const char*, const char*> spalten[] = {{"Schulform", "SCHULFORM"},         {"Religion", "KONFESSION"},
                                                         {"Religionsunterricht", "RE"},      {"Abschluss", "ABSCHLUSS"},
                                                         {"Profil", "PROFIL"},               {"Klassenlehrer", "LEHRER"},
                                                         {"Betreuer", "BETREUER"},           {"Staat", "STAAT"}};
  for (const auto& [spalte, liste] : spalten)
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler s WHERE COALESCE(s.\"%1\", '') <> '' AND s.\"%1\" IN "
                                   "(SELECT Name FROM Einstellungen WHERE Kategorie = '%2')")
                        .arg(spalte, liste)),
              0)
        << spalte;
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = 'Schule'"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE Vorname IS NULL"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE Klasse = '4<a/b>'"), 2);
  EXPECT_EQ(count(QStringLiteral("SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM Notensammlung GROUP BY SJ, HJ, SID, FachKZ)")), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Textbausteine WHERE LENGTH(KZ) > 20 AND KZ LIKE 'Arbeitsverhalten_gut%'"), 2);
}

TEST_F(UnfriendlyDataFixture, RowsSeeEveryChange) {
  test::addUnfriendlyData();
  const QStringList vorher = test::fileRows();
  EXPECT_EQ(vorher.filter(QStringLiteral("|'SCHULFORM'|'GS'|")).size(), 1);
  // NULL against empty, composed against combining accents, one row more: each is a change; undone, none is left.
  struct Fall {
    const char* aendern;
    const char* zurueck;
  };
  for (const Fall& f : {Fall{"UPDATE Schueler SET Religion = NULL WHERE Religion = ''",
                             "UPDATE Schueler SET Religion = '' WHERE Name = 'Yılmaz'"},
                        Fall{"UPDATE Schueler SET Vorname = 'Zoë' WHERE Vorname = 'Zoe\u0308'",
                             "UPDATE Schueler SET Vorname = 'Zoe\u0308' WHERE Vorname = 'Zoë'"},
                        Fall{"INSERT INTO Faecher (ID, Name) VALUES (999, 'X')", "DELETE FROM Faecher WHERE ID = 999"}}) {
    exec(QString::fromUtf8(f.aendern));
    EXPECT_NE(test::fileRows(), vorher) << f.aendern;
    exec(QString::fromUtf8(f.zurueck));
    EXPECT_EQ(test::fileRows(), vorher) << f.zurueck;
  }
}

}  // namespace
