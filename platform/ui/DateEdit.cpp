#include "platform/ui/DateEdit.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/ui/Prompt.h"

namespace ui {

namespace {

std::function<QDate(const QString&)>& parser() {
  static std::function<QDate(const QString&)> p;
  return p;
}

QDate readGerman(const QString& text) {
  for (const char* format : {"d.M.yyyy", "d.M.yy"}) {
    QDate d = QDate::fromString(text.trimmed(), QLatin1String(format));
    if (d.isValid() && d.year() < 1950) d = d.addYears(100);
    if (d.isValid()) return d;
  }
  return {};
}

bool isDateCharacter(QChar c) { return c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char(','); }

// Typed keys that make a whole date by themselves: day, month and year with their separators, or
// six or eight digits.
bool isWholeDate(const QString& typed) {
  const QString t = typed.trimmed();
  if (t.count(QLatin1Char('.')) == 2) return true;
  bool digits = !t.isEmpty();
  for (QChar c : t) digits = digits && c.isDigit();
  return digits && (t.size() == 6 || t.size() == 8);
}

}  // namespace

DateEdit::DateEdit(QWidget* parent) : QDateEdit(parent) {
  setCalendarPopup(true);
  setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  // Room for the whole date and a little more, so that the cursor after it never hides its start.
  setMinimumWidth(sizeHint().width() + 2 * fontMetrics().horizontalAdvance(QLatin1Char('0')));
  lineEdit()->installEventFilter(this);
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
  // A click places the cursor anew: what is typed next begins there, at the part under the cursor,
  // not after the keys typed before.
  if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
    typed_.clear();
    partAtCursor_ = true;
  }
  return QDateEdit::eventFilter(watched, event);
}

void DateEdit::setParser(std::function<QDate(const QString&)> p) { parser() = std::move(p); }

QValidator::State DateEdit::validate(QString& input, int& pos) const {
  // While the user types, any text of date characters may stand; it is read when the entry is left.
  if (typing_) {
    for (QChar c : input)
      if (!isDateCharacter(c) && c != QLatin1Char(' ')) return QValidator::Invalid;
    return QValidator::Intermediate;
  }
  return QDateEdit::validate(input, pos);
}

void DateEdit::selectPartAt(int position) {
  QLineEdit* edit = lineEdit();
  const QString text = edit->text();
  int start = position;
  while (start > 0 && text.at(start - 1) != QLatin1Char('.')) --start;
  int end = position;
  while (end < text.size() && text.at(end) != QLatin1Char('.')) ++end;
  edit->setSelection(start, end - start);
}

void DateEdit::TakeWholeDate() {
  // A complete date in the display form counts at once, so that a command run without leaving the
  // field (a shortcut, Enter in the dialog) sees it; the cursor stays where the typing is.
  QLineEdit* edit = lineEdit();
  const auto takes = [this](const QDate& d) { return d.isValid() && d >= minimumDate() && d <= maximumDate(); };
  const QDate date = QDate::fromString(edit->text(), displayFormat());
  if (!takes(date)) {
    // A whole date typed into one part of the shown one ("15.12.31.07.2027") is the date typed: it
    // is taken as the field's date, and the typing is done.
    const QDate typed = typed_.size() == displayFormat().size() ? QDate::fromString(typed_, displayFormat()) : QDate();
    if (!takes(typed)) return;
    typing_ = false;
    typed_.clear();
    edit->setText(typed.toString(displayFormat()));
    setDate(typed);
    edit->setCursorPosition(int(edit->text().size()));
    return;
  }
  if (date == this->date()) return;
  const int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
  const int length = int(edit->selectedText().size());
  typing_ = false;
  setDate(date);
  typing_ = true;
  if (length > 0)
    edit->setSelection(start, length);
  else
    edit->setCursorPosition(start);
}

bool DateEdit::commitTyped() {
  if (!typing_) return true;
  QString text = lineEdit()->text().trimmed();
  typing_ = false;
  const auto read = [](const QString& t) { return parser() ? parser()(t) : readGerman(t); };
  const auto inRange = [this](const QDate& d) { return d.isValid() && d >= minimumDate() && d <= maximumDate(); };
  QDate date = read(text);
  // The keys typed make a whole date though the field's text is none: typed into one part of the date
  // shown, where the cursor happened to stand ("15.12." before "31.07.2027"). The date typed counts.
  if (!inRange(date) && isWholeDate(typed_) && inRange(read(typed_))) {
    text = typed_.trimmed();
    date = read(text);
  }
  typed_.clear();
  const bool ok = inRange(date);
  const QDate shown = ok ? date : this->date();
  // setDate writes the text only when the date changes: the typed text is replaced in any case.
  lineEdit()->setText(shown.toString(displayFormat()));
  setDate(shown);
  if (!ok && !text.isEmpty())
    showMessage(QStringLiteral("„%1“ ist kein gültiges Datum. Bitte das Datum als TT.MM.JJJJ eingeben.").arg(text));
  return ok;
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
  QLineEdit* edit = lineEdit();
  const QString typed = event->text();
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
  if (plain && typed.size() == 1 && isDateCharacter(typed.at(0))) {
    const QChar c = typed.at(0) == QLatin1Char(',') ? QLatin1Char('.') : typed.at(0);
    if ((!typing_ || partAtCursor_) && !edit->hasSelectedText()) selectPartAt(edit->cursorPosition());
    partAtCursor_ = false;
    if (!typing_) typed_.clear();
    typing_ = true;
    typed_ += c;
    const QString text = edit->text();
    const int at = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    if (c == QLatin1Char('.')) {
      // A typed separator steps over the one at the cursor into the next part; right after two digits
      // went on to the next part by themselves it has nothing more to do.
      if (!edit->hasSelectedText() && at < text.size() && text.at(at) == QLatin1Char('.')) {
        selectPartAt(at + 1);
        return;
      }
      if (edit->hasSelectedText() && at > 0 && text.at(at - 1) == QLatin1Char('.')) return;
    }
    edit->insert(QString(c));
    // Two digits of day or month complete the part: on to the next one.
    const QString now = edit->text();
    const int pos = edit->cursorPosition();
    const int partStart = int(now.left(pos).lastIndexOf(QLatin1Char('.'))) + 1;
    const int dots = int(now.left(pos).count(QLatin1Char('.')));
    if (c.isDigit() && dots < 2 && pos - partStart == 2 && pos < now.size() && now.at(pos) == QLatin1Char('.'))
      selectPartAt(pos + 1);
    TakeWholeDate();
    return;
  }
  // Deleting is typing as well: the base class would empty the part and keep its place, so that what
  // is typed next went into the old date's year.
  if (plain && !typing_ && (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)) {
    typing_ = true;
    typed_.clear();
  }
  if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) partAtCursor_ = false;
  if (typing_) {
    switch (event->key()) {
      case Qt::Key_Backspace:
        edit->backspace();
        typed_.chop(1);
        return;
      case Qt::Key_Delete:
        edit->del();
        return;
      case Qt::Key_Left:
      case Qt::Key_Right:
      case Qt::Key_Home:
      case Qt::Key_End:
        // Moving inside the typed text; the base class would step between the parts of the old date.
        edit->event(event);
        return;
      default:
        commitTyped();
        break;
    }
  }
  QDateEdit::keyPressEvent(event);
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
  commitTyped();
  QDateEdit::focusOutEvent(event);
}

DateEdit* newDateEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new DateEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

}  // namespace ui
