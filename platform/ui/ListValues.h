#pragma once
// Lists of values in combo boxes that edit a stored value. Filling a list or showing a record's value
// is no edit: both run with the box's signals blocked, so no change handler writes anything back. A
// stored value that the list does not offer stays shown and selectable: it becomes an entry of its own,
// which goes again when the box shows another value.

#include <QString>
#include <QStringList>

class QComboBox;

namespace ui {

// Replaces the entries of ABox by AEntries and keeps the value it shows.
void setListEntries(QComboBox* ABox, const QStringList& AEntries);
// Shows AValue in ABox: its entry is selected, or one is added for it. An empty value selects the empty
// entry, if there is one, else nothing.
void showListValue(QComboBox* ABox, const QString& AValue);

}  // namespace ui
