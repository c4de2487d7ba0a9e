#pragma once
// The statistics window: counts the pupils of the open file by one property at a time, per class or
// per school form, boys and girls apart (pupils with neither code only in the total); the overview also as one stacked bar per class.

#include <QDate>
#include <QDialog>
#include <QStringList>

namespace chart {
class StackedBars;
}
class QDateEdit;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTableView;
class QTreeWidget;

// The count axis from 0 to at least AHoechste with whole-number ticks, at most ten of them.
struct TZaehlachse {
  int schritt;
  int oben;
};
TZaehlachse GanzzahligeAchse(int AHoechste);

class TfrmStatistik : public QDialog {
  Q_OBJECT

 public:
  explicit TfrmStatistik(QWidget* parent = nullptr);

  // Shows the window modally; true when closed with "Schließen".
  bool execute();
  // Rebuilds the grid (and for the overview the chart) for the statistic named ABereich.
  void ShowStatistik(const QString& ABereich);
  // The statistics in the order of the list.
  static const QStringList& Bereiche();
  // The query of a statistic, grouped by school form (ASchule) or by class.
  static QString StatistikSQL(const QString& ABereich, bool ASchule);

  QString Bereich() const { return FBereich; }
  // The overview's chart: boys ("Jungen") below, girls ("Mädchen") above and the pupils of gender "D"
  // ("divers") on top only when there are any; nullptr when the chart module could not be opened.
  const chart::StackedBars* Diagramm() const { return FDiagramm; }
  // Pupils of the grid counted neither as boy nor as girl (no gender or another code); 0 for a
  // statistic without those columns.
  int OhneGeschlecht() const;
  // Of those, the pupils of gender "D" (divers), counted by the shown statistic's condition.
  int Divers() const { return FDivers; }
  // The whole grid as tab-separated lines, headers first.
  QString TabellenText() const;
  void pmnuCopyClipboardClick();

 private:
  void tvFormuChanging();
  void UpdateChart();

  QString FBereich = QStringLiteral("Übersicht");
  int FDivers = 0;
  QDate aStichtag;

  QLabel* lbProgName;
  QTreeWidget* tvFormu;
  QRadioButton* rbSchule;
  QRadioButton* rbSortGruppen;
  QTableView* dbg;
  QStandardItemModel* FModel;
  // The chart, or the sentence why there is none.
  QWidget* Chart;
  chart::StackedBars* FDiagramm = nullptr;
  QDateEdit* dtStichtag;
  QLabel* lbStichtag;
  QLabel* lbOhneGeschlecht;
  QPushButton* btnPrint;
  QPushButton* btnClose;
  QMenu* pmnuGrid;
};
