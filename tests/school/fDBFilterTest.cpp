/*
 * Drives the pupil filter dialog TfrmDBFilter through scripted clicks against a temporary
 * encrypted data file. Each test checks the filter text the dialog produces, the global
 * AbgaengerAUS flag it leaves, and which pupils that text selects through SuchtextToSQL. Each test
 * fills the Schueler table and opens the dialog through run, whose handler clicks controls and
 * returns the dialog result. After execute returns, it compares Filter and AbgaengerAUS. The
 * fixture points the global dmData at its own data module and resets AbgaengerAUS around every
 * test, so code reading those globals sees the fixture's state.
 */
#include "school/fDBFilter.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>

#include "core/Data.h"
#include "core/KLDB.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/Widgets.h"

namespace {

using test::child;

// Returns every entry of the named combo box in display order, the leading <Alle> entry included.
QStringList items(QDialog& d, const char* name) {
  QStringList out;
  auto* list = child<QComboBox>(d, name);
  for (int i = 0; i < list->count(); ++i) out << list->itemText(i);
  return out;
}

// Picks a list entry as the user does; false when the list has no such entry.
bool choose(QDialog& d, const QString& list, const QString& value) {
  auto* box = child<QComboBox>(d, list);
  const int i = box->findText(value, Qt::MatchExactly);
  // Index 0 is the <Alle> entry, so asking for it also gives false, as does -1 for no match.
  if (i <= 0) return false;
  box->setCurrentIndex(i);
  return true;
}

// click() emits the same signals as a user's click, so the dialog's reactions, such as resetting
// other choices, run as they would in use.
void press(QDialog& d, const char* name) { child<QPushButton>(d, name)->click(); }
void tick(QDialog& d, const char* name) { child<QCheckBox>(d, name)->click(); }
bool ticked(QDialog& d, const char* name) { return child<QCheckBox>(d, name)->isChecked(); }

// The four value lists each start at <Alle>. Of the five boxes, the last one sets AbgaengerAUS
// rather than a filter text.
const char* const kLists[] = {"cbKlasse", "cbStufe", "cbSchulform", "cbKlassenlehrer"};
const char* const kBoxes[] = {"cbMark", "cbNV", "cbInklusion", "cbHochbegabt", "cbAbgaengerAusblenden"};

// An encrypted data file with a few pupils: two without a class (NULL and empty), one leaver.
class DBFilter : public ::testing::Test {
 protected:
  // Both globals are set before the data file opens; a failed open or table creation aborts the
  // test.
  void SetUp() override {
    AbgaengerAUS = false;
    dmData = &data;
    ASSERT_TRUE(data.DBConnection.open(dir.file("schule.klwkd"), "geheim", true));
    ASSERT_TRUE(ExecSQLResource("SQL_SQLite_KD_CreateTables"));
  }
  // Clears the global pointer before the member data is destroyed, and resets AbgaengerAUS so no
  // later test inherits it.
  void TearDown() override {
    dmData = nullptr;
    AbgaengerAUS = false;
  }

  // Edge cases by design: Gül has a NULL class and Emil an empty one. Dana sits in the leaver
  // class <AB> with NULL Stufe and teacher, and Gül's teacher is empty. M, NV, MIK and MHBG are
  // each set for exactly one pupil: Adler, Cem, Emil, Fritz.
  void addPupils() {
    ASSERT_TRUE(data.DBConnection.exec(
        "INSERT INTO Schueler (Name, Klasse, Stufe, Schulform, Klassenlehrer, M, NV, MIK, MHBG) VALUES "
        "('Adler', '5a', 5, 'RS', 'Frau Berg', 1, 0, 0, 0),"
        "('Bauer', '5a', 5, 'RS', 'Frau Berg', 0, 0, 0, 0),"
        "('Cem', '6b', 6, 'GY', 'Herr Kurz', 0, 1, 0, 0),"
        "('Dana', '<AB>', NULL, 'GY', NULL, 0, 0, 0, 0),"
        "('Emil', '', 7, 'GY', 'Herr Kurz', 0, 0, 1, 0),"
        "('Fritz', '6b', 6, 'GY', 'Herr Kurz', 0, 0, 0, 1),"
        "('Gül', NULL, 7, 'RS', '', 0, 0, 0, 0)"));
  }

  // The pupils that the filter text selects through the pupil search, by name.
  QString selected(const QString& filter) {
    // An empty filter gives no WHERE clause, so every pupil is listed. The result also depends on
    // the global AbgaengerAUS, as the two Schulform: GY cases show.
    const QString where = SuchtextToSQL(filter, {});
    db::Query q(&data.DBConnection,
                "SELECT Name FROM Schueler " + (where.isEmpty() ? QString() : "WHERE " + where) + " ORDER BY Name");
    QStringList names;
    if (q.open())
      for (bool row = !q.eof(); row; row = q.next()) names << q.valueAt(0).toString();
    return names.join(',');
  }

  // Runs the dialog with the handler; returns execute's result.
  bool run(TfrmDBFilter& f, std::function<int(QDialog&)> handler) {
    // The handler is registered before execute so it runs while the modal dialog is open.
    test::ScriptedPrompter p;
    p.modal(std::move(handler));
    f.lbTitel->setText("Schüler auswählen");
    const bool ok = f.execute();
    // Every run also checks the window title the dialog was shown with.
    EXPECT_EQ(p.last().title, "Datenfilter");
    return ok;
  }

  test::TempDir dir;
  TdmData data;
};

// One parameterised case: what to pick, then the expected Filter text, AbgaengerAUS value and
// comma-joined pupils after OK.
struct Choice {
  const char* control;  // a list or a criterion box
  const char* value;    // the list entry; nullptr for a box
  bool hideLeavers;     // ticks the hide-leavers box afterwards
  const char* filter;
  bool abgaengerAus;
  const char* pupils;
};

// Lets gtest name a case by control and entry in failure messages.
void PrintTo(const Choice& c, std::ostream* os) { *os << c.control << " " << (c.value ? c.value : ""); }

class DBFilterChoice : public DBFilter, public ::testing::WithParamInterface<Choice> {};

}  // namespace

TEST_F(DBFilter, ListsHoldTheDistinctValuesUnderAlle) {
  addPupils();
  AbgaengerAUS = true;
  TfrmDBFilter f;
  EXPECT_FALSE(run(f, [](QDialog& d) {
    EXPECT_EQ(child<QLabel>(d, "lbTitel")->text(), "Schüler auswählen");
    EXPECT_TRUE(child<QPlainTextEdit>(d, "Memo1")->isReadOnly());
    // Three blocks means three lines of explanation text.
    EXPECT_EQ(child<QPlainTextEdit>(d, "Memo1")->document()->blockCount(), 3);
    // The whole explanation is visible: every line fits the memo's width and height.
    auto* memo = child<QPlainTextEdit>(d, "Memo1");
    d.show();  // lays the dialog out
    const QFontMetrics fm = memo->fontMetrics();
    EXPECT_GE(memo->viewport()->height(), fm.lineSpacing() * 3);
    for (const QString& line : memo->toPlainText().split('\n'))
      EXPECT_LE(fm.horizontalAdvance(line), memo->viewport()->width()) << line.toStdString();
    // NULL and the empty class make one empty entry; every value once.
    EXPECT_EQ(items(d, "cbKlasse"), QStringList({"<Alle>", "", "5a", "6b", "<AB>"}));
    // Entries ascend by character code, so <AB> follows 6b. Dana's NULL Stufe and Gül's empty
    // teacher add no entry; only the class list gets an empty one.
    EXPECT_EQ(items(d, "cbStufe"), QStringList({"<Alle>", "5", "6", "7"}));
    EXPECT_EQ(items(d, "cbSchulform"), QStringList({"<Alle>", "GY", "RS"}));
    EXPECT_EQ(items(d, "cbKlassenlehrer"), QStringList({"<Alle>", "Frau Berg", "Herr Kurz"}));
    EXPECT_EQ(child<QComboBox>(d, "cbKlasse")->maxVisibleItems(), 20);
    for (const char* name : kLists) EXPECT_EQ(child<QComboBox>(d, name)->currentIndex(), 0) << name;
    // The box starts from AbgaengerAUS, set to true above.
    EXPECT_TRUE(ticked(d, "cbAbgaengerAusblenden"));
    EXPECT_TRUE(child<QPushButton>(d, "btnOK")->isDefault());
    press(d, "btnCancel");
    return d.result();
  }));
  EXPECT_EQ(f.Filter, QString());
  EXPECT_TRUE(AbgaengerAUS);
}

TEST_F(DBFilter, EmptyEntryOnlyWhenAPupilHasNoClass) {
  // Opens a fresh dialog per call and returns the lists in kLists order, so front() is the class
  // list.
  const auto lists = [this] {
    std::vector<QStringList> out;
    TfrmDBFilter f;
    run(f, [&](QDialog& d) {
      for (const char* name : kLists) out.push_back(items(d, name));
      press(d, "btnCancel");
      return d.result();
    });
    return out;
  };
  const QStringList alle{"<Alle>"};
  for (const QStringList& l : lists()) EXPECT_EQ(l, alle);  // empty pupil table

  // A pupil with a class but NULL Stufe: the class list gains 5a and no empty entry.
  ASSERT_TRUE(data.DBConnection.exec("INSERT INTO Schueler (Name, Klasse, Stufe) VALUES ('Adler', '5a', NULL)"));
  EXPECT_EQ(lists().front(), QStringList({"<Alle>", "5a"}));

  // No data file: every list offers all pupils only.
  data.DBConnection.close();
  for (const QStringList& l : lists()) EXPECT_EQ(l, alle);
}

TEST_P(DBFilterChoice, MakesTheFilterTextThatSelectsTheGroup) {
  addPupils();
  const Choice& c = GetParam();
  TfrmDBFilter f;
  EXPECT_TRUE(run(f, [&](QDialog& d) {
    // A list case picks its entry, a box case ticks its box.
    if (c.value)
      EXPECT_TRUE(choose(d, c.control, QString::fromUtf8(c.value))) << c.value;
    else
      tick(d, c.control);
    // Ticking a criterion unticks hide-leavers, so this comes last for it to hold.
    if (c.hideLeavers) tick(d, "cbAbgaengerAusblenden");
    press(d, "btnOK");
    return d.result();
  }));
  EXPECT_EQ(f.Filter, QString::fromUtf8(c.filter));
  EXPECT_EQ(AbgaengerAUS, c.abgaengerAus);
  EXPECT_EQ(selected(f.Filter), QString::fromUtf8(c.pupils));
}

TEST_P(DBFilterChoice, OpensShowingTheActiveFilter) {
  addPupils();
  const Choice& c = GetParam();
  // The dialog shows the active filter taken from the data module's ADBFilterStr.
  data.ADBFilterStr = QString::fromUtf8(c.filter);
  TfrmDBFilter f;
  EXPECT_TRUE(run(f, [&](QDialog& d) {
    if (c.value) {
      EXPECT_EQ(child<QComboBox>(d, c.control)->currentText(), QString::fromUtf8(c.value));
    } else {
      EXPECT_TRUE(ticked(d, c.control));
    }
    for (const char* name : kLists) {
      // Every list other than the chosen one stays at <Alle>; in box cases all four do.
      if (!c.value || std::string_view(name) != c.control) {
        EXPECT_EQ(child<QComboBox>(d, name)->currentIndex(), 0) << name;
      }
    }
    press(d, "btnOK");  // OK without a change keeps the filter
    return d.result();
  }));
  EXPECT_EQ(f.Filter, QString::fromUtf8(c.filter));
}

TEST_F(DBFilter, AnActiveFilterOutsideTheListsShowsAlle) {
  addPupils();
  // A class written in other letter case is the same class, and so is one typed with "=".
  for (const auto& [filter, klasse] : {std::pair{"Klasse: 9z", "<Alle>"}, {"Müller", "<Alle>"}, {"Stufe: x", "<Alle>"},
                                       {"Klasse: 5A", "5a"}, {"klasse=5a", "5a"}}) {
    // An unknown class, a bare word and a Stufe that is not a number leave the class list at
    // <Alle>. Klasse: 5A and klasse=5a both pick 5a.
    data.ADBFilterStr = QString::fromUtf8(filter);
    TfrmDBFilter f;
    run(f, [&](QDialog& d) {
      EXPECT_EQ(child<QComboBox>(d, "cbKlasse")->currentText(), klasse) << filter;
      for (const char* name : kBoxes) {
        // The hide-leavers box follows AbgaengerAUS, not the filter text, so it is left out.
        if (std::string_view(name) != "cbAbgaengerAusblenden") {
          EXPECT_FALSE(ticked(d, name)) << filter;
        }
      }
      press(d, "btnCancel");
      return d.result();
    });
  }
}

// Cases are named Fall0 to Fall10 by position. Fall4 and Fall5 differ only in hide-leavers: the
// same Schulform: GY text selects four or three pupils. In Fall2 the leaver class itself is
// chosen, and AbgaengerAUS stays false although the box was ticked, so Dana is still selected.
INSTANTIATE_TEST_SUITE_P(
    Choices, DBFilterChoice,
    ::testing::Values(Choice{"cbKlasse", "5a", false, "Klasse: 5a", false, "Adler,Bauer"},
                      Choice{"cbKlasse", "", false, "Klasse: ", false, "Emil,Gül"},
                      Choice{"cbKlasse", "<AB>", true, "Klasse: <AB>", false, "Dana"},
                      Choice{"cbStufe", "6", false, "Stufe: 6", false, "Cem,Fritz"},
                      Choice{"cbSchulform", "GY", false, "Schulform: GY", false, "Cem,Dana,Emil,Fritz"},
                      Choice{"cbSchulform", "GY", true, "Schulform: GY", true, "Cem,Emil,Fritz"},
                      Choice{"cbKlassenlehrer", "Herr Kurz", false, "Klassenlehrer: Herr Kurz", false, "Cem,Emil,Fritz"},
                      Choice{"cbMark", nullptr, false, "[M]", false, "Adler"},
                      Choice{"cbNV", nullptr, false, "[NV]", false, "Cem"},
                      Choice{"cbHochbegabt", nullptr, false, "[Hochbegabt]", false, "Fritz"},
                      Choice{"cbInklusion", nullptr, true, "[Inklusion]", true, "Emil"}),
    [](const ::testing::TestParamInfo<Choice>& info) { return "Fall" + std::to_string(info.index); });

TEST_F(DBFilter, CriteriaExcludeEachOther) {
  addPupils();
  TfrmDBFilter f;
  EXPECT_TRUE(run(f, [](QDialog& d) {
    // Hide-leavers first, then a criterion: the criterion unticks it.
    tick(d, "cbAbgaengerAusblenden");
    tick(d, "cbMark");
    EXPECT_TRUE(ticked(d, "cbMark"));
    EXPECT_FALSE(ticked(d, "cbAbgaengerAusblenden"));
    tick(d, "cbAbgaengerAusblenden");  // the hide-leavers box resets nothing
    EXPECT_TRUE(ticked(d, "cbMark"));

    // A second list choice resets the first list to <Alle> and unticks every box, the hide-leavers
    // box ticked just before included.
    EXPECT_TRUE(choose(d, "cbStufe", "5"));
    EXPECT_TRUE(choose(d, "cbKlasse", "6b"));
    EXPECT_EQ(child<QComboBox>(d, "cbStufe")->currentIndex(), 0);
    for (const char* name : kBoxes) EXPECT_FALSE(ticked(d, name)) << name;
    press(d, "btnOK");
    return d.result();
  }));
  EXPECT_EQ(f.Filter, "Klasse: 6b");
  EXPECT_FALSE(AbgaengerAUS);
}

// One choice replaces another, and the window says so: a class with [M] would otherwise look like both.
TEST_F(DBFilter, TheWindowSaysWhichChoiceWasReplaced) {
  addPupils();
  TfrmDBFilter f;
  EXPECT_TRUE(run(f, [](QDialog& d) {
    // The note starts hidden and appears only when a new choice displaces an earlier one.
    auto* hinweis = child<QLabel>(d, "lbErsetzt");
    EXPECT_TRUE(hinweis->isHidden());
    EXPECT_TRUE(choose(d, "cbKlasse", "5a"));
    EXPECT_TRUE(hinweis->isHidden());  // nothing was replaced
    tick(d, "cbMark");
    EXPECT_FALSE(hinweis->isHidden());
    EXPECT_EQ(hinweis->text(), "Es gilt immer nur eine Auswahl: „Alle markierten Schüler [M]“ ersetzt „Klasse: 5a“.");
    tick(d, "cbMark");  // unticked: nothing is chosen, nothing replaced
    EXPECT_TRUE(hinweis->isHidden());
    // Ticked again with no earlier choice left, so only [M] applies.
    tick(d, "cbMark");
    press(d, "btnOK");
    return d.result();
  }));
  EXPECT_EQ(f.Filter, "[M]");
  EXPECT_EQ(selected(f.Filter), "Adler");
}

TEST_F(DBFilter, CancelChangesNothing) {
  addPupils();
  TfrmDBFilter f;
  // A preset Filter must survive a cancelled dialog.
  f.Filter = "Klasse: 5a";
  EXPECT_FALSE(run(f, [](QDialog& d) {
    tick(d, "cbAbgaengerAusblenden");
    EXPECT_TRUE(choose(d, "cbKlasse", "6b"));
    press(d, "btnCancel");
    return d.result();
  }));
  EXPECT_FALSE(AbgaengerAUS);
  EXPECT_EQ(f.Filter, "Klasse: 5a");
  AbgaengerAUS = true;
  // Same form reopened: closing the window acts like Cancel and keeps AbgaengerAUS true.
  EXPECT_FALSE(run(f, [](QDialog& d) {
    EXPECT_TRUE(ticked(d, "cbAbgaengerAusblenden"));
    tick(d, "cbAbgaengerAusblenden");
    d.close();
    return d.result();
  }));
  EXPECT_TRUE(AbgaengerAUS);
}

TEST_F(DBFilter, FilterEntfernenShowsAllPupils) {
  addPupils();
  AbgaengerAUS = true;
  TfrmDBFilter f;
  f.Filter = "Klasse: 5a";
  EXPECT_TRUE(run(f, [](QDialog& d) {
    EXPECT_TRUE(choose(d, "cbKlassenlehrer", "Frau Berg"));
    tick(d, "cbAbgaengerAusblenden");
    // Clears every choice and ends the dialog as accepted, since run returns true without OK being
    // pressed.
    press(d, "btFilterDelete");
    for (const char* name : kLists) EXPECT_EQ(child<QComboBox>(d, name)->currentIndex(), 0) << name;
    for (const char* name : kBoxes) EXPECT_FALSE(ticked(d, name)) << name;
    return d.result();
  }));
  EXPECT_EQ(f.Filter, QString());
  EXPECT_FALSE(AbgaengerAUS);
  // With no filter and AbgaengerAUS false, the leaver Dana is listed too.
  EXPECT_EQ(selected(f.Filter), "Adler,Bauer,Cem,Dana,Emil,Fritz,Gül");
}
