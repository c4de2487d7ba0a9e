#pragma once
// The text-module store: report-card text modules ("Textbausteine") filed under a code, a subject area
// and a rating in numbered collections of table Textbausteine. The one place that reads, looks up,
// stores, marks and deletes modules, expands their placeholders for the current pupil, and reads and
// writes module files. One program-wide instance, klTextbausteine.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "core/KLStores.h"
#include "platform/db/Query.h"

class QWidget;

// Result of the code prompt and the pickers.
struct TTBCodeText {
  QString Code;
  QString Text;
};

// Reads and writes the values of the legacy module stream (.tbs): tagged strings and integers.
class TBSStream;

// One module in memory.
class TKLTextbaustein {
 public:
  bool M = false;
  int ID = -1;
  int SammlungID = 1;
  int GruppeID = 0;
  QString Code;
  QString Text;
  QString Format;
  QString Bereich;
  int Wertung = 0;
  int GruppeVon = 0;  // carried only by the stream format
  int GruppeBis = 0;

  void Clear() { *this = TKLTextbaustein(); }
  // One record of the stream: code, text, subject area, rating, GruppeVon, GruppeBis.
  void TBS_Save(TBSStream& AStream) const;
  // False when a value is missing or has a wrong tag; the stream then holds the reason.
  bool TBS_Load(TBSStream& AStream);
};

class TKLTextbausteine : public TKLStore {
 public:
  TKLTextbausteine();
  ~TKLTextbausteine() override;

  // ---- TKLStore
  bool Setup() override;
  void ReadSettings() override;
  bool WriteSettings() override;
  bool NewFile(const TKLDateiNeu& ADateiNeu) override;
  void Closed() override;

  // The store's one query; every operation closes it before and after use. The export leaves its
  // selection open on it for the writers.
  db::Query QY;
  // Current collection: below 0 all collections for lookups by code, 0 or below all collections for
  // the subject-area list.
  int ASammlungID = 1;
  int AGruppeID = 0;
  int ABausteinID = 0;
  // The work record: the module being edited, saved or imported.
  TKLTextbaustein ABaustein;
  QString ABausteinsammlung;
  QString AFormat;
  // Current subject area and rating (0: none): defaults for a new module and preselected filters.
  QString ABereich;
  int AWertung = 0;
  QStringList Sammlungen;  // collection numbers in the table, ascending
  QStringList Bereiche;    // non-empty subject areas of the current collection, ascending
  // Recently used module texts, newest first, at most 20; never stored.
  QStringList ListeLetzteBausteine;
  const QString Gruppenbezeichnung = QStringLiteral("Fachbereich");

  // ---- reading
  int TBAnzahl();
  void SetSammlungen();
  void SetFachbereiche();
  // Raw text of the first module with that code in ASammlungID (any collection when below 0).
  QString GetTBText(const QString& aTBCode);
  int GetBausteinIDFromCode(const QString& aTBCode, int ASammlungID);
  // Raw texts of the codes joined by "+", one blank between found texts.
  QString GetTBTextJoined(const QString& ACodes);
  // Joined raw texts, added to the recent list, then expanded.
  QString GetTBFromCode(const QString& aTBCode);
  bool TBExists(const QString& aTBCode);
  void ListeLetzteBausteineAdd(const QString& ABaustein);

  // ---- the work record
  void ABausteinLoadID(int ATBID);
  // Stores the work record in row ATBID, or under its code, or as a new row. A code that another
  // module of the collection already has is replaced only when the user agrees; false when the text
  // is empty or the user declined.
  bool ABausteinSaveID(int ATBID);
  // Upserts the work record by code (by text when it has no code); 1 when stored, 0 for an empty text,
  // -1 when a statement failed.
  int AddTBABaustein();
  // A module of the current collection and group through AddTBABaustein; its result.
  int AddTBString(const QString& aCode, const QString& aText, const QString& aBereich, int aWertung);

  // ---- lists and windows (texts/KLTextbauFenster.cpp)
  // Raw texts of the modules with these IDs in that order, one blank between non-empty texts.
  QString GetTBTextJoinedIDs(const QList<int>& AIDs);
  // Puts the list of the current filters (ASammlungID, ABereich, AWertung) on QY, not yet opened,
  // ordered by subject area and code. With AAlleBei0 a collection of 0 or below means every collection.
  void SetListeSQL(bool AAlleBei0);
  // The modules of that list; QY is closed before and after.
  QList<TKLTextbaustein> Liste(bool AAlleBei0 = false);
  // What a list of AGezeigt modules says when the area or rating filter hides modules of its
  // collection ("7 weitere durch Filter ausgeblendet"); empty when it hides none.
  QString FilterHinweis(int AGezeigt, bool AAlleBei0 = false);
  // The collection numbers the filter boxes offer: Sammlungen, with "1" at the top when missing.
  QStringList SammlungenAuswahl() const;
  // The pickers' collection: its index in SammlungenAuswahl(). When ASammlungID is not offered (0 or
  // below, as a file opens), the first offered one is shown and ASammlungID takes it, with its areas.
  int AuswahlSammlung();
  // The pickers' area filter as the list of areas holds it: ABereich itself, the same name in other
  // letter case, or the area whose text-module category ABereich is (a subject's category such as
  // "AV" for "Arbeitsverhalten"). Empty, for all areas, when the collection has no such area.
  // ABereich takes the result.
  QString AuswahlBereich();
  // True for a module stored as formatted text (RTF or the word processor's format).
  static bool Formatiert(const QString& AFormat, const QString& AText);
  // The text a list shows: the text itself, or APrefix and the code for a formatted module.
  static QString ListenText(const TKLTextbaustein& ABaustein, const QString& APrefix);
  // The subject area, followed by "." and the rating when there is one.
  static QString BereichWertungText(const TKLTextbaustein& ABaustein);

  // Code prompt: on OK the typed codes and their joined texts (added to the recent list, expanded).
  TTBCodeText GetTB(QWidget* ASender = nullptr);
  // The same prompt without its hint line: the expanded texts, which go to the recent list.
  QString GetTBString(QWidget* ASender = nullptr);
  // Picker: the ticked modules' codes joined by "+" and their joined texts (expanded when aTBTrim).
  // The texts are those of the ticked modules themselves, whatever codes they share with others.
  TTBCodeText GetTBFromTable(bool aTBTrim, QWidget* ASender = nullptr);
  QString GetTBTextFromTable(bool aTBTrim, QWidget* ASender = nullptr);
  QString GetTBCodeFromTable(QWidget* ASender = nullptr);
  // Module editor on the work record as the caller loaded it; true when saved.
  bool DLGTBEdit(int FTBID, bool aOnlyTextChange, QWidget* Sender = nullptr);
  // A new module from a given text (a selection in a text); true when saved.
  bool DLGTBNewFromText(const QString& ACode, const QString& AText, const QString& aBereich, int aWertung,
                        bool aOnlyTextChange, QWidget* ASender = nullptr);
  // The program's own module of that code (any collection), filed under "PROGRAMM" in collection 1.
  bool DLGTBEditProgrammBaustein(const QString& ACode, QWidget* ASender = nullptr);
  // Rename dialog, then the rename within the current collection; a cancel changes nothing.
  bool DLGBereichRename(const QString& ABezeichnungAlt, const QString& ABezeichnungNeu, QWidget* ASender = nullptr);
  // The table editor over SenderForm (the main window when none); returns an empty text.
  QString ShowTBTable(QWidget* SenderForm = nullptr);
  bool DLGImportTabelle(QWidget* Sender = nullptr);
  // The list preview of the current filters.
  void PrintTBListe(QWidget* ASender = nullptr);

  // ---- marks and deleting; the counts are the rows changed, -1 when the statement failed
  void BausteinMarkID(int ATBID, bool aM);
  void BausteinMoveFachbereichMark(const QString& ANewFachbereich);
  int DeleteBaustein(int ABausteinID);
  // Marked modules of that collection; below 0 of every collection.
  int DeleteBausteinAllMark(int ASammlung = -1);
  int DeleteBausteinFachbereich(int ASammlung, const QString& AFachbereich);
  // Below 0: every module; else the modules of that collection.
  int DeleteAll(int ADelSammlung);
  int DeleteBausteineSammlung(int ASammlungID, bool DeleteSammlung);
  int DeleteBausteineGruppe(int AGruppeID, bool DeleteGruppe);

  // ---- placeholders
  // The module text for the current pupil and school (klSchueler, klSchule).
  QString TrimTBString(const QString& AText);
  // The pupil's values that the last TrimTBString needed but found empty ("Abgangsdatum"), so that a
  // window can say what the inserted text lacks.
  QStringList Luecken;

  // ---- files. The importers read the whole source first and write in one transaction: a broken or
  // unusable source changes nothing and is reported in German. They return false on any failure.
  bool ImportFile(const QString& AFile, QWidget* ASender = nullptr);
  bool ImportTBS(const QString& aFilename, int aSammlungID, int aGruppeID, const QString& aFachbereich);
  bool ImportSQLite(const QString& aFilename, int aSammlungID, int aGruppeID, const QString& aFachbereich);
  bool ImportDBF(const QString& aFilename, int aSammlungID, int aGruppeID, const QString& aFachbereich);
  // A text table with a header naming its columns, as the CSV export writes it.
  bool ImportCSV(const QString& aFilename, int aSammlungID, int aGruppeID, const QString& aFachbereich);
  bool ExportFile(QWidget* ASender = nullptr);
  // The writers take the selection that ExportFile left open on QY.
  bool ExportTBS(const QString& AExportFile);
  bool ExportXLS(const QString& AExportFile);
  bool ExportCSV(const QString& AExportFile);
  bool ExportDBF(const QString& AExportFile);
  bool ExportSQLite(const QString& AExportFile);
  // Writes the modules as a stream file; those of subject area "*DEL*" are left out.
  static bool TBS_SaveToFile(const QString& aFileName, const QList<TKLTextbaustein>& AItems);

  // The built-in sample collection (resource), for a new file when no sample file lies beside the
  // program.
  bool ImportMusterResource();

 private:
  // Writes the rows read from AFile in one transaction (after deleting the collection ImportFile
  // named); false, with a message and nothing changed, when a statement failed.
  bool RunImport(const QString& AFile, const std::function<bool()>& AWrite);
  // The rows of an SQLite or dBase source (columns by name, missing ones absent) through RunImport.
  bool ImportRows(const QString& AFile, const QList<QVariantMap>& ARows, bool AWithFormat, int aSammlungID,
                  int aGruppeID, const QString& aFachbereich);
  bool UpsertImportRow(const QVariantMap& ARow, bool AWithFormat, int aSammlungID, int aGruppeID,
                       const QString& aFachbereich);
  int ExecCount(const QString& ASql, const QVariantMap& AParams);
  bool StoreWorkRecord(int ATargetID);
  bool RefuseOpenDataFile(const QString& AFile);
  // The import's wait box: shown and updated per module only when no other one is shown.
  bool BeginImportWait();
  void ImportWaitText(const QString& ACode);
  void EndImportWait(bool AOwnWait);
  // What the last writer could not keep as it stands (characters a dBase table lacks), for the
  // message after the export.
  QString FExportHinweis;
  bool FImportWaitTexts = false;
  bool FImportDeleteFirst = false;
  int FImportDeleteSammlung = 0;
  int FImportiert = 0;  // modules the last import wrote
};

extern TKLTextbausteine* klTextbausteine;

// Upper-cases only a to z, as SQLite's UPPER does: "äb" stays "äb".
QString UpperAZ(const QString& AText);
// The file types the module import reads, for its open dialogs.
QString TBImportFilter();
