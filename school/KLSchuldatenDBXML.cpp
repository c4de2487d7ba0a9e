// The sample-pupil reader: a pupil XML file of the program's own format, read without preview.
//
// Format: root "KLW-Schule", child "Schueler" with one element per pupil (any name; the writer uses
// "Schuelerdaten"), the pupil number in its attribute "SNR" and one child element per value. Dates are
// written as XML Schema date-times ("2014-03-05T00:00:00", a date alone is read too), Booleans as
// "true" and "false" ("1" and "0" are read too), the photo "Bild" as Base64.

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "platform/db/Dataset.h"
#include "platform/sys/Resources.h"
#include "platform/sys/XmlFile.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuldatenDBIntern.h"

using schuldaten::DateiOffen;
using schuldaten::Tagesnummer;

namespace {

// How a child element's text is converted before it is written to its column.
enum class Art { Text, Datum, Bool, Zahl };

// The XML element name and the column it fills can differ; for example "Nichtversetzt" fills NV
// and "Foerderunterricht" fills FU.
struct Element {
  const char* element;
  const char* column;
  Art art;
};

// Child elements and the columns they fill, in the order of writing. Geburtsdatum and Bild are
// handled apart.
constexpr Element kElemente[] = {
    {"Name", "Name", Art::Text},
    {"Vorname", "Vorname", Art::Text},
    {"Geschlecht", "Geschlecht", Art::Text},
    {"Geburtsort", "Geburtsort", Art::Text},
    {"Staat", "Staat", Art::Text},
    {"Staat2", "Staat2", Art::Text},
    {"Religion", "Religion", Art::Text},
    {"Strasse", "Strasse", Art::Text},
    {"PLZ", "PLZ", Art::Text},
    {"Ort", "Ort", Art::Text},
    {"Ortsteil", "Ortsteil", Art::Text},
    {"Telefon", "Telefon", Art::Text},
    {"Telefon2", "Telefon2", Art::Text},
    {"Telefon3", "Telefon3", Art::Text},
    {"Fax", "Fax", Art::Text},
    {"EMail", "EMail", Art::Text},
    {"OEPNV", "OEPNV", Art::Text},
    {"Bemerkung", "Bemerkung", Art::Text},
    {"Nichtversetzt", "NV", Art::Bool},
    {"Schulform", "Schulform", Art::Text},
    {"Stufe", "Stufe", Art::Zahl},
    {"Klasse", "Klasse", Art::Text},
    {"Gruppe", "Gruppe", Art::Text},
    {"ProfilNr", "ProfilNr", Art::Zahl},
    {"Ausbildungsberuf", "Ausbildungsberuf", Art::Text},
    {"Ausbildungsbetrieb", "Ausbildungsbetrieb", Art::Text},
    {"Einschuldatum", "Einschuldatum", Art::Datum},
    {"Einschulschule", "Einschulschule", Art::Text},
    {"Zugangdatum", "Zugangdatum", Art::Datum},
    {"Zugangschule", "Zugangschule", Art::Text},
    {"Zugangstufe", "Zugangstufe", Art::Zahl},
    {"Abgangdatum", "Abgangdatum", Art::Datum},
    {"Abgangschule", "Abgangschule", Art::Text},
    {"Abgangstufe", "Abgangstufe", Art::Zahl},
    {"Abschluss", "Abschluss", Art::Text},
    {"Schulempfehlung", "Schulempfehlung", Art::Text},
    {"Wiederholungen", "Wiederholungen", Art::Text},
    {"Kindergarten", "MKiga", Art::Bool},
    {"Vorklasse", "MVorklasse", Art::Bool},
    {"Rueckstellung", "MRueckstellung", Art::Bool},
    {"Klassenlehrer", "Klassenlehrer", Art::Text},
    {"Betreuer", "Betreuer", Art::Text},
    {"MIK", "MIK", Art::Bool},
    {"MHBG", "MHBG", Art::Bool},
    {"Religionsunterricht", "Religionsunterricht", Art::Text},
    {"Muttersprache", "Muttersprache", Art::Text},
    {"Fremdsprachen", "Fremdsprachen", Art::Text},
    {"AG", "AG", Art::Text},
    {"WPF", "WPF", Art::Text},
    {"WF", "WF", Art::Text},
    {"Foerderunterricht", "FU", Art::Text},
    {"KursDE", "KursDE", Art::Text},
    {"KursMA", "KursMA", Art::Text},
    {"KursFS1", "KursFS1", Art::Text},
    {"KursFS2", "KursFS2", Art::Text},
    {"KursNW", "KursNW", Art::Text},
    {"Ganztagsangebote", "Ganztagsangebote", Art::Text},
    {"EB1Kategorie", "EB1Kategorie", Art::Text},
    {"EB1Anrede", "EB1Anrede", Art::Text},
    {"EB1Name", "EB1Name", Art::Text},
    {"EB1Vorname", "EB1Vorname", Art::Text},
    {"EB1Strasse", "EB1Strasse", Art::Text},
    {"EB1Ort", "EB1Ort", Art::Text},
    {"EB1Telefon", "EB1Telefon", Art::Text},
    {"EB1Fax", "EB1Fax", Art::Text},
    {"EB1EMail", "EB1EMail", Art::Text},
    {"EB2Kategorie", "EB2Kategorie", Art::Text},
    {"EB2Anrede", "EB2Anrede", Art::Text},
    {"EB2Name", "EB2Name", Art::Text},
    {"EB2Vorname", "EB2Vorname", Art::Text},
    {"EB2Strasse", "EB2Strasse", Art::Text},
    {"EB2Ort", "EB2Ort", Art::Text},
    {"EB2Telefon", "EB2Telefon", Art::Text},
    {"EB2Fax", "EB2Fax", Art::Text},
    {"EB2EMail", "EB2EMail", Art::Text},
};

// Text of the first child element with that name; a missing child is a null element, whose text is
// empty.
QString kindText(const QDomElement& e, const char* name) { return e.firstChildElement(QLatin1String(name)).text(); }

// Writes one pupil element into its row (found by name, first name and birth date, else appended);
// false when it was skipped.
// AGesperrt counts the locked pupils the file meant, which keep their data.
bool schreibeSchueler(db::Dataset& tb, const QDomElement& e, int& AGesperrt) {
  // Name and first name are used to find the row and to show progress, and they also decide
  // whether the element is skipped.
  const QString name = kindText(e, "Name");
  const QString vorname = kindText(e, "Vorname");
  const QDomElement gebElement = e.firstChildElement(QStringLiteral("Geburtsdatum"));
  // A pupil without a Geburtsdatum element gets an invalid date, and the lookup below then uses
  // name and first name only.
  const QDate geburtsdatum = gebElement.isNull() ? QDate() : SchuelerXMLDatum(gebElement.text());
  klProg->ShowWaitInfo(QStringLiteral("Schülerdaten ") + name + QStringLiteral(", ") + vorname);
  // Returns before the table is touched, so the dataset stays in browse state.
  if (name.isEmpty()) return false;

  // Both lookups ignore case. Without a birth date, a row with the same name and first name
  // matches whatever birth date it has.
  const bool gefunden =
      Tagesnummer(geburtsdatum) > 0
          ? tb.locate(QStringLiteral("Name;Vorname;Geburtsdatum"), {name, vorname, geburtsdatum}, Qt::CaseInsensitive)
          : tb.locate(QStringLiteral("Name;Vorname"), {name, vorname}, Qt::CaseInsensitive);
  // Locked pupils are counted for the report after the import, and their row is never put into
  // edit.
  if (gefunden && tb.asBool(QStringLiteral("MLock"))) {
    ++AGesperrt;
    return false;
  }
  // If edit or append fails, the function returns false; SchuelerImportXML then cancels the row if
  // it is not back in browse state.
  if (!(gefunden ? tb.edit() : tb.append())) return false;
  // Defaults come first, so the values from the file below override them.
  SchuelerSetDefaults(tb);

  const QString snr = QStringLiteral("SNR");
  if (tb.hasField(snr)) {
    const QString attr = e.attribute(snr);
    // An integer column gets the attribute as a number, or NULL when it is missing, not a number
    // or negative: "12" gives 12, while "" and "-3" give NULL. A text column takes the attribute
    // as it stands.
    if (tb.fieldType(snr) == db::FieldType::Integer) {
      bool ok = false;
      int n = attr.trimmed().toInt(&ok);
      if (!ok) n = -1;
      tb.setValue(snr, n < 0 ? QVariant() : QVariant(n));
    } else {
      tb.setValue(snr, attr);
    }
  }
  // A missing or unreadable birth date is not written, so an updated row keeps the birth date it
  // has.
  if (Tagesnummer(geburtsdatum) > 0 && tb.hasField(QStringLiteral("Geburtsdatum")))
    tb.setValue(QStringLiteral("Geburtsdatum"), geburtsdatum);

  // Columns the table lacks are skipped. Text, Boolean and number columns are always written, so a
  // missing child gives "", false or 0. Date columns are written only for a readable date, so a
  // missing one keeps the stored value.
  for (const Element& el : kElemente) {
    const QString column = QLatin1String(el.column);
    if (!tb.hasField(column)) continue;
    const QDomElement child = e.firstChildElement(QLatin1String(el.element));
    switch (el.art) {
      case Art::Text:
        tb.setValue(column, child.text());
        break;
      case Art::Bool:
        tb.setValue(column, SchuelerXMLBool(child.text()));
        break;
      case Art::Zahl:
        tb.setValue(column, SchuelerXMLZahl(child.text()));
        break;
      case Art::Datum:
        if (!child.isNull()) {
          const QDate d = SchuelerXMLDatum(child.text());
          if (Tagesnummer(d) > 0) tb.setValue(column, d);
        }
        break;
    }
  }
  SchuelerNormalize(tb);
  // The name is known to be non-empty here, but a row in browse state after normalising means it
  // was cancelled and is counted as skipped.
  if (tb.state() == db::Dataset::State::Browse) return false;  // cancelled by the normalisation
  // A failed post cancels the row and warns, naming the pupil. The loop in SchuelerImportXML then
  // goes on with the next pupil, whose ShowWaitInfo brings the wait info back.
  if (!tb.post()) {
    tb.cancel();
    klProg->HideWaitInfo();
    ui::showWarning(QStringLiteral("Fehler: Import XML ") + name);
    return false;
  }

  // The photo is written in a second edit after the row has been posted, so a photo that fails to
  // post is cancelled on its own and the pupil's data stay saved.
  const QByteArray bild = QByteArray::fromBase64(kindText(e, "Bild").toLatin1());
  if (!bild.isEmpty() && tb.hasField(QStringLiteral("Bild")) && tb.edit()) {
    tb.setValue(QStringLiteral("Bild"), bild);
    if (!tb.post()) tb.cancel();
  }
  return true;
}

}  // namespace

// A full ISO date-time is read first. Any other text falls back to its first ten characters read
// as an ISO date; when neither works, the result is an invalid QDate.
QDate SchuelerXMLDatum(const QString& AText) {
  const QString t = AText.trimmed();
  const QDateTime dt = QDateTime::fromString(t, Qt::ISODate);
  return dt.isValid() ? dt.date() : QDate::fromString(t.left(10), Qt::ISODate);
}

// "true" in any case and "1" give true, also with surrounding blanks; "0", "", "yes" and
// everything else give false.
bool SchuelerXMLBool(const QString& AText) {
  const QString t = AText.trimmed();
  return t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1");
}

// "12" gives 12, while "", "abc" and "3.5" give 0, because toInt accepts whole numbers only.
int SchuelerXMLZahl(const QString& AText) {
  bool ok = false;
  const int n = AText.trimmed().toInt(&ok);
  return ok ? n : 0;
}

void SchuelerXMLKeineDaten() {
  ui::TaskDialog d;
  d.title = QStringLiteral("Datenimport Schülerdaten");
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Datei enthält keine verwendbaren Daten");
  d.content = QStringLiteral(
                  "Die ausgewählte XML-Datei enthält keine Daten, die sich einlesen lassen.<br><br>Entweder wird das "
                  "Format von der Importfunktion nicht unterstützt oder die Datei ist beschädigt. <br><br>") +
              KLProgName() +
              QStringLiteral(" kann Schülerdaten aus XML-Dateien einlesen, die in anderen KLW-Programmen oder im "
                             "Schülerverwaltungsprogramm DANIS erzeugt wurden.");
  ui::taskDialog(d);
}

// Nothing is done, and nothing is shown, unless a data file is open and the file exists; all
// messages come after that check.
void SchuelerImportXML(const QString& AFileName) {
  if (!DateiOffen() || !QFile::exists(AFileName)) return;
  klProg->ShowWaitInfo(QStringLiteral("Schülerdaten"));
  ui::prompter().setBusyCursor(true);
  // Each exit after this point calls ende, which restores the cursor and hides the wait info
  // before any message is shown.
  const auto ende = [] {
    ui::prompter().setBusyCursor(false);
    klProg->HideWaitInfo();
  };

  QDomDocument doc;
  QFile file(AFileName);
  QString fehler;
  // A failed open gives this module's own message. When the parse succeeds, the text is cleared;
  // when it fails, the message parseXml set is shown.
  if (!file.open(QIODevice::ReadOnly)) {
    fehler = QStringLiteral("Die Datei kann nicht gelesen werden.");
  } else if (sys::parseXml(file.readAll(), doc, fehler)) {
    fehler.clear();
  }
  if (!fehler.isEmpty()) {
    ende();
    ui::showWarning(QStringLiteral("Die Datei \"%1\" lässt sich nicht als XML-Datei lesen.\n\n%2")
                        .arg(QDir::toNativeSeparators(AFileName), fehler));
    return;
  }
  const QDomElement root = doc.documentElement();
  // A file that is readable XML but has another root gets the "no usable data" dialog instead of a
  // parse warning.
  if (root.tagName() != QLatin1String("KLW-Schule")) {
    ende();
    SchuelerXMLKeineDaten();
    return;
  }

  db::Dataset tb(&dmData->DBConnection);
  tb.setTable(QStringLiteral("Schueler"));
  int gesperrt = 0;
  // If the table cannot be opened, nothing is imported and the count of locked pupils stays 0.
  if (tb.open()) {
    const QDomElement liste = root.firstChildElement(QStringLiteral("Schueler"));
    // Every child element of the first "Schueler" element counts as one pupil, whatever its tag. A
    // skipped pupil still in edit or insert state is cancelled, so the next lookup starts from
    // browse state.
    for (QDomElement e = liste.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
      if (!schreibeSchueler(tb, e, gesperrt) && tb.state() != db::Dataset::State::Browse) tb.cancel();
    }
    tb.close();
  }
  ende();
  // Reports the locked pupils that were left unchanged; this runs after ende, whether or not the
  // table could be opened.
  SchuelerGesperrtMelden(gesperrt);
}

QString MusterschuelerDatei() {
  // The file beside the program wins; without klProg the built-in resource is always used.
  const QString beside = QDir(klProg ? klProg->ProgDir() : QString()).filePath(QStringLiteral("Musterschueler.xml"));
  if (klProg && QFileInfo::exists(beside)) return beside;
  return sys::resourcePath(QStringLiteral("DBDATA"), QStringLiteral("Musterschueler.xml"));
}

int MusterschuelerAnzahl(const QString& AFileName) {
  QFile file(AFileName);
  QDomDocument doc;
  QString fehler;
  // A file that cannot be opened or parsed, or that has another root, counts as 0 pupils.
  if (!file.open(QIODevice::ReadOnly) || !sys::parseXml(file.readAll(), doc, fehler)) return 0;
  const QDomElement root = doc.documentElement();
  if (root.tagName() != QLatin1String("KLW-Schule")) return 0;
  int n = 0;
  const QDomElement liste = root.firstChildElement(QStringLiteral("Schueler"));
  // Counts the same elements the import walks, keeping only those with a non-empty Name child.
  // Locked pupils, and pupils whose post would fail, are still counted.
  for (QDomElement e = liste.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
    if (!kindText(e, "Name").isEmpty()) ++n;
  return n;
}
