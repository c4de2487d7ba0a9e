// The single-entry dialogs that the grade collection opens for one grade or one report-card text, on
// a real data file, driven through the prompt seam.
#include "windows/grades/fNotensammlungEintragAendern.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>

#include "core/Data.h"
#include "grades/KLNotensammlung.h"
#include "texts/fTBSelectZeugnis.h"
#include "platform/sys/Clock.h"
#include "school/klSchuleSchule.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"
#include "tests/core/DataFixture.h"
#include "tests/support/OtherMachine.h"

namespace {

using test::child;

// Each test works on a new data file with Anna and Ben in 5a, in 2020/2021, first half-year. Tests
// store entries with eintrag, open a dialog with bearbeiten and read the stored row back with
// zeile.
class EintragAendern : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    // The school year and half-year are set here so that the dialog title reads "2020/2021 1.
    // Halbjahr".
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    anna = int(addPupil("Albers", "Anna", "5a"));
    ben = int(addPupil("Berg", "Ben", "5a"));
    // Anna's birth date feeds the pupil label ("geb. 04.03.2010"), and her gender 'W' makes
    // "<Er/Sie>" expand to "Sie" in the text tests.
    exec(QString("UPDATE Schueler SET Geburtsdatum='2010-03-04', Geschlecht='W' WHERE ID=%1").arg(anna));
    // The clock is fixed, so a saved entry gets the date 2020-11-02, while eintrag stores
    // 2020-09-01; a changed date therefore shows that a save happened.
    sys::setNow(QDateTime(QDate(2020, 11, 2), QTime(8, 0)));
  }

  // The assertion only leaves this helper, not the test, and the failing SQL is printed with it.
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }
  QString wert(const QString& sql) { return scalar(sql).toString(); }
  // Stores an entry with the columns the dialogs must keep.
  void eintrag(int sj, int hj, int sid, const QString& fach, const QString& note, const QString& text = {}) {
    // ReadANote makes this key the current entry in ANote, and the fields are then overwritten.
    // Bemerkung, Lehrer, Wertung and Block are columns the dialogs do not show, so later rows must
    // still read "Bem|Kr|7|3".
    klNotensammlung->ReadANote(sj, hj, sid, fach);
    TKLNote& n = klNotensammlung->ANote;
    n.Note = note;
    n.Text = text;
    n.Bemerkung = "Bem";
    n.Lehrer = "Kr";
    n.Wertung = 7;
    n.Block = 3;
    n.Art = NotenartNote;
    n.Datum = QDate(2020, 9, 1);
    // AddANote must report 1; otherwise the collection's error text is printed.
    ASSERT_EQ(klNotensammlung->AddANote(), 1) << klNotensammlung->Fehlertext.toStdString();
  }
  QString zeile(int sid, const QString& fach, int sj = 2020, int hj = 1) {
    // The eleven columns are joined in the order Note, Kurs, Anmerkung, FachName, Text, Bemerkung,
    // Lehrer, Wertung, Block, Art, Datum, and tests pick fields with section, for example 0 for
    // the grade and 4 for the text. In SQLite a NULL operand makes the whole || result NULL, so a
    // full expected string also shows that the empty columns hold empty text. A missing row gives
    // an empty string.
    return wert(QString("SELECT Note || '|' || Kurs || '|' || Anmerkung || '|' || FachName || '|' || Text || '|' || "
                        "Bemerkung || '|' || Lehrer || '|' || Wertung || '|' || Block || '|' || Art || '|' || Datum "
                        "FROM Notensammlung WHERE SID=%1 AND FachKZ='%2' AND SJ=%3 AND HJ=%4")
                    .arg(sid)
                    .arg(fach)
                    .arg(sj)
                    .arg(hj));
  }
  // Counts the pupil's rows over all half-years; 0 means the entry was never written or was
  // removed.
  int zeilen(int sid) { return scalar(QString("SELECT COUNT(*) FROM Notensammlung WHERE SID=%1").arg(sid)).toInt(); }
  // Opens the dialog of that entry as the overview does; the handler works in it.
  bool bearbeiten(int sj, int hj, int sid, const QString& fach, std::function<int(QDialog&)> handler) {
    // The entry is loaded and the handler is queued before DLGANoteEdit runs. The dialog that
    // DLGANoteEdit opens modally is then handed to the handler, and the handler's return value is
    // the dialog's result. The returned bool is true when something was saved and false when
    // nothing was written.
    klNotensammlung->ReadANote(sj, hj, sid, fach);
    prompter.modal(std::move(handler));
    return klNotensammlung->DLGANoteEdit();
  }
  static void key(QWidget* w, int k, const QString& text = {}) {
    // sendEvent delivers the key press at once, straight to the widget, without needing focus.
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
  }
  static void tippe(QTextEdit* e, const QString& text) {
    // The key code comes from the upper-case character and the text from the character itself;
    // 'v', for example, sends key V with text "v". The characters therefore pass through the
    // editor's own key handling, which expands keys such as "vn#".
    for (const QChar ch : text) key(e, ch.toUpper().unicode(), QString(ch));
  }
  static int ok(QDialog& d) {
    // The result stays 0 if the dialog refuses to close, for example after a failed save.
    child<QPushButton>(d, "btOK")->click();
    return d.result();
  }

  int anna = 0, ben = 0;
};

TEST_F(EintragAendern, GradeDialogWritesItsFourFieldsAndKeepsTheRest) {
  exec("UPDATE Faecher SET Kursbezeichnungen='G,E' WHERE Name='DE'");
  exec("UPDATE Faecher SET Kursbezeichnungen='A,B,C' WHERE Name='MA'");
  eintrag(2020, 1, anna, "DE", "3");
  // A different subject is made current first, so the dialog must take DE from the entry and not
  // the subject opened before.
  klNotensammlung->SetAFach(-1, "MA");  // another subject was open before
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "DE", [&](QDialog& d) {
    EXPECT_STREQ(d.metaObject()->className(), "TfrmNotensammlungEintragAendernNote");
    EXPECT_EQ(d.windowTitle(), "Eintrag ändern  - 2020/2021 1. Halbjahr  - Zeugnis");
    EXPECT_EQ(child<QLabel>(d, "lbSchueler")->text(), "Anna Albers, geb. 04.03.2010");
    EXPECT_EQ(child<QLabel>(d, "lbFach")->text(), "DE - Deutsch   [PF]");
    auto* kurs = child<QComboBox>(d, "eKurs");
    QStringList kurse;
    for (int i = 0; i < kurs->count(); ++i) kurse << kurs->itemText(i);
    EXPECT_EQ(kurse, (QStringList{"G", "E"}));
    EXPECT_FALSE(child<QLabel>(d, "lbArchiv")->isVisibleTo(&d));
    auto* note = child<QLineEdit>(d, "eNote");
    EXPECT_EQ(note->text(), "3");
    note->setText("2+");
    // setText does not emit textEdited, so the signal is sent by hand for the dialog to see a
    // change.
    emit note->textEdited("2+");
    kurs->setEditText("E");
    child<QLineEdit>(d, "eAnmerkung")->setText("*");
    return ok(d);
  }));
  // The four fields are written (2+, E, *), FachName and Text stay empty, the hidden columns stay,
  // and the date becomes the fixed clock's day.
  EXPECT_EQ(zeile(anna, "DE"), "2+|E|*|||Bem|Kr|7|3|0|2020-11-02");

  // Closed without a change: nothing is written.
  exec("UPDATE Notensammlung SET Datum='2020-09-01'");
  // Setting the date back first means an unneeded save would show up as 2020-11-02.
  EXPECT_FALSE(bearbeiten(2020, 1, anna, "DE", [](QDialog& d) { return ok(d); }));
  EXPECT_EQ(zeile(anna, "DE"), "2+|E|*|||Bem|Kr|7|3|0|2020-09-01");
  // Esc after a change asks: "Abbrechen" keeps the window with the typing, "Nein" drops it, "Ja"
  // saves it.
  const struct {
    // The answer given the second time Esc asks; each case first answers Cancel.
    int antwort;
    const char* note;  // stored afterwards
  } faelle[] = {{ui::mrNo, "2+"}, {ui::mrYes, "5"}};
  for (const auto& f : faelle) {
    const int vorher = prompter.count();
    bearbeiten(2020, 1, anna, "DE", [&](QDialog& d) {
      auto* note = child<QLineEdit>(d, "eNote");
      note->setText("5");
      emit note->textEdited("5");
      int geschlossen = 0;
      QObject::connect(&d, &QDialog::finished, [&geschlossen] { ++geschlossen; });
      // The answer is queued before the question it answers; Cancel must leave the dialog open, so
      // finished has not fired.
      prompter.button(ui::mrCancel);
      d.reject();
      EXPECT_EQ(geschlossen, 0);
      EXPECT_EQ(note->text(), "5");
      prompter.button(f.antwort);
      d.reject();
      EXPECT_EQ(geschlossen, 1);
      return d.result();
    });
    // Three prompts are counted: the dialog itself and the question asked twice. "Nein" leaves 2+
    // stored, while "Ja" stores 5.
    EXPECT_EQ(prompter.count() - vorher, 3);  // the window and the question twice
    EXPECT_EQ(zeile(anna, "DE").section('|', 0, 0), f.note);
  }
}

TEST_F(EintragAendern, GradeDialogCreatesDeletesAndFillsTheSubjectNames) {
  // Gives RE a list of choice subjects, which the dialog offers as subject names.
  ASSERT_TRUE(klOptions->AuswahldatenImportFromStringList({"ER=Ev. Religion", "KR=Kath. Religion"}, "RE", 0));
  // A new entry of a choice subject.
  EXPECT_TRUE(bearbeiten(2020, 1, ben, "RE", [](QDialog& d) {
    auto* name = child<QComboBox>(d, "eFachName");
    EXPECT_GE(name->findText("Kath. Religion"), 0);
    name->setEditText("Kath. Religion");
    return ok(d);
  }));
  // Field 3 is FachName.
  EXPECT_EQ(zeile(ben, "RE").section('|', 3, 3), "Kath. Religion");
  // Deleting empties the fields; the empty entry is removed.
  EXPECT_TRUE(bearbeiten(2020, 1, ben, "RE", [&](QDialog& d) {
    // The first delete is answered with Enter, which keeps the fields, and the second with Yes,
    // which empties them. On OK the empty entry is removed, so the pupil has no rows left.
    prompter.enter();  // Enter keeps the entry
    child<QPushButton>(d, "btDelete")->click();
    EXPECT_EQ(child<QComboBox>(d, "eFachName")->currentText(), "Kath. Religion");
    prompter.button(ui::mrYes);
    child<QPushButton>(d, "btDelete")->click();
    EXPECT_EQ(child<QComboBox>(d, "eFachName")->currentText(), "");
    return ok(d);
  }));
  EXPECT_EQ(messages().last(), "Möchten Sie den Eintrag wirklich löschen?");
  EXPECT_EQ(zeilen(ben), 0);
}

TEST_F(EintragAendern, ArchiveEntriesAndLockedPupilsCannotBeChanged) {
  // Anna's entry is in an earlier half-year, which makes it an archive entry. Ben's entry is in
  // the current half-year, but he is locked just below.
  eintrag(2019, 2, anna, "DE", "4");
  eintrag(2020, 1, ben, "DE", "", "Gesperrter Text.");
  exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
  const struct {
    int sj, hj, sid;
    QString marke;
  } faelle[] = {{2019, 2, anna, "Archiv"}, {2020, 1, ben, "Gesperrt"}};
  for (const auto& f : faelle) {
    const QString vorher = zeile(f.sid, "DE", f.sj, f.hj);
    // Either dialog kind may open, so the handler changes whichever field it finds. DLGANoteEdit
    // must still report false and leave the row byte for byte.
    EXPECT_FALSE(bearbeiten(f.sj, f.hj, f.sid, "DE", [&](QDialog& d) {
      EXPECT_TRUE(child<QLabel>(d, "lbArchiv")->isVisibleTo(&d));
      EXPECT_EQ(child<QLabel>(d, "lbArchiv")->text(), f.marke);
      EXPECT_FALSE(child<QWidget>(d, "pnDaten")->isEnabled());
      EXPECT_FALSE(child<QPushButton>(d, "btDelete")->isVisibleTo(&d));
      if (auto* text = d.findChild<QTextEdit*>("eText_WP")) {
        EXPECT_TRUE(text->isReadOnly());
        EXPECT_FALSE(child<QPushButton>(d, "btTextbau")->isVisibleTo(&d));
        text->setPlainText("Geändert.");
      } else {
        child<QLineEdit>(d, "eNote")->setText("1");
        emit child<QLineEdit>(d, "eNote")->textEdited("1");
      }
      return ok(d);
    })) << f.marke.toStdString();
    EXPECT_EQ(zeile(f.sid, "DE", f.sj, f.hj), vorher);
  }
}

TEST_F(EintragAendern, TextDialogExpandsKeysAndStoresTheTrimmedText) {
  // A text block with the key LB whose text varies by the pupil's gender.
  klTextbausteine->AddTBString("LB", "<Er/Sie> liest gern.", "", 0);
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "Deutsch", [&](QDialog& d) {
    EXPECT_STREQ(d.metaObject()->className(), "TfrmNotensammlungEintragAendernText");
    EXPECT_EQ(child<QLabel>(d, "lbFach")->text(), "Kommunikation/Deutsch (Textfeld)");
    auto* e = child<QTextEdit>(d, "eText_WP");
    EXPECT_EQ(e->currentFont().family(), "Arial");
    // "vn#" becomes the pupil's name, "LB#" the block with "Sie" for Anna, the unknown "xyz#"
    // stays as typed, and the straight quotes become German ones.
    tippe(e, "vn# LB# xyz# \"Gut\"");
    // F6 inserts the "•/•" text-end mark.
    key(e, Qt::Key_F6);
    // The two trailing spaces are shown in the editor but are trimmed from the stored text.
    tippe(e, "  ");
    EXPECT_EQ(e->toPlainText(), "Anna Albers Sie liest gern. xyz# \u201EGut\u201C•/•  ");
    return ok(d);
  }));
  EXPECT_EQ(zeile(anna, "Deutsch").toStdString(),
            "||||Anna Albers Sie liest gern. xyz# \u201EGut\u201C•/•|||0|0|0|2020-11-02");
  // Text entries are stored in the TEXT group.
  EXPECT_EQ(wert(QString("SELECT Gruppe FROM Notensammlung WHERE SID=%1").arg(anna)), "TEXT");
}

TEST_F(EintragAendern, TextDialogKeepsFormatAndGradeAndTakesEarlierTexts) {
  // An RTF text with a grade, plus a plain text from the half-year before that the earlier-texts
  // picker offers.
  eintrag(2020, 1, anna, "Deutsch", "2", "{\\rtf1 {\\b Fett} und normal.}");
  eintrag(2019, 2, anna, "Deutsch", "", "Früher.");
  // A formatted text stays formatted; the grade and the other columns stay.
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "Deutsch", [](QDialog& d) {
    auto* e = child<QTextEdit>(d, "eText_WP");
    // The cursor goes to the end first, so " Mehr." is appended after the formatted text.
    e->moveCursor(QTextCursor::End);
    tippe(e, " Mehr.");
    return ok(d);
  }));
  const QString text = zeile(anna, "Deutsch").section('|', 4, 4);
  EXPECT_TRUE(text.startsWith("{\\rtf1")) << text.toStdString();
  QTextDocument doc;
  RtfToDocument(text, doc);
  EXPECT_EQ(doc.toPlainText(), "Fett und normal. Mehr.");
  EXPECT_EQ(zeile(anna, "Deutsch").section('|', 0, 0), "2");
  // The earlier half-year's text replaces it.
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "Deutsch", [&](QDialog& d) {
    // The picker's handler is queued inside the outer handler because the picker opens only when
    // btVNText is clicked; its one row is the 2019 second-half text.
    prompter.modal([](QDialog& v) {
      EXPECT_EQ(v.windowTitle(), "Einträge Vorhalbjahre");
      auto* grid = child<QTableWidget>(v, "sgTexte");
      EXPECT_EQ(grid->rowCount(), 1);
      child<QPushButton>(v, "btOK")->click();
      return v.result();
    });
    child<QPushButton>(d, "btVNText")->click();
    EXPECT_EQ(child<QTextEdit>(d, "eText_WP")->toPlainText(), "Früher.");
    return ok(d);
  }));
  EXPECT_EQ(zeile(anna, "Deutsch").section('|', 4, 4), "Früher.");
  // Deleting the text keeps the entry for its grade.
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "Deutsch", [&](QDialog& d) {
    prompter.enter();  // Enter keeps the text
    child<QPushButton>(d, "btDelete")->click();
    EXPECT_EQ(child<QTextEdit>(d, "eText_WP")->toPlainText(), "Früher.");
    prompter.button(ui::mrYes);
    child<QPushButton>(d, "btDelete")->click();
    return ok(d);
  }));
  EXPECT_EQ(messages().last(), "Möchten Sie den Text wirklich löschen?");
  // After the text is deleted the grade keeps the row, so Note is "2" and fields 1 to 4 are empty.
  EXPECT_EQ(zeile(anna, "Deutsch").section('|', 0, 4), "2||||");
}

TEST_F(EintragAendern, TheTextDialogsPickerHasNoGradePageAndGoesWithTheDialog) {
  klTextbausteine->AddTBString("K1", "Kommt pünktlich.", "Deutsch", 1);
  QPointer<TfrmTBSelectZeugnis> picker;
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "Deutsch", [&](QDialog& d) {
    child<QPushButton>(d, "btTextbau")->click();
    // A QPointer lets the test see, after the dialog closes, that the picker was destroyed with
    // it.
    picker = static_cast<TfrmNotensammlungEintragAendernText&>(d).TBSelect();
    // Without a picker the dereferences below cannot run, so the dialog is simply closed with OK.
    if (!picker) return ok(d);
    EXPECT_FALSE(picker->pgc->isTabVisible(TfrmTBSelectZeugnis::tbsNoten));
    EXPECT_TRUE(picker->pgc->isTabVisible(TfrmTBSelectZeugnis::tbsNotizen));
    // Selects the row whose key column holds K1.
    for (int r = 0; r < picker->sgTB->rowCount(); ++r)
      if (picker->sgTB->item(r, 1)->text() == "K1") picker->sgTB->setCurrentCell(r, 1);
    picker->btOK->click();
    EXPECT_EQ(child<QTextEdit>(d, "eText_WP")->toPlainText(), "Kommt pünktlich.");
    return ok(d);
  }));
  EXPECT_TRUE(picker.isNull());
  EXPECT_EQ(zeile(anna, "Deutsch").section('|', 4, 4), "Kommt pünktlich.");
}

TEST_F(EintragAendern, ARefusedSaveKeepsTheDialogAndWhatWasTyped) {
  // The trigger makes every insert into Notensammlung fail, so the save is refused.
  exec("CREATE TRIGGER Sperre BEFORE INSERT ON Notensammlung BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  EXPECT_TRUE(bearbeiten(2020, 1, anna, "Deutsch", [&](QDialog& d) {
    auto* e = child<QTextEdit>(d, "eText_WP");
    tippe(e, "Bleibt.");
    // Two OK answers are queued: one for the database's error and one for the message that gives
    // the reason.
    prompter.button(ui::mrOk).button(ui::mrOk);  // the database's error, then the reason
    child<QPushButton>(d, "btOK")->click();
    EXPECT_EQ(d.result(), 0);
    EXPECT_TRUE(messages().last().startsWith("Der Eintrag konnte nicht gespeichert werden."));
    EXPECT_EQ(e->toPlainText(), "Bleibt.");
    // Once the trigger is gone, the same dialog saves the text it still holds.
    exec("DROP TRIGGER Sperre");
    return ok(d);
  }));
  EXPECT_EQ(zeile(anna, "Deutsch").section('|', 4, 4), "Bleibt.");
}

// A colleague at another computer takes the file over while a report-card text is typed: the save says
// so once, naming who, and the dialog keeps the text; closing asks once each time, never to try again.
TEST_F(EintragAendern, ATextTypedWhenAnotherProgramTookTheFileOverStaysToBeCopied) {
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  bearbeiten(2020, 1, anna, "Deutsch", [&](QDialog& d) {
    auto* e = child<QTextEdit>(d, "eText_WP");
    tippe(e, "Bleibt.");
    // The other program takes the file over after typing has started, so the save is the first
    // action to meet the takeover.
    EXPECT_TRUE(test::OtherMachine::takeOver(dmData->DBConnection.fileName()));
    const int vorher = prompter.count();
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btOK")->click();
    // Exactly one message is shown, and it names the other computer.
    EXPECT_EQ(prompter.count(), vorher + 1);
    EXPECT_TRUE(prompter.last().content.contains(" auf raum12-pc08 zum Bearbeiten übernommen"))
        << prompter.last().content.toStdString();
    EXPECT_EQ(d.result(), 0);
    EXPECT_EQ(e->toPlainText(), "Bleibt.");
    EXPECT_TRUE(d.windowTitle().contains("schreibgeschützt")) << d.windowTitle().toStdString();
    // Custom2 keeps the dialog and its text open, and Custom1 then closes it. Each Esc asks once,
    // which gives three prompts in all.
    prompter.button(ui::mrCustom2);
    d.reject();
    EXPECT_EQ(prompter.last().instruction, "Ihre Eingaben können nicht gespeichert werden");
    EXPECT_EQ(e->toPlainText(), "Bleibt.");
    prompter.button(ui::mrCustom1);
    d.reject();
    EXPECT_EQ(prompter.count(), vorher + 3);
    return d.result();
  });
  // Nothing reached the file.
  EXPECT_EQ(zeilen(anna), 0);
}

}  // namespace
