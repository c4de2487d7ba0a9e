/*
 * Checks that the ordered store steps run correctly when a file is opened and closed. It uses a
 * store that only writes each call into a list the test owns. Each RecordingStore joins the store
 * registry when it is built and leaves it when it is destroyed, so its lifetime decides which
 * calls reach it. Opening a file runs the setup, read, new-file, defaults and school-year steps
 * across the stores by their order constant. Closing runs the writes, then the closed notices. The
 * two failure flags turn a setup or a fill into a failed open.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "core/KLStores.h"
#include "school/klSchule.h"
#include "tests/core/DataFixture.h"

namespace {

// A store that records the steps it was asked for, and can fail one of them.
class RecordingStore : public TKLStore {
 public:
  // The log is held by reference, so the list must outlive the store. Every store in a test writes
  // into the same list, which lets the test compare their order.
  RecordingStore(int AOrder, const QString& AName, QStringList& ALog) : TKLStore(AOrder, AName), log(ALog) {}
  bool Setup() override {
    log << storeName() + ":Setup";
    return !failSetup;
  }
  void ReadSettings() override { log << storeName() + ":Read"; }
  bool WriteSettings() override {
    log << storeName() + ":Write";
    return true;
  }
  bool NewFile(const TKLDateiNeu&) override {
    log << storeName() + ":New";
    return !failNew;
  }
  void FillDefaults() override { log << storeName() + ":Defaults"; }
  void SchoolYearSet(int ASJ, int AHJ) override { log << storeName() + QString(":SJ%1/%2").arg(ASJ).arg(AHJ); }
  void Closed() override { log << storeName() + ":Closed"; }
  QStringList& log;
  bool failSetup = false;
  bool failNew = false;
};

using Stores = test::DataFixture;

TEST_F(Stores, StepsRunInTheFixedOrderAtOpenAndClose) {
  QStringList log;
  // Registered out of order on purpose.
  RecordingStore noten(TKLStore::OrderNotensammlung, "Noten", log);
  RecordingStore texte(TKLStore::OrderTextbausteine, "Texte", log);
  create(dir.file("Schule.klwkd"), "pw");
  const QStringList opened = log;
  ASSERT_GE(opened.size(), 6);
  // Texte runs first although it was built second, so the order constant decides, not the order of
  // registration.
  EXPECT_EQ(opened.mid(0, 2), QStringList({"Texte:Setup", "Noten:Setup"}));
  EXPECT_TRUE(opened.contains("Texte:New") && opened.contains("Noten:New"));
  EXPECT_LT(opened.indexOf("Texte:Read"), opened.indexOf("Noten:Read"));
  EXPECT_LT(opened.indexOf("Noten:New"), opened.indexOf("Noten:Defaults"));
  EXPECT_TRUE(opened.contains(QString("Noten:SJ%1/%2").arg(klSchule->Schuljahr.left(4)).arg(klSchule->Halbjahr)));

  // The log is emptied so the close check sees only the close steps: every write comes before any
  // Closed, and each kind runs in store order.
  log.clear();
  dmData->DBClose();
  EXPECT_EQ(log, QStringList({"Texte:Write", "Noten:Write", "Texte:Closed", "Noten:Closed"}));
}

TEST_F(Stores, AFailingStoreClosesTheFileAndNamesItself) {
  QStringList log;
  RecordingStore noten(TKLStore::OrderNotensammlung, "Die Notensammlung", log);
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  dmData->DBClose();

  // Only the setup step fails here. The queued OK answers the error message that DBOpen shows, and
  // that message carries the store's own name.
  noten.failSetup = true;
  klProg->AFileName = file;
  prompter.button(ui::mrOk);
  dmData->DBOpen("pw");
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_FALSE(dmData->DBConnection.isOpen());
  EXPECT_TRUE(prompter.last().content.contains("Die Notensammlung der Datei konnte nicht eingerichtet werden."));

  // A new file whose samples cannot be filled in is removed again.
  noten.failSetup = false;
  noten.failNew = true;
  const QString neu = dir.file("Neu.klwkd");
  klProg->AFileName = neu;
  // The wizard answers the new-file questions with the password. failNew makes the fill step fail,
  // and after that the new file must not stay on disk.
  prompter.modal(test::wizard("pw")).button(ui::mrOk);
  dmData->DBOpen();
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_TRUE(prompter.last().content.contains("Die Notensammlung der neuen Datei konnte nicht gefüllt werden."));
  EXPECT_FALSE(QFile::exists(neu));
}

TEST_F(Stores, AFreedStoreIsNoLongerCalled) {
  QStringList log;
  const int before = KLStores::count();
  {
    RecordingStore gone(TKLStore::OrderDokumente, "Weg", log);
    EXPECT_EQ(KLStores::count(), before + 1);
  }
  // Leaving the scope removes the store from the registry, so the next create reaches no
  // RecordingStore and logs nothing.
  EXPECT_EQ(KLStores::count(), before);
  create(dir.file("Schule.klwkd"), "pw");
  EXPECT_TRUE(log.isEmpty());
}

}  // namespace
