/*
 * Lets the user tick entries of one selection list and returns their codes. execute stores the
 * category, preset and mode and widens the window to its title. FillGrid reads the list through
 * klOptions->AuswahldatenRead and ticks the preset codes, then the dialog runs modally. A row's
 * state is the text "J" or "N" in column 0, drawn as a check box by CheckCellDelegate; SetChecked
 * also makes the whole row bold and yellow. OK returns CheckedCodes, or "{EMPTY}" when the list
 * had no rows; cancel returns the preset unchanged. EditList opens the list editor and then
 * refills the grid.
 */
#include "core/fDLGAuswahldatenDBSelect.h"

#include <QAction>
#include <QFontMetrics>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/fDLGAuswahldatenDBEdit.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

constexpr int kColCheck = 0;
constexpr int kColKuerzel = 1;
constexpr int kColBezeichnung = 2;
// The tick state is held as the cell's text; IsChecked compares it with kJa.
const QString kJa = QStringLiteral("J");
const QString kNein = QStringLiteral("N");
// Returned for a list without entries, so the caller can tell it apart from an empty choice, which
// returns "".
const QString kEmptyList = QStringLiteral("{EMPTY}");
constexpr int kBelowTop = 40;  // pixels below the active window's top edge

// Draws a check-box cell ("J" or "N") as a check box.
class CheckCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  // Paints the cell's background and selection with its text removed, so "J"/"N" never shows, then
  // a check box centred in the cell whose state follows that text.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const bool checked = cell.text == kJa;
    cell.text.clear();
    const QWidget* widget = option.widget;
    // Falls back to the application style when the option carries no widget.
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);

    QStyleOptionButton box;
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    const QSize extent = style->subElementRect(QStyle::SE_CheckBoxIndicator, &box, widget).size();
    box.rect = QStyle::alignedRect(cell.direction, Qt::AlignCenter, extent, option.rect);
    style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
  }
};

QTableWidgetItem* readOnlyItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  // Without ItemIsEditable the cells cannot be edited; ticks change only through SetChecked.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

TfrmDLGAuswahldatenDBSelect::TfrmDLGAuswahldatenDBSelect(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGAuswahldatenDBSelect"));
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setMinimumSize(200, 200);
  resize(320, 380);

  sg = new QTableWidget(0, 3, this);
  sg->setObjectName(QStringLiteral("sg"));
  sg->horizontalHeader()->hide();
  sg->verticalHeader()->hide();
  sg->verticalHeader()->setDefaultSectionSize(sg->fontMetrics().height() + 8);
  sg->setColumnWidth(kColCheck, 20);
  sg->setColumnWidth(kColKuerzel, 70);
  sg->horizontalHeader()->setStretchLastSection(true);
  sg->setSelectionBehavior(QAbstractItemView::SelectRows);
  sg->setSelectionMode(QAbstractItemView::SingleSelection);
  // Clicks only tick; nothing is typed into the grid.
  sg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sg->setItemDelegateForColumn(kColCheck, new CheckCellDelegate(sg));
  connect(sg, &QTableWidget::cellClicked, this, &TfrmDLGAuswahldatenDBSelect::CheckClicked);
  // A double-click anywhere on a row picks that row and closes the dialog.
  connect(sg, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { RowDoubleClicked(row); });

  pmListe = new QMenu(this);
  pmListe->setObjectName(QStringLiteral("pmListe"));
  miEdit = ui::newMenuItem(pmListe, QStringLiteral("Liste bearbeiten..."), QStringLiteral("miEdit"));
  miPrint = ui::newMenuItem(pmListe, QStringLiteral("Liste drucken"), QStringLiteral("miPrint"));
  connect(miEdit, &QAction::triggered, this, &TfrmDLGAuswahldatenDBSelect::EditList);
  connect(miPrint, &QAction::triggered, this, &TfrmDLGAuswahldatenDBSelect::PrintList);
  ui::setContextMenu(sg, pmListe);

  btnAlle = ui::newButton(QStringLiteral("alle"), QStringLiteral("btnAlle"), this);
  btnAlle->setToolTip(QStringLiteral("Alle Einträge auswählen"));
  btnKein = ui::newButton(QStringLiteral("kein"), QStringLiteral("btnKein"), this);
  btnKein->setToolTip(QStringLiteral("Keinen Eintrag auswählen"));
  btnOK = ui::newButton(QStringLiteral("OK"), QStringLiteral("btnOK"), this);
  btnAlle->setAutoDefault(false);
  btnKein->setAutoDefault(false);
  btnOK->setDefault(true);
  connect(btnAlle, &QPushButton::clicked, this, [this] { SetAll(true); });
  connect(btnKein, &QPushButton::clicked, this, [this] { SetAll(false); });
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnAlle);
  bottom->addWidget(btnKein);
  bottom->addStretch(1);
  bottom->addWidget(btnOK);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addWidget(sg, 1);
  layout->addLayout(bottom);
}

QString TfrmDLGAuswahldatenDBSelect::execute(const QString& AKategorie, const QString& AVorgabeKZ,
                                             bool AMehrfachauswahl) {
  FAnzahl = 0;
  FKategorie = AKategorie;
  FVorgabeKZ = AVorgabeKZ;
  FMehrfachauswahl = AMehrfachauswahl;
  // "alle" makes sense only when several entries may be ticked; "kein" stays available in both
  // modes.
  btnAlle->setEnabled(FMehrfachauswahl);
  setWindowTitle(QStringLiteral("Auswahl ") + AKategorie + QStringLiteral("  (Bitte ankreuzen)"));
  // The caption stays whole in the title bar, which shows it in bold beside its buttons.
  QFont titel = font();
  titel.setBold(true);
  // Width is the bold title plus 110 pixels for the title bar's buttons, but never less than now.
  // A 300-pixel title gives 410.
  resize(qMax(width(), QFontMetrics(titel).horizontalAdvance(windowTitle()) + 110), height());
  FillGrid();
  // Placed after the resize, so the centring uses the new width.
  PlaceOverActiveWindow();
  sg->setFocus();
  // A cancel returns the preset as it came.
  if (ui::prompter().runModal(*this) != ui::mrOk) return AVorgabeKZ;
  return FAnzahl == 0 ? kEmptyList : CheckedCodes();
}

void TfrmDLGAuswahldatenDBSelect::FillGrid() {
  sg->setRowCount(0);
  QStringList codes, texts;
  klOptions->AuswahldatenRead(FKategorie, codes, texts);
  for (int r = 0; r < codes.size(); ++r) {
    sg->insertRow(r);
    sg->setItem(r, kColCheck, readOnlyItem(kNein));
    sg->setItem(r, kColKuerzel, readOnlyItem(codes[r]));
    sg->setItem(r, kColBezeichnung, readOnlyItem(texts[r]));
  }
  FAnzahl = sg->rowCount();

  // Every row whose code equals a preset token is ticked, and tokens not in the list are ignored.
  // In single mode several presets may start ticked; CheckedCodes then returns the first.
  const int presets = GetTokenCount(FVorgabeKZ, QLatin1Char(','));
  for (int i = 1; i <= presets; ++i) {
    const QString code = GetToken(FVorgabeKZ, QLatin1Char(','), quint8(i));
    for (int r = 0; r < FAnzahl; ++r)
      if (sg->item(r, kColKuerzel)->text() == code) SetChecked(r, true);
  }
  // With no entries, the bulk buttons are hidden and printing is disabled.
  btnAlle->setVisible(FAnzahl > 0);
  btnKein->setVisible(FAnzahl > 0);
  miPrint->setEnabled(FAnzahl > 0);
  if (FAnzahl > 0) sg->setCurrentCell(0, kColKuerzel);
  // Codes such as "GYM SEK I" stay whole, also in bold when ticked.
  QFont fett = sg->font();
  fett.setBold(true);
  int breite = 70;
  // The code column is at least 70 pixels, otherwise as wide as the widest code in bold plus 16.
  for (const QString& code : codes) breite = qMax(breite, QFontMetrics(fett).horizontalAdvance(code) + 16);
  sg->setColumnWidth(kColKuerzel, breite);
}

bool TfrmDLGAuswahldatenDBSelect::IsChecked(int ARow) const {
  const QTableWidgetItem* item = sg->item(ARow, kColCheck);
  // A missing cell counts as unticked.
  return item && item->text() == kJa;
}

void TfrmDLGAuswahldatenDBSelect::SetChecked(int ARow, bool AChecked) {
  sg->item(ARow, kColCheck)->setText(AChecked ? kJa : kNein);
  for (int c = 0; c < sg->columnCount(); ++c) {
    QTableWidgetItem* item = sg->item(ARow, c);
    QFont font = sg->font();
    font.setBold(AChecked);
    item->setFont(font);
    // Unticking restores the plain font and clears the background so the default colour shows
    // again.
    item->setData(Qt::BackgroundRole, AChecked ? QVariant(QColor(Qt::yellow)) : QVariant());
  }
}

void TfrmDLGAuswahldatenDBSelect::SetAll(bool AChecked) {
  for (int r = 0; r < sg->rowCount(); ++r) SetChecked(r, AChecked);
}

void TfrmDLGAuswahldatenDBSelect::CheckClicked(int ARow, int AColumn) {
  if (AColumn != kColCheck) return;
  // In single mode the other rows are cleared first, so clicking the ticked row unticks it and
  // leaves none ticked.
  const bool was = IsChecked(ARow);
  if (!FMehrfachauswahl)
    for (int r = 0; r < sg->rowCount(); ++r)
      if (r != ARow) SetChecked(r, false);
  SetChecked(ARow, !was);
}

void TfrmDLGAuswahldatenDBSelect::RowDoubleClicked(int ARow) {
  // In multi mode the double-clicked row is added to the existing ticks; in single mode it becomes
  // the only one.
  if (!FMehrfachauswahl) SetAll(false);
  SetChecked(ARow, true);
  accept();
}

void TfrmDLGAuswahldatenDBSelect::EditList() {
  // Only after the administrator password check.
  if (!klProg->CheckPWAdmin()) return;
  {
    // Scoped so the editor has saved and is destroyed before the grid is read again.
    TfrmDLGAuswahldatenDBEdit editor(this);
    editor.execute(FKategorie, QString());
  }
  FillGrid();  // the preset again: checks made before are gone
}

void TfrmDLGAuswahldatenDBSelect::PrintList() {
  klOptions->AuswahldatenPrint(FKategorie);
}

QString TfrmDLGAuswahldatenDBSelect::CheckedCodes() const {
  QString codes;
  for (int r = 0; r < sg->rowCount(); ++r) {
    if (!IsChecked(r)) continue;
    const QString code = sg->item(r, kColKuerzel)->text();
    // Single mode returns the first ticked code from the top; multi mode joins all of them with
    // ",". The result is empty when nothing is ticked.
    if (!FMehrfachauswahl) return code;
    codes = AddStrSep(codes, code, QStringLiteral(","));
  }
  return codes;
}

void TfrmDLGAuswahldatenDBSelect::PlaceOverActiveWindow() {
  const QWidget* active = QApplication::activeWindow();
  // Stays where it is when no other window is active.
  if (!active || active == this) return;
  const QRect area = active->frameGeometry();
  // Centred horizontally, 40 pixels below the active window's top. An active window at x 100,
  // width 800, and a dialog 320 wide put the dialog at x 340.
  move(area.x() + (area.width() - frameGeometry().width()) / 2, area.y() + kBelowTop);
}
