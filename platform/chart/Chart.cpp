/*
 * Opens the chart module once, on the first call; its functions, or its failure text, are kept for
 * every later call.
 */
#include "platform/chart/Chart.h"

#include "platform/sys/Module.h"

namespace chart {

const Functions* functions(QString* AFailure) {
  static QString failure;
  static const Functions* const f = static_cast<const Functions*>(sys::openModule("libklw_chart.so", kEntry, &failure));
  if (!f && AFailure) *AFailure = failure;
  return f;
}

}  // namespace chart
