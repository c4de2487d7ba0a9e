// The paragraph frame and shading dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Dialogs.h"

namespace wp {

namespace {

const QList<QPair<QString, QColor>>& lineColors() {
  static const QList<QPair<QString, QColor>> colors = {{QStringLiteral("Schwarz"), QColor(Qt::black)},
                                                       {QStringLiteral("Grau"), QColor(0x80, 0x80, 0x80)},
                                                       {QStringLiteral("Rot"), QColor(0xc0, 0, 0)},
                                                       {QStringLiteral("Blau"), QColor(0, 0, 0xc0)},
                                                       {QStringLiteral("Grün"), QColor(0, 0x80, 0)}};
  return colors;
}

const QList<QPair<QString, QColor>>& shadings() {
  static const QList<QPair<QString, QColor>> colors = {{QStringLiteral("Keine"), QColor()},
                                                       {QStringLiteral("Grau 5 %"), QColor(0xf2, 0xf2, 0xf2)},
                                                       {QStringLiteral("Grau 10 %"), QColor(0xe6, 0xe6, 0xe6)},
                                                       {QStringLiteral("Grau 20 %"), QColor(0xcc, 0xcc, 0xcc)},
                                                       {QStringLiteral("Grau 30 %"), QColor(0xb3, 0xb3, 0xb3)},
                                                       {QStringLiteral("Hellgelb"), QColor(0xff, 0xff, 0xc0)},
                                                       {QStringLiteral("Hellblau"), QColor(0xd8, 0xe8, 0xff)},
                                                       {QStringLiteral("Hellgrün"), QColor(0xd8, 0xf4, 0xd8)}};
  return colors;
}

// Looks for an exact QColor match and returns -1 when there is none. For the line colours the
// caller falls back to entry 0. For shadings the caller adds an "Eigene Farbe" entry instead.
int indexOfColor(const QList<QPair<QString, QColor>>& list, const QColor& c) {
  for (int i = 0; i < list.size(); ++i)
    if (list.at(i).second == c) return i;
  return -1;
}

}  // namespace

// The dialog's starting state comes only from the paragraph at the cursor. On confirmation,
// forEachBlock writes the chosen frame and shading to every paragraph of the selection, replacing
// whatever borders the other paragraphs had.
bool borderDialog(QTextCursor& cursor, QWidget* parent) {
  const QTextBlockFormat current = cursor.blockFormat();
  const Border border = Border::of(current);
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgRahmen"));
  dlg.setWindowTitle(QStringLiteral("Rahmen und Schattierung"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* lines = new QGroupBox(QStringLiteral("Rahmen "), &dlg);
  auto* grid = new QGridLayout(lines);
  // Each side has an object name, a label and its bit in Border::sides: 1 top, 4 bottom, 8 left, 2
  // right. These are the same bits that drawBorders tests when it paints the lines.
  const QList<std::tuple<QString, QString, int>> sides = {{QStringLiteral("cbOben"), QStringLiteral("oben"), 1},
                                                          {QStringLiteral("cbUnten"), QStringLiteral("unten"), 4},
                                                          {QStringLiteral("cbLinks"), QStringLiteral("links"), 8},
                                                          {QStringLiteral("cbRechts"), QStringLiteral("rechts"), 2}};
  QList<QPair<QCheckBox*, int>> boxes;
  for (const auto& [name, text, bit] : sides) {
    auto* box = new QCheckBox(text, lines);
    box->setObjectName(name);
    box->setChecked(border.sides & bit);
    // Boxes are placed two per row in list order: oben (0,0), unten (0,1), links (1,0), rechts
    // (1,1).
    grid->addWidget(box, int(boxes.size()) / 2, int(boxes.size()) % 2);
    boxes.append({box, bit});
  }
  auto* form = new QFormLayout;
  auto* width = new QDoubleSpinBox(lines);
  width->setObjectName(QStringLiteral("edBreite"));
  // Border::of accepts stored widths from 0 to 12 pt, but this box holds only 0.25 to 6. A stored
  // 8 pt is shown as 6 and saved as 6 if confirmed.
  width->setRange(0.25, 6);
  width->setSingleStep(0.25);
  width->setSuffix(QStringLiteral(" pt"));
  width->setValue(border.widthPt);
  auto* color = new QComboBox(lines);
  color->setObjectName(QStringLiteral("cbFarbe"));
  for (const auto& [name, c] : lineColors()) color->addItem(name, c);
  color->setCurrentIndex(qMax(0, indexOfColor(lineColors(), border.color)));
  form->addRow(QStringLiteral("Linienstärke"), width);
  form->addRow(QStringLiteral("Farbe"), color);
  // The width and colour rows sit in grid row 2, spanning both columns below the four side boxes.
  grid->addLayout(form, 2, 0, 1, 2);
  lay->addWidget(lines);
  auto* shadeForm = new QFormLayout;
  auto* shade = new QComboBox(&dlg);
  shade->setObjectName(QStringLiteral("cbSchattierung"));
  for (const auto& [name, c] : shadings()) shade->addItem(name, c);
  // A paragraph without a background brush maps to an invalid colour, so it matches the "Keine"
  // entry at index 0.
  const QColor background = current.background().style() != Qt::NoBrush ? current.background().color() : QColor();
  const int shadeIndex = indexOfColor(shadings(), background);
  // A shading not in the list gets its own last entry, which is then selected. For example, a
  // background of 0xeeeeee becomes index 8, and confirming keeps it unchanged.
  if (shadeIndex < 0) shade->addItem(QStringLiteral("Eigene Farbe"), background);
  shade->setCurrentIndex(shadeIndex < 0 ? shade->count() - 1 : shadeIndex);
  shadeForm->addRow(QStringLiteral("Schattierung"), shade);
  lay->addLayout(shadeForm);
  lay->addWidget(dialogs::okCancel(dlg));
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  // When no box is ticked, sides stays zero. Border::applyTo then removes the frame property from
  // each paragraph instead of storing an empty frame.
  Border chosen;
  for (const auto& [box, bit] : boxes)
    if (box->isChecked()) chosen.sides |= bit;
  chosen.widthPt = width->value();
  chosen.color = color->currentData().value<QColor>();
  const QColor fill = shade->currentData().value<QColor>();
  dialogs::forEachBlock(cursor, [&](QTextBlockFormat& bf) {
    chosen.applyTo(bf);
    if (fill.isValid())
      bf.setBackground(fill);
    else
      bf.clearBackground();
  });
  return true;
}

}  // namespace wp
