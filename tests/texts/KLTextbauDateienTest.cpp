/*
 * Checks how text modules move between the open data file and outside files: the tagged stream
 * that TBSStream writes, dBase tables with a memo file, module databases, CSV and workbooks. The
 * first tests pin the stream's bytes directly. The rest drive ImportTBS, ImportDBF, ImportSQLite,
 * ImportFile and ExportFile through the fixture, whose prompter answers dialogs and message boxes
 * in the order the answers are queued and keeps the last thing shown. Most tests seed rows with
 * add, act, then compare modules() strings of the form collection|code|text|area|rating, or counts
 * read with scalar. Failure cases check both the wording of the message and that the table is
 * unchanged.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "core/KLProg.h"
#include "platform/files/Dbf.h"
#include "tests/support/Damage.h"
#include "tests/texts/TextbauFixture.h"
#include "texts/KLTextbauStream.h"

namespace {

using ModuleFiles = test::TextbauFixture;

// Builds the four-byte little-endian form of v, lowest byte first; le32(300) gives 2C 01 00 00,
// matching the length fields the stream writes after its wide-length tags.
QByteArray le32(qint32 v) {
  QByteArray b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = char((v >> (8 * i)) & 0xFF);
  return b;
}

// Assembles a whole stream file the way the importer expects it: header string, begin-list tag,
// each module as TBS_Save writes it, end-list tag, trailer string; trailer and header are
// parameters so tests can build files with a wrong version or ending.
QByteArray tbsOf(const QList<TKLTextbaustein>& items, const QString& trailer = "ENDE",
                 const QString& header = "Textbausteine - V1") {
  TBSStream s;
  s.writeString(header);
  s.writeTag(TBSStream::tagBeginList);
  for (const auto& b : items) b.TBS_Save(s);
  s.writeTag(TBSStream::tagEndOfList);
  s.writeString(trailer);
  return s.data();
}

// An ASSERT in a void helper ends only this helper, not the calling test, so a file that fails to
// open shows up as a failure while the test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Builds an in-memory module with only code, text, area and rating set; everything else keeps
// TKLTextbaustein's defaults.
TKLTextbaustein modul(const QString& code, const QString& text, const QString& bereich = {}, int wertung = 0) {
  TKLTextbaustein b;
  b.Code = code;
  b.Text = text;
  b.Bereich = bereich;
  b.Wertung = wertung;
  return b;
}

TEST(TBSStreamTest, StringsTakeTheShorterFormAndIntegersTheSmallestTag) {
  struct Case {
    QString text;
    QByteArray bytes;
  };
  const QString ascii300(300, 'x');
  // The expected bytes show the 8-bit forms used only for plain ASCII; "Übung" is 6 UTF-8 bytes
  // against 10 in two-byte units, so UTF-8 is chosen, while "äöü" costs 6 bytes either way and
  // takes the two-byte form with length 3 in characters; the empty string also takes that form
  // with length 0.
  const std::vector<Case> strings = {
      {"AB", QByteArray("\x06\x02" "AB", 4)},
      {ascii300, QByteArray("\x0C", 1) + le32(300) + ascii300.toLatin1()},
      {"Übung", QByteArray("\x14", 1) + le32(6) + QString("Übung").toUtf8()},
      {"äöü", QByteArray("\x12", 1) + le32(3) + QByteArray("\xE4\x00\xF6\x00\xFC\x00", 6)},
      {"", QByteArray("\x12\x00\x00\x00\x00", 5)},
  };
  for (const Case& c : strings) {
    TBSStream s;
    s.writeString(c.text);
    EXPECT_EQ(s.data().toHex(), c.bytes.toHex()) << c.text.left(10).toStdString();
    TBSStream in(s.data());
    QString back;
    ASSERT_TRUE(in.readString(back));
    EXPECT_EQ(back, c.text);
    EXPECT_TRUE(in.atEnd());
  }
  struct IntCase {
    qint32 value;
    QByteArray bytes;
  };
  // 0 and -128 fit in one signed byte, 128 needs two bytes (80 00), and -32769 lies below the
  // 16-bit range, so it needs the four-byte form.
  for (const IntCase& c : {IntCase{0, QByteArray("\x02\x00", 2)}, IntCase{-128, QByteArray("\x02\x80", 2)},
                           IntCase{128, QByteArray("\x03\x80\x00", 3)}, IntCase{-32769, QByteArray("\x04", 1) + le32(-32769)}}) {
    TBSStream s;
    s.writeInteger(c.value);
    EXPECT_EQ(s.data().toHex(), c.bytes.toHex()) << c.value;
    TBSStream in(s.data());
    qint32 back = 1;
    ASSERT_TRUE(in.readInteger(back));
    EXPECT_EQ(back, c.value);
  }
  // 8-bit strings of older files are Windows-1252.
  TBSStream ansi(QByteArray("\x06\x03\xC4\x80\x92", 5));
  QString text;
  ASSERT_TRUE(ansi.readString(text));
  // 0x80 and 0x92 are control codes in Latin-1, so getting € and ’ back shows that the
  // Windows-1252 table is used and not Latin-1.
  EXPECT_EQ(text, "Ä€’");
}

TEST(TBSStreamTest, FileLayoutByteForByte) {
  const QByteArray bytes = tbsOf({modul("K", "T", "", 3)});
  // 21 bytes of header (tag, length 18, text, begin-list tag), 17 bytes for the one module, then
  // the end-list tag and the 6-byte trailer; any change to TBS_Save's field order or integer sizes
  // shifts these bytes.
  const QByteArray expected = QByteArray("\x06\x12" "Textbausteine - V1" "\x01", 21) +
                              QByteArray("\x06\x01K\x06\x01T\x12\x00\x00\x00\x00\x02\x03\x02\x00\x02\x00", 17) +
                              QByteArray("\x00\x06\x04" "ENDE", 7);
  EXPECT_EQ(bytes.toHex(), expected.toHex());
}

TEST_F(ModuleFiles, StreamImportForcesCollectionGroupAndArea) {
  const QString file = dir.file("a.tbs");
  // Module B has an empty text and the third one has an empty code; the trailer "SCHLUSS" shows
  // that the importer accepts any trailer string.
  writeBytes(file, tbsOf({modul("A", "Text A", "Deutsch", 2), modul("B", "", "Deutsch"), modul("", "ohne")},
                         "SCHLUSS"));
  ASSERT_TRUE(klTextbausteine->ImportTBS(file, 0, 0, ""));
  // B is dropped for its empty text while the module without a code is kept; with 0 passed the
  // modules land in collection 1 and keep the area from the file.
  EXPECT_EQ(modules(), QStringList({"1||ohne||0", "1|A|Text A|Deutsch|2"}));
  // Non-zero arguments override the file: collection 4, group 2 and area "Mathe" are forced on
  // both imported modules, and B is dropped again, hence a count of 2.
  ASSERT_TRUE(klTextbausteine->ImportTBS(file, 4, 2, "Mathe"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=4 AND GruppeID=2 AND Fachbereich='Mathe'")
                .toInt(),
            2);
}

TEST_F(ModuleFiles, BrokenStreamsChangeNothingAndSaySo) {
  add(1, "keep", "bleibt");
  const QStringList before = modules();
  const QByteArray good = tbsOf({modul("A", "Text A"), modul("B", "Text B")});
  const QString file = dir.file("kaputt.tbs");
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* message;
  };
  QByteArray badTag = good;
  // A string is a tag byte, a length byte and the text, so two bytes before "Text B" is that
  // string's tag; 0x07 is not one of the tags the writer produces.
  badTag[good.indexOf("Text B") - 2] = 0x07;  // the tag of B's text
  QByteArray pastEnd = good;
  // The byte just before "Text A" is its one-byte length; 0xFF claims more bytes than remain in
  // the file.
  const int at = good.indexOf("Text A") - 1;
  pastEnd[at] = char(0xFF);  // a short string longer than the file
  // A four-byte length of 0x7FFFFFFF followed by just two bytes tests that a huge claimed length
  // is rejected rather than read past the buffer.
  QByteArray longPastEnd = QByteArray("\x06\x12" "Textbausteine - V1" "\x01", 21) + QByteArray("\x14", 1) +
                           le32(0x7FFFFFFF) + "xy";
  // A header other than the exact, case-sensitive "Textbausteine - V1" yields "Ungültiges Format";
  // every fault after a valid header yields "beschädigt".
  const std::vector<Case> cases = {
      {"other version", tbsOf({modul("A", "x")}, "ENDE", "Textbausteine - V2"), "Ungültiges Format"},
      {"other case", tbsOf({modul("A", "x")}, "ENDE", "textbausteine - v1"), "Ungültiges Format"},
      {"empty file", QByteArray(), "Ungültiges Format"},
      {"bad tag", badTag, "beschädigt"},
      {"length past the end", pastEnd, "beschädigt"},
      {"huge length", longPastEnd, "beschädigt"},
      {"truncated in a module", good.left(good.indexOf("Text B")), "beschädigt"},
      {"truncated before the trailer", good.left(good.size() - 6), "beschädigt"},
      {"no list tag", good.left(20) + good.mid(21), "beschädigt"},
  };
  for (const Case& c : cases) {
    writeBytes(file, c.bytes);
    // Queues the OK that closes the error message of the import below; each round needs its own.
    prompter.button(ui::mrOk);
    EXPECT_FALSE(klTextbausteine->ImportTBS(file, 0, 0, "")) << c.name;
    EXPECT_TRUE(prompter.last().content.contains(c.message)) << c.name << ": " << prompter.last().content.toStdString();
    EXPECT_EQ(modules(), before) << c.name;
  }
}

// Generated damage to a good stream file: the import either takes the whole file or changes nothing.
TEST_F(ModuleFiles, DamagedStreamFilesNeverCrashOrWriteHalf) {
  add(1, "keep", "bleibt");
  QList<TKLTextbaustein> items;
  for (int i = 0; i < 8; ++i) items << modul(QString("K%1").arg(i), QString("Text Nr. %1 mit Ümlaut").arg(i), "F", i);
  const QByteArray good = tbsOf(items);
  const QString file = dir.file("f.tbs");
  // A fixed seed makes the 150 damaged files the same on every run, so a failing round number can
  // be replayed.
  QRandomGenerator rng(14);
  for (int round = 0; round < 150; ++round) {
    QByteArray bytes = good;
    // test::damage alters the bytes according to rng, the round and the count 4; the loop only
    // needs each round to produce a different file.
    test::damage(bytes, rng, round, 4);
    writeBytes(file, bytes);
    klTextbausteine->DeleteAll(-1);
    add(1, "keep", "bleibt");
    // A prompter local to each round with leftovers allowed, so rounds in which the queued OK goes
    // unused do not fail the test.
    test::ScriptedPrompter local;
    local.allowLeftovers();
    local.button(ui::mrOk);
    const bool ok = klTextbausteine->ImportTBS(file, 0, 0, "");
    if (!ok) {
      // Only failed imports are checked: the table must then hold just the single "keep" module
      // added before the round, never part of the file.
      EXPECT_EQ(count(), 1) << round;
    }
  }
}

TEST_F(ModuleFiles, EveryFormatRoundTripsUmlautsLongTextsAndSeparators) {
  const QString lang = QString("Ein langer Text über Übungen; ").repeated(200);
  add(1, "AÄ", "Text mit; Semikolon\r\nund Zeilenumbruch \"zitiert\"", "Fächer", 2);
  add(1, "LANG", lang, "Fächer", 9);
  add(2, "z", "ß und €", "Zweite", 0);
  const QStringList original = modules();

  // Each format is exported, the table emptied, the file read back and compared; the last lines of
  // the loop restore the three modules for the next format.
  for (const QString& ext : QStringList{"kltbs", "db", "tbs"}) {
    const QString file = dir.file("export." + ext);
    ASSERT_TRUE(exportTo(file)) << ext.toStdString();
    // Both ends say how many modules went (and the stream that its collection numbers are lost).
    EXPECT_TRUE(prompter.last().content.startsWith("3 Textbausteine wurden in die Datei \"export." + ext + "\" gespeichert."))
        << prompter.last().content.toStdString();
    // The warning about lost collection numbers appears only for the stream, because only it drops
    // them and these modules span collections 1 and 2.
    EXPECT_EQ(prompter.last().content.contains("keine Sammlungsnummern"), ext == "tbs");
    klTextbausteine->DeleteAll(-1);
    // The stream has no collections: the dialog's number puts them back into one.
    ASSERT_TRUE(importFrom(file, importDialog(ext == "tbs" ? "1" : ""))) << ext.toStdString();
    EXPECT_EQ(prompter.last().content, "3 Textbausteine wurden aus der Datei \"export." + ext + "\" eingelesen.");
    if (ext == "tbs") {
      QStringList expected = original;
      // The stream brought every module back into collection 1, so the expected rows for
      // collection 2 are rewritten to 1 and both lists are sorted, since the row order of
      // modules() may differ.
      expected.replaceInStrings(QRegularExpression("^2\\|"), "1|");
      expected.sort();
      QStringList got = modules();
      got.sort();
      EXPECT_EQ(got, expected);
    } else {
      EXPECT_EQ(modules(), original) << ext.toStdString();
    }
    klTextbausteine->DeleteAll(-1);
    add(1, "AÄ", "Text mit; Semikolon\r\nund Zeilenumbruch \"zitiert\"", "Fächer", 2);
    add(1, "LANG", lang, "Fächer", 9);
    add(2, "z", "ß und €", "Zweite", 0);
  }
}

TEST_F(ModuleFiles, DBaseKeepsLongCodesAndTakesTheCollectionFromTheDialog) {
  // This code is 30 characters long, so the KZ field of the exported table must be widened to 30.
  add(1, "EinSehrLangesKuerzelMitUmlautÄ", "Text mit Memo äöü", "Fächer", 3);
  add(1, "kurz", "zweiter", "", 0);
  const QString lang = QString("Zeile; mit Umlauten äöüß\r\n").repeated(300);
  add(1, "lang", lang, "", 0);
  const QString file = dir.file("export.dbf");
  ASSERT_TRUE(exportTo(file));
  ASSERT_TRUE(QFile::exists(dir.file("export.dbt")));
  {
    files::DbfReader r;
    ASSERT_TRUE(r.open(file));
    // The export writes this language driver byte into the table header; the test pins its value.
    EXPECT_EQ(r.languageDriver(), 16);
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.fields().at(r.fieldIndex("KZ")).length, 30);  // the longest code
  }
  klTextbausteine->DeleteAll(-1);
  // dBase rows carry no collection, so the dialog's number 2 is put on all three; their group
  // stays NULL.
  ASSERT_TRUE(importFrom(file, importDialog("2")));
  EXPECT_EQ(modules(), QStringList({"2|EinSehrLangesKuerzelMitUmlautÄ|Text mit Memo äöü|Fächer|3",
                                    "2|kurz|zweiter||0", "2|lang|" + lang + "||0"}));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine WHERE GruppeID IS NULL").toInt(), 3);
  // Without a number the modules land in collection 1, where lookups find them.
  klTextbausteine->DeleteAll(-1);
  ASSERT_TRUE(importFrom(file, importDialog("")));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=1").toInt(), 3);

  // Short codes keep the usual width of 20.
  klTextbausteine->DeleteAll(-1);
  // With only a 4-character code, the KZ field goes back to its width of 20, which is the smallest
  // width the export uses.
  add(1, "kurz", "zweiter");
  ASSERT_TRUE(exportTo(file));
  files::DbfReader r;
  ASSERT_TRUE(r.open(file));
  EXPECT_EQ(r.fields().at(r.fieldIndex("KZ")).length, 20);
}

TEST_F(ModuleFiles, DBaseKeepsCodesThatShareTheirFirstTwentyCharactersApart) {
  // Both codes begin with the same 20 characters "Arbeitsverhalten_gut"; a field cut at 20 would
  // turn them into one code, and the round trip must keep them apart.
  add(1, "Arbeitsverhalten_gut1", "arbeitet gut");
  add(1, "Arbeitsverhalten_gut2", "arbeitet sehr gut");
  roundTrip(dir.file("export.dbf"), "1");
  EXPECT_EQ(modules(), QStringList({"1|Arbeitsverhalten_gut1|arbeitet gut||0",
                                    "1|Arbeitsverhalten_gut2|arbeitet sehr gut||0"}));
}

TEST_F(ModuleFiles, DBaseExportRefusesCodesItCannotHoldAndNamesThem) {
  // "Ł" is not in the table's code page and the 300-character code is too long for the field, so
  // both must be refused.
  add(1, "Łukasz", "polnisch");
  add(1, QString("x").repeated(300), "zu lang");
  add(1, "gut", "bleibt");
  const QString file = dir.file("export.dbf");
  prompter.modal(exportDialog()).file(file).button(ui::mrOk);
  // The export fails as a whole: no file is written, the message names each refused code and not
  // the good one, and the data file keeps all three modules.
  EXPECT_FALSE(klTextbausteine->ExportFile());
  EXPECT_TRUE(prompter.last().content.contains("\"Łukasz\""));
  EXPECT_TRUE(prompter.last().content.contains("\"" + QString("x").repeated(300) + "\""));
  EXPECT_FALSE(prompter.last().content.contains("\"gut\""));
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_EQ(count(), 3);
}

TEST_F(ModuleFiles, DBaseExportNamesTheModulesWhoseTextsLoseCharacters) {
  add(1, "euro", "kostet 5 €");
  add(1, "zitat", "Er sagt „gut“ – und geht.", "Fächer");
  // Here the area, not the text, holds the character the code page lacks; it still counts as a
  // module that loses characters.
  add(1, "bereich", "schlicht", "Łódź");
  add(1, "gut", "Größe und Maß");
  const QString file = dir.file("export.dbf");
  prompter.modal(exportDialog()).file(file).button(ui::mrOk);
  ASSERT_TRUE(klTextbausteine->ExportFile());
  const ui::Shown said = prompter.last();
  EXPECT_EQ(said.icon, ui::Icon::Warning);
  EXPECT_TRUE(said.content.contains("4 Textbausteine wurden in die Datei \"export.dbf\" gespeichert.")) << said.content.toStdString();
  // Names appear in export order, area then code: "euro" (empty area), "zitat" (Fächer), "bereich"
  // (Łódź); "gut" keeps all its characters and is not named.
  EXPECT_TRUE(said.content.contains("In 3 Textbausteinen stehen deshalb „?“ statt einzelner Zeichen (\"euro\", "
                                    "\"zitat\", \"bereich\")"))
      << said.content.toStdString();
  files::DbfReader r;
  ASSERT_TRUE(r.open(file));
  QVariantList v;
  // Row 0 is "euro": the empty area sorts first and "euro" comes before "gut" within it; its €
  // became "?".
  ASSERT_TRUE(r.read(0, v));  // in the order of subject area and code
  EXPECT_EQ(v.at(r.fieldIndex("Text")).toString(), "kostet 5 ?");

  // Texts the code page holds give the plain message.
  klTextbausteine->DeleteAll(-1);
  add(1, "gut", "Größe und Maß");
  prompter.modal(exportDialog()).file(file).button(ui::mrOk);
  ASSERT_TRUE(klTextbausteine->ExportFile());
  EXPECT_EQ(prompter.last().icon, ui::Icon::Information);
  EXPECT_FALSE(prompter.last().content.contains("Codepage"));
}

// Rows of a file that land on one module (same collection, same code apart from a-z case) are not
// written over each other without the user's consent, whatever the file format.
TEST_F(ModuleFiles, ImportAsksBeforeRowsOfOneFileOverwriteEachOther) {
  for (const QString ext : {"kltbs", "tbs", "dbf"}) {
    SCOPED_TRACE(ext.toStdString());
    klTextbausteine->DeleteAll(-1);
    // "AV" and "av" differ only in a-z case, so on import they fall on one module in the same
    // collection, while "x" does not collide.
    add(1, "AV", "eins");
    add(1, "av", "zwei");
    add(1, "x", "ix");
    const QString file = dir.file("doppelt." + ext);
    ASSERT_TRUE(exportTo(file));
    klTextbausteine->DeleteAll(-1);
    add(7, "keep", "bleibt");

    // The collision question defaults to "Nein", so Enter cancels the whole import and leaves only
    // the collection 7 module.
    prompter.modal(importDialog("3")).enter();  // Enter: "Nein"
    EXPECT_FALSE(klTextbausteine->ImportFile(file));
    EXPECT_TRUE(prompter.last().content.contains("\"AV\"")) << prompter.last().content.toStdString();
    EXPECT_FALSE(prompter.last().content.contains("\"x\""));
    EXPECT_EQ(modules(), QStringList({"7|keep|bleibt||0"}));

    // "Ja" lets the colliding rows overwrite each other; the final OK closes the count message.
    prompter.modal(importDialog("3")).button(ui::mrYes).button(ui::mrOk);
    EXPECT_TRUE(klTextbausteine->ImportFile(file));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Textbausteine WHERE SammlungID=3").toInt(), 2);
    // The count is what was stored: "AV" and "av" are one module.
    EXPECT_EQ(prompter.last().content, "2 Textbausteine wurden aus der Datei \"doppelt." + ext + "\" eingelesen.");
  }

  // The same code in two collections is no collision while each keeps its collection.
  klTextbausteine->DeleteAll(-1);
  add(1, "AV", "eins");
  add(2, "AV", "zwei");
  // With an empty number a .kltbs file keeps its own collections, so the two "AV" modules stay
  // apart and no collision question is asked.
  roundTrip(dir.file("sammlungen.kltbs"), "");
  EXPECT_EQ(modules(), QStringList({"1|AV|eins||0", "2|AV|zwei||0"}));
}

TEST_F(ModuleFiles, DamagedDBaseFilesChangeNothing) {
  add(1, "a", "A");
  add(1, "b", "B");
  const QString file = dir.file("d.dbf");
  ASSERT_TRUE(exportTo(file));
  const QByteArray table = test::bytesOf(file), memo = test::bytesOf(dir.file("d.dbt"));
  QRandomGenerator rng(2014);
  for (int round = 0; round < 120; ++round) {
    QByteArray t = table, m = memo;
    // Odd rounds damage the table, even rounds the memo file, so both halves of a dBase export are
    // covered.
    test::damage(round % 2 ? t : m, rng, round, 5);
    writeBytes(file, t);
    writeBytes(dir.file("d.dbt"), m);
    klTextbausteine->DeleteAll(-1);
    add(5, "keep", "bleibt");
    test::ScriptedPrompter local;
    local.allowLeftovers();
    local.button(ui::mrOk);
    // Forcing collection 3 means that a partial import would show up as extra rows next to the
    // collection 5 module.
    if (!klTextbausteine->ImportDBF(file, 3, 0, "")) {
      EXPECT_EQ(modules(), QStringList({"5|keep|bleibt||0"})) << round;
    }
  }
}

TEST_F(ModuleFiles, CsvIsQuotedUtf8WithAByteOrderMark) {
  add(1, "A;B", "Zeile 1\r\nZeile \"2\"; Ende", "Fächer", 2);
  add(1, "C", "schlicht", "", 0);
  add(1, "01", "erster", "", 0);  // quoted, so a spreadsheet can keep the zero
  const QString file = dir.file("export.csv");
  ASSERT_TRUE(exportTo(file));
  const QByteArray bytes = test::bytesOf(file);
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  // Rows come in area then code order; fields holding ";", a quote or a line break are quoted with
  // inner quotes doubled, and "01" is quoted although it holds none of these.
  EXPECT_EQ(QString::fromUtf8(bytes.mid(3)),
            "Kürzel;Text;Gruppe;Wertung\r\n"
            "\"01\";erster;;0\r\n"
            "C;schlicht;;0\r\n"
            "\"A;B\";\"Zeile 1\r\nZeile \"\"2\"\"; Ende\";Fächer;2\r\n");
  // The import reads the quoted code as it was.
  klTextbausteine->DeleteAll(-1);
  // Reading the file back must strip the quotes and keep "01" with its leading zero.
  ASSERT_TRUE(importFrom(file, importDialog("1")));
  EXPECT_TRUE(modules().contains("1|01|erster||0")) << modules().join('\n').toStdString();
}

TEST_F(ModuleFiles, WorkbookHoldsOneSheetOfModules) {
  add(1, "A", "Text", "Fach", 1);
  const QString file = dir.file("export.xlsx");
  ASSERT_TRUE(exportTo(file));
  const QByteArray bytes = test::bytesOf(file);
  // A workbook is a ZIP archive, which starts with the local-file header signature PK 03 04.
  EXPECT_TRUE(bytes.startsWith("PK\x03\x04"));
  EXPECT_TRUE(bytes.contains("xl/worksheets/sheet1.xml"));
}

TEST_F(ModuleFiles, TypedXlsNameBecomesXlsxAndTheUserIsToldTheNameWritten) {
  add(1, "A", "Text", "Fach", 1);
  struct Case {
    QString typed, written;
  };
  // The base name keeps its case while the extension is always written in lowercase, as
  // "MODULE2.XLS" becoming "MODULE2.xlsx" shows.
  for (const Case& c : {Case{"module.xls", "module.xlsx"}, Case{"MODULE2.XLS", "MODULE2.xlsx"}}) {
    prompter.modal(exportDialog()).file(dir.file(c.typed)).button(ui::mrOk);
    ASSERT_TRUE(klTextbausteine->ExportFile()) << c.typed.toStdString();
    EXPECT_FALSE(QFile::exists(dir.file(c.typed)));
    EXPECT_TRUE(test::bytesOf(dir.file(c.written)).startsWith("PK\x03\x04"));
    EXPECT_EQ(prompter.last().kind, "message");
    EXPECT_TRUE(prompter.last().content.contains("1 Textbaustein wurde in die Datei \"" + c.written + "\" gespeichert."))
        << prompter.last().content.toStdString();
  }
  // An .xlsx of that name is there already: the question is about it, and "Nein" leaves it alone.
  const QByteArray before = test::bytesOf(dir.file("module.xlsx"));
  // module.xlsx exists from the loop above, so the overwrite question names the .xlsx file,
  // defaults to "Nein", and Enter leaves the file unchanged.
  prompter.modal(exportDialog()).file(dir.file("module.xls")).enter();
  EXPECT_FALSE(klTextbausteine->ExportFile());
  EXPECT_TRUE(prompter.last().content.contains("\"module.xlsx\" ist bereits vorhanden"));
  EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
  EXPECT_EQ(test::bytesOf(dir.file("module.xlsx")), before);
  EXPECT_FALSE(QFile::exists(dir.file("module.xls")));
}

TEST_F(ModuleFiles, ExportSelectsByCollectionAreaRatingAndMark) {
  add(1, "a", "A", "Deutsch", 1, true);
  add(1, "b", "B", "Deutsch", 2, false);
  add(1, "c", "C", "Mathe", 1, true);
  add(2, "d", "D", "Deutsch", 1, true);
  klTextbausteine->ASammlungID = 1;
  klTextbausteine->SetSammlungen();
  klTextbausteine->SetFachbereiche();
  const QString file = dir.file("auswahl.kltbs");
  // Collection 1, area "Deutsch", rating 1, marked only: of the four modules only "a" meets all
  // four conditions.
  ASSERT_TRUE(exportTo(file, exportDialog("1", "Deutsch", "1", true)));
  db::Connection c;
  ASSERT_TRUE(c.open(file));
  db::Query q(&c, "SELECT SammlungID, KZ FROM Textbausteine ORDER BY KZ");
  EXPECT_EQ(test::joinedRows(q), QStringList({"1|a"}));

  // "<alle>" exports every collection for this export only.
  klTextbausteine->ASammlungID = 2;
  // The default export dialog selects "<alle>", so all 4 modules go out while ASammlungID stays at
  // 2.
  ASSERT_TRUE(exportTo(file));
  EXPECT_EQ(klTextbausteine->ASammlungID, 2);
  c.close();
  ASSERT_TRUE(c.open(file));
  db::Query all(&c, "SELECT COUNT(*) FROM Textbausteine");
  EXPECT_EQ(test::joinedRows(all), QStringList({"4"}));

  // Nothing selected: no stream file.
  ASSERT_TRUE(exportTo(dir.file("leer.tbs"), exportDialog("2", "<alle>", "9")));
  EXPECT_FALSE(QFile::exists(dir.file("leer.tbs")));
  EXPECT_EQ(prompter.last().content, "Die Auswahl enthält keine Textbausteine; es wurde keine Datei gespeichert.");
}

// Modules of several collections in a format without collection numbers would all come back into one:
// the outcome says so and names the format that keeps them.
TEST_F(ModuleFiles, ExportOfAllCollectionsSaysWhereTheirNumbersAreLost) {
  add(1, "a", "A", "Deutsch");
  add(2, "a", "Andere", "Deutsch");
  klTextbausteine->SetSammlungen();
  const QString hinweis = "ihr Format speichert aber keine Sammlungsnummern";
  const struct {
    const char* datei;
    QString sammlung;
    bool gesagt;
  } faelle[] = {{"alle.tbs", "<alle>", true},   {"alle.csv", "<alle>", true},  {"alle.xlsx", "<alle>", true},
                {"alle.kltbs", "<alle>", false}, {"alle.dbf", "<alle>", false}, {"eine.tbs", "1", false}};
  // The hint appears only when modules of several collections go to a stream, CSV or workbook;
  // .kltbs and .dbf exports, and an export of one collection, give none.
  for (const auto& f : faelle) {
    ASSERT_TRUE(exportTo(dir.file(f.datei), exportDialog(f.sammlung))) << f.datei;
    EXPECT_EQ(prompter.last().content.contains(hinweis), f.gesagt) << f.datei << ": " << prompter.last().content.toStdString();
    EXPECT_EQ(prompter.last().content.contains("KLW-Textbausteindatei (*.kltbs)"), f.gesagt) << f.datei;
  }
}

TEST_F(ModuleFiles, ExportNeverOverwritesTheOpenDataFile) {
  add(1, "a", "A");
  // Choosing the open data file as the target must be refused before anything is written to it.
  prompter.modal(exportDialog()).file(klProg->AFileName).button(ui::mrOk);
  EXPECT_FALSE(klTextbausteine->ExportFile());
  EXPECT_TRUE(prompter.last().content.contains("geöffnete Datendatei"));
  // The data file is still encrypted and opens again with the password "pw", with its one module
  // intact.
  EXPECT_FALSE(test::isPlainSqlite(klProg->AFileName));  // still the encrypted data file
  reopen("pw");
  EXPECT_TRUE(klProg->DBOpen);
  EXPECT_EQ(count(), 1);
}

TEST_F(ModuleFiles, EncryptedSourcesAskForThePasswordAndAWrongOneChangesNothing) {
  const QString file = dir.file("geheim.kltbs");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file, "geheim", true));
    ASSERT_TRUE(c.exec("CREATE TABLE Textbausteine (ID INTEGER PRIMARY KEY, SammlungID INTEGER, KZ TEXT, Text TEXT,"
                       " Format TEXT, M BOOLEAN); INSERT INTO Textbausteine (SammlungID, KZ, Text, Format, M) "
                       "VALUES (5, 'g', 'geheimer Text', 'RTF', 1), (5, 'leer', '', '', 1)"));
  }
  add(1, "keep", "bleibt");
  // The wrong password fails the import, the message mentions "Kennwort", and the data file is
  // unchanged.
  prompter.modal(test::filePassword("falsch")).button(ui::mrOk);
  EXPECT_FALSE(klTextbausteine->ImportSQLite(file, -1, 0, ""));
  EXPECT_TRUE(prompter.last().content.contains("Kennwort"));
  EXPECT_EQ(count(), 1);

  prompter.modal(test::filePassword("geheim"));
  // With -1 the source's collection 5 is kept; "leer" is skipped for its empty text, the Format
  // column is taken and the marks are not.
  ASSERT_TRUE(klTextbausteine->ImportSQLite(file, -1, 0, ""));
  EXPECT_EQ(modules(), QStringList({"1|keep|bleibt||0", "5|g|geheimer Text||"}));
  EXPECT_EQ(scalar("SELECT Format FROM Textbausteine WHERE KZ='g'").toString(), "RTF");
  EXPECT_TRUE(scalar("SELECT M FROM Textbausteine WHERE KZ='g'").isNull());  // marks are not taken
}

TEST_F(ModuleFiles, UnusableSourcesAreNamedAndChangeNothing) {
  add(1, "keep", "bleibt");
  struct Case {
    const char* name;
    const char* sql;
    int sammlung;
  };
  // Each source is unusable in a different way; with 0 and no collection column no collection can
  // be chosen, while -1 and 1 show the other two cases fail on table or code alone.
  const std::vector<Case> cases = {
      {"no table", "CREATE TABLE Anderes (X TEXT)", -1},
      {"no code column", "CREATE TABLE Textbausteine (SammlungID INTEGER, Text TEXT)", 1},
      {"no collection column and none forced", "CREATE TABLE Textbausteine (KZ TEXT, Text TEXT)", 0},
  };
  int i = 0;
  for (const Case& c : cases) {
    const QString file = dir.file(QString("q%1.db").arg(i++));
    {
      db::Connection conn;
      ASSERT_TRUE(conn.open(file, {}, true));
      ASSERT_TRUE(conn.exec(c.sql));
    }
    prompter.button(ui::mrOk);
    EXPECT_FALSE(klTextbausteine->ImportSQLite(file, c.sammlung, 0, "")) << c.name;
    EXPECT_TRUE(prompter.last().content.contains("keine verwendbaren Textbausteine")) << c.name;
  }
  prompter.button(ui::mrOk);
  // A missing file is reported as "nicht gefunden" and, like the cases above, leaves the single
  // module in place.
  EXPECT_FALSE(klTextbausteine->ImportSQLite(dir.file("fehlt.kltbs"), 1, 0, ""));
  EXPECT_TRUE(prompter.last().content.contains("nicht gefunden"));
  EXPECT_EQ(modules(), QStringList({"1|keep|bleibt||0"}));
  // A source whose texts are all empty imports nothing and reports nothing.
  const QString leer = dir.file("leer.db");
  {
    db::Connection conn;
    ASSERT_TRUE(conn.open(leer, {}, true));
    ASSERT_TRUE(conn.exec("CREATE TABLE Textbausteine (SammlungID INTEGER, KZ TEXT, Text TEXT);"
                          "INSERT INTO Textbausteine VALUES (1, 'x', '')"));
  }
  // An import that finds only empty texts returns success without a message, so no OK is queued
  // for it.
  EXPECT_TRUE(klTextbausteine->ImportSQLite(leer, -1, 0, ""));
  EXPECT_EQ(count(), 1);
}

TEST_F(ModuleFiles, ImportDialogDeletesExactlyTheNamedCollection) {
  add(1, "eins", "bleibt");
  add(2, "alt", "wird gelöscht");
  add(3, "drei", "bleibt auch");
  const QString file = dir.file("neu.tbs");
  writeBytes(file, tbsOf({modul("neu", "Neuer Text", "Deutsch")}));

  // Deleting without a number is refused before anything happens.
  prompter.modal(importDialog("", "", true)).button(ui::mrOk);
  EXPECT_FALSE(klTextbausteine->ImportFile(file));
  EXPECT_TRUE(prompter.last().content.contains("Nummer der Bausteinsammlung"));
  EXPECT_EQ(count(), 3);

  // Collection 2 is replaced: "alt" is gone, "neu" takes area "Mathe", collections 1 and 3 are
  // untouched and collection 2 becomes the current one.
  ASSERT_TRUE(importFrom(file, importDialog("2", "Mathe", true)));
  EXPECT_EQ(modules(), QStringList({"1|eins|bleibt||0", "2|neu|Neuer Text|Mathe|0", "3|drei|bleibt auch||0"}));
  EXPECT_EQ(klTextbausteine->ASammlungID, 2);

  // A broken file after the delete choice keeps the collection as it was.
  writeBytes(file, QByteArray("\x06\x12" "Textbausteine - V1" "\x01\x06", 22));
  prompter.modal(importDialog("2", "", true)).button(ui::mrOk);
  EXPECT_FALSE(klTextbausteine->ImportFile(file));
  EXPECT_EQ(count(), 3);
}

TEST_F(ModuleFiles, CancelledOrUnnumberedImportsKeepLookupsWorking) {
  add(1, "a", "A eins");
  const QString file = dir.file("m.kltbs");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(file, {}, true));
    ASSERT_TRUE(c.exec("CREATE TABLE Textbausteine (SammlungID INTEGER, KZ TEXT, Text TEXT);"
                       "INSERT INTO Textbausteine VALUES (4, 'x', 'X vier')"));
  }
  klTextbausteine->ASammlungID = 1;
  // Cancelling the import dialog must leave the current collection and lookups by code as they
  // were.
  prompter.modal(test::cancelDialog);
  EXPECT_FALSE(klTextbausteine->ImportFile(file));
  EXPECT_EQ(klTextbausteine->ASammlungID, 1);
  EXPECT_EQ(klTextbausteine->GetTBText("a"), "A eins");

  // A module file offers an empty number and keeps its own collections.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(test::child<QLineEdit>(d, "eBausteinsammlungID")->text(), "");
    d.accept();
    return d.result();
  });
  prompter.button(ui::mrOk);
  ASSERT_TRUE(klTextbausteine->ImportFile(file));
  EXPECT_EQ(modules(), QStringList({"1|a|A eins||0", "4|x|X vier||"}));
  EXPECT_EQ(klTextbausteine->ASammlungID, 1);
  EXPECT_EQ(klTextbausteine->GetTBText("a"), "A eins");

  // With no current collection, an import without a number makes collection 1 the current one.
  klTextbausteine->ASammlungID = -1;
  ASSERT_TRUE(importFrom(file, importDialog("")));
  EXPECT_EQ(klTextbausteine->ASammlungID, 1);
}

}  // namespace

namespace {

using ModuleDialogs = test::TextbauFixture;

TEST_F(ModuleDialogs, ImportDialogOffersTheCurrentCollectionAndTheAreas) {
  add(3, "a", "A", "Deutsch");
  auto& tb = *klTextbausteine;
  struct Case {
    int current;
    QString file, nummer;
  };
  // The proposed number is the current collection, 1 when there is none, and empty for a module
  // file whatever case its extension has.
  for (const Case& c : {Case{3, "x.tbs", "3"}, Case{-1, "x.dbf", "1"}, Case{3, "x.KLTBS", ""}}) {
    tb.ASammlungID = c.current;
    tb.SetFachbereiche();
    prompter.modal([&](QDialog& d) {
      EXPECT_EQ(test::child<QLineEdit>(d, "eBausteinsammlungID")->text(), c.nummer) << c.file.toStdString();
      auto* bereich = test::child<QComboBox>(d, "cbFachbereich");
      EXPECT_EQ(bereich->currentText(), "<Angaben aus Datei übernehmen>");
      EXPECT_EQ(bereich->itemText(1), "Deutsch");
      EXPECT_TRUE(test::child<QLabel>(d, "lbDatei")->text().endsWith(c.file));
      d.reject();
      return d.result();
    });
    // None of these files exists; the dialog is rejected first, so the import fails and
    // ASammlungID stays as set.
    EXPECT_FALSE(tb.ImportFile(dir.file(c.file)));
    EXPECT_EQ(tb.ASammlungID, c.current);  // a cancelled import changes nothing
  }
}

TEST_F(ModuleDialogs, ExportDialogListsCollectionsAndProposesAFileName) {
  add(2, "a", "A", "Deutsch");
  add(5, "b", "B", "Mathe");
  auto& tb = *klTextbausteine;
  tb.ASammlungID = 5;
  tb.SetSammlungen();
  tb.SetFachbereiche();
  tb.ABereich = "Mathe";
  prompter.modal([](QDialog& d) {
    auto* sammlung = test::child<QComboBox>(d, "cbSammlung");
    QStringList items;
    for (int i = 0; i < sammlung->count(); ++i) items << sammlung->itemText(i);
    // "<alle>" leads the list; 1 is listed although this test adds no module to it.
    EXPECT_EQ(items, QStringList({"<alle>", "1", "2", "5"}));
    EXPECT_EQ(sammlung->currentText(), "5");
    EXPECT_EQ(test::child<QComboBox>(d, "cbFachbereich")->currentText(), "Mathe");
    EXPECT_EQ(test::child<QComboBox>(d, "cbWertung")->currentText(), "<alle>");
    test::child<QPushButton>(d, "btnSpeichern")->click();
    return d.result();
  });
  // An empty file name stands for the cancelled save dialog; the export then fails and the area
  // chosen before stays.
  prompter.file(QString());  // the save dialog is cancelled
  EXPECT_FALSE(tb.ExportFile());
  const ui::Shown save = prompter.last();
  EXPECT_EQ(save.kind, "save");
  // The proposed name carries the current collection 5, and the file filter also offers workbooks.
  EXPECT_TRUE(save.content.endsWith("|KLW_Textbausteine-5.kltbs"));
  EXPECT_TRUE(save.instruction.contains("Exceldatei (*.xlsx)"));
  EXPECT_EQ(tb.ABereich, "Mathe");
}

}  // namespace
