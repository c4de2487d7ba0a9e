/*
 * Lists a pupil's documents of type "STT" from the dokumente table, newest first, in a read-only
 * grid, and returns the ID of the row the user opens. execute stores the pupil ID, fills the grid
 * through ListeFill and, when the window is accepted, reads the ID from the hidden first column of
 * the current row. Deleting needs the administrator check and then refills the grid. The grid
 * always keeps at least one row, and Öffnen and Löschen are enabled or shown only once records
 * were read.
 */
#include "school/fDokumenteListePerson.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/Kldate.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"

namespace {

// The order must match the header labels and the column indices used in setItem, SelectedID and
// the hidden columns.
enum Column { colID, colTyp, colDatum, colEintrag, colKategorie };

}  // namespace

TfrmDokumenteListePerson::TfrmDokumenteListePerson(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDokumenteListePerson"));
  setMinimumSize(640, 400);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  // Starts with one empty row, which ListeFill also keeps when there are no documents.
  Grid = new QTableWidget(1, 5, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setHorizontalHeaderLabels(
      {QStringLiteral("ID"), QStringLiteral("Typ"), QStringLiteral("Datum"), QStringLiteral("Eintrag"), QStringLiteral("Kategorie")});
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->verticalHeader()->hide();
  Grid->verticalHeader()->setDefaultSectionSize(18);
  Grid->horizontalHeader()->setDefaultSectionSize(50);
  Grid->setColumnWidth(colDatum, 110);
  Grid->setColumnWidth(colKategorie, 100);
  Grid->horizontalHeader()->setSectionResizeMode(colEintrag, QHeaderView::Stretch);
  // Hidden columns still hold their items, which is where SelectedID reads the document ID from.
  Grid->setColumnHidden(colID, true);
  Grid->setColumnHidden(colTyp, true);
  // A double-click opens the row only while Öffnen is enabled, so the blank row of an empty list
  // does not accept the window.
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] {
    if (btOeffnen->isEnabled()) btOeffnen->click();
  });

  btOeffnen = ui::newButton(QStringLiteral("Öffnen"), QStringLiteral("btOeffnen"), this);
  btOeffnen->setToolTip(QStringLiteral("ausgewähltes Dokument öffnen"));
  connect(btOeffnen, &QPushButton::clicked, this, &QDialog::accept);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  btAbbrechen->setToolTip(QStringLiteral("Fenster schließen"));
  // Enter closes the window without opening a document, because Abbrechen is the default button.
  btAbbrechen->setDefault(true);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  btDelete = ui::newButton(QStringLiteral("Löschen"), QStringLiteral("btDelete"), this);
  btDelete->setIcon(ui::icon(QStringLiteral("edit-delete")));
  btDelete->setToolTip(QStringLiteral("ausgewähltes Dokument löschen"));
  connect(btDelete, &QPushButton::clicked, this, &TfrmDokumenteListePerson::btDeleteClick);

  // Nothing to open or delete until the list is read.
  btOeffnen->setEnabled(false);
  btDelete->hide();

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Grid, 1);
  auto* buttons = ui::buttonRow({btOeffnen, btAbbrechen});
  buttons->insertWidget(0, btDelete);
  layout->addLayout(buttons);
  resize(640, 400);
}

int TfrmDokumenteListePerson::execute(int aPID, const QString& aTitel) {
  setWindowTitle(aTitel);
  FPID = aPID;
  // Reset on each run, so a cancelled run does not return the previous choice.
  FDocID = -1;
  ListeFill();
  if (ui::prompter().runModal(*this) == QDialog::Accepted) FDocID = SelectedID();
  return FDocID;
}

void TfrmDokumenteListePerson::ListeFill() {
  // The query object is shared through dmData, so it is closed before its SQL is replaced and
  // closed again after reading.
  db::Query& q = dmData->QY;
  q.close();
  q.setSql(QStringLiteral("SELECT d.ID, d.PID, d.DatumE, d.Bezeichnung, d.Typ, d.Kategorie\r\n"
                          "FROM dokumente d\r\n"
                          "WHERE (d.PID=:PID)\r\n"
                          "AND (d.Typ=:DocTyp)\r\n"
                          "ORDER BY DatumE DESC"));
  q.setParam(QStringLiteral("PID"), FPID);
  q.setParam(QStringLiteral("DocTyp"), QStringLiteral("STT"));
  // On failure the grid and buttons keep their earlier state; on the first call that is the blank
  // row with Öffnen disabled.
  if (!q.open()) {
    q.close();
    ui::showMessage(QStringLiteral("Fehler 301: Dokumente konnte nicht gelesen werden.\r\n"
                                   "Bitte stellen Sie die Daten aus einer Sicherungskopie wieder her (Schuldaten, Seite \"Datei\", \"Wiederherstellen\")."));
    return;
  }
  Grid->clearContents();
  // clearContents leaves the row count as it was; this drops the extra rows of an earlier fill,
  // for example after a delete.
  Grid->setRowCount(1);  // at least one row, also when there is nothing
  int row = 0;
  const QIcon picture = ui::icon(QStringLiteral("x-office-document"));
  // The first record uses the existing row 0 and later records insert rows. With three records,
  // rows 0 to 2 are filled and row ends at 3.
  for (; !q.eof(); q.next(), ++row) {
    if (row > 0) Grid->insertRow(row);
    Grid->setItem(row, colID, new QTableWidgetItem(QString::number(q.asInteger(QStringLiteral("ID")))));
    Grid->setItem(row, colTyp, new QTableWidgetItem(q.asString(QStringLiteral("Typ"))));
    auto* datum = new QTableWidgetItem(picture, DateToText(QString(), q.asDate(QStringLiteral("DatumE"))));
    Grid->setItem(row, colDatum, datum);
    Grid->setItem(row, colEintrag, new QTableWidgetItem(q.asString(QStringLiteral("Bezeichnung"))));
    Grid->setItem(row, colKategorie, new QTableWidgetItem(q.asString(QStringLiteral("Kategorie"))));
  }
  q.close();
  // With row 0, no record was read, so Öffnen is disabled and Löschen is hidden.
  btOeffnen->setEnabled(row > 0);
  btDelete->setVisible(row > 0);
  // Selects the newest document, so Öffnen works without a click.
  Grid->setCurrentCell(0, colDatum);
  Grid->setFocus();
}

// Returns -1 when there is no current row, no ID item (the blank row has none after clearContents)
// or text that is not a number.
int TfrmDokumenteListePerson::SelectedID() const {
  const int row = Grid->currentRow();
  const QTableWidgetItem* item = row >= 0 ? Grid->item(row, colID) : nullptr;
  bool ok = false;
  const int id = item ? item->text().toInt(&ok) : -1;
  return ok ? id : -1;
}

void TfrmDokumenteListePerson::btDeleteClick() {
  const int id = SelectedID();
  // Nothing happens for the blank row or when the administrator check fails.
  if (id < 0 || !klProg->CheckPWAdmin()) return;
  klDokumente->DeleteIDDLG(id);
  // Refilling removes the deleted row; if it was the last one, the list falls back to the blank
  // row and the buttons switch off.
  ListeFill();
}
