#include "school/KLSchuldatenStore.h"

#include <utility>

#include "core/Data.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "core/fDBNew.h"
#include "platform/db/Dataset.h"
#include "platform/sys/Clock.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchulformen.h"
#include "school/klSchule.h"

TKLSchuldatenStore* klSchuldatenStore = nullptr;

namespace {
QDate s_zeugnisausgabeHJ1;  // the new-file wizard's date, for the file it creates
}  // namespace

TKLSchuldatenStore::TKLSchuldatenStore() : TKLStore(OrderSchuldaten, QStringLiteral("Die Schuldaten")) {
  SchuelerTabelle.SetDefaults = [](db::Dataset& ADataSet) { SchuelerSetDefaults(ADataSet); };
  SchuelerTabelle.Exists = [](const QString& AName, const QString& AVorname, const QDate& AGeburtsdatum) {
    return SchuelerExists(AName, AVorname, AGeburtsdatum);
  };
  SchuelerTabelle.Normalize = [](db::Dataset& ADataSet) {
    // Only a save that touches class or level (typed, or set by the leaving date) can make a leaver
    // return: other saves (an address, an import's rows) ask nothing more.
    if (ADataSet.state() == db::Dataset::State::Edit && ADataSet.hasField(QStringLiteral("ID")) &&
        (ADataSet.isModified(QStringLiteral("Klasse")) || ADataSet.isModified(QStringLiteral("Stufe"))))
      SchuelerRueckkehr(ADataSet);
    SchuelerNormalize(ADataSet);
  };
  // The half-year's class changes only with the pupil's: a save that fails leaves both as they were.
  SchuelerTabelle.Mitschreiben = [](db::Dataset& ADataSet) { return SchuelerHalbjahrMitschreiben(ADataSet); };
  SchuelerTabelle.Delete = [](int AID) { return SchuelerDelete(AID); };
  DBNewBundeslandName = [](const QString& ACode) { return BundeslandName(ACode); };
  DBNewMusterschuelerAnzahl = [] { return MusterschuelerAnzahl(MusterschuelerDatei()); };
  DBNewSchulformen = [] { return SchulformCodes(); };
  DBNewSchulformStufen = [](const QString& ASchulform, const QString& ALand, int& AVon, int& ABis) {
    return SchulformStufen(ASchulform, ALand, AVon, ABis);
  };
  DBNewZeugnisausgabeVorschlag = [](const QString& ALand) {
    return TextToDate(GetStandardZeugnisausgabe(ALand, SchuljahrText(QStringLiteral("/"), sys::today()), 1));
  };
  DBNewZeugnisausgabeGewaehlt = [](const QDate& ADatum) { s_zeugnisausgabeHJ1 = ADatum; };
}

TKLSchuldatenStore::~TKLSchuldatenStore() {
  SchuelerTabelle = {};
  DBNewBundeslandName = nullptr;
  DBNewMusterschuelerAnzahl = nullptr;
  DBNewSchulformen = nullptr;
  DBNewSchulformStufen = nullptr;
  DBNewZeugnisausgabeVorschlag = nullptr;
  DBNewZeugnisausgabeGewaehlt = nullptr;
}

bool TKLSchuldatenStore::Setup() {
  SchuelerDBInit();
  if (!SchuldatenLoadDB()) return false;
  SetZeugnisDefaults();
  return true;
}

bool TKLSchuldatenStore::NewFile(const TKLDateiNeu& ADateiNeu) {
  if (!klSchule) return false;
  klSchule->bundesland = ADateiNeu.Bundesland;
  klSchule->schulname1 = ADateiNeu.Name;
  klSchule->plz = ADateiNeu.PLZ;
  klSchule->ort = ADateiNeu.Ort;
  // The school form and its year levels as the wizard was told (a primary school ends with level 4).
  const TDBNewSchulform gewaehlt = std::exchange(DBNewSchulform, {});
  if (!gewaehlt.Schulform.isEmpty()) klSchule->schulformen = gewaehlt.Schulform;
  SchulformStufen(klSchule->schulformen, klSchule->bundesland, klSchule->StufeVon, klSchule->StufeBis);
  if (gewaehlt.StufeVon > 0 && gewaehlt.StufeBis >= gewaehlt.StufeVon) {
    klSchule->StufeVon = gewaehlt.StufeVon;
    klSchule->StufeBis = gewaehlt.StufeBis;
  }
  // The first half-year's issue date as the wizard showed it (or as the user set it there).
  if (const QDate ausgabe = std::exchange(s_zeugnisausgabeHJ1, QDate()); ausgabe.isValid()) {
    klSchule->DatZeugnisAusgabeHJ1 = ausgabe;
    if (klSchule->Halbjahr == 1) klSchule->DatZeugnisausgabe = ausgabe;
  }
  if (!SchuldatenSaveDB() || !ZeugnisausgabeSpeichern(klSchule->Schuljahr, 1, klSchule->DatZeugnisAusgabeHJ1)) return false;
  // The report-card context was filled before the wizard's place was known.
  SetZeugnisDefaults();
  // The sample pupils beside the program, else the built-in ones; the reader shows its own failures.
  if (ADateiNeu.Musterdaten) SchuelerImportXML(MusterschuelerDatei());
  return true;
}

QString TKLSchuldatenStore::SetupFailure() const { return QStringLiteral("Die Schuldaten konnten nicht gelesen werden."); }

QString TKLSchuldatenStore::NewFileFailure() const {
  return QStringLiteral("Die Schuldaten der neuen Datei konnten nicht gespeichert werden.");
}

void SetZeugnisDefaults() {
  if (!klSchule || !klZeugnis) return;
  const TZeugnisDefaults d = ZeugnisDefaults(klSchule->Schuljahr, klSchule->Halbjahr, klSchule->ort,
                                             klSchule->DatZeugniskonferenz, klSchule->Unterrichtsbeginn,
                                             klSchule->Elternsprechtag, klSchule->DatZeugnisausgabe);
  KLStores::schoolYearSet(d.ASJ, d.AHJ);
  klZeugnis->UnterschriftKL = d.UnterschriftKL;
  klZeugnis->UnterschriftSL = d.UnterschriftSL;
  klZeugnis->Schuljahr = d.Schuljahr;
  klZeugnis->Halbjahr = d.Halbjahr;
  klZeugnis->Ausstellungsort = d.Ausstellungsort;
  klZeugnis->Konferenzdatum = d.Konferenzdatum;
  klZeugnis->Unterrichtsbeginn = d.Unterrichtsbeginn;
  klZeugnis->Elternsprechtag = d.Elternsprechtag;
  klZeugnis->Ausstellungsdatum = d.Ausstellungsdatum;
}
