// Opening a data file in a folder others share, on a stick or a share that may be gone: a link is never
// taken for a free name, a folder out of reach never for a new file, and nothing this program did not
// make is removed by it (another program's new file, an empty file it sets up, its restore copy).
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <utility>

#include "core/Kldate.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "platform/sys/UseLock.h"
#include "tests/core/DataFixture.h"
#include "tests/support/KilledWriter.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/TwoUsers.h"

namespace {

// Another program holds AFile's mark while it lives: a process of its own that took the mark and waits.
class OtherHolder {
 public:
  explicit OtherHolder(const QString& AFile) {
    if (!step_.ok()) return;
    child_ = ::fork();
    if (child_ == 0) {
      sys::UseLock lock;
      const bool taken = lock.take(AFile) == sys::UseLock::Result::Taken;
      if (taken) step_.childReached();
      ::_exit(taken ? 0 : 1);  // the mark stays behind as a running program's until the parent lets go
    }
    held_ = child_ > 0 && step_.waitForChild();
  }
  ~OtherHolder() {
    step_.releaseChild();
    if (child_ > 0) ::waitpid(child_, nullptr, 0);
  }
  bool held() const { return held_; }

 private:
  test::Handshake step_;
  pid_t child_ = -1;
  bool held_ = false;
};

}  // namespace

class DataFileShare : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    file = dir.file("Schule.klwkd");
  }
  // Anna's class file "Klasse7/S.klwkd" in the group's folder, with one pupil, closed; empty when it
  // cannot be made.
  QString classFile(const test::TwoUsers& AUsers) {
    const QString klasse = AUsers.annasFolder("Klasse7");
    if (klasse.isEmpty()) return {};
    const QString datei = klasse + "/S.klwkd";
    create(datei, "geheim");
    addPupil("Albers", "Anna", "7a");
    dmData->DBClose();
    const QByteArray name = QFile::encodeName(datei);
    return ::chown(name.constData(), test::TwoUsers::kAnna, test::TwoUsers::kKollegium) == 0 && ::chmod(name.constData(), 0660) == 0
               ? datei
               : QString();
  }
  static QStringList entries(const QString& AFolder) {
    return QDir(AFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }
  QString file;
};

TEST_F(DataFileShare, ALinkPointingNowhereIsNoNewFile) {
  const QString elsewhere = dir.file("anderswo/neu.klwkd");
  ASSERT_TRUE(QDir().mkpath(dir.file("anderswo")));
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(file).constData()), 0);
  klProg->AFileName = file;
  prompter.button(ui::mrOk);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_TRUE(prompter.last().content.contains("ist eine Verknüpfung auf")) << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.count("modal"), 0) << "no new-file wizard";
  EXPECT_FALSE(QFileInfo::exists(elsewhere));
  EXPECT_TRUE(QFileInfo(file).isSymLink());

  // The new-file dialog does not propose such a name either.
  klProg->SetDataDir(dir.path());
  const QString proposed = QStringLiteral("KLW Zeugnisnoten %1.klwkd").arg(SchuljahrText(QStringLiteral("-"), sys::today()));
  ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(dir.file(proposed)).constData()), 0);
  prompter.file(QString());
  EXPECT_FALSE(dmData->DBNew());
  EXPECT_EQ(prompter.last().kind, "save");
  EXPECT_TRUE(prompter.last().content.endsWith("|*.klwkd")) << prompter.last().content.toStdString();
}

TEST_F(DataFileShare, AFileWhoseFolderIsOutOfReachIsNeverNew) {
  klProg->AFileName = dir.file("Netz/Schule.klwkd");  // the share's folder is gone
  prompter.button(ui::mrOk);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_TRUE(prompter.last().content.contains("nicht erreichbar")) << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.count("modal"), 0) << "no new-file wizard";
  EXPECT_FALSE(QFileInfo::exists(dir.file("Netz")));

  // A stick pulled while the file was closed (a backup): its mount point stays behind empty.
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  const QString aufStick = stick.file("Schule.klwkd");
  create(aufStick, "geheim");
  dmData->DBClose();
  ASSERT_TRUE(stick.pull());
  klProg->AFileName = aufStick;
  prompter.button(ui::mrOk);
  EXPECT_FALSE(dmData->DBOpen("geheim"));
  EXPECT_TRUE(prompter.last().content.contains("nicht erreichbar")) << prompter.last().content.toStdString();
  EXPECT_FALSE(QFileInfo::exists(aufStick)) << "nothing made in the empty mount point";
}

// The stick pulled while the program goes on trying to write: the data module says it once, not at
// every statement; once the stick is back and the file is open again, a later pull is said again, once.
TEST_F(DataFileShare, AFolderOutOfReachIsSaidOnceUntilTheFileIsBack) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  const QString aufStick = stick.file("Schule.klwkd");
  create(aufStick, "geheim");
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  // A write needs the disk (a read may still come from the system's cache of the file).
  const auto schreiben = [] {
    return dmData->DBConnection.exec("INSERT INTO Einstellungen (Kategorie, Name, VS) VALUES ('TEST', 'x', 'y')");
  };
  for (int runde = 1; runde <= 2; ++runde) {
    SCOPED_TRACE(runde);
    ASSERT_TRUE(schreiben());
    const int vorher = prompter.count();
    ASSERT_TRUE(stick.pull());
    prompter.button(ui::mrOk);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(schreiben());
    ASSERT_EQ(prompter.count(), vorher + 1);
    EXPECT_TRUE(prompter.last().content.contains("\"Schule.klwkd\" ist nicht erreichbar")) << prompter.last().content.toStdString();
    ASSERT_TRUE(stick.putBack());
    EXPECT_TRUE(schreiben());
    EXPECT_TRUE(klProg->DBOpen);
  }
}

TEST_F(DataFileShare, AFileAnotherProgramMadeMeanwhileIsNeverRemoved) {
  // Two wizards on one name: the other program's file stands before this one's wizard ends.
  klProg->AFileName = file;
  prompter.modal([&](QDialog& d) {
    const int result = test::wizard("geheim")(d);
    QFile other(file);
    EXPECT_TRUE(other.open(QIODevice::WriteOnly) && other.write("ANDERES PROGRAMM") > 0);
    return result;
  });
  prompter.button(ui::mrOk);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_TRUE(prompter.anyContains("von einem anderen Programm angelegt"));
  EXPECT_EQ(test::bytesOf(file), "ANDERES PROGRAMM");
}

TEST_F(DataFileShare, AnEmptyFileAnotherProgramHoldsIsNeitherSetUpNorRemoved) {
  { QFile empty(file); ASSERT_TRUE(empty.open(QIODevice::WriteOnly)); }
  OtherHolder other(file);
  ASSERT_TRUE(other.held());
  klProg->AFileName = file;
  prompter.button(ui::mrCustom1);  // "Schreibgeschützt öffnen"
  prompter.button(ui::mrOk);
  EXPECT_FALSE(dmData->DBOpen());
  EXPECT_TRUE(prompter.last().content.contains("wird gerade in einem anderen Programm")) << prompter.last().content.toStdString();
  EXPECT_EQ(prompter.count("modal"), 0) << "no new-file wizard";
  EXPECT_TRUE(QFileInfo::exists(file));
  EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(DataFileShare, ARestoreCopyGoesOnlyWithTheMarkInHand) {
  create(file, "geheim");
  dmData->DBClose();
  const QString kopie = TdmData::RestoreCopyName(file);
  // The copy in the private folder of a restore that was killed, or a file of an earlier version
  // under its name, which nobody can prove the program's and stays.
  for (const bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "file");
    if (folder) {
      ASSERT_EQ(test::killedWriter(file, kopie), kopie);
    } else {
      QFile f(kopie);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write("Kopie");
    }
    {
      // Another program restores just now: a read-only open here leaves its copy.
      OtherHolder other(file);
      ASSERT_TRUE(other.held());
      klProg->AFileName = file;
      prompter.button(ui::mrCustom1);
      ASSERT_TRUE(dmData->DBOpen("geheim"));
      EXPECT_TRUE(klProg->ReadOnly);
      EXPECT_TRUE(QFileInfo::exists(kopie));
      dmData->DBClose();
    }
    // With the mark in hand its maker has ended: the program's own leftover goes.
    ASSERT_TRUE(dmData->DBOpen("geheim"));
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_EQ(QFileInfo::exists(kopie), !folder);
    dmData->DBClose();
    QFile::remove(kopie);
  }
}

// Anna opens her class file "Klasse7/S.klwkd" in the group's folder: its mark is taken, then she types
// the password. Meanwhile Ben renames the class folder away and puts a folder of his own with a copy of
// the file under its name. The file is not opened there, away from its mark: the open is refused with
// the reason, Ben's folder and copy stay as they were, and no mark of hers stays in the renamed folder.
TEST_F(DataFileShare, AFolderSwappedBetweenTheMarkAndTheOpenIsRefused) {
  using test::TwoUsers;
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString datei = classFile(users);
  ASSERT_FALSE(datei.isEmpty());
  const QString klasse = QFileInfo(datei).absolutePath();
  const QString bens = users.shared("Klasse7.ben");
  ASSERT_TRUE(QDir().mkpath(bens) && QFile::copy(datei, bens + "/S.klwkd"));
  for (const auto& [path, mode] : {std::pair{bens, 02775}, std::pair{bens + "/S.klwkd", 0664}}) {
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), TwoUsers::kBen, TwoUsers::kKollegium), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
  }
  const QStringList bensNamen = entries(bens);
  const TwoUsers::Look bensKopie = TwoUsers::look(bens + "/S.klwkd");

  test::Handshake step;
  ASSERT_TRUE(step.ok());
  const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
    klProg->AFileName = datei;
    prompter.allowLeftovers();
    prompter.modal([&](QDialog& d) {
      step.childReached();  // the mark stands; Ben swaps the folder now
      return test::filePassword("geheim")(d);
    });
    prompter.button(ui::mrOk);
    if (dmData->DBOpen()) return 3;
    return prompter.anyContains("umbenannt") ? 0 : 4;
  });
  ASSERT_TRUE(step.waitForChild());
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen,
                         [&] {
                           return ::rename(QFile::encodeName(klasse).constData(), QFile::encodeName(klasse + ".weg").constData()) == 0 &&
                                          ::rename(QFile::encodeName(bens).constData(), QFile::encodeName(klasse).constData()) == 0
                                      ? 0
                                      : 1;
                         }),
            0);
  step.releaseChild();
  EXPECT_EQ(TwoUsers::finish(anna), 0);
  EXPECT_EQ(entries(klasse), bensNamen) << "something came into or went from Ben's folder";
  EXPECT_EQ(TwoUsers::look(klasse + "/S.klwkd"), bensKopie);
  EXPECT_EQ(entries(klasse + ".weg"), QStringList({"S.klwkd"})) << "a mark stayed in the renamed folder";
}

// Ben renames Anna's class folder "Klasse7" away and puts a link of his to it under its name: he may
// point it elsewhere at any moment. Anna's program does not open "Klasse7/S.klwkd" through it, for
// reading neither, whether she may write the file or not: one box says so (opening, not writing; the
// link named), and no read-only open or password is offered that the same refusal would end.
TEST_F(DataFileShare, AFileBehindAColleaguesLinkIsRefusedOnceWithoutAReadOnlyOffer) {
  using test::TwoUsers;
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString datei = classFile(users);
  ASSERT_FALSE(datei.isEmpty());
  const QString klasse = QFileInfo(datei).absolutePath();
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, klasse + ".weg"); }), 0);
  for (const mode_t mode : {mode_t(0660), mode_t(0440)}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(QFile::encodeName(klasse + ".weg/S.klwkd").constData(), mode), 0);
    const TwoUsers::Look vorher = TwoUsers::look(klasse + ".weg/S.klwkd");
    const pid_t anna = TwoUsers::start(TwoUsers::kAnna, [&] {
      klProg->AFileName = datei;
      prompter.allowLeftovers();
      prompter.button(ui::mrCustom1);  // would take a read-only offer
      prompter.modal(test::filePassword("geheim"));
      const size_t schon = prompter.shown().size();  // the file's making
      if (dmData->DBOpen()) return 3;
      if (prompter.shown().size() != schon + 1) return 4;  // only the one box
      const ui::Shown& box = prompter.last();
      const QString text = box.instruction + box.content;
      if (!text.contains(QStringLiteral("\"S.klwkd\" wird nicht geöffnet"))) return 5;
      if (!text.contains(QStringLiteral("Verknüpfung \"%1\" eines anderen Benutzers").arg(klasse))) return 6;
      return text.contains("schreibgeschützt", Qt::CaseInsensitive) ? 7 : 0;
    });
    EXPECT_EQ(TwoUsers::finish(anna), 0) << "3 opened, 4 not one box, 5 not the open's words, 6 no link, 7 read-only";
    EXPECT_EQ(TwoUsers::look(klasse + ".weg/S.klwkd"), vorher);
    EXPECT_EQ(entries(klasse + ".weg"), QStringList({"S.klwkd"})) << "a mark came through the link";
  }
}

// Anna's program has her class file "Klasse7/S.klwkd" open when Ben renames the class folder away and
// puts a link to her private folder under its name; her program is killed in the middle of a save there,
// which leaves its mark and its journal in the renamed folder. Her next start, opening the file by its
// name, takes nothing back into a file it did not write: through Ben's link it is refused with the
// reason, and her private file stays as it was. Once Ben has renamed the folder back, her own file opens
// for writing at once, the killed save taken back, and nothing of it stays.
TEST_F(DataFileShare, AfterAKillInASwappedFolderTheNextStartTakesBackNothingElsewhere) {
  using test::TwoUsers;
  TwoUsers users(false);
  if (!users.ok()) {
    GTEST_SKIP() << users.why().toStdString();
  }
  const QString datei = classFile(users);
  ASSERT_FALSE(datei.isEmpty());
  const QString klasse = QFileInfo(datei).absolutePath();
  ASSERT_TRUE(QFile::copy(datei, users.own("S.klwkd")));
  ASSERT_EQ(::chown(QFile::encodeName(users.own("S.klwkd")).constData(), TwoUsers::kAnna, TwoUsers::kAnna), 0);
  const QStringList privat = entries(users.own("."));
  const TwoUsers::Look privatVorher = TwoUsers::look(users.own("S.klwkd"));

  // Her program, killed in the middle of a save after the swap.
  test::Handshake step;
  ASSERT_TRUE(step.ok());
  const pid_t killed = TwoUsers::start(TwoUsers::kAnna, [&] {
    klProg->AFileName = datei;
    prompter.allowLeftovers();
    if (!dmData->DBOpen("geheim") || klProg->ReadOnly) return 2;
    step.childReached();  // Ben swaps the folder now
    // A save large enough to write into the file before its end.
    dmData->DBConnection.exec("PRAGMA cache_size = 5");
    if (!dmData->DBConnection.exec("BEGIN") ||
        !dmData->DBConnection.exec("INSERT INTO Schueler (Name, Vorname, Klasse) WITH RECURSIVE n(i) AS (SELECT 1 "
                                   "UNION ALL SELECT i + 1 FROM n WHERE i < 2000) SELECT hex(randomblob(400)), 'X', "
                                   "'7a' FROM n"))
      return 3;
    ::kill(::getpid(), SIGKILL);
    return 4;
  });
  ASSERT_TRUE(step.waitForChild());
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen, [&] { return TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
  step.releaseChild();
  EXPECT_EQ(TwoUsers::finish(killed), -1) << "the program was not killed";
  const QStringList weg = entries(klasse + ".weg");
  ASSERT_TRUE(weg.contains(".S.klwkd.benutzt") && weg.contains("S.klwkd-journal")) << weg.join(' ').toStdString();
  const TwoUsers::Look wegDatei = TwoUsers::look(klasse + ".weg/S.klwkd");

  // The next start, through Ben's link.
  EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna,
                         [&] {
                           klProg->AFileName = datei;
                           prompter.allowLeftovers();
                           prompter.button(ui::mrOk).button(ui::mrOk);
                           if (dmData->DBOpen("geheim")) return 1;
                           return prompter.anyContains("Verknüpfung") ? 0 : 2;
                         }),
            0);
  EXPECT_EQ(entries(users.own(".")), privat);
  EXPECT_EQ(TwoUsers::look(users.own("S.klwkd")), privatVorher);
  EXPECT_EQ(entries(klasse + ".weg"), weg);
  EXPECT_EQ(TwoUsers::look(klasse + ".weg/S.klwkd"), wegDatei);

  // Ben puts the folder back: her own file, her own journal.
  ASSERT_EQ(TwoUsers::as(TwoUsers::kBen,
                         [&] {
                           return ::unlink(QFile::encodeName(klasse).constData()) == 0 &&
                                          ::rename(QFile::encodeName(klasse + ".weg").constData(),
                                                   QFile::encodeName(klasse).constData()) == 0
                                      ? 0
                                      : 1;
                         }),
            0);
  EXPECT_EQ(TwoUsers::as(TwoUsers::kAnna,
                         [&] {
                           klProg->AFileName = datei;
                           prompter.allowLeftovers();
                           if (!dmData->DBOpen("geheim")) return 1;
                           if (klProg->ReadOnly) return 2;
                           if (scalar("SELECT count(*) FROM Schueler").toInt() != 1) return 3;
                           if (!dmData->DBConnection.exec("UPDATE Schueler SET Vorname = 'Anne'")) return 4;
                           dmData->DBClose();
                           return 0;
                         }),
            0);
  EXPECT_EQ(entries(klasse), QStringList({"S.klwkd"}));
  EXPECT_EQ(entries(users.own(".")), privat);
  EXPECT_EQ(TwoUsers::look(users.own("S.klwkd")), privatVorher);
}
