#pragma once
// What the clipboard (or a drop) brings into a text: formatted text as HTML, else as RTF, else a
// picture, else plain text. Tables that come in get columns wide enough for their words where the
// text has room, and no wider than the text.

#include <QList>

class QMimeData;
class QTextCursor;
class QTextTable;

namespace wp {

class Document;

// Whether the data hold anything pasteText takes.
bool canPaste(const QMimeData& mime);
// Inserts the data at the cursor, replacing its selection, into a text of doc; false (nothing changed)
// when they hold nothing a text takes. plainOnly takes their plain text only (a fill-in field).
// One undo step.
bool pasteText(Document& doc, QTextCursor& cursor, const QMimeData& mime, bool plainOnly = false);
// Columns narrower than their longest word get its width, taken from the other columns where they
// have more than they need; the table never grows beyond the text. True when a width changed.
bool widenColumnsForWords(const Document& doc, QTextTable* table);
// The width (layout pixels) each column of the table needs for its longest word with its cells'
// padding and borders: the layout never makes a column narrower, whatever width it was given.
QList<double> columnsNeeded(const QTextTable* table);

}  // namespace wp
