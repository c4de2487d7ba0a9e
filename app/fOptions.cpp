#include "app/fOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QKeyEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <optional>

#include <sys/stat.h>

#include <cerrno>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLDBFehler.h"
#include "core/KLEingabe.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "core/Progini.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fDLGFaecher.h"
#include "grades/fZeugnisnotenDX.h"
#include "platform/db/LostFileToHandler.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/Locale.h"
#include "platform/sys/LongStep.h"
#include "platform/sys/PasswordHash.h"
#include "platform/sys/UseLock.h"
#include "platform/ui/EditGrid.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ListValues.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenStore.h"
#include "school/klSchule.h"

namespace {

const QString kNoten = QStringLiteral("NOTENSAMMLUNG");
const QString kProgramm = QStringLiteral("PROGRAMM");
const QString kNichtWiederhergestellt = QStringLiteral("Fehler: Datei wurde nicht wiederhergestellt.");
const QString kWiederherstellenWarten = QStringLiteral("Sicherung wird wiederhergestellt ...");

// True, with AWas and the reason shown, while another program works in the open file: replacing it
// now would send that program's later saves into the old file. A colleague who has it open only to
// read is named, and the user decides (ATun: "Trotzdem wiederherstellen"); the default leaves it.
// ALeser keeps the readers the user agreed to: asked again, only others are asked about.
bool AnderesProgrammBenutzt(const QString& AWas, const QString& ATun, QString* ALeser = nullptr) {
  const QString benutzt = sys::inUseRefusal(klProg->AFileName);
  if (!benutzt.isEmpty()) {
    ui::showWarning(AWas + QStringLiteral("\n\n") + benutzt);
    return true;
  }
  const QString leser = sys::readersText(klProg->AFileName);
  if (leser.isEmpty() || (ALeser && *ALeser == leser)) return false;
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Warning;
  d.instruction = QStringLiteral("Die Datei ist noch an einem anderen Platz geöffnet");
  d.content = leser.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
              QStringLiteral("<br><br>Dort wird bis zum nächsten Öffnen weiter die bisherige Datei angezeigt und "
                             "gedruckt. Bitte lassen Sie sie dort zuerst schließen.<br><br>Ein Programm an einem "
                             "anderen Computer meldet sich jede Minute; hat es sich %1 Minuten lang nicht gemeldet "
                             "(etwa nach einem Absturz dort), wird es hier nicht mehr genannt.")
                  .arg(sys::kReaderValidSeconds / 60);
  d.commonButtons = ui::btnCancel;
  d.customButtons = {ATun};
  d.defaultButton = ui::mrCancel;
  if (ui::taskDialog(d) != ui::mrCustom1) return true;
  if (ALeser) *ALeser = leser;
  return false;
}

// The data file's folder is out of reach (a share dropped, a stick pulled, a mount point left empty):
// the file and this program's mark of use beside it are both gone. A restore would make a new folder
// or file where the share belongs; the same step works once the folder is back.
bool OrdnerNichtErreichbar(const QString& AFile) {
  const QFileInfo datei(AFile);
  if (datei.exists()) return false;
  if (datei.absoluteDir().exists() && QFileInfo::exists(sys::useLockName(AFile))) return false;
  ui::showWarning(kNichtWiederhergestellt +
                  QStringLiteral("\n\nDer Ordner \"%1\" der Datendatei ist zurzeit nicht zugänglich (Netzlaufwerk "
                                 "getrennt oder Datenträger entfernt?). Bitte verbinden Sie ihn wieder und versuchen "
                                 "Sie es dann erneut.")
                      .arg(QDir::toNativeSeparators(datei.absolutePath())));
  return true;
}

const char* const kLaender[] = {"BB", "BE", "BW", "BY", "HB", "HE", "HH", "MV", "NI",
                                "NW", "RP", "SH", "SL", "SN", "ST", "TH", "--"};

// Rows of the date grid.
enum { rowKonferenz, rowErsterSchultag, rowLetzterSchultag, rowUnterrichtsbeginn, rowElternsprechtag };
const char* const kTerminZeilen[] = {"Datum Zeugniskonferenz", "Datum 1. Schultag Halbjahr",
                                     "Datum letzter Schultag Halbjahr", "Wiederbeginn des Unterrichts",
                                     "Elternsprechtag"};
constexpr QDate TKLSchule::*kTerminDaten[] = {&TKLSchule::DatZeugniskonferenz, &TKLSchule::DatErsterSchultagHJ,
                                              &TKLSchule::DatLetzterSchultagHJ};

// Rows of the school grid; the year levels have no text field.
enum { rowStufeVon = 14, rowStufeBis = 15, rowGruppenbezeichnung = 16 };
struct SchulZeile {
  const char* label;
  QString TKLSchule::*field;
};
constexpr SchulZeile kSchulZeilen[] = {
    {"Schulnummer", &TKLSchule::schulnummer},
    {"Schulname 1", &TKLSchule::schulname1},
    {"Schulname 2", &TKLSchule::schulname2},
    {"Schulname 3", &TKLSchule::schulname3},
    {"Strasse", &TKLSchule::strasse},
    {"PLZ", &TKLSchule::plz},
    {"Ort", &TKLSchule::ort},
    {"Ortsteil", &TKLSchule::ortsteil},
    {"Telefon", &TKLSchule::Telefon},
    {"Fax", &TKLSchule::fax},
    {"E-Mail", &TKLSchule::email},
    {"Internet", &TKLSchule::internet},
    {"Schulleitung (Name)", &TKLSchule::LeitungName},
    {"Schulträger", &TKLSchule::schultraeger},
    {"Stufe Von (1..13)", nullptr},
    {"Stufe Bis (1..13)", nullptr},
    {"Gruppenbezeichnung", &TKLSchule::Gruppenbezeichnung},
};

}  // namespace

// What the window shows of the school record, and so what it or the dates of another school year
// change there: kept as stored, to go back to without reading the file (which may be out of reach).
struct TfrmOptions::SchulWerte {
  QStringList texte;  // the rows of the school grid with a text field
  QString schuljahr, schulformen, bundesland, unterrichtsbeginn, elternsprechtag;
  int halbjahr = 1, stufeVon = 1, stufeBis = 13;
  QDate zeugnisausgabe, konferenz, ersterTag, letzterTag;

  void von(const TKLSchule& s) {
    texte.clear();
    for (const SchulZeile& z : kSchulZeilen)
      if (z.field) texte << s.*(z.field);
    schuljahr = s.Schuljahr;
    schulformen = s.schulformen;
    bundesland = s.bundesland;
    unterrichtsbeginn = s.Unterrichtsbeginn;
    elternsprechtag = s.Elternsprechtag;
    halbjahr = s.Halbjahr;
    stufeVon = s.StufeVon;
    stufeBis = s.StufeBis;
    zeugnisausgabe = s.DatZeugnisausgabe;
    konferenz = s.DatZeugniskonferenz;
    ersterTag = s.DatErsterSchultagHJ;
    letzterTag = s.DatLetzterSchultagHJ;
  }
  void nach(TKLSchule& s) const {
    qsizetype i = 0;
    for (const SchulZeile& z : kSchulZeilen)
      if (z.field && i < texte.size()) s.*(z.field) = texte[i++];
    s.Schuljahr = schuljahr;
    s.schulformen = schulformen;
    s.bundesland = bundesland;
    s.Unterrichtsbeginn = unterrichtsbeginn;
    s.Elternsprechtag = elternsprechtag;
    s.Halbjahr = halbjahr;
    s.StufeVon = stufeVon;
    s.StufeBis = stufeBis;
    s.DatZeugnisausgabe = zeugnisausgabe;
    s.DatZeugniskonferenz = konferenz;
    s.DatErsterSchultagHJ = ersterTag;
    s.DatLetzterSchultagHJ = letzterTag;
  }
};

namespace {

// The selection lists: button, category, title of the list editor.
struct Liste {
  const char* button;
  const char* kategorie;
  const char* titel;
};
constexpr Liste kListen[] = {
    {"btSchulformen", "SCHULFORM", "Liste: Schulformen"},
    {"btWPF", "WPF", "Wahlpflichtfächer"},
    {"btWF", "WF", "Wahlfächer"},
    {"btHS", "HS", "Herkunftsprachen"},
    {"btFS", "FS", "Fremdsprachen"},
    {"btFUnterricht", "FU", "Förderunterricht/Fördermaßnahmen"},
    {"btAG", "AG", "AG/Gruppen/Projekte"},
    {"btRE", "RE", "Religionsunterricht"},
    {"btGanztagsangebote", "GTA", "Ganztagsangebote"},
    {"btAusbildungsberufe", "BERUF", "Ausbildungsberufe"},
    {"btNotenkuerzel", "NKZ", "Notenkürzel"},
    {"btLernfelder", "LF", "Lernfelder"},
    {"btAbschluesse", "ABSCHLUSS", "Schulabschlüsse"},
    {"btStaaten", "STAAT", "Staatsangehörigkeiten"},
    {"btKonfession", "KONFESSION", "Konfessionen"},
    {"btLehrer", "LEHRER", "Klassenlehrer (Namen)"},
    {"btBetreuer", "BETREUER", "Betreuer (Namen)"},
    {"btProfil", "PROFIL", "Profile"},
};

void Busy(bool ABusy) { ui::prompter().setBusyCursor(ABusy); }

QString Text(const char* AText) { return QString::fromUtf8(AText); }

QCheckBox* newCheckBox(const QString& AText, const QString& AObjectName, QWidget* AParent) {
  auto* box = new QCheckBox(AText, AParent);
  box->setObjectName(AObjectName);
  return box;
}

QComboBox* newComboBox(const QString& AObjectName, QWidget* AParent, const QStringList& AItems, bool AEditable) {
  auto* box = new QComboBox(AParent);
  box->setObjectName(AObjectName);
  box->setEditable(AEditable);
  box->addItems(AItems);
  return box;
}

QLabel* newLabel(const QString& AText, QWidget* AParent, bool AWrap = false) {
  auto* label = new QLabel(AText, AParent);
  label->setWordWrap(AWrap);
  return label;
}

QToolButton* newToolButton(const QString& AObjectName, const QString& AIcon, const QString& AHint, QWidget* AParent) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(AObjectName);
  button->setIcon(ui::icon(AIcon));
  button->setToolTip(AHint);
  return button;
}

// Return in a "Datenfeld" / "Eintrag" grid goes on to the next value, as in a form, rather than
// pressing the window's default button ("Schließen") while a value is being entered.
class EintragWeiter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
    auto* grid = static_cast<QTableWidget*>(AWatched);
    // Return in a cell being edited: the delegate takes the value in a queued call, which may show the
    // check's refusal; moving on first would take it here, inside the move, and the refusal's box would
    // close and free the editor still in use. Moving on after it keeps a refused cell where it is.
    if (Bearbeitet(grid)) {
      QMetaObject::invokeMethod(grid, [grid] { if (!Bearbeitet(grid)) Weiter(grid); }, Qt::QueuedConnection);
      return true;
    }
    Weiter(grid);
    return true;
  }

 private:
  // A cell's editor has the keys.
  static bool Bearbeitet(const QTableWidget* AGrid) {
    const QWidget* fokus = QApplication::focusWidget();
    return fokus && AGrid->viewport()->isAncestorOf(fokus);
  }
  static void Weiter(QTableWidget* AGrid) {
    if (AGrid->currentRow() + 1 < AGrid->rowCount()) AGrid->setCurrentCell(AGrid->currentRow() + 1, 1);
  }
};

// A grid "Datenfeld" / "Eintrag": the labels fixed in the first column, the values editable beside them.
// The keys stay in the values: a label cell never becomes current, so typing always lands in a value.
QTableWidget* newDataGrid(const QString& AObjectName, const QStringList& ALabels, QWidget* AParent) {
  auto* grid = new QTableWidget(ALabels.size(), 2, AParent);
  grid->setObjectName(AObjectName);
  grid->setHorizontalHeaderLabels({QStringLiteral("Datenfeld"), QStringLiteral("Eintrag")});
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setStretchLastSection(true);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::AllEditTriggers);
  ui::editCurrentCellOnClick(grid);
  grid->setStyleSheet(ui::gridScrollBarStyle());
  for (int r = 0; r < ALabels.size(); ++r) {
    auto* label = new QTableWidgetItem(ALabels.at(r));
    label->setFlags(Qt::ItemIsEnabled);
    grid->setItem(r, 0, label);
    grid->setItem(r, 1, new QTableWidgetItem);
  }
  QObject::connect(grid, &QTableWidget::currentCellChanged, grid, [grid](int ARow, int AColumn) {
    if (AColumn == 0 && ARow >= 0) grid->setCurrentCell(ARow, 1);
  });
  grid->installEventFilter(new EintragWeiter(grid));
  return grid;
}

QString CellText(const QTableWidget* AGrid, int ARow) { return AGrid->item(ARow, 1)->text(); }

// Writes a cell without running its check again.
void SetCellText(QTableWidget* AGrid, int ARow, const QString& AText) {
  const QSignalBlocker block(AGrid);
  AGrid->item(ARow, 1)->setText(AText);
}

// The first column as wide as its texts plus 20 pixels.
void SizeLabelColumn(QTableWidget* AGrid) {
  AGrid->resizeColumnToContents(0);
  AGrid->setColumnWidth(0, AGrid->columnWidth(0) + 20);
}

// A year level of the grid, checked before (EingabeStufe); AFallback for an empty cell.
int Stufe(const QString& AText, int AFallback) {
  const QVariant stufe = EingabeStufe(AText, {}).wert;
  return stufe.isNull() ? AFallback : stufe.toInt();
}

QString DateText(const QDate& ADate) { return DateToText(QStringLiteral("dd.mm.yyyy"), ADate); }

// The editors of the school grid: digits only for the year levels, the group word with suggestions.
class SchuldatenDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    if (AIndex.column() != 1) return nullptr;
    if (AIndex.row() == rowStufeVon || AIndex.row() == rowStufeBis) {
      auto* edit = new QLineEdit(AParent);
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), edit));
      return edit;
    }
    if (AIndex.row() == rowGruppenbezeichnung)
      return newComboBox(QString(), AParent, {QStringLiteral("Klasse"), QStringLiteral("Gruppe"), QStringLiteral("Lerngruppe")},
                         true);
    return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
  }
};

// A copy of a backup file, checked before it may replace the data file.
struct Sicherungskopie {
  // The copy beside the data file, made here and removed unless it takes the data file's name. Its
  // folder's name is noted while it lives, so a killed run's copy goes at the next start whichever
  // name it took; the copy is reached only through kopie->path().
  std::unique_ptr<sys::PendingFile> kopie;
  QString kennwort;  // the key it opened with
  QString fehler;    // why it cannot be used; empty when it can
};

// Opens AFile with AKey and checks it as the open of a data file does. False when it cannot serve:
// AProblem then stays empty when the key does not open it, or says why (naming ABackup, the file the
// user chose). Shows nothing.
bool OpensAsDataFile(const QString& AFile, const QString& AKey, const QString& ABackup, QString& AProblem) {
  AProblem.clear();
  bool opens = true;
  // Every page is read and decrypted: a while on a large file.
  sys::runLongStep(kWiederherstellenWarten, [&] {
    db::Connection probe;
    if (probe.open(AFile, AKey, false))
      AProblem = DataFileProblem(probe, ABackup, true);
    else if (probe.lastErrorCode() == 11)
      AProblem = DamagedFileText(ABackup);
    else
      opens = false;
  });
  return opens && AProblem.isEmpty();
}

// Copies ABackup beside ATarget, into its folder AOrdner as the restore holds it, and checks that the
// copy opens: with the current password, without one, or with the one the user types for the backup.
// The copy is on the disk before it may replace anything.
Sicherungskopie CopyBackup(const QString& ABackup, const QString& ATarget, const sys::HeldFolder& AOrdner,
                           const QString& APassword) {
  Sicherungskopie kopie;
  // Created new, never through a link or over a colleague's file: in a shared folder another user may
  // have put either under the name.
  kopie.kopie = std::make_unique<sys::PendingFile>(ATarget, TdmData::RestoreCopyName(ATarget), false, &AOrdner);
  const QString datei = kopie.kopie->path();
  bool copied = false;
  Busy(true);
  // The whole file is copied onto the data file's disk and made durable: on a stick that takes a while,
  // and the window meanwhile goes on painting.
  sys::runLongStep(kWiederherstellenWarten, [&] {
    try {
      if (!kopie.kopie->ok()) kopie.fehler = kopie.kopie->error();
      else copied = CopyFileStream(ABackup, datei) && sys::syncFile(datei);
    } catch (const EFileStreamError& e) {
      kopie.fehler = e.message();
    }
  });
  Busy(false);
  if (!copied) {
    // Looked at while the unfinished copy still takes its room (on the data file's disk). The copy's
    // own name means nothing to the user: the data file and its disk do.
    const QString problem = sys::diskProblemText(ATarget);
    if (!problem.isEmpty() || kopie.fehler.isEmpty() || (!datei.isEmpty() && kopie.fehler.contains(datei)))
      kopie.fehler = QStringLiteral("Die Sicherungsdatei konnte nicht neben die Datendatei \"%1\" kopiert werden.")
                         .arg(QFileInfo(ATarget).fileName()) +
                     (problem.isEmpty() ? QString() : QStringLiteral("\n\n") + problem);
    return kopie;
  }
  const QString unreadable = QStringLiteral("Die Sicherungsdatei ist keine lesbare KLW-Datendatei.");
  if (QFileInfo(datei).size() == 0) {
    kopie.fehler = unreadable;
    return kopie;
  }
  QString problem;
  if (OpensAsDataFile(datei, APassword, ABackup, problem)) {
    kopie.kennwort = APassword;
    return kopie;
  }
  if (!problem.isEmpty()) {
    kopie.fehler = problem;
    return kopie;
  }
  // Asked about the file the user chose: its name means something to them.
  const std::optional<QString> kennwort = GetSQLiteFilePassword(ABackup);
  if (!kennwort)
    kopie.fehler = QStringLiteral("Das Dateikennwort der Sicherungsdatei wurde nicht eingegeben.");
  else if (OpensAsDataFile(datei, *kennwort, ABackup, problem))
    kopie.kennwort = *kennwort;
  else
    kopie.fehler = problem.isEmpty() ? unreadable + QStringLiteral(" (falsches Dateikennwort oder Datei beschädigt)") : problem;
  return kopie;
}

// Everything typed since the backup leaves the data file: the user confirms, told when the backup was
// made (its file's time); Enter cancels.
bool WiederherstellenBestaetigt(const QString& ABackup, const QString& ACurrent) {
  const QDateTime stand = QFileInfo(ABackup).lastModified();
  return ui::confirmAction(
      KLProgName(), ui::Icon::Warning, QStringLiteral("Datei aus der Sicherung wiederherstellen?"),
      QStringLiteral("Die geöffnete Datei <b>%1</b> wird durch die Sicherung <b>%2</b> vom <b>%3 Uhr</b> "
                     "ersetzt.<br><br>Was seitdem eingegeben wurde, steht danach nur noch in der bisherigen "
                     "Datei; sie wird unter dem Namen \"%4 vor Wiederherstellung …\" aufbewahrt.")
          .arg(QFileInfo(ACurrent).fileName().toHtmlEscaped(), QFileInfo(ABackup).fileName().toHtmlEscaped(),
               stand.toString(QStringLiteral("dd.MM.yyyy, HH:mm")), QFileInfo(ACurrent).completeBaseName().toHtmlEscaped()),
      QStringLiteral("Wiederherstellen"));
}

// The name the replaced data file keeps, one a person recognises: "<name> vor Wiederherstellung
// yyyy-mm-dd hh-nn.klwkd", and when a restore in the same minute took that, " (2)", " (3)" ... before
// the extension. Claimed by keeping the file under it, so two restores never share a name. Kept in the
// data file's folder AOrdner as the restore holds it. Empty when the file could not be kept: AVersucht
// then names the name tried, AFehler why (errno; ELOOP when the folder's name no longer leads there).
QString KeepOldFile(const QString& ACurrent, sys::HeldFolder& AOrdner, QString& AVersucht, int& AFehler) {
  const QFileInfo current(ACurrent);
  const QString stem = current.completeBaseName() + QStringLiteral(" vor Wiederherstellung ") +
                       sys::now().toString(QStringLiteral("yyyy-MM-dd HH-mm"));
  AFehler = 0;
  for (int n = 1; n < 1000; ++n) {
    const QString name = stem + (n == 1 ? QString() : QStringLiteral(" (%1)").arg(n)) + QStringLiteral(".klwkd");
    if (AOrdner.exists(name)) continue;
    AVersucht = current.dir().filePath(name);
    if (AOrdner.keep(current.fileName(), name)) return AVersucht;
    AFehler = errno;
    // A folder that no longer answers (a stick pulled while the file was copied) says why itself.
    struct stat ordner {};
    if (AFehler != ELOOP && ::stat(QFile::encodeName(current.absolutePath()).constData(), &ordner) != 0) AFehler = errno;
    if (!AOrdner.exists(name)) return {};  // not a taken name: the folder refuses the file
  }
  return {};
}
}  // namespace

// ---- construction

TfrmOptions::~TfrmOptions() = default;

TfrmOptions::TfrmOptions(QWidget* parent) : QDialog(parent), FSchuleGespeichert(std::make_unique<SchulWerte>()) {
  setObjectName(QStringLiteral("frmOptions"));
  setWindowTitle(QStringLiteral("Schuldaten und Programmeinstellungen"));
  setMinimumSize(640, 560);

  // Made first: it stands above the pages.
  btPrintEinstellungen = ui::newButton(QStringLiteral(" &Drucken"), QStringLiteral("btPrintEinstellungen"), this);
  btPrintEinstellungen->setIcon(ui::icon(QStringLiteral("document-print")));
  btPrintEinstellungen->setToolTip(QStringLiteral("Übersicht mit Auswahldaten und Programmeinstellungen drucken"));
  btPrintEinstellungen->setAutoDefault(false);
  connect(btPrintEinstellungen, &QPushButton::clicked, this, &TfrmOptions::btPrintEinstellungenClick);

  pgcOptions = new QTabWidget(this);
  pgcOptions->setObjectName(QStringLiteral("pgcOptions"));
  tbsSchuljahr = createSchuljahrPage();
  tbsSchule = createSchulePage();
  tbsAuswahldaten = createAuswahldatenPage();
  tbsProgramm = createProgrammPage();
  tbsDatei = createDateiPage();
  pgcOptions->addTab(tbsSchuljahr, QStringLiteral("Schuljahr"));
  pgcOptions->addTab(tbsSchule, QStringLiteral("Schuldaten"));
  pgcOptions->addTab(tbsAuswahldaten, QStringLiteral("Auswahldaten"));
  pgcOptions->addTab(tbsProgramm, QStringLiteral("Programmeinstellungen"));
  pgcOptions->addTab(tbsDatei, QStringLiteral("Datei"));

  auto* top = new QHBoxLayout;
  top->addStretch(1);
  top->addWidget(btPrintEinstellungen);

  btnSchliessen = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btnSchliessen"), this);
  btnSchliessen->setDefault(true);
  connect(btnSchliessen, &QPushButton::clicked, this, &TfrmOptions::btSchliessenClick);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(pgcOptions, 1);
  layout->addLayout(ui::buttonRow({btnSchliessen}));
}

QWidget* TfrmOptions::createSchuljahrPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsSchuljahr"));
  auto* info = newLabel(QStringLiteral("Die Festlegung des richtigen Halbjahres ist wichtig für die korrekte Zuordnung der "
                                       "Zensuren und Zeugnisdaten. Bitte wählen Sie das aktuelle Halbjahr immer vor dem "
                                       "Eingeben von neuen Zensuren aus."),
                        page, true);

  cbSchuljahr = newComboBox(QStringLiteral("cbSchuljahr"), page, {}, false);
  cbSchuljahr->setMaxVisibleItems(20);
  cbSchuljahr->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  cbHalbjahr = newComboBox(QStringLiteral("cbHalbjahr"), page, {QStringLiteral("1. Halbjahr"), QStringLiteral("2. Halbjahr")}, false);
  connect(cbSchuljahr, &QComboBox::currentIndexChanged, this, [this] { cbSchuljahrChange(); });
  connect(cbHalbjahr, &QComboBox::currentIndexChanged, this, [this] { cbSchuljahrChange(); });
  auto* halbjahr = new QHBoxLayout;
  halbjahr->addWidget(cbSchuljahr);
  halbjahr->addWidget(cbHalbjahr);
  halbjahr->addStretch(1);

  edDatZeugnisausgabe = new QLineEdit(page);
  edDatZeugnisausgabe->setObjectName(QStringLiteral("edDatZeugnisausgabe"));
  edDatZeugnisausgabe->setToolTip(QStringLiteral("Datum (TT.MM.JJJJ)"));
  edDatZeugnisausgabe->setMaximumWidth(120);
  connect(edDatZeugnisausgabe, &QLineEdit::textChanged, this, [this] { edDatZeugnisausgabeChange(); });
  connect(edDatZeugnisausgabe, &QLineEdit::editingFinished, this, [this] { edDatZeugnisausgabeExit(); });
  lbZeugnisausgabeTag = new QLabel(page);
  lbZeugnisausgabeTag->setObjectName(QStringLiteral("lbZeugnisausgabeTag"));
  auto* ausgabe = new QHBoxLayout;
  ausgabe->addWidget(edDatZeugnisausgabe);
  ausgabe->addWidget(lbZeugnisausgabeTag, 1);

  QStringList labels;
  for (const char* label : kTerminZeilen) labels << Text(label);
  sgDaten = newDataGrid(QStringLiteral("sgDaten"), labels, page);
  connect(sgDaten, &QTableWidget::cellChanged, this, &TfrmOptions::sgDatenCellValidate);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Aktuelles Halbjahr"), halbjahr);
  form->addRow(QStringLiteral("Zeugnisausgabe"), ausgabe);
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(info);
  layout->addLayout(form);
  layout->addWidget(newLabel(QStringLiteral("Zusätzliche Angaben"), page));
  layout->addWidget(sgDaten, 1);
  return page;
}

QWidget* TfrmOptions::createSchulePage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsSchule"));
  QStringList codes;
  for (const char* code : kLaender) codes << QString::fromLatin1(code);
  cbBundesland = newComboBox(QStringLiteral("cbBundesland"), page, codes, false);
  cbBundesland->setMaxVisibleItems(20);
  connect(cbBundesland, &QComboBox::currentIndexChanged, this, [this] { cbBundeslandChange(); });
  lbLand = new QLabel(page);
  lbLand->setObjectName(QStringLiteral("lbLand"));
  auto* land = new QHBoxLayout;
  land->addWidget(cbBundesland);
  land->addWidget(lbLand, 1);

  edSchulformen = new QLineEdit(page);
  edSchulformen->setObjectName(QStringLiteral("edSchulformen"));
  edSchulformen->setReadOnly(true);
  edSchulformen->installEventFilter(this);
  btAuswahlSchulform = newToolButton(QStringLiteral("btAuswahlSchulform"), QStringLiteral("view-list-details"),
                                     QStringLiteral("Schulformen auswählen"), page);
  connect(btAuswahlSchulform, &QToolButton::clicked, this, &TfrmOptions::btAuswahlSchulformClick);
  auto* schulform = new QHBoxLayout;
  schulform->addWidget(edSchulformen, 1);
  schulform->addWidget(btAuswahlSchulform);

  QStringList labels;
  for (const SchulZeile& z : kSchulZeilen) labels << Text(z.label);
  sgSchuldaten = newDataGrid(QStringLiteral("sgSchuldaten"), labels, page);
  sgSchuldaten->setItemDelegate(new SchuldatenDelegate(sgSchuldaten));
  connect(sgSchuldaten, &QTableWidget::cellChanged, this, &TfrmOptions::sgSchuldatenCellValidate);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Bundesland"), land);
  form->addRow(QStringLiteral("Schulform "), schulform);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(form);
  layout->addWidget(sgSchuldaten, 1);
  return page;
}

QWidget* TfrmOptions::createAuswahldatenPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsAuswahldaten"));
  // Made in the order they are read, which is the order of Tab: the subject list and the average
  // grades above, then the lists row by row.
  // The average-grade settings and the subject list come with the grade collection.
  btFaecherliste = ui::newButton(QStringLiteral("&Fächerliste"), QStringLiteral("btFaecherliste"), page);
  btFaecherliste->setAutoDefault(false);
  connect(btFaecherliste, &QPushButton::clicked, this, [this] { TfrmDLGFaecher(this).execute(); });
  btDurchschnittsnoten = ui::newButton(QStringLiteral("Durchschnitts&noten"), QStringLiteral("btDurchschnittsnoten"), page);
  btDurchschnittsnoten->setAutoDefault(false);
  connect(btDurchschnittsnoten, &QPushButton::clicked, this, [this] { TfrmZeugnisnotenDX(this).execute(); });
  auto* grades = new QHBoxLayout;
  grades->addWidget(btFaecherliste);
  grades->addWidget(btDurchschnittsnoten);
  grades->addStretch(1);

  auto* lists = new QGridLayout;
  int i = 0;
  QList<QPushButton*> listen;
  for (const Liste& l : kListen) {
    const QString kategorie = QString::fromLatin1(l.kategorie);
    const QString titel = Text(l.titel);
    QString caption = titel;
    caption.remove(QStringLiteral("Liste: "));
    auto* button = ui::newButton(caption, QString::fromLatin1(l.button), page);
    button->setAutoDefault(false);
    listen << button;
    connect(button, &QPushButton::clicked, this, [this, kategorie, titel] { btSchulformenClick(kategorie, titel); });
    // No list of learning fields is kept yet.
    if (kategorie == QLatin1String("LF")) button->setEnabled(false);
    lists->addWidget(button, i / 3, i % 3);
    ++i;
  }
  // The lists' buttons get letters beside "Drucken", "Schließen" and the two above.
  QString vergeben = QStringLiteral("dsfn");
  ui::giveAltLetters(listen, vergeben);

  auto* heading = ui::newBoldLabel(QStringLiteral("lbAuswahldaten"), page);
  heading->setText(QStringLiteral("Fächer und Auswahldaten"));
  auto* layout = new QVBoxLayout(page);
  layout->addWidget(heading);
  layout->addLayout(grades);
  layout->addLayout(lists);
  layout->addStretch(1);
  return page;
}

QWidget* TfrmOptions::createProgrammPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsProgramm"));
  cbZusatzfunktionenAUS = newCheckBox(QStringLiteral(" Zusatzfunktionen ausblenden"), QStringLiteral("cbZusatzfunktionenAUS"), page);
  cbDokumenteAUS = newCheckBox(QStringLiteral(" Dokumentensammlung ausblenden"), QStringLiteral("cbDokumenteAUS"), page);
  cbSchuldatenAUS = newCheckBox(QStringLiteral(" Schülerstammdaten ausblenden"), QStringLiteral("cbSchuldatenAUS"), page);
  cbSchuelerReadOnly = newCheckBox(QStringLiteral(" Schülerstammdaten können nicht verändert werden"),
                                   QStringLiteral("cbSchuelerReadOnly"), page);
  cbVornotenAUS = newCheckBox(QStringLiteral(" Bei der Noteneingabe Vornoten (VN) des Vorhalbjahres nicht anzeigen"),
                              QStringLiteral("cbVornotenAUS"), page);
  cbPrintAdminOnly = newCheckBox(QStringLiteral(" Drucken nur durch Administrator (Administratorkennwort eingeben)"),
                                 QStringLiteral("cbPrintAdminOnly"), page);
  cbNotenAlsText = newCheckBox(QStringLiteral(" Zeugnisse: Notenziffern als Wort drucken (sehr gut, gut, befriedigend...)"),
                               QStringLiteral("cbNotenAlsText"), page);
  cbDNotenAlsText = newCheckBox(QStringLiteral(" Zeugnisse: Durchschnittsnoten als Wort drucken (1,0 = EINS-KOMMA-NULL)"),
                                QStringLiteral("cbDNotenAlsText"), page);
  eAutoEntwertungLeerfelder = newCheckBox(QStringLiteral(" Zeugnisse: Automatische Entwertung von Leerfeldern "),
                                          QStringLiteral("eAutoEntwertungLeerfelder"), page);
  eAutoTextEndeZeichen = newCheckBox(QStringLiteral(" Zeugnisse: In Textfeldern Text-Ende-Zeichen an letztes Wort anfügen"),
                                     QStringLiteral("eAutoTextEndeZeichen"), page);

  cbNotenformat = newComboBox(QStringLiteral("cbNotenformat"), page,
                              {QString(), QStringLiteral("einstellig  (Noten 1..6)"), QStringLiteral("zweistellig (01...15)")},
                              false);
  eEntwertungszeichenNote = newComboBox(
      QStringLiteral("eEntwertungszeichenNote"), page,
      {"- / -", "---", "xxx", "***", "###", "¤¤¤¤", "~~~", "°°°°", "×××"}, true);
  eEntwertungszeichenText = newComboBox(QStringLiteral("eEntwertungszeichenText"), page,
                                        {"- kein Eintrag -", "- keine Angabe -", "- / -", "------------", "xxxxxxxx",
                                         "*********", "#########", "¤¤¤¤¤¤¤¤¤¤¤¤", "~~~~~~~~~", "°°°°°°°°°°°°",
                                         "×××××××××"},
                                        true);
  eEntwertungszeichen = newComboBox(QStringLiteral("eEntwertungszeichen"), page,
                                    {"-----", "xxxx", "****", "####", "¤¤¤¤¤", "~~~~", "°°°°", "××××"}, true);
  eTextEndezeichen = newComboBox(QStringLiteral("eTextEndezeichen"), page, {"•/•", "#", "¤", "[E]"}, true);
  eBemerkungen = new QPlainTextEdit(page);
  eBemerkungen->setObjectName(QStringLiteral("eBemerkungen"));

  for (QCheckBox* box : {cbZusatzfunktionenAUS, cbDokumenteAUS, cbSchuldatenAUS, cbSchuelerReadOnly, cbVornotenAUS,
                         cbPrintAdminOnly, cbNotenAlsText, cbDNotenAlsText, eAutoEntwertungLeerfelder, eAutoTextEndeZeichen})
    connect(box, &QCheckBox::toggled, this, &TfrmOptions::SetChanged);
  for (QComboBox* box : {eEntwertungszeichenNote, eEntwertungszeichenText, eEntwertungszeichen, eTextEndezeichen})
    connect(box, &QComboBox::editTextChanged, this, &TfrmOptions::SetChanged);
  connect(cbNotenformat, &QComboBox::currentIndexChanged, this, &TfrmOptions::SetChanged);
  connect(eBemerkungen, &QPlainTextEdit::textChanged, this, &TfrmOptions::SetChanged);

  auto* marks = new QFormLayout;
  marks->addRow(QStringLiteral("Noten"), eEntwertungszeichenNote);
  marks->addRow(QStringLiteral("Textfelder"), eEntwertungszeichenText);
  marks->addRow(QStringLiteral("Sonstige"), eEntwertungszeichen);
  auto* format = new QFormLayout;
  format->addRow(QStringLiteral("Notenformat beim Druck"), cbNotenformat);

  auto* layout = new QVBoxLayout(page);
  for (QCheckBox* box : {cbZusatzfunktionenAUS, cbDokumenteAUS, cbSchuldatenAUS, cbSchuelerReadOnly, cbVornotenAUS,
                         cbPrintAdminOnly, cbNotenAlsText, cbDNotenAlsText})
    layout->addWidget(box);
  layout->addLayout(format);
  layout->addWidget(eAutoEntwertungLeerfelder);
  layout->addLayout(marks);
  auto* textende = new QHBoxLayout;
  textende->addWidget(eAutoTextEndeZeichen, 1);
  textende->addWidget(eTextEndezeichen);
  layout->addLayout(textende);
  layout->addWidget(newLabel(QStringLiteral("Bemerkungen"), page));
  layout->addWidget(eBemerkungen, 1);
  ui::tabInOrder({cbDNotenAlsText, cbNotenformat, eAutoEntwertungLeerfelder, eEntwertungszeichenNote, eEntwertungszeichenText,
                  eEntwertungszeichen, eAutoTextEndeZeichen, eTextEndezeichen, eBemerkungen});
  return page;
}

QWidget* TfrmOptions::createDateiPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsDatei"));

  auto* datenschutz = new QGroupBox(QStringLiteral("Datenschutz"), page);
  auto* info = newLabel(QStringLiteral("Mit dem Dateikennwort wird die gesamte Kladdedatei verschlüsselt. Das Dateikennwort "
                                       "muss bei jedem Öffnen der Datei eingegeben werden. Mit einem zusätzlichen "
                                       "Administratorkennwort kann der Zugang zu den Programmeinstellungen und zu "
                                       "erweiterten Programmfunktionen gesperrt werden."),
                        datenschutz, true);
  btPWAdminChange = ui::newButton(QStringLiteral("&Ändern"), QStringLiteral("btPWAdminChange"), datenschutz);
  btEDPWAdminDelete = ui::newButton(QStringLiteral("&Löschen"), QStringLiteral("btEDPWAdminDelete"), datenschutz);
  btPWDBChange = ui::newButton(QStringLiteral("Ä&ndern"), QStringLiteral("btPWDBChange"), datenschutz);
  // Never shown: removing the file password is not offered to the user.
  btPWDBDelete = ui::newButton(QStringLiteral("Entfernen"), QStringLiteral("btPWDBDelete"), datenschutz);
  btPWDBDelete->setVisible(false);
  connect(btPWAdminChange, &QPushButton::clicked, this, &TfrmOptions::btPWAdminChangeClick);
  connect(btEDPWAdminDelete, &QPushButton::clicked, this, &TfrmOptions::btEDPWAdminDeleteClick);
  connect(btPWDBChange, &QPushButton::clicked, this, &TfrmOptions::btPWDBChangeClick);
  connect(btPWDBDelete, &QPushButton::clicked, this, &TfrmOptions::btPWDBDeleteClick);
  auto* passwords = new QGridLayout;
  passwords->addWidget(newLabel(QStringLiteral("Administratorkennwort"), datenschutz), 0, 0);
  passwords->addWidget(btPWAdminChange, 0, 1);
  passwords->addWidget(btEDPWAdminDelete, 0, 2);
  passwords->addWidget(newLabel(QStringLiteral("Dateikennwort"), datenschutz), 1, 0);
  passwords->addWidget(btPWDBChange, 1, 1);
  passwords->addWidget(btPWDBDelete, 1, 2);
  passwords->setColumnStretch(0, 1);
  auto* datenschutzLayout = new QVBoxLayout(datenschutz);
  datenschutzLayout->addWidget(info);
  datenschutzLayout->addLayout(passwords);

  auto* datendatei = new QGroupBox(QStringLiteral("Datendatei"), page);
  lbDateiname = new QLabel(datendatei);
  lbDateiname->setObjectName(QStringLiteral("lbDateiname"));
  lbDateiname->setWordWrap(true);
  lbDateiname->setTextInteractionFlags(Qt::TextSelectableByMouse);
  btDataDirOpen = ui::newButton(QStringLiteral("Datenordner &öffnen"), QStringLiteral("btDataDirOpen"), datendatei);
  connect(btDataDirOpen, &QPushButton::clicked, this, &TfrmOptions::btDataDirOpenClick);
  auto* datendateiLayout = new QVBoxLayout(datendatei);
  datendateiLayout->addWidget(lbDateiname);
  datendateiLayout->addLayout(ui::buttonRow({btDataDirOpen}));

  auto* sicherung = new QGroupBox(QStringLiteral("Datensicherung"), page);
  btBackup = ui::newButton(QStringLiteral(" S&ichern             "), QStringLiteral("btBackup"), sicherung);
  btDataRestore = ui::newButton(QStringLiteral(" &Wiederherstellen"), QStringLiteral("btDataRestore"), sicherung);
  btBackupDirSelect = newToolButton(QStringLiteral("btBackupDirSelect"), QStringLiteral("folder-open"),
                                    QStringLiteral("Standard-Sicherungsordner festlegen"), sicherung);
  connect(btBackup, &QPushButton::clicked, this, &TfrmOptions::btBackupClick);
  connect(btDataRestore, &QPushButton::clicked, this, &TfrmOptions::btDataRestoreClick);
  connect(btBackupDirSelect, &QToolButton::clicked, this, &TfrmOptions::btBackupDirSelectClick);
  auto* sicherungLayout = new QGridLayout(sicherung);
  sicherungLayout->addWidget(btBackup, 0, 0);
  sicherungLayout->addWidget(newLabel(QStringLiteral("Sicherungskopie der Datendatei erstellen."), sicherung), 0, 1);
  sicherungLayout->addWidget(btBackupDirSelect, 0, 2);
  sicherungLayout->addWidget(btDataRestore, 1, 0);
  sicherungLayout->addWidget(newLabel(QStringLiteral("Daten aus einer Sicherungskopie wiederherstellen"), sicherung), 1, 1);
  sicherungLayout->setColumnStretch(1, 1);
  ui::tabInOrder({btBackup, btBackupDirSelect, btDataRestore});

  for (QPushButton* b : {btPWAdminChange, btEDPWAdminDelete, btPWDBChange, btPWDBDelete, btDataDirOpen, btBackup, btDataRestore})
    b->setAutoDefault(false);

  auto* layout = new QVBoxLayout(page);
  layout->addWidget(datenschutz);
  layout->addWidget(datendatei);
  layout->addWidget(sicherung);
  layout->addStretch(1);
  return page;
}

// ---- the settings the window edits

QList<TfrmOptions::BoolSetting> TfrmOptions::BoolSettings() {
  // PROGRAMM switches default to what the file open read; the grade settings to their own defaults.
  return {
      {kProgramm, QStringLiteral("ZusatzAUS"), &ZusatzAUS, std::nullopt, cbZusatzfunktionenAUS},
      {kProgramm, QStringLiteral("SchuldatenAUS"), &SchuldatenAUS, std::nullopt, cbSchuldatenAUS},
      {kProgramm, QStringLiteral("SchuelerRO"), &SchuelerRO, std::nullopt, cbSchuelerReadOnly},
      {kProgramm, QStringLiteral("VornotenAUS"), &VornotenAUS, std::nullopt, cbVornotenAUS},
      {kProgramm, QStringLiteral("DokumenteAUS"), &DokumenteAUS, std::nullopt, cbDokumenteAUS},
      {kProgramm, QStringLiteral("DruckenAdmin"), &DruckenAdmin, std::nullopt, cbPrintAdminOnly},
      {kNoten, QStringLiteral("NotenAlsText"), &FNotenAlsText, false, cbNotenAlsText},
      {kNoten, QStringLiteral("DNotenAlsText"), &FDNotenAlsText, false, cbDNotenAlsText},
      {kNoten, QStringLiteral("EntwertungLeerfelder"), &EntwertungLeerfelder, true, eAutoEntwertungLeerfelder},
      {kNoten, QStringLiteral("TextendeMarkieren"), &TextendeMarkieren, false, eAutoTextEndeZeichen},
  };
}

QList<TfrmOptions::TextSetting> TfrmOptions::TextSettings() {
  return {
      {QStringLiteral("Leerfelder"), &Leerfelder, QStringLiteral("-/-"), eEntwertungszeichen},
      {QStringLiteral("LeerfelderNoten"), &LeerfelderNoten, QStringLiteral("---"), eEntwertungszeichenNote},
      {QStringLiteral("LeerfelderText"), &LeerfelderText, QStringLiteral("- kein Eintrag -"), eEntwertungszeichenText},
      {QStringLiteral("Textendezeichen"), &Textendezeichen, QStringLiteral("•/•"), eTextEndezeichen},
  };
}

// ---- running the window

bool TfrmOptions::FileOpen() const {
  return klProg && klProg->DBOpen && dmData && dmData->DBConnection.isOpen() && klOptions && klSchule;
}

bool TfrmOptions::execute(const QString& ABereich) {
  QWidget* page = tbsSchuljahr;
  if (ABereich == QLatin1String("Programmeinstellungen") || ABereich == QLatin1String("Druckeinstellungen"))
    page = tbsProgramm;
  else if (ABereich == QLatin1String("Schuldaten"))
    page = tbsSchule;
  else if (ABereich == QLatin1String("Auswahldaten"))
    page = tbsAuswahldaten;
  pgcOptions->setCurrentWidget(page);
  // The keys start in the page's first control, so typing lands there and Ctrl+PgDn turns the page.
  for (QWidget* w = page->nextInFocusChain(); w && w != page && page->isAncestorOf(w); w = w->nextInFocusChain())
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && !w->focusProxy()) {
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  btBackupDirSelect->setEnabled(!(klProg && klProg->PPortableVersion));
  lbDateiname->setText(klProg ? QDir::toNativeSeparators(klProg->AFileName) : QString());
  // Data files open in this program on a double-click; a failure leaves the desktop's own choice.
  if (klProg)
    klProg->InstallFileExt(QStringLiteral(".klwkd"), klProg->PName, QStringLiteral("Notendatei"), klProg->ProgFile(),
                           QStringLiteral("\"%1\""), 0);
  LoadOptions();
  FChanged = false;
  // Read only: the title says so, and the first key that would change a field is refused with the reason.
  setWindowTitle(SchreibschutzTitel(QStringLiteral("Schuldaten und Programmeinstellungen")));
  SchreibschutzAnTasten(this);
  if (ui::prompter().runModal(*this) == ui::mrOk) return true;
  // Half-year dates looked at and values typed but not stored must not stay in the school record; the
  // file is not read for it, which may be out of reach.
  if (FChanged && FileOpen()) FSchuleGespeichert->nach(*klSchule);
  return false;
}

void TfrmOptions::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier) {
    SchliessenFragen();
    return;
  }
  QDialog::keyPressEvent(AEvent);
}

void TfrmOptions::closeEvent(QCloseEvent* AEvent) {
  SchliessenFragen();
  // Closed by the answer, or kept open by it ("Abbrechen", a refused or failed save).
  AEvent->setAccepted(!isVisible());
}

void TfrmOptions::SchliessenFragen() {
  if (!FChanged || !FileOpen()) {
    reject();
    return;
  }
  const int antwort = ui::askSaveChanges(windowTitle(), QStringLiteral("Änderungen speichern?"),
                                         QStringLiteral("Die Schuldaten oder Einstellungen wurden geändert. "
                                                        "Sollen die Änderungen gespeichert werden?"));
  if (antwort == ui::mrYes) btSchliessenClick();
  else if (antwort == ui::mrNo) reject();
}

void TfrmOptions::btSchliessenClick() {
  // Read only (another program took the file over while the window was open): what was typed stays
  // to be copied, or goes; no save is tried.
  if (FChanged && FileOpen() && Schreibgeschuetzt()) {
    if (EingabenVerwerfen()) reject();
    return;
  }
  // A refused date is never stored as empty: the window stays open at that field.
  if (FChanged && FileOpen() && !DatesValid()) return;
  Busy(true);
  if (klProg) klProg->ShowWaitInfo(QStringLiteral("Einstellungen speichern"));
  bool saved = true;
  if (FChanged && FileOpen()) {
    // What the file did not take for now stays typed: tried again or discarded, as the user says.
    while (!(saved = SaveOptions()) && !FSpeicherFehler.isEmpty()) {
      if (klProg) klProg->HideWaitInfo();
      Busy(false);
      if (!ErneutVersuchen(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden"), FSpeicherFehler)) {
        FChanged = false;
        reject();
        return;
      }
      Busy(true);
      if (klProg) klProg->ShowWaitInfo(QStringLiteral("Einstellungen speichern"));
    }
    if (saved) {
      SaveSchuelerFilter();
      LoadSchuelerFilter();
      SetZeugnisDefaults();
    }
  }
  if (klProg) klProg->HideWaitInfo();
  Busy(false);
  // After a failed save the window stays open with what was typed.
  if (saved) accept();
}

bool TfrmOptions::CloseWhenFileClosed() {
  if (FileOpen()) return false;
  reject();
  return true;
}

void TfrmOptions::SetChanged() {
  if (!FLoading) FChanged = true;
}

// ---- filling and storing

void TfrmOptions::LoadOptions() {
  FLoading = true;
  btEDPWAdminDelete->setEnabled(klProg && !klProg->PWAdmin.isEmpty());
  if (FileOpen()) {
    TKLOptions& o = *klOptions;
    FNotenformat = o.ReadDBInteger(kNoten, QStringLiteral("NotenFormat"), 1);
    klNotensammlung->Notenformat = FNotenformat;
    klNotensammlung->DNotenFormat = o.ReadDBInteger(kNoten, QStringLiteral("DNotenFormat"), 1);
    klNotensammlung->DNotenBerechnungsmethode = o.ReadDBInteger(kNoten, QStringLiteral("DNotenBerechnung"), 1);
    for (const BoolSetting& b : BoolSettings()) *b.value = o.ReadDBBool(b.kategorie, b.name, b.fallback.value_or(*b.value));
    for (const TextSetting& t : TextSettings()) *t.value = o.ReadDBString(kNoten, t.name, t.fallback);
    klNotensammlung->NotenAlsText = FNotenAlsText;
    klNotensammlung->DNotenAlsText = FDNotenAlsText;
    SchuldatenLoadDB();
  }
  // The school as stored: what the record goes back to when typing is not stored.
  FSchuleGespeichert->von(*klSchule);
  const TKLSchule& s = *klSchule;

  QStringList jahre;
  SchuljahreToStrings(jahre, 1999, sys::today().year() + 3, true);
  // A stored school year or state that the lists lack stays shown and is stored again as it is.
  ui::setListEntries(cbSchuljahr, jahre);
  ui::showListValue(cbSchuljahr, s.Schuljahr);
  cbHalbjahr->setCurrentIndex(s.Halbjahr == 1 ? 0 : 1);
  ShowTermine();

  ui::showListValue(cbBundesland, s.bundesland);
  lbLand->setText(BundeslandName(s.bundesland));
  edSchulformen->setText(s.schulformen);
  for (int r = 0; r < sgSchuldaten->rowCount(); ++r) {
    const QString text = r == rowStufeVon   ? QString::number(s.StufeVon)
                         : r == rowStufeBis ? QString::number(s.StufeBis)
                                            : s.*(kSchulZeilen[r].field);
    SetCellText(sgSchuldaten, r, text);
  }
  SizeLabelColumn(sgSchuldaten);

  for (const BoolSetting& b : BoolSettings()) b.box->setChecked(*b.value);
  for (const TextSetting& t : TextSettings()) t.box->setCurrentText(*t.value);
  cbNotenformat->setCurrentIndex(FNotenformat >= 0 && FNotenformat < cbNotenformat->count() ? FNotenformat : -1);
  eBemerkungen->setPlainText(FileOpen() ? klOptions->ReadDBTXT(QStringLiteral("Schule"), QStringLiteral("Bemerkungen"), QString())
                                        : QString());
  FLoading = false;
}

void TfrmOptions::ShowTermine() {
  const bool loading = FLoading;
  FLoading = true;
  const TKLSchule& s = *klSchule;
  edDatZeugnisausgabe->setText(DateText(s.DatZeugnisausgabe));
  for (int r = rowKonferenz; r <= rowLetzterSchultag; ++r) SetCellText(sgDaten, r, DateText(s.*(kTerminDaten[r])));
  SetCellText(sgDaten, rowUnterrichtsbeginn, s.Unterrichtsbeginn);
  SetCellText(sgDaten, rowElternsprechtag, s.Elternsprechtag);
  SizeLabelColumn(sgDaten);
  ShowWochentag();
  FLoading = loading;
}

void TfrmOptions::ShowWochentag() {
  const QDate d = DateFromInput(edDatZeugnisausgabe->text().trimmed());
  lbZeugnisausgabeTag->setText(d.isValid() ? sys::germanLocale().dayName(d.dayOfWeek(), QLocale::LongFormat) : QString());
}

void TfrmOptions::LoadTermine() {
  if (!FileOpen()) return;
  TermineLoadDB(cbSchuljahr->currentText(), cbHalbjahr->currentIndex() + 1);
  ShowTermine();
  FChanged = true;
}

bool TfrmOptions::SaveOptions() {
  FSpeicherFehler.clear();
  if (!FileOpen()) return false;
  TKLSchule& s = *klSchule;
  // A school year outside the list keeps its stored value.
  if (cbSchuljahr->currentIndex() >= 0) s.Schuljahr = cbSchuljahr->currentText();
  s.Halbjahr = cbHalbjahr->currentIndex() + 1;
  s.DatZeugnisausgabe = DateFromInput(edDatZeugnisausgabe->text().trimmed());
  for (int r = rowKonferenz; r <= rowLetzterSchultag; ++r) s.*(kTerminDaten[r]) = TextToDate(CellText(sgDaten, r));
  s.Unterrichtsbeginn = CellText(sgDaten, rowUnterrichtsbeginn).trimmed();
  s.Elternsprechtag = CellText(sgDaten, rowElternsprechtag);
  s.schulformen = edSchulformen->text();
  s.bundesland = cbBundesland->currentText();
  for (int r = 0; r < sgSchuldaten->rowCount(); ++r) {
    if (r == rowStufeVon)
      s.StufeVon = Stufe(CellText(sgSchuldaten, r), 1);
    else if (r == rowStufeBis)
      s.StufeBis = Stufe(CellText(sgSchuldaten, r), 13);
    else
      s.*(kSchulZeilen[r].field) = CellText(sgSchuldaten, r);
  }

  // The program-wide values as they were, for a failed save.
  const QList<BoolSetting> bools = BoolSettings();
  const QList<TextSetting> texts = TextSettings();
  QList<bool> oldBools;
  QStringList oldTexts;
  for (const BoolSetting& b : bools) oldBools << *b.value;
  for (const TextSetting& t : texts) oldTexts << *t.value;

  if (cbNotenformat->currentIndex() >= 0) FNotenformat = cbNotenformat->currentIndex();  // else the stored one stays
  for (const BoolSetting& b : bools) *b.value = b.box->isChecked();
  for (const TextSetting& t : texts) *t.value = t.box->currentText();
  klNotensammlung->Notenformat = FNotenformat;
  klNotensammlung->NotenAlsText = FNotenAlsText;
  klNotensammlung->DNotenAlsText = FDNotenAlsText;

  TKLOptions& o = *klOptions;
  const TKLOptions::Schreibrunde runde(o);
  db::Connection& connection = dmData->DBConnection;
  // Said once, by the caller, with the reason; a file another program took away by the data module.
  const db::LostFileToHandler still(connection);
  const quint64 fehlerVorher = connection.errorCount();
  const bool own = !connection.inTransaction();
  bool ok = !own || connection.begin();
  ok = ok && SchuldatenSaveDB() &&
       o.WriteDBTXT(QStringLiteral("Schule"), QStringLiteral("Bemerkungen"), eBemerkungen->toPlainText()) &&
       o.WriteDBInteger(kNoten, QStringLiteral("NotenFormat"), FNotenformat);
  for (const BoolSetting& b : bools) ok = ok && o.WriteDBBool(b.kategorie, b.name, *b.value);
  for (const TextSetting& t : texts) ok = ok && o.WriteDBString(kNoten, t.name, *t.value);
  if (own) {
    if (ok) ok = connection.commit();
    if (!ok && connection.inTransaction()) connection.rollback();
  }
  if (ok) {
    FChanged = false;
    return true;
  }

  for (int i = 0; i < bools.size(); ++i) *bools.at(i).value = oldBools.at(i);
  for (int i = 0; i < texts.size(); ++i) *texts.at(i).value = oldTexts.at(i);
  if (klProg) klProg->HideWaitInfo();
  Busy(false);
  const QString grund = connection.errorCount() != fehlerVorher && !connection.fileLost() ? connection.fileProblem()
                                                                                       : QString();
  // The school record keeps what the file holds, the window what was typed.
  FSchuleGespeichert->nach(*klSchule);
  // Another program took the file over: the typing stays to be copied, or goes.
  if (Schreibgeschuetzt()) {
    SchreibschutzNachtragen(this);
    if (EingabenVerwerfen(grund)) reject();
    return false;
  }
  // The caller says it once, with the disk's or folder's reason; closing the file does not say it again.
  if (!grund.isEmpty()) dmData->ProblemGesagt(grund);
  FSpeicherFehler = !grund.isEmpty() ? grund
                    : connection.errorCount() != fehlerVorher && !connection.fileLost()
                        ? DatenbankFehlerText(connection)
                        : QStringLiteral("Die Datei hat die Änderungen nicht angenommen.");
  return false;
}

// ---- change handlers and cell checks

void TfrmOptions::cbSchuljahrChange() {
  if (!FLoading) LoadTermine();
}

void TfrmOptions::edDatZeugnisausgabeChange() {
  ShowWochentag();
  SetChanged();
}

void TfrmOptions::cbBundeslandChange() {
  lbLand->setText(BundeslandName(cbBundesland->currentText()));
  SetChanged();
}

TEingabe TfrmOptions::TerminPruefung(int ARow, const QString& AText) const {
  const QString feld = QString::fromUtf8(kTerminZeilen[ARow]);
  if (ARow == rowUnterrichtsbeginn) return EingabeDatum(AText, feld);
  return EingabeDatum(AText, feld, TDatumArt::Schuljahrestermin, cbSchuljahr->currentText());
}

TEingabe TfrmOptions::SchulPruefung(int ARow, const QString& AText) const {
  const QString feld = QString::fromUtf8(kSchulZeilen[ARow].label);
  if (ARow == rowStufeVon || ARow == rowStufeBis) return EingabeStufe(AText, feld);
  if (kSchulZeilen[ARow].field == &TKLSchule::email) return EingabeEMail(AText, feld);
  return {};
}

bool TfrmOptions::Refused(const TEingabe& AEingabe) {
  if (!AEingabe.fehler()) return false;
  if (!FCheckingDate) {
    FCheckingDate = true;
    EingabeAnnehmen(AEingabe);
    FCheckingDate = false;
  }
  return true;
}

void TfrmOptions::EditAgain(QTableWidget* AGrid, int ARow) {
  // The cell keeps what was typed and is edited again.
  AGrid->setCurrentCell(ARow, 1);
  QTimer::singleShot(0, AGrid, [AGrid, ARow] {
    if (QTableWidgetItem* item = AGrid->item(ARow, 1)) AGrid->editItem(item);
  });
}

void TfrmOptions::sgDatenCellValidate(int ARow, int ACol) {
  if (FLoading || ACol != 1) return;
  FChanged = true;
  if (ARow > rowUnterrichtsbeginn) return;
  const QString text = CellText(sgDaten, ARow).trimmed();
  if (text.isEmpty()) return;
  const TEingabe eingabe = TerminPruefung(ARow, text);
  if (Refused(eingabe)) return EditAgain(sgDaten, ARow);
  SetCellText(sgDaten, ARow, DateText(eingabe.wert.toDate()));
}

bool TfrmOptions::CheckDateText(const QString& AText) {
  return !Refused(EingabeDatum(AText, QStringLiteral("Zeugnisausgabe")));
}

void TfrmOptions::edDatZeugnisausgabeExit() {
  if (FCheckingDate || CheckDateText(edDatZeugnisausgabe->text())) return;
  pgcOptions->setCurrentWidget(tbsSchuljahr);
  edDatZeugnisausgabe->setFocus();
}

bool TfrmOptions::DatesValid() {
  // Every value by its kind: refusals keep the window open at the field, unusual values are asked.
  const auto zeige = [this](QWidget* APage, QWidget* AControl, int ARow = -1) {
    pgcOptions->setCurrentWidget(APage);
    AControl->setFocus();
    if (auto* grid = qobject_cast<QTableWidget*>(AControl)) grid->setCurrentCell(ARow, 1);
    return false;
  };
  if (!EingabeAnnehmen(EingabeDatum(edDatZeugnisausgabe->text(), QStringLiteral("Zeugnisausgabe"),
                                    TDatumArt::Schuljahrestermin, cbSchuljahr->currentText())))
    return zeige(tbsSchuljahr, edDatZeugnisausgabe);
  for (int r = rowKonferenz; r <= rowUnterrichtsbeginn; ++r)
    if (!EingabeAnnehmen(TerminPruefung(r, CellText(sgDaten, r)))) return zeige(tbsSchuljahr, sgDaten, r);
  const auto datum = [this](int ARow) { return TerminPruefung(ARow, CellText(sgDaten, ARow)).wert.toDate(); };
  if (!EingabeAnnehmen(EingabeZeitraum(datum(rowErsterSchultag), QString::fromUtf8(kTerminZeilen[rowErsterSchultag]),
                                       datum(rowLetzterSchultag), QString::fromUtf8(kTerminZeilen[rowLetzterSchultag]))))
    return zeige(tbsSchuljahr, sgDaten, rowLetzterSchultag);
  for (int r = 0; r < sgSchuldaten->rowCount(); ++r)
    if (!EingabeAnnehmen(SchulPruefung(r, CellText(sgSchuldaten, r)))) return zeige(tbsSchule, sgSchuldaten, r);
  if (!EingabeAnnehmen(EingabeStufen(Stufe(CellText(sgSchuldaten, rowStufeVon), 1), Stufe(CellText(sgSchuldaten, rowStufeBis), 13))))
    return zeige(tbsSchule, sgSchuldaten, rowStufeVon);
  return true;
}

void TfrmOptions::sgSchuldatenCellValidate(int ARow, int ACol) {
  if (FLoading || ACol != 1) return;
  FChanged = true;
  const QString text = CellText(sgSchuldaten, ARow).trimmed();
  if ((ARow == rowStufeVon || ARow == rowStufeBis) && text.isEmpty())
    SetCellText(sgSchuldaten, ARow, QString::number(ARow == rowStufeVon ? 1 : 13));
  else if (Refused(SchulPruefung(ARow, text)))
    EditAgain(sgSchuldaten, ARow);
}

bool TfrmOptions::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == edSchulformen && AEvent->type() == QEvent::MouseButtonRelease) {
    btAuswahlSchulformClick();
    return true;
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

// ---- lists and print

void TfrmOptions::btSchulformenClick(const QString& AKategorie, const QString& ATitel) {
  if (FileOpen()) klOptions->DLGAuswahldatenEdit(AKategorie, ATitel);
}

void TfrmOptions::btAuswahlSchulformClick() {
  if (!FileOpen()) return;
  const QString answer = klOptions->DLGAuswahldatenToString(QStringLiteral("SCHULFORM"), edSchulformen->text(), true);
  const QString vorher = edSchulformen->text().section(QLatin1Char(','), 0, 0).trimmed();
  edSchulformen->setText(answer == QLatin1String("{EMPTY}") ? klSchule->schulformen : answer);
  // Another school form brings its year levels along.
  int von = 0, bis = 0;
  if (edSchulformen->text().section(QLatin1Char(','), 0, 0).trimmed() != vorher &&
      SchulformStufen(edSchulformen->text(), cbBundesland->currentText(), von, bis)) {
    SetCellText(sgSchuldaten, rowStufeVon, QString::number(von));
    SetCellText(sgSchuldaten, rowStufeBis, QString::number(bis));
  }
  FChanged = true;
}

void TfrmOptions::btPrintEinstellungenClick() {
  if (FChanged && !SaveOptions()) {
    // Printed are the stored values: nothing before the typing is in; it stays in the window.
    if (!FSpeicherFehler.isEmpty())
      ui::showWarning(QStringLiteral("Die Einstellungen konnten nicht gespeichert werden: ") + FSpeicherFehler +
                      QStringLiteral("\n\nIhre Eingaben bleiben im Fenster; gedruckt wird nach dem Speichern."));
    return;
  }
  klOptions->AuswahldatenPrint(QString());
}

// ---- passwords

void TfrmOptions::Protokoll(const QString& AText) {
  if (klOptions) klOptions->WriteProtokoll(AText);
}

void TfrmOptions::btPWAdminChangeClick() {
  const QString kennwort =
      klProg->KennwortChange(QFileInfo(klProg->AFileName).fileName(), QStringLiteral("Administratorkennwort"));
  if (!kennwort.isEmpty() && FileOpen()) {
    // Only the salted hash is kept, in the file and in memory.
    const QString hash = sys::hashPassword(kennwort);
    if (hash.isEmpty()) {
      ui::showWarning(QStringLiteral("Das Administratorkennwort konnte nicht gespeichert werden."));
    } else if (klOptions->WriteDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"), hash)) {
      klProg->PWAdmin = hash;
      ui::showMessage(QStringLiteral("Administratorkennwort wurde geändert."));
      Protokoll(QStringLiteral("Administratorkennwort geändert"));
    }
  }
  btEDPWAdminDelete->setEnabled(!klProg->PWAdmin.isEmpty());
}

void TfrmOptions::btEDPWAdminDeleteClick() {
  if (!FileOpen()) return;
  if (klOptions->WriteDBString(QStringLiteral("DATEI"), QStringLiteral("PWAdmin"), QString())) {
    klProg->PWAdmin.clear();
    ui::showMessage(QStringLiteral("Administratorkennwort wurde entfernt."));
    Protokoll(QStringLiteral("Administratorkennwort gelöscht"));
  }
  btEDPWAdminDelete->setEnabled(!klProg->PWAdmin.isEmpty());
}

bool TfrmOptions::ChangeFileKey(const QString& AKennwort, const QString& AMeldung, const QString& AProtokoll) {
  // The file is re-encrypted into a new file that replaces the old one only once it opens with the new
  // key; the program's password follows only then.
  if (ChangeSQLiteFilePassword(dmData->DBConnection, AKennwort)) {
    klProg->Password = AKennwort;
    ui::showMessage(AMeldung);
    Protokoll(AProtokoll);
    return true;
  }
  // The routine has said what went wrong; a file that could not be reopened is closed for the program too.
  if (!dmData->DBConnection.isOpen()) {
    dmData->DBClose();
    klProg->DBOpen = false;
  }
  return false;
}

void TfrmOptions::btPWDBChangeClick() {
  if (!FileOpen() || AnderesProgrammBenutzt(QStringLiteral("Das Dateikennwort kann nicht geändert werden."),
                                             QStringLiteral("Kennwort trotzdem ändern"))) return;
  const QString kennwort = klProg->KennwortChange(QFileInfo(klProg->AFileName).fileName(), QStringLiteral("Dateikennwort"));
  if (kennwort.isEmpty() || kennwort == klProg->Password) return;
  // A changed file is closed and opened again by the user with the new password. One whose change
  // failed stays open with the old one, as its message says.
  if (!ChangeFileKey(kennwort, QStringLiteral("Dateikennwort wurde geändert."), QStringLiteral("Dateikennwort geändert")))
    return;
  dmData->DBClose();
  reject();
}

void TfrmOptions::btPWDBDeleteClick() {
  if (!FileOpen() || AnderesProgrammBenutzt(QStringLiteral("Das Dateikennwort kann nicht entfernt werden."),
                                             QStringLiteral("Kennwort trotzdem entfernen"))) return;
  ChangeFileKey(QString(), QStringLiteral("Dateikennwort wurde entfernt."), QStringLiteral("Dateikennwort gelöscht"));
  reject();
}

// ---- data folder, backup and restore

void TfrmOptions::btDataDirOpenClick() {
  if (klProg && klProg->CheckPWAdmin()) klProg->StartURL(klProg->DataDir());
}

void TfrmOptions::btBackupClick() {
  if (!FileOpen()) return;
  dmData->DBBackup();
  CloseWhenFileClosed();
}

void TfrmOptions::btBackupDirSelectClick() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Standard-Sicherungsordner festlegen");
  dlg.directory = klProg->BackupDirVorschlag();
  const QString dir = ui::prompter().existingDirectory(dlg);
  if (!dir.isEmpty()) klProg->SetBackupDir(dir);
}

void TfrmOptions::btDataRestoreClick() {
  if (!FileOpen()) return;
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("KLW Sicherungsdatei auswählen");
  dlg.directory = klProg->BackupDirVorschlag();
  dlg.filter = QStringLiteral("KLW Kladde (*.klwkd)");
  const QString backup = ui::prompter().openFileName(dlg);
  if (backup.isEmpty() || !QFileInfo(backup).isFile()) return;

  DatenWiederherstellen(backup);
  if (CloseWhenFileClosed()) return;
  // The window shows the file that is open now.
  lbDateiname->setText(QDir::toNativeSeparators(klProg->AFileName));
  LoadOptions();
  FChanged = false;
}

bool DatenWiederherstellen(const QString& ABackup, bool AFragen) {
  const QString current = klProg->AFileName;
  const QString password = klProg->Password;
  const QString tun = QStringLiteral("Trotzdem wiederherstellen");
  QString leser;
  if (AnderesProgrammBenutzt(kNichtWiederhergestellt, tun, &leser) || OrdnerNichtErreichbar(current)) return false;
  // The data file's folder, opened once: every step below (copy, keep, replace, put back) happens in it,
  // and none once its name leads elsewhere (a colleague may rename folders in a shared one).
  sys::HeldFolder ordner(QFileInfo(current).absolutePath());
  if (!ordner.ok()) {
    ui::showWarning(kNichtWiederhergestellt + QStringLiteral("\n\n") + ordner.error(current));
    return false;
  }
  const QString name = QFileInfo(current).fileName();
  // The mark of use stays this program's while the file is closed and replaced.
  sys::UseLock sperre;
  sperre.take(current);

  // The backup is copied and checked before the data file is touched: a copy that fails or does not
  // open leaves the data file open as it was.
  Sicherungskopie kopie = CopyBackup(ABackup, current, ordner, password);
  if (!kopie.fehler.isEmpty()) {
    kopie.kopie.reset();
    ui::showMessage(kNichtWiederhergestellt + QStringLiteral("\n\n") + kopie.fehler);
    return false;
  }
  if (AFragen && !WiederherstellenBestaetigt(ABackup, current)) return false;
  // Who opened the file while the copy was made or the question was up is named now.
  if (AnderesProgrammBenutzt(kNichtWiederhergestellt, tun, &leser)) return false;

  dmData->DBClose();
  // The old file is kept under its own name first; then the restored one takes the data file's name in
  // one rename, so the name holds a whole file at every moment, even if the program is killed.
  const bool existed = ordner.exists(name);
  QString old, versucht;
  int fehler = 0;
  // Where the disk takes no second name (FAT and exFAT sticks) the old file is copied whole: a long
  // step with its wait box, as every copy of the data file.
  if (existed) sys::runLongStep(kWiederherstellenWarten, [&] { old = KeepOldFile(current, ordner, versucht, fehler); });
  QString grund;
  const bool behalten = !existed || !old.isEmpty();
  const bool restored = behalten && kopie.kopie->commit();
  if (!behalten) {
    // The data file was not touched; a copy begun under the kept name may be left where the disk went.
    grund = QStringLiteral("Die bisherige Datei konnte nicht als \"%1\" aufbewahrt werden.")
                .arg(QFileInfo(versucht).fileName()) +
            (fehler ? QStringLiteral(" ") + sys::chosenFolderText(versucht, fehler, {}) : QString()) +
            QStringLiteral("\n\nDie Datendatei ist unverändert.") +
            // A folder swapped before the step got nothing under the name.
            (fehler == ELOOP ? QString()
                             : QStringLiteral(" Liegt neben ihr eine Datei \"%1\", ist sie eine unvollständige Kopie und "
                                              "kann gelöscht werden.")
                                   .arg(QFileInfo(versucht).fileName()));
  } else if (!restored) {
    grund = kopie.kopie->error();
  }
  kopie.kopie.reset();
  // Opened by its name: only while that still leads to the folder the file was put into.
  if (restored && ordner.stillNamed()) dmData->DBOpen(kopie.kennwort);
  if (restored && klProg->DBOpen) {
    // Logged in the file that is open from now on; the kept old file stays as it was.
    TfrmOptions::Protokoll(QStringLiteral("Datei-Wiederherstellung gestartet"));
    ui::showMessage(old.isEmpty() ? QStringLiteral("Wiederherstellung ausgeführt")
                                  : QStringLiteral("Wiederherstellung ausgeführt\n\nDie bisherige Datei ist aufbewahrt "
                                                   "unter:\n%1")
                                        .arg(QDir::toNativeSeparators(old)));
  } else {
    // The restored file did not open fully (its own messages said why), or it never took the name:
    // the old file goes back under the data file's name and opens again.
    bool back = true;
    QString zurueck;
    if (!restored && !old.isEmpty())
      back = ordner.removeKept(QFileInfo(old).fileName(), name);  // the data file was never replaced
    else if (restored)
      back = !old.isEmpty() && ordner.replace(QFileInfo(old).fileName(), name, &zurueck);
    // A data file out of reach now (the stick pulled meanwhile) is opened again by the user once it is
    // back: an open now would only say the same again. Nor is one whose folder's name a colleague gave
    // to another folder or a link meanwhile: the file stays in the folder renamed.
    const bool vertauscht = QFileInfo::exists(QFileInfo(current).absolutePath()) && !ordner.stillNamed();
    const bool erreichbar = QFileInfo::exists(current) && !vertauscht;
    if (grund.isEmpty()) grund = zurueck;
    if (grund.isEmpty() && vertauscht) grund = ordner.error(current);
    ui::showMessage((back ? kNichtWiederhergestellt
                          : kNichtWiederhergestellt + QStringLiteral("\n\nDie bisherige Datei liegt unter \"%1\".")
                                                          .arg(QFileInfo(old.isEmpty() ? current : old).fileName())) +
                    (grund.isEmpty() ? QString() : QStringLiteral("\n\n") + grund) +
                    (back && !erreichbar && !vertauscht ? QStringLiteral("\n\nBitte öffnen Sie die Datendatei wieder, sobald ihr "
                                                          "Datenträger wieder erreichbar ist.")
                                         : QString()));
    if (back && erreichbar) dmData->DBOpen(password);
    return false;
  }
  return true;
}
