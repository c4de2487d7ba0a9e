#include "platform/files/WorkbookReader.h"

#include <QXmlStreamReader>

#include "platform/files/ZipArchive.h"

namespace files {

namespace {

constexpr qint64 kMaxPart = 64LL * 1024 * 1024;

bool failed(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters.
int spalteAus(const QString& ARef) {
  int col = 0;
  int letters = 0;
  for (const QChar c : ARef) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
    col = col * 26 + (c.unicode() - 'A' + 1);
    if (++letters > 3) return -1;
  }
  return letters ? col - 1 : -1;
}

QString zahlText(const QString& AValue) {
  bool ok = false;
  const double d = AValue.toDouble(&ok);
  return ok ? QString::number(d, 'g', 15) : AValue;
}

// Text of the <t> elements below the current element (rich text has several), up to its end.
QString textBis(QXmlStreamReader& xml, const QString& AEnde) {
  QString text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("t")) text += xml.readElementText();
    if (xml.isEndElement() && xml.name() == AEnde) break;
  }
  return text;
}

}  // namespace

bool readWorkbook(const QString& APath, const QString& ASheet, QList<QStringList>& ARows, QString* AError, int AMaxRows,
                  int AMaxColumns) {
  ARows.clear();
  ZipReader zip;
  const QString kein = QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xlsx).");
  if (!zip.open(APath)) return failed(AError, kein);
  auto teil = [&zip](const QString& AName, QByteArray& AData) {
    const int i = zip.indexOf(AName);
    return i >= 0 && zip.read(i, AData, kMaxPart);
  };

  // The sheet's part: its relation id in the workbook, the target in the workbook's relations.
  QByteArray workbook, rels;
  if (!teil(QStringLiteral("xl/workbook.xml"), workbook) || !teil(QStringLiteral("xl/_rels/workbook.xml.rels"), rels))
    return failed(AError, kein);
  QString relId;
  for (QXmlStreamReader xml(workbook); !xml.atEnd();) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("sheet")) continue;
    const QString id = xml.attributes().value(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                                              QStringLiteral("id")).toString();
    if (relId.isEmpty()) relId = id;
    if (!ASheet.isEmpty() && xml.attributes().value(QStringLiteral("name")) == ASheet) {
      relId = id;
      break;
    }
  }
  QString target;
  for (QXmlStreamReader xml(rels); !xml.atEnd();) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
        xml.attributes().value(QStringLiteral("Id")) == relId)
      target = xml.attributes().value(QStringLiteral("Target")).toString();
  }
  if (target.startsWith(QLatin1Char('/'))) target = target.mid(1);
  else target = QStringLiteral("xl/") + target;
  QByteArray sheet;
  if (relId.isEmpty() || !teil(target, sheet)) return failed(AError, kein);

  QStringList shared;
  QByteArray strings;
  if (teil(QStringLiteral("xl/sharedStrings.xml"), strings)) {
    for (QXmlStreamReader xml(strings); !xml.atEnd();) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("si")) shared << textBis(xml, QStringLiteral("si"));
    }
  }

  QXmlStreamReader xml(sheet);
  int row = -1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("row")) {
      // The row number comes from the file: outside 1 ... AMaxRows the row is left out, and a row
      // without a number follows the previous one without passing the limit.
      bool ok = false;
      const int r = xml.attributes().value(QStringLiteral("r")).toInt(&ok);
      if (ok) row = r >= 1 && r <= AMaxRows ? r - 1 : AMaxRows;
      else row = int(qMin<qint64>(qint64(row) + 1, AMaxRows));
      continue;
    }
    if (!xml.isStartElement() || xml.name() != QLatin1String("c") || row < 0 || row >= AMaxRows) continue;
    const int col = spalteAus(xml.attributes().value(QStringLiteral("r")).toString());
    const QString typ = xml.attributes().value(QStringLiteral("t")).toString();
    QString wert;
    if (typ == QLatin1String("inlineStr")) {
      wert = textBis(xml, QStringLiteral("c"));
    } else {
      QString v;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("v")) v = xml.readElementText();
        if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
      }
      if (typ == QLatin1String("s")) wert = shared.value(v.toInt());
      else if (typ == QLatin1String("str") || typ == QLatin1String("b") || typ == QLatin1String("e")) wert = v;
      else wert = zahlText(v);
    }
    if (col < 0 || col >= AMaxColumns) continue;
    while (ARows.size() <= row) ARows << QStringList();
    QStringList& cells = ARows[row];
    while (cells.size() <= col) cells << QString();
    cells[col] = wert;
  }
  if (xml.hasError()) {
    ARows.clear();
    return failed(AError, kein);
  }
  return true;
}

}  // namespace files
