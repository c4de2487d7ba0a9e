#pragma once
// Pupil-import tests: an open data file, a scripted prompter, a staging table and helpers that write
// source files the way other programs would.

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include "core/Data.h"
#include "core/KLDB.h"
#include "exchange/KLSchuelerImportReader.h"
#include "exchange/KLSchuelerImportStaging.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "tests/support/OpenFileFixture.h"
#include "tests/support/QueryResults.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace test {

class SchuelerImportFixture : public OpenFileFixture {
 protected:
  void SetUp() override {
    OpenFileFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(staging.Create());
  }
  void TearDown() override {
    staging.Remove();
    OpenFileFixture::TearDown();
  }

  // Runs the reader of the file's kind into the staging table.
  void lesen(const QString& file) {
    TSchuelerImportQuelle q;
    q.Datei = file;
    q.Art = SchuelerImportArt(file);
    const TSchuelerImportReader leser = SchuelerImportReaderFuer(q.Art);
    ASSERT_NE(leser, nullptr) << q.Art.toStdString();
    staging.Einlesen(leser, q);
    staging.Table().refresh();
  }

  // Rows as one text, a line each, so that a failing comparison shows them readably.
  static std::string lines(const QStringList& rows) { return rows.join('\n').toStdString(); }
  // The staged rows' columns joined by "|", ordered by name and first name.
  std::string staged(const QString& columns) {
    db::Query q(&staging.Connection(), "SELECT " + columns + " FROM KLW_Import_Schuelerdaten ORDER BY Name, Vorname");
    return lines(joinedRows(q));
  }
  QList<qint64> stagedIDs() {
    QList<qint64> ids;
    db::Query q(&staging.Connection(), "SELECT ID FROM KLW_Import_Schuelerdaten ORDER BY Name, Vorname");
    if (q.open())
      for (; !q.eof(); q.next()) ids << q.asInteger("ID");
    return ids;
  }
  std::string pupils(const QString& columns) {
    db::Query q(&dmData->DBConnection, "SELECT " + columns + " FROM Schueler ORDER BY Name, Vorname, Geburtsdatum");
    return lines(joinedRows(q));
  }

  // An SQLite file with table Schueler made by the statements (encrypted with key when given).
  QString sqliteDatei(const QString& name, const QStringList& statements, const QString& key = {}) {
    const QString path = dir.file(name);
    db::Connection c;
    EXPECT_TRUE(c.open(path, key, true));
    for (const QString& s : statements) EXPECT_TRUE(c.exec(s)) << s.toStdString();
    c.close();
    return path;
  }
  QString datei(const QString& name, const QByteArray& content) { return writeFile(dir.file(name), content); }

  // Answers the file-password prompt.
  static std::function<int(QDialog&)> dateiKennwort(const QString& password) {
    return [=](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmKLPasswordGetSQLite");
      child<QLineEdit>(d, "edPassword")->setText(password);
      child<QPushButton>(d, "btnWeiter")->click();
      return d.result();
    };
  }

  ScriptedPrompter prompter;
  TSchuelerImportStaging staging;
};

}  // namespace test
