/*
 * Turns a data-file failure into one German sentence for the user. The code overload picks a fixed
 * text by SQLite result code and falls back to a general sentence. The connection overload prefers
 * the connection's own sentence about the file or its disk.
 */
#include "core/KLDBFehler.h"

#include "platform/db/Connection.h"

// Several codes share one sentence: 11 and 26 both read as damage, and 5 and 6 both read as
// another program at work. Any code not listed, 0 included, gets the general sentence at the end.
QString DatenbankFehlerText(int ACode) {
  switch (ACode) {
    case 5:
    case 6:
      return QStringLiteral("Die Datendatei wird gerade von einem anderen Programm bearbeitet. Bitte versuchen Sie "
                            "es in einem Moment erneut.");
    case 8:
      return QStringLiteral("Die Datendatei darf nicht geändert werden: Sie haben keine Schreibrechte für sie.");
    case 10:
      return QStringLiteral("Die Datendatei konnte nicht gelesen oder geschrieben werden: ihr Datenträger oder "
                            "Netzlaufwerk antwortet nicht.");
    case 11:
    case 26:
      return QStringLiteral("Die Datendatei ist beschädigt. Bitte stellen Sie sie aus einer Sicherungskopie wieder "
                            "her.");
    case 13:
      return QStringLiteral("Auf dem Datenträger der Datendatei ist kein Platz mehr frei.");
    case 14:
      return QStringLiteral("Die Datendatei oder ihr Ordner ist nicht zugänglich.");
    case 19:
      return QStringLiteral("Der Eintrag widerspricht einer Regel der Datendatei und wurde nicht übernommen.");
    case 21:
      return QStringLiteral("Die Datendatei ist nicht geöffnet.");
    default:
      return QStringLiteral("Die Datendatei konnte nicht gelesen oder geändert werden.");
  }
}

// Whenever fileProblem is not empty it wins, so the code's text appears only when the connection
// has nothing of its own to say.
QString DatenbankFehlerText(const db::Connection& AConnection) {
  return AConnection.fileProblem().isEmpty() ? DatenbankFehlerText(AConnection.lastErrorCode())
                                             : AConnection.fileProblem();
}
