/*
 * Reads a device up to a byte bound without reserving the whole bound first, and turns each bound
 * of the header into its German refusal text for the readers that check it.
 */
#include "platform/files/ReadLimits.h"

#include <QIODevice>

namespace files {

QByteArray readAtMost(QIODevice& device, qint64 maxBytes) {
  QByteArray data;
  // A file says how much it holds; a device that does not (or a file that grows) is read in pieces.
  if (!device.isSequential()) data = device.read(qBound<qint64>(0, device.size() - device.pos(), maxBytes));
  while (data.size() < maxBytes) {
    const QByteArray more = device.read(qMin<qint64>(maxBytes - data.size(), 1 << 20));
    // An empty piece means the end of the data or a read error; either way the loop stops and
    // returns what it gathered.
    if (more.isEmpty()) break;
    data += more;
  }
  return data;
}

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

QString tooManyCellsInRowText() {
  return QStringLiteral("Die Arbeitsmappe hat eine Zeile mit mehr als %1 Zellen; so viele Spalten hat kein Tabellenblatt, "
                        "sie wird nicht eingelesen.")
      .arg(kMaxSheetColumns);
}

QString tooManyMergedRangesText() {
  return QStringLiteral("Die Arbeitsmappe verbindet Zellen in mehr als %1 Bereichen; so eine Tabelle wird nicht "
                        "eingelesen. Bitte heben Sie im Tabellenprogramm die Verbindung der Zellen auf und speichern "
                        "Sie die Tabelle erneut.")
      .arg(kMaxMergedRanges);
}

QString tooLargeUnpackedText() {
  // The bound is shown in whole megabytes: 32 * 1024 * 1024 divided by 1024 * 1024 gives 32.
  return QStringLiteral("Die Datei ist entpackt größer als %1 MB; so große Dateien werden nicht eingelesen.")
      .arg(kMaxUnpackedBytes / (1024 * 1024));
}

}  // namespace files
