// Documents handed to the desktop's opener: never a program, a script or a launcher, whatever the name.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "platform/sys/Shell.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/TempDir.h"

namespace {

template <class Folder>
QString write(const Folder& dir, const QString& name, const QByteArray& content) {
  QFile f(dir.file(name));
  if (f.open(QIODevice::WriteOnly)) f.write(content);
  return f.fileName();
}

TEST(ShellOpenDocument, ProgramsScriptsAndLaunchersAreRefusedWhateverTheirName) {
  test::TempDir dir;
  test::FakeOpener opener;
  QFile self("/proc/self/exe");
  ASSERT_TRUE(self.open(QIODevice::ReadOnly));
  const struct {
    const char* name;
    QByteArray content;
  } refused[] = {
      {"Programm.pdf", self.read(4096)},
      {"Skript.txt", "#!/bin/sh\necho hallo\n"},
      {"Python.txt", "#!/usr/bin/env python3\nprint('hallo')\n"},
      {"Starter.jpg", "[Desktop Entry]\nType=Application\nName=x\nExec=echo hallo\n"},
  };
  for (const auto& r : refused) {
    const QString path = write(dir, r.name, r.content);
    EXPECT_TRUE(sys::isRunnableContent(path)) << r.name;
    EXPECT_FALSE(sys::openDocument(path)) << r.name;
  }
  // A script without its "#!" line is one by its name.
  EXPECT_FALSE(sys::openDocument(write(dir, "Starten.sh", "rm -rf ~/x\n")));
  EXPECT_FALSE(sys::openDocument(dir.file("fehlt.pdf")));

  const QString text = write(dir, "Brief.txt", "Liebe Eltern,\nbitte denken Sie an den Ausflug.\n");
  EXPECT_FALSE(sys::isRunnableContent(text));
  EXPECT_TRUE(sys::openDocument(text));
  EXPECT_EQ(opener.opened(), QStringList{text});
  // Marked executable, as FAT and exFAT sticks mark every file: a document all the same.
  const QString marked = write(dir, "Zeugnis.pdf", "%PDF-1.4\n%%EOF\n");
  QFile::setPermissions(marked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(sys::isRunnableContent(marked));
  EXPECT_TRUE(sys::openDocument(marked));
  EXPECT_EQ(opener.opened(2), QStringList({text, marked}));
}

// A PDF saved to an exFAT stick, which marks every file executable, is opened; a script there is not.
TEST(ShellOpenDocument, APdfOnAStickIsOpened) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  test::FakeOpener opener;
  const QString pdf = write(stick, "Zeugnis.pdf", "%PDF-1.4\n%%EOF\n");
  EXPECT_TRUE(QFileInfo(pdf).isExecutable());
  EXPECT_EQ(sys::openDocumentChecked(pdf), 0);
  EXPECT_EQ(opener.opened(), QStringList{pdf});
  EXPECT_EQ(sys::openDocumentChecked(write(stick, "Zeugnis2.pdf", "#!/bin/sh\necho x\n")), -2);
}

// Whether the desktop could open a saved file or an address is waited for and told, not lost.
TEST(ShellOpenDocument, ADesktopThatCannotOpenTheTargetIsToldApart) {
  test::TempDir dir;
  const QString pdf = write(dir, "Zeugnis.pdf", "%PDF-1.4\n%%EOF\n");
  struct Case {
    const char* name;
    int exitCode;  // of the fake opener; -1: no opener at all
    int result;
    QString text;  // in the sentence for the result
  };
  const std::vector<Case> cases{
      {"geöffnet", 0, 0, {}},
      {"kein Programm", 3, 3, "kein Programm zum Anzeigen eingerichtet"},
      {"fehlgeschlagen", 4, 4, "kein Programm zum Anzeigen eingerichtet"},
      {"anderer Fehler", 1, 1, "(Fehlercode 1)"},
  };
  for (const Case& c : cases) {
    test::FakeOpener opener(c.exitCode);
    EXPECT_EQ(sys::openDocumentChecked(pdf), c.result) << c.name;
    EXPECT_EQ(sys::desktopOpen("https://schule.example/neu"), c.result) << c.name;
    if (c.result == 0) continue;
    EXPECT_TRUE(sys::desktopOpenFailureText(pdf, c.result).contains(c.text)) << c.name;
    EXPECT_TRUE(sys::desktopOpenFailureText(pdf, c.result).contains(pdf)) << c.name;
  }
  EXPECT_TRUE(sys::desktopOpenFailureText("https://schule.example/neu", 3).contains("kein Webbrowser eingerichtet"));
  EXPECT_TRUE(sys::desktopOpenFailureText(dir.path(), 3).contains("kein Dateimanager eingerichtet"));
  EXPECT_TRUE(sys::desktopOpenFailureText(pdf, 3).contains("PDF-Betrachter"));
  // A script is not handed over at all.
  test::FakeOpener opener;
  EXPECT_EQ(sys::openDocumentChecked(write(dir, "Skript.pdf", "#!/bin/sh\necho x\n")), -2);
  EXPECT_TRUE(opener.opened(1, 200).isEmpty());
  // Without any opener on the path.
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", dir.file("leer").toUtf8());
  EXPECT_EQ(sys::desktopOpen("https://schule.example/neu"), -1);
  qputenv("PATH", path);
}

}  // namespace
