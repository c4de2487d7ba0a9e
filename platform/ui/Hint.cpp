#include "platform/ui/Hint.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QPointer>
#include <QToolTip>
#include <QWidget>

namespace ui {

namespace {

constexpr int kNoteWidth = 280;

// Shows the hints of all widgets for a set time; item views and widgets without a hint of their own
// keep Qt's handling.
class HintTimer : public QObject {
 public:
  explicit HintTimer(QObject* parent) : QObject(parent) {}
  int msec = -1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->toolTip().isEmpty()) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip(), widget, QRect(), msec);
    return true;
  }
};

QPointer<HintTimer> hintTimer;

QString htmlLines(const QString& text) {
  return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
}

}  // namespace

QString hintText(const QString& title, const QString& note) {
  if (title.isEmpty()) return note;
  // A table of fixed width keeps a long note from being wrapped into a narrow column.
  QString html = QStringLiteral("<table width='%1' cellspacing='0' cellpadding='0'><tr><td><b>%2</b></td></tr>")
                     .arg(kNoteWidth)
                     .arg(htmlLines(title));
  if (!note.isEmpty())
    html += QStringLiteral("<tr><td style='padding-top:5px; padding-left:10px'>%1</td></tr>").arg(htmlLines(note));
  return html + QStringLiteral("</table>");
}

void setHint(QAction* action, const QString& title, const QString& note) {
  if (action) action->setToolTip(hintText(title, note));
}

void setHint(QWidget* widget, const QString& title, const QString& note) {
  if (widget) widget->setToolTip(hintText(title, note));
}

void setHintDisplayTime(int msec) {
  if (!qApp) return;
  if (!hintTimer) {
    hintTimer = new HintTimer(qApp);
    qApp->installEventFilter(hintTimer);
  }
  hintTimer->msec = msec;
}

QString hintStyleSheet() {
  return QStringLiteral(
      "QToolTip { color: #202428; background-color: #fbfcfd; border: 1px solid #9aa5b1;"
      " padding: 5px 7px; }");
}

}  // namespace ui
