#pragma once
// Gives one subject a new key, in the subject list and in every grade entry. Stays open for further
// renames until "Schließen".

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmFachUmbenennen : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmFachUmbenennen(QWidget* parent = nullptr);

  // Offers the subject list, AFachKZ chosen when given. True only when closed with OK, which none of
  // its buttons does.
  bool Execute(const QString& AFachKZ);

 private:
  void FillFaecher(const QString& AFachKZ);
  void UpdateButtons();
  void btAusfuehrenClick();

  QList<int> FIDs;
  QStringList FKuerzel;
  QComboBox* cbFeldname;
  QLineEdit* eData;
  QPushButton* btAusfuehren;
  QPushButton* btSchliessen;
};
