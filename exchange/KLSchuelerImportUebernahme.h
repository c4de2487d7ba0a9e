#pragma once
// The transfer of staged pupils into table Schueler of the open data file, without widgets. A pupil
// with the same name, first name and birth date (any letter case) is updated, every other row becomes
// a new pupil, unless it is locked: then the row is refused. A "?" that stands for a lost letter finds
// the pupil whose name differs only there and never replaces a stored letter; a name or value that is
// what a dBase field of fixed length holds of the stored one finds that pupil and never replaces it, nor
// does a value that differs only by "-" for its blanks. A value shortened otherwise is a change. Only staged values that are not empty reach
// the pupil: what the source does not carry, the mark M and flags such as MLock stay as the pupil had them. All rows of one run are written in
// one transaction; afterwards the rows taken over are unmarked and flagged as imported.

#include <QDate>
#include <QHash>
#include <QList>
#include <QStringList>
#include <functional>

#include "exchange/KLSchuelerImportStaging.h"

// Stored pupils by birth date, to find the one a name with "?" for a lost letter stands for.
class TFragezeichenSuche {
 public:
  // Every pupil of the file; false when they cannot be read.
  bool Lesen(db::Connection& ADaten);
  void Merken(qint64 AID, const QString& AName, const QString& AVorname, const QDate& AGeburt);
  // The first pupil (lowest ID) of that birth date whose name and first name differ from these only
  // where these hold "?" (FragezeichenPasst), at least one of them doing so; -1 when none. AGespeichert
  // receives "Name, Vorname" as stored.
  qint64 Suchen(const QString& AName, const QString& AVorname, const QDate& AGeburt, QString* AGespeichert = nullptr) const;
  // The pupils of that birth date whose stored name and first name APasst accepts, lowest ID first.
  QList<qint64> Passende(const QDate& AGeburt, const std::function<bool(const QString&, const QString&)>& APasst) const;

 private:
  struct Eintrag {
    qint64 id;
    QString name, vorname;
  };
  QHash<QDate, QList<Eintrag>> FNachGeburt;
};

struct TSchuelerImportErgebnis {
  int Eingefuegt = 0;
  int Aktualisiert = 0;  // found and changed
  int Unveraendert = 0;  // found, and the file held nothing new for them
  QList<TSchuelerImportAblehnung> Abgelehnt;
  // New pupils ("Name, Vorname") whose source gave no gender: they were stored with the default.
  QStringList GeschlechtAngenommen;
  // Why the run took nothing over at all (no file, a full disk), said once instead of per row.
  QString Grund;
  // Per pupil found and field: what changed ("Name, Vorname: Strasse "alt" → "neu""), and what stayed
  // as stored though the file held another value, with the reason.
  QStringList Geaendert;
  QStringList Behalten;
  // Texts longer than their column, cut to it: "Name, Vorname: Ort auf 80 Zeichen gekürzt, …".
  QStringList Gekuerzt;
  // The rows the reader refused before the preview, so that the summary and the report name them too.
  QList<TSchuelerImportAblehnung> BeimLesenAbgelehnt;
  // The year levels (1 to 13) of the pupils taken over, ascending, each once.
  QList<int> Stufen;
  int Uebernommen() const { return Eingefuegt + Aktualisiert + Unveraendert; }
};

// Takes the staged rows with these IDs over, in that order. Refused rows (already taken over, no name,
// first name or birth date, a locked pupil, a failed save) stay in the staging table as they were.
// Nothing is written when no data file is open, it is read-only, or the transaction cannot be committed
// (then every row counts as refused, with the reason). AStop, tested after every row, ends the run early; the rows
// done so far are kept.
TSchuelerImportErgebnis SchuelerImportUebernehmen(TSchuelerImportStaging& AStaging, const QList<qint64>& AIDs,
                                                  const std::function<bool()>& AStop = {});

// The text of the result for the user: numbers of new, updated and refused pupils with the reasons
// (the first ones, when there are many), and every pupil whose gender was assumed.
QString SchuelerImportErgebnisText(const TSchuelerImportErgebnis& AErgebnis);
// The whole report of a take-over into a file with pupils: the result, every value changed (old → new)
// and every value kept with its reason, every refusal. Empty when nothing was changed, kept or refused.
QString SchuelerImportBerichtText(const TSchuelerImportErgebnis& AErgebnis);
