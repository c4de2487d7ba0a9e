#pragma once
// Charts are built as a module of their own, libklw_chart.so beside the program, opened when the first
// chart is made: Qt Charts with the OpenGL libraries it pulls in would otherwise cost every start
// their loading and binding. The program reaches it only through this header.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace chart {

// One set of bars: its name in the legend, its colour and one value per category.
struct BarSet {
  QString label;
  QColor color;
  QList<double> values;
};

// The value axis: from min to max, ticks every tickInterval from tickAnchor on.
struct ValueAxis {
  double min = 0;
  double max = 0;
  double tickInterval = 0;
  double tickAnchor = 0;
  bool ticksEveryInterval = false;  // else the axis spreads a fixed number of ticks
  QString title;
};

// A chart of stacked bars, one bar per category, the sets stacked in their order (the first at the
// bottom). It is its own widget, owned by the parent it was made for.
class StackedBars {
 public:
  virtual QWidget* widget() = 0;
  // Shows these bars; the value axis runs from 0 to ATop with a tick every AStep.
  virtual void setBars(const QStringList& ACategories, const QList<BarSet>& ASets, double AStep, double ATop) = 0;
  // What the chart shows, read back from it.
  virtual QStringList categories() const = 0;
  virtual QList<BarSet> sets() const = 0;
  virtual ValueAxis valueAxis() const = 0;

 protected:
  ~StackedBars() = default;
};

struct Functions {
  // A new chart in AParent with the title of its value axis.
  StackedBars* (*stackedBars)(QWidget* AParent, const QString& AValueTitle);
};

// The module's entry, an extern "C" function returning its Functions.
inline constexpr char kEntry[] = "klw_chart_functions";

// The module's functions, opened on the first call; nullptr when the module cannot be opened, with the
// German sentence for it in AFailure.
const Functions* functions(QString* AFailure = nullptr);

}  // namespace chart
