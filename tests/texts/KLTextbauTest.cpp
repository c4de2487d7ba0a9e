/*
 * Drives the text-module store klTextbausteine against a real database from the fixture. It covers
 * seeding sample modules into a new file, importing an old module file, upserts matched by code,
 * lookups scoped by the current collection ASammlungID, the recent-texts list, saving under a
 * clashing code, marks and deletions. Tests arrange rows with add(), act through the store's
 * methods and check the table with modules(), count() or scalar(); each expected modules() row
 * reads collection|code|text|area|rating, as the calls that create the rows show. reopen() and the
 * DBClose, AFileName, DBOpen sequence reload state from disk, while prompter scripts the answer to
 * any dialog the store raises.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/KLProg.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleZeugnis.h"
#include "tests/texts/TextbauFixture.h"

namespace {

using Textbausteine = test::TextbauFixture;

// Sets keepSamples_ in the constructor, which gtest runs before SetUp, so tests on this fixture
// start from a file that still holds its sample modules (60 of them, per the first test).
class Mustertextbausteine : public test::TextbauFixture {
 protected:
  Mustertextbausteine() { keepSamples_ = true; }
};

// The wizard with its sample-modules box set as given.
std::function<int(QDialog&)> wizardMitMustern(bool muster) {
  // muster is captured by value, so the returned handler stays valid when the prompter calls it
  // later, on the next modal dialog.
  return [muster](QDialog& d) {
    // The box is set before test::wizard("pw") takes over the dialog, so the wizard completes with
    // the chosen sample setting.
    test::child<QCheckBox>(d, "cbMusterTextbausteine")->setChecked(muster);
    return test::wizard("pw")(d);
  };
}

TEST_F(Mustertextbausteine, OnlyANewFileGetsTheSamplesAndDeletedOnesStayDeleted) {
  // SetFachbereiche is called after choosing collection 1 so Bereiche reflects that collection's
  // sample areas.
  EXPECT_EQ(count(), 60);
  klTextbausteine->ASammlungID = 1;
  klTextbausteine->SetFachbereiche();
  EXPECT_TRUE(klTextbausteine->Bereiche.contains("Arbeitsverhalten"));
  EXPECT_TRUE(klTextbausteine->Bereiche.contains("Mathematik"));
  EXPECT_TRUE(klTextbausteine->TBExists("AV1"));

  // DeleteAll(-1) followed by a reopen leaves 0 rows: a file whose table was emptied is not seeded
  // again.
  klTextbausteine->DeleteAll(-1);
  reopen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(count(), 0);

  // A new file without the wizard's tick stays empty.
  dmData->DBClose();
  // AFileName changes only while the database is closed; DBOpen on the not yet existing file then
  // runs the creation wizard scripted just before.
  klProg->AFileName = dir.file("Ohne.klwkd");
  prompter.modal(wizardMitMustern(false));
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(count(), 0);
}

TEST_F(Mustertextbausteine, ASampleFileBesideTheProgramWinsAndKeepsItsCollections) {
  // A sample file in ProgDir() takes the place of the built-in samples, so the new file holds only
  // its two rows.
  const QString muster = klProg->ProgDir() + "Mustertextbausteine.kltbs";
  QDir().mkpath(klProg->ProgDir());
  {
    // The inner scope ends the connection's lifetime before the wizard reads the sample file.
    db::Connection c;
    ASSERT_TRUE(c.open(muster, {}, true));
    // The sample table has no rating column, which is why the expected rows end in an empty fifth
    // field.
    ASSERT_TRUE(c.exec("CREATE TABLE Textbausteine (ID INTEGER PRIMARY KEY, SammlungID INTEGER, KZ TEXT, Text TEXT);"
                       "INSERT INTO Textbausteine (SammlungID, KZ, Text) VALUES (3, 'X1', 'Eins'), (4, 'X2', 'Zwei')"));
  }
  dmData->DBClose();
  klProg->AFileName = dir.file("Neu.klwkd");
  prompter.modal(wizardMitMustern(true));
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  // Collections 3 and 4 are kept as written in the sample file instead of being moved to
  // collection 1.
  EXPECT_EQ(modules(), QStringList({"3|X1|Eins||", "4|X2|Zwei||"}));
}

TEST_F(Textbausteine, AnOldModuleFileInTheDataFolderFillsAnEmptyTableIntoCollectionOne) {
  QDir().mkpath(klProg->DataDir());
  TKLTextbaustein b;
  b.Code = "alt";
  b.Text = "Aus der alten Datei";
  // An old .tbs file in DataDir() is read on open only while the table is empty; its module goes
  // to collection 1 with rating 0.
  ASSERT_TRUE(TKLTextbausteine::TBS_SaveToFile(klProg->DataDir() + "Textbausteine.tbs", {b}));
  reopen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(modules(), QStringList({"1|alt|Aus der alten Datei||0"}));
  // A table that holds modules is left alone.
  add(2, "neu", "Neu");
  // With two rows already in the table, this reopen does not import the file again, so the count
  // stays 2.
  reopen("pw");
  EXPECT_EQ(count(), 2);
}

TEST_F(Textbausteine, UpsertMatchesCodesByAtoZOnly) {
  add(1, "AB", "alt AB");
  add(1, "äb", "alt äb");
  add(1, "", "ohne Kürzel");
  struct Case {
    QString code, text;
  };
  // Codes are matched after raising only a to z. 'ab' meets 'AB' and replaces code and text, and
  // 'Äb' misses 'äb' and is added. The empty code meets the empty-code module and updates its area
  // and rating. 'ZZ' with an empty text stores nothing.
  for (const Case& c : {Case{"ab", "neu ab"}, Case{"Äb", "neu Äb"}, Case{"", "ohne Kürzel"}, Case{"ZZ", ""}})
    klTextbausteine->AddTBString(c.code, c.text, "Deutsch", 2);
  EXPECT_EQ(modules(), QStringList({"1||ohne Kürzel|Deutsch|2", "1|ab|neu ab|Deutsch|2", "1|Äb|neu Äb|Deutsch|2",
                                    "1|äb|alt äb||0"}));
  // UpperAZ leaves ä, ß and the hyphen alone: 'äbß-xz' becomes 'äBß-XZ'.
  EXPECT_EQ(UpperAZ("äbß-xz"), "äBß-XZ");
  // A collection of 0 or below becomes 1.
  klTextbausteine->ASammlungID = -1;
  // Stored in collection 1, 'AB' matches the row now coded 'ab' and rewrites its code as well,
  // which is why the query on KZ='AB' finds the new text.
  klTextbausteine->AddTBString("AB", "über alle", "", 0);
  EXPECT_EQ(scalar("SELECT Text FROM Textbausteine WHERE KZ='AB'").toString(), "über alle");
}

TEST_F(Textbausteine, LookupsStayInTheCurrentCollectionUnlessItIsBelowZero) {
  add(0, "n", "in Null");
  add(1, "a", "A eins");
  add(1, "b", "B eins");
  add(2, "a", "A zwei");
  auto& tb = *klTextbausteine;
  tb.ASammlungID = 1;
  // 'A' finds code 'a' through the same a to z matching; 'n' lies in collection 0 and stays unseen
  // from collection 1.
  EXPECT_EQ(tb.GetTBText("A"), "A eins");
  EXPECT_EQ(tb.GetTBText("n"), "");
  // The joined form splits on '+', skips codes that find nothing such as 'x', and joins the found
  // texts with one blank.
  EXPECT_EQ(tb.GetTBTextJoined("a+x+b"), "A eins B eins");
  EXPECT_EQ(tb.GetTBTextJoined("a + b"), "");  // blanks belong to the codes
  EXPECT_EQ(tb.GetTBTextJoined(""), "");
  tb.ASammlungID = 2;
  EXPECT_EQ(tb.GetTBText("a"), "A zwei");
  EXPECT_FALSE(tb.TBExists("b"));
  // Collection 0 is a collection of its own, not a wildcard, so 'a' is not found there.
  tb.ASammlungID = 0;
  EXPECT_EQ(tb.GetTBText("N"), "in Null");
  EXPECT_EQ(tb.GetTBText("a"), "");
  // Below zero every collection is searched; for 'a', present in 1 and 2, the id found equals the
  // one in collection 1, and a missing code gives -1.
  tb.ASammlungID = -1;
  EXPECT_EQ(tb.GetTBText("B"), "B eins");
  EXPECT_EQ(tb.GetBausteinIDFromCode("a", -1), tb.GetBausteinIDFromCode("a", 1));
  EXPECT_EQ(tb.GetBausteinIDFromCode("fehlt", -1), -1);
}

TEST_F(Textbausteine, CodesBringExpandedTextsAndFeedTheRecentList) {
  add(1, "b", "<Schülervorname> liest gern.\r\n");
  klTextbausteine->ASammlungID = 1;
  klSchueler->Vorname = "Lena";
  klSchueler->Geschlecht = "W";
  // The missing code 'a' contributes nothing, the placeholder is filled from klSchueler and the
  // trailing CR LF is dropped, while the recent list receives the stored text unchanged.
  EXPECT_EQ(klTextbausteine->GetTBFromCode("a+b"), "Lena liest gern.");
  EXPECT_EQ(klTextbausteine->ListeLetzteBausteine, QStringList({"<Schülervorname> liest gern.\r\n"}));
  // The report-card context resolves its codes through the store.
  ASSERT_TRUE(ZeugnisTextbausteinVonCode);
  // The report-card hook goes through the same case-insensitive lookup, so 'B' reaches module 'b'.
  EXPECT_EQ(ZeugnisTextbausteinVonCode("B"), "Lena liest gern.");
}

TEST_F(Textbausteine, RecentListKeepsTwentyDistinctTextsNewestFirst) {
  auto& liste = klTextbausteine->ListeLetzteBausteine;
  // Twenty-one adds: each text goes to the front and the oldest beyond 20, T1, falls out, leaving
  // T21 first and T2 last.
  for (int i = 1; i <= 21; ++i) klTextbausteine->ListeLetzteBausteineAdd(QString("T%1").arg(i));
  ASSERT_EQ(liste.size(), 20);
  EXPECT_EQ(liste.first(), "T21");
  EXPECT_EQ(liste.last(), "T2");
  // An existing text is moved to the front rather than added twice, and an empty text is ignored,
  // so the size stays 20.
  klTextbausteine->ListeLetzteBausteineAdd("T5");
  klTextbausteine->ListeLetzteBausteineAdd("");
  EXPECT_EQ(liste.size(), 20);
  EXPECT_EQ(liste.first(), "T5");
  EXPECT_EQ(liste.count("T5"), 1);
}

TEST_F(Textbausteine, SavingUnderAnotherModulesCodeAsksAndNeverLeavesTwo) {
  add(1, "AV1", "erster");
  add(1, "AV2", "zweiter");
  auto& tb = *klTextbausteine;
  // id2 is the row id that ABausteinLoadID and ABausteinSaveID work on; -1 stands for a new
  // module.
  const int id2 = tb.GetBausteinIDFromCode("AV2", 1);

  // Renaming AV2 to av1: declined leaves both as they were.
  tb.ABausteinLoadID(id2);
  // 'av1' collides with AV1 because codes match after raising a to z, so saving asks first, and
  // the question quotes the new code.
  tb.ABaustein.Code = "av1";
  prompter.button(ui::mrNo);
  EXPECT_FALSE(tb.ABausteinSaveID(id2));
  EXPECT_TRUE(prompter.last().content.contains("\"av1\""));
  EXPECT_EQ(modules(), QStringList({"1|AV1|erster||0", "1|AV2|zweiter||0"}));

  // Accepted: the other module goes, the renamed one keeps its row.
  prompter.button(ui::mrYes);
  // On yes the other AV1 row is deleted while row id2 takes code av1 and keeps its text, so a
  // lookup of 'AV1' now returns id2.
  EXPECT_TRUE(tb.ABausteinSaveID(id2));
  EXPECT_EQ(modules(), QStringList({"1|av1|zweiter||0"}));
  EXPECT_EQ(tb.GetBausteinIDFromCode("AV1", 1), id2);

  // A new module under an existing code replaces it after the question.
  tb.ABaustein.Clear();
  tb.ABaustein.Code = "AV1";
  tb.ABaustein.Text = "dritter";
  tb.ABaustein.Bereich = "Neu";
  prompter.button(ui::mrYes);
  // Saving with -1 inserts a new module; the clash with av1 is asked about and answered yes,
  // leaving one row, and its new area joins Bereiche.
  EXPECT_TRUE(tb.ABausteinSaveID(-1));
  EXPECT_EQ(modules(), QStringList({"1|AV1|dritter|Neu|0"}));
  EXPECT_TRUE(tb.Bereiche.contains("Neu"));

  // Saving a module under its own code asks nothing; an empty text stores nothing.
  tb.ABausteinLoadID(id2);
  tb.ABaustein.Text = "vierter";
  // Keeping its own code raises no question, and none is scripted; clearing the text then makes
  // the save return false and the stored text stays.
  EXPECT_TRUE(tb.ABausteinSaveID(id2));
  tb.ABaustein.Text.clear();
  EXPECT_FALSE(tb.ABausteinSaveID(id2));
  EXPECT_EQ(modules(), QStringList({"1|AV1|vierter|Neu|0"}));
}

TEST_F(Textbausteine, LoadingAModuleMakesItsAreaAndRatingTheDefaults) {
  add(3, "K", "Text", "Deutsch", 4, true);
  auto& tb = *klTextbausteine;
  // Loading copies the row into ABaustein and sets ABereich and AWertung from it, and these become
  // the defaults for the next new module.
  tb.ABausteinLoadID(tb.GetBausteinIDFromCode("K", 3));
  EXPECT_EQ(tb.ABaustein.SammlungID, 3);
  EXPECT_TRUE(tb.ABaustein.M);
  EXPECT_EQ(tb.ABereich, "Deutsch");
  EXPECT_EQ(tb.AWertung, 4);
  // An unknown id yields a new module with ID -1 whose area comes from ABereich.
  tb.ABausteinLoadID(999999);  // no such row: the defaults of a new module
  EXPECT_EQ(tb.ABaustein.ID, -1);
  EXPECT_EQ(tb.ABaustein.Bereich, "Deutsch");
}

TEST_F(Textbausteine, MarksMoveWithinTheCollectionButDeleteEverywhere) {
  add(1, "a", "A", "Alt", 0, true);
  add(1, "b", "B", "Alt", 0, false);
  add(2, "c", "C", "Alt", 0, true);
  auto& tb = *klTextbausteine;
  tb.ASammlungID = 1;
  // Only marked modules of the current collection move: 'a' gets area Neu, 'c' in collection 2
  // keeps Alt despite its mark, and Bereiche now holds both areas.
  tb.BausteinMoveFachbereichMark("Neu");
  EXPECT_EQ(modules(), QStringList({"1|a|A|Neu|0", "1|b|B|Alt|0", "2|c|C|Alt|0"}));
  EXPECT_EQ(tb.Bereiche, QStringList({"Alt", "Neu"}));
  tb.BausteinMarkID(tb.GetBausteinIDFromCode("b", 1), true);
  // Deleting by mark ignores the collection: all three marked rows go and the number deleted is
  // returned.
  EXPECT_EQ(tb.DeleteBausteinAllMark(), 3);
  EXPECT_EQ(count(), 0);

  add(1, "a", "A", "Alt");
  add(2, "b", "B", "Alt");
  add(2, "c", "C", "Neu");
  tb.ASammlungID = 2;
  // One 'Alt' row is deleted; DeleteAll(2) then removes only 'c', so the row taken was 'b' from
  // collection 2, the current one, and 'a' in collection 1 remains.
  EXPECT_EQ(tb.DeleteBausteinFachbereich(99, "Alt"), 1);
  EXPECT_EQ(tb.DeleteAll(2), 1);
  // After collection 2 is emptied, only collection 1 is listed.
  EXPECT_EQ(tb.Sammlungen, QStringList({"1"}));
  EXPECT_EQ(tb.DeleteBaustein(tb.GetBausteinIDFromCode("a", 1)), 1);
  EXPECT_EQ(count(), 0);
}

TEST_F(Textbausteine, TheCurrentCollectionIsKeptWithTheFile) {
  klTextbausteine->ASammlungID = 7;
  reopen("pw");
  // ASammlungID survives the close and reopen instead of falling back to a default.
  EXPECT_EQ(klTextbausteine->ASammlungID, 7);
}

}  // namespace
