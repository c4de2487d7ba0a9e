/*
 * Builds and shows the pupil statistics of the open file. A fixed table of statistic definitions
 * is turned into one SQL query per statistic, grouped by class or by school form, and run on the
 * shared query dmData->QYAuswahl. ShowStatistik copies the result into FModel for the grid dbg,
 * reorders class rows with KlassenFolge and sizes the columns. It then counts the pupils outside
 * the M and W columns with OhneGeschlecht and splits off gender "D" with a separate query. For the
 * overview grouped by class, UpdateChart reads the filled model and draws one stacked bar per row;
 * a new selection, grouping or date rebuilds everything through ShowStatistik.
 */
#include "grades/fStatistik.h"

#include <algorithm>
#include <numeric>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "platform/chart/Chart.h"
#include "platform/db/Query.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/klSchuleSchule.h"

namespace {

// What a failed query does: a message and an empty result, nothing more, or left to the connection's
// own error display.
enum class Fehler { Meldung, Still, Weiter };

// One statistic: the pieces StatistikSQL joins line by line into the query, plus how ShowStatistik
// reacts when that query fails to open.
struct Statistik {
  QString name;
  QString select;
  // Starts with "AND" because it follows the fixed WHERE clause; some conditions use the :MTrue
  // parameter, which ShowStatistik and the divers query bind to true.
  QString bedingung;  // extra condition, empty for none
  // Starts with a comma because it is glued directly onto "GROUP BY Klasse" or "GROUP BY
  // Schulform"; for example ",Staat" gives "GROUP BY Klasse,Staat".
  QString gruppe;     // appended to the grouping
  QString order;
  // With Meldung, ShowStatistik shows the error and goes on to an empty grid; with either other
  // value it returns early and leaves the grid as it was.
  Fehler fehler;
  // When false, StatistikSQL adds no M and W sums, so OhneGeschlecht finds no such columns and
  // reports 0.
  bool geschlecht = true;  // the boys-and-girls columns
};

// The order of this list is the order of the selection list (Bereiche). Each name is the key by
// which FindStatistik, StatistikSQL and ShowStatistik look a statistic up. The static is built
// once, on the first call.
const QList<Statistik>& Statistiken() {
  static const QList<Statistik> list{
      {"Übersicht", "SELECT Schulform, Klasse, Count(*) AS \"Schüler\"", {}, {}, "ORDER BY Schulform, Klasse",
       Fehler::Meldung},
      {"Staatsangehörigkeit", "SELECT Schulform, Klasse, Staat As Staatsangehörigkeit, Count(*) AS \"Schüler\"", {},
       ",Staat", "ORDER BY Schulform,Klasse,Staat", Fehler::Still},
      {"Religion", "SELECT Schulform, Klasse, Religion, Count(*) AS \"Schüler\"", {}, ",Religion",
       "ORDER BY Schulform,Klasse,Religion", Fehler::Weiter},
      {"Religionsunterricht", "SELECT Schulform, Klasse, Religionsunterricht, Count(*) AS \"Schüler\"", {},
       ",Religionsunterricht", "ORDER BY Schulform, Klasse, Religionsunterricht", Fehler::Weiter},
      {"Geburtsjahr",
       "SELECT Schulform, Klasse, CAST (strftime('%Y',Geburtsdatum) AS INTEGER) As Geburtsjahr, Count(*) AS "
       "\"Schüler\"",
       {}, ",Geburtsjahr", "ORDER BY Schulform,Klasse,Geburtsjahr", Fehler::Still},
      {"Orte", "SELECT Schulform, Klasse, Ort, Ortsteil, Count(*) AS \"Schüler\"", {}, ", Ort, Ortsteil",
       "ORDER BY Ort, Ortsteil", Fehler::Still},
      {"Fahrschüler", "SELECT Schulform, Klasse,   Count(*) AS \"Schüler\"", "AND (MFahrschueler=:MTrue)", {},
       "ORDER BY Schulform, Klasse", Fehler::Still},
      {"Gruppen", "SELECT Schulform, Klasse, Gruppe, Count(*) AS \"Schüler\"", "AND (Gruppe IS Not Null)", ",Gruppe",
       "ORDER BY Schulform, Klasse, Gruppe", Fehler::Weiter},
      {"Herkunftssprache", "SELECT Schulform, Klasse, Muttersprache AS Herkunftssprache, Count(*) AS \"Schüler\"",
       "AND (Muttersprache IS Not Null)", ",Herkunftssprache", "ORDER BY Schulform,Klasse,Herkunftssprache",
       Fehler::Weiter},
      {"Nicht versetzt", "SELECT Schulform, Klasse, Count(*) AS \"Schüler\"", "AND (NV=:MTrue)", {},
       "ORDER BY Schulform,Klasse", Fehler::Weiter},
      {"Schulempfehlung", "SELECT Schulform, Klasse, Schulempfehlung, Count(*) AS \"Schüler\"",
       "AND (Schulempfehlung IS Not Null)", ",Schulempfehlung", "ORDER BY Schulform,Klasse,Schulempfehlung",
       Fehler::Weiter},
      {"Abschlüsse", "SELECT Schulform, Klasse, Abschluss, Count(*) AS \"Schüler\"", "AND (Abschluss IS Not Null)",
       ",Abschluss", "ORDER BY Schulform,Klasse,Abschluss", Fehler::Weiter},
      {"Abgangschulen", "SELECT Schulform, Klasse, Abgangschule, Count(*) AS \"Schüler\"",
       "AND (Abgangschule IS Not Null)", ",Abgangschule", "ORDER BY Schulform,Klasse,Abgangschule", Fehler::Weiter},
      {"Zugangschulen", "SELECT Schulform, Klasse, Zugangschule, Count(*) AS \"Schüler\"",
       "AND (Zugangschule IS Not Null)", ",Zugangschule", "ORDER BY Schulform,Klasse,Zugangschule", Fehler::Weiter},
      {"Vornamen", "SELECT Vorname, Count(*) AS \"Schüler\"", "AND (Vorname IS Not Null)", {},
       "ORDER BY \"Schüler\" DESC, Vorname", Fehler::Still, false},
      {"Schwerpunkt / Profil", "SELECT Schulform, Klasse, Profil, Count(*) AS \"Schüler\"", {}, ", Profil",
       "ORDER BY Schulform, Profil", Fehler::Still},
      {"Hochbegabt", "SELECT Schulform, Klasse, Count(*) AS \"Schüler\"", "AND (MHBG=:MTrue)", {},
       "ORDER BY Schulform, Klasse", Fehler::Still},
      {"Inklusionsschüler", "SELECT Schulform, Klasse, Count(*) AS \"Schüler\"", "AND (MIK=:MTrue)", {},
       "ORDER BY Schulform, Klasse", Fehler::Still},
      {"Ganztagsschule", "SELECT Schulform, Klasse, Count(*) AS \"Schüler\"", "AND (LENGTH(Ganztagsangebote)>0)", {},
       "ORDER BY Schulform, Klasse", Fehler::Still},
      {"Förderunterricht", "SELECT Schulform, Klasse, Count(*) AS \"Schüler\"", "AND (LENGTH(FU)>0)", {},
       "ORDER BY Schulform, Klasse", Fehler::Still},
      {"Ausbildungsberuf", "SELECT Schulform, Klasse, Ausbildungsberuf, Count(*) AS \"Schüler\"",
       "AND (LENGTH(Ausbildungsberuf)>0)", ", Ausbildungsberuf", "ORDER BY Schulform, Ausbildungsberuf",
       Fehler::Still},
      {"Ausbildungsbetrieb", "SELECT Schulform, Klasse, Ausbildungsbetrieb, COUNT(*) AS \"Schüler\"",
       "AND (LENGTH(Ausbildungsbetrieb)>0)", ", Ausbildungsbetrieb", "ORDER BY Schulform, Ausbildungsbetrieb",
       Fehler::Still, false},
  };
  return list;
}

// Linear search by exact name. It returns nullptr for an unknown name; StatistikSQL answers that
// with an empty string and ShowStatistik by doing nothing.
const Statistik* FindStatistik(const QString& AName) {
  for (const Statistik& s : Statistiken())
    if (s.name == AName) return &s;
  return nullptr;
}

// Both names must match entries of Statistiken() letter for letter, because the special cases in
// StatistikSQL and ShowStatistik compare against them.
const QString kVornamen = QStringLiteral("Vornamen");
const QString kUebersicht = QStringLiteral("Übersicht");

// SQL sorts classes as text ("10a" before "5a"): within each school form the rows of a statistic by
// class take the one order of classes, the statistic's further order kept among the rows of one class.
void KlassenFolge(QList<QList<QStandardItem*>>& AZeilen, const QString& AOrder) {
  // Only orders that mention Klasse get reordered; "Orte" ("ORDER BY Ort, Ortsteil") and
  // "Vornamen", for example, keep the SQL order.
  if (!AOrder.contains(QLatin1String("Klasse"))) return;
  // block[r] is the index of the first row of the run of equal column-0 texts (school form) that
  // row r belongs to; forms GS, GS, GS, RS give 0, 0, 0, 3. This relies on the SQL order having
  // put equal school forms next to each other.
  QList<int> block(AZeilen.size());
  for (int r = 0; r < AZeilen.size(); ++r)
    block[r] = r > 0 && AZeilen[r][0]->text() == AZeilen[r - 1][0]->text() ? block[r - 1] : r;
  QList<int> folge(AZeilen.size());
  std::iota(folge.begin(), folge.end(), 0);
  // Sorting indexes by block first keeps the school forms in SQL order. Within a block,
  // KlassenVergleich on column 1 orders the classes, and stable_sort keeps the SQL order among
  // rows that compare equal, such as the several rows of one class in "Religion".
  std::stable_sort(folge.begin(), folge.end(), [&](int a, int b) {
    if (block[a] != block[b]) return block[a] < block[b];
    return KlassenVergleich(AZeilen[a][1]->text(), AZeilen[b][1]->text()) < 0;
  });
  // Only the item pointers are rearranged; the items pass to the model when ShowStatistik appends
  // the rows.
  QList<QList<QStandardItem*>> sortiert;
  for (const int r : folge) sortiert << AZeilen[r];
  AZeilen = sortiert;
}

}  // namespace

// Built once from Statistiken(), so the list filled in the constructor shows the statistics in the
// table's order.
const QStringList& TfrmStatistik::Bereiche() {
  static const QStringList names = [] {
    QStringList n;
    for (const Statistik& s : Statistiken()) n << s.name;
    return n;
  }();
  return names;
}

// For "Religion" by class, the lines are: the SELECT, the M and W sums, "FROM Schueler", the WHERE
// line, "GROUP BY Klasse,Religion" and "ORDER BY Schulform,Klasse,Religion", each on its own line.
// An unknown name yields an empty string.
QString TfrmStatistik::StatistikSQL(const QString& ABereich, bool ASchule) {
  const Statistik* s = FindStatistik(ABereich);
  if (!s) return {};
  QStringList sql{s->select};
  // Boys and girls as stored; a pupil without either code counts in the total only.
  if (s->geschlecht)
    sql << QStringLiteral(", SUM(CASE Geschlecht WHEN 'M' THEN 1 ELSE 0 END) AS \"M\", "
                          "SUM(CASE Geschlecht WHEN 'W' THEN 1 ELSE 0 END) AS \"W\"");
  // Only the overview gets the extra sums: one "Deutsch" column and one column per listed religion
  // code, named after the code. UpdateChart relies on M and W being columns 3 and 4 here, after
  // Schulform, Klasse and Schüler.
  if (s->name == kUebersicht) {
    // Germany is "DE" in the state list; older files and imports stored "D".
    sql << QStringLiteral(",SUM(CASE WHEN Staat IN ('DE', 'D') THEN 1 ELSE 0 END) AS \"Deutsch\"");
    for (const char* r : {"EV", "RK", "IS", "SO"})
      sql << QStringLiteral(",SUM(CASE Religion WHEN '%1' THEN 1 ELSE 0 END) AS \"%1\"").arg(QLatin1String(r));
  }
  sql << QStringLiteral("FROM Schueler");
  // Leavers never count; pupils without a class do (a bare comparison would drop their NULL class).
  sql << QStringLiteral("WHERE ((Klasse IS NULL) OR (Klasse<>'<AB>'))");
  if (!s->bedingung.isEmpty()) sql << s->bedingung;
  // Vornamen is always grouped by first name alone, whatever ASchule says. Every other statistic
  // groups by Schulform or Klasse followed by its own grouping, e.g. "GROUP BY Schulform,Staat".
  if (s->name == kVornamen)
    sql << QStringLiteral("GROUP BY Vorname");
  else
    sql << (ASchule ? QStringLiteral("GROUP BY Schulform") : QStringLiteral("GROUP BY Klasse")) + s->gruppe;
  sql << s->order;
  return sql.join(QLatin1Char('\n'));
}

// Lays out, top to bottom, the title row, then the statistic list with its two grouping buttons
// beside the grid and chart, then the close button. Nothing is queried yet; execute() selects and
// shows the first statistic.
TfrmStatistik::TfrmStatistik(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmStatistik"));
  resize(1000, 650);

  auto* layout = new QVBoxLayout(this);
  auto* titel = new QHBoxLayout;
  lbProgName = ui::newBoldLabel(QStringLiteral("lbProgName"), this, 1.4);
  titel->addWidget(lbProgName, 1);
  // The reference date is kept for a later statistic; none uses it yet, so it stays hidden.
  lbStichtag = new QLabel(QStringLiteral("Berechnungsdatum"), this);
  lbStichtag->setObjectName(QStringLiteral("lbStichtag"));
  dtStichtag = ui::newDateEdit(QStringLiteral("dtStichtag"), this);
  btnPrint = new QPushButton(QStringLiteral(" Drucken"), this);
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  // These three widgets are created and laid out but stay hidden.
  for (QWidget* w : {static_cast<QWidget*>(lbStichtag), static_cast<QWidget*>(dtStichtag),
                     static_cast<QWidget*>(btnPrint)}) {
    titel->addWidget(w);
    w->hide();
  }
  layout->addLayout(titel);

  auto* mitte = new QHBoxLayout;
  auto* links = new QVBoxLayout;
  tvFormu = new QTreeWidget(this);
  tvFormu->setObjectName(QStringLiteral("tvFormu"));
  tvFormu->setHeaderHidden(true);
  tvFormu->setRootIsDecorated(false);
  tvFormu->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvFormu->setMaximumWidth(220);
  // Each list item carries only the statistic name; tvFormuChanging reads it back as text(0).
  for (const QString& name : Bereiche()) tvFormu->addTopLevelItem(new QTreeWidgetItem(QStringList{name}));
  links->addWidget(tvFormu, 1);
  rbSchule = new QRadioButton(QStringLiteral(" ganze Schule"), this);
  rbSchule->setObjectName(QStringLiteral("rbSchule"));
  rbSortGruppen = new QRadioButton(QStringLiteral(" getrennt nach Klassen"), this);
  rbSortGruppen->setObjectName(QStringLiteral("rbSortGruppen"));
  // Grouping by class is the default; ShowStatistik reads rbSchule->isChecked() on every rebuild.
  rbSortGruppen->setChecked(true);
  links->addWidget(rbSchule);
  links->addWidget(rbSortGruppen);
  mitte->addLayout(links);

  auto* rechts = new QVBoxLayout;
  FModel = new QStandardItemModel(this);
  dbg = new QTableView(this);
  dbg->setObjectName(QStringLiteral("dbg"));
  dbg->setModel(FModel);
  dbg->setSelectionBehavior(QAbstractItemView::SelectRows);
  dbg->setEditTriggers(QAbstractItemView::NoEditTriggers);
  dbg->verticalHeader()->hide();
  dbg->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  // The grid's context menu offers copying the whole table; it pops up at the clicked point,
  // mapped from the viewport to screen coordinates.
  dbg->setContextMenuPolicy(Qt::CustomContextMenu);
  pmnuGrid = new QMenu(this);
  QAction* copy = pmnuGrid->addAction(QStringLiteral("Daten in Zwischenablage kopieren"));
  copy->setObjectName(QStringLiteral("pmnuCopyClipboard"));
  connect(copy, &QAction::triggered, this, &TfrmStatistik::pmnuCopyClipboardClick);
  connect(dbg, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmnuGrid->popup(dbg->viewport()->mapToGlobal(p)); });
  rechts->addWidget(dbg, 1);
  lbOhneGeschlecht = new QLabel(this);
  lbOhneGeschlecht->setObjectName(QStringLiteral("lbOhneGeschlecht"));
  lbOhneGeschlecht->hide();
  rechts->addWidget(lbOhneGeschlecht);

  QString fehlt;
  // When chart::functions returns null, it reports in fehlt why no chart is available, and a label
  // with that text stands in for the chart. So Chart is never null while FDiagramm may be, and
  // UpdateChart checks FDiagramm before drawing.
  if (const chart::Functions* charts = chart::functions(&fehlt)) {
    FDiagramm = charts->stackedBars(this, QStringLiteral("Schülerzahl"));
    Chart = FDiagramm->widget();
  } else {
    auto* text = new QLabel(fehlt, this);
    text->setWordWrap(true);
    Chart = text;
  }
  Chart->setObjectName(QStringLiteral("Chart"));
  Chart->setMinimumHeight(250);
  // The chart stays hidden until UpdateChart shows it for the overview; ShowStatistik hides it
  // again on each rebuild.
  Chart->hide();
  rechts->addWidget(Chart, 1);
  mitte->addLayout(rechts, 1);
  layout->addLayout(mitte, 1);

  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  btnClose = new QPushButton(QStringLiteral(" Schließen"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  // This button accepts the dialog, which makes execute() return true.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  unten->addWidget(btnClose);
  layout->addLayout(unten);

  // Every change of selection, grouping or date rebuilds the whole grid from a new query.
  connect(tvFormu, &QTreeWidget::currentItemChanged, this, [this] { tvFormuChanging(); });
  connect(rbSchule, &QRadioButton::clicked, this, [this] { ShowStatistik(FBereich); });
  connect(rbSortGruppen, &QRadioButton::clicked, this, [this] { ShowStatistik(FBereich); });
  connect(dtStichtag, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    aStichtag = d;
    ShowStatistik(FBereich);
  });
}

// Sets the title from the program and file names, then resets the date to today and selects the
// first list entry. Both changes are made with signals blocked, so neither triggers a rebuild of
// its own. The overview is then shown once and the dialog runs modally. Afterwards the shared
// query is closed so it holds no result once the window is gone.
bool TfrmStatistik::execute() {
  setWindowTitle(KLProgName() + QStringLiteral(" - [") + QFileInfo(klProg->AFileName).fileName() +
                 QLatin1Char(']'));
  // klSchule may be null; then the button keeps its "getrennt nach Klassen" caption.
  if (klSchule) rbSortGruppen->setText(QStringLiteral(" getrennt nach ") + klSchule->Gruppenbezeichnung);
  aStichtag = QDate::currentDate();
  {
    const QSignalBlocker block(dtStichtag);
    dtStichtag->setDate(aStichtag);
  }
  FBereich = kUebersicht;
  {
    const QSignalBlocker block(tvFormu);
    tvFormu->setCurrentItem(tvFormu->topLevelItem(0));
  }
  ShowStatistik(FBereich);
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  dmData->QYAuswahl.close();
  return ok;
}

void TfrmStatistik::tvFormuChanging() {
  // With no current item, FBereich keeps its previous value and that statistic is shown again.
  if (QTreeWidgetItem* item = tvFormu->currentItem()) FBereich = item->text(0);
  ShowStatistik(FBereich);
}

void TfrmStatistik::ShowStatistik(const QString& ABereich) {
  const Statistik* s = FindStatistik(ABereich);
  if (!s) return;
  lbProgName->setText(QStringLiteral("Statistik  -  ") + s->name);
  Chart->hide();
  db::Query& qy = dmData->QYAuswahl;
  // The shared query is closed before its SQL is replaced.
  qy.close();
  const bool schule = rbSchule->isChecked();
  qy.setSql(StatistikSQL(s->name, schule));
  // Only conditions that use :MTrue have that parameter, so it is bound only when present.
  if (qy.hasParam(QStringLiteral("MTrue"))) qy.setParam(QStringLiteral("MTrue"), true);

  ui::prompter().setBusyCursor(true);
  const bool opened = qy.open();
  // On failure with Fehler::Meldung, the message is shown and execution continues: the model is
  // cleared below and the empty grid is hidden.
  if (!opened) {
    if (s->fehler != Fehler::Meldung) {
      // The connection has shown its error already; grid and chart stay as they were.
      ui::prompter().setBusyCursor(false);
      return;
    }
    ui::showMessage(qy.connection()->lastErrorMessage());
  }

  // clear() also drops the header labels and columns, so a statistic with fewer columns leaves
  // none of the previous ones behind.
  FModel->clear();
  if (opened) {
    FModel->setHorizontalHeaderLabels(qy.fieldNames());
    QList<QList<QStandardItem*>> zeilen;
    for (; !qy.eof(); qy.next()) {
      QList<QStandardItem*> row;
      for (int i = 0; i < qy.fieldCount(); ++i) {
        auto* item = new QStandardItem(qy.isNullAt(i) ? QString() : db::textOf(qy.valueAt(i)));
        // Columns 0 and 1 (school form, class) are left-aligned, and counts and values from column
        // 2 on are centred. In Vornamen, column 0 is the first name and every column is centred.
        item->setTextAlignment(i >= 2 || s->name == kVornamen ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter);
        row << item;
      }
      zeilen << row;
    }
    // Rows are collected first so KlassenFolge can reorder them before they enter the model. When
    // grouped by school form there is no class order to fix.
    if (!schule) KlassenFolge(zeilen, s->order);
    for (const QList<QStandardItem*>& row : zeilen) FModel->appendRow(row);
  }

  // Every rebuild resets all columns to visible and 60 pixels wide, undoing the hidden class
  // column and the wider columns of the previous statistic.
  for (int c = 0; c < FModel->columnCount(); ++c) {
    dbg->setColumnHidden(c, false);
    dbg->setColumnWidth(c, 60);
  }
  if (s->name == kVornamen) {
    dbg->setColumnWidth(0, 200);
    dbg->setColumnWidth(1, 80);
  } else {
    // The statistic's own value sits after school form and class; the class is meaningless (some
    // class of the form) when the whole school is grouped by school form.
    if (FModel->columnCount() > 2 && FModel->headerData(2, Qt::Horizontal).toString() != QStringLiteral("Schüler"))
      dbg->setColumnWidth(2, s->name == QStringLiteral("Orte") ? 150 : 200);
    if (s->name == QStringLiteral("Orte") && FModel->columnCount() > 3) dbg->setColumnWidth(3, 150);
    if (schule) dbg->setColumnHidden(1, true);
  }
  // No caption is cut: a narrow column is as wide as its caption ("Schulform").
  const QHeaderView* kopf = dbg->horizontalHeader();
  // rand is twice the style's header margin plus 6 pixels of slack. A visible column narrower than
  // its caption's text width plus rand is widened to that width.
  const int rand = 2 * kopf->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, kopf) + 6;
  for (int c = 0; c < FModel->columnCount(); ++c) {
    const int noetig = kopf->fontMetrics().horizontalAdvance(FModel->headerData(c, Qt::Horizontal).toString()) + rand;
    if (!dbg->isColumnHidden(c) && dbg->columnWidth(c) < noetig) dbg->setColumnWidth(c, noetig);
  }

  // The chart only fits the overview grouped by class, because UpdateChart draws one bar per model
  // row and takes the class from column 1.
  if (s->name == kUebersicht && !schule) UpdateChart();
  // An empty result, including one from a failed query, hides the grid entirely.
  dbg->setVisible(FModel->rowCount() > 0);
  // ohne is the number of pupils the grid shows outside M and W; FDivers splits the gender "D"
  // pupils off from it. For example, ohne 3 with a divers count of 1 gives "1 Schüler divers und 2
  // Schüler ohne Angabe des Geschlechts".
  const int ohne = OhneGeschlecht();
  FDivers = 0;
  if (ohne > 0) {
    // Pupils of gender "D" are divers, not without a gender: the same pupils, counted apart.
    db::Query q(&dmData->DBConnection,
                QStringLiteral("SELECT COUNT(*) AS Anzahl FROM Schueler\nWHERE ((Klasse IS NULL) OR (Klasse<>'<AB>'))\n") +
                    s->bedingung + QStringLiteral("\nAND (Geschlecht='D')"));
    if (q.hasParam(QStringLiteral("MTrue"))) q.setParam(QStringLiteral("MTrue"), true);
    // The count is bounded to 0..ohne, so the label never reports more divers pupils than pupils
    // outside M and W. If the query does not open, FDivers stays 0.
    if (q.open() && !q.eof()) FDivers = qBound(0, int(q.asInteger(QStringLiteral("Anzahl"))), ohne);
    q.close();
  }
  QStringList teile;
  if (FDivers > 0) teile << QStringLiteral("%1 Schüler divers").arg(FDivers);
  if (ohne > FDivers) teile << QStringLiteral("%1 Schüler ohne Angabe des Geschlechts").arg(ohne - FDivers);
  lbOhneGeschlecht->setText(teile.join(QStringLiteral(" und ")) +
                            QStringLiteral(" (nur in der Spalte \"Schüler\" gezählt, nicht bei M oder W)"));
  // The label is shown only when some pupil counts in neither M nor W; otherwise its text is set
  // but it stays hidden.
  lbOhneGeschlecht->setVisible(ohne > 0);
  ui::prompter().setBusyCursor(false);
}

// Finds the Schüler, M and W columns by header text and, when all three exist, sums Schüler minus
// M minus W over all rows. A row of 25 pupils with 12 M and 11 W adds 2. Returns 0 when any of the
// three columns is missing, as in Vornamen or Ausbildungsbetrieb.
int TfrmStatistik::OhneGeschlecht() const {
  int spalte[3] = {-1, -1, -1};
  const QString namen[3] = {QStringLiteral("Schüler"), QStringLiteral("M"), QStringLiteral("W")};
  for (int c = 0; c < FModel->columnCount(); ++c)
    for (int i = 0; i < 3; ++i)
      if (FModel->headerData(c, Qt::Horizontal).toString() == namen[i]) spalte[i] = c;
  if (spalte[0] < 0 || spalte[1] < 0 || spalte[2] < 0) return 0;
  int ohne = 0;
  for (int r = 0; r < FModel->rowCount(); ++r)
    ohne += FModel->item(r, spalte[0])->text().toInt() - FModel->item(r, spalte[1])->text().toInt() -
            FModel->item(r, spalte[2])->text().toInt();
  return ohne;
}

// For 37, the steps 1, 2 and 5 give 37, 19 and 8 ticks; 5 is the first with at most ten, so the
// axis is {5, 40}. For 230 the search goes on to 10, 20 and 50, giving {50, 250}. Zero or negative
// input is treated as 1 and yields {1, 1}.
TZaehlachse GanzzahligeAchse(int AHoechste) {
  // Pupils are counted: ticks stand on whole numbers, 1, 2 or 5 times a power of ten apart, at most ten.
  const int hoechste = qMax(1, AHoechste);
  int schritt = 1;
  // Ticks are counted rounding up: (hoechste + schritt - 1) / schritt is the ceiling of hoechste /
  // schritt in integer arithmetic.
  for (int basis = 1; (hoechste + schritt - 1) / schritt > 10; basis *= 10)
    for (int f : {1, 2, 5}) {
      schritt = f * basis;
      if ((hoechste + schritt - 1) / schritt <= 10) break;
    }
  // The top of the axis is hoechste rounded up to a multiple of the step.
  return {schritt, (hoechste + schritt - 1) / schritt * schritt};
}

namespace {

// With "5a" already used, a second class 5a of school form RS becomes "5a (RS)". If that is taken
// as well, " #2", " #3" and so on are tried until the label is new; section(" #", 0, 0) strips an
// earlier number before the next one is appended.
QString BalkenText(const QStringList& AVorige, const QString& ASchulform, const QString& AKlasse) {
  // The category axis drops an empty or repeated label, which would move every later label onto the
  // wrong bar: each bar gets a label of its own.
  QString text = AKlasse.isEmpty() ? QStringLiteral("ohne Klasse") : AKlasse;
  if (AVorige.contains(text))
    text += QStringLiteral(" (") + (ASchulform.isEmpty() ? QStringLiteral("ohne Schulform") : ASchulform) + QLatin1Char(')');
  for (int n = 2; AVorige.contains(text); ++n) text = text.section(QStringLiteral(" #"), 0, 0) + QStringLiteral(" #") + QString::number(n);
  return text;
}

}  // namespace

void TfrmStatistik::UpdateChart() {
  // Pupils of gender "D" by class, as the rows of the overview group them.
  QHash<QString, int> proKlasse;
  {
    // The divers counts are grouped by class only, not by school form.
    db::Query q(&dmData->DBConnection,
                QStringLiteral("SELECT Klasse, COUNT(*) AS Anzahl FROM Schueler\n"
                               "WHERE ((Klasse IS NULL) OR (Klasse<>'<AB>')) AND Geschlecht='D'\nGROUP BY Klasse"));
    // If the query does not open, the map stays empty and every bar gets 0 divers.
    for (bool ok = q.open(); ok && !q.eof(); q.next())
      proKlasse[q.asString(QStringLiteral("Klasse"))] = int(q.asInteger(QStringLiteral("Anzahl")));
  }
  QStringList klassen;
  chart::BarSet jungen{QStringLiteral("Jungen"), Qt::blue, {}};
  chart::BarSet maedchen{QStringLiteral("Mädchen"), Qt::red, {}};
  chart::BarSet divers{QStringLiteral("divers"), Qt::darkGreen, {}};
  bool diverse = false;
  int hoechste = 0;
  // In the overview, M and W are columns 3 and 4. With an empty model (no columns), m is -1 and no
  // bar is drawn.
  const int m = FModel->columnCount() > 0 ? 3 : -1;
  for (int r = 0; r < FModel->rowCount() && m > 0; ++r) {
    const QString klasse = FModel->item(r, 1)->text();
    klassen << BalkenText(klassen, FModel->item(r, 0)->text(), klasse);
    jungen.values << FModel->item(r, m)->text().toDouble();
    maedchen.values << FModel->item(r, m + 1)->text().toDouble();
    // take() removes the class from the map, so when the same class appears in two rows only the
    // first gets its divers count and the second gets 0.
    const int d = proKlasse.take(klasse);
    divers.values << d;
    diverse = diverse || d > 0;
    // hoechste is the tallest stacked bar (boys plus girls plus divers of one row), which
    // GanzzahligeAchse turns into the axis.
    hoechste = qMax(hoechste, int(jungen.values.last() + maedchen.values.last()) + d);
  }
  QList<chart::BarSet> saetze{jungen, maedchen};
  // The divers set is added only when at least one row has a divers pupil.
  if (diverse) saetze << divers;
  const TZaehlachse achse = GanzzahligeAchse(hoechste);
  // Without the chart module, only the explanatory label is shown.
  if (FDiagramm) FDiagramm->setBars(klassen, saetze, achse.schritt, achse.oben);
  Chart->show();
}

// Header and row cells are joined by tabs and lines by newlines, with a final newline after the
// last row. Cell texts are copied as shown, so a NULL value appears as an empty field.
QString TfrmStatistik::TabellenText() const {
  QStringList lines;
  QStringList kopf;
  for (int c = 0; c < FModel->columnCount(); ++c) kopf << FModel->headerData(c, Qt::Horizontal).toString();
  lines << kopf.join(QLatin1Char('\t'));
  for (int r = 0; r < FModel->rowCount(); ++r) {
    QStringList zeile;
    for (int c = 0; c < FModel->columnCount(); ++c) zeile << FModel->item(r, c)->text();
    lines << zeile.join(QLatin1Char('\t'));
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TfrmStatistik::pmnuCopyClipboardClick() {
  // The whole model is copied, including the class column that is hidden when grouping by school
  // form.
  QApplication::clipboard()->setText(TabellenText());
  ui::TaskDialog d;
  d.title = KLProgName();
  d.instruction = QStringLiteral("Daten in Zwischenablage kopiert");
  d.content = QStringLiteral(
      "Die komplette Tabelle wurde in die Zwischenablage kopiert.<br><br>Sie können die Daten jetzt in "
      "Tabellenkalkulationsprogrammen über STRG+V einfügen.");
  d.icon = ui::Icon::Information;
  d.commonButtons = ui::btnOk;
  ui::taskDialog(d);
}
