#pragma once
// The options window: school year and term dates, the school record, the selection lists, the program
// settings and empty-field marks, and on its last page the passwords, the data folder, backup and
// restore. Values of the pages are edited in memory and written back in one transaction by
// "Schließen"; the password, backup, restore and list commands act at once. A data file is open
// whenever it is shown. The caller creates it, runs execute and frees it.

#include <QDialog>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "core/KLEingabe.h"

class QCheckBox;
class QCloseEvent;
class QKeyEvent;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QWidget;

class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmOptions(QWidget* parent = nullptr);
  ~TfrmOptions() override;

  // Shows the page named by ABereich ("Programmeinstellungen" and "Druckeinstellungen" the program
  // settings, "Schuljahr", "Schuldaten", "Auswahldaten"; anything else the school year) and runs the
  // window. True exactly when it was closed with "Schließen" (after its values were stored).
  bool execute(const QString& ABereich = QString());

  // Fills the window from the open data file and the program-wide values.
  void LoadOptions();
  // Reads the term dates of the chosen school year and half-year into the school record and shows them.
  void LoadTermine();
  // Writes the window's values into memory and the data file in one transaction. On a failed write
  // everything is rolled back, memory holds the stored values again and the window what was typed:
  // false then, with the reason in FSpeicherFehler for the caller to say (empty when it was said, as
  // for a file another program took over).
  bool SaveOptions();

  // Some value of the pages was edited and not yet stored.
  bool Changed() const { return FChanged; }

  // An entry of the action log in the open file; other windows log their changes here as well.
  static void Protokoll(const QString& AText);

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

 private:
  // A Boolean setting of the table with its value in memory and its check box; no fallback: the
  // value in memory is the default.
  struct BoolSetting {
    QString kategorie;
    QString name;
    bool* value;
    std::optional<bool> fallback;
    QCheckBox* box;
  };
  // A mark of category NOTENSAMMLUNG with its box.
  struct TextSetting {
    QString name;
    QString* value;
    QString fallback;
    QComboBox* box;
  };
  QList<BoolSetting> BoolSettings();
  QList<TextSetting> TextSettings();

  QWidget* createSchuljahrPage();
  QWidget* createSchulePage();
  QWidget* createAuswahldatenPage();
  QWidget* createProgrammPage();
  QWidget* createDateiPage();

  // Issue date, date grid and weekday from the school record.
  void ShowTermine();
  void ShowWochentag();
  void SetChanged();
  // Escape and the close box: with values typed and not stored, asks once whether they are stored
  // ("Ja", as "Schließen"), dropped ("Nein") or the window stays ("Abbrechen"); else it just closes.
  void SchliessenFragen();
  bool FileOpen() const;
  // The window closes without storing anything when the data file did not stay open.
  bool CloseWhenFileClosed();
  // Re-encrypts the open file with AKennwort; true only when it reopened with it.
  bool ChangeFileKey(const QString& AKennwort, const QString& AMeldung, const QString& AProtokoll);

  // Event handlers.
  void cbSchuljahrChange();
  void edDatZeugnisausgabeChange();
  void cbBundeslandChange();
  void sgDatenCellValidate(int ARow, int ACol);
  // The checks of the date and school grids' rows by their kind (core/KLEingabe).
  TEingabe TerminPruefung(int ARow, const QString& AText) const;
  TEingabe SchulPruefung(int ARow, const QString& AText) const;
  // Shows a refusal once (not again while it is shown); true when AEingabe is one.
  bool Refused(const TEingabe& AEingabe);
  static void EditAgain(QTableWidget* AGrid, int ARow);
  // A date typed into the issue-date box or a date row that is no date is refused with a message and
  // the field gets the focus back; false then. The typed text stays.
  bool CheckDateText(const QString& AText);
  void edDatZeugnisausgabeExit();
  // Every date, year level and address by its kind before the window stores them: false, with the
  // field shown, when one is refused or an unusual one is not confirmed.
  bool DatesValid();
  void sgSchuldatenCellValidate(int ARow, int ACol);
  void btSchulformenClick(const QString& AKategorie, const QString& ATitel);
  void btAuswahlSchulformClick();
  void btPrintEinstellungenClick();
  void btSchliessenClick();
  void btPWAdminChangeClick();
  void btEDPWAdminDeleteClick();
  void btPWDBChangeClick();
  void btPWDBDeleteClick();
  void btDataDirOpenClick();
  void btBackupClick();
  void btBackupDirSelectClick();
  void btDataRestoreClick();

  bool FChanged = false;
  bool FLoading = false;
  // Why the last save did not go in; empty after one that did or whose refusal was said.
  QString FSpeicherFehler;
  // The school record as the file holds it, as far as the window shows it (filled by LoadOptions).
  struct SchulWerte;
  std::unique_ptr<SchulWerte> FSchuleGespeichert;
  bool FCheckingDate = false;  // a refused date is being shown
  // The grade collection's values that this window edits.
  int FNotenformat = 1;
  bool FNotenAlsText = false;
  bool FDNotenAlsText = false;

  QTabWidget* pgcOptions;
  QWidget* tbsSchuljahr;
  QWidget* tbsSchule;
  QWidget* tbsAuswahldaten;
  QWidget* tbsProgramm;
  QWidget* tbsDatei;

  QComboBox* cbSchuljahr;
  QComboBox* cbHalbjahr;
  QLineEdit* edDatZeugnisausgabe;
  QLabel* lbZeugnisausgabeTag;
  QTableWidget* sgDaten;

  QComboBox* cbBundesland;
  QLabel* lbLand;
  QLineEdit* edSchulformen;
  QToolButton* btAuswahlSchulform;
  QTableWidget* sgSchuldaten;

  QPushButton* btDurchschnittsnoten;
  QPushButton* btFaecherliste;

  QCheckBox* cbZusatzfunktionenAUS;
  QCheckBox* cbDokumenteAUS;
  QCheckBox* cbSchuldatenAUS;
  QCheckBox* cbSchuelerReadOnly;
  QCheckBox* cbVornotenAUS;
  QCheckBox* cbPrintAdminOnly;
  QComboBox* cbNotenformat;
  QCheckBox* cbNotenAlsText;
  QCheckBox* cbDNotenAlsText;
  QCheckBox* eAutoEntwertungLeerfelder;
  QComboBox* eEntwertungszeichenNote;
  QComboBox* eEntwertungszeichenText;
  QComboBox* eEntwertungszeichen;
  QCheckBox* eAutoTextEndeZeichen;
  QComboBox* eTextEndezeichen;
  QPlainTextEdit* eBemerkungen;

  QPushButton* btPWAdminChange;
  QPushButton* btEDPWAdminDelete;
  QPushButton* btPWDBChange;
  QPushButton* btPWDBDelete;
  QLabel* lbDateiname;
  QPushButton* btDataDirOpen;
  QPushButton* btBackup;
  QPushButton* btDataRestore;
  QToolButton* btBackupDirSelect;

  QPushButton* btPrintEinstellungen;
  QPushButton* btnSchliessen;
};

// The restore from ABackup, as the window's command runs it after its open dialog: the backup's checked
// copy replaces the data file, whose old content stays under a "vor Wiederherstellung" name; a copy that does not open
// fully changes nothing. With AFragen the user confirms first, told the backup's date (the default
// cancels). True when the restored file is open. Shows its messages.
bool DatenWiederherstellen(const QString& ABackup, bool AFragen = true);
