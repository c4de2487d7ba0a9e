/*
 * Checks how a path becomes the Exec value of a desktop entry, and that writeDesktopEntry writes
 * the whole launcher, marks it executable and fails when its folder is missing.
 */
#include "platform/sys/DesktopEntry.h"

#include <gtest/gtest.h>

#include <QFile>

#include "tests/support/TempDir.h"

TEST(DesktopEntry, ExecQuotesAndEscapes) {
  test::TempDir t;
  const QString program = t.file("mein $Programm");
  QFile f(program);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Owner-executable, so desktopExec runs it directly instead of through xdg-open.
  QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
  // '$' gets a backslash, which is then doubled, so the quoted name reads mein \\$Programm.
  EXPECT_EQ(sys::desktopExec(program), "\"" + t.file("mein \\\\$Programm") + "\"");
  // Anything else is opened; '%' would start a field code, backslash and quote are escaped twice.
  EXPECT_EQ(sys::desktopExec("/daten/100% \"neu\"\\x.pdf"), "xdg-open \"/daten/100%% \\\\\"neu\\\\\"\\\\\\\\x.pdf\"");
}

TEST(DesktopEntry, WritesAnExecutableLauncher) {
  test::TempDir t;
  const QString file = t.file("Zeugnis.desktop");
  // The name's newline is written as the two characters \n.
  ASSERT_TRUE(sys::writeDesktopEntry(file, {"Zeugnisse\nneu", "/daten/a.pdf", "/daten"}));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(QString::fromUtf8(f.readAll()),
            "[Desktop Entry]\nVersion=1.0\nType=Application\nName=Zeugnisse\\nneu\n"
            "Exec=xdg-open \"/daten/a.pdf\"\nPath=/daten\nTerminal=false\n");
  EXPECT_TRUE(QFile::permissions(file) & QFile::ExeOwner);
  // The folder "fehlt" does not exist, so nothing can be written.
  EXPECT_FALSE(sys::writeDesktopEntry(t.file("fehlt/x.desktop"), {"x", "/x", ""}));
}
