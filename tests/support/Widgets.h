#pragma once
// Finding a window's controls by objectName, as the handlers of the scripted prompter do.

#include <gtest/gtest.h>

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

}  // namespace test
