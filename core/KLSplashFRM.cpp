/*
 * Builds the fixed-size, frameless splash window, always on top and centred on the primary screen.
 * The constructor lays the icon into a left column and the texts beside it, and paintEvent draws
 * the white ground, the yellow band behind the icon and the navy frame.
 */
#include "core/KLSplashFRM.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/SvgPicture.h"

namespace {

// Shared by the icon label's width and the painted band, so both stay aligned.
constexpr int kBandWidth = 110;
const QColor kNavy(0x1b, 0x2a, 0x6b);
const QColor kYellow(0xff, 0xd5, 0x2e);

}  // namespace

TKLSplashFRM::TKLSplashFRM(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("KLSplashFRM"));
  setWindowTitle(QApplication::applicationName());
  setFixedSize(460, 190);

  imIcon = new QLabel(this);
  imIcon->setObjectName(QStringLiteral("imIcon"));
  imIcon->setPixmap(ui::svgPixmap(QStringLiteral(":/ICON/KLW.svg"), QSize(72, 72)));
  imIcon->setFixedWidth(kBandWidth);
  imIcon->setAlignment(Qt::AlignCenter);

  lbHeader = new QLabel(QStringLiteral("Quendel Software"), this);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), this, 2.0);
  lbTitle->setText(QApplication::applicationName());
  lbStart = new QLabel(QStringLiteral("Programm wird gestartet...."), this);
  lbStart->setObjectName(QStringLiteral("lbStart"));
  for (QLabel* label : {lbHeader, lbTitle, lbStart}) label->setStyleSheet(QStringLiteral("color: #1b2a6b;"));

  auto* texts = new QVBoxLayout;
  texts->addStretch(1);
  texts->addWidget(lbHeader);
  texts->addWidget(lbTitle);
  texts->addSpacing(16);
  texts->addWidget(lbStart);
  texts->addStretch(1);
  auto* layout = new QHBoxLayout(this);
  // The 2-pixel margins keep the labels off the 2-pixel frame drawn in paintEvent.
  layout->setContentsMargins(2, 2, 16, 2);
  layout->addWidget(imIcon);
  layout->addSpacing(20);
  layout->addLayout(texts, 1);

  if (const QScreen* screen = QApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

void TKLSplashFRM::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  // Two pixels wider than the icon column, to cover the layout's left margin as well.
  p.fillRect(QRect(0, 0, kBandWidth + 2, height()), kYellow);
  p.setPen(QPen(kNavy, 2));
  p.setBrush(Qt::NoBrush);
  // Inset by one pixel so the 2-pixel pen lies fully inside the window.
  p.drawRect(rect().adjusted(1, 1, -1, -1));
}
