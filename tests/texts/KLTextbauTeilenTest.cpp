// Text modules shared with a colleague: counts that say what was stored, the program's own CSV read
// back, files of other kinds refused without a password question.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/ui/Prompt.h"
#include "tests/texts/TextbauFixture.h"
#include "texts/KLTextbau.h"

namespace {

using SharedModules = test::TextbauFixture;

// An ASSERT in a void helper ends only the helper, so a file that cannot be opened fails the test
// without stopping it here.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

TEST_F(SharedModules, AStreamOfAllCollectionsTellsHowManyModulesArrived) {
  add(1, "DUP", "aus Sammlung eins");
  add(2, "DUP", "aus Sammlung zwei");
  add(1, "A", "eins");
  add(2, "B", "zwei");
  // A module without a code still counts: the export reports all 5.
  add(2, "", "ohne Kürzel");
  const QString file = dir.file("geteilt.tbs");
  ASSERT_TRUE(exportTo(file));
  // The stream keeps no collection numbers: said with the count, and where they are kept.
  EXPECT_EQ(prompter.last().content,
            "5 Textbausteine wurden in die Datei \"geteilt.tbs\" gespeichert.\n\nDie Datei enthält Textbausteine aus "
            "mehreren Bausteinsammlungen, ihr Format speichert aber keine Sammlungsnummern: Beim Einlesen kommen alle "
            "in eine Sammlung, und Bausteine mit gleichem Kürzel ersetzen einander. Die Sammlungsnummern bleiben in einer "
            "KLW-Textbausteindatei (*.kltbs) erhalten.");
  klTextbausteine->DeleteAll(-1);
  // The stream keeps no collection: the warning about "DUP", then the count of what is stored.
  prompter.modal(importDialog("")).button(ui::mrYes).button(ui::mrOk);
  ASSERT_TRUE(klTextbausteine->ImportFile(file));
  EXPECT_EQ(count(), 4);
  EXPECT_EQ(prompter.last().content, "4 Textbausteine wurden aus der Datei \"geteilt.tbs\" eingelesen.");
}

TEST_F(SharedModules, TheProgramsOwnCsvIsReadBack) {
  // A file named .txt is read as the program's own CSV just like .csv.
  for (const QString ext : {"csv", "txt"}) {
    SCOPED_TRACE(ext.toStdString());
    klTextbausteine->DeleteAll(-1);
    add(1, "AÄ", "Text mit; Semikolon\r\nund Zeilenumbruch \"zitiert\"", "Fächer", 2);
    add(1, "B", "Über alles", "", 0);
    add(1, "c", "ß und €", "Zweite", 9);
    const QStringList original = modules();
    const QString file = dir.file("module." + ext);
    ASSERT_TRUE(exportTo(file));
    klTextbausteine->DeleteAll(-1);
    ASSERT_TRUE(importFrom(file, importDialog("1")));
    EXPECT_EQ(prompter.last().content, "3 Textbausteine wurden aus der Datei \"module." + ext + "\" eingelesen.");
    EXPECT_EQ(modules(), original);
    EXPECT_FALSE(prompter.anyContains("Kennwort"));
  }
}

TEST_F(SharedModules, FilesOfOtherKindsAreRefusedWithoutAPasswordQuestion) {
  add(1, "keep", "bleibt");
  const QString mappe = dir.file("module.xlsx");
  ASSERT_TRUE(exportTo(mappe));
  // A text file named like a module database must be refused without asking for a password.
  writeBytes(dir.file("fremd.kltbs"), "Kein SQLite, nur Text.\n");
  writeBytes(dir.file("schlecht.csv"), "\xEF\xBB\xBFKürzel;Text;Gruppe;Wertung\r\nK1;eins;;gut\r\n");
  // Without the header row the file names no columns and is refused.
  writeBytes(dir.file("kopflos.csv"), "K1;eins;;1\r\n");
  struct Fall {
    QString file, says;
  };
  const std::vector<Fall> faelle = {
      {mappe, "liest das Programm nicht als Textbausteine ein"},
      {dir.file("fremd.kltbs"), "liest das Programm nicht als Textbausteine ein"},
      {dir.file("schlecht.csv"), "In Zeile 2 ist die Wertung \"gut\" keine Zahl."},
      {dir.file("kopflos.csv"), "nennt keine Spalten"},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.file.toStdString());
    prompter.modal(importDialog("1")).button(ui::mrOk);
    EXPECT_FALSE(klTextbausteine->ImportFile(f.file));
    EXPECT_TRUE(prompter.last().content.contains(f.says)) << prompter.last().content.toStdString();
    // Each refusal also says that the data was not changed, and the table indeed still holds only
    // "keep".
    EXPECT_TRUE(prompter.last().content.contains("nicht verändert"));
    EXPECT_EQ(modules(), QStringList({"1|keep|bleibt||0"}));
  }
  EXPECT_FALSE(prompter.anyContains("Kennwort"));
}

}  // namespace
