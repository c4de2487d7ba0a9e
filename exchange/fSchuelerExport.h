#pragma once
// The pupil export: the pupils the main window lists go into one file; the chosen file's extension
// picks the format (exchange file, dBase, SQLite, XML, CSV/TXT, workbook).

#include <QDialog>
#include <QString>
#include <optional>

class QComboBox;
class QLabel;
class QPushButton;

class TfrmSchuelerExport : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmSchuelerExport(QWidget* parent = nullptr);

  // Shows the window; true when a file was written (the format and folder are then remembered).
  bool Execute();

  // The file password of an exchange file, typed twice and masked; empty for an unencrypted file,
  // nothing when the user cancelled.
  static std::optional<QString> AustauschKennwort();

  QString FFileName;   // the file chosen last; empty when the dialog was cancelled
  QString AExportFile;  // the name proposed in the save dialog

  QComboBox* cbDatenformat;
  QLabel* lbAnzSchueler;
  QPushButton* btSpeichern;
  QPushButton* btnCancel;

 private:
  void btSpeichernClick();
  // Writes the file of kind AKind; AHinweis gets what the file could not keep as it stands.
  // AFormat: how a text table was encoded and separated, for the message after it.
  bool Schreiben(const QString& AKind, QString& AHinweis, QString& AFormat);
  QString FHinweisGanz;  // of the last Schreiben: every value cut and pupil changed

  QString FOrdner;
};
