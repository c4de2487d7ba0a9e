/*
 * Takes the year level from the start of a class name and orders class names by rank, then level,
 * then German collation. KlassenSortieren applies that order to a list.
 */
#include "core/KLKlassen.h"

#include <algorithm>

#include "platform/db/Connection.h"

namespace {

// A whole decimal number, or 0.
int wholeNumber(const QString& AText) {
  bool ok = false;
  const int n = AText.toInt(&ok, 10);
  return ok ? n : 0;
}

// Rank of the kinds of names: empty, with a level, without one, leavers.
int rang(const QString& AKlasse, int AStufe) {
  if (AKlasse.isEmpty()) return 0;
  if (AKlasse == QLatin1String("<AB>")) return 3;
  return AStufe > 0 ? 1 : 2;
}

}  // namespace

int KlasseToStufe(const QString& AKlasse) {
  // Example: "10a" reads 10 from "10". "5a" fails on "5a", so the single "5" gives 5. "<AB>" gives
  // 0 on both tries.
  int stufe = wholeNumber(AKlasse.left(2));
  if (stufe == 0) stufe = wholeNumber(AKlasse.left(1));
  // Example: "14x" reads 14 and is then treated as having no level.
  return stufe > 13 ? 0 : stufe;
}

int KlassenVergleich(const QString& AKlasse1, const QString& AKlasse2) {
  const int stufe1 = KlasseToStufe(AKlasse1);
  const int stufe2 = KlasseToStufe(AKlasse2);
  const int rang1 = rang(AKlasse1, stufe1);
  const int rang2 = rang(AKlasse2, stufe2);
  // Rank decides before level, so "Kurs" (rank 2) follows "13b" (rank 1), and "<AB>" (rank 3)
  // follows both.
  if (rang1 != rang2) return rang1 - rang2;
  if (stufe1 != stufe2) return stufe1 - stufe2;
  return db::germanCompare(AKlasse1, AKlasse2);
}

void KlassenSortieren(QStringList& AKlassen) {
  // stable_sort keeps names that compare equal in their input order.
  std::stable_sort(AKlassen.begin(), AKlassen.end(),
                   [](const QString& a, const QString& b) { return KlassenVergleich(a, b) < 0; });
}
