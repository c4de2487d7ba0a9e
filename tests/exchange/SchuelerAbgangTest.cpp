// Pupils leaving: classes and marked pupils become leavers, pupils not promoted stay.

#include <gtest/gtest.h>

#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "exchange/KLSchuelerAbgang.h"
#include "exchange/fSchuelerAbgang.h"
#include "platform/sys/Clock.h"
#include "school/klSchuleSchule.h"
#include "tests/exchange/SchuelerImportFixture.h"

namespace {

// Runs the leaving window and the functions behind it over pupils each test inserts; to what
// SchuelerImportFixture supplies it adds only the ticking helper.
class SchuelerAbgang : public test::SchuelerImportFixture {
 protected:
  // Ticks the AB box of each row whose class text equals klasse exactly, so "" ticks the row of
  // pupils without a class and "<M>" the row of marked pupils; other rows keep their state, so
  // calls add up.
  static void ankreuzen(TfrmSchuelerAbgang& frm, const QString& klasse) {
    for (int r = 0; r < frm.sg->rowCount(); ++r)
      if (frm.sg->item(r, TfrmSchuelerAbgang::colKlasse)->text() == klasse)
        frm.sg->item(r, TfrmSchuelerAbgang::colAB)->setCheckState(Qt::Checked);
  }
};

TEST_F(SchuelerAbgang, WithoutPupilsOnlyTheMarkedRow) { EXPECT_EQ(SchuelerAbgangKlassen(), QStringList{"<M>"}); }

TEST_F(SchuelerAbgang, TickedClassesAndMarkedPupilsLeaveInOneRun) {
  // The clock is fixed so the date the window proposes can be checked: it opens on 20.07.2025.
  sys::setNow(QDateTime(QDate(2025, 7, 20), QTime(10, 0)));
  // A has NV NULL and C a NULL class, which must count as not flagged and as the empty class; D's
  // class is empty; B is not promoted and stays; E is marked in 7b beside F, who is not; G left
  // before and keeps his date.
  exec("INSERT INTO Schueler (Name, Vorname, Klasse, NV, M, Abgangdatum) VALUES "
       "('A', 'nv null', '10a', NULL, 0, NULL), ('B', 'nicht versetzt', '10a', 1, 0, NULL), "
       "('C', 'ohne Klasse', NULL, 0, 0, NULL), ('D', 'leere Klasse', '', NULL, 0, NULL), "
       "('E', 'markiert', '7b', 0, 1, NULL), ('F', 'bleibt', '7b', 0, 0, NULL), "
       "('G', 'alter Abgang', '<AB>', 0, 0, '2020-07-31')");
  // C and D share the "" row, G's class <AB> gets no row, and 7b comes before 10a, which a plain
  // text comparison would not give.
  EXPECT_EQ(SchuelerAbgangKlassen(), (QStringList{"", "7b", "10a", "<M>"}));

  QStringList liste;
  // Runs while the window is open: moves the leaving date, ticks three rows, executes, copies the
  // result list and closes.
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerAbgang&>(d);
    EXPECT_EQ(frm.sg->rowCount(), 4);
    EXPECT_EQ(frm.dtAbgang->date(), QDate(2025, 7, 20));
    frm.dtAbgang->setDate(QDate(2025, 7, 31));
    ankreuzen(frm, "");
    ankreuzen(frm, "10a");
    ankreuzen(frm, "<M>");
    frm.btExecute->click();
    for (int i = 0; i < frm.MList->count(); ++i) liste << frm.MList->item(i)->text();
    frm.btClose2->click();
    return d.result();
  });
  prompter.button(ui::mrYes);
  TfrmSchuelerAbgang frm;
  frm.execute();
  // The question before the run is the second prompt shown and defaults to No; the queued mrYes is
  // what lets the run go ahead.
  EXPECT_EQ(prompter.shown()[1].defaultButton, ui::mrNo);
  // The result lines come as <M>, 10a, empty class, not in the order of ticking.
  EXPECT_EQ(liste, (QStringList{"Klasse <M>  Abgang am 31.07.2025", "Klasse 10a  Abgang am 31.07.2025",
                                "Klasse   Abgang am 31.07.2025"}));
  // NULL counts as not flagged and as the empty class.
  EXPECT_EQ(pupils("Name, Klasse, IFNULL(Abgangdatum, ''), NV"),
            lines({"A|<AB>|2025-07-31|0", "B|10a||1", "C|<AB>|2025-07-31|0", "D|<AB>|2025-07-31|0",
                   "E|<AB>|2025-07-31|0", "F|7b||0", "G|<AB>|2020-07-31|0"}));
  // One protocol entry for the whole run, not one per class.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' AND VS LIKE '%Abgang%'"), 1);
}

TEST_F(SchuelerAbgang, LockedPupilsKeepTheirClassAndAreCounted) {
  exec("INSERT INTO Schueler (Name, Vorname, Klasse, NV, M, MLock) VALUES "
       "('A', 'frei', '10a', 0, 1, 0), ('B', 'gesperrt', '10a', 0, 0, 1), ('C', 'gesperrt', '7b', 0, 1, 1), "
       "('D', 'frei', '7b', 0, 0, NULL)");
  QStringList zeilen;
  // Called without the window: locked pupils are skipped even when marked, like C, and counted in
  // a closing line; D, with MLock NULL, is free but in no chosen class.
  ASSERT_TRUE(SchuelerAbgangAusfuehren({"<M>", "10a"}, QDate(2025, 7, 31), zeilen));
  EXPECT_EQ(zeilen, (QStringList{"Klasse <M>  Abgang am 31.07.2025", "Klasse 10a  Abgang am 31.07.2025",
                                 "2 gesperrte Schüler wurden übersprungen; ihre Daten bleiben unverändert."}));
  EXPECT_EQ(pupils("Name, Klasse, IFNULL(Abgangdatum, '')"), lines({"A|<AB>|2025-07-31", "B|10a|", "C|7b|", "D|7b|"}));
}

// A leaver's report card of the half-year he leaves in prints the class he left; a class kept for it stays.
TEST_F(SchuelerAbgang, LeaversKeepTheClassOfTheHalfYearTheyLeaveIn) {
  // The current half-year, which appears as SJ 2024 and HJ 2 in the half-year rows written for
  // leavers.
  klSchule->Schuljahr = "2024/2025";
  klSchule->Halbjahr = 2;
  exec("INSERT INTO Schueler (ID, Name, Vorname, Klasse, Stufe, NV, M) VALUES "
       "(1, 'A', 'geht', '10a', 10, 0, 0), (2, 'B', 'hat schon', '10a', 10, 0, 0), "
       "(3, 'C', 'markiert', '9b', 9, 0, 1), (4, 'D', 'bleibt', '9b', 9, 0, 0)");
  // B already has a row for this half-year, with another class.
  exec("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) VALUES (2, 2024, 2, '10c', 10)");
  QStringList zeilen;
  ASSERT_TRUE(SchuelerAbgangAusfuehren({"10a", "<M>"}, QDate(2025, 7, 31), zeilen));
  db::Query q(&dmData->DBConnection, "SELECT SID, SJ, HJ, Klasse, Stufe FROM SchuelerHalbjahre ORDER BY SID");
  // A and C get rows holding the class and level they leave from; B's 10c is not overwritten; D,
  // who stays, gets none.
  EXPECT_EQ(lines(test::joinedRows(q)), lines({"1|2024|2|10a|10", "2|2024|2|10c|10", "3|2024|2|9b|9"}));
  EXPECT_EQ(pupils("Name, Klasse, Stufe"), lines({"A|<AB>|10", "B|<AB>|10", "C|<AB>|9", "D|9b|9"}));
}

TEST_F(SchuelerAbgang, DecliningChangesNothing) {
  exec("INSERT INTO Schueler (Name, Vorname, Klasse) VALUES ('A', 'a', '10a')");
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerAbgang&>(d);
    ankreuzen(frm, "10a");
    frm.btExecute->click();
    frm.btClose->click();
    return d.result();
  });
  // Enter takes the question's default, No, so the run is declined.
  prompter.enter();
  TfrmSchuelerAbgang frm;
  frm.execute();
  EXPECT_EQ(pupils("Klasse"), lines({"10a"}));
}

// "Ausführen" with no class ticked chooses no pupil: that is said instead of asking whether to go on.
TEST_F(SchuelerAbgang, NothingTickedIsSaidAndNotAskedAbout) {
  exec("INSERT INTO Schueler (Name, Vorname, Klasse) VALUES ('A', 'a', '10a')");
  // Starts true so that only a hidden result page makes the check pass.
  bool ergebnisseite = true;
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerAbgang&>(d);
    frm.btExecute->click();
    ergebnisseite = frm.MList->isVisibleTo(&frm);
    frm.btClose->click();
    return d.result();
  });
  prompter.button(ui::mrOk);
  TfrmSchuelerAbgang frm;
  frm.execute();
  // Exactly one message-type prompt was shown, the information about the missing choice.
  EXPECT_EQ(prompter.count("message"), 1);
  EXPECT_TRUE(prompter.last().content.startsWith("Es ist keine Klasse angekreuzt, also auch kein Schüler für den "
                                                 "Abgang ausgewählt."))
      << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.last().icon, ui::Icon::Information);
  EXPECT_FALSE(ergebnisseite);
  EXPECT_EQ(pupils("Klasse"), lines({"10a"}));
}

}  // namespace
