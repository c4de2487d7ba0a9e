#pragma once
// The program formats and parses dates and numbers the German way whatever the machine's locale is.
#include <QLocale>

namespace sys {

// Makes German (Germany) the default locale of the process.
void initLocale();
// The locale used for every date and number text of the program.
const QLocale& germanLocale();

}  // namespace sys
