#pragma once
// The list preview of the text modules: the modules of one collection, narrowed by subject area and
// rating, as a table in the report preview, printed or saved as "Textbausteine.pdf".

#include <QString>
#include <optional>

#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"

class QComboBox;
class QLabel;
namespace report {
class QueryRowSource;
}

class TfrmTBPreviewFR : public report::PreviewWindow {
  Q_OBJECT

 public:
  explicit TfrmTBPreviewFR(QWidget* parent = nullptr);
  ~TfrmTBPreviewFR() override;

  // Prepares the list of the store's current filters and shows it until the window closes; always 0.
  int execute();

  // The report's values: "TB.<field>" of the current module, and the plain variables.
  std::optional<QString> ReportValue(const QString& AGroup, const QString& AName, const report::Scope& AScope) const;

  // Fills the filter lists from the store; RequeryDB runs the list again with the chosen filters.
  void FillFilterLists();
  void RequeryDB();

  QComboBox* cbTBWertung;
  QComboBox* cbBereich;
  QComboBox* cbSammlung;
  QLabel* lbStatus1;
  int RowCount = 0;

 protected:
  void done(int r) override;

 private:
  void UpdateStatus();
  const QString AMasterData = QStringLiteral("Textbausteine");
  report::Report FFormular;
  report::QueryRowSource* FTable = nullptr;
  QString FTemplateError;
};
