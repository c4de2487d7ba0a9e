/*
 * Implements the text-module store over table Textbausteine through its single query QY. Every
 * method closes QY before setting its SQL and closes it again afterwards, so only one operation
 * uses QY at a time. Lookups by code match either the code as given or its A–Z upper form against
 * UPPER(KZ), limited to one collection when one is given, and take the lowest ID; joined codes are
 * split at '+'. Edits go through the work record ABaustein: ABausteinLoadID fills it,
 * AddTBABaustein and ABausteinSaveID pick the target row, and StoreWorkRecord writes it as an
 * UPDATE or an INSERT. Statements that change rows go through ExecCount, and those that can change
 * areas or collections re-read the cached Sammlungen and Bereiche lists.
 */
#include "texts/KLTextbau.h"

#include <QFile>
#include <QFileInfo>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/db/Reading.h"
#include "platform/ui/Prompt.h"
#include "school/klSchuleZeugnis.h"
#include "texts/KLTextbauStream.h"

TKLTextbausteine* klTextbausteine = nullptr;

namespace {

// Cap of ListeLetzteBausteine; ListeLetzteBausteineAdd drops the oldest entries beyond it.
constexpr int kMaxLetzteBausteine = 20;

// kInsert and kUpdate use the same parameter names, so StoreWorkRecord binds the same eight values
// for both and adds ID only for the update.
const QString kInsert = QStringLiteral(
    "INSERT INTO Textbausteine (SammlungID, GruppeID, M, Fachbereich, KZ, Text, Format, Wertung) "
    "VALUES (:SammlungID, :GruppeID, :M, :Fachbereich, :KZ, :Text, :Format, :Wertung)");
const QString kUpdate = QStringLiteral(
    "UPDATE Textbausteine SET SammlungID=:SammlungID, GruppeID=:GruppeID, M=:M, Fachbereich=:Fachbereich, KZ=:KZ, "
    "Text=:Text, Format=:Format, Wertung=:Wertung WHERE ID=:ID");
// Lookup by code within one collection (any collection without the last line). The lowest ID wins
// when several modules share a code.
const QString kLookup = QStringLiteral("SELECT %1 FROM Textbausteine WHERE ((KZ=:KZ) OR (UPPER(KZ)=:KZU))");
const QString kLookupSammlung = QStringLiteral(" AND (SammlungID=:SammlungID)");
// With ORDER BY ID the first row is the lowest ID, and the readers take only that row.
const QString kLookupOrder = QStringLiteral(" ORDER BY ID");

}  // namespace

// Serves as the KZU parameter and the UPPER(KZ) comparisons. For example "av-ä1" becomes "AV-ä1",
// matching what SQLite's UPPER gives for the stored code.
QString UpperAZ(const QString& AText) {
  QString s = AText;
  for (QChar& c : s)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - ('a' - 'A'));
  return s;
}

// ---- one module

void TKLTextbaustein::TBS_Save(TBSStream& AStream) const {
  // TBS_Load reads the fields in this same order. ID, M, SammlungID, GruppeID and Format are not
  // part of a stream record.
  AStream.writeString(Code);
  AStream.writeString(Text);
  AStream.writeString(Bereich);
  AStream.writeInteger(Wertung);
  AStream.writeInteger(GruppeVon);
  AStream.writeInteger(GruppeBis);
}

// The integers are read into locals and assigned only on success. On any failure all six stream
// fields are reset, so a half-read record never remains.
bool TKLTextbaustein::TBS_Load(TBSStream& AStream) {
  qint32 wertung = 0, von = 0, bis = 0;
  if (!AStream.readString(Code) || !AStream.readString(Text) || !AStream.readString(Bereich) ||
      !AStream.readInteger(wertung) || !AStream.readInteger(von) || !AStream.readInteger(bis)) {
    Code.clear();
    Text.clear();
    Bereich.clear();
    Wertung = GruppeVon = GruppeBis = 0;
    return false;
  }
  Wertung = wertung;
  GruppeVon = von;
  GruppeBis = bis;
  return true;
}

// ---- the store

TKLTextbausteine::TKLTextbausteine() : TKLStore(OrderTextbausteine, QStringLiteral("Die Textbausteinsammlung")) {
  // The report-card context resolves its promotion-note code through the store.
  ZeugnisTextbausteinVonCode = [this](const QString& ACode) { return GetTBFromCode(ACode); };
}

// The report-card context can no longer call GetTBFromCode on a destroyed store.
TKLTextbausteine::~TKLTextbausteine() { ZeugnisTextbausteinVonCode = nullptr; }

bool TKLTextbausteine::Setup() {
  // QY is closed before it is bound to the connection, since Setup can run again for another file.
  QY.close();
  QY.setConnection(&dmData->DBConnection);
  // Tables that cannot be added (a full or write-protected disk) end the open: a file is either fully
  // open or closed, and the data module says why once.
  if (!ExecSQLResource(QStringLiteral("SQL_SQLite_CreateTables_Textbau")) ||
      !TableExists(dmData->DBConnection, QStringLiteral("Textbausteine")))
    return false;
  int anzahl = 0;
  {
    // Three reads, one read transaction: on a share each transaction of its own asks for the file again.
    const db::ReadTransaction lesen(dmData->DBConnection);
    SetSammlungen();
    SetFachbereiche();
    anzahl = TBAnzahl();
  }
  // First filling from a module file of an older installation in the data folder.
  const QString legacy = klProg->DataDir() + QStringLiteral("Textbausteine.tbs");
  // The legacy file is imported only into an empty table, into collection 1, group 0, with no area
  // override. A failure is reported, but Setup still returns true and the file stays open.
  if (anzahl == 0 && QFileInfo::exists(legacy) && !ImportTBS(legacy, 1, 0, QString())) {
    // The wait box is hidden first so that it does not cover the message.
    klProg->HideWaitInfo();
    ui::showMessage(QStringLiteral("Fehler bei Übernahme der Textbausteine ") + QFileInfo(legacy).absoluteFilePath());
  }
  return true;
}

void TKLTextbausteine::ReadSettings() {
  // Without a stored setting this is -1, so lookups by code search every collection.
  ASammlungID = klOptions->ReadDBInteger(QStringLiteral("TEXTBAUSTEINE"), QStringLiteral("Bausteinsammlung"), -1);
}

bool TKLTextbausteine::WriteSettings() {
  return klOptions->WriteDBInteger(QStringLiteral("TEXTBAUSTEINE"), QStringLiteral("Bausteinsammlung"), ASammlungID);
}

bool TKLTextbausteine::NewFile(const TKLDateiNeu& ADateiNeu) {
  // Only a new file gets the samples, and only when the wizard asked for them: deleted samples must
  // not come back at the next open.
  if (!ADateiNeu.Mustertextbausteine || TBAnzahl() != 0) return true;
  // Order of sources: the .kltbs sample beside the program, then the .db one, then the built-in
  // resource.
  QString file = klProg->ProgDir() + QStringLiteral("Mustertextbausteine.kltbs");
  if (!QFileInfo::exists(file)) file = klProg->ProgDir() + QStringLiteral("Mustertextbausteine.db");
  const bool ok = QFileInfo::exists(file) ? ImportSQLite(file, -1, 0, QString()) : ImportMusterResource();
  if (!ok) {
    klProg->HideWaitInfo();
    ui::showMessage(QStringLiteral("Fehler bei Übernahme der Mustertextbausteine ") +
                    (QFileInfo::exists(file) ? QFileInfo(file).absoluteFilePath() : QStringLiteral("(Programm)")));
  }
  // The lists are re-read even after a failed import. NewFile always returns true, so a failed
  // sample import does not stop the new file.
  SetSammlungen();
  SetFachbereiche();
  return true;
}

void TKLTextbausteine::Closed() {
  QY.close();
  // The closed file's collections and areas must not show in the next one.
  Sammlungen.clear();
  Bereiche.clear();
}

int TKLTextbausteine::TBAnzahl() {
  QY.close();
  QY.setSql(QStringLiteral("SELECT COUNT(ID) AS Anzahl FROM Textbausteine WHERE ID IS NOT NULL"));
  // A failed open counts as 0 modules, the same as an empty table.
  const int n = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("Anzahl"))) : 0;
  QY.close();
  return n;
}

void TKLTextbausteine::SetSammlungen() {
  Sammlungen.clear();
  QY.close();
  // Grouping lists each collection number once; the numbers are kept as text for the filter boxes.
  QY.setSql(QStringLiteral("SELECT SammlungID FROM Textbausteine GROUP BY SammlungID ORDER BY SammlungID"));
  if (QY.open())
    for (; !QY.eof(); QY.next()) Sammlungen << QString::number(QY.asInteger(QStringLiteral("SammlungID")));
  QY.close();
}

void TKLTextbausteine::SetFachbereiche() {
  Bereiche.clear();
  QY.close();
  QString sql = QStringLiteral("SELECT Fachbereich FROM Textbausteine");
  // With ASammlungID at 0 or below, the areas of every collection are listed.
  if (ASammlungID > 0) sql += QStringLiteral(" WHERE SammlungID=:SammlungID");
  QY.setSql(sql + QStringLiteral(" GROUP BY Fachbereich ORDER BY Fachbereich"));
  if (ASammlungID > 0) QY.setParam(QStringLiteral("SammlungID"), ASammlungID);
  if (QY.open())
    for (; !QY.eof(); QY.next()) {
      const QString b = QY.asString(QStringLiteral("Fachbereich"));
      if (!b.isEmpty()) Bereiche << b;
    }
  QY.close();
}

QString TKLTextbausteine::GetTBText(const QString& aTBCode) {
  QY.close();
  // A stored "AV1" is found for "av1" through UPPER(KZ) = "AV1", and a stored "äb" is found only
  // through the exact KZ match.
  QY.setSql(kLookup.arg(QStringLiteral("Text")) + (ASammlungID >= 0 ? kLookupSammlung : QString()) + kLookupOrder);
  QY.setParam(QStringLiteral("KZ"), aTBCode);
  QY.setParam(QStringLiteral("KZU"), UpperAZ(aTBCode));
  if (ASammlungID >= 0) QY.setParam(QStringLiteral("SammlungID"), ASammlungID);
  // No row or a failed open gives an empty text, which GetTBTextJoined skips.
  const QString text = QY.open() && !QY.eof() ? QY.asString(QStringLiteral("Text")) : QString();
  QY.close();
  return text;
}

int TKLTextbausteine::GetBausteinIDFromCode(const QString& aTBCode, int ASammlung) {
  QY.close();
  QY.setSql(kLookup.arg(QStringLiteral("ID")) + (ASammlung >= 0 ? kLookupSammlung : QString()) + kLookupOrder);
  QY.setParam(QStringLiteral("KZ"), aTBCode);
  QY.setParam(QStringLiteral("KZU"), UpperAZ(aTBCode));
  if (ASammlung >= 0) QY.setParam(QStringLiteral("SammlungID"), ASammlung);
  // -1 means no module has that code, or the query failed.
  const int id = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("ID"))) : -1;
  QY.close();
  return id;
}

QString TKLTextbausteine::GetTBTextJoined(const QString& ACodes) {
  // Tokens are not trimmed: blanks around "+" belong to the codes.
  QString result;
  // Empty tokens are kept and looked up. With "AV1+SV2" where only AV1 exists, the result is AV1's
  // text alone, with no stray blank.
  for (const QString& code : ACodes.split(QLatin1Char('+'))) {
    const QString text = GetTBText(code);
    if (text.isEmpty()) continue;
    result += result.isEmpty() ? text : QStringLiteral(" ") + text;
  }
  return result;
}

QString TKLTextbausteine::GetTBFromCode(const QString& aTBCode) {
  const QString text = GetTBTextJoined(aTBCode);
  // The recent list receives the raw joined text before TrimTBString expands its placeholders.
  ListeLetzteBausteineAdd(text);
  return TrimTBString(text);
}

// Searches the current collection, or every collection when ASammlungID is below 0.
bool TKLTextbausteine::TBExists(const QString& aTBCode) { return GetBausteinIDFromCode(aTBCode, ASammlungID) >= 0; }

void TKLTextbausteine::ListeLetzteBausteineAdd(const QString& ABaustein) {
  if (ABaustein.isEmpty()) return;
  // A repeated text moves to the front instead of appearing twice: [X, Y] plus Y gives [Y, X].
  ListeLetzteBausteine.removeAll(ABaustein);
  ListeLetzteBausteine.prepend(ABaustein);
  while (ListeLetzteBausteine.size() > kMaxLetzteBausteine) ListeLetzteBausteine.removeLast();
}

// ---- the work record

void TKLTextbausteine::ABausteinLoadID(int ATBID) {
  ABaustein.Clear();
  // The current filters are set first, so an ID that is not found leaves a fresh record (ID -1)
  // with these defaults, ready for a new module.
  ABaustein.SammlungID = ASammlungID;
  ABaustein.GruppeID = AGruppeID;
  ABaustein.Bereich = ABereich;
  ABaustein.Wertung = AWertung;
  QY.close();
  QY.setSql(QStringLiteral("SELECT * FROM Textbausteine WHERE ID=:TBID"));
  QY.setParam(QStringLiteral("TBID"), ATBID);
  if (QY.open() && !QY.eof()) {
    ABaustein.ID = int(QY.asInteger(QStringLiteral("ID")));
    ABaustein.SammlungID = int(QY.asInteger(QStringLiteral("SammlungID")));
    ABaustein.GruppeID = int(QY.asInteger(QStringLiteral("GruppeID")));
    ABaustein.M = QY.asBool(QStringLiteral("M"));
    ABaustein.Code = QY.asString(QStringLiteral("KZ"));
    ABaustein.Text = QY.asString(QStringLiteral("Text"));
    ABaustein.Format = QY.asString(QStringLiteral("Format"));
    ABaustein.Bereich = QY.asString(QStringLiteral("Fachbereich"));
    ABaustein.Wertung = int(QY.asInteger(QStringLiteral("Wertung")));
  }
  QY.close();
  // The current area and rating then follow the loaded module.
  ABereich = ABaustein.Bereich;
  AWertung = ABaustein.Wertung;
}

bool TKLTextbausteine::StoreWorkRecord(int ATargetID) {
  QY.close();
  // A target of 0 or above updates that row; otherwise a new row is inserted.
  QY.setSql(ATargetID >= 0 ? kUpdate : kInsert);
  QY.setParam(QStringLiteral("SammlungID"), ABaustein.SammlungID);
  QY.setParam(QStringLiteral("GruppeID"), ABaustein.GruppeID);
  QY.setParam(QStringLiteral("M"), ABaustein.M);
  QY.setParam(QStringLiteral("Fachbereich"), ABaustein.Bereich);
  QY.setParam(QStringLiteral("KZ"), ABaustein.Code);
  QY.setParam(QStringLiteral("Text"), ABaustein.Text);
  QY.setParam(QStringLiteral("Format"), ABaustein.Format);
  QY.setParam(QStringLiteral("Wertung"), ABaustein.Wertung);
  if (ATargetID >= 0) QY.setParam(QStringLiteral("ID"), ATargetID);
  const bool ok = QY.execute();
  QY.close();
  return ok;
}

int TKLTextbausteine::ExecCount(const QString& ASql, const QVariantMap& AParams) {
  QY.close();
  QY.setSql(ASql);
  for (auto it = AParams.cbegin(); it != AParams.cend(); ++it) QY.setParam(it.key(), it.value());
  // Returns the rows affected, or -1 when execution fails.
  const int n = QY.execute() ? int(QY.rowsAffected()) : -1;
  QY.close();
  return n;
}

int TKLTextbausteine::AddTBABaustein() {
  if (ABaustein.Text.isEmpty()) return 0;
  // A collection of 0 or below is stored as collection 1.
  if (ABaustein.SammlungID <= 0) ABaustein.SammlungID = 1;
  QY.close();
  if (!ABaustein.Code.isEmpty()) {
    // Matches by the A–Z upper code only. Adding "av1" to a collection that holds "AV1" overwrites
    // that row, and the lowest ID is the one taken.
    QY.setSql(QStringLiteral("SELECT ID FROM Textbausteine WHERE (SammlungID=:SammlungID) AND (UPPER(KZ)=:KZ) ORDER BY ID"));
    QY.setParam(QStringLiteral("KZ"), UpperAZ(ABaustein.Code));
  } else {
    // Without a code, a module with an identical text in the collection is overwritten instead.
    QY.setSql(QStringLiteral("SELECT ID FROM Textbausteine WHERE (SammlungID=:SammlungID) AND (Text=:Text) ORDER BY ID"));
    QY.setParam(QStringLiteral("Text"), ABaustein.Text);
  }
  QY.setParam(QStringLiteral("SammlungID"), ABaustein.SammlungID);
  if (!QY.open()) {
    QY.close();
    // A failed lookup writes nothing.
    return -1;
  }
  const int target = QY.eof() ? -1 : int(QY.asInteger(QStringLiteral("ID")));
  QY.close();
  return StoreWorkRecord(target) ? 1 : -1;
}

int TKLTextbausteine::AddTBString(const QString& aCode, const QString& aText, const QString& aBereich, int aWertung) {
  ABaustein.Clear();
  ABaustein.SammlungID = ASammlungID;
  ABaustein.GruppeID = AGruppeID;
  ABaustein.Code = aCode;
  ABaustein.Text = aText;
  ABaustein.Bereich = aBereich;
  ABaustein.Wertung = aWertung;
  return AddTBABaustein();
}

bool TKLTextbausteine::ABausteinSaveID(int ATBID) {
  if (ABaustein.Text.isEmpty()) return false;
  if (ABaustein.SammlungID <= 0) ABaustein.SammlungID = 1;
  QY.close();
  QY.setSql(QStringLiteral("SELECT ID FROM Textbausteine WHERE ID=:TBID"));
  QY.setParam(QStringLiteral("TBID"), ATBID);
  // ATBID is the target only while that row still exists; otherwise the record is inserted or
  // takes another module's place.
  int target = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("ID"))) : -1;
  QY.close();

  // Another module of the collection with the same code is replaced only with the user's consent, so
  // that a collection never ends up with two modules of one code by a save.
  int other = -1;
  if (!ABaustein.Code.isEmpty()) {
    QY.setSql(QStringLiteral(
        "SELECT ID FROM Textbausteine WHERE (SammlungID=:SammlungID) AND (UPPER(KZ)=:KZ) AND (ID<>:TBID) ORDER BY ID"));
    QY.setParam(QStringLiteral("SammlungID"), ABaustein.SammlungID);
    QY.setParam(QStringLiteral("KZ"), UpperAZ(ABaustein.Code));
    // With a target of -1, "ID<>-1" excludes no row, so any module with that code counts.
    QY.setParam(QStringLiteral("TBID"), target);
    other = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("ID"))) : -1;
    QY.close();
  }
  if (other >= 0) {
    const int answer = ui::prompter().messageBox(
        QStringLiteral("In der Bausteinsammlung %1 gibt es bereits einen anderen Baustein mit dem Kürzel \"%2\".\n\n"
                       "Soll dieser Baustein ersetzt werden?")
            .arg(ABaustein.SammlungID)
            .arg(ABaustein.Code),
        QStringLiteral("Textbaustein speichern"), ui::Icon::Question, ui::btnYes | ui::btnNo, ui::mrNo);
    if (answer != ui::mrYes) return false;
  }

  db::Connection& conn = dmData->DBConnection;
  // The delete and the store commit together or not at all.
  if (!conn.begin()) return false;
  bool ok = true;
  if (other >= 0) {
    if (target < 0) {
      // A new module takes the place of the one with its code.
      target = other;
    }
    ok = ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE (SammlungID=:SammlungID) AND (UPPER(KZ)=:KZ) AND "
                                  "(ID<>:TBID)"),
                   {{QStringLiteral("SammlungID"), ABaustein.SammlungID},
                    {QStringLiteral("KZ"), UpperAZ(ABaustein.Code)},
                    {QStringLiteral("TBID"), target}}) >= 0;
  }
  // A failed delete skips the store, and a failed commit also counts as failure.
  ok = ok && StoreWorkRecord(target) && conn.commit();
  if (!ok) {
    // Rolls back only when the transaction is still open.
    if (conn.inTransaction()) conn.rollback();
    return false;
  }
  // A new area is appended to the end of Bereiche instead of the list being re-read.
  if (!ABaustein.Bereich.isEmpty() && !Bereiche.contains(ABaustein.Bereich)) Bereiche << ABaustein.Bereich;
  return true;
}

// ---- marks and deleting

void TKLTextbausteine::BausteinMarkID(int ATBID, bool aM) {
  ExecCount(QStringLiteral("UPDATE Textbausteine SET M=:Mark WHERE ID=:ID"),
            {{QStringLiteral("Mark"), aM}, {QStringLiteral("ID"), ATBID}});
}

void TKLTextbausteine::BausteinMoveFachbereichMark(const QString& ANewFachbereich) {
  // Only marked modules of the current collection are moved.
  ExecCount(QStringLiteral("UPDATE Textbausteine SET Fachbereich=:Fachbereich WHERE (M=:MarkTrue) AND "
                           "(SammlungID=:SammlungID)"),
            {{QStringLiteral("Fachbereich"), ANewFachbereich},
             {QStringLiteral("MarkTrue"), true},
             {QStringLiteral("SammlungID"), ASammlungID}});
  SetFachbereiche();
  // After the area list is re-read, the area filter returns to the work record's area.
  ABereich = ABaustein.Bereich;
}

int TKLTextbausteine::DeleteBaustein(int AID) {
  return ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE ID = :TBID"), {{QStringLiteral("TBID"), AID}});
}

int TKLTextbausteine::DeleteBausteinAllMark(int ASammlung) {
  // Below 0 the marks are cleared from every collection.
  const int n =
      ASammlung < 0
          ? ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE M = :MarkTrue"), {{QStringLiteral("MarkTrue"), true}})
          : ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE M = :MarkTrue AND SammlungID = :SammlungID"),
                      {{QStringLiteral("MarkTrue"), true}, {QStringLiteral("SammlungID"), ASammlung}});
  // Only the area list is re-read here; Sammlungen is left as it is.
  SetFachbereiche();
  return n;
}

int TKLTextbausteine::DeleteBausteinFachbereich(int ASammlung, const QString& AFachbereich) {
  Q_UNUSED(ASammlung);  // the current collection is meant
  const int n = ExecCount(
      QStringLiteral("DELETE FROM Textbausteine WHERE SammlungID = :SammlungID AND Fachbereich = :Fachbereich"),
      {{QStringLiteral("SammlungID"), ASammlungID}, {QStringLiteral("Fachbereich"), AFachbereich}});
  SetFachbereiche();
  return n;
}

int TKLTextbausteine::DeleteAll(int ADelSammlung) {
  const int n = ADelSammlung < 0
                    ? ExecCount(QStringLiteral("DELETE FROM Textbausteine"), {})
                    : ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE SammlungID=:SammlungID"),
                                {{QStringLiteral("SammlungID"), ADelSammlung}});
  // Both lists are re-read, since whole collections can disappear.
  SetSammlungen();
  SetFachbereiche();
  return n;
}

// The cached Sammlungen and Bereiche lists are left as they are.
int TKLTextbausteine::DeleteBausteineSammlung(int ASammlung, bool DeleteSammlung) {
  Q_UNUSED(DeleteSammlung);
  return ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE SammlungID=:SammlungID"),
                   {{QStringLiteral("SammlungID"), ASammlung}});
}

// Deletes by group across every collection.
int TKLTextbausteine::DeleteBausteineGruppe(int AGruppe, bool DeleteGruppe) {
  Q_UNUSED(DeleteGruppe);
  return ExecCount(QStringLiteral("DELETE FROM Textbausteine WHERE GruppeID=:GruppeID"),
                   {{QStringLiteral("GruppeID"), AGruppe}});
}
