#pragma once
// The three tool windows that insert fields at the caret of a word-processor view: merge fields,
// fill-in fields and check boxes. They stay on top of the window that shows them; closing one only
// hides it. aWPT is the view they work on (set by the opening window, not owned).

#include <QDialog>
#include <QStringList>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
namespace wp {
class PageView;
}

// The names offered for a source ("schueler", "schule", "brief", "zeugnis"); empty for any other.
QStringList WPDatenfeldNamen(const QString& AQuelle);

// Look of a check box in the list "Symbol": caption, object name, source.
struct TWPAnkreuzfeldArt {
  QString Titel, Objekt, Quelle;
};
const QList<TWPAnkreuzfeldArt>& WPAnkreuzfeldArten();

class TfrmWPDatenfeld : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWPDatenfeld(QWidget* parent = nullptr);
  wp::PageView* aWPT = nullptr;
  // The value of a new field (the word processor answers from its merge; the designer sets none, so
  // the field stays empty there). Only the new field is filled: typed values elsewhere stay.
  std::function<QString(const QString& AName)> OnFeldWert;

  QString FeldName() const;  // what "Einfügen" would insert
  void Einfuegen();

  QComboBox* cbQuelle;
  QComboBox* cbFeld;
  QLabel* lbName;
  QPushButton* btEinfuegen;
  QPushButton* btSchliessen;

 private:
  void QuelleGewechselt();
};

class TfrmWPFormularfeld : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWPFormularfeld(QWidget* parent = nullptr);
  wp::PageView* aWPT = nullptr;
  void SetNamen(const QStringList& ANamen);  // replaces the offered names; no selection
  void Einfuegen();

  QComboBox* cbFeld;
  QToolButton* btText;
  QToolButton* btNote;
  QToolButton* btFach;
  QToolButton* btKurs;
  QPushButton* btEinfuegen;
  QPushButton* btSchliessen;
};

class TfrmWPAnkreuzfeld : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmWPAnkreuzfeld(QWidget* parent = nullptr);
  wp::PageView* aWPT = nullptr;
  void Einfuegen();

  QComboBox* cbSymbol;
  QLineEdit* edFeldname;
  QPushButton* btEinfuegen;
  QPushButton* btSchliessen;
};
