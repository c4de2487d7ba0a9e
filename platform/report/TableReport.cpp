/*
 * Turns a TableSpec into a template and installs it on a report. The page header holds the title
 * and the header cells, there is one MasterData band per table row, and the page footer shows the
 * page numbers. Each cell object prints a placeholder such as [R2C1]. The text-value callback set
 * at the end maps those names back to a copy of the table, so cell texts never pass through the
 * template text. Column widths are converted from pixels to mm, and they scale down together with
 * row height and font size when the table is wider than the printable width.
 */
#include "platform/report/TableReport.h"

#include <algorithm>
#include <memory>

namespace report {

namespace {

// 25.4 mm per inch over 96 screen pixels per inch.
constexpr double kMmPerPx = 25.4 / 96;
constexpr double kMargin = 10;      // mm on every side
constexpr double kRowHeight = 5.5;  // mm at full size
constexpr double kFontSize = 9;     // pt at full size

QString cellName(int row, int col) { return QStringLiteral("R%1C%2").arg(row).arg(col); }

}  // namespace

void setTableReport(Report& report, const TableSpec& table) {
  PageDef page;
  page.orientation = table.orientation;
  page.margins = QMarginsF(kMargin, kMargin, kMargin, kMargin);
  const double printable = page.paperSize().width() - 2 * kMargin;
  const int columns = int(table.headers.size());
  QList<double> widths;
  double total = 0;
  for (int c = 0; c < columns; ++c) {
    // A width below 1 px counts as 1, and a missing one as 50 px, about 13.2 mm.
    widths << std::max(1, table.columnWidthsPx.value(c, 50)) * kMmPerPx;
    total += widths.last();
  }
  // Example: A4 portrait leaves 190 mm. Twenty 50 px columns are about 264.6 mm, so scale is about
  // 0.718, rows are 3.95 mm and the font is 6.5 pt. The floors of 3 mm and 5 pt take over below a
  // scale of about 0.55.
  const double scale = total > printable ? printable / total : 1.0;
  const double rowHeight = std::max(3.0, kRowHeight * scale);
  Style cellStyle;
  cellStyle.fontSize = std::max(5.0, kFontSize * scale);
  cellStyle.frame = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
  cellStyle.frameWidth = 0.25;
  cellStyle.wordWrap = false;

  // Lays the columns side by side from x 0 at their scaled widths. Each object gets a copy of the
  // shared cell style that styleOf then adjusts per column. Row -1 marks the header cells, so
  // their names are R-1C0, R-1C1 and so on.
  const auto cells = [&](BandDef& band, int row, const auto& styleOf) {
    double x = 0;
    for (int c = 0; c < columns; ++c) {
      ObjectDef o;
      o.rect = QRectF(x, 0, widths[c] * scale, rowHeight);
      o.text = QLatin1Char('[') + cellName(row, c) + QLatin1Char(']');
      o.style = cellStyle;
      styleOf(c, o.style);
      band.objects << o;
      x += widths[c] * scale;
    }
  };

  BandDef header;
  header.type = BandType::PageHeader;
  header.name = QStringLiteral("Kopf");
  header.height = 9 + rowHeight;
  ObjectDef title;
  title.rect = QRectF(0, 0, printable, 7);
  title.text = QStringLiteral("[Titel]");
  title.style.fontSize = 12;
  title.style.bold = true;
  title.style.wordWrap = false;
  header.objects << title;
  BandDef headerRow;
  cells(headerRow, -1, [](int, Style& s) {
    s.bold = true;
    s.align = Qt::AlignHCenter | Qt::AlignVCenter;
    s.fill = QColor(0xE0, 0xE0, 0xE0);
  });
  // Shifts the header cells 9 mm down, below the 7 mm title, which is why the header band is 9 +
  // rowHeight high.
  for (ObjectDef& o : headerRow.objects) {
    o.rect.translate(0, 9);
    header.objects << o;
  }
  page.bands << header;

  for (int r = 0; r < table.rows.size(); ++r) {
    BandDef band;
    band.type = BandType::MasterData;
    band.name = QStringLiteral("Zeile%1").arg(r);
    band.height = rowHeight;
    const QList<TableCell>& row = table.rows[r];
    cells(band, r, [&row](int c, Style& s) {
      // A row with fewer cells than headers gets a default TableCell: empty text, no fill, not
      // bold, centred.
      const TableCell cell = row.value(c);
      s.fill = cell.fill;
      s.bold = cell.bold;
      s.align = cell.align | Qt::AlignVCenter;
    });
    page.bands << band;
  }

  BandDef footer;
  footer.type = BandType::PageFooter;
  footer.name = QStringLiteral("Fuss");
  footer.height = 6;
  ObjectDef number;
  number.rect = QRectF(0, 1, printable, 5);
  number.text = QStringLiteral("[PAGE#]/[TOTALPAGES#]");
  number.style.fontSize = 8;
  number.style.align = Qt::AlignRight | Qt::AlignTop;
  footer.objects << number;
  page.bands << footer;

  Template t;
  t.name = table.title;
  t.pages << page;
  report.setTemplate(t);

  // The texts come from the table itself, so nothing in a cell is read as an expression.
  auto data = std::make_shared<TableSpec>(table);
  // Parses names of the form R<row>C<col>, for example "R3C2" gives row 3 and col 2, and "R-1C0"
  // gives the first header. Indices past the table give empty strings through value(). A name
  // without C or with non-numeric parts returns nullopt, as does any name in a group.
  report.setTextValue([data](const QString& group, const QString& name, const Scope&) -> std::optional<QString> {
    if (!group.isEmpty()) return std::nullopt;
    if (name == QLatin1String("Titel")) return data->title;
    if (!name.startsWith(QLatin1Char('R'))) return std::nullopt;
    const qsizetype c = name.indexOf(QLatin1Char('C'));
    bool okRow = false, okCol = false;
    const int row = name.mid(1, c - 1).toInt(&okRow);
    const int col = name.mid(c + 1).toInt(&okCol);
    if (c < 0 || !okRow || !okCol) return std::nullopt;
    if (row < 0) return data->headers.value(col);
    return data->rows.value(row).value(col).text;
  });
}

}  // namespace report
