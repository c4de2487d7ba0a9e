// Marks, locks, the backup copy and the report-card defaults of the data module.
#include <QDir>

#include "core/KLDB.h"
#include "platform/db/Connection.h"
#include "platform/sys/Clock.h"
#include "platform/sys/PasswordHash.h"
#include "tests/core/DataFixture.h"

namespace {

using test::bytesOf;

class DataServices : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    anna = addPupil("Klein", "Anna", "4a");
    ben = addPupil("Groß", "Ben", "4b");
    cem = addPupil("Yilmaz", "Cem", "5a");
    ASSERT_TRUE(dmData->tbSchueler.refresh());
  }

  // The pupils (first names) whose column is 1.
  QStringList set(const char* column) {
    QStringList names;
    db::Query q(&dmData->DBConnection, QString("SELECT Vorname FROM Schueler WHERE \"%1\" = 1 ORDER BY ID").arg(column));
    for (q.open(); !q.eof(); q.next()) names << q.asString("Vorname");
    return names;
  }

  bool logged() { return scalar("SELECT count(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' AND VS = 'Datensicherung'").toInt() > 0; }

  qint64 anna = 0, ben = 0, cem = 0;
};

TEST_F(DataServices, MarkAndLockInvertTheCurrentPupil) {
  ASSERT_TRUE(dmData->tbSchueler.locate("ID", ben));
  dmData->DSMark();
  EXPECT_EQ(set("M"), QStringList{"Ben"});
  EXPECT_TRUE(dmData->tbSchueler.asBool("M"));  // the table was re-read and stays on the pupil
  dmData->DSMark();
  EXPECT_EQ(set("M"), QStringList());

  dmData->DSLock();
  EXPECT_EQ(set("MLock"), QStringList{"Ben"});
  dmData->DSLock();
  EXPECT_EQ(set("MLock"), QStringList());
  EXPECT_EQ(prompter.count("message"), 0);
}

TEST_F(DataServices, MarkFailureIsShownLockFailureOnlyCancels) {
  // A dataset without the columns.
  db::Dataset faecher(&dmData->DBConnection);
  faecher.setTable("Faecher");
  ASSERT_TRUE(faecher.open());
  ASSERT_TRUE(faecher.append() && faecher.setValue("Name", "DE") && faecher.post());
  // The connection's error handler shows the database error first.
  prompter.button(ui::mrOk).button(ui::mrOk);
  dmData->DSMark(&faecher);
  EXPECT_EQ(messages(), (QStringList{"Die Datendatei konnte nicht gelesen oder geändert werden.", "Fehler beim Setzen der Datensatzmarkierung."}));
  EXPECT_EQ(faecher.state(), db::Dataset::State::Browse);
  prompter.button(ui::mrOk);
  dmData->DSLock(&faecher);
  EXPECT_EQ(messages().size(), 3);
  EXPECT_EQ(faecher.state(), db::Dataset::State::Browse);

  // A closed pupil table: nothing happens, nothing shows.
  dmData->tbSchueler.close();
  dmData->DSLock();
  EXPECT_EQ(set("MLock"), QStringList());
  EXPECT_EQ(messages().size(), 3);
}

TEST_F(DataServices, MarkAndLockLeaveAnEmptyListAlone) {
  // Editing an empty table would append a row: the toggle must not become a new, empty pupil.
  struct Case {
    const char* what;
    QString filter;
  };
  for (const Case& c : {Case{"no pupil matches", SuchtextToSQL("niemand", "")}, Case{"no pupils at all", QString()}}) {
    if (c.filter.isEmpty()) {
      ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Schueler"));
    }
    ASSERT_TRUE(dmData->tbSchueler.setFilterSql(c.filter));
    ASSERT_TRUE(dmData->tbSchueler.refresh());
    ASSERT_TRUE(dmData->tbSchueler.isEmpty()) << c.what;
    const int before = scalar("SELECT count(*) FROM Schueler").toInt();
    dmData->DSMark();
    dmData->DSLock();
    EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), before) << c.what;
    EXPECT_EQ(set("M"), QStringList()) << c.what;
    EXPECT_EQ(set("MLock"), QStringList()) << c.what;
    EXPECT_EQ(dmData->tbSchueler.state(), db::Dataset::State::Browse) << c.what;
  }
  // Other tables with the columns take a row without a name, so there the guard is all that stops it.
  // The new file holds the sample text modules.
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Textbausteine"));
  for (const char* table : {"Textbausteine", "Notensammlung"}) {
    db::Dataset ds(&dmData->DBConnection);
    ds.setTable(table);
    ASSERT_TRUE(ds.open());
    ASSERT_TRUE(ds.isEmpty());
    if (QString(table) == "Textbausteine")
      dmData->DSMark(&ds);
    else
      dmData->DSLock(&ds);
    EXPECT_EQ(scalar(QString("SELECT count(*) FROM %1").arg(table)).toInt(), 0) << table;
  }
  EXPECT_EQ(prompter.count("message"), 0);
}

TEST_F(DataServices, MarkAllFollowsThePupilListAndUnmarkAllClearsEveryone) {
  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(SuchtextToSQL("klasse: 4", "")));
  EXPECT_TRUE(dmData->DSMarkAll(true));
  EXPECT_EQ(set("M"), (QStringList{"Anna", "Ben"}));
  EXPECT_EQ(dmData->tbSchueler.recordCount(), 2);

  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(QString()));
  EXPECT_TRUE(dmData->DSMarkAll(true));
  EXPECT_EQ(set("M"), (QStringList{"Anna", "Ben", "Cem"}));

  ASSERT_TRUE(dmData->tbSchueler.setFilterSql(SuchtextToSQL("Yilmaz", "")));
  EXPECT_TRUE(dmData->DSMarkAll(false, "schueler"));  // unmarking ignores the list
  EXPECT_EQ(set("M"), QStringList());

  // A table the file does not have is never written into a statement.
  EXPECT_FALSE(dmData->DSMarkAll(true, "Schueler; DELETE FROM Schueler"));
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 3);
  EXPECT_EQ(prompter.count("message"), 0);
}

TEST_F(DataServices, LockAllAndUnlockAllTakeOnlyThePupilsOfTheList) {
  addPupil("Alt", "Dora", "<AB>");
  struct KeepLeaversShown {
    ~KeepLeaversShown() { AbgaengerAUS = false; }
  } keep;
  struct Step {
    QString suchtext;
    bool abgaengerAus;
    bool lock;
    QStringList locked;  // afterwards
  };
  const Step steps[] = {
      {"klasse: 4", false, true, {"Anna", "Ben"}},
      {"", true, true, {"Anna", "Ben", "Cem"}},         // leavers hidden: Dora stays unlocked
      {"", false, true, {"Anna", "Ben", "Cem", "Dora"}},
      {"Groß", false, false, {"Anna", "Cem", "Dora"}},  // unlocking follows the list as well
      {"", true, false, {"Dora"}},
      {"", false, false, {}},
  };
  for (const Step& s : steps) {
    AbgaengerAUS = s.abgaengerAus;
    ASSERT_TRUE(dmData->tbSchueler.setFilterSql(SuchtextToSQL(s.suchtext, "")));
    EXPECT_TRUE(dmData->DSLockAll(s.lock));
    EXPECT_EQ(set("MLock"), s.locked) << s.suchtext.toStdString() << " " << s.abgaengerAus;
    // The table was re-read.
    if (!dmData->tbSchueler.isEmpty()) {
      EXPECT_EQ(dmData->tbSchueler.asBool("MLock"), s.lock);
    }
  }
  EXPECT_EQ(prompter.count("message"), 0);
}

TEST_F(DataServices, DeletingAPupilNeedsTheAdministratorPassword) {
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  ASSERT_TRUE(dmData->tbSchueler.locate("ID", anna));
  prompter.modal([](QDialog& d) {
    test::child<QLineEdit>(d, "ePW")->setText("falsch");
    test::child<QPushButton>(d, "btnOK")->click();
    return d.result();
  });
  prompter.button(ui::mrOk);  // notice 510
  EXPECT_FALSE(dmData->tbSchueler.remove());
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 3);

  klProg->PWAdmin.clear();
  EXPECT_TRUE(dmData->tbSchueler.remove());
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 2);
}

TEST_F(DataServices, BackupCopiesTheClosedFileAndOpensItAgain) {
  const QString source = klProg->AFileName;
  const QString target = dir.file("Sicherung/Kopie.klwkd");
  prompter.file(target).button(ui::mrOk);
  EXPECT_TRUE(dmData->DBBackup());

  const ui::Shown save = prompter.shown()[1];
  EXPECT_EQ(save.title, "Sicherungsdatei speichern unter");
  EXPECT_EQ(messages(), QStringList{"Eine Sicherungskopie der Datendatei wurde angelegt."});
  // The check under the wait box, which is gone afterwards; the copy shows its own box with "Abbrechen"
  // only when it takes a while.
  EXPECT_EQ(prompter.waitTexts().count("Sicherungskopie wird angelegt ..."), 1);
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klProg->AFileName, source);
  EXPECT_TRUE(dmData->tbSchueler.isActive());
  EXPECT_EQ(dmData->tbSchueler.recNo(), 1);
  EXPECT_TRUE(logged());

  // The copy opens with the file's password and holds the same data.
  db::Connection copy;
  ASSERT_TRUE(copy.open(target, "pw"));
  for (const QString& table : dmData->DBConnection.tableNames()) {
    db::Query a(&copy, QString("SELECT count(*) FROM \"%1\"").arg(table));
    ASSERT_TRUE(a.open());
    const int rows = a.valueAt(0).toInt();
    // The log entry came after the copy.
    const int expected = scalar(QString("SELECT count(*) FROM \"%1\"").arg(table)).toInt() - (table == "Einstellungen");
    EXPECT_EQ(rows, expected) << table.toStdString();
  }
  db::Query names(&copy, "SELECT group_concat(Vorname) FROM (SELECT Vorname FROM Schueler ORDER BY ID)");
  ASSERT_TRUE(names.open());
  EXPECT_EQ(names.valueAt(0).toString(), "Anna,Ben,Cem");
  copy.close();

  // The same name again (two backups in one minute): replaced without a question.
  const qint64 size = QFileInfo(target).size();
  prompter.file(target).button(ui::mrOk);
  EXPECT_TRUE(dmData->DBBackup());
  EXPECT_GE(QFileInfo(target).size(), size);
  // Both backups are in the log, the second one under its own name.
  EXPECT_EQ(scalar("SELECT count(*) FROM Einstellungen WHERE Kategorie = 'PROTOKOLL' AND VS = 'Datensicherung'").toInt(), 2);
}

TEST_F(DataServices, CancelledBackupProposesTheMinuteAndLeavesTheFileOpen) {
  sys::setNow(QDateTime(QDate(2026, 1, 31), QTime(23, 59, 59)));
  prompter.file(QString());
  EXPECT_FALSE(dmData->DBBackup());
  const ui::Shown save = prompter.last();
  EXPECT_EQ(save.kind, "save");
  EXPECT_EQ(save.title, "Sicherungsdatei speichern unter");
  EXPECT_EQ(save.instruction, "KLW Kladde (*.klwkd)");
  EXPECT_EQ(save.content.section('|', 1), "20260131_2359_Schule.klwkd");
  EXPECT_EQ(save.content.section('|', 0, 0), klProg->BackupDir());
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_FALSE(logged());
}

TEST_F(DataServices, BackupOntoTheOpenFileOrAnUnwritableTargetIsRefused) {
  const QString source = klProg->AFileName;
  const QString sameByAnotherPath = dir.path() + "/./Sicherung/../Schule.klwkd";
  for (const QString& target : {source, sameByAnotherPath}) {
    prompter.file(target).button(ui::mrOk);
    EXPECT_FALSE(dmData->DBBackup());
    EXPECT_TRUE(messages().last().startsWith("Die Sicherungskopie kann nicht unter dem Namen der geöffneten Datendatei \""));
    EXPECT_TRUE(klProg->DBOpen);  // never closed
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 3);
  EXPECT_FALSE(logged());

  // A folder in the way: the copy fails, the file opens again, nothing is logged.
  const QString folder = dir.file("Sicherung/Ordner.klwkd");
  QDir().mkpath(folder);
  prompter.file(folder).button(ui::mrOk);
  EXPECT_FALSE(dmData->DBBackup());
  EXPECT_TRUE(messages().last().startsWith("Fehler: Sicherungsdatei konnte nicht angelegt werden.\n\n"))
      << messages().last().toStdString();
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_FALSE(logged());
}

TEST(ZeugnisDefaults, FollowTheSchoolData) {
  sys::setNow(QDateTime(QDate(2026, 2, 1), QTime(0, 0)));
  const QDate ausgabe(2021, 1, 29);
  const TZeugnisDefaults d =
      ZeugnisDefaults("2020/2021", 2, "Hannover", QDate(2021, 1, 20), "8:00 Uhr", "", QDate());
  EXPECT_EQ(d.ASJ, 2020);
  EXPECT_EQ(d.AHJ, 2);
  EXPECT_EQ(d.Schuljahr, "2020/2021");
  EXPECT_EQ(d.Halbjahr, 2);
  EXPECT_EQ(d.UnterschriftKL, "Klassenlehrerin oder Klassenlehrer");
  EXPECT_EQ(d.UnterschriftSL, "Schulleiterin oder Schulleiter");
  EXPECT_EQ(d.Ausstellungsort, "Hannover");
  EXPECT_EQ(d.Konferenzdatum, QDate(2021, 1, 20));
  EXPECT_EQ(d.Unterrichtsbeginn, "8:00 Uhr");
  EXPECT_EQ(d.Ausstellungsdatum, QDate(2026, 2, 1));
  EXPECT_EQ(ZeugnisDefaults("2020/2021", 1, "", {}, {}, {}, ausgabe).Ausstellungsdatum, ausgabe);
  EXPECT_EQ(ZeugnisDefaults("", 1, "", {}, {}, {}, {}).ASJ, 0);
  EXPECT_EQ(ZeugnisDefaults("Schuljahr", 1, "", {}, {}, {}, {}).ASJ, 0);
}

}  // namespace
