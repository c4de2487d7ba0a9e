#pragma once
// What the program puts into word-processor documents and how every window that shows one treats it:
// merge-field names ("Feldname@quelle" or "quelle.Feldname"), grade fields ("Note_DE@zeugnis"),
// check-box text objects, computed text objects (date, page count, school year ...), document
// variables and the page marks they describe (background picture, frames, fold and punch marks,
// address window, a line of instructions), and the small routines the windows share.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTextCursor>

class QPainter;
class QWidget;

namespace wp {
class Document;
struct TextObject;
struct TextObjectLook;
struct PageInfo;
}  // namespace wp

// Typographic quotes: the text editors turn a typed straight double quote into „ or ”. On from start.
extern bool TypografischeAnfuehrungszeichen;
// FormularkopfEinfuegen (insert the own head into forms) is declared with the print values in core/Data.h.

// ---- field names

// Splits a merge-field name: before the first "@" the field name, after it the source; without "@",
// before the first "." the source and after it the field name; with neither, both are empty.
void WPTSplitFieldName(const QString& AName, QString& AFeldname, QString& AQuelle);
// Subject key of a grade-field name: the text after the first "_" up to the next "_" or the end.
QString WPTFachKZ(const QString& AFeldname);

// ---- document variables

QString WPTGetRTFVariable(const wp::Document& ADoc, const QString& AName);
void WPTSetRTFVariable(wp::Document& ADoc, const QString& AName, const QString& AValue);
// Dialog " Dokumentvariable einfügen": name and value; on OK sets the variable. True on OK.
bool DLGRTFVariableSet(wp::Document& ADoc);

// ---- documents

// Clears AList, puts the distinct field names of the stored document into it, returns their number.
int WPTGetFieldNames(const QByteArray& AStream, QStringList& AList);
// A file in our own format (as text); the file may be in any format the layer reads. Empty when the
// file is missing or unreadable.
QString WPTFileToString(const QString& AFileName);
// Loads the program resource of that name (folder DBDATA). False for an empty or unknown name (the
// document is then left as it was) and when the loaded document is empty.
bool WPTLoadFromResource(wp::Document& ADoc, const QString& AResName);

// ---- text objects and check boxes

// The look of a text object (install with wp::Document::setTextObjectPainter). Computed names get their
// text from ANow; other names keep their stored text. Always true.
bool WPTTextObjectText(const wp::Document& ADoc, const wp::TextObject& AObj, int APage, wp::TextObjectLook& ALook);
bool WPTTextObjectTextAt(const wp::Document& ADoc, const wp::TextObject& AObj, int APage, wp::TextObjectLook& ALook,
                         const QDateTime& ANow);

// Check-box looks: glyphs of the installed fonts (☒/☐ square, ◉/○ circle).
void PaintFormCheckBox(const wp::TextObject& AObj, wp::TextObjectLook& ALook);
void PaintAnkreuzfeld(const wp::TextObject& AObj, wp::TextObjectLook& ALook);
bool IsCheckBoxChecked(const wp::TextObject& AObj);
void SetCheckBoxChecked(wp::Document& ADoc, const wp::TextObject& AObj, bool AChecked);
// A click on a text object: toggles a check box and returns true (the click is then not passed on).
// AWordProcessor: the word processor leaves "CHECKBOX" objects alone.
bool WPTToggleCheckBox(wp::Document& ADoc, const wp::TextObject& AObj, bool AWordProcessor = false);

// A click on a text-block choice field ("TEXTBLOCKAUSWAHLFELD" in the body): the module table picker;
// a chosen text replaces the field's whole paragraph, formatted text with its formatting. ATrim
// expands the placeholders. True when the paragraph was replaced.
bool WPTTextblockAuswahl(wp::Document& ADoc, const wp::TextObject& AObj, bool ATrim, QWidget* AParent);

// ---- table operations of the editors' table menus

enum class WPTTabellenOp {
  ZeilenLoeschen, SpaltenLoeschen, ZellenTeilen, ZellenVerbinden, ZellenHorizontal, ZellenVertikal, ZeileKopieren
};
// Applies AOp to the table at ACursor: to the selected cells, or to the cell at the caret. False when
// the caret is in no table. After a merge the caret stands at the end of the merged cell's text, with
// nothing selected (the next key must not replace it).
bool WPTTabellenOperation(QTextCursor& ACursor, WPTTabellenOp AOp);

// "Seite n von z" at the cursor, one undo step.
void WPTSeiteNvonZEinfuegen(wp::Document& ADoc, QTextCursor& ACursor);

// ---- table properties (the logic behind the table-properties dialog)

// What the dialog shows for the table, row and cell at the caret; lengths in cm, 0 for "not set".
struct TWPTTabelleneigenschaften {
  bool Tabelle = false, Zeile = false, Zelle = false;  // which groups exist at the caret
  double Tabellenbreite = 0;
  QString Position = QStringLiteral("links");  // "links", "zentriert", "rechts"
  double Zellenbreite = 0;
  double Zeilenhoehe = 0;
  QString Hoehenmodus = QStringLiteral("mindestens");  // "genau", "mindestens"
  QString Ausrichtung = QStringLiteral("oben");        // "oben", "zentriert", "unten"
};
TWPTTabelleneigenschaften WPTTabelleneigenschaftenLesen(const QTextCursor& ACursor);
// Writes back what changed: cell width and vertical alignment on the selected cells (or the current
// one), row height on the current row and every row with a selected cell, table width with the
// position. A length 0 removes the setting, unless it was 0 before too (then nothing is written).
void WPTTabelleneigenschaftenSchreiben(wp::Document& ADoc, const QTextCursor& ACursor,
                                       const TWPTTabelleneigenschaften& AAlt, const TWPTTabelleneigenschaften& ANeu);

// ---- page marks

// Lengths: 1 cm = 566.929 twips (rounded); twips become device units at a resolution of dpi.
int CmToTwips(double ACm);
double TwipsToDevice(int ATwips, double ADpi);

struct TKLPageMarkOptions {
  bool Rahmen4 = true;  // paint "RM4" (the word processor does not)
  QString Formularordner;  // folder of the document's file; empty for forms from the collection
  QString Datenordner;     // the data folder
};

// The picture file of "HG": a bare file name found (in any letter case) in the form's folder, then
// in the data folder; empty when there is none or the name has a folder part.
QString WPTHintergrundDatei(const QString& AName, const TKLPageMarkOptions& AOptions);

// Paints the marks of the document variables onto a page (per-page paint hook): "HG", "RM", "RM4",
// "FLZMK", and on the screen only "ADF" (first page) and "Vorschrift".
void WPTPaintPageMarks(QPainter& APainter, const wp::PageInfo& APage, const wp::Document& ADoc,
                       const TKLPageMarkOptions& AOptions);
