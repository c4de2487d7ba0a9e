// The module libklw_chart.so: everything that needs Qt Charts, opened on first use through
// platform/chart/Chart.h.
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QStackedBarSeries>
#include <QValueAxis>

#include "platform/chart/Chart.h"

namespace chart {

namespace {

// A chart view that is also the StackedBars interface; widget() returns the view itself, so the
// parent it was made with owns both.
class QtStackedBars : public QChartView, public StackedBars {
 public:
  QtStackedBars(QWidget* AParent, const QString& AValueTitle) : QChartView(AParent) {
    auto* chart = new QChart;
    // The series and the axes are children of the chart, which the view takes over in setChart.
    series_ = new QStackedBarSeries(chart);
    chart->addSeries(series_);
    categories_ = new QBarCategoryAxis(chart);
    values_ = new QValueAxis(chart);
    values_->setTitleText(AValueTitle);
    // Labels are printed as whole numbers, and ticks are placed dynamically from 0 at the interval
    // setBars gives, with no minor ticks.
    values_->setLabelFormat(QStringLiteral("%d"));
    values_->setTickType(QValueAxis::TicksDynamic);
    values_->setTickAnchor(0);
    values_->setMinorTickCount(0);
    chart->addAxis(categories_, Qt::AlignBottom);
    chart->addAxis(values_, Qt::AlignLeft);
    series_->attachAxis(categories_);
    series_->attachAxis(values_);
    setChart(chart);
  }

  QWidget* widget() override { return this; }

  void setBars(const QStringList& ACategories, const QList<BarSet>& ASets, double AStep, double ATop) override {
    // clear deletes the previous bar sets, so each call replaces all the bars; the categories are
    // cleared the same way below.
    series_->clear();
    for (const BarSet& s : ASets) {
      auto* set = new QBarSet(s.label);
      set->setColor(s.color);
      set->append(s.values);
      series_->append(set);
    }
    categories_->clear();
    categories_->append(ACategories);
    // The axis always starts at 0, and bars above ATop are cut off by the range.
    values_->setTickInterval(AStep);
    values_->setRange(0, ATop);
  }

  QStringList categories() const override { return categories_->categories(); }

  QList<BarSet> sets() const override {
    QList<BarSet> list;
    for (QBarSet* set : series_->barSets()) {
      // Each set's values are copied one by one into a new BarSet, in the series' stacking order.
      BarSet s{set->label(), set->color(), {}};
      for (int i = 0; i < set->count(); ++i) s.values << set->at(i);
      list << s;
    }
    return list;
  }

  ValueAxis valueAxis() const override {
    // ticksEveryInterval tells whether the tick type is still TicksDynamic, as the constructor set
    // it.
    return {values_->min(), values_->max(), values_->tickInterval(), values_->tickAnchor(),
            values_->tickType() == QValueAxis::TicksDynamic, values_->titleText()};
  }

 private:
  QStackedBarSeries* series_;
  QBarCategoryAxis* categories_;
  QValueAxis* values_;
};

StackedBars* stackedBars(QWidget* AParent, const QString& AValueTitle) { return new QtStackedBars(AParent, AValueTitle); }

const Functions kFunctions{stackedBars};

}  // namespace

}  // namespace chart

// The unmangled entry that the loader looks up by kEntry; it returns the address of a static
// table, valid for as long as the module stays loaded.
extern "C" Q_DECL_EXPORT const chart::Functions* klw_chart_functions() { return &chart::kFunctions; }
