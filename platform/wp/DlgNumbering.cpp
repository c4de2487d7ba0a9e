// The bullets and numbering dialog.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Dialogs.h"
#include "platform/wp/Lists.h"

namespace wp {

namespace {

// Each entry pairs a label with a QTextListFormat style, stored in the combo box as int data.
// "Keine" carries ListStyleUndefined as the choice for no list.
const QList<QPair<QString, QTextListFormat::Style>>& listStyles() {
  static const QList<QPair<QString, QTextListFormat::Style>> styles = {
      {QStringLiteral("Keine"), QTextListFormat::ListStyleUndefined},
      {QStringLiteral("• Punkt"), QTextListFormat::ListDisc},
      {QStringLiteral("◦ Kreis"), QTextListFormat::ListCircle},
      {QStringLiteral("▪ Quadrat"), QTextListFormat::ListSquare},
      {QStringLiteral("1. 2. 3."), QTextListFormat::ListDecimal},
      {QStringLiteral("a. b. c."), QTextListFormat::ListLowerAlpha},
      {QStringLiteral("A. B. C."), QTextListFormat::ListUpperAlpha},
      {QStringLiteral("i. ii. iii."), QTextListFormat::ListLowerRoman},
      {QStringLiteral("I. II. III."), QTextListFormat::ListUpperRoman}};
  return styles;
}

}  // namespace

// Only the list at the cursor's position sets the starting kind and level. setListStyle then
// applies the choice to the whole cursor.
bool numberingDialog(QTextCursor& cursor, QWidget* parent) {
  const QTextList* list = cursor.currentList();
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgNummerierung"));
  dlg.setWindowTitle(QStringLiteral("Nummerierung und Aufzählung"));
  auto* form = new QFormLayout(&dlg);
  auto* kind = new QComboBox(&dlg);
  kind->setObjectName(QStringLiteral("cbArt"));
  for (const auto& [name, style] : listStyles()) kind->addItem(name, int(style));
  // A list whose style is not in the table finds no data (-1) and shows as "Keine" through qMax.
  kind->setCurrentIndex(list ? qMax(0, kind->findData(int(list->format().style()))) : 0);
  auto* level = new QSpinBox(&dlg);
  level->setObjectName(QStringLiteral("edEbene"));
  level->setRange(1, 9);
  // The list's indent becomes the level, at least 1. The spin box clamps indents above 9 to 9.
  level->setValue(list ? qMax(1, list->format().indent()) : 1);
  // A list starts at 1 unless it is told to go on with the numbers of the list of its kind above it.
  auto* fortsetzen = new QCheckBox(QStringLiteral("Nummerierung der vorigen Liste fortsetzen"), &dlg);
  fortsetzen->setObjectName(QStringLiteral("cbFortsetzen"));
  // After a sublist the list above it goes on, unless the box is cleared to restart it.
  const QTextBlock block = cursor.document() ? cursor.document()->findBlock(cursor.selectionStart()) : QTextBlock();
  const auto followSublist = [&] {
    fortsetzen->setChecked(listAboveSublist(block, QTextListFormat::Style(kind->currentData().toInt()), level->value()));
  };
  // This is called once for the starting values and again on every change of kind or level. Each
  // call overwrites a tick the user set by hand.
  followSublist();
  QObject::connect(kind, &QComboBox::currentIndexChanged, &dlg, followSublist);
  QObject::connect(level, &QSpinBox::valueChanged, &dlg, followSublist);
  form->addRow(QStringLiteral("Art"), kind);
  form->addRow(QStringLiteral("Einzugsebene"), level);
  form->addRow(fortsetzen);
  form->addRow(dialogs::okCancel(dlg));
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  const auto style = QTextListFormat::Style(kind->currentData().toInt());
  // The continue flag is passed as the box shows it when the dialog is confirmed.
  setListStyle(cursor, style, level->value(), fortsetzen->isChecked());
  return true;
}

}  // namespace wp
