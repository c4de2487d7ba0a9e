// The grade collection on a real encrypted data file: subjects, entries, averages and the rename.
#include <gtest/gtest.h>

#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Connection.h"
#include "tests/core/DataFixture.h"
#include "tests/support/UnfriendlyData.h"

namespace {

// The school year of every entry unless a test names another.
constexpr int kSJ = 2020;

// A new encrypted file with two pupils of class 4a; anna and ben hold their generated IDs.
class Notensammlung : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    anna = addPupil("Adler", "Anna", "4a");
    ben = addPupil("Berg", "Ben", "4a");
  }

  // The half-year comes before the school year here, while addNote takes them the other way round;
  // the defaults give a first half-year entry of kSJ with no course or text.
  void eintrag(qint64 sid, const QString& fach, const QString& note, const QString& kurs = {}, int hj = 1,
               int sj = kSJ, const QString& text = {}) {
    addNote(sid, fach, note, sj, hj, kurs, text);
  }
  int anzahl(const QString& sql) { return scalar(sql).toInt(); }
  // The ASSERT only ends this helper; the calling test goes on after a failed statement.
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }

  // All tests work on the one global collection, so settings changed on it are changed for every
  // later call in the same test.
  static TKLNotensammlung& ns() { return *klNotensammlung; }
  qint64 anna = 0;
  qint64 ben = 0;
};

// Round 0 checks what a new file got. Round 1 imports the same resource again and expects the same
// counts, so an import replaces the list instead of adding to it: 89 subjects on unique positions,
// 52 grade fields plus 37 text fields, none active, 6 in FEHLZEITEN.
TEST_F(Notensammlung, ANewFileGetsTheDefaultSubjectListAndASecondImportReplacesIt) {
  for (int round = 0; round < 2; ++round) {
    if (round == 1) {
      ASSERT_TRUE(ns().FaecherImportFromResTXT("TXT_VorgabeFAECHER"));
    }
    EXPECT_EQ(ns().FaecherAnzahl({}), 89);
    EXPECT_EQ(anzahl("SELECT COUNT(DISTINCT Pos) FROM Faecher WHERE Pos BETWEEN 1 AND 89"), 89);
    EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Faecher WHERE MNotenfeld=1"), 52);
    EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Faecher WHERE MTextfeld=1"), 37);
    EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Faecher WHERE Aktiv=1"), 0);
    EXPECT_EQ(ns().FaecherAnzahl("FEHLZEITEN"), 6);
    EXPECT_EQ(scalar("SELECT Name FROM Faecher WHERE Pos=1").toString(), "DE");
    EXPECT_EQ(scalar("SELECT Name FROM Faecher WHERE Pos=89").toString(), "VSPUE");
    // The course list is stored as typed, "G,E", with MKurse 1; CH has neither.
    EXPECT_EQ(scalar("SELECT Kursbezeichnungen || '|' || MKurse FROM Faecher WHERE Name='MA'").toString(), "G,E|1");
    EXPECT_EQ(scalar("SELECT Kursbezeichnungen || '|' || MKurse FROM Faecher WHERE Name='CH'").toString(), "|0");
  }
  // An open of a file that has subjects leaves them alone.
  exec("DELETE FROM Faecher WHERE Name<>'DE'");
  // Only DE is left, and the open does not import the defaults again into a table that has rows.
  reopen("pw");
  EXPECT_EQ(ns().FaecherAnzahl({}), 1);
}

// With no subject active, all 89 are listed after the header line, 90 in all. The header's id is
// -1, and each entry reads "Name = Bezeichnung [Gruppe]".
TEST_F(Notensammlung, SubjectChoiceListsActiveSubjectsOrAllOfThem) {
  QStringList items;
  QList<int> ids;
  ASSERT_TRUE(ns().FaecherToStrings(items, ids, "<Fach auswählen>"));
  ASSERT_EQ(items.size(), 90);
  EXPECT_EQ(items[0], "<Fach auswählen>");
  EXPECT_EQ(ids[0], -1);
  EXPECT_EQ(items[1], "DE = Deutsch [PF]");
  EXPECT_EQ(items.last(), "VSPUE = Verspätungen unentschuldigt");
  ns().SetAFach(ids[1], {});
  EXPECT_EQ(ns().AFach.Name, "DE");

  // Once any subject is active, only active ones are listed. A description equal to the code drops
  // the " = …" part, while MA's empty group still shows as "[]".
  exec("UPDATE Faecher SET Aktiv=1 WHERE Name IN ('MA', 'FTG')");
  exec("UPDATE Faecher SET Bezeichnung='MA', Gruppe='' WHERE Name='MA'");
  ASSERT_TRUE(ns().FaecherToStrings(items, KeineLeerzeile));
  EXPECT_EQ(items, QStringList({"MA []", "FTG = Fehltage"}));
  ASSERT_TRUE(ns().FaecherToStrings(items, QString()));
  EXPECT_EQ(items, QStringList({"", "MA []", "FTG = Fehltage"}));

  exec("DELETE FROM Faecher");
  // On an empty subject table the call fails and leaves no header either.
  EXPECT_FALSE(ns().FaecherToStrings(items, "<Fach auswählen>"));
  EXPECT_TRUE(items.isEmpty());
}

TEST_F(Notensammlung, SubjectLookups) {
  // With id -1 the subject is found by name without regard to case, "de" giving DE.
  ns().SetAFach(-1, "de");
  EXPECT_EQ(ns().AFach.Name, "DE");
  EXPECT_EQ(ns().AFach.Kursbezeichnungen, "G,E");
  EXPECT_TRUE(ns().AFach.MNotenfeld);
  // An unknown code comes back unchanged and leaves AFach with ID 0.
  EXPECT_EQ(ns().GetFachBezeichnung("XYZ"), "XYZ");
  EXPECT_EQ(ns().AFach.ID, 0);
  // A name found under a parent subject comes back as "parent>name".
  EXPECT_EQ(ns().GetFachBezeichnung("Lesen"), "Deutsch>Lesen");
  EXPECT_EQ(ns().GetFachGruppe("FTG"), "FEHLZEITEN");
  EXPECT_EQ(ns().GetFachGruppe("XYZ"), "");
}

TEST_F(Notensammlung, AddANoteInsertsUpdatesAndRemovesAnEmptiedEntry) {
  ns().ReadANote(kSJ, 1, int(anna), "DE");
  ns().ANote.Note = "2";
  ns().ANote.Kurs = "E";
  ns().ANote.Lehrer = "Kl";
  ns().ANote.Art = NotenartNote;
  ns().ANote.Zeugnis_ID = -1;
  ns().ANote.Fach_ID = 7;
  ns().ANote.Datum = QDate(2021, 1, 20);
  // The first save of a new key inserts the row and returns 1.
  ASSERT_EQ(ns().AddANote(), 1);
  const int id = ns().GetNoteID(kSJ, 1, int(anna), "DE");
  ASSERT_GT(id, 0);

  // A read-modify-write keeps what it does not change; the numeric value follows the grade.
  EXPECT_EQ(ns().ReadANote(kSJ, 1, int(anna), "DE"), id);
  ns().ANote.Note = "3";
  ASSERT_EQ(ns().AddANote(), 1);
  // After changing only the grade, the stored row keeps course, teacher, kind (NotenartNote is
  // 10), report id, subject id and date, and Note_N moves to 3. The date is stored as YYYY-MM-DD.
  EXPECT_EQ(scalar(QString("SELECT Note || '|' || Note_N || '|' || Kurs || '|' || Lehrer || '|' || Art || '|' || ZID "
                           "|| '|' || FID || '|' || Datum FROM Notensammlung WHERE ID=%1")
                       .arg(id))
                .toString(),
            "3|3|E|Kl|10|-1|7|2021-01-20");
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), 1);

  // Emptied: grade, course, text and note empty removes it, whatever the remark says.
  ns().ReadANote(kSJ, 1, int(anna), "DE");
  ns().ANote.Note.clear();
  ns().ANote.Kurs.clear();
  ns().ANote.Anmerkung = "x";
  // The removal still counts as a successful save and returns 1.
  ASSERT_EQ(ns().AddANote(), 1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), 0);

  // An empty entry under a new key is written all the same.
  ns().ReadANote(kSJ, 1, int(anna), "MA");
  ASSERT_EQ(ns().AddANote(), 1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung WHERE FachKZ='MA'"), 1);
}

TEST_F(Notensammlung, AddANoteRefusesAnIncompleteKeyWithAReason) {
  struct Case {
    int sj, hj, sid;
    const char* fach;
  };
  // Each case leaves one key part out: school year 0, half-year 0, pupil 0 or an empty subject
  // code.
  const Case cases[] = {{0, 1, 1, "DE"}, {kSJ, 0, 1, "DE"}, {kSJ, 1, 0, "DE"}, {kSJ, 1, 1, ""}};
  for (const Case& c : cases) {
    // Clear runs before each case; then only the key parts and the grade are set.
    ns().Clear();
    ns().ANote.SJ = c.sj;
    ns().ANote.HJ = c.hj;
    ns().ANote.Schueler_ID = c.sid;
    ns().ANote.FachKZ = c.fach;
    ns().ANote.Note = "1";
    EXPECT_EQ(ns().AddANote(), 0);
    EXPECT_FALSE(ns().Fehlertext.isEmpty());
  }
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), 0);
}

TEST_F(Notensammlung, ReportCardTextsComeBackExactlyAsTyped) {
  // Each text looks like a number or has padding, and each must come back unchanged. All of them
  // overwrite the same entry, so the one-row typeof query checks the row just written.
  for (const char* text : {"007", "1.50", "1e3", "  2 ", "Liest gern."}) {
    ns().ReadANote(kSJ, 2, int(ben), "Bemerkungen");
    ns().ANote.Text = text;
    ASSERT_EQ(ns().AddANote(), 1);
    EXPECT_EQ(ns().GetNoteText(kSJ, 2, int(ben), "Bemerkungen"), QString(text));
    EXPECT_EQ(scalar("SELECT typeof(Text) FROM Notensammlung").toString(), "text");
  }
}

TEST_F(Notensammlung, AnOlderFileIsMigratedToATextColumnWithItsEntries) {
  // The table as older versions declared it, with two entries.
  exec("DROP TABLE Notensammlung");
  exec("CREATE TABLE Notensammlung (\"ID\" INTEGER PRIMARY KEY, \"SID\" INTEGER, \"SJ\" INTEGER, \"HJ\" INTEGER, "
       "\"FachKZ\" VARCHAR(25), \"Note\" VARCHAR(40), \"Text\" TXT, \"Kurs\" VARCHAR(4))");
  exec("CREATE INDEX ixNoten ON Notensammlung (\"SJ\", \"HJ\", \"SID\", \"FachKZ\")");
  exec("INSERT INTO Notensammlung (ID, SID, SJ, HJ, FachKZ, Note, Text) VALUES (5, 1, 2020, 1, 'DE', '2', 'Gut.'), "
       "(9, 2, 2020, 1, 'Bemerkungen', '', '007')");
  EXPECT_EQ(scalar("SELECT Text FROM Notensammlung WHERE ID=9").toString(), "7");  // the old fault
  // The open rebuilds the table with a TEXT column. It keeps both rows, recreates ixNoten and
  // leaves no Notensammlung_alt behind.
  reopen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  bool textColumn = false;
  for (const db::ColumnInfo& c : dmData->DBConnection.columns("Notensammlung"))
    if (c.name == "Text") textColumn = c.declaredType == "TEXT";
  EXPECT_TRUE(textColumn);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), 2);
  EXPECT_EQ(scalar("SELECT FachKZ || '|' || Note || '|' || Text FROM Notensammlung WHERE ID=5").toString(), "DE|2|Gut.");
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='ixNoten'"), 1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM sqlite_master WHERE name='Notensammlung_alt'"), 0);
  // After the rebuild a new "007" keeps its zeros.
  ns().ReadANote(kSJ, 1, 2, "Bemerkungen");
  ns().ANote.Text = "007";
  ASSERT_EQ(ns().AddANote(), 1);
  EXPECT_EQ(ns().GetNoteText(kSJ, 1, 2, "Bemerkungen"), "007");
}

TEST_F(Notensammlung, GettersOfMissingAndDoubledEntries) {
  // Lets the test write a second row under a key that already has one.
  test::ohneEindeutigeNoten();  // doubled keys, as older files hold them
  // A key with no row gives "", 0 and -1 from the getters and -1 from ReadANote.
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "DE"), "");
  EXPECT_EQ(ns().GetNoteInt(kSJ, 1, int(anna), "DE"), 0);
  EXPECT_EQ(ns().GetNoteID(kSJ, 1, int(anna), "DE"), -1);
  EXPECT_EQ(ns().ReadANote(kSJ, 1, int(anna), "DE"), -1);
  eintrag(anna, "DE", "2+", "E");
  // A grade with a sign gives 0 as a number.
  EXPECT_EQ(ns().GetNoteInt(kSJ, 1, int(anna), "DE"), 0);
  EXPECT_EQ(ns().GetNoteKurs(kSJ, 1, int(anna), "DE"), "E");
  // The subject code is matched with its stored case, so "de" does not find DE.
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "de"), "");  // keys as stored
  eintrag(anna, "DE", "4");
  // With two rows under one key, GetNoteID gives -1, while GetNoteStr and ReadANote use the first
  // row.
  EXPECT_EQ(ns().GetNoteID(kSJ, 1, int(anna), "DE"), -1);
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "DE"), "2+");
  EXPECT_GT(ns().ReadANote(kSJ, 1, int(anna), "DE"), 0);
  EXPECT_EQ(ns().ANote.Note, "2+");
}

TEST_F(Notensammlung, ReadAheadAnswersAsTheFileAndForgetsOnEveryWrite) {
  test::ohneEindeutigeNoten();  // doubled keys, as older files hold them
  eintrag(anna, "DE", "2", "E");
  eintrag(anna, "DEU", "4");  // codes sharing a prefix
  eintrag(anna, "D", "1");
  eintrag(anna, "MA", "3");
  eintrag(anna, "MA", "5");  // a doubled key: the first entry counts
  eintrag(anna, "Bemerkungen", "", {}, 1, kSJ, "Łukasz liest gern und viel.");
  eintrag(ben, "DE", "1", {}, 2);
  exec("UPDATE Notensammlung SET Anmerkung='mdl.', Fachname='Deutsch' WHERE FachKZ='DE'");
  struct Key {
    int hj;
    qint64 sid;
    const char* fach;
  };
  // The keys cover a code that is a prefix of others ("D", "DEU"), a doubled key, a non-ASCII
  // text, another case, a missing subject, the other pupil and the second half-year.
  const Key keys[] = {{1, anna, "DE"}, {1, anna, "DEU"}, {1, anna, "D"}, {1, anna, "MA"}, {1, anna, "Bemerkungen"},
                      {1, anna, "de"}, {1, anna, "EN"}, {1, ben, "DE"},  {2, ben, "DE"},  {2, anna, "DE"}};
  // Seven getters joined with '|' make one string per key, so the preloaded and direct answers
  // compare in one check.
  const auto answers = [](const Key& k) {
    const int sid = int(k.sid);
    return QStringList{ns().GetNoteStr(kSJ, k.hj, sid, k.fach),        ns().GetNoteText(kSJ, k.hj, sid, k.fach),
                       ns().GetNoteKurs(kSJ, k.hj, sid, k.fach),       ns().GetNoteFachName(kSJ, k.hj, sid, k.fach),
                       ns().GetNoteAnmerkung(kSJ, k.hj, sid, k.fach),  QString::number(ns().GetNoteInt(kSJ, k.hj, sid, k.fach)),
                       ns().GetNoteTabelleneintragStr(kSJ, k.hj, sid, k.fach)}
        .join('|');
  };
  QStringList direct;
  for (const Key& k : keys) direct << answers(k);
  // The table entry puts together grade, course, the remark in parentheses and the subject name.
  EXPECT_EQ(direct[0], "2||E|Deutsch|mdl.|2|2 E (mdl.) Deutsch");
  // The doubled MA key answers with its first row, "3".
  EXPECT_EQ(direct[3], "3|||||3|3");
  // One round preloads only Anna and one preloads all pupils (-1). Each round puts DEU back to "4"
  // and D back to "1" at its end, so both rounds compare with the same direct answers.
  for (int pupil : {int(anna), -1}) {
    const TKLNotenVorrat vorrat;
    ns().Vorladen(kSJ, 1, pupil);
    // Both half-years are loaded because some keys ask for half-year 2.
    ns().Vorladen(kSJ, 2, pupil);
    for (int i = 0; i < int(std::size(keys)); ++i)
      EXPECT_EQ(answers(keys[i]), direct[i]) << pupil << " " << keys[i].fach;
    // A write through the store, or past it on the same file, is seen at once.
    ns().ReadANote(kSJ, 1, int(anna), "DEU");
    ns().ANote.Note = "3";
    ASSERT_EQ(ns().AddANote(), 1);
    EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "DEU"), "3");
    exec("UPDATE Notensammlung SET Note='1-' WHERE FachKZ='D'");
    EXPECT_EQ(ns().GetNoteTabelleneintragStr(kSJ, 1, int(anna), "D"), "1");
    exec("UPDATE Notensammlung SET Note='1' WHERE FachKZ='D'");
    ns().ReadANote(kSJ, 1, int(anna), "DEU");
    ns().ANote.Note = "4";
    ASSERT_EQ(ns().AddANote(), 1);
  }
  // Abbreviations of the grade list, read once in a scope, and again after a write.
  const QString ne = NoteToAnzeigeText("NE", false, true);
  EXPECT_EQ(ne, "nicht erteilt");
  {
    const TKLNotenVorrat vorrat;
    ns().Vorladen(kSJ, 1, QList<int>{int(anna), int(ben)});
    EXPECT_EQ(answers(keys[0]), direct[0]);
    EXPECT_EQ(NoteToAnzeigeText("NE", false, true), ne);
    // A change to the NKZ list made inside the scope shows on the next call.
    exec("UPDATE Einstellungen SET VS='n. e.' WHERE Kategorie='NKZ' AND Name='NE'");
    EXPECT_EQ(NoteToAnzeigeText("NE", false, true), "n. e.");
  }
  // Outside a scope nothing is read ahead.
  ns().Vorladen(kSJ, 1, -1);
  exec("UPDATE Notensammlung SET Note='6' WHERE FachKZ='D'");
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "D"), "6");
}

// A pupil read ahead alone and then again with the whole half-year counts once in the group's averages.
TEST_F(Notensammlung, APupilReadAheadTwiceCountsOnceInTheAverages) {
  eintrag(anna, "DE", "1");
  eintrag(ben, "DE", "4");
  const QList<int> sids{int(anna), int(ben)};
  // With -2 and the list, the average covers those pupils: (1 + 4) / 2 = 2,5.
  const QString direkt = ns().FormatDNote(ns().GetNotendurschnitteFaecher(kSJ, 1, -2, &sids).value("DE"));
  ASSERT_EQ(direkt, "2,5");
  const TKLNotenVorrat vorrat;
  ns().Vorladen(kSJ, 1, int(anna));
  // Loading Anna again with the whole half-year must not count her twice; counted twice, she would
  // give (1 + 1 + 4) / 3 = 2,0.
  ns().Vorladen(kSJ, 1, -1);
  EXPECT_EQ(ns().FormatDNote(ns().GetNotendurschnitteFaecher(kSJ, 1, -2, &sids).value("DE")), direkt);
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "", false), "1,0");
}

TEST_F(Notensammlung, DeleteNotenNarrowsByTheGivenKeyParts) {
  struct Case {
    int sj, hj, sid;
    const char* fach;
    int left;
  };
  // Five entries: 2020/1 DE, 2020/1 MA, 2020/2 MA of Anna; 2021/1 MA of Anna; 2020/1 DE of Ben. A half-year
  // without a school year narrows too: only the second half-years go.
  const Case cases[] = {{0, 2, 0, "", 4}, {0, 1, 0, "MA", 3}, {kSJ, 0, 0, "MA", 3},
                        {kSJ, 1, 0, "", 2}, {0, 0, 2, "", 4},  {0, 0, 0, "KU", 5}};
  for (const Case& c : cases) {
    exec("DELETE FROM Notensammlung");
    eintrag(anna, "DE", "1");
    eintrag(anna, "MA", "2");
    eintrag(anna, "MA", "3", {}, 2);
    eintrag(anna, "MA", "3", {}, 1, 2021);
    eintrag(ben, "DE", "4");
    // A pupil of 2 in the table marks Ben, whose ID is only known at run time.
    ns().DeleteNoten(c.sj, c.hj, c.sid == 2 ? int(ben) : c.sid, c.fach);
    EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), c.left) << c.sj << " " << c.hj << " " << c.fach;
  }
}

TEST_F(Notensammlung, HalfYearAndSubjectLists) {
  eintrag(anna, "MA", "2", {}, 2);
  eintrag(anna, "DE", "2", {}, 1);
  eintrag(ben, "EN", "2", {}, 1, 2019);
  QStringList l;
  // Half-years come as "SJ-HJ" in ascending order after the optional header; -1 takes every
  // pupil's entries.
  ns().ListSIDHJMitNotenToStrings(l, int(anna), "<Alle>");
  EXPECT_EQ(l, QStringList({"<Alle>", "2020-1", "2020-2"}));
  ns().ListSIDHJMitNotenToStrings(l, -1, {});
  EXPECT_EQ(l, QStringList({"2019-1", "2020-1", "2020-2"}));
  ns().ListHJFaecherToStrings(l, kSJ, 1, {});
  EXPECT_EQ(l, QStringList({"DE"}));
}

TEST_F(Notensammlung, AveragesOverSubjectGroupsFromTheFile) {
  // Anna: DE 2, MA 3 (course E), EN 1-, SU 4, KU 2+, NE in MU, a text and absences that never count.
  eintrag(anna, "DE", "2");
  eintrag(anna, "MA", "3", "E");
  eintrag(anna, "EN", "1-");
  eintrag(anna, "SU", "4");
  eintrag(anna, "KU", "2+");
  eintrag(anna, "MU", "NE");
  eintrag(anna, "FTG", "3");
  eintrag(anna, "WPF1", " 5 ");
  eintrag(anna, "LF1", "3");
  // Overall: DE 2, MA 2, EN 1, SU 4, KU 2, WPF1 5, LF1 3 -> 19/7 = 2,714...
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "", false), "2,7");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "GS1", false), "2,6");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "GS2", false), "2,2");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "D1", false), "1,6");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "DEMAEN", false), "1,6");
  // PF and WPF: DE 2, MA 2, SU 4, KU 2, MU -, WPF1 5 -> 15/5
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "D2", false), "3,0");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "PF+WPF", false), "3,0");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "D3", false), "3,6");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "LF", false), "3,0");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "FS", false), "1,0");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "WF", false), "");
  // With true the average is spelled out in words.
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "D1", true), "Eins-Komma-Sechs");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(ben), "", false), "");
  // Rounded to two decimals.
  ns().DNotenFormat = 2;
  ns().DNotenBerechnungsmethode = 0;
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "", false), "2,71");
  EXPECT_EQ(ns().GetNotendurschnittStr(kSJ, 1, int(anna), "GS1", false), "2,67");
}

TEST_F(Notensammlung, AveragesOfOneSubjectAndOfChosenSubjects) {
  eintrag(anna, "DE", "2");
  eintrag(anna, "DE", "3", {}, 2);
  eintrag(ben, "DE", "4");
  eintrag(ben, "MA", "1");
  eintrag(ben, "MAT", "6");
  EXPECT_EQ(ns().GetNotendurschnittFachStr(kSJ, 1, int(anna), "DE"), "2,0");
  // Half-year -1 takes both half-years: (2 + 3) / 2 = 2,5. Pupil -1 takes all pupils of 2020/1: (2
  // + 4) / 2 = 3,0. School year -1 as well takes all three entries: 9 / 3 = 3,0.
  EXPECT_EQ(ns().GetNotendurschnittFachStr(kSJ, -1, int(anna), "DE"), "2,5");
  EXPECT_EQ(ns().GetNotendurschnittFachStr(kSJ, 1, -1, "DE"), "3,0");
  EXPECT_EQ(ns().GetNotendurschnittFachStr(-1, -1, -1, "DE"), "3,0");
  // -2 with the main window's filter takes its pupils only.
  dmData->ADBFilterStr = "Berg";
  EXPECT_EQ(ns().GetNotendurschnittFachStr(-1, -1, -2, "DE"), "4,0");
  dmData->ADBFilterStr.clear();
  EXPECT_EQ(ns().GetNotendurschnittFachStr(-1, -1, -2, "DE"), "3,0");
  // The subjects come from the codes after "DFaecher_": DE 4 and MA 1 give 2,5, and MAT's 6 is not
  // taken in by MA.
  EXPECT_EQ(ns().GetDNoteFaecherStr(kSJ, 1, int(ben), "DFaecher_DE_MA"), "2,5");
  EXPECT_EQ(ns().GetDNoteFaecherStr(kSJ, 1, int(ben), "DFaecher_KU"), "");
}

TEST_F(Notensammlung, AverageListsPerSchoolForm) {
  EXPECT_EQ(ns().GetDNotenListe(kSJ, 1, int(anna), "GS", true, "|"), "");
  eintrag(anna, "DE", "2");
  eintrag(anna, "MA", "3");
  eintrag(anna, "EN", "3");
  eintrag(anna, "SU", "1");
  // With true, the overall average comes first, then an empty line, then one line per group. An
  // empty separator joins with CRLF.
  EXPECT_EQ(ns().GetDNotenListe(kSJ, 1, int(anna), "GS", true, "|"), "Ø  2,2||DGS1: 2,0|DGS2: 2,2");
  EXPECT_EQ(ns().GetDNotenListe(kSJ, 1, int(anna), "GS", false, "|"), "DGS1: 2,0|DGS2: 2,2");
  EXPECT_EQ(ns().GetDNotenListe(kSJ, 1, int(anna), "RS", true, ""),
            "Ø  2,2\r\n\r\nD1: 2,6\r\nD2: 2,0\r\nD3: 1,0");
}

TEST_F(Notensammlung, CountsAndJumpMarkers) {
  eintrag(anna, "DE", "2");
  eintrag(anna, "MA", "2+");
  eintrag(anna, "EN", "2-");
  eintrag(anna, "SU", "02");
  eintrag(anna, "KU", " 2");
  eintrag(anna, "FTG", "2");
  eintrag(anna, "Bemerkungen", "");
  // By the level the averages count with: the trimmed " 2" too, not "02" (no grade of format 1).
  EXPECT_EQ(ns().GetNotenAnzahl(kSJ, 1, int(anna), "2"), 4);
  EXPECT_EQ(ns().GetNotenAnzahl(kSJ, 1, int(anna), ""), 6);

  eintrag(anna, "DE", "2", {}, 2, 2019);
  eintrag(anna, "MA", "3", {}, 1, 2021);
  eintrag(anna, "EN", "4", {}, 2, 2019);
  struct Case {
    int sj, hj;
    const char* fach;
    const char* note;
    int kz;
  };
  // Grades with a sign jump by their level: 2+ after 4 (EN 2019/2), 4 after 2- (EN 2020/1).
  const Case cases[] = {{kSJ, 1, "DE", "4", 2},  {kSJ, 1, "DE", "3", 0},  {kSJ, 1, "DE", "2+", 0},
                        {kSJ, 2, "DE", "4", 2},  {kSJ, 1, "XY", "6", 0},  {2021, 2, "MA", "1", 2},
                        {kSJ, 1, "EN", "2+", 2}, {kSJ, 2, "EN", "4", 2},  {kSJ, 2, "EN", "3-", 0},
                        {kSJ, 2, "EN", "NE", 0}, {kSJ, 1, "EN", "4-", 0}};
  for (const Case& c : cases)
    EXPECT_EQ(ns().GetZensurensprungKZ(c.sj, c.hj, int(anna), c.fach, c.note), c.kz) << c.sj << c.hj << c.note;
}

TEST_F(Notensammlung, ComposedTextsOfAPupil) {
  exec("UPDATE Faecher SET Pos=1 WHERE Name='Sozialverhalten'");
  eintrag(anna, "DE", "2", "E", 1, kSJ);
  eintrag(anna, "MA", "NE");
  eintrag(anna, "FTG", "3");
  eintrag(anna, "Bemerkungen", "", {}, 1, kSJ, "Anna arbeitet sorgfältig mit.");
  eintrag(anna, "Sozialverhalten", "", {}, 1, kSJ, "Hilfsbereit.");
  exec("UPDATE Notensammlung SET Anmerkung='x' WHERE FachKZ='DE'");
  // Without a Fachname the entry has no subject name after the remark.
  EXPECT_EQ(ns().GetNoteTabelleneintragStr(kSJ, 1, int(anna), "DE"), "2 E (x)");
  // A long text is cut to its first 15 characters and "…".
  EXPECT_EQ(ns().GetNoteTabelleneintragStr(kSJ, 1, int(anna), "Bemerkungen"), "Anna arbeitet s…");
  EXPECT_EQ(ns().GetNoteTabelleneintragStr(kSJ, 1, int(anna), "KU"), "");

  // Text fields follow the subject positions, which is why Sozialverhalten was moved to Pos 1.
  // Each shows a bold title, its text and an empty line, and the grade entries are left out.
  EXPECT_EQ(ns().GetAlleTextfelder(kSJ, 1, int(anna), "|"),
            "<B>Sozialverhalten</B>|Hilfsbereit.||<B>Bemerkungen</B>|Anna arbeitet sorgfältig mit.");
  // TextendeMarkieren is global, so it is set back at once.
  TextendeMarkieren = true;
  EXPECT_TRUE(ns().GetAlleTextfelder(kSJ, 1, int(anna), "|").endsWith("mit. " + Textendezeichen));
  TextendeMarkieren = false;

  // Absence subjects are left out, and NE shows as its long text.
  EXPECT_EQ(ns().GetAlleNotenfelder(kSJ, 1, int(anna), "|"),
            "<B>Deutsch:</B>     - 2 -|<B>Mathematik:</B>     - nicht erteilt -");
  ns().NotenAlsText = true;
  // NotenAlsText turns "2" into "gut".
  EXPECT_TRUE(ns().GetAlleNotenfelder(kSJ, 1, int(anna), "|").startsWith("<B>Deutsch:</B>     - gut -"));
}

// A card lists the subjects in the order of the subject list, as its note promises, whatever
// groups they belong to.
TEST_F(Notensammlung, ACardListsTheSubjectsInTheSubjectListsOrder) {
  // The groups ZZ, AA and MM would order the subjects the other way round, so only Pos can give
  // DE, MA, EN.
  exec("UPDATE Faecher SET Gruppe='ZZ', Pos=1 WHERE Name='DE'");
  exec("UPDATE Faecher SET Gruppe='AA', Pos=7 WHERE Name='EN'");
  exec("UPDATE Faecher SET Gruppe='MM', Pos=3 WHERE Name='MA'");
  eintrag(anna, "EN", "3");
  eintrag(anna, "MA", "2");
  eintrag(anna, "DE", "1");
  EXPECT_EQ(ns().GetAlleNotenfelder(kSJ, 1, int(anna), "|"),
            "<B>Deutsch:</B>     - 1 -|<B>Mathematik:</B>     - 2 -|<B>Englisch:</B>     - 3 -");
}

TEST_F(Notensammlung, DoubledEntriesAreMergedOnOpenWithTheNewestValues) {
  test::ohneEindeutigeNoten();  // doubled keys, as older files hold them
  // Rows as older versions and imports left them: several under one key.
  const auto zeile = [&](qint64 sid, const QString& fach, const QString& note, const QVariant& datum,
                         const QString& kurs = {}, const QString& text = {}, const QString& bemerkung = {}) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Note_N, Kurs, Text, Bemerkung, Datum) "
                "VALUES (:SID, 2020, 1, :F, :N, :NN, :K, :T, :B, :D)");
    q.setParam("SID", sid);
    q.setParam("F", fach);
    q.setParam("N", note);
    q.setParam("NN", note.toInt());
    q.setParam("K", kurs);
    q.setParam("T", text);
    q.setParam("B", bemerkung);
    q.setParam("D", datum);
    EXPECT_TRUE(q.execute());
    return q.lastInsertId();
  };
  // Anna DE: the newest grade, the only text, the older course and the undated row's note.
  const qint64 ersteDE = zeile(anna, "DE", "2", "2020-01-10", "E", "Liest gern.");
  zeile(anna, "DE", "4", "2020-01-20");
  zeile(anna, "DE", "", QVariant(), {}, {}, "Nachprüfung");
  // Ben MA: the same day, so the later row; Ben DE: a dated row is newer than an undated one.
  zeile(ben, "MA", "3", "2020-02-01");
  zeile(ben, "MA", "5", "2020-02-01");
  zeile(ben, "DE", "1", "2020-02-01 08:00:00");
  zeile(ben, "DE", "6", QVariant());
  // Alone under their keys: another case of the key, another half-year.
  zeile(anna, "de", "3", "2020-03-01");
  eintrag(anna, "DE", "5", {}, 2);
  const int vorher = anzahl("SELECT COUNT(*) FROM Notensammlung");
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "DE"), "2");  // the first row, although "4" was typed later
  reopen("pw");
  ASSERT_TRUE(klProg->DBOpen);

  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), vorher - 4);
  EXPECT_EQ(ns().GetNoteID(kSJ, 1, int(anna), "DE"), int(ersteDE));
  EXPECT_EQ(scalar(QString("SELECT Note || '|' || Note_N || '|' || Kurs || '|' || Text || '|' || Bemerkung || '|' || Datum "
                           "FROM Notensammlung WHERE ID=%1").arg(ersteDE)).toString(),
            "4|4|E|Liest gern.|Nachprüfung|2020-01-20");
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(ben), "MA"), "5");
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(ben), "DE"), "1");
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "de"), "3");
  EXPECT_EQ(ns().GetNoteStr(kSJ, 2, int(anna), "DE"), "5");
  const QString log = "SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND VS LIKE '%zusammengeführt%'";
  EXPECT_EQ(anzahl(log), 1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND VS="
                   "'Notensammlung: doppelte Einträge zusammengeführt (Schlüssel: 3, entfernte Zeilen: 4)'"), 1);

  // A save now changes the row that is shown.
  ns().ReadANote(kSJ, 1, int(anna), "DE");
  ns().ANote.Note = "3";
  ASSERT_EQ(ns().AddANote(), 1);
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "DE"), "3");
  EXPECT_EQ(ns().ANote.Text, "Liest gern.");
  // A file without doubled entries opens unchanged and without a log line.
  reopen("pw");
  EXPECT_EQ(anzahl(log), 1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung"), vorher - 4);
  // Merged once, the file keeps its keys unique itself: no later open needs to sweep all entries.
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND name='uxNotenSchluessel'"), 1);
  // With the unique index in place, a raw doubled insert fails and the shown grade stays "3".
  db::Query doppelt(&dmData->DBConnection,
                    QString("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (%1, 2020, 1, 'DE', '1')").arg(anna));
  prompter.button(ui::mrOk);  // the connection reports the refused row
  EXPECT_FALSE(doppelt.execute());
  EXPECT_EQ(ns().GetNoteStr(kSJ, 1, int(anna), "DE"), "3");
}

TEST_F(Notensammlung, ASaveToADoubledKeyIsRefusedAndMergesTheKeyForTheNextTry) {
  test::ohneEindeutigeNoten();  // doubled keys, as older files hold them
  // Doubled while the file is open, as another program writing into it could do.
  eintrag(anna, "DE", "2");
  eintrag(anna, "DE", "", {}, 1, kSJ, "Liest gern.");
  eintrag(ben, "DE", "3");
  eintrag(ben, "DE", "5");
  ns().ReadANote(kSJ, 1, int(anna), "DE");
  EXPECT_EQ(ns().ANote.Note, "2");
  ns().ANote.Note = "1";
  // The save is refused and only this key is merged. Ben's doubled key is left alone.
  EXPECT_EQ(ns().AddANote(), 0);
  EXPECT_TRUE(ns().Fehlertext.contains("mehrere Einträge")) << ns().Fehlertext.toStdString();
  EXPECT_TRUE(ns().Fehlertext.contains("zusammengeführt")) << ns().Fehlertext.toStdString();
  // No third row; Anna's rows are one now, Ben's are left for the next open.
  EXPECT_EQ(anzahl(QString("SELECT COUNT(*) FROM Notensammlung WHERE SID=%1").arg(anna)), 1);
  EXPECT_EQ(anzahl(QString("SELECT COUNT(*) FROM Notensammlung WHERE SID=%1").arg(ben)), 2);
  EXPECT_EQ(ns().GetNoteText(kSJ, 1, int(anna), "DE"), "Liest gern.");
  // The next try reads the merged entry and writes it.
  ns().ReadANote(kSJ, 1, int(anna), "DE");
  ns().ANote.Note = "1";
  ASSERT_EQ(ns().AddANote(), 1);
  EXPECT_EQ(scalar(QString("SELECT Note || '|' || Text FROM Notensammlung WHERE SID=%1").arg(anna)).toString(),
            "1|Liest gern.");
}

TEST_F(Notensammlung, AbbreviationsAreFoundWhateverTheirCase) {
  // "Nt" has its own row beside NT; XY has an empty text.
  exec("INSERT INTO Einstellungen (Kategorie, Name, VS, TYP) VALUES ('NKZ', 'XY', '', 0), ('NKZ', 'Nt', 'eigenes', 0)");
  struct Case {
    const char* note;
    const char* text;
  };
  // "me" is in the default list as "m.E.tg."; "Nt" beside "NT" has its own text; "XY" keeps no text, so
  // its code prints.
  const Case cases[] = {{"NE", "nicht erteilt"}, {"ne", "nicht erteilt"}, {"ME", "m.E.tg."}, {"me", "m.E.tg."},
                        {"NT", "nicht teilgenommen"}, {"Nt", "eigenes"}, {"xy", "XY"}, {"QQ", "QQ"}, {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(NoteToAnzeigeText(c.note, false, true), QString::fromUtf8(c.text)) << c.note;
    EXPECT_EQ(NoteToAnzeigeText(c.note, false, false), QString(c.note)) << c.note;
  }
  QString code;
  EXPECT_TRUE(NotenkuerzelSuchen("TG", &code, nullptr));
  EXPECT_EQ(code, "TG");
  // The found code is returned in its stored case, "me".
  EXPECT_TRUE(NotenkuerzelSuchen("ME", &code, nullptr));
  EXPECT_EQ(code, "me");
  EXPECT_FALSE(NotenkuerzelSuchen("QQ", &code, nullptr));
}

TEST_F(Notensammlung, RenamingASubjectMovesItsGradesInOneStep) {
  eintrag(anna, "MA", "2");
  eintrag(ben, "MA", "3");
  eintrag(ben, "DE", "3");
  const QString log = "SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND VS LIKE 'Fach umbenannt%'";
  // The return is the number of moved entries; the subject row is renamed too, and one log line is
  // written.
  EXPECT_EQ(ns().FachUmbenennen("MA", "MATH"), 2);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND "
                   "VS='Fach umbenannt: MA -> MATH (2 Einträge)'"),
            1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung WHERE FachKZ='MATH'"), 2);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Faecher WHERE Name='MATH'"), 1);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Faecher WHERE Name='MA'"), 0);
  // A key without a subject row still moves the entries.
  eintrag(anna, "ZZ", "1");
  EXPECT_EQ(ns().FachUmbenennen("ZZ", "YY"), 1);

  struct Refused {
    const char* alt;
    const char* neu;
  };
  // Refused: a code already in the list, also in another case, an empty code, a 26-letter code,
  // and a code ("YY") that entries already use.
  const Refused refused[] = {{"MATH", "DE"}, {"MATH", "de"}, {"MATH", ""}, {"MATH", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
                             {"EN", "YY"}};
  for (const Refused& r : refused) {
    EXPECT_EQ(ns().FachUmbenennen(r.alt, r.neu), -1) << r.neu;
    EXPECT_FALSE(ns().Fehlertext.isEmpty());
  }
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Notensammlung WHERE FachKZ='MATH'"), 2);
  EXPECT_EQ(anzahl("SELECT COUNT(*) FROM Faecher WHERE Name='DE'"), 1);
  EXPECT_EQ(anzahl(log), 2);  // the refused ones wrote none
  // Only the letter case of its own key.
  EXPECT_EQ(ns().FachUmbenennen("MATH", "Math"), 2);
}

TEST_F(Notensammlung, SettingsAndSchoolYearComeWithTheFile) {
  // Settings written into the file come back into the collection's fields after a reopen.
  klOptions->WriteDBInteger("NOTENSAMMLUNG", "NotenFormat", 2);
  klOptions->WriteDBInteger("NOTENSAMMLUNG", "DNotenFormat", 2);
  klOptions->WriteDBInteger("NOTENSAMMLUNG", "DNotenBerechnung", 0);
  klOptions->WriteDBBool("NOTENSAMMLUNG", "NotenAlsText", true);
  klOptions->WriteDBBool("NOTENSAMMLUNG", "DNotenAlsText", true);
  reopen("pw");
  EXPECT_EQ(ns().Notenformat, 2);
  EXPECT_EQ(ns().DNotenFormat, 2);
  EXPECT_EQ(ns().DNotenBerechnungsmethode, 0);
  EXPECT_TRUE(ns().NotenAlsText);
  EXPECT_TRUE(ns().DNotenAlsText);
  // The open also sets the current school year and half-year.
  EXPECT_GT(ns().ASJ, 2000);
  EXPECT_TRUE(ns().AHJ == 1 || ns().AHJ == 2);
}

}  // namespace
