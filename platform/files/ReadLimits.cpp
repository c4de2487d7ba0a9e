#include "platform/files/ReadLimits.h"

namespace files {

QString fieldTooLongText() {
  return QStringLiteral("Die Datei hat ein Feld mit mehr als %1 Zeichen; sie ist keine Tabelle, die sich einlesen lässt.")
      .arg(kMaxFieldLength);
}

QString tooManyFieldsText() {
  return QStringLiteral("Die Datei hat eine Zeile mit mehr als %1 Feldern; sie ist keine Tabelle, die sich einlesen lässt.")
      .arg(kMaxFieldsPerRecord);
}

QString tooManyCellsText() {
  return QStringLiteral("Die Arbeitsmappe hat mehr als %1 gefüllte Zellen oder Texte; so große Tabellen werden nicht "
                        "eingelesen.")
      .arg(kMaxSheetCells);
}

QString tooLargeUnpackedText() {
  return QStringLiteral("Die Datei ist entpackt größer als %1 MB; so große Dateien werden nicht eingelesen.")
      .arg(kMaxUnpackedBytes / (1024 * 1024));
}

}  // namespace files
