/*
 * Maps a pupil-import source to its reader. SchuelerImportArt turns a file name into its
 * upper-case extension with the dot, and SchuelerImportReaderFuer looks that kind up in the table
 * kLeser.
 */
#include "exchange/KLSchuelerImportReader.h"

#include <QFileInfo>

namespace {

struct Leser {
  const char* art;
  TSchuelerImportReader leser;
};

// One line per kind of source.
const Leser kLeser[] = {
    {".KLWDAT", ImportSQLite},
    {".VX7DAT", ImportSQLite},
    {".KLWKD", ImportSQLite},
    {".DB", ImportSQLite},
    {".SQLITE", ImportSQLite},

    {".XML", ImportXML},

    // CSV/TXT and dBase files
    {".TXT", ImportCSV},
    {".CSV", ImportCSV},
    {".DBF", ImportDBF},
    {".XLSX", ImportXLSX},
    {".XLS", ImportXLSX},

    // the school-administration server
    {".DANIS", ImportDaNiSMySQL},
};

}  // namespace

TSchuelerImportReader SchuelerImportReaderFuer(const QString& AArt) {
  // The kind is compared without regard to case, and the first matching entry wins. Several kinds
  // share one reader, e.g. ".XLS" and ".XLSX" both give ImportXLSX.
  for (const Leser& l : kLeser)
    if (AArt.compare(QLatin1String(l.art), Qt::CaseInsensitive) == 0) return l.leser;
  return nullptr;
}

QString SchuelerImportArt(const QString& AFileName) {
  const QString suffix = QFileInfo(AFileName).suffix();
  // QFileInfo::suffix is the text after the last dot, so "liste.2024.csv" gives ".CSV". A name
  // without a dot gives an empty kind, which no entry matches.
  return suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix.toUpper();
}
