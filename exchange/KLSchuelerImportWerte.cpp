/*
 * Turns raw texts of a pupil import into the values the import stores, and helps match and report
 * them. Dates, phone numbers and genders are normalized, and a "?" or U+FFFD marks a lost letter
 * that FragezeichenPasst lets match any stored letter. TDbaseFelder keeps an encoding and
 * per-column field lengths as "Kodierung;Spalte=Länge" text and works out what a field of that
 * length would hold. For each unread column, AehnlicheSpalten and UngeleseneSpaltenText suggest
 * the known columns that share the longest run of characters with it.
 */
#include "exchange/KLSchuelerImportWerte.h"

#include <QStringList>
#include <algorithm>

#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "platform/files/Codepages.h"

QDate SchuelerImportDatum(const QString& AText) {
  const QString t = AText.trimmed();
  // Only eight digits not starting with 0 are read as yyyyMMdd, so "20120315" is 15 March 2012;
  // "01032012" and every other text go to TextToDate.
  if (t.size() == 8 && t.front() != QLatin1Char('0')) {
    bool digits = true;
    for (const QChar c : t) digits = digits && c.isDigit();
    // An impossible date such as "20121315" gives an invalid QDate here, without trying
    // TextToDate.
    if (digits) return QDate::fromString(t, QStringLiteral("yyyyMMdd"));
  }
  return TextToDate(t);
}

QString SchuelerImportTelefon(const QString& AText) {
  QString t = AText;
  // Every blank becomes "-", so "0221 12 34" is stored as "0221-12-34".
  return t.replace(QLatin1Char(' '), QLatin1Char('-'));
}

std::optional<QString> SchuelerImportGeschlecht(const QString& AText) {
  const QString t = AText.trimmed().toLower();
  // An empty text gives an empty code (no value given), while an unknown text gives nullopt below.
  if (t.isEmpty()) return QString();
  for (const auto& [wort, code] : {std::pair{"m", "M"}, std::pair{"männlich", "M"}, std::pair{"maennlich", "M"},
                                   std::pair{"w", "W"}, std::pair{"weiblich", "W"}, std::pair{"d", "D"},
                                   std::pair{"divers", "D"}})
    if (t == QString::fromUtf8(wort)) return QString::fromLatin1(code);
  return std::nullopt;
}

std::optional<QString> SchuelerImportGeschlechtFrei(const QString& AText) {
  const QString text = AText.trimmed();
  if (text.isEmpty()) return QString();
  const QString code = GeschlechtToMW(text);
  if (code != QLatin1String("W")) return code;
  // GeschlechtToMW makes every other text "W": only the male list's counterparts are female here.
  static const QStringList weiblich = {QStringLiteral("w"),   QStringLiteral("weiblich"), QStringLiteral("mädchen"),
                                       QStringLiteral("maedchen"), QStringLiteral("frau"), QStringLiteral("sie"),
                                       QStringLiteral("2"),   QStringLiteral("-"),        QStringLiteral("eva")};
  // "Frau" matches after lowering to "frau"; a text such as "x" that GeschlechtToMW also maps to
  // "W" gives nullopt.
  if (weiblich.contains(text.toLower())) return code;
  return std::nullopt;
}

QString SchuelerImportGeschlechtUnbekannt(const QString& AText) {
  return QStringLiteral("Unbekannte Angabe \"%1\" im Feld Geschlecht (erwartet: m, w, d, männlich, weiblich, divers).")
      .arg(AText.trimmed());
}

namespace {
// Both "?" and U+FFFD count as a lost letter.
bool verloren(uint AZeichen) { return AZeichen == '?' || AZeichen == QChar::ReplacementCharacter; }
}  // namespace

bool HatVerloreneBuchstaben(const QString& AText) {
  return AText.contains(QLatin1Char('?')) || AText.contains(QChar(QChar::ReplacementCharacter));
}

QString VerlorenGrund(const QString& AText) {
  if (AText.contains(QChar(QChar::ReplacementCharacter)))
    return QStringLiteral("\"\uFFFD\" steht für einen Buchstaben, der verloren ging, als die Datei in einem anderen "
                          "Zeichensatz geöffnet und gespeichert wurde");
  return QStringLiteral("\"?\" steht für einen Buchstaben, den die Datei nicht fassen konnte");
}

bool FragezeichenPasst(const QString& AImportiert, const QString& AGespeichert) {
  // The imported text needs at least one lost letter and the stored one none, so two texts that
  // both hold "?" never match.
  if (!HatVerloreneBuchstaben(AImportiert) || HatVerloreneBuchstaben(AGespeichert)) return false;
  // Compared by code point, so each character is one position and both texts must have the same
  // count.
  const QList<uint> importiert = AImportiert.toUcs4(), gespeichert = AGespeichert.toUcs4();
  if (importiert.size() != gespeichert.size()) return false;
  // Every other position must agree case-folded: "M?LLER" matches "Müller", but "M?lle" does not,
  // being shorter.
  for (qsizetype i = 0; i < importiert.size(); ++i)
    if (!verloren(importiert[i]) && QChar::toCaseFolded(char32_t(importiert[i])) != QChar::toCaseFolded(char32_t(gespeichert[i])))
      return false;
  return true;
}

TDbaseFelder TDbaseFelder::Lesen(const QString& AText) {
  TDbaseFelder f;
  // Empty parts are dropped and the first part is the encoding: "1252;Name=30;Ort=20" gives "1252"
  // with Name 30 and Ort 20.
  const QStringList teile = AText.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  if (teile.isEmpty()) return f;
  f.Kodierung = teile.first();
  for (qsizetype i = 1; i < teile.size(); ++i) {
    const qsizetype gleich = teile[i].indexOf(QLatin1Char('='));
    bool ok = false;
    // A part with no "=" after at least one character, a non-number or a length of zero or less is
    // skipped.
    const int laenge = gleich > 0 ? teile[i].mid(gleich + 1).toInt(&ok) : 0;
    if (ok && laenge > 0) f.Laengen.insert(teile[i].left(gleich), laenge);
  }
  return f;
}

QString TDbaseFelder::Text() const {
  // Without lengths the text is empty even when an encoding is set, and reading an empty text
  // gives an empty TDbaseFelder again.
  if (Laengen.isEmpty()) return {};
  QString text = Kodierung;
  for (auto it = Laengen.cbegin(); it != Laengen.cend(); ++it) text += QStringLiteral(";%1=%2").arg(it.key()).arg(it.value());
  return text;
}

QString TDbaseFelder::Schnitt(const QString& AColumn, const QString& AText) const {
  const int laenge = Laengen.value(AColumn, 0);
  // An empty result means no length is known for the column, or, below, that the text fits.
  if (laenge <= 0) return {};
  const bool utf8 = Kodierung == QLatin1String("UTF8");
  const bool ansi = Kodierung == QLatin1String("1252");
  // Any encoding other than "UTF8" or "1252", empty included, is taken as code page 850.
  const QByteArray bytes = utf8 ? AText.toUtf8() : ansi ? files::toCp1252(AText) : files::toCp850(AText);
  // Counts bytes, not characters: in UTF-8 "ä" takes two.
  if (bytes.size() <= laenge) return {};
  const QByteArray feld = bytes.left(laenge);
  // The cut bytes are decoded and trimmed, so "Müller Str" in a 1252 field of 5 gives "Mülle".
  const QString gelesen = utf8 ? QString::fromUtf8(feld) : ansi ? files::fromCp1252(feld) : files::fromCp850(feld);
  return gelesen.trimmed();
}

namespace {

// The name as it is read: lower case, umlauts spelled out, abbreviations of the import spelled out.
QString Lesart(const QString& AName) {
  QString n = AName.trimmed().toLower();
  static const QList<QPair<QString, QString>> umlaute = {
      {QStringLiteral("ä"), QStringLiteral("ae")}, {QStringLiteral("ö"), QStringLiteral("oe")},
      {QStringLiteral("ü"), QStringLiteral("ue")}, {QStringLiteral("ß"), QStringLiteral("ss")}};
  for (const auto& [von, nach] : umlaute) n.replace(von, nach);
  // "eb1strasse" becomes "erziehungsberechtigte(r) 1 strasse", mid(2, 1) being the digit.
  if (n.startsWith(QLatin1String("eb1")) || n.startsWith(QLatin1String("eb2")))
    n = QStringLiteral("erziehungsberechtigte(r) ") + n.mid(2, 1) + QLatin1Char(' ') + n.mid(3);
  else if (n == QLatin1String("snr"))
    n = QStringLiteral("schuelernummer");
  return n;
}

// The length of the longest run of characters both texts share.
int LaengsterGemeinsamerTeil(const QString& A, const QString& B) {
  int best = 0;
  // Two rows of B.size()+1 counters: jetzt[j] is the length of the shared run ending at A[i-1] and
  // B[j-1]; jetzt[0] stays 0.
  QList<int> vorher(B.size() + 1, 0), jetzt(B.size() + 1, 0);
  for (int i = 1; i <= A.size(); ++i) {
    for (int j = 1; j <= B.size(); ++j) {
      jetzt[j] = A.at(i - 1) == B.at(j - 1) ? vorher[j - 1] + 1 : 0;
      best = std::max(best, jetzt[j]);
    }
    std::swap(vorher, jetzt);
  }
  return best;
}

}  // namespace

QStringList AehnlicheSpalten(const QString& AUnbekannt, const QStringList& ABekannt, int AHoechstens) {
  // A shared run shorter than four characters gives no suggestion.
  constexpr int kMindestens = 4;
  // A column name of a file is short; a longer one is cut for the comparison, which is quadratic.
  const QString gesucht = Lesart(AUnbekannt.left(100));
  QList<QPair<int, int>> treffer;  // (shared length, position in ABekannt)
  for (int i = 0; i < ABekannt.size(); ++i) {
    int best = 0;
    // An entry may list several names separated by ";"; the best of them counts, and only the
    // first is shown.
    for (const QString& name : ABekannt.at(i).split(QLatin1Char(';'), Qt::SkipEmptyParts))
      best = std::max(best, LaengsterGemeinsamerTeil(gesucht, Lesart(name)));
    if (best >= kMindestens) treffer.append({best, i});
  }
  // The stable sort keeps the order of ABekannt among entries with equal shared length.
  std::stable_sort(treffer.begin(), treffer.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList out;
  for (const auto& [laenge, i] : treffer) {
    if (out.size() >= AHoechstens) break;
    out << ABekannt.at(i).section(QLatin1Char(';'), 0, 0);
  }
  return out;
}

QString UngeleseneSpaltenText(const QStringList& AUngelesen, const QStringList& ABekannt) {
  QStringList zeilen;
  for (const QString& spalte : AUngelesen) {
    const QStringList aehnlich = AehnlicheSpalten(spalte, ABekannt);
    zeilen << (aehnlich.isEmpty() ? spalte
                                  : spalte + QStringLiteral("  (ähnlich: ") + aehnlich.join(QStringLiteral(", ")) +
                                        QLatin1Char(')'));
  }
  QString text = QStringLiteral("Diese Spalten der Datei gibt es im Schülerimport nicht; sie wurden nicht eingelesen:\n\n") +
                 zeilen.join(QLatin1Char('\n'));
  if (!ABekannt.isEmpty()) {
    QStringList alle;
    for (const QString& s : ABekannt)
      if (const QString name = s.section(QLatin1Char(';'), 0, 0); !alle.contains(name)) alle << name;
    text += QStringLiteral("\n\nDer Schülerimport kennt diese Spalten (EB1 und EB2 stehen für die beiden "
                           "Erziehungsberechtigten): ") +
            alle.join(QStringLiteral(", ")) +
            QStringLiteral(".\n\nBenennen Sie eine Spalte in der Datei so, wird sie beim nächsten Einlesen übernommen.");
  }
  return text;
}
