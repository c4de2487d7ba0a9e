// Reading .xlsx workbooks: a ZIP archive of XML parts (workbook, its relations, shared strings, sheets).

#include <zip.h>

#include <QDomDocument>
#include <QFile>
#include <QHash>

#include "platform/files/Workbook.h"
#include "platform/sys/XmlFile.h"

namespace files {

namespace {

// A part whose stated size passes this is refused before any memory is taken for it.
constexpr zip_uint64_t kMaxPart = 64ULL * 1024 * 1024;
// Rows from this index on and columns from this one on are not kept.
constexpr int kMaxRows = 100000;
constexpr int kMaxColumns = 1000;

class Archiv {
 public:
  // Opens read-only; the libzip error code is not passed on, and a failure leaves FZip null, so
  // isOpen() is false.
  explicit Archiv(const QString& APath) {
    int fehler = 0;
    FZip = zip_open(QFile::encodeName(APath).constData(), ZIP_RDONLY, &fehler);
  }
  ~Archiv() {
    if (FZip) zip_discard(FZip);
  }
  Archiv(const Archiv&) = delete;
  Archiv& operator=(const Archiv&) = delete;
  bool isOpen() const { return FZip != nullptr; }

  // The part's bytes; false, with AError set, when it is missing, too large or unreadable.
  bool read(const QString& AName, QByteArray& AData, QString& AError) const {
    zip_stat_t st;
    zip_stat_init(&st);
    const QByteArray name = AName.toUtf8();
    // The buffer is sized from the stated size, so a part whose size is not known counts as
    // missing.
    if (zip_stat(FZip, name.constData(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      AError = QStringLiteral("Teil \"%1\" fehlt.").arg(AName);
      return false;
    }
    if (st.size > kMaxPart) {
      AError = QStringLiteral("Teil \"%1\" ist zu groß.").arg(AName);
      return false;
    }
    zip_file_t* f = zip_fopen(FZip, name.constData(), 0);
    if (!f) {
      AError = QStringLiteral("Teil \"%1\" lässt sich nicht lesen.").arg(AName);
      return false;
    }
    // Resized only after the bound check above; an empty part skips zip_fread, and fewer bytes
    // than stated make the part unreadable.
    AData.resize(qsizetype(st.size));
    const zip_int64_t n = st.size ? zip_fread(f, AData.data(), st.size) : 0;
    zip_fclose(f);
    if (n != zip_int64_t(st.size)) {
      AError = QStringLiteral("Teil \"%1\" lässt sich nicht lesen.").arg(AName);
      return false;
    }
    return true;
  }

  bool readXml(const QString& AName, QDomDocument& ADoc, QString& AError) const {
    QByteArray data;
    if (!read(AName, data, AError)) return false;
    QString fehler;
    if (sys::parseXml(data, ADoc, fehler)) return true;
    // The parser's text gets the part's name in front, so the message says which part broke.
    AError = AName + QStringLiteral(": ") + fehler;
    return false;
  }

 private:
  zip_t* FZip = nullptr;
};

// The concatenated text runs of an element (shared strings and inline strings may be split in runs).
QString textVon(const QDomElement& AElement) {
  QString text;
  const QDomNodeList t = AElement.elementsByTagName(QStringLiteral("t"));
  for (int i = 0; i < t.size(); ++i) text += t.at(i).toElement().text();
  return text;
}

// "BC12" -> column 54 (0-based); -1 when it starts with no letter.
int spalteVon(const QString& ARef) {
  // Letters count in base 26 from A = 1: "BC12" gives 2 * 26 + 3 = 55, minus one, 54; the digits
  // after the letters are ignored.
  int spalte = 0;
  int i = 0;
  for (; i < ARef.size() && ARef[i].isLetter(); ++i) spalte = spalte * 26 + (ARef[i].toUpper().unicode() - 'A' + 1);
  return i == 0 ? -1 : spalte - 1;
}

bool fehler(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

}  // namespace

// Reads workbook.xml and its relations, picks the sheet, reads the shared strings, then the
// sheet's rows into ARows, each row a list indexed by column with empty strings in the gaps.
bool readWorkbook(const QString& APath, const QString& ASheetName, QList<QStringList>& ARows, QString* AError) {
  ARows.clear();
  Archiv zip(APath);
  if (!zip.isOpen()) return fehler(AError, QStringLiteral("Die Datei ist keine Excel-Arbeitsmappe (.xlsx)."));
  QString text;
  QDomDocument mappe, beziehungen;
  if (!zip.readXml(QStringLiteral("xl/workbook.xml"), mappe, text) ||
      !zip.readXml(QStringLiteral("xl/_rels/workbook.xml.rels"), beziehungen, text))
    return fehler(AError, text);

  QHash<QString, QString> ziele;
  const QDomNodeList rels = beziehungen.documentElement().elementsByTagName(QStringLiteral("Relationship"));
  for (int i = 0; i < rels.size(); ++i) {
    const QDomElement r = rels.at(i).toElement();
    // Maps each relation id to its part's target, so that a sheet's r:id can be looked up below.
    ziele.insert(r.attribute(QStringLiteral("Id")), r.attribute(QStringLiteral("Target")));
  }
  QString ziel;
  const QDomNodeList blaetter = mappe.documentElement().elementsByTagName(QStringLiteral("sheet"));
  for (int i = 0; i < blaetter.size(); ++i) {
    const QDomElement b = blaetter.at(i).toElement();
    const QString z = ziele.value(b.attribute(QStringLiteral("r:id")));
    // The first sheet is taken unless one named ASheetName is found, and the loop stops at the
    // first such name; a match without a known target leaves ziel empty and ends in the no-sheet
    // error.
    if (i == 0 || b.attribute(QStringLiteral("name")) == ASheetName) ziel = z;
    if (b.attribute(QStringLiteral("name")) == ASheetName) break;
  }
  if (ziel.isEmpty()) return fehler(AError, QStringLiteral("Die Arbeitsmappe enthält kein Tabellenblatt."));
  // Targets are relative to xl/ unless they start at the root; none may leave the archive's folders.
  ziel = ziel.startsWith(QLatin1Char('/')) ? ziel.mid(1) : QStringLiteral("xl/") + ziel;
  if (ziel.contains(QStringLiteral(".."))) return fehler(AError, QStringLiteral("Ungültiger Verweis auf ein Tabellenblatt."));

  QStringList texte;
  QDomDocument geteilt;
  QByteArray roh;
  // Shared strings are optional: when the part cannot be read the list stays empty and "s" cells
  // give empty texts, but a part that is there and does not parse fails the whole read.
  if (zip.read(QStringLiteral("xl/sharedStrings.xml"), roh, text)) {
    QString f;
    if (!sys::parseXml(roh, geteilt, f)) return fehler(AError, f);
    const QDomNodeList si = geteilt.documentElement().elementsByTagName(QStringLiteral("si"));
    for (int i = 0; i < si.size(); ++i) texte << textVon(si.at(i).toElement());
  }

  QDomDocument blatt;
  if (!zip.readXml(ziel, blatt, text)) return fehler(AError, text);
  const QDomNodeList zeilen = blatt.documentElement().elementsByTagName(QStringLiteral("row"));
  for (int i = 0; i < zeilen.size(); ++i) {
    const QDomElement z = zeilen.at(i).toElement();
    const int nr = z.attribute(QStringLiteral("r")).toInt();
    // The 1-based r attribute gives the index: r="5" is row 4, and rows 0 to 3 are added empty; a
    // missing or non-positive r puts the row after the last one kept.
    const int zeile = nr > 0 ? nr - 1 : int(ARows.size());
    // Reaching the row bound ends the reading, and the rows gathered so far are returned as a
    // success.
    if (zeile >= kMaxRows) break;
    while (ARows.size() <= zeile) ARows.append(QStringList());
    QStringList& werte = ARows[zeile];
    int naechste = 0;
    for (QDomElement c = z.firstChildElement(QStringLiteral("c")); !c.isNull(); c = c.nextSiblingElement(QStringLiteral("c"))) {
      int spalte = spalteVon(c.attribute(QStringLiteral("r")));
      // A cell without a reference takes the column after the cell before it, even when that cell
      // was past the column bound.
      if (spalte < 0) spalte = naechste;
      naechste = spalte + 1;
      if (spalte >= kMaxColumns) continue;
      const QString typ = c.attribute(QStringLiteral("t"));
      const QString v = c.firstChildElement(QStringLiteral("v")).text();
      QString wert;
      // A shared-string index out of range gives an empty text; other types keep the v text as it
      // stands, with numbers and booleans not converted.
      if (typ == QLatin1String("s"))
        wert = texte.value(v.toInt());
      else if (typ == QLatin1String("inlineStr"))
        wert = textVon(c.firstChildElement(QStringLiteral("is")));
      else
        wert = v;
      while (werte.size() <= spalte) werte.append(QString());
      // A column given twice keeps the later value.
      werte[spalte] = wert;
    }
  }
  return true;
}

}  // namespace files
