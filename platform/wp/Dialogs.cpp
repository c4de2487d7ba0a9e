/*
 * Runs the word processor's character, paragraph, page setup and header/footer dialogs and writes
 * the user's choices back into the text or the document. Each dialog reads its starting values
 * from the cursor's format or the document's page setup, is shown through ui::prompter().runModal,
 * and changes nothing unless it is accepted. Measures are kept in layout units (paragraphs) or
 * millimetres (pages) and shown in centimetres through the cmBox spin boxes. The character dialog
 * sets only the properties that differ from its starting font, so each run in a mixed selection
 * keeps the rest of its own format.
 */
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

// Puts the OK/Cancel row as the form's last row; its accepted and rejected signals end the
// dialog's exec with Accepted or Rejected.
void addButtons(QDialog& dlg, QFormLayout* form) { form->addRow(dialogs::okCancel(dlg)); }

}  // namespace

bool characterDialog(QTextCursor& cursor, QWidget* parent) {
  // The dialog starts from the selection's first character (the caret's format without one).
  QTextCursor first = cursor;
  // charFormat() gives the format of the character before the position, so one past selectionStart
  // gives the selection's first character.
  if (cursor.hasSelection()) first.setPosition(cursor.selectionStart() + 1);
  const QFont start = first.charFormat().font();
  QFontDialog dlg(start, parent);
  dlg.setObjectName(QStringLiteral("dlgZeichen"));
  dlg.setWindowTitle(QStringLiteral("Zeichen"));
  // On another family the dialog picks one of the family's styles by itself (often an italic or a
  // condensed one): over runs of several styles, bold and italic then stay each run's own unless a
  // style is picked after the family.
  QString family = start.family();
  QFont shown = start;
  bool stylePicked = false;
  // Tracks whether weight or slant was changed while the family stayed the same; switching to
  // another family clears the flag again.
  QObject::connect(&dlg, &QFontDialog::currentFontChanged, &dlg, [&](const QFont& now) {
    if (now.family() != family)
      stylePicked = false;
    else if (now.weight() != shown.weight() || now.italic() != shown.italic())
      stylePicked = true;
    family = now.family();
    shown = now;
  });
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  // Only what was changed in the dialog: over a selection of several runs (a whole letter with bold
  // headings) each keeps the rest of its own font. The style's name is never set, as it would outrank
  // the runs' weight and slant.
  const QFont chosen = dlg.selectedFont();
  QTextCharFormat f;
  if (chosen.family() != start.family()) f.setFontFamilies(QStringList{chosen.family()});
  if (chosen.pointSizeF() > 0 && !qFuzzyCompare(chosen.pointSizeF(), start.pointSizeF())) f.setFontPointSize(chosen.pointSizeF());
  // A selection of one style takes the style the dialog showed for it.
  bool oneStyle = true;
  // Checks every fragment that overlaps the selection against the start font's weight and slant,
  // and stops at the first one that differs.
  if (cursor.hasSelection())
    for (QTextBlock b = cursor.document()->findBlock(cursor.selectionStart()); oneStyle && b.isValid() && b.position() < cursor.selectionEnd();
         b = b.next())
      for (auto it = b.begin(); oneStyle && !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (frag.position() + frag.length() <= cursor.selectionStart() || frag.position() >= cursor.selectionEnd()) continue;
        const QFont own = frag.charFormat().font();
        oneStyle = own.weight() == start.weight() && own.italic() == start.italic();
      }
  // Example: a selection of bold headings and plain text, with the family changed and no style
  // picked afterwards, leaves styleOwn false, so every run keeps its own bold or plain face.
  const bool styleOwn = chosen.family() == start.family() || stylePicked || oneStyle;
  if (styleOwn && chosen.weight() != start.weight()) f.setFontWeight(chosen.weight());
  if (styleOwn && chosen.italic() != start.italic()) f.setFontItalic(chosen.italic());
  if (chosen.underline() != start.underline()) f.setFontUnderline(chosen.underline());
  if (chosen.strikeOut() != start.strikeOut()) f.setFontStrikeOut(chosen.strikeOut());
  // Without a selection the change goes to the word under the caret; the cursor keeps that word
  // selected even when nothing changed.
  if (!cursor.hasSelection()) cursor.select(QTextCursor::WordUnderCursor);
  // An empty format means nothing was changed, so no undo step is recorded.
  if (f.properties().isEmpty()) return true;
  cursor.beginEditBlock();
  cursor.mergeCharFormat(f);
  // A style name that an earlier choice left on a run would keep its old face in the new family.
  const int from = cursor.selectionStart(), to = cursor.selectionEnd();
  // The ranges are collected first and changed afterwards, because setCharFormat splits and merges
  // fragments under the block iterator.
  QList<std::pair<int, int>> named;
  for (QTextBlock b = cursor.document()->findBlock(from); b.isValid() && b.position() < to; b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextFragment frag = it.fragment();
      if (frag.charFormat().hasProperty(QTextFormat::FontStyleName) && frag.position() + frag.length() > from &&
          frag.position() < to)
        named.append({qMax(from, frag.position()), qMin(to, frag.position() + frag.length())});
    }
  for (const auto& [a, z] : named) {
    QTextCursor run(cursor.document());
    // Each range is clipped to the selection and lies inside one fragment.
    run.setPosition(a);
    run.setPosition(z, QTextCursor::KeepAnchor);
    QTextCharFormat own = run.charFormat();  // of the run's last character: one fragment, one format
    own.clearProperty(QTextFormat::FontStyleName);
    // setCharFormat replaces the run's whole format, so this removes only the style name and keeps
    // the newly merged properties.
    run.setCharFormat(own);
  }
  cursor.endEditBlock();
  return true;
}

bool paragraphDialog(QTextCursor& cursor, QWidget* parent) {
  // The values come from the block holding the cursor's position, but mergeBlockFormat below
  // applies all five of them to every paragraph the selection touches.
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
  // Only the horizontal bits are looked up; any combination not in the list is shown as "Links".
  const int current = align->findData(int(bf.alignment() & Qt::AlignHorizontal_Mask));
  align->setCurrentIndex(current < 0 ? 0 : current);
  form->addRow(QStringLiteral("Ausrichtung"), align);
  // Example: at 96 dpi, 37.8 layout units show as 1.00 cm, and a value typed in centimetres is
  // converted back by cmToLayout.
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
  // Paper is stored with its real orientation. The combo box compares portrait sizes, so a
  // landscape A4 of 297×210 mm matches the A4 entry and sets the orientation to Querformat.
  const QSizeF portrait = page.paperMm.width() > page.paperMm.height() ? page.paperMm.transposed() : page.paperMm;
  for (const auto& [name, size] : sizes) format->addItem(name, size);
  // A size that matches no preset exactly is added as "Eigenes Format", so the current paper is
  // always selectable and is kept on OK.
  if (format->findData(portrait) < 0) format->addItem(QStringLiteral("Eigenes Format"), portrait);
  format->setCurrentIndex(format->findData(portrait));
  form->addRow(QStringLiteral("Papierformat"), format);
  auto* orientation = new QComboBox(&dlg);
  orientation->setObjectName(QStringLiteral("cbAusrichtung"));
  orientation->addItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  orientation->setCurrentIndex(page.paperMm.width() > page.paperMm.height() ? 1 : 0);
  form->addRow(QStringLiteral("Ausrichtung"), orientation);
  const QMarginsF m = page.marginsMm;
  // Margins are held in millimetres and shown in centimetres, at most 10 cm each; they are
  // multiplied by 10 on the way back.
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
  // Querformat swaps the chosen portrait size, so A5 becomes 210×148 mm.
  page.paperMm = orientation->currentIndex() == 1 ? size.transposed() : size;
  page.marginsMm = QMarginsF(left->value() * 10, top->value() * 10, right->value() * 10, bottom->value() * 10);
  // Only the given section is changed; the document is marked modified even if every value stayed
  // the same.
  doc.setSectionSetup(section, page);
  doc.setModified(true);
  return true;
}

bool headerFooterDialog(Document& doc, QWidget* parent) {
  // Works on the document-wide page setup, not on a section's.
  PageSetup page = doc.pageSetup();
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgKopfFuss"));
  dlg.setWindowTitle(QStringLiteral("Kopfzeile/Fußzeile"));
  auto* form = new QFormLayout(&dlg);
  // The maximum is half the paper height in centimetres: 297 mm / 20 gives 14.85 cm for A4.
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
