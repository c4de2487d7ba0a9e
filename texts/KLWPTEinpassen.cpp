#include "texts/KLWPTEinpassen.h"

#include <QAbstractTextDocumentLayout>
#include <QList>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <utility>

#include "platform/wp/Document.h"

namespace {

// A paragraph is never set below this share of its own size; a word that does not fit even then stays
// broken rather than unreadable.
constexpr double kKleinsterFaktor = 0.3;

// The widest word that the layout of ABlock breaks inside (a line starting where the line-break rules
// allow no break) and the width of the block's lines; {0, 0} when no word is broken.
std::pair<double, double> GebrochenesWort(const QTextBlock& ABlock) {
  const QTextLayout* layout = ABlock.layout();
  if (!layout || layout->lineCount() < 2) return {0, 0};
  const QString text = ABlock.text();
  QTextBoundaryFinder grenzen(QTextBoundaryFinder::Line, text);
  double wort = 0, zeile = 0;
  for (int i = 1; i < layout->lineCount(); ++i) {
    const int p = layout->lineAt(i).textStart();
    if (p <= 0 || p >= text.size()) continue;
    // A line begun by a forced break ("Am Markt 1" / "12345 Ort" of an address) breaks no word, though
    // the line-break rules may join a number to the digits after the break.
    if (text[p - 1] == QChar::LineSeparator || text[p - 1] == QLatin1Char('\n')) continue;
    grenzen.setPosition(p);
    if (grenzen.isAtBoundary()) continue;
    qsizetype anfang = grenzen.toPreviousBoundary();
    grenzen.setPosition(p);
    qsizetype ende = grenzen.toNextBoundary();
    if (anfang < 0) anfang = 0;
    if (ende < 0) ende = text.size();
    while (ende > anfang && text[ende - 1].isSpace()) --ende;
    double breite = 0;
    for (int j = 0; j < layout->lineCount(); ++j) {
      const QTextLine line = layout->lineAt(j);
      const int von = int(qMax<qsizetype>(anfang, line.textStart()));
      const int bis = int(qMin<qsizetype>(ende, line.textStart() + line.textLength()));
      if (von < bis) breite += qAbs(line.cursorToX(bis) - line.cursorToX(von));
    }
    wort = qMax(wort, breite);
    zeile = qMax(zeile, layout->lineAt(i).width());
  }
  return {wort, zeile};
}

// Sets every character of the block AFaktor times as large as it is.
void Verkleinern(QTextDocument& ADoc, const QTextBlock& ABlock, double AFaktor) {
  struct Stueck {
    int pos, len;
    double pt;
  };
  QList<Stueck> stuecke;  // read first: changing formats merges and splits the fragments
  for (auto it = ABlock.begin(); !it.atEnd(); ++it) {
    const QTextFragment f = it.fragment();
    if (!f.isValid()) continue;
    const double pt = f.charFormat().font().resolve(ADoc.defaultFont()).pointSizeF();
    if (pt > 0) stuecke.append({f.position(), f.length(), pt});
  }
  QTextCursor c(&ADoc);
  for (const Stueck& s : stuecke) {
    QTextCharFormat groesse;
    groesse.setFontPointSize(s.pt * AFaktor);
    c.setPosition(s.pos);
    c.setPosition(s.pos + s.len, QTextCursor::KeepAnchor);
    c.mergeCharFormat(groesse);
  }
}

}  // namespace

int WPTWoerterEinpassen(wp::Document& ADoc) {
  int geschrumpft = 0;
  for (const wp::Part part : {wp::Part::Body, wp::Part::Header, wp::Part::FirstHeader, wp::Part::Footer}) {
    QTextDocument* doc = ADoc.text(part);
    if (!doc || doc->isEmpty()) continue;
    // The whole text is laid out first and again after each change, asked of the last paragraph, which
    // never lies in a table: Qt works out a cell's place anew for every question about a paragraph in it.
    bool geaendert = true;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      if (!QTextCursor(b).currentTable()) continue;
      double gesamt = 1;
      for (int runde = 0; runde < 8; ++runde) {
        if (std::exchange(geaendert, false)) doc->documentLayout()->blockBoundingRect(doc->lastBlock());
        const auto [wort, zeile] = GebrochenesWort(b);
        if (wort <= 0 || zeile <= 0) break;
        // Straight to the size at which the word fits, a little less for rounding; at least one step.
        const double faktor = qMax(qMin(zeile / wort * 0.98, 0.95), kKleinsterFaktor / gesamt);
        if (faktor >= 1) break;
        Verkleinern(*doc, b, faktor);
        geaendert = true;
        gesamt *= faktor;
        if (runde == 0) ++geschrumpft;
      }
    }
  }
  return geschrumpft;
}
