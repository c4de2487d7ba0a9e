#pragma once
// Where the pupils of a class file come from. A data file gets a random identity the first time a
// class file is made from it; the class file keeps that identity and the IDs its pupils have in the
// data file. Taking the class file back over into the same data file then finds each of those pupils
// by his ID even when his name or birth date was corrected meanwhile. Pupils added in the class file
// get IDs of their own there and are found by name and birth date, as are pupils of class files from
// elsewhere. The identity lives in settings category DATEI, which a class file never copies.

#include <QSet>
#include <QString>

namespace db {
class Connection;
}

// The identity of the open data file; made and stored when ANeu and the file is writable. Empty when
// there is none.
QString DateiKennung(bool ANeu);

// Writes the identity and the IDs of the pupils copied into the attached class file AAlias (inside the
// caller's transaction). True also when the data file has no identity (nothing is written then).
bool KladdeHerkunftSchreiben(db::Connection& AConnection, const QString& AAlias);

// The IDs of the pupils of class file AQuelle that are pupils of the open data file: empty when the
// class file was made from another data file (or carries no origin).
QSet<qint64> KladdeHerkunftLesen(db::Connection& AQuelle);
