#pragma once
// Tests of the pupil files: an open data file with pupils whose values test a file format (umlauts,
// quotes, semicolons, line breaks, a letter outside Windows-1252, empty and full dates, a photo), the
// main window's pupil table over them and a scripted prompter (those two from the bulk-operation tests).

#include <QProcess>
#include <QStringList>

#include "tests/school/SammelFixture.h"

namespace test {

class PupilFilesFixture : public SammelFixture {
 protected:
  static QByteArray photo() {
    static const char kBytes[] = "\xFF\xD8\xFF\xE0 JPEG-Bytes \x00\x01\x02 und mehr";
    return QByteArray(kBytes, sizeof kBytes - 1).repeated(5);  // without the closing NUL
  }

  // Müller with everything, Şahin with quotes and no dates, Zorn a leaver.
  void addPupils() {
    exec("INSERT INTO Schueler (ID, SNR, Name, Vorname, Rufname, Geschlecht, Geburtsdatum, Geburtsort, Staat, Religion,"
         " Strasse, PLZ, Ort, Telefon, EMail, Schulform, Stufe, Klasse, Klassenlehrer, Einschuljahr, Einschuldatum,"
         " Zugangdatum, Abschluss, Muttersprache, Fremdsprachen, AG, WPF, WF, FU, EB1Anrede, EB1Name, EB1Vorname,"
         " EB1Strasse, EB1Ort, EB2Anrede, EB2Name, EB2Vorname, NV, MIK, MKiga, MVorklasse, Bemerkung) VALUES "
         "(1, 1042, 'Müller', 'Anna; Maria', 'Anna', 'W', '2012-04-03', 'Köln', 'DE', 'RK',"
         " 'Große Straße 1', '50667', 'Köln', '0221 12 34', 'anna@example.org', 'GY', 5, '5a', 'Frau Öz', 2018,"
         " '2018-08-01', '2019-02-01', '', 'DE', 'EN,FR', 'Chor', 'IN', 'MU', 'LRS', 'Frau', 'Müller', 'Jutta',"
         " 'Große Straße 1', '50667 Köln', 'Herr', 'Müller', 'Jörg', 1, 1, 1, 0,"
         " 'Zeile 1' || char(13) || char(10) || 'Zeile \"2\"; Ende'),"
         "(2, NULL, 'Şahin \"Sam\"', 'Can', '', 'M', NULL, '', 'TR', 'IS', 'Weg 2', '', 'Bonn', '', '', 'GY', 7, '7b',"
         " '', NULL, NULL, NULL, '', '', '', '', '', '', '', '', '', '', '', '', '', '', '', 0, 0, 0, 1, ''),"
         "(3, 7, 'Zorn', 'Zoe', '', 'W', '2010-01-31', '', 'DE', '', '', '', '', '', '', 'GY', NULL, '<AB>', '', NULL,"
         " NULL, NULL, 'RS', '', '', '', '', '', '', '', '', '', '', '', '', '', '', 0, 0, 0, 0, NULL)");
    db::Query q(&dmData->DBConnection, "UPDATE Schueler SET Bild = :B WHERE ID = 1");
    q.setParam("B", photo());
    ASSERT_TRUE(q.execute());
  }

  // Selected columns of every pupil of the data file ordered by ID, values joined by "|".
  static QStringList rows(const QString& columns) {
    db::Query q(&dmData->DBConnection, "SELECT " + columns + " FROM Schueler ORDER BY ID");
    QStringList out;
    if (!q.open()) return out;
    for (; !q.eof(); q.next()) {
      QStringList values;
      for (int i = 0; i < q.fieldCount(); ++i) values << (q.isNullAt(i) ? QStringLiteral("NULL") : db::textOf(q.valueAt(i)));
      out << values.join('|');
    }
    return out;
  }

  // A member of a zip file (the workbook), through unzip.
  static QByteArray unzipped(const QString& AZip, const QString& AMember) {
    QProcess p;
    p.start(QStringLiteral("unzip"), {QStringLiteral("-p"), AZip, AMember});
    if (!p.waitForFinished(30000)) return {};
    return p.readAllStandardOutput();
  }

};

}  // namespace test
