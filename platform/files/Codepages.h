#pragma once
// The two single-byte code pages that outside files of this program use: DOS code page 850 (dBase
// tables) and Windows-1252 (ANSI texts of older files). Bytes below 0x80 are ASCII in both.

#include <QByteArray>
#include <QString>

namespace files {

QString fromCp850(const QByteArray& ABytes);
// Characters the code page lacks become "?".
QByteArray toCp850(const QString& AText);
// Whether code page 850 holds every character of AText (toCp850 writes "?" for the others).
bool fitsCp850(const QString& AText);

QString fromCp1252(const QByteArray& ABytes);
QByteArray toCp1252(const QString& AText);

}  // namespace files
