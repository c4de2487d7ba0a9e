// Creating, opening, migrating and closing the data file through the data module.
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QProcess>
#include <QSpinBox>

#include "core/KLDB.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "core/Progini.h"
#include "platform/db/Connection.h"
#include "platform/sys/Clock.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"

namespace {

using test::bytesOf;
using test::child;
using test::filePassword;
using test::isPlainSqlite;
using test::wizard;

class DataModule : public test::DataFixture {};

const QString kCantOpen = "Die Datei \"Schule.klwkd\" kann nicht geöffnet werden.";

// The answer of the sqlcipher command-line tool to statements on stdin.
QString sqlcipher(const QString& file, const QString& statements) {
  QProcess p;
  p.start("sqlcipher", {file});
  if (!p.waitForStarted()) return "<sqlcipher fehlt>";
  p.write(statements.toUtf8());
  p.closeWriteChannel();
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

TEST_F(DataModule, WizardCreatesAnEncryptedFileWithSchemaAndDefaultLists) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "Geheim-1");

  EXPECT_TRUE(dmData->DBConnection.isOpen());
  EXPECT_EQ(klProg->Password, "Geheim-1");
  EXPECT_EQ(dmData->KLDateiNeu.Name, "Grundschule am Park");
  EXPECT_EQ(dmData->KLDateiNeu.Bundesland, "NI");
  EXPECT_EQ(dmData->KLDateiNeu.Ort, "Hannover");
  EXPECT_TRUE(dmData->KLDateiNeu.Musterformulare);
  EXPECT_TRUE(dmData->KLDateiNeu.Passwort.isEmpty());
  for (const char* t : {"Schueler", "Notensammlung", "Textbausteine", "Formulare", "Faecher", "Einstellungen", "Dokumente"})
    EXPECT_TRUE(dmData->DBConnection.tableNames().contains(t)) << t;
  EXPECT_EQ(scalar("PRAGMA user_version").toInt(), 1);
  EXPECT_GT(klOptions->CountEinstellungenKategorie("STAAT"), 100);
  EXPECT_GT(klOptions->CountEinstellungenKategorie("NKZ"), 0);
  EXPECT_TRUE(dmData->tbSchueler.isActive());
  // The connection's own box comes only when its open lasts (a loaded machine).
  QStringList waitTexts = prompter.waitTexts();
  waitTexts.removeAll("Datei wird geöffnet ...");
  EXPECT_EQ(waitTexts, QStringList{"Datei wird geöffnet"});
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_FALSE(prompter.busy());
  EXPECT_EQ(prompter.count("message"), 0);

  dmData->DBClose();
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_FALSE(isPlainSqlite(file));
  EXPECT_FALSE(bytesOf(file).contains("Schueler"));
  // Another SQLCipher program opens it with the password, and only with it.
  EXPECT_EQ(sqlcipher(file, "PRAGMA key='Geheim-1';\nSELECT count(*) FROM Schueler;\n"), "0");
  EXPECT_NE(sqlcipher(file, "PRAGMA key='geheim-1';\nSELECT count(*) FROM Schueler;\n"), "0");
}

TEST_F(DataModule, ANewSchoolGetsTheYearLevelsOfItsSchoolForm) {
  // The new file's school form is GS: a primary school ends with level 4, in Berlin with 6.
  for (const auto& [land, bis] : {std::pair{"NI", 4}, std::pair{"BE", 6}}) {
    test::WizardInput in;
    in.land = land;
    const QString file = dir.file(QStringLiteral("Schule-%1.klwkd").arg(land));
    create(file, "Geheim-1", in);
    EXPECT_EQ(klSchule->schulformen, "GS");
    EXPECT_EQ(klSchule->StufeVon, 1) << land;
    EXPECT_EQ(klSchule->StufeBis, bis) << land;
    reopen("Geheim-1");
    EXPECT_EQ(klSchule->StufeBis, bis) << land;
    dmData->DBClose();
  }
}

// The wizard asks for the school form: its levels are proposed and may be typed otherwise.
TEST_F(DataModule, ANewSchoolGetsTheSchoolFormAndLevelsTheWizardWasTold) {
  const struct {
    QString schulform;
    int von, bis;  // typed; 0: as proposed
    int stufeVon, stufeBis;
  } faelle[] = {{"OBS", 0, 0, 5, 10}, {"GY", 5, 12, 5, 12}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.schulform.toStdString());
    klProg->AFileName = dir.file("Schule-" + f.schulform + ".klwkd");
    prompter.modal([&f](QDialog& d) {
      auto* schulform = test::child<QComboBox>(d, "cbSchulform");
      EXPECT_EQ(schulform->currentText(), "GS");  // proposed, as files were before
      EXPECT_EQ(test::child<QSpinBox>(d, "seStufeBis")->value(), 4);
      schulform->setCurrentIndex(schulform->findText(f.schulform));
      if (f.von > 0) test::child<QSpinBox>(d, "seStufeVon")->setValue(f.von);
      if (f.bis > 0) test::child<QSpinBox>(d, "seStufeBis")->setValue(f.bis);
      return test::wizard("Geheim-1")(d);
    });
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_EQ(klSchule->schulformen, f.schulform);
    EXPECT_EQ(klSchule->StufeVon, f.stufeVon);
    EXPECT_EQ(klSchule->StufeBis, f.stufeBis);
    reopen("Geheim-1");
    EXPECT_EQ(klSchule->StufeBis, f.stufeBis);
    dmData->DBClose();
  }
}

// The first half-year's issue date is the wizard's: its proposal, the last school day of January (not
// the holiday 1 January), or the date typed over it.
TEST_F(DataModule, TheWizardStoresTheFirstHalfYearsIssueDateItShowed) {
  sys::setNow(QDateTime(QDate(2026, 9, 1), QTime(10, 0)));
  const struct {
    QDate typed;
    QDate stored;
  } cases[] = {{QDate(), QDate(2027, 1, 29)}, {QDate(2027, 1, 22), QDate(2027, 1, 22)}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.toString(Qt::ISODate).toStdString());
    klProg->AFileName = dir.file(QStringLiteral("Schule-%1.klwkd").arg(++n));
    prompter.modal([&, weiter = wizard("Geheim-1")](QDialog& d) {
      if (c.typed.isValid()) child<QDateEdit>(d, "dtZeugnisausgabe")->setDate(c.typed);
      return weiter(d);
    });
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_EQ(klSchule->Schuljahr, "2026/2027");
    EXPECT_EQ(GespeicherteZeugnisausgabe("2026/2027", 1), c.stored);
    EXPECT_EQ(klSchule->DatZeugnisausgabe, c.stored);
    dmData->DBClose();
  }
  sys::resetNow();
}

TEST_F(DataModule, AnEmptyFileIsSetUpLikeANewEncryptedFile) {
  const QString file = dir.file("Leer.klwkd");
  {
    QFile empty(file);
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
  }
  create(file, "Geheim-2");
  EXPECT_TRUE(dmData->DBConnection.tableNames().contains("Schueler"));
  dmData->DBClose();
  EXPECT_FALSE(isPlainSqlite(file));
  EXPECT_EQ(sqlcipher(file, "PRAGMA key='Geheim-2';\nSELECT count(*) FROM Schueler;\n"), "0");
}

TEST_F(DataModule, TestFileWithoutPasswordIsPlainAndOpensWithoutPrompt) {
  const QString file = dir.file("klw-test.Schule.klwkd");
  klProg->AFileName = file;
  prompter.modal([](QDialog& d) {
    test::child<QLineEdit>(d, "edName")->setText("Testschule");
    test::child<QPushButton>(d, "btnWeiter")->click();
    test::child<QPushButton>(d, "btnWeiter")->click();  // enabled at once for a test file
    return d.result();
  });
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  addPupil("Klein", "Anna", "4a");
  dmData->DBClose();
  EXPECT_TRUE(isPlainSqlite(file));

  dmData->DBOpen();  // no prompt: the file has no key
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(dmData->tbSchueler.recordCount(), 1);
  EXPECT_EQ(prompter.count("modal"), 1);
}

TEST_F(DataModule, CancelledWizardCreatesNothingAndKeepsTheOpenFile) {
  const QString alt = dir.file("Alt.klwkd");
  create(alt, "pw");
  const QString file = dir.file("Neu.klwkd");
  klProg->AFileName = file;
  prompter.modal(test::cancelDialog);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(dmData->DBConnection.fileName(), alt);
  EXPECT_EQ(klProg->AFileName, alt);
  EXPECT_FALSE(QFile::exists(file));
}

// Reopening an encrypted file: the prompt's answers decide. A wrong key is said and asked again until
// the right one comes or the user cancels.
struct ReopenCase {
  std::vector<const char*> typed;  // one per prompt; nullptr: the prompt is cancelled
  bool opens;
};

const QString kWrongKey =
    "Das Dateikennwort für \"Schule.klwkd\" ist falsch.\n\nBitte geben Sie das Kennwort noch einmal ein.";

class Reopen : public DataModule, public ::testing::WithParamInterface<ReopenCase> {};

TEST_P(Reopen, PasswordPromptDecidesAndAFailureLeavesTheFileAsItWas) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "Richtig-1");
  addPupil("Klein", "Anna", "4a");
  dmData->DBClose();
  const QByteArray before = bytesOf(file);

  const ReopenCase& c = GetParam();
  QStringList shown;
  for (const char* typed : c.typed) {
    prompter.modal(typed ? filePassword(QString::fromUtf8(typed)) : test::cancelDialog);
    if (typed && QString::fromUtf8(typed) != "Richtig-1") {
      prompter.button(ui::mrOk);
      shown << kWrongKey;
    }
  }
  dmData->DBOpen();

  EXPECT_EQ(klProg->DBOpen, c.opens);
  EXPECT_EQ(dmData->DBConnection.isOpen(), c.opens);
  EXPECT_EQ(messages(), shown);
  if (c.opens) {
    EXPECT_EQ(dmData->tbSchueler.recordCount(), 1);
  } else {
    EXPECT_EQ(bytesOf(file), before);
    EXPECT_EQ(klProg->AFileName, file);  // kept for the next attempt
  }
  EXPECT_FALSE(prompter.waitShown());
}

INSTANTIATE_TEST_SUITE_P(Passwords, Reopen,
                         ::testing::Values(ReopenCase{{"Richtig-1"}, true}, ReopenCase{{"richtig-1", nullptr}, false},
                                           ReopenCase{{"", "falsch", "Richtig-1"}, true}, ReopenCase{{nullptr}, false}));

// Choosing another file keeps the open one open until the new one has opened: a wrong key cancelled, a
// file that is no database and a cancelled wizard leave it open, with its name and its rows.
TEST_F(DataModule, TheOpenFileStaysOpenUntilTheChosenOneOpens) {
  const QString andere = dir.file("Andere.klwkd");
  create(andere, "Andere-1");
  dmData->DBClose();
  const QString keine = writeFile(dir.file("Keine.klwkd"), QByteArray(4000, 'x'));
  const QString file = dir.file("Schule.klwkd");
  create(file, "Richtig-1");
  addPupil("Klein", "Anna", "4a");
  dmData->tbSchueler.refresh();

  const auto bleibt = [&] {
    EXPECT_TRUE(klProg->DBOpen);
    EXPECT_TRUE(dmData->DBConnection.isOpen());
    EXPECT_EQ(klProg->AFileName, file);
    EXPECT_EQ(dmData->tbSchueler.recordCount(), 1);
  };
  prompter.file(andere).modal(filePassword("falsch")).button(ui::mrOk).modal(test::cancelDialog);
  EXPECT_TRUE(dmData->DBSelect());
  EXPECT_EQ(messages(), QStringList{QString(kWrongKey).replace("Schule.klwkd", "Andere.klwkd")});
  bleibt();
  // Any key opens nothing here: the file cannot be an encrypted database, so nobody is asked for one.
  prompter.file(keine).button(ui::mrOk);
  dmData->DBSelect();
  EXPECT_EQ(messages().mid(1), (QStringList{"Die Datei \"Keine.klwkd\" ist keine Datendatei dieses Programms und kann "
                                            "nicht geöffnet werden."}));
  bleibt();
  prompter.file(dir.file("Neu.klwkd")).modal(test::cancelDialog);
  dmData->DBNew();
  bleibt();

  // The right key: the new file opens and the old one is closed.
  prompter.file(andere).modal(filePassword("Andere-1"));
  dmData->DBSelect();
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klProg->AFileName, andere);
  EXPECT_EQ(dmData->DBConnection.fileName(), andere);
  EXPECT_EQ(dmData->tbSchueler.recordCount(), 0);
}

TEST_F(DataModule, GivenPasswordOpensWithoutPrompt) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "Richtig-1");
  dmData->DBClose();
  dmData->DBOpen("Richtig-1");
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(prompter.count("modal"), 1);  // the wizard only
}

TEST_F(DataModule, FileThatIsNoDatabaseGivesCode26AndStaysUnchanged) {
  const QString file = writeFile(dir.file("Schule.klwkd"), QByteArray("Dies ist keine Datenbank.\n").repeated(200));
  const QByteArray before = bytesOf(file);
  klProg->AFileName = file;
  prompter.button(ui::mrOk);  // no key can help: no password is asked for
  dmData->DBOpen();
  EXPECT_FALSE(klProg->DBOpen);
  // One sentence of what the file is; no code under it.
  EXPECT_EQ(messages(), (QStringList{"Die Datei \"Schule.klwkd\" ist keine Datendatei dieses Programms und kann nicht "
                                     "geöffnet werden."}));
  EXPECT_EQ(bytesOf(file), before);
}

// A file of an earlier version: pupils without MLock, Rufname, SJ, HJ; documents without the columns
// added later (one variant spells its code column "Code").
void makeOldFile(const QString& file, const QString& key, bool codeColumn) {
  db::Connection c;
  ASSERT_TRUE(c.open(file, key, true));
  ASSERT_TRUE(c.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, SNR INTEGER, M BOOLEAN, "
                     "Name VARCHAR(60), Vorname VARCHAR(60), Geburtsdatum DATE, Klasse VARCHAR(25))"));
  ASSERT_TRUE(c.exec(QString("CREATE TABLE Dokumente (ID INTEGER PRIMARY KEY, Nr INTEGER, Kategorie VARCHAR(100), "
                             "TYP VARCHAR(10), %1Bemerkung TEXT, DatumE DATE)")
                         .arg(codeColumn ? "Code VARCHAR(100), " : "")));
  ASSERT_TRUE(ExecSQLResourceConn("SQL_SQLite_CreateTables_Einstellungen", c));
  ASSERT_TRUE(c.exec("INSERT INTO Schueler (SNR, Name, Vorname, Geburtsdatum, Klasse) VALUES "
                     "(7, 'Klein', 'Anna', '2014-03-12', '4a'), (8, 'Groß', 'Ben', '2013-11-02', '4b')"));
  ASSERT_TRUE(c.exec("INSERT INTO Dokumente (Nr, Kategorie, TYP, Bemerkung, DatumE) VALUES "
                     "(1, 'Brief', 'NOTIZ', 'alt', '2019-05-01')"));
}

QStringList columnNames(const QString& table) {
  QStringList names;
  for (const db::ColumnInfo& c : dmData->DBConnection.columns(table)) names << c.name;
  return names;
}

TEST_F(DataModule, OlderFileGetsTheMissingColumnsAndKeepsItsRows) {
  for (const bool codeColumn : {false, true}) {
    SCOPED_TRACE(codeColumn ? "Code" : "ohne Code");
    const QString file = dir.file(codeColumn ? "Alt2.klwkd" : "Alt1.klwkd");
    makeOldFile(file, "alt", codeColumn);
    klProg->AFileName = file;
    dmData->DBOpen("alt");
    ASSERT_TRUE(klProg->DBOpen);

    const QStringList schueler = columnNames("Schueler");
    for (const char* col : {"MLock", "Rufname", "SJ", "HJ"}) EXPECT_TRUE(schueler.contains(col)) << col;
    const QStringList dokumente = columnNames("Dokumente");
    for (const char* col : {"GUID", "PID", "Daten", "Bezeichnung", "MI", "Status", "DatumV", "Bearbeiter"})
      EXPECT_TRUE(dokumente.contains(col)) << col;
    EXPECT_EQ(dokumente.contains("CODE"), !codeColumn);
    EXPECT_EQ(dokumente.contains("Code"), codeColumn);
    EXPECT_EQ(scalar("PRAGMA user_version").toInt(), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM Schueler WHERE MLock IS NULL AND Rufname IS NULL").toInt(), 2);
    EXPECT_EQ(scalar("SELECT Vorname FROM Schueler WHERE SNR = 8").toString(), "Ben");
    // The index over Dokumente.PID is built on the real column, so the old rows stay findable.
    EXPECT_EQ(scalar("PRAGMA integrity_check").toString(), "ok");
    EXPECT_EQ(scalar("SELECT Bemerkung FROM Dokumente WHERE PID IS NULL").toString(), "alt");
    EXPECT_TRUE(dmData->DBConnection.tableNames().contains("Faecher"));
    EXPECT_EQ(dmData->tbSchueler.recordCount(), 2);

    // A second open finds nothing to do.
    const int columns = dmData->DBConnection.columns("Dokumente").size();
    dmData->DBClose();
    dmData->DBOpen("alt");
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_EQ(dmData->DBConnection.columns("Dokumente").size(), columns);
    dmData->DBClose();
  }
  EXPECT_EQ(prompter.count(), 0);
}

TEST_F(DataModule, AColumnSpelledInOtherCaseIsNotAddedAgain) {
  const QString file = dir.file("Klein.klwkd");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file, "alt", true));
    ASSERT_TRUE(c.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, SNR INTEGER, M BOOLEAN, "
                       "Name VARCHAR(60), Vorname VARCHAR(60), rufname VARCHAR(60), mlock BOOLEAN, Klasse VARCHAR(25))"));
    ASSERT_TRUE(c.exec("INSERT INTO Schueler (SNR, Name, Vorname, rufname) VALUES (3, 'Klein', 'Anna', 'Anni')"));
    ASSERT_TRUE(ExecSQLResourceConn("SQL_SQLite_CreateTables_Einstellungen", c));
  }
  for (int open = 1; open <= 2; ++open) {
    SCOPED_TRACE(open);
    klProg->AFileName = file;
    dmData->DBOpen("alt");
    ASSERT_TRUE(klProg->DBOpen);
    const QStringList schueler = columnNames("Schueler");
    EXPECT_TRUE(schueler.contains("rufname"));
    EXPECT_FALSE(schueler.contains("Rufname"));
    EXPECT_TRUE(schueler.contains("SJ"));
    EXPECT_EQ(scalar("SELECT Rufname FROM Schueler WHERE SNR = 3").toString(), "Anni");
    dmData->DBClose();
  }
  EXPECT_EQ(prompter.count(), 0);
}

TEST_F(DataModule, DefaultListsAreFilledOnceAndRefilledWhenEmptied) {
  const QString file = dir.file("Schule.klwkd");
  create(file, "pw");
  EXPECT_EQ(prompter.beeps(), 1);  // one signal when all lists are in, not one per entry
  const int staat = klOptions->CountEinstellungenKategorie("STAAT");
  const int konfession = klOptions->CountEinstellungenKategorie("KONFESSION");
  ASSERT_GT(staat, 1);

  // One entry less is the user's list: it stays as it is.
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Einstellungen WHERE Kategorie = 'STAAT' AND Name = 'DE'"));
  dmData->DBClose();
  dmData->DBOpen("pw");
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("STAAT"), staat - 1);
  EXPECT_EQ(prompter.beeps(), 1);  // nothing filled, no signal

  // An emptied list is filled again; the others are left alone.
  ASSERT_TRUE(klOptions->DeleteEinstellungenKategorie("STAAT") == 0);
  ASSERT_TRUE(klOptions->WriteDBString("KONFESSION", "XX", "Eigene"));
  dmData->DBClose();
  dmData->DBOpen("pw");
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("STAAT"), staat);
  EXPECT_EQ(klOptions->CountEinstellungenKategorie("KONFESSION"), konfession + 1);
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
}

TEST_F(DataModule, SwitchesAreReadAtOpenAndSessionSettingsWrittenAtClose) {
  create(dir.file("Schule.klwkd"), "pw");
  EXPECT_EQ(TextfeldZoom, 120);
  EXPECT_FALSE(ZusatzAUS);
  EXPECT_TRUE(EntwertungLeerfelder);
  EXPECT_EQ(Textendezeichen, "•/•");

  klOptions->WriteDBBool("PROGRAMM", "ZusatzAUS", true);
  klOptions->WriteDBBool("PROGRAMM", "DruckenAdmin", true);
  klOptions->WriteDBString("NOTENSAMMLUNG", "Leerfelder", "xxx");
  klOptions->WriteDBBool("NOTENSAMMLUNG", "EntwertungLeerfelder", false);
  klOptions->WriteDBString("DATEI", "PWAdmin", "hash");
  ASSERT_TRUE(dmData->tbSchueler.setIndexFieldNames("Klasse;Name DESC"));
  // The session values go back into the file when it closes.
  Auswahlfach = "DE";
  TextfeldZoom = 150;
  dmData->DBClose();
  TextfeldZoom = 0;
  Auswahlfach.clear();

  dmData->DBOpen("pw");
  EXPECT_EQ(TextfeldZoom, 150);
  EXPECT_TRUE(ZusatzAUS);
  EXPECT_TRUE(DruckenAdmin);
  EXPECT_FALSE(SchuldatenAUS);
  EXPECT_EQ(Leerfelder, "xxx");
  EXPECT_FALSE(EntwertungLeerfelder);
  EXPECT_EQ(klProg->PWAdmin, "hash");
  EXPECT_EQ(Auswahlfach, "DE");
  EXPECT_EQ(dmData->tbSchueler.indexFieldNames(), "Klasse;Name DESC");
  EXPECT_EQ(klOptions->ReadDBDateTime("DATEI", "Datum", {}).date(), QDate::currentDate());
}

TEST_F(DataModule, StoredSortOrderReachesTheTableOnlyWhenItNamesPupilColumns) {
  create(dir.file("Schule.klwkd"), "pw");
  addPupil("Zorn", "Anna", "4a");
  addPupil("Adam", "Ben", "4b");
  for (const char* stored : {"Name; DROP TABLE Schueler", "Name\" DESC, (SELECT 1)", "GibtEsNicht", "Name;"}) {
    SCOPED_TRACE(stored);
    klOptions->WriteDBString("DATEI", "DBIndex", stored);
    dmData->DBClose();
    // Closing writes the table's order back; put the stored text in place again behind its back.
    db::Connection c;
    ASSERT_TRUE(c.open(klProg->AFileName, "pw"));
    db::Query q(&c, "UPDATE Einstellungen SET VS = :VS WHERE Kategorie = 'DATEI' AND Name = 'DBIndex'");
    q.setParam("VS", QString::fromUtf8(stored));
    ASSERT_TRUE(q.execute());
    c.close();

    dmData->DBOpen("pw");
    ASSERT_TRUE(klProg->DBOpen);
    EXPECT_TRUE(dmData->tbSchueler.isActive());
    EXPECT_EQ(dmData->tbSchueler.recordCount(), 2);
    const bool valid = QString(stored) == "Name;";
    EXPECT_EQ(dmData->tbSchueler.indexFieldNames(), valid ? "Name" : "");
  }
  EXPECT_EQ(messages(), QStringList());
}

// A failure while the file is being set up closes it again and says so.
TEST_F(DataModule, SchemaFailureClosesTheFileWithOneMessage) {
  const QString file = dir.file("Schule.klwkd");
  {
    // A table holds the name of an index of the schema script.
    db::Connection c;
    ASSERT_TRUE(c.open(file, "pw", true));
    ASSERT_TRUE(c.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT); CREATE TABLE ixName (a)"));
    ASSERT_TRUE(ExecSQLResourceConn("SQL_SQLite_CreateTables_Einstellungen", c));
  }
  klProg->AFileName = file;
  prompter.button(ui::mrOk);
  dmData->DBOpen("pw");
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_FALSE(dmData->DBConnection.isOpen());
  EXPECT_FALSE(dmData->tbSchueler.isActive());
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages().last().startsWith(kCantOpen));
  EXPECT_TRUE(messages().last().contains("Die Datendatei konnte nicht gelesen oder geändert werden.")) << messages().last().toStdString();
  EXPECT_TRUE(messages().last().contains("geschlossen"));
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_FALSE(prompter.busy());
}

TEST_F(DataModule, SettingsStoreFailureClosesTheFileAndANewFileIsRemoved) {
  for (const bool neu : {false, true}) {
    SCOPED_TRACE(neu ? "neue Datei" : "vorhandene Datei");
    const QString file = dir.file(neu ? "Neu.klwkd" : "Schule.klwkd");
    if (!neu) {
      create(file, "pw");
      dmData->DBClose();
    }
    // Without its settings store the file cannot be set up.
    TKLOptions* store = klOptions;
    klOptions = nullptr;
    klProg->AFileName = file;
    if (neu) prompter.modal(wizard("pw"));
    prompter.button(ui::mrOk);
    dmData->DBOpen("pw");
    klOptions = store;

    EXPECT_FALSE(klProg->DBOpen);
    EXPECT_FALSE(dmData->DBConnection.isOpen());
    EXPECT_TRUE(prompter.last().content.startsWith(QString("Die Datei \"%1\" kann nicht geöffnet werden.").arg(QFileInfo(file).fileName())));
    EXPECT_EQ(QFile::exists(file), !neu);
  }
}

TEST_F(DataModule, DBNewProposesTheSchoolYearAndOpensAnExistingFileAsItIs) {
  const QString existing = dir.file("Schule.klwkd");
  create(existing, "pw");

  // An existing name: the message, then its own password prompt.
  prompter.file(existing).button(ui::mrOk).modal(filePassword("pw"));
  EXPECT_TRUE(dmData->DBNew());
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(prompter.shown()[1].title, "Neue Datei speichern unter");
  EXPECT_EQ(messages().last(), "Die Datei \"Schule.klwkd\" existiert bereits und wird jetzt neu geöffnet.");

  // A new name: the wizard.
  const QString neu = dir.file("Neu.klwkd");
  prompter.file(neu).modal(wizard("pw2"));
  EXPECT_TRUE(dmData->DBNew());
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klProg->AFileName, neu);

  // Cancelled: the file stays open.
  prompter.file(QString());
  EXPECT_FALSE(dmData->DBNew());
  EXPECT_TRUE(klProg->DBOpen);
}

TEST_F(DataModule, DBSelectClearsTheSearchTextAndOpensTheChosenFile) {
  const QString a = dir.file("A.klwkd");
  const QString b = dir.file("B.klwkd");
  create(b, "b");
  dmData->DBClose();
  create(a, "a");
  dmData->ADBFilterStr = "klasse: 4";

  prompter.file(QString());
  EXPECT_FALSE(dmData->DBSelect());
  EXPECT_EQ(klProg->AFileName, a);
  EXPECT_TRUE(klProg->DBOpen);

  prompter.file(b).modal(filePassword("b"));
  EXPECT_TRUE(dmData->DBSelect());
  EXPECT_EQ(klProg->AFileName, b);
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(dmData->ADBFilterStr.isEmpty());
}

TEST_F(DataModule, OpenAndSaveDialogsStartInTheDataFolderThenInTheFolderUsedLast) {
  klProg->SetDataDir(dir.file("Daten") + "/");
  const QString daten = klProg->DataDir();
  QDir().mkpath(daten);  // as the program's start creates it: a folder that is gone is not offered
  const auto folderShown = [&] { return prompter.last().content.section('|', 0, 0); };

  prompter.file(QString());
  EXPECT_FALSE(dmData->DBSelect());
  EXPECT_EQ(prompter.last().kind, "open");
  EXPECT_EQ(prompter.last().content, daten + "|");
  prompter.file(QString());
  EXPECT_FALSE(dmData->DBNew());
  EXPECT_EQ(prompter.last().kind, "save");
  EXPECT_EQ(folderShown(), daten);

  // A new file elsewhere: the save dialog starts there next time, the open dialog stays.
  const QString anderswo = dir.file("Anderswo/Schule.klwkd");
  QDir().mkpath(dir.file("Anderswo"));
  prompter.file(anderswo).modal(wizard("pw"));
  ASSERT_TRUE(dmData->DBNew());
  prompter.file(QString());
  dmData->DBNew();
  EXPECT_EQ(folderShown(), dir.file("Anderswo"));
  prompter.file(QString());
  dmData->DBSelect();
  EXPECT_EQ(folderShown(), daten);

  // A file opened from there: the open dialog starts there next time.
  prompter.file(anderswo).modal(filePassword("pw"));
  ASSERT_TRUE(dmData->DBSelect());
  ASSERT_TRUE(klProg->DBOpen);
  prompter.file(QString());
  dmData->DBSelect();
  EXPECT_EQ(folderShown(), dir.file("Anderswo"));
}

// The connection's errors by SQLite code; silent while the file closes.
TEST_F(DataModule, ConnectionErrorsShowTheirMessageByCode) {
  const QList<QPair<int, QString>> cases{
      {11, "Die Datendatei ist beschädigt. Bitte stellen Sie sie aus einer Sicherungskopie wieder her."},
      {8, "Die Datendatei darf nicht geändert werden: Sie haben keine Schreibrechte für sie."},
      {26, "Das Kennwort passt nicht zur Datei, oder die Datei ist keine Datendatei dieses Programms."},
      {19, "Der Eintrag widerspricht einer Regel der Datendatei und wurde nicht übernommen."},
      {21, "Die Datendatei ist nicht geöffnet."},
      {1, "Die Datendatei konnte nicht gelesen oder geändert werden."},
  };
  for (const auto& [code, text] : cases) {
    prompter.button(ui::mrOk);
    dmData->DBConnection.reportError(code, "english text");
    EXPECT_EQ(prompter.last().content, text);
  }
  prompter.button(ui::mrOk);
  dmData->DBConnection.reportError(5, "busy");
  EXPECT_EQ(prompter.last().kind, "task");
  EXPECT_TRUE(prompter.last().instruction.contains("130"));

  const int shown = prompter.count();
  DBClosing = true;
  dmData->DBConnection.reportError(26, "x");
  DBClosing = false;
  EXPECT_EQ(prompter.count(), shown);
}

TEST_F(DataModule, ClosingKeepsFileNameAndPasswordAndSavesTheSearchText) {
  create(dir.file("Schule.klwkd"), "pw");
  dmData->ADBFilterStr = "klasse: 4";
  dmData->DBClose();
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(klProg->AFileName, dir.file("Schule.klwkd"));
  EXPECT_EQ(klProg->Password, "pw");
  EXPECT_TRUE(dmData->ADBFilterStr.isEmpty());
  LoadSchuelerFilter();
  EXPECT_EQ(dmData->ADBFilterStr, "klasse: 4");
  dmData->DBClose();  // nothing open: nothing happens
}

}  // namespace
