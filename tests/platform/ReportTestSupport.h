#pragma once
// Shared pieces of the report tests: an encrypted data file with a list of rows, and templates built
// from band texts.
#include <gtest/gtest.h>

#include <QString>

#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/report/Report.h"
#include "tests/support/TempDir.h"

namespace test {

// Table Liste (Nr, Gruppe, Name, Text, Bild) in an encrypted file of the test's folder.
class ListFile {
 public:
  ListFile() {
    EXPECT_TRUE(conn.open(dir.file("liste.klwkd"), "geheim", true));
    EXPECT_TRUE(
        conn.exec("CREATE TABLE Liste (ID INTEGER PRIMARY KEY, Nr INTEGER, Gruppe VARCHAR(20), "
                  "Name VARCHAR(40), Text TEXT, Bild BLOB)"));
  }

  void add(int nr, const QString& gruppe, const QString& name, const QString& text = {}, const QByteArray& bild = {}) {
    db::Query q(&conn, "INSERT INTO Liste (Nr, Gruppe, Name, Text, Bild) VALUES (:Nr, :Gruppe, :Name, :Text, :Bild)");
    q.setParam("Nr", nr);
    q.setParam("Gruppe", gruppe);
    q.setParam("Name", name);
    q.setParam("Text", text);
    q.setParam("Bild", bild.isEmpty() ? QVariant() : QVariant(bild));
    EXPECT_TRUE(q.execute());
  }

  // count rows "Zeile 1" ... with groups "Gruppe A", "Gruppe B", ... of perGroup rows each.
  void addRows(int count, int perGroup = 1000) {
    conn.begin();
    for (int i = 1; i <= count; ++i)
      add(i, "Gruppe " + QString(QChar('A' + (i - 1) / perGroup)), QStringLiteral("Zeile %1").arg(i));
    conn.commit();
  }

  TempDir dir;
  db::Connection conn;
};

// A template of one A4 page (margins 10 mm) holding the bands, each a <band> element.
inline report::Template pageOf(const QString& bands) {
  report::Template t;
  QString error;
  EXPECT_TRUE(report::Template::fromXml(
      ("<report><page size=\"A4\" left=\"15\" top=\"10\" right=\"10\" bottom=\"10\">" + bands + "</page></report>")
          .toUtf8(),
      t, &error))
      << error.toStdString();
  return t;
}

// Page header with the title, a footer "Seite n von N", and a data band over Liste.
inline QString listBands(const QString& extra = {}, const QString& dataObjects = {}) {
  return R"(<band type="pageHeader" name="Kopf" height="10"><text name="Titel" x="0" y="0" width="185" height="8" size="14" bold="true">Klassenliste</text></band>
            <band type="pageFooter" name="Fuss" height="6"><text name="Seite" x="0" y="0" width="185" height="5" align="right">Seite [PAGE#] von [TOTALPAGES#]</text></band>)" +
         extra + R"(<band type="masterData" name="Daten" source="Liste" height="6">)" +
         (dataObjects.isEmpty()
              ? QStringLiteral(R"(<text name="Name" x="0" y="0" width="60" height="6" frame="all">[Liste.Name]</text>)")
              : dataObjects) +
         "</band>";
}

}  // namespace test
