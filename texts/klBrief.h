#pragma once
// The letter data: sender, recipient and particulars of a letter, answered to the merge fields of the
// source "brief". One instance, klBrief, for the whole run.

#include <QDate>
#include <QString>

namespace db {
class Dataset;
}
class TKLSchule;
class TKLSchueler;

class TKLBrief {
 public:
  TKLBrief() = default;

  QDate Datum;  // none: the date of the day the letter is printed
  QString Versandart;
  QString Kopfzeile1, Kopfzeile2, Kopfzeile3;
  QString Postanschrift;  // the whole recipient block; built from the parts when empty
  QString AbsenderPLZ, AbsenderOrt, AbsenderStrasse, AbsenderHausNr, AbsenderTelefon, AbsenderFax, AbsenderEMail,
      AbsenderInternet;
  QString AbsenderAdresszeile;
  QString EMPFAnrede, EMPFName1, EMPFName2, EMPFName3, EMPFStrasse, EMPFHausNr, EMPFStaat, EMPFPLZ, EMPFOrt,
      EMPFTelefon, EMPFFax, EMPFEMail, EMPFInternet;
  QString EMPFName, EMPFVorname, EMPFGeschlecht;
  QString EMPFTitel, EMPFOrtsteil;
  QDate EMPFGeburtsdatum;  // null: none
  QString AbsenderName1, AbsenderName2;
  QString Bearbeiter, IhrZeichen, MeinZeichen, Betreff;
  QString Briefanrede, Grussformel;

  void Clear();
  // The text of one letter field (names compared exactly); a name it does not know gives AOldText.
  QString GetFieldText(const QString& AFieldName, const QString& AOldText) const;
  // The recipient block: salutation and name lines, the street line (unless a line holds "Postfach"),
  // and country, postcode and place.
  QString EMPFAdressblock() const;
  // Clears, then takes the recipient from the current row of an open dataset (columns it lacks stay empty).
  void KLDatenFromDB(const db::Dataset* ADataSet);
  // The sender from the school record; the recipient from the pupil's first guardian (the pupil's
  // family and address when no guardian is entered). Called before a letter is merged for a pupil.
  void KLDatenFromSchule(const TKLSchule& ASchule);
  void KLDatenFromSchueler(const TKLSchueler& ASchueler);
  // The sender's address block: school lines, street and house number, postcode and place.
  QString AbsenderAdressblock() const;
};

extern TKLBrief* klBrief;
