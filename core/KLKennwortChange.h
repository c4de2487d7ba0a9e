#pragma once
// The new-password dialog: the password twice; "Speichern" only while both entries agree.

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmKLKennwortChange : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmKLKennwortChange(QWidget* parent = nullptr);

  // The new password after "Speichern"; nothing when cancelled.
  std::optional<QString> execute(const QString& ADataBase, const QString& ATitle);

 private:
  void edPasswordChange();

  QLabel* lbTitle;
  QLabel* lbDataBase;
  QLineEdit* edPassword;
  QLineEdit* edPasswordWDH;
  QPushButton* btnSpeichern;
  QPushButton* btnAbbrechen;
};
