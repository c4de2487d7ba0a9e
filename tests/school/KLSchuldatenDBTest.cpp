/*
 * Tests the pupil-table functions against the database file the fixture opens: finding or
 * inserting pupils, the duplicate check, defaults and normalisation before saving, loading a row
 * into the shared pupil and report-card objects, the class list, deletion with dependent rows,
 * resetting NV marks and merge-field texts taken from selection lists. The fixture's count, scalar
 * and exec helpers run SQL directly, so each test can check what the functions stored. The loading
 * functions fill the global klSchueler and klZeugnis objects, and GetFieldText reads whatever the
 * last load or assignment left there. klSchule and klProg settings are set per test where a
 * function depends on them.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// Adds two readers of the Schueler table on top of the fixture's SQL helpers.
class PupilTable : public test::OpenFileFixture {
 protected:
  int pupils() { return count("SELECT COUNT(*) FROM Schueler"); }
  // Reads one cell of the row with the given ID. The column name is put between double quotes, and
  // an invalid QVariant comes back for NULL, which later checks rely on.
  QVariant column(int id, const QString& col) {
    return scalar(QStringLiteral("SELECT \"%1\" FROM Schueler WHERE ID=%2").arg(col).arg(id));
  }
};

}  // namespace

// Return values: the ID when exactly one row matches or a row is inserted, -1 when nothing matches
// and inserting is off or the input is rejected, and -99 when several rows match.
TEST_F(PupilTable, FindOrInsertGivesTheIdNoneOrSeveral) {
  // A final argument of false only looks up, so an unknown pupil gives -1 and the table stays
  // empty.
  EXPECT_EQ(SchuelerFindOrInsert("Müller", "Anna", "w", QDate(), "Celle", false), -1);
  EXPECT_EQ(pupils(), 0);
  // A heading line read as data is never inserted.
  EXPECT_EQ(SchuelerFindOrInsert("name", "Anna", "w", QDate(), "", true), -1);
  // A heading word in the first-name column and an empty surname are rejected in the same way,
  // even with inserting allowed.
  EXPECT_EQ(SchuelerFindOrInsert("Müller", "VorName", "w", QDate(), "", true), -1);
  EXPECT_EQ(SchuelerFindOrInsert("", "Anna", "w", QDate(), "", true), -1);
  EXPECT_EQ(pupils(), 0);

  // The sex code is stored upper-cased ("w" becomes "W"), and a birth date of 1899-12-30 is stored
  // as NULL.
  const int anna = SchuelerFindOrInsert("Müller", "Anna", "w", QDate(1899, 12, 30), "Celle", true);
  ASSERT_GT(anna, 0);
  EXPECT_EQ(column(anna, "Geschlecht").toString(), "W");
  EXPECT_FALSE(column(anna, "Geburtsdatum").isValid());
  EXPECT_EQ(column(anna, "Geburtsort").toString(), "Celle");
  // The defaults of every new pupil, as on the data sheet.
  EXPECT_EQ(column(anna, "Staat").toString(), "DE");
  // Every Boolean column holds 0, so selections such as "NV <> 1" see the new pupil.
  for (const char* flag : {"M", "MLock", "NV", "MIK", "MHBG", "MKiga", "MVorklasse", "MRueckstellung", "MFahrschueler"})
    EXPECT_EQ(column(anna, flag).toLongLong(), 0) << flag;
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE NV <> 1"), 1);

  // A second call finds the row just inserted and returns its ID rather than adding another row.
  EXPECT_EQ(SchuelerFindOrInsert("Müller", "Anna", "", QDate(), "", true), anna);
  EXPECT_EQ(SchuelerFindOrInsert("müller", "Anna", "", QDate(), "", false), -1);  // exact comparison
  EXPECT_EQ(SchuelerFindOrInsert("Müller", "Anna ", "", QDate(), "", false), -1);  // nothing trimmed

  // A raw insert makes the name pair ambiguous, so the look-up gives -99 and inserts no third row
  // (pupils() stays 2).
  exec("INSERT INTO Schueler (Name, Vorname) VALUES ('Müller', 'Anna')");
  EXPECT_EQ(SchuelerFindOrInsert("Müller", "Anna", "", QDate(), "", true), -99);
  EXPECT_EQ(pupils(), 2);

  // A valid birth date is stored as ISO text, "2014-05-02".
  const int jan = SchuelerFindOrInsert("Berg", "Jan", "m", QDate(2014, 5, 2), "", true);
  ASSERT_GT(jan, 0);
  EXPECT_EQ(column(jan, "Geburtsdatum").toString(), "2014-05-02");
  EXPECT_EQ(SchuelerFindOrInsert("Berg", "Jan", "", QDate(2014, 5, 2), "", false), jan);
  // When a date is given it must match too: one day later gives -1 although both names match.
  EXPECT_EQ(SchuelerFindOrInsert("Berg", "Jan", "", QDate(2014, 5, 3), "", false), -1);
  EXPECT_EQ(SchuelerFindOrInsert("Berg", "Jan", "", QDate(), "", false), jan);  // without date: by name
}

TEST_F(PupilTable, BooleanColumnsWithOddNamesGetTheirDefaultToo) {
  // Column names come from the file, which an import hands in: a quote, a placeholder, a statement.
  exec("ALTER TABLE Schueler ADD COLUMN \"Fl\"\"ag\" BOOLEAN");
  exec("ALTER TABLE Schueler ADD COLUMN \"Notiz%1%2\" BOOLEAN");
  // This column name carries SQL text. The insert must still add exactly one row and leave the
  // older row in place, which the count of 2 checks.
  exec("ALTER TABLE Schueler ADD COLUMN \"x\"\") VALUES (1); DELETE FROM Schueler; --\" BOOLEAN");
  exec("INSERT INTO Schueler (Name, Vorname) VALUES ('Alt', 'Bleibt')");
  const int id = SchuelerFindOrInsert("Neu", "Nina", "w", QDate(), "", true);
  ASSERT_GT(id, 0);
  EXPECT_EQ(pupils(), 2);
  // The two-argument arg replaces %1 with the ID and %2 with the text "%1%2" in one pass. For ID 2
  // this rebuilds "Notiz%1%2" without substituting into it a second time.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE ID=%1 AND \"Fl\"\"ag\" = 0 AND "
                                 "\"Notiz%2\" = 0").arg(QString::number(id), "%1%2")),
            1);
}

// SchuelerExists matches only on name, first name and an exact birth date.
TEST_F(PupilTable, DuplicateTestNeedsTheBirthDate) {
  exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum) VALUES ('Berg', 'Jan', '2014-05-02'), ('Kaya', 'Elif', NULL)");
  EXPECT_TRUE(SchuelerExists("Berg", "Jan", QDate(2014, 5, 2)));
  EXPECT_FALSE(SchuelerExists("Berg", "Jan", QDate(2014, 5, 3)));
  EXPECT_FALSE(SchuelerExists("Berg", "Jan", QDate()));
  EXPECT_FALSE(SchuelerExists("Kaya", "Elif", QDate()));  // a pupil without birth date is never a duplicate
  // A stored NULL does not match the 1899-12-30 date either, even though that date is itself
  // stored as NULL.
  EXPECT_FALSE(SchuelerExists("Kaya", "Elif", QDate(1899, 12, 30)));
}

TEST_F(PupilTable, DefaultsOfANewRow) {
  // The default school form is the first entry of this comma list, "HS".
  klSchule->schulformen = "HS,RS";
  db::Dataset tb(&dmData->DBConnection);
  tb.setTable("Schueler");
  ASSERT_TRUE(tb.open());
  ASSERT_TRUE(tb.append());
  SchuelerSetDefaults(tb);
  tb.setValue("Name", "Neu");
  ASSERT_TRUE(tb.post());
  const int id = int(tb.asInteger("ID"));
  // With no sex set, the default "M" is stored.
  EXPECT_EQ(column(id, "Geschlecht").toString(), "M");
  EXPECT_EQ(column(id, "Staat").toString(), "DE");
  EXPECT_EQ(column(id, "Schulform").toString(), "HS");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE M = 0 AND MLock = 0 AND NV = 0 AND MFahrschueler = 0"), 1);
}

namespace {

// One table-driven case: the values set before normalising and the values expected in the stored
// row. Only the keys listed in out are checked.
struct NormFall {
  const char* label;
  QVariantMap in;
  QVariantMap out;  // stored values; an invalid QVariant for NULL
};

}  // namespace

TEST_F(PupilTable, NormalisationBeforeSaving) {
  const QDate today = QDate::currentDate();
  const QVariant null;
  // Rules shown by the cases: class "ab", or a leaving date of today or earlier, makes the class
  // "<AB>" and moves Stufe into an empty Abgangstufe; an entry year gives August 1 of that year,
  // and an entry date gives its year; SNR and Stufe below 1, "---", blank strings and dates on or
  // before 1899-12-30 become NULL; flags default to 0; blanks are trimmed only at both ends of a
  // value.
  const NormFall cases[] = {
      // A leaver keeps his level at leaving.
      {"class ab makes a leaver", {{"Klasse", "ab"}, {"Stufe", 7}}, {{"Klasse", "<AB>"}, {"Stufe", null}, {"Abgangstufe", 7}}},
      {"leaving today", {{"Klasse", "5a"}, {"Stufe", 5}, {"Abgangdatum", today}},
       {{"Klasse", "<AB>"}, {"Stufe", null}, {"Abgangstufe", 5}}},
      {"a level at leaving stays", {{"Klasse", "ab"}, {"Stufe", 7}, {"Abgangstufe", 6}}, {{"Abgangstufe", 6}}},
      {"leaving tomorrow", {{"Klasse", "5a"}, {"Abgangdatum", today.addDays(1)}}, {{"Klasse", "5a"}}},
      {"entry year gives the date", {{"Einschuljahr", 2015}}, {{"Einschuldatum", "2015-08-01"}, {"Einschuljahr", 2015}}},
      {"entry date gives the year", {{"Einschuldatum", QDate(2014, 8, 20)}}, {{"Einschuljahr", 2014}}},
      {"numbers below 1", {{"SNR", 0}, {"Stufe", 0}, {"Zugangstufe", 0}}, {{"SNR", null}, {"Stufe", null}}},
      {"negative pupil number", {{"SNR", -3}}, {{"SNR", null}}},
      {"pupil number kept", {{"SNR", 12}, {"Stufe", 3}}, {{"SNR", 12}, {"Stufe", 3}}},
      {"no leaving certificate", {{"Abschluss", "---"}}, {{"Abschluss", null}}},
      {"dates below day 1", {{"Geburtsdatum", QDate(1899, 12, 30)}, {"Zugangdatum", QDate(1899, 12, 29)}, {"Abgangdatum", ""}},
       {{"Geburtsdatum", null}, {"Zugangdatum", null}, {"Abgangdatum", null}, {"Einschuljahr", null}}},
      {"day 1 is a date", {{"Geburtsdatum", QDate(1899, 12, 31)}}, {{"Geburtsdatum", "1899-12-31"}}},
      {"flags never NULL", {{"NV", true}}, {{"NV", 1}, {"M", 0}, {"MIK", 0}, {"MFahrschueler", 0}}},
      {"blanks around a class and first name", {{"Klasse", " 4a "}, {"Vorname", "Max  "}},
       {{"Klasse", "4a"}, {"Vorname", "Max"}}},
      {"a class of blanks is none", {{"Klasse", "   "}}, {{"Klasse", null}}},
      {"blanks inside stay", {{"Klasse", "4 a"}, {"Vorname", "Anna Lena"}}, {{"Klasse", "4 a"}, {"Vorname", "Anna Lena"}}},
  };
  db::Dataset tb(&dmData->DBConnection);
  tb.setTable("Schueler");
  ASSERT_TRUE(tb.open());
  // Each case is posted as its own row and read back by its new ID.
  for (const NormFall& c : cases) {
    ASSERT_TRUE(tb.append()) << c.label;
    // The stored name must equal the label, so the blanks added around it must be removed by
    // SchuelerNormalize.
    tb.setValue("Name", QString(" ") + c.label + " ");  // blanks around the name go too
    for (auto it = c.in.begin(); it != c.in.end(); ++it) tb.setValue(it.key(), it.value());
    SchuelerNormalize(tb);
    ASSERT_TRUE(tb.post()) << c.label;
    const int id = int(tb.asInteger("ID"));
    EXPECT_EQ(column(id, "Name").toString(), c.label);
    for (auto it = c.out.begin(); it != c.out.end(); ++it) {
      const QVariant stored = column(id, it.key());
      // An invalid expected value means NULL. Otherwise the string forms are compared, so 2015
      // matches "2015" and a date matches its ISO text.
      if (!it.value().isValid())
        EXPECT_FALSE(stored.isValid()) << c.label << ": " << it.key().toStdString();
      else
        EXPECT_EQ(stored.toString(), it.value().toString()) << c.label << ": " << it.key().toStdString();
    }
  }
}

TEST_F(PupilTable, RowWithoutNameIsNotSaved) {
  // The prompter counts beeps: one is expected for each rejected name.
  test::ScriptedPrompter prompter;
  db::Dataset tb(&dmData->DBConnection);
  tb.setTable("Schueler");
  // The handler's result is true only while the row is still being edited. Once SchuelerNormalize
  // has returned the dataset to Browse for a missing name, the post writes nothing, and pupils()
  // stays 0.
  tb.events.beforePost = [](db::Dataset& d) {
    SchuelerNormalize(d);
    return d.state() != db::Dataset::State::Browse;
  };
  ASSERT_TRUE(tb.open());
  for (const char* name : {"", "   "}) {
    ASSERT_TRUE(tb.append());
    tb.setValue("Vorname", "Ohne Namen");
    tb.setValue("Name", name);
    tb.post();
    EXPECT_EQ(tb.state(), db::Dataset::State::Browse);
  }
  EXPECT_EQ(pupils(), 0);
  EXPECT_EQ(prompter.beeps(), 2);
}

TEST_F(PupilTable, ALoadedPupilFillsTheReportCardContext) {
  exec("INSERT INTO Schueler (ID, SNR, Name, Vorname, Geschlecht, Klasse, Stufe, Schulform) "
       "VALUES (12, 31, 'Ahrens', 'Mia', 'W', '4b', 4, 'GS')");
  TKLZeugnis& z = *klZeugnis;
  // In half-year 1 the sentence names the class; in half-year 2 it names the next level, Stufe 4 +
  // 1 = 5.
  z.Halbjahr = 1;
  ASSERT_TRUE(SchuelerLoad(12));
  EXPECT_EQ(z.GetFieldText("VS_BE_Z2", "", ""), "Schülerin der Klasse 4b.");
  EXPECT_EQ(z.GetFieldText("Klasse", "", ""), "4b");
  EXPECT_EQ(z.SID, 12);
  EXPECT_EQ(z.SNR, 31);
  z.Halbjahr = 2;
  EXPECT_EQ(z.GetFieldText("VS_BE_Z2", "", ""), "Schülerin der Jahrgangsstufe 5.");

  // A row of the grade collection brings the report-card ID and the absences.
  db::Query q(&dmData->DBConnection,
              "SELECT s.*, 5 AS ZID, 3 AS FTGE, 1 AS FTGUE, 12 AS FSTE, 2 AS FSTUE, 4 AS VSP, 1 AS VSPUE "
              "FROM Schueler s WHERE s.ID = 12");
  ASSERT_TRUE(q.open());
  // Extra columns in the row set (ZID and the absence counts) fill the matching report-card
  // fields.
  ASSERT_TRUE(SchuelerLoadFromDataSet(q));
  EXPECT_EQ(z.ZID, 5);
  EXPECT_EQ(z.FTGE, 3);
  EXPECT_EQ(z.FSTUE, 2);
  EXPECT_EQ(z.VSPUE, 1);
  // The next pupil without those columns does not keep them.
  ASSERT_TRUE(SchuelerLoad(12));
  EXPECT_EQ(z.ZID, 0);
  EXPECT_EQ(z.FTGE, 0);
}

TEST_F(PupilTable, LoadCopiesEveryColumnAndAFailedLoadLeavesAnEmptyPupil) {
  // With this state and level 3, Fremdsprachen is derived as "EN". Level 7 gives "" below, and so
  // does level 3 under "HE".
  klSchule->bundesland = "NI";
  exec("INSERT INTO Schueler (ID, SNR, Name, Vorname, Geschlecht, Geburtsdatum, Klasse, Stufe, Staat2, MLock, NV, MIK, "
       "MFahrschueler, OEPNV, EB1Anrede, EB1Name, EB1Vorname, EB2Name, Einschulschule, Zugangstufe, Abgangstufe, "
       "Ausbildungsberuf, Religionsunterricht, FU, Profil, ProfilNr, Einschuljahr, Ausbildungsbetrieb, Zeugnisformular) "
       "VALUES (7, NULL, 'Kaya', 'Elif', 'W', '2015-02-11', '3b', 3, 'TR', 1, 0, 1, 1, 'Linie 5', 'Frau', 'Kaya', 'Aylin', "
       "'Kaya', 'GS Nord', 2, 4, 'KFZ', 'RK', 'DaZ', 'LE', 2, 2021, 'Werkstatt', 'Zeugnis GS 3')");
  exec("INSERT INTO Schueler (ID, SNR, Name, Vorname, Stufe, Fremdsprachen) VALUES (8, 44, 'Lang', 'Tom', 7, NULL)");
  ASSERT_TRUE(SchuelerLoad(7));
  const TKLSchueler& s = *klSchueler;
  EXPECT_EQ(s.ID, 7);
  EXPECT_EQ(s.SNR, -1);  // no pupil number: the merge field shows the ID
  EXPECT_EQ(s.GetFieldText("SNR", "", ""), "7");
  EXPECT_EQ(s.Name, "Kaya");
  EXPECT_EQ(s.Geburtsdatum, QDate(2015, 2, 11));
  EXPECT_EQ(s.Staat2, "TR");
  EXPECT_TRUE(s.MLocked);
  EXPECT_TRUE(s.Inklusion);
  EXPECT_TRUE(s.Fahrschueler);
  EXPECT_EQ(s.Linie, "Linie 5");
  EXPECT_EQ(s.EB1Vorname, "Aylin");
  EXPECT_EQ(s.Einschulschule, "GS Nord");
  EXPECT_EQ(s.Zugangstufe, 2);
  EXPECT_EQ(s.Abgangstufe, 4);
  EXPECT_EQ(s.AusbildungsberufKZ, "KFZ");
  EXPECT_EQ(s.Relikurs, "RK");
  EXPECT_EQ(s.FU, "DaZ");
  EXPECT_EQ(s.ProfilNr, 2);
  EXPECT_EQ(s.Fremdsprachen, "EN");  // year 3 in Lower Saxony
  // The report-card form is read per ID, and an unknown ID gives an empty string.
  EXPECT_EQ(GetSchuelerZeugnisformular(7), "Zeugnis GS 3");
  EXPECT_EQ(GetSchuelerZeugnisformular(99), "");

  ASSERT_TRUE(SchuelerLoad(8));
  EXPECT_EQ(s.SNR, 44);
  EXPECT_EQ(s.Fremdsprachen, "");  // year 7
  // Nothing of the pupil before stays: guardians and the fields the row lacks are empty.
  EXPECT_EQ(s.EB1Vorname, "");
  EXPECT_EQ(s.Ausbildungsbetrieb, "");
  EXPECT_EQ(s.Einschuljahr, 0);
  EXPECT_EQ(s.Profil, "");

  klSchule->bundesland = "HE";
  exec("UPDATE Schueler SET Stufe = 3 WHERE ID = 8");
  ASSERT_TRUE(SchuelerLoad(8));
  EXPECT_EQ(s.Fremdsprachen, "");

  ASSERT_TRUE(SchuelerLoad(7));
  // A failed load of an unknown ID leaves an empty pupil: ID 0, empty texts, sex "M" and an entry
  // date of today.
  EXPECT_FALSE(SchuelerLoad(99));
  EXPECT_EQ(s.ID, 0);
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(s.EB1Name, "");
  EXPECT_EQ(s.Linie, "");
  EXPECT_EQ(s.Geschlecht, "M");
  EXPECT_EQ(s.Zugangdatum, QDate::currentDate());

  ASSERT_TRUE(SchuelerLoad(7));
  // With no file open the load fails before the current pupil is touched.
  klProg->DBOpen = false;
  EXPECT_FALSE(SchuelerLoad(8));
  EXPECT_EQ(s.Name, "Kaya");  // untouched while no file is open
}

TEST_F(PupilTable, LoadFromAQueryRow) {
  exec("INSERT INTO Schueler (ID, Name, Vorname, FU, Staat2, MFahrschueler) VALUES (3, 'Ott', 'Mia', 'LRS', 'PL', 1)");
  // An SID column overrides the row's own ID, so 42 is loaded instead of 3. FU is still taken over
  // the extra FOE column.
  db::Query q(&dmData->DBConnection, "SELECT Schueler.*, 'FOE' AS FOE, 42 AS SID FROM Schueler");
  ASSERT_TRUE(q.open());
  ASSERT_TRUE(SchuelerLoadFromDataSet(q));
  EXPECT_EQ(klSchueler->ID, 42);
  EXPECT_EQ(klSchueler->FU, "LRS");  // FU wins over FOE here
  EXPECT_EQ(klSchueler->Staat2, "PL");
  EXPECT_TRUE(klSchueler->Fahrschueler);

  // A row set without a Name column makes the load fail and leaves the previous pupil as it was.
  db::Query noName(&dmData->DBConnection, "SELECT ID, Vorname FROM Schueler");
  ASSERT_TRUE(noName.open());
  EXPECT_FALSE(SchuelerLoadFromDataSet(noName));
  EXPECT_EQ(klSchueler->ID, 42);
}

TEST_F(PupilTable, ClassListWithoutLeaversInClassOrder) {
  // '<AB>' marks leavers and is left out. NULL and '' yield a single "" entry, and 'b1' and 'B1'
  // stay separate entries.
  exec("INSERT INTO Schueler (Name, Klasse) VALUES ('a', '5a'), ('b', '5a'), ('c', '<AB>'), ('d', NULL), ('e', ''), "
       "('f', '10a'), ('g', 'b1'), ('h', 'B1')");
  // The list's earlier content "alt" is replaced, not extended.
  QStringList classes{"alt"};
  ASSERT_TRUE(KlassenToStrings(classes));
  EXPECT_EQ(classes, QStringList({"", "5a", "10a", "b1", "B1"}));  // by level, then German order
}

TEST_F(PupilTable, DeleteTakesGradesAndDocumentsAllOrNothing) {
  exec("INSERT INTO Schueler (ID, Name) VALUES (1, 'Eins'), (2, 'Zwei')");
  exec("INSERT INTO Notensammlung (SID, FachKZ, Note) VALUES (1, 'DE', '2'), (1, 'MA', '3'), (2, 'DE', '1')");
  exec("INSERT INTO Dokumente (PID, Bezeichnung) VALUES (1, 'Brief'), (2, 'Notiz')");

  // This trigger makes the document step fail, so nothing of pupil 1 may be deleted and no
  // transaction may stay open.
  exec("CREATE TRIGGER Gesperrt BEFORE DELETE ON Dokumente BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  EXPECT_FALSE(SchuelerDelete(1));
  EXPECT_EQ(pupils(), 2);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 1"), 2);
  EXPECT_FALSE(dmData->DBConnection.inTransaction());

  exec("DROP TRIGGER Gesperrt");
  // Now the pupil, its grades (by SID) and its documents (by PID) are removed, while pupil 2's one
  // grade and one document remain (1 + 1 = 2).
  EXPECT_TRUE(SchuelerDelete(1));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE ID = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE PID = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung") + count("SELECT COUNT(*) FROM Dokumente"), 2);

  // Inside a caller's transaction the deletion is all or nothing as well, and the transaction stays open.
  ASSERT_TRUE(dmData->DBConnection.begin());
  // This trigger blocks the final pupil delete. After the commit pupil 2's grade still exists, so
  // the grade deletion before it was undone without ending the caller's transaction.
  exec("CREATE TRIGGER Gesperrt BEFORE DELETE ON Schueler BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  EXPECT_FALSE(SchuelerDelete(2));
  EXPECT_TRUE(dmData->DBConnection.inTransaction());
  ASSERT_TRUE(dmData->DBConnection.commit());
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 2"), 1);
}

TEST_F(PupilTable, ResetNotPromotedMarks) {
  // A NULL mark is reset as well, so all 3 rows end with NV = 0.
  exec("INSERT INTO Schueler (Name, NV) VALUES ('a', 1), ('b', 1), ('c', NULL)");
  ASSERT_TRUE(SchuelerResetNV());
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE NV = 0"), 3);
}

// A card names the class teacher as the teacher list does: "BRA" stands for "Frau Brandt". A name
// typed in freely, or a code the list gives no name, is printed as it stands.
TEST_F(PupilTable, TheClassTeacherIsPrintedByTheTeacherListsName) {
  // 'KRU' has an empty text, so the code itself is printed.
  exec("INSERT INTO Einstellungen (Kategorie, Name, VS) VALUES ('LEHRER', 'BRA', 'Frau Brandt'), ('LEHRER', 'KRU', '')");
  TKLSchueler& s = *klSchueler;
  for (const auto& [wert, gedruckt] : {std::pair{"BRA", "Frau Brandt"}, std::pair{"Herr Özdemir", "Herr Özdemir"},
                                       std::pair{"KRU", "KRU"}, std::pair{"", ""}}) {
    SCOPED_TRACE(wert);
    // Clear runs before each value, so nothing from the previous round affects the text.
    s.Clear();
    s.Klassenlehrer = QString::fromUtf8(wert);
    EXPECT_EQ(s.GetFieldText("Klassenlehrer", "", ""), QString::fromUtf8(gedruckt));
  }
}

TEST_F(PupilTable, ListTextsOfCodesComeFromTheSelectionLists) {
  exec("INSERT INTO Einstellungen (Kategorie, Name, VS) VALUES ('AG', 'CH', 'Chor'), ('STAAT', 'DE', 'Deutschland'), "
       "('ABSCHLUSS', 'HS', 'Hauptschulabschluss'), ('ABSCHLUSS', 'X', ''), ('SCHULFORM', 'GS', 'Grundschule'), "
       "('BERUF', 'KFZ', 'Mechatroniker/Mechatronikerin')");
  TKLSchueler& s = *klSchueler;
  s.Clear();
  s.Geschlecht = "W";
  // Each code in the comma list is replaced by its list text, and an unknown code such as SP stays
  // as it is; the parts are joined by ", ".
  s.AG = "CH,SP";
  s.Staat = "DE";
  s.Abschluss = "HS";
  s.AusbildungsberufKZ = "KFZ";
  EXPECT_EQ(s.GetFieldText("AG_BZ", "", ""), "Chor, SP");
  EXPECT_EQ(s.GetFieldText("Staat_BZ", "", ""), "Deutschland");
  EXPECT_EQ(s.GetFieldText("Abschluss_BZ", "", ""), "Hauptschulabschluss");
  // With sex "W" the part after the slash is printed, while Bildungsgang gives the full list text.
  EXPECT_EQ(s.GetFieldText("Ausbildungsberuf", "", ""), "Mechatronikerin");
  EXPECT_EQ(s.GetFieldText("Bildungsgang", "", ""), "Mechatroniker/Mechatronikerin");
  EXPECT_EQ(s.GetFieldText("WPF_BZ", "", ""), "");
  EXPECT_EQ(AbschlussBezeichnung("HS"), "Hauptschulabschluss");
  // An entry with an empty text, or a code not in the list, returns the code unchanged.
  EXPECT_EQ(AbschlussBezeichnung("X"), "X");
  EXPECT_EQ(AbschlussBezeichnung("FHR"), "FHR");
  // SchulformB is read from the report card's Schulform, not from the pupil.
  klZeugnis->Schulform = "GS";
  EXPECT_EQ(klZeugnis->GetFieldText("SchulformB", "", ""), "Grundschule");
}
