/*
 * The quick-entry grid for new pupils: a table of fixed columns where pupils are typed, pasted
 * from the clipboard or read from an Excel sheet, then handed to SchuelerTabelleUebernehmen for
 * the transfer into table Schueler. Every cell edit passes through sgCellValidate, which carries
 * the last typed Schulform, Stufe and Klasse down to rows that get a name and tidies gender and
 * date. Bulk writes set FValidating to keep that handler quiet and tidy the rows afterwards.
 * FGeaendert marks entries not yet kept anywhere, and done() asks before they are lost, naming the
 * rows the last transfer refused (FNichtUebernommen).
 */
#include "exchange/fSchuelerImportTabelle.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <utility>

#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "exchange/KLImportGrenzen.h"
#include "exchange/KLSchuelerImportTabelle.h"
#include "platform/files/Workbook.h"
#include "platform/files/WorkbookReader.h"
#include "platform/sys/LongStep.h"
#include "platform/ui/KeyRules.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

// Empty rows the grid starts with; reading a sheet never leaves fewer.
constexpr int kEintragszeilen = 499;

// Headings by column index, so their order must follow the st column constants. "*" marks a
// required field, and "<br>" becomes a line break in the grid's heading (KopfText) and cuts the
// heading short in kopfSchluessel.
const char* const kKoepfe[stAnzahl] = {
    "Schulform", "Stufe", "Klasse", "Name *", "Vorname *", "Geschlecht *<br>(m, w oder d)",
    "Geburtsdatum *<br>(TT.MM.JJJJ)", "Geburtsort", "Staat", "Religion", "SNR", "Strasse", "PLZ", "Ort",
    "Telefon", "Fax", "EMail"};

// A heading as the grid's columns are told apart: without the hints after "*", "(" or a line break,
// only letters and digits, in lower case ("E-Mail" is "EMail").
QString kopfSchluessel(const QString& AKopf) {
  QString text = AKopf;
  text.replace(QStringLiteral("<br>"), QStringLiteral("\n"));
  // Each marker cuts the text at its first place, e.g. "Geschlecht *<br>(m, w oder d)" becomes
  // "Geschlecht " and so the key "geschlecht".
  for (const QChar ende : {QLatin1Char('*'), QLatin1Char('('), QLatin1Char('\n')}) {
    const qsizetype at = text.indexOf(ende);
    if (at >= 0) text.truncate(at);
  }
  // Replaced before the letter filter, so "Straße" in a sheet gives "strasse" and meets the grid's
  // "Strasse".
  text.replace(QStringLiteral("ß"), QStringLiteral("ss"));
  QString key;
  for (const QChar c : text.toLower())
    if (c.isLetterOrNumber()) key += c;
  return key;
}

// Each row is escaped before joining, so pupil text shown in the rich-text close prompt cannot be
// taken as markup.
QString htmlZeilen(const QStringList& AZeilen) {
  QStringList zeilen;
  for (const QString& z : AZeilen) zeilen << z.toHtmlEscaped();
  return zeilen.join(QStringLiteral("<br>"));
}

// Stands on Schulform, Stufe and Klasse being the first three columns: everything up to stKlasse
// is centred, plus gender, state, religion and SNR.
bool zentriert(int AColumn) {
  return AColumn <= stKlasse || AColumn == stGeschlecht || AColumn == stStaat || AColumn == stReligion ||
         AColumn == stSNR;
}

}  // namespace

TfrmSchuelerImportTabelle::TfrmSchuelerImportTabelle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSchuelerImportTabelle"));
  setWindowTitle(QStringLiteral("Datenimport - Schülerdaten aus Tabelle einfügen"));
  resize(1000, 600);
  auto* haupt = new QVBoxLayout(this);
  auto* intro = new QLabel(QStringLiteral(
      "Hier können Sie Schülerdaten, die mit anderen Programmen erfasst wurden und in Tabellenform vorliegen, durch "
      "Kopieren über die Zwischenablage einfügen und dann in die eigene Datenbank übernehmen. (max. 1000 in "
      "einem Schritt)"), this);
  intro->setWordWrap(true);
  haupt->addWidget(intro);
  haupt->addWidget(new QLabel(QStringLiteral("Bitte vor jedem Datenimport aktuelle Datensicherung anlegen"), this));

  // A QTableWidget creates no items for empty cells; Cell and SetCell cope with that.
  sg = new QTableWidget(kEintragszeilen, stAnzahl, this);
  sg->setObjectName(QStringLiteral("sg"));
  // Typed like a spreadsheet: Tab goes to the next cell, Ctrl+Tab leaves the table.
  sg->setProperty(ui::kTabInZellen, true);
  sg->horizontalHeader()->setMinimumHeight(50);
  // Contiguous selection keeps a copied or cleared range rectangular.
  sg->setSelectionMode(QAbstractItemView::ContiguousSelection);
  for (int c = 0; c < stAnzahl; ++c) {
    // Headings show the line breaks of KopfText, so the hints sit below the field name.
    auto* kopf = new QTableWidgetItem(KopfText(c));
    sg->setHorizontalHeaderItem(c, kopf);
  }
  haupt->addWidget(sg, 1);
  haupt->addWidget(new QLabel(QStringLiteral("* erforderliche Angaben"), this));

  pmnu = new QMenu(this);
  connect(ui::newMenuItem(pmnu, QStringLiteral("Klasse des 1. Schülers für alle eintragen"), QStringLiteral("pmnuKlasseFuerAlle")),
          &QAction::triggered, this, &TfrmSchuelerImportTabelle::Bereichfralleeintragen1Click);
  connect(ui::newMenuItem(pmnu, QStringLiteral("Daten aus Zwischenablage einfügen"), QStringLiteral("pmnuImportClipboard")),
          &QAction::triggered, this, &TfrmSchuelerImportTabelle::btImportClipboardClick);
  connect(ui::newMenuItem(pmnu, QStringLiteral("Daten in Zwischenablage kopieren"), QStringLiteral("pmnuExportClipBoard")),
          &QAction::triggered, this, &TfrmSchuelerImportTabelle::pmnuExportClipBoardClick);
  pmnu->addSeparator();
  connect(ui::newMenuItem(pmnu, QStringLiteral("Als Excel-Tabelle speichern..."), QStringLiteral("pmnuExportXLS")),
          &QAction::triggered, this, &TfrmSchuelerImportTabelle::pmnuExportXLSClick);
  connect(ui::newMenuItem(pmnu, QStringLiteral("Aus Excel-Tabelle einlesen..."), QStringLiteral("pmnuImportXLS")),
          &QAction::triggered, this, &TfrmSchuelerImportTabelle::pmnuImportXLSClick);
  // The same menu serves the right mouse button in the grid and the tools button below.
  ui::setContextMenu(sg, pmnu);

  btImportClipboard = ui::newButton(QStringLiteral("Einfügen aus Zwischenablage"), QStringLiteral("btImportClipboard"), this);
  btImportClipboard->setToolTip(QStringLiteral("Schülerdaten aus Zwischenablage einfügen"));
  btHelp = ui::newButton(QStringLiteral("Hilfe"), QStringLiteral("btHelp"), this);
  btTools = ui::newToolsButton(pmnu, this);
  btTools->setToolTip(QStringLiteral("zusätzliche Hilfsfunktionen"));
  btnImport = ui::newButton(QStringLiteral("Übernehmen"), QStringLiteral("btnImport"), this);
  btnImport->setDefault(true);
  btnImport->setToolTip(QStringLiteral("Alle in dieser Tabelle eingetragenen Schüler\r\nin die eigene Datei übernehmen."));
  btnClose = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnClose"), this);
  auto* knoepfe = new QHBoxLayout;
  knoepfe->addWidget(btImportClipboard);
  knoepfe->addWidget(btTools);
  knoepfe->addWidget(btHelp);
  knoepfe->addStretch(1);
  knoepfe->addWidget(btnImport);
  knoepfe->addWidget(btnClose);
  haupt->addLayout(knoepfe);

  // Each edit, typed or written by SetCell, comes here unless FValidating is set.
  connect(sg, &QTableWidget::cellChanged, this, &TfrmSchuelerImportTabelle::sgCellValidate);
  // Enter in an open cell editor hands the text over and goes on to the next cell once the editor has
  // closed: moving while it is still open closed it twice and moved two cells.
  connect(sg->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
    // std::exchange clears the flag, so one Enter moves only once; the queued call runs after the
    // delegate has finished closing the editor.
    if (std::exchange(FEnterWeiter, false)) QMetaObject::invokeMethod(this, [this] { NaechsteZelle(); }, Qt::QueuedConnection);
  });
  // The filter gives Enter, arrow down, Insert and Ctrl+Delete their spreadsheet meaning.
  sg->installEventFilter(this);
  connect(btImportClipboard, &QPushButton::clicked, this, &TfrmSchuelerImportTabelle::btImportClipboardClick);
  connect(btHelp, &QPushButton::clicked, this, &TfrmSchuelerImportTabelle::btHelpClick);
  connect(btnImport, &QPushButton::clicked, this, &TfrmSchuelerImportTabelle::btnImportClick);
  // Closing goes through accept and therefore done(), which may ask before discarding entries.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
}

// For display only; the exports turn the line breaks into spaces, e.g. "Geschlecht * (m, w oder
// d)", which SpalteZuKopf still matches because the key stops at "*".
QString TfrmSchuelerImportTabelle::KopfText(int AColumn) {
  return QString::fromUtf8(kKoepfe[AColumn]).replace(QStringLiteral("<br>"), QStringLiteral("\n"));
}

// An empty key matches nothing, so a heading of only signs gives -1. "E-Mail" gives "email" and so
// the EMail column.
int TfrmSchuelerImportTabelle::SpalteZuKopf(const QString& AKopf) {
  const QString key = kopfSchluessel(AKopf);
  for (int c = 0; c < stAnzahl; ++c)
    if (!key.isEmpty() && kopfSchluessel(QString::fromUtf8(kKoepfe[c])) == key) return c;
  return -1;
}

// Always returns 0; the table name stored here decides in btnImportClick whether a transfer runs
// at all.
int TfrmSchuelerImportTabelle::Execute(const QString& ATableName) {
  FTableName = ATableName;
  ui::prompter().runModal(*this);
  return 0;
}

// Moves one cell right and wraps to column 0 of the next row, adding a row past the end. With no
// current cell, row -1 counts as 0 and column -1 + 1 gives 0.
void TfrmSchuelerImportTabelle::NaechsteZelle() {
  int zeile = qMax(0, sg->currentRow());
  int spalte = sg->currentColumn() + 1;
  if (spalte >= stAnzahl) {
    spalte = 0;
    ++zeile;
  }
  if (zeile >= sg->rowCount()) sg->setRowCount(zeile + 1);
  sg->setCurrentCell(zeile, spalte);
}

bool TfrmSchuelerImportTabelle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == sg && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // An open editor is closed by its delegate, which then moves on; a cell without editor moves now.
      if (sg->indexWidget(sg->currentIndex()))
        FEnterWeiter = true;
      else
        NaechsteZelle();
      // Consumed, so the view does not also move the cursor on Enter.
      return true;
    }
    // Arrow down in the last row appends a row; Insert puts an empty row above the current one and
    // Ctrl+Delete removes the current row.
    if (key == Qt::Key_Down && sg->currentRow() == sg->rowCount() - 1) sg->setRowCount(sg->rowCount() + 1);
    if (key == Qt::Key_Insert && sg->currentRow() >= 0) {
      const int zeile = sg->currentRow();
      const int spalte = qMax(0, sg->currentColumn());
      // Rows below shift down by one; the cursor stays in the same column of the new empty row.
      sg->insertRow(zeile);
      sg->setCurrentCell(zeile, spalte);
      return true;
    }
    if (key == Qt::Key_Delete && (static_cast<QKeyEvent*>(event)->modifiers() & Qt::ControlModifier) &&
        sg->currentRow() >= 0) {
      // Without Ctrl, Delete falls through to the view.
      sg->removeRow(sg->currentRow());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Empty for a cell never written, since items are made only on first write.
QString TfrmSchuelerImportTabelle::Cell(int ARow, int AColumn) const {
  const QTableWidgetItem* item = sg->item(ARow, AColumn);
  return item ? item->text() : QString();
}

// The item is made on first write, with centring for the centred columns; setText then raises
// cellChanged.
void TfrmSchuelerImportTabelle::SetCell(int ARow, int AColumn, const QString& AText) {
  QTableWidgetItem* item = sg->item(ARow, AColumn);
  if (!item) {
    item = new QTableWidgetItem;
    if (zentriert(AColumn)) item->setTextAlignment(Qt::AlignCenter);
    sg->setItem(ARow, AColumn, item);
  }
  item->setText(AText);
}

// A row counts only if some cell holds more than whitespace; the grid's many empty rows are
// ignored.
bool TfrmSchuelerImportTabelle::HatEintraege() const {
  for (const QStringList& z : Zeilen())
    if (!z.join(QString()).trimmed().isEmpty()) return true;
  return false;
}

// Every way of closing ends here. It asks only while FGeaendert is set and the grid holds entries;
// declining returns early and the window stays open. The message names the refused rows once a
// transfer has left some.
void TfrmSchuelerImportTabelle::done(int r) {
  if (FGeaendert && HatEintraege() &&
      !ui::confirmAction(KLProgName(), ui::Icon::Warning, QStringLiteral("Einträge verwerfen?"),
                         FNichtUebernommen.isEmpty()
                             ? QStringLiteral("Die Schüler der Tabelle sind weder übernommen noch als Excel-Tabelle "
                                              "gespeichert und gehen beim Schließen verloren.")
                             : QStringLiteral("Diese Zeilen der Tabelle wurden nicht übernommen und gehen beim "
                                              "Schließen verloren:<br><br>") +
                                   htmlZeilen(FNichtUebernommen),
                         QStringLiteral("Schließen und Einträge verwerfen")))
    return;
  QDialog::done(r);
}

void TfrmSchuelerImportTabelle::sgCellValidate(int ARow, int AColumn) {
  // SetCell below raises cellChanged again; the flag stops that second pass.
  if (FValidating) return;
  FGeaendert = true;
  FValidating = true;
  const QString wert = Cell(ARow, AColumn);
  switch (AColumn) {
    // Remembered from whichever row they were typed in; a cleared cell stores empty text and so
    // stops the carry-down.
    case stSchulform: NewSchulform = wert; break;
    case stStufe: NewStufe = wert; break;
    case stKlasse: NewKlasse = wert; break;
    case stName:
      // A class typed once repeats for the pupils below it.
      if (!wert.trimmed().isEmpty()) {
        // E.g. Klasse "5a" typed in row 0, then a name in row 1, writes "5a" into row 1's Klasse;
        // rows already holding a class are overwritten too.
        if (!NewSchulform.isEmpty()) SetCell(ARow, stSchulform, NewSchulform);
        if (!NewStufe.isEmpty()) SetCell(ARow, stStufe, NewStufe);
        if (!NewKlasse.isEmpty()) SetCell(ARow, stKlasse, NewKlasse);
      }
      break;
    case stGeschlecht:
    case stGeburtsdatum: TidyCell(ARow, AColumn); break;
    default: break;
  }
  // The item may have come from the view's editor rather than SetCell, so it lacks the centring.
  if (zentriert(AColumn) && sg->item(ARow, AColumn)) sg->item(ARow, AColumn)->setTextAlignment(Qt::AlignCenter);
  FValidating = false;
}

// A gender or date the grid reads is written in its own form; any other text stays as typed, so that
// the transfer refuses it naming the value instead of taking a made-up one.
void TfrmSchuelerImportTabelle::TidyCell(int ARow, int AColumn) {
  const QString wert = Cell(ARow, AColumn);
  // Empty cells are left alone, so the transfer sees them as missing.
  if (wert.trimmed().isEmpty()) return;
  if (AColumn == stGeschlecht) {
    // Only a gender the reader recognises and that gives a non-empty form replaces the typed text.
    if (const std::optional<QString> g = SchuelerTabelleGeschlecht(wert); g && !g->isEmpty()) SetCell(ARow, AColumn, *g);
  } else if (AColumn == stGeburtsdatum) {
    // A date the transfer would not take (before 1900) stays as typed, so that it is refused by its value.
    if (const QDate d = DateFromInput(wert); IstDatum(d) && d > QDate(1900, 1, 9)) SetCell(ARow, AColumn, DateToText(QString(), d));
  }
}

// Guarded, because the SetCell calls in TidyCell would otherwise run sgCellValidate and its
// carry-down again.
void TfrmSchuelerImportTabelle::TidyRow(int ARow) {
  FValidating = true;
  TidyCell(ARow, stGeschlecht);
  TidyCell(ARow, stGeburtsdatum);
  FValidating = false;
}

void TfrmSchuelerImportTabelle::PasteText(const QString& AText) {
  QString text = AText;
  // Line ends from any platform become "\n" before splitting into rows.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  // Spreadsheets end copied text with a line break; without this chop an extra empty row would be
  // written.
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  const QStringList zeilen = text.split(QLatin1Char('\n'));
  const int startZeile = qMax(0, sg->currentRow());
  // Pasting starts at the current cell; rows are added as needed and cells past the last column
  // are dropped.
  const int startSpalte = qMax(0, sg->currentColumn());
  // The class carry-down is off while pasting, so pasted values stay as they came.
  FValidating = true;
  for (int z = 0; z < zeilen.size(); ++z) {
    const int zeile = startZeile + z;
    if (zeile >= sg->rowCount()) sg->setRowCount(zeile + 1);
    const QStringList zellen = zeilen[z].split(QLatin1Char('\t'));
    for (int s = 0; s < zellen.size() && startSpalte + s < stAnzahl; ++s) SetCell(zeile, startSpalte + s, zellen[s]);
  }
  FValidating = false;
  // All rows are tidied, not only the pasted ones, since the pasted range is not kept.
  for (int r = 0; r < sg->rowCount(); ++r) TidyRow(r);
  FGeaendert = true;
}

void TfrmSchuelerImportTabelle::btImportClipboardClick() {
  if (!ui::confirmAction(
          QStringLiteral("Import Schülerdaten"), ui::Icon::Warning,
          QStringLiteral("Schülerdaten aus der Zwischenablage einfügen?"),
          QStringLiteral(
              "Über diese Funktion lassen sich Schülerdaten, die in Tabellenform vorliegen über die "
              "Zwischenablage aus anderen Programmen übernehmen. Dazu müssen Sie die anderen "
              "Schülerdaten in einem Tabellenkalkulationsprogramm öffnen, dort alle Schülerdaten markieren und "
              "in die Zwischenablabe kopieren. Nach Klick auf \"Einfügen\" werden sie an dieser Stellen aus der "
              "Zwischenablage in diese Tabelle übernommen.<br><br>Die Reihenfolge und Anzahl der "
              "Tabellenspalten muss in beiden Programmen übereinstimmen."),
          QStringLiteral("Inhalt aus Zwischenablage übernehmen")))
    return;
  PasteText(QApplication::clipboard()->text());
}

// Every grid row, empty ones included, each with exactly one text per column.
QList<QStringList> TfrmSchuelerImportTabelle::Zeilen() const {
  QList<QStringList> zeilen;
  for (int r = 0; r < sg->rowCount(); ++r) {
    QStringList zellen;
    for (int c = 0; c < stAnzahl; ++c) zellen << Cell(r, c);
    zeilen << zellen;
  }
  return zeilen;
}

void TfrmSchuelerImportTabelle::pmnuExportClipBoardClick() {
  QStringList zeilen;
  QStringList kopf;
  // The heading row comes first, with line breaks as spaces so each heading stays in one cell.
  for (int c = 0; c < stAnzahl; ++c) kopf << sg->horizontalHeaderItem(c)->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
  zeilen << kopf.join(QLatin1Char('\t'));
  for (const QStringList& z : Zeilen()) zeilen << z.join(QLatin1Char('\t'));
  QApplication::clipboard()->setText(zeilen.join(QLatin1Char('\n')));
}

// Unlike the clipboard copy, a saved workbook counts as a kept copy and clears FGeaendert.
void TfrmSchuelerImportTabelle::pmnuExportXLSClick() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Speichern unter...");
  dlg.fileName = CleanFileName(QStringLiteral("Schülertabelle.xlsx"), false);
  dlg.filter = QStringLiteral("Excel-Tabelle (*.xlsx)");
  dlg.defaultSuffix = QStringLiteral("xlsx");
  const QString datei = ui::prompter().saveFileName(dlg);
  if (datei.isEmpty()) return;
  files::WorkbookSheet blatt;
  blatt.name = QStringLiteral("Schüler");
  QStringList kopf;
  for (int c = 0; c < stAnzahl; ++c) {
    kopf << sg->horizontalHeaderItem(c)->text().replace(QLatin1Char('\n'), QLatin1Char(' '));
    blatt.columnWidthsPx << sg->columnWidth(c);
  }
  blatt.rows << kopf;
  // Trailing empty rows are left out.
  QList<QStringList> zeilen = Zeilen();
  while (!zeilen.isEmpty() && zeilen.last().join(QString()).trimmed().isEmpty()) zeilen.removeLast();
  blatt.rows << zeilen;
  blatt.firstRowHeightPx = 50;
  // Dates sort as dates; Stufe and SNR are numbers unless a leading zero makes them text.
  blatt.dateColumns = {stGeburtsdatum};
  blatt.numberColumns = {stStufe, stSNR};
  QString fehler;
  if (files::writeWorkbook(datei, blatt, &fehler))
    FGeaendert = false;
  else
    ui::showWarning(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.\n\n%2")
                        .arg(QDir::toNativeSeparators(datei), fehler));
}

void TfrmSchuelerImportTabelle::pmnuImportXLSClick() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Excel-Tabelle auswählen...");
  dlg.filter = QStringLiteral("Excel-Tabelle (*.xls *.xlsx)");
  const QString datei = ui::prompter().openFileName(dlg);
  // An empty name means the dialog was cancelled.
  if (!datei.isEmpty()) ImportXLS(datei);
}

bool TfrmSchuelerImportTabelle::ImportXLS(const QString& AFileName) {
  QList<files::WorkbookRow> zeilen;
  QString fehler;
  // One row more than the bound and the heading: a sheet that has it holds too many pupils.
  files::WorkbookInfo info;
  bool gelesen = false;
  // Read on a worker thread while the window paints: a large sheet takes its seconds.
  sys::runLongStep(QStringLiteral("Excel-Tabelle wird gelesen ..."), [&] {
    // Reads only the sheet named "Schüler", up to the bound plus heading plus one row, so an
    // oversized sheet is detected without reading all of it.
    gelesen = files::readWorkbook(AFileName, QStringLiteral("Schüler"), zeilen, &fehler, kMaxSchuelerSaetze + 2, 256, &info);
  });
  if (!gelesen) {
    ui::showWarning(QStringLiteral("Daten konnten nicht eingelesen werden.\n\n") + fehler);
    return false;
  }
  // Row 0 is the heading, so more than bound + 1 rows means more than the bound of pupils.
  if (zeilen.size() > kMaxSchuelerSaetze + 1) {
    ui::showWarning(ZuVieleSchuelerText(AFileName));
    return false;
  }
  // Columns are found by their headings, so a sheet in another order (the pupil export's) lands under
  // the right headings of the grid, and what the grid shows is what the transfer takes.
  const QStringList kopf = files::rowTexts(zeilen.value(0));
  // Maps each sheet column to a grid column, -1 where nothing matches.
  QList<int> ziel(kopf.size(), -1);
  QStringList ohneSpalte;
  for (int k = 0; k < kopf.size(); ++k) {
    if (kopf[k].trimmed().isEmpty()) continue;
    const int c = SpalteZuKopf(kopf[k]);
    // A second sheet column with the same heading key is not read and is listed with the unknown
    // ones.
    if (c >= 0 && !ziel.contains(c))
      ziel[k] = c;
    else
      ohneSpalte << kopf[k].simplified();
  }
  // Refused before anything in the grid is touched, as the message says.
  if (!ziel.contains(stName) || !ziel.contains(stVorname)) {
    ui::showWarning(QStringLiteral("Daten konnten nicht eingelesen werden.\n\nDie erste Zeile der Excel-Tabelle muss "
                                   "die Spaltenüberschriften enthalten, mindestens \"Name\" und \"Vorname\"; die "
                                   "Spalten werden über ihre Überschriften zugeordnet. Die Tabelle wurde nicht "
                                   "verändert."));
    return false;
  }
  if (HatEintraege() && !ui::confirmDestructive(QStringLiteral("Die Tabelle enthält bereits Einträge. Sie werden durch die "
                                                          "Daten der Excel-Tabelle ersetzt.\n\nTrotzdem einlesen?"),
                                           QStringLiteral("Aus Excel-Tabelle einlesen")))
    return false;

  // Existing items are emptied rather than removed, and headings reset to the grid's own text.
  FValidating = true;
  for (int c = 0; c < stAnzahl; ++c) sg->horizontalHeaderItem(c)->setText(KopfText(c));
  for (int r = 0; r < sg->rowCount(); ++r)
    for (int c = 0; c < stAnzahl; ++c)
      if (sg->item(r, c)) sg->item(r, c)->setText(QString());
  // Grows to the sheet's pupil count but never below the start rows.
  sg->setRowCount(qMax(kEintragszeilen, int(zeilen.size()) - 1));
  // Sheet row r goes to grid row r - 1, since sheet row 0 is the heading.
  for (int r = 1; r < zeilen.size(); ++r)
    for (const files::WorkbookCell& zelle : zeilen.at(r)) {
      // Cells to the right of the last heading find no entry and are skipped.
      const int c = ziel.value(zelle.column, -1);
      if (c < 0) continue;
      // Date cells come as dates from the sheet reader.
      SetCell(r - 1, c, zelle.text);
    }
  FValidating = false;
  for (int r = 0; r < sg->rowCount(); ++r) TidyRow(r);
  // The rows just read already exist in a file, so closing does not ask about them.
  FGeaendert = false;
  QStringList hinweise;
  if (!ohneSpalte.isEmpty())
    hinweise << QStringLiteral("Diese Spalten der Excel-Tabelle gibt es in der Schnelleingabe nicht; sie wurden "
                               "nicht eingelesen:\n\n") +
                    ohneSpalte.join(QStringLiteral(", "));
  // What the sheet hides or shows once for several rows is read too, and said.
  QStringList versteckt;
  // Hidden columns are named only when they were actually read into the grid.
  for (const int k : info.hiddenColumns)
    if (k < kopf.size() && ziel.value(k, -1) >= 0) versteckt << kopf[k].simplified();
  if (!versteckt.isEmpty())
    hinweise << QStringLiteral("Diese Spalten sind in der Excel-Tabelle ausgeblendet und wurden eingelesen:\n\n") +
                    versteckt.join(QStringLiteral(", "));
  QMap<QString, QList<int>> verbunden;  // column heading -> rows given the merged range's value
  // p.x is the sheet column and p.y the sheet row; row 0 is the heading and is left out.
  for (const QPoint& p : info.mergedCells)
    if (p.y() >= 1 && ziel.value(p.x(), -1) >= 0) verbunden[kopf[p.x()].simplified()] << p.y();
  for (auto it = verbunden.begin(); it != verbunden.end(); ++it) {
    // Runs of three rows or more as "2–7000": a range over thousands of rows stays one line.
    QList<int>& zeilenNr = it.value();
    std::sort(zeilenNr.begin(), zeilenNr.end());
    zeilenNr.erase(std::unique(zeilenNr.begin(), zeilenNr.end()), zeilenNr.end());
    QStringList nummern;
    for (qsizetype i = 0; i < zeilenNr.size();) {
      qsizetype j = i;
      while (j + 1 < zeilenNr.size() && zeilenNr[j + 1] == zeilenNr[j] + 1) ++j;
      // Runs of three or more collapse, e.g. rows 2, 3, 4 and 7 give "2–4, 7", while 2 and 3 alone
      // stay "2, 3".
      if (j - i >= 2) {
        nummern << QStringLiteral("%1–%2").arg(zeilenNr[i]).arg(zeilenNr[j]);
        i = j + 1;
      } else {
        nummern << QString::number(zeilenNr[i++]);
      }
    }
    hinweise << QStringLiteral("In der Spalte \"%1\" sind Zellen verbunden: Ihr Wert wurde auch in die Zeilen %2 "
                               "eingetragen.")
                    .arg(it.key(), nummern.join(QStringLiteral(", ")));
  }
  if (!hinweise.isEmpty()) ui::showMessage(hinweise.join(QStringLiteral("\n\n")));
  return true;
}

void TfrmSchuelerImportTabelle::Bereichfralleeintragen1Click() {
  if (!ui::confirmAction(
          QStringLiteral("Schülerdaten"), ui::Icon::Warning,
          QStringLiteral("Schulform, Stufe und Klasse für alle eintragen"),
          QStringLiteral("Alle Schüler werden der Schulform, Stufe und Klasse zugeordnet, die beim 1. Schüler "
                         "eingetragen ist."),
          QStringLiteral("Für alle eintragen")))
    return;
  FValidating = true;
  // Row 0 is the source; later rows get its three values only if they hold a name, and FValidating
  // keeps the carry-down out.
  for (int r = 1; r < sg->rowCount(); ++r) {
    if (Cell(r, stName).trimmed().isEmpty()) continue;
    for (int c = stSchulform; c <= stKlasse; ++c) SetCell(r, c, Cell(0, c));
  }
  FValidating = false;
}

void TfrmSchuelerImportTabelle::btHelpClick() {
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Schnelleingabe Schülerdaten");
  d.content = QStringLiteral(
      "In diesem Fenster können Sie neue Schüler direkt in eine leere Tabelle eintragen und damit die Eingabe "
      "beschleunigen.<br><br>Nach Betätigen der ENTER-Taste springt der Cursor sofort ins nächste Feld.<br><br>Durch "
      "Kopieren und Einfügen über die Zwischenablage lassen sich Schülerdaten, die in Tabellenform vorliegen "
      "aus anderen Programmen übernehmen. (z.B. aus Excel-Tabellen)<br><br>Über die rechte Maustaste lässt sich "
      "innerhalb der Tabelle ein Menü mit zusätzlichen Funktionen einblenden.<br><br>Am Ende lassen sich die neuen "
      "Schüler durch Klick auf \"Übernehmen\" in die Schuldatenbank übernehmen.");
  ui::taskDialog(d);
}

void TfrmSchuelerImportTabelle::btnImportClick() {
  // Without an open writable database the click does nothing, not even a message.
  if (!klProg || !klProg->DBOpen || klProg->ReadOnly) return;
  // A transfer runs only for table Schueler.
  if (FTableName.compare(QLatin1String("Schueler"), Qt::CaseInsensitive) != 0) return;
  if (!ui::confirmAction(
          QStringLiteral("Import Schülerdaten"), ui::Icon::Warning, QStringLiteral("Schülerdaten übernehmen?"),
          QStringLiteral(
              "Die in dieser Tabelle eingetragenen Schülerdaten werden in die eigene Datei übernommen.<br><br>"
              "Falls Schüler mit gleichem Namen, Vornamen und Geburtsdatum darin bereits vorhanden sind, "
              "werden diese aktualisiert. Neue Schüler werden zusätzlich eingefügt."),
          QStringLiteral("Daten aus Tabelle übernehmen")))
    return;
  // An open cell editor hands its text to the grid first.
  if (QWidget* editor = sg->focusWidget(); editor && editor != sg) sg->setFocus();
  // All rows go to the transfer, empty ones included.
  const TSchuelerTabelleErgebnis e = SchuelerTabelleUebernehmen(Zeilen());
  // Rows not saved are named in the result, and closing asks before they go.
  FNichtUebernommen.clear();
  // Each refused row is kept by its source text, then the skipped rows, for the close prompt.
  for (const TSchuelerImportAblehnung& f : e.Fehler) FNichtUebernommen << f.Quelle;
  FNichtUebernommen << e.AusgelasseneZeilen;
  // Once every row is taken, the window closes without asking; otherwise it asks and names these
  // rows.
  FGeaendert = !FNichtUebernommen.isEmpty();
  ui::showMessage(SchuelerTabelleErgebnisText(e));
}
