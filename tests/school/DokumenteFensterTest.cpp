// The windows around the document store: the note window and its print, the properties dialog, a
// pupil's text list and the picture viewer, each run through the prompt seam on a real data file.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTableWidget>
#include <QToolButton>

#include "core/Data.h"
#include "platform/image/ImageView.h"
#include "platform/report/PreviewWindow.h"
#include "platform/sys/PasswordHash.h"
#include "school/fDokumenteListePerson.h"
#include "school/fShowImage.h"
#include "school/klSchule.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/school/DokumenteFixture.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "tests/support/QueryResults.h"
#include "tests/support/TiffFile.h"

namespace {

using test::child;

// Fixture for the note window on top of DokumenteFixture's open file and scripted prompter; every
// helper finds the note window's widgets by object name.
class DokumenteFenster : public test::DokumenteFixture {
 protected:
  // A handler of the note window: act on it, then press the button named (or none).
  static std::function<int(QDialog&)> notiz(std::function<void(QDialog&)> act, const QString& button = {}) {
    // The handler first checks that the dialog reaching it is the note window (frmNotiz), so a
    // different dialog in its place fails the test instead of being driven blindly; it returns the
    // dialog's result after the optional click, which becomes the modal's outcome.
    return [=](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmNotiz");
      act(d);
      if (!button.isEmpty()) child<QPushButton>(d, button)->click();
      return d.result();
    };
  }
  static QPlainTextEdit* memo(QDialog& d) { return child<QPlainTextEdit>(d, "Memo"); }
  static QPushButton* speichern(QDialog& d) { return child<QPushButton>(d, "btSpeichern"); }
  // Escape goes to the dialog as a real key event, the path a user's key takes, so whatever the
  // window itself does on Escape (asking before dropping a change) runs.
  static void esc(QDialog& d) {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &key);
  }
  // Counts only NOTIZ rows, so documents of other types in the same table never move this number.
  static int notes() { return count("SELECT COUNT(*) FROM Dokumente WHERE Typ = 'NOTIZ'"); }
};

// Three flags sample Speichern at the start, after typing, and after clearing the memo, so the
// button is shown to follow whether the memo holds text rather than whether anything was ever
// typed.
TEST_F(DokumenteFenster, ANewNoteIsSavedOnlyWithTextAndSpeichernFollowsTheText) {
  bool disabledAtStart = false, enabledWithText = false, disabledWhenEmptied = false;
  QString title, datum;
  prompter.modal(notiz(
      [&](QDialog& d) {
        title = d.windowTitle();
        datum = child<QLabel>(d, "lbDatum")->text();
        disabledAtStart = !speichern(d)->isEnabled();
        memo(d)->setPlainText("Anna fehlte unentschuldigt.");
        enabledWithText = speichern(d)->isEnabled();
        memo(d)->clear();
        disabledWhenEmptied = !speichern(d)->isEnabled();
        memo(d)->setPlainText("Anna fehlte unentschuldigt.");
        // "<Alle>" is a category placeholder; the expected row below has an empty Kategorie, so
        // the placeholder is not stored.
        d.findChild<QComboBox*>("cbKategorie")->setEditText("<Alle>");
      },
      "btSpeichern"));
  // ID -1 opens a new note for pupil 1; true comes back because Speichern was pressed.
  EXPECT_TRUE(klDokumente->DLGNotiz(-1, 1, "NOTIZ"));
  EXPECT_EQ(title, "Neue Notiz");
  EXPECT_EQ(datum, QDate::currentDate().toString("dd.MM.yyyy"));
  EXPECT_TRUE(disabledAtStart);
  EXPECT_TRUE(enabledWithText);
  EXPECT_TRUE(disabledWhenEmptied);
  // Joining the columns with '|' in one query compares the whole stored row in a single string:
  // the empty field between the last bars is the dropped placeholder, and DatumE is today in ISO
  // form while lbDatum showed it as dd.MM.yyyy.
  EXPECT_EQ(text("SELECT PID || '|' || Typ || '|' || Bezeichnung || '|' || Bemerkung || '|' || Kategorie || '|' || "
                 "DatumE FROM Dokumente"),
            "1|NOTIZ|Notiz|Anna fehlte unentschuldigt.||" + QDate::currentDate().toString("yyyy-MM-dd"));
}

TEST_F(DokumenteFenster, EscAndTheCloseBoxAskBeforeSavingAndNeverStoreAnEmptyNote) {
  // Changed and answered "Nein": nothing written.
  prompter.modal(notiz([](QDialog& d) {
    memo(d)->setPlainText("Entwurf");
    esc(d);
  }));
  // The "Nein" answer is scripted before the call and is used by the question that the Escape
  // inside the handler raises.
  prompter.button(ui::mrNo);
  EXPECT_FALSE(klDokumente->DLGNotiz(-1, 1, "NOTIZ"));
  // The question's main line is kept as its instruction.
  EXPECT_EQ(prompter.last().instruction, "Notiz speichern?");
  EXPECT_EQ(notes(), 0);

  // Enter ("Abbrechen") in the question keeps the window open; the close box then asks again, "Ja" saves.
  bool stayedOpen = false;
  prompter.modal(notiz([&](QDialog& d) {
    // show() makes isVisible meaningful; without it the dialog would read as hidden whether or not
    // Escape closed it.
    d.show();
    memo(d)->setPlainText("Gespräch mit der Mutter");
    esc(d);
    stayedOpen = d.isVisible();
    d.close();
  }));
  // Two answers in order: enter() for the question raised by Escape, mrYes for the one raised by
  // d.close().
  prompter.enter().button(ui::mrYes);
  EXPECT_TRUE(klDokumente->DLGNotiz(-1, 1, "NOTIZ"));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(text("SELECT Bemerkung FROM Dokumente"), "Gespräch mit der Mutter");

  // Enter in the category box takes the category and leaves the window open.
  bool openAfterEnter = false;
  prompter.modal(notiz(
      [&](QDialog& d) {
        d.show();
        memo(d)->setPlainText("Mit Kategorie");
        // The Return goes to the combo box's own line edit, not to the dialog, so it tests that
        // Enter there takes the category while the window stays open.
        QLineEdit* edit = d.findChild<QComboBox*>("cbKategorie")->lineEdit();
        edit->setFocus();
        edit->setText("Elterngespräch");
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(edit, &enter);
        openAfterEnter = d.isVisible();
      },
      "btSpeichern"));
  EXPECT_TRUE(klDokumente->DLGNotiz(-1, 1, "NOTIZ"));
  EXPECT_TRUE(openAfterEnter);
  // One row with the category shows that the text taken by Enter was saved when btSpeichern was
  // pressed afterwards.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE Kategorie = 'Elterngespräch'"), 1);

  // A category typed into an empty note: closing asks nothing and stores nothing.
  prompter.modal(notiz([](QDialog& d) {
    d.findChild<QComboBox*>("cbKategorie")->setEditText("Verhalten");
    esc(d);
  }));
  // No question is scripted, and the false result plus the unchanged count of 2 (both notes saved
  // above) show that a category alone is not a change worth storing.
  EXPECT_FALSE(klDokumente->DLGNotiz(-1, 2, "NOTIZ"));
  EXPECT_EQ(notes(), 2);

  // "Abbrechen" of the window drops the change without asking.
  const int id = int(scalar("SELECT ID FROM Dokumente WHERE Bemerkung = 'Gespräch mit der Mutter'").toInt());
  prompter.modal(notiz([](QDialog& d) { memo(d)->setPlainText("verworfen"); }, "btAbbrechen"));
  // An existing note is opened by its ID; false comes back because the window was cancelled, and
  // the unchanged Bemerkung shows the edit was not written.
  EXPECT_FALSE(klDokumente->DLGNotiz(id, 1, "NOTIZ"));
  EXPECT_EQ(text(QString("SELECT Bemerkung FROM Dokumente WHERE ID = %1").arg(id)), "Gespräch mit der Mutter");
}

TEST_F(DokumenteFenster, OnlyARealEditMarksAStoredNoteChanged) {
  // Pupil 2's category "Leistung" shows up in pupil 1's box below, so the box lists the categories
  // of all notes, sorted, after an empty first entry.
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Bemerkung, Kategorie, DatumE, DatumB) VALUES "
       "(5, 1, 'NOTIZ', 'Notiz', 'Alter Text', 'Verhalten', '2024-03-01', '2024-03-01'), "
       "(6, 2, 'NOTIZ', 'Notiz', 'Andere', 'Leistung', '2024-03-02', '2024-03-02')");
  QString title, kategorie, datum;
  QStringList kategorien;
  prompter.modal(notiz([&](QDialog& d) {
    title = d.windowTitle();
    auto* box = d.findChild<QComboBox*>("cbKategorie");
    kategorie = box->currentText();
    for (int i = 0; i < box->count(); ++i) kategorien << box->itemText(i);
    datum = child<QLabel>(d, "lbDatum")->text();
    // Setting the same category again and moving the cursor are not edits: the false result and
    // DatumB staying at 2024-03-01 show nothing was marked changed, so Escape closed without a
    // question, and none is scripted.
    box->setEditText("Verhalten");  // the same text again
    memo(d)->moveCursor(QTextCursor::End);
    esc(d);
  }));
  EXPECT_FALSE(klDokumente->DLGNotiz(5, 1, "NOTIZ"));
  // A stored note's title carries its ID.
  EXPECT_EQ(title, "Notiz Nr. 5");
  EXPECT_EQ(kategorie, "Verhalten");
  EXPECT_EQ(kategorien, (QStringList{"", "Leistung", "Verhalten"}));
  EXPECT_EQ(datum, "01.03.2024");
  EXPECT_EQ(text("SELECT DatumB FROM Dokumente WHERE ID = 5"), "2024-03-01");
}

TEST_F(DokumenteFenster, ACopyIsANewNoteOfTheSamePupilDatedToday) {
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Bemerkung, Kategorie, DatumE) VALUES "
       "(5, 1, 'NOTIZ', 'Notiz', 'Elternabend', 'Termine', '2024-03-01')");
  bool copyHidden = false, saveEnabled = false;
  QString title;
  prompter.modal(notiz(
      [&](QDialog& d) {
        // btCopy turns the open note into a new one: the button hides, Speichern enables without
        // any edit and the title changes.
        child<QToolButton>(d, "btCopy")->click();
        copyHidden = child<QToolButton>(d, "btCopy")->isHidden();
        saveEnabled = speichern(d)->isEnabled();
        title = d.windowTitle();
      },
      "btSpeichern"));
  EXPECT_TRUE(klDokumente->DLGNotiz(5, 1, "NOTIZ"));
  EXPECT_TRUE(copyHidden);
  EXPECT_TRUE(saveEnabled);
  EXPECT_EQ(title, "Neue Notiz einfügen");
  // Ordered by ID, the copy is row 6 with the same PID, text and category and today's DatumE,
  // while row 5 stays as it was.
  db::Query q(&dmData->DBConnection, "SELECT ID, PID, Bemerkung, Kategorie, DatumE FROM Dokumente ORDER BY ID");
  EXPECT_EQ(test::joinedRows(q),
            (QStringList{"5|1|Elternabend|Termine|2024-03-01",
                         "6|1|Elternabend|Termine|" + QDate::currentDate().toString("yyyy-MM-dd")}));
}

TEST_F(DokumenteFenster, PrintingANewNoteWritesItOnceAndThePdfShowsItWithThePupil) {
  test::FakeOpener opener;
  klSchule->schulname1 = "Grundschule am Teich";
  const QString pdf = dir.file("Notiz.pdf");
  QStringList zeilen;
  // Ninety lines make the note long enough for a second page, which the pages >= 2 check relies
  // on.
  for (int i = 1; i <= 90; ++i) zeilen << QString("Zeile %1 der langen Notiz über Annas Lernfortschritt.").arg(i);
  int pages = 0;
  QString previewTitle;
  prompter.modal(notiz(
      [&](QDialog& d) {
        memo(d)->setPlainText(zeilen.join('\n'));
        // Printing comes before saving, and the preview title carries the note's ID, so the print
        // stores the new note; the later Speichern must update that row, and notes() == 1 checks
        // that no second row was added.
        child<QToolButton>(d, "btPrint")->click();
        // Text added after the print reaches the saved row but not the PDF, so the print used the
        // note as it stood at the click.
        memo(d)->appendPlainText("Nachtrag nach dem Druck");
      },
      "btSpeichern"));
  // The second modal handler serves the preview window that btPrint opens; savePdf there writes to
  // the file answer scripted below.
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<report::PreviewWindow&>(d);
    previewTitle = w.windowTitle();
    pages = w.report()->pageCount();
    EXPECT_TRUE(w.savePdf());
    return ui::mrOk;
  });
  prompter.file(pdf);
  EXPECT_TRUE(klDokumente->DLGNotiz(-1, 1, "NOTIZ"));

  ASSERT_EQ(notes(), 1);
  const int id = scalar("SELECT ID FROM Dokumente").toInt();
  EXPECT_TRUE(text("SELECT Bemerkung FROM Dokumente").endsWith("Nachtrag nach dem Druck"));
  EXPECT_EQ(previewTitle, QString("Druckvorschau Notiz-Nr. %1").arg(id));
  EXPECT_GE(pages, 2);  // a long note goes on to the next page
  EXPECT_EQ(test::pdfPages(pdf), pages);
  const QString printed = test::pdfText(pdf);
  EXPECT_TRUE(printed.contains(QString("Notiz-Nr. %1").arg(id)));
  EXPECT_TRUE(printed.contains("Grundschule am Teich"));
  EXPECT_TRUE(printed.contains("Muster, Anna"));
  // 04.03.2012 is Anna's birth date from the fixture, printed as dd.MM.yyyy.
  EXPECT_TRUE(printed.contains("04.03.2012"));
  EXPECT_TRUE(printed.contains("Zeile 1 der langen Notiz über Annas Lernfortschritt."));
  EXPECT_TRUE(printed.contains("Zeile 90 der langen Notiz"));
  EXPECT_FALSE(printed.contains("Nachtrag"));
  // The footer counts pages; a two-page print ends with "Seite 2 von 2".
  EXPECT_TRUE(printed.contains(QString("Seite %1 von %1").arg(pages)));
  // The PDF's Title metadata carries the same note number as the printed heading.
  EXPECT_EQ(test::pdfInfo(pdf, "Title"), QString("Notiz-Nr. %1").arg(id));
}

TEST_F(DokumenteFenster, ANoteWithoutItsPupilHasNothingToPrint) {
  // PID 77 has no pupil row, so the note has nothing to print with.
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Bemerkung) VALUES (8, 77, 'NOTIZ', 'Notiz', 'verwaist')");
  prompter.button(ui::mrOk);
  klDokumente->PrintNotiz(8);
  EXPECT_EQ(prompter.last().content, "Keine zur Auswahl passenden Daten vorhanden.");
  prompter.button(ui::mrOk);
  // ID 99 does not exist; a modal count of 0 shows that neither call opened a preview.
  klDokumente->PrintNotiz(99);
  EXPECT_EQ(prompter.count("modal"), 0);
}

TEST_F(DokumenteFenster, ThePropertiesDialogShowsTodayForNoDateAndSavesOnlyWithAName) {
  // Of the two rows, only one has an Ersteller, and the author box below lists just "Frau B", so
  // NULL creators give no entry; the categories come sorted.
  exec("INSERT INTO Dokumente (PID, Kategorie, Ersteller) VALUES (1, 'Zeugnis', 'Frau B'), (2, 'Attest', NULL)");
  QDate shown;
  bool disabledWithoutName = false;
  QStringList kategorien, ersteller;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "KLW-Programm");
    // No date was passed in, so the dialog shows today.
    shown = d.findChild<QDateEdit*>("dtDatum")->date();
    auto* name = child<QLineEdit>(d, "edBezeichnung");
    // "Brief" is the name proposed by the last argument of SaveDocDLG.
    EXPECT_EQ(name->text(), "Brief");
    name->clear();
    // With the name cleared Speichern turns off, so a document cannot be saved without a name.
    disabledWithoutName = !speichern(d)->isEnabled();
    auto* box = d.findChild<QComboBox*>("cbKategorie");
    for (int i = 0; i < box->count(); ++i) kategorien << box->itemText(i);
    EXPECT_EQ(box->currentText(), "");
    auto* autor = d.findChild<QComboBox*>("cbErsteller");
    for (int i = 0; i < autor->count(); ++i) ersteller << autor->itemText(i);
    // Help raises a message, answered by the mrOk queued below; its instruction is checked after
    // the call.
    child<QPushButton>(d, "btHilfe")->click();
    name->setText("Brief an die Eltern");
    speichern(d)->click();
    return d.result();
  });
  prompter.button(ui::mrOk);  // the help
  // ID -1 for a new row, pupil 1, type STT, content "<doc/>", no file path, proposed name "Brief";
  // the returned ID reads back the name typed in the dialog.
  const int id = klDokumente->SaveDocDLG(-1, 1, "STT", "<doc/>", "", "Brief");
  EXPECT_EQ(shown, QDate::currentDate());
  EXPECT_TRUE(disabledWithoutName);
  EXPECT_EQ(kategorien, (QStringList{"Attest", "Zeugnis"}));
  EXPECT_EQ(ersteller, QStringList{"Frau B"});
  EXPECT_EQ(prompter.last().instruction, "Dokumente einer Kategorien zuordnen");
  EXPECT_EQ(text(QString("SELECT Bezeichnung FROM Dokumente WHERE ID = %1").arg(id)), "Brief an die Eltern");
}

// ---- a pupil's texts

class TextListe : public DokumenteFenster {
 protected:
  // Runs the list for the pupil; the handler sees it and returns its result.
  int run(int pid, std::function<int(TfrmDokumenteListePerson&)> act) {
    // The handler is scripted before execute and casts the dialog to the list form so it can reach
    // Grid; execute returns the chosen document's ID, or -1.
    prompter.modal([=](QDialog& d) { return act(dynamic_cast<TfrmDokumenteListePerson&>(d)); });
    TfrmDokumenteListePerson frm;
    return frm.execute(pid, "Texte von Anna Muster");
  }
  // Flattens the grid into one "cell|cell" string per row, with missing items as empty cells, so a
  // whole grid is compared in one assertion.
  static QStringList rows(const TfrmDokumenteListePerson& w) {
    QStringList out;
    for (int r = 0; r < w.Grid->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < w.Grid->columnCount(); ++c) cells << (w.Grid->item(r, c) ? w.Grid->item(r, c)->text() : "");
      out << cells.join('|');
    }
    return out;
  }
};

TEST_F(TextListe, APupilWithoutTextsGetsOneEmptyRowAndCancelGivesMinusOne) {
  // Pupil 1 has only a NOTIZ and the STT belongs to pupil 2, so pupil 1 has no texts.
  exec("INSERT INTO Dokumente (PID, TYP, Bezeichnung) VALUES (1, 'NOTIZ', 'Notiz'), (2, 'STT', 'Fremd')");
  QStringList shown;
  bool openEnabled = true, deleteVisible = true;
  EXPECT_EQ(run(1,
                [&](TfrmDokumenteListePerson& w) {
                  EXPECT_EQ(w.windowTitle(), "Texte von Anna Muster");
                  shown = rows(w);
                  openEnabled = child<QPushButton>(w, "btOeffnen")->isEnabled();
                  deleteVisible = !child<QPushButton>(w, "btDelete")->isHidden();
                  child<QPushButton>(w, "btAbbrechen")->click();
                  return w.result();
                }),
            -1);
  // An empty list keeps one row of five blank cells, with Öffnen disabled and the delete button
  // hidden.
  EXPECT_EQ(shown, QStringList{"||||"});
  EXPECT_FALSE(openEnabled);
  EXPECT_FALSE(deleteVisible);
}

TEST_F(TextListe, AListThatCannotBeReadSaysSoAndOffersNothing) {
  // Without the table, reading the list fails.
  exec("DROP TABLE Dokumente");
  prompter.allowLeftovers();  // the connection's own error message comes first
  // Two OK answers, one for the connection's own message and one for the list's error 301.
  prompter.button(ui::mrOk).button(ui::mrOk);
  bool openEnabled = true;
  prompter.modal([&](QDialog& d) {
    openEnabled = child<QPushButton>(d, "btOeffnen")->isEnabled();
    return ui::mrOk;
  });
  TfrmDokumenteListePerson frm;
  EXPECT_EQ(frm.execute(1, "Texte"), -1);
  EXPECT_TRUE(prompter.anyContains("Fehler 301: Dokumente konnte nicht gelesen werden."));
  EXPECT_FALSE(openEnabled);
}

TEST_F(TextListe, TextsNewestFirstAndTheChosenOneIsReturned) {
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Kategorie, DatumE) VALUES "
       "(3, 1, 'STT', 'Elternbrief', 'Briefe', '2024-01-15'), (4, 1, 'STT', 'Bericht', '', '2024-06-30'), "
       "(5, 1, 'PDF', 'Scan', '', '2024-07-01')");
  QStringList shown;
  bool idHidden = false;
  EXPECT_EQ(run(1,
                [&](TfrmDokumenteListePerson& w) {
                  shown = rows(w);
                  // Columns 0 and 1 are hidden but still filled, as the ID and type in the first
                  // cells of each row show.
                  idHidden = w.Grid->isColumnHidden(0) && w.Grid->isColumnHidden(1);
                  // Rows run newest DatumE first, so row 1 is the January text with ID 3, and its
                  // double-click returns 3.
                  w.Grid->setCurrentCell(1, 3);
                  emit w.Grid->cellDoubleClicked(1, 3);
                  return w.result();
                }),
            3);
  // The PDF of 2024-07-01 is the newest row but is missing, so only STT rows are listed; dates
  // show as dd.MM.yyyy and an empty category as an empty cell.
  EXPECT_EQ(shown, (QStringList{"4|STT|30.06.2024|Bericht|", "3|STT|15.01.2024|Elternbrief|Briefe"}));
  EXPECT_TRUE(idHidden);
}

TEST_F(TextListe, DeletingATextAsksForTheAdministratorPasswordThenConfirms) {
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, DatumE) VALUES "
       "(3, 1, 'STT', 'Elternbrief', '2024-01-15'), (4, 1, 'STT', 'Bericht <alt>', '2024-06-30')");
  // Only the hash of the administrator password is stored; deleting asks for the password.
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  QStringList afterRefused, afterCancel, afterDelete;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmDokumenteListePerson&>(d);
    auto* loeschen = child<QPushButton>(w, "btDelete");
    loeschen->click();  // wrong password
    afterRefused = rows(w);
    loeschen->click();  // right password, question cancelled
    afterCancel = rows(w);
    loeschen->click();  // the password holds for the run; confirmed
    afterDelete = rows(w);
    child<QPushButton>(w, "btAbbrechen")->click();
    return w.result();
  });
  // Scripted in order: a wrong password and OK for the refusal; the right password and mrCustom2
  // for the first question; mrCustom1 for the question of the third click, which asks no password.
  prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
  prompter.modal(test::typePassword("Schulleitung")).button(ui::mrCustom2);
  prompter.button(ui::mrCustom1);
  TfrmDokumenteListePerson frm;
  EXPECT_EQ(frm.execute(1, "Texte"), -1);

  // A refused password and a cancelled question both leave the two rows.
  EXPECT_EQ(afterRefused.size(), 2);
  EXPECT_EQ(afterCancel.size(), 2);
  EXPECT_EQ(afterDelete, QStringList{"3|STT|15.01.2024|Elternbrief|"});
  EXPECT_EQ(prompter.last().instruction, "Eintrag löschen?");
  // The question names the ID, name and date, with the name's angle brackets written as &lt; and
  // &gt; inside the bold markup, so a name adds no markup of its own.
  EXPECT_EQ(prompter.last().content,
            "Das Dokument  Nr. 4 <b>\"Bericht &lt;alt&gt; vom 30.06.2024\"</b> wird aus der Dokumentensammlung gelöscht.");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 1);
  // Each delete writes one protocol line with the number of rows in parentheses.
  EXPECT_EQ(listRows("PROTOKOLL", "VS"), QStringList{"Dokument Nr. 4 gelöscht (1)"});
}

// ---- the picture viewer

class Bildbetrachter : public DokumenteFenster {};

TEST_F(Bildbetrachter, AThreePageTiffShowsATabPerPageAndEveryPage) {
  QStringList tabs;
  QList<QSize> shown;
  bool tabsVisible = false, fullScreen = false, restored = false;
  // The handler is scripted before the row exists and is used once OpenDocImage opens the viewer.
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmShowImage&>(d);
    EXPECT_EQ(w.windowTitle(), "Röntgenbild");
    tabsVisible = !w.TabSet->isHidden();
    for (int i = 0; i < w.TabSet->count(); ++i) tabs << w.TabSet->tabText(i);
    shown << w.ImageView->imageSize();
    // Choosing a tab loads that page: index 2 shows the third page (64x16), index 1 the second
    // (20x50), which fixes the order expected in shown.
    w.TabSet->setCurrentIndex(2);
    shown << w.ImageView->imageSize();
    w.TabSet->setCurrentIndex(1);
    shown << w.ImageView->imageSize();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Return switches to full screen and a double-click on the picture switches back.
    QCoreApplication::sendEvent(&w, &enter);
    fullScreen = w.windowState() & Qt::WindowFullScreen;
    emit w.ImageView->doubleClicked();
    restored = !(w.windowState() & Qt::WindowFullScreen);
    return ui::mrCancel;
  });
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung) VALUES (1, 1, 'TIF', 'Röntgenbild')");
  db::Query q(&dmData->DBConnection, "UPDATE Dokumente SET Daten = :D WHERE ID = 1");
  // test::tiff builds one picture file of three pages with these sizes, bound as the Daten
  // parameter.
  q.setParam("D", test::tiff({QSize(40, 30), QSize(20, 50), QSize(64, 16)}));
  ASSERT_TRUE(q.execute());
  klDokumente->OpenDocImage(1);
  EXPECT_TRUE(tabsVisible);
  EXPECT_EQ(tabs, (QStringList{"Seite 1", "Seite 2", "Seite 3"}));
  EXPECT_EQ(shown, (QList<QSize>{QSize(40, 30), QSize(64, 16), QSize(20, 50)}));
  EXPECT_TRUE(fullScreen);
  EXPECT_TRUE(restored);
}

TEST_F(Bildbetrachter, OnePageShowsNoTabsAndAnUnreadablePictureShowsNothing) {
  bool tabsHidden = false;
  prompter.modal([&](QDialog& d) {
    auto& w = dynamic_cast<TfrmShowImage&>(d);
    // A single page hides the tab bar and gives it no tabs.
    tabsHidden = w.TabSet->isHidden() && w.TabSet->count() == 0;
    EXPECT_EQ(w.ImageView->imageSize(), QSize(12, 9));
    return ui::mrCancel;
  });
  TfrmShowImage frm;
  // execute takes the title and the picture bytes directly, without the store.
  EXPECT_TRUE(frm.execute(" Seite", test::tiff({QSize(12, 9)})));
  EXPECT_TRUE(tabsHidden);

  TfrmShowImage broken;
  // Bytes that cannot be read as a picture give false and leave the view without an image.
  EXPECT_FALSE(broken.execute(" kaputt", "II*\0 kein Bild"));
  EXPECT_FALSE(broken.ImageView->hasImage());

  // The store says so when a stored picture cannot be read; an empty one shows nothing at all.
  exec("INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten) VALUES (1, 1, 'JPG', 'Foto', X'FFD8FF00'), "
       "(2, 1, 'PNG', 'Leer', NULL)");
  prompter.button(ui::mrOk);
  // Row 1 holds bytes that cannot be read as a picture, so the store reports it.
  klDokumente->OpenDocImage(1);
  // Why, as the picture readers tell it.
  EXPECT_EQ(prompter.last().content,
            "Das Bild \"Foto\" ist beschädigt oder unvollständig und kann nicht gelesen werden.");
  // Row 2 has no Daten and ID 3 does not exist; the total of 2 prompts is the viewer shown above
  // plus the message for row 1, so neither call showed anything.
  klDokumente->OpenDocImage(2);
  klDokumente->OpenDocImage(3);
  EXPECT_EQ(prompter.count(), 2);
}

}  // namespace
