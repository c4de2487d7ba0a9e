#pragma once
// The file-password prompt for an encrypted SQLite file: the file's name and a masked entry.

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmKLPasswordGetSQLite : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLPasswordGetSQLite(QWidget* parent = nullptr);

  // The typed text after "Weiter" (not tested here, possibly empty); nothing after "Abbrechen" or
  // closing, so any typed text, whatever it reads, stays a password.
  std::optional<QString> execute(const QString& AProgramm, const QString& AFile);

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
