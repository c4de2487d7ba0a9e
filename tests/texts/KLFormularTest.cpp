// The form collection store on a real encrypted data file: lookups, classification, storing content,
// single-file and collection import and export, the sample collection and the file's settings.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextCursor>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/report/Template.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/support/QueryResults.h"
#include "tests/texts/FormularFixture.h"
#include "tests/support/HeldFile.h"

namespace {

using test::child;

// Each test gets an open data file with the form collection set up, plus the scripted prompter
// from FormularFixture.
class KLFormular : public test::FormularFixture {};

// A word-processor form in the program's own format.
QByteArray wpForm(const QString& text) {
  // The text goes into the body of a new document and saveNative returns its bytes; tests later
  // compare stored content with a second call for the same text.
  wp::Document doc;
  QTextCursor(doc.body()).insertText(text);
  return wp::saveNative(doc);
}

// What the sqlite3 tool reads from a file.
QString sqlite3(const QString& file, const QString& sql) {
  // The external sqlite3 tool reads the file without the program's own database layer, so an
  // export it can read is a plain unencrypted SQLite file; the output is trimmed, and several rows
  // come back separated by newlines.
  QProcess p;
  p.start("sqlite3", {file, sql});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// FormularKlassifizieren reads category, Land and Schulform from the words of a form name. The
// cases show that words split at spaces and underscores, and that matching is case-sensitive
// ("zeugnis" gives nothing). Zensurenliste wins over Zeugnis, and Beurteilungsbogen also gives
// Zensurenlisten. GY maps to GYM, while Oberstufe and Brief add nothing.
TEST(FormularKlassifizieren, NameWordsGiveCategoryLandAndSchulform) {
  struct Case {
    QString name, kategorie, land, schulform;
  } cases[] = {
      {"Zeugnis_NI_IGS_Klasse5", "Zeugnis", "NI", "IGS"},
      {"Zensurenliste Zeugnis", "Zensurenlisten", "", ""},
      {"zeugnis", "", "", ""},
      {"Zeugnis GY Oberstufe", "Zeugnis", "", "GYM"},
      {"Zeugnis GYM HE", "Zeugnis", "HE", "GYM"},
      {"Beurteilungsbogen RP GS", "Zensurenlisten", "RP", "GS"},
      {"Brief FÖS NW", "", "NW", "FÖS"},
      {"Elternbrief BBS", "", "", "BBS"},
  };
  for (const Case& c : cases) {
    QString kategorie, land, schulform;
    FormularKlassifizieren(c.name, kategorie, land, schulform);
    EXPECT_EQ(kategorie, c.kategorie) << c.name.toStdString();
    EXPECT_EQ(land, c.land) << c.name.toStdString();
    EXPECT_EQ(schulform, c.schulform) << c.name.toStdString();
  }
  // Given values stay.
  QString kategorie = "Elternbriefe", land = "HE", schulform = "RS";
  // The classifier leaves values that are already filled even where the name would give others.
  FormularKlassifizieren("Zeugnis_NI_IGS", kategorie, land, schulform);
  EXPECT_EQ(QStringList({kategorie, land, schulform}), QStringList({"Elternbriefe", "HE", "RS"}));
}

// Lookup by name is exact, including case. A miss gives -1 for a name and an empty name for an ID.
TEST_F(KLFormular, LookupsByNameAndID) {
  const int id = addForm("Halbjahreszeugnis", "Zeugnis", "VXZ", "NI", "GS");
  EXPECT_EQ(klFormularsammlung->GetIDFromName("Halbjahreszeugnis"), id);
  EXPECT_EQ(klFormularsammlung->GetIDFromName("halbjahreszeugnis"), -1);
  EXPECT_EQ(klFormularsammlung->GetNameFromID(id), "Halbjahreszeugnis");
  EXPECT_EQ(klFormularsammlung->GetNameFromID(id + 1), "");

  // GetAFormularDatenFromID loads the row into AFormular and returns its ID. For an unknown ID it
  // returns -1 and leaves AFormular cleared, with ID -1 and empty texts.
  EXPECT_EQ(klFormularsammlung->GetAFormularDatenFromID(id), id);
  const TKLFormular& f = klFormularsammlung->AFormular;
  EXPECT_EQ(QStringList({f.Name, f.Kategorie, f.Typ, f.GruppeA, f.GruppeB}),
            QStringList({"Halbjahreszeugnis", "Zeugnis", "VXZ", "NI", "GS"}));
  EXPECT_EQ(f.DatumE, QDate(2020, 1, 2));

  EXPECT_EQ(klFormularsammlung->GetAFormularDatenFromID(id + 7), -1);
  EXPECT_EQ(f.ID, -1);
  EXPECT_TRUE(f.Name.isEmpty() && f.Typ.isEmpty() && f.Kategorie.isEmpty());
}

// UpdateAFormularDatenFromID writes the edited properties of AFormular back under the given ID,
// while DatumE and DatumB keep what insertForm wrote.
TEST_F(KLFormular, UpdateOfPropertiesKeepsTheDates) {
  const int id = addForm("Brief", "Elternbriefe", "STV");
  klFormularsammlung->GetAFormularDatenFromID(id);
  klFormularsammlung->AFormular.Name = "Einladung";
  klFormularsammlung->AFormular.GruppeA = "HE";
  ASSERT_TRUE(klFormularsammlung->UpdateAFormularDatenFromID(id));
  EXPECT_EQ(forms(), QStringList{"Einladung|Elternbriefe|STV|HE|"});
  EXPECT_EQ(scalar("SELECT DatumE || ' ' || DatumB FROM Formulare").toString(), "2020-01-02 2021-03-04");
}

// ListDatenfeldToStrings gives the distinct non-empty values of a column, sorted, after the
// optional first entry; the empty GruppeA of form C does not appear.
TEST_F(KLFormular, DistinctValuesOnlyOfKnownColumns) {
  addForm("A", "Zeugnis", "VXZ", "NI");
  addForm("B", "Listen", "FR3", "HE");
  addForm("C", "Zeugnis", "VXZ", "");
  QStringList values;
  EXPECT_TRUE(klFormularsammlung->ListDatenfeldToStrings(values, "Kategorie", "<Alle>"));
  EXPECT_EQ(values, QStringList({"<Alle>", "Listen", "Zeugnis"}));
  EXPECT_TRUE(klFormularsammlung->ListDatenfeldToStrings(values, "GruppeA", QString()));
  EXPECT_EQ(values, QStringList({"HE", "NI"}));
  // Only property columns are accepted. The blob column and any text carrying more SQL return
  // false with an empty list, and the row count afterwards shows that nothing ran.
  for (const char* column : {"Formular", "Name FROM Einstellungen --", "Kategorie; DELETE FROM Formulare"}) {
    EXPECT_FALSE(klFormularsammlung->ListDatenfeldToStrings(values, column, "<Alle>"));
    EXPECT_TRUE(values.isEmpty());
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 3);
}

TEST_F(KLFormular, StoringContentOfAnExistingAndOfANewForm) {
  const int id = addForm("Klassenliste", "Listen", "FR3");
  klFormularsammlung->GetAFormularDatenFromID(id);
  // The prompter acknowledges the confirmation message shown after storing.
  prompter.button(ui::mrOk);
  // With an existing ID the content replaces the stored blob, DatumB becomes today's date and the
  // same ID comes back.
  EXPECT_EQ(klFormularsammlung->StreamToFormularsammlung(id, "FR3", "neu"), id);
  EXPECT_EQ(prompter.last().content, "Formularupdate \"Klassenliste\" gespeichert");
  EXPECT_EQ(content("Klassenliste"), "neu");
  EXPECT_EQ(scalar("SELECT DatumB FROM Formulare").toString(), QDate::currentDate().toString("yyyy-MM-dd"));

  // A new form is named in the properties dialog; its type is the caller's, not the dialog's.
  klFormularsammlung->AFormular.Clear();
  klFormularsammlung->AFormular.Kategorie = "Elternbriefe";
  prompter.modal(test::properties([](QDialog& d) {
    // The type box is enabled because AFormular was cleared. The TXT chosen there is still
    // ignored, and the caller's STV is stored.
    EXPECT_TRUE(child<QComboBox>(d, "cbFormulartyp")->isEnabled());  // the record has no type
    child<QLineEdit>(d, "eFormularName")->setText("Einladung");
    child<QComboBox>(d, "cbFormulartyp")->setCurrentText("TXT");
  }));
  prompter.button(ui::mrOk);
  const int neu = klFormularsammlung->StreamToFormularsammlung(-1, "STV", "brief");
  EXPECT_GT(neu, id);
  EXPECT_EQ(prompter.last().content, "Formular \"Einladung\" neu eingefügt");
  EXPECT_TRUE(forms().contains("Einladung|Elternbriefe|STV||"));
  EXPECT_EQ(scalar("SELECT SammlungID FROM Formulare WHERE Name='Einladung'").toInt(), 1);

  // Cancelled: nothing stored, nothing shown.
  prompter.modal(test::cancelDialog);
  EXPECT_EQ(klFormularsammlung->StreamToFormularsammlung(0, "STV", "x"), -1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 2);
  // The message count stays at the two confirmations above, so the cancel showed nothing.
  EXPECT_EQ(prompter.count("message"), 2);
}

// The file name without its extension becomes the form name and the extension gives the type. The
// dialog opens with category, Land and Schulform taken from the name's words, and with the type
// box locked, since the file fixes the type.
TEST_F(KLFormular, ImportOfAFormFileClassifiesANewForm) {
  const QString file = writeFile(dir.file("Zeugnis_NI_IGS_Klasse5.vxz"), wpForm("erster Stand"));
  prompter.modal(test::properties([](QDialog& d) {
    EXPECT_EQ(child<QLineEdit>(d, "eFormularName")->text(), "Zeugnis_NI_IGS_Klasse5");
    EXPECT_EQ(child<QComboBox>(d, "cbKategorie")->currentText(), "Zeugnis");
    EXPECT_EQ(child<QComboBox>(d, "cbGruppeA")->currentText(), "NI");
    EXPECT_EQ(child<QComboBox>(d, "cbGruppeB")->currentText(), "IGS");
    EXPECT_EQ(child<QComboBox>(d, "cbSammlungID")->currentText(), "1");
    EXPECT_FALSE(child<QComboBox>(d, "cbFormulartyp")->isEnabled());
  }));
  prompter.button(ui::mrOk);
  EXPECT_EQ(klFormularsammlung->ImportFormularFile(file, "", "", "").art, TFormularDateiImport::Neu);
  EXPECT_EQ(forms(), QStringList{"Zeugnis_NI_IGS_Klasse5|Zeugnis|VXZ|NI|IGS"});
  EXPECT_EQ(content("Zeugnis_NI_IGS_Klasse5"), wpForm("erster Stand"));

  // The same name again: asked first, and Enter keeps the stored form.
  exec("UPDATE Formulare SET Kategorie='Eigene', DatumB='2000-01-01'");
  writeFile(file, wpForm("zweiter Stand"));
  // Enter takes the default button, No, so the stored content and its date stay and the result is
  // Behalten.
  prompter.enter();
  EXPECT_EQ(klFormularsammlung->ImportFormularFile(file, "", "", "").art, TFormularDateiImport::Behalten);
  EXPECT_TRUE(prompter.last().content.contains("Ein Formular \"Zeugnis_NI_IGS_Klasse5\" gibt es bereits"))
      << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
  EXPECT_EQ(content("Zeugnis_NI_IGS_Klasse5"), wpForm("erster Stand"));
  EXPECT_EQ(scalar("SELECT DatumB FROM Formulare").toString(), "2000-01-01");

  // "Ja" replaces only the content, no properties dialog.
  prompter.button(ui::mrYes);
  prompter.button(ui::mrOk);
  EXPECT_EQ(klFormularsammlung->ImportFormularFile(file, "", "", "").art, TFormularDateiImport::Ersetzt);
  EXPECT_EQ(forms(), QStringList{"Zeugnis_NI_IGS_Klasse5|Eigene|VXZ|NI|IGS"});
  EXPECT_EQ(content("Zeugnis_NI_IGS_Klasse5"), wpForm("zweiter Stand"));
  EXPECT_NE(scalar("SELECT DatumB FROM Formulare").toString(), "2000-01-01");

  // An empty file stores nothing and shows nothing.
  const int shown = prompter.count();
  klFormularsammlung->ImportFormularFile(writeFile(dir.file("Leer.fr3"), ""), "", "", "");
  EXPECT_EQ(prompter.count(), shown);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 1);

  // A new form whose properties dialog is cancelled is not stored, and says so to the caller.
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_EQ(klFormularsammlung->ImportFormularFile(writeFile(dir.file("Neu.vxz"), wpForm("x")), "", "", "").art,
            TFormularDateiImport::Abgebrochen);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 1);
}

// A file whose content is not a form of the type its extension names is refused by name; nothing in
// it runs and nothing is stored.
TEST_F(KLFormular, FileThatIsNoFormOfItsTypeIsRefused) {
  // The content must match the extension. fr3 needs a report root, and a FastReport root is
  // refused. vxz needs the program's native document. stv accepts the RTF shown and refuses HTML.
  // Other extensions are refused with the list of allowed ones.
  struct Case {
    const char* file;
    QByteArray content;
    QString refusal;  // empty: taken (the properties dialog follows)
  };
  const std::vector<Case> cases{
      {"skript.vxz", "#!/bin/sh\nrm -rf ~\n", "Die Datei \"skript.vxz\" ist kein VXZ-Formular und wurde nicht eingelesen."},
      {"seite.stv", "<html><body><script>alert(1)</script></body></html>",
       "Die Datei \"seite.stv\" ist kein STV-Formular und wurde nicht eingelesen."},
      {"programm.fr3", QByteArray("\x7f" "ELF\x02\x01\x01\0", 8),
       "Die Datei \"programm.fr3\" ist keine Berichtsvorlage (FR3) und wurde nicht eingelesen."},
      {"fremd.fr3", "<FastReport><page/></FastReport>",
       "Die Datei \"fremd.fr3\" ist keine Berichtsvorlage (FR3) und wurde nicht eingelesen."},
      {"setup.exe", "MZ\x90", "Die Datei \"setup.exe\" ist kein Formular: Formulare dieses Programms haben die Endung "
                                ".fr3, .vxz, .stv, .stt, .klwdoc oder .txt. Sie wurde nicht eingelesen."},
      {"Zeugnisliste.fr3", "<report name=\"Liste\"><page/></report>", {}},
      {"Zeugnisbrief.stv", "{\\rtf1\\ansi Brief}", {}},
      {"Zeugnis.vxz", wpForm("Zeugnis"), {}},
  };
  for (const Case& c : cases) {
    const QString file = writeFile(dir.file(c.file), c.content);
    // Accepted files open the properties dialog and then a confirmation. Refused files show only
    // the refusal, which the prompter acknowledges.
    if (c.refusal.isEmpty()) {
      prompter.modal(test::properties());
      prompter.button(ui::mrOk);
    } else {
      prompter.button(ui::mrOk);
    }
    const TFormularDateiImport r = klFormularsammlung->ImportFormularFile(file, "", "", "");
    if (c.refusal.isEmpty()) {
      EXPECT_EQ(r.art, TFormularDateiImport::Neu) << c.file;
      continue;
    }
    EXPECT_EQ(r.art, TFormularDateiImport::Abgelehnt) << c.file;
    // The reason in the result and the message shown are the same text.
    EXPECT_EQ(r.grund, c.refusal) << c.file;
    EXPECT_EQ(prompter.last().content, c.refusal) << c.file;
  }
  // Only the three accepted files became forms.
  EXPECT_EQ(forms().size(), 3);
  // Unasked, the refusal is only returned.
  const int shown = prompter.count();
  // With the last argument false, the refusal comes back in the result and nothing is shown.
  EXPECT_EQ(klFormularsammlung->ImportFormularFile(dir.file("skript.vxz"), "", "", "", false).art,
            TFormularDateiImport::Abgelehnt);
  EXPECT_EQ(prompter.count(), shown);
}

// The stored blob is written to the file unchanged. An unknown ID returns false and creates no
// file.
TEST_F(KLFormular, ExportOfOneForm) {
  const int id = addForm("Klassenliste", "Listen", "FR3", "", "", "<report name=\"x\"/>");
  const QString file = dir.file("liste.fr3");
  EXPECT_TRUE(klFormularsammlung->ExportFormularFile(id, file));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "<report name=\"x\"/>");
  EXPECT_FALSE(klFormularsammlung->ExportFormularFile(id + 1, dir.file("keins.fr3")));
  EXPECT_FALSE(QFile::exists(dir.file("keins.fr3")));
}

// ExportSQLite takes a filter (collection, 0 for all, then category, type, Land and two more
// fields) and returns how many forms it wrote, replacing the old file. Bemerkung and Vorschrift
// are kept, while POS and M come out NULL. In ID order Klassenliste comes before Zeugnis GS, so
// rows are written by category and then by name. Form Fremd in collection 2 is left out.
TEST_F(KLFormular, CollectionExportIsAPlainSqliteFileOrderedByCategoryAndName) {
  addForm("Zeugnis GS", "Zeugnis", "VXZ", "NI", "GS", "a", 1);
  addForm("Klassenliste", "Listen", "FR3", "", "", "b", 1);
  addForm("Fremd", "Zeugnis", "VXZ", "HE", "", "c", 2);
  exec("UPDATE Formulare SET Bemerkung='Hinweis', Vorschrift='V1', POS=7, M=1");
  const QString file = writeFile(dir.file("export.db"), "alter Inhalt");

  EXPECT_EQ(klFormularsammlung->ExportSQLite(file, {1, "", "", "", "", false}), 2);
  EXPECT_EQ(sqlite3(file, "SELECT Name || '|' || Kategorie || '|' || TYP || '|' || Bemerkung || '|' || Vorschrift"
                          " || '|' || length(Formular) || '|' || ifnull(POS, '-') || '|' || ifnull(M, '-')"
                          " FROM Formulare ORDER BY ID"),
            "Klassenliste|Listen|FR3|Hinweis|V1|1|-|-\nZeugnis GS|Zeugnis|VXZ|Hinweis|V1|1|-|-");

  // Every collection, filtered by Land.
  EXPECT_EQ(klFormularsammlung->ExportSQLite(file, {0, "Zeugnis", "VXZ", "HE", "", false}), 1);
  EXPECT_EQ(sqlite3(file, "SELECT Name FROM Formulare"), "Fremd");
  // An empty filter exports all three forms from both collections.
  EXPECT_EQ(klFormularsammlung->ExportSQLite(file, {}), 3);
  // A failed export leaves the earlier file byte for byte, and nothing beside it.
  const auto bytes = [&file] {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QByteArray earlier = bytes();
  // Renaming the table makes the export's query fail. The earlier export must stay as it was, and
  // the export.db* and hidden .export.db* patterns check that no temporary or journal file is left
  // beside it.
  exec("ALTER TABLE Formulare RENAME TO FormulareWeg");
  prompter.button(ui::mrOk);  // the data module shows the database's own failure
  EXPECT_EQ(klFormularsammlung->ExportSQLite(file, {}), -1);
  exec("ALTER TABLE FormulareWeg RENAME TO Formulare");
  EXPECT_EQ(bytes(), earlier);
  EXPECT_EQ(QDir(dir.path()).entryList({"export.db*", ".export.db*"}, QDir::Files | QDir::Hidden), QStringList{"export.db"});
  // Never over the open data file.
  EXPECT_EQ(klFormularsammlung->ExportSQLite(dataFile, {}), -1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 3);
}

// ExportFile shows the filter dialog, then asks for a file and writes the export. The collection
// box starts at <Alle> and the marked-only option is hidden.
TEST_F(KLFormular, ExportDialogAllCollectionsAndCancel) {
  addForm("Eins", "Listen", "FR3", "", "", "a", 1);
  addForm("Zwei", "Zeugnis", "VXZ", "", "", "b", 2);
  // The dialog starts at the category of the form loaded last.
  klFormularsammlung->GetAFormularDatenFromID(klFormularsammlung->GetIDFromName("Zwei"));
  const QString file = dir.file("alle.db");
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbKategorie")->currentText(), "Zeugnis");
    EXPECT_EQ(child<QComboBox>(d, "cbSammlung")->currentText(), "<Alle>");
    EXPECT_TRUE(child<QCheckBox>(d, "cbNurMarkierte")->isHidden());
    child<QComboBox>(d, "cbKategorie")->setCurrentText("<Alle>");
    child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  });
  prompter.file(file);
  klFormularsammlung->ExportFile();
  EXPECT_EQ(sqlite3(file, "SELECT group_concat(Name, ',') FROM (SELECT Name FROM Formulare ORDER BY Name)"),
            "Eins,Zwei");
  // Success is signalled by one beep, not by a message.
  EXPECT_EQ(prompter.beeps(), 1);

  // Cancelled, either in the dialog or in the file choice: no file.
  const QString other = dir.file("nichts.db");
  // Cancelling the filter dialog ends the export without asking for a file.
  prompter.modal(test::cancelDialog);
  klFormularsammlung->ExportFile();
  prompter.modal([](QDialog& d) {
    child<QPushButton>(d, "btSpeichern")->click();  // the file choice is cancelled: the dialog stays
    return d.result();
  });
  prompter.file("");
  klFormularsammlung->ExportFile();
  EXPECT_FALSE(QFile::exists(other));
}

// A collection file written by the program, with forms in three collections.
class Sammlung : public KLFormular {
 protected:
  // Three forms are written to sammlung.db by the program's own export. The table is then emptied
  // and refilled with a different Klassenliste and with Bleibt, so an import meets one name
  // conflict and two new names.
  void SetUp() override {
    KLFormular::SetUp();
    if (HasFatalFailure()) return;
    addForm("Klassenliste", "Listen", "FR3", "", "", "liste-neu");
    addForm("Zeugnis GS", "Zeugnis", "VXZ", "NI", "GS", "zeugnis-neu");
    addForm("Elternbrief", "Elternbriefe", "STV", "", "", "brief");
    file = dir.file("sammlung.db");
    ASSERT_EQ(klFormularsammlung->ExportSQLite(file), 3);
    exec("DELETE FROM Formulare");
    addForm("Klassenliste", "Eigene Listen", "FR3", "HE", "", "liste-alt");
    addForm("Bleibt", "Eigene Listen", "FR3");
  }
  QString file;
};

// The name conflict is asked about with Yes and No. The closing message reports the counts of
// forms added, replaced and skipped.
TEST_F(Sammlung, ImportAsksBeforeReplacingAndReportsTheCounts) {
  prompter.button(ui::mrYes).button(ui::mrOk);
  const TFormularImport r = klFormularsammlung->ImportSQLite(file);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(QList<int>({r.neu(), r.ersetzt(), r.uebersprungen()}), QList<int>({2, 1, 0}));
  EXPECT_TRUE(prompter.shown()[0].content.startsWith("Ein Formular der Formulardatei \"sammlung.db\""));
  EXPECT_EQ(prompter.last().content,
            "Formularsammlung \"sammlung.db\" eingelesen:\n\n2 Formulare neu eingefügt\n1 ersetzt\n0 übersprungen");
  // The replaced form took every column of the file's form, its category included.
  EXPECT_EQ(forms(), QStringList({"Bleibt|Eigene Listen|FR3||", "Elternbrief|Elternbriefe|STV||",
                                  "Klassenliste|Listen|FR3||", "Zeugnis GS|Zeugnis|VXZ|NI|GS"}));
  EXPECT_EQ(content("Klassenliste"), "liste-neu");
}

// No keeps the stored content, and the form counts as skipped.
TEST_F(Sammlung, ImportWithoutReplacingOrCancelled) {
  prompter.button(ui::mrNo).button(ui::mrOk);
  TFormularImport r = klFormularsammlung->ImportSQLite(file);
  EXPECT_EQ(QList<int>({r.neu(), r.ersetzt(), r.uebersprungen()}), QList<int>({2, 0, 1}));
  EXPECT_EQ(content("Klassenliste"), "liste-alt");

  exec("DELETE FROM Formulare WHERE Name <> 'Klassenliste'");
  // With only the conflicting form left, the question also offers Cancel and makes it the default.
  // Cancelling gives ok false and adds nothing, so the row count stays at one.
  prompter.enter();  // replacing is offered, Enter cancels
  r = klFormularsammlung->ImportSQLite(file);
  EXPECT_EQ(prompter.last().defaultButton, ui::mrCancel);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 1);
}

// The user's own collections are taken as they are; with the content check (collections from outside)
// forms that are not of their type are named and left out, and the rest is stored.
TEST_F(Sammlung, ContentCheckLeavesOutFormsThatAreNotOfTheirType) {
  exec("UPDATE Formulare SET Formular = '<report name=\"Bleibt\"/>' WHERE Name = 'Bleibt'");
  {
    // The collection file is edited directly: Klassenliste gets valid report content and a form
    // with a NULL type is added. The other forms keep their plain-text content, which fails the
    // check for their type.
    db::Connection c;
    ASSERT_TRUE(c.open(file));
    ASSERT_TRUE(c.exec("UPDATE Formulare SET Formular = '<report name=\"Liste\"><page/></report>' "
                       "WHERE Name = 'Klassenliste'"));
    ASSERT_TRUE(c.exec("INSERT INTO Formulare (SammlungID, Name, Kategorie, Typ, Formular) "
                       "VALUES (1, 'Ohne Typ', 'Listen', NULL, 'x')"));
  }
  // With the second argument false, nothing is shown and Klassenliste is replaced without a
  // question. The third argument turns on the content check.
  const TFormularImport r = klFormularsammlung->ImportSQLite(file, false, true);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(QList<int>({r.neu(), r.ersetzt(), r.uebersprungen()}), QList<int>({0, 1, 0}));
  EXPECT_EQ(r.ersetztNamen, QStringList{"Klassenliste"});
  // Refusals are collected in the result, each naming the form and the reason; a NULL type is
  // reported as an empty one.
  EXPECT_EQ(r.abgelehnt,
            QStringList({"Das Formular \"Elternbrief\" ist kein STV-Formular und wurde nicht übernommen.",
                         "Das Formular \"Zeugnis GS\" ist kein VXZ-Formular und wurde nicht übernommen.",
                         "Das Formular \"Ohne Typ\" hat den Typ \"\"; Formulare dieses Programms sind vom Typ FR3, "
                         "VXZ, STV, STT, KLWDOC oder TXT. Es wurde nicht übernommen."}));
  EXPECT_EQ(forms(), QStringList({"Bleibt|Eigene Listen|FR3||", "Klassenliste|Listen|FR3||"}));
  EXPECT_EQ(prompter.count(), 0);

  // Without the check the same file is taken whole.
  const TFormularImport ohne = klFormularsammlung->ImportSQLite(file, false);
  EXPECT_EQ(QList<int>({ohne.neu(), ohne.ersetzt()}), QList<int>({3, 1}));
  EXPECT_TRUE(ohne.abgelehnt.isEmpty());
}

// changeKey gives the collection file a password. Cancelling the password dialog is the only thing
// shown, and the import returns not ok.
TEST_F(Sammlung, EncryptedFileAsksForItsPasswordAndACancelImportsNothing) {
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file));
    ASSERT_TRUE(c.changeKey("formpw"));
  }
  exec("DELETE FROM Formulare");
  prompter.modal(test::cancelDialog);
  EXPECT_FALSE(klFormularsammlung->ImportSQLite(file).ok);
  EXPECT_EQ(prompter.count(), 1);

  // With the right password all three forms are added, because the table was emptied above.
  prompter.modal(test::filePassword("formpw")).button(ui::mrOk);
  const TFormularImport r = klFormularsammlung->ImportSQLite(file);
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.neu(), 3);
}

// A database with no Formulare table gives ok false and a message naming the file, and the stored
// form stays.
TEST_F(KLFormular, FilesWithoutFormsChangeNothing) {
  const QString ohne = dir.file("ohne.db");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(ohne, {}, true));
    ASSERT_TRUE(c.exec("CREATE TABLE Textbausteine (ID INTEGER PRIMARY KEY, Name TEXT)"));
  }
  addForm("Bleibt", "Listen");
  prompter.button(ui::mrOk);
  EXPECT_FALSE(klFormularsammlung->ImportSQLite(ohne).ok);
  EXPECT_EQ(prompter.last().content, "Die Datei \"ohne.db\" enthält keine verwendbaren Formulare.");

  // Not an SQLite file at all: the password probe fails, a typed password does not open it either.
  const QString text = writeFile(dir.file("text.db"), QByteArray(4096, 'x'));
  prompter.modal(test::filePassword("irgendwas")).button(ui::mrOk);
  EXPECT_FALSE(klFormularsammlung->ImportSQLite(text).ok);
  EXPECT_TRUE(prompter.last().content.startsWith("Die Datei \"text.db\" kann nicht geöffnet werden."));

  // A missing file also fails, and across all three cases the stored forms stay as they were.
  EXPECT_FALSE(klFormularsammlung->ImportSQLite(dir.file("fehlt.db")).ok);
  EXPECT_EQ(forms(), QStringList{"Bleibt|Listen|FR3||"});
}

TEST_F(KLFormular, ADamagedCollectionGivesAGermanMessageAndTakesNothingIn) {
  const QString file = dir.file("kaputt.db");
  qint64 pageSize = 0;
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file, {}, true));
    // 300 rows with 1500-byte blobs spread the file over many pages, so damage in its second half
    // hits table data.
    ASSERT_TRUE(c.exec("CREATE TABLE Formulare (ID INTEGER PRIMARY KEY, Name TEXT, Formular BLOB, Kategorie TEXT, Typ TEXT);"
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
                       "INSERT INTO Formulare (Name, Formular, Kategorie, Typ) "
                       "SELECT 'Form ' || i, randomblob(1500), 'Listen', 'FR3' FROM n"));
    pageSize = test::scalar(c, "PRAGMA page_size").toLongLong();
  }
  // The heads of some pages in the second half of the file are overwritten.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  ASSERT_GT(pageSize, 0);
  // At least 20 pages are required so the loop hits several pages. With 40 pages, for example, it
  // overwrites the heads of pages 20, 27 and 34.
  const qint64 pages = f.size() / pageSize;
  ASSERT_GT(pages, 20);
  for (qint64 page = pages / 2; page < pages; page += 7) {
    f.seek(page * pageSize);
    f.write(QByteArray(64, char(0x5a)));
  }
  f.close();
  addForm("Bleibt", "Listen");
  // Fremd is the table the other program writes into while the message is open.
  exec("CREATE TABLE Fremd (x INTEGER)");
  // The message comes once the import has let go of the data file: another program saves meanwhile.
  test::AnderesProgramm anderes(dataFile, "geheim", "INSERT INTO Fremd (x) VALUES (1)");
  anderes.button(ui::mrOk);
  EXPECT_FALSE(klFormularsammlung->ImportSQLite(file).ok);
  EXPECT_TRUE(anderes.last().content.startsWith("Die Datei \"kaputt.db\" kann nicht geöffnet werden.\n\nSie ist beschädigt"))
      << anderes.last().content.toStdString();
  // SQLite's own English error text must not reach the user.
  for (const ui::Shown& shown : anderes.shown()) EXPECT_FALSE(shown.content.contains("malformed"));
  EXPECT_EQ(anderes.schreibt, QStringList{"geschrieben"});
  EXPECT_EQ(forms(), QStringList{"Bleibt|Listen|FR3||"});
}

// MusterformulareSchreiben writes the eight sample forms. Each FR3 form must parse as a report
// template; every other form must be VXZ or STV, load as a native document and contain at least
// one merge field.
TEST_F(KLFormular, SampleCollectionIsBuiltFromTheProgramsTemplates) {
  const QString file = dir.file("muster.db");
  ASSERT_TRUE(MusterformulareSchreiben(file));
  const QStringList names = sqlite3(file, "SELECT Name FROM Formulare ORDER BY Name").split('\n');
  EXPECT_EQ(names, QStringList({"Adressliste", "Auswahllisten", "Briefkopf", "Elternbrief", "Klassenliste",
                                 "Textzeugnis Grundschule", "Zeugnis allgemein", "Zeugniskopf"}));
  db::Connection c;
  ASSERT_TRUE(c.open(file));
  db::Query q(&c, "SELECT Name, TYP, Formular FROM Formulare");
  ASSERT_TRUE(q.open());
  for (bool row = !q.eof(); row; row = q.next()) {
    QString error;
    if (q.asString("TYP") == "FR3") {
      report::Template t;
      EXPECT_TRUE(report::Template::fromXml(q.asBlob("Formular"), t, &error)) << error.toStdString();
    } else {
      EXPECT_TRUE(QStringList({"VXZ", "STV"}).contains(q.asString("TYP")));
      wp::Document doc;
      EXPECT_TRUE(wp::loadNative(doc, q.asBlob("Formular"), &error)) << error.toStdString();
      EXPECT_FALSE(doc.fieldNames().isEmpty()) << q.asString("Name").toStdString();
    }
  }
}

// Without samples, NewFile leaves the table empty. With samples it installs the built-in ones,
// three of them FR3 lists, and leaves no .db file in the program's temporary folder.
TEST_F(KLFormular, NewFileGetsTheSamplesOrTheFileBesideTheProgram) {
  TKLDateiNeu neu;
  neu.Musterformulare = false;
  EXPECT_TRUE(klFormularsammlung->NewFile(neu));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 0);

  neu.Musterformulare = true;
  EXPECT_TRUE(klFormularsammlung->NewFile(neu));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare WHERE Kategorie='Listen' AND TYP='FR3'"), 3);
  EXPECT_TRUE(QDir(klProg->TMPDir).entryList({"*.db"}, QDir::Files).isEmpty());

  // A collection beside the program takes the place of the built-in one.
  exec("DELETE FROM Formulare");
  addForm("Eigenes Zeugnis", "Zeugnis", "VXZ");
  ASSERT_EQ(klFormularsammlung->ExportSQLite(QDir(klProg->ProgDir()).filePath("Musterformulare.db")), 1);
  exec("DELETE FROM Formulare");
  EXPECT_TRUE(klFormularsammlung->NewFile(neu));
  EXPECT_EQ(forms(), QStringList{"Eigenes Zeugnis|Zeugnis|VXZ||"});
  EXPECT_EQ(prompter.count(), 0);
}

// Without a private temporary folder (a colleague took its name) the samples are not built in the
// system's temporary folder, which others may write: nothing is made there, and the user reads why.
TEST_F(KLFormular, WithoutAPrivateTemporaryFolderTheSamplesAreNotBuiltInASharedOne) {
  // A folder writable by everyone becomes TMPDIR, and the program's private TMPDir is cleared. An
  // inotify watch on that folder records any file created there.
  const QString offen = dir.file("offen");
  ASSERT_TRUE(QDir().mkpath(offen));
  ASSERT_EQ(::chmod(QFile::encodeName(offen).constData(), 0777), 0);
  const QByteArray tmpdir = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(offen));
  const QString privat = klProg->TMPDir;
  klProg->TMPDir.clear();
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(offen).constData(), IN_CREATE), 0);
  TKLDateiNeu neu;
  neu.Musterformulare = true;
  prompter.button(ui::mrOk);
  // NewFile still returns true but installs no samples; a nonblocking read with no creation event
  // returns -1, which passes the check.
  EXPECT_TRUE(klFormularsammlung->NewFile(neu));
  alignas(inotify_event) char events[4096];
  EXPECT_LE(::read(watch, events, sizeof events), 0) << "a file was made in the shared temporary folder";
  ::close(watch);
  // The private folder and TMPDIR are restored before the remaining checks, so the process
  // environment stays as it was.
  klProg->TMPDir = privat;
  if (tmpdir.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", tmpdir);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 0);
  EXPECT_TRUE(prompter.last().content.startsWith("Die Musterformulare werden nicht installiert.")) << prompter.last().content.toStdString();
  EXPECT_TRUE(prompter.last().content.contains("privaten Ordner")) << prompter.last().content.toStdString();
}

// WriteSettings stores the Land and Schulform filters in the options of the data file, in the
// PROGRAMM section. ReadSettings puts them back into the global variables.
TEST_F(KLFormular, FiltersAreKeptInTheFilesSettings) {
  FormulareLand = "NI";
  FormulareSchulform = "GS";
  ASSERT_TRUE(klFormularsammlung->WriteSettings());
  FormulareLand.clear();
  FormulareSchulform.clear();
  klFormularsammlung->ReadSettings();
  EXPECT_EQ(FormulareLand, "NI");
  EXPECT_EQ(FormulareSchulform, "GS");
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "FormulareLand", ""), "NI");
}

// Each delete returns how many rows it removed: one by ID, the remaining list by category, then
// the last two.
TEST_F(KLFormular, DeletingByIDCategoryAndAll) {
  const int a = addForm("A", "Listen");
  addForm("B", "Listen");
  addForm("C", "Zeugnis");
  addForm("D", "Zeugnis");
  EXPECT_EQ(klFormularsammlung->DeleteFormularID(a), 1);
  EXPECT_EQ(klFormularsammlung->DeleteFormularKategorie("Listen"), 1);
  EXPECT_EQ(forms(), QStringList({"C|Zeugnis|FR3||", "D|Zeugnis|FR3||"}));
  EXPECT_EQ(klFormularsammlung->DeleteFormularAlle(), 2);
}

}  // namespace
