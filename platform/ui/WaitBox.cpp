#include "platform/ui/WaitBox.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace ui {

namespace {

// The active main window, else any visible one; nullptr when there is none (e.g. during start-up).
QWidget* mainWindow() {
  QWidget* active = QApplication::activeWindow();
  if (active && qobject_cast<QMainWindow*>(active)) return active;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) && w->isVisible() && !w->isMinimized()) return w;
  return nullptr;
}

}  // namespace

WaitBox::WaitBox(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("WaitBox"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFocusPolicy(Qt::NoFocus);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
  setPalette(pal);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 24, 32, 28);
  layout->setSpacing(14);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  auto* caption = new QLabel(QStringLiteral("Bitte warten!"), this);
  caption->setAlignment(Qt::AlignCenter);
  QFont captionFont = font();
  captionFont.setPointSizeF(captionFont.pointSizeF() * 1.8);
  captionFont.setBold(true);
  caption->setFont(captionFont);
  QPalette captionPal = pal;
  captionPal.setColor(QPalette::WindowText, QColor(0xc0, 0x00, 0x00));
  caption->setPalette(captionPal);
  layout->addWidget(caption);

  text_ = new QLabel(this);
  text_->setTextFormat(Qt::PlainText);
  text_->setAlignment(Qt::AlignCenter);
  text_->setWordWrap(true);
  text_->setFixedWidth(340);
  QFont textFont = font();
  textFont.setPointSizeF(textFont.pointSizeF() * 1.1);
  text_->setFont(textFont);
  layout->addWidget(text_);
}

QString WaitBox::text() const { return text_->text(); }

void WaitBox::showText(const QString& text) {
  text_->setText(text);
  adjustSize();
  placeCentred();
  if (!isVisible()) {
    show();
    // The window system maps a new box on its own time: a paint before it is exposed goes nowhere, and
    // the caller keeps this thread busy afterwards, so the box would stand blank. Waits a moment for it.
    QElapsedTimer gewartet;
    gewartet.start();
    while (windowHandle() && !windowHandle()->isExposed() && gewartet.elapsed() < 250)
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  raise();
  // The caller keeps the UI thread busy: let the window system take the box's state, then paint it now.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  repaint();
}

void WaitBox::placeCentred() {
  QRect area;
  if (QWidget* host = mainWindow()) {
    area = host->frameGeometry();
  } else {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) area = screen->availableGeometry();
  }
  if (area.isValid()) move(area.center() - QPoint(width() / 2, height() / 2));
}

void WaitBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setPen(QColor(0x9a, 0x9a, 0x9a));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace ui
