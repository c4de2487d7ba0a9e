#pragma once
// Merged texts in the cells of a form's tables: a word wider than its cell would be broken inside by
// the layout ("teilgenomm" / "en"); its paragraph is set smaller until the word fits instead.

namespace wp {
class Document;
}

// Shrinks the font of every table-cell paragraph of ADoc (body, headers and footers) in which the
// layout breaks a word inside, until no word is broken. Returns the number of paragraphs shrunk.
int WPTWoerterEinpassen(wp::Document& ADoc);
