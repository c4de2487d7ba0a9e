#pragma once
// Following a window's Tab order as the keyboard does, and checking it against what the eye reads:
// top to bottom, and left to right within a line.

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace test {

// The controls Tab reaches in AWindow, starting at AStart (given the focus first), until it comes
// back to one it reached already; at most AMax of them.
inline QList<QPointer<QWidget>> tabChain(QWidget& AWindow, QWidget* AStart, int AMax = 200) {
  QList<QPointer<QWidget>> chain;
  if (!AStart) return chain;
  QApplication::setActiveWindow(&AWindow);
  AStart->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  for (int i = 0; i < AMax; ++i) {
    QWidget* w = QApplication::focusWidget();
    if (!w || chain.contains(QPointer<QWidget>(w))) break;
    chain << w;
    // To the window itself: a control that keeps Tab for itself (a grid's cells, a text) does not
    // stand in the way of the order behind it.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&AWindow, &tab);
    QCoreApplication::processEvents();
  }
  // A cell's editor, closed when Tab left it, is gone again.
  chain.removeIf([](const QPointer<QWidget>& w) { return w.isNull(); });
  return chain;
}

// The name a report gives a control: its object name, else its class and text.
inline QString controlName(const QWidget* w) {
  if (!w) return QStringLiteral("(none)");
  if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_"))) return w->objectName();
  QString name = QString::fromLatin1(w->metaObject()->className());
  if (const QVariant text = w->property("text"); text.isValid() && !text.toString().isEmpty()) name += " \"" + text.toString() + '"';
  return w->parentWidget() && w->objectName().startsWith(QLatin1String("qt_")) ? controlName(w->parentWidget()) + '/' + name : name;
}

// True when ATo comes after AFrom in reading order: within the closest container holding both, the
// part holding ATo lies below the part holding AFrom, or beside it to its right on the same line.
inline bool readsAfter(QWidget* AFrom, QWidget* ATo) {
  // The chains of parents up to the window.
  QList<QWidget*> upFrom, upTo;
  for (QWidget* w = AFrom; w; w = w->isWindow() ? nullptr : w->parentWidget()) upFrom.prepend(w);
  for (QWidget* w = ATo; w; w = w->isWindow() ? nullptr : w->parentWidget()) upTo.prepend(w);
  int common = 0;
  while (common < upFrom.size() && common < upTo.size() && upFrom.at(common) == upTo.at(common)) ++common;
  // One inside the other (a box and its own line edit): no order to read.
  if (common >= upFrom.size() || common >= upTo.size()) return true;
  const QRect a = upFrom.at(common)->geometry(), b = upTo.at(common)->geometry();
  constexpr int slack = 3;
  if (b.top() >= a.bottom() - slack) return true;  // below
  const bool sameLine = b.top() < a.bottom() - slack && a.top() < b.bottom() - slack;
  return sameLine && b.left() >= a.right() - slack;  // to the right on the same line
}

// The steps of AChain (taken as a ring) that go against reading order, as "from -> to". A ring in
// reading order has exactly one: from the last control back to the first.
inline QStringList stepsAgainstReading(const QList<QPointer<QWidget>>& AChain) {
  QStringList steps;
  for (int i = 0; i < AChain.size() && AChain.size() > 1; ++i) {
    QWidget* from = AChain.at(i);
    QWidget* to = AChain.at((i + 1) % AChain.size());
    if (!from || !to) continue;
    if (!readsAfter(from, to)) steps << controlName(from) + " -> " + controlName(to);
  }
  return steps;
}

}  // namespace test
