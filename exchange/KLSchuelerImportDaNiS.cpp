// Pupil import reader for the school-administration program's MySQL database: one fixed query (resource
// DBDATA/SQL_DANIS_MySQL_Import) returns the pupils of the current school year with the pupil table's
// column names; father and mother become the two guardians.

#include <QFile>

#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/db/Values.h"
#include "exchange/fMySqlAnmeldung.h"
#include "platform/db/MySql.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"
#include "school/klSchule.h"

namespace {

// The tables the query reads; a database without them is no database of that program.
const QStringList kTabellen{"schueler", "jahrgangsdaten", "gruppe", "schulgliederung", "schuljahr",
                            "schulform", "lehrer", "schuelerverantwortlicher", "verantwortlicher", "person",
                            "bild", "konfession", "landiso", "adresse", "ort", "kontakt"};

QString Abfrage() {
  QFile f(sys::resourcePath(QStringLiteral("DBDATA"), QStringLiteral("SQL_DANIS_MySQL_Import")));
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString Text(const db::MySqlRow& ARow, const QString& AColumn) { return ARow.value(AColumn).toString().trimmed(); }

}  // namespace

void ImportDaNiSMySQL(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging) {
  (void)AQuelle;
  if (!AStaging.IsOpen()) return;
  // The last login's values are proposed; after a failed login the window comes back with what was
  // typed (but the password) until the login works or is cancelled.
  db::MySqlLogin login = MySqlAnmeldungLaden();
  db::MySqlConnection verbindung;
  for (;;) {
    {
      TfrmMySqlAnmeldung anmeldung;
      if (!anmeldung.execute(login)) return;
    }
    MySqlAnmeldungSpeichern(login);
    const bool verbunden = verbindung.connect(login);
    login.password.fill(QChar(u'\0'));
    login.password.clear();
    if (verbunden) break;
    ui::showWarning(QStringLiteral("Keine Verbindung zur Datenbank möglich\n\n") + verbindung.lastError() +
                    (verbindung.lastErrorDetail().isEmpty()
                         ? QString()
                         : QStringLiteral("\n\nMeldung des Servers: ") + verbindung.lastErrorDetail()));
  }
  const QStringList vorhanden = verbindung.tables();
  QStringList fehlend;
  for (const QString& t : kTabellen)
    if (!vorhanden.contains(t)) fehlend << t;
  if (!fehlend.isEmpty()) {
    ui::showWarning(QStringLiteral("Die Datenbank \"%1\" ist keine Datenbank der Schülerverwaltung DaNiS.\n\n"
                                   "Es fehlen die Tabellen: %2")
                        .arg(login.database, fehlend.join(QStringLiteral(", "))));
    return;
  }

  const QStringList kopierliste = SchuelerImportKopierliste();
  const QStringList rest = kopierliste.mid(kopierliste.indexOf(QStringLiteral("Strasse")));
  bool gestoppt = false;
  const bool gelesen = verbindung.exec(Abfrage(), [&](const db::MySqlRow& r) {
    const QString name = Text(r, QStringLiteral("Name"));
    QString vorname = Text(r, QStringLiteral("Vorname"));
    if (vorname.isEmpty()) vorname = Text(r, QStringLiteral("Rufname"));
    const QString quelle = name + QStringLiteral(", ") + vorname;
    if (name.isEmpty() || vorname.isEmpty()) {
      AStaging.Refuse(quelle, QStringLiteral("Name oder Vorname fehlt."));
    } else {
      TSchuelerImportZeile zeile(quelle);
      zeile.setValue(QStringLiteral("ID_Quelle"), r.value(QStringLiteral("ID")));
      for (const char* spalte : {"GUID", "SNR", "SIDCode"}) zeile.setValue(QLatin1String(spalte), r.value(QLatin1String(spalte)));
      zeile.setValue(QStringLiteral("Name"), name);
      zeile.setValue(QStringLiteral("Vorname"), vorname);
      zeile.setValue(QStringLiteral("Rufname"), r.value(QStringLiteral("Rufname")));
      {
        // An empty or unknown gender goes to the staging as it stands, which notes or refuses it.
        const QString geschlecht = Text(r, QStringLiteral("Geschlecht"));
        zeile.setValue(QStringLiteral("Geschlecht"), SchuelerImportGeschlechtFrei(geschlecht).value_or(geschlecht));
      }
      {
        const QVariant geburt = r.value(QStringLiteral("Geburtsdatum"));
        zeile.setGeburtsdatum(db::textOf(geburt), db::dateOf(geburt));
      }
      zeile.setValue(QStringLiteral("Geburtsort"), r.value(QStringLiteral("Geburtsort")));
      zeile.setValue(QStringLiteral("Staat"), r.value(QStringLiteral("Staat")));
      zeile.setValue(QStringLiteral("Staat2"), r.value(QStringLiteral("Staat2")));
      zeile.setValue(QStringLiteral("Religion"), DaNiSReligionToKZ(Text(r, QStringLiteral("Konfession"))));
      for (const QString& spalte : rest) zeile.setValue(spalte, r.value(spalte));
      if (!Text(r, QStringLiteral("EB1Name")).isEmpty()) zeile.setValue(QStringLiteral("EB1Anrede"), QStringLiteral("Herr"));
      if (!Text(r, QStringLiteral("EB2Name")).isEmpty()) zeile.setValue(QStringLiteral("EB2Anrede"), QStringLiteral("Frau"));
      // A row the staging table refuses is recorded there; the others go on.
      AStaging.AddRow(zeile);
    }
    gestoppt = AStaging.Stopped();
    return !gestoppt;
  });
  if (!gelesen)
    ui::showWarning(QStringLiteral("Die Schülerdaten konnten nicht aus der Datenbank gelesen werden.\n\n") +
                    verbindung.lastError());
}
