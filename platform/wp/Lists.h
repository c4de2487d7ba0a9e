#pragma once
// Bulleted and numbered lists of a text. A list is one QTextList: its items are numbered through,
// also across paragraphs between them that belong to no list (a list continued on purpose). A list
// format always applies to the paragraphs it is given, never to the rest of their list.

#include <QTextListFormat>

class QTextBlock;
class QTextCursor;
class QTextList;

namespace wp {

// Gives the paragraphs of the cursor's selection (or the caret's paragraph) the list style at the
// level (1 …), or takes them out of every list (ListStyleUndefined). They form a list of their own
// that starts at 1; with continueNumbering they join the nearest list of that style above them and
// go on with its numbers. Items of a list that come after the changed paragraphs go on as a list of
// their own, starting at 1 again: an interrupted list starts anew. Returns false when nothing changed.
bool setListStyle(QTextCursor& cursor, QTextListFormat::Style style, int level, bool continueNumbering = false);

// The list of that style and level whose sublist (items of deeper levels only) directly precedes the
// paragraph: a paragraph given that list's style goes on with its numbers unless it is restarted.
// Null when the paragraph follows no sublist.
QTextList* listAboveSublist(const QTextBlock& block, QTextListFormat::Style style, int level);

// Takes the paragraph out of its list (its indent returns to 0); the items after it start a list of
// their own. False when the paragraph is in no list.
bool removeFromList(const QTextBlock& block);

// The number a list item shows, as Qt counts it (1 for the first item); 0 outside a list.
int listItemNumber(const QTextBlock& block);

// Moves the list items of the cursor's selection (or the caret's item) delta levels deeper (Tab) or
// higher (Shift+Tab), between 1 and kMaxListLevel. An item joins the list of its new level just above
// it (the sublist of the item before it, or the outer list it goes back to, whose numbers it goes on
// with); without one it starts a sublist of its own, numbered or bulleted as its level is. The list it
// leaves goes on with its numbers. False when nothing changed.
constexpr int kMaxListLevel = 9;
bool changeListLevel(QTextCursor& cursor, int delta);

}  // namespace wp
