/*
 * A quick-entry window for modules: a grid with a handle column and four data columns (code,
 * subject area, text, rating), filled by typing or by pasting tab-separated clipboard text, then
 * stored in the current collection. ParseTable splits pasted text into rows. PasteTable places the
 * cells by the columns' shown order through ColumnAt, keeps cells that found no column on the
 * row's first cell, and converts texts with ConvertText. Uebernehmen checks the rows, asks about
 * repeated and existing codes, stores through AddTBString, then removes the stored rows and tops
 * the grid up again. FFilling tells CellConfirmed to ignore cell writes made by code.
 */
#include "texts/fTBImportTabelle.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QMap>
#include <QSet>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>

#include "platform/ui/EditGrid.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "core/KLSystem.h"
#include "texts/KLTextbau.h"

namespace {

// Rows the grid starts with, and the count Uebernehmen tops it back up to after removing stored
// rows.
constexpr int kLeereZeilen = 99;
// The row's pasted cells that found no column, kept on its first cell.
constexpr int kOhneSpalte = Qt::UserRole + 1;
// These headings also serve as lookup keys for FindColumn, and kKuerzel and kText are what
// IstUeberschrift recognises in a pasted heading row.
const QString kKuerzel = QStringLiteral("Kürzel");
const QString kText = QStringLiteral("Text");
const QString kWertung = QStringLiteral("Wertung");

}  // namespace

TfrmTBImportTabelle::TfrmTBImportTabelle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBImportTabelle"));
  setWindowTitle(QStringLiteral("Datenimport - Textbausteine aus Tabelle einfügen"));
  setMinimumSize(620, 300);
  setSizeGripEnabled(true);
  auto* info = new QLabel(
      QStringLiteral("Hier können Sie Textbausteine, die mit anderen Programmen erfasst wurden und in Tabellenform "
                     "vorliegen, durch Kopieren über die Zwischenablage einfügen und dann in die "
                     "Textbausteinsammlung übernehmen."),
      this);
  info->setWordWrap(true);

  // Logical columns: 0 is the unnamed handle column, 1 code, 2 subject area, 3 text, 4 rating;
  // moving headers changes only their shown order.
  Grid = new ui::EditGrid({QString(), kKuerzel, klTextbausteine->Gruppenbezeichnung, kText, kWertung}, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->horizontalHeader()->setSectionsMovable(true);
  Grid->horizontalHeader()->setStretchLastSection(false);
  // Logical section 3, the text column, takes the spare width.
  Grid->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  for (int r = 0; r < kLeereZeilen; ++r) Grid->insertEmptyRow(r);
  // Lets eventFilter turn Down on the last row into a new row.
  Grid->installEventFilter(this);
  // Fires for code-made writes too; FFilling lets CellConfirmed skip those.
  connect(Grid, &QTableWidget::cellChanged, this, &TfrmTBImportTabelle::CellConfirmed);

  pmGrid = new QMenu(this);
  pmGrid->setObjectName(QStringLiteral("pmGrid"));
  connect(ui::newMenuItem(pmGrid, QStringLiteral("Bereich 1. Baustein für alle eintragen"),
                          QStringLiteral("pmnuBereichFuerAlle")),
          &QAction::triggered, this, &TfrmTBImportTabelle::BereichFuerAlle);
  connect(ui::newMenuItem(pmGrid, QStringLiteral("Daten aus Zwischenablage einfügen"), QStringLiteral("pmnuEinfuegen")),
          &QAction::triggered, this, &TfrmTBImportTabelle::PasteFromClipboard);
  pmGrid->addSeparator();
  connect(ui::newMenuItem(pmGrid, QStringLiteral("Zeile einfügen"), QStringLiteral("pmnuZeileEinfuegen")),
          &QAction::triggered, this, [this] { Grid->insertEmptyRow(qMax(0, Grid->currentRow())); });
  connect(ui::newMenuItem(pmGrid, QStringLiteral("Zeile löschen"), QStringLiteral("pmnuZeileLoeschen")),
          &QAction::triggered, this, [this] {
            if (Grid->currentRow() >= 0) Grid->removeRow(Grid->currentRow());
          });
  ui::setContextMenu(Grid, pmGrid);

  btnEinfuegen = ui::newButton(QStringLiteral("&Einfügen aus Zwischenablage"), QStringLiteral("btnEinfuegen"), this);
  btnHilfe = ui::newButton(QStringLiteral("&Hilfe"), QStringLiteral("btnHilfe"), this);
  btnUebernehmen = ui::newButton(QStringLiteral("&Übernehmen"), QStringLiteral("btnUebernehmen"), this);
  btnUebernehmen->setDefault(true);
  btnFertig = ui::newButton(QStringLiteral("&Fertig"), QStringLiteral("btnFertig"), this);
  connect(btnEinfuegen, &QPushButton::clicked, this, &TfrmTBImportTabelle::PasteFromClipboard);
  connect(btnHilfe, &QPushButton::clicked, this, &TfrmTBImportTabelle::ShowHelp);
  connect(btnUebernehmen, &QPushButton::clicked, this, &TfrmTBImportTabelle::Uebernehmen);
  // Goes through done(), which first offers to take over rows still in the grid.
  connect(btnFertig, &QPushButton::clicked, this, &QDialog::accept);

  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btnEinfuegen);
  bottom->addWidget(btnHilfe);
  bottom->addStretch();
  bottom->addWidget(btnUebernehmen);
  bottom->addWidget(btnFertig);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(info);
  layout->addWidget(Grid, 1);
  layout->addLayout(bottom);
}

void TfrmTBImportTabelle::Execute() { ui::prompter().runModal(*this); }

// Replacement is plain, case-sensitive substring replacement in list order, e.g. "[Name] ist"
// becomes "<Schülername> ist". No result contains a bracketed name, so converting a text twice, as
// PasteTable and Uebernehmen both do, changes nothing more.
QString TfrmTBImportTabelle::ConvertText(const QString& AText) {
  static const QList<std::pair<QString, QString>> names{
      {QStringLiteral("[Vorname]"), QStringLiteral("<Schülervorname>")},
      {QStringLiteral("[Nachname]"), QStringLiteral("<Schülername>")},
      {QStringLiteral("[Name]"), QStringLiteral("<Schülername>")},
      {QStringLiteral("[Folgeklasse]"), QStringLiteral("<SchülerNeueStufe>")},
      {QStringLiteral("[Wiederbeginn]"), QStringLiteral("<Konferenzdatum>")}};
  QString s = AText;
  for (const auto& [from, to] : names) s.replace(from, to);
  return s;
}

// A quote opens quoting only at a cell's start; a quote in mid-cell is kept as typed. After a
// closing quote, further characters are still appended. Example: "\"x\ty\"\tz" gives one row
// ["x\ty", "z"]. An empty text gives no rows.
QList<QStringList> TfrmTBImportTabelle::ParseTable(const QString& AText) {
  QList<QStringList> rows;
  QStringList row;
  QString cell;
  bool quoted = false;
  bool cellStart = true;
  const int n = int(AText.size());
  for (int i = 0; i < n; ++i) {
    const QChar c = AText.at(i);
    if (quoted) {
      if (c == QLatin1Char('"')) {
        // Inside quotes a doubled quote stands for one quote character and does not end the cell.
        if (i + 1 < n && AText.at(i + 1) == QLatin1Char('"')) {
          cell += c;
          ++i;
        } else {
          quoted = false;
        }
      } else {
        cell += c;
      }
      continue;
    }
    if (c == QLatin1Char('"') && cellStart) {
      quoted = true;
      cellStart = false;
    } else if (c == QLatin1Char('\t')) {
      row << cell;
      cell.clear();
      cellStart = true;
    } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
      // CR LF counts as one line break, and a lone CR or LF also ends the row.
      if (c == QLatin1Char('\r') && i + 1 < n && AText.at(i + 1) == QLatin1Char('\n')) ++i;
      row << cell;
      rows << row;
      row.clear();
      cell.clear();
      cellStart = true;
    } else {
      cell += c;
      cellStart = false;
    }
  }
  // A last line without a break still becomes a row ("a\t" gives ["a", ""]); text ending in a
  // break adds no empty row.
  if (!cell.isEmpty() || !row.isEmpty()) rows << (row << cell);
  return rows;
}

// Starts at 1 so the handle column is never found; the header item is checked because a column may
// have none.
int TfrmTBImportTabelle::FindColumn(const QString& AHeading) const {
  for (int c = 1; c < Grid->columnCount(); ++c)
    if (Grid->horizontalHeaderItem(c) && Grid->horizontalHeaderItem(c)->text() == AHeading) return c;
  return -1;
}

// Walks the shown order and drops logical 0 wherever it was dragged. Example: with Text moved to
// the front, the shown order 0,3,1,2,4 gives data [3,1,2,4], so ColumnAt(0) is 3 and ColumnAt(4)
// is -1.
int TfrmTBImportTabelle::ColumnAt(int APosition) const {
  // The handle column stays in front of the data columns however they are moved.
  QList<int> data;
  for (int v = 0; v < Grid->columnCount(); ++v) {
    const int logical = Grid->horizontalHeader()->logicalIndex(v);
    if (logical != 0) data << logical;
  }
  return APosition >= 0 && APosition < data.size() ? data[APosition] : -1;
}

// Typing into the second shown data column remembers that value in NewCode. Filling the first
// shown data column of a row then writes NewCode into that row's second column, overwriting what
// it held. In the default order, typing an area once and then a code in the next row carries the
// area along.
void TfrmTBImportTabelle::CellConfirmed(int ARow, int AColumn) {
  if (FFilling) return;
  FFilling = true;
  const int first = ColumnAt(0), second = ColumnAt(1);
  if (AColumn == second) {
    NewCode = Grid->cellText(ARow, AColumn);
  } else if (AColumn == first && !Grid->cellText(ARow, AColumn).isEmpty() && !NewCode.isEmpty()) {
    Grid->setCellText(ARow, second, NewCode);
  }
  FFilling = false;
}

bool TfrmTBImportTabelle::eventFilter(QObject* watched, QEvent* event) {
  // Down on the last row appends a row and moves there, in the same column but never the handle
  // column, and consumes the key.
  if (watched == Grid && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down && Grid->currentRow() == Grid->rowCount() - 1) {
    const int column = Grid->currentColumn();
    Grid->setCurrentCell(Grid->insertEmptyRow(Grid->rowCount()), qMax(1, column));
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmTBImportTabelle::PasteTable(const QString& ATable) {
  const QList<QStringList> rows = ParseTable(ATable);
  // Pasting starts at the current row, or row 0 when none is current.
  const int startRow = qMax(0, Grid->currentRow());
  int startPos = 0;
  // Finds the current column's data position; it stays 0 when the handle column or no column is
  // current.
  for (int p = 0; ColumnAt(p) >= 0; ++p)
    if (ColumnAt(p) == Grid->currentColumn()) startPos = p;
  // Stops CellConfirmed from copying NewCode into rows while pasting.
  FFilling = true;
  for (int r = 0; r < rows.size(); ++r) {
    const int row = startRow + r;
    while (row >= Grid->rowCount()) Grid->insertEmptyRow(Grid->rowCount());
    QStringList ohnePlatz;
    for (int c = 0; c < rows[r].size(); ++c) {
      // Example: starting at the text column (position 2) with three cells, the third maps to
      // position 4, which is -1 with four data columns.
      const int column = ColumnAt(startPos + c);
      if (column < 0) {
        // Cells beyond the last column have no place: the row is kept back when taken over.
        if (!rows[r][c].trimmed().isEmpty()) ohnePlatz << rows[r][c].trimmed();
        continue;
      }
      Grid->setCellText(row, column, rows[r][c]);
    }
    // Always stores the list, even an empty one, so pasting over a row clears its earlier overflow
    // cells; Uebernehmen and ZeileLeer read it back.
    if (!Grid->item(row, 0)) Grid->setItem(row, 0, new QTableWidgetItem);
    Grid->item(row, 0)->setData(kOhneSpalte, ohnePlatz);
  }
  // Converts the text of every grid row, not only the rows just pasted.
  const int text = FindColumn(kText);
  for (int row = 0; row < Grid->rowCount() && text >= 0; ++row)
    Grid->setCellText(row, text, ConvertText(Grid->cellText(row, text)));
  FFilling = false;
}

// Pastes only after the user confirms the explanation.
void TfrmTBImportTabelle::PasteFromClipboard() {
  if (!ui::confirmAction(
          QStringLiteral("Textbausteinimport"), ui::Icon::Warning,
          QStringLiteral("Textbausteine aus der Zwischenablage einfügen?"),
          QStringLiteral(
              "Über diese Funktion lassen sich Textbausteine, die in Tabellenform vorliegen, über die Zwischenablage "
              "aus anderen Programmen übernehmen. Dazu müssen Sie die anderen Bausteine in einem "
              "Tabellenkalkulationsprogramm öffnen, dort alle Bausteine markieren und in die Zwischenablage "
              "kopieren. Nach Klick auf \"Inhalt aus Zwischenablage übernehmen\" werden sie an dieser Stelle aus der "
              "Zwischenablage übernommen; eine Zeile mit den Spaltenüberschriften (\"Kürzel\", \"Text\") wird beim "
              "Übernehmen übergangen.<br><br>Die Reihenfolge und Anzahl der Tabellenspalten muss in beiden Programmen "
              "übereinstimmen. Die Spaltenreihenfolge können Sie im Schnelleingabefenster durch Verschieben mit "
              "gedrückter Maustaste ändern."),
          QStringLiteral("Inhalt aus Zwischenablage übernehmen")))
    return;
  PasteTable(QApplication::clipboard()->text());
}

// Copies row 0's area into every row whose text cell is non-empty, row 0 included; an empty first
// area clears those rows' areas. Returns without asking when a column is not found or the grid has
// no rows.
void TfrmTBImportTabelle::BereichFuerAlle() {
  const int bereich = FindColumn(klTextbausteine->Gruppenbezeichnung);
  const int text = FindColumn(kText);
  if (bereich < 0 || text < 0 || Grid->rowCount() == 0) return;
  const QString erster = Grid->cellText(0, bereich);
  if (!ui::confirmAction(
          QStringLiteral("Textbausteineingabe"), ui::Icon::Warning,
          QStringLiteral("Bereich [") + erster + QStringLiteral("] für alle eintragen"),
          QStringLiteral("Alle Bausteine werden dem Bereich zugeordnet, der beim 1. Baustein eingetragen ist."),
          QStringLiteral("Bereich für alle eintragen")))
    return;
  FFilling = true;
  for (int row = 0; row < Grid->rowCount(); ++row)
    if (!Grid->cellText(row, text).isEmpty()) Grid->setCellText(row, bereich, erster);
  FFilling = false;
}

// Checked on every row, not just the first; comparison is trimmed and case-insensitive, so "kz"
// over " TEXT " counts.
bool TfrmTBImportTabelle::IstUeberschrift(const QString& AKuerzel, const QString& AText) {
  // A copied table often starts with its headings: "Kürzel" (or "KZ") above the codes, "Text" above the texts.
  const QString kz = AKuerzel.trimmed();
  bool kuerzel = false;
  for (const QString& name : {kKuerzel, QStringLiteral("Kuerzel"), QStringLiteral("KZ")})
    kuerzel = kuerzel || kz.compare(name, Qt::CaseInsensitive) == 0;
  return kuerzel && AText.trimmed().compare(kText, Qt::CaseInsensitive) == 0;
}

// Whitespace-only cells count as empty; the handle column counts only through its list of cells
// that found no column.
bool TfrmTBImportTabelle::ZeileLeer(int ARow) const {
  for (int c = 1; c < Grid->columnCount(); ++c)
    if (!Grid->cellText(ARow, c).trimmed().isEmpty()) return false;
  return !Grid->item(ARow, 0) || Grid->item(ARow, 0)->data(kOhneSpalte).toStringList().isEmpty();
}

bool TfrmTBImportTabelle::HatEintraege() const {
  for (int row = 0; row < Grid->rowCount(); ++row)
    if (!ZeileLeer(row)) return true;
  return false;
}

// Only a grid with entries asks. Any answer other than cancel or yes closes the window and drops
// the rows.
void TfrmTBImportTabelle::done(int r) {
  if (HatEintraege()) {
    const int antwort = ui::askSaveChanges(QStringLiteral("Textbausteinimport"), QStringLiteral("Textbausteine übernehmen?"),
                                           QStringLiteral("Die Textbausteine der Tabelle wurden noch nicht übernommen und "
                                                          "gehen beim Schließen verloren."));
    if (antwort == ui::mrCancel) return;
    // Rows that could not be taken over keep the window open: they are named and stay in the grid.
    if (antwort == ui::mrYes && !Uebernehmen(false)) return;
  }
  QDialog::done(r);
}

bool TfrmTBImportTabelle::Uebernehmen(bool AFragen) {
  // A collection ID of 0 or less falls back to 1, which the messages also name.
  const int sammlung = klTextbausteine->ASammlungID > 0 ? klTextbausteine->ASammlungID : 1;
  if (AFragen && !ui::confirmAction(
          QStringLiteral("Textbausteinimport"), ui::Icon::Warning, QStringLiteral("Textbausteine übernehmen?"),
          QStringLiteral(
              "Die in dieser Tabelle eingetragenen Textbausteine werden in die Bausteinsammlung %1 übernommen."
              "<br><br>Falls Bausteine mit gleichem Kürzel darin bereits vorhanden sind, werden diese aktualisiert. "
              "Neue Bausteine werden zusätzlich eingefügt.")
              .arg(sammlung),
          QStringLiteral("Übernehmen")))
    return false;
  const int kuerzel = FindColumn(kKuerzel), bereich = FindColumn(klTextbausteine->Gruppenbezeichnung),
            text = FindColumn(kText), wertung = FindColumn(kWertung);
  struct Eintrag {
    QString Code, Inhalt, Gruppe;
    int Stufe;
    int Zeile;  // in the grid, from 0
  };
  QList<int> ueberschriften;
  QList<Eintrag> eintraege;
  QStringList uebersprungen;
  // Codes as lookups compare them: one module each, with the rows that name it.
  QMap<QString, QList<int>> zeilen;
  QStringList codes;  // in the order first met, as first typed
  for (int row = 0; row < Grid->rowCount(); ++row) {
    const QString code = Grid->cellText(row, kuerzel).trimmed();
    // Emptiness is judged on the trimmed text, but the converted text is stored untrimmed.
    const QString inhalt = ConvertText(Grid->cellText(row, text));
    const QString gruppe = Grid->cellText(row, bereich).trimmed();
    const QString wertungText = Grid->cellText(row, wertung).trimmed();
    const QStringList ohnePlatz = Grid->item(row, 0) ? Grid->item(row, 0)->data(kOhneSpalte).toStringList() : QStringList();
    // Whitespace-only rows are passed over without a message and stay in the grid as empty rows.
    if (code.isEmpty() && inhalt.trimmed().isEmpty() && gruppe.isEmpty() && wertungText.isEmpty() && ohnePlatz.isEmpty())
      continue;  // an empty row
    // Heading rows are not stored, but they are removed from the grid with the stored rows.
    if (IstUeberschrift(code, inhalt)) {
      ueberschriften << row;
      continue;
    }
    bool zahl = true;
    // An empty rating is 0; anything toInt rejects, such as "3.5" or "gut", clears zahl.
    const int stufe = wertungText.isEmpty() ? 0 : wertungText.toInt(&zahl);
    QString grund;
    // Only the first reason applies, in this order, e.g. a row with neither code nor text names
    // only "kein Kürzel"; row numbers are shown from 1.
    if (!ohnePlatz.isEmpty())
      grund = QStringLiteral("Zellen ohne Spalte (\"%1\")").arg(ohnePlatz.join(QStringLiteral("\", \"")).left(80));
    else if (code.isEmpty())
      grund = QStringLiteral("kein Kürzel");
    else if (inhalt.trimmed().isEmpty())
      grund = QStringLiteral("kein Text");
    else if (!zahl)
      grund = QStringLiteral("die Wertung \"%1\" ist keine Zahl").arg(wertungText);
    if (!grund.isEmpty()) {
      uebersprungen << QStringLiteral("Zeile %1: %2").arg(row + 1).arg(grund);
      continue;
    }
    eintraege << Eintrag{code, inhalt, gruppe, stufe, row};
    // Rows whose codes give the same UpperAZ key share one list; the code is added to codes only
    // for its first row, spelled as there.
    QList<int>& bei = zeilen[UpperAZ(code)];
    if (bei.isEmpty()) codes << code;
    bei << row + 1;
  }
  // Rows of one code would replace each other: said before anything is stored.
  QStringList doppelt;
  // Each code with two or more rows is named with its rows, e.g. "ab" (Zeilen 3, 7).
  for (const QString& code : codes) {
    const QList<int>& bei = zeilen.value(UpperAZ(code));
    if (bei.size() < 2) continue;
    QStringList nummern;
    for (int z : bei) nummern << QString::number(z);
    doppelt << QStringLiteral("\"%1\" (Zeilen %2)").arg(code, nummern.join(QStringLiteral(", ")));
  }
  // A no here returns before anything is stored, leaving the grid as it was.
  if (!doppelt.isEmpty() &&
      !ui::confirmDestructive(QStringLiteral("Mehrere Zeilen haben dasselbe Kürzel (Groß- und Kleinschreibung zählen nicht): "
                                             "%1.\n\nVon ihnen bleibt jeweils nur die letzte Zeile als Baustein erhalten.\n\n"
                                             "Trotzdem übernehmen?")
                                  .arg(doppelt.join(QStringLiteral(", "))),
                              QStringLiteral("Textbausteinimport")))
    return false;
  // Checked against the collection before any row is stored; codes are HTML-escaped because the
  // message is shown as rich text.
  QSet<QString> vorhanden;  // codes the collection had before
  QStringList ersetzen;
  for (const QString& code : codes)
    if (klTextbausteine->GetBausteinIDFromCode(code, sammlung) >= 0) {
      vorhanden.insert(UpperAZ(code));
      QStringList nummern;
      for (int z : zeilen.value(UpperAZ(code))) nummern << QString::number(z);
      ersetzen << QStringLiteral("\"%1\" (%2 %3)")
                      .arg(code.toHtmlEscaped(), nummern.size() == 1 ? QStringLiteral("Zeile") : QStringLiteral("Zeilen"),
                           nummern.join(QStringLiteral(", ")));
    }
  // A stored module is replaced only with a yes, also where the codes differ in letter case only.
  if (!ersetzen.isEmpty() &&
      !ui::confirmAction(QStringLiteral("Textbausteinimport"), ui::Icon::Warning, QStringLiteral("Vorhandene Textbausteine ersetzen?"),
                         QStringLiteral("Die Bausteinsammlung %1 hat schon Bausteine mit diesen Kürzeln (Groß- und "
                                        "Kleinschreibung zählen nicht). Sie werden durch die Zeilen der Tabelle ersetzt:"
                                        "<br><br>%2")
                             .arg(sammlung)
                             .arg(ersetzen.join(QStringLiteral(", "))),
                         QStringLiteral("Ersetzen")))
    return false;
  QSet<QString> gespeichert;
  QStringList fehlgeschlagen;
  QList<int> weg = ueberschriften;  // rows that leave the grid
  // Rows are stored in grid order, so for a repeated code the last row is the one left. A failed
  // code is named once however many rows it had.
  for (const Eintrag& e : eintraege) {
    if (klTextbausteine->AddTBString(e.Code, e.Inhalt, e.Gruppe, e.Stufe) > 0) {
      gespeichert.insert(UpperAZ(e.Code));
      weg << e.Zeile;
    } else if (!fehlgeschlagen.contains(e.Code)) {
      fehlgeschlagen << e.Code;
    }
  }
  // Counts distinct codes, not rows. Example: five rows, two sharing a code, one code already
  // present, all stored: n is 4 and ersetzt is 1, giving "4 Textbausteine wurden … übernommen: 3
  // neu, 1 ersetzt".
  const int n = int(gespeichert.size());
  const int ersetzt = int((gespeichert & vorhanden).size());
  QString meldung = CountText(n, QStringLiteral("Textbaustein"), QStringLiteral("Textbausteine")) +
                    (n == 1 ? QStringLiteral(" wurde") : QStringLiteral(" wurden")) +
                    QStringLiteral(" in die Bausteinsammlung %1 übernommen").arg(sammlung);
  if (n > 0) meldung += QStringLiteral(": %1 neu").arg(n - ersetzt);
  if (ersetzt > 0) meldung += QStringLiteral(", %1 ersetzt (Kürzel schon vorhanden)").arg(ersetzt);
  meldung += QLatin1Char('.');
  if (!fehlgeschlagen.isEmpty())
    meldung += QStringLiteral("\n\nNicht gespeichert werden konnten: %1.").arg(fehlgeschlagen.join(QStringLiteral(", ")));
  if (!uebersprungen.isEmpty())
    meldung += QStringLiteral("\n\nNicht übernommen:\n") + uebersprungen.join(QLatin1Char('\n'));
  ui::showMessage(meldung);
  // The rows stored go, the others stay where they were named; the grid keeps its empty rows to type in.
  std::sort(weg.begin(), weg.end(), std::greater<int>());
  FFilling = true;
  for (int row : weg) Grid->removeRow(row);
  while (Grid->rowCount() < kLeereZeilen) Grid->insertEmptyRow(Grid->rowCount());
  FFilling = false;
  // False while any skipped or failed row remains, so done() keeps the window open.
  return !HatEintraege();
}

// Shows a fixed help text with only an OK button; the grid is not touched.
void TfrmTBImportTabelle::ShowHelp() {
  ui::TaskDialog d;
  d.title = QStringLiteral("Textbausteineingabe");
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Textbaustein-Schnelleingabe");
  d.content = QStringLiteral(
      "In diesem Fenster können Sie neue Textbausteine direkt in eine leere Tabelle eintragen und damit die Eingabe "
      "beschleunigen.<br><br>Nach Betätigen der ENTER-Taste springt der Cursor sofort ins nächste Feld.<br><br>Über "
      "die rechte Maustaste lässt sich innerhalb der Tabelle ein Menü mit zusätzlichen Funktionen einblenden."
      "<br><br>Durch Kopieren und Einfügen über die Zwischenablage lassen sich Bausteine, die in Tabellenform "
      "vorliegen, aus anderen Programmen übernehmen (z. B. aus Excel-Tabellen).<br><br>Die Reihenfolge der "
      "Tabellenspalten lässt sich durch Verschieben bei gedrückter Maustaste ändern (evtl. notwendig vor dem "
      "Einfügen).<br><br>Die Spalten \"Kürzel\" und \"Text\" müssen eingetragen werden, alle anderen sind "
      "freiwillig.<br><br>Am Ende lassen sich die neuen Bausteine durch Klick auf \"Übernehmen\" in die eigene "
      "Bausteinsammlung übernehmen.");
  d.commonButtons = ui::btnOk;
  ui::taskDialog(d);
}
