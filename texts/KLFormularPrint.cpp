/*
 * Builds the print query `dmData->QYPrint` for the grade lists, the subject list, the document
 * list and the report cards, and hands it to a preview with a template. Each print routine first
 * sets the global `Auswahl…` values that the templates read. It then replaces the query text
 * through `SqlSetzen`, binds any parameters after that, and finishes with `ListeZeigen` or
 * `FormularDrucken`, which open, show and close the query. `PrintZeugnis` also rewrites the shared
 * report-card context in `klZeugnis`/`klSchule` for one half-year and restores it when it returns.
 * Because every routine shares one query object, no print may run inside another.
 */
#include "texts/KLFormularPrint.h"

#include <QComboBox>
#include <QFileInfo>
#include <QRadioButton>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/db/SqlText.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "school/klSchuleZeugnis.h"
#include "texts/KLFormular.h"
#include "texts/fDokumentenlistePrint.h"
#include "texts/fKLPreviewFR.h"
#include "texts/fPreviewWPT.h"

namespace {

// Shown instead of a preview when a grade list's query opens but returns no rows.
const QString kNotensammlungLeer = QStringLiteral(
    "Für das ausgewählte Halbjahr sind noch keine passenden Einträge in der Notensammlung vorhanden. "
    "Tragen Sie zunächst Zensuren oder Textbeurteilungen ein.");
const QString kKeineDaten = QStringLiteral("Keine passenden Daten vorhanden.");
// Cross join of grade rows and pupils; each caller adds the `notensammlung.SID = schueler.ID`
// condition that pairs them.
const QString kNotenSelect = QStringLiteral("SELECT notensammlung.*, schueler.* FROM notensammlung, schueler");

// The grid's condition as further lines of a WHERE part: the selected pupils.
QString Filterzeilen() {
  // An empty filter adds nothing, so the WHERE part stays as the caller built it. A filter
  // `Klasse='5a'` adds a new line with `AND (`, the filter on the next line, and `)` on its own
  // line.
  const QString filter = dmData->tbSchueler.filterSql();
  return filter.isEmpty() ? QString() : QStringLiteral("\r\nAND (") + filter + QStringLiteral("\r\n)");
}

// Stores the selection in the globals that the report variables of group `Auswahl` return.
// `AuswahlSchuljahr` is the text form of start year SJ.
void AuswahlSetzen(int SJ, int HJ, const QString& AKlasse) {
  AuswahlSchuljahr = JahrToSchuljahr(SJ);
  AuswahlSJ = SJ;
  AuswahlHJ = HJ;
  AuswahlKlasse = AKlasse;
}

// Gives the school-year text of SJ followed by " 1. Halbjahr" or " 2. Halbjahr", for the list
// titles.
QString HalbjahrText(int SJ, int HJ) { return JahrToSchuljahr(SJ) + QStringLiteral(" %1. Halbjahr").arg(HJ); }

// Opens the print query and shows template AFormular over it, or AKeineDaten when it has no rows. A
// query that fails to open ends the print silently. The query is closed afterwards.
void ListeZeigen(const QString& AFormular, const QString& AKeineDaten) {
  db::Query& q = dmData->QYPrint;
  const bool offen = q.open();
  // The wait info and busy cursor end before the preview or message appears, whether or not the
  // query opened.
  klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  if (offen && !q.eof()) {
    TfrmPreviewFR frm;
    // The preview is modal on the stack, so the query is closed only after the user leaves the
    // preview.
    frm.executeFileRes(QString(), QString(), q, AFormular);
  } else if (offen) {
    ui::showMessage(AKeineDaten);
  }
  // Closing here leaves `QYPrint` closed for the next print, also when the open failed.
  q.close();
}

void SqlSetzen(const QString& ASql) {
  // The shared query is closed and its parameters are cleared before new text is set. This keeps
  // parameters of an earlier print, such as `:FachKZ`, from staying bound. Callers must therefore
  // bind their parameters only after this call.
  dmData->QYPrint.close();
  dmData->QYPrint.clearParams();
  dmData->QYPrint.setSql(ASql);
}

}  // namespace

void PrintNotensammlungGesamtliste(int SJ, int HJ, const QString& AKlasse, const QString& ADatenfeld,
                                   const QString& AFormular) {
  // Takes no SJ/HJ condition, so the grade rows of every year appear, ordered by year and
  // half-year. The title carries the name of the open data file.
  AuswahlSetzen(SJ, HJ, AKlasse);
  AuswahlDatenfeld = ADatenfeld;
  AuswahlTitel = QStringLiteral("Notensammlung - Zeugnis  (") + QFileInfo(klProg->AFileName).fileName() +
                 QLatin1Char(')');
  SqlSetzen(kNotenSelect + QStringLiteral("\r\nWHERE (notensammlung.SID =schueler.ID)") + Filterzeilen() +
            QStringLiteral("\r\nORDER BY SJ,HJ,Name,Vorname,SID,FachKZ"));
  ListeZeigen(AFormular, kNotensammlungLeer);
}

void PrintNotensammlungFaecher(int SJ, int HJ, const QString& AKlasse, const QString& ADatenfeld,
                               const QString& AFormular) {
  // SJ and HJ are written into the SQL as numbers. Inside each group and subject, pupils follow
  // the grid's order, or name and first name when the grid gives none.
  AuswahlSetzen(SJ, HJ, AKlasse);
  AuswahlDatenfeld = ADatenfeld;
  AuswahlTitel = QStringLiteral("Notensammlung - Zeugnis  ") + HalbjahrText(SJ, HJ);
  const QString grid = SchuelerGridReihenfolge();
  SqlSetzen(kNotenSelect +
            QStringLiteral("\r\nWHERE (notensammlung.SJ=%1) AND (notensammlung.HJ=%2)").arg(SJ).arg(HJ) +
            QStringLiteral("\r\nAND (notensammlung.SID =schueler.ID)") + Filterzeilen() +
            QStringLiteral("\r\nORDER BY notensammlung.SJ, notensammlung.HJ, notensammlung.Gruppe, "
                           "notensammlung.FachKZ, ") +
            (grid.isEmpty() ? QStringLiteral("schueler.Name, schueler.Vorname") : grid));
  ListeZeigen(AFormular, kNotensammlungLeer);
}

void PrintNotensammlungEinzelfach(int SJ, int HJ, const QString& AKlasse, const QString& AFachKZ,
                                  const QString& AFormular) {
  AuswahlSetzen(SJ, HJ, AKlasse);
  // Overrides the school-year text that `AuswahlSetzen` derived from SJ with the school's current
  // one.
  AuswahlSchuljahr = klSchule->Schuljahr;
  AuswahlDatenfeld = AFachKZ;
  AuswahlTitel = QStringLiteral("Notensammlung - Zeugnis ") + HalbjahrText(SJ, HJ);
  const QString grid = SchuelerGridReihenfolge();
  // Binds year, half-year and subject key as parameters after `SqlSetzen`. It adds ORDER BY only
  // when the grid has an order.
  SqlSetzen(kNotenSelect + QStringLiteral("\r\nWHERE (notensammlung.SJ=:SJ) AND (notensammlung.HJ=:HJ)") +
            QStringLiteral("\r\nAND (notensammlung.SID =schueler.ID)") +
            QStringLiteral("\r\nAND (notensammlung.FachKZ = :FachKZ)") + Filterzeilen() +
            (grid.isEmpty() ? QString() : QStringLiteral("\r\nORDER BY ") + grid));
  dmData->QYPrint.setParam(QStringLiteral("SJ"), SJ);
  dmData->QYPrint.setParam(QStringLiteral("HJ"), HJ);
  dmData->QYPrint.setParam(QStringLiteral("FachKZ"), AFachKZ);
  ListeZeigen(AFormular, QStringLiteral("Für das Fach \"") + AFachKZ +
                             QStringLiteral("\" sind noch keine passenden Einträge in der Notensammlung "
                                            "vorhanden. Tragen Sie zunächst Zensuren oder Textbeurteilungen ein."));
}

// The busy cursor is switched off again in `ListeZeigen`.
void PrintNotensammlungSchueler(int SJ, int HJ, int ASID, const QString& AKlasse, const QString& AFormular) {
  ui::prompter().setBusyCursor(true);
  AuswahlSetzen(SJ, HJ, AKlasse);
  // Only the template `FR3_NotenblattSchueler` gets the title "Notenblatt". Every other template
  // is titled "Notensammlung".
  AuswahlTitel = (AFormular == QLatin1String("FR3_NotenblattSchueler") ? QStringLiteral("Notenblatt - Zeugnis ")
                                                                         : QStringLiteral("Notensammlung - Zeugnis ")) +
                 HalbjahrText(SJ, HJ);
  const QString grid = SchuelerGridReihenfolge();
  // With ASID negative the grid's filter chooses the pupils, otherwise only pupil ASID. Rows are
  // sorted by the grid's order, or by `Schueler.ID`, then by group, block and subject.
  SqlSetzen(QStringLiteral("SELECT notensammlung.*, schueler.* FROM schueler") +
            QStringLiteral("\r\nLEFT JOIN notensammlung ON schueler.ID=notensammlung.SID") +
            QStringLiteral("\r\nWHERE (notensammlung.SJ=%1) AND (notensammlung.HJ=%2)").arg(SJ).arg(HJ) +
            (ASID < 0 ? Filterzeilen() : QStringLiteral("\r\nAND notensammlung.SID =%1").arg(ASID)) +
            QStringLiteral("\r\nORDER BY ") + (grid.isEmpty() ? QStringLiteral("Schueler.ID") : grid) +
            QStringLiteral(", notensammlung.Gruppe, notensammlung.Block, notensammlung.FachKZ"));
  ListeZeigen(AFormular, QStringLiteral("Für die ausgewählten Schüler sind noch keine Einträge in der "
                                        "Notensammlung vorhanden. Tragen Sie zunächst Zensuren oder "
                                        "Textbeurteilungen ein."));
}

void PrintFaecherliste() {
  AuswahlTitel = QStringLiteral("Fächer / Datenfelder");
  // `Gruppe` and `Pos` are quoted as identifiers.
  SqlSetzen(QStringLiteral("SELECT * FROM Faecher ORDER BY \"Gruppe\", \"Pos\""));
  ListeZeigen(QStringLiteral("FR3_Faecherliste"), QStringLiteral("Keine Fächer vorhanden."));
}

void PrintDokumentenliste(int ASID) {
  QString kategorie, ersteller, typ;
  {
    TfrmDokumentenlistePrint frm;
    if (!frm.execute()) return;
    kategorie = frm.eKategorie->currentText();
    ersteller = frm.eErsteller->currentText();
    typ = frm.eTyp->currentText();
    // The option for all pupils drops the single pupil, so the grid's filter applies instead.
    if (frm.rbAlle->isChecked()) ASID = -1;
  }
  const QString alle = QStringLiteral("<Alle>");
  AuswahlTitel.clear();
  // Only a single pupil who loads gets the title of name, first name and birth date. Otherwise the
  // title stays empty.
  if (ASID >= 0 && SchuelerLoad(ASID))
    AuswahlTitel = klSchueler->Name + QStringLiteral(", ") + klSchueler->Vorname + QStringLiteral(", geb. ") +
                   klSchueler->Geburtsdatum.toString(QStringLiteral("dd.MM.yyyy"));
  QString sql = QStringLiteral(
      "SELECT Dokumente.*\r\n"
      ", Schueler.ID AS SID, Schueler.SNR, Schueler.Name AS SName, Schueler.Vorname AS SVorname, "
      "Schueler.Klasse AS SKlasse, Schueler.Stufe AS SStufe, Schueler.Schulform AS SSchulform\r\n"
      "FROM Dokumente, Schueler\r\nWHERE Schueler.ID=Dokumente.PID");
  // `<Alle>` in a filter box adds no condition. Each parameter is bound later only when its
  // placeholder was added here.
  if (kategorie != alle) sql += QStringLiteral("\r\nAND Dokumente.Kategorie=:Kategorie");
  if (ersteller != alle) sql += QStringLiteral("\r\nAND Dokumente.Ersteller=:Ersteller");
  if (typ != alle) sql += QStringLiteral("\r\nAND Dokumente.Typ=:Typ");
  sql += ASID < 0 ? Filterzeilen() : QStringLiteral("\r\nAND Dokumente.PID=%1").arg(ASID);
  SqlSetzen(sql + QStringLiteral("\r\nORDER BY Dokumente.DatumE, Schueler.Name, Schueler.Vorname DESC"));
  // The parameters are bound after `SqlSetzen`, because that call clears them.
  if (kategorie != alle) dmData->QYPrint.setParam(QStringLiteral("Kategorie"), kategorie);
  if (ersteller != alle) dmData->QYPrint.setParam(QStringLiteral("Ersteller"), ersteller);
  if (typ != alle) dmData->QYPrint.setParam(QStringLiteral("Typ"), typ);
  ListeZeigen(QStringLiteral("FR3_Dokumentenliste_Schueler"), kKeineDaten);
}

namespace {

// Whether a printed pupil has no class kept for the half-year (files of earlier versions keep none).
bool HalbjahrKlasseFehlt(const QString& ASchuelerSql, int SJ, int HJ) {
  // Counts how many of the printed pupils have no `SchuelerHalbjahre` row for SJ/HJ. A query that
  // fails to open, or yields no row, also counts as missing, so the hint is shown then too.
  const db::ErrorsToCaller still(dmData->DBConnection);
  db::Query q(&dmData->DBConnection,
              QStringLiteral("SELECT COUNT(*) FROM (") + ASchuelerSql +
                  QStringLiteral(") p\r\nWHERE NOT EXISTS (SELECT 1 FROM SchuelerHalbjahre h "
                                 "WHERE h.SID=p.SID AND h.SJ=:SJ AND h.HJ=:HJ)"));
  q.setParam(QStringLiteral("SJ"), SJ);
  q.setParam(QStringLiteral("HJ"), HJ);
  return !q.open() || q.eof() || q.valueAt(0).toLongLong() > 0;
}

}  // namespace

// Prints report cards for one pupil, or for the grid's pupils when ASID is negative. It warns
// first when the class or issue date of an earlier half-year is not stored.
void PrintZeugnis(int SJ, int HJ, int ASID, int AFormularID) {
  // Without a pupil: the pupils the main window's grid shows, in its order.
  const QString schuelerSql =
      ASID >= 0 ? QStringLiteral("SELECT schueler.*, schueler.ID AS SID FROM Schueler\r\nWHERE Schueler.ID=%1").arg(ASID)
                : SchuelerAuswahlSQL();
  const QString schuljahr = JahrToSchuljahr(SJ);
  // The half-year the school data stand in prints the issue date of the report-card settings.
  const bool anderesHalbjahr = klSchule ? schuljahr != klSchule->Schuljahr || HJ != klSchule->Halbjahr
                                        : schuljahr != klZeugnis->Schuljahr || HJ != klZeugnis->Halbjahr;
  QStringList hinweise;
  // The class and level kept for the half-year go on its cards; where none are kept, today's.
  const int aktuell = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) : 0;
  if (aktuell > 0 && SJ != aktuell && HalbjahrKlasseFehlt(schuelerSql, SJ, HJ))
    hinweise << QStringLiteral("Sie drucken Zeugnisse des Schuljahres %1: Klasse und Jahrgangsstufe kommen aus den "
                               "heutigen Schülerdaten (Schuljahr %2), die damaligen sind nicht gespeichert.")
                    .arg(schuljahr, JahrToSchuljahr(aktuell));
  AuswahlSchuljahr = schuljahr;
  AuswahlSJ = SJ;
  AuswahlHJ = HJ;
  // The report-card context is this print's only while it runs.
  struct Zurueck {
    // The members capture the context when `zurueck` is constructed. Its destructor writes them
    // back on every return, including the early one for the general report card.
    QString Schuljahr = klZeugnis->Schuljahr;
    int Halbjahr = klZeugnis->Halbjahr;
    QDate Ausstellungsdatum = klZeugnis->Ausstellungsdatum;
    QDate Zeugnisausgabe = klSchule ? klSchule->DatZeugnisausgabe : QDate();
    ~Zurueck() {
      klZeugnis->Schuljahr = Schuljahr;
      klZeugnis->Halbjahr = Halbjahr;
      klZeugnis->Ausstellungsdatum = Ausstellungsdatum;
      if (klSchule) klSchule->DatZeugnisausgabe = Zeugnisausgabe;
    }
  } zurueck;
  klZeugnis->Schuljahr = schuljahr;
  klZeugnis->Halbjahr = HJ;
  // A card of another half-year carries the issue date stored for it, or none: never this one's.
  if (anderesHalbjahr) {
    // An invalid date from `GespeicherteZeugnisausgabe` is copied as well, so the card then prints
    // without any date.
    const QDate ausgabe = GespeicherteZeugnisausgabe(schuljahr, HJ);
    klZeugnis->Ausstellungsdatum = ausgabe;
    if (klSchule) klSchule->DatZeugnisausgabe = ausgabe;
    if (!ausgabe.isValid())
      hinweise << QStringLiteral("Für das %1. Halbjahr %2 ist kein Ausgabedatum gespeichert: Die Zeugnisse werden "
                                 "ohne Ausgabedatum gedruckt.")
                      .arg(HJ)
                      .arg(schuljahr);
  }
  // All hints appear together in one message before the preview, separated by blank lines.
  if (!hinweise.isEmpty()) ui::showMessage(hinweise.join(QStringLiteral("\n\n")));
  // `halbjahr` lives until the function returns, covering both print paths below.
  const TZeugnisHalbjahr halbjahr(SJ, HJ);
  if (AFormularID < 0) {
    // A negative form ID prints the grade rows through the built-in general report-card template
    // instead of a stored form.
    PrintNotensammlungSchueler(SJ, HJ, ASID, QString(), QStringLiteral("FR3_AllgemeinesZeugnis"));
    return;
  }
  // ALeerDrucken is false, so a selection without pupils ends after the message.
  FormularDrucken(QStringLiteral("Zeugnis"), AFormularID, schuelerSql, kKeineDaten, false);
}

void FormularDrucken(const QString& ATitel, int AFormularID, const QString& ASql, const QString& AKeineDaten,
                     bool ALeerDrucken) {
  SqlSetzen(ASql);
  db::Query& q = dmData->QYPrint;
  // A failed open returns before the close below. The query was already closed by `SqlSetzen`.
  if (!q.open()) return;
  const bool leer = q.eof();
  if (leer) ui::showMessage(AKeineDaten);
  if (!leer || ALeerDrucken) {
    // Loads the form's data into `klFormularsammlung->AFormular`; its type chooses the preview.
    klFormularsammlung->GetAFormularDatenFromID(AFormularID);
    const QString typ = klFormularsammlung->AFormular.Typ;
    if (typ == QLatin1String("FR3")) {
      TfrmPreviewFR frm;
      frm.executeDB(ATitel, AFormularID, q);
    } else if (typ == QLatin1String("VXZ") || typ == QLatin1String("STV")) {
      // The word-processor preview pages through a dataset of its own over the same rows.
      db::Dataset rows(&dmData->DBConnection);
      // Uses the same SQL, but only `ASql` is used; the parameters of `QYPrint` are not passed on.
      // If this dataset fails to open, no preview is shown.
      rows.setSelectSql(ASql);
      if (rows.open()) {
        TfrmPreviewWPT frm;
        frm.execute(AFormularID, &rows);
      }
    } else {
      ShowUngueltigerFormulartyp(QStringLiteral("Der Druck"), typ);
    }
  }
  // Reached after every branch once the query has opened, including the empty case without a
  // preview.
  q.close();
}
