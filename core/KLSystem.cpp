/*
 * String and value helpers shared across the program: tokens in separated lists, list building,
 * gender-dependent texts and colours, number texts, the comma-separated font format, and a few
 * checks. Stored texts get only blanks and control characters trimmed and only ASCII letters
 * folded, so umlauts and the no-break space stay.
 */
#include "core/KLSystem.h"
#include "core/KLGeschlechtFarbe.h"

#include <QSysInfo>
#include <limits>

bool EntwertungLeerfelder = true;
// Default texts for empty fields, program-wide and changeable at run time.
QString LeerfelderNoten = QStringLiteral("---");
QString LeerfelderText = QStringLiteral("- kein Eintrag -");
QString Leerfelder = QStringLiteral("-/-");
bool TextendeMarkieren = false;
QString Textendezeichen = QStringLiteral("•/•");

namespace {

// Trims blanks and control characters only, as the stored texts expect; a no-break space stays.
QString trimControls(const QString& s) {
  qsizetype begin = 0;
  qsizetype end = s.size();
  while (begin < end && s.at(begin).unicode() <= u' ') ++begin;
  while (end > begin && s.at(end - 1).unicode() <= u' ') --end;
  return s.mid(begin, end - begin);
}

// Folds only A-Z (or a-z); umlauts and other letters stay as they are.
QString foldAscii(const QString& s, bool toUpper) {
  QString r = s;
  for (QChar& c : r) {
    const char16_t u = c.unicode();
    if (toUpper && u >= u'a' && u <= u'z') c = QChar(u - (u'a' - u'A'));
    if (!toUpper && u >= u'A' && u <= u'Z') c = QChar(u + (u'a' - u'A'));
  }
  return r;
}

// Leaves value unchanged when part is not a decimal integer.
bool readInt(const QString& part, int& value) {
  bool ok = false;
  const int v = part.toInt(&ok, 10);
  if (ok) value = v;
  return ok;
}

}  // namespace

// Tokens count from 1: GetToken("a;b;c", ';', 2) is "b", token 4 is empty, and "a;;c" gives an
// empty token 2.
QString GetToken(const QString& AText, QChar ASeparator, quint8 ANr) {
  if (ANr == 0 || AText.isEmpty()) return {};
  qsizetype start = 0;
  for (int nr = 1;; ++nr) {
    const qsizetype sep = AText.indexOf(ASeparator, start);
    if (nr == ANr) return sep < 0 ? AText.mid(start) : AText.mid(start, sep - start);
    if (sep < 0) return {};
    start = sep + 1;
  }
}

quint8 GetTokenCount(const QString& AText, QChar ASeparator) {
  if (AText.isEmpty()) return 0;
  // Token counts are 8-bit throughout; more tokens than that stay at the largest count rather than
  // wrapping round to a small one.
  const qsizetype count = AText.count(ASeparator) + 1;
  // E.g. "a;b" counts 2, and 300 tokens count 255.
  return static_cast<quint8>(qMin<qsizetype>(count, std::numeric_limits<quint8>::max()));
}

QString AddStrSep(const QString& AList, const QString& AItem, const QString& ASeparator, const QString& APrefix) {
  // An empty item leaves the list as it is, so no doubled separators arise.
  if (AItem.isEmpty()) return AList;
  if (AList.isEmpty()) return APrefix + AItem;
  return AList + ASeparator + APrefix + AItem;
}

QString InsertStrSep(const QString& AList, const QString& AItem, const QString& ASeparator) {
  if (AItem.isEmpty()) return AList;
  if (AList.isEmpty()) return AItem;
  // Puts the item in front of the list instead of behind it.
  return AItem + ASeparator + AList;
}

TGeschlechtsform GeschlechtsForm(const QString& AGeschlecht) {
  // Only "M" or "W", with any case and surrounding blanks, picks a form.
  const QString g = AGeschlecht.trimmed().toUpper();
  if (g == QLatin1String("M")) return TGeschlechtsform::Maennlich;
  if (g == QLatin1String("W")) return TGeschlechtsform::Weiblich;
  return TGeschlechtsform::Beide;  // "D", none or unknown: never silently one of the two
}

QColor GeschlechtFarbe(const QString& AGeschlecht) {
  switch (GeschlechtsForm(AGeschlecht)) {
    case TGeschlechtsform::Maennlich: return QColor(0, 128, 192);
    case TGeschlechtsform::Weiblich: return QColor(255, 0, 0);
    case TGeschlechtsform::Beide: break;
  }
  return QColor(128, 128, 128);
}

QString GetGeschlechtText(const QString& AText, const QString& AGeschlecht, QChar ASeparator) {
  const TGeschlechtsform form = GeschlechtsForm(AGeschlecht);
  // Texts without the separator and the form Beide keep the whole text: "Schüler/Schülerin" stays
  // complete for "D".
  if (!AText.contains(ASeparator) || form == TGeschlechtsform::Beide) return AText;
  // The male form comes first and the female second: "Schüler/Schülerin" gives "Schülerin" for
  // "W".
  return GetToken(AText, ASeparator, form == TGeschlechtsform::Weiblich ? 2 : 1);
}

QString GeschlechtToMW(const QString& AText) {
  static const QStringList male = {QStringLiteral("M"),   QStringLiteral("JUNGE"), QStringLiteral("MANN"),
                                   QStringLiteral("KERL"), QStringLiteral("BO>"),  QStringLiteral("ER"),
                                   QStringLiteral("1"),   QStringLiteral("+"),     QStringLiteral("ADAM")};
  const QString text = trimControls(AText);
  // Only ASCII is folded, so "MÄNNLICH" becomes "mÄnnlich" and is not matched as male.
  const QString lower = foldAscii(text, false);
  if (male.contains(foldAscii(text, true)) || lower == QStringLiteral("männlich") || lower == QLatin1String("j"))
    return QStringLiteral("M");
  if (lower == QLatin1String("d") || lower == QLatin1String("divers")) return QStringLiteral("D");
  // Every other text, including an empty one, yields "W".
  return QStringLiteral("W");
}

QString IntToStrDef(int AValue, const QString& ADefault) {
  // Zero gives ADefault, e.g. an empty text for an unset number.
  return AValue == 0 ? ADefault : QString::number(AValue);
}

QString IntToStrMin(int AValue, int AMin, const QString& ADefault) {
  return AValue < AMin ? ADefault : QString::number(AValue);
}

QString CountText(int ACount, const QString& ASingular, const QString& APlural) {
  // Only exactly 1 is singular; 0 and negatives take the plural.
  if (ACount == 1) return QStringLiteral("1 ") + ASingular;
  return QString::number(ACount) + QLatin1Char(' ') + APlural;
}

QColor KLFont::qColor() const {
  // A negative colour stands for none and gives an invalid QColor.
  if (color < 0) return {};
  // Red sits in the low byte, then green, then blue: 0x0000FF is pure red.
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

void KLFont::setQColor(const QColor& AColor) {
  // Alpha is dropped.
  color = AColor.red() | (AColor.green() << 8) | (AColor.blue() << 16);
}

QString FontToStr(const KLFont& AFont) {
  const QFont& f = AFont.font;
  int size = f.pointSize();
  // Pixel sizes are converted at 72/96: 16 px gives 12 pt.
  if (size <= 0 && f.pixelSize() > 0) size = qRound(f.pixelSize() * 72.0 / 96.0);  // pixel-sized font
  // Style bits: bold 1, italic 2, underline 4, strikeout 8; bold and italic give 3.
  const int style = (f.bold() ? 1 : 0) | (f.italic() ? 2 : 0) | (f.underline() ? 4 : 0) | (f.strikeOut() ? 8 : 0);
  return QStringList{f.family(), QString::number(AFont.charset), QString::number(AFont.color), QString::number(size),
                     QString::number(style)}
      .join(QLatin1Char(','));
}

void StrToFont(const QString& AText, KLFont& AFont) {
  QString rest = AText;
  for (int field = 0; field < 5; ++field) {
    QString part;
    if (field < 4) {
      const qsizetype comma = rest.indexOf(QLatin1Char(','));
      // Missing commas end parsing; fields read so far stay set and the others keep their old
      // values.
      if (comma < 0) return;  // a field counts only with its closing comma
      part = trimControls(rest.left(comma));
      rest = rest.mid(comma + 1);
    } else {
      part = trimControls(rest);
    }
    // An empty field keeps the font's current value: "Family,1,,12,1" leaves the colour as it was.
    if (part.isEmpty()) continue;
    int n = 0;
    switch (field) {
      case 0:
        AFont.font.setFamily(part);
        break;
      case 1:
        // Values outside 0 to 255 are ignored rather than truncated.
        if (readInt(part, n) && n >= 0 && n <= 255) AFont.charset = static_cast<quint8>(n);
        break;
      case 2:
        if (readInt(part, n)) AFont.color = n;
        break;
      case 3:
        if (readInt(part, n) && n > 0) AFont.font.setPointSize(n);  // QFont has no size 0 or below
        break;
      case 4:
        // Each bit sets or clears its style, so 0 clears all four.
        if (readInt(part, n)) {
          AFont.font.setBold(n & 1);
          AFont.font.setItalic(n & 2);
          AFont.font.setUnderline(n & 4);
          AFont.font.setStrikeOut(n & 8);
        }
        break;
    }
  }
}

bool IsRTFText(const QString& AText) {
  // Either marker anywhere in the text counts, not only at its start.
  return AText.contains(QLatin1String("<!WPTools_Format")) || AText.contains(QLatin1String("{\\rtf1"));
}

QString GetWindowsVersionName() {
  const QString name = QSysInfo::prettyProductName().trimmed();
  if (name.isEmpty() || name.compare(QLatin1String("unknown"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Unbekannte Betriebssystemversion");
  return name;
}
