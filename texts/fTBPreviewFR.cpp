/*
 * Builds the print preview of the text-module list. The constructor loads the "TBListe" report
 * template, routes every template field through ReportValue and puts the collection, area and
 * rating boxes into the preview's top bar. execute binds the store's query QY as the master row
 * source, fills the boxes and calls RequeryDB. RequeryDB writes the chosen filters back into the
 * shared store klTextbausteine, reopens QY, counts its rows and prepares the report. UpdateStatus
 * shows page and row counts after each requery and whenever the preview's pages change; done
 * closes QY again.
 */
#include "texts/fTBPreviewFR.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QStatusBar>

#include "core/KLPdfOptions.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/db/Values.h"
#include "platform/report/PreviewWidget.h"
#include "platform/report/RowSource.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"

namespace {
// First entry of the area box; index 0 means no area filter in RequeryDB.
const QString kAlle = QStringLiteral("<alle>");
}

TfrmTBPreviewFR::TfrmTBPreviewFR(QWidget* parent) : report::PreviewWindow(parent) {
  setObjectName(QStringLiteral("frmTBPreviewFR"));
  setMinimumSize(700, 300);
  // A failed load is only recorded here; execute shows the text and returns before any query is
  // opened.
  if (!FFormular.loadTemplate(sys::resourcePath(QStringLiteral("REPORTS"), QStringLiteral("TBListe"))))
    FTemplateError = FFormular.errorText();
  // The report resolves each text field through ReportValue, passing the current scope so row
  // fields read the current master row.
  FFormular.setTextValue([this](const QString& group, const QString& name, const report::Scope& scope) {
    return ReportValue(group, name, scope);
  });
  setOutputOptions(ProgPdfOptions(QStringLiteral("Textbausteine.pdf"), QStringLiteral("Textbausteinsammlung")));

  cbTBWertung = new QComboBox(this);
  cbTBWertung->setObjectName(QStringLiteral("cbTBWertung"));
  // Items 0 to 9, so an item's index equals its rating and RequeryDB and FillFilterLists can use
  // the index directly.
  for (int i = 0; i <= 9; ++i) cbTBWertung->addItem(QString::number(i));
  cbTBWertung->setToolTip(QStringLiteral("Auswahl Wertung"));
  cbBereich = new QComboBox(this);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  cbBereich->setMinimumContentsLength(12);
  cbSammlung = new QComboBox(this);
  cbSammlung->setObjectName(QStringLiteral("cbSammlung"));
  cbSammlung->setToolTip(QStringLiteral("Auswahl Bausteinsammlung (Nr)"));
  if (auto* bar = qobject_cast<QHBoxLayout*>(findChild<QWidget*>(QStringLiteral("pnTop"))->layout())) {
    // In front of the zoom buttons at the right edge.
    int at = bar->count() - 3;
    // at++ keeps the order label, collection, area, rating, then a 12-pixel gap before the zoom
    // buttons.
    bar->insertWidget(at++, new QLabel(QStringLiteral("Bausteinsammlung"), this));
    bar->insertWidget(at++, cbSammlung);
    bar->insertWidget(at++, cbBereich);
    bar->insertWidget(at++, cbTBWertung);
    bar->insertSpacing(at, 12);
  }
  lbStatus1 = new QLabel(this);
  lbStatus1->setObjectName(QStringLiteral("lbStatus1"));
  findChild<QStatusBar*>(QStringLiteral("sbStatus"))->addWidget(lbStatus1, 3);

  connect(cbSammlung, &QComboBox::activated, this, [this] {
    bool ok = false;
    const int n = cbSammlung->currentText().toInt(&ok);
    // A non-numeric entry falls back to collection 1; SetFachbereiche reloads that collection's
    // areas, so the boxes are refilled before the requery.
    klTextbausteine->ASammlungID = ok ? n : 1;
    klTextbausteine->SetFachbereiche();
    FillFilterLists();
    RequeryDB();
  });
  connect(cbBereich, &QComboBox::activated, this, &TfrmTBPreviewFR::RequeryDB);
  connect(cbTBWertung, &QComboBox::activated, this, &TfrmTBPreviewFR::RequeryDB);
  connect(preview(), &report::PreviewWidget::pagesChanged, this, &TfrmTBPreviewFR::UpdateStatus);
}

TfrmTBPreviewFR::~TfrmTBPreviewFR() {
  // The row source is detached before FTable is deleted, so the report is not left holding the
  // deleted table; FTable is null if execute never ran.
  FFormular.setRowSource(AMasterData, nullptr);
  delete FTable;
}

int TfrmTBPreviewFR::execute() {
  setWindowTitle(QStringLiteral("Textbausteinliste Druckvorschau"));
  cbBereich->setToolTip(QStringLiteral("Auswahl ") + klTextbausteine->Gruppenbezeichnung);
  if (!FTemplateError.isEmpty()) {
    ui::showMessage(FTemplateError);
    return 0;
  }
  FTable = new report::QueryRowSource(klTextbausteine->QY);
  FFormular.setRowSource(AMasterData, FTable);
  // The boxes are filled from the store first, because RequeryDB reads its filters back from the
  // boxes.
  FillFilterLists();
  RequeryDB();
  preview()->setFocus();
  ui::prompter().runModal(*this);
  return 0;
}

void TfrmTBPreviewFR::FillFilterLists() {
  TKLTextbausteine& s = *klTextbausteine;
  // The list follows the collection and the area the boxes show.
  cbSammlung->clear();
  cbSammlung->addItems(s.SammlungenAuswahl());
  cbSammlung->setCurrentIndex(s.AuswahlSammlung());
  cbBereich->clear();
  cbBereich->addItem(kAlle);
  cbBereich->addItems(s.Bereiche);
  const QString bereich = s.AuswahlBereich();
  // findText gives -1 for an area not in the list; RequeryDB then treats index -1 like index 0,
  // which means no area filter.
  cbBereich->setCurrentIndex(bereich.isEmpty() ? 0 : cbBereich->findText(bereich));
  // A stored rating outside 0..9 is clamped to the box's range, e.g. 12 becomes 9.
  cbTBWertung->setCurrentIndex(qBound(0, s.AWertung, 9));
}

void TfrmTBPreviewFR::RequeryDB() {
  TKLTextbausteine& s = *klTextbausteine;
  s.ABereich = cbBereich->currentIndex() <= 0 ? QString() : cbBereich->currentText();
  // qMax turns the -1 of an empty selection into rating 0.
  s.AWertung = qMax(0, cbTBWertung->currentIndex());
  s.SetListeSQL(false);
  RowCount = 0;
  if (s.QY.open())
    for (; !s.QY.eof(); s.QY.next()) ++RowCount;
  // With no rows, or a failed prepare, the prepared pages are cleared and the preview gets no
  // report.
  if (RowCount > 0 && FFormular.prepare()) {
    setReport(&FFormular.prepared());
  } else {
    FFormular.prepared().clear();
    setReport(nullptr);
  }
  UpdateStatus();
}

void TfrmTBPreviewFR::UpdateStatus() {
  const int pages = report() ? preview()->pageCount() : 0;
  setStatusText(QStringLiteral(" ") + CountText(pages, QStringLiteral(" Seite"), QStringLiteral(" Seiten")));
  lbStatus1->setText(QString::number(RowCount) + QStringLiteral(" Textbausteine"));
  // Deleting a page is offered only when more than one page exists, so the last page cannot be
  // removed.
  preview()->deletePageAction()->setEnabled(pages > 1);
}

void TfrmTBPreviewFR::done(int r) {
  // The store's query is closed whenever the window ends, whatever the result.
  klTextbausteine->QY.close();
  report::PreviewWindow::done(r);
}

std::optional<QString> TfrmTBPreviewFR::ReportValue(const QString& AGroup, const QString& AName,
                                                    const report::Scope& AScope) const {
  const TKLTextbausteine& s = *klTextbausteine;
  // Field names are matched case-insensitively; the group must match exactly.
  const QString name = AName.toLower();
  if (AGroup == QLatin1String("TB")) {
    const auto field = [&](const char* f) { return db::textOf(AScope.value(AMasterData, QLatin1String(f))); };
    if (name == QLatin1String("kz")) return field("KZ");
    if (name == QLatin1String("text")) {
      // A temporary module built from the row's fields, so the list shows each text the way the
      // picker shows it, through the same ListenText call.
      TKLTextbaustein tb;
      tb.Code = field("KZ");
      tb.Text = field("Text");
      tb.Format = field("Format");
      return TKLTextbausteine::ListenText(tb, QStringLiteral("[Textblock] "));
    }
    if (name == QLatin1String("bereich")) return field("Fachbereich");
    if (name == QLatin1String("abereich")) return s.ABereich;
    if (name == QLatin1String("wertung")) {
      const int w = field("Wertung").toInt();
      // Ratings of 0 or non-numeric values print as an empty cell; "3" stays "3".
      return w > 0 ? QString::number(w) : QString();
    }
    if (name == QLatin1String("datafile")) return QString();
    return std::nullopt;
  }
  // Any other non-empty group, and any unknown name, yields std::nullopt.
  if (!AGroup.isEmpty()) return std::nullopt;
  const QDate today = sys::today();
  if (name == QLatin1String("datum")) return today.toString(QStringLiteral("dd.MM.yyyy"));
  if (name == QLatin1String("jahr")) return today.toString(QStringLiteral("yyyy"));
  if (name == QLatin1String("monat")) return today.toString(QStringLiteral("MM"));
  if (name == QLatin1String("pname")) return KLProgName();
  // klProg may be null; the version is then empty.
  if (name == QLatin1String("pversion")) return klProg ? klProg->PVersion : QString();
  if (name == QLatin1String("tbgruppenbezeichnung")) return s.Gruppenbezeichnung;
  if (name == QLatin1String("tbbausteinsammlung")) return QString::number(s.ASammlungID);
  return std::nullopt;
}
