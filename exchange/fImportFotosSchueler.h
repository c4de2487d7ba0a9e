#pragma once
// Pupil photos from a folder of picture files, one per pupil, named "Nachname_Vorname_ddmmjjjj.jpg" or
// "Nachname_Vorname.jpg". A picture goes to a pupil only when its name (family name and every first
// name, whole words, case and accents aside; with the birth date, when the file name has one)
// identifies exactly one pupil; pictures that match none or several, and pictures that cannot be read,
// are listed instead.

#include <QDate>
#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

// What a picture's file name says.
struct TFotoName {
  QString Name;        // as the file name spells it: before the first "_" (or the first word)
  QString Vorname;     // the rest, words joined by one blank
  QDate Geburtsdatum;  // invalid when the name has none
  QStringList Teile;   // the words of both, as FotoNamensteile compares them
};
TFotoName FotoDateinameLesen(const QString& AFileName);
// The words of a name ("_", "," and blanks separate), without accents and in folded case.
QStringList FotoNamensteile(const QString& AText);

class TfrmImportFotosSchueler : public QDialog {
  Q_OBJECT
 public:
  explicit TfrmImportFotosSchueler(QWidget* parent = nullptr);
  // Checks the administrator password and the read-only state first. True when closed with "&Schließen".
  bool execute(const QString& ATableName);
  void btAuswahlBilderordnerClick();
  void btImportClick();
  // Matches and stores one picture file of the folder; true when a photo was stored.
  bool ImportFoto(const QString& AFileName);

  QString FImageDir;
  QString FTableName;
  QStringList FFilelist;

  QPushButton* btAuswahlBilderordner;
  QPushButton* btImport;
  QPushButton* btOK;
  QLabel* lbBilderordner;
  QLabel* lbAnzahl;
  QLabel* imgFoto;
  QProgressBar* pbImport;
  QListWidget* lbx;         // pupils that received a photo
  QListWidget* lbxFehler;   // pictures that were not stored, with the reason

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;

 private:
  struct Schueler {
    qint64 ID;
    QStringList Teile;  // family name and first names, FotoNamensteile
    QDate Geburtsdatum;
  };
  bool SchuelerLaden();
  void Fehler(const QString& AFileName, const QString& AGrund);

  QList<Schueler> FSchueler;
  bool FImport = false;
  bool FStop = false;
};
