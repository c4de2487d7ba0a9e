#pragma once
// The pupil data sheet: one pupil of the main window's list with master data and photo, further data,
// documents and notes, and the report-card entries of one half-year with the pupil's report-card form.
// It edits the current row of dmData->tbSchueler itself, so the navigator walks the main grid's rows
// in its order and filter, and the table's own events (defaults, duplicate test, delete) apply.

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabBar;
class QTableWidget;
class QTabWidget;
class QToolButton;
class TDatenFelder;

namespace db {
class Dataset;
}

// The photo's size in pixels and its resolution.
inline constexpr int FotoBreite = 413;
inline constexpr int FotoHoehe = 531;
inline constexpr int FotoDPI = 300;

// The picture scaled to fit inside 413 x 531 with its proportions kept (never cropped) and centred on
// white ground of exactly that size, at 300 dpi. A picture of exactly that size stays as it is.
QImage FotoAnpassen(const QImage& ABild);
// JPEG of quality 60, as the photo column keeps it.
QByteArray FotoAlsJPEG(const QImage& ABild);
// Header colour of the sheet: grey without gender, blue for "M", red otherwise.
QColor DatenblattKopfFarbe(const QString& AGeschlecht);

class TfrmDatenblatt : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmDatenblatt(QWidget* parent = nullptr);
  ~TfrmDatenblatt() override;

  // Shows the sheet on the current pupil; true when it was closed with "Schließen".
  bool execute();

  // Labels, pages, colours and read-only states from the current row; the active page is filled.
  void ShowDaten();
  // Writes a row being edited or inserted. A row that cannot be written (no name, a pupil already in
  // the file, a leaving date before the entry) is kept with its edits and the reason shown; false then.
  // A leaving date that would make the pupil a leaver is asked about first; kept in the class (the
  // default), the row stays in edit with what was typed.
  bool DatensatzSpeichern();
  bool AbgangBestaetigt();
  // Typing the read-only file cannot take: the one question whether it goes (then true, the row as
  // stored) or stays in the fields to be copied.
  bool SchreibschutzVerwerfen(const QString& AGrund);
  // Cancels a new row into which nothing was typed, so closing asks nothing about it.
  void LeereNeueZeileVerwerfen();
  // Files dropped on the sheet: the first one becomes the photo (page Stammdaten) or a document (page
  // Dokumente).
  void DateienUebernehmen(const QStringList& AFiles);
  // The picture file becomes the pupil's photo; false, with the reason shown, when it cannot be read
  // or written.
  bool FotoUebernehmen(const QString& AFile);

  void HJMitNotenFill();
  void NotenFill();
  void AkteFill();

  db::Dataset* FDataSet;
  int FSID = -1;
  QString FSID_Schulform;
  int FNotenSJ = 0;
  int FNotenHJ = 0;
  QString FFachauswahl;

 public slots:
  void reject() override;

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* CreateStammdaten();
  QWidget* CreateZusatzdaten();
  QWidget* CreateDokumente();
  QWidget* CreateZeugnis();
  void CreateNavigator(QWidget* AParent);
  void FillLists();

  bool Bearbeitet() const;
  bool Gesperrt() const;
  bool NeuerSchueler() const;
  // Writes pending edits first, then runs ASetzen on the row in edit and posts it; a row that cannot
  // be posted gets its change cancelled. False when nothing was written.
  bool Schreiben(const std::function<void()>& ASetzen);
  // The pending edits before a document action: saved or dropped after asking.
  bool SpeichernFragen();

  void btSchliessenClick();
  void btStaatClick();
  void Auswahl(const QString& AFeld, const QString& AListe, bool AMehrere);
  void cbKlasseChange();
  void btEMailClick();
  void btErziehungsberechtigteClick();
  void FotoLadenClick();
  void FotoLoeschenClick();
  void FotoSpeichernClick();
  void FotoZeigen();
  void NameZeigen(const QString& AText);
  void NavigatorZeigen();

  void btAnzeigenClick();
  void btBriefClick();
  void btNotizClick();
  void btDateiClick();
  void btAkteLoeschenClick();
  void mnuEigenschaftenClick();
  void mnuSpeichernUnterClick();
  int AkteID() const;

  void btNoteLoeschenClick();
  // The grade sheet of the shown half-year for this pupil.
  void NotenblattDrucken();
  void btFormularAktuellClick();
  void btFormularAlleClick();

  TDatenFelder* FFelder;
  bool FFuellen = false;  // the sheet fills its own lists: no refill on their change
  bool FNeuBeschrieben = false;  // something was typed into the new row since "+"
  QString FDateiDir;

  // header and pages
  QFrame* pnKopf;
  QLabel* lbName;
  QLabel* lbSNR;
  QLabel* imLock;
  QTabWidget* pgc;
  QWidget* tsStammdaten;
  QWidget* tsZusatzdaten;
  QWidget* tsDokumente;
  QWidget* tsZeugnis;
  QPushButton* btSchliessen;

  // navigator
  QWidget* nav;
  QToolButton* nbPrior;
  QToolButton* nbNext;
  QToolButton* nbInsert;
  QToolButton* nbDelete;
  QToolButton* nbPost;
  QToolButton* nbCancel;

  // Stammdaten
  QComboBox* cbGeschlecht;
  QComboBox* cbReligion;
  QComboBox* cbKlasse;
  QComboBox* cbStufe;
  QComboBox* cbSchulform;
  QComboBox* cbKlassenlehrer;
  QComboBox* cbBetreuer;
  QComboBox* cbEB1Anrede;
  QComboBox* cbEB2Anrede;
  QLabel* lbKlasse;
  QLabel* lbAlter;
  QLabel* lbSIDCode;
  QLabel* lbAusbildungsberuf;
  QToolButton* btStaat;
  QToolButton* btBeruf;
  QToolButton* btEMail;
  QPushButton* btErziehungsberechtigte;
  QLabel* imFoto;
  QMenu* pmFoto;
  QAction* mnuFotoLaden;
  QAction* mnuFotoKamera;
  QAction* mnuFotoLoeschen;
  QAction* mnuFotoSpeichern;

  // Zusatzdaten
  QComboBox* cbAbschluss;
  QComboBox* cbReligionsunterricht;
  QComboBox* cbProfil;
  QComboBox* cbGruppe;
  QComboBox* cbAbgangschule;
  QComboBox* cbSchulempfehlung;
  QToolButton* btMuttersprache;
  QToolButton* btFremdsprachen;

  // Dokumente
  QComboBox* cbAkteKategorie;
  QTableWidget* sgAkte;
  QPushButton* btBrief;
  QPushButton* btNotiz;
  QPushButton* btDatei;
  QPushButton* btScannen;
  QPushButton* btAkteLoeschen;
  QPushButton* btAkteDrucken;
  QPushButton* btAnzeigen;
  QMenu* pmAkte;
  QAction* mnuAkteEigenschaften;
  QAction* mnuAkteLoeschen;
  QAction* mnuAkteSpeichern;

  // Zeugnis
  QComboBox* cbHalbjahr;
  QLabel* lbZeugnisTitel;
  QTabBar* tcFilter;
  QTableWidget* sgNoten;
  QLabel* lbDNoten;
  QTableWidget* sgAnzahl;
  QLabel* lbKeineNoten;
  QPushButton* btZeugnis;
  QPushButton* btNotenblatt;
  QPushButton* btNoteLoeschen;
  QLineEdit* edZeugnisformular;
  QPushButton* btFormularAktuell;
  QPushButton* btFormularAlle;
};
