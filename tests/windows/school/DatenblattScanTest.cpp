// The data sheet's "Scannen": the scan window for the sheet's pupil, whose document then shows in the
// sheet's list.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>

#include "core/Data.h"
#include "school/KLDokumente.h"
#include "windows/school/fDatenblatt.h"
#include "tests/core/DataFixture.h"
#include "tests/support/ScanTools.h"

namespace {

using test::child;

class DatenblattScan : public test::DataFixture {
 protected:
  // Chooses the test scanning backend before the fixture's own SetUp, then creates a data file
  // with two pupils in different classes and clears SchuelerRO.
  void SetUp() override {
    test::useSaneTestBackend();
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    SchuelerRO = false;
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Schueler (ID, Name, Vorname, Klasse) VALUES (1, 'Beck', 'Anna', '5a'), (2, 'Adler', 'Ben', '6b')"));
    // The rows go in by plain SQL and not through tbSchueler, so it is refreshed before the tests
    // locate a pupil in it.
    dmData->tbSchueler.refresh();
  }
};

TEST_F(DatenblattScan, AScanIsStoredForTheSheetsPupilAndListed) {
  // Pupil 2 is not the first row, so the stored PID shows that the document follows the sheet's
  // pupil.
  ASSERT_TRUE(dmData->tbSchueler.locate("ID", 2));
  TfrmDatenblatt frm;
  // The sheet is executed once and rejected at once, so it has been run for the located pupil
  // before its own buttons are clicked.
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  frm.execute();

  // The handlers are used in the order in which the dialogs open: the scan window, then the next
  // dialog it opens, then the entry for the new document.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDokumentScan");
    child<QPushButton>(d, "btScannen")->click();
    child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  });
  prompter.modal([](QDialog& d) {
    child<QComboBox>(d, "cbBildtyp")->setCurrentIndex(0);
    child<QPushButton>(d, "btSeiteScannen")->click();
    child<QPushButton>(d, "btFertig")->click();
    return d.result();
  });
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDokumenteEintrag");
    child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  });
  child<QPushButton>(frm, "btScannen")->click();
  // Exactly one row is expected: PID 2, type PDF, name Scan, and the sheet's list must show it.
  EXPECT_EQ(scalar("SELECT PID || '|' || Typ || '|' || Bezeichnung FROM Dokumente").toString(), "2|PDF|Scan");
  EXPECT_EQ(child<QTableWidget>(frm, "sgAkte")->rowCount(), 1);
}

TEST_F(DatenblattScan, TheCameraWindowClosedWithoutAPictureLeavesThePhoto) {
  ASSERT_TRUE(dmData->tbSchueler.locate("ID", 1));
  TfrmDatenblatt frm;
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  frm.execute();
  QAction* kamera = frm.findChild<QAction*>("mnuFotoKamera");
  ASSERT_NE(kamera, nullptr);
  EXPECT_TRUE(kamera->isEnabled());
  bool shown = false;
  prompter.modal([&](QDialog& d) {
    shown = d.objectName() == "frmKLVideoCapture";
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  kamera->trigger();
  EXPECT_TRUE(shown);
  // Closing the camera window without a picture must leave pupil 1's Bild column NULL.
  EXPECT_TRUE(scalar("SELECT Bild FROM Schueler WHERE ID = 1").isNull());
}

}  // namespace
