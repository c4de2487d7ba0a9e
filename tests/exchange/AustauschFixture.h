/*
 * Each test gets a fresh source file from SetUp, with a fixed clock and school year. seed fills
 * it, schreiben exports the chosen parts from the open connection, wechseln closes it and creates
 * the target, and lesen imports an exchange file into whatever file dmData holds at that point.
 * The order matters: schreiben must run before wechseln, because it reads from dmData. lesen reads
 * the exchange file through its own connection while writing into dmData. anna and ben keep the
 * source IDs of the two seeded pupils.
 */
#pragma once
// A seeded school file (pupils with every column filled, grades of two terms, documents, forms, text
// modules, settings, subjects) and the steps of a round trip: write an exchange file from it, open
// another data file, read the exchange file into that one.

#include <QByteArray>
#include <QDate>
#include <QVariantMap>

#include "core/Data.h"
#include "core/KLProg.h"
#include "exchange/KLDatenaustausch.h"
#include "exchange/KLDatenaustauschImport.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/sys/Clock.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"

namespace test {

// Pupil columns that stay in the file they belong to.
inline const QStringList& lokaleSchuelerSpalten() {
  // vollerSchueler leaves these columns unset, and the round-trip comparison drops them.
  static const QStringList s{"ID", "M", "MLock", "Status", "SJ", "HJ", "FaecherlisteID"};
  return s;
}

class AustauschFixture : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    // Fixed clock: the information record's creation date and time are asserted from this value.
    sys::setNow(QDateTime(QDate(2024, 1, 15), QTime(10, 30)));
    // The source file is named quelle.klwkd because the information record is expected to name the
    // database by this file name.
    create(dir.file("quelle.klwkd"), "geheim");
    // School year and half-year that the exported information record names as "2023/2024 1.
    // Halbjahr".
    klSchule->Schuljahr = QStringLiteral("2023/2024");
    klSchule->Halbjahr = 1;
  }

  // Every row of a statement as column -> value.
  static QList<QVariantMap> zeilen(db::Connection& c, const QString& sql) {
    QList<QVariantMap> out;
    db::Query q(&c, sql);
    // A statement that fails to open gives an empty list instead of an error. The loop runs only
    // when the first row exists and stops when next returns false.
    if (q.open())
      for (bool row = !q.eof(); row; row = q.next()) {
        QVariantMap m;
        // Keys are the result's field names, so aliases such as SName become keys as well.
        for (int i = 0; i < q.fieldCount(); ++i) m.insert(q.fieldNameAt(i), q.valueAt(i));
        out << m;
      }
    return out;
  }
  QList<QVariantMap> zeilen(const QString& sql) { return zeilen(dmData->DBConnection, sql); }

  // A pupil whose every column (but the local ones) holds a value of its type.
  qint64 vollerSchueler(const QString& name, const QString& vorname, const QString& geburtsdatum, const QString& klasse) {
    // addPupil sets the name, first name and class, so the loop below skips those columns together
    // with the local ones.
    const qint64 id = addPupil(name, vorname, klasse);
    QStringList sets;
    db::Query q(&dmData->DBConnection);
    QList<QPair<QString, QVariant>> werte;
    // n counts only the columns that get filled, so values differ per column. Integers run 11, 12
    // and so on. Dates cycle through August 2017 via n % 28 + 1; for example n = 30 gives
    // 2017-08-03.
    int n = 1;
    for (const db::ColumnInfo& c : dmData->DBConnection.columns("Schueler")) {
      if (lokaleSchuelerSpalten().contains(c.name) || c.name == "Name" || c.name == "Vorname" || c.name == "Klasse") continue;
      QVariant v;
      switch (c.type) {
        case db::FieldType::Integer: v = 10 + n; break;
        case db::FieldType::Boolean: v = 1; break;
        case db::FieldType::Date: v = QStringLiteral("2017-08-%1").arg(n % 28 + 1, 2, 10, QLatin1Char('0')); break;
        // Ten bytes with an embedded zero byte, so the explicit length is needed; appending the
        // surname makes each pupil's blob different.
        case db::FieldType::Blob: v = QByteArray("\x89PNG\0\x01Bild", 10) + name.toUtf8(); break;
        // Text columns get the first four letters of the column name plus the surname; for example
        // Geburtsort becomes "Gebu Beispiel", which a later test checks.
        default: v = QStringLiteral("%1 %2").arg(c.name.left(4), name); break;
      }
      werte.append({c.name, v});
      ++n;
    }
    // After the loop, a few columns get fixed values in place of the generic ones: the given birth
    // date, sex W, school entry year and date, leaving date and stage.
    for (auto& [spalte, wert] : werte) {
      if (spalte == "Geburtsdatum") wert = geburtsdatum;
      if (spalte == "Geschlecht") wert = "W";
      if (spalte == "Einschuljahr") wert = 2017;
      if (spalte == "Einschuldatum") wert = "2017-08-01";
      if (spalte == "Abgangdatum") wert = "2099-07-31";
      if (spalte == "Stufe") wert = 7;
      // Each column name is quoted as an identifier and also used as its parameter name, so one
      // statement sets every column.
      sets << db::quoteIdentifier(spalte) + " = :" + spalte;
    }
    q.setSql("UPDATE Schueler SET " + sets.join(", ") + " WHERE ID = :ZielID");
    for (const auto& [spalte, wert] : werte) q.setParam(spalte, wert);
    // The row to update is bound under its own parameter name.
    q.setParam("ZielID", id);
    EXPECT_TRUE(q.execute());
    return id;
  }

  void addDokument(qint64 pid, const QString& typ, const QString& bezeichnung, const QString& guid,
                   const QByteArray& daten = "Inhalt") {
    // Only the pupil, GUID, type, description and data vary per call; every other column gets a
    // fixed non-null value, so the round trip has something to compare.
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Dokumente (PID, Nr, GUID, Kategorie, TYP, Bezeichnung, Daten, Bemerkung, Ersteller, "
                "Bearbeiter, M, MI, Status, DatumE, DatumB, DatumV) VALUES (:PID, 3, :GUID, 'Schule', :TYP, :B, :D, "
                "'Notiz dazu', 'KL', 'SL', 1, 2, 4, '2023-09-01', '2023-10-02', '2024-03-04')");
    q.setParam("PID", pid);
    // An empty guid is stored as NULL, not as an empty string.
    q.setParam("GUID", guid.isEmpty() ? QVariant() : QVariant(guid));
    q.setParam("TYP", typ);
    q.setParam("B", bezeichnung);
    q.setParam("D", daten);
    EXPECT_TRUE(q.execute());
  }

  // The school file of the round trips.
  void seed() {
    anna = vollerSchueler("Muster", "Anna", "2012-03-04", "7a");
    ben = vollerSchueler("Beispiel", "Ben", "2011-11-30", "7b");
    db::Connection& c = dmData->DBConnection;
    // Three grades are of 2023 half-year 1 and one is of 2022 half-year 2. Because schreiben
    // exports 2023/1, the round trip expects three grades to arrive.
    ASSERT_TRUE(c.exec(
        "INSERT INTO Notensammlung (SID, Nummer, SJ, HJ, FachKZ, FachName, Note, Kurs, Anmerkung, Text, Art, Lehrer, Gruppe, "
        "Block, Wertung, Datum) VALUES "
        "(" + QString::number(anna) + ", 1, 2023, 1, 'DE', 'Deutsch', '2', 'E', 'a', 'Liest gern.', 1, 'KL', 'HF', 2, 3, '2024-01-20'),"
        "(" + QString::number(anna) + ", 2, 2023, 1, 'MA', 'Mathematik', '3', 'G', NULL, NULL, 1, 'MÜ', 'HF', 2, 3, '2024-01-20'),"
        "(" + QString::number(ben) + ", 1, 2023, 1, 'DE', 'Deutsch', '4', NULL, NULL, 'Übt noch.', 1, 'KL', 'HF', 2, 3, NULL),"
        "(" + QString::number(anna) + ", 1, 2022, 2, 'DE', 'Deutsch', '1', NULL, NULL, NULL, 1, 'KL', 'HF', 2, 3, NULL)"));
    // The PDF bytes contain a zero byte, hence the explicit length of 14.
    addDokument(anna, "PDF", "Zeugniskopie", "{A-1}", QByteArray("%PDF-1.4\0binär", 14));
    addDokument(ben, "NOTIZ", "Elterngespräch", "");
    // Forms, text modules and subjects are emptied first, so each table holds exactly the seeded
    // row.
    ASSERT_TRUE(c.exec("DELETE FROM Formulare"));
    ASSERT_TRUE(c.exec(
        "INSERT INTO Formulare (FormularNr, FormularCode, SammlungID, Kategorie, Gruppe, GruppeID, ParentID, Name, TYP, "
        "Formular, Bemerkung, Vorschrift, Aktiv, Standard, POS, M, DatumE, DatumB, Ersteller, GruppeA, GruppeB) VALUES "
        "(7, 'Z7', 2, 'Zeugnis', 'Eigene', 3, 0, 'Zeugnis Klasse 7', 'VXZ', X'3C646F632F3E', 'Bem', '§ 5', 1, 1, 4, 0, "
        "'2023-05-06 07:08:09', '2023-06-07 08:09:10', 'KL', 'NI', 'OBS')"));
    ASSERT_TRUE(c.exec("DELETE FROM Textbausteine"));
    ASSERT_TRUE(c.exec("INSERT INTO Textbausteine (SammlungID, GruppeID, Nummer, KZ, Text, Fachbereich, Wertung) VALUES "
                       "(1, 0, 1, 'LES1', '<Er/Sie> liest flüssig.', 'Deutsch', 2)"));
    ASSERT_TRUE(c.exec("DELETE FROM Faecher"));
    ASSERT_TRUE(c.exec(
        "INSERT INTO Faecher (Nummer, Name, Bezeichnung, Bemerkung, Auswahldaten, Gruppe, Feldart, MTextfeld, MNotenfeld, "
        "MAnkreuzfeld, MEpochalfach, MKurse, Kursbezeichnungen, Wertung, W1, W2, W3, Dauer, Wochenstunden, Block, Art, SJ, HJ, "
        "Bundesland, Schulform, Stufen, StufeV, StufeB, Datenfeld, Textbausteinkategorie, Aktiv, Pos) VALUES "
        "(1, 'DE', 'Deutsch', 'b', 'a', 'HF', 2, 1, 1, 0, 0, 1, 'G,E', 2, 1, 2, 3, 45, 4.5, 1, 0, 2023, 1, 'NI', 'OBS', 5, 5, 10, "
        "'', 'Deutsch', 1, 1)"));
    // The school name setting; the round trip expects klSchule to show it after reading.
    ASSERT_TRUE(klOptions->WriteDBString("Schule", "Schulname1", "Oberschule Nord"));
  }

  // Writes the parts of the open file into an exchange file of the test's folder.
  QString schreiben(const QString& name, const QString& passwort, int teile, TAustauschLog* log = nullptr) {
    TAustauschExport e;
    e.Datei = dir.file(name);
    e.Passwort = passwort;
    e.Teile = teile;
    // Angle brackets in the creator name; the information record is expected to show "Müller".
    e.Ersteller = "Mü<ller>";
    // Year and half-year 2023/1 decide which grades are exported; grades of other terms stay
    // behind.
    e.SJ = 2023;
    e.HJ = 1;
    e.Schuljahr = "2023/2024";
    TAustauschLog eigenes;
    // When no log is passed, a local one collects the lines, so a failed export can still print
    // them.
    const TAustauschErgebnis r = ExportAustauschdatei(e, log ? *log : eigenes);
    EXPECT_TRUE(r.ok()) << (log ? *log : eigenes).Zeilen.join('\n').toStdString();
    return e.Datei;
  }

  // Leaves the source and opens (creating it) another data file.
  void wechseln(const QString& name) {
    // The source is closed first; afterwards dmData holds the new target, created with a different
    // password.
    dmData->DBClose();
    create(dir.file(name), "anders");
  }

  TAustauschErgebnis lesen(const QString& datei, const QString& key, const TAustauschImport& optionen,
                           TAustauschLog* log = nullptr) {
    db::Connection c;
    // The exchange file gets its own connection with its key, separate from the target held by
    // dmData.
    EXPECT_TRUE(c.open(datei, key));
    TAustauschLog eigenes;
    TKLAustauschLeser leser(c, log ? *log : eigenes, optionen);
    return leser.Einlesen(datei);
  }

  // All six parts. Update mode 1 is the default; the mode test shows that 1 overwrites a known
  // pupil and 0 keeps it.
  static TAustauschImport alles(int updateArt = 1) {
    TAustauschImport o;
    o.Teile = atSchueler | atNotensammlung | atDokumente | atSchuldaten | atFormulare | atTextbausteine;
    o.SchuelerUpdateArt = updateArt;
    return o;
  }

  // Source IDs of the seeded pupils, set by seed; they stay 0 if seed is not called.
  qint64 anna = 0;
  qint64 ben = 0;
};

}  // namespace test
