/*
 * Exercises db::Dataset, a row set over one table or one SELECT that can be navigated and edited,
 * against a SQLite file holding four pupils in Schueler and an empty Dokumente table. Each fixture
 * test first builds and fills both tables, stores kPhoto in row 1 and points ds at Schueler while
 * it is still closed. The tests then drive open, navigation, the Browse, Edit and Insert states
 * with post and cancel, vetoing event hooks, filters and sort order, locate, refresh and columns
 * read per record. They check the dataset and also the file itself through scalar(). db::keyRuns
 * and db::Record's reset are tested directly.
 */
#include <QDate>
#include <functional>

#include "platform/db/Dataset.h"
#include "platform/db/Record.h"
#include "tests/platform/DbTestSupport.h"

namespace {

using State = db::Dataset::State;

// The explicit length of 17 keeps the embedded zero byte and the text after it; a constructor
// taking only the pointer would stop at the zero. Tests compare blobs read back against it byte
// for byte.
const QByteArray kPhoto("\xFF\xD8\xFF\xE0 Foto \0 Daten", 17);

// conn, path, scalar, lastCode and errors come from test::DbTest. ds starts closed, so each test
// can set order, filter or columns before opening.
class DbDataset : public test::DbTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.open(path, "geheim", true));
    // Rows get IDs 1 to 4 in insert order, which later tests rely on. Row 4 differs from row 1
    // only in case, for the sort and locate checks. The CHECK lets a test make any post fail by
    // assigning 'ungültig' to Klasse.
    ASSERT_TRUE(conn.exec(
        "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(60), Vorname VARCHAR(60), "
        "Geburtsdatum DATE, M BOOLEAN, Klasse VARCHAR(25) CHECK (Klasse IS NOT 'ungültig'), Bild BLOB, "
        "Bemerkung TEXT);"
        "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, M, Klasse) VALUES "
        "('Müller', 'Anna', '2012-03-04', 0, '4a'), ('Schmidt', 'Ben', '2011-07-08', 1, '4b'), "
        "('Adler', 'Carla', '2012-01-01', 0, '3a'), ('müller', 'anton', '2012-05-05', 0, '4a');"
        "CREATE TABLE Dokumente (ID INTEGER PRIMARY KEY, PID INTEGER, Status INTEGER DEFAULT 1, Daten "
        "BLOB);"));
    // The photo is bound as a parameter so that all 17 bytes, the zero byte included, reach the
    // column.
    db::Query photo(&conn, "UPDATE Schueler SET Bild = :Bild WHERE ID = 1");
    photo.setParam("Bild", kPhoto);
    ASSERT_TRUE(photo.execute());
    // Given in lower case; SQLite matches table names without regard to case.
    ds.setTable("schueler");
    // Counts scroll events; opening lands on record 1 and fires exactly one, as the first test
    // expects.
    ds.events.afterScroll = [this](db::Dataset&) { ++scrolls; };
  }

  // Also fails when open succeeds but leaves the dataset in a state other than Browse.
  bool openTable() { return ds.open() && ds.state() == State::Browse; }

  QStringList names() {
    QStringList n;
    // ok only guards first(). Reaching the last record by next() leaves eof false, as the four
    // names read show; the failing next() past it sets eof and ends the loop.
    for (bool ok = ds.first(); ok && !ds.eof(); ds.next()) n << ds.asString("Vorname");
    return n;
  }

  // A member of the fixture, so every test starts with a fresh, closed dataset on the fixture's
  // connection.
  db::Dataset ds{&conn};
  int scrolls = 0;
};

TEST_F(DbDataset, OpensATableAndNavigates) {
  ASSERT_TRUE(openTable());
  EXPECT_EQ(ds.recordCount(), 4);
  EXPECT_EQ(ds.recNo(), 1);
  EXPECT_EQ(scrolls, 1);
  EXPECT_EQ(ds.fieldNames(),
            QStringList({"ID", "Name", "Vorname", "Geburtsdatum", "M", "Klasse", "Bild", "Bemerkung"}));
  // Field lookups ignore case; the stored name is Geburtsdatum.
  EXPECT_EQ(ds.fieldType("geburtsdatum"), db::FieldType::Date);
  EXPECT_EQ(ds.asDate("Geburtsdatum"), QDate(2012, 3, 4));
  EXPECT_TRUE(ds.first());
  // first() sets bof, and prior() from record 1 fails without moving.
  EXPECT_TRUE(ds.bof());
  EXPECT_FALSE(ds.prior());
  EXPECT_TRUE(ds.next());
  EXPECT_FALSE(ds.bof());
  EXPECT_EQ(ds.asString("Name"), "Schmidt");
  EXPECT_TRUE(ds.asBool("M"));
  // last() sets eof right away, unlike arriving at the last record by next().
  EXPECT_TRUE(ds.last());
  EXPECT_TRUE(ds.eof());
  EXPECT_EQ(ds.recNo(), 4);
  EXPECT_FALSE(ds.next());
  EXPECT_TRUE(ds.prior());
  EXPECT_EQ(ds.recNo(), 3);
  EXPECT_TRUE(ds.setRecNo(2));
  // An out-of-range number fails and leaves the position at 2.
  EXPECT_FALSE(ds.setRecNo(9));
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_EQ(names(), QStringList({"Anna", "Ben", "Carla", "anton"}));
}

TEST_F(DbDataset, InsertWritesTheAssignedColumnsAndReadsBackTheKey) {
  ASSERT_TRUE(openTable());
  // The hook fills defaults into each new row before the caller sees it; its result decides
  // whether append succeeds.
  ds.events.onNewRecord = [](db::Dataset& d) { return d.setValue("M", false) && d.setValue("Klasse", "4a"); };
  ASSERT_TRUE(ds.append());
  EXPECT_EQ(ds.state(), State::Insert);
  // append places the new row after the four loaded ones, so it is record 5 before anything is
  // written.
  EXPECT_EQ(ds.recNo(), 5);
  EXPECT_EQ(ds.asString("Klasse"), "4a");
  // The key stays null until post reads back the value the table assigned.
  EXPECT_TRUE(ds.isNull("ID"));
  ds.setValue("Name", "Neumann");
  ds.setValue("Geburtsdatum", QDate(2013, 2, 1));
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.state(), State::Browse);
  EXPECT_EQ(ds.asInteger("ID"), 5);
  EXPECT_EQ(ds.recordCount(), 5);
  // Only assigned columns are written: Vorname and Bemerkung stay NULL (the trailing "11"), the
  // date is stored as text and false as integer 0.
  EXPECT_EQ(
      scalar("SELECT Name || '|' || typeof(Geburtsdatum) || Geburtsdatum || '|' || typeof(M) || M || '|' || "
             "Klasse || '|' || (Vorname IS NULL) || (Bemerkung IS NULL) FROM Schueler WHERE ID = 5")
          .toString(),
      "Neumann|text2013-02-01|integer0|4a|11");

  // insert() puts the new record before the current one
  ASSERT_TRUE(ds.setRecNo(2));
  // insert() takes position 2 and pushes Schmidt to 3, which the next() below confirms.
  ASSERT_TRUE(ds.insert());
  EXPECT_EQ(ds.recNo(), 2);
  ds.setValue("Name", "Zweiter");
  ASSERT_TRUE(ds.post());
  // AUTOINCREMENT hands out 6 after the 5 used above.
  EXPECT_EQ(ds.asInteger("ID"), 6);
  ASSERT_TRUE(ds.next());
  EXPECT_EQ(ds.asString("Name"), "Schmidt");
}

TEST_F(DbDataset, InsertReadsBackWhatTheDatabaseFilledIn) {
  // Dokumente has no AUTOINCREMENT and a default on Status, so post must reread the row to learn
  // both the key and the default.
  db::Dataset docs(&conn);
  docs.setTable("Dokumente");
  ASSERT_TRUE(docs.open());
  ASSERT_TRUE(docs.append());
  docs.setValue("PID", 2);
  ASSERT_TRUE(docs.post());
  EXPECT_EQ(docs.asInteger("Status"), 1);  // the column's default
  EXPECT_EQ(docs.asInteger("ID"), 1);
  // A row with no assigned column still posts and gets key 2.
  ASSERT_TRUE(docs.append());  // nothing assigned at all
  ASSERT_TRUE(docs.post());
  EXPECT_EQ(docs.asInteger("ID"), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM Dokumente").toInt(), 2);
}

TEST_F(DbDataset, PostWritesOnlyTheChangedColumns) {
  ASSERT_TRUE(openTable());
  ASSERT_TRUE(ds.edit());
  // Written between edit() and post(). post sends only Vorname and M, so '5a' survives, as the
  // expected "Anne15a" shows.
  ASSERT_TRUE(conn.exec("UPDATE Schueler SET Klasse = '5a' WHERE ID = 1"));  // changed elsewhere meanwhile
  ds.setValue("Vorname", "Anne");
  ds.setValue("M", true);
  EXPECT_TRUE(ds.isModified());
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(scalar("SELECT Vorname || M || Klasse FROM Schueler WHERE ID = 1").toString(), "Anne15a");
  EXPECT_EQ(ds.asString("Vorname"), "Anne");
  // After post the buffer holds what was stored: true comes back as integer 1, not as a bool.
  EXPECT_EQ(ds.value("M"), QVariant(qint64(1)));
}

TEST_F(DbDataset, CancelRestoresAnEditAndDropsANewRecord) {
  ASSERT_TRUE(openTable());
  ASSERT_TRUE(ds.setRecNo(2));
  ASSERT_TRUE(ds.edit());
  ds.setValue("Name", "Anders");
  EXPECT_EQ(ds.asString("Name"), "Anders");
  // cancel brings back the values loaded before edit().
  ds.cancel();
  EXPECT_EQ(ds.state(), State::Browse);
  EXPECT_EQ(ds.asString("Name"), "Schmidt");
  ASSERT_TRUE(ds.append());
  ds.setValue("Name", "Weg");
  // Cancelling an append drops the unsaved row and returns to record 2, where append started.
  ds.cancel();
  EXPECT_EQ(ds.recordCount(), 4);
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 4);
  EXPECT_FALSE(ds.setValue("Name", "x"));  // not editing
  EXPECT_EQ(lastCode(), 21);
}

// Windows bound to a dataset read its current record (and grids every row) from inside its signals.
// Whatever they read while a new record comes and goes is a whole record; a cancel drops the new one
// and brings back the record shown before, after a refused save too, also on an empty table.
TEST_F(DbDataset, ANewRecordComesAndGoesWhileListenersReadEveryField) {
  struct Fall {
    const char* name;
    bool insertAt;     // insert() before the current record, else append()
    bool refused;      // a save was refused before the cancel
    bool leer;         // the table is empty
    QStringList eager;  // columns read with the rows; the others per record
  };
  // The two cases that empty the table come last, because the DELETE would leave Schueler empty
  // for every case after it.
  const Fall faelle[] = {
      {"append", false, false, false, {}},
      {"insert", true, false, false, {}},
      {"append refused", false, true, false, {}},
      {"insert refused", true, true, false, {}},
      {"append deferred", false, false, false, {"Name"}},
      {"insert refused deferred", true, true, false, {"Name"}},
      {"empty", false, false, true, {}},
      {"empty refused", false, true, true, {"Name"}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    if (f.leer) {
      ASSERT_TRUE(conn.exec("DELETE FROM Schueler"));
    }
    // A fresh dataset per case, so signal connections and eager columns do not carry over between
    // cases.
    db::Dataset d(&conn);
    d.setTable("Schueler");
    d.setEagerColumns(f.eager);
    ASSERT_TRUE(d.open());
    // Starting from record 2 makes insert and append place the new row differently; an empty table
    // has no record 2.
    ASSERT_TRUE(f.leer || d.setRecNo(2));
    const QString vorher = d.asString("Name");
    const int anzahl = d.recordCount();
    QStringList gelesen;
    // Reads every field of the current record and every cell of every row, as a bound window or
    // grid would. Each record adds one line: '-' for null, else the first three characters of the
    // value. The loop over all rows only performs the reads.
    const auto lesen = [&] {
      QString zeile;
      for (int i = 0; i < d.fieldCount(); ++i) zeile += d.isNullAt(i) ? "-" : d.valueAt(i).toString().left(3);
      for (int r = 0; r < d.recordCount(); ++r)
        for (int c = 0; c < d.fieldCount(); ++c) d.valueAt(r, c);
      gelesen << zeile;
    };
    // Every state and row signal triggers a full read, so a half-built or already dropped row
    // would be read at that very moment.
    QObject::connect(&d, &db::Dataset::stateChanged, &d, lesen);
    QObject::connect(&d, &db::Dataset::currentRowChanged, &d, lesen);
    QObject::connect(&d, &db::Dataset::rowChanged, &d, lesen);
    QObject::connect(&d, &db::Dataset::rowInserted, &d, lesen);
    QObject::connect(&d, &db::Dataset::rowRemoved, &d, lesen);
    // A grid's selection moves away from a row that is about to go: that must post nothing.
    QObject::connect(&d, &db::Dataset::rowAboutToBeRemoved, &d, [&](int row) {
      lesen();
      // row counts from 0 and setRecNo from 1, so setRecNo(row) selects the record just above the
      // leaving row. For row 0, record 2 is the one below it. This is skipped when one record or
      // none is left.
      if (d.recordCount() > 1) d.setRecNo(row == 0 ? 2 : row);
    });
    ASSERT_TRUE(f.insertAt ? d.insert() : d.append());
    d.setValue("Vorname", "Neu");
    if (f.refused) {
      // Breaks the CHECK, so the post fails and the new row stays in Insert.
      d.setValue("Klasse", "ungültig");
      EXPECT_FALSE(d.post());
      EXPECT_EQ(d.state(), State::Insert);
    }
    d.cancel();
    EXPECT_EQ(d.state(), State::Browse);
    EXPECT_EQ(d.recordCount(), anzahl);
    // The cancel returns to record 2, or to 0 when the table is empty.
    EXPECT_EQ(d.recNo(), f.leer ? 0 : 2);
    EXPECT_EQ(d.asString("Name"), vorher);
    EXPECT_FALSE(gelesen.isEmpty());
    // Nothing of the new record reached the file.
    EXPECT_EQ(scalar("SELECT count(*) FROM Schueler WHERE Vorname = 'Neu'").toInt(), 0);
    EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), anzahl);
    // The dataset goes on as usual.
    ASSERT_TRUE(d.append());
    d.setValue("Name", "Danach");
    ASSERT_TRUE(d.post());
    EXPECT_EQ(d.asString("Name"), "Danach");
    // Removes the probe row so the next case starts with the same pupils.
    ASSERT_TRUE(conn.exec("DELETE FROM Schueler WHERE Name = 'Danach'"));
  }
}

TEST_F(DbDataset, EventsCanVeto) {
  ASSERT_TRUE(openTable());
  int afterPosts = 0;
  int afterDeletes = 0;
  ds.events.afterPost = [&](db::Dataset&) { ++afterPosts; };
  ds.events.afterDelete = [&](db::Dataset&) { ++afterDeletes; };

  // The veto makes append fail with no row added and the state unchanged.
  ds.events.onNewRecord = [](db::Dataset&) { return false; };
  EXPECT_FALSE(ds.append());
  EXPECT_EQ(ds.state(), State::Browse);
  EXPECT_EQ(ds.recordCount(), 4);
  // nullptr removes the hook.
  ds.events.onNewRecord = nullptr;

  ds.events.beforePost = [](db::Dataset&) { return false; };
  ASSERT_TRUE(ds.edit());
  ds.setValue("Name", "Nie");
  EXPECT_FALSE(ds.post());
  EXPECT_EQ(ds.state(), State::Edit);
  EXPECT_FALSE(ds.next());  // moving needs the post, which is vetoed
  EXPECT_EQ(ds.recNo(), 1);
  // The handler cancels and returns true, yet post still returns false because nothing was
  // written, and afterPost does not run.
  ds.events.beforePost = [](db::Dataset& d) {
    d.cancel();  // a handler may drop the change itself
    return true;
  };
  EXPECT_FALSE(ds.post());
  EXPECT_EQ(ds.state(), State::Browse);
  EXPECT_EQ(afterPosts, 0);
  EXPECT_EQ(scalar("SELECT Name FROM Schueler WHERE ID = 1").toString(), "Müller");

  ds.events.beforeDelete = [](db::Dataset&) { return false; };
  EXPECT_FALSE(ds.remove());
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 4);
  ds.events.beforeDelete = nullptr;
  ASSERT_TRUE(ds.setRecNo(3));
  // Deleting record 3 (Adler) leaves the position at 3, now the record that followed it (anton).
  ASSERT_TRUE(ds.remove());
  EXPECT_EQ(afterDeletes, 1);
  EXPECT_EQ(ds.recordCount(), 3);
  EXPECT_EQ(ds.recNo(), 3);
  EXPECT_EQ(ds.asString("Vorname"), "anton");
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler WHERE Name = 'Adler'").toInt(), 0);
}

// What is written with a post sees the stored values and goes into the file only with the record:
// a record that cannot be written, or a companion write that fails, leaves both as they were, also
// inside a caller's transaction.
TEST_F(DbDataset, WhatIsWrittenWithAPostGoesOnlyWithTheRecord) {
  ASSERT_TRUE(openTable());
  bool mitschreiben = true;
  // The hook's INSERT copies Klasse from the file, and at the first post it still reads '4a'.
  // Returning false makes the whole post fail.
  ds.events.withPost = [&](db::Dataset& d) {
    db::Query q(&conn, "INSERT INTO Dokumente (PID, Daten) SELECT ID, Klasse FROM Schueler WHERE ID = :ID");
    q.setParam("ID", d.asInteger("ID"));
    return mitschreiben && q.execute();
  };
  const auto mitgeschrieben = [this] {
    return scalar("SELECT group_concat(PID || ':' || Daten) FROM Dokumente").toString();
  };
  ASSERT_TRUE(ds.edit() && ds.setValue("Klasse", "5a"));
  EXPECT_TRUE(ds.post());
  EXPECT_EQ(mitgeschrieben(), "1:4a");
  EXPECT_EQ(ds.asString("Klasse"), "5a");

  // An open transaction of the caller holds its own change. The failing posts below must undo only
  // their own writes, leaving the transaction open and 'davor' in place.
  ASSERT_TRUE(conn.begin());
  ASSERT_TRUE(conn.exec("UPDATE Schueler SET Bemerkung = 'davor' WHERE ID = 2"));
  for (const bool mit : {true, false}) {
    SCOPED_TRACE(mit);
    mitschreiben = mit;
    // With mit true the companion INSERT works but the record breaks the CHECK; with mit false the
    // record is valid but the hook fails. Either way Dokumente keeps one row and Klasse stays
    // '5a'.
    ASSERT_TRUE(ds.edit() && ds.setValue("Klasse", mit ? "ungültig" : "6a"));
    EXPECT_FALSE(ds.post());
    EXPECT_EQ(ds.state(), State::Edit);
    EXPECT_EQ(mitgeschrieben(), "1:4a");
    EXPECT_EQ(scalar("SELECT Klasse FROM Schueler WHERE ID = 1").toString(), "5a");
    // Drops the pending change so the next edit starts from the stored values.
    ds.cancel();
  }
  EXPECT_TRUE(conn.inTransaction());
  ASSERT_TRUE(conn.commit());
  EXPECT_EQ(scalar("SELECT Bemerkung FROM Schueler WHERE ID = 2").toString(), "davor");
}

TEST_F(DbDataset, ErrorEventsGetTheCodeAndMayCancel) {
  // Makes deleting Schmidt fail inside the database.
  ASSERT_TRUE(
      conn.exec("CREATE TRIGGER Gesperrt BEFORE DELETE ON Schueler WHEN old.Name = 'Schmidt' "
                "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END"));
  ASSERT_TRUE(openTable());
  std::vector<int> codes;
  bool cancelPending = false;
  // Post and delete errors share this handler; its result decides whether the pending record is
  // cancelled.
  ds.events.onPostError = [&](db::Dataset&, int code, const QString&) {
    codes.push_back(code);
    return cancelPending;
  };
  ds.events.onDeleteError = ds.events.onPostError;

  ASSERT_TRUE(ds.append());
  ds.setValue("Klasse", "ungültig");
  EXPECT_FALSE(ds.post());
  EXPECT_EQ(ds.state(), State::Insert);  // kept for the user to mend
  cancelPending = true;
  // With cancelPending true the second failure also drops the appended row, while post still
  // reports failure.
  EXPECT_FALSE(ds.post());
  EXPECT_EQ(ds.state(), State::Browse);
  EXPECT_EQ(ds.recordCount(), 4);

  ASSERT_TRUE(ds.locate("Name", "Schmidt"));
  EXPECT_FALSE(ds.remove());
  EXPECT_EQ(ds.recordCount(), 4);

  // A record deleted elsewhere cannot be saved: that is a failure, not a silent success.
  ASSERT_TRUE(ds.first());
  ASSERT_TRUE(conn.exec("DELETE FROM Schueler WHERE ID = 1"));
  ASSERT_TRUE(ds.edit());
  ds.setValue("Name", "Geist");
  EXPECT_FALSE(ds.post());
  // Code 19 for the three refusals (two posts and the delete the trigger blocked), then 12 for
  // saving the vanished record.
  EXPECT_EQ(codes, (std::vector<int>{19, 19, 19, 12}));
  EXPECT_EQ(errors.size(), codes.size());  // every failure also reached the connection's handler
}

TEST_F(DbDataset, FiltersAndSorts) {
  // The order is normalized: names get their declared spelling, parts are joined by ';' without
  // spaces, and the direction is in capitals.
  ASSERT_TRUE(ds.setIndexFieldNames("name; VORNAME desc"));
  EXPECT_EQ(ds.indexFieldNames(), "Name;Vorname DESC");
  ASSERT_TRUE(openTable());
  // German order: small letters before capitals only where the texts are otherwise equal.
  EXPECT_EQ(names(), QStringList({"Carla", "anton", "Anna", "Ben"}));
  // The filter reopens at record 1 with the three pupils of classes 4a and 4b.
  ASSERT_TRUE(ds.setFilterSql("Schueler.Klasse LIKE '4%'"));
  EXPECT_EQ(ds.recordCount(), 3);
  EXPECT_EQ(ds.recNo(), 1);
  ASSERT_TRUE(ds.setIndexFieldNames("Geburtsdatum"));
  // Birth dates 2011-07-08, 2012-03-04 and 2012-05-05, within the filter.
  EXPECT_EQ(names(), QStringList({"Ben", "Anna", "anton"}));
  ASSERT_TRUE(ds.setFilterSql({}));
  EXPECT_EQ(ds.recordCount(), 4);

  // Each rejected order leaves the previous one in place; the table list checked afterwards shows
  // that Schueler still exists.
  for (const char* hostile : {"Name; DROP TABLE Schueler", "Name)--", "Unbekannt", "Name DESC DESC",
                              "Name, Vorname", "\"Name\"", "1", "Name COLLATE NOCASE"}) {
    EXPECT_FALSE(ds.setIndexFieldNames(hostile)) << hostile;
    EXPECT_EQ(ds.indexFieldNames(), "Geburtsdatum");
  }
  EXPECT_EQ(conn.tableNames(), QStringList({"Dokumente", "Schueler"}));
  // An empty order falls back to key order.
  EXPECT_TRUE(ds.setIndexFieldNames(""));
  EXPECT_EQ(names(), QStringList({"Anna", "Ben", "Carla", "anton"}));  // by key

  EXPECT_FALSE(ds.setFilterSql("Klasse = "));  // broken condition: reported, dataset closed
  EXPECT_EQ(lastCode(), 1);
  EXPECT_FALSE(ds.isActive());
}

TEST_F(DbDataset, FilterValuesGoInAsParameters) {
  EXPECT_FALSE(ds.setParam("K", "4a"));  // a closed table has no statement yet
  ASSERT_TRUE(openTable());
  ASSERT_TRUE(ds.setFilterSql("Klasse = :K"));
  // The value is bound, not spliced into the SQL, so the whole string would have to equal Klasse
  // and matches no row.
  ASSERT_TRUE(ds.setParam("K", "4b' OR '1'='1"));
  ASSERT_TRUE(ds.refresh());
  EXPECT_EQ(ds.recordCount(), 0);
  ASSERT_TRUE(ds.setParam("K", "4a"));
  ASSERT_TRUE(ds.refresh());
  EXPECT_EQ(ds.recordCount(), 2);
  // The rows stay editable.
  ASSERT_TRUE(ds.edit());
  ds.setValue("M", true);
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.recordCount(), 2);
}

TEST_F(DbDataset, LocatesByOneOrSeveralFields) {
  ASSERT_TRUE(openTable());
  // Ignoring case, only row 4 matches both fields. With exact case nothing matches and the
  // position stays.
  EXPECT_TRUE(ds.locate("Name;Vorname", {"MÜLLER", "ANTON"}, Qt::CaseInsensitive));
  EXPECT_EQ(ds.asInteger("ID"), 4);
  EXPECT_FALSE(ds.locate("Name;Vorname", {"MÜLLER", "ANTON"}));
  EXPECT_EQ(ds.asInteger("ID"), 4);  // stays where it was
  EXPECT_TRUE(ds.locate("Geburtsdatum", QDate(2011, 7, 8)));
  EXPECT_EQ(ds.asString("Name"), "Schmidt");
  EXPECT_TRUE(ds.locate("id", "3"));
  EXPECT_EQ(ds.asString("Name"), "Adler");
  // true finds the first row with M = 1.
  EXPECT_TRUE(ds.locate("M", true));
  EXPECT_EQ(ds.asString("Name"), "Schmidt");
  // A null QVariant matches a NULL column.
  EXPECT_TRUE(ds.locate("Bemerkung", QVariant()));
  // An unknown field fails, and so do fewer values than fields.
  EXPECT_FALSE(ds.locate("Fehlt", 1));
  EXPECT_FALSE(ds.locate("Name;Vorname", QVariantList{"Müller"}));
}

TEST_F(DbDataset, RefreshStaysOnTheCurrentRecord) {
  ASSERT_TRUE(ds.setIndexFieldNames("Name"));
  ASSERT_TRUE(openTable());
  ASSERT_TRUE(ds.locate("Name", "Müller"));  // Adler, müller, Müller, Schmidt
  EXPECT_EQ(ds.recNo(), 3);
  // Aaron sorts first, so after refresh the same Müller is found one place further on, at 4.
  ASSERT_TRUE(conn.exec("INSERT INTO Schueler (Name) VALUES ('Aaron')"));
  ASSERT_TRUE(ds.refresh());
  EXPECT_EQ(ds.recordCount(), 5);
  EXPECT_EQ(ds.asString("Name"), "Müller");
  EXPECT_EQ(ds.recNo(), 4);
  // With Müller gone, position 4 is kept and now shows the record that moved up.
  ASSERT_TRUE(conn.exec("DELETE FROM Schueler WHERE Name = 'Müller'"));
  ASSERT_TRUE(ds.refresh());
  EXPECT_EQ(ds.recNo(), 4);  // gone: the record now at its place
  EXPECT_EQ(ds.asString("Name"), "Schmidt");
}

TEST_F(DbDataset, ReadsBlobsAndTheColumnsBehindThemPerRecord) {
  ASSERT_TRUE(conn.exec("UPDATE Schueler SET Bemerkung = 'Notiz ' || ID WHERE ID IN (1, 3)"));
  ASSERT_TRUE(openTable());
  EXPECT_EQ(ds.asString("Bemerkung"), "Notiz 1");
  // valueAt with a row index reads record 3's Bemerkung without moving away from record 1.
  EXPECT_EQ(ds.valueAt(2, ds.fieldIndex("Bemerkung")).toString(), "Notiz 3");
  EXPECT_TRUE(ds.locate("Bemerkung", "Notiz 3"));
  EXPECT_EQ(ds.recNo(), 3);
  ASSERT_TRUE(ds.edit());
  EXPECT_EQ(ds.asString("Bemerkung"), "Notiz 3");
  ds.setValue("Bemerkung", "geändert");
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.asString("Bemerkung"), "geändert");
  // refresh rereads the file and still shows the posted value.
  ASSERT_TRUE(ds.refresh());
  EXPECT_EQ(ds.asString("Bemerkung"), "geändert");
  EXPECT_TRUE(ds.isNull("Bild"));
  ASSERT_TRUE(ds.first());
  ASSERT_TRUE(ds.edit());
  ds.setValue("Bemerkung", QVariant());
  ASSERT_TRUE(ds.post());
  EXPECT_TRUE(ds.isNull("Bemerkung"));
  // Clearing Bemerkung left Bild untouched.
  EXPECT_EQ(ds.asBlob("Bild"), kPhoto);
}

TEST_F(DbDataset, LoadsBlobsOnDemandAndKeepsNullApart) {
  ASSERT_TRUE(openTable());
  EXPECT_FALSE(ds.isNull("Bild"));
  EXPECT_EQ(ds.asBlob("Bild"), kPhoto);
  ASSERT_TRUE(ds.next());
  EXPECT_TRUE(ds.isNull("Bild"));
  // asBlob of NULL gives an empty array; only isNull tells NULL and empty apart.
  EXPECT_EQ(ds.asBlob("Bild"), QByteArray());
  EXPECT_EQ(ds.valueAt(0, ds.fieldIndex("Bild")).toByteArray(), kPhoto);  // another row
  ASSERT_TRUE(ds.edit());
  EXPECT_TRUE(ds.isNull("Bild"));
  ds.setValue("Bild", QByteArray("neu"));
  // An empty string is stored as text, not NULL, as the typeof check below confirms.
  ds.setValue("Bemerkung", QString(""));
  EXPECT_EQ(ds.asBlob("Bild"), "neu");
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.asBlob("Bild"), "neu");
  EXPECT_FALSE(ds.isNull("Bemerkung"));
  EXPECT_EQ(scalar("SELECT typeof(Bild) || Bild || typeof(Bemerkung) FROM Schueler WHERE ID = 2").toString(),
            "blobneutext");
  ASSERT_TRUE(ds.first());
  ASSERT_TRUE(ds.edit());
  EXPECT_EQ(ds.asBlob("Bild"), kPhoto);  // untouched in the edit buffer
  ds.setValue("Bild", QVariant());
  ASSERT_TRUE(ds.post());
  EXPECT_TRUE(ds.isNull("Bild"));
  // Row 2 now holds 'neu', so rows 1, 3 and 4 are NULL.
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler WHERE Bild IS NULL").toInt(), 3);
}

TEST_F(DbDataset, ColumnsCanBeChosen) {
  ds.setColumns({"Name", "Klasse"});
  ASSERT_TRUE(openTable());
  // ID is put ahead of the chosen columns.
  EXPECT_EQ(ds.fieldNames(), QStringList({"ID", "Name", "Klasse"}));
  ASSERT_TRUE(ds.edit());
  ds.setValue("Klasse", "9z");
  ASSERT_TRUE(ds.post());
  // Vorname was not loaded, so the post leaves it as stored.
  EXPECT_EQ(scalar("SELECT Klasse || Vorname FROM Schueler WHERE ID = 1").toString(), "9zAnna");
  // An unknown column makes open fail.
  ds.setColumns({"Name", "Fehlt"});
  EXPECT_FALSE(ds.open());
}

TEST_F(DbDataset, ColumnsOutsideTheEagerOnesAreReadPerRecord) {
  ASSERT_TRUE(conn.exec("UPDATE Schueler SET Bemerkung = 'Notiz ' || ID WHERE ID = 3"));
  // Eager names match without regard to case.
  ds.setEagerColumns({"name", "M"});
  ASSERT_TRUE(ds.setIndexFieldNames("Klasse;Vorname"));  // the order may name any column
  ds.setFilterSql("Schueler.Klasse LIKE '4%'");
  ASSERT_TRUE(openTable());
  // Every column stays a field; the columns not named eagerly are read per record.
  EXPECT_EQ(ds.fieldNames(), QStringList({"ID", "Name", "Vorname", "Geburtsdatum", "M", "Klasse", "Bild", "Bemerkung"}));
  // Klasse then Vorname: 4a Anna, 4a anton, 4b Ben.
  EXPECT_EQ(names(), QStringList({"Anna", "anton", "Ben"}));
  ASSERT_TRUE(ds.first());
  EXPECT_EQ(ds.asDate("Geburtsdatum"), QDate(2012, 3, 4));
  EXPECT_FALSE(ds.isNull("Klasse"));
  EXPECT_TRUE(ds.isNull("Bemerkung"));
  EXPECT_FALSE(ds.isNull("Bild"));
  EXPECT_EQ(ds.asBlob("Bild"), kPhoto);
  EXPECT_EQ(ds.valueAt(2, ds.fieldIndex("Klasse")).toString(), "4b");  // another row
  EXPECT_TRUE(ds.locate("Vorname", "Ben"));
  EXPECT_EQ(ds.recNo(), 3);

  // Editing and inserting write them as usual.
  ASSERT_TRUE(ds.edit());
  EXPECT_EQ(ds.asString("Klasse"), "4b");
  ds.setValue("Bemerkung", "gelesen");
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.asString("Bemerkung"), "gelesen");
  EXPECT_EQ(ds.asString("Klasse"), "4b");
  ASSERT_TRUE(ds.append());
  ds.setValue("Name", "Zander");
  ds.setValue("Klasse", "4c");
  ASSERT_TRUE(ds.post());
  EXPECT_EQ(ds.asString("Klasse"), "4c");
  EXPECT_TRUE(ds.isNull("Vorname"));
  ASSERT_TRUE(ds.refresh());
  EXPECT_EQ(ds.recordCount(), 4);
  EXPECT_EQ(ds.asString("Name"), "Zander");
  EXPECT_EQ(scalar("SELECT group_concat(Bemerkung) FROM Schueler WHERE Bemerkung IS NOT NULL").toString(),
            "gelesen,Notiz 3");
}

TEST_F(DbDataset, TakesValuesByKeyIntoTheLoadedRowsOnly) {
  ds.setEagerColumns({"Name", "M"});  // Klasse and Bemerkung are read per record
  ds.setFilterSql("Schueler.Klasse LIKE '4%'");  // record 3 is not loaded
  ASSERT_TRUE(openTable());
  ASSERT_TRUE(ds.locate("Vorname", "Ben"));
  EXPECT_EQ(ds.asString("Klasse"), "4b");  // read ahead of the change
  int resets = 0;
  QObject::connect(&ds, &db::Dataset::rowsReset, [&resets] { ++resets; });
  // The caller wrote the file itself.
  ASSERT_TRUE(conn.exec("UPDATE Schueler SET M = 1, Klasse = '5c' WHERE ID IN (1, 2, 3)"));
  // Key 99 is absent and key 3 is filtered out, so both are skipped. Field names match without
  // case, and the whole batch raises a single rowsReset.
  ASSERT_TRUE(ds.takeValuesByKey({2, 3, 99, 1}, {"m", "Klasse"}, {true, "5c"}));
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(ds.asString("Vorname"), "Ben");  // the current record stays
  EXPECT_EQ(ds.asString("Klasse"), "5c");
  EXPECT_TRUE(ds.asBool("M"));
  const int m = ds.fieldIndex("M");
  const int klasse = ds.fieldIndex("Klasse");
  QStringList zeilen;
  for (int row = 0; row < ds.recordCount(); ++row)
    zeilen << ds.valueAt(row, klasse).toString() + (db::boolOf(ds.valueAt(row, m)) ? "+" : "-");
  // Rows in key order 1, 2, 4: the first two take the new values and row 4 stays as loaded.
  EXPECT_EQ(zeilen, QStringList({"5c+", "5c+", "4a-"}));

  // Unknown fields change nothing; the file is never written.
  EXPECT_FALSE(ds.takeValuesByKey({4}, {"Klasse", "Unbekannt"}, {"1a", 1}));
  EXPECT_EQ(ds.valueAt(2, klasse).toString(), "4a");
  // The file holds only the caller's UPDATE.
  EXPECT_EQ(scalar("SELECT group_concat(ID || Klasse || M, ' ') FROM Schueler").toString(), "15c1 25c1 35c1 44a0");
}

// Keys fall into runs without gaps, each key once.
TEST(DbKeyRuns, SortsAndJoinsNeighbours) {
  EXPECT_EQ(db::keyRuns({}), QList<qint64>());
  // The result pairs the first and last key of each run: {1,2,3} and {7,8,9} become 1,3 and 7,9. A
  // lone key pairs with itself, and duplicates count once.
  EXPECT_EQ(db::keyRuns({7}), QList<qint64>({7, 7}));
  EXPECT_EQ(db::keyRuns({3, 1, 2, 7, 2, 9, 8}), QList<qint64>({1, 3, 7, 9}));
  EXPECT_EQ(db::keyRuns({5, 1, 3}), QList<qint64>({1, 1, 3, 3, 5, 5}));
}

TEST_F(DbDataset, MovingAwayPostsAPendingChange) {
  ASSERT_TRUE(openTable());
  ASSERT_TRUE(ds.edit());
  ds.setValue("Klasse", "4c");
  // next() posts the pending edit before it moves.
  ASSERT_TRUE(ds.next());
  EXPECT_EQ(ds.state(), State::Browse);
  EXPECT_EQ(scalar("SELECT Klasse FROM Schueler WHERE ID = 1").toString(), "4c");
}

TEST_F(DbDataset, EditOnAnEmptyTableAppends) {
  // The condition is false for every row, so the set is empty.
  ASSERT_TRUE(ds.setFilterSql("0"));
  ASSERT_TRUE(openTable());
  EXPECT_TRUE(ds.isEmpty());
  EXPECT_TRUE(ds.bof() && ds.eof());
  EXPECT_EQ(ds.recNo(), 0);
  // remove fails with no record to delete.
  EXPECT_FALSE(ds.remove());
  // edit on an empty set switches to Insert, as append would.
  ASSERT_TRUE(ds.edit());
  EXPECT_EQ(ds.state(), State::Insert);
}

TEST_F(DbDataset, AnSqlSourceIsReadOnly) {
  db::Dataset q(&conn);
  q.setSelectSql("SELECT Name, Klasse, ID AS SID FROM Schueler WHERE Klasse = :Klasse ORDER BY Vorname");
  // Parameters of a SELECT source are bound before open.
  ASSERT_TRUE(q.setParam("Klasse", "4a"));
  ASSERT_TRUE(q.open());
  EXPECT_EQ(q.recordCount(), 2);
  EXPECT_EQ(q.asInteger("SID"), 1);
  EXPECT_FALSE(q.isEditable());
  // Not editable: edit fails and reports code 8.
  EXPECT_FALSE(q.edit());
  EXPECT_EQ(lastCode(), 8);
  // An SQL source takes no order by field names, but a filter still narrows its two rows to one.
  EXPECT_FALSE(q.setIndexFieldNames("Name"));
  ASSERT_TRUE(q.setFilterSql("Name = 'Müller'"));
  EXPECT_EQ(q.recordCount(), 1);
}

TEST_F(DbDataset, ClosesWithItsConnectionAndReportsBadSources) {
  ASSERT_TRUE(openTable());
  // Closing the connection closes the dataset too.
  conn.close();
  EXPECT_FALSE(ds.isActive());
  EXPECT_EQ(ds.recordCount(), 0);
  ASSERT_TRUE(conn.open(path, "geheim"));
  ASSERT_TRUE(openTable());
  EXPECT_EQ(ds.recordCount(), 4);

  // The unknown table and the unknown key column each make open fail, and each reaches the
  // connection's error handler once.
  ds.setTable("Fehlt");
  EXPECT_FALSE(ds.open());
  ds.setTable("Schueler", "Schluessel");
  EXPECT_FALSE(ds.open());
  EXPECT_EQ(errors.size(), 2u);
}

}  // namespace

TEST_F(DbDataset, ColumnNamesWithQuotesOrPlaceholdersSaveLikeAnyOther) {
  // Names with %1 and %2 placeholders or a quote must pass through insert and update unchanged.
  // The edit posts only "%2" and the first column, so the quoted column keeps 'zwei'.
  ASSERT_TRUE(conn.exec("CREATE TABLE Notizen (ID INTEGER PRIMARY KEY, \"Notiz%1%2\" TEXT, \"Zitat\"\"s\" TEXT, "
                        "\"%2\" TEXT)"));
  db::Dataset notizen(&conn);
  notizen.setTable("Notizen");
  ASSERT_TRUE(notizen.open());
  ASSERT_TRUE(notizen.append());
  ASSERT_TRUE(notizen.setValue("Notiz%1%2", "eins"));
  ASSERT_TRUE(notizen.setValue("Zitat\"s", "zwei"));
  ASSERT_TRUE(notizen.post());
  ASSERT_TRUE(notizen.edit());
  ASSERT_TRUE(notizen.setValue("%2", "drei"));
  ASSERT_TRUE(notizen.setValue("Notiz%1%2", "vier"));
  ASSERT_TRUE(notizen.post());
  EXPECT_EQ(scalar("SELECT \"Notiz%1%2\" || '|' || \"Zitat\"\"s\" || '|' || \"%2\" FROM Notizen").toString(),
            "vier|zwei|drei");
}

// A row started again from the same defaults holds only them, whatever was set or loaded in between.
TEST_F(DbDataset, ARecordResetFromDefaultsHoldsOnlyThem) {
  const QList<db::ColumnInfo> spalten = conn.columns("Schueler");
  db::Record vorgaben(spalten);
  vorgaben.setValue("M", false);
  vorgaben.setValue("Klasse", "1a");
  db::Record zeile(spalten);
  db::Query gelesen(&conn, "SELECT * FROM Schueler WHERE ID = 2");
  ASSERT_TRUE(gelesen.open());
  // Equal means the values and the set of assigned columns both match.
  const auto gleichVorgaben = [&] { return zeile.values() == vorgaben.values() && zeile.assigned() == vorgaben.assigned(); };
  // Each step leaves the row changed in its own way: one value assigned, a column assigned twice,
  // a loaded row, a load plus a change, a cleared row, or nothing at all.
  const std::function<void()> schritte[] = {
      [&] { zeile.setValue("Name", "Anna"); },
      [&] { zeile.setValue("Klasse", "2b"), zeile.setValue("M", true), zeile.setValue("Klasse", "3c"); },
      [&] { zeile.load(gelesen); },
      [&] { zeile.load(gelesen), zeile.setValue("Bemerkung", "neu"); },
      [&] { zeile.clear(); },
      [] {},
  };
  for (int i = 0; i < int(std::size(schritte)); ++i) {
    // Resetting before and after each step means the second reset must undo whatever that step
    // did.
    zeile.reset(vorgaben);
    schritte[i]();
    zeile.reset(vorgaben);
    EXPECT_TRUE(gleichVorgaben()) << "step " << i;
    // reset also leaves the row in editing mode.
    EXPECT_TRUE(zeile.isEditing());
  }
}
