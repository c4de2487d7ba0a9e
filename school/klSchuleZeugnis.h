#pragma once
// The report-card context (school year and half-year a report card is written for, place and dates of
// issue, signature captions) and the average-grade settings of category "Zeugnis". One instance each,
// klZeugnis and klZeugnisnoten, for the whole run. klZeugnis answers the merge fields of source "zeugnis".

#include <QDate>
#include <QString>
#include <functional>

class TKLZeugnis {
 public:
  TKLZeugnis();
  ~TKLZeugnis() = default;
  TKLZeugnis(const TKLZeugnis&) = delete;
  TKLZeugnis& operator=(const TKLZeugnis&) = delete;

  int ZID = 0, SID = 0;
  QString Schulname1, Schulname2, Schulname3;
  QString Schuljahr;  // "2020/2021"
  int Halbjahr = 1;   // 1, 2, or 3 for both
  QString Schulform;
  int Stufe = 0;
  int SNR = 0;
  QString Klasse, Name, Vorname;
  QDate Geburtsdatum;
  QString Geburtsort;
  QString VersetzungsvermerkKZ;  // code of the promotion-remark text module
  QString Schulartempfehlung;    // HS, RS, GY ...
  int Einschuljahr = 0;
  QDate Zugangdatum, Abgangdatum;
  QString Abschluss;
  int FTGE = 0, FTGUE = 0;    // days absent, excused and unexcused
  int FSTE = 0, FSTUE = 0;    // lessons absent, excused and unexcused
  int VSP = 0, VSPUE = 0;     // late arrivals, and of those unexcused
  QString Ausstellungsort;
  QDate Ausstellungsdatum;
  QDate Konferenzdatum;
  QString Unterrichtsbeginn, Elternsprechtag;
  QString UnterschriftKL, UnterschriftSL;

  // IDs and pupil number -1, numbers and dates 0, texts empty, school year and half-year of today.
  void Clear();
  // The text of a report-card merge field; AOldText for an unknown name. ACR is not used.
  QString GetFieldText(const QString& AFieldName, const QString& AOldText, const QString& ACR) const;
};

// The text of a text module by its code, for the merge field "Versetzungsvermerk". Set by the
// text-module store; while it is unset such a field is empty.
extern std::function<QString(const QString& ACode)> ZeugnisTextbausteinVonCode;

class TKLZeugnisnoten {
 public:
  TKLZeugnisnoten() = default;
  ~TKLZeugnisnoten() = default;
  TKLZeugnisnoten(const TKLZeugnisnoten&) = delete;
  TKLZeugnisnoten& operator=(const TKLZeugnisnoten&) = delete;

  int DNotenFormat = 0;              // decimals of an average grade
  int DNotenBerechnungsmethode = 0;  // 0 rounds to those decimals, anything else cuts off

  // An average grade as text, German decimal comma. A negative AStellen or ABerechnungsmethode takes
  // the object's value.
  QString KLFormatDNote(float aDNote, int AStellen, int ABerechnungsmethode) const;
  // "2,5" -> "Zwei-Komma-Fünf".
  static QString KLDNoteStrInWorten(const QString& ADNoteStr);
};

extern TKLZeugnis* klZeugnis;
extern TKLZeugnisnoten* klZeugnisnoten;
