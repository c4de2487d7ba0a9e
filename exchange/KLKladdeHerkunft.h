#pragma once
// Where the pupils of a class file come from. A data file gets a random identity the first time a
// class file is made from it; the class file keeps that identity and the IDs its pupils have in the
// data file. Taking the class file back over into the same data file then finds each of those pupils
// by his ID even when his name or birth date was corrected meanwhile. Pupils added in the class file
// get IDs of their own there and are found by name and birth date, as are pupils of class files from
// elsewhere. The identity lives in settings category DATEI, which a class file never copies. Each class
// file also gets a random mark that the data file lists: a data file restored from a backup or copied
// before the class file was made keeps the identity but lacks the mark, and its IDs are not trusted.

#include <QSet>
#include <QString>

namespace db {
class Connection;
}

// The identity of the open data file; made and stored when ANeu and the file is writable. Empty when
// there is none.
QString DateiKennung(bool ANeu);

// Writes the identity, the mark and the IDs of the pupils copied into the attached class file AAlias,
// and the mark into the data file (inside the caller's transaction). True also when the data file has no
// identity (nothing is written then); a data file open only for reading gets no mark.
bool KladdeHerkunftSchreiben(db::Connection& AConnection, const QString& AAlias);

// The IDs of the pupils of class file AQuelle that are pupils of the open data file: empty when the
// class file was made from another data file, from a later state of this one (its mark unknown here),
// or carries no origin.
QSet<qint64> KladdeHerkunftLesen(db::Connection& AQuelle);
