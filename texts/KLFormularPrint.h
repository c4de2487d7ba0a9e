#pragma once
// The built-in lists and the single report card: each routine builds the print query dmData->QYPrint
// over the pupils the main window's grid shows, sets the print-selection values the templates show,
// and hands the open query to the report-template preview with one of the program's templates
// (resources/REPORTS). The query is closed again when the routine ends.
//
// SJ is the school year as its start year, HJ the half-year (1 or 2).

#include <QString>

// Every grade row of the selected pupils, all years, one page per half-year.
void PrintNotensammlungGesamtliste(int SJ, int HJ, const QString& AKlasse, const QString& ADatenfeld,
                                   const QString& AFormular);
// The grade rows of SJ/HJ by subject; inside a subject in the grid's order.
void PrintNotensammlungFaecher(int SJ, int HJ, const QString& AKlasse, const QString& ADatenfeld,
                               const QString& AFormular);
// The grade rows of one subject.
void PrintNotensammlungEinzelfach(int SJ, int HJ, const QString& AKlasse, const QString& AFachKZ,
                                  const QString& AFormular);
// The grade rows of SJ/HJ per pupil: of pupil ASID, or of the selected pupils when ASID is negative.
void PrintNotensammlungSchueler(int SJ, int HJ, int ASID, const QString& AKlasse, const QString& AFormular);
// The subject list.
void PrintFaecherliste();
// The documents and notes of pupil ASID or of the selected pupils, after the filter dialog.
void PrintDokumentenliste(int ASID);
// One pupil's report card from form AFormularID (negative: the general report card from his grade rows).
void PrintZeugnis(int SJ, int HJ, int ASID, int AFormularID);

// Form AFormularID over the pupils that ASql selects (all columns of Schueler and SID): report templates
// in the report-template preview, report-card forms and templates in the word-processor preview, any
// other type ends with "Ungültiger Formulartyp". Without pupils AKeineDaten is shown first, and the
// preview runs nevertheless when ALeerDrucken. A query that fails to open ends the print silently.
void FormularDrucken(const QString& ATitel, int AFormularID, const QString& ASql, const QString& AKeineDaten,
                     bool ALeerDrucken);

