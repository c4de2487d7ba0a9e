/*
 * The grade overview dialog for one half-year of the filtered pupils. Execute takes the school's
 * current year and half-year, fills the half-year combo and builds the grid. Changing the combo
 * parses its "SJ-HJ" text and rebuilds the grid. FillGruppe runs one query for the subject columns
 * and one for the pupil rows, then FillZelle computes every subject and computed cell. Hidden
 * fixed columns keep the SID, SJ and HJ of each row, so a double-click can recover them in
 * EditGruppeEintrag, which calls OnNoteEdit and recomputes the affected cells. FSID_Gruppe follows
 * the current row's pupil.
 */
#include "grades/fNotentabelle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Query.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"

namespace {

const QString kAV = QStringLiteral("Arbeitsverhalten");
const QString kSV = QStringLiteral("Sozialverhalten");
// Magenta background for a cell with a grade jump.
const QColor kSprungFarbe(0xFF, 0x00, 0xFF);

// The pupils of the main window's filter, in its order. Hidden leavers stay out without a search text
// too, so they are neither listed nor averaged.
QString SchuelerBedingung(const QString& APrefix) {
  // With a filter text, SuchtextToSQL gets the prefix itself. Otherwise only the leaver condition
  // remains, and the prefix is added here only if a condition came back, so an empty result adds
  // no stray AND or WHERE.
  if (!dmData->ADBFilterStr.isEmpty()) return SuchtextToSQL(dmData->ADBFilterStr, APrefix);
  const QString leavers = SuchtextToSQL(QString(), APrefix);
  return leavers.isEmpty() ? QString() : APrefix + QLatin1Char(' ') + leavers;
}

QString SchuelerOrder() {
  // The table's ';'-separated index fields become an SQL list, e.g. "Name;Vorname" gives "ORDER BY
  // Name,Vorname".
  const QString order = dmData->tbSchueler.indexFieldNames().replace(QLatin1Char(';'), QLatin1Char(','));
  return order.isEmpty() ? QString() : QStringLiteral("ORDER BY ") + order;
}

QTableWidgetItem* Zelle(const QString& AText, Qt::Alignment AAlign = Qt::AlignCenter) {
  auto* item = new QTableWidgetItem(AText);
  item->setTextAlignment(AAlign);
  // Not editable in place; every change goes through the double-click and EditGruppeEintrag.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  return item;
}

}  // namespace

TfrmNotentabelle::TfrmNotentabelle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotentabelle"));
  resize(1100, 700);
  auto* layout = new QVBoxLayout(this);
  auto* titel = new QHBoxLayout;
  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  titel->addWidget(lbTitel, 1);
  cbHalbjahr = new QComboBox(this);
  cbHalbjahr->setObjectName(QStringLiteral("cbHalbjahr"));
  cbHalbjahr->setToolTip(QStringLiteral("Halbjahr auswählen"));
  titel->addWidget(cbHalbjahr);
  layout->addLayout(titel);

  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  tbsGruppe = new QWidget;
  tbsGruppe->setObjectName(QStringLiteral("tbsGruppe"));
  auto* gl = new QVBoxLayout(tbsGruppe);
  sgGruppe = new QTableWidget(tbsGruppe);
  sgGruppe->setObjectName(QStringLiteral("sgGruppe"));
  sgGruppe->verticalHeader()->hide();
  sgGruppe->setSelectionMode(QAbstractItemView::SingleSelection);
  sgGruppe->horizontalHeader()->setDefaultSectionSize(50);
  gl->addWidget(sgGruppe);
  pgc->addTab(tbsGruppe, QStringLiteral("Gruppe"));
  layout->addWidget(pgc, 1);

  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  auto* btnClose = new QPushButton(QStringLiteral("Schließen"), this);
  btnClose->setObjectName(QStringLiteral("btnClose"));
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
  unten->addWidget(btnClose);
  layout->addLayout(unten);

  connect(cbHalbjahr, &QComboBox::currentIndexChanged, this, [this] { cbHalbjahrChange(); });
  // The signal delivers (row, column) while EditGruppeEintrag takes (column, row), hence the
  // swapped order.
  connect(sgGruppe, &QTableWidget::cellDoubleClicked, this, [this](int row, int col) { EditGruppeEintrag(col, row); });
  connect(sgGruppe, &QTableWidget::currentCellChanged, this, [this](int row) {
    // -1 when there is no current row or its SID cell is missing or not a number, as in the
    // averages row, which has no SID cell.
    const QTableWidgetItem* id = row >= 0 ? sgGruppe->item(row, colSID) : nullptr;
    bool ok = false;
    FSID_Gruppe = id ? id->text().toInt(&ok) : -1;
    if (!ok) FSID_Gruppe = -1;
  });
}

// A column without a header item gives an empty string, which EditGruppeEintrag refuses.
QString TfrmNotentabelle::Kopf(const QTableWidget* AGrid, int ACol) {
  const QTableWidgetItem* h = AGrid->horizontalHeaderItem(ACol);
  return h ? h->text() : QString();
}

bool TfrmNotentabelle::Execute() {
  setWindowTitle(QLatin1Char(' ') + klProg->PName + QStringLiteral(" - Zensurenübersicht"));
  FSJ = SchuljahrToJahr(klSchule->Schuljahr);
  FHJ = klSchule->Halbjahr;
  FShowTextfelder = true;
  FillHalbjahre();
  FillGruppe(FSJ, FHJ);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmNotentabelle::FillHalbjahre() {
  // Built in the combo's "SJ-HJ" format, so indexOf finds the current half-year; if it is absent,
  // -1 leaves nothing chosen.
  const QString aktuell = QStringLiteral("%1-%2").arg(FSJ).arg(FHJ);
  QStringList halbjahre;
  klNotensammlung->ListSIDHJMitNotenToStrings(halbjahre, -1, aktuell);
  // Keeps cbHalbjahrChange from rebuilding the grid during the refill; Execute calls FillGruppe
  // itself afterwards.
  const QSignalBlocker block(cbHalbjahr);
  cbHalbjahr->clear();
  cbHalbjahr->addItems(halbjahre);
  cbHalbjahr->setCurrentIndex(halbjahre.indexOf(aktuell));
}

void TfrmNotentabelle::cbHalbjahrChange() {
  const QString item = cbHalbjahr->currentText();
  bool ok = false;
  // Tokens 1 and 2 of "SJ-HJ"; text that does not parse sets -1, and the grid is rebuilt with that
  // value.
  FSJ = GetToken(item, QLatin1Char('-'), 1).toInt(&ok);
  if (!ok) FSJ = -1;
  FHJ = GetToken(item, QLatin1Char('-'), 2).toInt(&ok);
  if (!ok) FHJ = -1;
  FillGruppe(FSJ, FHJ);
}

void TfrmNotentabelle::FillZelle(QTableWidget* AGrid, int ARow, int ACol, int ASID, int ASJ, int AHJ) {
  const QString kopf = Kopf(AGrid, ACol);
  TKLNotensammlung& ns = *klNotensammlung;
  QTableWidgetItem* item = Zelle(QString());
  // "-D-" is the pupil's overall average, with an empty subject key. "-AV-"/"-SV-" turn the text
  // of the behaviour subject into a level. Other "-" columns stay empty, and only real subjects
  // get an entry and a jump check.
  if (kopf == QLatin1String("-D-")) {
    item->setText(ns.GetNotendurschnittStr(ASJ, AHJ, ASID, QString(), false));
  } else if (kopf == QLatin1String("-AV-") || kopf == QLatin1String("-SV-")) {
    item->setText(VerhaltenTextToStufe(ns.GetNoteText(ASJ, AHJ, ASID, kopf == QLatin1String("-AV-") ? kAV : kSV), 3));
  } else if (!IstDurchschnitt(kopf)) {
    item->setText(ns.GetNoteTabelleneintragStr(ASJ, AHJ, ASID, kopf));
    if (ns.GetZensurensprungKZ(ASJ, AHJ, ASID, kopf, item->text()) == kmSprung) {
      // The jump is kept as data as well as colour, so it can be read without comparing colours.
      item->setData(Qt::UserRole, int(kmSprung));
      item->setBackground(kSprungFarbe);
    }
  }
  // setItem replaces any earlier item, which is how a cell is refreshed after an edit.
  AGrid->setItem(ARow, ACol, item);
}

void TfrmNotentabelle::FillGruppe(int ASJ, int AHJ) {
  ui::prompter().setBusyCursor(true);
  // The grid is hidden and not repainted during the rebuild; it reappears at the end only if there
  // is at least one subject column.
  sgGruppe->setUpdatesEnabled(false);
  sgGruppe->hide();
  sgGruppe->clear();
  sgGruppe->setRowCount(0);
  // These nine headers must match colSID through colHJ in order, so that colErstesFach, 9, is the
  // first subject column.
  QStringList koepfe{"SID", "Schüler", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "Klasse", "SJ", "HJ"};

  // Subject columns: the keys with a grade or a text in that half-year among the selected pupils.
  db::Query& qy = klNotensammlung->QY;
  // The query object is shared with klNotensammlung, so it is closed before it is reused.
  qy.close();
  // GROUP BY gives each subject once, in the Faecher POS order. LeerStr, bound to an empty string,
  // drops entries whose grade and text are both empty. The pupil condition matches the row query
  // below.
  qy.setSql(QStringList{"SELECT Notensammlung.FachKZ, Faecher.Name, Faecher.\"POS\" FROM Notensammlung, Faecher, Schueler",
                        "WHERE Notensammlung.SJ=:SJ AND Notensammlung.HJ=:HJ",
                        "AND (Notensammlung.Note<>:LeerStr OR Notensammlung.Text<>:LeerStr)",
                        "AND Notensammlung.FachKZ=Faecher.Name", "AND Notensammlung.SID=Schueler.ID",
                        SchuelerBedingung(QStringLiteral("AND")), "GROUP BY Notensammlung.FachKZ",
                        "ORDER BY Faecher.\"POS\""}
                .join(QStringLiteral("\r\n")));
  qy.setParam(QStringLiteral("SJ"), ASJ);
  qy.setParam(QStringLiteral("HJ"), AHJ);
  qy.setParam(QStringLiteral("LeerStr"), QString());
  bool verhalten = false;
  int faecher = 0;
  if (qy.open())
    for (; !qy.eof(); qy.next()) {
      const QString kz = qy.asString(QStringLiteral("FachKZ"));
      koepfe << kz;
      ++faecher;
      // Notes whether a behaviour subject is among the columns, for the level columns below.
      verhalten = verhalten || kz == kAV || kz == kSV;
    }
  qy.close();
  // The average column appears only when there is at least one subject column.
  if (faecher > 0) koepfe << QStringLiteral("-D-");
  // The level columns are added only for the state "NI" and only when a behaviour subject is
  // present.
  if (klSchule->bundesland == QLatin1String("NI") && verhalten) koepfe << QStringLiteral("-AV-") << QStringLiteral("-SV-");
  sgGruppe->setColumnCount(koepfe.size());
  sgGruppe->setHorizontalHeaderLabels(koepfe);

  // One row per selected pupil, with entries or without.
  db::Query& q = dmData->QY;
  q.close();
  // The same pupil condition as the subject query, so rows and columns cover the same pupils.
  // Pupils without entries still get a row.
  q.setSql(QStringList{"SELECT ID, Name, Vorname, Geburtsdatum, Geschlecht, Klasse, MLock FROM schueler",
                       SchuelerBedingung(QStringLiteral("WHERE")), SchuelerOrder()}
               .join(QStringLiteral("\r\n")));
  QList<int> sids;
  if (q.open())
    for (; !q.eof(); q.next()) {
      const int row = sgGruppe->rowCount();
      sgGruppe->insertRow(row);
      const int sid = int(q.asInteger(QStringLiteral("ID")));
      // The ids in row order, used to fill the subject cells after this query is closed.
      sids << sid;
      const QString name = q.asString(QStringLiteral("Name"));
      const QString vorname = q.asString(QStringLiteral("Vorname"));
      auto* id = Zelle(QString::number(sid));
      auto* schueler = Zelle(name + QStringLiteral(", ") + vorname, Qt::AlignLeft | Qt::AlignVCenter);
      if (q.asBool(QStringLiteral("MLock"))) {
        // A locked pupil is marked in the SID cell's data and with a lock icon beside the name.
        id->setData(Qt::UserRole, int(kmGesperrt));
        schueler->setIcon(ui::icon(QStringLiteral("object-locked")));
      }
      sgGruppe->setItem(row, colSID, id);
      sgGruppe->setItem(row, colSchueler, schueler);
      sgGruppe->setItem(row, colName, Zelle(name));
      sgGruppe->setItem(row, colVorname, Zelle(vorname));
      sgGruppe->setItem(row, colGeschlecht, Zelle(q.asString(QStringLiteral("Geschlecht"))));
      sgGruppe->setItem(row, colGeburtsdatum, Zelle(q.asString(QStringLiteral("Geburtsdatum"))));
      sgGruppe->setItem(row, colKlasse, Zelle(q.asString(QStringLiteral("Klasse"))));
      // SJ and HJ are stored per row in hidden columns, where EditGruppeEintrag reads them back.
      sgGruppe->setItem(row, colSJ, Zelle(QString::number(ASJ)));
      sgGruppe->setItem(row, colHJ, Zelle(QString::number(AHJ)));
    }
  q.close();
  for (int row = 0; row < sids.size(); ++row)
    for (int c = colErstesFach; c < koepfe.size(); ++c) FillZelle(sgGruppe, row, c, sids[row], ASJ, AHJ);

  // The averages row of the group: every subject over the pupils of the filter.
  if (sids.size() > 1) {
    const int row = sgGruppe->rowCount();
    sgGruppe->insertRow(row);
    sgGruppe->setItem(row, colSchueler, Zelle(QStringLiteral("-D-"), Qt::AlignLeft | Qt::AlignVCenter));
    // Computed columns stay empty in the averages row.
    for (int c = colErstesFach; c < koepfe.size(); ++c)
      if (!IstDurchschnitt(koepfe[c]))
        sgGruppe->setItem(row, c, Zelle(klNotensammlung->GetNotendurschnittFachStr(ASJ, AHJ, -2, koepfe[c])));
  }

  for (int c : {colSID, colName, colVorname, colGeschlecht, colGeburtsdatum, colKlasse, colSJ, colHJ})
    sgGruppe->setColumnHidden(c, true);
  sgGruppe->resizeColumnToContents(colSchueler);
  // The widths are padded beyond the contents: 40 for the name column and 20 for each subject
  // column.
  sgGruppe->setColumnWidth(colSchueler, sgGruppe->columnWidth(colSchueler) + 40);
  for (int c = colErstesFach; c < koepfe.size(); ++c) {
    sgGruppe->resizeColumnToContents(c);
    sgGruppe->setColumnWidth(c, sgGruppe->columnWidth(c) + 20);
  }
  const QTableWidgetItem* erste = sgGruppe->rowCount() > 0 ? sgGruppe->item(0, colSID) : nullptr;
  // The averages row always follows the pupils, so row 0 is a pupil whenever any row exists.
  FSID_Gruppe = erste ? erste->text().toInt() : -1;
  sgGruppe->setVisible(faecher > 0);
  sgGruppe->setUpdatesEnabled(true);
  FGruppeName = QStringLiteral("Zeugnisnoten   ") + JahrToSchuljahr(ASJ) + QStringLiteral("  ") +
                QString::number(AHJ) + QStringLiteral(". Halbjahr");
  UpdateTitel();
  ui::prompter().setBusyCursor(false);
}

void TfrmNotentabelle::UpdateTitel() {
  // The combo and this title belong to the group page; the tab widget holds only that page.
  cbHalbjahr->setVisible(pgc->currentWidget() == tbsGruppe);
  if (pgc->currentWidget() == tbsGruppe) lbTitel->setText(FGruppeName);
}

bool TfrmNotentabelle::EditGruppeEintrag(int ACol, int ARow) {
  const QString kopf = Kopf(sgGruppe, ACol);
  // Refuses the fixed columns, rows outside the grid, columns without a header and computed
  // columns.
  if (ACol < colErstesFach || ARow < 0 || ARow >= sgGruppe->rowCount() || kopf.isEmpty() || IstDurchschnitt(kopf))
    return false;
  const auto zahl = [this, ARow](int ACol2) {
    const QTableWidgetItem* item = sgGruppe->item(ARow, ACol2);
    bool ok = false;
    const int n = item ? item->text().toInt(&ok) : -1;
    return ok ? n : -1;
  };
  const int sid = zahl(colSID);
  const int sj = zahl(colSJ);
  const int hj = zahl(colHJ);
  // The averages row has no SID, SJ or HJ cells, so zahl gives -1 for it.
  if (sid < 0 || sj < 0 || hj < 0) return false;  // the averages row
  // Loads the pupil into klSchueler, where the lock flag is checked.
  SchuelerLoad(sid);
  if (klSchueler->MLocked) {
    ui::showMessage(QStringLiteral("Der Schüler ist gesperrt. Daten können nicht geändert werden."));
    return false;
  }
  // The entry is read before OnNoteEdit runs; with OnNoteEdit unset, only the recomputation below
  // happens.
  klNotensammlung->ReadANote(sj, hj, sid, kopf);
  if (OnNoteEdit) OnNoteEdit(sj, hj, sid, kopf);
  FillZelle(sgGruppe, ARow, ACol, sid, sj, hj);
  // Every computed column of the row depends on the edited grade, so all of them are refilled.
  for (int c = colErstesFach; c < sgGruppe->columnCount(); ++c)
    if (IstDurchschnitt(Kopf(sgGruppe, c))) FillZelle(sgGruppe, ARow, c, sid, sj, hj);
  // The group's average of the subject follows the edit at once.
  const int last = sgGruppe->rowCount() - 1;
  // The last row is taken as the averages row only if it reads "-D-" and has no SID cell. With a
  // single pupil there is no such row, and nothing is updated.
  if (const QTableWidgetItem* name = sgGruppe->item(last, colSchueler);
      name && name->text() == QLatin1String("-D-") && !sgGruppe->item(last, colSID))
    sgGruppe->setItem(last, ACol, Zelle(klNotensammlung->GetNotendurschnittFachStr(sj, hj, -2, kopf)));
  return true;
}
