// Every way of adding a pupil starts from the same defaults: the ones a pupil added on the data sheet
// gets (gender, state, the school's first school form, every flag false).

#include <gtest/gtest.h>

#include <functional>

#include "exchange/KLSchuelerImportTabelle.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"
#include "tests/exchange/SchuelerImportFixture.h"

namespace {

using SchuelerVorgaben = test::SchuelerImportFixture;

TEST_F(SchuelerVorgaben, EveryWayOfAddingAPupilStartsFromTheSameDefaults) {
  // OBS comes first here, so it is the school form every path must store (the "OBS" expected
  // below).
  klSchule->schulformen = QStringLiteral("OBS,GS");
  struct Weg {
    const char* name;
    std::function<void()> anlegen;  // adds the pupil "Neu, Nina", born 03.02.2014
  };
  const Weg wege[] = {
      {"data sheet",
       [] {
         db::Dataset& tb = dmData->tbSchueler;
         // The dataset may still be open from an earlier path, and opening it again is not needed.
         if (!tb.isActive()) {
           ASSERT_TRUE(tb.open());
         }
         ASSERT_TRUE(tb.append());
         tb.setValue("Name", "Neu");
         tb.setValue("Vorname", "Nina");
         tb.setValue("Geburtsdatum", QDate(2014, 2, 3));
         ASSERT_TRUE(tb.post());
       }},
      {"quick-entry table",
       [] {
         // Cells the row does not set stay empty and are left to the defaults.
         QStringList zeile(stAnzahl);
         zeile[stName] = "Neu";
         zeile[stVorname] = "Nina";
         zeile[stGeschlecht] = "M";
         zeile[stGeburtsdatum] = "03.02.2014";
         EXPECT_EQ(SchuelerTabelleUebernehmen({zeile}).Eingefuegt, 1);
       }},
      {"pupil import",
       [this] {
         TSchuelerImportZeile zeile;
         zeile.setValue("Name", "Neu");
         zeile.setValue("Vorname", "Nina");
         zeile.setValue("Geburtsdatum", QDate(2014, 2, 3));
         ASSERT_TRUE(staging.AddRow(zeile));
         EXPECT_EQ(SchuelerImportUebernehmen(staging, stagedIDs()).Eingefuegt, 1);
       }},
      {"grade import and exchange",
       [] { EXPECT_GT(SchuelerFindOrInsert("Neu", "Nina", "", QDate(2014, 2, 3), "", true), 0); }},
  };
  for (const Weg& w : wege) {
    // Failures are tagged with the path's name, since all paths share one assertion.
    SCOPED_TRACE(w.name);
    // Each path starts from an empty pupil table, and the refresh drops rows the dataset still
    // held after the SQL delete.
    exec("DELETE FROM Schueler");
    dmData->tbSchueler.refresh();
    w.anlegen();
    const std::string zeile = pupils("Name, Geschlecht, Staat, Schulform, M, MLock, NV, MIK, MKiga, MFahrschueler");
    // Only the pupil added by this path is left, so exactly one row is expected: gender M, state
    // DE, school form OBS, and all six flags 0.
    EXPECT_EQ(zeile, "Neu|M|DE|OBS|0|0|0|0|0|0");
  }
}

}  // namespace
