#pragma once
// The current school: master data, the current school year and half-year, term dates and the settings
// of the school-career recommendation (SLE). One instance, klSchule, for the whole run; the data-file
// open empties and fills it from the settings store (KLSchuldatenDB.h), the options window and the
// new-file wizard edit it. It answers the merge fields of source "schule".
//
// Dates are QDate; a null date means none (and prints as an empty text).

#include <QDate>
#include <QString>
#include <QStringList>

class TKLSchule {
 public:
  TKLSchule();
  ~TKLSchule() = default;
  TKLSchule(const TKLSchule&) = delete;
  TKLSchule& operator=(const TKLSchule&) = delete;

  QString schulname1, schulname2, schulname3;
  QString strasse, plz, ort, ortsteil;
  QString Telefon, fax, email, internet;
  QString schultraeger;
  QString Landkreis;
  QString bezirksregierung;  // supervisory authority, stored as "Aufsichtsbehörde"
  QString bundesland;        // state code, see BundeslandName
  QString schulformen;       // comma-separated school-form codes; the first is a new pupil's default
  int StufeVon = 1;
  int StufeBis = 13;
  QString Gruppenbezeichnung = QStringLiteral("Klasse");
  QString schulnummer;
  QString Unfallverband, UnfallverbandMitgliedsNr;
  QString LeitungName;
  QString LeitungUnterschrift;
  QString BriefkopfZ1, BriefkopfZ2, BriefkopfZ3;
  qint8 BriefkopfArt = 0;
  QString BriefAdresszeile;
  QString BriefBearbeitet;
  QString BriefUnterschrift;
  QString BriefPostanschrift;  // lines separated by CR LF
  QString KontoInhaber, KontoNr, KontoBLZ, KontoBank;
  QString KontoIBAN, KontoBIC;
  QString Schuljahr;  // "2020/2021"
  int Halbjahr = 1;   // 1 or 2; 3 stands for both halves
  // The current half-year.
  QDate DatErsterSchultagHJ, DatLetzterSchultagHJ;
  QDate DatZeugnisausgabe, DatZeugniskonferenz;
  // Both halves of the school year and further dates; only the legacy school file fills them.
  QDate DatErsterSchultagHJ1, DatLetzterSchultagHJ1, DatErsterSchultagHJ2, DatLetzterSchultagHJ2;
  QDate DatEinschulung;
  QDate DatZeugniskonferenzHJ1, DatZeugnisAusgabeHJ1, DatZeugniskonferenzHJ2, DatZeugnisAusgabeHJ2;
  QDate DatZeugnisausgabeAbgaenger;
  QDate DatSLEKonferenz, DatSLEAusgabe;
  QString Elternsprechtag, Unterrichtsbeginn;  // free text, current half-year
  QString SLESchuleHS, SLESchuleRS, SLESchuleGY, SLESchuleGE;
  // Dates of the recommendation procedure, kept as free text.
  QString SLEDatumHJAusgabe, SLEDatumHJRueckgabe, SLEDatumEMKonferenz, SLEDatumEMAusgabe;
  QString SLEDatumASAusgabe, SLEDatumASAnmeldung, SLEDatumASRueckgabe;
  QString datafile;  // the legacy school file

  // Empties the school data; the letter texts, the year levels, the group word and the current
  // half-year's term dates stay. School year and half-year become today's.
  void Clear();
  // Reads the legacy school file named by datafile (Windows-1252 INI). A missing file, section or key
  // gives the defaults. A non-empty ASchuljahr replaces the file's school year before the term dates
  // of that year are read. Also sets the average settings of klZeugnisnoten. Without AMusterwerte the
  // sample defaults of a missing name or address ("Schulzentrum Musterhausen", "Grundschule", "0000",
  // "Musterhausen") stay empty, so a take-over never stores them as the school's data.
  void LoadData(const QString& ASchuljahr, bool AMusterwerte = true);
  // The text of a school merge field (names without regard to case); AOldText for an unknown name.
  // ACR separates the lines of multi-line values.
  QString GetFieldText(const QString& AFieldName, const QString& AOldText, const QString& ACR) const;
  // AStrings := the year levels StufeVon to StufeBis; returns their count.
  int StufenToSrings(QStringList& AStrings) const;
};

extern TKLSchule* klSchule;

// The year levels a school form spans (the first code of a comma-separated list of school forms; a
// primary school 1 to 4, in BE and BB 1 to 6). False, with AVon and ABis unchanged, for a school form
// without fixed levels.
bool SchulformStufen(const QString& ASchulformen, const QString& ABundesland, int& AVon, int& ABis);

// A text field of the school by the name it is stored under.
struct TSchulText {
  const char* name;
  QString TKLSchule::*field;
};
// The texts of the recommendation settings: section "SLE" of the legacy school file and category "SLE"
// of the settings store both keep them under these names.
inline constexpr TSchulText SLETexte[] = {
    {"SLESchuleHS", &TKLSchule::SLESchuleHS},
    {"SLESchuleRS", &TKLSchule::SLESchuleRS},
    {"SLESchuleGY", &TKLSchule::SLESchuleGY},
    {"SLESchuleGE", &TKLSchule::SLESchuleGE},
    {"SLEDatumHJAusgabe", &TKLSchule::SLEDatumHJAusgabe},
    {"SLEDatumHJRueckgabe", &TKLSchule::SLEDatumHJRueckgabe},
    {"SLEDatumEMKonferenz", &TKLSchule::SLEDatumEMKonferenz},
    {"SLEDatumEMAusgabe", &TKLSchule::SLEDatumEMAusgabe},
    {"SLEDatumASAusgabe", &TKLSchule::SLEDatumASAusgabe},
    {"SLEDatumASAnmeldung", &TKLSchule::SLEDatumASAnmeldung},
    {"SLEDatumASRueckgabe", &TKLSchule::SLEDatumASRueckgabe},
};
