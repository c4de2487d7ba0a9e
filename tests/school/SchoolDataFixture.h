#pragma once
// The program's single instances with an open encrypted data file made by the test: the schema, the
// settings store and the pupil module's query bound to it, as a data-file open leaves them.

#include <gtest/gtest.h>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "school/KLSchuldatenDB.h"
#include "tests/support/ProgramFixture.h"

namespace test {

class SchoolDataFixture : public ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    dmData = &data;
    ASSERT_TRUE(data.DBConnection.open(dir.file("schule.klwkd"), "geheim", true));
    ASSERT_TRUE(ExecSQLResource("SQL_SQLite_KD_CreateTables"));
    klProg->DBOpen = true;
    ASSERT_TRUE(klOptions->Setup());
    SchuelerDBInit();
  }
  void TearDown() override {
    klProg->DBOpen = false;
    ProgramFixture::TearDown();
    dmData = nullptr;
  }

  // The first column of the first row of a statement written by the test; invalid for NULL or no row.
  QVariant scalar(const QString& sql) {
    db::Query q(&data.DBConnection, sql);
    if (!q.open() || q.eof()) return {};
    return q.valueAt(0);
  }
  int count(const QString& sql) { return int(scalar(sql).toLongLong()); }
  void exec(const QString& sql) { ASSERT_TRUE(data.DBConnection.exec(sql)) << sql.toStdString(); }

  TdmData data;
};

}  // namespace test
