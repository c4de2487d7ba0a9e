#pragma once
// Renames a subject area of the current collection: old and new name.

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;

class TfrmBereichRename : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmBereichRename(QWidget* parent = nullptr);

  // True for "Ausführen"; BezeichnungAlt and BezeichnungNeu then hold the trimmed names.
  bool execute(const QString& ABezeichnungAlt);

  QString BezeichnungAlt;
  QString BezeichnungNeu;
  QComboBox* eBezeichnungAlt;
  QLineEdit* eBezeichnungNeu;
  QPushButton* btnAusfuehren;
  QPushButton* btnAbbrechen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateAusfuehren();
};
