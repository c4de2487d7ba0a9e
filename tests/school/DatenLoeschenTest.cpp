/*
 * Tests the deletion window TfrmDatenLoeschen and the routines behind it against a fixture
 * database of ten pupils with grades and documents. A window test first queues a handler with the
 * prompter and then calls Execute, which blocks in the modal dialog. The prompter passes that
 * dialog to the handler, which presses buttons and closes it. Answers to the confirmation
 * questions are queued with prompter.button before each press. Afterwards the tests check row
 * counts, log texts, snapshots of the file and the state of the buttons and labels.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "school/KLDatenLoeschen.h"
#include "school/fDatenLoeschen.h"
#include "tests/school/SammelFixture.h"

namespace {

using test::child;

// Each test starts with the school, its grades and documents loaded and the pupil list shown.
// Calling showPupils again, optionally with a filter, changes which pupils the window counts as
// chosen.
class Deletion : public test::SammelFixture {
 protected:
  void SetUp() override {
    // The base fixture runs first, so the data added next has a database to go into. showPupils
    // runs last, so the shown list includes that data.
    SammelFixture::SetUp();
    addSchool();
    addGradesAndDocuments();
    showPupils();
  }

  // Opens the window on ABereich, lets AHandler work in it, then closes it.
  void run(const QString& ABereich, const std::function<void(QDialog&)>& AHandler) {
    // The handler must be queued before Execute, because Execute does not return until the dialog
    // closes. The handler's d.result() becomes the dialog's modal result.
    prompter.modal([=](QDialog& d) {
      AHandler(d);
      child<QPushButton>(d, "btClose")->click();
      return d.result();
    });
    TfrmDatenLoeschen frm;
    // Only the area string varies here; it picks the starting page.
    EXPECT_TRUE(frm.Execute(ABereich, QString(), 0, QString()));
  }
  static void press(QDialog& d, const char* name) { child<QPushButton>(d, name)->click(); }
  static bool enabled(QDialog& d, const char* name) { return child<QPushButton>(d, name)->isEnabled(); }
};

}  // namespace

TEST_F(Deletion, PagesLabelsAndTheSubjectsOfTheHalfYear) {
  AbgaengerAUS = true;
  showPupils("Klasse: 5a");
  // "Notensammlung" opens page 1 and "Alles" opens page 2. "Schueler" and an unknown area both
  // open page 0.
  for (const auto& [bereich, seite] : {std::pair{"Notensammlung", 1}, std::pair{"Alles", 2}, std::pair{"Schueler", 0},
                                       std::pair{"irgendwas", 0}})
    run(bereich, [seite = seite](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), klProg->PName);
      EXPECT_EQ(child<QTabWidget>(d, "pgc")->currentIndex(), seite);
      EXPECT_EQ(child<QLabel>(d, "lbSchuelerAktuell")->text(), "Anna Adler");
      // With leavers hidden and the filter "Klasse: 5a", three pupils are chosen.
      EXPECT_EQ(child<QLabel>(d, "lbSchuelerAuswahl")->text(), "Alle ausgewählten Schüler (3)");
      EXPECT_EQ(child<QLabel>(d, "lbNotenAuswahlAlle")->text(), "Alle Noten der ausgewählten Schüler (3)");
      EXPECT_EQ(child<QGroupBox>(d, "gbSchuljahr")->title(), " Schuljahr 2024/2025  2. Halbjahr ");
      auto* fach = child<QComboBox>(d, "cbNotenFach");
      EXPECT_EQ(fach->count(), 2);  // DE and MA of 2024, second half-year
      EXPECT_EQ(fach->itemText(0), "DE");
      // Both buttons start disabled on every starting page tried.
      EXPECT_FALSE(enabled(d, "btDelNotensammlung"));
      EXPECT_FALSE(enabled(d, "btDeleteFehlzeiten"));
    });
}

TEST_F(Deletion, AnEmptyTableOffersNoCurrentPupil) {
  // With the table empty, there is no current pupil, so both buttons acting on it are disabled.
  exec("DELETE FROM Schueler");
  showPupils();
  run("Schueler", [](QDialog& d) {
    EXPECT_FALSE(enabled(d, "btDELSchuelerAktuell"));
    EXPECT_FALSE(enabled(d, "btDeleteNotenSchuelerAktuell"));
  });
}

TEST_F(Deletion, TheCurrentPupilGoesWithGradesAndDocumentsAndTheNextBecomesCurrent) {
  // Pupil 1 gets a non-empty picture, so the question counts one photo.
  exec("UPDATE Schueler SET Bild = x'FFD8FF' WHERE ID = 1");
  // The expected sentence is built from the real counts. "e" is added unless there is exactly one
  // document. The text stops at "Noteneintr", so it matches both the singular and the plural
  // ending.
  const QString umfang = QStringLiteral("Mit gelöscht werden %1 Dokument%2, 1 Foto und %3 Noteneintr")
                             .arg(count("SELECT COUNT(*) FROM Dokumente WHERE PID = 1"))
                             .arg(count("SELECT COUNT(*) FROM Dokumente WHERE PID = 1") == 1 ? "" : "e")
                             .arg(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 1"));
  run("Schueler", [&](QDialog& d) {
    prompter.button(ui::mrCancel);  // Esc on the question
    press(d, "btDELSchuelerAktuell");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE ID = 1"), 1);
    EXPECT_EQ(prompter.last().instruction, "Anna Adler löschen?");
    // The question says what goes with the pupil.
    EXPECT_TRUE(prompter.last().content.contains(umfang)) << prompter.last().content.toStdString();
    // The second press is confirmed, so Anna Adler is deleted and the next pupil, Ben Bauer,
    // becomes current.
    prompter.button(ui::mrCustom1);
    press(d, "btDELSchuelerAktuell");
    EXPECT_EQ(child<QLabel>(d, "lbSchuelerAktuell")->text(), "Ben Bauer");
  });
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE ID = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 1"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE PID = 1"), 0);
  // The other pupils' three grade entries stay.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung"), 3);
  // The cancelled first attempt logged nothing, so exactly one line remains.
  EXPECT_EQ(logTexts(), QStringList({"Löschen - Schüler Anna Adler"}));
}

TEST_F(Deletion, TheQuestionSumsWhatGoesWithEveryChosenPupilOnce) {
  exec("UPDATE Schueler SET Bild = x'FFD8FF' WHERE ID IN (1, 3)");
  exec("UPDATE Schueler SET Bild = x'' WHERE ID = 2");  // an empty picture is no photo
  const struct {
    QList<int> ids;
    const char* umfang;
  } faelle[] = {
      {{1}, "Mit gelöscht werden 1 Dokument, 1 Foto und 3 Noteneinträge."},
      {{1, 3}, "Mit gelöscht werden 1 Dokument, 2 Fotos und 5 Noteneinträge."},
      {{2, 3, 9}, "Mit gelöscht werden 2 Dokumente, 1 Foto und 3 Noteneinträge."},
      {{3, 1, 3}, "Mit gelöscht werden 1 Dokument, 2 Fotos und 5 Noteneinträge."},  // a pupil named twice counts once
      {{4, 5000}, "Mit gelöscht werden 0 Dokumente, 0 Fotos und 0 Noteneinträge."},
  };
  // Worked cases: {1} gives 1 document, 1 photo and 3 grades. Adding 3 gives 5 grades and a second
  // photo, so pupil 3 has 2 grades and no documents. {2,3,9} counts only pupil 3's photo because
  // pupil 2's picture is empty. Ids 4 and 5000 contribute nothing, and zero takes the plural.
  for (const auto& fall : faelle) EXPECT_EQ(SchuelerLoeschUmfang(fall.ids), QString::fromUtf8(fall.umfang)) << fall.umfang;
  // An empty id list gives an empty string instead of a sentence with zeros.
  EXPECT_EQ(SchuelerLoeschUmfang({}), QString());
}

TEST_F(Deletion, LeaversAndTheShownPupils) {
  // The shown pupils without a search text: the hidden leavers are not among them.
  AbgaengerAUS = true;
  showPupils("Klasse: 5a");
  run("Schueler", [this](QDialog& d) {
    prompter.button(ui::mrCustom1);
    // This deletes only the three shown pupils of 5a; the hidden leavers stay. The log text keeps
    // its trailing space.
    press(d, "btDelSchuelerKlasse");
    EXPECT_EQ(child<QLabel>(d, "lbSchuelerAuswahl")->text(), "Alle ausgewählten Schüler (0)");
    EXPECT_EQ(lastLog(), "Löschen - ausgewählte Schüler ");
  });
  // Seven of the ten pupils remain.
  EXPECT_EQ(names("1"), "Dana,Emil,Frida,Gül,Hans,Ida,Jan");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID IN (1, 3)"), 0);

  showPupils();
  run("Schueler", [this](QDialog& d) {
    prompter.button(ui::mrCustom1);
    // Deleting the leavers removes two more pupils, leaving five. The remaining grades and
    // documents go with them.
    press(d, "btDELSchuelerAbgang");
    EXPECT_EQ(lastLog(), "Löschen - Alle Abgänger");
  });
  EXPECT_EQ(names("1"), "Dana,Emil,Frida,Gül,Hans");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung") + count("SELECT COUNT(*) FROM Dokumente"), 0);
}

TEST_F(Deletion, GradesByPupilSubjectAndHalfYear) {
  run("Notensammlung", [this](QDialog& d) {
    // One subject of the half-year, for every pupil.
    auto* fach = child<QComboBox>(d, "cbNotenFach");
    fach->setCurrentIndex(0);
    ASSERT_TRUE(enabled(d, "btDelNotensammlung"));
    prompter.button(ui::mrCustom1);
    press(d, "btDelNotensammlung");
    // The deleted subject disappears from the list, leaving MA as the only subject of the
    // half-year.
    EXPECT_EQ(fach->count(), 1);
    EXPECT_EQ(fach->itemText(0), "MA");
    EXPECT_EQ(lastLog(), "Löschen - Notensammlung DE");
  });
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE FachKZ = 'DE'"), 2);  // other half-years stay

  AbgaengerAUS = true;
  showPupils();
  run("Notensammlung", [this](QDialog& d) {
    prompter.button(ui::mrCustom1);
    press(d, "btDelNotenSchuelerAuswahl");  // the shown pupils' half-year: Ida is hidden
    EXPECT_EQ(lastLog(), "Löschen - Halbjahrsnoten Schülerauswahl");
  });
  // The one entry left in 2024/2 belongs to Ida, who was hidden and so not deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SJ = 2024 AND HJ = 2"), 1);

  run("Notensammlung", [this](QDialog& d) {
    prompter.button(ui::mrCustom1);
    // This deletes all grades of the shown pupils across every half-year; one entry survives.
    press(d, "btDeleteNotenSchuelerauswahlAlle");
    EXPECT_EQ(lastLog(), "Löschen - Alle Noten Schülerauswahl");
  });
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung"), 1);

  run("Notensammlung", [this](QDialog& d) {
    prompter.button(ui::mrCustom1);
    press(d, "btDELNotensammlungAlle");
    // With nothing left to delete, the button disables itself and the subject list empties.
    EXPECT_FALSE(enabled(d, "btDELNotensammlungAlle"));
    EXPECT_EQ(child<QComboBox>(d, "cbNotenFach")->count(), 0);
  });
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung"), 0);
  EXPECT_EQ(lastLog(), "Löschen - Komplette Notensammlung");
}

TEST_F(Deletion, DocumentsAndNotPromotedMarks) {
  run("Schueler", [this](QDialog& d) {
    prompter.button(ui::mrCustom2);  // "Abbrechen"
    press(d, "btDeleteDokumente");
    EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 3);
    // One confirmation is queued for each of the two presses that follow.
    prompter.button(ui::mrCustom1).button(ui::mrCustom1);
    press(d, "btDeleteDokumente");
    EXPECT_EQ(lastLog(), "Löschen - Dokumentensammlung");
    press(d, "btDeleteNV");
    EXPECT_EQ(lastLog(), "Löschen - Alle NV-Markierungen");
  });
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE NV = 1"), 0);
}

TEST_F(Deletion, EverythingOnlyAfterTheExactSentence) {
  const int settings = count("SELECT COUNT(*) FROM Einstellungen");
  run("Alles", [this](QDialog& d) {
    auto* satz = child<QLineEdit>(d, "eAllesLoeschen");
    satz->setText("ich will alles löschen");
    // Case matters: only the exact upper-case sentence enables the button.
    EXPECT_FALSE(enabled(d, "btAllesLoeschen"));
    satz->setText("ICH WILL ALLES LÖSCHEN");
    ASSERT_TRUE(enabled(d, "btAllesLoeschen"));
    prompter.button(ui::mrCancel);
    press(d, "btAllesLoeschen");
    // Cancelling the question clears the typed sentence, so it must be typed again before a second
    // attempt.
    EXPECT_TRUE(satz->text().isEmpty());
    EXPECT_FALSE(enabled(d, "btAllesLoeschen"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), 10);
    satz->setText("ICH WILL ALLES LÖSCHEN");
    prompter.button(ui::mrCustom1);
    press(d, "btAllesLoeschen");
    EXPECT_FALSE(enabled(d, "btDELSchuelerAktuell"));
  });
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler") + count("SELECT COUNT(*) FROM Notensammlung") +
                count("SELECT COUNT(*) FROM Dokumente"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen"), settings + 1);  // settings stay, one log line more
  EXPECT_EQ(logTexts(), QStringList({"Löschen - Alle Daten"}));
}

TEST_F(Deletion, AFailureMidwayLeavesTheFileAsItWas) {
  // The whole file is snapshotted so each failed run can be compared with it.
  const QString before = snapshot();
  prompter.allowLeftovers();
  // One failure is placed on pupil 9, the last id, and one on document 3, partway through the
  // deletion.
  for (const auto& [event, table, id] : {std::tuple{"BEFORE DELETE", "Schueler", 9}, std::tuple{"BEFORE DELETE", "Dokumente", 3}}) {
    // failAt installs a trigger named Fehler that raises an error at that row; it is dropped after
    // each case.
    failAt(event, table, id);
    // OK answers are queued for any messages the failure shows.
    for (int i = 0; i < 3; ++i) prompter.button(ui::mrOk);
    // The routine returns false and the snapshot matches, so none of the earlier deletes were
    // kept.
    EXPECT_FALSE(LoescheSchueler({1, 2, 3, 9}, "Löschen - Test"));
    EXPECT_EQ(snapshot(), before);
    exec("DROP TRIGGER Fehler");
  }
  // Deleting everything is one transaction as well.
  failAt("BEFORE DELETE", "Dokumente", 3);  // Ida's document
  for (int i = 0; i < 3; ++i) prompter.button(ui::mrOk);
  EXPECT_FALSE(LoescheAlleDaten("Löschen - Alle Daten"));
  EXPECT_EQ(snapshot(), before);
  EXPECT_TRUE(prompter.anyContains("Es wurde nichts verändert."));
  // After the rollback, no transaction is left open on the connection.
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
}

TEST_F(Deletion, TwoDeletionsInOneMinuteLeaveTwoLogLines) {
  EXPECT_TRUE(LoescheNoten(2024, 2, "DE", {}, true, "Löschen - Notensammlung DE"));
  EXPECT_TRUE(LoescheNoten(2024, 2, "MA", {}, true, "Löschen - Notensammlung MA"));
  // Two deletions made right after each other keep two separate log lines, not one merged line.
  EXPECT_EQ(logTexts(), QStringList({"Löschen - Notensammlung DE", "Löschen - Notensammlung MA"}));
}

TEST_F(Deletion, ReadOnlyRefusesBeforeTheWindowOpens) {
  klProg->ReadOnly = true;
  // This answers the refusal message. The window is never shown, as the modal count of 0 confirms.
  prompter.button(ui::mrOk);
  TfrmDatenLoeschen frm;
  EXPECT_FALSE(frm.Execute("Schueler", QString(), 0, QString()));
  EXPECT_EQ(prompter.count("modal"), 0);
  // The routines refuse on their own as well.
  prompter.button(ui::mrOk);
  // The routine refuses read-only mode even when called directly, and all ten pupils remain.
  EXPECT_FALSE(LoescheAlleDaten("Löschen - Alle Daten"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), 10);
  klProg->ReadOnly = false;
}
