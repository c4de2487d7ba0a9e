/*
 * Sets up a data file with two pupils of class 4a, Anna Adler and Ben Berg, and records the
 * school's current school year and half-year for the tests to key their entries by. Static helpers
 * read the overview grid's column headers, cell texts and the marks stored under Qt::UserRole.
 */
#pragma once
// A data file with two pupils of class 4a for the report-card overview's tests.
#include <gtest/gtest.h>

#include <QTableWidget>

#include "core/Data.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fNotentabelle.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"

namespace test {

class NotentabelleFixture : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    // sj is the year number taken from the school-year string, not the string itself; hj is the
    // school's current half-year.
    sj = SchuljahrToJahr(klSchule->Schuljahr);
    hj = klSchule->Halbjahr;
    anna = addPupil("Adler", "Anna", "4a");
    ben = addPupil("Berg", "Ben", "4a");
  }
  void TearDown() override {
    // AbgaengerAUS is global and outlives the fixture, so it is reset here before the next test
    // starts.
    AbgaengerAUS = false;
    DataFixture::TearDown();
  }

  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }

  static QStringList koepfe(const QTableWidget* g) {
    QStringList h;
    for (int c = 0; c < g->columnCount(); ++c) h << TfrmNotentabelle::Kopf(g, c);
    return h;
  }
  static QString zelle(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* i = g->item(row, col);
    return i ? i->text() : QString();
  }
  static int marke(const QTableWidget* g, int row, int col) {
    const QTableWidgetItem* i = g->item(row, col);
    // A cell without an item reads as 0, the same as an unmarked cell.
    return i ? i->data(Qt::UserRole).toInt() : 0;
  }

  int sj = 0;
  int hj = 1;
  qint64 anna = 0;
  qint64 ben = 0;
};

}  // namespace test
