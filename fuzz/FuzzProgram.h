#pragma once
// What the fuzz targets of the program's own readers share: the program's single instances and an open,
// unencrypted data file in a folder of this process, made once; a prompter that answers every question
// without a window; and the data file put back as it was opened after every input, so that each input
// meets the same file. Targets that include this header are linked with the whole program library.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "core/Data.h"
#include "core/KLDB.h"
#include "app/KLInstances.h"
#include "core/KLProg.h"
#include "fuzz/FuzzSupport.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Prompt.h"

namespace fuzz {

// Yes to every question, OK to every message, no text, no file, every window cancelled.
class AnsweringPrompter : public ui::AnsweringPrompter {
 protected:
  void noted(const QString& what) override {
    if (qEnvironmentVariableIsSet("KLW_FUZZ_SHOW")) std::fprintf(stderr, "%s\n", qPrintable(what));
  }
};

[[noreturn]] inline void setUpFailed(const char* what) {
  std::fprintf(stderr, "fuzz set-up failed: %s\n", what);
  std::abort();
}

inline QTemporaryDir& programFolder() {
  static QTemporaryDir dir;
  return dir;
}

// The tables of the data file as it was opened.
inline QStringList& startTables() {
  static QStringList tables;
  return tables;
}

// The application, the single instances and the data file; the user's own settings and folders stay
// untouched, as every folder the program asks for lies in this process's folder.
inline void openProgram() {
  const QString home = programFolder().path();
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    qputenv(v, QDir(home).filePath(QString::fromLatin1(v)).toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  (void)app;
  static AnsweringPrompter prompter;
  ui::setPrompter(&prompter);
  const QString prog = QDir(home).filePath(QStringLiteral("Programm/klw"));
  QDir().mkpath(QDir(home).filePath(QStringLiteral("Programm")));
  if (!CreateSingleInstances(prog)) setUpFailed("single instances");
  // A plain file with the schema, then opened as the program opens a file: every store set up.
  const QString file = QDir(home).filePath(QStringLiteral("daten.klwkd"));
  dmData = new TdmData;
  if (!dmData->DBConnection.open(file, QString(), true) || !ExecSQLResource(QStringLiteral("SQL_SQLite_KD_CreateTables")) ||
      !ExecSQLResource(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen")))
    setUpFailed("data file");
  dmData->DBConnection.close();
  klProg->AFileName = file;
  if (!dmData->DBOpen() || !klProg->DBOpen) setUpFailed("open of the data file");
  // Inputs follow each other quickly; the file need not survive a power cut.
  dmData->DBConnection.exec(QStringLiteral("PRAGMA synchronous = OFF"));
  // A copy of the file as it was opened, attached for the restore after each input. The connection
  // makes no files, so the copy's file is there first, empty.
  db::Connection& c = dmData->DBConnection;
  const QString start = QDir(home).filePath(QStringLiteral("start.klwkd"));
  if (QFile f(start); !f.open(QIODevice::WriteOnly)) setUpFailed("copy of the data file");
  db::Query attach(&c, QStringLiteral("ATTACH DATABASE :Datei AS fuzzstart KEY ''"));
  attach.setParam(QStringLiteral("Datei"), start);
  if (!attach.execute() || !c.exec(QStringLiteral("SELECT sqlcipher_export('fuzzstart')"))) setUpFailed("copy of the data file");
  db::Query tables(&c, QStringLiteral("SELECT name FROM fuzzstart.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"));
  if (tables.open())
    for (bool row = !tables.eof(); row; row = tables.next()) startTables() << tables.valueAt(0).toString();
}

// Every table of the data file back to its rows at the open.
inline void restoreDataFile() {
  db::Connection& c = dmData->DBConnection;
  if (c.inTransaction()) c.rollback();
  c.begin();
  for (const QString& t : startTables()) {
    const QString q = db::quoteIdentifier(t);
    c.exec(QStringLiteral("DELETE FROM main.") + q + QStringLiteral("; INSERT INTO main.") + q +
           QStringLiteral(" SELECT * FROM fuzzstart.") + q);
  }
  c.commit();
}

}  // namespace fuzz

#define KLW_FUZZ_WITH_PROGRAM()                      \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    fuzz::openProgram();                             \
    return 0;                                        \
  }
