// The new-data-file wizard on its own.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

#include "core/KLDB.h"
#include "core/fDBNew.h"
#include "platform/sys/Clock.h"
#include "tests/core/DataFixture.h"

namespace {

using test::child;

// Each test gets the program fixture plus a ScriptedPrompter; prompter.modal takes a lambda that
// works the wizard while it is shown and returns the result the dialog ends with, and
// frm.execute() then reports whether it was accepted.
class DBNewWizard : public test::ProgramFixture {
 protected:
  test::ScriptedPrompter prompter;
};

TEST_F(DBNewWizard, OpensOnTheSchoolPageWithItsDefaults) {
  TfrmDBNew frm;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), klProg->PName);
    EXPECT_EQ(child<QLabel>(d, "lbTitle")->text(), "Neue KLW Kladdedatei anlegen");
    // The wizard starts on the page named tbsStart; tbsPasswort only follows after btnWeiter.
    EXPECT_EQ(child<QStackedWidget>(d, "pcMain")->currentWidget()->objectName(), "tbsStart");
    auto* land = child<QComboBox>(d, "cbBundesland");
    EXPECT_EQ(land->count(), 17);
    // Index 8 of the 17 entries is preset, and lbLand shows the full name belonging to the
    // selected code.
    EXPECT_EQ(land->currentIndex(), 8);
    EXPECT_EQ(land->currentText(), "NI");
    EXPECT_EQ(child<QLabel>(d, "lbLand")->text(), "Niedersachsen");
    // Switching the combo from code updates lbLand at once, so the label follows every
    // currentIndex change and not only clicks; "--" maps to "Sonstiges".
    land->setCurrentIndex(land->findText("BW"));
    EXPECT_EQ(child<QLabel>(d, "lbLand")->text(), "Baden-Württemberg");
    land->setCurrentIndex(land->findText("HH"));
    EXPECT_EQ(child<QLabel>(d, "lbLand")->text(), "Hamburg");
    land->setCurrentIndex(land->findText("--"));
    EXPECT_EQ(child<QLabel>(d, "lbLand")->text(), "Sonstiges");
    EXPECT_EQ(child<QLineEdit>(d, "edPLZ")->maxLength(), 8);
    EXPECT_TRUE(child<QCheckBox>(d, "cbMusterformulare")->isChecked());
    EXPECT_TRUE(child<QCheckBox>(d, "cbMusterTextbausteine")->isChecked());
    EXPECT_FALSE(child<QCheckBox>(d, "cbMusterdaten")->isChecked());
    // Passwords are typed blind.
    EXPECT_EQ(child<QLineEdit>(d, "edPWDatabase")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(child<QLineEdit>(d, "edPWDatabaseWDH")->echoMode(), QLineEdit::Password);
    // Cancelling leaves execute() false.
    return test::cancelDialog(d);
  });
  EXPECT_FALSE(frm.execute());
}

// The first half-year's issue date is proposed for the state (the last school day of January where
// the state's calendar is not listed), and a date the user set stays when the state changes.
TEST_F(DBNewWizard, ProposesTheFirstHalfYearsIssueDateTheUserCanChange) {
  // The clock is pinned to 1 September 2026 so the proposal is the following January whatever day
  // the test runs; resetNow at the end gives later tests the real clock back.
  sys::setNow(QDateTime(QDate(2026, 9, 1), QTime(10, 0)));
  TfrmDBNew frm;
  prompter.modal([&](QDialog& d) {
    auto* land = child<QComboBox>(d, "cbBundesland");
    auto* datum = child<QDateEdit>(d, "dtZeugnisausgabe");
    EXPECT_TRUE(datum->isVisibleTo(&d));
    EXPECT_EQ(datum->date(), QDate(2027, 1, 29));  // 31 January 2027 is a Sunday
    EXPECT_EQ(frm.Zeugnisausgabe(), QDate(2027, 1, 29));
    // A date set by hand, then a state change: the proposal must not overwrite it, so both the
    // widget and Zeugnisausgabe() still give 22 January.
    datum->setDate(QDate(2027, 1, 22));
    land->setCurrentIndex(land->findText("HE"));
    EXPECT_EQ(datum->date(), QDate(2027, 1, 22));
    EXPECT_EQ(frm.Zeugnisausgabe(), QDate(2027, 1, 22));
    return test::cancelDialog(d);
  });
  EXPECT_FALSE(frm.execute());
  sys::resetNow();
}

// Whether "Weiter" on the password page may be pressed, by file name and what was typed.
struct WeiterCase {
  // Created under the fixture's dir and set as klProg->AFileName before the form exists; the cases
  // show that the lower-case "klw-test." name lets the password stay empty, while "KLW-Test.klwkd"
  // does not.
  const char* fileName;
  // nullptr leaves the field untouched; an empty string means something was typed and cleared
  // again.
  const char* password;
  const char* repeat;
  // Expected both for btnWeiter's state on the password page and for execute()'s result.
  bool enabled;
  const char* hint;  // why "Weiter" is greyed
};

class WizardWeiter : public DBNewWizard, public ::testing::WithParamInterface<WeiterCase> {};

TEST_P(WizardWeiter, IsEnabledForAMatchingPairOrATestFile) {
  const WeiterCase& c = GetParam();
  klProg->AFileName = dir.file(c.fileName);
  TfrmDBNew frm;
  bool enabled = false;
  prompter.modal([&](QDialog& d) {
    auto* weiter = child<QPushButton>(d, "btnWeiter");
    // A school name first, or the first click stays on the start page with a warning.
    child<QLineEdit>(d, "edName")->setText("Grundschule am Park");
    weiter->click();
    EXPECT_EQ(child<QStackedWidget>(d, "pcMain")->currentWidget()->objectName(), "tbsPasswort");
    auto* pw = child<QLineEdit>(d, "edPWDatabase");
    // Typing "weg" before the empty text makes the field change, so the wizard sees a cleared
    // field rather than an untouched one; with a test file that turns an allowed empty password
    // into a refused one.
    if (c.password && !*c.password) pw->setText("weg");  // typed, then cleared again
    if (c.password) pw->setText(c.password);
    if (c.repeat) child<QLineEdit>(d, "edPWDatabaseWDH")->setText(c.repeat);
    // Read before the second click, which only accepts the dialog when the button is enabled; a
    // disabled button's click() does nothing, hence the reject on the next line that ends the
    // modal run.
    enabled = weiter->isEnabled();
    EXPECT_EQ(child<QLabel>(d, "lbPasswortHinweis")->text(), c.hint);
    weiter->click();
    if (d.result() != QDialog::Accepted) d.reject();
    return d.result();
  });
  EXPECT_EQ(frm.execute(), c.enabled);
  EXPECT_EQ(enabled, c.enabled);
  // The password is kept only when the wizard was accepted; for a test file left empty it is the
  // empty string.
  EXPECT_EQ(frm.Dateikennwort, c.enabled ? QString(c.password ? c.password : "") : QString());
}

INSTANTIATE_TEST_SUITE_P(
    Entries, WizardWeiter,
    ::testing::Values(WeiterCase{"Schule.klwkd", nullptr, nullptr, false, "Bitte geben Sie ein Kennwort ein."},
                      WeiterCase{"Schule.klwkd", "Kennwort", nullptr, false, "Bitte wiederholen Sie das Kennwort."},
                      WeiterCase{"Schule.klwkd", "Kennwort", "kennwort", false, "Die beiden Eingaben stimmen nicht überein."},
                      WeiterCase{"Schule.klwkd", "Kennwort", "Kennwort", true, ""},
                      WeiterCase{"klw-test.Schule.klwkd", nullptr, nullptr, true, ""},
                      WeiterCase{"klw-test.Schule.klwkd", "Kennwort", "Kennwort", true, ""},
                      // typed, first cleared
                      WeiterCase{"klw-test.Schule.klwkd", "", "Kennwort", false, "Bitte geben Sie ein Kennwort ein."},
                      WeiterCase{"KLW-Test.klwkd", nullptr, nullptr, false, "Bitte geben Sie ein Kennwort ein."}));

TEST_F(DBNewWizard, CancelOnEitherPageGivesNoPassword) {
  // Once cancelling on the start page, once after moving on to the password page.
  for (const bool secondPage : {false, true}) {
    TfrmDBNew frm;
    prompter.modal([&](QDialog& d) {
      child<QLineEdit>(d, "edName")->setText("Grundschule am Park");
      if (secondPage) child<QPushButton>(d, "btnWeiter")->click();
      // btnAbbrechen ends the dialog itself, so d.result() is already the rejection.
      child<QPushButton>(d, "btnAbbrechen")->click();
      return d.result();
    });
    EXPECT_FALSE(frm.execute());
    EXPECT_EQ(frm.Dateikennwort, QString());
  }
}

// The school's name stands on every report card: the wizard does not go on without it.
TEST_F(DBNewWizard, AnEmptySchoolNameIsAskedFor) {
  TfrmDBNew frm;
  prompter.modal([&](QDialog& d) {
    auto* name = child<QLineEdit>(d, "edName");
    auto* seiten = child<QStackedWidget>(d, "pcMain");
    // Both the empty and the blank name are refused, so the name is checked after trimming.
    for (const char* leer : {"", "   "}) {
      name->setText(leer);
      // OK is made the answer for the warning that the next click brings up.
      prompter.button(ui::mrOk);
      child<QPushButton>(d, "btnWeiter")->click();
      EXPECT_EQ(seiten->currentWidget()->objectName(), "tbsStart") << leer;
      EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
      EXPECT_TRUE(prompter.last().content.startsWith("Bitte geben Sie den Namen der Schule ein.")) << leer;
    }
    name->setText("Grundschule am Park");
    child<QPushButton>(d, "btnWeiter")->click();
    EXPECT_EQ(seiten->currentWidget()->objectName(), "tbsPasswort");
    return test::cancelDialog(d);
  });
  EXPECT_FALSE(frm.execute());
  // One warning for each refused name and none for the valid one.
  EXPECT_EQ(prompter.count("message"), 2);
}

}  // namespace
