// Changes of many rows whose commit is refused at its very end: each is told as not done, leaves the
// file as it was and no transaction open, so the next change goes in.
#include <gtest/gtest.h>

#include <functional>

#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>

#include "core/Data.h"
#include "school/KLDatenLoeschen.h"
#include "school/KLSchuelerdatenUpdate.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLVersetzung.h"
#include "school/fVSVersetzung.h"
#include "school/klSchuleSchule.h"
#include "tests/school/SammelFixture.h"

namespace {

using test::child;

class RefusedCommit : public test::SammelFixture {
 protected:
  void SetUp() override {
    SammelFixture::SetUp();
    addSchool();
    addGradesAndDocuments();
    showPupils();
  }
  // Pupils, grades, documents and the settings (the school record among them) as the file holds them.
  static QString everything() {
    return snapshot() + "\n" +
           scalar("SELECT group_concat(Kategorie || Name || IFNULL(VS, '-'), ';') FROM Einstellungen "
                  "WHERE Kategorie <> 'PROTOKOLL'")
               .toString();
  }
};

struct Change {
  const char* name;
  const char* event;  // what the refused commit follows
  const char* table;
  std::function<bool()> run;
  const char* said;  // what the one message says besides the reason; nullptr: only the reason
};

}  // namespace

TEST_F(RefusedCommit, IsToldAsNotDoneAndChangesNothing) {
  const QDate abgang(2025, 7, 15);
  const std::vector<Change> changes{
      {"promotion", "AFTER UPDATE", "Schueler",
       [&] { return VersetzungAusfuehren({TVersetzungZeile{"4a", "5a", "5", "RS", true, false},
                                          TVersetzungZeile{"10b", "", "", "", false, true}},
                                         abgang); },
       "Versetzung und Abgang konnten nicht ausgeführt werden."},
      {"bulk change", "AFTER UPDATE", "Schueler", [] { return SchuelerdatenUpdate("Ort", "Celle") >= 0; },
       "Es wurde nichts verändert."},
      {"deletion of pupils", "AFTER DELETE", "Schueler",
       [] { return LoescheSchueler({1, 2, 9}, "Löschen - Test"); }, "Es wurde nichts verändert."},
      {"deletion of the pupil shown", "AFTER DELETE", "Schueler",
       [] {
         db::Dataset& tb = dmData->tbSchueler;
         return tb.locate("ID", 3) && tb.remove() && !tb.locate("ID", 3);
       },
       "Cem, Can konnte nicht gelöscht werden. Schülerdaten, Noten und Dokumente sind unverändert."},
      {"school data", "AFTER INSERT,AFTER UPDATE,AFTER DELETE", "Einstellungen",
       [] {
         klSchule->strasse = "Neue Straße 1";
         klSchule->Telefon = "0511 1234";
         return SchuldatenSaveDB();
       },
       nullptr},  // said by the data module; the options window adds what the user can do
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.name);
    const QString before = everything();
    const int shownBefore = prompter.count();
    refuseCommitAfter(c.event, c.table);
    prompter.button(ui::mrOk);
    EXPECT_FALSE(c.run());
    EXPECT_FALSE(dmData->DBConnection.inTransaction());
    EXPECT_EQ(everything(), before);
    // One message: what was not done, and why.
    ASSERT_EQ(prompter.count(), shownBefore + 1);
    const QString text = prompter.last().instruction + prompter.last().content;
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.said ? c.said : ""))) << text.toStdString();
    EXPECT_TRUE(text.contains("widerspricht einer Regel der Datendatei")) << text.toStdString();
    // Without the obstacle the same change goes in: nothing stayed open.
    allowCommits();
    EXPECT_TRUE(c.run());
    EXPECT_NE(everything(), before);
    EXPECT_FALSE(dmData->DBConnection.inTransaction());
  }
}

// The promotion window lists no result for a promotion whose commit did not go in, and keeps its grid
// for another try.
TEST_F(RefusedCommit, ThePromotionWindowShowsNoResult) {
  sys::setNow(QDateTime(QDate(2025, 7, 10), QTime(10, 0)));
  refuseCommitAfter("AFTER UPDATE", "Schueler");
  const QString before = everything();
  prompter.modal([this](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    for (int r = 0; r < sg->rowCount(); ++r)
      if (sg->item(r, 0)->text() == "4a") sg->item(r, TfrmVSVersetzung::colVS)->setCheckState(Qt::Checked);
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    child<QPushButton>(d, "btExecute")->click();
    EXPECT_TRUE(prompter.last().content.contains("Es wurde nichts verändert.")) << prompter.last().content.toStdString();
    EXPECT_TRUE(child<QListWidget>(d, "MList")->isHidden());
    EXPECT_FALSE(child<QTableWidget>(d, "sg")->isHidden());
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  TfrmVSVersetzung().execute();
  EXPECT_EQ(everything(), before);
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
}
