#pragma once
// What a shown window cuts or leaves unexplained at its size: labels, buttons, check boxes and radio
// buttons narrower (or, wrapped, lower) than their text, group titles and header captions wider than
// their place, and empty lists that say nothing. Each finding is "<objectName or class>: <text>".

#include <QStringList>

class QWidget;

namespace test {

QStringList cutTexts(const QWidget& window);

}  // namespace test
