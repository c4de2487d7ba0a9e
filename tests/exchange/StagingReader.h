#pragma once
// Runs the pupil import's reader for a file into a staging table and reads the staged rows back.

#include <gtest/gtest.h>

#include <QStringList>

#include "exchange/KLSchuelerImportReader.h"
#include "platform/db/Query.h"

namespace test {

struct StagingReader {
  TSchuelerImportStaging staging;

  // Reads APath with the reader its extension chooses; false when there is none.
  bool read(const QString& APath, TDbfZeichensatz AZeichensatz = dzOEM) {
    if (!staging.Create()) return false;
    const QString art = SchuelerImportArt(APath);
    const TSchuelerImportReader reader = SchuelerImportReaderFuer(art);
    if (!reader) return false;
    staging.Einlesen(reader, {APath, art, AZeichensatz});
    return true;
  }
  // The columns of every staged row in staging order, "NULL" for NULL, values joined by "|".
  QStringList rows(const QString& AColumns) {
    db::Query q(&staging.Connection(), "SELECT " + AColumns + " FROM KLW_Import_Schuelerdaten ORDER BY ID");
    QStringList out;
    if (!q.open()) return out;
    for (; !q.eof(); q.next()) {
      QStringList values;
      for (int i = 0; i < q.fieldCount(); ++i)
        values << (q.isNullAt(i) ? QStringLiteral("NULL") : db::textOf(q.valueAt(i)));
      out << values.join('|');
    }
    return out;
  }
  // The refused rows as "source: reason".
  QStringList refused() const {
    QStringList out;
    for (const TSchuelerImportAblehnung& a : staging.Refused()) out << a.Quelle + ": " + a.Grund;
    return out;
  }
};

// For readable failures of QStringList comparisons.
inline std::string lines(const QStringList& AList) { return AList.join('\n').toStdString(); }

}  // namespace test
