#include "core/KLKuerzel.h"

#include <QHash>

#include "platform/ui/EditGrid.h"

QString KuerzelFehler(const ui::EditGrid& AGrid, int AKuerzelSpalte, int ATextSpalte, Qt::CaseSensitivity AGross,
                      const std::function<bool(int)>& AHatInhalt, const QString& AJeder) {
  QHash<QString, int> zeilen;  // code as compared -> its first row
  for (int r = 0; r < AGrid.rowCount(); ++r) {
    const QString kuerzel = AGrid.cellText(r, AKuerzelSpalte).trimmed();
    if (kuerzel.isEmpty()) {
      if (!AHatInhalt(r)) continue;
      const QString text = AGrid.cellText(r, ATextSpalte).trimmed();
      return QStringLiteral("In Zeile %1%2 fehlt das Kürzel. %3 braucht ein Kürzel; gelöscht wird ein Eintrag nur "
                            "mit der Schaltfläche „-“.")
          .arg(r + 1)
          .arg(text.isEmpty() ? QString() : QStringLiteral(" („%1“)").arg(text), AJeder);
    }
    const QString schluessel = AGross == Qt::CaseSensitive ? kuerzel : kuerzel.toUpper();
    if (const auto erste = zeilen.constFind(schluessel); erste != zeilen.constEnd())
      return QStringLiteral("Das Kürzel „%1“ kommt mehrfach vor (Zeilen %2 und %3). %4 braucht ein eigenes Kürzel.")
          .arg(kuerzel)
          .arg(*erste + 1)
          .arg(r + 1)
          .arg(AJeder);
    zeilen.insert(schluessel, r);
  }
  return {};
}
