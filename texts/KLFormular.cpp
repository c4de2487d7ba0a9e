/*
 * Keeps the form collection, which is table Formulare in the open data file, and the current form
 * AFormular, which lookups fill and writes read. Every method shares the member QY and closes it
 * before giving it new SQL. The trees ask for categories and forms under Land, Schulform and type
 * conditions, and form content is read and written as a blob. Collection files are separate SQLite
 * files with the same table: export writes filtered rows to a file that replaces its target only
 * when it is complete, and import copies rows back in one transaction, replacing or skipping forms
 * whose names already exist. Setup has to succeed before imports and sample forms run.
 */
#include "texts/KLFormular.h"

#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/db/Connection.h"
#include "platform/report/Template.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/Resources.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "texts/fDLGFormulareigenschaften.h"
#include "texts/fDLGFormularsammlungExport.h"
#include "texts/fKLFormularAuswahlDB.h"

// Set by CreateTextsInstances and reset to null by FreeTextsInstances.
TKLFormularsammlung* klFormularsammlung = nullptr;
std::function<void(QWidget* AParent)> DownloadFenster;
// The last Land and Schulform filters of the form windows: ReadSettings and WriteSettings keep
// them in the data file, and the store clears them when it is built and when it is freed.
QString FormulareLand;
QString FormulareSchulform;

namespace {

const QString kAlle = QStringLiteral("<Alle>");
const QString kProgramm = QStringLiteral("PROGRAMM");

// The columns a collection file carries from one installation to another, in this order.
const QStringList& TransferColumns() {
  // ID is not in the list, so inserted rows get new IDs in the target file. ParentID, Gruppe,
  // Aktiv, Standard, POS and M are not carried either: an insert leaves them NULL and an update
  // leaves them as they were.
  static const QStringList columns{"SammlungID", "GruppeID", "FormularNr", "FormularCode", "Name",
                                   "Formular",   "Bemerkung", "Kategorie", "Typ",          "Vorschrift",
                                   "Ersteller",  "GruppeA",  "GruppeB",   "DatumE",       "DatumB"};
  return columns;
}

// Gives "INSERT INTO Formulare (SammlungID, GruppeID, …, DatumB) VALUES (:SammlungID, :GruppeID,
// …, :DatumB)", one named parameter per column.
QString InsertSql() {
  QStringList params;
  for (const QString& c : TransferColumns()) params << QLatin1Char(':') + c;
  return QStringLiteral("INSERT INTO Formulare (") + TransferColumns().join(QStringLiteral(", ")) +
         QStringLiteral(") VALUES (") + params.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Uses the same parameter names as InsertSql, plus :FormularID for the row, so one loop can bind
// values to either statement.
QString UpdateSql() {
  QStringList sets;
  for (const QString& c : TransferColumns()) sets << c + QStringLiteral("=:") + c;
  return QStringLiteral("UPDATE Formulare SET ") + sets.join(QStringLiteral(", ")) +
         QStringLiteral(" WHERE ID=:FormularID");
}

// Table Formulare as the data file and every collection file have it.
const QString kCreateCollection = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS \"Formulare\" (\"ID\" INTEGER PRIMARY KEY, \"FormularNr\" INTEGER,"
    " \"FormularCode\" VARCHAR(100), \"SammlungID\" INTEGER, \"Kategorie\" VARCHAR(100), \"Gruppe\" VARCHAR(100),"
    " \"GruppeID\" INTEGER, \"ParentID\" INTEGER, \"Name\" VARCHAR(100), \"TYP\" VARCHAR(10), \"Formular\" BLOB,"
    " \"Bemerkung\" TEXT, \"Vorschrift\" VARCHAR(100), \"Aktiv\" BOOLEAN, \"Standard\" BOOLEAN, \"POS\" INTEGER,"
    " \"M\" Boolean, \"DatumE\" DATETIME, \"DatumB\" DATETIME, \"Ersteller\" VARCHAR(100), \"GruppeA\" VARCHAR(25),"
    " \"GruppeB\" VARCHAR(25))");

QString FileNameOnly(const QString& AFile) { return QFileInfo(AFile).fileName(); }

// An empty value, or any value that contains '<' anywhere (such as "<Alle>"), counts as no filter.
bool IsAlle(const QString& AValue) { return AValue.isEmpty() || AValue.contains(QLatin1Char('<')); }

// The Land, Schulform and type conditions the trees share.
QString TreeConditions(const TFormularBaumFilter& AFilter, QList<QPair<QString, QString>>& AParams) {
  // For each group that is set, a row matches when its value equals the filter, is empty or is
  // NULL. A form without a Land therefore shows under every Land. The parameters go to AParams in
  // the order of their conditions.
  QString sql;
  if (!IsAlle(AFilter.GruppeA)) {
    sql += QStringLiteral(" AND (GruppeA=:GruppeA OR GruppeA=:LeerString OR GruppeA IS NULL)");
    AParams.append({QStringLiteral("GruppeA"), AFilter.GruppeA});
  }
  if (!IsAlle(AFilter.GruppeB)) {
    sql += QStringLiteral(" AND (GruppeB=:GruppeB OR GruppeB=:LeerString OR GruppeB IS NULL)");
    AParams.append({QStringLiteral("GruppeB"), AFilter.GruppeB});
  }
  // The empty-string parameter is bound once, and only when at least one condition uses it.
  if (!IsAlle(AFilter.GruppeA) || !IsAlle(AFilter.GruppeB)) AParams.append({QStringLiteral("LeerString"), QString()});
  // Each FormularArt picks a set of types. Any other art adds no type condition, so every type is
  // listed.
  if (AFilter.FormularArt == QLatin1String("WPT"))
    sql += QStringLiteral(" AND Typ IN ('STV', 'STT', 'VXZ', 'KLWDOC')");
  else if (AFilter.FormularArt == QLatin1String("WPDBTEXT"))
    sql += QStringLiteral(" AND Typ IN ('STV', 'STT', 'VXZ', 'TXT')");
  else if (AFilter.FormularArt == QLatin1String("FR3"))
    sql += QStringLiteral(" AND Typ IN ('FR3')");
  return sql;
}

// The first of the tests in order whose word the name contains.
QString FirstMatch(const QString& AName, const QList<QPair<QString, QString>>& ATests) {
  // Order decides: with IGS tested before GS, the name "Zeugnis IGS" gives IGS and not GS.
  for (const auto& [word, value] : ATests)
    if (AName.contains(word)) return value;
  return {};
}

}  // namespace

// ---- TKLFormular

void TKLFormular::Clear() {
  // ID is left as it is; callers such as Closed and GetAFormularDatenFromID set it themselves.
  Typ.clear();
  SammlungID = 0;
  FormularData.clear();
  Kategorie.clear();
  Name.clear();
  Bemerkung.clear();
  Ersteller.clear();
  DatumE = QDate();
  DatumB = QDate();
  GruppeA.clear();
  GruppeB.clear();
}

// ---- the store

TKLFormularsammlung::TKLFormularsammlung() : TKLStore(OrderFormulare, QStringLiteral("Die Formularsammlung")) {
  FormulareLand.clear();
  FormulareSchulform.clear();
}

TKLFormularsammlung::~TKLFormularsammlung() {
  FormulareLand.clear();
  FormulareSchulform.clear();
}

const QStringList& TKLFormularsammlung::Datenfelder() {
  static const QStringList fields{"SammlungID", "Kategorie", "Name", "Typ", "GruppeA", "GruppeB", "Ersteller"};
  return fields;
}

bool TKLFormularsammlung::Setup() {
  // QY is tied to the connection of the file that has just opened before anything runs on it.
  QY.close();
  QY.setConnection(&dmData->DBConnection);
  // The schema script has made the table already; an older file may lack it. The collection files
  // share the statement, so both always carry the same columns.
  // A table that cannot be added ends the open (the data module says why): a file is either fully
  // open or closed.
  FSetupOK = dmData->DBConnection.exec(kCreateCollection);
  return FSetupOK;
}

void TKLFormularsammlung::ReadSettings() {
  // Both values are read from section PROGRAMM of the data file, and an empty default means no
  // filter.
  FormulareLand = klOptions->ReadDBString(kProgramm, QStringLiteral("FormulareLand"), QString());
  FormulareSchulform = klOptions->ReadDBString(kProgramm, QStringLiteral("FormulareSchulform"), QString());
}

bool TKLFormularsammlung::WriteSettings() {
  // The && stops at the first failed write, so Schulform is not written when Land fails.
  return klOptions->WriteDBString(kProgramm, QStringLiteral("FormulareLand"), FormulareLand) &&
         klOptions->WriteDBString(kProgramm, QStringLiteral("FormulareSchulform"), FormulareSchulform);
}

bool TKLFormularsammlung::NewFile(const TKLDateiNeu& ADateiNeu) {
  // NewFile returns true on every path, so a sample installation that fails or is skipped never
  // stops the new file.
  if (!ADateiNeu.Musterformulare || !FSetupOK) return true;
  const QDir prog(klProg->ProgDir());
  // A sample file in the program folder wins. Of the two names only the first one found is
  // imported, without messages.
  for (const QString& name : {QStringLiteral("Musterformulare.db"), QStringLiteral("Musterdaten.db")}) {
    if (QFileInfo(prog.filePath(name)).isFile()) {
      ImportSQLite(prog.filePath(name), false);
      return true;
    }
  }
  // The built-in samples go through a collection file like any other, in the private folder; never in
  // the system's temporary folder, which others may write.
  if (klProg->TMPDir.isEmpty()) {
    ui::showMessage(QStringLiteral("Die Musterformulare werden nicht installiert.\n\n") + sys::noTempFolderText(QString()));
    return true;
  }
  // A fresh UUID in the name keeps this file apart from any other in the folder.
  const QString file = QDir(klProg->TMPDir).filePath(QStringLiteral("Musterformulare-") +
                                                     QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".db"));
  if (MusterformulareSchreiben(file)) ImportSQLite(file, false);
  // Removed whether or not writing and importing succeeded.
  QFile::remove(file);
  return true;
}

void TKLFormularsammlung::Closed() {
  QY.close();
  AFormular.Clear();
  AFormular.ID = 0;
  FSetupOK = false;
}

// ---- lookups

int TKLFormularsammlung::GetIDFromName(const QString& aFormularName) {
  QY.close();
  QY.setSql(QStringLiteral("SELECT ID FROM Formulare WHERE Name = :FormularName"));
  QY.setParam(QStringLiteral("FormularName"), aFormularName);
  // Gives -1 when no row has the name or the query fails. With duplicate names it gives the ID of
  // the first row the query returns.
  const int id = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("ID"))) : -1;
  QY.close();
  return id;
}

QString TKLFormularsammlung::GetNameFromID(int aFormularID) {
  return db::textOf(ValueByID(QStringLiteral("Name"), aFormularID));
}

QVariant TKLFormularsammlung::ValueByID(const QString& AColumn, int AID) {
  QY.close();
  // AColumn becomes SQL text, and the callers in this file pass fixed names only ("Name",
  // "Formular").
  QY.setSql(QStringLiteral("SELECT %1 FROM Formulare WHERE ID = :FormularID").arg(AColumn));
  QY.setParam(QStringLiteral("FormularID"), AID);
  const QVariant value = QY.open() && !QY.eof() ? QY.value(AColumn) : QVariant();
  QY.close();
  return value;
}

int TKLFormularsammlung::GetAFormularDatenFromID(int AFormularID) {
  AFormular.Clear();
  // ID stays -1 unless a row is found, so the return value tells a missing form apart from a found
  // one.
  AFormular.ID = -1;
  QY.close();
  QY.setSql(QStringLiteral("SELECT ID, SammlungID, Typ, Kategorie, Name, Bemerkung, Ersteller, DatumE, DatumB,"
                           " GruppeA, GruppeB FROM Formulare WHERE ID = :FormularID"));
  QY.setParam(QStringLiteral("FormularID"), AFormularID);
  if (QY.open() && !QY.eof()) {
    AFormular.ID = int(QY.asInteger(QStringLiteral("ID")));
    AFormular.SammlungID = int(QY.asInteger(QStringLiteral("SammlungID")));
    AFormular.Typ = QY.asString(QStringLiteral("Typ"));
    AFormular.Kategorie = QY.asString(QStringLiteral("Kategorie"));
    AFormular.Name = QY.asString(QStringLiteral("Name"));
    AFormular.Bemerkung = QY.asString(QStringLiteral("Bemerkung"));
    AFormular.Ersteller = QY.asString(QStringLiteral("Ersteller"));
    AFormular.DatumE = QY.asDate(QStringLiteral("DatumE"));
    AFormular.DatumB = QY.asDate(QStringLiteral("DatumB"));
    AFormular.GruppeA = QY.asString(QStringLiteral("GruppeA"));
    AFormular.GruppeB = QY.asString(QStringLiteral("GruppeB"));
  }
  QY.close();
  return AFormular.ID;
}

bool TKLFormularsammlung::UpdateAFormularDatenFromID(int AFormularID) {
  QY.close();
  // The type is bound as :ATyp, while SetPropertyParams binds the other property parameters that
  // this statement shares with the insert.
  QY.setSql(QStringLiteral("UPDATE Formulare SET\r\n  SammlungID=:SammlungID\r\n, Name=:Name\r\n, Typ=:ATyp\r\n"
                           ", Bemerkung=:Bemerkung\r\n, Kategorie=:Kategorie\r\n, Ersteller=:Ersteller\r\n"
                           ", DatumE=:DatumE\r\n, DatumB=:DatumB\r\n, GruppeA=:GruppeA\r\n, GruppeB=:GruppeB\r\n"
                           "WHERE ID=:FormularID"));
  SetPropertyParams();
  QY.setParam(QStringLiteral("ATyp"), AFormular.Typ);
  QY.setParam(QStringLiteral("DatumE"), AFormular.DatumE);
  QY.setParam(QStringLiteral("DatumB"), AFormular.DatumB);
  QY.setParam(QStringLiteral("FormularID"), AFormularID);
  const bool ok = QY.execute();
  QY.close();
  return ok;
}

bool TKLFormularsammlung::DLGFormularSaveDB(int AFormularID) {
  // SammlungID is set to 1 before the load. With AFormularID below 0 nothing is loaded, so the
  // dialog shows what AFormular already holds, as ImportFormularFile prepares it.
  AFormular.SammlungID = 1;
  if (AFormularID >= 0) GetAFormularDatenFromID(AFormularID);
  TfrmDLGFormulareigenschaften frm;
  return frm.execute();
}

// ---- deleting

int TKLFormularsammlung::DeleteFormularID(int AFormularID) {
  QY.close();
  QY.setSql(QStringLiteral("DELETE FROM Formulare WHERE ID = :FormularID"));
  QY.setParam(QStringLiteral("FormularID"), AFormularID);
  return ExecQY();
}

int TKLFormularsammlung::DeleteFormularKategorie(const QString& AKategorie) {
  QY.close();
  QY.setSql(QStringLiteral("DELETE FROM Formulare WHERE Kategorie = :Kategorie"));
  QY.setParam(QStringLiteral("Kategorie"), AKategorie);
  return ExecQY();
}

int TKLFormularsammlung::DeleteFormularAlle() {
  QY.close();
  QY.setSql(QStringLiteral("DELETE FROM Formulare"));
  return ExecQY();
}

void TKLFormularsammlung::SetPropertyParams() {
  QY.setParam(QStringLiteral("SammlungID"), AFormular.SammlungID);
  QY.setParam(QStringLiteral("Name"), AFormular.Name);
  QY.setParam(QStringLiteral("Bemerkung"), AFormular.Bemerkung);
  QY.setParam(QStringLiteral("Kategorie"), AFormular.Kategorie);
  QY.setParam(QStringLiteral("Ersteller"), AFormular.Ersteller);
  QY.setParam(QStringLiteral("GruppeA"), AFormular.GruppeA);
  QY.setParam(QStringLiteral("GruppeB"), AFormular.GruppeB);
}

int TKLFormularsammlung::ExecQY() {
  // The number of rows that changed, 0 when none matched, or -1 when the statement failed.
  const int n = QY.execute() ? int(QY.rowsAffected()) : -1;
  QY.close();
  return n;
}

bool TKLFormularsammlung::ListDatenfeldToStrings(QStringList& AStrings, const QString& ADatenfeld,
                                                 const QString& ALeerString) {
  AStrings.clear();
  // The column name becomes SQL text, so only the fixed names pass.
  if (!Datenfelder().contains(ADatenfeld)) return false;
  QY.close();
  // GROUP BY makes the values distinct, e.g. "SELECT GruppeA FROM Formulare WHERE GruppeA IS NOT
  // NULL GROUP BY GruppeA ORDER BY …", sorted by the order that germanOrder gives.
  QY.setSql(QStringLiteral("SELECT %1 FROM Formulare WHERE %1 IS NOT NULL GROUP BY %1 ORDER BY %2")
                .arg(ADatenfeld, db::germanOrder(ADatenfeld)));
  const bool ok = QY.open();
  for (bool row = ok && !QY.eof(); row; row = QY.next()) {
    const QString value = QY.asString(ADatenfeld);
    // Empty strings are dropped, so the lists never offer a blank entry.
    if (!value.isEmpty()) AStrings << value;
  }
  QY.close();
  // The leer string goes to the front only when it is given and the column does not already hold
  // it.
  if (!ALeerString.isEmpty() && !AStrings.contains(ALeerString)) AStrings.prepend(ALeerString);
  // Reports whether the query opened, while the leer string is still added when it did not.
  return ok;
}

QStringList TKLFormularsammlung::Kategorien(const TFormularBaumFilter& AFilter) {
  QList<QPair<QString, QString>> params;
  // ID IS NOT NULL gives the WHERE clause a start, so each later condition can begin with AND.
  QString sql = QStringLiteral("SELECT Kategorie FROM Formulare WHERE ID IS NOT NULL");
  if (!AFilter.NurKategorie.isEmpty()) {
    sql += QStringLiteral(" AND Kategorie=:Kategorie");
    params.append({QStringLiteral("Kategorie"), AFilter.NurKategorie});
  }
  // GROUP BY makes each category appear once, sorted with collation DE.
  sql += TreeConditions(AFilter, params) + QStringLiteral(" GROUP BY Kategorie ORDER BY Kategorie COLLATE DE");
  QY.close();
  QY.setSql(sql);
  for (const auto& [name, value] : params) QY.setParam(name, value);
  QStringList result;
  if (QY.open())
    for (bool row = !QY.eof(); row; row = QY.next()) result << QY.asString(QStringLiteral("Kategorie"));
  QY.close();
  return result;
}

QList<TFormularEintrag> TKLFormularsammlung::FormulareDerKategorie(const QString& AKategorie,
                                                                  const TFormularBaumFilter& AFilter) {
  // The category is the first parameter, and TreeConditions appends its own after it.
  QList<QPair<QString, QString>> params{{QStringLiteral("Kategorie"), AKategorie}};
  const QString sql = QStringLiteral("SELECT ID, Name, Typ FROM Formulare WHERE Kategorie=:Kategorie") +
                      TreeConditions(AFilter, params) + QStringLiteral(" ORDER BY Name COLLATE DE");
  QY.close();
  QY.setSql(sql);
  for (const auto& [name, value] : params) QY.setParam(name, value);
  QList<TFormularEintrag> result;
  if (QY.open())
    for (bool row = !QY.eof(); row; row = QY.next())
      result.append({int(QY.asInteger(QStringLiteral("ID"))), QY.asString(QStringLiteral("Name")),
                     QY.asString(QStringLiteral("Typ"))});
  QY.close();
  return result;
}

// ---- content

QByteArray TKLFormularsammlung::FormularToStream(int AFormularID) {
  // The lookup fills AFormular as a side effect, and StreamToFormularsammlung's messages use its
  // name. A missing form gives an empty array.
  if (GetAFormularDatenFromID(AFormularID) < 0) return {};
  return db::blobOf(ValueByID(QStringLiteral("Formular"), AFormularID));
}

int TKLFormularsammlung::StreamToFormularsammlung(int AFormularID, const QString& AFormularTyp,
                                                  const QByteArray& AStream, bool AMelden) {
  // Reset on every call, and only the new-form path can set it again.
  FAbgebrochen = false;
  // An ID of 1 or more updates only the content and DatumB of that row. The other properties stay
  // as they were.
  if (AFormularID >= 1) {
    QY.close();
    QY.setSql(QStringLiteral("UPDATE Formulare SET Formular=:Formular, DatumB=:DatumB WHERE ID=:FormularID"));
    QY.setParam(QStringLiteral("Formular"), AStream);
    QY.setParam(QStringLiteral("DatumB"), sys::today());
    QY.setParam(QStringLiteral("FormularID"), AFormularID);
    // rowsAffected must be above 0, so an ID without a row counts as a failure even though the
    // statement ran.
    const bool ok = QY.execute() && QY.rowsAffected() > 0;
    QY.close();
    if (AMelden)
      ui::showMessage(ok ? QStringLiteral("Formularupdate \"%1\" gespeichert").arg(AFormular.Name)
                         : QStringLiteral("Fehler beim Formularupdate"));
    return ok ? AFormularID : -1;
  }
  // A cancelled properties dialog, or an empty name, stores nothing; FAbgebrochen lets
  // ImportFormularFile tell this apart from an error.
  FAbgebrochen = !DLGFormularSaveDB(-1) || AFormular.Name.isEmpty();
  if (FAbgebrochen) return -1;
  QY.close();
  QY.setSql(QStringLiteral("INSERT INTO Formulare (\r\nSammlungID, Name, Formular, Bemerkung, Kategorie\r\n"
                           ", Typ, Ersteller, GruppeA, GruppeB, DatumE, DatumB\r\n) VALUES (\r\n"
                           ":SammlungID, :Name, :Formular, :Bemerkung, :Kategorie\r\n"
                           ", :Typ, :Ersteller, :GruppeA, :GruppeB, :DatumE, :DatumB\r\n)"));
  SetPropertyParams();
  QY.setParam(QStringLiteral("Formular"), AStream);
  QY.setParam(QStringLiteral("Typ"), AFormularTyp);
  QY.setParam(QStringLiteral("DatumE"), sys::today());
  QY.setParam(QStringLiteral("DatumB"), sys::today());
  const bool ok = QY.execute();
  // The new row's ID, taken from the connection after the insert.
  const int id = ok ? int(QY.lastInsertId()) : -1;
  QY.close();
  if (AMelden)
    ui::showMessage(ok ? QStringLiteral("Formular \"%1\" neu eingefügt").arg(AFormular.Name)
                       : QStringLiteral("Fehler beim Einfügen des neuen Formulars"));
  return id;
}

int TKLFormularsammlung::DLGFormularAuswahl(const QString& AKategorie, int AFormularID, bool AShowButtons) {
  (void)AShowButtons;
  TfrmKLFormularAuswahlDB frm;
  return frm.Execute(AKategorie, AFormularID);
}

// ---- files

void TKLFormularsammlung::ExportFile() {
  TfrmDLGFormularsammlungExport dlg;
  if (!dlg.execute()) return;
  TFormularExportAuswahl auswahl;
  auswahl.SammlungID = dlg.SammlungID;
  // "<Alle>" in the dialog becomes an empty value, which ExportSQLite turns into no condition.
  auswahl.Kategorie = IsAlle(dlg.Kategorie) ? QString() : dlg.Kategorie;
  auswahl.Typ = IsAlle(dlg.Formulartyp) ? QString() : dlg.Formulartyp;
  auswahl.GruppeA = IsAlle(dlg.GruppeA) ? QString() : dlg.GruppeA;
  auswahl.GruppeB = IsAlle(dlg.GruppeB) ? QString() : dlg.GruppeB;
  auswahl.NurMarkierte = dlg.NurMarkierte;
  ui::prompter().setBusyCursor(true);
  QString grund;
  const int n = ExportSQLite(dlg.ExportFile, auswahl, &grund);
  ui::prompter().setBusyCursor(false);
  if (n < 0)
    ui::showMessage(QStringLiteral("Die Formulardatei \"%1\" konnte nicht geschrieben werden.").arg(FileNameOnly(dlg.ExportFile)) +
                    (grund.isEmpty() ? QString() : QStringLiteral("\n\n") + grund));
}

int TKLFormularsammlung::ExportSQLite(const QString& AExportFile, const TFormularExportAuswahl& AAuswahl, QString* AGrund) {
  QList<QPair<QString, QVariant>> params;
  QString sql = QStringLiteral("SELECT * FROM Formulare WHERE ID IS NOT NULL");
  // A SammlungID of 0 or less exports every collection.
  if (AAuswahl.SammlungID > 0) {
    sql += QStringLiteral(" AND SammlungID=:SammlungID");
    params.append({QStringLiteral("SammlungID"), AAuswahl.SammlungID});
  }
  // Each entry holds the value, the column and the parameter name; Typ is bound as :FormularTyp.
  const QList<std::tuple<QString, QString, QString>> texts{{AAuswahl.Kategorie, "Kategorie", "Kategorie"},
                                                           {AAuswahl.Typ, "Typ", "FormularTyp"},
                                                           {AAuswahl.GruppeA, "GruppeA", "GruppeA"},
                                                           {AAuswahl.GruppeB, "GruppeB", "GruppeB"}};
  for (const auto& [value, column, param] : texts)
    if (!value.isEmpty()) {
      // E.g. Kategorie "Zeugnis" adds " AND Kategorie = :Kategorie" and binds "Zeugnis".
      sql += QStringLiteral(" AND %1 = :%2").arg(column, param);
      params.append({param, value});
    }
  if (AAuswahl.NurMarkierte) {
    // NurMarkierte adds a condition that column M is true.
    sql += QStringLiteral(" AND M = :Mark");
    params.append({QStringLiteral("Mark"), true});
  }
  sql += QStringLiteral(" ORDER BY Kategorie COLLATE DE, Name COLLATE DE");

  // The export replaces its file, which the guard keeps from being the open data file.
  const QString refusal = sys::writeRefusal(AExportFile);
  if (!refusal.isEmpty()) {
    if (AGrund) *AGrund = refusal;
    return -1;
  }
  // Built beside the target and renamed over it when complete: a failed export leaves an older file whole.
  int written = -1;
  QString problem;  // a full or write-protected disk
  QString grund;
  const bool replaced = sys::writeReplacing(AExportFile, [&](const QString& APending) {
    db::Connection out;
    // Keeps only the first problem the connection reports about its file.
    out.events.onError = [&out, &problem](int, const QString&) {
      if (problem.isEmpty()) problem = out.fileProblem();
    };
    if (!out.open(APending, QString(), true)) return false;
    out.exec(kCreateCollection);  // a failure shows when the rows go in
    QY.close();
    QY.setSql(sql);
    for (const auto& [name, value] : params) QY.setParam(name, value);
    // All rows are written in one transaction on the new file.
    if (QY.open() && out.begin()) {
      written = 0;
      bool ok = true;  // the file takes the target's name only with every form in it
      db::Query insert(&out, InsertSql());
      for (bool row = !QY.eof(); row; row = QY.next()) {
        klProg->ShowWaitInfo(QStringLiteral("Formular ") + QY.asString(QStringLiteral("Name")));
        for (const QString& c : TransferColumns())
          insert.setParam(c, c == QLatin1String("Bemerkung") && !QY.isNull(c) ? QVariant(QY.asString(c)) : QY.value(c));
        // A failing row does not stop the loop, but it stops the file from taking the target's
        // name.
        if (insert.execute()) ++written;
        else ok = false;
      }
      insert.close();
      // When any row failed or the commit failed, written becomes -1 and the callback returns
      // false, so the target is left alone.
      if (!ok || !out.commit()) {
        out.rollback();
        written = -1;
      }
    }
    QY.close();
    klProg->HideWaitInfo();
    out.close();
    return written >= 0;
  }, &grund);
  ui::prompter().beep();
  // The connection's own file problem is preferred to the replacing step's reason.
  if (!replaced && AGrund) *AGrund = !problem.isEmpty() ? problem : grund;
  // The number of forms written, which may be 0, or -1 when the target was not replaced.
  return replaced ? written : -1;
}

bool TKLFormularsammlung::ExportFormularFile(int AFormularID, const QString& AFileName) {
  if (AFileName.isEmpty()) return false;
  const QByteArray content = FormularToStream(AFormularID);
  // A missing form and a form with empty content both end here without a message.
  if (content.isEmpty()) return false;
  QString grund;
  if (!sys::writeFile(AFileName, content, &grund)) {
    ui::showMessage(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.\n\n%2").arg(FileNameOnly(AFileName), grund));
    return false;
  }
  return true;
}

TFormularImport TKLFormularsammlung::ImportFile(const QString& AFile) {
  ui::prompter().setBusyCursor(true);
  const TFormularImport result = ImportSQLite(AFile);
  ui::prompter().beep();
  ui::prompter().setBusyCursor(false);
  return result;
}

bool TKLFormularsammlung::ImportFileDLG(QString& AStartDir) {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Formularsammlung importieren");
  dlg.directory = AStartDir;
  dlg.filter = QStringLiteral("Formularsammlung (*.db)");
  const QString file = ui::prompter().openFileName(dlg);
  if (file.isEmpty()) return false;
  // The chosen folder is handed back so that the next dialog starts there.
  AStartDir = QFileInfo(file).absolutePath();
  ImportFile(file);
  // True means a file was chosen, whatever the import's outcome.
  return true;
}

TFormularImport TKLFormularsammlung::ImportSQLite(const QString& aFilename, bool AMelden, bool AInhaltPruefen) {
  TFormularImport result;
  // A missing file, or a store whose setup failed, gives a default result and no message.
  if (!QFileInfo(aFilename).isFile() || !FSetupOK) return result;
  const std::optional<QString> key = GetSQLiteFilePassword(aFilename);
  // A cancelled prompt is no key to try.
  if (!key) return result;
  // SQLite's own text is English and says little to a teacher: what failed is said in German.
  const QString unlesbar = QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.\n\nSie ist beschädigt, keine "
                                          "Formularsammlung, oder das Kennwort ist falsch. Es wurde nichts eingelesen.")
                               .arg(FileNameOnly(aFilename));
  db::Connection source;
  if (!source.open(aFilename, *key, false)) {
    ui::showMessage(unlesbar);
    return result;
  }
  if (!TableExists(source, QStringLiteral("Formulare"))) {
    ui::showMessage(
        QStringLiteral("Die Datei \"%1\" enthält keine verwendbaren Formulare.").arg(FileNameOnly(aFilename)));
    return result;
  }
  QStringList sourceColumns;
  for (const db::ColumnInfo& c : source.columns(QStringLiteral("Formulare"))) sourceColumns << c.name;
  // Without a Name column no names can be compared, so the question about duplicates is skipped.
  const bool hasName = db::indexOfName(sourceColumns, QStringLiteral("Name")) >= 0;

  // Forms whose names the data file already has: asked about once, before anything is written.
  bool ersetzen = true;
  if (AMelden && hasName) {
    int gleich = 0;
    db::Query names(&source, QStringLiteral("SELECT Name FROM Formulare"));
    if (names.open())
      for (bool row = !names.eof(); row; row = names.next())
        if (GetIDFromName(names.asString(QStringLiteral("Name"))) >= 0) ++gleich;
    names.close();
    if (gleich > 0) {
      const int answer = ui::prompter().messageBox(
          QStringLiteral("%1 der Formulardatei \"%2\" gibt es bereits in der Formularsammlung.\n\n"
                         "Sollen die vorhandenen Formulare gleichen Namens ersetzt werden?\n\n"
                         "(Nein: nur die neuen Formulare einlesen)")
              .arg(gleich == 1 ? QStringLiteral("Ein Formular") : QString::number(gleich) + QStringLiteral(" Formulare"),
                   FileNameOnly(aFilename)),
          klProg->PName, ui::Icon::Question, ui::btnYes | ui::btnNo | ui::btnCancel, ui::mrCancel);
      // Cancel, or any other answer than Yes or No, ends the import before anything is written.
      if (answer != ui::mrYes && answer != ui::mrNo) return result;
      ersetzen = answer == ui::mrYes;
    }
  }

  db::Connection& target = dmData->DBConnection;
  db::Query rows(&source, QStringLiteral("SELECT * FROM Formulare"));
  // The error count is taken before reading. If it grows while the rows are read, the read broke
  // off.
  const quint64 lesefehler = source.errorCount();
  if (!rows.open()) {
    ui::showMessage(unlesbar);
    return result;
  }
  // All rows go into the data file in one transaction, so the import takes everything or nothing.
  if (!target.begin()) return result;
  db::Query lookup(&target, QStringLiteral("SELECT ID FROM Formulare WHERE Name=:Formularname"));
  db::Query insert(&target, InsertSql());
  db::Query update(&target, UpdateSql());
  for (bool row = !rows.eof(); row; row = rows.next()) {
    const QString name = rows.asString(QStringLiteral("Name"));
    // With AInhaltPruefen, a row whose content does not fit its type is left out and its reason is
    // collected.
    if (AInhaltPruefen) {
      const QString grund = FormularZeileFehler(rows.asString(QStringLiteral("Typ")),
                                                rows.value(QStringLiteral("Formular")).toByteArray(), name);
      if (!grund.isEmpty()) {
        result.abgelehnt << grund;
        continue;
      }
    }
    lookup.setParam(QStringLiteral("Formularname"), name);
    // The lookup runs inside the transaction, so it sees rows inserted earlier in this import. A
    // name that appears twice in the file is inserted once and then replaced, or skipped when
    // ersetzen is false.
    const int id = lookup.open() && !lookup.eof() ? int(lookup.asInteger(QStringLiteral("ID"))) : -1;
    lookup.close();
    if (id >= 0 && !ersetzen) {
      result.uebersprungenNamen << name;
      continue;
    }
    db::Query& write = id >= 0 ? update : insert;
    for (const QString& c : TransferColumns()) {
      QVariant value;
      // A column that the source file lacks is bound as a null value. An insert stores NULL there,
      // and an update overwrites the stored value with NULL.
      if (db::indexOfName(sourceColumns, c) >= 0)
        value = c == QLatin1String("Bemerkung") && !rows.isNull(c) ? QVariant(rows.asString(c)) : rows.value(c);
      write.setParam(c, value);
    }
    // Only the update statement has :FormularID.
    if (id >= 0) write.setParam(QStringLiteral("FormularID"), id);
    if (!write.execute())
      result.uebersprungenNamen << name;  // a failing row is left out
    else if (id >= 0)
      result.ersetztNamen << name;
    else
      result.neuNamen << name;
    write.close();
  }
  // A read that broke off half-way (a damaged page) takes nothing in.
  const bool ganz = source.errorCount() == lesefehler;
  rows.close();
  insert.close();
  update.close();
  // The commit is tried only when the read was complete.
  result.ok = ganz && target.commit();
  if (!result.ok) {
    target.rollback();
    // The result is reset, so it reports no names for rows that were rolled back.
    result = TFormularImport();
  }
  // Said once the data file is let go of, not while the import's transaction holds it.
  if (!ganz) ui::showMessage(unlesbar);
  if (AMelden && result.ok)
    ui::showMessage(QStringLiteral("Formularsammlung \"%1\" eingelesen:\n\n%2 neu eingefügt\n%3 ersetzt\n%4 übersprungen")
                        .arg(FileNameOnly(aFilename), CountText(result.neu(), QStringLiteral("Formular"), QStringLiteral("Formulare")))
                        .arg(result.ersetzt())
                        .arg(result.uebersprungen()));
  return result;
}

TFormularDateiImport TKLFormularsammlung::ImportFormularFile(const QString& AFile, const QString& AKategorie,
                                                             const QString& AGruppeA, const QString& AGruppeB,
                                                             bool AMelden) {
  const QFileInfo info(AFile);
  TFormularDateiImport result;
  // E.g. "Zeugnis GS.v2.vxz" gives the name "Zeugnis GS.v2", and suffix() gives "vxz", which
  // becomes the type "VXZ".
  result.name = info.completeBaseName();
  AFormular.Clear();
  AFormular.SammlungID = 1;
  AFormular.Name = info.completeBaseName();
  AFormular.Kategorie = AKategorie;
  AFormular.GruppeA = AGruppeA;
  AFormular.GruppeB = AGruppeB;
  AFormular.Typ = info.suffix().toUpper();
  // Fills only the category and groups still empty, taking them from words in the name.
  FormularKlassifizieren(AFormular.Name, AFormular.Kategorie, AFormular.GruppeA, AFormular.GruppeB);
  // An ID of 1 or more means a stored form of that name is replaced, and StreamToFormularsammlung
  // reads it to choose between update and insert.
  AFormularID = GetIDFromName(AFormular.Name);
  QFile f(AFile);
  if (!f.open(QIODevice::ReadOnly)) {
    result.grund = QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(info.fileName());
    return result;
  }
  const QByteArray content = f.readAll();
  if (content.isEmpty()) {
    result.grund = QStringLiteral("Die Datei \"%1\" ist leer.").arg(info.fileName());
    return result;
  }
  // The content is checked before any question is asked or anything is written.
  result.grund = FormularInhaltFehler(AFormular.Typ, content, info.fileName());
  if (!result.grund.isEmpty()) {
    result.art = TFormularDateiImport::Abgelehnt;
    if (AMelden) ui::showWarning(result.grund);
    return result;
  }
  // A stored form of the same name is replaced only when the user says so.
  if (AFormularID >= 1 &&
      !ui::confirmDestructive(QStringLiteral("Ein Formular \"%1\" gibt es bereits in der Formularsammlung.\n\n"
                                             "Soll es durch die Formulardatei \"%2\" ersetzt werden?\n\n"
                                             "(Nein: das gespeicherte Formular behalten)")
                                  .arg(AFormular.Name, info.fileName()),
                              klProg->PName)) {
    result.art = TFormularDateiImport::Behalten;
    return result;
  }
  const bool ersetzen = AFormularID >= 1;
  // For an existing form only its content and DatumB are written. A new form first goes through
  // the properties dialog, which may rename it.
  const int id = StreamToFormularsammlung(AFormularID, AFormular.Typ, content, AMelden);
  // A new form is stored under the name the properties dialog gave it.
  if (!ersetzen && !AFormular.Name.isEmpty()) result.name = AFormular.Name;
  // Example: a new form whose properties dialog was cancelled gives id -1 with FAbgebrochen set,
  // so the result is Abgebrochen and not Fehler.
  if (id >= 1)
    result.art = ersetzen ? TFormularDateiImport::Ersetzt : TFormularDateiImport::Neu;
  else if (ersetzen)
    result.art = TFormularDateiImport::Fehler;
  else
    result.art = FAbgebrochen ? TFormularDateiImport::Abgebrochen : TFormularDateiImport::Fehler;
  return result;
}

// ---- routines

void FormularKlassifizieren(const QString& AName, QString& AKategorie, QString& AGruppeA, QString& AGruppeB) {
  // A name with both "Zeugnis" and "Zensurenliste" ends as Zensurenlisten, because the list is
  // tested after Zeugnis and overrides it.
  if (AKategorie.isEmpty()) {
    if (AName.contains(QStringLiteral("Zeugnis"))) AKategorie = QStringLiteral("Zeugnis");
    for (const char* word : {"Zensurenliste", "Zensurenkontrollblatt", "Beurteilungsbogen"})
      if (AName.contains(QLatin1String(word))) AKategorie = QStringLiteral("Zensurenlisten");
  }
  // Plain case-sensitive substrings: "Zeugnis NI IGS" gives GruppeA NI and GruppeB IGS, and a name
  // with "GY" gives GYM.
  if (AGruppeA.isEmpty()) AGruppeA = FirstMatch(AName, {{"NI", "NI"}, {"HE", "HE"}, {"NW", "NW"}, {"RP", "RP"}});
  if (AGruppeB.isEmpty())
    AGruppeB = FirstMatch(AName, {{"IGS", "IGS"},
                                  {"GS", "GS"},
                                  {"HS", "HS"},
                                  {"RS", "RS"},
                                  {"GY", "GYM"},
                                  {"OBS", "OBS"},
                                  {QStringLiteral("FÖS"), QStringLiteral("FÖS")},
                                  {"GE", "GE"},
                                  {"BBS", "BBS"},
                                  {"BS", "BS"}});
}

namespace {

// Null for a type that is no form type of this program, else whether AInhalt is a form of that type.
std::optional<bool> FormularInhaltPasst(const QString& ATyp, const QByteArray& AInhalt) {
  if (ATyp == QLatin1String("FR3")) {
    report::Template vorlage;
    // FR3 content fits when it parses as a report template.
    return report::Template::fromXml(AInhalt, vorlage);
  }
  if (QStringList{"VXZ", "STV", "STT", "KLWDOC"}.contains(ATyp)) {
    // Only what the word processor reads as a document of its own (no plain text, no web page).
    wp::Document doc;
    const wp::FileFormat format = wp::detectFormat(AInhalt);
    // Content fits only when the detected format is native or RTF and it also loads as a document.
    return (format == wp::FileFormat::Native || format == wp::FileFormat::Rtf) && wp::loadAny(doc, AInhalt);
  }
  // TXT content fits unless it holds a NUL byte.
  if (ATyp == QLatin1String("TXT")) return !AInhalt.contains('\0');
  // Every other type is unknown, and the two callers turn that into their own message.
  return std::nullopt;
}

}  // namespace

QString FormularInhaltFehler(const QString& ATyp, const QByteArray& AInhalt, const QString& AName) {
  // The file extension is upper-cased, so "vxz" and "VXZ" are checked alike.
  const QString typ = ATyp.toUpper();
  const std::optional<bool> passt = FormularInhaltPasst(typ, AInhalt);
  if (!passt)
    return QStringLiteral("Die Datei \"%1\" ist kein Formular: Formulare dieses Programms haben die Endung .fr3, "
                          ".vxz, .stv, .stt, .klwdoc oder .txt. Sie wurde nicht eingelesen.")
        .arg(AName);
  if (*passt) return {};
  return typ == QLatin1String("FR3")
             ? QStringLiteral("Die Datei \"%1\" ist keine Berichtsvorlage (FR3) und wurde nicht eingelesen.").arg(AName)
             : QStringLiteral("Die Datei \"%1\" ist kein %2-Formular und wurde nicht eingelesen.").arg(AName, typ);
}

QString FormularZeileFehler(const QString& ATyp, const QByteArray& AInhalt, const QString& AName) {
  // Types from a database row are also trimmed, while the message shows the type as it was stored.
  const QString typ = ATyp.trimmed().toUpper();
  const std::optional<bool> passt = FormularInhaltPasst(typ, AInhalt);
  if (!passt)
    return QStringLiteral("Das Formular \"%1\" hat den Typ \"%2\"; Formulare dieses Programms sind vom Typ FR3, "
                          "VXZ, STV, STT, KLWDOC oder TXT. Es wurde nicht übernommen.")
        .arg(AName, ATyp);
  if (*passt) return {};
  return typ == QLatin1String("FR3")
             ? QStringLiteral("Das Formular \"%1\" ist keine Berichtsvorlage (FR3) und wurde nicht übernommen.").arg(AName)
             : QStringLiteral("Das Formular \"%1\" ist kein %2-Formular und wurde nicht übernommen.").arg(AName, typ);
}

bool MusterformulareSchreiben(const QString& AFileName) {
  // The manifest lists the sample forms that are built into the program's resources.
  QFile manifest(QStringLiteral(":/FORMULARE/Musterformulare.txt"));
  if (!manifest.open(QIODevice::ReadOnly)) return false;
  // A file already at that path is removed first. If it cannot be removed, nothing is written.
  if (QFileInfo::exists(AFileName) && !QFile::remove(AFileName)) return false;
  db::Connection out;
  if (!out.open(AFileName, QString(), true) || !out.exec(kCreateCollection) || !out.begin()) return false;
  db::Query insert(&out, InsertSql());
  bool ok = true;
  // Lines "resource;Kategorie;Name;Land;Schulform;Bemerkung"; "#" starts a comment.
  for (const QString& raw : QString::fromUtf8(manifest.readAll()).split(QLatin1Char('\n'))) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    const QStringList parts = line.split(QLatin1Char(';'));
    QFile form(QStringLiteral(":/") + parts.value(0));
    // A line with fewer than three fields, or one whose resource is missing, stops the whole file.
    if (parts.size() < 3 || !form.open(QIODevice::ReadOnly)) {
      ok = false;
      break;
    }
    // Clearing the parameters leaves the columns that are not set here (GruppeID, FormularNr,
    // FormularCode, Vorschrift) NULL for every line.
    insert.clearParams();
    insert.setParam(QStringLiteral("SammlungID"), 1);
    insert.setParam(QStringLiteral("Kategorie"), parts.value(1));
    insert.setParam(QStringLiteral("Name"), parts.value(2));
    insert.setParam(QStringLiteral("GruppeA"), parts.value(3));
    insert.setParam(QStringLiteral("GruppeB"), parts.value(4));
    insert.setParam(QStringLiteral("Bemerkung"), parts.value(5));
    // The type comes from the resource's extension, upper-cased.
    insert.setParam(QStringLiteral("Typ"), QFileInfo(parts.value(0)).suffix().toUpper());
    insert.setParam(QStringLiteral("Formular"), form.readAll());
    insert.setParam(QStringLiteral("Ersteller"), KLProgName());
    insert.setParam(QStringLiteral("DatumE"), sys::today());
    insert.setParam(QStringLiteral("DatumB"), sys::today());
    if (!insert.execute()) {
      ok = false;
      break;
    }
  }
  insert.close();
  ok = ok && out.commit();
  if (!ok) out.rollback();
  out.close();
  // A failed file is deleted, so no partial collection is imported.
  if (!ok) QFile::remove(AFileName);
  return ok;
}

void ShowUngueltigerFormulartyp(const QString& AVorgang, const QString& ATyp) {
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Ungültiger Formulartyp");
  // The type is HTML-escaped because the content is rich text with <B> and <br>.
  d.content = AVorgang + QStringLiteral(" von Formularen des Typs <B>\"") + ATyp.toHtmlEscaped() +
              QStringLiteral("\"</B> ist mit dieser Programmversion nicht möglich.<br><br>"
                             "Bitte installieren Sie ein Programmupdate oder informieren Sie sich auf unserer "
                             "Internetseite über andere Möglichkeiten, dieses Formular zu verwenden.");
  ui::taskDialog(d);
}
