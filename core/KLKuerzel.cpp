/*
 * Walks the grid rows once and returns the first code problem found as a German message, or an
 * empty string. A hash keyed by the case-folded code remembers the first row of each code. A later
 * row with the same key is reported either as a case-only clash or as an exact duplicate.
 */
#include "core/KLKuerzel.h"

#include <QHash>

#include "platform/ui/EditGrid.h"

QString KuerzelFehler(const ui::EditGrid& AGrid, int AKuerzelSpalte, int ATextSpalte,
                      const std::function<bool(int)>& AHatInhalt, const QString& AJeder) {
  QHash<QString, int> zeilen;  // code as compared -> its first row
  for (int r = 0; r < AGrid.rowCount(); ++r) {
    const QString kuerzel = AGrid.cellText(r, AKuerzelSpalte).trimmed();
    // Rows with neither a code nor content are skipped and not recorded.
    if (kuerzel.isEmpty()) {
      if (!AHatInhalt(r)) continue;
      const QString text = AGrid.cellText(r, ATextSpalte).trimmed();
      return QStringLiteral("In Zeile %1%2 fehlt das Kürzel. %3 braucht ein Kürzel; gelöscht wird ein Eintrag nur "
                            "mit der Schaltfläche „-“.")
          .arg(r + 1)
          .arg(text.isEmpty() ? QString() : QStringLiteral(" („%1“)").arg(text), AJeder);
    }
    // Example: "HS" in row 0 and "hs" in row 2 share the key "hs", so the case message names rows
    // 1 and 3.
    const QString schluessel = kuerzel.toCaseFolded();
    if (const auto erste = zeilen.constFind(schluessel); erste != zeilen.constEnd()) {
      const QString anderes = AGrid.cellText(*erste, AKuerzelSpalte).trimmed();
      // AJeder stands mid-sentence in this message, so its first letter is lowered: "Jedes Fach"
      // becomes "jedes Fach".
      if (anderes != kuerzel)
        return QStringLiteral("Die Kürzel „%1“ (Zeile %2) und „%3“ (Zeile %4) unterscheiden sich nur in der Groß- und "
                              "Kleinschreibung. Die Liste wird ohne Rücksicht darauf durchsucht, daher braucht %5 ein "
                              "eigenes Kürzel.")
            .arg(anderes)
            .arg(*erste + 1)
            .arg(kuerzel)
            .arg(r + 1)
            .arg(AJeder.left(1).toLower() + AJeder.mid(1));
      return QStringLiteral("Das Kürzel „%1“ kommt mehrfach vor (Zeilen %2 und %3). %4 braucht ein eigenes Kürzel.")
          .arg(kuerzel)
          .arg(*erste + 1)
          .arg(r + 1)
          .arg(AJeder);
    }
    // Reached only for a new key, so the first row of a code stays the one named in later
    // messages.
    zeilen.insert(schluessel, r);
  }
  return {};
}
