// Writes into a folder colleagues share: a name a colleague planted (a link to one of the writer's
// private files, or a file of his own) never redirects a write or a change of rights, whether it was
// there before or swapped in while the file was written. Two users in one group, in a folder with and
// without the sticky bit.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QTextCursor>
#include <chrono>
#include <thread>

#include "platform/db/Connection.h"
#include "platform/db/FileKeyChange.h"
#include "platform/db/Query.h"
#include "platform/report/Output.h"
#include "platform/sys/FileLock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/LongStep.h"
#include "platform/wp/Document.h"
#include "platform/wp/Output.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UseLock.h"
#include "platform/sys/UserSettings.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/TwoUsers.h"

namespace {

using test::TwoUsers;

// What Anna keeps for herself, and must stay exactly so.
const QByteArray kPrivat = "A private";

struct Folder {
  const char* name;
  bool sticky;
};
const Folder kFolders[] = {{"sticky", true}, {"plain", false}};

// Ben puts a link to ATarget under ALinkName: made aside and renamed onto the name, which replaces what
// is there where the folder lets him; a folder there (Anna's, in which she builds her file) he first
// moves out of the way, and then links to AFolderTarget instead.
int plantLink(const QString& ATarget, const QString& ALinkName, const QString& AFolderTarget = {}) {
  const QString aside = ALinkName + QStringLiteral(".ben");
  const bool folder = QFileInfo(ALinkName).isDir() && !QFileInfo(ALinkName).isSymLink();
  const QString target = folder && !AFolderTarget.isEmpty() ? AFolderTarget : ATarget;
  if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(aside).constData()) != 0) return 10;
  if ((folder && ::rename(QFile::encodeName(ALinkName).constData(), QFile::encodeName(ALinkName + ".weg").constData()) != 0) ||
      ::rename(QFile::encodeName(aside).constData(), QFile::encodeName(ALinkName).constData()) != 0) {
    ::unlink(QFile::encodeName(aside).constData());
    return 11;
  }
  return 0;
}

// Writers that open the file under construction by its name: a plain file, and an SQLite file with its
// journal beside it.
struct Writer {
  const char* name;
  bool (*write)(const QString& APending);
};
const Writer kWriters[] = {
    {"file",
     [](const QString& APending) {
       QFile out(APending);
       return out.open(QIODevice::WriteOnly) && out.write("EXPORTDATA") == 10 && out.flush();
     }},
    {"SQLite",
     [](const QString& APending) {
       db::Connection c;
       return c.open(APending, "geheim", true) && c.exec("CREATE TABLE t (x TEXT)") &&
              c.exec("INSERT INTO t VALUES ('EXPORTDATA')");
     }},
};

}  // namespace

// Ben plants a link to Anna's private file, or to her private folder where a folder is, under the
// name Anna builds her export under: before, or swapped in between the moment the file is made and the
// moment its writer opens it by name. Nothing reaches Anna's private folder, and the export lands where
// she wanted it.
TEST(SharedFolder, AColleaguesLinkAtTheTemporaryNameRedirectsNoWriteAndNoRight) {
  for (const Writer& w : kWriters) {
    for (const Folder& f : kFolders) {
      for (const bool during : {false, true}) {
        SCOPED_TRACE(std::string(w.name) + ", " + f.name + (during ? ", swapped before the writer opens" : ", planted before"));
        TwoUsers users(f.sticky);
        if (!users.ok()) {
          GTEST_SKIP() << users.why().toStdString();
        }
        // The file Ben aims at bears the export's name, as the file under construction does.
        const QString target = users.shared("Export.csv");
        const QString privat = users.own("Export.csv");
        ASSERT_TRUE(TwoUsers::give(privat, TwoUsers::kAnna, 0600, kPrivat));
        ASSERT_TRUE(TwoUsers::give(users.own("noten.klwkd"), TwoUsers::kAnna, 0600, kPrivat));
        const QStringList ownFiles = QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const TwoUsers::Look before = TwoUsers::look(privat);
        const QString pending = sys::pendingName(target);
        if (!during) {
          ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return plantLink(privat, pending); }), 0);
        }

        test::Handshake step;
        ASSERT_TRUE(step.ok());
        const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
          QString error;
          const bool ok = sys::writeReplacing(
              target,
              [&](const QString& APending) {
                if (during) step.childReached();  // Ben swaps the name now
                return w.write(APending);
              },
              &error);
          return ok ? 0 : 3;
        });
        int swap = -1;
        if (during) {
          ASSERT_TRUE(step.waitForChild());
          swap = TwoUsers::as(TwoUsers::kBen, [&] { return plantLink(privat, pending, users.own(".")); });
          step.releaseChild();
        }
        const int wrote = TwoUsers::finish(anna);

        EXPECT_EQ(TwoUsers::look(privat), before) << "Anna's private file changed";
        EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), ownFiles)
            << "a file came into Anna's private folder";
        // The sticky folder keeps Ben from moving Anna's folder away; the plain one does not, but the
        // writer reaches its file through the folder it holds open, not through the name.
        if (during) {
          EXPECT_EQ(swap, f.sticky ? 11 : 0);
        }
        EXPECT_EQ(wrote, 0);
        const TwoUsers::Look now = TwoUsers::look(target);
        EXPECT_EQ(now.owner, TwoUsers::kAnna);
        EXPECT_EQ(now.group, TwoUsers::kKollegium) << "a new file in the group's folder is the group's";
        if (w.name == std::string("file")) {
          EXPECT_EQ(now.bytes, "EXPORTDATA");
        } else {
          EXPECT_GE(now.bytes.size(), 1024);  // an encrypted SQLite file
        }
        if (!during || !f.sticky) {
          EXPECT_TRUE(QFileInfo(pending).isSymLink()) << "Ben's link stays his";
        }
        // Nothing of Anna's is left beside the export but the folder Ben moved away.
        for (const QString& name : QDir(users.shared(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
          EXPECT_TRUE(name == "Export.csv" || name == ".Export.csv.neu" || name == ".Export.csv.neu.weg") << name.toStdString();
      }
    }
  }
}

// A killed run of Ben's left its temporary file: Anna's export takes another name instead of failing
// with a number, and Ben's leftover stays his.
TEST(SharedFolder, AColleaguesLeftoverTemporaryFileIsNoObstacle) {
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.name);
    TwoUsers users(f.sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString target = users.shared("Noten.csv");
    const QString pending = sys::pendingName(target);
    ASSERT_TRUE(TwoUsers::give(pending, TwoUsers::kBen, 0600, "Ben halb"));
    const TwoUsers::Look left = TwoUsers::look(pending);
    EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna, [&] { return sys::writeFile(target, "Anna") ? 0 : 1; }), 0);
    EXPECT_EQ(TwoUsers::look(target).bytes, "Anna");
    EXPECT_EQ(TwoUsers::look(pending), left);
  }
}

// The data file's new rights come from the file it replaces, set through the new file's descriptor: a
// link planted at the target lends no rights, and Anna's private file keeps its own.
TEST(SharedFolder, AReplacedFileTakesItsRightsThroughItsOwnDescriptor) {
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.name);
    TwoUsers users(f.sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString privat = users.own("noten.klwkd");
    ASSERT_TRUE(TwoUsers::give(privat, TwoUsers::kAnna, 0600, kPrivat));
    const TwoUsers::Look before = TwoUsers::look(privat);
    const QString target = users.shared("Schule.klwkd");
    ASSERT_TRUE(TwoUsers::give(target, TwoUsers::kAnna, 0660, "alt"));
    ASSERT_EQ(::chown(QFile::encodeName(target).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
    EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna, [&] { return sys::writeFile(target, "neu") ? 0 : 1; }), 0);
    const TwoUsers::Look now = TwoUsers::look(target);
    EXPECT_EQ(now.bytes, "neu");
    EXPECT_EQ(now.mode & 07777, 0660u);
    EXPECT_EQ(now.group, TwoUsers::kKollegium);
    EXPECT_EQ(TwoUsers::look(privat), before);
  }
}

// A file made new by the connection never goes through a link, also not a dangling one.
TEST(SharedFolder, ANewFileIsCreatedExclusively) {
  TwoUsers users(true);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString elsewhere = users.own("neu.klwkd");  // does not exist yet
  const QString name = users.shared("Schule 2027.klwkd");
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return plantLink(elsewhere, name); }), 0);
  EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna,
                         [&] {
                           db::Connection c;
                           return c.open(name, "geheim", true) ? 1 : 0;
                         }),
            0);
  EXPECT_FALSE(QFileInfo::exists(elsewhere));
  EXPECT_TRUE(QFileInfo(name).isSymLink());
}

// In a folder with the sticky bit only its owner may replace a colleague's file: Anna's export under
// the name of Ben's file fails with that reason (not a missing right to write in the folder, which she
// has), and Ben's file stays his. Without the sticky bit her export replaces it.
TEST(SharedFolder, AColleaguesFileInAStickyFolderIsNamedAsTheObstacle) {
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.name);
    TwoUsers users(f.sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString target = users.shared("Noten.csv");
    ASSERT_TRUE(TwoUsers::give(target, TwoUsers::kBen, 0660, "Ben"));
    const TwoUsers::Look before = TwoUsers::look(target);
    const int written = TwoUsers::as(TwoUsers::kAnna, [&] {
      QString error;
      if (sys::writeFile(target, "Anna", &error)) return 0;
      const bool told = error.contains("\"Noten.csv\"") &&
                        error.contains(QStringLiteral("gehört dem Benutzer \"%1\"").arg(TwoUsers::kBen)) &&
                        error.contains("nur ihr Besitzer") && !error.contains("Berechtigung");
      return told ? 1 : 2;
    });
    if (f.sticky) {
      EXPECT_EQ(written, 1);
      EXPECT_EQ(TwoUsers::look(target), before);
    } else {
      EXPECT_EQ(written, 0);
      EXPECT_EQ(TwoUsers::look(target).bytes, "Anna");
    }
  }
}

// Anna's program ended in the middle of a save and left its journal; in a folder with the sticky bit
// Ben may not remove it. His program opens the file all the same (the save rolled back, what Anna
// saved before is there), saves into it, and Anna's next save ends the journal. Without the sticky
// bit Ben's program removes it as before.
TEST(SharedFolder, AColleaguesJournalLeftInAStickyFolderLocksNobodyOut) {
  for (const Folder& f : kFolders) {
    SCOPED_TRACE(f.name);
    TwoUsers users(f.sticky);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString file = users.shared("Schule.klwkd");
    const QString journal = file + "-journal";
    const auto count = [](db::Connection& c) {
      db::Query q(&c, QStringLiteral("SELECT count(*) AS n FROM t"));
      return q.open() ? int(q.asInteger("n")) : -1;
    };
    ASSERT_EQ(TwoUsers::as(TwoUsers::kAnna,
                           [&] {
                             {
                               db::Connection c;
                               if (!c.open(file, "geheim", true) || !c.exec("CREATE TABLE t (x TEXT)") ||
                                   !c.exec("INSERT INTO t VALUES ('Anna')"))
                                 return 1;
                             }
                             // Shared with the group, as a school's office sets it up.
                             if (::chmod(QFile::encodeName(file).constData(), 0660) != 0) return 2;
                             db::Connection c;
                             // A small cache: the save writes into the file before its end.
                             if (!c.open(file, "geheim") || !c.exec("PRAGMA cache_size = 2") || !c.begin()) return 3;
                             for (int i = 0; i < 300; ++i)
                               if (!c.exec("INSERT INTO t VALUES (hex(randomblob(400)))")) return 4;
                             ::_exit(QFileInfo(journal).size() > 0 ? 0 : 5);
                           }),
              0);
    ASSERT_EQ(TwoUsers::look(journal).owner, TwoUsers::kAnna);
    EXPECT_EQ(TwoUsers::as(TwoUsers::kBen,
                           [&] {
                             db::Connection c;
                             if (!c.open(file, "geheim")) return 10;
                             if (count(c) != 1) return 11;
                             if (!c.exec("INSERT INTO t VALUES ('Ben')") || count(c) != 2) return 12;
                             c.close();
                             db::Connection again;
                             return again.open(file, "geheim") && count(again) == 2 ? 0 : 13;
                           }),
              0);
    EXPECT_EQ(QFileInfo(journal).size(), 0);
    EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna,
                           [&] {
                             db::Connection c;
                             return c.open(file, "geheim") && c.exec("INSERT INTO t VALUES ('Anna 2')") && count(c) == 3
                                        ? 0
                                        : 20;
                           }),
              0);
    EXPECT_FALSE(QFileInfo::exists(journal));
  }
}

namespace {

// Everything below a path (itself included), with owner, kind and bytes: what must stay exactly so.
QStringList lookOfTree(const QString& APath) {
  QStringList out;
  const auto one = [&out, &APath](const QString& p) {
    const TwoUsers::Look l = TwoUsers::look(p);
    out << QStringLiteral("%1 %2 %3 %4").arg(QDir(APath).relativeFilePath(p)).arg(l.owner).arg(l.mode, 0, 8).arg(QString::fromUtf8(l.bytes));
  };
  one(APath);
  QDirIterator it(APath, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) one(it.next());
  out.sort();
  return out;
}

}  // namespace

// In the group's folder without the sticky bit Ben may rename Anna's folder of report cards and a
// backup (files he may not delete), or one of her files, to every name under which the program leaves
// something behind. Anna opens her data file there (its leftovers are removed) and writes her export:
// nothing of hers goes. What her own killed run left goes, and of it only what the program put there.
TEST(SharedFolder, WhatAColleagueRenamedToALeftoverNameIsNeverRemoved) {
  const QStringList names{"S.klwkd.wiederherstellen", ".S.klwkd.rekey", ".S.klwkd.rekey-0badf00d",
                          ".S.klwkd.0badf00d.rekey", ".Export.csv.neu"};
  for (const bool folder : {true, false}) {
    for (const QString& name : names) {
      SCOPED_TRACE(name.toStdString() + (folder ? ", a folder" : ", a file"));
      TwoUsers users(false);
      if (!users.ok()) {
        GTEST_SKIP() << users.why().toStdString();
      }
      const QString data = users.own("daten");
      const QString original = users.shared(folder ? "Zeugnisse-7b" : "Zeugnis.pdf");
      if (folder) {
        ASSERT_TRUE(QDir().mkdir(original));
        ASSERT_EQ(::chown(QFile::encodeName(original).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(original).constData(), 02755), 0);
        for (const char* file : {"7b-Albers.pdf", "7b-Berg.pdf", "7b-Cem.pdf", "S.klwkd", "S.klwkd-journal"})
          ASSERT_TRUE(TwoUsers::give(QDir(original).filePath(file), TwoUsers::kAnna, 0644, file));
      } else {
        ASSERT_TRUE(TwoUsers::give(original, TwoUsers::kAnna, 0644, "Zeugnis"));
      }
      ASSERT_TRUE(TwoUsers::give(users.shared("S.klwkd"), TwoUsers::kAnna, 0660, "Daten"));
      const QString renamed = users.shared(name);
      ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return ::rename(QFile::encodeName(original).constData(), QFile::encodeName(renamed).constData()); }), 0);
      const QStringList before = lookOfTree(renamed);
      const int anna = TwoUsers::as(TwoUsers::kAnna, [&] {
        qputenv("XDG_DATA_HOME", QFile::encodeName(data));
        // As the open of her data file and her export do.
        db::removeKeyChangeLeftovers(users.shared("S.klwkd"));
        sys::removePending(users.shared("S.klwkd.wiederherstellen"));
        return sys::writeFile(users.shared("Export.csv"), "neu") ? 0 : 1;
      });
      EXPECT_EQ(anna, 0);
      EXPECT_EQ(lookOfTree(renamed), before);
      EXPECT_EQ(TwoUsers::look(users.shared("Export.csv")).bytes, "neu");
    }
  }

  // Anna's own run was killed twice while it wrote: once with a file of hers put into its folder as
  // well, once with nothing but its file and journal there. The next start removes the second whole,
  // and of the first only what the program put there.
  TwoUsers users(false);
  const QString data = users.own("daten");
  const QString target = users.shared("Export.csv");
  const int anna = TwoUsers::as(TwoUsers::kAnna, [&] {
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    const QString mixed = test::killedWriter(target, {}, {"Notiz.txt"});
    const QString left = test::killedWriter(target);
    if (mixed != sys::pendingName(target) || !left.startsWith(sys::pendingName(target) + "-")) return 1;
    if (!sys::writeFile(target, "neu")) return 2;
    sys::removeLeftPendingFiles();
    if (QFileInfo::exists(left)) return 3;
    return QDir(mixed).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) == QStringList{"Notiz.txt"} ? 0 : 4;
  });
  EXPECT_EQ(anna, 0);
}

namespace {

// A writer of the program into a folder the user chose: it writes AName there (AContent read back is
// its sign) and says whether it did.
struct ChosenWriter {
  const char* name;
  const char* file;
  bool (*write)(const QString& AFolder, QString& AError);
};

const char kKey[] = "geheim";

// An encrypted data file with one table, for the writers that copy or re-key one.
bool dataFile(const QString& APath, const char* AText) {
  db::Connection c;
  return c.open(APath, kKey, true) && c.exec("CREATE TABLE t (x TEXT)") &&
         c.exec(QStringLiteral("INSERT INTO t VALUES ('%1')").arg(QString::fromLatin1(AText)));
}

const ChosenWriter kChosenWriters[] = {
    {"export", "Liste.txt",
     [](const QString& AFolder, QString& AError) {
       return sys::writeFile(AFolder + "/Liste.txt", "EXPORTDATA", &AError);
     }},
    {"backup", "S.klwkd",
     [](const QString& AFolder, QString& AError) {
       // The school's file lies beside the class folder; its backup goes into it.
       return db::copyDatabaseFile(QFileInfo(AFolder).absolutePath() + "/Schule.klwkd", kKey, AFolder + "/S.klwkd",
                                   &AError);
     }},
    {"key change", "S.klwkd",
     [](const QString& AFolder, QString& AError) {
       int code = 0;
       return db::changeFileKey(AFolder + "/S.klwkd", kKey, "neu", &code, &AError);
     }},
    {"PDF", "Zeugnis.pdf",
     [](const QString& AFolder, QString& AError) {
       wp::Document doc;
       QTextCursor(doc.body()).insertText("Zeugnis");
       wp::OutputJob job;
       const bool begun = job.beginPdf(AFolder + "/Zeugnis.pdf", {});
       const bool added = begun && job.add(doc);
       return job.end(&AError) && added;
     }},
    {"print into a file", "Zeugnis.pdf",
     [](const QString& AFolder, QString& AError) {
       // The print dialog's output into a file, for a letter and for a list.
       wp::Document doc;
       QTextCursor(doc.body()).insertText("Zeugnis");
       QPrinter printer(QPrinter::HighResolution);
       printer.setOutputFormat(QPrinter::PdfFormat);
       printer.setOutputFileName(AFolder + "/Zeugnis.pdf");
       return wp::printDocuments({&doc}, printer, &AError);
     }},
    {"list printed into a file", "Zeugnis.pdf",
     [](const QString& AFolder, QString& AError) {
       report::PreparedReport list;
       report::PreparedPage page;
       report::PreparedObject line;
       line.kind = report::ObjectKind::Line;
       line.rect = QRectF(20, 20, 100, 0);
       page.objects << line;
       list.appendPage(page);
       QPrinter printer(QPrinter::HighResolution);
       printer.setOutputFormat(QPrinter::PdfFormat);
       printer.setOutputFileName(AFolder + "/Zeugnis.pdf");
       const bool ok = report::printPages(list, printer);
       AError = report::printFailedText(printer);
       return ok;
     }},
    {"settings beside the program", "klw.ini",
     [](const QString& AFolder, QString& AError) {
       // The portable edition's INI file in the program's folder, its copy in a private folder meanwhile.
       char kopie[] = "/tmp/klw-anna-XXXXXX";
       if (!::mkdtemp(kopie)) return false;
       bool ok = false;
       {
         const std::unique_ptr<QSettings> ini = sys::heldIniSettings(AFolder + "/klw.ini", QString::fromLocal8Bit(kopie));
         ini->setValue("Programm/Datei", "/srv/schule/S.klwkd");
         ok = sys::saveHeldIni(*ini, &AError);
       }
       QDir(QString::fromLocal8Bit(kopie)).removeRecursively();
       return ok;
     }},
    {"class file", "S.klwkd",
     [](const QString& AFolder, QString& AError) {
       // Built as a new encrypted file under construction and put in place, as a class file is.
       sys::PendingFile file(AFolder + "/S.klwkd");
       if (!file.ok() || !dataFile(file.path(), "KLASSENDATEI")) {
         AError = file.error();
         return false;
       }
       const bool ok = file.commit();
       AError = file.error();
       return ok;
     }},
};

}  // namespace

// In the group's folder without the sticky bit Anna owns "Klasse7"; Ben may rename it. He waits for
// the moment her writer has made its file under construction there, renames the folder away and puts
// a link to Anna's private folder under its name; or he did so before she began. Every writer of the
// program into a chosen folder either puts its file into the folder she chose or refuses with the
// reason: nothing in her private folder and nothing of hers in the renamed one changes.
TEST(SharedFolder, AColleagueWhoSwapsTheChosenFolderRedirectsNoWriter) {
  for (const ChosenWriter& w : kChosenWriters) {
    for (const bool before : {false, true}) {
      SCOPED_TRACE(std::string(w.name) + (before ? ", swapped before" : ", swapped while it writes"));
      TwoUsers users(false);
      if (!users.ok()) {
        GTEST_SKIP() << users.why().toStdString();
      }
      const QString klasse = users.annasFolder("Klasse7");
      ASSERT_FALSE(klasse.isEmpty());
      // Her files: the one in the class folder the writer replaces, and its namesake in her private folder.
      const QString chosen = klasse + "/" + w.file;
      const QString privat = users.own(w.file);
      ASSERT_TRUE(dataFile(chosen, "ALT"));
      ASSERT_TRUE(dataFile(privat, "PRIVAT"));
      ASSERT_TRUE(dataFile(users.shared("Schule.klwkd"), "SCHULE"));
      for (const QString& f : {chosen, privat, users.shared("Schule.klwkd")})
        ASSERT_EQ(::chown(QFile::encodeName(f).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
      const TwoUsers::Look privatBefore = TwoUsers::look(privat);
      const TwoUsers::Look chosenBefore = TwoUsers::look(chosen);
      if (before) {
        ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
      }

      test::Handshake step;
      ASSERT_TRUE(step.ok());
      const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
        // The program's long steps run on a thread of their own, as under the window; before each one
        // Ben gets his moment once the file under construction stands in the class folder.
        sys::setLongStepRunner([](const QString&, const std::function<void()>& AWork) {
          std::thread step(AWork);
          while (!sys::waitLongStep(std::chrono::milliseconds(10))) {
          }
          step.join();
        });
        bool swapped = before;
        sys::setLongStepDelay([&] {
          const QStringList made = QDir(klasse).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
          if (!swapped && !made.isEmpty()) {
            swapped = true;
            step.childReached();
          }
        });
        QString error;
        const bool ok = w.write(klasse, error);
        // What Anna was told, for the parent to look at.
        QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(::getpid())));
        if (said.open(QIODevice::WriteOnly)) said.write(error.toUtf8());
        return ok ? 0 : swapped ? 3 : 4;
      });
      int swap = 0;
      if (!before) {
        ASSERT_TRUE(step.waitForChild()) << "the writer made no file under construction in the class folder";
        swap = TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); });
        step.releaseChild();
      }
      const int wrote = TwoUsers::finish(anna);
      ASSERT_EQ(swap, 0);
      QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(anna)));
      ASSERT_TRUE(said.open(QIODevice::ReadOnly));
      const QString error = QString::fromUtf8(said.readAll());

      EXPECT_EQ(TwoUsers::look(privat), privatBefore) << "Anna's private file changed";
      EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({"Liste.txt", "S.klwkd", "Zeugnis.pdf", "klw.ini"}).filter(w.file))
          << "a file came into Anna's private folder";
      EXPECT_EQ(TwoUsers::look(klasse + ".weg/" + w.file), chosenBefore) << "her file in the renamed folder changed";
      EXPECT_EQ(QDir(klasse + ".weg").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({w.file}))
          << "the file under construction stayed";
      EXPECT_EQ(wrote, 3) << "the writer reported success";
      EXPECT_TRUE(error.contains(before ? "Verknüpfung" : "umbenannt")) << error.toStdString();
    }
  }
}

namespace {

// Ben's moves against the folders a backup into "Klasse7/<folders>" makes: a link planted before, or a
// swap (rename away, link to Anna's private folder) the moment a folder was made.
struct MadeFolderCase {
  const char* name;
  const char* folders;  // below Klasse7, missing when the backup starts
  const char* planted;  // Ben's link to Anna's private folder, put there before
  const char* madeAt;   // the folder made at whose making he swaps ...
  const char* swapped;  // ... this one
  const char* said;
};

const MadeFolderCase kMadeFolderCases[] = {
    {"a link planted before", "Sicherung", "Sicherung", nullptr, nullptr, "Verknüpfung"},
    {"a link planted before, a folder below it missing", "Sicherung/2026", "Sicherung", nullptr, nullptr, "Verknüpfung"},
    {"the folder swapped right after it was made", "Sicherung", nullptr, "Sicherung", "Sicherung", "umbenannt"},
    {"the folder above swapped after the last one was made", "Sicherung/2026", nullptr, "Sicherung/2026", "Sicherung",
     "umbenannt"},
};

}  // namespace

// Anna's backup goes into folders still missing in her class folder, which the group may write. Ben
// planted a link to her private folder under the name of one, or swaps one for such a link the moment
// it was made. The backup is refused with the reason; nothing is made or written in her private folder
// and no file in the class folder.
TEST(SharedFolder, AColleaguesSwapOfAFolderJustMadeGetsNoBackupMadeThroughIt) {
  for (const MadeFolderCase& c : kMadeFolderCases) {
    SCOPED_TRACE(c.name);
    TwoUsers users(false);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString klasse = users.annasFolder("Klasse7");
    ASSERT_FALSE(klasse.isEmpty());
    const QString privat = users.own("S.klwkd");
    ASSERT_TRUE(dataFile(privat, "PRIVAT"));
    ASSERT_TRUE(dataFile(users.shared("Schule.klwkd"), "SCHULE"));
    for (const QString& f : {privat, users.shared("Schule.klwkd")})
      ASSERT_EQ(::chown(QFile::encodeName(f).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
    const TwoUsers::Look privatBefore = TwoUsers::look(privat);
    const QString target = klasse + "/" + c.folders + "/S.klwkd";
    // Taken when Anna chose the target, before Ben's moves.
    const sys::FolderAnchor chosen = sys::folderAnchor(QFileInfo(target).absolutePath());
    if (c.planted) {
      ASSERT_EQ(TwoUsers::as(TwoUsers::kBen,
                             [&] {
                               return ::symlink(QFile::encodeName(users.own(".")).constData(),
                                                QFile::encodeName(klasse + "/" + c.planted).constData());
                             }),
                0);
    }
    test::Handshake step;
    ASSERT_TRUE(step.ok());
    const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
      if (c.madeAt)
        sys::setFolderMadeHook([&](const QString& APath) {
          if (APath == klasse + "/" + c.madeAt) step.childReached();
        });
      QString error;
      const bool ok = db::copyDatabaseFile(users.shared("Schule.klwkd"), kKey, target, &error, nullptr, chosen);
      QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(::getpid())));
      if (said.open(QIODevice::WriteOnly)) said.write(error.toUtf8());
      return ok ? 0 : 3;
    });
    int swap = 0;
    if (c.madeAt) {
      ASSERT_TRUE(step.waitForChild()) << "the folder was not made";
      swap = TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse + "/" + c.swapped, users.own(".")); });
      step.releaseChild();
    }
    const int copied = TwoUsers::finish(anna);
    ASSERT_EQ(swap, 0);
    QFile said(users.shared(QStringLiteral("gesagt-%1.txt").arg(anna)));
    ASSERT_TRUE(said.open(QIODevice::ReadOnly));
    const QString error = QString::fromUtf8(said.readAll());

    EXPECT_EQ(copied, 3) << "the backup reported success";
    EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
    EXPECT_TRUE(error.contains(klasse + "/" + c.folders)) << error.toStdString();
    EXPECT_EQ(TwoUsers::look(privat), privatBefore) << "Anna's private file changed";
    EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"S.klwkd"}))
        << "something came into Anna's private folder";
    QStringList files;
    for (QDirIterator i(klasse, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); i.hasNext();)
      files << i.next();
    EXPECT_TRUE(files.isEmpty()) << files.join(", ").toStdString();
  }
}

// In the program's folder, which the group may write (a portable edition), Ben puts a link to Anna's
// private file under the name of the program's INI file. Her settings go into a file of her own there,
// which takes the place of his link; her private file stays as it was and lends the settings nothing.
TEST(SharedFolder, TheSettingsBesideTheProgramAreNeverWrittenThroughAColleaguesLink) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString programm = users.annasFolder("Programm");
  ASSERT_FALSE(programm.isEmpty());
  const QString privat = users.own("Schule.ini");
  ASSERT_TRUE(TwoUsers::give(privat, TwoUsers::kAnna, 0600, "[Privat]\nNotiz=geheim\n"));
  const TwoUsers::Look before = TwoUsers::look(privat);
  const QString name = programm + "/klw.ini";
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen,
                         [&] { return ::symlink(QFile::encodeName(privat).constData(), QFile::encodeName(name).constData()); }),
            0);
  const int anna = TwoUsers::as(TwoUsers::kAnna, [&] {
    char kopie[] = "/tmp/klw-anna-XXXXXX";
    if (!::mkdtemp(kopie)) return 1;
    bool ok = false;
    {
      const std::unique_ptr<QSettings> ini = sys::heldIniSettings(name, QString::fromLocal8Bit(kopie));
      ok = !ini->contains("Privat/Notiz");
      ini->setValue("Programm/Datei", "S.klwkd");
      ok = sys::saveHeldIni(*ini) && ok;
    }
    QDir(QString::fromLocal8Bit(kopie)).removeRecursively();
    return ok ? 0 : 2;
  });
  EXPECT_EQ(anna, 0);
  EXPECT_EQ(TwoUsers::look(privat), before) << "Anna's private file was written through Ben's link";
  const QFileInfo ini(name);
  EXPECT_FALSE(ini.isSymLink());
  EXPECT_EQ(ini.ownerId(), TwoUsers::kAnna);
  const QSettings read(name, QSettings::IniFormat);
  EXPECT_EQ(read.value("Programm/Datei").toString(), "S.klwkd");
  EXPECT_FALSE(read.contains("Privat/Notiz"));
}

namespace {

// A step that removes or renames in a folder the user chose, taken after Ben swapped it: it names the
// folder by APath's folder (its class folder) and AName there.
struct FolderStep {
  const char* name;
  bool (*step)(const QString& AFolder, const QString& AName);
};

// The identity of a file, as the writer that made it noted it.
std::pair<quint64, quint64> identity(const QString& APath) {
  struct stat st {};
  if (::lstat(QFile::encodeName(APath).constData(), &st) != 0) return {};
  return {quint64(st.st_dev), quint64(st.st_ino)};
}

const FolderStep kFolderSteps[] = {
    {"removing a file with its journals",
     [](const QString& AFolder, const QString& AName) {
       sys::removeWithJournals(AFolder + "/" + AName);
       return true;
     }},
    {"removing the file made, with its journals",
     [](const QString& AFolder, const QString& AName) {
       // Noted before the swap, where the test made it: the held file is looked at, not the name.
       const auto [device, inode] = identity(AFolder + ".weg/" + AName);
       sys::removeWithJournals(AFolder + "/" + AName, device, inode);
       return true;
     }},
};

}  // namespace

// Ben renamed Anna's class folder away and put a link to her private folder under its name, where her
// files of the same names lie. A removal of a file she made in the class folder, with its journals,
// reaches none of them: her private files and the file in the renamed folder stay as they were.
TEST(SharedFolder, AColleagueWhoSwapsTheFolderGetsNoFileRemovedThroughIt) {
  for (const FolderStep& s : kFolderSteps) {
    SCOPED_TRACE(s.name);
    TwoUsers users(false);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString klasse = users.annasFolder("Klasse7");
    ASSERT_FALSE(klasse.isEmpty());
    const QStringList names = {"S.klwkd", "S.klwkd-journal", "S.klwkd-wal"};
    for (const QString& name : names) {
      ASSERT_TRUE(TwoUsers::give(klasse + "/" + name, TwoUsers::kAnna, 0660, "KLASSE"));
      ASSERT_TRUE(TwoUsers::give(users.own(name), TwoUsers::kAnna, 0600, kPrivat));
    }
    std::vector<TwoUsers::Look> before;
    for (const QString& name : names) before.push_back(TwoUsers::look(users.own(name)));
    ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);

    EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna, [&] { return s.step(klasse, "S.klwkd") ? 0 : 3; }), 0);
    for (int i = 0; i < names.size(); ++i)
      EXPECT_EQ(TwoUsers::look(users.own(names.at(i))), before.at(size_t(i))) << names.at(i).toStdString();
    EXPECT_EQ(QDir(klasse + ".weg").entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
  }
}

// The steps of a change of several steps in a held folder (a restore: keep the old file, put the new
// one in place, put the old one back, remove the twin), after Ben swapped the folder: each is refused
// and reaches neither her private folder nor changes the held one.
TEST(SharedFolder, AHeldFolderRefusesEveryStepOnceItsNameLeadsElsewhere) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString klasse = users.annasFolder("Klasse7");
  ASSERT_FALSE(klasse.isEmpty());
  for (const char* name : {"S.klwkd", "neu", "S alt.klwkd"}) {
    ASSERT_TRUE(TwoUsers::give(klasse + "/" + name, TwoUsers::kAnna, 0660, name));
    ASSERT_TRUE(TwoUsers::give(users.own(name), TwoUsers::kAnna, 0600, kPrivat));
  }
  const QStringList privat = QDir(users.own(".")).entryList(QDir::Files, QDir::Name);
  test::Handshake step;
  ASSERT_TRUE(step.ok());
  const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
    sys::HeldFolder folder(klasse);
    if (!folder.ok() || !folder.keep("S.klwkd", "S vorher.klwkd")) return 2;
    step.childReached();  // Ben swaps the folder now
    int refused = 0;
    errno = 0;
    refused += !folder.stillNamed();
    refused += !folder.keep("S.klwkd", "S zweit.klwkd") && errno == ELOOP;
    QString error;
    refused += !folder.replace("neu", "S.klwkd", &error) && error.contains("umbenannt");
    refused += !folder.removeKept("S vorher.klwkd", "S.klwkd");
    refused += !sys::PendingFile(klasse + "/S.klwkd", {}, true, &folder).ok();
    return refused;
  });
  ASSERT_TRUE(step.waitForChild());
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
  step.releaseChild();
  EXPECT_EQ(TwoUsers::finish(anna), 5) << "a step was taken through the swapped name";
  EXPECT_EQ(QDir(users.own(".")).entryList(QDir::Files, QDir::Name), privat);
  for (const char* name : {"S.klwkd", "neu", "S alt.klwkd"})
    EXPECT_EQ(TwoUsers::look(users.own(name)).bytes, kPrivat) << name;
  EXPECT_EQ(QDir(klasse + ".weg").entryList(QDir::Files, QDir::Name),
            QStringList({"S alt.klwkd", "S vorher.klwkd", "S.klwkd", "neu"}));
  EXPECT_EQ(TwoUsers::look(klasse + ".weg/S.klwkd").bytes, "S.klwkd");
}

namespace {

// What Anna does with her class file while she has it open, at the moment Ben swaps its folder: each
// step returns 0 when it went as it should.
struct OpenStep {
  const char* name;
  // Before the swap: takes what the file holds while open (mark, reader mark, connection).
  std::function<bool()> before;
  // After the swap: goes on working with it and lets it go.
  std::function<int()> after;
};

}  // namespace

// Anna has her class file "Klasse7/S.klwkd" open: its mark of use, a reader mark, or the file itself
// with SQLite's journal. Ben renames the class folder away and puts a link to her private folder under
// its name, where her files of the same names lie (a journal of her own among them). Whatever her
// program does next (checking and renewing the mark, saving, letting the file go), it happens in the
// folder she opened or is refused: nothing in her private folder is written, removed or made, and no
// mark of hers stays behind in the renamed folder.
TEST(SharedFolder, AColleagueWhoSwapsTheOpenFilesFolderGetsNoMarkOrJournalThroughIt) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString klasse = users.annasFolder("Klasse7");
  ASSERT_FALSE(klasse.isEmpty());
  const QString file = klasse + "/S.klwkd";
  sys::UseLock lock;
  sys::ReaderMark reader;
  db::Connection connection;
  const OpenStep steps[] = {
      {"mark of use", [&] { return lock.take(file) == sys::UseLock::Result::Taken; },
       [&] {
         const bool held = lock.stillHeld();
         lock.release();
         return held ? 0 : 5;
       }},
      {"reader mark",
       [&] {
         reader.take(file);
         return reader.held();
       },
       [&] {
         reader.refresh();
         reader.release();
         return 0;
       }},
      {"open file",
       [&] { return connection.open(file, kKey, false) && connection.exec("PRAGMA journal_mode = DELETE"); },
       [&] {
         // The file under its name is another now: the save is refused, and its journal came and
         // went in the folder held.
         const bool saved = connection.exec("INSERT INTO t VALUES ('NEU')");
         connection.close();
         return saved ? 5 : 0;
       }},
  };
  for (const OpenStep& s : steps) {
    SCOPED_TRACE(s.name);
    if (QFileInfo::exists(klasse + ".weg")) {
      // The folders as they were for the next step.
      ASSERT_TRUE(QFile::remove(klasse));
      ASSERT_TRUE(QDir().rename(klasse + ".weg", klasse));
    }
    ASSERT_TRUE(QDir(klasse).removeRecursively() && QFileInfo::exists(users.annasFolder("Klasse7")));
    ASSERT_TRUE(dataFile(file, "ALT"));
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
    for (const char* name : {"S.klwkd", "S.klwkd-journal"}) QFile::remove(users.own(name));
    ASSERT_TRUE(dataFile(users.own("S.klwkd"), "PRIVAT"));
    ASSERT_TRUE(TwoUsers::give(users.own("S.klwkd-journal"), TwoUsers::kAnna, 0600, kPrivat));
    ASSERT_EQ(::chown(QFile::encodeName(users.own("S.klwkd")).constData(), TwoUsers::kAnna, TwoUsers::kAnna), 0);
    const QStringList privat = QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    std::vector<TwoUsers::Look> privatBefore;
    for (const QString& name : privat) privatBefore.push_back(TwoUsers::look(users.own(name)));

    test::Handshake step;
    ASSERT_TRUE(step.ok());
    const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
      if (!s.before()) return 2;
      step.childReached();  // Ben swaps the folder now
      return s.after();
    });
    ASSERT_TRUE(step.waitForChild());
    ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
    step.releaseChild();
    EXPECT_EQ(TwoUsers::finish(anna), 0);

    EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), privat)
        << "a file came into or went from Anna's private folder";
    for (size_t i = 0; i < privatBefore.size(); ++i)
      EXPECT_EQ(TwoUsers::look(users.own(privat.at(qsizetype(i)))), privatBefore.at(i)) << privat.at(qsizetype(i)).toStdString();
    EXPECT_EQ(QDir(klasse + ".weg").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"S.klwkd"}))
        << "a mark or journal stayed in the renamed folder";
  }
  // The file she opened is as it was.
  db::Connection c;
  ASSERT_TRUE(c.open(klasse + ".weg/S.klwkd", kKey, false));
  db::Query q(&c, QStringLiteral("SELECT group_concat(x) FROM t"));
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.textAt(0), "ALT");
}

// Anna takes the mark of her class file "Klasse7/S.klwkd", whose lock lies on the file itself. Ben
// renames the class folder away and puts a link to her private folder, where a file of the same name
// lies, under its name: before the take, or at the moment the file's lock is taken. The lock and its
// note on the holder never land on her private file, no mark comes into her private folder, the take
// is refused with the reason, and nothing of it stays in the renamed folder.
TEST(SharedFolder, AColleagueWhoSwapsTheFolderAsTheLockIsTakenGetsNoLockElsewhere) {
  for (const bool during : {false, true}) {
    SCOPED_TRACE(during ? "swapped as the lock is taken" : "swapped before");
    TwoUsers users(false);
    if (!users.ok()) {
      GTEST_SKIP() << users.why().toStdString();
    }
    const QString klasse = users.annasFolder("Klasse7");
    ASSERT_FALSE(klasse.isEmpty());
    const QString file = klasse + "/S.klwkd";
    ASSERT_TRUE(dataFile(file, "KLASSE"));
    ASSERT_EQ(::chown(QFile::encodeName(file).constData(), TwoUsers::kAnna, TwoUsers::kKollegium), 0);
    const QString privat = users.own("S.klwkd");
    ASSERT_TRUE(dataFile(privat, "PRIVAT"));
    ASSERT_EQ(::chown(QFile::encodeName(privat).constData(), TwoUsers::kAnna, TwoUsers::kAnna), 0);
    const QStringList privatNamen = QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const TwoUsers::Look privatVorher = TwoUsers::look(privat);
    if (!during) {
      ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
    }

    test::Handshake swap, held;
    ASSERT_TRUE(swap.ok() && held.ok());
    const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
      const sys::LockStepHook hook([&] {
        if (during) swap.childReached();  // Ben swaps the folder now
      });
      sys::UseLock lock;
      QString why;
      const sys::UseLock::Result result = lock.take(file, false, nullptr, &why);
      held.childReached();  // the parent looks at Anna's private file while the lock is kept
      if (result == sys::UseLock::Result::Taken || lock.held()) return 3;
      return why.contains("Verknüpfung") ? 0 : 4;
    });
    if (during) {
      ASSERT_TRUE(swap.waitForChild());
      ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
      swap.releaseChild();
    }
    ASSERT_TRUE(held.waitForChild());
    EXPECT_FALSE(sys::lockedElsewhere(privat)) << "Anna's private file is locked";
    char note[256];
    EXPECT_LT(::lgetxattr(QFile::encodeName(privat).constData(), "user.klw.benutzt", note, sizeof note), 0)
        << "Anna's private file names a holder";
    held.releaseChild();
    EXPECT_EQ(TwoUsers::finish(anna), 0);

    EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), privatNamen)
        << "a mark came into Anna's private folder";
    EXPECT_EQ(TwoUsers::look(privat), privatVorher);
    EXPECT_EQ(QDir(klasse + ".weg").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"S.klwkd"}))
        << "a mark stayed in the renamed folder";
  }
}

// A file whose folder is reached through a colleague's link (he may point it elsewhere at any moment)
// is not opened: the reason names the link.
TEST(SharedFolder, AFileBehindAColleaguesLinkIsNotOpened) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString klasse = users.annasFolder("Klasse7");
  ASSERT_FALSE(klasse.isEmpty());
  ASSERT_TRUE(dataFile(users.own("S.klwkd"), "PRIVAT"));
  ASSERT_EQ(::chown(QFile::encodeName(users.own("S.klwkd")).constData(), TwoUsers::kAnna, TwoUsers::kAnna), 0);
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
  const TwoUsers::Look before = TwoUsers::look(users.own("S.klwkd"));
  EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna,
                         [&] {
                           db::Connection c;
                           if (c.open(klasse + "/S.klwkd", kKey, false)) return 1;
                           return c.fileProblem().contains("Verknüpfung") ? 0 : 2;
                         }),
            0);
  EXPECT_EQ(TwoUsers::look(users.own("S.klwkd")), before);
}
