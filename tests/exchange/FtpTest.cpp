// The FTP settings and the picture upload against a real FTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>

#include "core/KLProg.h"
#include "exchange/fKLFTPOptions.h"
#include "exchange/klWeb.h"
#include "platform/sys/UserSettings.h"
#include "tests/support/ImageBytes.h"
#include "tests/support/LocalServer.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

// The files below a folder, relative, sorted.
QStringList tree(const QString& root) {
  // Only files are listed, taken from every subfolder. Paths are relative to root, so the server
  // layout can be compared without the temporary path. Sorting removes any dependence on the order
  // in which files are found.
  QStringList out;
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

class Ftp : public test::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // If the base fixture failed fatally, stop here so that no server or files are set up on top
    // of it.
    if (HasFatalFailure()) return;
    QDir().mkpath(serverRoot.path());
    // The server serves serverRoot and accepts only this user with "geheim". fill uses the same
    // user name, so only the password decides whether the login succeeds.
    server = test::LocalServer::ftp(serverRoot.path(), "lehrer", "geheim");
    ASSERT_TRUE(server);
    // Klasse5/foto.jpg, Klasse6/foto.jpg and Klasse6/FOTO.jpg share one name apart from case.
    // Uploaded flat, they must arrive as foto.jpg, FOTO_2.jpg and foto_3.jpg.
    writeFile(pictures.file("Klasse5/foto.jpg"), test::imageBytes(Qt::red, "JPG", 8, 8));
    writeFile(pictures.file("Klasse6/foto.jpg"), test::imageBytes(Qt::blue, "JPG", 8, 8));
    writeFile(pictures.file("Klasse6/FOTO.jpg"), test::imageBytes(Qt::green, "JPG", 8, 8));
    writeFile(pictures.file("schulfest.jpg"), test::imageBytes(Qt::yellow, "JPG", 8, 8));
    // A text file, and a .jpg whose bytes are not a picture. The expected server tree contains
    // neither.
    writeFile(pictures.file("notizen.txt"), "kein Bild");
    writeFile(pictures.file("getarnt.jpg"), "auch kein Bild");
  }

  // Runs the window on the picture folder; AWork fills it and presses its buttons.
  bool run(const std::function<void(TfrmKLFTPOptions&)>& AWork) {
    // The handler runs once the dialog is shown modally. Its return value, the dialog's result, is
    // what the modal call reports back.
    prompter.modal([&](QDialog& d) {
      auto& f = static_cast<TfrmKLFTPOptions&>(d);
      AWork(f);
      return d.result();
    });
    // Opens the options window on the picture folder; the handler registered above then fills it.
    klFtp->DLGFTPOptions(pictures.path());
    return true;
  }
  void fill(TfrmKLFTPOptions& f, const QString& password, bool passive) {
    f.eFTPHost->setText(server->ftpHost());
    f.eFTPSubDir->setText("www/bilder");
    f.eFTPUserID->setText("lehrer");
    f.eFTPPassword->setText(password);
    f.eFTPPassive->setChecked(passive);
    // Pasted as a whole: nothing of it may climb out of the server folder.
    f.eUploadDir->setText("../x ä");
  }

  test::TempDir serverRoot;
  test::TempDir pictures;
  std::unique_ptr<test::LocalServer> server;
  test::ScriptedPrompter prompter;
};

TEST_F(Ftp, PicturesOfTheTreeAreUploadedFlatWithoutOverwritingEachOther) {
  // Both transfer modes are run, and the server folder is cleared after each pass.
  for (const bool passive : {true, false}) {
    run([&](TfrmKLFTPOptions& f) {
      fill(f, "geheim", passive);
      // The window cleans the pasted name at once: ".", ".", "/", "x", " " and "ä" become "_",
      // "_", "_", "x", "_" and "_", giving "___x__".
      EXPECT_EQ(f.eUploadDir->text(), "___x__");
      // Queues the OK answer for the message box shown when the transfer ends.
      prompter.button(ui::mrOk);
      f.btPublish->click();
      EXPECT_EQ(prompter.last().content, "Datenübertragung abgeschlossen.");
      f.btClose->click();
    });
    EXPECT_EQ(tree(serverRoot.path()), (QStringList{"www/bilder/___x__/FOTO_2.jpg", "www/bilder/___x__/foto.jpg",
                                                     "www/bilder/___x__/foto_3.jpg", "www/bilder/___x__/schulfest.jpg"}))
        << passive;
    // Removes what this pass uploaded, so the next pass is compared against an empty server.
    QDir(serverRoot.file("www")).removeRecursively();
  }
  // The three pictures of one name are three different pictures on the server.
  EXPECT_EQ(TfrmKLFTPOptions::UploadListe(pictures.path()).size(), 4);

  // Host, folder and mode are kept, user name and password nowhere.
  const auto s = sys::userSettings(klProg->RegKeyUser + "\\FTP");
  EXPECT_EQ(s->value("FTPHOST").toString(), server->ftpHost());
  EXPECT_EQ(s->value("FTPSUBDIR").toString(), "www/bilder/");
  EXPECT_FALSE(s->value("FTPPASSIV").toBool());
  // sync writes the settings to disk before the raw file is searched.
  s->sync();
  QFile settingsFile(s->fileName());
  ASSERT_TRUE(settingsFile.open(QIODevice::ReadOnly));
  const QByteArray stored = settingsFile.readAll();
  EXPECT_FALSE(stored.contains("geheim"));
  EXPECT_FALSE(stored.contains("lehrer"));
  // The password survives only in memory on klFtp.
  EXPECT_EQ(klFtp->FTPPassword, "geheim");
}

TEST_F(Ftp, WrongAccessDataAndMissingFieldsAreReported) {
  run([&](TfrmKLFTPOptions& f) {
    prompter.button(ui::mrOk);
    // All fields are still empty, so the access data are asked for first.
    f.btPublish->click();
    EXPECT_EQ(prompter.last().content, "Bitte kontrollieren Sie die Zugangsdaten.");
    f.eFTPHost->setText(server->ftpHost());
    prompter.button(ui::mrOk);
    // With only the host set, the missing picture folder name is reported next.
    f.btPublish->click();
    EXPECT_EQ(prompter.last().content, "Bitte geben Sie zunächst einen Namen für den neuen Bilderordner ein.");
    fill(f, "falsch", true);
    prompter.button(ui::mrOk);
    f.btPublish->click();
    EXPECT_EQ(prompter.last().content, "Fehler beim Verbindungsaufbau. Bitte kontrollieren Sie die Zugangsdaten.");
    // Closing as the close box does; the check below expects no FTPHOST in the settings
    // afterwards.
    f.reject();
  });
  EXPECT_TRUE(tree(serverRoot.path()).isEmpty());
  // Closed with the close box: nothing written to the settings.
  EXPECT_FALSE(sys::userSettings(klProg->RegKeyUser + "\\FTP")->contains("FTPHOST"));
}

TEST(FtpRules, FolderRuleAndNameCleaning) {
  const QList<std::pair<QString, QString>> ordner{
      {"", "/"}, {"bilder", "/bilder/"}, {"www/bilder", "www/bilder/"}, {"/www/", "/www/"}, {"/a", "/a/"}};
  for (const auto& [in, out] : ordner) EXPECT_EQ(FTPOrdnerRegel(in), out) << in.toStdString();
  EXPECT_EQ(FTPOrdnerNameBereinigen("Schulfest 2026"), "Schulfest_2026");
  // The two dots, the slash, the two dots and the backslash before x give six underscores.
  EXPECT_EQ(FTPOrdnerNameBereinigen("../..\\x"), "______x");
  EXPECT_EQ(FTPOrdnerNameBereinigen("Größe: {a}~§?*<>\"#$%&+,;"), "Gr__e___a_______________");
  // Letters, digits, hyphen and underscore pass unchanged.
  EXPECT_EQ(FTPOrdnerNameBereinigen("Klasse-5a_B"), "Klasse-5a_B");
}

}  // namespace
