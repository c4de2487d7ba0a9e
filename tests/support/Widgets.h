#pragma once
// Finding a window's controls by objectName, as the handlers of the scripted prompter do.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QWidget>

namespace test {

// The child control of that name and type; fails the running test when there is none.
template <typename T>
T* child(const QObject& window, const QString& name) {
  T* w = window.findChild<T*>(name);
  EXPECT_NE(w, nullptr) << name.toStdString();
  return w;
}

// Types text into w key by key, as the keyboard does.
inline void type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    int key = c.toUpper().unicode();
    if (c == QLatin1Char(' ')) key = Qt::Key_Space;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &release);
  }
}

}  // namespace test
