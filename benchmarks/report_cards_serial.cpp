// The serial PDF of the shipped form "Zeugnis allgemein" as a user makes it, timed as a whole process by
// benchmarks/report_cards_vs_libreoffice.sh. Not a Google benchmark:
//
//   report_cards_serial make FILE N    an encrypted data file of N pupils with a half-year of grades,
//                                      absences and a remark each, and the sample forms
//   report_cards_serial pdf FILE PDF   opens FILE, prepares the preview of "Zeugnis allgemein" for every
//                                      pupil and writes the serial PDF; prints the pupils and the phases'
//                                      times (ms) on one line: start (main to the open), open, form (the
//                                      preview window and the first pupil's page), pdf (every page and
//                                      the file on its disk), close (the file and the program's objects)
//
// With KLW_BENCH_HOME the program's folder and settings live there from run to run, as a teacher's
// installation keeps them (the office suite's profile is kept alike); without it in a folder of the run.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "benchmarks/BenchPupils.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "app/KLInstances.h"
#include "core/KLProg.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "texts/KLFormular.h"
#include "texts/fPreviewWPT.h"

namespace {

const QString kPassword = QStringLiteral("Bench-Kennwort");
constexpr int kSJ = 2026;
const char* const kFaecher[] = {"DE", "MA", "EN", "SU", "RE", "KU", "MU", "SP", "TE",
                                "HW", "BI", "CH", "PH", "EK", "GE", "PO", "FR", "WN"};
const char* const kNoten[] = {"1", "2", "3", "2", "4", "3", "2", "1", "5", "3", "2"};

int fail(const char* AText) {
  std::fprintf(stderr, "%s\n", AText);
  return 1;
}

void fill(const QString& AFile, int APupils) {
  db::Connection c;
  c.open(AFile, kPassword, true);
  bench::writePupils(c, APupils, QStringLiteral("Geburtsort"), QStringLiteral("'Hannover'"));
  c.begin();
  db::Query grade(&c, "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Kurs, Art, Text) "
                      "VALUES (:SID, :SJ, 1, :Fach, :Note, '', 10, :Text)");
  const auto add = [&grade](int sid, const QString& fach, const QString& note, const QString& text) {
    grade.setParam("SID", sid);
    grade.setParam("SJ", kSJ);
    grade.setParam("Fach", fach);
    grade.setParam("Note", note);
    grade.setParam("Text", text);
    grade.execute();
  };
  const QString bemerkung = QStringLiteral(
      "%1 arbeitet im Unterricht aufmerksam mit, bringt eigene Ideen ein und hilft anderen gern. Die "
      "schriftlichen Arbeiten sind sorgfältig und vollständig.");
  for (int sid = 1; sid <= APupils; ++sid) {
    int f = 0;
    for (const char* fach : kFaecher) add(sid, QString::fromLatin1(fach), QString::fromLatin1(kNoten[(sid + f++) % 11]), {});
    add(sid, QStringLiteral("AV"), QString::number(1 + sid % 3), {});
    add(sid, QStringLiteral("SV"), QString::number(1 + (sid + 1) % 3), {});
    add(sid, QStringLiteral("FTG"), QString::number(sid % 7), {});
    add(sid, QStringLiteral("FTGUE"), QString::number(sid % 2), {});
    add(sid, QStringLiteral("Bemerkungen"), {}, bemerkung.arg(QStringLiteral("Schüler %1").arg(sid)));
  }
  c.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer start;
  start.start();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 4 || (args[1] != QLatin1String("make") && args[1] != QLatin1String("pdf")))
    return fail("Aufruf: report_cards_serial make DATEI ANZAHL | pdf DATEI PDF");
  const QString file = QDir::current().absoluteFilePath(args[2]);
  QTemporaryDir tempDir;
  const QString home = qEnvironmentVariableIsEmpty("KLW_BENCH_HOME") ? tempDir.path() : qEnvironmentVariable("KLW_BENCH_HOME");
  qputenv("XDG_CONFIG_HOME", QDir(home).filePath("config").toUtf8());
  CreateSingleInstances(QDir(home).filePath("Programm/klw"));
  dmData = new TdmData;
  klProg->AFileName = file;
  int rc = 0;
  int rows = 0;
  qint64 vorOeffnen = 0, geoeffnet = 0, vorbereitet = 0, geschrieben = 0;
  if (args[1] == QLatin1String("make")) {
    QFile::remove(file);
    fill(file, args[3].toInt());
    dmData->DBOpen(kPassword);
    TKLDateiNeu neu;
    neu.Musterformulare = true;
    if (!klProg->DBOpen || !klFormularsammlung->NewFile(neu)) rc = fail("Die Datei ließ sich nicht anlegen.");
  } else {
    vorOeffnen = start.elapsed();
    dmData->DBOpen(kPassword);
    if (!klProg->DBOpen) {
      rc = fail("Die Datei ließ sich nicht öffnen.");
    } else {
      geoeffnet = start.elapsed();
      AuswahlSJ = kSJ;
      AuswahlHJ = 1;
      db::Dataset pupils(&dmData->DBConnection);
      pupils.setSelectSql(QStringLiteral("SELECT schueler.*, schueler.ID AS SID FROM Schueler ORDER BY Name, Vorname"));
      pupils.open();
      rows = pupils.recordCount();
      {
        TfrmPreviewWPT frm;
        frm.Vorbereiten(klFormularsammlung->GetIDFromName(QStringLiteral("Zeugnis allgemein")), &pupils);
        vorbereitet = start.elapsed();
        QString error;
        if (!frm.SeriePdfSchreiben(QDir::current().absoluteFilePath(args[3]), &error)) rc = fail(qPrintable(error));
        geschrieben = start.elapsed();
      }
      pupils.close();
    }
  }
  dmData->DBClose();
  delete dmData;
  dmData = nullptr;
  FreeSingleInstances();
  if (geschrieben > 0)
    std::printf("pupils %d start %lld open %lld form %lld pdf %lld close %lld\n", rows, vorOeffnen, geoeffnet - vorOeffnen,
                vorbereitet - geoeffnet, geschrieben - vorbereitet, start.elapsed() - geschrieben);
  return rc;
}
