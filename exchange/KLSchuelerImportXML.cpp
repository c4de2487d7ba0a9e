// Pupil import reader for XML files: the program's own pupil XML (root "KLW-Schule") and the export of
// the school-administration program (root "danis"). The whole file is checked in a stream before
// anything is staged, so a file that is not well-formed stages nothing; then each pupil record is read
// into a tree of its own.

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QXmlStreamReader>
#include <cstring>

#include "core/KLSystem.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/files/ReadLimits.h"
#include "platform/sys/Clock.h"
#include "platform/sys/XmlFile.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

namespace {

// Larger files are refused before loading.
constexpr qint64 kMaxGroesse = 100LL * 1024 * 1024;

enum class Art { Text, Datum, Bool, Zahl, Stufe };

struct Element {
  const char* element;
  const char* alternativ;  // the name the column itself has, as a writer may use it; may be null
  const char* spalte;
  Art art;
};

// Child elements of a pupil element and the staged columns they fill, in reading order.
constexpr Element kElemente[] = {
    {"Name", nullptr, "Name", Art::Text},
    {"Vorname", nullptr, "Vorname", Art::Text},
    {"Rufname", nullptr, "Rufname", Art::Text},
    {"Geschlecht", nullptr, "Geschlecht", Art::Text},
    {"Geburtsort", nullptr, "Geburtsort", Art::Text},
    {"Geburtsdatum", nullptr, "Geburtsdatum", Art::Datum},
    {"Staat", nullptr, "Staat", Art::Text},
    {"Staat2", nullptr, "Staat2", Art::Text},
    {"Religion", nullptr, "Religion", Art::Text},
    {"Strasse", nullptr, "Strasse", Art::Text},
    {"PLZ", nullptr, "PLZ", Art::Text},
    {"Ort", nullptr, "Ort", Art::Text},
    {"Ortsteil", nullptr, "Ortsteil", Art::Text},
    {"Telefon", nullptr, "Telefon", Art::Text},
    {"Telefon2", nullptr, "Telefon2", Art::Text},
    {"Telefon3", nullptr, "Telefon3", Art::Text},
    {"Fax", nullptr, "Fax", Art::Text},
    {"EMail", nullptr, "EMail", Art::Text},
    {"OEPNV", nullptr, "OEPNV", Art::Text},
    {"Linie", nullptr, "Linie", Art::Text},
    {"Haltestelle", nullptr, "Haltestelle", Art::Text},
    {"Bemerkung", nullptr, "Bemerkung", Art::Text},
    {"Nichtversetzt", "NV", "NV", Art::Bool},
    {"Schulform", nullptr, "Schulform", Art::Text},
    {"Stufe", nullptr, "Stufe", Art::Stufe},
    {"Klasse", nullptr, "Klasse", Art::Text},
    {"Gruppe", nullptr, "Gruppe", Art::Text},
    {"ProfilNr", nullptr, "ProfilNr", Art::Zahl},
    {"Ausbildungsberuf", nullptr, "Ausbildungsberuf", Art::Text},
    {"Ausbildungsbetrieb", nullptr, "Ausbildungsbetrieb", Art::Text},
    {"Einschuldatum", nullptr, "Einschuldatum", Art::Datum},
    {"Einschulschule", nullptr, "Einschulschule", Art::Text},
    {"Zugangdatum", nullptr, "Zugangdatum", Art::Datum},
    {"Zugangschule", nullptr, "Zugangschule", Art::Text},
    {"Zugangstufe", nullptr, "Zugangstufe", Art::Zahl},
    {"Abgangdatum", nullptr, "Abgangdatum", Art::Datum},
    {"Abgangschule", nullptr, "Abgangschule", Art::Text},
    {"Abgangstufe", nullptr, "Abgangstufe", Art::Zahl},
    {"Abschluss", nullptr, "Abschluss", Art::Text},
    {"Schulempfehlung", nullptr, "Schulempfehlung", Art::Text},
    {"Wiederholungen", nullptr, "Wiederholungen", Art::Text},
    {"Kindergarten", "MKiga", "MKiga", Art::Bool},
    {"Vorklasse", "MVorklasse", "MVorklasse", Art::Bool},
    {"Rueckstellung", "MRueckstellung", "MRueckstellung", Art::Bool},
    {"Klassenlehrer", nullptr, "Klassenlehrer", Art::Text},
    {"Betreuer", nullptr, "Betreuer", Art::Text},
    {"MIK", nullptr, "MIK", Art::Bool},
    {"MHBG", nullptr, "MHBG", Art::Bool},
    {"MFahrschueler", nullptr, "MFahrschueler", Art::Bool},
    {"Religionsunterricht", nullptr, "Religionsunterricht", Art::Text},
    {"Muttersprache", nullptr, "Muttersprache", Art::Text},
    {"Fremdsprachen", nullptr, "Fremdsprachen", Art::Text},
    {"AG", nullptr, "AG", Art::Text},
    {"WPF", nullptr, "WPF", Art::Text},
    {"WF", nullptr, "WF", Art::Text},
    {"Foerderunterricht", "FU", "FU", Art::Text},
    {"KursDE", nullptr, "KursDE", Art::Text},
    {"KursMA", nullptr, "KursMA", Art::Text},
    {"KursFS1", nullptr, "KursFS1", Art::Text},
    {"KursFS2", nullptr, "KursFS2", Art::Text},
    {"KursNW", nullptr, "KursNW", Art::Text},
    {"Ganztagsangebote", nullptr, "Ganztagsangebote", Art::Text},
    {"EB1Kategorie", nullptr, "EB1Kategorie", Art::Text},
    {"EB1Anrede", nullptr, "EB1Anrede", Art::Text},
    {"EB1Name", nullptr, "EB1Name", Art::Text},
    {"EB1Vorname", nullptr, "EB1Vorname", Art::Text},
    {"EB1Strasse", nullptr, "EB1Strasse", Art::Text},
    {"EB1Ort", nullptr, "EB1Ort", Art::Text},
    {"EB1Telefon", nullptr, "EB1Telefon", Art::Text},
    {"EB1Fax", nullptr, "EB1Fax", Art::Text},
    {"EB1EMail", nullptr, "EB1EMail", Art::Text},
    {"EB2Kategorie", nullptr, "EB2Kategorie", Art::Text},
    {"EB2Anrede", nullptr, "EB2Anrede", Art::Text},
    {"EB2Name", nullptr, "EB2Name", Art::Text},
    {"EB2Vorname", nullptr, "EB2Vorname", Art::Text},
    {"EB2Strasse", nullptr, "EB2Strasse", Art::Text},
    {"EB2Ort", nullptr, "EB2Ort", Art::Text},
    {"EB2Telefon", nullptr, "EB2Telefon", Art::Text},
    {"EB2Fax", nullptr, "EB2Fax", Art::Text},
    {"EB2EMail", nullptr, "EB2EMail", Art::Text},
    {"Lernmittelpaket", nullptr, "Lernmittelpaket", Art::Zahl},
    {"LMAZahlbetrag", "LMA_Zahlbetrag", "LMA_Zahlbetrag", Art::Zahl},
    {"LMATeilnahme", "LMA_Anmeldung", "LMA_Anmeldung", Art::Bool},
    {"LMABezahlt", "LMA_Bezahlt", "LMA_Bezahlt", Art::Bool},
    {"Kontoinhaber", nullptr, "Kontoinhaber", Art::Text},
    {"Bank", nullptr, "Bank", Art::Text},
    {"IBAN", nullptr, "IBAN", Art::Text},
    {"BIC", nullptr, "BIC", Art::Text},
};

// A date of the file; null for none, unreadable, or not after 30 December 1899.
QVariant datumVon(const QString& AText) {
  const QDate d = SchuelerXMLDatum(AText);
  return d.isValid() && d > QDate(1899, 12, 30) ? QVariant(d) : QVariant();
}

QString text(const QDomElement& AElement, const char* APfad) {
  QDomElement e = AElement;
  for (const QString& teil : QString::fromLatin1(APfad).split(QLatin1Char('/'))) e = e.firstChildElement(teil);
  return e.text().trimmed();
}

// The first child element of each name, found in one walk over a record: looking up each field on
// its own walks a record of half a million elements once for every field.
class TKinder {
 public:
  explicit TKinder(const QDomElement& AElement) {
    for (QDomElement k = AElement.firstChildElement(); !k.isNull(); k = k.nextSiblingElement())
      if (const QString name = k.tagName(); !FErste.contains(name)) FErste.insert(name, k);
  }
  QDomElement operator[](const char* AName) const { return FErste.value(QLatin1String(AName)); }
  // The text at APfad, whose first step is a child of this record.
  QString text(const char* APfad) const {
    const char* schraegstrich = std::strchr(APfad, '/');
    if (!schraegstrich) return (*this)[APfad].text().trimmed();
    return ::text(FErste.value(QString::fromLatin1(APfad, schraegstrich - APfad)), schraegstrich + 1);
  }

 private:
  QHash<QString, QDomElement> FErste;
};

// ---- own pupil XML

void leseKLWSchueler(const QDomElement& e, const TKinder& kinder, TSchuelerImportZeile& zeile) {
  bool ok = false;
  const int snr = e.attribute(QStringLiteral("SNR")).trimmed().toInt(&ok);
  if (ok && snr >= 0) zeile.setValue(QStringLiteral("SNR"), snr);
  for (const Element& el : kElemente) {
    QDomElement kind = kinder[el.element];
    if (kind.isNull() && el.alternativ) kind = kinder[el.alternativ];
    // What the file does not carry stays unset, so the transfer keeps the stored value.
    if (kind.isNull()) continue;
    const QString spalte = QLatin1String(el.spalte);
    zeile.traegt(spalte);
    const QString wert = kind.text();
    switch (el.art) {
      case Art::Text: zeile.setValue(spalte, wert); break;
      case Art::Datum:
        if (spalte == QLatin1String("Geburtsdatum"))
          zeile.setGeburtsdatum(wert, datumVon(wert).toDate());
        else
          zeile.setValue(spalte, datumVon(wert));
        break;
      case Art::Bool: zeile.setValue(spalte, SchuelerXMLBool(wert)); break;
      case Art::Zahl:
      case Art::Stufe:
        // An empty number is none, not 0 (the export writes an empty stored number so).
        if (!wert.trimmed().isEmpty()) zeile.setValue(spalte, SchuelerXMLZahl(wert));
        break;
    }
  }
  const QByteArray bild = QByteArray::fromBase64(kinder["Bild"].text().toLatin1());
  if (!bild.isEmpty()) zeile.setValue(QStringLiteral("Bild"), bild);
}

void importKLW(const QDomElement& e, int nr, TSchuelerImportStaging& AStaging) {
  const TKinder kinder(e);
  const QString name = kinder.text("Name");
  if (name.isEmpty()) {
    AStaging.Refuse(QStringLiteral("Schüler %1").arg(nr), QStringLiteral("Der Name fehlt."));
    return;
  }
  TSchuelerImportZeile zeile(name + QStringLiteral(", ") + kinder.text("Vorname"));
  leseKLWSchueler(e, kinder, zeile);
  AStaging.AddRow(zeile);
}

// ---- school-administration export

// "2024/2025" for texts that begin with "24/25" or "2024/2025".
QString schuljahrVon(const QString& AText) {
  int y = SchuelerXMLZahl(AText.section(QLatin1Char('/'), 0, 0));
  if (y < 50)
    y += 2000;
  else if (y < 100)
    y += 1900;
  return QStringLiteral("%1/%2").arg(y).arg(y + 1);
}

void leseDaNiSJahrgang(const QDomElement& J, TSchuelerImportZeile& zeile) {
  const QDomElement schulform = J.firstChildElement(QStringLiteral("schulform"));
  bool ok = false;
  int kennzahl = schulform.attribute(QStringLiteral("kennzahl")).trimmed().toInt(&ok);
  if (!ok) kennzahl = -1;
  zeile.setValue(QStringLiteral("Schulform"), DaNiSSchulformToKZ(kennzahl));
  zeile.setValue(QStringLiteral("Stufe"), SchuelerXMLZahl(text(J, "jahrgangsstufe")));
  zeile.setValue(QStringLiteral("Klasse"), text(J, "gruppenbezeichnung"));
  const QString foerderung = text(J, "foerderung");
  if (foerderung != QStringLiteral("keine Förderung")) zeile.setValue(QStringLiteral("FU"), foerderung);
  QString wpf, wf, ag, fs;
  const QDomElement belegungen = J.firstChildElement(QStringLiteral("belegungen"));
  for (QDomElement B = belegungen.firstChildElement(); !B.isNull(); B = B.nextSiblingElement()) {
    QString code = text(B, "kurs");
    if (code.isEmpty()) code = B.firstChildElement(QStringLiteral("fach")).attribute(QStringLiteral("kennzahl")).trimmed();
    const QString art = text(B, "belegungsart");
    const auto add = [&code](QString& AListe) { AListe = AddStrSep(AListe, code, QStringLiteral(",")); };
    if (art == QLatin1String("baWahlpflicht")) add(wpf);
    else if (art == QLatin1String("baWahlfrei")) add(wf);
    else if (art == QLatin1String("baAG")) add(ag);
    const QString fsTyp = text(B, "fremdsprachentyp");
    if (fsTyp == QLatin1String("fstErste") || fsTyp == QLatin1String("fstZweite") || fsTyp == QLatin1String("fstDritte"))
      add(fs);
  }
  zeile.setValue(QStringLiteral("WPF"), wpf);
  zeile.setValue(QStringLiteral("WF"), wf);
  zeile.setValue(QStringLiteral("AG"), ag);
  zeile.setValue(QStringLiteral("Fremdsprachen"), fs);
}

void leseDaNiS(const QDomElement& ASatz, TSchuelerImportZeile& zeile) {
  const TKinder R(ASatz);
  const TKinder person(R["person"]);
  const QString rufname = person.text("rufname");
  QString vorname = person.text("vorname");
  if (vorname.isEmpty()) vorname = person.text("vornamen");
  if (vorname.isEmpty()) vorname = rufname;
  zeile.setValue(QStringLiteral("SIDCode"), R.text("identnummer"));
  zeile.setValue(QStringLiteral("Name"), person.text("nachname"));
  zeile.setValue(QStringLiteral("Vorname"), vorname);
  zeile.setValue(QStringLiteral("Rufname"), rufname);
  zeile.setValue(QStringLiteral("Geschlecht"), DaNiSGeschlechtToKZ(person.text("geschlecht")));
  zeile.setValue(QStringLiteral("Geburtsort"), R.text("geburtsort"));
  zeile.setGeburtsdatum(person.text("geburtsdatum"), datumVon(person.text("geburtsdatum")).toDate());

  const QDomElement staatIso = R["staatsangehoerigkeitiso"];
  QString staat = staatIso.attribute(QStringLiteral("code")).trimmed();
  if (staat.isEmpty()) staat = staatIso.text().trimmed();
  if (staat.isEmpty()) staat = R.text("staatsangehoerigkeit");
  zeile.setValue(QStringLiteral("Staat"), staat);
  zeile.setValue(QStringLiteral("Herkunftsland"), R["geburtslandiso"].attribute(QStringLiteral("code")).trimmed());
  zeile.setValue(QStringLiteral("Religion"), DaNiSReligionToKZ(R.text("konfession")));
  zeile.setValue(QStringLiteral("Strasse"), person.text("adressen/adresse/strasse"));
  zeile.setValue(QStringLiteral("PLZ"), person.text("adressen/adresse/ort/plz"));
  zeile.setValue(QStringLiteral("Ort"), person.text("adressen/adresse/ort/name"));

  QString telefon, email, fax;
  const QDomElement kontakte = person["kontakte"];
  for (QDomElement k = kontakte.firstChildElement(); !k.isNull(); k = k.nextSiblingElement()) {
    const QString typ = k.attribute(QStringLiteral("typ"));
    QString* ziel = typ == QLatin1String("kaTelefon") ? &telefon
                    : typ == QLatin1String("kaEMail") ? &email
                    : typ == QLatin1String("kaFax")   ? &fax
                                                      : nullptr;
    if (ziel) *ziel = AddStrSep(*ziel, text(k, "text"), QStringLiteral(", "));
  }
  zeile.setValue(QStringLiteral("Telefon"), telefon);
  zeile.setValue(QStringLiteral("EMail"), email);
  zeile.setValue(QStringLiteral("Fax"), fax);

  const int einschuljahr = SchuelerXMLZahl(R.text("ersteinschulJahr"));
  if (einschuljahr > 0) zeile.setValue(QStringLiteral("Einschuljahr"), einschuljahr);
  zeile.setValue(QStringLiteral("Zugangdatum"), datumVon(R.text("aufnahmedatum")));
  zeile.setValue(QStringLiteral("Zugangschule"), R.text("vonschule"));
  zeile.setValue(QStringLiteral("Abschluss"), DaNiSAbschlussToKZ(R.text("abschluss")));
  zeile.setValue(QStringLiteral("Schulempfehlung"), DaNiSSchulempfehlungToKZ(R.text("empfehlung")));

  const QDomElement verantwortliche = R["verantwortliche"];
  for (QDomElement v = verantwortliche.firstChildElement(); !v.isNull(); v = v.nextSiblingElement()) {
    const QDomElement p = v.firstChildElement(QStringLiteral("person"));
    if (p.isNull()) continue;
    const bool vater = text(p, "geschlecht") == QLatin1String("gMaennlich");
    const QString eb = vater ? QStringLiteral("EB1") : QStringLiteral("EB2");
    zeile.setValue(eb + QStringLiteral("Name"), text(p, "nachname"));
    zeile.setValue(eb + QStringLiteral("Vorname"), text(p, "rufname"));
    zeile.setValue(eb + QStringLiteral("Anrede"), vater ? QStringLiteral("Herr") : QStringLiteral("Frau"));
  }

  const QString schuljahr = klSchule ? klSchule->Schuljahr : QString();
  const QDomElement liste = R["jahrgangsdatenliste"];
  for (QDomElement J = liste.firstChildElement(); !J.isNull(); J = J.nextSiblingElement())
    if (schuljahrVon(text(J, "schulgliederungsbezeichnung")) == schuljahr) leseDaNiSJahrgang(J, zeile);
}

void importDaNiS(const QDomElement& R, int nr, TSchuelerImportStaging& AStaging) {
  // Every record starts empty: nothing of the one before carries over.
  TSchuelerImportZeile zeile;
  leseDaNiS(R, zeile);
  const QString name = zeile.value(QStringLiteral("Name")).toString();
  if (name.isEmpty()) {
    AStaging.Refuse(QStringLiteral("Datensatz %1").arg(nr), QStringLiteral("Der Name fehlt."));
    return;
  }
  zeile.Quelle = name + QStringLiteral(", ") + zeile.value(QStringLiteral("Vorname")).toString();
  AStaging.AddRow(zeile);
}

// ---- the file in a stream

enum class Format { Keins, KLW, DaNiS };

// A stream over the file that stops at each pupil record: the own format's records are the elements
// of its first list "Schueler", the administration export's the children of its root. Names are read
// as they stand, prefixes and all, as a tree without namespaces has them.
class TSatzStrom {
 public:
  // Read through a device, so the stream decodes the file piece by piece: given the bytes whole, it
  // decodes them whole first, twice the file as text beside the file.
  explicit TSatzStrom(const QByteArray& AXml) {
    FDatei.setData(AXml);
    FDatei.open(QIODevice::ReadOnly);
    FX.setDevice(&FDatei);
    FX.setNamespaceProcessing(false);
    if (!FX.readNextStartElement()) return;
    if (FX.name() == QLatin1String("KLW-Schule"))
      FFormat = Format::KLW;
    else if (FX.name() == QLatin1String("danis"))
      FFormat = Format::DaNiS;
  }
  Format format() const { return FFormat; }
  QXmlStreamReader& reader() { return FX; }

  // Moves to the start of the next record; false at the end of the records.
  bool naechster() {
    if (FFormat == Format::DaNiS) return FX.readNextStartElement();
    for (;;) {
      if (FInListe) {
        if (FX.readNextStartElement()) return true;
        FInListe = false;
        FListeGelesen = true;
      }
      if (!FX.readNextStartElement()) return false;
      if (FX.name() == QLatin1String("Schueler") && !FListeGelesen)
        FInListe = true;
      else
        FX.skipCurrentElement();
    }
  }

 private:
  QBuffer FDatei;
  QXmlStreamReader FX;
  Format FFormat = Format::Keins;
  bool FInListe = false;
  bool FListeGelesen = false;  // the first list of pupils counts
};

// Far above a record of either format (a pupil's fields, guardians and years), far below where its
// tree costs: a record of more elements refuses the file.
constexpr qint64 kMaxElementeJeSatz = 10000;
// Characters of one text of a record, in one piece: a photo of several megabytes as encoded text fits;
// a longer one would be copied into the record's tree several times its size.
constexpr qsizetype kMaxTextJeFeld = 16'000'000;

// The whole file once before anything is staged: its format, its records and the first fault, so a
// file that is not well-formed, nests too deep or has an overfull record stages nothing.
struct TPruefung {
  Format format = Format::Keins;
  qint64 saetze = 0;
  QString fehler;
};

TPruefung Pruefen(const QByteArray& AXml) {
  TPruefung p;
  TSatzStrom strom(AXml);
  QXmlStreamReader& x = strom.reader();
  p.format = strom.format();
  if (p.format == Format::Keins) return p;
  while (strom.naechster()) {
    ++p.saetze;
    qint64 elemente = 1;
    for (int tiefe = 1; tiefe > 0 && !x.atEnd();) {
      const QXmlStreamReader::TokenType t = x.readNext();
      if (t == QXmlStreamReader::EndElement) --tiefe;
      if (t == QXmlStreamReader::Characters && x.text().size() > kMaxTextJeFeld) {
        p.fehler = QStringLiteral("Zeile %1: Der %2. Schülerdatensatz hat einen Text von mehr als %3 Millionen Zeichen; "
                                  "so gebaute Dateien liest das Programm nicht ein.")
                       .arg(x.lineNumber())
                       .arg(p.saetze)
                       .arg(kMaxTextJeFeld / 1000000);
        return p;
      }
      if (t != QXmlStreamReader::StartElement) continue;
      if (++tiefe > sys::kMaxXmlDepth) {
        p.fehler = QStringLiteral("Zeile %1: Die Elemente sind mehr als %2 Ebenen tief ineinander geschachtelt.")
                       .arg(x.lineNumber())
                       .arg(sys::kMaxXmlDepth);
        return p;
      }
      if (++elemente > kMaxElementeJeSatz) {
        p.fehler = QStringLiteral("Zeile %1: Der %2. Schülerdatensatz hat mehr als %3 Elemente; so gebaute Dateien liest "
                                  "das Programm nicht ein.")
                       .arg(x.lineNumber())
                       .arg(p.saetze)
                       .arg(kMaxElementeJeSatz);
        return p;
      }
    }
  }
  while (!x.atEnd()) x.readNext();
  if (x.hasError()) p.fehler = sys::xmlReaderFault(x);
  return p;
}

// The record the stream stands at, as a tree of its own; the stream moves behind it. White space
// between elements makes no text, as in a tree read from a file.
QDomElement SatzBaum(QXmlStreamReader& x, QDomDocument& doc) {
  doc = QDomDocument();
  QDomElement oben;
  int tiefe = 0;
  do {
    switch (x.tokenType()) {
      case QXmlStreamReader::StartElement: {
        QDomElement e = doc.createElement(x.qualifiedName().toString());
        for (const QXmlStreamAttribute& a : x.attributes()) e.setAttribute(a.qualifiedName().toString(), a.value().toString());
        if (tiefe++ == 0)
          doc.appendChild(e);
        else
          oben.appendChild(e);
        oben = e;
        break;
      }
      case QXmlStreamReader::EndElement:
        if (--tiefe > 0) oben = oben.parentNode().toElement();
        break;
      case QXmlStreamReader::Characters:
        if (!x.isWhitespace()) oben.appendChild(doc.createTextNode(x.text().toString()));
        break;
      default: break;
    }
  } while (tiefe > 0 && !x.atEnd() && x.readNext() != QXmlStreamReader::Invalid);
  return doc.documentElement();
}

}  // namespace

void ImportXML(const TSchuelerImportQuelle& AQuelle, TSchuelerImportStaging& AStaging) {
  if (!AStaging.IsOpen()) return;
  const QString anzeige = QDir::toNativeSeparators(AQuelle.Datei);
  QFile file(AQuelle.Datei);
  if (QFileInfo(AQuelle.Datei).size() > kMaxGroesse) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" ist zu groß für den Import (mehr als %2 MB).")
                        .arg(anzeige)
                        .arg(kMaxGroesse / (1024 * 1024)));
    return;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(anzeige));
    return;
  }
  const QByteArray xml = files::readAtMost(file, kMaxGroesse + 1);
  // Looked at before any stream, which would expand entities as a tree does.
  const QString gestalt = sys::xmlShapeProblem(xml);
  const TPruefung pruefung = gestalt.isEmpty() ? Pruefen(xml) : TPruefung{Format::KLW, 0, gestalt};
  if (!pruefung.fehler.isEmpty()) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" lässt sich nicht als XML-Datei lesen.\n\n%2").arg(anzeige, pruefung.fehler));
    return;
  }
  if (pruefung.format == Format::Keins) {
    SchuelerXMLKeineDaten();
    return;
  }
  if (AStaging.ZuViele(pruefung.saetze)) return;
  // Each record becomes a small tree of its own: a tree of the whole file costs many times the file.
  TSatzStrom strom(xml);
  QDomDocument doc;
  for (int nr = 1; strom.naechster(); ++nr) {
    const QDomElement satz = SatzBaum(strom.reader(), doc);
    if (strom.format() == Format::KLW)
      importKLW(satz, nr, AStaging);
    else
      importDaNiS(satz, nr, AStaging);
    if (AStaging.Stopped()) break;
  }
}
