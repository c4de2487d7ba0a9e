#pragma once
// The print preview of one note of a pupil, from the report template "FR3_Dokument_Notiz".

#include <QString>

// Shows the note aDID with its pupil in the print preview; a note without a stored pupil, or an
// unknown one, shows "Keine zur Auswahl passenden Daten vorhanden.".
void NotizDrucken(int aDID);

