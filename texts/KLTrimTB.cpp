// Placeholder expansion of text modules for the current pupil and school.

#include <QDate>
#include <QLocale>

#include "core/KLEinstellungen.h"
#include "core/KLSystem.h"
#include "platform/sys/Clock.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "texts/KLTextbau.h"

namespace {

// A date that is not set gives an empty text, not a day of 1899.
QString datum(const QDate& ADate) { return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }
QString jahr(const QDate& ADate) { return ADate.isValid() ? QString::number(ADate.year()) : QString(); }

QString genitiv(const QString& AVorname) {
  if (AVorname.isEmpty()) return {};
  const QString last = AVorname.right(1).toLower();
  if (last == QLatin1String("s") || last == QLatin1String("x") || last == QLatin1String("z") ||
      last == QStringLiteral("ß"))
    return AVorname + QChar(0x2019);
  return AVorname + QLatin1Char('s');
}

// The form of every "<male/female>" group that the pupil's gender chooses (both, without the brackets,
// for "D" or none); a group without "/" is not a choice and stays as written.
QString geschlechterwahl(QString AText, TGeschlechtsform AForm) {
  qsizetype from = 0;
  while (true) {
    qsizetype p = AText.indexOf(QLatin1Char('<'), from);
    const qsizetype q = AText.indexOf(QLatin1Char('>'), from);
    if (p < 0 || q < p) break;
    p = AText.lastIndexOf(QLatin1Char('<'), q);  // the innermost group
    const QString g = AText.mid(p, q - p + 1);
    const qsizetype s = g.indexOf(QLatin1Char('/'));
    if (s < 0) {
      from = q + 1;
      continue;
    }
    const QString r = AForm == TGeschlechtsform::Maennlich  ? g.mid(1, s - 1)
                      : AForm == TGeschlechtsform::Weiblich ? g.mid(s + 1, g.size() - s - 2)
                                                            : g.mid(1, g.size() - 2);
    AText.replace(g, r);
    from = p;
  }
  return AText;
}

}  // namespace

QString TKLTextbausteine::TrimTBString(const QString& AText) {
  if (IsRTFText(AText)) return AText;
  const TKLSchueler& s = *klSchueler;
  const TKLSchule& sch = *klSchule;
  const TGeschlechtsform form = GeschlechtsForm(s.Geschlecht);
  const QDate heute = sys::today();
  const QLocale de(QLocale::German, QLocale::Germany);

  QString t = AText;
  // A placeholder first becomes a mark that no text holds (a private-use character around the value's
  // number), so the values go in only after the choices: a value is never read as a placeholder or a
  // choice ("Schule <am/im> Park", class "4<a/b>" stay as stored).
  QChar marke(0xE000);
  while (t.contains(marke) && marke.unicode() < 0xF8FF) marke = QChar(marke.unicode() + 1);
  QStringList werte;
  Luecken.clear();
  // Values are computed only for the placeholders the text holds: some read the selection lists. A
  // value of the pupil that is not set (ALuecke names it) leaves a gap, which is noted.
  auto put = [&](const QString& APlaceholder, const auto& AValue, const QString& ALuecke = QString()) {
    if (!t.contains(APlaceholder)) return;
    t.replace(APlaceholder, marke + QString::number(werte.size()) + marke);
    werte << AValue();
    if (werte.last().isEmpty() && !ALuecke.isEmpty() && !Luecken.contains(ALuecke)) Luecken << ALuecke;
  };
  const QString vorname = s.Vorname;
  put(QStringLiteral("<Schülername>"), [&] { return s.Name; });
  put(QStringLiteral("<Schülervorname>"), [&] { return vorname; });
  put(QStringLiteral("<Schülervorname1>"), [&] { return vorname.section(QLatin1Char(' '), 0, 0); });
  put(QStringLiteral("<Schülervornames>"), [&] { return genitiv(vorname); });
  put(QStringLiteral("<SchülerGeburtsjahr>"), [&] { return jahr(s.Geburtsdatum); }, QStringLiteral("Geburtsdatum"));
  put(QStringLiteral("<SchülerGeburtsdatum>"), [&] { return datum(s.Geburtsdatum); }, QStringLiteral("Geburtsdatum"));
  put(QStringLiteral("<SchülerGeburtsort>"), [&] { return s.Geburtsort; }, QStringLiteral("Geburtsort"));
  put(QStringLiteral("<SchülerEinschuldatum>"), [&] { return datum(s.Einschuldatum); }, QStringLiteral("Einschulungsdatum"));
  put(QStringLiteral("<SchülerEinschuljahr>"), [&] { return QString::number(s.Einschuljahr); });
  put(QStringLiteral("<SchülerZugangdatum>"), [&] { return datum(s.Zugangdatum); }, QStringLiteral("Zugangsdatum"));
  put(QStringLiteral("<SchülerZugangjahr>"), [&] { return jahr(s.Zugangdatum); }, QStringLiteral("Zugangsdatum"));
  put(QStringLiteral("<SchülerAbgangdatum>"), [&] { return datum(s.Abgangdatum); }, QStringLiteral("Abgangsdatum"));
  put(QStringLiteral("<SchülerAbgangjahr>"), [&] { return jahr(s.Abgangdatum); }, QStringLiteral("Abgangsdatum"));
  put(QStringLiteral("<SchülerSchulform>"), [&] { return s.Schulform; });
  put(QStringLiteral("<SchülerStufe>"), [&] { return QString::number(s.Stufe); });
  put(QStringLiteral("<SchülerNeueStufe>"), [&] { return QString::number(s.Stufe + 1); });
  put(QStringLiteral("<NeueStufe>"), [&] { return QString::number(s.Stufe + 1); });
  // A leaver's mark "<AB>" prints as no class, as on the card's header.
  put(QStringLiteral("<SchülerKlasse>"), [&] { return KlasseFuerDruck(s.Klasse); });
  put(QStringLiteral("<SchülerAbschlussKZ>"), [&] { return s.Abschluss; });
  put(QStringLiteral("<SchülerAbschluss>"),
      [&] { return klOptions->GetBezeichnungFromName(QStringLiteral("ABSCHLUSS"), s.Abschluss); });
  // The job title follows the same rule as the choices.
  put(QStringLiteral("<SchülerAusbildungsberuf>"), [&] {
    return GetGeschlechtText(klOptions->GetBezeichnungFromName(QStringLiteral("BERUF"), s.AusbildungsberufKZ),
                             s.Geschlecht);
  });
  put(QStringLiteral("<Schulname1>"), [&] { return sch.schulname1; });
  put(QStringLiteral("<Schulname2>"), [&] { return sch.schulname2; });
  put(QStringLiteral("<SchuleStrasse>"), [&] { return sch.strasse; });
  put(QStringLiteral("<SchulePLZ>"), [&] { return sch.plz; });
  put(QStringLiteral("<SchuleOrt>"), [&] { return sch.ort; });
  put(QStringLiteral("<SchuleTelefon>"), [&] { return sch.Telefon; });
  put(QStringLiteral("<SchuleEMail>"), [&] { return sch.email; });
  put(QStringLiteral("<SchuleInternet>"), [&] { return sch.internet; });
  put(QStringLiteral("<Schuljahr>"), [&] { return sch.Schuljahr; });
  put(QStringLiteral("<Halbjahr>"), [&] { return QString::number(sch.Halbjahr); });
  put(QStringLiteral("<Konferenzdatum>"), [&] { return datum(sch.DatZeugniskonferenz); });
  put(QStringLiteral("<DatumZeugniskonferenz>"), [&] { return datum(sch.DatZeugniskonferenz); });
  put(QStringLiteral("<DatumZeugnisausgabe>"), [&] { return datum(sch.DatZeugnisausgabe); });
  put(QStringLiteral("<Unterrichtsbeginn>"), [&] { return sch.Unterrichtsbeginn; });
  put(QStringLiteral("<Elternsprechtag>"), [&] { return sch.Elternsprechtag; });
  put(QStringLiteral("<Datum>"), [&] { return datum(heute); });
  put(QStringLiteral("<Jahr>"), [&] { return jahr(heute); });
  put(QStringLiteral("<Monat>"), [&] { return de.monthName(heute.month(), QLocale::LongFormat); });
  put(QStringLiteral("<Tag>"), [&] { return de.dayName(heute.dayOfWeek(), QLocale::LongFormat); });

  // One pass, so a value is never searched for marks either.
  const auto einsetzen = [&](const QString& AText) {
    QString r;
    r.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
      const qsizetype ende = AText.at(i) == marke ? AText.indexOf(marke, i + 1) : -1;
      bool ok = false;
      const int n = ende > i ? AText.mid(i + 1, ende - i - 1).toInt(&ok) : -1;
      if (ok && n >= 0 && n < werte.size()) {
        r += werte.at(n);
        i = ende;
      } else {
        r += AText.at(i);
      }
    }
    return r;
  };
  // A value can bring in a rich-text mark; such a text gets no choices.
  t = IsRTFText(einsetzen(t)) ? einsetzen(t) : einsetzen(geschlechterwahl(t, form));

  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (t.endsWith(QLatin1Char('\n'))) t.chop(1);
  return t;
}
