// Reads one outside file through the program's own reading path and ends: the worker of
// scripts/measure-readers, which runs it under /usr/bin/time for peak memory. Not a benchmark and not
// a test. Prints one line: the seconds the reading took, what was read, and the message shown.
//
//   read_outside_file schueler FILE     the pupil import's reader chosen by the extension
//   read_outside_file noten FILE [b]    the grade import's reader (text files as format A, or B)
//   read_outside_file noten+ FILE       the grade import, then every staged row taken over
//   read_outside_file mappe FILE        a workbook's first sheet
//   read_outside_file austausch FILE    an exchange file opened and checked before its parts are read
//   read_outside_file rtf FILE          an RTF text read into a document
//   read_outside_file xml FILE          XML from outside read into a tree, as the generic reader does
//   read_outside_file dokument FILE     a word-processor document of the program's own format
//   read_outside_file vorlage FILE      a report template read and prepared once without data
//   read_outside_file bild FILE         a picture of one or more pages: counted, the first and last decoded
//   read_outside_file zip FILE          every entry of a ZIP archive read, as a form archive is unpacked
#include <QApplication>
#include <QDomDocument>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "app/KLInstances.h"
#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLProg.h"
#include "exchange/KLDatenaustauschImport.h"
#include "exchange/KLNotenImport.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/db/Query.h"
#include "platform/image/ImagePages.h"
#include "platform/image/PictureReader.h"
#include "platform/image/WmfImage.h"
#include "platform/report/Template.h"
#include "platform/sys/XmlFile.h"
#include "platform/files/WorkbookReader.h"
#include "platform/files/ZipArchive.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"

namespace {

// Answers every prompt without a window and keeps the last text shown.
class Recorder : public ui::AnsweringPrompter {
 public:
  QString last;

 protected:
  void noted(const QString& what) override { last = what; }
};

// The single instances and an open, empty data file, in a folder of this run.
bool openProgram(const QTemporaryDir& ADir) {
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
    qputenv(v, QDir(ADir.path()).filePath(QString::fromLatin1(v)).toUtf8());
  QDir().mkpath(QDir(ADir.path()).filePath(QStringLiteral("Programm")));
  if (!CreateSingleInstances(QDir(ADir.path()).filePath(QStringLiteral("Programm/klw")))) return false;
  const QString file = QDir(ADir.path()).filePath(QStringLiteral("Schule.klwkd"));
  dmData = new TdmData;
  if (!dmData->DBConnection.open(file, QString(), true) || !ExecSQLResource(QStringLiteral("SQL_SQLite_KD_CreateTables")) ||
      !ExecSQLResource(QStringLiteral("SQL_SQLite_CreateTables_Einstellungen")))
    return false;
  dmData->DBConnection.close();
  klProg->AFileName = file;
  return dmData->DBOpen() && klProg->DBOpen;
}

QString schueler(const QString& AFile) {
  TSchuelerImportStaging staging;
  if (!staging.Create()) return QStringLiteral("no staging file");
  TSchuelerImportQuelle q;
  q.Datei = AFile;
  q.Art = SchuelerImportArt(AFile);
  staging.Einlesen(SchuelerImportReaderFuer(q.Art), q);
  return QStringLiteral("staged %1, refused %2").arg(staging.StagedCount()).arg(staging.Refused().size());
}

QString noten(const QString& AFile, bool AFormatB, bool AUebernehmen) {
  TNotenStaging staging;
  if (!staging.create()) return QStringLiteral("no staging file");
  TNotenLeser leser;
  leser.Staging = &staging;
  leser.FormatB = AFormatB;
  const bool ok = NotenImportDatei(leser, AFile);
  QString text = QStringLiteral("staged %1, refused %2").arg(leser.Gestaged).arg(leser.Abgelehnt.size());
  if (!ok || !AUebernehmen) return text;
  QList<qint64> ids;
  db::Query q(&staging.connection(), QStringLiteral("SELECT ID FROM KLW_Import_Notensammlung ORDER BY ID"));
  if (q.open())
    for (; !q.eof(); q.next()) ids << q.valueAt(0).toLongLong();
  TNotenUebernahme t;
  t.NurVorhandene = false;
  int uebernommen = 0;
  dmData->DBConnection.begin();
  for (qint64 id : ids) uebernommen += t.Uebernehmen(staging, id);
  dmData->DBConnection.commit();
  return text + QStringLiteral(", taken over %1").arg(uebernommen);
}

QString mappe(const QString& AFile) {
  // As the pupil table import reads it: with the columns it hides and the cells it merges.
  QList<files::WorkbookRow> rows;
  QString error;
  files::WorkbookInfo info;
  if (!files::readWorkbook(AFile, QString(), rows, &error, 10002, 256, &info)) return QStringLiteral("refused: ") + error;
  qint64 cells = 0;
  for (const files::WorkbookRow& r : rows) cells += r.size();
  return QStringLiteral("rows %1, cells %2, hidden columns %3, merged cells %4")
      .arg(rows.size())
      .arg(cells)
      .arg(info.hiddenColumns.size())
      .arg(info.mergedCells.size());
}

QString austausch(const QString& AFile) {
  db::Connection c;
  if (!c.open(AFile)) return QStringLiteral("refused: ") + c.lastErrorMessage();
  return AustauschDateiLesbar(c) ? QStringLiteral("readable") : QStringLiteral("refused as damaged");
}

QString rtf(const QString& AFile) {
  QFile f(AFile);
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open");
  wp::Document doc;
  QString error;
  if (!wp::fromRtf(doc, f.readAll(), &error)) return QStringLiteral("refused: ") + error;
  return QStringLiteral("read, %1 characters").arg(doc.body()->characterCount());
}

QByteArray inhalt(const QString& AFile) {
  QFile f(AFile);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString xml(const QString& AFile) {
  QDomDocument doc;
  QString error;
  if (!sys::parseXml(inhalt(AFile), doc, error)) return QStringLiteral("refused: ") + error;
  qint64 elements = 0;
  for (QDomNode n = doc.documentElement(); !n.isNull();) {
    if (n.isElement()) ++elements;
    if (!n.firstChild().isNull()) {
      n = n.firstChild();
      continue;
    }
    while (!n.isNull() && n.nextSibling().isNull()) n = n.parentNode();
    if (!n.isNull()) n = n.nextSibling();
  }
  return QStringLiteral("read, %1 elements").arg(elements);
}

QString dokument(const QString& AFile) {
  wp::Document doc;
  QString error;
  if (!wp::loadNative(doc, inhalt(AFile), &error)) return QStringLiteral("refused: ") + error;
  return QStringLiteral("read, %1 characters").arg(doc.body()->characterCount());
}

QString vorlage(const QString& AFile) {
  report::Template t;
  QString error;
  if (!report::Template::fromXml(inhalt(AFile), t, &error)) return QStringLiteral("refused: ") + error.left(200);
  qint64 bands = 0;
  for (const auto& page : t.pages) bands += page.bands.size();
  return QStringLiteral("read, %1 bands").arg(bands);
}

QString bild(const QString& AFile) {
  const QByteArray data = inhalt(AFile);
  const image::ImagePages pages(data);
  if (pages.isEmpty()) {
    const QString grund = image::pagesProblem(data, AFile);
    return QStringLiteral("refused: ") + (grund.isEmpty() ? image::pictureProblem(data, AFile) : grund);
  }
  // As the viewer opens it: the pages counted, the first shown, then the last one asked for.
  pages.page(pages.count() - 1);
  return QStringLiteral("read, %1 pages").arg(pages.count());
}

QString archiv(const QString& AFile) {
  files::ZipReader zip;
  if (!zip.open(AFile)) return QStringLiteral("refused: ") + zip.error();
  if (!zip.declaredSizesWithin(zip.totalLimit(), 256LL << 20)) return QStringLiteral("refused: ") + zip.error();
  qint64 bytes = 0;
  QByteArray entry;
  for (int i = 0; i < zip.count(); ++i) {
    if (!zip.read(i, entry, 256LL << 20)) return QStringLiteral("refused at entry %1: ").arg(i) + zip.error();
    bytes += entry.size();
  }
  return QStringLiteral("read, %1 entries, %2 bytes").arg(zip.count()).arg(bytes);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // As the program does: metafiles are read wherever a picture is.
  image::registerWmfFormat();
  const QStringList args = app.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: read_outside_file schueler|noten|noten+|mappe|austausch|rtf|xml|dokument|vorlage|bild|zip FILE [b]\n");
    return 2;
  }
  Recorder recorder;
  ui::setPrompter(&recorder);
  QTemporaryDir dir;
  const QString kind = args.at(1);
  const QString file = args.at(2);
  if ((kind == QLatin1String("schueler") || kind.startsWith(QLatin1String("noten"))) && !openProgram(dir)) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  QElapsedTimer timer;
  timer.start();
  QString result;
  if (kind == QLatin1String("schueler")) result = schueler(file);
  else if (kind == QLatin1String("noten")) result = noten(file, args.value(3) == QLatin1String("b"), false);
  else if (kind == QLatin1String("noten+")) result = noten(file, false, true);
  else if (kind == QLatin1String("mappe")) result = mappe(file);
  else if (kind == QLatin1String("austausch")) result = austausch(file);
  else if (kind == QLatin1String("rtf")) result = rtf(file);
  else if (kind == QLatin1String("xml")) result = xml(file);
  else if (kind == QLatin1String("dokument")) result = dokument(file);
  else if (kind == QLatin1String("vorlage")) result = vorlage(file);
  else if (kind == QLatin1String("bild")) result = bild(file);
  else if (kind == QLatin1String("zip")) result = archiv(file);
  const double seconds = timer.nsecsElapsed() / 1e9;
  std::printf("%.2f s | %s | %s\n", seconds, qPrintable(result), qPrintable(recorder.last.left(160).simplified()));
  if (dmData) dmData->DBClose();
  delete dmData;
  dmData = nullptr;
  FreeSingleInstances();
  return 0;
}
