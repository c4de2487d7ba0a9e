#include "exchange/KLSchuelerImportUebernahme.h"

#include <QDate>
#include <QHash>
#include <algorithm>
#include <future>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLDBFehler.h"
#include "core/KLProg.h"
#include "core/KLSchuelerSperre.h"
#include "exchange/KLSchuelerImportWerte.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Record.h"
#include "platform/db/TableWriter.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"

namespace {

constexpr int kGruendeMax = 20;

// Pupil columns that a staged value may fill: not the key, not the staging-only columns, not the
// mark, and not the three that find the pupil (set apart).
QStringList zielSpalten(const QList<db::ColumnInfo>& ASchueler) {
  QStringList spalten;
  for (const db::ColumnInfo& c : ASchueler) {
    if (c.primaryKey || c.name.compare(QLatin1String("ID"), Qt::CaseInsensitive) == 0) continue;
    if (TSchuelerImportStaging::IsStagingOnly(c.name)) continue;
    const QString staged = TSchuelerImportStaging::ColumnName(c.name);
    if (staged.isEmpty()) continue;
    if (staged == QLatin1String("Name") || staged == QLatin1String("Vorname") || staged == QLatin1String("Geburtsdatum"))
      continue;
    spalten << c.name;
  }
  return spalten;
}

// Appends a text without regard to case, character by character as QString::compare folds it.
void gefaltetAnhaengen(QString& AZiel, const QString& AText) {
  for (qsizetype i = 0; i < AText.size(); ++i) {
    char32_t c = AText.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < AText.size() && AText.at(i + 1).isLowSurrogate())
      c = QChar::surrogateToUcs4(char16_t(c), AText.at(++i).unicode());
    else if (QChar::isSurrogate(c))
      c = QChar::ReplacementCharacter;  // a half pair stands for no character, as in UCS-4
    c = QChar::toCaseFolded(c);
    if (QChar::requiresSurrogates(c)) {
      AZiel += QChar(QChar::highSurrogate(c));
      AZiel += QChar(QChar::lowSurrogate(c));
    } else {
      AZiel += QChar(char16_t(c));
    }
  }
}

// Finds a pupil by name, first name and birth date (any letter case) as the values stand in the
// table, the first one (lowest ID) where several match; a hash rather than a walk over every pupil per row.
class TSchuelerSuche {
 public:
  // Every pupil of the file; false when they cannot be read.
  bool Lesen(db::Connection& ADaten) {
    db::Query q(&ADaten, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum FROM Schueler ORDER BY ID"));
    if (!q.open()) return false;
    for (; !q.eof(); q.next()) Merken(q.valueAt(0).toLongLong(), {q.valueAt(1), q.valueAt(2), q.valueAt(3)});
    return true;
  }

  // The key of name, first name and birth date in their stored form.
  static QString Schluessel(const QVariantList& AWerte) {
    QString key;
    key.reserve(64);
    for (const QVariant& v : AWerte) {
      gefaltetAnhaengen(key, db::textOf(v));
      key += QChar(0x1F);
    }
    return key;
  }
  // The pupil's ID; -1 when there is none.
  qint64 Suchen(const QString& ASchluessel) const { return FIDs.value(ASchluessel, -1); }
  // A pupil as stored: a missing value matches nothing, and an earlier pupil of the same key stays
  // the one found.
  void Merken(qint64 AID, const QVariantList& AWerte, const QString& ASchluessel = {}) {
    for (const QVariant& v : AWerte)
      if (!v.isValid()) return;
    const QString key = ASchluessel.isNull() ? Schluessel(AWerte) : ASchluessel;
    if (!FIDs.contains(key)) FIDs.insert(key, AID);
  }

 private:
  QHash<QString, qint64> FIDs;
};

// The stored value stays where the staged text differs from it only by a "?" for a lost letter.
bool behalten(const QVariant& AStaged, const QVariant& AGespeichert) {
  return AStaged.typeId() == QMetaType::QString && FragezeichenPasst(AStaged.toString(), db::textOf(AGespeichert));
}

// The length a text column declares ("VARCHAR(80)"); 0 where it declares none.
int textLaenge(const db::ColumnInfo& AColumn) {
  const QString& typ = AColumn.declaredType;
  const qsizetype auf = typ.indexOf(QLatin1Char('(')), zu = typ.indexOf(QLatin1Char(')'), auf + 1);
  if (AColumn.type != db::FieldType::String || auf < 0 || zu < 0) return 0;
  const int n = QStringView(typ).mid(auf + 1, zu - auf - 1).trimmed().toInt();
  return n > 0 ? n : 0;
}

// Digits only, at least one.
bool nurZiffern(const QString& AText) {
  return !AText.isEmpty() && std::all_of(AText.cbegin(), AText.cend(), [](QChar c) { return c.isDigit(); });
}

// The staged text is what the dBase field of AColumn could hold of the stored one (cut to its length,
// a letter outside the code page as "?"): the file did not change it, its format cut it.
bool formatSchnitt(const TDbaseFelder& AFelder, const QString& AColumn, const QString& AStaged, const QString& AGespeichert) {
  const QString schnitt = AFelder.Schnitt(AColumn, AGespeichert);
  return !schnitt.isNull() && !AStaged.isEmpty() &&
         (schnitt == AStaged || FragezeichenPasst(AStaged, schnitt) || SchuelerImportTelefon(schnitt) == AStaged);
}

const QString kGrundLeer = QStringLiteral("ein leeres Feld der Datei löscht keinen gespeicherten Wert");

QString schnittGrund(const TDbaseFelder& AFelder, const QString& AColumn) {
  return QStringLiteral("das Feld der dBase-Datei fasst nur %1 Zeichen").arg(AFelder.Laengen.value(AColumn));
}

// Why a name stays as stored though the file's differs: only by a "?" for a lost letter or by its
// format's cut. Empty where the file's name is taken.
QString nameBehalten(const TDbaseFelder& AFelder, const QString& AColumn, const QString& AStaged, const QVariant& AGespeichert) {
  if (behalten(AStaged, AGespeichert)) return VerlorenGrund(AStaged);
  if (formatSchnitt(AFelder, AColumn, AStaged, db::textOf(AGespeichert))) return schnittGrund(AFelder, AColumn);
  return {};
}

// Why a value of a column besides the name stays though the file holds another: the staged text is what
// a table file makes of it: "-" for each blank (the telephone rule of the table readers), what a dBase
// field of fixed length holds of it, or the number a spreadsheet made of digits with leading zeros
// ("01067" saved back as 1067). Empty where the file's value is taken: a text shortened otherwise is a
// change like any other.
QString wertBehalten(const QVariant& AStaged, const QVariant& AGespeichert, const TDbaseFelder& AFelder,
                     const QString& AColumn) {
  if (behalten(AStaged, AGespeichert)) return VerlorenGrund(db::textOf(AStaged));
  if (AGespeichert.typeId() != QMetaType::QString) return {};
  const QString gespeichert = AGespeichert.toString();
  const QString nullenGrund = QStringLiteral("die Tabellenkalkulation hat die führenden Nullen weggelassen");
  if (AStaged.typeId() != QMetaType::QString) {
    const bool zahl = AStaged.typeId() == QMetaType::LongLong || AStaged.typeId() == QMetaType::Int;
    return zahl && gespeichert.startsWith(QLatin1Char('0')) && nurZiffern(gespeichert) &&
                   gespeichert.toLongLong() == AStaged.toLongLong()
               ? nullenGrund
               : QString();
  }
  const QString staged = AStaged.toString();
  if (staged.isEmpty() || staged == gespeichert) return {};
  const qsizetype nullen = gespeichert.size() - staged.size();
  if (nullen > 0 && nurZiffern(staged) && gespeichert.endsWith(staged) && gespeichert.left(nullen).count(QLatin1Char('0')) == nullen)
    return nullenGrund;
  if (SchuelerImportTelefon(gespeichert) == staged) return QStringLiteral("die Datei schreibt \"-\" für jedes Leerzeichen");
  if (formatSchnitt(AFelder, AColumn, staged, gespeichert)) return schnittGrund(AFelder, AColumn);
  return {};
}

// A value as the report of the take-over shows it.
QString berichtWert(const QVariant& AWert) {
  if (AWert.typeId() == QMetaType::QByteArray) return QStringLiteral("(Bild, %1 Bytes)").arg(AWert.toByteArray().size());
  if (AWert.typeId() == QMetaType::QDate) return AWert.toDate().toString(QStringLiteral("dd.MM.yyyy"));
  if (AWert.typeId() == QMetaType::Bool) return AWert.toBool() ? QStringLiteral("ja") : QStringLiteral("nein");
  return QStringLiteral("\"%1\"").arg(db::textOf(AWert));
}

// Flags staged rows as taken over in the staging file: unmarked, MImport set; one statement per run of
// consecutive IDs. Touches only the staging connection.
bool alsUebernommenMarkieren(db::Connection& AStaging, const QList<qint64>& AIDs) {
  db::Query q(&AStaging, QStringLiteral("UPDATE %1 SET M = 0, MImport = 1 WHERE ID BETWEEN :Von AND :Bis")
                             .arg(db::quoteIdentifier(TSchuelerImportStaging::TableName())));
  const QList<qint64> laeufe = db::keyRuns(AIDs);
  for (int i = 0; i < laeufe.size(); i += 2) {
    q.setParamAt(0, laeufe[i]);
    q.setParamAt(1, laeufe[i + 1]);
    if (!q.execute()) return false;
  }
  return true;
}

// The same stored value: of one type and equal ("01067" is not 1067, "4a" not "4A").
bool gleich(const QVariant& A, const QVariant& B) { return A.typeId() == B.typeId() && A == B; }

// What a stored pupil's value means is unchanged: the same value, or for an empty stored value (NULL or
// "") an empty one, and for a yes/no field "no", which the files and the normalisation give for a flag
// nobody set.
bool gleichBedeutend(const QVariant& ANeu, const QVariant& AVorher, db::FieldType AArt) {
  if (gleich(ANeu, AVorher)) return true;
  if (!AVorher.isNull() && !(AVorher.typeId() == QMetaType::QString && AVorher.toString().isEmpty())) return false;
  if (ANeu.isNull() || (ANeu.typeId() == QMetaType::QString && ANeu.toString().isEmpty())) return true;
  return AArt == db::FieldType::Boolean && !db::boolOf(ANeu);
}

}  // namespace

bool TFragezeichenSuche::Lesen(db::Connection& ADaten) {
  db::Query q(&ADaten, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum FROM Schueler ORDER BY ID"));
  if (!q.open()) return false;
  for (; !q.eof(); q.next())
    Merken(q.valueAt(0).toLongLong(), db::textOf(q.valueAt(1)), db::textOf(q.valueAt(2)), db::dateOf(q.valueAt(3)));
  return true;
}

void TFragezeichenSuche::Merken(qint64 AID, const QString& AName, const QString& AVorname, const QDate& AGeburt) {
  if (AGeburt.isValid()) FNachGeburt[AGeburt].append({AID, AName, AVorname});
}

QList<qint64> TFragezeichenSuche::Passende(const QDate& AGeburt,
                                           const std::function<bool(const QString&, const QString&)>& APasst) const {
  QList<qint64> ids;
  for (const Eintrag& e : FNachGeburt.value(AGeburt))
    if (APasst(e.name, e.vorname) && !ids.contains(e.id)) ids << e.id;
  return ids;
}

qint64 TFragezeichenSuche::Suchen(const QString& AName, const QString& AVorname, const QDate& AGeburt,
                                  QString* AGespeichert) const {
  if (!HatVerloreneBuchstaben(AName) && !HatVerloreneBuchstaben(AVorname)) return -1;
  const auto passt = [](const QString& AImportiert, const QString& AGespeichert) {
    return FragezeichenPasst(AImportiert, AGespeichert) || AImportiert.compare(AGespeichert, Qt::CaseInsensitive) == 0;
  };
  for (const Eintrag& e : FNachGeburt.value(AGeburt))
    if (passt(AName, e.name) && passt(AVorname, e.vorname)) {
      if (AGespeichert) *AGespeichert = e.name + QStringLiteral(", ") + e.vorname;
      return e.id;
    }
  return -1;
}

TSchuelerImportErgebnis SchuelerImportUebernehmen(TSchuelerImportStaging& AStaging, const QList<qint64>& AIDs,
                                                  const std::function<bool()>& AStop) {
  TSchuelerImportErgebnis e;
  if (AIDs.isEmpty() || !AStaging.IsOpen()) return e;
  e.BeimLesenAbgelehnt = AStaging.Refused();
  db::Connection& daten = dmData ? dmData->DBConnection : AStaging.Connection();
  const auto alleAblehnen = [&e, &AIDs, &AStaging](const QString& AGrund) {
    e = {};
    e.BeimLesenAbgelehnt = AStaging.Refused();
    e.Grund = AGrund;
    for (qint64 id : AIDs) e.Abgelehnt.append({QStringLiteral("Datensatz %1").arg(id), AGrund});
    return e;
  };
  if (!klProg || !klProg->DBOpen || !dmData || !daten.isOpen())
    return alleAblehnen(QStringLiteral("Keine Kladdedatei geöffnet."));
  if (klProg->ReadOnly) return alleAblehnen(QStringLiteral("Die Kladdedatei ist schreibgeschützt."));

  // Every row goes through one prepared statement each for reading, inserting and updating, with the
  // columns' places found once, rather than through a dataset row per pupil.
  const QString tabelle = daten.resolveTableName(QStringLiteral("Schueler"));
  const QList<db::ColumnInfo> schuelerSpalten = daten.columns(tabelle);
  db::Record schueler(schuelerSpalten);
  QList<int> laengen;  // of the text columns, by field; 0 for none
  for (const db::ColumnInfo& c : schuelerSpalten) laengen << textLaenge(c);
  const int idSpalte = schueler.fieldIndex(QStringLiteral("ID"));
  const int nameSpalte = schueler.fieldIndex(QStringLiteral("Name"));
  const int vornameSpalte = schueler.fieldIndex(QStringLiteral("Vorname"));
  const int geburtSpalte = schueler.fieldIndex(QStringLiteral("Geburtsdatum"));
  const int lockSpalte = schueler.fieldIndex(QStringLiteral("MLock"));
  const int stufeSpalte = schueler.fieldIndex(QStringLiteral("Stufe"));
  const int klasseSpalte = schueler.fieldIndex(QStringLiteral("Klasse"));
  const int einschulSpalte = schueler.fieldIndex(QStringLiteral("Einschuldatum"));
  if (tabelle.isEmpty() || idSpalte < 0 || nameSpalte < 0 || vornameSpalte < 0 || geburtSpalte < 0)
    return alleAblehnen(QStringLiteral("Die Tabelle \"Schueler\" fehlt oder ist unvollständig."));
  TSchuelerSuche suche;
  TFragezeichenSuche fragezeichen;
  if (!suche.Lesen(daten) || !fragezeichen.Lesen(daten)) return alleAblehnen(DatenbankFehlerText(daten));

  // A new pupil starts from the defaults, which are the same for every one.
  db::Record neu = schueler;
  SchuelerSetDefaults(neu);
  const TSchuelerNormalisierung normalisierung(schueler);

  // An update reads the stored pupil whole but for its pictures, which nothing here reads or needs to keep.
  QStringList alle;
  for (const db::ColumnInfo& c : schuelerSpalten)
    alle << (c.type == db::FieldType::Blob ? QStringLiteral("NULL") : db::quoteIdentifier(c.name));
  db::Query gespeichert(&daten, QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :ID")
                                    .arg(alle.join(QLatin1String(", ")), db::quoteIdentifier(tabelle),
                                         db::quoteIdentifier(schuelerSpalten[idSpalte].name)));
  // A picture the file brings is compared with the stored one, read only then.
  QList<int> bildSpalten;
  QStringList bildNamen;
  for (int i = 0; i < schuelerSpalten.size(); ++i)
    if (schuelerSpalten[i].type == db::FieldType::Blob) {
      bildSpalten << i;
      bildNamen << db::quoteIdentifier(schuelerSpalten[i].name);
    }
  db::Query bilder(&daten, bildNamen.isEmpty() ? QString()
                                               : QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :ID")
                                                     .arg(bildNamen.join(QLatin1String(", ")), db::quoteIdentifier(tabelle),
                                                          db::quoteIdentifier(schuelerSpalten[idSpalte].name)));
  db::TableWriter schreiben(&daten);
  schreiben.setTable(tabelle, schueler.fieldNames(), idSpalte);

  // The staged rows: their flag and the three that find the pupil, then the columns they may fill, of
  // those only the ones that any staged row holds a value in (a wide row costs per column read). All
  // rows asked for are read in one pass, not looked up one by one.
  QStringList gelesen{QStringLiteral("ID"), QStringLiteral("MImport"), QStringLiteral("Name"),
                      QStringLiteral("Vorname"), QStringLiteral("Geburtsdatum"), QStringLiteral("Hinweis"),
                      QStringLiteral("Feldlaengen")};
  constexpr int kWerte = 6;  // the values before the columns that fill the pupil, ID not counted
  QList<int> ziele;
  QStringList zielNamen;  // their staged names
  for (const QString& spalte : zielSpalten(schuelerSpalten)) {
    const QString staged = TSchuelerImportStaging::ColumnName(spalte);
    if (!AStaging.IsFilled(staged) && !AStaging.IsCarried(staged)) continue;
    gelesen << db::quoteIdentifier(staged);
    ziele << schueler.fieldIndex(spalte);
    zielNamen << staged;
  }
  const QString kName = QStringLiteral("Name");
  const QString kVorname = QStringLiteral("Vorname");
  // The values of every row in one list, a row's start by its ID.
  const int breite = int(gelesen.size()) - 1;
  QVariantList gestaged;
  QHash<qint64, qsizetype> zeilenStart;
  {
    QHash<qint64, bool> gesucht;
    for (qint64 id : AIDs) gesucht.insert(id, true);
    db::Query zeilen(&AStaging.Connection(), QStringLiteral("SELECT %1 FROM %2")
                                                 .arg(gelesen.join(QLatin1String(", ")),
                                                      db::quoteIdentifier(TSchuelerImportStaging::TableName())));
    if (!zeilen.open()) return alleAblehnen(DatenbankFehlerText(AStaging.Connection()));
    gestaged.reserve(qsizetype(AIDs.size()) * breite);
    for (; !zeilen.eof(); zeilen.next()) {
      const qint64 id = zeilen.valueAt(0).toLongLong();
      if (!gesucht.contains(id)) continue;
      zeilenStart.insert(id, gestaged.size());
      for (int i = 1; i <= breite; ++i) gestaged << zeilen.valueAt(i);
    }
  }

  // A full disk is said once, in the result, not by the connection at every row.
  const db::ErrorsToCaller still(daten, true);
  if (!daten.begin()) return alleAblehnen(DatenbankFehlerText(daten));
  QList<qint64> uebernommen;
  QList<QVariant> vorher;  // an updated pupil's values as stored
  QList<bool> geaendert;
  for (qint64 id : AIDs) {
    if (AStop && AStop()) break;
    const auto zeile = zeilenStart.constFind(id);
    if (zeile == zeilenStart.cend()) continue;
    const QVariant* werte = gestaged.constData() + zeile.value();
    const QString name = db::textOf(werte[1]).trimmed();
    const QString vorname = db::textOf(werte[2]).trimmed();
    const QDate geburt = db::dateOf(werte[3]);
    const auto ablehnen = [&e, &name, &vorname](const QString& AGrund) {
      e.Abgelehnt.append({name + QStringLiteral(", ") + vorname, AGrund});
    };
    if (db::boolOf(werte[0])) {
      ablehnen(QStringLiteral("Bereits übernommen."));
      continue;
    }
    if (name.isEmpty() || vorname.isEmpty()) {
      ablehnen(QStringLiteral("Name oder Vorname fehlt."));
      continue;
    }
    // A name is not cut: the pupil it finds would be another one.
    if (const QString zuLang = name.size() > laengen[nameSpalte] && laengen[nameSpalte] > 0 ? kName
                               : vorname.size() > laengen[vornameSpalte] && laengen[vornameSpalte] > 0 ? kVorname
                                                                                                        : QString();
        !zuLang.isEmpty()) {
      ablehnen(QStringLiteral("%1 ist länger als die %2 Zeichen, die das Feld fasst; bitte in der Datei kürzen.")
                   .arg(zuLang)
                   .arg(laengen[zuLang == kName ? nameSpalte : vornameSpalte]));
      continue;
    }
    if (!geburt.isValid() || geburt <= QDate(1899, 12, 31)) {
      // A date the source held but that is none is named, not called missing.
      const QStringList hinweise = db::textOf(werte[4]).split(QLatin1Char('\n'));
      const auto datum = std::find_if(hinweise.cbegin(), hinweise.cend(), [](const QString& h) {
        return h.startsWith(kHinweisGeburtsdatum);
      });
      ablehnen(datum != hinweise.cend() ? *datum : QStringLiteral("Das Geburtsdatum fehlt."));
      continue;
    }

    const QVariantList gesucht{name, vorname, db::storageValue(geburt, schueler.fieldTypeAt(geburtSpalte))};
    const QString schluessel = TSchuelerSuche::Schluessel(gesucht);
    const TDbaseFelder felder = TDbaseFelder::Lesen(db::textOf(werte[5]));
    qint64 vorhanden = suche.Suchen(schluessel);
    if (vorhanden < 0) vorhanden = fragezeichen.Suchen(name, vorname, geburt);
    // A name the dBase field cut ("Freiherr von Hohenzollern-Sigmaringen-We") is the pupil's whose
    // stored name it is the start of; where it fits several, none is chosen.
    if (vorhanden < 0 && (felder.Laengen.contains(kName) || felder.Laengen.contains(kVorname))) {
      const auto passt = [&](const QString& AGespeicherterName, const QString& AGespeicherterVorname) {
        const auto teil = [&felder](const QString& AColumn, const QString& AStaged, const QString& AGespeichert) {
          return AStaged.compare(AGespeichert, Qt::CaseInsensitive) == 0 || FragezeichenPasst(AStaged, AGespeichert) ||
                 formatSchnitt(felder, AColumn, AStaged, AGespeichert);
        };
        return teil(kName, name, AGespeicherterName) && teil(kVorname, vorname, AGespeicherterVorname);
      };
      const QList<qint64> passende = fragezeichen.Passende(geburt, passt);
      if (passende.size() > 1) {
        ablehnen(QStringLiteral("Der Name ist in der Datei gekürzt und passt zu %1 Schülern mit diesem Geburtsdatum; "
                                "bitte von Hand zuordnen.")
                     .arg(passende.size()));
        continue;
      }
      if (passende.size() == 1) vorhanden = passende.first();
    }
    if (vorhanden >= 0) {
      gespeichert.setParam(QStringLiteral("ID"), vorhanden);
      const bool gelesenOk = gespeichert.open();
      const bool da = gelesenOk && !gespeichert.eof();
      if (da) {
        schueler.load(gespeichert);
        vorher = schueler.values();
      }
      gespeichert.close();
      if (!da) {
        ablehnen(gelesenOk ? QStringLiteral("Der Datensatz wurde nicht gefunden; er wurde wohl inzwischen gelöscht.")
                           : DatenbankFehlerText(daten));
        continue;
      }
      if (lockSpalte >= 0 && db::boolOf(schueler.valueAt(lockSpalte))) {
        ablehnen(kSchuelerGesperrt);
        continue;
      }
    } else {
      schueler.reset(neu);
    }
    const bool gefunden = vorhanden >= 0;
    // What stays of a found pupil though the file holds another value, and why: for the report.
    QStringList behaltenZeilen;
    QStringList gekuerztZeilen;  // texts cut to their column, likewise
    const auto behaltenMerken = [&](const QString& ASpalte, const QVariant& AStaged, const QVariant& AGespeichert,
                                    const QString& AGrund) {
      if (AGrund.isEmpty() || db::textOf(AStaged) == db::textOf(AGespeichert)) return;
      behaltenZeilen << QStringLiteral("%1, %2: %3 bleibt %4, in der Datei %5 (%6)")
                            .arg(name, vorname, ASpalte, berichtWert(AGespeichert), berichtWert(AStaged), AGrund);
    };
    const QString nameGrund = gefunden ? nameBehalten(felder, kName, name, schueler.valueAt(nameSpalte)) : QString();
    const QString vornameGrund = gefunden ? nameBehalten(felder, kVorname, vorname, schueler.valueAt(vornameSpalte)) : QString();
    behaltenMerken(kName, name, schueler.valueAt(nameSpalte), nameGrund);
    behaltenMerken(kVorname, vorname, schueler.valueAt(vornameSpalte), vornameGrund);
    if (nameGrund.isEmpty()) schueler.setValueAt(nameSpalte, name);
    if (vornameGrund.isEmpty()) schueler.setValueAt(vornameSpalte, vorname);
    schueler.setValueAt(geburtSpalte, geburt);
    for (int i = 0; i < ziele.size(); ++i) {
      const QVariant& wert = werte[kWerte + i];
      if (WertLeer(wert)) {
        // An empty field of a column the file carries may be one the user emptied: it is not dropped
        // unseen but named as kept.
        if (gefunden && AStaging.IsCarried(zielNamen[i]) && !WertLeer(schueler.valueAt(ziele[i])) &&
            schueler.fieldTypeAt(ziele[i]) != db::FieldType::Boolean)
          behaltenZeilen << QStringLiteral("%1, %2: %3 bleibt %4, in der Datei leer (%5)")
                                .arg(name, vorname, zielNamen[i], berichtWert(schueler.valueAt(ziele[i])), kGrundLeer);
        continue;
      }
      const QString grund = gefunden ? wertBehalten(wert, schueler.valueAt(ziele[i]), felder, zielNamen[i]) : QString();
      behaltenMerken(zielNamen[i], wert, schueler.valueAt(ziele[i]), grund);
      if (!grund.isEmpty()) continue;
      // A text longer than its column is cut here, with the reason, rather than stored whole and cut
      // unseen by the data sheet's next edit; one already stored so stays as it is.
      const int laenge = laengen[ziele[i]];
      if (laenge > 0 && wert.typeId() == QMetaType::QString && wert.toString().size() > laenge &&
          !(gefunden && gleich(wert, schueler.valueAt(ziele[i])))) {
        gekuerztZeilen << QStringLiteral("%1, %2: %3 auf %4 Zeichen gekürzt, in der Datei %5 Zeichen (das Feld fasst "
                                         "höchstens %4 Zeichen)")
                              .arg(name, vorname, zielNamen[i], QString::number(laenge),
                                   QString::number(wert.toString().size()));
        schueler.setValueAt(ziele[i], wert.toString().left(laenge));
        continue;
      }
      schueler.setValueAt(ziele[i], wert);
    }
    // A found pupil without an enrolment date does not get the 1st of August of his enrolment year from
    // the normalisation: the file gave no date.
    const QVariant einschulung = gefunden && einschulSpalte >= 0 ? schueler.valueAt(einschulSpalte) : QVariant();
    normalisierung.Anwenden(schueler);
    if (gefunden && einschulSpalte >= 0 && WertLeer(einschulung) && !WertLeer(schueler.valueAt(einschulSpalte)))
      schueler.setValueAt(einschulSpalte, einschulung);
    if (!schueler.isEditing()) {
      ablehnen(QStringLiteral("Der Name fehlt."));
      continue;
    }
    const quint64 fehlerVorher = daten.errorCount();
    // A pupil read again from the school's list mostly holds what it held: only changed values are
    // written, and a pupil without any change is not written at all.
    if (vorhanden >= 0) {
      geaendert = schueler.assigned();
      for (int i = 0; i < geaendert.size(); ++i)
        if (geaendert[i] && gleichBedeutend(schueler.values()[i], vorher[i], schueler.fieldTypeAt(i))) geaendert[i] = false;
      bool bildGelesen = false;
      for (int b = 0; b < bildSpalten.size(); ++b) {
        const int i = bildSpalten[b];
        if (!geaendert[i]) continue;
        if (!bildGelesen) {
          bilder.setParam(QStringLiteral("ID"), vorhanden);
          bildGelesen = bilder.open() && !bilder.eof();
          if (!bildGelesen) break;
        }
        vorher[i] = bilder.valueAt(b);
        if (!vorher[i].isNull() && vorher[i].toByteArray() == schueler.valueAt(i).toByteArray())
          geaendert[i] = false;
      }
      if (bildGelesen) bilder.close();
    }
    // A pupil the file makes a leaver keeps his class for the half-year he leaves in, as in the
    // leaving window.
    const bool abgang = vorhanden >= 0 && klasseSpalte >= 0 && geaendert[klasseSpalte] &&
                        db::textOf(schueler.valueAt(klasseSpalte)) == QLatin1String("<AB>");
    // Another class or level moves the half-year's row along where that is a correction
    // (SchuelerHalbjahrListeBerichtigen); row and pupil are written together or not at all.
    const bool berichtigt = vorhanden >= 0 && !abgang && klasseSpalte >= 0 && stufeSpalte >= 0 &&
                            (geaendert[klasseSpalte] || geaendert[stufeSpalte]);
    bool ok = !berichtigt || daten.exec(QStringLiteral("SAVEPOINT Schuelerimport"));
    ok = ok && (vorhanden >= 0
                    ? (!abgang || SchuelerHalbjahrAbgangMerken(QStringLiteral("s.ID=:ImportSID"),
                                                               {{QStringLiteral("ImportSID"), vorhanden}})) &&
                          (!berichtigt || SchuelerHalbjahrListeBerichtigen(vorhanden, schueler.valueAt(klasseSpalte),
                                                                           schueler.valueAt(stufeSpalte))) &&
                          schreiben.update(schueler.values(), geaendert, vorhanden)
                    : schreiben.insert(schueler.values(), schueler.assigned()));
    if (berichtigt) {
      if (ok) {
        ok = daten.exec(QStringLiteral("RELEASE Schuelerimport"));
      } else if (daten.inTransaction()) {  // a full disk may have rolled back the whole transaction
        daten.exec(QStringLiteral("ROLLBACK TO Schuelerimport"));
        daten.exec(QStringLiteral("RELEASE Schuelerimport"));
      }
    }
    if (!ok) {
      const QString grund = daten.errorCount() != fehlerVorher ? DatenbankFehlerText(daten)
                                                               : QStringLiteral("Der Schüler ließ sich nicht speichern.");
      // A full disk rolls back the whole transaction: the rows after it would be written one by one.
      if (!daten.inTransaction()) return alleAblehnen(grund);
      ablehnen(grund);
      continue;
    }
    const QVariantList werteGespeichert{schueler.valueAt(nameSpalte), schueler.valueAt(vornameSpalte),
                                        schueler.valueAt(geburtSpalte)};
    suche.Merken(vorhanden >= 0 ? vorhanden : schreiben.lastInsertId(), werteGespeichert,
                 werteGespeichert == gesucht ? schluessel : QString());
    if (vorhanden < 0) fragezeichen.Merken(schreiben.lastInsertId(), name, vorname, geburt);
    if (vorhanden < 0) ++e.Eingefuegt;
    else if (geaendert.contains(true)) ++e.Aktualisiert;
    else ++e.Unveraendert;
    if (vorhanden >= 0) {
      const QString wer = db::textOf(vorher[nameSpalte]) + QStringLiteral(", ") + db::textOf(vorher[vornameSpalte]);
      for (int i = 0; i < geaendert.size(); ++i)
        if (geaendert[i])
          e.Geaendert << QStringLiteral("%1: %2 %3 → %4")
                             .arg(wer, schueler.fieldNameAt(i), WertLeer(vorher[i]) ? QStringLiteral("(leer)") : berichtWert(vorher[i]),
                                  WertLeer(schueler.valueAt(i)) ? QStringLiteral("(leer)") : berichtWert(schueler.valueAt(i)));
      e.Behalten << behaltenZeilen;
    }
    e.Gekuerzt << gekuerztZeilen;
    if (vorhanden < 0 && db::textOf(werte[4]).split(QLatin1Char('\n')).contains(kHinweisGeschlecht))
      e.GeschlechtAngenommen << name + QStringLiteral(", ") + vorname;
    uebernommen << id;
    if (stufeSpalte >= 0)
      if (const int stufe = db::textOf(schueler.valueAt(stufeSpalte)).toInt(); stufe >= 1 && stufe <= 13 && !e.Stufen.contains(stufe))
        e.Stufen << stufe;
  }
  std::sort(e.Stufen.begin(), e.Stufen.end());
  // The staging rows follow the data file: unmarked and flagged as taken over. The staging file is
  // another file on a connection of its own, so its rows are written while the data file commits; they
  // are kept only when that commit holds.
  db::Connection& staging = AStaging.Connection();
  std::future<bool> markiert;
  const bool eigeneTransaktion = !uebernommen.isEmpty() && !staging.inTransaction() && staging.begin();
  if (!uebernommen.isEmpty())
    markiert = std::async(std::launch::async, [&staging, &uebernommen] { return alsUebernommenMarkieren(staging, uebernommen); });
  const bool gesichert = daten.commit();
  const bool markiertOk = markiert.valid() && markiert.get();
  if (!gesichert) {
    const QString grund = DatenbankFehlerText(daten);
    daten.rollback();
    if (eigeneTransaktion) staging.rollback();
    return alleAblehnen(grund);
  }
  if (eigeneTransaktion && !(markiertOk && staging.commit())) {
    if (staging.inTransaction()) staging.rollback();
    return e;
  }
  if (!markiertOk) return e;
  // The rows the window shows take the flags without reading every staged row again.
  QVariantList schluessel;
  for (qint64 id : uebernommen) schluessel << id;
  AStaging.Table().takeValuesByKey(schluessel, {QStringLiteral("M"), QStringLiteral("MImport")}, {false, true});
  return e;
}

QString SchuelerImportErgebnisText(const TSchuelerImportErgebnis& AErgebnis) {
  QString text = QStringLiteral("Schüler eingefügt: %1\nSchüler aktualisiert: %2")
                     .arg(AErgebnis.Eingefuegt)
                     .arg(AErgebnis.Aktualisiert);
  if (AErgebnis.Unveraendert > 0) text += QStringLiteral("\nSchüler unverändert: %1").arg(AErgebnis.Unveraendert);
  if (!AErgebnis.Abgelehnt.isEmpty()) {
    text += QStringLiteral("\nNicht übernommen: %1\n").arg(AErgebnis.Abgelehnt.size());
    if (!AErgebnis.Grund.isEmpty()) return text + QStringLiteral("\n") + AErgebnis.Grund;
    for (int i = 0; i < AErgebnis.Abgelehnt.size() && i < kGruendeMax; ++i)
      text += QStringLiteral("\n%1: %2").arg(AErgebnis.Abgelehnt[i].Quelle, AErgebnis.Abgelehnt[i].Grund);
    if (AErgebnis.Abgelehnt.size() > kGruendeMax)
      text += QStringLiteral("\n… und %1 weitere").arg(AErgebnis.Abgelehnt.size() - kGruendeMax);
  }
  if (!AErgebnis.BeimLesenAbgelehnt.isEmpty()) {
    text += QStringLiteral("\n\nBeim Einlesen nicht übernommen: %1\n").arg(AErgebnis.BeimLesenAbgelehnt.size());
    for (int i = 0; i < AErgebnis.BeimLesenAbgelehnt.size() && i < kGruendeMax; ++i)
      text += QStringLiteral("\n%1: %2").arg(AErgebnis.BeimLesenAbgelehnt[i].Quelle, AErgebnis.BeimLesenAbgelehnt[i].Grund);
    if (AErgebnis.BeimLesenAbgelehnt.size() > kGruendeMax)
      text += QStringLiteral("\n… und %1 weitere").arg(AErgebnis.BeimLesenAbgelehnt.size() - kGruendeMax);
  }
  if (!AErgebnis.Gekuerzt.isEmpty())
    text += QStringLiteral("\n\nZu lange Texte gekürzt: %1 (der Bericht nennt jeden)").arg(AErgebnis.Gekuerzt.size());
  // Every one of them: a gender nobody gave is to be checked pupil by pupil.
  if (!AErgebnis.GeschlechtAngenommen.isEmpty())
    text += QStringLiteral("\n\nOhne Angabe zum Geschlecht, als \"männlich\" gespeichert (%1): %2")
                .arg(AErgebnis.GeschlechtAngenommen.size())
                .arg(AErgebnis.GeschlechtAngenommen.join(QStringLiteral("; ")));
  return text;
}

QString SchuelerImportBerichtText(const TSchuelerImportErgebnis& AErgebnis) {
  if (AErgebnis.Geaendert.isEmpty() && AErgebnis.Behalten.isEmpty() && AErgebnis.Abgelehnt.isEmpty() &&
      AErgebnis.Gekuerzt.isEmpty() && AErgebnis.BeimLesenAbgelehnt.isEmpty())
    return {};
  QString text = QStringLiteral("Schüler eingefügt: %1\nSchüler aktualisiert: %2\nSchüler unverändert: %3\n")
                     .arg(AErgebnis.Eingefuegt)
                     .arg(AErgebnis.Aktualisiert)
                     .arg(AErgebnis.Unveraendert);
  const auto abschnitt = [&text](const QString& ATitel, const QStringList& AZeilen) {
    if (AZeilen.isEmpty()) return;
    text += QStringLiteral("\n%1 (%2):\n").arg(ATitel).arg(AZeilen.size()) + AZeilen.join(QLatin1Char('\n')) + QLatin1Char('\n');
  };
  abschnitt(QStringLiteral("Geändert"), AErgebnis.Geaendert);
  abschnitt(QStringLiteral("Gespeicherte Werte behalten"), AErgebnis.Behalten);
  QStringList abgelehnt;
  for (const TSchuelerImportAblehnung& a : AErgebnis.Abgelehnt) abgelehnt << a.Quelle + QStringLiteral(": ") + a.Grund;
  abschnitt(QStringLiteral("Gekürzt"), AErgebnis.Gekuerzt);
  abschnitt(QStringLiteral("Nicht übernommen"), abgelehnt);
  QStringList beimLesen;
  for (const TSchuelerImportAblehnung& a : AErgebnis.BeimLesenAbgelehnt) beimLesen << a.Quelle + QStringLiteral(": ") + a.Grund;
  abschnitt(QStringLiteral("Beim Einlesen nicht übernommen"), beimLesen);
  abschnitt(QStringLiteral("Ohne Angabe zum Geschlecht, als \"männlich\" gespeichert"), AErgebnis.GeschlechtAngenommen);
  return text;
}
