#pragma once
// Made-up pupils for the benchmarks: names, birth dates, addresses, classes and teachers that vary the
// way a school's do.

#include <QChar>
#include <QDate>
#include <QString>

#include "core/KLDB.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"

namespace bench {

// The pupil statement's columns and parameters that bindPupil fills.
inline const char* const kPupilColumns =
    "SNR, Name, Vorname, Geschlecht, Geburtsdatum, Strasse, PLZ, Ort, Telefon, Klasse, Stufe, Klassenlehrer, "
    "Religion, Staat";
inline const char* const kPupilParams = ":SNR, :Name, :Vorname, :G, :Geb, :Str, :PLZ, :Ort, :Tel, :Klasse, :Stufe, :KL, "
                                        ":Rel, 'DE'";

// Binds pupil number i (from 0) to the parameters above.
inline void bindPupil(db::Query& q, int i) {
  static const char* const namen[] = {"Müller", "Schmidt", "Schneider", "Fischer", "Weber", "Meyer", "Wagner", "Becker",
                                      "Schulz", "Hoffmann", "Koch", "Richter", "Klein", "Wolf", "Schröder", "Neumann"};
  static const char* const vornamen[] = {"Anna", "Ben", "Clara", "David", "Emma", "Finn", "Greta", "Hannes", "Ida", "Jonas"};
  const int stufe = 1 + i % 10;
  q.setParam("SNR", 1000 + i);
  q.setParam("Name", QString::fromUtf8(namen[i % 16]));
  q.setParam("Vorname", QString::fromUtf8(vornamen[i % 10]) + QString::number(i));
  q.setParam("G", i % 2 ? "W" : "M");
  q.setParam("Geb", QDate(2008, 8, 1).addDays(i * 3 % 3650));
  q.setParam("Str", QString("Lindenweg %1").arg(i % 90));
  q.setParam("PLZ", "30159");
  q.setParam("Ort", "Hannover");
  q.setParam("Tel", QString("0511 %1").arg(100000 + i));
  q.setParam("Klasse", QString("%1%2").arg(stufe).arg(QChar('a' + i % 4)));
  q.setParam("Stufe", stufe);
  q.setParam("KL", QString("Lehrkraft %1").arg(i % 40));
  q.setParam("Rel", i % 3 ? "EV" : "RK");
}

// Makes the data file's tables on the open connection and writes APupils pupils (bindPupil) in one
// transaction; AExtra names more columns with their values ("Geburtsort", "'Hannover'").
inline void writePupils(db::Connection& c, int APupils, const QString& AExtraColumns = {}, const QString& AExtraValues = {}) {
  ExecSQLResourceConn(QStringLiteral("SQL_SQLite_KD_CreateTables"), c);
  ExecSQLResourceConn(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen"), c);
  c.begin();
  const QString columns = AExtraColumns.isEmpty() ? QString() : QStringLiteral(", ") + AExtraColumns;
  const QString values = AExtraValues.isEmpty() ? QString() : QStringLiteral(", ") + AExtraValues;
  db::Query pupil(&c, QStringLiteral("INSERT INTO Schueler (%1, M, MLock%3) VALUES (%2, 0, 0%4)")
                          .arg(kPupilColumns, kPupilParams, columns, values));
  for (int i = 0; i < APupils; ++i) {
    bindPupil(pupil, i);
    pupil.execute();
  }
  c.commit();
}

}  // namespace bench
