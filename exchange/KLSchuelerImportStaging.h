#pragma once
// The staging table of the pupil import: every reader copies its source into table
// KLW_Import_Schuelerdaten of a staging file, where the user reviews, filters and marks the rows before
// the transfer takes them into the pupil table.
//
// The staging file holds pupil data, so it is made new for every reading in a folder of this run inside
// the user's private temporary folder, encrypted with a random key that lives only in memory, and
// removed when the import ends; what a crashed run left behind goes at the next start
// (RemoveLeftovers).
//
// A reader fills one TSchuelerImportZeile per source row and hands it to AddRow, which applies the
// pupil normalisation and saves it, or refuses it with a reason. Columns a reader does not set stay
// NULL in the staging row, so the transfer leaves the pupil's stored value alone.

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantHash>
#include <functional>
#include <memory>

#include "exchange/KLImportGrenzen.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"

namespace sys {
class RunFolder;
}
class TKLStaaten;

// A source row that was not staged or not taken over, and why.
struct TSchuelerImportAblehnung {
  QString Quelle;  // how the reader names the row, e.g. "Zeile 12" or "Müller, Anna"
  QString Grund;   // German text for the user
};

// One source row on its way into the staging table: the values a reader found, by staged column.
class TSchuelerImportZeile {
 public:
  explicit TSchuelerImportZeile(const QString& AQuelle = {}) : Quelle(AQuelle) {}

  // Sets a staged column (name compared without regard to case). False for a name the staging table
  // does not have; the value is then ignored. A null value leaves the column unset.
  bool setValue(const QString& AColumn, const QVariant& AValue);
  QVariant value(const QString& AColumn) const;
  bool contains(const QString& AColumn) const;
  // Sets the birth date ADatum that AText gave; a text that gave none, or a date that no birth date can
  // be (core/KLEingabe), stays unset with a note that names it.
  void setGeburtsdatum(const QString& AText, const QDate& ADatum);
  // The set values by the staged column's own spelling.
  const QVariantHash& values() const { return FValues; }
  // The source has this column, also where its value here is empty (setValue says so by itself): an
  // empty value of a column the source carries is told in the transfer's report, not dropped unseen.
  void traegt(const QString& AColumn);
  const QSet<QString>& Getragen() const { return FGetragen; }
  void clear() {
    FValues.clear();
    FGetragen.clear();
    Hinweise.clear();
  }

  QString Quelle;  // names the row in a refusal
  // What the preview says about the row (column Hinweis): values of the source that were no values.
  QStringList Hinweise;

 private:
  QVariantHash FValues;
  QSet<QString> FGetragen;
};

// The start of a row's note on a birth date that the source holds but that is none.
inline const QString kHinweisGeburtsdatum = QStringLiteral("Das Geburtsdatum ");
// A row's note on a gender the source leaves empty: a new pupil is stored with the default "M".
inline const QString kHinweisGeschlecht = QStringLiteral("Geschlecht fehlt: \"männlich\" angenommen.");

// What a reader is given besides the staging table.
class TSchuelerImportStaging;

// The code page of a dBase table's texts, as the list "Zeichensatz" offers them.
enum TDbfZeichensatz { dzOEM, dzANSI, dzUTF8 };

struct TSchuelerImportQuelle {
  QString Datei;                        // the source file; empty for a server source
  QString Art;                          // the upper-case extension (".XML") or ".DANIS"
  TDbfZeichensatz Zeichensatz = dzOEM;  // of dBase texts
};

// A reader: copies the source into the staging table and shows its own German messages.
using TSchuelerImportReader = void (*)(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging);

class TFragezeichenSuche;

class TSchuelerImportStaging {
 public:
  TSchuelerImportStaging();
  ~TSchuelerImportStaging();  // removes the staging file
  TSchuelerImportStaging(const TSchuelerImportStaging&) = delete;
  TSchuelerImportStaging& operator=(const TSchuelerImportStaging&) = delete;

  // "KLW_Import_Schuelerdaten".
  static QString TableName();
  // The staged columns in table order, ID first.
  static const QStringList& Columns();
  // The column's own spelling when the staging table has one of that name (any case), else empty.
  static QString ColumnName(const QString& AName);
  // Columns only the staging table knows: never taken into the pupil table.
  static bool IsStagingOnly(const QString& AColumn);
  // Removes what import runs that ended without cleaning up left in the private folder ATMPDir.
  static void RemoveLeftovers(const QString& ATMPDir);

  // A new, empty staging file with its table and index; an earlier one of this object is removed
  // first. The staging table is then open (Table()). False, with a German message shown, when the file
  // cannot be made.
  bool Create();
  // Closes the staging file and deletes it.
  void Remove();
  bool IsOpen() const;
  QString FileName() const { return FFileName; }

  db::Connection& Connection() { return FConnection; }
  // The staging table, ordered by Name and Vorname. Staged values are written through it (its
  // beforePost event is the staging's own), so that it knows which columns hold any.
  db::Dataset& Table() { return FTable; }
  // Whether any staged row was given a value in the column since Create: a column that none holds
  // need not be read by the transfer.
  bool IsFilled(const QString& AColumn) const;
  // Whether the source carries the column (a row of it named the column, with a value or empty): an
  // empty value there is one the user may have emptied, not a column the source lacks.
  bool IsCarried(const QString& AColumn) const;
  int RowCount() const { return FTable.recordCount(); }

  // Saves a source row as a staging row: the nationalities as codes of the state list (TKLStaaten), so
  // readers hand them over as their source has them; Jahrgang from the birth date, then the pupil normalisation
  // (Boolean columns the row does not set stay NULL). The row's notes, and one for a gender the
  // normalisation assumed, go to column Hinweis. A row without Name, or one that cannot be saved,
  // is refused with the reason recorded; false then. Calls OnStep after every saved row.
  bool AddRow(const TSchuelerImportZeile& AZeile);
  // Runs the reader over the source with every staged row in one transaction of the staging file
  // (one write at the end instead of one per row). A source of more than kMaxSchuelerSaetze records
  // stages nothing: its message is shown instead.
  void Einlesen(TSchuelerImportReader ALeser, const TSchuelerImportQuelle& AQuelle);
  // Records a source row that the reader itself leaves out.
  void Refuse(const QString& AQuelle, const QString& AGrund);
  // The whole source is refused with that German reason: nothing of this reading is kept, Stopped()
  // holds, and Einlesen shows the reason once.
  void Verwerfen(const QString& AGrund);
  bool Verworfen() const { return !FVerworfen.isEmpty(); }
  // Every row handed to AddRow or Refuse counts towards kMaxSchuelerSaetze; past it the source is
  // refused. A reader that knows its source's count before reading tells it here and reads nothing
  // when this is true.
  bool ZuViele(qint64 ASaetze);
  // The bound for this staging; kMaxSchuelerSaetze unless a fuzz run sets a small one, so that its
  // inputs reach the bound without staging thousands of rows each.
  void SetMaxSaetze(qint64 ASaetze) { FMaxSaetze = ASaetze; }
  int StagedCount() const { return FStaged; }
  const QList<TSchuelerImportAblehnung>& Refused() const { return FRefused; }
  // Columns of the source that the reader does not read, as the source names them: told with the
  // preview, so that no column goes missing unnoticed.
  void Ungelesen(const QString& ASpalte) {
    if (!FUngelesen.contains(ASpalte)) FUngelesen << ASpalte;
  }
  const QStringList& UngeleseneSpalten() const { return FUngelesen; }
  // The column names the reader knows (each "Name;Synonym;..."), for naming them beside an unknown one;
  // empty for a reader whose columns are fixed by its format.
  void SetBekannteSpalten(const QStringList& ASpalten) { FBekannt = ASpalten; }
  const QStringList& BekannteSpalten() const { return FBekannt; }
  // Staged pupils whose name holds "?" for a letter the file could not hold: those found as a stored
  // pupil (named as stored, with a note on the row), and those that would become new pupils, as
  // "Name, Vorname". The import window tells both before the take-over when any was found.
  const QStringList& FragezeichenGefunden() const { return FFragezeichenGefunden; }
  const QStringList& FragezeichenNeu() const { return FFragezeichenNeu; }
  // Whether a name of those held "\uFFFD" rather than "?".
  bool ErsatzzeichenGefunden() const { return FErsatzzeichen; }

  // Loop control of the readers: lets the application process its pending events, then tells whether
  // the user asked to stop (Esc, or the window's close button) or the source has too many rows. A
  // reader tests it after every row.
  bool Stopped();
  void RequestStop() { FStop = true; }
  // A new reading or transfer begins: an earlier stop request no longer counts.
  void ResetStop() { FStop = false; }

  // Called with the number of rows saved so far (the window's running counter).
  std::function<void(int)> OnStep;

 private:
  std::unique_ptr<sys::RunFolder> FFolder;
  std::unique_ptr<TKLStaaten> FStaaten;  // the state list, read once per reading
  db::Connection FConnection;
  db::Dataset FTable;
  QString FFileName;
  int FStaged = 0;
  QList<bool> FFilled;  // by field of FTable
  QList<bool> FGetragen;  // by field of FTable
  QList<TSchuelerImportAblehnung> FRefused;
  QStringList FUngelesen;
  QStringList FBekannt;
  QStringList FFragezeichenGefunden, FFragezeichenNeu;
  bool FErsatzzeichen = false;
  std::unique_ptr<TFragezeichenSuche> FGespeicherte;  // read at the first name with "?"
  void FragezeichenPruefen(const QString& AName, const QString& AVorname, const QDate& AGeburt, QStringList& AHinweise);
  bool FStop = false;
  // Source rows handed over in this reading; why the source is refused as a whole.
  qint64 FGelesen = 0;
  qint64 FMaxSaetze = kMaxSchuelerSaetze;
  QString FDatei;
  QString FVerworfen;
  bool Zaehlen();
};


