#pragma once
// School-year arithmetic, the year level of a class name, display words of codes and the mappings that
// turn values of imported pupil files (CSV/TXT, dBase, the XML export and the database of the
// school-administration program DaNiS) into the program's own codes. The mappings are defined here
// and nowhere else. Every routine only reads; none writes, raises or shows anything.
//
// The school, pupil and report-card objects of the same module are declared in klSchuleSchule.h,
// klSchuleSchueler.h and klSchuleZeugnis.h; this header brings them all in.

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include "core/KLKlassen.h"
#include "school/klSchuleSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleZeugnis.h"

// ---- School years ("2020/2021", 1 August to 31 July) and half-years (1: August-January, 2: February-July)

// The first four characters as a whole number; 0 when they are none.
int SchuljahrToJahr(const QString& ASchuljahr);
// 2020 -> "2020/2021".
QString JahrToSchuljahr(int AJahr);
// Start year of the school year that holds the half-year before AHalbjahr of school year AJahr.
int GetVorherigesHJJahr(int AJahr, int AHalbjahr);
int GetVorherigesHJ(int AHalbjahr);
// AJahr - calendar year of ADatum + 1; 0 for no date.
int SchulbesuchsjahrVonDatum(int AJahr, const QDate& ADatum);
int SchulbesuchsjahrVonJahr(int AJahr, int AEinschuljahr);
// AStrings := the school years from AVon to ABis; with AAktuell also the one starting in today's
// calendar year when it is not there yet (in January 2021 that is "2021/2022").
void SchuljahreToStrings(QStringList& AStrings, int AVon, int ABis, bool AAktuell);
// 1 August of the year; no date when the text is no valid year.
QDate JahrToSchuljahrBeginn(const QString& AJahr);

// ---- Display words

// "Er/Sie": the part before the "/" for gender M, the part after it for W (any case), else the whole text.
QString GeschlechtTextMW(const QString& AText, const QString& AGeschlecht);
// Text of a leaving-certificate code in selection list ABSCHLUSS; the code when the list has none.
QString AbschlussBezeichnung(const QString& AAbschluss);
QString SchulformToSchulzweig(const QString& ASchulform);
// Name of a federal-state code (exact case); empty for an unknown code.
QString BundeslandName(const QString& ABundesland);
// Word for a guardian category code ("V" -> "Vater"); "Sonstige" for other codes, empty for none.
QString EBKategorieText(const QString& AKategorie);
// Letter salutation word: "Herr" -> "geehrter Herr", "Frau" -> "geehrte Frau", else "geehrte(r) Frau/Herr".
QString AnredeToGeehrt(const QString& AAnrede);

// Text of code ACode in selection list AListe of the settings store; ACode when the list does not
// hold it or no data file is open.
QString AuswahlText(const QString& AListe, const QString& ACode);

// ---- Import mappings

// The codes of the open file's list KONFESSION; empty without a file.
QStringList KonfessionCodes();
// Religion text of CSV/TXT and dBase pupil files; a code of ACodes (any case) gives that code.
QString ReligionToKZ(const QString& AText, const QStringList& ACodes = {});
// Religion field of dBase pupil files.
QString DBFReligionToKZ(const QString& AText);
// Maps the nationality of every import to the state list's code: a code or a state's name of the list
// (any case) gives the code ("deutschland" -> "DE"), as do older codes and adjectives ("D", "DEU",
// "I", "türkisch"); other texts stay as they are, trimmed. Reads the list of the open file once (the
// default list without one), so a reader keeps one object for all its rows.
class TKLStaaten {
 public:
  TKLStaaten();
  QString KZ(const QString& AText) const;

 private:
  QHash<QString, QString> FKZ;  // upper-case code or name -> code
};
// One nationality through a fresh TKLStaaten.
QString StaatToKZ(const QString& AText);
// School-form number of dBase pupil files.
QString DBFSchulformToKZ(const QString& AText);
// Language numbers of dBase pupil files, also lists such as "11,13".
QString DBFFremdspracheToKZ(const QString& AText);
QString DaNiSGeschlechtToKZ(const QString& AText);
QString DaNiSReligionToKZ(const QString& AText);
// DaNiS school-form number (-1 when missing); unknown numbers give the school's first school form.
QString DaNiSSchulformToKZ(int AKennzahl);
QString DaNiSAbschlussToKZ(const QString& AText);
QString DaNiSSchulempfehlungToKZ(const QString& AText);
