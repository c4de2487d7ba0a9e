/*
 * Exercises the file helpers of KLFile: path joining and cleaning, the folder lookups as they map
 * onto XDG and Qt locations, making folders, probing write rights, copying, recursive search,
 * starting programs and writing .desktop launchers. Checks run against temporary folders; the
 * two-user cases run steps as two local users sharing a group folder and check that neither
 * ForceDir nor IsDirWritable acts through links or folder swaps made by the other user.
 * DesktopFolder points the desktop at a temporary folder through the user-dirs file, and the
 * KLFileShortcut fixture builds on it with an executable target. FullPrompter records whole
 * dialogs where the scripted prompter keeps only part of them.
 */
#include "core/KLFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include "platform/sys/FileReplace.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TwoUsers.h"

namespace {

// Makes the parent folders first so tests can name nested paths directly. An ASSERT inside a void
// helper only leaves the helper; the calling test records the failure and goes on.
void writeFile(const QString& path, const QByteArray& content = "x") {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(content);
}

// A missing or unreadable file gives an empty array, so a comparison fails instead of the test
// stopping.
QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the whole task dialog and message box, which the scripted prompter only records in part.
class FullPrompter : public test::ScriptedPrompter {
 public:
  std::vector<ui::TaskDialog> dialogs;
  std::vector<std::pair<ui::Icon, int>> boxes;  // icon and buttons of each message box
  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& d) override {
    dialogs.push_back(d);
    return ScriptedPrompter::taskDialog(d);
  }
  int messageBox(const QString& text, const QString& title, ui::Icon icon, int buttons,
                 int defaultButton = ui::mrNone) override {
    boxes.emplace_back(icon, buttons);
    return ScriptedPrompter::messageBox(text, title, icon, buttons, defaultButton);
  }
};

}  // namespace

// ---- paths and names

TEST(KLFilePaths, AddBackslash) {
  // A trailing "/" is added unless the path is empty or already ends in one; "" stays "".
  const std::pair<QString, QString> cases[] = {
      {"", ""}, {"/home/daten/", "/home/daten/"}, {"/home/daten", "/home/daten/"}, {"/", "/"}, {"daten", "daten/"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AddBackslash(in), out) << in.toStdString();
}

TEST(KLFilePaths, JoinPath) {
  // JoinPath takes at most one separator off the end of the folder and one off the start of the
  // name, then joins them with one. For "/home/daten//" and "//x" that leaves "/home/daten/" and
  // "/x", giving "/home/daten///x". An empty folder returns the name as given; an empty name
  // returns the folder without its last slash.
  const std::tuple<QString, QString, QString> cases[] = {
      {"/home/daten/", "/x.txt", "/home/daten/x.txt"},
      {"/home/daten", "x.txt", "/home/daten/x.txt"},
      {"", "x.txt", "x.txt"},
      {"", "/x.txt", "/x.txt"},
      {"/home/daten/", "", "/home/daten"},
      {"/home/daten//", "//x", "/home/daten///x"},  // only one separator is taken off each side
      {"/", "x", "/x"},
  };
  for (const auto& [dir, name, out] : cases)
    EXPECT_EQ(JoinPath(dir, name), out) << dir.toStdString() << " + " << name.toStdString();
}

TEST(KLFilePaths, GetParentDir) {
  // The result always ends in "/" and a trailing slash on the input is ignored; the root stays
  // "/", a single relative name such as "a" gives "a/", and "" stays "".
  const std::pair<QString, QString> cases[] = {
      {"/home/daten/schule", "/home/daten/"}, {"/home/daten/schule/", "/home/daten/"},
      {"/a/b", "/a/"}, {"/a", "/"}, {"/", "/"}, {"a/b", "a/"}, {"a", "a/"}, {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GetParentDir(in), out) << in.toStdString();
}

TEST(KLFilePaths, CleanFileName) {
  // "/" and "\" become "-", "<" and ">" become "[" and "]", ":", "?", "|", "*" and "+" go, white
  // space is trimmed, and umlauts and ß are spelled out only when the flag is set. Pairs of
  // underscores become one in a single pass, so "___" turns into "__", and "a_:_b" first loses the
  // colon and then collapses to "a_b". Quotes, "&", "%", apostrophes and dots stay.
  const std::tuple<QString, bool, QString> cases[] = {
      {"Klasse 5/6: Müller?", true, "Klasse 5-6 Mueller"},
      {"Klasse 5/6: Müller?", false, "Klasse 5-6 Müller"},
      {"  \t Zeugnis \r\n", false, "Zeugnis"},
      {"a<b>c", false, "a[b]c"},
      {"a|b*c+d", false, "abcd"},
      {"a\\b", false, "a-b"},
      {"a__b", false, "a_b"},
      {"a___b", false, "a__b"},
      {"a_:_b", false, "a_b"},  // the colon goes first, then the pair of underscores
      {"Ärger Öl Übel groß äöü", true, "Aerger Oel Uebel gross aeoeue"},
      {"\"Zitat\" & 100% 'ok'.txt", true, "\"Zitat\" & 100% 'ok'.txt"},
      {"", true, ""},
  };
  for (const auto& [in, umlaute, out] : cases)
    EXPECT_EQ(CleanFileName(in, umlaute), out) << in.toStdString() << (umlaute ? " (Umlaute)" : "");
}

TEST(KLFilePaths, PdfDateinameJoinsWhatIsPrinted) {
  // Non-empty parts are cleaned and joined with one space, runs of spaces collapse and "/" becomes
  // "-", while letters such as Ł and Ş are kept; when nothing printable is left the name is
  // "Dokument.pdf".
  const std::pair<QStringList, QString> cases[] = {
      {{"Zeugnisse", "3a", "2026-1"}, "Zeugnisse 3a 2026-1.pdf"},
      {{"Klassenliste", ""}, "Klassenliste.pdf"},
      {{"Elternbrief", "Łucja  Şahin"}, "Elternbrief Łucja Şahin.pdf"},
      {{"Notensammlung - Zeugnis 2025/26 1. Halbjahr", "5/6"}, "Notensammlung - Zeugnis 2025-26 1. Halbjahr 5-6.pdf"},
      {{" ", ""}, "Dokument.pdf"},
      {{}, "Dokument.pdf"},
  };
  for (const auto& [teile, name] : cases) EXPECT_EQ(PdfDateiname(teile), name) << teile.join('|').toStdString();
}

// ---- folders

namespace {

// Points the desktop at a folder of the test through the XDG user folders the desktop itself uses.
class DesktopFolder {
 public:
  DesktopFolder() {
    config_ = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    QDir().mkpath(config_);
    QDir().mkpath(desktop());
    QFile f(userDirs());
    f.open(QIODevice::WriteOnly);
    f.write("XDG_DESKTOP_DIR=\"" + desktop().toUtf8() + "\"\n");
  }
  ~DesktopFolder() { QFile::remove(userDirs()); }
  QString desktop() const { return home_.file("Schreibtisch"); }
  QString file(const QString& name) const { return home_.file(name); }

 private:
  QString userDirs() const { return config_ + "/user-dirs.dirs"; }
  // Declared before config_, so the temporary home exists before the constructor body makes the
  // desktop folder inside it.
  test::TempDir home_;
  QString config_;
};

}  // namespace

// The desktop number maps to the same folder as GetDesktopDir, an unknown number such as 4711
// gives "", and the remaining lookups map onto fixed, XDG or Qt locations. GetTempDir ends in "/",
// while GetMyDocumentsDir does not.
TEST(KLFileFolders, ShellFolderNumbers) {
  DesktopFolder d;
  EXPECT_EQ(GetDesktopDir(), d.desktop());
  EXPECT_EQ(GetSpecialFolder(CSIDL_DESKTOP), d.desktop());
  EXPECT_EQ(GetAppDataDir(), QDir::cleanPath(qEnvironmentVariable("XDG_DATA_HOME")));
  EXPECT_EQ(GetMyDocumentsDir(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
  EXPECT_FALSE(GetMyDocumentsDir().endsWith('/'));
  EXPECT_TRUE(GetCommonDataDir().endsWith("/Quendel Software"));
  EXPECT_TRUE(GetCommonDataDir().startsWith('/'));
  EXPECT_EQ(GetWindowsDir(), "/etc/");
  EXPECT_EQ(GetTempDir(), QDir::tempPath() + "/");
  EXPECT_EQ(GetSpecialFolder(4711), "");
}

// Nested folders are made in one call and an existing folder counts as success; an empty path, an
// existing file or a path below a file gives false.
TEST(KLFileFolders, ForceDir) {
  test::TempDir t;
  EXPECT_TRUE(ForceDir(t.file("a/b/c")));
  EXPECT_TRUE(QFileInfo(t.file("a/b/c")).isDir());
  EXPECT_TRUE(ForceDir(t.file("a/b/c")));  // already there
  EXPECT_FALSE(ForceDir(""));
  writeFile(t.file("datei"));
  EXPECT_FALSE(ForceDir(t.file("datei")));
  EXPECT_FALSE(ForceDir(t.file("datei/unter")));
}

// Ben renamed Anna's class folder in the group's folder away and put a link to her private folder
// under its name. A folder made below the class folder (a backup's) is not made through his link; a
// link of her own on the way is followed. Nor through his swap of a folder the moment one was made.
TEST(KLFileFolders, ForceDirMakesNoFolderThroughAColleaguesLink) {
  // Needs two local users with a shared group folder; without them the test is skipped.
  test::TwoUsers users(false);
  if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
  const QString klasse = users.annasFolder("Klasse7");
  ASSERT_FALSE(klasse.isEmpty());
  // kBen renames kAnna's class folder to the name with ".weg" appended and leaves a link to
  // kAnna's private folder in its place; 0 means the swap worked.
  ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kBen, [&] { return test::TwoUsers::swapFolder(klasse, users.own(".")); }), 0);
  // Codes: 1 means ForceDir went through kBen's link, 2 that kAnna's own link could not be made, 3
  // that ForceDir did not follow her own link; 0 means all went as expected.
  const int anna = test::TwoUsers::as(test::TwoUsers::kAnna, [&] {
    if (ForceDir(klasse + "/Sicherung/2026")) return 1;
    // Her own link to the renamed folder leads where she put it.
    const QString meins = users.shared("Meins");
    if (::symlink(QFile::encodeName(klasse + ".weg").constData(), QFile::encodeName(meins).constData()) != 0) return 2;
    return ForceDir(meins + "/Sicherung/2026") ? 0 : 3;
  });
  EXPECT_EQ(anna, 0);
  // An empty private folder proves nothing was made through the swapped link, while the folder
  // made through her own link stands under the renamed folder.
  EXPECT_TRUE(QDir(users.own(".")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
      << "a folder was made in Anna's private folder";
  EXPECT_TRUE(QFileInfo(klasse + ".weg/Sicherung/2026").isDir());

  // The folder made at whose making Ben swaps, and the one he swaps.
  const std::pair<const char*, const char*> swaps[] = {{"Sicherung", "Sicherung"}, {"Sicherung/2026", "Sicherung"}};
  for (const auto& [madeAt, swapped] : swaps) {
    SCOPED_TRACE(madeAt);
    // The folder name carries the length of madeAt, "Klasse-9" or "Klasse-14", so each case starts
    // with a fresh folder.
    const QString andere = users.annasFolder(QStringLiteral("Klasse-%1").arg(QString::fromLatin1(madeAt).size()));
    ASSERT_FALSE(andere.isEmpty());
    // The handshake stops kAnna's process in the hook until releaseChild, so kBen's swap lands
    // between the making of that folder and ForceDir's next step.
    test::Handshake step;
    ASSERT_TRUE(step.ok());
    const pid_t made = test::TwoUsers::start(test::TwoUsers::kAnna, [&] {
      // ForceDir passes each folder it makes to this hook; only the folder of the case signals.
      sys::setFolderMadeHook([&](const QString& APath) {
        if (APath == andere + "/" + madeAt) step.childReached();
      });
      // The child exits with 1 if ForceDir reported success; finish must give 0, so ForceDir has
      // to report the swapped path as failed.
      return ForceDir(andere + "/Sicherung/2026") ? 1 : 0;
    });
    ASSERT_TRUE(step.waitForChild()) << "the folder was not made";
    const int swap = test::TwoUsers::as(test::TwoUsers::kBen, [&] {
      return test::TwoUsers::swapFolder(andere + "/" + swapped, users.own("."));
    });
    step.releaseChild();
    EXPECT_EQ(test::TwoUsers::finish(made), 0) << "ForceDir said the folder stands";
    EXPECT_EQ(swap, 0);
    EXPECT_TRUE(QDir(users.own(".")).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        << "a folder was made in Anna's private folder";
  }
}

// The probe works with or without a trailing slash, leaves no test.tmp behind and shows nothing.
TEST(KLFileFolders, IsDirWritableInAWritableFolder) {
  test::TempDir t;
  test::ScriptedPrompter p;
  EXPECT_TRUE(IsDirWritable(t.path(), true));
  EXPECT_TRUE(IsDirWritable(t.path() + "/", true));
  EXPECT_FALSE(QFileInfo::exists(t.file("test.tmp")));
  EXPECT_EQ(p.count(), 0);
}

// A colleague plants a link in the group's program folder (no sticky bit) to one of Anna's private
// files, under the name the probe for write rights once used. Anna's probe writes through no link,
// leaves nothing behind and removes nothing but its own file.
TEST(KLFileFolders, IsDirWritableWritesThroughNoColleaguesLink) {
  test::TwoUsers users(false);
  if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
  const QString marker = users.own("MARKER.txt");
  // A file of kAnna readable only by her, whose look before and after shows whether anything wrote
  // through the link.
  ASSERT_TRUE(test::TwoUsers::give(marker, test::TwoUsers::kAnna, 0600, "Anna"));
  const test::TwoUsers::Look before = test::TwoUsers::look(marker);
  const QString programm = users.shared("programm");
  ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kBen, [&] {
              // 02775 makes the folder group-writable with the set-group-id bit and no sticky bit,
              // so group members may remove and rename each other's entries; kBen then leaves a
              // link named test.tmp pointing at kAnna's file.
              return QDir().mkdir(programm) && ::chmod(QFile::encodeName(programm).constData(), 02775) == 0 &&
                             ::symlink(QFile::encodeName(marker).constData(), QFile::encodeName(programm + "/test.tmp").constData()) == 0
                         ? 0
                         : 1;
            }),
            0);
  const int anna = test::TwoUsers::as(test::TwoUsers::kAnna, [&] {
    // A prompter with no scripted answers takes any dialog, and show is false, so no dialog
    // belongs in this call.
    test::ScriptedPrompter quiet;
    return IsDirWritable(programm, false) ? 0 : 1;
  });
  EXPECT_EQ(anna, 0) << "the group's folder takes Anna's files";
  // The probe must still find the folder writable, leave kAnna's file as it was, add nothing, and
  // leave kBen's link in place as a link.
  EXPECT_EQ(test::TwoUsers::look(marker), before) << "Anna's private file was written through the link";
  EXPECT_EQ(QDir(programm).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList({"test.tmp"}));
  EXPECT_TRUE(QFileInfo(programm + "/test.tmp").isSymLink()) << "Ben's link stays his";
}

// A missing folder, a file and a path below a file all give false without a dialog, even with show
// set.
TEST(KLFileFolders, IsDirWritableOfAMissingFolderShowsNothing) {
  test::TempDir t;
  test::ScriptedPrompter p;
  writeFile(t.file("datei"));
  EXPECT_FALSE(IsDirWritable(t.file("fehlt"), true));
  EXPECT_FALSE(IsDirWritable(t.file("datei"), true));  // a file is no folder
  EXPECT_FALSE(IsDirWritable(t.file("datei/unter"), true));
  EXPECT_EQ(p.count(), 0);
}

TEST(KLFileFolders, IsDirWritableDeniedShowsTheDialog) {
  // /proc takes no new files, not even from root (tests may run as root, where permission bits do
  // not stop a write).
  const QString denied = "/proc";
  // The probe's own open shows whether /proc refuses a new file here; if it does not, the test
  // cannot check a refusal and is skipped.
  if (!QFileInfo(denied).isDir() || QFile(denied + "/test.tmp").open(QIODevice::WriteOnly))
    GTEST_SKIP() << "no folder that refuses writes";
  {
    test::ScriptedPrompter quiet;
    // With show false a refused folder gives false silently.
    EXPECT_FALSE(IsDirWritable(denied, false));
    EXPECT_EQ(quiet.count(), 0);
  }
  FullPrompter p;
  p.button(ui::mrOk);
  EXPECT_FALSE(IsDirWritable(denied, true));
  // With show true exactly one task dialog appears, with shield icon, only an OK button and the
  // folder's path after the last breaks of the content.
  ASSERT_EQ(p.dialogs.size(), 1u);
  const ui::TaskDialog& d = p.dialogs[0];
  EXPECT_EQ(d.title, "Achtung");
  EXPECT_EQ(d.icon, ui::Icon::Shield);
  EXPECT_EQ(d.commonButtons, ui::btnOk);
  EXPECT_TRUE(d.customButtons.isEmpty());
  EXPECT_EQ(d.instruction, "Dateizugriff verweigert (ungenügende Zugriffsrechte)");
  EXPECT_EQ(d.content,
            "Sie haben eine Funktion aufgerufen, die Dateien in einem Ordner ändern möchte, für den Sie keine "
            "Zugriffsrechte besitzen.<br><br>Die gewünschte Änderung kann nicht durchgeführt werden.<br><br>"
            "<b>Zum Ausführen der Funktion muss das Programm von einem Administrator oder Benutzer mit "
            "entsprechender Berechtigung gestartet werden.</b><br><br><br>/proc");
}

// ---- files

TEST(KLFileFiles, CopyFileStreamCreatesTheTargetFolder) {
  test::TempDir t;
  // 200004 bytes, with a distinct tail, so a copy that stopped after one buffer would show in the
  // comparison.
  const QByteArray content = QByteArray(200000, 'a') + "ende";  // more than one buffer
  writeFile(t.file("quelle.klwkd"), content);
  EXPECT_TRUE(CopyFileStream(t.file("quelle.klwkd"), t.file("neu/tief/ziel.klwkd")));
  EXPECT_EQ(readFile(t.file("neu/tief/ziel.klwkd")), content);
  // An existing target is overwritten, also by a shorter file.
  writeFile(t.file("kurz"), "kurz");
  EXPECT_TRUE(CopyFileStream(t.file("kurz"), t.file("neu/tief/ziel.klwkd")));
  EXPECT_EQ(readFile(t.file("neu/tief/ziel.klwkd")), "kurz");
}

// Each case throws EFileStreamError: a missing source (and no target is made), a target below a
// file, a folder as target, and the source itself reached through "/./", which a plain string
// compare would not catch.
TEST(KLFileFiles, CopyFileStreamRaisesWhenAFileCannotBeOpened) {
  test::TempDir t;
  writeFile(t.file("quelle"), "inhalt");
  writeFile(t.file("datei"));
  EXPECT_THROW(CopyFileStream(t.file("fehlt"), t.file("ziel")), EFileStreamError);
  EXPECT_FALSE(QFileInfo::exists(t.file("ziel")));
  EXPECT_THROW(CopyFileStream(t.file("quelle"), t.file("datei/ziel")), EFileStreamError);
  EXPECT_THROW(CopyFileStream(t.file("quelle"), t.path()), EFileStreamError);
  // Onto itself: refused, and the file keeps its content.
  EXPECT_THROW(CopyFileStream(t.file("quelle"), t.path() + "/./quelle"), EFileStreamError);
  // The refused copy onto itself leaves the source's content intact.
  EXPECT_EQ(readFile(t.file("quelle")), "inhalt");
  try {
    CopyFileStream(t.file("fehlt"), t.file("ziel"));
  } catch (const EFileStreamError& e) {
    EXPECT_TRUE(e.message().contains(t.file("fehlt")));
  }
}

// Seven files, two of them inside dot folders, which the search skips. "*.txt" also matches
// "B.TXT", top-level files come before those in subfolders, and found paths go in front of entries
// already in the list, so "vorher" stays last.
TEST(KLFileFiles, FindFilesRecursiveListsTopLevelFirstAndSkipsDotFolders) {
  test::TempDir t;
  for (const char* f : {"a.txt", "B.TXT", "c.doc", "unter/d.txt", "unter/tiefer/e.txt", ".git/f.txt", "unter/.x/g.txt"})
    writeFile(t.file(f));
  const QString dir = t.path() + "/";

  QStringList list{"vorher"};
  FindFilesRecursive(t.path(), "*.txt", list, false, false);
  EXPECT_EQ(list, QStringList({dir + "B.TXT", dir + "a.txt", dir + "unter/d.txt", dir + "unter/tiefer/e.txt", "vorher"}));

  list.clear();
  // With both flags set, paths are relative to the folder and lose their extension, so
  // "unter/tiefer/e.txt" comes back as "unter/tiefer/e".
  FindFilesRecursive(dir, "*.*", list, true, true);
  EXPECT_EQ(list, QStringList({"c", "B", "a", "unter/d", "unter/tiefer/e"}));

  list.clear();  // a sub-path in front of the pattern
  // A sub-path before the pattern searches from that subfolder, but the paths stay relative to the
  // folder given.
  FindFilesRecursive(dir, "unter/*.txt", list, true, false);
  EXPECT_EQ(list, QStringList({"unter/d.txt", "unter/tiefer/e.txt"}));

  list.clear();
  FindFilesRecursive(t.file("fehlt"), "*.*", list, false, false);
  EXPECT_TRUE(list.isEmpty());
}

// "unter/zurueck" links back to the top folder; following it would list a.txt again through the
// link.
TEST(KLFileFiles, FindFilesRecursiveDoesNotFollowFolderLinks) {
  test::TempDir t;
  writeFile(t.file("unter/a.txt"));
  ASSERT_TRUE(QFile::link(t.path(), t.file("unter/zurueck")));
  QStringList list;
  FindFilesRecursive(t.path(), "*.txt", list, true, false);
  EXPECT_EQ(list, QStringList({"unter/a.txt"}));
}

// ---- programs

TEST(KLFilePrograms, StartProgramWithAMissingFile) {
  test::TempDir t;
  test::ScriptedPrompter p;
  p.button(ui::mrOk);
  StartProgram(t.file("fehlt.sh"), "");
  ASSERT_EQ(p.count("message"), 1);
  EXPECT_EQ(p.last().content, "Das ausgewählte Programm wurde nicht gefunden.\n\n" + t.file("fehlt.sh"));
}

// An executable file that is neither a binary nor a script fails to start and gives one message
// with its path.
TEST(KLFilePrograms, StartProgramThatCannotStart) {
  test::TempDir t;
  writeFile(t.file("kaputt"), "kein Programm");  // executable, but neither a binary nor a script
  QFile::setPermissions(t.file("kaputt"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  test::ScriptedPrompter p;
  p.button(ui::mrOk);
  StartProgram(t.file("kaputt"), "");
  ASSERT_EQ(p.count("message"), 1);
  EXPECT_EQ(p.last().content, "Kann Programm : " + t.file("kaputt") + " nicht starten !!! ");
}

TEST(KLFilePrograms, StartProgramRunsWithItsParameters) {
  test::TempDir t;
  // The script writes to a .tmp file and renames it, so the result file appears only once its
  // content is complete.
  writeFile(t.file("start.sh"), "#!/bin/sh\nprintf '%s|%s' \"$1\" \"$2\" > \"$3.tmp\" && mv \"$3.tmp\" \"$3\"\n");
  QFile::setPermissions(t.file("start.sh"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  test::ScriptedPrompter p;
  // The parameter string is split with quotes honoured, so "zwei Worte" arrives as one argument
  // and the result path as the third.
  StartProgram(t.file("start.sh"), "\"zwei Worte\" drei \"" + t.file("ergebnis") + "\"");
  // The program runs on its own; wait for its result without judging the time it takes.
  for (int i = 0; i < 600 && !QFileInfo::exists(t.file("ergebnis")); ++i) QThread::msleep(50);
  EXPECT_EQ(readFile(t.file("ergebnis")), "zwei Worte|drei");
  EXPECT_EQ(p.count(), 0);
}

// ---- launchers

namespace {

class KLFileShortcut : public ::testing::Test {
 protected:
  // The target is an executable script under the DesktopFolder's temporary home; launchers for
  // menu locations go to the applications location, which TearDown removes.
  void SetUp() override {
    writeFile(target_, "#!/bin/sh\n");
    QFile::setPermissions(target_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(work_);
  }
  void TearDown() override { QDir(apps()).removeRecursively(); }
  QString desktopFile(const QString& name) const { return d_.desktop() + "/" + name + ".desktop"; }
  static QString apps() { return QStandardPaths::writableLocation(QStandardPaths::ApplicationsLocation); }

  DesktopFolder d_;
  // Members are initialised in declaration order, so d_ must stay above target_ and work_, which
  // take their paths from it.
  QString target_ = d_.file("programm/klw.bin");
  QString work_ = d_.file("programm");
};

}  // namespace

// With quiet set nothing is shown; the launcher holds Type, Name, the quoted Exec and the Path
// lines and is made executable.
TEST_F(KLFileShortcut, OnTheDesktopQuietly) {
  test::ScriptedPrompter p;
  EXPECT_TRUE(CreateShortcut(target_, work_, "KLW-Programm", "", 0, true));
  EXPECT_EQ(p.count(), 0);
  const QString file = desktopFile("KLW-Programm");
  const QString text = QString::fromUtf8(readFile(file));
  EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
  EXPECT_TRUE(text.contains("\nType=Application\n"));
  EXPECT_TRUE(text.contains("\nName=KLW-Programm\n"));
  EXPECT_TRUE(text.contains("\nExec=\"" + target_ + "\"\n"));
  EXPECT_TRUE(text.contains("\nPath=" + work_ + "\n"));
  EXPECT_TRUE(QFileInfo(file).isExecutable());
}

TEST_F(KLFileShortcut, MessagesOfEachLocation) {
  struct Case {
    int location;
    bool onDesktop;
    QString message;
  };
  // Locations 0, 7 and 1 put the file on the desktop; 1 reports the quick launch bar. Locations 2
  // to 4 go to the applications menu and then ask whether a desktop icon is wanted too, answered
  // No here.
  const Case cases[] = {
      {0, true, "Die Verknüpfung \"KLW\" wurde auf dem Desktop angelegt."},
      {7, true, "Die Verknüpfung \"KLW\" wurde auf dem Desktop angelegt."},
      {1, true, "Die Verknüpfung \"KLW\" wurde in der Schnellstartleiste angelegt."},
      {2, false, "Die Verknüpfung \"KLW\" wurde im Anwendungsmenü angelegt."},
      {3, false, "Die Verknüpfung \"KLW\" wurde im Anwendungsmenü angelegt."},
      {4, false, "Die Verknüpfung \"KLW\" wurde im Anwendungsmenü angelegt."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    FullPrompter p;
    p.button(ui::mrOk);
    if (!c.onDesktop) p.button(ui::mrNo);  // "also on the desktop?"
    EXPECT_TRUE(CreateShortcut(target_, "", "KLW", "", c.location, false));
    ASSERT_GE(p.count(), 1);
    EXPECT_EQ(p.shown()[0].content, c.message);
    const QString folder = c.onDesktop ? d_.desktop() : apps();
    EXPECT_TRUE(QFileInfo::exists(folder + "/KLW.desktop"));
    if (!c.onDesktop) {
      ASSERT_EQ(p.count(), 2);
      EXPECT_EQ(p.shown()[1].content, "Möchten Sie auch ein Symbol auf dem Desktop einfügen?");
      // The second box is the question with Yes and No, and after No no desktop launcher exists.
      EXPECT_EQ(p.boxes[1], std::make_pair(ui::Icon::Question, int(ui::btnYes | ui::btnNo)));
      EXPECT_FALSE(QFileInfo::exists(desktopFile("KLW")));
    }
    // Both launchers are removed so the next location starts from empty folders.
    QFile::remove(d_.desktop() + "/KLW.desktop");
    QFile::remove(apps() + "/KLW.desktop");
  }
}

// A desktop folder that is missing is made again, and the icon path is written as the Icon line.
TEST_F(KLFileShortcut, AMissingDesktopFolderIsCreatedAndTheIconWritten) {
  QDir(d_.desktop()).removeRecursively();
  test::ScriptedPrompter p;
  EXPECT_TRUE(CreateShortcut(target_, work_, "KLW-Programm", "", 0, true, "/pfad/klw-programm.svg"));
  EXPECT_EQ(p.count(), 0);
  EXPECT_TRUE(readFile(desktopFile("KLW-Programm")).contains("\nIcon=/pfad/klw-programm.svg\n"));
}

// Without a name the target's base name without extension is taken, "klw" from "klw.bin"; a given
// name is cleaned and loses its last extension, "Klasse 5/6.neu" giving "Klasse 5-6".
TEST_F(KLFileShortcut, NameFromTheTarget) {
  test::ScriptedPrompter p;
  EXPECT_TRUE(CreateShortcut(target_, "", "", "", 0, true));
  EXPECT_TRUE(QFileInfo::exists(desktopFile("klw")));
  EXPECT_TRUE(CreateShortcut(target_, "", "Klasse 5/6.neu", "", 0, true));
  EXPECT_TRUE(QFileInfo::exists(desktopFile("Klasse 5-6")));
  // A missing working folder is left out.
  EXPECT_FALSE(readFile(desktopFile("klw")).contains("Path="));
}

// A folder blocking the launcher's name makes CreateShortcut try " (1)" and then " (2)"; with both
// blocked as well it fails, and the warning is shown even though quiet is set.
TEST_F(KLFileShortcut, NumberedWhenTheNameCannotBeSaved) {
  test::ScriptedPrompter p;
  QDir().mkpath(desktopFile("KLW"));  // a folder in the way of the file
  EXPECT_TRUE(CreateShortcut(target_, "", "KLW", "", 0, true));
  EXPECT_TRUE(QFileInfo(desktopFile("KLW (1)")).isFile());
  EXPECT_FALSE(QFileInfo::exists(desktopFile("KLW (2)")));

  QFile::remove(desktopFile("KLW (1)"));
  QDir().mkpath(desktopFile("KLW (1)"));
  EXPECT_TRUE(CreateShortcut(target_, "", "KLW", "", 0, true));
  EXPECT_TRUE(QFileInfo(desktopFile("KLW (2)")).isFile());

  QFile::remove(desktopFile("KLW (2)"));
  QDir().mkpath(desktopFile("KLW (2)"));
  p.button(ui::mrOk);  // the failure is shown even when quiet
  EXPECT_FALSE(CreateShortcut(target_, "", "KLW", "", 0, true));
  EXPECT_EQ(p.last().content, "Die Verknüpfung zu \"" + target_ + "\" konnte nicht angelegt werden.");
  EXPECT_EQ(p.last().icon, ui::Icon::Warning);
}

// An existing subfolder takes the launcher; with not quiet, Yes to the question puts a second one
// on the desktop and a third message confirms it.
TEST_F(KLFileShortcut, IntoAnExistingSubfolderAndAlsoOnTheDesktop) {
  QDir().mkpath(d_.desktop() + "/Quendel Software");
  test::ScriptedPrompter p;
  p.button(ui::mrOk).button(ui::mrYes).button(ui::mrOk);
  EXPECT_TRUE(CreateShortcut(target_, work_, "KLW", "Quendel Software", 0, false));
  ASSERT_EQ(p.count(), 3);
  EXPECT_EQ(p.shown()[0].content,
            "Die Verknüpfung \"KLW\" wurde auf dem Desktop im Unterordner \"Quendel Software\" angelegt.");
  EXPECT_EQ(p.shown()[2].content, "Die Verknüpfung zu \"" + target_ + "\" wurde auf dem Desktop angelegt.");
  EXPECT_TRUE(QFileInfo::exists(d_.desktop() + "/Quendel Software/KLW.desktop"));
  EXPECT_TRUE(QFileInfo::exists(desktopFile("KLW")));
}

// Location 4 puts the launcher into the menu and asks about the desktop even when quiet; answered
// Yes, the desktop launcher is blocked under every name tried, so a failure message follows while
// the call still returns true.
TEST_F(KLFileShortcut, SecondDesktopIconFailsNumbered) {
  // The program menu icon is saved; the desktop one is refused under every name.
  for (const char* n : {"KLW", "KLW (1)", "KLW (2)"}) QDir().mkpath(desktopFile(n));
  test::ScriptedPrompter p;
  p.button(ui::mrYes).button(ui::mrOk);
  EXPECT_TRUE(CreateShortcut(target_, "", "KLW", "", 4, true));
  ASSERT_EQ(p.count(), 2);
  EXPECT_EQ(p.last().content, "Die Verknüpfung zu \"" + target_ + "\" konnte auf dem Desktop nicht angelegt werden.");
}

// A subfolder that does not exist on the desktop makes the launcher go straight onto the desktop
// with a message; location 3 ignores the subfolder even where one exists.
TEST_F(KLFileShortcut, MissingSubfolderGoesDirectly) {
  test::ScriptedPrompter p;
  p.button(ui::mrOk);
  EXPECT_TRUE(CreateShortcut(target_, "", "KLW", "Quendel Software", 0, false));
  EXPECT_EQ(p.last().content,
            "Einen Unterordner \"Quendel Software\" gibt es auf dem Desktop nicht. Die Verknüpfung \"KLW\" wurde "
            "direkt dort angelegt.");
  EXPECT_TRUE(QFileInfo::exists(desktopFile("KLW")));
  // Locations 1 and 3 take no subfolder.
  QDir().mkpath(apps() + "/Quendel Software");
  p.button(ui::mrNo);
  EXPECT_TRUE(CreateShortcut(target_, "", "KLW", "Quendel Software", 3, true));
  EXPECT_TRUE(QFileInfo::exists(apps() + "/KLW.desktop"));
}
