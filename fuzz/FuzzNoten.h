#pragma once
// The grade import of one file as the import window runs it: the reader stages what qualifies, then
// every staged row is taken over into the data file (pupils missing there are made).
#include <QList>

#include "exchange/KLNotenImport.h"
#include "fuzz/FuzzProgram.h"

namespace fuzz {

inline void importGrades(const QString& AFile, bool AFormatB) {
  static TNotenStaging* staging = nullptr;
  if (!staging) {
    staging = new TNotenStaging;
    if (!staging->create()) setUpFailed("staging file");
    staging->connection().exec(QStringLiteral("PRAGMA synchronous = OFF"));
  }
  staging->connection().exec(QStringLiteral("DELETE FROM KLW_Import_Notensammlung"));
  TNotenLeser leser;
  leser.Staging = staging;
  leser.FormatB = AFormatB;
  if (NotenImportDatei(leser, AFile)) {
    QList<qint64> ids;
    db::Query q(&staging->connection(), QStringLiteral("SELECT ID FROM KLW_Import_Notensammlung ORDER BY ID"));
    if (q.open())
      for (bool row = !q.eof(); row; row = q.next()) ids << q.valueAt(0).toLongLong();
    TNotenUebernahme uebernahme;
    uebernahme.NurVorhandene = false;
    for (qint64 id : ids) uebernahme.Uebernehmen(*staging, id);
  }
  restoreDataFile();
}

}  // namespace fuzz
