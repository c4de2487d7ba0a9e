// Every window and import that writes many pupils at once leaves a stored value as it is when the new
// value is empty (or only blanks), unless the user chose to delete by name. One table over all of them,
// on one pupil whose fields and grade entry are filled.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "exchange/KLNotenImport.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "grades/fNotensammlungEintragAlleDaten.h"
#include "school/KLSchuelerdatenUpdate.h"
#include "school/KLVersetzung.h"
#include "tests/exchange/AustauschFixture.h"
#include "tests/support/Widgets.h"

namespace {

using test::child;

// Fixture that gives Anna a school form and town and opens the pupil table, so every writer in the
// test below starts from one known stored state.
class LeereWerte : public test::AustauschFixture {
 protected:
  void SetUp() override {
    AustauschFixture::SetUp();
    seed();
    // What the table checks: Anna's school form, town and her German entry of 2023/1.
    ASSERT_TRUE(dmData->DBConnection.exec(QString("UPDATE Schueler SET Schulform='GY', Ort='Bonn' WHERE ID=%1").arg(anna)));
    // The dataset is closed and bound again to the fixture's connection before it opens, so it
    // reads the same database the update just changed.
    db::Dataset& tb = dmData->tbSchueler;
    tb.close();
    tb.setConnection(&dmData->DBConnection);
    tb.setTable(QStringLiteral("Schueler"));
    ASSERT_TRUE(tb.open());
  }
  void TearDown() override {
    dmData->tbSchueler.close();
    AustauschFixture::TearDown();
  }
  // Joins the six checked values with "|". A NULL in any of them makes the whole string NULL, and
  // a missing German entry for 2023/1 yields no row, so a blanked or lost value fails the
  // comparison either way.
  QString gespeichert() {
    return scalar(QString("SELECT s.Schulform || '|' || s.Ort || '|' || n.Note || '|' || n.Text || '|' || n.Kurs || '|' || "
                          "n.Lehrer FROM Schueler s JOIN Notensammlung n ON n.SID = s.ID AND n.SJ = 2023 AND n.HJ = 1 AND "
                          "n.FachKZ = 'DE' WHERE s.ID = %1")
                      .arg(anna))
        .toString();
  }
};

TEST_F(LeereWerte, NoWriterOfManyRowsBlanksAStoredValue) {
  // School form and town as SetUp set them, then grade, text, course and teacher of the German
  // entry.
  const QString vorher = "GY|Bonn|2|Liest gern.|E|KL";
  ASSERT_EQ(gespeichert(), vorher);
  // Each case pairs the window's name, used as the failure message, with a writer that runs once.
  // All cases share Anna's row, so each check also shows that no earlier case changed it.
  const struct {
    const char* fenster;
    std::function<void()> schreiben;
  } faelle[] = {
      {"Versetzung ohne neue Schulform",
       [&] {
         // Both an empty string and a string of blanks are tried as the new school form.
         for (const char* leer : {"", "  "})
           EXPECT_TRUE(VersetzungAusfuehren({TVersetzungZeile{"7a", "7a", "7", leer, true, false}}, QDate(2024, 7, 15)));
       }},
      {"Schülerstammdaten ändern mit leerem Wert",
       [&] {
         for (const char* feld : {"Ort", "Schulform"}) {
           // The OK button is queued for the message box that asks for a value; the update must
           // then return -1 without writing.
           prompter.button(ui::mrOk);
           EXPECT_EQ(SchuelerdatenUpdate(feld, "  "), -1) << feld;
           EXPECT_TRUE(prompter.last().content.contains("Bitte geben Sie den Wert ein")) << feld;
         }
       }},
      {"Eintrag für alle mit leerem Wert, Frage mit Enter beantwortet",
       [&] {
         TfrmNotensammlungEintragAlleDaten dlg;
         dlg.lbTitel->setText("Feld: Note");
         // The modal handler types one blank and clicks OK, and prompter.enter answers the
         // following question with Enter. execute must return false and leave wert untouched.
         prompter.modal([](QDialog& d) {
           child<QLineEdit>(d, "eEintrag")->setText(" ");
           child<QPushButton>(d, "btOK")->click();
           return d.result();
         });
         prompter.enter();
         QString wert = "unverändert";
         EXPECT_FALSE(dlg.execute(wert, 2));
         EXPECT_EQ(wert, "unverändert");
       }},
      {"Schülerimport mit leeren Zellen",
       [&] {
         TSchuelerImportStaging staging;
         ASSERT_TRUE(staging.Create());
         TSchuelerImportZeile z;
         z.setValue("Name", "Muster");
         z.setValue("Vorname", "Anna");
         z.setValue("Geburtsdatum", QDate(2012, 3, 4));
         z.setValue("Ort", "");
         z.setValue("Schulform", "   ");
         ASSERT_TRUE(staging.AddRow(z));
         // Row 1 is taken over; Anna counts either as unchanged or as refused, and neither outcome
         // may blank a stored field.
         const TSchuelerImportErgebnis e = SchuelerImportUebernehmen(staging, {1});
         // Found, and with nothing but empty cells unchanged.
         EXPECT_EQ(e.Unveraendert + int(e.Abgelehnt.size()), 1);
         staging.Remove();
       }},
      {"Notenimport mit leerer Note, leerem Text und leerem Kurs",
       [&] {
         TNotenStaging staging;
         ASSERT_TRUE(staging.create());
         TNotenZeile z;
         z.Name = "Muster";
         z.Vorname = "Anna";
         z.Geburtsdatum = QDate(2012, 3, 4);
         z.SJ = 2023;
         z.HJ = 1;
         z.FachKZ = "DE";
         z.Anmerkung = "neu";  // one value to take, the others left empty
         z.Text = " ";
         ASSERT_TRUE(staging.add(z));
         TNotenUebernahme t;
         EXPECT_TRUE(t.Uebernehmen(staging, 1)) << t.Grund.toStdString();
         // Only Anmerkung is expected to change, so the row was taken while its blank text and
         // empty grade and course were skipped.
         EXPECT_EQ(scalar(QString("SELECT Anmerkung FROM Notensammlung WHERE SID=%1 AND SJ=2023 AND HJ=1 AND FachKZ='DE'")
                              .arg(anna))
                       .toString(),
                   "neu");
         staging.remove();
       }},
      {"Datenaustausch und Kladdedatei mit leeren Werten",
       [&] {
         const QString datei = schreiben("leer.klwdat", "", atSchueler | atNotensammlung);
         {
           db::Connection c;
           ASSERT_TRUE(c.open(datei, QString()));
           // The exchange file is written from the current data, and its values are then blanked
           // directly, including a NULL text, before it is read back with every part.
           ASSERT_TRUE(c.exec("UPDATE Schueler SET Ort = '', Schulform = '  '"));
           ASSERT_TRUE(c.exec("UPDATE Notensammlung SET Note = '', Text = NULL, Kurs = ' ', Lehrer = ''"));
         }
         const TAustauschErgebnis r = lesen(datei, QString(), alles());
         EXPECT_TRUE(r.ok());
       }},
  };
  // Cases run in table order against the same row; the message names the case after which the
  // stored values differed.
  for (const auto& f : faelle) {
    f.schreiben();
    EXPECT_EQ(gespeichert(), vorher) << f.fenster;
  }
}

}  // namespace
