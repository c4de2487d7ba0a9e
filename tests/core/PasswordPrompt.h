#pragma once
// Answering the program object's password prompt (administrator, program or form-file password) as a
// user would.

#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "tests/support/Widgets.h"

namespace test {

// Types into the password prompt and confirms it; checks the prompt's title when one is expected.
inline std::function<int(QDialog&)> typePassword(const QString& password, const QString& expectedTitle = {}) {
  return [=](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmKLGetKennwort");
    if (!expectedTitle.isEmpty()) {
      EXPECT_EQ(child<QLabel>(d, "lbTitel")->text(), expectedTitle);
    }
    child<QLineEdit>(d, "ePW")->setText(password);
    child<QPushButton>(d, "btnOK")->click();
    return d.result();
  };
}

}  // namespace test
