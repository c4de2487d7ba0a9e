/*
 * Builds the print preview of settings rows. The constructor loads the report template and makes
 * ReportValue answer every text value the template asks for. execute wraps a query or dataset in a
 * row source, lets the report read it only while it is prepared, and then shows the preview
 * modally. ReportValue answers plain variables such as the date, program and file name, and the
 * fields of the current row. For the row's value, Bezeichnung uses the TYP field to choose which
 * value column to show.
 */
#include "core/fKLAuswahldatenDBPrint.h"

#include <QDate>
#include <QFileInfo>

#include "core/KLPdfOptions.h"
#include "core/KLProg.h"
#include "platform/db/Values.h"
#include "platform/report/RowSource.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Locale.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"

namespace {

// The value as a whole number; nothing when it is none.
std::optional<qint64> wholeNumber(const QVariant& v) {
  // For a Double the fraction is cut off, and the result counts only if it equals the value: 3.0
  // gives 3, while 3.5 gives nothing. Any other value is read as trimmed text, so " 12 " gives 12,
  // and empty or non-numeric text gives nothing.
  bool ok = false;
  const qint64 n = v.typeId() == QMetaType::Double ? qint64(v.toDouble()) : v.toString().trimmed().toLongLong(&ok);
  if (v.typeId() == QMetaType::Double) ok = double(n) == v.toDouble();
  return ok ? std::optional<qint64>(n) : std::nullopt;
}

// A floating-point value as the German locale writes it, without thousands separators.
QString floatText(const QVariant& v) {
  bool ok = false;
  // Text is parsed with a point as the decimal separator, and text that cannot be read prints
  // empty. With 15 significant digits, 1234.5 prints as "1234,5".
  const double d = v.typeId() == QMetaType::Double ? v.toDouble() : v.toString().trimmed().toDouble(&ok);
  if (v.typeId() != QMetaType::Double && !ok) return {};
  QLocale locale = sys::germanLocale();
  locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale.toString(d, 'g', 15);
}

// A date-time as "dd.mm.yyyy hh:nn:ss", the date alone at midnight; empty for none and for the zero
// date (30.12.1899) that older files may hold.
QString dateTimeText(const QVariant& v) {
  const QDateTime dt = db::dateTimeOf(v);
  // If the time is exactly midnight, only the date part is printed.
  if (!dt.isValid() || dt == QDateTime(QDate(1899, 12, 30), QTime(0, 0))) return {};
  if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("dd.MM.yyyy"));
  return dt.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

}  // namespace

TfrmKLAuswahldatenDBPrint::TfrmKLAuswahldatenDBPrint(QWidget* parent) : report::PreviewWindow(parent) {
  setObjectName(QStringLiteral("frmKLAuswahldatenDBPrint"));
  setWindowTitle(QStringLiteral("Druckvorschau"));
  // A failed template load is only remembered here. Every later execute shows that text and
  // returns false before anything is prepared.
  if (!FFormular.loadTemplate(sys::resourcePath(QStringLiteral("REPORTS"), QStringLiteral("KLAuswahldatenDBPrint"))))
    FTemplateError = FFormular.errorText();
  FFormular.setTextValue([this](const QString& group, const QString& name, const report::Scope& scope) {
    return ReportValue(group, name, scope);
  });
  setOutputOptions(ProgPdfOptions(QStringLiteral("Einstellungen.pdf"), QStringLiteral("Einstellungen")));
}

bool TfrmKLAuswahldatenDBPrint::execute(db::Query& ADataSet) {
  report::QueryRowSource rows(ADataSet);
  return execute(rows);
}

bool TfrmKLAuswahldatenDBPrint::execute(db::Dataset& ADataSet) {
  report::DatasetRowSource rows(ADataSet);
  return execute(rows);
}

bool TfrmKLAuswahldatenDBPrint::execute(report::RowSource& ATable) {
  if (!FTemplateError.isEmpty()) {
    ui::showWarning(FTemplateError);
    return false;
  }
  // The public overloads keep the row source on their own stack. It is therefore attached to the
  // band only while prepare runs, and detached again right after, whether or not prepare
  // succeeded.
  FTable = &ATable;
  FFormular.setRowSource(AMasterData, FTable);
  ui::prompter().setBusyCursor(true);
  const bool prepared = FFormular.prepare();
  if (klProg) klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  FFormular.setRowSource(AMasterData, nullptr);
  FTable = nullptr;
  if (!prepared) {
    ui::showWarning(FFormular.errorText());
    return false;
  }
  setReport(&FFormular.prepared());
  setStatusText(QString::number(FFormular.rowCount(AMasterData)) + QStringLiteral(" Einträge"));
  // execute returns only after the modal preview closes. True then means only that the report was
  // prepared.
  ui::prompter().runModal(*this);
  return true;
}

std::optional<QString> TfrmKLAuswahldatenDBPrint::ReportValue(const QString& AGroup, const QString& AName,
                                                              const report::Scope& AScope) const {
  // Variable names are matched case-insensitively, but the group must equal the band name exactly.
  // Unknown names get an empty string, never nothing, so every name is answered.
  const QString name = AName.toLower();
  if (AGroup.isEmpty()) {
    const QDate today = sys::today();
    if (name == QLatin1String("datum")) return today.toString(QStringLiteral("dd.MM.yyyy"));
    if (name == QLatin1String("jahr")) return today.toString(QStringLiteral("yyyy"));
    if (name == QLatin1String("monat")) return today.toString(QStringLiteral("MM"));
    if (name == QLatin1String("pname")) return KLProgName();
    if (name == QLatin1String("pversion")) return klProg ? klProg->PVersion : QString();
    if (name == QLatin1String("datenbank") || name == QLatin1String("datei"))
      return klProg ? QFileInfo(klProg->AFileName).fileName() : QString();
    if (name == QLatin1String("titel")) return QStringLiteral("Einstellungen ") + KLProgName();
  } else if (AGroup == AMasterData) {
    if (name == QLatin1String("kategorie") || name == QLatin1String("name"))
      return db::textOf(AScope.value(AMasterData, AName));
    if (name == QLatin1String("bezeichnung")) return Bezeichnung(AScope);
  }
  return QString();  // every other name prints empty
}

QString TfrmKLAuswahldatenDBPrint::Bezeichnung(const report::Scope& AScope) const {
  const auto field = [&](const char* f) { return AScope.value(AMasterData, QLatin1String(f)); };
  // An empty TYP shows VS, and a TYP that is not a whole number shows nothing. Values without
  // their own case, such as 5 or negative ones, fall back to the Bezeichnung field. Example: TYP 1
  // with VI 42.0 prints "42", and TYP 6 always prints "X".
  const QVariant typ = field("TYP");
  if (db::textOf(typ).trimmed().isEmpty()) return db::textOf(field("VS"));
  const std::optional<qint64> t = wholeNumber(typ);
  if (!t) return {};
  switch (*t) {
    case 0:
      return db::textOf(field("VS"));
    case 1: {
      const QVariant vi = field("VI");
      if (!vi.isValid()) return {};
      const std::optional<qint64> n = wholeNumber(vi);
      return n ? QString::number(*n) : QString();
    }
    case 2:
      return db::boolOf(field("VB")) ? QStringLiteral("X") : QString();
    case 3:
      return field("VF").isValid() ? floatText(field("VF")) : QString();
    case 4:
      return dateTimeText(field("VDT"));
    case 6:
      return QStringLiteral("X");
    default:
      return db::textOf(field("Bezeichnung"));
  }
}
