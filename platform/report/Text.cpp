/*
 * Handles the text of report objects: it parses markup into format runs, expands bracket
 * expressions, fills in page-number marks, and provides one layout that measuring, splitting and
 * painting share. layoutRuns joins the runs into one string with format ranges and turns line
 * breaks into line separators. For wrapped text, breakLongWords then inserts separators where long
 * words must break, and layLines lays out the lines in hundredths of a millimetre. textHeight,
 * splitToHeight and paintText all pass layoutRuns the box width minus twice the padding, so all
 * three see the same lines.
 */
#include "platform/report/Text.h"

#include <QPainter>
#include <QTextLayout>
#include <algorithm>

namespace report {

// Only words of at least 12 characters get marks. A U+200B goes between a lowercase letter and the
// capital after it, and after "-", "_", "/" or "." when a letter or digit follows. For example,
// "Schüler-Stammdaten" (18 characters) gets one mark after the hyphen, while "a-b" stays as it is.
QString withBreakPlaces(const QString& text) {
  constexpr int kLongWord = 12;
  QString out;
  out.reserve(text.size());
  int wordLength = 0;
  for (int i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c.isSpace()) {
      wordLength = 0;
      out += c;
    } else {
      // The length of the word this character belongs to, counted once at its start.
      if (wordLength == 0) {
        int j = i;
        while (j < text.size() && !text[j].isSpace()) ++j;
        wordLength = j - i;
      }
      // inner excludes a word's first character, so a capital at the start of a word gets no mark.
      const bool inner = i > 0 && !text[i - 1].isSpace() && wordLength >= kLongWord;
      if (inner && c.isUpper() && text[i - 1].isLower()) out += QChar(0x200B);
      out += c;
      const bool separator = c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('/') || c == QLatin1Char('.');
      // The i + 1 checks keep a separator at the end of a word, as in "Ende.", from getting a
      // mark.
      if (separator && wordLength >= kLongWord && i + 1 < text.size() && text[i + 1].isLetterOrNumber())
        out += QChar(0x200B);
    }
  }
  return out;
}

namespace {

// Texts are laid out in hundredths of a millimetre: fonts get whole pixel sizes that are exact to a
// hundredth of a millimetre, and hinting cannot move the line breaks between screen and paper.
constexpr double kUnitsPerMm = 100.0;

QFont layoutFont(const Style& style) {
  QFont f(style.fontFamily);
  // Converts points to mm (× 25.4 / 72) and then to layout units (× 100). For example, 10 pt ≈
  // 3.528 mm, giving 353 px. The size is never below 1.
  f.setPixelSize(qMax(1, qRound(style.fontSize * 25.4 / 72.0 * kUnitsPerMm)));
  f.setBold(style.bold);
  f.setItalic(style.italic);
  f.setUnderline(style.underline);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

using Formats = QList<QTextLayout::FormatRange>;

double layLines(QTextLayout& layout, const QString& text, const Formats& formats, const Style& style,
                double widthUnits) {
  layout.setText(text);
  layout.setFont(layoutFont(style));
  layout.setFormats(formats);
  // Only the horizontal alignment reaches the layout. Vertical placement is done by paintText.
  QTextOption option(style.align & (Qt::AlignHorizontal_Mask));
  // Breaking anywhere still lets a word longer than the line wrap when it has no marks.
  option.setWrapMode(style.wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  layout.setTextOption(option);
  double y = 0;
  layout.beginLayout();
  // Each line gets the full width, never negative, and sits directly below the previous one, so y
  // ends as the total height.
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(qMax(0.0, widthUnits));
    line.setPosition(QPointF(0, y));
    y += line.height();
  }
  layout.endLayout();
  return y;
}

// Where a long word has to break, it breaks at a place withBreakPlaces marks. The marks themselves
// must not reach the page (they would land in a PDF's text), so the lines are found on the marked text
// and the breaks inside words become line separators of the text that is painted.
void breakLongWords(QString& text, Formats& formats, const Style& style, double widthUnits) {
  const QString marked = withBreakPlaces(text);
  // An unchanged length means there are no marks, so the layout finds every break itself.
  if (marked.size() == text.size()) return;
  QList<int> toMarked;  // position in marked of each character of text, and of its end
  // For example, with a mark inserted at marked index 3, toMarked is [0, 1, 2, 4, 5, …]. The extra
  // last entry maps end positions.
  for (int k = 0; k < marked.size(); ++k)
    if (marked[k] != QChar(0x200B)) toMarked << k;
  toMarked << int(marked.size());
  Formats markedFormats = formats;
  for (auto& f : markedFormats) {
    // The end is mapped before start is overwritten.
    const int end = toMarked[f.start + f.length];
    f.start = toMarked[f.start];
    f.length = end - f.start;
  }
  QTextLayout trial;
  layLines(trial, marked, markedFormats, style, widthUnits);
  QList<int> cuts;  // positions of text before which a line separator goes
  for (int i = 1; i < trial.lineCount(); ++i) {
    const int k = trial.lineAt(i).textStart();
    // lower_bound maps a line start in marked back to text. A line that starts on a mark maps to
    // the next real character.
    const int at = int(std::lower_bound(toMarked.begin(), toMarked.end(), k) - toMarked.begin());
    // Only breaks inside a word need a separator. Breaks after whitespace or an existing separator
    // are found again by the painted layout.
    if (at > 0 && at < text.size() && !text[at - 1].isSpace() && text[at - 1] != QChar::LineSeparator) cuts << at;
  }
  // Inserting from the last cut to the first keeps the earlier positions valid.
  for (qsizetype i = cuts.size() - 1; i >= 0; --i) text.insert(cuts[i], QChar::LineSeparator);
  for (auto& f : formats) {
    const int end = f.start + f.length;
    // A separator inserted at a range's start goes before that character and shifts the start. At
    // the end, only separators strictly before it count. For example, with cuts [5], a range of
    // start 5 and length 3 becomes start 6, length 3.
    const auto before = [&cuts](int pos, bool atPos) {
      return int(std::count_if(cuts.begin(), cuts.end(), [&](int c) { return atPos ? c <= pos : c < pos; }));
    };
    f.start += before(f.start, true);
    f.length = end + before(end, false) - f.start;
  }
}

// Lays the runs out in a box widthUnits wide; returns the height of the lines.
double layoutRuns(QTextLayout& layout, const TextRuns& runs, const Style& style, double widthUnits) {
  QString text;
  Formats formats;
  for (const TextRun& run : runs) {
    QString part = run.text;
    // "\r\n" is replaced first, so it becomes one separator rather than two.
    part.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    part.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout::FormatRange range;
    range.start = int(text.size());
    range.length = int(part.size());
    // Run formats are ORed with the style's flags, so a run can add bold but not remove the
    // style's bold.
    range.format.setFontWeight(style.bold || run.bold ? QFont::Bold : QFont::Normal);
    range.format.setFontItalic(style.italic || run.italic);
    range.format.setFontUnderline(style.underline || run.underline);
    formats.append(range);
    text += part;
  }
  // Only wrapped texts get the extra breaks inside long words.
  if (style.wordWrap) breakLongWords(text, formats, style, widthUnits);
  return layLines(layout, text, formats, style, widthUnits);
}

}  // namespace

// Keeps one counter per format, so tags nest, and a closing tag never takes a counter below 0. A
// tag counts only as "<", an optional "/", one letter b, i or u, and ">". flush() skips empty text
// and merges equal formats, so "<b>a<b>b</b>c</b>d" gives bold "abc" and plain "d".
TextRuns parseMarkup(const QString& text) {
  TextRuns runs;
  TextRun current;
  int bold = 0, italic = 0, underline = 0;
  const auto flush = [&] {
    if (current.text.isEmpty()) return;
    if (!runs.isEmpty() && runs.last().sameFormat(current))
      runs.last().text += current.text;
    else
      runs.append(current);
    current.text.clear();
  };
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('<')) {
      const bool closing = i + 1 < text.size() && text[i + 1] == QLatin1Char('/');
      const qsizetype letter = i + (closing ? 2 : 1);
      if (letter + 1 < text.size() && text[letter + 1] == QLatin1Char('>')) {
        int* depth = nullptr;
        switch (text[letter].toLower().unicode()) {
          case 'b':
            depth = &bold;
            break;
          case 'i':
            depth = &italic;
            break;
          case 'u':
            depth = &underline;
            break;
          default:
            break;
        }
        if (depth) {
          flush();
          *depth = closing ? qMax(0, *depth - 1) : *depth + 1;
          current.bold = bold > 0;
          current.italic = italic > 0;
          current.underline = underline > 0;
          // Moves i onto the ">", and the loop's ++i steps past it.
          i = letter + 1;
          continue;
        }
      }
    }
    current.text += text[i];
  }
  flush();
  return runs;
}

QString plainText(const TextRuns& runs) {
  QString text;
  for (const TextRun& r : runs) text += r.text;
  return text;
}

namespace {

// Splits '"before" name "after"' (either quoted part optional) into its parts.
QString withoutJoins(const QString& expr, QString& before, QString& after) {
  // For example, 'Ort ", den "' gives name "Ort" and after ", den ". A leading quote with no
  // closing quote leaves the text as it is.
  QString name = expr;
  if (name.startsWith(QLatin1Char('"'))) {
    const qsizetype end = name.indexOf(QLatin1Char('"'), 1);
    if (end > 0) {
      before = name.mid(1, end - 1);
      name = name.mid(end + 1).trimmed();
    }
  }
  if (name.size() > 1 && name.endsWith(QLatin1Char('"'))) {
    const qsizetype start = name.lastIndexOf(QLatin1Char('"'), name.size() - 2);
    if (start >= 0) {
      after = name.mid(start + 1, name.size() - start - 2);
      name = name.left(start).trimmed();
    }
  }
  return name;
}

}  // namespace

QString expand(const QString& text, const Lookup& lookup) {
  QString out;
  out.reserve(text.size());
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(QLatin1Char('['), pos);
    // Everything from an "[" that has no "]" after it is copied unchanged, and expansion stops.
    const qsizetype close = open < 0 ? -1 : text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0) {
      out += QStringView(text).mid(pos);
      break;
    }
    out += QStringView(text).mid(pos, open - pos);
    QString before, after;
    // The expression runs to the first "]" after the "[", so brackets do not nest.
    const QString expr = withoutJoins(text.mid(open + 1, close - open - 1), before, after);
    std::optional<QString> value;
    if (expr.compare(QLatin1String("PAGE#"), Qt::CaseInsensitive) == 0) {
      value = QString(kPageMark);
    } else if (expr.compare(QLatin1String("TOTALPAGES#"), Qt::CaseInsensitive) == 0) {
      value = QString(kTotalPagesMark);
    } else if (expr.compare(QLatin1String("REPORTPAGE#"), Qt::CaseInsensitive) == 0) {
      value = QString(kReportPageMark);
    } else if (expr.compare(QLatin1String("REPORTPAGES#"), Qt::CaseInsensitive) == 0) {
      value = QString(kReportPagesMark);
    } else if (lookup) {
      const qsizetype dot = expr.indexOf(QLatin1Char('.'));
      // Splits at the first dot: "Schule.Name" asks lookup("Schule", "Name"), and a name without a
      // dot gets an empty group.
      value = dot < 0 ? lookup(QString(), expr) : lookup(expr.left(dot), expr.mid(dot + 1));
    }
    if (value) {
      // An empty value drops its quoted joins as well. pos moves past "]", so the value is never
      // scanned again.
      if (!value->isEmpty()) out += before + *value + after;
      pos = close + 1;
    } else {
      out += QLatin1Char('[');  // unknown: keep it, and look for the next expression inside it
      pos = open + 1;
    }
  }
  return out;
}

bool hasPageMarks(const QString& text) {
  for (const QChar c : text)
    if (c >= kPageMark && c <= kReportPagesMark) return true;
  return false;
}

QString fillPageMarks(const QString& text, int page, int totalPages, int reportPage, int reportPages) {
  QString out = text;
  out.replace(kPageMark, QString::number(page));
  out.replace(kTotalPagesMark, QString::number(totalPages));
  out.replace(kReportPageMark, QString::number(reportPage < 0 ? page : reportPage));
  out.replace(kReportPagesMark, QString::number(reportPages < 0 ? totalPages : reportPages));
  return out;
}

std::pair<TextRuns, TextRuns> splitToHeight(const TextRuns& runs, const Style& style, double widthMm, double heightMm) {
  TextRuns normal = runs;
  // The positions from the layout count each "\r\n" as one character, so the runs are normalised
  // the same way before they are cut.
  for (TextRun& run : normal) run.text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  QTextLayout layout;
  layoutRuns(layout, normal, style, (widthMm - 2 * style.padding) * kUnitsPerMm);
  const double room = (heightMm - 2 * style.padding) * kUnitsPerMm;
  qsizetype cut = 0;
  for (int i = 0; i < layout.lineCount(); ++i) {
    const QTextLine line = layout.lineAt(i);
    // Half a unit (0.005 mm) of tolerance absorbs rounding. cut ends up as the text end of the
    // last line that fits, or 0 when no line fits.
    if (line.y() + line.height() > room + 0.5) break;
    cut = line.textStart() + line.textLength();
  }
  std::pair<TextRuns, TextRuns> parts;
  qsizetype pos = 0;
  for (const TextRun& run : normal) {
    // The share of this run that lies before cut. For example, with runs "abc" and "def" and a cut
    // of 4, the first part gets "abc" and "d", and the second gets "ef".
    const qsizetype inFirst = qBound(qsizetype(0), cut - pos, run.text.size());
    if (inFirst > 0) parts.first.append({run.text.left(inFirst), run.bold, run.italic, run.underline});
    if (inFirst < run.text.size()) parts.second.append({run.text.mid(inFirst), run.bold, run.italic, run.underline});
    pos += run.text.size();
  }
  return parts;
}

double textHeight(const TextRuns& runs, const Style& style, double widthMm) {
  QTextLayout layout;
  const double units = layoutRuns(layout, runs, style, (widthMm - 2 * style.padding) * kUnitsPerMm);
  // Converts the line height back to mm and adds the padding on both sides.
  return units / kUnitsPerMm + 2 * style.padding;
}

void paintText(QPainter& painter, const QRectF& rect, const TextRuns& runs, const Style& style) {
  if (runs.isEmpty()) return;
  const QRectF inner = rect.adjusted(style.padding, style.padding, -style.padding, -style.padding);
  QTextLayout layout;
  const double height = layoutRuns(layout, runs, style, inner.width() * kUnitsPerMm);
  // free is negative when the text is taller than the box, so bottom or centre alignment moves the
  // text upward into the clip.
  const double free = inner.height() * kUnitsPerMm - height;
  double top = 0;
  if (style.align & Qt::AlignBottom)
    top = free;
  else if (style.align & Qt::AlignVCenter)
    top = free / 2;
  painter.save();
  // The clip is the whole rect, padding included.
  painter.setClipRect(rect, Qt::IntersectClip);
  painter.translate(inner.topLeft());
  // After scaling, one painter unit is one layout unit of 0.01 mm, which matches the pixel sizes
  // set by layoutFont.
  painter.scale(1 / kUnitsPerMm, 1 / kUnitsPerMm);
  painter.setPen(style.color);
  layout.draw(&painter, QPointF(0, top));
  painter.restore();
}

}  // namespace report
