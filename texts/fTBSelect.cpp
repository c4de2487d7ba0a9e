/*
 * A modal picker over the shared store klTextbausteine. execute clears the result, loads the
 * collection list and calls FillGrid, which sets the three filter boxes from the store and
 * rebuilds the grid from s.Liste(). Each box change writes the store and refills the grid. Rows
 * are ticked in column M; a double click, or Return in the grid, ticks the current row and
 * accepts. On accept, done calls TakeResult to collect the IDs and codes of the ticked rows. An
 * event filter on every child widget lets digit keys set the rating filter from anywhere in the
 * dialog.
 */
#include "texts/fTBSelect.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"

namespace {

// Where the picker stood when it was last closed in this run.
QRect& letzteLage() {
  // A function-local static shared by all instances; it stays invalid until the first close, so
  // the first opening is placed from the screen.
  static QRect rect;
  return rect;
}

const QString kAlle = QStringLiteral("<alle>");

}  // namespace

TfrmTBSelect::TfrmTBSelect(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBSelect"));
  setWindowTitle(QStringLiteral("Textbausteine auswählen"));
  setSizeGripEnabled(true);

  lbSammlung = new QLabel(QStringLiteral("Bausteinsammlung "), this);
  cbSammlung = new QComboBox(this);
  cbSammlung->setObjectName(QStringLiteral("cbSammlung"));
  cbSammlung->setToolTip(QStringLiteral("Auswahl Bausteinsammlung (Nr)"));
  lbBereich = new QLabel(klTextbausteine->Gruppenbezeichnung, this);
  lbBereich->setObjectName(QStringLiteral("lbBereich"));
  cbBereich = new QComboBox(this);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  cbBereich->setToolTip(
      QStringLiteral("Filter: Fachbereich\r\n\r\nNur Textbausteine des ausgewählten Fachbereichs auflisten."));
  cbTBWertung = new QComboBox(this);
  cbTBWertung->setObjectName(QStringLiteral("cbTBWertung"));
  // Index 0 is "<alle>" and indexes 1 to 9 are the ratings, so an index can serve as the rating
  // value.
  cbTBWertung->addItem(kAlle);
  for (int i = 1; i <= 9; ++i) cbTBWertung->addItem(QString::number(i));
  cbTBWertung->setToolTip(QStringLiteral(
      "Filter: Wertungsstufe\r\n\r\nNur Textbausteine der ausgewählten Wertungsstufe auflisten.\r\n\r\n0 = alle\r\n"
      "1..9  = gut...schlecht\r\n\r\nDirektauswahl der Stufe durch Drücken der Tasten 0 bis 9 möglich."));

  // The column order must match the Column enum, which the rest of the file uses as column
  // numbers.
  Grid = new QTableWidget(0, 4, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setHorizontalHeaderLabels(
      {QStringLiteral("M"), QStringLiteral("Kürzel"), QStringLiteral("Text"), klTextbausteine->Gruppenbezeichnung});
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setWordWrap(true);
  // The text takes the free width; the other columns are as wide as their contents.
  for (int c : {colM, colKuerzel, colBereich}) Grid->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  Grid->horizontalHeader()->setSectionResizeMode(colText, QHeaderView::Stretch);
  ui::rowsFollowColumnWidths(Grid);

  lbFilter = new QLabel(this);
  lbFilter->setObjectName(QStringLiteral("lbFilter"));
  lbFilter->setStyleSheet(QStringLiteral("color: red"));
  lbFilter->setWordWrap(true);  // at the picker's least width it wraps instead of being cut
  btnHilfe = ui::newButton(QStringLiteral("&Hilfe"), QStringLiteral("btnHilfe"), this);
  btnOK = ui::newButton(QStringLiteral("&Übernehmen"), QStringLiteral("btnOK"), this);
  btnOK->setToolTip(QStringLiteral("Textbausteine auswählen und in Text einfügen"));
  btnOK->setDefault(true);
  btnAbbrechen = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  btnAbbrechen->setToolTip(QStringLiteral("Fenster schließen"));

  auto* top = new QHBoxLayout;
  top->addWidget(lbSammlung);
  top->addWidget(cbSammlung);
  top->addWidget(lbBereich);
  top->addWidget(cbBereich, 1);
  top->addWidget(cbTBWertung);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnHilfe);
  bottom->addWidget(lbFilter, 1);
  bottom->addWidget(btnOK);
  bottom->addWidget(btnAbbrechen);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Grid, 1);
  layout->addLayout(bottom);
  // An explicit minimum would let the layout squeeze the captions.
  setMinimumSize(qMax(460, layout->totalMinimumSize().width()), 250);

  connect(cbSammlung, &QComboBox::activated, this, [this] {
    bool ok = false;
    const int n = cbSammlung->currentText().toInt(&ok);
    klTextbausteine->ASammlungID = ok ? n : 1;
    klTextbausteine->SetFachbereiche();
    FillGrid();
  });
  connect(cbBereich, &QComboBox::activated, this, [this] {
    // "<alle>" clears the area filter in the store.
    klTextbausteine->ABereich = cbBereich->currentText() == kAlle ? QString() : cbBereich->currentText();
    FillGrid();
  });
  // Goes through SelectWertung, so the value is clamped before the grid is rebuilt.
  connect(cbTBWertung, &QComboBox::activated, this, [this] { SelectWertung(cbTBWertung->currentIndex()); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { ChooseRow(row); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnHilfe, &QPushButton::clicked, this, &TfrmTBSelect::ShowHelp);

  // The filter sees keys before the focused box or grid handles them; only widgets that exist at
  // this point get it.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);

  if (letzteLage().isValid()) {
    setGeometry(letzteLage());
  } else if (const QScreen* screen = QApplication::primaryScreen()) {
    const QRect s = screen->availableGeometry();
    const int width = qMax(minimumWidth(), 520);
    // Without a saved place, the dialog goes to the primary screen's top right: on 1920×1040 at
    // the origin, right() is 1919 and the width is 520, so x = 1919 − 5 − 520 = 1394 and the
    // height is 940.
    setGeometry(s.right() - 5 - width, s.top(), width, qMax(minimumHeight(), s.height() - 100));
  }
}

TfrmTBSelect::~TfrmTBSelect() = default;

void TfrmTBSelect::SetSammlungen() {
  cbSammlung->clear();
  cbSammlung->addItems(klTextbausteine->SammlungenAuswahl());
  cbSammlung->setCurrentIndex(klTextbausteine->AuswahlSammlung());
}

void TfrmTBSelect::FillGrid() {
  TKLTextbausteine& s = *klTextbausteine;
  // The boxes follow the store rather than the other way round, so changes made through the store
  // elsewhere show up on each refill.
  cbSammlung->setCurrentIndex(s.AuswahlSammlung());
  cbBereich->clear();
  cbBereich->addItem(kAlle);
  cbBereich->addItems(s.Bereiche);
  // An area the collection does not have shows every module instead of an empty list.
  const QString bereich = s.AuswahlBereich();
  cbBereich->setCurrentIndex(bereich.isEmpty() ? 0 : cbBereich->findText(bereich));
  // The area label turns red whenever an area filter is active.
  lbBereich->setStyleSheet(bereich.isEmpty() ? QStringLiteral("color: black") : QStringLiteral("color: red"));
  cbTBWertung->setCurrentIndex(qBound(0, s.AWertung, 9));
  // The clamped rating is written back, so the store holds what the box shows.
  s.AWertung = cbTBWertung->currentIndex();

  Grid->setRowCount(0);
  for (const TKLTextbaustein& tb : s.Liste()) {
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    auto* mark = new QTableWidgetItem;
    mark->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    mark->setCheckState(Qt::Unchecked);
    // The module ID rides on the tick cell under Qt::UserRole; TakeResult reads it back from
    // there.
    mark->setData(Qt::UserRole, tb.ID);
    Grid->setItem(row, colM, mark);
    Grid->setItem(row, colKuerzel, new QTableWidgetItem(tb.Code));
    Grid->setItem(row, colText, new QTableWidgetItem(TKLTextbausteine::ListenText(tb, QStringLiteral("[Textblock] "))));
    auto* bereich = new QTableWidgetItem(TKLTextbausteine::BereichWertungText(tb));
    bereich->setTextAlignment(Qt::AlignCenter);
    Grid->setItem(row, colBereich, bereich);
    // The other cells can be selected but not ticked.
    for (int c = colKuerzel; c <= colBereich; ++c)
      Grid->item(row, c)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  }
  const bool any = Grid->rowCount() > 0;
  // FilterHinweis gets the number of rows shown; with an empty list, OK is disabled.
  lbFilter->setText(s.FilterHinweis(Grid->rowCount()));
  btnOK->setEnabled(any);
  Grid->resizeRowsToContents();
  // A current row is set, so Return in the grid picks the first module without a click.
  if (any) Grid->setCurrentCell(0, colKuerzel);
  setWindowTitle(QStringLiteral("Textbausteine auswählen  [Bausteinsammlung Nr. ") + QString::number(s.ASammlungID) +
                 QStringLiteral("]"));
}

void TfrmTBSelect::SelectWertung(int AWertung) {
  klTextbausteine->AWertung = qBound(0, AWertung, 9);
  FillGrid();
}

void TfrmTBSelect::ChooseRow(int ARow) {
  // currentRow() is -1 when there is no current row, so Return on an empty grid does nothing.
  if (ARow < 0 || ARow >= Grid->rowCount()) return;
  // The row is ticked rather than returned directly, so rows ticked earlier are taken over
  // together with it.
  Grid->item(ARow, colM)->setCheckState(Qt::Checked);
  accept();
}

bool TfrmTBSelect::DigitKey(QKeyEvent* AEvent) {
  const int key = AEvent->key();
  // Only plain or keypad digits count; Ctrl+3, for example, passes on. Key 5 selects rating 5, and
  // 0 selects index 0, which is "<alle>".
  if (key < Qt::Key_0 || key > Qt::Key_9 || (AEvent->modifiers() & ~Qt::KeypadModifier)) return false;
  SelectWertung(key - Qt::Key_0);
  return true;
}

bool TfrmTBSelect::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (DigitKey(key)) return true;
    // Return in the grid chooses the current row; otherwise the default OK would accept with
    // nothing ticked and execute would return false.
    if ((watched == Grid || watched == Grid->viewport()) &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
      ChooseRow(Grid->currentRow());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTBSelect::keyPressEvent(QKeyEvent* event) {
  // Catches digit keys that reach the dialog itself rather than a filtered child.
  if (!DigitKey(event)) QDialog::keyPressEvent(event);
}

void TfrmTBSelect::TakeResult() {
  aTBCode.clear();
  aTBIDs.clear();
  // Walks the rows top to bottom; for codes "A", "" and "B" the result is "A+B", while aTBIDs
  // keeps all three IDs.
  for (int row = 0; row < Grid->rowCount(); ++row) {
    if (Grid->item(row, colM)->checkState() != Qt::Checked) continue;
    aTBIDs << Grid->item(row, colM)->data(Qt::UserRole).toInt();
    const QString code = Grid->item(row, colKuerzel)->text();
    if (!code.isEmpty()) aTBCode += aTBCode.isEmpty() ? code : QStringLiteral("+") + code;
    // The recent list receives the shown list text of each ticked row.
    klTextbausteine->ListeLetzteBausteineAdd(Grid->item(row, colText)->text());
  }
}

void TfrmTBSelect::done(int r) {
  // The place is saved on every close, whether accepted or not.
  letzteLage() = geometry();
  if (r == QDialog::Accepted) TakeResult();
  QDialog::done(r);
}

bool TfrmTBSelect::execute() {
  aTBCode.clear();
  aTBIDs.clear();
  SetSammlungen();
  FillGrid();
  // OK with nothing ticked counts as no choice.
  return ui::prompter().runModal(*this) == QDialog::Accepted && !aTBIDs.isEmpty();
}

void TfrmTBSelect::ShowHelp() {
  ui::TaskDialog d;
  d.title = KLProgName();
  d.instruction = QStringLiteral("Textbausteine aus Liste auswählen");
  d.content = QStringLiteral(
      "<b>Einzelbaustein einfügen:</b><br><br>Auswahl durch Doppelklick auf den gewünschten Textbaustein<br><br>"
      "<b>Mehrere Bausteine gleichzeitig einfügen:</b><br><br>Gewünschte Textbausteine in der Spalte <B>M</B> "
      "ankreuzen und auf den Schalter <i>Übernehmen</i> klicken<br><br><br>Über die Auswahlfelder "
      "<i>Fachbereich</i> und <i>Wertungsstufe</i> lässt sich die Liste auf bestimmte Bausteingruppen "
      "einschränken.<br><br>(Das Textbausteinfenster lässt sich mit der Maus vergrößern und verschieben)");
  d.icon = ui::Icon::Information;
  d.commonButtons = ui::btnOk;
  ui::taskDialog(d);
}
