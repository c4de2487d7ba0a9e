#pragma once
// The password prompt of the program object: title, explanation and a masked entry, confirmed by OK.

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmKLGetKennwort : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLGetKennwort(QWidget* parent = nullptr);

  // The typed text after OK (possibly empty); nothing when the window is closed otherwise. aText
  // replaces the standard explanation when not empty.
  std::optional<QString> execute(const QString& aTitel, const QString& aText);

 private:
  QLabel* lbText;
  QLabel* lbTitel;
  QLineEdit* ePW;
  QPushButton* btnOK;
};
