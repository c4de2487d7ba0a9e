// The paragraph styles dialog.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Dialogs.h"

namespace wp {

namespace {

// The look of the paragraph at the cursor as a style: its block attributes and those of its text.
Style styleFromParagraph(const QString& name, const QTextCursor& cursor) {
  // Returns a style built from the paragraph at the cursor. The block and character properties
  // below are removed first so they do not carry over into the style.
  Style s;
  s.name = name;
  QTextBlockFormat bf = cursor.blockFormat();
  // The style name, the link to a list or other text object (ObjectIndex) and page breaks belong
  // to this one paragraph, so they are kept out of the style.
  bf.clearProperty(StyleNameProperty);
  bf.clearProperty(QTextFormat::ObjectIndex);
  bf.clearProperty(QTextFormat::PageBreakPolicy);
  s.block = bf;
  QTextCursor first(cursor.block());
  // A cursor at a paragraph's start reports the format before it. One character on, it reports the
  // first character's format. An empty paragraph (length 1, only its separator) uses the block's
  // char format instead.
  first.movePosition(QTextCursor::NextCharacter);
  s.chars = plainFormat(cursor.block().length() > 1 ? first.charFormat() : cursor.block().charFormat());
  // The object type and link properties are removed so that applying the style never turns text
  // into an object or a link.
  s.chars.clearProperty(QTextFormat::ObjectType);
  s.chars.clearProperty(QTextFormat::AnchorHref);
  s.chars.clearProperty(QTextFormat::AnchorName);
  s.chars.clearProperty(QTextFormat::IsAnchor);
  return s;
}

}  // namespace

// The dialog edits a copy of the list. Nothing reaches the document unless it is confirmed, so
// Cancel discards new, taken-over and deleted styles alike.
bool stylesDialog(Document& doc, QTextCursor& cursor, QWidget* parent) {
  QList<Style> styles = doc.styles();
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgStilvorlagen"));
  dlg.setWindowTitle(QStringLiteral("Stilvorlagen"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("lbStile"));
  lay->addWidget(list);
  auto* name = new QLineEdit(&dlg);
  name->setObjectName(QStringLiteral("edName"));
  name->setPlaceholderText(QStringLiteral("Name einer neuen Stilvorlage"));
  lay->addWidget(name);
  const QList<QPushButton*> row = dialogs::buttonRow(dlg, lay,
                                                     {{QStringLiteral("btNeu"), QStringLiteral("Neu aus Absatz")},
                                                      {QStringLiteral("btUebernehmen"), QStringLiteral("Aus Absatz übernehmen")},
                                                      {QStringLiteral("btLoeschen"), QStringLiteral("Löschen")}});
  QPushButton *create = row[0], *take = row[1], *remove = row[2];
  auto* buttons = dialogs::okCancel(dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Zuweisen"));
  lay->addWidget(buttons);

  QList<Style> redefined;
  bool removed = false;
  // The list is rebuilt from the copy and the named style is selected. When the name is not found,
  // for example after a deletion, the first row is selected.
  const auto show = [&](const QString& select) {
    list->clear();
    for (const Style& s : styles) list->addItem(s.name);
    const QList<QListWidgetItem*> found = list->findItems(select, Qt::MatchExactly);
    list->setCurrentItem(found.isEmpty() ? list->item(0) : found.first());
  };
  show(cursor.blockFormat().stringProperty(StyleNameProperty));
  const auto indexOf = [&](const QString& n) {
    for (int i = 0; i < styles.size(); ++i)
      if (styles.at(i).name == n) return i;
    return -1;
  };
  // "Neu aus Absatz" with the name of an existing style replaces that style. Because it is
  // recorded in redefined, paragraphs already using it are changed on confirmation.
  QObject::connect(create, &QPushButton::clicked, &dlg, [&] {
    const QString n = name->text().trimmed();
    if (n.isEmpty()) return;
    const Style s = styleFromParagraph(n, cursor);
    if (const int i = indexOf(n); i >= 0)
      styles[i] = s;
    else
      styles.append(s);
    redefined.append(s);
    name->clear();
    show(n);
  });
  QObject::connect(take, &QPushButton::clicked, &dlg, [&] {
    const int i = list->currentRow();
    if (i < 0 || i >= styles.size()) return;
    styles[i] = styleFromParagraph(styles.at(i).name, cursor);
    redefined.append(styles.at(i));
  });
  QObject::connect(remove, &QPushButton::clicked, &dlg, [&] {
    const int i = list->currentRow();
    // "Standard" stays: every paragraph can go back to it.
    if (i <= 0 || i >= styles.size() || styles.at(i).name == QLatin1String("Standard")) return;
    styles.removeAt(i);
    removed = true;
    show(QString());
  });
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  // redefineStyle finds the old definition in the document and re-styles the paragraphs that use
  // it. setStyles then installs the dialog's list, which also drops deleted styles. A style new to
  // the document is only appended by redefineStyle.
  for (const Style& s : redefined)
    if (indexOf(s.name) >= 0) doc.redefineStyle(styles.at(indexOf(s.name)));
  if (removed || !redefined.isEmpty()) doc.setStyles(styles);
  // Every confirmation applies the selected style to the selection, including one pressed right
  // after creating a style.
  if (QListWidgetItem* chosen = list->currentItem()) doc.applyStyle(cursor, chosen->text());
  return true;
}

}  // namespace wp
