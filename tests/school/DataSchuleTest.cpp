// The data module with the school and pupil model: school data and sample pupils of a new file, the
// school data and report-card context at every open, and the pupil table's insert, post and delete.
#include "core/KLDB.h"
#include "core/Kldate.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "tests/core/DataFixture.h"

namespace {

using test::WizardInput;

// ---- a new file through the wizard

struct SampleCase {
  // Names the instantiated test, so it must be unique among the cases and hold only letters,
  // digits or underscores.
  const char* label;
  // Whether the wizard's box for sample pupils is ticked; the box's caption is written even when
  // it is not.
  bool musterdaten;
  const char* beside;  // content of "Musterschueler.xml" beside the program; nullptr: none there
  // Pupils expected in the table right after creation and again after the file is reopened.
  int pupils;
  int offered;  // the number the wizard's box names
  const char* oneOfThem;  // a pupil's name the file holds; nullptr: none
};

// Runs the same test body once for each SampleCase given below.
class NewFile : public test::DataFixture, public ::testing::WithParamInterface<SampleCase> {};

// Traced: in "beside" the file next to the program holds one pupil, so the box offers 1 and the
// table gets Neumann. In "besideNotAsked" the box still offers 1 but stays unticked, so the table
// is empty. "builtIn" has no file beside it and offers and writes 5.
TEST_P(NewFile, KeepsTheWizardsSchoolDataAndGetsTheSamplePupilsAskedFor) {
  const SampleCase& c = GetParam();
  // Written before create, since the wizard counts the offered pupils while the file is made.
  if (c.beside) writeFile(dir.file("Programm/Musterschueler.xml"), c.beside);
  WizardInput in;
  in.land = "BY";
  in.name = "Mittelschule am See";
  in.plz = "82319";
  in.ort = "Starnberg";
  in.musterdaten = c.musterdaten;
  QString caption;
  // The wizard writes the box's caption through this pointer, which lets the test compare it.
  in.musterdatenText = &caption;
  create(dir.file("Schule.klwkd"), "pw", in);
  EXPECT_EQ(dmData->tbSchueler.recordCount(), c.pupils);
  // The box names the number of pupils the file on offer holds.
  EXPECT_EQ(caption, QString(" %1 Musterschüler installieren (zu Testzwecken)").arg(c.offered));
  // The report-card context already has the wizard's place in this first session.
  EXPECT_EQ(klZeugnis->Ausstellungsort, "Starnberg");
  // A clean creation shows no message and leaves neither the wait indicator nor the busy state on.
  EXPECT_EQ(prompter.count("message"), 0);
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_FALSE(prompter.busy());

  // Clearing the objects and setting a different state (HH instead of BY) makes the checks below
  // fail unless reopening loads each value from the file.
  klSchule->Clear();
  klSchule->bundesland = "HH";
  klZeugnis->Clear();
  reopen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klSchule->schulname1, "Mittelschule am See");
  EXPECT_EQ(klSchule->plz, "82319");
  EXPECT_EQ(klSchule->ort, "Starnberg");
  EXPECT_EQ(klSchule->bundesland, "BY");
  EXPECT_EQ(klZeugnis->Ausstellungsort, "Starnberg");
  EXPECT_EQ(dmData->tbSchueler.recordCount(), c.pupils);
  // Counted with SQL as well, so the pupils are shown to be in the file and not only in the
  // dataset.
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), c.pupils);
  if (c.oneOfThem) {
    // fromUtf8 keeps non-ASCII names such as Çelik intact.
    EXPECT_TRUE(dmData->tbSchueler.locate("Name", QString::fromUtf8(c.oneOfThem)));
  }
}

// The last argument names each instance after its label.
INSTANTIATE_TEST_SUITE_P(
    Samples, NewFile,
    ::testing::Values(
        SampleCase{"none", false, nullptr, 0, 5, nullptr},
        SampleCase{"builtIn", true, nullptr, 5, 5, "Çelik"},
        SampleCase{"beside", true,
                   "<KLW-Schule><Schueler><Schuelerdaten SNR=\"1\"><Name>Neumann</Name><Vorname>Ole</Vorname>"
                   "</Schuelerdaten></Schueler></KLW-Schule>",
                   1, 1, "Neumann"},
        SampleCase{"besideNotAsked", false, "<KLW-Schule><Schueler><Schuelerdaten><Name>Neumann</Name>"
                                            "</Schuelerdaten></Schueler></KLW-Schule>",
                   0, 1, nullptr}),
    [](const ::testing::TestParamInfo<SampleCase>& info) { return std::string(info.param.label); });

// ---- school data at every open

class SchoolData : public test::DataFixture {};

// The report-card context is filled from the school data at each open: Ausstellungsort from ort,
// Konferenzdatum from DatZeugniskonferenz, Ausstellungsdatum from DatZeugnisausgabe. The two
// signature lines, never set here, get their default texts.
TEST_F(SchoolData, OpenFillsTheSchoolAndTheReportCardContext) {
  create(dir.file("Schule.klwkd"), "pw");
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 2;
  klSchule->schulname1 = "Grundschule Celle";
  klSchule->ort = "Celle";
  klSchule->DatZeugniskonferenz = QDate(2021, 7, 1);
  klSchule->DatZeugnisausgabe = QDate(2021, 7, 21);
  klSchule->Unterrichtsbeginn = "7:55 Uhr";
  klSchule->Elternsprechtag = "nach Vereinbarung";
  // Without this save the reopened file would still hold the values from its creation.
  ASSERT_TRUE(SchuldatenSaveDB());
  dmData->DBClose();

  // Emptied so that every value checked after the reopen must come from the file.
  klSchule->Clear();
  klZeugnis->Clear();
  reopen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klSchule->schulname1, "Grundschule Celle");
  EXPECT_EQ(klSchule->Schuljahr, "2020/2021");
  EXPECT_EQ(klZeugnis->Schuljahr, "2020/2021");
  EXPECT_EQ(klZeugnis->Halbjahr, 2);
  EXPECT_EQ(klZeugnis->Ausstellungsort, "Celle");
  EXPECT_EQ(klZeugnis->Konferenzdatum, QDate(2021, 7, 1));
  EXPECT_EQ(klZeugnis->Ausstellungsdatum, QDate(2021, 7, 21));
  EXPECT_EQ(klZeugnis->Unterrichtsbeginn, "7:55 Uhr");
  EXPECT_EQ(klZeugnis->Elternsprechtag, "nach Vereinbarung");
  EXPECT_EQ(klZeugnis->UnterschriftKL, "Klassenlehrerin oder Klassenlehrer");
  EXPECT_EQ(klZeugnis->UnterschriftSL, "Schulleiterin oder Schulleiter");
  // Filling the context shows no message.
  EXPECT_EQ(messages(), QStringList());
}

TEST_F(SchoolData, AFailedLoadClosesTheFile) {
  create(dir.file("Schule.klwkd"), "pw");
  dmData->DBClose();
  TKLSchule* schule = klSchule;
  klSchule = nullptr;  // without its school object the file cannot be set up
  // Queues the answer to the password dialog that DBOpen shows: it enters pw and presses OK.
  prompter.modal(test::filePassword("pw")).button(ui::mrOk);
  dmData->DBOpen();
  // Restored straight after the open, so an assertion failing below cannot leave the global null.
  klSchule = schule;
  EXPECT_FALSE(klProg->DBOpen);
  // Both the flag and the connection are closed: a failed load leaves no half-open file.
  EXPECT_FALSE(dmData->DBConnection.isOpen());
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].startsWith("Die Datei \"Schule.klwkd\" kann nicht geöffnet werden."));
  EXPECT_TRUE(messages()[0].contains("Die Schuldaten konnten nicht gelesen werden."));
  EXPECT_TRUE(QFile::exists(dir.file("Schule.klwkd")));  // an existing file stays
}

// ---- the pupil table

class PupilTableEvents : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    // Each test starts from a new file made with password pw.
    create(dir.file("Schule.klwkd"), "pw");
  }

  // Appends a pupil through the table; the result of the post.
  bool post(const QString& name, const QString& vorname, const QDate& geburtsdatum) {
    db::Dataset& t = dmData->tbSchueler;
    EXPECT_TRUE(t.append());
    t.setValue("Name", name);
    t.setValue("Vorname", vorname);
    // An invalid date leaves Geburtsdatum unset, and a pupil without a birth date is never a
    // duplicate.
    if (geburtsdatum.isValid()) t.setValue("Geburtsdatum", geburtsdatum);
    return t.post();
  }
  // The condition is spliced into the SQL text; the default 1 counts every row.
  int rows(const QString& table, const QString& condition = "1") {
    return scalar(QString("SELECT count(*) FROM %1 WHERE %2").arg(table, condition)).toInt();
  }
  QVariant column(qint64 id, const QString& name) {
    // The tests read a NULL column as an invalid QVariant.
    return scalar(QString("SELECT \"%1\" FROM Schueler WHERE ID = %2").arg(name).arg(id));
  }
};

// Cases run in order against a growing table. Case two adds a second Klein, Anna with another
// birth date, and case four adds a second Groß, Ben. A duplicate needs the same name, first name
// and birth date.
TEST_F(PupilTableEvents, ANewPupilWhoExistsIsRefusedAndNothingIsWritten) {
  ASSERT_TRUE(post("Klein", "Anna", QDate(2014, 3, 12)));
  ASSERT_TRUE(post("Groß", "Ben", QDate()));

  struct Case {
    const char* name;
    const char* vorname;
    QDate geburtsdatum;
    bool refused;
  };
  const Case cases[] = {
      {"Klein", "Anna", QDate(2014, 3, 12), true},
      {"Klein", "Anna", QDate(2014, 3, 13), false},
      {"klein", "Anna", QDate(2014, 3, 12), false},  // names compare exactly
      {"Groß", "Ben", QDate(), false},               // without a birth date never a duplicate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 %2").arg(c.vorname, c.geburtsdatum.toString()).toStdString());
    const int before = rows("Schueler");
    const int beeps = prompter.beeps();
    // Only a refusal shows a message, so only then is an OK answer queued for it.
    if (c.refused) prompter.button(ui::mrOk);
    EXPECT_EQ(post(QString::fromUtf8(c.name), c.vorname, c.geburtsdatum), !c.refused);
    EXPECT_EQ(rows("Schueler"), before + (c.refused ? 0 : 1));
    EXPECT_EQ(dmData->tbSchueler.recordCount(), before + (c.refused ? 0 : 1));
    // A refused insert is cancelled, not left pending, so the table is back in Browse.
    EXPECT_EQ(dmData->tbSchueler.state(), db::Dataset::State::Browse);
    EXPECT_EQ(prompter.beeps(), beeps + (c.refused ? 1 : 0));
  }
  // Only the first case gave a message; its date appears as day.month.year.
  EXPECT_EQ(messages(), QStringList{"Klein, Anna geb. 12.03.2014 ist in der Schülerdatenbank bereits vorhanden."});

  // Editing a stored pupil is no insert: its own row does not count as a duplicate.
  db::Dataset& t = dmData->tbSchueler;
  // Two fields, separated by a semicolon, are matched against a list of values.
  ASSERT_TRUE(t.locate("Name;Vorname", {"Klein", "Anna"}));
  ASSERT_TRUE(t.edit() && t.setValue("Klasse", "4b"));
  EXPECT_TRUE(t.post());
  EXPECT_EQ(messages().size(), 1);
}

TEST_F(PupilTableEvents, APostedRowGetsItsDefaultsAndIsNormalised) {
  // Set before append, since the default Schulform is taken from the first listed school form.
  klSchule->schulformen = "RS,GY";
  db::Dataset& t = dmData->tbSchueler;
  ASSERT_TRUE(t.append());
  EXPECT_EQ(t.asString("Geschlecht"), "M");
  EXPECT_EQ(t.asString("Staat"), "DE");
  EXPECT_EQ(t.asString("Schulform"), "RS");
  t.setValue("Name", "Adam");
  t.setValue("Vorname", "Ben");
  // Zero and negative numbers, and dates on or before day 0, are stored as NULL, as checked below.
  t.setValue("SNR", 0);
  t.setValue("Stufe", -2);
  t.setValue("Einschuljahr", 0);
  t.setValue("Geburtsdatum", QDate(1899, 12, 30));  // day 0
  t.setValue("Zugangdatum", QDate(1899, 12, 29));
  t.setValue("Klasse", "3a");
  // A NULL flag is stored as 0.
  t.setValue("M", QVariant());
  ASSERT_TRUE(t.post());
  const qint64 id = t.asInteger("ID");
  for (const char* c : {"SNR", "Stufe", "Einschuljahr", "Geburtsdatum", "Zugangdatum", "Einschuldatum"})
    EXPECT_FALSE(column(id, c).isValid()) << c;
  // typeof shows that each flag is stored as the integer 0, not as text or NULL.
  for (const char* c : {"M", "NV", "MIK", "MHBG", "MKiga", "MVorklasse", "MRueckstellung", "MFahrschueler", "MLock"})
    EXPECT_EQ(scalar(QString("SELECT typeof(\"%1\") || ':' || \"%1\" FROM Schueler WHERE ID = %2").arg(c).arg(id)).toString(),
              "integer:0")
        << c;
  EXPECT_EQ(column(id, "Geschlecht").toString(), "M");

  // Gives the pupil a stored level of 3, which the next edit turns into a leaving level.
  ASSERT_TRUE(t.edit() && t.setValue("Stufe", 3));
  ASSERT_TRUE(t.post());
  // An edit is normalised too.
  ASSERT_TRUE(t.edit());
  t.setValue("NV", QVariant());
  t.setValue("SNR", 12);
  // Einschuljahr 2015 yields Einschuldatum 2015-08-01.
  t.setValue("Einschuljahr", 2015);
  // Class ab marks a leaver: it is stored as <AB>, Stufe is cleared and its 3 moves to
  // Abgangstufe.
  t.setValue("Klasse", "ab");
  t.setValue("Stufe", 3);
  ASSERT_TRUE(t.post());
  EXPECT_EQ(column(id, "NV").toLongLong(), 0);
  EXPECT_EQ(column(id, "SNR").toLongLong(), 12);
  EXPECT_EQ(column(id, "Einschuldatum").toString(), "2015-08-01");
  EXPECT_EQ(column(id, "Klasse").toString(), "<AB>");
  EXPECT_FALSE(column(id, "Stufe").isValid());
  // The leaver keeps his level, and the class and level he had in the half-year he leaves in.
  EXPECT_EQ(column(id, "Abgangstufe").toLongLong(), 3);
  // The half-year record for the current school year and half-year keeps the class 3a and level 3
  // from before the edit.
  const auto kept = SchuelerHalbjahrLesen(int(id), SchuljahrToJahr(klSchule->Schuljahr), klSchule->Halbjahr);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Klasse, "3a");
  EXPECT_EQ(kept->Stufe, 3);

  // Without a name the change is dropped with a beep.
  const int beeps = prompter.beeps();
  // setValue returns whether it took the value, so the calls chain with &&.
  ASSERT_TRUE(t.edit() && t.setValue("Name", "") && t.setValue("Vorname", "Carl"));
  EXPECT_FALSE(t.post());
  EXPECT_EQ(t.state(), db::Dataset::State::Browse);
  EXPECT_EQ(prompter.beeps(), beeps + 1);
  // The whole edit is dropped: Vorname stays Ben although Carl was set.
  EXPECT_EQ(column(id, "Name").toString(), "Adam");
  EXPECT_EQ(column(id, "Vorname").toString(), "Ben");
  EXPECT_EQ(messages(), QStringList());
}

TEST_F(PupilTableEvents, DeletingAPupilTakesItsGradesAndDocumentsAllOrNothing) {
  // Anna gets two grades and two documents, Ben and Cem one each: four rows in each table.
  const qint64 anna = addPupil("Klein", "Anna", "4a");
  const qint64 ben = addPupil("Groß", "Ben", "4b");
  const qint64 cem = addPupil("Yilmaz", "Cem", "4b");
  for (const qint64 id : {anna, anna, ben, cem}) {
    // Grades link to the pupil through SID, documents through PID.
    db::Query g(&dmData->DBConnection, "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (:SID, 2020, 1, 'DE', '2')");
    g.setParam("SID", id);
    ASSERT_TRUE(g.execute());
    db::Query d(&dmData->DBConnection, "INSERT INTO Dokumente (PID, Kategorie, Bezeichnung) VALUES (:PID, 'Brief', 'Elternbrief')");
    d.setParam("PID", id);
    ASSERT_TRUE(d.execute());
  }
  db::Dataset& t = dmData->tbSchueler;
  ASSERT_TRUE(t.refresh());
  ASSERT_TRUE(t.locate("ID", ben));

  // Removing Ben takes his grade and document with him; three of each remain, all of them Anna's
  // and Cem's.
  EXPECT_TRUE(t.remove());
  EXPECT_EQ(rows("Schueler"), 2);
  EXPECT_EQ(rows("Notensammlung", QString("SID = %1").arg(ben)), 0);
  EXPECT_EQ(rows("Dokumente", QString("PID = %1").arg(ben)), 0);
  EXPECT_EQ(rows("Notensammlung"), 3);
  EXPECT_EQ(rows("Dokumente"), 3);
  // The grid follows: the row is gone and the next pupil is current.
  EXPECT_EQ(t.recordCount(), 2);
  // After the delete the next row, Cem, becomes current.
  EXPECT_EQ(t.asInteger("ID"), cem);
  EXPECT_EQ(messages(), QStringList());

  // A document that cannot go keeps the pupil and every grade as they were.
  ASSERT_TRUE(dmData->DBConnection.exec(
      "CREATE TRIGGER DokumenteBleiben BEFORE DELETE ON Dokumente BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
  ASSERT_TRUE(t.locate("ID", anna));
  prompter.button(ui::mrOk);  // one message: what was not done, and why
  EXPECT_FALSE(t.remove());
  EXPECT_EQ(rows("Schueler", QString("ID = %1").arg(anna)), 1);
  EXPECT_EQ(rows("Notensammlung", QString("SID = %1").arg(anna)), 2);
  EXPECT_EQ(rows("Dokumente", QString("PID = %1").arg(anna)), 2);
  // The failed delete leaves no transaction open, and the grid keeps two rows with Anna current.
  EXPECT_FALSE(dmData->DBConnection.inTransaction());
  EXPECT_EQ(t.recordCount(), 2);
  EXPECT_EQ(t.asInteger("ID"), anna);
  ASSERT_EQ(messages().size(), 1);
  // The message names the pupil and says nothing changed; after a blank line it gives the reason,
  // the broken rule of the file.
  EXPECT_EQ(messages()[0], "Klein, Anna konnte nicht gelöscht werden. Schülerdaten, Noten und Dokumente sind unverändert."
                           "\n\nDer Eintrag widerspricht einer Regel der Datendatei und wurde nicht übernommen.");
}

}  // namespace
