#pragma once
// The editor of the school's own heads: the letter head ("BRIEFKOPF-WPT") and the report-card head
// ("ZEUGNISKOPF-WPT"), each a small document stored in the settings as "Standardkopf". When the
// print option asks for it, the head replaces the first-page header of word-processor forms.

#include <QDialog>

#include "platform/wp/Document.h"

class QLabel;
class QMenu;
class QPushButton;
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

 protected:
  void done(int r) override;

 private:
  void KopfLaden();
  wp::Document FDoc;
  wp::PageView* wpt1 = nullptr;
  QString FDir;
};
