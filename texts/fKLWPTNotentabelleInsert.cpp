/*
 * Builds the grade part of a report-card form at a document caret. The first tab collects sizes,
 * borders and shading, and the second holds a grid of subject names with their short codes.
 * execute puts example subjects into the first grid rows and runs the dialog; pressing "Einfügen"
 * calls BuildTable before the dialog closes. BuildTable inserts one table whose odd rows hold
 * subjects and whose even rows are spacers, and FillCell formats and fills each cell from the grid
 * row that belongs to it. FCursor carries the caret from execute through the build and back to the
 * caller.
 */
#include "texts/fKLWPTNotentabelleInsert.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextTable>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"

namespace {

// Spin box for a length in centimetres: two decimals, steps of 0.1, from 0 to 100.
QDoubleSpinBox* laenge(double wert, const QString& name, QWidget* parent) {
  auto* e = new QDoubleSpinBox(parent);
  e->setObjectName(name);
  e->setDecimals(2);
  e->setSingleStep(0.1);
  e->setRange(0, 100);
  e->setValue(wert);
  return e;
}

QCheckBox* schalter(const QString& text, const QString& name, QWidget* parent) {
  auto* c = new QCheckBox(text, parent);
  c->setObjectName(name);
  return c;
}

// Columns of the data grid: cNr stays hidden, cMitte is the empty gap between the two subject
// pairs, and cAnzahl is the column count, 6.
enum { cNr, cFach1, cKZ1, cMitte, cFach2, cKZ2, cAnzahl };

}  // namespace

TfrmKLWPTNotentabelleInsert::TfrmKLWPTNotentabelleInsert(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPTNotentabelleInsert"));
  setWindowTitle(QStringLiteral("Hilfsmittel - Tabelle mit Zensurenfeldern erstellen"));
  auto* lay = new QVBoxLayout(this);
  auto* seiten = new QTabWidget(this);
  lay->addWidget(seiten);

  auto* p1 = new QWidget(seiten);
  auto* form = new QFormLayout(p1);
  form->addRow(new QLabel(QStringLiteral("<b>Tabelle mit Zensurenfeldern einfügen</b>"), p1));
  eAnzahlSpalten = new QSpinBox(p1);
  eAnzahlSpalten->setObjectName(QStringLiteral("eAnzahlSpalten"));
  eAnzahlSpalten->setRange(1, 2);
  eAnzahlSpalten->setValue(2);
  eAnzahlFaecher = new QSpinBox(p1);
  eAnzahlFaecher->setObjectName(QStringLiteral("eAnzahlFaecher"));
  eAnzahlFaecher->setRange(1, 50);
  eAnzahlFaecher->setValue(10);
  eWidthFach = laenge(4.5, QStringLiteral("eWidthFach"), p1);
  eWidthNoten = laenge(3.5, QStringLiteral("eWidthNoten"), p1);
  eWidthMittelabstand = laenge(1.0, QStringLiteral("eWidthMittelabstand"), p1);
  eHeightZeile = laenge(0.6, QStringLiteral("eHeightZeile"), p1);
  eHeightAbstand = laenge(0.2, QStringLiteral("eHeightAbstand"), p1);
  eShadingNotenfelder = new QSpinBox(p1);
  eShadingNotenfelder->setObjectName(QStringLiteral("eShadingNotenfelder"));
  eShadingNotenfelder->setRange(1, 50);
  eShadingNotenfelder->setValue(20);
  eRahmenNoten = schalter(QStringLiteral(" Notenfelder mit Rahmen"), QStringLiteral("eRahmenNoten"), p1);
  eRahmenFach = schalter(QStringLiteral(" Fächer und Noten mit Rahmen unten"), QStringLiteral("eRahmenFach"), p1);
  eFachFillTab = schalter(QStringLiteral(" Fächernamen mit Tab-Zeichen auffüllen"), QStringLiteral("eFachFillTab"), p1);
  form->addRow(QStringLiteral("Spalten"), eAnzahlSpalten);
  form->addRow(QStringLiteral("Anzahl Zeilen"), eAnzahlFaecher);
  form->addRow(QStringLiteral("Breite Fächerspalten (cm)"), eWidthFach);
  form->addRow(QStringLiteral("Breite Notenspalten (cm)"), eWidthNoten);
  form->addRow(QStringLiteral("Mittelabstand (cm)"), eWidthMittelabstand);
  form->addRow(QStringLiteral("Zeilenhöhe (cm)"), eHeightZeile);
  form->addRow(QStringLiteral("Zeilenabstand (cm)"), eHeightAbstand);
  form->addRow(QStringLiteral("Hintergrund Notenfelder\n(Schattierung in %)"), eShadingNotenfelder);
  form->addRow(eRahmenNoten);
  form->addRow(eRahmenFach);
  form->addRow(eFachFillTab);
  seiten->addTab(p1, QStringLiteral("1. Tabelleneigenschaften"));

  auto* p2 = new QWidget(seiten);
  auto* l2 = new QVBoxLayout(p2);
  auto* hilfe = new QLabel(QStringLiteral("Tragen Sie in der Spalte \"Fachname\" die Bezeichnung des Fachs ein und in der Spalte "
                                          "\"Notenfeld\" das Fächerkürzel    (z.B. Deutsch - DE,  Mathematik - MA, Englisch - EN...)"),
                           p2);
  hilfe->setWordWrap(true);
  l2->addWidget(hilfe);
  sgDaten = new QTableWidget(p2);
  sgDaten->setObjectName(QStringLiteral("sgDaten"));
  sgDaten->setColumnCount(cAnzahl);
  sgDaten->setHorizontalHeaderLabels({QStringLiteral("Nr"), QStringLiteral("Fachname"), QStringLiteral("Notenfeld"), QString(),
                                      QStringLiteral("Fachname"), QStringLiteral("Notenfeld")});
  sgDaten->verticalHeader()->setVisible(false);
  sgDaten->setColumnHidden(cNr, true);
  l2->addWidget(sgDaten, 1);
  seiten->addTab(p2, QStringLiteral("2. Daten"));

  auto* knoepfe = new QDialogButtonBox(this);
  auto* einfuegen = knoepfe->addButton(QStringLiteral("Einfügen"), QDialogButtonBox::AcceptRole);
  einfuegen->setObjectName(QStringLiteral("btnExecute"));
  einfuegen->setDefault(true);
  knoepfe->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btnAbbrechen"));
  lay->addWidget(knoepfe);
  // The table is built while the dialog is still open, so the document already holds it when
  // execute sees Accepted.
  connect(knoepfe, &QDialogButtonBox::accepted, this, [this] {
    BuildTable();
    accept();
  });
  connect(knoepfe, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Both counts reshape the grid at once; the call below gives it its rows before the first show.
  connect(eAnzahlSpalten, &QSpinBox::valueChanged, this, &TfrmKLWPTNotentabelleInsert::LayoutGrid);
  connect(eAnzahlFaecher, &QSpinBox::valueChanged, this, &TfrmKLWPTNotentabelleInsert::LayoutGrid);
  LayoutGrid();
}

void TfrmKLWPTNotentabelleInsert::LayoutGrid() {
  const bool zwei = eAnzahlSpalten->value() > 1;
  // Only the two-pair layout has a middle gap, so its width is editable only then.
  eWidthMittelabstand->setEnabled(zwei);
  sgDaten->setRowCount(eAnzahlFaecher->value());  // the header row is the table's own
  for (int c : {cFach1, cFach2}) sgDaten->setColumnWidth(c, 150);
  for (int c : {cKZ1, cKZ2}) sgDaten->setColumnWidth(c, 85);
  sgDaten->horizontalHeader()->setSectionResizeMode(cMitte, QHeaderView::Stretch);
  // The second pair's columns are hidden, not removed, so their text comes back when two pairs are
  // chosen again.
  sgDaten->setColumnHidden(cFach2, !zwei);
  sgDaten->setColumnHidden(cKZ2, !zwei);
  // Only missing items are created, so text already typed survives a change of the row count;
  // middle cells become read-only, and code cells are centred on the button colour.
  for (int r = 0; r < sgDaten->rowCount(); ++r) {
    if (!sgDaten->item(r, cMitte)) {
      auto* mitte = new QTableWidgetItem;
      mitte->setFlags(Qt::ItemIsEnabled);
      sgDaten->setItem(r, cMitte, mitte);
    }
    for (int c : {cKZ1, cKZ2})
      if (!sgDaten->item(r, c)) {
        auto* kz = new QTableWidgetItem;
        kz->setTextAlignment(Qt::AlignCenter);
        kz->setBackground(palette().button());
        sgDaten->setItem(r, c, kz);
      }
  }
}

bool TfrmKLWPTNotentabelleInsert::execute(wp::Document& ADoc, QTextCursor& ACursor) {
  FWPT = &ADoc;
  // The caret is kept as a copy; the caller's cursor is updated only on accept, after BuildTable
  // has moved the copy behind the table.
  FCursor = ACursor;
  LayoutGrid();
  // The examples overwrite the first three rows on each call, and the third example fills only the
  // first pair; with one subject row only the first example is written.
  const QList<QStringList> beispiel = {{"Deutsch", "DE", "Chemie", "CH"}, {"Religion", "RE", "Physik", "PH"}, {"Mathematik", "MA"}};
  for (int r = 0; r < beispiel.size() && r < sgDaten->rowCount(); ++r)
    for (int i = 0; i < beispiel[r].size(); ++i) {
      // Maps the position in an example row to its grid column: 0 and 1 to the first pair, 2 and 3
      // to the second.
      const int c = std::array{cFach1, cKZ1, cFach2, cKZ2}[i];
      if (!sgDaten->item(r, c)) sgDaten->setItem(r, c, new QTableWidgetItem);
      sgDaten->item(r, c)->setText(beispiel[r][i]);
    }
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  if (ok) ACursor = FCursor;
  return ok;
}

// Cell text without surrounding blanks; an empty string for a cell that has no item.
QString TfrmKLWPTNotentabelleInsert::zelle(int ARow, int ACol) const {
  const QTableWidgetItem* i = sgDaten->item(ARow, ACol);
  return i ? i->text().trimmed() : QString();
}

QTextTable* TfrmKLWPTNotentabelleInsert::BuildTable() {
  if (!FWPT) return nullptr;
  FSpaltenbreiteFach = float(eWidthFach->value());
  FSpaltenbreiteNote = float(eWidthNoten->value());
  FSpaltenbreiteMitte = float(eWidthMittelabstand->value());
  FZeilenhoehe = float(eHeightZeile->value());
  FZeilenhoeheAbstand = float(eHeightAbstand->value());
  const bool zwei = eAnzahlSpalten->value() > 1;
  // Column widths go to insertTable in millimetres, centimetres times ten: with the defaults one
  // pair gives {45, 35}, two pairs {45, 35, 10, 45, 35}.
  QList<double> breiten = {FSpaltenbreiteFach * 10.0, FSpaltenbreiteNote * 10.0};
  if (zwei) breiten << FSpaltenbreiteMitte * 10.0 << FSpaltenbreiteFach * 10.0 << FSpaltenbreiteNote * 10.0;
  // Total width in centimetres, e.g. 2×4.5 + 2×3.5 + 1.0 = 17 cm with the defaults, set below as a
  // fixed width in points: 17 / 2.54 × 72 ≈ 481.9 pt.
  FTableWidth = zwei ? 2 * FSpaltenbreiteFach + 2 * FSpaltenbreiteNote + FSpaltenbreiteMitte : FSpaltenbreiteFach + FSpaltenbreiteNote;
  iRowFach = 0;
  // Each subject gets a row, and a spacer row follows every subject but the last: 10 subjects give
  // 19 rows.
  const int zeilen = 2 * eAnzahlFaecher->value() - 1;
  // A cursor that is unset or belongs to another document is replaced by one at the start of the
  // body.
  if (FCursor.isNull() || FCursor.document() != FWPT->body()) FCursor = QTextCursor(FWPT->body());
  // One edit block: the text is laid out once, not after every cell (and undone in one step).
  QTextCursor block(FWPT->body());
  block.beginEditBlock();
  QTextTable* table = FWPT->insertTable(FCursor, zeilen, breiten);
  QTextTableFormat tf = table->format();
  tf.setWidth(QTextLength(QTextLength::FixedLength, FTableWidth / 2.54 * 72.0));
  tf.setProperty(QTextFormat::UserProperty + 1, QStringLiteral("TBL"));
  table->setFormat(tf);
  // Rows and columns are passed from 1, as FillCell expects.
  for (int r = 1; r <= zeilen; ++r)
    for (int c = 1; c <= table->columns(); ++c) FillCell(table, r, c);
  block.endEditBlock();
  // lastCursorPosition lies in the last cell; one character further is the position after the
  // table, where the caller's caret ends up.
  FCursor = table->lastCursorPosition();
  FCursor.movePosition(QTextCursor::NextCharacter);
  FWPT->reformat();
  return table;
}

void TfrmKLWPTNotentabelleInsert::FillCell(QTextTable* ATable, int ARow, int ACol) {
  // ARow and ACol count from 1; columns 1 and 4 are subject cells, 2 and 5 grade cells, 3 the gap.
  QTextTableCell cell = ATable->cellAt(ARow - 1, ACol - 1);
  const bool fach = ACol == 1 || ACol == 4, note = ACol == 2 || ACol == 5;
  QTextTableCellFormat cf = cell.format().toTableCellFormat();
  if (ACol != 3) cf.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  // Even rows are the spacers: they only get the spacing height, fixed, and no text.
  if (ARow % 2 == 0) {
    cell.setFormat(cf);
    wp::Document::setRowHeight(ATable, ARow - 1, FZeilenhoeheAbstand * 10.0, true);
    return;
  }
  const int k = (ARow + 1) / 2;  // the subject's grid row, from 1
  if (ACol == 1) ++iRowFach;
  wp::Document::setRowHeight(ATable, ARow - 1, FZeilenhoehe * 10.0, true);
  const bool unten = eRahmenFach->isChecked();
  if (note) {
    const int grau = eShadingNotenfelder->value();
    // Shading is a grey share: 20 % gives the grey 0.8, 0.8, 0.8.
    if (grau > 0) cf.setBackground(QColor::fromRgbF(1 - grau / 100.0, 1 - grau / 100.0, 1 - grau / 100.0));
    // With bottom lines for subjects and grades, the grade cell gets only a bottom line; a full
    // box is drawn only when grade frames are on and bottom lines are off.
    if (unten || eRahmenNoten->isChecked()) {
      cf.setBottomBorder(1);
      cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    }
    if (!unten && eRahmenNoten->isChecked()) {
      cf.setTopBorder(1);
      cf.setLeftBorder(1);
      cf.setRightBorder(1);
      cf.setTopBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      cf.setLeftBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      cf.setRightBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    }
  } else if (fach && unten) {
    cf.setBottomBorder(1);
    cf.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
  }
  cell.setFormat(cf);
  if (!fach && !note) return;

  QTextCursor c = cell.firstCursorPosition();
  QTextBlockFormat bf;
  bf.setAlignment(fach ? Qt::AlignLeft : Qt::AlignHCenter);
  if (fach && eFachFillTab->isChecked())
    bf.setTabPositions({QTextOption::Tab(FSpaltenbreiteFach / 2.54 * 72.0, QTextOption::RightTab)});
  c.mergeBlockFormat(bf);  // keeps the line height that makes the row exact
  // The fonts fall back to Arial, and to 9 pt for subjects or 12 pt for grades, when family or
  // size is unset.
  const QFont& font = fach ? FFontFach : FFontNoten;
  QTextCharFormat zf;
  zf.setFontFamilies({font.family().isEmpty() ? QStringLiteral("Arial") : font.family()});
  zf.setFontPointSize(font.pointSizeF() > 0 ? font.pointSizeF() : (fach ? 9 : 12));
  zf.setFontWeight(font.bold() ? QFont::Bold : QFont::Normal);
  zf.setFontItalic(font.italic());
  zf.setFontUnderline(font.underline());
  c.setCharFormat(zf);
  // Columns 1 and 2 read the first grid pair, columns 4 and 5 the second.
  const int spalte = ACol == 1 || ACol == 2 ? 0 : 1;
  const QString name = zelle(k - 1, spalte == 0 ? cFach1 : cFach2);
  const QString kz = zelle(k - 1, spalte == 0 ? cKZ1 : cKZ2);
  if (fach) {
    // A cell without a subject is typed into: its mark stands in the cell's own font, so that the
    // typed name takes it (not the raised mark's).
    QTextCharFormat hoch = zf;
    if (!name.isEmpty()) {
      c.insertText(eFachFillTab->isChecked() ? name + QLatin1Char('\t') : name, zf);
      hoch.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
      c.insertText(QStringLiteral(" "), hoch);
    }
    c.setCharFormat(hoch);
    // The bookmark is named after the code, e.g. "A_DE", and sits behind the name and the raised
    // blank.
    FWPT->insertBookmark(c, QStringLiteral("A_") + kz);
  } else {
    c.insertText(QStringLiteral(" "), zf);
    if (!kz.isEmpty()) {
      // The edit field is named after the code, e.g. "Note_DE@zeugnis", between two blanks;
      // without a code the cell holds one blank only.
      FWPT->insertField(c, wp::FieldKind::Edit, QStringLiteral("Note_") + kz + QStringLiteral("@zeugnis"), QString());
      c.insertText(QStringLiteral(" "), zf);
    }
  }
}
