// Every window that writes a kind of value checks it with the one check of that kind: each table
// below types wrong, unusual and good values into the windows that take the kind and looks at what
// was said and what the file holds afterwards.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <optional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "grades/windows/fDLGFaecher.h"
#include "platform/sys/Clock.h"
#include "platform/ui/EditGrid.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "school/windows/fDatenblatt.h"
#include "tests/core/DataFixture.h"
#include "texts/KLTextbau.h"
#include "texts/fTBEditEx.h"

namespace {

using test::child;

// What the user answers: a refusal is acknowledged, a question answered; nothing when nothing is shown.
enum class Antwort { Keine, Ablehnung, Ja, Nein, Enter };

class EingabeFenster : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    sys::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
    SchuelerRO = false;
    exec("INSERT INTO Schueler (ID, SNR, Name, Vorname, Geschlecht, Geburtsdatum, Klasse, EMail, EB1EMail) VALUES "
         "(1, 11, 'Beck', 'Lina', 'W', '2012-03-04', '5a', 'lina@example.org', 'eltern@example.org'), "
         "(2, 12, 'Adler', 'Ben', 'M', '2011-11-30', '6b', NULL, NULL)");
    dmData->tbSchueler.refresh();
  }
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }
  QString wert(const QString& spalte) {
    return scalar("SELECT IFNULL(" + spalte + ", '') FROM Schueler WHERE ID = 1").toString();
  }

  void antworten(Antwort a) {
    switch (a) {
      case Antwort::Keine: break;
      case Antwort::Ablehnung: prompter.button(ui::mrOk); break;
      case Antwort::Ja: prompter.button(ui::mrYes); break;
      case Antwort::Nein: prompter.button(ui::mrNo); break;
      case Antwort::Enter: prompter.enter(); break;
    }
  }
  // What was shown for the answer: a warning for a refusal, a question with "Nein" as default.
  void gezeigt(Antwort a, int vorher, const QString& getippt) {
    if (a == Antwort::Keine) {
      EXPECT_EQ(prompter.count(), vorher);
      return;
    }
    ASSERT_EQ(prompter.count(), vorher + 1);
    EXPECT_TRUE(prompter.last().content.contains(getippt.trimmed())) << prompter.last().content.toStdString();
    if (a == Antwort::Ablehnung) {
      EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    } else {
      EXPECT_EQ(prompter.last().icon, ui::Icon::Question);
      EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
    }
  }

  // Types into a control of the data sheet on pupil 1 and saves the row as its save button does; true
  // when the row was saved.
  bool datenblatt(const char* control, const QString& text, Antwort a) {
    EXPECT_TRUE(dmData->tbSchueler.locate("ID", 1));
    TfrmDatenblatt frm;
    prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
    frm.execute();
    QWidget* w = child<QWidget>(frm, control);
    if (auto* edit = qobject_cast<QLineEdit*>(w))
      edit->setText(text);
    else
      qobject_cast<QComboBox*>(w)->setCurrentText(text);
    antworten(a);
    const int vorher = prompter.count();
    child<QToolButton>(frm, "nbPost")->click();
    gezeigt(a, vorher, text);
    const bool gespeichert = dmData->tbSchueler.state() == db::Dataset::State::Browse;
    if (!gespeichert) {
      EXPECT_EQ(child<QLineEdit>(frm, "edName")->text(), "Beck");
      // Not lost: the typed text stays in its field until it is changed or the edit cancelled.
      if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        EXPECT_EQ(edit->text(), text);
      }
      child<QToolButton>(frm, "nbCancel")->click();
    }
    return gespeichert;
  }

  // The same in the guardians window, closed with its button.
  bool erziehungsberechtigte(const char* control, const QString& text, Antwort a) {
    EXPECT_TRUE(dmData->tbSchueler.locate("ID", 1));
    bool geschlossen = false;
    prompter.modal([&](QDialog& d) {
      child<QLineEdit>(d, control)->setText(text);
      antworten(a);
      const int vorher = prompter.count();
      child<QPushButton>(d, "btSchliessen")->click();
      gezeigt(a, vorher, text);
      geschlossen = d.result() == QDialog::Accepted;
      if (!geschlossen) d.reject();
      return d.result();
    });
    TfrmDatenErziehungsberechtigte frm;
    frm.execute();
    if (dmData->tbSchueler.state() != db::Dataset::State::Browse && !dmData->tbSchueler.post()) dmData->tbSchueler.cancel();
    return geschlossen;
  }
};

struct Fall {
  const char* control;
  QString spalte;
  QString getippt;
  Antwort antwort;
  QString gespeichert;  // the column's value afterwards
};

void pruefeFaelle(EingabeFenster& t, const std::function<bool(const char*, const QString&, Antwort)>& fenster,
                  const std::function<QString(const QString&)>& wert, std::initializer_list<Fall> faelle) {
  for (const Fall& f : faelle) {
    SCOPED_TRACE(std::string(f.control) + " " + f.getippt.toStdString());
    const QString vorher = wert(f.spalte);
    const bool gespeichert = fenster(f.control, f.getippt, f.antwort);
    EXPECT_EQ(gespeichert, f.antwort == Antwort::Keine || f.antwort == Antwort::Ja);
    EXPECT_EQ(wert(f.spalte), gespeichert ? f.gespeichert : vorher);
  }
  (void)t;
}

TEST_F(EingabeFenster, TheDataSheetChecksEveryKindOfValue) {
  const auto blatt = [this](const char* c, const QString& t, Antwort a) { return datenblatt(c, t, a); };
  const auto spalte = [this](const QString& s) { return wert(s); };
  pruefeFaelle(*this, blatt, spalte,
               {
                   // birth date: a date, not in the future
                   {"edGeburtsdatum", "Geburtsdatum", "31.02.2019", Antwort::Ablehnung, {}},
                   {"edGeburtsdatum", "Geburtsdatum", "00.00.0000", Antwort::Ablehnung, {}},
                   {"edGeburtsdatum", "Geburtsdatum", "01.01.2100", Antwort::Ablehnung, {}},
                   {"edGeburtsdatum", "Geburtsdatum", "01.01.1910", Antwort::Enter, {}},
                   {"edGeburtsdatum", "Geburtsdatum", "5.3.2012", Antwort::Keine, "2012-03-05"},
                   // other dates
                   {"edZugangdatum", "Zugangdatum", "abc", Antwort::Ablehnung, {}},
                   {"edZugangdatum", "Zugangdatum", "01.08.2099", Antwort::Nein, {}},
                   {"edZugangdatum", "Zugangdatum", "1.8.2022", Antwort::Keine, "2022-08-01"},
                   // year
                   {"edEinschuljahr", "Einschuljahr", "20x2", Antwort::Ablehnung, {}},
                   {"edEinschuljahr", "Einschuljahr", "1960", Antwort::Enter, {}},
                   {"edEinschuljahr", "Einschuljahr", "2018", Antwort::Keine, "2018"},
                   // e-mail; postcode and telephone stay free text
                   {"edEMail", "EMail", "lina@@", Antwort::Ablehnung, {}},
                   {"edEMail", "EMail", "keine mail at all", Antwort::Ablehnung, {}},
                   {"edEMail", "EMail", "lina.beck@schule.de", Antwort::Keine, "lina.beck@schule.de"},
                   {"edPLZ", "PLZ", "SW1A 1AA", Antwort::Keine, "SW1A 1AA"},
                   {"edTelefon", "Telefon", "+44 (0)20 7946-0958 ab 14 Uhr", Antwort::Keine, "+44 (0)20 7946-0958 ab 14 Uhr"},
                   // pupil number: a number, asked when another pupil has it
                   {"edSNR", "SNR", "abc", Antwort::Ablehnung, {}},
                   {"edSNR", "SNR", "12", Antwort::Enter, {}},
                   {"edSNR", "SNR", "12", Antwort::Ja, "12"},
                   {"edSNR", "SNR", "13", Antwort::Keine, "13"},
                   // year level of the list
                   {"cbStufe", "Stufe", "99", Antwort::Ablehnung, {}},
                   // codes of selection lists: asked, "Ja" takes the code into the list
                   {"cbReligion", "Religion", "XYZ", Antwort::Nein, {}},
                   {"cbReligion", "Religion", "XYZ", Antwort::Ja, "XYZ"},
                   {"edFremdsprachen", "Fremdsprachen", "QQ", Antwort::Enter, {}},
                   {"edMuttersprache", "Muttersprache", "QQ", Antwort::Ja, "QQ"},
               });
  QStringList konfessionen;
  klOptions->AuswahldatenSetStringsKZ(konfessionen, "KONFESSION", "<Kein Leerstring>");
  EXPECT_TRUE(konfessionen.contains("XYZ"));
  QStringList sprachen;
  klOptions->AuswahldatenSetStringsKZ(sprachen, "FS", "<Kein Leerstring>");
  EXPECT_FALSE(sprachen.contains("QQ"));
}

TEST_F(EingabeFenster, TheGuardiansWindowChecksTheirAddresses) {
  const auto fenster = [this](const char* c, const QString& t, Antwort a) { return erziehungsberechtigte(c, t, a); };
  const auto spalte = [this](const QString& s) { return wert(s); };
  pruefeFaelle(*this, fenster, spalte,
               {
                   {"edEB1EMail", "EB1EMail", "lina@@", Antwort::Ablehnung, {}},
                   {"edEB2EMail", "EB2EMail", "keine mail at all", Antwort::Ablehnung, {}},
                   {"edEB2EMail", "EB2EMail", "mutter@example.org", Antwort::Keine, "mutter@example.org"},
                   {"edEB1Telefon", "EB1Telefon", "0049 511 / 123", Antwort::Keine, "0049 511 / 123"},
               });
}

// Numbers of the subject list and the text-module editor.
TEST_F(EingabeFenster, SubjectWeightsAndCollectionNumbersAreNumbers) {
  const auto gewicht = [this](const QString& text, Antwort a) {
    const QString vorher = scalar("SELECT Wertung FROM Faecher WHERE Name = 'DE'").toString();
    prompter.modal([&](QDialog& d) {
      auto* grid = child<ui::EditGrid>(d, "sgDaten");
      grid->item(0, TfrmDLGFaecher::colGW)->setText(text);
      antworten(a);
      const int vor = prompter.count();
      child<QPushButton>(d, "btnClose")->click();
      gezeigt(a, vor, text);
      if (d.result() == 0) {
        EXPECT_EQ(grid->currentColumn(), TfrmDLGFaecher::colGW);
        grid->item(0, TfrmDLGFaecher::colGW)->setText(vorher);
        child<QPushButton>(d, "btnClose")->click();
      }
      return d.result();
    });
    TfrmDLGFaecher().execute();
    return scalar("SELECT Wertung FROM Faecher WHERE Name = 'DE'").toString();
  };
  const QString vorher = scalar("SELECT Wertung FROM Faecher WHERE Name = 'DE'").toString();
  for (const QString& falsch : {QString("abc"), QString("-3"), QString("2,5")}) {
    SCOPED_TRACE(falsch.toStdString());
    EXPECT_EQ(gewicht(falsch, Antwort::Ablehnung), vorher);
  }
  EXPECT_EQ(gewicht("2", Antwort::Keine), "2");

  const auto sammlung = [this](const QString& text, Antwort a) {
    prompter.modal([&](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBEditEx&>(d);
      f.edCode->setText("ZZQ1");
      f.edSammlungID->setText(text);
      antworten(a);
      const int vor = prompter.count();
      f.btnSpeichern->click();
      gezeigt(a, vor, text);
      if (f.result() != QDialog::Accepted) f.btnAbbrechen->click();
      return f.result();
    });
    return klTextbausteine->DLGTBNewFromText("AV", "Ein Satz", "Deutsch", 2, false);
  };
  const int module = scalar("SELECT COUNT(*) FROM Textbausteine").toInt();
  for (const QString& falsch : {QString("abc"), QString("0"), QString("10000")}) {
    SCOPED_TRACE(falsch.toStdString());
    EXPECT_FALSE(sammlung(falsch, Antwort::Ablehnung));
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine").toInt(), module);
  EXPECT_TRUE(sammlung("3", Antwort::Keine));
  EXPECT_EQ(scalar("SELECT SammlungID FROM Textbausteine WHERE KZ = 'ZZQ1'").toInt(), 3);
}

// A name far longer than its column: the sheet keeps its size, shows it shortened with the whole
// name as hint, and an entry takes no more than the column holds.
TEST_F(EingabeFenster, ALongNameNeitherWidensTheSheetNorOverflowsItsColumn) {
  const QString lang = QString("Sehrlangername").repeated(36);  // 504 characters
  exec("UPDATE Schueler SET Name = '" + lang + "' WHERE ID = 1");
  dmData->tbSchueler.refresh();
  EXPECT_TRUE(dmData->tbSchueler.locate("ID", 1));
  TfrmDatenblatt frm;
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  frm.execute();
  frm.adjustSize();
  EXPECT_LT(frm.sizeHint().width(), 1000);
  EXPECT_LT(frm.minimumSizeHint().width(), 1000);
  auto* kopf = child<QLabel>(frm, "lbName");
  EXPECT_LT(kopf->text().size(), lang.size());
  EXPECT_TRUE(kopf->toolTip().contains(lang));
  auto* name = child<QLineEdit>(frm, "edName");
  EXPECT_EQ(name->maxLength(), 60);
  const QString neu = QString("Anders").repeated(20);
  name->setText(neu);
  EXPECT_EQ(name->text(), neu.left(60));
  child<QToolButton>(frm, "nbPost")->click();
  EXPECT_EQ(wert("Name"), neu.left(60));
}

}  // namespace
