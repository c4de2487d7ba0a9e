#pragma once
// An open data file with two pupils and the document store set up on it.

#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "core/KLProg.h"
#include "school/KLDokumente.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace test {

class DokumenteFixture : public OpenFileFixture {
 protected:
  void SetUp() override {
    OpenFileFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(klDokumente->Setup());
    exec("INSERT INTO Schueler (ID, Name, Vorname, Geburtsdatum, Klasse) VALUES "
         "(1, 'Muster', 'Anna', '2012-03-04', '5a'), (2, 'Beispiel', 'Ben', '2011-11-30', '6b')");
  }

  // A file of the test's folder with that content.
  QString file(const QString& name, const QByteArray& content) { return writeFile(dir.file("Eingang/" + name), content); }

  // Answers the properties dialog: the heading it showed goes to heading, the name is set (when
  // given) and "Speichern" pressed, or the dialog is cancelled.
  static std::function<int(QDialog&)> properties(QString* heading, const QString& name = {}, bool save = true) {
    return [=](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmDokumenteEintrag");
      if (heading) *heading = child<QLabel>(d, "lbTitel")->text();
      if (!name.isEmpty()) child<QLineEdit>(d, "edBezeichnung")->setText(name);
      child<QPushButton>(d, save ? "btSpeichern" : "btAbbrechen")->click();
      return d.result();
    };
  }

  static QString text(const QString& sql) { return scalar(sql).toString(); }
  static QByteArray blob(int id) {
    return scalar(QStringLiteral("SELECT Daten FROM Dokumente WHERE ID = %1").arg(id)).toByteArray();
  }

  ScriptedPrompter prompter;
};

}  // namespace test
