/*
 * Edits one selection list, one category of table Einstellungen, in a grid and writes it back when
 * the window closes. execute sets the category and calls LoadData, which reads the list through
 * klOptions->AuswahldatenRead. Every way of closing goes through done, and done calls SaveData
 * whenever FModified is set. SaveData checks the codes with KuerzelFehler, then deletes the
 * category's rows and inserts one row per non-empty grid row, all in one transaction on
 * dmData->DBConnection. FModified is raised by edits, row moves, deletes, sorts and clearing, and
 * lowered by a load or a successful save. FSaveFailed tells execute that done has already reported
 * a refused save.
 */
#include "core/fDLGAuswahldatenDBEdit.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLKuerzel.h"
#include "platform/db/Query.h"
#include "platform/ui/EditGrid.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

// Grid columns; column 0 is the "-" handle column, which also carries kRoleGespeichert.
constexpr int kColKuerzel = 1;
constexpr int kColBezeichnung = 2;
// SQLite's result code of a row refused by a constraint or a trigger.
constexpr int kRowRefused = 19;

// Caption of every message box this editor shows.
const QString kTitle = QStringLiteral("Auswahldaten");
// Set on the handle cell of a row read from the list: such a row goes only by "-".
constexpr int kRoleGespeichert = Qt::UserRole;

}  // namespace

TfrmDLGAuswahldatenDBEdit::TfrmDLGAuswahldatenDBEdit(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGAuswahldatenDBEdit"));
  setWindowTitle(QStringLiteral("Liste mit Auswahldaten bearbeiten"));
  setMinimumSize(580, 450);

  pnTop = new QFrame(this);
  pnTop->setObjectName(QStringLiteral("pnTop"));
  pnTop->setStyleSheet(QStringLiteral("#pnTop { background: #0080c0; } #pnTop QLabel { color: white; }"));
  lbBezeichnung = ui::newBoldLabel(QStringLiteral("lbBezeichnung"), pnTop, 1.2);
  lbKategorie = new QLabel(pnTop);
  lbKategorie->setObjectName(QStringLiteral("lbKategorie"));
  auto* topLayout = new QHBoxLayout(pnTop);
  topLayout->addWidget(lbBezeichnung, 1);
  topLayout->addWidget(lbKategorie);

  sgDaten = new ui::EditGrid({QStringLiteral("-"), QStringLiteral("Kürzel"), QStringLiteral("Bezeichnung")}, this);
  sgDaten->setObjectName(QStringLiteral("sgDaten"));
  // LoadData blocks the grid's signals, so only the user's edits reach these two handlers.
  connect(sgDaten, &QTableWidget::itemChanged, this, [this] { FModified = true; });
  connect(sgDaten, &ui::EditGrid::rowMoved, this, [this] { FModified = true; });

  pmTools = new QMenu(this);
  pmTools->setObjectName(QStringLiteral("pmTools"));
  miSortKuerzel =
      ui::newMenuItem(pmTools, QStringLiteral("Liste sortieren nach Kürzel"), QStringLiteral("miSortKuerzel"));
  miSortBezeichnung =
      ui::newMenuItem(pmTools, QStringLiteral("Liste sortieren nach Bezeichnung"), QStringLiteral("miSortBezeichnung"));
  pmTools->addSeparator();
  miClear = ui::newMenuItem(pmTools, QStringLiteral("Komplette Liste löschen"), QStringLiteral("miClear"));
  pmTools->addSeparator();
  miPrint = ui::newMenuItem(pmTools, QStringLiteral("Liste drucken"), QStringLiteral("miPrint"));
  pmTools->addSeparator();
  miVorgabe = ui::newMenuItem(pmTools, QStringLiteral("Vorgabedaten laden"), QStringLiteral("miVorgabe"));
  miVorgabe->setEnabled(false);
  connect(miSortKuerzel, &QAction::triggered, this, [this] { SortRows(kColKuerzel); });
  connect(miSortBezeichnung, &QAction::triggered, this, [this] { SortRows(kColBezeichnung); });
  connect(miClear, &QAction::triggered, this, &TfrmDLGAuswahldatenDBEdit::ClearList);
  connect(miPrint, &QAction::triggered, this, &TfrmDLGAuswahldatenDBEdit::PrintList);

  ui::setContextMenu(sgDaten, pmTools);

  // Creates btnAdd and btnDelete, which the connects below use.
  ui::newRowButtons(this, btnAdd, btnDelete);
  btnTools = ui::newToolsButton(pmTools, this);
  btnClose = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnClose"), this);
  // Not an auto-default button, so Enter while editing the grid does not fall through to
  // "Schließen".
  btnClose->setAutoDefault(false);
  connect(btnAdd, &QPushButton::clicked, this, &TfrmDLGAuswahldatenDBEdit::AddRow);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmDLGAuswahldatenDBEdit::DeleteRow);
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnAdd);
  bottom->addWidget(btnDelete);
  bottom->addWidget(btnTools);
  bottom->addStretch(1);
  bottom->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(pnTop);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 0, 8, 0);
  body->addWidget(sgDaten, 1);
  body->addLayout(bottom);
  layout->addLayout(body, 1);
}

bool TfrmDLGAuswahldatenDBEdit::execute(const QString& AKategorie, const QString& ABezeichung) {
  FKategorie = AKategorie;
  lbBezeichnung->setText(ABezeichung);
  lbKategorie->setText(AKategorie);
  // Reset so that a save refused in an earlier run does not stop this run's final save.
  FSaveFailed = false;
  LoadData();
  const bool closed = ui::prompter().runModal(*this) == ui::mrOk;
  // The close box, too, keeps what was typed; a save refused on closing has said why already.
  if (FModified && !FSaveFailed) SaveData();
  return closed;
}

// The && short-circuits: SaveData runs only when something changed. If the save is refused while
// the window is visible, the window stays open; if it is no longer visible it closes anyway, and
// execute then skips a second attempt because FSaveFailed is set.
void TfrmDLGAuswahldatenDBEdit::done(int r) {
  // Every way of closing saves; a grid that cannot be saved keeps the window open with the edits.
  FSaveFailed = FModified && !SaveData();
  if (FSaveFailed && isVisible()) return;
  QDialog::done(r);
}

void TfrmDLGAuswahldatenDBEdit::keyPressEvent(QKeyEvent* event) {
  // Escape closes like "Schließen"; a cell being edited has taken its Escape before.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // accept() runs done like every other close, so Escape saves and execute returns true, where
    // QDialog's own Escape would reject.
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Also drops every kRoleGespeichert mark, so after a clear no row has to keep a code.
void TfrmDLGAuswahldatenDBEdit::ResetGrid() {
  sgDaten->clearRows();
  sgDaten->setHeaders();
  sgDaten->insertEmptyRow(0);
  sgDaten->setCurrentCell(0, kColKuerzel);
}

void TfrmDLGAuswahldatenDBEdit::LoadData() {
  {
    const QSignalBlocker quiet(sgDaten);  // loading is no change
    sgDaten->clearRows();
    QStringList codes, texts;
    klOptions->AuswahldatenRead(FKategorie, codes, texts);
    // Each row read from the list is marked as stored on its handle cell, and SaveData then
    // requires a code for it.
    for (int i = 0; i < codes.size(); ++i) {
      const int r = sgDaten->insertEmptyRow(sgDaten->rowCount());
      sgDaten->item(r, 0)->setData(kRoleGespeichert, true);
      sgDaten->setCellText(r, kColKuerzel, codes[i]);
      sgDaten->setCellText(r, kColBezeichnung, texts[i]);
    }
    // An empty list still gets one blank row to type into.
    if (sgDaten->rowCount() == 0) sgDaten->insertEmptyRow(0);
    sgDaten->setCurrentCell(0, kColKuerzel);
  }
  // Long codes ("KGS GYM SEK II") are shown whole, as long as the names keep half of the list.
  ui::widenToContents(sgDaten, kColKuerzel, width() / 2);
  sgDaten->setFocus();
  // Cleared last, after the grid and its width are settled, so loading never counts as a change.
  FModified = false;
}

bool TfrmDLGAuswahldatenDBEdit::SaveData() {
  const QString fehler = KuerzelFehler(
      *sgDaten, kColKuerzel, kColBezeichnung,
      [this](int r) {
        // A row needs a code if it was read from the list or has a text. A new row left completely
        // blank is ignored, but a stored row whose code was erased is refused.
        return sgDaten->item(r, 0)->data(kRoleGespeichert).toBool() ||
               !sgDaten->cellText(r, kColBezeichnung).trimmed().isEmpty();
      },
      QStringLiteral("Jeder Eintrag"));
  if (!fehler.isEmpty()) {
    ui::prompter().messageBox(fehler + QStringLiteral("\n\nDie Liste wurde nicht gespeichert."), kTitle,
                              ui::Icon::Warning, ui::btnOk);
    return false;
  }
  db::Connection& conn = dmData->DBConnection;
  if (!conn.begin()) {
    // Nothing was started, so nothing may be rolled back either (it could be someone else's).
    ui::prompter().messageBox(
        QStringLiteral("Die Liste konnte nicht gespeichert werden.\n\n") + conn.lastErrorMessage(), kTitle,
        ui::Icon::Error, ui::btnOk);
    return false;
  }
  // The whole category is deleted and then rebuilt, so removed rows and the new order both take
  // effect.
  db::Query qy(&conn, QStringLiteral("DELETE FROM Einstellungen WHERE Kategorie=:Kategorie"));
  qy.setParam(QStringLiteral("Kategorie"), FKategorie);
  bool ok = qy.execute();
  if (ok) {
    qy.setSql(
        QStringLiteral("INSERT INTO Einstellungen (\r\n"
                       "Kategorie, Name, VS, \"Pos\", Typ, Aktiv\r\n"
                       ") VALUES (\r\n"
                       ":Kategorie, :Name, :VS, :Pos, :Typ, :Aktiv\r\n"
                       ")"));
    // Kategorie, Typ and Aktiv are the same for every row; the loop changes only Name, VS and Pos.
    qy.setParam(QStringLiteral("Kategorie"), FKategorie);
    qy.setParam(QStringLiteral("Typ"), 0);
    qy.setParam(QStringLiteral("Aktiv"), true);
    for (int r = 0; ok && r < sgDaten->rowCount(); ++r) {
      const QString code = sgDaten->cellText(r, kColKuerzel).trimmed();
      if (code.isEmpty()) continue;  // an empty row; its number stays used
      qy.setParam(QStringLiteral("Name"), code);
      qy.setParam(QStringLiteral("VS"), sgDaten->cellText(r, kColBezeichnung));
      // Example: grid rows 0 "A", 1 blank, 2 "B" are stored with Pos 1 and 3.
      qy.setParam(QStringLiteral("Pos"), r + 1);
      // A row the database refuses is left out; a statement that cannot run at all ends the save.
      if (!qy.execute() && conn.lastErrorCode() != kRowRefused) ok = false;
    }
  }
  qy.close();
  // Committed only when the delete and every insert that was needed went through.
  if (ok) ok = conn.commit();
  if (!ok) {
    // The message is taken before the rollback, which could replace it.
    const QString error = conn.lastErrorMessage();
    conn.rollback();
    ui::prompter().messageBox(QStringLiteral("Die Liste konnte nicht gespeichert werden; "
                                             "die gespeicherte Liste bleibt unverändert.\n\n") +
                                  error,
                              kTitle, ui::Icon::Error, ui::btnOk);
    return false;  // still modified: closing the window tries again
  }
  FModified = false;
  return true;
}

// The new row goes below the current row, or at the end when there is no current row (-1). With
// the current row at 2, the new row is row 3.
void TfrmDLGAuswahldatenDBEdit::AddRow() {
  const int current = sgDaten->currentRow();
  const int row = sgDaten->insertEmptyRow(current < 0 ? sgDaten->rowCount() : current + 1);
  sgDaten->setCurrentCell(row, kColKuerzel);
  sgDaten->setFocus();
}

void TfrmDLGAuswahldatenDBEdit::DeleteRow() {
  const int row = sgDaten->currentRow();
  if (row < 0) return;
  // The last remaining row is blanked instead of removed, so the grid always keeps a row. Its
  // stored mark is cleared too, so SaveData does not demand a code for it.
  if (sgDaten->rowCount() > 1) {
    sgDaten->removeRow(row);
    // min keeps the cursor inside the grid: deleting row 2 of 3 puts it on row 1.
    sgDaten->setCurrentCell(std::min(row, sgDaten->rowCount() - 1), kColKuerzel);
  } else {
    sgDaten->item(row, 0)->setData(kRoleGespeichert, QVariant());
    sgDaten->setCellText(row, kColKuerzel, QString());
    sgDaten->setCellText(row, kColBezeichnung, QString());
  }
  // A removed entry is a change like any other: it must not come back when the window closes.
  FModified = true;
  sgDaten->setFocus();
}

void TfrmDLGAuswahldatenDBEdit::SortRows(int AColumn) {
  sgDaten->sortRows(AColumn);
  // Positions are saved in grid order, so a sort is a change.
  FModified = true;
}

void TfrmDLGAuswahldatenDBEdit::ClearList() {
  if (!ui::confirmDestructive(QStringLiteral("Möchten Sie die komplette Liste löschen?"), kTitle)) return;
  ResetGrid();
  // Nothing is deleted in the database yet; the empty list is written when the window closes.
  FModified = true;
}

void TfrmDLGAuswahldatenDBEdit::PrintList() {
  // Saves first so the printout shows the grid as it stands; nothing is printed if the save is
  // refused.
  if (!SaveData()) return;
  klOptions->AuswahldatenPrint(FKategorie);
}
