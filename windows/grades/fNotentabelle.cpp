/*
 * Shows a modal grade overview with a group page, a pupil page and a preview page. The group page
 * is a grid of the pupils in the main window's filter against the subjects with entries in one
 * half-year. The pupil page is a grid of one pupil's half-years, with that pupil's details and
 * decision fields. Execute sets the half-year (FSJ, FHJ) and fills both pages before it runs the
 * dialog. A double click or a typed character on a grade cell goes to EintragBearbeiten, which
 * loads that pupil into klSchueler, opens the entry dialog and refills the affected cells.
 * dmData->QY and klNotensammlung->QY are shared queries, so each use closes them first and again
 * when done.
 */
#include "windows/grades/fNotentabelle.h"

#include <functional>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "grades/KLNotenpruefung.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "platform/image/PictureReader.h"
#include "platform/report/PreviewWidget.h"
#include "platform/sys/Locale.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ListValues.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"

namespace {

// Subject keys of the two behaviour entries. A subject column with either key sets the behaviour
// flag, and in NI that flag adds the -AV- and -SV- columns.
const QString kAV = QStringLiteral("Arbeitsverhalten");
const QString kSV = QStringLiteral("Sozialverhalten");
// Background colour of a grade cell that FillZelle marks as a grade jump.
const QColor kSprungFarbe(0xFF, 0x00, 0xFF);
const QString kGesperrt = QStringLiteral("Der Schüler ist gesperrt. Daten können nicht geändert werden.");
const QString kSchreibschutz =
    QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
// The fixed choices of cbSchulempfehlung. A stored value that is not in this list is still shown,
// as SchuelerDatenAnzeigen explains.
const QStringList kSchulempfehlungen{"HS", "RS", "GYM", "OBS", "IGS"};

// The group argument of the averages of each average column.
const QList<std::pair<const char*, const char*>> kDurchschnitte{
    {"-D-", ""}, {"-D1-", "DEMAEN"}, {"-D2-", "D2"}, {"-D3-", "D3"}, {"-DGS1-", "GS1"}, {"-DGS2-", "GS2"}};

// The pupils of the main window's filter, in its order. Hidden leavers stay out without a search text
// too, so they are neither listed nor averaged.
QString SchuelerBedingung(const QString& APrefix) {
  // A search text from the main window gives the condition, and APrefix is handed to SuchtextToSQL
  // with it. Without a search text, only the leavers condition built from an empty text is used,
  // with APrefix and a space put in front. If that condition is empty too, the result is empty and
  // the query has no WHERE clause.
  if (!dmData->ADBFilterStr.isEmpty()) return SuchtextToSQL(dmData->ADBFilterStr, APrefix);
  const QString leavers = SuchtextToSQL(QString(), APrefix);
  return leavers.isEmpty() ? QString() : APrefix + QLatin1Char(' ') + leavers;
}

QString SchuelerOrder() {
  // The table's index field names are separated by ';', and SQL wants ','. For example
  // "Name;Vorname" becomes "ORDER BY Name,Vorname". With no index fields there is no ORDER BY
  // clause at all.
  const QString order = dmData->tbSchueler.indexFieldNames().replace(QLatin1Char(';'), QLatin1Char(','));
  return order.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + order;
}

// Cells can be selected but never edited in place. Every change goes through the entry dialogs,
// and the cell is then rebuilt from the stored data.
QTableWidgetItem* Zelle(const QString& AText, Qt::Alignment AAlign = Qt::AlignCenter) {
  auto* item = new QTableWidgetItem(AText);
  item->setTextAlignment(AAlign);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

// The kind of a subject column by the group the subject list gives the subject.
TKLNotenArt SpaltenArt(const QString& AFachKZ) {
  // Runs one query for each call. A subject missing from Faecher gets an empty group, and its kind
  // is whatever NotenArtDerGruppe returns for an empty group.
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Gruppe FROM Faecher WHERE Name=:Name"));
  q.setParam(QStringLiteral("Name"), AFachKZ);
  const QString gruppe = q.open() && !q.eof() ? db::textOf(q.valueAt(0)) : QString();
  q.close();
  return NotenArtDerGruppe(gruppe);
}

// The averages row's cell of a subject column over the ARows rows above it: a grade column averages the
// grade levels (ANoten), an absence column the counts entered (days or hours, empty cells left out),
// a column of free text shows none.
QString SchnittZelle(const QTableWidget* AGrid, int ACol, int ARows, const std::function<QString()>& ANoten) {
  // Example for an absence column whose cells above read "2", "" and "3": the sum is 5 over 2
  // numbers, giving "2,50" with two decimals in the German locale. If no cell holds a number, the
  // result is empty.
  const TKLNotenArt art = SpaltenArt(TfrmNotentabelle::Kopf(AGrid, ACol));
  if (art == TKLNotenArt::Note) return ANoten();
  if (art == TKLNotenArt::Frei) return QString();
  qint64 summe = 0, anzahl = 0;
  for (int row = 0; row < ARows; ++row) {
    const QTableWidgetItem* item = AGrid->item(row, ACol);
    bool zahl = false;
    // A missing item, or text that does not parse as an integer after trimming, leaves zahl false,
    // so the cell counts toward neither the sum nor the count.
    const int n = item ? item->text().trimmed().toInt(&zahl) : 0;
    if (!zahl) continue;
    summe += n;
    ++anzahl;
  }
  return anzahl > 0 ? sys::germanLocale().toString(double(summe) / double(anzahl), 'f', 2) : QString();
}

// The averages row is the last row; only it has nothing in column 0.
bool IstDurchschnittZeile(const QTableWidget* AGrid, int ARow) {
  return ARow >= 0 && ARow < AGrid->rowCount() && !AGrid->item(ARow, 0);
}

// Fits a column to its content as resizeColumnToContents does. Cells of plain one-line text in the
// grid's font differ only in their text's width, so the delegate is asked for the widest one alone
// rather than for every row (a group page has hundreds).
void SpalteAnpassen(QTableWidget* AGrid, int ACol, QHash<QString, int>& ABreiten) {
  // The cache ABreiten maps a text to its pixel width and is shared by every column of one
  // SpaltenAnpassen call.
  const QFontMetrics fm(AGrid->font());
  int breiteste = -1, breite = -1;
  for (int r = 0; r < AGrid->rowCount(); ++r) {
    const QTableWidgetItem* item = AGrid->item(r, ACol);
    if (!item) continue;
    const QString text = item->text();
    // An icon, its own font (the bold current half-year) or a line break changes a cell's size
    // beyond its text width. Any such cell makes the whole column use Qt's full row-by-row
    // measurement instead.
    if (!item->icon().isNull() || item->data(Qt::FontRole).isValid() || text.contains(QLatin1Char('\n')) ||
        text.contains(QChar::LineSeparator)) {
      AGrid->resizeColumnToContents(ACol);
      return;
    }
    // Most cells repeat a few grades: each text is measured once.
    auto bekannt = ABreiten.constFind(text);
    if (bekannt == ABreiten.constEnd()) bekannt = ABreiten.insert(text, fm.horizontalAdvance(text));
    const int w = *bekannt;
    if (w > breite) {
      breite = w;
      breiteste = r;
    }
  }
  // Only the widest cell's index is asked for its size hint. One pixel is added for the grid line
  // when the grid is shown. A column with no items gets 0, so it takes the header's width, or 0
  // when the header is hidden.
  const int inhalt = breiteste < 0 ? 0 : AGrid->sizeHintForIndex(AGrid->model()->index(breiteste, ACol)).width() + (AGrid->showGrid() ? 1 : 0);
  const QHeaderView* kopf = AGrid->horizontalHeader();
  AGrid->setColumnWidth(ACol, qMax(inhalt, kopf->isHidden() ? 0 : kopf->sectionSizeHint(ACol)));
}

// Fits the name column (or the fixed ones) and the columns from AErste on to their content.
void SpaltenAnpassen(QTableWidget* AGrid, int AName, int AErste) {
  QHash<QString, int> breiten;
  if (AName >= 0) {
    // A very long name is shortened in its cell rather than pushing the grades out of view.
    constexpr int kNamenBreite = 320;
    SpalteAnpassen(AGrid, AName, breiten);
    // The name column gets 40 pixels of padding, capped at kNamenBreite. Content 200 becomes 240,
    // and content 300 becomes 320, not 340.
    AGrid->setColumnWidth(AName, qMin(AGrid->columnWidth(AName) + 40, kNamenBreite));
  }
  // Columns before AErste, which are the hidden data columns and the fixed ones, keep their
  // widths.
  for (int c = AErste; c < AGrid->columnCount(); ++c) {
    SpalteAnpassen(AGrid, c, breiten);
    // Each fitted column from AErste on gets 20 pixels of padding on top of its content width.
    AGrid->setColumnWidth(c, AGrid->columnWidth(c) + 20);
  }
}

// Creates a grid with no row header, single selection, no in-place editing and a default column
// width of 50.
QTableWidget* NeuesGitter(const QString& AName, QWidget* AParent) {
  auto* grid = new QTableWidget(AParent);
  grid->setObjectName(AName);
  grid->verticalHeader()->hide();
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->horizontalHeader()->setDefaultSectionSize(50);
  return grid;
}

}  // namespace

// BuildSchuelerSeite must run before the connects below, because they use sgSchueler and the
// widgets it creates.
TfrmNotentabelle::TfrmNotentabelle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotentabelle"));
  resize(1100, 700);
  auto* layout = new QVBoxLayout(this);
  auto* titel = new QHBoxLayout;
  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  titel->addWidget(lbTitel, 1);
  cbHalbjahr = new QComboBox(this);
  cbHalbjahr->setObjectName(QStringLiteral("cbHalbjahr"));
  cbHalbjahr->setToolTip(QStringLiteral("Halbjahr auswählen"));
  titel->addWidget(cbHalbjahr);
  layout->addLayout(titel);

  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  tbsGruppe = new QWidget;
  tbsGruppe->setObjectName(QStringLiteral("tbsGruppe"));
  auto* gl = new QVBoxLayout(tbsGruppe);
  sgGruppe = NeuesGitter(QStringLiteral("sgGruppe"), tbsGruppe);
  gl->addWidget(sgGruppe);
  lbGruppeLeer = new QLabel(tbsGruppe);
  lbGruppeLeer->setObjectName(QStringLiteral("lbGruppeLeer"));
  lbGruppeLeer->setWordWrap(true);
  lbGruppeLeer->setAlignment(Qt::AlignCenter);
  lbGruppeLeer->hide();
  gl->addWidget(lbGruppeLeer, 1);
  pgc->addTab(tbsGruppe, QStringLiteral("Gruppe"));
  BuildSchuelerSeite();
  BuildVorschauSeite();
  layout->addWidget(pgc, 1);

  pnUnten = new QWidget(this);
  pnUnten->setObjectName(QStringLiteral("pnUnten"));
  auto* unten = new QHBoxLayout(pnUnten);
  unten->setContentsMargins(0, 0, 0, 0);
  // Both print buttons call btPrintZeugnisClick. The flag is true for the grade sheet and false
  // for the report.
  btPrintZeugnis = ui::newButton(QStringLiteral("Zeugnis"), QStringLiteral("btPrintZeugnis"), pnUnten);
  btPrintNotenblatt = ui::newButton(QStringLiteral("Notenblatt"), QStringLiteral("btPrintNotenblatt"), pnUnten);
  pmnuTools = new QMenu(this);
  pmnuTools->setObjectName(QStringLiteral("pmnuTools"));
  pmnuPrint = ui::newMenuItem(pmnuTools, QStringLiteral("Tabelle drucken"), QStringLiteral("pmnuPrint"));
  pmnuExportExcel = ui::newMenuItem(pmnuTools, QStringLiteral("Zensurenübersicht als Excel-Tabelle speichern..."),
                                    QStringLiteral("pmnuExportExcel"));
  pmnuCopyClipboard = ui::newMenuItem(pmnuTools, QStringLiteral("Zensurenübersicht in Zwischenablage kopieren"),
                                      QStringLiteral("pmnuCopyClipboard"));
  pmnuTools->addSeparator();
  pmnuPrintEinzelfach = ui::newMenuItem(pmnuTools, QStringLiteral("Zensurentabelle Einzelfach drucken"),
                                        QStringLiteral("pmnuPrintEinzelfach"));
  // The tools button's menu is swapped between pmnuTools and pmnuVorschau by UpdateButtons,
  // depending on the page.
  btTools = ui::newToolsButton(pmnuTools, pnUnten);
  btTools->setToolTip(QStringLiteral("Zusatzfunktionen"));
  auto* btnClose = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btnClose"), pnUnten);
  // Enter in a grid prints nothing and closes nothing.
  for (QPushButton* b : {btPrintZeugnis, btPrintNotenblatt, btnClose}) b->setAutoDefault(false);
  unten->addWidget(btPrintZeugnis);
  unten->addWidget(btPrintNotenblatt);
  unten->addWidget(btTools);
  unten->addStretch(1);
  unten->addWidget(btnClose);
  layout->addWidget(pnUnten);

  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btPrintZeugnis, &QPushButton::clicked, this, [this] { btPrintZeugnisClick(false); });
  connect(btPrintNotenblatt, &QPushButton::clicked, this, [this] { btPrintZeugnisClick(true); });
  connect(pmnuTools, &QMenu::aboutToShow, this, [this] { pmnuToolsPopup(); });
  connect(pmnuPrint, &QAction::triggered, this, [this] { PrintGitter(); });
  connect(pmnuExportExcel, &QAction::triggered, this, [this] { ExportXLS(); });
  connect(pmnuCopyClipboard, &QAction::triggered, this, [this] { CopyToClipboard(); });
  connect(pmnuPrintEinzelfach, &QAction::triggered, this, [this] { pmnuPrintEinzelfachClick(); });
  // FillHalbjahre blocks this combo's signals, so only a user's choice rebuilds the group page.
  connect(cbHalbjahr, &QComboBox::currentIndexChanged, this, [this] { cbHalbjahrChange(); });
  connect(pgc, &QTabWidget::currentChanged, this, [this] { pgcChange(); });
  connect(sgGruppe, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { EditGruppeEintrag(col, row); });
  connect(sgSchueler, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int col) { EditSchuelerEintrag(col, row); });
  // Remembers the pupil of the current group row, so pgcChange can open that pupil on the pupil
  // page. The averages row has no SID cell, so Zahl gives -1 there.
  connect(sgGruppe, &QTableWidget::currentCellChanged, this, [this](int row) {
    FSID_Gruppe = row >= 0 ? Zahl(sgGruppe, row, colSID) : -1;
  });
  // A cell opens the grade or text dialog of its entry, which ReadANote has loaded.
  OnNoteEdit = [this](int, int, int, const QString&) { klNotensammlung->DLGANoteEdit(this); };
  // The form sees the keys before its controls: paging through the pupils and closing.
  qApp->installEventFilter(this);
}

TfrmNotentabelle::~TfrmNotentabelle() {
  // The print query is closed only while the data module still exists.
  qApp->removeEventFilter(this);
  if (dmData) dmData->QYPrint.close();
}

// Builds the pupil page: the navigation row, the pupil details with photo and lock icon, the
// decision fields and the grid. All of them stay hidden until FillSchueler has a pupil.
void TfrmNotentabelle::BuildSchuelerSeite() {
  tbsEinzelschueler = new QWidget;
  tbsEinzelschueler->setObjectName(QStringLiteral("tbsEinzelschueler"));
  auto* page = new QVBoxLayout(tbsEinzelschueler);
  auto* kopf = new QHBoxLayout;
  btSchuelerPrior = new QToolButton(tbsEinzelschueler);
  btSchuelerPrior->setObjectName(QStringLiteral("btSchuelerPrior"));
  btSchuelerPrior->setIcon(ui::icon(QStringLiteral("go-previous")));
  btSchuelerPrior->setToolTip(QStringLiteral("vorheriger Schüler"));
  cbSchueler = new QComboBox(tbsEinzelschueler);
  cbSchueler->setObjectName(QStringLiteral("cbSchueler"));
  cbSchueler->setMinimumContentsLength(30);
  cbSchueler->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  btSchuelerNext = new QToolButton(tbsEinzelschueler);
  btSchuelerNext->setObjectName(QStringLiteral("btSchuelerNext"));
  btSchuelerNext->setIcon(ui::icon(QStringLiteral("go-next")));
  btSchuelerNext->setToolTip(QStringLiteral("nächster Schüler"));
  // FillSchueler hides these buttons at the ends of the list. Per the call, the layout keeps their
  // places, so the combo does not shift.
  ui::keepPlacesWhenHidden({btSchuelerPrior, btSchuelerNext});
  kopf->addWidget(btSchuelerPrior);
  kopf->addWidget(cbSchueler);
  kopf->addWidget(btSchuelerNext);
  kopf->addStretch(1);
  page->addLayout(kopf);

  auto* daten = new QGridLayout;
  imSchuelerBild = new QLabel(tbsEinzelschueler);
  imSchuelerBild->setObjectName(QStringLiteral("imSchuelerBild"));
  imSchuelerBild->setFixedSize(60, 80);
  imSchuelerBild->setScaledContents(true);
  daten->addWidget(imSchuelerBild, 0, 0, 3, 1);
  lbSchuelerDaten1 = new QLabel(tbsEinzelschueler);
  lbSchuelerDaten1->setObjectName(QStringLiteral("lbSchuelerDaten1"));
  lbSchuelerdaten2 = new QLabel(tbsEinzelschueler);
  lbSchuelerdaten2->setObjectName(QStringLiteral("lbSchuelerdaten2"));
  imLock = new QLabel(tbsEinzelschueler);
  imLock->setObjectName(QStringLiteral("imLock"));
  imLock->setPixmap(ui::icon(QStringLiteral("object-locked")).pixmap(24, 24));
  imLock->setToolTip(QStringLiteral("Schüler gesperrt - Daten können nicht verändert werden"));
  daten->addWidget(lbSchuelerDaten1, 0, 1, 1, 6);
  daten->addWidget(lbSchuelerdaten2, 1, 1, 1, 6);
  daten->addWidget(imLock, 0, 7);
  cbNV = new QCheckBox(QStringLiteral(" NV (nicht versetzt)"), tbsEinzelschueler);
  cbNV->setObjectName(QStringLiteral("cbNV"));
  lbSchulempfehlung = new QLabel(QStringLiteral("Schulempfehlung"), tbsEinzelschueler);
  cbSchulempfehlung = new QComboBox(tbsEinzelschueler);
  cbSchulempfehlung->setObjectName(QStringLiteral("cbSchulempfehlung"));
  cbSchulempfehlung->setToolTip(QStringLiteral("Schulformempfehlung für weiterführende Schule"));
  lbAbschluss = new QLabel(QStringLiteral("Abschluss"), tbsEinzelschueler);
  cbAbschluss = new QComboBox(tbsEinzelschueler);
  cbAbschluss->setObjectName(QStringLiteral("cbAbschluss"));
  daten->addWidget(cbNV, 2, 1);
  daten->addWidget(lbSchulempfehlung, 2, 2);
  daten->addWidget(cbSchulempfehlung, 2, 3);
  daten->addWidget(lbAbschluss, 2, 4);
  daten->addWidget(cbAbschluss, 2, 5);
  daten->setColumnStretch(6, 1);
  page->addLayout(daten);

  sgSchueler = NeuesGitter(QStringLiteral("sgSchueler"), tbsEinzelschueler);
  page->addWidget(sgSchueler, 1);
  pgc->addTab(tbsEinzelschueler, QStringLiteral("Schüler"));
  // No pupil chosen yet: no grid, no decision fields.
  sgSchueler->hide();
  imLock->hide();
  imSchuelerBild->hide();
  EntscheidungSichtbar(false);

  connect(btSchuelerPrior, &QToolButton::clicked, this, [this] { SchuelerSchritt(-1); });
  connect(btSchuelerNext, &QToolButton::clicked, this, [this] { SchuelerSchritt(1); });
  // activated fires only on a user's choice, not on setCurrentIndex. Index changes made in code
  // therefore do not reload the pupil a second time.
  connect(cbSchueler, &QComboBox::activated, this, [this](int AIndex) {
    FillSchueler(cbSchueler->itemData(AIndex).toInt());
  });
  // Each decision field saves right away, through the checks in SaveSchuelerDaten.
  connect(cbNV, &QCheckBox::clicked, this, [this] { SaveSchuelerDaten(); });
  connect(cbSchulempfehlung, &QComboBox::activated, this, [this] { SaveSchuelerDaten(); });
  connect(cbAbschluss, &QComboBox::activated, this, [this] { SaveSchuelerDaten(); });
}

// Gives -1 for a missing cell or a cell that is not a number. Callers treat -1 as "no pupil" or
// "no half-year", and EintragBearbeiten rejects it.
int TfrmNotentabelle::Zahl(const QTableWidget* AGrid, int ARow, int ACol) {
  const QTableWidgetItem* item = AGrid->item(ARow, ACol);
  bool ok = false;
  const int n = item ? item->text().toInt(&ok) : -1;
  return ok ? n : -1;
}

QString TfrmNotentabelle::Kopf(const QTableWidget* AGrid, int ACol) {
  const QTableWidgetItem* h = AGrid->horizontalHeaderItem(ACol);
  return h ? h->text() : QString();
}

// FSJ and FHJ must be set before FillHalbjahre, which selects them in the combo, and before
// FillGruppe. Returns true only when the dialog ends accepted, which the Close button, Escape and
// F8 all do.
bool TfrmNotentabelle::Execute() {
  setWindowTitle(klProg->PName + QStringLiteral(" - Zensurenübersicht"));
  FSJ = SchuljahrToJahr(klSchule->Schuljahr);
  FHJ = klSchule->Halbjahr;
  FShowTextfelder = true;
  // The half-years with grades are read across the whole file: on a share read ahead first, away from the
  // window, which shows its wait box when that lasts.
  db::readAheadAway(dmData->DBConnection, QStringLiteral("Übersicht wird erstellt ..."));
  FillSchuelerListe();
  FillHalbjahre();
  FillGruppe(FSJ, FHJ);
  SetVorschauZoom(vzSeitenbreite);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmNotentabelle::FillHalbjahre() {
  // FSJ and FHJ are joined with '-', the same form the combo items take, so cbHalbjahrChange can
  // split them again. If this entry is not in the list, setCurrentIndex(-1) leaves the combo with
  // no selection.
  const QString aktuell = QStringLiteral("%1-%2").arg(FSJ).arg(FHJ);
  QStringList halbjahre;
  klNotensammlung->ListSIDHJMitNotenToStrings(halbjahre, -1, aktuell);
  // Blocking the signals stops clear and addItems from firing cbHalbjahrChange and rebuilding the
  // group page for an interim item.
  const QSignalBlocker block(cbHalbjahr);
  cbHalbjahr->clear();
  cbHalbjahr->addItems(halbjahre);
  cbHalbjahr->setCurrentIndex(halbjahre.indexOf(aktuell));
}

void TfrmNotentabelle::cbHalbjahrChange() {
  const QString item = cbHalbjahr->currentText();
  bool ok = false;
  // An item "SJ-HJ" is split at '-'. Each part that does not parse as a number becomes -1, and
  // FillGruppe is still called with it.
  FSJ = GetToken(item, QLatin1Char('-'), 1).toInt(&ok);
  if (!ok) FSJ = -1;
  FHJ = GetToken(item, QLatin1Char('-'), 2).toInt(&ok);
  if (!ok) FHJ = -1;
  FillGruppe(FSJ, FHJ);
}

// Puts a new item in the cell, so an earlier jump mark or background is dropped on each refill.
// Behaviour columns show a level taken from the text, and average columns look up their group in
// kDurchschnitte. Every other column shows the table entry and is checked for a grade jump.
void TfrmNotentabelle::FillZelle(QTableWidget* AGrid, int ARow, int ACol, int ASID, int ASJ, int AHJ) {
  const QString kopf = Kopf(AGrid, ACol);
  TKLNotensammlung& ns = *klNotensammlung;
  QTableWidgetItem* item = Zelle(QString());
  if (kopf == QLatin1String("-AV-") || kopf == QLatin1String("-SV-")) {
    item->setText(VerhaltenTextToStufe(ns.GetNoteText(ASJ, AHJ, ASID, kopf == QLatin1String("-AV-") ? kAV : kSV), 3));
  } else if (IstDurchschnitt(kopf)) {
    // A header that matches no entry of kDurchschnitte leaves the cell empty.
    for (const auto& [name, gruppe] : kDurchschnitte)
      if (kopf == QLatin1String(name)) item->setText(ns.GetNotendurschnittStr(ASJ, AHJ, ASID, QLatin1String(gruppe), false));
  } else {
    item->setText(ns.GetNoteTabelleneintragStr(ASJ, AHJ, ASID, kopf));
    // Absence days and free text are no grades: a count that changes is no grade jump.
    if (ns.GetZensurensprungKZ(ASJ, AHJ, ASID, kopf, item->text()) == kmSprung &&
        SpaltenArt(kopf) == TKLNotenArt::Note) {
      item->setData(Qt::UserRole, int(kmSprung));
      item->setBackground(kSprungFarbe);
    }
  }
  AGrid->setItem(ARow, ACol, item);
}

// The grid is hidden and its updates are paused while it is rebuilt from scratch, then shown again
// at the end.
void TfrmNotentabelle::FillGruppe(int ASJ, int AHJ) {
  // The half-year shown is the one the preview and the prints use.
  FSJ = ASJ;
  FHJ = AHJ;
  ui::prompter().setBusyCursor(true);
  // The cells read the entries of the half-year and of the one before (grade jumps) from memory.
  const db::ReadTransaction lesen(dmData->DBConnection);
  const TKLNotenVorrat vorrat;
  sgGruppe->setUpdatesEnabled(false);
  sgGruppe->hide();
  sgGruppe->clear();
  sgGruppe->setRowCount(0);

  // One row per selected pupil, with entries or without.
  struct Schueler {
    int sid;
    QString name, vorname, geschlecht, geburtsdatum, klasse;
    bool gesperrt;
  };
  QList<Schueler> schueler;
  QList<int> sids;
  // Subject columns, the -D- column and the behaviour columns are appended after these nine fixed
  // headers.
  QStringList koepfe{"SID", "Schüler", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "Klasse", "SJ", "HJ"};
  bool verhalten = false;
  int faecher = 0;
  QHash<QString, TKLDNote> schnitte;
  // The reads take a moment per page on a share: away from the window, which repaints meanwhile and
  // shows the wait box when it lasts.
  const QString schuelerSql =
      QStringList{"SELECT ID, Name, Vorname, Geburtsdatum, Geschlecht, Klasse, MLock FROM schueler",
                  SchuelerBedingung(QStringLiteral("WHERE")), SchuelerOrder()}
          .join(QStringLiteral("\r\n"));
  db::Connection& verbindung = dmData->DBConnection;
  {
    // A failed read is told afterwards, on the window's thread, as it would have been without the step.
    db::runAway(verbindung, QStringLiteral("Übersicht wird erstellt ..."), [&] {
      // The grades of a class lie on pages all over the file: read in order first, not page by page.
      db::readAhead(verbindung, db::kReadAheadUpTo);
      db::Query& q = dmData->QY;
      q.close();
      q.setSql(schuelerSql);
      if (q.open())
        for (; !q.eof(); q.next()) {
          schueler.append({int(q.asInteger(QStringLiteral("ID"))), q.asString(QStringLiteral("Name")),
                           q.asString(QStringLiteral("Vorname")), q.asString(QStringLiteral("Geschlecht")),
                           q.asString(QStringLiteral("Geburtsdatum")), q.asString(QStringLiteral("Klasse")),
                           q.asBool(QStringLiteral("MLock"))});
          sids << schueler.last().sid;
        }
      q.close();
      // Loads both the shown half-year and the one before it for these pupils, so FillZelle can
      // compare them for grade jumps without a query per cell.
      klNotensammlung->Vorladen(ASJ, AHJ, sids);
      klNotensammlung->Vorladen(GetVorherigesHJJahr(ASJ, AHJ), GetVorherigesHJ(AHJ), sids);

      // Subject columns: the keys of the subject list with a grade or a text in that half-year among the
      // selected pupils, in the list's order.
      const QStringList mitEintrag = klNotensammlung->VorgeladeneFaecher(ASJ, AHJ, sids);
      const QSet<QString> gesucht(mitEintrag.cbegin(), mitEintrag.cend());
      if (!gesucht.isEmpty()) {
        db::Query& qy = klNotensammlung->QY;
        qy.close();
        // GROUP BY makes each name appear once, and ORDER BY "POS" gives the subject list's order.
        // Only names found among the pupils' entries become columns.
        qy.setSql(QStringLiteral("SELECT Name FROM Faecher WHERE Name IS NOT NULL GROUP BY Name ORDER BY \"POS\""));
        if (qy.open())
          for (; !qy.eof(); qy.next()) {
            const QString kz = db::textOf(qy.valueAt(0));
            if (!gesucht.contains(kz)) continue;
            koepfe << kz;
            ++faecher;
            // The behaviour flag is set if either behaviour entry is among the subject columns.
            verhalten = verhalten || kz == kAV || kz == kSV;
          }
        qy.close();
      }
      // The averages row of the group: every subject over the pupils of the filter, read in one pass.
      if (sids.size() > 1) schnitte = klNotensammlung->GetNotendurschnitteFaecher(ASJ, AHJ, -2, &sids);
    });
  }
  // The -D- column appears only when there is at least one subject column.
  if (faecher > 0) koepfe << QStringLiteral("-D-");
  // The behaviour level columns are added only for schools in NI, and only when a behaviour entry
  // exists.
  if (klSchule->bundesland == QLatin1String("NI") && verhalten) koepfe << QStringLiteral("-AV-") << QStringLiteral("-SV-");
  sgGruppe->setColumnCount(koepfe.size());
  sgGruppe->setHorizontalHeaderLabels(koepfe);

  sgGruppe->setRowCount(int(schueler.size()));
  for (int row = 0; row < schueler.size(); ++row) {
    const Schueler& s = schueler[row];
    auto* id = Zelle(QString::number(s.sid));
    auto* name = Zelle(s.name + QStringLiteral(", ") + s.vorname, Qt::AlignLeft | Qt::AlignVCenter);
    name->setToolTip(name->text());  // the column may show it shortened
    if (s.gesperrt) {
      // A locked pupil is marked on the SID cell's user data and shown with a lock icon beside the
      // name.
      id->setData(Qt::UserRole, int(kmGesperrt));
      name->setIcon(ui::icon(QStringLiteral("object-locked")));
    }
    sgGruppe->setItem(row, colSID, id);
    sgGruppe->setItem(row, colSchueler, name);
    sgGruppe->setItem(row, colName, Zelle(s.name));
    sgGruppe->setItem(row, colVorname, Zelle(s.vorname));
    sgGruppe->setItem(row, colGeschlecht, Zelle(s.geschlecht));
    sgGruppe->setItem(row, colGeburtsdatum, Zelle(s.geburtsdatum));
    sgGruppe->setItem(row, colKlasse, Zelle(s.klasse));
    sgGruppe->setItem(row, colSJ, Zelle(QString::number(ASJ)));
    sgGruppe->setItem(row, colHJ, Zelle(QString::number(AHJ)));
  }
  // Rows follow the order of sids, which is the query's order, so row i belongs to sids[i].
  for (int row = 0; row < sids.size(); ++row)
    for (int c = colErstesFach; c < koepfe.size(); ++c) FillZelle(sgGruppe, row, c, sids[row], ASJ, AHJ);

  // The averages row of the group: every subject over the pupils of the filter, read in one pass.
  if (sids.size() > 1) {
    // The averages row is appended after every data row is filled, because SchnittZelle reads the
    // rows above it. It has no SID, SJ or HJ cells, so Zahl gives -1 for them and
    // EintragBearbeiten refuses to edit it.
    const int row = sgGruppe->rowCount();
    sgGruppe->insertRow(row);
    sgGruppe->setItem(row, colSchueler, Zelle(QStringLiteral("-D-"), Qt::AlignLeft | Qt::AlignVCenter));
    for (int c = colErstesFach; c < koepfe.size(); ++c)
      if (!IstDurchschnitt(koepfe[c]))
        sgGruppe->setItem(row, c, Zelle(SchnittZelle(sgGruppe, c, row, [&] {
                            return klNotensammlung->FormatDNote(schnitte.value(koepfe[c]));
                          })));
  }

  // The hidden columns still hold SID, SJ and HJ, which Zahl reads when a cell is edited.
  for (int c : {colSID, colName, colVorname, colGeschlecht, colGeburtsdatum, colKlasse, colSJ, colHJ})
    sgGruppe->setColumnHidden(c, true);
  SpaltenAnpassen(sgGruppe, colSchueler, colErstesFach);
  // The first row's pupil becomes the remembered pupil, or -1 when there are no rows.
  FSID_Gruppe = sgGruppe->rowCount() > 0 ? Zahl(sgGruppe, 0, colSID) : -1;
  // Without subject columns the grid is hidden and lbGruppeLeer explains why. There are three
  // cases: no pupils selected, one pupil, or several pupils without entries in this half-year.
  sgGruppe->setVisible(faecher > 0);
  sgGruppe->setUpdatesEnabled(true);
  // An empty page says why, and where the grades come from.
  const QString halbjahr = QStringLiteral("%1. Halbjahr %2").arg(AHJ).arg(JahrToSchuljahr(ASJ));
  lbGruppeLeer->setText(
      faecher > 0 ? QString()
      : schueler.isEmpty()
          ? QStringLiteral("Keine Schüler ausgewählt: Die Übersicht zeigt die Schüler, die im Hauptfenster ausgewählt "
                           "sind (Suchfeld, Filter). Bitte wählen Sie dort Schüler aus.")
          : (schueler.size() == 1 ? QStringLiteral("Für den ausgewählten Schüler sind im %1 noch keine Noten oder "
                                                   "Texte eingetragen.")
                                        .arg(halbjahr)
                                  : QStringLiteral("Für die %1 ausgewählten Schüler sind im %2 noch keine Noten oder "
                                                   "Texte eingetragen.")
                                        .arg(schueler.size())
                                        .arg(halbjahr)) +
                QStringLiteral("\n\nNoten und Texte tragen Sie im Hauptfenster unter „Eingabe“ ein; ein anderes "
                               "Halbjahr wählen Sie oben rechts."));
  lbGruppeLeer->setVisible(faecher == 0);
  // FGruppeName is what UpdateTitel shows while the group page is current.
  FGruppeName = QStringLiteral("Zeugnisnoten   ") + JahrToSchuljahr(ASJ) + QStringLiteral("  ") +
                QString::number(AHJ) + QStringLiteral(". Halbjahr");
  UpdateTitel();
  ui::prompter().setBusyCursor(false);
}

// ---- pupil page

void TfrmNotentabelle::FillSchuelerListe() {
  // Index 0 is a placeholder with data -1. FillSchueler(-1) then clears the pupil page until a
  // pupil is chosen.
  const QSignalBlocker block(cbSchueler);
  cbSchueler->clear();
  cbSchueler->addItem(QStringLiteral("<Schüler auswählen>"), -1);
  db::Query& q = dmData->QY;
  q.close();
  q.setSql(QStringList{"SELECT ID, Name, Vorname, Klasse FROM schueler", SchuelerBedingung(QStringLiteral("WHERE")),
                       SchuelerOrder()}
               .join(QStringLiteral("\r\n")));
  if (q.open())
    for (; !q.eof(); q.next())
      cbSchueler->addItem(q.asString(QStringLiteral("Name")) + QStringLiteral(", ") +
                              q.asString(QStringLiteral("Vorname")) + QStringLiteral("   ") +
                              q.asString(QStringLiteral("Klasse")),
                          int(q.asInteger(QStringLiteral("ID"))));
  q.close();
  cbSchueler->setCurrentIndex(0);
  FillSchueler(-1);
}

void TfrmNotentabelle::SchuelerSchritt(int ADelta) {
  // Stepping back from the first pupil lands on the placeholder at index 0, which clears the page.
  // Stepping past either end does nothing.
  const int index = cbSchueler->currentIndex() + ADelta;
  if (index < 0 || index >= cbSchueler->count()) return;
  cbSchueler->setCurrentIndex(index);
  FillSchueler(cbSchueler->itemData(index).toInt());
}

void TfrmNotentabelle::FillSchueler(int AID) {
  ui::prompter().setBusyCursor(true);
  FSchueler_ID = AID;
  // A pupil that fails to load is treated like no pupil: the ID becomes -1 and klSchueler is
  // cleared.
  if (AID < 0 || !SchuelerLoad(AID)) {
    FSchueler_ID = -1;
    klSchueler->Clear();
  }
  const int index = cbSchueler->findData(FSchueler_ID);
  // Keeps the combo on the loaded pupil when the call did not come from the combo, for example
  // from pgcChange.
  if (index >= 0 && index != cbSchueler->currentIndex()) {
    const QSignalBlocker block(cbSchueler);
    cbSchueler->setCurrentIndex(index);
  }
  // "Previous" shows only past the first entry, and "next" only before the last one.
  btSchuelerPrior->setVisible(cbSchueler->currentIndex() > 0);
  btSchuelerNext->setVisible(cbSchueler->currentIndex() < cbSchueler->count() - 1);

  sgSchueler->setUpdatesEnabled(false);
  sgSchueler->clear();
  sgSchueler->setRowCount(0);
  QStringList koepfe{"SJ", "HJ", "Schuljahr", "HJ"};
  bool verhalten = false;
  QList<std::pair<int, int>> halbjahre;
  if (FSchueler_ID >= 0) {
    db::Query& qy = klNotensammlung->QY;
    qy.close();
    // Lists the subjects in which this pupil has a non-empty grade or text in any half-year,
    // ordered by Faecher.Pos. The join drops keys that are not in Faecher.
    qy.setSql(QStringList{"SELECT Notensammlung.FachKZ, Faecher.Name FROM Notensammlung, Faecher",
                          "WHERE Notensammlung.SID=:SID",
                          "AND (Notensammlung.Note<>:LeerStr OR Notensammlung.Text<>:LeerStr)",
                          "AND Notensammlung.FachKZ=Faecher.Name", "GROUP BY Notensammlung.FachKZ",
                          "ORDER BY Faecher.Pos"}
                  .join(QStringLiteral("\r\n")));
    qy.setParam(QStringLiteral("SID"), FSchueler_ID);
    qy.setParam(QStringLiteral("LeerStr"), QString());
    if (qy.open())
      for (; !qy.eof(); qy.next()) {
        const QString kz = qy.asString(QStringLiteral("FachKZ"));
        koepfe << kz;
        verhalten = verhalten || kz == kAV || kz == kSV;
      }
    qy.close();
    // The average columns depend on the pupil's school form: GS gets -DGS1- and -DGS2-, every
    // other form gets -D1- to -D3-.
    koepfe << QStringLiteral("-D-");
    if (klSchueler->Schulform != QLatin1String("GS"))
      koepfe << QStringLiteral("-D1-") << QStringLiteral("-D2-") << QStringLiteral("-D3-");
    else
      koepfe << QStringLiteral("-DGS1-") << QStringLiteral("-DGS2-");
    if (klSchule->bundesland == QLatin1String("NI") && verhalten)
      koepfe << QStringLiteral("-AV-") << QStringLiteral("-SV-");

    db::Query& q = dmData->QY;
    q.close();
    // One row per half-year with entries for this pupil, newest first.
    q.setSql(QStringLiteral("SELECT SJ, HJ FROM Notensammlung\r\nWHERE SID=:SID\r\nGROUP BY SJ, HJ\r\n"
                            "ORDER BY SJ DESC, HJ DESC"));
    q.setParam(QStringLiteral("SID"), FSchueler_ID);
    if (q.open())
      for (; !q.eof(); q.next())
        halbjahre << std::pair{int(q.asInteger(QStringLiteral("SJ"))), int(q.asInteger(QStringLiteral("HJ")))};
    q.close();
  }
  sgSchueler->setColumnCount(koepfe.size());
  sgSchueler->setHorizontalHeaderLabels(koepfe);
  const int aktuellSJ = SchuljahrToJahr(klSchule->Schuljahr);
  for (const auto& [sj, hj] : halbjahre) {
    const int row = sgSchueler->rowCount();
    sgSchueler->insertRow(row);
    auto* sjItem = Zelle(QString::number(sj));
    // The school's current half-year is marked with kmAktuell and set in bold from the Schuljahr
    // column on.
    const bool aktuell = sj == aktuellSJ && hj == klSchule->Halbjahr;
    if (aktuell) sjItem->setData(Qt::UserRole, int(kmAktuell));
    sgSchueler->setItem(row, scolSJ, sjItem);
    sgSchueler->setItem(row, scolHJ, Zelle(QString::number(hj)));
    sgSchueler->setItem(row, scolSchuljahr, Zelle(JahrToSchuljahr(sj)));
    sgSchueler->setItem(row, scolHalbjahr, Zelle(QString::number(hj) + QLatin1Char('.')));
    for (int c = scolErstesFach; c < koepfe.size(); ++c) FillZelle(sgSchueler, row, c, FSchueler_ID, sj, hj);
    if (aktuell)
      for (int c = scolSchuljahr; c < koepfe.size(); ++c)
        if (QTableWidgetItem* item = sgSchueler->item(row, c)) {
          QFont f = item->font();
          f.setBold(true);
          item->setFont(f);
        }
  }
  // The averages of every subject over all half-years of the pupil.
  if (halbjahre.size() > 1) {
    const int row = sgSchueler->rowCount();
    sgSchueler->insertRow(row);
    sgSchueler->setItem(row, scolSchuljahr, Zelle(QStringLiteral("-D-")));
    for (int c = scolErstesFach; c < koepfe.size(); ++c)
      if (!IstDurchschnitt(koepfe[c]))
        sgSchueler->setItem(row, c, Zelle(SchnittZelle(sgSchueler, c, row, [&] {
                              return klNotensammlung->GetNotendurschnittFachStr(-1, -1, FSchueler_ID, koepfe[c]);
                            })));
  }
  sgSchueler->setColumnHidden(scolSJ, true);
  sgSchueler->setColumnHidden(scolHJ, true);
  sgSchueler->setColumnWidth(scolSchuljahr, 100);
  sgSchueler->setColumnWidth(scolHalbjahr, 25);
  SpaltenAnpassen(sgSchueler, -1, scolErstesFach);
  // The grid and the decision fields show only when the pupil has at least one half-year with
  // entries.
  const bool gitter = !halbjahre.isEmpty();
  sgSchueler->setVisible(gitter);
  sgSchueler->setUpdatesEnabled(true);

  SchuelerDatenAnzeigen();
  EntscheidungSichtbar(gitter);
  // The preview tab is shown only while a pupil is loaded.
  pgc->setTabVisible(pgc->indexOf(tbsVorschau), FSchueler_ID >= 0);
  if (FSchueler_ID >= 0) ShowVorschau();
  LoadSchuelerBild(FSchueler_ID);

  const TKLSchueler& s = *klSchueler;
  QString d1;
  if (FSchueler_ID >= 0) {
    // The school number is shown only when it is positive.
    d1 = AddStrSep(d1, s.SNR > 0 ? QString::number(s.SNR) : QString(), QString(), QStringLiteral("SNR "));
    d1 = AddStrSep(d1, DateToText(QStringLiteral("dd.mm.yyyy"), s.Geburtsdatum), QStringLiteral("   "),
                   QStringLiteral("geb. "));
    // The age is added only for a valid birth date later than the date in the condition.
    if (s.Geburtsdatum.isValid() && s.Geburtsdatum > QDate(1899, 12, 31))
      d1 = AddStrSep(d1, s.GetFieldText(QStringLiteral("Alter"), QString(), QStringLiteral("\n")),
                     QStringLiteral("   "), QStringLiteral(" "));
    d1 = AddStrSep(d1, s.Klasse, QStringLiteral("    "));
    d1 = AddStrSep(d1, s.Schulform, QStringLiteral("   "));
    d1 = AddStrSep(d1, IntToStrDef(s.Stufe, QString()), QStringLiteral("  "));
  }
  lbSchuelerDaten1->setText(d1);
  QString d2;
  if (FSchueler_ID >= 0) {
    d2 = AddStrSep(d2, DateToText(QString(), s.Zugangdatum), QString(), QStringLiteral("Zugang: "));
    d2 = AddStrSep(d2, IntToStrDef(s.Einschuljahr, QString()), QStringLiteral("    "), QStringLiteral("Einschulung: "));
    d2 = AddStrSep(d2, s.GetFieldText(QStringLiteral("Schulbesuchsjahr"), QString(), QStringLiteral("\n")),
                   QStringLiteral("   "), QStringLiteral("Schulbesuchsjahr: "));
    d2 = AddStrSep(d2, s.Klassenlehrer, QStringLiteral("    "), QStringLiteral("KL: "));
  }
  lbSchuelerdaten2->setText(d2);
  UpdateTitel();
  ui::prompter().setBusyCursor(false);
}

// Shows or hides the decision fields together with their labels.
void TfrmNotentabelle::EntscheidungSichtbar(bool AVisible) {
  for (QWidget* w : std::initializer_list<QWidget*>{cbNV, cbSchulempfehlung, cbAbschluss, lbSchulempfehlung, lbAbschluss})
    w->setVisible(AVisible);
}

void TfrmNotentabelle::SchuelerDatenAnzeigen() {
  const TKLSchueler& s = *klSchueler;
  const bool gesperrt = FSchueler_ID >= 0 && s.MLocked;
  imLock->setVisible(gesperrt);
  // Locked pupils, a read-only file and read-only pupil data leave the decision fields as they are.
  const bool aenderbar = FSchueler_ID >= 0 && !gesperrt && !klProg->ReadOnly && !SchuelerRO;
  for (QWidget* w : std::initializer_list<QWidget*>{cbNV, cbSchulempfehlung, cbAbschluss}) w->setEnabled(aenderbar);
  // A stored value the list does not offer stays selectable, so writing the other fields keeps it.
  const auto fuellen = [](QComboBox* ABox, const QStringList& AItems, const QString& AWert) {
    ui::setListEntries(ABox, AItems);
    ui::showListValue(ABox, AWert);
  };
  QStringList abschluesse;
  klOptions->AuswahldatenSetStringsKZ(abschluesse, QStringLiteral("ABSCHLUSS"), QString());
  // Empty options are removed, so the combo offers no blank entry of its own.
  abschluesse.removeAll(QString());
  fuellen(cbSchulempfehlung, kSchulempfehlungen, FSchueler_ID >= 0 ? s.Schulempfehlung : QString());
  fuellen(cbAbschluss, abschluesse, FSchueler_ID >= 0 ? s.Abschluss : QString());
  // The signals are blocked while the check box is set from the stored value.
  const QSignalBlocker block(cbNV);
  cbNV->setChecked(FSchueler_ID >= 0 && s.NV);
}

// A pupil with no picture, or with data that readPicture cannot read, gets an empty label, and the
// label is hidden.
void TfrmNotentabelle::LoadSchuelerBild(int AID) {
  QImage bild;
  if (AID >= 0) {
    db::Query& q = dmData->QY;
    q.close();
    q.setSql(QStringLiteral("SELECT Bild, Name, Vorname FROM Schueler WHERE ID=:SID"));
    q.setParam(QStringLiteral("SID"), AID);
    if (q.open() && !q.eof()) {
      const QByteArray daten = q.asBlob(QStringLiteral("Bild"));
      bild = image::readPicture(daten);
    }
    q.close();
  }
  imSchuelerBild->setPixmap(bild.isNull() ? QPixmap() : QPixmap::fromImage(bild));
  imSchuelerBild->setVisible(!bild.isNull());
}

// Each rejection shows the stored values again through SchuelerDatenAnzeigen, which undoes the
// user's change on screen. Returns false on a rejection, true when nothing differs, and otherwise
// whether the UPDATE ran.
bool TfrmNotentabelle::SaveSchuelerDaten() {
  if (FSchueler_ID < 0) return false;
  const bool nv = cbNV->isChecked();
  const QString abschluss = cbAbschluss->currentText();
  const QString empfehlung = cbSchulempfehlung->currentText();
  const auto abweisen = [this](const QString& AText) {
    if (!AText.isEmpty()) ui::showMessage(AText);
    SchuelerDatenAnzeigen();
    return false;
  };
  if (klProg->ReadOnly || SchuelerRO) return abweisen(kSchreibschutz);
  // The lock is read from the file, not from what the page showed when it was built.
  if (!SchuelerLoad(FSchueler_ID)) return abweisen(QString());
  if (klSchueler->MLocked) return abweisen(kGesperrt);
  // A failed CheckPWAdmin rejects without a message of its own.
  if (!klProg->CheckPWAdmin()) return abweisen(QString());

  // Only the field the user changed is written; the others keep their stored form (NULL stays NULL).
  QStringList spalten;
  QList<QPair<QString, QVariant>> werte;
  const auto aendern = [&](const QString& ASpalte, const QVariant& AWert) {
    spalten << ASpalte + QStringLiteral("=:") + ASpalte;
    werte.append({ASpalte, AWert});
  };
  // Example: with only NV toggled, the statement is "UPDATE Schueler SET NV=:NV WHERE ID=:ID" with
  // the single parameter NV.
  if (nv != klSchueler->NV) aendern(QStringLiteral("NV"), nv ? 1 : 0);
  if (abschluss != klSchueler->Abschluss) aendern(QStringLiteral("Abschluss"), abschluss);
  if (empfehlung != klSchueler->Schulempfehlung) aendern(QStringLiteral("Schulempfehlung"), empfehlung);
  if (spalten.isEmpty()) return true;

  db::Query& q = dmData->QY;
  q.close();
  q.setSql(QStringLiteral("UPDATE Schueler SET ") + spalten.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ID=:ID"));
  q.setParam(QStringLiteral("ID"), FSchueler_ID);
  for (const auto& [spalte, wert] : werte) q.setParam(spalte, wert);
  const bool ok = q.execute();
  q.close();
  // Refreshes the main window's pupil table so it shows the written values.
  dmData->tbSchueler.refresh();
  // The pupil object and the preview show what the file now holds.
  SchuelerLoad(FSchueler_ID);
  SchuelerDatenAnzeigen();
  ShowVorschau();
  return ok;
}

// ---- cell edit

bool TfrmNotentabelle::EintragBearbeiten(QTableWidget* AGrid, int ACol, int ARow, int ASID, int ASJ, int AHJ) {
  const QString kopf = Kopf(AGrid, ACol);
  // The averages row has no SID, SJ or HJ, so Zahl gives -1 and the edit is refused.
  if (ASID < 0 || ASJ < 0 || AHJ < 0) return false;  // the averages row
  SchuelerLoad(ASID);
  const bool gesperrt = klSchueler->MLocked;
  if (!gesperrt) {
    klNotensammlung->ReadANote(ASJ, AHJ, ASID, kopf);
    if (OnNoteEdit) OnNoteEdit(ASJ, AHJ, ASID, kopf);
  }
  // The pupil page's pupil stays the current one.
  if (FSchueler_ID >= 0 && FSchueler_ID != ASID) SchuelerLoad(FSchueler_ID);
  if (gesperrt) {
    ui::showMessage(kGesperrt);
    return false;
  }
  FillZelle(AGrid, ARow, ACol, ASID, ASJ, AHJ);
  // One edit can change every average of its row, so each average column of the row is rebuilt.
  for (int c = 0; c < AGrid->columnCount(); ++c)
    if (IstDurchschnitt(Kopf(AGrid, c))) FillZelle(AGrid, ARow, c, ASID, ASJ, AHJ);
  // The averages row follows the edit at once.
  const int last = AGrid->rowCount() - 1;
  if (IstDurchschnittZeile(AGrid, last)) {
    const QString wert = SchnittZelle(AGrid, ACol, last, [&] {
      // On the group page, -2 with the half-year asks for the group's average. On the pupil page,
      // -1, -1 with the pupil asks for that pupil's average over all half-years.
      return AGrid == sgGruppe ? klNotensammlung->GetNotendurschnittFachStr(ASJ, AHJ, -2, kopf)
                               : klNotensammlung->GetNotendurschnittFachStr(-1, -1, ASID, kopf);
    });
    AGrid->setItem(last, ACol, Zelle(wert));
  }
  return true;
}

// Rejects the fixed columns, the average columns, columns without a header and rows out of range.
bool TfrmNotentabelle::EditGruppeEintrag(int ACol, int ARow) {
  const QString kopf = Kopf(sgGruppe, ACol);
  if (ACol < colErstesFach || ARow < 0 || ARow >= sgGruppe->rowCount() || kopf.isEmpty() || IstDurchschnitt(kopf))
    return false;
  return EintragBearbeiten(sgGruppe, ACol, ARow, Zahl(sgGruppe, ARow, colSID), Zahl(sgGruppe, ARow, colSJ),
                           Zahl(sgGruppe, ARow, colHJ));
}

// The pupil comes from FSchueler_ID; the half-year comes from the row's hidden SJ and HJ cells.
bool TfrmNotentabelle::EditSchuelerEintrag(int ACol, int ARow) {
  const QString kopf = Kopf(sgSchueler, ACol);
  if (ACol < scolErstesFach || ARow < 0 || ARow >= sgSchueler->rowCount() || kopf.isEmpty() ||
      IstDurchschnitt(kopf))
    return false;
  return EintragBearbeiten(sgSchueler, ACol, ARow, FSchueler_ID, Zahl(sgSchueler, ARow, scolSJ),
                           Zahl(sgSchueler, ARow, scolHJ));
}

// ---- pages, title, buttons, keys

QTableWidget* TfrmNotentabelle::AktivesGitter() const {
  // Returns nullptr on the preview page.
  if (pgc->currentWidget() == tbsGruppe) return sgGruppe;
  if (pgc->currentWidget() == tbsEinzelschueler) return sgSchueler;
  return nullptr;
}

// When the page changes and the current group row's pupil is not the one on the pupil page, that
// pupil is opened there. FSID_Gruppe is then cleared, so switching back and forth does not reload
// the pupil.
void TfrmNotentabelle::pgcChange() {
  if (FSID_Gruppe >= 0) {
    const int index = cbSchueler->findData(FSID_Gruppe);
    if (index >= 0 && index != cbSchueler->currentIndex()) {
      cbSchueler->setCurrentIndex(index);
      FillSchueler(FSID_Gruppe);
      FSID_Gruppe = -1;
    }
  }
  UpdateTitel();
}

QString TfrmNotentabelle::Titel() const { return lbTitel->text(); }

// The half-year combo shows only on the group page. The last branch is the preview page, which
// names the pupil and the half-year shown.
void TfrmNotentabelle::UpdateTitel() {
  QWidget* seite = pgc->currentWidget();
  cbHalbjahr->setVisible(seite == tbsGruppe);
  const TKLSchueler& s = *klSchueler;
  if (seite == tbsGruppe) {
    lbTitel->setText(FGruppeName);
  } else if (seite == tbsEinzelschueler) {
    QString t = FSchueler_ID >= 0 ? s.Vorname + QLatin1Char(' ') + s.Name : QString();
    if (FSchueler_ID >= 0 && s.Geburtsdatum.isValid())
      t += QStringLiteral(", geb. ") + DateToText(QString(), s.Geburtsdatum);
    lbTitel->setText(t);
  } else {
    lbTitel->setText(s.Vorname + QLatin1Char(' ') + s.Name + QStringLiteral("   ") + JahrToSchuljahr(FSJ) +
                     QLatin1Char(' ') + QString::number(FHJ) + QStringLiteral(". Halbjahr"));
  }
  UpdateButtons();
}

// The print buttons show only with a visible grid. On the preview page the tools button stays
// visible and uses the preview menu.
void TfrmNotentabelle::UpdateButtons() {
  const QTableWidget* grid = AktivesGitter();
  const bool gitter = grid && !grid->isHidden();
  btPrintZeugnis->setVisible(gitter);
  btPrintNotenblatt->setVisible(gitter);
  btTools->setVisible(gitter || !grid);
  btTools->setMenu(grid ? pmnuTools : pmnuVorschau);
}

// The grid actions need a visible grid, and single-subject printing is offered only on the group
// page.
void TfrmNotentabelle::pmnuToolsPopup() {
  const QTableWidget* grid = AktivesGitter();
  const bool gitter = grid && !grid->isHidden();
  for (QAction* a : {pmnuPrint, pmnuExportExcel, pmnuCopyClipboard}) a->setEnabled(gitter);
  pmnuPrintEinzelfach->setEnabled(gitter && grid == sgGruppe);
}

// Because the filter is installed for the whole application, it sees key presses of every widget
// inside this dialog before that widget does. Escape and F8 close the dialog, and PageUp and
// PageDown step through the pupils on any page. Every key handled here returns true, so the widget
// never gets it.
bool TfrmNotentabelle::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(AWatched);
    if (w == this || isAncestorOf(w)) {
      auto* key = static_cast<QKeyEvent*>(AEvent);
      switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_F8:
          accept();
          return true;
        case Qt::Key_PageDown:
          SchuelerSchritt(1);
          return true;
        case Qt::Key_PageUp:
          SchuelerSchritt(-1);
          return true;
        default:
          break;
      }
      // A character typed into a grid opens its current cell.
      auto* grid = qobject_cast<QTableWidget*>(w);
      // A printable character, such as a typed grade digit, opens the dialog for the grid's
      // current cell and is then consumed. Keys without printable text, such as the arrows, go on
      // to the grid.
      if ((grid == sgGruppe || grid == sgSchueler) && !key->text().isEmpty() && key->text().at(0).isPrint()) {
        if (grid == sgGruppe) EditGruppeEintrag(grid->currentColumn(), grid->currentRow());
        else EditSchuelerEintrag(grid->currentColumn(), grid->currentRow());
        return true;
      }
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}
