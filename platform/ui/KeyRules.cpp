#include "platform/ui/KeyRules.h"

#include <utility>

#include <QAbstractItemView>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcutEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "platform/sys/LongStep.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/TypingSteps.h"

namespace ui {

namespace {

template <class T>
T* enclosing(QObject* AObject) {
  for (QObject* o = AObject; o; o = o->parent()) {
    if (auto* t = qobject_cast<T*>(o)) return t;
    if (o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) break;
  }
  return nullptr;
}

bool returnPressesButton(QObject* AWatched, const QKeyEvent* AKey) {
  if (AKey->key() != Qt::Key_Return && AKey->key() != Qt::Key_Enter) return false;
  if (AKey->modifiers() & ~Qt::KeyboardModifiers(Qt::KeypadModifier)) return false;
  auto* button = qobject_cast<QAbstractButton*>(AWatched);
  if (!button || !button->hasFocus() || !button->isEnabled()) return false;
  if (!qobject_cast<QPushButton*>(button) && !qobject_cast<QToolButton*>(button)) return false;
  // A button with a menu is pressed by opening its menu, as Space does.
  if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu()) {
    push->showMenu();
    return true;
  }
  if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup) {
    tool->showMenu();
    return true;
  }
  button->click();
  return true;
}

// On a page of tabs, Ctrl+Tab, Ctrl+PgDn and their reverse turn the page from whatever control has the
// keys: a box or a grid would otherwise take them as a step through its own values (Ctrl+PgDn in the
// school-year box chose another year).
bool ctrlTurnsPage(QObject* AWatched, const QKeyEvent* AKey) {
  const int key = AKey->key();
  if (!(AKey->modifiers() & Qt::ControlModifier) || (AKey->modifiers() & Qt::AltModifier)) return false;
  if (key != Qt::Key_Tab && key != Qt::Key_Backtab && key != Qt::Key_PageDown && key != Qt::Key_PageUp) return false;
  auto* widget = static_cast<QWidget*>(AWatched);
  // The lists that drop down from a box keep their keys; the tabs themselves know these keys.
  if (widget->window()->windowType() == Qt::Popup || qobject_cast<QTabWidget*>(widget) || qobject_cast<QTabBar*>(widget))
    return false;
  QTabWidget* tabs = enclosing<QTabWidget>(widget->parent());
  if (!tabs || !tabs->isEnabled()) return false;
  // The tabs know Ctrl+Tab and Ctrl+Shift+Backtab; the page keys are said as those.
  const bool vor = key == Qt::Key_PageDown || (key == Qt::Key_Tab && !(AKey->modifiers() & Qt::ShiftModifier));
  QKeyEvent weiter(QEvent::KeyPress, vor ? Qt::Key_Tab : Qt::Key_Backtab,
                   vor ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
  QCoreApplication::sendEvent(tabs, &weiter);
  return true;
}

bool tabLeavesGrid(QObject* AWatched, QKeyEvent* AKey) {
  const int key = AKey->key();
  const bool ctrl = AKey->modifiers() & Qt::ControlModifier;
  const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
  if (!tab || (AKey->modifiers() & Qt::AltModifier)) return false;
  auto* view = enclosing<QAbstractItemView>(AWatched);
  // The lists that drop down from a box keep their keys.
  if (!view || view->window()->windowType() == Qt::Popup) return false;
  if (!ctrl && view->property(kTabInZellen).toBool()) return false;
  const bool next = key == Qt::Key_Tab && !(AKey->modifiers() & Qt::ShiftModifier);
  if (QWidget* ziel = nextOutside(view, next)) ziel->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Tab leaves a box of several lines (a note, a remark) as it leaves every other field: typed there it
// would add a tab character and hold the keyboard. A box that needs the character sets kTabImText.
bool tabLeavesText(QObject* AWatched, const QKeyEvent* AKey) {
  const int key = AKey->key();
  if ((key != Qt::Key_Tab && key != Qt::Key_Backtab) || (AKey->modifiers() & Qt::AltModifier)) return false;
  auto* widget = static_cast<QWidget*>(AWatched);
  bool editierbar = false;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(widget))
    editierbar = !plain->isReadOnly() && !plain->tabChangesFocus();
  else if (auto* rich = qobject_cast<QTextEdit*>(widget))
    editierbar = !rich->isReadOnly() && !rich->tabChangesFocus();
  if (!editierbar || widget->property(kTabImText).toBool()) return false;
  const bool next = key == Qt::Key_Tab && !(AKey->modifiers() & Qt::ShiftModifier);
  if (QWidget* ziel = nextOutside(widget, next)) ziel->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

// Alt with a letter is a command (a menu's or a button's underlined letter): where none has that
// letter, nothing is typed either (a text box would take "n" for Alt+N). AltGr is no Alt here.
bool altTypesNothing(QObject* AWatched, QKeyEvent* AKey) {
  if ((AKey->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) != Qt::AltModifier) return false;
  if (AKey->text().isEmpty() || !AKey->text().at(0).isPrint()) return false;
  return AWatched->inherits("QLineEdit") || AWatched->inherits("QAbstractScrollArea") || AWatched->inherits("QAbstractSpinBox") ||
         AWatched->inherits("QComboBox");
}

// F10 opens the first menu of the window's menu bar, as on other desktops.
bool f10OpensMenu(QObject* AWatched, QKeyEvent* AKey) {
  if (AKey->key() != Qt::Key_F10 || (AKey->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  QWidget* fenster = static_cast<QWidget*>(AWatched)->window();
  for (QMenuBar* bar : fenster->findChildren<QMenuBar*>()) {
    if (!bar->isVisible() || bar->window() != fenster) continue;
    for (QAction* a : bar->actions())
      if (a->isVisible() && a->isEnabled() && !a->isSeparator()) {
        bar->setActiveAction(a);
        return true;
      }
  }
  return false;
}

// Alt with a button's letter presses it at once. Qt presses it a tenth of a second later, to show it
// pressed, and the keys typed meanwhile went into the window first: a remark typed on after Alt+S was
// saved with the keys meant for the window under it. A button with a menu opens it as before.
bool mnemonicPressesNow(QObject* AWatched, const QShortcutEvent* AEvent) {
  auto* button = qobject_cast<QAbstractButton*>(AWatched);
  if (!button || AEvent->isAmbiguous() || !button->isEnabled() || !button->isVisible()) return false;
  if (auto* push = qobject_cast<QPushButton*>(button); push && push->menu()) return false;
  if (auto* tool = qobject_cast<QToolButton*>(button); tool && tool->menu()) return false;
  if (button->focusPolicy() != Qt::NoFocus) button->setFocus(Qt::ShortcutFocusReason);
  button->window()->setAttribute(Qt::WA_KeyboardFocusChange);
  button->click();
  return true;
}

bool isCtrlY(const QKeyEvent* AKey) {
  return AKey->key() == Qt::Key_Y && (AKey->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

// The text of an editable box of several lines; nullptr for every other widget.
QTextDocument* editableText(QObject* AWatched) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(AWatched); plain && !plain->isReadOnly()) return plain->document();
  if (auto* rich = qobject_cast<QTextEdit*>(AWatched); rich && !rich->isReadOnly()) return rich->document();
  return nullptr;
}

QTextCursor textCursorOf(QObject* AWatched) {
  if (auto* plain = qobject_cast<QPlainTextEdit*>(AWatched)) return plain->textCursor();
  return static_cast<QTextEdit*>(AWatched)->textCursor();
}

// Ctrl+Y redoes in every text field, as Ctrl+Shift+Z does.
bool ctrlYRedoes(QObject* AWatched, const QKeyEvent* AKey) {
  if (!isCtrlY(AKey)) return false;
  if (auto* line = qobject_cast<QLineEdit*>(AWatched); line && !line->isReadOnly()) {
    line->redo();
    return true;
  }
  if (!editableText(AWatched)) return false;
  if (auto* plain = qobject_cast<QPlainTextEdit*>(AWatched))
    plain->redo();
  else
    static_cast<QTextEdit*>(AWatched)->redo();
  return true;
}

class KeyRules : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (FWeiter) return QObject::eventFilter(AWatched, AEvent);
    // A shortcut of the window never takes Ctrl+Y from a text field.
    if (AEvent->type() == QEvent::ShortcutOverride && AWatched->isWidgetType() &&
        isCtrlY(static_cast<QKeyEvent*>(AEvent)) &&
        (editableText(AWatched) || (qobject_cast<QLineEdit*>(AWatched) && !static_cast<QLineEdit*>(AWatched)->isReadOnly()))) {
      AEvent->accept();
      return true;
    }
    if (AEvent->type() == QEvent::Shortcut && mnemonicPressesNow(AWatched, static_cast<QShortcutEvent*>(AEvent))) return true;
    if (AEvent->type() == QEvent::KeyPress && AWatched->isWidgetType()) {
      auto* key = static_cast<QKeyEvent*>(AEvent);
      if (returnPressesButton(AWatched, key) || ctrlTurnsPage(AWatched, key) || tabLeavesGrid(AWatched, key) ||
          tabLeavesText(AWatched, key) || altTypesNothing(AWatched, key) || f10OpensMenu(AWatched, key) ||
          ctrlYRedoes(AWatched, key) || typedInSteps(AWatched, key))
        return true;
    }
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  // A key typed into a box of several lines is handled by the box (and its own filters) as always, but
  // within an edit block where it starts a word: one Ctrl+Z then takes back a word, not the whole text.
  bool typedInSteps(QObject* AWatched, QKeyEvent* AKey) {
    if (AKey->text().isEmpty() || !AKey->text().at(0).isPrint() ||
        (AKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return false;
    if (!editableText(AWatched)) return false;
    const QPointer<QObject> box(AWatched);
    QTextCursor schritt = textCursorOf(AWatched);
    const bool neu = FSchritte.startsStep(schritt, AKey->text());
    if (neu) schritt.beginEditBlock();
    const bool vorher = std::exchange(FWeiter, true);
    // notify keeps the key as the user's (sendEvent would make it the program's own).
    QCoreApplication::instance()->notify(AWatched, AKey);
    FWeiter = vorher;
    if (neu) schritt.endEditBlock();
    if (box) FSchritte.typed(textCursorOf(box));
    AKey->accept();  // delivered: no parent gets it again
    return true;
  }

  bool FWeiter = false;  // a key passed on by typedInSteps
  TypingSteps FSchritte;
};

}  // namespace

QWidget* nextOutside(QWidget* AWidget, bool ANext) {
  QWidget* w = AWidget;
  QWidget* const fenster = AWidget->window();
  // The chain is a ring; its length bounds the walk.
  for (int i = 0; i < 100000; ++i) {
    w = ANext ? w->nextInFocusChain() : w->previousInFocusChain();
    if (!w || w == AWidget) return nullptr;
    if (AWidget->isAncestorOf(w) || w->window() != fenster) continue;
    if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && w->isVisibleTo(fenster) && !w->focusProxy())
      return w;
  }
  return nullptr;
}

namespace {

// Drops every key until it is taken away, except in a window that opened meanwhile (a message shown
// by what the closed window's caller does next): that one takes its keys.
class KeySperre : public QObject {
 public:
  explicit KeySperre(QObject* AParent) : QObject(AParent) { setObjectName(kName); }
  static constexpr char kName[] = "klwKeySperre";
  int gedrueckt = 0;
  const QPointer<QWidget> modal = QApplication::activeModalWidget();
  const int ebene = QThread::currentThread()->loopLevel();
  int runden = 0;

  // Counts the turns of the loop the window returned to; keys waiting in the window system's queue
  // are delivered within them. A step away meanwhile (a save) holds the keys back: its turns count not.
  void weiter() {
    const bool zaehlt = QThread::currentThread()->loopLevel() <= ebene && !sys::longStepAway();
    if (zaehlt && ++runden > kRunden) {
      qApp->removeEventFilter(this);
      if (gedrueckt > 0) prompter().beep();
      deleteLater();
      return;
    }
    if (zaehlt)
      QMetaObject::invokeMethod(this, &KeySperre::weiter, Qt::QueuedConnection);
    else
      QTimer::singleShot(10, this, &KeySperre::weiter);
  }

 protected:
  bool eventFilter(QObject*, QEvent* AEvent) override {
    if (QApplication::activeModalWidget() != modal) return false;
    switch (AEvent->type()) {
      case QEvent::KeyPress:
        ++gedrueckt;
        return true;
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
        return true;
      default:
        return false;
    }
  }

 private:
  // From the display's queue to a window: read, handed to the window system layer, delivered.
  static constexpr int kRunden = 3;
};

}  // namespace

void fenceKeysTypedAhead() {
  if (!qApp) return;
  // Installed last, it comes before every other filter, the key rules too.
  auto* sperre = new KeySperre(qApp);
  qApp->installEventFilter(sperre);
  QMetaObject::invokeMethod(sperre, &KeySperre::weiter, Qt::QueuedConnection);
}

void endKeyFences() {
  if (!qApp) return;
  for (QObject* sperre : qApp->findChildren<QObject*>(QLatin1String(KeySperre::kName), Qt::FindDirectChildrenOnly)) {
    qApp->removeEventFilter(sperre);
    delete sperre;
  }
}

void installKeyRules() {
  static KeyRules* rules = nullptr;
  if (rules || !qApp) return;
  rules = new KeyRules(qApp);
  qApp->installEventFilter(rules);
}

}  // namespace ui
