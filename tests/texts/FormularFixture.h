#pragma once
// Form-collection tests: an open encrypted data file with the collection set up on it, a scripted
// prompter, and helpers that put forms into the file and answer the collection's dialogs.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "core/Data.h"
#include "platform/db/Query.h"
#include "tests/core/DataFixture.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"
#include "texts/KLFormular.h"

namespace test {

// Puts a form into the open data file; its ID.
inline int insertForm(const QString& name, const QString& kategorie, const QString& typ, const QByteArray& inhalt,
                      const QString& land = {}, const QString& schulform = {}, int sammlung = 1) {
  db::Query q(&dmData->DBConnection,
              "INSERT INTO Formulare (SammlungID, Name, Kategorie, Typ, GruppeA, GruppeB, Formular, DatumE, DatumB)"
              " VALUES (:S, :N, :K, :T, :A, :B, :F, '2020-01-02', '2021-03-04')");
  q.setParam("S", sammlung);
  q.setParam("N", name);
  q.setParam("K", kategorie);
  q.setParam("T", typ);
  q.setParam("A", land);
  q.setParam("B", schulform);
  q.setParam("F", inhalt);
  EXPECT_TRUE(q.execute()) << name.toStdString();
  return int(q.lastInsertId());
}

class FormularFixture : public OpenFileFixture {
 protected:
  void SetUp() override {
    OpenFileFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(klFormularsammlung->Setup());
    ASSERT_TRUE(klFormularsammlung->SetupOK());
  }

  // Puts a form into the data file; its ID.
  static int addForm(const QString& name, const QString& kategorie, const QString& typ = "FR3",
                     const QString& land = {}, const QString& schulform = {}, const QByteArray& inhalt = "<report/>",
                     int sammlung = 1) {
    return insertForm(name, kategorie, typ, inhalt, land, schulform, sammlung);
  }

  // The forms of the file as "Name|Kategorie|Typ|GruppeA|GruppeB", by name.
  static QStringList forms() {
    QStringList out;
    db::Query q(&dmData->DBConnection,
                "SELECT Name, Kategorie, Typ, GruppeA, GruppeB FROM Formulare ORDER BY Name");
    if (q.open())
      for (bool row = !q.eof(); row; row = q.next())
        out << QStringList{q.asString("Name"), q.asString("Kategorie"), q.asString("Typ"), q.asString("GruppeA"),
                           q.asString("GruppeB")}
                   .join('|');
    return out;
  }

  static QByteArray content(const QString& name) {
    db::Query q(&dmData->DBConnection, "SELECT Formular FROM Formulare WHERE Name = :N");
    q.setParam("N", name);
    return q.open() && !q.eof() ? q.asBlob("Formular") : QByteArray();
  }

  ScriptedPrompter prompter;
};

// Answers the properties dialog: AChange edits its controls, then "Speichern" is pressed.
inline std::function<int(QDialog&)> properties(const std::function<void(QDialog&)>& AChange = {}) {
  return [=](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDLGFormulareigenschaften");
    if (AChange) AChange(d);
    child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  };
}

}  // namespace test
