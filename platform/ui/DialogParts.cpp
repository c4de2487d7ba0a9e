/*
 * Builds the buttons and icons the dialogs share. commonButtons walks a fixed table in display
 * order and keeps each entry whose flag is set. escapeResult then picks the result Esc gives from
 * such a list, custom buttons included. dialogPixmap draws either the style's standard message-box
 * icon or the built-in shield, at the widget's device pixel ratio.
 */
#include "platform/ui/DialogParts.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QSvgRenderer>
#include <QWidget>

namespace ui {

std::vector<ButtonChoice> commonButtons(int flags) {
  struct Common {
    int flag;
    int result;
    const char* caption;
  };
  // The table's order is the display order, and "&" marks the mnemonic letter. For example, flags
  // btnYes | btnNo give the list Ja, Nein.
  static const Common all[] = {
      {btnOk, mrOk, "OK"},
      {btnYes, mrYes, "&Ja"},
      {btnNo, mrNo, "&Nein"},
      {btnRetry, mrRetry, "&Wiederholen"},
      {btnCancel, mrCancel, "Abbrechen"},
      {btnClose, mrClose, "&Schließen"},
  };
  std::vector<ButtonChoice> buttons;
  for (const auto& c : all)
    if (flags & c.flag) buttons.push_back({c.result, QString::fromUtf8(c.caption)});
  return buttons;
}

int escapeResult(const std::vector<ButtonChoice>& buttons) {
  auto has = [&](int result) {
    for (const auto& b : buttons)
      if (b.result == result) return true;
    return false;
  };
  if (has(mrCancel)) return mrCancel;
  // A custom caption counts as cancelling once its "&" marks and outer spaces are gone, so
  // "&Abbrechen " matches.
  for (const auto& b : buttons)
    if (QString(b.caption).remove(QLatin1Char('&')).trimmed().compare(QStringLiteral("Abbrechen"),
                                                                      Qt::CaseInsensitive) == 0)
      return b.result;
  if (has(mrNo)) return mrNo;
  if (has(mrClose)) return mrClose;
  // With a single button, Esc presses it: a list holding only OK gives mrOk.
  return buttons.size() == 1 ? buttons.front().result : int(mrNone);
}

namespace {

// A blue shield with a gold rim and a keyhole: "this needs the right permission".
const char shieldSvg[] = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
<defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">
<stop offset="0" stop-color="#5b9be6"/><stop offset="1" stop-color="#1b4a96"/></linearGradient></defs>
<path d="M32 4 L56 12 V30 C56 45 46 55 32 60 C18 55 8 45 8 30 V12 Z" fill="url(#g)" stroke="#c99a1e"
 stroke-width="3" stroke-linejoin="round"/>
<path d="M32 6 V58 C19 53 10 44 10 30 V13.5 Z" fill="#ffffff" fill-opacity="0.16"/>
<circle cx="32" cy="26" r="6.5" fill="#ffffff"/>
<path d="M29 29 L26.5 44 H37.5 L35 29 Z" fill="#ffffff"/>
</svg>)svg";

QStyle::StandardPixmap standardPixmap(Icon icon) {
  switch (icon) {
    case Icon::Warning:
      return QStyle::SP_MessageBoxWarning;
    case Icon::Error:
      return QStyle::SP_MessageBoxCritical;
    case Icon::Question:
      return QStyle::SP_MessageBoxQuestion;
    // Information and any other value get the information icon; dialogPixmap returns before this
    // for None and Shield.
    default:
      return QStyle::SP_MessageBoxInformation;
  }
}

}  // namespace

QPixmap dialogPixmap(Icon icon, int extent, const QWidget* widget) {
  if (icon == Icon::None) return {};
  // The ratio comes from the widget's screen when there is a widget, and from the application
  // otherwise.
  const qreal ratio = widget ? widget->devicePixelRatioF() : qApp->devicePixelRatio();
  if (icon != Icon::Shield) {
    QStyle* style = widget ? widget->style() : QApplication::style();
    return style->standardIcon(standardPixmap(icon), nullptr, widget).pixmap(QSize(extent, extent), ratio);
  }
  // The pixmap is sized in device pixels: extent 32 at ratio 1.5 gives 48 x 48. The ratio set
  // afterwards makes it report 32 x 32 again, so it is drawn sharp at its logical size.
  QPixmap pixmap(QSize(extent, extent) * ratio);
  pixmap.fill(Qt::transparent);
  // fromRawData wraps the static array without copying it; the minus one leaves out the
  // terminating null.
  QSvgRenderer renderer(QByteArray::fromRawData(shieldSvg, sizeof shieldSvg - 1));
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace ui
