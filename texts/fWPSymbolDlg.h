#pragma once
// The symbol and special-character table of the text editors and the word processor: not modal, shown in the
// editor's font; a double-click or "Einfügen" puts the character at the editor's cursor. The editor is
// held by a guarded pointer.

#include <QDialog>
#include <QPointer>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class QTextEdit;

class TWPSymbolDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TWPSymbolDlg(QWidget* parent = nullptr);

  // A text editor (QTextEdit) or the word processor's page view.
  QPointer<QWidget> AWPT;

  // Shows the table for AEditor, in its font.
  void ShowFor(QWidget* AEditor);
  // Fills the table with the characters of the chosen range.
  void ZeichenFill();
  // Inserts the selected character; false when there is none or no editor to take it.
  bool Einfuegen();

  QComboBox* cbBereich;
  QTableWidget* sgZeichen;
  QLabel* lbZeichen;
  QPushButton* btEinfuegen;

 signals:
  void inserted();
};
