// The symbol dialog: the characters an installed font has, by Unicode block.
#include <QComboBox>
#include <QFontComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Dialogs.h"

namespace wp {

namespace {

// A named Unicode block, first and last inclusive.
struct CharRange {
  const char* name;
  char32_t first, last;
};

// The names are UTF-8 and converted with QString::fromUtf8 when they fill the combo box.
constexpr CharRange kRanges[] = {
    {"Latein-1, Ergänzung", 0x00A1, 0x00FF},      {"Lateinisch, erweitert", 0x0100, 0x017F},
    {"Griechisch", 0x0370, 0x03FF},               {"Allgemeine Interpunktion", 0x2010, 0x205E},
    {"Währungszeichen", 0x20A0, 0x20C0},          {"Buchstabenähnliche Symbole", 0x2100, 0x214F},
    {"Zahlzeichen", 0x2150, 0x218B},              {"Pfeile", 0x2190, 0x21FF},
    {"Mathematische Operatoren", 0x2200, 0x22FF}, {"Technische Zeichen", 0x2300, 0x23FF},
    {"Rahmen und Blöcke", 0x2500, 0x259F},        {"Geometrische Formen", 0x25A0, 0x25FF},
    {"Verschiedene Symbole", 0x2600, 0x26FF},     {"Dingbats", 0x2700, 0x27BF},
};

constexpr int kColumns = 16;

}  // namespace

bool symbolDialog(QTextCursor& cursor, QWidget* parent) {
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgSymbol"));
  dlg.setWindowTitle(QStringLiteral("Symbol / Sonderzeichen einfügen"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* form = new QFormLayout;
  auto* font = new QFontComboBox(&dlg);
  font->setObjectName(QStringLiteral("cbSchrift"));
  // The dialog starts with the font at the cursor.
  font->setCurrentFont(cursor.charFormat().font());
  auto* range = new QComboBox(&dlg);
  range->setObjectName(QStringLiteral("cbBereich"));
  for (const CharRange& r : kRanges) range->addItem(QString::fromUtf8(r.name));
  form->addRow(QStringLiteral("Schriftart"), font);
  form->addRow(QStringLiteral("Bereich"), range);
  lay->addLayout(form);
  auto* grid = new QTableWidget(&dlg);
  grid->setObjectName(QStringLiteral("tbZeichen"));
  grid->setColumnCount(kColumns);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->horizontalHeader()->setDefaultSectionSize(28);
  grid->verticalHeader()->setDefaultSectionSize(28);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The minimum size is sixteen columns of 28 px plus 24 px across, and eight rows of 28 px down.
  grid->setMinimumSize(kColumns * 28 + 24, 8 * 28);
  lay->addWidget(grid);
  auto* shown = new QLabel(&dlg);
  shown->setObjectName(QStringLiteral("lbZeichen"));
  lay->addWidget(shown);
  auto* buttons = dialogs::okCancel(dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Einfügen"));
  lay->addWidget(buttons);

  // Only characters the chosen font can draw are offered.
  const auto fill = [&] {
    QFont f = font->currentFont();
    // The grid shows each glyph at 14 pt. The raw font at that size also answers which characters
    // the font covers.
    f.setPointSize(14);
    const QRawFont raw = QRawFont::fromFont(f);
    // qBound keeps a combo box index of -1 (no selection) inside the table.
    const CharRange& r = kRanges[qBound(0, range->currentIndex(), int(std::size(kRanges)) - 1)];
    grid->clear();
    grid->setRowCount(0);
    int n = 0;
    for (char32_t c = r.first; c <= r.last; ++c) {
      if (!raw.supportsCharacter(uint(c))) continue;
      // A row is added each time the count reaches a multiple of sixteen. For example, the 17th
      // supported character (n = 16) makes two rows and lands in cell (1, 0).
      if (n % kColumns == 0) grid->setRowCount(n / kColumns + 1);
      auto* item = new QTableWidgetItem(QString::fromUcs4(&c, 1));
      item->setData(Qt::UserRole, uint(c));
      item->setFont(f);
      item->setTextAlignment(Qt::AlignCenter);
      grid->setItem(n / kColumns, n % kColumns, item);
      ++n;
    }
    // The old items are gone, so the label describing the previous choice is cleared.
    shown->clear();
  };
  fill();
  QObject::connect(font, &QFontComboBox::currentFontChanged, &dlg, fill);
  QObject::connect(range, &QComboBox::currentIndexChanged, &dlg, fill);
  QObject::connect(grid, &QTableWidget::currentItemChanged, &dlg, [shown](QTableWidgetItem* item) {
    if (item)
      shown->setText(QStringLiteral("U+%1  %2").arg(item->data(Qt::UserRole).toUInt(), 4, 16, QChar('0')).toUpper().arg(item->text()));
  });
  // A double click makes that item current and confirms in one step.
  QObject::connect(grid, &QTableWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  const QTableWidgetItem* item = grid->currentItem();
  // Confirming without a chosen cell inserts nothing and reports no change.
  if (!item || item->text().isEmpty()) return false;
  // plainFormat strips field and object markers so the symbol is plain text. Only the family is
  // replaced, so size, bold and colour stay as at the cursor.
  QTextCharFormat format = plainFormat(cursor.charFormat());
  const QTextCharFormat before = format;
  format.setFontFamilies(QStringList{font->currentFont().family()});
  cursor.insertText(item->text(), format);
  cursor.setCharFormat(before);  // typing goes on in the text's own font
  return true;
}

}  // namespace wp
