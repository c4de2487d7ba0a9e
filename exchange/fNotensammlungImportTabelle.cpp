/*
 * Lets the user type or paste single grades into a spreadsheet-like grid, keep it as an Excel
 * workbook, and take its rows over into the grade collection. Row 0 of the grid holds the column
 * headings as ordinary items, so every data loop starts at row 1. Pasting, workbook reading and
 * typing all write through SetZelle. FGeaendert marks entries not kept anywhere: itemChanged sets
 * it unless FLaden is on, and saving or reading a workbook clears it. Before such entries are
 * dropped, done() and ExcelLesen ask through EintraegeVerwerfen. Uebernehmen turns each non-blank
 * row into a TNotenZeile, stages it through TNotenLeser, takes each staged id over with
 * TNotenUebernahme in one transaction, and reports the counts and reasons.
 */
#include "exchange/fNotensammlungImportTabelle.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/Data.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/Kldate.h"
#include "school/klSchule.h"
#include "exchange/KLImportGrenzen.h"
#include "exchange/KLNotenImport.h"
#include "platform/files/Workbook.h"
#include "platform/files/WorkbookReader.h"
#include "platform/ui/KeyRules.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

// One grid column: a heading whose "<br>" marks a line break, a minimum width in pixels, and the
// alignment given to its data cells.
struct Spalte {
  const char* kopf;
  int breite;
  Qt::Alignment ausrichtung;
};
// Pasting, copying, workbook rows and Uebernehmen all read the cells in this order, and
// Uebernehmen uses indexes 5 to 9 as literals, so reordering means changing those too. Pasted data
// must come in the same column order.
const Spalte kSpaltenListe[] = {
    {"Name *", 107, Qt::AlignLeft},
    {"Vorname *", 100, Qt::AlignLeft},
    {"Geburtsdatum *<br>(TT.MM.JJJJ)", 107, Qt::AlignHCenter},
    {"Schuljahr *<br>(JJJJ)", 79, Qt::AlignHCenter},
    {"Halbjahr *<br>(1/2)", 67, Qt::AlignHCenter},
    {"Fach *<br>(Kürzel)", 81, Qt::AlignHCenter},
    {"Fach<br>(Name)", 77, Qt::AlignLeft},
    {"Kurs", 45, Qt::AlignHCenter},
    {"Note<br>(1..6)", 88, Qt::AlignHCenter},
    {"Text", 144, Qt::AlignLeft},
};
// Column indexes that several methods need.
constexpr int kGeburtsdatum = 2;
constexpr int kSchuljahr = 3;
constexpr int kHalbjahr = 4;

}  // namespace

TfrmNotensammlungImportTabelle::TfrmNotensammlungImportTabelle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotensammlungImportTabelle"));
  setWindowTitle(QStringLiteral("Datenimport - Einzelnoten aus Tabelle in Notensammlung einfügen"));
  setMinimumSize(900, 500);
  setSizeGripEnabled(true);
  auto* info = new QLabel(QStringLiteral("Hier können Sie Einzelnoten, die mit anderen Programmen erfasst wurden und in "
                                         "Tabellenform vorliegen, durch Kopieren über die Zwischenablage einfügen "
                                         "und dann in die eigene Notensammlung übernehmen. (max. 1000 in einem Schritt)"),
                          this);
  info->setWordWrap(true);
  auto* warnung = new QLabel(QStringLiteral("Bitte vor jedem Datenimport aktuelle Datensicherung anlegen "), this);
  warnung->setStyleSheet(QStringLiteral("color: #c00000;"));

  // The built-in horizontal header is hidden because row 0 carries the headings as items, which
  // lets them wrap onto several lines and travel with copy and workbook saving.
  Grid = new QTableWidget(kZeilen, kSpalten, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  // Typed like a spreadsheet: Tab goes to the next cell, Ctrl+Tab leaves the table.
  Grid->setProperty(ui::kTabInZellen, true);
  Grid->horizontalHeader()->hide();
  Grid->setWordWrap(true);
  // Every line of a heading stays on one line and whole: columns and the heading row grow to them.
  int zeilen = 1;
  for (int c = 0; c < kSpalten; ++c) {
    const QString text = QString::fromUtf8(kSpaltenListe[c].kopf).replace(QLatin1String("<br>"), QLatin1String("\n"));
    auto* kopf = new QTableWidgetItem(text);
    kopf->setFlags(Qt::ItemIsEnabled);
    kopf->setTextAlignment(Qt::AlignCenter);
    QFont f = Grid->font();
    f.setBold(true);
    kopf->setFont(f);
    Grid->setItem(0, c, kopf);
    const QFontMetrics fm(f);
    int breite = kSpaltenListe[c].breite;
    // Each heading line is measured in bold plus 14 pixels of padding, and the column never gets
    // narrower than its listed width.
    for (const QString& zeile : text.split(QLatin1Char('\n'))) breite = std::max(breite, fm.horizontalAdvance(zeile) + 14);
    Grid->setColumnWidth(c, breite);
    zeilen = std::max(zeilen, int(text.count(QLatin1Char('\n'))) + 1);
  }
  // For example, with two heading lines and a line spacing of 16 the height is 2*16+14 = 46, which
  // is raised to the floor of 50.
  Grid->setRowHeight(0, std::max(50, zeilen * QFontMetrics(Grid->font()).lineSpacing() + 14));
  // Lets eventFilter handle Return, Down, Insert and Ctrl+Delete before the table gets them.
  Grid->installEventFilter(this);
  // The cursor starts on the first data row, under the headings.
  Grid->setCurrentCell(1, 0);

  pmTools = new QMenu(this);
  pmTools->setObjectName(QStringLiteral("pmTools"));
  connect(ui::newMenuItem(pmTools, QStringLiteral("SJ und HJ des 1. Eintrags für alle übernehmen"), QStringLiteral("pmnuSJHJ")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::SJHJFuerAlle);
  connect(ui::newMenuItem(pmTools, QStringLiteral("Daten aus Zwischenablage einfügen"), QStringLiteral("pmnuEinfuegen")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::Einfuegen);
  connect(ui::newMenuItem(pmTools, QStringLiteral("Daten in Zwischenablage kopieren"), QStringLiteral("pmnuKopieren")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::Kopieren);
  pmTools->addSeparator();
  connect(ui::newMenuItem(pmTools, QStringLiteral("Zeile einfügen"), QStringLiteral("pmnuZeileEinfuegen")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::ZeileEinfuegen);
  connect(ui::newMenuItem(pmTools, QStringLiteral("Zeile löschen"), QStringLiteral("pmnuZeileLoeschen")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::ZeileLoeschen);
  pmTools->addSeparator();
  connect(ui::newMenuItem(pmTools, QStringLiteral("Als Excel-Tabelle speichern..."), QStringLiteral("pmnuExcelSpeichern")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::ExcelSpeichern);
  connect(ui::newMenuItem(pmTools, QStringLiteral("Aus Excel-Tabelle einlesen..."), QStringLiteral("pmnuExcelLesen")),
          &QAction::triggered, this, &TfrmNotensammlungImportTabelle::ExcelLesen);
  ui::setContextMenu(Grid, pmTools);
  btnTools = ui::newToolsButton(pmTools, this);
  btnTools->setToolTip(QStringLiteral("zusätzliche Hilfsfunktionen"));

  btnEinfuegen = ui::newButton(QStringLiteral("Einfügen aus Zwischenablage"), QStringLiteral("btnEinfuegen"), this);
  btnEinfuegen->setToolTip(QStringLiteral("Schülerdaten aus Zwischenablage einfügen"));
  btnHilfe = ui::newButton(QStringLiteral("Hilfe"), QStringLiteral("btnHilfe"), this);
  btnUebernehmen = ui::newButton(QStringLiteral("Übernehmen"), QStringLiteral("btnUebernehmen"), this);
  btnUebernehmen->setDefault(true);
  btnSchliessen = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), this);
  connect(btnEinfuegen, &QPushButton::clicked, this, &TfrmNotensammlungImportTabelle::Einfuegen);
  connect(btnHilfe, &QPushButton::clicked, this, &TfrmNotensammlungImportTabelle::Hilfe);
  connect(btnUebernehmen, &QPushButton::clicked, this, &TfrmNotensammlungImportTabelle::Uebernehmen);
  // Closing goes through accept and so through done(), where unkept entries are asked about.
  connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::accept);
  // itemChanged fires for text set by code as well as by typing, so pasting and SJHJFuerAlle count
  // as changes. Only ExcelLesen holds it off with FLaden.
  connect(Grid, &QTableWidget::itemChanged, this, [this] {
    if (!FLaden) FGeaendert = true;
  });

  auto* unten = new QHBoxLayout;
  unten->addWidget(btnTools);
  unten->addWidget(btnEinfuegen);
  unten->addWidget(new QLabel(QStringLiteral("* erforderliche Angaben"), this));
  unten->addStretch();
  unten->addWidget(btnHilfe);
  unten->addWidget(btnUebernehmen);
  unten->addWidget(btnSchliessen);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(info);
  layout->addWidget(warnung);
  layout->addWidget(Grid, 1);
  layout->addLayout(unten);
}

void TfrmNotensammlungImportTabelle::Execute() {
  ui::prompter().runModal(*this);
}

// Answers true without asking when nothing has changed or every data cell is blank; row 0 is not
// checked. Otherwise the user decides, and AAktion labels the confirming button.
bool TfrmNotensammlungImportTabelle::EintraegeVerwerfen(const QString& AAktion) {
  bool eintraege = false;
  for (int r = 1; r < Grid->rowCount() && !eintraege; ++r)
    for (int c = 0; c < Grid->columnCount() && !eintraege; ++c) eintraege = !Zelle(r, c).trimmed().isEmpty();
  if (!FGeaendert || !eintraege) return true;
  return ui::confirmAction(KLProgName(), ui::Icon::Warning, QStringLiteral("Einträge verwerfen?"),
                           QStringLiteral("Die Einträge der Tabelle sind nirgends gespeichert und gehen dabei verloren. "
                                          "Mit „Als Excel-Tabelle speichern...“ (Schaltfläche „...“) bleiben sie "
                                          "erhalten."),
                           AAktion);
}

// Escape, reject and accept all end up here. Returning without calling QDialog::done keeps the
// dialog open with its entries.
void TfrmNotensammlungImportTabelle::done(int r) {
  if (!EintraegeVerwerfen(QStringLiteral("Schließen und Einträge verwerfen"))) return;
  QDialog::done(r);
}

// A cell that has never had an item reads as an empty string, the same as a blank cell.
QString TfrmNotensammlungImportTabelle::Zelle(int ARow, int AColumn) const {
  const QTableWidgetItem* item = Grid->item(ARow, AColumn);
  return item ? item->text() : QString();
}

// Positions outside the grid are ignored. A new item gets its column's alignment, and columns
// beyond kSpalten keep the default.
void TfrmNotensammlungImportTabelle::SetZelle(int ARow, int AColumn, const QString& AText) {
  if (ARow < 0 || ARow >= Grid->rowCount() || AColumn < 0 || AColumn >= Grid->columnCount()) return;
  QTableWidgetItem* item = Grid->item(ARow, AColumn);
  if (!item) {
    item = new QTableWidgetItem;
    if (AColumn < kSpalten) item->setTextAlignment(kSpaltenListe[AColumn].ausrichtung | Qt::AlignVCenter);
    Grid->setItem(ARow, AColumn, item);
  }
  item->setText(AText);
}

bool TfrmNotensammlungImportTabelle::eventFilter(QObject* AObject, QEvent* AEvent) {
  if (AObject == Grid && AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    const int row = Grid->currentRow();
    const int col = Grid->currentColumn();
    // Return moves one cell right and wraps to the first cell of the next row. In the last cell it
    // stays put, and the key is always consumed, so it never opens the editor.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (col + 1 < Grid->columnCount()) Grid->setCurrentCell(row, col + 1);
      else if (row + 1 < Grid->rowCount()) Grid->setCurrentCell(row + 1, 0);
      return true;
    }
    // Down on the last row appends a row, so the grid can grow past its first size.
    if (key->key() == Qt::Key_Down && row == Grid->rowCount() - 1) {
      Grid->insertRow(Grid->rowCount());
      Grid->setCurrentCell(row + 1, col);
      return true;
    }
    if (key->key() == Qt::Key_Insert) {
      ZeileEinfuegen();
      return true;
    }
    // Only Ctrl+Delete removes a row; a plain Delete goes on to the table.
    if (key->key() == Qt::Key_Delete && key->modifiers() & Qt::ControlModifier) {
      ZeileLoeschen();
      return true;
    }
  }
  return QDialog::eventFilter(AObject, AEvent);
}

void TfrmNotensammlungImportTabelle::Einfuegen() {
  if (!ui::confirmAction(
          QStringLiteral("Import Einzelnoten"), ui::Icon::Warning,
          QStringLiteral("Daten aus der Zwischenablage einfügen?"),
          QStringLiteral("Über diese Funktion lassen sich Daten, die in Tabellenform vorliegen über die "
                         "Zwischenablage aus anderen Programmen übernehmen. Dazu müssen Sie die anderen "
                         "Daten in einem Tabellenkalkulationsprogramm öffnen, dort alle Daten markieren und in die "
                         "Zwischenablage kopieren. Nach Klick auf \"Einfügen\" werden sie an dieser Stelle aus der "
                         "Zwischenablage in diese Tabelle übernommen.<br><br>Die Reihenfolge und Anzahl der "
                         "Tabellenspalten muss in beiden Programmen übereinstimmen."),
          QStringLiteral("Inhalt aus Zwischenablage übernehmen")))
    return;
  TextEinfuegen(QApplication::clipboard()->text());
}

// CRLF becomes LF and one trailing line break is dropped, so text copied from a spreadsheet does
// not add an empty last line. Pasting starts at the current cell but never in the heading row.
// Lines past the last grid row and cells past kSpalten are dropped, and the grid does not grow.
// For example, pasting at column 8 keeps only the first two cells of each line.
void TfrmNotensammlungImportTabelle::TextEinfuegen(const QString& AText) {
  QString text = AText;
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  const int startZeile = qMax(1, Grid->currentRow());
  const int startSpalte = qMax(0, Grid->currentColumn());
  const QStringList zeilen = text.split(QLatin1Char('\n'));
  for (int r = 0; r < zeilen.size() && startZeile + r < Grid->rowCount(); ++r) {
    const QStringList zellen = zeilen.at(r).split(QLatin1Char('\t'));
    for (int c = 0; c < zellen.size() && startSpalte + c < kSpalten; ++c) SetZelle(startZeile + r, startSpalte + c, zellen.at(c));
  }
  // Birth dates in the lenient entry form become "dd.mm.yyyy"; unreadable ones are emptied.
  for (int r = 1; r < Grid->rowCount(); ++r) {
    const QString datum = Zelle(r, kGeburtsdatum);
    if (!datum.isEmpty()) SetZelle(r, kGeburtsdatum, DateToText(QString(), DateFromInput(datum)));
  }
}

void TfrmNotensammlungImportTabelle::SJHJFuerAlle() {
  if (!ui::confirmAction(
          QStringLiteral("Einzelnoten"), ui::Icon::Warning, QStringLiteral("Schuljahr und Halbjahr für alle eintragen"),
          QStringLiteral("Alle Einzelnoten werden dem Schuljahr und Halbjahr zugeordnet, das beim 1. Eintrag "
                         "eingetragen ist."),
          QStringLiteral("Für alle eintragen")))
    return;
  // Row 1's values are copied as they stand, even when empty, and rows with an empty name (column
  // 0) are left alone.
  const QString sj = Zelle(1, kSchuljahr);
  const QString hj = Zelle(1, kHalbjahr);
  for (int r = 1; r < Grid->rowCount(); ++r) {
    if (Zelle(r, 0).isEmpty()) continue;
    SetZelle(r, kSchuljahr, sj);
    SetZelle(r, kHalbjahr, hj);
  }
}

// Every row including the headings is copied with tabs between cells. Blank rows at the end are
// dropped, blank rows in between are kept, and the text ends with a line break.
void TfrmNotensammlungImportTabelle::Kopieren() {
  QStringList zeilen;
  for (int r = 0; r < Grid->rowCount(); ++r) {
    QStringList zellen;
    for (int c = 0; c < kSpalten; ++c) zellen << Zelle(r, c);
    zeilen << zellen.join(QLatin1Char('\t'));
  }
  while (!zeilen.isEmpty() && zeilen.last().trimmed().isEmpty()) zeilen.removeLast();
  QApplication::clipboard()->setText(zeilen.join(QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Inserts below the current row. With no current row (-1) this gives qMax(1, 0) = 1, so a row
// never lands above the headings.
void TfrmNotensammlungImportTabelle::ZeileEinfuegen() { Grid->insertRow(qMax(1, Grid->currentRow() + 1)); }

void TfrmNotensammlungImportTabelle::ZeileLoeschen() {
  const int row = Grid->currentRow();
  // No current row (-1) or the heading row does nothing. With fewer than 3 rows, i.e. headings
  // plus one data row, the row is only cleared, so one data row always remains.
  if (row < 1) return;
  if (Grid->rowCount() < 3) {
    for (int c = 0; c < Grid->columnCount(); ++c) SetZelle(row, c, QString());
  } else {
    Grid->removeRow(row);
  }
}

// Remembers the chosen folder for the next dialog. The heading row is written as row 1 with the
// listed widths, not the widened ones. Only a successful write clears FGeaendert.
void TfrmNotensammlungImportTabelle::ExcelSpeichern() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Speichern unter...");
  dlg.directory = FOrdner;
  dlg.fileName = QStringLiteral("Einzelnoten.xlsx");
  dlg.filter = QStringLiteral("Excel-Tabelle (*.xlsx)");
  dlg.defaultSuffix = QStringLiteral("xlsx");
  const QString file = ui::prompter().saveFileName(dlg);
  if (file.isEmpty()) return;
  FOrdner = QFileInfo(file).absolutePath();
  files::WorkbookSheet sheet;
  sheet.name = QStringLiteral("Notensammlung");
  for (int c = 0; c < kSpalten; ++c) sheet.columnWidthsPx << kSpaltenListe[c].breite;
  sheet.firstRowHeightPx = 50;
  for (int r = 0; r < Grid->rowCount(); ++r) {
    QStringList zellen;
    for (int c = 0; c < kSpalten; ++c) zellen << Zelle(r, c);
    sheet.rows << zellen;
  }
  QString fehler;
  if (files::writeWorkbook(file, sheet, &fehler))
    FGeaendert = false;
  else
    ui::showWarning(fehler);
}

// Empties the text but keeps the items, the row count and the heading row.
void TfrmNotensammlungImportTabelle::DatenLeeren() {
  for (int r = 1; r < Grid->rowCount(); ++r)
    for (int c = 0; c < Grid->columnCount(); ++c)
      if (Grid->item(r, c)) Grid->item(r, c)->setText(QString());
}

void TfrmNotensammlungImportTabelle::ExcelLesen() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Excel-Tabelle auswählen...");
  dlg.directory = FOrdner;
  dlg.filter = QStringLiteral("Excel-Tabelle (*.xls *.xlsx)");
  const QString file = ui::prompter().openFileName(dlg);
  if (file.isEmpty()) return;
  FOrdner = QFileInfo(file).absolutePath();
  QList<files::WorkbookRow> zeilen;
  QString fehler;
  // The grid is emptied only for a file that can be read, and only when what it holds may go.
  if (!files::readWorkbook(file, QStringLiteral("Notensammlung"), zeilen, &fehler, Grid->rowCount(), kSpalten)) {
    ui::showWarning(QStringLiteral("Daten konnten nicht eingelesen werden.\n\n") + fehler);
    return;
  }
  // A readable file without rows only warns, so nothing is discarded.
  if (zeilen.isEmpty()) {
    ui::showWarning(KeineNotenText(file));
    return;
  }
  if (!EintraegeVerwerfen(QStringLiteral("Einträge durch die Excel-Tabelle ersetzen"))) return;
  // FLaden stops itemChanged from marking the grid while it is filled. Afterwards the grid matches
  // the file, so FGeaendert is false.
  FLaden = true;
  DatenLeeren();
  // The file's first row lands in the header row, as the grid was saved.
  for (int r = 0; r < zeilen.size(); ++r)
    for (const files::WorkbookCell& zelle : zeilen.at(r)) {
      QString text = zelle.text;
      // Turns "<br>" in the headings back into line breaks, as the constructor does, so the file's
      // first row replaces the headings.
      if (r == 0) text.replace(QLatin1String("<br>"), QLatin1String("\n"));
      // Cells outside the grid are dropped by SetZelle.
      SetZelle(r, zelle.column, text);
    }
  FLaden = false;
  FGeaendert = false;
}

void TfrmNotensammlungImportTabelle::Hilfe() {
  ui::TaskDialog d;
  d.title = klProg ? klProg->PName : QString();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Datenimport Einzelnoten");
  d.content = QStringLiteral(
      "Einzelnoten aus anderen Programmen kopieren Sie über die Zwischenablage in diese Tabelle; von hier gelangen sie "
      "in die Notensammlung und von dort später in die Zeugnisse.<br><br>Die Fachkürzel müssen genau den Namen "
      "entsprechen, die in den Zeugnisformularen verwendet werden (z.B. DE, MA, KU, SP).<br>Als Schuljahr wird nur das "
      "erste Jahr eingetragen (2015/2016 = 2015).<br><br>Übernommen werden nur Einträge von Schülern, die in der eigenen "
      "Datei schon vorhanden sind; importieren Sie die Schülerstammdaten deshalb gegebenenfalls vorher.");
  ui::taskDialog(d);
}

void TfrmNotensammlungImportTabelle::Uebernehmen() {
  if (!ui::confirmAction(
          QStringLiteral("Import Einzelnoten"), ui::Icon::Warning, QStringLiteral("Einzelnoten übernehmen?"),
          QStringLiteral("Die in dieser Tabelle eingetragenen Einzelnoten werden in die eigene Notensammlung "
                         "übernommen.<br><br>Es werden nur Noten von Schülern eingelesen, die bereits in der "
                         "Datenbank vorhanden sind. (evtl. vorher Schülerstammdaten getrennt importieren)."),
          QStringLiteral("Daten aus Tabelle übernehmen")))
    return;
  // Returns with no message when no database is open, the data module or its connection is
  // missing, or CheckReadOnly reports the file as read-only.
  if (!klProg || !klProg->DBOpen || !dmData || !dmData->DBConnection.isOpen() || klProg->CheckReadOnly(true)) return;
  // The rows go the way of a grade file: checked and staged, then taken over for pupils of this file.
  TNotenStaging staging;
  if (!staging.create()) return;
  TNotenLeser leser;
  leser.Staging = &staging;
  QList<qint64> ids;
  QHash<qint64, QString> zeilen;  // staged row -> its place in the grid
  for (int r = 1; r < Grid->rowCount(); ++r) {
    bool leer = true;
    // A row is blank only if all kSpalten cells are blank after trimming; blank rows are neither
    // staged nor reported.
    for (int c = 0; c < kSpalten && leer; ++c) leer = Zelle(r, c).trimmed().isEmpty();
    if (leer) continue;
    TNotenZeile z;
    z.Name = Zelle(r, 0).trimmed();
    z.Vorname = Zelle(r, 1).trimmed();
    z.Geburtsdatum = TextToDate(Zelle(r, kGeburtsdatum).trimmed());
    // A date that does not parse is passed on as a null QDate rather than as an invalid value.
    if (!IstDatum(z.Geburtsdatum)) z.Geburtsdatum = QDate();
    z.SJ = SchuljahrToJahr(Zelle(r, kSchuljahr).trimmed());
    // Text that is not a number gives 0 here.
    z.HJ = Zelle(r, kHalbjahr).trimmed().toInt();
    z.FachKZ = Zelle(r, 5).trimmed();
    z.FachName = Zelle(r, 6).trimmed();
    z.Kurs = Zelle(r, 7).trimmed();
    z.Note = Zelle(r, 8).trimmed();
    z.Text = Zelle(r, 9).trimmed();
    // Named by the number the grid shows beside the row (its heading is row 1).
    const QString wo = QStringLiteral("Zeile %1 (%2, %3)").arg(r + 1).arg(z.Name, z.Vorname);
    if (leser.stage(z, wo)) {
      // The id is read right after stage() succeeds, so it belongs to this row and maps it back to
      // its label for the report.
      ids << staging.connection().lastInsertId();
      zeilen.insert(ids.last(), wo);
    }
  }
  TNotenUebernahme t;
  int uebernommen = 0, unveraendert = 0;
  // Reasons for rows refused at staging come first, followed by those refused at take-over.
  QStringList gruende = leser.Abgelehnt;
  db::Connection& c = dmData->DBConnection;
  {
    const db::ErrorsToCaller still(c, true);
    // All take-overs share one transaction, so a failed commit leaves none of them in the file.
    const bool transaktion = c.begin();
    for (const qint64 id : ids) {
      // A row whose stored entry already held the same data counts as unchanged. A refused row
      // adds "Zeile n (…): reason".
      if (t.Uebernehmen(staging, id))
        ++(t.Unveraendert ? unveraendert : uebernommen);
      else
        gruende << zeilen.value(id) + QStringLiteral(": ") + t.Grund;
    }
    // After a failed commit the work is rolled back and the method returns without a report,
    // leaving FGeaendert as it was.
    if (transaktion && !c.commit()) {
      const QString problem = c.fileProblem();
      c.rollback();
      ui::showError(QStringLiteral("Die Einzelnoten konnten nicht gespeichert werden; die Datei blieb unverändert.") +
                    (problem.isEmpty() ? QString() : QStringLiteral("\n\n") + problem));
      return;
    }
  }
  QString text = QStringLiteral("Übernommen: %1\nUnverändert: %2").arg(uebernommen).arg(unveraendert);
  if (!gruende.isEmpty()) {
    text += QStringLiteral("\nNicht übernommen: %1\n").arg(gruende.size());
    // At most 20 reasons are listed; for example, 23 reasons give 20 lines plus "… und 3 weitere".
    for (int i = 0; i < gruende.size() && i < 20; ++i) text += QStringLiteral("\n") + gruende.at(i);
    if (gruende.size() > 20) text += QStringLiteral("\n… und %1 weitere").arg(gruende.size() - 20);
  }
  // Rows taken over are in the file; rows refused are still only in the grid.
  FGeaendert = !gruende.isEmpty();
  ui::showMessage(text);
}
