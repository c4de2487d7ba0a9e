// The report-card overview's group page on a real data file.
#include "grades/fNotentabelle.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QTableWidget>

#include "core/Data.h"
#include "grades/KLNotensammlung.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"

namespace {

using F = TfrmNotentabelle;

// Fixture that creates a password-protected data file holding two pupils in class 4a and records
// the file's current school year and half-year for the grades the tests add.
class Notentabelle : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    // Turns the school-year text into the number that addNote, FillGruppe and the collection's
    // getters take.
    sj = SchuljahrToJahr(klSchule->Schuljahr);
    hj = klSchule->Halbjahr;
    anna = addPupil("Adler", "Anna", "4a");
    ben = addPupil("Berg", "Ben", "4a");
  }
  void TearDown() override {
    // AbgaengerAUS is global state; resetting it here keeps a test that sets it from changing the
    // tests after it.
    AbgaengerAUS = false;
    DataFixture::TearDown();
  }

  // ASSERT_TRUE in a void helper only leaves the helper, and the failure is still recorded against
  // the test.
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }

  // Header texts of all columns, read through the form's own Kopf helper.
  static QStringList koepfe(const QTableWidget* g) {
    QStringList h;
    for (int c = 0; c < g->columnCount(); ++c) h << F::Kopf(g, c);
    return h;
  }
  static QString zelle(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* i = g->item(row, col);
    // A cell without an item reads as the empty text, so that missing cells and empty cells
    // compare the same.
    return i ? i->text() : QString();
  }
  static int marke(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* i = g->item(row, col);
    // The cell's mark is stored under Qt::UserRole; a missing item counts as no mark (0).
    return i ? i->data(Qt::UserRole).toInt() : 0;
  }

  int sj = 0;
  int hj = 1;
  qint64 anna = 0;
  qint64 ben = 0;
};

TEST_F(Notentabelle, GroupPageHasSubjectsInListOrderAveragesAndBehaviourColumnsInNI) {
  addNote(anna, "MA", "2", sj, hj);
  addNote(anna, "DE", "3", sj, hj);
  addNote(ben, "DE", "1", sj, hj);
  addNote(ben, "Arbeitsverhalten", "", sj, hj, {}, "Ben verdient besondere Anerkennung.");
  addNote(ben, "SU", "", sj, hj);  // neither grade nor text: no column
  F frm;
  // The behaviour columns -AV- and -SV- depend on the state code, so the test first checks that
  // the new file is set to NI.
  ASSERT_EQ(klSchule->bundesland, "NI");
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  // DE comes before MA although MA was added first, the text subject follows the graded ones, and
  // the average column and behaviour columns come last.
  EXPECT_EQ(koepfe(g), QStringList({"SID", "Schüler", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "Klasse", "SJ",
                                    "HJ", "DE", "MA", "Arbeitsverhalten", "-D-", "-AV-", "-SV-"}));
  ASSERT_EQ(g->rowCount(), 3);  // two pupils and the averages row
  EXPECT_EQ(zelle(g, 0, F::colSchueler), "Adler, Anna");
  EXPECT_EQ(zelle(g, 0, F::colSID), QString::number(anna));
  // The cell is compared with the collection's own table-entry text, so the test does not fix the
  // grade's formatting.
  EXPECT_EQ(zelle(g, 0, 9), klNotensammlung->GetNoteTabelleneintragStr(sj, hj, int(anna), "DE"));
  EXPECT_EQ(zelle(g, 0, 12), klNotensammlung->GetNotendurschnittStr(sj, hj, int(anna), "", false));
  // The behaviour phrase in the text subject becomes "A" in the -AV- column (index 13) of the
  // second pupil's row.
  EXPECT_EQ(zelle(g, 1, 13), "A");
  EXPECT_EQ(zelle(g, 2, F::colSchueler), "-D-");
  // The averages row is computed with pupil id -2 by GetNotendurschnittFachStr.
  EXPECT_EQ(zelle(g, 2, 9), klNotensammlung->GetNotendurschnittFachStr(sj, hj, -2, "DE"));
  // The averages row leaves the pupil-average column empty.
  EXPECT_EQ(zelle(g, 2, 12), "");
  for (int c : {F::colSID, F::colName, F::colVorname, F::colGeschlecht, F::colGeburtsdatum, F::colKlasse, F::colSJ, F::colHJ})
    EXPECT_TRUE(g->isColumnHidden(c)) << c;
  EXPECT_FALSE(g->isHidden());
  EXPECT_TRUE(frm.GruppeName().startsWith("Zeugnisnoten   " + JahrToSchuljahr(sj) + "  "));

  // Outside Lower Saxony the behaviour texts stay plain subject columns.
  klSchule->bundesland = "BY";
  // Refilling the same form rebuilds its columns for the changed state code.
  frm.FillGruppe(sj, hj);
  EXPECT_FALSE(koepfe(g).contains("-AV-"));
  EXPECT_TRUE(koepfe(g).contains("-D-"));
}

TEST_F(Notentabelle, JumpMarkOnlyForPlainGradesAndLockedPupilsMarked) {
  // The previous year's second half-year holds a 5 for both pupils, so the current first
  // half-year's 2 is a change of three levels.
  addNote(anna, "DE", "5", sj - 1, 2);
  addNote(ben, "DE", "5", sj - 1, 2);
  addNote(anna, "DE", "2", sj, 1);
  addNote(ben, "DE", "2", sj, 1, "E");
  // MLock=1 locks the second pupil, which FillGruppe marks on the row's SID cell.
  exec(QStringLiteral("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
  F frm;
  frm.FillGruppe(sj, 1);
  const QTableWidget* g = frm.Gruppe();
  ASSERT_EQ(F::Kopf(g, 9), "DE");
  EXPECT_EQ(marke(g, 0, 9), F::kmSprung);
  // The jump-marked cell is also coloured, and the test checks the exact colour.
  EXPECT_EQ(g->item(0, 9)->background().color(), QColor(0xFF, 0x00, 0xFF));
  EXPECT_EQ(marke(g, 1, 9), 0);  // "2 E": a course grade never jumps
  EXPECT_EQ(marke(g, 0, F::colSID), 0);
  // Only the locked pupil's SID cell carries kmGesperrt; an unlocked row has mark 0.
  EXPECT_EQ(marke(g, 1, F::colSID), F::kmGesperrt);
}

TEST_F(Notentabelle, SinglePupilHasNoAveragesRowAndEmptyHalfYearHidesGrid) {
  addNote(anna, "DE", "2", sj, hj);
  addNote(ben, "DE", "4", sj, hj);
  // ADBFilterStr limits the selected pupils; with only one pupil no averages row is added.
  dmData->ADBFilterStr = "Adler";
  F frm;
  frm.FillGruppe(sj, hj);
  ASSERT_EQ(frm.Gruppe()->rowCount(), 1);
  EXPECT_EQ(zelle(frm.Gruppe(), 0, F::colSchueler), "Adler, Anna");
  dmData->ADBFilterStr.clear();
  // A half-year without any grades hides the grid but still fills it, so the row count stays
  // observable.
  frm.FillGruppe(sj + 5, hj);
  EXPECT_TRUE(frm.Gruppe()->isHidden());
  EXPECT_EQ(frm.Gruppe()->rowCount(), 3);  // every selected pupil gets a row, then the averages row
  // With no subjects the first subject column has an empty header.
  EXPECT_EQ(F::Kopf(frm.Gruppe(), F::colErstesFach), "");
}

TEST_F(Notentabelle, HiddenLeaversAreNeitherListedNorAveraged) {
  // Class "<AB>" marks a leaver.
  const qint64 carl = addPupil("Croll", "Carl", "<AB>");
  addNote(anna, "DE", "2", sj, hj);
  addNote(carl, "DE", "6", sj, hj);
  // With the global AbgaengerAUS set, the leaver's row and grades are left out.
  AbgaengerAUS = true;
  F frm;
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  ASSERT_EQ(g->rowCount(), 3);  // Anna, Ben and the averages row
  EXPECT_EQ(zelle(g, 0, F::colSchueler), "Adler, Anna");
  EXPECT_EQ(zelle(g, 1, F::colSchueler), "Berg, Ben");
  AbgaengerAUS = false;
  frm.FillGruppe(sj, hj);
  // The leaver is back: three pupils plus the averages row.
  EXPECT_EQ(frm.Gruppe()->rowCount(), 4);
}

TEST_F(Notentabelle, HalfYearBoxListsHalfYearsWithEntriesAndTheCurrentOne) {
  addNote(anna, "DE", "3", sj - 1, 2);
  addNote(anna, "MA", "1", sj - 1, 1);
  F frm;
  // The handler runs while the dialog is open modally inside Execute, so it can inspect and change
  // the live form.
  prompter.modal([&](QDialog& d) {
    auto* box = test::child<QComboBox>(d, "cbHalbjahr");
    // Box entries take the form "year-halfyear".
    const QString aktuell = QStringLiteral("%1-%2").arg(sj).arg(hj);
    EXPECT_EQ(box->currentText(), aktuell);
    // Two past half-years with entries plus the current one, which has none.
    EXPECT_EQ(box->count(), 3);
    EXPECT_TRUE(frm.Gruppe()->isHidden());
    // Changing the selection refills the grid at once; the first column is then MA, the only
    // subject of that half-year.
    box->setCurrentText(QStringLiteral("%1-1").arg(sj - 1));
    EXPECT_EQ(frm.SJ(), sj - 1);
    EXPECT_EQ(frm.HJ(), 1);
    EXPECT_EQ(F::Kopf(frm.Gruppe(), F::colErstesFach), "MA");
    d.accept();
    return d.result();
  });
  // Execute reports true because the handler accepted the dialog.
  EXPECT_TRUE(frm.Execute());
}

}  // namespace

namespace {

TEST_F(Notentabelle, CellEditRefusesComputedCellsAndLockedPupilsAndRecomputesAverages) {
  addNote(anna, "DE", "2", sj, hj);
  addNote(anna, "MA", "2", sj, hj);
  addNote(ben, "DE", "4", sj, hj);
  exec(QStringLiteral("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
  F frm;
  QStringList opened;
  // The callback takes the place of the grade editor: it records which cell was opened and writes
  // a 6 straight into the table, so the refresh that follows can be checked.
  frm.OnNoteEdit = [&](int, int, int sid, const QString& fach) {
    opened << QStringLiteral("%1:%2").arg(sid).arg(fach);
    exec(QStringLiteral("UPDATE Notensammlung SET Note='6' WHERE SID=%1 AND FachKZ='%2'").arg(sid).arg(fach));
  };
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  // Columns from colErstesFach on: two subjects, then the average column, which here is index 11.
  ASSERT_EQ(koepfe(g).mid(F::colErstesFach), QStringList({"DE", "MA", "-D-"}));
  const QString vorher = zelle(g, 0, 11);
  // The name column, the average column and the averages row open nothing.
  EXPECT_FALSE(frm.EditGruppeEintrag(F::colSchueler, 0));
  EXPECT_FALSE(frm.EditGruppeEintrag(11, 0));
  EXPECT_FALSE(frm.EditGruppeEintrag(9, 2));
  // A locked pupil's cell refuses with a message.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(frm.EditGruppeEintrag(9, 1));
  EXPECT_EQ(messages(), QStringList({"Der Schüler ist gesperrt. Daten können nicht geändert werden."}));
  EXPECT_TRUE(opened.isEmpty());

  // A plain cell calls the callback with the pupil's id and subject, then redraws that cell, the
  // pupil's average and the averages row.
  EXPECT_TRUE(frm.EditGruppeEintrag(9, 0));
  EXPECT_EQ(opened, QStringList({QStringLiteral("%1:DE").arg(anna)}));
  EXPECT_EQ(zelle(g, 0, 9), klNotensammlung->GetNoteTabelleneintragStr(sj, hj, int(anna), "DE"));
  EXPECT_NE(zelle(g, 0, 11), vorher);
  EXPECT_EQ(zelle(g, 0, 11), klNotensammlung->GetNotendurschnittStr(sj, hj, int(anna), "", false));
  EXPECT_EQ(zelle(g, 2, 9), klNotensammlung->GetNotendurschnittFachStr(sj, hj, -2, "DE"));
  // The subject's grades are now 6 and 4, so their mean is "5,0".
  EXPECT_EQ(zelle(g, 2, 9), "5,0");
}

}  // namespace
