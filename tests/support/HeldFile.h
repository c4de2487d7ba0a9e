#pragma once
// Whether the data file is held in a transaction, set by the fixtures that open it: a box the scripted
// prompter shows meanwhile is noted in the file KLW_HELD_FILE_LOG names, to find boxes that hold the
// file on a share while they wait.
#include <functional>

#include <QStringList>

#include "platform/db/Connection.h"
#include "tests/support/ScriptedPrompter.h"

namespace test {

inline std::function<bool()> fileHeld;

// Another program on the same file, which runs a write (ASql) while each box of this one waits: what
// it got is kept in schreibt, "geschrieben" or SQLite's error ("database is locked" while held).
struct AnderesProgramm : ScriptedPrompter {
  AnderesProgramm(const QString& ADatei, const QString& AKennwort, const QString& ASql)
      : datei(ADatei), kennwort(AKennwort), sql(ASql) {}
  QString datei, kennwort, sql;
  QStringList schreibt;
  int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons, int defaultButton) override {
    db::Connection other;
    schreibt << (other.open(datei, kennwort) && other.exec(sql) ? QStringLiteral("geschrieben")
                                                                 : other.lastErrorMessage());
    return ScriptedPrompter::messageBox(text, title, icon, buttons, defaultButton);
  }
};

}  // namespace test
