#pragma once
// The report-card text-module picker: a window beside the text editor that puts text modules,
// recently used ones, grade abbreviations, forms of address and special characters into it. The
// target editor is held by a guarded pointer, so an editor that is gone is never written to.

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTextEdit;

class TfrmTBSelectZeugnis : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTBSelectZeugnis(QWidget* parent = nullptr);

  QPointer<QTextEdit> AWPT;       // receives the insertions
  QPointer<QWidget> AMainForm;    // gets the focus back after an insertion

  void TBTableFill();
  void LetzteBausteineFill();
  void TBTableNotenfelderFill();
  void UpdateDaten();
  // Inserts the choice of the current page; false when there was nothing to insert.
  bool Uebernehmen();

  QTabWidget* pgc;
  QTableWidget* sgTB;
  QListWidget* sgLetzteBausteine;
  QTableWidget* sgNotenfelder;
  QComboBox* cbBereich;
  QComboBox* cbTBWertung;
  QComboBox* cbSammlung;
  QLabel* lbBereich;
  QPushButton* btCloseAfterInsert;
  QPushButton* btOK;

 signals:
  // After every insertion into AWPT; AFormatiert for a formatted text.
  void inserted(bool AFormatiert);

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void Insert(const QString& AText);
  void Filter();
};

// Puts AText in place of the editor's selection: a formatted (RTF) text with its formatting, any other
// as typed text. True when the text was formatted.
bool TBInsertText(QTextEdit& AEditor, const QString& AText);
