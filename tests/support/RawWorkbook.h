#pragma once
// .xlsx workbooks of one sheet written byte by byte, for shapes no spreadsheet program writes: the
// sheet's XML is given as it stands (columns, rows, merged ranges), with one number format "00000" as
// cell style 1.

#include <QByteArray>
#include <QString>

#include "tests/support/ZipFiles.h"

namespace test {

// ASharedStrings, when given, is the inside of the shared strings' <sst> element.
inline bool writeRawXlsx(const QString& APath, const QString& ASheetName, const QByteArray& ASheetXml,
                         const QByteArray& ASharedStrings = {}) {
  const QByteArray ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  ZipEntries entries{
      {"xl/workbook.xml", "<workbook " + ns +
                               " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
                               "<sheet name=\"" + ASheetName.toUtf8() + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
       {"xl/styles.xml", "<styleSheet " + ns + "><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"00000\"/>"
                         "</numFmts><cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
       {"xl/worksheets/sheet1.xml", "<worksheet " + ns + ">" + ASheetXml + "</worksheet>"}};
  if (!ASharedStrings.isEmpty()) entries.append({"xl/sharedStrings.xml", "<sst " + ns + ">" + ASharedStrings + "</sst>"});
  return writeZip(APath, entries);
}

}  // namespace test
