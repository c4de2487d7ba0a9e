#pragma once
// The current pupil: one row of table Schueler held as an object. One instance, klSchueler, for the
// whole run; the loaders of KLSchuldatenDB.h clear and fill it before a report card, letter, list line
// or preview page is produced. It answers the merge fields of source "schueler" (names exact, with case).
//
// Dates are QDate and times QTime; a null value means none. Codes are keys of the selection lists.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>

// The pupil's values, apart so that Clear can reset all of them at once.
struct TKLSchuelerDaten {
  int ID = 0;
  int SNR = 0;  // -1: none
  QString GUID;
  QString PIDCode;
  bool MLocked = false;  // locked against grade entry
  bool MVJ = false;      // of age, addressed directly
  QString Schulform;
  int Stufe = 0;
  QString Geschlecht = QStringLiteral("m");  // "M" or "W"
  QString Name, Vorname;
  QString Klasse, Gruppe;  // "<AB>": left school
  QString Profil;
  int ProfilNr = 0;
  QDate Geburtsdatum;
  QString Geburtsort;
  QString Herkunftsland;
  QString Kreis;
  QString Staat, Staat2;
  QString Religion;
  QString Strasse, PLZ, Ort, Ortsteil;
  QString Telefon, Telefon2, Telefon3, Fax, EMail;
  QString Schulempfehlung, SchulempfehlungTR;
  QString SchulempfehlungEW, SchulempfehlungSW, SchulempfehlungAM, SchulempfehlungKM;
  int Einschuljahr = 0;
  QDate Einschuldatum;
  QString Einschulschule;
  QDate Zugangdatum;
  QString Zugangschule;
  int Zugangstufe = 0;
  QDate Abgangdatum;
  QString Abgangschule;
  int Abgangstufe = 0;
  QString Abschluss;
  bool NV = false;  // not promoted
  QString Berufswunsch;
  QString AusbildungsberufKZ;
  QString Ausbildungsbetrieb;
  QString Wiederholungen;
  QString Relikurs;
  QString Muttersprache;
  QString Fremdsprachen, WPF, WF, AG, FU;  // comma-separated code lists
  QString KursDE, KursMA, KursFS1, KursFS2, KursNW;
  QString Ganztagsangebote;
  QString Klassenlehrer, Betreuer;
  QString Versetzungsvermerk;
  QString Linie, Haltestelle;
  QString EB1Kategorie, EB1Anrede, EB1Vorname, EB1Name, EB1Strasse, EB1Ort, EB1Telefon, EB1Fax, EB1EMail;
  QString EB2Kategorie, EB2Anrede, EB2Vorname, EB2Name, EB2Strasse, EB2Ort, EB2Telefon, EB2Fax, EB2EMail;
  QString Notfallhinweis;
  bool Nichtschwimmer = false, Schulessen = false, Ganztagsschule = false, Fahrschueler = false;
  bool Inklusion = false, Hochbegabt = false, Fotoerlaubnis = false, Impfnachweis = false, Mittagessen = false;
  double Beitrag = 0;  // monthly fee
  QTime Ankommzeit, Abholzeit;
  QString Bemerkung;
};

class TKLSchueler : public TKLSchuelerDaten {
 public:
  TKLSchueler() = default;
  ~TKLSchueler() = default;
  TKLSchueler(const TKLSchueler&) = delete;
  TKLSchueler& operator=(const TKLSchueler&) = delete;

  // Empties every field before a pupil is loaded, the guardians included: ID 0, SNR -1, Geschlecht
  // "M", Zugangdatum today, everything else zero, false or empty.
  void Clear();
  // The text of a pupil merge field; AOldText for an unknown name. ACR separates lines.
  QString GetFieldText(const QString& AFieldName, const QString& AOldText, const QString& ACR) const;
  // SL := the "name=value" lines of section "Ausbildung-" + AusbildungsberufKZ of the INI text AText.
  bool GetLernfelder(QStringList& SL, const QString& AText) const;
};

extern TKLSchueler* klSchueler;

// A class as it goes on paper: the leavers' mark "<AB>" is no class and prints empty.
QString KlasseFuerDruck(const QString& AKlasse);
