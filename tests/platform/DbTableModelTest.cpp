/*
 * Tests db::TableModel, a Qt item model that shows chosen columns of a db::Dataset and follows it.
 * The fixture fills Schueler with three rows and opens the dataset ordered by Name, so the rows
 * are Adler, Müller, Schmidt. The model is built on the dataset before SetUp sets its table and
 * opens it. The tests check displayed text, editing through check boxes, the current row kept in
 * step with a selection model, and the row signals for appends, cancels, filters and removals.
 */
#include <QItemSelectionModel>
#include <memory>

#include "platform/db/Dataset.h"
#include "platform/db/TableModel.h"
#include "tests/platform/DbTestSupport.h"

namespace {

// Counts the emissions of a signal (QtTest is not linked).
template <typename Sender, typename Signal>
std::shared_ptr<int> countOf(Sender* sender, Signal signal) {
  // The shared counter stays alive both in the connected lambda and in the caller's copy after
  // countOf returns.
  auto n = std::make_shared<int>(0);
  QObject::connect(sender, signal, [n] { ++*n; });
  return n;
}

class DbTableModel : public test::DbTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(conn.open(path, "geheim", true));
    ASSERT_TRUE(conn.exec(
        "CREATE TABLE Schueler (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(60), Vorname VARCHAR(60), "
        "Geburtsdatum DATE, M BOOLEAN, Klasse VARCHAR(25));"
        "INSERT INTO Schueler (Name, Vorname, Geburtsdatum, M, Klasse) VALUES "
        "('Müller', 'Anna', '2012-03-04', 0, '4a'), ('Schmidt', 'Ben', NULL, 1, '4b'), "
        "('Adler', 'Carla', '2012-01-01', 0, '3a')"));
    ds.setTable("Schueler");
    ASSERT_TRUE(ds.setIndexFieldNames("Name"));
    ASSERT_TRUE(ds.open());
  }

  db::Dataset ds{&conn};
  // Each column entry gives a field name, an optional header, a kind and an optional function that
  // computes the display text from a dataset row.
  db::TableModel model{&ds,
                       {{"M"},
                        {"Name", "Name, Vorname", db::TableModel::Kind::Text,
                         [](const db::Dataset& d, int row) {
                           return d.valueAt(row, d.fieldIndex("Name")).toString() + ", " +
                                  d.valueAt(row, d.fieldIndex("Vorname")).toString();
                         }},
                        {"Geburtsdatum", "Geb."},
                        {"Klasse", "Klasse"}}};
};

TEST_F(DbTableModel, ShowsTheChosenColumns) {
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.columnCount(), 4);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Name, Vorname");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), "Geb.");
  EXPECT_EQ(model.data(model.index(0, 1)).toString(), "Adler, Carla");
  // Dates show as dd.MM.yyyy, and a NULL date shows as empty text.
  EXPECT_EQ(model.data(model.index(1, 2)).toString(), "04.03.2012");
  EXPECT_EQ(model.data(model.index(2, 2)).toString(), "");
  EXPECT_EQ(model.data(model.index(2, 3)).toString(), "4b");
  EXPECT_EQ(model.data(model.index(2, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  // The check box column has no display text, only a check state.
  EXPECT_FALSE(model.data(model.index(1, 0)).isValid());
  EXPECT_TRUE(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
  EXPECT_FALSE(model.flags(model.index(0, 3)) & Qt::ItemIsUserCheckable);
}

TEST_F(DbTableModel, ACheckBoxTogglesTheFieldInTheFile) {
  auto changed = countOf(&model, &QAbstractItemModel::dataChanged);
  ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Checked, Qt::CheckStateRole));
  // Checking a box moves the dataset to that row (recNo 2 for model row 1) and posts at once,
  // leaving the dataset in Browse.
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_EQ(ds.state(), db::Dataset::State::Browse);
  EXPECT_EQ(scalar("SELECT M FROM Schueler WHERE Name = 'Müller'").toInt(), 1);
  EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_GE(*changed, 1);
  ASSERT_TRUE(model.setData(model.index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(scalar("SELECT M FROM Schueler WHERE Name = 'Müller'").toInt(), 0);

  // With beforePost refusing, setData fails, the edit is dropped back to Browse and the file keeps
  // 0.
  ds.events.beforePost = [](db::Dataset&) { return false; };
  EXPECT_FALSE(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(ds.state(), db::Dataset::State::Browse);
  EXPECT_EQ(scalar("SELECT M FROM Schueler WHERE Name = 'Adler'").toInt(), 0);
  // Cells other than check boxes cannot be edited.
  EXPECT_FALSE(model.setData(model.index(0, 3), "5a", Qt::EditRole));
}

TEST_F(DbTableModel, TheCurrentRowFollowsTheDatasetBothWays) {
  QItemSelectionModel selection(&model);
  model.followSelection(&selection);
  // followSelection puts the selection's current index on the dataset's current row.
  EXPECT_EQ(selection.currentIndex().row(), 0);
  auto current = countOf(&model, &db::TableModel::currentRowChanged);
  ASSERT_TRUE(ds.last());
  EXPECT_EQ(model.currentRow(), 2);
  EXPECT_EQ(selection.currentIndex().row(), 2);
  // Moving the dataset emits currentRowChanged once and moves the selection.
  EXPECT_EQ(*current, 1);
  selection.setCurrentIndex(model.index(1, 2), QItemSelectionModel::ClearAndSelect);
  // Making row 1 the selection's current row moves the dataset to recNo 2, which is Müller.
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_EQ(ds.asString("Name"), "Müller");
}

TEST_F(DbTableModel, FollowsInsertsRemovalsAndRefilters) {
  auto inserted = countOf(&model, &QAbstractItemModel::rowsInserted);
  auto removed = countOf(&model, &QAbstractItemModel::rowsRemoved);
  auto reset = countOf(&model, &QAbstractItemModel::modelReset);
  ASSERT_TRUE(ds.append());
  ds.setValue("Name", "Neu");
  EXPECT_EQ(model.rowCount(), 4);
  // The appended row shows at once. Its Vorname is NULL, so the computed text ends after the
  // comma.
  EXPECT_EQ(model.data(model.index(3, 1)).toString(), "Neu, ");
  ds.cancel();
  // Cancelling removes the appended row again, which is the first of the two rowsRemoved.
  EXPECT_EQ(model.rowCount(), 3);
  ASSERT_TRUE(ds.setFilterSql("Klasse LIKE '4%'"));
  // A new filter resets the model, and only the 4a and 4b rows remain.
  EXPECT_EQ(model.rowCount(), 2);
  ASSERT_TRUE(ds.remove());
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(*inserted, 1);
  EXPECT_EQ(*removed, 2);
  // The append gave one insert, the cancel and the removal gave two removals, and the filter gave
  // one reset.
  EXPECT_EQ(*reset, 1);
  ds.close();
  EXPECT_EQ(model.rowCount(), 0);
}

}  // namespace
