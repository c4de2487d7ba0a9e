#include "exchange/KLSchuelerImportWerte.h"

#include "core/Kldate.h"

QDate SchuelerImportDatum(const QString& AText) {
  const QString t = AText.trimmed();
  if (t.size() == 8 && t.front() != QLatin1Char('0')) {
    bool digits = true;
    for (const QChar c : t) digits = digits && c.isDigit();
    if (digits) return QDate::fromString(t, QStringLiteral("yyyyMMdd"));
  }
  return TextToDate(t);
}

QString SchuelerImportTelefon(const QString& AText) {
  QString t = AText;
  return t.replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::optional<QString> SchuelerImportGeschlecht(const QString& AText) {
  const QString t = AText.trimmed().toLower();
  if (t.isEmpty()) return QString();
  for (const auto& [wort, code] : {std::pair{"m", "M"}, std::pair{"männlich", "M"}, std::pair{"maennlich", "M"},
                                   std::pair{"w", "W"}, std::pair{"weiblich", "W"}, std::pair{"d", "D"},
                                   std::pair{"divers", "D"}})
    if (t == QString::fromUtf8(wort)) return QString::fromLatin1(code);
  return std::nullopt;
}
