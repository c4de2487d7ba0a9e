// Every window the main window opens, shown at its default size over a file with pupils, grades and
// text modules: no window cuts a text or shows an empty list without a word. Questions and file
// dialogs are answered with cancel, so nothing is changed on the way.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QMap>
#include <QMenu>
#include <memory>

#include "app/fMain.h"
#include "core/Data.h"
#include "core/KLProg.h"
#include "tests/core/DataFixture.h"
#include "tests/support/CutTexts.h"

namespace {

// Cancels every prompt; shows every window it is asked to run, notes what it cuts and closes it.
// With KLW_FENSTER_BILDER set, a picture of each window goes into that folder.
class FensterPrompter final : public ui::Prompter {
 public:
  FensterPrompter() : previous_(ui::setPrompter(this)) {}
  ~FensterPrompter() override { ui::setPrompter(previous_); }

  QMap<QString, QStringList> cut;  // window -> what it cuts
  int gezeigt = 0;

  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog&) override { return {ui::mrCancel, false}; }
  int messageBox(const QString&, const QString&, ui::Icon, int buttons, int) override {
    return buttons & ui::btnNo ? ui::mrNo : buttons & ui::btnCancel ? ui::mrCancel : ui::mrOk;
  }
  bool textPrompt(const ui::TextPrompt&, QString&) override { return false; }
  int runModal(QDialog& dialog) override {
    look(dialog);
    return ui::mrCancel;
  }
  void showModeless(QWidget& window) override { look(window); }
  void showWait(const QString&) override { wait_ = true; }
  void hideWait() override { wait_ = false; }
  bool waitShown() const override { return wait_; }
  void setBusyCursor(bool) override {}
  void beep() override {}
  QString openFileName(const ui::FileDialog&) override { return {}; }
  QStringList openFileNames(const ui::FileDialog&) override { return {}; }
  QString saveFileName(const ui::FileDialog&) override { return {}; }
  QString existingDirectory(const ui::FileDialog&) override { return {}; }

 private:
  void look(QWidget& window) {
    const QString name = window.objectName().isEmpty() ? QString::fromLatin1(window.metaObject()->className())
                                                       : window.objectName();
    ++gezeigt;
    window.show();
    QApplication::processEvents();
    const QStringList texts = test::cutTexts(window);
    if (!texts.isEmpty()) cut[name] = texts;
    const QString folder = qEnvironmentVariable("KLW_FENSTER_BILDER");
    if (!folder.isEmpty()) window.grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
    window.hide();
  }

  ui::Prompter* previous_;
  bool wait_ = false;
};

class FensterTexte : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw", {.musterdaten = true});
    frm = std::make_unique<TfrmMain>();
    frm->resize(1400, 900);
    frm->show();
  }
  void TearDown() override {
    frm.reset();
    DataFixture::TearDown();
  }
  std::unique_ptr<TfrmMain> frm;
};

TEST_F(FensterTexte, NoWindowCutsItsTexts) {
  // Actions that end the program or the file, or reach out to servers.
  const QStringList ohne{"mnuMainButtons0", "acDBClose", "acProgEnd", "btUpdates", "pmnuFormulareDownload"};
  QStringList actions;
  for (QAction* a : frm->findChildren<QAction*>())
    if (!a->objectName().isEmpty() && !ohne.contains(a->objectName()) && !a->menu()) actions << a->objectName();
  actions.sort();
  actions.removeDuplicates();
  FensterPrompter fenster;
  for (const QString& name : actions) {
    QAction* a = frm->findChild<QAction*>(name);
    if (!a || !a->isEnabled() || !klProg->DBOpen) continue;
    a->trigger();
  }
  ASSERT_TRUE(klProg->DBOpen);
  QStringList found;
  for (auto it = fenster.cut.cbegin(); it != fenster.cut.cend(); ++it)
    found << it.key() + QStringLiteral(": ") + it.value().join(QStringLiteral(" / "));
  EXPECT_GT(fenster.gezeigt, 20);  // the sweep reached the windows
  EXPECT_EQ(found.join("\n").toStdString(), "");
}

}  // namespace
