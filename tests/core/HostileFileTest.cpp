// Files that are not what they seem: only a data file opens as one, nothing is written into a file
// that is refused or damaged, and what an interrupted change left beside a file goes at its next open.
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThread>
#include <functional>
#include <thread>

#include "core/KLDB.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/Query.h"
#include "tests/core/DataFixture.h"
#include "tests/support/HeldFile.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/QueryResults.h"

namespace {

using test::bytesOf;

class HostileFile : public test::DataFixture {
 protected:
  // Builds a file with a connection of its own (key empty: plain SQLite).
  QString build(const QString& name, const QString& key, const std::function<void(db::Connection&)>& fill) {
    const QString file = dir.file(name);
    db::Connection c;
    EXPECT_TRUE(c.open(file, key, true));
    fill(c);
    return file;
  }
  // Opens the file with its password, expecting exactly one message; returns it.
  QString openRefused(const QString& file, const QString& key) {
    const int before = messages().size();
    klProg->AFileName = file;
    prompter.button(ui::mrOk);
    dmData->DBOpen(key);
    EXPECT_FALSE(klProg->DBOpen);
    EXPECT_FALSE(dmData->DBConnection.isOpen());
    EXPECT_FALSE(prompter.waitShown());
    EXPECT_FALSE(prompter.busy());
    EXPECT_EQ(messages().size(), before + 1);
    return messages().isEmpty() ? QString() : messages().last();
  }
  // The open is refused as a damaged file, with the way to a backup, and the file keeps its bytes.
  void refusedAsDamaged(const QString& file, const QString& key, const QByteArray& bytes) {
    const QString message = openRefused(file, key);
    EXPECT_TRUE(message.startsWith(QString("Die Datei \"%1\" ist beschädigt").arg(QFileInfo(file).fileName())))
        << message.toStdString();
    EXPECT_TRUE(message.contains("Sicherungskopie"));
    EXPECT_EQ(bytesOf(file), bytes);
  }
  void exec(db::Connection& c, const QString& sql) { EXPECT_TRUE(c.exec(sql)) << sql.toStdString(); }
  void settingsTable(db::Connection& c) { EXPECT_TRUE(ExecSQLResourceConn("SQL_SQLite_CreateTables_Einstellungen", c)); }
  void pupilTable(db::Connection& c) { exec(c, "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT, Vorname TEXT)"); }
};

TEST_F(HostileFile, OnlyADataFileOpensAndNothingIsWrittenIntoAnyOther) {
  struct Case {
    const char* name;
    const char* key;
    std::function<void(db::Connection&)> fill;
    const char* message;
  };
  const char* kein = "ist keine KLW-Datendatei und wird nicht geöffnet.";
  const char* fremd = "enthält Sichten oder Trigger";
  const Case cases[] = {
      {"leer.klwkd", "", [](db::Connection&) {}, kein},
      {"fremd.klwkd", "", [&](db::Connection& c) { exec(c, "CREATE TABLE Kunden (ID INTEGER, Name TEXT)"); }, kein},
      {"nurschueler.klwkd", "pw", [&](db::Connection& c) { pupilTable(c); }, kein},
      {"nureinstellungen.klwkd", "", [&](db::Connection& c) { settingsTable(c); }, kein},
      {"sicht.klwkd", "pw",
       [&](db::Connection& c) {
         settingsTable(c);
         exec(c, "CREATE TABLE Personen (ID INTEGER PRIMARY KEY, Name TEXT); "
                 "CREATE VIEW Schueler AS SELECT * FROM Personen");
       },
       kein},
      {"weitere-sicht.klwkd", "",
       [&](db::Connection& c) {
         settingsTable(c);
         pupilTable(c);
         exec(c, "CREATE VIEW Noten AS SELECT * FROM Schueler");
       },
       fremd},
      {"trigger.klwkd", "pw",
       [&](db::Connection& c) {
         settingsTable(c);
         pupilTable(c);
         exec(c, "CREATE TABLE Spur (Name TEXT); "
                 "CREATE TRIGGER spur AFTER UPDATE ON Schueler BEGIN INSERT INTO Spur VALUES (new.Name); END");
       },
       fremd},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString file = build(c.name, c.key, c.fill);
    const QByteArray before = bytesOf(file);
    ASSERT_FALSE(before.isEmpty());
    const QString message = openRefused(file, c.key);
    EXPECT_TRUE(message.startsWith(QString("Die Datei \"%1\" ").arg(c.name))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
    EXPECT_EQ(bytesOf(file), before);  // not turned into a data file, not even a header changed
  }
  // An empty file is still a new file: the wizard sets it up.
  const QString empty = ProgramFixture::writeFile(dir.file("neu.klwkd"), QByteArray());
  create(empty, "pw");
  EXPECT_TRUE(klProg->DBOpen);
}

TEST_F(HostileFile, ANamedPipeOrAFolderGivesAMessageNotTheWizard) {
  const QString pipe = dir.file("pipe.klwkd");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  const QString folder = dir.file("ordner.klwkd");
  ASSERT_TRUE(QDir().mkpath(folder));
  for (const QString& file : {pipe, folder}) {
    SCOPED_TRACE(file.toStdString());
    const QString message = openRefused(file, QString());
    EXPECT_EQ(message, QString("\"%1\" ist keine gewöhnliche Datei und kann nicht geöffnet werden.").arg(QFileInfo(file).fileName()));
    EXPECT_EQ(prompter.count("modal"), 0);
  }
}

TEST_F(HostileFile, ADamagedPageIsReportedOnceAndTheFileStaysUntouched) {
  for (const QString& key : {QString("pw"), QString()}) {
    SCOPED_TRACE(key.isEmpty() ? "unverschlüsselt" : "verschlüsselt");
    const QString file = dir.file(key.isEmpty() ? "Plain.klwkd" : "Schule.klwkd");
    create(file, "pw");
    // Enough pupils for a pupil table of many pages under an inner root page.
    ASSERT_TRUE(dmData->DBConnection.begin());
    for (int i = 0; i < 600; ++i) addPupil(QString("Name %1 ").arg(i).repeated(8), "Vorname", "4a");
    ASSERT_TRUE(dmData->DBConnection.commit());
    dmData->DBClose();
    if (key.isEmpty()) {
      ASSERT_TRUE(db::changeFileKey(file, "pw", ""));
    }
    qint64 pageSize = 0;
    {
      db::Connection c;
      ASSERT_TRUE(c.open(file, key));
      pageSize = test::scalar(c, "PRAGMA page_size").toLongLong();
    }
    ASSERT_GT(pageSize, 0);
    // The head of every third page after the first, so pages of the pupil table are among them.
    QByteArray bytes = bytesOf(file);
    for (qint64 page = 1; (page + 1) * pageSize <= bytes.size(); page += 3)
      for (int i = 0; i < 100; ++i) bytes[page * pageSize + i] = char(0x5a);
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    refusedAsDamaged(file, key, bytes);
  }
}

TEST_F(HostileFile, AFileCutInsideAPageIsRefusedAndStaysAsItWas) {
  for (const QString& key : {QString("pw"), QString()}) {
    SCOPED_TRACE(key.isEmpty() ? "unverschlüsselt" : "verschlüsselt");
    const QString file = dir.file(key.isEmpty() ? "Plain.klwkd" : "Schule.klwkd");
    create(file, "pw");
    for (int i = 0; i < 50; ++i) addPupil(QString("Name %1").arg(i), "Vorname", "4a");
    dmData->DBClose();
    if (key.isEmpty()) {
      ASSERT_TRUE(db::changeFileKey(file, "pw", ""));
    }
    // An interrupted copy: the last page is only half there.
    QByteArray bytes = bytesOf(file);
    bytes.chop(300);
    {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    refusedAsDamaged(file, key, bytes);
  }
}

TEST_F(HostileFile, AFileLockedByAnotherProgramGetsNoNoticeAboutLockedEntries) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  dmData->DBClose();
  db::Connection other;
  ASSERT_TRUE(other.open(file, "pw"));
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
  klProg->AFileName = file;
  prompter.button(ui::mrOk).button(ui::mrOk);
  dmData->DBOpen("pw");
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(prompter.count("task"), 0);
  ASSERT_EQ(messages().size(), 2);
  EXPECT_TRUE(messages().first().contains("anderen Programm"));
  EXPECT_EQ(messages().last(), "Die Datei \"Schule.klwkd\" kann nicht geöffnet werden.");
  other.exec("ROLLBACK");
}

TEST_F(HostileFile, ASettingsTableWithoutItsColumnsGivesOneMessageAndNoOpenFile) {
  const QString file = build("Schule.klwkd", "pw", [&](db::Connection& c) {
    pupilTable(c);
    exec(c, "CREATE TABLE Einstellungen (ID INTEGER PRIMARY KEY, Notiz TEXT)");
  });
  const QString message = openRefused(file, "pw");
  EXPECT_TRUE(message.startsWith("Die Datei \"Schule.klwkd\" kann nicht geöffnet werden.")) << message.toStdString();
  EXPECT_TRUE(message.contains("geschlossen"));
}

// An open that fails in the set-up lets go of the file before it says so: while its box waits for an
// answer, another program writes the file. The file's own index replaced by a table of its name makes
// the schema script fail.
TEST_F(HostileFile, AFailedOpenLetsGoOfTheFileBeforeItsMessage) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  dmData->DBClose();
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file, "pw"));
    exec(c, "DROP INDEX ixName");
    exec(c, "CREATE TABLE ixName (x INTEGER)");
  }
  test::AnderesProgramm anderes(file, "pw", "INSERT INTO ixName (x) VALUES (1)");
  anderes.button(ui::mrOk);
  klProg->AFileName = file;
  dmData->DBOpen("pw");
  EXPECT_FALSE(klProg->DBOpen);
  ASSERT_EQ(anderes.shown().size(), 1u);
  EXPECT_TRUE(anderes.last().content.contains("Die Tabellen der Datei konnten nicht angelegt oder ergänzt werden."))
      << anderes.last().content.toStdString();
  EXPECT_EQ(anderes.schreibt, QStringList{"geschrieben"});
}

// A row the file refuses inside a step's savepoint: the box comes once the step has rolled back, so
// another program writes while it waits.
TEST_F(HostileFile, ARowTheFileRefusesLetsGoOfTheFileBeforeItsMessage) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  exec(dmData->DBConnection, "CREATE TABLE Fremd (x INTEGER)");
  exec(dmData->DBConnection,
       "CREATE TRIGGER Verweigert BEFORE INSERT ON Schueler BEGIN SELECT RAISE(ABORT, 'verweigert'); END");
  test::AnderesProgramm anderes(file, "pw", "INSERT INTO Fremd (x) VALUES (1)");
  anderes.button(ui::mrOk);
  db::Dataset& schueler = dmData->tbSchueler;
  ASSERT_TRUE(schueler.isActive() || schueler.open());
  ASSERT_TRUE(schueler.append());
  schueler.setValue("Name", "Abel");
  schueler.setValue("Vorname", "Anna");
  EXPECT_FALSE(schueler.post());
  ASSERT_EQ(anderes.shown().size(), 1u);
  EXPECT_EQ(anderes.schreibt, QStringList{"geschrieben"});
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
  schueler.cancel();
  // The close's save finds the other program's row and says so once it is done.
  anderes.button(ui::mrOk);
  dmData->DBClose();
  QCoreApplication::processEvents();
  EXPECT_TRUE(anderes.anyContains("von einem anderen Programm geändert"));
}

// What an interrupted key change or restore left beside the file goes at its next open, as far as the
// program proves it its own (the token in each folder it made). Files under such names, also of earlier
// versions, and folders without the token stay: a colleague may have renamed one of the user's there.
TEST_F(HostileFile, LeftoversOfAnInterruptedChangeGoAtTheNextOpen) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  dmData->DBClose();
  // Killed while they built the new file: a key change (twice, the second under a name of its own)
  // and a restore.
  QStringList leftovers;
  for (const char* name : {".Schule.klwkd.rekey", ".Schule.klwkd.rekey-0badf00d", "Schule.klwkd.wiederherstellen"}) {
    leftovers << test::killedWriter(file, dir.file(name));
    ASSERT_EQ(leftovers.last(), dir.file(name));
  }
  const QStringList others{".Schule.klwkd.0badf00d.rekey", ".Schule.klwkd.0badf00d.rekey-journal",
                           ".Andere.klwkd.0badf00d.rekey", "Schule vor Wiederherstellung 2025-01-01 12-00.klwkd",
                           ".Schule.klwkd.rekey-1234abcd/Schule.klwkd"};
  for (const QString& name : others) {
    QDir().mkpath(QFileInfo(dir.file(name)).absolutePath());
    ProgramFixture::writeFile(dir.file(name), "rest");
  }
  // A wrong password opens nothing, so nothing is removed yet.
  klProg->AFileName = file;
  prompter.button(ui::mrOk).button(ui::mrOk);
  dmData->DBOpen("falsch");
  ASSERT_FALSE(klProg->DBOpen);
  for (const QString& path : leftovers) EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
  dmData->DBOpen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  for (const QString& path : leftovers) EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
  for (const QString& name : others) EXPECT_TRUE(QFile::exists(dir.file(name))) << name.toStdString();
}

TEST_F(HostileFile, AFailedWriteOfTheSettingsAtCloseIsShown) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  // Another program holds the file for writing while this one closes it.
  db::Connection other;
  ASSERT_TRUE(other.open(file, "pw"));
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
  prompter.button(ui::mrOk);
  dmData->DBClose();
  other.exec("ROLLBACK");
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_FALSE(dmData->DBConnection.isOpen());
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages().first().startsWith(
      "Die Einstellungen der Datei \"Schule.klwkd\" konnten beim Schließen nicht gespeichert werden"))
      << messages().first().toStdString();
}

// Another program writing for a moment: the save waits for it and goes through without a word.
TEST_F(HostileFile, AShortLockOfAnotherProgramIsWaitedFor) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  db::Connection other;
  ASSERT_TRUE(other.open(file, "pw"));
  ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
  std::thread freigabe([&other] {
    QThread::msleep(300);
    other.exec("COMMIT");
  });
  EXPECT_TRUE(klOptions->WriteDBString("PROGRAMM", "Versuch", "1"));
  freigabe.join();
  EXPECT_TRUE(messages().isEmpty()) << messages().join("\n|\n").toStdString();
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "Versuch", ""), "1");
}

TEST_F(HostileFile, APasswordThatReadsLikeACancelOpensItsFile) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "***Cancel***");
  dmData->DBClose();
  prompter.modal(test::filePassword("***Cancel***"));
  dmData->DBOpen();
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(messages(), QStringList());
}

}  // namespace
