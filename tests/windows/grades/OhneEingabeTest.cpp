// The grade entry, the overview and the entry dialogs, opened and closed without typing over unfriendly
// data (two rows under one key, subjects missing from the list, values missing from their lists),
// leave the file byte for byte as it was.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableWidget>

#include "core/Data.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fNoteneingabe.h"
#include "windows/grades/fNotentabelle.h"
#include "school/klSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/UnfriendlyData.h"

namespace {

using test::child;

class OhneEingabeNoten : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    u = test::addUnfriendlyData();
    vorher = test::fileRows();
  }
  void TearDown() override {
    AbgaengerAUS = false;
    DataFixture::TearDown();
  }
  test::UnfriendlyData u;
  QStringList vorher;
};

TEST_F(OhneEingabeNoten, GradeEntryOverEverySubjectAndPupil) {
  prompter.allowLeftovers();
  prompter.modal([&](QDialog& d) {
    auto* faecher = child<QComboBox>(d, "cbFachauswahl");
    for (int i = 1; i < faecher->count(); ++i) {
      if (faecher->itemText(i).startsWith("<")) continue;  // the subject list's editor
      faecher->setCurrentIndex(i);
      emit faecher->activated(i);
      auto* schueler = child<QComboBox>(d, "cbSchueler");
      for (int s = 0; s < schueler->count(); ++s) {
        schueler->setCurrentIndex(s);
        emit schueler->activated(s);
      }
    }
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  TfrmNoteneingabe frm;
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(test::rowChanges(vorher, test::fileRows()), "");
}

TEST_F(OhneEingabeNoten, OverviewEntryDialogsAndPupilPageKeepTheFile) {
  TfrmNotentabelle frm;
  prompter.modal([&](QDialog& d) {
    auto* seiten = child<QTabWidget>(d, "pgc");
    for (int i = 0; i < seiten->count(); ++i) seiten->setCurrentIndex(i);
    for (const qint64 id : u.pupils) {
      frm.FillSchueler(int(id));
      if (id != u.lukasz) continue;
      // The leaving qualification the list lacks is shown; NV alone changed writes NV alone.
      EXPECT_EQ(child<QComboBox>(d, "cbAbschluss")->currentText(), "FÖS");
    }
    // Every cell's dialog, closed with OK without typing.
    frm.FillGruppe(u.sj, u.hj);
    const QTableWidget* g = frm.Gruppe();
    for (int r = 0; r < g->rowCount(); ++r)
      for (int c = TfrmNotentabelle::colErstesFach; c < g->columnCount(); ++c) {
        prompter.modal([](QDialog& e) {
          if (auto* ok = e.findChild<QPushButton*>("btOK")) ok->click();
          else e.reject();
          return e.result();
        });
        frm.EditGruppeEintrag(c, r);
      }
    d.accept();
    return d.result();
  });
  prompter.allowLeftovers();
  EXPECT_TRUE(frm.Execute());
  EXPECT_EQ(test::rowChanges(vorher, test::fileRows()), "");
}

TEST_F(OhneEingabeNoten, OverviewWritesOnlyTheDecisionTheUserChanged) {
  TfrmNotentabelle frm;
  prompter.modal([&](QDialog& d) {
    frm.FillSchueler(int(u.ayse));
    child<QCheckBox>(d, "cbNV")->click();
    d.accept();
    return d.result();
  });
  EXPECT_TRUE(frm.Execute());
  EXPECT_EQ(scalar(QStringLiteral("SELECT quote(NV) || quote(Abschluss) || quote(Schulempfehlung) FROM Schueler WHERE ID = %1")
                       .arg(u.ayse))
                .toString(),
            "1NULLNULL");
}

}  // namespace
