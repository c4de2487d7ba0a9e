#pragma once
// Print preview of the rows of the settings table: one selection list, or every setting of a data
// file, grouped by category, shown in the report preview and printed or saved as "Einstellungen.pdf".

#include <QString>
#include <optional>

#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"

namespace db {
class Dataset;
class Query;
}  // namespace db

class TfrmKLAuswahldatenDBPrint : public report::PreviewWindow {
  Q_OBJECT

 public:
  explicit TfrmKLAuswahldatenDBPrint(QWidget* parent = nullptr);

  // Previews the rows of ADataSet (open, positioned anywhere; it is read from its first row) and waits
  // until the window closes. False, with the reason shown, when the report could not be prepared.
  bool execute(db::Query& ADataSet);
  bool execute(db::Dataset& ADataSet);

 private:
  bool execute(report::RowSource& ATable);
  // The report's values: plain variables, and the fields of the data band's current row.
  std::optional<QString> ReportValue(const QString& AGroup, const QString& AName, const report::Scope& AScope) const;
  QString Bezeichnung(const report::Scope& AScope) const;

  report::RowSource* FTable = nullptr;                          // the rows being printed, while the report is prepared
  const QString AMasterData = QStringLiteral("Einstellungen");  // the data band and its row source
  report::Report FFormular;
  QString FTemplateError;
};
