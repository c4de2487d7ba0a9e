#pragma once
// The value of one merge or fill-in field of a report-card form for one pupil: the school, the
// pupil, the report card and grades, the print selection and the general values (date, program,
// data file). Shared by the report-card preview and the word processor.

#include "platform/wp/Document.h"
#include <QDate>
#include <QString>

#include "platform/sys/Clock.h"

struct TWPTMergeKontext {
  int SID = 0;  // the pupil whose grades are read
  int SJ = 0;   // school year (start year)
  int HJ = 0;   // half-year; 3 stands for both
  QDate Heute = sys::today();
  // The word processor's rules: letter fields, staff fields keep their text, grades as words by the
  // grade collection's switch, averages always as figures, month and weekday as names.
  bool Textverarbeitung = false;
};

// What the editors show in an empty merge field, so that a line stands about as wide as it prints: the
// school's own data for its fields, the field's name for the others.
wp::Document::FieldPreview WPTFeldvorschau();

// The field's new text; AOldText for "Feld" and for names that school, pupil or report card do not know.
QString WPTPreviewFeldwert(const QString& AName, const QString& AOldText, const TWPTMergeKontext& AKontext);

// A report-card form shows the subjects the school chose (starred in the subject list), in the list's
// order: in the form's tables the cells of a subject it did not star, and under which no entry of
// half-year AHJ of school year ASJ stands, go together with the label cells before them; the subjects
// kept take the first places in the list's order, and rows left empty go. Without any starred subject,
// and in tables not laid out as rows of label and value cells, nothing changes. Returns the number of
// subjects taken out.
int WPTGewaehlteFaecher(wp::Document& ADoc, int ASJ, int AHJ);
