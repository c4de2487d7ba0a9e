#pragma once
// Grade import without windows: the staging file, the readers of the grade file formats and the
// take-over of one staged row into the grade collection of the open data file.
//
// The staging file is made new for every import in the program's private temporary folder, encrypted
// under a key that lives only in this process, and removed when the staging object ends. Readers copy
// what qualifies and list every row they reject with its reason; they show their own messages.

#include <QDate>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace sys {
class RunFolder;
}
class TSchuelerHalbjahrMerker;
enum class SQLiteKeyProbe;  // core/KLDB.h

// One grade entry with its pupil's identity, as the readers find it. Numbers below 0 are empty.
struct TNotenZeile {
  QString BZ;
  int SNR = -1;
  QString Name;
  QString Vorname;
  QString Geschlecht;
  QDate Geburtsdatum;
  QString Geburtsort;
  QString Schulform;
  int Stufe = -1;
  QString Klasse;
  int SJ = 0;
  int HJ = 0;
  QString FachKZ;
  QString FachName;
  QString Note;
  QString Kurs;
  QString Anmerkung;
  QString Text;
  QString Bemerkung;
  int Art = -1;
  QString Lehrer;
  QString Gruppe;
  // The pupil's ID in the open data file, when the row comes from a class file made from it (staged as
  // ID_Quelle); found by it before name and birth date.
  qint64 SIDDatei = -1;
  // The class and level a class file kept for the pupil in the row's half-year (empty: none kept); the
  // data file keeps them for his report card of that half-year.
  QString HalbjahrKlasse;
  int HalbjahrStufe = -1;
};

// Why the row is no grade entry (German, for the list of rejected rows); empty when it is one: it needs
// name and first name, school year and half-year above 0, a subject key and a grade or a text; with a
// data file open, its subject key must be one of the file's subject list (or an absence key) and its
// grade one the grade cell of its subject takes (NotenfeldPruefen).
QString NotenZeileMangel(const TNotenZeile& AZeile);
// With a data file open: the row's subject key is neither in its subject list nor an absence key.
bool FachUnbekannt(const TNotenZeile& AZeile);

// A grade text appended to the stored one after a blank. A file read a second time adds nothing: the
// stored text that already ends with the incoming one (as whole words) stays as it is.
QString NotenTextAnfuegen(const QString& AAlt, const QString& ANeu);

class TNotenStaging {
 public:
  static inline const QString kTabelle = QStringLiteral("KLW_Import_Notensammlung");

  TNotenStaging();
  ~TNotenStaging();
  TNotenStaging(const TNotenStaging&) = delete;
  TNotenStaging& operator=(const TNotenStaging&) = delete;

  // A new, empty staging file; the previous one of this object is removed first. False when it cannot
  // be made (the reason is shown).
  bool create();
  // Closes and deletes the file with its journals.
  void remove();
  // Removes what ended runs left behind in the private temporary folder.
  static void RemoveLeftovers(const QString& ATMPDir);
  bool isOpen() const { return FConn.isOpen(); }
  db::Connection& connection() { return FConn; }
  QString fileName() const { return FFile; }

  bool add(const TNotenZeile& AZeile);
  int count();

 private:
  db::Connection FConn;
  db::Query FInsert;
  QString FFile;
  std::unique_ptr<sys::RunFolder> FFolder;
};

// Opens the encrypted SQLite grade files among several (class files above all) with one password on
// worker threads, ahead of their reading: each open derives the key from the password, which costs more
// than reading a class's grades. Only the opens run there; reading and every message stay with the
// reader on the window's thread.
class TNotenVorabOeffner {
 public:
  TNotenVorabOeffner() = default;
  ~TNotenVorabOeffner();  // stops
  TNotenVorabOeffner(const TNotenVorabOeffner&) = delete;
  TNotenVorabOeffner& operator=(const TNotenVorabOeffner&) = delete;

  // Starts opening those of AFiles the SQLite readers read, in their order, with APassword; once only.
  void starten(const QStringList& AFiles, const QString& APassword);
  bool gestartet() const { return !FKennwort.isNull(); }
  QString kennwort() const { return FKennwort; }
  // What the password did to AFile: waits for its open, calling AWarten now and then. Opened: AVerbindung
  // takes the connection over. Nothing when the file was not among those started.
  std::optional<SQLiteKeyProbe> nehmen(const QString& AFile, db::Connection& AVerbindung, const std::function<void()>& AWarten);
  // No further file is opened; running opens end, and every connection not taken is closed.
  void anhalten();

 private:
  struct Platz {
    QString datei;
    std::unique_ptr<db::Connection> verbindung;
    std::optional<SQLiteKeyProbe> ergebnis;  // once done
    bool genommen = false;                   // asked for by the reader (its thread only)
  };
  void arbeiten();

  QString FKennwort;
  std::vector<Platz> FPlaetze;
  std::vector<std::thread> FArbeiter;
  std::mutex FMutex;
  std::condition_variable FFertig;
  std::atomic<size_t> FNaechster{0};
  std::atomic<bool> FHalt{false};
};

// One run of a reader over one file.
struct TNotenLeser {
  TNotenStaging* Staging = nullptr;
  bool FormatB = false;  // CSV/TXT files are read as format B
  bool DbfAnsi = false;  // dBase texts as stored instead of code page 850
  // Asked after every source row; true ends the reader after that row.
  std::function<bool()> Stop;
  // Told after every staged row (the dBase reader: after every record) with the staged count.
  std::function<void(int)> Fortschritt;
  // The SQLite readers take the file opened ahead from here when it has it.
  TNotenVorabOeffner* Vorab = nullptr;
  // Told the password a typed answer to the file-password prompt proved.
  std::function<void(const QString&)> KennwortGefunden;

  int Gestaged = 0;
  QStringList Abgelehnt;  // "Zeile 4: Schuljahr fehlt", in file order
  QMap<QString, int> UnbekannteFaecher;  // refused rows by subject key the data file does not know
  // Why the whole file is refused (shown by NotenImportDatei, which then keeps nothing of it); empty
  // while it is read.
  QString Verworfen;
  QString Datei;  // the file being read (NotenImportDatei sets it)

  // Stages the row when it qualifies, else lists it under AWo with its reason. False when it was not
  // staged. Every row staged or refused counts towards kMaxNotenSaetze; past it the file is refused.
  bool stage(const TNotenZeile& AZeile, const QString& AWo);
  // Lists a source row the reader leaves out; counts like stage.
  void ablehnen(const QString& AWo, const QString& AGrund);
  // The source tells its number of entries before reading: true (read nothing) when it passes the bound.
  bool zuViele(qint64 AEintraege);
  // True when the user asked to stop or the file is refused.
  bool stopped();

 private:
  qint64 FGelesen = 0;
  QElapsedTimer FAnzeige;
  bool zaehlen();
};

// Chooses the reader by the file's extension (upper-cased): .KLWDAT, .VX7DAT, .DB, .SQLITE, .KLWNOTEN
// grade table; .KLWKD data file; .XML pupil XML; .TXT, .CSV text formats; .DBF dBase; .VXNX archive;
// .XLSX, .XLS workbook.
// False for any other extension (nothing read).
bool NotenImportDatei(TNotenLeser& ALeser, const QString& AFileName);

bool ImportSQLite(TNotenLeser& ALeser, const QString& AFileName);
bool ImportKladdedatei(TNotenLeser& ALeser, const QString& AFileName);
bool ImportCSVFormatA(TNotenLeser& ALeser, const QString& AFileName);
bool ImportCSVFormatB(TNotenLeser& ALeser, const QString& AFileName);
bool ImportDBF(TNotenLeser& ALeser, const QString& AFileName);
bool ImportVXNX(TNotenLeser& ALeser, const QString& AFileName);
bool ImportXML(TNotenLeser& ALeser, const QString& AFileName);
// A workbook (.xlsx, .xls) with the columns of format A, as the grade export writes it.
bool ImportXLSX(TNotenLeser& ALeser, const QString& AFileName);

// The largest entry of a grade archive that is read.
inline constexpr qint64 kVXNXMaxEntry = 64LL * 1024 * 1024;

// The head of a grade archive's XML (the first element of each name below the root).
struct TVXNXKopf {
  QString pgc, klasse, schuljahr, halbjahr;
  bool lesbar = false;  // well-formed XML
};
// One report card of the archive with its values (attribute F, text) in order.
struct TVXNXZeugnis {
  QString name, vorname, geschlecht, geburtsort, geburtsdatum;
  QList<QPair<QString, QString>> werte;
};
// Reads the head and counts reports and values without keeping them: the German reason when the
// archive holds more reports than kMaxSchuelerSaetze or a report more values than kMaxZeugnisWerte,
// else an empty text.
QString VXNXKopfLesen(const QByteArray& AXml, TVXNXKopf& AKopf, const QString& AFileName);
// The reports of the first report list, one at a time; AVisit returns false to stop.
void VXNXZeugnisse(const QByteArray& AXml, const std::function<bool(const TVXNXZeugnis&)>& AVisit);


// Records of a semicolon-separated text, one at a time with the line each begins on, without keeping
// them; AVisit returns false to stop. With AFormatA the text is a table as files::forEachCsvRecord reads
// it, separated by ";" and tab, or by "," where the header line holds neither but commas. Without it a
// line is split at ";" as it stands. A field or record beyond the bounds of
// platform/files/ReadLimits.h ends the reading: its German reason is returned, else an empty text.
QString NotenCsvSaetze(const QString& AText, bool AFormatA, const std::function<bool(const QStringList&, int)>& AVisit);

// The pupils that a take-over of staged rows would create, by name, before it runs.
struct TNotenNeueSchueler {
  QStringList Neu;         // "Name, Vorname (Geburtsdatum)": not in the data file
  QStringList Geloescht;   // of these, pupils of this data file deleted since the class file was made
};

// The take-over of staged rows into table Notensammlung of the open data file. A row of a class file
// made from this data file finds its pupil by his ID here first; otherwise pupils are found by name
// and first name without regard to case, and by birth date when the row has one.
class TNotenUebernahme {
 public:
  // While one exists, the lists its rows are checked against are read once (its rows change neither).
  TNotenUebernahme();
  ~TNotenUebernahme();
  TNotenUebernahme(const TNotenUebernahme&) = delete;
  TNotenUebernahme& operator=(const TNotenUebernahme&) = delete;
  bool Anfuegen = false;       // texts are added to the present text instead of replacing it
  bool NurVorhandene = true;   // a row of a pupil missing from the data file is refused, not inserted
  QString Grund;               // why the last row was not taken over
  // What the user should know about rows taken over, one line per pupil and matter, in order: a pupil
  // found by his ID whose name or birth date changed here, a pupil who has left, a pupil created.
  QStringList Hinweise;
  QStringList Angelegt;        // "Name, Vorname" of every pupil created
  bool Unveraendert = false;   // the last row taken over held what was stored: nothing was written
  // Asked before a grade replaces a stored one of the same level with another sign ("2" over "2+", "-3"
  // over "3-", as spreadsheet programs turn them): false keeps the stored grade. Unset: replaced.
  std::function<bool(const TNotenZeile& AZeile, const QString& AGespeichert)> VorzeichenErsetzen;

  // Takes over staging row AID. False with Grund when it was not (already taken over, incomplete, no
  // single pupil, a locked pupil, or a failed write: the data file then stays as it was for that row).
  bool Uebernehmen(TNotenStaging& AStaging, qint64 AID);
  // The transaction around several take-overs failed (a full disk): the rows marked taken over by this
  // object count as not taken over again, marked for the next try.
  void MarkierungenZuruecknehmen(TNotenStaging& AStaging);
  // The pupils the take-over of staging rows AIDs would create (nothing is written).
  TNotenNeueSchueler NeueSchueler(TNotenStaging& AStaging, const QList<qint64>& AIDs);

 private:
  QList<qint64> FMarkiert;  // staging rows marked taken over by this object
  // -1 none, -97 none, but the row's pupil was one of this file (deleted since), -99 several, -98 one
  // that is locked (his entries stay as they are), -96 the row's ID is a pupil of neither its name nor
  // its birth date.
  int SchuelerSuchen(const TNotenZeile& AZeile);
  void SchuelerLaden();
  // Lists once per pupil what changed since the class file was made, and that he has left.
  void SchuelerHinweise(const TNotenZeile& AZeile, int ASID);
  void SchuelerAngelegt(const TNotenZeile& AZeile, int ASID);
  // A new pupil's class, level and school form as the row names them; false when they cannot be written.
  bool KlasseDerDatei(const TNotenZeile& AZeile, int ASID);
  bool SchreibeEintrag(const TNotenZeile& AZeile, int ASID);

  // The entries of one pupil's half-year by subject key in capitals: ID, text and grade of the first
  // row, and the columns a take-over writes as they are stored.
  struct Eintrag {
    qint64 ID;
    QString Text;
    QString Note;
    QHash<QString, QVariant> Gespeichert;
  };
  // The stored entry holds these values already.
  static bool EintragGleich(const Eintrag& AEintrag, const QList<QPair<QString, QVariant>>& AWerte);
  using Eintraege = QHash<QString, Eintrag>;
  // Read from the data file at the first need, then kept up to date by SchreibeEintrag; nullptr when
  // the data file cannot be read.
  Eintraege* EintraegeVon(int ASID, int ASJ, int AHJ);
  QHash<QString, Eintraege> FEintraege;  // by "SID/SJ/HJ"

  // The statements of a take-over, prepared at their first use and kept for the rows that follow.
  std::unique_ptr<db::Query> FZeileLesen;                 // a staging row
  std::unique_ptr<db::Query> FZeileMarkieren;             // a staging row marked taken over
  std::unique_ptr<db::Query> FKlasseSetzen;               // a new pupil's class from the file
  std::unique_ptr<db::Query> FEintraegeLesen;             // a pupil's half-year
  QHash<QString, std::shared_ptr<db::Query>> FSchreiben;  // an entry's INSERT or UPDATE, by its text
  db::Query& Vorbereitet(std::unique_ptr<db::Query>& AQuery, db::Connection& AConn, const QString& ASql);
  std::unique_ptr<TSchuelerHalbjahrMerker> FHalbjahre;  // the class kept for each half-year stored
  QSet<QString> FHalbjahrGemerkt;                       // by "SID/SJ/HJ", once per run
  bool HalbjahrMerken(const TNotenZeile& AZeile, int ASID);
  QHash<QString, QString> FGruppen;  // subject groups by key in capitals
  QDate FHeute;

  bool FGeladen = false;
  struct Kandidat {
    int ID;
    QDate Geburtsdatum;
    bool Gesperrt;
  };
  QHash<QString, QList<Kandidat>> FSchueler;
  struct Stand {
    QString Name, Vorname, Klasse;
    QDate Geburtsdatum;
    bool Gesperrt;
  };
  QHash<qint64, Stand> FSchuelerNachID;
  QHash<qint64, int> FWiederAngelegt;  // a deleted pupil created again: his ID in the class file -> here
  QSet<QString> FGenannt;              // Hinweise given, by pupil and matter
};

// Two grades of the same level that differ only in their sign ("2" and "2+", "3-" and "-3").
bool NurVorzeichenAnders(const QString& ANote, const QString& AGespeichert);

// School year and half-year of a half-year list entry "2020-1": the tokens at "-", -1 for a token that
// is no number; both -1 for an empty entry.
void HalbjahrAusEintrag(const QString& AEintrag, int& ASJ, int& AHJ);

// The group a grade entry gets when neither its source nor the subject list gives one: FEHLZEITEN for
// the absence keys, PF for a grade, TEXT for a text alone.
QString NotenGruppeErsatz(const QString& AFachKZ, const QString& ANote);
