/*
 * Holds the fields of one letter, for the sender, the recipient and the letter itself, and hands
 * them to form merging by field name. The fields are filled from a dataset row, from the school
 * record for the sender, or from a pupil record, which picks either the first guardian or the
 * family as recipient. GetFieldText maps a field name to its text, building address blocks from
 * the single address fields where needed. When a field has no mapping, the caller's old text is
 * returned unchanged.
 */
#include "texts/klBrief.h"

#include <QStringList>

#include "core/Kldate.h"
#include "platform/db/Dataset.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"

// Starts as nullptr and is not set in this file.
TKLBrief* klBrief = nullptr;

namespace {

// Empty parts are dropped before joining, so no separator doubles up. For example, {"", "12345",
// "Ort"} joined with " " gives "12345 Ort".
QString joinFilled(const QStringList& AParts, const QString& ASeparator) {
  QStringList filled;
  for (const QString& p : AParts)
    if (!p.isEmpty()) filled.append(p);
  return filled.join(ASeparator);
}

// Last line of an address: country (not for Germany), postcode, two blanks, place.
QString placeLine(const QString& AStaat, const QString& APLZ, const QString& AOrt) {
  // For example, ("A", "1010", "Wien") gives "A 1010  Wien", and ("D", "12345", "Köln") gives
  // "12345  Köln".
  const QString country = AStaat == QLatin1String("D") ? QString() : AStaat;
  const QString head = joinFilled({country, APLZ}, QStringLiteral(" "));
  return joinFilled({head, AOrt}, QStringLiteral("  "));
}

}  // namespace

// Every field goes back to its default value, giving empty strings and an invalid date.
void TKLBrief::Clear() { *this = TKLBrief(); }

QString TKLBrief::EMPFAdressblock() const {
  QStringList lines;
  for (const QString& s : {EMPFAnrede, EMPFName1, EMPFName2, EMPFName3})
    if (!s.isEmpty()) lines.append(s);
  // If "Postfach" appears in any name line, the street line is left out, and the address goes
  // straight to the postcode and place.
  if (!lines.join(QString()).contains(QLatin1String("Postfach"))) {
    const QString street = joinFilled({EMPFStrasse, EMPFHausNr}, QStringLiteral(" "));
    if (!street.isEmpty()) lines.append(street);
  }
  const QString last = placeLine(EMPFStaat, EMPFPLZ, EMPFOrt);
  if (!last.isEmpty()) lines.append(last);
  // The lines are joined with CRLF, and empty lines were already skipped.
  return lines.join(QStringLiteral("\r\n"));
}

QString TKLBrief::AbsenderAdressblock() const {
  const QStringList lines = {AbsenderName1, AbsenderName2, joinFilled({AbsenderStrasse, AbsenderHausNr}, QStringLiteral(" ")),
                             placeLine(QString(), AbsenderPLZ, AbsenderOrt)};
  return joinFilled(lines, QStringLiteral("\r\n"));
}

QString TKLBrief::GetFieldText(const QString& AFieldName, const QString& AOldText) const {
  const QString& n = AFieldName;
  // Without a valid letter date, today's date is used.
  if (n == QLatin1String("Datum")) return DateToText(QStringLiteral("dd.mm.yyyy"), Datum.isValid() ? Datum : QDate::currentDate());
  if (n == QLatin1String("Ort")) return AbsenderOrt;
  if (n == QLatin1String("EMPFGeburtsdatum")) return DateToText(QStringLiteral("dd.mm.yyyy"), EMPFGeburtsdatum);
  if (n == QLatin1String("Briefanrede"))
    return Briefanrede.isEmpty() ? QStringLiteral("Sehr geehrte Damen und Herren") : Briefanrede;
  if (n == QLatin1String("AbsenderAdresszeile"))
    return AbsenderAdresszeile.isEmpty() ? QStringLiteral("*** Adresszeile ***") : AbsenderAdresszeile;
  // An address set as a whole in Postanschrift takes precedence over the built block.
  if (n == QLatin1String("EMPFPostanschrift")) return Postanschrift.isEmpty() ? EMPFAdressblock() : Postanschrift;
  if (n == QLatin1String("AbsenderPostanschrift")) return AbsenderAdressblock();
  if (n == QLatin1String("EMPFLand")) return EMPFStaat;
  // Fields that are passed through unchanged. The first name that matches wins.
  const std::pair<const char*, const QString*> plain[] = {
      {"Versandart", &Versandart},         {"Kopfzeile1", &Kopfzeile1},       {"Kopfzeile2", &Kopfzeile2},
      {"Kopfzeile3", &Kopfzeile3},         {"AbsenderPLZ", &AbsenderPLZ},     {"AbsenderOrt", &AbsenderOrt},
      {"AbsenderStrasse", &AbsenderStrasse}, {"AbsenderHausNr", &AbsenderHausNr}, {"AbsenderTelefon", &AbsenderTelefon},
      {"AbsenderFax", &AbsenderFax},       {"AbsenderEMail", &AbsenderEMail}, {"AbsenderInternet", &AbsenderInternet},
      {"EMPFAnrede", &EMPFAnrede},         {"EMPFName1", &EMPFName1},         {"EMPFName2", &EMPFName2},
      {"EMPFName3", &EMPFName3},           {"EMPFStrasse", &EMPFStrasse},     {"EMPFHausNr", &EMPFHausNr},
      {"EMPFStaat", &EMPFStaat},           {"EMPFPLZ", &EMPFPLZ},             {"EMPFOrt", &EMPFOrt},
      {"EMPFTelefon", &EMPFTelefon},       {"EMPFFax", &EMPFFax},             {"EMPFEMail", &EMPFEMail},
      {"EMPFInternet", &EMPFInternet},     {"EMPFName", &EMPFName},           {"EMPFVorname", &EMPFVorname},
      {"EMPFTitel", &EMPFTitel},           {"EMPFOrtsteil", &EMPFOrtsteil},   {"Bearbeiter", &Bearbeiter},
      {"IhrZeichen", &IhrZeichen},         {"MeinZeichen", &MeinZeichen},     {"Betreff", &Betreff},
      {"Grussformel", &Grussformel},
  };
  for (const auto& [name, value] : plain)
    if (n == QLatin1String(name)) return *value;
  // For a field unknown here, the caller's text stays as it was.
  return AOldText;
}

void TKLBrief::KLDatenFromDB(const db::Dataset* ADataSet) {
  // A missing or inactive dataset leaves the letter completely untouched, without even clearing
  // it.
  if (!ADataSet || !ADataSet->isActive()) return;
  Clear();
  // Cleared before this check, so an empty dataset leaves an empty letter.
  if (ADataSet->recNo() < 1) return;
  // A column missing from the dataset leaves its field empty.
  const auto take = [&](const char* column, QString& field) {
    const int i = ADataSet->fieldIndex(QLatin1String(column));
    if (i >= 0) field = ADataSet->valueAt(i).toString();
  };
  take("Briefanrede", Briefanrede);
  take("Anrede", EMPFAnrede);
  take("Name1", EMPFName1);
  take("Name2", EMPFName2);
  take("Name3", EMPFName3);
  take("Strasse", EMPFStrasse);
  take("HausNr", EMPFHausNr);
  take("Staat", EMPFStaat);
  take("PLZ", EMPFPLZ);
  take("Ort", EMPFOrt);
  take("Telefon1", EMPFTelefon);
  take("Fax", EMPFFax);
  take("EMail", EMPFEMail);
  take("Internet", EMPFInternet);
  take("Vorname", EMPFVorname);
  take("Name", EMPFName);
  take("Geschlecht", EMPFGeschlecht);
  const int g = ADataSet->fieldIndex(QStringLiteral("Geburtstag"));
  if (g >= 0) EMPFGeburtsdatum = TextToDate(ADataSet->valueAt(g).toString());
}

void TKLBrief::KLDatenFromSchule(const TKLSchule& ASchule) {
  AbsenderName1 = ASchule.schulname1;
  AbsenderName2 = ASchule.schulname2;
  AbsenderStrasse = ASchule.strasse;
  AbsenderHausNr.clear();  // the school record keeps the house number in the street
  AbsenderPLZ = ASchule.plz;
  AbsenderOrt = ASchule.ort;
  AbsenderTelefon = ASchule.Telefon;
  AbsenderFax = ASchule.fax;
  AbsenderEMail = ASchule.email;
  AbsenderInternet = ASchule.internet;
  // For example, "Gymnasium", "Hauptstr. 1", "12345" and "Ort" give "Gymnasium - Hauptstr. 1 -
  // 12345 Ort".
  AbsenderAdresszeile =
      joinFilled({ASchule.schulname1, ASchule.strasse, joinFilled({ASchule.plz, ASchule.ort}, QStringLiteral(" "))},
                 QStringLiteral(" - "));
}

void TKLBrief::KLDatenFromSchueler(const TKLSchueler& ASchueler) {
  // Sender fields and letter fields are kept. The recipient fields that neither branch below sets
  // are cleared here.
  Postanschrift.clear();
  EMPFName2.clear();
  EMPFName3.clear();
  EMPFHausNr.clear();
  EMPFStaat.clear();
  EMPFTitel.clear();
  EMPFGeburtsdatum = QDate();
  // The first guardian is the recipient whenever a guardian surname is given.
  const bool guardian = !ASchueler.EB1Name.isEmpty();
  if (guardian) {
    EMPFAnrede = ASchueler.EB1Anrede;
    EMPFVorname = ASchueler.EB1Vorname;
    EMPFName = ASchueler.EB1Name;
    EMPFName1 = joinFilled({ASchueler.EB1Vorname, ASchueler.EB1Name}, QStringLiteral(" "));
    EMPFTelefon = ASchueler.EB1Telefon;
    EMPFFax = ASchueler.EB1Fax;
    EMPFEMail = ASchueler.EB1EMail;
  } else {
    // Without a guardian, the letter goes to the family under the pupil's surname. With no surname
    // there is no salutation.
    EMPFAnrede = ASchueler.Name.isEmpty() ? QString() : QStringLiteral("Familie");
    EMPFVorname.clear();
    EMPFName = ASchueler.Name;
    EMPFName1 = ASchueler.Name;
    EMPFTelefon = ASchueler.Telefon;
    EMPFFax = ASchueler.Fax;
    EMPFEMail = ASchueler.EMail;
  }
  EMPFGeschlecht.clear();
  // Without a guardian street, the pupil's own address is used, even when the guardian is the
  // named recipient.
  if (guardian && !ASchueler.EB1Strasse.isEmpty()) {
    // The guardian's place is one text ("PLZ Ort" or the place alone).
    EMPFStrasse = ASchueler.EB1Strasse;
    EMPFPLZ.clear();
    EMPFOrt = ASchueler.EB1Ort;
    EMPFOrtsteil.clear();
  } else {
    EMPFStrasse = ASchueler.Strasse;
    EMPFPLZ = ASchueler.PLZ;
    EMPFOrt = ASchueler.Ort;
    EMPFOrtsteil = ASchueler.Ortsteil;
  }
}
