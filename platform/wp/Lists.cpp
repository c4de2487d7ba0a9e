#include "platform/wp/Lists.h"

#include <QPointer>
#include <algorithm>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>

namespace wp {

namespace {

QList<QTextBlock> selectedBlocks(const QTextCursor& cursor) {
  QList<QTextBlock> blocks;
  const QTextDocument* doc = cursor.document();
  if (!doc) return blocks;
  const QTextBlock last = doc->findBlock(cursor.selectionEnd());
  for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
    blocks.append(b);
    if (b == last) break;
  }
  return blocks;
}

// The items of the list behind position `after` go on as a list of their own (same format), when the
// list also has items before position `before`: the list was interrupted there.
void splitInterrupted(QTextList* list, int before, int after) {
  if (!list) return;
  QList<QTextBlock> tail;
  bool head = false;
  for (int i = 0; i < list->count(); ++i) {
    const QTextBlock item = list->item(i);
    if (item.position() < before) head = true;
    if (item.position() > after) tail.append(item);
  }
  if (!head || tail.isEmpty()) return;
  QTextCursor at(tail.first());
  QTextList* fresh = at.createList(list->format());
  for (const QTextBlock& b : tail) fresh->add(b);
}

}  // namespace

bool removeFromList(const QTextBlock& block) {
  QTextList* list = block.textList();
  if (!list) return false;
  QTextCursor c(block);
  c.beginEditBlock();
  QPointer<QTextList> keep(list);
  list->remove(block);
  QTextBlockFormat bf = block.blockFormat();
  bf.setIndent(0);
  c.setBlockFormat(bf);
  splitInterrupted(keep, block.position(), block.position());
  c.endEditBlock();
  return true;
}

bool setListStyle(QTextCursor& cursor, QTextListFormat::Style style, int level, bool continueNumbering) {
  const QList<QTextBlock> blocks = selectedBlocks(cursor);
  if (blocks.isEmpty()) return false;
  const int first = blocks.first().position(), last = blocks.last().position();
  QList<QPointer<QTextList>> touched;
  for (const QTextBlock& b : blocks)
    if (QTextList* l = b.textList(); l && !touched.contains(l)) touched.append(l);
  QTextCursor edit(blocks.first());
  edit.beginEditBlock();
  if (style == QTextListFormat::ListStyleUndefined) {
    bool changed = false;
    for (const QTextBlock& b : blocks) {
      if (QTextList* l = b.textList()) {
        l->remove(b);
        QTextCursor c(b);
        QTextBlockFormat bf = b.blockFormat();
        bf.setIndent(0);
        c.setBlockFormat(bf);
        changed = true;
      }
    }
    for (const QPointer<QTextList>& l : touched) splitInterrupted(l, first, last);
    edit.endEditBlock();
    return changed;
  }
  const int indent = qMax(1, level);
  QTextList* whole = touched.size() == 1 ? touched.first().data() : nullptr;
  if (whole && !continueNumbering && whole->count() == blocks.size() &&
      std::all_of(blocks.begin(), blocks.end(), [whole](const QTextBlock& b) { return b.textList() == whole; })) {
    // Exactly one whole list: it keeps its identity and takes the new look.
    QTextListFormat f = whole->format();
    f.setStyle(style);
    f.setIndent(indent);
    whole->setFormat(f);
    edit.endEditBlock();
    return true;
  }
  QTextList* target = nullptr;
  if (continueNumbering) {
    // The nearest list of this style and level above the paragraphs (in the same frame).
    for (QTextBlock b = blocks.first().previous(); b.isValid() && !target; b = b.previous()) {
      QTextList* l = b.textList();
      if (l && l->format().style() == style && l->format().indent() == indent) target = l;
    }
  }
  if (target) {
    for (const QTextBlock& b : blocks) target->add(b);
  } else {
    QTextListFormat f;
    f.setStyle(style);
    f.setIndent(indent);
    QTextCursor c(blocks.first());
    c.setPosition(last, QTextCursor::KeepAnchor);
    target = c.createList(f);
  }
  // Paragraphs that now stand deeper than their former list are its sublist: it goes on after them.
  for (const QPointer<QTextList>& l : touched)
    if (l && l != target && l->format().indent() >= indent) splitInterrupted(l, first, last);
  edit.endEditBlock();
  return true;
}

QTextList* listAboveSublist(const QTextBlock& block, QTextListFormat::Style style, int level) {
  const int indent = qMax(1, level);
  bool sublist = false;
  for (QTextBlock b = block.previous(); b.isValid(); b = b.previous()) {
    QTextList* l = b.textList();
    if (!l || l->format().indent() < indent) return nullptr;
    if (l->format().indent() > indent) {
      sublist = true;
      continue;
    }
    return sublist && l->format().style() == style ? l : nullptr;
  }
  return nullptr;
}

int listItemNumber(const QTextBlock& block) {
  const QTextList* list = block.textList();
  return list ? list->itemNumber(block) + 1 : 0;
}

namespace {

// The look of a sublist: numbers 1., a., i. and bullets ●, ○, ■ take turns by level.
QTextListFormat::Style styleForLevel(QTextListFormat::Style style, int level) {
  static const QTextListFormat::Style numbered[] = {QTextListFormat::ListDecimal, QTextListFormat::ListLowerAlpha,
                                                     QTextListFormat::ListLowerRoman};
  static const QTextListFormat::Style bullets[] = {QTextListFormat::ListDisc, QTextListFormat::ListCircle,
                                                    QTextListFormat::ListSquare};
  const bool isBullet = style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle ||
                        style == QTextListFormat::ListSquare;
  const int turn = (qMax(1, level) - 1) % 3;
  return isBullet ? bullets[turn] : numbered[turn];
}

}  // namespace

bool changeListLevel(QTextCursor& cursor, int delta) {
  const QList<QTextBlock> blocks = selectedBlocks(cursor);
  if (blocks.isEmpty()) return false;
  bool changed = false;
  QTextCursor edit(blocks.first());
  edit.beginEditBlock();
  for (const QTextBlock& b : blocks) {
    QTextList* list = b.textList();
    if (!list) continue;
    const QTextListFormat old = list->format();
    const int level = qMax(1, old.indent()), wanted = qBound(1, level + delta, kMaxListLevel);
    if (wanted == level) continue;
    // The list of the new level right above: items of deeper levels between belong to other sublists,
    // an item of a higher level ends the search (its sublist would start here).
    QTextList* target = nullptr;
    for (QTextBlock p = b.previous(); p.isValid() && !target; p = p.previous()) {
      QTextList* l = p.textList();
      if (!l) break;
      const int at = qMax(1, l->format().indent());
      if (at == wanted) target = l;
      else if (at < wanted) break;
    }
    list->remove(b);
    QTextCursor c(b);
    QTextBlockFormat bf = b.blockFormat();
    bf.setIndent(0);
    c.setBlockFormat(bf);
    if (target) {
      target->add(b);
    } else {
      QTextListFormat f = old;
      f.setIndent(wanted);
      f.setStyle(styleForLevel(old.style(), wanted));
      c.createList(f);
    }
    changed = true;
  }
  edit.endEditBlock();
  return changed;
}

}  // namespace wp
