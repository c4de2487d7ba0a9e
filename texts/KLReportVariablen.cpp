/*
 * Resolves the variables of report templates to text. A name such as `Zeugnis.Note_D` is split at
 * its first dot into group and name, and the group chooses a resolver. The resolvers read either
 * columns of the current data row through the `TKLReportZeile` callable, the `Auswahl…` globals,
 * or the school, pupil and report-card objects. Database failures during resolving are detected by
 * comparing the connection's error counter before and after the call; the value is then emptied
 * and an error text is returned. `ReportVariablenBinden` installs the whole path as a report's
 * text callback and stops the report when an error text comes back.
 */
#include "texts/KLReportVariablen.h"

#include <QFileInfo>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "grades/KLNotensammlung.h"
#include "platform/report/Report.h"
#include "platform/sys/Clock.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "school/klSchuleZeugnis.h"

namespace {

const QString LF = QStringLiteral("\n");
const QString CRLF = QStringLiteral("\r\n");

// Compares without regard to case, so the row groups accept `name`, `Name` or `NAME`. Group
// `Zeugnis` instead compares exactly.
bool Is(const QString& AName, const char* AText) {
  return AName.compare(QLatin1String(AText), Qt::CaseInsensitive) == 0;
}

// A column of the row as text; empty when the row lacks it.
QString Spalte(const TKLReportZeile& AZeile, const QString& AColumn) {
  // An empty accessor and a column the row lacks both give an empty text.
  const std::optional<QVariant> v = AZeile ? AZeile(AColumn) : std::nullopt;
  return v ? v->toString() : QString();
}

QString Zahl(const TKLReportZeile& AZeile, const QString& AColumn) {
  const std::optional<QVariant> v = AZeile ? AZeile(AColumn) : std::nullopt;
  // A missing or null column gives empty text rather than "0". A value 12 gives "12".
  return v && !v->isNull() ? QString::number(v->toLongLong()) : QString();
}

QString Datum(const TKLReportZeile& AZeile, const QString& AColumn, const QString& AFormat) {
  // The column's text is read as a date and written again in format AFormat.
  return DateToText(AFormat, TextToDate(Spalte(AZeile, AColumn)));
}

QString Leer(const QString& AText, const QString& AMarke) {
  // The mark replaces empty text only while `EntwertungLeerfelder` is set.
  return AText.isEmpty() && EntwertungLeerfelder ? AMarke : AText;
}

// ---- group Zeugnis

QString Zeugnis(const QString& AName, const QString& AValue, const TKLReportZeile& AZeile,
                const TKLReportSchalter& ASchalter, bool& ALassen) {
  TKLNotensammlung& ns = *klNotensammlung;
  const std::optional<QVariant> sid = AZeile ? AZeile(QStringLiteral("SID")) : std::nullopt;
  // -1 stands in only when SID is missing, and `grade` then never calls the getters.
  const int SID = sid ? sid->toInt() : -1;
  // The subject key is everything after the first "_": keys may hold "_" themselves ("Note_WP_IT").
  const QString K = AName.section(QLatin1Char('_'), 1);
  const int SJ = AuswahlSJ, HJ = AuswahlHJ;
  // The grade variables need the row's pupil; without column SID they stay empty.
  const auto grade = [&](auto get) { return sid ? get() : QString(); };

  // The names are matched by substring, so the first test below that matches wins. `FachBZ_x` does
  // not contain `Fach_`, so it reaches its own test.
  if (AName == QLatin1String("Klasse")) return klSchueler->GetFieldText(QStringLiteral("Klasse"), AValue, LF);
  if (AName == QLatin1String("Stufe")) return klSchueler->GetFieldText(QStringLiteral("Stufe"), AValue, LF);
  if (AName.contains(QLatin1String("Note_"))) {
    return grade([&] {
      // An abbreviation prints as its text ("NE": "nicht erteilt"), empty-field marks or not.
      QString s = NoteToAnzeigeText(ns.GetNoteStr(SJ, HJ, SID, K), ASchalter.NotenAlsText, true);
      // `Note_AV` and `Note_SV` fall back to the behaviour string when no grade is stored. The
      // empty-field mark applies only after this fallback.
      if (s.isEmpty() && (AName == QLatin1String("Note_AV") || AName == QLatin1String("Note_SV")))
        s = ns.GetVerhaltenStr(SJ, HJ, SID, K);
      return Leer(s, LeerfelderNoten);
    });
  }
  if (AName.contains(QLatin1String("Text_"))) {
    return grade([&] {
      const QString s = ns.GetNoteText(SJ, HJ, SID, K);
      if (s.isEmpty()) return Leer(s, LeerfelderText);
      // A non-empty text gets a space and `Textendezeichen` appended while `TextendeMarkieren` is
      // set.
      return TextendeMarkieren ? s + QLatin1Char(' ') + Textendezeichen : s;
    });
  }
  if (AName.contains(QLatin1String("FachBZ_")) || AName.contains(QLatin1String("KursBZ_"))) {
    // The caller then clears the value completely, so the report receives no value rather than an
    // empty text.
    ALassen = true;
    return {};
  }
  if (AName.contains(QLatin1String("Fach_")))
    return grade([&] { return Leer(ns.GetNoteFachName(SJ, HJ, SID, K), LeerfelderNoten); });
  if (AName.contains(QLatin1String("Kurs_")))
    return grade([&] { return Leer(ns.GetNoteKurs(SJ, HJ, SID, K), LeerfelderNoten); });
  if (AName.contains(QLatin1String("Anmerkung_"))) return grade([&] { return ns.GetNoteAnmerkung(SJ, HJ, SID, K); });
  if (AName == QLatin1String("AlleTextfelder")) return grade([&] { return ns.GetAlleTextfelder(SJ, HJ, SID, CRLF); });
  if (AName == QLatin1String("AlleNotenfelder")) return grade([&] { return ns.GetAlleNotenfelder(SJ, HJ, SID, CRLF); });
  if (AName == QLatin1String("AlleFehlzeiten")) return grade([&] { return ns.GetAlleFehlzeiten(SJ, HJ, SID, CRLF); });
  static const QStringList fehlzeiten{"FTG", "FTGUE", "FTGE", "FST", "FSTUE", "FSTE", "VSP", "VSPUE", "VSPE"};
  if (fehlzeiten.contains(AName))
    return grade([&] { return Leer(ns.GetNoteStr(SJ, HJ, SID, AName), LeerfelderNoten); });
  if (AName == QLatin1String("DNListe"))
    return grade(
        [&] { return ns.GetDNotenListe(SJ, HJ, SID, Spalte(AZeile, QStringLiteral("Schulform")), true, "  "); });
  if (AName == QLatin1String("DNFeld"))
    return grade(
        [&] { return ns.GetDNotenListe(SJ, HJ, SID, Spalte(AZeile, QStringLiteral("Schulform")), true, CRLF); });
  if (AName.contains(QLatin1String("DGruppe_")))
    return grade([&] { return ns.GetNotendurschnittStr(SJ, HJ, SID, K, false); });
  if (AName.contains(QLatin1String("DFaecher_")))
    return grade([&] { return ns.GetDNoteFaecherStr(SJ, HJ, SID, AName); });
  if (AName == QLatin1String("Notendurchschnitt"))
    return grade([&] { return ns.GetNotendurschnittStr(SJ, HJ, SID, QString(), ASchalter.DNotenAlsText); });
  // Each fixed average variable maps to a subject group; `g` holds a copy of that group for the
  // lambda.
  for (const auto& [name, gruppe] : NotendurchschnittVariablen())
    if (AName == QLatin1String(name))
      return grade([&, g = gruppe] { return ns.GetNotendurschnittStr(SJ, HJ, SID, QLatin1String(g), false); });
  // Only `NotenAnzahl1` to `NotenAnzahl6` match. For `NotenAnzahl3`, the count of grade "3" goes
  // through `IntToStrDef` with an empty default.
  for (int stufe = 1; stufe <= 6; ++stufe)
    if (AName == QStringLiteral("NotenAnzahl%1").arg(stufe))
      return grade([&] { return IntToStrDef(ns.GetNotenAnzahl(SJ, HJ, SID, QString::number(stufe)), QString()); });
  if (AName == QLatin1String("AbschlussTXT"))
    return klSchueler->GetFieldText(QStringLiteral("AbschlussBezeichnung"), AValue, LF);
  // Any name not matched above is looked up in the report-card context.
  return klZeugnis->GetFieldText(AName, AValue, LF);
}

// ---- groups of the row

QString Notensammlung(const QString& AName, const TKLReportZeile& AZeile) {
  for (const char* zahl : {"ID", "SID", "ZID", "SJ", "HJ", "SNR"})
    if (Is(AName, zahl)) return Zahl(AZeile, QLatin1String(zahl));
  // The date column is reformatted; `SGEBDATUM` below uses its own format.
  if (Is(AName, "Datum")) return Datum(AZeile, QStringLiteral("Datum"), QStringLiteral("dd.mm.yyyy"));
  if (Is(AName, "LehrerKZ")) return Spalte(AZeile, QStringLiteral("Lehrer"));
  if (Is(AName, "SJHJ"))
    return Zahl(AZeile, QStringLiteral("SJ")) + QLatin1Char('-') + Zahl(AZeile, QStringLiteral("HJ"));
  if (Is(AName, "Schuljahr")) return Zahl(AZeile, QStringLiteral("SJ"));
  if (Is(AName, "Halbjahr")) return Zahl(AZeile, QStringLiteral("HJ"));
  if (Is(AName, "Daten")) {
    // Grade and course are joined with a space, then the text is added after a line break, both
    // through `AddStrSep`.
    const QString noteKurs =
        AddStrSep(Spalte(AZeile, QStringLiteral("Note")), Spalte(AZeile, QStringLiteral("Kurs")), QStringLiteral(" "));
    return AddStrSep(noteKurs, Spalte(AZeile, QStringLiteral("Text")), LF);
  }
  if (Is(AName, "SGEBDATUM")) return Datum(AZeile, QStringLiteral("SGEBDATUM"), QStringLiteral("d.m.yyyy"));
  for (const char* spalte : {"Klasse", "Name", "Vorname", "Note", "Kurs", "Anmerkung", "Text", "FachKZ", "Fachname",
                             "Gruppe", "SNAME", "SVORNAME"})
    if (Is(AName, spalte)) return Spalte(AZeile, QLatin1String(spalte));
  return {};
}

QString Dokument(const QString& AName, const TKLReportZeile& AZeile) {
  for (const char* zahl : {"ID", "PID", "SNR"})
    if (Is(AName, zahl)) return Zahl(AZeile, QLatin1String(zahl));
  if (Is(AName, "Inhalt"))
    return Spalte(AZeile, Spalte(AZeile, QStringLiteral("Typ")) == QLatin1String("NOTIZ")
                              ? QStringLiteral("Bemerkung")
                              : QStringLiteral("Bezeichnung"));
  for (const char* datum : {"DatumE", "DatumB", "DatumV"})
    if (Is(AName, datum)) return Datum(AZeile, QLatin1String(datum), QStringLiteral("dd.mm.yyyy"));
  if (Is(AName, "SGEBDATUM")) return Datum(AZeile, QStringLiteral("SGEBDATUM"), QStringLiteral("d.m.yyyy"));
  for (const char* spalte :
       {"Kategorie", "Typ", "Bezeichnung", "Bemerkung", "Ersteller", "Bearbeiter", "SNAME", "SVORNAME"})
    if (Is(AName, spalte)) return Spalte(AZeile, QLatin1String(spalte));
  return {};
}

bool Wahr(const TKLReportZeile& AZeile, const QString& AColumn) {
  const std::optional<QVariant> v = AZeile ? AZeile(AColumn) : std::nullopt;
  // A missing column counts as false, as does zero.
  return v && v->toInt() != 0;
}

QString Fach(const QString& AName, const TKLReportZeile& AZeile) {
  if (Is(AName, "Feldart")) {
    // With text and grade field set and the tick field 0, the result is "T N".
    QStringList arten;
    if (Wahr(AZeile, QStringLiteral("MTextfeld"))) arten << QStringLiteral("T");
    if (Wahr(AZeile, QStringLiteral("MNotenfeld"))) arten << QStringLiteral("N");
    if (Wahr(AZeile, QStringLiteral("MAnkreuzfeld"))) arten << QStringLiteral("A");
    return arten.join(QLatin1Char(' '));
  }
  if (Is(AName, "M")) return Wahr(AZeile, QStringLiteral("Aktiv")) ? QStringLiteral("X") : QString();
  for (const char* spalte : {"Name", "Bezeichnung", "Gruppe", "Kursbezeichnungen"})
    if (Is(AName, spalte)) return Spalte(AZeile, QLatin1String(spalte));
  return {};
}

QString Auswahl(const QString& AName) {
  if (Is(AName, "Filter")) return AuswahlFilter;
  if (Is(AName, "Klasse")) return KlasseFuerDruck(AuswahlKlasse);
  if (Is(AName, "Stufe")) return QString::number(AuswahlStufe);
  if (Is(AName, "Schulform")) return AuswahlSchulform;
  if (Is(AName, "Schuljahr")) return AuswahlSchuljahr;
  // Half-year 3 stands for both half-years and prints "1+2".
  if (Is(AName, "Halbjahr")) return AuswahlHJ == 3 ? QStringLiteral("1+2") : QString::number(AuswahlHJ);
  if (Is(AName, "Kategorie")) return AuswahlKategorie;
  if (Is(AName, "Titel")) return AuswahlTitel;
  if (Is(AName, "Datenfeld")) return AuswahlDatenfeld;
  if (Is(AName, "Jahr")) return QString::number(AuswahlJahr);
  if (Is(AName, "Monat")) return QString::number(AuswahlMonat);
  return {};
}

// Unknown names give no value, not an empty text. An unknown group also lands here with its full
// dotted name, which matches none of the tests below.
std::optional<QString> Einfach(const QString& AName) {
  const QDate heute = sys::today();
  if (Is(AName, "Datum")) return DateToText(QString(), heute);
  if (Is(AName, "Jahr")) return DateToText(QStringLiteral("yyyy"), heute);
  if (Is(AName, "Monat")) return DateToText(QStringLiteral("mm"), heute);
  if (Is(AName, "PName")) return klProg->PName;
  if (Is(AName, "PVersion")) return klProg->PVersion;
  if (Is(AName, "PDatei")) return QFileInfo(klProg->AFileName).fileName();
  return std::nullopt;
}

}  // namespace

TKLReportWert ReportVariablenWert(const QString& AVarName, const QString& AValue, const TKLReportZeile& AZeile,
                                  const std::optional<TKLReportSchalter>& ASchalter) {
  TKLReportWert w;
  const qsizetype punkt = AVarName.indexOf(QLatin1Char('.'));
  const QString gruppe = punkt < 0 ? QString() : AVarName.left(punkt);
  const QString name = punkt < 0 ? AVarName : AVarName.mid(punkt + 1);
  // Without `dmData` the counter stays 0 and no error check is made.
  const quint64 fehlerVorher = dmData ? dmData->DBConnection.errorCount() : 0;
  bool lassen = false;
  if (gruppe == QLatin1String("Schule"))
    w.Value = klSchule->GetFieldText(name, AValue, LF);
  else if (gruppe == QLatin1String("Schueler"))
    w.Value = klSchueler->GetFieldText(name, AValue, LF);
  else if (gruppe == QLatin1String("Zeugnis"))
    w.Value = Zeugnis(name, AValue, AZeile, ASchalter.value_or(TKLReportSchalter{DruckNotenAlsText, DruckDNotenAlsText}),
                      lassen);
  else if (gruppe == QLatin1String("Notensammlung"))
    w.Value = Notensammlung(name, AZeile);
  else if (gruppe == QLatin1String("Dokument"))
    w.Value = Dokument(name, AZeile);
  else if (gruppe == QLatin1String("Fach"))
    w.Value = Fach(name, AZeile);
  else if (gruppe == QLatin1String("Auswahl"))
    w.Value = Auswahl(name);
  else
    w.Value = Einfach(AVarName);
  if (lassen) w.Value.reset();
  // Any database error counted during resolving empties the value and reports the name together
  // with the connection's last message.
  if (dmData && dmData->DBConnection.errorCount() != fehlerVorher) {
    w.Value = QString();
    w.Fehler = QStringLiteral("Die Werte für den Druck konnten nicht gelesen werden (%1).\n\n%2")
                   .arg(AVarName, dmData->DBConnection.lastErrorMessage());
  }
  return w;
}

void ReportVariablenBinden(report::Report& AReport, const QString& ASource) {
  AReport.setTextValue([&AReport, ASource](const QString& AGroup, const QString& AName,
                                           const report::Scope& AScope) -> std::optional<QString> {
    // The row accessor sees only fields of data source ASource in the report's current scope.
    // Other columns are absent, not null.
    const TKLReportZeile zeile = [&](const QString& AColumn) -> std::optional<QVariant> {
      if (!AScope.hasField(ASource, AColumn)) return std::nullopt;
      return AScope.value(ASource, AColumn);
    };
    const TKLReportWert w =
        ReportVariablenWert(AGroup.isEmpty() ? AName : AGroup + QLatin1Char('.') + AName, QString(), zeile);
    // The report is stopped on error, and the emptied value is still returned for the current
    // variable.
    if (!w.Fehler.isEmpty()) AReport.stop(w.Fehler);
    return w.Value;
  });
}
