// The cloud-storage windows: their controls and the switched-off connection.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "core/KLProg.h"
#include "exchange/fKLCloudspeicher.h"
#include "platform/sys/UserSettings.h"
#include "tests/support/ProgramFixture.h"
#include "tests/support/ScriptedPrompter.h"

namespace {

using Cloudspeicher = test::ProgramFixture;

// The upload button needs a file name, a password and a chosen storage; the scripted dialog
// removes each requirement in turn and watches the button.
TEST_F(Cloudspeicher, UploadIsEnabledOnlyWithNamePasswordAndStorage) {
  test::ScriptedPrompter prompter;
  TfrmKLCloudspeicherUpload w;
  // The callback runs while Execute shows the dialog modally, so it is registered before Execute
  // is called.
  prompter.modal([](QDialog& d) {
    auto& f = static_cast<TfrmKLCloudspeicherUpload&>(d);
    EXPECT_EQ(f.lbFileExt->text(), ".klwx");
    EXPECT_EQ(f.eKennwort->text(), "pw");
    EXPECT_EQ(f.eKennwort->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(f.btUpload->isEnabled());
    f.eFileName->setText("Klasse5");
    // The typed name gets the extension from lbFileExt: "Klasse5" becomes "Klasse5.klwx".
    EXPECT_EQ(f.FFileName, "Klasse5.klwx");
    EXPECT_FALSE(f.btUpload->isEnabled());
    f.cbCloud->setCurrentIndex(2);
    EXPECT_TRUE(f.btUpload->isEnabled());
    f.eKennwort->clear();
    EXPECT_FALSE(f.btUpload->isEnabled());
    f.btCancel->click();
    return d.result();
  });
  // The "pw" argument pre-fills eKennwort, as checked above; Cancel makes Execute return 0.
  EXPECT_EQ(w.Execute("Datei", ".klwx", 1, "pw"), 0);
  EXPECT_EQ(w.windowTitle(), KLProgName());
}

TEST_F(Cloudspeicher, ConnectingReportsTheSwitchedOffFunction) {
  test::ScriptedPrompter prompter;
  TfrmKLCloudspeicherDownload w;
  EXPECT_EQ(w.cbCloud->count(), 4);
  w.cbCloud->setCurrentIndex(1);
  // The scripted answer must be queued before the click that raises the message box.
  prompter.button(ui::mrOk);
  w.cbCloudClick();
  EXPECT_EQ(prompter.last().content, "Für diesen Cloudspeicher sind keine Anwendungsdaten eingerichtet.");
  // With a client ID stored in the user settings, connecting gets past the first message and
  // reaches the switched-off one.
  sys::userSettings(klProg->RegKeyUser + "\\Cloudspeicher")->setValue("OneDriveClientID", "id-der-Schule");
  prompter.button(ui::mrOk);
  w.cbCloudClick();
  EXPECT_EQ(prompter.last().content, "Verbindung zum Cloudspeicher - Funktion in dieser Programmversion gesperrt.");
  EXPECT_FALSE(w.Authenticated);
  EXPECT_FALSE(w.btDownload->isEnabled());
  // Without a connection the folder button creates nothing.
  prompter.text("Neu");
  w.btNewFolderClick();
  EXPECT_EQ(w.tvCloud->topLevelItemCount(), 0);
}

}  // namespace
