// The subject list editor and the rename dialog on a real data file, driven through the prompt seam.
#include "windows/grades/fDLGFaecher.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidgetItemIterator>

#include "core/KLProg.h"
#include "app/fMain.h"
#include "grades/KLNotensammlung.h"
#include "platform/media/Sound.h"
#include "platform/ui/EditGrid.h"
#include "tests/core/DataFixture.h"
#include "texts/FormularBaum.h"

namespace {

using test::child;
using F = TfrmDLGFaecher;

class Faecherliste : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
  }

  QVariant wert(const QString& sql) { return scalar(sql); }
  // ASSERT_TRUE inside a void helper returns only from the helper, so a failing statement is
  // reported with its SQL text but the test goes on.
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }
  static ui::EditGrid* grid(QDialog& d) { return child<ui::EditGrid>(d, "sgDaten"); }
  // Writes straight into the grid item instead of going through a cell editor; the row must
  // already exist in the grid.
  static void type(QDialog& d, int row, int column, const QString& text) { grid(d)->item(row, column)->setText(text); }
  // Triggers the action found by object name, as a click on its menu entry would, without opening
  // the menu.
  static void menu(QDialog& d, const char* name) { child<QAction>(d, name)->trigger(); }
  // Runs the editor; the handler edits it and closes it.
  bool edit(std::function<int(QDialog&)> handler) {
    // The queued handler runs once the editor shows modally; its int becomes the dialog's result,
    // and edit returns what execute makes of it.
    prompter.modal(std::move(handler));
    return TfrmDLGFaecher().execute();
  }
};

TEST_F(Faecherliste, SaveUpdatesInPlaceKeepsHiddenColumnsAndDropsRowsWithoutKey) {
  // Columns the grid does not show are filled first, so the check after saving can prove they
  // survive the save untouched.
  exec("UPDATE Faecher SET Bemerkung='Hinweis', Textbausteinkategorie='DE', Datenfeld='Note_DE', W1=3 WHERE Name='DE'");
  // The IDs are taken before editing; the checks look rows up by them, which shows the save
  // updated the existing rows instead of writing new ones.
  const qint64 idDE = wert("SELECT ID FROM Faecher WHERE Name='DE'").toLongLong();
  const qint64 idRS = wert("SELECT ID FROM Faecher WHERE Name='RS'").toLongLong();
  // The window's close box after edits saves as well.
  edit([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDLGFaecher");
    EXPECT_EQ(grid(d)->rowCount(), 89);
    EXPECT_EQ(grid(d)->cellText(0, F::colKuerzel), "DE");
    EXPECT_TRUE(grid(d)->isChecked(0, F::colNote));
    type(d, 0, F::colBezeichnung, "Deutsch (Sprache)");
    // Thirty characters are typed; after saving only the first 25 are found under this row.
    type(d, 2, F::colKuerzel, "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234");  // cut to 25
    // The emptied weight is saved as 1, as the check on RS shows.
    type(d, 3, F::colGW, "");                                    // empty: 1
    type(d, 4, F::colGW, "3");
    // Row 4 (RE) gets weight 3, the text box ticked and the star; after saving it must read
    // Wertung 3, MTextfeld 1, Aktiv 1, and be the only row with Aktiv=1.
    grid(d)->setChecked(4, F::colText, true);
    grid(d)->setCurrentCell(4, F::colKuerzel);
    child<QPushButton>(d, "btnStern")->click();
    // SG goes by "-" after its question; "Nein" (the default) keeps it.
    grid(d)->setCurrentCell(1, F::colKuerzel);
    // The first delete is answered No, so SG must still stand in row 1.
    prompter.button(ui::mrNo);
    child<QPushButton>(d, "btnDelete")->click();
    EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
    EXPECT_TRUE(prompter.last().content.contains("„SG“")) << prompter.last().content.toStdString();
    EXPECT_EQ(grid(d)->cellText(1, F::colKuerzel), "SG");
    // The second delete is answered Yes: row 1 goes, and the table ends at 89 - 1 = 88 subjects.
    prompter.button(ui::mrYes);
    child<QPushButton>(d, "btnDelete")->click();
    // Rejecting mimics the close box; the pending edits are still written.
    d.reject();
    return d.result();
  });
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher").toInt(), 88);
  // All fields are joined with '|' so one comparison checks the name, the kept hidden columns and
  // Pos 1 together.
  EXPECT_EQ(wert(QString("SELECT Name || '|' || Bezeichnung || '|' || Bemerkung || '|' || Textbausteinkategorie || "
                         "'|' || Datenfeld || '|' || W1 || '|' || Pos FROM Faecher WHERE ID=%1")
                     .arg(idDE))
                .toString(),
            "DE|Deutsch (Sprache)|Hinweis|DE|Note_DE|3|1");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Name='SG'").toInt(), 0);
  // Pos follows the grid order after the deletion: the long key moved from grid row 2 to row 1
  // once SG was gone, so it is saved with Pos 2.
  EXPECT_EQ(wert("SELECT Pos FROM Faecher WHERE Name='ABCDEFGHIJKLMNOPQRSTUVWXY'").toInt(), 2);
  // RS stood at grid row 3; with SG gone it is saved with Pos 3, and its emptied weight as 1.
  EXPECT_EQ(wert(QString("SELECT Name || '|' || Wertung || '|' || Pos FROM Faecher WHERE ID=%1").arg(idRS)).toString(),
            "RS|1|3");
  EXPECT_EQ(wert("SELECT Wertung || '|' || MTextfeld || '|' || Aktiv FROM Faecher WHERE Name='RE'").toString(), "3|1|1");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Aktiv=1").toInt(), 1);
}

// The introduction speaks of a yellow star: the mark is one. A long key stands whole in its column.
TEST_F(Faecherliste, TheMarkIsAYellowStarAndALongKeyStandsWhole) {
  // Guards the search below: without this row the row index would stay -1.
  ASSERT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Name='Versetzungsvermerk'").toInt(), 1);  // the default list's
  edit([&](QDialog& d) {
    ui::EditGrid* g = grid(d);
    int row = -1;
    // Every row is scanned, so the last match wins.
    for (int r = 0; r < g->rowCount(); ++r)
      if (g->cellText(r, F::colKuerzel) == "Versetzungsvermerk") row = r;
    // The key column must hold the whole key in the grid's font with at least 8 pixels to spare.
    EXPECT_GE(g->columnWidth(F::colKuerzel), g->fontMetrics().horizontalAdvance("Versetzungsvermerk") + 8);
    g->setCurrentCell(row, F::colKuerzel);
    child<QPushButton>(d, "btnStern")->click();
    // Both the marked row's name icon and the star button's own icon are checked.
    for (const QIcon& stern : {g->item(row, F::colBezeichnung)->icon(), child<QPushButton>(d, "btnStern")->icon()}) {
      // Rendered at 32×32, the centre pixel must be strongly red, fairly green and low in blue,
      // which reads as yellow.
      const QImage bild = stern.pixmap(32, 32).toImage();
      const QColor mitte = bild.pixelColor(16, 16);
      EXPECT_GT(mitte.red(), 200) << mitte.name().toStdString();
      EXPECT_GT(mitte.green(), 160) << mitte.name().toStdString();
      EXPECT_LT(mitte.blue(), 100) << mitte.name().toStdString();
    }
    // Accepting saves; the star set on this row ends up as Aktiv=1 in the table.
    d.accept();
    return d.result();
  });
  EXPECT_EQ(wert("SELECT Aktiv FROM Faecher WHERE Name='Versetzungsvermerk'").toInt(), 1);
}

TEST_F(Faecherliste, ADuplicateKeyIsRefusedAndNothingIsWritten) {
  edit([&](QDialog& d) {
    // Row 1 held SG; "de" now differs from row 0's "DE" only in case.
    type(d, 1, F::colKuerzel, "de");
    // An unrelated edit whose absence afterwards shows that nothing at all was written.
    type(d, 2, F::colBezeichnung, "geändert");
    // OK answers the refusal message that the close brings up.
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btnClose")->click();
    return d.result();
  });
  // Exactly one message: the refusal, and no further question.
  ASSERT_EQ(prompter.count("message"), 1);
  // Rows in the message count from 1, so grid rows 0 and 1 appear as Zeile 1 and Zeile 2.
  EXPECT_TRUE(prompter.last().content.contains("„DE“ (Zeile 1) und „de“ (Zeile 2) unterscheiden sich nur in der Groß- "
                                                "und Kleinschreibung"))
      << prompter.last().content.toStdString();
  // SG is still in the table, so row 1's change was not saved.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Name='SG'").toInt(), 1);
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Bezeichnung='geändert'").toInt(), 0);
}

TEST_F(Faecherliste, AnEmptiedKeyIsRefusedAndTheSubjectStays) {
  const int faecher = wert("SELECT COUNT(*) FROM Faecher").toInt();
  const QString re = wert("SELECT Bezeichnung FROM Faecher WHERE Name='RE'").toString();
  // An emptied key, also with its name emptied, and a new row that has a name but no key.
  const struct {
    const char* was;
    std::function<void(QDialog&, int)> tippen;
  } faelle[] = {
      {"Kürzel geleert", [](QDialog& d, int r) { type(d, r, F::colKuerzel, ""); }},
      {"Kürzel und Name geleert",
       [](QDialog& d, int r) {
         // A key of one blank is refused like an empty one.
         type(d, r, F::colKuerzel, " ");
         type(d, r, F::colBezeichnung, "");
       }},
      {"neue Zeile ohne Kürzel",
       [](QDialog& d, int r) {
         // A new row is added after RE and only given a name.
         grid(d)->setCurrentCell(r, F::colKuerzel);
         child<QPushButton>(d, "btnAdd")->click();
         type(d, r + 1, F::colBezeichnung, "Informatik");
       }},
  };
  // Each case opens a fresh editor; since none saves, every case starts from the same table.
  for (const auto& f : faelle) {
    edit([&](QDialog& d) {
      int r = 0;
      while (grid(d)->cellText(r, F::colKuerzel) != "RE") ++r;
      f.tippen(d, r);
      prompter.button(ui::mrOk);
      child<QPushButton>(d, "btnClose")->click();
      // The refusal names the missing key and says nothing was saved.
      EXPECT_TRUE(prompter.last().content.contains("fehlt das Kürzel")) << f.was << prompter.last().content.toStdString();
      EXPECT_TRUE(prompter.last().content.contains("nicht gespeichert")) << f.was;
      return d.result();
    });
    // The count and RE's name taken before the loop must hold after every case.
    EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher").toInt(), faecher) << f.was;
    EXPECT_EQ(wert("SELECT Bezeichnung FROM Faecher WHERE Name='RE'").toString(), re) << f.was;
  }
}

TEST_F(Faecherliste, AddedRowsGetIdsOnceAndTheGridKeepsThemForTheNextSave) {
  edit([&](QDialog& d) {
    // Adding with row 0 current inserts the new row at index 1 and makes it current.
    grid(d)->setCurrentCell(0, F::colKuerzel);
    child<QPushButton>(d, "btnAdd")->click();
    EXPECT_EQ(grid(d)->currentRow(), 1);
    type(d, 1, F::colKuerzel, "INF");
    type(d, 1, F::colBezeichnung, "Informatik");
    // Renaming through the tools menu saves the pending edits first, then reloads.
    prompter.modal([&](QDialog& r) {
      EXPECT_EQ(r.objectName(), "frmFachUmbenennen");
      EXPECT_EQ(child<QComboBox>(r, "cbFeldname")->currentText(), "INF = Informatik []");
      child<QPushButton>(r, "btSchliessen")->click();
      return r.result();
    });
    menu(d, "miUmbenennen");
    // After the reload the new row is still at index 1 and the editor holds no unsaved change.
    EXPECT_EQ(grid(d)->cellText(1, F::colKuerzel), "INF");
    EXPECT_FALSE(static_cast<F&>(d).modified());
    // A second edit of the same row, saved by the close.
    type(d, 1, F::colBezeichnung, "Informatik und Medien");
    child<QPushButton>(d, "btnClose")->click();
    return d.result();
  });
  // One INF row only: the second save updated the row by the ID the first save gave it instead of
  // inserting it again.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Name='INF'").toInt(), 1);
  // Pos 2 from its grid place; MKurse was never set in the grid and is saved as 0.
  EXPECT_EQ(wert("SELECT Bezeichnung || '|' || Pos || '|' || MKurse FROM Faecher WHERE Name='INF'").toString(),
            "Informatik und Medien|2|0");
  // The default list's 89 subjects plus INF give 90.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher").toInt(), 90);
}

TEST_F(Faecherliste, ClearingTheListEmptiesTheTableAndTheDefaultListComesBack) {
  // Queued before the editor is run at the end of this block.
  prompter.modal([&](QDialog& d) {
    const int rows = grid(d)->rowCount();
    // Enter takes the default button, which is No, so the list stays whole.
    prompter.enter();  // Enter never clears the list
    menu(d, "miClear");
    EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
    EXPECT_EQ(grid(d)->rowCount(), rows);
    prompter.button(ui::mrYes);
    menu(d, "miClear");
    // Clearing leaves one empty row, not an empty grid.
    EXPECT_EQ(grid(d)->rowCount(), 1);
    // Deleting that last row still leaves one row.
    child<QPushButton>(d, "btnDelete")->click();
    EXPECT_EQ(grid(d)->rowCount(), 1);
    // Though rejected, the cleared list is written: the table then has 0 rows.
    d.reject();
    return d.result();
  });
  TfrmDLGFaecher().execute();
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher").toInt(), 0);
  const QString log = "SELECT group_concat(VS, '|') FROM Einstellungen WHERE Kategorie='PROTOKOLL'";
  // The clearing leaves one log entry with the number of subjects removed.
  EXPECT_EQ(wert(log).toString(), "Fächerliste gelöscht (89 Fächer)");

  edit([&](QDialog& d) {
    EXPECT_EQ(grid(d)->rowCount(), 1);
    // Enter is again refused for the sample list, which would replace the grid.
    prompter.enter();
    menu(d, "miMuster");
    EXPECT_EQ(grid(d)->rowCount(), 1);
    prompter.button(ui::mrYes);
    menu(d, "miMuster");
    // Yes brings the 89 sample subjects back.
    EXPECT_EQ(grid(d)->rowCount(), 89);
    // Sorting by key puts AG first, and the save gives it Pos 1.
    menu(d, "miSortKuerzel");
    EXPECT_EQ(grid(d)->cellText(0, F::colKuerzel), "AG");
    d.accept();
    return d.result();
  });
  EXPECT_EQ(wert("SELECT Name FROM Faecher WHERE Pos=1").toString(), "AG");
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher").toInt(), 89);
  // The second log entry is appended after the first, joined here with '|'.
  EXPECT_EQ(wert(log).toString(), "Fächerliste gelöscht (89 Fächer)|Fächerliste durch die Musterfächerliste ersetzt");
}

TEST_F(Faecherliste, TheCellHelperExplainsKeysAndCoursesAndPicksTheGroup) {
  edit([&](QDialog& d) {
    auto* helfer = child<QPushButton>(d, "btnEllipsis");
    // The list opens on the first key, and its helper is there at once.
    EXPECT_EQ(grid(d)->currentColumn(), F::colKuerzel);
    EXPECT_TRUE(helfer->isEnabled());
    grid(d)->setCurrentCell(0, F::colBezeichnung);
    EXPECT_FALSE(helfer->isEnabled());
    // Queued OK answers the key explanation the helper shows next.
    prompter.button(ui::mrOk);
    grid(d)->setCurrentCell(0, F::colKuerzel);
    helfer->click();
    EXPECT_EQ(prompter.last().instruction, "Fachkürzel");
    prompter.button(ui::mrOk);
    grid(d)->setCurrentCell(0, F::colKurse);
    helfer->click();
    EXPECT_EQ(prompter.last().instruction, "Fachleistungskurse");
    // A typed group stays when the picker opened by the helper is confirmed with OK.
    type(d, 0, F::colGruppe, "WPF");
    prompter.modal([](QDialog& pick) {
      EXPECT_EQ(pick.objectName(), "frmDLGAuswahldatenDBSelect");
      child<QPushButton>(pick, "btnOK")->click();
      return pick.result();
    });
    grid(d)->setCurrentCell(0, F::colGruppe);
    helfer->click();
    EXPECT_EQ(grid(d)->cellText(0, F::colGruppe), "WPF");
    d.accept();
    return d.result();
  });
  EXPECT_EQ(wert("SELECT Gruppe FROM Faecher WHERE Name='DE'").toString(), "WPF");
}

TEST_F(Faecherliste, SubjectsFromFieldNamesOfAForm) {
  // The beep count before the run; it must be one more afterwards.
  const int beeps = prompter.beeps();
  edit([&](QDialog& d) {
    prompter.button(ui::mrYes);
    menu(d, "miClear");
    // Six field names: Note_DE appears twice, and only two subjects come out of them all.
    static_cast<F&>(d).FaecherAusFeldnamen({"Note_DE@zeugnis", "Text_Bemerkungen@zeugnis", "Note_DE@zeugnis",
                                            "Schueler.Name@schueler", "note_MA", "Note_"});
    // The empty row left by clearing is not kept: the grid holds just the two new subjects.
    EXPECT_EQ(grid(d)->rowCount(), 2);
    d.accept();
    return d.result();
  });
  EXPECT_EQ(prompter.beeps(), beeps + 1);
  db::Query q(&dmData->DBConnection,
              "SELECT Name, Bezeichnung, Gruppe, MNotenfeld, MTextfeld, Wertung, Pos FROM Faecher ORDER BY Pos");
  // A Note_ field gives group PF and MNotenfeld 1, a Text_ field group TEXT and MTextfeld 1; the
  // name is the prefix and the key joined by a blank.
  EXPECT_EQ(test::joinedRows(q), QStringList({"DE|Note DE|PF|1|0|1|1", "Bemerkungen|Text Bemerkungen|TEXT|0|1|1|2"}));
}

TEST_F(Faecherliste, RenameDialogMovesTheGradesAndRefusesAKeyInUse) {
  // A grade under MA that the rename must carry to the new key.
  exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (1, 2020, 1, 'MA', '2')");
  prompter.modal([&](QDialog& d) {
    auto* fach = child<QComboBox>(d, "cbFeldname");
    auto* neu = child<QLineEdit>(d, "eData");
    auto* ausfuehren = child<QPushButton>(d, "btAusfuehren");
    // The run button stays disabled until a subject is chosen and a new key typed.
    EXPECT_EQ(fach->currentIndex(), -1);
    EXPECT_FALSE(ausfuehren->isEnabled());
    fach->setCurrentIndex(fach->findText("MA = Mathematik [PF]"));
    EXPECT_FALSE(ausfuehren->isEnabled());
    neu->setText("MATH");
    EXPECT_TRUE(ausfuehren->isEnabled());
    // Declined first, then done.
    prompter.button(ui::mrCustom2);
    ausfuehren->click();
    EXPECT_EQ(wert("SELECT FachKZ FROM Notensammlung").toString(), "MA");
    // Custom1 confirms and OK closes the notice; the grade, the combo entry and the signal sound
    // follow.
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    ausfuehren->click();
    EXPECT_EQ(wert("SELECT FachKZ FROM Notensammlung").toString(), "MATH");
    EXPECT_EQ(fach->currentText(), "MATH = Mathematik [PF]");
    EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
    // A key another subject has, also typed with blanks or another case, or one too long, is refused
    // with its reason before the question, and the typing stays to be mended.
    const struct {
      const char* key;
      const char* says;
    } refused[] = {{"DE", "\"DE\" gehört schon zu einem anderen Fach"},
                   {" de ", "\"de\" gehört schon zu einem anderen Fach"},
                   {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ist zu lang"}};
    for (const auto& r : refused) {
      neu->setText(r.key);
      // Exactly one prompt, the reason, and the typed key left in the box.
      const int vorher = prompter.count();
      prompter.button(ui::mrOk);
      ausfuehren->click();
      EXPECT_EQ(prompter.count() - vorher, 1) << r.key;
      EXPECT_TRUE(prompter.last().content.contains(r.says)) << prompter.last().content.toStdString();
      EXPECT_EQ(neu->text(), r.key);
    }
    // Blanks around a free key are left out.
    neu->setText(" MA2 ");
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    ausfuehren->click();
    EXPECT_EQ(wert("SELECT FachKZ FROM Notensammlung").toString(), "MA2");
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  // Opens the rename dialog handled above through the collection's entry point.
  klNotensammlung->DLGFachUmbenennen();
  EXPECT_TRUE(prompter.anyContains("Der Fachname wurde geändert."));
  // Faecher holds MA2 next to DE, so the subject row was renamed too.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Name IN ('MA2', 'DE')").toInt(), 2);
}

TEST_F(Faecherliste, RenameIsRefusedWhileTheFileIsReadOnly) {
  klProg->ReadOnly = true;
  // Refused before a subject is chosen: the window does not open.
  prompter.button(ui::mrOk);
  klNotensammlung->DLGFachUmbenennen();
  EXPECT_TRUE(prompter.anyContains("schreibgeschützt"));
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Name='DE'").toInt(), 1);
}

TEST_F(Faecherliste, TheMainWindowOffersTheRename) {
  // The rename is not among the commands kept disabled.
  EXPECT_FALSE(TfrmMain::PendingCommands().contains("pmnuFachUmbenennen"));
}

}  // namespace

namespace {

// Chooses the form of that name in the print dialog and confirms it.
std::function<int(QDialog&)> formularWaehlen(const QString& AName) {
  return [AName](QDialog& d) {
    auto* baum = child<TFormularBaum>(d, "tvFormu");
    // A category lists its forms once it is opened.
    for (int i = 0; i < baum->topLevelItemCount(); ++i) baum->topLevelItem(i)->setExpanded(true);
    // Every item is visited after expansion; the last one with that text becomes current.
    for (QTreeWidgetItemIterator it(baum); *it; ++it)
      if ((*it)->text(0) == AName) baum->setCurrentItem(*it);
    child<QPushButton>(d, "btOK")->click();
    return d.result();
  };
}

TEST_F(Faecherliste, SubjectsComeFromAReportCardFormAndOnlyFromOne) {
  // Guards the second pick: the sample file must hold a VXZ form by that name.
  ASSERT_GT(wert("SELECT COUNT(*) FROM Formulare WHERE Name = 'Zeugnis allgemein' AND TYP = 'VXZ'").toInt(), 0);
  edit([&](QDialog& d) {
    prompter.button(ui::mrYes);
    menu(d, "miClear");
    // A list form is no report card: a message, and the grid stays as it was.
    prompter.modal(formularWaehlen("Klassenliste")).button(ui::mrOk);
    menu(d, "miFormular");
    EXPECT_EQ(prompter.last().content, "Das Auslesen der Fächer aus dem Formular ist nur mit VXZ-Formularen möglich");
    EXPECT_EQ(grid(d)->rowCount(), 1);  // the one empty row
    prompter.modal(formularWaehlen("Zeugnis allgemein"));
    menu(d, "miFormular");
    // More than two rows: the empty row replaced by the form's subjects.
    EXPECT_GT(grid(d)->rowCount(), 2);
    d.accept();
    return d.result();
  });
  // Subjects named 'Note ' plus their key with group PF, as the field names produce.
  EXPECT_GT(wert("SELECT COUNT(*) FROM Faecher WHERE Bezeichnung = 'Note ' || Name AND Gruppe = 'PF'").toInt(), 2);
}

TEST_F(Faecherliste, ThePrintSavesTheListFirstAndShowsItsPreview) {
  QString shown;
  edit([&](QDialog& d) {
    type(d, 0, F::colBezeichnung, "Deutsch (geändert)");
    // Records which preview class opens and closes it at once.
    prompter.modal([&shown](QDialog& p) {
      shown = p.metaObject()->className();
      return int(QDialog::Rejected);
    });
    menu(d, "miPrint");
    d.reject();
    return d.result();
  });
  EXPECT_EQ(shown, "TfrmPreviewFR");
  // The changed name is in the table after the print.
  EXPECT_EQ(wert("SELECT COUNT(*) FROM Faecher WHERE Bezeichnung = 'Deutsch (geändert)'").toInt(), 1);
}

}  // namespace
