/*
 * Finds the text each merge field of a report-card form gets for one pupil, and shrinks the form's
 * tables to the chosen subjects. WPTPreviewFeldwert splits a field name into field and source and
 * hands it to the school, pupil, report-card, letter, print-selection or general values;
 * zeugnisWert reads grades and texts from klNotensammlung for the context's SJ, HJ and SID.
 * WPTGewaehlteFaecher records the subject keys of each table cell's fields, gets the starred and
 * used subjects from faecherwahl, and lets tabelleVerdichten move the kept subject units forward
 * and drop the rows left over. Every value depends on global state: klSchule, klSchueler,
 * klZeugnis, klNotensammlung, dmData and the Auswahl and Leerfelder settings.
 */
#include "texts/KLWPTMerge.h"

#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <algorithm>
#include <climits>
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

// Line separator for the lines of a single field's value; the "Alle..." collections use kCRLF.
const QString kLF = QStringLiteral("\n");
const QString kCRLF = QStringLiteral("\r\n");

// A non-empty value always passes through; an empty one becomes AMarke only while
// EntwertungLeerfelder is on, and otherwise stays empty.
QString leer(const QString& AWert, const QString& AMarke) {
  return AWert.isEmpty() && EntwertungLeerfelder ? AMarke : AWert;
}

// Matches the name without regard to case against the print selection; an unknown name gives an
// empty string. Half-year 3 prints as "1+2".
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

// Dates come from K.Heute, not from the clock. For the word processor, month 3 gives the German
// month name and "tag" gives the weekday name; elsewhere the month is "03" and "tag" gives an
// empty string, as any unknown name does.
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

// The tests use contains, so any name holding "Note_" goes to the grade branch whatever else it
// holds. The subject key kz comes from the whole field name.
QString zeugnisWert(const QString& AFeld, const QString& AOldText, const TWPTMergeKontext& K) {
  TKLNotensammlung* ns = klNotensammlung;
  const QString kz = WPTFachKZ(AFeld);
  if (AFeld == QLatin1String("Klasse") || AFeld == QLatin1String("Stufe")) return klSchueler->GetFieldText(AFeld, AOldText, kLF);
  if (AFeld.contains(QLatin1String("Note_"))) {
    const bool worte = K.Textverarbeitung ? ns->NotenAlsText : DruckNotenAlsText;
    // An abbreviation prints as its text ("NE": "nicht erteilt"), empty-field marks or not.
    QString note = NoteToAnzeigeText(ns->GetNoteStr(K.SJ, K.HJ, K.SID, kz), worte, true);
    // For the conduct fields Note_AV and Note_SV, an empty grade falls back to the behaviour text
    // before the empty-field mark is applied.
    if (note.isEmpty() && (AFeld == QLatin1String("Note_AV") || AFeld == QLatin1String("Note_SV")))
      note = ns->GetVerhaltenStr(K.SJ, K.HJ, K.SID, kz);
    return leer(note, LeerfelderNoten);
  }
  if (AFeld.contains(QLatin1String("Text_"))) {
    const QString text = ns->GetNoteText(K.SJ, K.HJ, K.SID, kz);
    // The end mark follows only a non-empty text, so a marked text never also gets the empty-field
    // mark.
    if (!text.isEmpty() && TextendeMarkieren) return text + QLatin1Char(' ') + Textendezeichen;
    return leer(text, LeerfelderText);
  }
  if (AFeld.contains(QLatin1String("Fach_"))) return leer(ns->GetNoteFachName(K.SJ, K.HJ, K.SID, kz), LeerfelderNoten);
  if (AFeld.contains(QLatin1String("Kurs_"))) return leer(ns->GetNoteKurs(K.SJ, K.HJ, K.SID, kz), LeerfelderNoten);
  // Remarks never get an empty-field mark.
  if (AFeld.contains(QLatin1String("Anmerkung_"))) return ns->GetNoteAnmerkung(K.SJ, K.HJ, K.SID, kz);
  if (AFeld == QLatin1String("AlleTextfelder")) return ns->GetAlleTextfelder(K.SJ, K.HJ, K.SID, kCRLF);
  if (AFeld == QLatin1String("AlleNotenfelder")) return ns->GetAlleNotenfelder(K.SJ, K.HJ, K.SID, kCRLF);
  if (AFeld == QLatin1String("AlleFehlzeiten")) return ns->GetAlleFehlzeiten(K.SJ, K.HJ, K.SID, kCRLF);
  // These absence names are passed to GetNoteStr as they are, in place of a subject key.
  static const QStringList fehlzeiten = {"FTG", "FTGUE", "FTGE", "FST", "FSTUE", "FSTE", "VSP", "VSPUE", "VSPE"};
  if (fehlzeiten.contains(AFeld)) return leer(ns->GetNoteStr(K.SJ, K.HJ, K.SID, AFeld), LeerfelderNoten);
  // Averages are printed as words only outside the word processor and only when DruckDNotenAlsText
  // is on.
  const bool dWorte = !K.Textverarbeitung && DruckDNotenAlsText;
  if (AFeld == QLatin1String("Notendurchschnitt")) return ns->GetNotendurschnittStr(K.SJ, K.HJ, K.SID, QString(), dWorte);
  for (const auto& [name, gruppe] : NotendurchschnittVariablen())
    if (AFeld == QLatin1String(name)) return ns->GetNotendurschnittStr(K.SJ, K.HJ, K.SID, QLatin1String(gruppe), dWorte);
  // NotenAnzahl1 to NotenAnzahl6 give the count of that grade; a count of 0 prints nothing rather
  // than "0".
  for (int stufe = 1; stufe <= 6; ++stufe)
    if (AFeld == QStringLiteral("NotenAnzahl%1").arg(stufe)) {
      const int n = ns->GetNotenAnzahl(K.SJ, K.HJ, K.SID, QString::number(stufe));
      return n == 0 ? QString() : QString::number(n);
    }
  if (AFeld == QLatin1String("AbschlussTXT")) return klSchueler->GetFieldText(QStringLiteral("AbschlussBezeichnung"), AOldText, kLF);
  // Every other name goes to the report card, which receives the old text.
  return klZeugnis->GetFieldText(AFeld, AOldText, kLF);
}

}  // namespace

// A name whose source is not the school, or whose school value is only blanks, shows the field
// part, or the whole name when splitting finds no field.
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

// The school, pupil and report-card sources are handled the same in both modes. After them the
// word processor handles letter and staff fields, and the preview handles "Auswahl", matched with
// case; any other source goes to the general values.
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
// of the half-year stands, and the place of each subject in the list; nothing while no subject is
// starred (the school has not chosen).
struct TFaecherwahl {
  // Starred subject names together with the FachKZ of every half-year entry.
  QSet<QString> Gewaehlt;
  // The position of each name in the Pos, Name order; a repeated name keeps its first position,
  // e.g. A, B, A gives A→0, B→1.
  QHash<QString, int> Platz;
};

// Gives nullopt when the connection is closed, when either query fails to open, or when no subject
// is starred. An entry counts only if its Note or Text is non-empty.
std::optional<TFaecherwahl> faecherwahl(int ASJ, int AHJ) {
  if (!dmData || !dmData->DBConnection.isOpen()) return std::nullopt;
  TFaecherwahl wahl;
  db::Query faecher(&dmData->DBConnection, QStringLiteral("SELECT Name, Aktiv FROM Faecher ORDER BY Pos, Name"));
  if (!faecher.open()) return std::nullopt;
  for (; !faecher.eof(); faecher.next()) {
    const QString name = faecher.asString(QStringLiteral("Name"));
    if (!wahl.Platz.contains(name)) wahl.Platz.insert(name, int(wahl.Platz.size()));
    if (faecher.asBool(QStringLiteral("Aktiv"))) wahl.Gewaehlt.insert(name);
  }
  // Checked before entries are added, so entries alone never turn the choice on.
  if (wahl.Gewaehlt.isEmpty()) return std::nullopt;
  db::Query eintraege(&dmData->DBConnection,
                      QStringLiteral("SELECT DISTINCT FachKZ FROM Notensammlung WHERE SJ=:SJ AND HJ=:HJ "
                                     "AND (COALESCE(Note, '')<>'' OR COALESCE(Text, '')<>'')"));
  eintraege.setParam(QStringLiteral("SJ"), ASJ);
  eintraege.setParam(QStringLiteral("HJ"), AHJ);
  if (!eintraege.open()) return std::nullopt;
  for (; !eintraege.eof(); eintraege.next()) wahl.Gewaehlt.insert(eintraege.asString(QStringLiteral("FachKZ")));
  return wahl;
}

using Zelle = std::pair<int, int>;  // row, column

// The subject keys of the fields of each cell; an empty key for a field of no subject.
using Zellfelder = QMap<Zelle, QStringList>;

// The selected text joins the cell's paragraphs with U+2029. QChar treats that character as a
// space, so a cell holding only empty paragraphs trims to empty.
QString zellText(const QTextTableCell& AZelle) {
  QTextCursor c = AZelle.firstCursorPosition();
  c.setPosition(AZelle.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  return c.selectedText();
}

// A cell's content, taken out of it.
struct Zellinhalt {
  QTextDocumentFragment Text;
  QTextBlockFormat Format;
};

// The first block's format is read before the text is removed, so the cell's alignment can be
// given to the cell the content moves to. The cell is cleared only when it holds a selection.
Zellinhalt zelleNehmen(const QTextTableCell& AZelle) {
  QTextCursor c = AZelle.firstCursorPosition();
  Zellinhalt inhalt{{}, c.blockFormat()};
  c.setPosition(AZelle.lastCursorPosition().position(), QTextCursor::KeepAnchor);
  if (c.hasSelection()) {
    inhalt.Text = c.selection();
    c.removeSelectedText();
  }
  return inhalt;
}

// The format is set before the text goes in, so a target cell with no content still takes the
// source's block format. It is set again on the first block afterwards, except when that block
// belongs to a list.
void zelleFuellen(const QTextTableCell& AZelle, const Zellinhalt& AInhalt) {
  QTextCursor c = AZelle.firstCursorPosition();
  c.setBlockFormat(AInhalt.Format);
  if (AInhalt.Text.isEmpty()) return;
  c.insertFragment(AInhalt.Text);
  QTextCursor erste = AZelle.firstCursorPosition();
  if (!erste.block().textList()) erste.setBlockFormat(AInhalt.Format);
}

// One table: its rows read as units of label cells (without fields) and the cell of a subject's
// fields, all units of one width; anything else leaves the table as it is. The subjects kept stand in
// the subject list's order from the first place on.
int tabelleVerdichten(QTextTable* ATabelle, const Zellfelder& AFelder, const TFaecherwahl& AWahl) {
  // A table holding another stays as it is: moving its cells would move the inner one too.
  if (!ATabelle->childFrames().isEmpty()) return 0;
  // A unit is found from its first label cell, so Column is c - labels. Fach is set only when
  // every field in the value cell has the same non-empty key, e.g. D, D gives "D" and D, "" gives
  // none.
  struct Einheit {
    int Row, Column;
    QString Fach;  // empty: no single subject's cell
  };
  QList<Einheit> einheiten;
  int breite = 0;
  // Each row is read left to right, and a field cell closes a unit with the label cells counted
  // before it. For the row "Deutsch | [Note_D] | Mathe | [Note_M]" this gives width 2 and units at
  // columns 0 and 2. A spanned cell, or a unit of another width, leaves the table unchanged.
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
      einheiten.append({r, c - labels, einFach ? fach : QString()});
      labels = 0;
    }
    // Cells after the last unit of a row: free places, when empty.
    for (int c = ATabelle->columns() - labels; c < ATabelle->columns(); ++c)
      if (!zellText(ATabelle->cellAt(r, c)).trimmed().isEmpty()) return 0;
  }
  // The units must fill whole rows: with 4 columns and width 2 there are 2 units per row, while
  // with 5 columns nothing changes.
  if (breite == 0 || ATabelle->columns() % breite != 0) return 0;
  QList<Einheit> bleiben;
  for (const Einheit& e : einheiten)
    if (e.Fach.isEmpty() || AWahl.Gewaehlt.contains(e.Fach)) bleiben.append(e);
  const int weg = int(einheiten.size() - bleiben.size());
  // Only subjects: in the list's order (those the list does not hold after them, as they stand).
  const bool nurFaecher = std::all_of(bleiben.cbegin(), bleiben.cend(), [](const Einheit& e) { return !e.Fach.isEmpty(); });
  if (nurFaecher)
    std::stable_sort(bleiben.begin(), bleiben.end(), [&AWahl](const Einheit& a, const Einheit& b) {
      return AWahl.Platz.value(a.Fach, INT_MAX) < AWahl.Platz.value(b.Fach, INT_MAX);
    });
  const int proZeile = ATabelle->columns() / breite;
  // The table is left alone when nothing was removed and every unit already stands at its slot i:
  // row i / proZeile, column (i % proZeile) * breite. For example, i = 3 with 2 per row and width
  // 2 gives row 1, column 2.
  bool gleich = weg == 0;
  for (int i = 0; gleich && i < bleiben.size(); ++i)
    gleich = bleiben[i].Row == i / proZeile && bleiben[i].Column == (i % proZeile) * breite;
  if (gleich) return 0;
  // All units' contents are taken out before any are written, so a cell that is filled early
  // cannot overwrite a source still to be read. The contents of removed units are then dropped.
  QHash<Zelle, Zellinhalt> inhalte;
  for (const Einheit& e : einheiten)
    for (int k = 0; k < breite; ++k) inhalte.insert({e.Row, e.Column + k}, zelleNehmen(ATabelle->cellAt(e.Row, e.Column + k)));
  // Target cells that receive nothing, such as the free places at the end of the last row, stay
  // empty because they were emptied above.
  for (int i = 0; i < bleiben.size(); ++i)
    for (int k = 0; k < breite; ++k)
      zelleFuellen(ATabelle->cellAt(i / proZeile, (i % proZeile) * breite + k),
                   inhalte.value({bleiben[i].Row, bleiben[i].Column + k}));
  // The number of rows is rounded up: 5 units at 2 per row need 3 rows.
  const int zeilen = int((bleiben.size() + proZeile - 1) / proZeile);
  if (zeilen < ATabelle->rows()) ATabelle->removeRows(zeilen, ATabelle->rows() - zeilen);  // all: the table goes
  return weg;
}

}  // namespace

// Only the body's fields are read, so headers and footers keep all their subjects.
int WPTGewaehlteFaecher(wp::Document& ADoc, int ASJ, int AHJ) {
  const std::optional<TFaecherwahl> wahl = faecherwahl(ASJ, AHJ);
  if (!wahl) return 0;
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
    // Only report-card fields of the five per-subject kinds carry a subject key. Any other field
    // gives an empty key, which makes its cell a value cell with no single subject.
    const bool fachfeld = quelle == QLatin1String("zeugnis") &&
                          (feld.contains(QLatin1String("Note_")) || feld.contains(QLatin1String("Text_")) ||
                           feld.contains(QLatin1String("Fach_")) || feld.contains(QLatin1String("Kurs_")) ||
                           feld.contains(QLatin1String("Anmerkung_")));
    const QTextTableCell zelle = tabelle->cellAt(f.start);
    // The list keeps the tables in the order their fields were first seen, since the QHash has no
    // fixed order.
    if (!felder.contains(tabelle)) tabellen.append(tabelle);
    felder[tabelle][{zelle.row(), zelle.column()}].append(fachfeld ? WPTFachKZ(feld) : QString());
  }
  int anzahl = 0;
  for (QTextTable* t : tabellen) anzahl += tabelleVerdichten(t, felder.value(t), *wahl);
  return anzahl;
}
