#pragma once
// A data file of pupils with two school years of grades in 15 subjects, as the grade benchmarks use.

#include <QString>

#include "benchmarks/BenchPupils.h"
#include "core/KLDB.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace bench {

inline constexpr int kGradeSJ = 2020;
inline const char* const kGradeFaecher[] = {"DE", "MA", "EN", "SU", "KU", "MU", "SP", "RE",
                                            "GE", "EK", "BI", "PH", "CH", "FR", "WPF1"};
inline const char* const kGradeNoten[] = {"1", "2+", "2", "3-", "3", "4", "5", "2-", "NE", "4+", "1-"};

// Writes APupils pupils and their grades of both half-years of kGradeSJ - 1 and kGradeSJ; with AKurse
// every second pupil has course E in the first three subjects.
inline void fillGradeFile(const QString& AFile, const QString& APassword, int APupils, bool AKurse) {
  db::Connection c;
  c.open(AFile, APassword, true);
  ExecSQLResourceConn(QStringLiteral("SQL_SQLite_KD_CreateTables"), c);
  ExecSQLResourceConn(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen"), c);
  c.begin();
  db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, M, MLock) VALUES (%2, 0, 0)").arg(kPupilColumns, kPupilParams));
  for (int i = 0; i < APupils; ++i) {
    bindPupil(pupil, i);
    pupil.execute();
  }
  db::Query grade(&c,
                  "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Kurs, Art, Text) "
                  "VALUES (:SID, :SJ, :HJ, :Fach, :Note, :Kurs, 10, '')");
  for (int sid = 1; sid <= APupils; ++sid)
    for (int sj = kGradeSJ - 1; sj <= kGradeSJ; ++sj)
      for (int hj = 1; hj <= 2; ++hj)
        for (int f = 0; f < 15; ++f) {
          grade.setParam("SID", sid);
          grade.setParam("SJ", sj);
          grade.setParam("HJ", hj);
          grade.setParam("Fach", kGradeFaecher[f]);
          grade.setParam("Note", kGradeNoten[(sid + f + hj) % 11]);
          grade.setParam("Kurs", AKurse && f < 3 && sid % 2 ? "E" : "");
          grade.execute();
        }
  c.commit();
}

}  // namespace bench
