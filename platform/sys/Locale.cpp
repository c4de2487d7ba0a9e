/*
 * One function-static German locale, also installed as the process default.
 */
#include "platform/sys/Locale.h"

namespace sys {

const QLocale& germanLocale() {
  static const QLocale locale(QLocale::German, QLocale::Germany);
  return locale;
}

void initLocale() { QLocale::setDefault(germanLocale()); }

}  // namespace sys
