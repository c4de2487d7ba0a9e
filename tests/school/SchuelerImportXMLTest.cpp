#include <gtest/gtest.h>

#include <QFile>

#include "core/KLProg.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

class SamplePupils : public test::OpenFileFixture {
 protected:
  int pupils() { return count("SELECT COUNT(*) FROM Schueler"); }
  QVariant value(const QString& name, const QString& col) {
    return scalar(QStringLiteral("SELECT \"%1\" FROM Schueler WHERE Name = '%2'").arg(col, name));
  }
  QString xmlFile(const QByteArray& pupilElements, const char* root = "KLW-Schule") {
    return writeFile(dir.file("schueler.xml"), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root +
                                                   "><Programm>KLW-Programm</Programm><Schueler>" + pupilElements +
                                                   "</Schueler></" + root + ">");
  }
};

}  // namespace

TEST_F(SamplePupils, ShippedFileFillsANewDataFile) {
  test::ScriptedPrompter prompter;
  const QString file = MusterschuelerDatei();
  EXPECT_TRUE(file.startsWith(":/")) << file.toStdString();  // none beside the program: the built-in one
  ASSERT_TRUE(QFile::exists(file));
  SchuelerImportXML(file);
  EXPECT_EQ(pupils(), 5);
  EXPECT_EQ(value("Çelik", "Vorname").toString(), "Elif");
  EXPECT_EQ(value("Çelik", "Geburtsdatum").toString(), "2015-01-23");
  EXPECT_EQ(value("Çelik", "SNR").toLongLong(), 1003);
  EXPECT_EQ(value("Çelik", "Staat2").toString(), "TR");
  EXPECT_EQ(value("Çelik", "EB1Vorname").toString(), "Ayşe");
  EXPECT_EQ(value("Brückner", "OEPNV").toString(), "Linie 7");
  EXPECT_EQ(value("Dietrich", "MKiga").toLongLong(), 1);
  EXPECT_EQ(value("Dietrich", "Bemerkung").toString(), "Allergie gegen Nüsse");
  // The leaver's class "AB" is stored as "<AB>" without a year level.
  EXPECT_EQ(value("Fuchs", "Klasse").toString(), "<AB>");
  EXPECT_FALSE(value("Fuchs", "Stufe").isValid());
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE M = 0 AND MLock = 0 AND NV = 0 AND MFahrschueler = 0"), 5);
  EXPECT_TRUE(prompter.waitTexts().contains("Schülerdaten Albrecht, Lina"));
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_FALSE(prompter.busy());

  SchuelerImportXML(file);  // the same pupils are found again, not doubled
  EXPECT_EQ(pupils(), 5);
  EXPECT_EQ(MusterschuelerAnzahl(file), 5);
}

TEST_F(SamplePupils, AFileBesideTheProgramIsPreferred) {
  const QString beside = writeFile(dir.file("Programm/Musterschueler.xml"), "<KLW-Schule/>");
  EXPECT_EQ(MusterschuelerDatei(), beside);
  EXPECT_EQ(MusterschuelerAnzahl(beside), 0);
  EXPECT_EQ(MusterschuelerAnzahl(dir.file("fehlt.xml")), 0);
}

TEST_F(SamplePupils, MatchingOverwritingSkippingAndPhotos) {
  test::ScriptedPrompter prompter;
  exec("INSERT INTO Schueler (Name, Vorname, M, MLock, Klasse) VALUES ('Haas', 'Lea', 1, 0, '2a'), "
       "('Kern', 'Tim', 1, 1, '3b')");
  prompter.button(ui::mrOk);
  const QByteArray photo = QByteArray("\x89PNG\r\n\x1a\n-Bild-", 14);
  SchuelerImportXML(xmlFile(
      "<Schuelerdaten SNR=\"7\"><Name>Adam</Name><Vorname>Ben</Vorname><Klasse>1a</Klasse><Bild></Bild></Schuelerdaten>"
      "<Schuelerdaten SNR=\"x\"><Name>ADAM</Name><Vorname>ben</Vorname><Stufe>zwei</Stufe></Schuelerdaten>"
      "<Schuelerdaten><Name></Name><Vorname>Niemand</Vorname></Schuelerdaten>"
      "<Schuelerdaten><Name>haas</Name><Vorname>LEA</Vorname><Klasse>ab</Klasse></Schuelerdaten>"
      "<Schuelerdaten><Name>Kern</Name><Vorname>Tim</Vorname><Klasse>4a</Klasse></Schuelerdaten>"
      "<Schuelerdaten SNR=\"9\"><Name>Zorn</Name><Vorname>Ida</Vorname><Geburtsdatum>2016-02-29T00:00:00</Geburtsdatum>"
      "<Einschuldatum>1899-12-30T00:00:00</Einschuldatum><Bild>" +
      photo.toBase64() + "</Bild></Schuelerdaten>"));
  EXPECT_EQ(pupils(), 4);
  // The second Adam overwrote the first: its class element is missing, so the class is empty.
  EXPECT_EQ(value("ADAM", "Vorname").toString(), "ben");
  EXPECT_EQ(value("ADAM", "Klasse").toString(), "");
  EXPECT_FALSE(value("ADAM", "SNR").isValid());
  EXPECT_FALSE(value("ADAM", "Stufe").isValid());
  EXPECT_FALSE(value("ADAM", "Bild").isValid());
  // An existing pupil found by name loses the mark (the defaults) and becomes a leaver.
  EXPECT_EQ(value("haas", "M").toLongLong(), 0);
  // A locked pupil keeps everything, and the user learns so.
  EXPECT_EQ(scalar("SELECT M || MLock || Klasse FROM Schueler WHERE Name = 'Kern'").toString(), "113b");
  EXPECT_EQ(prompter.last().content, "1 gesperrter Schüler wurde übersprungen; seine Daten bleiben unverändert.");
  EXPECT_EQ(value("haas", "Klasse").toString(), "<AB>");
  EXPECT_EQ(value("haas", "Staat").toString(), "");  // a missing text element empties its column
  // The last pupil gets its photo like every other.
  EXPECT_EQ(value("Zorn", "Bild").toByteArray(), photo);
  EXPECT_EQ(value("Zorn", "Geburtsdatum").toString(), "2016-02-29");
  EXPECT_FALSE(value("Zorn", "Einschuldatum").isValid());
  EXPECT_EQ(value("Zorn", "SNR").toLongLong(), 9);
  EXPECT_EQ(prompter.count(), 1);
}

TEST_F(SamplePupils, WrongRootShowsTheDialogAndChangesNothing) {
  test::ScriptedPrompter prompter;
  prompter.button(ui::mrOk);
  SchuelerImportXML(xmlFile("<Schuelerdaten><Name>Adam</Name></Schuelerdaten>", "Schueler"));
  EXPECT_EQ(pupils(), 0);
  EXPECT_EQ(prompter.last().title, "Datenimport Schülerdaten");
  EXPECT_EQ(prompter.last().instruction, "Datei enthält keine verwendbaren Daten");
  EXPECT_TRUE(prompter.anyContains("KLW-Programm kann Schülerdaten aus XML-Dateien einlesen"));
  EXPECT_FALSE(prompter.waitShown());
}

TEST_F(SamplePupils, UnreadableMissingOrNoOpenFile) {
  test::ScriptedPrompter prompter;
  prompter.button(ui::mrOk);
  SchuelerImportXML(writeFile(dir.file("kaputt.xml"), "<KLW-Schule>\n<Schueler>"));
  EXPECT_EQ(prompter.count("message"), 1);
  // Wholly German: which file, the line, and what is wrong.
  EXPECT_TRUE(prompter.last().content.contains("kaputt.xml\" lässt sich nicht als XML-Datei lesen"));
  EXPECT_TRUE(prompter.last().content.contains("Zeile 2, Spalte 10: Die Datei ist leer oder endet, bevor alle "
                                               "Elemente geschlossen sind."))
      << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_FALSE(prompter.busy());

  SchuelerImportXML(dir.file("fehlt.xml"));
  klProg->DBOpen = false;
  SchuelerImportXML(MusterschuelerDatei());
  klProg->DBOpen = true;
  EXPECT_EQ(pupils(), 0);
  EXPECT_EQ(prompter.count(), 1);
}
