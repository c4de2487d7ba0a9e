/*
 * Checks Windows-1252 decoding and how IniFile reads text and files: case-insensitive lookup,
 * trimmed and unquoted values, comment lines, defaults for missing or unparsable values, and the
 * encoding chosen by a UTF-8 byte-order mark.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "platform/sys/IniFile.h"
#include "tests/support/TempDir.h"

TEST(Windows1252, DecodesTheUpperHalfAndTheSpecialRange) {
  // Bytes 0x80–0x9F map to characters such as € and „, except 0x81, which has no mapping and
  // passes through as U+0081.
  const QByteArray bytes("\x80\x84\x93\x96\x8A\x9F\xE4\xF6\xFC\xC4\xDF\x81 a", 14);
  EXPECT_EQ(sys::decodeWindows1252(bytes), QStringLiteral("€„“–ŠŸäöüÄß\u0081 a"));
  EXPECT_EQ(sys::decodeWindows1252(QByteArray()), QString());
}

TEST(IniFile, ReadsSectionsAndKeysTheWindowsWay) {
  sys::IniFile ini;
  // The key before any section belongs to none, the ';' line is a comment, the duplicate Zahl
  // yields the first value 12, and the second [schule] header does not override Name.
  ini.setText(QStringLiteral("vorher=1\r\n[Schule]\r\n Name = \"Schule am See\" \r\n; Kommentar=x\r\nZahl=12\r\n"
                             "Zahl=13\r\nDatum=5.3.2021\r\nFalsch=31.02.2021\r\nOhneWert\r\n[schule]\r\nName=zweite\r\n"));
  EXPECT_TRUE(ini.hasSection("SCHULE"));
  EXPECT_FALSE(ini.hasSection("Kommentar"));
  EXPECT_EQ(ini.readString("SCHULE", "name"), "Schule am See");
  EXPECT_EQ(ini.readString("Schule", "Kommentar", "d"), "d");
  EXPECT_EQ(ini.readString("Schule", "vorher", "d"), "d");
  EXPECT_EQ(ini.readInteger("Schule", "Zahl", 0), 12);
  EXPECT_EQ(ini.readInteger("Schule", "Name", -1), -1);
  EXPECT_EQ(ini.readDate("Schule", "Datum"), QDate(2021, 3, 5));
  EXPECT_FALSE(ini.readDate("Schule", "Falsch").isValid());
  EXPECT_EQ(ini.readDate("Schule", "fehlt", QDate(2000, 1, 1)), QDate(2000, 1, 1));
  EXPECT_EQ(ini.sectionLines("schule").size(), 6);
}

TEST(IniFile, LoadsWindows1252OrUtf8WithMark) {
  test::TempDir dir;
  const auto write = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return dir.file(name);
  };
  sys::IniFile ini;
  // Without a byte-order mark the bytes are read as Windows-1252, so 0xF6 becomes ö and 0x80
  // becomes €.
  ASSERT_TRUE(ini.load(write("a.ini", "[S]\r\nOrt=G\xF6ttingen \x80\r\n")));
  EXPECT_EQ(ini.readString("S", "Ort"), QStringLiteral("Göttingen €"));
  ASSERT_TRUE(ini.load(write("b.ini", "\xEF\xBB\xBF[S]\nOrt=G\xC3\xB6ttingen\n")));
  EXPECT_EQ(ini.readString("S", "Ort"), QStringLiteral("Göttingen"));
  // A failed load returns false and empties the object, so section S from b.ini is gone.
  EXPECT_FALSE(ini.load(dir.file("fehlt.ini")));
  EXPECT_FALSE(ini.hasSection("S"));
}
