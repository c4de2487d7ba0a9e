#pragma once
// The help-text window: shows a formatted help document that the program carries (resources under
// DBDATA) read-only, prints it and closes with " Schließen" or Escape.

#include <QDialog>

#include "platform/wp/Document.h"

class QPushButton;
namespace wp {
class PageView;
}

class TfrmKLRTFMessageWPT : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmKLRTFMessageWPT(QWidget* parent = nullptr);
  // Shows the help document ARTFResName with caption product name, " - " and ATitel (or " Hinweis").
  // False when the program carries no such document (then nothing is shown but a message).
  bool execute(const QString& ARTFResName, const QString& ATitel);

  wp::Document& Dokument() { return FDoc; }
  wp::PageView* Ansicht() const { return wpt1; }
  QPushButton* btDrucken;
  QPushButton* btSchliessen;

 protected:
  void reject() override { accept(); }  // Escape closes with OK

 private:
  wp::Document FDoc;
  wp::PageView* wpt1 = nullptr;
};

void ShowRTFMessageWPT(const QString& ARTFResName, const QString& ATitel);
