#pragma once
// Values of the table files of the pupil import (CSV/TXT and dBase), read the same way by both readers.

#include <QDate>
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
// "Unbekannte Angabe "x" im Feld Geschlecht (erwartet: …)." for a word SchuelerImportGeschlecht does not know.
QString SchuelerImportGeschlechtUnbekannt(const QString& AText);
// A "?" in an imported text may stand for a letter its file could not hold (the dBase export writes one
// for every letter outside its code page): true when AImportiert holds one and differs from AGespeichert
// only there (letter case aside), so the stored text is what the file meant.
bool FragezeichenPasst(const QString& AImportiert, const QString& AGespeichert);
