/*
 * Builds a ribbon: a tab row over a stack of pages, each page a row of captioned groups holding
 * buttons in large, small or symbol form. The tabs, pages_ and the stack get one entry each, in
 * the same order, so one index names a page in all three. The ribbon takes its window's font and
 * sets it explicitly on every part, which measures with it. A page made current while its tab is
 * hidden waits in pending_ until the tab shows.
 */
#include "platform/ui/Ribbon.h"

#include <QAction>
#include <QActionEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/ApplicationMenu.h"
#include "platform/ui/Hint.h"
#include "platform/ui/RibbonStyle.h"

namespace ui {

using namespace ribbonstyle;

namespace {

constexpr int kLargeIcon = 32;
constexpr int kSmallIcon = 16;
constexpr int kPadX = 6;         // left and right of a large button's caption
constexpr int kTopPad = 4;       // above a large button's symbol
constexpr int kGap = 3;          // between symbol and caption
constexpr int kArrowWidth = 10;  // room for the drop-down mark
constexpr int kWrapWidth = 64;   // longer captions of several words take two lines

// Example with a font height of 15: a large button is 4+32+3+30+4 = 73 high, a small one 73/3 =
// 24, and the tab row 27.
int largeHeight(const QFontMetrics& fm) { return kTopPad + kLargeIcon + kGap + 2 * fm.height() + 4; }
int smallHeight(const QFontMetrics& fm) { return largeHeight(fm) / 3; }
int tabRowHeight(const QFontMetrics& fm) { return fm.height() + 12; }

// A caption as shown: "&" before a letter marks the letter Alt presses, "&&" stands for "&".
QString withoutMnemonic(const QString& caption) {
  QString shown;
  shown.reserve(caption.size());
  for (int i = 0; i < caption.size(); ++i) {
    // The "&" is skipped and the next character kept: "Ein&fügen" gives "Einfügen" and "A && B"
    // gives "A & B". A trailing single "&" stays.
    if (caption.at(i) == QLatin1Char('&') && i + 1 < caption.size()) ++i;
    shown += caption.at(i);
  }
  return shown;
}

// Every part of the ribbon measures and paints with the ribbon's own font, set on it explicitly. Left to
// itself a part takes a desktop's font for tool buttons or tab bars only once it is polished (a page when
// it is first shown), so captions would change their width and wrapping while the window keeps its width.
void takeFont(QWidget* w, const QFont& font) {
  QFont f = font;
  // Every property is marked as set, so polishing or a parent's font replaces none. setFont runs
  // only on a difference, so repeated calls send no FontChange.
  f.setResolveMask(QFont::AllPropertiesResolved);
  if (w->font() != f || w->font().resolveMask() != f.resolveMask()) w->setFont(f);
}

void takeRibbonFont(QWidget* w) {
  // Walks up to the nearest Ribbon; a widget with none above it keeps its font until applyFont
  // reaches it.
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (auto* ribbon = qobject_cast<Ribbon*>(p)) return takeFont(w, ribbon->font());
}

Face faceOf(const QAbstractButton* button) {
  // Disabled wins over down or checked, and a checked button shows Down.
  if (!button->isEnabled()) return Face::Rest;
  if (button->isDown() || button->isChecked()) return Face::Down;
  return button->underMouse() ? Face::Hover : Face::Rest;
}

// The blue button at the left of the tab row.
class AppButton : public QToolButton {
 public:
  explicit AppButton(QWidget* parent) : QToolButton(parent) {
    setAutoRaise(true);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
  }

  QSize sizeHint() const override {
    QFont f = font();
    f.setBold(true);
    // The width uses the bold font it paints with; the height matches the tab row of the normal
    // font.
    return {QFontMetrics(f).horizontalAdvance(text()) + 36, tabRowHeight(fontMetrics())};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const QColor face = isDown() ? kAccentDown : underMouse() ? kAccentHover : kAccent;
    p.fillRect(rect(), face);
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (showsFocus(this)) {
      p.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
      p.drawRect(rect().adjusted(2, 2, -3, -3));
    }
  }
};

// A thin upright line between buttons of a group.
class GroupSeparator : public QWidget {
 public:
  // The line is drawn at x = 4, the middle of these 9 pixels.
  explicit GroupSeparator(QWidget* parent) : QWidget(parent) { setFixedWidth(9); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(kSeparator);
    p.drawLine(4, 4, 4, height() - 4);
  }
};

}  // namespace

// ---- RibbonButton

RibbonButton::RibbonButton(QAction* action, Kind kind, QWidget* parent) : QToolButton(parent), kind_(kind) {
  setAutoRaise(true);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setDefaultAction(action);
  takeRibbonFont(this);
  // The parent is set by now, so a button whose action starts hidden is hidden at once.
  followVisibility();
}

void RibbonButton::actionEvent(QActionEvent* event) {
  QToolButton::actionEvent(event);
  // Only changes of its own action matter; a new caption or menu can change the size.
  if (event->type() == QEvent::ActionChanged && event->action() == defaultAction()) {
    followVisibility();
    updateGeometry();
    update();
  }
}

void RibbonButton::followVisibility() {
  QAction* action = defaultAction();
  if (!action || !parentWidget()) return;
  // Without a parent, setVisible(true) would show the button as a window of its own, hence the
  // return above. Only a differing state is passed on.
  if (action->isVisible() == isHidden()) setVisible(action->isVisible());
}

// The arrow is painted only for buttons that open a menu on click.
bool RibbonButton::hasArrow() const { return menu() && popupMode() == QToolButton::InstantPopup; }

QStringList RibbonButton::captionLines() const {
  QStringList lines = markedCaptionLines();
  for (QString& line : lines) line = withoutMnemonic(line);
  return lines;
}

// The caption's lines with the "&" of the letter Alt presses (the action's icon text, as a tool button
// takes it).
QStringList RibbonButton::markedCaptionLines() const {
  const QString caption = defaultAction() ? defaultAction()->iconText() : text();
  if (kind_ == Kind::Symbol) return {};
  // Explicit line breaks win: a large button keeps the first two lines, a small one the first.
  if (caption.contains(QLatin1Char('\n'))) return caption.split(QLatin1Char('\n')).mid(0, kind_ == Kind::Large ? 2 : 1);
  // Small buttons never wrap, and a caption of up to 64 pixels keeps one line.
  if (kind_ == Kind::Small || fontMetrics().horizontalAdvance(withoutMnemonic(caption)) <= kWrapWidth) return {caption};
  // Break at the blank nearest the middle.
  int best = -1;
  // Example "Neue Datei anlegen", 18 characters with middle 9: blanks at 4 and 10 are 5 and 1
  // away, so it breaks at 10. On a tie the earlier blank stays.
  for (int i = caption.indexOf(QLatin1Char(' ')); i >= 0; i = caption.indexOf(QLatin1Char(' '), i + 1))
    if (best < 0 || qAbs(i - caption.size() / 2) < qAbs(best - caption.size() / 2)) best = i;
  // A single word wider than the limit stays on one line.
  if (best < 0) return {caption};
  return {caption.left(best), caption.mid(best + 1)};
}

QSize RibbonButton::sizeHint() const {
  const QFontMetrics fm = fontMetrics();
  const QStringList lines = captionLines();
  switch (kind_) {
    case Kind::Large: {
      int width = kLargeIcon;
      for (int i = 0; i < lines.size(); ++i) {
        // The arrow follows the second line. Example: "Neue Datei" 60 px and "anlegen" 45 + 10 px
        // give 60 + 12 = 72, above the 44 minimum.
        const bool arrowHere = hasArrow() && lines.size() == 2 && i == 1;
        width = qMax(width, fm.horizontalAdvance(lines[i]) + (arrowHere ? kArrowWidth : 0));
      }
      return {qMax(width + 2 * kPadX, 44), largeHeight(fm)};
    }
    case Kind::Small: {
      const int text = lines.isEmpty() ? 0 : fm.horizontalAdvance(lines.first()) + 5;
      // 4 px left, the icon, the text plus 5, 12 for an arrow, 6 at the right; sizeHint and
      // paintEvent share these offsets.
      return {4 + kSmallIcon + text + (hasArrow() ? kArrowWidth + 2 : 0) + 6, smallHeight(fm)};
    }
    case Kind::Symbol:
      break;
  }
  // Symbol buttons: 26 by 24, or 36 wide with an arrow.
  return {kSmallIcon + 10 + (hasArrow() ? kArrowWidth : 0), kSmallIcon + 8};
}

void RibbonButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  paintFace(p, rect(), faceOf(this));
  if (showsFocus(this)) paintFocus(p, rect());
  const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
  const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
  const QColor textColor = isEnabled() ? kText : kDisabledText;
  const QFontMetrics fm = fontMetrics();
  const QStringList lines = captionLines();
  // Both lists come from the same split. Widths are measured on the plain text while the marked
  // text is drawn, so the "&" takes no room.
  const QStringList marked = markedCaptionLines();
  const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) ? Qt::TextShowMnemonic
                                                                                        : Qt::TextHideMnemonic;
  p.setPen(textColor);

  if (kind_ == Kind::Large) {
    const QPixmap pixmap = icon().pixmap(QSize(kLargeIcon, kLargeIcon), devicePixelRatioF(), mode, state);
    p.drawPixmap((width() - kLargeIcon) / 2, kTopPad, pixmap);
    int y = kTopPad + kLargeIcon + kGap;
    for (int i = 0; i < lines.size(); ++i, y += fm.height()) {
      const bool arrowHere = hasArrow() && lines.size() == 2 && i == 1;
      const int w = fm.horizontalAdvance(lines[i]) + (arrowHere ? kArrowWidth : 0);
      const int x = (width() - w) / 2;
      p.drawText(QRect(x, y, w, fm.height()), Qt::AlignLeft | Qt::AlignVCenter | mnemonic, marked[i]);
      if (arrowHere) paintArrow(p, QRectF(x + w - kArrowWidth + 2, y, kArrowWidth - 2, fm.height()), textColor);
    }
    // With fewer than two lines the arrow gets the row below the caption across the full width.
    if (hasArrow() && lines.size() < 2)
      paintArrow(p, QRectF(0, y, width(), fm.height()), textColor);
    return;
  }

  const QPixmap pixmap = icon().pixmap(QSize(kSmallIcon, kSmallIcon), devicePixelRatioF(), mode, state);
  // A symbol without arrow centres its icon; otherwise the icon sits 4 px in, as sizeHint counts.
  const int iconX = kind_ == Kind::Symbol && !hasArrow() ? (width() - kSmallIcon) / 2 : 4;
  p.drawPixmap(iconX, (height() - kSmallIcon) / 2, pixmap);
  int x = iconX + kSmallIcon + 5;
  if (!lines.isEmpty()) {
    p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | mnemonic, marked.first());
    x += fm.horizontalAdvance(lines.first()) + 2;
  }
  if (hasArrow()) paintArrow(p, QRectF(x, 0, kArrowWidth, height()), textColor);
}

// ---- RibbonGroup

RibbonGroup::RibbonGroup(const QString& caption, QWidget* parent) : QWidget(parent), caption_(caption) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row_ = new QHBoxLayout(this);
  row_->setSpacing(2);
  takeRibbonFont(this);
  updateMargins();
}

// The bottom margin leaves room for the caption drawn in the last font height + 5 pixels; it is
// redone on every font change.
void RibbonGroup::updateMargins() { row_->setContentsMargins(4, 3, 5, fontMetrics().height() + 5); }

void RibbonGroup::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) updateMargins();
}

RibbonButton* RibbonGroup::addLargeButton(QAction* action) { return addButton(action, RibbonButton::Kind::Large); }

RibbonButton* RibbonGroup::addSmallButton(QAction* action) { return addButton(action, RibbonButton::Kind::Small); }

RibbonButton* RibbonGroup::addDropDown(QAction* action, QMenu* menu, RibbonButton::Kind kind) {
  RibbonButton* button = addButton(action, kind);
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->updateGeometry();
  // The open menu takes the mouse, so the button never hears it leave and would keep its hover face:
  // once the menu is closed, the pointer's real place decides.
  connect(menu, &QMenu::aboutToHide, button, [button] {
    QTimer::singleShot(0, button, [button] {
      if (!button->rect().contains(button->mapFromGlobal(QCursor::pos()))) button->setAttribute(Qt::WA_UnderMouse, false);
      button->update();
    });
  });
  return button;
}

RibbonButton* RibbonGroup::addButton(QAction* action, RibbonButton::Kind kind) {
  auto* button = new RibbonButton(action, kind, this);
  if (kind == RibbonButton::Kind::Large) {
    // A large button ends the current small column, so the next small button starts a new one;
    // separators and widgets do the same.
    smallColumn_ = nullptr;
    row_->addWidget(button, 0, Qt::AlignTop);
    return button;
  }
  // The column's stretch counts too: with 3 buttons count() is 4, so the fourth small button opens
  // a new column.
  if (!smallColumn_ || smallColumn_->count() > 3) {
    smallColumn_ = new QVBoxLayout;
    smallColumn_->setSpacing(0);
    smallColumn_->addStretch(1);
    row_->addLayout(smallColumn_);
  }
  // Inserted before the trailing stretch, so buttons stack from the top.
  smallColumn_->insertWidget(smallColumn_->count() - 1, button, 0, Qt::AlignLeft);
  return button;
}

void RibbonGroup::addSeparator() {
  smallColumn_ = nullptr;
  row_->addWidget(new GroupSeparator(this));
}

void RibbonGroup::addWidget(QWidget* widget) {
  smallColumn_ = nullptr;
  widget->setParent(this);
  row_->addWidget(widget, 0, Qt::AlignVCenter);
}

// Used by both size hints, so a group is never narrower than its caption plus 18 px.
int RibbonGroup::captionWidth() const { return fontMetrics().horizontalAdvance(caption_) + 18; }

QSize RibbonGroup::sizeHint() const {
  QSize size = QWidget::sizeHint();
  size.setWidth(qMax(size.width(), captionWidth()));
  return size;
}

QSize RibbonGroup::minimumSizeHint() const {
  QSize size = QWidget::minimumSizeHint();
  size.setWidth(qMax(size.width(), captionWidth()));
  return size;
}

void RibbonGroup::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const int captionHeight = fontMetrics().height() + 4;
  p.setPen(kCaption);
  p.drawText(QRect(0, height() - captionHeight - 1, width() - 1, captionHeight), Qt::AlignCenter, caption_);
  p.setPen(kSeparator);
  p.drawLine(width() - 1, 5, width() - 1, height() - 6);
}

// ---- RibbonPage

RibbonPage::RibbonPage(const QString& name, const QString& caption, QWidget* parent)
    : QWidget(parent), caption_(caption) {
  setObjectName(name);
  row_ = new QHBoxLayout(this);
  row_->setContentsMargins(3, 1, 6, 0);
  row_->setSpacing(0);
  // The tail spacer keeps the groups packed to the left; insert puts new items in front of it.
  tail_ = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
  row_->addItem(tail_);
}

RibbonGroup* RibbonPage::addGroup(const QString& caption) {
  auto* group = new RibbonGroup(caption, this);
  insert(group);
  return group;
}

RibbonGroup* RibbonPage::group(const QString& caption) const {
  for (RibbonGroup* g : groups())
    if (g->caption() == caption) return g;
  return nullptr;
}

QList<RibbonGroup*> RibbonPage::groups() const { return findChildren<RibbonGroup*>(Qt::FindDirectChildrenOnly); }

void RibbonPage::addStretch() {
  if (tail_) {
    row_->removeItem(tail_);
    delete tail_;
    tail_ = nullptr;
  }
  // Once the tail is gone, insert appends at the end, so later items land right of this stretch.
  row_->addStretch(1);
}

void RibbonPage::addWidget(QWidget* widget) {
  widget->setParent(this);
  insert(widget);
}

void RibbonPage::insert(QWidget* widget) {
  // Example: tail spacer and two groups give count 3, so the new item goes to place 2, before the
  // spacer.
  const int at = tail_ ? row_->count() - 1 : row_->count();
  // Groups fill the height; other widgets are centred vertically.
  if (qobject_cast<RibbonGroup*>(widget))
    row_->insertWidget(at, widget);
  else
    row_->insertWidget(at, widget, 0, Qt::AlignVCenter);
}

// ---- Ribbon

Ribbon::Ribbon(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 1);
  outer->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 4, 0);
  top->setSpacing(0);
  appButton_ = new AppButton(this);
  appButton_->setObjectName(QStringLiteral("RibbonApplicationButton"));
  // Hidden until setApplicationMenu gives it a menu.
  appButton_->hide();
  connect(appButton_, &QToolButton::clicked, this, &Ribbon::showApplicationMenu);
  appShortcut_ = new QShortcut(this);
  connect(appShortcut_, &QShortcut::activated, this, &Ribbon::showApplicationMenu);
  // Also sets the Alt+D shortcut.
  setApplicationButtonText(QStringLiteral("Datei"));
  tabs_ = new QTabBar(this);
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  tabs_->setFocusPolicy(Qt::TabFocus);
  connect(tabs_, &QTabBar::currentChanged, this, &Ribbon::onTabChanged);
  corner_ = new QHBoxLayout;
  corner_->setSpacing(1);
  top->addWidget(appButton_);
  top->addSpacing(6);
  top->addWidget(tabs_, 0, Qt::AlignBottom);
  top->addStretch(1);
  top->addLayout(corner_);

  stack_ = new QStackedWidget(this);
  outer->addLayout(top);
  outer->addWidget(stack_);
  applyFont();
  // A ribbon without a parent is its own window, and window_ stays null.
  followWindow();
}

void Ribbon::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyFont();
  if (event->type() == QEvent::ParentChange) followWindow();
}

void Ribbon::followWindow() {
  // Runs on every parent change but reattaches only when the top window really changed.
  if (window_ == window()) return;
  if (window_) window_->removeEventFilter(this);
  window_ = window() != this ? window() : nullptr;
  if (!window_) return;
  window_->installEventFilter(this);
  // Setting the ribbon's font sends a FontChange, whose applyFont passes the font on to the parts.
  takeFont(this, window_->font());
}

bool Ribbon::eventFilter(QObject* watched, QEvent* event) {
  // A font the desktop delivers late reaches the window first; the window's own font is settled only
  // once all its widgets heard of the change.
  if (watched == window_ && (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange))
    QTimer::singleShot(0, this, [this] {
      // window_ is checked again, as the window may have changed before the deferred call runs.
      if (window_) takeFont(this, window_->font());
    });
  return QWidget::eventFilter(watched, event);
}

void Ribbon::applyFont() {
  // The tab height follows the font: a font height of 15 gives 26 px tabs. The sheet is set only
  // when it differs.
  const QString sheet = hintStyleSheet() + QStringLiteral(
                                               "QTabBar::tab { color: #2d3339; background: transparent;"
                                               " border: 1px solid transparent; border-bottom: none;"
                                               " border-top-left-radius: 3px; border-top-right-radius: 3px;"
                                               " padding: 0px 14px; margin: 0px 1px; height: %1px; }"
                                               "QTabBar::tab:hover:!selected { color: #1d5fae; background: #edf3fb; }"
                                               "QTabBar::tab:selected { color: #1d5fae; background: %2; border-color: %3; }")
                                               .arg(tabRowHeight(fontMetrics()) - 1)
                                               .arg(kPanel.name(), kPanelBorder.name());
  if (styleSheet() != sheet) setStyleSheet(sheet);
  takeFont(appButton_, font());
  takeFont(tabs_, font());
  // findChildren searches all levels, so buttons and groups on every page of the stack are
  // reached.
  for (RibbonButton* b : findChildren<RibbonButton*>()) takeFont(b, font());
  for (RibbonGroup* g : findChildren<RibbonGroup*>()) takeFont(g, font());
}

RibbonPage* Ribbon::addPage(const QString& name, const QString& caption) {
  // The page keeps its caption without "&", while the tab keeps the "&" for its Alt letter.
  auto* page = new RibbonPage(name, withoutMnemonic(caption), stack_);
  pages_.append(page);
  stack_->addWidget(page);
  // Appending to pages_, the stack and the tabs together keeps their indexes equal; indexOf and
  // onTabChanged rely on it.
  tabs_->addTab(caption);
  return page;
}

RibbonPage* Ribbon::page(const QString& name) const {
  for (RibbonPage* p : pages_)
    if (p->name() == name) return p;
  return nullptr;
}

QList<RibbonPage*> Ribbon::pages() const { return pages_; }

int Ribbon::indexOf(RibbonPage* page) const { return pages_.indexOf(page); }

void Ribbon::setPageVisible(RibbonPage* page, bool visible) {
  const int index = indexOf(page);
  if (index < 0) return;
  // QTabBar only marks its tabs for a new layout, and a repeated call with the same state clears that
  // mark again before the layout happened: only changes go through, and the row is measured anew.
  if (tabs_->isTabVisible(index) != visible) {
    // Hiding the current tab makes the tab bar move its selection; adjusting_ keeps that move from
    // clearing pending_.
    adjusting_ = true;
    tabs_->setTabVisible(index, visible);
    adjusting_ = false;
    tabs_->updateGeometry();
  }
  // A page asked for while its tab was hidden becomes current as soon as the tab shows.
  if (visible && pending_ == page) setCurrentPage(page);
}

bool Ribbon::isPageVisible(RibbonPage* page) const {
  const int index = indexOf(page);
  return index >= 0 && tabs_->isTabVisible(index);
}

void Ribbon::setCurrentPage(RibbonPage* page) {
  const int index = indexOf(page);
  if (index < 0) return;
  // Kept as pending instead of selecting a hidden tab.
  if (!tabs_->isTabVisible(index)) {
    pending_ = page;
    return;
  }
  pending_ = nullptr;
  tabs_->setCurrentIndex(index);
}

RibbonPage* Ribbon::currentPage() const {
  const int index = tabs_->currentIndex();
  // A current tab that is hidden counts as no page; value() also gives null past the end.
  return index >= 0 && tabs_->isTabVisible(index) ? pages_.value(index) : nullptr;
}

void Ribbon::onTabChanged(int index) {
  if (index < 0) return;
  // Any other change of tab drops the pending page.
  if (!adjusting_) pending_ = nullptr;
  stack_->setCurrentIndex(index);
  emit currentPageChanged(pages_.value(index));
}

ApplicationMenu* Ribbon::applicationMenu() const { return appMenu_; }

void Ribbon::setApplicationMenu(ApplicationMenu* menu) {
  appMenu_ = menu;
  appButton_->setVisible(menu != nullptr);
}

void Ribbon::setApplicationButtonText(const QString& text) {
  appButton_->setText(text);
  // The keyboard's way to the menu, as Alt+D opens the "Datei" menu of a menu bar.
  appShortcut_->setKey(text.isEmpty() ? QKeySequence() : QKeySequence(QStringLiteral("Alt+") + text.at(0).toUpper()));
  appButton_->updateGeometry();
}

void Ribbon::showApplicationMenu() {
  // The menu opens at the button's lower left corner.
  if (appMenu_) appMenu_->popup(appButton_->mapToGlobal(QPoint(0, appButton_->height())), appButton_);
}

RibbonButton* Ribbon::addCornerAction(QAction* action) {
  // Corner buttons sit right of the tab row's stretch, at its right end.
  auto* button = new RibbonButton(action, RibbonButton::Kind::Symbol, this);
  corner_->addWidget(button, 0, Qt::AlignVCenter);
  return button;
}

void Ribbon::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Everything above the stack is the tab row and gets the tab row's colour.
  const int panelTop = stack_->geometry().top();
  p.fillRect(0, 0, width(), panelTop, kTabRow);
  p.fillRect(0, panelTop, width(), height() - panelTop, kPanel);
  // The selected tab paints over this line, so it opens into its page.
  p.setPen(kPanelBorder);
  p.drawLine(0, panelTop - 1, width(), panelTop - 1);
  p.setPen(kPanelBottom);
  p.drawLine(0, height() - 1, width(), height() - 1);
}

}  // namespace ui
