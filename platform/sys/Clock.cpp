#include "platform/sys/Clock.h"

namespace sys {

namespace {
// Function-local: other modules ask for the date while their statics are initialised.
QDateTime& pinned() {
  static QDateTime moment;
  return moment;
}
}  // namespace

QDateTime now() { return pinned().isValid() ? pinned() : QDateTime::currentDateTime(); }

QDate today() { return now().date(); }

void setNow(const QDateTime& AMoment) { pinned() = AMoment; }

void resetNow() { pinned() = QDateTime(); }

}  // namespace sys
