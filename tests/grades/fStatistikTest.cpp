// The statistics window on a seeded data file: every statistic against counts the test computes with
// its own SQL, in both groupings, the overview's chart and the clipboard copy.
#include "grades/fStatistik.h"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTreeWidget>
#include <algorithm>

#include "core/KLProg.h"
#include "platform/chart/Chart.h"
#include "tests/core/DataFixture.h"

namespace {

using test::child;

// The bars of the overview's chart as it shows them.
QList<chart::BarSet> balken(const TfrmStatistik& d) {
  // The window can have no chart; an empty list stands for that.
  const chart::StackedBars* diagramm = d.Diagramm();
  return diagramm ? diagramm->sets() : QList<chart::BarSet>();
}

// Returns the first set with the label, or nullptr. The pointer points into ASaetze and is valid
// only while that list lives.
const chart::BarSet* satz(const QList<chart::BarSet>& ASaetze, const QString& ALabel) {
  for (const chart::BarSet& s : ASaetze)
    if (s.label == ALabel) return &s;
  return nullptr;
}

struct Pupil {
  const char* klasse;  // nullptr: no class
  const char* schulform;
  const char* vorname;
  const char* geschlecht;  // nullptr: no code
  const char* staat;
  const char* religion;
  const char* geburtsdatum;
  const char* ort;
  const char* ortsteil;
  const char* gruppe;
  const char* sprache;
  const char* betrieb;
  int flags;  // 1 Fahrschüler, 2 NV, 4 hochbegabt, 8 Inklusion, 16 Ganztag, 32 Förderunterricht
};

// Leavers and pupils without a class carry every property, so a statistic counting them shows at once.
const Pupil kPupils[] = {
    {"1a", "GS", "Anna", "W", "D", "EV", "2018-03-01", "Celle", "Nord", "Chor", "tr", nullptr, 1 | 16},
    {"1a", "GS", "Ben", "M", "D", "RK", "2018-07-12", "Celle", nullptr, nullptr, nullptr, nullptr, 16},
    {"1a", "GS", "Anna", nullptr, "DE", "IS", "2017-11-30", "Celle", "Nord", "Chor", "ar", nullptr, 2},
    {"1a", "GS", "Cem", "", "TR", "SO", nullptr, "Wietze", nullptr, "Sport", "tr", nullptr, 8},
    {"1b", "GS", "Dora", "W", "D", "EV", "2018-01-05", "Celle", "Süd", nullptr, nullptr, nullptr, 32},
    {"1b", "GS", "Ben", "M", "D", "EV", "2018-02-06", "Celle", "Süd", "Chor", nullptr, nullptr, 4 | 16},
    {"1b", "GS", "Emil", "M", "PL", nullptr, "2017-09-09", "Wietze", nullptr, nullptr, "pl", nullptr, 1},
    {"5a", "HS", "Fiona", "W", "D", "RK", "2014-05-05", "Celle", "Nord", "Theater", nullptr, "Bäckerei Korn", 2 | 32},
    {"5a", "HS", "Gero", "M", "D", "EV", "2014-06-06", "Hambühren", nullptr, nullptr, nullptr, "Autohaus Lenz", 1},
    {"5a", "HS", "Anna", "W", "DE", "EV", "2013-12-24", "Hambühren", nullptr, "Theater", "ru", "", 0},
    {"9c", "HS", "Ben", "M", "D", nullptr, "2010-04-04", "Celle", "Süd", nullptr, nullptr, "Bäckerei Korn", 8 | 16},
    {"9c", "HS", "Hanna", "W", "D", "SO", "2010-08-08", "Celle", "Nord", nullptr, "en", nullptr, 4},
    {"<AB>", "HS", "Anna", "W", "D", "EV", "2009-01-01", "Celle", "Nord", "Chor", "tr", "Bäckerei Korn", 63},
    {"<AB>", "GS", "Ilse", "M", "D", "RK", "2016-01-01", "Wietze", nullptr, "Sport", "ar", "Autohaus Lenz", 63},
    {nullptr, "GS", "Anna", "W", "D", "EV", "2017-01-01", "Celle", "Nord", "Chor", "tr", "Bäckerei Korn", 63},
};

// A null pointer becomes a null QVariant, so the column is stored as NULL; an empty text stays an
// empty string, which the gender tests tell apart.
QVariant text(const char* s) { return s ? QVariant(QString::fromUtf8(s)) : QVariant(); }

// The statistic's own columns, the condition that selects its pupils, and whether it counts boys and
// girls, written independently of the window.
struct Erwartung {
  QString name;
  // The keys become GROUP BY columns after Klasse or Schulform; an empty key list means a single
  // count per group.
  QString schluessel;  // grouping expressions after class or school form, separated by "|"
  // An SQL condition on Schueler; "1" selects every pupil.
  QString bedingung;
  // Only the training-company statistic is expected to have no M and W columns.
  bool geschlecht = true;
};

// Each name must match exactly one item of the window's statistics tree.
const Erwartung kErwartungen[] = {
    {"Staatsangehörigkeit", "Staat", "1"},
    {"Religion", "Religion", "1"},
    {"Religionsunterricht", "Religionsunterricht", "1"},
    {"Geburtsjahr", "substr(Geburtsdatum, 1, 4)", "1"},
    {"Orte", "Ort|Ortsteil", "1"},
    {"Fahrschüler", "", "MFahrschueler = 1"},
    {"Gruppen", "Gruppe", "Gruppe IS NOT NULL"},
    {"Herkunftssprache", "Muttersprache", "Muttersprache IS NOT NULL"},
    {"Nicht versetzt", "", "NV = 1"},
    {"Schulempfehlung", "Schulempfehlung", "Schulempfehlung IS NOT NULL"},
    {"Abschlüsse", "Abschluss", "Abschluss IS NOT NULL"},
    {"Abgangschulen", "Abgangschule", "Abgangschule IS NOT NULL"},
    {"Zugangschulen", "Zugangschule", "Zugangschule IS NOT NULL"},
    {"Schwerpunkt / Profil", "Profil", "1"},
    {"Hochbegabt", "", "MHBG = 1"},
    {"Inklusionsschüler", "", "MIK = 1"},
    {"Ganztagsschule", "", "Ganztagsangebote <> ''"},
    {"Förderunterricht", "", "FU <> ''"},
    {"Ausbildungsberuf", "Ausbildungsberuf", "Ausbildungsberuf <> ''"},
    {"Ausbildungsbetrieb", "Ausbildungsbetrieb", "Ausbildungsbetrieb <> ''", false},
};

// Fixture with an empty password-protected data file named Statistik.klwkd; tests that need pupils
// call seed first.
class Statistik : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Statistik.klwkd"), "pw");
  }

  void seed() {
    // A single prepared insert with named parameters, bound again for every pupil.
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Schueler (Name, Vorname, Klasse, Schulform, Geschlecht, Staat, Religion, "
                "Religionsunterricht, Geburtsdatum, Ort, Ortsteil, Gruppe, Muttersprache, Ausbildungsbetrieb, "
                "Ausbildungsberuf, Schulempfehlung, Abschluss, Abgangschule, Zugangschule, Profil, MFahrschueler, "
                "NV, MHBG, MIK, Ganztagsangebote, FU) VALUES (:Name, :Vorname, :Klasse, :Schulform, :Geschlecht, "
                ":Staat, :Religion, :RU, :Geburtsdatum, :Ort, :Ortsteil, :Gruppe, :Sprache, :Betrieb, :Beruf, "
                ":Empfehlung, :Abschluss, :Abgang, :Zugang, :Profil, :Fahr, :NV, :HBG, :IK, :GT, :FU)");
    int n = 0;
    for (const Pupil& p : kPupils) {
      ++n;
      // b is true for even row numbers and drives the properties the table does not hold.
      const bool b = n % 2 == 0;  // alternate the text properties the table does not list
      q.setParam("Name", QStringLiteral("Kind%1").arg(n));
      q.setParam("Vorname", text(p.vorname));
      q.setParam("Klasse", text(p.klasse));
      q.setParam("Schulform", text(p.schulform));
      q.setParam("Geschlecht", text(p.geschlecht));
      q.setParam("Staat", text(p.staat));
      q.setParam("Religion", text(p.religion));
      // Religious instruction is NULL without a religion; otherwise even rows take "ET" and odd
      // rows their own religion.
      q.setParam("RU", p.religion ? text(b ? "ET" : p.religion) : QVariant());
      q.setParam("Geburtsdatum", text(p.geburtsdatum));
      q.setParam("Ort", text(p.ort));
      q.setParam("Ortsteil", text(p.ortsteil));
      q.setParam("Gruppe", text(p.gruppe));
      q.setParam("Sprache", text(p.sprache));
      q.setParam("Betrieb", text(p.betrieb));
      // An occupation is set whenever the company is non-null, including the empty company text,
      // which the "<> ''" condition still leaves out.
      q.setParam("Beruf", p.betrieb ? text(b ? "Bäcker" : "Kfz-Mechatroniker") : QVariant());
      // Row number modulo 3: 0 gives "GY", 1 gives "RS" and 2 gives NULL. The other properties use
      // other steps: a leaving certificate every fourth row, a leaving school every fifth, a
      // former school at remainder 2 of 3, and a profile on odd rows.
      q.setParam("Empfehlung", n % 3 == 0 ? text("GY") : n % 3 == 1 ? text("RS") : QVariant());
      q.setParam("Abschluss", n % 4 == 0 ? text("HSA") : QVariant());
      q.setParam("Abgang", n % 5 == 0 ? text("GS Nord") : QVariant());
      q.setParam("Zugang", n % 3 == 2 ? text("KiTa Sonne") : QVariant());
      q.setParam("Profil", n % 2 ? text("Musik") : QVariant());
      q.setParam("Fahr", bool(p.flags & 1));
      q.setParam("NV", bool(p.flags & 2));
      q.setParam("HBG", bool(p.flags & 4));
      q.setParam("IK", bool(p.flags & 8));
      // All-day offers are stored as the empty string rather than NULL, so the "<> ''" condition
      // is what leaves those pupils out.
      q.setParam("GT", p.flags & 16 ? text("Mo, Mi") : text(""));
      q.setParam("FU", p.flags & 32 ? text("Lesen") : QVariant());
      // A failed insert stops the seeding; with ASSERT in a void helper the test still goes on.
      ASSERT_TRUE(q.execute());
    }
  }

  // The rows a test statement finds, sorted.
  QStringList rows(const QString& sql) {
    db::Query q(&dmData->DBConnection, sql);
    QStringList r = test::joinedRows(q);
    // An empty result together with a non-zero error code is reported with its SQL, so a broken
    // query does not pass as "no rows".
    EXPECT_FALSE(r.isEmpty() && q.connection()->lastErrorCode() != 0) << sql.toStdString();
    // Sorting makes the comparison independent of the order the window uses.
    r.sort();
    return r;
  }

  // The grid's rows without the column left out (the class column when grouped by school form, else
  // the school form), each joined by "|", sorted unless asked not to.
  static QStringList gridRows(QTableView* grid, int ohneSpalte, bool sortiert = true) {
    QStringList r;
    const QAbstractItemModel* m = grid->model();
    for (int row = 0; row < m->rowCount(); ++row) {
      QStringList values;
      for (int c = 0; c < m->columnCount(); ++c)
        if (c != ohneSpalte) values << m->index(row, c).data().toString();
      r << values.join('|');
    }
    if (sortiert) r.sort();
    return r;
  }

  static QStringList headers(QTableView* grid) {
    QStringList h;
    for (int c = 0; c < grid->model()->columnCount(); ++c) h << grid->model()->headerData(c, Qt::Horizontal).toString();
    return h;
  }

  static void waehle(QDialog& d, const QString& name) {
    auto* tree = child<QTreeWidget>(d, "tvFormu");
    const QList<QTreeWidgetItem*> items = tree->findItems(name, Qt::MatchExactly);
    // Exactly one item must have the name; otherwise the helper stops before it selects anything.
    ASSERT_EQ(items.size(), 1) << name.toStdString();
    tree->setCurrentItem(items.first());
  }

  static void gruppierung(QDialog& d, bool schule) {
    // rbSchule groups by school form and rbSortGruppen groups by class.
    child<QRadioButton>(d, schule ? "rbSchule" : "rbSortGruppen")->click();
  }

  // Runs the window; the handler looks at it and presses "Schließen".
  bool run(std::function<void(TfrmStatistik&)> handler) {
    // The handler is copied into the modal callback and runs while execute shows the window;
    // pressing Schließen ends it with the result returned here.
    prompter.modal([handler](QDialog& d) {
      handler(static_cast<TfrmStatistik&>(d));
      child<QPushButton>(d, "btnClose")->click();
      return d.result();
    });
    return TfrmStatistik().execute();
  }
};

TEST_F(Statistik, EveryStatisticMatchesItsCountsInBothGroupings) {
  seed();
  // Boys and girls as stored: a pupil without a code is neither.
  const QString boysGirls = ", SUM(Geschlecht IS 'M'), SUM(Geschlecht IS 'W')";
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    auto* grid = child<QTableView>(d, "dbg");
    for (const Erwartung& e : kErwartungen) {
      SCOPED_TRACE(e.name.toStdString());
      waehle(d, e.name);
      EXPECT_EQ(d.Bereich(), e.name);
      EXPECT_EQ(child<QLabel>(d, "lbProgName")->text(), "Statistik  -  " + e.name);
      QString keys, spalten;
      for (const QString& k : e.schluessel.split('|', Qt::SkipEmptyParts)) {
        keys += ", " + k;
        // Keys are selected through IFNULL so that a NULL key compares equal to the empty cell
        // text of the grid.
        spalten += ", IFNULL(" + k + ", '')";
      }
      // Leavers ("<AB>") are excluded, while pupils without a class stay in because of the IFNULL.
      const QString tail = QStringLiteral(", COUNT(*)") + (e.geschlecht ? boysGirls : QString()) +
                           " FROM Schueler WHERE IFNULL(Klasse, '') <> '<AB>' AND (" + e.bedingung + ")";
      for (const bool schule : {false, true}) {
        SCOPED_TRACE(schule ? "ganze Schule" : "Klassen");
        gruppierung(d, schule);
        const QString by = schule ? "Schulform" : "Klasse";
        // For "Orte" grouped by class this reads: SELECT Klasse, IFNULL(Ort, ''), IFNULL(Ortsteil,
        // ''), COUNT(*), SUM(Geschlecht IS 'M'), SUM(Geschlecht IS 'W') FROM … GROUP BY Klasse,
        // Ort, Ortsteil.
        const QStringList expected = rows("SELECT " + by + spalten + tail + " GROUP BY " + by + keys);
        EXPECT_FALSE(expected.isEmpty());  // the seed covers every statistic
        // Leaves out the class column (1) when grouping by school form and the school-form column
        // (0) when grouping by class.
        EXPECT_EQ(gridRows(grid, schule ? 1 : 0), expected);
        EXPECT_EQ(grid->isColumnHidden(1), schule);
        EXPECT_TRUE(grid->isVisibleTo(&d));
        EXPECT_FALSE(child<QWidget>(d, "Chart")->isVisibleTo(&d));
        const QStringList h = headers(grid);
        EXPECT_EQ(h.contains("M") && h.contains("W"), e.geschlecht);
        // The pupil count is third from the end when M and W follow it, and last otherwise.
        EXPECT_EQ(h.indexOf("Schüler"), h.size() - (e.geschlecht ? 3 : 1));
        // The window names the pupils counted in the total only.
        const int ohne = e.geschlecht ? rows("SELECT COUNT(*) FROM Schueler WHERE IFNULL(Klasse, '') <> '<AB>' AND "
                                             "IFNULL(Geschlecht, '') NOT IN ('M', 'W') AND (" + e.bedingung + ")")
                                            .value(0)
                                            .toInt()
                                      : 0;
        // OhneGeschlecht counts both NULL and empty genders within the statistic's condition.
        EXPECT_EQ(d.OhneGeschlecht(), ohne);
        EXPECT_EQ(child<QLabel>(d, "lbOhneGeschlecht")->isVisibleTo(&d), ohne > 0);
        if (ohne > 0) {
          EXPECT_TRUE(child<QLabel>(d, "lbOhneGeschlecht")->text().startsWith(
              QString::number(ohne) + " Schüler ohne Angabe des Geschlechts"));
        }
      }
    }
  }));
}

TEST_F(Statistik, OverviewPerClassWithChartAndPerSchoolForm) {
  seed();
  // Germans are counted under both codes, "DE" and "D".
  const QString cols =
      ", COUNT(*), SUM(Geschlecht IS 'M'), SUM(Geschlecht IS 'W'), "
      "SUM(Staat IN ('DE', 'D')), SUM(Religion IS 'EV'), SUM(Religion IS 'RK'), SUM(Religion IS 'IS'), SUM(Religion IS 'SO') "
      "FROM Schueler WHERE IFNULL(Klasse, '') <> '<AB>'";
  const QStringList perClass = rows("SELECT Klasse" + cols + " GROUP BY Klasse");
  const QStringList perForm = rows("SELECT Schulform" + cols + " GROUP BY Schulform");
  // 1a: one boy, one girl and two pupils without a gender (NULL and empty); Germans stored as "D"
  // and as "DE" both count.
  ASSERT_EQ(perClass, QStringList({"1a|4|1|1|3|1|1|1|1", "1b|3|2|1|2|2|0|0|0", "5a|3|1|2|3|2|1|0|0",
                                   "9c|2|1|1|2|0|0|0|1", "|1|0|1|1|1|0|0|0"}));
  // The window orders by school form and class: the pupil without a class comes first in its form.
  const QStringList inOrder = QStringList{perClass.last()} + perClass.mid(0, 4);
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    auto* grid = child<QTableView>(d, "dbg");
    EXPECT_EQ(d.windowTitle(), klProg->PName + " - [Statistik.klwkd]");
    EXPECT_EQ(child<QRadioButton>(d, "rbSortGruppen")->text(), " getrennt nach Klasse");
    EXPECT_TRUE(child<QRadioButton>(d, "rbSortGruppen")->isChecked());
    EXPECT_FALSE(child<QWidget>(d, "dtStichtag")->isVisibleTo(&d));
    EXPECT_EQ(d.Bereich(), "Übersicht");
    EXPECT_EQ(headers(grid), QStringList({"Schulform", "Klasse", "Schüler", "M", "W", "Deutsch", "EV", "RK", "IS", "SO"}));
    // Ordered by school form and class, one stacked bar per class: boys below, girls above.
    EXPECT_EQ(gridRows(grid, 0, false), inOrder);
    EXPECT_TRUE(child<QWidget>(d, "Chart")->isVisibleTo(&d));
    ASSERT_NE(d.Diagramm(), nullptr);
    const QList<chart::BarSet> saetze = balken(d);
    ASSERT_EQ(saetze.size(), 2);
    EXPECT_EQ(saetze[0].label, "Jungen");
    EXPECT_EQ(saetze[1].label, "Mädchen");
    EXPECT_EQ(saetze[0].color, QColor(Qt::blue));
    EXPECT_EQ(saetze[1].color, QColor(Qt::red));
    // One value per grid row, so five bars including the row without a class.
    ASSERT_EQ(saetze[0].values.size(), 5);
    ASSERT_EQ(saetze[1].values.size(), 5);
    for (int i = 0; i < 5; ++i) {
      const QStringList v = inOrder[i].split('|');
      // Each row reads class|count|M|W…, so index 2 is the boys and index 3 the girls.
      EXPECT_EQ(saetze[0].values[i], v[2].toDouble());
      EXPECT_EQ(saetze[1].values[i], v[3].toDouble());
    }
    // Each bar carries the label of its own row, also the one without a class.
    EXPECT_EQ(d.Diagramm()->categories(), QStringList({"ohne Klasse", "1a", "1b", "5a", "9c"}));
    // Counts: the value axis ticks whole numbers (three boys and girls at most here: 0, 1, 2, 3).
    const chart::ValueAxis achse = d.Diagramm()->valueAxis();
    EXPECT_TRUE(achse.ticksEveryInterval);
    EXPECT_EQ(achse.tickAnchor, 0.0);
    EXPECT_EQ(achse.tickInterval, 1.0);
    EXPECT_EQ(achse.min, 0.0);
    // The highest stacked bar is 3 (1b: two boys and one girl; 5a: one boy and two girls), so the
    // axis tops out at 3.
    EXPECT_EQ(achse.max, 3.0);
    EXPECT_EQ(achse.title, "Schülerzahl");
    // The two pupils without a gender are the NULL and the empty one in 1a.
    EXPECT_EQ(child<QLabel>(d, "lbOhneGeschlecht")->text(),
              "2 Schüler ohne Angabe des Geschlechts (nur in der Spalte \"Schüler\" gezählt, nicht bei M oder W)");
    // Grouped by school form the chart is hidden and the class column disappears.
    gruppierung(d, true);
    EXPECT_EQ(gridRows(grid, 1), perForm);
    EXPECT_TRUE(grid->isColumnHidden(1));
    EXPECT_FALSE(child<QWidget>(d, "Chart")->isVisibleTo(&d));
  }));
}

// Pupils of gender "D" are divers, not without a gender; a statistic's condition (Fahrschüler) counts
// them as it counts its pupils, and leavers never.
TEST_F(Statistik, DiversPupilsAreCalledDivers) {
  db::Query q(&dmData->DBConnection,
              "INSERT INTO Schueler (Name, Vorname, Klasse, Schulform, Geschlecht, MFahrschueler) "
              "VALUES (:N, 'X', :K, 'RS', :G, :F)");
  const struct {
    const char *klasse, *geschlecht;
    bool fahr;
  } pupils[] = {{"5a", "M", true}, {"5a", "D", true}, {"5a", "D", false}, {"5b", "", true}, {"<AB>", "D", true}};
  int n = 0;
  for (const auto& p : pupils) {
    q.setParam("N", QStringLiteral("Kind%1").arg(++n));
    q.setParam("K", p.klasse);
    q.setParam("G", p.geschlecht);
    q.setParam("F", p.fahr);
    ASSERT_TRUE(q.execute());
  }
  const QString rest = " (nur in der Spalte \"Schüler\" gezählt, nicht bei M oder W)";
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    auto* label = child<QLabel>(d, "lbOhneGeschlecht");
    // Three pupils outside M and W: the two "D" pupils in 5a and the empty one; the leaver is not
    // among them.
    EXPECT_EQ(d.OhneGeschlecht(), 3);
    EXPECT_EQ(d.Divers(), 2);
    EXPECT_EQ(label->text(), "2 Schüler divers und 1 Schüler ohne Angabe des Geschlechts" + rest);
    // The chart stacks them as "divers" on their class's bar (5a, 5b).
    const QList<chart::BarSet> saetze = balken(d);
    ASSERT_EQ(saetze.size(), 3);
    EXPECT_EQ(saetze[2].label, "divers");
    EXPECT_EQ(saetze[2].color, QColor(Qt::darkGreen));
    // One value per class bar: two divers pupils in 5a and none in 5b.
    EXPECT_EQ(saetze[2].values, QList<double>({2.0, 0.0}));
    waehle(d, "Fahrschüler");
    // Under the travelling-pupil condition only one "D" pupil in 5a remains; the leaver stays
    // excluded.
    EXPECT_EQ(d.Divers(), 1);
    EXPECT_EQ(label->text(), "1 Schüler divers und 1 Schüler ohne Angabe des Geschlechts" + rest);
  }));
  // IFNULL removes both NULL and empty genders, so the label then names only the divers pupils.
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Schueler WHERE IFNULL(Geschlecht, '') = ''"));
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    EXPECT_EQ(child<QLabel>(d, "lbOhneGeschlecht")->text(), "2 Schüler divers" + rest);
  }));
  // Without pupils of gender "D" the chart has no such bars.
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Schueler WHERE Geschlecht = 'D'"));
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    ASSERT_NE(d.Diagramm(), nullptr);
    EXPECT_EQ(satz(balken(d), "divers"), nullptr);
    EXPECT_NE(satz(balken(d), "Jungen"), nullptr);
  }));
}

// Classes by level, then letter, within each school form; the statistic's own order among the rows
// of one class.
TEST_F(Statistik, ClassesAreListedByLevelThenLetter) {
  db::Query q(&dmData->DBConnection,
              "INSERT INTO Schueler (Name, Vorname, Klasse, Schulform, Staat) VALUES (:N, 'X', :K, :S, :St)");
  // Unsorted classes, several rows in 10a with different nationalities, a class without a letter
  // ("11"), and a leaver who must not appear.
  const char* const pupils[][3] = {{"10a", "RS", "TR"}, {"5a", "RS", "TR"}, {"10a", "RS", "DE"}, {"7b", "RS", "DE"},
                                   {"5b", "RS", "DE"},  {"11", "RS", "DE"}, {"<AB>", "RS", "DE"}, {"2a", "GS", "DE"},
                                   {"12b", "GS", "IT"}};
  int n = 0;
  for (const auto& p : pupils) {
    q.setParam("N", QStringLiteral("Kind%1").arg(++n));
    q.setParam("K", p[0]);
    q.setParam("S", p[1]);
    q.setParam("St", p[2]);
    ASSERT_TRUE(q.execute());
  }
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    auto* grid = child<QTableView>(d, "dbg");
    const auto spalten = [grid](int a, int b) {
      QStringList r;
      for (int row = 0; row < grid->model()->rowCount(); ++row)
        r << grid->model()->index(row, a).data().toString() + " " + grid->model()->index(row, b).data().toString();
      return r;
    };
    // Levels compare as numbers (2a before 12b, 7b before 10a) and the letter decides within a
    // level; the leaver is missing.
    EXPECT_EQ(spalten(0, 1), QStringList({"GS 2a", "GS 12b", "RS 5a", "RS 5b", "RS 7b", "RS 10a", "RS 11"}));
    waehle(d, "Staatsangehörigkeit");
    // Within 10a the statistic orders by nationality, DE before TR.
    EXPECT_EQ(spalten(1, 2),
              QStringList({"2a DE", "12b IT", "5a TR", "5b DE", "7b DE", "10a DE", "10a TR", "11 DE"}));
    // Grouped by school form the class column is no key: nothing is reordered by it.
    gruppierung(d, true);
    // Sorted because the test fixes no row order for this grouping.
    QStringList schule = spalten(0, 2);
    schule.sort();
    EXPECT_EQ(schule, QStringList({"GS DE", "GS IT", "RS DE", "RS TR"}));
  }));
}

// Whole-number steps of 1, 2 or 5 times a power of ten, at most ten of them, from 0 to a whole step.
TEST(StatistikAchse, CountsGetWholeNumberTicks) {
  const struct {
    int hoechste;
    double schritt, oben;
  } faelle[] = {{0, 1, 1}, {1, 1, 1}, {3, 1, 3}, {10, 1, 10}, {11, 2, 12}, {20, 2, 20},
                {21, 5, 25}, {50, 5, 50}, {51, 10, 60}, {101, 20, 120}, {999, 100, 1000}};
  for (const auto& f : faelle) {
    const TZaehlachse achse = GanzzahligeAchse(f.hoechste);
    EXPECT_EQ(achse.schritt, f.schritt) << f.hoechste;
    EXPECT_EQ(achse.oben, f.oben) << f.hoechste;
  }
}

// First names do not depend on the grouping: of the five pupils named Anna, the one without a
// class counts and the leaver does not, which gives 4; ties are listed alphabetically.
TEST_F(Statistik, FirstNamesMostFrequentFirstWhateverTheGrouping) {
  seed();
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    auto* grid = child<QTableView>(d, "dbg");
    for (const bool schule : {true, false}) {
      gruppierung(d, schule);
      waehle(d, "Vornamen");
      EXPECT_EQ(headers(grid), QStringList({"Vorname", "Schüler"}));
      EXPECT_EQ(gridRows(grid, -1, false),
                QStringList({"Anna|4", "Ben|3", "Cem|1", "Dora|1", "Emil|1", "Fiona|1", "Gero|1", "Hanna|1"}));
      // Column 1 holds the count here and stays visible even when grouped by school form.
      EXPECT_FALSE(grid->isColumnHidden(1));
      // Going back to the overview makes the next selection of first names a real change.
      waehle(d, "Übersicht");
    }
  }));
}

TEST_F(Statistik, EmptyFileHidesGridAndLeavesChartWithoutBars) {
  EXPECT_TRUE(run([&](TfrmStatistik& d) {
    EXPECT_FALSE(child<QTableView>(d, "dbg")->isVisibleTo(&d));
    for (const chart::BarSet& s : balken(d)) EXPECT_TRUE(s.values.isEmpty()) << s.label.toStdString();
    waehle(d, "Religion");
    EXPECT_FALSE(child<QTableView>(d, "dbg")->isVisibleTo(&d));
  }));
  // After the window closes, the shared QYAuswahl query is closed again.
  EXPECT_FALSE(dmData->QYAuswahl.isOpen());
}

TEST_F(Statistik, CopiesTheWholeGridAsTabSeparatedText) {
  seed();
  prompter.modal([](QDialog& d) {
    waehle(d, "Fahrschüler");
    child<QAction>(d, "pmnuCopyClipboard")->trigger();
    d.accept();
    return d.result();
  });
  // Queues the OK answer for the confirmation shown after the copy.
  prompter.button(ui::mrOk);
  TfrmStatistik().execute();
  // Travelling pupils outside the leavers: a girl without a class, a girl in 1a, a boy in 1b and a
  // boy in 5a. The header line comes first, every line ends in a newline, and the missing class is
  // an empty field between two tabs.
  EXPECT_EQ(QApplication::clipboard()->text(),
            "Schulform\tKlasse\tSchüler\tM\tW\nGS\t\t1\t0\t1\nGS\t1a\t1\t0\t1\nGS\t1b\t1\t1\t0\nHS\t5a\t1\t1\t0\n");
  bool found = false;
  // Looks through the shown dialogs for the task dialog that confirms the copy.
  for (const ui::Shown& s : prompter.shown())
    if (s.kind == "task") {
      found = true;
      EXPECT_EQ(s.title, klProg->PName);
      EXPECT_EQ(s.instruction, "Daten in Zwischenablage kopiert");
      EXPECT_TRUE(s.content.contains("STRG+V"));
    }
  EXPECT_TRUE(found);
}

TEST_F(Statistik, ClosingTheWindowOtherwiseReturnsFalse) {
  prompter.modal([](QDialog& d) {
    // Closing without the Schließen button rejects the dialog, and execute then returns false.
    d.reject();
    return d.result();
  });
  EXPECT_FALSE(TfrmStatistik().execute());
}

}  // namespace
