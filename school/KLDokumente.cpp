/*
 * Keeps the document collection in table Dokumente of the open file: files, notes and texts of
 * pupils, with helpers that clean and judge type codes. Every statement runs on the one query QY;
 * each method closes it first, and QueryClose closes it again on every way out. ADokument is the
 * work record: ADokument_Load fills it without the content and ADokument_Save writes it through
 * Write, which also serves SaveDocDLG. SaveDocDLG merges a file, the stored row and the properties
 * dialog. Opening copies the content into this run's temporary folder and hands it to the desktop
 * only for listed types whose content passed the check.
 */
#include "school/KLDokumente.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryFile>
#include <QUuid>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/Kldate.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlText.h"
#include "platform/db/Values.h"
#include "platform/image/ImagePages.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Shell.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumentNotizDruck.h"
#include "school/fDokumentScan.h"
#include "school/fDokumenteEintrag.h"
#include "school/fNotiz.h"
#include "school/fShowImage.h"
#include "platform/sys/FileReplace.h"

// Null until the school instances are created, and null again after they are freed.
TKLDokumente* klDokumente = nullptr;

namespace {

// Passed as the name to SaveDocDLG to store without the properties dialog, as SaveDoc does.
const QString kNoDialog = QStringLiteral("<NODIALOG>");
// Notes keep their text in Bemerkung rather than in Daten.
const QString kNotiz = QStringLiteral("NOTIZ");
// SQLite's largest value; a larger file could not be stored and would only fill the memory first.
constexpr qint64 kMaxDokumentBytes = 1000000000;

// Closes the query however the operation ends, so an error reaches the caller with it closed.
struct QueryClose {
  db::Query& q;
  ~QueryClose() { q.close(); }
};

// Each new row gets a fresh GUID, so Write can find the row's ID again after the insert.
QString NewGUID() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

QDate Today() { return sys::today(); }

const QStringList& DesktopTypes() {
  // Documents, pictures and plain text that the desktop's programs show; they run nothing by opening.
  static const QStringList types = {
      QStringLiteral("PDF"),  QStringLiteral("DOC"),  QStringLiteral("DOCX"), QStringLiteral("ODT"),
      QStringLiteral("RTF"),  QStringLiteral("XLS"),  QStringLiteral("XLSX"), QStringLiteral("ODS"),
      QStringLiteral("CSV"),  QStringLiteral("PPT"),  QStringLiteral("PPTX"), QStringLiteral("ODP"),
      QStringLiteral("TXT"),  QStringLiteral("JPG"),  QStringLiteral("JPEG"), QStringLiteral("PNG"),
      QStringLiteral("BMP"),  QStringLiteral("GIF"),  QStringLiteral("TIF"),  QStringLiteral("TIFF"),
      QStringLiteral("WEBP"),
  };
  // The list is built once, on the first call.
  return types;
}

// Checks that the file can be stored and reads it into AContent when given; false, with the reason
// shown, when it cannot.
bool ReadDokumentFile(const QString& AFile, QByteArray* AContent) {
  const QFileInfo info(AFile);
  const QString name = QDir::toNativeSeparators(AFile);
  // Only a real file is checked for size; anything else fails the open below and gets the read
  // message.
  if (info.isFile() && info.size() > kMaxDokumentBytes) {
    ui::showMessage(
        QStringLiteral("Die Datei \"%1\" ist zu groß für die Dokumentensammlung (mehr als 1 GB). Es wurde nichts "
                       "gespeichert.")
            .arg(name));
    return false;
  }
  QFile file(AFile);
  bool ok = info.isFile() && file.open(QIODevice::ReadOnly);
  // Without AContent the file is only checked for being readable; SaveDocDLG does this before its
  // dialog and reads the content after.
  if (ok && AContent) {
    ui::prompter().setBusyCursor(true);
    *AContent = file.readAll();
    ui::prompter().setBusyCursor(false);
    // A short read counts as a failure, just like a device error.
    ok = file.error() == QFileDevice::NoError && AContent->size() == file.size();
  }
  if (!ok)
    ui::showMessage(
        QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden. Es wurde nichts gespeichert.").arg(name));
  return ok;
}

}  // namespace

// ---- type codes

QString DokTypClean(const QString& ATyp) {
  // Only A-Z and 0-9 are kept after upper-casing, and at most 10 of them: "p.d-f" gives "PDF".
  QString typ;
  for (const QChar c : ATyp.toUpper())
    if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) typ += c;
  return typ.left(10);
}

QString DokTypFromFile(const QString& AFileName) {
  // The suffix is what follows the last dot, so "Zeugnis.final.pdf" gives "PDF"; a name without a
  // usable suffix gives "XXX".
  const QString typ = DokTypClean(QFileInfo(AFileName).suffix());
  return typ.isEmpty() ? QStringLiteral("XXX") : typ;
}

// The type is cleaned first, so "pdf" and " Pdf" both match the list.
bool DokTypOpensOnDesktop(const QString& ATyp) { return DesktopTypes().contains(DokTypClean(ATyp)); }

bool DokTypIsImage(const QString& ATyp) {
  // Only upper-cased here, not cleaned, and a narrower set than the desktop list: JPEG, GIF and
  // WEBP are not counted.
  const QString typ = ATyp.toUpper();
  return typ == QLatin1String("JPG") || typ == QLatin1String("TIF") || typ == QLatin1String("TIFF") ||
         typ == QLatin1String("BMP") || typ == QLatin1String("PNG");
}

// These are list entries, not real categories; ADokument_Save stores them as an empty category.
bool IsKategoriePlaceholder(const QString& AKategorie) {
  const QString k = AKategorie.toUpper();
  return k == QLatin1String("<ALLGEMEIN>") || k == QLatin1String("<ALLE>") || k == QLatin1String("<ALLE KATEGORIEN>");
}

// ---- the work record

void TKLDokument::Clear() { *this = TKLDokument(); }

// ---- the store

TKLDokumente::TKLDokumente() : TKLStore(OrderDokumente, QStringLiteral("Die Dokumentensammlung")) {
  // Copies an earlier run left behind (it ended without cleaning up) go now.
  FTempFolder = std::make_unique<sys::RunFolder>(klProg ? klProg->TMPDir : QString(), QStringLiteral("Dokumente-"));
}

TKLDokumente::~TKLDokumente() = default;

// -1 for ADokumentID means no document is selected.
void TKLDokumente::Clear() {
  MChanged = false;
  AKategorie.clear();
  ADokumentID = -1;
  ADokument.Clear();
}

// A missing data module leaves QY without a connection, and Ready() is then false for every
// method.
bool TKLDokumente::Setup() {
  QY.close();
  QY.setConnection(dmData ? &dmData->DBConnection : nullptr);
  // A table that cannot be added ends the open.
  return ExecSQLResource(QStringLiteral("SQL_SQLite_CreateTables_Dokumente"));
}

void TKLDokumente::Closed() {
  QY.close();
  Clear();
}

// Empty when the temporary folder could not be set up.
QString TKLDokumente::TempFolder() const {
  return FTempFolder ? FTempFolder->currentPath() : QString();
}

// Every method that reaches the table checks this first and returns its empty result otherwise.
bool TKLDokumente::Ready() { return QY.connection() && QY.connection()->isOpen(); }

// Without the options object nothing is logged.
void TKLDokumente::Protokoll(const QString& AText) {
  if (klOptions) klOptions->WriteProtokoll(AText);
}

// ---- deletes

int TKLDokumente::Delete(const QString& ASql, const QList<QPair<QString, QVariant>>& AParams,
                         const QString& AProtokoll) {
  // The deleted row count is returned; a failed statement or a missing connection also gives 0.
  if (!Ready()) return 0;
  QueryClose closer{QY};
  QY.close();
  QY.setSql(ASql);
  for (const auto& [name, value] : AParams) QY.setParam(name, value);
  if (!QY.execute()) return 0;
  const int rows = int(QY.rowsAffected());
  // MChanged reflects only this delete, even when an earlier change was not yet noticed.
  MChanged = rows > 0;
  // The count is added to the log text, for example "Alle Dokumente gelöscht (3)"; when no row was
  // deleted nothing is logged.
  if (rows > 0) Protokoll(AProtokoll + QStringLiteral(" (%1)").arg(rows));
  return rows;
}

int TKLDokumente::DeleteAll() {
  return Delete(QStringLiteral("DELETE FROM Dokumente"), {}, QStringLiteral("Alle Dokumente gelöscht"));
}

int TKLDokumente::DeleteID(int AID) {
  return Delete(QStringLiteral("DELETE FROM Dokumente WHERE ID = :ID"), {{QStringLiteral("ID"), AID}},
                QStringLiteral("Dokument Nr. %1 gelöscht").arg(AID));
}

bool TKLDokumente::DeleteIDDLG(int AID) {
  // Loading first means an unknown ID returns false without asking. It also gives the name and
  // date shown in the question.
  if (ADokument_Load(AID) < 0) return false;
  const TKLDokument& d = ADokument;
  if (!ui::confirmAction(KLProgName(), ui::Icon::Question, QStringLiteral("Eintrag löschen?"),
                         QStringLiteral("Das Dokument  Nr. ") + QString::number(d.ID) + QStringLiteral(" <b>\"") +
                             d.Bezeichnung.toHtmlEscaped() + QStringLiteral(" vom ") +
                             DateToText(QString(), d.DatumE.date()) +
                             QStringLiteral("\"</b> wird aus der Dokumentensammlung gelöscht."),
                         QStringLiteral("Dokument löschen")))
    return false;
  // True once confirmed, whatever number of rows DeleteID removed.
  DeleteID(AID);
  return true;
}

int TKLDokumente::DeletePID(int aPID) {
  return Delete(QStringLiteral("DELETE FROM Dokumente WHERE PID = :PID"), {{QStringLiteral("PID"), aPID}},
                QStringLiteral("Dokumente des Schülers Nr. %1 gelöscht").arg(aPID));
}

int TKLDokumente::DeleteKategorie(const QString& AKategorie) {
  return Delete(QStringLiteral("DELETE FROM Dokumente WHERE Kategorie = :Kategorie"),
                {{QStringLiteral("Kategorie"), AKategorie}},
                QStringLiteral("Dokumente der Kategorie \"%1\" gelöscht").arg(AKategorie));
}

int TKLDokumente::DeleteZeitraum(const QDate& aDatumVon, const QDate& aDatumBis) {
  const QString format = QStringLiteral("dd.MM.yyyy");
  // BETWEEN includes both days, so von and bis may be the same day.
  return Delete(QStringLiteral("DELETE FROM Dokumente WHERE DatumE BETWEEN :ADatum AND :EDatum"),
                {{QStringLiteral("ADatum"), aDatumVon}, {QStringLiteral("EDatum"), aDatumBis}},
                QStringLiteral("Dokumente vom %1 bis %2 gelöscht").arg(aDatumVon.toString(format), aDatumBis.toString(format)));
}

// ---- lists and look-ups

bool TKLDokumente::DatenfeldToStrings(const QString& AFeld, QStringList& AStrings, const QString& ALeerString) {
  AStrings.clear();
  if (!Ready()) return false;
  // The column name goes into the statement's text, so only a column of the table is taken.
  QString feld;
  {
    QueryClose closer{QY};
    QY.close();
    QY.setSql(QStringLiteral("PRAGMA table_info(Dokumente)"));
    if (!QY.open()) return false;
    for (; !QY.eof(); QY.next()) {
      const QString name = QY.asString(QStringLiteral("name"));
      // The match ignores case, and the table's own spelling is quoted for the statement.
      if (name.compare(AFeld, Qt::CaseInsensitive) == 0) feld = db::quoteIdentifier(name);
    }
  }
  // A name that is not a column of Dokumente gives false and an empty list.
  if (feld.isEmpty()) return false;
  QueryClose closer{QY};
  QY.close();
  // GROUP BY gives each value once, sorted by the German order of the column.
  QY.setSql(QStringLiteral("SELECT %1 FROM Dokumente GROUP BY %1 ORDER BY %2").arg(feld, db::germanOrder(feld)));
  // An empty table also gives false.
  if (!QY.open() || QY.eof()) return false;
  for (; !QY.eof(); QY.next()) {
    const QString value = db::textOf(QY.valueAt(0));
    // Empty and NULL values are dropped. With values "A" and "B" and ALeerString "<alle>", the
    // list becomes "<alle>", "A", "B"; the marker "<kein Leerstring>" adds no entry.
    if (!value.isEmpty()) AStrings << value;
  }
  if (ALeerString != QLatin1String("<kein Leerstring>")) AStrings.prepend(ALeerString);
  return true;
}

QString TKLDokumente::GetDocAsString(int aDID) {
  if (!Ready()) return {};
  QueryClose closer{QY};
  QY.close();
  QY.setSql(QStringLiteral("SELECT Daten, Bemerkung, Typ FROM dokumente WHERE ID=:ID"));
  QY.setParam(QStringLiteral("ID"), aDID);
  if (!QY.open() || QY.eof()) return {};
  const QString daten = QY.asString(QStringLiteral("Daten"));
  // A note with empty Daten gives its Bemerkung; any other type gives Daten, even when empty.
  if (daten.isEmpty() && QY.asString(QStringLiteral("Typ")).toUpper() == kNotiz)
    return QY.asString(QStringLiteral("Bemerkung"));
  return daten;
}

int TKLDokumente::GetIDFromGUID(const QString& aGUID) {
  if (!Ready()) return -1;
  QueryClose closer{QY};
  QY.close();
  QY.setSql(QStringLiteral("SELECT ID FROM dokumente WHERE GUID=:GUID"));
  QY.setParam(QStringLiteral("GUID"), aGUID);
  // -1 when no row has this GUID.
  if (!QY.open() || QY.eof()) return -1;
  return int(QY.asInteger(QStringLiteral("ID")));
}

int TKLDokumente::GetIDFromPIDBezeichungTyp(int APID, const QString& ABezeichnung, const QString& ATyp) {
  if (!Ready()) return -1;
  QueryClose closer{QY};
  QY.close();
  QY.setSql(QStringLiteral("SELECT ID FROM dokumente WHERE (PID=:PID) AND (Bezeichnung=:Bezeichnung) AND (Typ=:DocTyp)"));
  QY.setParam(QStringLiteral("PID"), APID);
  QY.setParam(QStringLiteral("Bezeichnung"), ABezeichnung);
  QY.setParam(QStringLiteral("DocTyp"), ATyp);
  // -1 when there is no such document; with several matches, the first row the query returns is
  // taken.
  if (!QY.open() || QY.eof()) return -1;
  return int(QY.asInteger(QStringLiteral("ID")));
}

QString TKLDokumente::GetBezeichnungFromDID(int aDID) {
  // This replaces the work record ADokument; an unknown ID gives an empty name.
  ADokument_Load(aDID);
  return ADokument.Bezeichnung;
}

// ---- the work record

int TKLDokumente::ADokument_Load(int aDID) {
  // Clearing first means a failed load leaves an empty record with no trace of the previous one.
  ADokument.Clear();
  if (!Ready()) return -1;
  QueryClose closer{QY};
  QY.close();
  // Everything but the content, which can be large.
  QY.setSql(QStringLiteral("SELECT ID, PID, Bezeichnung, Typ, Kategorie, Ersteller, Bemerkung, DatumE, DatumB, DatumV "
                           "FROM Dokumente WHERE ID=:DID"));
  QY.setParam(QStringLiteral("DID"), aDID);
  if (!QY.open() || QY.eof()) return -1;
  ADokument.ID = int(QY.asInteger(QStringLiteral("ID")));
  // A document without a pupil gets PID -1.
  ADokument.PID = QY.isNull(QStringLiteral("PID")) ? -1 : int(QY.asInteger(QStringLiteral("PID")));
  ADokument.Bezeichnung = QY.asString(QStringLiteral("Bezeichnung"));
  ADokument.Typ = QY.asString(QStringLiteral("Typ"));
  ADokument.Kategorie = QY.asString(QStringLiteral("Kategorie"));
  ADokument.Ersteller = QY.asString(QStringLiteral("Ersteller"));
  ADokument.Bemerkung = QY.asString(QStringLiteral("Bemerkung"));
  ADokument.DatumE = QY.asDateTime(QStringLiteral("DatumE"));
  ADokument.DatumB = QY.asDateTime(QStringLiteral("DatumB"));
  ADokument.DatumV = QY.asDateTime(QStringLiteral("DatumV"));
  return ADokument.ID;
}

int TKLDokumente::Write(int ARow, const TKLDokument& AWerte, bool AWithContent, const QVariant& AContent) {
  if (!Ready()) return -1;
  // A negative row inserts a new document; any other row is updated by its ID.
  const bool neu = ARow < 0;
  const QString guid = NewGUID();
  QStringList sql;
  if (neu) {
    sql << QStringLiteral("INSERT INTO Dokumente (") << QStringLiteral("GUID, PID, Kategorie, Bezeichnung, Typ, Daten, Bemerkung")
        << QStringLiteral(", Ersteller, DatumE, DatumB") << QStringLiteral(") VALUES (")
        << QStringLiteral(":GUID, :PID, :Kategorie, :Bezeichnung, :Typ, :Daten, :Bemerkung")
        << QStringLiteral(", :Ersteller, :DatumE, :DatumB") << QStringLiteral(")");
  } else {
    sql << QStringLiteral("UPDATE Dokumente SET") << QStringLiteral("  PID=:PID") << QStringLiteral(", Kategorie=:Kategorie")
        << QStringLiteral(", Bezeichnung=:Bezeichnung") << QStringLiteral(", Typ=:Typ");
    // Without content, Daten is left out of the UPDATE, so editing the properties keeps the stored
    // content.
    if (AWithContent) sql << QStringLiteral(", Daten=:Daten");
    sql << QStringLiteral(", Bemerkung=:Bemerkung") << QStringLiteral(", Ersteller=:Ersteller")
        << QStringLiteral(", DatumE=:DatumE") << QStringLiteral(", DatumB=:DatumB")
        << QStringLiteral("WHERE ID=") + QString::number(ARow);
  }
  {
    QueryClose closer{QY};
    QY.close();
    QY.setSql(sql.join(QLatin1Char('\n')));
    // Parameters of the previous statement on QY must not carry over.
    QY.clearParams();
    if (neu) QY.setParam(QStringLiteral("GUID"), guid);
    QY.setParam(QStringLiteral("PID"), AWerte.PID);
    QY.setParam(QStringLiteral("Kategorie"), AWerte.Kategorie);
    QY.setParam(QStringLiteral("Bezeichnung"), AWerte.Bezeichnung);
    // The type is cleaned on every write, so the table holds only cleaned codes.
    QY.setParam(QStringLiteral("Typ"), DokTypClean(AWerte.Typ));
    QY.setParam(QStringLiteral("Bemerkung"), AWerte.Bemerkung);
    QY.setParam(QStringLiteral("Ersteller"), AWerte.Ersteller);
    QY.setParam(QStringLiteral("DatumE"), AWerte.DatumE.date());
    // DatumB is set to today on every write, whatever AWerte holds.
    QY.setParam(QStringLiteral("DatumB"), Today());
    if (AWithContent) QY.setParam(QStringLiteral("Daten"), AContent);  // a new row without content gets NULL
    if (!QY.execute()) return -1;
  }
  MChanged = true;
  // A new row's ID is found again through its GUID; GetIDFromGUID gives -1 when that lookup fails.
  return neu ? GetIDFromGUID(guid) : ARow;
}

int TKLDokumente::ADokument_Save() {
  // A placeholder chosen in the category list is stored as no category.
  if (IsKategoriePlaceholder(ADokument.Kategorie)) ADokument.Kategorie.clear();
  // Without text, an update keeps Daten and a new row gets NULL.
  const bool withText = !ADokument.Text.isEmpty();
  const int id = Write(ADokument.ID, ADokument, withText, withText ? QVariant(ADokument.Text) : QVariant());
  // The record now stands for the stored row: saving it again updates it.
  if (id >= 0) ADokument.ID = id;
  return id;
}

int TKLDokumente::SaveNotiz(int aDID, int aPID, const QString& aBezeichnung, const QString& aText,
                            const QString& aKategorie, const QDateTime& aDatumE, const QDateTime& aDatumV, int aStatus) {
  // Clearing first keeps the fields of a previously loaded document out of the note. An aDID of -1
  // makes a new row.
  ADokument.Clear();
  ADokument.ID = aDID;
  ADokument.PID = aPID;
  ADokument.Typ = kNotiz;
  ADokument.Bezeichnung = aBezeichnung;
  // The note's text goes into Bemerkung; Text stays empty, so Daten is not written.
  ADokument.Bemerkung = aText;
  ADokument.Kategorie = aKategorie;
  ADokument.DatumE = aDatumE;
  ADokument.DatumV = aDatumV;
  ADokument.Status = aStatus;
  return ADokument_Save();
}

int TKLDokumente::SaveSTT(int aDID, int aPID, const QDateTime& aDatumE, const QString& aText,
                          const QString& aBezeichnung, const QString& aKategorie, const QString& aBearbeiter,
                          int aStatus) {
  ADokument.Clear();
  ADokument.ID = aDID;
  ADokument.PID = aPID;
  ADokument.Typ = QStringLiteral("STT");
  ADokument.DatumE = aDatumE;
  // This text is what ADokument_Save writes into Daten.
  ADokument.Text = aText;
  ADokument.Bezeichnung = aBezeichnung;
  ADokument.Kategorie = aKategorie;
  ADokument.Bearbeiter = aBearbeiter;
  ADokument.Status = aStatus;
  return ADokument_Save();
}

int TKLDokumente::SaveDoc(int aDID, int aPID, const QString& aFile) {
  // An empty type and text with the marker store the file without asking.
  return SaveDocDLG(aDID, aPID, QString(), QString(), aFile, kNoDialog);
}

// ---- storing with the properties dialog

int TKLDokumente::SaveDocDLG(int aDID, int aPID, const QString& aTyp, const QString& aText, const QString& aFile,
                             const QString& aBezeichnung) {
  // The result is aDID unchanged when nothing is stored, and the stored row's ID otherwise.
  MChanged = false;
  if (!Ready()) return aDID;
  const bool dialog = aBezeichnung != kNoDialog;
  QString bezeichnung = dialog ? aBezeichnung : QString();
  QString typ = aTyp;
  QString bemerkung, kategorie, ersteller;
  // The date defaults to today; with a file, its last change date is used instead.
  QDate datumE = Today();
  int pid = aPID;
  int row = -1;  // the row to update

  // A file that cannot be read stores nothing; its content is read once the dialog is confirmed.
  const bool withFile = !aFile.isEmpty();
  QByteArray daten;
  if (withFile) {
    // This call only checks the file; the content is read after the dialog.
    if (!ReadDokumentFile(aFile, nullptr)) return aDID;
    const QFileInfo info(aFile);
    // "Zeugnis 5a.pdf" gives the name "Zeugnis 5a" and the type "PDF"; completeBaseName keeps
    // inner dots, so "a.b.pdf" gives "a.b".
    if (bezeichnung.isEmpty()) bezeichnung = info.completeBaseName();
    typ = DokTypFromFile(aFile);
    datumE = info.lastModified().date();
    // The pupil's document with the same name and type is looked up, so storing the same file
    // again updates it instead of adding one.
    aDID = GetIDFromPIDBezeichungTyp(aPID, bezeichnung, typ);
  }

  // A stored row's values replace those taken from the arguments or the file.
  if (aDID >= 0) {
    QueryClose closer{QY};
    QY.close();
    QY.setSql(QStringLiteral("SELECT ID, PID, Typ, Bezeichnung, Bemerkung, Kategorie, Ersteller, DatumE "
                             "FROM Dokumente WHERE ID=:DID"));
    QY.setParam(QStringLiteral("DID"), aDID);
    if (QY.open() && !QY.eof()) {
      row = int(QY.asInteger(QStringLiteral("ID")));
      pid = QY.isNull(QStringLiteral("PID")) ? -1 : int(QY.asInteger(QStringLiteral("PID")));
      typ = QY.asString(QStringLiteral("Typ"));
      bezeichnung = QY.asString(QStringLiteral("Bezeichnung"));
      bemerkung = QY.asString(QStringLiteral("Bemerkung"));
      kategorie = QY.asString(QStringLiteral("Kategorie"));
      ersteller = QY.asString(QStringLiteral("Ersteller"));
      datumE = QY.asDate(QStringLiteral("DatumE"));
    }
  }

  if (dialog) {
    TfrmDokumenteEintrag frm;
    frm.lbTitel->setText(row < 0 ? QStringLiteral("Neues Dokument einfügen") : QStringLiteral("Dokument ändern"));
    frm.lbDocType->setText(typ);
    frm.Datum = datumE;
    frm.edBezeichnung->setText(bezeichnung);
    frm.mmBemerkung->setPlainText(bemerkung);
    frm.cbKategorie->setEditText(kategorie);
    frm.cbErsteller->setEditText(ersteller);
    if (frm.execute()) {
      datumE = frm.Datum;
      bezeichnung = frm.edBezeichnung->text();
      bemerkung = frm.mmBemerkung->toPlainText();
      kategorie = frm.cbKategorie->currentText();
      ersteller = frm.cbErsteller->currentText();
    } else {
      // Cancelling empties the name, and the next line then stores nothing.
      bezeichnung.clear();
    }
  }
  if (bezeichnung.isEmpty()) return aDID;

  // A file replaces the pupil's document with the name and type the user confirmed, no other.
  if (withFile) {
    // The confirmed name may differ from the one looked up before, so the target row is found
    // again; no match inserts a new row.
    row = GetIDFromPIDBezeichungTyp(pid, bezeichnung, typ);
    if (!ReadDokumentFile(aFile, &daten)) return aDID;
  }
  // Only the properties of a document that is gone: nothing to store them with.
  if (row < 0 && pid < 0) return aDID;

  TKLDokument werte;
  werte.PID = pid;
  werte.Typ = typ;
  werte.Kategorie = kategorie;
  werte.Bezeichnung = bezeichnung;
  werte.Bemerkung = bemerkung;
  werte.Ersteller = ersteller;
  werte.DatumE = QDateTime(datumE, QTime(0, 0));
  // Text takes precedence over the file; without either, an update keeps the stored content.
  const bool content = !aText.isEmpty() || withFile;
  // Without text, the file's content is passed, which is empty when there is no file.
  const int id = Write(row, werte, content, !aText.isEmpty() ? QVariant(aText) : QVariant(daten));
  return id >= 0 ? id : aDID;
}

// ---- opening, showing, export

bool TKLDokumente::ReadContent(int aDID, TKLDokument& AInfo, QByteArray& ADaten) {
  if (!Ready()) return false;
  QueryClose closer{QY};
  QY.close();
  QY.setSql(QStringLiteral("SELECT Typ, Bezeichnung, Bemerkung, Daten FROM Dokumente WHERE ID=:ID"));
  QY.setParam(QStringLiteral("ID"), aDID);
  if (!QY.open() || QY.eof()) return false;
  // The type is cleaned here, so the checks in the callers see codes like "PDF".
  AInfo.Typ = DokTypClean(QY.asString(QStringLiteral("Typ")));
  AInfo.Bezeichnung = QY.asString(QStringLiteral("Bezeichnung"));
  AInfo.Bemerkung = QY.asString(QStringLiteral("Bemerkung"));
  ADaten = QY.asBlob(QStringLiteral("Daten"));
  return true;
}

bool TKLDokumente::OpenDocStandardprogramm(int aDID) {
  TKLDokument info;
  QByteArray daten;
  if (!ReadContent(aDID, info, daten)) return false;
  const QString typ = info.Typ;
  // A stored document never runs: only types whose programs show them are handed to the desktop, and
  // only when the content is no program or script under a harmless name.
  const auto refuse = [&typ] {
    ui::showMessage(QStringLiteral("Dokumente vom Typ \"%1\" werden aus Sicherheitsgründen nicht geöffnet.\n\n"
                                   "Speichern Sie das Dokument mit \"Speichern unter\" in einen Ordner, um es "
                                   "dort zu prüfen.")
                        .arg(typ.isEmpty() ? QStringLiteral("ohne Endung") : typ));
    return false;
  };
  // Types outside the desktop list are refused before anything is written.
  if (!DokTypOpensOnDesktop(typ)) return refuse();
  const QString folder = FTempFolder ? FTempFolder->path() : QString();
  // The XXXXXX part is replaced by a unique name, and the suffix is the lower-case type, as in
  // "KLW_Dok<unique>.pdf".
  QTemporaryFile file(QDir(folder).filePath(QStringLiteral("KLW_DokXXXXXX.") + typ.toLower()));
  // The copy must outlive this function, because the desktop program opens it later.
  file.setAutoRemove(false);
  // Any failure removes the partly written copy before reporting.
  if (folder.isEmpty() || !file.open() || file.write(daten) != daten.size() || !file.flush()) {
    file.remove();
    ui::showMessage(QStringLiteral("Fehler: Das Dokument konnte nicht zum Öffnen bereitgestellt werden."));
    return false;
  }
  const QString path = file.fileName();
  file.close();
  // The content is checked only after it is on disk. A copy judged runnable is deleted and refused
  // like an unlisted type.
  if (sys::isRunnableContent(path)) {
    QFile::remove(path);
    return refuse();
  }
  // When no program is found, only a message is shown; the result is still true because the copy
  // was made.
  if (!sys::openDocument(path))
    ui::showMessage(QStringLiteral("Fehler: Auf dem Rechner wurde kein Programm zum Öffnen der ") + typ +
                    QStringLiteral("-Datei gefunden"));
  return true;
}

void TKLDokumente::OpenDocImage(int aDID) {
  TKLDokument info;
  QByteArray daten;
  // A document without content shows nothing.
  if (!ReadContent(aDID, info, daten) || daten.isEmpty()) return;
  TfrmShowImage frm;
  if (!frm.execute(info.Bezeichnung, daten)) {
    // Why, where it can be told: too many pages, too large, damaged.
    QString grund = image::pagesProblem(daten, info.Bezeichnung);
    if (grund.isEmpty()) grund = image::pictureProblem(daten, info.Bezeichnung);
    ui::showMessage(grund.isEmpty() ? QStringLiteral("Das Bild \"%1\" konnte nicht gelesen werden.").arg(info.Bezeichnung)
                                    : grund);
  }
}

bool TKLDokumente::ExportDoc(int aDID) {
  TKLDokument info;
  QByteArray daten;
  if (!ReadContent(aDID, info, daten)) return false;
  QString typ = info.Typ;
  const QString bezeichnung = info.Bezeichnung;
  // A note is saved as TXT, with its Bemerkung encoded as UTF-8 when Daten is empty.
  if (typ == kNotiz) {
    typ = QStringLiteral("TXT");
    if (daten.isEmpty()) daten = info.Bemerkung.toUtf8();
  }
  ui::FileDialog d;
  d.title = QStringLiteral("Dokument speichern unter");
  d.directory = FExportDir;
  d.fileName = CleanFileName(bezeichnung + QLatin1Char('.') + typ.toLower(), false);
  // For type PDF the filter reads "PDF-Datei (*.PDF)"; without a type, all files are offered.
  d.filter = typ.isEmpty() ? QStringLiteral("Alle Dateien (*)")
                           : typ + QStringLiteral("-Datei (*.") + typ + QLatin1Char(')');
  const QString fileName = ui::prompter().saveFileName(d);
  // An empty name means the dialog was cancelled.
  if (fileName.isEmpty()) return false;
  QString grund;
  if (!sys::writeFile(fileName, daten, &grund)) {
    ui::showMessage(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.\n\n%2")
                        .arg(QDir::toNativeSeparators(fileName), grund));
    return false;
  }
  // The folder is remembered only after a successful write, and the next export dialog starts
  // there.
  FExportDir = QFileInfo(fileName).absolutePath();
  return true;
}

// ---- windows

bool TKLDokumente::DLGNotiz(int aDID, int aPID, const QString& aTyp) {
  TfrmNotiz frm;
  // The result is the dialog's own result.
  return frm.execute(aDID, aPID, aTyp);
}

void TKLDokumente::PrintNotiz(int aDID) { NotizDrucken(aDID); }

void TKLDokumente::ScanDokument(int aPID, const QString& ATitel) {
  TfrmDokumentScan frm;
  frm.execute(aPID, ATitel);
}
