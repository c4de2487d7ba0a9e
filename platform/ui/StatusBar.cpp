/*
 * Builds the status bar from panel widgets kept in a list. Each panel is a frame holding a symbol
 * label and a text label, and it is addressed by its position in that list. The bar filters mouse
 * events on every frame and turns a left-button release into panelClicked with that index. All
 * accessors go through at(), which turns an index out of range into nullptr.
 */
#include "platform/ui/StatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "platform/ui/Hint.h"
#include "platform/ui/RibbonStyle.h"

namespace ui {

using namespace ribbonstyle;

namespace {

constexpr int kSymbol = 16;

// A panel with a divider line at its right edge.
class PanelFrame : public QWidget {
 public:
  explicit PanelFrame(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(kPanelBottom);
    // The divider leaves 3 pixels free above it and 4 below, so it does not run the full height of
    // the panel.
    p.drawLine(width() - 1, 3, width() - 1, height() - 4);
  }
};

}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  setStyleSheet(hintStyleSheet() + QStringLiteral("QStatusBar { background: %1; border-top: 1px solid %2; }"
                                                  "QStatusBar::item { border: none; }"
                                                  "QStatusBar QLabel { color: #2d3339; }")
                                       .arg(kPanel.name(), kPanelBottom.name()));
}

int StatusBar::addPanel(int width, bool stretch) {
  Panel panel;
  panel.frame = new PanelFrame(this);
  auto* row = new QHBoxLayout(panel.frame);
  row->setContentsMargins(6, 2, 8, 2);
  row->setSpacing(5);
  panel.symbol = new QLabel(panel.frame);
  panel.symbol->setFixedSize(kSymbol, kSymbol);
  panel.symbol->hide();
  panel.text = new QLabel(panel.frame);
  panel.text->setTextFormat(Qt::PlainText);
  panel.text->setMinimumWidth(0);
  // With the Ignored policy a long text is cut at the panel's width instead of widening the panel.
  panel.text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(panel.symbol);
  row->addWidget(panel.text, 1);
  if (stretch)
    panel.frame->setMinimumWidth(width);
  else
    panel.frame->setFixedWidth(width);
  // The 8 covers the layout's 2-pixel margins above and below, with 4 pixels to spare.
  panel.frame->setMinimumHeight(fontMetrics().height() + 8);
  panel.frame->installEventFilter(this);
  addWidget(panel.frame, stretch ? 1 : 0);
  panels_.append(panel);
  // Panels are only ever appended, so an index never changes once it has been returned.
  return int(panels_.size()) - 1;
}

const StatusBar::Panel* StatusBar::at(int index) const {
  return index >= 0 && index < panels_.size() ? &panels_[index] : nullptr;
}

void StatusBar::setPanelText(int index, const QString& text) {
  if (const Panel* p = at(index)) p->text->setText(text);
}

QString StatusBar::panelText(int index) const {
  const Panel* p = at(index);
  return p ? p->text->text() : QString();
}

void StatusBar::setPanelSymbol(int index, const QIcon& symbol) {
  const Panel* p = at(index);
  if (!p) return;
  if (symbol.isNull()) {
    p->symbol->clear();
    p->symbol->hide();
    return;
  }
  // The symbol is drawn at the screen's pixel ratio, so a 16-pixel symbol stays sharp on high-DPI
  // screens.
  p->symbol->setPixmap(symbol.pixmap(QSize(kSymbol, kSymbol), devicePixelRatioF()));
  p->symbol->show();
}

bool StatusBar::hasPanelSymbol(int index) const {
  const Panel* p = at(index);
  // isHidden follows the explicit show and hide above, so the answer is the same while the bar
  // itself is not on screen.
  return p && !p->symbol->isHidden();
}

void StatusBar::setPanelHint(int index, const QString& hint) {
  if (const Panel* p = at(index)) p->frame->setToolTip(hint);
}

QWidget* StatusBar::panel(int index) const {
  const Panel* p = at(index);
  return p ? p->frame : nullptr;
}

bool StatusBar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
    for (int i = 0; i < panels_.size(); ++i)
      if (panels_[i].frame == watched) {
        emit panelClicked(i);
        // The release is consumed once it has been reported.
        return true;
      }
  return QStatusBar::eventFilter(watched, event);
}

}  // namespace ui
