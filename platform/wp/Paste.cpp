#include "platform/wp/Paste.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontMetricsF>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextTable>

#include "platform/image/PictureReader.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

namespace wp {

namespace {

// The names other programs put RTF on the clipboard under.
const QStringList& rtfTypes() {
  static const QStringList types{QStringLiteral("text/rtf"), QStringLiteral("application/rtf"),
                                 QStringLiteral("text/richtext")};
  return types;
}

QByteArray rtfOf(const QMimeData& mime) {
  for (const QString& t : rtfTypes())
    if (mime.hasFormat(t)) {
      const QByteArray data = mime.data(t);
      if (data.trimmed().startsWith("{\\rtf")) return data;
    }
  return {};
}

// The picture's own bytes where the clipboard holds a kind every reader knows, else the picture as PNG;
// empty when there is none the program reads.
QByteArray pictureOf(Document& doc, const QMimeData& mime) {
  for (const char* t : {"image/png", "image/jpeg"}) {
    const QByteArray data = mime.data(QString::fromLatin1(t));
    if (!data.isEmpty() && !doc.budgetedPicture(data).isNull()) return data;
  }
  if (!mime.hasImage()) return {};
  const QImage image = qvariant_cast<QImage>(mime.imageData());
  if (image.isNull() || qint64(image.width()) * image.height() > image::kMaxPicturePixels) return {};
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return doc.budgetedPicture(png).isNull() ? QByteArray() : png;
}

// The tables whose first position lies in [from, to) of the text.
QList<QTextTable*> tablesIn(QTextDocument* text, int from, int to) {
  QList<QTextTable*> out;
  QList<QTextFrame*> frames{text->rootFrame()};
  while (!frames.isEmpty()) {
    QTextFrame* f = frames.takeFirst();
    if (auto* t = qobject_cast<QTextTable*>(f); t && t->firstPosition() >= from && t->firstPosition() < to) out << t;
    frames << f->childFrames();
  }
  return out;
}

// Brings the pasted piece of another document in at the cursor, with its pictures.
void insertPiece(Document& doc, QTextCursor& cursor, const Document& piece) {
  for (const QString& name : piece.imageNames()) doc.setImage(name, piece.imageData(name));
  cursor.insertFragment(QTextDocumentFragment(piece.body()));
}

// The width the longest word of a cell's text takes, in layout pixels.
double widestWord(const QTextTableCell& cell, const QTextDocument* text) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QPaintDevice* device = text->documentLayout()->paintDevice();
  double widest = 0;
  for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
    const QTextBlock block = it.currentBlock();
    if (!block.isValid()) continue;  // a nested table keeps its own widths
    for (auto f = block.begin(); !f.atEnd(); ++f) {
      const QTextFragment frag = f.fragment();
      const QFont font = frag.charFormat().font().resolve(text->defaultFont());
      const QFontMetricsF metrics = device ? QFontMetricsF(font, device) : QFontMetricsF(font);
      for (const QString& word : frag.text().split(space, Qt::SkipEmptyParts))
        widest = qMax(widest, metrics.horizontalAdvance(word));
    }
  }
  return widest;
}

}  // namespace

bool canPaste(const QMimeData& mime) {
  if (mime.hasHtml() || mime.hasText() || mime.hasImage()) return true;
  for (const QString& t : rtfTypes())
    if (mime.hasFormat(t)) return true;
  return mime.hasFormat(QStringLiteral("image/png")) || mime.hasFormat(QStringLiteral("image/jpeg"));
}

bool pasteText(Document& doc, QTextCursor& cursor, const QMimeData& mime, bool plainOnly) {
  if (cursor.isNull()) return false;
  if (plainOnly) {
    if (!mime.hasText() || mime.text().isEmpty()) return false;
    QString t = mime.text();
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QChar::LineSeparator);
    cursor.insertText(t);
    return true;
  }
  Document piece;
  QByteArray picture;
  const QByteArray rtf = mime.hasHtml() ? QByteArray() : rtfOf(mime);
  if (mime.hasHtml()) {
    fromHtml(piece, mime.html());
  } else if (!rtf.isEmpty()) {
    if (!fromRtf(piece, rtf)) return false;
  } else {
    picture = pictureOf(doc, mime);
    if (picture.isEmpty() && (!mime.hasText() || mime.text().isEmpty())) return false;
  }
  cursor.beginEditBlock();
  const int from = cursor.selectionStart();
  if (mime.hasHtml() || !rtf.isEmpty())
    insertPiece(doc, cursor, piece);
  else if (!picture.isEmpty())
    doc.insertImage(cursor, picture);
  else
    cursor.insertText(mime.text());
  cursor.endEditBlock();
  // The text's frames are known only after the edit; the widths join its undo step.
  const QList<QTextTable*> tables = tablesIn(cursor.document(), from, cursor.position());
  if (!tables.isEmpty()) {
    cursor.joinPreviousEditBlock();
    for (QTextTable* table : tables) {
      widenColumnsForWords(doc, table);
      doc.fitTable(table);
    }
    cursor.endEditBlock();
  }
  return true;
}

QList<double> columnsNeeded(const QTextTable* table) {
  if (!table) return {};
  const int columns = table->columns();
  const QTextTableFormat tf = table->format();
  // What a column needs besides its words: the cells' padding and borders.
  QList<double> need(columns, 0);
  for (int r = 0; r < table->rows(); ++r)
    for (int c = 0; c < columns; ++c) {
      const QTextTableCell cell = table->cellAt(r, c);
      if (!cell.isValid() || cell.row() != r || cell.column() != c || cell.columnSpan() != 1) continue;
      const QTextTableCellFormat cf = cell.format().toTableCellFormat();
      const double padding = (cf.hasProperty(QTextFormat::TableCellLeftPadding) ? cf.leftPadding() : tf.cellPadding()) +
                             (cf.hasProperty(QTextFormat::TableCellRightPadding) ? cf.rightPadding() : tf.cellPadding());
      need[c] = qMax(need.at(c), widestWord(cell, table->document()) + padding + 2 * tf.border() + 4);
    }
  return need;
}

bool widenColumnsForWords(const Document& doc, QTextTable* table) {
  if (!table || table->columns() == 0) return false;
  const int columns = table->columns();
  const QTextTableFormat tf = table->format();
  const QList<double> need = columnsNeeded(table);
  QTextCursor at(table->document());
  at.setPosition(table->firstPosition() > 0 ? table->firstPosition() - 1 : 0);
  const double room = mmToLayout(doc.textWidthMm(at));
  // The widths the table asks for, without its layout (which waits for the end of the edit): fixed
  // ones as they are, shares of the table's width, and what is left in equal parts.
  const QTextLength whole = tf.width();
  const double tableWidth = whole.type() == QTextLength::FixedLength        ? whole.rawValue()
                            : whole.type() == QTextLength::PercentageLength ? room * whole.rawValue() / 100
                                                                            : room;
  const QList<QTextLength> asked = tf.columnWidthConstraints();
  QList<double> widths(columns, -1);
  double given = 0;
  int open = 0;
  for (int c = 0; c < columns; ++c) {
    const QTextLength w = asked.value(c);
    if (w.type() == QTextLength::FixedLength) widths[c] = w.rawValue();
    else if (w.type() == QTextLength::PercentageLength) widths[c] = tableWidth * w.rawValue() / 100;
    if (widths.at(c) >= 0) given += widths.at(c);
    else ++open;
  }
  for (double& w : widths)
    if (w < 0) w = qMax(0.0, (tableWidth - given) / open);
  double total = 0, deficit = 0, surplus = 0;
  for (int c = 0; c < columns; ++c) {
    total += widths.at(c);
    deficit += qMax(0.0, need.at(c) - widths.at(c));
    surplus += qMax(0.0, widths.at(c) - need.at(c));
  }
  if (deficit <= 0.5) return false;
  // The table may grow up to the text's width; the rest comes from the columns with room to spare.
  const double grow = qMax(0.0, qMin(deficit, room - total));
  const double take = qMin(deficit - grow, surplus);
  QList<QTextLength> lengths;
  for (int c = 0; c < columns; ++c) {
    double w = widths.at(c);
    if (w < need.at(c))
      w = need.at(c) - (deficit - grow - take) * (need.at(c) - w) / deficit;  // what no one can give stays short
    else if (surplus > 0)
      w -= take * (w - need.at(c)) / surplus;
    lengths << QTextLength(QTextLength::FixedLength, w);
  }
  QTextTableFormat fmt = tf;
  fmt.setColumnWidthConstraints(lengths);
  fmt.clearProperty(QTextFormat::FrameWidth);
  table->setFormat(fmt);
  return true;
}

}  // namespace wp
