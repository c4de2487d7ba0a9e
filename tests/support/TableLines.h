#pragma once
// What a table's lines look like on paper: the document gets a word after everything it holds, its
// first page is rendered, and a column of pixels through the table, beside that word, is searched for
// the lines drawn there.
#include <QImage>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/wp/Document.h"
#include "platform/wp/Output.h"

namespace test {

struct DrawnColumn {
  int first = -1, last = -1;  // the highest and the lowest dark pixel (page pixels), -1 when none
  double bodyTop = 0;         // where the body begins on the page
  double after = 0;           // where the line of the word after the table begins on the page
};

inline DrawnColumn linesAboveTextAfter(wp::Document& doc, double xMm) {
  QTextCursor c(doc.body());
  c.movePosition(QTextCursor::End);
  c.insertText(QStringLiteral("Danach"));
  doc.pageCount();
  const QImage page = wp::renderPage(doc, 0, wp::layoutDpi());
  const QPointF body = doc.partRect(wp::Part::Body, 0).topLeft();
  DrawnColumn out;
  out.bodyTop = body.y();
  out.after = doc.lineRect(doc.body()->lastBlock().position()).top() + body.y();
  const int x = int(body.x() + wp::mmToLayout(xMm));
  for (int y = 0; y < page.height(); ++y)
    if (qGray(page.pixel(x, y)) < 180) (out.first < 0 ? out.first : out.last) = y;
  return out;
}

}  // namespace test
