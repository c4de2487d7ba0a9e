#include "platform/files/Biff8Reader.h"

#include <cstring>
#include <vector>

#include <QHash>
#include <QtEndian>

#include "platform/files/ReadLimits.h"
#include "platform/files/SheetCells.h"
#include "platform/files/SheetValues.h"

namespace files {

namespace {

constexpr quint32 kKettenende = 0xFFFFFFFE;
constexpr quint32 kFrei = 0xFFFFFFFF;
constexpr int kKopf = 512;

// Little-endian values at an offset of a byte array; a read past the end gives 0 and is remembered.
struct Bytes {
  const QByteArray& d;
  bool fehler = false;

  bool da(qint64 AAt, qint64 AAnzahl) {
    if (AAt < 0 || AAnzahl < 0 || AAt > d.size() - AAnzahl) fehler = true;
    return !fehler;
  }
  quint8 u8(qint64 AAt) { return da(AAt, 1) ? quint8(d[AAt]) : 0; }
  quint16 u16(qint64 AAt) { return da(AAt, 2) ? qFromLittleEndian<quint16>(d.constData() + AAt) : 0; }
  quint32 u32(qint64 AAt) { return da(AAt, 4) ? qFromLittleEndian<quint32>(d.constData() + AAt) : 0; }
  double f64(qint64 AAt) {
    if (!da(AAt, 8)) return 0;
    const quint64 bits = qFromLittleEndian<quint64>(d.constData() + AAt);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
};

// ---- the compound file

class Compound {
 public:
  explicit Compound(const QByteArray& AFile) : FDatei(AFile) {}

  // The stream named AName (any case) of the root storage; false when it is missing or broken.
  bool stream(const QString& AName, QByteArray& AOut) {
    Bytes b{FDatei};
    QByteArray dir;
    if (!verzeichnis(dir)) return false;
    Bytes e{dir};
    qint64 root = -1, ziel = -1;
    for (qint64 at = 0; at + 128 <= dir.size(); at += 128) {
      const quint8 typ = e.u8(at + 66);
      const int laenge = qMin<int>(e.u16(at + 64), 64);
      QString name;
      for (int i = 0; i + 1 < laenge / 2; ++i) name += QChar(e.u16(at + 2 * i));
      if (typ == 5 && root < 0) root = at;
      if (typ == 2 && ziel < 0 && name.compare(AName, Qt::CaseInsensitive) == 0) ziel = at;
    }
    if (ziel < 0 || e.fehler) return false;
    const quint32 start = e.u32(ziel + 116);
    const qint64 groesse = e.u32(ziel + 120);
    if (groesse >= b.u32(56)) return kette(FFat, start, groesse, AOut, false);
    // Small streams live in the mini stream (the root's data) in sectors of 64 bytes.
    if (root < 0) return false;
    QByteArray miniFatBytes;
    if (!kette(FFat, e.u32(root + 116), e.u32(root + 120), FMini, false) ||
        !kette(FFat, b.u32(60), qint64(b.u32(64)) * FSektor, miniFatBytes, false))
      return false;
    QList<quint32> miniFat;
    Bytes m{miniFatBytes};
    for (qint64 at = 0; at + 4 <= miniFatBytes.size(); at += 4) miniFat << m.u32(at);
    return kette(miniFat, start, groesse, AOut, true);
  }

  // Whether a chain read so far came back to a sector: such a stream is read in a circle here, and
  // otherwise by FreeXL (which then finds records this reading does not, a DIMENSIONS claim too).
  bool imKreis() const { return FImKreis; }

  // True when every entry of the directory claims a name within its field of 64 bytes (the names are
  // converted by that claim, without a look at the field); false too when there is no directory.
  bool namenPassen() {
    QByteArray dir;
    if (!verzeichnis(dir)) return false;
    Bytes e{dir};
    for (qint64 at = 0; at + 128 <= dir.size(); at += 128)
      if (e.u16(at + 64) > 64) return false;
    return true;
  }

 private:
  bool verzeichnis(QByteArray& ADir) {
    Bytes b{FDatei};
    if (FDatei.size() < kKopf || FDatei.left(8) != QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return false;
    const quint16 shift = b.u16(30);
    if (shift != 9 && shift != 12) return false;
    FSektor = 1 << shift;
    FSektoren = (FDatei.size() - FSektor + FSektor - 1) / FSektor;
    FFat.clear();
    if (!fatLesen(b)) return false;
    return kette(FFat, b.u32(48), -1, ADir, false);
  }

  bool fatLesen(Bytes& b) {
    const quint32 anzahl = b.u32(44);
    QList<quint32> fatSektoren;
    for (int i = 0; i < 109 && quint32(fatSektoren.size()) < anzahl; ++i) {
      const quint32 s = b.u32(76 + 4 * i);
      if (s < kKettenende - 2) fatSektoren << s;
    }
    // Further FAT sectors are listed in the DIFAT chain, the last entry of each naming the next.
    quint32 difat = b.u32(68);
    for (qint64 n = 0; difat < kKettenende - 2 && quint32(fatSektoren.size()) < anzahl; ++n) {
      if (n > FSektoren) return false;
      const QByteArray s = sektor(difat);
      if (s.size() < FSektor) return false;
      Bytes d{s};
      for (int i = 0; i < FSektor / 4 - 1 && quint32(fatSektoren.size()) < anzahl; ++i) {
        const quint32 v = d.u32(4 * i);
        if (v < kKettenende - 2) fatSektoren << v;
      }
      difat = d.u32(FSektor - 4);
    }
    for (const quint32 s : fatSektoren) {
      const QByteArray daten = sektor(s);
      if (daten.size() < FSektor) return false;
      Bytes d{daten};
      for (int i = 0; i < FSektor / 4; ++i) FFat << d.u32(4 * i);
    }
    return !b.fehler && !FFat.isEmpty();
  }

  // One sector of the file; the last one may be cut short by its writer.
  QByteArray sektor(quint32 ANr) const {
    const qint64 at = (qint64(ANr) + 1) * FSektor;
    return at < FDatei.size() ? FDatei.mid(at, FSektor) : QByteArray();
  }

  // The chain from AStart of AFat, AGroesse bytes (-1: up to the chain's end) of the file's sectors
  // or of the mini stream. A chain longer than there are sectors runs in a circle: so nothing read is
  // larger than the file.
  bool kette(const QList<quint32>& AFat, quint32 AStart, qint64 AGroesse, QByteArray& AOut, bool AMini) const {
    AOut.clear();
    const int groesse = AMini ? 64 : FSektor;
    const qint64 sektoren = AMini ? FMini.size() / 64 : FSektoren;
    if (AGroesse > sektoren * groesse) return false;
    quint32 s = AStart;
    std::vector<bool> gelesen(size_t(qMax<qint64>(0, sektoren)));
    for (qint64 schritte = 0; AGroesse < 0 ? s != kKettenende : AOut.size() < AGroesse; ++schritte) {
      if (s >= quint32(AFat.size()) || schritte >= sektoren) return false;
      if (s < gelesen.size()) {
        FImKreis = FImKreis || gelesen[s];
        gelesen[s] = true;
      }
      const QByteArray daten = AMini ? FMini.mid(qint64(s) * 64, 64) : sektor(s);
      if (daten.isEmpty()) return false;
      AOut += AGroesse < 0 ? daten : daten.left(int(qMin<qint64>(daten.size(), AGroesse - AOut.size())));
      s = AFat[s];
    }
    return AGroesse < 0 || AOut.size() == AGroesse;
  }

  const QByteArray& FDatei;
  int FSektor = 512;
  qint64 FSektoren = 0;
  QList<quint32> FFat;
  QByteArray FMini;
  mutable bool FImKreis = false;
};

// ---- BIFF8 records

// Reads over a record and the CONTINUE records after it as one run of bytes, except that characters
// split between two records go on under a new flags byte.
class Strom {
 public:
  void teil(const QByteArray& ATeil) { FTeile << ATeil; }
  bool fehler() const { return FFehler; }
  // A string's characters ran out before its count.
  bool gekuerzt() const { return FGekuerzt; }

  quint8 byte() {
    if (amEnde()) {
      FFehler = true;
      return 0;
    }
    return quint8(FTeile[FT][FO++]);
  }
  quint16 u16() { return quint16(byte() | (byte() << 8)); }
  quint32 u32() { return quint32(u16()) | (quint32(u16()) << 16); }
  void skip(qint64 AAnzahl) {
    for (; AAnzahl > 0 && !FFehler; --AAnzahl) byte();
  }
  // An XLUnicodeString (16-bit count) or, with AKurz, a ShortXLUnicodeString; rich-text runs and the
  // extended part of shared strings are read over.
  QString text(bool AKurz = false) {
    const int anzahl = AKurz ? byte() : u16();
    const quint8 flags = byte();
    bool breit = flags & 0x01;
    const int laeufe = (flags & 0x08) ? u16() : 0;
    const qint64 zusatz = (flags & 0x04) ? u32() : 0;
    QString s;
    for (int i = 0; i < anzahl && !FFehler; ++i) {
      if (FT < FTeile.size() && FO >= FTeile[FT].size()) {
        if (amEnde()) {
          FGekuerzt = true;
          break;
        }
        breit = byte() & 0x01;
      }
      s += breit ? QChar(u16()) : QChar(byte());
    }
    skip(4LL * laeufe);
    skip(zusatz);
    return s;
  }

 private:
  bool amEnde() {
    while (FT < FTeile.size() && FO >= FTeile[FT].size()) {
      ++FT;
      FO = 0;
    }
    return FT >= FTeile.size();
  }

  QList<QByteArray> FTeile;
  int FT = 0;
  int FO = 0;
  bool FFehler = false;
  bool FGekuerzt = false;
};

struct Satz {
  quint16 typ = 0;
  QByteArray daten;
};

// The record at AAt, AAt moved past it; false at the stream's end or on a record that runs past it.
bool naechster(const QByteArray& AStream, qint64& AAt, Satz& ASatz) {
  Bytes b{AStream};
  ASatz.typ = b.u16(AAt);
  const quint16 laenge = b.u16(AAt + 2);
  if (b.fehler || !b.da(AAt + 4, laenge)) return false;
  ASatz.daten = AStream.mid(AAt + 4, laenge);
  AAt += 4 + laenge;
  return true;
}

constexpr quint16 kBOF = 0x0809, kEOF = 0x000A, kContinue = 0x003C;

double rkWert(quint32 ARk) {
  double v;
  if (ARk & 0x02) {
    v = double(qint32(ARk) >> 2);
  } else {
    const quint64 bits = quint64(ARk & 0xFFFFFFFC) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return (ARk & 0x01) ? v / 100 : v;
}

}  // namespace

qint64 biffClaimedCells(const QByteArray& AFile) {
  QByteArray s;
  if (!Compound(AFile).stream(QStringLiteral("Workbook"), s) && !Compound(AFile).stream(QStringLiteral("Book"), s))
    return -1;
  qint64 meiste = 0;
  Satz r;
  for (qint64 at = 0; at < s.size();) {
    if (!naechster(s, at, r)) break;
    if (r.typ != 0x0200) continue;
    Bytes b{r.daten};
    // BIFF8 counts rows in 32 bits, the older formats in 16.
    const qint64 zellen = r.daten.size() >= 14 ? qint64(b.u32(4)) * b.u16(10) : qint64(b.u16(2)) * b.u16(6);
    if (!b.fehler) meiste = qMax(meiste, zellen);
  }
  return meiste;
}

bool biffStringsFit(const QByteArray& AFile) {
  QByteArray s;
  Compound datei(AFile);
  if (!datei.namenPassen()) return false;
  if (!datei.stream(QStringLiteral("Workbook"), s) && !datei.stream(QStringLiteral("Book"), s)) return false;
  if (datei.imKreis()) return false;
  bool biff8 = false;
  Satz r;
  for (qint64 at = 0; at < s.size();) {
    if (!naechster(s, at, r)) break;
    Bytes b{r.daten};
    if (r.typ == kBOF) biff8 = b.u16(0) == 0x0600;
    // Where the record's string starts, and whether its count takes one byte.
    qint64 beginn = -1;
    bool kurz = false;
    switch (r.typ) {
      case 0x0085: beginn = 6, kurz = true; break;   // a sheet's name
      case 0x0031: beginn = 14, kurz = true; break;  // a font's name
      case 0x041E: beginn = 2, kurz = !biff8; break;  // a number format
      case 0x0204:
      case 0x00D6: beginn = 6; break;  // a text cell
      case 0x0207: beginn = 0; break;  // a formula's text
      case 0x00FC: beginn = biff8 ? 8 : -1; break;
      default: break;
    }
    if (beginn < 0) continue;
    if (!biff8) {
      const quint16 anzahl = kurz ? b.u8(beginn) : b.u16(beginn);
      if (!b.da(beginn + (kurz ? 1 : 2), anzahl)) return false;
      continue;
    }
    Strom t;
    t.teil(r.daten.mid(beginn));
    quint32 anzahl = 1;
    if (r.typ == 0x00FC) {
      // Shared strings go on in CONTINUE records; every string the table counts must be there.
      anzahl = b.u32(4);
      Satz fortsetzung;
      for (qint64 weiter = at; naechster(s, weiter, fortsetzung) && fortsetzung.typ == kContinue; at = weiter)
        t.teil(fortsetzung.daten);
    }
    for (quint32 i = 0; i < anzahl; ++i) {
      t.text(kurz);
      if (t.fehler() || t.gekuerzt() || b.fehler) return false;
    }
  }
  return true;
}

bool readBiff8(const QByteArray& AFile, const QString& ASheet, QList<WorkbookRow>& ARows, int AMaxRows,
               int AMaxColumns, QString* ARefusal) {
  ARows.clear();
  QByteArray s;
  if (!Compound(AFile).stream(QStringLiteral("Workbook"), s)) return false;

  // The workbook's globals: date system, number formats, cell formats, sheets, shared strings.
  qint64 at = 0;
  Satz r;
  if (!naechster(s, at, r) || r.typ != kBOF || Bytes{r.daten}.u16(0) != 0x0600) return false;
  double versatz = 0;
  QHash<int, QString> formate;
  QList<int> xfFormat;
  QList<QPair<QString, quint32>> blaetter;
  QStringList sst;
  while (true) {
    if (!naechster(s, at, r)) return false;
    if (r.typ == kEOF) break;
    Bytes b{r.daten};
    switch (r.typ) {
      case 0x0022: versatz = b.u16(0) ? sheet::kTage1904 : 0; break;
      case 0x041E: {
        Strom t;
        t.teil(r.daten.mid(2));
        formate.insert(b.u16(0), t.text());
        break;
      }
      case 0x00E0: xfFormat << b.u16(2); break;
      case 0x0085: {
        Strom t;
        t.teil(r.daten.mid(6));
        blaetter.append({t.text(true), b.u32(0)});
        break;
      }
      case 0x00FC: {
        const quint32 anzahl = b.u32(4);
        Strom t;
        t.teil(r.daten.mid(8));
        Satz fortsetzung;
        for (qint64 weiter = at; naechster(s, weiter, fortsetzung) && fortsetzung.typ == kContinue; at = weiter)
          t.teil(fortsetzung.daten);
        // The count comes from the file: strings are read while there are bytes, never more.
        for (quint32 i = 0; i < anzahl; ++i) {
          const QString text = t.text();
          if (t.fehler()) break;
          sst << text;
        }
        break;
      }
      default: break;
    }
    if (b.fehler) return false;
  }
  if (blaetter.isEmpty()) return false;
  quint32 blatt = blaetter.first().second;
  for (const auto& [name, pos] : blaetter)
    if (!ASheet.isEmpty() && name == ASheet) {
      blatt = pos;
      break;
    }

  const auto zahl = [&](quint16 AXf, double AWert) {
    const int format = xfFormat.value(AXf, 0);
    const sheet::Zeitart art = sheet::zeitartVonFormat(format, formate.value(format));
    return sheet::zellText(art == sheet::Zeitart::Keine ? AWert : AWert + versatz, art);
  };
  SheetCells zellen(ARows);
  const auto setze = [&](int ARow, int ACol, const QString& AText) {
    if (ARow < AMaxRows && ACol < AMaxColumns) zellen.put(ARow, ACol, AText);
  };

  at = blatt;
  if (!naechster(s, at, r) || r.typ != kBOF) return false;
  int tiefe = 1;  // charts embedded in the sheet bring their own BOF and EOF
  int formelZeile = -1, formelSpalte = -1;
  while (tiefe > 0) {
    if (!naechster(s, at, r)) return false;
    Bytes b{r.daten};
    const int zeile = b.u16(0), spalte = b.u16(2);
    const quint16 xf = b.u16(4);
    if (r.typ == kBOF) ++tiefe;
    if (r.typ == kEOF) --tiefe;
    if (tiefe != 1 || b.fehler) continue;
    switch (r.typ) {
      case 0x00FD: setze(zeile, spalte, sst.value(int(qMin<quint32>(b.u32(6), 0x7FFFFFFF)))); break;
      case 0x0204:
      case 0x00D6: {
        Strom t;
        t.teil(r.daten.mid(6));
        setze(zeile, spalte, t.text());
        break;
      }
      case 0x0203: setze(zeile, spalte, zahl(xf, b.f64(6))); break;
      case 0x027E: setze(zeile, spalte, zahl(xf, rkWert(b.u32(6)))); break;
      case 0x00BD:
        for (int i = 0; 4 + 6 * i + 6 <= r.daten.size() - 2; ++i)
          setze(zeile, spalte + i, zahl(b.u16(4 + 6 * i), rkWert(b.u32(6 + 6 * i))));
        break;
      case 0x0205:
        if (b.u8(7) == 0) setze(zeile, spalte, QString::number(b.u8(6)));
        break;
      case 0x0006:
        // A cached result: a number, or a marker whose text follows in a STRING record.
        if (b.u16(12) != 0xFFFF)
          setze(zeile, spalte, zahl(xf, b.f64(6)));
        else if (b.u8(6) == 0) {
          formelZeile = zeile;
          formelSpalte = spalte;
        } else if (b.u8(6) == 1)
          setze(zeile, spalte, QString::number(b.u8(8)));
        break;
      case 0x0207:
        if (formelZeile >= 0) {
          Strom t;
          t.teil(r.daten);
          setze(formelZeile, formelSpalte, t.text());
        }
        formelZeile = -1;
        break;
      default: break;
    }
  }
  if (!zellen.refusal().isEmpty()) {
    ARows.clear();
    if (ARefusal) *ARefusal = zellen.refusal();
    return false;
  }
  return true;
}

}  // namespace files
