#include "platform/ui/ListValues.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace ui {

namespace {

// Marks an entry that is there only because a stored value lacked one.
constexpr int kNurGespeichert = Qt::UserRole + 0x4c56;

}  // namespace

void showListValue(QComboBox* ABox, const QString& AValue) {
  // What the user is typing stays as it is, cursor and all.
  if (ABox->isEditable() && ABox->currentText() == AValue) return;
  const QSignalBlocker still(ABox);
  for (int i = ABox->count() - 1; i >= 0; --i)
    if (ABox->itemData(i, kNurGespeichert).toBool() && ABox->itemText(i) != AValue) ABox->removeItem(i);
  int index = ABox->findText(AValue, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index < 0 && !AValue.isEmpty()) {
    ABox->addItem(AValue);
    index = ABox->count() - 1;
    ABox->setItemData(index, true, kNurGespeichert);
  }
  ABox->setCurrentIndex(index);
  if (ABox->isEditable() && ABox->currentText() != AValue) ABox->setEditText(AValue);
}

void setListEntries(QComboBox* ABox, const QStringList& AEntries) {
  const QString wert = ABox->currentText();
  const QSignalBlocker still(ABox);
  ABox->clear();
  ABox->addItems(AEntries);
  showListValue(ABox, wert);
}

}  // namespace ui
