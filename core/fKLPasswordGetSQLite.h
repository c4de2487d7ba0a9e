#pragma once
// The file-password prompt for an encrypted SQLite file: the file's name and a masked entry.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmKLPasswordGetSQLite : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLPasswordGetSQLite(QWidget* parent = nullptr);

  // The typed text after "Weiter" (not tested here); KLPasswordCancel after "Abbrechen" or closing.
  QString execute(const QString& AProgramm, const QString& AFile);

 private:
  QLabel* lbHeader;
  QLabel* lbTitle;
  QLabel* imKey;
  QLabel* lbText;
  QLabel* lbFileName;
  QLineEdit* edPassword;
  QPushButton* btnWeiter;
  QPushButton* btnAbbrechen;
};
