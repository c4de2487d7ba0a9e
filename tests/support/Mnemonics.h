#pragma once
// The underlined letters (mnemonics) of a window's buttons and menus, by which it is worked with Alt.

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace test {

// The underlined letter of a caption ("&Datei" gives d), null when it has none.
inline QChar mnemonicOf(const QString& caption) {
  const qsizetype i = caption.indexOf(QLatin1Char('&'));
  return i >= 0 && i + 1 < caption.size() ? caption.at(i + 1).toLower() : QChar();
}

// The menu entries (shown and enabled, in submenus too) without an underlined letter or with one that
// another entry of their menu has already, each as "where > entry".
inline QStringList menuMnemonicProblems(const QList<QAction*>& actions, const QString& where) {
  QStringList problems;
  QSet<QChar> taken;
  for (QAction* a : actions) {
    if (a->isSeparator() || !a->isVisible() || !a->isEnabled()) continue;
    const QChar letter = mnemonicOf(a->text());
    if (letter.isNull() || taken.contains(letter)) problems << where + " > " + a->text();
    taken.insert(letter);
    if (a->menu()) problems << menuMnemonicProblems(a->menu()->actions(), where + " > " + a->text());
  }
  return problems;
}

// The push buttons with a caption of words that window shows, without an underlined letter or with
// one that another shown button (or taken: the window's menu titles) has already.
inline QStringList buttonMnemonicProblems(const QWidget& window, QSet<QChar> taken = {}) {
  QStringList problems;
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    const QString caption = QString(b->text()).remove(QLatin1Char('&')).trimmed();
    if (!b->isVisibleTo(&window) || caption.size() < 3 || !caption.at(0).isLetter()) continue;
    const QChar letter = mnemonicOf(b->text());
    if (letter.isNull() || taken.contains(letter)) problems << b->objectName() + " „" + b->text() + "“";
    taken.insert(letter);
  }
  return problems;
}

}  // namespace test
