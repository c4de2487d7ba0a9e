/*
 * Tests the DBF table reader and writer and the code page conversions they use. writeSample writes
 * three records over kFields, which includes a memo field, and the tests read them back. They also
 * check that overlong text is cut, that numbers that do not fit are refused, and that a table is
 * replaced only on close. Hand-built and broken headers check that the reader refuses bad layouts
 * with an error text. A seeded loop of damaged copies checks that reading them never crashes.
 */
#include <gtest/gtest.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include "platform/files/Codepages.h"
#include "platform/files/Dbf.h"
#include "tests/support/Damage.h"
#include "tests/support/TempDir.h"

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

// Fachbereich has eleven letters and is stored cut to ten.
const QList<files::DbfField> kFields = {{"M", 'L', 1, 0},           {"Nummer", 'N', 6, 0},
                                        {"Betrag", 'N', 8, 2},      {"Name", 'C', 12, 0},
                                        {"Geburtstag", 'D', 8, 0},  {"Fachbereich", 'C', 30, 0},
                                        {"Text", 'M', 10, 0}};

// A table of three records, the second with a long memo, the third deleted-free but empty.
void writeSample(const QString& path) {
  files::DbfWriter w;
  ASSERT_TRUE(w.create(path, kFields));
  ASSERT_TRUE(w.append({true, 42, 3.5, "Müller", QDate(2015, 3, 9), "Sozialverhalten", "Grüße\r\naus Köln"}));
  ASSERT_TRUE(w.append({false, -7, QVariant(), "Ähm ß", QDate(), "", QString(2000, QChar(u'ö'))}));
  ASSERT_TRUE(w.append({QVariant(), QVariant(), QVariant(), "", QDate(), "", ""}));
  ASSERT_TRUE(w.close());
}

}  // namespace

TEST(Codepages, GermanLettersRoundTripAndUnknownOnesBecomeQuestionMarks) {
  const QString german = QStringLiteral("ÄÖÜäöüß é");
  // German letters map to single bytes and back. A character without a place in code page 850
  // becomes a question mark.
  EXPECT_EQ(files::toCp850(german), QByteArray("\x8E\x99\x9A\x84\x94\x81\xE1 \x82"));
  EXPECT_EQ(files::fromCp850(files::toCp850(german)), german);
  EXPECT_EQ(files::toCp1252(QStringLiteral("€ä’")), QByteArray("\x80\xE4\x92"));
  EXPECT_EQ(files::fromCp1252(QByteArray("\x80\xE4\x92")), QStringLiteral("€ä’"));
  EXPECT_EQ(files::toCp850(QStringLiteral("€")), QByteArray("?"));
}

TEST(Dbf, WrittenTableReadsBackWithMemoUmlautsAndCutNames) {
  test::TempDir dir;
  const QString path = dir.file("tabelle.dbf");
  writeSample(path);
  ASSERT_TRUE(QFile::exists(dir.file("tabelle.dbt")));
  const QByteArray bytes = readAll(path);
  EXPECT_EQ(quint8(bytes.at(0)), 0x8B);  // level IV with memo
  EXPECT_EQ(quint8(bytes.at(29)), 0x10);  // language driver of code page 850

  files::DbfReader r;
  ASSERT_TRUE(r.open(path)) << r.error().toStdString();
  ASSERT_EQ(r.recordCount(), 3);
  ASSERT_EQ(r.fields().size(), 7);
  // The eleven-letter name comes back cut to ten, and fieldIndex finds it regardless of case.
  EXPECT_EQ(r.fields().at(5).name, "Fachbereic");
  EXPECT_EQ(r.fieldIndex("FACHBEREIC"), 5);
  QVariantList v;
  // deleted starts true, so the read must actively report the record as not deleted.
  bool deleted = true;
  ASSERT_TRUE(r.read(0, v, &deleted));
  EXPECT_FALSE(deleted);
  EXPECT_EQ(v.at(0).toBool(), true);
  EXPECT_EQ(v.at(1).toLongLong(), 42);
  EXPECT_DOUBLE_EQ(v.at(2).toDouble(), 3.5);
  EXPECT_EQ(v.at(3).toString(), "Müller");
  EXPECT_EQ(v.at(4).toDate(), QDate(2015, 3, 9));
  EXPECT_EQ(v.at(5).toString(), "Sozialverhalten");
  // The memo keeps its CRLF line break and its umlauts.
  EXPECT_EQ(v.at(6).toString(), "Grüße\r\naus Köln");
  ASSERT_TRUE(r.read(1, v));
  EXPECT_EQ(v.at(1).toLongLong(), -7);
  EXPECT_TRUE(v.at(2).isNull());
  EXPECT_EQ(v.at(3).toString(), "Ähm ß");
  EXPECT_FALSE(v.at(4).toDate().isValid());
  // A memo of 2000 characters reads back whole.
  EXPECT_EQ(v.at(6).toString(), QString(2000, QChar(u'ö')));
  ASSERT_TRUE(r.read(2, v));
  // The empty record reads back its logical field as null and its memo as empty text.
  EXPECT_TRUE(v.at(0).isNull());
  EXPECT_EQ(v.at(6).toString(), "");
  // Index 3 is past the last of the three records.
  EXPECT_FALSE(r.read(3, v));
}

TEST(Dbf, LongTextsAreCutAndNumbersThatDoNotFitAreRefused) {
  test::TempDir dir;
  files::DbfWriter w;
  ASSERT_TRUE(w.create(dir.file("k.dbf"), {{"KZ", 'C', 5, 0}, {"N", 'N', 3, 0}}));
  // Text longer than its width is cut without error, and 999 fits a numeric field of width 3.
  EXPECT_TRUE(w.append({"ABCDEFGH", 999}));
  // 1000 needs four digits, so the record is refused with an error text and is not written.
  EXPECT_FALSE(w.append({"X", 1000}));
  EXPECT_FALSE(w.error().isEmpty());
  ASSERT_TRUE(w.close());
  files::DbfReader r;
  ASSERT_TRUE(r.open(dir.file("k.dbf")));
  ASSERT_EQ(r.recordCount(), 1);  // the refused record was not written
  QVariantList v;
  ASSERT_TRUE(r.read(0, v));
  EXPECT_EQ(v.at(0).toString(), "ABCDE");
}

TEST(Dbf, ATableIsReplacedOnlyWhenItIsClosed) {
  test::TempDir dir;
  const QString path = dir.file("tabelle.dbf");
  writeSample(path);
  const QByteArray table = readAll(path), memo = readAll(dir.file("tabelle.dbt"));
  // Lists the hidden entries that the writer places beside the table while it works.
  const auto hidden = [&dir] { return QDir(dir.path()).entryList({".*"}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden); };
  {
    files::DbfWriter w;
    ASSERT_TRUE(w.create(path, kFields));
    ASSERT_TRUE(w.append({true, 1, 1.0, "Neu", QDate(2020, 1, 1), "", "Ein neuer Text"}));
    // Killed now, the old table and memo would be found as they were.
    EXPECT_EQ(readAll(path), table);
    EXPECT_EQ(readAll(dir.file("tabelle.dbt")), memo);
    // While writing, the originals are untouched and two hidden entries lie beside them.
    EXPECT_EQ(hidden().size(), 2);
  }
  // Dropped without close(): nothing replaced, nothing left beside.
  EXPECT_EQ(readAll(path), table);
  EXPECT_EQ(readAll(dir.file("tabelle.dbt")), memo);
  // Destruction without close removes the hidden entries.
  EXPECT_EQ(hidden(), QStringList());

  files::DbfWriter w;
  ASSERT_TRUE(w.create(path, kFields));
  ASSERT_TRUE(w.append({true, 1, 1.0, "Neu", QDate(2020, 1, 1), "", "Ein neuer Text"}));
  ASSERT_TRUE(w.close());
  EXPECT_EQ(hidden(), QStringList());
  files::DbfReader r;
  ASSERT_TRUE(r.open(path)) << r.error().toStdString();
  ASSERT_EQ(r.recordCount(), 1);
  QVariantList v;
  ASSERT_TRUE(r.read(0, v));
  EXPECT_EQ(v.at(6).toString(), "Ein neuer Text");
}

TEST(Dbf, LevelThreeMemoEndsAtItsMark) {
  test::TempDir dir;
  // Built by hand: one memo field, block 1 of the memo file holds "Hallo" and the end mark.
  QByteArray head(32, '\0');
  head[0] = char(0x83);
  head[4] = 1;
  // Header length 65 is the 32-byte head, one 32-byte field descriptor and the end mark. Record
  // length 11 is the flag byte plus the 10-byte memo field.
  head[8] = char(32 + 32 + 1);
  head[10] = 11;
  QByteArray field(32, '\0');
  field.replace(0, 4, "TEXT");
  field[11] = 'M';
  field[16] = 10;
  // After the field list's end mark, the record is the flag byte followed by the block number 1,
  // right-aligned in ten characters.
  writeAll(dir.file("alt.dbf"), head + field + "\r" + " " + QByteArray("         1") + "\x1A");
  QByteArray memo(512, '\0');
  // The 512 zero bytes fill block 0, so Hallo starts at block 1. The read stops at the mark, so
  // the marks are not part of the text.
  memo += "Hallo\x1A\x1A";
  writeAll(dir.file("alt.dbt"), memo);
  files::DbfReader r;
  ASSERT_TRUE(r.open(dir.file("alt.dbf"))) << r.error().toStdString();
  QVariantList v;
  ASSERT_TRUE(r.read(0, v)) << r.error().toStdString();
  EXPECT_EQ(v.at(0).toString(), "Hallo");
}

TEST(Dbf, BrokenHeadersAreRefusedWithAReason) {
  test::TempDir dir;
  const QString path = dir.file("t.dbf");
  writeSample(path);
  const QByteArray good = readAll(path);
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> breakIt;
  };
  const std::vector<Case> cases = {
      {"too short", [](QByteArray& b) { b.truncate(20); }},
      {"header length past the end", [](QByteArray& b) { b[8] = char(0xFF); b[9] = char(0x7F); }},
      {"record length smaller than the fields", [](QByteArray& b) { b[10] = 5; b[11] = 0; }},
      {"record count past the end", [](QByteArray& b) { b[4] = char(0xFF); b[5] = char(0xFF); b[6] = char(0xFF); }},
      {"field list without its end mark", [](QByteArray& b) { b[32 + 7 * 32] = 'X'; }},
      {"field of length zero", [](QByteArray& b) { b[32 + 16] = 0; }},
      {"header length ending inside the field list", [](QByteArray& b) { b[8] = char(32 + 3 * 32); b[9] = 0; }},
      {"record length far past the end", [](QByteArray& b) { b[10] = char(0xFF); b[11] = char(0xFF); }},
      {"header length below the first field", [](QByteArray& b) { b[8] = 10; b[9] = 0; }},
  };
  // Each case starts from the good bytes and breaks only one thing.
  for (const Case& c : cases) {
    QByteArray bytes = good;
    c.breakIt(bytes);
    writeAll(path, bytes);
    files::DbfReader r;
    EXPECT_FALSE(r.open(path)) << c.name;
    EXPECT_FALSE(r.error().isEmpty()) << c.name;
  }
  // A missing memo file.
  writeAll(path, good);
  // The table still names a memo field, so the open fails when the memo file is gone.
  QFile::remove(dir.file("t.dbt"));
  files::DbfReader r;
  EXPECT_FALSE(r.open(path));
  EXPECT_TRUE(r.error().contains("Memodatei"));
}

// Many damaged copies of a good table and its memo file: reading never crashes and never takes more
// than the files hold.
TEST(Dbf, DamagedFilesNeverCrashTheReader) {
  test::TempDir dir;
  const QString path = dir.file("f.dbf");
  writeSample(path);
  const QByteArray table = readAll(path);
  const QByteArray memo = readAll(dir.file("f.dbt"));
  QRandomGenerator rng(1414);
  for (int round = 0; round < 400; ++round) {
    QByteArray t = table;
    QByteArray m = memo;
    // Every third round damages the memo copy and the other rounds damage the table copy. The
    // fixed seed makes the rounds the same on each run.
    test::damage(round % 3 == 0 ? m : t, rng, round, 7);
    writeAll(path, t);
    writeAll(dir.file("f.dbt"), m);
    files::DbfReader r;
    if (!r.open(path)) continue;
    QVariantList v;
    // Read results are not checked; the test only requires getting through every record without a
    // crash.
    for (int i = 0; i < r.recordCount(); ++i) r.read(i, v);
  }
  SUCCEED();
}
