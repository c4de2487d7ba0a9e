#pragma once
// The data deletion window: pupils (the current one, the leavers, the pupils the main window shows),
// documents, not-promoted marks, grade entries and, after a typed sentence, everything at once. Every
// action asks first; each runs in one transaction with its log line. Asks for the administrator
// password and refuses in the read-only state itself.

#include <QDialog>
#include <QString>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;

class TfrmDatenLoeschen : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDatenLoeschen(QWidget* parent = nullptr);

  // ABereich "Notensammlung", "Schueler" or "Alles" chooses the page. School year and half-year come
  // from the school; aSchuljahr and aHalbjahr are not used. False when the password or the read-only
  // state refused.
  bool Execute(const QString& ABereich, const QString& aSchuljahr, int aHalbjahr, const QString& aKlasse);

  QTabWidget* pgc;
  QLabel* lbSchuelerAktuell;
  QLabel* lbSchuelerAuswahl;
  QLabel* lbNotenSchuelerAktuell;
  QLabel* lbNotenAuswahl;
  QLabel* lbNotenAuswahlAlle;
  QGroupBox* gbSchuljahr;
  QComboBox* cbNotenFach;
  QLineEdit* eAllesLoeschen;
  QPushButton* btDELSchuelerAktuell;
  QPushButton* btDELSchuelerAbgang;
  QPushButton* btDelSchuelerKlasse;
  QPushButton* btDeleteDokumente;
  QPushButton* btDeleteNV;
  QPushButton* btDeleteNotenSchuelerAktuell;
  QPushButton* btDelNotenSchuelerAuswahl;
  QPushButton* btDelNotensammlung;
  QPushButton* btDeleteNotenSchuelerauswahlAlle;
  QPushButton* btDELNotensammlungAlle;
  QPushButton* btAllesLoeschen;
  QPushButton* btDatensicherung;
  QPushButton* btClose;

 private:
  void TakeCurrentPupil();
  // The pupil table re-read after pupils went: current pupil, counts, signal sound.
  void PupilsDeleted();
  void FillSubjects();
  void FillCounts();

  void btDELSchuelerAktuellClick();
  void btDELSchuelerAbgangClick();
  void btDelSchuelerKlasseClick();
  void btDeleteDokumenteClick();
  void btDeleteNVClick();
  void btDeleteNotenSchuelerAktuellClick();
  void btDelNotenSchuelerAuswahlClick();
  void btDelNotensammlungClick();
  void btDeleteNotenSchuelerauswahlAlleClick();
  void btDELNotensammlungAlleClick();
  void btAllesLoeschenClick();

  int FSID_S = 0;
  QString FSchuelerName_S;
  QString FSchuljahr;
  int FSJ = 0;
  int FHalbjahr = 0;
  QString FKlasse;
  QString FFachKZ;
};
