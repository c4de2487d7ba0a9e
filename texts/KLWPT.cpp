/*
 * Implements the word-processor helpers that every document window uses: splitting merge-field
 * names, reading and setting document variables, loading documents, drawing text objects and check
 * boxes, handling clicks on them, table menu operations, the table-properties read/write pair and
 * the page marks. WPTTabelleneigenschaftenLesen fills the values the dialog starts from, and
 * WPTTabelleneigenschaftenSchreiben compares that copy (AAlt) with the edited one (ANeu).
 * WPTPaintPageMarks reads the variables HG, RM, RM4, FLZMK, ADF and Vorschrift, whose
 * ";"-separated fields are parsed by intField and decimalField. Lengths pass through whole twips:
 * cm to twips (CmToTwips), then twips to device units (TwipsToDevice).
 */
#include "texts/KLWPT.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QRandomGenerator>
#include <QTextDocumentFragment>
#include <QTextTable>

#include "core/Kldate.h"
#include "platform/image/PictureReader.h"
#include "texts/fTBSelectZeugnis.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "texts/KLTextbau.h"

// Global shared by every includer of the header; nothing in this file reads it.
bool TypografischeAnfuehrungszeichen = true;

namespace {

// All four check glyphs are drawn in this one font, whatever the surrounding text uses.
const QString kSymbolFont = QStringLiteral("DejaVu Sans");
constexpr char16_t kSquareOn = 0x2612;   // ☒
constexpr char16_t kSquareOff = 0x2610;  // ☐
constexpr char16_t kCircleOn = 0x25C9;   // ◉
constexpr char16_t kCircleOff = 0x25CB;  // ○

// Exact, case-sensitive match: "True", "on" or "1" count as unchecked here, although
// WPTToggleCheckBox can write them.
bool isTrueOrYes(const QString& AParams) { return AParams == QLatin1String("true") || AParams == QLatin1String("yes"); }

// The ";"-separated fields of a variable; missing or non-numeric integer fields count as 0.
int intField(const QString& AValue, int ANr) {
  bool ok = false;
  // Fields are trimmed before parsing: " 30 ;x" gives 30 for field 0 and 0 for field 1.
  const int v = AValue.split(QLatin1Char(';')).value(ANr).trimmed().toInt(&ok);
  return ok ? v : 0;
}

double decimalField(const QString& AValue, int ANr, double ADefault) {
  QString s = AValue.split(QLatin1Char(';')).value(ANr).trimmed();
  // A German decimal comma is accepted: "10,5;21" gives 10.5 for field 0; an empty or non-numeric
  // field gives ADefault.
  s.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = s.toDouble(&ok);
  return ok ? v : ADefault;
}

// Tenths of a millimetre to device units.
double tenthMmToDevice(int AValue, double ADpi) { return TwipsToDevice(CmToTwips(AValue / 100.0), ADpi); }
// 1 cm becomes 567 twips, which is 37.8 device units at 96 dpi; tenthMmToDevice divides by 100
// first, so 100 tenths of a millimetre give the same 37.8.
double cmToDevice(double ACm, double ADpi) { return TwipsToDevice(CmToTwips(ACm), ADpi); }

}  // namespace

// ---- field names

void WPTSplitFieldName(const QString& AName, QString& AFeldname, QString& AQuelle) {
  // Both outputs are cleared first. "@" takes precedence over ".", and only the first separator
  // splits: "a.b@c" gives field "a.b" and source "c"; "a@b@c" gives field "a" and source "b@c".
  AFeldname.clear();
  AQuelle.clear();
  const qsizetype at = AName.indexOf(QLatin1Char('@'));
  if (at >= 0) {
    AFeldname = AName.left(at);
    AQuelle = AName.mid(at + 1);
    return;
  }
  const qsizetype dot = AName.indexOf(QLatin1Char('.'));
  if (dot >= 0) {
    AQuelle = AName.left(dot);
    AFeldname = AName.mid(dot + 1);
  }
}

QString WPTFachKZ(const QString& AFeldname) {
  const qsizetype first = AFeldname.indexOf(QLatin1Char('_'));
  if (first < 0) return {};
  // "Note_DE_1": first is 4, next is 7, so mid(5, 2) is "DE"; "Note_DE" gives "DE", and "Note_"
  // gives an empty key.
  const qsizetype next = AFeldname.indexOf(QLatin1Char('_'), first + 1);
  return next < 0 ? AFeldname.mid(first + 1) : AFeldname.mid(first + 1, next - first - 1);
}

// ---- document variables

QString WPTGetRTFVariable(const wp::Document& ADoc, const QString& AName) { return ADoc.variable(AName); }

void WPTSetRTFVariable(wp::Document& ADoc, const QString& AName, const QString& AValue) {
  ADoc.setVariable(AName, AValue);
  // The document is marked modified even when the value does not change.
  ADoc.setModified(true);
}

bool DLGRTFVariableSet(wp::Document& ADoc) {
  QDialog dlg;
  dlg.setObjectName(QStringLiteral("DLGRTFVariableSet"));
  dlg.setWindowTitle(QStringLiteral("Dokumentvariable einfügen"));
  auto* form = new QFormLayout(&dlg);
  auto* name = new QLineEdit(&dlg);
  name->setObjectName(QStringLiteral("edName"));
  auto* value = new QLineEdit(&dlg);
  value->setObjectName(QStringLiteral("edWert"));
  form->addRow(QStringLiteral("Name"), name);
  form->addRow(QStringLiteral("Wert"), value);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  form->addRow(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  // Cancel, or a blank name, leaves the document untouched; the name is trimmed, but the value is
  // stored exactly as typed, spaces included.
  if (ui::prompter().runModal(dlg) != QDialog::Accepted || name->text().trimmed().isEmpty()) return false;
  WPTSetRTFVariable(ADoc, name->text().trimmed(), value->text());
  return true;
}

// ---- documents

int WPTGetFieldNames(const QByteArray& AStream, QStringList& AList) {
  // Cleared first, so an unreadable stream leaves the caller an empty list and 0.
  AList.clear();
  wp::Document doc;
  if (!wp::loadAny(doc, AStream)) return 0;
  AList = doc.fieldNames();
  return int(AList.size());
}

QString WPTFileToString(const QString& AFileName) {
  // Checked before loading, so a missing file never reaches the loader.
  if (AFileName.isEmpty() || !QFileInfo::exists(AFileName)) return {};
  wp::Document doc;
  if (!wp::loadFile(doc, AFileName)) return {};
  // The native bytes are decoded as UTF-8.
  return QString::fromUtf8(wp::saveNative(doc));
}

bool WPTLoadFromResource(wp::Document& ADoc, const QString& AResName) {
  if (AResName.isEmpty()) return false;
  const QString path = sys::resourcePath(QStringLiteral("DBDATA"), AResName);
  QFile f(path);
  // The document is cleared only after the file has opened, so a failed lookup or open leaves ADoc
  // as it was.
  if (path.isEmpty() || !f.open(QIODevice::ReadOnly)) return false;
  ADoc.clear();
  // The loader's result is ignored; a failed load leaves a cleared document, which the isEmpty
  // check then reports as false.
  wp::loadAny(ADoc, f.readAll());
  // A freshly loaded resource must not count as an unsaved change.
  ADoc.setModified(false);
  ADoc.reformat();
  return !ADoc.isEmpty();
}

// ---- text objects and check boxes

bool WPTTextObjectText(const wp::Document& ADoc, const wp::TextObject& AObj, int APage, wp::TextObjectLook& ALook) {
  // Uses the current clock; the At variant takes the time as a parameter, so a fixed ANow always
  // gives the same texts.
  return WPTTextObjectTextAt(ADoc, AObj, APage, ALook, sys::now());
}

bool WPTTextObjectTextAt(const wp::Document& ADoc, const wp::TextObject& AObj, int APage, wp::TextObjectLook& ALook,
                         const QDateTime& ANow) {
  // Month and weekday names always come out in German, whatever the system locale; "d.M.yyyy"
  // writes day and month without leading zeros.
  const QLocale de(QLocale::German, QLocale::Germany);
  const QDate today = ANow.date();
  const QString& n = AObj.name;
  if (n == QLatin1String("DATUM"))
    ALook.text = today.toString(QStringLiteral("d.M.yyyy"));
  else if (n == QLatin1String("DATUM_LANG"))
    ALook.text = de.toString(today, QStringLiteral("d. MMMM yyyy"));
  else if (n == QLatin1String("WOCHENTAG"))
    ALook.text = de.toString(today, QStringLiteral("dddd"));
  else if (n == QLatin1String("ZEIT"))
    ALook.text = ANow.time().toString(QStringLiteral("hh:mm"));
  else if (n == QLatin1String("JAHR"))
    ALook.text = today.toString(QStringLiteral("yyyy"));
  else if (n == QLatin1String("MONAT"))
    ALook.text = de.toString(today, QStringLiteral("MMMM"));
  else if (n == QLatin1String("DATEINAME"))
    ALook.text = ADoc.fileName().isEmpty() ? QString() : QFileInfo(ADoc.fileName()).fileName();
  else if (n == QLatin1String("NEXTPAGE"))
    ALook.text = QString::number(APage + 2);
  else if (n == QLatin1String("SEITENZAHL"))
    ALook.text = QString::number(ADoc.lastPageCount());
  else if (n == QLatin1String("WORTZAHL"))
    ALook.text = QString::number(ADoc.wordCount());
  else if (n == QLatin1String("SCHULJAHR"))
    ALook.text = SchuljahrText(QStringLiteral("/"), today);
  else if (n == QLatin1String("HALBJAHR"))
    ALook.text = QString::number(HalbjahrOfDate(today));
  else if (n == QLatin1String("HALBJAHR12"))
    ALook.text = HalbjahrOfDate(today) == 2 ? QStringLiteral("1. und 2.") : QStringLiteral("1.");
  else if (n == QLatin1String("RANDOM10"))
    ALook.text = QString::number(QRandomGenerator::global()->bounded(1, 11));  // as the menu says: 1 to 10
  else if (n == QLatin1String("RANDOM100"))
    ALook.text = QString::number(QRandomGenerator::global()->bounded(1, 101));
  else if (n == QLatin1String("FORMCHECKBOX") || n == QLatin1String("CHECKBOX"))
    PaintFormCheckBox(AObj, ALook);
  else if (n == QLatin1String("ANKREUZFELD"))
    PaintAnkreuzfeld(AObj, ALook);
  else if (n == QLatin1String("TEXTBLOCKAUSWAHLFELD")) {
    // The yellow placeholder remains until WPTTextblockAuswahl replaces the paragraph.
    ALook.text = QStringLiteral("[TEXTBLOCK auswählen]");
    ALook.background = QColor(Qt::yellow);
  } else
    ALook.text = AObj.text;
  return true;
}

void PaintFormCheckBox(const wp::TextObject& AObj, wp::TextObjectLook& ALook) {
  ALook.fontFamily = kSymbolFont;
  // Both FORMCHECKBOX and CHECKBOX show as checked only for "true" or "yes".
  ALook.text = QString(QChar(isTrueOrYes(AObj.params) ? kSquareOn : kSquareOff));
}

void PaintAnkreuzfeld(const wp::TextObject& AObj, wp::TextObjectLook& ALook) {
  const QString& src = AObj.source;
  // The glyph variants accept only "true"; the text variant below also accepts "yes".
  const bool exactlyTrue = AObj.params == QLatin1String("true");
  // "_KLWAKFR" is tested first because it also contains "_KLWAKF"; in the other order every round
  // field would be drawn square.
  if (src.contains(QLatin1String("_KLWAKFR"))) {
    ALook.fontFamily = kSymbolFont;
    ALook.text = QString(QChar(exactlyTrue ? kCircleOn : kCircleOff));
  } else if (src.contains(QLatin1String("_KLWAKF"))) {
    ALook.fontFamily = kSymbolFont;
    ALook.text = QString(QChar(exactlyTrue ? kSquareOn : kSquareOff));
  } else {
    // A source "ja#nein" shows "ja" when checked and "nein" otherwise; a missing part, such as the
    // second half of "X#", shows a blank.
    const QStringList parts = src.split(QLatin1Char('#'));
    const QString text = (isTrueOrYes(AObj.params) ? parts.value(0) : parts.value(1)).trimmed();
    ALook.text = text.isEmpty() ? QStringLiteral(" ") : text;  // a blank keeps the field's width
  }
}

bool WPTTextblockAuswahl(wp::Document& ADoc, const wp::TextObject& AObj, bool ATrim, QWidget* AParent) {
  // Fields in headers or footers, or no loaded text-block module, give false and leave the
  // document unchanged.
  if (AObj.name != QLatin1String("TEXTBLOCKAUSWAHLFELD") || AObj.part != wp::Part::Body || !klTextbausteine) return false;
  const QString text = klTextbausteine->GetTBTextFromTable(ATrim, AParent);
  // An empty text, such as a cancelled picker, changes nothing.
  if (text.isEmpty()) return false;
  QTextCursor c(ADoc.body());
  c.setPosition(AObj.position);
  c.movePosition(QTextCursor::StartOfBlock);
  // The selection spans the object's whole paragraph, so TBInsertText replaces it rather than
  // inserting next to it.
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  TBInsertText(c, text);
  ADoc.setModified(true);
  ADoc.reformat();
  return true;
}

bool WPTTabellenOperation(QTextCursor& ACursor, WPTTabellenOp AOp) {
  QTextTable* t = ACursor.currentTable();
  if (!t) return false;
  // Without a cell selection, the range is the single caret cell.
  int r0 = 0, nr = 1, c0 = 0, nc = 1;
  if (ACursor.hasComplexSelection()) {
    // Only a complex selection (one over table cells) has a cell rectangle.
    ACursor.selectedTableCells(&r0, &nr, &c0, &nc);
  } else {
    const QTextTableCell z = t->cellAt(ACursor);
    r0 = z.row();
    c0 = z.column();
  }
  switch (AOp) {
    case WPTTabellenOp::ZeilenLoeschen:
      t->removeRows(r0, nr);
      break;
    case WPTTabellenOp::SpaltenLoeschen:
      t->removeColumns(c0, nc);
      break;
    case WPTTabellenOp::ZellenTeilen: {
      const QTextTableCell z = t->cellAt(ACursor);
      // Splits the caret cell back into 1×1 cells, ignoring any selection.
      t->splitCell(z.row(), z.column(), 1, 1);
      break;
    }
    case WPTTabellenOp::ZellenVerbinden:
      t->mergeCells(ACursor);
      break;
    case WPTTabellenOp::ZellenHorizontal:
      // Each selected row is merged on its own: a 2×3 selection becomes two cells, each spanning
      // three columns.
      for (int r = r0; r < r0 + nr; ++r) t->mergeCells(r, c0, 1, nc);
      break;
    case WPTTabellenOp::ZellenVertikal:
      // Each selected column is merged on its own: a 3×2 selection becomes two cells, each
      // spanning three rows.
      for (int s = c0; s < c0 + nc; ++s) t->mergeCells(r0, s, nr, 1);
      break;
    case WPTTabellenOp::ZeileKopieren: {
      const int zeile = t->cellAt(ACursor).row();
      // The new row comes in directly after the caret row; the loop fills it at zeile + 1.
      wp::Document::insertRowLike(t, zeile);
      for (int s = 0; s < t->columns(); ++s) {
        const QTextTableCell z = t->cellAt(zeile, s);
        // Positions covered by a span starting in an earlier column are skipped, as are cells
        // reaching below the copied row, so each cell's text is copied once.
        if (z.column() != s || z.row() + z.rowSpan() > zeile + 1) continue;  // each cell once, and not one spanning on
        QTextCursor quelle = z.firstCursorPosition();
        // The selection runs from the cell's first position to its last, taking its whole content
        // with formatting.
        quelle.setPosition(z.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        QTextCursor ziel = t->cellAt(zeile + 1, s).firstCursorPosition();
        ziel.insertFragment(quelle.selection());
      }
      break;
    }
  }
  if (AOp == WPTTabellenOp::ZellenVerbinden || AOp == WPTTabellenOp::ZellenHorizontal || AOp == WPTTabellenOp::ZellenVertikal)
    ACursor.setPosition(t->cellAt(r0, c0).lastCursorPosition().position());
  return true;
}

void WPTSeiteNvonZEinfuegen(wp::Document& ADoc, QTextCursor& ACursor) {
  ACursor.beginEditBlock();
  ACursor.insertText(QStringLiteral("Seite "));
  ADoc.insertTextObject(ACursor, QStringLiteral("PAGE"), QString(), QString());
  ACursor.insertText(QStringLiteral(" von "));
  ADoc.insertTextObject(ACursor, QStringLiteral("NUMPAGES"), QString(), QString());
  ACursor.endEditBlock();
}

bool IsCheckBoxChecked(const wp::TextObject& AObj) { return isTrueOrYes(AObj.params); }

void SetCheckBoxChecked(wp::Document& ADoc, const wp::TextObject& AObj, bool AChecked) {
  // Always writes "true" or "false", whatever spelling the object used before.
  ADoc.setTextObjectParams(AObj, AChecked ? QStringLiteral("true") : QStringLiteral("false"));
}

bool WPTToggleCheckBox(wp::Document& ADoc, const wp::TextObject& AObj, bool AWordProcessor) {
  if (AObj.name == QLatin1String("FORMCHECKBOX")) {
    // The opposite state in the words the object already uses.
    static const QList<QPair<QString, QString>> pairs = {{QStringLiteral("true"), QStringLiteral("false")},
                                                         {QStringLiteral("on"), QStringLiteral("off")},
                                                         {QStringLiteral("yes"), QStringLiteral("no")},
                                                         {QStringLiteral("t"), QStringLiteral("f")},
                                                         {QStringLiteral("1"), QStringLiteral("0")}};
    // With params matching no pair (empty, for instance), the box becomes "true".
    QString next = QStringLiteral("true");
    for (const auto& [on, off] : pairs) {
      // Case-insensitive: "Off" becomes "on" and "1" becomes "0"; the replacement is always the
      // lowercase word from the list.
      if (AObj.params.compare(on, Qt::CaseInsensitive) == 0) next = off;
      if (AObj.params.compare(off, Qt::CaseInsensitive) == 0) next = on;
    }
    ADoc.setTextObjectParams(AObj, next);
  } else if (AObj.name == QLatin1String("ANKREUZFELD") || (AObj.name == QLatin1String("CHECKBOX") && !AWordProcessor)) {
    SetCheckBoxChecked(ADoc, AObj, !IsCheckBoxChecked(AObj));
  } else if (AObj.name == QLatin1String("CHECKBOX")) {
    return true;  // the word processor swallows the click without a change
  } else {
    // Other objects return false, so the click is passed on.
    return false;
  }
  // Reformats so the new glyph or text appears.
  ADoc.reformat();
  return true;
}

// ---- table properties

namespace {

// Layout pixels become twips at layoutDpi, then cm, rounded to two decimals: at 96 dpi, 96 px give
// 1440 twips, which is 2.54 cm.
double layoutToCm(double APx) { return qRound(APx * 1440.0 / wp::layoutDpi() / 566.929 * 100) / 100.0; }
// Goes through rounded twips: 2.54 cm gives 1440 twips, which is 25.4 mm, while 1 cm gives 567
// twips, about 10.001 mm.
double cmToMm(double ACm) { return CmToTwips(ACm) * 25.4 / 1440.0; }
// 25.4 mm gives 1440 twips, which is 2.54 cm.
double mmToCm(double AMm) { return qRound(AMm * 1440.0 / 25.4 / 566.929 * 100) / 100.0; }

// The cells the dialog acts on: the selected ones, else the one at the caret.
QList<QTextTableCell> targetCells(QTextTable* ATable, const QTextCursor& ACursor) {
  QList<QTextTableCell> cells;
  int row = 0, rows = 0, col = 0, cols = 0;
  // Without a cell selection, rows and cols stay 0.
  ACursor.selectedTableCells(&row, &rows, &col, &cols);
  if (rows > 0 && cols > 0) {
    for (int r = row; r < row + rows; ++r)
      for (int c = col; c < col + cols; ++c) cells.append(ATable->cellAt(r, c));
  } else {
    cells.append(ATable->cellAt(ACursor));
  }
  return cells;
}

}  // namespace

TWPTTabelleneigenschaften WPTTabelleneigenschaftenLesen(const QTextCursor& ACursor) {
  TWPTTabelleneigenschaften w;
  QTextTable* table = ACursor.currentTable();
  if (!table) return w;
  w.Tabelle = true;
  const QTextTableFormat tf = table->format();
  // Only a fixed width is shown; a percentage or variable width stays 0 ("not set").
  if (tf.width().type() == QTextLength::FixedLength) w.Tabellenbreite = layoutToCm(tf.width().rawValue());
  // With neither flag set, the struct's default "links" remains.
  if (tf.alignment() & Qt::AlignHCenter)
    w.Position = QStringLiteral("zentriert");
  else if (tf.alignment() & Qt::AlignRight)
    w.Position = QStringLiteral("rechts");
  const QTextTableCell cell = table->cellAt(ACursor);
  // A caret in the table but outside any cell reports only the table group.
  if (!cell.isValid()) return w;
  w.Zeile = w.Zelle = true;
  const QList<QTextLength> widths = tf.columnWidthConstraints();
  // The constraint list may be shorter than the column count; a missing or non-fixed entry leaves
  // 0.
  if (cell.column() < widths.size() && widths.at(cell.column()).type() == QTextLength::FixedLength)
    w.Zellenbreite = layoutToCm(widths.at(cell.column()).rawValue());
  bool exact = false;
  // rowHeight answers in mm, and exact decides between "genau" and "mindestens".
  w.Zeilenhoehe = mmToCm(wp::Document::rowHeight(table, cell.row(), &exact));
  w.Hoehenmodus = exact ? QStringLiteral("genau") : QStringLiteral("mindestens");
  const QTextCharFormat::VerticalAlignment va = cell.format().verticalAlignment();
  // Any alignment other than middle or bottom shows as "oben".
  w.Ausrichtung = va == QTextCharFormat::AlignMiddle   ? QStringLiteral("zentriert")
                  : va == QTextCharFormat::AlignBottom ? QStringLiteral("unten")
                                                       : QStringLiteral("oben");
  return w;
}

void WPTTabelleneigenschaftenSchreiben(wp::Document& ADoc, const QTextCursor& ACursor,
                                       const TWPTTabelleneigenschaften& AAlt, const TWPTTabelleneigenschaften& ANeu) {
  QTextTable* table = ACursor.currentTable();
  if (!table) return;
  const QTextTableCell current = table->cellAt(ACursor);
  if (current.isValid()) {
    const QList<QTextTableCell> cells = targetCells(table, ACursor);
    // Skipped only when the width was 0 before and after. Every selected cell sets its column, so
    // a two-column selection gives both columns the same width.
    if (!(AAlt.Zellenbreite == 0 && ANeu.Zellenbreite == 0))
      for (const QTextTableCell& c : cells) wp::Document::setColumnWidth(table, c.column(), cmToMm(ANeu.Zellenbreite));
    for (QTextTableCell c : cells) {
      QTextCharFormat f = c.format();
      // Alignment is always written; "oben" clears the property instead of setting a value.
      if (ANeu.Ausrichtung == QLatin1String("zentriert"))
        f.setVerticalAlignment(QTextCharFormat::AlignMiddle);
      else if (ANeu.Ausrichtung == QLatin1String("unten"))
        f.setVerticalAlignment(QTextCharFormat::AlignBottom);
      else
        f.clearProperty(QTextFormat::TextVerticalAlignment);
      c.setFormat(f);
    }
    if (!(AAlt.Zeilenhoehe == 0 && ANeu.Zeilenhoehe == 0)) {
      // The current row comes first, then the selected rows without duplicates: caret row 2 with
      // rows 1 to 3 selected gives 2, 1, 3.
      QList<int> rows{current.row()};
      int row = 0, nrows = 0, col = 0, ncols = 0;
      ACursor.selectedTableCells(&row, &nrows, &col, &ncols);
      for (int r = row; r < row + nrows; ++r)
        if (!rows.contains(r)) rows.append(r);
      for (int r : rows)
        wp::Document::setRowHeight(table, r, cmToMm(ANeu.Zeilenhoehe), ANeu.Hoehenmodus == QLatin1String("genau"));
    }
  }
  // Table width and position are written together: when both widths are 0, a changed Position
  // alone is not written.
  if (!(AAlt.Tabellenbreite == 0 && ANeu.Tabellenbreite == 0)) {
    QTextTableFormat tf = table->format();
    // A width of 0 writes a default QTextLength, removing the fixed width.
    tf.setWidth(ANeu.Tabellenbreite > 0 ? QTextLength(QTextLength::FixedLength, wp::mmToLayout(cmToMm(ANeu.Tabellenbreite)))
                                        : QTextLength());
    if (ANeu.Position == QLatin1String("zentriert"))
      tf.setAlignment(Qt::AlignHCenter);
    else if (ANeu.Position == QLatin1String("rechts"))
      tf.setAlignment(Qt::AlignRight);
    else
      tf.clearProperty(QTextFormat::BlockAlignment);
    table->setFormat(tf);
  }
  // Always marks the document modified and reformats, even when nothing was written.
  ADoc.setModified(true);
  ADoc.reformat();
}

// ---- page marks

int CmToTwips(double ACm) { return qRound(ACm * 566.929); }

// 567 twips at 96 dpi give 567 × 96 / 1440 = 37.8 device units.
double TwipsToDevice(int ATwips, double ADpi) { return ATwips * ADpi / 1440.0; }

QString WPTHintergrundDatei(const QString& AName, const TKLPageMarkOptions& AOptions) {
  const QString name = AName.trimmed();
  // Only a bare file name: a document from outside must not point anywhere else.
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name == QLatin1String(".") ||
      name == QLatin1String(".."))
    return {};
  // The form's folder is searched before the data folder, and the first case-insensitive match
  // wins.
  for (const QString& folder : {AOptions.Formularordner, AOptions.Datenordner}) {
    if (folder.isEmpty()) continue;
    const QDir dir(folder);
    // Only plain files are listed, so a subfolder with a matching name is never returned.
    const QStringList files = dir.entryList(QDir::Files);
    for (const QString& f : files)
      if (f.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(f);
  }
  return {};
}

void WPTPaintPageMarks(QPainter& APainter, const wp::PageInfo& APage, const wp::Document& ADoc,
                       const TKLPageMarkOptions& AOptions) {
  const double dx = APage.dpiX;
  const double dy = APage.dpiY;
  const QRectF page = APage.pageRect;
  // Restored at the end, so pen, brush and font changes do not leak into the page painting.
  APainter.save();

  const QString hg = ADoc.variable(QStringLiteral("HG"));
  if (!hg.isEmpty()) {
    // HG is "file;left;top;width;height", in tenths of a millimetre from the page's top-left:
    // "logo.png;100;200;500;300" places the picture at 10 mm and 20 mm, sized 50 × 30 mm.
    const QString file = WPTHintergrundDatei(hg.split(QLatin1Char(';')).value(0), AOptions);
    const QImage picture = image::readPictureFile(file);
    // A missing or unreadable picture is skipped, and the other marks are still painted.
    if (!picture.isNull()) {
      const QRectF r(page.left() + tenthMmToDevice(intField(hg, 1), dx), page.top() + tenthMmToDevice(intField(hg, 2), dy),
                     tenthMmToDevice(intField(hg, 3), dx), tenthMmToDevice(intField(hg, 4), dy));
      APainter.drawImage(r, picture);
    }
  }

  QPen frame(Qt::black);
  // Integer division: 600 dpi gives width 10; below 60 dpi the width is 0, which is a cosmetic
  // one-pixel pen.
  frame.setWidthF(int(dx) / 60);
  frame.setStyle(Qt::SolidLine);
  const QString rm = ADoc.variable(QStringLiteral("RM"));
  if (!rm.isEmpty()) {
    APainter.setPen(frame);
    APainter.setBrush(Qt::NoBrush);
    // RM has one inset for all four sides: "50" draws the frame 5 mm inside every page edge,
    // converted per axis resolution.
    const double mx = tenthMmToDevice(intField(rm, 0), dx);
    const double my = tenthMmToDevice(intField(rm, 0), dy);
    APainter.drawRect(page.adjusted(mx, my, -mx, -my));
  }
  const QString rm4 = ADoc.variable(QStringLiteral("RM4"));
  if (AOptions.Rahmen4 && !rm4.isEmpty()) {
    APainter.setPen(frame);
    APainter.setBrush(Qt::NoBrush);
    // RM4 is "left;top;right;bottom" in tenths of a millimetre.
    APainter.drawRect(page.adjusted(tenthMmToDevice(intField(rm4, 0), dx), tenthMmToDevice(intField(rm4, 1), dy),
                                    -tenthMmToDevice(intField(rm4, 2), dx), -tenthMmToDevice(intField(rm4, 3), dy)));
  }
  const QString flz = ADoc.variable(QStringLiteral("FLZMK"));
  if (!flz.isEmpty()) {
    QPen thin(Qt::black);
    // Width 0 is a cosmetic pen, one device pixel at any resolution.
    thin.setWidth(0);
    APainter.setPen(thin);
    const double x1 = page.left() + cmToDevice(1.0, dx), x2 = page.left() + cmToDevice(1.3, dx);
    // The fold marks run from 1.0 to 1.3 cm from the left edge, at the FLZMK heights in cm; "9,9"
    // gives 9.9 and the default 21.0.
    for (double y : {decimalField(flz, 0, 10.5), decimalField(flz, 1, 21.0)}) {
      const double yy = page.top() + cmToDevice(y, dy);
      APainter.drawLine(QPointF(x1, yy), QPointF(x2, yy));
    }
    // The punch mark at 14.85 cm is always drawn with FLZMK, a little further left, whatever the
    // fields say.
    const double py = page.top() + cmToDevice(14.85, dy);
    APainter.drawLine(QPointF(page.left() + cmToDevice(0.8, dx), py), QPointF(page.left() + cmToDevice(1.1, dx), py));
  }
  if (APage.target == wp::PaintTarget::Screen) {
    const QString adf = ADoc.variable(QStringLiteral("ADF"));
    // The address window is drawn only on the first page: an 8.5 × 4.5 cm rectangle at the ADF
    // offsets, defaulting to 2.0 and 4.5 cm.
    if (!adf.isEmpty() && APage.index == 0) {
      QPen yellow(Qt::yellow);
      yellow.setWidth(0);
      APainter.setPen(yellow);
      APainter.setBrush(Qt::NoBrush);
      APainter.drawRect(QRectF(page.left() + cmToDevice(decimalField(adf, 0, 2.0), dx),
                               page.top() + cmToDevice(decimalField(adf, 1, 4.5), dy), cmToDevice(8.5, dx),
                               cmToDevice(4.5, dy)));
    }
    const QString vorschrift = ADoc.variable(QStringLiteral("Vorschrift"));
    if (!vorschrift.isEmpty()) {
      QFont font(QStringLiteral("Liberation Sans"));
      // 0.3 cm is 170 twips, which is 11 pixels at 96 dpi; the size is never below 1.
      font.setPixelSize(qMax(1, qRound(cmToDevice(0.3, dy))));
      APainter.setFont(font);
      APainter.setPen(Qt::darkGreen);
      // The text's baseline sits 0.5 cm above the page bottom and 0.2 cm in from the left edge.
      APainter.drawText(QPointF(page.left() + cmToDevice(0.2, dx), page.bottom() - cmToDevice(0.5, dy)), vorschrift);
    }
  }
  APainter.restore();
}
