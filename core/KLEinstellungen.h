#pragma once
// The settings store: every setting of a data file, every selection list (one category per list, one
// row per entry) and the action log (category PROTOKOLL) live in table Einstellungen, and this is the
// only way the program reads and writes it. One instance, klOptions, from start to end of the process;
// it works on whatever data file is open.
//
// Settings are addressed by category and name (compared exactly, with case) and keep their value in
// the column of their type: TYP 0 VS, 1 VI, 2 VB, 3 VF, 4 VDT, 6 VTXT, 7 VBLB. Only that column is
// written, so a setting written under one type and read under another reads that other column. A NULL
// reads as the empty text, 0, false or an invalid date-time, not as the caller's default.
//
// All operations share the one query QY, so none may run while another one's rows are being read.

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <initializer_list>
#include <optional>
#include <utility>

#include "platform/db/Query.h"
#include "platform/sys/Clock.h"

class TKLOptions {
 public:
  TKLOptions() = default;
  ~TKLOptions() = default;
  TKLOptions(const TKLOptions&) = delete;
  TKLOptions& operator=(const TKLOptions&) = delete;

  // Bound to the data module's connection by Setup; stays bound (to a closed connection) between files.
  db::Query QY;
  const QString TableName = QStringLiteral("Einstellungen");

  // At every file open, after the schema script: binds QY and creates the table when it is missing.
  // False when there is no data module or the table cannot be created.
  bool Setup();

  // ---- typed settings
  // Writers look the pair up and update its row or insert one. True when the value is stored. False
  // when no data file is open (nothing is done, nothing shown) or the write failed (the failure is
  // shown as a plain message), so that a caller that brackets several writes in a transaction can roll
  // it back instead of committing part of them.
  bool WriteDBString(const QString& AKategorie, const QString& AName, const QString& AValue);
  bool WriteDBInteger(const QString& AKategorie, const QString& AName, qint32 AValue);
  bool WriteDBFloat(const QString& AKategorie, const QString& AName, double AValue);
  bool WriteDBBool(const QString& AKategorie, const QString& AName, bool AValue);
  bool WriteDBDateTime(const QString& AKategorie, const QString& AName, const QDateTime& AValue);
  bool WriteDBTXT(const QString& AKategorie, const QString& AName, const QString& AValue);
  // A large text (word-processor documents), stored as a BLOB of its UTF-8 bytes.
  bool WriteDBBLB(const QString& AKategorie, const QString& AName, const QString& AValue);

  // While one lives, the writers ask once whether the file is as this program left it and may be
  // written (a check of the file and of its mark each, over a share a round trip or two), not once per
  // value: for the settings a close or a window writes together in one transaction.
  class Schreibrunde {
   public:
    explicit Schreibrunde(TKLOptions& AOptions);
    ~Schreibrunde();
    Schreibrunde(const Schreibrunde&) = delete;
    Schreibrunde& operator=(const Schreibrunde&) = delete;

   private:
    TKLOptions& FOptions;
  };

  // ---- action log
  // Writes a log entry named after AWhen ("yyyy-MM-dd HH:mm"). A name already taken gets the seconds,
  // then a counter, so no entry replaces another and the names still sort by time.
  bool WriteProtokoll(const QString& AText, const QDateTime& AWhen = sys::now());

  // Readers return the default when no data file is open or the pair does not exist (also when the
  // read fails; the connection's error handler has seen that).
  QString ReadDBString(const QString& AKategorie, const QString& AName, const QString& ADefaultValue);
  qint32 ReadDBInteger(const QString& AKategorie, const QString& AName, qint32 ADefaultValue);
  double ReadDBFloat(const QString& AKategorie, const QString& AName, double ADefaultValue);
  bool ReadDBBool(const QString& AKategorie, const QString& AName, bool ADefaultValue);
  QDateTime ReadDBDateTime(const QString& AKategorie, const QString& AName, const QDateTime& ADefaultValue);
  QString ReadDBTXT(const QString& AKategorie, const QString& AName, const QString& ADefaultValue);
  QString ReadDBBLB(const QString& AKategorie, const QString& AName, const QString& ADefaultValue);

  // The texts, numbers, switches and date-times of one category, read in one pass (the table has no index, so
  // each single read scans it): answers as the single readers above would, the first row of a name.
  class Kategorie {
   public:
    QString String(const QString& AName, const QString& ADefaultValue = QString()) const;
    qint32 Integer(const QString& AName, qint32 ADefaultValue) const;
    bool Bool(const QString& AName, bool ADefaultValue) const;
    QDateTime DateTime(const QString& AName, const QDateTime& ADefaultValue = QDateTime()) const;

   private:
    friend class TKLOptions;
    struct Werte {
      QVariant vs, vi, vb, vdt;
    };
    const Werte* find(const QString& AName) const;
    QHash<QString, Werte> m_werte;
  };
  Kategorie ReadDBKategorie(const QString& AKategorie);

  // The operations below expect an open data file.

  // ID of the first row with exactly this category and name; -1 when there is none.
  qint64 GetIDFromName(const QString& AKategorie, const QString& AName);
  // Rows whose category equals AKategorie ignoring the case of A to Z; "<ALLE>" counts every row.
  int CountEinstellungenKategorie(const QString& AKategorie);
  // The categories that hold rows, upper-cased in A to Z as CountEinstellungenKategorie compares them
  // (empty when the table cannot be read).
  QSet<QString> BelegteKategorien();
  // Text of the first list entry with code AName; AName itself when there is none.
  QString GetBezeichnungFromName(const QString& AKategorie, const QString& AName);
  // Code of the first list entry with text ABezeichnung; ABezeichnung itself when there is none.
  QString GetNameFromBezeichnung(const QString& AKategorie, const QString& ABezeichnung);

  // Deletes one setting; false when the delete failed.
  bool DeleteEinstellung(const QString& AKategorie, const QString& AName);
  // Deletes a category, "<ALLE>" every row; 0, or -1 when the delete failed.
  int DeleteEinstellungenKategorie(const QString& AKategorie);

  // ---- selection lists, in list order (POS, then code; entries without a position first)

  // ACodes and ATexts := the codes and texts of list AKategorie. False when the list cannot be read.
  bool AuswahldatenRead(const QString& AKategorie, QStringList& ACodes, QStringList& ATexts);
  // AStrings := the codes. Unless ALeerString is "<Kein Leerstring>" or already one of the codes it
  // is put on top, so an empty ALeerString gives an empty first line. False when the list cannot be read.
  bool AuswahldatenSetStringsKZ(QStringList& AStrings, const QString& AKategorie, const QString& ALeerString);
  // AStrings := the texts; ALeerString is not used.
  bool AuswahldatenSetStringsName(QStringList& AStrings, const QString& AKategorie, const QString& ALeerString);
  // AStrings := lines "code=text".
  bool AuswahldatenSetStringsKZName(QStringList& AStrings, const QString& AKategorie);
  // Previews list AKategorie, or every category but DATEI (settings and log included) when it is
  // empty, grouped by category; nothing is shown when there are no rows. False when the rows cannot be read.
  bool AuswahldatenPrint(const QString& AKategorie);

  // Replaces list AKategorie by the default list AResName of resource group DBDATA (lines
  // "code;text[;number]", UTF-8). Codes are cut to AMaxLengthKZ characters when that is above 0; a
  // line whose text is empty or equals its code stores nothing but still uses up its position (the
  // line number from 0). The caller brackets the imports of a file in one transaction. False, with the
  // list left as it was, when there is no such resource or the list cannot be cleared.
  // One signal sounds when the list is in and ASignal is set; the file open fills several lists and
  // sounds one signal for all of them.
  bool AuswahldatenImportFromResTXT(const QString& AResName, const QString& AKategorie, int AMaxLengthKZ,
                                    bool ASignal = true);
  // Replaces list AKategorie by lines "code=text" (position = line number from 0). A text equal to its
  // code is stored empty; lines without a code are skipped. False when the list cannot be cleared.
  bool AuswahldatenImportFromStringList(const QStringList& AStrings, const QString& AKategorie, int AMaxLengthKZ);

  // ---- selection-list windows

  // Runs the list editor on list AKategorie, titled ABezeichung.
  void DLGAuswahldatenEdit(const QString& AKategorie, const QString& ABezeichung);
  // Runs the pick dialog on list AKategorie with the preset codes AVorgabeKZ (comma list) and returns
  // its answer: the checked codes, "{EMPTY}" for a list without entries, AVorgabeKZ when cancelled.
  // AEinzelauswahl goes to the dialog unchanged as its switch for checking several entries: true lets
  // several be checked, whatever the name says.
  QString DLGAuswahldatenToString(const QString& AKategorie, const QString& AVorgabeKZ, bool AEinzelauswahl);

  // The list's print belongs to the print window and comes with it.

 private:
  struct ListEntry {
    QString code;
    QString text;
    int number = 0;
    int pos = 0;
  };

  // QY closed, holding ASql with these parameter values.
  void SetQY(const QString& ASql, std::initializer_list<std::pair<const char*, QVariant>> AParams);
  // Executes QY's statement and closes it; false when it failed.
  bool ExecQY();
  // A data file is open and Setup has bound the query.
  bool FileOpen() const;
  // AID := the pair's first ID or -1; false when the lookup failed.
  bool LookupID(const QString& AKategorie, const QString& AName, qint64& AID);
  bool WriteValue(const QString& AKategorie, const QString& AName, int ATyp, const QString& AColumn,
                  const QString& APrefix, const QVariant& AValue);
  // The file is open for writing and as this program left it, its mark still this program's: a value it
  // holds already need not be written again. Asked once per Schreibrunde.
  bool WieHinterlassen();
  int FSchreibrunden = 0;
  std::optional<bool> FWieHinterlassen;  // the answer within the runs
  // The value column of the pair's first row (NULL as an invalid QVariant); nothing when there is none.
  std::optional<QVariant> ReadValue(const QString& AKategorie, const QString& AName, const QString& AColumn);
  // The first column of the first row of QY's current statement; AFallback when there is no row.
  QVariant FirstValue(const QVariant& AFallback);
  // Codes and a second column of a list in list order.
  bool ReadList(const QString& AKategorie, const QString& ASql, QStringList& ACodes, QStringList& ASecond);
  bool ReplaceList(const QString& AKategorie, const QList<ListEntry>& AEntries, bool ABeep);
};

extern TKLOptions* klOptions;
