#include "platform/sys/TempFolder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <memory>

#include "platform/sys/FileReplace.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoUsers.h"

namespace {

constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                       QFile::WriteOther | QFile::ExeOther;

// A name of its own in the shared temporary folder, removed with whatever the test made of it.
class TempName {
 public:
  TempName() : name_("klw-test-" + QUuid::createUuid().toString(QUuid::WithoutBraces)) {}
  ~TempName() {
    for (const QString& p : {shared(), own()}) {
      if (QFileInfo(p).isSymLink()) QFile::remove(p);
      else QDir(p).removeRecursively();
    }
  }
  QString name() const { return name_; }
  QString shared() const { return QDir(QDir::tempPath()).filePath(name_); }
  QString own() const { return shared() + "-" + QString::number(::geteuid()); }

 private:
  QString name_;
};

}  // namespace

TEST(TempFolder, CreatedPrivateToTheUser) {
  TempName t;
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.shared());
  const QFileInfo info(t.shared());
  EXPECT_TRUE(info.isDir());
  EXPECT_EQ(info.permissions() & kOthers, QFile::Permissions());
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.shared());  // the second start finds it
}

TEST(TempFolder, AnExistingFolderOfTheUserIsMadePrivate) {
  TempName t;
  ASSERT_TRUE(QDir().mkpath(t.shared()));
  QFile::setPermissions(t.shared(), QFile::permissions(t.shared()) | QFile::ReadOther | QFile::ExeOther);
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.shared());
  EXPECT_EQ(QFileInfo(t.shared()).permissions() & kOthers, QFile::Permissions());
}

TEST(TempFolder, ALinkInItsPlaceIsNotFollowed) {
  TempName t;
  test::TempDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), t.shared()));
  EXPECT_EQ(sys::privateTempFolder(t.name()), t.own());
  EXPECT_TRUE(QFileInfo(t.own()).isDir());
  EXPECT_FALSE(QFileInfo(t.own()).isSymLink());
  EXPECT_EQ(QFileInfo(t.own()).permissions() & kOthers, QFile::Permissions());
}

TEST(TempFolder, ARunFolderIsPrivateGoesWithItsObjectAndTakesOnlyEndedRunsAlong) {
  test::TempDir parent;
  const QString own = parent.file("Lauf-" + QString::number(::getpid()));
  QDir().mkpath(parent.file("Lauf-999999999"));  // no such process
  QDir().mkpath(parent.file("Lauf-1"));          // a process that runs
  QDir().mkpath(parent.file("Lauf-kein"));       // not a run folder
  {
    sys::RunFolder run(parent.path(), "Lauf-");
    EXPECT_FALSE(QFileInfo::exists(parent.file("Lauf-999999999")));
    EXPECT_TRUE(QFileInfo::exists(parent.file("Lauf-1")));
    EXPECT_TRUE(QFileInfo::exists(parent.file("Lauf-kein")));
    EXPECT_FALSE(QFileInfo::exists(own));  // made only when asked for
    EXPECT_EQ(run.path(), own);
    EXPECT_EQ(QFileInfo(own).permissions() & kOthers, QFile::Permissions());
    QFile f(own + "/Kopie.pdf");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  EXPECT_FALSE(QFileInfo::exists(own));
  EXPECT_TRUE(sys::RunFolder(QString(), "Lauf-").path().isEmpty());

  // The private folder was cleaned away meanwhile: it is made again, private.
  const QString gone = parent.file("weg");
  sys::RunFolder later(gone, "Lauf-");
  EXPECT_EQ(later.path(), gone + "/Lauf-" + QString::number(::getpid()));
  EXPECT_EQ(QFileInfo(gone).permissions() & kOthers, QFile::Permissions());
}

// What the notes of an ended run name goes at the next start when the program proves it its own (a
// folder with its token); a file under such a name stays, since anybody may have renamed one there.
// The note goes either way; the notes of this run stay.
TEST(TempFolder, WhatAnEndedRunNotedGoesAtTheNextStartWhenProvedItsOwn) {
  test::TempDir dir;
  const auto make = [&dir](const QString& name) {
    QFile f(dir.file(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return f.fileName();
  };
  const QString file = make(".daten.klwkd.1234abcd.rekey");
  const QString running = make(".mappe.xlsx.neu");
  const QString data = make("daten.klwkd");
  const QString folder = sys::pendingNotesFolder();
  ASSERT_FALSE(folder.isEmpty());
  EXPECT_EQ(QFile::permissions(folder) & kOthers, QFile::Permissions());
  const QString left = test::killedWriter(data, dir.file(".daten.klwkd.rekey"));
  ASSERT_TRUE(QFileInfo(left).isDir());
  // A run that was killed (a process number no process has) left its note; this run notes its own.
  QFile note(QDir(folder).filePath("2147483646.0badf00d"));
  ASSERT_TRUE(note.open(QIODevice::WriteOnly));
  note.write(QFile::encodeName(file));
  note.close();
  const auto pending = std::make_unique<sys::PendingNote>(running);
  sys::removeLeftPendingFiles();
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({".daten.klwkd.1234abcd.rekey", ".mappe.xlsx.neu", "daten.klwkd"}));
  EXPECT_FALSE(note.exists());
  // This run's own note stays (besides notes kept for folders whose disk went, and what other steps of
  // this process still note).
  QStringList own = QDir(folder).entryList(QDir::Files);
  own.removeIf([&folder, &running](const QString& AName) {
    QFile n(QDir(folder).filePath(AName));
    return AName.startsWith("liegen.") || !n.open(QIODevice::ReadOnly) ||
           n.readAll() != QFile::encodeName(QFileInfo(running).absoluteFilePath());
  });
  EXPECT_EQ(own.size(), 1);
}

// A writer killed in the middle (a process of its own, killed and not yet collected by its parent, as
// a script that kills and starts again leaves it) leaves nothing at the next start; nor does a run whose
// process number a later process took over.
TEST(PendingNotes, WhatAKilledWriterLeftGoesAtTheNextStart) {
  test::TempDir dir;
  const QString target = dir.file("Schueler.csv");
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    sys::PendingFile pending(target);
    QFile f(pending.path());
    if (f.open(QIODevice::WriteOnly)) f.write("Albers;Anna");
    f.close();
    QFile journal(pending.path() + "-journal");
    if (journal.open(QIODevice::WriteOnly)) journal.write("j");
    journal.close();
    ::kill(::getpid(), SIGKILL);
    ::_exit(1);
  }
  siginfo_t info {};
  ASSERT_EQ(::waitid(P_PID, id_t(writer), &info, WEXITED | WNOWAIT), 0);  // ended, not collected
  // The private folder the file was built in, with the file and its journal.
  const QString pending = sys::pendingName(target);
  const QString journal = QDir(pending).filePath("Schueler.csv-journal");
  ASSERT_TRUE(QFileInfo(pending).isDir());
  ASSERT_TRUE(QFile::exists(journal));
  sys::removeLeftPendingFiles();
  EXPECT_FALSE(QFileInfo::exists(pending));
  ::waitpid(writer, nullptr, 0);

  // The parent process runs, but not since the time the note gives: its number was taken over.
  QFile stat(QStringLiteral("/proc/%1/stat").arg(::getppid()));
  if (!stat.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no /proc here";
  const QByteArray line = stat.readAll();
  const QByteArray started = line.mid(line.lastIndexOf(')') + 1).simplified().split(' ').value(19);
  const QDir notes(sys::pendingNotesFolder());
  for (const auto& [start, left] : {std::pair{QByteArray("1"), false}, std::pair{started, true}}) {
    const QString folder = test::killedWriter(dir.file("Noten.csv"));
    ASSERT_EQ(folder, sys::pendingName(dir.file("Noten.csv")));
    // The killed writer's own note goes; one of the parent's takes its place.
    for (const QString& name : notes.entryList(QDir::Files)) {
      QFile own(notes.filePath(name));
      if (own.open(QIODevice::ReadOnly) && QFile::decodeName(own.readAll()) == folder) own.remove();
    }
    QFile note(notes.filePath(QStringLiteral("%1.0badf00d.%2").arg(::getppid()).arg(QString::fromLatin1(start))));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write(QFile::encodeName(folder));
    note.close();
    sys::removeLeftPendingFiles();
    EXPECT_EQ(QFileInfo::exists(folder), left) << start.constData();
    EXPECT_EQ(note.exists(), left) << start.constData();
    note.remove();
    sys::removePending(folder);
  }
}

namespace {

using test::TwoUsers;

void writeBytes(const QString& APath, const QByteArray& ABytes) {
  QFile f(APath);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(ABytes);
}

// Everything below a folder, by relative path, with what each file holds.
QStringList contentOf(const QString& AFolder) {
  QStringList out;
  QDirIterator it(AFolder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QFile f(path);
    const QByteArray bytes = info.isFile() && f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    out << QDir(AFolder).relativeFilePath(path) + " " + QString::fromUtf8(bytes);
  }
  out.sort();
  return out;
}

}  // namespace

// Another user made the program's temporary folders before the user's first start (open to all, a link
// to her own folder, a folder of a group without the sticky bit on the way): she gets no temporary
// folder and one sentence why, and nothing of hers is reached. Left alone, she gets her private one.
TEST(TempFolder, FoldersAnotherUserMadeOrLinkedAreNeverTaken) {
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  // A shared temporary folder as /tmp is, and Anna's own files.
  const QString tmp = QFileInfo(users.own("..")).absoluteFilePath() + "/tmp";
  ASSERT_TRUE(QDir().mkpath(tmp));
  ASSERT_EQ(::chmod(QFile::encodeName(tmp).constData(), 01777), 0);
  ASSERT_TRUE(TwoUsers::give(users.own("Schule.klwkd"), TwoUsers::kAnna, 0600, "Daten"));
  ASSERT_TRUE(QDir().mkpath(users.own("Briefe")));
  ASSERT_TRUE(TwoUsers::give(users.own("Briefe/Brief.odt"), TwoUsers::kAnna, 0600, "Brief"));
  ASSERT_EQ(::chown(QFile::encodeName(users.own("Briefe")).constData(), TwoUsers::kAnna, TwoUsers::kAnna), 0);
  const QStringList annas = contentOf(users.own("."));
  const QString shared = tmp + "/KLW";
  const QString own = shared + "-" + QString::number(TwoUsers::kAnna);

  // Ben's folder open to all, with a link to Anna's folder where the update's download goes.
  const auto openFolder = [&](const QString& AFolder) {
    if (::mkdir(QFile::encodeName(AFolder).constData(), 0777) != 0 || ::chmod(QFile::encodeName(AFolder).constData(), 0777) != 0)
      return 1;
    ::mkdir(QFile::encodeName(AFolder + "/Update").constData(), 0777);
    return ::symlink(QFile::encodeName(users.own(".")).constData(), QFile::encodeName(AFolder + "/Update/Update-9.9").constData());
  };
  struct Case {
    const char* name;
    QString tmpdir;            // Anna's TMPDIR
    std::function<int()> ben;  // what Ben made before
    const char* why;           // in the sentence; empty: Anna gets her own folder
  };
  const std::vector<Case> cases{
      {"both open to all", tmp, [&] { return openFolder(shared) | openFolder(own); }, "gehört einem anderen Benutzer"},
      {"a link in her place", tmp,
       [&] { return openFolder(shared) | ::symlink(QFile::encodeName(users.own(".")).constData(), QFile::encodeName(own).constData()); },
       "ist ein Verweis"},
      {"a group folder on the way", users.shared("."), [] { return 0; }, "dürfen andere Benutzer Namen ändern"},
      {"nobody before her", tmp, [] { return 0; }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& p : {shared, own}) {
      if (QFileInfo(p).isSymLink()) QFile::remove(p);
      else QDir(p).removeRecursively();
    }
    ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, c.ben), 0);
    const QString why = QString::fromUtf8(c.why);
    const int anna = TwoUsers::as(TwoUsers::kAnna, [&] {
      qputenv("TMPDIR", QFile::encodeName(c.tmpdir));
      const QString folder = sys::programTempFolder("KLW");
      // What the update does with it: an earlier download's folder goes.
      if (!folder.isEmpty()) sys::removeOwnTree(folder + "/Update/Update-9.9");
      const QString text = sys::noTempFolderText(folder);
      if (why.isEmpty()) return folder.startsWith(c.tmpdir) && text.isEmpty() ? 0 : 1;
      if (!folder.isEmpty()) return 2;
      return text.startsWith("Es gibt keinen privaten Ordner für temporäre Dateien") && text.contains(why) ? 0 : 3;
    });
    EXPECT_EQ(anna, 0);
    EXPECT_EQ(contentOf(users.own(".")), annas);
  }
}

// A folder goes with all it holds, but never through a link (at its top or inside), never onto another
// disk mounted in it, and never with what another user put there.
TEST(TempFolder, ATreeIsRemovedWithoutFollowingALinkOrLeavingItsDiskOrItsOwner) {
  test::TempDir dir;
  const QString victim = dir.file("Privat");
  QDir().mkpath(victim + "/Briefe");
  writeBytes(victim + "/Schule.klwkd", "Daten");
  writeBytes(victim + "/Briefe/Brief.odt", "Brief");
  const QStringList kept = contentOf(victim);
  const QString tree = dir.file("Lauf");
  QDir().mkpath(tree + "/innen");
  writeBytes(tree + "/Kopie.pdf", "x");
  writeBytes(tree + "/innen/Scan.png", "x");
  ASSERT_TRUE(QFile::link(victim, tree + "/innen/ordner"));
  ASSERT_TRUE(QFile::link(victim + "/Schule.klwkd", tree + "/datei"));

  // A link at the top is no folder of the user's: nothing goes, also not the link.
  ASSERT_TRUE(QFile::link(victim, dir.file("Verweis")));
  EXPECT_FALSE(sys::removeOwnTree(dir.file("Verweis")));
  EXPECT_TRUE(QFileInfo(dir.file("Verweis")).isSymLink());
  EXPECT_TRUE(sys::removeOwnTree(tree));
  EXPECT_FALSE(QFileInfo::exists(tree));
  EXPECT_EQ(contentOf(victim), kept);

  if (::geteuid() != 0) GTEST_SKIP() << "a disk of its own and another user's file need root";
  QDir().mkpath(tree);
  test::SmallDisk disk(1 << 20);
  ASSERT_TRUE(disk.ok());
  writeBytes(disk.file("Stick.txt"), "Stick");
  ASSERT_TRUE(QDir().mkdir(tree + "/stick"));
  ASSERT_EQ(::mount(QFile::encodeName(disk.path()).constData(), QFile::encodeName(tree + "/stick").constData(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_TRUE(TwoUsers::give(tree + "/Ben.txt", TwoUsers::kBen, 0644, "Ben"));
  EXPECT_FALSE(sys::removeOwnTree(tree));
  EXPECT_EQ(contentOf(tree), QStringList({"Ben.txt Ben", "stick ", "stick/Stick.txt Stick"}));
  ::umount2(QFile::encodeName(tree + "/stick").constData(), MNT_DETACH);
}

// Run folders left behind go at the next start without a link in them leading anywhere, and only from
// a folder that is the user's alone.
TEST(TempFolder, LeftRunFoldersGoOnlyFromAPrivateFolderAndWithoutFollowingLinks) {
  test::TempDir parent;
  test::TempDir elsewhere;
  writeBytes(elsewhere.file("Schule.klwkd"), "Daten");
  const QString left = parent.file("Lauf-999999999");
  QDir().mkpath(left);
  writeBytes(left + "/Kopie.pdf", "x");
  ASSERT_TRUE(QFile::link(elsewhere.path(), left + "/alles"));
  { sys::RunFolder run(parent.path(), "Lauf-"); }
  EXPECT_FALSE(QFileInfo::exists(left));
  EXPECT_EQ(contentOf(elsewhere.path()), QStringList({"Schule.klwkd Daten"}));

  // Open to others, the folder may hold what anybody put there: nothing is removed from it.
  QDir().mkpath(left);
  ASSERT_TRUE(QFile::setPermissions(parent.path(), QFile::permissions(parent.path()) | kOthers));
  { sys::RunFolder run(parent.path(), "Lauf-"); }
  EXPECT_TRUE(QFileInfo(left).isDir());
}

// Root's program started with a teacher's environment (TMPDIR her folder, no XDG_RUNTIME_DIR): the
// temporary folder she names is dropped, so neither the program nor Qt (its runtime folder) makes
// anything root's in her folder. A folder of root's own, and one of the user reached safely, stay.
TEST(TempFolder, RootWithATeachersTemporaryFolderMakesNothingInIt) {
  TwoUsers users(false);
  if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
  const QByteArray tmp = qgetenv("TMPDIR");
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  const bool hadTmp = qEnvironmentVariableIsSet("TMPDIR");
  const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
  test::TempDir eigen;
  const struct {
    const char* name;
    QString folder;
    bool kept;
  } cases[] = {
      {"the teacher's folder", users.own(""), false},
      {"the group's folder without the sticky bit", users.shared(""), false},
      {"root's own folder", eigen.path(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QStringList before = contentOf(c.folder);
    qputenv("TMPDIR", QFile::encodeName(c.folder));
    qunsetenv("XDG_RUNTIME_DIR");
    sys::dropForeignTempDir();
    const QString temp = QDir::tempPath();
    const QString qtRuntime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QString kept = qEnvironmentVariable("TMPDIR");
    if (hadTmp) qputenv("TMPDIR", tmp);
    else qunsetenv("TMPDIR");
    if (hadRuntime) qputenv("XDG_RUNTIME_DIR", runtime);
    if (c.kept) {
      EXPECT_EQ(kept, c.folder);
      continue;
    }
    EXPECT_TRUE(kept.isEmpty());
    EXPECT_FALSE(temp.startsWith(c.folder)) << temp.toStdString();
    EXPECT_FALSE(qtRuntime.startsWith(c.folder)) << qtRuntime.toStdString();
    EXPECT_EQ(contentOf(c.folder), before) << "something was made in the folder TMPDIR named";
  }
}
