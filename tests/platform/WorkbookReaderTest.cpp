// Old .xls workbooks read like .xlsx ones.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/files/WorkbookReader.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkbookRows.h"

namespace {

// Saved as "Excel 97" by the office suite: a first sheet "Deckblatt", then "Schüler" with a header,
// names outside Windows-1252, a date cell, a decimal and an empty first name.
const QString kXls = QStringLiteral(KLW_TEST_DATA_DIR "/schueler.xls");

TEST(WorkbookReader, XlsSheetIsReadByNameLikeAnXlsx) {
  QList<files::WorkbookRow> read;
  QString error;
  ASSERT_TRUE(files::readWorkbook(kXls, QStringLiteral("Schüler"), read, &error)) << error.toStdString();
  QList<QStringList> rows = test::rowTexts(read);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0], (QStringList{"Name", "Vorname", "Geburtsdatum", "Note"}));
  // The date as the spreadsheet's day count, as an .xlsx date cell reads.
  EXPECT_EQ(rows[1], (QStringList{QStringLiteral("Łukasiewicz"), QStringLiteral("Ayşe Gül"), "40972", "2.5"}));
  EXPECT_EQ(rows[2], (QStringList{QStringLiteral("Öztürk"), QString(), QString(), "3"}));

  // Without a name, or with one that is missing, the first sheet.
  for (const QString& sheet : {QString(), QStringLiteral("Fehlt")}) {
    ASSERT_TRUE(files::readWorkbook(kXls, sheet, read));
    EXPECT_EQ(test::rowTexts(read), (QList<QStringList>{{QStringLiteral("nicht dieses Blatt")}}));
  }
  // The limits hold.
  ASSERT_TRUE(files::readWorkbook(kXls, QStringLiteral("Schüler"), read, nullptr, 2, 2));
  EXPECT_EQ(test::rowTexts(read), (QList<QStringList>{{"Name", "Vorname"}, {QStringLiteral("Łukasiewicz"), QStringLiteral("Ayşe Gül")}}));
}

TEST(WorkbookReader, DamagedXlsIsRefusedWithAMessage) {
  test::TempDir dir;
  QFile f(kXls);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray good = f.readAll();
  for (const QByteArray& bytes : {good.left(8), good.left(600), good.left(good.size() / 2)}) {
    const QString path = dir.file(QStringLiteral("kaputt.xls"));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(bytes);
    out.close();
    QList<files::WorkbookRow> rows{{{0, "alt"}}};
    QString error;
    EXPECT_FALSE(files::readWorkbook(path, QStringLiteral("Schüler"), rows, &error));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(error, QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx)."));
  }
}

}  // namespace
