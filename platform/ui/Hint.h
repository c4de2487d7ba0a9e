#pragma once
// Large hints: a bold title over a note, shown as a rich-text tooltip in the program's own light style.
// The note's line breaks are kept; an empty title leaves a plain hint of the note alone.

#include <QString>

class QAction;
class QWidget;

namespace ui {

// The tooltip text of a hint; title and note are plain text.
QString hintText(const QString& title, const QString& note);
void setHint(QAction* action, const QString& title, const QString& note);
void setHint(QWidget* widget, const QString& title, const QString& note);

// Style sheet rules that give the tooltips of a widget and its children the hint look.
QString hintStyleSheet();

// How long every hint of the program stays up, in milliseconds (Qt's own choice when not set).
void setHintDisplayTime(int msec);

}  // namespace ui
