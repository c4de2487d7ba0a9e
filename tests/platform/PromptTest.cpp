#include <gtest/gtest.h>

#include "platform/ui/Prompt.h"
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
