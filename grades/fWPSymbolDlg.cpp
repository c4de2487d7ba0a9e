/*
 * A modeless grid of printable Unicode characters, grouped by range, that inserts the chosen one
 * into the editor handed to ShowFor. Picking a range in cbBereich refills the grid through
 * ZeichenFill, and lbZeichen shows the code point of the current cell. A double click or
 * btEinfuegen passes the character to TBInsertInto and emits inserted when that succeeds.
 * Schließen only hides the dialog, so it keeps its state for the next ShowFor.
 */
#include "grades/fWPSymbolDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "grades/fTBSelectZeugnis.h"
#include "platform/ui/Prompt.h"

namespace {

// A named, inclusive range of code points; the order of kBereiche is the order of cbBereich's
// entries, and ZeichenFill indexes the array by that entry.
struct Bereich {
  const char* Name;
  char32_t Von, Bis;
};

const Bereich kBereiche[] = {
    {"Sonderzeichen", 0x00A1, 0x00FF},        {"Lateinisch erweitert", 0x0100, 0x017F},
    {"Griechisch", 0x0391, 0x03C9},           {"Satzzeichen", 0x2010, 0x205E},
    {"Währungen", 0x20A0, 0x20BF},            {"Buchstabenähnliche Zeichen", 0x2100, 0x214F},
    {"Brüche und Zahlen", 0x2150, 0x218B},    {"Pfeile", 0x2190, 0x21FF},
    {"Mathematische Zeichen", 0x2200, 0x22FF}, {"Geometrische Formen", 0x25A0, 0x25FF},
    {"Verschiedene Symbole", 0x2600, 0x26FF}, {"Dingbats", 0x2700, 0x27BF},
};
// Characters per grid row; both the table's column count and the row and column arithmetic in
// ZeichenFill depend on it.
constexpr int kSpalten = 16;

}  // namespace

TWPSymbolDlg::TWPSymbolDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WPSymbolDlgEx1"));
  setWindowTitle(QStringLiteral("Symbol / Sonderzeichen einfügen"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  cbBereich = new QComboBox(this);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  for (const Bereich& b : kBereiche) cbBereich->addItem(QString::fromUtf8(b.Name));
  layout->addWidget(cbBereich);
  sgZeichen = new QTableWidget(0, kSpalten, this);
  sgZeichen->setObjectName(QStringLiteral("sgZeichen"));
  sgZeichen->horizontalHeader()->hide();
  sgZeichen->verticalHeader()->hide();
  sgZeichen->horizontalHeader()->setDefaultSectionSize(30);
  sgZeichen->verticalHeader()->setDefaultSectionSize(30);
  sgZeichen->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgZeichen->setSelectionMode(QAbstractItemView::SingleSelection);
  layout->addWidget(sgZeichen, 1);
  auto* unten = new QHBoxLayout;
  lbZeichen = new QLabel(this);
  lbZeichen->setObjectName(QStringLiteral("lbZeichen"));
  btEinfuegen = new QPushButton(QStringLiteral("Einfügen"), this);
  btEinfuegen->setObjectName(QStringLiteral("btEinfuegen"));
  auto* btSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
  btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
  unten->addWidget(lbZeichen, 1);
  unten->addWidget(btEinfuegen);
  unten->addWidget(btSchliessen);
  layout->addLayout(unten);
  // Wide enough for 16 columns of 30 pixels plus 40 pixels for the frame and margins.
  resize(16 * 30 + 40, 420);

  connect(cbBereich, &QComboBox::currentIndexChanged, this, &TWPSymbolDlg::ZeichenFill);
  connect(sgZeichen, &QTableWidget::cellDoubleClicked, this, [this] { Einfuegen(); });
  connect(sgZeichen, &QTableWidget::currentItemChanged, this, [this](QTableWidgetItem* AItem) {
    // The code point in hex with at least four digits, upper-cased, so "€" gives U+20AC; an empty
    // or missing cell clears the label.
    lbZeichen->setText(AItem && !AItem->text().isEmpty()
                           ? QStringLiteral("U+%1").arg(AItem->text().toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper()
                           : QString());
  });
  connect(btEinfuegen, &QPushButton::clicked, this, [this] { Einfuegen(); });
  // Hiding instead of closing keeps the dialog and its last range for the next ShowFor.
  connect(btSchliessen, &QPushButton::clicked, this, &QWidget::hide);
  ZeichenFill();
}

void TWPSymbolDlg::ZeichenFill() {
  // currentIndex is -1 while nothing is selected; qBound keeps the index inside kBereiche, falling
  // back to the first range.
  const Bereich& b = kBereiche[qBound(0, cbBereich->currentIndex(), int(std::size(kBereiche)) - 1)];
  QStringList zeichen;
  // Unassigned and non-printable code points are skipped, so the cells fill without gaps and there
  // may be fewer of them than the range holds.
  for (char32_t c = b.Von; c <= b.Bis; ++c)
    if (QChar::isPrint(c) && QChar::category(c) != QChar::Other_NotAssigned) zeichen << QString::fromUcs4(&c, 1);
  // clear drops the items of the previous range before the row count is set anew.
  sgZeichen->clear();
  // The row count is rounded up: 95 characters give (95 + 15) / 16 = 6 rows, the last of them
  // holding 15 cells.
  sgZeichen->setRowCount(int((zeichen.size() + kSpalten - 1) / kSpalten));
  for (int i = 0; i < zeichen.size(); ++i) {
    auto* item = new QTableWidgetItem(zeichen[i]);
    item->setTextAlignment(Qt::AlignCenter);
    sgZeichen->setItem(i / kSpalten, i % kSpalten, item);
  }
  // Making the first cell current also fills lbZeichen through currentItemChanged.
  if (!zeichen.isEmpty()) sgZeichen->setCurrentCell(0, 0);
}

void TWPSymbolDlg::ShowFor(QWidget* AEditor) {
  // AWPT keeps the target for later insertions. The grid shows the font at a QTextEdit's cursor,
  // otherwise the widget's own font, or the dialog's when there is no editor, always at 14 points.
  AWPT = AEditor;
  QFont f = AEditor ? AEditor->font() : font();
  if (auto* editor = qobject_cast<QTextEdit*>(AEditor)) f = editor->currentFont();
  f.setPointSizeF(14);
  sgZeichen->setFont(f);
  ui::prompter().showModeless(*this);
}

bool TWPSymbolDlg::Einfuegen() {
  const QTableWidgetItem* item = sgZeichen->currentItem();
  // Nothing is emitted when no cell is current or when TBInsertInto returns false.
  if (!item || !TBInsertInto(AWPT, item->text())) return false;
  emit inserted();
  return true;
}
