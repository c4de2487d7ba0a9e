#pragma once
// One value for every pupil of a grid column: the dialog asks for the value and, before it closes with
// "Ausführen", for a confirmation, since the value overwrites what the pupils had. An empty value
// deletes the entries; its question says so and how many pupils it touches.

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;

class TfrmNotensammlungEintragAlleDaten : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmNotensammlungEintragAlleDaten(QWidget* parent = nullptr);

  // True with the confirmed value, trimmed (empty: delete the entries), in AWert; false when cancelled.
  // AAnzahl is the number of pupils the value goes to, named in the question.
  bool execute(QString& AWert, int AAnzahl);

  QLabel* lbTitel;
  QLineEdit* eEintrag;
  // Checks the value (trimmed) before the confirmation; false keeps the dialog open.
  std::function<bool(const QString&)> Pruefen;

 protected:
  void done(int r) override;

 private:
  void Hilfe();

  int FAnzahl = 0;
};
