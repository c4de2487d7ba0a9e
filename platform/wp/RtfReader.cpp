// Reading RTF into a document: groups, paragraphs with alignment, indents and spacing, line breaks,
// tabs, page and section breaks, bold, italic, underline, strike-through, size, font and colour of
// the text, \'hh escapes in the file's code page and \uN characters, horizontal lines (an empty
// paragraph with a bottom border), tables with their column widths and row heights, the page size
// and margins, headers and footers, PNG and JPEG pictures, also as shapes: anchored to the page (a
// page picture) or to a paragraph (a picture the text flows round). What the reader does not know is
// skipped (other pictures and shapes, objects; of fields other than page number and count the text
// they showed is read). Lists come from the list table (\ls, \ilvl) or from the older paragraph
// numbering (\pn); the numbers and bullets that the file spells out for readers without lists
// (\listtext, \pntext) are left out.
#include <QImage>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>
#include <algorithm>

#include "platform/image/PictureReader.h"
#include "platform/image/WmfImage.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

namespace wp {

namespace {

constexpr int kMaxDepth = 256;
constexpr int kMaxColumns = 63;
// Qt's tables take time with the square of their rows as rows are appended: rows past this go on in
// the last one (no letter or report card has a table of so many rows).
constexpr int kMaxRows = 2000;
// Qt lays out a paragraph in time that grows with the square of its length: longer runs of text are
// continued in a new paragraph. And a text of more paragraphs and cells than any letter or report card
// has is refused rather than laid out for minutes (Qt's tables grow slower with every row).
constexpr int kMaxParagraph = 10000;
constexpr qint64 kMaxBlocks = 100000;
constexpr qint64 kMaxCells = 20000;

double twipsToLayout(int twips) { return mmToLayout(twips * 25.4 / 1440.0); }

struct CharState {
  bool bold = false, italic = false, underline = false, strike = false;
  int halfPoints = 24;
  int font = -1;
  int color = 0;
};

struct ParaState {
  Qt::Alignment align = Qt::AlignLeft;
  int left = 0, right = 0, first = 0, before = 0, after = 0;  // twips
  bool inTable = false;
  int ls = 0, ilvl = 0;  // the list (\ls) and level of the paragraph; 0: none
  QList<QTextOption::Tab> tabs;
  QTextOption::TabType tabKind = QTextOption::LeftTab;  // of the next \tx
  // The older numbering of the paragraph (\pn): its kind and level; ListStyleUndefined: none.
  QTextListFormat::Style pn = QTextListFormat::ListStyleUndefined;
  int pnLevel = 1;
  bool bottomBorder = false;  // \brdrb: on an empty paragraph a horizontal line
};

enum class Dest { Text, Skip, FontTable, ColorTable, Picture, Shape, ListTable, LevelText, ListOverrides, Numbering, FieldInstruction };

// A list of the list table: the kind of each level.
struct ListDef {
  int id = 0;
  QList<int> levels;     // each level's number format (\levelnfc)
  QList<QString> texts;  // and its \leveltext (the bullet of a bulleted level)
};

QTextListFormat::Style styleOfNumberFormat(int nfc, const QString& text) {
  switch (nfc) {
    case 0: return QTextListFormat::ListDecimal;
    case 1: return QTextListFormat::ListUpperRoman;
    case 2: return QTextListFormat::ListLowerRoman;
    case 3: return QTextListFormat::ListUpperAlpha;
    case 4: return QTextListFormat::ListLowerAlpha;
    case 255: return QTextListFormat::ListStyleUndefined;
    default:
      break;
  }
  // A bullet: circles and squares as such (also as the symbol fonts spell them), every other one a disc.
  if (text.contains(QChar(0x25E6)) || text.contains(QLatin1Char('o'))) return QTextListFormat::ListCircle;
  if (text.contains(QChar(0x25AA)) || text.contains(QChar(0x25A0)) || text.contains(QChar(0xA7))) return QTextListFormat::ListSquare;
  return QTextListFormat::ListDisc;
}

constexpr qint64 kMaxPicture = 32 * 1024 * 1024;  // hex digits of one picture

struct Group {
  CharState chars;
  ParaState para;
  Dest dest = Dest::Text;
  int part = 0;  // the text written into (Part)
  int uc = 1;
};

// Where one text of the document is being written.
struct Sink {
  QTextCursor cursor;
  QTextTable* table = nullptr;
  int row = 0, col = 0;
  bool rowEnded = false;
  bool cellPending = false;  // a cell has ended: text goes into the next one
  bool needBlock = false;    // a paragraph has ended: the next text begins a new one
  bool breakBefore = false;  // the next paragraph begins a page
  bool used = false;
  QList<QList<int>> rowEdges;  // the right cell edges (twips) of each row of the table so far
  QList<int> rowHeights;       // and its height (\trrh, twips; negative: exact, 0: none)
  QHash<QPair<int, int>, QTextList*> lists;  // by list (\ls) and level
};

class RtfReader {
 public:
  RtfReader(Document& doc, const QByteArray& rtf) : m_doc(doc), m_rtf(rtf) {
    for (int i = 0; i < 4; ++i) m_sinks[i].cursor = QTextCursor(doc.text(Part(i)));
    for (const char* word : {"\\footer", "\\footerl", "\\footerr"})
      for (qsizetype at = m_rtf.indexOf(word); at >= 0 && !m_otherFooter; at = m_rtf.indexOf(word, at + 1)) {
        const qsizetype next = at + qsizetype(qstrlen(word));
        m_otherFooter = next >= m_rtf.size() || !std::isalpha(static_cast<unsigned char>(m_rtf.at(next)));
      }
  }

  // False when the text has more paragraphs and cells than the reader takes.
  bool read() {
    // Counted in the bytes first: a table of more cells is refused before Qt builds its rows.
    if (cellWords() > kMaxCells) return false;
    m_group.dest = Dest::Text;
    for (m_pos = 0; m_pos < m_rtf.size() && withinLimits(); ++m_pos) {
      const char c = m_rtf.at(m_pos);
      if (c == '{' || c == '}') m_starred = false;
      if (c == '{') {
        flush();
        if (m_stack.size() >= kMaxDepth) {
          skipGroup();
          continue;
        }
        m_stack.append(m_group);
        m_groupStart = true;
        continue;
      }
      if (c == '}') {
        flush();
        if (m_group.dest == Dest::FontTable) fontName();
        if (m_group.dest == Dest::Picture && !m_stack.isEmpty() && m_stack.last().dest != Dest::Picture) {
          m_group.dest = m_stack.last().dest;
          picture();
        }
        if (m_group.dest == Dest::Shape && !m_stack.isEmpty() && m_stack.last().dest != Dest::Shape) {
          m_group.dest = m_stack.last().dest;
          shape();
        }
        if (m_group.dest == Dest::Numbering && !m_stack.isEmpty() && m_stack.last().dest == Dest::Text) {
          // The numbering group's settings belong to the paragraph it stands in.
          m_stack.last().para.pn = m_group.para.pn;
          m_stack.last().para.pnLevel = m_group.para.pnLevel;
        }
        if (m_stack.size() <= 1) break;  // the end of the document
        // A header or footer ends with its group.
        if (m_stack.last().part != m_group.part && m_group.dest == Dest::Text) endParagraph(sink(), false);
        m_group = m_stack.takeLast();
        continue;
      }
      const bool starts = std::exchange(m_groupStart, false);
      if (c == '\\') {
        controlWord(starts);
      } else if (c != '\r' && c != '\n') {
        text(c);
      }
    }
    flush();
    m_group.part = int(Part::Body);
    endParagraph(sink(), false);
    for (Sink& s : m_sinks)
      if (s.table) endTable(s);
    m_doc.setPageSetup(m_page);
    return withinLimits();
  }

 private:
  Sink& sink() { return m_sinks[m_group.part]; }
  bool withinLimits() const { return m_blocks <= kMaxBlocks && m_cells <= kMaxCells; }

  // The control words \cell of the text (not \cellx), wherever they stand: no table has more cells.
  qint64 cellWords() const {
    qint64 n = 0;
    for (qsizetype at = m_rtf.indexOf("\\cell"); at >= 0; at = m_rtf.indexOf("\\cell", at + 5)) {
      const qsizetype next = at + 5;
      if (next >= m_rtf.size() || !std::isalpha(static_cast<unsigned char>(m_rtf.at(next)))) ++n;
    }
    return n;
  }

  // Text of the group: bytes in the code page, collected until something else comes.
  void text(char c) {
    if (m_group.dest == Dest::Skip || m_group.dest == Dest::Shape || m_group.dest == Dest::ListTable ||
        m_group.dest == Dest::ListOverrides || m_group.dest == Dest::Numbering)
      return;
    if (m_skipChars > 0) {
      --m_skipChars;
      return;
    }
    if (m_group.dest == Dest::FieldInstruction) {
      if (m_fieldInstruction.size() < 256) m_fieldInstruction += c;
      return;
    }
    if (m_group.dest == Dest::LevelText) {
      if (!m_listDefs.isEmpty() && !m_listDefs.last().texts.isEmpty() && m_listDefs.last().texts.last().size() < 32)
        m_listDefs.last().texts.last() += decode(QByteArray(1, c));
      return;
    }
    if (m_group.dest == Dest::FontTable) {
      if (c == ';')
        fontName();
      else
        m_fontName += c;
      return;
    }
    if (m_group.dest == Dest::Picture) {
      // A picture longer than any we take is left out whole rather than cut.
      if (!std::isxdigit(static_cast<unsigned char>(c))) return;
      if (m_picture.hex.size() < kMaxPicture)
        m_picture.hex += c;
      else
        m_picture.tooLarge = true;
      return;
    }
    if (m_group.dest == Dest::ColorTable) {
      if (c == ';') {
        m_colors.append(m_colorSet ? m_color : QColor());
        m_color = QColor(0, 0, 0);
        m_colorSet = false;
      }
      return;
    }
    m_bytes += c;
  }

  void fontName() {
    const QString name = decode(m_fontName).trimmed();
    if (m_fontIndex >= 0 && !name.isEmpty()) m_fonts.insert(m_fontIndex, name);
    m_fontName.clear();
  }

  QString decode(const QByteArray& bytes) {
    if (!m_decoder.isValid()) m_decoder = QStringDecoder("windows-1252");
    return m_decoder.isValid() ? QString(m_decoder.decode(bytes)) : QString::fromLatin1(bytes);
  }

  void flush() {
    if (m_bytes.isEmpty()) return;
    insert(decode(m_bytes));
    m_bytes.clear();
  }

  QTextCharFormat charFormat() const {
    const CharState& s = m_group.chars;
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    f.setFontStrikeOut(s.strike);
    f.setFontPointSize(qBound(1, s.halfPoints, 3276) / 2.0);
    const int font = s.font >= 0 ? s.font : m_defaultFont;
    if (m_fonts.contains(font)) f.setFontFamilies({m_fonts.value(font)});
    if (s.color > 0 && s.color < m_colors.size() && m_colors.at(s.color).isValid()) f.setForeground(m_colors.at(s.color));
    return f;
  }

  // The place for text in the current paragraph: into a table cell, or out of a table.
  void place(Sink& s) {
    // A paragraph mark at the end of a text makes no empty paragraph.
    const auto newBlock = [&] {
      if (!std::exchange(s.needBlock, false)) return;
      s.cursor.insertBlock(QTextBlockFormat(), charFormat());
      ++m_blocks;
    };
    if (&s == &m_sinks[int(Part::Body)] && std::exchange(m_sectionPending, false)) {
      // The text after a section break goes into a section of its own. The section is made before any
      // table of that text, and a table still open ends at the break: making a section moves the text
      // after the break into a new frame, which would take a table from under the reader.
      if (s.table) {
        endTable(s);
        s.needBlock = false;
      } else {
        newBlock();
      }
      m_doc.insertSection(s.cursor, m_section);
    }
    if (m_group.para.inTable) {
      if (!s.table) {
        newBlock();
        const int columns = qBound(1, int(m_cellx.size()), kMaxColumns);
        QTextTableFormat tf;
        tf.setCellPadding(2);
        tf.setCellSpacing(0);
        tf.setBorder(0.5);
        tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setBorderCollapse(true);
        QList<QTextLength> widths;
        int left = 0;
        for (int i = 0; i < columns && i < m_cellx.size(); ++i) {
          widths.append(QTextLength(QTextLength::FixedLength, twipsToLayout(qMax(1, m_cellx.at(i) - left))));
          left = m_cellx.at(i);
        }
        tf.setColumnWidthConstraints(widths);
        s.table = s.cursor.insertTable(1, columns, tf);
        m_cells += columns;
        s.row = s.col = 0;
        s.rowEnded = false;
        s.cursor = s.table->cellAt(0, 0).firstCursorPosition();
      } else if (s.rowEnded) {
        // Every row of the text counts, also those past kMaxRows that go into the last one: the bound
        // on cells holds for the whole table.
        m_cells += s.table->columns();
        const bool appended = s.table->rows() < kMaxRows;
        if (appended) {
          s.table->appendRows(1);
          ++s.row;
        }
        s.col = 0;
        s.rowEnded = false;
        // Past the bound the text goes on after what the last row holds, in the order of the file.
        const QTextTableCell first = s.table->cellAt(s.row, 0);
        s.cursor = appended ? first.firstCursorPosition() : first.lastCursorPosition();
      } else if (s.cellPending) {
        // Rows without column definitions grow as their cells come.
        if (s.col >= s.table->columns() && s.table->columns() < kMaxColumns) {
          m_cells += qint64(s.table->rows()) * (qMin(s.col + 1, kMaxColumns) - s.table->columns());
          s.table->appendColumns(qMin(s.col + 1, kMaxColumns) - s.table->columns());
        }
        s.col = qMin(s.col, s.table->columns() - 1);
        s.cursor = s.table->cellAt(s.row, s.col).firstCursorPosition();
      }
      s.cellPending = false;
      newBlock();
    } else if (s.table) {
      endTable(s);
      s.needBlock = false;
    } else {
      newBlock();
    }
    s.used = true;
  }

  // The row that ends takes the background colours its cells were defined with (\clcbpat).
  void shadeCells(Sink& s) {
    if (s.row >= s.table->rows()) return;
    for (int c = 0; c < m_cellShades.size() && c < s.table->columns(); ++c) {
      const int i = m_cellShades.at(c);
      if (i <= 0 || i >= m_colors.size() || !m_colors.at(i).isValid()) continue;
      QTextTableCell cell = s.table->cellAt(s.row, c);
      if (cell.row() != s.row || cell.column() != c) continue;
      QTextCharFormat f = cell.format();
      f.setBackground(m_colors.at(i));
      cell.setFormat(f);
    }
  }

  // A table ends: its rows get their heights, once it has its final grid.
  void endTable(Sink& s) {
    const QList<int> heights = std::exchange(s.rowHeights, {});
    QTextTable* table = regrid(s);
    for (int r = 0; r < heights.size() && r < table->rows(); ++r)
      if (heights.at(r) != 0) Document::setRowHeight(table, r, qAbs(heights.at(r)) * 25.4 / 1440, heights.at(r) < 0);
  }

  // When the rows of the table that ends have cells with different edges, it is laid out again on the
  // grid of all their edges, each cell spanning the grid columns between its own edges. The table as
  // it stands in the end.
  QTextTable* regrid(Sink& s) {
    QTextTable* old = s.table;
    s.table = nullptr;
    QList<QList<int>> edges = s.rowEdges;
    s.rowEdges.clear();
    s.cursor.setPosition(old->lastPosition() + 1);
    while (!edges.isEmpty() && edges.size() < old->rows()) edges.append(edges.last());
    bool same = true;
    for (int r = 0; r < edges.size(); ++r) {
      const QList<int>& e = edges.at(r);
      // A table with rows without edges of their own, or with more cells than edges, stays as it was read.
      if (e.isEmpty() || e.size() > old->columns()) return old;
      for (int c = int(e.size()); c < old->columns(); ++c)
        if (old->cellAt(r, c).firstPosition() != old->cellAt(r, c).lastPosition()) return old;
      same = same && e == edges.first() && e.size() == old->columns();
    }
    if (same || edges.isEmpty()) return old;
    // The grid: every edge of every row, those closer than a quarter millimetre taken as one.
    QList<int> grid;
    for (const QList<int>& e : edges) grid += e;
    std::sort(grid.begin(), grid.end());
    QList<int> lines{0};
    for (int x : grid)
      if (x > lines.last() + 14) lines.append(x);
    // Edges all at the left margin give no column at all: the table stays as it was read.
    if (lines.size() < 2 || lines.size() - 1 > kMaxColumns) return old;
    const auto line = [&](int x) {
      int best = 0;
      for (int i = 1; i < lines.size(); ++i)
        if (qAbs(lines.at(i) - x) < qAbs(lines.at(best) - x)) best = i;
      return best;
    };
    QTextTableFormat tf = old->format();
    QList<QTextLength> widths;
    for (int i = 1; i < lines.size(); ++i) widths.append(QTextLength(QTextLength::FixedLength, twipsToLayout(lines.at(i) - lines.at(i - 1))));
    tf.setColumnWidthConstraints(widths);
    QTextCursor at = s.cursor;
    QTextTable* table = at.insertTable(old->rows(), int(lines.size()) - 1, tf);
    for (int r = 0; r < old->rows(); ++r) {
      int left = 0;
      for (int c = 0; c < edges.at(r).size(); ++c) {
        const int from = line(left), to = qMax(from + 1, line(edges.at(r).at(c)));
        left = edges.at(r).at(c);
        if (from >= table->columns()) break;
        if (to - from > 1) table->mergeCells(r, from, 1, qMin(to, table->columns()) - from);
        Document::moveCellContent(old->cellAt(r, c), table->cellAt(r, from));
        if (const QBrush shade = old->cellAt(r, c).format().background(); shade.style() != Qt::NoBrush) {
          QTextTableCell cell = table->cellAt(r, from);
          QTextCharFormat f = cell.format();
          f.setBackground(shade);
          cell.setFormat(f);
        }
      }
    }
    s.cursor.setPosition(table->lastPosition() + 1);
    old->removeRows(0, old->rows());  // takes the table away
    return table;
  }

  void insert(const QString& t) {
    if (t.isEmpty() || m_group.dest != Dest::Text) return;
    Sink& s = sink();
    place(s);
    const QTextCharFormat format = charFormat();
    for (qsizetype from = 0; from < t.size();) {
      qsizetype room = kMaxParagraph - (s.cursor.position() - s.cursor.block().position());
      if (room <= 0) {
        s.cursor.insertBlock(s.cursor.blockFormat(), format);
        ++m_blocks;
        room = kMaxParagraph;
      }
      const qsizetype n = qMin(room, t.size() - from);
      s.cursor.insertText(t.mid(from, n), format);
      from += n;
    }
  }

  // The paragraph properties stand at the paragraph's end in RTF: they are given to the block then.
  void endParagraph(Sink& s, bool next) {
    if (!next && (!s.used || s.needBlock)) return;  // nothing, or the paragraph has ended already
    place(s);
    const ParaState& p = m_group.para;
    QTextBlockFormat bf = s.cursor.blockFormat();
    bf.setAlignment(p.align);
    bf.setLeftMargin(twipsToLayout(qMax(0, p.left)));
    bf.setRightMargin(twipsToLayout(qMax(0, p.right)));
    bf.setTextIndent(twipsToLayout(p.first));
    bf.setTopMargin(twipsToLayout(qMax(0, p.before)));
    bf.setBottomMargin(twipsToLayout(qMax(0, p.after)));
    if (std::exchange(s.breakBefore, false)) bf.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    if (!p.tabs.isEmpty()) bf.setTabPositions(p.tabs);
    // An empty paragraph with a bottom border is how a horizontal line ("Linie") is written.
    if (p.bottomBorder && s.cursor.block().length() <= 1)
      bf.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
    const bool listed = p.ls > 0 || p.pn != QTextListFormat::ListStyleUndefined;
    // A list item's indent is its list's: the file's hanging indent is not added to it.
    if (listed) {
      bf.setLeftMargin(0);
      bf.setTextIndent(0);
    }
    s.cursor.setBlockFormat(bf);
    if (listed) joinList(s);
    s.needBlock = next;
  }

  // The paragraph at the sink's cursor becomes an item of its list: of the list table's list and level,
  // or (older numbering) of the list of the paragraph before when that has the same kind and level.
  void joinList(Sink& s) {
    const ParaState& p = m_group.para;
    const QTextBlock block = s.cursor.block();
    QTextListFormat format;
    QTextList* list = nullptr;
    if (p.ls > 0) {
      const int level = qBound(0, p.ilvl, 8);
      const QPair<int, int> key{m_group.part * 100000 + qMin(p.ls, 99999), level};
      list = s.lists.value(key);
      if (!list) {
        QTextListFormat::Style style = QTextListFormat::ListDisc;
        for (const auto& [listId, ls] : m_overrides)
          if (ls == p.ls)
            for (const ListDef& def : m_listDefs)
              if (def.id == listId && level < def.levels.size()) style = styleOfNumberFormat(def.levels.at(level), def.texts.at(level));
        if (style == QTextListFormat::ListStyleUndefined) return;
        format.setStyle(style);
        format.setIndent(level + 1);
        list = QTextCursor(block).createList(format);
        s.lists.insert(key, list);
      }
    } else {
      const QTextBlock before = block.previous();
      QTextList* previous = before.isValid() ? before.textList() : nullptr;
      if (previous && previous->format().style() == p.pn && previous->format().indent() == p.pnLevel) {
        list = previous;
      } else {
        format.setStyle(p.pn);
        format.setIndent(qBound(1, p.pnLevel, 9));
        QTextCursor(block).createList(format);
        return;
      }
    }
    list->add(block);
  }

  void nextCell(Sink& s) {
    if (!m_group.para.inTable) return;
    place(s);  // an empty cell is a cell too
    endParagraph(s, false);
    ++s.col;
    s.cellPending = true;
  }

  void skipGroup() {
    int depth = 1;
    while (++m_pos < m_rtf.size() && depth > 0) {
      const char c = m_rtf.at(m_pos);
      if (c == '\\') ++m_pos;
      else if (c == '{') ++depth;
      else if (c == '}') --depth;
    }
    --m_pos;
  }

  void controlWord(bool groupStart) {
    if (m_pos + 1 >= m_rtf.size()) return;
    const char n = m_rtf.at(m_pos + 1);
    if (!std::isalpha(static_cast<unsigned char>(n))) {
      ++m_pos;
      switch (n) {
        case '\\':
        case '{':
        case '}':
          text(n);
          return;
        case '\'': {
          const QByteArray hex = m_rtf.mid(m_pos + 1, 2);
          m_pos += hex.size();
          const bool valid = hex.size() == 2 && std::isxdigit(static_cast<unsigned char>(hex.at(0))) &&
                             std::isxdigit(static_cast<unsigned char>(hex.at(1)));
          if (valid) text(char(hex.toInt(nullptr, 16)));
          return;
        }
        case '*':
          // Destinations we do not know are skipped; the word after the star tells.
          if (groupStart) m_starred = true;
          return;
        case '~':
          special(QChar(0x00A0));
          return;
        case '_':
          special(QChar(0x2011));
          return;
        case '\r':
        case '\n':
          paragraph();
          return;
        default:
          return;  // \- and other symbols
      }
    }
    int j = m_pos + 1;
    while (j < m_rtf.size() && j - m_pos <= 32 && std::isalpha(static_cast<unsigned char>(m_rtf.at(j)))) ++j;
    const QByteArray word = m_rtf.mid(m_pos + 1, j - m_pos - 1);
    bool hasArg = false;
    int arg = 0;
    int k = j;
    const bool negative = k < m_rtf.size() && m_rtf.at(k) == '-';
    if (negative) ++k;
    qint64 value = 0;
    while (k < m_rtf.size() && std::isdigit(static_cast<unsigned char>(m_rtf.at(k)))) {
      value = qMin<qint64>(value * 10 + (m_rtf.at(k) - '0'), 1 << 30);
      hasArg = true;
      ++k;
    }
    if (hasArg) arg = int(negative ? -value : value);
    else k = j;
    if (k < m_rtf.size() && m_rtf.at(k) == ' ') ++k;
    m_pos = k - 1;
    if (std::exchange(m_starred, false) && word != "shppict" && word != "shpinst" && word != "pn" &&
        word != "listtable" && word != "listoverridetable" && word != "fldinst") {
      flush();
      m_group.dest = Dest::Skip;
      return;
    }
    handle(word, hasArg, arg);
  }

  // A PNG, JPEG or WMF picture of the file, inline at its size; others are left out. A metafile is
  // kept as the picture it draws.
  void picture() {
    if (!m_picture.known || m_picture.tooLarge || (m_group.dest != Dest::Text && m_group.dest != Dest::Shape)) return;
    bool tooLong = false;
    const QByteArray data = image::storedPicture(m_picture.binary.isEmpty() ? QByteArray::fromHex(m_picture.hex)
                                                                             : m_picture.binary, &tooLong,
                                                   m_doc.metafileSeconds());
    if (tooLong) m_doc.leavePictureOut();
    if (m_doc.budgetedPicture(data).isNull()) return;
    if (m_group.dest == Dest::Shape) {
      m_shape.picture = data;
      return;
    }
    // The goal and scale come from the file: computed in floating point, and a size larger than the
    // largest page (22 inches) counts as none, so the picture keeps its own.
    constexpr double kMaxTwips = 22 * 1440;
    const double w = double(m_picture.widthTwips) * qBound(1, m_picture.scaleX, 1000) / 100.0;
    const double h = double(m_picture.heightTwips) * qBound(1, m_picture.scaleY, 1000) / 100.0;
    QSizeF mm;
    if (w > 0 && h > 0 && w <= kMaxTwips && h <= kMaxTwips) mm = QSizeF(w * 25.4 / 1440, h * 25.4 / 1440);
    Sink& s = sink();
    place(s);
    m_doc.insertImage(s.cursor, data, mm);
  }

  // A shape with a picture: anchored to the page it becomes a page picture (in a header: on every
  // page), anchored to a paragraph a picture that the text flows round. Its result, what readers
  // without shapes show instead, is then skipped.
  void shape() {
    const Shape sh = std::exchange(m_shape, Shape());
    if (m_group.dest != Dest::Text || sh.picture.isEmpty()) return;
    constexpr double kMaxTwips = 22 * 1440;
    const auto mm = [](double twips) { return twips * 25.4 / 1440; };
    const double w = double(sh.right) - sh.left, h = double(sh.bottom) - sh.top;
    if (!(w > 0 && h > 0 && w <= kMaxTwips && h <= kMaxTwips) || qAbs(sh.left) > kMaxTwips || qAbs(sh.top) > kMaxTwips) return;
    m_shapeRead = true;
    if (sh.byPage) {
      PageImage img;
      img.data = sh.picture;
      img.rectMm = QRectF(mm(sh.left), mm(sh.top), mm(w), mm(h));
      img.behindText = sh.behind;
      img.wrap = sh.wrap == 2 || sh.wrap == 4;
      if (m_group.part == int(Part::Body)) {
        Sink& s = sink();
        place(s);
        QTextCursor at = s.cursor;
        at.setKeepPositionOnInsert(true);  // the paragraph's text comes after it
        m_anchored.append({at, img});
      } else if (!m_pageImages.contains(img)) {
        m_pageImages.append(img);
      }
      return;
    }
    Sink& s = sink();
    if (s.needBlock && !m_group.para.inTable) {
      // The picture stands before the paragraph: its frame follows the one before, and the paragraph
      // is the one Qt puts after the frame.
      s.needBlock = false;
    } else {
      place(s);
    }
    const QSizeF size(mm(w), mm(h));
    if (sh.wrapSides == 0 && (sh.wrap == 2 || sh.wrap == 4))
      m_doc.insertWrappedImage(s.cursor, sh.picture, size, mm(qMax(0, sh.left)));
    else
      m_doc.insertFloatingImage(s.cursor, sh.picture, size, sh.wrapSides == 1);
    s.used = true;
  }

  void special(QChar ch) {
    if (m_group.dest != Dest::Text) return;
    if (m_skipChars > 0) {
      --m_skipChars;
      return;
    }
    flush();
    insert(QString(ch));
  }

  void paragraph() {
    if (m_group.dest != Dest::Text) return;
    flush();
    endParagraph(sink(), true);
  }

  void handle(const QByteArray& w, bool hasArg, int arg) {
    CharState& c = m_group.chars;
    ParaState& p = m_group.para;
    const bool on = !hasArg || arg != 0;
    // Destinations.
    static const QList<QByteArray> skipped = {"stylesheet", "info",     "nonshppict",  "object",   "footnote", "revtbl", "filetbl", "themedata", "datastore",
                                              "latentstyles", "rsidtbl", "xmlnstbl", "annotation",
                                              "listtext", "pntext", "pntxta", "pntxtb", "listname", "levelnumbers"};
    if (w == "bin") {
      // Binary data: its bytes are no RTF, in whatever group they stand.
      flush();
      const qint64 length = qMin<qint64>(qMax(0, arg), m_rtf.size() - 1 - m_pos);
      if (m_group.dest == Dest::Picture && m_picture.binary.size() + length <= kMaxPicture / 2)
        m_picture.binary += m_rtf.mid(m_pos + 1, length);
      else if (m_group.dest == Dest::Picture)
        m_picture.tooLarge = true;
      m_pos += length;
      return;
    }
    if (skipped.contains(w)) {
      flush();
      m_group.dest = Dest::Skip;
      return;
    }
    // Fields: page number and page count become the text objects that show them on every page; of
    // every other field the text it showed is read.
    if (w == "fldinst" && m_group.dest == Dest::Text) {
      flush();
      m_group.dest = Dest::FieldInstruction;
      m_fieldInstruction.clear();
      return;
    }
    if (m_group.dest == Dest::FieldInstruction) return;
    if (w == "fldrslt" && m_group.dest == Dest::Text) {
      flush();
      const QByteArray kind = std::exchange(m_fieldInstruction, QByteArray()).simplified().split(' ').value(0).toUpper();
      if (kind == "PAGE" || kind == "NUMPAGES") {
        Sink& s = sink();
        place(s);
        s.cursor.setCharFormat(charFormat());
        m_doc.insertTextObject(s.cursor, QString::fromLatin1(kind), QString(), QString());
        m_group.dest = Dest::Skip;
      }
      return;
    }
    // The list table, its overrides and the older paragraph numbering.
    if (w == "listtable" || w == "listoverridetable") {
      flush();
      m_group.dest = w == "listtable" ? Dest::ListTable : Dest::ListOverrides;
      return;
    }
    if (m_group.dest == Dest::ListTable || m_group.dest == Dest::LevelText) {
      if (w == "list" && m_listDefs.size() < kMaxLists) {
        m_listDefs.append(ListDef());
        m_listDefs.last().id = -1;
      } else if (m_listDefs.isEmpty()) {
        return;
      } else if (w == "listid") {
        m_listDefs.last().id = arg;
      } else if (w == "listlevel" && m_listDefs.last().levels.size() < 9) {
        m_listDefs.last().levels.append(0);
        m_listDefs.last().texts.append(QString());
      } else if ((w == "levelnfc" || w == "levelnfcn") && !m_listDefs.last().levels.isEmpty()) {
        m_listDefs.last().levels.last() = arg;
      } else if (w == "leveltext") {
        m_group.dest = Dest::LevelText;
      } else if (w == "u" && m_group.dest == Dest::LevelText && !m_listDefs.last().texts.isEmpty()) {
        m_listDefs.last().texts.last() += QChar(char16_t(arg < 0 ? arg + 65536 : arg));
        m_skipChars = m_group.uc;
      }
      return;
    }
    if (m_group.dest == Dest::ListOverrides) {
      if (w == "listoverride" && m_overrides.size() < kMaxLists) m_overrides.append({0, 0});
      else if (w == "listid" && !m_overrides.isEmpty()) m_overrides.last().first = arg;
      else if (w == "ls" && !m_overrides.isEmpty()) m_overrides.last().second = arg;
      return;
    }
    if (w == "pn" && m_group.dest == Dest::Text) {
      flush();
      m_group.dest = Dest::Numbering;
      m_group.para.pn = QTextListFormat::ListDecimal;
      return;
    }
    if (m_group.dest == Dest::Numbering) {
      if (w == "pnlvlblt") m_group.para.pn = QTextListFormat::ListDisc;
      else if (w == "pndec" || w == "pnlvlbody") m_group.para.pn = QTextListFormat::ListDecimal;
      else if (w == "pnucrm") m_group.para.pn = QTextListFormat::ListUpperRoman;
      else if (w == "pnlcrm") m_group.para.pn = QTextListFormat::ListLowerRoman;
      else if (w == "pnucltr") m_group.para.pn = QTextListFormat::ListUpperAlpha;
      else if (w == "pnlcltr") m_group.para.pn = QTextListFormat::ListLowerAlpha;
      else if (w == "pnlvl") m_group.para.pnLevel = qBound(1, arg, 9);
      return;
    }
    if (w == "shpinst" && m_group.dest == Dest::Text) {
      flush();
      m_group.dest = Dest::Shape;
      m_shape = Shape();
      m_shapeRead = false;
      return;
    }
    if (w == "shprslt" && std::exchange(m_shapeRead, false)) {
      m_group.dest = Dest::Skip;
      return;
    }
    if (w == "pict" && (m_group.dest == Dest::Text || m_group.dest == Dest::Shape)) {
      flush();
      m_group.dest = Dest::Picture;
      m_picture = Picture();
      return;
    }
    if (m_group.dest == Dest::Picture) {
      if (w == "pngblip" || w == "jpegblip" || w == "wmetafile") m_picture.known = true;
      else if (w == "picwgoal") m_picture.widthTwips = arg;
      else if (w == "pichgoal") m_picture.heightTwips = arg;
      else if (w == "picscalex") m_picture.scaleX = arg;
      else if (w == "picscaley") m_picture.scaleY = arg;
      return;
    }
    if (m_group.dest == Dest::Shape) {
      if (w == "shpleft") m_shape.left = arg;
      else if (w == "shptop") m_shape.top = arg;
      else if (w == "shpright") m_shape.right = arg;
      else if (w == "shpbottom") m_shape.bottom = arg;
      else if (w == "shpbypage") m_shape.byPage = true;
      else if (w == "shpbypara" || w == "shpbymargin") m_shape.byPage = false;
      else if (w == "shpwr") m_shape.wrap = arg;
      else if (w == "shpwrk") m_shape.wrapSides = arg;
      else if (w == "shpfblwtxt") m_shape.behind = arg != 0;
      return;
    }
    if (w == "fonttbl") {
      m_group.dest = Dest::FontTable;
      return;
    }
    if (w == "colortbl") {
      m_group.dest = Dest::ColorTable;
      return;
    }
    if (w == "header" || w == "headerl" || w == "headerr" || w == "headerf" || w == "footer" || w == "footerl" ||
        w == "footerr" || w == "footerf") {
      flush();
      // There is one footer: the first page's is taken only when the file has no other.
      if (w == "footerf" && m_otherFooter) {
        m_group.dest = Dest::Skip;
        return;
      }
      m_group.part = int(w == "headerf" ? Part::FirstHeader : w.startsWith("header") ? Part::Header : Part::Footer);
      m_group.para = ParaState();
      // Left and right pages share one text here: the first one read is kept.
      Sink& s = m_sinks[m_group.part];
      if (s.used) m_group.dest = Dest::Skip;
      return;
    }
    if (m_group.dest == Dest::FontTable) {
      if (w == "f") m_fontIndex = arg;
      return;
    }
    if (m_group.dest == Dest::ColorTable) {
      if (w == "red") m_color.setRed(qBound(0, arg, 255));
      else if (w == "green") m_color.setGreen(qBound(0, arg, 255));
      else if (w == "blue") m_color.setBlue(qBound(0, arg, 255));
      else return;
      m_colorSet = true;
      return;
    }
    if (m_group.dest == Dest::Skip) return;
    // Characters.
    if (w == "par") return paragraph();
    if (w == "line") return special(QChar::LineSeparator);
    if (w == "tab") return special(QChar('\t'));
    if (w == "emdash") return special(QChar(0x2014));
    if (w == "endash") return special(QChar(0x2013));
    if (w == "bullet") return special(QChar(0x2022));
    if (w == "lquote") return special(QChar(0x2018));
    if (w == "rquote") return special(QChar(0x2019));
    if (w == "ldblquote") return special(QChar(0x201C));
    if (w == "rdblquote") return special(QChar(0x201D));
    if (w == "u") {
      special(QChar(char16_t(arg < 0 ? arg + 65536 : arg)));
      m_skipChars = m_group.uc;
      return;
    }
    if (w == "uc") {
      m_group.uc = qBound(0, arg, 8);
      return;
    }
    flush();
    // A paragraph mark before a page or section break ends the paragraph already.
    if (w == "page") {
      if (!sink().needBlock) endParagraph(sink(), true);
      sink().breakBefore = true;
      return;
    }
    if (w == "sect") {
      if (m_group.part != int(Part::Body)) return;
      if (!sink().needBlock) endParagraph(sink(), true);
      m_sectionPending = true;
      m_section = m_page;
      return;
    }
    if (w == "cell") return nextCell(sink());
    if (w == "row") {
      Sink& s = sink();
      if (s.table) {
        s.rowEnded = true;
        s.cellPending = false;
        shadeCells(s);
        if (s.rowEdges.size() < s.table->rows()) {
          s.rowEdges.append(m_cellx);
          s.rowHeights.append(m_rowHeight);
        }
      }
      return;
    }
    // Character formats.
    if (w == "plain") c = CharState();
    else if (w == "b") c.bold = on;
    else if (w == "i") c.italic = on;
    else if (w == "ul") c.underline = on;
    else if (w == "ulnone") c.underline = false;
    else if (w == "strike") c.strike = on;
    else if (w == "fs") c.halfPoints = hasArg ? arg : 24;
    else if (w == "f") c.font = arg;
    else if (w == "cf") c.color = arg;
    // Paragraph formats.
    else if (w == "pard") p = ParaState();
    else if (w == "ql") p.align = Qt::AlignLeft;
    else if (w == "qc") p.align = Qt::AlignHCenter;
    else if (w == "qr") p.align = Qt::AlignRight;
    else if (w == "qj") p.align = Qt::AlignJustify;
    else if (w == "li") p.left = arg;
    else if (w == "ri") p.right = arg;
    else if (w == "fi") p.first = arg;
    else if (w == "sb") p.before = arg;
    else if (w == "sa") p.after = arg;
    else if (w == "intbl") p.inTable = true;
    else if (w == "ls") p.ls = qMax(0, arg);
    else if (w == "tqr") p.tabKind = QTextOption::RightTab;
    else if (w == "tqc") p.tabKind = QTextOption::CenterTab;
    else if (w == "tqdec") p.tabKind = QTextOption::DelimiterTab;
    else if (w == "tx" && p.tabs.size() < 64) {
      p.tabs.append(QTextOption::Tab(twipsToLayout(qBound(0, arg, 22 * 1440)), std::exchange(p.tabKind, QTextOption::LeftTab)));
    }
    else if (w == "ilvl") p.ilvl = qBound(0, arg, 8);
    // Tables and the document.
    else if (w == "brdrb") p.bottomBorder = true;
    else if (w == "trowd") {
      m_cellx.clear();
      m_cellShades.clear();
      m_cellShade = 0;
      m_rowHeight = 0;
    } else if (w == "trrh") m_rowHeight = qBound(-31680, arg, 31680);
    else if (w == "clcbpat") m_cellShade = qMax(0, arg);
    else if (w == "cellx") {
      if (m_cellx.size() < kMaxColumns) {
        m_cellx.append(arg);
        m_cellShades.append(m_cellShade);
      }
      m_cellShade = 0;
    } else if (w == "deff") m_defaultFont = arg;
    else if (w == "ansicpg") {
      if (arg != 1252) m_decoder = QStringDecoder(QByteArray("windows-" + QByteArray::number(arg)));
    } else if (w == "paperw") m_page.paperMm.setWidth(arg * 25.4 / 1440);
    else if (w == "paperh") m_page.paperMm.setHeight(arg * 25.4 / 1440);
    else if (w == "margl") m_page.marginsMm.setLeft(arg * 25.4 / 1440);
    else if (w == "margr") m_page.marginsMm.setRight(arg * 25.4 / 1440);
    else if (w == "margt") m_page.marginsMm.setTop(arg * 25.4 / 1440);
    else if (w == "margb") m_page.marginsMm.setBottom(arg * 25.4 / 1440);
    else if (w == "headery") m_page.headerMm = arg * 25.4 / 1440;
    else if (w == "footery") m_page.footerMm = arg * 25.4 / 1440;
    else if (w == "titlepg") m_page.differentFirstPage = true;
    // Section measures: of the first section the document's, of later ones their own.
    else if (w == "sectd") section() = m_page;
    else if (w == "pgwsxn") section().paperMm.setWidth(arg * 25.4 / 1440);
    else if (w == "pghsxn") section().paperMm.setHeight(arg * 25.4 / 1440);
    else if (w == "marglsxn") section().marginsMm.setLeft(arg * 25.4 / 1440);
    else if (w == "margrsxn") section().marginsMm.setRight(arg * 25.4 / 1440);
    else if (w == "margtsxn") section().marginsMm.setTop(arg * 25.4 / 1440);
    else if (w == "margbsxn") section().marginsMm.setBottom(arg * 25.4 / 1440);
  }

  Document& m_doc;
  const QByteArray& m_rtf;
  qint64 m_pos = 0;
  Group m_group;
  QList<Group> m_stack;
  bool m_groupStart = false;
  Sink m_sinks[4];
  QByteArray m_bytes;
  int m_skipChars = 0;
  QStringDecoder m_decoder{"windows-1252"};
  QHash<int, QString> m_fonts;
  int m_fontIndex = -1;
  QByteArray m_fontName;
  int m_defaultFont = 0;
  QList<QColor> m_colors;
  QColor m_color{0, 0, 0};
  bool m_colorSet = false;
  PageSetup& section() { return m_sectionPending || m_doc.sectionCount() > 1 ? m_section : m_page; }

  struct Picture {
    bool known = false;  // PNG, JPEG or WMF
    bool tooLarge = false;
    int widthTwips = 0, heightTwips = 0, scaleX = 100, scaleY = 100;
    QByteArray hex, binary;
  };
  Picture m_picture;
  struct Shape {
    int left = 0, top = 0, right = 0, bottom = 0;  // twips
    bool byPage = false;
    int wrap = 3, wrapSides = 0;
    bool behind = false;
    QByteArray picture;
  };
  Shape m_shape;
  bool m_shapeRead = false;  // the last shape was read: its result is skipped
  static constexpr int kMaxLists = 1000;
  QList<ListDef> m_listDefs;
  QList<QPair<int, int>> m_overrides;  // list id, \ls number

 public:
  // Page pictures of headers, and those of the body with the place of their paragraph (the page is
  // known once the text is laid out).
  QList<PageImage> m_pageImages;
  QList<QPair<QTextCursor, PageImage>> m_anchored;

 private:
  bool m_starred = false;
  QByteArray m_fieldInstruction;  // of the field being read
  bool m_otherFooter = false;     // the file has a footer for other pages than the first
  qint64 m_blocks = 0;  // paragraphs made so far
  qint64 m_cells = 0;   // table cells made so far
  QList<int> m_cellx;
  // The background colour (index into the colour table, 0 for none) of each cell of the row being
  // defined, and of the cell whose \cellx comes next.
  QList<int> m_cellShades;
  int m_cellShade = 0;
  int m_rowHeight = 0;  // \trrh of the row being read
  PageSetup m_page;
  PageSetup m_section;
  bool m_sectionPending = false;
};

}  // namespace

bool fromRtf(Document& doc, const QByteArray& rtf, QString* error) {
  doc.clear();
  if (!rtf.trimmed().startsWith("{\\rtf")) {
    if (error) *error = QStringLiteral("Die Daten sind kein RTF-Text.");
    return false;
  }
  // One edit block per text: the layout follows once at the end instead of after every piece, which
  // made tables of some hundred rows take minutes.
  QTextCursor blocks[4];
  for (int i = 0; i < 4; ++i) {
    blocks[i] = QTextCursor(doc.text(Part(i)));
    blocks[i].beginEditBlock();
  }
  RtfReader reader(doc, rtf);
  const bool whole = reader.read();
  const bool pictures = !doc.picturesOverBudget();
  if (!whole || !pictures)
    for (QTextCursor& c : blocks) {  // taken away before the edit block ends, so nothing is laid out
      c.select(QTextCursor::Document);
      c.removeSelectedText();
    }
  for (QTextCursor& c : blocks) c.endEditBlock();
  if (!pictures) {
    doc.clear();
    if (error) *error = Document::picturesTooLargeText();
    return false;
  }
  if (!whole) {
    doc.clear();
    if (error)
      *error = QStringLiteral("Der RTF-Text ist zu umfangreich: er hat mehr als %1 Absätze oder mehr als %2 Tabellenzellen.")
                   .arg(kMaxBlocks)
                   .arg(kMaxCells);
    return false;
  }
  for (int i = 0; i < 4; ++i) doc.text(Part(i))->setDocumentMargin(0);
  QList<PageImage> pageImages = reader.m_pageImages;
  for (auto& [at, img] : reader.m_anchored) {
    img.page = doc.pageOfPosition(at.position());
    if (!pageImages.contains(img)) pageImages.append(img);
  }
  if (!pageImages.isEmpty()) doc.setPageImages(pageImages);
  if (doc.picturesOverBudget()) {
    doc.clear();
    if (error) *error = Document::picturesTooLargeText();
    return false;
  }
  doc.clearUndoStacks();
  doc.setModified(false);
  return true;
}

}  // namespace wp
