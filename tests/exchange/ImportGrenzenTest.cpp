// What each pupil and grade reader answers to files of hostile shapes: empty lines, lines of
// separators, endless fields, far more rows than a school has, archives of empty or overfull reports.
// Each file is read, or refused as a whole with its message and nothing staged. The shapes are small
// copies of those scripts/make-hostile-files makes at full size (scripts/measure-readers times them).
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "exchange/KLImportGrenzen.h"
#include "exchange/KLNotenImport.h"
#include "platform/files/ReadLimits.h"
#include "tests/exchange/SchuelerImportFixture.h"
#include "tests/support/PackedBytes.h"
#include "tests/support/RawWorkbook.h"
#include "tests/support/ZipFiles.h"

namespace {

QByteArray mal(const QByteArray& AText, int AAnzahl) { return AText.repeated(AAnzahl); }

// A dBase III table of one text field NAME (one character) with that many records.
QByteArray dbf(int ASaetze) {
  QByteArray kopf(32, '\0');
  kopf[0] = 0x03;
  kopf[1] = 124;
  kopf[2] = 1;
  kopf[3] = 1;
  for (int i = 0; i < 4; ++i) kopf[4 + i] = char((quint32(ASaetze) >> (8 * i)) & 0xff);
  kopf[8] = char(65);  // header: 32 + one field of 32 + the end mark
  kopf[10] = 2;        // record: the deletion mark and the field
  QByteArray feld(32, '\0');
  feld.replace(0, 4, "NAME");
  feld[11] = 'C';
  feld[16] = 1;
  return kopf + feld + "\r" + mal(" a", ASaetze) + "\x1a";
}

// dBase III with a name and a memo field: every record points to block 1 of the memo file, whose text of
// AMemo bytes never ends with the end mark.
QByteArray dbfMitMemo(int ASaetze) {
  QByteArray kopf(32, '\0');
  kopf[0] = char(0x83);
  kopf[1] = 124;
  kopf[2] = 1;
  kopf[3] = 1;
  kopf[4] = char(ASaetze);
  kopf[8] = char(97);  // 32 + two fields + the end mark
  kopf[10] = 12;       // the deletion mark, NAME and the block number
  QByteArray name(32, '\0');
  name.replace(0, 4, "NAME");
  name[11] = 'C';
  name[16] = 1;
  QByteArray memo(32, '\0');
  memo.replace(0, 3, "BEM");
  memo[11] = 'M';
  memo[16] = 10;
  return kopf + name + memo + "\r" + mal(" a         1", ASaetze) + "\x1a";
}

// The pupils' .xls whose root entry claims a name of 25,959 bytes in its field of 64: FreeXL read that
// much over the stack at open.
QByteArray xlsMitLangemVerzeichnisnamen() {
  QFile f(QStringLiteral(KLW_TEST_DATA_DIR "/schueler.xls"));
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray bytes = f.readAll();
  const qint64 verzeichnis = (qFromLittleEndian<quint32>(bytes.constData() + 48) + 1) << 9;
  qToLittleEndian<quint16>(25959, bytes.data() + verzeichnis + 64);
  return bytes;
}

QByteArray dbtOhneEnde(int AMemo) { return "\x02" + QByteArray(511, '\0') + QByteArray(AMemo, 'a'); }

// A document type that declares one entity of a thousand characters, used AMal times in a pupil's name.
QByteArray entitaet(const QByteArray& AWurzel, int AMal) {
  return "<!DOCTYPE " + AWurzel + " [<!ENTITY e \"" + QByteArray(1000, 'x') + "\">]>" + "<" + AWurzel + ">" +
         "<Schueler><S><Name>" + mal("&e;", AMal) + "</Name></S></Schueler></" + AWurzel + ">";
}

// One element of AAnzahl attributes.
QByteArray attribute(int AAnzahl) {
  QByteArray a;
  for (int i = 0; i < AAnzahl; ++i) a += " a" + QByteArray::number(i) + "=\"1\"";
  return a;
}

const QString kKeineGueltigenDaten = QStringLiteral("Die ausgewählte Notendatei enthält keine gültigen Daten, oder das "
                                                    "eingegebene Kennwort ist ungültig.");
const QString kEntitaet = QStringLiteral("Die Datei deklariert eigene XML-Entitäten (<!ENTITY …>); solche Dateien liest "
                                         "das Programm nicht ein.");
const QString kAttribute = QStringLiteral("Ein Element der Datei hat mehr als 256 Attribute; so gebaute Dateien liest "
                                          "das Programm nicht ein.");

// A plain SQLite file with table Schueler of that many pupils.
void sqliteSchueler(const QString& APfad, int AAnzahl) {
  db::Connection c;
  ASSERT_TRUE(c.open(APfad, QString(), true));
  ASSERT_TRUE(c.exec("CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name TEXT, Vorname TEXT)"));
  ASSERT_TRUE(c.begin());
  db::Query q(&c, "INSERT INTO Schueler (Name, Vorname) VALUES ('a', 'b')");
  for (int i = 0; i < AAnzahl; ++i) ASSERT_TRUE(q.execute());
  ASSERT_TRUE(c.commit());
}

QByteArray xmlSchueler(int AAnzahl) {
  return "<KLW-Schule><Schueler>" + mal("<S><Name>a</Name><Vorname>b</Vorname></S>", AAnzahl) + "</Schueler></KLW-Schule>";
}

const QByteArray kNotenKopf = "SNR;Name;Vorname;Geschlecht;Geburtsdatum;Klasse;SJ;HJ;FachKZ;FachName;Note;Text\r\n";
const QByteArray kNote = "1;Adler;Anna;W;;4a;2024;1;DE;Deutsch;2;\r\n";

QByteArray archivXml(const QByteArray& AZeugnisse) {
  return "<KLW><PGC>KLWZGD</PGC><Klasse>4a</Klasse><Schuljahr>2024/2025</Schuljahr><Halbjahr>1</Halbjahr><Zeugnisse>" +
         AZeugnisse + "</Zeugnisse></KLW>";
}

QByteArray werte(int AAnzahl, const char* AFach = "Note_F%1") {
  QByteArray w;
  for (int i = 0; i < AAnzahl; ++i) w += "<W F=\"" + QString::fromLatin1(AFach).arg(i).toUtf8() + "\">2</W>";
  return "<Z><Name>Adler</Name><Vorname>Anna</Vorname><Faecher>" + w + "</Faecher></Z>";
}

class ImportGrenzen : public test::SchuelerImportFixture {
 protected:
  // Grades are taken only for subjects the data file knows: DE and F0, F1, ... as the files name them.
  void faecherAnlegen(int AAnzahl) {
    ASSERT_TRUE(dmData->DBConnection.begin());
    db::Query q(&dmData->DBConnection, QStringLiteral("INSERT INTO Faecher (Name, Gruppe) SELECT :Name, 'PF' WHERE NOT "
                                                      "EXISTS (SELECT 1 FROM Faecher WHERE Name = :Name)"));
    QStringList namen{QStringLiteral("DE")};
    for (int k = 0; k < AAnzahl; ++k) namen << QStringLiteral("F%1").arg(k);
    for (const QString& name : namen) {
      q.setParam(QStringLiteral("Name"), name);
      ASSERT_TRUE(q.execute());
    }
    ASSERT_TRUE(dmData->DBConnection.commit());
  }
  QString schreiben(const QString& AName, const QByteArray& AInhalt) {
    const QString pfad = dir.file(AName);
    QFile f(pfad);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AInhalt);
    return pfad;
  }
  QString archiv(const QString& AName, const QByteArray& AXml, const test::ZipEntries& AWeitere = {}) {
    const QString pfad = dir.file(AName);
    EXPECT_TRUE(test::writeZip(pfad, test::ZipEntries{{"KLW_Zeugnisnoten.xml", AXml}} + AWeitere, {}, "KLW VXNX-Datei"));
    return pfad;
  }
  // The refusal of the pupil XML reader.
  QString keinXml(const QString& AName, const QString& AGrund) {
    return QStringLiteral("Die Datei \"%1\" lässt sich nicht als XML-Datei lesen.\n\n%2").arg(dir.file(AName), AGrund);
  }
  // The file's refusal as the reader words it around a bound of the text tables.
  static QString tabelle(const QString& AName, const QString& AGrund) {
    return QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden. %2").arg(AName, AGrund);
  }
};

// Pupil readers: the staged and refused rows, or the one message refusing the whole file.
TEST_F(ImportGrenzen, PupilReadersReadOrRefuseEveryShape) {
  struct Fall {
    const char* name;
    QString datei;
    int gestaged;
    int abgelehnt;
    QString meldung;  // empty: read, no warning
  };
  sqliteSchueler(dir.file("viele.sqlite"), kMaxSchuelerSaetze + 1);
  sqliteSchueler(dir.file("wenige.sqlite"), 3);
  QList<Fall> faelle = {
      {"empty lines between pupils",
       schreiben("leer.csv", "Name;Vorname\r\n" + mal("\r\n", 50000) + "Adler;Anna\r\n" + mal(" ; \n", 1000) + "Beck;Ben"),
       2, 0, {}},
      {"one-letter pupils, more than a school has", schreiben("a.csv", "Name\n" + mal("a\n", kMaxSchuelerSaetze + 1)),
       0, 0, ZuVieleSchuelerText("a.csv")},
      {"refused rows up to the bound", schreiben("x.csv", "Name;Geschlecht\n" + mal("a;x\n", kMaxSchuelerSaetze)), 0,
       kMaxSchuelerSaetze, {}},
      {"refused rows past the bound", schreiben("y.csv", "Name;Geschlecht\n" + mal("a;x\n", kMaxSchuelerSaetze + 1)),
       0, 0, ZuVieleSchuelerText("y.csv")},
      {"one line of separators", schreiben("s.csv", mal(";", 50000)), 0, 0, tabelle("s.csv", files::tooManyFieldsText())},
      {"one endless field", schreiben("f.csv", "Name\n" + mal("a", files::kMaxFieldLength + 1)), 0, 0,
       tabelle("f.csv", files::fieldTooLongText())},
      {"a quote never closed", schreiben("q.csv", "Name\nAdler\n\"" + mal("a", 40000)), 0, 0,
       tabelle("q.csv", files::fieldTooLongText())},
      {"dBase of more records than a school has", schreiben("viele.dbf", dbf(kMaxSchuelerSaetze + 1)), 0, 0,
       ZuVieleSchuelerText("viele.dbf")},
      {"dBase of a few, each without a first name", schreiben("wenige.dbf", dbf(3)), 0, 3, {}},
      {"SQLite of more pupils than a school has", dir.file("viele.sqlite"), 0, 0, ZuVieleSchuelerText("viele.sqlite")},
      {"SQLite of a few", dir.file("wenige.sqlite"), 3, 0, {}},
      {"XML of more pupils than a school has", schreiben("viele.xml", xmlSchueler(kMaxSchuelerSaetze + 1)), 0, 0,
       ZuVieleSchuelerText("viele.xml")},
      {"XML of a few", schreiben("wenige.xml", xmlSchueler(2)), 2, 0, {}},
      {"XML declaring an entity used many times", schreiben("e.xml", entitaet("KLW-Schule", 5000)), 0, 0,
       keinXml("e.xml", kEntitaet)},
      {"XML declaring an entity never used", schreiben("e0.xml", entitaet("KLW-Schule", 0)), 0, 0,
       keinXml("e0.xml", kEntitaet)},
      {"DaNiS XML declaring an entity", schreiben("d.xml", entitaet("danis", 10)), 0, 0, keinXml("d.xml", kEntitaet)},
      {"XML of a pupil element with many attributes",
       schreiben("attr.xml", "<KLW-Schule><Schueler><S" + attribute(40000) + "><Name>a</Name></S></Schueler></KLW-Schule>"),
       0, 0, keinXml("attr.xml", kAttribute)},
      {"XML whose root has many attributes", schreiben("wurzel.xml", "<KLW-Schule" + attribute(300) + "/>"), 0, 0,
       keinXml("wurzel.xml", kAttribute)},
      {"XML of a pupil with one text longer than any field",
       schreiben("lang.xml", "<KLW-Schule><Schueler><S><Name>a</Name><Bemerkung><![CDATA[" + mal("a", 16000001) +
                                 "]]></Bemerkung></S></Schueler></KLW-Schule>"),
       0, 0,
       keinXml("lang.xml", QStringLiteral("Zeile 1: Der 1. Schülerdatensatz hat einen Text von mehr als 16 Millionen "
                                          "Zeichen; so gebaute Dateien liest das Programm nicht ein."))},
      {"XML of a pupil with a long text within the bound",
       schreiben("mittel.xml", "<KLW-Schule><Schueler><S><Name>a</Name><Vorname>b</Vorname><Bemerkung><![CDATA[" +
                                   mal("a", 100000) + "]]></Bemerkung></S></Schueler></KLW-Schule>"),
       1, 0, {}},
      {"a million empty lines under the heading", schreiben("leer1m.csv", "Name;Vorname\n" + mal("\n", 1000000)), 0, 0,
       KeineSchuelerText("leer1m.csv")},
      {"empty lines alone", schreiben("nurleer.csv", mal("\r\n", 1000)), 0, 0, KeineSchuelerText("nurleer.csv")},
      {"dBase whose memos have no end mark", schreiben("memo.dbf", dbfMitMemo(3)), 0, 3, {}},
      {"dBase whose header claims 2^31 records",
       schreiben("riesig.dbf", dbf(3).replace(4, 4, QByteArray("\x00\x00\x00\x80", 4))), 0, 0,
       QStringLiteral("Die Datei \"riesig.dbf\" lässt sich nicht als dBase-Tabelle lesen.\n\nDie dBase-Tabelle ist "
                      "unvollständig: sie ist kürzer, als ihr Kopf angibt.")},
  };
  // Read by our own reader as the intact workbook: its first sheet, one row without a name.
  faelle.append({"intact workbook", QStringLiteral(KLW_TEST_DATA_DIR "/schueler.xls"), 0, 1, {}});
  faelle.append({"workbook whose directory claims a name past its field",
                 schreiben("verzeichnis.xls", xlsMitLangemVerzeichnisnamen()), 0, 1, {}});
  schreiben("memo.dbt", dbtOhneEnde(200000));
  // Merged ranges repeated thousands of times: read as one.
  ASSERT_TRUE(test::writeRawXlsx(
      dir.file("verbunden.xlsx"), QStringLiteral("Schülerdaten"),
      "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Name</t></is></c><c r=\"B1\" t=\"inlineStr\">"
      "<is><t>Vorname</t></is></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a</t></is></c></row>"
      "</sheetData><mergeCells>" + mal("<mergeCell ref=\"A2:B3000\"/>", 20000) + "</mergeCells>"));
  faelle.append({"workbook of one merged range repeated", dir.file("verbunden.xlsx"), 2999, 0, {}});
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    ASSERT_TRUE(staging.Create());
    const int vorher = prompter.count();
    if (!f.meldung.isEmpty()) prompter.button(ui::mrOk);
    lesen(f.datei);
    EXPECT_EQ(staging.RowCount(), f.gestaged);
    EXPECT_EQ(staging.StagedCount(), f.gestaged);
    EXPECT_EQ(staging.Refused().size(), f.abgelehnt);
    if (f.meldung.isEmpty()) {
      EXPECT_EQ(prompter.count(), vorher);
    } else {
      ASSERT_EQ(prompter.count(), vorher + 1);
      EXPECT_EQ(prompter.last().content, f.meldung);
    }
  }
}

// Grade readers: the staged entries, or the one message refusing the whole file.
TEST_F(ImportGrenzen, GradeReadersReadOrRefuseEveryShape) {
  faecherAnlegen(3);
  struct Fall {
    const char* name;
    QString datei;
    bool formatB;
    int gestaged;
    QString meldung;
  };
  QList<Fall> faelle = {
      {"format A, empty lines", schreiben("a.csv", kNotenKopf + mal("\r\n", 100000) + kNote + mal("\r\n", 1000)), false,
       1, {}},
      {"format B, empty lines", schreiben("b.txt", "Name;Vorname\n" + mal("\n", 100000) + "Adler;Anna;;;;01.10.2024;DE;2\n"),
       true, 1, {}},
      {"format A, a line of separators", schreiben("s.csv", kNotenKopf + mal(";", 50000)), false, 0,
       tabelle("s.csv", files::tooManyFieldsText())},
      {"format B, a line of separators", schreiben("s.txt", mal(";", 50000)), true, 0,
       tabelle("s.txt", files::tooManyFieldsText())},
      {"format A, a quote never closed", schreiben("q.csv", kNotenKopf + "\"" + mal("a", 40000)), false, 0,
       tabelle("q.csv", files::fieldTooLongText())},
      {"format B, one endless field", schreiben("f.txt", "Kopf\n" + mal("a", 40000)), true, 0,
       tabelle("f.txt", files::fieldTooLongText())},
      {"format A, more refused rows than a school has entries",
       schreiben("x.csv", kNotenKopf + kNote + mal("x\n", kMaxNotenSaetze)), false, 0, ZuVieleNotenText("x.csv")},
      {"dBase of more records than a school has entries", schreiben("n.dbf", dbf(kMaxNotenSaetze + 1)), false, 0,
       ZuVieleNotenText("n.dbf")},
      {"archive of empty reports, more than a school has pupils",
       archiv("leer.vxnx", archivXml(mal("<Z/>", kMaxSchuelerSaetze + 1))), false, 0, ZuVieleSchuelerText("leer.vxnx")},
      {"archive with a report of too many values", archiv("voll.vxnx", archivXml(werte(kMaxZeugnisWerte + 1))), false, 0,
       ZuVieleZeugnisWerteText("voll.vxnx")},
      {"archive of a report with three values", archiv("drei.vxnx", archivXml(werte(3))), false, 3, {}},
      {"archive whose directory entries share one packed entry",
       schreiben("geteilt.vxnx", test::zipSharingOneEntry({"KLW_Zeugnisnoten.xml", "Teil1.xml", "Teil2.xml"}, 1 << 20,
                                                          "KLW VXNX-Datei")),
       false, 0, kKeineGueltigenDaten},
      {"archive of an entry larger than allowed",
       archiv("gross.vxnx", archivXml(werte(3)) + QByteArray(kVXNXMaxEntry, ' ')), false, 0,
       QStringLiteral("Die Notendatei \"gross.vxnx\" enthält die Datei \"KLW_Zeugnisnoten.xml\", die größer ist als "
                      "erlaubt (mehr als 64 MB); sie wird nicht eingelesen.")},
      // Each entry within its bound, together beyond the archive's: told before anything is unpacked.
      {"archive of entries larger than allowed together",
       archiv("summe.vxnx", archivXml(werte(3)), {{"Teil1.xml", QByteArray(kVXNXMaxEntry / 2, ' ')},
                                                  {"Teil2.xml", QByteArray(kVXNXMaxEntry / 2, ' ')}}),
       false, 0,
       QStringLiteral("Die Notendatei \"summe.vxnx\" ist entpackt größer als erlaubt (mehr als 64 MB zusammen); sie "
                      "wird nicht eingelesen.")},
      {"archive declaring an entity",
       archiv("e.vxnx", "<!DOCTYPE KLW [<!ENTITY e \"" + QByteArray(1000, '2') + "\">]>" +
                            archivXml("<Z><Name>Adler</Name><Faecher>" + mal("<W F=\"DE\">&e;</W>", 500) + "</Faecher></Z>")),
       false, 0, kEntitaet},
      {"archive of a value with many attributes",
       archiv("attr.vxnx", archivXml("<Z><Name>Adler</Name><Faecher><W F=\"DE\"" + attribute(40000) + ">2</W></Faecher></Z>")),
       false, 0, kAttribute},
      {"format A, only empty lines", schreiben("leer.csv", kNotenKopf + mal("\r\n", 100000)), false, 0,
       KeineNotenText("leer.csv")},
      {"format B, a million empty lines", schreiben("leer.txt", "Name;Vorname\n" + mal("\n", 1000000)), true, 0,
       KeineNotenText("leer.txt")},
  };
  // A value merged over 7,000 rows of every column, the range repeated 300 times (858 bytes packed): read
  // at once, every row refused for its missing name.
  ASSERT_TRUE(test::writeRawXlsx(dir.file("verbunden.xlsx"), QStringLiteral("Notensammlung"),
                                 "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                                 "</sheetData><mergeCells>" + mal("<mergeCell ref=\"A1:IV7000\"/>", 300) + "</mergeCells>"));
  faelle.append({"workbook of one merged range repeated, its rows refused", dir.file("verbunden.xlsx"), false, 0, {}});
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    TNotenStaging notenStaging;
    ASSERT_TRUE(notenStaging.create());
    TNotenLeser leser;
    leser.Staging = &notenStaging;
    leser.FormatB = f.formatB;
    const int vorher = prompter.count();
    if (!f.meldung.isEmpty()) prompter.button(ui::mrOk);
    EXPECT_EQ(NotenImportDatei(leser, f.datei), f.meldung.isEmpty());
    EXPECT_EQ(notenStaging.count(), f.gestaged);
    EXPECT_EQ(leser.Gestaged, f.gestaged);
    if (f.meldung.isEmpty()) {
      EXPECT_EQ(prompter.count(), vorher);
    } else {
      EXPECT_TRUE(leser.Abgelehnt.isEmpty());
      ASSERT_EQ(prompter.count(), vorher + 1);
      EXPECT_EQ(prompter.last().content, f.meldung);
    }
  }
}

// Many values of one pupil are taken over as the data file's lookups would: one entry per subject
// key (compared in capitals), a second reading updates them instead of adding.
TEST_F(ImportGrenzen, TakeOverOfManyValuesOfOnePupilKeepsOneEntryPerSubject) {
  faecherAnlegen(kMaxZeugnisWerte);
  const QString datei = archiv("noten.vxnx", archivXml(werte(kMaxZeugnisWerte, "Note_F%1") + werte(2, "Note_f%1")));
  for (int lauf = 0; lauf < 2; ++lauf) {
    SCOPED_TRACE(lauf);
    TNotenStaging notenStaging;
    ASSERT_TRUE(notenStaging.create());
    TNotenLeser leser;
    leser.Staging = &notenStaging;
    ASSERT_TRUE(NotenImportDatei(leser, datei));
    ASSERT_EQ(leser.Gestaged, kMaxZeugnisWerte + 2);
    TNotenUebernahme t;
    t.NurVorhandene = false;
    // In one transaction of the data file, as the import window takes them.
    ASSERT_TRUE(dmData->DBConnection.begin());
    for (qint64 id = 1; id <= kMaxZeugnisWerte + 2; ++id) EXPECT_TRUE(t.Uebernehmen(notenStaging, id)) << t.Grund.toStdString();
    ASSERT_TRUE(dmData->DBConnection.commit());
    EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE Name = 'Adler'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung"), kMaxZeugnisWerte);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT UPPER(FachKZ)) FROM Notensammlung"), kMaxZeugnisWerte);
  }
}

}  // namespace
