#pragma once
// Reading and writing documents. Our own format is XML and keeps everything the document holds
// (texts with every format property, fields, text objects, bookmarks, tables, pictures, page setup,
// headers and footers, variables), so that saving a loaded file gives the same bytes again:
//
//   <wpdoc version="1">
//     <page width="210" height="297" left="25" top="20" right="20" bottom="20" header="10" footer="10" firstpage="0"/>
//     <variables><var name="HG">bild.bmp;0;0;2100;2970</var></variables>
//     <text part="body" root="3">            part: body, header, firstheader, footer; root: the root frame's format
//       <b f="1" cf="2" list="0">            block format, the block's char format, list (optional)
//         <r f="4">Text</r>                  a run of text with its char format (enc="base64" for odd characters)
//       </b>
//       <table f="5" rows="2" columns="3"><cell row="0" column="0" rowspan="1" colspan="1" f="6"> blocks ... </cell></table>
//       <frame f="7"> blocks ... </frame>
//       <list id="0" f="8"/>
//     </text>
//     <styles><style name="Zitat" f="9" cf="10"/></styles>      a document's own paragraph styles, if any
//     <formats><format id="1" type="1"><p id="4096" t="d">12</p> ...</format></formats>
//     <images><image name="wpimg:...">base64</image></images>
//     <pageimages><image page="-1" x="0" y="0" width="210" height="297">base64</image></pageimages>
//   </wpdoc>
//
// HTML and plain text come in and go out; RTF comes in (our own reader) and goes out. Fields, text
// objects and turned titles leave as the text they show. Pictures leave in RTF as \pict groups (PNG
// or JPEG), floating and page pictures as shapes; in HTML as data: URLs in the page.

#include <QByteArray>
#include <QString>

namespace wp {

class Document;

enum class FileFormat { Native, Html, PlainText, Rtf };

QByteArray saveNative(const Document& doc);
// Replaces the document's content; false (document empty) with a German message when the data is
// not a document of ours.
bool loadNative(Document& doc, const QByteArray& data, QString* error = nullptr);

// Our format, RTF, HTML or plain text (UTF-8, else Windows-1252), told apart by the content.
FileFormat detectFormat(const QByteArray& data);
bool loadAny(Document& doc, const QByteArray& data, QString* error = nullptr);

QString toHtml(const Document& doc);
QString toPlainText(const Document& doc);
QByteArray toRtf(const Document& doc);
void fromHtml(Document& doc, const QString& html);
void fromPlainText(Document& doc, const QString& text);
// Paragraphs, character and paragraph formats, tables, page setup, headers and footers of RTF data;
// false with a German message when the data is no RTF.
bool fromRtf(Document& doc, const QByteArray& rtf, QString* error = nullptr);

// By the file's extension: .rtf, .htm/.html, .txt, anything else our format. Loading detects the
// format by the content and remembers the file name. False with a German message on failure.
FileFormat formatOfFileName(const QString& fileName);
bool loadFile(Document& doc, const QString& fileName, QString* error = nullptr);
bool saveFile(const Document& doc, const QString& fileName, QString* error = nullptr);

// What a file of the format cannot hold of the document, one German line each; empty when nothing is
// lost (our format keeps everything).
QStringList lostInFormat(const Document& doc, FileFormat format);
// Every "save as" of a document asks here before it writes: when the file's format (by its name)
// cannot hold all of the document, the user is told what would be lost and asked, "Abbrechen" being
// the default. True when nothing is lost or the user chose to save all the same.
bool confirmFormatLoss(const Document& doc, const QString& fileName);

// Assigns target a copy of source (through our format).
void copyDocument(Document& target, const Document& source);

}  // namespace wp
