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

QString SchuelerImportGeschlechtUnbekannt(const QString& AText) {
  return QStringLiteral("Unbekannte Angabe \"%1\" im Feld Geschlecht (erwartet: m, w, d, männlich, weiblich, divers).")
      .arg(AText.trimmed());
}

bool FragezeichenPasst(const QString& AImportiert, const QString& AGespeichert) {
  if (!AImportiert.contains(QLatin1Char('?')) || AGespeichert.contains(QLatin1Char('?'))) return false;
  const QList<uint> importiert = AImportiert.toUcs4(), gespeichert = AGespeichert.toUcs4();
  if (importiert.size() != gespeichert.size()) return false;
  for (qsizetype i = 0; i < importiert.size(); ++i)
    if (importiert[i] != '?' && QChar::toCaseFolded(char32_t(importiert[i])) != QChar::toCaseFolded(char32_t(gespeichert[i])))
      return false;
  return true;
}
