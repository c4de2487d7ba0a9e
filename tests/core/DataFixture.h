#pragma once
// Data-file tests: the program's single instances, a data module, a scripted prompter, and helpers that
// answer the new-file wizard and the file-password prompt as a user would.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/QueryResults.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"
#include "tests/core/PasswordPrompt.h"

namespace test {

inline QByteArray bytesOf(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool isPlainSqlite(const QString& path) { return bytesOf(path).startsWith(QByteArray("SQLite format 3\0", 16)); }

// What the wizard is told on its first page.
struct WizardInput {
  QString land = QStringLiteral("NI");
  QString name = QStringLiteral("Grundschule am Park");
  QString plz = QStringLiteral("30159");
  QString ort = QStringLiteral("Hannover");
  bool musterdaten = false;
  QString* musterdatenText = nullptr;  // receives the caption of the sample-pupil box when set
};

// Fills the wizard's two pages and presses "Weiter" on each.
inline std::function<int(QDialog&)> wizard(const QString& password, const WizardInput& in = {}) {
  return [=](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDBNew");
    auto* land = child<QComboBox>(d, "cbBundesland");
    land->setCurrentIndex(land->findText(in.land));
    child<QLineEdit>(d, "edName")->setText(in.name);
    child<QLineEdit>(d, "edPLZ")->setText(in.plz);
    child<QLineEdit>(d, "edOrt")->setText(in.ort);
    if (in.musterdatenText) *in.musterdatenText = child<QCheckBox>(d, "cbMusterdaten")->text();
    child<QCheckBox>(d, "cbMusterdaten")->setChecked(in.musterdaten);
    auto* weiter = child<QPushButton>(d, "btnWeiter");
    weiter->click();
    child<QLineEdit>(d, "edPWDatabase")->setText(password);
    child<QLineEdit>(d, "edPWDatabaseWDH")->setText(password);
    weiter->click();
    return d.result();
  };
}

inline int cancelDialog(QDialog& d) {
  d.reject();
  return d.result();
}

// Types into the file-password prompt and confirms it.
inline std::function<int(QDialog&)> filePassword(const QString& password) {
  return [=](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmKLPasswordGetSQLite");
    child<QLineEdit>(d, "edPassword")->setText(password);
    child<QPushButton>(d, "btnWeiter")->click();
    return d.result();
  };
}

class DataFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    dmData = new TdmData;
    klProg->SetBackupDir(dir.file("Sicherung"));
  }
  void TearDown() override {
    dmData->DBClose();
    delete dmData;
    dmData = nullptr;
    ProgramFixture::TearDown();
  }

  // Creates the data file through the wizard and leaves it open.
  void create(const QString& file, const QString& password, const WizardInput& in = {}) {
    klProg->AFileName = file;
    prompter.modal(wizard(password, in));
    dmData->DBOpen();
    ASSERT_TRUE(klProg->DBOpen);
  }
  // Closes and opens the file again, typing the password into the prompt.
  void reopen(const QString& password) {
    dmData->DBClose();
    prompter.modal(filePassword(password));
    dmData->DBOpen();
  }

  qint64 addPupil(const QString& name, const QString& vorname, const QString& klasse) {
    db::Query q(&dmData->DBConnection, "INSERT INTO Schueler (Name, Vorname, Klasse) VALUES (:Name, :Vorname, :Klasse)");
    q.setParam("Name", name);
    q.setParam("Vorname", vorname);
    q.setParam("Klasse", klasse);
    EXPECT_TRUE(q.execute());
    return q.lastInsertId();
  }

  QVariant scalar(const QString& sql) { return test::scalar(dmData->DBConnection, sql); }

  // The message boxes shown, in order.
  QStringList messages() const {
    QStringList texts;
    for (const ui::Shown& s : prompter.shown())
      if (s.kind == "message") texts << s.content;
    return texts;
  }

  ScriptedPrompter prompter;
};

}  // namespace test
