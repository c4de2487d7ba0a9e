#pragma once
// Small parts that the program's forms share: named controls (tests find them by objectName) and
// the row of buttons at the bottom right.

#include <QList>
#include <QString>
#include <initializer_list>

class QAbstractScrollArea;
class QAction;
class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace ui {

// A masked entry for passwords: every typed character shows as "*".
QLineEdit* newPasswordEdit(const QString& objectName, QWidget* parent);
// A bold label, its font scaled by scale.
QLabel* newBoldLabel(const QString& objectName, QWidget* parent, double scale = 1.0);
// The blue strip at the top of a dialog with its title in large bold white letters (label "lbTitel").
QFrame* newTitleStrip(const QString& title, QWidget* parent);
QPushButton* newButton(const QString& text, const QString& objectName, QWidget* parent);
// Gives each of buttons that has no Alt letter a letter of its caption not in taken (the letters its
// page uses already), a word's first letter where one is free: a row of like buttons ("Löschen"
// beside each line) is pressed by keys too. taken gets the letters given.
void giveAltLetters(const QList<QPushButton*>& buttons, QString& taken);
// The row buttons of a list editor: "+" (btnAdd) inserts below the current row, "-" (btnDelete)
// deletes it; neither is a default button.
void newRowButtons(QWidget* parent, QPushButton*& AAdd, QPushButton*& ADelete);
// The "…" button (btnTools) that opens a list editor's menu of further functions.
QToolButton* newToolsButton(QMenu* menu, QWidget* parent);
// A named item of a menu.
QAction* newMenuItem(QMenu* menu, const QString& text, const QString& objectName);
// menu pops up where the view is clicked with the right mouse button.
void setContextMenu(QAbstractScrollArea* view, QMenu* menu);
// The buttons right-aligned in one row.
QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons);
// Stepping buttons ("<" and ">" beside a choice) keep their places while hidden, so that the controls
// beside them do not move when one appears: ">" clicked again must not hit the list or "<".
void keepPlacesWhenHidden(std::initializer_list<QWidget*> widgets, bool keep = true);
// Tab goes through the widgets in the order given (each one's own children with it); the rest of the
// window's order stays around them.
void tabInOrder(std::initializer_list<QWidget*> widgets);

}  // namespace ui
