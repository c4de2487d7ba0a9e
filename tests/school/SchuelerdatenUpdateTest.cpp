/*
 * Tests the bulk update that writes one value into one field of every pupil the grid shows, both
 * by calling SchuelerdatenUpdate directly and through the TfrmSchuelerdatenUpdate dialog. Each
 * test starts from the fixture's school with the unfiltered pupil list shown. Answers to messages
 * and the handler for the dialog are queued on prompter before the code that shows them runs, and
 * are used in the order queued. The tests check the returned count, or -1 on refusal. They also
 * check the stored column, the single log entry, and that a refused or failed run leaves the
 * snapshot of the data unchanged.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "school/KLSchuelerdatenUpdate.h"
#include "school/fSchuelerdatenUpdate.h"
#include "tests/school/SammelFixture.h"

namespace {

using test::child;

// Fixture whose SetUp adds the school and then shows the pupils, so every test has a filled grid;
// the update acts only on the pupils that grid shows.
class BulkUpdate : public test::SammelFixture {
 protected:
  void SetUp() override {
    SammelFixture::SetUp();
    addSchool();
    showPupils();
  }

  // Runs the dialog: chooses the field, types the value, presses " Ausführen" and answers what comes
  // with AAnswer; then closes the dialog.
  void runDialog(const QString& AFeld, const QString& AWert, int AAnswer) {
    // Registered before Execute opens the dialog; returning d.result() hands the dialog's outcome
    // back to prompter.
    prompter.modal([=](QDialog& d) {
      child<QComboBox>(d, "cbFeldname")->setCurrentText(AFeld);
      child<QLineEdit>(d, "eData")->setText(AWert);
      // The execute button is expected to enable only once both a field and a value are given.
      EXPECT_TRUE(child<QPushButton>(d, "btExecute")->isEnabled());
      child<QPushButton>(d, "btExecute")->click();
      child<QPushButton>(d, "btClose")->click();
      return d.result();
    });
    // The one queued answer goes to the first message the execute click raises; callers use it to
    // close a refusal message.
    prompter.button(AAnswer);
    TfrmSchuelerdatenUpdate frm;
    frm.Execute(QString(), QString());
  }
};

// feld is the name shown in the field list, wert the text typed, spalte the Schueler column it
// lands in, and gespeichert the expected content as the body of an SQL string literal.
struct FieldCase {
  const char* feld;
  const char* wert;
  const char* spalte;
  const char* gespeichert;
};

class BulkUpdateField : public BulkUpdate, public ::testing::WithParamInterface<FieldCase> {};

}  // namespace

TEST_P(BulkUpdateField, WritesTheFieldsColumnForEveryShownPupil) {
  const FieldCase& c = GetParam();
  // The run returns the number of pupils written, here all 10 that the unfiltered grid shows.
  EXPECT_EQ(SchuelerdatenUpdate(c.feld, c.wert), 10);
  // gespeichert goes straight into a quoted SQL literal, which is why the Ort case doubles its
  // apostrophe to match the raw text stored.
  EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM Schueler WHERE \"%1\" = '%2'").arg(c.spalte, c.gespeichert)), 10);
  // One log entry per run, not one per pupil.
  EXPECT_EQ(logTexts().size(), 1);
}

// Dates typed in day.month.year form are stored as year-month-day, and the list name
// Jahrgangsstufe writes column Stufe; the Ort case checks that an apostrophe and a semicolon are
// stored as plain text.
INSTANTIATE_TEST_SUITE_P(
    Fields, BulkUpdateField,
    ::testing::Values(FieldCase{"Einschuljahr", "2019", "Einschuljahr", "2019"},
                      FieldCase{"Zugangdatum", "1.8.2020", "Zugangdatum", "2020-08-01"},
                      FieldCase{"Abgangdatum", "2025-07-15", "Abgangdatum", "2025-07-15"},
                      FieldCase{"Jahrgangsstufe", "7", "Stufe", "7"},
                      FieldCase{"Klasse", " ab ", "Klasse", "<AB>"},  // a leaver, as every window stores him
                      FieldCase{"Teilnahme Religion", "ev", "Religionsunterricht", "ev"},
                      FieldCase{"Muttersprachl. Unterricht", "türkisch", "Muttersprache", "türkisch"},
                      FieldCase{"Wahlpflichtfächer", "Informatik", "WPF", "Informatik"},
                      FieldCase{"Förderunterricht", "Lesen", "FU", "Lesen"},
                      FieldCase{"Ort", "O'Hara; DROP TABLE Schueler", "Ort", "O''Hara; DROP TABLE Schueler"}));

// Covers a level that is no number, levels 0 and 14 outside 1 to 13, text that is no date, a day
// that does not exist, a year in words and a field name the update does not know.
TEST_F(BulkUpdate, UnreadableValuesAreRefusedAndWriteNothing) {
  const QString before = snapshot();
  for (const auto& [feld, wert] : {std::pair{"Jahrgangsstufe", "7b"}, std::pair{"Jahrgangsstufe", "0"},
                                   std::pair{"Jahrgangsstufe", "14"}, std::pair{"Zugangdatum", "irgendwann"},
                                   std::pair{"Abgangdatum", "31.02.2025"}, std::pair{"Einschuljahr", "zwanzig"},
                                   std::pair{"Unbekannt", "x"}}) {
    // Each refusal shows exactly one message, so one mrOk is queued per attempt.
    prompter.button(ui::mrOk);
    EXPECT_EQ(SchuelerdatenUpdate(feld, wert), -1) << feld << " " << wert;
    // The message must quote the refused value, or the field name when the field itself is
    // unknown.
    EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(std::string_view(feld) == "Unbekannt" ? feld : wert)))
        << prompter.last().content.toStdString();
  }
  // Compared once after all attempts: none of them may have written anything.
  EXPECT_EQ(snapshot(), before);
}

TEST_F(BulkUpdate, OnlyThePupilsTheGridShows) {
  // A search for one class with the leavers hidden.
  AbgaengerAUS = true;
  // With leavers hidden, the search for class 5a shows 3 pupils, and only those 3 get the value.
  showPupils("Klasse: 5a");
  EXPECT_EQ(SchuelerdatenUpdate("Ort", "Celle"), 3);
  EXPECT_EQ(names("Ort = 'Celle'"), "Adler,Bauer,Cem");

  // Without a search text the hidden leavers stay as they are.
  showPupils();
  // 8 of the 10 pupils are shown; the 2 hidden leavers are untouched.
  EXPECT_EQ(SchuelerdatenUpdate("Ortsteil", "Mitte"), 8);
  EXPECT_EQ(names("Ortsteil IS NULL"), "Ida,Jan");
}

// failAt makes an update of Schueler fail partway through the run, after some rows were already
// written.
TEST_F(BulkUpdate, AFailureMidwayChangesNothing) {
  failAt("BEFORE UPDATE", "Schueler", 6);
  const QString before = snapshot();
  // More answers are queued than the run may use, so leftovers must not fail the test.
  prompter.allowLeftovers();
  for (int i = 0; i < 3; ++i) prompter.button(ui::mrOk);
  EXPECT_EQ(SchuelerdatenUpdate("Ort", "Celle"), -1);
  EXPECT_TRUE(prompter.anyContains("Es wurde nichts verändert."));
  EXPECT_EQ(snapshot(), before);
  // The transaction is closed again after the failure, so later writes are not left pending.
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
}

TEST_F(BulkUpdate, DialogAsksShowsTheCountAndStaysOpen) {
  AbgaengerAUS = true;
  showPupils("Klasse: 5a");
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), klProg->PName);
    // The label is expected to state the number of pupils the grid shows, here 3.
    EXPECT_EQ(child<QLabel>(d, "lbBeschreibung")->text(), "Bei allen 3 Schülern den folgenden Inhalt eintragen:");
    auto* feld = child<QComboBox>(d, "cbFeldname");
    EXPECT_EQ(feld->count(), 23);  // an empty entry and the 22 fields
    auto* ausfuehren = child<QPushButton>(d, "btExecute");
    // Disabled while no field is chosen.
    EXPECT_FALSE(ausfuehren->isEnabled());
    feld->setCurrentText("Gruppe");
    EXPECT_FALSE(ausfuehren->isEnabled());  // a field cannot be emptied
    child<QLineEdit>(d, "eData")->setText("G2");
    EXPECT_TRUE(ausfuehren->isEnabled());
    ausfuehren->click();  // Esc on the question
    ausfuehren->click();  // "Abbrechen"
    ausfuehren->click();  // "Ausführen"
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  // Answers in order: mrCancel for Esc on the first question, mrCustom2 for "Abbrechen" on the
  // second, mrCustom1 for "Ausführen" on the third, and mrOk to close the result message.
  prompter.button(ui::mrCancel).button(ui::mrCustom2).button(ui::mrCustom1).button(ui::mrOk);
  TfrmSchuelerdatenUpdate frm;
  // Execute reports true because one of the three clicks did write.
  EXPECT_TRUE(frm.Execute(QString(), QString()));
  EXPECT_EQ(names("Gruppe = 'G2'"), "Adler,Bauer,Cem");
  // Three questions plus the closing message make 4 task prompts.
  EXPECT_EQ(prompter.count("task"), 4);
  const ui::Shown frage = prompter.shown()[1];
  EXPECT_EQ(frage.instruction, "Schülerstammdaten ändern?");
  EXPECT_TRUE(frage.content.startsWith("Bei allen ausgewählten Schülern<br>wird im Feld <b>Gruppe</b> der Wert <b>G2</b>"));
  EXPECT_EQ(prompter.last().instruction, "Schülerdaten wurden bei allen 3 ausgewählten Schülern geändert.");
  EXPECT_EQ(prompter.last().content, "Im Feld <b>Gruppe</b> steht jetzt <b>G2</b>.");
  // Only the confirmed run is logged; the two declined ones leave no entry.
  EXPECT_EQ(logTexts(), QStringList({"Ändern - Schülerstammdaten Gruppe = G2"}));
}

// The closing message says how many pupils changed, and which locked ones did not, without
// contradicting itself.
TEST_F(BulkUpdate, TheMessageNamesTheLockedPupilsItSkipped) {
  // gesperrt is an SQL list of pupil IDs to lock, empty for none; anweisung and inhalt are the
  // expected instruction and body of the closing message.
  struct Fall {
    const char* gesperrt;
    const char* anweisung;
    const char* inhalt;
  };
  for (const Fall& f :
       {Fall{"", "Schülerdaten wurden bei allen 3 ausgewählten Schülern geändert.", "Im Feld <b>Ort</b> steht jetzt <b>Celle</b>."},
        Fall{"2", "Schülerdaten wurden bei 2 von 3 ausgewählten Schülern geändert.",
             "Im Feld <b>Ort</b> steht jetzt <b>Celle</b>.<br><br>1 gesperrter Schüler wurde übersprungen; seine Daten "
             "bleiben unverändert.<br>Bauer, Ben (5a)"},
        Fall{"1, 3", "Schülerdaten wurden bei 1 von 3 ausgewählten Schülern geändert.",
             "Im Feld <b>Ort</b> steht jetzt <b>Celle</b>.<br><br>2 gesperrte Schüler wurden übersprungen; ihre Daten "
             "bleiben unverändert.<br>Adler, Anna (5a)<br>Cem, Can (5a)"}}) {
    SCOPED_TRACE(f.gesperrt);
    // Unlocks everyone and empties Ort so that each round starts from the same state.
    exec("UPDATE Schueler SET MLock = 0, Ort = NULL");
    // An empty list locks no one; for example, "1, 3" locks two of the three pupils of 5a, leaving
    // 1 of 3 changed and both locked pupils named.
    if (*f.gesperrt) exec(QStringLiteral("UPDATE Schueler SET MLock = 1 WHERE ID IN (%1)").arg(f.gesperrt));
    showPupils("Klasse: 5a");
    prompter.modal([](QDialog& d) {
      child<QComboBox>(d, "cbFeldname")->setCurrentText("Ort");
      child<QLineEdit>(d, "eData")->setText("Celle");
      child<QPushButton>(d, "btExecute")->click();
      child<QPushButton>(d, "btClose")->click();
      return d.result();
    });
    // mrCustom1 confirms the question and mrOk closes the closing message.
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    TfrmSchuelerdatenUpdate frm;
    frm.Execute(QString(), QString());
    EXPECT_EQ(prompter.last().instruction, QString::fromUtf8(f.anweisung));
    EXPECT_EQ(prompter.last().content, QString::fromUtf8(f.inhalt));
  }
}

TEST_F(BulkUpdate, ARefusedValueIsExplainedBeforeTheQuestion) {
  runDialog("Jahrgangsstufe", "7b", ui::mrOk);  // closes the message
  // The refusal comes before any question, so no task prompt is shown.
  EXPECT_EQ(prompter.count("task"), 0);
  EXPECT_TRUE(prompter.anyContains("keine Jahrgangsstufe von 1 bis 13"));
  // The refused value must not have been stored as level 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE Stufe = 0"), 0);
}

// In read-only mode Execute returns false after one message, and the dialog never opens.
TEST_F(BulkUpdate, ReadOnlyRefusesBeforeTheDialogOpens) {
  klProg->ReadOnly = true;
  prompter.button(ui::mrOk);
  TfrmSchuelerdatenUpdate frm;
  EXPECT_FALSE(frm.Execute(QString(), QString()));
  EXPECT_EQ(prompter.last().content, "Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
  EXPECT_EQ(prompter.count("modal"), 0);
  // Reset so that later tests using the shared klProg see a writable database.
  klProg->ReadOnly = false;
}
