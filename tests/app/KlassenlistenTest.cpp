// Every list of classes shows them in one order: by year level, then letter; leavers last.

#include <gtest/gtest.h>

#include <QComboBox>
#include <functional>
#include <memory>

#include "core/KLKlassen.h"
#include "exchange/KLSchuelerAbgang.h"
#include "school/KLSchuldatenDB.h"
#include "school/fDBFilter.h"
#include "windows/school/fDatenblatt.h"
#include "tests/core/DataFixture.h"

namespace {

using test::child;

// Collects every item text of the box in index order; a box with no items gives an empty list.
QStringList eintraege(const QComboBox* box) {
  QStringList out;
  for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
  return out;
}

TEST(Klassen, SortByLevelThenLetterWithoutLevelAfterAndLeaversLast) {
  // The expected order puts the empty name first, then numbered classes by their number ("5a"
  // before "10a", "1a" first, "13" after "10b"), then names without a number, with "<AB>" last.
  QStringList klassen{"<AB>", "10a", "5a", "Igel", "7b", "", "13", "5B", "Bären", "10b", "1a"};
  KlassenSortieren(klassen);
  EXPECT_EQ(klassen, QStringList({"", "1a", "5a", "5B", "7b", "10a", "10b", "13", "Bären", "Igel", "<AB>"}));
}

class Klassenlisten : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    // The rows below need this freshly created data file in the fixture's directory.
    create(dir.file("Schule.klwkd"), "pw");
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Schueler (Name, Vorname, Klasse) VALUES ('A', 'a', '<AB>'), ('B', 'b', '10a'), ('C', 'c', '5a'), "
        "('D', 'd', '7b'), ('E', 'e', 'Igel'), ('F', 'f', '5b')"));
    // Reloads the pupil table so the lists read below see the rows just inserted.
    dmData->tbSchueler.refresh();
  }
};

TEST_F(Klassenlisten, EveryListOfClassesUsesTheOneOrder) {
  // The "<AB>" pupil is left out of the shared order; each list states its own head or tail.
  const QStringList ordnung{"5a", "5b", "7b", "10a", "Igel"};
  struct Liste {
    const char* name;
    std::function<QStringList()> lesen;
    QStringList erwartet;
  };
  const Liste listen[] = {
      {"class names", [] {
         QStringList k;
         KlassenToStrings(k);
         return k;
       }, ordnung},
      {"leavers window", [] { return SchuelerAbgangKlassen(); }, ordnung + QStringList{kAbgangMarkiert}},
      {"filter dialog",
       [this] {
         QStringList k;
         // Registered before execute runs: it copies the combo items while the dialog is shown,
         // then rejects it.
         prompter.modal([&](QDialog& d) {
           k = eintraege(child<QComboBox>(d, "cbKlasse"));
           d.reject();
           return d.result();
         });
         TfrmDBFilter frm;
         frm.execute();
         return k;
       },
       QStringList{"<Alle>"} + ordnung + QStringList{"<AB>"}},
      {"data sheet",
       [this] {
         prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
         TfrmDatenblatt frm;
         frm.execute();
         // Read from the window itself after execute returns.
         return eintraege(child<QComboBox>(frm, "cbKlasse"));
       },
       ordnung + QStringList{"<AB>"}},
  };
  // The list's name is streamed so a failure shows which list broke the order.
  for (const Liste& l : listen) EXPECT_EQ(l.lesen(), l.erwartet) << l.name;
}

}  // namespace
