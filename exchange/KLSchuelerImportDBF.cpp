// Pupil import reader for dBase tables (.dbf) of school-administration programs. Each pupil column is
// taken from the first field of its alias list that the table has; a table with the numbered fields
// FELD1 ... FELD50 is read by their fixed meaning. The pupil export's own field names are among the
// aliases, so its files read back.

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "core/KLSystem.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "platform/files/Codepages.h"
#include "platform/files/Dbf.h"
#include "platform/ui/Prompt.h"
#include "school/klSchule.h"

namespace {

using Namen = std::initializer_list<const char*>;

// One record with the lookups of the alias tables.
class Satz {
 public:
  // AGelesen collects the fields asked for, so that those never asked for can be named.
  // AQuellen receives the field each staging column was set from.
  Satz(const files::DbfReader& AReader, const QVariantList& AValues, QSet<int>* AGelesen = nullptr,
       QHash<QString, int>* AQuellen = nullptr)
      : FReader(AReader), FValues(AValues), FGelesen(AGelesen), FQuellen(AQuellen) {}

  // Records which table field a staging column was filled from. It does nothing without a sink or
  // for a missing field. A later call for the same column replaces the earlier entry, so the
  // numbered-field layout's sources win over the named aliases.
  void merken(const QString& AColumn, int AField) const {
    if (FQuellen && AField >= 0) FQuellen->insert(AColumn, AField);
  }

  // Goes through first, so merely testing for a field also marks it as read in FGelesen.
  bool has(const char* AName) const { return first({AName}) >= 0; }
  // The first of the fields the table has; -1 when it has none.
  int first(Namen ANamen) const {
    // The alias list's order is its priority: the first name the table defines wins, even when
    // that field is empty in this record and a later alias is filled.
    for (const char* n : ANamen) {
      const int at = FReader.fieldIndex(QLatin1String(n));
      // The index is also checked against the record's value count, so a record holding fewer
      // values than the table has fields counts as not having the field.
      if (at >= 0 && at < FValues.size()) {
        if (FGelesen) FGelesen->insert(at);
        return at;
      }
    }
    return -1;
  }
  QString text(int AField) const {
    if (AField < 0) return {};
    const QVariant& v = FValues.at(AField);
    // Dates come out as "dd.MM.yyyy" and an invalid date as an empty string; logical fields come
    // out as "T" or "F"; everything else is trimmed text.
    if (v.typeId() == QMetaType::QDate) return v.toDate().isValid() ? v.toDate().toString(QStringLiteral("dd.MM.yyyy")) : QString();
    if (v.typeId() == QMetaType::Bool) return v.toBool() ? QStringLiteral("T") : QStringLiteral("F");
    return v.toString().trimmed();
  }
  QString text(const char* AName) const { return text(first({AName})); }
  QDate datum(int AField) const {
    if (AField < 0) return {};
    const QVariant& v = FValues.at(AField);
    // A field that is not a date type is parsed from its text. A valid date that is not later than
    // 30.12.1899, for example 1899-12-30 itself, is returned as an invalid QDate like unparsable
    // text.
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : SchuelerImportDatum(v.toString());
    return d.isValid() && d > QDate(1899, 12, 30) ? d : QDate();
  }
  bool logisch(int AField) const {
    if (AField < 0) return false;
    const QVariant& v = FValues.at(AField);
    if (v.typeId() == QMetaType::Bool) return v.toBool();
    const QString t = v.toString().trimmed().toUpper();
    // The comparison is made after trimming and upper-casing, so " ja " and "Ja" are true.
    // Anything else, including an empty field, is false.
    return t == QLatin1String("T") || t == QLatin1String("J") || t == QLatin1String("Y") || t == QLatin1String("1") ||
           t == QLatin1String("TRUE") || t == QLatin1String("JA");
  }
  // The field as a whole number; ADefault when it is none.
  int zahl(int AField, int ADefault) const {
    if (AField < 0) return ADefault;
    const QVariant& v = FValues.at(AField);
    bool ok = false;
    // Double values are cut toward zero, for example 3.9 gives 3. Text is trimmed, so "12 " gives
    // 12, while "abc" fails and yields ADefault.
    const int n = v.typeId() == QMetaType::Double ? int(v.toDouble(&ok)) : v.toString().trimmed().toInt(&ok);
    return ok ? n : ADefault;
  }

 private:
  const files::DbfReader& FReader;
  const QVariantList& FValues;
  QSet<int>* FGelesen;
  QHash<QString, int>* FQuellen;
};

// Sets AColumn from the first of ANamen the table has, through AConvert.
template <typename F>
void Setze(const Satz& ASatz, TSchuelerImportZeile& AZeile, const char* AColumn, Namen ANamen, F AConvert) {
  // When none of the names exists the column is left as it was. A field that exists but is empty
  // still overwrites the column with the converted empty value.
  const int at = ASatz.first(ANamen);
  if (at < 0) return;
  AZeile.setValue(QLatin1String(AColumn), AConvert(at));
  ASatz.merken(QLatin1String(AColumn), at);
}

void SetzeText(const Satz& s, TSchuelerImportZeile& z, const char* AColumn, Namen ANamen) {
  Setze(s, z, AColumn, ANamen, [&s](int at) { return s.text(at); });
}
void SetzeTelefon(const Satz& s, TSchuelerImportZeile& z, const char* AColumn, Namen ANamen) {
  Setze(s, z, AColumn, ANamen, [&s](int at) { return SchuelerImportTelefon(s.text(at)); });
}
void SetzeDatum(const Satz& s, TSchuelerImportZeile& z, const char* AColumn, Namen ANamen) {
  const int at = s.first(ANamen);
  if (at < 0) return;
  // The column is marked as carried even when the date turns out invalid and no value is set.
  z.traegt(QLatin1String(AColumn));
  const QDate d = s.datum(at);
  // The birth date alone gets both the raw text and the parsed date, so the staging can judge
  // unreadable input; other date columns are set only with a valid date.
  if (qstrcmp(AColumn, "Geburtsdatum") == 0)
    z.setGeburtsdatum(s.text(at), d);
  else if (d.isValid())
    z.setValue(QLatin1String(AColumn), d);
}

// Keeps the text before the first dash: "E1-abc" gives "E1", and text without a dash is returned
// whole.
QString VorStrich(const QString& AText) { return AText.section(QLatin1Char('-'), 0, 0); }

// Fills the staging row of one record. False, with the reason, when the record is not staged.
bool Satzwerte(const Satz& s, TSchuelerImportZeile& z, QString& AGrund, const QStringList& AKonfessionen) {
  // FELD4 and FELD5 are aliases here too, so the numbered layout passes the name check below
  // before its own block runs.
  const int nameFeld = s.first({"Name", "Nachname", "ZUNAME", "ZUNAME_S", "FAMILIENNA", "FELD4", "FELD5"});
  QString name = s.text(nameFeld);
  const QString praefix = s.text("NAMENSPRAE");
  // With a prefix, "van" and "Berg" give "van Berg". The name's source field is then not recorded,
  // so Feldlaengen never measures the combined text against one field's length.
  if (!praefix.isEmpty()) name = praefix + QLatin1Char(' ') + name;
  else s.merken(QStringLiteral("Name"), nameFeld);
  const int vornameFeld = s.first({"VORNAME", "VORNAME_S", "VORNAME_1", "OFFIZIELLE", "RUFNAME", "FELD6"});
  const QString vorname = s.text(vornameFeld);
  s.merken(QStringLiteral("Vorname"), vornameFeld);
  // The surname is trimmed again because the prefix joins with a blank; the first name is already
  // trimmed by text.
  if (name.trimmed().isEmpty() || vorname.isEmpty()) {
    AGrund = QStringLiteral("Name oder Vorname fehlt.");
    return false;
  }

  z.setValue(QStringLiteral("Name"), name);
  z.setValue(QStringLiteral("Vorname"), vorname);
  // A missing or unreadable number becomes -1 here and is cleared again at the end of the
  // function.
  Setze(s, z, "SNR", {"SNR", "SCHUELER_N", "SID"}, [&s](int at) { return s.zahl(at, -1); });
  SetzeDatum(s, z, "Geburtsdatum",
             {"Geburtsdatum", "Gebdatum", "GEBURTSDAT", "GEBURTSTAG", "GEBTAG", "GEBDAT", "Geboren", "FELD18"});
  // A named gender field that is filled takes precedence. Only when it is absent or empty does the
  // logical FELD7 decide: true gives "W", false gives "M".
  const int geschlecht = s.first({"Geschlecht", "SEX", "GES", "MW"});
  // An empty field is no gender: the staging says which one the pupil will get.
  if (geschlecht >= 0 && !s.text(geschlecht).isEmpty()) {
    const std::optional<QString> code = SchuelerImportGeschlechtFrei(s.text(geschlecht));
    if (!code) {
      AGrund = SchuelerImportGeschlechtUnbekannt(s.text(geschlecht));
      return false;
    }
    z.setValue(QStringLiteral("Geschlecht"), *code);
  } else if (s.has("FELD7"))
    z.setValue(QStringLiteral("Geschlecht"), s.logisch(s.first({"FELD7"})) ? QStringLiteral("W") : QStringLiteral("M"));

  SetzeText(s, z, "Geburtsort", {"Geburtsort", "Geb_Ort", "GEBORT"});
  // The staging maps the nationalities to the state list's codes.
  SetzeText(s, z, "Staat", {"Staat", "STAATSANGE", "STAATSANG", "Nat"});
  SetzeText(s, z, "Staat2", {"Staat2"});
  // The religion text is mapped against the confession codes that ImportDBF loads once for all
  // records.
  Setze(s, z, "Religion", {"Konfession", "Konf", "Religion"}, [&](int at) { return ReligionToKZ(s.text(at), AKonfessionen); });
  SetzeText(s, z, "Strasse", {"Strasse"});
  SetzeText(s, z, "Bemerkung", {"Bemerkung"});
  SetzeText(s, z, "PLZ", {"PLZ"});
  SetzeText(s, z, "Ort", {"Ort"});
  SetzeText(s, z, "Ortsteil", {"Ortsteil", "Teilort"});
  SetzeTelefon(s, z, "Telefon", {"Telefon", "TELEFON1", "TEL", "TEL1", "TELNR"});
  SetzeTelefon(s, z, "Telefon2", {"TELMOBIL", "TEL2", "TELEFON2"});
  SetzeTelefon(s, z, "Telefon3", {"TELEFON3", "TEL3"});
  SetzeText(s, z, "Fax", {"FAX"});
  SetzeText(s, z, "EMail", {"EMAIL", "MAIL"});
  SetzeText(s, z, "EB1Anrede", {"TITEL_M"});
  SetzeText(s, z, "EB1Name", {"NAME_M"});
  SetzeText(s, z, "EB1Vorname", {"VORNAME_M"});
  SetzeText(s, z, "EB2Anrede", {"TITEL_W"});
  SetzeText(s, z, "EB2Name", {"NAME_W"});
  SetzeText(s, z, "EB2Vorname", {"VORNAME_W"});
  // The same field pattern is read for both guardians, with EB1 taking SORG1_ fields and EB2
  // taking SORG2_ fields. n holds staging-column and source-field names in pairs, for example
  // "EB1Name" and "SORG1_NAME".
  for (const char* eb : {"EB1", "EB2"}) {
    const QByteArray p(eb);
    const QByteArray sorg = p == "EB1" ? "SORG1_" : "SORG2_";
    const auto col = [&p](const char* f) { return QByteArray(p + f); };
    const auto src = [&sorg](const char* f) { return QByteArray(sorg + f); };
    const QByteArray n[] = {col("Anrede"), src("ANRE"),  col("Name"),    src("NAME"),     col("Vorname"),
                            src("VORN"),   col("Strasse"), src("STRA"),  col("Ort"),      src("ORT"),
                            col("Telefon"), src("TELN"), col("Telefon2"), src("TELM"),   col("EMail"),
                            src("EMAI")};
    // For salutation, name and first name the staging column's own name is tried first. For
    // street, town, phone and e-mail the SORG field comes first, and the second phone is read only
    // from the SORG field.
    SetzeText(s, z, n[0].constData(), {n[0].constData(), n[1].constData()});
    SetzeText(s, z, n[2].constData(), {n[2].constData(), n[3].constData()});
    SetzeText(s, z, n[4].constData(), {n[4].constData(), n[5].constData()});
    SetzeText(s, z, n[6].constData(), {n[7].constData(), n[6].constData()});
    SetzeText(s, z, n[8].constData(), {n[9].constData(), n[8].constData()});
    const QString plz = s.text(src("PLZ").constData());
    // When the SORG postcode field exists, it is put in front of the guardian's town: "12345" and
    // "Stadt" give "12345 Stadt".
    if (s.has(src("PLZ").constData()))
      z.setValue(QString::fromLatin1(n[8]), plz + QLatin1Char(' ') + z.value(QString::fromLatin1(n[8])).toString());
    SetzeText(s, z, n[10].constData(), {n[11].constData(), n[10].constData()});
    SetzeText(s, z, n[12].constData(), {n[13].constData()});
    SetzeText(s, z, n[14].constData(), {n[15].constData(), n[14].constData()});
  }
  SetzeText(s, z, "Schulform", {"SCHULFORM"});
  SetzeText(s, z, "Klasse", {"Klasse", "KLANAME"});
  SetzeText(s, z, "Gruppe", {"GRUPPE"});
  // Both fields must exist for this rule to apply; any status other than exactly "aktiv" then
  // replaces the class with "<AB>".
  if (s.has("STATUS") && s.has("RELITEILNA") && s.text("STATUS") != QLatin1String("aktiv"))
    z.setValue(QStringLiteral("Klasse"), QStringLiteral("<AB>"));
  // Without a grade field, the grade is derived from the class set just above, so the class (and
  // its "<AB>" replacement) must be settled before this line.
  const int stufe = s.first({"STUFE", "KLASTUFE"});
  z.setValue(QStringLiteral("Stufe"),
             stufe >= 0 ? s.zahl(stufe, 0) : KlasseToStufe(z.value(QStringLiteral("Klasse")).toString()));
  SetzeText(s, z, "Abschluss", {"ABSCHLUSS"});
  Setze(s, z, "Muttersprache", {"MUTTERSPR", "HSPRACHE"}, [&s](int at) { return DBFFremdspracheToKZ(s.text(at)); });
  Setze(s, z, "Fremdsprachen", {"FREMDSPR"}, [&s](int at) { return DBFFremdspracheToKZ(s.text(at)); });
  SetzeText(s, z, "Klassenlehrer", {"KL_LEHRER", "KLEHRER"});
  SetzeText(s, z, "Betreuer", {"BETREUER"});
  SetzeText(s, z, "Ausbildungsberuf", {"BERUF"});
  SetzeText(s, z, "Ausbildungsbetrieb", {"BETRIEB"});
  // When EINSCH_GS exists, its text is turned into the start of that school year, and an invalid
  // result sets nothing. D_EINSCHUL is read only when EINSCH_GS does not exist.
  if (s.has("EINSCH_GS")) {
    const QDate d = JahrToSchuljahrBeginn(s.text("EINSCH_GS"));
    if (d.isValid()) z.setValue(QStringLiteral("Einschuldatum"), d);
  } else {
    SetzeDatum(s, z, "Einschuldatum", {"D_EINSCHUL"});
  }
  Setze(s, z, "Einschuljahr", {"EINSCHULUN", "EINSCHUL_J"}, [&s](int at) { return s.zahl(at, 0); });
  SetzeDatum(s, z, "Zugangdatum", {"AUFN_DATUM", "D_S_EINTR", "ZUGANGAM", "ZUDAT", "ZUGANGDAT"});
  SetzeText(s, z, "Wiederholungen", {"WIED_KLASS"});
  SetzeText(s, z, "Zugangschule", {"VON_SCHULE"});
  SetzeDatum(s, z, "Abgangdatum", {"ABGANG_DAT", "ABGANGAM", "ABDAT"});
  SetzeText(s, z, "Abgangschule", {"NACH_SCHULE"});
  SetzeText(s, z, "Schulempfehlung", {"EMPFEHLUNG", "SCHULEMPF", "LAUFBAHNEM"});
  SetzeText(s, z, "Linie", {"LINIE"});
  SetzeText(s, z, "Haltestelle", {"HALTESTELL"});
  // SGL overwrites the school form read from SCHULFORM.
  if (s.has("SGL")) {
    z.setValue(QStringLiteral("Schulform"), DBFSchulformToKZ(s.text("SGL")));
    if (s.has("Religion")) z.setValue(QStringLiteral("Religionsunterricht"), DBFReligionToKZ(s.text("Religion")));
  }

  QString zahlungstext;
  // The numbered layout runs after the named aliases, so every field it has overwrites what those
  // set.
  if (s.has("FELD1")) {  // the numbered-field layout
    Setze(s, z, "SNR", {"FELD1"}, [&s](int at) { return s.zahl(at, -1); });
    Setze(s, z, "Schulform", {"FELD2"}, [&s](int at) { return DBFSchulformToKZ(s.text(at)); });
    // FELD5 is tested after FELD4, so when both are filled FELD5's name is the one kept.
    for (const char* f : {"FELD4", "FELD5"})
      if (!s.text(f).isEmpty()) z.setValue(QStringLiteral("Name"), s.text(f));
    SetzeText(s, z, "Vorname", {"FELD6"});
    if (s.has("FELD7"))
      z.setValue(QStringLiteral("Geschlecht"), s.logisch(s.first({"FELD7"})) ? QStringLiteral("W") : QStringLiteral("M"));
    Setze(s, z, "Stufe", {"FELD8"}, [&s](int at) { return s.zahl(at, 0); });
    SetzeText(s, z, "Klasse", {"FELD9"});
    SetzeTelefon(s, z, "Telefon", {"FELD15"});
    SetzeDatum(s, z, "Geburtsdatum", {"FELD18"});
    SetzeText(s, z, "Strasse", {"FELD19"});
    SetzeText(s, z, "PLZ", {"FELD20"});
    SetzeText(s, z, "Ort", {"FELD21"});
    SetzeText(s, z, "EB1Name", {"FELD22"});
    SetzeText(s, z, "EB1Vorname", {"FELD23"});
    SetzeText(s, z, "EB1Anrede", {"FELD24"});
    SetzeText(s, z, "EB2Name", {"FELD29"});
    SetzeText(s, z, "EB2Vorname", {"FELD30"});
    SetzeText(s, z, "EB2Anrede", {"FELD31"});
    SetzeDatum(s, z, "Abgangdatum", {"FELD37"});
    Setze(s, z, "Fremdsprachen", {"FELD39"}, [&s](int at) { return DBFFremdspracheToKZ(s.text(at)); });
    Setze(s, z, "Religionsunterricht", {"FELD41"}, [&s](int at) { return DBFReligionToKZ(s.text(at)); });
    SetzeText(s, z, "Klassenlehrer", {"FELD43"});
    Setze(s, z, "LMA_Anmeldung", {"FELD42"}, [&s](int at) { return s.logisch(at); });
    Setze(s, z, "LMA_Bezahlt", {"FELD49"}, [&s](int at) { return s.logisch(at); });
    zahlungstext = s.text("FELD50");
  }

  // The logical field sets the column first; a companion field reading exactly "Ja" then forces it
  // to true. LMAUSLEIHE therefore overrides FELD42 when both exist.
  const auto flag = [&](const char* AColumn, const char* AFeld, const char* AJa) {
    Setze(s, z, AColumn, {AFeld}, [&s](int at) { return s.logisch(at); });
    if (s.text(AJa) == QLatin1String("Ja")) z.setValue(QLatin1String(AColumn), true);
  };
  flag("MFotoerlaubnis", "FOTO", "J1_FOTO");
  flag("MFahrschueler", "FAHRSCH", "J2_FAHRKAR");
  flag("LMA_Anmeldung", "LMAUSLEIHE", "J3_BUCHLEI");
  // INVNR1, when the table has it, replaces the payment text taken from FELD50.
  if (s.has("INVNR1")) zahlungstext = s.text("INVNR1");
  // "Vollzahler" and "Nullzahler" match anywhere in the text, but the percentage texts must match
  // exactly. "50%-Zahler" gives 50; any other text leaves LMA_Zahlbetrag unset.
  if (zahlungstext.contains(QLatin1String("Vollzahler"))) {
    z.setValue(QStringLiteral("LMA_Zahlbetrag"), 100);
  } else if (zahlungstext.contains(QLatin1String("Nullzahler"))) {
    z.setValue(QStringLiteral("LMA_Zahlbetrag"), 0);
  } else {
    for (const auto& [text, betrag] : {std::pair{"80%-Zahler", 80}, std::pair{"75%-Zahler", 75},
                                       std::pair{"50%-Zahler", 50}, std::pair{"25%-Zahler", 25}})
      if (zahlungstext == QLatin1String(text)) z.setValue(QStringLiteral("LMA_Zahlbetrag"), betrag);
  }
  SetzeText(s, z, "Bank", {"KTOBANK"});
  SetzeText(s, z, "Kontoinhaber", {"KTOINHABER"});
  Setze(s, z, "KursMA", {"L_KU_MA_FA"}, [&s](int at) { return VorStrich(s.text(at)); });
  Setze(s, z, "KursFS1", {"L_KU_EN_FA"}, [&s](int at) { return VorStrich(s.text(at)); });
  Setze(s, z, "KursDE", {"L_KU_DE_FA"}, [&s](int at) { return VorStrich(s.text(at)); });
  Setze(s, z, "KursNW", {"L_KU_NW_FA"}, [&s](int at) { return VorStrich(s.text(at)); });

  // Elective subjects: four fields in a row keep their places ("DE,,FR,"), but four empty ones are
  // no subjects at all.
  QString wpf;
  // With all four fields present, "DE", "", "FR", "" becomes "DE,,FR,", while four empty fields
  // leave wpf empty. When any of the four is missing, the values are joined with AddStrSep
  // instead.
  if (s.has("WPK1_FACH") && s.has("WPK2_FACH") && s.has("WPK3_FACH") && s.has("WPK4_FACH")) {
    QStringList vier;
    for (const char* f : {"WPK1_FACH", "WPK2_FACH", "WPK3_FACH", "WPK4_FACH"}) vier << s.text(f);
    if (!vier.join(QString()).isEmpty()) wpf = vier.join(QLatin1Char(','));
  } else {
    for (const char* f : {"WPK1_FACH", "WPK2_FACH", "WPK3_FACH", "WPK4_FACH"})
      wpf = AddStrSep(wpf, s.text(f), QStringLiteral(","));
  }
  // WPK5 is always appended through AddStrSep, after either branch.
  wpf = AddStrSep(wpf, s.text("WPK5_FACH"), QStringLiteral(","));
  if (!wpf.isEmpty()) z.setValue(QStringLiteral("WPF"), wpf);

  // Only a negative number is cleared, which is the -1 from an unreadable SNR. An unset SNR reads
  // as 0 and stays as it is.
  if (z.value(QStringLiteral("SNR")).toInt() < 0) z.setValue(QStringLiteral("SNR"), QVariant());
  return true;
}

// The text fields that the record's values may fill to their length: a value cut there (or at a blank
// before it) is what the table could hold of a longer one.
QString Feldlaengen(const files::DbfReader& AReader, const TSchuelerImportZeile& AZeile,
                    const QHash<QString, int>& AQuellen, const QString& AKodierung) {
  // Only columns recorded in AQuellen are checked, that is, those filled straight from one
  // character field with a string value.
  TDbaseFelder felder;
  felder.Kodierung = AKodierung;
  for (auto it = AQuellen.cbegin(); it != AQuellen.cend(); ++it) {
    const files::DbfField& f = AReader.fields().at(it.value());
    const QVariant wert = AZeile.value(it.key());
    if (f.type != 'C' || wert.typeId() != QMetaType::QString) continue;
    // Blanks at the cut are dropped when the field is read: up to a few of them still count as full.
    constexpr int kLeerzeichen = 3;
    const QString text = wert.toString();
    // For UTF8 the length is counted in bytes; for the single-byte codepages it is counted in
    // characters. For example, a field of length 30 holding 27 UTF-8 bytes gives 27 + 3 >= 30, so
    // it is listed as full.
    const qsizetype bytes = AKodierung == QLatin1String("UTF8") ? text.toUtf8().size() : text.size();
    if (bytes + kLeerzeichen >= f.length) felder.Laengen.insert(it.key(), f.length);
  }
  return felder.Text();
}

}  // namespace

// A file that does not exist is left without any message. An unreadable table gets a warning
// naming the file and the reader's error.
void ImportDBF(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging) {
  if (!QFileInfo::exists(AQuelle.Datei)) return;
  files::DbfReader reader;
  // The decoder must be set before open; OEM reads as codepage 850 and everything that is not
  // UTF-8 or OEM reads as Windows-1252.
  if (AQuelle.Zeichensatz == dzUTF8)
    reader.decode = [](const QByteArray& ABytes) { return QString::fromUtf8(ABytes); };
  else
    reader.decode = AQuelle.Zeichensatz == dzOEM ? &files::fromCp850 : &files::fromCp1252;
  if (!reader.open(AQuelle.Datei)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" lässt sich nicht als dBase-Tabelle lesen.\n\n%2")
                        .arg(QFileInfo(AQuelle.Datei).fileName(), reader.error()));
    return;
  }
  // The staging can turn the whole table down by its record count before any record is read.
  if (AStaging.ZuViele(reader.recordCount())) return;
  // gelesen gathers the read fields over all records, while quellen is cleared for each record.
  QSet<int> gelesen;
  QVariantList values;
  QHash<QString, int> quellen;
  const QStringList konfessionen = KonfessionCodes();
  // The name must match the decoder chosen above; Feldlaengen compares it with "UTF8" to pick byte
  // or character counting.
  const QString kodierung = AQuelle.Zeichensatz == dzUTF8   ? QStringLiteral("UTF8")
                            : AQuelle.Zeichensatz == dzOEM ? QStringLiteral("850")
                                                           : QStringLiteral("1252");
  for (int i = 0; i < reader.recordCount(); ++i) {
    // The label is 1-based: record index 2 is "Datensatz 3".
    const QString quelle = QStringLiteral("Datensatz %1").arg(i + 1);
    bool geloescht = false;
    // A record that cannot be read is refused under its number. A deleted record is skipped
    // without any entry.
    if (!reader.read(i, values, &geloescht)) {
      AStaging.Refuse(quelle, reader.error());
    } else if (!geloescht) {
      TSchuelerImportZeile zeile(quelle);
      QString grund;
      // Without this clear, one record's sources would be measured against the next record's
      // values.
      quellen.clear();
      const Satz satz(reader, values, &gelesen, &quellen);
      // A refused record is named by its pupil, as the other readers name their rows.
      const bool ok = Satzwerte(satz, zeile, grund, konfessionen);
      // The label is extended even when the record is refused, for example "Datensatz 3 (Berg,
      // Anna)".
      if (const QString name = zeile.value(QStringLiteral("Name")).toString(); !name.isEmpty())
        zeile.Quelle = quelle + QStringLiteral(" (") + name + QStringLiteral(", ") +
                       zeile.value(QStringLiteral("Vorname")).toString() + QLatin1Char(')');
      if (ok) {
        zeile.setValue(QStringLiteral("Feldlaengen"), Feldlaengen(reader, zeile, quellen, kodierung));
        AStaging.AddRow(zeile);
      } else
        AStaging.Refuse(zeile.Quelle, grund);
    }
    if (AStaging.OnStep) AStaging.OnStep(i + 1);  // the counter counts every record, staged or not
    // After a stop, the unread-field list below reflects only the records read so far.
    if (AStaging.Stopped()) break;
  }
  // Fields no record was read from: once at least one record was.
  if (!gelesen.isEmpty())
    for (int i = 0; i < reader.fields().size(); ++i)
      if (!gelesen.contains(i)) AStaging.Ungelesen(reader.fields().at(i).name);
  reader.close();
}

std::optional<TDbfZeichensatz> DbfZeichensatzDerDatei(const QString& ADatei) {
  // The encoding detected in the file is mapped to the reader's choices; an undetectable one gives
  // no value.
  switch (files::dbfTextEncoding(ADatei)) {
    case files::DbfTextEncoding::Cp850: return dzOEM;
    case files::DbfTextEncoding::Cp1252: return dzANSI;
    case files::DbfTextEncoding::Utf8: return dzUTF8;
    case files::DbfTextEncoding::Unknown: break;
  }
  return std::nullopt;
}

QString DbfZeichensatzName(TDbfZeichensatz AZeichensatz) {
  switch (AZeichensatz) {
    // dzUTF8 breaks out of the switch and gets the name after it.
    case dzOEM: return QStringLiteral("„OEM“ (Codepage 850)");
    case dzANSI: return QStringLiteral("„ANSI“ (Windows-1252)");
    case dzUTF8: break;
  }
  return QStringLiteral("„UTF-8“");
}

QString DbfZeichensatzWarnung(const QString& ADatei, TDbfZeichensatz AGewaehlt) {
  const std::optional<TDbfZeichensatz> datei = DbfZeichensatzDerDatei(ADatei);
  // An empty result means no warning: either the file's encoding cannot be detected, or it matches
  // the chosen one.
  if (!datei || *datei == AGewaehlt) return {};
  return QStringLiteral("Die Texte der dBase-Datei \"%1\" sind im Zeichensatz %2 geschrieben, "
                        "gelesen wurden sie aber mit dem Zeichensatz %3. Umlaute und andere Sonderzeichen stehen "
                        "dann falsch in der Vorschau und würden so übernommen.\n\nPrüfen Sie die Vorschau, bevor Sie "
                        "Schüler übernehmen, oder lesen Sie die Datei mit dem Zeichensatz %2 noch einmal ein.")
      .arg(QFileInfo(ADatei).fileName(), DbfZeichensatzName(*datei), DbfZeichensatzName(AGewaehlt));
}
