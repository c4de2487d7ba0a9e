// The writers of the program over one table: none replaces or removes the open data file or its
// journals, however the target names it (absolute, relative, through a link to the file or its folder);
// each refuses with the guard's message and the file opens with its own password, byte for byte as it
// was. And what each builds is private and noted while it is built, so a killed run leaves nothing.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "core/KLFile.h"
#include "exchange/KLDatenaustausch.h"
#include "exchange/KLNotenExport.h"
#include "exchange/KLSchuelerExport.h"
#include "platform/db/Connection.h"
#include "platform/files/Dbf.h"
#include "platform/files/Workbook.h"
#include "platform/report/Output.h"
#include "platform/report/Prepared.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "school/KLDokumente.h"
#include "tests/core/DataFixture.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/SmallDisk.h"
#include "texts/KLFormular.h"
#include "texts/KLTextbau.h"

namespace {

// The refusals name the data file, whatever spelling of it the writer was given.
const QString kRefusal = QStringLiteral("Die geöffnete Datendatei \"Schule.klwkd\" kann nicht überschrieben werden.");
const QString kBackupRefusal =
    QStringLiteral("Die Sicherungskopie kann nicht unter dem Namen der geöffneten Datendatei \"Schule.klwkd\" gespeichert werden");

class WriteGuard : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    ASSERT_TRUE(QDir().mkpath(klProg->BackupDir()));  // the backup's dialog makes its folder
    open(dir.file("Schule.klwkd"));
  }
  // Creates the data file with something for every writer to write.
  void open(const QString& AFile) {
    create(AFile, "geheim");
    if (HasFatalFailure()) return;
    const qint64 sid = addPupil("Muster", "Anna", "4a");
    addPupil("Beispiel", "Ben", "4b");
    addNote(sid, "D", "2", 2024, 1);
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Dokumente (ID, PID, TYP, Bezeichnung, Daten) VALUES (1, 1, 'PDF', 'Zeugnis', X'255044460001')"));
    ASSERT_TRUE(dmData->DBConnection.exec(
        "INSERT INTO Formulare (ID, SammlungID, Kategorie, Name, Typ, Formular) "
        "VALUES (9001, 1, 'Listen', 'Klassenliste', 'FR3', CAST('<report name=\"x\"/>' AS BLOB))"));
  }
};

// What a writer did: whether it wrote, and what it said itself (its error text).
struct Result {
  bool ok = false;
  QString text;
};

struct Writer {
  const char* name;
  // Writes ATarget, answering its prompts from APrompter (which allows answers left over).
  std::function<Result(const QString& ATarget, test::ScriptedPrompter& APrompter)> write;
  QString message = kRefusal;
};

QList<Writer> writers() {
  const auto pupils = [](bool (TKLSchuelerExport::*AExport)()) {
    return [AExport](const QString& ATarget, test::ScriptedPrompter&) {
      TKLSchuelerExport e(QStringLiteral("SELECT * FROM Schueler"));
      e.FFileName = ATarget;
      const bool ok = (e.*AExport)();
      return Result{ok, e.Fehler};
    };
  };
  const auto grades = [](bool (*AExport)(const QString&, const TNotenAuswahl&, QString&)) {
    return [AExport](const QString& ATarget, test::ScriptedPrompter&) {
      QString fehler;
      const bool ok = AExport(ATarget, TNotenAuswahl{}, fehler);
      return Result{ok, fehler};
    };
  };
  const auto modules = [](bool (TKLTextbausteine::*AExport)(const QString&)) {
    return [AExport](const QString& ATarget, test::ScriptedPrompter& APrompter) {
      APrompter.button(ui::mrOk);
      return Result{(klTextbausteine->*AExport)(ATarget), {}};
    };
  };
  const auto document = [] {
    auto doc = std::make_unique<wp::Document>();
    doc->body()->setPlainText("Brief");
    return doc;
  };
  return {
      {"class file",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         QStringList fehler;
         const bool ok = ExportKladdedatei(ATarget, "test", QString(), QString(), fehler);
         return Result{ok, fehler.join('\n')};
       }},
      {"exchange file",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         TAustauschExport e;
         e.Datei = ATarget;
         e.Teile = atSchueler | atNotensammlung;
         TAustauschLog log;
         const TAustauschErgebnis r = ExportAustauschdatei(e, log);
         return Result{r.ok(), r.fehler.join('\n')};
       }},
      {"grades SQLite", grades(ExportNotenSQLite)},
      {"grades dBase", grades([](const QString& f, const TNotenAuswahl& a, QString& e) { return ExportNotenDBF(f, a, e); })},
      {"grades workbook", grades(ExportNotenXLSX)},
      {"grades CSV", grades(ExportNotenCSV)},
      {"pupils exchange",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         TKLSchuelerExport e(QStringLiteral("SELECT * FROM Schueler"));
         e.FFileName = ATarget;
         const bool ok = e.ExportAustausch("x");
         return Result{ok, e.Fehler};
       }},
      {"pupils SQLite", pupils(&TKLSchuelerExport::ExportSQLite)},
      {"pupils dBase", pupils(&TKLSchuelerExport::ExportDBF)},
      {"pupils XML", pupils(&TKLSchuelerExport::ExportXML)},
      {"pupils CSV", pupils(&TKLSchuelerExport::ExportCSV)},
      {"pupils workbook", pupils(&TKLSchuelerExport::ExportXLS)},
      {"text modules TBS", modules(&TKLTextbausteine::ExportTBS)},
      {"text modules CSV", modules(&TKLTextbausteine::ExportCSV)},
      {"text modules workbook", modules(&TKLTextbausteine::ExportXLS)},
      {"text modules dBase", modules(&TKLTextbausteine::ExportDBF)},
      {"text modules SQLite", modules(&TKLTextbausteine::ExportSQLite)},
      {"form collection",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         // The window adds the reason to its message.
         QString grund;
         const bool ok = klFormularsammlung->ExportSQLite(ATarget, TFormularExportAuswahl{}, &grund) >= 0;
         return Result{ok, grund};
       }},
      {"one form",
       [](const QString& ATarget, test::ScriptedPrompter& APrompter) {
         APrompter.button(ui::mrOk);
         return Result{klFormularsammlung->ExportFormularFile(9001, ATarget), {}};
       }},
      {"document saved out",
       [](const QString& ATarget, test::ScriptedPrompter& APrompter) {
         APrompter.file(ATarget).button(ui::mrOk);
         return Result{klDokumente->ExportDoc(1), {}};
       }},
      {"picture or file saved out",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         QString grund;
         const bool ok = sys::writeFile(ATarget, "\x89PNG", &grund);
         return Result{ok, grund};
       }},
      {"word-processor document",
       [document](const QString& ATarget, test::ScriptedPrompter&) {
         QString error;
         const bool ok = wp::saveFile(*document(), ATarget, &error);
         return Result{ok, error};
       }},
      {"word-processor PDF",
       [document](const QString& ATarget, test::ScriptedPrompter&) {
         const auto doc = document();
         QString error;
         const bool ok = wp::writePdf({doc.get()}, ATarget, {}, &error);
         return Result{ok, error};
       }},
      {"report PDF",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         report::PreparedReport prepared;
         prepared.appendPage(report::PreparedPage{});
         QString error;
         const bool ok = report::exportPdf(prepared, ATarget, {}, &error);
         return Result{ok, error};
       }},
      {"workbook",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         files::WorkbookSheet sheet;
         sheet.rows << QStringList{"a"};
         QString error;
         const bool ok = files::writeWorkbook(ATarget, sheet, &error);
         return Result{ok, error};
       }},
      {"dBase table",
       [](const QString& ATarget, test::ScriptedPrompter&) {
         files::DbfWriter dbf;
         const bool ok = dbf.create(ATarget, {{"NAME", 'C', 10, 0}, {"TEXT", 'M', 10, 0}}) &&
                         dbf.append({QString("a"), QString("b")}) && dbf.close();
         return Result{ok, dbf.error()};
       }},
      {"backup",
       [](const QString& ATarget, test::ScriptedPrompter& APrompter) {
         APrompter.file(ATarget).button(ui::mrOk);
         return Result{dmData->DBBackup(), {}};
       },
       kBackupRefusal},
  };
}

// What was shown through APrompter, one text.
QString shownText(const test::ScriptedPrompter& APrompter) {
  QString text;
  for (const ui::Shown& s : APrompter.shown()) text += QLatin1Char('\n') + s.instruction + QLatin1Char('\n') + s.content;
  return text;
}

// A file created in the watched folder while a writer ran: its mode when it was looked at (-1 when it
// was gone by then) and whether a note named it just before.
struct CreatedFile {
  QString name;
  int mode = -1;
  bool folder = false;
  bool noted = false;
};

// Watches a folder for created files on a thread of its own, so that a file is looked at while the
// writer still builds it.
class CreationWatch {
 public:
  CreationWatch(const QString& AFolder, const QString& ANotes) : folder_(AFolder), notes_(ANotes) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, QFile::encodeName(AFolder).constData(), IN_CREATE), 0);
    thread_ = std::thread([this] { run(); });
  }
  ~CreationWatch() { stop(); }

  QList<CreatedFile> stop() {
    if (thread_.joinable()) {
      stopping_ = true;
      thread_.join();
      ::close(fd_);
    }
    return created_;
  }

 private:
  void run() {
    alignas(inotify_event) char buffer[8192];
    for (bool last = false; !last;) {
      last = stopping_;  // one more round after the stop, for what came in meanwhile
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 5) <= 0) continue;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t i = 0; i < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + i);
        if (e->len > 0) seen(QFile::decodeName(e->name));
        i += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
  }
  void seen(const QString& AName) {
    CreatedFile c;
    c.name = AName;
    const QString path = QDir(folder_).filePath(AName);
    // The notes first: a note lives from before its file exists until after it is gone, so a file still
    // there afterwards had its note when they were read.
    const QDir notes(notes_);
    for (const QString& note : notes.entryList(QDir::Files)) {
      QFile f(notes.filePath(note));
      if (f.open(QIODevice::ReadOnly) && QFile::decodeName(f.readAll()) == path) c.noted = true;
    }
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
      c.mode = int(st.st_mode & 07777);
      c.folder = S_ISDIR(st.st_mode);
    }
    created_ << c;
  }

  QString folder_;
  QString notes_;
  int fd_ = -1;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
  QList<CreatedFile> created_;
};

// The files a writer made on ADisk (a dBase table has its memo beside it), with their bytes.
QMap<QString, QByteArray> writtenOn(const test::SmallDisk& ADisk) {
  QMap<QString, QByteArray> files;
  for (const QString& name : QDir(ADisk.path()).entryList({QStringLiteral("ziel*"), QStringLiteral(".ziel*")},
                                                          QDir::Files | QDir::Hidden | QDir::System))
    files.insert(name, test::bytesOf(ADisk.file(name)));
  return files;
}

}  // namespace

TEST_F(WriteGuard, NoWriterReplacesTheOpenDataFileHoweverTheTargetNamesIt) {
  const QString file = klProg->AFileName;
  const QString link = dir.file("Verknuepfung.klwkd");
  ASSERT_TRUE(QFile::link(file, link));
  const QString folderLink = dir.file("Ordner");
  ASSERT_TRUE(QFile::link(dir.path(), folderLink));
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  const QByteArray bytes = test::bytesOf(file);
  const struct {
    const char* name;
    QString target;
  } targets[] = {
      {"absolute", file},
      {"relative", QStringLiteral("Schule.klwkd")},
      {"through a linked folder", folderLink + "/Schule.klwkd"},
      {"symbolic link", link},
      {"journal", file + "-journal"},
  };
  for (const Writer& w : writers()) {
    for (const auto& t : targets) {
      SCOPED_TRACE(std::string(w.name) + ", " + t.name);
      test::ScriptedPrompter local;
      local.allowLeftovers();
      const Result r = w.write(t.target, local);
      EXPECT_FALSE(r.ok);
      const QString text = r.text + shownText(local);
      EXPECT_TRUE(text.contains(w.message)) << text.toStdString();
      EXPECT_EQ(test::bytesOf(file), bytes);
      EXPECT_TRUE(QFileInfo(link).isSymLink());
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), entries);
      EXPECT_TRUE(klProg->DBOpen);
    }
  }
  QDir::setCurrent(before);
  db::Connection c;
  ASSERT_TRUE(c.open(file, "geheim"));
  EXPECT_EQ(test::scalar(c, "SELECT count(*) FROM Schueler").toInt(), 2);
}

// On a stick whose names ignore letter case, the data file's name in other letters is the data file:
// every writer refuses it as it refuses the exact name, and other names are written.
TEST_F(WriteGuard, OnAStickThatIgnoresCaseNoWriterReplacesTheDataFileUnderAnotherSpelling) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  dmData->DBClose();
  open(stick.file("Schule.klwkd"));
  if (HasFatalFailure()) return;
  const QString file = klProg->AFileName;
  const QByteArray bytes = test::bytesOf(file);
  const QStringList entries = QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const Writer& w : writers()) {
    for (const char* name : {"schule.klwkd", "SCHULE.KLWKD", "schule.klwkd-journal"}) {
      SCOPED_TRACE(std::string(w.name) + ", " + name);
      test::ScriptedPrompter local;
      local.allowLeftovers();
      const Result r = w.write(stick.file(name), local);
      EXPECT_FALSE(r.ok);
      const QString text = r.text + shownText(local);
      EXPECT_TRUE(text.contains(w.message)) << text.toStdString();
      EXPECT_EQ(test::bytesOf(file), bytes);
      EXPECT_EQ(QDir(stick.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), entries);
      EXPECT_TRUE(klProg->DBOpen);
    }
  }
  QString fehler;
  EXPECT_TRUE(ExportNotenCSV(stick.file("schule.csv"), TNotenAuswahl{}, fehler)) << fehler.toStdString();
  QStringList fehlerListe;
  EXPECT_TRUE(ExportKladdedatei(stick.file("Schule 4a.klwkd"), "test", QString(), QString(), fehlerListe))
      << fehlerListe.join('\n').toStdString();
  dmData->DBClose();
  db::Connection c;
  ASSERT_TRUE(c.open(file, "geheim"));
  EXPECT_EQ(test::scalar(c, "SELECT count(*) FROM Schueler").toInt(), 2);
}

// Every file a writer builds is created 0600 in a private folder (0700) beside its target under the
// pending name, and that folder is noted from before it exists, so that what a killed run leaves goes at
// the next start.
TEST_F(WriteGuard, FilesUnderConstructionArePrivateAndGoAtTheNextStart) {
  const QString folder = dir.file("Ausgabe");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString notes = sys::pendingNotesFolder();
  ASSERT_FALSE(notes.isEmpty());
  static const QRegularExpression kPending(QStringLiteral("^\\..+\\.neu(-journal|-wal|-shm)?$"));
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const QString target = QDir(folder).filePath(QStringLiteral("ziel.dat"));
    QList<CreatedFile> created;
    {
      test::ScriptedPrompter local;
      local.allowLeftovers();
      CreationWatch watch(folder, notes);
      const Result r = w.write(target, local);
      EXPECT_TRUE(r.ok) << r.text.toStdString() << shownText(local).toStdString();
      created = watch.stop();
    }
    ASSERT_TRUE(klProg->DBOpen);
    QStringList pending;
    for (const CreatedFile& c : created) {
      EXPECT_TRUE(kPending.match(c.name).hasMatch()) << c.name.toStdString();
      const bool file = c.name.endsWith(QLatin1String(".neu"));
      if (file) pending << c.name;
      if (c.mode < 0) continue;  // already in place or removed when it was looked at
      EXPECT_EQ(c.mode, c.folder ? 0700 : 0600) << c.name.toStdString();
      if (file) {
        EXPECT_TRUE(c.noted) << c.name.toStdString();
      }
    }
    // A writer with nothing to write (text modules as .tbs without a selection) makes no file at all.
    if (pending.isEmpty()) {
      EXPECT_FALSE(QFileInfo::exists(target));
    }
    // Nothing is left beside the targets.
    const auto entries = QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QString& name : QDir(folder).entryList(entries))
      EXPECT_FALSE(kPending.match(name).hasMatch()) << name.toStdString();
    // Left by runs killed while they built their files, with a file and its journal in each folder
    // and their notes: the next start removes them.
    for (const QString& name : pending) {
      const QString path = QDir(folder).filePath(name);
      ASSERT_EQ(test::killedWriter(target, path), path);
    }
    sys::removeLeftPendingFiles();
    for (const QString& name : QDir(folder).entryList(entries))
      EXPECT_FALSE(kPending.match(name).hasMatch()) << name.toStdString();
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) QFile::remove(QDir(folder).filePath(name));
  }
}

// Beside the open file, other names are written as before: also through a link, which is replaced.
TEST_F(WriteGuard, OtherTargetsAreWritten) {
  QString fehler;
  EXPECT_TRUE(ExportNotenCSV(dir.file("Noten.csv"), TNotenAuswahl{}, fehler)) << fehler.toStdString();
  const QString link = dir.file("Liste.csv");
  ASSERT_TRUE(QFile::link(dir.file("Noten.csv"), link));
  TKLSchuelerExport e(QStringLiteral("SELECT * FROM Schueler"));
  e.FFileName = link;
  EXPECT_TRUE(e.ExportCSV()) << e.Fehler.toStdString();
  EXPECT_TRUE(sys::writeRefusal(dir.file("Schule.klwkd.csv")).isEmpty());
  dmData->DBClose();
  EXPECT_TRUE(sys::writeRefusal(dir.file("Schule.klwkd")).isEmpty());
}

// A writer puts its file in place only when every part of it was written: on a disk that runs full
// each fails as a whole, the earlier file keeps its bytes, nothing is left beside it, the data file
// stays open, and the user reads once, in German, that the disk is full and which one.
TEST_F(WriteGuard, OnAFullDiskEveryWriterKeepsTheEarlierFileAndSaysTheDiskIsFull) {
  test::SmallDisk disk(8 * 1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const QString full = QStringLiteral("Auf dem Datenträger von \"%1\" ist kein Platz mehr frei")
                           .arg(QDir::toNativeSeparators(disk.path()));
  const auto written = [&disk] { return writtenOn(disk); };
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    const QString target = disk.file(QStringLiteral("ziel.dat"));
    {
      test::ScriptedPrompter local;
      local.allowLeftovers();
      const Result r = w.write(target, local);
      ASSERT_TRUE(r.ok) << r.text.toStdString() << shownText(local).toStdString();
    }
    if (!QFileInfo::exists(target)) continue;  // nothing to write (text modules as .tbs without a selection)
    const QMap<QString, QByteArray> earlier = written();
    ASSERT_TRUE(disk.fill());
    test::ScriptedPrompter local;
    local.allowLeftovers();
    const Result r = w.write(target, local);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(written() == earlier);
    const QString text = r.text + shownText(local);
    EXPECT_EQ(text.count(full), 1) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("Datenbankfehler"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1String("disk is full"))) << text.toStdString();
    EXPECT_TRUE(klProg->DBOpen);
    disk.empty();
    for (const QString& name : written().keys()) QFile::remove(disk.file(name));
  }
  db::Connection c;
  ASSERT_TRUE(c.open(klProg->AFileName, "geheim"));
  EXPECT_EQ(test::scalar(c, "SELECT count(*) FROM Schueler").toInt(), 2);
}

// A disk that runs full in the middle of a write, with room for half the file: the part written is
// never taken for the file. The earlier file keeps its bytes, nothing is left beside it, and the
// user reads that the disk is full. Writers whose files stay small here fit into the room's last page
// and are left to the test above.
TEST_F(WriteGuard, OnADiskThatRunsFullMidwayEveryWriterKeepsTheEarlierFile) {
  test::SmallDisk disk(16 * 1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // Enough pupils and entries that each file of them is far larger than a page of the disk.
  const QString lang = QStringLiteral("Żółć Nguyễn Ağaoğlu; \"Zitat\" ").repeated(20);
  // Texts of their own per pupil, so that a workbook cannot pack them into a few bytes.
  quint32 zufall = 12345;
  const auto eigen = [&zufall] {
    QByteArray bytes;
    for (int i = 0; i < 120; ++i) bytes += char((zufall = zufall * 1103515245u + 12345u) >> 24);
    return QString::fromLatin1(bytes.toHex());
  };
  for (int i = 0; i < 300; ++i) {
    const qint64 sid = addPupil(QStringLiteral("Name%1 ").arg(i) + eigen(), lang, "4a");
    addNote(sid, "D", "2-", 2024, 1);
    ASSERT_TRUE(dmData->DBConnection.exec(QStringLiteral("UPDATE Schueler SET Bemerkung='%1', Strasse='%1' WHERE ID=%2")
                                              .arg(lang + eigen())
                                              .arg(sid)));
    ASSERT_TRUE(dmData->DBConnection.exec(
        QStringLiteral("UPDATE Notensammlung SET Text='%1' WHERE SID=%2").arg(lang + eigen()).arg(sid)));
  }
  const QString full = QStringLiteral("Auf dem Datenträger von \"%1\" ist kein Platz mehr frei")
                           .arg(QDir::toNativeSeparators(disk.path()));
  const auto written = [&disk] { return writtenOn(disk); };
  // A PDF of many pages, too.
  QStringList zeilen;
  for (int i = 0; i < 600; ++i) zeilen << eigen();
  QList<Writer> alle = writers();
  alle << Writer{"long word-processor PDF", [&zeilen](const QString& ATarget, test::ScriptedPrompter&) {
                   wp::Document doc;
                   doc.body()->setPlainText(zeilen.join('\n'));
                   QString error;
                   const bool ok = wp::writePdf({&doc}, ATarget, {}, &error);
                   return Result{ok, error};
                 }};
  int geprueft = 0;
  for (const Writer& w : alle) {
    SCOPED_TRACE(w.name);
    const QString target = disk.file(QStringLiteral("ziel.dat"));
    {
      test::ScriptedPrompter local;
      local.allowLeftovers();
      const Result r = w.write(target, local);
      ASSERT_TRUE(r.ok) << r.text.toStdString() << shownText(local).toStdString();
    }
    const QMap<QString, QByteArray> earlier = written();
    qint64 groesse = 0;
    for (const QByteArray& bytes : earlier) groesse += bytes.size();
    if (groesse >= 64 * 1024) {
      ++geprueft;
      ASSERT_TRUE(disk.fill(groesse / 2));
      test::ScriptedPrompter local;
      local.allowLeftovers();
      const Result r = w.write(target, local);
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(written() == earlier);
      const QString text = r.text + shownText(local);
      EXPECT_EQ(text.count(full), 1) << text.toStdString();
      EXPECT_TRUE(klProg->DBOpen);
      disk.empty();
    }
    for (const QString& name : written().keys()) QFile::remove(disk.file(name));
  }
  EXPECT_GE(geprueft, 15);
}
