// The report-card overview's group page on a real data file.
#include "windows/grades/fNotentabelle.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

#include "core/Data.h"
#include "app/fMain.h"
#include "grades/KLNotensammlung.h"
#include "platform/sys/PasswordHash.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/windows/grades/NotentabelleFixture.h"
#include "tests/support/UnfriendlyData.h"

namespace {

using F = TfrmNotentabelle;
using Notentabelle = test::NotentabelleFixture;

TEST_F(Notentabelle, GroupPageHasSubjectsInListOrderAveragesAndBehaviourColumnsInNI) {
  addNote(anna, "MA", "2", sj, hj);
  addNote(anna, "DE", "3", sj, hj);
  addNote(ben, "DE", "1", sj, hj);
  // A text with no grade still gives the subject a column, so Arbeitsverhalten appears in the
  // header below.
  addNote(ben, "Arbeitsverhalten", "", sj, hj, {}, "Ben verdient besondere Anerkennung.");
  addNote(ben, "SU", "", sj, hj);  // neither grade nor text: no column
  F frm;
  ASSERT_EQ(klSchule->bundesland, "NI");
  // The fixture's school must be in NI for the extra behaviour columns -AV- and -SV- to appear.
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  // The nine fixed columns come first, so subjects start at index 9. DE comes before MA even
  // though MA was added first, because subject columns follow the subject list. Then comes the
  // text-only Arbeitsverhalten column, then -D- at 12 and -AV- at 13.
  EXPECT_EQ(koepfe(g), QStringList({"SID", "Schüler", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "Klasse", "SJ",
                                    "HJ", "DE", "MA", "Arbeitsverhalten", "-D-", "-AV-", "-SV-"}));
  // Rows are sorted by name: Adler in row 0, Berg in row 1, and the averages row last.
  ASSERT_EQ(g->rowCount(), 3);  // two pupils and the averages row
  EXPECT_EQ(zelle(g, 0, F::colSchueler), "Adler, Anna");
  EXPECT_EQ(zelle(g, 0, F::colSID), QString::number(anna));
  // The cell shows exactly what the grade collection returns for that single entry.
  EXPECT_EQ(zelle(g, 0, 9), klNotensammlung->GetNoteTabelleneintragStr(sj, hj, int(anna), "DE"));
  // The -D- column holds the pupil's overall average, taken with an empty subject filter.
  EXPECT_EQ(zelle(g, 0, 12), klNotensammlung->GetNotendurschnittStr(sj, hj, int(anna), "", false));
  // Ben's text under Arbeitsverhalten makes his -AV- cell read "A".
  EXPECT_EQ(zelle(g, 1, 13), "A");
  EXPECT_EQ(zelle(g, 2, F::colSchueler), "-D-");
  // The averages row's subject cell matches the collection's subject average for pupil id -2.
  EXPECT_EQ(zelle(g, 2, 9), klNotensammlung->GetNotendurschnittFachStr(sj, hj, -2, "DE"));
  // The averages row leaves the -D- column empty.
  EXPECT_EQ(zelle(g, 2, 12), "");
  // The key columns still exist so rows can be mapped back to pupils, but they are never shown.
  for (int c : {F::colSID, F::colName, F::colVorname, F::colGeschlecht, F::colGeburtsdatum, F::colKlasse, F::colSJ, F::colHJ})
    EXPECT_TRUE(g->isColumnHidden(c)) << c;
  EXPECT_FALSE(g->isHidden());
  // The title starts with three spaces, then the school year and two more spaces.
  EXPECT_TRUE(frm.GruppeName().startsWith("Zeugnisnoten   " + JahrToSchuljahr(sj) + "  "));

  // Outside Lower Saxony the behaviour texts stay plain subject columns.
  klSchule->bundesland = "BY";
  // Refilling the same form rebuilds the header from scratch, so -AV- disappears instead of
  // staying from the first fill.
  frm.FillGruppe(sj, hj);
  EXPECT_FALSE(koepfe(g).contains("-AV-"));
  EXPECT_TRUE(koepfe(g).contains("-D-"));
}

// The text under each column is deliberately uneven: a course suffix, a text with a non-ASCII
// letter, a two-line remark and annotations. The check covers every cell, not just plain grades.
TEST_F(Notentabelle, ColumnsFitTheirWidestCell) {
  addNote(anna, "DE", "2", sj, hj, "E");
  addNote(ben, "DE", "4", sj, hj);
  addNote(anna, "MA", "1", sj, hj);
  addNote(ben, "MA", "", sj, hj, {}, QString::fromUtf8("Łukasz rechnet sicher und schnell."));
  addNote(anna, "Bemerkungen", "", sj, hj, {}, "Zwei\nZeilen");
  // Putting an annotation on each DE entry widens those cells.
  exec("UPDATE Notensammlung SET Anmerkung='mündlich' WHERE FachKZ='DE'");
  F frm;
  frm.FillGruppe(sj, hj);
  QTableWidget* g = frm.Gruppe();
  ASSERT_GT(g->columnCount(), F::colErstesFach);
  // The width is read before resizing, because resizing overwrites it. Every subject column must
  // be exactly 20 pixels wider than its content; for example, content of 34 pixels needs a column
  // of 54.
  for (int c = F::colErstesFach; c < g->columnCount(); ++c) {
    const int breite = g->columnWidth(c);
    g->resizeColumnToContents(c);
    EXPECT_EQ(breite, g->columnWidth(c) + 20) << F::Kopf(g, c).toStdString();
  }
}

// A pupil's name of hundreds of characters is shortened in its cell, whole in the hint, and the grade
// columns stay where they were.
TEST_F(Notentabelle, AVeryLongNameKeepsTheGradeColumnsInView) {
  addNote(anna, "DE", "2", sj, hj);
  F frm;
  frm.FillGruppe(sj, hj);
  // The position before the rename is the limit the later check allows, so a wide original layout
  // does not fail the test.
  const int vorher = frm.Gruppe()->columnViewportPosition(F::colErstesFach);
  // 14 characters repeated 36 times gives a surname of 504 characters.
  const QString lang = QString("Sehrlangername").repeated(36);
  exec(QString("UPDATE Schueler SET Name = '%1' WHERE ID = %2").arg(lang).arg(anna));
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  // The name column is capped at 320 pixels however long the name is.
  EXPECT_LE(g->columnWidth(F::colSchueler), 320);
  EXPECT_LE(g->columnViewportPosition(F::colErstesFach), qMax(vorher, 320));
  QStringList hinweise;
  // After the rename Anna sorts after Berg, so every row's hint is collected rather than reading
  // row 0.
  for (int r = 0; r < g->rowCount(); ++r) hinweise << g->item(r, F::colSchueler)->toolTip();
  EXPECT_TRUE(hinweise.contains(lang + ", Anna"));
}

TEST_F(Notentabelle, JumpMarkOnlyForPlainGradesAndLockedPupilsMarked) {
  // A 5 in the previous half-year (sj-1, HJ 2) followed by a 2 now is the jump that gets marked.
  addNote(anna, "DE", "5", sj - 1, 2);
  addNote(ben, "DE", "5", sj - 1, 2);
  addNote(anna, "DE", "2", sj, 1);
  // Ben's "2" carries the suffix "E", which the test treats as a course grade; such grades are
  // never marked as a jump.
  addNote(ben, "DE", "2", sj, 1, "E");
  // Absence days are no grades: 1 day before, 3 now is no jump.
  addNote(anna, "FTGUE", "1", sj - 1, 2);
  addNote(anna, "FTGUE", "3", sj, 1);
  // MLock=1 locks Ben, and the SID column shows that lock.
  exec(QStringLiteral("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
  F frm;
  // HJ 1 is passed explicitly, so the previous half-year is always sj-1/2, whatever half-year the
  // fixture is in.
  frm.FillGruppe(sj, 1);
  const QTableWidget* g = frm.Gruppe();
  ASSERT_EQ(F::Kopf(g, 9), "DE");
  EXPECT_EQ(marke(g, 0, 9), F::kmSprung);
  // A jump also colours the cell's background, not only its mark.
  EXPECT_EQ(g->item(0, 9)->background().color(), QColor(0xFF, 0x00, 0xFF));
  EXPECT_EQ(marke(g, 1, 9), 0);  // "2 E": a course grade never jumps
  const int fehltage = int(koepfe(g).indexOf("FTGUE"));
  // FTGUE sorts after DE in the subject list, so its column lies right of index 9.
  ASSERT_GT(fehltage, 9);
  EXPECT_EQ(zelle(g, 0, fehltage), "3");
  EXPECT_EQ(marke(g, 0, fehltage), 0);
  EXPECT_NE(g->item(0, fehltage)->background().color(), QColor(0xFF, 0x00, 0xFF));
  EXPECT_EQ(marke(g, 0, F::colSID), 0);
  EXPECT_EQ(marke(g, 1, F::colSID), F::kmGesperrt);
}

TEST_F(Notentabelle, SinglePupilHasNoAveragesRowAndEmptyHalfYearHidesGridAndSaysWhy) {
  addNote(anna, "DE", "2", sj, hj);
  addNote(ben, "DE", "4", sj, hj);
  // The filter keeps only Adler, and with a single pupil the page shows no averages row.
  dmData->ADBFilterStr = "Adler";
  F frm;
  frm.FillGruppe(sj, hj);
  ASSERT_EQ(frm.Gruppe()->rowCount(), 1);
  EXPECT_EQ(zelle(frm.Gruppe(), 0, F::colSchueler), "Adler, Anna");
  // The filter is cleared before the next fill, so the empty half-year below still selects both
  // pupils.
  dmData->ADBFilterStr.clear();
  // The print button is visible after a page with grades, so the loop below proves the empty page
  // hides it.
  EXPECT_FALSE(test::child<QPushButton>(frm, "btPrintZeugnis")->isHidden());
  // Five years ahead has no entries, so this fill builds an empty half-year.
  frm.FillGruppe(sj + 5, hj);
  EXPECT_TRUE(frm.Gruppe()->isHidden());
  for (const char* button : {"btPrintZeugnis", "btPrintNotenblatt", "btnTools"})
    EXPECT_TRUE(test::child<QWidget>(frm, button)->isHidden()) << button;
  // Rows are still built (two pupils plus the averages row); only the grid is hidden and no
  // subject column exists.
  EXPECT_EQ(frm.Gruppe()->rowCount(), 3);  // every selected pupil gets a row, then the averages row
  EXPECT_EQ(F::Kopf(frm.Gruppe(), F::colErstesFach), "");
  // The empty page says why and where the grades come from; a page with grades has no such words.
  const auto* leer = test::child<QLabel>(frm, "lbGruppeLeer");
  EXPECT_FALSE(leer->isHidden());
  // The message names the number of selected pupils, the half-year and the school year of the
  // requested fill.
  EXPECT_EQ(leer->text(), QString("Für die 2 ausgewählten Schüler sind im %1. Halbjahr %2 noch keine Noten oder Texte "
                                  "eingetragen.\n\nNoten und Texte tragen Sie im Hauptfenster unter „Eingabe“ ein; "
                                  "ein anderes Halbjahr wählen Sie oben rechts.")
                              .arg(hj)
                              .arg(JahrToSchuljahr(sj + 5)));
  // A filter that matches nobody changes the message to its own wording.
  dmData->ADBFilterStr = "Niemand";
  frm.FillGruppe(sj, hj);
  EXPECT_TRUE(leer->text().startsWith("Keine Schüler ausgewählt")) << leer->text().toStdString();
  dmData->ADBFilterStr.clear();
  // A fill with grades hides the message again and shows the grid.
  frm.FillGruppe(sj, hj);
  EXPECT_TRUE(leer->isHidden());
  EXPECT_FALSE(frm.Gruppe()->isHidden());
}

TEST_F(Notentabelle, HiddenLeaversAreNeitherListedNorAveraged) {
  // Carl's class "<AB>" marks him as a leaver, so the AbgaengerAUS switch applies to him.
  const qint64 carl = addPupil("Croll", "Carl", "<AB>");
  addNote(anna, "DE", "2", sj, hj);
  addNote(carl, "DE", "6", sj, hj);
  // AbgaengerAUS is global state; the test turns it off again before it ends.
  AbgaengerAUS = true;
  F frm;
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  ASSERT_EQ(g->rowCount(), 3);  // Anna, Ben and the averages row
  EXPECT_EQ(zelle(g, 0, F::colSchueler), "Adler, Anna");
  EXPECT_EQ(zelle(g, 1, F::colSchueler), "Berg, Ben");
  // Only Anna's 2 counts toward the average, giving 2,0. Carl's 6 would make it 4,0.
  EXPECT_EQ(zelle(g, 2, F::colErstesFach), "2,0");  // Carl's 6 is not in the group's average
  AbgaengerAUS = false;
  frm.FillGruppe(sj, hj);
  // With leavers shown, there are three pupils plus the averages row.
  EXPECT_EQ(frm.Gruppe()->rowCount(), 4);
}

// The averages read ahead with the cells agree with those asked for one by one, on unfriendly data: a
// key entered twice, a subject listed twice or without a group, a key no subject has, a pupil without
// grades or first name, courses, abbreviations and blank grades; for a few pupils and for a school.
TEST_F(Notentabelle, AveragesOfTheGroupPageMatchTheSingleAnswersOnUnfriendlyData) {
  exec("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, \"POS\") VALUES ('XX', 'Doppelt', 'PF', 90)");
  exec("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, \"POS\") VALUES ('XX', 'Doppelt', 'WPF', 91)");
  exec("INSERT INTO Faecher (Name, Bezeichnung, Gruppe, \"POS\") VALUES ('YY', 'Ohne Gruppe', NULL, 92)");
  const qint64 lukasz = addPupil(QString::fromUtf8("Łukasiewicz"), "", "4a");
  const qint64 sahin = addPupil(QString::fromUtf8("Şahin"), QString::fromUtf8("Ayşe\u0301"), "4a");
  // The test data needs a second entry under the same key, so the key no longer has to be unique.
  test::ohneEindeutigeNoten();  // doubled keys, as older files hold them
  addNote(anna, "DE", "2", sj, hj);
  addNote(anna, "DE", "4", sj, hj);  // the same key twice
  addNote(anna, "MA", " 2+ ", sj, hj, "E");
  addNote(anna, "EN", "NE", sj, hj);
  addNote(anna, "XX", "3", sj, hj);
  addNote(anna, "YY", "1", sj, hj);
  addNote(anna, "ZZ", "5", sj, hj);  // no subject of that key
  addNote(lukasz, "DE", "", sj, hj);
  addNote(lukasz, "MA", "6", sj, hj, "A");
  addNote(lukasz, "XX", "1-", sj, hj);
  addNote(sahin, "DE", "3", sj, hj);
  addNote(sahin, "ZZ", "2", sj, hj);
  addNote(sahin, "DE", "1", sj - 1, hj == 1 ? 2 : 1);
  addNote(sahin, "KU", "", sj, hj, {}, "Malt gern.");  // a text alone makes a column
  addNote(sahin, "MU", "", sj, hj);
  addNote(sahin, "MU", "", sj, hj, {}, "Singt.");  // so does one in the key's second entry
  addNote(sahin, "SP", " ", sj - 1, hj == 1 ? 2 : 1);  // another half-year: no column
  const qint64 carl = addPupil("Croll", "Carl", "4b");
  addNote(carl, "DE", "6", sj, hj);
  addNote(carl, "RE", "1", sj, hj);  // a column only while Carl is in the filter
  // The row count below shows that this pupil id, which no longer exists, gets no row. The DE
  // average shows its 1 still counts.
  addNote(999999, "DE", "1", sj, hj);  // of a pupil no longer in the file
  // Ben has no grades. Past a hundred pupils the whole half-year is read at once.
  struct Fall {
    int weitere;
    const char* filter;
    int zeilen;
    const char* de;
    QStringList faecher;  // subject columns in the order of the subject list, each once
  };
  // XX and YY appear once each, in subject-list order. ZZ has no subject, SP has entries only in
  // another half-year, and Ben has no grades, so none of these add a column.
  const QStringList alle{"DE", "RE", "EN", "MA", "MU", "KU", "XX", "YY"};
  QStringList ohneCarl = alle;
  ohneCarl.removeAll("RE");
  for (const Fall& f : {Fall{0, "", 5, "3,2", alle}, Fall{120, "", 125, "3,2", alle},
                        Fall{0, "klasse: 4a", 124, "3,0", ohneCarl}}) {
    // The three-digit zero padding (Zahl000, Zahl001, ...) keeps these names in a fixed order.
    for (int i = 0; i < f.weitere; ++i) addPupil(QStringLiteral("Zahl%1").arg(i, 3, 10, QLatin1Char('0')), "Z", "4a");
    dmData->ADBFilterStr = QString::fromUtf8(f.filter);
    F frm;
    frm.FillGruppe(sj, hj);
    const QTableWidget* g = frm.Gruppe();
    const QStringList k = koepfe(g);
    // The subject columns are exactly those between colErstesFach and -D-.
    const int d = int(k.indexOf("-D-"));
    ASSERT_GT(d, 0);
    EXPECT_EQ(k.mid(F::colErstesFach, d - F::colErstesFach), f.faecher) << f.filter;
    const int durchschnitte = g->rowCount() - 1;
    ASSERT_EQ(zelle(g, durchschnitte, F::colSchueler), "-D-");
    EXPECT_EQ(durchschnitte, f.zeilen) << f.filter;
    for (int row = 0; row < durchschnitte; ++row) {
      const int sid = zelle(g, row, F::colSID).toInt();
      // Each pupil's row average must equal the single-pupil answer. This holds both when the page
      // reads ahead and, past a hundred pupils, when it reads the whole half-year at once.
      EXPECT_EQ(zelle(g, row, d), klNotensammlung->GetNotendurschnittStr(sj, hj, sid, "", false)) << sid;
    }
    for (int c = F::colErstesFach; c < d; ++c)
      EXPECT_EQ(zelle(g, durchschnitte, c), klNotensammlung->GetNotendurschnittFachStr(sj, hj, -2, k[c])) << k[c].toStdString();
    // 2, 4, blank and 3 in class 4a; with Carl's 6 and the 1 of the pupil no longer there without a filter.
    EXPECT_EQ(zelle(g, durchschnitte, int(k.indexOf("DE"))), f.de) << f.filter;
    EXPECT_FALSE(zelle(g, 0, d).isEmpty());
  }
  // ADBFilterStr lives on dmData, so it is cleared for the tests that follow.
  dmData->ADBFilterStr.clear();
}

TEST_F(Notentabelle, HalfYearBoxListsHalfYearsWithEntriesAndTheCurrentOne) {
  // Entries in sj-1/2 and sj-1/1 plus the current half-year give three items in the box.
  addNote(anna, "DE", "3", sj - 1, 2);
  addNote(anna, "MA", "1", sj - 1, 1);
  F frm;
  // Execute runs the form modally; the prompter hands the dialog to this lambda while it is open.
  prompter.modal([&](QDialog& d) {
    auto* box = test::child<QComboBox>(d, "cbHalbjahr");
    const QString aktuell = QStringLiteral("%1-%2").arg(sj).arg(hj);
    EXPECT_EQ(box->currentText(), aktuell);
    EXPECT_EQ(box->count(), 3);
    // The current half-year has no entries, so the grid starts out hidden.
    EXPECT_TRUE(frm.Gruppe()->isHidden());
    // Choosing an item switches the form's year and half-year and refills the page, so only the MA
    // column remains.
    box->setCurrentText(QStringLiteral("%1-1").arg(sj - 1));
    EXPECT_EQ(frm.SJ(), sj - 1);
    EXPECT_EQ(frm.HJ(), 1);
    EXPECT_EQ(F::Kopf(frm.Gruppe(), F::colErstesFach), "MA");
    d.accept();
    return d.result();
  });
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
  // The callback replaces the grade dialog here. It records which cell was opened and writes a 6
  // straight into the file, so the refresh that follows can be seen.
  frm.OnNoteEdit = [&](int, int, int sid, const QString& fach) {
    opened << QStringLiteral("%1:%2").arg(sid).arg(fach);
    exec(QStringLiteral("UPDATE Notensammlung SET Note='6' WHERE SID=%1 AND FachKZ='%2'").arg(sid).arg(fach));
  };
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  // DE sits at 9, MA at 10 and -D- at 11.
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

  // Returning true means the callback ran and Anna's row and the averages row were rebuilt from
  // the file.
  EXPECT_TRUE(frm.EditGruppeEintrag(9, 0));
  EXPECT_EQ(opened, QStringList({QStringLiteral("%1:DE").arg(anna)}));
  EXPECT_EQ(zelle(g, 0, 9), klNotensammlung->GetNoteTabelleneintragStr(sj, hj, int(anna), "DE"));
  EXPECT_NE(zelle(g, 0, 11), vorher);
  EXPECT_EQ(zelle(g, 0, 11), klNotensammlung->GetNotendurschnittStr(sj, hj, int(anna), "", false));
  EXPECT_EQ(zelle(g, 2, 9), klNotensammlung->GetNotendurschnittFachStr(sj, hj, -2, "DE"));
  // The new average is (6+4)/2 = 5,0; Ben's 4 still counts even though he is locked.
  EXPECT_EQ(zelle(g, 2, 9), "5,0");
}

// Absence columns average the days entered (a pupil without an entry left out, zero days counted);
// a text subject's column shows no average; only grade columns average grade levels.
TEST_F(Notentabelle, TheAveragesRowAveragesAbsenceDaysAndOnlyGradeColumnsByGradeLevels) {
  const qint64 carl = addPupil("Czech", "Carl", "4a");
  const qint64 dora = addPupil("Dahl", "Dora", "4a");
  const struct {
    qint64 sid;
    const char *de, *ftgue, *text;
  } eintraege[] = {{anna, "2", "0", "2"}, {ben, "3", "12", "3"}, {carl, "4", "1", ""}, {dora, "1", "", ""}};
  for (const auto& e : eintraege) {
    addNote(e.sid, "DE", e.de, sj, hj);
    // Dora gets no FTGUE entry at all, while Anna's entry of "0" is stored.
    if (*e.ftgue) addNote(e.sid, "FTGUE", e.ftgue, sj, hj);
    if (*e.text) addNote(e.sid, "Mathematik", e.text, sj, hj, {}, "Text");
  }
  F frm;
  frm.FillGruppe(sj, hj);
  const QTableWidget* g = frm.Gruppe();
  const QStringList k = koepfe(g);
  ASSERT_EQ(g->rowCount(), 5);
  // Four pupils occupy rows 0 to 3, so the averages row is row 4.
  const int schnitt = 4;
  ASSERT_EQ(zelle(g, schnitt, F::colSchueler), "-D-");
  // (2+3+4+1)/4 = 2,5.
  EXPECT_EQ(zelle(g, schnitt, int(k.indexOf("DE"))), "2,5");
  // Shown with two decimals, unlike the grade averages.
  EXPECT_EQ(zelle(g, schnitt, int(k.indexOf("FTGUE"))), "4,33");  // 13 days of three pupils
  // The cell stays empty even though two of the Mathematik entries carry the grades 2 and 3.
  EXPECT_EQ(zelle(g, schnitt, int(k.indexOf("Mathematik"))), "");

  // An edit recomputes the averages row by the same rule.
  frm.OnNoteEdit = [&](int, int, int sid, const QString& fach) {
    exec(QStringLiteral("UPDATE Notensammlung SET Note='3' WHERE SID=%1 AND FachKZ='%2'").arg(sid).arg(fach));
  };
  ASSERT_TRUE(frm.EditGruppeEintrag(int(k.indexOf("FTGUE")), 1));  // Ben: 12 days become 3
  // The FTGUE average becomes (0+3+1)/3 = 1,33; Dora is still left out.
  EXPECT_EQ(zelle(g, schnitt, int(k.indexOf("FTGUE"))), "1,33");
}

}  // namespace

namespace {

// The pupil page: one row per half-year of one pupil, newest first.
class NotentabelleSchueler : public test::NotentabelleFixture {
 protected:
  void SetUp() override {
    NotentabelleFixture::SetUp();
    // vsj/vhj name the half-year just before the fixture's current one: sj-1/2 when hj is 1,
    // otherwise sj/1.
    vsj = hj == 1 ? sj - 1 : sj;
    vhj = hj == 1 ? 2 : 1;
    // Anna is HS with a birth date and has a DE 4 before and 2 now plus MA 3. Ben is GS with a
    // single DE entry.
    exec(QStringLiteral("UPDATE Schueler SET Schulform='HS', Geburtsdatum='2012-03-04' WHERE ID=%1").arg(anna));
    exec(QStringLiteral("UPDATE Schueler SET Schulform='GS' WHERE ID=%1").arg(ben));
    addNote(anna, "DE", "4", vsj, vhj);
    addNote(anna, "DE", "2", sj, hj);
    addNote(anna, "MA", "3", sj, hj);
    addNote(ben, "DE", "1", sj, hj);
  }
  void TearDown() override {
    // Some tests set these global read-only switches, so they are reset here before the base
    // teardown.
    klProg->ReadOnly = false;
    SchuelerRO = false;
    NotentabelleFixture::TearDown();
  }
  // Reads a column straight from the file, bypassing the form. It yields an invalid QVariant if
  // the query fails or the pupil row is missing.
  QVariant feld(const QString& column, qint64 sid) {
    db::Query q(&dmData->DBConnection, QStringLiteral("SELECT %1 FROM Schueler WHERE ID=%2").arg(column).arg(sid));
    return q.open() && !q.eof() ? q.valueAt(0) : QVariant();
  }
  // sendEvent delivers the key press synchronously, so its effect can be checked on the next line.
  static void taste(QWidget* w, int key, const QString& text = {}) {
    QKeyEvent ev(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &ev);
  }

  int vsj = 0, vhj = 0;
};

TEST_F(NotentabelleSchueler, HalfYearRowsAverageColumnsBySchoolFormAndAveragesRow) {
  F frm;
  frm.FillSchuelerListe();
  auto* box = test::child<QComboBox>(frm, "cbSchueler");
  ASSERT_EQ(box->count(), 3);
  // Index 0 is a placeholder, so stepping starts with no pupil (id -1), a hidden grid and tab 2
  // hidden.
  EXPECT_EQ(box->itemText(0), "<Schüler auswählen>");
  EXPECT_EQ(box->itemText(1), "Adler, Anna   4a");
  EXPECT_EQ(frm.SchuelerID(), -1);
  EXPECT_TRUE(frm.Schueler()->isHidden());
  EXPECT_FALSE(frm.Seiten()->isTabVisible(2));

  frm.SchuelerSchritt(1);
  ASSERT_EQ(frm.SchuelerID(), anna);
  const QTableWidget* g = frm.Schueler();
  // For an HS pupil, -D1-, -D2- and -D3- follow -D-. The subject columns start at index 4: DE 4,
  // MA 5, -D- 6, -D1- 7.
  EXPECT_EQ(koepfe(g), QStringList({"SJ", "HJ", "Schuljahr", "HJ", "DE", "MA", "-D-", "-D1-", "-D2-", "-D3-"}));
  // Rows are the current half-year, the previous one, then the averages row.
  ASSERT_EQ(g->rowCount(), 3);
  EXPECT_EQ(zelle(g, 0, F::scolSchuljahr), JahrToSchuljahr(sj));
  EXPECT_EQ(zelle(g, 0, F::scolHalbjahr), QString::number(hj) + ".");
  EXPECT_EQ(marke(g, 0, F::scolSJ), F::kmAktuell);
  EXPECT_TRUE(g->item(0, 4)->font().bold());
  EXPECT_EQ(zelle(g, 1, F::scolSJ), QString::number(vsj));
  EXPECT_EQ(marke(g, 1, F::scolSJ), 0);
  EXPECT_EQ(marke(g, 0, 4), F::kmSprung);  // 4 before, 2 now
  // The -D1- column equals the average taken with the subject string "DEMAEN".
  EXPECT_EQ(zelle(g, 0, 7), klNotensammlung->GetNotendurschnittStr(sj, hj, int(anna), "DEMAEN", false));
  EXPECT_EQ(zelle(g, 2, F::scolSchuljahr), "-D-");
  EXPECT_EQ(zelle(g, 2, 4), klNotensammlung->GetNotendurschnittFachStr(-1, -1, int(anna), "DE"));
  // Anna's DE over all half-years is (4+2)/2 = 3,0, taken with -1 for both year and half-year.
  EXPECT_EQ(zelle(g, 2, 4), "3,0");
  EXPECT_TRUE(g->isColumnHidden(F::scolSJ));
  EXPECT_TRUE(frm.Seiten()->isTabVisible(2));
  EXPECT_TRUE(test::child<QLabel>(frm, "lbSchuelerDaten1")->text().contains("geb. 04.03.2012"));
  EXPECT_TRUE(test::child<QLabel>(frm, "lbSchuelerDaten1")->text().contains("4a   HS"));

  // A primary-school pupil gets the primary-school averages at once, and a single half-year no averages row.
  frm.SchuelerSchritt(1);
  EXPECT_EQ(frm.SchuelerID(), ben);
  EXPECT_EQ(koepfe(g), QStringList({"SJ", "HJ", "Schuljahr", "HJ", "DE", "-D-", "-DGS1-", "-DGS2-"}));
  EXPECT_EQ(g->rowCount(), 1);
  // The last pupil stays, and so does "<Schüler auswählen>".
  frm.SchuelerSchritt(1);
  EXPECT_EQ(frm.SchuelerID(), ben);
  for (int i = 0; i < 4; ++i) frm.SchuelerSchritt(-1);
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(frm.SchuelerID(), -1);
}

TEST_F(NotentabelleSchueler, WriteBackKeepsUnknownValuesAndReloadsThePupil) {
  // "Sonderweg" is not one of the box's choices, yet it must be shown and kept as it stands.
  exec(QStringLiteral("UPDATE Schueler SET Abschluss='Sonderweg', NV=0 WHERE ID=%1").arg(anna));
  F frm;
  frm.FillSchuelerListe();
  frm.FillSchueler(int(anna));
  auto* nv = test::child<QCheckBox>(frm, "cbNV");
  auto* empfehlung = test::child<QComboBox>(frm, "cbSchulempfehlung");
  auto* abschluss = test::child<QComboBox>(frm, "cbAbschluss");
  EXPECT_EQ(abschluss->currentText(), "Sonderweg");
  EXPECT_TRUE(abschluss->isEnabled());
  // Choosing GYM writes the other two as they stand.
  empfehlung->setCurrentIndex(empfehlung->findText("GYM"));
  // setCurrentIndex does not emit activated, so the signal is emitted by hand to trigger the
  // write.
  emit empfehlung->activated(empfehlung->currentIndex());
  EXPECT_EQ(feld("Schulempfehlung", anna).toString(), "GYM");
  EXPECT_EQ(feld("Abschluss", anna).toString(), "Sonderweg");
  EXPECT_EQ(feld("NV", anna).toInt(), 0);
  // The loaded pupil record is updated along with the file.
  EXPECT_EQ(klSchueler->Schulempfehlung, "GYM");
  nv->click();
  EXPECT_EQ(feld("NV", anna).toInt(), 1);
  EXPECT_TRUE(klSchueler->NV);
  EXPECT_TRUE(messages().isEmpty());
}

TEST_F(NotentabelleSchueler, WriteBackRefusedReadOnlyLockedOrWithoutAdministratorPassword) {
  F frm;
  frm.FillSchuelerListe();
  frm.FillSchueler(int(anna));
  auto* nv = test::child<QCheckBox>(frm, "cbNV");
  const auto unveraendert = [&] {
    EXPECT_EQ(feld("NV", anna).toInt(), 0);
    EXPECT_FALSE(nv->isChecked());  // the box shows the stored value again
  };

  // With an admin password set, each save asks for it first.
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  prompter.modal(test::typePassword("falsch"));
  prompter.allowLeftovers();
  prompter.button(ui::mrOk);
  // The box is set programmatically and the save is called directly. After a refused save the box
  // must show the stored value again.
  nv->setChecked(true);
  EXPECT_FALSE(frm.SaveSchuelerDaten());
  unveraendert();
  prompter.modal(test::typePassword("Schulleitung"));
  nv->setChecked(true);
  EXPECT_TRUE(frm.SaveSchuelerDaten());
  EXPECT_EQ(feld("NV", anna).toInt(), 1);
  // The file is reset and reloaded so each following block starts from NV=0.
  exec(QStringLiteral("UPDATE Schueler SET NV=0 WHERE ID=%1").arg(anna));
  frm.FillSchueler(int(anna));

  const QString schreibschutz = "Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.";
  // The same steps run for each of the two global switches. Each switch disables the box on reload
  // and refuses the save with the read-only message.
  for (bool* schalter : {&klProg->ReadOnly, &SchuelerRO}) {
    *schalter = true;
    frm.FillSchueler(int(anna));
    EXPECT_FALSE(nv->isEnabled());
    prompter.button(ui::mrOk);
    nv->setChecked(true);
    EXPECT_FALSE(frm.SaveSchuelerDaten());
    EXPECT_EQ(prompter.last().content, schreibschutz);
    unveraendert();
    *schalter = false;
  }

  // Locked after the page was built: the lock in the file counts.
  frm.FillSchueler(int(anna));
  // The lock is set after the page was built. The save reads it from the file and refuses, then
  // disables the box and shows the lock image.
  exec(QStringLiteral("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(anna));
  prompter.button(ui::mrOk);
  nv->setChecked(true);
  EXPECT_FALSE(frm.SaveSchuelerDaten());
  EXPECT_EQ(prompter.last().content, "Der Schüler ist gesperrt. Daten können nicht geändert werden.");
  unveraendert();
  EXPECT_FALSE(nv->isEnabled());
  EXPECT_FALSE(test::child<QLabel>(frm, "imLock")->isHidden());
}

TEST_F(NotentabelleSchueler, PupilCellEditRecomputesRowAndAveragesRow) {
  F frm;
  QStringList opened;
  frm.OnNoteEdit = [&](int esj, int ehj, int sid, const QString& fach) {
    opened << QStringLiteral("%1-%2:%3:%4").arg(esj).arg(ehj).arg(sid).arg(fach);
    // The update is limited to the half-year passed in, so the previous half-year's 4 stays as it
    // was.
    exec(QStringLiteral("UPDATE Notensammlung SET Note='6' WHERE SID=%1 AND FachKZ='%2' AND SJ=%3 AND HJ=%4")
             .arg(sid)
             .arg(fach)
             .arg(esj)
             .arg(ehj));
  };
  frm.FillSchuelerListe();
  frm.FillSchueler(int(anna));
  const QTableWidget* g = frm.Schueler();
  EXPECT_FALSE(frm.EditSchuelerEintrag(6, 0));            // "-D-"
  EXPECT_FALSE(frm.EditSchuelerEintrag(4, 2));            // the averages row
  EXPECT_FALSE(frm.EditSchuelerEintrag(F::scolSchuljahr, 0));
  // Row 0 is the current half-year, so the callback gets sj and hj.
  EXPECT_TRUE(frm.EditSchuelerEintrag(4, 0));
  EXPECT_EQ(opened, QStringList({QStringLiteral("%1-%2:%3:DE").arg(sj).arg(hj).arg(anna)}));
  EXPECT_EQ(zelle(g, 0, 4), "6");
  EXPECT_EQ(zelle(g, 0, 6), klNotensammlung->GetNotendurschnittStr(sj, hj, int(anna), "", false));
  // The averages row becomes (6+4)/2 = 5,0.
  EXPECT_EQ(zelle(g, 2, 4), "5,0");
}

TEST_F(NotentabelleSchueler, KeysPageThroughPupilsTypeIntoCellsAndClose) {
  F frm;
  QStringList opened;
  frm.OnNoteEdit = [&](int, int, int sid, const QString& fach) { opened << QStringLiteral("%1:%2").arg(sid).arg(fach); };
  frm.FillSchuelerListe();
  frm.FillHalbjahre();
  frm.FillGruppe(sj, hj);
  // PageDown on the group grid steps through the pupil list: from no pupil to Anna, then to Ben,
  // where it stays. PageUp steps back.
  taste(frm.Gruppe(), Qt::Key_PageDown);
  EXPECT_EQ(frm.SchuelerID(), anna);
  taste(frm.Gruppe(), Qt::Key_PageDown);
  taste(frm.Gruppe(), Qt::Key_PageDown);
  EXPECT_EQ(frm.SchuelerID(), ben);
  taste(frm.Gruppe(), Qt::Key_PageUp);
  EXPECT_EQ(frm.SchuelerID(), anna);

  frm.Gruppe()->setCurrentCell(1, F::colErstesFach);
  // Typing a digit in a grade cell opens the edit for that row's pupil and subject, here Ben's DE.
  taste(frm.Gruppe(), Qt::Key_2, "2");
  EXPECT_EQ(opened, QStringList({QStringLiteral("%1:DE").arg(ben)}));

  // Switching pages shows the pupil of the group page's row.
  frm.Seiten()->setCurrentIndex(1);
  EXPECT_EQ(frm.SchuelerID(), ben);
  EXPECT_EQ(frm.Titel(), "Ben Berg");

  // Escape on the pupil grid closes the form as accepted.
  taste(frm.Schueler(), Qt::Key_Escape);
  EXPECT_EQ(frm.result(), QDialog::Accepted);
}

}  // namespace

namespace {

TEST_F(Notentabelle, MainWindowOpensTheOverviewAfterAOneTimeNoticeForManyPupils) {
  EXPECT_FALSE(TfrmMain::PendingCommands().contains("btNotentabelle"));
  // 48 added plus the fixture's two pupils makes the 50 named in the notice.
  for (int i = 0; i < 48; ++i) addPupil(QStringLiteral("Name%1").arg(i), "Vorname", "5b");
  const QString datei = klProg->AFileName;
  TfrmMain main;
  // The file is closed and reopened after the window exists, because the window takes the file as
  // it opens.
  dmData->DBClose();
  klProg->AFileName = datei;
  dmData->DBOpen("pw");  // the window takes the file as it opens
  main.RefreshMainWindow();
  QAction* uebersicht = main.findChild<QAction*>("btNotentabelle");
  ASSERT_TRUE(uebersicht->isEnabled());
  const int beeps = prompter.beeps();
  // OK is queued for the notice and the lambda for the overview dialog that follows it.
  prompter.button(ui::mrOk);
  QString fenster;
  const auto schliessen = [&](QDialog& d) {
    fenster = d.windowTitle();
    d.accept();
    return d.result();
  };
  prompter.modal(schliessen);
  uebersicht->trigger();
  // The overview dialog is the last shown entry, so the notice is the one before it.
  EXPECT_EQ(prompter.shown().at(prompter.shown().size() - 2).instruction, "Hinweis Schülerauswahl");
  EXPECT_TRUE(prompter.shown().at(prompter.shown().size() - 2).content.contains("Sie haben 50 Schüler"));
  // The notice comes with exactly one beep.
  EXPECT_EQ(prompter.beeps(), beeps + 1);
  EXPECT_EQ(fenster, klProg->PName + " - Zensurenübersicht");
  // Once per run, also for the grade entry.
  prompter.modal(schliessen);
  // The second trigger goes straight to the dialog, and so does the grade entry afterwards;
  // neither shows a notice or beeps.
  uebersicht->trigger();
  EXPECT_EQ(prompter.last().kind, "modal");
  prompter.modal(schliessen);
  main.findChild<QAction*>("btEingabe")->trigger();
  EXPECT_EQ(prompter.last().kind, "modal");
  EXPECT_EQ(prompter.beeps(), beeps + 1);
}

// Before the grade entry of 50 pupils or more the hint offers to go on or to cancel, once per run; 49
// pupils open the grade entry at once.
TEST_F(Notentabelle, GradeEntryForManyPupilsAsksFirst) {
  struct Fall {
    const char* name;
    int schueler;
    int antwort;  // ui::mrNone: no hint expected
    bool eingabe;
  };
  // 47 plus the fixture's two makes 49 pupils, with no hint; 48 plus two makes 50. mrCustom2 and a
  // closed hint cancel, mrCustom1 goes on.
  for (const Fall& f : {Fall{"49 pupils", 47, ui::mrNone, true}, Fall{"cancelled", 48, ui::mrCustom2, false},
                        Fall{"closed", 48, ui::mrCancel, false}, Fall{"go on", 48, ui::mrCustom1, true}}) {
    SCOPED_TRACE(f.name);
    // Pupils from the previous case are removed so each case starts from its own count.
    exec("DELETE FROM Schueler WHERE Name LIKE 'Zahl%'");
    for (int i = 0; i < f.schueler; ++i) addPupil(QStringLiteral("Zahl%1").arg(i), "Vorname", "5b");
    const QString datei = klProg->AFileName;
    TfrmMain main;
    dmData->DBClose();
    klProg->AFileName = datei;
    dmData->DBOpen("pw");
    main.RefreshMainWindow();
    ASSERT_EQ(dmData->tbSchueler.recordCount(), f.schueler + 2);
    QAction* eingabe = main.findChild<QAction*>("btEingabe");
    // The hint is looked up at the first entry shown after this point.
    const int gezeigt = int(prompter.shown().size());
    if (f.antwort != ui::mrNone) prompter.button(f.antwort);
    QString fenster;
    if (f.eingabe)
      prompter.modal([&](QDialog& d) {
        fenster = d.objectName();
        d.reject();
        return d.result();
      });
    eingabe->trigger();
    // fenster stays empty when no dialog was opened.
    EXPECT_EQ(fenster, f.eingabe ? "frmNoteneingabe" : "");
    if (f.antwort == ui::mrNone) continue;
    const ui::Shown hinweis = prompter.shown().at(gezeigt);
    EXPECT_EQ(hinweis.instruction, "Hinweis Schülerauswahl");
    EXPECT_TRUE(hinweis.content.contains("Sie haben 50 Schüler ausgewählt."));
    // The default button is the cancel choice, mrCustom2.
    EXPECT_EQ(hinweis.defaultButton, ui::mrCustom2);
    // The next time the grade entry opens at once.
    prompter.modal([](QDialog& d) {
      d.reject();
      return d.result();
    });
    eingabe->trigger();
    EXPECT_EQ(prompter.last().kind, "modal");
  }
}

}  // namespace

namespace {

TEST_F(Notentabelle, CellOpensTheGradeDialogOfTheGradeCollection) {
  addNote(anna, "DE", "4", sj, hj);
  addNote(ben, "DE", "2", sj, hj);
  F frm;
  frm.FillGruppe(sj, hj);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmNotensammlungEintragAendernNote");
    auto* note = test::child<QLineEdit>(d, "eNote");
    EXPECT_EQ(note->text(), "4");
    note->setText("1");
    // setText does not emit textEdited, so the signal is emitted by hand, as a user's typing
    // would.
    emit note->textEdited("1");
    test::child<QPushButton>(d, "btOK")->click();
    return d.result();
  });
  ASSERT_TRUE(frm.EditGruppeEintrag(F::colErstesFach, 0));
  // The dialog stores the new grade in the grade collection, and the page reads it back.
  EXPECT_EQ(klNotensammlung->GetNoteStr(sj, hj, int(anna), "DE"), "1");
  EXPECT_EQ(zelle(frm.Gruppe(), 0, F::colErstesFach), "1");
  // The averages row becomes (1+2)/2 = 1,5.
  EXPECT_EQ(zelle(frm.Gruppe(), 2, F::colErstesFach), "1,5");  // the averages row follows
}

}  // namespace
