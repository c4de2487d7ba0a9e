#pragma once
// The formatting dialogs of the word processor (measures in centimetres), run through the prompt
// seam. Each works on the paragraphs (or the text) of the cursor's selection, in whichever text of a
// document the cursor stands, and returns true when it was confirmed and changed something.

class QTextCursor;
class QWidget;

namespace wp {

class Document;

// The character font ("dlgZeichen").
bool characterDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// Alignment, indents and spacing ("dlgAbsatz").
bool paragraphDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// Paper size, orientation and margins ("dlgSeiteEinrichten") of a section (0: the document's).
bool pageSetupDialog(Document& doc, QWidget* parent = nullptr, int section = 0);
// The distances of header and footer from the paper's edges and whether the first page has a header
// of its own ("dlgKopfFuss").
bool headerFooterDialog(Document& doc, QWidget* parent = nullptr);
// Tab stops: a list of position and kind, set, delete one or all ("dlgTabulator").
bool tabsDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// Inserts one character chosen from the glyphs that an installed font has ("dlgSymbol"); the
// character takes that font.
bool symbolDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// Frame lines on the sides of the paragraphs, their width and colour, and the shading ("dlgRahmen").
bool borderDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// Bullets or numbering of the paragraphs, or none ("dlgNummerierung").
bool numberingDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// The document's paragraph styles: apply one, make one from the paragraph at the caret, take the
// paragraph's look into one, delete one ("dlgStilvorlagen").
bool stylesDialog(Document& doc, QTextCursor& cursor, QWidget* parent = nullptr);

}  // namespace wp
