#pragma once
// The database-password prompt: the data file's name and a masked entry.

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmKLPasswordGetDB : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLPasswordGetDB(QWidget* parent = nullptr);

  // The typed text after OK (possibly empty); nothing when cancelled.
  std::optional<QString> execute(const QString& ADataBase, const QString& ATitle);

 private:
  QLabel* lbTitle;
  QLabel* lbDataBase;
  QLineEdit* ePW;
  QPushButton* btnOK;
  QPushButton* btnAbbrechen;
};
