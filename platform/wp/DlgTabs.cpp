// The tab stops dialog.
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/DialogTools.h"
#include "platform/wp/Dialogs.h"

namespace wp {

namespace {

// "Dezimal" is Qt's DelimiterTab.
const QList<QPair<QString, QTextOption::TabType>>& tabKinds() {
  static const QList<QPair<QString, QTextOption::TabType>> kinds = {{QStringLiteral("Links"), QTextOption::LeftTab},
                                                                    {QStringLiteral("Zentriert"), QTextOption::CenterTab},
                                                                    {QStringLiteral("Rechts"), QTextOption::RightTab},
                                                                    {QStringLiteral("Dezimal"), QTextOption::DelimiterTab}};
  return kinds;
}

// An unknown type shows under the first kind's name, "Links".
QString kindName(QTextOption::TabType type) {
  for (const auto& [name, t] : tabKinds())
    if (t == type) return name;
  return tabKinds().first().first;
}

}  // namespace

bool tabsDialog(QTextCursor& cursor, QWidget* parent) {
  using namespace dialogs;
  // The list comes from the paragraph at the cursor. On confirmation it replaces the tab stops of
  // every paragraph in the selection.
  QList<QTextOption::Tab> tabs = cursor.blockFormat().tabPositions();
  QDialog dlg(parent);
  dlg.setObjectName(QStringLiteral("dlgTabulator"));
  dlg.setWindowTitle(QStringLiteral("Tabulator"));
  auto* lay = new QVBoxLayout(&dlg);
  auto* form = new QFormLayout;
  auto* position = cmBox(&dlg, QStringLiteral("edPosition"), 0, 100);
  auto* kind = new QComboBox(&dlg);
  kind->setObjectName(QStringLiteral("cbArt"));
  for (const auto& [name, type] : tabKinds()) kind->addItem(name, int(type));
  form->addRow(QStringLiteral("Position"), position);
  form->addRow(QStringLiteral("Ausrichtung"), kind);
  lay->addLayout(form);
  auto* list = new QListWidget(&dlg);
  list->setObjectName(QStringLiteral("lbTabs"));
  lay->addWidget(list);
  const QList<QPushButton*> row = buttonRow(dlg, lay,
                                            {{QStringLiteral("btSetzen"), QStringLiteral("Setzen")},
                                             {QStringLiteral("btLoeschen"), QStringLiteral("Löschen")},
                                             {QStringLiteral("btAlleLoeschen"), QStringLiteral("Alle löschen")}});
  QPushButton *set = row[0], *remove = row[1], *removeAll = row[2];
  lay->addWidget(okCancel(dlg));

  const auto show = [&] {
    // The tabs are sorted on every redisplay so that list row r is tabs[r]. The row handler and
    // "Löschen" rely on this when they index tabs by row.
    std::sort(tabs.begin(), tabs.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    list->clear();
    for (const QTextOption::Tab& t : tabs)
      list->addItem(QLocale(QLocale::German).toString(layoutToCm(t.position), 'f', 2) + QStringLiteral(" cm  ") + kindName(t.type));
  };
  show();
  // Choosing a row loads its position and kind into the fields, so "Setzen" can then change that
  // stop's kind.
  QObject::connect(list, &QListWidget::currentRowChanged, &dlg, [&](int r) {
    if (r < 0 || r >= tabs.size()) return;
    position->setValue(layoutToCm(tabs.at(r).position));
    kind->setCurrentIndex(kind->findData(int(tabs.at(r).type)));
  });
  QObject::connect(set, &QPushButton::clicked, &dlg, [&] {
    const double px = cmToLayout(position->value());
    // A tab at the same place changes its kind.
    tabs.removeIf([&](const QTextOption::Tab& t) { return qAbs(t.position - px) < 0.5; });
    tabs.append(QTextOption::Tab(px, QTextOption::TabType(kind->currentData().toInt())));
    show();
  });
  QObject::connect(remove, &QPushButton::clicked, &dlg, [&] {
    const int r = list->currentRow();
    // A click with no row selected only redisplays the list.
    if (r >= 0 && r < tabs.size()) tabs.removeAt(r);
    show();
  });
  QObject::connect(removeAll, &QPushButton::clicked, &dlg, [&] {
    tabs.clear();
    show();
  });
  if (ui::prompter().runModal(dlg) != QDialog::Accepted) return false;
  // After "Alle löschen" the empty list is written, which removes every tab stop from each
  // selected paragraph.
  forEachBlock(cursor, [&](QTextBlockFormat& bf) { bf.setTabPositions(tabs); });
  return true;
}

}  // namespace wp
