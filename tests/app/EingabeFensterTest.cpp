// Every window that writes a kind of value checks it with the one check of that kind: each table
// below types wrong, unusual and good values into the windows that take the kind and looks at what
// was said and what the file holds afterwards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QTableWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <memory>
#include <optional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "windows/grades/fDLGFaecher.h"
#include "platform/sys/Clock.h"
#include "platform/ui/EditGrid.h"
#include "school/KLSchuelerdatenUpdate.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "school/fVSVersetzung.h"
#include "school/klSchuleSchule.h"
#include "windows/school/fDatenblatt.h"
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

// One range of year levels, 1 to 13, whatever window a level is typed into; a refused one is not
// shortened to a level either ("99" is not "9").
TEST_F(EingabeFenster, YearLevelsHaveOneRangeInEveryWindow) {
  const struct {
    const char* getippt;
    const char* stufe;  // stored; nullptr when refused
  } faelle[] = {{"99", nullptr}, {"0", nullptr},  {"14", nullptr}, {"abc", nullptr}, {"-3", nullptr},
                {"7", "7"},      {" 13 ", "13"}, {"1", "1"},      {"07", "7"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.getippt);
    const bool gut = f.stufe != nullptr;
    // The data sheet.
    const QString vorher = wert("Stufe");
    EXPECT_EQ(datenblatt("cbStufe", f.getippt, gut ? Antwort::Keine : Antwort::Ablehnung), gut);
    EXPECT_EQ(wert("Stufe"), gut ? QString(f.stufe) : vorher);
    if (!gut) { EXPECT_TRUE(prompter.last().content.contains("keine Jahrgangsstufe von 1 bis 13")); }
    // The bulk update.
    QVariant neu;
    const QString fehler = SchuelerdatenWert("Jahrgangsstufe", f.getippt, neu);
    EXPECT_EQ(fehler.isEmpty(), gut) << fehler.toStdString();
    if (gut) { EXPECT_EQ(neu.toString(), f.stufe); }
    if (!gut) { EXPECT_TRUE(fehler.contains("keine Jahrgangsstufe von 1 bis 13")) << fehler.toStdString(); }
    // The promotion's new year level of class 5a (proposed: 6, the school ending with level 13).
    klSchule->StufeBis = 13;
    TfrmVSVersetzung frm;
    frm.LoadKlassen();
    QTableWidgetItem* zelle = nullptr;
    for (int r = 0; r < frm.sg->rowCount(); ++r)
      if (frm.sg->item(r, TfrmVSVersetzung::colKlasse)->text() == "5a") zelle = frm.sg->item(r, TfrmVSVersetzung::colNeuStufe);
    ASSERT_NE(zelle, nullptr);
    EXPECT_EQ(zelle->text(), "6");
    antworten(gut ? Antwort::Keine : Antwort::Ablehnung);
    const int gezeigt = prompter.count();
    zelle->setText(f.getippt);
    EXPECT_EQ(zelle->text(), gut ? QString(f.stufe) : QString("6"));
    EXPECT_EQ(prompter.count(), gezeigt + (gut ? 0 : 1));
    if (!gut) { EXPECT_TRUE(prompter.last().content.contains("keine Jahrgangsstufe von 1 bis 13")); }
  }
}

// After a refusal or a "Nein" the focus is back in the field, its text selected, to be typed again:
// not in the field Tab went to, where a corrected value would be saved unchecked.
TEST_F(EingabeFenster, ARefusedOrDeclinedValueKeepsTheFocusInItsField) {
  const struct {
    const char* control;
    const char* getippt;
    Antwort antwort;
  } faelle[] = {{"edEMail", "lina@@x", Antwort::Ablehnung},
                {"edSNR", "12", Antwort::Nein},
                {"edGeburtsdatum", "31.02.2019", Antwort::Ablehnung},
                {"cbStufe", "99", Antwort::Ablehnung},
                {"cbReligion", "XYZ", Antwort::Enter}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.control);
    ASSERT_TRUE(dmData->tbSchueler.locate("ID", 1));
    TfrmDatenblatt frm;
    prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
    frm.execute();
    frm.show();
    QApplication::setActiveWindow(&frm);
    QWidget* feld = child<QWidget>(frm, f.control);
    auto* combo = qobject_cast<QComboBox*>(feld);
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(feld);
    ASSERT_NE(edit, nullptr);
    feld->setFocus();
    QCoreApplication::processEvents();
    edit->selectAll();
    edit->insert(f.getippt);
    antworten(f.antwort);
    const int vorher = prompter.count();
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(edit, &tab);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompter.count(), vorher + 1);
    QWidget* fokus = QApplication::focusWidget();
    EXPECT_TRUE(fokus == feld || fokus == edit) << (fokus ? fokus->objectName().toStdString() : "kein Fokus");
    EXPECT_EQ(edit->text(), f.getippt);
    EXPECT_EQ(edit->selectedText(), f.getippt);
    child<QToolButton>(frm, "nbCancel")->click();
    frm.hide();
  }
  EXPECT_EQ(wert("EMail"), "lina@example.org");
  EXPECT_EQ(wert("SNR"), "11");
}

// A pasted name longer than its column is cut, and that is said.
TEST_F(EingabeFenster, ACutPastedNameIsSaid) {
  EXPECT_TRUE(dmData->tbSchueler.locate("ID", 1));
  TfrmDatenblatt frm;
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  frm.execute();
  auto* name = child<QLineEdit>(frm, "edName");
  const QString lang = QString("Abcdefghij").repeated(50);  // 500 characters
  prompter.button(ui::mrOk);
  const int vorher = prompter.count();
  name->selectAll();
  name->insert(lang);
  QCoreApplication::processEvents();
  EXPECT_EQ(name->text(), lang.left(60));
  ASSERT_EQ(prompter.count(), vorher + 1);
  EXPECT_TRUE(prompter.last().content.contains("höchstens 60 Zeichen")) << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  // Said once for the record shown, not for every further key.
  name->insert("x");
  QCoreApplication::processEvents();
  EXPECT_EQ(prompter.count(), vorher + 1);
  child<QToolButton>(frm, "nbCancel")->click();
}

}  // namespace
