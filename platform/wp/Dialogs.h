#pragma once
// The small formatting dialogs of the word processor (measures in centimetres), run through the
// prompt seam: the character font, the paragraph (alignment, indents, spacing) and the page setup.
// Each returns true when it was confirmed and changed the document.

class QTextCursor;
class QWidget;

namespace wp {

class Document;

bool characterDialog(QTextCursor& cursor, QWidget* parent = nullptr);
bool paragraphDialog(QTextCursor& cursor, QWidget* parent = nullptr);
bool pageSetupDialog(Document& doc, QWidget* parent = nullptr);

}  // namespace wp
