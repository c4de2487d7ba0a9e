/*
 * Paints grid cells itself in place of the style's default look, and supplies the style-sheet text
 * for the grid's scroll bars. paintBackground lets the style draw only a cell's background,
 * selection and focus, and both delegates then draw their own content over it. flagOf decides
 * every flag, both for the check box and for each symbol's flag column. CheckBoxDelegate draws a
 * rounded box with a tick and toggles it in editorEvent. SymbolDelegate holds symbols and labels
 * in the order they are added, and its layout() places them and shrinks the text rectangle; paint
 * and sizeHint both use it, so the measured height matches the drawn text.
 */
#include "platform/ui/GridSymbols.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "platform/ui/Icons.h"
#include "platform/ui/RibbonStyle.h"

namespace ui {

using namespace ribbonstyle;

QString gridScrollBarStyle() {
  // %1 to %4 take colours from ribbonstyle. The add-line and sub-line rules of zero size remove
  // the arrow buttons, and the empty page background lets the groove's colour show.
  return QStringLiteral(
             "QScrollBar:vertical { background: %1; width: 14px; margin: 0px; }"
             "QScrollBar:horizontal { background: %1; height: 14px; margin: 0px; }"
             "QScrollBar::handle { background: %2; border-radius: 4px; margin: 2px; }"
             "QScrollBar::handle:vertical { min-height: 28px; }"
             "QScrollBar::handle:horizontal { min-width: 28px; }"
             "QScrollBar::handle:hover { background: %3; }"
             "QScrollBar::handle:pressed { background: %4; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: none; }")
      .arg(kPanel.name(), kPanelBottom.darker(112).name(), kCaption.lighter(150).name(), kAccent.name());
}

namespace {

constexpr int kBox = 14;
constexpr int kSymbol = 16;

QRect boxRect(const QRect& cell) {
  // The box is centred in the cell. A cell 100×24 at (0,0) gives a box at (43,5), 14×14.
  return QRect(cell.left() + (cell.width() - kBox) / 2, cell.top() + (cell.height() - kBox) / 2, kBox, kBox);
}

QStyle* styleOf(const QStyleOptionViewItem& option) {
  // Without a widget in the option, the application's style draws the cell.
  return option.widget ? option.widget->style() : QApplication::style();
}

// The cell's background, selection and focus as the style draws them, without its text or check box.
void paintBackground(QPainter* painter, QStyleOptionViewItem& opt) {
  // opt is changed for the caller too, so anything that needs the text must read it before this
  // call.
  opt.text.clear();
  opt.icon = QIcon();
  opt.features &= ~(QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDecoration);
  styleOf(opt)->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
}

}  // namespace

bool flagOf(const QModelIndex& index) {
  if (!index.isValid()) return false;
  const QVariant state = index.data(Qt::CheckStateRole);
  // Once a check state exists, only Qt::Checked counts, so a partly checked cell is false. Without
  // one, the edit value's toBool decides.
  if (state.isValid()) return state.toInt() == Qt::Checked;
  return index.data(Qt::EditRole).toBool();
}

// ---- CheckBoxDelegate

void CheckBoxDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  paintBackground(painter, opt);

  // The box is drawn greyed when either the view or the item is disabled.
  const bool enabled = (option.state & QStyle::State_Enabled) && (index.flags() & Qt::ItemIsEnabled);
  const bool checked = flagOf(index);
  // The half-pixel inset puts the 1-pixel outline on pixel centres, so the antialiased edge stays
  // sharp.
  const QRectF box = QRectF(boxRect(option.rect)).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (checked) {
    const QColor fill = enabled ? kAccent : kDisabledText;
    // On a selected row the box would melt into the highlight without a light rim.
    const bool selected = option.state & QStyle::State_Selected;
    painter->setPen(QPen(selected ? QColor(Qt::white) : fill.darker(115), 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 2.5, 2.5);
    QPen tick(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(tick);
    const QPointF o = box.topLeft();
    // The tick's three points are offsets from the box's top-left corner, all inside its 14
    // pixels.
    const QPointF points[] = {o + QPointF(3.2, 7.2), o + QPointF(5.8, 9.8), o + QPointF(10.6, 4.0)};
    painter->drawPolyline(points, 3);
  } else {
    painter->setPen(QPen(enabled ? QColor(0x7d, 0x87, 0x93) : kDisabledText, 1));
    painter->setBrush(Qt::white);
    painter->drawRoundedRect(box, 2.5, 2.5);
  }
  painter->restore();
}

QSize CheckBoxDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // The cell is at least 24×22, so the box always has a margin.
  return size.expandedTo(QSize(kBox + 10, kBox + 8));
}

bool CheckBoxDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) {
  const Qt::ItemFlags flags = index.flags();
  // Returning false leaves the event to the view; the cell is toggled only when it is checkable
  // and enabled in both its flags and the view.
  if (!model || !(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled) ||
      !(option.state & QStyle::State_Enabled))
    return false;

  switch (event->type()) {
    case QEvent::MouseButtonRelease: {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // The press is not handled, so the toggle comes on the release of the left button, and only
      // while the pointer is still inside the cell.
      if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint())) return false;
      if (afterDoubleClick_) {
        afterDoubleClick_ = false;
        return true;
      }
      break;
    }
    case QEvent::MouseButtonDblClick:
      // The first click of the pair has toggled already.
      afterDoubleClick_ = option.rect.contains(static_cast<QMouseEvent*>(event)->position().toPoint());
      // A double click inside the cell gives press, release (toggles), double-click (consumed,
      // flag set), release (consumed, flag cleared): one toggle in all.
      return afterDoubleClick_;
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key != Qt::Key_Space && key != Qt::Key_Select) return false;
      break;
    }
    default:
      return false;
  }
  // The next state comes from flagOf, so a cell without a check state whose value is true becomes
  // Unchecked. The result is whatever setData returns.
  const Qt::CheckState next = flagOf(index) ? Qt::Unchecked : Qt::Checked;
  return model->setData(index, next, Qt::CheckStateRole);
}

// ---- SymbolDelegate

void SymbolDelegate::addSymbol(const QIcon& symbol, int flagColumn, Qt::Alignment side) {
  // Only the right-hand bit is kept: any side without AlignRight, AlignHCenter for one, is placed
  // on the left.
  symbols_.append({symbol, flagColumn, side & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft, {}});
}

void SymbolDelegate::addLabel(const QString& label, int flagColumn, Qt::Alignment side) {
  symbols_.append({QIcon(), flagColumn, side & Qt::AlignRight ? Qt::AlignRight : Qt::AlignLeft, label});
}

SymbolDelegate::Layout SymbolDelegate::layout(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  Layout out;
  out.text = option.text;
  // The text keeps 4 pixels of margin on each side before any symbol takes space.
  out.textRect = option.rect.adjusted(4, 0, -4, 0);
  const int top = option.rect.top() + (option.rect.height() - kSymbol) / 2;
  for (const Symbol& s : symbols_) {
    const bool own = s.flagColumn < 0;
    // The own value is cleared before the flag is checked, so such a cell never shows its value,
    // set or not.
    if (own) out.text.clear();
    const QModelIndex flag = own ? index : index.siblingAtColumn(s.flagColumn);
    // A symbol whose flag is not set takes no room.
    if (!flagOf(flag)) continue;
    // A label takes the cell's height and its own width; what is left of the cell's text is elided.
    const int width = s.label.isEmpty() ? kSymbol : QFontMetrics(option.font).horizontalAdvance(s.label) + 2;
    const int symbolTop = s.label.isEmpty() ? top : option.rect.top();
    const int height = s.label.isEmpty() ? kSymbol : option.rect.height();
    QRect where;
    if (own) {
      where = QRect(option.rect.left() + (option.rect.width() - width) / 2, symbolTop, width, height);
    } else if (s.side == Qt::AlignRight) {
      where = QRect(out.textRect.right() - width + 1, symbolTop, width, height);
      // For a cell 100 wide at x 0, the text rect runs from 4 to 95. A 16-pixel symbol then stands
      // at 80–95, and the text ends at 77. Further right-hand symbols stack inward.
      out.textRect.setRight(where.left() - 3);
    } else {
      where = QRect(out.textRect.left() - 2, symbolTop, width, height);
      // On the left, a 16-pixel symbol stands at 2–17, and the text starts at 21.
      out.textRect.setLeft(where.right() + 4);
    }
    // The pointer refers into symbols_, so it stays valid only while no symbol is added.
    out.symbols.append({&s, where});
  }
  return out;
}

void SymbolDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  const bool selected = opt.state & QStyle::State_Selected;
  const bool enabled = opt.state & QStyle::State_Enabled;
  const Layout cell = layout(opt, index);  // before the background takes the text out of opt
  paintBackground(painter, opt);

  // The icon mode follows the cell: Disabled first, then Selected, else Normal.
  const QIcon::Mode mode = !enabled ? QIcon::Disabled : selected ? QIcon::Selected : QIcon::Normal;
  const QPalette::ColorGroup group = enabled ? QPalette::Normal : QPalette::Disabled;
  painter->save();
  painter->setFont(opt.font);
  painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  for (const auto& [symbol, where] : cell.symbols) {
    if (symbol->label.isEmpty())
      symbol->icon.paint(painter, where, Qt::AlignCenter, mode);
    else
      painter->drawText(where, Qt::AlignCenter | Qt::TextSingleLine, symbol->label);
  }
  // A cell whose text is empty, or was cleared for its own symbol, is done once its symbols are
  // drawn.
  if (cell.text.isEmpty()) {
    painter->restore();
    return;
  }
  if (opt.features & QStyleOptionViewItem::WrapText) {
    // A grid that wraps its texts made the row as tall as the wrapped text: show it so.
    painter->drawText(cell.textRect, int(opt.displayAlignment) | Qt::TextWordWrap, cell.text);
  } else {
    // The text is cut to the width left beside the symbols, in the view's elide mode.
    const QString shown = QFontMetrics(opt.font).elidedText(cell.text, opt.textElideMode, cell.textRect.width());
    painter->drawText(cell.textRect, int(opt.displayAlignment) | Qt::TextSingleLine, shown);
  }
  painter->restore();
}

QSize SymbolDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize usual = QStyledItemDelegate::sizeHint(option, index);
  QStyleOptionViewItem opt(option);
  initStyleOption(&opt, index);
  if (!(opt.features & QStyleOptionViewItem::WrapText)) {
    // One line: the text and the symbols shown beside it, so that fitting the column cuts neither.
    int beside = 0;
    for (const Symbol& s : symbols_)
      if (s.flagColumn >= 0 && flagOf(index.siblingAtColumn(s.flagColumn)))
        beside += (s.label.isEmpty() ? kSymbol : QFontMetrics(opt.font).horizontalAdvance(s.label) + 2) + 4;
    return QSize(usual.width() + beside, usual.height());
  }
  // Until the view gives the cell a width, the wrapped height cannot be measured, so the usual
  // size is returned.
  if (opt.rect.width() <= 0) return usual;
  // Wrapped at the width the text is painted in (narrower than the usual cell's, and narrower still
  // beside a symbol), or a text that just fits the usual width loses its last line.
  const Layout cell = layout(opt, index);
  if (cell.text.isEmpty() || cell.textRect.width() <= 0) return usual;
  // The tall rectangle leaves the height free, so word wrap at the text rect's width alone decides
  // how many lines there are.
  const QRect needed = QFontMetrics(opt.font).boundingRect(QRect(0, 0, cell.textRect.width(), 1 << 20),
                                                          int(opt.displayAlignment) | Qt::TextWordWrap, cell.text);
  // The width stays the usual one; only the height grows, with 6 pixels of padding.
  return QSize(usual.width(), std::max(usual.height(), needed.height() + 6));
}

SymbolDelegate* newLockDelegate(int flagColumn, QObject* parent) {
  auto* delegate = new SymbolDelegate(parent);
  // The lock is the icon named "object-locked", placed left of the text.
  delegate->addSymbol(icon(QStringLiteral("object-locked")), flagColumn, Qt::AlignLeft);
  return delegate;
}

}  // namespace ui
