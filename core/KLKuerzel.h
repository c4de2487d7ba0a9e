#pragma once
// The codes of a list edited in a grid (selection lists, the subject list): a row that holds anything
// needs a code, and no code may stand twice, also not in another letter case ("hs" beside "HS"): the
// lists are searched without regard to case. An emptied code is refused instead of dropping its row:
// a row goes only by the delete command.

#include <QString>
#include <functional>

namespace ui {
class EditGrid;
}

// Empty when every code is fine; otherwise the German reason, naming the row. AHatInhalt tells whether
// a row without a code would lose something (a stored entry, a text); ATextSpalte names the row in
// the message; AJeder starts the rule's sentence ("Jedes Fach", "Jeder Eintrag").
QString KuerzelFehler(const ui::EditGrid& AGrid, int AKuerzelSpalte, int ATextSpalte,
                      const std::function<bool(int)>& AHatInhalt, const QString& AJeder);
