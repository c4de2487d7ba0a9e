#pragma once
// The report variables of report templates: the value of "[Group.Name]" or "[Name]" from the current
// pupil, school and report-card objects, the grade collection, the print-selection values, the
// program object and the current row of the dataset a report runs over. One function without state
// of its own, shared by every window that prepares report templates.
//
// Groups (compared with case): Schule, Schueler, Zeugnis, Notensammlung, Dokument, Fach, Auswahl;
// anything else is a plain name (Datum, Jahr, Monat, PName, PVersion, PDatei). Names inside
// Zeugnis compare with case, the others without. A name a group does not know gives an empty text;
// a missing column of the row gives an empty text as well.

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

namespace report {
class Report;
}

// A column of the current row; nothing when the row has no such column.
using TKLReportZeile = std::function<std::optional<QVariant>(const QString& AColumn)>;

struct TKLReportWert {
  std::optional<QString> Value;  // nothing: the value the engine has stays
  QString Fehler;                // a failure while reading: the message to show instead of printing
};

// Grades and the overall average in words: by default the print switches of the current print job.
struct TKLReportSchalter {
  bool NotenAlsText;
  bool DNotenAlsText;
};

// The value of AVarName ("Group.Name" or a plain name); AValue is the value the engine has so far.
TKLReportWert ReportVariablenWert(const QString& AVarName, const QString& AValue, const TKLReportZeile& AZeile,
                                  const std::optional<TKLReportSchalter>& ASchalter = std::nullopt);

// Fills the report's values through ReportVariablenWert, the row being the current row of row source
// ASource; a failure stops the report with its message.
void ReportVariablenBinden(report::Report& AReport, const QString& ASource);
