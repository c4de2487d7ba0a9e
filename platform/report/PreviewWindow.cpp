/*
 * Builds the print-preview dialog around a PreviewWidget, with a top bar of buttons and a page
 * spin box above it and a status bar below. The navigation buttons and the 1-based spin box move
 * the widget's current page. The widget's pagesChanged and currentPageChanged signals update the
 * spin box, the page count and the output buttons, with the spin box's signals blocked so it does
 * not echo back. In an editable window, clicks on objects change the report in place. print and
 * savePdf first ask the optional output guard, then pass the whole report to printWithDialog or
 * exportPdf.
 */
#include "platform/report/PreviewWindow.h"

#include <QAction>
#include <QFileInfo>
#include <QKeySequence>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/report/EditTextDialog.h"
#include "platform/report/Prepared.h"
#include "platform/report/PreviewWidget.h"
#include "platform/sys/Shell.h"
#include "platform/ui/Prompt.h"

namespace report {

namespace {

QPushButton* barButton(const QString& text, const QString& name, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAutoDefault(false);  // Enter must not close the window
  // Focus by Tab only, so clicking a button leaves keyboard focus where it was.
  b->setFocusPolicy(Qt::TabFocus);
  return b;
}

QToolButton* navButton(QStyle::StandardPixmap icon, const QString& name, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setAutoRaise(true);
  return b;
}

}  // namespace

PreviewWindow::PreviewWindow(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PreviewWindow"));
  setWindowTitle(QStringLiteral("Druckvorschau"));
  // A top-level window with minimise, maximise and close buttons instead of a plain dialog frame.
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setWindowState(Qt::WindowMaximized);
  setSizeGripEnabled(false);

  auto* top = new QWidget(this);
  top->setObjectName(QStringLiteral("pnTop"));
  btClose = barButton(QStringLiteral(" Schließen"), QStringLiteral("btClose"),
                      QStringLiteral("Fenster schließen [ESC]"), top);
  btPrint = barButton(QStringLiteral("Drucken"), QStringLiteral("btPrint"), QStringLiteral("Formular drucken"), top);
  btPdf = barButton(QStringLiteral("PDF"), QStringLiteral("btPdf"), QStringLiteral("Formular als PDF-Datei speichern"),
                    top);
  btTextEdit =
      barButton(QStringLiteral("Texte bearbeiten"), QStringLiteral("btTextEdit"),
                QStringLiteral("Formular-Texte bearbeiten\r\n\r\nWenn dieser Schalter eingedrückt ist, \r\nkönnen "
                               "Sie Texte direkt in der Druckvorschau anklicken und ändern.\r\n\r\nDiese "
                               "Änderung gilt nur für den nachfolgenden Druck\r\nund wird nicht gespeichert."),
                top);
  btTextEdit->setCheckable(true);
  // Stays hidden until setEditable(true).
  btTextEdit->setVisible(false);
  btFirst = navButton(QStyle::SP_MediaSkipBackward, QStringLiteral("btFirst"), QStringLiteral("Erste Seite"), top);
  btPrior = navButton(QStyle::SP_MediaSeekBackward, QStringLiteral("btPrior"), QStringLiteral("Vorige Seite"), top);
  sePage = new QSpinBox(top);
  sePage->setObjectName(QStringLiteral("sePage"));
  sePage->setToolTip(QStringLiteral("Seite"));
  lbPages = new QLabel(top);
  lbPages->setObjectName(QStringLiteral("lbPages"));
  btNext = navButton(QStyle::SP_MediaSeekForward, QStringLiteral("btNext"), QStringLiteral("Nächste Seite"), top);
  btLast = navButton(QStyle::SP_MediaSkipForward, QStringLiteral("btLast"), QStringLiteral("Letzte Seite"), top);
  // Captions that name the command: a bare "100 %" reads as the zoom in force whatever it is.
  btZoom100 = barButton(QStringLiteral("Zoom 100%"), QStringLiteral("btZoom100"), QStringLiteral("Zoom 100%"), top);
  btZoomWidth = barButton(QStringLiteral("Zoom Seitenbreite"), QStringLiteral("btZoomWidth"),
                          QStringLiteral("Zoom Seitenbreite"), top);
  btZoomPage = barButton(QStringLiteral("Zoom ganze Seite"), QStringLiteral("btZoomPage"),
                         QStringLiteral("Zoom ganze Seite"), top);

  auto* bar = new QHBoxLayout(top);
  bar->setContentsMargins(6, 4, 6, 4);
  for (QWidget* w : {static_cast<QWidget*>(btClose), static_cast<QWidget*>(btPrint), static_cast<QWidget*>(btPdf),
                     static_cast<QWidget*>(btTextEdit)})
    bar->addWidget(w);
  bar->addSpacing(24);
  for (QWidget* w : {static_cast<QWidget*>(btFirst), static_cast<QWidget*>(btPrior), static_cast<QWidget*>(sePage),
                     static_cast<QWidget*>(lbPages), static_cast<QWidget*>(btNext), static_cast<QWidget*>(btLast)})
    bar->addWidget(w);
  // The stretch pushes the zoom buttons to the right edge.
  bar->addStretch(1);
  for (QWidget* w : {btZoom100, btZoomWidth, btZoomPage}) bar->addWidget(w);

  preview_ = new PreviewWidget(this);
  sbStatus = new QStatusBar(this);
  sbStatus->setObjectName(QStringLiteral("sbStatus"));
  sbStatus->setSizeGripEnabled(false);
  lbStatus = new QLabel(sbStatus);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  sbStatus->addWidget(lbStatus, 1);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(top);
  // The stretch factor gives the preview all spare height.
  layout->addWidget(preview_, 1);
  layout->addWidget(sbStatus);

  // Printing and the PDF by keys too, named in their buttons' hints.
  for (const auto& [knopf, taste] : {std::pair{btPrint, QKeySequence(QKeySequence::Print)},
                                     std::pair{btPdf, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P)}}) {
    // The action belongs to the window, so its shortcut works whichever child has focus.
    auto* aktion = new QAction(this);
    aktion->setShortcut(taste);
    connect(aktion, &QAction::triggered, knopf, [knopf = knopf] {
      // Clicking only a visible, enabled button makes a disabled button, for example without
      // pages, also block its key.
      if (knopf->isVisible() && knopf->isEnabled()) knopf->click();
    });
    addAction(aktion);
    // Adds the key in the platform's notation to the tooltip, for example "PDF-Datei speichern
    // [Ctrl+Shift+P]".
    knopf->setToolTip(knopf->toolTip() + QStringLiteral(" [") + taste.toString(QKeySequence::NativeText) + QLatin1Char(']'));
  }
  // Close rejects the dialog, as Esc does in a QDialog.
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btPrint, &QPushButton::clicked, this, [this] { print(); });
  connect(btPdf, &QPushButton::clicked, this, [this] { savePdf(); });
  connect(btFirst, &QToolButton::clicked, this, [this] { preview_->setCurrentPage(0); });
  // Going back from the first page or forward from the last asks for an index out of range, which
  // setCurrentPage ignores.
  connect(btPrior, &QToolButton::clicked, this, [this] { preview_->setCurrentPage(preview_->currentPage() - 1); });
  connect(btNext, &QToolButton::clicked, this, [this] { preview_->setCurrentPage(preview_->currentPage() + 1); });
  connect(btLast, &QToolButton::clicked, this, [this] { preview_->setCurrentPage(preview_->pageCount() - 1); });
  // The spin box counts from 1 and the widget from 0.
  connect(sePage, &QSpinBox::valueChanged, this, [this](int page) { preview_->setCurrentPage(page - 1); });
  connect(btZoom100, &QPushButton::clicked, this, [this] { preview_->setZoom(1.0); });
  connect(btZoomWidth, &QPushButton::clicked, this,
          [this] { preview_->setZoomMode(PreviewWidget::ZoomMode::PageWidth); });
  connect(btZoomPage, &QPushButton::clicked, this,
          [this] { preview_->setZoomMode(PreviewWidget::ZoomMode::WholePage); });
  connect(btTextEdit, &QPushButton::toggled, this, &PreviewWindow::textEditToggled);
  connect(preview_, &PreviewWidget::objectClicked, this, &PreviewWindow::objectClicked);
  connect(preview_, &PreviewWidget::pagesChanged, this, &PreviewWindow::pagesChanged);
  connect(preview_, &PreviewWidget::currentPageChanged, this, &PreviewWindow::currentPageChanged);
  // Sets the initial state without a report: a 0..0 range, "von 0" and print and PDF disabled.
  pagesChanged();
}

void PreviewWindow::setReport(PreparedReport* report) {
  preview_->setReport(report);
  // Scrolls to the top of the first page even when refresh already made it current.
  preview_->setCurrentPage(0);
}

PreparedReport* PreviewWindow::report() const { return preview_->report(); }

void PreviewWindow::setStatusText(const QString& text) { lbStatus->setText(text); }
QString PreviewWindow::statusText() const { return lbStatus->text(); }

void PreviewWindow::pagesChanged() {
  const int count = preview_->pageCount();
  preview_->setActiveFrameColor(count == 1 ? QColor(0, 0, 128) : QColor(Qt::red));
  // setRange can clamp the value and emit valueChanged, which would otherwise move the preview.
  const QSignalBlocker block(sePage);
  // Range 1..count, or 0..0 when there are no pages.
  sePage->setRange(count > 0 ? 1 : 0, count);
  lbPages->setText(QStringLiteral("von %1").arg(count));
  btPrint->setEnabled(count > 0);
  btPdf->setEnabled(count > 0);
}

void PreviewWindow::currentPageChanged(int page) {
  // Without the blocker, a page change caused by scrolling would come back through valueChanged
  // into setCurrentPage and snap the view to that page's top.
  const QSignalBlocker block(sePage);
  sePage->setValue(page + 1);
}

void PreviewWindow::setEditable(bool editable) {
  editable_ = editable;
  btTextEdit->setVisible(editable);
  // Hiding the button also releases it, so text editing by plain click ends.
  if (!editable) btTextEdit->setChecked(false);
}

void PreviewWindow::textEditToggled(bool down) {
  // Only pressing the button shows the notice; objectClicked reads the mode from isChecked.
  if (!down) return;
  ui::TaskDialog d;
  d.title = QStringLiteral("Druckvorschau");
  d.instruction = QStringLiteral("Ausdruck anpassen");
  d.content = QStringLiteral(
      "<b>Der Bearbeitungsmodus wurde aktiviert.</b><br><br>Sie können jetzt kleine Änderungen am "
      "Ausdruckergebnis vornehmen, indem Sie direkt in der Druckvorschau Texte anklicken und ändern.<br><br>Diese "
      "Änderung gilt nur für den nachfolgenden Druck und wird nicht dauerhaft gespeichert.");
  ui::taskDialog(d);
}

void PreviewWindow::objectClicked(int page, int object, Qt::KeyboardModifiers modifiers) {
  PreparedReport* r = report();
  // A window that is not editable ignores clicks on objects.
  if (!editable_ || !r) return;
  const PreparedObject& o = r->page(page).objects[object];
  if (o.kind == ObjectKind::CheckBox) {
    // In an editable window a check box toggles on any click, whether or not the edit button is
    // down.
    r->toggleChecked(page, object);
  } else if (o.kind == ObjectKind::Text && (btTextEdit->isChecked() || modifiers == Qt::ControlModifier)) {
    // Reached with the edit button down, or with Ctrl as the only modifier; Ctrl+Shift does not
    // qualify.
    QString text = o.text();
    // Cancelling leaves the report unchanged and skips the repaint.
    if (!EditTextDialog::edit(o.name, text, this)) return;
    // Replaces the styled runs with plain text and drops the page marks, so later renumbering
    // leaves it alone.
    r->setText(page, object, text);
  } else {
    return;
  }
  preview_->canvas()->update();
}

bool PreviewWindow::print() {
  if (!report()) return false;
  // The guard can refuse; then nothing is printed.
  if (outputGuard_ && !outputGuard_()) return false;
  // The job is named by what it prints ("Klassenliste 3a"): its title, or the name its PDF would get.
  QString job = options_.pdfInfo.title;
  // Example: the file name "Bericht.pdf" names the job "Bericht".
  if (job.isEmpty()) job = QFileInfo(options_.pdfFileName).completeBaseName();
  if (job.isEmpty()) job = windowTitle().trimmed();
  const bool printed = printWithDialog(*report(), job, this);
  // Closes only after a successful print and only when closeAfterPrint is set.
  if (printed && options_.closeAfterPrint) accept();
  return printed;
}

bool PreviewWindow::savePdf() {
  if (!report()) return false;
  if (outputGuard_ && !outputGuard_()) return false;
  ui::FileDialog dialog;
  dialog.title = QStringLiteral("PDF-Datei speichern");
  dialog.fileName = options_.pdfFileName;
  dialog.filter = QStringLiteral("PDF-Dateien (*.pdf);;Alle Dateien (*)");
  dialog.defaultSuffix = QStringLiteral("pdf");
  const QString fileName = ui::prompter().saveFileName(dialog);
  // An empty name means the save dialog was cancelled.
  if (fileName.isEmpty()) return false;
  ui::prompter().setBusyCursor(true);
  QString error;
  const bool saved = exportPdf(*report(), fileName, options_.pdfInfo, &error);
  ui::prompter().setBusyCursor(false);
  if (!saved) {
    // Shows the error text exportPdf filled in.
    ui::showWarning(error);
    return false;
  }
  if (options_.openPdf) {
    ui::prompter().setBusyCursor(true);
    const int opened = sys::openDocumentChecked(fileName);
    ui::prompter().setBusyCursor(false);
    // A non-zero result means the file was written but could not be opened, so the warning says
    // both.
    if (opened != 0)
      ui::showWarning(QStringLiteral("Die PDF-Datei wurde gespeichert.\n\n") + sys::desktopOpenFailureText(fileName, opened));
  }
  // Returns true because the file was saved, even when opening it failed.
  return true;
}

}  // namespace report
