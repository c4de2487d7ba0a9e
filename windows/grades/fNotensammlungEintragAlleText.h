#pragma once
// One report-card text for many pupils: the text (with placeholders, filled in per pupil) is
// appended to, put before or put in place of each ticked pupil's text of one subject. Locked pupils
// are skipped and counted.

#include <QDialog>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;

class TfrmNotensammlungEintragAlleText : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungEintragAlleText(QWidget* parent = nullptr);

  // True when closed with "Schließen".
  bool Execute(const QString& aFachKZ);

  QListWidget* clAuswahl;
  QTextEdit* eText;
  QRadioButton* rbAnfuegen;
  QRadioButton* rbEinfuegen;
  QRadioButton* rbErsetzen;
  QPushButton* btAusfuehren;
  QLabel* lbAnzahl;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void FillAuswahl();
  void UpdateAnzahl();
  void Ausfuehren();
  // Writes the text for one pupil; false, with the reason shown, when it was refused.
  bool EintragSchueler(int ASID);

  bool FMStop = false;
  int FSJ = 0;
  int FHJ = 0;
  QString FFachKZ;
  QLabel* lbTitel;
  QProgressBar* pbFortschritt;
  QPushButton* btSchliessen;
};
