#pragma once
// The small dialog in which a preview changes the text of one object on a prepared page: the object's
// name as title, its text (line breaks removed) with the caret at the end, and the note that the
// change only holds for the following print.

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace report {

class EditTextDialog : public QDialog {
  Q_OBJECT

 public:
  explicit EditTextDialog(QWidget* parent = nullptr);

  // Runs the dialog through the prompt seam; true with the new text when OK was pressed.
  static bool edit(const QString& objectName, QString& text, QWidget* parent = nullptr);

  void setObjectText(const QString& objectName, const QString& text);
  QString text() const;

 private:
  QLabel* lbTitle;
  QPlainTextEdit* meText;
  QPushButton* btOk;
  QPushButton* btCancel;
};

}  // namespace report
