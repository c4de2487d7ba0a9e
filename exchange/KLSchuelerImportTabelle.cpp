#include "exchange/KLSchuelerImportTabelle.h"

#include <QDate>
#include <QUuid>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "platform/db/Dataset.h"
#include "school/klSchule.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"

namespace {

struct Feld {
  TSchuelerTabelleSpalte spalte;
  const char* name;
};

// Cells written only when not empty, and only into columns the pupil table has.
constexpr Feld kFelder[] = {
    {stGeburtsort, "Geburtsort"}, {stReligion, "Religion"}, {stStaat, "Staat"},       {stSchulform, "Schulform"},
    {stStufe, "Stufe"},           {stKlasse, "Klasse"},     {stStrasse, "Strasse"},   {stPLZ, "PLZ"},
    {stOrt, "Ort"},               {stTelefon, "Telefon"},   {stFax, "Fax"},           {stEMail, "EMail"},
};

}  // namespace

std::optional<QString> SchuelerTabelleGeschlecht(const QString& AText) {
  if (std::optional<QString> g = SchuelerImportGeschlecht(AText)) return g;
  const QString t = AText.trimmed().toLower();
  if (t == QLatin1String("junge")) return QStringLiteral("M");
  if (t == QStringLiteral("mädchen") || t == QLatin1String("maedchen")) return QStringLiteral("W");
  return std::nullopt;
}

TSchuelerTabelleErgebnis SchuelerTabelleUebernehmen(const QList<QStringList>& AZeilen) {
  TSchuelerTabelleErgebnis e;
  if (!klProg || !klProg->DBOpen || klProg->ReadOnly || !dmData || !dmData->DBConnection.isOpen()) return e;
  db::Connection& c = dmData->DBConnection;
  db::Dataset tb(&c);
  tb.setTable(QStringLiteral("Schueler"));
  tb.setEagerColumns({QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Geburtsdatum")});
  // A stored pupil's class corrected, or given again after leaving, moves the class kept for the current
  // half-year along; one who leaves keeps his class there. Only with the row itself.
  tb.events.withPost = [](db::Dataset& ADataSet) { return SchuelerHalbjahrMitschreiben(ADataSet); };
  if (!tb.open() || !c.begin()) return e;
  const TKLStaaten staaten;
  for (qsizetype nr = 0; nr < AZeilen.size(); ++nr) {
    const QStringList& roh = AZeilen.at(nr);
    const auto zelle = [&roh](int i) { return roh.value(i).trimmed(); };
    const QString name = zelle(stName);
    const QString vorname = zelle(stVorname);
    const QString quelle = name + QStringLiteral(", ") + vorname;
    // A gender or birth date the grid cannot read is refused as the file imports refuse it, never
    // made into another value.
    const std::optional<QString> geschlecht = SchuelerTabelleGeschlecht(zelle(stGeschlecht));
    const QDate geburt = TextToDate(zelle(stGeburtsdatum));
    const QString zeile = QStringLiteral("Zeile %1 (%2)").arg(nr + 1).arg(quelle);
    if (!name.isEmpty() && !geschlecht) {
      e.Fehler.append({zeile, SchuelerImportGeschlechtUnbekannt(zelle(stGeschlecht))});
      continue;
    }
    // A date before 1900 is as unreadable as none: "5" is no year of birth.
    if (!name.isEmpty() && !zelle(stGeburtsdatum).isEmpty() && (!geburt.isValid() || geburt <= QDate(1900, 1, 9))) {
      e.Fehler.append({zeile, kHinweisGeburtsdatum + QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(zelle(stGeburtsdatum))});
      continue;
    }
    bool leer = true;
    for (const QString& z : roh) leer = leer && z.trimmed().isEmpty();
    if (name.isEmpty() || vorname.isEmpty() || !geschlecht || geschlecht->isEmpty() || !geburt.isValid() ||
        geburt <= QDate(1900, 1, 9)) {
      if (!leer) {
        ++e.Ausgelassen;
        QStringList fehlt;
        if (name.isEmpty()) fehlt << QStringLiteral("Name");
        if (vorname.isEmpty()) fehlt << QStringLiteral("Vorname");
        if (!geschlecht || geschlecht->isEmpty()) fehlt << QStringLiteral("Geschlecht");
        if (!geburt.isValid()) fehlt << QStringLiteral("Geburtsdatum");
        e.AusgelasseneZeilen << QStringLiteral("Zeile %1 (%2): %3 fehlt")
                                    .arg(nr + 1)
                                    .arg(name.isEmpty() && vorname.isEmpty() ? QStringLiteral("ohne Namen") : quelle)
                                    .arg(fehlt.join(QStringLiteral(", ")));
      }
      continue;
    }
    // Only name, first name and birth date together identify a pupil: two children of the same name
    // are two pupils.
    const bool vorhanden =
        tb.locate(QStringLiteral("Name;Vorname;Geburtsdatum"), {name, vorname, geburt}, Qt::CaseInsensitive);
    if (vorhanden && tb.asBool(QStringLiteral("MLock"))) {
      e.Fehler.append({quelle, kSchuelerGesperrt});
      continue;
    }
    if (!(vorhanden ? tb.edit() : tb.append())) {
      e.Fehler.append({quelle, c.lastErrorMessage()});
      continue;
    }
    if (!vorhanden) {
      // A new pupil starts from the same defaults as one added on the data sheet.
      SchuelerSetDefaults(tb);
      if (tb.hasField(QStringLiteral("GUID")))
        tb.setValue(QStringLiteral("GUID"), QUuid::createUuid().toString(QUuid::WithBraces).toUpper());
    }
    tb.setValue(QStringLiteral("Name"), name);
    tb.setValue(QStringLiteral("Vorname"), vorname);
    tb.setValue(QStringLiteral("Geschlecht"), *geschlecht);
    tb.setValue(QStringLiteral("Geburtsdatum"), geburt);
    for (const Feld& f : kFelder) {
      const QString spalte = QLatin1String(f.name);
      const QString wert = zelle(f.spalte);
      if (wert.isEmpty() || !tb.hasField(spalte)) continue;
      if (f.spalte == stStaat)
        tb.setValue(spalte, staaten.KZ(wert));
      else
        tb.setValue(spalte, f.spalte == stStufe ? QVariant(wert.toInt()) : QVariant(wert));
    }
    bool ok = false;
    const int snr = zelle(stSNR).toInt(&ok);
    if (ok && snr >= 0 && tb.hasField(QStringLiteral("SNR"))) {
      const bool text = tb.fieldType(QStringLiteral("SNR")) != db::FieldType::Integer;
      tb.setValue(QStringLiteral("SNR"), text ? QVariant(QString::number(snr)) : QVariant(snr));
    }
    // A leaver given a class again returns; the row is then normalised as the data sheet saves it
    // ("AB" is a leaver, who keeps his level at leaving).
    if (vorhanden) SchuelerRueckkehr(tb);
    SchuelerNormalize(tb);
    const quint64 fehlerVorher = c.errorCount();
    if (!tb.post()) {
      tb.cancel();
      e.Fehler.append({quelle, c.errorCount() != fehlerVorher ? c.lastErrorMessage()
                                                              : QStringLiteral("Der Schüler ließ sich nicht speichern.")});
      continue;
    }
    ++(vorhanden ? e.Aktualisiert : e.Eingefuegt);
  }
  tb.close();
  if (!c.commit()) {
    const QString grund = c.lastErrorMessage();
    c.rollback();
    TSchuelerTabelleErgebnis fehler;
    fehler.Fehler.append({QStringLiteral("Alle Zeilen"), grund});
    return fehler;
  }
  return e;
}

QString SchuelerTabelleErgebnisText(const TSchuelerTabelleErgebnis& AErgebnis) {
  QString text = QStringLiteral("Datenübernahme durchgeführt.\n\nSchüler eingefügt: %1\nSchüler aktualisiert: %2")
                     .arg(AErgebnis.Eingefuegt)
                     .arg(AErgebnis.Aktualisiert);
  if (AErgebnis.Ausgelassen > 0) {
    text += QStringLiteral("\nAusgelassen (Name, Vorname, Geschlecht oder Geburtsdatum fehlt): %1").arg(AErgebnis.Ausgelassen);
    for (const QString& z : AErgebnis.AusgelasseneZeilen) text += QStringLiteral("\n") + z;
  }
  if (!AErgebnis.Fehler.isEmpty()) {
    text += QStringLiteral("\nNicht gespeichert: %1").arg(AErgebnis.Fehler.size());
    for (const TSchuelerImportAblehnung& f : AErgebnis.Fehler) text += QStringLiteral("\n%1: %2").arg(f.Quelle, f.Grund);
  }
  return text;
}
