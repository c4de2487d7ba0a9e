/*
 * Checks the core system helpers through their results: token splitting and counting, lists joined
 * with separators, picking a gender word and reading free-form gender entries, number texts, the
 * comma-separated font record, RTF detection and the default empty-field marks. Each test loops
 * over a table of inputs and expected outputs, and SCOPED_TRACE names the failing row. No test
 * here writes any global, so the empty-field defaults are read at their initial values.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/KLSystem.h"

// Readable failure messages for texts.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Tokens count from 1, and 0 or a number past the last token gives an empty text. Spaces are kept,
// so token 2 of "a, b" is " b". A trailing separator or two adjacent ones yield an empty token,
// not the next one.
TEST(KLSystemTokens, GetTokenSplitsWithoutTrimming) {
  struct Case {
    QString text;
    char sep;
    // quint8 caps the asked-for token number at 255.
    quint8 nr;
    QString expected;
  };
  const Case cases[] = {
      {"a,b,c", ',', 3, "c"},      {"a,b,c", ',', 4, ""},         {"a,b,c", ',', 0, ""},
      {"a,b,", ',', 3, ""},        {"a,b,", ',', 2, "b"},         {"a, b", ',', 2, " b"},
      {"Klasse", ',', 1, "Klasse"}, {"Klasse", ',', 2, ""},       {"", ',', 1, ""},
      {"EN,FR", ',', 2, "FR"},     {"Gruppe.Name", '.', 1, "Gruppe"}, {"a,,b", ',', 2, ""},
      {"M;Mathematik;12", ';', 3, "12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString() + " #" + std::to_string(c.nr));
    EXPECT_EQ(GetToken(c.text, QLatin1Char(c.sep), c.nr), c.expected);
  }
}

// The count is separators plus one for any non-empty text, so "," gives 2 and "a,b," gives 3, but
// empty text gives 0 rather than 1.
TEST(KLSystemTokens, GetTokenCountCountsSeparators) {
  const std::pair<QString, quint8> cases[] = {{"", 0}, {"abc", 1}, {"a,b,", 3}, {"a,,b", 3}, {",", 2}, {"a,b,c", 3}};
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(GetTokenCount(text, QLatin1Char(',')), expected);
  }
}

// A first token of 270 characters, in a text of more than 295, must split exactly like a short
// one: three tokens, and token 4 is a null QString.
TEST(KLSystemTokens, LongTextSplitsLikeAShortOne) {
  const QString first(270, QLatin1Char('x'));
  const QString text = first + QStringLiteral(",zweites,") + QString(20, QLatin1Char('y'));
  ASSERT_GT(text.size(), 295);
  EXPECT_EQ(GetTokenCount(text, QLatin1Char(',')), 3);
  EXPECT_EQ(GetToken(text, QLatin1Char(','), 1), first);
  EXPECT_EQ(GetToken(text, QLatin1Char(','), 2), QStringLiteral("zweites"));
  EXPECT_EQ(GetToken(text, QLatin1Char(','), 3), QString(20, QLatin1Char('y')));
  EXPECT_EQ(GetToken(text, QLatin1Char(','), 4), QString());
}

// With 300 tokens the count stops at 255, the largest quint8. Token 255 is still reachable and
// holds "255".
TEST(KLSystemTokens, MoreThan255TokensStayAtTheLargestCount) {
  QStringList parts;
  for (int i = 1; i <= 300; ++i) parts << QString::number(i);
  const QString text = parts.join(QLatin1Char(','));
  EXPECT_EQ(GetTokenCount(text, QLatin1Char(',')), 255);
  EXPECT_EQ(GetToken(text, QLatin1Char(','), 255), QStringLiteral("255"));
}

// AddStrSep appends the item after sep with the prefix in front of it, and gives prefix plus item
// on an empty list ("Fax 456"). InsertStrSep puts the item first and never adds the prefix. An
// empty item leaves the list unchanged in both.
TEST(KLSystemLists, AddStrSepAndInsertStrSep) {
  struct Case {
    QString list, item, sep, prefix, added, inserted;
  };
  const Case cases[] = {
      {"", "Müller", ", ", "", "Müller", "Müller"},
      {"Tel. 123", "456", ", ", "Fax ", "Tel. 123, Fax 456", "456, Tel. 123"},
      {"Tel. 123", "", ", ", "Fax ", "Tel. 123", "Tel. 123"},
      {"", "456", ", ", "Fax ", "Fax 456", "456"},
      {"Anna", "Ben", " und ", "", "Anna und Ben", "Ben und Anna"},
      {"", "", "\n", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.list + "|" + c.item).toStdString());
    EXPECT_EQ(AddStrSep(c.list, c.item, c.sep, c.prefix), c.added);
    EXPECT_EQ(InsertStrSep(c.list, c.item, c.sep), c.inserted);
  }
}

// The word pair is split at the separator. W or w picks the second word, and M, also with trailing
// space, picks the first. Any other code returns the whole pair, and so does a text without a
// separator.
TEST(KLSystemGender, GetGeschlechtTextPicksTheWord) {
  const std::pair<QString, QString> cases[] = {
      {"w", "Schülerin"}, {"W", "Schülerin"}, {"M", "Schüler"}, {"m ", "Schüler"},
      // divers, none or unknown: both words, never silently one
      {"D", "Schüler/Schülerin"}, {"d", "Schüler/Schülerin"}, {"", "Schüler/Schülerin"},
      {"x", "Schüler/Schülerin"}, {"weiblich", "Schüler/Schülerin"},
  };
  for (const auto& [code, expected] : cases) {
    SCOPED_TRACE(code.toStdString());
    EXPECT_EQ(GetGeschlechtText(QStringLiteral("Schüler/Schülerin"), code, QLatin1Char('/')), expected);
    EXPECT_EQ(GetGeschlechtText(QStringLiteral("Klasse"), code, QLatin1Char('/')), QStringLiteral("Klasse"));
  }
}

TEST(KLSystemGender, GeschlechtToMWReadsFreeFormEntries) {
  const std::pair<QString, QString> cases[] = {
      {" junge ", "M"}, {"m", "M"},        {"Mann", "M"},    {"\tkerl\r\n", "M"}, {"bo>", "M"},
      {"Er", "M"},      {"1", "M"},        {"+", "M"},       {"adam", "M"},       {"männlich", "M"},
      {"Männlich", "M"}, {"J", "M"},       {"MÄNNLICH", "W"}, {"weiblich", "W"},   {"", "W"},
      {"w", "W"},       {"2", "W"},        {"Junge Frau", "W"}, {"m\u00A0", "W"},
      {"D", "D"},       {"d", "D"},        {" Divers ", "D"}, {"dd", "W"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(GeschlechtToMW(text), expected);
  }
}

// IntToStrDef swaps only 0 for the default and keeps negatives. IntToStrMin gives the default for
// any value below the minimum, e.g. -5 below -2 gives "?".
TEST(KLSystemNumbers, NumberTexts) {
  EXPECT_EQ(IntToStrDef(0, QStringLiteral("-")), QStringLiteral("-"));
  EXPECT_EQ(IntToStrDef(-4, QStringLiteral("-")), QStringLiteral("-4"));
  EXPECT_EQ(IntToStrMin(0, 1, QString()), QString());
  EXPECT_EQ(IntToStrMin(3, 1, QString()), QStringLiteral("3"));
  EXPECT_EQ(IntToStrMin(-5, -2, QStringLiteral("?")), QStringLiteral("?"));

  struct Case {
    int count;
    QString singular, plural, expected;
  };
  // The count, a space, then the singular for exactly 1 and the plural otherwise, including 0 and
  // -1. A word with its own leading space therefore yields two spaces.
  const Case cases[] = {
      {1, "Schüler", "Schüler", "1 Schüler"},
      {12, "Schüler", "Schüler", "12 Schüler"},
      {0, " Seite", " Seiten", "0  Seiten"},
      {1, " Seite", " Seiten", "1  Seite"},
      {-1, "Tag", "Tage", "-1 Tage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(CountText(c.count, c.singular, c.plural), c.expected);
  }
}

// The record reads family, character set, colour, point size and style bits. The KLFont arguments
// are font, colour, character set, which is why colour 0 and set 1 come out as "Arial,1,0,12,1".
TEST(KLSystemFont, FontToStrAndBack) {
  QFont arial(QStringLiteral("Arial"), 12);
  arial.setBold(true);
  const KLFont font(arial, 0, 1);
  const QString text = FontToStr(font);
  EXPECT_EQ(text, QStringLiteral("Arial,1,0,12,1"));

  // The target starts as italic Courier 8 with other numbers. StrToFont must replace every field,
  // and style 1 must clear the italic, not just add bold.
  KLFont restored(QFont(QStringLiteral("Courier"), 8), 255, 0);
  restored.font.setItalic(true);
  StrToFont(text, restored);
  EXPECT_EQ(restored.font.family(), QStringLiteral("Arial"));
  EXPECT_EQ(restored.font.pointSize(), 12);
  EXPECT_TRUE(restored.font.bold());
  EXPECT_FALSE(restored.font.italic());
  EXPECT_EQ(restored.charset, 1);
  EXPECT_EQ(restored.color, 0);
  EXPECT_EQ(FontToStr(restored), text);
}

// Style 14 sets italic, underline and strike-out with the bold bit clear. The negative colour is
// stored unchanged and has no valid QColor, yet still writes back to the same text.
TEST(KLSystemFont, StyleBitsAndSystemColourRoundTrip) {
  const QString text = QStringLiteral("Liberation Serif,0,-16777201,10,14");
  KLFont font;
  StrToFont(text, font);
  EXPECT_FALSE(font.font.bold());
  EXPECT_TRUE(font.font.italic());
  EXPECT_TRUE(font.font.underline());
  EXPECT_TRUE(font.font.strikeOut());
  EXPECT_EQ(font.color, -16777201);
  EXPECT_FALSE(font.qColor().isValid());
  EXPECT_EQ(FontToStr(font), text);
}

// A field is applied only when a comma follows it, while the last style field applies when not
// empty. Fields are trimmed. An empty or unreadable field keeps the old value, as do a character
// set of 300 and a size of 0.
TEST(KLSystemFont, StrToFontAppliesOnlyCompleteFields) {
  struct Case {
    QString text;
    QString family;
    int charset, color, size;
    bool bold;
  };
  // Starting point of every case: Courier, character set 0, colour 255, 8 points, bold.
  const Case cases[] = {
      {"Arial,1,16711680,12", "Arial", 1, 16711680, 8, true},  // no fourth comma: size not applied
      {"Arial,1,16711680,12,", "Arial", 1, 16711680, 12, true},  // empty style keeps bold
      {"Arial,1", "Arial", 0, 255, 8, true},
      {"Arial", "Courier", 0, 255, 8, true},
      {"", "Courier", 0, 255, 8, true},
      {",,,,0", "Courier", 0, 255, 8, false},
      {" Arial , 2 , 3 , 14 , 0 ", "Arial", 2, 3, 14, false},
      {"Arial,x,rot,groß,fett", "Arial", 0, 255, 8, true},  // unreadable numbers keep the old values
      {"Arial,300,1,0,1", "Arial", 0, 1, 8, true},          // no character set 300, no size 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    // Each row starts from a fresh bold Courier 8, so no row sees the previous row's result.
    QFont courier(QStringLiteral("Courier"), 8);
    courier.setBold(true);
    KLFont font(courier, 255, 0);
    StrToFont(c.text, font);
    EXPECT_EQ(font.font.family(), c.family);
    EXPECT_EQ(font.charset, c.charset);
    EXPECT_EQ(font.color, c.color);
    EXPECT_EQ(font.font.pointSize(), c.size);
    EXPECT_EQ(font.font.bold(), c.bold);
  }
}

// The colour number is ordered blue, green, red from high to low byte: pure blue gives 0xFF0000,
// and 0x0000FF reads back as red.
TEST(KLSystemFont, ColourNumberIsBlueGreenRed) {
  KLFont font;
  font.setQColor(QColor(0, 0, 255));
  EXPECT_EQ(font.color, 0xFF0000);
  font.color = 0x0000FF;
  EXPECT_EQ(font.qColor(), QColor(255, 0, 0));
}

// A text counts as RTF when it starts with "{\rtf1" or contains the WPTools_Format tag anywhere;
// "{\rtf2" is rejected.
TEST(KLSystemMisc, IsRTFText) {
  const std::pair<QString, bool> cases[] = {
      {"{\\rtf1\\ansi Hallo}", true},
      {"Vorspann <!WPTools_Format V=800/> Text", true},
      {"Nur Text", false},
      {"", false},
      {"{\\rtf2", false},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.toStdString());
    EXPECT_EQ(IsRTFText(text), expected);
  }
}

TEST(KLSystemMisc, OperatingSystemNameIsNeverEmpty) { EXPECT_FALSE(GetWindowsVersionName().isEmpty()); }

TEST(KLSystemMisc, EmptyFieldMarkDefaults) {
  EXPECT_TRUE(EntwertungLeerfelder);
  EXPECT_EQ(LeerfelderNoten, QStringLiteral("---"));
  EXPECT_EQ(LeerfelderText, QStringLiteral("- kein Eintrag -"));
  EXPECT_EQ(Leerfelder, QStringLiteral("-/-"));
  EXPECT_FALSE(TextendeMarkieren);
  EXPECT_EQ(Textendezeichen, QStringLiteral("•/•"));
}

}  // namespace
