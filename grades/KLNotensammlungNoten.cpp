// The grade scale, grade texts and averages of the grade collection.
#include <QLocale>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotenpruefung.h"
#include "grades/KLNotensammlung.h"
#include "school/klSchule.h"

namespace {

// Falls back to format 1 when no grade collection exists. Format 2 is the points scale (0 to 15),
// and the helpers below that take no format argument use this one.
int Format() { return klNotensammlung ? klNotensammlung->Notenformat : 1; }

// The average fraction with AStellen decimals, rounded half up (method 0) or cut off, German comma. A
// value of 0 is empty unless ANullZeigen: an average of points can be 0.
QString FormatBruch(__int128 AZaehler, __int128 ANenner, int AStellen, int AMethode, bool ANullZeigen = false) {
  if (ANenner <= 0 || (AZaehler == 0 && !ANullZeigen)) return QString();
  // The rounding runs on the magnitude, so method 0 rounds a negative value half away from zero
  // and the sign is put back at the end.
  const bool negativ = AZaehler < 0;
  if (negativ) AZaehler = -AZaehler;
  // More than 9 decimals would only grow faktor, so the count is held to 0..9.
  const int stellen = std::clamp(AStellen, 0, 9);
  __int128 faktor = 1;
  for (int i = 0; i < stellen; ++i) faktor *= 10;
  __int128 q = AZaehler * faktor / ANenner;
  const __int128 rest = AZaehler * faktor % ANenner;
  if (AMethode == 0 && 2 * rest >= ANenner) ++q;
  // The integral part and the zero-padded decimals come from the one scaled quotient. For example,
  // q = 205 with 2 decimals gives "2" and "05", so "2,05".
  QString s = QString::number(qint64(q / faktor));
  if (stellen > 0)
    s += QLatin1Char(',') + QString::number(qint64(q % faktor)).rightJustified(stellen, QLatin1Char('0'));
  return negativ ? QLatin1Char('-') + s : s;
}

// "2.38", "2,38", "-1.5": the value as an exact fraction; false when it is no such number.
bool DezimalAlsBruch(const QString& AText, __int128& AZaehler, __int128& ANenner) {
  // Turns ".5" into 5/10, "5." into 5/1 and "-1.5" into -15/10. A second separator, a second sign
  // or a letter fails the digit check below, so "1e3" and "1.2.3" give false.
  QString s = AText.trimmed();
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  bool negativ = s.startsWith(QLatin1Char('-'));
  if (negativ || s.startsWith(QLatin1Char('+'))) s.remove(0, 1);
  const qsizetype punkt = s.indexOf(QLatin1Char('.'));
  QString ganz = punkt < 0 ? s : s.left(punkt);
  QString dezimal = punkt < 0 ? QString() : s.mid(punkt + 1);
  dezimal = dezimal.left(18);  // beyond that no average has anything to say
  if (ganz.isEmpty() && dezimal.isEmpty()) return false;
  // An integral part of more than 18 digits is refused, so the numerator stays within __int128.
  if (ganz.size() > 18) return false;
  AZaehler = 0;
  ANenner = 1;
  // Integral and decimal digits run into one numerator, and the denominator gets one factor 10 per
  // decimal kept. For example, "2,38" gives 238/100.
  for (const QString& teil : {ganz, dezimal})
    for (const QChar c : teil) {
      if (c < u'0' || c > u'9') return false;
      AZaehler = AZaehler * 10 + (c.unicode() - u'0');
    }
  for (qsizetype i = 0; i < dezimal.size(); ++i) ANenner *= 10;
  if (negativ) AZaehler = -AZaehler;
  return true;
}

// The level of a grade that stands alone, a sign allowed ("4", "2+", "09"); 0 for anything else, such as
// the overview's "2 E" of a course grade or an abbreviation. A sign does not hide a jump: "2+" after
// "4" is one.
int NoteAlleinStufe(const QString& ANote) {
  // A single trailing sign is dropped, and then only one or two digits are a grade. "+" alone and
  // "" give 0, and so does "2 E", because of its space.
  QString s = ANote.trimmed();
  if (s.endsWith(QLatin1Char('+')) || s.endsWith(QLatin1Char('-'))) s.chop(1);
  if (s.isEmpty() || s.size() > 2) return 0;
  for (const QChar c : s)
    if (c < u'0' || c > u'9') return 0;
  return s.toInt();
}

}  // namespace

void TKLDNote::add(int ANotenstufe, const QString& AKurs, int ANotenformat) {
  // A negative level, which NoteZaehlstufe gives for anything that is no countable grade, changes
  // neither the sum nor the count. So such entries stay out of every average.
  if (ANotenstufe < 0) return;
  int stufe = ANotenstufe;
  // A grade in a course of the higher level counts one grade better; points are not grades of that
  // scale, and no grade gets better than 1.
  if (ANotenformat != 2 && (AKurs == QLatin1String("A") || AKurs == QLatin1String("E") || AKurs == QLatin1String("Z")))
    stufe = std::max(1, stufe - 1);
  // The average is kept as the sum and the count of levels, so it stays an exact fraction until
  // FormatBruch turns it into text.
  Summe += stufe;
  ++Anzahl;
}

int NoteToNotenstufe(const QString& ANote) {
  // Signs and '*' are removed, then the leading digits are read: two on the points scale ("12"
  // gives 12), one otherwise ("2+" gives 2, "12" gives 1). Anything not read as a number gives 0.
  QString s = ANote.trimmed();
  s.remove(QLatin1Char('+'));
  s.remove(QLatin1Char('-'));
  s.remove(QLatin1Char('*'));
  bool ok = false;
  const int n = s.left(Format() == 2 ? 2 : 1).toInt(&ok);
  return ok ? n : 0;
}

// Gives the level a grade counts with in the averages, and -1 for no countable grade. On the
// points scale "7" gives 7, while "16" and "1a" give -1.
int NoteZaehlstufe(const QString& ANote, int ANotenformat) {
  QString s = ANote.trimmed();
  if (s.isEmpty()) return -1;
  if (ANotenformat == 2) {
    // Points 0 to 15, one or two digits: 0 points is the grade "ungenügend", not "no grade".
    if (s.size() > 2) return -1;
    for (const QChar c : s)
      if (c < u'0' || c > u'9') return -1;
    const int punkte = s.toInt();
    return punkte <= 15 ? punkte : -1;
  }
  // A grade word matches without regard to case and counts as its position in kNotenworte plus
  // one.
  for (size_t i = 0; i < kNotenworte.size(); ++i)
    if (s.compare(QString::fromUtf8(kNotenworte[i]), Qt::CaseInsensitive) == 0) return int(i) + 1;
  // Only a single sign after a single digit is accepted, so "2-" counts as 2 while "7" and "2+-"
  // give -1.
  if (s.size() == 2 && (s.endsWith(QLatin1Char('+')) || s.endsWith(QLatin1Char('-')))) s.chop(1);
  if (s.size() == 1 && s[0] >= u'1' && s[0] <= u'6') return s[0].unicode() - u'0';
  return -1;
}

QString NoteToAnzeigeText(const QString& ANote, bool AInWorten, bool AKuerzelAufloesen) {
  // Signs are dropped before the value is read, so "2+" is shown as the plain grade or word of
  // level 2, without its sign.
  QString s = ANote.trimmed();
  s.remove(QLatin1Char('+'));
  s.remove(QLatin1Char('-'));
  bool ok = false;
  int n = s.toInt(&ok);
  if (!ok) n = -1;
  if (n >= 1 && n <= 6 && AInWorten && Format() != 2) {
    const int stufe = NoteToNotenstufe(s);
    if (stufe < 1 || stufe > 6) return s;
    return QString::fromUtf8(kNotenworte[size_t(stufe - 1)]) + s.mid(1);
  }
  // Points 1 to 15 are shown with two digits, so "7" becomes "07". "0" is not caught here and goes
  // on to the abbreviation lookup or comes back as it is.
  if (n >= 1 && n <= 15 && Format() == 2) return QString::number(n).rightJustified(2, QLatin1Char('0'));
  // With a grade collection its own abbreviation text is used, and the global lookup below runs
  // only without one.
  if (AKuerzelAufloesen && klNotensammlung) return klNotensammlung->NotenkuerzelText(s);
  QString text;
  if (AKuerzelAufloesen && NotenkuerzelSuchen(s, nullptr, &text)) return text;
  return s;
}

bool NotenkuerzelSuchen(const QString& AKuerzel, QString* ACode, QString* AText) {
  // Gives false when there is no abbreviation, no open database, or the "NKZ" selection list
  // cannot be read. In every such case ACode and AText are left untouched.
  if (AKuerzel.isEmpty() || !klOptions || !klProg || !klProg->DBOpen) return false;
  QStringList codes, texte;
  if (!klOptions->AuswahldatenRead(QStringLiteral("NKZ"), codes, texte)) return false;
  // The spelling as typed first: a list may keep "NE" and "ne" with texts of their own.
  qsizetype i = codes.indexOf(AKuerzel);
  // The case-insensitive search runs only if the exact spelling was not found, and it stops at its
  // first hit because the loop tests i < 0.
  for (qsizetype k = 0; i < 0 && k < codes.size(); ++k)
    if (codes[k].compare(AKuerzel, Qt::CaseInsensitive) == 0) i = k;
  if (i < 0) return false;
  if (ACode) *ACode = codes[i];
  // The list keeps no text where it equals the code.
  if (AText) *AText = texte.value(i).isEmpty() ? codes[i] : texte.value(i);
  return true;
}

QString VerhaltenTextToStufe(const QString& AText, int AArt) {
  // One row of level symbols per AArt: digits for 1, small letters for 2, capitals for 3. The
  // first row is never used.
  static const char* const kSymbole[] = {"", "12345", "abcde", "ABCDE"};
  if (AArt < 1 || AArt > 3) return QString();
  // Tested in this order, a later hit overriding an earlier one: the longer phrases of levels 2, 4
  // and 5 contain the one of level 3.
  static const std::array<std::pair<int, const char*>, 5> kPhrasen{{
      {1, "verdient besondere Anerkennung"},
      {3, "entspricht den Erwartungen"},
      {2, "entspricht den Erwartungen in vollem Umfang"},
      {4, "entspricht den Erwartungen mit Einschränkungen"},
      {5, "entspricht nicht den Erwartungen"},
  }};
  QString result;
  // For example, "entspricht den Erwartungen in vollem Umfang" hits level 3 first and then level
  // 2, so AArt 3 gives "B". Text containing none of the phrases gives an empty string.
  for (const auto& [stufe, phrase] : kPhrasen)
    if (AText.contains(QString::fromUtf8(phrase))) result = QString(QLatin1Char(kSymbole[AArt][stufe - 1]));
  return result;
}

const QList<TKLDNoteVariable>& NotendurchschnittVariablen() {
  // Pairs each average variable name with a group code, built once and handed out by reference.
  static const QList<TKLDNoteVariable> variablen{
      {"NotendurchschnittGS1", "GS1"},       {"NotendurchschnittGS2", "GS2"}, {"NotendurchschnittPFWPF", "PFWPF"},
      {"NotendurchschnittDEMAEN", "DEMAEN"}, {"NotendurchschnittD1", "PFWPF"}, {"NotendurchschnittD2", "DEMAEN"},
      {"NotendurchschnittD3", "D3"},         {"NotendurchschnittLF", "LF"}};
  return variablen;
}

QString FormatDNoteText(const QString& ADNote, int AStellen, int ABerechnungsmethode) {
  // Text that is no decimal number, or that is zero, becomes an empty string, because FormatBruch
  // is not asked to show 0 here.
  __int128 zaehler = 0;
  __int128 nenner = 1;
  if (!DezimalAlsBruch(ADNote, zaehler, nenner)) return QString();
  return FormatBruch(zaehler, nenner, AStellen, ABerechnungsmethode);
}

QString TKLNotensammlung::FormatDNote(const TKLDNote& ADNote, int AStellen, int ABerechnungsmethode) const {
  // A negative digit count or method takes the collection's DNotenFormat or
  // DNotenBerechnungsmethode. Zero is shown here, because a sum of 0 over some entries is a real
  // average of points.
  if (ADNote.isEmpty()) return QString();
  return FormatBruch(ADNote.Summe, ADNote.Anzahl, AStellen < 0 ? DNotenFormat : AStellen,
                     ABerechnungsmethode < 0 ? DNotenBerechnungsmethode : ABerechnungsmethode, true);
}

QString TKLNotensammlung::FormatDNote(double aDNote, int AStellen, int ABerechnungsmethode) const {
  // The value as the caller wrote it (its shortest decimal form), so 2.3 is cut to 2,3 and not to the
  // 2,2 of its binary neighbour 2.2999999.
  return FormatDNoteText(QString::number(aDNote, 'f', QLocale::FloatingPointShortest),
                         AStellen < 0 ? DNotenFormat : AStellen,
                         ABerechnungsmethode < 0 ? DNotenBerechnungsmethode : ABerechnungsmethode);
}

QString TKLNotensammlung::DNoteStrInWorten(const QString& ADNoteStr) {
  return TKLZeugnisnoten::KLDNoteStrInWorten(ADNoteStr);
}

// ---- composed texts

QString TKLNotensammlung::GetNoteTabelleneintragStr(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  // Preloaded entries are used when present, and the database is asked only otherwise. With no
  // entry at all, the fields stay empty and so does the result.
  Eintrag e;
  if (!Vorgeladen(AJahr, AHalbjahr, ASchueler, AFachKZ, e)) {
    SetKey(QY,
           QStringLiteral("SELECT Note,Text,Kurs,Anmerkung,Fachname FROM Notensammlung WHERE SID=:SID AND SJ=:SJ AND "
                          "HJ=:HJ AND FachKZ=:FachKZ"),
           AJahr, AHalbjahr, ASchueler, AFachKZ);
    if (QY.open() && !QY.eof())
      e = {QY.asString(QStringLiteral("Note")), QY.asString(QStringLiteral("Text")), QY.asString(QStringLiteral("Kurs")),
           QY.asString(QStringLiteral("Anmerkung")), QY.asString(QStringLiteral("Fachname"))};
    QY.close();
  }
  // The parts that are not empty, a space between them (the overview builds thousands of these).
  QString eintrag;
  const auto anhaengen = [&eintrag](const QString& ATeil) {
    if (ATeil.isEmpty()) return;
    if (!eintrag.isEmpty()) eintrag += QLatin1Char(' ');
    eintrag += ATeil;
  };
  // The grade appears as stored: no words and no abbreviation lookup.
  anhaengen(NoteToAnzeigeText(e.Note, false, false));
  anhaengen(e.Kurs);
  if (!e.Anmerkung.isEmpty()) anhaengen(QLatin1Char('(') + e.Anmerkung + QLatin1Char(')'));
  anhaengen(e.Fachname);
  // A text longer than 15 characters is cut to 15, trimmed and ends in an ellipsis, so the cell
  // stays short.
  anhaengen(e.Text.size() > 15 ? e.Text.left(15).trimmed() + QStringLiteral("…") : e.Text);
  return eintrag;
}

QString TKLNotensammlung::GetAlleTextfelder(int AJahr, int AHalbjahr, int ASchueler, const QString& ACR) {
  // Only subjects of the group TEXT are read, ordered by subject position and then name. FachKZ is
  // not part of the key here.
  SetKey(QYAuswahl,
         QStringLiteral("SELECT Notensammlung.FachKZ, Notensammlung.Text, Faecher.POS AS FPOS\r\n"
                        "FROM Notensammlung, Faecher\r\n"
                        "WHERE Notensammlung.SID=:SID AND Notensammlung.SJ=:SJ AND Notensammlung.HJ=:HJ\r\n"
                        "AND Faecher.Gruppe IN (:GruppeText)\r\n"
                        "AND Faecher.Name=Notensammlung.FachKZ\r\n"
                        "ORDER BY FPos, Faecher.Name"),
         AJahr, AHalbjahr, ASchueler, QString());
  // The group is bound after SetKey, since it is a parameter of its own in the SQL.
  QYAuswahl.setParam(QStringLiteral("GruppeText"), QStringLiteral("TEXT"));
  QString result;
  if (QYAuswahl.open())
    for (; !QYAuswahl.eof(); QYAuswahl.next()) {
      const QString text = QYAuswahl.asString(QStringLiteral("Text"));
      // Entries with no text are left out. The remaining ones are separated by two ACR, and each
      // starts with the subject's designation in bold on a line of its own.
      if (text.isEmpty()) continue;
      if (!result.isEmpty()) result += ACR + ACR;
      result += QStringLiteral("<B>") + GetFachBezeichnung(QYAuswahl.asString(QStringLiteral("FachKZ"))) +
                QStringLiteral("</B>") + ACR + text;
      if (TextendeMarkieren) result += QLatin1Char(' ') + Textendezeichen;
    }
  QYAuswahl.close();
  return result;
}

// AFehlzeiten chooses only the FEHLZEITEN group. Otherwise, every group except TEXT, FEHLZEITEN
// and INFO is read. Each row becomes a line through AZeile, and an empty line from it drops the
// subject.
QStringList TKLNotensammlung::Feldzeilen(int AJahr, int AHalbjahr, int ASchueler, bool AFehlzeiten,
                                         const std::function<QString(const QString&, const QString&)>& AZeile) {
  SetKey(QYAuswahl,
         QStringLiteral("SELECT Notensammlung.FachKZ, Notensammlung.FachName, Notensammlung.Note, Faecher.POS AS FPOS\r\n"
                        "FROM Notensammlung, Faecher\r\n"
                        "WHERE Notensammlung.SID=:SID AND Notensammlung.SJ=:SJ AND Notensammlung.HJ=:HJ\r\n") +
             (AFehlzeiten ? QStringLiteral("AND Faecher.Gruppe=:GruppeFehlzeiten\r\n")
                          : QStringLiteral("AND Faecher.Gruppe NOT IN (:GruppeText, :GruppeFehlzeiten, :GruppeInfo)\r\n")) +
             QStringLiteral("AND Faecher.Name=Notensammlung.FachKZ\r\n"
                            "ORDER BY FPos, Faecher.Name"),
         AJahr, AHalbjahr, ASchueler, QString());
  // Both SQL variants name this parameter, so it is bound either way. The other two exist only in
  // the second variant.
  QYAuswahl.setParam(QStringLiteral("GruppeFehlzeiten"), QStringLiteral("FEHLZEITEN"));
  if (!AFehlzeiten) {
    QYAuswahl.setParam(QStringLiteral("GruppeText"), QStringLiteral("TEXT"));
    QYAuswahl.setParam(QStringLiteral("GruppeInfo"), QStringLiteral("INFO"));
  }
  QStringList zeilen;
  if (QYAuswahl.open())
    for (; !QYAuswahl.eof(); QYAuswahl.next()) {
      // The subject name stored with the entry comes first, and the subject's designation is used
      // only when that name is empty.
      QString name = QYAuswahl.asString(QStringLiteral("FachName"));
      if (name.isEmpty()) name = GetFachBezeichnung(QYAuswahl.asString(QStringLiteral("FachKZ")));
      const QString zeile = AZeile(name, QYAuswahl.asString(QStringLiteral("Note")));
      if (!zeile.isEmpty()) zeilen << zeile;
    }
  QYAuswahl.close();
  return zeilen;
}

QString TKLNotensammlung::GetAlleNotenfelder(int AJahr, int AHalbjahr, int ASchueler, const QString& ACR) {
  return Feldzeilen(AJahr, AHalbjahr, ASchueler, false, [this](const QString& AName, const QString& AWert) {
           // Grades are shown in words when NotenAlsText is set, and abbreviations are resolved. A
           // subject whose grade text comes out empty gets no line.
           const QString note = NoteToAnzeigeText(AWert, NotenAlsText, true);
           return note.isEmpty() ? QString() : QStringLiteral("<B>") + AName + QStringLiteral(":</B>     - ") + note + QStringLiteral(" -");
         }).join(ACR);
}

QString TKLNotensammlung::GetAlleFehlzeiten(int AJahr, int AHalbjahr, int ASchueler, const QString& ACR) {
  // Absences are shown as stored, trimmed, and a subject with no value gets no line.
  return Feldzeilen(AJahr, AHalbjahr, ASchueler, true, [](const QString& AName, const QString& AWert) {
           const QString wert = AWert.trimmed();
           return wert.isEmpty() ? QString() : QStringLiteral("<B>") + AName + QStringLiteral(":</B> ") + wert;
         }).join(ACR);
}

int TKLNotensammlung::GetNotenAnzahl(int AJahr, int AHalbjahr, int ASchueler, const QString& ANotenstufe) {
  const QString von = QStringLiteral(
      " FROM Notensammlung, Faecher\r\n"
      "WHERE Notensammlung.SID=:SID AND Notensammlung.SJ=:SJ AND Notensammlung.HJ=:HJ\r\n"
      "AND Notensammlung.FachKZ=Faecher.Name\r\n"
      "AND Faecher.Gruppe NOT IN ('FEHLZEITEN', 'DATEN') ");
  int n = 0;
  // With no level given, every entry outside FEHLZEITEN and DATEN is counted, text and info
  // entries included.
  if (ANotenstufe.isEmpty()) {
    SetKey(QY, QStringLiteral("SELECT COUNT(Notensammlung.ID) AS Anzahl") + von, AJahr, AHalbjahr, ASchueler, QString());
    n = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("Anzahl"))) : 0;
  } else {
    // By the level each grade counts with in the averages, so "gut" and "2-" are grades 2 as well;
    // points by the grade they stand for (15 to 13 a 1, ..., 0 points a 6).
    bool ok = false;
    const int stufe = ANotenstufe.trimmed().toInt(&ok);
    SetKey(QY, QStringLiteral("SELECT Notensammlung.Note AS Note") + von, AJahr, AHalbjahr, ASchueler, QString());
    // A level that is no number leaves the query unopened, so the count is 0.
    if (ok && QY.open())
      for (; !QY.eof(); QY.next()) {
        int note = NoteZaehlstufe(QY.asString(QStringLiteral("Note")), Notenformat);
        // Points are mapped to grades: 15 gives 6 - 17/3 = 1, 12 gives 6 - 14/3 = 2, 3 gives 5 and
        // 0 gives 6.
        if (Notenformat == 2 && note >= 0) note = 6 - (note + 2) / 3;
        if (note == stufe) ++n;
      }
  }
  QY.close();
  return n;
}

// ---- averages

TKLDNote TKLNotensammlung::SumLevels(db::Query& AQuery) {
  TKLDNote d;
  // Each row adds its level, and its course can make that level one better. Rows with no countable
  // grade add nothing.
  if (AQuery.open())
    for (; !AQuery.eof(); AQuery.next())
      d.add(NoteZaehlstufe(AQuery.asString(QStringLiteral("Note")), Notenformat), AQuery.asString(QStringLiteral("Kurs")),
            Notenformat);
  AQuery.close();
  return d;
}

QList<TKLNotensammlung::Zeile> TKLNotensammlung::DurchschnittZeilen(int AJahr, int AHalbjahr, int ASchueler) {
  // The in-memory stock answers only while it is valid. A half-year held there with no entries for
  // this pupil gives an empty list without asking the database.
  if (VorratGilt()) {
    QList<Zeile> zeilen;
    const auto it = FVorratZeilen.constFind({AJahr, AHalbjahr, ASchueler});
    if (it != FVorratZeilen.constEnd()) {
      // The join below in memory: each subject of the key with a group the averages may take.
      for (const Roh& r : *it) {
        // Entries without a subject, and subjects with no group in the stock, give no rows.
        const auto gruppen = r.OhneFach ? FVorratGruppen.constEnd() : FVorratGruppen.constFind(r.FachKZ);
        if (gruppen == FVorratGruppen.constEnd()) continue;
        // A subject in several groups gives one row per group, just as the database join would.
        for (const QString& gruppe : *gruppen) zeilen.append({r.FachKZ, r.Werte.Note, r.Werte.Kurs, gruppe});
      }
      return zeilen;
    }
    if (FVorratHalbjahre.contains({AJahr, AHalbjahr})) return zeilen;
  }
  // A grade sheet asks for several groups of the same pupil: the entries are read once and the groups
  // chosen here, which the group codes' conditions allow (they name keys and groups only).
  SetKey(FQYDurchschnitt,
         QStringLiteral("SELECT Notensammlung.FachKZ, TRIM(Notensammlung.Note) AS Note, Notensammlung.Kurs AS Kurs, "
                        "Faecher.Gruppe AS Gruppe FROM Notensammlung, Faecher\r\n"
                        "WHERE Notensammlung.SID=:SID AND Notensammlung.SJ=:SJ AND Notensammlung.HJ=:HJ\r\n"
                        "AND Notensammlung.FachKZ=Faecher.Name\r\n"
                        "AND Faecher.Gruppe NOT IN ('FEHLZEITEN', 'DATEN', 'INFO')"),
         AJahr, AHalbjahr, ASchueler, QString());
  QList<Zeile> zeilen;
  if (FQYDurchschnitt.open())
    for (; !FQYDurchschnitt.eof(); FQYDurchschnitt.next())
      zeilen.append({FQYDurchschnitt.asString(QStringLiteral("FachKZ")), FQYDurchschnitt.asString(QStringLiteral("Note")),
                     FQYDurchschnitt.asString(QStringLiteral("Kurs")), FQYDurchschnitt.asString(QStringLiteral("Gruppe"))});
  FQYDurchschnitt.close();
  return zeilen;
}

// Chooses the rows of a group code and sums their levels. An empty code takes every row. GS1, GS2,
// D1 and DEMAEN go by subject code, D2 and PFWPF by the group PF or WPF, and D3 by PF or WPF
// without DE, MA and EN.
TKLDNote TKLNotensammlung::Durchschnitt(const QList<Zeile>& AZeilen, const QString& AGruppe) const {
  static const QStringList kGS1{"DE", "MA", "SU", "SA"};
  static const QStringList kGS2{"DE", "MA", "FS1", "EN", "SU", "SA"};
  static const QStringList kD1{"DE", "MA", "EN"};
  static const QStringList kPFWPF{"PF", "WPF"};
  const auto zaehlt = [&AGruppe](const Zeile& z) {
    if (AGruppe.isEmpty()) return true;
    if (AGruppe == QLatin1String("GS1")) return kGS1.contains(z.FachKZ);
    if (AGruppe == QLatin1String("GS2")) return kGS2.contains(z.FachKZ);
    if (AGruppe == QLatin1String("D1") || AGruppe == QLatin1String("DEMAEN")) return kD1.contains(z.FachKZ);
    if (AGruppe == QLatin1String("D2") || AGruppe == QLatin1String("PF+WPF") || AGruppe == QLatin1String("PFWPF"))
      return kPFWPF.contains(z.Gruppe);
    if (AGruppe == QLatin1String("D3")) return kPFWPF.contains(z.Gruppe) && !kD1.contains(z.FachKZ);
    return z.Gruppe == AGruppe;  // "LF" and any other group code
  };
  TKLDNote d;
  for (const Zeile& z : AZeilen)
    if (zaehlt(z)) d.add(NoteZaehlstufe(z.Note, Notenformat), z.Kurs, Notenformat);
  return d;
}

TKLDNote TKLNotensammlung::GetNotendurschnitt(int AJahr, int AHalbjahr, int ASchueler, const QString& AGruppe) {
  return Durchschnitt(DurchschnittZeilen(AJahr, AHalbjahr, ASchueler), AGruppe);
}

QString TKLNotensammlung::GetVerhaltenStr(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  // "SV" reads the entry "Sozialverhalten" and any other code reads "Arbeitsverhalten". The code's
  // own entry is read only when that text is empty.
  const QString fach = AFachKZ == QLatin1String("SV") ? QStringLiteral("Sozialverhalten") : QStringLiteral("Arbeitsverhalten");
  QString text = GetNoteText(AJahr, AHalbjahr, ASchueler, fach).trimmed();
  if (text.isEmpty()) text = GetNoteText(AJahr, AHalbjahr, ASchueler, AFachKZ).trimmed();
  // A text containing one of the standard phrases becomes its capital letter. Any other text comes
  // back as it is.
  const QString stufe = VerhaltenTextToStufe(text, 3);
  return stufe.isEmpty() ? text : stufe;
}

QString TKLNotensammlung::GetNotendurschnittStr(int AJahr, int AHalbjahr, int ASchueler, const QString& AGruppe,
                                                bool AInWorten) {
  // Uses the collection's default digit count and rounding method.
  const QString s = FormatDNote(GetNotendurschnitt(AJahr, AHalbjahr, ASchueler, AGruppe));
  return AInWorten ? DNoteStrInWorten(s) : s;
}

namespace {

// The narrowing of a subject's or subjects' entries by school year, half-year and pupils, shared by
// the two averages over several pupils. ASID -2 joins the pupils the main window's grid shows.
struct Eingrenzung {
  // Holds "Notensammlung", plus ", Schueler" when the filter's pupils are joined.
  QString from;
  // Each condition begins with a line break and "AND", so the SQL needs a WHERE clause of its own
  // to put them after.
  QString where;
  bool mitSchuelern = false;  // joined with the pupils of the filter
};

Eingrenzung Eingrenzen(int AJahr, int AHalbjahr, int ASchueler) {
  Eingrenzung e{QStringLiteral("Notensammlung"), QString(), false};
  // A negative year or half-year leaves that condition out, so entries of every year or half-year
  // count.
  if (AJahr >= 0) e.where += QStringLiteral("\r\nAND Notensammlung.SJ=:SJ");
  if (AHalbjahr >= 0) e.where += QStringLiteral("\r\nAND Notensammlung.HJ=:HJ");
  if (ASchueler >= 0) {
    e.where += QStringLiteral("\r\nAND Notensammlung.SID=:SID");
  } else if (ASchueler == -2 && dmData) {
    // Without a search text the condition holds only the hidden leavers, and that without its prefix.
    const QString bedingung = SuchtextToSQL(dmData->ADBFilterStr, QStringLiteral("AND"));
    // An empty condition joins no pupils, so every entry of the narrowed half-year counts.
    if (!bedingung.isEmpty()) {
      e.from += QStringLiteral(", Schueler");
      e.mitSchuelern = true;
      e.where += QStringLiteral("\r\nAND Notensammlung.SID=Schueler.ID\r\n") +
                 (dmData->ADBFilterStr.isEmpty() ? QStringLiteral("AND ") : QString()) + bedingung;
    }
  }
  return e;
}

void SetEingrenzung(db::Query& AQuery, int AJahr, int AHalbjahr, int ASchueler) {
  // Only the parameters the SQL names are set, since a condition left out by Eingrenzen leaves no
  // parameter behind.
  if (AQuery.hasParam(QStringLiteral("SJ"))) AQuery.setParam(QStringLiteral("SJ"), AJahr);
  if (AQuery.hasParam(QStringLiteral("HJ"))) AQuery.setParam(QStringLiteral("HJ"), AHalbjahr);
  if (AQuery.hasParam(QStringLiteral("SID"))) AQuery.setParam(QStringLiteral("SID"), ASchueler);
}

}  // namespace

TKLDNote TKLNotensammlung::GetNotendurschnittFach(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  const Eingrenzung e = Eingrenzen(AJahr, AHalbjahr, ASchueler);
  QY.close();
  QY.setSql(QStringLiteral("SELECT TRIM(Notensammlung.Note) AS Note, Notensammlung.Kurs AS Kurs FROM %1\r\n"
                           "WHERE Notensammlung.FachKZ=:FachKZ%2")
                .arg(e.from, e.where));
  QY.setParam(QStringLiteral("FachKZ"), AFachKZ);
  SetEingrenzung(QY, AJahr, AHalbjahr, ASchueler);
  // Sums the subject's levels over all entries the narrowing lets through, whether one pupil's or
  // many pupils'.
  return SumLevels(QY);
}

QString TKLNotensammlung::GetNotendurschnittFachStr(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ) {
  return FormatDNote(GetNotendurschnittFach(AJahr, AHalbjahr, ASchueler, AFachKZ));
}

QHash<QString, TKLDNote> TKLNotensammlung::GetNotendurschnitteFaecher(int AJahr, int AHalbjahr, int ASchueler,
                                                                     const QList<int>* ASIDs) {
  const Eingrenzung e = Eingrenzen(AJahr, AHalbjahr, ASchueler);
  QHash<QString, TKLDNote> schnitte;
  // The stock answers only for the filter's pupils (ASchueler -2), with their IDs given, and for a
  // half-year held in full.
  if (ASchueler == -2 && ASIDs && VorratGilt() && FVorratHalbjahre.contains({AJahr, AHalbjahr})) {
    const auto addieren = [&](const QList<Roh>& AZeilen) {
      for (const Roh& r : AZeilen)
        if (!r.OhneFach) schnitte[r.FachKZ].add(NoteZaehlstufe(r.Werte.Note, Notenformat), r.Werte.Kurs, Notenformat);
    };
    if (e.mitSchuelern) {
      for (int sid : *ASIDs) addieren(FVorratZeilen.value({AJahr, AHalbjahr, sid}));
    } else {
      // Without a condition on the pupils every entry of the half-year counts, also one of a pupil no
      // longer in the file.
      for (auto it = FVorratZeilen.constBegin(); it != FVorratZeilen.constEnd(); ++it)
        if (it.key().SJ == AJahr && it.key().HJ == AHalbjahr) addieren(*it);
    }
    return schnitte;
  }
  QY.close();
  // The IS NOT NULL condition keeps entries without a subject out and gives the narrowing's
  // conditions a WHERE to follow.
  QY.setSql(QStringLiteral("SELECT Notensammlung.FachKZ AS Fach, TRIM(Notensammlung.Note) AS Note, "
                           "Notensammlung.Kurs AS Kurs FROM %1\r\n"
                           "WHERE Notensammlung.FachKZ IS NOT NULL%2")
                .arg(e.from, e.where));
  SetEingrenzung(QY, AJahr, AHalbjahr, ASchueler);
  if (QY.open())
    for (; !QY.eof(); QY.next())
      schnitte[QY.asString(QStringLiteral("Fach"))].add(NoteZaehlstufe(QY.asString(QStringLiteral("Note")), Notenformat),
                                                         QY.asString(QStringLiteral("Kurs")), Notenformat);
  QY.close();
  return schnitte;
}

// AFaecher lists subject codes each preceded by '_', for example "_DE_MA_EN". An entry counts when
// '_' plus its code occurs anywhere in that text.
TKLDNote TKLNotensammlung::GetDNoteFaecher(int AJahr, int AHalbjahr, int ASchueler, const QString& AFaecher) {
  const Eingrenzung e = Eingrenzen(AJahr, AHalbjahr, ASchueler);
  QY.close();
  // The ID condition holds for every entry and only gives the narrowing's conditions a WHERE to
  // follow.
  QY.setSql(QStringLiteral("SELECT TRIM(Notensammlung.Note) AS Note, Notensammlung.Kurs AS Kurs, "
                           "Notensammlung.FachKZ AS Fach FROM %1\r\n"
                           "WHERE Notensammlung.ID IS NOT NULL%2")
                .arg(e.from, e.where));
  SetEingrenzung(QY, AJahr, AHalbjahr, ASchueler);
  TKLDNote d;
  if (QY.open())
    for (; !QY.eof(); QY.next())
      if (AFaecher.contains(QLatin1Char('_') + QY.asString(QStringLiteral("Fach"))))
        d.add(NoteZaehlstufe(QY.asString(QStringLiteral("Note")), Notenformat), QY.asString(QStringLiteral("Kurs")),
              Notenformat);
  QY.close();
  return d;
}

QString TKLNotensammlung::GetDNoteFaecherStr(int AJahr, int AHalbjahr, int ASchueler, const QString& AFaecher) {
  return FormatDNote(GetDNoteFaecher(AJahr, AHalbjahr, ASchueler, AFaecher));
}

QString TKLNotensammlung::GetDNotenListe(int AJahr, int AHalbjahr, int ASchueler, const QString& ASchulform,
                                         bool ADGesamt, const QString& ACR) {
  // An empty line break falls back to "\r\n".
  const QString cr = ACR.isEmpty() ? QStringLiteral("\r\n") : ACR;
  // The entries are read once and each group's average is picked from that same list.
  const QList<Zeile> zeilen = DurchschnittZeilen(AJahr, AHalbjahr, ASchueler);
  QString result;
  if (ADGesamt) {
    const QString gesamt = FormatDNote(Durchschnitt(zeilen, QString()));
    if (!gesamt.isEmpty()) result = QStringLiteral("Ø  ") + gesamt + cr;
  }
  // The school form "GS" lists GS1 and GS2, and any other form lists D1, D2 and D3. A group with
  // no countable grade is left out.
  const bool gs = ASchulform == QLatin1String("GS");
  const QList<QPair<QString, QString>> listen =
      gs ? QList<QPair<QString, QString>>{{QStringLiteral("GS1"), QStringLiteral("DGS1: ")},
                                          {QStringLiteral("GS2"), QStringLiteral("DGS2: ")}}
         : QList<QPair<QString, QString>>{{QStringLiteral("D1"), QStringLiteral("D1: ")},
                                          {QStringLiteral("D2"), QStringLiteral("D2: ")},
                                          {QStringLiteral("D3"), QStringLiteral("D3: ")}};
  for (const auto& [code, label] : listen) {
    const QString d = FormatDNote(Durchschnitt(zeilen, code));
    if (d.isEmpty()) continue;
    if (!result.isEmpty()) result += cr;
    result += label + d;
  }
  return result;
}

int TKLNotensammlung::GetZensurensprungKZ(int AJahr, int AHalbjahr, int ASchueler, const QString& AFachKZ,
                                          const QString& ANote) {
  // Two or more levels apart from the previous half-year's grade gives 2, and anything else gives
  // 0. For example, "4" after "2+" gives 2 and "3" after "2" gives 0. A grade that is no plain
  // level, now or before, gives 0 without comparing.
  const int g = NoteAlleinStufe(ANote);
  if (g <= 0) return 0;
  const int p = NoteAlleinStufe(
      GetNoteStr(GetVorherigesHJJahr(AJahr, AHalbjahr), GetVorherigesHJ(AHalbjahr), ASchueler, AFachKZ));
  if (p <= 0) return 0;
  return std::abs(g - p) >= 2 ? 2 : 0;
}
