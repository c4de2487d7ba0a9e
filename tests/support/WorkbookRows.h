#pragma once
// The rows a workbook reader gives, each as its texts from column A on, for comparing with lists.
#include <QList>
#include <QStringList>

#include "platform/files/WorkbookReader.h"

namespace test {

inline QList<QStringList> rowTexts(const QList<files::WorkbookRow>& ARows) {
  QList<QStringList> texts;
  for (const files::WorkbookRow& r : ARows) texts << files::rowTexts(r);
  return texts;
}

}  // namespace test
