/*
 * A dialog that edits the whole Faecher table in one grid, with column 0 of each row holding the
 * subject id and the Bezeichnung cell holding the star flag. LoadFaecher fills the grid from the
 * table; each edit, sort, star or menu step only sets FModified. Saving happens through done() on
 * every way of closing, and again in execute() if the flag is still set. SaveFaecher checks
 * weights and keys, then in one transaction updates rows that carry an id, inserts rows without
 * one, deletes every stored id no row keeps, and only after success writes the new ids back into
 * the grid. Rename and print work on the table, so they save first.
 */
#include "windows/grades/fDLGFaecher.h"

#include <QAction>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Data.h"
#include "core/KLEingabe.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLKuerzel.h"
#include "grades/KLNotensammlung.h"
#include "grades/fFachUmbenennen.h"
#include "platform/ui/EditGrid.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "texts/KLFormular.h"
#include "texts/KLFormularPrint.h"
#include "texts/KLWPT.h"
#include "texts/fPrint.h"

namespace {

const QString kTitle = QStringLiteral("Auswahldaten");
constexpr int kRoleID = Qt::UserRole;  // the subject id of a row, on its handle cell
// The star flag of a row, kept on its Bezeichnung cell next to the star icon and written to the
// Aktiv column on save.
constexpr int kRoleStern = Qt::UserRole + 1;

// Columns whose cells the "..." button explains or picks for.
bool HatHilfe(int AColumn) {
  // Decides whether btnEllipsis is enabled, both on a change of cell and after loading;
  // EllipsisClick acts only on these three columns.
  return AColumn == TfrmDLGFaecher::colKuerzel || AColumn == TfrmDLGFaecher::colGruppe || AColumn == TfrmDLGFaecher::colKurse;
}

// The longest text each column takes (the table's column lengths); 0 for no limit.
int MaxLaenge(int AColumn) {
  // CutCell applies these limits after every cell change; for example, a 30-character key is cut
  // to its first 25 characters.
  switch (AColumn) {
    case TfrmDLGFaecher::colKuerzel:
      return 25;
    case TfrmDLGFaecher::colBezeichnung:
    case TfrmDLGFaecher::colDatenfeld:
      return 150;
    case TfrmDLGFaecher::colGruppe:
      return 16;
    case TfrmDLGFaecher::colKurse:
      return 40;
    default:
      return 0;
  }
}

// A whole number of the grid; AFallback when the text is none.
int Zahl(const QString& AText, int AFallback) {
  bool ok = false;
  // The text is trimmed first, so " 3 " gives 3, while "" or "drei" gives AFallback; SaveFaecher
  // uses 1 for GW and 0 for Block.
  const int n = AText.trimmed().toInt(&ok);
  return ok ? n : AFallback;
}

// Every warning of this window carries kTitle and a single OK button.
void Meldung(const QString& AText) { ui::prompter().messageBox(AText, kTitle, ui::Icon::Warning, ui::btnOk); }

}  // namespace

TfrmDLGFaecher::TfrmDLGFaecher(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGFaecher"));
  setMinimumSize(720, 500);

  QFrame* pnTop = ui::newTitleStrip(QStringLiteral("Fächerliste bearbeiten"), this);
  auto* hinweis = new QLabel(
      QStringLiteral("Tragen Sie in diese Liste alle Fächer ein, die an Ihrer Schule unterrichtet werden. Durch "
                     "Markieren mit dem gelben Stern, können Sie ihre aktuell benötigten Fächer auswählen."),
      this);
  hinweis->setWordWrap(true);

  // The enum starts at colKuerzel = 1 so its values match these headers; column 0 is the "-"
  // handle column that carries the subject id.
  sgDaten = new ui::EditGrid({QStringLiteral("-"), QStringLiteral("Kürzel"), QStringLiteral("Bezeichnung"),
                              QStringLiteral("Gruppe"), QStringLiteral("Note"), QStringLiteral("Text"),
                              QStringLiteral("GW"), QStringLiteral("Block"), QStringLiteral("Kurse"),
                              QStringLiteral("Datenfeld")},
                             this);
  sgDaten->setObjectName(QStringLiteral("sgDaten"));
  sgDaten->setCheckColumns({colNote, colText});
  sgDaten->horizontalHeader()->setStretchLastSection(false);
  sgDaten->horizontalHeader()->setSectionResizeMode(colBezeichnung, QHeaderView::Stretch);
  sgDaten->setColumnWidth(colKuerzel, 120);
  sgDaten->setColumnWidth(colGruppe, 90);
  sgDaten->setColumnWidth(colNote, 45);
  sgDaten->setColumnWidth(colText, 45);
  sgDaten->setColumnWidth(colGW, 40);
  sgDaten->setColumnWidth(colKurse, 80);
  // Block and Datenfeld are hidden but still loaded and saved, so their stored values survive a
  // save unchanged.
  sgDaten->setColumnHidden(colBlock, true);
  sgDaten->setColumnHidden(colDatenfeld, true);
  // Each change truncates the cell to its column limit and marks the list modified; loads run
  // under a signal blocker so that they do not count as edits.
  connect(sgDaten, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    CutCell(item->row(), item->column());
    Modified();
  });
  connect(sgDaten, &ui::EditGrid::rowMoved, this, &TfrmDLGFaecher::Modified);
  // The second argument is the new current column, so the "..." button follows the column the
  // cursor is in.
  connect(sgDaten, &QTableWidget::currentCellChanged, this, [this](int, int column) { btnEllipsis->setEnabled(HatHilfe(column)); });

  pmnuTools = new QMenu(this);
  pmnuTools->setObjectName(QStringLiteral("pmnuTools"));
  miMuster = ui::newMenuItem(pmnuTools, QStringLiteral("Musterfächerliste laden"), QStringLiteral("miMuster"));
  miFormular = ui::newMenuItem(pmnuTools, QStringLiteral("Fächer aus Zeugnisformular übernehmen..."),
                               QStringLiteral("miFormular"));
  pmnuTools->addSeparator();
  miFachgruppen = ui::newMenuItem(pmnuTools, QStringLiteral("Fachgruppen bearbeiten..."), QStringLiteral("miFachgruppen"));
  miUmbenennen = ui::newMenuItem(pmnuTools, QStringLiteral("Fach umbenennen..."), QStringLiteral("miUmbenennen"));
  pmnuTools->addSeparator();
  miSortKuerzel = ui::newMenuItem(pmnuTools, QStringLiteral("Liste sortieren nach Kürzel"), QStringLiteral("miSortKuerzel"));
  miSortBezeichnung =
      ui::newMenuItem(pmnuTools, QStringLiteral("Liste sortieren nach Bezeichnung"), QStringLiteral("miSortBezeichnung"));
  pmnuTools->addSeparator();
  miSterneEntfernen = ui::newMenuItem(pmnuTools, QStringLiteral("Alle Markierungen (gelber Stern) entfernen"),
                                      QStringLiteral("miSterneEntfernen"));
  miClear = ui::newMenuItem(pmnuTools, QStringLiteral("Komplette Liste löschen"), QStringLiteral("miClear"));
  pmnuTools->addSeparator();
  miPrint = ui::newMenuItem(pmnuTools, QStringLiteral("Fächerliste drucken"), QStringLiteral("miPrint"));
  connect(miFormular, &QAction::triggered, this, &TfrmDLGFaecher::FaecherAusFormular);
  connect(miPrint, &QAction::triggered, this, [this] {
    // The print reads the table, so the grid is saved first, also when nothing was edited.
    if (SaveFaecher()) PrintFaecherliste();
  });
  connect(miMuster, &QAction::triggered, this, &TfrmDLGFaecher::Musterliste);
  // Edits the FACHGRUPPE selection data, which is the same category the "..." button offers in the
  // Gruppe column.
  connect(miFachgruppen, &QAction::triggered, this,
          [] { klOptions->DLGAuswahldatenEdit(QStringLiteral("FACHGRUPPE"), QStringLiteral("Fachgruppen")); });
  connect(miUmbenennen, &QAction::triggered, this, &TfrmDLGFaecher::FachUmbenennen);
  // SaveFaecher writes Pos from the row order, so a sort becomes the stored order on the next
  // save.
  connect(miSortKuerzel, &QAction::triggered, this, [this] {
    sgDaten->sortRows(colKuerzel);
    Modified();
  });
  connect(miSortBezeichnung, &QAction::triggered, this, [this] {
    sgDaten->sortRows(colBezeichnung);
    Modified();
  });
  connect(miSterneEntfernen, &QAction::triggered, this, &TfrmDLGFaecher::AlleSterneEntfernen);
  connect(miClear, &QAction::triggered, this, &TfrmDLGFaecher::ClearList);
  ui::setContextMenu(sgDaten, pmnuTools);

  ui::newRowButtons(this, btnAdd, btnDelete);
  btnTools = ui::newToolsButton(pmnuTools, this);
  btnStern = ui::newButton(QString(), QStringLiteral("btnStern"), this);
  btnStern->setIcon(ui::icon(QStringLiteral("rating-yellow")));
  btnStern->setToolTip(QStringLiteral("Fach markieren"));
  // The cell's helper: the key's and the courses' explanation, the group picker.
  btnEllipsis = ui::newButton(QStringLiteral("..."), QStringLiteral("btnEllipsis"), this);
  btnEllipsis->setToolTip(QStringLiteral("Hilfe oder Auswahl zur aktuellen Spalte"));
  btnEllipsis->setEnabled(false);
  btnClose = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btnClose"), this);
  // Without autoDefault these buttons do not become the dialog's default button, so Return in the
  // grid does not press them.
  for (QPushButton* b : {btnStern, btnEllipsis, btnClose}) b->setAutoDefault(false);
  connect(btnAdd, &QPushButton::clicked, this, &TfrmDLGFaecher::AddRow);
  connect(btnDelete, &QPushButton::clicked, this, &TfrmDLGFaecher::DeleteRow);
  connect(btnStern, &QPushButton::clicked, this, &TfrmDLGFaecher::ToggleStern);
  connect(btnEllipsis, &QPushButton::clicked, this, &TfrmDLGFaecher::EllipsisClick);
  // accept() passes through done(), which saves pending edits before closing.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  auto* bottom = new QHBoxLayout;
  for (QWidget* w : std::initializer_list<QWidget*>{btnAdd, btnDelete, btnTools, btnStern, btnEllipsis}) bottom->addWidget(w);
  bottom->addStretch(1);
  bottom->addWidget(btnClose);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(pnTop);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 4, 8, 0);
  body->addWidget(hinweis);
  body->addWidget(sgDaten, 1);
  body->addLayout(bottom);
  layout->addLayout(body, 1);
}

bool TfrmDLGFaecher::execute() {
  setWindowTitle(KLProgName());
  FKategorie.clear();
  // Reset so that a failed save from an earlier run does not stop the save after this run.
  FSaveFailed = false;
  LoadFaecher();
  const bool closed = ui::prompter().runModal(*this) == ui::mrOk;
  // A save that failed on closing has said so already.
  if (FModified && !FSaveFailed) SaveFaecher();
  if (klProg) klProg->HideWaitInfo();
  return closed;
}

void TfrmDLGFaecher::keyPressEvent(QKeyEvent* event) {
  // Escape closes like "Schließen"; a cell being edited has taken its Escape before.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmDLGFaecher::done(int r) {
  // Every way of closing saves; a save that fails keeps the window open with the edits.
  FSaveFailed = FModified && !SaveFaecher();
  // If the window is already hidden, it closes anyway; FSaveFailed then stays true, so execute()
  // does not try again and show the same error a second time.
  if (FSaveFailed && isVisible()) return;
  QDialog::done(r);
}

// ---- grid

void TfrmDLGFaecher::ResetGrid() {
  // Blocks signals so that clearing the grid does not reach the itemChanged handler.
  const QSignalBlocker quiet(sgDaten);
  sgDaten->clearRows();
  sgDaten->setHeaders();
}

// Adds an empty row at the end and returns its index.
int TfrmDLGFaecher::AppendRow() { return sgDaten->insertEmptyRow(sgDaten->rowCount()); }

void TfrmDLGFaecher::SetStern(int ARow, bool AStern) {
  QTableWidgetItem* item = sgDaten->item(ARow, colBezeichnung);
  // A row without a Bezeichnung item has no star to set.
  if (!item) return;
  item->setData(kRoleStern, AStern);
  item->setIcon(AStern ? ui::icon(QStringLiteral("rating-yellow")) : QIcon());
}

bool TfrmDLGFaecher::Stern(int ARow) const {
  const QTableWidgetItem* item = sgDaten->item(ARow, colBezeichnung);
  return item && item->data(kRoleStern).toBool();
}

void TfrmDLGFaecher::CutCell(int ARow, int AColumn) {
  // For example, a 200-character Bezeichnung is cut to its first 150 characters; columns whose
  // limit is 0 are never cut.
  const int max = MaxLaenge(AColumn);
  const QString text = sgDaten->cellText(ARow, AColumn);
  if (max > 0 && text.size() > max) sgDaten->setCellText(ARow, AColumn, text.left(max));
}

void TfrmDLGFaecher::LoadFaecher() {
  // A reload discards a pending "Komplette Liste löschen", so that clear must not be logged by the
  // next save.
  FListeGeleert = false;
  {
    const QSignalBlocker quiet(sgDaten);  // loading is no change
    ResetGrid();
    // The store's shared query is closed before and after use, so it is reused from a closed state
    // and left closed.
    db::Query& qy = klNotensammlung->QY;
    qy.close();
    // Save writes Pos as the row index plus one, so the grid comes back in the order it was saved;
    // rows with equal Pos are ordered by key.
    qy.setSql(QStringLiteral("SELECT * FROM Faecher ORDER BY Pos,Name"));
    if (qy.open())
      for (; !qy.eof(); qy.next()) {
        const int r = AppendRow();
        // Rows that have an id update their subject when saved; rows without one are inserted as
        // new subjects.
        sgDaten->item(r, 0)->setData(kRoleID, qy.asInteger(QStringLiteral("ID")));
        sgDaten->setCellText(r, colKuerzel, qy.asString(QStringLiteral("Name")));
        sgDaten->setCellText(r, colBezeichnung, qy.asString(QStringLiteral("Bezeichnung")));
        sgDaten->setCellText(r, colGruppe, qy.asString(QStringLiteral("Gruppe")));
        sgDaten->setChecked(r, colNote, qy.asBool(QStringLiteral("MNotenfeld")));
        sgDaten->setChecked(r, colText, qy.asBool(QStringLiteral("MTextfeld")));
        sgDaten->setCellText(r, colGW, qy.asString(QStringLiteral("Wertung")));
        sgDaten->setCellText(r, colBlock, qy.asString(QStringLiteral("Block")));
        sgDaten->setCellText(r, colKurse, qy.asString(QStringLiteral("Kursbezeichnungen")));
        sgDaten->setCellText(r, colDatenfeld, qy.asString(QStringLiteral("Datenfeld")));
        SetStern(r, qy.asBool(QStringLiteral("Aktiv")));
      }
    qy.close();
    // An empty table still gets one blank row to type into; a row without a key is skipped on
    // save.
    if (sgDaten->rowCount() == 0) AppendRow();
    sgDaten->setCurrentCell(0, colKuerzel);
  }
  // Long keys ("Versetzungsvermerk") stand whole, as long as the names keep most of the list.
  ui::widenToContents(sgDaten, colKuerzel, width() / 3);
  // widenToContents caps the key column at a third of the window width.
  sgDaten->setFocus();
  // The grid may start on its first cell without reporting a change of cell.
  btnEllipsis->setEnabled(HatHilfe(sgDaten->currentColumn()));
  // Cleared last, after all set-up steps, so that loading never leaves the list marked as changed.
  FModified = false;
}

bool TfrmDLGFaecher::SaveFaecher() {
  // A weight is a whole number: a word or a negative one is refused instead of stored as 1.
  for (int r = 0; r < sgDaten->rowCount(); ++r) {
    // Rows without a key are skipped here because the save skips them too.
    if (sgDaten->cellText(r, colKuerzel).trimmed().isEmpty()) continue;
    // EingabeZahl accepts values from 0 to 99; when a value is refused, the cursor moves to that
    // GW cell and nothing is written.
    if (!EingabeAnnehmen(EingabeZahl(sgDaten->cellText(r, colGW), QStringLiteral("GW (Gewichtung)"), 0, 99))) {
      sgDaten->setCurrentCell(r, colGW);
      return false;
    }
  }
  // Keys must be unique (the grades refer to their subject by key; lookups ignore letter case), and a
  // subject whose key was emptied is not dropped: only "-" deletes a subject.
  const QString kuerzelFehler = KuerzelFehler(
      *sgDaten, colKuerzel, colBezeichnung,
      [this](int r) {
        return sgDaten->item(r, 0)->data(kRoleID).isValid() || !sgDaten->cellText(r, colBezeichnung).trimmed().isEmpty();
      },
      QStringLiteral("Jedes Fach"));
  if (!kuerzelFehler.isEmpty()) {
    Meldung(kuerzelFehler + QStringLiteral("\n\nDie Fächerliste wurde nicht gespeichert."));
    return false;
  }

  db::Connection& conn = dmData->DBConnection;
  db::Query& qy = klNotensammlung->QY;
  // A transaction is opened and committed here only if none is running; when a caller's
  // transaction is open, commit and rollback are left to that caller.
  const bool own = !conn.inTransaction();
  bool ok = !own || conn.begin();
  // The subjects in the table now; those no row keeps any more are removed at the end.
  QSet<qint64> alte;
  if (ok) {
    qy.close();
    qy.setSql(QStringLiteral("SELECT ID FROM Faecher"));
    ok = qy.open();
    for (; ok && !qy.eof(); qy.next()) alte.insert(qy.asInteger(QStringLiteral("ID")));
    qy.close();
  }
  // Only the columns shown in the grid are written, so the other columns of an existing subject
  // keep their values.
  db::Query update(&conn, QStringLiteral(
                              "UPDATE Faecher SET Name=:Name, Bezeichnung=:Bezeichnung, Gruppe=:Gruppe,\r\n"
                              "MNotenfeld=:MNotenfeld, MTextfeld=:MTextfeld, Wertung=:Wertung, Block=:Block,\r\n"
                              "Kursbezeichnungen=:Kursbezeichnungen, Datenfeld=:Datenfeld, Aktiv=:Aktiv, \"Pos\"=:Pos\r\n"
                              "WHERE ID=:ID"));
  // New subjects get fixed empty or zero values for the columns the grid does not show, and Nummer
  // is set to NULL.
  db::Query insert(&conn, QStringLiteral(
                              "INSERT INTO Faecher (\r\n"
                              "Nummer, Name, Bezeichnung, Bemerkung, Auswahldaten, Gruppe\r\n"
                              ", MTextfeld, MNotenfeld, MAnkreuzfeld, MEpochalfach, MKurse\r\n"
                              ", Kursbezeichnungen, Wertung, Block, Art, Stufen, StufeV, StufeB\r\n"
                              ", Datenfeld, Textbausteinkategorie, Aktiv, Pos\r\n"
                              ") VALUES (\r\n"
                              "NULL, :Name, :Bezeichnung, '', '', :Gruppe\r\n"
                              ", :MTextfeld, :MNotenfeld, 0, 0, :MKurse\r\n"
                              ", :Kursbezeichnungen, :Wertung, :Block, 0, 0, 0, 0\r\n"
                              ", :Datenfeld, '', :Aktiv, :Pos\r\n"
                              ")"));
  QList<QPair<int, qint64>> neueIDs;  // rows that got their subject's id by this save
  for (int r = 0; ok && r < sgDaten->rowCount(); ++r) {
    const QString key = sgDaten->cellText(r, colKuerzel).trimmed();
    if (key.isEmpty()) continue;  // dropped; its position stays unused
    if (klProg) klProg->ShowWaitInfo(QStringLiteral("Fach ") + key);
    const QVariant idData = sgDaten->item(r, 0)->data(kRoleID);
    const qint64 id = idData.isValid() ? idData.toLongLong() : -1;
    // A row updates only when its id is still in the table; a row whose subject is gone from the
    // table is inserted again as a new subject.
    const bool vorhanden = id >= 0 && alte.remove(id);
    db::Query& q = vorhanden ? update : insert;
    if (vorhanden) q.setParam(QStringLiteral("ID"), id);
    const QString kurse = sgDaten->cellText(r, colKurse);
    q.setParam(QStringLiteral("Name"), key);
    q.setParam(QStringLiteral("Bezeichnung"), sgDaten->cellText(r, colBezeichnung));
    q.setParam(QStringLiteral("Gruppe"), sgDaten->cellText(r, colGruppe));
    q.setParam(QStringLiteral("MNotenfeld"), sgDaten->isChecked(r, colNote));
    q.setParam(QStringLiteral("MTextfeld"), sgDaten->isChecked(r, colText));
    q.setParam(QStringLiteral("MKurse"), !kurse.isEmpty());
    // An empty GW passed the check above and is stored as 1.
    q.setParam(QStringLiteral("Wertung"), Zahl(sgDaten->cellText(r, colGW), 1));
    q.setParam(QStringLiteral("Block"), Zahl(sgDaten->cellText(r, colBlock), 0));
    q.setParam(QStringLiteral("Kursbezeichnungen"), kurse);
    q.setParam(QStringLiteral("Datenfeld"), sgDaten->cellText(r, colDatenfeld));
    q.setParam(QStringLiteral("Aktiv"), Stern(r));
    // Pos counts every row, so the first row gets Pos 1 and rows skipped for an empty key leave
    // gaps.
    q.setParam(QStringLiteral("Pos"), r + 1);
    ok = q.execute();
    // New ids are collected here but written to the grid only after the commit, so a save that
    // rolls back leaves those rows without ids and the next save inserts them again.
    if (ok && !vorhanden) neueIDs.append({r, q.lastInsertId()});
  }
  update.close();
  insert.close();
  if (ok && !alte.isEmpty()) {
    // Deletes the subjects whose ids no row kept, including rows removed with "-" and the whole
    // set after "Komplette Liste löschen".
    db::Query loeschen(&conn, QStringLiteral("DELETE FROM Faecher WHERE ID=:ID"));
    for (auto it = alte.cbegin(); ok && it != alte.cend(); ++it) {
      loeschen.setParam(QStringLiteral("ID"), *it);
      ok = loeschen.execute();
    }
  }
  // The database error is taken before the log write, which may replace it with its own message.
  QString fehler = conn.lastErrorMessage();
  // The emptied list is logged with the save that empties it, like the other destructive steps.
  if (ok && FListeGeleert && !alte.isEmpty()) {
    // alte now holds only the deleted ids, so the count is the number of subjects removed.
    ok = klOptions->WriteProtokoll(QStringLiteral("Fächerliste gelöscht (%1 Fächer)").arg(alte.size()));
    if (!ok) fehler = QStringLiteral("Der Eintrag im Protokoll konnte nicht geschrieben werden.");
  }
  if (ok && own) ok = conn.commit();
  if (klProg) klProg->HideWaitInfo();
  if (!ok) {
    // Rolls back only its own transaction, and only if one is still open.
    if (own && conn.inTransaction()) conn.rollback();
    Meldung(QStringLiteral("Die Fächerliste konnte nicht gespeichert werden; die gespeicherte Liste bleibt "
                           "unverändert und Ihre Änderungen stehen weiter in der Liste.\n\n") +
            fehler);
    return false;
  }
  {
    // Without the blocker, setting the ids would emit itemChanged and mark the just-saved list as
    // modified again.
    const QSignalBlocker quiet(sgDaten);
    for (const auto& [row, id] : neueIDs) sgDaten->item(row, 0)->setData(kRoleID, id);
  }
  FModified = false;
  FListeGeleert = false;
  return true;
}

void TfrmDLGFaecher::FaecherAusFeldnamen(const QStringList& AFeldnamen) {
  for (const QString& feld : AFeldnamen) {
    // For example, "Note_DE@x" becomes key "DE", Bezeichnung "Note DE", group PF with Note
    // checked, while "Text_Bemerkungen" gives group TEXT with Text checked.
    const QString name = feld.section(QLatin1Char('@'), 0, 0);
    QString key, bezeichnung, gruppe;
    bool note = false;
    if (name.startsWith(QLatin1String("Note_"))) {
      key = name.mid(5);
      bezeichnung = QStringLiteral("Note ") + key;
      gruppe = QStringLiteral("PF");
      note = true;
    } else if (name.startsWith(QLatin1String("Text_"))) {
      key = name.mid(5);
      bezeichnung = QStringLiteral("Text ") + key;
      gruppe = QStringLiteral("TEXT");
    } else {
      continue;
    }
    if (key.isEmpty()) continue;
    bool schonDa = false;
    // Compares the key exactly as it stands in the cell.
    for (int r = 0; r < sgDaten->rowCount() && !schonDa; ++r) schonDa = sgDaten->cellText(r, colKuerzel) == key;
    if (schonDa) continue;
    // Fills the current row when its key is empty; otherwise a new row is inserted below it. With
    // no current row, row 0 is used.
    int r = std::max(sgDaten->currentRow(), 0);
    if (!sgDaten->cellText(r, colKuerzel).isEmpty()) r = sgDaten->insertEmptyRow(r + 1);
    sgDaten->setCurrentCell(r, colKuerzel);
    sgDaten->setCellText(r, colKuerzel, key);
    sgDaten->setCellText(r, colBezeichnung, bezeichnung);
    sgDaten->setCellText(r, colGruppe, gruppe);
    sgDaten->setChecked(r, colNote, note);
    sgDaten->setChecked(r, colText, !note);
    sgDaten->setCellText(r, colGW, QStringLiteral("1"));
    // Clears the hidden columns and Kurse, so a reused row keeps no old values there.
    for (const int c : {int(colBlock), int(colKurse), int(colDatenfeld)}) sgDaten->setCellText(r, c, QString());
    Modified();
  }
  // Beeps once at the end, whether or not any subject was added.
  ui::prompter().beep();
}

// ---- buttons and menu

void TfrmDLGFaecher::AddRow() {
  const int current = sgDaten->currentRow();
  // The new row goes below the current one, or at the end when there is no current row.
  const int row = sgDaten->insertEmptyRow(current < 0 ? sgDaten->rowCount() : current + 1);
  sgDaten->setCurrentCell(row, colKuerzel);
  sgDaten->setFocus();
  Modified();
}

void TfrmDLGFaecher::DeleteRow() {
  const int row = sgDaten->currentRow();
  if (row < 0) return;
  // A stored subject goes only when the user says so.
  const QString kuerzel = sgDaten->cellText(row, colKuerzel).trimmed();
  const QString bezeichnung = sgDaten->cellText(row, colBezeichnung).trimmed();
  // Confirmation is asked only for rows with an id or a key, so a blank new row is removed
  // silently; the label reads, for example, „DE“ (Deutsch), or gives the Bezeichnung alone when
  // the key is empty.
  if ((sgDaten->item(row, 0)->data(kRoleID).isValid() || !kuerzel.isEmpty()) &&
      !ui::confirmDestructive(QStringLiteral("Möchten Sie das Fach %1 aus der Fächerliste löschen?")
                                  .arg(kuerzel.isEmpty() ? QStringLiteral("„%1“ (ohne Kürzel)").arg(bezeichnung)
                                       : bezeichnung.isEmpty() ? QStringLiteral("„%1“").arg(kuerzel)
                                                               : QStringLiteral("„%1“ (%2)").arg(kuerzel, bezeichnung)),
                              kTitle))
    return;
  // The grid always keeps at least one row; after removal the cursor stays at the same index or
  // moves to the new last row.
  if (sgDaten->rowCount() > 1) {
    sgDaten->removeRow(row);
    sgDaten->setCurrentCell(std::min(row, sgDaten->rowCount() - 1), colKuerzel);
  } else {
    // The only row is emptied; its subject goes with the next save.
    sgDaten->item(row, 0)->setData(kRoleID, QVariant());
    for (int c = 1; c < sgDaten->columnCount(); ++c) sgDaten->setCellText(row, c, QString());
    sgDaten->setChecked(row, colNote, false);
    sgDaten->setChecked(row, colText, false);
    SetStern(row, false);
  }
  Modified();
  sgDaten->setFocus();
}

void TfrmDLGFaecher::ToggleStern() {
  const int row = sgDaten->currentRow();
  if (row < 0) return;
  SetStern(row, !Stern(row));
  Modified();
}

void TfrmDLGFaecher::AlleSterneEntfernen() {
  for (int r = 0; r < sgDaten->rowCount(); ++r) SetStern(r, false);
  Modified();
}

void TfrmDLGFaecher::Musterliste() {
  if (!ui::confirmDestructive(QStringLiteral("Möchten Sie die eigene Liste löschen und die Musterfächerliste laden?"),
                              kTitle))
    return;
  // The import replaces the table directly, and only a successful import is logged; the list is
  // then reloaded and marked modified, so closing writes the grid back again.
  if (klNotensammlung->FaecherImportFromResTXT(QStringLiteral("TXT_VorgabeFAECHER")))
    klOptions->WriteProtokoll(QStringLiteral("Fächerliste durch die Musterfächerliste ersetzt"));
  LoadFaecher();
  Modified();
}

void TfrmDLGFaecher::ClearList() {
  if (!ui::confirmDestructive(QStringLiteral("Möchten Sie die komplette Liste löschen?"), kTitle)) return;
  // Only the grid is cleared; the stored subjects are deleted when the list is saved, because
  // their ids are gone, and FListeGeleert makes that save log the deletion.
  ResetGrid();
  AppendRow();
  sgDaten->setCurrentCell(0, colKuerzel);
  FListeGeleert = true;
  Modified();
}

void TfrmDLGFaecher::FachUmbenennen() {
  // The rename works on the table: edits not saved yet are saved first instead of being dropped.
  if (FModified && !SaveFaecher()) return;
  const int row = sgDaten->currentRow();
  TfrmFachUmbenennen frm(this);
  // Passes the key of the current row, or an empty text when no row is current.
  frm.Execute(row >= 0 ? sgDaten->cellText(row, colKuerzel) : QString());
  // Reloads the grid so it shows the table as the rename left it.
  LoadFaecher();
}

void TfrmDLGFaecher::EllipsisClick() {
  const int row = sgDaten->currentRow();
  const int column = sgDaten->currentColumn();
  if (row < 0) return;
  ui::TaskDialog hilfe;
  hilfe.title = KLProgName();
  if (column == colKuerzel) {
    hilfe.instruction = QStringLiteral("Fachkürzel");
    hilfe.content = QStringLiteral(
        "Jedes Fach muss ein eindeutiges Namenskürzel erhalten. (max. 25 Zeichen)<br><br>Die Kürzel können Sie selbst "
        "festlegen. Sie müssen allerdings mit den Namen übereinstimmen, die als Datenfelder in Listen und "
        "Zeugnisformularen verwendet werden.<br><br><u>Beispiel:</u><br><br>Kürzel:  DE  (=Note Deutsch)<br>Datenfeld "
        "im Formular:   Note_DE<br><br>Kürzel:  Bemerkungen  (=Textfeld Bemerkungen)<br>Datenfeld im Formular:   "
        "Text_Bemerkungen");
    ui::taskDialog(hilfe);
  } else if (column == colKurse) {
    hilfe.instruction = QStringLiteral("Fachleistungskurse");
    hilfe.content = QStringLiteral(
        "Falls das Fach in Fachleistungskursen unterrichtet wird,tragen Sie hier bitte die möglichen Kurse durch Komma "
        "getrennt ein.<br><br><u>Beispiel:</u><br><br>Eintrag:  A,B,C      (A-,B-,C-Kurs)");
    ui::taskDialog(hilfe);
  } else if (column == colGruppe) {
    const QString gruppe =
        klOptions->DLGAuswahldatenToString(QStringLiteral("FACHGRUPPE"), sgDaten->cellText(row, colGruppe), false);
    // A result of "{EMPTY}" leaves the cell as it was; any other result replaces the group. The
    // list is marked modified in either case.
    if (gruppe != QLatin1String("{EMPTY}")) sgDaten->setCellText(row, colGruppe, gruppe);
    Modified();
  }
}

void TfrmDLGFaecher::FaecherAusFormular() {
  const int id = TfrmPrint::FormularAuswaehlen(this);
  // A cancelled choice ends the action without a message.
  if (id == TfrmPrint::Abgebrochen) return;
  klFormularsammlung->GetAFormularDatenFromID(id);
  // Any other negative id, or a form whose type is not VXZ, gives the message and nothing is
  // added.
  if (id < 0 || klFormularsammlung->AFormular.Typ != QLatin1String("VXZ")) {
    ui::showMessage(QStringLiteral("Das Auslesen der Fächer aus dem Formular ist nur mit VXZ-Formularen möglich"));
    return;
  }
  QStringList namen;
  const QByteArray stream = klFormularsammlung->FormularToStream(id);
  // An empty stream leaves the name list empty, so FaecherAusFeldnamen adds nothing and only
  // beeps.
  if (!stream.isEmpty()) WPTGetFieldNames(stream, namen);
  FaecherAusFeldnamen(namen);
}
