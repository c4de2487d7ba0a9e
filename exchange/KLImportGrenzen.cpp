/*
 * Builds the messages that refuse an imported file, either because it holds more records than the
 * header's bounds allow or because it holds none. The file is named by its file name alone, and
 * each "too many" message takes its number from the matching constant.
 */
#include "exchange/KLImportGrenzen.h"

#include <QFileInfo>

namespace {

// Drops the folder part of the path: "C:/Export/schueler.csv" gives "schueler.csv".
QString name(const QString& AFileName) { return QFileInfo(AFileName).fileName(); }

}  // namespace

QString ZuVieleSchuelerText(const QString& AFileName) {
  // arg(int) writes the bound without digit grouping, so the message reads "mehr als 10000".
  return QStringLiteral("Die Datei \"%1\" enthält mehr als %2 Schülerdatensätze; so viele Schüler hat keine Schule. "
                        "Sie wird nicht eingelesen.")
      .arg(name(AFileName))
      .arg(kMaxSchuelerSaetze);
}

QString ZuVieleNotenText(const QString& AFileName) {
  return QStringLiteral("Die Datei \"%1\" enthält mehr als %2 Noteneinträge; so viele hat keine Schule. "
                        "Sie wird nicht eingelesen.")
      .arg(name(AFileName))
      .arg(kMaxNotenSaetze);
}

QString ZuVieleZeugnisWerteText(const QString& AFileName) {
  return QStringLiteral("Ein Zeugnis der Datei \"%1\" enthält mehr als %2 Einträge; so viele hat kein Zeugnis. "
                        "Die Datei wird nicht eingelesen.")
      .arg(name(AFileName))
      .arg(kMaxZeugnisWerte);
}

QString KeineSchuelerText(const QString& AFileName) {
  return QStringLiteral("Die Datei \"%1\" enthält keine Schülerdatensätze (nur leere Zeilen oder Überschriften); es "
                        "wurde nichts eingelesen.")
      .arg(name(AFileName));
}

QString KeineNotenText(const QString& AFileName) {
  return QStringLiteral("Die Datei \"%1\" enthält keine Noteneinträge (nur leere Zeilen oder Überschriften); es "
                        "wurde nichts eingelesen.")
      .arg(name(AFileName));
}
