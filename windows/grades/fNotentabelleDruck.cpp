// What the report-card overview prints, previews and exports: the grids on paper, in a workbook and on
// the clipboard, the print buttons, and the preview page with its report variables and projector view.
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "windows/grades/fNotentabelle.h"
#include "platform/db/Query.h"
#include "platform/files/Workbook.h"
#include "platform/report/Output.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/TableReport.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchueler.h"
#include "texts/KLFormular.h"
#include "texts/KLFormularPrint.h"
#include "texts/KLReportVariablen.h"

namespace {

// The preview template, loaded again by each ShowVorschau; if it fails to load, the preview shows
// the cleared, empty prepared report.
const QString kVorschau = QStringLiteral(":/REPORTS/FR3_Vorschau.fr3");
// Data bands a preview template may have; the first one found runs over the print query.
const QStringList kDatenbaender{"Zeugnisse", "Schueler", "Fehlzeiten", "Dokument", "Zeugnisliste", "Notenliste",
                                "Faecherliste"};

}  // namespace

// ---- preview page

void TfrmNotentabelle::BuildVorschauSeite() {
  // The preview tab shows only an icon, with its name as the tooltip, and starts hidden; the
  // right-click menu built below carries its zoom, full-screen and print commands.
  tbsVorschau = new QWidget;
  tbsVorschau->setObjectName(QStringLiteral("tbsVorschau"));
  auto* l = new QVBoxLayout(tbsVorschau);
  l->setContentsMargins(0, 0, 0, 0);
  frxPreview1 = new report::PreviewWidget(tbsVorschau);
  frxPreview1->setObjectName(QStringLiteral("frxPreview1"));
  l->addWidget(frxPreview1);
  pgc->addTab(tbsVorschau, ui::icon(QStringLiteral("document-preview")), QString());
  pgc->setTabToolTip(pgc->indexOf(tbsVorschau), QStringLiteral("Vorschau"));
  pgc->setTabVisible(pgc->indexOf(tbsVorschau), false);

  pmnuVorschau = new QMenu(this);
  pmnuVorschau->setObjectName(QStringLiteral("pmnuVorschau"));
  pmnuBeamerVollbild = ui::newMenuItem(pmnuVorschau, QStringLiteral("Vollbildanzeige"), QStringLiteral("pmnuBeamerVollbild"));
  pmnuBeamerVollbild->setCheckable(true);
  pmnuVorschau->addSeparator();
  QAction* breite = ui::newMenuItem(pmnuVorschau, QStringLiteral("Zoom: Seitenbreite"), QStringLiteral("pmnuBeamerZoomFullWidth"));
  QAction* ganz = ui::newMenuItem(pmnuVorschau, QStringLiteral("Zoom: Ganze Seite"), QStringLiteral("pmnuBeamerZoomWholePage"));
  QAction* hundert = ui::newMenuItem(pmnuVorschau, QStringLiteral("Zoom: 100%"), QStringLiteral("pmnuBeamerZoom100"));
  pmnuVorschau->addSeparator();
  QAction* drucken = ui::newMenuItem(pmnuVorschau, QStringLiteral("Formular Drucken..."), QStringLiteral("pmnuBeamerPrint"));
  // The full-screen item is checkable, so its new check state is passed on: checked enters
  // full-screen, unchecked leaves it.
  connect(pmnuBeamerVollbild, &QAction::triggered, this, [this](bool AOn) { SetVollbild(AOn); });
  connect(breite, &QAction::triggered, this, [this] { SetVorschauZoom(vzSeitenbreite); });
  connect(ganz, &QAction::triggered, this, [this] { SetVorschauZoom(vzGanzeSeite); });
  connect(hundert, &QAction::triggered, this, [this] { SetVorschauZoom(vz100); });
  connect(drucken, &QAction::triggered, this, [this] { VorschauDrucken(); });
  // The right mouse button on a page opens the preview menu instead of the page menu.
  frxPreview1->canvas()->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frxPreview1->canvas(), &QWidget::customContextMenuRequested, this,
          [this](const QPoint& APos) { pmnuVorschau->popup(frxPreview1->canvas()->mapToGlobal(APos)); });

  // Text values of the report engine go through frxReport1GetValue as "group.name", for example
  // "Schueler.Name"; a name without a group is passed bare, and no current value is handed on.
  frxReport1.setTextValue([this](const QString& AGroup, const QString& AName, const report::Scope&) {
    return frxReport1GetValue(AGroup.isEmpty() ? AName : AGroup + QLatin1Char('.') + AName, QString());
  });
}

void TfrmNotentabelle::ShowVorschau() {
  // The widget is detached from the prepared pages before they are cleared, so it never paints
  // pages that are being thrown away.
  frxPreview1->setReport(nullptr);
  frxReport1.prepared().clear();
  // A template that fails to load still gets the empty prepared report attached again, so the
  // widget shows an empty preview rather than nothing.
  if (!frxReport1.loadTemplate(kVorschau)) {
    frxPreview1->setReport(&frxReport1.prepared());
    return;
  }
  db::Query& qy = dmData->QYPrint;
  // The shared print query is closed before a band is bound to it and before its SQL changes.
  qy.close();
  // Only the first name in kDatenbaender's order that the template has as a data band is bound;
  // each call makes a new row source over QYPrint, and a template with none of these bands gets no
  // source.
  for (const QString& band : kDatenbaender)
    if (frxReport1.dataBandNames().contains(band, Qt::CaseInsensitive)) {
      FVorschauZeilen = std::make_unique<report::QueryRowSource>(qy);
      frxReport1.bindBand(band, FVorschauZeilen.get());
      break;
    }
  // The selection's school year and half-year are set to those of the overview before the report
  // is prepared.
  AuswahlSJ = FSJ;
  AuswahlHJ = FHJ;
  qy.setSql(QStringLiteral("SELECT * FROM Notensammlung\r\nWHERE SID=:SID\r\nAND SJ=:SJ\r\nAND HJ=:HJ"));
  qy.setParam(QStringLiteral("SID"), FSchueler_ID);
  qy.setParam(QStringLiteral("SJ"), FSJ);
  qy.setParam(QStringLiteral("HJ"), FHJ);
  // No entries in the half-year: an empty preview, without a message.
  if (qy.open() && !qy.eof()) {
    ui::prompter().setBusyCursor(true);
    // The report is prepared only when the pupil has entries in the half-year; otherwise the
    // prepared pages stay cleared and pageCount() is 0, which VorschauDrucken checks.
    frxReport1.prepare();
    ui::prompter().setBusyCursor(false);
  }
  frxPreview1->setReport(&frxReport1.prepared());
  // The stored zoom is applied again because the widget has just received a new report.
  SetVorschauZoom(FVorschauZoom);
}

// Any value other than vz100 and vzSeitenbreite, vzGanzeSeite included, gives the whole-page zoom.
void TfrmNotentabelle::SetVorschauZoom(int AZoom) {
  FVorschauZoom = AZoom;
  if (AZoom == vz100) {
    frxPreview1->setZoomMode(report::PreviewWidget::ZoomMode::Factor);
    frxPreview1->setZoom(1.0);
  } else if (AZoom == vzSeitenbreite) {
    frxPreview1->setZoomMode(report::PreviewWidget::ZoomMode::PageWidth);
  } else {
    frxPreview1->setZoomMode(report::PreviewWidget::ZoomMode::WholePage);
  }
}

void TfrmNotentabelle::SetVollbild(bool AOn) {
  pmnuBeamerVollbild->setChecked(AOn);
  // Leaving full-screen closes the whole overview with accept(), so Execute reports it as closed
  // with "Schließen".
  if (!AOn) {
    FVollbild = false;
    accept();
    return;
  }
  ui::TaskDialog d;
  d.title = klProg->PName;
  d.icon = ui::Icon::Information;
  d.commonButtons = ui::btnOk;
  d.instruction = QStringLiteral("Vollbildanzeige");
  d.content = QStringLiteral(
      "Die Anzeige wechselt in den Vollbildmodus.<br><br>Durch Drücken der Tasten \"Bild-Auf\" und \"Bild-Ab\" "
      "wechseln Sie zum nächsten Schüler.<br><br>Mit ESC können Sie das Fenster verlassen.");
  ui::taskDialog(d);
  // The flag is set only after the hint dialog has been closed; the bottom panel is hidden and the
  // frameless window is shown maximized.
  FVollbild = true;
  pnUnten->hide();
  setWindowFlag(Qt::FramelessWindowHint, true);
  showMaximized();
}

bool TfrmNotentabelle::VorschauDrucken() {
  // There are no pages when the template failed to load or the half-year has no entries (see
  // ShowVorschau).
  if (frxReport1.prepared().pageCount() == 0) {
    // The preview stays empty for a half-year without entries: said as the print menu's forms say it.
    ui::showMessage(QStringLiteral("Für den Schüler sind in diesem Halbjahr noch keine Einträge in der "
                                   "Notensammlung vorhanden. Tragen Sie zunächst Zensuren oder "
                                   "Textbeurteilungen ein."));
    return false;
  }
  // The preview is disabled while the print dialog runs and enabled again afterwards, whatever the
  // result.
  frxPreview1->setEnabled(false);
  const bool ok = report::printWithDialog(frxReport1.prepared(), QStringLiteral("Zeugnisdaten"), this);
  frxPreview1->setEnabled(true);
  return ok;
}

std::optional<QString> TfrmNotentabelle::frxReport1GetValue(const QString& AVarName, const QString& AValue) {
  // The group is the part of the name before the first dot; a name without a dot has no group.
  const QString gruppe = AVarName.contains(QLatin1Char('.')) ? GetToken(AVarName, QLatin1Char('.'), 1) : QString();
  // The preview knows no subject rows and no documents: "Fach" is always empty, "Dokument" is no group.
  if (gruppe == QLatin1String("Fach")) return QString();
  if (gruppe == QLatin1String("Dokument")) return std::nullopt;
  // The pupil is the overview's, whatever row the print query stands on.
  const TKLReportZeile zeile = [this](const QString& AColumn) -> std::optional<QVariant> {
    if (AColumn.compare(QLatin1String("SID"), Qt::CaseInsensitive) == 0) return QVariant(FSchueler_ID);
    if (AColumn == QLatin1String("Schulform")) return QVariant(klSchueler->Schulform);
    const db::Query& qy = dmData->QYPrint;
    const int i = qy.isOpen() && !qy.eof() ? qy.fieldIndex(AColumn) : -1;
    if (i < 0) return std::nullopt;
    return qy.valueAt(i);
  };
  // Grades are given as text or not according to the grade collection's NotenAlsText switch.
  const TKLReportWert w =
      ReportVariablenWert(AVarName, AValue, zeile, TKLReportSchalter{klNotensammlung->NotenAlsText, false});
  // A value that could not be read prints empty; the preview goes on.
  if (!w.Fehler.isEmpty()) return QString();
  return w.Value;
}

// ---- export and clipboard

QList<QStringList> TfrmNotentabelle::ExportZeilen(const QTableWidget* AGrid) const {
  // Without the ID and the combined name (group page) or the numeric school year and half-year (pupil page).
  QList<QStringList> zeilen;
  QStringList kopf;
  // Both grids drop columns 0 and 1: on the group grid that is colSID and colSchueler, on the
  // pupil grid scolSJ and scolHJ.
  for (int c = 2; c < AGrid->columnCount(); ++c) kopf << Kopf(AGrid, c);
  zeilen << kopf;
  for (int r = 0; r < AGrid->rowCount(); ++r) {
    QStringList zeile;
    for (int c = 2; c < AGrid->columnCount(); ++c) {
      const QTableWidgetItem* item = AGrid->item(r, c);
      // A cell without an item gives an empty string, so every line keeps the header's column
      // count.
      zeile << (item ? item->text() : QString());
    }
    zeilen << zeile;
  }
  return zeilen;
}

bool TfrmNotentabelle::ExportXLS() {
  const QTableWidget* grid = AktivesGitter();
  // A hidden grid (the group page showing its "empty" label instead) exports nothing.
  if (!grid || grid->isHidden()) return false;
  const TKLSchueler& s = *klSchueler;
  // The group workbook is named by school year and half-year, for example FSJ 2023 and FHJ 2 give
  // "Zeugnisnoten 2023-2024-2.xlsx"; the pupil workbook takes the name of the loaded pupil.
  const QString name = grid == sgGruppe ? QStringLiteral("Zeugnisnoten %1-%2-%3.xlsx").arg(FSJ).arg(FSJ + 1).arg(FHJ)
                                        : QStringLiteral("Zeugnisnoten %1_%2.xlsx").arg(s.Name, s.Vorname);
  ui::FileDialog fd;
  fd.title = QStringLiteral("Tabelle speichern unter...");
  fd.filter = QStringLiteral("Excel-Tabelle (*.xlsx)");
  fd.defaultSuffix = QStringLiteral("xlsx");
  fd.directory = FExportOrdner;
  fd.fileName = CleanFileName(name, false);
  const QString datei = ui::prompter().saveFileName(fd);
  // Nothing is written when the dialog is cancelled or the chosen file is refused as an open data
  // file.
  if (datei.isEmpty() || RefuseOpenDataFile(datei)) return false;
  // The folder is remembered for the next export from this window.
  FExportOrdner = QFileInfo(datei).absolutePath();
  files::WorkbookSheet sheet;
  sheet.name = QStringLiteral("Zeugnisnoten");
  sheet.rows = ExportZeilen(grid);
  // The birth date sorts as a date and school year and half-year as numbers; grades stay as they read.
  const QStringList kopf = sheet.rows.value(0);
  if (const int c = int(kopf.indexOf(QStringLiteral("Geburtsdatum"))); c >= 0) sheet.dateColumns << c;
  for (const char* zahl : {"SJ", "HJ"})
    if (const int c = int(kopf.indexOf(QLatin1String(zahl))); c >= 0) sheet.numberColumns << c;
  // Widths run from column 2 as the sheet's columns do; a hidden column reports width 0 and gets
  // 80 px instead.
  for (int c = 2; c < grid->columnCount(); ++c)
    sheet.columnWidthsPx << (grid->isColumnHidden(c) ? 80 : grid->columnWidth(c));
  QString fehler;
  if (!files::writeWorkbook(datei, sheet, &fehler)) {
    ui::showWarning(QStringLiteral("Die Tabelle konnte nicht gespeichert werden.\n\n") + fehler);
    return false;
  }
  ui::prompter().beep();
  return true;
}

void TfrmNotentabelle::CopyToClipboard() {
  const QTableWidget* grid = AktivesGitter();
  if (!grid || grid->isHidden()) return;
  QStringList zeilen;
  for (const QStringList& zeile : ExportZeilen(grid)) zeilen << zeile.join(QLatin1Char('\t'));
  // Lines are joined with newlines, and the last one ends with a newline too.
  QApplication::clipboard()->setText(zeilen.join(QLatin1Char('\n')) + QLatin1Char('\n'));
  ui::prompter().beep();
}

// ---- printing

bool TfrmNotentabelle::PrintGitter() {
  const QTableWidget* grid = AktivesGitter();
  if (!grid || grid->isHidden()) return false;
  // The group page prints the name with the subject and average columns, the pupil page the half-year
  // texts with them.
  const int erste = grid == sgGruppe ? int(colErstesFach) : int(scolSchuljahr);
  QList<int> spalten;
  if (grid == sgGruppe) spalten << colSchueler;
  for (int c = erste; c < grid->columnCount(); ++c) spalten << c;
  report::TableSpec t;
  t.title = lbTitel->text();
  // The orientation counts all columns of the grid, including those not printed: more than 25
  // gives landscape.
  t.orientation = grid->columnCount() > 25 ? QPageLayout::Landscape : QPageLayout::Portrait;
  for (int c : spalten) {
    t.headers << Kopf(grid, c);
    t.columnWidthsPx << grid->columnWidth(c);
  }
  for (int r = 0; r < grid->rowCount(); ++r) {
    QList<report::TableCell> zeile;
    for (int c : spalten) {
      const QTableWidgetItem* item = grid->item(r, c);
      report::TableCell cell;
      if (item) {
        cell.text = item->text();
        cell.bold = item->font().bold();
        cell.align = Qt::Alignment(item->textAlignment()) & Qt::AlignHorizontal_Mask;
        // Only cells marked as a grade jump keep their background colour on paper.
        if (item->data(Qt::UserRole).toInt() == kmSprung) cell.fill = item->background().color();
      }
      zeile << cell;
    }
    t.rows << zeile;
  }
  // The table report is rebuilt on every print, so GitterDruck() gives the pages of the last
  // print.
  report::setTableReport(FGitterDruck, t);
  if (!FGitterDruck.prepare()) {
    ui::showWarning(FGitterDruck.errorText());
    return false;
  }
  return report::printWithDialog(FGitterDruck.prepared(), QStringLiteral("Zeugnisnoten"), this);
}

void TfrmNotentabelle::ZeileDaten(int& ASID, int& ASJ, int& AHJ) const {
  // All three stay -1 when there is no grid (preview page) or no current row.
  ASID = ASJ = AHJ = -1;
  const QTableWidget* grid = AktivesGitter();
  if (!grid || grid->currentRow() < 0) return;
  const int row = grid->currentRow();
  if (grid == sgGruppe) {
    // On the group page the pupil comes from the row and the half-year from the overview; on the
    // pupil page it is the other way round.
    ASID = Zahl(grid, row, colSID);
    ASJ = FSJ;
    AHJ = FHJ;
  } else {
    ASID = FSchueler_ID;
    ASJ = Zahl(grid, row, scolSJ);
    AHJ = Zahl(grid, row, scolHJ);
  }
}

void TfrmNotentabelle::btPrintZeugnisClick(bool ANotenblatt) {
  int sid = -1, sj = -1, hj = -1;
  ZeileDaten(sid, sj, hj);
  // Nothing is printed without a pupil, for example when the ID cell holds no number.
  if (sid < 0) return;
  if (ANotenblatt) {
    PrintNotensammlungSchueler(sj, hj, sid, QString(), QStringLiteral("FR3_NotenblattSchueler"));
  } else {
    // A pupil without a form name gets -1 as the form ID.
    const QString formular = GetSchuelerZeugnisformular(sid);
    const int id = formular.isEmpty() ? -1 : klFormularsammlung->GetIDFromName(formular);
    PrintZeugnis(sj, hj, sid, id);
  }
  // The print routines load the printed pupil; the pupil page's pupil stays the current one.
  if (FSchueler_ID >= 0) SchuelerLoad(FSchueler_ID);
}

void TfrmNotentabelle::pmnuPrintEinzelfachClick() {
  if (AktivesGitter() != sgGruppe) return;
  // The subject is the header of the current column; an empty header prints nothing.
  const QString fach = Kopf(sgGruppe, sgGruppe->currentColumn());
  if (fach.isEmpty()) return;
  PrintNotensammlungEinzelfach(FSJ, FHJ, QString(), fach, QStringLiteral("FR3_NotensammlungEinzelfachNoten"));
  if (FSchueler_ID >= 0) SchuelerLoad(FSchueler_ID);
}
