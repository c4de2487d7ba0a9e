#pragma once
// Pupils leaving: one row per class with a tick box "AB", a row for the marked pupils and the leaving
// date; " Ausführen" makes the ticked rows' pupils leavers after one confirmation and then shows what
// was done.

#include <QDialog>

class QDateEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableWidget;

class TfrmSchuelerAbgang : public QDialog {
  Q_OBJECT

 public:
  enum { colKlasse, colAB };
  explicit TfrmSchuelerAbgang(QWidget* parent = nullptr);

  void execute();

  QStackedWidget* pcMain;
  QTableWidget* sg;
  QDateEdit* dtAbgang;
  QPushButton* btExecute;
  QListWidget* MList;
  QProgressBar* ProgressBar;
  QPushButton* btClose;
  QPushButton* btClose2;

  void btExecuteClick();
};
