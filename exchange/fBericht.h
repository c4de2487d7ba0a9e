#pragma once
// A report too long for a message (a pupil import's values changed, kept or refused; an export's values
// cut), one line each, in a window that shows it whole and saves it as a text file or prints it.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmBericht : public QDialog {
  Q_OBJECT

 public:
  TfrmBericht(const QString& ATitel, const QString& AText, QWidget* parent = nullptr);

  void execute();
  // Asks for a file name and writes the report there (UTF-8 with byte-order mark, CR LF); false when
  // cancelled or not written, the latter said.
  bool Speichern();
  // The print dialog, then the report on the chosen printer.
  bool Drucken();

  QPlainTextEdit* edBericht;
  QPushButton* btSpeichern;
  QPushButton* btDrucken;
  QPushButton* btClose;
};
