#pragma once
// The form designer: the word-processor window in which report-card forms (VXZ) and letter and
// document templates (STV, STT) are built, with merge and fill-in fields, check boxes, choice texts,
// computed text objects, bookmarks, document variables, background and frame, tables and pictures.
// It edits a form of the collection or a form file and stores the result back into either.

#include <QDialog>
#include <QMap>
#include <QStringList>
#include <functional>
#include <utility>

#include "platform/wp/Document.h"

class QAction;
class QLabel;
class QMenu;
class QToolBar;
class QMenuBar;
class TfrmWPAnkreuzfeld;
class TfrmWPDatenfeld;
class TfrmWPFormularfeld;
class TKLFormular;
class QBoxLayout;
namespace wp {
class PageView;
class Ruler;
class VerticalRuler;
}

// Category, state and school form read from a form file's name; values that match nothing stay.
void WPTFormularnameKlassifizieren(const QString& AName, TKLFormular& AFormular);

// Editing commands that the designer and the word processor share. Each works at the editor's caret
// and returns true when it changed the document.
struct WPTEditorBefehl {
  QString Name;  // object name of the menu entry without its prefix
  QString Text;  // caption
  std::function<bool()> Ausfuehren;
};
// The formatting dialogs ("Forma&t": character, paragraph, numbering, border and shading, tabs,
// styles, page of the caret's section) and the symbol dialog ("Symbol").
QList<WPTEditorBefehl> WPTFormatBefehle(wp::Document& ADoc, wp::PageView* AEditor, QWidget* AParent);
// Clipboard, find (in the body) and replace (in the text the caret is in: body, header or footer)
// ("&Bearbeiten").
QList<WPTEditorBefehl> WPTBearbeitenBefehle(wp::Document& ADoc, wp::PageView* AEditor);
// A picture file chosen in the open dialog ATitel: in the text at the caret, or (AAufSeite) fixed on
// the caret's page without text wrap. ADir is the dialog's start folder.
bool WPTBildEinfuegen(wp::Document& ADoc, wp::PageView* AEditor, bool AAufSeite, const QString& ATitel, const QString& ADir);
// The picture menu of the page picture AIndex (PageView::pageImageAt): its position (as a character at
// the caret, in the paragraph with wrap, or fixed on the page), under the text, turned by 90 degrees,
// saved to a file. AGeaendert runs after a change. In form mode and read-only views it can only be saved.
QMenu* WPTBildMenue(wp::Document& ADoc, wp::PageView* AEditor, int AIndex, QWidget* AParent, const std::function<void()>& AGeaendert);
// The body position of the picture in the text under a point of the editor, -1 for none.
int WPTTextBildAt(wp::Document& ADoc, wp::PageView* AEditor, const QPoint& APunkt);
// The picture menu of the picture in the text at body position APos: as a character, into the
// paragraph with wrap, fixed on its page, turned by 90 degrees, saved to a file. AGeaendert runs after
// a change. In form mode and read-only views (as in WPTBildMenue) it can only be saved.
QMenu* WPTTextBildMenue(wp::Document& ADoc, wp::PageView* AEditor, int APos, QWidget* AParent, const std::function<void()>& AGeaendert);
// The body position of the picture in the text that is selected (or beside the caret), -1 for none.
int WPTTextBildAusgewaehlt(wp::Document& ADoc, wp::PageView* AEditor);
// Switches a picture between no wrap and automatic wrap: the page picture ASeitenbild (-1 for none)
// goes into the paragraph at the caret; the selected picture in the text becomes a floating one or a
// character again. Without a picture it asks for one to be clicked; false when nothing changed
// (also in form mode and read-only views).
bool WPTBildUmbruchWechseln(wp::Document& ADoc, wp::PageView* AEditor, int ASeitenbild);
// The paragraph at the caret is emptied and followed by a horizontal line and an empty paragraph.
bool WPTLinie(wp::PageView* AEditor);
// Removes the character attributes of the caret's paragraph and of the selection.
bool WPTFormatEntfernen(wp::PageView* AEditor);
// The rulers of the editor: the horizontal one into ALayout, then the vertical one beside the editor.
std::pair<wp::Ruler*, wp::VerticalRuler*> WPTLinealeEinfuegen(QBoxLayout* ALayout, wp::PageView* AEditor, QWidget* AParent);
// Asks for the columns and rows of a new table and inserts it at the caret; false when cancelled.
bool WPTTabelleEinfuegen(wp::Document& ADoc, wp::PageView* AEditor);
// The filter of the editors' open dialogs: first every type they open, own documents (".klwdoc", the
// type "Speichern" proposes) included, then each type alone.
QString WPTOeffnenFilter();
// The formatting toolbar "tbFormat": bold, italic, underline of the selection (else the word at the
// caret) and the alignment of the caret's paragraph.
QToolBar* WPTFormatLeiste(wp::Document& ADoc, wp::PageView* AEditor, QWidget* AParent);

class TfrmKLWPFormularEdit : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLWPFormularEdit(QWidget* parent = nullptr);
  ~TfrmKLWPFormularEdit() override;

  // The caller has loaded the form's record into the collection's work record. True when the window
  // was closed by one of the two commands that save into the collection.
  bool execute(int AFormularID);

  void LoadFormular();
  void UpdateView();
  void SaveToFormularsammlung();
  // Before the document on screen is replaced: mrYes, mrNo or mrCancel (mrNo when nothing changed).
  int AenderungenFrage();
  // Asks as above; "Ja" stores into the collection first. True when the document may be replaced.
  bool AenderungenGesichert();
  void NeuesFormular();
  void Speichern();       // "In Formularsammlung speichern"
  void SpeichernUnter();  // "In Formularsammlung speichern unter..."
  void FormulardateiOeffnen();
  void FormulardateiLaden(const QString& AFileName);
  void FormulardateiSpeichern();
  QString VorgeschlagenerDateiname() const;
  void DateiEinfuegen();
  void TextfeldEinfuegen(const QString& AName);
  void SeiteNvonZ();
  void TextfeldFrage();
  void FachAnmerkung();
  void Textmarke();
  void TextblockAuswahlfeld();
  void Auswahltext();
  void AuswahltextMenue(int APosition, const QString& ALink);
  // Makes a choice the visible text of the choice text at APosition.
  void AuswahltextSetzen(int APosition, const QString& AText);
  void Dokumentvariable();
  void Hintergrund();
  void Tabelleneigenschaften();
  void Absatzkontrolle();
  void Briefkopf();
  void Seitenwechsel();
  void Linie();
  void Tabulatorzeichen();
  void FormatEntfernen();
  void Datenfelder();
  void Formularfelder();
  void Ankreuzfelder();
  void Drucken();
  void ZeigeStatus();

  wp::Document& Dokument() { return FDoc; }
  wp::PageView* Ansicht() const { return wpt1; }
  QAction* Aktion(const QString& AName) const { return FAktionen.value(AName); }

  int FFormularID = -1;
  QString FFormularKategorie;
  QStringList slFormularfelder;
  bool mShowGridlines = true;
  QString FImageDir;
  QString FStartDir;
  int FBild = -1;  // the page picture clicked last, -1 for none

  TfrmWPDatenfeld* frmDatenfeld = nullptr;
  TfrmWPFormularfeld* frmFormularfeld = nullptr;
  TfrmWPAnkreuzfeld* frmAnkreuzfeld = nullptr;
  QLabel* Status[3];

 protected:
  void done(int r) override;
  bool eventFilter(QObject* o, QEvent* e) override;

 private:
  QAction* Befehl(QMenu* AMenu, const QString& AName, const QString& AText, void (TfrmKLWPFormularEdit::*ASlot)(),
                  const QKeySequence& AKey = {});
  void MenueAufbauen(QMenuBar* ABar);
  QTextCursor Cursor() const;
  void Geaendert();
  void FelderVerstecken();

  wp::Document FDoc;
  wp::PageView* wpt1 = nullptr;
  QMap<QString, QAction*> FAktionen;
  bool FGespeichert = false;
  QString FFeldStatus;
};
