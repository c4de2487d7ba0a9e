#include "school/KLVersetzung.h"

#include <QSet>
#include <algorithm>

#include "core/Data.h"
#include "core/KLEingabe.h"
#include "core/KLEinstellungen.h"
#include "core/KLSchuelerSperre.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

namespace {

const QString kKategorie = QStringLiteral("VERSETZUNG");

// The year level of a row: -1 for none, -2 when it is no year level (the check every window uses).
int Stufe(const QString& AText) {
  if (AText.trimmed().isEmpty()) return -1;
  const TEingabe e = EingabeStufe(AText, QStringLiteral("Neue Jahrgangsstufe"));
  return e.gut() ? e.wert.toInt() : -2;
}

bool Versetzt(const TVersetzungZeile& AZeile) { return AZeile.VS && !AZeile.AB && !AZeile.NeuKlasse.isEmpty(); }

// The pupils of a row's old class, without those flagged NV; or only those (AWiederholer).
bool ZeilenSchueler(const TVersetzungZeile& AZeile, QList<int>& AIDs, bool AWiederholer = false) {
  QString bedingung;
  if (AZeile.AltKlasse == kVersetzungMarkiert)
    bedingung = QStringLiteral("(M=:AMark)");
  else if (AZeile.AltKlasse.isEmpty())
    bedingung = QStringLiteral("((Klasse = :AAltKlasse) OR (Klasse IS NULL))");
  else
    bedingung = QStringLiteral("(Klasse = :AAltKlasse)");
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID FROM Schueler\r\nWHERE ") + bedingung +
                                         (AWiederholer ? QStringLiteral("\r\nAND NV=:ANVAlt")
                                                       : QStringLiteral("\r\nAND (NV IS NULL OR NV<>:ANVAlt)")));
  q.setParam(QStringLiteral("AMark"), true);
  q.setParam(QStringLiteral("AAltKlasse"), AZeile.AltKlasse);
  q.setParam(QStringLiteral("ANVAlt"), true);
  if (!q.open()) return false;
  for (; !q.eof(); q.next()) AIDs << int(q.asInteger(QStringLiteral("ID")));
  return true;
}

}  // namespace

QString VersetzungNeueKlasse(const QString& AKlasse, int AStufe) {
  int ziffern = 0;
  while (ziffern < 2 && ziffern < AKlasse.size() && AKlasse.at(ziffern).isDigit()) ++ziffern;
  if (ziffern == 0 || AKlasse.left(ziffern).toInt() != AStufe) return AKlasse;
  return QStringLiteral("%1").arg(AStufe + 1, ziffern, 10, QLatin1Char('0')) + AKlasse.mid(ziffern);
}

QList<TVersetzungZeile> VersetzungVorschlag(const QStringList& AKlassen, const QString& ASchulform, int AStufeBis) {
  const int letzte = qMin(AStufeBis, 13);
  QList<TVersetzungZeile> zeilen;
  for (const QString& klasse : AKlassen) {
    TVersetzungZeile z;
    z.AltKlasse = klasse;
    const int n = KlasseToStufe(klasse);
    if (n < letzte) {
      z.NeuKlasse = VersetzungNeueKlasse(klasse, n);
      z.NeuStufe = QString::number(n + 1);
      z.NeuSchulform = ASchulform;
    } else if (n == letzte) {
      z.AB = true;
    } else {
      z.UeberLetzterStufe = true;
    }
    zeilen << z;
  }
  VersetzungSortieren(zeilen);
  TVersetzungZeile markiert;
  markiert.AltKlasse = kVersetzungMarkiert;
  markiert.NeuSchulform = ASchulform;
  zeilen << markiert;
  return zeilen;
}

bool VersetzungZeitraum(const QDate& ADatum) { return ADatum.month() >= 6 && ADatum.month() <= 9; }

void VersetzungSortieren(QList<TVersetzungZeile>& AZeilen) {
  std::stable_sort(AZeilen.begin(), AZeilen.end(), [](const TVersetzungZeile& a, const TVersetzungZeile& b) {
    return Stufe(a.NeuStufe) < Stufe(b.NeuStufe);
  });
}

QStringList VersetzungFremdeSchulformen(const QList<TVersetzungZeile>& AZeilen, const QStringList& ASchulformen) {
  QStringList fremde;
  for (const TVersetzungZeile& z : AZeilen) {
    const QString form = z.NeuSchulform.trimmed();
    if (!Versetzt(z) || form.isEmpty() || ASchulformen.contains(form)) continue;
    fremde << QStringLiteral("%1 (%2)").arg(form, z.AltKlasse.isEmpty() ? QStringLiteral("ohne Klasse") : z.AltKlasse);
  }
  return fremde;
}

QStringList VersetzungErgebnis(const QList<TVersetzungZeile>& AZeilen, const QDate& AAbgang) {
  QStringList zeilen;
  for (qsizetype i = AZeilen.size() - 1; i >= 0; --i)
    if (AZeilen[i].AB)
      zeilen << QStringLiteral("Klasse %1  Abgang am %2").arg(AZeilen[i].AltKlasse, AAbgang.toString(QStringLiteral("dd.MM.yyyy")));
  for (qsizetype i = AZeilen.size() - 1; i >= 0; --i) {
    const TVersetzungZeile& z = AZeilen[i];
    if (z.VS && !z.NeuKlasse.isEmpty())
      zeilen << QStringLiteral("Klasse %1  versetzt nach  %2 / %3 / %4")
                    .arg(z.AltKlasse, z.NeuKlasse, QString::number(std::max(0, Stufe(z.NeuStufe))),
                         z.NeuSchulform.trimmed().isEmpty() ? QStringLiteral("Schulform unverändert") : z.NeuSchulform);
  }
  return zeilen;
}

bool VersetzungAusfuehren(const QList<TVersetzungZeile>& AZeilen, const QDate& AAbgang, QStringList* AGesperrt) {
  if (AGesperrt) AGesperrt->clear();
  bool abgang = false;
  for (const TVersetzungZeile& z : AZeilen) {
    abgang = abgang || z.AB;
    if (Versetzt(z) && Stufe(z.NeuStufe) == -2) {
      ui::showMessage(QStringLiteral("Die neue Jahrgangsstufe „%1“ der Klasse %2 ist keine Jahrgangsstufe von 1 bis 13.\n\n"
                                     "Es wurde nichts verändert.")
                          .arg(z.NeuStufe.trimmed(), z.AltKlasse));
      return false;
    }
  }
  if (abgang && !AAbgang.isValid()) {
    ui::showMessage(QStringLiteral("Bitte ein gültiges Abgangsdatum eingeben.\n\nEs wurde nichts verändert."));
    return false;
  }
  const QStringList ergebnis = VersetzungErgebnis(AZeilen, AAbgang);
  if (ergebnis.isEmpty()) return true;

  QSet<int> gesperrt;
  const bool ok = SchuelerSammelaenderung(
      QStringLiteral("Versetzung - ") + ergebnis.join(QStringLiteral("; ")),
      QStringLiteral("Versetzung und Abgang konnten nicht ausgeführt werden."), [&] {
        // Every pupil's move is fixed before the first write: leavers first, then moves from the
        // highest new year level down, each pupil at most once; locked pupils stay where they are.
        const QSet<int> gesperrtIDs = SchuelerGesperrtIDs();
        QSet<int> vergeben, uebersprungen;
        QList<QPair<const TVersetzungZeile*, QList<int>>> abgaenge, versetzungen;
        for (bool pass : {true, false})
          for (qsizetype i = AZeilen.size() - 1; i >= 0; --i) {
            const TVersetzungZeile& z = AZeilen[i];
            if (pass ? !z.AB : !Versetzt(z)) continue;
            QList<int> ids, frei;
            if (!ZeilenSchueler(z, ids)) return false;
            for (int id : ids)
              if (gesperrtIDs.contains(id)) {
                uebersprungen.insert(id);
              } else if (!vergeben.contains(id)) {
                vergeben.insert(id);
                frei << id;
              }
            (pass ? abgaenge : versetzungen) << qMakePair(&z, frei);
          }
        // The school year closes: class and level of its half-years are kept before they change, for
        // the report cards printed later (where grades already kept them, those stay).
        QList<int> alle;
        for (const auto& [z, ids] : abgaenge) alle << ids;
        for (const auto& [z, ids] : versetzungen) alle << ids;
        // Those who repeat the year stay in their class, which may change in the new year.
        QList<int> wiederholer;
        for (const auto& [z, ids] : abgaenge + versetzungen) {
          QList<int> zeile;
          if (!ZeilenSchueler(*z, zeile, true)) return false;
          for (int id : zeile)
            if (!vergeben.contains(id)) {
              vergeben.insert(id);
              alle << id;
              if (!gesperrtIDs.contains(id)) wiederholer << id;
            }
        }
        const int sj = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) - (klSchule->Halbjahr == 1 ? 1 : 0) : 0;
        if (sj > 0 && !(SchuelerHalbjahrMerken(alle, sj, 2) && SchuelerHalbjahrMerken(alle, sj, 1))) return false;
        // Run before the school data move to the new year, it closes the half-year they stand in.
        if (sj > 0 && klSchule->Halbjahr == 2 && !SchuelerHalbjahrAbschliessen(sj)) return false;
        // Run after the new school year began, it moves pupils whose entries of that year kept the class
        // they leave: their cards of the new year show the class they move to.
        QList<int> versetzt;
        for (const auto& [z, ids] : versetzungen) versetzt << ids;
        if (sj > 0 && !versetzt.isEmpty() &&
            !SchuelerSQL(QStringLiteral("DELETE FROM SchuelerHalbjahre WHERE SID=:ID AND SJ>:SJ"),
                         {{QStringLiteral("SJ"), sj}}, &versetzt))
          return false;
        // A leaver keeps his level at leaving.
        for (const auto& [z, ids] : abgaenge)
          if (!SchuelerSQL(QStringLiteral("UPDATE Schueler\r\nSET Abgangdatum= :AAbgangsdatum\r\n, Klasse= :ANeuKlasse\r\n"
                                         ", Gruppe=NULL\r\n, Abgangstufe=COALESCE(Stufe, Abgangstufe)\r\n, Stufe=NULL\r\n"
                                         ", NV=:ANVNeu\r\nWHERE ID=:ID"),
                          {{QStringLiteral("AAbgangsdatum"), AAbgang.toString(Qt::ISODate)},
                           {QStringLiteral("ANeuKlasse"), QStringLiteral("<AB>")},
                           {QStringLiteral("ANVNeu"), false}},
                          &ids))
            return false;
        // The mark decided this promotion: kept, it would hold the repeater back once more next year.
        if (!wiederholer.isEmpty() &&
            !SchuelerSQL(QStringLiteral("UPDATE Schueler\r\nSET NV= :ANVNeu\r\nWHERE ID=:ID"),
                         {{QStringLiteral("ANVNeu"), false}}, &wiederholer))
          return false;
        QStringList ziele;
        for (const auto& [z, ids] : versetzungen) {
          const int stufe = Stufe(z->NeuStufe);
          // An empty new school form leaves every pupil the one he has.
          const QString schulform = z->NeuSchulform.trimmed();
          if (!SchuelerSQL(QStringLiteral("UPDATE Schueler\r\nSET Klasse= :ANeuKlasse\r\n") +
                               (schulform.isEmpty() ? QString() : QStringLiteral(", Schulform= :ANeuSchulform\r\n")) +
                               QStringLiteral(", Stufe= :ANeuStufe\r\n, NV= :ANVNeu\r\n, Abgangdatum= NULL\r\nWHERE ID=:ID"),
                           {{QStringLiteral("ANeuKlasse"), z->NeuKlasse},
                            {QStringLiteral("ANeuSchulform"), schulform},
                            {QStringLiteral("ANeuStufe"), stufe > 0 ? QVariant(stufe) : QVariant()},
                            {QStringLiteral("ANVNeu"), false}},
                           &ids))
            return false;
          ziele << z->NeuKlasse;
          if (z->AltKlasse == kVersetzungMarkiert) ziele << kVersetzungMarkiert;
        }
        gesperrt = uebersprungen;
        // What this run moved, so that opening the window again warns before moving it once more.
        return klOptions->WriteDBString(kKategorie, QStringLiteral("Schuljahr"), klSchule ? klSchule->Schuljahr : QString()) &&
               klOptions->WriteDBTXT(kKategorie, QStringLiteral("Klassen"), ziele.join(QLatin1Char('\n')));
      });
  if (!ok) return false;
  SchuelerGesperrtMelden(int(gesperrt.size()));
  if (AGesperrt) *AGesperrt = SchuelerNamen(gesperrt);
  return true;
}

QStringList VersetzungBereitsVersetzt(const QList<TVersetzungZeile>& AZeilen) {
  QStringList klassen;
  if (!klOptions || !klSchule ||
      klOptions->ReadDBString(kKategorie, QStringLiteral("Schuljahr"), QString()) != klSchule->Schuljahr)
    return klassen;
  const QStringList ziele =
      klOptions->ReadDBTXT(kKategorie, QStringLiteral("Klassen"), QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const TVersetzungZeile& z : AZeilen)
    if ((z.VS || z.AB) && ziele.contains(z.AltKlasse)) klassen << z.AltKlasse;
  return klassen;
}
