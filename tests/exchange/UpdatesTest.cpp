// The updates window and the online update against signed files on a local HTTP server.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QApplication>
#include <QPushButton>
#include <QTextCursor>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "exchange/KLWebUpdate.h"
#include "exchange/fOnlineUpdate.h"
#include "exchange/fUpdates.h"
#include "platform/sys/UserSettings.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/LocalServer.h"
#include "tests/support/PackedBytes.h"
#include "tests/support/SigningKey.h"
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
  // Answers the properties dialog and the stored message of one new form.
  void expectNewForm() {
    prompter.modal(test::properties());
    prompter.button(ui::mrOk);
  }
  int taskDialogs(const QString& instruction) const {
    int n = 0;
    for (const ui::Shown& s : prompter.shown()) n += s.kind == "task" && s.instruction == instruction;
    return n;
  }

  test::TempDir root;
  test::TrustedSigningKey key;
  std::unique_ptr<test::LocalServer> server;
};

TEST_F(Updates, OnlyTheSecondArchiveExistsAndItsOneHeadIsInstalled) {
  putZip("formulare/vx5/VX5_12.klz", {{"Formulare/Zeugnis_NI_GS_Halbjahr.vxz", "vxz-inhalt"},
                                      {"Zeugnisliste.fr3", "<report/>"},
                                      {"Zeugniskopf.stv", kopfDatei("Grundschule am See")},
                                      {"liesmich.txt", "nicht importieren"}});
  downloadNr(" 12 ", [&] {
    expectNewForm();
    expectNewForm();
    prompter.button(ui::mrOk);
  });
  // The typed number without its blanks names the archive and the category.
  EXPECT_EQ(forms(), (QStringList{"Zeugnis_NI_GS_Halbjahr|Zeugnis S-12|VXZ|NI|GS", "Zeugnisliste|Zeugnis S-12|FR3||"}));
  EXPECT_EQ(content("Zeugnis_NI_GS_Halbjahr"), "vxz-inhalt");
  EXPECT_EQ(taskDialogs("Formulardownload ausgeführt"), 1);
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
  EXPECT_TRUE(prompter.last().content.contains("hilfe@example.org"));

  struct Case {
    const char* nr;
    const char* grund;
  };
  // A tampered first archive is not followed by the second one.
  putZip("erster/formulare/vx/VX_Formulare_1.zip", {{"Zeugnis.vxz", "a"}});
  put("erster/formulare/vx/VX_Formulare_1.zip", "verändert", false);
  putZip("formulare/vx5/VX5_1.klz", {{"Zeugnis.vxz", "a"}});
  put("erster/formulare/vx/VX_Formulare_2.zip", "kein zip");
  putZip("erster/formulare/vx/VX_Formulare_3.zip", {{"liesmich.txt", "nur Text"}});
  putZip("erster/formulare/vx/VX_Formulare_4.zip", {{"../Zeugnis.vxz", "a"}}, "richtig");
  // A form larger than any (an archive that unzip finds sound), and directory entries sharing one entry.
  put("erster/formulare/vx/VX_Formulare_5.zip", test::zipSharingOneEntry({"Zeugnis.vxz"}, (256 << 20) + 1));
  put("erster/formulare/vx/VX_Formulare_6.zip", test::zipSharingOneEntry({"A.vxz", "B.vxz", "C.vxz"}, 1 << 20));
  for (const Case& c : {Case{"1", "nicht gültig signiert"}, Case{"2", "beschädigt"}, Case{"3", "keine Formulare"},
                        Case{"4", "Kennwort"}, Case{"5", "enthält eine Datei, die größer ist als erlaubt (mehr als 256 MB)"},
                        Case{"6", "beschädigt"}}) {
    downloadNr(c.nr, [&] {
      if (QString(c.nr) == "4") prompter.modal(test::typePassword("falsch", "Dateikennwort"));
      prompter.button(ui::mrOk);
    });
    EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(c.grund))) << c.nr;
    EXPECT_EQ(prompter.last().instruction, "Fehler beim Download") << c.nr;
  }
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
  EXPECT_GT(count("SELECT COUNT(*) FROM Formulare"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL' AND "
                  "VS='Formular Download gestartet'"),
            1);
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
      {"Datei fehlt", da, da, {"gibt es auf dem Server nicht", "hat die Datei „VX5_5.klz“ nicht (HTTP 404)"}, true},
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
  settings->setValue("UpdateServer", abbruch);
  settings->sync();
  TfrmOnlineUpdate w2(TKLUpdateServer::Load());
  w2.btStart->click();
  EXPECT_TRUE(w2.lbStatus->text().startsWith("Fehler beim Download des Updates\nDie Verbindung zum Server"))
      << w2.lbStatus->text().toStdString();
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
  QString progDir() const { return QFileInfo(progFile).absolutePath(); }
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
  EXPECT_EQ(w.lbStatus->text(), "Update ist komplett ...");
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
      {"Quelle anderswo",
       [&] { putControl(control("9.0.0", {{"http://example.org/neu.txt", "{APP}/neu.txt", "Inhalt"}})); },
       "unvollständig"},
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

TEST_F(OnlineUpdate, ReadOnlyProgramFolderKeepsTheDownloadAndSaysWhere) {
  put("updates/klw", "neues Programm", false);
  putControl(control("9.0.0", {{"/updates/klw", "{APP}/klw", "neues Programm"}}));
  // A folder that nobody may write, not even the administrator.
  TKLUpdateOrdner ordner{"/proc/sys/klw-test", "/proc/sys", {}, {}};
  TKLWebUpdate update(TKLUpdateServer::Load(), ordner, "1.0.0", dir.file("Update"));
  QString fehler;
  ASSERT_EQ(update.Pruefen(fehler), TKLWebUpdate::NeueVersion) << fehler.toStdString();
  ASSERT_TRUE(update.Herunterladen(fehler)) << fehler.toStdString();
  EXPECT_FALSE(update.Installierbar());
  QFile f(update.Info().Dateien.at(0).Lokal);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "neues Programm");
  EXPECT_TRUE(update.Info().Dateien.at(0).Lokal.startsWith(update.DownloadOrdner()));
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
