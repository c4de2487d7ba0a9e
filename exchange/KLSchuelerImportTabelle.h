#pragma once
// The transfer of the quick-entry grid into table Schueler, without widgets. A pupil with the same
// name, first name and birth date (any letter case) is updated and keeps its GUID and NV; every other
// row becomes a new pupil with a new GUID. Empty cells leave stored values alone. All rows are written
// in one transaction.

#include <QList>
#include <QStringList>
#include <optional>

#include "exchange/KLSchuelerImportStaging.h"

// The grid's columns.
enum TSchuelerTabelleSpalte {
  stSchulform, stStufe, stKlasse, stName, stVorname, stGeschlecht, stGeburtsdatum, stGeburtsort, stStaat,
  stReligion, stSNR, stStrasse, stPLZ, stOrt, stTelefon, stFax, stEMail, stAnzahl
};

struct TSchuelerTabelleErgebnis {
  int Eingefuegt = 0;
  int Aktualisiert = 0;
  // Rows with name, first name or gender but not saved (also those of a locked pupil), and why. Rows
  // left out because they lack one of the required cells are not listed.
  QList<TSchuelerImportAblehnung> Fehler;
  int Ausgelassen = 0;  // rows with some text but a required cell missing
  QStringList AusgelasseneZeilen;  // "Zeile 4 (Name, Vorname): Geburtsdatum fehlt", one per such row
};

// The gender code of a grid cell: the words of the file imports, and "Junge" and "Mädchen"; empty for an
// empty cell, nothing for any other text ("1", "J", "+" are refused with their value, not guessed).
std::optional<QString> SchuelerTabelleGeschlecht(const QString& AText);

// The rows (cells by TSchuelerTabelleSpalte, missing cells empty) into the open data file. Nothing is
// written when no file is open or it is read-only.
TSchuelerTabelleErgebnis SchuelerTabelleUebernehmen(const QList<QStringList>& AZeilen);
// "Datenübernahme durchgeführt." with the numbers and the reasons of failed rows.
QString SchuelerTabelleErgebnisText(const TSchuelerTabelleErgebnis& AErgebnis);
