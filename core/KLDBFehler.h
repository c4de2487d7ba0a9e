#pragma once
// What a failure of the data file means for the user: German sentences without SQLite's result code
// or its English text.

#include <QString>

namespace db {
class Connection;
}

// By the SQLite result code.
QString DatenbankFehlerText(int ACode);
// The connection's sentence about the file or its disk where there is one, else by its last code.
QString DatenbankFehlerText(const db::Connection& AConnection);
