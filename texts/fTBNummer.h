#pragma once
// The code prompt: one or more module codes typed in one line, joined by "+".

#include <QDialog>
#include <QLineEdit>

class QLabel;
class QPushButton;

// The code field: separators typed between codes become "+", Enter confirms.
class TTBCodeEdit : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;
  // The character a typed one becomes: "+" for the separators, else the character itself.
  static QChar Translate(QChar AChar);

 signals:
  void confirmed();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

class TfrmTBNummer : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTBNummer(QWidget* parent = nullptr);

  // True for OK; the caller then reads edTBCode.
  bool execute();

  QLabel* lbHinweis;
  QLabel* lbSammlungID;
  TTBCodeEdit* edTBCode;
  QPushButton* btnOK;
  QPushButton* btnAbbrechen;

 private:
  void UpdateOK();
};
