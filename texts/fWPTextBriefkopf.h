#pragma once
// The editor of the school's own heads: the letter head ("BRIEFKOPF-WPT") and the report-card head
// ("ZEUGNISKOPF-WPT"), each a small document stored in the settings as "Standardkopf". When the
// print option asks for it, the head replaces the first-page header of word-processor forms.

#include <QDialog>

#include "platform/wp/Document.h"

class QComboBox;
class QFontComboBox;
class QLabel;
class QMenu;
class QPushButton;
class QTextCharFormat;
class QToolBar;
namespace wp {
class PageView;
}

class TfrmWPTextBriefkopf : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWPTextBriefkopf(QWidget* parent = nullptr);
  // Edits the head of category AKopfKZ. True when closed by " Speichern" or " Schließen".
  bool execute(const QString& AKopfKZ);

  void Speichern();
  void Loeschen();
  void DateiSpeichern();
  void DateiOeffnen();
  void Download();
  QString KopfArt() const;  // "Zeugniskopf" or "Briefkopf"
  // The picture menu of the picture in the text at body position APos; nullptr for none.
  QMenu* BildMenue(int APos);

  wp::Document& Dokument() { return FDoc; }
  wp::PageView* Ansicht() const { return wpt1; }
  QString FKopfKZ;
  QString FKopf;

  QLabel* lbTitel;
  QPushButton* btOeffnen;
  QPushButton* btDateiSpeichern;
  QPushButton* btDownload;
  QPushButton* btFormat;
  QPushButton* btSpeichern;
  QPushButton* btSchliessen;
  QPushButton* btLoeschen;
  QMenu* pmFormat;
  QMenu* pmKontext;  // right click beside pictures: undo, clipboard, then the format menu
  // The toolbar "tbFormat": font, size and colour, bold, italic, underline, superscript, alignment,
  // zoom, undo and the table commands; the rulers above and beside the page.
  QToolBar* tbFormat;
  QFontComboBox* cbSchrift;
  QComboBox* cbGroesse;
  QComboBox* cbZoom;

 protected:
  void done(int r) override;

 private:
  // Typing the read-only file cannot take: one question; true when it went and the window closed.
  bool SchreibschutzVerwerfen(const QString& AGrund);
  void KopfLaden();
  void ToolbarAufbauen();
  void Zeichenformat(const QTextCharFormat& AFormat);  // of the selection, or of what is typed next
  void ZeigeFormat();                                  // font and size at the caret in the toolbar
  wp::Document FDoc;
  wp::PageView* wpt1 = nullptr;
  QString FDir;
};
