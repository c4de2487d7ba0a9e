/*
 * The scanner dialog of a TfrmDokumentScan owner, whose device list fills the scanner box and
 * whose page list ScanPages and view it changes. ReadSettings asks the chosen scanner for its
 * option ranges into FOptions and moves the sliders to them, on execute and on every change of
 * scanner. ScanPage builds an image::ScanRequest from the boxes and sliders, sending only the
 * corrections the mode uses and the device offers, while the scanner's progress signal drives the
 * bar. It crops the lid borders from the page and then replaces or extends the owner's pages; the
 * Bildtyp index, clamped to 0 to 2, is cast to ScanMode, and index 0 shows the threshold group.
 */
#include "school/fScan.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QVBoxLayout>
#include <cmath>

#include "core/KLProg.h"
#include "platform/image/ImageTools.h"
#include "platform/ui/Prompt.h"
#include "school/fDokumentScan.h"

namespace {

// Sliders count in hundredths, so a range such as -0.5 to 0.5 keeps its fractions.
constexpr double kSliderScale = 100;
// Borders of the scanner's lid cut away from every page, as a share of the brightness range.
constexpr int kBorderRate = 6;

// The label shows the value scaled back in the locale's number form with the shortest digits:
// slider value 1250 reads 12.5 with the locale's decimal sign. The range set here is replaced by
// SetSlider; the label is named after the slider from its third character, "tbKontrast" giving
// "lbKontrast".
QSlider* MakeSlider(const QString& AName, QLabel*& AValue) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setObjectName(AName);
  s->setRange(0, int(255 * kSliderScale));
  AValue = new QLabel;
  AValue->setObjectName(QStringLiteral("lb") + AName.mid(2));
  AValue->setMinimumWidth(40);
  QObject::connect(s, &QSlider::valueChanged, AValue, [AValue](int v) {
    AValue->setText(QLocale().toString(v / kSliderScale, 'f', QLocale::FloatingPointShortest));
  });
  return s;
}

void SetSlider(QSlider* ASlider, const image::ScanOption& AOption) {
  // A device without the option keeps the slider at the middle of 0 to 255 and does not get it.
  const double min = AOption.available ? AOption.min : 0, max = AOption.available ? AOption.max : 255;
  const double value = AOption.available ? AOption.value : 128;
  // Rounding instead of truncating: 0.29 * 100 is 28.999... in double and would otherwise become
  // 28 instead of 29.
  ASlider->setRange(int(std::lround(min * kSliderScale)), int(std::lround(max * kSliderScale)));
  ASlider->setValue(int(std::lround(value * kSliderScale)));
  ASlider->setEnabled(AOption.available);
  emit ASlider->valueChanged(ASlider->value());  // the label also when the value stayed
}

// A missing option yields no value, so the request leaves it unset; otherwise the scale is undone,
// 12800 giving 128.0.
std::optional<double> SliderValue(const QSlider* ASlider, const image::ScanOption& AOption) {
  if (!AOption.available) return std::nullopt;
  return ASlider->value() / kSliderScale;
}

}  // namespace

// Stays above other windows; the size is fixed by the layout's size constraint below.
TfrmScan::TfrmScan(TfrmDokumentScan& AOwner) : QDialog(&AOwner), FOwner(AOwner) {
  setObjectName(QStringLiteral("frmScan"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

  auto* gbEinstellungen = new QGroupBox(QStringLiteral("Scanner-Einstellungen"));
  cbScanner = new QComboBox;
  cbScanner->setObjectName(QStringLiteral("cbScanner"));
  cbScanner->setToolTip(QStringLiteral("Scanner auswählen"));
  // Each item shows the device label and keeps the device name as data, which readOptions and scan
  // receive.
  for (const image::ScanDevice& d : FOwner.FDevices) cbScanner->addItem(d.label, d.name);
  cbBildtyp = new QComboBox;
  cbBildtyp->setObjectName(QStringLiteral("cbBildtyp"));
  cbBildtyp->addItems({QStringLiteral("Schwarzweiß"), QStringLiteral("Graustufen"), QStringLiteral("Farbe")});
  cbAufloesung = new QComboBox;
  cbAufloesung->setObjectName(QStringLiteral("cbAufloesung"));
  cbAufloesung->setEditable(true);
  cbAufloesung->addItems({QStringLiteral("150"), QStringLiteral("200"), QStringLiteral("300"), QStringLiteral("600")});
  // Editable, so any resolution can be typed; Aufloesung turns the text into the number used.
  cbAufloesung->setCurrentText(QStringLiteral("200"));
  auto* form = new QFormLayout(gbEinstellungen);
  form->addRow(QStringLiteral("Scanner"), cbScanner);
  form->addRow(QStringLiteral("Bildtyp"), cbBildtyp);
  form->addRow(QStringLiteral("Auflösung (DPI)"), cbAufloesung);

  const auto sliderRow = [](QFormLayout* f, const QString& ACaption, QSlider* s, QLabel* v) {
    auto* row = new QHBoxLayout;
    row->addWidget(s, 1);
    row->addWidget(v);
    f->addRow(ACaption, row);
  };
  gbSchwarzWeiss = new QGroupBox(QStringLiteral("Korrektur"));
  gbSchwarzWeiss->setObjectName(QStringLiteral("gbSchwarzWeiss"));
  tbSchwellenwert = MakeSlider(QStringLiteral("tbSchwellenwert"), lbSchwellenwert);
  sliderRow(new QFormLayout(gbSchwarzWeiss), QStringLiteral("Schwellenwert"), tbSchwellenwert, lbSchwellenwert);
  gbFarbe = new QGroupBox(QStringLiteral("Korrektur"));
  gbFarbe->setObjectName(QStringLiteral("gbFarbe"));
  auto* farbe = new QFormLayout(gbFarbe);
  tbHelligkeit = MakeSlider(QStringLiteral("tbHelligkeit"), lbHelligkeit);
  tbKontrast = MakeSlider(QStringLiteral("tbKontrast"), lbKontrast);
  sliderRow(farbe, QStringLiteral("Helligkeit"), tbHelligkeit, lbHelligkeit);
  sliderRow(farbe, QStringLiteral("Kontrast"), tbKontrast, lbKontrast);

  btSeiteScannen = new QPushButton(QStringLiteral(" Seite scannen"));
  btSeiteScannen->setObjectName(QStringLiteral("btSeiteScannen"));
  btSeiteAnfuegen = new QPushButton(QStringLiteral(" Seite anfügen"));
  btSeiteAnfuegen->setObjectName(QStringLiteral("btSeiteAnfuegen"));
  btFertig = new QPushButton(QStringLiteral("Fertig"));
  btFertig->setObjectName(QStringLiteral("btFertig"));
  btFertig->setDefault(true);
  // Only "Fertig" reacts to Enter; the scan buttons are no auto-default, so Enter never starts a
  // scan.
  btSeiteScannen->setAutoDefault(false);
  btSeiteAnfuegen->setAutoDefault(false);
  pbScan = new QProgressBar;
  pbScan->setObjectName(QStringLiteral("pbScan"));
  pbScan->setRange(0, 100);
  pbScan->setVisible(false);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btSeiteScannen);
  buttons->addWidget(btSeiteAnfuegen);
  buttons->addStretch(1);
  buttons->addWidget(btFertig);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbEinstellungen);
  layout->addWidget(gbSchwarzWeiss);
  layout->addWidget(gbFarbe);
  layout->addWidget(pbScan);
  layout->addLayout(buttons);
  // Fixed size follows the content, so the window shrinks or grows when one correction group is
  // hidden.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // The scanner box was filled before these connects, so construction reads no options; execute
  // does that.
  connect(cbBildtyp, &QComboBox::currentIndexChanged, this, &TfrmScan::UpdateKorrektur);
  connect(cbScanner, &QComboBox::currentIndexChanged, this, &TfrmScan::ReadSettings);
  connect(btSeiteScannen, &QPushButton::clicked, this, [this] { ScanPage(false); });
  connect(btSeiteAnfuegen, &QPushButton::clicked, this, [this] { ScanPage(true); });
  connect(btFertig, &QPushButton::clicked, this, &QDialog::accept);
  connect(&FScanner, &image::Scanner::progress, pbScan, &QProgressBar::setValue);
  UpdateKorrektur();
}

bool TfrmScan::execute() {
  setWindowTitle(klProg ? klProg->PName : QString());
  ReadSettings();
  // Appending is offered only when the owner already holds pages.
  btSeiteAnfuegen->setVisible(!FOwner.ScanPages.isEmpty());
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmScan::ReadSettings() {
  // Without any scanner the scan button is hidden and the sliders get whatever FOptions holds.
  btSeiteScannen->setVisible(cbScanner->count() > 0);
  if (cbScanner->count() > 0) {
    // The busy cursor covers the read, which blocks until the device answers.
    ui::prompter().setBusyCursor(true);
    const bool ok = image::Scanner::readOptions(cbScanner->currentData().toString(), FOptions);
    ui::prompter().setBusyCursor(false);
    if (!ok) ui::showMessage(QStringLiteral("Scannerdaten können nicht gelesen werden."));
  }
  SetSlider(tbSchwellenwert, FOptions.threshold);
  SetSlider(tbHelligkeit, FOptions.brightness);
  SetSlider(tbKontrast, FOptions.contrast);
  UpdateKorrektur();
}

void TfrmScan::UpdateKorrektur() {
  const bool sw = cbBildtyp->currentIndex() == 0;
  gbSchwarzWeiss->setVisible(sw);
  gbFarbe->setVisible(!sw);
}

int TfrmScan::Aufloesung() const {
  bool ok = false;
  const int dpi = cbAufloesung->currentText().trimmed().toInt(&ok);
  // "300 " gives 300; "abc", "0" and "-5" all give 150.
  return ok && dpi > 0 ? dpi : 150;
}

void TfrmScan::SetBusy(bool ABusy) {
  // The scanner, Bildtyp and resolution boxes and "Fertig" stay enabled; the bar is reset to 0
  // both when the scan starts and when it ends.
  for (QWidget* w : std::initializer_list<QWidget*>{gbSchwarzWeiss, gbFarbe, btSeiteScannen, btSeiteAnfuegen})
    w->setEnabled(!ABusy);
  pbScan->setValue(0);
  pbScan->setVisible(ABusy);
  ui::prompter().setBusyCursor(ABusy);
}

bool TfrmScan::ScanPage(bool AAppend) {
  if (cbScanner->count() == 0) return false;
  // Starting anew over existing pages asks first with No as default; any answer but Yes returns
  // without touching the pages.
  if (!AAppend && !FOwner.ScanPages.isEmpty()) {
    ui::TaskDialog d;
    d.title = klProg ? klProg->PName : QString();
    d.instruction = QStringLiteral("Neu scannen?");
    d.content = QStringLiteral("Es wurden bereits %1 Seite(n) eingescannt. Mit \"Seite scannen\" beginnt das "
                               "Dokument neu und die bisherigen Seiten werden verworfen.<br>Zum Ergänzen "
                               "wählen Sie \"Seite anfügen\".")
                    .arg(FOwner.ScanPages.size());
    d.icon = ui::Icon::Question;
    d.commonButtons = ui::btnYes | ui::btnNo;
    d.defaultButton = ui::mrNo;
    if (ui::taskDialog(d) != ui::mrYes) return false;
  }
  image::ScanRequest r;
  r.device = cbScanner->currentData().toString();
  // The clamp turns index -1 of an empty box into 0, black and white.
  r.mode = static_cast<image::ScanMode>(std::clamp(cbBildtyp->currentIndex(), 0, 2));
  r.dpi = Aufloesung();
  // Only the corrections of the chosen mode are sent, each without a value when the device lacks
  // it.
  if (r.mode == image::ScanMode::BlackWhite) {
    r.threshold = SliderValue(tbSchwellenwert, FOptions.threshold);
  } else {
    r.brightness = SliderValue(tbHelligkeit, FOptions.brightness);
    r.contrast = SliderValue(tbKontrast, FOptions.contrast);
  }
  SetBusy(true);
  // The owner's view is emptied before the scan; for a new document its page tabs are hidden as
  // well.
  if (!AAppend) FOwner.tcPages->setVisible(false);
  FOwner.SetViewImage(QImage());
  QString error;
  const QImage page = FScanner.scan(r, &error);
  SetBusy(false);
  // A null image is a failed scan: the error text follows the message and the page list is left
  // unchanged.
  if (page.isNull()) {
    ui::showMessage(QStringLiteral("Die Seite konnte nicht eingescannt werden.\n\n") + error);
    return false;
  }
  const QImage cropped = image::autoCropBorders(page, kBorderRate);
  // The old pages are dropped only after a page arrived, so a failed new scan keeps them.
  if (!AAppend) FOwner.ScanPages.clear();
  FOwner.ScanPages << cropped;
  FOwner.SetViewImage(cropped);
  // Once a page exists, further pages can be appended.
  btSeiteAnfuegen->setVisible(true);
  return true;
}
