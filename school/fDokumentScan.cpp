/*
 * Scans pages, shows them one at a time, lets the user edit each page with undoable picture tools,
 * and stores all pages as one PDF or TIFF among a pupil's documents. After the scan window reports
 * success, the pages in ScanPages are shown starting from the first. ShowPage copies a page into
 * FViewImage. ApplyTool and Undo change FViewImage, and StorePage writes it back into ScanPages at
 * the current tab. SaveScan writes every page into a temporary file and hands it to
 * klDokumente->SaveDocDLG. The window closes only when that call reports a change. FAutoFit is
 * shared between resizing and double clicks and decides whether the next picture shown is fitted.
 */
#include "school/fDokumentScan.h"

#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTabBar>
#include <QTemporaryFile>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/KLFile.h"
#include "core/KLProg.h"
#include "platform/image/ColorAdjustDialog.h"
#include "platform/image/ImageTools.h"
#include "platform/image/ImageView.h"
#include "platform/image/MultiPageWriter.h"
#include "platform/sys/FileReplace.h"
#include "platform/image/PictureReader.h"
#include "platform/report/PreviewWindow.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"
#include "school/fScan.h"

namespace {

// Falls back to a fixed name when klProg is null, so the window title and the PDF metadata still
// carry a name.
QString ProductName() { return klProg ? klProg->PName : QStringLiteral("KLW-Programm"); }

// Undo keeps this many earlier pictures of the page shown.
constexpr int kUndoDepth = 10;

// Keeps the busy cursor on for one scope; the destructor turns it off again on every way out,
// early returns included.
struct BusyCursor {
  BusyCursor() { ui::prompter().setBusyCursor(true); }
  ~BusyCursor() { ui::prompter().setBusyCursor(false); }
};

// The number the user typed; 0 when it is none.
int WholeNumber(const QString& AText) { return AText.trimmed().toInt(); }

}  // namespace

// Builds the layout and the tool menu and asks for the scanner devices once. Only the first
// device's label is shown in the status bar.
TfrmDokumentScan::TfrmDokumentScan(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDokumentScan"));
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  setSizeGripEnabled(true);
  setMinimumSize(600, 480);

  ImageView = new image::ImageView(this);
  ImageView->setObjectName(QStringLiteral("ImageView"));
  // Selecting is on so that Freistellen can crop the picture to the rectangle the user drags.
  ImageView->setSelecting(true);
  ImageView->setContextMenuPolicy(Qt::CustomContextMenu);
  tcPages = new QTabBar(this);
  tcPages->setObjectName(QStringLiteral("tcPages"));
  tcPages->setShape(QTabBar::RoundedSouth);
  tcPages->setStyleSheet(QStringLiteral("QTabBar::tab:selected { color: red; }"));
  // Hidden until ShowPage finds more than one page.
  tcPages->setVisible(false);

  btScannen = new QPushButton(QStringLiteral("Scannen"), this);
  btScannen->setObjectName(QStringLiteral("btScannen"));
  btTools = new QToolButton(this);
  btTools->setObjectName(QStringLiteral("btTools"));
  btTools->setText(QStringLiteral("Werkzeuge"));
  btTools->setToolTip(QStringLiteral("Zusatzfunktionen"));
  btTools->setPopupMode(QToolButton::InstantPopup);
  btTools->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  btSpeichern = new QPushButton(QStringLiteral("Speichern"), this);
  btSpeichern->setObjectName(QStringLiteral("btSpeichern"));
  btSpeichern->setToolTip(QStringLiteral("Eingescannte Dokument in der Datenbank speichern"));
  cbFormat = new QComboBox(this);
  cbFormat->setObjectName(QStringLiteral("cbFormat"));
  cbFormat->setToolTip(QStringLiteral("Speicherformat"));
  btSchliessen = new QPushButton(QStringLiteral(" Schließen"), this);
  btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
  btSchliessen->setToolTip(QStringLiteral("Fenster schließen"));
  // With autoDefault off, no button becomes the default when focused, so Return neither starts a
  // scan nor saves nor closes the window.
  for (QPushButton* b : {btScannen, btSpeichern, btSchliessen}) b->setAutoDefault(false);

  auto* statusBar = new QStatusBar(this);
  lbScanner = new QLabel(statusBar);
  lbScanner->setObjectName(QStringLiteral("lbScanner"));
  statusBar->addWidget(lbScanner, 1);
  statusBar->setSizeGripEnabled(false);

  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  left->addWidget(ImageView, 1);
  left->addWidget(tcPages);
  auto* right = new QVBoxLayout;
  right->addWidget(btScannen);
  right->addWidget(btTools);
  right->addWidget(btSpeichern);
  right->addWidget(cbFormat);
  right->addStretch(1);
  right->addWidget(btSchliessen);
  auto* top = new QHBoxLayout;
  top->addLayout(left, 1);
  top->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 0);
  layout->addLayout(top, 1);
  layout->addWidget(statusBar);

  // Needs btTools to exist already, and it creates pmTools, which the context menu connected below
  // pops up.
  BuildTools();
  connect(ImageView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmTools->popup(ImageView->mapToGlobal(p)); });
  // ShowPage changes the tabs with signals blocked, so only the user's tab clicks arrive here; -1
  // (no tab) is ignored.
  connect(tcPages, &QTabBar::currentChanged, this, [this](int i) {
    if (i >= 0) ShowPage(i);
  });
  // A double click keeps the zoom the user chose for the pictures that follow; a resize fits again.
  connect(ImageView, &image::ImageView::doubleClicked, this, [this] { FAutoFit = false; });
  connect(btScannen, &QPushButton::clicked, this, &TfrmDokumentScan::btScannenClick);
  connect(btSpeichern, &QPushButton::clicked, this, &TfrmDokumentScan::SaveScan);
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::reject);

  {
    // Finding the devices can take a while, hence the busy cursor around the call only.
    const BusyCursor busy;
    FDevices = image::Scanner::devices();
  }
  lbScanner->setText(FDevices.isEmpty() ? QStringLiteral("Kein Scanner gefunden")
                                        : QStringLiteral(" Scanner: ") + FDevices.first().label);
  resize(800, 640);
  UpdateButtons();
}

TfrmDokumentScan::~TfrmDokumentScan() = default;

// "tool" entries pass a picture function through ApplyTool, which gives them undo and writes the
// result back into the page. "command" entries run their lambda as it is and may call ApplyTool
// themselves.
void TfrmDokumentScan::BuildTools() {
  pmTools = new QMenu(this);
  pmTools->setObjectName(QStringLiteral("pmTools"));
  btTools->setMenu(pmTools);
  const auto tool = [this](const QString& ACaption, const std::function<QImage(const QImage&)>& f) {
    QAction* a = pmTools->addAction(ACaption);
    connect(a, &QAction::triggered, this, [this, f] { ApplyTool(f); });
    return a;
  };
  const auto command = [this](const QString& ACaption, const std::function<void()>& f) {
    QAction* a = pmTools->addAction(ACaption);
    connect(a, &QAction::triggered, this, f);
    return a;
  };

  acFreistellen = command(QStringLiteral("Freistellen"), [this] {
    const QRect r = ImageView->selection();
    // With nothing selected the crop does nothing and adds no undo step.
    if (r.isEmpty()) return;
    ApplyTool([r](const QImage& i) { return i.copy(r); });
  });
  acDrehen = command(QStringLiteral("Drehen..."), [this] {
    ui::TextPrompt p;
    p.title = QStringLiteral("Bild drehen");
    p.label = QStringLiteral("Winkel 0..360:");
    QString value;
    // A cancelled prompt, or no picture shown, changes nothing. A text that is no number turns
    // into angle 0 through WholeNumber.
    if (!FViewImage.isNull() && ui::prompter().textPrompt(p, value))
      ApplyTool([angle = WholeNumber(value)](const QImage& i) { return image::rotated(i, angle); });
  });
  acDrehen90 = tool(QStringLiteral("90 Grad drehen"), [](const QImage& i) { return image::rotated(i, 90); });
  acDrehen180 = tool(QStringLiteral("180 Grad drehen"), [](const QImage& i) { return image::rotated(i, 180); });
  acDrehen270 = tool(QStringLiteral("270 Grad drehen"), [](const QImage& i) { return image::rotated(i, 270); });
  acVertikal = tool(QStringLiteral("Vertical spiegeln"), [](const QImage& i) { return i.mirrored(false, true); });
  acHorizontal = tool(QStringLiteral("Horizontal spiegeln"), [](const QImage& i) { return i.mirrored(true, false); });
  pmTools->addSeparator();
  acFarbenAendern = command(QStringLiteral("Farben ändern..."), [this] {
    if (FViewImage.isNull()) return;
    image::ColorAdjustDialog d(FViewImage, this);
    if (ui::prompter().runModal(d) == QDialog::Accepted) {
      const QImage result = d.result();
      // The adjusted picture is taken whole and the lambda ignores its argument, yet it still
      // passes through ApplyTool, so Rückgängig can return to the picture before the dialog.
      ApplyTool([result](const QImage&) { return result; });
    }
  });
  acWeissabgleich = tool(QStringLiteral("Automatischer Weißabgleich"), image::autoWhiteBalance);
  QMenu* verbesserung = pmTools->addMenu(QStringLiteral("Automatische Bildverbesserung"));
  const auto method = [this, verbesserung](const QString& ACaption, const std::function<QImage(const QImage&)>& f) {
    QAction* a = verbesserung->addAction(ACaption);
    connect(a, &QAction::triggered, this, [this, f] { ApplyTool(f); });
    return a;
  };
  acMethode1 = method(QStringLiteral("Methode 1"), [](const QImage& i) { return image::equalized(i, 60, 25); });
  acMethode2 = method(QStringLiteral("Methode2"), [](const QImage& i) { return image::retinex(i, 3); });
  acMethode3 = method(QStringLiteral("Methode3"), [](const QImage& i) { return image::gammaSaturation(i, 0.65, 80); });
  acSchwarzWeiss = tool(QStringLiteral("Umwandeln in Schwarz-Weiß"), image::blackWhiteOtsu);
  acFarbenReduzieren = command(QStringLiteral("Farben reduzieren..."), [this] {
    ui::TextPrompt p;
    p.title = QStringLiteral("Farben reduzieren");
    p.label = QStringLiteral("Anzahl der Farben:");
    QString value;
    if (FViewImage.isNull() || !ui::prompter().textPrompt(p, value)) return;
    // No number, or one outside 2 to 256, leaves the picture as it is.
    const int colors = WholeNumber(value);
    // For example "16" reduces the picture to 16 colours, while "1", "300" or "abc" (read as 0)
    // leave the picture untouched.
    if (colors >= 2 && colors <= 256) ApplyTool([colors](const QImage& i) { return image::reduceColors(i, colors); });
  });
  acSchaerfen = tool(QStringLiteral("Schärfen"), [](const QImage& i) { return image::sharpened(i, 10); });
  pmTools->addSeparator();
  acBildOeffnen = command(QStringLiteral("Bild öffnen..."), [this] { BildOeffnen(); });
  acBildSpeichern = command(QStringLiteral("Bild speichern unter..."), [this] { BildSpeichernUnter(); });
  acDrucken = command(QStringLiteral("Drucken..."), [this] { Drucken(); });
  pmTools->addSeparator();
  acZoom100 = command(QStringLiteral("100%"), [this] { ImageView->setZoom(1); });
  acSeitenbreite = command(QStringLiteral("Seitenbreite"), [this] { ImageView->fitWidth(); });
  acGanzeSeite = command(QStringLiteral("Ganze Seite"), [this] { ImageView->fit(); });
  pmTools->addSeparator();
  acRueckgaengig = command(QStringLiteral("Rückgängig"), [this] { Undo(); });
  // The action is also added to the dialog itself, so Ctrl+Z works without the menu being open;
  // WindowShortcut limits it to this window.
  acRueckgaengig->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
  acRueckgaengig->setShortcutContext(Qt::WindowShortcut);
  addAction(acRueckgaengig);
}

// The save button stays hidden until a scan brings pages (UpdateButtons). The result is true
// whatever the user did in the window.
bool TfrmDokumentScan::execute(int APID, const QString& ATitel) {
  Q_UNUSED(ATitel);
  setWindowTitle(ProductName() + QStringLiteral(" - Dokument scannen"));
  FPID = APID;
  btSpeichern->setVisible(false);
  ui::prompter().runModal(*this);
  return true;
}

// The tools, the format choice and saving appear only once at least one scanned page exists.
void TfrmDokumentScan::UpdateButtons() {
  const bool pages = !ScanPages.isEmpty();
  btTools->setVisible(pages);
  cbFormat->setVisible(pages);
  btSpeichern->setVisible(pages);
}

// Without a device only a message appears. After a successful scan the first page is shown, and
// the format list is refilled with PDF and TIF, with PDF chosen.
void TfrmDokumentScan::btScannenClick() {
  if (FDevices.isEmpty()) {
    ui::showMessage(QStringLiteral("Es wurde kein Scanner erkannt."));
    return;
  }
  TfrmScan frm(*this);
  if (!frm.execute()) return;
  ShowPage(0);
  cbFormat->clear();
  cbFormat->addItems({QStringLiteral("PDF"), QStringLiteral("TIF")});
  cbFormat->setCurrentIndex(0);
  UpdateButtons();
}

// Any resize makes the next picture shown fit the view again, ending the zoom that a double click
// had kept.
void TfrmDokumentScan::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  FAutoFit = true;
}

// FViewImage is the picture the tools work on; ScanPages changes only when StorePage copies this
// picture back.
void TfrmDokumentScan::SetViewImage(const QImage& AImage) {
  FViewImage = AImage;
  ImageView->setImage(AImage, FAutoFit);
}

// Clearing undo first means a picture of one page can never be undone onto another.
void TfrmDokumentScan::ShowPage(int AIndex) {
  FUndo.clear();  // undo belongs to the page it was made on
  if (ScanPages.isEmpty()) {
    SetViewImage(QImage());
    tcPages->setVisible(false);
    return;
  }
  // An index out of range is clamped: with 3 pages, 5 becomes 2 and -1 becomes 0.
  AIndex = std::clamp(AIndex, 0, int(ScanPages.size()) - 1);
  {
    // The tab count is brought to the page count with signals blocked, so adding or removing tabs
    // does not call ShowPage again through currentChanged.
    const QSignalBlocker block(tcPages);
    while (tcPages->count() > ScanPages.size()) tcPages->removeTab(tcPages->count() - 1);
    while (tcPages->count() < ScanPages.size()) tcPages->addTab(QStringLiteral("Seite %1").arg(tcPages->count() + 1));
    tcPages->setCurrentIndex(AIndex);
  }
  tcPages->setVisible(ScanPages.size() > 1);
  const BusyCursor busy;
  SetViewImage(ScanPages[AIndex]);
  // Each page is fitted whole when it is first shown, whatever FAutoFit says.
  ImageView->fit();
}

void TfrmDokumentScan::StorePage() {
  // With a single page the tab bar is hidden, so page 0 is used instead of the tab's index.
  const int index = ScanPages.size() > 1 ? tcPages->currentIndex() : 0;
  if (index < 0 || index >= ScanPages.size() || FViewImage.isNull()) return;
  ScanPages[index] = FViewImage;
}

// A tool that returns a null picture changes nothing and adds no undo step. Undo keeps at most
// kUndoDepth pictures: the eleventh push drops the oldest one.
void TfrmDokumentScan::ApplyTool(const std::function<QImage(const QImage&)>& ATool) {
  if (FViewImage.isNull()) return;
  const BusyCursor busy;
  const QImage result = ATool(FViewImage);
  if (result.isNull()) return;
  FUndo << FViewImage;
  if (FUndo.size() > kUndoDepth) FUndo.removeFirst();
  SetViewImage(result);
  StorePage();
}

// The restored picture is also written back into the current page, so saving takes what is shown.
void TfrmDokumentScan::Undo() {
  if (FUndo.isEmpty()) return;
  SetViewImage(FUndo.takeLast());
  StorePage();
}

// The chosen folder is remembered for the next open or save. A picture that cannot be read is
// refused with the reader's own reason where it gives one.
void TfrmDokumentScan::BildOeffnen() {
  ui::FileDialog d;
  d.title = QStringLiteral("Bild öffnen");
  d.directory = FOpenDir;
  d.filter = QStringLiteral("Bilder (*.png *.jpg *.jpeg *.tif *.tiff *.bmp *.gif);;Alle Dateien (*)");
  const QString file = ui::prompter().openFileName(d);
  if (file.isEmpty()) return;
  FOpenDir = QFileInfo(file).absolutePath();
  QImage img;
  {
    const BusyCursor busy;
    img = image::readPictureFile(file, true);
  }
  if (img.isNull()) {
    const QString name = QDir::toNativeSeparators(file);
    const QString grund = image::pictureFileProblem(file, name);
    ui::showMessage(grund.isEmpty() ? QStringLiteral("Das Bild \"%1\" konnte nicht gelesen werden.").arg(name) : grund);
    return;
  }
  // The current picture goes onto the undo list, so Rückgängig shows the page again instead of the
  // opened picture.
  FUndo << FViewImage;
  SetViewImage(img);  // shown only: a tool applied to it makes it the page
}

// The format follows the suffix of the chosen name; without a suffix the dialog appends "png".
void TfrmDokumentScan::BildSpeichernUnter() {
  if (FViewImage.isNull()) return;
  ui::FileDialog d;
  d.title = QStringLiteral("Bild speichern unter");
  d.directory = FOpenDir;
  d.fileName = QStringLiteral("Scan.png");
  d.filter = QStringLiteral("PNG-Bild (*.png);;JPEG-Bild (*.jpg);;TIFF-Bild (*.tif);;BMP-Bild (*.bmp)");
  d.defaultSuffix = QStringLiteral("png");
  const QString file = ui::prompter().saveFileName(d);
  if (file.isEmpty()) return;
  bool ok;
  QString grund;
  {
    const BusyCursor busy;
    // Encoded in memory first: Qt's TIFF writer calls a file written that the disk cut short.
    const QByteArray format = QFileInfo(file).suffix().toLatin1();
    QByteArray daten;
    QBuffer puffer(&daten);
    // The chain stops at the first failure. Only the file write fills grund, so a failed encoding
    // is reported without a reason.
    ok = puffer.open(QIODevice::WriteOnly) && FViewImage.save(&puffer, format.constData()) &&
         sys::writeFile(file, daten, &grund);
  }
  if (!ok)
    ui::showMessage(QStringLiteral("Das Bild konnte nicht als \"%1\" gespeichert werden.").arg(QDir::toNativeSeparators(file)) +
                    (grund.isEmpty() ? QString() : QStringLiteral("\n\n") + grund));
}

namespace {

// The page as it is printed: on A4 from the top left corner, kept in its proportions.
report::PreparedPage ScanDruckseite(const QImage& AImage) {
  // The page keeps its default size, which the function's description gives as A4.
  report::PreparedPage seite;
  // A page wider than high is printed across the paper.
  if (AImage.width() > AImage.height()) seite.size.transpose();
  report::PreparedObject bild;
  bild.kind = report::ObjectKind::Picture;
  bild.name = QStringLiteral("Scan");
  // The picture's rectangle covers the whole page, and with center off the picture starts in the
  // top left corner.
  bild.rect = QRectF(QPointF(0, 0), seite.size);
  bild.picture = AImage;
  bild.center = false;
  seite.objects.append(bild);
  return seite;
}

}  // namespace

// Prints only the picture shown, not every scanned page. closeAfterPrint closes the preview once
// the job is handed on.
void TfrmDokumentScan::Drucken() {
  if (FViewImage.isNull()) return;
  // The program's own preview: its print asks the print system only bounded and hands the job on
  // itself, where Qt's preview would wait on a silent print system for minutes.
  report::PreparedReport seite;
  seite.appendPage(ScanDruckseite(FViewImage));
  report::PreviewWindow preview(this);
  preview.setObjectName(QStringLiteral("frmScanDruck"));
  preview.setWindowTitle(QStringLiteral("Druckvorschau Scan"));
  report::PreviewWindow::OutputOptions options;
  options.pdfFileName = QStringLiteral("Scan.pdf");
  options.pdfInfo.title = QStringLiteral("KLW Scan");
  options.pdfInfo.creator = ProductName();
  options.pdfInfo.producer = ProductName();
  options.closeAfterPrint = true;
  preview.setOutputOptions(options);
  preview.setReport(&seite);
  ui::prompter().runModal(preview);
}

void TfrmDokumentScan::SaveScan() {
  if (ScanPages.isEmpty()) return;
  // An empty format choice counts as PDF.
  const QString format = cbFormat->currentText().isEmpty() ? QStringLiteral("PDF") : cbFormat->currentText();
  const QString folder = klProg ? klProg->TMPDir : QString();
  // A name of its own in the private folder: never a file another pupil's scan left behind.
  QTemporaryFile temp(QDir(folder).filePath(QStringLiteral("KLW_TMPScanXXXXXX.") + format.toLower()));
  // Opening creates the file and reserves its unique name. It is closed again so the writers below
  // can open it by name, and saving fails when klProg gives no folder.
  bool ok = !folder.isEmpty() && temp.open();
  ScanTempFile = temp.fileName();
  temp.close();
  if (ok) {
    const BusyCursor busy;
    if (format == QLatin1String("PDF"))
      ok = image::writeMultiPagePdf(ScanTempFile, ScanPages, ProductName());
    else if (format == QLatin1String("TIF"))
      ok = image::writeMultiPageTiff(ScanTempFile, ScanPages);
    else
      ok = ScanPages.first().save(ScanTempFile, "JPG", 75);
  }
  if (!ok) {
    ui::showMessage(QStringLiteral("Die eingescannten Seiten konnten nicht als Datei geschrieben werden. Es "
                                   "wurde nichts gespeichert."));
    return;
  }
  // MChanged afterwards is read as the sign that the document was stored.
  klDokumente->SaveDocDLG(-1, FPID, format, QString(), ScanTempFile, QStringLiteral("Scan"));
  const bool stored = klDokumente->MChanged;
  // The temporary file goes in either case, so a cancelled save writes it anew the next time.
  temp.remove();
  // Cancelled in the properties dialog: the pages stay, so they can still be saved.
  if (stored) accept();
}
