// Pupil import reader for text tables (.csv, .txt): one pupil per record, fields separated by ";", ","
// or tab (found from the header line), quoted fields as spreadsheet programs write them. Column names
// of other programs are found through lists of synonyms.

#include <QFileInfo>

#include "core/KLEinstellungen.h"
#include "exchange/KLImportGrenzen.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "platform/files/Csv.h"
#include "platform/files/WorkbookReader.h"
#include "platform/ui/Prompt.h"
#include "school/klSchule.h"

namespace {

enum class Art { Text, SNR, Geschlecht, Datum, Religion, Zahl, Klasse, Profil, JaNein };

struct Spalte {
  const char* synonyme;  // separated by ";"; when several stand in the header, the last one listed wins
  const char* spalte;
  Art art;
};

// In the order the columns are set.
constexpr Spalte kSpalten[] = {
    {"SNR;id", "SNR", Art::SNR},
    {"Name;Nachname", "Name", Art::Text},
    {"Vorname;Rufname", "Vorname", Art::Text},
    {"Geschlecht", "Geschlecht", Art::Geschlecht},
    {"Geburtsdatum;Geburtstag;Geboren", "Geburtsdatum", Art::Datum},
    {"Geburtsort;Geb_Ort", "Geburtsort", Art::Text},
    // Nationalities as the file has them: the staging stores the state list's code.
    {"Staat;Staatsangehörigkeit;Staatsangehörigkeit (Import/Export-Bez.)", "Staat", Art::Text},
    {"Staat2;Staat 2", "Staat2", Art::Text},
    {"Religion;Konfession;Konfession (Import/Export-Bez.)", "Religion", Art::Religion},
    {"PLZ;Postleitzahl", "PLZ", Art::Text},
    {"Ort;Ortsname", "Ort", Art::Text},
    {"Ortsteil", "Ortsteil", Art::Text},
    {"Strasse;Straße", "Strasse", Art::Text},
    {"Telefon;Telefon-Nr.", "Telefon", Art::Text},
    {"Telefon2;Telefon 2", "Telefon2", Art::Text},
    {"Telefon3;Telefon 3", "Telefon3", Art::Text},
    {"Fax", "Fax", Art::Text},
    {"EMail;E-Mail", "EMail", Art::Text},
    {"Schulform;Schulform1;SGL", "Schulform", Art::Text},
    {"Stufe;Jahrgang", "Stufe", Art::Zahl},
    {"Klasse", "Klasse", Art::Klasse},
    {"Klassenlehrer;Lehrer;KL_LEHRER", "Klassenlehrer", Art::Text},
    {"EB1Anrede", "EB1Anrede", Art::Text},
    {"EB1Name;NAME_M", "EB1Name", Art::Text},
    {"EB1Vorname;VORNAME_M", "EB1Vorname", Art::Text},
    {"EB2Anrede", "EB2Anrede", Art::Text},
    {"EB2Name;NAME_W", "EB2Name", Art::Text},
    {"EB2Vorname;VORNAME_W", "EB2Vorname", Art::Text},
    // The guardians' address and contacts, as the program's own dBase table names them.
    {"EB1Strasse", "EB1Strasse", Art::Text},
    {"EB1Ort", "EB1Ort", Art::Text},
    {"EB1Telefon", "EB1Telefon", Art::Text},
    {"EB1EMail", "EB1EMail", Art::Text},
    {"EB2Strasse", "EB2Strasse", Art::Text},
    {"EB2Ort", "EB2Ort", Art::Text},
    {"EB2Telefon", "EB2Telefon", Art::Text},
    {"EB2EMail", "EB2EMail", Art::Text},
    {"Abschluss", "Abschluss", Art::Text},
    {"Muttersprache", "Muttersprache", Art::Text},
    {"Fremdsprachen", "Fremdsprachen", Art::Text},
    {"Religionsunterricht", "Religionsunterricht", Art::Text},
    {"Einschuljahr;Einschulungsjahr", "Einschuljahr", Art::Zahl},
    {"Einschuldatum;Einschulung", "Einschuldatum", Art::Datum},
    {"Zugangdatum;Aufn_Datum;Aufnahmedatum", "Zugangdatum", Art::Datum},
    {"Zugangschule", "Zugangschule", Art::Text},
    {"Abgangdatum;Abgang_Dat;Abgangdatum", "Abgangdatum", Art::Datum},
    {"Abgangschule", "Abgangschule", Art::Text},
    {"Schulempfehlung", "Schulempfehlung", Art::Text},
    {"Ausbildungsberuf", "Ausbildungsberuf", Art::Text},
    {"NV", "NV", Art::JaNein},
    {"Profil", "Profil", Art::Text},
    {"Schwerpunkt;Förderschwerpunkt;Förderschwerpunkt 1;Foerderschwerpunkt_ID", "Profil", Art::Profil},
    {"AG", "AG", Art::Text},
    {"FU", "FU", Art::Text},
    {"WF", "WF", Art::Text},
    {"WPF", "WPF", Art::Text},
    {"Bemerkung", "Bemerkung", Art::Text},
};

// The header of a file without a header line.
const QStringList kStandardKopf = {"SNR",      "Name",    "Vorname", "Geschlecht", "Geburtsdatum", "Geburtsort", "Staat",
                                   "Staat2",   "Religion", "Strasse", "PLZ",       "Ort",          "Ortsteil",   "Telefon",
                                   "Fax",      "EMail",   "Schulform", "Stufe",    "Klasse"};

constexpr int kMaxKopfFelder = 60;

// Where the value of a column stands in a record: the position of the last synonym the header has;
// -1 when it has none.
int Position(const QStringList& AKopf, const char* ASynonyme) {
  int at = -1;
  for (const QString& s : QString::fromUtf8(ASynonyme).split(QLatin1Char(';'))) {
    for (int i = 0; i < AKopf.size(); ++i)
      if (AKopf.at(i).compare(s, Qt::CaseInsensitive) == 0) {
        at = i;
        break;
      }
  }
  return at;
}

// A header line names at least one column the reader knows.
bool IstKopfzeile(const QStringList& AKopf) {
  for (const Spalte& s : kSpalten)
    if (Position(AKopf, s.synonyme) >= 0) return true;
  return false;
}

// The header's names that none of kSpalten reads.
QStringList Ungelesene(const QStringList& AKopf) {
  QList<bool> gelesen(AKopf.size(), false);
  for (const Spalte& s : kSpalten)
    for (const QString& synonym : QString::fromUtf8(s.synonyme).split(QLatin1Char(';')))
      for (int i = 0; i < AKopf.size(); ++i) gelesen[i] = gelesen[i] || AKopf.at(i).compare(synonym, Qt::CaseInsensitive) == 0;
  QStringList ungelesen;
  for (int i = 0; i < AKopf.size(); ++i)
    if (!gelesen[i] && !AKopf.at(i).isEmpty()) ungelesen << AKopf.at(i);
  return ungelesen;
}

// Where each of kSpalten stands in the header, in kSpalten's order: found once per file, not per record.
QList<int> Positionen(const QStringList& AKopf) {
  QList<int> at;
  for (const Spalte& s : kSpalten) at << Position(AKopf, s.synonyme);
  return at;
}

QStringList Kopf(const QStringList& AErsteZeile) {
  QStringList kopf;
  for (int i = 0; i < AErsteZeile.size() && i < kMaxKopfFelder; ++i) {
    QString name = AErsteZeile.at(i);
    kopf << name.remove(QLatin1Char('"')).trimmed();
  }
  return kopf;
}

// How many of kSpalten the header names.
int BekannteSpalten(const QStringList& AKopf) {
  int n = 0;
  for (const Spalte& s : kSpalten) n += Position(AKopf, s.synonyme) >= 0;
  return n;
}

// A separator as a message names it.
QString TrennzeichenText(const QString& AZeichen) {
  return AZeichen == QLatin1String("\t") ? QStringLiteral("Tabulator") : QStringLiteral("„%1“").arg(AZeichen);
}

// The separator of a file, found from its first line read with each candidate (quotes respected): the
// one whose fields name the most known columns, of those the one that gives the most fields; without
// a known column the one that gives the most fields. Empty, with the reason in AGrund, when two
// separators split the first line alike.
QString Trennzeichen(const QString& AText, QString& AGrund) {
  struct Wahl {
    QString zeichen;
    int bekannte = 0;
    int felder = 0;
  };
  QList<Wahl> wahl;
  for (const QString& zeichen : {QStringLiteral(";"), QStringLiteral(","), QStringLiteral("\t")}) {
    QStringList erste;
    files::forEachCsvRecord(AText, zeichen, [&erste](const QStringList& AFelder) {
      erste = AFelder;
      return false;
    });
    wahl << Wahl{zeichen, BekannteSpalten(Kopf(erste)), int(erste.size())};
  }
  const auto besser = [](const Wahl& a, const Wahl& b) {
    return a.bekannte != b.bekannte ? a.bekannte > b.bekannte : a.felder > b.felder;
  };
  std::stable_sort(wahl.begin(), wahl.end(), besser);
  const Wahl& erste = wahl.at(0);
  const Wahl& zweite = wahl.at(1);
  if (erste.felder > 1 && erste.bekannte == zweite.bekannte && erste.felder == zweite.felder) {
    AGrund = QStringLiteral("Die erste Zeile lässt sich mit %1 ebenso wie mit %2 in Spalten teilen, so dass nicht "
                            "feststeht, welches Zeichen die Spalten trennt.")
                 .arg(TrennzeichenText(erste.zeichen), TrennzeichenText(zweite.zeichen));
    return {};
  }
  return erste.felder > 1 ? erste.zeichen : QStringLiteral(";");
}

// Fills one staging row from a record; false with the reason when the row is refused.
// APositionen: the header's Positionen().
bool Uebernehmen(const QList<int>& APositionen, const QStringList& AFelder, TSchuelerImportZeile& AZeile, QString& AGrund,
                 const QStringList& AKonfessionen) {
  int stufe = 0;
  for (int k = 0; k < int(std::size(kSpalten)); ++k) {
    const Spalte& s = kSpalten[k];
    const int at = APositionen.value(k, -1);
    if (at < 0) continue;
    const QString wert = at < AFelder.size() ? AFelder.at(at).trimmed() : QString();
    const QString spalte = QString::fromLatin1(s.spalte);
    AZeile.traegt(spalte);
    switch (s.art) {
      case Art::Text:
        AZeile.setValue(spalte, wert);
        break;
      case Art::SNR: {
        bool ok = false;
        const int n = wert.toInt(&ok);
        if (ok && n >= 0) AZeile.setValue(spalte, n);
        break;
      }
      case Art::Geschlecht: {
        const std::optional<QString> g = SchuelerImportGeschlecht(wert);
        if (!g) {
          AGrund = SchuelerImportGeschlechtUnbekannt(wert);
          return false;
        }
        if (!g->isEmpty()) AZeile.setValue(spalte, *g);
        break;
      }
      case Art::Datum: {
        const QDate d = SchuelerImportDatum(wert);
        if (spalte == QLatin1String("Geburtsdatum"))
          AZeile.setGeburtsdatum(wert, d);
        else if (d.isValid() && d > QDate(1900, 1, 9))
          AZeile.setValue(spalte, d);
        break;
      }
      case Art::Religion:
        AZeile.setValue(spalte, ReligionToKZ(wert, AKonfessionen));
        break;
      case Art::Zahl: {
        const int n = wert.toInt();
        AZeile.setValue(spalte, n);
        if (spalte == QLatin1String("Stufe")) stufe = n;
        break;
      }
      case Art::Klasse:
        AZeile.setValue(spalte, wert);
        if (stufe < 1 && KlasseToStufe(wert) > 0) AZeile.setValue(QStringLiteral("Stufe"), KlasseToStufe(wert));
        break;
      case Art::JaNein:
        if (!wert.isEmpty())
          AZeile.setValue(spalte, wert == QLatin1String("1") || wert.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0 ||
                                      wert.compare(QLatin1String("x"), Qt::CaseInsensitive) == 0 ||
                                      wert.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                                  ? 1
                                  : 0);
        break;
      case Art::Profil:
        if (!wert.isEmpty())
          AZeile.setValue(spalte, wert.size() > 9 && klOptions
                                      ? klOptions->GetNameFromBezeichnung(QStringLiteral("PROFIL"), wert)
                                      : wert);
        break;
    }
  }
  // A salutation the file gives is kept; a guardian without one gets the usual one.
  for (const auto& [eb, anrede] : {std::pair{"EB1", "Herr"}, std::pair{"EB2", "Frau"}}) {
    const QString name = QLatin1String(eb) + QLatin1String("Name");
    const QString anredeSpalte = QLatin1String(eb) + QLatin1String("Anrede");
    if (!AZeile.value(name).toString().isEmpty() && AZeile.value(anredeSpalte).toString().trimmed().isEmpty())
      AZeile.setValue(anredeSpalte, QString::fromLatin1(anrede));
  }
  return true;
}

// The records of a table, the first one its header (or, naming no known column, already a pupil).
struct TabellenSaetze {
  TabellenSaetze(TSchuelerImportStaging& AStaging, const QString& ATrennzeichen)
      : staging(AStaging), trennzeichen(ATrennzeichen) {}
  TSchuelerImportStaging& staging;
  QString trennzeichen;  // of a text table; empty for a workbook
  QList<int> positionen;
  const QStringList konfessionen = KonfessionCodes();
  int nummer = 0;
  int saetze = 0;
  qsizetype kopfFelder = -1;  // fields of the header line; -1 without one

  // A row with values beyond the header's fields: a value held the separator unquoted (a spreadsheet
  // saving "Weg 8, 2. OG" with commas), so each value after it would land in the next column.
  QString zuVieleFelder(const QStringList& felder) const {
    if (kopfFelder < 0 || trennzeichen.isEmpty()) return {};
    qsizetype belegt = felder.size();
    while (belegt > kopfFelder && felder.at(belegt - 1).trimmed().isEmpty()) --belegt;
    if (belegt <= kopfFelder) return {};
    return QStringLiteral("Die Zeile hat %1 Werte, die Kopfzeile nur %2 Spalten: ein Wert enthält wohl das "
                          "Trennzeichen %3 ohne Anführungszeichen, so dass die Werte danach in falschen Spalten "
                          "stünden.")
        .arg(belegt)
        .arg(kopfFelder)
        .arg(TrennzeichenText(trennzeichen));
  }

  // False when the reading is to stop.
  bool operator()(const QStringList& felder) {
    ++nummer;
    if (nummer == 1) {
      const QStringList kopf = Kopf(felder);
      const bool istKopf = IstKopfzeile(kopf);
      positionen = Positionen(istKopf ? kopf : kStandardKopf);
      if (istKopf) {
        for (const QString& spalte : Ungelesene(kopf)) staging.Ungelesen(spalte);
        QStringList bekannt;
        for (const Spalte& s : kSpalten) bekannt << QString::fromUtf8(s.synonyme);
        staging.SetBekannteSpalten(bekannt);
        kopfFelder = felder.size();
        return true;
      }
    }
    bool leer = true;
    for (const QString& f : felder) leer = leer && f.trimmed().isEmpty();
    if (leer) return true;

    ++saetze;
    const QString zeile = QStringLiteral("Zeile %1").arg(nummer);
    TSchuelerImportZeile row(zeile);
    QString grund = zuVieleFelder(felder);
    const bool ok = Uebernehmen(positionen, felder, row, grund, konfessionen) && grund.isEmpty();
    const QString name = row.value(QStringLiteral("Name")).toString();
    if (name.compare(QLatin1String("NAME"), Qt::CaseInsensitive) == 0) return true;  // a repeated header
    if (!name.isEmpty()) row.Quelle = zeile + QStringLiteral(" (") + name + QStringLiteral(", ") +
                                      row.value(QStringLiteral("Vorname")).toString() + QLatin1Char(')');
    if (!ok)
      staging.Refuse(row.Quelle, grund);
    else if (name.isEmpty())
      staging.Refuse(row.Quelle, QStringLiteral("Der Name fehlt."));
    else
      staging.AddRow(row);
    return !staging.Stopped();
  }
};

}  // namespace

void ImportCSV(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging) {
  QString text;
  QString fehler;
  if (!files::readTextFile(AQuelle.Datei, text, &fehler)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden. %2")
                        .arg(QFileInfo(AQuelle.Datei).fileName(), fehler));
    return;
  }
  // The separator comes from the header line: a comma-separated file read with ";" would make rows of
  // the pieces of its quoted fields.
  QString grund;
  const QString trennzeichen = Trennzeichen(text, grund);
  if (trennzeichen.isEmpty()) {
    AStaging.Verwerfen(QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden. %2")
                           .arg(QFileInfo(AQuelle.Datei).fileName(), grund));
    return;
  }
  // The records are taken one at a time: empty lines cost nothing.
  TabellenSaetze saetze(AStaging, trennzeichen);
  // A formula-like text the export wrote with an apostrophe before it comes back as it was.
  const QString problem = files::forEachCsvRecord(text, trennzeichen, [&saetze](QStringList felder) {
    for (QString& feld : felder) feld = files::csvTextValue(feld);
    return saetze(felder);
  });
  if (!problem.isEmpty())
    AStaging.Verwerfen(QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden. %2")
                           .arg(QFileInfo(AQuelle.Datei).fileName(), problem));
  else if (saetze.saetze == 0)
    AStaging.Verwerfen(KeineSchuelerText(AQuelle.Datei));
}

void ImportXLSX(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging) {
  // The program's own workbook and those of spreadsheet programs: columns found by their headings, as
  // in a text table.
  QList<files::WorkbookRow> zeilen;
  QString fehler;
  if (!files::readWorkbook(AQuelle.Datei, QStringLiteral("Schülerdaten"), zeilen, &fehler, kMaxSchuelerSaetze + 2)) {
    AStaging.Verwerfen(QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden. %2")
                           .arg(QFileInfo(AQuelle.Datei).fileName(), fehler));
    return;
  }
  if (zeilen.size() > kMaxSchuelerSaetze + 1) {
    AStaging.Verwerfen(ZuVieleSchuelerText(AQuelle.Datei));
    return;
  }
  TabellenSaetze saetze(AStaging, QString());  // cells hold their values whole
  for (const files::WorkbookRow& zeile : zeilen)
    if (!saetze(files::rowTexts(zeile))) break;
  if (saetze.saetze == 0) AStaging.Verwerfen(KeineSchuelerText(AQuelle.Datei));
}
