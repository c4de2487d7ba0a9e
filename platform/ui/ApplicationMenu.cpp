/*
 * A popup menu in the ribbon's flat look with three parts: a column of entries on the left, an
 * optional side list on the right, and an optional row of buttons along the bottom. Entries and
 * buttons are MenuItems that mirror a QAction; a click hides the menu and then triggers the
 * action. Side items report only their index through sideItemChosen. The side panel and the button
 * row stay hidden until setSideList gives them items or addButton adds the first button. popup
 * sizes the menu, keeps it on one screen and focuses the first usable item.
 */
#include "platform/ui/ApplicationMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/ui/RibbonStyle.h"

namespace ui {

using namespace ribbonstyle;

namespace {

const QColor kMenuBack{0xff, 0xff, 0xff};
const QColor kBottomBack{0xee, 0xf1, 0xf4};

// One clickable line of the menu, painted in the ribbon's flat look.
class MenuItem : public QAbstractButton {
 public:
  enum class Kind { Entry, SideItem, Button };

  // Hover is switched on so the item repaints as the mouse enters and leaves, since its hot look
  // depends on underMouse. A button keeps its width fixed, while entries and side items stretch to
  // fill their column.
  MenuItem(Kind kind, QWidget* parent) : QAbstractButton(parent), kind_(kind) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(kind == Kind::Button ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
  }

  // Keeps caption, symbol and state in step with action.
  void follow(QAction* action) {
    action_ = action;
    // Each QAction::changed signal copies caption, icon, enabled and visible state into the item
    // again, and updateGeometry lets the layout use the new size hint.
    auto sync = [this] {
      setText(action_->iconText());
      setIcon(action_->icon());
      setEnabled(action_->isEnabled());
      setVisible(action_->isVisible());
      updateGeometry();
    };
    sync();
    // The connection's context is the item, so it ends when the item is destroyed, even if the
    // action outlives it.
    connect(action, &QAction::changed, this, sync);
  }
  QAction* action() const { return action_; }
  void setDescription(const QString& text) { description_ = text; }

  QSize sizeHint() const override {
    const QFontMetrics fm = fontMetrics();
    switch (kind_) {
      case Kind::Entry: {
        // An entry leaves 50 px for the icon column and 16 px of margin, and takes the wider of
        // its bold caption and its description. With font height 16 a described entry is max(46,
        // 2·16+14) = 46 high; with height 20 it is 54. Without a description it is 40 high.
        const int text = qMax(captionMetrics().horizontalAdvance(this->text()), fm.horizontalAdvance(description_));
        return {50 + text + 16, description_.isEmpty() ? 40 : qMax(46, 2 * fm.height() + 14)};
      }
      case Kind::SideItem:
        return {200, fm.height() + 10};
      case Kind::Button:
        break;
    }
    // A button is 10 px of padding, a 16 px icon and a 6 px gap when it has an icon (42 px in
    // all), or 20 px without one, plus its text.
    return {fm.horizontalAdvance(text()) + (icon().isNull() ? 20 : 42), fm.height() + 12};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const bool hot = isEnabled() && (underMouse() || showsFocus(this));
    const QRectF face = QRectF(rect()).adjusted(1, 0, -1, 0);
    // A resting button gets its own white rounded box with a border, so it still reads as a
    // button. Every hovered, pressed or focused item uses the ribbon's shared face.
    if (kind_ == Kind::Button && !hot && !isDown()) {
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(kPanelBottom);
      p.setBrush(Qt::white);
      p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    } else {
      paintFace(p, face, isDown() ? Face::Down : hot ? Face::Hover : Face::Rest);
    }
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QColor textColor = isEnabled() ? kText : kDisabledText;
    const QFontMetrics fm = fontMetrics();
    // An entry shares its action with a ribbon button, whose letter for Alt it shows too.
    const int mnemonic = style()->styleHint(QStyle::SH_UnderlineShortcut, nullptr, this) ? Qt::TextShowMnemonic
                                                                                          : Qt::TextHideMnemonic;
    switch (kind_) {
      case Kind::Entry: {
        p.drawPixmap(9, (height() - 32) / 2, icon().pixmap(QSize(32, 32), devicePixelRatioF(), mode));
        const QRect text = rect().adjusted(50, 0, -8, 0);
        p.setPen(textColor);
        if (description_.isEmpty()) {
          p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | mnemonic, this->text());
          break;
        }
        // The caption and description lines are centred as a block 2 px apart. At height 46 and
        // font height 16, top is (46−34)/2 = 6, so the caption covers 6–22 and the description
        // 24–40.
        const int top = (height() - 2 * fm.height() - 2) / 2;
        p.setFont(captionFont());
        p.drawText(QRect(text.left(), top, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter | mnemonic,
                   this->text());
        p.setFont(font());
        p.setPen(isEnabled() ? kCaption : kDisabledText);
        p.drawText(QRect(text.left(), top + fm.height() + 2, text.width(), fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(description_, Qt::ElideRight, text.width()));
        break;
      }
      case Kind::SideItem:
        p.setPen(textColor);
        p.drawText(rect().adjusted(8, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(text(), Qt::ElideMiddle, width() - 14));
        break;
      case Kind::Button: {
        int x = 10;
        if (!icon().isNull()) {
          p.drawPixmap(x, (height() - 16) / 2, icon().pixmap(QSize(16, 16), devicePixelRatioF(), mode));
          x += 22;
        }
        p.setPen(textColor);
        p.drawText(QRect(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter | mnemonic, text());
        break;
      }
    }
  }

 private:
  QFont captionFont() const {
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    return f;
  }
  QFontMetrics captionMetrics() const { return QFontMetrics(captionFont()); }

  Kind kind_;
  QAction* action_ = nullptr;
  QString description_;
};

class MenuSeparator : public QWidget {
 public:
  explicit MenuSeparator(QWidget* parent) : QWidget(parent) { setFixedHeight(7); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setPen(kSeparator);
    p.drawLine(50, 3, width() - 8, 3);
  }
};

}  // namespace

// As a Qt::Popup the frame closes on a click outside it. The 1 px outer margin leaves room for the
// border that paintEvent draws.
ApplicationMenu::ApplicationMenu(QWidget* parent) : QFrame(parent, Qt::Popup) {
  setObjectName(QStringLiteral("ApplicationMenu"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(1, 1, 1, 1);
  outer->setSpacing(0);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  auto* left = new QWidget(this);
  left->setMinimumWidth(270);
  entries_ = new QVBoxLayout(left);
  entries_->setContentsMargins(4, 5, 4, 5);
  entries_->setSpacing(1);
  // The trailing stretch keeps the entries packed at the top. addEntry and addSeparator insert at
  // count()−1 so they always land above it.
  entries_->addStretch(1);
  body->addWidget(left, 1);

  side_ = new QWidget(this);
  side_->setFixedWidth(290);
  auto* sideLayout = new QVBoxLayout(side_);
  sideLayout->setContentsMargins(8, 6, 8, 6);
  sideLayout->setSpacing(2);
  sideCaption_ = new QLabel(side_);
  sideCaption_->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; color: #2d3339; padding: 3px 6px 6px 6px;"
                                             " border-bottom: 1px solid %1; }")
                                  .arg(kPanelBorder.name()));
  sideLayout->addWidget(sideCaption_);
  sideList_ = new QVBoxLayout;
  sideList_->setSpacing(0);
  sideLayout->addLayout(sideList_);
  sideLayout->addStretch(1);
  side_->hide();
  body->addWidget(side_);

  bottom_ = new QWidget(this);
  buttons_ = new QHBoxLayout(bottom_);
  buttons_->setContentsMargins(6, 6, 6, 6);
  buttons_->setSpacing(6);
  // This stretch comes first, so buttons added later line up at the right edge.
  buttons_->addStretch(1);
  bottom_->hide();

  outer->addLayout(body, 1);
  outer->addWidget(bottom_);
}

QAbstractButton* ApplicationMenu::addEntry(QAction* action, const QString& description) {
  auto* item = new MenuItem(MenuItem::Kind::Entry, this);
  item->setDescription(description);
  item->follow(action);
  // The action is captured directly, so choose hides the menu before the action runs, even if the
  // action opens a dialog.
  connect(item, &QAbstractButton::clicked, this, [this, action] { choose(action); });
  entries_->insertWidget(entries_->count() - 1, item);
  actionButtons_.append(item);
  return item;
}

void ApplicationMenu::addSeparator() { entries_->insertWidget(entries_->count() - 1, new MenuSeparator(this)); }

QAbstractButton* ApplicationMenu::addButton(QAction* action) {
  auto* item = new MenuItem(MenuItem::Kind::Button, bottom_);
  item->follow(action);
  connect(item, &QAbstractButton::clicked, this, [this, action] { choose(action); });
  buttons_->addWidget(item);
  actionButtons_.append(item);
  bottom_->show();
  return item;
}

void ApplicationMenu::setSideList(const QString& caption, const QStringList& items) {
  // Old side items are deleted, which also removes them from sideList_, before the new list is
  // built.
  qDeleteAll(sideButtons_);
  sideButtons_.clear();
  sideItems_ = items;
  sideCaption_->setText(caption);
  for (int i = 0; i < items.size(); ++i) {
    auto* item = new MenuItem(MenuItem::Kind::SideItem, side_);
    item->setText(items[i]);
    item->setToolTip(items[i]);
    // The index is captured by value, so each item reports its own position in items.
    connect(item, &QAbstractButton::clicked, this, [this, i] {
      hide();
      emit sideItemChosen(i);
    });
    sideList_->addWidget(item);
    sideButtons_.append(item);
  }
  // Tab and the arrows take the list in reading order: after the entries on its left, before the
  // buttons below (made later, its items would come last).
  QWidget* vorher = nullptr;
  // The last action button outside the bottom row is the last entry, and the side items are
  // chained after it in the tab order.
  for (QAbstractButton* b : actionButtons_)
    if (b->parentWidget() != bottom_) vorher = b;
  for (QAbstractButton* item : sideButtons_) {
    if (vorher) setTabOrder(vorher, item);
    vorher = item;
  }
  side_->setVisible(!items.isEmpty());
}

QAbstractButton* ApplicationMenu::buttonFor(const QAction* action) const {
  for (QAbstractButton* b : actionButtons_)
    if (static_cast<MenuItem*>(b)->action() == action) return b;
  return nullptr;
}

// QList::value gives nullptr for an index outside the list.
QAbstractButton* ApplicationMenu::sideItem(int index) const { return sideButtons_.value(index); }

void ApplicationMenu::choose(QAction* action) {
  hide();
  action->trigger();
}

void ApplicationMenu::popup(const QPoint& pos, QWidget* opener) {
  opener_ = opener;
  // Entries, the side list or the buttons may have been hidden or shown since the last opening: the
  // menu takes the size of what it shows now, smaller as well as larger.
  if (QLayout* l = layout()) {
    // Invalidating and activating the layout before sizeHint makes the menu shrink as well as grow
    // after items were hidden or shown.
    l->invalidate();
    l->activate();
  }
  resize(sizeHint());
  const QScreen* screen = QGuiApplication::screenAt(pos);
  if (!screen) screen = QGuiApplication::primaryScreen();
  QPoint at = pos;
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The top-left corner is clamped so the whole menu stays in the screen's available area. With
    // the area 0–1919 wide, width 600 and pos.x 1500, x becomes min(1500, 1320) = 1320. A menu
    // wider than the area keeps its left edge at area.left().
    at.setX(qMax(area.left(), qMin(at.x(), area.right() - width() + 1)));
    at.setY(qMax(area.top(), qMin(at.y(), area.bottom() - height() + 1)));
  }
  move(at);
  // Each opening starts without the keyboard-focus flag; the arrow keys set it again.
  setAttribute(Qt::WA_KeyboardFocusChange, false);
  show();
  // Focus goes to the first visible, enabled item in order of adding, so Return and the arrows
  // work at once.
  for (QAbstractButton* b : actionButtons_)
    if (!b->isHidden() && b->isEnabled()) {
      b->setFocus(Qt::PopupFocusReason);
      break;
    }
}

void ApplicationMenu::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      hide();
      return;
    case Qt::Key_Down:
    case Qt::Key_Up:
      // The flag is set before focus moves, and update repaints so the new focus is visible.
      setAttribute(Qt::WA_KeyboardFocusChange);
      if (event->key() == Qt::Key_Down)
        focusNextChild();
      else
        focusPreviousChild();
      update();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Only a button inside this menu is clicked; a focus widget elsewhere is left alone.
      if (auto* b = qobject_cast<QAbstractButton*>(focusWidget()); b && isAncestorOf(b)) b->click();
      return;
    default:
      // As in every menu, an entry's underlined letter alone chooses it.
      if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !event->text().isEmpty()) {
        // The key is matched, ignoring case, against "&" followed by the letter in each caption,
        // so "&Öffnen" is chosen by ö. The first visible, enabled match in order of adding wins.
        const QString buchstabe = QLatin1Char('&') + event->text().toLower();
        for (QAbstractButton* b : actionButtons_)
          if (!b->isHidden() && b->isEnabled() && b->text().toLower().contains(buchstabe)) {
            b->click();
            return;
          }
      }
      QFrame::keyPressEvent(event);
  }
}

void ApplicationMenu::mousePressEvent(QMouseEvent* event) {
  // Without this the press that closes the menu would reach the opener again and reopen it.
  const bool onOpener =
      opener_ && opener_->rect().contains(opener_->mapFromGlobal(event->globalPosition().toPoint()));
  // The attribute is decided for each press: only a press on the opener is kept from being
  // replayed once the popup closes.
  setAttribute(Qt::WA_NoMouseReplay, onOpener);
  QFrame::mousePressEvent(event);
}

void ApplicationMenu::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kMenuBack);
  // The panel backgrounds follow the child widgets' geometry, so they are only painted while those
  // widgets are shown.
  if (side_->isVisible()) {
    const QRect side = side_->geometry();
    p.fillRect(side, kPanel);
    p.setPen(kPanelBorder);
    p.drawLine(side.topLeft(), side.bottomLeft());
  }
  if (bottom_->isVisible()) {
    const QRect bottom = bottom_->geometry();
    p.fillRect(bottom, kBottomBack);
    p.setPen(kPanelBorder);
    p.drawLine(bottom.topLeft(), bottom.topRight());
  }
  p.setPen(QColor(0x8f, 0x99, 0xa5));
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace ui
