#include "texts/KLWPTMerge.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QTextCursor>
#include <QTextTable>
#include <optional>
#include <utility>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Query.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "school/klSchuleZeugnis.h"
#include "texts/KLWPT.h"
#include "texts/klBrief.h"

namespace {

const QString kLF = QStringLiteral("\n");
const QString kCRLF = QStringLiteral("\r\n");

QString leer(const QString& AWert, const QString& AMarke) {
  return AWert.isEmpty() && EntwertungLeerfelder ? AMarke : AWert;
}

QString auswahlWert(const QString& AFeld) {
  const QString f = AFeld.toLower();
  if (f == QLatin1String("filter")) return AuswahlFilter;
  if (f == QLatin1String("klasse")) return KlasseFuerDruck(AuswahlKlasse);
  if (f == QLatin1String("stufe")) return QString::number(AuswahlStufe);
  if (f == QLatin1String("schulform")) return AuswahlSchulform;
  if (f == QLatin1String("schuljahr")) return AuswahlSchuljahr;
  if (f == QLatin1String("halbjahr")) return AuswahlHJ == 3 ? QStringLiteral("1+2") : QString::number(AuswahlHJ);
  if (f == QLatin1String("kategorie")) return AuswahlKategorie;
  if (f == QLatin1String("titel")) return AuswahlTitel;
  if (f == QLatin1String("datenfeld")) return AuswahlDatenfeld;
  if (f == QLatin1String("jahr")) return QString::number(AuswahlJahr);
  if (f == QLatin1String("monat")) return QString::number(AuswahlMonat);
  return {};
}

QString allgemeinerWert(const QString& AFeld, const TWPTMergeKontext& K) {
  const QDate& AHeute = K.Heute;
  const QString f = AFeld.toLower();
  if (f == QLatin1String("datum")) return AHeute.toString(QStringLiteral("dd.MM.yyyy"));
  if (f == QLatin1String("jahr")) return AHeute.toString(QStringLiteral("yyyy"));
  if (f == QLatin1String("monat"))
    return K.Textverarbeitung ? QLocale(QLocale::German).monthName(AHeute.month()) : AHeute.toString(QStringLiteral("MM"));
  if (f == QLatin1String("tag") && K.Textverarbeitung) return QLocale(QLocale::German).dayName(AHeute.dayOfWeek());
  if (f == QLatin1String("pname")) return KLProgName();
  if (f == QLatin1String("pversion")) return klProg ? klProg->PVersion : QString();
  if (f == QLatin1String("pdatei")) return klProg ? QFileInfo(klProg->AFileName).fileName() : QString();
  return {};
}

QString zeugnisWert(const QString& AFeld, const QString& AOldText, const TWPTMergeKontext& K) {
  TKLNotensammlung* ns = klNotensammlung;
  const QString kz = WPTFachKZ(AFeld);
  if (AFeld == QLatin1String("Klasse") || AFeld == QLatin1String("Stufe")) return klSchueler->GetFieldText(AFeld, AOldText, kLF);
  if (AFeld.contains(QLatin1String("Note_"))) {
    const bool worte = K.Textverarbeitung ? ns->NotenAlsText : DruckNotenAlsText;
    // An abbreviation prints as its text ("NE": "nicht erteilt"), empty-field marks or not.
    QString note = NoteToAnzeigeText(ns->GetNoteStr(K.SJ, K.HJ, K.SID, kz), worte, true);
    if (note.isEmpty() && (AFeld == QLatin1String("Note_AV") || AFeld == QLatin1String("Note_SV")))
      note = ns->GetVerhaltenStr(K.SJ, K.HJ, K.SID, kz);
    return leer(note, LeerfelderNoten);
  }
  if (AFeld.contains(QLatin1String("Text_"))) {
    const QString text = ns->GetNoteText(K.SJ, K.HJ, K.SID, kz);
    if (!text.isEmpty() && TextendeMarkieren) return text + QLatin1Char(' ') + Textendezeichen;
    return leer(text, LeerfelderText);
  }
  if (AFeld.contains(QLatin1String("Fach_"))) return leer(ns->GetNoteFachName(K.SJ, K.HJ, K.SID, kz), LeerfelderNoten);
  if (AFeld.contains(QLatin1String("Kurs_"))) return leer(ns->GetNoteKurs(K.SJ, K.HJ, K.SID, kz), LeerfelderNoten);
  if (AFeld.contains(QLatin1String("Anmerkung_"))) return ns->GetNoteAnmerkung(K.SJ, K.HJ, K.SID, kz);
  if (AFeld == QLatin1String("AlleTextfelder")) return ns->GetAlleTextfelder(K.SJ, K.HJ, K.SID, kCRLF);
  if (AFeld == QLatin1String("AlleNotenfelder")) return ns->GetAlleNotenfelder(K.SJ, K.HJ, K.SID, kCRLF);
  if (AFeld == QLatin1String("AlleFehlzeiten")) return ns->GetAlleFehlzeiten(K.SJ, K.HJ, K.SID, kCRLF);
  static const QStringList fehlzeiten = {"FTG", "FTGUE", "FTGE", "FST", "FSTUE", "FSTE", "VSP", "VSPUE", "VSPE"};
  if (fehlzeiten.contains(AFeld)) return leer(ns->GetNoteStr(K.SJ, K.HJ, K.SID, AFeld), LeerfelderNoten);
  const bool dWorte = !K.Textverarbeitung && DruckDNotenAlsText;
  if (AFeld == QLatin1String("Notendurchschnitt")) return ns->GetNotendurschnittStr(K.SJ, K.HJ, K.SID, QString(), dWorte);
  for (const auto& [name, gruppe] : NotendurchschnittVariablen())
    if (AFeld == QLatin1String(name)) return ns->GetNotendurschnittStr(K.SJ, K.HJ, K.SID, QLatin1String(gruppe), dWorte);
  for (int stufe = 1; stufe <= 6; ++stufe)
    if (AFeld == QStringLiteral("NotenAnzahl%1").arg(stufe)) {
      const int n = ns->GetNotenAnzahl(K.SJ, K.HJ, K.SID, QString::number(stufe));
      return n == 0 ? QString() : QString::number(n);
    }
  if (AFeld == QLatin1String("AbschlussTXT")) return klSchueler->GetFieldText(QStringLiteral("AbschlussBezeichnung"), AOldText, kLF);
  return klZeugnis->GetFieldText(AFeld, AOldText, kLF);
}

}  // namespace

wp::Document::FieldPreview WPTFeldvorschau() {
  return [](const QString& AName) {
    QString feld, quelle;
    WPTSplitFieldName(AName, feld, quelle);
    if (feld.isEmpty()) feld = AName;
    // Lines of an address stand side by side: the preview is one line.
    const QString wert = quelle == QLatin1String("schule") && klSchule ? klSchule->GetFieldText(feld, QString(), QStringLiteral(" ")) : QString();
    return wert.trimmed().isEmpty() ? feld : wert;
  };
}

QString WPTPreviewFeldwert(const QString& AName, const QString& AOldText, const TWPTMergeKontext& AKontext) {
  if (AName == QLatin1String("Feld")) return AOldText;
  QString feld, quelle;
  WPTSplitFieldName(AName, feld, quelle);
  // The word processor also takes a bare name as a general field ("Monat").
  if (AKontext.Textverarbeitung && feld.isEmpty() && quelle.isEmpty()) feld = AName;
  if (quelle == QLatin1String("schule")) return klSchule->GetFieldText(feld, AOldText, kLF);
  if (quelle == QLatin1String("schueler")) return klSchueler->GetFieldText(feld, AOldText, kLF);
  if (quelle == QLatin1String("zeugnis")) return zeugnisWert(feld, AOldText, AKontext);
  if (AKontext.Textverarbeitung) {
    if (quelle == QLatin1String("brief")) return klBrief ? klBrief->GetFieldText(feld, AOldText) : AOldText;
    if (quelle == QLatin1String("schulpersonal") || quelle == QLatin1String("personal")) return AOldText;
    return allgemeinerWert(feld, AKontext);
  }
  if (quelle == QLatin1String("Auswahl")) return auswahlWert(feld);
  return allgemeinerWert(feld, AKontext);
}

namespace {

// The subjects a card shows: those the school starred in the subject list and those under which an entry
// of the half-year stands; nothing while no subject is starred (the school has not chosen).
std::optional<QSet<QString>> gewaehlteFaecher(int ASJ, int AHJ) {
  if (!dmData || !dmData->DBConnection.isOpen()) return std::nullopt;
  QSet<QString> faecher;
  db::Query sterne(&dmData->DBConnection, QStringLiteral("SELECT Name FROM Faecher WHERE Aktiv=1"));
  if (!sterne.open()) return std::nullopt;
  for (; !sterne.eof(); sterne.next()) faecher.insert(sterne.asString(QStringLiteral("Name")));
  if (faecher.isEmpty()) return std::nullopt;
  db::Query eintraege(&dmData->DBConnection,
                      QStringLiteral("SELECT DISTINCT FachKZ FROM Notensammlung WHERE SJ=:SJ AND HJ=:HJ "
                                     "AND (COALESCE(Note, '')<>'' OR COALESCE(Text, '')<>'')"));
  eintraege.setParam(QStringLiteral("SJ"), ASJ);
  eintraege.setParam(QStringLiteral("HJ"), AHJ);
  if (!eintraege.open()) return std::nullopt;
  for (; !eintraege.eof(); eintraege.next()) faecher.insert(eintraege.asString(QStringLiteral("FachKZ")));
  return faecher;
}

using Zelle = std::pair<int, int>;  // row, column

// The subject keys of the fields of each cell; an empty key for a field of no subject.
using Zellfelder = QMap<Zelle, QStringList>;

QString zellText(const QTextTableCell& AZelle) {
  QTextCursor c = AZelle.firstCursorPosition();
  c.setPosition(AZelle.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return c.selectedText();
}

void zelleLeeren(const QTextTableCell& AZelle) {
  QTextCursor c = AZelle.firstCursorPosition();
  c.setPosition(AZelle.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  c.removeSelectedText();
}

// One table: its rows read as units of label cells (without fields) and the cell of a subject's
// fields, all units of one width; anything else leaves the table as it is.
int tabelleVerdichten(QTextTable* ATabelle, const Zellfelder& AFelder, const QSet<QString>& AGewaehlt) {
  struct Einheit {
    int Row, Column;
    bool Weg;
  };
  // A table holding another stays as it is: moving its cells would move the inner one too.
  if (!ATabelle->childFrames().isEmpty()) return 0;
  QList<Einheit> einheiten;
  int breite = 0;
  for (int r = 0; r < ATabelle->rows(); ++r) {
    int labels = 0;
    for (int c = 0; c < ATabelle->columns(); ++c) {
      const QTextTableCell zelle = ATabelle->cellAt(r, c);
      if (zelle.rowSpan() != 1 || zelle.columnSpan() != 1) return 0;
      const auto felder = AFelder.constFind({r, c});
      if (felder == AFelder.constEnd()) {
        ++labels;
        continue;
      }
      const QString fach = felder->first();
      const bool einFach = !fach.isEmpty() && felder->count(fach) == felder->size();
      if (breite != 0 && breite != labels + 1) return 0;
      breite = labels + 1;
      einheiten.append({r, c - labels, einFach && !AGewaehlt.contains(fach)});
      labels = 0;
    }
    // Cells after the last unit of a row: free places, when empty.
    for (int c = ATabelle->columns() - labels; c < ATabelle->columns(); ++c)
      if (!zellText(ATabelle->cellAt(r, c)).trimmed().isEmpty()) return 0;
  }
  if (breite == 0 || ATabelle->columns() % breite != 0) return 0;
  int weg = 0;
  for (const Einheit& e : einheiten) weg += e.Weg ? 1 : 0;
  if (weg == 0) return 0;
  const int proZeile = ATabelle->columns() / breite;
  for (const Einheit& e : einheiten)
    if (e.Weg)
      for (int k = 0; k < breite; ++k) zelleLeeren(ATabelle->cellAt(e.Row, e.Column + k));
  // The units kept move up, in their order, into the first free places.
  int platz = 0;
  for (const Einheit& e : einheiten) {
    if (e.Weg) continue;
    const int row = platz / proZeile, column = (platz % proZeile) * breite;
    ++platz;
    if (row == e.Row && column == e.Column) continue;
    for (int k = 0; k < breite; ++k)
      wp::Document::moveCellContent(ATabelle->cellAt(e.Row, e.Column + k), ATabelle->cellAt(row, column + k));
  }
  const int zeilen = (platz + proZeile - 1) / proZeile;
  if (zeilen < ATabelle->rows()) ATabelle->removeRows(zeilen, ATabelle->rows() - zeilen);  // all: the table goes
  return weg;
}

}  // namespace

int WPTGewaehlteFaecher(wp::Document& ADoc, int ASJ, int AHJ) {
  const std::optional<QSet<QString>> gewaehlt = gewaehlteFaecher(ASJ, AHJ);
  if (!gewaehlt) return 0;
  // The fields of each table's cells; a field of a nested table belongs to that table only.
  QList<QTextTable*> tabellen;
  QHash<QTextTable*, Zellfelder> felder;
  for (const wp::Field& f : ADoc.fields(wp::Part::Body)) {
    QTextCursor c(ADoc.body());
    c.setPosition(f.start);
    QTextTable* tabelle = c.currentTable();
    if (!tabelle) continue;
    QString feld, quelle;
    WPTSplitFieldName(f.name, feld, quelle);
    const bool fachfeld = quelle == QLatin1String("zeugnis") &&
                          (feld.contains(QLatin1String("Note_")) || feld.contains(QLatin1String("Text_")) ||
                           feld.contains(QLatin1String("Fach_")) || feld.contains(QLatin1String("Kurs_")) ||
                           feld.contains(QLatin1String("Anmerkung_")));
    const QTextTableCell zelle = tabelle->cellAt(f.start);
    if (!felder.contains(tabelle)) tabellen.append(tabelle);
    felder[tabelle][{zelle.row(), zelle.column()}].append(fachfeld ? WPTFachKZ(feld) : QString());
  }
  int anzahl = 0;
  for (QTextTable* t : tabellen) anzahl += tabelleVerdichten(t, felder.value(t), *gewaehlt);
  return anzahl;
}
