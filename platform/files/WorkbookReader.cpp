#include "platform/files/WorkbookReader.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QPoint>
#include <QTime>
#include <QFile>
#include <QXmlStreamReader>

#include "platform/files/Biff8Reader.h"
#include "platform/files/ReadLimits.h"
#include "platform/files/SheetCells.h"
#include "platform/files/SheetValues.h"
#include "platform/files/XmlEncoding.h"
#include "platform/files/XmlScanner.h"
#include "platform/files/ZipArchive.h"
#include "platform/sys/XmlFile.h"
#include "platform/sys/LazyLibrary.h"

namespace files {

namespace {

struct FreeXl : sys::LazyLibrary {
  FreeXl() : LazyLibrary(KLW_SONAME_FREEXL) {}
  KLW_LAZY_FUNCTION(freexl_open);
  KLW_LAZY_FUNCTION(freexl_close);
  KLW_LAZY_FUNCTION(freexl_get_info);
  KLW_LAZY_FUNCTION(freexl_get_worksheet_name);
  KLW_LAZY_FUNCTION(freexl_select_active_worksheet);
  KLW_LAZY_FUNCTION(freexl_worksheet_dimensions);
  KLW_LAZY_FUNCTION(freexl_get_cell_value);
};

const FreeXl& freexl() {
  static const FreeXl lib;
  return lib;
}

bool failed(QString* AError, const QString& AText) {
  if (AError) *AError = AText;
  return false;
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters.
int spalteAus(QStringView ARef) {
  int col = 0;
  int letters = 0;
  for (const QChar c : ARef) {
    if (c < QLatin1Char('A') || c > QLatin1Char('Z')) break;
    col = col * 26 + (c.unicode() - 'A' + 1);
    if (++letters > 3) return -1;
  }
  return letters ? col - 1 : -1;
}

// How a cell style shows a number: as a date or time, or with leading zeros to a width ("00000").
struct Zahlformat {
  sheet::Zeitart art = sheet::Zeitart::Keine;
  int nullen = 0;
};

QString zahlText(const QString& AValue, const Zahlformat& AFormat, double AVersatz) {
  bool ok = false;
  const double d = AValue.toDouble(&ok);
  if (!ok) return AValue;
  if (AFormat.art != sheet::Zeitart::Keine) return sheet::zellText(d + AVersatz, AFormat.art);
  QString text = sheet::zellText(d, AFormat.art);
  // A whole number shown with leading zeros (a postcode 1067 as "01067") is read as it is shown.
  if (AFormat.nullen > 0 && d >= 0 && d < 1e15 && d == std::floor(d)) text = text.rightJustified(AFormat.nullen, QLatin1Char('0'));
  return text;
}

// The width of a format of zeros only ("00000"); 0 for any other format.
int nullenVonFormat(const QString& ACode) {
  if (ACode.size() < 2 || ACode.size() > 30) return 0;
  for (const QChar c : ACode)
    if (c != QLatin1Char('0')) return 0;
  return int(ACode.size());
}

// A cell of type "d" holds an ISO date and time, written as it stands: a day count would lose the
// last second of 9999 and every day before 1900.
QString isoDatumText(const QString& AValue) {
  const QDateTime dt = QDateTime::fromString(AValue, Qt::ISODate);
  return dt.isValid() ? sheet::datumZeitText(dt) : AValue;
}

const QString& keinText() {
  static const QString text = QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx).");
  return text;
}

// A part the own scanner refused for a shape no spreadsheet program writes; empty when it did not.
QString gestaltText(XmlScanner::Refusal AWarum) {
  QString was;
  switch (AWarum) {
    case XmlScanner::None: return {};
    case XmlScanner::DocumentType: return keinText();
    case XmlScanner::TooDeep: was = QStringLiteral("Ihre Elemente sind mehr als 256 Ebenen tief geschachtelt"); break;
    case XmlScanner::TooManyAttributes: was = QStringLiteral("Ein Element trägt mehr als 64 Attribute"); break;
    case XmlScanner::TooManyPrefixes: was = QStringLiteral("Sie deklariert mehr als 64 Namensraum-Präfixe zugleich"); break;
  }
  return QStringLiteral("Die Datei ist keine lesbare Excel-Arbeitsmappe (*.xls, *.xlsx): %1; so schreibt kein "
                        "Tabellenprogramm.").arg(was);
}

// Why a part the scanner stopped in is refused: a fault (it would be lost from there on) or a shape
// no spreadsheet program writes. Empty when the part is left to QXmlStreamReader.
QString ablehnung(const XmlScanner& AXml) { return AXml.faulty() ? keinText() : gestaltText(AXml.refusal()); }

// The number format of every cell style of styles.xml, by the index a cell's "s" names. Xml is
// XmlScanner or QXmlStreamReader, as for the sheet.
template <class Xml>
QList<Zahlformat> formateLesen(Xml& xml) {
  QHash<int, QString> codes;
  QList<Zahlformat> arten;
  bool inCellXfs = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) inCellXfs = false;
    if (!xml.isStartElement()) continue;
    const auto& a = xml.attributes();
    if (xml.name() == QLatin1String("numFmt"))
      codes.insert(a.value(QLatin1StringView("numFmtId")).toInt(), a.value(QLatin1StringView("formatCode")).toString());
    else if (xml.name() == QLatin1String("cellXfs"))
      inCellXfs = true;
    else if (inCellXfs && xml.name() == QLatin1String("xf")) {
      const int id = a.value(QLatin1StringView("numFmtId")).toInt();
      arten << Zahlformat{sheet::zeitartVonFormat(id, codes.value(id)), nullenVonFormat(codes.value(id))};
    }
  }
  return arten;
}

// A styles part that is no well-formed XML refuses the workbook (AGestalt): the formats after the
// fault would be lost, and numbers shown as dates or dates as numbers.
QList<Zahlformat> zahlformate(const QByteArray& AStyles, QString& AGestalt) {
  XmlScanner scanner(AStyles);
  QList<Zahlformat> arten = formateLesen(scanner);
  if (!scanner.unknown()) return arten;
  AGestalt = ablehnung(scanner);
  if (!AGestalt.isEmpty()) return {};
  QXmlStreamReader xml(AStyles);
  arten = formateLesen(xml);
  if (!xml.hasError()) return arten;
  AGestalt = keinText();
  return {};
}

// A text as the workbook keeps it, with the characters XML cannot hold written "_xHHHH_" (a carriage
// return as "_x000D_", an underscore before such a pattern as "_x005F_").
QString ooxmlText(const QString& AText) {
  if (!AText.contains(QLatin1String("_x"))) return AText;
  QString text;
  text.reserve(AText.size());
  for (qsizetype i = 0; i < AText.size(); ++i) {
    if (AText.at(i) == QLatin1Char('_') && i + 6 < AText.size() && AText.at(i + 1) == QLatin1Char('x') &&
        AText.at(i + 6) == QLatin1Char('_')) {
      bool ok = false;
      const ushort code = AText.mid(i + 2, 4).toUShort(&ok, 16);
      if (ok) {
        text += QChar(code);
        i += 6;
        continue;
      }
    }
    text += AText.at(i);
  }
  return text;
}

// Text of the <t> elements below the current element (rich text has several runs), up to its end.
// False when the text or its number of elements passes a cell's length. Xml is QXmlStreamReader or
// XmlScanner, which reads the same tokens.
template <class Xml>
bool textBis(Xml& xml, QLatin1StringView AEnde, QString& AText) {
  AText.clear();
  int elemente = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (++elemente > kMaxFieldLength) return false;
      if (xml.name() == QLatin1String("t")) {
        // Most texts are one run: taken as read, without a copy.
        if (AText.isEmpty()) AText = ooxmlText(xml.readElementText());
        else AText += ooxmlText(xml.readElementText());
      }
      if (AText.size() > kMaxFieldLength) return false;
    }
    if (xml.isEndElement() && xml.name() == AEnde) break;
  }
  return true;
}

// No text between two tags is longer than a cell's text can be written (a character as a reference
// takes at most ten bytes). Checked in the bytes before they are parsed: a packed part of one long
// text took seconds and hundreds of megabytes to decode.
bool textRunsFit(const QByteArray& AXml) {
  constexpr qsizetype kMaxRun = qsizetype(kMaxFieldLength) * 10;
  qsizetype start = 0;
  for (qsizetype at = AXml.indexOf('<'); at >= 0; at = AXml.indexOf('<', start)) {
    if (at - start > kMaxRun) return false;
    start = AXml.indexOf('>', at);
    if (start < 0) return true;
  }
  return AXml.size() - start <= kMaxRun;
}

const QString& keineZellenText() {
  static const QString text = QStringLiteral("Aus der Excel-Arbeitsmappe ließ sich keine Zelle lesen: Ihre Zellen tragen "
                                             "keine gültigen Zeilen- und Spaltenangaben.");
  return text;
}

// Old workbooks are compound documents; their signature tells them from the zipped .xlsx.
bool istCompoundDatei(const QString& APath) {
  QFile f(APath);
  static const QByteArray kSignatur("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  return f.open(QIODevice::ReadOnly) && f.read(8) == kSignatur;
}

// FreeXL gives date cells as "yyyy-mm-dd hh:mm:ss" texts; they become the day count since 30 December
// 1899 and then the text an .xlsx date cell gives, so both formats read alike.
QString datumText(const char* AText, unsigned char AType) {
  const QString text = QString::fromUtf8(AText);
  if (AType == FREEXL_CELL_TIME) {
    const QTime t = QTime::fromString(text, QStringLiteral("HH:mm:ss"));
    return t.isValid() ? sheet::zellText(t.msecsSinceStartOfDay() / 86400000.0, sheet::Zeitart::Zeit) : text;
  }
  const QDate d = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
  if (!d.isValid()) return text;
  double tage = static_cast<double>(QDate(1899, 12, 30).daysTo(d));
  if (AType == FREEXL_CELL_DATETIME) {
    const QTime t = QTime::fromString(text.mid(11), QStringLiteral("HH:mm:ss"));
    if (t.isValid()) tage += t.msecsSinceStartOfDay() / 86400000.0;
  }
  return sheet::zellText(tage, AType == FREEXL_CELL_DATETIME ? sheet::Zeitart::DatumZeit : sheet::Zeitart::Datum);
}

// Through FreeXL; false when it refuses the workbook at any step, or with ARefusal set when the
// workbook passes a bound.
bool readFreeXL(const QString& APath, const QString& ASheet, QList<WorkbookRow>& ARows, QString* ARefusal, int AMaxRows,
                int AMaxColumns) {
  const void* xls = nullptr;
  if (!freexl().loaded()) return false;
  if (freexl().freexl_open(QFile::encodeName(APath).constData(), &xls) != FREEXL_OK) {
    if (xls) freexl().freexl_close(xls);
    return false;
  }
  struct Schliessen {
    const void* h;
    ~Schliessen() { freexl().freexl_close(h); }
  } schliessen{xls};

  unsigned int blaetter = 0;
  if (freexl().freexl_get_info(xls, FREEXL_BIFF_SHEET_COUNT, &blaetter) != FREEXL_OK || blaetter == 0)
    return false;
  unsigned short blatt = 0;
  for (unsigned short i = 0; !ASheet.isEmpty() && i < blaetter; ++i) {
    const char* name = nullptr;
    if (freexl().freexl_get_worksheet_name(xls, i, &name) == FREEXL_OK && name && QString::fromUtf8(name) == ASheet) {
      blatt = i;
      break;
    }
  }
  unsigned int zeilen = 0;
  unsigned short spalten = 0;
  if (freexl().freexl_select_active_worksheet(xls, blatt) != FREEXL_OK ||
      freexl().freexl_worksheet_dimensions(xls, &zeilen, &spalten) != FREEXL_OK)
    return false;

  const int rows = static_cast<int>(std::min<unsigned int>(zeilen, static_cast<unsigned int>(std::max(AMaxRows, 0))));
  const int cols = std::min<int>(spalten, std::max(AMaxColumns, 0));
  SheetCells zellen(ARows);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      FreeXL_CellValue cell;
      QString wert;
      if (freexl().freexl_get_cell_value(xls, static_cast<unsigned int>(r), static_cast<unsigned short>(c), &cell) != FREEXL_OK) {
        ARows.clear();
        return false;
      }
      switch (cell.type) {
        case FREEXL_CELL_INT: wert = QString::number(cell.value.int_value); break;
        case FREEXL_CELL_DOUBLE: wert = QString::number(cell.value.double_value, 'g', 15); break;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT: wert = QString::fromUtf8(cell.value.text_value); break;
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: wert = datumText(cell.value.text_value, cell.type); break;
        default: break;
      }
      if (!zellen.put(r, c, wert)) {
        ARows.clear();
        return failed(ARefusal, zellen.refusal());
      }
    }
  }
  return true;
}

// FreeXL takes 16 bytes for every cell a sheet's DIMENSIONS record claims, for every sheet at open:
// a quarter of a gigabyte for a claim of 65,536 x 256 in a file of a few kilobytes. A workbook that
// claims more goes to our own reader, which keeps only the cells there are.
constexpr qint64 kMaxFreeXlCells = 1000000;

bool readXls(const QString& APath, const QString& ASheet, QList<WorkbookRow>& ARows, QString* AError, int AMaxRows,
             int AMaxColumns) {
  QString grenze;
  QFile f(APath);
  const uchar* abbild = f.open(QIODevice::ReadOnly) ? f.map(0, f.size()) : nullptr;
  const QByteArray datei = abbild ? QByteArray::fromRawData(reinterpret_cast<const char*>(abbild), f.size()) : QByteArray();
  // FreeXL converts every name and text of the file by the length the file claims, past the end of
  // the name's field or record (a directory name claiming 25,959 bytes read over the stack): a file
  // where one does not fit goes to our own reader, which checks each.
  const qint64 behauptet = biffClaimedCells(datei);
  if (behauptet <= kMaxFreeXlCells && biffStringsFit(datei)) {
    if (readFreeXL(APath, ASheet, ARows, &grenze, AMaxRows, AMaxColumns)) return true;
    if (!grenze.isEmpty()) return failed(AError, grenze);
  }
  // FreeXL refuses a whole workbook over one shared string without characters (an empty text cell,
  // as spreadsheet programs write it): its handle then answers every call with FREEXL_NULL_HANDLE.
  // Our own reader takes those; what it refuses too is no readable workbook.
  if (f.size() <= kMaxUnpackedBytes && readBiff8(datei, ASheet, ARows, AMaxRows, AMaxColumns, &grenze)) return true;
  ARows.clear();
  return failed(AError, grenze.isEmpty() ? keinText() : grenze);
}

struct Bereich {
  QPoint von, bis;  // first and last cell (column, row)
  bool operator==(const Bereich&) const = default;
};

size_t qHash(const Bereich& ABereich, size_t ASeed = 0) {
  return qHashMulti(ASeed, ABereich.von.x(), ABereich.von.y(), ABereich.bis.x(), ABereich.bis.y());
}



// Gives each cell of a merged range its first cell's value, where the sheet holds none there. A range
// the file repeats counts once; the ranges together may cover no more cells than a sheet may hold
// (overlapping ones each time), so a few bytes of repeated or nested ranges cost no more than a full
// sheet. False when they cover more, or when a bound of SheetCells breaks (AZellen.refusal() names it).
bool verbundenFuellen(const QSet<Bereich>& AVerbunden, SheetCells& AZellen, QList<WorkbookRow>& ARows, int AMaxColumns,
                      WorkbookInfo* AInfo) {
  if (AVerbunden.isEmpty()) return true;
  QList<Bereich> bereiche(AVerbunden.begin(), AVerbunden.end());
  const auto vor = [](const Bereich& a, const Bereich& b) {
    return std::tuple(a.von.y(), a.von.x(), a.bis.y(), a.bis.x()) < std::tuple(b.von.y(), b.von.x(), b.bis.y(), b.bis.x());
  };
  std::sort(bereiche.begin(), bereiche.end(), vor);

  // The value of each range's first cell as the sheet gives it; ranges whose first cell is empty fill nothing.
  QList<QPair<Bereich, QString>> mitWert;
  qint64 flaeche = 0;
  int zeile = -1;
  QHash<int, QString> werte;  // column -> text of the row of the ranges' first cells
  for (const Bereich& b : bereiche) {
    if (b.von.y() >= ARows.size()) break;
    if (b.von.y() != zeile) {
      zeile = b.von.y();
      werte.clear();
      for (const WorkbookCell& z : ARows.at(zeile)) werte.insert(z.column, z.text);
    }
    const QString wert = werte.value(b.von.x());
    if (wert.isEmpty()) continue;
    flaeche += qint64(b.bis.x() - b.von.x() + 1) * (b.bis.y() - b.von.y() + 1);
    if (flaeche > kMaxSheetCells) return false;
    mitWert.append({b, wert});
  }

  if (AInfo) AInfo->mergedCells.reserve(AInfo->mergedCells.size() + flaeche);  // at most a sheet's cells

  // Which cells hold a value, for the rows the ranges reach: those of the sheet, then those filled.
  QHash<int, std::vector<bool>> belegt;
  const auto zeileVon = [&](int r) -> std::vector<bool>& {
    auto it = belegt.find(r);
    if (it == belegt.end()) {
      it = belegt.insert(r, std::vector<bool>(size_t(AMaxColumns)));
      if (r < ARows.size())
        for (const WorkbookCell& z : ARows.at(r))
          if (z.column >= 0 && z.column < AMaxColumns) (*it)[size_t(z.column)] = true;
    }
    return *it;
  };
  for (const auto& [b, wert] : mitWert)
    for (int r = b.von.y(); r <= b.bis.y(); ++r) {
      std::vector<bool>& frei = zeileVon(r);
      AZellen.reserve(r, std::count(frei.begin() + b.von.x(), frei.begin() + b.bis.x() + 1, false));
      for (int c = b.von.x(); c <= b.bis.x(); ++c) {
        if (frei[size_t(c)]) continue;
        if (!AZellen.put(r, c, wert)) return false;
        frei[size_t(c)] = true;
        if (AInfo) AInfo->mergedCells << QPoint(c, r);
      }
    }
  return true;
}

// The shared strings of a workbook. Read by XmlScanner they stay places in their part, and a text is
// built only when a cell takes it (and kept for the next cell that takes it): a part of a million
// strings of one letter costs a few bytes each. Read by QXmlStreamReader they are built as they come.
class GeteilteTexte {
 public:
  QString value(int AIndex) {
    if (!FStellen.empty()) {
      if (AIndex < 0 || size_t(AIndex) >= FStellen.size()) return {};
      auto it = FGebaut.constFind(AIndex);
      if (it == FGebaut.constEnd()) it = FGebaut.insert(AIndex, bauen(FStellen[size_t(AIndex)]));
      return *it;
    }
    return FTexte.value(AIndex);
  }
  qsizetype size() const { return FStellen.empty() ? FTexte.size() : qsizetype(FStellen.size()); }
  void append(const QString& AText) { FTexte << AText; }
  void reserve(qsizetype ASize) { FTexte.reserve(ASize); }
  void clear() { *this = GeteilteTexte(); }

  // The scanner's way: the part is kept while the places point into it.
  void beginnen(const QByteArray& ATeil) {
    clear();
    FTeil = ATeil;
    // A string takes five bytes at least ("<si/>"): room for those there can be, once.
    FStellen.reserve(size_t(qMin<qsizetype>(ATeil.size() / 5, kMaxSheetCells)));
  }
  // A string whose one <t> holds the text as its bytes stand (AEinfach), or any other <si> content.
  void anhaengen(qsizetype ABeginn, qsizetype ALaenge, bool AEinfach) {
    FStellen.push_back({quint32(ABeginn), quint32(ALaenge), AEinfach});
  }
  void gebaut(int AIndex, const QString& AText) { FGebaut.insert(AIndex, AText); }
  QString bauen(qsizetype ABeginn, qsizetype ALaenge, bool AEinfach) const {
    if (AEinfach) return ooxmlText(XmlScanner::utf8Text(FTeil.constData() + ABeginn, ALaenge));
    XmlScanner xml(FTeil, ABeginn, ABeginn + ALaenge);
    QString text;
    textBis(xml, QLatin1StringView("si"), text);
    return text;
  }

 private:
  struct Stelle {
    quint32 beginn;
    quint32 laenge : 31;
    quint32 einfach : 1;
  };
  QString bauen(const Stelle& AStelle) const { return bauen(AStelle.beginn, AStelle.laenge, AStelle.einfach); }

  QStringList FTexte;
  QByteArray FTeil;
  std::vector<Stelle> FStellen;
  QHash<int, QString> FGebaut;
};

enum class Gelesen { Ja, Abgelehnt, Unbekannt };

Gelesen abgelehnt(QString* AError, const QString& AText) {
  failed(AError, AText);
  return Gelesen::Abgelehnt;
}

// The shared strings through XmlScanner, each one's text measured, not built: the bounds of textBis
// as each <si> comes. Unbekannt when the scanner met what it does not read.
Gelesen geteilteTexteScannen(const QByteArray& ATeil, GeteilteTexte& ATexte, QString* AError) {
  ATexte.beginnen(ATeil);
  XmlScanner xml(ATeil);
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("si")) continue;
    const qsizetype beginn = xml.contentBegin();
    int elemente = 0;
    int laeufe = 0;
    qsizetype hoechstens = 0;  // characters the runs' bytes can become at most
    XmlScanner::Span lauf;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement()) {
        if (++elemente > kMaxFieldLength) return abgelehnt(AError, fieldTooLongText());
        // A string in a string ends the outer one at the inner end (below), as textBis() reads it.
        if (xml.name() == QLatin1String("t")) {
          lauf = xml.skipElementText();
          hoechstens += lauf.length;
          ++laeufe;
        }
      }
      if (xml.isEndElement() && xml.name() == QLatin1String("si")) break;
    }
    if (xml.unknown()) break;
    const bool einfach = laeufe == 0 || (laeufe == 1 && lauf.plain);
    const qsizetype von = laeufe == 1 && lauf.plain ? lauf.begin : beginn;
    const qsizetype laenge = laeufe == 1 && lauf.plain ? lauf.length : laeufe == 0 ? 0 : xml.tagBegin() - beginn;
    const int index = int(ATexte.size());
    if (hoechstens > kMaxFieldLength) {
      // Only a long text is built to be measured.
      const QString text = ATexte.bauen(von, laenge, einfach);
      if (text.size() > kMaxFieldLength) return abgelehnt(AError, fieldTooLongText());
      ATexte.gebaut(index, text);
    }
    if (ATexte.size() >= kMaxSheetCells) return abgelehnt(AError, tooManyCellsText());
    ATexte.anhaengen(von, laenge, einfach);
  }
  if (!xml.unknown()) return Gelesen::Ja;
  // A part that is no well-formed XML (cut off, say) is refused: its strings from the fault on would
  // read as empty cells.
  const QString warum = ablehnung(xml);
  return warum.isEmpty() ? Gelesen::Unbekannt : abgelehnt(AError, warum);
}

// The shared strings through QXmlStreamReader, for a part the scanner does not read; refused at an
// error as by the scanner.
bool geteilteTexteLesen(const QByteArray& ATeil, GeteilteTexte& ATexte, QString* AError) {
  ATexte.clear();
  QString text;
  QXmlStreamReader xml(ATeil);
  while (!xml.atEnd()) {
    xml.readNext();
    // The count the file gives is taken at its word only within the bound: the list then need not grow.
    if (xml.isStartElement() && xml.name() == QLatin1String("sst"))
      ATexte.reserve(qBound<qsizetype>(0, xml.attributes().value(QStringLiteral("uniqueCount")).toLongLong(), kMaxSheetCells));
    if (!xml.isStartElement() || xml.name() != QLatin1String("si")) continue;
    if (!textBis(xml, QLatin1StringView("si"), text)) return failed(AError, fieldTooLongText());
    if (ATexte.size() >= kMaxSheetCells) return failed(AError, tooManyCellsText());
    ATexte.append(text);
  }
  return !xml.hasError() || failed(AError, keinText());
}

// What a sheet's cells are read with besides the sheet itself.
struct Blatt {
  const QList<Zahlformat>& arten;
  double versatz;  // days added to the numbers of a workbook in the 1904 date system
  GeteilteTexte& geteilt;
  int maxRows;
  int maxColumns;
  WorkbookInfo* info;
};

enum class Zelltyp { Zahl, Geteilt, Inline, Formeltext, Roh, Datum };

Zelltyp zelltyp(QStringView ATyp) {
  if (ATyp == QLatin1String("s")) return Zelltyp::Geteilt;
  if (ATyp == QLatin1String("inlineStr")) return Zelltyp::Inline;
  if (ATyp == QLatin1String("str")) return Zelltyp::Formeltext;
  if (ATyp == QLatin1String("b") || ATyp == QLatin1String("e")) return Zelltyp::Roh;
  if (ATyp == QLatin1String("d")) return Zelltyp::Datum;
  return Zelltyp::Zahl;
}

// The cells, hidden columns and merged ranges of a sheet. Xml is XmlScanner or, for a part the
// scanner does not read, QXmlStreamReader; both give the same tokens.
template <class Xml>
bool blattLesen(Xml& xml, const Blatt& ABlatt, QList<WorkbookRow>& ARows, QString* AError) {
  const int AMaxRows = ABlatt.maxRows;
  const int AMaxColumns = ABlatt.maxColumns;
  WorkbookInfo* const AInfo = ABlatt.info;
  int row = -1;
  int col = -1;
  qint64 ohnePlatz = 0;  // cells with a value but no column the reader takes
  SheetCells zellen(ARows);
  QSet<Bereich> verbunden;  // merged ranges: first and last cell (column, row), each once
  int bereiche = 0;         // <mergeCell> elements, repeated ones too
  int zellenDerZeile = 0;   // <c> elements of the current row
  std::vector<bool> versteckt(AInfo ? size_t(qMax(0, AMaxColumns)) : 0);  // hidden columns
  QSet<qint64> versteckteBereiche;  // the ranges of hidden columns marked already (first << 32 | last)
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("col")) {
      if (!AInfo) continue;
      const auto& a = xml.attributes();
      const QStringView hidden = a.value(QLatin1StringView("hidden"));
      if (hidden == QLatin1String("1") || hidden == QLatin1String("true")) {
        // Each column once, however often the file repeats its range.
        const int von = qMax(1, a.value(QLatin1StringView("min")).toInt());
        const int bis = qMin(a.value(QLatin1StringView("max")).toInt(), AMaxColumns);
        if (von <= bis && !versteckteBereiche.contains(qint64(von) << 32 | bis)) {
          versteckteBereiche.insert(qint64(von) << 32 | bis);
          for (int c = von; c <= bis; ++c) versteckt[size_t(c - 1)] = true;
        }
      }
      continue;
    }
    if (xml.name() == QLatin1String("mergeCell")) {
      if (++bereiche > kMaxMergedRanges) {
        ARows.clear();
        return failed(AError, tooManyMergedRangesText());
      }
      const auto& a = xml.attributes();
      const QStringView ref = a.value(QLatin1StringView("ref"));
      const qsizetype doppelpunkt = ref.indexOf(QLatin1Char(':'));
      if (doppelpunkt > 0 && ref.lastIndexOf(QLatin1Char(':')) == doppelpunkt) {
        const auto zelle = [](QStringView ARef) {
          qsizetype i = 0;
          while (i < ARef.size() && ARef.at(i).isLetter()) ++i;
          return QPoint(spalteAus(ARef), ARef.mid(i).toInt() - 1);
        };
        const QPoint von = zelle(ref.left(doppelpunkt)), bis = zelle(ref.mid(doppelpunkt + 1));
        // Only the part within the rows and columns read counts.
        if (von.x() >= 0 && von.y() >= 0 && bis.x() >= von.x() && bis.y() >= von.y() && von.x() < AMaxColumns &&
            von.y() < AMaxRows)
          verbunden.insert({von, QPoint(qMin(bis.x(), AMaxColumns - 1), qMin(bis.y(), AMaxRows - 1))});
      }
      continue;
    }
    if (xml.name() == QLatin1String("row")) {
      // The row number comes from the file: outside 1 ... AMaxRows the row is left out. It is optional:
      // a row without it follows the previous one, and once that passes AMaxRows the rest is left unread.
      bool ok = false;
      const int r = xml.attributes().value(QLatin1StringView("r")).toInt(&ok);
      if (ok) row = r >= 1 && r <= AMaxRows ? r - 1 : AMaxRows;
      else if ((row = int(qMin<qint64>(qint64(row) + 1, AMaxRows))) >= AMaxRows) break;
      col = -1;
      zellenDerZeile = 0;
      continue;
    }
    if (xml.name() != QLatin1String("c") || row < 0 || row >= AMaxRows) continue;
    if (++zellenDerZeile > kMaxSheetColumns) {
      ARows.clear();
      return failed(AError, tooManyCellsInRowText());
    }
    const auto& a = xml.attributes();
    // The reference is optional too: a cell without it takes the column after the previous cell.
    const QStringView ref = a.value(QLatin1StringView("r"));
    col = ref.isEmpty() ? int(qMin<qint64>(qint64(col) + 1, AMaxColumns)) : spalteAus(ref);
    const Zelltyp typ = zelltyp(a.value(QLatin1StringView("t")));
    const Zahlformat art = ABlatt.arten.value(a.value(QLatin1StringView("s")).toInt());
    QString wert;
    if (typ == Zelltyp::Inline) {
      if (!textBis(xml, QLatin1StringView("c"), wert)) {
        ARows.clear();
        return failed(AError, fieldTooLongText());
      }
    } else {
      QString v;
      while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("v")) v = xml.readElementText();
        if (xml.isEndElement() && xml.name() == QLatin1String("c")) break;
      }
      switch (typ) {
        case Zelltyp::Geteilt: wert = ABlatt.geteilt.value(v.toInt()); break;
        case Zelltyp::Formeltext: wert = ooxmlText(v); break;
        case Zelltyp::Roh: wert = v; break;
        case Zelltyp::Datum: wert = isoDatumText(v); break;
        default: wert = zahlText(v, art, ABlatt.versatz); break;
      }
    }
    if (col < 0 || col >= AMaxColumns) {
      if (!wert.isEmpty()) ++ohnePlatz;
      continue;
    }
    if (!zellen.put(row, col, wert)) {
      ARows.clear();
      return failed(AError, zellen.refusal());
    }
  }
  if (xml.hasError()) {
    ARows.clear();
    return failed(AError, keinText());
  }
  // Values in the sheet none of which could be placed: told, not taken as an empty sheet.
  if (ARows.isEmpty() && ohnePlatz > 0) return failed(AError, keineZellenText());
  if (AInfo)
    for (int c = 0; c < int(versteckt.size()); ++c)
      if (versteckt[size_t(c)]) AInfo->hiddenColumns << c;
  if (!verbundenFuellen(verbunden, zellen, ARows, AMaxColumns, AInfo)) {
    ARows.clear();
    return failed(AError, zellen.refusal().isEmpty() ? tooManyCellsText() : zellen.refusal());
  }
  // Cells of a row keep the order of their columns; most rows come in that order already (a sheet's own
  // and those a merged range fills from its left).
  const auto links = [](const WorkbookCell& a, const WorkbookCell& b) { return a.column < b.column; };
  for (WorkbookRow& zeile : ARows)
    if (!std::is_sorted(zeile.cbegin(), zeile.cend(), links)) std::stable_sort(zeile.begin(), zeile.end(), links);
  return true;
}

}  // namespace

QStringList rowTexts(const WorkbookRow& ARow) {
  QStringList texts;
  if (!ARow.isEmpty()) texts.reserve(ARow.last().column + 1);  // its cells come in column order
  for (const WorkbookCell& c : ARow) {
    while (texts.size() <= c.column) texts << QString();
    texts[c.column] = c.text;
  }
  return texts;
}

bool readWorkbook(const QString& APath, const QString& ASheet, QList<WorkbookRow>& ARows, QString* AError, int AMaxRows,
                  int AMaxColumns, WorkbookInfo* AInfo) {
  ARows.clear();
  if (AInfo) *AInfo = WorkbookInfo();
  if (istCompoundDatei(APath)) return readXls(APath, ASheet, ARows, AError, AMaxRows, AMaxColumns);
  ZipReader zip;
  const QString& kein = keinText();
  if (!zip.open(APath)) return failed(AError, kein);
  // The parts read share one bound of unpacked bytes.
  qint64 rest = kMaxUnpackedBytes;
  bool zuGross = false;
  QString gestalt;  // why a part is not given to the XML parser
  auto teil = [&](const QString& AName, QByteArray& AData) {
    const int i = zip.indexOf(AName);
    if (i < 0) return false;
    if (!zip.read(i, AData, rest)) {
      zuGross = zuGross || zip.tooLarge();
      return false;
    }
    rest -= AData.size();
    // A part in another encoding is read as UTF-8, by the scanner where it can. The converted part
    // takes the original's place: of the two, the larger counts.
    const qsizetype roh = AData.size();
    const XmlUtf8 utf8 = xmlToUtf8(AData, rest + roh);
    if (utf8 == XmlUtf8::TooLarge && gestalt.isEmpty()) gestalt = tooLargeUnpackedText();
    if (utf8 == XmlUtf8::Converted) rest -= qMax<qsizetype>(0, AData.size() - roh);
    if (gestalt.isEmpty()) gestalt = sys::xmlShapeProblem(AData);
    if (gestalt.isEmpty() && XmlScanner::declaresDocumentType(AData)) gestalt = kein;
    return gestalt.isEmpty();
  };

  // The sheet's part: its relation id in the workbook, the target in the workbook's relations.
  QByteArray workbook, rels;
  if (!teil(QStringLiteral("xl/workbook.xml"), workbook) || !teil(QStringLiteral("xl/_rels/workbook.xml.rels"), rels)) {
    // A spreadsheet of the OpenDocument format is told as such, with what to do.
    QByteArray art;
    if (gestalt.isEmpty() && teil(QStringLiteral("mimetype"), art) &&
        art.startsWith("application/vnd.oasis.opendocument.spreadsheet"))
      return failed(AError, QStringLiteral("Die Datei ist eine OpenDocument-Tabelle (*.ods); dieses Format wird nicht "
                                           "gelesen. Bitte speichern Sie die Tabelle im Tabellenprogramm als "
                                           "Excel-Arbeitsmappe (*.xlsx) und lesen Sie diese ein."));
    return failed(AError, gestalt.isEmpty() ? kein : gestalt);
  }
  QString relId;
  double versatz = 0;  // days added to the numbers of a workbook in the 1904 date system
  for (QXmlStreamReader xml(workbook); !xml.atEnd();) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("workbookPr")) {
      const QStringView v = xml.attributes().value(QStringLiteral("date1904"));
      if (v == QLatin1String("1") || v == QLatin1String("true")) versatz = sheet::kTage1904;
    }
    if (!xml.isStartElement() || xml.name() != QLatin1String("sheet")) continue;
    const QString id = xml.attributes().value(QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships"),
                                              QStringLiteral("id")).toString();
    if (relId.isEmpty()) relId = id;
    if (!ASheet.isEmpty() && xml.attributes().value(QStringLiteral("name")) == ASheet) {
      relId = id;
      break;
    }
  }
  QString target;
  for (QXmlStreamReader xml(rels); !xml.atEnd();) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == QLatin1String("Relationship") &&
        xml.attributes().value(QStringLiteral("Id")) == relId)
      target = xml.attributes().value(QStringLiteral("Target")).toString();
  }
  if (target.startsWith(QLatin1Char('/'))) target = target.mid(1);
  else target = QStringLiteral("xl/") + target;
  QByteArray sheet;
  if (relId.isEmpty() || !teil(target, sheet))
    return failed(AError, !gestalt.isEmpty() ? gestalt : zuGross ? tooLargeUnpackedText() : kein);

  GeteilteTexte shared;
  QByteArray strings;
  if (!textRunsFit(sheet)) return failed(AError, fieldTooLongText());
  if (teil(QStringLiteral("xl/sharedStrings.xml"), strings)) {
    if (!textRunsFit(strings)) return failed(AError, fieldTooLongText());
    const Gelesen gescannt = geteilteTexteScannen(strings, shared, AError);
    if (gescannt == Gelesen::Abgelehnt) return false;
    if (gescannt == Gelesen::Unbekannt) {
      if (!geteilteTexteLesen(strings, shared, AError)) return false;
      strings.clear();
    }
  } else if (!gestalt.isEmpty() || zuGross) {
    return failed(AError, !gestalt.isEmpty() ? gestalt : tooLargeUnpackedText());
  }

  QByteArray styles;
  const QList<Zahlformat> arten =
      teil(QStringLiteral("xl/styles.xml"), styles) ? zahlformate(styles, gestalt) : QList<Zahlformat>();
  if (!gestalt.isEmpty()) return failed(AError, gestalt);

  const Blatt blatt{arten, versatz, shared, AMaxRows, AMaxColumns, AInfo};
  {
    XmlScanner xml(sheet);
    QString fehler;
    const bool gelesen = blattLesen(xml, blatt, ARows, &fehler);
    if (!xml.unknown()) return gelesen || failed(AError, fehler);
    ARows.clear();
    if (AInfo) *AInfo = WorkbookInfo();
    const QString warum = ablehnung(xml);
    if (!warum.isEmpty()) return failed(AError, warum);
  }
  // What the scanner does not read, QXmlStreamReader reads from the start.
  QXmlStreamReader xml(sheet);
  return blattLesen(xml, blatt, ARows, AError);
}

}  // namespace files
