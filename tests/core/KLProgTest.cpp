/*
 * Exercises the program object klProg through the Prog fixture and a ScriptedPrompter, which
 * answers each modal dialog and button question in the order the test queued them and records
 * every window and beep shown. Password tests put hashes from sys::hashPassword into PWAdmin or
 * PWProg, or write them to the program ini file. They then script typed answers and check the
 * result, the notice shown and how many prompts appeared. Later groups check dialog widgets by
 * object name, numbered notices, the read-only and data-folder checks, the wait box, start-up
 * fields, window placement kept under a settings key, and desktop and MIME files written below the
 * XDG folders the fixture sets. Answers are queued with modal and button before the call that uses
 * them, and each prompter only sees calls made while it exists.
 */
#include "core/KLProg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "platform/sys/FileType.h"
#include "platform/sys/PasswordHash.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"
#include "tests/support/Widgets.h"

namespace {

using Prog = test::ProgramFixture;

using test::child;

using test::typePassword;

// Closes the password prompt without OK.
int closePrompt(QDialog& d) {
  // reject sets the dialog's result to Rejected, and returning that result hands the prompter the
  // same code a Cancel click would give.
  d.reject();
  return d.result();
}

// Instruction text of notice 510, used by the administrator tests to prove that a refusal raised
// this notice and not another.
const QString kNotice510 = "Kennwort ungültig";

}  // namespace

// ---- administrator password

TEST_F(Prog, CheckPWAdminWithoutPasswordAsksNothing) {
  // Nothing is scripted, and the count of 0 afterwards shows that an empty PWAdmin never opens a
  // dialog, even on repeated calls.
  test::ScriptedPrompter p;
  klProg->PWAdmin.clear();
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.count(), 0);
}

TEST_F(Prog, CheckPWAdminAsksOnceForTheRightPassword) {
  // PWAdmin holds a salted hash, so CheckPWAdmin has to verify the typed text against it rather
  // than compare strings.
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  test::ScriptedPrompter p;
  // Only one modal answer is queued, so the later calls can only succeed if the first success is
  // remembered.
  p.modal(typePassword("Admin-1", "Administratorkennwort"));
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_TRUE(klProg->CheckPWAdmin());  // cached for the run: no second prompt
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.count("modal"), 1);
  // The first shown entry is the password prompt, and its title is checked there.
  EXPECT_EQ(p.shown().front().title, "Bitte Kennwort eingeben");
  EXPECT_EQ(p.count("task"), 0);
}

TEST_F(Prog, CheckPWAdminRefusesAWrongPasswordAndAsksAgain) {
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  test::ScriptedPrompter p;
  // The case differs from the stored password, so verification must refuse it; the queued mrOk
  // answers the notice that follows the refusal.
  p.modal(typePassword("admin-1")).button(ui::mrOk);
  EXPECT_FALSE(klProg->CheckPWAdmin());
  // ASSERT is used because last() below must be the task notice and not the prompt.
  ASSERT_EQ(p.count("task"), 1);
  EXPECT_EQ(p.last().instruction, kNotice510);
  // The refusal notice comes with exactly one beep.
  EXPECT_EQ(p.beeps(), 1);

  p.modal(closePrompt).button(ui::mrOk);  // a cancelled prompt is a wrong password too
  EXPECT_FALSE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.last().instruction, kNotice510);

  // After two refusals the right password still works, and the three modal prompts show that a
  // failure caches nothing.
  p.modal(typePassword("Admin-1"));
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.count("modal"), 3);
}

TEST_F(Prog, CheckPWAdminAsksAgainWhenAnotherFileHasAnotherPassword) {
  // The first file's hash; typing its password succeeds and is remembered.
  klProg->PWAdmin = sys::hashPassword("Schule-A");
  test::ScriptedPrompter p;
  p.modal(typePassword("Schule-A"));
  EXPECT_TRUE(klProg->CheckPWAdmin());

  // Another file with the same password (its own salt): the password typed before still opens.
  klProg->PWAdmin = sys::hashPassword("Schule-A");
  // No new prompt is needed because the remembered text verifies against the freshly salted hash
  // of the same password.
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.count("modal"), 1);

  // A different password means the remembered text no longer verifies, so the next call prompts;
  // typing the old password is refused.
  klProg->PWAdmin = sys::hashPassword("Schule-B");
  p.modal(typePassword("Schule-A")).button(ui::mrOk);
  EXPECT_FALSE(klProg->CheckPWAdmin());
  p.modal(typePassword("Schule-B"));
  EXPECT_TRUE(klProg->CheckPWAdmin());
  // The new password is now remembered, so the total stays at three prompts.
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.count("modal"), 3);
}

TEST_F(Prog, CheckPWAdminAcceptsTheClearTextOfOlderFiles) {
  // A value that is not a hash is compared as clear text; the upper-case attempt shows the
  // comparison is case-sensitive.
  klProg->PWAdmin = "alt-und-klar";
  test::ScriptedPrompter p;
  p.modal(typePassword("ALT-UND-KLAR")).button(ui::mrOk);
  EXPECT_FALSE(klProg->CheckPWAdmin());
  p.modal(typePassword("alt-und-klar"));
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_TRUE(klProg->CheckPWAdmin());
  EXPECT_EQ(p.count("modal"), 2);
}

// ---- program password

TEST_F(Prog, CheckPWProg) {
  // Text of the refusal, which is shown as a plain message (kind "message") and not as a task
  // notice as with the administrator password.
  const QString refused = "Sie haben ein ungültiges Kennwort eingegeben\nund dürfen das Programm nicht verwenden.";
  {
    test::ScriptedPrompter p;  // nothing stored: no prompt
    EXPECT_TRUE(klProg->CheckPWProg());
    EXPECT_EQ(p.count(), 0);
  }
  // The field itself is not set here, so the check is expected to take the stored hash from the
  // [Kennwort] section of this file.
  writeFile(klProg->ProgIniFile(), "[Kennwort]\nPWProg=" + sys::hashPassword("Start!").toUtf8() + "\n");
  {
    test::ScriptedPrompter p;
    // Wrong case is refused and followed by the message.
    p.modal(typePassword("start!", "Programmkennwort")).button(ui::mrOk);
    EXPECT_FALSE(klProg->CheckPWProg());
    EXPECT_EQ(p.last().kind, "message");
    EXPECT_EQ(p.last().content, refused);
  }
  {
    // Each block has its own prompter, so last() refers only to that block's call.
    test::ScriptedPrompter p;
    p.modal(closePrompt).button(ui::mrOk);
    EXPECT_FALSE(klProg->CheckPWProg());
    EXPECT_EQ(p.last().content, refused);
  }
  {
    test::ScriptedPrompter p;
    p.modal(typePassword("Start!"));
    EXPECT_TRUE(klProg->CheckPWProg());
  }
}

TEST_F(Prog, PWSaveKeepsOnlyHashes) {
  klProg->PWAdmin = "klartext-alt";  // as an older data file had it
  klProg->PWProg = sys::hashPassword("Start!");
  const QString progHash = klProg->PWProg;
  // PWSave writes both values into the program ini file.
  klProg->PWSave();

  QFile f(klProg->ProgIniFile());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray ini = f.readAll();
  // The clear text must not appear anywhere in the file; on failure the file content is printed.
  EXPECT_FALSE(ini.contains("klartext")) << ini.constData();
  EXPECT_TRUE(ini.contains("[Kennwort]"));

  klProg->PWAdmin.clear();
  klProg->PWProg.clear();
  // After reloading, PWAdmin comes back as a hash that verifies the old clear text, so saving
  // hashed it.
  klProg->PWLoad();
  EXPECT_TRUE(sys::isPasswordHash(klProg->PWAdmin));
  EXPECT_TRUE(sys::verifyPassword("klartext-alt", klProg->PWAdmin));
  // A value that is already a hash is kept byte for byte and is not hashed again with a new salt.
  EXPECT_EQ(klProg->PWProg, progHash);

  klProg->PWAdmin.clear();  // no password stays no password
  klProg->PWSave();
  klProg->PWLoad();
  // An empty password reloads as an empty string, not as the hash of an empty string.
  EXPECT_EQ(klProg->PWAdmin, "");
  EXPECT_EQ(klProg->PWProg, progHash);
}

// ---- dialogs

TEST_F(Prog, PasswordPromptTexts) {
  test::ScriptedPrompter p;
  QString standard;
  // The lambda runs while the dialog is open and inspects its widgets by object name; it then
  // returns typePassword's result to close the dialog.
  p.modal([&](QDialog& d) {
    standard = child<QLabel>(d, "lbText")->text();
    EXPECT_EQ(child<QLineEdit>(d, "ePW")->echoMode(), QLineEdit::Password);
    return typePassword("x", "Dateikennwort")(d);
  });
  EXPECT_EQ(klProg->KLGetKennwort("Dateikennwort", ""), "x");
  // An empty second argument to KLGetKennwort gives the standard explanatory text.
  EXPECT_TRUE(standard.startsWith("Die gewünschte Funktion ist nur für Personen"));

  p.modal([](QDialog& d) {
    EXPECT_EQ(child<QLabel>(d, "lbText")->text(), "Bitte geben Sie das Kennwort der Formulardatei ein.");
    // Text is typed and then the dialog is rejected; the empty return shows that text is dropped
    // on cancel.
    child<QLineEdit>(d, "ePW")->setText("nicht bestätigt");
    return closePrompt(d);
  });
  EXPECT_EQ(klProg->KLGetKennwort("Dateikennwort", "Bitte geben Sie das Kennwort der Formulardatei ein."), "");
}

TEST_F(Prog, KennwortChangeSavesOnlyTwoEqualEntries) {
  test::ScriptedPrompter p;
  p.modal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "KLW-Programm");
    EXPECT_EQ(child<QLabel>(d, "lbTitle")->text(), "Administratorkennwort");
    EXPECT_EQ(child<QLabel>(d, "lbDataBase")->text(), "Schule.klwkd");
    auto* pw = child<QLineEdit>(d, "edPassword");
    auto* wdh = child<QLineEdit>(d, "edPasswordWDH");
    auto* save = child<QPushButton>(d, "btnSpeichern");
    EXPECT_EQ(pw->text(), "");
    EXPECT_FALSE(save->isEnabled());
    // Save is enabled only when both entries are non-empty and exactly equal. Case, a trailing
    // space and a missing last letter all disable it, while non-ASCII letters and inner spaces are
    // fine.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"", "", false},          {"neu", "", false},       {"", "neu", false},
        {"neu", "ne", false},     {"neu", "Neu", false},    {"neu ", "neu", false},
        {"neu", "neu", true},     {"Ä ß", "Ä ß", true},     {"neu", "neu2", false},
    };
    // Each pair is applied in turn, and the button state must follow after every setText.
    for (const auto& [a, b, enabled] : cases) {
      pw->setText(QString::fromUtf8(a));
      wdh->setText(QString::fromUtf8(b));
      EXPECT_EQ(save->isEnabled(), enabled) << a << " / " << b;
    }
    pw->setText("Neues-Kennwort");
    wdh->setText("Neues-Kennwort");
    save->click();
    return d.result();
  });
  // KennwortChange returns the new password in clear text.
  EXPECT_EQ(klProg->KennwortChange("Schule.klwkd", "Administratorkennwort"), "Neues-Kennwort");

  p.modal([](QDialog& d) {
    EXPECT_EQ(child<QLineEdit>(d, "edPassword")->text(), "");  // cleared on every opening
    child<QLineEdit>(d, "edPassword")->setText("a");
    child<QLineEdit>(d, "edPasswordWDH")->setText("a");
    // Cancel returns an empty string even though the two entries match.
    child<QPushButton>(d, "btnAbbrechen")->click();
    return d.result();
  });
  EXPECT_EQ(klProg->KennwortChange("Schule.klwkd", "Dateikennwort"), "");

  // However the window ends, entries that differ are no new password.
  p.modal([](QDialog& d) {
    child<QLineEdit>(d, "edPassword")->setText("a");
    child<QLineEdit>(d, "edPasswordWDH")->setText("b");
    // The dialog ends with mrOk without Save being clicked, so only the comparison of the entries
    // can reject the differing pair.
    return int(ui::mrOk);
  });
  EXPECT_EQ(klProg->KennwortChange("Schule.klwkd", "Dateikennwort"), "");
}

TEST_F(Prog, DatabasePasswordPromptNamesTheFile) {
  // The label must show only the file name of AFileName, without its folders.
  klProg->AFileName = dir.file("Daten/Klasse 7b.klwkd");
  test::ScriptedPrompter p;
  p.modal([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "KLW-Programm");
    EXPECT_EQ(child<QLabel>(d, "lbDataBase")->text(), "Datenbank: Klasse 7b.klwkd");
    child<QLineEdit>(d, "ePW")->setText("Schlüssel");
    child<QPushButton>(d, "btnOK")->click();
    return d.result();
  });
  EXPECT_EQ(klProg->GetDBPassword("Dateikennwort"), "Schlüssel");
}

TEST_F(Prog, AboutBoxMarksThePortableEdition) {
  // Both editions are checked; the version label gets " (P)" only in the portable one.
  for (const bool portable : {false, true}) {
    klProg->PPortableVersion = portable;
    test::ScriptedPrompter p;
    p.modal([&](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Infos zum Programm");
      EXPECT_EQ(child<QLabel>(d, "lbTitle")->text(), "KLW-Programm");
      const QString version = "Version " + klProg->PVersion + (portable ? " (P)" : "");
      EXPECT_EQ(child<QLabel>(d, "lbVersion")->text(), version);
      EXPECT_EQ(child<QLabel>(d, "lbCopyright")->text(), "(c) Quendel Software");
      child<QPushButton>(d, "btnOK")->click();
      return d.result();
    });
    klProg->ShowProgInfo("");
  }
}

// ---- notices, read-only state, wait box, data folder

TEST_F(Prog, ShowMeldung) {
  // The data folder appears in notice 201 with a trailing slash added.
  klProg->SetDataDir("/nirgends/Daten");
  const std::tuple<int, QString, QString> cases[] = {
      {130, "Dateneingabe gesperrt (Hinweis 130)",
       "<b>Die Datenbankdatei ist gerade von mehreren Benutzern gleichzeitig geöffnet.</b><br><br>Sie können alle "
       "Daten lesen, aber zur Zeit keine Daten eingeben oder ändern.<br><br>Brechen Sie den Speichervorgang "
       "zunächst ab und versuchen Sie es später erneut."},
      {201, "Datenordner kann nicht angelegt werden (Fehler 201)",
       "Der ausgewählte Datenordner \"/nirgends/Daten/\" kann nicht angelegt werden, da Sie keine Zugriffsrechte "
       "für diesen Ordner besitzen.<br><br>Wenden Sie sich an den Administrator oder installieren Sie das Programm "
       "neu und wählen Sie dabei im Installationsprogramm die Installationsart \"Standardinstallation auf "
       "Festplatte\"."},
      {510, "Kennwort ungültig",
       "Sie haben ein ungültiges Administratorkennwort eingegeben und dürfen die gewünschte Funktion nicht "
       "ausführen.<br><br>Bitte wenden Sie sich an den Administrator."},
  };
  // Each known number shows one task window with the program name as title and beeps once.
  for (const auto& [nr, instruction, content] : cases) {
    test::ScriptedPrompter p;
    p.button(ui::mrOk);
    ShowMeldung(nr);
    ASSERT_EQ(p.count("task"), 1) << nr;
    EXPECT_EQ(p.last().title, "KLW-Programm");
    EXPECT_EQ(p.last().instruction, instruction);
    EXPECT_EQ(p.last().content, content);
    EXPECT_EQ(p.beeps(), 1);
  }
  // Zero, unknown numbers and the negative of a known number show nothing and do not beep.
  for (const int nr : {0, 131, 500, -510}) {
    test::ScriptedPrompter p;
    ShowMeldung(nr);
    EXPECT_EQ(p.count(), 0) << nr;
    EXPECT_EQ(p.beeps(), 0) << nr;
  }
}

TEST_F(Prog, CheckReadOnly) {
  test::ScriptedPrompter p;
  // With ReadOnly false the result is false and nothing is shown.
  EXPECT_FALSE(klProg->CheckReadOnly(true));
  klProg->ReadOnly = true;
  // With ReadOnly true and a false argument the result is true but no notice appears; the argument
  // only decides whether the notice is shown.
  EXPECT_TRUE(klProg->CheckReadOnly(false));
  EXPECT_EQ(p.count(), 0);
  p.button(ui::mrOk);
  EXPECT_TRUE(klProg->CheckReadOnly(true));
  EXPECT_EQ(p.last().instruction, "Schreibschutz aktiv");
  EXPECT_EQ(p.last().content, "Sie haben keine Berechtigung zum Ändern der Daten.");
}

TEST_F(Prog, WaitBox) {
  test::ScriptedPrompter p;
  // Hiding or setting text with no box open changes nothing.
  klProg->HideWaitInfo();  // none shown: nothing happens
  klProg->WaitInfoSetText("ohne Fenster");
  EXPECT_EQ(p.waitShows(), 0);
  EXPECT_TRUE(p.waitTexts().isEmpty());

  // A second Show reuses the open box, so waitShows stays 1 while waitTexts records every text.
  klProg->ShowWaitInfo("Daten werden gelesen");
  klProg->ShowWaitInfo("Daten werden geschrieben");
  klProg->WaitInfoSetText("fast fertig");
  EXPECT_TRUE(p.waitShown());
  EXPECT_EQ(p.waitShows(), 1);  // one box, the text replaced
  EXPECT_EQ(p.waitTexts(), QStringList({"Daten werden gelesen", "Daten werden geschrieben", "fast fertig"}));
  klProg->HideWaitInfo();
  EXPECT_FALSE(p.waitShown());
  // Hiding twice is harmless.
  klProg->HideWaitInfo();
  EXPECT_FALSE(p.waitShown());
}

TEST_F(Prog, CheckDataDir) {
  test::ScriptedPrompter p;
  // CheckDataDir creates the folder when it is missing and returns true.
  klProg->SetDataDir(dir.file("Dokumente/KLW-Programm"));
  EXPECT_TRUE(klProg->CheckDataDir(true));
  EXPECT_TRUE(QFileInfo(dir.file("Dokumente/KLW-Programm")).isDir());

  // A folder below a regular file cannot be created.
  klProg->SetDataDir(writeFile(dir.file("eine Datei")) + "/Daten");  // below a file: cannot be created
  // A false argument fails silently; a true argument shows error 201.
  EXPECT_FALSE(klProg->CheckDataDir(false));
  EXPECT_EQ(p.count(), 0);
  p.button(ui::mrOk);
  EXPECT_FALSE(klProg->CheckDataDir(true));
  EXPECT_EQ(p.last().instruction, "Datenordner kann nicht angelegt werden (Fehler 201)");
}

// ---- start-up preparation

TEST_F(Prog, StartUpPreparesTheProgramObject) {
  EXPECT_EQ(klProg->PName, "KLW-Programm");
  EXPECT_FALSE(klProg->PVersion.isEmpty());
  EXPECT_EQ(klProg->RegKeyUser, "Software\\Quendel Software\\KLW-Programm");
  // The fixture builds the program from a file in the Programm folder; ProgDir is that folder with
  // a trailing slash, and the ini file is klw.ini inside it.
  EXPECT_EQ(klProg->ProgDir(), dir.file("Programm") + "/");
  EXPECT_EQ(klProg->ProgIniFile(), dir.file("Programm/klw.ini"));
  EXPECT_FALSE(klProg->PPortableVersion);
  EXPECT_EQ(klProg->BackupDir(), "");
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_FALSE(klProg->DBOpen);

  // The temporary folder is the user's alone.
  EXPECT_TRUE(klProg->TMPDir.startsWith(QDir::tempPath() + "/KLW-Programm")) << klProg->TMPDir.toStdString();
  const QFileInfo tmp(klProg->TMPDir);
  EXPECT_TRUE(tmp.isDir());
  EXPECT_FALSE(tmp.isSymLink());
  // No group or other permission bit may be set on it.
  EXPECT_EQ(tmp.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                 QFile::WriteOther | QFile::ExeOther),
            QFile::Permissions());

  // Portable only when the [SETUP] section has PV=1; other values, a missing key or another
  // section give false.
  const std::pair<QByteArray, bool> setups[] = {
      {"[SETUP]\nPV=1\n", true}, {"[SETUP]\nPV=0\n", false}, {"[SETUP]\nPV=2\n", false}, {"[SETUP]\n", false},
      {"[ANDERS]\nPV=1\n", false},
  };
  int n = 0;
  // Each setup gets its own folder (Programm1, Programm2 and so on), so the files cannot affect
  // each other.
  for (const auto& [content, portable] : setups) {
    const QString folder = dir.file(QString("Programm%1").arg(++n));
    writeFile(folder + "/setup.ini", content);
    EXPECT_EQ(TKLProg(folder + "/klw").CheckPPortableVersion(), portable) << content.constData();
  }
  // A folder without setup.ini gives false.
  EXPECT_FALSE(TKLProg(dir.file("ohne/klw")).CheckPPortableVersion());
}

TEST(KLProgRoutines, IfThenStr) {
  EXPECT_EQ(IfThenStr(true, "ja", "nein"), "ja");
  EXPECT_EQ(IfThenStr(false, "ja", "nein"), "nein");
}

// ---- window placement

namespace {

// The three outcomes a loaded window can have.
enum class Placed { AsStored, OnScreen, Maximised };

struct PlacementCase {
  const char* what;
  QRect stored;
  bool storedMaximised;
  bool minimisedBeforeLoad;
  Placed placed;
  QRect expected;  // AsStored: the window's geometry; OnScreen: the edges that must be 0 (x or y 0)
};

}  // namespace

TEST_F(Prog, WindowPlacementIsClampedOntoTheScreen) {
  // The full primary screen geometry; a maximised window must match it exactly.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const int w = screen.width(), h = screen.height();
  const QRect normal(30, 40, 400, 300);
  // Sizes below 50 in either direction, wider than the screen, or a window minimised before
  // loading all end maximised. Negative or off-screen positions are moved but keep their size, and
  // exactly the screen width is kept.
  const PlacementCase cases[] = {
      {"normal", normal, false, false, Placed::AsStored, normal},
      {"50 by 50", {30, 40, 50, 50}, false, false, Placed::AsStored, {30, 40, 50, 50}},
      {"exactly the screen's width", {0, 40, w, 300}, false, false, Placed::AsStored, {0, 40, w, 300}},
      {"stored maximised", normal, true, false, Placed::AsStored, normal},
      {"left edge negative", {-120, 40, 400, 300}, false, false, Placed::OnScreen, {0, 40, 400, 300}},
      {"top edge negative", {30, -80, 400, 300}, false, false, Placed::OnScreen, {}},
      {"both negative", {-5, -5, 400, 300}, false, false, Placed::OnScreen, {}},
      {"beyond the right edge", {w + 100, 40, 400, 300}, false, false, Placed::OnScreen, {}},
      {"beyond the bottom edge", {30, h + 100, 400, 300}, false, false, Placed::OnScreen, {}},
      {"narrower than 50", {30, 40, 49, 300}, false, false, Placed::Maximised, {}},
      {"lower than 50", {30, 40, 400, 20}, false, false, Placed::Maximised, {}},
      {"wider than the screen", {0, 40, w + 1, 300}, false, false, Placed::Maximised, {}},
      {"minimised", normal, false, true, Placed::Maximised, {}},
  };
  // The placement is found under the group Ansicht, with the widget's object name as the entry.
  const QString key = klProg->RegKeyUser + "\\Ansicht";
  for (const auto& c : cases) {
    {
      // The saving widget is destroyed in this inner scope, so only the stored value carries over
      // to the load.
      QWidget saved;
      saved.setObjectName("frmMain");
      saved.setGeometry(c.stored);
      if (c.storedMaximised) saved.setWindowState(Qt::WindowMaximized);
      SaveWindowPlacement(&saved, key);
    }
    QWidget loaded;
    loaded.setObjectName("frmMain");
    if (c.minimisedBeforeLoad) loaded.setWindowState(Qt::WindowMinimized);
    LoadWindowPlacement(&loaded, key);
    switch (c.placed) {
      case Placed::AsStored:
        EXPECT_EQ(loaded.geometry(), c.expected) << c.what;
        EXPECT_EQ(loaded.isMaximized(), c.storedMaximised) << c.what;
        break;
      case Placed::OnScreen:  // moved by the toolkit or by the clamp, but never resized
        EXPECT_TRUE(screen.contains(loaded.geometry())) << c.what;
        EXPECT_EQ(loaded.size(), c.stored.size()) << c.what;
        // The left-edge case pins the clamp result exactly: x becomes 0 and everything else stays.
        if (!c.expected.isNull()) {
          EXPECT_EQ(loaded.geometry(), c.expected) << c.what;
        }
        EXPECT_FALSE(loaded.isMaximized()) << c.what;
        break;
      case Placed::Maximised:
        EXPECT_TRUE(loaded.isMaximized()) << c.what;
        EXPECT_FALSE(loaded.isMinimized()) << c.what;
        EXPECT_EQ(loaded.geometry(), screen) << c.what;
        break;
    }
  }
  EXPECT_TRUE(userSettings()->contains("Ansicht/frmMain"));
}

TEST_F(Prog, WindowPlacementWithoutStoredValueOnlyClamps) {
  // Without any stored value, loading only clamps the current geometry.
  QWidget w;
  w.setObjectName("frmMain");
  w.setGeometry(20, 30, 400, 300);
  LoadWindowPlacement(&w, klProg->RegKeyUser + "\\Ansicht");
  EXPECT_EQ(w.geometry(), QRect(20, 30, 400, 300));
  w.setGeometry(-20, 30, 400, 300);
  LoadWindowPlacement(&w, klProg->RegKeyUser + "\\Ansicht");
  // x -20 becomes 0, while y and the size stay the same.
  EXPECT_EQ(w.geometry(), QRect(0, 30, 400, 300));
}

TEST_F(Prog, WindowPlacementIsNotKeptInThePortableEdition) {
  // In the portable edition nothing is saved, and loading neither applies a stored value nor
  // clamps.
  makePortable();
  const QString key = klProg->RegKeyUser + "\\Ansicht";
  QWidget w;
  w.setObjectName("frmMain");
  w.setGeometry(30, 40, 400, 300);
  SaveWindowPlacement(&w, key);
  EXPECT_FALSE(userSettings()->contains("Ansicht/frmMain"));

  // Even a stored placement that would be clamped is left alone.
  userSettings()->setValue("Ansicht/frmMain", QByteArray("kaputt"));
  w.setGeometry(-30, 40, 20, 300);
  LoadWindowPlacement(&w, key);
  // The geometry stays negative and narrower than 50, which proves nothing was clamped or
  // maximised.
  EXPECT_EQ(w.geometry(), QRect(-30, 40, 20, 300));
  EXPECT_FALSE(w.isMaximized());
}

// ---- desktop

namespace {

// An empty string on open failure lets the isEmpty checks also cover files that are missing.
QString fileText(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

}  // namespace

TEST_F(Prog, DesktopIconInAFreshHomeCarriesTheProgramsIcon) {
  // The test's home has user folders but no desktop folder yet.
  const QString desktop = dir.file("Schreibtisch");
  // user-dirs.dirs in the XDG config home names the desktop folder, which does not exist yet.
  writeFile(QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("user-dirs.dirs"),
            "XDG_DESKTOP_DIR=\"" + desktop.toUtf8() + "\"\nXDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\n");
  test::ScriptedPrompter p;
  p.button(ui::mrOk);  // the notice; no other question
  klProg->CreateDesktopIcon();
  // Exactly one window is shown, the notice.
  ASSERT_EQ(p.count(), 1);
  EXPECT_EQ(p.last().instruction, "Programmsymbol angelegt");
  const QString text = fileText(desktop + "/KLW-Programm.desktop");
  ASSERT_FALSE(text.isEmpty());
  const QString icon = klProg->ProgIconFile();
  ASSERT_FALSE(icon.isEmpty());
  // The Icon line names the program's icon file, which must hold SVG.
  EXPECT_TRUE(text.contains("\nIcon=" + icon + "\n")) << text.toStdString();
  EXPECT_TRUE(fileText(icon).contains("<svg"));
  for (const ui::Shown& s : p.shown()) EXPECT_FALSE(s.content.contains("shortcut")) << s.content.toStdString();
}

TEST_F(Prog, InstallFileExtRegistersNotendateiForTheProgram) {
  // The call registers the extension with a description and the program file, and must report
  // success.
  ASSERT_TRUE(klProg->InstallFileExt(".klwkd", "KLW-Programm", "Notendatei", klProg->ProgFile(), "\"%1\"", 0));
  const QString data = qEnvironmentVariable("XDG_DATA_HOME");
  // The MIME type name is built from the extension without its dot: ".klwkd" gives
  // application/x-klw-klwkd.
  const QString mime = fileText(data + "/mime/packages/klw-programm.xml");
  EXPECT_TRUE(mime.contains("<mime-type type=\"application/x-klw-klwkd\">")) << mime.toStdString();
  EXPECT_TRUE(mime.contains("<comment>Notendatei</comment>"));
  EXPECT_TRUE(mime.contains("<glob pattern=\"*.klwkd\"/>"));
  const QString app = fileText(data + "/applications/klw-programm.desktop");
  EXPECT_TRUE(app.contains("\nMimeType=application/x-klw-klwkd;\n")) << app.toStdString();
  // Either the exact Exec line or any line ending in the %f file placeholder is accepted.
  EXPECT_TRUE(app.contains("\nExec=\"" + klProg->ProgFile() + "\" %f\n") || app.contains(" %f\n"));
  EXPECT_TRUE(app.contains("\nComment=Notendatei\n"));
  EXPECT_EQ(sys::defaultApplication("application/x-klw-klwkd"), "klw-programm.desktop");

  // Another program's default for another type stays; a second call changes nothing.
  const QString list = QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath("mimeapps.list");
  // Another program's entries are prefilled and must survive the registration.
  writeFile(list, "[Default Applications]\ntext/plain=editor.desktop\n\n[Added Associations]\nimage/png=bild.desktop;\n");
  ASSERT_TRUE(klProg->InstallFileExt(".klwkd", "KLW-Programm", "Notendatei", klProg->ProgFile(), "\"%1\"", 0));
  EXPECT_EQ(sys::defaultApplication("text/plain"), "editor.desktop");
  EXPECT_EQ(sys::defaultApplication("application/x-klw-klwkd"), "klw-programm.desktop");
  const QString once = fileText(list);
  EXPECT_TRUE(once.contains("[Added Associations]\nimage/png=bild.desktop;\n"));
  // A further call leaves mimeapps.list byte for byte the same.
  ASSERT_TRUE(klProg->InstallFileExt(".klwkd", "KLW-Programm", "Notendatei", klProg->ProgFile(), "\"%1\"", 0));
  EXPECT_EQ(fileText(list), once);
  // An extension that looks like a path is refused.
  EXPECT_FALSE(klProg->InstallFileExt("../x", "", "", "", "", 0));
}
