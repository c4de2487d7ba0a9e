// The updates window and the online update against signed files on a local HTTP server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTimer>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>

#include "core/KLEinstellungen.h"
#include "core/KLNeustart.h"
#include "core/KLProg.h"
#include "exchange/KLUpdateInstall.h"
#include "exchange/KLUpdateNotiz.h"
#include "exchange/KLWebUpdate.h"
#include "exchange/fOnlineUpdate.h"
#include "exchange/fUpdates.h"
#include "platform/sys/Process.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UseLock.h"
#include "platform/sys/UserSettings.h"
#include "tests/support/TwoUsers.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PackedBytes.h"
#include "tests/support/SigningKey.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/ZipFiles.h"
#include "tests/texts/FormularFixture.h"
#include "texts/fWPTextBriefkopf.h"

namespace {

using test::child;

QByteArray kopfDatei(const QString& text) {
  wp::Document doc;
  QTextCursor(doc.body()).insertText(text);
  test::TempDir tmp;
  const QString file = tmp.file("kopf.stv");
  EXPECT_TRUE(wp::saveFile(doc, file));
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A word-processor form in the program's own format, and a report template: what an archive's .vxz
// and .fr3 members hold.
QByteArray vxz(const QString& text) { return kopfDatei(text); }
const QByteArray kFr3 = "<report name=\"Liste\"><page/></report>";

class Updates : public test::FormularFixture {
 protected:
  void SetUp() override {
    FormularFixture::SetUp();
    if (HasFatalFailure()) return;
    server = test::LocalServer::http(root.path());
    ASSERT_TRUE(server);
    const auto s = sys::userSettings(klProg->RegKeyUser + "\\Update");
    s->setValue("UpdateServer", server->httpUrl());
    s->setValue("DownloadServer", server->httpUrl());
    s->setValue("FormularServer", server->httpUrl() + "/erster");
    s->setValue("SupportMail", "hilfe@example.org");
  }

  // A file on the server, signed unless told otherwise.
  QString put(const QString& path, const QByteArray& data, bool sign = true) {
    const QString file = root.file(path);
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    if (sign) key.signFile(file);
    return file;
  }
  QString putZip(const QString& path, const test::ZipEntries& entries, const QByteArray& password = {}) {
    test::TempDir tmp;
    EXPECT_TRUE(test::writeZip(tmp.file("a.zip"), entries, password));
    QFile f(tmp.file("a.zip"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return put(path, f.readAll());
  }

  // Runs the window: AAnswers queues the answers of what pressing the buttons shows, AWork presses them.
  void runWindow(const std::function<void(TfrmUpdates&)>& AWork, const std::function<void()>& AAnswers = {}) {
    prompter.modal([&](QDialog& d) {
      if (AAnswers) AAnswers();
      AWork(static_cast<TfrmUpdates&>(d));
      return int(QDialog::Accepted);
    });
    TfrmUpdates frm;
    frm.execute(QString());
  }
  void downloadNr(const QString& nr, const std::function<void()>& AAnswers) {
    runWindow(
        [&](TfrmUpdates& f) {
          f.eFormularNr->setText(nr);
          EXPECT_TRUE(f.btFormularNrDownload->isEnabled());
          f.btFormularNrDownload->click();
        },
        AAnswers);
  }
  // Answers the properties dialog of one new form (what was stored is said once, at the end).
  void expectNewForm() { prompter.modal(test::properties()); }
  int taskDialogs(const QString& instruction) const {
    int n = 0;
    for (const ui::Shown& s : prompter.shown()) n += s.kind == "task" && s.instruction == instruction;
    return n;
  }
  // The last message is a warning with this instruction and exactly this content.
  void expectWarning(const QString& instruction, const QString& content) const {
    const ui::Shown& s = prompter.last();
    EXPECT_EQ(s.instruction, instruction);
    EXPECT_EQ(s.icon, ui::Icon::Warning);
    EXPECT_EQ(s.content, content) << s.content.toStdString();
  }

  test::TempDir root;
  test::TrustedSigningKey key;
  std::unique_ptr<test::LocalServer> server;
};

TEST_F(Updates, OnlyTheSecondArchiveExistsAndItsOneHeadIsInstalled) {
  putZip("formulare/vx5/VX5_12.klz", {{"Formulare/Zeugnis_NI_GS_Halbjahr.vxz", vxz("Halbjahr")},
                                      {"Zeugnisliste.fr3", kFr3},
                                      {"Zeugniskopf.stv", kopfDatei("Grundschule am See")},
                                      {"liesmich.txt", "nicht importieren"}});
  downloadNr(" 12 ", [&] {
    expectNewForm();
    expectNewForm();
    prompter.button(ui::mrOk);
  });
  // The typed number without its blanks names the archive and the category.
  EXPECT_EQ(forms(), (QStringList{"Zeugnis_NI_GS_Halbjahr|Zeugnis S-12|VXZ|NI|GS", "Zeugnisliste|Zeugnis S-12|FR3||"}));
  EXPECT_EQ(content("Zeugnis_NI_GS_Halbjahr"), vxz("Halbjahr"));
  EXPECT_EQ(taskDialogs("Formulardownload ausgeführt"), 1);
  EXPECT_EQ(prompter.last().content,
            "<B>Formularsammlung 12</B><BR><BR>Neu in der Formularsammlung: <B>Zeugnis_NI_GS_Halbjahr</B>, "
            "<B>Zeugnisliste</B><BR><BR>Der Zeugniskopf wurde geändert.");
  EXPECT_EQ(taskDialogs("Fehler beim Download"), 0);
  wp::Document kopf;
  ASSERT_TRUE(wp::loadAny(kopf, klOptions->ReadDBBLB("ZEUGNISKOPF-WPT", "Standardkopf", "").toUtf8()));
  EXPECT_TRUE(kopf.body()->toPlainText().contains("Grundschule am See"));
  EXPECT_EQ(klOptions->ReadDBBLB("BRIEFKOPF-WPT", "Standardkopf", "-"), "-");
}

TEST_F(Updates, FirstArchiveWithOnlyTheLetterHead) {
  putZip("erster/formulare/vx/VX_Formulare_7.zip", {{"Briefkopf.stv", kopfDatei("Briefkopf der Schule")}});
  downloadNr("7", [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(taskDialogs("Formulardownload ausgeführt"), 1);
  // Only the head changed: no word of forms added.
  EXPECT_EQ(prompter.last().content, "<B>Formularsammlung 7</B><BR><BR>Der Briefkopf wurde geändert.");
  EXPECT_TRUE(klOptions->ReadDBBLB("BRIEFKOPF-WPT", "Standardkopf", "").contains("Briefkopf der Schule"));
  EXPECT_EQ(klOptions->ReadDBBLB("ZEUGNISKOPF-WPT", "Standardkopf", "-"), "-");
}

TEST_F(Updates, HeadEditorShowsTheDownloadedHead) {
  putZip("erster/formulare/vx/VX_Formulare_7.zip", {{"Briefkopf.stv", kopfDatei("Briefkopf der Schule")}});
  prompter.modal([&](QDialog& d) {
    auto& editor = static_cast<TfrmWPTextBriefkopf&>(d);
    EXPECT_TRUE(editor.btDownload->isEnabled());
    prompter.modal([&](QDialog& u) {
      // The exchange layer's download window, which the editor reaches through DownloadFenster.
      EXPECT_STREQ(u.metaObject()->className(), "TfrmUpdates");
      prompter.button(ui::mrOk);
      auto& f = static_cast<TfrmUpdates&>(u);
      f.eFormularNr->setText("7");
      f.btFormularNrDownload->click();
      return int(QDialog::Accepted);
    });
    editor.btDownload->click();
    EXPECT_TRUE(editor.Dokument().body()->toPlainText().contains("Briefkopf der Schule"));
    return int(QDialog::Rejected);
  });
  TfrmWPTextBriefkopf editor;
  editor.execute("BRIEFKOPF-WPT");
}

TEST_F(Updates, FailedArchivesAreReportedAndImportNothing) {
  // Neither archive: one error dialog, after the second try.
  downloadNr("99", [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(taskDialogs("Fehler beim Download"), 1);
  EXPECT_TRUE(prompter.last().content.contains("<B>Formularsammlung 99</B>"));
  EXPECT_TRUE(prompter.last().content.contains("wenden Sie sich an hilfe@example.org"));
  EXPECT_FALSE(prompter.last().content.contains("Quendel")) << prompter.last().content.toStdString();

  struct Case {
    const char* nr;
    const char* grund;
  };
  // A tampered first archive is not followed by the second one.
  putZip("erster/formulare/vx/VX_Formulare_1.zip", {{"Zeugnis.vxz", vxz("a")}});
  put("erster/formulare/vx/VX_Formulare_1.zip", "verändert", false);
  putZip("formulare/vx5/VX5_1.klz", {{"Zeugnis.vxz", vxz("a")}});
  put("erster/formulare/vx/VX_Formulare_2.zip", "kein zip");
  putZip("erster/formulare/vx/VX_Formulare_3.zip", {{"liesmich.txt", "nur Text"}});
  putZip("erster/formulare/vx/VX_Formulare_4.zip", {{"../Zeugnis.vxz", vxz("a")}}, "richtig");
  // A form larger than any (an archive that unzip finds sound), and directory entries sharing one entry.
  put("erster/formulare/vx/VX_Formulare_5.zip", test::zipSharingOneEntry({"Zeugnis.vxz"}, (256 << 20) + 1));
  put("erster/formulare/vx/VX_Formulare_6.zip", test::zipSharingOneEntry({"A.vxz", "B.vxz", "C.vxz"}, 1 << 20));
  for (const Case& c : {Case{"1", "nicht gültig signiert"}, Case{"2", "beschädigt"}, Case{"3", "keine Formulare"},
                        Case{"4", "Kennwort"}, Case{"5", "enthält mit „Zeugnis.vxz“ eine Datei, die größer ist als erlaubt (je Datei höchstens 256 MB, alle Dateien "
                                                  "des Archivs zusammen höchstens 512 MB entpackt)"},
                        Case{"6", "beschädigt"}}) {
    downloadNr(c.nr, [&] {
      if (QString(c.nr) == "4") prompter.modal(test::typePassword("falsch", "Dateikennwort"));
      prompter.button(ui::mrOk);
    });
    EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(c.grund))) << c.nr << ": " << prompter.last().content.toStdString();
    EXPECT_EQ(prompter.last().instruction, "Fehler beim Download") << c.nr;
  }
  // A damaged archive names itself, its server and whom to tell.
  downloadNr("2", [&] { prompter.button(ui::mrOk); });
  EXPECT_TRUE(prompter.last().content.contains(
      QString("Die heruntergeladene Formularsammlung „VX_Formulare_2.zip“ vom Server 127.0.0.1:%1 ist beschädigt")
          .arg(server->port())))
      << prompter.last().content.toStdString();
  EXPECT_TRUE(prompter.last().content.endsWith("Bitte wenden Sie sich an hilfe@example.org"));
  EXPECT_EQ(taskDialogs("Formulardownload ausgeführt"), 0);
  EXPECT_TRUE(forms().isEmpty());

  // The right password, and the entry's folder part is dropped.
  downloadNr("4", [&] {
    prompter.modal(test::typePassword("richtig"));
    expectNewForm();
    prompter.button(ui::mrOk);
  });
  EXPECT_EQ(taskDialogs("Formulardownload ausgeführt"), 1);
  EXPECT_EQ(forms().size(), 1);
  EXPECT_FALSE(QFile::exists(QDir(klProg->TMPDir).filePath("Zeugnis.vxz")));
}

TEST_F(Updates, SampleCollection) {
  // No archive on the server.
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_TRUE(prompter.last().content.startsWith("Formularsammlung konnte nicht heruntergeladen werden.\n\nDer Server "));
  EXPECT_TRUE(prompter.last().content.contains("hat die Datei „KDQ_Formulare.zip“ nicht (HTTP 404)."));

  // An archive without the collection file.
  putZip("formulare/kdq/KDQ_Formulare.zip", {{"anderes.db", "x"}});
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.last().instruction, "Formulardownload nicht möglich");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL'"), 0);

  // The program's own sample collection, downloaded.
  test::TempDir tmp;
  ASSERT_TRUE(MusterformulareSchreiben(tmp.file("KDQ_Formulare.db")));
  QFile db(tmp.file("KDQ_Formulare.db"));
  ASSERT_TRUE(db.open(QIODevice::ReadOnly));
  putZip("formulare/kdq/KDQ_Formulare.zip", {{"KDQ_Formulare.db", db.readAll()}});
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.last().instruction, "Formularsammlung aktualisiert");
  // Every sample form passes the content check.
  EXPECT_EQ(prompter.last().icon, ui::Icon::Information);
  EXPECT_FALSE(prompter.last().content.contains("Nicht übernommen")) << prompter.last().content.toStdString();
  EXPECT_GT(count("SELECT COUNT(*) FROM Formulare"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND "
                  "VS='Formular Download gestartet'"),
            1);
}

// A downloaded collection is data from outside: forms whose content is not of their type are left out by
// name with the reason, the others are stored.
TEST_F(Updates, SampleCollectionLeavesOutFormsThatAreNotOfTheirType) {
  addForm("Zeugnis_Gut", "Zeugnis", "VXZ", "NI", "GS", vxz("gut"));
  addForm("Liste", "Listen", "FR3", "", "", kFr3);
  addForm("Hinweis", "Listen", "TXT", "", "", "Nur Text");
  addForm("skript", "Zeugnis", "VXZ", "", "", "#!/bin/sh\necho gelaufen > /tmp/klw-gelaufen\n");
  addForm("programm", "Listen", "FR3", "", "", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16));
  addForm("binaer", "Listen", "TXT", "", "", QByteArray("MZ\0\0", 4));
  addForm("fremd", "Listen", "EXE", "", "", "MZ");
  test::TempDir tmp;
  ASSERT_EQ(klFormularsammlung->ExportSQLite(tmp.file("KDQ_Formulare.db")), 7);
  exec("DELETE FROM Formulare");
  addForm("Liste", "Eigene Listen", "FR3", "", "", "<report name=\"alt\"/>");
  QFile db(tmp.file("KDQ_Formulare.db"));
  ASSERT_TRUE(db.open(QIODevice::ReadOnly));
  putZip("formulare/kdq/KDQ_Formulare.zip", {{"KDQ_Formulare.db", db.readAll()}});

  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  expectWarning("Formularsammlung aktualisiert",
                "Neu in der Formularsammlung: <B>Hinweis</B>, <B>Zeugnis_Gut</B><BR><BR>Ersetzt: <B>Liste</B><BR><BR>"
                "Nicht übernommen:<BR>"
                "Das Formular &quot;binaer&quot; ist kein TXT-Formular und wurde nicht übernommen.<BR>"
                "Das Formular &quot;fremd&quot; hat den Typ &quot;EXE&quot;; Formulare dieses Programms sind vom Typ "
                "FR3, VXZ, STV, STT, KLWDOC oder TXT. Es wurde nicht übernommen.<BR>"
                "Das Formular &quot;programm&quot; ist keine Berichtsvorlage (FR3) und wurde nicht übernommen.<BR>"
                "Das Formular &quot;skript&quot; ist kein VXZ-Formular und wurde nicht übernommen.");
  EXPECT_EQ(forms(), QStringList({"Hinweis|Listen|TXT||", "Liste|Listen|FR3||", "Zeugnis_Gut|Zeugnis|VXZ|NI|GS"}));
  EXPECT_EQ(content("Liste"), kFr3);
  EXPECT_FALSE(QFile::exists("/tmp/klw-gelaufen"));

  // Only refused forms: nothing stored, and said so.
  exec("DELETE FROM Formulare");
  addForm("skript", "Zeugnis", "VXZ", "", "", "#!/bin/sh\n");
  ASSERT_EQ(klFormularsammlung->ExportSQLite(tmp.file("nur.db")), 1);
  exec("DELETE FROM Formulare");
  QFile nur(tmp.file("nur.db"));
  ASSERT_TRUE(nur.open(QIODevice::ReadOnly));
  putZip("formulare/kdq/KDQ_Formulare.zip", {{"KDQ_Formulare.db", nur.readAll()}});
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.last().instruction, "Keine Formulare übernommen");
  EXPECT_TRUE(prompter.last().content.contains("Das Formular &quot;skript&quot; ist kein VXZ-Formular"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 0);
}

// A school signs its own forms with scripts/sign-download. The program trusts that key from the
// administrator's key folder, never from the user's settings.
TEST_F(Updates, FormsSignedWithTheSchoolsOwnKeyInstallFromTheAdministratorsFolderOnly) {
  test::TempDir werkstatt;
  const QString script = QStringLiteral(KLW_TEST_DATA_DIR "/../../scripts/sign-download");
  const auto signDownload = [&](const QStringList& args) {
    QProcess p;
    p.setWorkingDirectory(werkstatt.path());
    p.start(QStringLiteral("/bin/sh"), QStringList{script} + args);
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  };
  signDownload({"new-key", "schule"});
  test::TempDir tmp;
  ASSERT_TRUE(MusterformulareSchreiben(tmp.file("KDQ_Formulare.db")));
  QFile db(tmp.file("KDQ_Formulare.db"));
  ASSERT_TRUE(db.open(QIODevice::ReadOnly));
  ASSERT_TRUE(test::writeZip(tmp.file("a.zip"), {{"KDQ_Formulare.db", db.readAll()}}));
  QFile zip(tmp.file("a.zip"));
  ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
  const QString archiv = put("formulare/kdq/KDQ_Formulare.zip", zip.readAll(), false);
  signDownload({"sign", werkstatt.file("schule.key"), archiv});
  QFile pem(werkstatt.file("schule.pem"));
  ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
  const QByteArray schluessel = pem.readAll();

  // The key where a user can put it.
  const auto s = sys::userSettings(klProg->RegKeyUser + "\\Update");
  for (const char* name : {"Signaturschluessel", "PublicKey", "SigningKey", "TrustedKey"}) s->setValue(name, schluessel);
  s->sync();
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_TRUE(prompter.last().content.contains("nicht gültig signiert")) << prompter.last().content.toStdString();
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 0);

  // The key in the administrator's folder.
  test::TempDir ordner;
  QFile::setPermissions(ordner.path(), QFile::Permissions(0x7755));
  ASSERT_TRUE(QFile::copy(werkstatt.file("schule.pem"), ordner.file("schule.pem")));
  net::TrustedKeyFolderOverride maschine(ordner.path(), uint(::getuid()));
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.last().instruction, "Formularsammlung aktualisiert") << prompter.last().content.toStdString();
  EXPECT_GT(count("SELECT COUNT(*) FROM Formulare"), 0);
}

// A broken connection, an unreachable server and a missing file each say so; only a missing file asks
// to check the form number.
TEST_F(Updates, FailedDownloadsSayWhatHappened) {
  struct Case {
    const char* name;
    QString formularServer;
    QString downloadServer;
    QStringList texts;
    bool formularNr;
  };
  const QString da = server->httpUrl();
  const QString abbruch = da + "/abbruch";
  const QString niemand = "http://127.0.0.1:1";
  const std::vector<Case> cases{
      {"Verbindung abgebrochen", abbruch, abbruch, {"während des Downloads von „VX5_5.klz“ abgebrochen"}, false},
      {"Server nicht erreicht", niemand, niemand, {"Der Server 127.0.0.1:1 war nicht zu erreichen"}, false},
      {"Datei fehlt", da, da,
       {"gibt es auf dem Server nicht", "hat die Datei „VX5_5.klz“ nicht (HTTP 404)",
        QString("Gesucht wurde: „VX_Formulare_5.zip“ auf 127.0.0.1:%1 und „VX5_5.klz“ auf 127.0.0.1:%1.").arg(server->port())},
       true},
      {"erster Server abgebrochen, zweiter ohne Datei", abbruch, da,
       {"„VX_Formulare_5.zip“ abgebrochen", "„VX5_5.klz“ nicht (HTTP 404)"}, false},
  };
  const auto settings = sys::userSettings(klProg->RegKeyUser + "\\Update");
  for (const Case& c : cases) {
    settings->setValue("FormularServer", c.formularServer);
    settings->setValue("DownloadServer", c.downloadServer);
    settings->sync();
    downloadNr("5", [&] { prompter.button(ui::mrOk); });
    const QString shown = prompter.last().content;
    EXPECT_EQ(prompter.last().instruction, "Fehler beim Download") << c.name;
    for (const QString& t : c.texts) EXPECT_TRUE(shown.contains(t)) << c.name << ": " << shown.toStdString();
    EXPECT_EQ(shown.contains("Formular-Nr."), c.formularNr) << c.name << ": " << shown.toStdString();
    // Each sentence once, also when both servers failed alike.
    for (const QString& t : c.texts) EXPECT_EQ(shown.count(t), 1) << c.name << ": " << shown.toStdString();
  }

  // The sample collection and the program update likewise.
  settings->setValue("DownloadServer", abbruch);
  settings->setValue("UpdateServer", niemand);
  settings->sync();
  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_TRUE(prompter.last().content.contains("während des Downloads von „KDQ_Formulare.zip“ abgebrochen"))
      << prompter.last().content.toStdString();
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  EXPECT_TRUE(w.lbStatus->text().startsWith("Konnte den Updateserver nicht erreichen\nDer Server 127.0.0.1:1"))
      << w.lbStatus->text().toStdString();
  // The file bar stopped: no busy bar moves on after the failure.
  EXPECT_GT(w.pbDatei->maximum(), 0);
  EXPECT_EQ(w.pbDatei->value(), 0);
  settings->setValue("UpdateServer", abbruch);
  settings->sync();
  TfrmOnlineUpdate w2(TKLUpdateServer::Load());
  w2.btStart->click();
  EXPECT_TRUE(w2.lbStatus->text().startsWith("Fehler beim Download des Updates\nDie Verbindung zum Server"))
      << w2.lbStatus->text().toStdString();
}

// With a district's own server the window does not send the user to the maker's web site.
TEST_F(Updates, WithItsOwnServerTheMakersWebSiteIsNotOffered) {
  runWindow([](TfrmUpdates& f) {
    EXPECT_FALSE(f.mmInfo->toPlainText().contains("Internetseite")) << f.mmInfo->toPlainText().toStdString();
    EXPECT_TRUE(f.mmInfo->toPlainText().endsWith("Ist kein Online-Update möglich, wenden Sie sich an hilfe@example.org."));
  });
  const auto s = sys::userSettings(klProg->RegKeyUser + "\\Update");
  for (const char* key : {"UpdateServer", "DownloadServer", "FormularServer", "SupportMail"}) s->remove(key);
  s->sync();
  runWindow([](TfrmUpdates& f) {
    EXPECT_TRUE(f.mmInfo->toPlainText().contains("laden Sie die aktuelle Version von unserer Internetseite herunter"));
  });
}

// A download stopped with the cancel button says that it was cancelled, in each of the three places.
TEST_F(Updates, CancelledDownloadsSaySo) {
  putZip("formulare/kdq/KDQ_Formulare.zip", {{"KDQ_Formulare.db", "x"}});
  putZip("erster/formulare/vx/VX_Formulare_3.zip", {{"Zeugnis.vxz", vxz("a")}});
  // Pressed while the download runs: the progress lets the window take it.
  const auto abbrechen = [](QPushButton* AButton) { QTimer::singleShot(0, AButton, [AButton] { AButton->click(); }); };
  runWindow(
      [&](TfrmUpdates& f) {
        abbrechen(f.btAbbrechen);
        f.btFormularDownload->click();
        EXPECT_FALSE(f.pbDownload->isVisible());
      },
      [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.last().content, "Der Download wurde abgebrochen; es wurde nichts installiert.");
  runWindow(
      [&](TfrmUpdates& f) {
        f.eFormularNr->setText("3");
        abbrechen(f.btAbbrechen);
        f.btFormularNrDownload->click();
      },
      [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(prompter.last().instruction, "Download abgebrochen");
  EXPECT_TRUE(prompter.last().content.endsWith("Der Download wurde abgebrochen; es wurde nichts installiert."));
  EXPECT_TRUE(forms().isEmpty());
}

// A machine-wide configuration in the system's XDG folder serves every user; a user's own key wins.
TEST_F(Updates, MachineWideConfigurationServesEveryUser) {
  // Each test program's own machine-wide folder (set by its main).
  const QDir system(qEnvironmentVariable("XDG_CONFIG_DIRS"));
  const QString user = klProg->RegKeyUser + "\\Update";
  const QStringList keys{"UpdateServer", "DownloadServer", "FormularServer", "NeuerungenURL", "SupportMail"};
  for (const QString& k : keys) sys::userSettings(user)->remove(k);
  const QStringList parts = klProg->RegKeyUser.split('\\');
  const QString conf = system.filePath(parts.at(1) + "/" + parts.at(2) + ".conf");
  ProgramFixture::writeFile(conf,
                            "[Update]\nUpdateServer=http://bezirk.lan\nDownloadServer=http://bezirk.lan/\n"
                            "FormularServer=http://formulare.bezirk.lan\nNeuerungenURL=http://bezirk.lan/neu.html\n"
                            "SupportMail=schul-it@bezirk.example\n");
  TKLUpdateServer s = TKLUpdateServer::Load();
  EXPECT_EQ(s.UpdateServer, "http://bezirk.lan");
  EXPECT_EQ(s.DownloadServer, "http://bezirk.lan");
  EXPECT_EQ(s.FormularServer, "http://formulare.bezirk.lan");
  EXPECT_EQ(s.NeuerungenURL, "http://bezirk.lan/neu.html");
  EXPECT_EQ(s.Kontakt(), "schul-it@bezirk.example");
  sys::userSettings(user)->setValue("FormularServer", "http://eigener.example");
  EXPECT_EQ(TKLUpdateServer::Load().FormularServer, "http://eigener.example");
  QFile::remove(conf);
}

// "Neuerungen" opens the configured page, and says so when no browser can.
TEST_F(Updates, NeuerungenOpensTheConfiguredPageOrSaysWhyNot) {
  sys::userSettings(klProg->RegKeyUser + "\\Update")->setValue("NeuerungenURL", "http://intranet.bezirk.example/neu");
  {
    test::FakeOpener opener;
    runWindow([](TfrmUpdates& f) { f.btNeuerungen->click(); });
    EXPECT_EQ(opener.opened(), QStringList{"http://intranet.bezirk.example/neu"});
  }
  test::FakeOpener keinBrowser(3);
  runWindow([](TfrmUpdates& f) { f.btNeuerungen->click(); }, [&] { prompter.button(ui::mrOk); });
  EXPECT_TRUE(prompter.last().content.startsWith(
      "Die Internetseite „http://intranet.bezirk.example/neu“ kann nicht geöffnet werden: Auf diesem Rechner ist kein "
      "Webbrowser eingerichtet."))
      << prompter.last().content.toStdString();
}

TEST_F(Updates, WithoutAnOpenFileOnlyTheProgramUpdateIsOffered) {
  klProg->DBOpen = false;
  runWindow([](TfrmUpdates& f) {
    EXPECT_FALSE(f.btFormularDownload->isEnabled());
    EXPECT_TRUE(f.eFormularNr->isHidden());
    EXPECT_TRUE(f.btFormularNrDownload->isHidden());
    EXPECT_FALSE(f.lbHinweisFormularDownload->isHidden());
    EXPECT_TRUE(f.btProgrammUpdate->isEnabled());
    EXPECT_TRUE(f.lbAktuelleVersion->text().startsWith("Installierte Version:    "));
  });
  klProg->DBOpen = true;
  runWindow([](TfrmUpdates& f) {
    EXPECT_TRUE(f.btFormularDownload->isEnabled());
    EXPECT_FALSE(f.eFormularNr->isHidden());
    EXPECT_TRUE(f.lbHinweisFormularDownload->isHidden());
    EXPECT_FALSE(f.btFormularNrDownload->isEnabled());
  });
}

// The explanation was a box of five lines over a text of nine.
TEST_F(Updates, TheExplanationIsReadWithoutScrolling) {
  runWindow([](TfrmUpdates& f) {
    f.show();
    QApplication::processEvents();
    EXPECT_EQ(f.mmInfo->verticalScrollBar()->maximum(), 0);
    f.hide();
  });
}

// The closing message says what was stored, replaced and left out, by name; a file that is not a form
// of its type (a script named .vxz, a program named .fr3) is refused by name and stores nothing.
TEST_F(Updates, ClosingMessageNamesWhatWasStoredReplacedAndLeftOut) {
  addForm("Zeugnis_Alt", "Zeugnis", "VXZ", "", "", "alter Stand");
  addForm("Zeugnis_Ersetzt", "Zeugnis", "VXZ", "", "", "alter Stand");
  putZip("erster/formulare/vx/VX_Formulare_3.zip",
         {{"Zeugnis_Alt.vxz", vxz("neu")},
          {"Zeugnis_Ersetzt.vxz", vxz("neu")},
          {"Zeugnis_Abgebrochen.vxz", vxz("neu")},
          {"Zeugnis_Neu.vxz", vxz("neu")},
          {"skript.vxz", "#!/bin/sh\necho gelaufen > /tmp/klw-gelaufen\n"},
          {"programm.fr3", QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0", 16)}});
  downloadNr("3", [&] {
    prompter.enter();  // Zeugnis_Alt: "Nein", the default, keeps the stored one
    prompter.button(ui::mrYes);  // Zeugnis_Ersetzt
    prompter.modal([](QDialog&) { return int(QDialog::Rejected); });  // Zeugnis_Abgebrochen
    expectNewForm();  // Zeugnis_Neu
    prompter.button(ui::mrOk);
  });
  expectWarning("Formulardownload ausgeführt",
                "<B>Formularsammlung 3</B><BR><BR>Neu in der Formularsammlung: <B>Zeugnis_Neu</B><BR><BR>"
                "Ersetzt: <B>Zeugnis_Ersetzt</B><BR><BR>Nicht übernommen:<BR>"
                "<B>Zeugnis_Alt</B>: das gespeicherte Formular wurde behalten<BR>"
                "<B>Zeugnis_Abgebrochen</B>: Formulareigenschaften abgebrochen<BR>"
                "Die Datei &quot;skript.vxz&quot; ist kein VXZ-Formular und wurde nicht eingelesen.<BR>"
                "Die Datei &quot;programm.fr3&quot; ist keine Berichtsvorlage (FR3) und wurde nicht eingelesen.");
  // One summary: no box of its own for each form stored or replaced before it.
  EXPECT_FALSE(prompter.anyContains("neu eingefügt"));
  EXPECT_FALSE(prompter.anyContains("Formularupdate"));
  EXPECT_EQ(forms().size(), 3);
  EXPECT_EQ(content("Zeugnis_Alt"), "alter Stand");
  EXPECT_EQ(content("Zeugnis_Ersetzt"), vxz("neu"));
  EXPECT_FALSE(QFile::exists("/tmp/klw-gelaufen"));

  // Nothing stored: said so, not "heruntergeladen und eingefügt".
  putZip("erster/formulare/vx/VX_Formulare_4.zip", {{"Zeugnis_Alt.vxz", vxz("neu")}, {"skript.vxz", "#!/bin/sh\n"}});
  downloadNr("4", [&] {
    prompter.enter();
    prompter.button(ui::mrOk);
  });
  EXPECT_EQ(prompter.last().instruction, "Keine Formulare übernommen");
  EXPECT_TRUE(prompter.last().content.contains("Es wurde nichts in die Formularsammlung übernommen."));
  EXPECT_EQ(taskDialogs("Formulardownload ausgeführt"), 1);
}

// An oversized first archive is refused and that is all that is said: no second try, no contact.
TEST_F(Updates, OversizedArchiveIsRefusedAlone) {
  const QString riesig = put("erster/formulare/vx/VX_Formulare_8.zip", "", false);
  ASSERT_TRUE(QFile(riesig).resize((qint64(1) << 30) + 1));  // sparse: costs no disk
  downloadNr("8", [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(taskDialogs("Fehler beim Download"), 1);
  const QString shown = prompter.last().content;
  EXPECT_TRUE(shown.contains("VX_Formulare_8.zip")) << shown.toStdString();
  for (const char* nicht : {"VX5_8.klz", "404", "Bleibt der Fehler", "wenden Sie sich"})
    EXPECT_FALSE(shown.contains(nicht)) << nicht << ": " << shown.toStdString();
}

// A temporary disk that takes the downloaded archive but not what it unpacks to: nothing is installed,
// and the disk is named rather than an archive said to hold no forms.
TEST_F(Updates, AnArchiveTheTemporaryDiskCannotUnpackInstallsNothingAndSaysSo) {
  test::SmallDisk disk(256 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no small disk can be mounted here";
  // Both archives pack to a few KB and unpack to more than the disk holds.
  putZip("erster/formulare/vx/VX_Formulare_9.zip",
         {{"Briefkopf.stv", kopfDatei("Briefkopf der Schule")}, {"Zeugnis_Gross.vxz", vxz(QString(400000, 'x'))}});
  putZip("formulare/kdq/KDQ_Formulare.zip", {{"KDQ_Formulare.db", QByteArray(400000, 'x')}});
  const QString tmpDir = klProg->TMPDir;
  klProg->TMPDir = disk.path();
  downloadNr("9", [&] { prompter.button(ui::mrOk); });
  EXPECT_EQ(taskDialogs("Fehler beim Download"), 1);
  QString shown = prompter.last().content;
  EXPECT_TRUE(shown.contains("„VX_Formulare_9.zip“ konnte nicht entpackt werden; es wurde nichts installiert."))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(disk.path())) << shown.toStdString();
  EXPECT_TRUE(forms().isEmpty());
  EXPECT_EQ(klOptions->ReadDBBLB("BRIEFKOPF-WPT", "Standardkopf", "-"), "-");

  runWindow([](TfrmUpdates& f) { f.btFormularDownload->click(); }, [&] { prompter.button(ui::mrOk); });
  shown = prompter.last().content;
  EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
  EXPECT_TRUE(shown.startsWith("Die heruntergeladene Formularsammlung „KDQ_Formulare.zip“ konnte nicht entpackt "
                               "werden; es wurde nichts installiert.\n\n"))
      << shown.toStdString();
  EXPECT_TRUE(shown.contains(disk.path())) << shown.toStdString();
  klProg->TMPDir = tmpDir;
}

// Without a contact of its own the installation sends the user to the maker.
TEST_F(Updates, WithoutItsOwnContactTheMakerIsNamed) {
  sys::userSettings(klProg->RegKeyUser + "\\Update")->remove("SupportMail");
  downloadNr("99", [&] { prompter.button(ui::mrOk); });
  EXPECT_TRUE(prompter.last().content.contains("wenden Sie sich an Quendel Software<BR><BR>support@quendel.example"))
      << prompter.last().content.toStdString();
}

// ---- the online update

QString hex(const QByteArray& data) { return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()); }

class OnlineUpdate : public Updates {
 protected:
  QString control(const QString& version, const QList<std::tuple<QString, QString, QByteArray>>& dateien,
                  bool neustart = false) {
    QString text = QStringLiteral("[Update]\nVersion=%1\nDatum=24/12/2026\nZeit=10:30\nNeustart=%2\nDateien=%3\n"
                                  "Neuerungen=Neue Listen\n")
                       .arg(version)
                       .arg(neustart ? 1 : 0)
                       .arg(dateien.size());
    int i = 0;
    for (const auto& [quelle, ziel, inhalt] : dateien)
      text += QStringLiteral("[Datei%1]\nQuelle=%2\nZiel=%3\nSHA256=%4\n").arg(++i).arg(quelle, ziel, hex(inhalt));
    return text;
  }
  void putControl(const QString& text, bool sign = true) { put("updates/KDQ_update.inf", text.toUtf8(), sign); }
  // Checks and downloads the update on the server for these folders and hands it off below ABasis; the
  // hand-off's folder, empty (with a failure) when a step failed.
  QString handOff(const TKLUpdateOrdner& AOrdner, const QString& ABasis) {
    TKLWebUpdate update(TKLUpdateServer::Load(), AOrdner, "1.0.0", dir.file("Update"));
    update.UebergabeBasis = ABasis;
    QString fehler;
    if (update.Pruefen(fehler) != TKLWebUpdate::NeueVersion || !update.Herunterladen(fehler)) {
      ADD_FAILURE() << fehler.toStdString();
      return {};
    }
    const QString abgegeben = update.Uebergeben(fehler);
    EXPECT_FALSE(abgegeben.isEmpty()) << fehler.toStdString();
    return abgegeben;
  }
  // Version 9.0.0 with a program, a module and a note for the data folder, published and handed off for
  // AOrdner below "Uebergabe".
  QString dreiTeileAbgegeben(const TKLUpdateOrdner& AOrdner) {
    put("updates/klw", "neues Programm", false);
    put("updates/plugin.so", "neues Modul", false);
    put("updates/Hinweis.txt", "neuer Hinweis", false);
    putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"},
                                 {"/updates/plugin.so", "{APP}/lib/plugin.so", "neues Modul"},
                                 {"/updates/Hinweis.txt", "{DATADIR}Hinweis.txt", "neuer Hinweis"}}));
    return handOff(AOrdner, dir.file("Uebergabe"));
  }
  QString progDir() const { return QFileInfo(progFile).absolutePath(); }
  // The group's program folder "Programm" in the shared folder (root's, 2775, no sticky bit) with the
  // old program and, with AModul, "lib" (likewise) holding the old module; Anna's private folder holds
  // a file of the module's name. Version 9.0.0 of both is published. The program folder's path, empty
  // when it could not be made.
  QString gruppenProgramm(const test::TwoUsers& users, bool AModul) {
    const QString prog = users.shared("Programm");
    QStringList ordner{prog};
    if (AModul) ordner << prog + "/lib";
    for (const QString& d : ordner)
      if (!QDir().mkpath(d) || ::chown(QFile::encodeName(d).constData(), 0, test::TwoUsers::kKollegium) != 0 ||
          ::chmod(QFile::encodeName(d).constData(), 02775) != 0)
        return {};
    ProgramFixture::writeFile(prog + "/klw", "altes Programm");
    if (AModul) ProgramFixture::writeFile(prog + "/lib/plugin.so", "altes Modul");
    if (!test::TwoUsers::give(users.own("plugin.so"), test::TwoUsers::kAnna, 0600, "PRIVAT")) return {};
    put("updates/klw", "neues Programm", false);
    put("updates/plugin.so", "neues Modul", false);
    putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"},
                                 {"/updates/plugin.so", "{APP}/lib/plugin.so", "neues Modul"}}));
    return prog;
  }
  // Root's install into a temporary root: the program and data folder, root's private folder for its
  // copies, and the three-part update handed off for them (empty after a failure).
  struct RootsInstall {
    QString prog, daten, privat, abgegeben;
    TKLUpdateOrdner ordner;
  };
  RootsInstall rootsInstall() {
    const QString wurzel = dir.file("Wurzel");
    RootsInstall w{wurzel + "/opt/klw", wurzel + "/home/lehrer/Daten", dir.file("Root-tmp"), {}, {}};
    EXPECT_TRUE(QDir().mkpath(w.privat));
    EXPECT_TRUE(QFile::setPermissions(w.privat, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    EXPECT_TRUE(QDir().mkpath(w.daten));
    w.ordner = {w.prog, wurzel + "/opt", w.daten, {}};
    w.abgegeben = dreiTeileAbgegeben(w.ordner);
    return w;
  }
};

TEST_F(OnlineUpdate, NewVersionIsCheckedDownloadedAndInstalled) {
  put("updates/9.0/klw", "neues Programm", false);
  put("updates/9.0/plugin.so", "neues Modul", false);
  putControl(control("9.0.0", {{"/updates/9.0/klw", "{APP}/klw", "neues Programm"},
                               {"/updates/9.0/plugin.so", "{app}/lib/plugin.so", "neues Modul"}},
                     true));
  ProgramFixture::writeFile(progFile, "altes Programm");
  QFile::setPermissions(progFile, QFile::permissions(progFile) | QFile::ExeOwner);

  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  EXPECT_TRUE(w.lbStatus->text().startsWith("Neue Version verfügbar")) << w.lbStatus->text().toStdString();
  EXPECT_TRUE(w.lbStatus->text().contains("9.0.0"));
  EXPECT_EQ(w.mmNeuerungen->toPlainText(), "Neue Listen");
  ASSERT_TRUE(w.btUpdate->isEnabled());
  w.btUpdate->click();
  // The success names the version and every file installed; both bars stand at their end.
  EXPECT_EQ(w.lbStatus->text(), QString("Update ist komplett ...\nVersion 9.0.0 wurde installiert:\n  %1/klw\n  %1/lib/plugin.so")
                                    .arg(progDir()));
  EXPECT_EQ(w.pbDatei->value(), w.pbDatei->maximum());
  EXPECT_EQ(w.pbGesamt->value(), w.pbGesamt->maximum());
  QFile neu(progFile);
  ASSERT_TRUE(neu.open(QIODevice::ReadOnly));
  EXPECT_EQ(neu.readAll(), "neues Programm");
  EXPECT_TRUE(QFile::permissions(progFile) & QFile::ExeOwner);
  EXPECT_TRUE(QFile::exists(progDir() + "/lib/plugin.so"));
  // The restart asks first.
  ASSERT_TRUE(w.btNeuStarten->isEnabled());
  prompter.button(ui::mrNo);
  w.btNeuStarten->click();
  EXPECT_EQ(prompter.last().content, "Bestätigen Sie den Neustart.");
}

TEST_F(OnlineUpdate, NothingIsInstalledFromAnUntrustedOrWrongUpdate) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    const char* status;
  };
  const QString target = progDir() + "/neu.txt";
  const auto gut = [&] { return control("9.0.0", {{"/updates/neu.txt", "{APP}/neu.txt", "Inhalt"}}); };
  const std::vector<Case> cases{
      {"kein Update", [] {}, "Kein Update vorhanden auf Server ..."},
      {"gleiche Version", [&] { putControl(control(klProg->PVersion, {})); }, "Keine neue Version verfügbar."},
      {"verändert",
       [&] {
         putControl(gut());
         put("updates/KDQ_update.inf", gut().replace("{APP}/neu.txt", "{APP}/anders.txt").toUtf8(), false);
       },
       "Die Signatur der Update-Steuerdatei ist ungültig."},
      {"fremder Schlüssel",
       [&] {
         putControl(gut(), false);
         test::SigningKey fremd;
         fremd.signFile(root.file("updates/KDQ_update.inf"));
       },
       "Die Signatur der Update-Steuerdatei ist ungültig."},
      {"Ziel außerhalb",
       [&] { putControl(control("9.0.0", {{"/updates/neu.txt", "{APP}/../neu.txt", "Inhalt"}})); },
       "außerhalb der Programm- und Datenordner"},
      {"Version mit Pfad", [&] { putControl(control("../../x", {})); }, "ungültige Version: „../../x“"},
      {"Quelle anderswo",
       [&] { putControl(control("9.0.0", {{"http://example.org/neu.txt", "{APP}/neu.txt", "Inhalt"}})); },
       "ungültige Quelle: „http://example.org/neu.txt“"},
  };
  put("updates/neu.txt", "Inhalt", false);
  for (const Case& c : cases) {
    QFile::remove(root.file("updates/KDQ_update.inf"));
    c.prepare();
    TfrmOnlineUpdate w(TKLUpdateServer::Load());
    w.btStart->click();
    EXPECT_TRUE(w.lbStatus->text().contains(QString::fromUtf8(c.status))) << c.name << ": " << w.lbStatus->text().toStdString();
    EXPECT_FALSE(w.btUpdate->isEnabled()) << c.name;
  }
  EXPECT_FALSE(QFile::exists(target));

  // A file that does not match its sum is not installed.
  put("updates/neu.txt", "anderer Inhalt", false);
  putControl(gut());
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  ASSERT_TRUE(w.btUpdate->isEnabled());
  w.btUpdate->click();
  EXPECT_TRUE(w.lbStatus->text().startsWith("Fehler beim Download des Updates"));
  EXPECT_FALSE(QFile::exists(target));
}

// A program folder nobody may write: the files wait for an administrator under their names and modes,
// beside the signed control file and its signature, in a folder that outlives the run.
TEST_F(OnlineUpdate, ReadOnlyProgramFolderHandsTheSignedUpdateToAnAdministrator) {
  put("updates/klw", "neues Programm", false);
  put("updates/bin/klw", "neues Werkzeug", false);
  const QString steuer = control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"},
                                           {"/updates/bin/klw", "{DATADIR}bin/klw", "neues Werkzeug"}});
  putControl(steuer);
  // The data folder's tool exists and is executable; the program folder no one may write, not even root.
  ProgramFixture::writeFile(dir.file("Daten/bin/klw"), "altes Werkzeug");
  QFile::setPermissions(dir.file("Daten/bin/klw"), QFile::Permissions(0x7755));
  TKLUpdateOrdner ordner{"/proc/sys/klw-test", "/proc/sys", dir.file("Daten"), {}};
  TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", dir.file("Update"));
  update.UebergabeBasis = dir.file("Uebergabe");
  QString fehler;
  ASSERT_EQ(update.Pruefen(fehler), TKLWebUpdate::NeueVersion) << fehler.toStdString();
  ASSERT_TRUE(update.Herunterladen(fehler)) << fehler.toStdString();
  EXPECT_FALSE(update.Installierbar());
  const QString abgelegt = update.Uebergeben(fehler);
  ASSERT_EQ(abgelegt, dir.file("Uebergabe/9.0.0")) << fehler.toStdString();
  const auto lesen = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
  };
  EXPECT_EQ(lesen(abgelegt + "/Dateien/proc/sys/klw-test/klw"), "neues Programm");
  EXPECT_EQ(lesen(abgelegt + "/Dateien" + dir.file("Daten/bin/klw")), "neues Werkzeug");
  EXPECT_EQ(QFile::permissions(abgelegt + "/Dateien" + dir.file("Daten/bin/klw")), QFile::Permissions(0x7755));
  // The control file as signed, and its signature, which an administrator checks with openssl.
  EXPECT_EQ(lesen(abgelegt + "/KDQ_update.inf"), steuer.toUtf8());
  EXPECT_EQ(lesen(abgelegt + "/KDQ_update.inf.sig"), lesen(root.file("updates/KDQ_update.inf.sig")));
  EXPECT_TRUE(net::verifyFileSignature(abgelegt + "/KDQ_update.inf", lesen(abgelegt + "/KDQ_update.inf.sig")));
  // Nothing stays behind in the temporary folder.
  EXPECT_FALSE(QFileInfo::exists(update.DownloadOrdner()));
}

// The administrator's install of a hand-off: only what the signed control file lists, checked in a
// private copy, into the folders the installer maps itself; a hand-off holding anything else or a file
// that was changed installs nothing, and no existing folder changes its mode. Run in a temporary root.
TEST_F(OnlineUpdate, AdministratorInstallsExactlyTheSignedHandOff) {
  const QString wurzel = dir.file("Wurzel");
  const QString prog = wurzel + "/opt/klw";
  const QString daten = wurzel + "/home/lehrer/Daten";
  ProgramFixture::writeFile(prog + "/klw", "altes Programm");
  ProgramFixture::writeFile(daten + "/Hinweis.txt", "alter Hinweis");
  ASSERT_EQ(::chmod(QFile::encodeName(prog + "/klw").constData(), 0755), 0);
  // Unusual modes that a copy of the hand-off's folders would overwrite.
  ASSERT_EQ(::chmod(QFile::encodeName(wurzel + "/opt").constData(), 0751), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(prog).constData(), 0750), 0);
  const TKLUpdateOrdner ordner{prog, wurzel + "/opt", daten, {}};
  const QString abgegeben = dreiTeileAbgegeben(ordner);
  ASSERT_FALSE(abgegeben.isEmpty());
  // The teacher's folders in the hand-off carry the modes the copy once spread.
  for (const QString& o : {QString("/Dateien"), "/Dateien" + wurzel, "/Dateien" + wurzel + "/opt"})
    ASSERT_EQ(::chmod(QFile::encodeName(abgegeben + o).constData(), 0777), 0) << o.toStdString();
  const UpdateInstallOrdnerOverride installOrdner(ordner, QDir::tempPath());

  const auto lesen = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
  };
  const auto modus = [](const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
  };
  const auto kopie = [&](const QString& name) {
    const QString ziel = dir.file(name);
    QProcess cp;
    cp.start("cp", {"-a", abgegeben, ziel});
    EXPECT_TRUE(cp.waitForFinished() && cp.exitCode() == 0);
    return ziel;
  };
  struct Case {
    const char* name;
    std::function<void(const QString&)> aendern;
    const char* grund;
  };
  const std::vector<Case> cases{
      {"zusätzliche Datei",
       [&](const QString& h) { ProgramFixture::writeFile(h + "/Dateien" + prog + "/extra.sh", "#!/bin/sh"); },
       "enthält, was nicht zu einem Update gehört:\n  Dateien"},
      {"zusätzlicher Ordner", [&](const QString& h) { QDir().mkpath(h + "/Dateien/etc"); }, "Dateien/etc/"},
      {"geändertes Ziel", [&](const QString& h) { ProgramFixture::writeFile(h + "/Dateien" + prog + "/klw", "Schadcode"); },
       "stimmt nicht mit ihrer Prüfsumme"},
      {"Verweis",
       [&](const QString& h) {
         QFile::remove(h + "/Dateien" + prog + "/klw");
         QFile::link(dir.file("Update"), h + "/Dateien" + prog + "/klw");
       },
       "(ein Verweis)"},
      {"geänderte Steuerdatei",
       [&](const QString& h) {
         QFile f(h + "/KDQ_update.inf");
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("[Datei4]\n");
       },
       "Die Signatur der Update-Steuerdatei"},
      // Which keys were asked is said, as a download says it.
      {"Schlüssel genannt",
       [&](const QString& h) { ProgramFixture::writeFile(h + "/KDQ_update.inf.sig", "AAAA"); },
       "dem dieser Rechner nicht vertraut.\nGeprüft mit: der eingebaute Schlüssel"},
      // Sizes are checked before anything is copied (the files are sparse: they cost no disk).
      {"große Steuerdatei", [&](const QString& h) { ASSERT_TRUE(QFile(h + "/KDQ_update.inf").resize(qint64(5) << 30)); },
       "/KDQ_update.inf“ ist größer als erlaubt (höchstens 1 MB)."},
      {"große Signatur", [&](const QString& h) { ASSERT_TRUE(QFile(h + "/KDQ_update.inf.sig").resize(qint64(1) << 30)); },
       "/KDQ_update.inf.sig“ ist größer als erlaubt (höchstens 4 KB)."},
      {"große Datei",
       [&](const QString& h) { ASSERT_TRUE(QFile(h + "/Dateien" + prog + "/klw").resize((qint64(1) << 30) + 1)); },
       "/klw“ ist größer als erlaubt (höchstens 1 GB)."},
      // A screenful of what does not belong, then the count.
      {"viele fremde Dateien",
       [&](const QString& h) {
         for (int i = 0; i < 30; ++i) ProgramFixture::writeFile(h + QString("/extra%1.sh").arg(i, 2, 10, QChar('0')), "x");
       },
       "\n  extra19.sh\n  … und 10 weitere (insgesamt 30)"},
  };
  for (const Case& c : cases) {
    const QString h = kopie(QString("Fall-") + QString::number(&c - cases.data()));
    c.aendern(h);
    const TKLUpdateInstallation r = UpdateUebergabeInstallieren(h);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(r.Fehler.contains(QString::fromUtf8(c.grund))) << c.name << ": " << r.Fehler.toStdString();
    EXPECT_EQ(lesen(prog + "/klw"), "altes Programm") << c.name;
    EXPECT_FALSE(QFileInfo::exists(prog + "/lib")) << c.name;
    EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"klw"}) << c.name;
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"klw-update-*"}, QDir::AllEntries).isEmpty()) << c.name;
  }

  const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
  ASSERT_TRUE(r.ok) << r.Fehler.toStdString();
  EXPECT_EQ(r.Bericht(), QString("Das Update auf Version 9.0.0 wurde installiert:\n  %1/klw\n  %1/lib/plugin.so\n  %2/Hinweis.txt")
                             .arg(prog, daten));
  EXPECT_EQ(lesen(prog + "/klw"), "neues Programm");
  EXPECT_EQ(lesen(prog + "/lib/plugin.so"), "neues Modul");
  EXPECT_EQ(lesen(daten + "/Hinweis.txt"), "neuer Hinweis");
  EXPECT_EQ(modus(prog + "/klw"), 0755u);
  EXPECT_EQ(modus(prog + "/lib/plugin.so"), 0644u);
  EXPECT_EQ(modus(prog + "/lib"), 0755u);
  EXPECT_EQ(modus(wurzel + "/opt"), 0751u);
  EXPECT_EQ(modus(prog), 0750u);
  EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), (QStringList{"klw", "lib"}));
  // The private copy is gone.
  EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"klw-update-*"}, QDir::AllEntries).isEmpty());
}

// The administrator's install onto a disk that fills while a file is written: a write the system takes
// only in part is continued, and the full disk is named as full, with the target, never as a stale
// system error. Nothing is installed, and the disk has its room back.
TEST_F(OnlineUpdate, AFullDiskIsNamedAsFullWhenTheUpdateIsInstalled) {
  test::SmallDisk disk(4 << 20);
  if (!disk.ok()) GTEST_SKIP() << "no small disk can be mounted here";
  const QString prog = disk.file("opt/klw");
  ProgramFixture::writeFile(prog + "/klw", "altes Programm");
  const QByteArray gross(1 << 20, 'p');
  put("updates/klw", gross, false);
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", gross}}));
  const TKLUpdateOrdner ordner{prog, disk.file("opt"), dir.file("Daten"), {}};
  const QString abgegeben = handOff(ordner, dir.file("Uebergabe"));
  ASSERT_FALSE(abgegeben.isEmpty());
  const UpdateInstallOrdnerOverride installOrdner(ordner);
  // Room for a part of the file: one of its writes is cut short.
  ASSERT_TRUE(disk.fill(100 * 1024 + 5000));
  const qint64 frei = disk.freeBytes();
  const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.Fehler.contains("„" + prog + "/klw“ konnte nicht geschrieben werden: der Datenträger ist voll"))
      << r.Fehler.toStdString();
  EXPECT_FALSE(r.Fehler.contains("Systemfehler")) << r.Fehler.toStdString();
  QFile alt(prog + "/klw");
  ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
  EXPECT_EQ(alt.readAll(), "altes Programm");
  EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"klw"});
  EXPECT_EQ(disk.freeBytes(), frei);
}

// Another user put a link to the teacher's own folder under the name of the download folder (a
// temporary folder once open to all): the download removes and writes nothing there. A temporary folder
// others may enter is not used at all, and the check says why.
TEST_F(OnlineUpdate, ALinkUnderTheDownloadFolderReachesNothingAndAnOpenFolderIsNotUsed) {
  put("updates/a.txt", "A", false);
  putControl(control("9.0.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}}));
  const QString privat = dir.file("Privat");
  ProgramFixture::writeFile(privat + "/Schule.klwkd", "Daten");
  ProgramFixture::writeFile(privat + "/.profile", "Profil");
  const QString tmp = dir.file("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp + "/Update"));
  ASSERT_TRUE(QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  ASSERT_TRUE(QFile::link(privat, tmp + "/Update/Update-9.0.0"));
  const TKLUpdateOrdner ordner{progDir(), QFileInfo(progDir()).absolutePath(), {}, {}};
  {
    TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", tmp + "/Update");
    QString fehler;
    ASSERT_EQ(update.Pruefen(fehler), TKLWebUpdate::NeueVersion) << fehler.toStdString();
    EXPECT_TRUE(update.Herunterladen(fehler)) << fehler.toStdString();
    EXPECT_FALSE(QFileInfo(tmp + "/Update/Update-9.0.0").isSymLink());
  }
  EXPECT_EQ(QDir(privat).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({".profile", "Schule.klwkd"}));

  ASSERT_TRUE(QFile::setPermissions(tmp, QFile::permissions(tmp) | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
  ASSERT_TRUE(QFile::remove(tmp + "/Update/Update-9.0.0") || QDir(tmp + "/Update/Update-9.0.0").removeRecursively());
  TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", tmp + "/Update");
  QString fehler;
  EXPECT_EQ(update.Pruefen(fehler), TKLWebUpdate::KeineVerbindung);
  EXPECT_TRUE(fehler.startsWith("Es gibt keinen privaten Ordner für temporäre Dateien: „" + tmp + "“ ist für andere Benutzer beschreibbar."))
      << fehler.toStdString();
}

// A colleague pre-made the program's private temporary folders (both names) in the temporary folder,
// so the program has none. Started from a folder that holds a folder "Update" of the user's own with
// an earlier download's name in it, the update check says why it does nothing, and nothing in the
// folder it was started from is made, changed or removed.
TEST_F(OnlineUpdate, WithoutAPrivateTemporaryFolderTheCheckDoesNothingInTheCurrentFolder) {
  test::TwoUsers users(true);
  if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
  put("updates/a.txt", "A", false);
  putControl(control("99.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}}));
  const QString tmp = users.shared("");
  const QString fremd = QDir(tmp).filePath(klProg->PName + "-" + QString::number(::geteuid()));
  const QString kopienFremd = QDir(tmp).filePath("klw-kopien-" + QString::number(::geteuid()));
  ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kBen, [&] {
              for (const QString& name : {QDir(tmp).filePath(klProg->PName), fremd, QDir(tmp).filePath("klw-kopien"),
                                          kopienFremd})
                if (!QDir().mkdir(name) || ::chmod(QFile::encodeName(name).constData(), 0777) != 0) return 1;
              return 0;
            }),
            0);
  const QString start = dir.file("Start");
  const QString foto = start + "/Update/Update-99.0/Fotos/klassenfahrt.txt";
  ProgramFixture::writeFile(foto, "Foto");
  ASSERT_TRUE(QFile::setPermissions(start + "/Update", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                           QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                           QFile::ExeOther));
  const auto stand = [&] {
    QStringList all;
    QDirIterator it(start, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QFileInfo f(it.next());
      all << f.filePath() + QString::number(int(QFile::permissions(f.filePath())), 16);
    }
    all.sort();
    return all;
  };
  const QStringList before = stand();
  const QByteArray tmpVorher = qgetenv("TMPDIR");
  const QString tmpDirVorher = klProg->TMPDir;
  const QString cwd = QDir::currentPath();
  qputenv("TMPDIR", QFile::encodeName(tmp));
  klProg->TMPDir = sys::programTempFolder(klProg->PName);
  ASSERT_TRUE(QDir::setCurrent(start));
  QString status;
  bool update = true;
  {
    TfrmOnlineUpdate w(TKLUpdateServer::Load());
    w.btStart->click();
    status = w.lbStatus->text();
    update = w.btUpdate->isEnabled();
  }
  // A later folder of another name refused for its own reason does not change what is said.
  const QString kopien = sys::privateTempFolder("klw-kopien");
  QDir::setCurrent(cwd);
  qputenv("TMPDIR", tmpVorher);
  const QString sagt = sys::noTempFolderText({});
  klProg->TMPDir = tmpDirVorher;
  EXPECT_TRUE(kopien.isEmpty());
  EXPECT_TRUE(status.contains("Es gibt keinen privaten Ordner für temporäre Dateien: „" + fremd +
                              "“ gehört einem anderen Benutzer"))
      << status.toStdString();
  EXPECT_FALSE(update);
  EXPECT_EQ(stand(), before) << "something in the folder the program was started from changed";
  EXPECT_TRUE(sagt.contains(fremd)) << sagt.toStdString();
}

// The program folder is the group's (2775, no sticky bit): a colleague may rename a folder in it. The
// moment the teacher's install has made its new files beside the targets, Ben renames the folder of one
// of them away and puts a link to the teacher's private folder under its name, where a file of the
// target's name lies; or he does so before that target's files are made. Either the install is
// refused with the reason and everything is as before (the renamed folder holds what it held, the
// private folder is untouched), none of its steps reaching through the link.
TEST_F(OnlineUpdate, AColleagueWhoSwapsAProgramFolderRedirectsNoStepOfTheInstall) {
  for (const int nummer : {1, 2}) {
    SCOPED_TRACE(nummer == 1 ? "swapped before the module's files were made" : "swapped after they were made");
    test::TwoUsers users(false);
    if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
    const QString prog = gruppenProgramm(users, true);
    ASSERT_FALSE(prog.isEmpty());
    const QString lib = prog + "/lib";
    const QString daten = dir.file("Daten");
    ASSERT_TRUE(QDir().mkpath(daten));
    klProg->SetDataDir(daten);
    const test::TwoUsers::Look privat = test::TwoUsers::look(users.own("plugin.so"));

    TKLWebUpdate update(TKLUpdateServer::Load(), TKLUpdateOrdner{prog, users.shared(""), daten, {}}, "1.0.0",
                        dir.file("Update"));
    int gesehen = 0;
    int getauscht = -1;
    update.Moment = [&](const char* AName) {
      if (std::strcmp(AName, "bereitgestellt") == 0 && ++gesehen == nummer)
        getauscht = test::TwoUsers::as(test::TwoUsers::kBen, [&] { return test::TwoUsers::swapFolder(lib, users.own(".")); });
    };
    QString fehler;
    ASSERT_EQ(update.Pruefen(fehler), TKLWebUpdate::NeueVersion) << fehler.toStdString();
    ASSERT_TRUE(update.Herunterladen(fehler)) << fehler.toStdString();
    EXPECT_FALSE(update.Installieren(fehler));
    ASSERT_EQ(getauscht, 0);
    EXPECT_TRUE(fehler.startsWith("Das Update wurde nicht installiert; es ist alles wie vorher.")) << fehler.toStdString();
    EXPECT_TRUE(fehler.contains(nummer == 1 ? "Verweis" : "umbenannt")) << fehler.toStdString();
    EXPECT_EQ(test::TwoUsers::look(users.own("plugin.so")), privat);
    EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"plugin.so"}));
    EXPECT_EQ(QDir(lib + ".weg").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"plugin.so"}))
        << "a file of the install stayed in the renamed folder";
    QFile modul(lib + ".weg/plugin.so"), programm(prog + "/klw");
    ASSERT_TRUE(modul.open(QIODevice::ReadOnly) && programm.open(QIODevice::ReadOnly));
    EXPECT_EQ(modul.readAll(), "altes Modul");
    EXPECT_EQ(programm.readAll(), "altes Programm");
    EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"klw", "lib", "lib.weg"}));
  }
}

// A folder the install makes in the group's program folder (2775): Ben plants a link to the teacher's
// private folder under its name before the install, or the moment the folder is made he renames it away
// and puts a link or a folder of his own under its name. The teacher's install and root's install of a
// hand-off each refuse with the reason; nothing reaches the private folder or Ben's folder, and the
// folder made stays empty wherever it went.
TEST_F(OnlineUpdate, AColleagueWhoSwapsAFolderTheInstallMakesRedirectsNothing) {
  enum Tausch { LinkVorher, LinkDanach, OrdnerDanach };
  for (const bool alsRoot : {false, true}) {
    for (const Tausch tausch : {LinkVorher, LinkDanach, OrdnerDanach}) {
      SCOPED_TRACE(std::string(alsRoot ? "root's install, " : "the teacher's install, ") +
                   (tausch == LinkVorher ? "link planted before" : tausch == LinkDanach ? "link once made" : "folder once made"));
      test::TwoUsers users(false);
      if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
      const QString prog = gruppenProgramm(users, false);
      ASSERT_FALSE(prog.isEmpty());
      const QString lib = prog + "/lib";
      const test::TwoUsers::Look privat = test::TwoUsers::look(users.own("plugin.so"));
      const auto verweis = [&] {
        return test::TwoUsers::as(test::TwoUsers::kBen, [&] {
          return ::symlink(QFile::encodeName(users.own(".")).constData(), QFile::encodeName(lib).constData()) == 0 ? 0 : 1;
        });
      };
      if (tausch == LinkVorher) {
        ASSERT_EQ(verweis(), 0);
      }
      int getauscht = -1;
      const auto moment = [&](const char* AName) {
        if (tausch == LinkVorher || std::strcmp(AName, "angelegt") != 0 || getauscht >= 0) return;
        getauscht = test::TwoUsers::as(test::TwoUsers::kBen, [&] {
          if (::rename(QFile::encodeName(lib).constData(), QFile::encodeName(lib + ".weg").constData()) != 0) return 10;
          return tausch == LinkDanach ? ::symlink(QFile::encodeName(users.own(".")).constData(), QFile::encodeName(lib).constData())
                                      : ::mkdir(QFile::encodeName(lib).constData(), 0775);
        });
      };
      const TKLUpdateOrdner ordner{prog, users.shared(""), {}, {}};
      QString fehler;
      if (alsRoot) {
        const QString abgegeben = handOff(ordner, dir.file("Uebergabe"));
        ASSERT_FALSE(abgegeben.isEmpty());
        const QString privatRoot = dir.file("Root-tmp");
        ASSERT_TRUE(QDir().mkpath(privatRoot));
        ASSERT_TRUE(QFile::setPermissions(privatRoot, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const UpdateInstallOrdnerOverride installOrdner(ordner, privatRoot, moment);
        const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
        EXPECT_FALSE(r.ok);
        fehler = r.Fehler;
        QDir(dir.file("Uebergabe")).removeRecursively();
      } else {
        TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", dir.file("Update"));
        update.Moment = moment;
        ASSERT_EQ(update.Pruefen(fehler), TKLWebUpdate::NeueVersion) << fehler.toStdString();
        ASSERT_TRUE(update.Herunterladen(fehler)) << fehler.toStdString();
        EXPECT_FALSE(update.Installieren(fehler));
        EXPECT_TRUE(fehler.startsWith("Das Update wurde nicht installiert; es ist alles wie vorher.")) << fehler.toStdString();
      }
      if (tausch != LinkVorher) {
        EXPECT_EQ(getauscht, 0);
      }
      EXPECT_TRUE(fehler.contains("„" + lib + "/plugin.so“") && fehler.contains("Verweis")) << fehler.toStdString();
      EXPECT_EQ(test::TwoUsers::look(users.own("plugin.so")), privat);
      EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({"plugin.so"}));
      const auto inhalt = [](const QString& d) {
        return QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
      };
      if (tausch == OrdnerDanach) {
        EXPECT_EQ(inhalt(lib), QStringList()) << "a file of the install went into Ben's folder";
      }
      if (tausch != LinkVorher) {
        EXPECT_EQ(inhalt(lib + ".weg"), QStringList());
      }
      EXPECT_EQ(inhalt(prog), tausch == LinkVorher ? QStringList({"klw", "lib"}) : QStringList({"klw", "lib", "lib.weg"}));
      QFile programm(prog + "/klw");
      ASSERT_TRUE(programm.open(QIODevice::ReadOnly));
      EXPECT_EQ(programm.readAll(), "altes Programm");
    }
  }
}

// Downloads killed (SIGTERM, SIGKILL) leave their unfinished files, some hundred megabytes, in the
// private folder: the next check removes them, whatever version they were for. A download of a
// program that still runs stays.
TEST_F(OnlineUpdate, WhatAKilledDownloadLeftGoesWithTheNextCheck) {
  put("updates/a.txt", "A", false);
  putControl(control("9.0.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}}));
  const QString tmp = dir.file("tmp");
  ASSERT_TRUE(QDir().mkpath(tmp + "/Update"));
  ASSERT_TRUE(QFile::setPermissions(tmp, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const qint64 running = ::getppid();
  const auto download = [&](const QString& AVersion, qint64 APid) {
    const QString folder = tmp + "/Update/Update-" + AVersion;
    ProgramFixture::writeFile(folder + "/Dateien/opt/klw/klw.part", QByteArray(1 << 20, 'x'));
    if (APid > 0)
      ProgramFixture::writeFile(folder + "/.lauf", QByteArray::number(APid) + ' ' +
                                                       QByteArray::number(sys::processStart(APid)) + '\n');
    return folder;
  };
  const QString getoetet = download("8.0.0", ended);
  const QString frueher = download("7.0.0", 0);  // of a build that named no run
  const QString laeuft = download("6.0.0", running);
  const TKLUpdateOrdner ordner{progDir(), QFileInfo(progDir()).absolutePath(), {}, {}};
  TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", tmp + "/Update");
  QString fehler;
  ASSERT_EQ(update.Pruefen(fehler), TKLWebUpdate::NeueVersion) << fehler.toStdString();
  EXPECT_FALSE(QFileInfo::exists(getoetet));
  EXPECT_FALSE(QFileInfo::exists(frueher));
  EXPECT_TRUE(QFileInfo::exists(laeuft + "/Dateien/opt/klw/klw.part"));
}

// Root runs the command with the teacher's environment: its private copies never go into the folder
// TMPDIR names (here one where nothing can be made), and nothing of them stays.
TEST_F(OnlineUpdate, RootsInstallKeepsItsCopiesOutOfTheCallersTemporaryFolder) {
  const QString wurzel = dir.file("Wurzel");
  const QString prog = wurzel + "/opt/klw";
  ProgramFixture::writeFile(prog + "/klw", "altes Programm");
  put("updates/klw", "neues Programm", false);
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"}}));
  const TKLUpdateOrdner ordner{prog, wurzel + "/opt", {}, {}};
  const QString abgegeben = handOff(ordner, dir.file("Uebergabe"));
  ASSERT_FALSE(abgegeben.isEmpty());
  const QString lehrer = ProgramFixture::writeFile(dir.file("Lehrer-tmp"), "keine Ordner");
  const QByteArray vorher = qgetenv("TMPDIR");
  qputenv("TMPDIR", QFile::encodeName(lehrer));
  TKLUpdateInstallation r;
  {
    const UpdateInstallOrdnerOverride installOrdner(ordner);
    r = UpdateUebergabeInstallieren(abgegeben);
  }
  qputenv("TMPDIR", vorher);
  EXPECT_TRUE(r.ok) << r.Fehler.toStdString();
  QFile f(prog + "/klw");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "neues Programm");
}

// Root's command interrupted (SIGTERM, SIGINT) at each of its moments removes what it made and installs
// nothing, or, once the first file took its place, ends the install whole. Killed (SIGKILL), it leaves
// what the next install removes before it installs.
TEST_F(OnlineUpdate, RootsInstallInterruptedAtAnyMomentLeavesNothingForGood) {
  const RootsInstall w = rootsInstall();
  ASSERT_FALSE(w.abgegeben.isEmpty());
  const QString &prog = w.prog, &daten = w.daten, &privat = w.privat, &abgegeben = w.abgegeben;
  const TKLUpdateOrdner& ordner = w.ordner;
  const auto lesen = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
  };
  // Everything in the private folder, the program and the data folder that is no file of theirs.
  const auto reste = [&] {
    QStringList r = QDir(privat).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& folder : {prog, daten}) {
      QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString p = it.next();
        if (p.contains(".update-")) r << p;
      }
    }
    return r;
  };
  const auto zuruecksetzen = [&] {
    QDir(prog + "/lib").removeRecursively();
    ProgramFixture::writeFile(prog + "/klw", "altes Programm");
    ProgramFixture::writeFile(daten + "/Hinweis.txt", "alter Hinweis");
  };
  for (const char* moment : {"signatur", "kopiert", "geprueft", "bereitgestellt", "ersetzt"}) {
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
      SCOPED_TRACE(std::string(moment) + ", signal " + std::to_string(signal));
      zuruecksetzen();
      const pid_t kind = ::fork();
      ASSERT_GE(kind, 0);
      if (kind == 0) {
        bool gesendet = false;
        const UpdateInstallOrdnerOverride installOrdner(ordner, privat, [&](const char* AMoment) {
          if (gesendet || std::strcmp(AMoment, moment) != 0) return;
          gesendet = true;
          ::raise(signal);
        });
        const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
        ::_exit(r.ok ? 0 : r.Fehler.contains("abgebrochen") ? 10 : 11);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(kind, &status, 0), kind);
      const bool ganz = std::strcmp(moment, "ersetzt") == 0;
      if (signal == SIGKILL) {
        EXPECT_TRUE(WIFSIGNALED(status));
        EXPECT_FALSE(reste().isEmpty());
        // The next install removes what the killed one left, and installs.
        const UpdateInstallOrdnerOverride installOrdner(ordner, privat);
        const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
        EXPECT_TRUE(r.ok) << r.Fehler.toStdString();
      } else {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), ganz ? 0 : 10);
      }
      const bool neu = ganz || signal == SIGKILL;
      EXPECT_EQ(lesen(prog + "/klw"), neu ? "neues Programm" : "altes Programm");
      EXPECT_EQ(lesen(daten + "/Hinweis.txt"), neu ? "neuer Hinweis" : "alter Hinweis");
      EXPECT_EQ(QFileInfo::exists(prog + "/lib"), neu);
      EXPECT_TRUE(reste().isEmpty()) << reste().join(", ").toStdString();
    }
  }
}

// A teacher's install into a program folder of her own, killed at any moment (while the new files are
// put beside the targets, once all stand ready, after each target replaced), ends at the next start
// whole or not at all: with targets replaced it is completed, before that rolled back. Nothing of it
// stays beside the targets, nor its download, and the start says which it did. A note whose install
// still runs is left alone.
TEST_F(OnlineUpdate, ATeachersInstallKilledAtAnyMomentEndsWholeAtTheNextStart) {
  const QString prog = progDir();
  const QString daten = dir.file("Daten");
  ASSERT_TRUE(QDir().mkpath(daten));
  klProg->SetDataDir(daten);
  put("updates/klw", "neues Programm", false);
  put("updates/big1.bin", "neu 1", false);
  put("updates/big2.bin", "neu 2", false);
  put("updates/big3.bin", "neu 3", false);
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"},
                               {"/updates/big1.bin", "{APP}/lib/big1.bin", "neu 1"},
                               {"/updates/big2.bin", "{APP}/big2.bin", "neu 2"},
                               {"/updates/big3.bin", "{DATADIR}big3.bin", "neu 3"}}));
  const QString downloads = QDir(klProg->TMPDir).filePath("Update");
  const auto lesen = [](const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("fehlt");
  };
  // The four targets as they stand, and whatever else lies in the two folders.
  const auto stand = [&] {
    return QList<QByteArray>{lesen(prog + "/klw"), lesen(prog + "/lib/big1.bin"), lesen(prog + "/big2.bin"),
                             lesen(daten + "/big3.bin")};
  };
  const QList<QByteArray> alt{"altes Programm", "fehlt", "alt 2", "alt 3"};
  const QList<QByteArray> neu{"neues Programm", "neu 1", "neu 2", "neu 3"};
  // What the folders held before (the fixture's files) is no leftover.
  QStringList vorher;
  const auto daneben = [&] {
    QStringList r;
    for (const QString& folder : {prog, daten}) {
      QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
      while (it.hasNext()) {
        const QString p = it.next();
        if (!QStringList{prog + "/klw", prog + "/lib", prog + "/lib/big1.bin", prog + "/big2.bin", daten + "/big3.bin"}
                 .contains(p) &&
            !vorher.contains(p))
          r << p;
      }
    }
    return r;
  };
  const auto zuruecksetzen = [&] {
    QDir(prog + "/lib").removeRecursively();
    ProgramFixture::writeFile(prog + "/klw", "altes Programm");
    ProgramFixture::writeFile(prog + "/big2.bin", "alt 2");
    ProgramFixture::writeFile(daten + "/big3.bin", "alt 3");
  };
  zuruecksetzen();
  vorher = daneben();
  // Checks, downloads and installs in a process of its own, which AMoment stops at the given moment:
  // SIGKILL ends it there, SIGSTOP holds it. Its process number.
  const auto installieren = [&](const char* AMoment, int ANummer, int ASignal) {
    const pid_t kind = ::fork();
    if (kind != 0) return kind;
    TKLWebUpdate update(TKLUpdateServer::Load(), TKLUpdateOrdner::Aktuell(), "1.0.0", downloads);
    int gesehen = 0;
    update.Moment = [&](const char* AName) {
      if (std::strcmp(AName, AMoment) == 0 && ++gesehen == ANummer) ::raise(ASignal);
    };
    QString fehler;
    const bool ok = update.Pruefen(fehler) == TKLWebUpdate::NeueVersion && update.Herunterladen(fehler) &&
                    update.Installieren(fehler);
    ::_exit(ok ? 0 : 1);
  };
  struct Case {
    const char* moment;
    int nummer;
    bool ganz;  // the next start completes it
  };
  const std::vector<Case> cases{{"bereitgestellt", 1, false}, {"bereitgestellt", 3, false},
                                {"bereitgestellt", 4, false}, {"ersetzen", 1, true},
                                {"ersetzt", 1, true},         {"ersetzt", 2, true},
                                {"ersetzt", 3, true},         {"ersetzt", 4, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.moment) + " " + std::to_string(c.nummer));
    zuruecksetzen();
    const pid_t kind = installieren(c.moment, c.nummer, SIGKILL);
    ASSERT_GT(kind, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(QFile::exists(UpdateNotizDatei()));
    EXPECT_FALSE(daneben().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(downloads + "/Update-9.0.0"));

    const TKLUpdateNachholung r = UpdateResteBeimStart();
    EXPECT_EQ(r.art, c.ganz ? TKLUpdateNachholung::Vervollstaendigt : TKLUpdateNachholung::Zurueckgenommen)
        << r.Bericht.toStdString();
    EXPECT_TRUE(r.Bericht.contains(c.ganz ? "Sie wurde jetzt zu Ende geführt; die Version 9.0.0 ist installiert"
                                          : "Sie wurde zurückgenommen: Es ist alles wie vor dem Update"))
        << r.Bericht.toStdString();
    EXPECT_TRUE(r.Bericht.contains(prog + "/lib/big1.bin")) << r.Bericht.toStdString();
    EXPECT_EQ(stand(), c.ganz ? neu : alt);
    EXPECT_EQ(QFileInfo::exists(prog + "/lib"), c.ganz);
    EXPECT_TRUE(daneben().isEmpty()) << daneben().join(", ").toStdString();
    EXPECT_FALSE(QFile::exists(UpdateNotizDatei()));
    EXPECT_FALSE(QFileInfo::exists(downloads + "/Update-9.0.0"));
    // Said once: the start after it has nothing to settle.
    EXPECT_EQ(UpdateResteBeimStart().art, TKLUpdateNachholung::Nichts);
  }

  // While its install runs, its note and files stay as they are; once it was killed, the next install
  // settles it first, says so and installs.
  zuruecksetzen();
  const pid_t kind = installieren("ersetzt", 2, SIGSTOP);
  ASSERT_GT(kind, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(kind, &status, WUNTRACED), kind);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_EQ(UpdateResteBeimStart().art, TKLUpdateNachholung::Nichts);
  EXPECT_TRUE(QFile::exists(UpdateNotizDatei()));
  EXPECT_TRUE(QFileInfo::exists(downloads + "/Update-9.0.0"));
  EXPECT_EQ(lesen(prog + "/big2.bin"), "alt 2");
  ::kill(kind, SIGKILL);
  ASSERT_EQ(::waitpid(kind, &status, 0), kind);
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  ASSERT_TRUE(w.btUpdate->isEnabled()) << w.lbStatus->text().toStdString();
  w.btUpdate->click();
  EXPECT_TRUE(w.lbStatus->text().startsWith("Die Installation des Updates auf Version 9.0.0 wurde unterbrochen"))
      << w.lbStatus->text().toStdString();
  EXPECT_TRUE(w.lbStatus->text().contains("zu Ende geführt"));
  EXPECT_TRUE(w.lbStatus->text().contains("\n\nUpdate ist komplett ...\nVersion 9.0.0 wurde installiert:"));
  EXPECT_EQ(stand(), neu);
  EXPECT_TRUE(daneben().isEmpty()) << daneben().join(", ").toStdString();
  EXPECT_FALSE(QFile::exists(UpdateNotizDatei()));
}

// The teacher's install in the group's program folder (2775) is killed while its new files stand
// beside the targets, once all stand ready, or after targets were replaced. Then Ben renames the
// module's folder away and puts a link to the teacher's private folder, or a folder of his own holding
// what the install had left there, under its name. The next start acts only in the folders the install
// held: nothing is written or removed through the link or in Ben's folder, the renamed folder stays as
// it is, the program's own target gets its old file back, and the start says which folder it could not
// settle and why.
TEST_F(OnlineUpdate, AKilledInstallIsSettledOnlyInTheFoldersItHeld) {
  struct Case {
    const char* moment;
    int nummer;
  };
  for (const bool ordnerVonBen : {false, true}) {
    for (const Case c : {Case{"bereitgestellt", 2}, Case{"ersetzen", 1}, Case{"ersetzt", 1}, Case{"ersetzt", 2}}) {
      SCOPED_TRACE(std::string(c.moment) + " " + std::to_string(c.nummer) + (ordnerVonBen ? ", Ben's folder" : ", a link"));
      test::TwoUsers users(false);
      if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
      const QString prog = gruppenProgramm(users, true);
      ASSERT_FALSE(prog.isEmpty());
      const QString lib = prog + "/lib";
      const test::TwoUsers::Look privat = test::TwoUsers::look(users.own("plugin.so"));
      const QString daten = dir.file("Daten");
      ASSERT_TRUE(QDir().mkpath(daten));
      klProg->SetDataDir(daten);

      const pid_t kind = ::fork();
      ASSERT_GE(kind, 0);
      if (kind == 0) {
        TKLWebUpdate update(TKLUpdateServer::Load(), TKLUpdateOrdner{prog, users.shared(""), daten, {}}, "1.0.0",
                            dir.file("Update"));
        int gesehen = 0;
        update.Moment = [&](const char* AName) {
          if (std::strcmp(AName, c.moment) == 0 && ++gesehen == c.nummer) ::raise(SIGKILL);
        };
        QString fehler;
        const bool ok = update.Pruefen(fehler) == TKLWebUpdate::NeueVersion && update.Herunterladen(fehler) &&
                        update.Installieren(fehler);
        ::_exit(ok ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(kind, &status, 0), kind);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
      ASSERT_TRUE(QFile::exists(UpdateNotizDatei()));

      ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kBen, [&] {
                  const QByteArray von = QFile::encodeName(lib + ".weg"), nach = QFile::encodeName(lib);
                  if (::rename(nach.constData(), von.constData()) != 0) return 10;
                  if (!ordnerVonBen) return ::symlink(QFile::encodeName(users.own(".")).constData(), nach.constData()) == 0 ? 0 : 11;
                  if (::mkdir(nach.constData(), 0775) != 0) return 12;
                  for (const QString& name : QDir(lib + ".weg").entryList(QDir::Files | QDir::Hidden))
                    if (::rename(QFile::encodeName(lib + ".weg/" + name).constData(), QFile::encodeName(lib + "/" + name).constData()) != 0)
                      return 13;
                  return 0;
                }),
                0);
      // Every file of both folders with its bytes, owner and mode, as Ben left them.
      const auto stand = [](const QString& d) {
        QList<std::pair<QString, test::TwoUsers::Look>> r;
        for (const QString& name : QDir(d).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
          r.append({name, test::TwoUsers::look(d + "/" + name)});
        return r;
      };
      const auto wegVorher = stand(lib + ".weg");
      const auto libVorher = ordnerVonBen ? stand(lib) : decltype(stand(lib)){};

      const TKLUpdateNachholung r = UpdateNotizNachholen(UpdateNotizDatei());
      EXPECT_EQ(r.art, TKLUpdateNachholung::Teilweise) << r.Bericht.toStdString();
      EXPECT_TRUE(r.Bericht.contains("Der Ordner „" + lib + "“ ist nicht mehr der, in dem die Installation ihre Dateien "
                                     "angelegt hatte") &&
                  r.Bericht.contains("Für „plugin.so“ wurde dort nichts geändert."))
          << r.Bericht.toStdString();
      EXPECT_EQ(test::TwoUsers::look(users.own("plugin.so")), privat);
      EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({"plugin.so"}));
      EXPECT_EQ(stand(lib + ".weg"), wegVorher) << "the recovery acted in the renamed folder by its old name";
      if (ordnerVonBen) {
        EXPECT_EQ(stand(lib), libVorher) << "the recovery acted in Ben's folder";
      }
      EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({"klw", "lib", "lib.weg"}));
      QFile programm(prog + "/klw");
      ASSERT_TRUE(programm.open(QIODevice::ReadOnly));
      EXPECT_EQ(programm.readAll(), "altes Programm");
      EXPECT_FALSE(QFile::exists(UpdateNotizDatei()));
    }
  }
}

// An install, the teacher's or root's, is killed once it made the module's folder "lib" in the group's
// program folder and its files stand ready; then Ben renames the program folder away and puts a link to
// the teacher's private folder under its name, where an empty folder "lib" lies. The next start (the
// teacher's) or the next install (root's) removes no folder and no file through the link: the private
// folder stays as it was, what the killed install made stays in the renamed folder, and the teacher
// reads that the folder could not be settled.
TEST_F(OnlineUpdate, AKilledInstallRemovesNoFolderThroughASwappedProgramFolder) {
  for (const bool alsRoot : {false, true}) {
    SCOPED_TRACE(alsRoot ? "root's install" : "the teacher's install");
    test::TwoUsers users(false);
    if (!users.ok()) GTEST_SKIP() << users.why().toStdString();
    const QString prog = gruppenProgramm(users, false);
    ASSERT_FALSE(prog.isEmpty());
    ASSERT_TRUE(QDir().mkpath(users.own("lib")));
    ASSERT_EQ(::chown(QFile::encodeName(users.own("lib")).constData(), test::TwoUsers::kAnna, test::TwoUsers::kAnna), 0);
    const test::TwoUsers::Look privat = test::TwoUsers::look(users.own("plugin.so"));
    const QString daten = dir.file("Daten");
    ASSERT_TRUE(QDir().mkpath(daten));
    klProg->SetDataDir(daten);
    const TKLUpdateOrdner ordner{prog, users.shared(""), daten, {}};
    const QString privatRoot = dir.file("Root-tmp");
    ASSERT_TRUE(QDir().mkpath(privatRoot));
    ASSERT_TRUE(QFile::setPermissions(privatRoot, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString abgegeben = alsRoot ? handOff(ordner, dir.file("Uebergabe")) : QString();
    ASSERT_TRUE(!alsRoot || !abgegeben.isEmpty());

    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      int gesehen = 0;
      const auto moment = [&](const char* AName) {
        if (std::strcmp(AName, "bereitgestellt") == 0 && ++gesehen == 2) ::raise(SIGKILL);
      };
      if (alsRoot) {
        const UpdateInstallOrdnerOverride installOrdner(ordner, privatRoot, moment);
        UpdateUebergabeInstallieren(abgegeben);
      } else {
        TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", dir.file("Update"));
        update.Moment = moment;
        QString fehler;
        if (update.Pruefen(fehler) == TKLWebUpdate::NeueVersion && update.Herunterladen(fehler)) update.Installieren(fehler);
      }
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    ASSERT_TRUE(QFileInfo(prog + "/lib").isDir());
    ASSERT_EQ(test::TwoUsers::as(test::TwoUsers::kBen, [&] { return test::TwoUsers::swapFolder(prog, users.own(".")); }), 0);
    const QStringList gemacht =
        QDir(prog + ".weg/lib").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    ASSERT_EQ(gemacht.size(), 1);

    QString bericht;
    if (alsRoot) {
      const UpdateInstallOrdnerOverride installOrdner(ordner, privatRoot);
      const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
      EXPECT_FALSE(r.ok);
      bericht = r.Fehler;
    } else {
      const TKLUpdateNachholung r = UpdateNotizNachholen(UpdateNotizDatei());
      EXPECT_EQ(r.art, TKLUpdateNachholung::Teilweise) << r.Bericht.toStdString();
      EXPECT_TRUE(r.Bericht.contains("Der Ordner „" + prog + "/lib“ ist nicht mehr der") &&
                  r.Bericht.contains("blieben stehen") && r.Bericht.contains(prog + "/lib\n"))
          << r.Bericht.toStdString();
      bericht = r.Bericht;
      EXPECT_FALSE(QFile::exists(UpdateNotizDatei()));
    }
    EXPECT_TRUE(QFileInfo(users.own("lib")).isDir()) << "a folder was removed through the link: " << bericht.toStdString();
    EXPECT_EQ(test::TwoUsers::look(users.own("plugin.so")), privat);
    EXPECT_EQ(QDir(users.own(".")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList({"lib", "plugin.so"}));
    EXPECT_EQ(QDir(prog + ".weg/lib").entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              gemacht);
    QDir(dir.file("Uebergabe")).removeRecursively();
  }
}

// Root's install killed while it removes its private copies at its end leaves its note to the last, so
// that the next install still finds the folder and removes it, whichever copy the kill came after.
TEST_F(OnlineUpdate, RootsInstallKilledWhileItCleansUpLeavesNoPrivateCopy) {
  const RootsInstall w = rootsInstall();
  ASSERT_FALSE(w.abgegeben.isEmpty());
  const QString &prog = w.prog, &privat = w.privat, &abgegeben = w.abgegeben;
  const TKLUpdateOrdner& ordner = w.ordner;
  // The control file and three files are copied: four copies go before the note.
  for (int nummer = 1; nummer <= 4; ++nummer) {
    SCOPED_TRACE(nummer);
    ProgramFixture::writeFile(prog + "/klw", "altes Programm");
    const pid_t kind = ::fork();
    ASSERT_GE(kind, 0);
    if (kind == 0) {
      int gesehen = 0;
      const UpdateInstallOrdnerOverride installOrdner(ordner, privat, [&](const char* AMoment) {
        if (std::strcmp(AMoment, "entfernt") == 0 && ++gesehen == nummer) ::raise(SIGKILL);
      });
      UpdateUebergabeInstallieren(abgegeben);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(QDir(privat).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    {
      const UpdateInstallOrdnerOverride installOrdner(ordner, privat);
      const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
      EXPECT_TRUE(r.ok) << r.Fehler.toStdString();
    }
    EXPECT_TRUE(QDir(privat).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        << QDir(privat).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(", ").toStdString();
  }
}

// Each check starts from a clean wizard: a success before does not stay offered.
TEST_F(OnlineUpdate, EachCheckStartsClean) {
  put("updates/a.txt", "A", false);
  put("updates/b.txt", "B", false);
  put("updates/neu.txt", "Inhalt", false);
  // The last file fails its sum when the update bar already stood at two thirds.
  const QString gut = control("9.0.0",
                              {{"/updates/a.txt", "{APP}/a.txt", "A"},
                               {"/updates/b.txt", "{APP}/b.txt", "B"},
                               {"/updates/neu.txt", "{APP}/neu.txt", "Inhalt"}},
                              true);
  putControl(gut);
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  w.btUpdate->click();
  ASSERT_TRUE(w.lbStatus->text().startsWith("Update ist komplett ...\nVersion 9.0.0 wurde installiert:"));
  ASSERT_TRUE(w.btNeuStarten->isEnabled());

  struct Case {
    const char* name;
    std::function<void()> prepare;
    bool update;  // the check passes; the download then fails
  };
  const std::vector<Case> cases{
      {"Prüfsumme", [&] { put("updates/neu.txt", "anderer Inhalt", false); }, true},
      {"unsigniert", [&] { putControl(gut, false); QFile::remove(root.file("updates/KDQ_update.inf.sig")); }, false},
      {"fremder Schlüssel",
       [&] {
         putControl(gut, false);
         test::SigningKey fremd;
         fremd.signFile(root.file("updates/KDQ_update.inf"));
       },
       false},
      {"404", [&] { QFile::remove(root.file("updates/KDQ_update.inf")); }, false},
      {"Server aus", [&] { server.reset(); }, false},
  };
  for (const Case& c : cases) {
    c.prepare();
    TfrmOnlineUpdate& wizard = w;
    wizard.btStart->click();
    if (c.update) {
      ASSERT_TRUE(wizard.btUpdate->isEnabled()) << c.name;
      wizard.btUpdate->click();
    } else {
      EXPECT_TRUE(wizard.mmNeuerungen->toPlainText().isEmpty()) << c.name;
      EXPECT_FALSE(wizard.btUpdate->isEnabled()) << c.name;
    }
    EXPECT_FALSE(wizard.btNeuStarten->isEnabled()) << c.name << ": " << wizard.lbStatus->text().toStdString();
    EXPECT_FALSE(wizard.lbStatus->text().startsWith("Update ist komplett")) << c.name;
    // A failure stops both bars and empties them.
    EXPECT_GT(wizard.pbDatei->maximum(), 0) << c.name;
    EXPECT_EQ(wizard.pbDatei->value(), 0) << c.name;
    EXPECT_EQ(wizard.pbGesamt->value(), 0) << c.name;
  }
}

// Every file and folder below ARoot with owner, group, mode and size: what a refused install must leave as
// it found it.
QStringList Bestand(const QString& ARoot) {
  QStringList zeilen;
  QDirIterator it(ARoot, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString pfad = it.next();
    struct stat st {};
    if (::lstat(QFile::encodeName(pfad).constData(), &st) != 0) continue;
    zeilen << QString("%1 %2:%3 %4 %5").arg(pfad).arg(st.st_uid).arg(st.st_gid).arg(st.st_mode, 0, 8).arg(st.st_size);
  }
  zeilen.sort();
  return zeilen;
}

// Runs AWork in a child that dropped to the user AUid for good; its exit code (0 when AWork held).
int AlsBenutzer(uid_t AUid, gid_t AGid, const std::function<bool()>& AWork) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(1, &AGid) != 0 || ::setresgid(AGid, AGid, AGid) != 0 || ::setresuid(AUid, AUid, AUid) != 0) ::_exit(2);
    ::_exit(AWork() ? 0 : 1);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool DateiSchreiben(const QString& APfad, const QByteArray& AInhalt) {
  const int fd = ::open(QFile::encodeName(APfad).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644);
  const bool ok = fd >= 0 && ::write(fd, AInhalt.constData(), size_t(AInhalt.size())) == AInhalt.size();
  if (fd >= 0) ::close(fd);
  return ok;
}

// Root's command on a teacher's hand-off, with the teacher as another uid: the data folder is the one the
// hand-off names (no setting of the teacher is read), and its files are written with the teacher's rights
// only. A data folder inside the program folder, one the teacher may not write, one made read-only or
// replaced by a link, or a pipe for the hand-off's file installs nothing and leaves nothing behind, also
// not root's new file in the program folder.
TEST_F(OnlineUpdate, RootWritesTheDataFolderOnlyWithTheTeachersRights) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the teacher is another uid";
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) GTEST_SKIP() << "no user nobody to be the teacher";
  const uid_t lehrer = pw->pw_uid;
  const gid_t gruppe = pw->pw_gid;
  const auto enc = [](const QString& p) { return QFile::encodeName(p); };
  // The teacher reaches the test's folder: every folder above it searchable (the test's own temporary ones).
  for (QString d = dir.path(); d != "/"; d = QFileInfo(d).absolutePath()) {
    struct stat st {};
    ASSERT_EQ(::stat(enc(d).constData(), &st), 0);
    if (!(st.st_mode & S_IXOTH)) {
      ASSERT_EQ(::chmod(enc(d).constData(), (st.st_mode & 07777) | 0711), 0) << d.toStdString();
    }
  }
  ASSERT_EQ(::chmod(enc(dir.path()).constData(), 0755), 0);
  const QString wurzel = dir.file("Wurzel");
  const QString prog = wurzel + "/opt/klw";
  const QString home = wurzel + "/home/lehrer";
  const QString daten = home + "/Dokumente/KLW-Programm";
  const QString geheim = wurzel + "/geheim";
  ProgramFixture::writeFile(prog + "/klw", "altes Programm");
  ProgramFixture::writeFile(daten + "/Hinweis.txt", "alter Hinweis");
  ASSERT_TRUE(QDir().mkpath(geheim));
  ASSERT_EQ(::chmod(enc(geheim).constData(), 0700), 0);
  for (const QString& d : {wurzel, wurzel + "/opt", prog, wurzel + "/home"}) ASSERT_EQ(::chmod(enc(d).constData(), 0755), 0);
  put("updates/klw", "neues Programm", false);
  put("updates/Hinweis.txt", "neuer Hinweis", false);
  // Root's file first: a refusal at the data folder's file must take it away again.
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"},
                               {"/updates/Hinweis.txt", "{DATADIR}Hinweis.txt", "neuer Hinweis"}}));
  const QString abgegeben = handOff({prog, wurzel + "/opt", daten, {}}, home + "/Uebergabe");
  ASSERT_FALSE(abgegeben.isEmpty());
  const auto ausfuehren = [](const QString& prog, const QStringList& args) {
    QProcess p;
    p.start(prog, args);
    return p.waitForFinished() && p.exitCode() == 0;
  };
  const QString eigner = QString("%1:%2").arg(lehrer).arg(gruppe);
  ASSERT_TRUE(ausfuehren("chown", {"-R", eigner, home}));
  // Only the program folder is the installer's own; the data folder comes from the hand-off.
  const UpdateInstallOrdnerOverride installOrdner({prog, wurzel + "/opt", {}, {}}, QDir::tempPath());
  const QString alt = "/Dateien" + daten;

  struct Case {
    const char* name;
    std::function<bool(const QString& h)> lehrerTut;  // what the teacher does, as the teacher
    const char* grund;
  };
  // Moves the data folder's file in the hand-off to where the changed data folder puts it.
  const auto verlegen = [&](const QString& h, const QString& nach) {
    const QString ziel = h + "/Dateien" + nach;
    QString weg;
    for (const QString& teil : nach.split('/', Qt::SkipEmptyParts)) {
      weg += "/" + teil;
      ::mkdir(enc(h + "/Dateien" + weg).constData(), 0755);
    }
    if (::rename(enc(h + alt + "/Hinweis.txt").constData(), enc(ziel + "/Hinweis.txt").constData()) != 0) return false;
    for (QString d = h + alt; d != h + "/Dateien" + wurzel; d = QFileInfo(d).absolutePath())
      if (::rmdir(enc(d).constData()) != 0) return false;
    return DateiSchreiben(h + "/Datenordner", nach.toUtf8());
  };
  const std::vector<Case> cases{
      {"Datenordner im Programmordner", [&](const QString& h) { return verlegen(h, prog + "/x"); },
       "liegt im Programmordner"},
      {"Datenordner, den der Lehrer nicht schreiben darf", [&](const QString& h) { return verlegen(h, geheim); },
       "Hinweis.txt“ konnte nicht geschrieben werden: es fehlt die Berechtigung (geschrieben mit den Rechten von "
       "„nobody“); es wurde nichts installiert."},
      {"schreibgeschützter Datenordner", [&](const QString&) { return ::chmod(enc(daten).constData(), 0555) == 0; },
       "es fehlt die Berechtigung (geschrieben mit den Rechten von „nobody“)"},
      {"Datenordner ein Verweis auf root's Ordner",
       [&](const QString&) {
         return ::rename(enc(daten).constData(), enc(daten + ".alt").constData()) == 0 &&
                ::symlink(enc(geheim).constData(), enc(daten).constData()) == 0;
       },
       "es fehlt die Berechtigung"},
      {"Datenordner ein Verweis in den Programmordner",
       [&](const QString&) {
         return ::rename(enc(daten).constData(), enc(daten + ".alt").constData()) == 0 &&
                ::symlink(enc(prog).constData(), enc(daten).constData()) == 0;
       },
       "liegt im Programmordner"},
      // Root's command would wait for ever on a pipe it opened for reading.
      {"Pipe statt Datei",
       [&](const QString& h) {
         return ::unlink(enc(h + "/Datenordner").constData()) == 0 && ::mkfifo(enc(h + "/Datenordner").constData(), 0644) == 0;
       },
       "Datenordner (keine gewöhnliche Datei)"},
  };
  for (const Case& c : cases) {
    const QString h = home + QString("/Fall-%1").arg(&c - cases.data());
    ASSERT_TRUE(ausfuehren("cp", {"-a", abgegeben, h}));
    ASSERT_EQ(AlsBenutzer(lehrer, gruppe, [&] { return c.lehrerTut(h); }), 0) << c.name;
    const QStringList vorher = Bestand(wurzel);
    const TKLUpdateInstallation r = UpdateUebergabeInstallieren(h);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_TRUE(r.Fehler.contains(QString::fromUtf8(c.grund))) << c.name << ": " << r.Fehler.toStdString();
    // Nothing left, nothing changed: no new file, no folder made, no owner or mode changed.
    EXPECT_EQ(Bestand(wurzel), vorher) << c.name;
    EXPECT_TRUE(QDir(QDir::tempPath()).entryList({"klw-update-*"}, QDir::AllEntries).isEmpty()) << c.name;
    // The teacher's data folder as it was, for the next case.
    if (QFileInfo(daten).isSymLink()) {
      ASSERT_TRUE(QFile::remove(daten));
      ASSERT_EQ(::rename(enc(daten + ".alt").constData(), enc(daten).constData()), 0);
    }
    ASSERT_EQ(::chmod(enc(daten).constData(), 0755), 0);
  }

  const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
  ASSERT_TRUE(r.ok) << r.Fehler.toStdString();
  EXPECT_EQ(r.Dateien, (QStringList{prog + "/klw", daten + "/Hinweis.txt"}));
  struct stat st {};
  ASSERT_EQ(::lstat(enc(daten + "/Hinweis.txt").constData(), &st), 0);
  EXPECT_EQ(st.st_uid, lehrer);
  ASSERT_EQ(::lstat(enc(prog + "/klw").constData(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  QFile hinweis(daten + "/Hinweis.txt");
  ASSERT_TRUE(hinweis.open(QIODevice::ReadOnly));
  EXPECT_EQ(hinweis.readAll(), "neuer Hinweis");
}

// The portable edition keeps its data beside the program: {DATADIR} is "Daten" there, whatever the
// hand-off's file says.
TEST_F(OnlineUpdate, PortableEditionTakesItsDataFolderFromTheProgramFolder) {
  const QString prog = dir.file("Stick/klw");
  ProgramFixture::writeFile(prog + "/setup.ini", "[SETUP]\nPV=1\n");
  put("updates/Hinweis.txt", "neuer Hinweis", false);
  putControl(control("9.0.0", {{"/updates/Hinweis.txt", "{DATADIR}Hinweis.txt", "neuer Hinweis"}}));
  const QString abgegeben = handOff({prog, dir.file("Stick"), prog + "/Daten", {}}, dir.file("Uebergabe"));
  ASSERT_FALSE(abgegeben.isEmpty());
  ProgramFixture::writeFile(abgegeben + "/Datenordner", dir.file("anderswo").toUtf8());
  const UpdateInstallOrdnerOverride installOrdner({prog, dir.file("Stick"), {}, {}});
  const TKLUpdateInstallation r = UpdateUebergabeInstallieren(abgegeben);
  ASSERT_TRUE(r.ok) << r.Fehler.toStdString();
  EXPECT_EQ(r.Dateien, QStringList{prog + "/Daten/Hinweis.txt"});
  EXPECT_FALSE(QFileInfo::exists(dir.file("anderswo")));
}

// A program folder the user may not write: the hand-off's folder can be selected, root's command is one
// line for the shell (each path one quoted word, whatever it holds) that one button copies, and the bars
// say what happened.
TEST_F(OnlineUpdate, TheHandOffCommandIsCopiedInOneStepAndTheBarsSaySo) {
  put("updates/klw", "neues Programm", false);
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"}}));
  ProgramFixture::writeFile(progFile, "altes Programm");
  // Write-protected also for root: the program folder bound read-only over itself.
  const QByteArray p = QFile::encodeName(progDir());
  if (::mount(p.constData(), p.constData(), nullptr, MS_BIND, nullptr) != 0) GTEST_SKIP() << "no bind mount here";
  struct Aushaengen {
    QByteArray p;
    ~Aushaengen() { ::umount2(p.constData(), MNT_DETACH); }
  } aushaengen{p};
  ASSERT_EQ(::mount(nullptr, p.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0);
  // A data folder whose name a shell would otherwise take apart or run.
  const QByteArray xdg = qgetenv("XDG_DATA_HOME");
  const QString seltsam = dir.file("Lehrer's $(touch getan) Daten");
  qputenv("XDG_DATA_HOME", QFile::encodeName(seltsam));
  const QString ordner =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath("Updates/9.0.0");
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  ASSERT_TRUE(w.btUpdate->isEnabled()) << w.lbStatus->text().toStdString();
  w.btUpdate->click();
  qputenv("XDG_DATA_HOME", xdg);
  EXPECT_TRUE(w.lbStatus->text().contains(ordner)) << w.lbStatus->text().toStdString();
  EXPECT_TRUE(w.lbStatus->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_FALSE(w.eBefehl->isHidden());
  EXPECT_FALSE(w.btKopieren->isHidden());
  w.btKopieren->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), w.eBefehl->text());
  // The shell takes the command as three words, and runs nothing of the names.
  QProcess sh;
  sh.setWorkingDirectory(dir.path());
  sh.start("sh", {"-c", "set -- " + w.eBefehl->text() + "; printf '%s\\n' \"$@\""});
  ASSERT_TRUE(sh.waitForFinished());
  EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), progFile + "\n--install-update\n" + ordner + "\n");
  EXPECT_FALSE(QFile::exists(dir.file("getan")));
  EXPECT_EQ(w.pbDatei->text(), "Heruntergeladen und geprüft");
  EXPECT_EQ(w.pbGesamt->text(), "Nicht installiert: für einen Administrator abgelegt");
  // The next check starts with bars that count again.
  w.btStart->click();
  EXPECT_TRUE(w.eBefehl->isHidden());
  EXPECT_EQ(w.pbGesamt->format(), "%p%");
}

// "Verlassen" while a file comes cancels the download: the window goes once it stopped, and nothing is
// installed or handed off.
TEST_F(OnlineUpdate, ClosingTheWizardDuringTheDownloadCancelsIt) {
  put("updates/a.txt", "A", false);
  putControl(control("9.0.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}, {"/stockt/b.txt", "{APP}/b.txt", "B"}}));
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.show();
  w.btStart->click();
  ASSERT_TRUE(w.btUpdate->isEnabled()) << w.lbStatus->text().toStdString();
  bool gedrueckt = false;
  // Pressed once the second file (a server that stalls) has begun to arrive.
  QObject::connect(w.pbDatei, &QProgressBar::valueChanged, &w, [&](int v) {
    if (gedrueckt || w.pbGesamt->value() != 1 || v <= 0) return;
    gedrueckt = true;
    QTimer::singleShot(0, w.btVerlassen, &QPushButton::click);
  });
  prompter.button(ui::mrOk);
  w.btUpdate->click();
  EXPECT_TRUE(gedrueckt);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(w.result(), QDialog::Rejected);
  EXPECT_EQ(prompter.last().content, "Der Download wurde abgebrochen; es wurde nichts installiert.");
  EXPECT_FALSE(QFile::exists(progDir() + "/a.txt"));
  EXPECT_FALSE(QFile::exists(progDir() + "/b.txt"));
  EXPECT_FALSE(w.lbStatus->text().startsWith("Update ist komplett"));
  EXPECT_FALSE(QFileInfo::exists(QDir(klProg->TMPDir).filePath("Update/Update-9.0.0")));
}

// Every server call of the wizard runs while the window stays live: a notice address that takes the
// request and never answers holds nothing up. The update is said as installed before the notice;
// "Abbruch" ends the notice, "Verlassen" ends it and closes the window; a silent check is closed the same
// way and nothing of it is installed.
TEST_F(OnlineUpdate, ASilentServerNeverFreezesTheWizard) {
  const net::StallTimeOverride stall(30);
  put("updates/a.txt", "A", false);
  putControl(control("9.0.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}}, true));
  put("download_update.php.stumm", "", false);
  struct Case {
    const char* name;
    bool update;          // the check answers; the notice after the install is silent
    QPushButton* TfrmOnlineUpdate::*knopf;
  };
  const std::vector<Case> cases{{"Hinweis, Abbruch", true, &TfrmOnlineUpdate::btAbbruch},
                                {"Hinweis, Verlassen", true, &TfrmOnlineUpdate::btVerlassen},
                                {"Prüfung, Verlassen", false, &TfrmOnlineUpdate::btVerlassen}};
  for (const Case& c : cases) {
    QFile::remove(progDir() + "/a.txt");
    if (!c.update) put("updates/KDQ_update.inf.stumm", "", false);
    TfrmOnlineUpdate w(TKLUpdateServer::Load());
    w.show();
    if (c.update) {
      w.btStart->click();
      ASSERT_TRUE(w.btUpdate->isEnabled()) << c.name << ": " << w.lbStatus->text().toStdString();
    }
    // The window's own timer keeps running while the server is silent; once the call hangs, the button.
    int takte = 0;
    bool gedrueckt = false;
    QElapsedTimer gewartet;
    QTimer takt;
    QObject::connect(&takt, &QTimer::timeout, &w, [&] {
      ++takte;
      const bool wartet = c.update ? w.lbStatus->text().startsWith("Update ist komplett") : true;
      if (gedrueckt || takte < 10 || !wartet || !w.btAbbruch->isEnabled()) return;
      gedrueckt = true;
      EXPECT_FALSE(w.btNeuStarten->isEnabled()) << c.name;
      gewartet.start();
      (w.*c.knopf)->click();
    });
    takt.start(20);
    (c.update ? w.btUpdate : w.btStart)->click();
    ASSERT_TRUE(gedrueckt) << c.name << ": " << w.lbStatus->text().toStdString();
    EXPECT_LT(gewartet.elapsed(), 10000) << c.name;
    EXPECT_FALSE(w.btAbbruch->isEnabled()) << c.name;
    const bool verlassen = c.knopf == &TfrmOnlineUpdate::btVerlassen;
    EXPECT_EQ(w.isVisible(), !verlassen) << c.name;
    // Installed only when it was said so, before the notice.
    EXPECT_EQ(QFile::exists(progDir() + "/a.txt"), c.update) << c.name;
    EXPECT_EQ(w.lbStatus->text().startsWith("Update ist komplett"), c.update) << c.name;
    EXPECT_EQ(w.btNeuStarten->isEnabled(), c.update && !verlassen) << c.name;
  }
}

// The install is all or nothing: every target is checked and written beside itself before any is
// replaced, and a replace that fails puts back what went before it. The cause is named.
TEST_F(OnlineUpdate, AnInstallThatCannotBeCompletedChangesNothing) {
  const QString prog = progDir();
  ProgramFixture::writeFile(progFile, "altes Programm");
  QFile::setPermissions(progFile, QFile::Permissions(0x7755));
  put("updates/klw", "neues Programm", false);
  put("updates/x.txt", "neu", false);
  struct Case {
    const char* name;
    std::function<QString()> prepare;  // the second target's path on the server's list
    QString grund;
  };
  const std::vector<Case> cases{
      {"ein Ordner auf dem Weg ist eine Datei",
       [&] {
         ProgramFixture::writeFile(prog + "/sperre", "Datei");
         return QStringLiteral("{APP}/sperre/x.txt");
       },
       "„" + prog + "/sperre/x.txt“ kann nicht geschrieben werden: ein Teil des Pfads ist kein Ordner."},
      {"das Ziel ist ein Ordner",
       [&] {
         QDir().mkpath(prog + "/lib/x.txt");
         return QStringLiteral("{APP}/lib/x.txt");
       },
       "„" + prog + "/lib/x.txt“ kann nicht geschrieben werden: dort steht ein Ordner."},
      {"ein neuer Ordner unter einer Datei",
       [&] {
         ProgramFixture::writeFile(prog + "/neu", "Datei");
         return QStringLiteral("{APP}/neu/tief/x.txt");
       },
       "„" + prog + "/neu/tief/x.txt“ kann nicht geschrieben werden: ein Teil des Pfads ist kein Ordner."},
      {"ein anderes Programm benutzt das zweite Ziel",
       [&] {
         ProgramFixture::writeFile(prog + "/b.txt", "alt");
         ProgramFixture::writeFile(sys::useLockName(prog + "/b.txt"), "unlesbar");
         return QStringLiteral("{APP}/b.txt");
       },
       "„" + prog + "/b.txt“ konnte nicht ersetzt werden: "},
  };
  for (const Case& c : cases) {
    putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"}, {"/updates/x.txt", c.prepare(), "neu"}}));
    const QStringList vorherProg = QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    TfrmOnlineUpdate w(TKLUpdateServer::Load());
    w.btStart->click();
    ASSERT_TRUE(w.btUpdate->isEnabled()) << c.name << ": " << w.lbStatus->text().toStdString();
    w.btUpdate->click();
    const QString status = w.lbStatus->text();
    EXPECT_TRUE(status.startsWith("Fehler beim Installieren des Updates\nDas Update wurde nicht installiert; es ist "
                                  "alles wie vorher.\n"))
        << c.name << ": " << status.toStdString();
    EXPECT_TRUE(status.contains(c.grund)) << c.name << ": " << status.toStdString();
    EXPECT_FALSE(w.btNeuStarten->isEnabled()) << c.name;
    // The program file is the old one, with its mode; nothing new or kept lies beside the targets.
    QFile alt(progFile);
    ASSERT_TRUE(alt.open(QIODevice::ReadOnly));
    EXPECT_EQ(alt.readAll(), "altes Programm") << c.name;
    EXPECT_EQ(QFile::permissions(progFile), QFile::Permissions(0x7755)) << c.name;
    EXPECT_EQ(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), vorherProg) << c.name;
  }
  // Once the way is free, the same update installs whole: the program keeps its mode, a new file is
  // readable by all, and no second name of a replaced file stays.
  QFile::remove(sys::useLockName(prog + "/b.txt"));
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"}, {"/updates/x.txt", "{APP}/neu2/x.txt", "neu"}}));
  const QStringList vorher = QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  w.btUpdate->click();
  ASSERT_TRUE(w.lbStatus->text().startsWith("Update ist komplett")) << w.lbStatus->text().toStdString();
  QFile neu(progFile);
  ASSERT_TRUE(neu.open(QIODevice::ReadOnly));
  EXPECT_EQ(neu.readAll(), "neues Programm");
  EXPECT_EQ(QFile::permissions(progFile), QFile::Permissions(0x7755));
  EXPECT_EQ(QFile::permissions(prog + "/neu2/x.txt") & 0777, QFile::Permissions(0x6444) & 0777);
  QStringList nachher = QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  nachher.removeOne("neu2");
  EXPECT_EQ(nachher, vorher);
  EXPECT_TRUE(QFileInfo(prog + "/neu2").isDir());
}

// "Neu starten" ends this program: the wizard and the updates window close, and so does the main window
// once they are gone (which closes the data file); the new program starts only after that. A close the
// main window refuses drops the restart.
TEST_F(OnlineUpdate, NeuStartenClosesTheWindowsAndTheMainWindow) {
  put("updates/a.txt", "A", false);
  putControl(control("9.0.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}}, true));
  struct Hauptfenster : QMainWindow {
    bool ablehnen = false;
    void closeEvent(QCloseEvent* e) override { ablehnen ? e->ignore() : e->accept(); }
  };
  for (const bool ablehnen : {false, true}) {
    QFile::remove(progDir() + "/a.txt");
    NeustartVerwerfen();
    Hauptfenster haupt;
    haupt.ablehnen = ablehnen;
    haupt.show();
    QWidget* vorher = frmMainWidget;
    frmMainWidget = &haupt;
    bool assistentZu = false;
    runWindow([&](TfrmUpdates& f) {
      prompter.modal([&](QDialog& d) {
        auto& wizard = static_cast<TfrmOnlineUpdate&>(d);
        wizard.btStart->click();
        wizard.btUpdate->click();
        EXPECT_TRUE(wizard.btNeuStarten->isEnabled()) << wizard.lbStatus->text().toStdString();
        prompter.button(ui::mrYes);
        wizard.btNeuStarten->click();
        assistentZu = wizard.result() == QDialog::Accepted;
        return wizard.result();
      });
      f.btProgrammUpdate->click();
      EXPECT_EQ(f.result(), QDialog::Accepted);
      // Nothing closes the main window while a window over it is still open.
      EXPECT_TRUE(haupt.isVisible());
    });
    EXPECT_TRUE(assistentZu);
    EXPECT_TRUE(NeustartAngefordert());
    QElapsedTimer gewartet;
    gewartet.start();
    while (NeustartAngefordert() && haupt.isVisible() && gewartet.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(haupt.isVisible(), ablehnen);
    EXPECT_EQ(NeustartAngefordert(), !ablehnen);
    frmMainWidget = vorher;
  }
  NeustartVerwerfen();
}

// A long status (the hand-off's folder and targets, the files installed) is read whole: the window
// grows no taller than the screen, and what does not fit then scrolls.
TEST_F(OnlineUpdate, ALongStatusFitsOrScrolls) {
  QList<std::tuple<QString, QString, QByteArray>> dateien;
  for (int i = 0; i < 80; ++i) {
    put(QString("updates/lib/modul%1.so").arg(i), "Modul", false);
    dateien.append({QString("/updates/lib/modul%1.so").arg(i), QString("{APP}/lib/modul%1.so").arg(i), "Modul"});
  }
  putControl(control("9.0.0", dateien));
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.show();
  w.btStart->click();
  ASSERT_TRUE(w.btUpdate->isEnabled());
  w.btUpdate->click();
  const QString text = w.lbStatus->text();
  ASSERT_TRUE(text.contains("modul79.so")) << text.toStdString();
  ASSERT_TRUE(w.screen());
  EXPECT_LE(w.height(), w.screen()->availableGeometry().height());
  // The label holds its whole text, and the area around it scrolls to its end.
  QCoreApplication::processEvents();
  EXPECT_TRUE(w.saStatus->isAncestorOf(w.lbStatus));
  EXPECT_GE(w.lbStatus->height(), w.lbStatus->heightForWidth(w.lbStatus->width()));
  EXPECT_GE(w.saStatus->viewport()->height() + w.saStatus->verticalScrollBar()->maximum(), w.lbStatus->height());
}

// A control file that comes without a length is held to its limit as it arrives.
TEST_F(OnlineUpdate, AControlFileWithoutALengthIsHeldToItsLimit) {
  putControl(control("9.0.0", {}) + "Neuerungen=" + QString(2 << 20, 'x') + "\n");
  const auto s = sys::userSettings(klProg->RegKeyUser + "\\Update");
  s->setValue("UpdateServer", server->httpUrl() + "/ohnelaenge");
  s->sync();
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.btStart->click();
  EXPECT_TRUE(w.lbStatus->text().contains(
      QString("„KDQ_update.inf“ auf dem Server 127.0.0.1:%1 ist größer als erlaubt (höchstens 1 MB).").arg(server->port())))
      << w.lbStatus->text().left(300).toStdString();
  EXPECT_FALSE(w.btUpdate->isEnabled());
}

// "Schließen" while a forms download runs cancels it and closes the window, and the user reads that
// nothing was installed; while it runs, nothing else that downloads can be started.
TEST_F(Updates, ClosingDuringAFormsDownloadCancelsItAndNothingStartsASecond) {
  const auto s = sys::userSettings(klProg->RegKeyUser + "\\Update");
  s->setValue("DownloadServer", server->httpUrl() + "/stockt");
  s->setValue("FormularServer", server->httpUrl() + "/stockt");
  s->sync();
  const std::vector<std::pair<const char*, QPushButton* TfrmUpdates::*>> starts{
      {"Musterformulare", &TfrmUpdates::btFormularDownload}, {"Formular-Nr.", &TfrmUpdates::btFormularNrDownload}};
  for (const auto& [name, knopf] : starts) {
    const qsizetype gezeigt = prompter.shown().size();
    bool gedrueckt = false;
    runWindow(
        [&](TfrmUpdates& f) {
      f.show();
      f.eFormularNr->setText("3");
      QObject::connect(f.pbDownload, &QProgressBar::valueChanged, &f, [&](int v) {
        if (gedrueckt || v <= 0) return;
        gedrueckt = true;
        for (QPushButton* b : {f.btFormularDownload, f.btFormularNrDownload, f.btProgrammUpdate, f.btNeuerungen})
          EXPECT_FALSE(b->isEnabled()) << name << ": " << b->objectName().toStdString();
        EXPECT_TRUE(f.eFormularNr->isReadOnly()) << name;
        // A typed number does not bring the button back while the download runs.
        f.eFormularNr->setText("4");
        EXPECT_FALSE(f.btFormularNrDownload->isEnabled()) << name;
        QTimer::singleShot(0, f.btClose, &QPushButton::click);
      });
      (f.*knopf)->click();
      EXPECT_TRUE(gedrueckt) << name;
      EXPECT_FALSE(f.isVisible()) << name;
      EXPECT_EQ(f.result(), QDialog::Accepted) << name;
    },
        [&] { prompter.button(ui::mrOk); });
    // After the window went, the user reads that nothing was installed, and nothing else.
    ASSERT_EQ(prompter.shown().size(), gezeigt + 2) << name << ": " << prompter.last().content.toStdString();
    EXPECT_EQ(prompter.last().content, "Der Download wurde abgebrochen; es wurde nichts installiert.") << name;
  }
  EXPECT_TRUE(forms().isEmpty());
}

// Return while a download runs presses nothing, wherever the focus went from the clicked button that
// was disabled, and whichever button is the default: the download goes on and the window stays.
// Escape then cancels it and closes the window, and the user reads that nothing was installed.
TEST_F(OnlineUpdate, ReturnDuringADownloadPressesNothingAndEscapeCancelsIt) {
  const auto s = sys::userSettings(klProg->RegKeyUser + "\\Update");
  s->setValue("DownloadServer", server->httpUrl() + "/stockt");
  s->setValue("FormularServer", server->httpUrl() + "/stockt");
  s->sync();
  put("updates/a.txt", "A", false);
  putControl(control("9.0.0", {{"/updates/a.txt", "{APP}/a.txt", "A"}, {"/stockt/b.txt", "{APP}/b.txt", "B"}}));
  const QString abgebrochen = "Der Download wurde abgebrochen; es wurde nichts installiert.";
  const auto taste = [](QWidget* AZiel, Qt::Key ATaste) {
    QKeyEvent druck(QEvent::KeyPress, ATaste, Qt::NoModifier);
    QApplication::sendEvent(AZiel, &druck);
    QKeyEvent los(QEvent::KeyRelease, ATaste, Qt::NoModifier);
    QApplication::sendEvent(AZiel, &los);
  };
  // Once the download runs: Return and Enter to the focused control and to the window, then Escape.
  struct Gesehen {
    bool gedrueckt = false, sichtbar = false, laeuft = false;
    QString fokus;
  };
  const auto tasten = [&](QDialog& AFenster, QPushButton* AAbbruch, Gesehen& AGesehen) {
    AGesehen.gedrueckt = true;
    QTimer::singleShot(0, &AFenster, [&, AAbbruch] {
      QWidget* fokus = AFenster.focusWidget() ? AFenster.focusWidget() : &AFenster;
      AGesehen.fokus = fokus->objectName();
      for (QWidget* ziel : {fokus, static_cast<QWidget*>(&AFenster)})
        for (const Qt::Key k : {Qt::Key_Return, Qt::Key_Enter}) taste(ziel, k);
      AGesehen.sichtbar = AFenster.isVisible();
      AGesehen.laeuft = AAbbruch->isEnabled();
      taste(fokus, Qt::Key_Escape);
    });
  };
  const std::vector<std::pair<const char*, QPushButton* TfrmUpdates::*>> starts{
      {"Musterformulare", &TfrmUpdates::btFormularDownload}, {"Formular-Nr.", &TfrmUpdates::btFormularNrDownload}};
  for (const auto& [name, knopf] : starts) {
    SCOPED_TRACE(name);
    Gesehen gesehen;
    runWindow(
        [&, knopf = knopf](TfrmUpdates& f) {
          f.show();
          f.eFormularNr->setText("3");
          f.btClose->setDefault(true);
          QObject::connect(f.pbDownload, &QProgressBar::valueChanged, &f, [&](int v) {
            if (!gesehen.gedrueckt && v > 0) tasten(f, f.btAbbrechen, gesehen);
          });
          (f.*knopf)->setFocus();
          (f.*knopf)->click();
          EXPECT_FALSE(f.isVisible());
        },
        [&] { prompter.button(ui::mrOk); });
    ASSERT_TRUE(gesehen.gedrueckt);
    EXPECT_FALSE(gesehen.fokus.isEmpty());
    EXPECT_TRUE(gesehen.sichtbar) << gesehen.fokus.toStdString();
    EXPECT_TRUE(gesehen.laeuft) << gesehen.fokus.toStdString();
    EXPECT_EQ(prompter.last().content, abgebrochen);
  }
  EXPECT_TRUE(forms().isEmpty());

  // The same in the online update, where the focus goes from "Update" to "Verlassen".
  TfrmOnlineUpdate w(TKLUpdateServer::Load());
  w.show();
  w.btStart->click();
  ASSERT_TRUE(w.btUpdate->isEnabled()) << w.lbStatus->text().toStdString();
  Gesehen gesehen;
  QObject::connect(w.pbDatei, &QProgressBar::valueChanged, &w, [&](int v) {
    if (!gesehen.gedrueckt && w.pbGesamt->value() == 1 && v > 0) tasten(w, w.btAbbruch, gesehen);
  });
  prompter.button(ui::mrOk);
  w.btUpdate->setFocus();
  w.btUpdate->click();
  ASSERT_TRUE(gesehen.gedrueckt);
  EXPECT_EQ(gesehen.fokus, "btVerlassen");
  EXPECT_TRUE(gesehen.sichtbar);
  EXPECT_TRUE(gesehen.laeuft);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(prompter.last().content, abgebrochen);
  EXPECT_FALSE(QFile::exists(progDir() + "/a.txt"));
  EXPECT_FALSE(QFile::exists(progDir() + "/b.txt"));
}

TEST(UpdatePrefix, FirstOccurrenceOfEachPrefixIgnoringCase) {
  const TKLUpdateOrdner o{"/opt/klw", "/opt", "/home/l/Daten", "/home/l/Vorlagen"};
  const QList<std::pair<QString, QString>> cases{
      {"{APP}/klw", "/opt/klw/klw"},
      {"{app}/lib/{APP}", "/opt/klw/lib/{APP}"},
      {"{APPDIR}/x", "/opt/klw/x"},
      {"{PARENTAPPDIR}/y", "/opt/y"},
      {"{DATADIR}muster.db", "/home/l/Daten/muster.db"},
      {"{TEMPLATEDIR}a.vxz", "/home/l/Vorlagen/a.vxz"},
      {"{FormularDir}b.fr3", "/home/l/Vorlagen/b.fr3"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(UpdatePrefixUmwandeln(in, o), out) << in.toStdString();
  // The root keeps its slash.
  EXPECT_EQ(UpdatePrefixUmwandeln("{APP}", {"/", "/", {}, {}}), "/");

  const QList<std::pair<QString, bool>> ziele{
      {"/opt/klw/klw", true},          {"/opt/klw/lib/x.so", true},       {"/home/l/Daten/a.db", true},
      {"/opt/klw/../etc/passwd", false}, {"/opt/klw", false},             {"/opt/klwx/datei", false},
      {"/opt/y", false},               {"relativ/datei", false},          {"/opt/klw/ordner/", false},
  };
  for (const auto& [ziel, erlaubt] : ziele) EXPECT_EQ(UpdateZielErlaubt(ziel, o), erlaubt) << ziel.toStdString();
}

}  // namespace
