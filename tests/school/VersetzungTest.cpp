#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "platform/sys/Clock.h"
#include "school/KLVersetzung.h"
#include "school/fVSVersetzung.h"
#include "school/klSchuleSchule.h"
#include "tests/school/SammelFixture.h"

namespace {

using test::child;

class Promotion : public test::SammelFixture {
 protected:
  void SetUp() override {
    SammelFixture::SetUp();
    addSchool();
    showPupils();
  }

  static TVersetzungZeile row(const QString& alt, const QString& neu, const QString& stufe, bool vs, bool ab = false) {
    return TVersetzungZeile{alt, neu, stufe, QStringLiteral("RS"), vs, ab};
  }
  // The grid row of a class.
  static int zeile(QTableWidget* sg, const QString& klasse) {
    for (int r = 0; r < sg->rowCount(); ++r)
      if (sg->item(r, 0)->text() == klasse) return r;
    return -1;
  }
  // Klasse, Stufe and NV of a pupil.
  static QString where(int id) {
    return column(id, "Klasse") + "/" + column(id, "Stufe") + "/" + column(id, "NV");
  }
};

struct ProposalCase {
  const char* klasse;
  const char* neu;
  const char* stufe;
};

class PromotionProposal : public ::testing::TestWithParam<ProposalCase> {};

}  // namespace

TEST_P(PromotionProposal, NextClassAndYearLevel) {
  const ProposalCase& c = GetParam();
  const QList<TVersetzungZeile> zeilen = VersetzungVorschlag({c.klasse}, "RS");
  ASSERT_EQ(zeilen.size(), 2);
  EXPECT_EQ(zeilen[0].NeuKlasse, c.neu);
  EXPECT_EQ(zeilen[0].NeuStufe, c.stufe);
  EXPECT_EQ(zeilen[0].NeuSchulform, QString(*c.stufe ? "RS" : ""));
  EXPECT_EQ(zeilen[1].AltKlasse, "<M>");
  EXPECT_TRUE(zeilen[1].NeuKlasse.isEmpty() && zeilen[1].NeuStufe.isEmpty());
  EXPECT_EQ(zeilen[1].NeuSchulform, "RS");
}

INSTANTIATE_TEST_SUITE_P(Classes, PromotionProposal,
                         ::testing::Values(ProposalCase{"5a", "6a", "6"}, ProposalCase{"10b", "11b", "11"},
                                           ProposalCase{"1a", "2a", "2"}, ProposalCase{"Igel", "Igel", "1"},
                                           ProposalCase{"13", "", ""}, ProposalCase{"1a R11", "2a R11", "2"},
                                           ProposalCase{"9", "10", "10"}, ProposalCase{"", "", "1"}));

TEST(PromotionOrder, RowsSortByTheNewYearLevel) {
  const QList<TVersetzungZeile> zeilen = VersetzungVorschlag({"10b", "13", "4a", "5a"}, "RS");
  QStringList order;
  for (const auto& z : zeilen) order << z.AltKlasse;
  EXPECT_EQ(order, QStringList({"13", "4a", "5a", "10b", "<M>"}));
}

TEST(PromotionOrder, OnlyTheSchoolsLastLevelIsProposedAsLeavers) {
  // A primary school ends with level 4; a class above it does not fit the school data and is proposed
  // for nothing, neither promotion nor leaving.
  const QList<TVersetzungZeile> zeilen = VersetzungVorschlag({"3a", "4b", "Igel", "5c", "9b"}, "GS", 4);
  QStringList rows;
  for (const auto& z : zeilen)
    rows << z.AltKlasse + ">" + z.NeuKlasse + "/" + z.NeuStufe + "/" + z.NeuSchulform + (z.AB ? " AB" : "") +
                (z.UeberLetzterStufe ? " ueber" : "");
  EXPECT_EQ(rows, QStringList({"4b>// AB", "5c>// ueber", "9b>// ueber", "Igel>Igel/1/GS", "3a>4a/4/GS", "<M>>//GS"}));
}

TEST(PromotionOrder, OnlyTheWeeksAroundTheChangeOfSchoolYearAskNothing) {
  const struct {
    QDate datum;
    bool zeitraum;
  } faelle[] = {{QDate(2025, 12, 10), false}, {QDate(2025, 5, 31), false}, {QDate(2025, 6, 1), true},
                {QDate(2025, 7, 15), true},   {QDate(2025, 9, 30), true},  {QDate(2025, 10, 1), false}};
  for (const auto& f : faelle) EXPECT_EQ(VersetzungZeitraum(f.datum), f.zeitraum) << f.datum.toString().toStdString();
}

TEST_F(Promotion, AChainMovesEveryPupilOnce) {
  // 4a -> 5a and 5a -> 6a, and a swap the user typed within one level.
  exec("INSERT INTO Schueler (ID, Name, Klasse, Stufe, NV) VALUES (11, 'Kai', '7a', 7, 0), (12, 'Lea', '7b', 7, 0)");
  ASSERT_TRUE(VersetzungAusfuehren({row("4a", "5a", "5", true), row("5a", "6a", "6", true), row("7a", "7b", "7", true),
                                    row("7b", "7a", "7", true)},
                                   QDate(2025, 7, 15)));
  EXPECT_EQ(where(4), "5a/5/0");
  EXPECT_EQ(where(1), "6a/6/0");
  EXPECT_EQ(where(3), "6a/6/0");  // NV NULL is promoted like NV false
  EXPECT_EQ(where(2), "5a/5/0");  // not promoted: stays with its level; the mark that held him back is spent
  EXPECT_EQ(where(11), "7b/7/0");
  EXPECT_EQ(where(12), "7a/7/0");
  EXPECT_EQ(column(1, "Schulform"), "RS");
  EXPECT_EQ(lastLog(), "Versetzung - Klasse 7b  versetzt nach  7a / 7 / RS; Klasse 7a  versetzt nach  7b / 7 / RS; "
                       "Klasse 5a  versetzt nach  6a / 6 / RS; Klasse 4a  versetzt nach  5a / 5 / RS");
}

// Run after the new school year began: entries of that year stored before kept the class the promoted
// pupils leave; their cards of the new year show the class they move to. A pupil who stays keeps his.
TEST_F(Promotion, RunInTheNewSchoolYearTheMovedPupilsCardsShowTheirNewClass) {
  klSchule->Schuljahr = "2025/2026";
  klSchule->Halbjahr = 1;
  exec("INSERT INTO SchuelerHalbjahre (SID, SJ, HJ, Klasse, Stufe) VALUES "
       "(4, 2025, 1, '4a', 4), (4, 2024, 2, '4x', 4), (2, 2025, 1, '5a', 5)");
  ASSERT_TRUE(VersetzungAusfuehren({row("4a", "5a", "5", true), row("5a", "6a", "6", true)}, QDate(2025, 8, 20)));
  EXPECT_EQ(scalar("SELECT group_concat(SID || ':' || SJ || '-' || HJ || ' ' || Klasse, ', ') FROM (SELECT * FROM "
                   "SchuelerHalbjahre WHERE SID IN (2, 4) ORDER BY SID, SJ, HJ)").toString(),
            "2:2024-1 5a, 2:2024-2 5a, 2:2025-1 5a, 4:2024-1 4a, 4:2024-2 4x");  // the repeater's earlier year is kept
  EXPECT_EQ(where(4), "5a/5/0");
}

// A repeater stays in his class once: the mark that held him back is cleared when the promotion is
// applied, so that next year's promotion moves him with his class. A locked repeater keeps everything;
// a class whose row was not applied keeps its marks.
TEST_F(Promotion, ARepeaterIsHeldBackOnceAndPromotedTheNextYear) {
  exec("INSERT INTO Schueler (ID, Name, Klasse, Stufe, NV, MLock) VALUES (21, 'Gabriel', '5a', 5, 1, 0), "
       "(22, 'Greta', '5a', 5, 1, 1), (23, 'Gero', '7c', 7, 1, 0)");
  ASSERT_TRUE(VersetzungAusfuehren({row("5a", "6a", "6", true)}, QDate(2026, 7, 15)));
  EXPECT_EQ(where(21), "5a/5/0");
  EXPECT_EQ(where(22), "5a/5/1");
  EXPECT_EQ(where(23), "7c/7/1");
  EXPECT_EQ(where(1), "6a/6/0");
  // The next year: the same row promotes the repeater.
  ASSERT_TRUE(VersetzungAusfuehren({row("6a", "7a", "7", true), row("5a", "6a", "6", true)}, QDate(2027, 7, 15)));
  EXPECT_EQ(where(21), "6a/6/0");
  EXPECT_EQ(where(1), "7a/7/0");
}

TEST_F(Promotion, LeaversMarkedPupilsAndTheRowWithoutClass) {
  exec("UPDATE Schueler SET NV = 1 WHERE ID = 7");
  exec("UPDATE Schueler SET Abgangdatum = '2020-01-01' WHERE ID = 6");
  const QList<TVersetzungZeile> zeilen{row("10b", "11b", "11", true, true), row("", "1a", "1", true),
                                       row("5a", "", "", true, true), row("<M>", "M-Klasse", "", true)};
  ASSERT_TRUE(VersetzungAusfuehren(zeilen, QDate(2025, 7, 15)));
  // [AB] wins over [VS]; leavers lose group and year level; NV pupils stay.
  for (int id : {1, 3, 5}) {
    EXPECT_EQ(column(id, "Klasse"), "<AB>") << id;
    EXPECT_EQ(column(id, "Abgangdatum"), "2025-07-15") << id;
    EXPECT_EQ(column(id, "Stufe"), "NULL") << id;
    EXPECT_EQ(column(id, "Gruppe"), "NULL") << id;
  }
  EXPECT_EQ(where(2), "5a/5/0");
  // Pupils without class: NULL and empty, except NV; promoted pupils lose the leaving date.
  EXPECT_EQ(where(6), "1a/1/0");
  EXPECT_EQ(column(6, "Abgangdatum"), "NULL");
  EXPECT_EQ(where(7), "/NULL/0");
  // The marked pupils with an empty year level: no level 0.
  EXPECT_EQ(where(8), "M-Klasse/NULL/0");
  EXPECT_EQ(VersetzungErgebnis(zeilen, QDate(2025, 7, 15)),
            QStringList({"Klasse 5a  Abgang am 15.07.2025", "Klasse 10b  Abgang am 15.07.2025",
                         "Klasse <M>  versetzt nach  M-Klasse / 0 / RS", "Klasse   versetzt nach  1a / 1 / RS",
                         "Klasse 10b  versetzt nach  11b / 11 / RS"}));
}

TEST_F(Promotion, ALevelThatIsNoNumberRefusesTheRun) {
  const QString before = snapshot();
  for (const char* stufe : {"sechs", "14", "-1"}) {
    prompter.button(ui::mrOk);
    EXPECT_FALSE(VersetzungAusfuehren({row("4a", "5a", "5", true), row("5a", "6a", stufe, true)}, QDate(2025, 7, 15)));
    EXPECT_TRUE(prompter.last().content.contains(stufe));
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Promotion, AFailureMidwayChangesNothing) {
  failAt("BEFORE UPDATE", "Schueler", 5);
  const QString before = snapshot();
  prompter.allowLeftovers();
  for (int i = 0; i < 3; ++i) prompter.button(ui::mrOk);
  EXPECT_FALSE(VersetzungAusfuehren({row("4a", "5a", "5", true), row("5a", "6a", "6", true, true),
                                     row("10b", "11b", "11", true)},
                                    QDate(2025, 7, 15)));
  EXPECT_TRUE(prompter.anyContains("Es wurde nichts verändert."));
  EXPECT_EQ(snapshot(), before);
}

TEST_F(Promotion, TheWindowProposesRunsOnceAndShowsWhatItDid) {
  sys::setNow(QDateTime(QDate(2025, 7, 10), QTime(10, 0)));
  exec("UPDATE Schueler SET MLock = 1 WHERE ID IN (3, 5)");  // Cem in 5a, Emil in 10b
  prompter.modal([this](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    // "", 4a, 5a, 10b, 13 (no level, first), then <M>; leavers are no row.
    QStringList klassen;
    for (int r = 0; r < sg->rowCount(); ++r) klassen << sg->item(r, 0)->text();
    EXPECT_EQ(klassen, QStringList({"13", "", "4a", "5a", "10b", "<M>"}));
    EXPECT_EQ(sg->item(3, 1)->text(), "6a");
    EXPECT_EQ(sg->item(3, 3)->text(), "RS");
    // The last level leaves: its row is proposed with [AB], the others without.
    for (int r = 0; r < sg->rowCount(); ++r)
      EXPECT_EQ(sg->item(r, TfrmVSVersetzung::colAB)->checkState(), r == 0 ? Qt::Checked : Qt::Unchecked) << r;
    sg->item(0, TfrmVSVersetzung::colAB)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(child<QDateEdit>(d, "dtAbgangDatum")->date(), QDate(2025, 7, 10));
    // The day typed into the date field counts (also without leaving the field).
    auto* abgang = child<QDateEdit>(d, "dtAbgangDatum");
    abgang->findChild<QLineEdit*>()->setCursorPosition(0);
    test::type(abgang, "15");
    sg->item(2, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);  // 4a
    sg->item(3, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);  // 5a
    sg->item(0, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);  // 13 has no new class: skipped
    sg->item(4, TfrmVSVersetzung::colAB)->setCheckState(Qt::Checked);  // 10b
    auto* ausfuehren = child<QPushButton>(d, "btExecute");
    ausfuehren->click();  // Esc on the question: nothing happens
    EXPECT_EQ(where(1), "5a/5/0");
    ausfuehren->click();
    EXPECT_TRUE(ausfuehren->isHidden());
    EXPECT_TRUE(sg->isHidden());
    auto* list = child<QListWidget>(d, "MList");
    EXPECT_FALSE(list->isHidden());
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    // The locked pupils stayed where they were, each named.
    EXPECT_EQ(lines, QStringList({"Klasse 10b  Abgang am 15.07.2025", "Klasse 5a  versetzt nach  6a / 6 / RS",
                                  "Klasse 4a  versetzt nach  5a / 5 / RS", "Gesperrt, nicht verändert:  Cem, Can (5a)",
                                  "Gesperrt, nicht verändert:  Emil, Eva (10b)"}));
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  prompter.button(ui::mrCancel).button(ui::mrCustom1).button(ui::mrOk);
  TfrmVSVersetzung frm;
  frm.execute();
  EXPECT_TRUE(prompter.anyContains("2 gesperrte Schüler wurden übersprungen"));
  EXPECT_EQ(where(4), "5a/5/0");
  EXPECT_EQ(where(1), "6a/6/0");
  EXPECT_EQ(column(3, "Klasse"), "5a");
  EXPECT_EQ(column(5, "Klasse"), "10b");
  EXPECT_EQ(column(8, "Klasse"), "13");

  // Opened again in the same school year: ticking a class just filled asks first, and "Abbrechen"
  // leaves everything as it is.
  prompter.modal([](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    for (int r = 0; r < sg->rowCount(); ++r)
      if (sg->item(r, 0)->text() == "6a") sg->item(r, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);
    child<QPushButton>(d, "btExecute")->click();
    EXPECT_FALSE(child<QPushButton>(d, "btExecute")->isHidden());
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  prompter.button(ui::mrCustom2);
  TfrmVSVersetzung again;
  again.execute();
  EXPECT_EQ(prompter.last().instruction, "Bereits versetzt");
  EXPECT_TRUE(prompter.last().content.contains("<b>6a</b>"));
  EXPECT_EQ(where(1), "6a/6/0");

  // A new school year promotes without the warning.
  klSchule->Schuljahr = "2025/2026";
  EXPECT_TRUE(VersetzungBereitsVersetzt({row("6a", "7a", "7", true)}).isEmpty());
}

TEST_F(Promotion, InDecemberThePromotionAsksFirstAndTheQuestionNamesTheProgramsCommands) {
  sys::setNow(QDateTime(QDate(2025, 12, 10), QTime(10, 0)));
  prompter.modal([&](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    auto* ausfuehren = child<QPushButton>(d, "btExecute");
    sg->item(zeile(sg, "13"), TfrmVSVersetzung::colAB)->setCheckState(Qt::Unchecked);
    // Leavers alone are no promotion: only the confirmation.
    sg->item(zeile(sg, "10b"), TfrmVSVersetzung::colAB)->setCheckState(Qt::Checked);
    prompter.button(ui::mrCustom2);
    ausfuehren->click();
    EXPECT_EQ(prompter.last().instruction, "Versetzung und Abgang jetzt ausführen?");
    EXPECT_FALSE(prompter.anyContains("außerhalb"));
    // A promotion asks first; "Abbrechen" leaves everything as it was.
    sg->item(zeile(sg, "4a"), TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);
    prompter.button(ui::mrCustom2);
    ausfuehren->click();
    EXPECT_EQ(prompter.last().instruction, "Versetzung außerhalb des Schuljahreswechsels?");
    EXPECT_TRUE(prompter.last().content.contains("10.12.2025"));
    EXPECT_EQ(where(4), "4a/4/0");
    // Going on anyway, the confirmation names the backup and deletion commands the program has.
    prompter.button(ui::mrCustom1).button(ui::mrCustom1);
    ausfuehren->click();
    const QString bestaetigung = prompter.last().content;
    EXPECT_TRUE(bestaetigung.contains("<i>Schuldaten > Datei > Sichern</i>")) << bestaetigung.toStdString();
    EXPECT_TRUE(bestaetigung.contains("<i>Zusatzfunktionen > Löschen</i>")) << bestaetigung.toStdString();
    EXPECT_FALSE(bestaetigung.contains("Datei>Datensicherung") || bestaetigung.contains("Schüler>löschen"));
    d.reject();
    return d.result();
  });
  TfrmVSVersetzung frm;
  frm.execute();
  EXPECT_EQ(where(4), "5a/5/0");
  EXPECT_EQ(column(5, "Klasse"), "<AB>");
}

TEST_F(Promotion, APrimarySchoolProposesOnlyItsFourthClassesAsLeaversAndSaysWhyTheOthersGetNothing) {
  klSchule->StufeBis = 4;
  prompter.modal([&](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    for (int r = 0; r < sg->rowCount(); ++r) {
      const QString klasse = sg->item(r, 0)->text();
      const bool abgang = klasse == "4a";
      const bool ueber = klasse == "5a" || klasse == "10b" || klasse == "13";
      EXPECT_EQ(sg->item(r, TfrmVSVersetzung::colAB)->checkState(), abgang ? Qt::Checked : Qt::Unchecked)
          << klasse.toStdString();
      EXPECT_EQ(sg->item(r, TfrmVSVersetzung::colVS)->checkState(), Qt::Unchecked) << klasse.toStdString();
      if (abgang || ueber) {
        EXPECT_EQ(sg->item(r, TfrmVSVersetzung::colNeuKlasse)->text(), "") << klasse.toStdString();
      }
      EXPECT_EQ(sg->item(r, 0)->toolTip().contains("über der letzten Jahrgangsstufe 4"), ueber) << klasse.toStdString();
    }
    auto* hinweis = child<QLabel>(d, "lbHinweis");
    EXPECT_FALSE(hinweis->isHidden());
    EXPECT_TRUE(hinweis->text().contains("5a, 10b, 13")) << hinweis->text().toStdString();
    EXPECT_TRUE(hinweis->text().contains("Jahrgangsstufe 4")) << hinweis->text().toStdString();
    d.reject();
    return d.result();
  });
  TfrmVSVersetzung frm;
  frm.execute();
  // With the school's levels up to 13 every class has its proposal and the note is hidden.
  klSchule->StufeBis = 13;
  TfrmVSVersetzung alle;
  alle.LoadKlassen();
  EXPECT_TRUE(alle.lbHinweis->isHidden());
}

TEST_F(Promotion, AnEmptyNewSchoolFormKeepsEachPupilsOwn) {
  exec("UPDATE Schueler SET Schulform = CASE ID WHEN 1 THEN 'GY' WHEN 3 THEN 'HS' ELSE 'RS' END");
  TVersetzungZeile leer = row("5a", "6a", "6", true);
  leer.NeuSchulform = "";
  TVersetzungZeile blank = row("4a", "5a", "5", true);
  blank.NeuSchulform = "  ";
  ASSERT_TRUE(VersetzungAusfuehren({leer, blank, row("10b", "11b", "11", true)}, QDate(2025, 7, 15)));
  EXPECT_EQ(where(1), "6a/6/0");
  EXPECT_EQ(column(1, "Schulform"), "GY");
  EXPECT_EQ(column(3, "Schulform"), "HS");
  EXPECT_EQ(column(4, "Schulform"), "RS");
  EXPECT_EQ(column(4, "Klasse"), "5a");
  EXPECT_EQ(column(5, "Schulform"), "RS");
  EXPECT_TRUE(lastLog().contains("Klasse 5a  versetzt nach  6a / 6 / Schulform unverändert")) << lastLog().toStdString();
}

TEST_F(Promotion, ASchoolFormTheListLacksIsAskedAboutAndNotDropped) {
  sys::setNow(QDateTime(QDate(2025, 7, 10), QTime(10, 0)));
  exec("UPDATE Schueler SET Schulform = 'RS'");
  exec("INSERT INTO Einstellungen (Kategorie, Name, VS, \"Pos\", Typ, Aktiv) VALUES ('SCHULFORM', 'RS', 'Realschule', 1, 0, 1)");
  prompter.modal([&](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    const int r = zeile(sg, "4a");
    // The school's first form "RS" is proposed; "XY" is typed into the editor, which keeps typed text.
    EXPECT_EQ(sg->item(r, TfrmVSVersetzung::colNeuSchulform)->text(), "RS");
    sg->setCurrentCell(r, TfrmVSVersetzung::colNeuSchulform);
    sg->editItem(sg->item(r, TfrmVSVersetzung::colNeuSchulform));
    auto* editor = qobject_cast<QComboBox*>(sg->indexWidget(sg->currentIndex()));
    EXPECT_NE(editor, nullptr);
    if (editor) {
      EXPECT_EQ(editor->currentText(), "RS");
      editor->setCurrentText("XY");
      sg->setCurrentCell(r, TfrmVSVersetzung::colKlasse);  // leaving the cell takes the typed text
    }
    EXPECT_EQ(sg->item(r, TfrmVSVersetzung::colNeuSchulform)->text(), "XY");
    sg->item(r, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);
    sg->item(zeile(sg, "13"), TfrmVSVersetzung::colAB)->setCheckState(Qt::Unchecked);
    auto* ausfuehren = child<QPushButton>(d, "btExecute");
    // "Abbrechen" (the default) on the question changes nothing.
    prompter.button(ui::mrCustom2);
    ausfuehren->click();
    EXPECT_EQ(prompter.last().instruction, "Schulform nicht in der Auswahlliste");
    EXPECT_TRUE(prompter.last().content.contains("XY (4a)")) << prompter.last().content.toStdString();
    EXPECT_EQ(column(4, "Klasse"), "4a");
    // Taken after the question.
    prompter.button(ui::mrCustom1).button(ui::mrCustom1);
    ausfuehren->click();
    d.reject();
    return d.result();
  });
  TfrmVSVersetzung frm;
  frm.execute();
  EXPECT_EQ(column(4, "Klasse"), "5a");
  EXPECT_EQ(column(4, "Schulform"), "XY");
}

// The leaving date typed as a secretary types it, with real keys and clicks, into the window's date
// field showing another date: "31.07.2027" became "61.07.2027" or "15.12.31.07.2027".
struct DatumTippen {
  const char* name;
  int klick;         // where the click goes: -1 none (Tab into the field), else the text position
  int loeschen;      // Backspaces before typing
  bool alles;        // the whole text selected before typing
};

class PromotionLeavingDate : public Promotion, public ::testing::WithParamInterface<DatumTippen> {};

TEST_P(PromotionLeavingDate, TheDateTypedIsTheDateTaken) {
  const DatumTippen& t = GetParam();
  sys::setNow(QDateTime(QDate(2025, 12, 15), QTime(10, 0)));
  prompter.modal([&](QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    auto* feld = child<QDateEdit>(d, "dtAbgangDatum");
    QLineEdit* text = feld->findChild<QLineEdit*>();
    EXPECT_EQ(feld->text(), "15.12.2025");
    // Wide enough for the whole date beside its calendar button.
    EXPECT_GE(text->width(), text->fontMetrics().horizontalAdvance("15.12.2025") + 4);
    if (t.klick < 0) {
      // As Tab (from the control before it) brings the field the focus.
      feld->setFocus(Qt::TabFocusReason);
    } else {
      text->setCursorPosition(t.klick);
      const int x = text->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
      QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(std::min(x + 1, text->width() - 3), text->height() / 2));
    }
    EXPECT_TRUE(feld->hasFocus());
    if (t.alles) QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    for (int i = 0; i < t.loeschen; ++i) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClicks(QApplication::focusWidget(), "31.07.2027");
    // Left with the mouse for the grid, as the secretary goes on to tick the classes.
    auto* sg = child<QTableWidget>(d, "sg");
    QTest::mouseClick(sg->viewport(), Qt::LeftButton, {}, sg->visualItemRect(sg->item(0, 0)).center());
    EXPECT_EQ(feld->text(), "31.07.2027");
    EXPECT_EQ(feld->date(), QDate(2027, 7, 31));
    d.reject();
    return d.result();
  });
  TfrmVSVersetzung frm;
  frm.execute();
  EXPECT_EQ(prompter.count(), 1);  // the window, no message
}

INSTANTIATE_TEST_SUITE_P(
    Ways, PromotionLeavingDate,
    ::testing::Values(DatumTippen{"TabIntoTheField", -1, 0, false}, DatumTippen{"ClickAtItsEnd", 10, 0, false},
                      DatumTippen{"ClickIntoTheDay", 1, 0, false}, DatumTippen{"ClickIntoTheYear", 8, 0, false},
                      DatumTippen{"OverTheWholeDateSelected", 10, 0, true},
                      DatumTippen{"AfterEmptyingItWithBackspace", 10, 10, false},
                      DatumTippen{"AfterOneBackspace", 10, 1, false},
                      DatumTippen{"TabThenBackspace", -1, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Promotion, HelpTextAndReadOnly) {
  TfrmVSVersetzung frm;
  prompter.button(ui::mrOk);
  frm.btAnleitung->click();
  EXPECT_EQ(prompter.last().instruction, "Versetzung zum Schuljahreswechsel");
  EXPECT_TRUE(frm.btAnleitung->isHidden());

  klProg->ReadOnly = true;
  prompter.modal([this](QDialog& d) {
    child<QTableWidget>(d, "sg")->item(2, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btExecute")->click();
    d.reject();
    return d.result();
  });
  frm.execute();
  klProg->ReadOnly = false;
  EXPECT_EQ(prompter.last().content, "Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
  EXPECT_EQ(where(4), "4a/4/0");
}

TEST_F(Promotion, OldDataDeletedFromTheWindowLeaveTheGrid) {
  showPupils("Klasse: 4a");
  prompter.modal([this](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    EXPECT_EQ(sg->rowCount(), 6);
    // The deletion window opens on its pupil page; the shown pupils (class 4a) go.
    prompter.modal([this](QDialog& loeschen) {
      EXPECT_EQ(loeschen.objectName(), "frmDatenLoeschen");
      prompter.button(ui::mrCustom1);
      child<QPushButton>(loeschen, "btDelSchuelerKlasse")->click();
      loeschen.reject();
      return loeschen.result();
    });
    child<QPushButton>(d, "btAlteDatenLoeschen")->click();
    EXPECT_EQ(sg->rowCount(), 5);
    EXPECT_TRUE(sg->findItems("4a", Qt::MatchExactly).isEmpty());
    d.reject();
    return d.result();
  });
  TfrmVSVersetzung frm;
  frm.execute();
}
