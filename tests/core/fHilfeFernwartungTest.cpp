/*
 * Tests the help and remote-support window through a scripted prompter. Each test passes a handler
 * that inspects or edits the modal dialog and then ends it, either with the Schliessen button or
 * with the close box. The fixture opens the encrypted data file with its password, reloads the
 * settings and sets DBOpen, so a test can close and reopen the file to show what really reached
 * it. The contact fields live under the HILFE settings category, and shownContact reads them back
 * by running the window a second time.
 */
#include "core/fHilfeFernwartung.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace {

using test::child;

// Object names of the four contact edits, in the order shownContact joins them.
const char* const kEdits[] = {"edBetreuer", "edTelefon", "edEMail", "edServiceNr"};

// The program with an encrypted data file that can be closed and opened again.
class HilfeFernwartung : public test::OpenFileFixture {
 protected:
  void openFile() {
    // Setup runs after the open so the settings come from this file; DBOpen is then set to match
    // the connection.
    ASSERT_TRUE(dmData->DBConnection.open(dataFile, "geheim"));
    ASSERT_TRUE(klOptions->Setup());
    klProg->DBOpen = true;
  }
  void closeFile() {
    dmData->DBConnection.close();
    klProg->DBOpen = false;
  }
  // Counts the HILFE rows directly, so a second row written under the same name would show as a
  // count above one.
  static int hilfeRows() { return count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie = 'HILFE'"); }

  // Runs the window; the handler sees it as the user does and closes it.
  static void run(std::function<int(QDialog&)> handler) {
    test::ScriptedPrompter p;
    // The prompter takes the handler for the next modal window; execute must return an empty
    // string, and the window must have come up titled Hilfe.
    p.modal(std::move(handler));
    TfrmHilfeFernwartung f;
    EXPECT_EQ(f.execute(), QString());
    EXPECT_EQ(p.last().title, "Hilfe");
  }
  static int schliessen(QDialog& d) {
    // The click ends the dialog, and its result is handed back as the modal result the prompter
    // expects.
    child<QPushButton>(d, "btnSchliessen")->click();
    return d.result();
  }
  // The four fields as "Betreuer|Telefon|E-Mail|Service-Nr", as the next opening shows them.
  static QString shownContact() {
    QString shown;
    // The handler captures shown by reference, so the text is set before run returns.
    run([&](QDialog& d) {
      QStringList texts;
      // Reads the edits in kEdits order, so an empty field still keeps its place between the
      // separators, as in "|||".
      for (const char* name : kEdits) texts << child<QLineEdit>(d, name)->text();
      shown = texts.join('|');
      return schliessen(d);
    });
    return shown;
  }
};

}  // namespace

TEST_F(HilfeFernwartung, WithoutFileTheFieldsAreEmptyAndDisabledAndNothingIsWritten) {
  // A phone number is stored before the file is closed, so the test can see that the window
  // without a file neither shows it nor overwrites it.
  ASSERT_TRUE(klOptions->WriteDBString("HILFE", "Telefon", "0511 4711"));
  closeFile();
  run([](QDialog& d) {
    EXPECT_EQ(child<QLabel>(d, "lbPName")->text(), klProg->PName);
    EXPECT_EQ(child<QLabel>(d, "lbVersion")->text(), "Version  " + klProg->PVersion);
    for (const char* name : kEdits) {
      auto* edit = child<QLineEdit>(d, name);
      EXPECT_EQ(edit->text(), QString()) << name;
      EXPECT_FALSE(edit->isEnabled()) << name;
    }
    EXPECT_TRUE(child<QPushButton>(d, "btPrintEinstellungen")->isHidden());
    // Text typed into a disabled edit still changes the widget; closing must not store it.
    child<QLineEdit>(d, "edTelefon")->setText("0000");
    return schliessen(d);
  });
  openFile();
  // After reopening, the old value is still there and there is still one HILFE row.
  EXPECT_EQ(klOptions->ReadDBString("HILFE", "Telefon", {}), "0511 4711");
  EXPECT_EQ(hilfeRows(), 1);
}

TEST_F(HilfeFernwartung, SchliessenStoresTheContactAndTheNextOpeningShowsIt) {
  EXPECT_EQ(shownContact(), "|||");  // no defaults
  run([](QDialog& d) {
    EXPECT_FALSE(child<QPushButton>(d, "btPrintEinstellungen")->isHidden());
    EXPECT_TRUE(child<QLineEdit>(d, "edTelefon")->isEnabled());
    // Umlauts in the name check that non-ASCII text survives storing and reading.
    child<QLineEdit>(d, "edBetreuer")->setText("Jörg Äbersold");
    child<QLineEdit>(d, "edTelefon")->setText("0511 123456");
    child<QLineEdit>(d, "edServiceNr")->setText("K-42");
    return schliessen(d);
  });
  // Stored in the file itself, not only in the running program.
  closeFile();
  openFile();
  EXPECT_EQ(klOptions->ReadDBString("HILFE", "Telefon", {}), "0511 123456");
  // E-Mail was never set, so its place stays empty between the phone number and the service
  // number.
  EXPECT_EQ(shownContact(), "Jörg Äbersold|0511 123456||K-42");
}

TEST_F(HilfeFernwartung, TheCloseBoxDiscardsTheEdits) {
  ASSERT_TRUE(klOptions->WriteDBString("HILFE", "Telefon", "0511 4711"));
  run([](QDialog& d) {
    child<QLineEdit>(d, "edTelefon")->setText("0000");
    child<QLineEdit>(d, "edEMail")->setText("a@b.example");
    // Ends through the close box instead of the button; both edits must be dropped, leaving only
    // the stored phone number.
    d.close();
    return d.result();
  });
  EXPECT_EQ(shownContact(), "|0511 4711||");
}

// The remote-support tool is neither downloaded nor started here: the window offers neither.
TEST_F(HilfeFernwartung, OffersNoRemoteSupportTool) {
  run([](QDialog& d) {
    // Checks every push button by its caption, so a button with any object name is caught.
    for (QPushButton* b : d.findChildren<QPushButton*>())
      EXPECT_FALSE(b->text().contains("Herunterladen") || b->text().contains("Starten")) << b->text().toStdString();
    EXPECT_EQ(d.findChild<QLabel*>("lbFernwartungsprogramm"), nullptr);
    return schliessen(d);
  });
}
