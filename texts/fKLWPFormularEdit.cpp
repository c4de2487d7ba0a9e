/*
 * An editor dialog for the form collection's word-processor forms, together with free helper
 * functions that build its edit and format commands and move, resize and turn pictures. The dialog
 * registers every menu action through Befehl under its name, and the buttons and the context menu
 * find them again through Aktion, so MenueAufbauen must run before them. It loads and stores
 * through the collection's work record klFormularsammlung->AFormular, which also supplies the
 * title and status line. Every change ends in Geaendert, which marks the document modified, which
 * is what decides whether closing asks to save.
 */
#include "texts/fKLWPFormularEdit.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QMimeData>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <tuple>

#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "platform/image/PictureReader.h"
#include "platform/image/WmfImage.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Dialogs.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Paste.h"
#include "platform/wp/Ruler.h"
#include "texts/KLFormular.h"
#include "texts/KLWPT.h"
#include "texts/KLWPTMerge.h"
#include "texts/fKLWPTDialoge.h"
#include "texts/fKLWPTNotentabelleInsert.h"
#include "texts/fKLWPTTabelleAnkreuzfelder.h"
#include "texts/fPreviewWPT.h"
#include "texts/fWPFelder.h"
#include "platform/sys/FileReplace.h"

namespace {

// The form types this editor reads from the collection: LoadFormular loads a stored form only when
// its type is in this list, and any other type opens an empty document.
const QStringList& WPFormularTypen() {
  static const QStringList typen{"VXZ", "STV", "STT", "TXT"};
  return typen;
}

// Filter for the picture dialogs; the file's bytes still have to pass image::readPicture, so a
// matching file can be refused.
QString BilderFilter() { return QStringLiteral("Bilder (*.bmp *.jpg *.jpeg *.png *.wmf)"); }

}  // namespace

// The first entry combines all document types; DateiEinfuegen cuts everything up to the first ";;"
// to drop that entry.
QString WPTOeffnenFilter() {
  return QStringLiteral(
      "Alle KLW Dokumente (*.klwdoc *.stt *.stv *.vxz *.vxl *.skl *.rtf *.txt *.htm *.html);;"
      "KLW Text-Dokument (*.klwdoc *.stt);;KLW Textvorlage (*.stv);;Rich-Text-Format (*.rtf);;Nur Text (*.txt);;"
      "Webseite (*.htm *.html);;Zeugnisformulare (*.vxz *.vxl *.skl);;Alle Dateien (*)");
}

// The name's classification as a form file gets it on import; what the name does not name is cleared,
// so nothing stays from the form opened before.
void WPTFormularnameKlassifizieren(const QString& AName, TKLFormular& AFormular) {
  QString kategorie, land, schulform;
  FormularKlassifizieren(AName, kategorie, land, schulform);
  AFormular.Kategorie = kategorie;
  AFormular.GruppeA = land;
  AFormular.GruppeB = schulform;
}

// Commands of the Format menu: name, menu text and a callable that returns true when the document
// changed, which MenueAufbauen turns into Geaendert.
QList<WPTEditorBefehl> WPTFormatBefehle(wp::Document& ADoc, wp::PageView* AEditor, QWidget* AParent) {
  using Dialog = std::function<bool(QTextCursor&)>;
  // Wraps a dialog that works on a cursor: it runs on a copy of the view's cursor, and the copy is
  // written back so the caret and selection follow what the dialog changed.
  const auto amCursor = [AEditor](const Dialog& ADialog) {
    return [AEditor, ADialog] {
      QTextCursor c = AEditor->textCursor();
      const bool ok = ADialog(c);
      AEditor->setTextCursor(c);
      return ok;
    };
  };
  // The document is captured as a pointer, so the commands keep working after this function
  // returns; the document must outlive them.
  wp::Document* doc = &ADoc;
  return {
      {QStringLiteral("Zeichen"), QStringLiteral("&Zeichen"), amCursor([AParent](QTextCursor& c) { return wp::characterDialog(c, AParent); })},
      {QStringLiteral("Absatz"), QStringLiteral("&Absatz..."), amCursor([AParent](QTextCursor& c) { return wp::paragraphDialog(c, AParent); })},
      {QStringLiteral("Nummerierung"), QStringLiteral("&Nummerierung und Aufzählung..."),
       amCursor([AParent](QTextCursor& c) { return wp::numberingDialog(c, AParent); })},
      {QStringLiteral("Rahmen"), QStringLiteral("&Rahmen und Schattierung..."),
       amCursor([AParent](QTextCursor& c) { return wp::borderDialog(c, AParent); })},
      {QStringLiteral("Tabulator"), QStringLiteral("Ta&bulator..."), amCursor([AParent](QTextCursor& c) { return wp::tabsDialog(c, AParent); })},
      {QStringLiteral("Stilvorlagen"), QStringLiteral("S&tilvorlagen..."),
       amCursor([AParent, doc](QTextCursor& c) { return wp::stylesDialog(*doc, c, AParent); })},
      {QStringLiteral("Seite"), QStringLiteral("&Seite einrichten..."),
       [AEditor, AParent, doc] {
         // The page of the caret's section.
         const QTextCursor c = AEditor->textCursor();
         // Only the body has sections: with the caret in a header or footer the page setup of
         // section 0 is edited.
         return wp::pageSetupDialog(*doc, AParent, c.document() == doc->body() ? doc->sectionOf(c.position()) : 0);
       }},
      {QStringLiteral("Symbol"), QStringLiteral("Symb&ol / Sonderzeichen..."),
       amCursor([AParent](QTextCursor& c) { return wp::symbolDialog(c, AParent); })},
  };
}

// Where a replacement took place, as the message says it.
static QString WPTTeilName(wp::Part ATeil) {
  // Body, and any value not listed, falls through to "im Text".
  switch (ATeil) {
    case wp::Part::Header: return QStringLiteral("in der Kopfzeile");
    case wp::Part::FirstHeader: return QStringLiteral("in der Kopfzeile der ersten Seite");
    case wp::Part::Footer: return QStringLiteral("in der Fußzeile");
    case wp::Part::Body: break;
  }
  return QStringLiteral("im Text");
}

// Commands of the Edit menu. Cut, paste and replace check read-only and form mode; copy and find
// never change the document and return false, so no change is marked for them.
QList<WPTEditorBefehl> WPTBearbeitenBefehle(wp::Document& ADoc, wp::PageView* AEditor) {
  wp::Document* doc = &ADoc;
  // In form mode only the inside of a fill-in field takes changes, as when typing.
  const auto darf = [AEditor, doc](const QTextCursor& c) {
    // Read-only blocks every change; in form mode a change is allowed only inside an edit field.
    return !AEditor->readOnly() && (!AEditor->formMode() || doc->insideEditField(c));
  };
  // Puts the selection on the clipboard both as HTML and as plain text; QClipboard takes ownership
  // of the mime data.
  const auto kopieren = [AEditor] {
    const QTextCursor c = AEditor->textCursor();
    if (!c.hasSelection()) return false;
    auto* mime = new QMimeData;
    mime->setHtml(c.selection().toHtml());
    mime->setText(c.selection().toPlainText());
    QApplication::clipboard()->setMimeData(mime);
    return false;
  };
  return {
      {QStringLiteral("Ausschneiden"), QStringLiteral("&Ausschneiden"),
       [AEditor, kopieren, darf] {
         // Cut needs a selection and permission; it copies first and only then removes the text.
         QTextCursor c = AEditor->textCursor();
         if (!c.hasSelection() || !darf(c)) return false;
         kopieren();
         c.removeSelectedText();
         AEditor->setTextCursor(c);
         return true;
       }},
      {QStringLiteral("Kopieren"), QStringLiteral("&Kopieren"), kopieren},
      {QStringLiteral("Einfuegen"), QStringLiteral("&Einfügen"),
       [AEditor, darf, doc] {
         // The mime data can be null when the clipboard holds nothing.
         const QMimeData* mime = QApplication::clipboard()->mimeData();
         QTextCursor c = AEditor->textCursor();
         if (!mime || !darf(c)) return false;
         // A fill-in field takes plain text.
         if (!wp::pasteText(*doc, c, *mime, AEditor->formMode())) {
           // The message appears only when the clipboard held something unusable; an empty
           // clipboard fails silently.
           if (!mime->formats().isEmpty())
             ui::showMessage(AEditor->formMode() ? QStringLiteral("Die Zwischenablage enthält keinen Text, der sich in das Feld einfügen lässt.")
                                                 : QStringLiteral("Die Zwischenablage enthält nichts, was sich in den Text einfügen lässt "
                                                                  "(Text, formatierten Text oder ein lesbares Bild)."));
           return false;
         }
         AEditor->setTextCursor(c);
         return true;
       }},
      {QStringLiteral("Suchen"), QStringLiteral("&Suchen..."),
       [AEditor, doc] {
         // Find searches the body only, forward from the caret, and wraps round to the start when
         // nothing follows.
         QString was;
         if (!ui::prompter().textPrompt({QStringLiteral("Suchen"), QStringLiteral("Suchen nach:"), {}, false}, was) || was.isEmpty())
           return false;
         // QTextDocument::find begins after the cursor's selection, so repeating the search steps
         // on to the next hit.
         QTextCursor c = doc->body()->find(was, AEditor->textCursor());
         // Nothing after the caret: search again from position 0.
         if (c.isNull()) c = doc->body()->find(was, 0);
         if (c.isNull()) ui::showMessage(QStringLiteral("\"%1\" wurde nicht gefunden.").arg(was));
         else AEditor->setTextCursor(c);
         return false;
       }},
      {QStringLiteral("Ersetzen"), QStringLiteral("Erse&tzen..."),
       [AEditor, doc] {
         // An empty search text or a cancelled prompt ends here; an empty replacement is allowed
         // and deletes each hit.
         QString was, durch;
         if (!ui::prompter().textPrompt({QStringLiteral("Ersetzen"), QStringLiteral("Suchen nach:"), {}, false}, was) || was.isEmpty() ||
             !ui::prompter().textPrompt({QStringLiteral("Ersetzen"), QStringLiteral("Ersetzen durch:"), {}, false}, durch))
           return false;
         // Through the whole document (body, headers, footer): all places in one undo step. In form mode
         // only the fill-in fields take changes, as when typing.
         if (AEditor->readOnly()) return false;
         // n counts all replacements, wo collects "count place" per part, and zuletzt keeps the
         // part with hits for the one-part message.
         int n = 0;
         QStringList wo;
         wp::Part zuletzt = wp::Part::Body;
         doc->beginJoinedStep();
         // Parts are searched in this order, and the message lists them in it: 3 hits in the body
         // and 1 in the footer give "4 Stelle(n) ersetzt: 3 im Text, 1 in der Fußzeile."
         for (const wp::Part teil : {wp::Part::Body, wp::Part::FirstHeader, wp::Part::Header, wp::Part::Footer}) {
           QTextDocument* text = doc->text(teil);
           if (AEditor->formMode() && teil != wp::Part::Body) continue;
           // The next hit after AVon; in form mode a hit outside an edit field is skipped by
           // searching on from it.
           const auto naechste = [&](const QTextCursor& AVon) {
             QTextCursor c = text->find(was, AVon);
             while (!c.isNull() && AEditor->formMode() && !doc->insideEditField(c)) c = text->find(was, c);
             return c;
           };
           // A part without a place gets no edit block: even an empty one would close the part's last
           // typing step and join it to this one.
           QTextCursor c = naechste(QTextCursor(text));
           if (c.isNull()) continue;
           int hier = 0;
           QTextCursor schritt(text);
           schritt.beginEditBlock();
           // insertText replaces the hit and leaves c behind the new text, so a replacement that
           // contains the search text is not found again.
           for (; !c.isNull(); c = naechste(c), ++hier) c.insertText(durch);
           schritt.endEditBlock();
           if (hier > 0) {
             wo << QStringLiteral("%1 %2").arg(hier).arg(WPTTeilName(teil));
             zuletzt = teil;
           }
           n += hier;
         }
         doc->endJoinedStep();
         // Three messages: nothing found, all hits in one part, or the parts listed with their
         // counts.
         if (n == 0)
           ui::showMessage(QStringLiteral("\"%1\" wurde nicht gefunden.").arg(was));
         else if (wo.size() == 1)
           ui::showMessage(QStringLiteral("%1 Stelle(n) %2 ersetzt.").arg(n).arg(WPTTeilName(zuletzt)));
         else
           ui::showMessage(QStringLiteral("%1 Stelle(n) ersetzt: %2.").arg(n).arg(wo.join(QStringLiteral(", "))));
         // True only when something was replaced, so the caller marks the document changed.
         return n > 0;
       }},
  };
}

// Asks for a picture file and inserts it: AAufSeite false puts it at the caret as a character,
// true adds it as a page picture on the caret's page.
bool WPTBildEinfuegen(wp::Document& ADoc, wp::PageView* AEditor, bool AAufSeite, const QString& ATitel, const QString& ADir) {
  const QString datei = ui::prompter().openFileName({ATitel, ADir, {}, BilderFilter(), {}});
  if (datei.isEmpty()) return false;
  QFile f(datei);
  // A file that cannot be opened gives empty bytes, which then go the same way as an unreadable
  // picture.
  const QByteArray daten = image::storedPicture(f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
  const QImage img = image::readPicture(daten);
  if (img.isNull()) {
    // pictureProblem may name the reason; an empty result falls back to the general message.
    const QString problem = image::pictureProblem(daten, QFileInfo(datei).fileName());
    ui::showMessage(problem.isEmpty() ? QStringLiteral("Die Datei \"%1\" ist kein lesbares Bild.").arg(QFileInfo(datei).fileName())
                                      : problem);
    return false;
  }
  QTextCursor c = AEditor->textCursor();
  if (!AAufSeite) {
    ADoc.insertImage(c, daten);
    AEditor->setTextCursor(c);
    return true;
  }
  // At the caret's page, at its natural size (96 dpi) but at most the page's width.
  QList<wp::PageImage> bilder = ADoc.pageImages();
  // Top-left corner 20 mm from the page's corner; the page is that of the caret's body position,
  // or of position 0 when the caret is in a header or footer.
  bilder << wp::PageImage{daten, QRectF(QPointF(20, 20), ADoc.pictureSizeMm(img)),
                          ADoc.pageOfPosition(c.document() == ADoc.body() ? c.position() : 0)};
  ADoc.setPageImages(bilder);
  return true;
}

namespace {

// The picture turned clockwise by 90 degrees as PNG; empty when the bytes are no picture.
QByteArray BildGedreht(const QByteArray& ADaten) {
  const QImage img = image::readPicture(ADaten);
  QByteArray daten;
  if (img.isNull()) return daten;
  QBuffer puffer(&daten);
  puffer.open(QIODevice::WriteOnly);
  img.transformed(QTransform().rotate(90)).save(&puffer, "PNG");
  return daten;
}

// The bytes are written unchanged, so the file keeps the picture's own format; the extension comes
// from that format, png when it is not recognised.
void BildSpeichernUnter(const QByteArray& ADaten) {
  QBuffer puffer;
  puffer.setData(ADaten);
  puffer.open(QIODevice::ReadOnly);
  // QImageReader detects the format from the content: "jpeg" gives the filter "JPEG Datei
  // (*.jpeg)".
  QString ext = QString::fromLatin1(QImageReader::imageFormat(&puffer)).toLower();
  if (ext.isEmpty()) ext = QStringLiteral("png");
  const QString datei =
      ui::prompter().saveFileName({QStringLiteral("Bild speichern unter"), {}, {}, QStringLiteral("%1 Datei (*.%2)").arg(ext.toUpper(), ext), ext});
  if (datei.isEmpty()) return;
  QString grund;
  // A failed write shows the file name and the reason writeFile reports.
  if (!sys::writeFile(datei, ADaten, &grund))
    ui::showMessage(QStringLiteral("Das Bild konnte nicht gespeichert werden: %1\n\n%2").arg(datei, grund));
}

// In form mode and in read-only views a picture can only be saved.
bool BildAenderbar(const wp::PageView* AEditor) { return !AEditor->formMode() && !AEditor->readOnly(); }

// Takes the page picture AIndex off the page and puts it into the text at the caret: as a character, or
// (AAbsatz) floating in the paragraph with the text wrapped round it, on both sides (ABeide) where it
// stood on the page. False when there is no such picture.
bool SeitenbildInDenText(wp::Document& ADoc, wp::PageView* AEditor, int AIndex, bool AAbsatz, bool ABeide = false) {
  // The picture is taken out of the page list before it goes into the text, so it never stands in
  // both places.
  QList<wp::PageImage> bilder = ADoc.pageImages();
  if (AIndex < 0 || AIndex >= bilder.size()) return false;
  const wp::PageImage bild = bilder.takeAt(AIndex);
  ADoc.setPageImages(bilder);
  QTextCursor c = AEditor->textCursor();
  // Wrapping on both sides keeps its horizontal place: its x minus its page's left margin, e.g. 45
  // mm − 25 mm gives an offset of 20 mm.
  if (AAbsatz && ABeide)
    ADoc.insertWrappedImage(c, bild.data, bild.rectMm.size(), bild.rectMm.x() - ADoc.pageSetupOf(qMax(0, bild.page)).marginsMm.left());
  else if (AAbsatz)
    ADoc.insertFloatingImage(c, bild.data, bild.rectMm.size(), false);
  else
    ADoc.insertImage(c, bild.data, bild.rectMm.size());
  AEditor->setTextCursor(c);
  return true;
}

}  // namespace

// Context menu for page picture AIndex; the menu deletes itself on close. A copy of the picture is
// taken when the menu is built; each action reads the list again, checks that the index is still
// in range and calls AGeaendert after a change.
QMenu* WPTBildMenue(wp::Document& ADoc, wp::PageView* AEditor, int AIndex, QWidget* AParent, const std::function<void()>& AGeaendert) {
  auto* menu = new QMenu(AParent);
  menu->setObjectName(QStringLiteral("pmBild"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  wp::Document* doc = &ADoc;
  // value() gives a default picture for an index out of range, and the check marks then show its
  // defaults.
  const wp::PageImage bild = ADoc.pageImages().value(AIndex);
  const auto inDenText = [=](bool AAbsatz, bool ABeide = false) {
    if (SeitenbildInDenText(*doc, AEditor, AIndex, AAbsatz, ABeide)) AGeaendert();
  };
  const bool aenderbar = BildAenderbar(AEditor);
  // Adds an action; one that changes the picture (AAendert) is disabled when the view does not
  // allow changes, while saving passes false and stays enabled.
  const auto eintrag = [menu, aenderbar](const QString& AText, const QString& AName, auto AWas, bool AAendert = true) {
    QAction* a = menu->addAction(AText, menu, AWas);
    a->setObjectName(AName);
    a->setEnabled(aenderbar || !AAendert);
    return a;
  };
  eintrag(QStringLiteral("Bildposition: als Zeichen im Text"), QStringLiteral("pmBildZeichen"), [=] { inDenText(false); });
  eintrag(QStringLiteral("Bildposition: im Absatz - Umbruch automatisch"), QStringLiteral("pmBildAbsatz"), [=] { inDenText(true); });
  eintrag(QStringLiteral("Bildposition: im Absatz - Umbruch rechts und links"), QStringLiteral("pmBildAbsatzBeide"), [=] { inDenText(true, true); });
  // Fixed on the page: the text flows round it on both sides, or not at all.
  for (const auto& [text, name, umbruch] : {std::tuple{"Bildposition: fest auf Seite - kein Umbruch", "pmBildSeite", false},
                                            std::tuple{"Bildposition: fest auf Seite - Umbruch rechts und links", "pmBildSeiteBeide", true}}) {
    // The structured binding is copied into a named capture for the lambda.
    QAction* a = eintrag(QString::fromUtf8(text), QString::fromLatin1(name), [=, umbruch = umbruch] {
      QList<wp::PageImage> bilder = doc->pageImages();
      // Choosing the state already set does nothing and signals no change.
      if (AIndex >= bilder.size() || bilder[AIndex].wrap == umbruch) return;
      bilder[AIndex].wrap = umbruch;
      doc->setPageImages(bilder);
      AGeaendert();
    });
    a->setCheckable(true);
    a->setChecked(bild.wrap == umbruch);
  }
  // Toggles whether the picture lies behind the text.
  QAction* unter = eintrag(QStringLiteral("Bild unter Text"), QStringLiteral("pmBildUnterText"), [=] {
    QList<wp::PageImage> bilder = doc->pageImages();
    if (AIndex >= bilder.size()) return;
    bilder[AIndex].behindText = !bilder[AIndex].behindText;
    doc->setPageImages(bilder);
    AGeaendert();
  });
  unter->setCheckable(true);
  unter->setChecked(bild.behindText);
  eintrag(QStringLiteral("Bildgröße..."), QStringLiteral("pmBildGroesse"), [=] {
    QList<wp::PageImage> bilder = doc->pageImages();
    if (AIndex >= bilder.size()) return;
    QSizeF mm = bilder[AIndex].rectMm.size();
    // The dialog starts from the current size and offers the stored picture's natural size;
    // cancelling changes nothing.
    if (!wp::pictureSizeDialog(mm, wp::Document::naturalSizeMm(image::readPicture(bild.data)), AParent)) return;
    bilder[AIndex].rectMm.setSize(mm);
    doc->setPageImages(bilder);
    AGeaendert();
  });
  // The frame's width and height are swapped with the turn, so a 40 × 30 mm picture becomes 30 ×
  // 40 mm; bytes that are no picture leave it as it is.
  eintrag(QStringLiteral("Bild 90 Grad drehen"), QStringLiteral("pmBildDrehen"), [=] {
    QList<wp::PageImage> bilder = doc->pageImages();
    const QByteArray daten = BildGedreht(bild.data);
    if (AIndex >= bilder.size() || daten.isEmpty()) return;
    bilder[AIndex].data = daten;
    bilder[AIndex].rectMm.setSize(bilder[AIndex].rectMm.size().transposed());
    doc->setPageImages(bilder);
    AGeaendert();
  });
  // Saving stays available in form mode and in read-only views.
  eintrag(QStringLiteral("Bild speichern unter..."), QStringLiteral("pmBildSpeichern"), [=] { BildSpeichernUnter(bild.data); }, false);
  return menu;
}

namespace {

// Whether the character at p of a text (the body, a header or the footer) is a picture.
bool IstTextBild(const wp::Document& ADoc, int p, wp::Part ATeil) {
  // The last character of a QTextDocument is its closing paragraph separator, so p must lie below
  // characterCount() − 1.
  QTextDocument* text = ADoc.text(ATeil);
  if (p < 0 || p >= text->characterCount() - 1 || text->characterAt(p) != QChar::ObjectReplacementCharacter) return false;
  QTextCursor c(text);
  // A cursor's charFormat is that of the character before it, so the position p + 1 reads the
  // format of the character at p.
  c.setPosition(p + 1);
  return c.charFormat().isImageFormat();
}

}  // namespace

// The position of the picture under APunkt in the part being edited, or −1.
int WPTTextBildAt(wp::Document& ADoc, wp::PageView* AEditor, const QPoint& APunkt) {
  // In the text being edited: the body, or a header or the footer.
  wp::Part teil = wp::Part::Body;
  int pos = -1;
  // Only the part being edited counts: with the body in editing, a click on a header picture gives
  // −1.
  if (!AEditor->hitPart(APunkt, &teil, &pos) || pos < 0 || teil != AEditor->editedPart()) return -1;
  // In the body, a point that maps to no text position is no hit.
  if (teil == wp::Part::Body && AEditor->positionAt(APunkt) < 0) return -1;
  // A click on the picture's right half puts the position behind it.
  for (int p : {pos, pos - 1})
    if (IstTextBild(ADoc, p, teil)) return p;
  return -1;
}

namespace {

// A picture in a text (the body, a header or the footer): as a character, or floating alone in its
// frame at a paragraph's edge.
struct TextBild {
  wp::Part Teil = wp::Part::Body;
  QTextCursor Zeichen;  // selects the picture's character
  QTextImageFormat Format;
  QByteArray Daten;
  // Mm: the size in millimetres, from the format's width and height or, when those are unset, the
  // picture's natural size.
  QSizeF Mm;
  QTextFrame* Rahmen = nullptr;  // the floating frame, nullptr for a picture as a character
  bool Beide = false;            // the text flows round the floating picture on both sides
};

// APos must be a picture character as IstTextBild checks; the cursor selects that one character.
TextBild TextBildLesen(wp::Document& ADoc, int APos, wp::Part ATeil) {
  TextBild bild;
  bild.Teil = ATeil;
  bild.Zeichen = QTextCursor(ADoc.text(ATeil));
  bild.Zeichen.setPosition(APos);
  bild.Zeichen.setPosition(APos + 1, QTextCursor::KeepAnchor);
  bild.Format = bild.Zeichen.charFormat().toImageFormat();
  bild.Daten = ADoc.imageData(bild.Format.name());
  // Layout units are turned into millimetres by dividing by the units of 1 mm.
  bild.Mm = QSizeF(bild.Format.width() / wp::mmToLayout(1.0), bild.Format.height() / wp::mmToLayout(1.0));
  // Without a width and height in the format the size is empty; then pixels at 96 dpi are used:
  // 192 px gives 50.8 mm.
  if (bild.Mm.isEmpty()) bild.Mm = QSizeF(image::readPicture(bild.Daten).size()) * (25.4 / 96.0);
  QTextFrame* rahmen = bild.Zeichen.currentFrame();
  // A frame is taken as floating only when it is not the root frame and not in the flow; a picture
  // in a table cell still counts as a character.
  if (rahmen && rahmen != ADoc.text(ATeil)->rootFrame() && rahmen->frameFormat().position() != QTextFrameFormat::InFlow)
    bild.Rahmen = rahmen;
  bild.Beide = bild.Rahmen && bild.Rahmen->frameFormat().boolProperty(wp::WrapBothSidesProperty);
  return bild;
}

// Takes the picture (with its frame) out of the text; returns where it stood.
int TextBildEntfernen(const TextBild& ABild) {
  QTextCursor k = ABild.Zeichen;
  if (ABild.Rahmen) {
    // A floating picture takes its whole frame with it: from just before the frame's first
    // position to just after its last.
    k.setPosition(ABild.Rahmen->firstPosition() - 1);
    k.setPosition(ABild.Rahmen->lastPosition() + 1, QTextCursor::KeepAnchor);
  }
  // Where the text closes up, and where TextBildSetzen inserts the picture again.
  const int an = k.selectionStart();
  k.removeSelectedText();
  return an;
}

// The picture as a character in the text (AFloating false) or floating in the paragraph with the text
// wrapped around it (on both sides: ABeide, in the middle of the column); false when it already is.
bool TextBildSetzen(wp::Document& ADoc, wp::PageView* AEditor, const TextBild& ABild, bool AFloating, bool ABeide = false) {
  // Nothing to do without data, or when the picture already has the target form: same floating
  // state and, when floating, the same both-sides flag.
  if (ABild.Daten.isEmpty() || ((ABild.Rahmen != nullptr) == AFloating && (!AFloating || ABild.Beide == ABeide))) return false;
  QTextCursor c(ADoc.text(ABild.Teil));
  c.setPosition(TextBildEntfernen(ABild));
  if (AFloating && ABeide) {
    // The column width is the body width of the caret's section in millimetres; the offset centres
    // the picture: 160 mm and 40 mm give 60 mm.
    const double spalte = ADoc.bodySizeLayout(ADoc.sectionSetup(ADoc.sectionOf(c.position()))).width() / wp::mmToLayout(1.0);
    ADoc.insertWrappedImage(c, ABild.Daten, ABild.Mm, (spalte - ABild.Mm.width()) / 2);
  } else if (AFloating) {
    ADoc.insertFloatingImage(c, ABild.Daten, ABild.Mm, false);
  } else {
    // The original image format goes back in, so the picture keeps its name and size.
    c.insertImage(ABild.Format);
  }
  AEditor->setTextCursor(c);
  return true;
}

}  // namespace

// Either a selection of exactly one picture character, or a picture just before or just behind the
// caret.
int WPTTextBildAusgewaehlt(wp::Document& ADoc, wp::PageView* AEditor) {
  const QTextCursor c = AEditor->textCursor();
  const wp::Part teil = AEditor->editedPart();
  if (c.hasSelection())
    return c.selectionEnd() - c.selectionStart() == 1 && IstTextBild(ADoc, c.selectionStart(), teil) ? c.selectionStart() : -1;
  // A click on a picture puts the caret before or behind it.
  for (int p : {c.position(), c.position() - 1})
    if (IstTextBild(ADoc, p, teil)) return p;
  return -1;
}

// Toggles the wrap: a page picture moves into the text; otherwise a text picture switches between
// a character and floating with automatic wrap.
bool WPTBildUmbruchWechseln(wp::Document& ADoc, wp::PageView* AEditor, int ASeitenbild) {
  if (!BildAenderbar(AEditor)) return false;
  // Fixed on the page, not wrapped: into the paragraph at the caret, wrapped automatically.
  if (SeitenbildInDenText(ADoc, AEditor, ASeitenbild, true)) return true;
  const int pos = WPTTextBildAusgewaehlt(ADoc, AEditor);
  if (pos < 0) {
    ui::showMessage(QStringLiteral("Bitte zunächst Bild durch Anklicken auswählen"));
    return false;
  }
  const TextBild bild = TextBildLesen(ADoc, pos, AEditor->editedPart());
  // A floating picture goes back into the line; a picture in the line starts floating.
  return TextBildSetzen(ADoc, AEditor, bild, bild.Rahmen == nullptr);
}

// Context menu for the picture at APos in the part being edited; the menu deletes itself on close.
// The actions work on the cursor, format and frame read when the menu was built.
QMenu* WPTTextBildMenue(wp::Document& ADoc, wp::PageView* AEditor, int APos, QWidget* AParent, const std::function<void()>& AGeaendert) {
  auto* menu = new QMenu(AParent);
  menu->setObjectName(QStringLiteral("pmBild"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  wp::Document* doc = &ADoc;
  const wp::Part teil = AEditor->editedPart();
  const TextBild bild = TextBildLesen(ADoc, APos, teil);
  const bool schwebend = bild.Rahmen != nullptr;
  // In form mode and in read-only views the picture can only be saved.
  const bool aenderbar = BildAenderbar(AEditor);
  const auto eintrag = [menu, aenderbar](const QString& AText, const QString& AName, auto AWas, bool AAendert = true) {
    QAction* a = menu->addAction(AText, menu, AWas);
    a->setObjectName(AName);
    a->setEnabled(aenderbar || !AAendert);
    return a;
  };
  QAction* alsZeichen = eintrag(QStringLiteral("Bildposition: als Zeichen im Text"), QStringLiteral("pmBildZeichen"), [=] {
    if (TextBildSetzen(*doc, AEditor, bild, false)) AGeaendert();
  });
  alsZeichen->setCheckable(true);
  alsZeichen->setChecked(!schwebend);
  for (const auto& [text, name, beide] : {std::tuple{"Bildposition: im Absatz - Umbruch automatisch", "pmBildAbsatz", false},
                                          std::tuple{"Bildposition: im Absatz - Umbruch rechts und links", "pmBildAbsatzBeide", true}}) {
    QAction* a = eintrag(QString::fromUtf8(text), QString::fromLatin1(name), [=, beide = beide] {
      if (TextBildSetzen(*doc, AEditor, bild, true, beide)) AGeaendert();
    });
    a->setCheckable(true);
    // Checked only for a floating picture whose both-sides flag matches this entry.
    a->setChecked(schwebend && bild.Beide == beide);
  }
  for (const auto& [text, name, umbruch] : {std::tuple{"Bildposition: fest auf Seite - kein Umbruch", "pmBildSeite", false},
                                            std::tuple{"Bildposition: fest auf Seite - Umbruch rechts und links", "pmBildSeiteBeide", true}}) {
    eintrag(QString::fromUtf8(text), QString::fromLatin1(name), [=, umbruch = umbruch] {
      if (bild.Daten.isEmpty()) return;
      // The page is read before the picture is removed; the picture becomes a page picture 20 mm
      // from that page's corner.
      const int seite = doc->pageOfPosition(APos);
      const int an = TextBildEntfernen(bild);
      QTextCursor c(doc->body());
      // After the removal the caret position is clamped to the body's last valid position.
      c.setPosition(qMin(an, doc->body()->characterCount() - 1));
      QList<wp::PageImage> bilder = doc->pageImages();
      bilder << wp::PageImage{bild.Daten, QRectF(QPointF(20, 20), bild.Mm), seite, true, umbruch};
      doc->setPageImages(bilder);
      AEditor->setTextCursor(c);
      AGeaendert();
    });
  }
  eintrag(QStringLiteral("Bildgröße..."), QStringLiteral("pmBildGroesse"), [=] {
    QSizeF mm = doc->textPictureSizeMm(teil, APos);
    if (!wp::pictureSizeDialog(mm, wp::Document::naturalSizeMm(image::readPicture(bild.Daten)), AParent)) return;
    // Only a size change that setTextPictureSize reports as true is marked as a change.
    if (doc->setTextPictureSize(teil, APos, mm)) AGeaendert();
  });
  eintrag(QStringLiteral("Bild 90 Grad drehen"), QStringLiteral("pmBildDrehen"), [=]() mutable {
    const QByteArray gedreht = BildGedreht(bild.Daten);
    if (gedreht.isEmpty()) return;
    QTextImageFormat f = bild.Format;
    // The turned picture is added to the document as an image of its own, and the format points to
    // that new name.
    f.setName(doc->addImage(gedreht));
    // Width and height are swapped only when both were set; otherwise the natural size of the
    // turned picture applies.
    if (f.hasProperty(QTextFormat::ImageWidth) && f.hasProperty(QTextFormat::ImageHeight)) {
      f.setWidth(bild.Format.height());
      f.setHeight(bild.Format.width());
    }
    QTextCursor zeichen = bild.Zeichen;
    zeichen.setCharFormat(f);
    // A floating picture's frame is turned too, so the frame still fits the picture.
    if (schwebend) {
      QTextFrameFormat ff = bild.Rahmen->frameFormat();
      const QTextLength w = ff.width();
      ff.setWidth(ff.height());
      ff.setHeight(w);
      bild.Rahmen->setFrameFormat(ff);
    }
    AGeaendert();
  });
  eintrag(QStringLiteral("Bild speichern unter..."), QStringLiteral("pmBildSpeichern"), [=] { BildSpeichernUnter(bild.Daten); }, false);
  // A header or footer lays its pictures out as Qt does: in the line or at a paragraph's edge; the
  // text round both sides and the place on a page are the body's.
  if (teil != wp::Part::Body)
    for (const char* nurText : {"pmBildAbsatzBeide", "pmBildSeite", "pmBildSeiteBeide"})
      menu->findChild<QAction*>(QString::fromLatin1(nurText))->setVisible(false);
  return menu;
}

bool WPTLinie(wp::PageView* AEditor) {
  // The line goes after the paragraph at the caret, whose text stays; typing goes on below it. One
  // step to undo.
  QTextCursor c = AEditor->textCursor();
  c.clearSelection();
  // The caret goes to the end of its paragraph, so that paragraph is not split.
  c.movePosition(QTextCursor::EndOfBlock);
  QTextBlockFormat linie;
  linie.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength(QTextLength::PercentageLength, 100));
  const QTextCharFormat schrift = c.charFormat();
  c.beginEditBlock();
  // The first new block carries the rule at full width, and the second is the empty line that
  // typing continues in; both keep the caret's character format.
  c.insertBlock(linie, schrift);
  c.insertBlock(QTextBlockFormat(), schrift);
  c.endEditBlock();
  AEditor->setTextCursor(c);
  return true;
}

// Sets normal attributes over the caret's whole paragraph and over any selection beyond it;
// merging keeps font, size and field markers. An empty paragraph without a selection stays
// unchanged, and the result is still true.
bool WPTFormatEntfernen(wp::PageView* AEditor) {
  QTextCursor c = AEditor->textCursor();
  QTextCursor absatz = c;
  absatz.movePosition(QTextCursor::StartOfBlock);
  absatz.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  // Fields and objects keep their markers: only the visible attributes go.
  for (QTextCursor* k : {&absatz, &c}) {
    if (!k->hasSelection()) continue;
    QTextCharFormat leer;
    leer.setFontWeight(QFont::Normal);
    leer.setFontItalic(false);
    leer.setFontUnderline(false);
    leer.setFontStrikeOut(false);
    leer.setVerticalAlignment(QTextCharFormat::AlignNormal);
    leer.setForeground(QColor(Qt::black));
    leer.setBackground(Qt::transparent);
    k->mergeCharFormat(leer);
  }
  return true;
}

// The horizontal ruler goes above, the vertical ruler left of the editor; the editor joins that
// row with stretch 1.
std::pair<wp::Ruler*, wp::VerticalRuler*> WPTLinealeEinfuegen(QBoxLayout* ALayout, wp::PageView* AEditor, QWidget* AParent) {
  auto* lineal = new wp::Ruler(AEditor, AParent);
  lineal->setObjectName(QStringLiteral("Lineal"));
  ALayout->addWidget(lineal);
  auto* seite = new QHBoxLayout;
  auto* linealSenkrecht = new wp::VerticalRuler(AEditor, AParent);
  linealSenkrecht->setObjectName(QStringLiteral("LinealSenkrecht"));
  seite->addWidget(linealSenkrecht);
  seite->addWidget(AEditor, 1);
  ALayout->addLayout(seite, 1);
  return {lineal, linealSenkrecht};
}

// Asks for the column and row counts, 2 × 2 by default, and clamps them to 1–30 columns and 1–200
// rows; input that is not a number gives 0 and so 1.
bool WPTTabelleEinfuegen(wp::Document& ADoc, wp::PageView* AEditor) {
  QString spalten = QStringLiteral("2"), zeilen = QStringLiteral("2");
  if (!ui::prompter().textPrompt({QStringLiteral("Tabelle einfügen"), QStringLiteral("Spalten:"), spalten, false}, spalten) ||
      !ui::prompter().textPrompt({QStringLiteral("Tabelle einfügen"), QStringLiteral("Zeilen:"), zeilen, false}, zeilen))
    return false;
  const int s = qBound(1, spalten.toInt(), 30), z = qBound(1, zeilen.toInt(), 200);
  QTextCursor c = AEditor->textCursor();
  ADoc.insertTable(c, z, QList<double>(s, 0.0));
  AEditor->setTextCursor(c);
  return true;
}

// Format toolbar: bold, italic and underline toggle from the current format; alignment sets the
// paragraph's alignment.
QToolBar* WPTFormatLeiste(wp::Document& ADoc, wp::PageView* AEditor, QWidget* AParent) {
  auto* leiste = new QToolBar(AParent);
  leiste->setObjectName(QStringLiteral("tbFormat"));
  const auto zeichen = [&](const QString& name, const QString& icon, const QString& tip,
                           std::function<void(QTextCharFormat&, const QTextCharFormat&)> setze) {
    QAction* a = leiste->addAction(ui::icon(icon), tip);
    a->setObjectName(name);
    QObject::connect(a, &QAction::triggered, leiste, [&ADoc, AEditor, setze] {
      QTextCursor c = AEditor->textCursor();
      // Without a selection the change applies to the word under the caret; c is a copy, so the
      // caret in the view stays where it was.
      if (!c.hasSelection()) c.select(QTextCursor::WordUnderCursor);
      QTextCharFormat f;
      setze(f, c.charFormat());
      c.mergeCharFormat(f);
      ADoc.reformat();
    });
  };
  zeichen(QStringLiteral("acFett"), QStringLiteral("format-text-bold"), QStringLiteral("Fett"),
          [](QTextCharFormat& f, const QTextCharFormat& alt) { f.setFontWeight(alt.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold); });
  zeichen(QStringLiteral("acKursiv"), QStringLiteral("format-text-italic"), QStringLiteral("Kursiv"),
          [](QTextCharFormat& f, const QTextCharFormat& alt) { f.setFontItalic(!alt.fontItalic()); });
  zeichen(QStringLiteral("acUnterstrichen"), QStringLiteral("format-text-underline"), QStringLiteral("Unterstrichen"),
          [](QTextCharFormat& f, const QTextCharFormat& alt) { f.setFontUnderline(!alt.fontUnderline()); });
  leiste->addSeparator();
  const QList<std::tuple<QString, QString, QString, Qt::Alignment>> absatz = {
      {QStringLiteral("acLinks"), QStringLiteral("format-justify-left"), QStringLiteral("Linksbündig"), Qt::AlignLeft},
      {QStringLiteral("acZentriert"), QStringLiteral("format-justify-center"), QStringLiteral("Zentriert"), Qt::AlignHCenter},
      {QStringLiteral("acRechts"), QStringLiteral("format-justify-right"), QStringLiteral("Rechtsbündig"), Qt::AlignRight},
      {QStringLiteral("acBlocksatz"), QStringLiteral("format-justify-fill"), QStringLiteral("Blocksatz"), Qt::AlignJustify}};
  for (const auto& [name, icon, tip, ausrichtung] : absatz) {
    QAction* a = leiste->addAction(ui::icon(icon), tip);
    a->setObjectName(name);
    // The structured binding is copied into a named value for the lambda.
    const Qt::Alignment wie = ausrichtung;
    QObject::connect(a, &QAction::triggered, leiste, [&ADoc, AEditor, wie] {
      QTextCursor c = AEditor->textCursor();
      QTextBlockFormat f;
      f.setAlignment(wie);
      c.mergeBlockFormat(f);
      ADoc.reformat();
    });
  }
  return leiste;
}

// The menu is built before the buttons, because each button finds its action by name through
// Aktion.
TfrmKLWPFormularEdit::TfrmKLWPFormularEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPFormularEdit"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  resize(1000, 750);
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  auto* bar = new QMenuBar(this);
  lay->setMenuBar(bar);
  wpt1 = new wp::PageView(this);
  wpt1->setObjectName(QStringLiteral("wpt1"));
  wpt1->setWpDocument(&FDoc);
  wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth);
  // The filter on the viewport records the page picture under each mouse press for the
  // picture-menu command.
  wpt1->installEventFilter(this);
  wpt1->viewport()->installEventFilter(this);
  MenueAufbauen(bar);
  auto* knoepfe = new QHBoxLayout;
  auto knopf = [&](const QString& AText, const QString& AName, QAction* AAktion) {
    auto* b = new QPushButton(AText, this);
    b->setObjectName(AName);
    connect(b, &QPushButton::clicked, AAktion, &QAction::trigger);
    knoepfe->addWidget(b);
  };
  knopf(QStringLiteral("Formular &speichern"), QStringLiteral("btSpeichern"), Aktion("acSpeichern"));
  knopf(QStringLiteral("Daten&felder"), QStringLiteral("btDatenfelder"), Aktion("acDatenfeld"));
  knopf(QStringLiteral("F&ormularfelder"), QStringLiteral("btFormularfelder"), Aktion("acFormularfeld"));
  knopf(QStringLiteral("Sc&hriftarten"), QStringLiteral("btSchriftarten"), Aktion("acZeichen"));
  knoepfe->addStretch(1);
  knopf(QStringLiteral("&Zoom 100%"), QStringLiteral("btZoom100"), Aktion("acZoom100"));
  knopf(QStringLiteral("Zoom Se&itenbreite"), QStringLiteral("btZoomBreite"), Aktion("acZoomBreite"));
  knopf(QStringLiteral("Zoom &ganze Seite"), QStringLiteral("btZoomSeite"), Aktion("acZoomSeite"));
  lay->addLayout(knoepfe);
  // The editor is placed into the layout here, below the buttons, with the rulers round it.
  WPTLinealeEinfuegen(lay, wpt1, this);
  auto* statusZeile = new QHBoxLayout;
  // Three status labels; the third takes the remaining width.
  for (int i = 0; i < 3; ++i) {
    Status[i] = new QLabel(this);
    Status[i]->setObjectName(QStringLiteral("Status%1").arg(i));
    statusZeile->addWidget(Status[i], i == 2 ? 1 : 0);
  }
  lay->addLayout(statusZeile);

  FDoc.setTextObjectPainter(WPTTextObjectText);
  // The form's folder is known only when the document has a file name; forms from the collection
  // have none, since LoadFormular clears it.
  FDoc.setPagePainter([this](QPainter& p, const wp::PageInfo& page) {
    TKLPageMarkOptions opt;
    opt.Formularordner = FDoc.fileName().isEmpty() ? QString() : QFileInfo(FDoc.fileName()).absolutePath();
    opt.Datenordner = klProg ? klProg->DataDir() : QString();
    WPTPaintPageMarks(p, page, FDoc, opt);
  });
  FDoc.setBracketsShown(true);
  FDoc.setMarksShown(true);
  FDoc.setFieldPreview(WPTFeldvorschau());
  // Only the left button acts; returning true means the click was handled. The text-block field
  // takes the chosen module, and anything else is tried as a checkbox.
  wpt1->setObjectClickHandler([this](wp::Document& doc, const wp::TextObject& obj, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return false;
    if (obj.name == QLatin1String("TEXTBLOCKAUSWAHLFELD")) {
      // The field's paragraph becomes the chosen module as it is stored (placeholders stay).
      if (WPTTextblockAuswahl(doc, obj, false, this)) Geaendert();
      return true;
    }
    const bool genommen = WPTToggleCheckBox(doc, obj);
    if (genommen) ZeigeStatus();
    return genommen;
  });
  wpt1->setLinkClickHandler([this](wp::Document&, int pos, const QString& href, Qt::MouseButton) {
    // The choice menu opens 100 ms later, after the click handler has returned.
    QTimer::singleShot(100, this, [this, pos, href] { AuswahltextMenue(pos, href); });
    return true;
  });
  connect(wpt1, &wp::PageView::fieldHovered, this, [this](const QString& name) {
    FFeldStatus = name.isEmpty() ? QString() : QStringLiteral("Maus über Datenfeld  ") + name;
    ZeigeStatus();
  });
  connect(wpt1, &wp::PageView::cursorMoved, this, &TfrmKLWPFormularEdit::ZeigeStatus);
  wp::keepFocusInText(this, wpt1);
}

// The field windows are deleted before the QDialog base destroys its children; deleting a nullptr
// does nothing.
TfrmKLWPFormularEdit::~TfrmKLWPFormularEdit() {
  delete frmDatenfeld;
  delete frmFormularfeld;
  delete frmAnkreuzfeld;
}

// Creates a menu action and registers it under AName for Aktion; with a shortcut, the action is
// also added to the dialog so the shortcut works from there.
QAction* TfrmKLWPFormularEdit::Befehl(QMenu* AMenu, const QString& AName, const QString& AText,
                                      void (TfrmKLWPFormularEdit::*ASlot)(), const QKeySequence& AKey) {
  QAction* a = AMenu->addAction(AText);
  a->setObjectName(AName);
  if (!AKey.isEmpty()) {
    a->setShortcut(AKey);
    addAction(a);
  }
  // Without a slot the caller connects its own handler to the returned action.
  if (ASlot) connect(a, &QAction::triggered, this, ASlot);
  FAktionen.insert(AName, a);
  return a;
}

void TfrmKLWPFormularEdit::MenueAufbauen(QMenuBar* ABar) {
  using F = TfrmKLWPFormularEdit;
  QMenu* datei = ABar->addMenu(QStringLiteral("&Datei"));
  Befehl(datei, "acNeu", "&Neues Formular", &F::NeuesFormular, QKeySequence(Qt::CTRL | Qt::Key_N));
  datei->addSeparator();
  Befehl(datei, "acSpeichern", "&In Formularsammlung speichern", &F::Speichern);
  Befehl(datei, "acSpeichernUnter", "In Formularsammlung speichern &unter...", &F::SpeichernUnter);
  datei->addSeparator();
  Befehl(datei, "acOeffnen", "&Formulardatei öffnen...", &F::FormulardateiOeffnen, QKeySequence(Qt::CTRL | Qt::Key_O));
  Befehl(datei, "acDateiSpeichern", "Formulardatei &speichern...", &F::FormulardateiSpeichern,
         QKeySequence(Qt::CTRL | Qt::Key_S));
  datei->addSeparator();
  Befehl(datei, "acDrucken", "&Drucken...", &F::Drucken, QKeySequence(Qt::CTRL | Qt::Key_P));
  // Beenden goes through reject and so through done, which asks about unsaved changes.
  connect(Befehl(datei, "acBeenden", "&Beenden", nullptr), &QAction::triggered, this, &QDialog::reject);

  QMenu* bearbeiten = ABar->addMenu(QStringLiteral("&Bearbeiten"));
  connect(Befehl(bearbeiten, "acUndo", "&Rückgängig", nullptr), &QAction::triggered, this, [this] { wpt1->undo(); });
  connect(Befehl(bearbeiten, "acRedo", "&Wiederholen", nullptr, QKeySequence(Qt::CTRL | Qt::Key_Y)), &QAction::triggered, this,
          [this] { wpt1->redo(); });
  // The command names get the prefix "ac" (acAusschneiden, acKopieren, acEinfuegen, …), the names
  // the context menu looks up below.
  for (const WPTEditorBefehl& b : WPTBearbeitenBefehle(FDoc, wpt1)) {
    const auto ausfuehren = b.Ausfuehren;
    connect(Befehl(bearbeiten, QStringLiteral("ac") + b.Name, b.Text, nullptr), &QAction::triggered, this, [this, ausfuehren] {
      if (ausfuehren()) Geaendert();
    });
  }
  connect(Befehl(bearbeiten, "acAlles", "Alles &markieren", nullptr), &QAction::triggered, this, [this] {
    wpt1->selectAll();
  });

  QMenu* ansicht = ABar->addMenu(QStringLiteral("&Ansicht"));
  // Percent sets a fixed zoom; the other modes ignore APercent.
  auto zoom = [this](wp::PageView::ZoomMode AMode, int APercent) {
    if (AMode == wp::PageView::ZoomMode::Percent) wpt1->setZoom(APercent);
    else wpt1->setZoomMode(AMode);
  };
  connect(Befehl(ansicht, "acZoomBreite", "Seiten&breite", nullptr), &QAction::triggered, this,
          [zoom] { zoom(wp::PageView::ZoomMode::PageWidth, 0); });
  connect(Befehl(ansicht, "acZoomSeite", "&ganze Seite", nullptr), &QAction::triggered, this,
          [zoom] { zoom(wp::PageView::ZoomMode::WholePage, 0); });
  connect(Befehl(ansicht, "acZoom75", "&75 %", nullptr), &QAction::triggered, this, [zoom] { zoom(wp::PageView::ZoomMode::Percent, 75); });
  connect(Befehl(ansicht, "acZoom100", "&100 %", nullptr), &QAction::triggered, this, [zoom] { zoom(wp::PageView::ZoomMode::Percent, 100); });
  connect(Befehl(ansicht, "acZoom200", "&200 %", nullptr), &QAction::triggered, this, [zoom] { zoom(wp::PageView::ZoomMode::Percent, 200); });
  ansicht->addSeparator();
  connect(Befehl(ansicht, "acKopfFuss", "Kopf&zeile/Fußzeile", nullptr), &QAction::triggered, this, [this] {
    if (wp::headerFooterDialog(FDoc, this)) Geaendert();
  });

  QMenu* einfuegen = ABar->addMenu(QStringLiteral("&Einfügen"));
  Befehl(einfuegen, "acSeitenwechsel", "&Seitenwechsel", &F::Seitenwechsel);
  connect(Befehl(einfuegen, "acAbschnitt", "&Neuer Abschnitt", nullptr), &QAction::triggered, this, [this] {
    // The section starts at the caret's paragraph on a new page, with the page of the caret's section.
    QTextCursor c = Cursor();
    // Sections exist only in the body; with the caret in a header or footer nothing happens.
    if (c.document() != FDoc.body()) return;
    FDoc.insertSection(c, FDoc.sectionSetup(FDoc.sectionOf(c.position())));
    wpt1->setTextCursor(c);
    Geaendert();
  });
  QMenu* textfeld = einfuegen->addMenu(QStringLiteral("&Textfeld"));
  // Menu text and text-object name; each pair becomes the action "acTF" plus the name, which
  // inserts that object.
  static const QList<QPair<const char*, const char*>> objekte{
      {"Seiten&zahl (z)", "NUMPAGES"}, {"Seiten&nummer (n)", "PAGE"}, {"Nä&chste Seite (n+1)", "NEXTPAGE"},
      {"&Wortzahl", "WORTZAHL"},       {"&Dateiname", "DATEINAME"},   {"&Uhrzeit", "ZEIT"},
      {"Datum &kurz", "DATUM"},        {"Datum &lang", "DATUM_LANG"}, {"&Jahr", "JAHR"},
      {"&Monat", "MONAT"},             {"W&ochentag", "WOCHENTAG"},   {"&Schuljahr", "SCHULJAHR"},
      {"&Halbjahr", "HALBJAHR"},       {"Halbjahr&12", "HALBJAHR12"}, {"Zu&fallszahl 1-10", "RANDOM10"},
      {"Zuf&allszahl 1-100", "RANDOM100"}};
  for (const auto& [titel, name] : objekte) {
    const QString objekt = QString::fromLatin1(name);
    connect(Befehl(textfeld, QStringLiteral("acTF") + objekt, QString::fromUtf8(titel), nullptr), &QAction::triggered, this,
            [this, objekt] { TextfeldEinfuegen(objekt); });
  }
  Befehl(textfeld, "acTFSeiteNvonZ", "Seite n &von z", &F::SeiteNvonZ);
  Befehl(textfeld, "acTFFeld", "F&eld...", &F::TextfeldFrage);
  einfuegen->addSeparator();
  Befehl(einfuegen, "acDatenfeld", "&Datenfeld...", &F::Datenfelder);
  Befehl(einfuegen, "acFormularfeld", "&Formularfeld...", &F::Formularfelder);
  Befehl(einfuegen, "acAnkreuzfeld", "&Ankreuzfelder...", &F::Ankreuzfelder);
  Befehl(einfuegen, "acFachAnmerkung", "Fa&ch-Anmerkung...", &F::FachAnmerkung);
  Befehl(einfuegen, "acTextmarke", "Text&marke...", &F::Textmarke);
  Befehl(einfuegen, "acTextblock", "Te&xtblock-Auswahlfeld", &F::TextblockAuswahlfeld);
  connect(Befehl(einfuegen, "acTabelleAnkreuzfelder", "Ta&belle mit Ankreuzfeldern einfügen...", nullptr),
          &QAction::triggered, this, [this] {
            QTextCursor c = Cursor();
            DLGTabelleAnkreuzfelderInsert(FDoc, c, this);
            wpt1->setTextCursor(c);
            // The dialog's outcome is read from the document's modified flag.
            if (FDoc.isModified()) Geaendert();
          });
  connect(Befehl(einfuegen, "acTabelleNoten", "Tabelle mit &Zensurenfeldern einfügen...", nullptr), &QAction::triggered,
          this, [this] {
            QTextCursor c = Cursor();
            TfrmKLWPTNotentabelleInsert tool(this);
            if (!tool.execute(FDoc, c)) return;
            wpt1->setTextCursor(c);
            Geaendert();
          });
  Befehl(einfuegen, "acAuswahltext", "Aus&wahltext...", &F::Auswahltext);
  Befehl(einfuegen, "acVariable", "Dokument&variable...", &F::Dokumentvariable);
  einfuegen->addSeparator();
  Befehl(einfuegen, "acBriefkopf", "Brief&kopf...", &F::Briefkopf);
  Befehl(einfuegen, "acDatei", "Dat&ei...", &F::DateiEinfuegen);
  QMenu* bild = einfuegen->addMenu(QStringLiteral("B&ild"));
  connect(Befehl(bild, "acBildText", "an &Cursorposition in Text einfügen", nullptr), &QAction::triggered, this, [this] {
    if (WPTBildEinfuegen(FDoc, wpt1, false, QStringLiteral("Bild einfügen"), FStartDir)) Geaendert();
  });
  connect(Befehl(bild, "acBildSeite", "&frei verschiebbar auf Seite einfügen", nullptr), &QAction::triggered, this, [this] {
    if (WPTBildEinfuegen(FDoc, wpt1, true, QStringLiteral("Grafikdatei auswählen"), FStartDir)) Geaendert();
  });
  connect(Befehl(bild, "acBildMenue", "&Bildposition und Textumbruch ändern", nullptr), &QAction::triggered, this, [this] {
    const int imText = WPTTextBildAusgewaehlt(FDoc, wpt1);
    // The page picture clicked last (FBild) wins; otherwise a picture selected in the text.
    QMenu* menu = FBild >= 0 && FBild < FDoc.pageImages().size() ? WPTBildMenue(FDoc, wpt1, FBild, this, [this] { Geaendert(); })
                  : imText >= 0 ? WPTTextBildMenue(FDoc, wpt1, imText, this, [this] { Geaendert(); })
                                : nullptr;
    if (!menu) {
      ui::showMessage(QStringLiteral("Bitte zunächst Bild durch Anklicken auswählen"));
      return;
    }
    menu->popup(QCursor::pos());
  });
  Befehl(einfuegen, "acHintergrund", "&Hintergrundbild (Wasserzeichen)  / Rahmen...", &F::Hintergrund);
  Befehl(einfuegen, "acTab", "Tab&ulatorzeichen", &F::Tabulatorzeichen);
  Befehl(einfuegen, "acLinie", "&Linie", &F::Linie, QKeySequence(Qt::CTRL | Qt::Key_L));

  QMenu* format = ABar->addMenu(QStringLiteral("Forma&t"));
  for (const WPTEditorBefehl& b : WPTFormatBefehle(FDoc, wpt1, this)) {
    const auto ausfuehren = b.Ausfuehren;
    // The symbol command goes into the Einfügen menu, and all others into Format.
    QMenu* ziel = b.Name == QLatin1String("Symbol") ? einfuegen : format;
    connect(Befehl(ziel, QStringLiteral("ac") + b.Name, b.Text, nullptr), &QAction::triggered, this, [this, ausfuehren] {
      if (ausfuehren()) Geaendert();
    });
  }
  Befehl(format, "acAbsatzkontrolle", "Zeilen- und Seiten&umbruch...", &F::Absatzkontrolle);
  Befehl(format, "acFormatEntfernen", "Formatierung ent&fernen", &F::FormatEntfernen);

  QMenu* tabellen = ABar->addMenu(QStringLiteral("Tabe&llen"));
  connect(Befehl(tabellen, "acTabelleEinfuegen", "&Tabelle einfügen...", nullptr), &QAction::triggered, this, [this] {
    if (WPTTabelleEinfuegen(FDoc, wpt1)) Geaendert();
  });
  // A table operation on a copy of the caret's cursor; when it fails nothing is marked changed.
  const auto tabOp = [&](const char* AName, const QString& AText, WPTTabellenOp AOp) {
    connect(Befehl(tabellen, QString::fromLatin1(AName), AText, nullptr), &QAction::triggered, this, [this, AOp] {
      QTextCursor c = Cursor();
      if (!WPTTabellenOperation(c, AOp)) return;
      wpt1->setTextCursor(c);
      Geaendert();
    });
  };
  tabOp("acZeilenLoeschen", QStringLiteral("&Zeilen löschen"), WPTTabellenOp::ZeilenLoeschen);
  tabOp("acSpaltenLoeschen", QStringLiteral("&Spalten löschen"), WPTTabellenOp::SpaltenLoeschen);
  tabOp("acZellenTeilen", QStringLiteral("Zellen t&eilen"), WPTTabellenOp::ZellenTeilen);
  tabOp("acZellenVerbinden", QStringLiteral("Zellen &verbinden"), WPTTabellenOp::ZellenVerbinden);
  tabOp("acZellenHorizontal", QStringLiteral("Zellen &horizontal verbinden"), WPTTabellenOp::ZellenHorizontal);
  tabOp("acZellenVertikal", QStringLiteral("Zellen ve&rtikal verbinden"), WPTTabellenOp::ZellenVertikal);
  tabOp("acZeileKopieren", QStringLiteral("&Kopie der aktuellen Tabellenzeile einfügen"), WPTTabellenOp::ZeileKopieren);
  QAction* gitter = Befehl(tabellen, "acGitterlinien", "&Gitterlinien anzeigen", nullptr);
  gitter->setCheckable(true);
  gitter->setChecked(mShowGridlines);
  // The toggle only stores the setting in mShowGridlines.
  connect(gitter, &QAction::toggled, this, [this](bool on) { mShowGridlines = on; });
  Befehl(tabellen, "acTabelleneigenschaften", "Tabellene&igenschaften...", &F::Tabelleneigenschaften);
  tabellen->addSeparator();

  // The text's context menu: clipboard, and the two table entries only while the caret is in a table.
  auto* kontext = new QMenu(this);
  kontext->setObjectName(QStringLiteral("pmText"));
  // The names must already be registered, so this comes after the Bearbeiten commands.
  for (const char* name : {"acUndo", "acAusschneiden", "acKopieren", "acEinfuegen", "acAlles"}) kontext->addAction(Aktion(name));
  kontext->addSeparator();
  QList<QAction*> tabelle;
  for (const char* name : {"acTabelleneigenschaften", "acZeileKopieren"}) {
    QAction* ziel = Aktion(name);
    // Proxies that trigger the original actions, so these entries can be hidden without hiding the
    // table menu's own.
    QAction* a = kontext->addAction(ziel->text(), ziel, &QAction::trigger);
    a->setObjectName(QStringLiteral("pm") + QString::fromLatin1(name).mid(2));
    tabelle << a;
  }
  connect(kontext, &QMenu::aboutToShow, this, [this, tabelle] {
    // Visibility is worked out each time the menu opens, from the caret at that moment.
    for (QAction* a : tabelle) a->setVisible(Cursor().currentTable() != nullptr);
  });
  wpt1->setContextMenuPolicy(Qt::CustomContextMenu);
  // A page picture under the point wins, then a picture in the text, else the text menu; the
  // picture menus delete themselves on close, while kontext is reused.
  connect(wpt1, &QWidget::customContextMenuRequested, this, [this, kontext](const QPoint& p) {
    const int bild = wpt1->pageImageAt(p);
    const int imText = bild < 0 ? WPTTextBildAt(FDoc, wpt1, p) : -1;
    QMenu* menu = bild >= 0    ? WPTBildMenue(FDoc, wpt1, bild, this, [this] { Geaendert(); })
                  : imText >= 0 ? WPTTextBildMenue(FDoc, wpt1, imText, this, [this] { Geaendert(); })
                                : kontext;
    menu->popup(wpt1->viewport()->mapToGlobal(p));
  });
}

// A copy of the view's cursor; changes reach the view only through setTextCursor.
QTextCursor TfrmKLWPFormularEdit::Cursor() const { return wpt1->textCursor(); }

// The common step after every change: mark modified, lay out again, repaint and update the status
// line.
void TfrmKLWPFormularEdit::Geaendert() {
  FDoc.setModified(true);
  FDoc.reformat();
  wpt1->viewport()->update();
  ZeigeStatus();
}

// ---- loading, saving

bool TfrmKLWPFormularEdit::execute(int AFormularID) {
  // The work record must already hold the form's data: its category is read here and its type in
  // LoadFormular. Returns whether the form was stored.
  FFormularID = AFormularID;
  FFormularKategorie = klFormularsammlung->AFormular.Kategorie;
  LoadFormular();
  // Only when the caller gave no names are fill-in fields collected, by the prefixes Text_, Note_,
  // Fach_ and Kurs_, for the form-field window.
  if (slFormularfelder.isEmpty())
    for (const QString& n : FDoc.fieldNames())
      for (const char* muster : {"Text_", "Note_", "Fach_", "Kurs_"})
        if (n.startsWith(QLatin1String(muster))) {
          slFormularfelder << n;
          break;
        }
  UpdateView();
  // Reset after loading, so only a save during this run makes execute return true.
  FGespeichert = false;
  ui::prompter().runModal(*this);
  return FGespeichert;
}

void TfrmKLWPFormularEdit::LoadFormular() {
  FDoc.clear();
  if (FFormularID >= 0 && WPFormularTypen().contains(klFormularsammlung->AFormular.Typ)) {
    // The work record is kept across reading the stream and put back afterwards, so it stays as
    // the caller set it.
    TKLFormular merken = klFormularsammlung->AFormular;
    const QByteArray inhalt = klFormularsammlung->FormularToStream(FFormularID);
    klFormularsammlung->AFormular = merken;
    if (!inhalt.isEmpty()) wp::loadAny(FDoc, inhalt);
  }
  // No file name marks a form of the collection.
  FDoc.setFileName(QString());
  FDoc.setBracketsShown(true);
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  FDoc.setModified(false);
  FDoc.reformat();
  UpdateView();
}

void TfrmKLWPFormularEdit::UpdateView() {
  const TKLFormular& f = klFormularsammlung->AFormular;
  // Title "[Neu]" for a negative ID, otherwise "[Name.Typ]".
  setWindowTitle(FFormularID < 0 ? QStringLiteral("Formular bearbeiten [Neu]")
                                 : QStringLiteral("Formular bearbeiten  [%1.%2]").arg(f.Name, f.Typ));
  wpt1->setFocus();
  wpt1->viewport()->update();
  ZeigeStatus();
}

void TfrmKLWPFormularEdit::ZeigeStatus() {
  const QTextCursor c = Cursor();
  // Pages are shown counting from 1.
  Status[0]->setText(QStringLiteral(" Seite %1 von %2").arg(FDoc.pageOfPosition(c.position()) + 1).arg(FDoc.lastPageCount()));
  Status[1]->setText(QStringLiteral(" Wörter: %1     Zeilen: %2").arg(FDoc.wordCount()).arg(FDoc.body()->lineCount()));
  QString feld = FFeldStatus;
  wp::Field f;
  // The hovered field takes precedence; otherwise the edit field at the caret, and only when the
  // caret is beyond the field's start.
  if (feld.isEmpty() && FDoc.fieldAt(wp::Part::Body, c.position(), &f) && f.kind == wp::FieldKind::Edit && c.position() > f.start)
    feld = QStringLiteral("Cursor in Datenfeld  ") + f.name;
  const TKLFormular& form = klFormularsammlung->AFormular;
  // Without a field: type and ID, e.g. "STV : 12".
  Status[2]->setText(feld.isEmpty() ? QStringLiteral("%1 : %2").arg(form.Typ).arg(FFormularID) : feld);
}

// Only after the changes are stored or dropped; the empty work record and ID −1 make the next save
// add a new form.
void TfrmKLWPFormularEdit::NeuesFormular() {
  if (!AenderungenGesichert()) return;
  FFormularID = -1;
  klFormularsammlung->AFormular.Clear();
  FDoc.clear();
  FDoc.setBracketsShown(true);
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  FDoc.setModified(false);
  UpdateView();
}

// The type defaults to STV, and an empty document is refused with a message. An ID of 1 or more
// counts as stored and clears the modified flag; otherwise the flag stays, which callers read as
// not stored.
void TfrmKLWPFormularEdit::SaveToFormularsammlung() {
  TKLFormular& f = klFormularsammlung->AFormular;
  if (f.Typ.isEmpty()) f.Typ = QStringLiteral("STV");
  if (FDoc.isEmpty()) {
    ui::prompter().messageBox(QStringLiteral("Das Formular ist leer und wurde nicht gespeichert."), KLProgName(),
                              ui::Icon::Warning, ui::btnOk);
    return;
  }
  const int id = klFormularsammlung->StreamToFormularsammlung(FFormularID, f.Typ, wp::saveNative(FDoc));
  if (id >= 1) {
    FFormularID = id;
    FDoc.setModified(false);
  }
}

// The category defaults to the one the editor was opened with; the window closes, accepted, only
// once the form is stored.
void TfrmKLWPFormularEdit::Speichern() {
  if (klFormularsammlung->AFormular.Kategorie.isEmpty()) klFormularsammlung->AFormular.Kategorie = FFormularKategorie;
  SaveToFormularsammlung();
  // Not stored (the properties were cancelled, or it failed): the window stays with the changes.
  if (FDoc.isModified()) return;
  FGespeichert = true;
  QDialog::done(QDialog::Accepted);
}

// ID −1 and an empty name make storing add a new form; when it is not stored, the old ID and work
// record come back.
void TfrmKLWPFormularEdit::SpeichernUnter() {
  const int id = FFormularID;
  const TKLFormular formular = klFormularsammlung->AFormular;
  FFormularID = -1;
  klFormularsammlung->AFormular.Name.clear();
  klFormularsammlung->AFormular.Kategorie = FFormularKategorie;
  SaveToFormularsammlung();
  if (FDoc.isModified()) {  // not stored: the window goes on with the form it had
    FFormularID = id;
    klFormularsammlung->AFormular = formular;
    return;
  }
  FGespeichert = true;
  QDialog::done(QDialog::Accepted);
}

// mrNo when nothing changed; otherwise the answer to the yes, no or cancel question.
int TfrmKLWPFormularEdit::AenderungenFrage() {
  if (!FDoc.isModified()) return ui::mrNo;
  return ui::askSaveChanges(KLProgName(), QStringLiteral("Das Formular wurde geändert."),
                            QStringLiteral("Sollen die Änderungen in der Formularsammlung gespeichert werden?"));
}

bool TfrmKLWPFormularEdit::AenderungenGesichert() {
  const int antwort = AenderungenFrage();
  // Cancel gives false and No gives true; only Yes goes on to store.
  if (antwort != ui::mrYes) return antwort == ui::mrNo;
  if (klFormularsammlung->AFormular.Kategorie.isEmpty()) klFormularsammlung->AFormular.Kategorie = FFormularKategorie;
  SaveToFormularsammlung();
  return !FDoc.isModified();  // not stored (empty, or the name was not given): the document stays
}

// Every close that goes through done asks first; Yes stores via Speichern, which closes only when
// the form was stored, and Cancel keeps the window open.
void TfrmKLWPFormularEdit::done(int r) {
  // Closing otherwise than by a save command: unsaved changes are not dropped without asking.
  const int antwort = AenderungenFrage();
  if (antwort == ui::mrYes) return Speichern();
  if (antwort == ui::mrCancel) return;
  // The field windows are hidden before the dialog closes.
  FelderVerstecken();
  QDialog::done(r);
}

void TfrmKLWPFormularEdit::FormulardateiOeffnen() {
  if (!AenderungenGesichert()) return;
  const QString datei = ui::prompter().openFileName({QStringLiteral("Öffnen"), FStartDir, {}, WPTOeffnenFilter(), {}});
  if (!datei.isEmpty()) FormulardateiLaden(datei);
}

void TfrmKLWPFormularEdit::FormulardateiLaden(const QString& AFileName) {
  // The types that can come from a file's extension.
  static const QStringList typen{"FR3", "VXZ", "STV", "STT", "TXT", "KLWDOC"};
  const QFileInfo fi(AFileName);
  TKLFormular& f = klFormularsammlung->AFormular;
  FFormularID = -1;
  // A file is a new form: none of the properties of the form edited before stays with it.
  const QString typ = f.Typ;
  f.Clear();
  f.Name = fi.completeBaseName();
  // Only a form type of the collection comes from the extension; an .rtf or .html keeps the type.
  f.Typ = typen.contains(fi.suffix().toUpper()) ? fi.suffix().toUpper() : typ;
  WPTFormularnameKlassifizieren(f.Name, f);
  // Saved into the collection, it is filed by its own name, not under the category opened before.
  FFormularKategorie = f.Kategorie;
  FDoc.clear();
  QString fehler;
  // A load error shows its message, and the editor goes on with the document as loadFile left it.
  if (!wp::loadFile(FDoc, AFileName, &fehler))
    ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Error, ui::btnOk);
  FDoc.setBracketsShown(true);
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  FDoc.setModified(false);
  FDoc.reformat();
  FStartDir = fi.absolutePath();
  UpdateView();
}

// Name and type in lower case, e.g. "Brief.stv", passed through CleanFileName.
QString TfrmKLWPFormularEdit::VorgeschlagenerDateiname() const {
  const TKLFormular& f = klFormularsammlung->AFormular;
  return CleanFileName(f.Name + QLatin1Char('.') + f.Typ.toLower(), false);
}

void TfrmKLWPFormularEdit::FormulardateiSpeichern() {
  const TKLFormular& f = klFormularsammlung->AFormular;
  ui::FileDialog d;
  d.title = QStringLiteral("Speichern unter");
  d.directory = FStartDir;
  d.fileName = VorgeschlagenerDateiname();
  d.filter = QStringLiteral(
      "KLW Text-Dokument (*.klwdoc);;Rich Text Format (*.rtf);;Nur Text (*.txt);;Webseite (*.html);;PDF-Datei (*.pdf);;"
      "KLW Text-Dokument (*.stt);;KLW Textvorlage (*.stv);;Zeugnisformular (*.vxz)");
  // The default suffix follows the form's type, and is klwdoc without a type.
  d.defaultSuffix = f.Typ.isEmpty() ? QStringLiteral("klwdoc") : f.Typ.toLower();
  const QString datei = ui::prompter().saveFileName(d);
  if (datei.isEmpty()) return;
  QString fehler;
  bool ok;
  if (QFileInfo(datei).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
    // The PDF shows the form as printed: without field brackets and formatting marks, the empty
    // fields with the text the screen shows in them.
    FDoc.setBracketsShown(false);
    FDoc.setMarksShown(false);
    ok = wp::writePdf({&FDoc}, datei, {f.Name, KLProgName(), KLProgName()}, &fehler);
    FDoc.setBracketsShown(true);
    FDoc.setMarksShown(true);
  } else {
    // A format that loses formatting asks first; declining saves nothing.
    if (!wp::confirmFormatLoss(FDoc, datei)) return;
    ok = wp::saveFile(FDoc, datei, &fehler);
  }
  if (!ok) {
    ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  // After a file save the document counts as unchanged, so closing does not ask to store it in the
  // collection.
  FDoc.setModified(false);
  FStartDir = QFileInfo(datei).absolutePath();
  UpdateView();
}

void TfrmKLWPFormularEdit::DateiEinfuegen() {
  QString filter = WPTOeffnenFilter();
  // Drops the first, combined entry.
  filter = filter.mid(filter.indexOf(QStringLiteral(";;")) + 2);
  const QString datei = ui::prompter().openFileName({QStringLiteral("Dokument einfügen"), FStartDir, {}, filter, {}});
  if (datei.isEmpty()) return;
  wp::Document neu;
  QString fehler;
  if (!wp::loadFile(neu, datei, &fehler)) {
    ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  // The file's text follows on a new page at the end of the document.
  QTextCursor c(FDoc.body());
  c.movePosition(QTextCursor::End);
  // A page break comes before the file's text only when the document already has content.
  if (!FDoc.isEmpty()) {
    QTextBlockFormat umbruch;
    umbruch.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(umbruch);
  }
  // Only the file's body is taken; its headers and footers are not.
  c.insertFragment(QTextDocumentFragment(neu.body()));
  Geaendert();
  UpdateView();
}

// ---- insertions

void TfrmKLWPFormularEdit::TextfeldEinfuegen(const QString& AName) {
  QTextCursor c = Cursor();
  FDoc.insertTextObject(c, AName, QString(), QString());
  wpt1->setTextCursor(c);
  Geaendert();
}

void TfrmKLWPFormularEdit::SeiteNvonZ() {
  QTextCursor c = Cursor();
  WPTSeiteNvonZEinfuegen(FDoc, c);
  wpt1->setTextCursor(c);
  Geaendert();
}

void TfrmKLWPFormularEdit::TextfeldFrage() {
  QString name;
  if (ui::prompter().textPrompt({QStringLiteral("Textfeld einfügen"), QStringLiteral("Feldname"), {}, false}, name) &&
      !name.trimmed().isEmpty())
    TextfeldEinfuegen(name.trimmed());
}

void TfrmKLWPFormularEdit::FachAnmerkung() {
  QString kz;
  if (!ui::prompter().textPrompt({QStringLiteral("Fachanmerkung einfügen"), QStringLiteral("Fach-Kürzel:"), {}, false}, kz) ||
      kz.trimmed().isEmpty())
    return;
  QTextCursor c = Cursor();
  // The note is a bookmark "A_" plus the subject code: the code M gives "A_M".
  FDoc.insertBookmark(c, QStringLiteral("A_") + kz.trimmed());
  Geaendert();
}

void TfrmKLWPFormularEdit::Textmarke() {
  QString name;
  if (!ui::prompter().textPrompt({QStringLiteral("Textmarke einfügen"), QStringLiteral("Name:"), {}, false}, name)) return;
  QTextCursor c = Cursor();
  // A blank name gives the bookmark "Feld"; a cancelled prompt inserts nothing.
  FDoc.insertBookmark(c, name.trimmed().isEmpty() ? QStringLiteral("Feld") : name.trimmed());
  Geaendert();
}

void TfrmKLWPFormularEdit::TextblockAuswahlfeld() {
  QTextCursor c = Cursor();
  FDoc.insertTextObject(c, QStringLiteral("TEXTBLOCKAUSWAHLFELD"), QString(), QString());
  wpt1->setTextCursor(c);
  Geaendert();
}

void TfrmKLWPFormularEdit::Auswahltext() {
  QTextCursor c = Cursor();
  if (DLGAuswahltextInsert(FDoc, c)) {
    wpt1->setTextCursor(c);
    Geaendert();
  }
}

// The menu opens 40 px from the top-left corner of the link's page, not at the mouse.
void TfrmKLWPFormularEdit::AuswahltextMenue(int APosition, const QString& ALink) {
  const QStringList wahl = WPTAuswahltextListe(ALink);
  if (wahl.isEmpty()) return;
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("pmAuswahltext"));
  menu->setAttribute(Qt::WA_DeleteOnClose);
  for (const QString& w : wahl) {
    // A "&" is doubled so it shows as a character and not as an accelerator.
    QAction* a = menu->addAction(QString(w).replace(QLatin1Char('&'), QStringLiteral("&&")));
    connect(a, &QAction::triggered, this, [this, APosition, w] { AuswahltextSetzen(APosition, w); });
  }
  QTextCursor c(FDoc.body());
  c.setPosition(APosition);
  const QRect seite = wpt1->pageRect(FDoc.pageOfPosition(APosition));
  menu->popup(wpt1->viewport()->mapToGlobal(seite.topLeft() + QPoint(40, 40)));
}

void TfrmKLWPFormularEdit::AuswahltextSetzen(int APosition, const QString& AText) {
  const QString href = wp::linkAt(FDoc, APosition);
  if (href.isEmpty()) return;
  // The link's whole run is found by extending left and right while the characters carry the same
  // href.
  int von = APosition, bis = APosition + 1;
  while (von > 0 && wp::linkAt(FDoc, von - 1) == href) --von;
  while (wp::linkAt(FDoc, bis) == href) ++bis;
  QTextCursor c(FDoc.body());
  // The format is read behind the run's first character, which is that character's own, link
  // included, so the new text stays a link and can be chosen again.
  c.setPosition(von + 1);
  const QTextCharFormat fmt = c.charFormat();
  c.setPosition(von);
  c.setPosition(bis, QTextCursor::KeepAnchor);
  c.insertText(AText, fmt);
  Geaendert();
}

void TfrmKLWPFormularEdit::Dokumentvariable() {
  if (DLGRTFVariableSet(FDoc)) Geaendert();
}

void TfrmKLWPFormularEdit::Hintergrund() {
  if (DLGWatermark(FDoc, FImageDir)) Geaendert();
}

void TfrmKLWPFormularEdit::Tabelleneigenschaften() {
  if (DLGTabelleneigenschaften(FDoc, Cursor())) Geaendert();
}

void TfrmKLWPFormularEdit::Absatzkontrolle() {
  if (DLGAbsatzkontrolle(FDoc, Cursor())) Geaendert();
}

void TfrmKLWPFormularEdit::Briefkopf() {
  // The school's own head of the form's kind; without one the header stays as it is.
  const bool zeugnis = klFormularsammlung->AFormular.Kategorie.startsWith(QStringLiteral("Zeugnis"), Qt::CaseInsensitive);
  const QString kategorie = zeugnis ? QStringLiteral("ZEUGNISKOPF-WPT") : QStringLiteral("BRIEFKOPF-WPT");
  if (WPTBriefkopfBefehl(FDoc, kategorie)) Geaendert();
}

void TfrmKLWPFormularEdit::Seitenwechsel() {
  QTextCursor c = Cursor();
  // The new paragraph keeps the current paragraph's format and starts on a new page.
  QTextBlockFormat umbruch = c.blockFormat();
  umbruch.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(umbruch);
  wpt1->setTextCursor(c);
  Geaendert();
}

void TfrmKLWPFormularEdit::Linie() {
  if (WPTLinie(wpt1)) Geaendert();
}

void TfrmKLWPFormularEdit::Tabulatorzeichen() {
  QTextCursor c = Cursor();
  c.clearSelection();
  // The tab goes in with the plain form of the current character format.
  c.insertText(QStringLiteral("\t"), wp::plainFormat(c.charFormat()));
  wpt1->setTextCursor(c);
  Geaendert();
}

void TfrmKLWPFormularEdit::FormatEntfernen() {
  if (WPTFormatEntfernen(wpt1)) Geaendert();
}

// ---- field windows

void TfrmKLWPFormularEdit::FelderVerstecken() {
  // Hides only the data-field and form-field windows; the checkbox window stays.
  if (frmDatenfeld) frmDatenfeld->hide();
  if (frmFormularfeld) frmFormularfeld->hide();
}

// Only one field window is shown at a time; each is created on first use and then reused.
void TfrmKLWPFormularEdit::Datenfelder() {
  FelderVerstecken();
  if (!frmDatenfeld) frmDatenfeld = new TfrmWPDatenfeld(this);
  frmDatenfeld->aWPT = wpt1;
  frmDatenfeld->show();
  frmDatenfeld->activateWindow();
  frmDatenfeld->cbFeld->setFocus();
}

void TfrmKLWPFormularEdit::Formularfelder() {
  FelderVerstecken();
  // Brackets are shown so the fields can be seen.
  FDoc.setBracketsShown(true);
  if (!frmFormularfeld) frmFormularfeld = new TfrmWPFormularfeld(this);
  frmFormularfeld->SetNamen(slFormularfelder);
  frmFormularfeld->aWPT = wpt1;
  frmFormularfeld->show();
  frmFormularfeld->activateWindow();
}

void TfrmKLWPFormularEdit::Ankreuzfelder() {
  // An open checkbox window is only brought to the front.
  if (frmAnkreuzfeld && frmAnkreuzfeld->isVisible()) {
    frmAnkreuzfeld->activateWindow();
    return;
  }
  if (!frmAnkreuzfeld) frmAnkreuzfeld = new TfrmWPAnkreuzfeld(this);
  frmAnkreuzfeld->aWPT = wpt1;
  frmAnkreuzfeld->show();
}

void TfrmKLWPFormularEdit::Drucken() {
  // Printing without brackets and marks; both are shown again afterwards.
  FDoc.setBracketsShown(false);
  FDoc.setMarksShown(false);
  wp::printWithDialog({&FDoc}, KLProgName(), this);
  FDoc.setBracketsShown(true);
  FDoc.setMarksShown(true);
}

bool TfrmKLWPFormularEdit::eventFilter(QObject* o, QEvent* e) {
  // Each press on the viewport records the page picture under it, or −1, for the picture-menu
  // command.
  if (o == wpt1->viewport() && e->type() == QEvent::MouseButtonPress)
    FBild = wpt1->pageImageAt(static_cast<QMouseEvent*>(e)->position().toPoint());  // the picture clicked last
  // Tab, Ctrl+B, Ctrl+I and Ctrl+U: the view gives them their meaning.
  return QDialog::eventFilter(o, e);
}
