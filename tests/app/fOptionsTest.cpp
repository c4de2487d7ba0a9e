// The options window on a real encrypted data file, driven as the user would through the prompt seam.
#include "app/fOptions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QThread>
#include <QComboBox>
#include <QApplication>
#include <QKeyEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/KLDB.h"
#include "core/KLSystem.h"
#include "platform/db/Connection.h"
#include "platform/sys/Clock.h"
#include "platform/sys/LongStep.h"
#include "platform/sys/PasswordHash.h"
#include "platform/sys/UseLock.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/KeyRules.h"
#include "platform/ui/Repainting.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/MitZwischenschritt.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/OtherMachine.h"
#include "tests/support/QueryResults.h"
#include "tests/support/UnfriendlyData.h"

namespace {

using test::typePassword;
using test::child;
using Handler = std::function<int(QDialog&)>;

const char* const kCheckBoxes[] = {"cbZusatzfunktionenAUS", "cbDokumenteAUS",          "cbSchuldatenAUS",
                                   "cbSchuelerReadOnly",    "cbVornotenAUS",           "cbPrintAdminOnly",
                                   "cbNotenAlsText",        "cbDNotenAlsText",         "eAutoEntwertungLeerfelder",
                                   "eAutoTextEndeZeichen"};
const char* const kComboBoxes[] = {"cbSchuljahr",         "cbHalbjahr",          "cbBundesland",
                                   "cbNotenformat",       "eEntwertungszeichenNote", "eEntwertungszeichenText",
                                   "eEntwertungszeichen", "eTextEndezeichen"};

int schliessen(QDialog& d) {
  child<QPushButton>(d, "btnSchliessen")->click();
  return d.result();
}

// The window's close box: after changes it asks first (the test gives the answer).
int schliessfeld(QDialog& d) {
  d.close();
  return d.result();
}

QTableWidget* grid(QDialog& d, const char* name) { return child<QTableWidget>(d, name); }
QString cell(QDialog& d, const char* name, int row) { return grid(d, name)->item(row, 1)->text(); }
// Types into a cell as the user does: the cell's check runs when the text is taken.
void type(QDialog& d, const char* name, int row, const QString& text) { grid(d, name)->item(row, 1)->setText(text); }

void choose(QDialog& d, const char* name, const QString& text) {
  auto* box = child<QComboBox>(d, name);
  const int i = box->findText(text);
  ASSERT_GE(i, 0) << name << " " << text.toStdString();
  box->setCurrentIndex(i);
}

// Every value the pages show, one line each, to compare two openings of the window.
QStringList shownValues(QDialog& d) {
  QStringList values;
  for (const char* name : kCheckBoxes) values << QString("%1=%2").arg(name).arg(child<QCheckBox>(d, name)->isChecked());
  for (const char* name : kComboBoxes) values << QString("%1=%2").arg(name, child<QComboBox>(d, name)->currentText());
  for (const char* name : {"edDatZeugnisausgabe", "edSchulformen"})
    values << QString("%1=%2").arg(name, child<QLineEdit>(d, name)->text());
  for (const char* name : {"lbZeugnisausgabeTag", "lbLand"}) values << QString("%1=%2").arg(name, child<QLabel>(d, name)->text());
  for (const char* name : {"sgDaten", "sgSchuldaten"})
    for (int r = 0; r < grid(d, name)->rowCount(); ++r) values << QString("%1[%2]=%3").arg(name).arg(r).arg(cell(d, name, r));
  values << "eBemerkungen=" + child<QPlainTextEdit>(d, "eBemerkungen")->toPlainText();
  return values;
}

// Types a new password twice into the new-password dialog and saves it.
Handler newPassword(const QString& password, const QString& title) {
  return [=](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmKLKennwortChange");
    EXPECT_EQ(child<QLabel>(d, "lbTitle")->text(), title);
    EXPECT_EQ(child<QLabel>(d, "lbDataBase")->text(), "schule.klwkd");
    child<QLineEdit>(d, "edPassword")->setText(password);
    child<QLineEdit>(d, "edPasswordWDH")->setText(password);
    child<QPushButton>(d, "btnSpeichern")->click();
    return d.result();
  };
}

bool opensWith(const QString& file, const QString& key) {
  db::Connection c;
  return c.open(file, key, false);
}

class OptionsWindow : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    file = dir.file("schule.klwkd");
    create(file, "geheim");
  }

  // Runs the window on page ABereich; the handler is the user.
  bool run(const Handler& handler, const QString& bereich = {}) {
    prompter.modal(handler);
    TfrmOptions frm;
    return frm.execute(bereich);
  }
  // The value of a setting of the open file, as text.
  QString stored(const QString& kategorie, const QString& name, const QString& column = "VS") {
    db::Query q(&dmData->DBConnection, "SELECT " + column + " FROM Einstellungen WHERE Kategorie = :K AND Name = :N");
    q.setParam("K", kategorie);
    q.setParam("N", name);
    return q.open() && !q.eof() ? q.valueAt(0).toString() : QString("<keine>");
  }
  int logged(const QString& text) {
    db::Query q(&dmData->DBConnection, "SELECT count(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' AND VS = :T");
    q.setParam("T", text);
    return q.open() ? q.valueAt(0).toInt() : -1;
  }
  // Every row of the settings table, to see that nothing was written.
  QStringList allSettings() {
    db::Query q(&dmData->DBConnection, "SELECT * FROM Einstellungen ORDER BY ID");
    return test::joinedRows(q);
  }
  void ok(int times = 1) {
    for (int i = 0; i < times; ++i) prompter.button(ui::mrOk);
  }
  // The backup chosen and restored: the question answered "Wiederherstellen", the end told.
  void restoreConfirmed(const QString& backup) {
    run([&](QDialog& d) {
      prompter.file(backup).button(ui::mrCustom1);
      ok();
      child<QPushButton>(d, "btDataRestore")->click();
      EXPECT_TRUE(prompter.last().content.startsWith("Wiederherstellung ausgeführt")) << prompter.last().content.toStdString();
      return schliessfeld(d);
    });
  }

  QString file;
};

}  // namespace

// ---- pages

TEST_F(OptionsWindow, TheAreaChoosesThePage) {
  const std::pair<QString, QString> cases[] = {
      {"Programmeinstellungen", "tbsProgramm"}, {"Druckeinstellungen", "tbsProgramm"}, {"Schuljahr", "tbsSchuljahr"},
      {"Schuldaten", "tbsSchule"},              {"Auswahldaten", "tbsAuswahldaten"},   {"", "tbsSchuljahr"},
      {"Sonstwas", "tbsSchuljahr"}};
  for (const auto& [bereich, page] : cases) {
    QString shown;
    EXPECT_FALSE(run(
        [&](QDialog& d) {
          shown = child<QTabWidget>(d, "pgcOptions")->currentWidget()->objectName();
          EXPECT_EQ(d.windowTitle(), "Schuldaten und Programmeinstellungen");
          EXPECT_EQ(child<QLabel>(d, "lbDateiname")->text(), QDir::toNativeSeparators(file));
          return schliessfeld(d);
        },
        bereich));
    EXPECT_EQ(shown, page) << bereich.toStdString();
  }
}

TEST_F(OptionsWindow, EveryPageIsStoredAndShownAgainAfterReopening) {
  QStringList before;
  QString schulformen;
  const QString sqlText = "O'Brien\"; DROP TABLE Einstellungen; --";
  EXPECT_TRUE(run([&](QDialog& d) {
    // School year: another half-year shows its own dates, here the default issue date of its state.
    choose(d, "cbSchuljahr", "2023/2024");
    choose(d, "cbHalbjahr", "2. Halbjahr");
    EXPECT_EQ(child<QLineEdit>(d, "edDatZeugnisausgabe")->text(), "24.06.2024");
    child<QLineEdit>(d, "edDatZeugnisausgabe")->setText("3.7.2024");
    EXPECT_EQ(child<QLabel>(d, "lbZeugnisausgabeTag")->text(), "Mittwoch");
    child<QLineEdit>(d, "edDatZeugnisausgabe")->setText("03.07.2024");  // as the next opening shows it
    type(d, "sgDaten", 0, "1.7.2024");
    type(d, "sgDaten", 2, "19072024");
    type(d, "sgDaten", 3, "5.8.2024");
    type(d, "sgDaten", 4, "nach Vereinbarung");
    EXPECT_EQ(cell(d, "sgDaten", 0), "01.07.2024");
    EXPECT_EQ(cell(d, "sgDaten", 2), "19.07.2024");

    // School data, with a text that looks like SQL.
    choose(d, "cbBundesland", "HE");
    EXPECT_EQ(child<QLabel>(d, "lbLand")->text(), "Hessen");
    prompter.modal([&](QDialog& pick) {
      EXPECT_EQ(pick.objectName(), "frmDLGAuswahldatenDBSelect");
      child<QPushButton>(pick, "btnAlle")->click();
      child<QPushButton>(pick, "btnOK")->click();
      return pick.result();
    });
    child<QToolButton>(d, "btAuswahlSchulform")->click();
    schulformen = child<QLineEdit>(d, "edSchulformen")->text();
    EXPECT_EQ(grid(d, "sgSchuldaten")->styleSheet(), ui::gridScrollBarStyle());  // a dark handle where the view stands
    type(d, "sgSchuldaten", 0, "12345");
    type(d, "sgSchuldaten", 1, "Schule am Teich");
    type(d, "sgSchuldaten", 2, sqlText);
    type(d, "sgSchuldaten", 6, "Kassel");
    type(d, "sgSchuldaten", 13, "Stadt Kassel");
    type(d, "sgSchuldaten", 14, "5");
    type(d, "sgSchuldaten", 15, "10");
    type(d, "sgSchuldaten", 16, "Lerngruppe");

    // Program settings: every check box turned over, the grade format, the marks, the remarks.
    for (const char* name : kCheckBoxes) child<QCheckBox>(d, name)->click();
    choose(d, "cbNotenformat", "zweistellig (01...15)");
    choose(d, "eEntwertungszeichenNote", "xxx");
    choose(d, "eEntwertungszeichenText", "- keine Angabe -");
    child<QComboBox>(d, "eEntwertungszeichen")->setCurrentText("eigene Marke");
    choose(d, "eTextEndezeichen", "[E]");
    child<QPlainTextEdit>(d, "eBemerkungen")->setPlainText("Zeile 1\nZeile 2");
    before = shownValues(d);
    return schliessen(d);
  }));

  QStringList codes;
  ASSERT_TRUE(klOptions->AuswahldatenSetStringsKZ(codes, "SCHULFORM", "<Kein Leerstring>"));
  EXPECT_EQ(schulformen, codes.join(','));
  EXPECT_EQ(stored("Schule", "Schuljahr"), "2023/2024");
  EXPECT_EQ(stored("Schule", "Halbjahr", "VI"), "2");
  EXPECT_EQ(stored("2023-2024-2", "Zeugnisausgabe", "VDT").left(10), "2024-07-03");
  EXPECT_EQ(stored("2023-2024-2", "Zeugniskonferenz", "VDT").left(10), "2024-07-01");
  EXPECT_EQ(stored("2023-2024-2", "Elternsprechtag"), "nach Vereinbarung");
  EXPECT_EQ(stored("Schule", "Bundesland"), "HE");
  EXPECT_EQ(stored("Schule", "Schulname2"), sqlText);
  EXPECT_EQ(stored("Schule", "StufeVon", "VI"), "5");
  EXPECT_EQ(stored("Schule", "Gruppenbezeichnung"), "Lerngruppe");
  EXPECT_EQ(stored("Schule", "Schulformen"), schulformen);
  EXPECT_EQ(stored("Schule", "Bemerkungen", "VTXT"), "Zeile 1\nZeile 2");
  EXPECT_EQ(stored("PROGRAMM", "ZusatzAUS", "VB"), "1");
  EXPECT_EQ(stored("NOTENSAMMLUNG", "EntwertungLeerfelder", "VB"), "0");
  EXPECT_EQ(stored("NOTENSAMMLUNG", "NotenFormat", "VI"), "2");
  EXPECT_EQ(stored("NOTENSAMMLUNG", "Leerfelder"), "eigene Marke");
  // Memory follows what was stored.
  EXPECT_TRUE(ZusatzAUS && DruckenAdmin && TextendeMarkieren);
  EXPECT_FALSE(EntwertungLeerfelder);
  EXPECT_EQ(LeerfelderNoten, "xxx");
  EXPECT_EQ(klSchule->ort, "Kassel");
  EXPECT_EQ(klSchule->StufeBis, 10);

  reopen("geheim");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(scalar("SELECT count(*) FROM Einstellungen").toInt() > 0);
  QStringList after;
  EXPECT_FALSE(run([&](QDialog& d) {
    after = shownValues(d);
    return schliessfeld(d);
  }));
  EXPECT_EQ(after.join('\n').toStdString(), before.join('\n').toStdString());
}

TEST_F(OptionsWindow, ClosingUntouchedWritesNothingAndKeepsThePupilFilter) {
  dmData->ADBFilterStr = "Klasse:5a";
  const QStringList settings = allSettings();
  EXPECT_TRUE(run(schliessen));
  EXPECT_EQ(allSettings(), settings);
  EXPECT_EQ(dmData->ADBFilterStr, "Klasse:5a");
}

TEST_F(OptionsWindow, UnfriendlyDataAndEmptySchoolDataStayAsTheyAre) {
  test::addUnfriendlyData();
  const QStringList vorher = test::fileRows();
  EXPECT_TRUE(run([](QDialog& d) {
    auto* seiten = child<QTabWidget>(d, "pgcOptions");
    for (int i = 0; i < seiten->count(); ++i) seiten->setCurrentIndex(i);
    return schliessen(d);
  }));
  EXPECT_EQ(test::rowChanges(vorher, test::fileRows()), "");

  // A state and a school year the lists lack are shown; a change elsewhere stores them as they were.
  ASSERT_TRUE(dmData->DBConnection.exec("INSERT INTO Einstellungen (Kategorie, Name, TYP, VS) VALUES "
                                        "('Schule', 'Bundesland', 0, 'XY'), ('Schule', 'Schuljahr', 0, '1990/1991')"));
  EXPECT_TRUE(run([](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbBundesland")->currentText(), "XY");
    EXPECT_EQ(child<QComboBox>(d, "cbSchuljahr")->currentText(), "1990/1991");
    child<QPlainTextEdit>(d, "eBemerkungen")->setPlainText("geändert");
    return schliessen(d);
  }));
  EXPECT_EQ(stored("Schule", "Bundesland"), "XY");
  EXPECT_EQ(stored("Schule", "Schuljahr"), "1990/1991");
}

TEST_F(OptionsWindow, HalfYearLookedAtButClosedWithTheCloseBoxWritesNothing) {
  SchuldatenLoadDB();
  const QStringList settings = allSettings();
  const QDate ausgabe = klSchule->DatZeugnisausgabe;
  const int halbjahr = klSchule->Halbjahr;
  EXPECT_FALSE(run([&](QDialog& d) {
    choose(d, "cbHalbjahr", halbjahr == 1 ? "2. Halbjahr" : "1. Halbjahr");
    child<QLineEdit>(d, "edDatZeugnisausgabe")->setText("01.01.2030");
    prompter.button(ui::mrNo);  // "Änderungen speichern?"
    return schliessfeld(d);
  }));
  EXPECT_EQ(allSettings(), settings);
  EXPECT_EQ(klSchule->DatZeugnisausgabe, ausgabe);
  EXPECT_EQ(klSchule->Halbjahr, halbjahr);
}

TEST_F(OptionsWindow, AnotherSchoolFormBringsItsYearLevels) {
  const struct {
    const char* schulform;
    const char* von;
    const char* bis;
  } cases[] = {{"RS", "5", "10"}, {"GS", "1", "4"}, {"BBS", "1", "4"}};  // BBS has no fixed levels
  run([&](QDialog& d) {
    for (const auto& c : cases) {
      prompter.modal([&](QDialog& pick) {
        auto* sg = child<QTableWidget>(pick, "sg");
        for (int r = 0; r < sg->rowCount(); ++r) sg->item(r, 0)->setText(sg->item(r, 1)->text() == c.schulform ? "J" : "N");
        child<QPushButton>(pick, "btnOK")->click();
        return pick.result();
      });
      child<QToolButton>(d, "btAuswahlSchulform")->click();
      EXPECT_EQ(child<QLineEdit>(d, "edSchulformen")->text(), c.schulform);
      EXPECT_EQ(cell(d, "sgSchuldaten", 14), c.von) << c.schulform;
      EXPECT_EQ(cell(d, "sgSchuldaten", 15), c.bis) << c.schulform;
    }
    return schliessen(d);
  });
  EXPECT_EQ(stored("Schule", "StufeBis", "VI"), "4");
}

TEST_F(OptionsWindow, CellChecksFormatDatesAndRefuseWhatIsNoDateLevelOrAddress) {
  struct Case {
    const char* grid;
    int row;
    QString typed;
    QString shown;
    bool refused;
  };
  const Case cases[] = {
      {"sgDaten", 0, "", "", false},
      {"sgDaten", 3, "abc", "abc", true},
      {"sgDaten", 3, "7.1.2025", "07.01.2025", false},  // restart of lessons: a date
      {"sgDaten", 4, "nach Vereinbarung", "nach Vereinbarung", false},  // free text
      {"sgSchuldaten", 14, "", "1", false},
      {"sgSchuldaten", 15, "", "13", false},
      {"sgSchuldaten", 14, "0", "0", true},
      {"sgSchuldaten", 15, "x5", "x5", true},
      {"sgSchuldaten", 15, "99", "99", true},
      {"sgSchuldaten", 10, "lina@@", "lina@@", true},
      {"sgSchuldaten", 10, "keine mail at all", "keine mail at all", true},
      {"sgSchuldaten", 8, "0511 / 12 34-5 (Sekretariat)", "0511 / 12 34-5 (Sekretariat)", false},  // phone: free text
      {"sgSchuldaten", 5, "SW1A 1AA", "SW1A 1AA", false},                                            // postcode: free text
      {"sgSchuldaten", 16, "Gruppe", "Gruppe", false},
  };
  run([&](QDialog& d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.grid) + " " + std::to_string(c.row) + " " + c.typed.toStdString());
      const int vorher = prompter.count("message");
      if (c.refused) ok();
      type(d, c.grid, c.row, c.typed);
      EXPECT_EQ(cell(d, c.grid, c.row), c.shown);
      EXPECT_EQ(prompter.count("message") - vorher, c.refused ? 1 : 0);
      if (c.refused) {
        EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
        EXPECT_TRUE(prompter.last().content.startsWith("\"" + c.typed + "\"")) << prompter.last().content.toStdString();
      }
    }
    // Still refused when closing: the window stays open at the field.
    ok();
    schliessen(d);
    EXPECT_EQ(d.result(), 0);
    for (const auto& [row, text] : {std::pair{14, "1"}, std::pair{15, "12"}, std::pair{10, ""}})
      type(d, "sgSchuldaten", row, text);
    return schliessen(d);
  });
  EXPECT_EQ(stored("Schule", "StufeBis", "VI"), "12");
  EXPECT_EQ(stored("Schule", "Telefon"), "0511 / 12 34-5 (Sekretariat)");
  EXPECT_EQ(stored("Schule", "Gruppenbezeichnung"), "Gruppe");
}

TEST_F(OptionsWindow, DatesByKindLevelsInOrderAndQuestionsCancelByDefault) {
  sys::setNow(QDateTime(QDate(2025, 3, 10), QTime(9, 0)));
  struct Case {
    const char* was;
    std::function<void(QDialog&)> eingeben;
    int antwort;  // the answer to the question or refusal on closing
    bool gespeichert;
  };
  const auto ausgabe = [](const QString& text) {
    return [text](QDialog& d) { child<QLineEdit>(d, "edDatZeugnisausgabe")->setText(text); };
  };
  const auto zeile = [](const char* grid, int row, const QString& text) {
    return [=](QDialog& d) { type(d, grid, row, text); };
  };
  const Case cases[] = {
      {"issue date 2099, cancelled", ausgabe("15.03.2099"), ui::mrNo, false},
      {"conference 2100, Enter", zeile("sgDaten", 0, "01.02.2100"), -1, false},
      {"first day after the last",
       [](QDialog& d) {
         type(d, "sgDaten", 1, "01.03.2025");
         type(d, "sgDaten", 2, "01.02.2025");
       },
       ui::mrOk, false},
      {"levels from 5 to 3",
       [](QDialog& d) {
         type(d, "sgSchuldaten", 14, "5");
         type(d, "sgSchuldaten", 15, "3");
       },
       ui::mrOk, false},
      {"issue date 2099, confirmed", ausgabe("15.03.2099"), ui::mrYes, true},  // last: it stays stored
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.was);
    ASSERT_TRUE(run([](QDialog& d) {
      choose(d, "cbSchuljahr", "2024/2025");
      choose(d, "cbHalbjahr", "2. Halbjahr");
      return schliessen(d);
    }));
    const QStringList vorher = allSettings();
    run([&](QDialog& d) {
      c.eingeben(d);
      if (c.antwort < 0)
        prompter.enter();
      else
        prompter.button(c.antwort);
      const int result = schliessen(d);
      EXPECT_EQ(prompter.last().icon, c.antwort == ui::mrOk ? ui::Icon::Warning : ui::Icon::Question);
      if (c.antwort != ui::mrOk) {
        EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
      }
      EXPECT_EQ(result != 0, c.gespeichert);
      if (result == 0) prompter.button(ui::mrNo);  // "Änderungen speichern?"
      return result != 0 ? result : schliessfeld(d);
    });
    EXPECT_EQ(allSettings() != vorher, c.gespeichert);
  }
  EXPECT_EQ(stored("2024-2025-2", "Zeugnisausgabe", "VDT").left(10), "2099-03-15");
}

TEST_F(OptionsWindow, ADateFieldRefusesWhatIsNoDate) {
  const QString storedBefore = stored("2023-2024-2", "ErsterSchultag-HJ", "VDT");
  for (const QString& typed : {QString("31.2.2021"), QString("kein Datum")}) {
    SCOPED_TRACE(typed.toStdString());
    run([&](QDialog& d) {
      prompter.button(ui::mrOk).button(ui::mrOk);  // the refusal, and again when closing
      type(d, "sgDaten", 1, typed);
      EXPECT_EQ(cell(d, "sgDaten", 1), typed);  // kept as typed, not erased
      EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
      EXPECT_EQ(prompter.last().content.section('\n', 0, 0), "\"" + typed + "\" ist kein gültiges Datum.");
      schliessen(d);
      EXPECT_EQ(d.result(), 0);  // not closed: the field is shown again
      EXPECT_EQ(grid(d, "sgDaten")->currentRow(), 1);
      prompter.button(ui::mrNo);  // "Änderungen speichern?"
      return schliessfeld(d);
    });
  }
  EXPECT_EQ(stored("2023-2024-2", "ErsterSchultag-HJ", "VDT"), storedBefore);

  // The issue-date box as well.
  run([&](QDialog& d) {
    prompter.button(ui::mrOk).button(ui::mrOk);
    auto* box = child<QLineEdit>(d, "edDatZeugnisausgabe");
    box->setText("31.2.2021");
    emit box->editingFinished();
    EXPECT_TRUE(prompter.last().content.startsWith("\"31.2.2021\" ist kein gültiges Datum."));
    EXPECT_EQ(box->text(), "31.2.2021");
    schliessen(d);
    EXPECT_EQ(d.result(), 0);
    prompter.button(ui::mrNo);  // "Änderungen speichern?"
    return schliessfeld(d);
  });
}

TEST_F(OptionsWindow, ATypedMarkAloneIsStored) {
  run([](QDialog& d) {
    child<QComboBox>(d, "eTextEndezeichen")->setCurrentText("<Ende>");
    return schliessen(d);
  });
  EXPECT_EQ(stored("NOTENSAMMLUNG", "Textendezeichen"), "<Ende>");
  EXPECT_EQ(Textendezeichen, "<Ende>");
}

TEST_F(OptionsWindow, ListButtonsOpenTheirListAndLaterWindowsAreDisabled) {
  struct Case {
    const char* button;
    QString kategorie;
    QString titel;
  };
  const Case lists[] = {{"btSchulformen", "SCHULFORM", "Liste: Schulformen"},
                        {"btNotenkuerzel", "NKZ", "Notenkürzel"},
                        {"btProfil", "PROFIL", "Profile"}};
  run([&](QDialog& d) {
    for (const Case& c : lists) {
      QString shown;
      prompter.modal([&](QDialog& editor) {
        EXPECT_EQ(editor.objectName(), "frmDLGAuswahldatenDBEdit");
        shown = child<QLabel>(editor, "lbKategorie")->text() + "|" + child<QLabel>(editor, "lbBezeichnung")->text();
        return schliessfeld(editor);
      });
      child<QPushButton>(d, c.button)->click();
      EXPECT_EQ(shown, c.kategorie + "|" + c.titel);
    }
    EXPECT_FALSE(child<QPushButton>(d, "btLernfelder")->isEnabled());
    prompter.modal([&](QDialog& dx) {
      EXPECT_EQ(dx.objectName(), "frmZeugnisnotenDX");
      return schliessfeld(dx);
    });
    child<QPushButton>(d, "btDurchschnittsnoten")->click();
    prompter.modal([&](QDialog& editor) {
      EXPECT_EQ(editor.objectName(), "frmDLGFaecher");
      return schliessfeld(editor);
    });
    child<QPushButton>(d, "btFaecherliste")->click();
    EXPECT_FALSE(child<QPushButton>(d, "btPWDBDelete")->isVisibleTo(&d));
    return schliessfeld(d);
  });
}

TEST_F(OptionsWindow, PrintingStoresPendingEditsFirstAndTheWindowStaysOpen) {
  prompter.modal([&](QDialog& d) {
    type(d, "sgSchuldaten", 6, "Göttingen");
    child<QPushButton>(d, "btPrintEinstellungen")->click();
    EXPECT_EQ(stored("Schule", "Ort"), "Göttingen");
    return schliessfeld(d);
  });
  QString printed;
  prompter.modal([&](QDialog& preview) {  // the preview of every setting, already stored
    printed = preview.windowTitle();
    return int(QDialog::Rejected);
  });
  TfrmOptions frm;
  EXPECT_FALSE(frm.execute({}));
  EXPECT_EQ(printed, "Druckvorschau");
  EXPECT_EQ(stored("Schule", "Ort"), "Göttingen");
}

// ---- a failed save

// A save the file refuses keeps what was typed in the window and asks once per try: "Erneut versuchen"
// saves again, "Verwerfen" closes; neither memory nor the file took any of it.
TEST_F(OptionsWindow, AFailedSaveKeepsTheTypingAndOffersToTryAgainOrDiscard) {
  run(schliessen);
  const QStringList settings = allSettings();
  const QString ort = klSchule->ort;
  const QString schulname = klSchule->schulname1;
  // The last write of the save fails.
  ASSERT_TRUE(dmData->DBConnection.exec(
      "CREATE TRIGGER sperre_i BEFORE INSERT ON Einstellungen WHEN NEW.Name = 'Textendezeichen' "
      "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;"
      "CREATE TRIGGER sperre_u BEFORE UPDATE ON Einstellungen WHEN NEW.Name = 'Textendezeichen' "
      "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END;"));
  const int vorher = prompter.count();
  EXPECT_FALSE(run([&](QDialog& d) {
    type(d, "sgSchuldaten", 6, "Anderswo");
    child<QCheckBox>(d, "cbZusatzfunktionenAUS")->click();
    choose(d, "eTextEndezeichen", "#");
    // Tried again, refused again: the window still holds the typing; then discarded.
    prompter.button(ui::mrCustom2).button(ui::mrCustom1);
    child<QPushButton>(d, "btnSchliessen")->click();
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_EQ(cell(d, "sgSchuldaten", 6), "Anderswo");
    return d.result();
  }));
  ASSERT_EQ(prompter.count() - vorher, 3);  // the window and two questions, no other box
  EXPECT_EQ(prompter.last().instruction,
            "Die Einstellungen konnten nicht gespeichert werden: Der Eintrag widerspricht einer Regel der Datendatei "
            "und wurde nicht übernommen.");
  EXPECT_EQ(allSettings(), settings);
  EXPECT_EQ(klSchule->ort, ort);
  EXPECT_EQ(klSchule->schulname1, schulname);
  EXPECT_FALSE(ZusatzAUS);
  EXPECT_EQ(Textendezeichen, "•/•");

}

// The stick pulled while school data are typed: "Schließen" keeps the typing and asks once; with the
// stick back, "Erneut versuchen" stores it. "Verwerfen" while it is away leaves the school as stored,
// never the placeholders of a school the unreachable file could not give.
TEST_F(OptionsWindow, SchoolDataTypedWhileTheStickIsOutAreKeptAndStoredWhenItIsBack) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  const QString datei = stick.file("schule.klwkd");
  dmData->DBClose();
  ASSERT_TRUE(QFile::copy(file, datei));
  ASSERT_TRUE(stick.eject() && stick.putBack());
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  klProg->AFileName = datei;
  ASSERT_TRUE(dmData->DBOpen("geheim"));
  const QString schulname = klSchule->schulname1, plz = klSchule->plz, ort = klSchule->ort;
  ASSERT_NE(schulname, "<Schulname>");
  const int strasse = 4, telefon = 8;

  // Discarded while the stick is out.
  EXPECT_FALSE(run([&](QDialog& d) {
    type(d, "sgSchuldaten", strasse, "Am Markt 1");
    EXPECT_TRUE(stick.pull());
    prompter.button(ui::mrCustom1);
    child<QPushButton>(d, "btnSchliessen")->click();
    return d.result();
  }));
  EXPECT_TRUE(prompter.last().instruction.startsWith("Die Einstellungen konnten nicht gespeichert werden: "));
  EXPECT_TRUE(prompter.last().instruction.contains("\"schule.klwkd\" ist nicht erreichbar")) << prompter.last().instruction.toStdString();
  EXPECT_EQ(klSchule->schulname1, schulname);
  EXPECT_EQ(klSchule->plz, plz);
  EXPECT_EQ(klSchule->ort, ort);
  EXPECT_NE(klSchule->strasse, "Am Markt 1");
  ASSERT_TRUE(stick.putBack());

  // Tried again once the stick is back: it comes back while the question is up.
  test::MitZwischenschritt fragen(1, [&] { EXPECT_TRUE(stick.putBack()); });
  fragen.modal([&](QDialog& d) {
    type(d, "sgSchuldaten", strasse, "Am Markt 1");
    type(d, "sgSchuldaten", telefon, "0511 123456");
    EXPECT_TRUE(stick.pull());
    fragen.button(ui::mrCustom2);
    child<QPushButton>(d, "btnSchliessen")->click();
    EXPECT_EQ(cell(d, "sgSchuldaten", strasse), "Am Markt 1");
    return d.result();
  });
  EXPECT_TRUE(TfrmOptions().execute({}));
  EXPECT_EQ(fragen.count(), 2);  // the window and one question
  EXPECT_EQ(stored("Schule", "Strasse"), "Am Markt 1");
  EXPECT_EQ(stored("Schule", "Telefon"), "0511 123456");
  EXPECT_EQ(klSchule->strasse, "Am Markt 1");
  EXPECT_EQ(klSchule->schulname1, schulname);
}

// A colleague at another computer takes the file over ("Trotzdem bearbeiten") while the school data are
// typed: closing says so once, naming who, and never tries again; "Zurück zur Eingabe" keeps what was
// typed to be copied, "Verwerfen" closes; neither the file nor the school record took any of it.
TEST_F(OptionsWindow, SchoolDataTypedWhenAnotherProgramTookTheFileOverStayToBeCopied) {
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  const QString ort = klSchule->ort;
  const QString gespeichert = stored("Schule", "Ort");
  EXPECT_FALSE(run([&](QDialog& d) {
    type(d, "sgSchuldaten", 6, "Anderswo");
    EXPECT_TRUE(test::OtherMachine::takeOver(file));
    const int vorher = prompter.count();
    prompter.button(ui::mrCustom2);
    child<QPushButton>(d, "btnSchliessen")->click();
    EXPECT_EQ(prompter.count(), vorher + 1);
    EXPECT_EQ(prompter.last().instruction, "Ihre Eingaben können nicht gespeichert werden");
    EXPECT_TRUE(prompter.last().content.contains(" auf raum12-pc08 zum Bearbeiten übernommen"))
        << prompter.last().content.toStdString();
    EXPECT_EQ(cell(d, "sgSchuldaten", 6), "Anderswo");
    EXPECT_TRUE(d.windowTitle().contains("schreibgeschützt")) << d.windowTitle().toStdString();
    EXPECT_EQ(klSchule->ort, ort);
    // Closed again, the same one question; "Verwerfen" closes.
    prompter.button(ui::mrCustom1);
    child<QPushButton>(d, "btnSchliessen")->click();
    EXPECT_EQ(prompter.count(), vorher + 2);
    EXPECT_EQ(prompter.last().instruction, "Ihre Eingaben können nicht gespeichert werden");
    return d.result();
  }));
  EXPECT_EQ(klSchule->ort, ort);
  EXPECT_EQ(stored("Schule", "Ort"), gespeichert);
}

// A colleague has the file open only to read (a real second program leaves its reader mark): a restore
// and a password change name who and ask first; the default leaves the file as it is.
TEST_F(OptionsWindow, ARestoreOrPasswordChangeNamesAColleagueWhoHasTheFileOpenToRead) {
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  const QString backup = dir.file("sicherung.klwkd");
  run([&](QDialog& d) {
    prompter.file(backup);
    ok();
    child<QPushButton>(d, "btBackup")->click();
    return schliessfeld(d);
  });
  ASSERT_TRUE(QFileInfo::exists(backup));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Nachher"));
  ASSERT_TRUE(test::OtherMachine::leaveReaderMark(file));
  const auto gefragt = [&] {
    const ui::Shown s = prompter.last();
    EXPECT_EQ(s.instruction, "Die Datei ist noch an einem anderen Platz geöffnet");
    EXPECT_TRUE(s.content.contains("Die Datei &quot;schule.klwkd&quot; ist seit ") &&
                s.content.contains(" auf raum12-pc08 schreibgeschützt geöffnet (zuletzt gemeldet um ") &&
                s.content.contains("nicht gemeldet (etwa nach einem Absturz dort), wird es hier nicht mehr genannt."))
        << s.content.toStdString();
    EXPECT_EQ(s.defaultButton, ui::mrCancel);
  };
  run([&](QDialog& d) {
    prompter.file(backup).enter();
    child<QPushButton>(d, "btDataRestore")->click();
    gefragt();
    prompter.enter();
    child<QPushButton>(d, "btPWDBChange")->click();
    gefragt();
    return schliessfeld(d);
  });
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(stored("Schule", "Ort"), "Nachher");
  EXPECT_TRUE(opensWith(file, "geheim"));
  EXPECT_EQ(klProg->Password, "geheim");
  // The user goes on knowingly: the restore runs.
  run([&](QDialog& d) {
    prompter.file(backup).button(ui::mrCustom1).button(ui::mrCustom1);
    ok();
    child<QPushButton>(d, "btDataRestore")->click();
    EXPECT_TRUE(prompter.last().content.startsWith("Wiederherstellung ausgeführt")) << prompter.last().content.toStdString();
    return schliessfeld(d);
  });
  EXPECT_NE(stored("Schule", "Ort"), "Nachher");

  // The program there crashed: its mark, refreshed no more, is not named once the stated time is over,
  // and a password change asks nothing about it.
  const QStringList marken = QDir(dir.path()).entryList({".benutzt-liest-*"}, QDir::Files | QDir::Hidden);
  ASSERT_EQ(marken.size(), 1);
  const timespec damals[2] = {{0, UTIME_OMIT}, {::time(nullptr) - sys::kReaderValidSeconds - 60, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(dir.file(marken[0])).constData(), damals, 0), 0);
  const int vorher = prompter.count();
  run([&](QDialog& d) {
    prompter.modal(newPassword("anders", "Dateikennwort"));
    ok();
    child<QPushButton>(d, "btPWDBChange")->click();
    EXPECT_EQ(prompter.last().content, "Dateikennwort wurde geändert.");
    return d.result();
  });
  for (size_t i = size_t(vorher); i < prompter.shown().size(); ++i)
    EXPECT_NE(prompter.shown()[i].instruction, "Die Datei ist noch an einem anderen Platz geöffnet");
  EXPECT_TRUE(opensWith(file, "anders"));
}

// A colleague who opens the file to read while the restore's question is up is named before anything
// is replaced, and the default leaves the file as it is.
TEST_F(OptionsWindow, AColleagueWhoOpensTheFileWhileARestoreIsConfirmedIsNamed) {
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Nachher"));
  class LookingPrompter : public test::ScriptedPrompter {
   public:
    ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& d) override {
      if (d.instruction == "Datei aus der Sicherung wiederherstellen?") geoeffnet = test::OtherMachine::leaveReaderMark(datei);
      return ScriptedPrompter::taskDialog(d);
    }
    QString datei;
    bool geoeffnet = false;
  } looking;
  looking.datei = file;
  looking.button(ui::mrCustom1).enter();  // "Wiederherstellen"; then the question about the reader's default
  EXPECT_FALSE(DatenWiederherstellen(backup));
  EXPECT_TRUE(looking.geoeffnet);
  EXPECT_EQ(looking.last().instruction, "Die Datei ist noch an einem anderen Platz geöffnet");
  EXPECT_TRUE(looking.last().content.contains(" auf raum12-pc08 schreibgeschützt geöffnet")) << looking.last().content.toStdString();
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(stored("Schule", "Ort"), "Nachher");
}

// ---- administrator password

TEST_F(OptionsWindow, TheAdministratorPasswordIsStoredAsHashAndRemoved) {
  run([&](QDialog& d) {
    auto* loeschen = child<QPushButton>(d, "btEDPWAdminDelete");
    EXPECT_FALSE(loeschen->isEnabled());
    prompter.modal(newPassword("Admin-1", "Administratorkennwort"));
    ok();
    child<QPushButton>(d, "btPWAdminChange")->click();
    EXPECT_EQ(prompter.last().content, "Administratorkennwort wurde geändert.");
    EXPECT_TRUE(loeschen->isEnabled());
    return schliessfeld(d);
  });
  const QString hash = stored("DATEI", "PWAdmin");
  EXPECT_TRUE(sys::isPasswordHash(hash));
  EXPECT_FALSE(hash.contains("Admin-1"));
  EXPECT_EQ(klProg->PWAdmin, hash);
  EXPECT_EQ(logged("Administratorkennwort geändert"), 1);
  prompter.modal(test::typePassword("Admin-1"));  // the administrator password
  EXPECT_TRUE(klProg->CheckPWAdmin());

  run([&](QDialog& d) {
    auto* loeschen = child<QPushButton>(d, "btEDPWAdminDelete");
    EXPECT_TRUE(loeschen->isEnabled());
    ok();
    loeschen->click();
    EXPECT_EQ(prompter.last().content, "Administratorkennwort wurde entfernt.");
    EXPECT_FALSE(loeschen->isEnabled());
    return schliessfeld(d);
  });
  EXPECT_EQ(stored("DATEI", "PWAdmin"), "");
  EXPECT_TRUE(klProg->PWAdmin.isEmpty());
  EXPECT_EQ(logged("Administratorkennwort gelöscht"), 1);
  EXPECT_TRUE(klProg->CheckPWAdmin());
}

// ---- file password

TEST_F(OptionsWindow, TheCurrentFilePasswordAgainChangesNothing) {
  const QStringList settings = allSettings();
  EXPECT_FALSE(run([&](QDialog& d) {
    prompter.modal(newPassword("geheim", "Dateikennwort"));
    child<QPushButton>(d, "btPWDBChange")->click();
    EXPECT_EQ(prompter.count("message"), 0);
    return schliessfeld(d);
  }));
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(allSettings(), settings);
}

TEST_F(OptionsWindow, ANewFilePasswordReEncryptsAndClosesTheFile) {
  EXPECT_FALSE(run([&](QDialog& d) {
    prompter.modal(newPassword("neu-ß", "Dateikennwort"));
    ok();
    child<QPushButton>(d, "btPWDBChange")->click();
    EXPECT_EQ(prompter.last().content, "Dateikennwort wurde geändert.");
    return d.result();
  }));
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(klProg->Password, "neu-ß");
  EXPECT_FALSE(opensWith(file, "geheim"));
  prompter.modal(test::filePassword("neu-ß"));
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(logged("Dateikennwort geändert"), 1);
}

TEST_F(OptionsWindow, RemovingTheFilePasswordLeavesThePlainFileOpen) {
  EXPECT_FALSE(run([&](QDialog& d) {
    ok();
    child<QPushButton>(d, "btPWDBDelete")->click();
    EXPECT_EQ(prompter.last().content, "Dateikennwort wurde entfernt.");
    return d.result();
  }));
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klProg->Password, "");
  EXPECT_EQ(logged("Dateikennwort gelöscht"), 1);
  dmData->DBClose();
  EXPECT_TRUE(test::isPlainSqlite(file));
  EXPECT_FALSE(opensWith(file, "geheim"));
  dmData->DBOpen();  // no password prompt
  EXPECT_TRUE(klProg->DBOpen);
}

TEST_F(OptionsWindow, AFailedFilePasswordChangeKeepsTheOldPasswordAndLeavesTheFileClosed) {
  db::Connection other;
  ASSERT_TRUE(other.open(file, "geheim"));
  EXPECT_FALSE(run([&](QDialog& d) {
    prompter.modal(newPassword("neu", "Dateikennwort"));
    EXPECT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    ok();  // one message: what failed, why, and that the old password still holds
    child<QPushButton>(d, "btPWDBChange")->click();
    // Said by the re-encryption: the file could not be opened again.
    EXPECT_TRUE(prompter.last().content.startsWith("Fehler beim Ändern des Dateikennworts"));
    EXPECT_TRUE(prompter.last().content.contains("nicht wieder geöffnet")) << prompter.last().content.toStdString();
    EXPECT_TRUE(prompter.last().content.contains("Sie öffnet weiterhin mit dem bisherigen Dateikennwort."))
        << prompter.last().content.toStdString();
    return d.result();
  }));
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_FALSE(dmData->DBConnection.isOpen());
  EXPECT_EQ(klProg->Password, "geheim");
  ASSERT_TRUE(other.rollback());
  other.close();
  EXPECT_TRUE(opensWith(file, "geheim"));
  dmData->DBOpen("geheim");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(logged("Dateikennwort geändert"), 0);
}

// ---- backup folder, backup and restore

TEST_F(OptionsWindow, TheBackupFolderIsChosenExceptInThePortableEdition) {
  const QString folder = dir.file("Sicherungen");
  run([&](QDialog& d) {
    prompter.file(folder);
    child<QToolButton>(d, "btBackupDirSelect")->click();
    EXPECT_EQ(prompter.last().title, "Standard-Sicherungsordner festlegen");
    return schliessfeld(d);
  });
  EXPECT_EQ(klProg->BackupDir(), folder + "/");

  makePortable();
  run([&](QDialog& d) {
    EXPECT_FALSE(child<QToolButton>(d, "btBackupDirSelect")->isEnabled());
    return schliessfeld(d);
  });
}

// The backup dialogs start in a folder that exists: a missing backup folder is made; one that cannot be
// made gives way to the data file's folder.
TEST_F(OptionsWindow, TheBackupDialogsStartInAFolderThatExists) {
  const QString fehlt = dir.file("Neu/Sicherung");
  const QString unmoeglich = ProgramFixture::writeFile(dir.file("Datei")) + "/Sicherung";
  const struct {
    QString backupDir, proposed;
  } faelle[] = {{fehlt, fehlt + "/"}, {unmoeglich, QFileInfo(file).absolutePath() + "/"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.backupDir.toStdString());
    klProg->SetBackupDir(f.backupDir);
    run([&](QDialog& d) {
      prompter.file(QString());
      child<QPushButton>(d, "btBackup")->click();
      EXPECT_EQ(prompter.last().kind, "save");
      EXPECT_EQ(prompter.last().content.section('|', 0, 0), f.proposed);
      prompter.file(QString());
      child<QPushButton>(d, "btDataRestore")->click();
      EXPECT_EQ(prompter.last().content.section('|', 0, 0), f.proposed);
      return schliessfeld(d);
    });
    EXPECT_TRUE(QFileInfo(f.proposed).isDir());
  }
}

TEST_F(OptionsWindow, BackupAndRestoreRoundTrip) {
  sys::setNow(QDateTime(QDate(2026, 1, 5), QTime(14, 30, 12)));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Vorher"));
  const QString backup = dir.file("Sicherung/schule-sicherung.klwkd");
  QDir().mkpath(QFileInfo(backup).absolutePath());
  run([&](QDialog& d) {
    prompter.file(backup);
    ok();
    child<QPushButton>(d, "btBackup")->click();
    EXPECT_EQ(prompter.last().content, "Eine Sicherungskopie der Datendatei wurde angelegt.");
    return schliessfeld(d);
  });
  ASSERT_TRUE(QFileInfo::exists(backup));
  ASSERT_TRUE(klProg->DBOpen);

  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Nachher"));
  {
    QFile f(backup);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2026, 1, 5), QTime(14, 31)), QFileDevice::FileModificationTime));
  }
  // The restore asks first, naming the backup and its date; Enter replaces nothing.
  run([&](QDialog& d) {
    prompter.file(backup).enter();
    child<QPushButton>(d, "btDataRestore")->click();
    EXPECT_EQ(prompter.last().instruction, "Datei aus der Sicherung wiederherstellen?");
    EXPECT_TRUE(prompter.last().content.contains("Sicherung <b>schule-sicherung.klwkd</b> vom <b>05.01.2026, 14:31 Uhr</b>"))
        << prompter.last().content.toStdString();
    EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);
    EXPECT_EQ(cell(d, "sgSchuldaten", 6), "Nachher");
    return schliessfeld(d);
  });
  EXPECT_EQ(stored("Schule", "Ort"), "Nachher");
  EXPECT_EQ(QDir(dir.path()).entryList({"schule.klwkd?*"}), QStringList());
  run([&](QDialog& d) {
    EXPECT_EQ(cell(d, "sgSchuldaten", 6), "Nachher");
    prompter.file(backup).button(ui::mrCustom1);
    ok();
    child<QPushButton>(d, "btDataRestore")->click();
    // Done, and where the old file is kept, by its whole name.
    EXPECT_EQ(prompter.last().content, "Wiederherstellung ausgeführt\n\nDie bisherige Datei ist aufbewahrt unter:\n" +
                                           dir.file("schule vor Wiederherstellung 2026-01-05 14-30.klwkd"));
    EXPECT_EQ(cell(d, "sgSchuldaten", 6), "Vorher");  // the window shows the restored file
    return schliessfeld(d);
  });
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(stored("Schule", "Ort"), "Vorher");
  // The log entry went into the restored file, which is the data file from now on.
  EXPECT_EQ(logged("Datei-Wiederherstellung gestartet"), 1);
  const QStringList old = QDir(dir.path()).entryList({"schule*.klwkd"});
  ASSERT_EQ(old, (QStringList{"schule vor Wiederherstellung 2026-01-05 14-30.klwkd", "schule.klwkd"}));
  db::Connection alt;
  ASSERT_TRUE(alt.open(dir.file(old.first()), "geheim"));
  db::Query q(&alt, "SELECT VS FROM Einstellungen WHERE Kategorie = 'Schule' AND Name = 'Ort'");
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.valueAt(0).toString(), "Nachher");
  q.close();
  db::Query log(&alt, "SELECT count(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' AND VS LIKE 'Datei-Wieder%'");
  ASSERT_TRUE(log.open());
  EXPECT_EQ(log.valueAt(0).toInt(), 0);
  EXPECT_FALSE(QFileInfo::exists(file + ".wiederherstellen"));
}

TEST_F(OptionsWindow, ABrokenBackupLeavesTheDataFileOpenAndIntact) {
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Bleibt"));
  const QString plain = dir.file("leer.klwkd");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(plain, {}, true));
    ASSERT_TRUE(c.exec("CREATE TABLE x (a)"));
  }
  const QString triggered = dir.file("trigger.klwkd");
  ASSERT_TRUE(QFile::copy(file, triggered));
  {
    db::Connection c;
    ASSERT_TRUE(c.open(triggered, "geheim"));
    ASSERT_TRUE(c.exec("CREATE TRIGGER t AFTER UPDATE ON Schueler BEGIN DELETE FROM Einstellungen; END"));
  }
  struct Case {
    const char* name;
    QString backup;
    std::optional<Handler> prompt;  // the password prompt of the backup, when it is asked
  };
  const Case cases[] = {
      {"garbage, password typed", ProgramFixture::writeFile(dir.file("kaputt.klwkd"), QByteArray(8192, 'x')),
       test::filePassword("geheim")},
      {"garbage, prompt cancelled", dir.file("kaputt.klwkd"), test::cancelDialog},
      {"empty file", ProgramFixture::writeFile(dir.file("null.klwkd"), QByteArray()), std::nullopt},
      {"database of something else", plain, std::nullopt},
      {"data file with a trigger", triggered, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run([&](QDialog& d) {
      prompter.file(c.backup);
      if (c.prompt) prompter.modal(*c.prompt);
      ok();
      child<QPushButton>(d, "btDataRestore")->click();
      EXPECT_TRUE(prompter.last().content.startsWith("Fehler: Datei wurde nicht wiederhergestellt.")) << prompter.last().content.toStdString();
      return schliessfeld(d);
    });
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_EQ(dmData->DBConnection.fileName(), file);
    EXPECT_EQ(stored("Schule", "Ort"), "Bleibt");
    EXPECT_EQ(logged("Datei-Wiederherstellung gestartet"), 0);
    EXPECT_EQ(QDir(dir.path()).entryList({"schule.klwkd?*"}), QStringList());
  }
}

// On a stick the copy and check of a restored backup, the old file kept (copied whole where the disk
// takes no second name) and the copy of a key change take a while: they run through the program's
// runner of long steps, away from the window, which goes on painting.
TEST_F(OptionsWindow, ARestoreAndAKeyChangeCopyAwayFromTheWindow) {
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  QStringList texte;
  // The old file kept (on a stick a copy of the whole file) by a step of the runner.
  const auto behalten = [this] {
    return !QDir(dir.path()).entryList({"* vor Wiederherstellung *"}, QDir::Files).isEmpty();
  };
  bool imSchrittBehalten = false;
  const sys::LongStepRunner vorher = sys::setLongStepRunner(
      [&texte, &behalten, &imSchrittBehalten](const QString& AText, const std::function<void()>& AWork) {
        texte << AText;
        const bool schonDa = behalten();
        ui::runWaiting(AText, AWork);
        imSchrittBehalten = imSchrittBehalten || (!schonDa && behalten());
      });
  const std::shared_ptr<void> zurueck(nullptr, [&vorher](void*) { sys::setLongStepRunner(vorher); });
  ok();
  EXPECT_TRUE(DatenWiederherstellen(backup, false));
  EXPECT_TRUE(prompter.last().content.startsWith("Wiederherstellung ausgeführt")) << prompter.last().content.toStdString();
  // The copy, the check of the copy, and the old file kept.
  EXPECT_EQ(texte.count("Sicherung wird wiederhergestellt ..."), 3) << texte.join('|').toStdString();
  EXPECT_TRUE(imSchrittBehalten);
  ASSERT_TRUE(klProg->DBOpen);
  texte.clear();
  EXPECT_TRUE(ChangeSQLiteFilePassword(dmData->DBConnection, "neu"));
  EXPECT_EQ(texte.count("Datei wird neu verschlüsselt ..."), 1) << texte.join('|').toStdString();
  db::Connection neu;
  EXPECT_TRUE(neu.open(file, "neu"));
}

TEST_F(OptionsWindow, TwoRestoresInOneMinuteKeepBothOldFiles) {
  sys::setNow(QDateTime(QDate(2026, 7, 31), QTime(23, 59)));
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  const QString imBackup = stored("Schule", "Ort");
  for (const char* ort : {"Eins", "Zwei"}) {
    ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", ort));
    run([&](QDialog& d) {
      prompter.file(backup).button(ui::mrCustom1);
      ok();
      child<QPushButton>(d, "btDataRestore")->click();
      EXPECT_TRUE(prompter.last().content.startsWith("Wiederherstellung ausgeführt\n\nDie bisherige Datei ist aufbewahrt"));
      return schliessfeld(d);
    });
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_EQ(stored("Schule", "Ort"), imBackup);
  }
  const QString stem = "schule vor Wiederherstellung 2026-07-31 23-59";
  const std::pair<QString, const char*> kept[] = {{stem + ".klwkd", "Eins"}, {stem + " (2).klwkd", "Zwei"}};
  for (const auto& [name, ort] : kept) {
    SCOPED_TRACE(name.toStdString());
    db::Connection alt;
    ASSERT_TRUE(alt.open(dir.file(name), "geheim"));
    db::Query q(&alt, "SELECT VS FROM Einstellungen WHERE Kategorie = 'Schule' AND Name = 'Ort'");
    ASSERT_TRUE(q.open());
    EXPECT_EQ(q.valueAt(0).toString(), ort);
  }
}

// Another program works in the file (its mark says so; this one reads it only, or the mark stayed from
// another machine): replacing the file would send that program's later saves into the old one.
TEST_F(OptionsWindow, ARestoreOrKeyChangeWhileAnotherProgramWorksInTheFileIsRefused) {
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Bleibt"));
  {
    QFile mark(sys::useLockName(file));
    ASSERT_TRUE(mark.open(QIODevice::WriteOnly | QIODevice::Truncate));
    mark.write("Benutzer=mueller\nRechner=buero-pc\nMaschine=anderswo\nProzess=4711\nSeit=2026-12-14T12:05:00Z\n");
  }
  const QByteArray before = test::bytesOf(file);
  const struct {
    const char* name;
    const char* button;
    const char* says;
  } cases[] = {
      {"restore", "btDataRestore", "Fehler: Datei wurde nicht wiederhergestellt."},
      {"new password", "btPWDBChange", "Das Dateikennwort kann nicht geändert werden."},
      {"no password", "btPWDBDelete", "Das Dateikennwort kann nicht entfernt werden."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run([&](QDialog& d) {
      if (QString(c.button) == "btDataRestore") prompter.file(backup);
      ok();
      child<QPushButton>(d, c.button)->click();
      const QString said = prompter.last().content;
      EXPECT_TRUE(said.startsWith(QString(c.says) + "\n\nDie Datei \"schule.klwkd\" wird seit ")) << said.toStdString();
      EXPECT_TRUE(said.contains("von mueller auf buero-pc benutzt.")) << said.toStdString();
      return schliessfeld(d);
    });
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_EQ(stored("Schule", "Ort"), "Bleibt");
    EXPECT_EQ(test::bytesOf(file), before);
    EXPECT_EQ(klProg->Password, "geheim");
  }
  EXPECT_EQ(QDir(dir.path()).entryList({"schule vor*"}), QStringList());
  // The other program ends; its mark goes with it, and this one closes the file as usual.
  QFile::remove(sys::useLockName(file));
}

// A school's file shared by a group keeps what it allowed whom.
// The data file's folder out of reach while the file is open: a restore makes no folder or file in its
// place, and says why. A file only renamed by a colleague leaves the folder (and the mark): restoring
// under the old name stays possible, as the lost-file message offers.
TEST_F(OptionsWindow, ARestoreIntoAFolderOutOfReachIsRefused) {
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  dmData->DBClose();
  const QString share = dir.file("share");
  ASSERT_TRUE(QDir().mkpath(share));
  const QString inShare = share + "/schule.klwkd";
  ASSERT_TRUE(QFile::rename(file, inShare));
  klProg->AFileName = inShare;
  const struct {
    const char* name;
    bool emptyFolderLeft;
  } cases[] = {{"folder gone", false}, {"mount point left empty", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    klProg->AFileName = inShare;
    prompter.modal(test::filePassword("geheim"));
    ASSERT_TRUE(dmData->DBOpen());
    ASSERT_TRUE(QDir().rename(share, share + "-weg"));
    if (c.emptyFolderLeft) {
      ASSERT_TRUE(QDir().mkpath(share));
    }
    prompter.button(ui::mrOk);
    EXPECT_FALSE(DatenWiederherstellen(backup, false));
    EXPECT_TRUE(prompter.anyContains("Fehler: Datei wurde nicht wiederhergestellt.\n\nDer Ordner \"" + share +
                                     "\" der Datendatei ist zurzeit nicht zugänglich"));
    EXPECT_EQ(QFileInfo::exists(share), c.emptyFolderLeft);
    if (c.emptyFolderLeft) {
      EXPECT_EQ(QDir(share).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
    // The share comes back.
    prompter.button(ui::mrOk);
    dmData->DBClose();
    QDir(share).removeRecursively();
    ASSERT_TRUE(QDir().rename(share + "-weg", share));
    QFile::remove(sys::useLockName(inShare));  // left there while the folder was away
  }
}

TEST_F(OptionsWindow, ARestoredFileKeepsModeGroupAndOwner) {
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  const bool root = ::geteuid() == 0;
  const uid_t owner = root ? 65534 : ::getuid();
  const gid_t group = root ? 100 : ::getgid();
  ASSERT_EQ(::chown(QFile::encodeName(file).constData(), owner, group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0664), 0);
  restoreConfirmed(backup);
  ASSERT_TRUE(klProg->DBOpen);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_uid, owner);
  EXPECT_EQ(st.st_gid, group);
}

TEST_F(OptionsWindow, ARestoredFileThatCannotBeSetUpPutsTheOldFileBack) {
  // The backup passes the check but the schema script fails on it: a table holds an index's name.
  const QString backup = dir.file("sicherung.klwkd");
  ASSERT_TRUE(QFile::copy(file, backup));
  {
    db::Connection c;
    ASSERT_TRUE(c.open(backup, "geheim"));
    ASSERT_TRUE(c.exec("DROP INDEX ixName; CREATE TABLE ixName (a)"));
  }
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Bleibt"));
  run([&](QDialog& d) {
    prompter.file(backup).button(ui::mrCustom1);
    ok(2);  // the open's message, then the restore's
    child<QPushButton>(d, "btDataRestore")->click();
    EXPECT_EQ(prompter.last().content, "Fehler: Datei wurde nicht wiederhergestellt.");
    EXPECT_FALSE(prompter.anyContains("Wiederherstellung ausgeführt"));
    return schliessfeld(d);
  });
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(dmData->DBConnection.fileName(), file);
  EXPECT_EQ(klProg->Password, "geheim");
  EXPECT_EQ(stored("Schule", "Ort"), "Bleibt");
  EXPECT_EQ(logged("Datei-Wiederherstellung gestartet"), 0);
  EXPECT_EQ(QDir(dir.path()).entryList({"schule.klwkd?*"}), QStringList());
}

namespace {

void druecke(QWidget* w, int key, Qt::KeyboardModifiers mod = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mod);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

// Return on a focused button presses that button, never the window's default "Schließen": the window
// stays open and the button's first question shows.
TEST_F(OptionsWindow, ReturnOnAFocusedButtonPressesItAndKeepsTheWindowOpen) {
  ui::installKeyRules();
  const struct {
    const char* button;
    QString kind;
  } faelle[] = {{"btBackup", "save"}, {"btDataRestore", "open"}, {"btPWAdminChange", "modal"}, {"btPWDBChange", "modal"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.button);
    run([&](QDialog& d) {
      d.show();
      QApplication::setActiveWindow(&d);
      auto* knopf = child<QPushButton>(d, f.button);
      child<QTabWidget>(d, "pgcOptions")->setCurrentWidget(child<QWidget>(d, "tbsDatei"));
      if (f.kind == "modal")
        prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
      else
        prompter.file(QString());
      knopf->setFocus(Qt::TabFocusReason);
      druecke(knopf, Qt::Key_Return);
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(prompter.last().kind, f.kind);
      return schliessfeld(d);
    });
  }
}

// Typed in the school-data table, a value lands in its "Eintrag" cell even when the label was current,
// and Return goes on to the next value instead of closing the window.
TEST_F(OptionsWindow, TypingInTheSchoolDataTableLandsInTheValueAndReturnGoesOn) {
  ui::installKeyRules();
  run([&](QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    child<QTabWidget>(d, "pgcOptions")->setCurrentWidget(child<QWidget>(d, "tbsSchule"));
    QTableWidget* tabelle = grid(d, "sgSchuldaten");
    tabelle->setFocus(Qt::TabFocusReason);
    tabelle->setCurrentCell(4, 0);
    EXPECT_EQ(tabelle->currentColumn(), 1);
    for (const QChar c : QStringLiteral("Bachweg 1")) {
      QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(QApplication::focusWidget(), &e);
    }
    // Return takes the value and goes on to the next one; so does Return on a value not being edited.
    druecke(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell(d, "sgSchuldaten", 4), "Bachweg 1");
    EXPECT_EQ(tabelle->currentRow(), 5);
    druecke(QApplication::focusWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(tabelle->currentRow(), 6);
    EXPECT_EQ(tabelle->currentColumn(), 1);
    return schliessen(d);
  });
  EXPECT_EQ(klSchule->strasse, "Bachweg 1");
}

// A date refused when taken with Return: the box (with its own event loop, as on the screen) says why,
// the cell keeps what was typed and stays current; the window stays usable. Moving on before the
// refusal freed the cell's editor in the middle of its use (a crash) and left the next row current.
TEST_F(OptionsWindow, ARefusedDateTakenWithReturnKeepsItsRowAndText) {
  ui::installKeyRules();
  prompter.runEventsWhileShown();
  run([&](QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    QTableWidget* tabelle = grid(d, "sgDaten");
    tabelle->setFocus(Qt::TabFocusReason);
    tabelle->setCurrentCell(3, 1);
    tabelle->editItem(tabelle->item(3, 1));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr);
    if (!editor) return schliessfeld(d);
    editor->setText("31.02.2026");
    ok();
    druecke(editor, Qt::Key_Return);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(prompter.count("message"), 1);
    EXPECT_TRUE(prompter.last().content.startsWith("\"31.02.2026\" ist kein gültiges Datum"))
        << prompter.last().content.toStdString();
    EXPECT_EQ(cell(d, "sgDaten", 3), "31.02.2026");
    EXPECT_EQ(tabelle->currentRow(), 3);
    // A good date taken with Return goes on to the next value.
    tabelle->editItem(tabelle->item(3, 1));
    editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    EXPECT_NE(editor, nullptr);
    if (!editor) return schliessfeld(d);
    editor->setText("1.2.27");
    druecke(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(cell(d, "sgDaten", 3), "01.02.2027");
    EXPECT_EQ(tabelle->currentRow(), 4);
    return schliessen(d);
  });
}

// Escape or the close box after typing asks once: "Nein" drops what was typed, "Ja" stores it,
// "Abbrechen" keeps the window with it.
TEST_F(OptionsWindow, EscapeAndTheCloseBoxAskBeforeTypedSchoolDataGo) {
  for (const bool schliessfeldGenommen : {false, true})
    for (const int antwort : {int(ui::mrCancel), int(ui::mrNo), int(ui::mrYes)}) {
      SCOPED_TRACE(QString("%1 %2").arg(schliessfeldGenommen ? "close box" : "Escape").arg(antwort).toStdString());
      const QString vorher = klSchule->strasse;
      const QString getippt = QStringLiteral("Weg %1 %2").arg(antwort).arg(schliessfeldGenommen);
      bool offen = false;
      run([&](QDialog& d) {
        d.show();
        type(d, "sgSchuldaten", 4, getippt);
        const int gefragt = prompter.count();
        prompter.button(antwort);
        if (schliessfeldGenommen)
          d.close();
        else
          druecke(&d, Qt::Key_Escape);
        offen = d.isVisible();
        EXPECT_EQ(prompter.count(), gefragt + 1);
        EXPECT_EQ(prompter.last().instruction, QStringLiteral("Änderungen speichern?"));
        EXPECT_EQ(prompter.last().defaultButton, ui::mrCancel);
        if (offen) {
          EXPECT_EQ(cell(d, "sgSchuldaten", 4), getippt);
          prompter.button(ui::mrNo);
        }
        return offen ? schliessfeld(d) : d.result();
      });
      EXPECT_EQ(offen, antwort == ui::mrCancel);
      EXPECT_EQ(klSchule->strasse, antwort == ui::mrYes ? getippt : vorher);
    }
}

// The Schuljahr page's table lets the keyboard go: Tab to the next control, Ctrl+Tab and Ctrl+PgDn to
// the next page; so does the school-year box, which never takes them as another year.
TEST_F(OptionsWindow, TheKeyboardLeavesTheSchoolYearTable) {
  ui::installKeyRules();
  run([&](QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    auto* seiten = child<QTabWidget>(d, "pgcOptions");
    // Opened, the keys are on the chosen page (the school-year box), not on a button above the tabs.
    EXPECT_EQ(QApplication::focusWidget(), child<QComboBox>(d, "cbSchuljahr"));
    seiten->setCurrentIndex(0);
    QTableWidget* tabelle = seiten->currentWidget()->findChild<QTableWidget*>();
    EXPECT_NE(tabelle, nullptr);
    if (!tabelle) return schliessfeld(d);
    tabelle->setFocus(Qt::TabFocusReason);
    druecke(tabelle, Qt::Key_Tab);
    QWidget* fokus = QApplication::focusWidget();
    EXPECT_TRUE(fokus && fokus != tabelle && !tabelle->isAncestorOf(fokus));
    for (int key : {int(Qt::Key_Tab), int(Qt::Key_PageDown)}) {
      seiten->setCurrentIndex(0);
      tabelle->setFocus(Qt::TabFocusReason);
      tabelle->setCurrentCell(0, 1);
      druecke(tabelle, key, Qt::ControlModifier);
      EXPECT_EQ(seiten->currentIndex(), 1) << key;
    }
    // From the school-year box too: the page turns and the year stays.
    auto* jahr = child<QComboBox>(d, "cbSchuljahr");
    for (int key : {int(Qt::Key_PageDown), int(Qt::Key_PageUp), int(Qt::Key_Tab)}) {
      seiten->setCurrentIndex(0);
      const QString vorher = jahr->currentText();
      jahr->setFocus(Qt::TabFocusReason);
      druecke(jahr, key, Qt::ControlModifier);
      EXPECT_EQ(seiten->currentIndex(), key == Qt::Key_PageUp ? seiten->count() - 1 : 1) << key;
      EXPECT_EQ(jahr->currentText(), vorher) << key;
    }
    return schliessfeld(d);
  });
}

// A restore onto an exFAT stick: afterwards nothing of the program still holds the old file, which the
// stick would otherwise keep as a hidden copy beside the restored one for as long as the file is open.
TEST_F(OptionsWindow, ARestoreOnAStickLeavesNoOldFileOpenBehind) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  sys::setNow(QDateTime(QDate(2026, 1, 5), QTime(14, 30, 12)));
  const QString datei = stick.file("schule.klwkd");
  const QString backup = dir.file("schule-sicherung.klwkd");
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Vorher"));
  dmData->DBClose();
  ASSERT_TRUE(QFile::copy(file, backup));
  ASSERT_TRUE(QFile::copy(file, datei));
  ASSERT_TRUE(stick.eject() && stick.putBack());
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  klProg->AFileName = datei;
  ASSERT_TRUE(dmData->DBOpen("geheim"));
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Nachher"));
  restoreConfirmed(backup);
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(dmData->DBConnection.fileName(), datei);
  EXPECT_EQ(stored("Schule", "Ort"), "Vorher");
  EXPECT_EQ(QDir(stick.path()).entryList({"schule*.klwkd"}),
            QStringList({"schule vor Wiederherstellung 2026-01-05 14-30.klwkd", "schule.klwkd"}));
  // The stick lets go of a file a moment after its last descriptor closed.
  QStringList versteckt;
  for (int i = 0; i < 100; ++i) {
    versteckt = QDir(stick.path()).entryList({".fuse_hidden*"}, QDir::Files | QDir::Hidden | QDir::System);
    if (versteckt.isEmpty()) break;
    QThread::msleep(20);
  }
  EXPECT_EQ(versteckt, QStringList());
}
