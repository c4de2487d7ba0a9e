#pragma once
// The grade collection: every grade and report-card text of a pupil per school year, half-year and
// subject (table Notensammlung), and the subject list of the data file (table Faecher). One
// program-wide instance, klNotensammlung; every window reads and writes grades only through it.
//
// A grade is kept as the text the teacher entered ("2+", "09", "NE"); its level is always derived
// from that text. Averages are held as exact fractions (sum of levels / number of grades) and only
// turned into text by one formatting routine, so 13/5 cut to one decimal is "2,6" and not the "2,5"
// of a binary floating-point neighbour.
//
// Entries are addressed by (school year as start year, half-year, pupil id, subject key); the key is
// compared as stored. There is one entry per key: a file that holds several gets them merged when it
// opens, and a save to a key that still has several is refused and merges them. Loops over several
// rows run on QYAuswahl, single lookups and writes on QY, so a lookup may be called while a loop walks
// QYAuswahl, but nothing that uses QYAuswahl may.

#include <QDate>
#include <QHash>
#include <QSet>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/KLStores.h"
#include "platform/db/Query.h"

class QWidget;

// Origin of the last write of an entry (column Art).
inline constexpr int NotenartDialog = 0;
inline constexpr int NotenartNote = 10;  // the grade grid
inline constexpr int NotenartText = 20;  // the text page

// Passing this as the empty item of FaecherToStrings adds no empty item.
inline const QString KeineLeerzeile = QStringLiteral("<Keine Leerzeile>");

class TKLFach {
 public:
  bool M = false;
  int ID = -1;
  QString Name;
  QString Bezeichnung;
  QString Bemerkung;
  QString Gruppe;
  int FeldArt = -1;
  bool MTextfeld = false;
  bool MNotenfeld = false;
  bool MAnkreuzfeld = false;
  bool MEpochalfach = false;
  QString MKurse;
  QString Kursbezeichnungen;

  void Clear();
};

class TKLNote {
 public:
  bool M = false;
  int ID = -1;
  int SJ = -1;
  int HJ = -1;
  int Zeugnis_ID = -1;
  int Schueler_ID = -1;
  int Fach_ID = -1;
  int Art = 0;
  QString Typ;
  QString Note;
  int Note_I = 0;
  double Note_N = 0;
  QString Text;
  QString FachKZ;
  QString FachName;
  QString Kurs;
  QString Anmerkung;
  int Wertung = 0;
  QString Gruppe;
  int Block = 0;
  QString Bemerkung;
  QString Lehrer;
  QDate Datum;

  void Clear();
};

// An average as an exact fraction of grade levels. Empty when no grade counted; an average of 0 points
// is not empty.
struct TKLDNote {
  qint64 Summe = 0;
  qint64 Anzahl = 0;

  bool isEmpty() const { return Anzahl <= 0; }
  // Adds one grade of the given level in the given course (the level rule of all averages); a level
  // below 0 (NoteZaehlstufe of no grade) does not count.
  void add(int ANotenstufe, const QString& AKurs, int ANotenformat);
};

// ---- grade scale (read the grade format of klNotensammlung; format 1 while there is none)

// The level of a grade text: its first character (two with format 2) after "+", "-" and "*" are
// removed; 0 when that is no number.
int NoteToNotenstufe(const QString& ANote);
// The level a value counts with in every average and distribution: grades 1 to 6 with or without
// "+"/"-" and the grade words (format 0 and 1), points 0 to 15 (format 2); -1 for an abbreviation, an
// empty cell and anything else. Exactly what the grade check takes as a grade of the format.
int NoteZaehlstufe(const QString& ANote, int ANotenformat);
// The display form: "+" and "-" dropped; with AInWorten grades 1 to 6 as words ("sehr gut"), with
// format 2 points 1 to 15 with two digits, with AKuerzelAufloesen abbreviations of list NKZ as their text
// (looked up by NotenkuerzelSuchen).
QString NoteToAnzeigeText(const QString& ANote, bool AInWorten, bool AKuerzelAufloesen);
// The entry of selection list NKZ for a grade abbreviation, its case ignored (the exact spelling
// preferred): ACode := its code as the list spells it, AText := its text (the code when the list keeps
// none). False, with both left alone, when the list has no such entry or no file is open.
bool NotenkuerzelSuchen(const QString& AKuerzel, QString* ACode, QString* AText);
// The behaviour grade for a text of the standard phrases: kind 1 "1".."5", 2 "a".."e", 3 "A".."E";
// empty for kind 0, another kind or a text without a phrase.
QString VerhaltenTextToStufe(const QString& AText, int AArt);
// The report-card merge variables of the group averages with their group codes, the same in report
// templates and word-processor forms: D1 and PFWPF are the compulsory subjects (groups PF and WPF), D2
// and DEMAEN the average of DE, MA and EN.
struct TKLDNoteVariable {
  const char* Name;
  const char* Gruppe;
};
const QList<TKLDNoteVariable>& NotendurchschnittVariablen();
// Formats the decimal value written in ADNote (as "2.38" or "2,38") exactly; empty for 0 or no number.
QString FormatDNoteText(const QString& ADNote, int AStellen, int ABerechnungsmethode);

class TKLNotensammlung : public TKLStore {
 public:
  TKLNotensammlung();
  ~TKLNotensammlung() override;

  db::Query QY;         // single-row lookups and all writes
  db::Query QYAuswahl;  // loops over several rows

  int ASammlungID = -1;
  int ASJ = 0;  // current school year (start year) and half-year of the open file
  int AHJ = 0;
  int ASID = -1;
  QString AKategorie;
  int ANoteID = 0;
  TKLNote ANote;  // work entry of ReadANote and AddANote
  TKLFach AFach;  // the subject of the last SetAFach, GetFachBezeichnung or GetFachGruppe

  int Notenformat = 1;               // 0 or 1: grades 1 to 6; 2: points 00 to 15
  int DNotenFormat = 1;              // decimals of averages
  int DNotenBerechnungsmethode = 1;  // 0 rounds, 1 cuts off
  bool NotenAlsText = false;         // grades as words in the composed grade list
  bool DNotenAlsText = false;        // averages as words (read by printing)

  // Why the last AddANote or FachUmbenennen wrote nothing, as a German sentence for the caller to show.
  QString Fehlertext;

  // ---- the data file's open and close
  bool Setup() override;
  void Closed() override;
  void ReadSettings() override;
  void FillDefaults() override;
  void SchoolYearSet(int ASJ, int AHJ) override;

  // ---- entries
  void Clear();
  // The id of the one entry of that key; -1 for none or several.
  int GetNoteID(int ASJ, int AHJ, int ASchueler_ID, const QString& AFachKZ);
  // Loads the entry into ANote (all columns the writers keep) and answers its id, -1 without entry
  // (ANote then holds the key and cleared values). ANote.ID stays -1 either way.
  int ReadANote(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // Writes ANote: updates the entry of its key or inserts one; an existing entry whose grade, course,
  // text and note are all empty is removed. Note_N is derived from the grade. 1 when written; 0 when
  // refused (incomplete key; several entries under the key, which are merged then for the next try) or
  // failed, with the reason in Fehlertext.
  int AddANote();
  // Deletes the entry; with AIFEmpty only when grade, text, course and note hold empty text.
  int DeleteEintragID(qint64 AEintragID, bool AIFEmpty);
  // Deletes the entries matching the given parts of the key (0 or empty: any).
  int DeleteNoten(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  int DeleteAll();
  // Opens the dialog for ANote (load it with ReadANote first): the text dialog for a text entry or a
  // subject of group TEXT, the grade dialog otherwise. True when the entry was written; callers refresh
  // their view either way. The dialog is centred on AParent, else on the main window.
  bool DLGANoteEdit(QWidget* AParent = nullptr);
  int CountNoten(int ASJ, int AHJ, const QString& ASchulform, int AStufe, const QString& AKlasse);

  // ---- getters: the column of the first matching entry, empty without one
  QString GetNoteStr(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  QString GetNoteText(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  QString GetNoteFachName(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  QString GetNoteKurs(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  QString GetNoteAnmerkung(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // The grade as a whole number; 0 when it is none ("2+", "NE").
  int GetNoteInt(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // For an absence key (FTG, FST, VSP or their unexcused part FTGUE, FSTUE, VSPUE): "versäumt x, davon
  // unentschuldigt y" when both are stored and the unexcused count exceeds the total, which no card
  // can print sensibly; empty otherwise, and for any other key.
  QString FehlzeitenWiderspruch(int ASJ, int AHJ, int ASID, const QString& AFachKZ);

  // ---- reading ahead: while a TKLNotenVorrat lives, the entries read ahead answer the getters above
  // and the overview's cell text from memory instead of one query each. Any write on the data file
  // drops them, so a getter never answers older values than the file holds.
  // Reads the entries of pupil ASID in that half-year (ASID < 0: of every pupil) in one query; does
  // nothing while no TKLNotenVorrat lives.
  void Vorladen(int ASJ, int AHJ, int ASID);
  // The same for these pupils: each one's entries for a few, the whole half-year for many.
  void Vorladen(int ASJ, int AHJ, const QList<int>& ASIDs);
  // The subject keys (not NULL) with a grade or a text of these pupils in that half-year, each once,
  // from what was read ahead (read it first); none where that half-year of a pupil was not read.
  QStringList VorgeladeneFaecher(int ASJ, int AHJ, const QList<int>& ASIDs);
  // The text of a grade abbreviation of list NKZ (the abbreviation itself without one); kept like the
  // entries while a TKLNotenVorrat lives.
  QString NotenkuerzelText(const QString& AKuerzel);

  // ---- lists
  // "2020-1" for every half-year with entries (of pupil ASID when >= 0).
  bool ListSIDHJMitNotenToStrings(QStringList& AStrings, int ASID, const QString& ALeerString);
  // The subject keys that have entries in that half-year.
  bool ListHJFaecherToStrings(QStringList& AStrings, int ASJ, int AHJ, const QString& ALeerString);

  // ---- subjects
  // AFach := the subject of that key (any case) or, without a key, of that id; cleared when none.
  void SetAFach(int AFachID, const QString& AFachKZ);
  // The designation of the subject, or the key itself when it has none.
  QString GetFachBezeichnung(const QString& AFachKZ);
  QString GetFachGruppe(const QString& AFachKZ);
  static QString GetFachTBKategorie(const QString& AFachKZ);
  int FaecherAnzahl(const QString& AGruppe);
  // The subject choice: the active subjects (all when none is active) in list order as "DE = Deutsch
  // [PF]", with their ids in AIDs (-1 for the empty item). ALeerString goes on top unless it is
  // KeineLeerzeile. False, with a message, when the list cannot be read; false when there are no subjects.
  bool FaecherToStrings(QStringList& AStrings, QList<int>& AIDs, const QString& ALeerString);
  bool FaecherToStrings(QStringList& AStrings, const QString& ALeerString);
  // Replaces the subject list by a default list resource (lines "key;designation;kinds;group;courses")
  // in one transaction. False when nothing was replaced.
  bool FaecherImportFromResTXT(const QString& AResName);
  // Gives a subject a new key in the subject list and in every entry, in one transaction. The number
  // of entries changed; -1 when refused (no key, too long, used by another subject) or failed, with
  // the reason in Fehlertext and nothing changed.
  int FachUmbenennen(const QString& AFachKZAlt, const QString& AFachKZNeu);
  // Why FachUmbenennen would refuse the new key (empty, too long, another subject's or already used in
  // the grade collection); empty when it may be renamed. Asked before the window asks to go on.
  QString FachUmbenennenFehler(const QString& AFachKZAlt, const QString& AFachKZNeu);
  // Runs the rename dialog without a preset subject.
  void DLGFachUmbenennen();
  int FaecherDeleteAll();

  // ---- grade texts and averages
  // Short text of one entry for an overview cell: grade, course, (remark), subject name, text start.
  QString GetNoteTabelleneintragStr(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // The texts of the text subjects with bold headings, separated by ACR.
  QString GetAlleTextfelder(int ASJ, int AHJ, int ASID, const QString& ACR);
  // The grades as lines "<B>name:</B>     - grade -".
  QString GetAlleNotenfelder(int ASJ, int AHJ, int ASID, const QString& ACR);
  // The absence figures entered (days, lessons, late arrivals) as lines "<B>name:</B> figure".
  QString GetAlleFehlzeiten(int ASJ, int AHJ, int ASID, const QString& ACR);
  // Entries outside FEHLZEITEN and DATEN; with ANotenstufe only the grades that count with that level
  // (NoteZaehlstufe: "2", "2+", "gut"), points with the grade they stand for (12 to 10 points: 2).
  int GetNotenAnzahl(int ASJ, int AHJ, int ASID, const QString& ANotenstufe);
  // The exact average over a subject group code ("GS1", "D1", "PF+WPF", a group, empty for all).
  TKLDNote GetNotendurschnitt(int ASJ, int AHJ, int ASID, const QString& AGruppe);
  QString GetNotendurschnittStr(int ASJ, int AHJ, int ASID, const QString& AGruppe, bool AInWorten);
  // The behaviour field of a report card (AFachKZ "AV" or "SV") when it holds no grade: the level
  // letter A..E of the behaviour text (stored under "Arbeitsverhalten" or "Sozialverhalten", else as the
  // text of AFachKZ) when it uses a standard phrase, otherwise the text itself.
  QString GetVerhaltenStr(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // The average of one subject; negative ASJ or AHJ take every school year or half-year, ASID -2 the
  // pupils of the main window's filter, another negative ASID all pupils.
  TKLDNote GetNotendurschnittFach(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  QString GetNotendurschnittFachStr(int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // GetNotendurschnittFach of every subject key with entries, read in one pass. With ASID -2, ASIDs
  // may name the pupils of the main window's filter: while their half-year is read ahead, the
  // averages are taken from memory.
  QHash<QString, TKLDNote> GetNotendurschnitteFaecher(int ASJ, int AHJ, int ASID, const QList<int>* ASIDs = nullptr);
  // The average over the subjects named in AFaecher as "_DE_MA".
  TKLDNote GetDNoteFaecher(int ASJ, int AHJ, int ASID, const QString& AFaecher);
  QString GetDNoteFaecherStr(int ASJ, int AHJ, int ASID, const QString& AFaecher);
  // The averages of a grade sheet: optionally "Ø  " overall, then DGS1/DGS2 for school form "GS",
  // else D1/D2/D3; ACR empty means CR LF.
  QString GetDNotenListe(int ASJ, int AHJ, int ASID, const QString& ASchulform, bool ADGesamt, const QString& ACR);
  // 2 when the grade ANote, a whole grade with or without sign, differs by two or more from the grade of
  // the half-year before ("2+" after "4" is a jump); 0 when either is no such grade ("2 E", "NE").
  int GetZensurensprungKZ(int ASJ, int AHJ, int ASID, const QString& AFachKZ, const QString& ANote);
  // An average as text with the German decimal comma; negative AStellen or method take the defaults.
  QString FormatDNote(const TKLDNote& ADNote, int AStellen = -1, int ABerechnungsmethode = -1) const;
  QString FormatDNote(double aDNote, int AStellen, int ABerechnungsmethode) const;
  // "2,5" -> "Zwei-Komma-Fünf".
  static QString DNoteStrInWorten(const QString& ADNoteStr);

 private:
  // The number of entries under the key, 2 standing for two and more; AID := the first one's id or -1.
  int EintraegeDesSchluessels(int ASJ, int AHJ, int ASID, const QString& AFachKZ, int& AID);
  // Merges several entries under one key (every key, or the key of ASchluessel) into the first one,
  // each column taking the newest value that is not empty (newest by Datum, then by id), in one
  // transaction with one log line. False when it failed; the file is then as it was.
  bool DoppelteEintraegeZusammenfuehren(const TKLNote* ASchluessel = nullptr);
  // Closes QY, sets the statement and the key parameters of one entry.
  void SetKey(db::Query& AQuery, const QString& ASql, int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // The half-year's entries of the absence group (AFehlzeiten) or of the grade groups, in the subject
  // list's order, each made a line by AZeile(subject name, value); empty lines are left out.
  QStringList Feldzeilen(int ASJ, int AHJ, int ASID, bool AFehlzeiten,
                         const std::function<QString(const QString& AName, const QString& AWert)>& AZeile);
  QString FirstText(const QString& AColumn, int ASJ, int AHJ, int ASID, const QString& AFachKZ);
  // The columns of an entry that the getters and the overview read.
  struct Eintrag {
    QString Note, Text, Kurs, Anmerkung, Fachname;
  };
  // Whether the key's half-year and pupil were read ahead (and nothing written since); AEintrag then
  // holds the first entry of the key, or stays empty when there is none.
  bool Vorgeladen(int ASJ, int AHJ, int ASID, const QString& AFachKZ, Eintrag& AEintrag);
  // Whether entries were read ahead and nothing was written since; drops them when something was.
  bool VorratGilt();
  void VorratLeeren();
  friend class TKLNotenVorrat;
  struct VorratSchluessel {
    int SJ, HJ, SID;
    bool operator==(const VorratSchluessel&) const = default;
    friend size_t qHash(const VorratSchluessel& k, size_t seed = 0) { return qHashMulti(seed, k.SJ, k.HJ, k.SID); }
  };
  db::Query FQYVorrat;
  int FVorratTiefe = 0;  // TKLNotenVorrat objects alive
  qint64 FVorratStand = -1;  // the connection's write count when the entries were read
  QSet<QPair<int, int>> FVorratHalbjahre;  // half-years read for every pupil
  QHash<QString, QString> FVorratKuerzel;   // texts of grade abbreviations
  // Adds the level of every row of the open query (columns Note and Kurs), then closes it.
  TKLDNote SumLevels(db::Query& AQuery);
  // The graded entries of a pupil's half-year that averages may take (outside FEHLZEITEN, DATEN, INFO).
  struct Zeile {
    QString FachKZ, Note, Kurs, Gruppe;
  };
  QList<Zeile> DurchschnittZeilen(int ASJ, int AHJ, int ASID);
  // What was read ahead: every row of a half-year and pupil in the order of the key's index (also the
  // second one of a key; a pupil's few rows are searched in turn), and the groups of the subjects that
  // DurchschnittZeilen joins (a key listed twice joins twice).
  struct Roh {
    QString FachKZ;
    Eintrag Werte;
    bool OhneFach = false;  // FachKZ is NULL
  };
  QHash<VorratSchluessel, QList<Roh>> FVorratZeilen;
  QHash<QString, QStringList> FVorratGruppen;
  bool FVorratGruppenGelesen = false;
  void VorratGruppenLesen();
  // The average of those rows over a subject group code.
  TKLDNote Durchschnitt(const QList<Zeile>& AZeilen, const QString& AGruppe) const;
  // Moves the grade table to a TEXT column for the report-card text (files of older versions).
  bool MigrateTextColumn();

  db::Query FQYDurchschnitt;  // one statement for every average of a pupil, prepared once per file
};

// The scope of reading ahead (see TKLNotensammlung::Vorladen); what was read goes when the outermost
// one ends.
class TKLNotenVorrat {
 public:
  TKLNotenVorrat();
  ~TKLNotenVorrat();
  TKLNotenVorrat(const TKLNotenVorrat&) = delete;
  TKLNotenVorrat& operator=(const TKLNotenVorrat&) = delete;
};

extern TKLNotensammlung* klNotensammlung;

// The single-entry dialog of klNotensammlung->ANote over AParent (AText: the text dialog, else the
// grade dialog); true when the entry was written. The grade windows set it: the dialogs use the text
// modules, which lie above this store.
extern std::function<bool(QWidget* AParent, bool AText)> NotensammlungEintragDialog;
