/*
 * Stages a pupil import. Create makes a fresh encrypted SQLite file in a per-run folder, with the
 * staging table and a name index. Einlesen wraps one reader call in a transaction, and the reader
 * hands each source row as a TSchuelerImportZeile to AddRow, or names it in Refuse. AddRow maps
 * nationality and gender, adds notes and Jahrgang, normalises the row and resets columns the
 * source left unset before posting it. Every row passed to AddRow or Refuse is counted by Zaehlen
 * against FMaxSaetze; crossing the bound sets FVerworfen, after which Stopped reports true and
 * Einlesen rolls back the whole reading. Remove closes and deletes the file; the destructor and a
 * failing Create both call it.
 */
#include "exchange/KLSchuelerImportStaging.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include "exchange/KLImportGrenzen.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Prompt.h"
#include "platform/sys/FileReplace.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "core/Data.h"
#include "core/KLEingabe.h"
#include "core/KLProg.h"
#include "core/Kldate.h"

namespace {

// Prefix of the run folders. Create and RemoveLeftovers pass the same prefix to sys::RunFolder, so
// leftovers of earlier runs are found by it.
const QString kPrefix = QStringLiteral("Schuelerimport-");
// Fixed name of the staging file inside the run folder. Create deletes any file of that name
// before making a new one.
const QString kDateiname = QStringLiteral("KLW_KDQ_Import_Schuelerdaten.db");

// Name and SQL type of one staged column, joined unchanged into the CREATE TABLE statement.
struct Spalte {
  const char* name;
  const char* typ;
};

// The staged columns as created, in this order.
constexpr Spalte kSpalten[] = {
    {"ID", "INTEGER PRIMARY KEY AUTOINCREMENT"}, {"M", "BOOLEAN"}, {"MAB", "BOOLEAN"}, {"MImport", "BOOLEAN"},
    {"ID_Quelle", "INTEGER"}, {"GUID", "VARCHAR(80)"}, {"SIDCode", "VARCHAR(80)"}, {"SNR", "INTEGER"},
    {"Status", "INT"}, {"Name", "VARCHAR(60)"}, {"Vorname", "VARCHAR(60)"}, {"Rufname", "VARCHAR(60)"},
    {"Geschlecht", "VARCHAR(1)"}, {"Geburtsdatum", "DATE"}, {"Jahrgang", "Integer"}, {"Geburtsort", "VARCHAR(80)"},
    {"Herkunftsland", "VARCHAR(80)"}, {"Religion", "VARCHAR(6)"}, {"Staat", "VARCHAR(5)"}, {"Staat2", "VARCHAR(5)"},
    {"Strasse", "VARCHAR(80)"}, {"PLZ", "VARCHAR(10)"}, {"Ort", "VARCHAR(80)"}, {"Ortsteil", "VARCHAR(80)"},
    {"Telefon", "VARCHAR(40)"}, {"Telefon2", "VARCHAR(40)"}, {"Telefon3", "VARCHAR(40)"}, {"Fax", "VARCHAR(40)"},
    {"EMail", "VARCHAR(80)"},
    {"EB1Kategorie", "VARCHAR(20)"}, {"EB1Anrede", "VARCHAR(16)"}, {"EB1Name", "VARCHAR(60)"},
    {"EB1Vorname", "VARCHAR(60)"}, {"EB1Geschlecht", "VARCHAR(1)"}, {"EB1Geburtsdatum", "DATE"},
    {"EB1Strasse", "VARCHAR(80)"}, {"EB1Ort", "VARCHAR(80)"}, {"EB1Telefon", "VARCHAR(20)"},
    {"EB1Telefon2", "VARCHAR(20)"}, {"EB1Fax", "VARCHAR(20)"}, {"EB1EMail", "VARCHAR(40)"},
    {"EB2Kategorie", "VARCHAR(20)"}, {"EB2Anrede", "VARCHAR(16)"}, {"EB2Name", "VARCHAR(60)"},
    {"EB2Vorname", "VARCHAR(60)"}, {"EB2Geschlecht", "VARCHAR(1)"}, {"EB2Geburtsdatum", "DATE"},
    {"EB2Strasse", "VARCHAR(80)"}, {"EB2Ort", "VARCHAR(80)"}, {"EB2Telefon", "VARCHAR(20)"},
    {"EB2Telefon2", "VARCHAR(20)"}, {"EB2Fax", "VARCHAR(20)"}, {"EB2EMail", "VARCHAR(40)"},
    {"Einschuljahr", "INT"}, {"Einschuldatum", "Date"}, {"Einschulschule", "VARCHAR(40)"}, {"Zugangdatum", "DATE"},
    {"Zugangstufe", "INT"}, {"Zugangschule", "VARCHAR(40)"}, {"Abgangdatum", "DATE"}, {"Abgangstufe", "INT"},
    {"Abgangschule", "VARCHAR(40)"}, {"Wiederholungen", "VARCHAR(25)"}, {"Abschluss", "VARCHAR(6)"},
    {"Schulempfehlung", "VARCHAR(8)"}, {"SchulempfehlungSchule", "VARCHAR(40)"}, {"SchulempfehlungDatum", "DATE"},
    {"SchulempfehlungSJ", "VARCHAR(10)"}, {"Schulform", "VARCHAR(16)"}, {"Profil", "VARCHAR(16)"},
    {"ProfilNr", "INT"}, {"Stufe", "INT"}, {"Klasse", "VARCHAR(25)"}, {"Gruppe", "VARCHAR(25)"},
    {"Klassenlehrer", "VARCHAR(40)"}, {"Betreuer", "VARCHAR(40)"},
    {"NV", "BOOLEAN"}, {"MIK", "BOOLEAN"}, {"MHBG", "BOOLEAN"}, {"MKiga", "BOOLEAN"}, {"MVorklasse", "BOOLEAN"},
    {"MRueckstellung", "BOOLEAN"}, {"MFahrschueler", "BOOLEAN"}, {"MFotoerlaubnis", "BOOLEAN"},
    {"OEPNV", "VARCHAR(40)"}, {"Linie", "VARCHAR(100)"}, {"Haltestelle", "VARCHAR(100)"},
    {"Ausbildungsberuf", "VARCHAR(60)"}, {"Ausbildungsbetrieb", "VARCHAR(60)"}, {"FaecherlisteID", "INTEGER"},
    {"Religionsunterricht", "VARCHAR(6)"}, {"Muttersprache", "VARCHAR(6)"}, {"Fremdsprachen", "VARCHAR(20)"},
    {"WPF", "VARCHAR(25)"}, {"WF", "VARCHAR(25)"}, {"AG", "VARCHAR(25)"}, {"FU", "VARCHAR(25)"},
    {"Ganztagsangebote", "VARCHAR(60)"}, {"KursDE", "VARCHAR(6)"}, {"KursMA", "VARCHAR(6)"},
    {"KursFS1", "VARCHAR(6)"}, {"KursFS2", "VARCHAR(6)"}, {"KursNW", "VARCHAR(6)"},
    {"Lernmittelpaket", "INTEGER"}, {"LMA_Zahlbetrag", "INTEGER"}, {"LMA_Anmeldung", "BOOLEAN"},
    {"LMA_Bezahlt", "BOOLEAN"}, {"Kontoinhaber", "VARCHAR(80)"}, {"Bank", "VARCHAR(80)"}, {"IBAN", "VARCHAR(80)"},
    {"BIC", "VARCHAR(80)"}, {"Bemerkung", "TEXT"}, {"Bild", "BLOB"}, {"Zusatzdaten", "TEXT"},
    {"Zeugnisformular", "VARCHAR(200)"}, {"Hinweis", "TEXT"}, {"Feldlaengen", "TEXT"},
};

// Builds one quoted definition per kSpalten entry, in table order, e.g. "ID" INTEGER PRIMARY KEY
// AUTOINCREMENT first. IF NOT EXISTS leaves an existing table of that name as it is.
QString createTableSql() {
  QStringList spalten;
  for (const Spalte& s : kSpalten)
    spalten << db::quoteIdentifier(QLatin1String(s.name)) + QLatin1Char(' ') + QLatin1String(s.typ);
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + db::quoteIdentifier(TSchuelerImportStaging::TableName()) +
         QStringLiteral(" (\n  ") + spalten.join(QStringLiteral(",\n  ")) + QStringLiteral("\n)");
}

// Create and Remove both delete the staging file through this call.
void dateiLoeschen(const QString& APath) { sys::removeWithJournals(APath); }

}  // namespace

// ---- TSchuelerImportZeile

bool TSchuelerImportZeile::setValue(const QString& AColumn, const QVariant& AValue) {
  // The name is first mapped to the staging table's own spelling, so "name" and "Name" share one
  // key. A column the table lacks is rejected here, before anything is recorded.
  const QString name = TSchuelerImportStaging::ColumnName(AColumn);
  if (name.isEmpty()) return false;
  // The column is recorded as carried even when the value is null, because the source does have
  // it.
  FGetragen.insert(name);
  // A null or invalid value removes an earlier value of the column, so contains() turns false for
  // it again.
  if (AValue.isValid() && !AValue.isNull())
    FValues.insert(name, AValue);
  else
    FValues.remove(name);
  return true;
}

QVariant TSchuelerImportZeile::value(const QString& AColumn) const {
  // An unknown column maps to an empty name, which is never a key, so an invalid QVariant comes
  // back.
  return FValues.value(TSchuelerImportStaging::ColumnName(AColumn));
}

void TSchuelerImportZeile::traegt(const QString& AColumn) {
  // Unlike setValue, this leaves FValues untouched, so contains() stays false for the column.
  if (const QString name = TSchuelerImportStaging::ColumnName(AColumn); !name.isEmpty()) FGetragen.insert(name);
}

bool TSchuelerImportZeile::contains(const QString& AColumn) const {
  // True only for a column holding a non-null value. A column set to null is carried but not
  // contained, and AddRow relies on that to reset it.
  return FValues.contains(TSchuelerImportStaging::ColumnName(AColumn));
}

// ---- TSchuelerImportStaging

TSchuelerImportStaging::TSchuelerImportStaging() : FTable(&FConnection) {}

TSchuelerImportStaging::~TSchuelerImportStaging() { Remove(); }

QString TSchuelerImportStaging::TableName() { return QStringLiteral("KLW_Import_Schuelerdaten"); }

const QStringList& TSchuelerImportStaging::Columns() {
  // Built once from kSpalten on the first call and shared afterwards. ColumnName returns entries
  // of this list, so every key of a row uses the table's spelling.
  static const QStringList names = [] {
    QStringList l;
    for (const Spalte& s : kSpalten) l << QLatin1String(s.name);
    return l;
  }();
  return names;
}

QString TSchuelerImportStaging::ColumnName(const QString& AName) {
  const int i = db::indexOfName(Columns(), AName);
  // Returns the list's spelling, not AName's: "GEBURTSDATUM" becomes "Geburtsdatum".
  return i < 0 ? QString() : Columns().at(i);
}

bool TSchuelerImportStaging::IsStagingOnly(const QString& AColumn) {
  // Compared without regard to case. AddRow skips these columns when it clears the ones the source
  // did not set.
  for (const char* c : {"ID", "M", "MImport", "ID_Quelle", "Jahrgang", "Hinweis", "Feldlaengen"})
    if (AColumn.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
  return false;
}

void TSchuelerImportStaging::RemoveLeftovers(const QString& ATMPDir) {
  // Making the folder object removes the folders of ended runs; its own folder is never made.
  sys::RunFolder aufraeumen(ATMPDir, kPrefix);
}

bool TSchuelerImportStaging::Create() {
  // Counters, refusals and the state list are reset once per staging file. Einlesen resets only
  // what belongs to a single reading.
  Remove();
  FStaged = 0;
  FRefused.clear();
  FStaaten = std::make_unique<TKLStaaten>();
  FGelesen = 0;
  FVerworfen.clear();
  // The folder is made under the program's temporary directory, or under an empty base when there
  // is no klProg. An empty path is caught by the check below.
  FFolder = std::make_unique<sys::RunFolder>(klProg ? klProg->TMPDir : QString(), kPrefix);
  const QString folder = FFolder->path();
  // Every failure path removes the partial file and folder, shows the reason under one common
  // heading and returns false.
  const auto fehler = [this](const QString& AText) {
    Remove();
    ui::showWarning(QStringLiteral("Die temporäre Importdatei kann nicht angelegt werden.\n\n") + AText);
    return false;
  };
  if (folder.isEmpty()) return fehler(QStringLiteral("Der private temporäre Ordner fehlt."));
  FFileName = QDir(folder).filePath(kDateiname);
  // Removes a file of the same name, so the new file starts empty.
  dateiLoeschen(FFileName);
  // Rows of over a hundred columns: on larger pages, writing the marks of every row (the transfer)
  // encrypts and writes fewer pages.
  FConnection.setPageSize(4096);
  // The file is first made as a private file, then opened with a fresh random key passed straight
  // to open.
  if (!sys::createPrivateFile(FFileName) || !FConnection.open(FFileName, db::randomScratchKey(), true))
    return fehler(FConnection.lastErrorMessage());
  // A scratch file: a crash loses nothing that the source does not still hold.
  FConnection.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  // With the journal in memory, no journal file lies beside the staging file.
  FConnection.exec(QStringLiteral("PRAGMA journal_mode=MEMORY"));
  // The index covers Name, Vorname and Geburtsdatum. The table is ordered by Name;Vorname below.
  if (!FConnection.exec(createTableSql()) ||
      !FConnection.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ixName ON ") + db::quoteIdentifier(TableName()) +
                        QStringLiteral(" (Name ASC, Vorname ASC, Geburtsdatum ASC)")))
    return fehler(FConnection.lastErrorMessage());
  FTable.setTable(TableName());
  FTable.setEagerColumns(QStringList{QStringLiteral("M"), QStringLiteral("MImport"), QStringLiteral("Name"),
                                     QStringLiteral("Vorname"), QStringLiteral("Geburtsdatum"),
                                     QStringLiteral("Geschlecht"), QStringLiteral("Klasse"), QStringLiteral("Stufe"),
                                     QStringLiteral("Schulform"), QStringLiteral("Hinweis")});
  // FFilled and FGetragen are indexed by field of FTable and grow on demand, so they start empty
  // for each new file.
  FFilled.clear();
  FGetragen.clear();
  // Runs before each post and marks every field the row changed to a non-null value. Marks are
  // only ever added until the next Create, so IsFilled tells whether any row filled a column.
  FTable.events.beforePost = [this](db::Dataset& ATabelle) {
    FFilled.resize(ATabelle.fieldCount());
    for (int i = 0; i < ATabelle.fieldCount(); ++i)
      if (ATabelle.isModifiedAt(i) && !ATabelle.isNullAt(i)) FFilled[i] = true;
    return true;
  };
  if (!FTable.setIndexFieldNames(QStringLiteral("Name;Vorname")) || !FTable.open())
    return fehler(FConnection.lastErrorMessage());
  return true;
}

bool TSchuelerImportStaging::IsFilled(const QString& AColumn) const {
  // A column the table lacks gives index -1. That index, or one beyond the list's size, yields the
  // default false.
  return FFilled.value(FTable.fieldIndex(AColumn), false);
}

bool TSchuelerImportStaging::IsCarried(const QString& AColumn) const {
  return FGetragen.value(FTable.fieldIndex(AColumn), false);
}

void TSchuelerImportStaging::Remove() {
  // The table is closed before its connection, then the file is deleted and the run folder
  // dropped. FFileName is cleared, so a later call has no file left to delete.
  FTable.close();
  FConnection.close();
  dateiLoeschen(FFileName);
  FFileName.clear();
  FFolder.reset();
}

// AddRow and ImportSQLite test this before they write anything.
bool TSchuelerImportStaging::IsOpen() const { return FConnection.isOpen() && FTable.isActive(); }

void TSchuelerImportZeile::setGeburtsdatum(const QString& AText, const QDate& ADatum) {
  const QString text = AText.trimmed();
  // A valid date before 1900 counts as no date. A date that passes is formatted as dd.mm.yyyy and
  // run through the program's birth-date input check. A date that check rejects is noted as lying
  // in the future.
  if (IstDatum(ADatum) && ADatum.year() >= 1900) {
    if (!EingabeDatum(DateToText(QStringLiteral("dd.mm.yyyy"), ADatum), QStringLiteral("Geburtsdatum"), TDatumArt::Geburtsdatum).fehler()) {
      setValue(QStringLiteral("Geburtsdatum"), ADatum);
      return;
    }
    Hinweise << kHinweisGeburtsdatum + QStringLiteral("\"%1\" liegt in der Zukunft.").arg(text);
  } else if (!text.isEmpty()) {
    Hinweise << kHinweisGeburtsdatum + QStringLiteral("\"%1\" ist kein gültiges Datum.").arg(text);
  }
}

void TSchuelerImportStaging::FragezeichenPruefen(const QString& AName, const QString& AVorname, const QDate& AGeburt,
                                                 QStringList& AHinweise) {
  // Only names with lost letters are looked up. The stored pupils are read from the main database
  // once per reading, at the first such name, and only while that connection is open; Einlesen
  // drops them again.
  if (!HatVerloreneBuchstaben(AName) && !HatVerloreneBuchstaben(AVorname)) return;
  if (!FGespeicherte) {
    FGespeicherte = std::make_unique<TFragezeichenSuche>();
    if (dmData && dmData->DBConnection.isOpen()) FGespeicherte->Lesen(dmData->DBConnection);
  }
  QString gespeichert;
  const QString importiert = AName + QStringLiteral(", ") + AVorname;
  // Only the replacement character sets this flag; a plain "?" does not.
  if (importiert.contains(QChar(QChar::ReplacementCharacter))) FErsatzzeichen = true;
  // A match adds the stored spelling to the found list and a note to the row. Without a match, the
  // imported "Name, Vorname" is listed as a new pupil.
  if (FGespeicherte->Suchen(AName, AVorname, AGeburt, &gespeichert) >= 0) {
    FFragezeichenGefunden << gespeichert;
    AHinweise << VerlorenGrund(importiert) +
                     QStringLiteral(": wird \"%1\" zugeordnet, gespeicherte Buchstaben bleiben.").arg(gespeichert);
  } else {
    FFragezeichenNeu << importiert;
  }
}

bool TSchuelerImportStaging::AddRow(const TSchuelerImportZeile& AZeile) {
  // The row is counted first, so a row refused below still counts towards the bound. Once the
  // source is refused, nothing more is written.
  if (!IsOpen() || !Zaehlen()) return false;
  const QString name = AZeile.value(QStringLiteral("Name")).toString().trimmed();
  // A refusal names the row by the reader's label, or by its Name when the reader gave no label.
  const QString quelle = AZeile.Quelle.isEmpty() ? name : AZeile.Quelle;
  if (name.isEmpty()) {
    FRefused.append({quelle, QStringLiteral("Der Name fehlt.")});
    return false;
  }
  db::Dataset& tb = FTable;
  // From here the new row stays unsaved until the post below.
  if (!tb.append()) {
    FRefused.append({quelle, FConnection.lastErrorMessage()});
    return false;
  }
  tb.setValue(QStringLiteral("M"), false);
  tb.setValue(QStringLiteral("MImport"), false);
  for (auto it = AZeile.values().cbegin(); it != AZeile.values().cend(); ++it) {
    // ID is the staging key and is filled by AUTOINCREMENT, so a value a reader set for it is
    // dropped.
    if (it.key() == QLatin1String("ID")) continue;
    // Every reader hands over the nationality as its source has it; the state list's code is stored.
    const bool staat = it.key() == QLatin1String("Staat") || it.key() == QLatin1String("Staat2");
    // A null nationality is written unchanged rather than looked up.
    tb.setValue(it.key(), staat && FStaaten && !it.value().isNull() ? QVariant(FStaaten->KZ(it.value().toString()))
                                                                   : it.value());
  }
  // Gender words of any source ("d", "divers", "weiblich") are stored as their code; a row with
  // another gender ("X") is refused, as no pupil of the file may hold one.
  const QString geschlecht = tb.asString(QStringLiteral("Geschlecht"));
  const std::optional<QString> code = SchuelerImportGeschlecht(geschlecht);
  if (!code) {
    tb.cancel();
    FRefused.append({quelle, SchuelerImportGeschlechtUnbekannt(geschlecht)});
    return false;
  }
  // An empty code clears the column. A code equal to the source text is not written again.
  if (code->isEmpty())
    tb.setValue(QStringLiteral("Geschlecht"), QVariant());
  else if (*code != geschlecht)
    tb.setValue(QStringLiteral("Geschlecht"), *code);
  // The pupil table's default gender stays, but the preview tells of it.
  QStringList hinweise = AZeile.Hinweise;
  // Tested after the gender mapping and before SchuelerNormalize, so the note shows that the
  // source gave no usable gender.
  if (tb.asString(QStringLiteral("Geschlecht")).trimmed().isEmpty())
    hinweise << kHinweisGeschlecht;
  FragezeichenPruefen(name, tb.asString(QStringLiteral("Vorname")).trimmed(), tb.asDate(QStringLiteral("Geburtsdatum")),
                      hinweise);
  if (!hinweise.isEmpty()) tb.setValue(QStringLiteral("Hinweis"), hinweise.join(QLatin1Char('\n')));
  const QDate geburt = tb.asDate(QStringLiteral("Geburtsdatum"));
  // Jahrgang comes from the birth date only when the row has none (0). Day 0 and earlier dates
  // give no year; 14.03.2012 gives 2012.
  if (tb.asInteger(QStringLiteral("Jahrgang")) == 0 && geburt.isValid() && geburt > QDate(1899, 12, 30))
    tb.setValue(QStringLiteral("Jahrgang"), geburt.year());
  SchuelerNormalize(tb);
  // A row that SchuelerNormalize leaves in Browse state was not kept, and it is refused with the
  // missing-name reason.
  if (tb.state() == db::Dataset::State::Browse) {
    FRefused.append({quelle, QStringLiteral("Der Name fehlt.")});
    return false;
  }
  // The normalisation makes missing flags false; a flag the source does not carry stays unknown, so
  // the transfer does not clear what the pupil table holds. So do the enrolment date it derives from the
  // year (the 1st of August) and the year from the date: the transfer would write them over the stored ones.
  for (int i = 0; i < tb.fieldCount(); ++i) {
    const QString spalte = tb.fieldNameAt(i);
    const bool abgeleitet = spalte == QLatin1String("Einschuldatum") || spalte == QLatin1String("Einschuljahr");
    // Only Boolean columns and the two enrolment columns are reset. Staging-only columns and MAB
    // keep what the normalisation gave them.
    if ((tb.fieldTypeAt(i) != db::FieldType::Boolean && !abgeleitet) || IsStagingOnly(spalte) ||
        spalte == QLatin1String("MAB"))
      continue;
    // contains() is also false for a column set to null, so such a column ends up NULL as well.
    if (!AZeile.contains(spalte)) tb.setValue(spalte, QVariant());
  }
  // Carried columns are marked by field index. As with FFilled, marks are only added until the
  // next Create.
  for (const QString& spalte : AZeile.Getragen()) {
    const int i = tb.fieldIndex(spalte);
    if (i < 0) continue;
    FGetragen.resize(tb.fieldCount());
    FGetragen[i] = true;
  }
  // Comparing the connection's error count tells a failed post with a database error apart from
  // one without. The database error's message is used when there is one, a generic text otherwise.
  const quint64 fehlerVorher = FConnection.errorCount();
  if (!tb.post()) {
    tb.cancel();
    FRefused.append({quelle, FConnection.errorCount() != fehlerVorher
                                 ? FConnection.lastErrorMessage()
                                 : QStringLiteral("Der Datensatz ließ sich nicht speichern.")});
    return false;
  }
  // The count covers the rows saved into this staging file. Only Create, a refused reading or a
  // failed commit resets it.
  ++FStaged;
  if (OnStep) OnStep(FStaged);
  return true;
}

void TSchuelerImportStaging::Einlesen(TSchuelerImportReader ALeser, const TSchuelerImportQuelle& AQuelle) {
  // Without a reader nothing is reset and nothing is read. Rows staged by an earlier reading stay.
  if (!ALeser) return;
  FGelesen = 0;
  FVerworfen.clear();
  FUngelesen.clear();
  FBekannt.clear();
  FFragezeichenGefunden.clear();
  FFragezeichenNeu.clear();
  FErsatzzeichen = false;
  FGespeicherte.reset();
  FDatei = AQuelle.Datei;
  // The method opens its own transaction only when the staging is open and no transaction is
  // running. Otherwise the reader writes without one opened here, and nothing is rolled back or
  // committed here.
  const bool eigene = IsOpen() && !FConnection.inTransaction() && FConnection.begin();
  ALeser(AQuelle, *this);
  if (Verworfen()) {
    // Nothing of such a file is kept: what came before the bound is no part of a usable import.
    if (eigene && FConnection.inTransaction()) FConnection.rollback();
    FStaged = 0;
    FRefused.clear();
    // refresh makes the table show the rows left after the rollback.
    FTable.refresh();
    ui::showWarning(FVerworfen);
    return;
  }
  // Returns when there is nothing to commit or the commit succeeded; only a failed commit goes on
  // to roll back and warn.
  if (!eigene || !FConnection.inTransaction() || FConnection.commit()) return;
  const QString grund = FConnection.lastErrorMessage();
  FConnection.rollback();
  FStaged = 0;
  FTable.refresh();
  ui::showWarning(QStringLiteral("Die temporäre Importdatei kann nicht geschrieben werden.\n\n") + grund);
}

void TSchuelerImportStaging::Refuse(const QString& AQuelle, const QString& AGrund) {
  // Counts like AddRow, so refused rows also count towards the bound. Past the bound the row is
  // not recorded.
  if (Zaehlen()) FRefused.append({AQuelle, AGrund});
}

void TSchuelerImportStaging::Verwerfen(const QString& AGrund) {
  // Only the first reason is kept. A later call, such as the bound being crossed again, changes
  // nothing.
  if (!Verworfen()) FVerworfen = AGrund;
}

bool TSchuelerImportStaging::Zaehlen() {
  // With a bound of 3, the fourth call refuses the source and returns false, and so does every
  // later call.
  if (++FGelesen > FMaxSaetze) Verwerfen(ZuVieleSchuelerText(FDatei));
  return !Verworfen();
}

bool TSchuelerImportStaging::ZuViele(qint64 ASaetze) {
  // Counts nothing itself: with a bound of 3, a count of 5 refuses the source. It also returns
  // true when the source was refused earlier.
  if (ASaetze > FMaxSaetze) Verwerfen(ZuVieleSchuelerText(FDatei));
  return Verworfen();
}

bool TSchuelerImportStaging::Stopped() {
  // Pending events are processed on every call, so a stop request from the window can arrive while
  // a reader is still looping.
  QCoreApplication::processEvents();
  return FStop || Verworfen();
}
