// The readers of the pupil import: SQLite files (also encrypted data files) and the two XML formats.

#include <gtest/gtest.h>

#include "core/KLProg.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/files/Dbf.h"
#include "school/klSchuleSchule.h"
#include "tests/exchange/SchuelerImportFixture.h"

namespace {

// Gives this file's tests their own name under the shared fixture, whose SetUp creates the staging
// table before each test and whose TearDown removes it afterwards.
class SchuelerImportReader : public test::SchuelerImportFixture {};

// Three source pupils with distinct outcomes: a full record, one with an empty first name that the
// reader refuses, and one whose birth date 1899-12-30 is staged as NULL.
const QStringList kQuellSchueler{
    "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name VARCHAR(60), Vorname VARCHAR(60), Geburtsdatum DATE, "
    "Klasse VARCHAR(25), MKiga BOOLEAN, MIK BOOLEAN, Telefon VARCHAR(40), Herkunftsland VARCHAR(20), Bild BLOB)",
    "INSERT INTO Schueler VALUES (7, 'Jürgens', 'Søren', '2013-05-04', '5a', 1, 1, '0511 1', 'DK', x'FFD8FF')",
    "INSERT INTO Schueler VALUES (8, 'Ohne', '', '2013-01-01', '5a', 0, 0, NULL, NULL, NULL)",
    "INSERT INTO Schueler VALUES (9, 'Null', 'Datum', '1899-12-30', '5b', 0, 0, NULL, NULL, NULL)",
};

TEST_F(SchuelerImportReader, PlainSqliteFileIsReadWithoutPassword) {
  // The file is created with an empty key, so the reader must open it without showing the password
  // dialog.
  lesen(sqliteDatei("schueler.db", kQuellSchueler));
  EXPECT_EQ(prompter.count(), 0);  // no password prompt, no message
  // The joined rows print NULL as an empty field, so Geburtsdatum is selected both raw and through
  // IFNULL to tell NULL from empty text. MKiga and Herkunftsland are in the source but are
  // expected as NULL. Jahrgang is 2013 for the pupil born 2013-05-04 and empty for the pupil whose
  // birth date is not staged.
  EXPECT_EQ(staged("Name, Vorname, ID_Quelle, Geburtsdatum, IFNULL(Geburtsdatum, 'NULL'), Klasse, MIK, "
                   "IFNULL(MKiga, 'NULL'), IFNULL(Herkunftsland, 'NULL'), Jahrgang, hex(Bild)"),
            lines({"Jürgens|Søren|7|2013-05-04|2013-05-04|5a|1|NULL|NULL|2013|FFD8FF",
                         "Null|Datum|9||NULL|5b|0|NULL|NULL||"}));
  // The pupil without first name is left out, and said why.
  ASSERT_EQ(staging.Refused().size(), 1);
  // Refused rows are named by their position in the source, counted from 1: the pupil with ID 8 is
  // the second row inserted, hence "Datensatz 2".
  EXPECT_EQ(staging.Refused()[0].Quelle, "Datensatz 2");
}

// 2019-02-31 has the form of a date but names no real day, so the birth date must stay NULL and
// keep its text in the note.
TEST_F(SchuelerImportReader, ABirthDateOfAnSqliteFileThatIsNoDateIsNotedWithItsText) {
  QStringList quelle = kQuellSchueler;
  quelle << "INSERT INTO Schueler VALUES (10, 'Falsch', 'Fritz', '2019-02-31', '5c', 0, 0, NULL, NULL, NULL)";
  lesen(sqliteDatei("schueler.db", quelle));
  // Hinweis joins one note per line, and every pupil gets the note about gender because the source
  // table has no such column.
  EXPECT_EQ(staged("Name, IFNULL(Geburtsdatum, 'NULL'), IFNULL(Hinweis, '')"),
            lines({"Falsch|NULL|Das Geburtsdatum \"2019-02-31\" ist kein gültiges Datum.\nGeschlecht fehlt: \"männlich\" angenommen.",
                   "Jürgens|2013-05-04|Geschlecht fehlt: \"männlich\" angenommen.",
                   "Null|NULL|Geschlecht fehlt: \"männlich\" angenommen."}));
}

// The reader is chosen by the .klwkd extension, which maps to the SQLite reader as
// KindsChooseTheirReader checks.
TEST_F(SchuelerImportReader, EncryptedDataFileAsksForItsPassword) {
  const QString kladde = dir.file("andere.klwkd");
  {
    // This connection lives only inside the braces, so the file is closed before the reader opens
    // it with the password.
    db::Connection c;
    ASSERT_TRUE(c.open(kladde, "Kennwort1", true));
    // Builds the tables from the program's own SQL resource, so the encrypted file has the same
    // layout as a real data file.
    ASSERT_TRUE(ExecSQLResourceConn("SQL_SQLite_KD_CreateTables", c));
    ASSERT_TRUE(c.exec("INSERT INTO Schueler (Name, Vorname, Geburtsdatum, Klasse, MKiga, MLock, GUID) "
                       "VALUES ('Weiß', 'Ümit', '2012-02-29', '6c', 1, 1, '{G-1}')"));
  }
  // Queues the answer for the next modal dialog: enter the right password and press Weiter.
  prompter.modal(dateiKennwort("Kennwort1"));
  lesen(kladde);
  // MKiga is inserted as 1 but is expected as NULL, the same as for the plain SQLite file above.
  EXPECT_EQ(staged("Name, Vorname, Geburtsdatum, Klasse, GUID, IFNULL(MKiga, 'NULL')"),
            lines({"Weiß|Ümit|2012-02-29|6c|{G-1}|NULL"}));

  // A wrong password stages nothing and says so.
  ASSERT_TRUE(staging.Create());
  // A wrong password is entered into the same dialog.
  prompter.modal(dateiKennwort("falsch"));
  // Queues an OK for the error message that follows.
  prompter.button(ui::mrOk);
  lesen(kladde);
  // The staging table was created again just before this read, so no row here means the failed
  // read staged nothing.
  EXPECT_EQ(staging.RowCount(), 0);
  EXPECT_TRUE(prompter.anyContains("Kennwort ungültig oder Datei beschädigt"));

  // Cancelling the prompt stages nothing and says nothing.
  prompter.modal([](QDialog& d) {
    // Rejecting the dialog sets its result to Rejected, and the lambda returns that as the
    // dialog's outcome.
    d.reject();
    return d.result();
  });
  // Only messages shown from this point on are counted, because the earlier reads in this test
  // already showed one.
  const int vorher = prompter.count("message");
  lesen(kladde);
  EXPECT_EQ(prompter.count("message"), vorher);
}

TEST_F(SchuelerImportReader, SqliteFileWithoutPupilTable) {
  // The message is expected, so its OK is queued before the read.
  prompter.button(ui::mrOk);
  lesen(sqliteDatei("leer.sqlite", {"CREATE TABLE Andere (x)"}));
  EXPECT_TRUE(prompter.anyContains("Die ausgewählte Datei enthält keine verwendbaren Daten."));
  EXPECT_EQ(staging.RowCount(), 0);
}

// Four records test the rules for staging and refusal. SNR "abc" and an empty SNR both give NULL,
// and the Einschuldatum 1899-12-30 gives NULL. The third record has no Name and is refused. The
// fourth record uses the column names NV and MKiga instead of Nichtversetzt and Kindergarten, and
// its Bild text is decoded to bytes.
const QByteArray kKLWXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<KLW-Schule>
  <Programm>KLW</Programm><Programmversion>1.0</Programmversion><Schule/>
  <Schueler>
    <Schuelerdaten ID="1" SNR="12">
      <Name>Größe</Name><Vorname>Jörg</Vorname><Geschlecht>M</Geschlecht>
      <Geburtsdatum>2014-03-05T00:00:00</Geburtsdatum><Einschuldatum>1899-12-30T00:00:00</Einschuldatum>
      <Klasse>4b</Klasse><Stufe>4</Stufe><Nichtversetzt>true</Nichtversetzt><Kindergarten>true</Kindergarten>
      <Vorklasse>false</Vorklasse><Rueckstellung>true</Rueckstellung><Foerderunterricht>LRS</Foerderunterricht>
      <KursDE>E</KursDE><KursMA>G</KursMA><EB1Name>Größe</EB1Name><Laufbahn><Eintrag>x</Eintrag></Laufbahn>
    </Schuelerdaten>
    <Schuelerdaten ID="2" SNR="abc">
      <Name>Ohnevorname</Name><Geburtsdatum>2015-01-02</Geburtsdatum>
    </Schuelerdaten>
    <Schuelerdaten ID="3"><Vorname>Namenlos</Vorname></Schuelerdaten>
    <Schuelerdaten ID="4" SNR="">
      <Name>Zander</Name><Vorname>Zoë</Vorname><Geburtsdatum>2013-07-08T00:00:00</Geburtsdatum>
      <NV>true</NV><MKiga>true</MKiga>
      <Bild>/9j/4AAQ</Bild>
    </Schuelerdaten>
  </Schueler>
</KLW-Schule>
)";

TEST_F(SchuelerImportReader, OwnPupilXml) {
  lesen(datei("schueler.xml", kKLWXml));
  // Geburtsdatum is read with and without a time part and staged as a plain date in both cases,
  // and MIK is NULL for every pupil.
  EXPECT_EQ(staged("Name, Vorname, IFNULL(SNR, 'NULL'), Geburtsdatum, IFNULL(Einschuldatum, 'NULL'), Klasse, Stufe, "
                   "NV, MKiga, MVorklasse, MRueckstellung, IFNULL(MIK, 'NULL'), FU, KursDE, KursMA, EB1Name, hex(Bild)"),
            lines({"Größe|Jörg|12|2014-03-05|NULL|4b|4|1|1|0|1|NULL|LRS|E|G|Größe|",
                         "Ohnevorname||NULL|2015-01-02|NULL|||||||NULL|||||",
                         // The last pupil's photo is kept; the column's own names are read too.
                         "Zander|Zoë|NULL|2013-07-08|NULL|||1|1|||NULL|||||FFD8FFE00010"}));
  ASSERT_EQ(staging.Refused().size(), 1);
  // The refused record is the third Schuelerdaten element, which also carries ID 3.
  EXPECT_EQ(staging.Refused()[0].Quelle, "Schüler 3");
}

TEST_F(SchuelerImportReader, SchoolAdministrationXml) {
  // The school year decides which year entry counts: "24/25 Sek I" matches it, while "23/24" and
  // Berg's "2023/2024" do not.
  klSchule->Schuljahr = "2024/2025";
  const QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<danis>
  <schueler>
    <identnummer>A-1</identnummer><geburtsort>Köln</geburtsort><ersteinschulJahr>2018</ersteinschulJahr>
    <aufnahmedatum>2018-08-01</aufnahmedatum><konfession>katholisch</konfession>
    <staatsangehoerigkeitiso code="">Türkei</staatsangehoerigkeitiso><geburtslandiso code="TR"/>
    <empfehlung>empfGymnasium</empfehlung>
    <person>
      <nachname>Şahin</nachname><vorname>Elif Ayşe</vorname><rufname>Elif</rufname><geschlecht>gWeiblich</geschlecht>
      <geburtsdatum>2012-11-30</geburtsdatum>
      <adressen><adresse><strasse>Hauptstraße 1</strasse><ort><plz>50667</plz><name>Köln</name></ort></adresse></adressen>
      <kontakte>
        <kontakt typ="kaTelefon"><text>0221 1</text></kontakt>
        <kontakt typ="kaTelefon"><text>0221 2</text></kontakt>
        <kontakt typ="kaEMail"><text>e@example.org</text></kontakt>
      </kontakte>
    </person>
    <verantwortliche>
      <v><person><nachname>Şahin</nachname><rufname>Mehmet</rufname><geschlecht>gMaennlich</geschlecht></person></v>
      <v><person><nachname>Şahin</nachname><rufname>Ayla</rufname><geschlecht>gWeiblich</geschlecht></person></v>
    </verantwortliche>
    <jahrgangsdatenliste>
      <j><schulgliederungsbezeichnung>23/24</schulgliederungsbezeichnung><jahrgangsstufe>5</jahrgangsstufe>
         <gruppenbezeichnung>5a</gruppenbezeichnung></j>
      <j><schulgliederungsbezeichnung>24/25 Sek I</schulgliederungsbezeichnung><schulform kennzahl="13"/>
         <jahrgangsstufe>6</jahrgangsstufe><gruppenbezeichnung>6a</gruppenbezeichnung>
         <foerderung>keine Förderung</foerderung>
         <belegungen>
           <b><kurs>FR</kurs><belegungsart>baWahlpflicht</belegungsart><fremdsprachentyp>fstZweite</fremdsprachentyp></b>
           <b><fach kennzahl="EN"/><fremdsprachentyp>fstErste</fremdsprachentyp></b>
           <b><kurs>Chor</kurs><belegungsart>baAG</belegungsart></b>
         </belegungen></j>
    </jahrgangsdatenliste>
  </schueler>
  <schueler>
    <person><nachname>Berg</nachname><vornamen>Tom Lukas</vornamen><geschlecht>gMaennlich</geschlecht></person>
    <jahrgangsdatenliste><j><schulgliederungsbezeichnung>2023/2024</schulgliederungsbezeichnung>
      <gruppenbezeichnung>5b</gruppenbezeichnung></j></jahrgangsdatenliste>
  </schueler>
  <schueler><person><vorname>Ohne Nachname</vorname></person></schueler>
</danis>
)";
  lesen(datei("danis.xml", xml));
  // The expected row shows how values are derived. The phone contacts are joined with ", ". Staat
  // comes from the element's text when its code is empty, and Herkunftsland comes from the birth
  // country's code. The foreign languages are listed in document order, the Wahlpflicht course
  // goes to WPF and the AG course goes to AG. The form of address of each guardian follows that
  // guardian's gender.
  EXPECT_EQ(staged("Name, Vorname, Rufname, Geschlecht, Geburtsdatum, SIDCode, Staat, Herkunftsland, Religion, "
                   "Telefon, EMail, Strasse, PLZ, Ort, Einschuljahr, Zugangdatum, Schulempfehlung, Schulform, Stufe, "
                   "Klasse, FU, WPF, AG, Fremdsprachen, EB1Anrede, EB1Vorname, EB2Anrede, EB2Vorname"),
            lines({
                // Another year's entry gives no class; no guardians carry over from the record before.
                "Berg|Tom Lukas||M||||||||||||||||||||||||",
                "Şahin|Elif Ayşe|Elif|W|2012-11-30|A-1|TR|TR|RK|0221 1, 0221 2|e@example.org|Hauptstraße 1|50667|Köln|"
                "2018|2018-08-01|GY|GYM SEK I|6|6a||FR|Chor|FR,EN|Herr|Mehmet|Frau|Ayla"}));
  // The third schueler record has no surname and is refused.
  EXPECT_EQ(staging.Refused().size(), 1);
}

TEST_F(SchuelerImportReader, BadXmlFilesStageNothing) {
  struct Fall {
    const char* name;
    QByteArray inhalt;
    const char* meldung;
  };
  // Only leer.xml is expected to stage nothing without a message. Each other case must show
  // exactly one message that contains its text. In zu-tief.xml, 300 nested levels exceed the 256
  // allowed. In ueberfuellt.xml, the second record holds Name plus 10000 empty elements, which is
  // 10001 elements.
  const Fall faelle[] = {
      {"kaputt.xml", "<KLW-Schule><Schueler><Schuelerdaten><Name>A</Name></Schueler>", "lässt sich nicht als XML-Datei lesen"},
      {"fremd.xml", "<?xml version=\"1.0\"?><Adressbuch><Eintrag/></Adressbuch>", "enthält keine Daten, die sich einlesen lassen"},
      {"leer.xml", "<KLW-Schule><Schueler/></KLW-Schule>", nullptr},
      // Faults behind readable records: the file is looked at whole before anything is staged.
      {"spaeter-kaputt.xml",
       "<KLW-Schule><Schueler><S><Name>A</Name></S><S><Name>B</Name></S><S><Name>C</Name></Schueler></KLW-Schule>",
       "Zeile 1, Spalte"},
      {"danis-kaputt.xml", "<danis><schueler><person><nachname>A</nachname></person></schueler><schueler></danis>",
       "Zeile 1, Spalte"},
      {"zu-tief.xml",
       "<KLW-Schule><Schueler><S><Name>A</Name></S><S>" + QByteArray("<a>").repeated(300) + QByteArray("</a>").repeated(300) +
           "</S></Schueler></KLW-Schule>",
       "mehr als 256 Ebenen tief"},
      {"ueberfuellt.xml",
       "<KLW-Schule><Schueler><S><Name>A</Name></S><S><Name>B</Name>" + QByteArray("<x/>").repeated(10000) +
           "</S></Schueler></KLW-Schule>",
       "Der 2. Schülerdatensatz hat mehr als 10000 Elemente"},
  };
  for (const Fall& f : faelle) {
    // Each failure report names the case that caused it.
    SCOPED_TRACE(f.name);
    // An OK is queued only when a message box is expected for this case.
    if (f.meldung) prompter.button(ui::mrOk);
    // Messages are counted as a difference, because the prompter keeps the messages of the earlier
    // cases in the loop.
    const int vorher = prompter.count();
    lesen(datei(f.name, f.inhalt));
    EXPECT_EQ(staging.RowCount(), 0);
    EXPECT_EQ(prompter.count() - vorher, f.meldung ? 1 : 0);
    if (f.meldung) {
      // The expected text is a UTF-8 literal with umlauts, so it is converted with fromUtf8 before
      // the comparison.
      EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(f.meldung)));
    }
  }
}

// Each record is read into a tree of its own: a file of thousands of pupils with all their fields,
// whose whole tree would take hundreds of megabytes, is read completely; the second list of pupils
// and elements around the list are passed over, white space and a declared namespace change nothing.
TEST_F(SchuelerImportReader, LargePupilXmlIsReadRecordByRecord) {
  // One record has an SNR attribute, three named fields and 90 further elements, which makes the
  // file large without exceeding the 10000-element limit per record.
  QByteArray satz = "<S SNR=\"7\">\n  <Name>Adler</Name>\n  <Vorname>Anna</Vorname>\n  <Klasse>4a</Klasse>\n";
  for (int i = 0; i < 90; ++i) satz += "  <Feld" + QByteArray::number(i) + ">Wert " + QByteArray::number(i) + "</Feld" + QByteArray::number(i) + ">\n";
  satz += "</S>\n";
  // The S record inside Kopf lies outside the pupil list and must be passed over. The single
  // record in the second Schueler list must also be passed over, so 4000 rows are staged and not
  // 4001.
  lesen(datei("gross.xml", "<?xml version=\"1.0\"?>\n<KLW-Schule xmlns=\"urn:x\"><Kopf><S><Name>Nicht</Name></S></Kopf>\n<Schueler>\n" +
                                satz.repeated(4000) + "</Schueler><Schueler>" + satz + "</Schueler></KLW-Schule>"));
  // On failure, the last message is printed to show why the read stopped.
  EXPECT_EQ(prompter.count(), 0) << prompter.last().content.toStdString();
  EXPECT_EQ(staging.RowCount(), 4000);
  // COUNT(*) without GROUP BY gives a single row, and because all 4000 records are identical, its
  // other columns show their shared values.
  EXPECT_EQ(staged("Name, Vorname, Klasse, SNR, COUNT(*)"), "Adler|Anna|4a|7|4000");
}

TEST_F(SchuelerImportReader, OversizedXmlIsRefusedBeforeLoading) {
  const QString gross = dir.file("gross.xml");
  {
    QFile f(gross);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<KLW-Schule>");
    // 101 × 1024 × 1024 gives 105,906,176 bytes, which the reader must refuse before parsing.
    ASSERT_TRUE(f.resize(101LL * 1024 * 1024));  // sparse: costs no disk space
  }
  prompter.button(ui::mrOk);
  lesen(gross);
  EXPECT_TRUE(prompter.anyContains("zu groß"));
  EXPECT_EQ(staging.RowCount(), 0);
}

TEST_F(SchuelerImportReader, KindsChooseTheirReader) {
  // The kind is the extension in upper case with its dot, and a file without an extension has the
  // empty kind.
  EXPECT_EQ(SchuelerImportArt("/a/b/Datei.KlwDat"), ".KLWDAT");
  EXPECT_EQ(SchuelerImportArt("/a/b/ohne"), "");
  for (const char* art : {".KLWDAT", ".VX7DAT", ".KLWKD", ".DB", ".SQLITE"})
    EXPECT_EQ(SchuelerImportReaderFuer(art), &ImportSQLite) << art;
  // The lower-case ".xml" still finds the XML reader.
  EXPECT_EQ(SchuelerImportReaderFuer(".xml"), &ImportXML);
  // An unknown kind has no reader, and lesen would stop the test at its ASSERT_NE.
  EXPECT_EQ(SchuelerImportReaderFuer(".PDF"), nullptr);
}

}  // namespace

namespace {

// Nationalities as pupil files of other programs hold them, and the state list's code each is stored as.
const struct {
  // The nationality as the source file writes it, in full name, three-letter, one-letter,
  // lower-case or unknown form.
  const char* quelle;
  // The code expected in Staat; a name the state list does not know is expected back unchanged, as
  // with Xanadu.
  const char* kz;
} kStaaten[] = {{"Deutschland", "DE"}, {"DEU", "DE"}, {"D", "DE"},       {"Italien", "IT"},
                {"türkei", "TR"},      {"pl", "PL"},   {"Xanadu", "Xanadu"}};

}  // namespace

// Every reader that takes a nationality stores the state list's code, whatever the file calls it.
TEST_F(SchuelerImportReader, EveryReaderStoresTheStateListsCode) {
  // erwartet holds rows for the one nationality column and erwartetBeide holds rows for both.
  QStringList erwartet, erwartetBeide;
  // A semicolon-separated CSV with CRLF line ends, whose header spells the nationality column in
  // full with an umlaut.
  QByteArray csv = "Name;Vorname;Staatsangehörigkeit;Staat2\r\n";
  QStringList sqlite{"CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name VARCHAR(60), Vorname VARCHAR(60), "
                     "Staat VARCHAR(20), Staat2 VARCHAR(20))"};
  QByteArray klw = "<KLW-Schule><Programm>KLW</Programm><Schule/><Schueler>";
  QByteArray danis = "<danis>";
  const QString dbf = dir.file("schueler.dbf");
  files::DbfWriter w;
  // Each field is given as name, type 'C', length 20 and 0 decimals; dBASE field names hold at
  // most ten characters, hence STAATSANGE.
  ASSERT_TRUE(w.create(dbf, {{"NAME", 'C', 20, 0}, {"VORNAME", 'C', 20, 0}, {"STAATSANGE", 'C', 20, 0},
                             {"STAAT2", 'C', 20, 0}}));
  // The names Kind1 to Kind7 each have one digit, so ordering by Name keeps the order of kStaaten
  // in the expected lines.
  int n = 0;
  for (const auto& s : kStaaten) {
    const QByteArray name = "Kind" + QByteArray::number(++n);
    const QByteArray staat(s.quelle);
    csv += name + ";Anna;" + staat + ";" + staat + "\r\n";
    // arg(n) fills %1, then arg(name, staat) fills %2 with the name and both %3 with the
    // nationality.
    sqlite << QString("INSERT INTO Schueler VALUES (%1, '%2', 'Anna', '%3', '%3')").arg(n).arg(name, staat);
    klw += "<Schuelerdaten ID=\"" + QByteArray::number(n) + "\"><Name>" + name + "</Name><Vorname>Anna</Vorname><Staat>" +
           staat + "</Staat><Staat2>" + staat + "</Staat2></Schuelerdaten>";
    // The school administration's file names the state in the element or as its code.
    danis += "<schueler><person><nachname>" + name + "</nachname><vorname>Anna</vorname></person>" +
             (n % 2 ? "<staatsangehoerigkeitiso code=\"\">" + staat + "</staatsangehoerigkeitiso>"
                    : "<staatsangehoerigkeitiso code=\"" + staat + "\"/>") +
             "</schueler>";
    // Each DBF row matches the field order given to create.
    ASSERT_TRUE(w.append({QString(name), "Anna", QString::fromUtf8(staat), QString::fromUtf8(staat)}));
    erwartet << name + "|" + s.kz;
    erwartetBeide << name + "|" + s.kz + "|" + s.kz;
  }
  // The file must be closed before any reader opens it.
  ASSERT_TRUE(w.close());
  klw += "</Schueler></KLW-Schule>";
  danis += "</danis>";

  // Only the school administration's format is checked without a second nationality.
  const struct {
    QString datei;
    bool staat2;
  } arten[] = {{datei("schueler.csv", csv), true},
               {dbf, true},
               {sqliteDatei("schueler.db", sqlite), true},
               {datei("klw.xml", klw), true},
               {datei("danis.xml", danis), false}};
  for (const auto& a : arten) {
    SCOPED_TRACE(a.datei.toStdString());
    // Create is called before each format, and each check expects only that format's seven rows.
    ASSERT_TRUE(staging.Create());
    lesen(a.datei);
    EXPECT_EQ(staged(a.staat2 ? "Name, Staat, Staat2" : "Name, Staat"), lines(a.staat2 ? erwartetBeide : erwartet));
  }
}
