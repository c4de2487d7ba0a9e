#pragma once
// Small text routines every part of the program calls: numbered tokens of a delimited text, list
// joining, gender words, number texts, fonts stored as text; plus the program-wide empty-field marks
// of report-card printing.
#include <QChar>
#include <QColor>
#include <QFont>
#include <QString>
#include <QtGlobal>

// ---- Empty-field marks, one set for the whole process. Set from the data file at every open and by
// the options window; read by report-card merging and the previews.

// When true, an empty grade field prints as LeerfelderNoten and an empty text field as LeerfelderText.
extern bool EntwertungLeerfelder;
extern QString LeerfelderNoten;  // "---"
extern QString LeerfelderText;   // "- kein Eintrag -"
// General mark, edited in the options window; printing does not use it.
extern QString Leerfelder;  // "-/-"
// When true, a non-empty text field prints as the text, one blank and Textendezeichen.
extern bool TextendeMarkieren;
extern QString Textendezeichen;  // "•/•"

// ---- Tokens and lists. Positions and token numbers count from 1; nothing is trimmed.

// Token ANr of AText split at ASeparator; empty for ANr 0, an empty text or too few tokens.
// "a,b," has three tokens, the last one empty.
QString GetToken(const QString& AText, QChar ASeparator, quint8 ANr);
// 0 for the empty text, otherwise the number of separators plus one (at most 255).
quint8 GetTokenCount(const QString& AText, QChar ASeparator);
// AList + ASeparator + APrefix + AItem; AList alone when AItem is empty, APrefix + AItem when AList is.
QString AddStrSep(const QString& AList, const QString& AItem, const QString& ASeparator,
                  const QString& APrefix = QString());
// AItem + ASeparator + AList; AList alone when AItem is empty, AItem when AList is.
QString InsertStrSep(const QString& AList, const QString& AItem, const QString& ASeparator);

// ---- Gender

// The form a pupil's gender chooses from a pair of words such as "Schüler/Schülerin": the male for "M",
// the female for "W" (any case), both for "D", none or anything else. Every place that chooses words by
// gender follows this one rule.
enum class TGeschlechtsform { Maennlich, Weiblich, Beide };
TGeschlechtsform GeschlechtsForm(const QString& AGeschlecht);
// Picks the word of such a pair by GeschlechtsForm: token 1 or 2, or the whole text for both; a text
// without the separator is returned unchanged.
QString GetGeschlechtText(const QString& AText, const QString& AGeschlecht, QChar ASeparator = QLatin1Char('/'));
// Reads a free-form gender entry of an outside file as "M", "W" or "D" ("d", "divers"); everything
// else that is not clearly male is "W".
QString GeschlechtToMW(const QString& AText);

// ---- Number texts

// ADefault when AValue is 0, otherwise the decimal text.
QString IntToStrDef(int AValue, const QString& ADefault);
// ADefault when AValue < AMin, otherwise the decimal text.
QString IntToStrMin(int AValue, int AMin, const QString& ADefault);
// "1 " + ASingular for one, otherwise the count, one blank and APlural ("0  Seiten" for " Seiten").
QString CountText(int ACount, const QString& ASingular, const QString& APlural);

// ---- Fonts stored as text

// A font as the program stores it: QFont has neither a colour nor a character set, so both travel
// beside it. The colour keeps the stored number (0x00BBGGRR, negative for a system colour) so that a
// stored text reads back unchanged.
struct KLFont {
  QFont font;
  qint32 color = 0;    // black
  quint8 charset = 1;  // the default character set

  KLFont() = default;
  // Implicit on purpose: a plain QFont is a black font of the default character set.
  KLFont(const QFont& AFont, qint32 AColor = 0, quint8 ACharset = 1)
      : font(AFont), color(AColor), charset(ACharset) {}

  // The colour as a QColor; invalid for a system colour (take it from the palette then).
  QColor qColor() const;
  void setQColor(const QColor& AColor);

  bool operator==(const KLFont& other) const = default;
};

// "Name,Zeichensatz,Farbe,Größe,Stil" without blanks, style bits: bold 1, italic 2, underline 4,
// strike-out 8. Example: "Arial,1,0,12,1".
QString FontToStr(const KLFont& AFont);
// Sets AFont from such a text. A field is applied only when the comma that ends it is present (the
// style is whatever follows the fourth comma); empty or unreadable fields keep the current value.
void StrToFont(const QString& AText, KLFont& AFont);

// ---- Misc

// True when AText holds a word-processor document rather than plain text.
bool IsRTFText(const QString& AText);
// The name of the running operating system, "Unbekannte Windows-Version" when it cannot be told.
QString GetWindowsVersionName();
