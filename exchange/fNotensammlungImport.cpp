/*
 * Imports grade entries of pupils (grades, text assessments, absences) from a file in one of the
 * listed formats into the open data file, in two steps shown on two pages of one stacked widget.
 * On the start page the user picks a format and one or more files; DateiLesen hands each file to a
 * TNotenLeser, which writes its rows into the staging table FStaging, and then opens FVorschau on
 * that table as the preview grid. The half-year, class and subject lists narrow the preview by an
 * SQL filter, and the same conditions decide which rows Markieren marks in column M.
 * AlleUebernehmen and EinzelUebernehmen pass preview rows to a TNotenUebernahme, which writes them
 * into dmData's connection. FLaeuft and FStop are shared by the reading loop, the take-over loop
 * and every way of closing: while a loop runs, closing only asks it to stop, and Aktualisieren
 * redraws labels and enabled states from these fields after each step.
 */
#include "exchange/fNotensammlungImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <iterator>
#include <memory>
#include <optional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/db/Connection.h"
#include "platform/db/TableModel.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

// Settings section that holds the keys ImportFormat_N and ImportOrdner_N, which execute reads and
// writes.
const QString kProgramm = QStringLiteral("PROGRAMM");
// First entry of every filter list; index 0 means "no condition", which FilterAendern and
// Markieren both rely on.
const QString kAlle = QStringLiteral("<Alle>");

// A format's combo text (eintrag) and its file-dialog filter; a position in kFormate is also the
// cbFormat index, and the code uses positions 1 (Format B), 2 (dBase) and 6 (Kladde) by number.
struct Format {
  const char* eintrag;
  const char* filter;
};
const Format kFormate[] = {
    {"CSV/TXT-Datendatei (*.csv; *.txt)      (Format A)", "CSV/TXT-Datendatei A (*.txt *.csv)"},
    {"CSV/TXT-Datendatei (*.csv; *.txt)      (Format B)", "CSV/TXT-Datendatei B (*.txt *.csv)"},
    {"dBase-Datendatei (*.dbf)", "dBase-Datei (*.dbf)"},
    {"VXNX Notendatei (*.vxnx)", "VXNX Notendatei (*.vxnx)"},
    {"KLW Notendatei (*.klwnoten)", "KLW Notendatei (*.klwnoten)"},
    {"KLW Datenaustauschdatei (*.klwdat;*.vx7dat)", "KLW Datenaustauschdatei (*.klwdat *.vx7dat)"},
    {"KLW Kladdedatei (*.klwkd)", "KLW Kladde (*.klwkd)"},
    {"SQLite-Datendatei (*.db;*.sqlite)", "SQLite-Datei (*.db *.sqlite)"},
    {"Excel-Tabelle (*.xlsx; *.xls)", "Excel-Tabelle (*.xlsx *.xls)"},
};

// Makes an SQL string literal by doubling inner single quotes and wrapping the result in quotes,
// e.g. O'Hara becomes 'O''Hara', so a value read from the file cannot end the literal early.
QString literal(const QString& AText) {
  return QLatin1Char('\'') + QString(AText).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
}

}  // namespace

// Builds the start page and the preview page inside pgc and wires the buttons; no file is read
// until execute and DateiAuswaehlen run.
TfrmNotensammlungImport::TfrmNotensammlungImport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotensammlungImport"));
  setMinimumSize(720, 520);
  setSizeGripEnabled(true);
  auto* titel = ui::newTitleStrip(QStringLiteral("Datenimport - Zeugnisdaten"), this);
  // The banner beside the title; Aktualisieren fills it with the file name or the number of files.
  lbDatei = new QLabel(titel);
  lbDatei->setObjectName(QStringLiteral("lbDatei"));
  titel->layout()->addWidget(lbDatei);

  // Page order: tsStart first, tsVorschau second; the code switches between them only with
  // setCurrentWidget.
  pgc = new QStackedWidget(this);
  // Start page.
  tsStart = new QWidget(pgc);
  auto* untertitel = ui::newButton(QStringLiteral("Zensuren - Textbeurteilungen - Fehlzeiten"), QStringLiteral("btnUntertitel"), tsStart);
  untertitel->setFlat(true);
  cbFormat = new QComboBox(tsStart);
  cbFormat->setObjectName(QStringLiteral("cbFormat"));
  for (const Format& f : kFormate) cbFormat->addItem(QString::fromUtf8(f.eintrag));
  lbZeichensatz = new QLabel(QStringLiteral("Zeichensatz dBase-Datei:\n\nÄndern Sie diese Einstellung, wenn deutsche "
                                            "Umlaute falsch dargestellt werden."),
                             tsStart);
  lbZeichensatz->setWordWrap(true);
  cbZeichensatz = new QComboBox(tsStart);
  cbZeichensatz->setObjectName(QStringLiteral("cbZeichensatz"));
  cbZeichensatz->addItems({QStringLiteral("OEM"), QStringLiteral("ANSI")});
  btnDatei = ui::newButton(QStringLiteral(" Datei auswählen"), QStringLiteral("btnDatei"), tsStart);
  // Parented to the dialog and placed under pgc, not on a page, so Aktualisieren has to hide it
  // outside the start page.
  btnSicherung = ui::newButton(QStringLiteral("Bitte vor jedem Datenimport Datensicherung anlegen."),
                               QStringLiteral("btnSicherung"), this);
  btnSicherung->setIcon(style()->standardIcon(QStyle::SP_MessageBoxWarning));
  btnSicherung->setFlat(true);
  btnSchliessen = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), tsStart);
  auto* start = new QVBoxLayout(tsStart);
  start->addWidget(untertitel);
  start->addWidget(new QLabel(QStringLiteral("Format der Importdatei:"), tsStart));
  start->addWidget(cbFormat);
  start->addWidget(lbZeichensatz);
  start->addWidget(cbZeichensatz);
  start->addWidget(btnDatei);
  start->addStretch();
  start->addLayout(ui::buttonRow({btnSchliessen}));

  // Preview page.
  tsVorschau = new QWidget(pgc);
  cbHalbjahr = new QComboBox(tsVorschau);
  cbHalbjahr->setObjectName(QStringLiteral("cbHalbjahr"));
  cbKlasse = new QComboBox(tsVorschau);
  cbKlasse->setObjectName(QStringLiteral("cbKlasse"));
  cbFach = new QComboBox(tsVorschau);
  cbFach->setObjectName(QStringLiteral("cbFach"));
  lbAnzahl = new QLabel(tsVorschau);
  lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
  lbAnzahl->setToolTip(QStringLiteral("Anzahl Datensätze"));
  lbUebernommen = new QLabel(tsVorschau);
  lbUebernommen->setObjectName(QStringLiteral("lbUebernommen"));
  Grid = new QTableView(tsVorschau);
  Grid->setObjectName(QStringLiteral("Grid"));
  btnAlle = ui::newButton(QStringLiteral("Alle"), QStringLiteral("btnAlle"), tsVorschau);
  btnAlle->setToolTip(QStringLiteral("Alle Einträge markieren"));
  btnKein = ui::newButton(QStringLiteral("Kein"), QStringLiteral("btnKein"), tsVorschau);
  btnKein->setToolTip(QStringLiteral("Alle Markierungen entfernen"));
  btnAlleUebernehmen = ui::newButton(QStringLiteral(" Alle markierten Noten übernehmen"), QStringLiteral("btnAlleUebernehmen"), tsVorschau);
  btnAlleUebernehmen->setToolTip(QStringLiteral("Alle markierten Einträge übernehmen (Spalte M angekreuzt)"));
  btnEinzel = ui::newButton(QStringLiteral(" Einzelnote übernehmen"), QStringLiteral("btnEinzel"), tsVorschau);
  cbAnfuegen = new QCheckBox(QStringLiteral(" Inhalt von Textfeldern an vorhandenen Text anfügen"), tsVorschau);
  cbAnfuegen->setObjectName(QStringLiteral("cbAnfuegen"));
  cbNurVorhandene = new QCheckBox(QStringLiteral("nur vorhandene Schüler"), tsVorschau);
  cbNurVorhandene->setObjectName(QStringLiteral("cbNurVorhandene"));
  cbNurVorhandene->setToolTip(QStringLiteral("Noten von Schülern, die in der eigenen Datei fehlen, werden nicht "
                                             "übernommen; sonst werden diese Schüler angelegt."));
  // Starts ticked, so pupils missing from the data file are not created unless the user asks for
  // it.
  cbNurVorhandene->setChecked(true);
  mmAbgelehnt = new QPlainTextEdit(tsVorschau);
  mmAbgelehnt->setObjectName(QStringLiteral("mmAbgelehnt"));
  mmAbgelehnt->setReadOnly(true);
  mmAbgelehnt->setMaximumHeight(90);
  mmAbgelehnt->setPlaceholderText(QStringLiteral("Nicht eingelesene und nicht übernommene Einträge mit Grund, "
                                                 "Hinweise zu übernommenen Einträgen"));
  btnSchliessen2 = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen2"), tsVorschau);
  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("Halbjahr"), tsVorschau));
  filter->addWidget(cbHalbjahr);
  filter->addWidget(new QLabel(QStringLiteral("Klasse"), tsVorschau));
  filter->addWidget(cbKlasse);
  filter->addWidget(new QLabel(QStringLiteral("Fach"), tsVorschau));
  filter->addWidget(cbFach);
  filter->addStretch();
  filter->addWidget(lbAnzahl);
  auto* marken = new QHBoxLayout;
  marken->addWidget(btnAlle);
  marken->addWidget(btnKein);
  marken->addStretch();
  // The two switches have a row of their own: beside the buttons the longer one was cut.
  auto* schalter = new QHBoxLayout;
  schalter->addWidget(cbAnfuegen);
  schalter->addWidget(cbNurVorhandene);
  schalter->addStretch();
  auto* vorschau = new QVBoxLayout(tsVorschau);
  vorschau->addLayout(filter);
  vorschau->addWidget(Grid, 1);
  vorschau->addLayout(marken);
  vorschau->addLayout(schalter);
  vorschau->addWidget(mmAbgelehnt);
  // The count has a line of its own, kept while empty: beside the buttons a long one ("…, unverändert:
  // 22") was cut, and appearing it moves nothing.
  lbUebernommen->setMinimumHeight(lbUebernommen->fontMetrics().height());
  vorschau->addWidget(lbUebernommen);
  auto* knoepfe = new QHBoxLayout;
  knoepfe->addWidget(btnAlleUebernehmen);
  knoepfe->addWidget(btnEinzel);
  knoepfe->addStretch();
  knoepfe->addWidget(btnSchliessen2);
  vorschau->addLayout(knoepfe);

  pgc->addWidget(tsStart);
  pgc->addWidget(tsVorschau);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addWidget(pgc, 1);
  layout->addWidget(btnSicherung);

  // A new format only changes which widgets are visible (the dBase character set), so a redraw is
  // enough.
  connect(cbFormat, &QComboBox::currentIndexChanged, this, &TfrmNotensammlungImport::Aktualisieren);
  connect(btnDatei, &QPushButton::clicked, this, &TfrmNotensammlungImport::DateiAuswaehlen);
  // Both the warning line and the subtitle start a backup, and only when the data module exists.
  auto sicherung = [this] {
    if (dmData) dmData->DBBackup();
  };
  connect(btnSicherung, &QPushButton::clicked, this, sicherung);
  connect(untertitel, &QPushButton::clicked, this, sicherung);
  // Any filter change rebuilds the preview filter; FilterListenFuellen blocks these signals while
  // it refills the lists.
  for (QComboBox* c : {cbHalbjahr, cbKlasse, cbFach})
    connect(c, &QComboBox::currentIndexChanged, this, &TfrmNotensammlungImport::FilterAendern);
  connect(btnAlle, &QPushButton::clicked, this, [this] { Markieren(true); });
  connect(btnKein, &QPushButton::clicked, this, [this] { Markieren(false); });
  connect(btnAlleUebernehmen, &QPushButton::clicked, this, &TfrmNotensammlungImport::AlleUebernehmen);
  connect(btnEinzel, &QPushButton::clicked, this, &TfrmNotensammlungImport::EinzelUebernehmen);
  // Both close buttons share Schliessen, so while a loop runs either one acts as "Abbrechen".
  connect(btnSchliessen, &QPushButton::clicked, this, &TfrmNotensammlungImport::Schliessen);
  connect(btnSchliessen2, &QPushButton::clicked, this, &TfrmNotensammlungImport::Schliessen);
  // A mark ticked in the grid is saved with the row and allows the take-over.
  connect(&FVorschau, &db::Dataset::rowChanged, this, [this] { btnAlleUebernehmen->setEnabled(true); });
}

// The preview is closed before the staging file is removed, because the dataset reads through the
// staging connection.
TfrmNotensammlungImport::~TfrmNotensammlungImport() {
  FVorschau.close();
  FStaging.remove();
}

// Runs the dialog modally and returns 1 only when it was left through Schliessen (done(1)); the
// title bar and reject give 0.
int TfrmNotensammlungImport::execute(const QString& AImportFile) {
  // ".KLWKD" names no file but asks for the Kladde format; with it, or with a path that does not
  // exist, no file is preset.
  FImportFile = AImportFile != QLatin1String(".KLWKD") && QFileInfo::exists(AImportFile) ? AImportFile : QString();
  pgc->setCurrentWidget(tsStart);
  // Index 6 of kFormate is the Kladde entry; otherwise the last format used is read, with 0 when
  // no settings exist.
  const int format = AImportFile == QLatin1String(".KLWKD")
                         ? 6
                         : (klOptions ? klOptions->ReadDBInteger(kProgramm, QStringLiteral("ImportFormat_N"), 0) : 0);
  // A stored index outside the list, e.g. 12 against 9 entries, falls back to the first format.
  cbFormat->setCurrentIndex(format >= 0 && format < cbFormat->count() ? format : 0);
  Aktualisieren();
  const int result = ui::prompter().runModal(*this);
  // Staging rows never outlive one run, so the next execute starts with an empty preview.
  FVorschau.close();
  FStaging.remove();
  // Format and folder are remembered only after a close with 1, not after the title bar's close
  // button.
  if (result == 1 && klOptions) {
    klOptions->WriteDBInteger(kProgramm, QStringLiteral("ImportFormat_N"), cbFormat->currentIndex());
    if (!FImportFile.isEmpty())
      klOptions->WriteDBString(kProgramm, QStringLiteral("ImportOrdner_N"), QFileInfo(FImportFile).absolutePath());
  }
  return result == 1 ? 1 : 0;
}

// FStop makes a running read or take-over stop at its next check; the window closes only when
// nothing runs, so while a loop runs the button only cancels it.
void TfrmNotensammlungImport::Schliessen() {
  FStop = true;
  if (!FLaeuft) done(1);
}

void TfrmNotensammlungImport::reject() {
  // The title bar's close button: ends a running loop, closes with 0.
  FStop = true;
  if (!FLaeuft) QDialog::reject();
}

// Escape during a run only cancels it; otherwise it closes like the close button, with 1 rather
// than QDialog's 0.
void TfrmNotensammlungImport::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (FLaeuft)
      FStop = true;
    else
      Schliessen();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Recomputes banner, count lines and enabled states from the fields alone, so it is safe to call
// after any step.
void TfrmNotensammlungImport::Aktualisieren() {
  setWindowTitle((klProg ? klProg->PName : QString()));
  // The banner names the file being read, afterwards the file whose rows the preview shows.
  const QString datei = FLaeuft ? FImportFile : FGelesen.value(0);
  QString banner = QFileInfo::exists(datei) ? QFileInfo(datei).fileName() : QString();
  // While reading, e.g. the second of five files shows "name.ext (2 von 5)"; after three files
  // were read the banner reads "3 Dateien".
  if (FLaeuft && FLeseAnzahl > 1)
    banner += QStringLiteral(" (%1 von %2)").arg(FLeseNr).arg(FLeseAnzahl);
  else if (!FLaeuft && FGelesen.size() > 1)
    banner = QStringLiteral("%1 Dateien").arg(FGelesen.size());
  lbDatei->setText(banner);
  // E.g. FUebernommen 5 and FUnveraendert 2 give "Übernommen: 5 Datensätze, unverändert: 2"; with
  // both at zero the line is blank.
  lbUebernommen->setText(FUebernommen > 0 || FUnveraendert > 0
                             ? QStringLiteral("Übernommen: ") + QString::number(FUebernommen) + QStringLiteral(" Datensätze") +
                                   (FUnveraendert > 0 ? QStringLiteral(", unverändert: %1").arg(FUnveraendert) : QString())
                             : QString());
  const bool dbf = cbFormat->currentIndex() == 2;
  lbZeichensatz->setVisible(dbf);
  cbZeichensatz->setVisible(dbf);
  btnSicherung->setVisible(pgc->currentWidget() == tsStart && !FLaeuft);
  // Counts only the rows that pass the current filter; a closed preview counts as empty.
  const int anzahl = FVorschau.isActive() ? FVorschau.recordCount() : 0;
  lbAnzahl->setText(QString::number(anzahl));
  for (QPushButton* b : {btnAlle, btnKein, btnEinzel}) b->setEnabled(anzahl > 0 && !FLaeuft);
  // Only disabled here; enabling comes from a ticked mark (rowChanged) or from Markieren(true).
  if (anzahl == 0) btnAlleUebernehmen->setEnabled(false);
}

// Lets the user pick one or more files and reads them at once.
void TfrmNotensammlungImport::DateiAuswaehlen() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Datendatei auswählen");
  // Without a current file the dialog opens in the folder stored after the last successful run.
  dlg.directory = FImportFile.isEmpty() && klOptions
                      ? klOptions->ReadDBString(kProgramm, QStringLiteral("ImportOrdner_N"), QString())
                      : QFileInfo(FImportFile).absolutePath();
  // The chosen format's entry comes first, so the dialog starts with it.
  QStringList filter;
  const int index = cbFormat->currentIndex();
  // E.g. with the VXNX entry (index 3) chosen the filters run 3, 0, 1, 2, 4, 5, 6, 7, 8.
  filter << QString::fromUtf8(kFormate[index].filter);
  for (int i = 0; i < int(std::size(kFormate)); ++i)
    if (i != index) filter << QString::fromUtf8(kFormate[i].filter);
  dlg.filter = filter.join(QStringLiteral(";;"));
  // The school office reads the class files of all classes in one go.
  const QStringList files = ui::prompter().openFileNames(dlg);
  // A cancelled dialog reads the previous file again; DateiLesen drops an empty or missing path
  // and then does nothing.
  if (!files.isEmpty()) FImportFile = files.first();
  DateiLesen(files.isEmpty() ? QStringList{FImportFile} : files);
}

// Reads the given files into the staging table one after another, then shows the preview page when
// the table holds rows.
void TfrmNotensammlungImport::DateiLesen(const QStringList& ADateien) {
  QStringList dateien;
  for (const QString& d : ADateien)
    if (!d.isEmpty() && QFileInfo::exists(d)) dateien << d;
  // Counters and FStop are reset only when at least one file exists, so a failed choice keeps the
  // former counts.
  if (dateien.isEmpty()) return;
  FGestaged = 0;
  FUebernommen = 0;
  FUnveraendert = 0;
  FNichtUebernommen = 0;
  FStop = false;
  // An open staging table is reused, so rows of several reads add up in one preview; before a new
  // one is created the preview has to let go of the old connection.
  if (!FStaging.isOpen()) {
    FVorschau.close();
    // Returns before FLaeuft is set, so no widget stays locked when the staging file cannot be
    // created.
    if (!FStaging.create()) return;
  }
  FLaeuft = true;
  btnSchliessen->setText(QStringLiteral("Abbrechen"));
  StartSeiteSperren(true);
  ui::prompter().setBusyCursor(true);
  // Once a typed password opened one of several files, the others are opened with it on worker threads
  // while the files before them are read.
  TNotenVorabOeffner vorab;
  QStringList gelesen;
  FLeseAnzahl = int(dateien.size());
  // FStop is checked only between files; inside a file the reader polls it through its Stop
  // callback.
  for (int i = 0; i < dateien.size() && !FStop; ++i) {
    FImportFile = dateien[i];
    FLeseNr = i + 1;
    Aktualisieren();
    // Paints the banner and lets a press on "Abbrechen" reach Schliessen during the read.
    QCoreApplication::processEvents();
    TNotenLeser leser;
    leser.Staging = &FStaging;
    leser.FormatB = cbFormat->currentIndex() == 1;
    leser.DbfAnsi = cbZeichensatz->currentIndex() == 1;
    leser.Stop = [this] { return FStop; };
    leser.Fortschritt = [this](int n) { FGestaged = n; };
    leser.Vorab = &vorab;
    // Captures vorab and dateien by reference; both live until the loop ends. A password found in
    // file 1 of 4 starts opening files 2 to 4 with it.
    leser.KennwortGefunden = [&vorab, &dateien, i](const QString& AKennwort) { vorab.starten(dateien.mid(i + 1), AKennwort); };
    // Only files the reader accepted count as read; its refused rows are logged in either case.
    if (NotenImportDatei(leser, FImportFile)) gelesen << FImportFile;
    // The rows left out of several files say whose they are.
    const QString von = dateien.size() > 1 ? QFileInfo(FImportFile).fileName() + QStringLiteral(": ") : QString();
    for (const QString& z : std::as_const(leser.Abgelehnt)) mmAbgelehnt->appendPlainText(von + z);
  }
  // Cancelled: the opens still running end and the files opened ahead are closed.
  vorab.anhalten();
  FLeseAnzahl = 0;
  // A read that took nothing keeps the earlier file names as long as their rows are still staged.
  if (!gelesen.isEmpty())
    FGelesen = gelesen;
  else if (FStaging.count() == 0)
    FGelesen.clear();
  ui::prompter().setBusyCursor(false);
  FLaeuft = false;
  btnSchliessen->setText(QStringLiteral("Schließen"));
  StartSeiteSperren(false);
  // The preview is reopened after each read so it shows all staged rows, old and new.
  if (FStaging.count() > 0) {
    FVorschau.close();
    FVorschau.setConnection(&FStaging.connection());
    FVorschau.setTable(TNotenStaging::kTabelle);
    // New rows start unmarked and not yet taken over.
    FVorschau.events.onNewRecord = [](db::Dataset& d) {
      d.setValue(QStringLiteral("M"), false);
      d.setValue(QStringLiteral("MImport"), false);
      return true;
    };
    // The order first: set after the open it read all rows once more.
    FVorschau.setIndexFieldNames(QStringLiteral("SJ;HJ;FachKZ;Name;Vorname"));
    FVorschau.open();
    // Model and column layout are made once; later reads reuse them because the model points at
    // FVorschau, not at a table.
    if (!FModel) {
      FModel = new db::TableModel(
          &FVorschau,
          {{QStringLiteral("M"), QStringLiteral("M"), db::TableModel::Kind::Check},
           {QStringLiteral("MImport"), QString(), db::TableModel::Kind::Check},
           {QStringLiteral("Name"), QStringLiteral("Name, Vorname"), db::TableModel::Kind::Text,
            [](const db::Dataset& d, int row) {
              const QString name = db::textOf(d.valueAt(row, d.fieldIndex(QStringLiteral("Name"))));
              const QString vorname = db::textOf(d.valueAt(row, d.fieldIndex(QStringLiteral("Vorname"))));
              const bool importiert = db::boolOf(d.valueAt(row, d.fieldIndex(QStringLiteral("MImport"))));
              return name + QStringLiteral(", ") + vorname + (importiert ? QStringLiteral("  ✓") : QString());
            }},
           {QStringLiteral("Geburtsdatum"), QStringLiteral("Geburtstag")},
           {QStringLiteral("Geschlecht"), QStringLiteral("G")},
           {QStringLiteral("Klasse"), QStringLiteral("Klasse")},
           {QStringLiteral("SJ"), QStringLiteral("SJ")},
           {QStringLiteral("HJ"), QStringLiteral("HJ")},
           {QStringLiteral("FachKZ"), QStringLiteral("Fach")},
           {QStringLiteral("Note"), QStringLiteral("Note")},
           {QStringLiteral("Text"), QStringLiteral("Text")}},
          this);
      Grid->setModel(FModel);
      FModel->followSelection(Grid->selectionModel());
      // By the column list these are MImport, Geburtsdatum, Geschlecht and Klasse; column 0, the
      // mark, gets a narrow fixed width.
      for (int c : {1, 3, 4, 5}) Grid->setColumnHidden(c, true);
      Grid->setColumnWidth(0, 27);
      Grid->horizontalHeader()->setStretchLastSection(true);
    }
    // The lists are rebuilt from all staged rows, including those from earlier reads, and their
    // selections go back to <Alle>.
    FilterListenFuellen();
    FVorschau.first();
    // Name, year, half-year, subject and grade as wide as what they hold: at a fixed width the grade
    // stood cut at the window's edge ("Not") and the text beside it out of view.
    for (int c : {2, 6, 7, 8, 9}) Grid->resizeColumnToContents(c);
    pgc->setCurrentWidget(tsVorschau);
    // Signals the end of a read that produced rows.
    ui::prompter().beep();
  }
  Aktualisieren();
  // After every read the take-over waits for a mark to be set.
  btnAlleUebernehmen->setEnabled(false);
}

// Only direct children of the start page are switched, which covers every control placed on it.
void TfrmNotensammlungImport::StartSeiteSperren(bool ASperren) {
  // Everything but the close button, which cancels the reading: a locked page locked it too.
  for (QWidget* w : tsStart->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w != btnSchliessen) w->setEnabled(!ASperren);
}

// Fills the filter lists from the distinct staged values; half-years appear as "SJ-HJ", e.g. SJ 5
// and HJ 2 give "5-2".
void TfrmNotensammlungImport::FilterListenFuellen() {
  // Blocked so that clearing and refilling does not call FilterAendern once per entry.
  const QSignalBlocker b1(cbHalbjahr), b2(cbKlasse), b3(cbFach);
  cbHalbjahr->clear();
  cbHalbjahr->addItem(kAlle);
  db::Query q(&FStaging.connection(), QStringLiteral("SELECT SJ,HJ FROM KLW_Import_Notensammlung\r\nGROUP BY SJ,HJ ORDER BY SJ,HJ"));
  if (q.open())
    for (; !q.eof(); q.next()) cbHalbjahr->addItem(q.asString(QStringLiteral("SJ")) + QLatin1Char('-') + q.asString(QStringLiteral("HJ")));
  const QList<QPair<QComboBox*, QString>> listen{{cbKlasse, QStringLiteral("Klasse")}, {cbFach, QStringLiteral("FachKZ")}};
  for (const auto& [combo, spalte] : listen) {
    combo->clear();
    combo->addItem(kAlle);
    db::Query l(&FStaging.connection(), QStringLiteral("SELECT %1 FROM KLW_Import_Notensammlung GROUP BY %1 ORDER BY %1").arg(spalte));
    QStringList werte;
    if (l.open())
      for (; !l.eof(); l.next())
        if (!l.asString(spalte).isEmpty()) werte << l.asString(spalte);
    if (combo == cbKlasse) KlassenSortieren(werte);
    combo->addItems(werte);
  }
  // Matches the lists now standing at <Alle>: no half-year, class or subject condition.
  FSJ = FHJ = -1;
  FKlasse.clear();
  FFach.clear();
}

// Turns the three selections into the FSJ/FHJ/FKlasse/FFach fields and into an SQL filter of the
// preview.
void TfrmNotensammlungImport::FilterAendern() {
  // HalbjahrAusEintrag reads the "SJ-HJ" text into FSJ and FHJ; the half-year condition is added
  // only when FSJ comes out above 0.
  HalbjahrAusEintrag(cbHalbjahr->currentIndex() > 0 ? cbHalbjahr->currentText() : QString(), FSJ, FHJ);
  FKlasse = cbKlasse->currentIndex() > 0 ? cbKlasse->currentText() : QString();
  FFach = cbFach->currentIndex() > 0 ? cbFach->currentText() : QString();
  // Values of the file stand in the condition only as quoted literals (inner quotes doubled).
  QString filter;
  // E.g. class 7a and subject M give "Klasse='7a' COLLATE NOCASE AND FachKZ='M' COLLATE NOCASE",
  // matching case-insensitively.
  if (!FKlasse.isEmpty()) filter = AddStrSep(filter, QStringLiteral("Klasse=") + literal(FKlasse) + QStringLiteral(" COLLATE NOCASE"), QStringLiteral(" AND "));
  if (!FFach.isEmpty()) filter = AddStrSep(filter, QStringLiteral("FachKZ=") + literal(FFach) + QStringLiteral(" COLLATE NOCASE"), QStringLiteral(" AND "));
  if (FSJ > 0) {
    filter = AddStrSep(filter, QStringLiteral("SJ=") + QString::number(FSJ), QStringLiteral(" AND "));
    filter = AddStrSep(filter, QStringLiteral("HJ=") + QString::number(FHJ), QStringLiteral(" AND "));
  }
  // Row numbers, recordCount and the marked rows used by the take-over all refer to this filtered
  // set.
  FVorschau.setFilterSql(filter);
  Aktualisieren();
}

// Sets or clears M on the staging table itself for the rows the current filter shows, using bound
// parameters instead of literals.
void TfrmNotensammlungImport::Markieren(bool AMark) {
  // Rows without a name are never marked, so "Alle" cannot pick them for a take-over.
  QString sql = QStringLiteral("UPDATE 'KLW_Import_Notensammlung' SET M=:Mark\r\nWHERE Name IS NOT NULL");
  if (!FKlasse.isEmpty()) sql += QStringLiteral("\r\nAND Klasse=:Klasse COLLATE NOCASE");
  if (!FFach.isEmpty()) sql += QStringLiteral("\r\nAND FachKZ=:FachKZ COLLATE NOCASE");
  if (FSJ > 0) sql += QStringLiteral("\r\nAND SJ=:SJ\r\nAND HJ=:HJ");
  db::Query q(&FStaging.connection(), sql);
  q.setParam(QStringLiteral("Mark"), AMark);
  if (!FKlasse.isEmpty()) q.setParam(QStringLiteral("Klasse"), FKlasse);
  if (!FFach.isEmpty()) q.setParam(QStringLiteral("FachKZ"), FFach);
  if (FSJ > 0) {
    q.setParam(QStringLiteral("SJ"), FSJ);
    q.setParam(QStringLiteral("HJ"), FHJ);
  }
  q.execute();
  // The preview reads the changed marks again only through refresh.
  FVorschau.refresh();
  Aktualisieren();
  // After "Alle" the take-over is allowed, after "Kein" it is not.
  btnAlleUebernehmen->setEnabled(AMark);
  ui::prompter().beep();
}

// Takes over the preview's current row by its staging ID and keeps the counters; on refusal logs
// "Name, Vorname (Fach): Grund".
bool TfrmNotensammlungImport::ZeileUebernehmen(TNotenUebernahme& AUebernahme) {
  const qint64 id = FVorschau.asInteger(QStringLiteral("ID"));
  if (AUebernahme.Uebernehmen(FStaging, id)) {
    // Only what changed or was added counts as taken over.
    ++(AUebernahme.Unveraendert ? FUnveraendert : FUebernommen);
    return true;
  }
  ++FNichtUebernommen;
  Protokoll({FVorschau.asString(QStringLiteral("Name")) + QStringLiteral(", ") + FVorschau.asString(QStringLiteral("Vorname")) +
             QStringLiteral(" (") + FVorschau.asString(QStringLiteral("FachKZ")) + QStringLiteral("): ") + AUebernahme.Grund});
  return false;
}

namespace {

// Asks once per take-over whether grades that differ from the stored ones only in their sign replace
// them: a spreadsheet opened with its defaults turns "2+" into 2 and "3-" into -3.
void VorzeichenFragen(TNotenUebernahme& AUebernahme) {
  // The answer is shared by every copy of the callback, so it is asked at the first such grade
  // only and reused for the rest of this take-over; each new TNotenUebernahme asks again.
  auto antwort = std::make_shared<std::optional<bool>>();
  AUebernahme.VorzeichenErsetzen = [antwort](const TNotenZeile& AZeile, const QString& AGespeichert) {
    if (!antwort->has_value())
      *antwort = ui::confirmAction(
          klProg ? klProg->PName : QString(), ui::Icon::Warning, QStringLiteral("Gespeicherte Noten durch Noten anderer Tendenz ersetzen?"),
          QStringLiteral("Die Datei hat für %1, %2 (%3) die Note \"%4\", gespeichert ist \"%5\". Eine "
                         "Tabellenkalkulation macht beim Öffnen aus \"2+\" leicht 2 und aus \"3-\" -3.<br><br>"
                         "Sollen solche Noten die gespeicherten derselben Stufe ersetzen? Sonst bleiben die "
                         "gespeicherten Noten.")
              .arg(AZeile.Name.toHtmlEscaped(), AZeile.Vorname.toHtmlEscaped(), AZeile.FachKZ.toHtmlEscaped(),
                   AZeile.Note.toHtmlEscaped(), AGespeichert.toHtmlEscaped()),
          QStringLiteral("Noten ersetzen"));
    return **antwort;
  };
}

}  // namespace

// Takes over every marked row of the filtered preview in one run that can be cancelled and is
// undone as a whole on failure.
void TfrmNotensammlungImport::AlleUebernehmen() {
  if (!dmData || !dmData->DBConnection.isOpen() || FVorschau.isEmpty()) return;
  TNotenUebernahme t;
  t.Anfuegen = cbAnfuegen->isChecked();
  t.NurVorhandene = cbNurVorhandene->isChecked();
  VorzeichenFragen(t);
  // The marked rows that pass the filter, taken in one transaction of the data file.
  QList<int> zeilen;
  const int m = FVorschau.fieldIndex(QStringLiteral("M"));
  // Collects 0-based row numbers; setRecNo counts from 1, hence the +1 below.
  for (int r = 0; r < FVorschau.recordCount(); ++r)
    if (db::boolOf(FVorschau.valueAt(r, m))) zeilen << r;
  // The user may still decline creating new pupils, which ends the take-over before anything is
  // written.
  if (!NeueSchuelerFragen(t, zeilen)) return;
  FStop = false;
  LaufBeginnen(true);
  QString problem;
  bool abgebrochen = false;
  {
    // A full disk is said once, below, not by the connection at every row.
    db::Connection& datei = dmData->DBConnection;
    db::Connection& staging = FStaging.connection();
    const db::ErrorsToCaller still(datei, true);
    // One transaction of the data file and one of the staging file: rows and marks go in together or
    // not at all, and no row waits for the disk on its own.
    const bool transaktion = datei.begin();
    const bool markierungen = staging.begin();
    bool zurueckgerollt = false;
    QElapsedTimer anzeige;
    anzeige.start();
    // The grid follows the row only when the window is brought up to date: moving its selection at
    // every row took longer on the screen than the rows themselves.
    QSignalBlocker leise(&FVorschau);
    for (int i = 0; i < zeilen.size(); ++i) {
      // The count and the window are brought up to date a few times a second, not at every row.
      const bool zeigen = i == 0 || anzeige.elapsed() >= 100 || i + 1 == zeilen.size();
      // The dataset's signals are let through only around this move, so the grid jumps to the row
      // only on these steps.
      if (zeigen) leise.unblock();
      FVorschau.setRecNo(zeilen[i] + 1);
      if (zeigen) leise.reblock();
      // Only the first row whose failure raised a connection error records the file problem; a
      // plain refusal by the take-over leaves it empty.
      const quint64 fehlerVorher = datei.errorCount();
      if (!ZeileUebernehmen(t) && problem.isEmpty() && datei.errorCount() != fehlerVorher) problem = datei.fileProblem();
      // A full disk rolls back the whole transaction: rows after it would be written one by one.
      zurueckgerollt = transaktion && !datei.inTransaction();
      if (zeigen) {
        Fortschritt(i + 1, zeilen.size());
        QCoreApplication::processEvents();
        anzeige.restart();
      }
      if (zurueckgerollt) break;
      if (FStop) {
        // A stop after the last row counts as finished, not as cancelled.
        abgebrochen = i + 1 < zeilen.size();
        break;
      }
    }
    leise.unblock();
    // Undoes both transactions and the taken-over marks kept in the staging table, and clears the
    // shown counts.
    const auto zuruecknehmen = [&] {
      datei.rollback();
      if (markierungen) staging.rollback();
      t.MarkierungenZuruecknehmen(FStaging);
      FUebernommen = 0;
      FUnveraendert = 0;
    };
    if (abgebrochen) {
      zuruecknehmen();
      ui::showMessage(QStringLiteral("Die Übernahme wurde abgebrochen; es wurden keine Noten übernommen."));
    } else if (transaktion && (zurueckgerollt || !datei.commit())) {
      if (problem.isEmpty()) problem = datei.fileProblem();
      zuruecknehmen();
      ui::showError(QStringLiteral("Die Zeugnisdaten konnten nicht gespeichert werden; die Datei blieb unverändert.") +
                    (problem.isEmpty() ? QString() : QStringLiteral("\n\n") + problem));
    } else {
      // The data file is already committed here; a failed staging commit only drops the new
      // taken-over marks.
      if (markierungen && !staging.commit()) staging.rollback();
      if (!problem.isEmpty()) ui::showWarning(problem);
      HinweiseMelden(t);
    }
  }
  LaufBeginnen(false);
  FVorschau.refresh();
  NamenEinpassen();
  Aktualisieren();
}

// Widens the name column to fit the tick added after a take-over, but never makes it narrower than
// before.
void TfrmNotensammlungImport::NamenEinpassen() {
  // A name taken over gets its mark: the column widens, so that the mark does not wrap below it.
  if (!Grid->model()) return;
  const int vorher = Grid->columnWidth(2);
  Grid->resizeColumnToContents(2);
  if (Grid->columnWidth(2) < vorher) Grid->setColumnWidth(2, vorher);
}

// Locks every preview control during a take-over and turns the second close button into
// "Abbrechen".
void TfrmNotensammlungImport::LaufBeginnen(bool ALaeuft) {
  FLaeuft = ALaeuft;
  // While rows are taken over only the close button is left, as "Abbrechen".
  for (QWidget* w : std::initializer_list<QWidget*>{cbHalbjahr, cbKlasse, cbFach, Grid, btnAlle, btnKein, btnAlleUebernehmen,
                                                    btnEinzel, cbAnfuegen, cbNurVorhandene})
    w->setEnabled(!ALaeuft);
  btnSchliessen2->setText(ALaeuft ? QStringLiteral("Abbrechen") : QStringLiteral("Schließen"));
  ui::prompter().setBusyCursor(ALaeuft);
  // Fortschritt(0, 0) hides the count line until the first real step shows it.
  if (ALaeuft) Fortschritt(0, 0);
}

// E.g. 40 rows of 250 done show "Übernahme: 40 von 250"; with a total of 0 the line is hidden.
void TfrmNotensammlungImport::Fortschritt(int AFertig, int AAlle) {
  lbUebernommen->setText(QStringLiteral("Übernahme: %1 von %2").arg(AFertig).arg(AAlle));
  lbUebernommen->setVisible(AAlle > 0);
}

// Takes over the current row alone, without a transaction, then moves to the next one.
void TfrmNotensammlungImport::EinzelUebernehmen() {
  if (!dmData || !dmData->DBConnection.isOpen() || FVorschau.isEmpty()) return;
  TNotenUebernahme t;
  t.Anfuegen = cbAnfuegen->isChecked();
  t.NurVorhandene = cbNurVorhandene->isChecked();
  VorzeichenFragen(t);
  const int rec = FVorschau.recNo();
  // recNo counts from 1, the row list from 0.
  if (!NeueSchuelerFragen(t, {rec - 1})) return;
  ZeileUebernehmen(t);
  HinweiseMelden(t);
  FVorschau.refresh();
  // Steps to the next row, staying on the last one: at row 10 of 10 it stays at 10.
  FVorschau.setRecNo(qMin(rec + 1, FVorschau.recordCount()));
  NamenEinpassen();
  Aktualisieren();
}

namespace {

// Pupils' names, one to a line and indented, for a task dialog's text.
QString NamensListe(const QStringList& ANamen) {
  // Each name is HTML-escaped and indented by two non-breaking spaces, one name per line.
  QStringList zeilen;
  for (const QString& n : ANamen) zeilen << QStringLiteral("&nbsp;&nbsp;") + n.toHtmlEscaped();
  return zeilen.join(QStringLiteral("<br>"));
}

}  // namespace

// Lists the pupils of the given rows that the take-over would create and asks whether to go on;
// true also when none would be created.
bool TfrmNotensammlungImport::NeueSchuelerFragen(TNotenUebernahme& AUebernahme, const QList<int>& AZeilen) {
  // With "nur vorhandene Schüler" no pupil is created, so there is nothing to ask.
  if (AUebernahme.NurVorhandene) return true;
  QList<qint64> ids;
  const int feld = FVorschau.fieldIndex(QStringLiteral("ID"));
  for (const int r : AZeilen) ids << FVorschau.valueAt(r, feld).toLongLong();
  const TNotenNeueSchueler neu = AUebernahme.NeueSchueler(FStaging, ids);
  if (neu.Neu.isEmpty()) return true;
  QString text = QStringLiteral("Diese Schüler fehlen in der geöffneten Datei und werden mit ihren Einträgen neu "
                                "angelegt:<br><br>") +
                 NamensListe(neu.Neu);
  // Pupils deleted from the data file after the Kladde file was made are named apart in bold.
  if (!neu.Geloescht.isEmpty())
    text += QStringLiteral("<br><br><b>Davon wurden in dieser Datei gelöscht, nachdem die Kladdedatei erstellt "
                           "wurde:</b><br><br>") +
            NamensListe(neu.Geloescht);
  text += QStringLiteral("<br><br>Sollen nur die Einträge vorhandener Schüler übernommen werden, kreuzen Sie \"nur "
                         "vorhandene Schüler\" an.");
  return ui::confirmAction(klProg ? klProg->PName : QString(), ui::Icon::Question,
                           QStringLiteral("%1 Schüler neu anlegen?").arg(neu.Neu.size()), text,
                           QStringLiteral("Schüler anlegen und Einträge übernehmen"));
}

// Logs the take-over's notes and names in a dialog any pupils that were created.
void TfrmNotensammlungImport::HinweiseMelden(const TNotenUebernahme& AUebernahme) {
  // Beside the refused entries: marked as what they are, notes on entries that were taken over.
  QStringList hinweise;
  for (const QString& h : AUebernahme.Hinweise) hinweise << QStringLiteral("Hinweis (übernommen): ") + h;
  Protokoll(hinweise);
  if (AUebernahme.Angelegt.isEmpty()) return;
  ui::TaskDialog d;
  d.title = klProg ? klProg->PName : QString();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("%1 Schüler neu angelegt").arg(AUebernahme.Angelegt.size());
  d.content = NamensListe(AUebernahme.Angelegt);
  ui::taskDialog(d);
}

// Appends each line to the log box below the grid, which holds refused rows, reasons and notes.
void TfrmNotensammlungImport::Protokoll(const QStringList& AZeilen) {
  for (const QString& z : AZeilen) mmAbgelehnt->appendPlainText(z);
}
