#pragma once
// Database routines that every store and every import or export uses: SQL scripts kept as resources,
// the file password of an SQLite file, table tests, distinct column values and copying single values
// between datasets and queries.

#include <QString>
#include <QStringList>

class QComboBox;

namespace db {
class Connection;
class Dataset;
class Query;
class RecordReader;
}  // namespace db

// Set by TdmData::DBClose while it closes the data file; the connection's error handler stays silent.
extern bool DBClosing;

// Stands for a cancelled password prompt wherever a file password is returned as text.
inline const QString KLPasswordCancel = QStringLiteral("***Cancel***");

// Runs the script resource AResName once on dmData->QY. False when the resource is missing or a
// statement fails (the connection's error handler has seen the failure); the caller decides what to show.
bool ExecSQLResource(const QString& AResName);
// The same on a query of its own bound to AConnection (a file other than the data file).
bool ExecSQLResourceConn(const QString& AResName, db::Connection& AConnection);
