/*
 * Builds a non-modal table of symbols that puts the chosen character at the cursor of the editor
 * it was last shown for. ShowFor sets the editor and the font, then refills the table, so what is
 * offered follows the editor's font. A double-click or "Einfügen" inserts and emits inserted; the
 * range box refills the grid.
 */
#include "texts/fWPSymbolDlg.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

#include "texts/fTBSelectZeugnis.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Dialogs.h"

TWPSymbolDlg::TWPSymbolDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("WPSymbolDlgEx1"));
  setWindowTitle(QStringLiteral("Symbol / Sonderzeichen einfügen"));
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  cbBereich = new QComboBox(this);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  cbBereich->addItems(wp::symbolBlocks());
  layout->addWidget(cbBereich);
  sgZeichen = new QTableWidget(this);
  sgZeichen->setObjectName(QStringLiteral("sgZeichen"));
  sgZeichen->horizontalHeader()->hide();
  sgZeichen->verticalHeader()->hide();
  // Square cells of 30 pixels; the window width below assumes this size.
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
  // 16 × 30 + 40 = 520 pixels wide.
  resize(16 * 30 + 40, 420);  // sixteen columns

  // A new range refills the grid for the current font.
  connect(cbBereich, &QComboBox::currentIndexChanged, this, &TWPSymbolDlg::ZeichenFill);
  connect(sgZeichen, &QTableWidget::cellDoubleClicked, this, [this] { Einfuegen(); });
  connect(sgZeichen, &QTableWidget::currentItemChanged, this, [this](QTableWidgetItem* AItem) {
    // Example: "é" shows "U+00E9". toUcs4 gives the full code point for characters outside the
    // 16-bit range, which then show more than four digits.
    lbZeichen->setText(AItem && !AItem->text().isEmpty()
                           ? QStringLiteral("U+%1").arg(AItem->text().toUcs4().value(0), 4, 16, QLatin1Char('0')).toUpper()
                           : QString());
  });
  connect(btEinfuegen, &QPushButton::clicked, this, [this] { Einfuegen(); });
  connect(btSchliessen, &QPushButton::clicked, this, &QWidget::hide);
  ZeichenFill();
}

void TWPSymbolDlg::ZeichenFill() {
  // Only what the editor's font can draw is offered.
  if (wp::fillSymbolGrid(*sgZeichen, cbBereich->currentIndex(), sgZeichen->font()) > 0) sgZeichen->setCurrentCell(0, 0);
}

void TWPSymbolDlg::ShowFor(QWidget* AEditor) {
  AWPT = AEditor;
  // Without an editor the dialog's own font is used; a QTextEdit gives the font at its cursor
  // instead.
  QFont f = AEditor ? AEditor->font() : font();
  if (auto* editor = qobject_cast<QTextEdit*>(AEditor)) f = editor->currentFont();
  // Forced to 14 points so the symbols stay readable whatever the editor's size.
  f.setPointSizeF(14);
  sgZeichen->setFont(f);
  // Refilled after the font change, because the characters offered depend on the font.
  ZeichenFill();
  ui::prompter().showModeless(*this);
}

bool TWPSymbolDlg::Einfuegen() {
  const QTableWidgetItem* item = sgZeichen->currentItem();
  // Returns false without emitting inserted when no cell is selected or TBInsertInto reports
  // failure.
  if (!item || !TBInsertInto(AWPT, item->text())) return false;
  emit inserted();
  return true;
}
