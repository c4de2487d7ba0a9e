#pragma once
// The module editor: edits the store's work record (one module, or a new one) and saves it.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSpinBox;
class QTextEdit;

class TfrmTBEditEx : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTBEditEx(QWidget* parent = nullptr);

  // aTBID: the module's ID, -1 for a new module, -99 for a new one made from a given text (its code
  // starts empty). True when the module was saved with a code and a text.
  bool Execute(int aTBID, bool OnlyTextChange);

  // The text as it will be stored: RTF for a rich-text module, else the plain text.
  QString StoredText() const;

  // Escape or the window's close button: changes are offered for saving ("Abbrechen" keeps the
  // window); the button "Abbrechen" drops them.
  void reject() override;

  int FTBID = -1;
  QLineEdit* edSammlungID;
  QLineEdit* edCode;
  QTextEdit* edText;
  QLabel* lbBereich;
  QComboBox* cbBereich;
  QComboBox* cbTBWertung;
  QSpinBox* eFontSize;
  QPushButton* btVariablen;
  QMenu* pmVariablen;
  QPushButton* btnSpeichern;
  QPushButton* btnAbbrechen;

 protected:
  // A double quote typed in the text becomes the German opening or closing mark, as in remarks.
  bool eventFilter(QObject* AObject, QEvent* AEvent) override;

 private:
  void UpdateSpeichern();
  void InsertVariable(const QString& AVariable);
  void Speichern();
  // RTF modules are edited as formatted text; a word-processor module cannot be edited here.
  bool FRichText = false;
  bool FGeaendert = false;  // anything typed or chosen since the module was shown
  bool FFremdformat = false;
  QString FFremdText;
};
