#pragma once
// Values of the table files of the pupil import (CSV/TXT and dBase), read the same way by both readers.

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>

// A date as such files hold it: "dd.mm.yyyy", "yyyy-mm-dd", "yyyymmdd" (the dBase form) or a year
// alone (1 January); no date when unreadable.
QDate SchuelerImportDatum(const QString& AText);
// A telephone number with "-" in place of each blank.
QString SchuelerImportTelefon(const QString& AText);
// The gender code of a gender word of such files: "M", "W" or "D" for m, w, d, männlich, maennlich,
// weiblich, divers (any case); empty for an empty text; nothing for any other word.
std::optional<QString> SchuelerImportGeschlecht(const QString& AText);
// The gender code of a free-form gender entry of a school-administration table: the words GeschlechtToMW
// reads as "M" or "D", and their female counterparts ("w", "weiblich", "Mädchen", "Frau", "2", ...) as
// "W"; empty for an empty text; nothing for any other text ("X"), which the import refuses rather than
// store the default "W" for it.
std::optional<QString> SchuelerImportGeschlechtFrei(const QString& AText);
// "Unbekannte Angabe "x" im Feld Geschlecht (erwartet: …)." for a word SchuelerImportGeschlecht does not know.
QString SchuelerImportGeschlechtUnbekannt(const QString& AText);
// A "?" in an imported text may stand for a letter its file could not hold (the dBase export writes one
// for every letter outside its code page), and so may "�", which a program puts for each letter of a
// Windows-1252 file it opened as UTF-8: true when AImportiert holds one and differs from AGespeichert
// only there (letter case aside), so the stored text is what the file meant.
bool FragezeichenPasst(const QString& AImportiert, const QString& AGespeichert);
// The text holds "?" or "�", a sign for a letter that may have been lost.
bool HatVerloreneBuchstaben(const QString& AText);
// Why such a sign in AText stands for a letter: the reason as the preview and the report give it.
QString VerlorenGrund(const QString& AText);

// The columns of ABekannt (each "Name" or "Name;Synonym;..."; their order is the list's) that come
// closest to a column name the import does not know, closest first, at most AHoechstens: the longest
// run of letters both share, reading "EB1"/"EB2" as "Erziehungsberechtigte(r) 1/2" and "SNR" as
// "Schülernummer", so that "Erziehungsberechtigter" finds EB1Anrede, EB1Name, EB1Vorname. Names sharing
// fewer than four letters in a row are none.
QStringList AehnlicheSpalten(const QString& AUnbekannt, const QStringList& ABekannt, int AHoechstens = 6);
// The message on columns of a file the import does not read: each with the known ones closest to it,
// then every column the import knows (when ABekannt names them).
QString UngeleseneSpaltenText(const QStringList& AUngelesen, const QStringList& ABekannt);

// The fields of one dBase record whose values may have been cut by their fixed length, with the
// table's text encoding: the staging keeps them per row (column "Feldlaengen", "850;EMail=40"), so
// that the transfer keeps a stored value where the file holds only what its field could take.
struct TDbaseFelder {
  QString Kodierung;  // "850", "1252" or "UTF8"
  QHash<QString, int> Laengen;  // staging column -> field length in bytes

  static TDbaseFelder Lesen(const QString& AText);
  QString Text() const;
  // What the field of AColumn holds of AText written there (cut to its bytes, blanks trimmed, a letter the
  // code page lacks as "?"); null when AColumn is no such field or the field holds AText whole.
  QString Schnitt(const QString& AColumn, const QString& AText) const;
};
