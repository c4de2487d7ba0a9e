#pragma once
// One value for every pupil of a grid column: the dialog asks for the value and, before it closes with
// "Ausführen", for a confirmation, since the value overwrites what the pupils had.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;

class TfrmNotensammlungEintragAlleDaten : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungEintragAlleDaten(QWidget* parent = nullptr);

  // The confirmed value, trimmed; empty when cancelled.
  QString execute();

  QLabel* lbTitel;
  QLineEdit* eEintrag;
  // Checks the value (trimmed) before the confirmation; false keeps the dialog open.
  std::function<bool(const QString&)> Pruefen;

 protected:
  void done(int r) override;

 private:
  void Hilfe();
};
