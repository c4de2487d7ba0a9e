// Pupil import reader for XML files: the program's own pupil XML (root "KLW-Schule") and the export of
// the school-administration program (root "danis"). The whole file is parsed before anything is staged,
// so a file that is not well-formed stages nothing.

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include "core/KLSystem.h"
#include "exchange/KLSchuelerImportReader.h"
#include "platform/sys/Clock.h"
#include "platform/sys/XmlFile.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

namespace {

// Larger files are refused before loading: a document tree costs many times the file's size.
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

// ---- own pupil XML

void leseKLWSchueler(const QDomElement& e, TSchuelerImportZeile& zeile) {
  bool ok = false;
  const int snr = e.attribute(QStringLiteral("SNR")).trimmed().toInt(&ok);
  if (ok && snr >= 0) zeile.setValue(QStringLiteral("SNR"), snr);
  for (const Element& el : kElemente) {
    QDomElement kind = e.firstChildElement(QLatin1String(el.element));
    if (kind.isNull() && el.alternativ) kind = e.firstChildElement(QLatin1String(el.alternativ));
    // What the file does not carry stays unset, so the transfer keeps the stored value.
    if (kind.isNull()) continue;
    const QString spalte = QLatin1String(el.spalte);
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
      case Art::Stufe: zeile.setValue(spalte, SchuelerXMLZahl(wert)); break;
    }
  }
  const QByteArray bild = QByteArray::fromBase64(e.firstChildElement(QStringLiteral("Bild")).text().toLatin1());
  if (!bild.isEmpty()) zeile.setValue(QStringLiteral("Bild"), bild);
}

// The pupil records of the file, counted in a stream before any tree is built (the tree costs many
// times the file); -1 when the root is neither of the two formats.
qint64 Schuelerelemente(const QByteArray& AXml) {
  QXmlStreamReader x(AXml);
  if (!x.readNextStartElement()) return 0;
  const bool klw = x.name() == QLatin1String("KLW-Schule");
  if (!klw && x.name() != QLatin1String("danis")) return -1;
  qint64 n = 0;
  bool liste = false;  // the first list of pupils counts, as the reader takes it
  while (x.readNextStartElement()) {
    if (!klw) {
      ++n;
      x.skipCurrentElement();
    } else if (x.name() == QLatin1String("Schueler") && !std::exchange(liste, true)) {
      for (; x.readNextStartElement(); ++n) x.skipCurrentElement();
    } else {
      x.skipCurrentElement();
    }
  }
  return n;
}

void importKLW(const QDomElement& root, TSchuelerImportStaging& AStaging) {
  const QDomElement liste = root.firstChildElement(QStringLiteral("Schueler"));
  int nr = 0;
  for (QDomElement e = liste.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
    ++nr;
    const QString name = text(e, "Name");
    if (name.isEmpty()) {
      AStaging.Refuse(QStringLiteral("Schüler %1").arg(nr), QStringLiteral("Der Name fehlt."));
    } else {
      TSchuelerImportZeile zeile(name + QStringLiteral(", ") + text(e, "Vorname"));
      leseKLWSchueler(e, zeile);
      AStaging.AddRow(zeile);
    }
    if (AStaging.Stopped()) break;
  }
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

void leseDaNiS(const QDomElement& R, TSchuelerImportZeile& zeile) {
  const QString rufname = text(R, "person/rufname");
  QString vorname = text(R, "person/vorname");
  if (vorname.isEmpty()) vorname = text(R, "person/vornamen");
  if (vorname.isEmpty()) vorname = rufname;
  zeile.setValue(QStringLiteral("SIDCode"), text(R, "identnummer"));
  zeile.setValue(QStringLiteral("Name"), text(R, "person/nachname"));
  zeile.setValue(QStringLiteral("Vorname"), vorname);
  zeile.setValue(QStringLiteral("Rufname"), rufname);
  zeile.setValue(QStringLiteral("Geschlecht"), DaNiSGeschlechtToKZ(text(R, "person/geschlecht")));
  zeile.setValue(QStringLiteral("Geburtsort"), text(R, "geburtsort"));
  zeile.setGeburtsdatum(text(R, "person/geburtsdatum"), datumVon(text(R, "person/geburtsdatum")).toDate());

  const QDomElement staatIso = R.firstChildElement(QStringLiteral("staatsangehoerigkeitiso"));
  QString staat = staatIso.attribute(QStringLiteral("code")).trimmed();
  if (staat.isEmpty()) staat = staatIso.text().trimmed();
  if (staat.isEmpty()) staat = text(R, "staatsangehoerigkeit");
  zeile.setValue(QStringLiteral("Staat"), staat);
  zeile.setValue(QStringLiteral("Herkunftsland"),
                 R.firstChildElement(QStringLiteral("geburtslandiso")).attribute(QStringLiteral("code")).trimmed());
  zeile.setValue(QStringLiteral("Religion"), DaNiSReligionToKZ(text(R, "konfession")));
  zeile.setValue(QStringLiteral("Strasse"), text(R, "person/adressen/adresse/strasse"));
  zeile.setValue(QStringLiteral("PLZ"), text(R, "person/adressen/adresse/ort/plz"));
  zeile.setValue(QStringLiteral("Ort"), text(R, "person/adressen/adresse/ort/name"));

  QString telefon, email, fax;
  const QDomElement kontakte = R.firstChildElement(QStringLiteral("person")).firstChildElement(QStringLiteral("kontakte"));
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

  const int einschuljahr = SchuelerXMLZahl(text(R, "ersteinschulJahr"));
  if (einschuljahr > 0) zeile.setValue(QStringLiteral("Einschuljahr"), einschuljahr);
  zeile.setValue(QStringLiteral("Zugangdatum"), datumVon(text(R, "aufnahmedatum")));
  zeile.setValue(QStringLiteral("Zugangschule"), text(R, "vonschule"));
  zeile.setValue(QStringLiteral("Abschluss"), DaNiSAbschlussToKZ(text(R, "abschluss")));
  zeile.setValue(QStringLiteral("Schulempfehlung"), DaNiSSchulempfehlungToKZ(text(R, "empfehlung")));

  const QDomElement verantwortliche = R.firstChildElement(QStringLiteral("verantwortliche"));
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
  const QDomElement liste = R.firstChildElement(QStringLiteral("jahrgangsdatenliste"));
  for (QDomElement J = liste.firstChildElement(); !J.isNull(); J = J.nextSiblingElement())
    if (schuljahrVon(text(J, "schulgliederungsbezeichnung")) == schuljahr) leseDaNiSJahrgang(J, zeile);
}

void importDaNiS(const QDomElement& root, TSchuelerImportStaging& AStaging) {
  int nr = 0;
  for (QDomElement R = root.firstChildElement(); !R.isNull(); R = R.nextSiblingElement()) {
    ++nr;
    // Every record starts empty: nothing of the one before carries over.
    TSchuelerImportZeile zeile;
    leseDaNiS(R, zeile);
    const QString name = zeile.value(QStringLiteral("Name")).toString();
    if (name.isEmpty()) {
      AStaging.Refuse(QStringLiteral("Datensatz %1").arg(nr), QStringLiteral("Der Name fehlt."));
    } else {
      zeile.Quelle = name + QStringLiteral(", ") + zeile.value(QStringLiteral("Vorname")).toString();
      AStaging.AddRow(zeile);
    }
    if (AStaging.Stopped()) break;
  }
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
  QDomDocument doc;
  QString fehler;
  if (!file.open(QIODevice::ReadOnly)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(anzeige));
    return;
  }
  const QByteArray xml = file.read(kMaxGroesse + 1);
  // Looked at before the counting stream too, which would expand entities as the tree does.
  if (const QString gestalt = sys::xmlShapeProblem(xml); !gestalt.isEmpty()) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" lässt sich nicht als XML-Datei lesen.\n\n%2").arg(anzeige, gestalt));
    return;
  }
  const qint64 schueler = Schuelerelemente(xml);
  if (schueler < 0) {
    SchuelerXMLKeineDaten();
    return;
  }
  if (AStaging.ZuViele(schueler)) return;
  if (!sys::parseXml(xml, doc, fehler)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" lässt sich nicht als XML-Datei lesen.\n\n%2").arg(anzeige, fehler));
    return;
  }
  const QDomElement root = doc.documentElement();
  if (root.tagName() == QLatin1String("KLW-Schule"))
    importKLW(root, AStaging);
  else if (root.tagName() == QLatin1String("danis"))
    importDaNiS(root, AStaging);
  else
    SchuelerXMLKeineDaten();
}
