#pragma once
// The data module: the one connection to the open data file and the tables every window shares, with
// the program-wide switches that belong to it. Created by the start-up after the splash window.

#include <QString>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"

class TdmData {
 public:
  TdmData();
  ~TdmData();
  TdmData(const TdmData&) = delete;
  TdmData& operator=(const TdmData&) = delete;

  // The one connection to the open data file; every store binds its own queries to it.
  db::Connection DBConnection;
  // General query: scripts, PRAGMAs, marks and locks, distinct values.
  db::Query QY;

  // The table of the pupil grid.
  QString FMainTableName;
  // The current pupil search text of the main window; kept with the machine-level settings.
  QString ADBFilterStr;
};

extern TdmData* dmData;

// Hide pupils who have left school; a machine-level setting, not one of the data file.
extern bool AbgaengerAUS;

// Turns the pupil search text of the main window into SQL condition lines over table Schueler, each
// ending with CR LF. APrefix "" starts with the always-true ID line (the pupil table's filter), "WHERE"
// starts with that line after WHERE, anything else (callers pass "AND") adds no first line. Every value
// of the search text becomes a quoted literal or a checked number, so the text can never change what a
// statement does beyond selecting pupils. Hides leavers when AbgaengerAUS is on.
QString SuchtextToSQL(const QString& ASuchtext, const QString& APrefix);
