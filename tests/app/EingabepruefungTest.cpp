// Every window and the import that write a grade cell check it alike: each value of the table is typed
// into each of them on a real data file, and what was stored and what was shown is compared.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <functional>

#include "core/Data.h"
#include "exchange/KLNotenImport.h"
#include "exchange/fNotensammlungImport.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fNoteneingabe.h"
#include "windows/grades/fNotentabelle.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"

namespace {

using test::child;
using F = TfrmNoteneingabe;

// What a window does with the value.
enum class Folge { Gespeichert, Abgelehnt, Gefragt };

struct Wert {
  const char* fach;
  bool kurs;  // the course cell, else the grade cell
  const char* eingabe;
  Folge folge;
  const char* gespeichert;  // stored afterwards (the value before when refused or not confirmed)
};

// Each subject starts with a value of its own, so a refused input visibly keeps it.
const char* kVorher[][3] = {{"DE", "2", "G"}, {"FTG", "1", ""}};

const Wert kWerte[] = {
    {"DE", false, "3-", Folge::Gespeichert, "3-"},
    {"DE", false, " 1+ ", Folge::Gespeichert, "1+"},
    {"DE", false, "Sehr Gut", Folge::Gespeichert, "sehr gut"},
    {"DE", false, "ne", Folge::Gespeichert, "NE"},
    {"DE", false, "*)", Folge::Gespeichert, "*)"},
    {"DE", false, "7", Folge::Abgelehnt, "2"},
    {"DE", false, "abc", Folge::Abgelehnt, "2"},
    {"DE", false, "0", Folge::Abgelehnt, "2"},
    {"DE", false, "32", Folge::Abgelehnt, "2"},
    {"DE", false, "2++", Folge::Abgelehnt, "2"},
    {"FTG", false, "12", Folge::Gespeichert, "12"},
    {"FTG", false, "0", Folge::Gespeichert, "0"},
    {"FTG", false, "abc", Folge::Abgelehnt, "1"},
    {"FTG", false, "-5", Folge::Abgelehnt, "1"},
    {"FTG", false, "9999", Folge::Abgelehnt, "1"},
    {"FTG", false, "3,5", Folge::Abgelehnt, "1"},
    {"FTG", false, "250", Folge::Gefragt, "1"},
    {"DE", true, "e", Folge::Gespeichert, "E"},
    {"DE", true, "Q", Folge::Gefragt, "G"},
};

class Eingabepruefung : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    anna = addPupil("Albers", "Anna", "5a");
    for (const auto& v : kVorher) addNote(anna, v[0], v[1], 2020, 1, v[2]);
  }

  QString gespeichert(const Wert& w) {
    return w.kurs ? klNotensammlung->GetNoteKurs(2020, 1, int(anna), w.fach)
                  : klNotensammlung->GetNoteStr(2020, 1, int(anna), w.fach);
  }
  void vorher() {
    for (const auto& v : kVorher) {
      klNotensammlung->ReadANote(2020, 1, int(anna), v[0]);
      klNotensammlung->ANote.Note = v[1];
      klNotensammlung->ANote.Kurs = v[2];
      ASSERT_EQ(klNotensammlung->AddANote(), 1);
    }
  }
  // The answer to the prompt the value brings: the refusal is read, the question is left at its default.
  void antwort(Folge f) {
    if (f == Folge::Abgelehnt) prompter.button(ui::mrOk);
    if (f == Folge::Gefragt) prompter.enter();
  }
  static void fach(QDialog& d, const QString& kz) {
    auto* cb = child<QComboBox>(d, "cbFachauswahl");
    const int i = cb->findText(kz + " = ", Qt::MatchStartsWith);
    ASSERT_GT(i, 0) << kz.toStdString();
    cb->setCurrentIndex(i);
    emit cb->activated(i);
  }
  // Typed key by key into the current cell, then Return.
  static void tippe(QTableWidget* g, const QString& text) {
    for (const QChar c : text) {
      QWidget* ziel = g->indexWidget(g->currentIndex());
      QKeyEvent taste(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QCoreApplication::sendEvent(ziel ? ziel : g, &taste);
    }
    QWidget* editor = g->indexWidget(g->currentIndex());
    ASSERT_NE(editor, nullptr);
    QKeyEvent ende(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &ende);
    QCoreApplication::processEvents();
  }
  // The grade entry window, shown, at the subject; AArbeit works in it with the column of the value.
  void noteneingabe(const Wert& w, const std::function<void(F&, QTableWidget*, int)>& AArbeit) {
    prompter.modal([&](QDialog& d) {
      auto& frm = static_cast<F&>(d);
      d.show();
      fach(d, w.fach);
      auto* g = child<QTableWidget>(d, "sgNoten");
      g->setFocus();
      // The first pupil's grade cell is current, its editor open, as the subject's choice leaves it.
      EXPECT_EQ(g->currentColumn(), int(F::colNote));
      AArbeit(frm, g, w.kurs ? F::colKurs : F::colNote);
      child<QPushButton>(d, "btClose")->click();
      return d.result();
    });
    F().execute();
  }
  // The grade dialog of the entry, the value typed, closed with "Schließen" (cancelled when it stays).
  // AJa answers the question with "Ja"; otherwise the prompt the value brings is answered as antwort does.
  QDialog::DialogCode dialog(const Wert& w, const std::function<void()>& AOeffnen, bool AJa = false) {
    QDialog::DialogCode ergebnis = QDialog::Rejected;
    prompter.modal([&](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmNotensammlungEintragAendernNote");
      if (w.kurs) {
        child<QComboBox>(d, "eKurs")->setEditText(w.eingabe);
      } else {
        auto* e = child<QLineEdit>(d, "eNote");
        e->setText(w.eingabe);
        emit e->textEdited(w.eingabe);
      }
      child<QPushButton>(d, "btOK")->click();
      ergebnis = QDialog::DialogCode(d.result());
      if (ergebnis != QDialog::Accepted) {
        prompter.button(ui::mrNo);  // what was typed is dropped
        d.reject();
      }
      return d.result();
    });
    if (AJa) {
      prompter.button(ui::mrYes);
    } else {
      antwort(w.folge);
    }
    AOeffnen();
    return ergebnis;
  }

  qint64 anna = 0;
};

TEST_F(Eingabepruefung, EveryWindowAndTheImportCheckGradesDaysAndCoursesAlike) {
  // A pupil below Anna: Return after her value goes on to a row, not to the end of the list.
  addPupil("Zeller", "Zoe", "5a");
  using Fenster = std::function<void(const Wert&)>;
  const QList<QPair<const char*, Fenster>> fenster{
      {"Notenraster",
       [&](const Wert& w) {
         noteneingabe(w, [&](F&, QTableWidget* g, int spalte) {
           antwort(w.folge);
           if (spalte == F::colNote) {
             tippe(g, w.eingabe);
             // A refused value keeps the row, to be typed again.
             if (w.folge != Folge::Gespeichert) { EXPECT_EQ(g->currentRow(), 0) << w.eingabe; }
           } else {
             g->item(0, spalte)->setText(w.eingabe);
           }
         });
       }},
      {"Alle",
       [&](const Wert& w) {
         noteneingabe(w, [&](F& frm, QTableWidget* g, int spalte) {
           g->setCurrentCell(0, spalte);
           bool offen = false;
           prompter.modal([&](QDialog& e) {
             child<QLineEdit>(e, "eEintrag")->setText(w.eingabe);
             child<QPushButton>(e, "btOK")->click();
             offen = e.result() != QDialog::Accepted;
             if (offen) e.reject();
             return e.result();
           });
           antwort(w.folge);
           if (w.folge == Folge::Gespeichert) prompter.button(ui::mrCustom1);  // "Ausführen"
           child<QPushButton>(frm, "btFillSpalte")->click();
           // The dialog stays open over a refused value, so it can be typed again.
           EXPECT_EQ(offen, w.folge != Folge::Gespeichert) << w.eingabe;
         });
       }},
      {"Einzeleintrag",
       [&](const Wert& w) {
         dialog(w, [&] {
           klNotensammlung->ReadANote(2020, 1, int(anna), w.fach);
           klNotensammlung->DLGANoteEdit();
         });
       }},
      {"Übersicht",
       [&](const Wert& w) {
         TfrmNotentabelle frm;
         frm.FillGruppe(2020, 1);
         int spalte = -1;
         for (int c = 0; c < frm.Gruppe()->columnCount(); ++c)
           if (TfrmNotentabelle::Kopf(frm.Gruppe(), c) == w.fach) spalte = c;
         ASSERT_GE(spalte, 0) << w.fach;
         dialog(w, [&] { frm.EditGruppeEintrag(spalte, 0); });
       }},
      {"Import",
       [&](const Wert& w) {
         if (w.kurs) return;  // the import takes the course as the file has it
         const QString datei = writeFile(dir.file("noten.csv"),
                                         QStringLiteral("Name;Vorname;Klasse;SJ;HJ;FachKZ;Note;Text\n"
                                                        "Albers;Anna;5a;2020;1;%1;%2;\n")
                                             .arg(w.fach, w.eingabe)
                                             .toUtf8());
         TNotenStaging staging;
         ASSERT_TRUE(staging.create());
         TNotenLeser leser;
         leser.Staging = &staging;
         NotenImportDatei(leser, datei);
         // Absences that may be right are taken from a file: there is nobody to ask for every row.
         if (w.folge == Folge::Abgelehnt) {
           ASSERT_EQ(leser.Abgelehnt.size(), 1) << w.eingabe;
           EXPECT_TRUE(leser.Abgelehnt[0].startsWith("Zeile 2: „" + QString(w.eingabe).trimmed() + "“")) << leser.Abgelehnt[0].toStdString();
           return;
         }
         ASSERT_EQ(leser.Gestaged, 1) << w.eingabe;
         TNotenUebernahme t;
         EXPECT_TRUE(t.Uebernehmen(staging, 1)) << t.Grund.toStdString();
       }},
  };
  for (const auto& [name, eingeben] : fenster)
    for (const Wert& w : kWerte) {
      vorher();
      const int meldungen = int(messages().size());
      eingeben(w);
      const bool import = QString(name) == "Import";
      if (import && w.kurs) continue;
      const QString erwartet = import && w.folge == Folge::Gefragt ? QString(w.eingabe).trimmed() : w.gespeichert;
      EXPECT_EQ(gespeichert(w), erwartet) << name << " " << w.fach << " " << w.eingabe;
      // A refusal is one German sentence naming the value; a question names it too.
      if (!import && w.folge != Folge::Gespeichert) {
        ASSERT_EQ(int(messages().size()), meldungen + 1) << name << " " << w.eingabe;
        EXPECT_TRUE(messages().last().contains(QString(w.eingabe).trimmed())) << messages().last().toStdString();
      }
      if (w.folge == Folge::Gespeichert) { EXPECT_EQ(int(messages().size()), meldungen) << name << " " << w.eingabe; }
    }
}

TEST_F(Eingabepruefung, QuestionsAnsweredYesStoreTheValue) {
  addPupil("Zeller", "Zoe", "5a");  // below Anna, so Return after her value goes on to a row
  noteneingabe({"FTG", false, "250", Folge::Gefragt, ""}, [&](F&, QTableWidget* g, int) {
    prompter.button(ui::mrYes);
    tippe(g, "250");
  });
  EXPECT_EQ(klNotensammlung->GetNoteStr(2020, 1, int(anna), "FTG"), "250");
  dialog({"DE", true, "Q", Folge::Gefragt, ""}, [&] {
    klNotensammlung->ReadANote(2020, 1, int(anna), "DE");
    klNotensammlung->DLGANoteEdit();
  }, true);
  EXPECT_EQ(klNotensammlung->GetNoteKurs(2020, 1, int(anna), "DE"), "Q");
}

TEST_F(Eingabepruefung, AbsenceDaysShowNoGradeDistributionOrAverage) {
  noteneingabe({"DE", false, "", Folge::Gespeichert, ""}, [&](F& frm, QTableWidget*, int) {
    EXPECT_FALSE(frm.lbDurchschnitt->isHidden());
    EXPECT_FALSE(frm.sgNotenspiegel->isHidden());
    EXPECT_TRUE(frm.lbAnzahlSchueler->text().startsWith("Notenverteilung"));
    fach(frm, "FTG");
    EXPECT_TRUE(frm.lbDurchschnitt->isHidden());
    EXPECT_TRUE(frm.sgNotenspiegel->isHidden());
    EXPECT_EQ(frm.lbAnzahlSchueler->text(), "1 Schüler");
  });
}

TEST_F(Eingabepruefung, ACellEditorOpenedByEnterOrAClickStartsWithItsTextSelected) {
  const qint64 ben = addPupil("Berg", "Ben", "5a");
  addNote(ben, "DE", "3", 2020, 1);
  noteneingabe({"DE", false, "", Folge::Gespeichert, ""}, [&](F&, QTableWidget* g, int) {
    tippe(g, "1");
    // Enter went to Ben's row, whose editor is open; a click into it and "2" replace his "3".
    ASSERT_EQ(g->currentRow(), 1);
    auto* editor = qobject_cast<QLineEdit*>(g->indexWidget(g->currentIndex()));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->selectedText(), "3");
    const QPoint mitte = editor->rect().center();
    QMouseEvent druck(QEvent::MouseButtonPress, mitte, editor->mapToGlobal(mitte), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &druck);
    QMouseEvent los(QEvent::MouseButtonRelease, mitte, editor->mapToGlobal(mitte), Qt::LeftButton, Qt::NoButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &los);
    EXPECT_EQ(editor->selectedText(), "3");
    prompter.button(ui::mrNo);  // Ben is the last pupil: the list ends there
    tippe(g, "2");
    EXPECT_EQ(g->item(1, F::colNote)->text(), "2");
  });
  EXPECT_EQ(klNotensammlung->GetNoteStr(2020, 1, int(anna), "DE"), "1");
  EXPECT_EQ(klNotensammlung->GetNoteStr(2020, 1, int(ben), "DE"), "2");
}

TEST_F(Eingabepruefung, GradeButtonsAndTheTextPagesGradeFieldAreCheckedToo) {
  ASSERT_TRUE(dmData->DBConnection.exec("UPDATE Faecher SET MNotenfeld=1 WHERE Name='Deutsch'"));
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Einstellungen WHERE Kategorie='NKZ' AND Name='BF'"));
  noteneingabe({"FTG", false, "", Folge::Gespeichert, ""}, [&](F& frm, QTableWidget* g, int) {
    // An abbreviation is no count of days, and one the list no longer holds is no grade.
    prompter.button(ui::mrOk);
    child<QPushButton>(frm, "btNotenKZ1")->click();
    EXPECT_EQ(g->item(0, F::colNote)->text(), "1");
    EXPECT_TRUE(messages().last().contains("„NE“ kann nicht als FTG eingetragen werden")) << messages().last().toStdString();
    fach(frm, "DE");
    g->setCurrentCell(0, F::colNote);
    prompter.button(ui::mrOk);
    child<QPushButton>(frm, "btNotenKZ5")->click();
    EXPECT_EQ(g->item(0, F::colNote)->text(), "2");
    child<QPushButton>(frm, "btnN4")->click();
    EXPECT_EQ(g->item(0, F::colNote)->text(), "4");

    fach(frm, "Deutsch");
    frm.cbSchueler->setCurrentIndex(1);
    emit frm.cbSchueler->activated(1);
    auto* note = child<QLineEdit>(frm, "eTextNote");
    note->setText("7");
    emit note->textEdited("7");
    // Refused: the pupil stays, with the grade to be typed again.
    prompter.button(ui::mrOk);
    frm.cbSchueler->setCurrentIndex(0);
    emit frm.cbSchueler->activated(0);
    EXPECT_EQ(frm.cbSchueler->currentIndex(), 1);
    EXPECT_TRUE(messages().last().contains("„7“ ist keine Note")) << messages().last().toStdString();
    note->setText("gut");
    emit note->textEdited("gut");
  });
  EXPECT_EQ(klNotensammlung->GetNoteStr(2020, 1, int(anna), "DE"), "4");
  EXPECT_EQ(klNotensammlung->GetNoteStr(2020, 1, int(anna), "Deutsch"), "gut");
}

TEST_F(Eingabepruefung, TheImportPreviewListsUnknownGradesWithTheirRow) {
  const QString datei = writeFile(dir.file("noten.csv"),
                                  "Name;Vorname;Klasse;SJ;HJ;FachKZ;Note;Text\n"
                                  "Albers;Anna;5a;2020;2;DE;2;\n"
                                  "Albers;Anna;5a;2020;2;MA;7;\n"
                                  "Albers;Anna;5a;2020;2;FTG;abc;\n");
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.btnDatei->click();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsVorschau);
    EXPECT_EQ(w.lbAnzahl->text(), "1");
    const QString liste = w.mmAbgelehnt->toPlainText();
    EXPECT_TRUE(liste.contains("Zeile 3: „7“ ist keine Note der Notenskala")) << liste.toStdString();
    EXPECT_TRUE(liste.contains("Zeile 4: „abc“ kann nicht als FTG eingetragen werden")) << liste.toStdString();
    w.btnEinzel->click();
    EXPECT_EQ(w.Uebernommen(), 1);
    w.btnSchliessen2->click();
    return d.result();
  });
  prompter.file(datei);
  TfrmNotensammlungImport frm;
  frm.execute(QString());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE HJ=2").toInt(), 1);

  // A staged grade is checked again when it is taken over.
  TNotenStaging staging;
  ASSERT_TRUE(staging.create());
  TNotenZeile z;
  z.Name = "Albers";
  z.Vorname = "Anna";
  z.SJ = 2020;
  z.HJ = 2;
  z.FachKZ = "MA";
  z.Note = "7";
  ASSERT_TRUE(staging.add(z));
  TNotenUebernahme t;
  EXPECT_FALSE(t.Uebernehmen(staging, 1));
  EXPECT_EQ(t.Grund, "„7“ ist keine Note der Notenskala");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE HJ=2").toInt(), 1);
}

}  // namespace
