#pragma once
// The module picker: the modules of one collection, narrowed by subject area and rating, several of
// them ticked and taken over at once.

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

class TfrmTBSelect : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmTBSelect(QWidget* parent = nullptr);
  ~TfrmTBSelect() override;

  // True when at least one module was ticked and taken over; aTBCode and aTBIDs then hold them.
  bool execute();

  // The codes of the ticked modules, top to bottom, joined by "+" (empty codes add nothing).
  QString aTBCode;
  // The ticked modules themselves, top to bottom: several modules may share a code.
  QList<int> aTBIDs;

  QLabel* lbSammlung;
  QComboBox* cbSammlung;
  QLabel* lbBereich;
  QComboBox* cbBereich;
  QComboBox* cbTBWertung;
  QTableWidget* Grid;
  QLabel* lbFilter;  // says how many modules the area or rating filter hides
  QPushButton* btnHilfe;
  QPushButton* btnOK;
  QPushButton* btnAbbrechen;

  enum Column { colM = 0, colKuerzel = 1, colText = 2, colBereich = 3 };

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void done(int r) override;

 private:
  void SetSammlungen();
  void FillGrid();
  // Ticks the row and closes with OK.
  void ChooseRow(int ARow);
  void SelectWertung(int AWertung);
  void TakeResult();
  void ShowHelp();
  // A digit key selects that rating; true when the key was one.
  bool DigitKey(QKeyEvent* AEvent);
};
