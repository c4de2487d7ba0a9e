/*
 * Prints one note of a pupil. It reads the note and its pupil with one join into a table of
 * values, loads the report template and feeds the note's text line by line as the rows "Notiz". It
 * answers the template's text fields from the table and a few fixed values, then prepares the
 * report. The report is shown in a modal preview set up for printing and PDF output. The row
 * source lives on the stack and is detached once prepare has read it.
 */
#include "school/KLDokumentNotizDruck.h"

#include <QHash>

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/report/PreviewWindow.h"
#include "platform/report/Report.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Resources.h"
#include "platform/ui/Prompt.h"
#include "school/klSchule.h"

namespace {

// The field group whose values come from the table of values.
const QString kDokument = QStringLiteral("Dokument");
// The name under which the template asks for the note's lines.
const QString kZeilen = QStringLiteral("Notiz");

// The note's paragraphs as rows of one field "Text": a note longer than a page goes on to the next
// one, which a single band cannot.
class Absaetze : public report::RowSource {
 public:
  // Splitting on '\n' and then dropping a trailing '\r' gives the same lines for both line ends:
  // "a\r\nb" becomes "a" and "b". An empty text still yields one empty line.
  explicit Absaetze(const QString& AText) : lines_(AText.split(QLatin1Char('\n'))) {
    for (QString& line : lines_)
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
  }
  // first() rewinds, so the report can read the rows more than once.
  bool first() override {
    at_ = 0;
    return !lines_.isEmpty();
  }
  // next() steps past the last line into eof; it does not stop on it.
  bool next() override { return ++at_ < lines_.size(); }
  bool eof() const override { return at_ >= lines_.size(); }
  QStringList fieldNames() const override { return {QStringLiteral("Text")}; }
  QVariant valueAt(int index) const override {
    // Any other index, or a position past the end, gives a null value.
    return index == 0 && at_ < lines_.size() ? QVariant(lines_.at(at_)) : QVariant();
  }

 private:
  QStringList lines_;
  int at_ = 0;
};

// An invalid or null date prints as an empty string.
QString DateText(const QDate& ADate) { return ADate.isValid() ? ADate.toString(QStringLiteral("dd.MM.yyyy")) : QString(); }

}  // namespace

void NotizDrucken(int aDID) {
  // Without the data module there is no query to read from, so nothing is shown.
  if (!dmData) return;
  QHash<QString, QString> werte;  // the values of group "Dokument", by lower-case name
  // The title is set before the query, because the window title and the PDF title also use it.
  werte.insert(QStringLiteral("titel"), QStringLiteral("Notiz-Nr. ") + QString::number(aDID));
  {
    // The shared print query may still hold an earlier statement, so it is closed before its SQL
    // is replaced.
    db::Query& q = dmData->QYPrint;
    q.close();
    // The join on s.ID=d.PID gives no row for a note without a stored pupil, which leads to the
    // eof message below.
    q.setSql(QStringLiteral("SELECT d.*\n"
                            ", s.ID AS SID, s.Name, s.Vorname, s.Klasse, s.Stufe, s.Schulform, s.Geburtsdatum\n"
                            "FROM Dokumente d, Schueler s\n"
                            "WHERE d.ID=:DID\n"
                            "AND s.ID=d.PID"));
    q.setParam(QStringLiteral("DID"), aDID);
    // A failing statement was shown by the connection's error handler.
    if (!q.open()) {
      q.close();
      return;
    }
    if (q.eof()) {
      q.close();
      ui::showMessage(QStringLiteral("Keine zur Auswahl passenden Daten vorhanden."));
      return;
    }
    QString inhalt = q.asString(QStringLiteral("Daten"));
    // A note saved as such keeps its text in Bemerkung and leaves Daten empty, so Bemerkung is the
    // fallback.
    if (inhalt.isEmpty()) inhalt = q.asString(QStringLiteral("Bemerkung"));
    werte.insert(QStringLiteral("inhalt"), inhalt);
    werte.insert(QStringLiteral("sname"), q.asString(QStringLiteral("Name")));
    werte.insert(QStringLiteral("svorname"), q.asString(QStringLiteral("Vorname")));
    werte.insert(QStringLiteral("sgebdatum"), DateText(q.asDate(QStringLiteral("Geburtsdatum"))));
    werte.insert(QStringLiteral("sklasse"), q.asString(QStringLiteral("Klasse")));
    werte.insert(QStringLiteral("datume"), DateText(q.asDate(QStringLiteral("DatumE"))));
    werte.insert(QStringLiteral("datumv"), DateText(q.asDate(QStringLiteral("DatumV"))));
    werte.insert(QStringLiteral("pid"), q.asString(QStringLiteral("PID")));
    werte.insert(QStringLiteral("kategorie"), q.asString(QStringLiteral("Kategorie")));
    // The query is closed as soon as the values are copied, before the long report work starts.
    q.close();
  }

  report::Report formular;
  // The template file is looked up in the REPORTS resources; on failure the report's own error
  // text is shown.
  if (!formular.loadTemplate(sys::resourcePath(QStringLiteral("REPORTS"), QStringLiteral("FR3_Dokument_Notiz")))) {
    ui::showMessage(formular.errorText());
    return;
  }
  // The rows come from the same text as the field "inhalt".
  Absaetze zeilen(werte.value(QStringLiteral("inhalt")));
  formular.setRowSource(kZeilen, &zeilen);
  // Group and name are compared without case; the name is lower-cased to match the keys inserted
  // above. An unknown name in group "Dokument" gives an empty string, and any field of another
  // group, apart from the ones handled here, gives nullopt.
  formular.setTextValue([&werte](const QString& group, const QString& name,
                                 const report::Scope&) -> std::optional<QString> {
    const QString key = name.toLower();
    if (group.compare(kDokument, Qt::CaseInsensitive) == 0) return werte.value(key);
    if (group.compare(QStringLiteral("Schule"), Qt::CaseInsensitive) == 0 && key == QLatin1String("schulname1"))
      return klSchule ? klSchule->schulname1 : QString();
    if (group.isEmpty() && key == QLatin1String("pname")) return KLProgName();
    if (group.isEmpty() && key == QLatin1String("datum")) return DateText(sys::today());
    return std::nullopt;
  });
  // The busy cursor is shown only while the report is prepared.
  ui::prompter().setBusyCursor(true);
  const bool prepared = formular.prepare();
  ui::prompter().setBusyCursor(false);
  // The rows were read during prepare; detaching here leaves the report with no pointer to the
  // local source.
  formular.setRowSource(kZeilen, nullptr);
  if (!prepared) {
    ui::showMessage(formular.errorText());
    return;
  }
  report::PreviewWindow preview;
  preview.setObjectName(QStringLiteral("frmNotizDruck"));
  preview.setWindowTitle(QStringLiteral("Druckvorschau ") + werte.value(QStringLiteral("titel")));
  report::PreviewWindow::OutputOptions options;
  // For aDID 42 the suggested PDF file is "Notiz-42.pdf".
  options.pdfFileName = QStringLiteral("Notiz-%1.pdf").arg(aDID);
  options.pdfInfo.title = werte.value(QStringLiteral("titel"));
  options.pdfInfo.creator = KLProgName();
  options.pdfInfo.producer = KLProgName();
  options.closeAfterPrint = true;
  preview.setOutputOptions(options);
  // The preview shows the prepared pages owned by formular, which lives until runModal returns.
  preview.setReport(&formular.prepared());
  ui::prompter().runModal(preview);
}
