/*
 * Decides from a number format whether a workbook cell shows a date, a time, both or neither, and
 * turns a cell's day count into the text the grids show; a reader first gets the kind of a cell's
 * format from zeitartVonFormat and then passes it with the value to zellText.
 */
#include "platform/files/SheetValues.h"

#include <cmath>

#include <QDateTime>

namespace files::sheet {

Zeitart zeitartVonFormat(int AId, const QString& ACode) {
  // Built-in formats have no code in the file.
  if ((AId >= 14 && AId <= 17) || (AId >= 27 && AId <= 36) || (AId >= 50 && AId <= 58)) return Zeitart::Datum;
  if ((AId >= 18 && AId <= 21) || (AId >= 45 && AId <= 47)) return Zeitart::Zeit;
  if (AId == 22) return Zeitart::DatumZeit;
  if (ACode.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ||
      ACode.compare(QLatin1String("Standard"), Qt::CaseInsensitive) == 0)
    return Zeitart::Keine;
  // Only the first section counts; quoted text, escaped characters and [colours or locales] are no
  // date parts.
  bool tag = false, stunde = false, monat = false;
  // The scan only notes which letters occur; the kind is decided after the loop.
  for (int i = 0; i < ACode.size(); ++i) {
    const QChar c = ACode.at(i).toLower();
    if (c == QLatin1Char(';')) break;
    if (c == QLatin1Char('"')) {
      const int ende = ACode.indexOf(QLatin1Char('"'), i + 1);
      if (ende < 0) break;
      i = ende;
    } else if (c == QLatin1Char('[')) {
      const int ende = ACode.indexOf(QLatin1Char(']'), i + 1);
      if (ende < 0) break;
      // Elapsed hours, minutes or seconds ([h]:mm) are times.
      const QString innen = ACode.mid(i + 1, ende - i - 1).toLower();
      // Only a bracket whose content repeats one of h, m or s counts: "[hh]" gives innen "hh",
      // whose count of 'h' is 2, its size, so it is a time; "[mm]" counts as an hour here, not a
      // month; "[Red]" counts as nothing.
      if (!innen.isEmpty() && innen.count(innen.at(0)) == innen.size() && QStringLiteral("hms").contains(innen.at(0)))
        stunde = true;
      i = ende;
    } else if (c == QLatin1Char('\\') || c == QLatin1Char('_') || c == QLatin1Char('*')) {
      ++i;
    } else if (c == QLatin1Char('y') || c == QLatin1Char('d') || c == QLatin1Char('j') || c == QLatin1Char('t')) {
      tag = true;  // German codes write "JJJJ" and "TT"
    } else if (c == QLatin1Char('h') || c == QLatin1Char('s')) {
      stunde = true;
    } else if (c == QLatin1Char('m')) {
      monat = true;
    }
  }
  // "m" alone is a month ("mmm"), beside hours or seconds a minute ("mm:ss").
  if (tag && stunde) return Zeitart::DatumZeit;
  // "mm:ss" sets monat and stunde, so it is a time; "mmm yy" has a y and is a date; "hh:mm" is a
  // time.
  if (tag || (monat && !stunde)) return Zeitart::Datum;
  return stunde ? Zeitart::Zeit : Zeitart::Keine;
}

namespace {

QString uhrText(const QTime& AZeit) {
  return AZeit.toString(AZeit.second() ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
}

}  // namespace

QString zellText(double AWert, Zeitart AArt) {
  if (AArt == Zeitart::Keine || !std::isfinite(AWert) || AWert < 0 || AWert > 2958465.0)  // 31.12.9999
    return QString::number(AWert, 'g', 15);
  // Both parts come from whole seconds, rounded: 0.75 gives 64800 seconds, day 0 and 18:00; a
  // value a fraction of a second short of a whole day rounds to the next day at 00:00.
  const qint64 sekunden = std::llround(AWert * 86400.0);
  const QDate tag = QDate(1899, 12, 30).addDays(sekunden / 86400);
  const QTime zeit = QTime(0, 0).addSecs(int(sekunden % 86400));
  const QString uhr = uhrText(zeit);
  const QString datum = tag.toString(QStringLiteral("dd.MM.yyyy"));
  switch (AArt) {
    // A date below 1 would read 30.12.1899, so it stays a number.
    case Zeitart::Datum: return AWert < 1 ? QString::number(AWert, 'g', 15) : datum;
    case Zeitart::Zeit: return uhr;
    case Zeitart::DatumZeit: return datum + QLatin1Char(' ') + uhr;
    case Zeitart::Keine: break;
  }
  return QString::number(AWert, 'g', 15);
}

QString datumZeitText(const QDateTime& AWert) {
  const QString datum = AWert.date().toString(QStringLiteral("dd.MM.yyyy"));
  return AWert.time() == QTime(0, 0) ? datum : datum + QLatin1Char(' ') + uhrText(AWert.time());
}

}  // namespace files::sheet
