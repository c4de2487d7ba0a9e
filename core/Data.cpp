#include "core/Data.h"

#include "core/KLSystem.h"
#include "core/Kldate.h"

TdmData* dmData = nullptr;
bool AbgaengerAUS = false;

TdmData::TdmData() : QY(&DBConnection), FMainTableName(QStringLiteral("Schueler")) {}

TdmData::~TdmData() = default;

namespace {

// Lower or upper case of the letters A to Z only: umlauts and "ß" stay as typed.
QString CaseAZ(const QString& AText, bool AUpper) {
  QString result = AText;
  for (QChar& c : result) {
    const char16_t u = c.unicode();
    if (AUpper && u >= u'a' && u <= u'z') c = QChar(u - 32);
    if (!AUpper && u >= u'A' && u <= u'Z') c = QChar(u + 32);
  }
  return result;
}

// A text as an SQL literal: between single quotes, every quote inside doubled.
QString Quoted(const QString& AText) {
  QString inner = AText;
  inner.replace(QLatin1Char('\''), QLatin1String("''"));
  return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

// The value as a whole number 0 or greater, as decimal text; empty when it is none.
QString WholeNumber(const QString& AText) {
  bool ok = false;
  const qlonglong n = AText.toLongLong(&ok);
  return ok && n >= 0 ? QString::number(n) : QString();
}

// Leavers are hidden; a pupil without a class is no leaver and stays visible.
const QString kLeaversLine = QStringLiteral("(Schueler.Klasse IS NULL OR Schueler.Klasse <> '<AB>')");

// The one condition line that the search text stands for.
QString ConditionLine(const QString& ASuchtext) {
  const QString key = CaseAZ(GetToken(ASuchtext, QLatin1Char(':'), 1).trimmed(), false);
  const QString value = GetToken(ASuchtext, QLatin1Char(':'), 2).remove(QLatin1Char('+')).trimmed();
  const QString text = CaseAZ(ASuchtext, false);
  const QString q = Quoted(value);
  const QString starts = Quoted(value + QLatin1Char('%'));
  const auto like = [&](const char* column) { return QStringLiteral("AND Schueler.%1 LIKE %2").arg(QLatin1String(column), starts); };
  const auto equals = [&](const char* column) { return QStringLiteral("AND Schueler.%1 = %2").arg(QLatin1String(column), q); };
  const auto has = [&](const char* word) { return key.contains(QString::fromUtf8(word)); };
  const auto textHas = [&](const char* word) { return text.contains(QString::fromUtf8(word)); };

  if (key.contains(QLatin1Char('.')) && IsValidDateTimeStr(key)) {
    const QDate d = TextToDate(key);
    if (d.isValid()) return QStringLiteral("AND Schueler.Geburtsdatum = %1").arg(Quoted(d.toString(QStringLiteral("yyyy-MM-dd"))));
  }
  if (const QString n = WholeNumber(key); !n.isEmpty()) return QStringLiteral("AND Schueler.SNR = ") + n;
  if (textHas("mädchen")) return QStringLiteral("AND Schueler.Geschlecht = \"W\"");
  if (textHas("jungen")) return QStringLiteral("AND Schueler.Geschlecht <> \"W\"");
  if (textHas("[m]")) return QStringLiteral("AND Schueler.M = 1");
  if (textHas("[m-]")) return QStringLiteral("AND Schueler.M <> 1");
  if (textHas("[nv]")) return QStringLiteral("AND Schueler.NV = 1");
  if (textHas("[v]")) return QStringLiteral("AND Schueler.NV <> 1");
  if (textHas("[inklusion]")) return QStringLiteral("AND Schueler.MIK = 1");
  if (textHas("[hochbegabt]")) return QStringLiteral("AND Schueler.MHBG = 1");
  if (has("klassenlehrer")) return equals("Klassenlehrer");
  if (has("betreuer")) return equals("Betreuer");
  if (has("gruppe")) return equals("Gruppe");
  if (has("ortsteil")) return like("Ortsteil");
  if (has("geburtsort")) return like("Geburtsort");
  if (has("ort")) return like("Ort");
  if (has("straße")) return like("Strasse");
  if (has("email")) return like("EMail");
  if (has("telefon"))
    return QStringLiteral("AND (Schueler.Telefon LIKE %1 OR Schueler.Telefon2 Like %1 OR Schueler.Telefon3 Like %1)").arg(starts);
  if (has("fax")) return like("Fax");
  if (has("einschuljahr"))
    if (const QString n = WholeNumber(value); !n.isEmpty()) return QStringLiteral("AND Schueler.Einschuljahr = ") + n;
  if (has("abschluss")) return equals("Abschluss");
  if (has("abgangschule")) return equals("Abgangschule");
  if (has("ausbildungsberuf")) return equals("Ausbildungsberuf");
  if (has("ausbildungsbetrieb")) return like("Ausbildungsbetrieb");
  if (has("herkunftssprache")) return equals("Muttersprache");
  if (has("religionsunterricht")) return equals("Religionsunterricht");
  if (has("vorname") || has("vn")) return like("Vorname");
  if (has("name")) return like("Name");
  if (has("geschlecht")) return QStringLiteral("AND Schueler.Geschlecht = %1").arg(Quoted(CaseAZ(value, true)));
  if (has("religion")) return equals("Religion");
  if (has("staat")) return QStringLiteral("AND (Schueler.Staat = %1 OR Staat2 = %1)").arg(q);
  if (has("schulform")) return equals("Schulform");
  if (textHas("stufe"))
    if (const QString n = WholeNumber(value); !n.isEmpty()) return QStringLiteral("AND Schueler.Stufe = ") + n;
  if (textHas("klasse"))
    return value.isEmpty() ? QStringLiteral("AND (Schueler.Klasse = '' OR (Schueler.Klasse IS NULL))") : like("Klasse");
  // Anything else is the start of a name, taken as typed.
  return QStringLiteral("AND Schueler.Name LIKE %1").arg(Quoted(ASuchtext + QLatin1Char('%')));
}

}  // namespace

QString SuchtextToSQL(const QString& ASuchtext, const QString& APrefix) {
  if (ASuchtext.isEmpty()) return AbgaengerAUS ? kLeaversLine : QString();
  QStringList lines;
  if (APrefix.isEmpty())
    lines << QStringLiteral("Schueler.ID IS Not NUll");
  else if (APrefix == QLatin1String("WHERE"))
    lines << QStringLiteral("WHERE Schueler.ID IS Not NUll");
  lines << ConditionLine(ASuchtext);
  if (AbgaengerAUS) lines << QStringLiteral("AND ") + kLeaversLine;
  QString result;
  for (const QString& line : lines) result += line + QLatin1String("\r\n");
  return result;
}
