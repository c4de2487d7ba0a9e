/*
 * Small factories for the named widgets the forms share: each creates a Qt widget or layout, sets
 * its objectName and any fixed text, tooltip or style, and hands it to the caller. The functions
 * keep no state between calls, except that giveAltLetters records the letters it hands out in the
 * caller's taken string. Passing the same string through each call for one page keeps the Alt
 * letters of that page apart. buttonRow returns a layout without a parent, which the caller must
 * add to a widget or layout.
 */
#include "platform/ui/FormParts.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace ui {

QLineEdit* newPasswordEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  edit->setEchoMode(QLineEdit::Password);
  edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
  return edit;
}

QLabel* newBoldLabel(const QString& objectName, QWidget* parent, double scale) {
  auto* label = new QLabel(parent);
  label->setObjectName(objectName);
  QFont font = label->font();
  font.setBold(true);
  // The point size is multiplied, so a 9-point font with scale 1.2 becomes 10.8 points.
  font.setPointSizeF(font.pointSizeF() * scale);
  label->setFont(font);
  return label;
}

void newRowButtons(QWidget* parent, QPushButton*& AAdd, QPushButton*& ADelete) {
  AAdd = newButton(QStringLiteral("+"), QStringLiteral("btnAdd"), parent);
  AAdd->setToolTip(QStringLiteral("Neuen Eintrag unterhalb der aktuellen Zeile einfügen"));
  ADelete = newButton(QStringLiteral("-"), QStringLiteral("btnDelete"), parent);
  ADelete->setToolTip(QStringLiteral("Aktuellen Eintrag löschen"));
  // Without auto-default, focus on these buttons never makes them the dialog's default button, so
  // Enter does not add or delete a row.
  AAdd->setAutoDefault(false);
  ADelete->setAutoDefault(false);
}

QToolButton* newToolsButton(QMenu* menu, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QStringLiteral("btnTools"));
  button->setText(QStringLiteral("…"));
  button->setToolTip(QStringLiteral("Zusätzliche Funktionen aufrufen"));
  button->setMenu(menu);
  // InstantPopup opens the menu on a plain press of the button, without a separate arrow.
  button->setPopupMode(QToolButton::InstantPopup);
  return button;
}

QFrame* newTitleStrip(const QString& title, QWidget* parent) {
  auto* strip = new QFrame(parent);
  strip->setObjectName(QStringLiteral("pnTop"));
  strip->setStyleSheet(QStringLiteral("#pnTop { background: #0080c0; } #pnTop QLabel { color: white; }"));
  QLabel* label = newBoldLabel(QStringLiteral("lbTitel"), strip, 1.2);
  label->setText(title);
  (new QHBoxLayout(strip))->addWidget(label);
  return strip;
}

QPushButton* newButton(const QString& text, const QString& objectName, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(objectName);
  return button;
}

void giveAltLetters(const QList<QPushButton*>& buttons, QString& taken) {
  // First each button a word's first letter where one is free, then the rest any free letter.
  for (const bool wortanfang : {true, false})
    for (QPushButton* button : buttons) {
      // Trace with taken "n" and buttons "Neu" and "Löschen". The first pass finds N already
      // taken, so "Neu" gets nothing, while "Löschen" becomes "&Löschen" and taken becomes "nl".
      // The second pass skips "&Löschen" and gives "Neu" its free e: "N&eu".
      const QString text = button->text();
      if (text.contains(QLatin1Char('&'))) continue;
      for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A letter starts a word at position 0 or after a non-letter. Letters are compared in
        // lower case, so "L" and "l" count as the same. A button with no free letter stays without
        // one.
        if (!c.isLetter() || taken.contains(c.toLower()) || (wortanfang && i > 0 && text.at(i - 1).isLetter())) continue;
        taken += c.toLower();
        button->setText(QString(text).insert(i, QLatin1Char('&')));
        break;
      }
    }
}

QAction* newMenuItem(QMenu* menu, const QString& text, const QString& objectName) {
  QAction* action = menu->addAction(text);
  action->setObjectName(objectName);
  return action;
}

void setContextMenu(QAbstractScrollArea* view, QMenu* menu) {
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  // The view reports pos in its viewport's coordinates, so it is mapped from there. Because menu
  // is the connection's context, the connection ends when the menu is destroyed.
  QObject::connect(view, &QWidget::customContextMenuRequested, menu,
                   [view, menu](const QPoint& pos) { menu->popup(view->viewport()->mapToGlobal(pos)); });
}

QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  // The stretch comes before the buttons, so it takes up the free width and pushes them to the
  // right.
  row->addStretch(1);
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

void keepPlacesWhenHidden(std::initializer_list<QWidget*> widgets, bool keep) {
  for (QWidget* w : widgets) {
    QSizePolicy p = w->sizePolicy();
    p.setRetainSizeWhenHidden(keep);
    w->setSizePolicy(p);
  }
}

void tabInOrder(std::initializer_list<QWidget*> widgets) {
  // Each widget is chained after the one before it: a→b, then b→c.
  QWidget* vorher = nullptr;
  for (QWidget* w : widgets) {
    if (vorher) QWidget::setTabOrder(vorher, w);
    vorher = w;
  }
}

}  // namespace ui
