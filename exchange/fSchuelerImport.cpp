/*
 * Runs the pupil import window in two pages. On the start page a source format and file are
 * chosen; a reader picked by the file's kind fills a staging table. On the preview page that table
 * is filtered and marked, and the marked rows are taken over into the stored pupils. The flags
 * FRunning, FMStop, FCloseAfterRun and FClosedByButton are shared by the reading and take-over
 * steps and the close paths, so that a close during a run only stops it and the window closes once
 * the run ends. Staging is removed when execute ends and again in the destructor.
 */
#include "exchange/fSchuelerImport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "core/KLSystem.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "exchange/KLSchuelerImportUebernahme.h"
#include "exchange/fBericht.h"
#include "exchange/fSchuelerAbgang.h"
#include "exchange/fSchuelerImportTabelle.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/db/TableModel.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchule.h"

namespace {

// The settings category under which execute reads and writes the keys ImportFormat_S and
// ImportOrdner_S.
const QString kKategorie = QStringLiteral("PROGRAMM");

// One entry of the format list: text fills cbDatenformat, and hinweis is the explanation
// ShowStatus shows in lbHinweis.
struct Quelle {
  const char* text;
  const char* hinweis;
};

// The array index is the combo index: ShowStatus indexes this array with cbDatenformat's current
// index, and fmtDBF, fmtDaNiS and fmtKLWKD are compared with that index, so the order must match
// those constants.
const Quelle kQuellen[] = {
    {"KLW Datenaustauschdatei (*.klwdat; *.vx7dat)",
     "Übernahme von Schülerdaten, die aus einem anderen KLW Programm exportiert wurden."},
    {"XML-Datendatei (*.xml)",
     "Übernahme von Schülerdaten aus Datendateien im XML-Format.\rHinweise zum Dateiformat finden Sie in der Anleitung."},
    {"CSV/TXT-Datendatei, Excel-Tabelle (*.csv; *.txt; *.xlsx; *.xls)",
     "Übernahme von Schülerdaten aus Textdateien im CSV/TXT-Format und aus Excel-Tabellen (.xlsx, .xls).\rHinweise "
     "zum Dateiformat finden Sie in der Anleitung."},
    {"dBase IV-Datendatei (*.dbf)",
     "Übernahme von Schülerdaten aus Datendateien im DBF-Format.\rHinweise zum Dateiformat finden Sie in der Anleitung."},
    {"SQLite-Datei (*.db; *.sqlite)",
     "Übernahme von Schülerdaten aus Datenbanken im SQLite-Format.\rHinweise zum Dateiformat finden Sie in der "
     "Anleitung."},
    {"KLW Kladdedatei (*.klwkd)", "Übernahme von Schülerdaten aus einer anderen KLW Kladdedatei."},
    {"DaNiS (MySQL-Server)", "Übernahme von Schülerdaten aus Schülerverwaltung DaNiS."},
};

// Six file filters, separated by ";;", in the order of the first six sources.
// btImportFileSelectClick moves the entry at the format index to the front, so the order must
// follow kQuellen; DaNiS needs no entry because it never opens a file dialog.
const QString kDateiFilter = QStringLiteral(
    "KLW Datenaustauschdatei (*.klwdat *.vx7dat);;XML-Datendatei (*.xml);;CSV/TXT-Datendatei, Excel-Tabelle (*.txt *.csv *.xlsx *.xls);;"
    "dBase IV-Datei (*.dbf);;SQLite-Datei (*.db *.sqlite);;KLW Kladde (*.klwkd)");

// Passes every prompt on and counts the messages, so the window knows whether a reader has already
// told the user why it staged nothing.
class ZaehlenderPrompter : public ui::Prompter {
 public:
  // Installs itself as the global prompter and keeps the one before, which the destructor puts
  // back; an instance must live in a scope so the previous prompter returns in order.
  ZaehlenderPrompter() : FVorher(&ui::prompter()) { ui::setPrompter(this); }
  ~ZaehlenderPrompter() override { ui::setPrompter(FVorher); }
  // Counts only taskDialog and messageBox calls; file dialogs, text prompts and wait notices pass
  // through uncounted.
  int Meldungen = 0;

  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& d) override {
    ++Meldungen;
    return FVorher->taskDialog(d);
  }
  int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons, int def) override {
    ++Meldungen;
    return FVorher->messageBox(text, title, icon, buttons, def);
  }
  // Everything else is handed on unchanged to the previous prompter.
  bool textPrompt(const ui::TextPrompt& p, QString& v) override { return FVorher->textPrompt(p, v); }
  QString openFileName(const ui::FileDialog& d) override { return FVorher->openFileName(d); }
  QStringList openFileNames(const ui::FileDialog& d) override { return FVorher->openFileNames(d); }
  QString saveFileName(const ui::FileDialog& d) override { return FVorher->saveFileName(d); }
  QString existingDirectory(const ui::FileDialog& d) override { return FVorher->existingDirectory(d); }
  int runModal(QDialog& d) override { return FVorher->runModal(d); }
  void showModeless(QWidget& w) override { FVorher->showModeless(w); }
  void showWait(const QString& t) override { FVorher->showWait(t); }
  void hideWait() override { FVorher->hideWait(); }
  bool waitShown() const override { return FVorher->waitShown(); }
  void setBusyCursor(bool b) override { FVorher->setBusyCursor(b); }
  bool busyCursorShown() const override { return FVorher->busyCursorShown(); }
  void beep() override { FVorher->beep(); }

 private:
  // The prompter that was active before construction; every call goes on to it, and the destructor
  // restores it.
  ui::Prompter* FVorher;
};

// An empty filter combo; FillFilterBox gives it "<Alle>" and the distinct values of its column.
QComboBox* filterBox(const QString& AName, const QString& AHint, QWidget* AParent) {
  auto* box = new QComboBox(AParent);
  box->setObjectName(AName);
  box->setToolTip(AHint);
  box->setMinimumWidth(90);
  return box;
}

// The note of a row on one line; its tooltip and the label under the grid give it whole.
db::TableModel::Column hinweisSpalte() {
  // Line breaks in the note become " · " so the note fits one cell, e.g. "a\nb" shows as "a · b".
  db::TableModel::Column c(QStringLiteral("Hinweis"), QStringLiteral("Hinweis"), db::TableModel::Kind::Text,
                           [](const db::Dataset& d, int row) {
                             return d.valueAt(row, d.fieldIndex(QStringLiteral("Hinweis")))
                                 .toString()
                                 .replace(QLatin1Char('\n'), QStringLiteral(" · "));
                           });
  c.toolTip = true;
  return c;
}

// Shared by the name tooltip and the SymbolDelegate label, so the tooltip and the drawn mark read
// the same.
const QString kUebernommen = QStringLiteral("✓ übernommen");

// Joins the two fields with ", ", e.g. Name "Meier" and Vorname "Anna" give "Meier, Anna".
QString nameVorname(const db::Dataset& d, int row) {
  return d.valueAt(row, d.fieldIndex(QStringLiteral("Name"))).toString() + QStringLiteral(", ") +
         d.valueAt(row, d.fieldIndex(QStringLiteral("Vorname"))).toString();
}

// A long name is cut short in its cell, so the tooltip holds it whole, with the mark of a row taken
// over (which the cell draws at its right end, see dbgDaten's delegate).
db::TableModel::Column nameSpalte() {
  db::TableModel::Column c(QStringLiteral("Name"), QStringLiteral("Name, Vorname"), db::TableModel::Kind::Text, nameVorname);
  c.toolTipText = [](const db::Dataset& d, int row) {
    // MImport is the flag of a row already taken over; only then does the tooltip get the second
    // line.
    const bool uebernommen = db::boolOf(d.valueAt(row, d.fieldIndex(QStringLiteral("MImport"))));
    return nameVorname(d, row) + (uebernommen ? QStringLiteral("\n") + kUebernommen : QString());
  };
  return c;
}

}  // namespace

TfrmSchuelerImport::TfrmSchuelerImport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSchuelerImport"));
  // ShowStatus later replaces this title with the same name after a leading space.
  setWindowTitle(KLProgName());
  resize(760, 560);

  auto* haupt = new QVBoxLayout(this);
  haupt->addWidget(ui::newTitleStrip(QStringLiteral("Datenimport - Schülerdaten"), this));
  lbDateiname = new QLabel(this);
  lbDateiname->setObjectName(QStringLiteral("lbDateiname"));
  haupt->addWidget(lbDateiname);
  // Holds two pages, tsStart and tsVorschau; execute always starts on tsStart, and ShowPreview
  // switches to tsVorschau.
  pcMain = new QStackedWidget(this);
  haupt->addWidget(pcMain, 1);

  // Start page
  tsStart = new QWidget(pcMain);
  tsStart->setObjectName(QStringLiteral("tsStart"));
  auto* start = new QGridLayout(tsStart);
  auto* anleitung = new QPlainTextEdit(tsStart);
  anleitung->setObjectName(QStringLiteral("meAnleitung"));
  anleitung->setReadOnly(true);
  anleitung->setPlainText(QStringLiteral(
      "1. Schritt:  Abgänger aussortieren\n"
      "Schüler, die die Schule verlassen haben, werden nicht gelöscht, sondern als Abgänger gekennzeichnet "
      "(Klasse \"<AB>\"). Das sollte immer vor dem Import neuer Schüler geschehen, damit sich die Abgänger nicht "
      "mit den aufrückenden Klassen mischen.\n\n"
      "2. Schritt:  Neue Schüler importieren\n"
      "Wählen Sie das Datenformat und danach die Datei aus. Die Daten erscheinen zuerst in einer Vorschau; "
      "dort markieren Sie die Schüler, die übernommen werden sollen."));
  start->addWidget(anleitung, 0, 0, 1, 3);
  btAbgang = ui::newButton(QStringLiteral(" Abgänger"), QStringLiteral("btAbgang"), tsStart);
  start->addWidget(btAbgang, 1, 0);
  cbDatenformat = new QComboBox(tsStart);
  cbDatenformat->setObjectName(QStringLiteral("cbDatenformat"));
  // Added in kQuellen order, so a combo index is an index into kQuellen and matches the fmt
  // constants.
  for (const Quelle& q : kQuellen) cbDatenformat->addItem(QString::fromUtf8(q.text));
  start->addWidget(new QLabel(QStringLiteral("Datenformat:"), tsStart), 2, 0);
  start->addWidget(cbDatenformat, 2, 1, 1, 2);
  lbHinweis = new QLabel(tsStart);
  lbHinweis->setObjectName(QStringLiteral("lbHinweis"));
  lbHinweis->setWordWrap(true);
  start->addWidget(lbHinweis, 3, 0, 1, 3);
  lbZeichensatz = new QLabel(QStringLiteral("Zeichensatz"), tsStart);
  cbZeichensatzDBF = new QComboBox(tsStart);
  cbZeichensatzDBF->setObjectName(QStringLiteral("cbZeichensatzDBF"));
  // In the order of TDbfZeichensatz; a chosen table preselects what its header names.
  cbZeichensatzDBF->addItems({QStringLiteral("OEM"), QStringLiteral("ANSI"), QStringLiteral("UTF-8")});
  cbZeichensatzDBF->setToolTip(QStringLiteral(
      "Zeichensatz dBase-Datei:\r\n\r\nÄndern Sie diese Einstellung, wenn deutsche Umlaute falsch dargestellt werden."));
  start->addWidget(lbZeichensatz, 4, 0);
  start->addWidget(cbZeichensatzDBF, 4, 1);
  btImportFileSelect = ui::newButton(QStringLiteral(" Datei auswählen"), QStringLiteral("btImportFileSelect"), tsStart);
  start->addWidget(btImportFileSelect, 5, 0);
  lbZaehler = new QLabel(tsStart);
  lbZaehler->setObjectName(QStringLiteral("lbZaehler"));
  start->addWidget(lbZaehler, 5, 1);
  lbWarnung = new QLabel(QStringLiteral("Bitte vor jedem Datenimport Datensicherung anlegen."), tsStart);
  lbWarnung->setObjectName(QStringLiteral("lbWarnung"));
  start->addWidget(lbWarnung, 6, 0, 1, 3);
  pcMain->addWidget(tsStart);

  // Preview page
  tsVorschau = new QWidget(pcMain);
  tsVorschau->setObjectName(QStringLiteral("tsVorschau"));
  auto* vorschau = new QVBoxLayout(tsVorschau);
  auto* filter = new QHBoxLayout;
  lbRecordCount = new QLabel(tsVorschau);
  lbRecordCount->setObjectName(QStringLiteral("lbRecordCount"));
  lbRecordCount->setToolTip(QStringLiteral("Anzahl Datensätze"));
  filter->addWidget(lbRecordCount);
  filter->addStretch(1);
  filter->addWidget(new QLabel(QStringLiteral("Geschlecht / Schulform / Stufe / Klasse"), tsVorschau));
  cbGeschlecht = filterBox(QStringLiteral("cbGeschlecht"), QStringLiteral("Geschlecht"), tsVorschau);
  cbSchulform = filterBox(QStringLiteral("cbSchulform"), QStringLiteral("Schulform"), tsVorschau);
  cbStufe = filterBox(QStringLiteral("cbStufe"), QStringLiteral("Jahrgangsstufe"), tsVorschau);
  cbKlasse = filterBox(QStringLiteral("cbKlasse"), QStringLiteral("Klasse"), tsVorschau);
  for (QComboBox* box : {cbGeschlecht, cbSchulform, cbStufe, cbKlasse}) {
    filter->addWidget(box);
    // All four boxes run the same handler, which reads all four, so any change applies the
    // combined filter. activated fires only on a user's choice, so FillFilterBox resetting the
    // boxes does not refilter.
    connect(box, &QComboBox::activated, this, &TfrmSchuelerImport::cbKlasseChange);
  }
  vorschau->addLayout(filter);
  dbgDaten = new QTableView(tsVorschau);
  dbgDaten->setObjectName(QStringLiteral("dbgDaten"));
  dbgDaten->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbgDaten->setSelectionMode(QAbstractItemView::SingleSelection);
  dbgDaten->verticalHeader()->hide();
  vorschau->addWidget(dbgDaten, 1);
  lbHinweisZeile = new QLabel(tsVorschau);
  lbHinweisZeile->setObjectName(QStringLiteral("lbHinweisZeile"));
  lbHinweisZeile->setWordWrap(true);
  lbHinweisZeile->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // At least one text line high, so an empty note still takes room.
  lbHinweisZeile->setMinimumHeight(lbHinweisZeile->fontMetrics().lineSpacing());
  vorschau->addWidget(lbHinweisZeile);
  btMarkAll = ui::newButton(QStringLiteral("Alle"), QStringLiteral("btMarkAll"), tsVorschau);
  btMarkAll->setToolTip(QStringLiteral("Alle Einträge markieren"));
  btMarkNone = ui::newButton(QStringLiteral("Kein"), QStringLiteral("btMarkNone"), tsVorschau);
  btMarkNone->setToolTip(QStringLiteral("Alle Markierungen entfernen"));
  btImportAlle = ui::newButton(QStringLiteral(" Alle markierten Schüler übernehmen"), QStringLiteral("btImportAlle"), tsVorschau);
  btImportAlle->setToolTip(QStringLiteral("Alle markierten Einträge übernehmen (Spalte M angekreuzt)"));
  btImportEinzel = ui::newButton(QStringLiteral(" Einzelschüler übernehmen"), QStringLiteral("btImportEinzel"), tsVorschau);
  auto* knoepfe = new QHBoxLayout;
  knoepfe->addWidget(btMarkAll);
  knoepfe->addWidget(btMarkNone);
  knoepfe->addStretch(1);
  knoepfe->addWidget(btImportEinzel);
  knoepfe->addWidget(btImportAlle);
  // Tab goes from left to right, as the buttons stand.
  QWidget::setTabOrder(btImportEinzel, btImportAlle);
  vorschau->addLayout(knoepfe);
  pcMain->addWidget(tsVorschau);

  btClose = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btClose"), this);
  // The count of the rows taken over stands in the free room beside "Schließen": appearing there, it
  // neither widens the window nor moves a button.
  lbImportAnzahl = new QLabel(this);
  lbImportAnzahl->setObjectName(QStringLiteral("lbImportAnzahl"));
  auto* unten = ui::buttonRow({btClose});
  // Inserted at position 0, the count stands left of the close button.
  unten->insertWidget(0, lbImportAnzahl);
  haupt->addLayout(unten);

  // The column order sets the view indices used below: 0 M, 1 MImport, 2 name, 3 birthday, 4
  // gender, 5 class, 6 note. A reorder must also update the hidden column, the delegate and the
  // widths.
  FModel = new db::TableModel(
      &Staging.Table(),
      {{QStringLiteral("M"), QStringLiteral("M"), db::TableModel::Kind::Check},
       {QStringLiteral("MImport"), QStringLiteral("MImport"), db::TableModel::Kind::Check},
       nameSpalte(),
       {QStringLiteral("Geburtsdatum"), QStringLiteral("Geburtstag")},
       // What a new pupil gets: an empty gender is stored as the default, which the note says.
       {QStringLiteral("Geschlecht"), QStringLiteral("G"), db::TableModel::Kind::Text,
        [](const db::Dataset& d, int row) {
          const QString g = d.valueAt(row, d.fieldIndex(QStringLiteral("Geschlecht"))).toString();
          // A blank or all-space gender, e.g. "" or " ", shows as "M".
          return g.trimmed().isEmpty() ? QStringLiteral("M") : g;
        }},
       {QStringLiteral("Klasse"), QStringLiteral("Klasse")},
       hinweisSpalte()},
      this);
  dbgDaten->setModel(FModel);
  FModel->followSelection(dbgDaten->selectionModel());
  // MImport is not shown as a column; it reaches the user through the mark drawn on the name and
  // its tooltip.
  dbgDaten->setColumnHidden(1, true);
  dbgDaten->setColumnWidth(0, 27);
  // Rows already taken over say so at the right end of the name, whole however long the name is; every
  // cell keeps to one line (a wrapped line would fall below the row) and is cut short with "…".
  dbgDaten->setWordWrap(false);
  auto* uebernommen = new ui::SymbolDelegate(dbgDaten);
  uebernommen->addLabel(kUebernommen, 1, Qt::AlignRight);
  dbgDaten->setItemDelegateForColumn(2, uebernommen);
  // Every column can be resized; the note takes the room the others leave and stands in full under
  // the grid.
  dbgDaten->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  dbgDaten->horizontalHeader()->setStretchLastSection(true);
  // Pixel widths for name, birthday, gender and class; column 0 is set above, and the last column,
  // the note, stretches.
  for (const auto& [spalte, breite] : {std::pair{2, 190}, std::pair{3, 85}, std::pair{4, 35}, std::pair{5, 60}})
    dbgDaten->setColumnWidth(spalte, breite);
  connect(FModel, &db::TableModel::currentRowChanged, this, &TfrmSchuelerImport::ShowHinweis);
  connect(FModel, &QAbstractItemModel::modelReset, this, &TfrmSchuelerImport::ShowHinweis);
  // Any edit in the grid, such as ticking M, enables taking over all marked rows; ShowPreview
  // disables it, and btMarkAllClick sets it to the mark just applied.
  connect(FModel, &QAbstractItemModel::dataChanged, this, [this] { btImportAlle->setEnabled(true); });

  // A new format changes the explanation, the code page controls and the button text, all through
  // ShowStatus.
  connect(cbDatenformat, &QComboBox::currentIndexChanged, this, &TfrmSchuelerImport::ShowStatus);
  connect(btImportFileSelect, &QPushButton::clicked, this, &TfrmSchuelerImport::btImportFileSelectClick);
  connect(btAbgang, &QPushButton::clicked, this, &TfrmSchuelerImport::btAbgangClick);
  connect(btMarkAll, &QPushButton::clicked, this, [this] { btMarkAllClick(true); });
  connect(btMarkNone, &QPushButton::clicked, this, [this] { btMarkAllClick(false); });
  connect(btImportAlle, &QPushButton::clicked, this, [this] { ImportMarked(false); });
  connect(btImportEinzel, &QPushButton::clicked, this, [this] { ImportMarked(true); });
  connect(btClose, &QPushButton::clicked, this, &TfrmSchuelerImport::btCloseClick);
  // The staging reports its progress here; StepZaehler shows the number only above 1.
  Staging.OnStep = [this](int n) { StepZaehler(n); };
  // Every button starts a step of its own (leavers, reading a file, taking pupils over): Enter presses
  // none of them, a click does.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
}

TfrmSchuelerImport::~TfrmSchuelerImport() {
  // The view loses its model before the staging table is removed, so the grid no longer reads from
  // it.
  dbgDaten->setModel(nullptr);
  Staging.Remove();
}

// Returns 0 without showing the window when the database or options are missing, the admin
// password fails or the data is read-only. Otherwise it runs the window modally and returns 1 only
// when it was closed by the close button, Esc or a close requested during a run.
int TfrmSchuelerImport::execute(const QString& AImportFile) {
  if (!klProg || !klProg->DBOpen || !klOptions) return 0;
  if (!klProg->CheckPWAdmin() || klProg->CheckReadOnly(true)) return 0;
  // ".KLWKD" passed in is a kind, not a file: it preselects the Kladde format and leaves no file
  // chosen. Any other argument is kept only when it names an existing file.
  const bool kladde = AImportFile.compare(QLatin1String(".KLWKD"), Qt::CaseInsensitive) == 0;
  FImportFile = !kladde && !AImportFile.isEmpty() && QFileInfo(AImportFile).isFile() ? AImportFile : QString();
  pcMain->setCurrentWidget(tsStart);
  FOrdner = klOptions->ReadDBString(kKategorie, QStringLiteral("ImportOrdner_S"), QString());
  int format = kladde ? int(fmtKLWKD) : klOptions->ReadDBInteger(kKategorie, QStringLiteral("ImportFormat_S"), 0);
  // A stored index outside the list falls back to the first source, e.g. 9 with seven entries
  // gives 0.
  if (format < 0 || format >= cbDatenformat->count()) format = 0;
  cbDatenformat->setCurrentIndex(format);
  // The folder as read, compared at the end to see whether the user changed it.
  const QString ordner = FOrdner;
  StepZaehler(0);
  ShowStatus();

  // Blocks until done() or reject() ends the window.
  ui::prompter().runModal(*this);

  // The staging table is dropped however the window was closed.
  Staging.Remove();
  // Only the close paths that set FClosedByButton lead on; a window closed any other way returns 0
  // and stores nothing.
  if (!FClosedByButton) return 0;
  // Only a format or folder the user changed is remembered: opened and closed, the file stays as it was.
  if (cbDatenformat->currentIndex() != format)
    klOptions->WriteDBInteger(kKategorie, QStringLiteral("ImportFormat_S"), cbDatenformat->currentIndex());
  if (FOrdner != ordner) klOptions->WriteDBString(kKategorie, QStringLiteral("ImportOrdner_S"), FOrdner);
  return 1;
}

void TfrmSchuelerImport::StepZaehler(int AZaehler) {
  FZaehler = AZaehler;
  // The label is empty for 0 and 1, so it shows only once a second step is counted, e.g. "2".
  lbZaehler->setText(FZaehler > 1 ? QString::number(FZaehler) : QString());
}

// Recomputes every label and visibility from the current state; called after each step, and itself
// calls ShowHinweis.
void TfrmSchuelerImport::ShowStatus() {
  const QString titel = QLatin1Char(' ') + KLProgName();
  setWindowTitle(titel);
  // Only the file's name is shown, without its folder; the label is empty while FImportFile is not
  // an existing file.
  lbDateiname->setText(QFileInfo(FImportFile).isFile() ? QFileInfo(FImportFile).fileName() : QString());
  lbImportAnzahl->setText(QStringLiteral("Übernommen: %1 Datensätze").arg(FAnzahlImportOK));
  // Hidden while nothing has been taken over.
  lbImportAnzahl->setVisible(FAnzahlImportOK > 0);
  const int format = cbDatenformat->currentIndex();
  // Index -1 (no entry chosen) gives no explanation; each "\r" in a text becomes a line break.
  lbHinweis->setText(format >= 0 ? QString::fromUtf8(kQuellen[format].hinweis).replace(QLatin1Char('\r'), QLatin1Char('\n'))
                                 : QString());
  lbZeichensatz->setVisible(format == fmtDBF);
  cbZeichensatzDBF->setVisible(format == fmtDBF);
  btImportFileSelect->setText(format == fmtDaNiS ? QStringLiteral(" Verbindung herstellen")
                                                 : QStringLiteral(" Datei auswählen"));
  // The backup warning shows only on the start page and only while no run is going.
  lbWarnung->setVisible(pcMain->currentWidget() == tsStart && !FRunning);
  lbRecordCount->setText(Staging.IsOpen() ? QString::number(Staging.RowCount()) : QString());
  ShowHinweis();
}

// While a run goes, the inputs and the whole preview page are disabled. The close button stays
// usable, labelled "Abbrechen", so that btCloseClick can request a stop.
void TfrmSchuelerImport::SetRunning(bool ARunning) {
  FRunning = ARunning;
  btClose->setText(ARunning ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"));
  for (QWidget* w : {static_cast<QWidget*>(btImportFileSelect), static_cast<QWidget*>(btAbgang),
                     static_cast<QWidget*>(cbDatenformat), static_cast<QWidget*>(cbZeichensatzDBF), tsVorschau})
    w->setEnabled(!ARunning);
  ui::prompter().setBusyCursor(ARunning);
  // Stop flags are cleared only when a run starts, so a stop requested during a run stays set
  // until the next run.
  if (ARunning) {
    FMStop = false;
    Staging.ResetStop();
  }
  ShowStatus();
}

// A stop requested inside the staging is latched into FMStop; once true, it stays true until
// SetRunning(true).
bool TfrmSchuelerImport::StopRequested() {
  if (Staging.Stopped()) FMStop = true;
  return FMStop;
}

void TfrmSchuelerImport::btImportFileSelectClick() {
  const int format = cbDatenformat->currentIndex();
  QString art;
  if (format == fmtDaNiS) {
    art = QStringLiteral(".DANIS");
  } else {
    ui::FileDialog dlg;
    dlg.title = QStringLiteral("Datendatei auswählen");
    dlg.directory = FOrdner;
    // E.g. with the CSV source (index 2) the CSV/TXT filter moves to the front, so the file dialog
    // preselects it.
    QStringList filter = kDateiFilter.split(QStringLiteral(";;"));
    // The chosen source's filter first, the others after it.
    if (format >= 0 && format < filter.size()) filter.move(format, 0);
    dlg.filter = filter.join(QStringLiteral(";;"));
    const QString datei = ui::prompter().openFileName(dlg);
    // A cancelled dialog keeps the earlier FImportFile, so a file chosen before is read again;
    // with none, the check below returns.
    const bool neueDatei = !datei.isEmpty() && datei != FImportFile;
    if (!datei.isEmpty()) {
      FImportFile = datei;
      FOrdner = QFileInfo(datei).absolutePath();
    }
    if (!QFileInfo(FImportFile).isFile()) return;
    // The kind is compared like an upper-case extension (".DBF"), and the warning below shows it
    // as the file's ending.
    art = SchuelerImportArt(FImportFile);
    // A new table brings its code page; the same one read again keeps what the user chose since.
    if (neueDatei && art == QLatin1String(".DBF"))
      if (const std::optional<TDbfZeichensatz> z = DbfZeichensatzDerDatei(FImportFile))
        cbZeichensatzDBF->setCurrentIndex(int(*z));
  }
  // The reader follows the file's kind, not the chosen format, except for DaNiS; the format only
  // decides which filter comes first.
  const TSchuelerImportReader leser = SchuelerImportReaderFuer(art);
  if (!leser) {
    if (format == fmtDaNiS)
      ui::showWarning(QStringLiteral("Der Import aus der Schülerverwaltung DaNiS steht nicht zur Verfügung."));
    else
      ui::showWarning(QStringLiteral("Die Datei \"%1\" lässt sich nicht importieren: Für Dateien mit der Endung "
                                     "\"%2\" gibt es keine Importfunktion.")
                          .arg(QDir::toNativeSeparators(FImportFile),
                               art.isEmpty() ? QStringLiteral("(keine)") : art.toLower()));
    return;
  }

  // The counters of taken-over and refused rows start again with each file read.
  FAnzahlImportOK = 0;
  FAnzahlImportFehler = 0;
  StepZaehler(0);
  // Without a staging table nothing is read and no run starts.
  if (!Staging.Create()) return;
  SetRunning(true);
  TSchuelerImportQuelle quelle;
  quelle.Datei = format == fmtDaNiS ? QString() : FImportFile;
  quelle.Art = art;
  // The combo index is clamped to the code-page range, e.g. -1 gives 0, OEM.
  quelle.Zeichensatz = TDbfZeichensatz(qBound(0, cbZeichensatzDBF->currentIndex(), int(dzUTF8)));
  int meldungen = 0;
  {
    // Kept in a scope so the previous prompter is back before the messages below; those are not
    // counted. A nonzero count means the reader already told the user something.
    ZaehlenderPrompter zaehler;
    Staging.Einlesen(leser, quelle);
    meldungen = zaehler.Meldungen;
  }
  SetRunning(false);

  // With rows: the preview and the notices that follow. Without rows, the general message comes
  // only if the reader said nothing, so the user is not told twice.
  if (Staging.IsOpen() && Staging.RowCount() > 0) {
    ShowPreview();
    if (art == QLatin1String(".DBF"))
      if (const QString warnung = DbfZeichensatzWarnung(FImportFile, quelle.Zeichensatz); !warnung.isEmpty())
        ui::showWarning(warnung);
    // A "?" for a letter the file could not hold is told before the take-over: which pupils it finds
    // as stored (their spelling stays) and which would come in with "?" in their names.
    if (!Staging.FragezeichenGefunden().isEmpty() || !Staging.FragezeichenNeu().isEmpty()) {
      // "�" is what a program puts for the letters of a Windows-1252 file it opened as UTF-8.
      const bool ersatz = Staging.ErsatzzeichenGefunden();
      QString text = QStringLiteral("In der Datei steht \"?\" für Buchstaben, die sie nicht fassen konnte. Ein \"?\" "
                                    "ersetzt keinen gespeicherten Buchstaben.");
      if (ersatz)
        text = QStringLiteral("In der Datei steht \"\uFFFD\" für Buchstaben: Sie wurde wohl in einem anderen Zeichensatz "
                              "geöffnet und gespeichert, als sie geschrieben war (Windows-1252 als UTF-8), und hat "
                              "dabei Umlaute verloren. Ein \"\uFFFD\" oder \"?\" ersetzt keinen gespeicherten Buchstaben.");
      if (!Staging.FragezeichenGefunden().isEmpty())
        text += QStringLiteral("\n\nGespeicherten Schülern zugeordnet, ihre Schreibweise bleibt (%1): %2")
                    .arg(Staging.FragezeichenGefunden().size())
                    .arg(Staging.FragezeichenGefunden().join(QStringLiteral("; ")));
      if (!Staging.FragezeichenNeu().isEmpty())
        text += QStringLiteral("\n\nKein gespeicherter Schüler passt, sie würden mit \"?\" neu angelegt (%1): %2")
                    .arg(Staging.FragezeichenNeu().size())
                    .arg(Staging.FragezeichenNeu().join(QStringLiteral("; ")));
      ui::showMessage(text);
    }
    // So are columns of the file that no pupil field takes.
    if (const QStringList ungelesen = Staging.UngeleseneSpalten(); !ungelesen.isEmpty())
      ui::showMessage(UngeleseneSpaltenText(ungelesen, Staging.BekannteSpalten()));
    // Rows the reader left out are named with their reason, so nothing goes missing unnoticed.
    const QList<TSchuelerImportAblehnung>& abgelehnt = Staging.Refused();
    if (!abgelehnt.isEmpty()) {
      // At most 20 refusals are listed, e.g. 25 give 20 lines and "…", while the count text still
      // says 25.
      constexpr int kZeilen = 20;
      QStringList zeilen;
      for (int i = 0; i < abgelehnt.size() && i < kZeilen; ++i)
        zeilen << abgelehnt.at(i).Quelle + QStringLiteral(": ") + abgelehnt.at(i).Grund;
      if (abgelehnt.size() > kZeilen) zeilen << QStringLiteral("…");
      ui::showMessage(CountText(int(abgelehnt.size()), QStringLiteral("Datensatz der Datei wurde"),
                                QStringLiteral("Datensätze der Datei wurden")) +
                      QStringLiteral(" nicht eingelesen:\n\n") + zeilen.join(QLatin1Char('\n')));
    }
  } else if (meldungen == 0) {
    QString text = QStringLiteral("Die ausgewählte Datei enthält keine Schülerdaten, die sich übernehmen lassen.");
    if (!Staging.Refused().isEmpty())
      text += QStringLiteral("\n\n%1: %2").arg(Staging.Refused().first().Quelle, Staging.Refused().first().Grund);
    ui::showMessage(text);
  }
  // A close requested during the run (see btCloseClick) is carried out now, counted as a close by
  // button.
  if (FCloseAfterRun) {
    FClosedByButton = true;
    done(ui::mrOk);
  }
}

void TfrmSchuelerImport::ShowPreview() {
  // Refilling the boxes resets each to "<Alle>"; because that does not fire activated, the table's
  // filter is not touched here.
  FillFilterBox(cbSchulform, QStringLiteral("Schulform"));
  FillFilterBox(cbStufe, QStringLiteral("Stufe"));
  FillFilterBox(cbKlasse, QStringLiteral("Klasse"));
  FillFilterBox(cbGeschlecht, QStringLiteral("Geschlecht"));
  // Rows were added in the file's order; the preview lists them by name, as after any filter.
  Staging.Table().refresh();
  Staging.Table().first();
  pcMain->setCurrentWidget(tsVorschau);
  // Stays disabled until a mark is changed in the grid or by "Alle".
  btImportAlle->setEnabled(false);
  NamenZeigen();
  // The beep tells the user the file has been read.
  ui::prompter().beep();
  ShowStatus();
}

void TfrmSchuelerImport::NamenZeigen() {
  // The names stand whole, also beside "✓ übernommen", while the other columns keep half of the grid.
  ui::widenToContents(dbgDaten, 2, dbgDaten->width() / 2);
}

void TfrmSchuelerImport::ShowHinweis() {
  const db::Dataset& tb = Staging.Table();
  // Empty when the staging is closed or the table has no rows; otherwise it is the note of the
  // current row.
  const QString hinweis = Staging.IsOpen() && !tb.isEmpty() ? tb.asString(QStringLiteral("Hinweis")) : QString();
  // The label keeps its place when empty, so the grid does not jump from row to row.
  lbHinweisZeile->setText(hinweis.isEmpty() ? QString() : QStringLiteral("Hinweis: ") + hinweis);
}

// Fills a box with "<Alle>" at index 0, which filterbedingung treats as no filter, followed by
// each distinct non-empty value of the column. The SQL orders them, except classes, which
// KlassenSortieren orders instead.
void TfrmSchuelerImport::FillFilterBox(QComboBox* ABox, const QString& AFieldName) {
  ABox->clear();
  ABox->addItem(QStringLiteral("<Alle>"));
  const QString feld = db::quoteIdentifier(TSchuelerImportStaging::ColumnName(AFieldName));
  // GROUP BY gives each value once; empty texts are dropped below.
  db::Query q(&Staging.Connection(), QStringLiteral("SELECT %1 FROM %2 GROUP BY %1 ORDER BY %1")
                                         .arg(feld, db::quoteIdentifier(TSchuelerImportStaging::TableName())));
  QStringList werte;
  if (q.open())
    for (; !q.eof(); q.next()) {
      const QString wert = db::textOf(q.valueAt(0));
      if (!wert.isEmpty()) werte << wert;
    }
  if (ABox == cbKlasse) KlassenSortieren(werte);
  ABox->addItems(werte);
  ABox->setCurrentIndex(0);
}

namespace {

// The chosen filters as a condition with parameters, in the order Klasse, Stufe, Schulform, Geschlecht.
struct Filterbedingung {
  // teile holds SQL conditions such as "Klasse = :FKlasse COLLATE NOCASE"; werte maps each
  // parameter name, without the colon, to its value.
  QStringList teile;
  QVariantHash werte;
};

Filterbedingung filterbedingung(const QComboBox* AKlasse, const QComboBox* AStufe, const QComboBox* ASchulform,
                                const QComboBox* AGeschlecht) {
  Filterbedingung f;
  const auto add = [&f](const QComboBox* box, const char* spalte, bool zahl) {
    // Index 0 ("<Alle>") and -1 (empty box) add nothing.
    if (box->currentIndex() <= 0) return;
    const QString name = QLatin1String(spalte);
    // E.g. class "5a" gives "Klasse = :FKlasse COLLATE NOCASE" with FKlasse = "5a", compared
    // regardless of case; level "7" gives "Stufe = :FStufe" with the number 7.
    f.teile << name + QStringLiteral(" = :F") + name + (zahl ? QString() : QStringLiteral(" COLLATE NOCASE"));
    // Levels are bound as numbers; a text that is not a number becomes 0.
    f.werte.insert(QStringLiteral("F") + name, zahl ? QVariant(box->currentText().toInt()) : QVariant(box->currentText()));
  };
  add(AKlasse, "Klasse", false);
  add(AStufe, "Stufe", true);
  add(ASchulform, "Schulform", false);
  add(AGeschlecht, "Geschlecht", false);
  return f;
}

// "5 bis 10", "3, 4, 7 bis 9": ascending levels, runs of three and more joined.
QString StufenText(const QList<int>& AStufen) {
  QStringList teile;
  for (int i = 0; i < AStufen.size();) {
    int j = i;
    while (j + 1 < AStufen.size() && AStufen[j + 1] == AStufen[j] + 1) ++j;
    if (j >= i + 2) {
      teile << QStringLiteral("%1 bis %2").arg(AStufen[i]).arg(AStufen[j]);
    } else {
      for (int k = i; k <= j; ++k) teile << QString::number(AStufen[k]);
    }
    i = j + 1;
  }
  return teile.join(QStringLiteral(", "));
}

// Pupils taken over at levels the school does not keep would be left out of the promotion and the
// level lists: the import names those levels and offers to widen the school's to them.
void StufenErweiternAnbieten(const QList<int>& AStufen) {
  // Without school data nothing is offered.
  if (!klSchule) return;
  QList<int> aussen;
  // Keeps the order of AStufen; using first and last below as the lowest and highest relies on
  // that order being ascending.
  for (int stufe : AStufen)
    if (stufe < klSchule->StufeVon || stufe > klSchule->StufeBis) aussen << stufe;
  if (aussen.isEmpty()) return;
  // E.g. school 5 to 10 and outside levels [3,4] give 3 to 10; outside [11,12] give 5 to 12.
  const int von = qMin(klSchule->StufeVon, aussen.first());
  const int bis = qMax(klSchule->StufeBis, aussen.last());
  const QString bereich = QStringLiteral("%1 bis %2");
  ui::TaskDialog d;
  d.title = QStringLiteral("Datenimport Schülerdaten");
  d.icon = ui::Icon::Question;
  d.instruction = QStringLiteral("Übernommene Schüler in Stufen, die die Schule nicht führt");
  d.content = QStringLiteral("Stufen der Schüler: %1; die Schule führt die Stufen %2.<br><br>"
                             "Ohne ihre Stufen schlägt die Versetzung für diese Schüler nichts vor.")
                  .arg(StufenText(aussen), bereich.arg(klSchule->StufeVon).arg(klSchule->StufeBis));
  // Only the two own buttons are shown; widening is the default.
  d.commonButtons = 0;
  d.customButtons = {QStringLiteral("Stufen der Schule auf ") + bereich.arg(von).arg(bis) + QStringLiteral(" erweitern"),
                     QStringLiteral("Stufen der Schule lassen")};
  d.defaultButton = ui::mrCustom1;
  if (ui::taskDialog(d) != ui::mrCustom1) return;
  // The old range is kept so that klSchule goes back to what is stored if saving fails.
  const int alteVon = klSchule->StufeVon;
  const int alteBis = klSchule->StufeBis;
  klSchule->StufeVon = von;
  klSchule->StufeBis = bis;
  if (!SchuldatenSaveDB()) {
    klSchule->StufeVon = alteVon;
    klSchule->StufeBis = alteBis;
    ui::showWarning(QStringLiteral("Die Stufen der Schule ließen sich nicht speichern; sie bleiben %1.")
                        .arg(bereich.arg(alteVon).arg(alteBis)));
  }
}

}  // namespace

// Builds one condition from all four boxes, binds its values, reloads the table and goes to its
// first row.
void TfrmSchuelerImport::cbKlasseChange() {
  const Filterbedingung f = filterbedingung(cbKlasse, cbStufe, cbSchulform, cbGeschlecht);
  db::Dataset& tb = Staging.Table();
  tb.setFilterSql(f.teile.join(QStringLiteral(" AND ")));
  for (auto it = f.werte.cbegin(); it != f.werte.cend(); ++it) tb.setParam(it.key(), it.value());
  tb.refresh();
  tb.first();
  ShowStatus();
}

// Marks or unmarks in SQL only the rows that match the current filter, e.g. with class "5a"
// chosen, "Alle" marks only 5a's rows; rows without a Name are never touched.
void TfrmSchuelerImport::btMarkAllClick(bool AMark) {
  if (!Staging.IsOpen()) return;
  ui::prompter().setBusyCursor(true);
  const Filterbedingung f = filterbedingung(cbKlasse, cbStufe, cbSchulform, cbGeschlecht);
  QString sql = QStringLiteral("UPDATE ") + db::quoteIdentifier(TSchuelerImportStaging::TableName()) +
                QStringLiteral(" SET M=:Mark\nWHERE Name IS NOT NULL");
  for (const QString& teil : f.teile) sql += QStringLiteral("\nAND ") + teil;
  db::Query q(&Staging.Connection(), sql);
  q.setParam(QStringLiteral("Mark"), AMark);
  for (auto it = f.werte.cbegin(); it != f.werte.cend(); ++it) q.setParam(it.key(), it.value());
  q.execute();
  Staging.Table().refresh();
  ui::prompter().setBusyCursor(false);
  // Enabled after marking and disabled after unmarking, whatever other marks remain.
  btImportAlle->setEnabled(AMark);
  ui::prompter().beep();
  ShowStatus();
}

void TfrmSchuelerImport::ImportMarked(bool AEinzel) {
  db::Dataset& tb = Staging.Table();
  if (!Staging.IsOpen() || tb.isEmpty()) return;
  // A pending edit, such as a box just ticked, is posted first so the mark is in the table; if
  // posting fails, the edit is dropped.
  if (tb.state() != db::Dataset::State::Browse && !tb.post()) tb.cancel();
  QList<qint64> ids;
  if (AEinzel) {
    // A single take-over uses the current row, marked or not.
    ids << tb.asInteger(QStringLiteral("ID"));
  } else {
    const int m = tb.fieldIndex(QStringLiteral("M"));
    const int id = tb.fieldIndex(QStringLiteral("ID"));
    // Only the rows the dataset holds are scanned, and only marked rows are taken.
    for (int row = 0; row < tb.recordCount(); ++row)
      if (db::boolOf(tb.valueAt(row, m))) ids << db::integerOf(tb.valueAt(row, id));
  }
  if (ids.isEmpty()) return;
  // Only a take-over of all marked rows is shown as running and can be stopped; for a single pupil
  // the stop check always answers false.
  const bool alle = !AEinzel;
  if (alle) SetRunning(true);
  const TSchuelerImportErgebnis e =
      SchuelerImportUebernehmen(Staging, ids, [this, alle] { return alle && StopRequested(); });
  if (alle) SetRunning(false);
  FAnzahlImportOK += e.Uebernommen();
  FAnzahlImportFehler += int(e.Abgelehnt.size());
  // After a single pupil the grid moves on a row, so the next click takes the next pupil; on the
  // last row it stays.
  if (AEinzel && tb.recNo() < tb.recordCount()) tb.next();
  if (e.Uebernommen() > 0) PlaySoundRes(QStringLiteral("signal"));
  NamenZeigen();
  ShowStatus();
  // A single pupil taken over shows in the grid and the counter; only a refusal or an assumed gender
  // needs words.
  if (AEinzel && e.Abgelehnt.isEmpty() && e.GeschlechtAngenommen.isEmpty()) {
    StufenErweiternAnbieten(e.Stufen);
    return;
  }
  ui::TaskDialog d;
  d.title = QStringLiteral("Datenimport Schülerdaten");
  d.instruction = e.Abgelehnt.isEmpty() ? QStringLiteral("Datenübernahme durchgeführt")
                                        : QStringLiteral("Nicht alle Schüler wurden übernommen");
  d.icon = e.Abgelehnt.isEmpty() ? ui::Icon::Information : ui::Icon::Warning;
  d.content = SchuelerImportErgebnisText(e).toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  // Pupils of the file were found: the report names every value changed or kept, to be saved or printed.
  const QString bericht = e.Geaendert.isEmpty() && e.Behalten.isEmpty() && e.Gekuerzt.isEmpty() &&
                                  e.BeimLesenAbgelehnt.isEmpty()
                              ? QString()
                              : SchuelerImportBerichtText(e);
  if (!bericht.isEmpty()) {
    d.footer = QStringLiteral("Geändert: %1 Werte, behalten: %2 Werte%3; der Bericht nennt jeden einzeln.")
                   .arg(e.Geaendert.size())
                   .arg(e.Behalten.size())
                   .arg(e.Gekuerzt.isEmpty() ? QString() : QStringLiteral(", gekürzt: %1").arg(e.Gekuerzt.size()));
    d.customButtons = {QStringLiteral("Bericht anzeigen …")};
    d.defaultButton = ui::mrOk;
  }
  // mrCustom1 can come only when the report button was added.
  if (ui::taskDialog(d) == ui::mrCustom1) {
    TfrmBericht frm(QStringLiteral("Bericht der Datenübernahme"), bericht, this);
    frm.execute();
  }
  // Levels outside the school's range are offered for widening after the result is shown.
  StufenErweiternAnbieten(e.Stufen);
  if (FCloseAfterRun) {
    FClosedByButton = true;
    done(ui::mrOk);
  }
}

void TfrmSchuelerImport::btAbgangClick() {
  TfrmSchuelerAbgang frm(this);
  frm.execute();
}

// Always requests a stop. During a run it only notes that the window should close, which
// btImportFileSelectClick and ImportMarked check when they end.
void TfrmSchuelerImport::btCloseClick() {
  FMStop = true;
  Staging.RequestStop();
  if (FRunning) {
    FCloseAfterRun = true;
    return;
  }
  FClosedByButton = true;
  done(ui::mrOk);
}

void TfrmSchuelerImport::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Esc during a run only stops it; otherwise it is the close button.
    if (FRunning) {
      FMStop = true;
      Staging.RequestStop();
    } else {
      btCloseClick();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

// Closing from the title bar during a run only requests the stop; the window stays open.
void TfrmSchuelerImport::closeEvent(QCloseEvent* event) {
  FMStop = true;
  Staging.RequestStop();
  if (FRunning) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// Stops a run but closes only when none is going; this path leaves FClosedByButton false, so
// execute returns 0.
void TfrmSchuelerImport::reject() {
  FMStop = true;
  Staging.RequestStop();
  if (!FRunning) QDialog::reject();
}

// Runs the import window for one call; AImportFile may name a file or be ".KLWKD".
void DLGSchuelerImport(const QString& AImportFile, QWidget* AParent) {
  TfrmSchuelerImport frm(AParent);
  frm.execute(AImportFile);
}

// Opens the table-based import window for the table "Schueler".
void DLGSchuelerImportTabelle(QWidget* AParent) {
  TfrmSchuelerImportTabelle frm(AParent);
  frm.Execute(QStringLiteral("Schueler"));
}
