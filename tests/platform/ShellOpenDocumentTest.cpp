// Documents handed to the desktop's opener: never a program, a script or a launcher, whatever the name.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/sys/Shell.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/TempDir.h"

namespace {

QString write(const test::TempDir& dir, const QString& name, const QByteArray& content) {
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
  // Marked executable: refused even as a plain text.
  const QString marked = write(dir, "Markiert.txt", "nur Text\n");
  QFile::setPermissions(marked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_FALSE(sys::openDocument(marked));
  EXPECT_FALSE(sys::openDocument(dir.file("fehlt.pdf")));

  const QString text = write(dir, "Brief.txt", "Liebe Eltern,\nbitte denken Sie an den Ausflug.\n");
  EXPECT_FALSE(sys::isRunnableContent(text));
  EXPECT_TRUE(sys::openDocument(text));
  EXPECT_EQ(opener.opened(), QStringList{text});
}

}  // namespace
