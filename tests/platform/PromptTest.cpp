#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ui/Prompt.h"
#include "platform/ui/Repainting.h"
#include "tests/support/ScriptedPrompter.h"

TEST(Prompt, SilentDefaultCancelsWithoutAScript) {
  ui::TaskDialog d;
  d.instruction = "Frage";
  EXPECT_EQ(ui::taskDialog(d), ui::mrCancel);
  QString v = "x";
  EXPECT_FALSE(ui::prompter().textPrompt({}, v));
}

TEST(Prompt, ScriptedAnswersInOrderAndRecords) {
  test::ScriptedPrompter p;
  p.button(ui::mrCustom1).text("geheim");
  ui::TaskDialog d;
  d.title = "KLW-Programm";
  d.instruction = "Daten löschen?";
  d.customButtons = {"Löschen", "Abbrechen"};
  EXPECT_EQ(ui::taskDialog(d), ui::mrCustom1);
  QString v;
  EXPECT_TRUE(ui::prompter().textPrompt({"Kennwort", "Bitte eingeben", {}, true}, v));
  EXPECT_EQ(v, "geheim");
  ASSERT_EQ(p.shown().size(), 2u);
  EXPECT_EQ(p.shown()[0].instruction, "Daten löschen?");
  EXPECT_TRUE(p.anyContains("Bitte eingeben"));
}

namespace {

// Keeps the last task dialog as it was asked, buttons included.
class TaskDialogRecorder : public test::ScriptedPrompter {
 public:
  ui::TaskDialog asked;
  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& dialog) override {
    asked = dialog;
    return ScriptedPrompter::taskDialog(dialog);
  }
};

}  // namespace

TEST(Prompt, ConfirmActionIsTrueOnlyForTheActionButton) {
  const struct {
    test::Answer answer;
    bool confirmed;
  } cases[] = {
      {test::Answer::button_(ui::mrCustom1), true},
      {test::Answer::button_(ui::mrCustom2), false},
      {test::Answer::button_(ui::mrCancel), false},  // closed otherwise
      {test::Answer::enter_(), false},
  };
  for (const auto& c : cases) {
    TaskDialogRecorder p;
    p.answer(c.answer);
    EXPECT_EQ(ui::confirmAction("Zeugnisprogramm", ui::Icon::Warning, "Fach „Ševčík“ löschen?", "<b>Łódź</b>",
                                "Fach löschen"),
              c.confirmed);
    EXPECT_EQ(p.asked.title, "Zeugnisprogramm");
    EXPECT_EQ(p.asked.icon, ui::Icon::Warning);
    EXPECT_EQ(p.asked.instruction, "Fach „Ševčík“ löschen?");
    EXPECT_EQ(p.asked.content, "<b>Łódź</b>");
    EXPECT_EQ(p.asked.commonButtons, 0);
    EXPECT_EQ(p.asked.customButtons, QStringList({"Fach löschen", "Abbrechen"}));
    EXPECT_EQ(p.asked.defaultButton, ui::mrCustom2);
    EXPECT_TRUE(p.asked.verificationText.isEmpty());
  }
  // Without a prompter nothing is confirmed.
  EXPECT_FALSE(ui::confirmAction("Zeugnisprogramm", ui::Icon::Question, "Löschen?", {}, "Löschen"));
}

// A long step runs beside the event loop: what the window is asked to do meanwhile (here a call posted
// to this thread, as a repaint is) happens before the step ends, and the wait box stands meanwhile.
TEST(Prompt, ALongStepLeavesTheWindowRepainting) {
  test::ScriptedPrompter p;
  std::atomic<bool> bedient = false;
  bool boxWaehrend = false;
  QMetaObject::invokeMethod(
      qApp,
      [&] {
        boxWaehrend = p.waitShown();
        bedient = true;
      },
      Qt::QueuedConnection);
  bool vorEnde = false;
  ui::runRepainting("Sicherungskopie wird angelegt ...", [&] {
    // Bounded, so that a loop that does not run fails instead of hanging.
    for (int i = 0; i < 500 && !bedient; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    vorEnde = bedient;
  });
  EXPECT_TRUE(vorEnde);
  EXPECT_TRUE(boxWaehrend);
  EXPECT_FALSE(p.waitShown());
  EXPECT_EQ(p.waitTexts(), QStringList{"Sicherungskopie wird angelegt ..."});
  // A step that ends at once returns all the same; without a text no box is shown.
  ui::runRepainting({}, [] {});
  EXPECT_EQ(p.waitTexts().size(), 1);
}
