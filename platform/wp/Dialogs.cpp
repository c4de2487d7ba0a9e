#include "platform/wp/Dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QFormLayout>
#include <QTextBlock>
#include <QTextCursor>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Document.h"

namespace wp {

using dialogs::cmBox;
using dialogs::cmToLayout;
using dialogs::layoutToCm;

namespace {

void addButtons(QDialog& dlg, QFormLayout* form) { form->addRow(dialogs::okCancel(dlg)); }

}  // namespace

bool characterDialog(QTextCursor& cursor, QWidget* parent) {
  QFontDialog dlg(cursor.charFormat().font(), parent);
  dlg.setObjectName(QStringLiteral("dlgZeichen"));
  dlg.setWindowTitle(QStringLiteral("Zeichen"));
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  QTextCharFormat f;
  f.setFont(dlg.selectedFont());
  if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
  cursor.mergeCharFormat(f);
  return true;
}

bool paragraphDialog(QTextCursor& cursor, QWidget* parent) {
  const QTextBlockFormat bf = cursor.blockFormat();
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgAbsatz"));
  dlg.setWindowTitle(QStringLiteral("Absatz"));
  auto* form = new QFormLayout(&dlg);
  auto* align = new QComboBox(&dlg);
  align->setObjectName(QStringLiteral("cbAusrichtung"));
  const QList<QPair<QString, Qt::Alignment>> alignments = {{QStringLiteral("Links"), Qt::AlignLeft},
                                                           {QStringLiteral("Zentriert"), Qt::AlignHCenter},
                                                           {QStringLiteral("Rechts"), Qt::AlignRight},
                                                           {QStringLiteral("Blocksatz"), Qt::AlignJustify}};
  for (const auto& [text, a] : alignments) align->addItem(text, int(a));
  const int current = align->findData(int(bf.alignment() & Qt::AlignHorizontal_Mask));
  align->setCurrentIndex(current < 0 ? 0 : current);
  form->addRow(QStringLiteral("Ausrichtung"), align);
  auto* left = cmBox(&dlg, QStringLiteral("edEinzugLinks"), layoutToCm(bf.leftMargin()), 20);
  auto* right = cmBox(&dlg, QStringLiteral("edEinzugRechts"), layoutToCm(bf.rightMargin()), 20);
  auto* before = cmBox(&dlg, QStringLiteral("edAbstandVor"), layoutToCm(bf.topMargin()), 10);
  auto* after = cmBox(&dlg, QStringLiteral("edAbstandNach"), layoutToCm(bf.bottomMargin()), 10);
  form->addRow(QStringLiteral("Einzug links"), left);
  form->addRow(QStringLiteral("Einzug rechts"), right);
  form->addRow(QStringLiteral("Abstand vor"), before);
  form->addRow(QStringLiteral("Abstand nach"), after);
  addButtons(dlg, form);
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  QTextBlockFormat f;
  f.setAlignment(Qt::Alignment(align->currentData().toInt()));
  f.setLeftMargin(cmToLayout(left->value()));
  f.setRightMargin(cmToLayout(right->value()));
  f.setTopMargin(cmToLayout(before->value()));
  f.setBottomMargin(cmToLayout(after->value()));
  cursor.mergeBlockFormat(f);
  return true;
}

bool pageSetupDialog(Document& doc, QWidget* parent, int section) {
  PageSetup page = doc.sectionSetup(section);
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgSeiteEinrichten"));
  dlg.setWindowTitle(QStringLiteral("Seite einrichten"));
  auto* form = new QFormLayout(&dlg);
  auto* format = new QComboBox(&dlg);
  format->setObjectName(QStringLiteral("cbFormat"));
  const QList<QPair<QString, QSizeF>> sizes = {{QStringLiteral("A4"), QSizeF(210, 297)},
                                               {QStringLiteral("A5"), QSizeF(148, 210)},
                                               {QStringLiteral("A3"), QSizeF(297, 420)},
                                               {QStringLiteral("Letter"), QSizeF(215.9, 279.4)}};
  const QSizeF portrait = page.paperMm.width() > page.paperMm.height() ? page.paperMm.transposed() : page.paperMm;
  for (const auto& [name, size] : sizes) format->addItem(name, size);
  if (format->findData(portrait) < 0) format->addItem(QStringLiteral("Eigenes Format"), portrait);
  format->setCurrentIndex(format->findData(portrait));
  form->addRow(QStringLiteral("Papierformat"), format);
  auto* orientation = new QComboBox(&dlg);
  orientation->setObjectName(QStringLiteral("cbAusrichtung"));
  orientation->addItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  orientation->setCurrentIndex(page.paperMm.width() > page.paperMm.height() ? 1 : 0);
  form->addRow(QStringLiteral("Ausrichtung"), orientation);
  const QMarginsF m = page.marginsMm;
  auto* left = cmBox(&dlg, QStringLiteral("edRandLinks"), m.left() / 10, 10);
  auto* top = cmBox(&dlg, QStringLiteral("edRandOben"), m.top() / 10, 10);
  auto* right = cmBox(&dlg, QStringLiteral("edRandRechts"), m.right() / 10, 10);
  auto* bottom = cmBox(&dlg, QStringLiteral("edRandUnten"), m.bottom() / 10, 10);
  form->addRow(QStringLiteral("Rand links"), left);
  form->addRow(QStringLiteral("Rand oben"), top);
  form->addRow(QStringLiteral("Rand rechts"), right);
  form->addRow(QStringLiteral("Rand unten"), bottom);
  addButtons(dlg, form);
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  const QSizeF size = format->currentData().toSizeF();
  page.paperMm = orientation->currentIndex() == 1 ? size.transposed() : size;
  page.marginsMm = QMarginsF(left->value() * 10, top->value() * 10, right->value() * 10, bottom->value() * 10);
  doc.setSectionSetup(section, page);
  doc.setModified(true);
  return true;
}

bool headerFooterDialog(Document& doc, QWidget* parent) {
  PageSetup page = doc.pageSetup();
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgKopfFuss"));
  dlg.setWindowTitle(QStringLiteral("Kopfzeile/Fußzeile"));
  auto* form = new QFormLayout(&dlg);
  auto* header = cmBox(&dlg, QStringLiteral("edKopfAbstand"), page.headerMm / 10, page.paperMm.height() / 20);
  auto* footer = cmBox(&dlg, QStringLiteral("edFussAbstand"), page.footerMm / 10, page.paperMm.height() / 20);
  auto* first = new QCheckBox(QStringLiteral(" Erste Seite anders"), &dlg);
  first->setObjectName(QStringLiteral("cbErsteSeite"));
  first->setChecked(page.differentFirstPage);
  form->addRow(QStringLiteral("Kopfzeile vom Seitenrand"), header);
  form->addRow(QStringLiteral("Fußzeile vom Seitenrand"), footer);
  form->addRow(first);
  addButtons(dlg, form);
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  page.headerMm = header->value() * 10;
  page.footerMm = footer->value() * 10;
  page.differentFirstPage = first->isChecked();
  doc.setPageSetup(page);
  doc.setModified(true);
  return true;
}

}  // namespace wp
