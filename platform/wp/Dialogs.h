#pragma once
// The formatting dialogs of the word processor (measures in centimetres), run through the prompt
// seam. Each works on the paragraphs (or the text) of the cursor's selection, in whichever text of a
// document the cursor stands, and returns true when it was confirmed and changed something.

#include <QList>
#include <QStringList>

class QFont;
class QSizeF;
class QTableWidget;
class QTextCursor;
class QWidget;

namespace wp {

class Document;

// The character font ("dlgZeichen"): only what is changed in it reaches the text, so a family chosen
// for runs of several styles keeps their bold and italic.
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
// The Unicode blocks the symbol tables offer, and the characters of one of them that a font can draw
// (the non-modal symbol table of the text editors shows the same).
QStringList symbolBlocks();
QList<char32_t> symbolCharacters(int block, const QFont& font);
// Fills a table with those characters, sixteen a row, each item in the font and holding its code
// (Qt::UserRole); returns how many.
int fillSymbolGrid(QTableWidget& grid, int block, const QFont& font);
// Frame lines on the sides of the paragraphs, their width and colour, and the shading ("dlgRahmen").
bool borderDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// Bullets or numbering of the paragraphs, or none ("dlgNummerierung").
bool numberingDialog(QTextCursor& cursor, QWidget* parent = nullptr);
// The document's paragraph styles: apply one, make one from the paragraph at the caret, take the
// paragraph's look into one, delete one ("dlgStilvorlagen").
bool stylesDialog(Document& doc, QTextCursor& cursor, QWidget* parent = nullptr);

// Width and height of a picture in centimetres, the proportions kept unless switched off, and a button
// back to the picture's own size naturalMm ("dlgBildgroesse"). True when confirmed with another size,
// which sizeMm then holds.
bool pictureSizeDialog(QSizeF& sizeMm, const QSizeF& naturalMm, QWidget* parent = nullptr);

}  // namespace wp
