// Pupil import reader for SQLite files: table Schueler of exchange files, other data files of this
// program and plain SQLite files, encrypted ones with their file password.

#include <QDate>

#include "core/KLDB.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/db/Values.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Prompt.h"

namespace {

// The columns taken from the source, each into the staged column of the same name. Herkunftsland,
// Status, MKiga, the course columns and the like are not read.
constexpr const char* kKopierliste[] = {
    "GUID", "SNR", "SIDCode", "Name", "Vorname", "Rufname", "Geschlecht", "Geburtsdatum", "Geburtsort", "Staat",
    "Staat2", "Religion", "Strasse", "PLZ", "Ort", "Ortsteil", "Telefon", "Telefon2", "Telefon3", "EMail", "Fax",
    "OEPNV", "Haltestelle", "Linie", "Bemerkung", "Zusatzdaten", "Bild", "Schulform", "Stufe", "Klasse", "Gruppe",
    "ProfilNr", "Profil", "Einschuljahr", "Einschuldatum", "Einschulschule", "Zugangdatum", "Zugangschule",
    "Zugangstufe", "Abgangdatum", "Abgangschule", "Abgangstufe", "Wiederholungen", "Schulempfehlung", "Abschluss",
    "Ausbildungsberuf", "Ausbildungsbetrieb", "MAB", "MIK", "MHBG", "MVorklasse", "MRueckstellung", "MFahrschueler",
    "NV", "Klassenlehrer", "Betreuer", "Religionsunterricht", "Fremdsprachen", "Muttersprache", "WPF", "WF", "AG",
    "FU", "Ganztagsangebote", "EB1Kategorie", "EB1Anrede", "EB1Name", "EB1Vorname", "EB1Strasse", "EB1Ort",
    "EB1Telefon", "EB1Fax", "EB1EMail", "EB2Kategorie", "EB2Anrede", "EB2Name", "EB2Vorname", "EB2Strasse",
    "EB2Ort", "EB2Telefon", "EB2Fax", "EB2EMail", "Lernmittelpaket", "LMA_Zahlbetrag", "LMA_Anmeldung",
    "LMA_Bezahlt", "Kontoinhaber", "Bank", "IBAN", "BIC", "Zeugnisformular",
};

// The source value as the staging row takes it; null for what the row leaves unset.
QVariant quellwert(const db::Query& q, int index) {
  if (q.isNullAt(index)) return {};
  const QVariant v = q.valueAt(index);
  switch (db::fieldTypeFromDeclared(q.declaredTypeAt(index))) {
    case db::FieldType::Date:
    case db::FieldType::DateTime: {
      // Day 0 (30 December 1899) and unreadable dates stand for no date.
      const QDate d = db::dateOf(v);
      return d.isValid() && d > QDate(1899, 12, 30) ? QVariant(d) : QVariant();
    }
    case db::FieldType::Memo:
    case db::FieldType::String:
      return db::textOf(v);
    default:
      return v;
  }
}

}  // namespace

QStringList SchuelerImportKopierliste() {
  QStringList liste;
  for (const char* name : kKopierliste) liste << QLatin1String(name);
  return liste;
}

void ImportSQLite(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging) {
  if (!AStaging.IsOpen()) return;
  const std::optional<QString> kennwort = GetSQLiteFilePassword(AQuelle.Datei);
  if (!kennwort) return;  // the prompt was cancelled

  db::Connection quelle;
  if (!quelle.open(AQuelle.Datei, *kennwort, false)) {
    ui::showWarning(QStringLiteral("Kennwort ungültig oder Datei beschädigt"));
    return;
  }
  const QString tabelle = quelle.resolveTableName(QStringLiteral("Schueler"));
  if (tabelle.isEmpty()) {
    ui::showMessage(QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Daten."));
    return;
  }
  // Counted first: a table of far more pupils than a school has is refused before its rows are read.
  db::Query anzahl(&quelle, QStringLiteral("SELECT COUNT(*) FROM ") + db::quoteIdentifier(tabelle));
  if (!anzahl.open() || AStaging.ZuViele(anzahl.valueAt(0).toLongLong())) return;
  anzahl.close();
  db::Query q(&quelle, QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(tabelle) + QStringLiteral(" ORDER BY rowid"));
  if (!q.open()) return;

  QList<QPair<QString, int>> spalten;  // staged column, index in the source
  for (const char* name : kKopierliste) {
    const int i = q.fieldIndex(QLatin1String(name));
    if (i >= 0) spalten.append({QLatin1String(name), i});
  }
  const int idSpalte = q.fieldIndex(QStringLiteral("ID"));
  int nr = 0;
  for (; !q.eof(); q.next()) {
    ++nr;
    const QString name = q.asString(QStringLiteral("Name")).trimmed();
    const QString vorname = q.asString(QStringLiteral("Vorname")).trimmed();
    if (name.isEmpty() || vorname.isEmpty()) {
      AStaging.Refuse(QStringLiteral("Datensatz %1").arg(nr), QStringLiteral("Name oder Vorname fehlt."));
    } else {
      TSchuelerImportZeile zeile(name + QStringLiteral(", ") + vorname);
      if (idSpalte >= 0) zeile.setValue(QStringLiteral("ID_Quelle"), quellwert(q, idSpalte));
      for (const auto& [spalte, index] : spalten) {
        const QVariant wert = quellwert(q, index);
        zeile.setValue(spalte, wert);
        // A birth date the file holds but that is no date is noted with its text, as by the other readers.
        if (spalte == QLatin1String("Geburtsdatum") && wert.isNull() && !q.isNullAt(index)) {
          const QString text = db::textOf(q.valueAt(index)).trimmed();
          if (!text.isEmpty() && db::dateOf(q.valueAt(index)) != QDate(1899, 12, 30)) zeile.setGeburtsdatum(text, QDate());
        }
      }
      AStaging.AddRow(zeile);
    }
    if (AStaging.Stopped()) break;
  }
  q.close();
}
