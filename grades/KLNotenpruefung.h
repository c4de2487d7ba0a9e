#pragma once
// The checks of a typed grade-cell value, one per kind: a grade of the school's scale, a count of absence
// days (or hours), a course of the subject. Every window and import that writes such a cell asks these
// and nothing else, so a value refused in the grid is refused in the dialogs and the import as well.

#include <QString>
#include <array>

// What a check says about a value.
struct TKLEingabeUrteil {
  enum Art { Gueltig, Fragen, Ungueltig };
  Art Ergebnis = Gueltig;
  QString Wert;   // the value to store: trimmed, an abbreviation or grade word spelled as the scale spells it
  QString Grund;  // German sentence: why it is refused, or the question to ask
  bool gueltig() const { return Ergebnis == Gueltig; }
};

// The grade words of levels 1 to 6.
extern const std::array<const char*, 6> kNotenworte;

// The kind of value the grade cell of a subject group takes: grades (every teaching group and an
// unknown one), counts (FEHLZEITEN), or free text (TEXT, DATEN, INFO, AKF).
enum class TKLNotenArt { Note, Fehlzeit, Frei };
TKLNotenArt NotenArtDerGruppe(const QString& AGruppe);

// The days a school year has: no count of absence days can be larger.
inline constexpr int kTageSchuljahr = 366;
// More absence days than a school year has lessons on are asked about.
inline constexpr int kUnterrichtstageSchuljahr = 200;
// Absence hours: at most a school year's days of full lessons.
inline constexpr int kStundenSchuljahr = kTageSchuljahr * 12;

// A grade of the scale of the open file's grade format: "1" to "6" with "+" or "-" or a grade word
// ("gut") in format 0 and 1, points 0 to 15 in format 2 (NoteZaehlstufe), or an abbreviation of list
// NKZ; empty is valid.
TKLEingabeUrteil NotePruefen(const QString& ANote);
// A count of subject AFachKZ of group FEHLZEITEN: a whole number from 0 to the days of a school year
// (hours: kStundenSchuljahr); more days than a school year has lessons on are asked about.
TKLEingabeUrteil FehlzeitPruefen(const QString& AWert, const QString& AFachKZ);
// The grade cell of a subject, checked by the kind of its group.
TKLEingabeUrteil NotenfeldPruefen(const QString& AWert, const QString& AFachKZ, const QString& AGruppe);
// A course of a subject whose courses are AKursbezeichnungen ("G,E"): one of them is valid, any other
// is asked about (the list may lack it); empty is valid.
TKLEingabeUrteil KursPruefen(const QString& AKurs, const QString& AFachKZ, const QString& AKursbezeichnungen);

// Shows why the value is refused, or asks with "Nein" as the default. True when it may be stored.
bool EingabeAnnehmen(const TKLEingabeUrteil& AUrteil);
