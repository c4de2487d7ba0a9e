/*
 * Walks every child widget the window would show and reports each text it cuts at its current
 * size, one finding per widget or header section, as a name, ": " and the text. Labels, check
 * boxes, radio buttons and push buttons, group boxes, horizontal headers and empty combo boxes
 * each get their own check; other widgets are passed over.
 */
#include "tests/support/CutTexts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QTextDocument>

namespace test {

namespace {

QString nameOf(const QWidget* w) {
  // Widgets without an objectName are named by class, e.g. "QLabel".
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString plain(const QString& text) {
  // Rich text is turned into plain text for the report only; the width checks use the label's own
  // size hint.
  if (!Qt::mightBeRichText(text)) return text;
  QTextDocument doc;
  doc.setHtml(text);
  return doc.toPlainText();
}

// A caption in a header needs its text, the style's margins and room for a sort arrow.
bool headerCut(const QHeaderView* header, int logical, QString& text) {
  text = header->model()->headerData(logical, header->orientation(), Qt::DisplayRole).toString();
  if (text.isEmpty()) return false;
  const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
  // A caption 80 px wide with a 4 px margin needs 88 px, so a section of 85 px cuts it.
  return header->fontMetrics().horizontalAdvance(text) + 2 * margin > header->sectionSize(logical);
}

}  // namespace

QStringList cutTexts(const QWidget& window) {
  QStringList out;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    // Hidden and zero-width widgets cannot show a cut text.
    if (!w->isVisibleTo(&window) || w->width() <= 0) continue;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
      if (label->text().trimmed().isEmpty()) continue;
      // Wrapped labels are cut when their lines at this width need more height than they have;
      // single-line ones when their preferred width exceeds their width.
      const bool cut = label->wordWrap() ? label->heightForWidth(label->width()) > label->height()
                                         : label->sizeHint().width() > label->width();
      if (cut) out << nameOf(w) + QStringLiteral(": ") + plain(label->text());
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
      if (button->text().trimmed().isEmpty()) continue;
      if (qobject_cast<const QCheckBox*>(w) || qobject_cast<const QRadioButton*>(w) || qobject_cast<const QPushButton*>(w))
        if (button->sizeHint().width() > button->width()) out << nameOf(w) + QStringLiteral(": ") + button->text();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
      // The title needs 20 px more than its text width to count as fitting.
      if (group->fontMetrics().horizontalAdvance(group->title()) + 20 > group->width())
        out << nameOf(w) + QStringLiteral(": ") + group->title();
    } else if (const auto* header = qobject_cast<const QHeaderView*>(w)) {
      if (header->orientation() != Qt::Horizontal || !header->model()) continue;
      for (int i = 0; i < header->count(); ++i) {
        QString text;
        if (!header->isSectionHidden(i) && headerCut(header, i, text))
          out << nameOf(header->parentWidget()) + QStringLiteral(" header: ") + text;
      }
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
      // Only a non-editable empty list without a placeholder shows nothing at all.
      if (combo->count() == 0 && !combo->isEditable() && combo->placeholderText().isEmpty())
        out << nameOf(w) + QStringLiteral(": empty list without a word");
    }
  }
  return out;
}

}  // namespace test
