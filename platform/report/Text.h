#pragma once
// Texts of report objects: runs of one format parsed from the simple markup (<b>, <i>, <u>), the
// bracket expressions filled from a lookup, and the layout shared by measuring and painting, so a text
// breaks into the same lines in the preview, the PDF and on paper.

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>
#include <utility>

#include "platform/report/Template.h"

class QPainter;

namespace report {

// Long words such as "DNotenBerechnungsmethode" or "Schüler-Stammdaten" may break where a reader
// expects it: before an inner capital and after "-", "_", "/" or ".", not anywhere. Wrapped texts get a
// zero-width space at those places; it shows nothing.
QString withBreakPlaces(const QString& text);

struct TextRun {
  QString text;
  bool bold = false;
  bool italic = false;
  bool underline = false;

  bool sameFormat(const TextRun& o) const { return bold == o.bold && italic == o.italic && underline == o.underline; }
  bool operator==(const TextRun&) const = default;
};
using TextRuns = QList<TextRun>;

// Splits text at <b>, </b>, <i>, </i>, <u>, </u> (any case); every other "<" is text.
TextRuns parseMarkup(const QString& text);
QString plainText(const TextRuns& runs);

// The page number and the page count stand in prepared texts as these marks until the pages are
// numbered.
inline constexpr QChar kPageMark = QChar(0xE000);
inline constexpr QChar kTotalPagesMark = QChar(0xE001);
// The same within the one report of several appended ones that the page belongs to.
inline constexpr QChar kReportPageMark = QChar(0xE002);
inline constexpr QChar kReportPagesMark = QChar(0xE003);
bool hasPageMarks(const QString& text);

// Answers an expression's group (empty for a plain name) and name; nothing when it is unknown.
using Lookup = std::function<std::optional<QString>(const QString& group, const QString& name)>;

// Replaces every [expression]: [PAGE#], [TOTALPAGES#], [REPORTPAGE#] and [REPORTPAGES#] (any case) by
// their marks, the rest through
// lookup; an unknown expression and a "[" without "]" stay as they are. Values are never expanded again.
// Quoted texts before or after the name join it to its neighbours and are left out with an empty value:
// [Ort ", den "][Datum] gives "Ort, den Datum", or only "Datum" without a place.
QString expand(const QString& text, const Lookup& lookup);
// Replaces the marks by the numbers; without report numbers the report's are the whole ones.
QString fillPageMarks(const QString& text, int page, int totalPages, int reportPage = -1, int reportPages = -1);

// Height in mm that the runs need in a box of widthMm with the style (padding included).
double textHeight(const TextRuns& runs, const Style& style, double widthMm);
// Splits the runs after the last whole line that fits into heightMm (padding included) of a box of
// widthMm; the first part is empty when not even one line fits. Line breaks "\r\n" become "\n".
std::pair<TextRuns, TextRuns> splitToHeight(const TextRuns& runs, const Style& style, double widthMm, double heightMm);
// Paints the runs into rect (mm) with the style's font, colour, alignment and padding, clipped to rect.
void paintText(QPainter& painter, const QRectF& rect, const TextRuns& runs, const Style& style);

}  // namespace report
