/*
 * Deletes pupils, grade-collection entries or all data, from a three-page tab window. Execute
 * checks the admin password and read-only state, picks the page, takes the school year and
 * half-year from klSchule, and fills the current pupil, the selection counts and the subject list
 * before it shows the window. Every delete button first asks through SchuelerSammelFrage and then
 * calls a deletion helper with a log text. After the helper succeeds, the handler refreshes
 * whatever its deletion changed and plays a signal sound. The all-data button works only once the
 * exact confirmation sentence has been typed.
 */
#include "school/fDatenLoeschen.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/KLDatenLoeschen.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

namespace {

// What goes with the pupils, as a paragraph of the question.
QString umfang(const QList<int>& AIDs) {
  // An empty scope text gives an empty string, so the question has no blank paragraph. Otherwise
  // the text is HTML-escaped, made bold and followed by two line breaks, ahead of the backup
  // warning.
  const QString text = SchuelerLoeschUmfang(AIDs);
  return text.isEmpty() ? QString() : QStringLiteral("<b>") + text.toHtmlEscaped() + QStringLiteral("</b><br><br>");
}

const QString kSicherung = QStringLiteral("<b>Dieser Vorgang kann nicht rückgängig gemacht werden. Erstellen Sie vorher "
                                          "eine aktuelle Datensicherung. (Schuldaten, Seite \"Datei\", \"Sichern\")</b>");
const QString kSicherungKurz = QStringLiteral(
    "<b>Dieser Vorgang kann nicht rückgängig gemacht werden. Erstellen Sie vorher eine aktuelle Datensicherung.</b>");
const QString kAuswahlHinweis = QStringLiteral("Die Schüler können über das Auswahlfeld im Hauptfenster ausgewählt werden.");
// The sentence must match exactly, capitals and umlaut included. It is compared when the field
// changes and again on the click.
const QString kSatz = QStringLiteral("ICH WILL ALLES LÖSCHEN");

// Every delete button has the same caption. Its Alt letter is added later by giveAltLetters.
QPushButton* Loeschknopf(const char* AName, QWidget* AParent) {
  return ui::newButton(QStringLiteral(" Löschen"), QString::fromLatin1(AName), AParent);
}

// A row of a page: the text, then its button.
QLabel* Zeile(QGridLayout* AGrid, const QString& AText, QPushButton* AButton) {
  // Each call adds its label and button at the layout's current row count, so the rows appear in
  // call order below the earlier ones.
  auto* label = new QLabel(AText, AGrid->parentWidget());
  const int row = AGrid->rowCount();
  AGrid->addWidget(label, row, 0);
  AGrid->addWidget(AButton, row, 1);
  return label;
}

QLabel* Ueberschrift(const QString& AText, QWidget* AParent) {
  // The title at the top of the window also gets its text by setText after newBoldLabel. Here the
  // first argument stays empty.
  auto* label = ui::newBoldLabel(QString(), AParent, 1.2);
  label->setText(AText);
  return label;
}

}  // namespace

TfrmDatenLoeschen::TfrmDatenLoeschen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDatenLoeschen"));
  setMinimumWidth(560);
  auto* titel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  titel->setText(QStringLiteral("Daten löschen"));
  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));

  // Page "Schüler".
  auto* schueler = new QWidget(pgc);
  schueler->setObjectName(QStringLiteral("tsSchueler"));
  auto* sLayout = new QVBoxLayout(schueler);
  sLayout->addWidget(Ueberschrift(QStringLiteral("Schüler löschen"), schueler));
  sLayout->addWidget(new QLabel(
      QStringLiteral("Schüler löschen. Alle zum Schüler gehörenden Daten werden ebenfalls gelöscht."), schueler));
  auto* sGrid = new QGridLayout;
  sLayout->addLayout(sGrid);
  sLayout->addStretch();
  btDELSchuelerAktuell = Loeschknopf("btDELSchuelerAktuell", schueler);
  btDELSchuelerAbgang = Loeschknopf("btDELSchuelerAbgang", schueler);
  btDelSchuelerKlasse = Loeschknopf("btDelSchuelerKlasse", schueler);
  btDeleteDokumente = Loeschknopf("btDeleteDokumente", schueler);
  auto* btFehlzeiten = Loeschknopf("btDeleteFehlzeiten", schueler);
  auto* btFaecherzuordnungen = Loeschknopf("btDeleteFaecherzuordnungen", schueler);
  btFehlzeiten->setEnabled(false);
  btFaecherzuordnungen->setEnabled(false);
  btDeleteNV = Loeschknopf("btDeleteNV", schueler);
  // A "Löschen" on each line: each gets a letter of its own beside "Datensicherung" and "Schließen".
  QString vergeben = QStringLiteral("di");
  ui::giveAltLetters({btDELSchuelerAktuell, btDELSchuelerAbgang, btDelSchuelerKlasse, btDeleteDokumente, btFehlzeiten,
                      btFaecherzuordnungen, btDeleteNV},
                     vergeben);
  Zeile(sGrid, QStringLiteral("Aktueller Schüler"), btDELSchuelerAktuell);
  lbSchuelerAktuell = new QLabel(schueler);
  lbSchuelerAktuell->setObjectName(QStringLiteral("lbSchuelerAktuell"));
  // The current pupil's name goes on a row of its own under "Aktueller Schüler", with no button
  // beside it.
  sGrid->addWidget(lbSchuelerAktuell, sGrid->rowCount(), 0);
  Zeile(sGrid, QStringLiteral("Alle abgegangenen Schüler  (Klasse = <AB>)"), btDELSchuelerAbgang);
  // This label starts empty. FillCounts later writes the text with the number of selected pupils.
  lbSchuelerAuswahl = Zeile(sGrid, QString(), btDelSchuelerKlasse);
  lbSchuelerAuswahl->setObjectName(QStringLiteral("lbSchuelerAuswahl"));
  sGrid->addWidget(new QLabel(QStringLiteral(" - Schülerauswahl im Hauptfenster -"), schueler), sGrid->rowCount(), 0);
  Zeile(sGrid, QStringLiteral("Dokumente und Notizen löschen"), btDeleteDokumente);
  Zeile(sGrid, QStringLiteral("Fehlzeiten löschen"), btFehlzeiten);
  Zeile(sGrid, QStringLiteral("Fächerzuordnungen löschen"), btFaecherzuordnungen);
  Zeile(sGrid, QStringLiteral("Nicht-Versetzt-Markierungen (NV) löschen"), btDeleteNV);
  sGrid->setColumnStretch(0, 1);
  pgc->addTab(schueler, QStringLiteral("Schüler"));

  // Page "Notensammlung".
  auto* noten = new QWidget(pgc);
  noten->setObjectName(QStringLiteral("tsNotensammlung"));
  auto* nLayout = new QVBoxLayout(noten);
  nLayout->addWidget(Ueberschrift(QStringLiteral("Notensammlung löschen"), noten));
  nLayout->addWidget(
      new QLabel(QStringLiteral("Einträge der Notensammlung löschen. Die Schülerstammdaten bleiben erhalten."), noten));
  // The group's title, holding the school year and half-year, is set in Execute from klSchule.
  gbSchuljahr = new QGroupBox(noten);
  gbSchuljahr->setObjectName(QStringLiteral("gbSchuljahr"));
  auto* hjGrid = new QGridLayout(gbSchuljahr);
  btDeleteNotenSchuelerAktuell = Loeschknopf("btDeleteNotenSchuelerAktuell", gbSchuljahr);
  btDelNotenSchuelerAuswahl = Loeschknopf("btDelNotenSchuelerAuswahl", gbSchuljahr);
  btDelNotensammlung = Loeschknopf("btDelNotensammlung", gbSchuljahr);
  btDelNotensammlung->setToolTip(QStringLiteral("Ausgewählte Daten aus der Datenbank löschen."));
  Zeile(hjGrid, QStringLiteral("Notensammlung aktueller Schüler"), btDeleteNotenSchuelerAktuell);
  lbNotenSchuelerAktuell = new QLabel(gbSchuljahr);
  lbNotenSchuelerAktuell->setObjectName(QStringLiteral("lbNotenSchuelerAktuell"));
  hjGrid->addWidget(lbNotenSchuelerAktuell, hjGrid->rowCount(), 0);
  lbNotenAuswahl = Zeile(hjGrid, QString(), btDelNotenSchuelerAuswahl);
  lbNotenAuswahl->setObjectName(QStringLiteral("lbNotenAuswahl"));
  cbNotenFach = new QComboBox(gbSchuljahr);
  cbNotenFach->setObjectName(QStringLiteral("cbNotenFach"));
  auto* fach = new QHBoxLayout;
  fach->addWidget(new QLabel(QStringLiteral("Fach"), gbSchuljahr));
  fach->addWidget(cbNotenFach, 1);
  // The subject box and its delete button share one row, so the button sits beside the subject it
  // deletes.
  const int fachRow = hjGrid->rowCount();
  hjGrid->addLayout(fach, fachRow, 0);
  hjGrid->addWidget(btDelNotensammlung, fachRow, 1);
  hjGrid->setColumnStretch(0, 1);
  auto* gbAlle = new QGroupBox(QStringLiteral(" Alle Schuljahre "), noten);
  auto* alleGrid = new QGridLayout(gbAlle);
  btDeleteNotenSchuelerauswahlAlle = Loeschknopf("btDeleteNotenSchuelerauswahlAlle", gbAlle);
  btDELNotensammlungAlle = Loeschknopf("btDELNotensammlungAlle", gbAlle);
  // The second page's buttons are shown on a different tab from the first page's, so they start
  // again from "di" and may reuse letters already taken there. Only the letters of
  // "Datensicherung" and "Schließen" stay reserved.
  vergeben = QStringLiteral("di");
  ui::giveAltLetters({btDeleteNotenSchuelerAktuell, btDelNotenSchuelerAuswahl, btDelNotensammlung,
                      btDeleteNotenSchuelerauswahlAlle, btDELNotensammlungAlle},
                     vergeben);
  lbNotenAuswahlAlle = Zeile(alleGrid, QString(), btDeleteNotenSchuelerauswahlAlle);
  lbNotenAuswahlAlle->setObjectName(QStringLiteral("lbNotenAuswahlAlle"));
  Zeile(alleGrid, QStringLiteral("Komplette Notensammlung"), btDELNotensammlungAlle);
  alleGrid->setColumnStretch(0, 1);
  nLayout->addWidget(gbSchuljahr);
  nLayout->addWidget(gbAlle);
  nLayout->addStretch();
  pgc->addTab(noten, QStringLiteral("Notensammlung"));

  // Page "Alle Daten".
  auto* alles = new QWidget(pgc);
  alles->setObjectName(QStringLiteral("tsAlles"));
  auto* aLayout = new QVBoxLayout(alles);
  aLayout->addWidget(Ueberschrift(QStringLiteral("Alle Daten löschen"), alles));
  auto* erklaerung = new QLabel(
      QStringLiteral("Alle in der Datei gespeicherten Daten werden komplett löschen.\n\nDies kann sinnvoll sein, wenn Sie "
                     "als Klassen- oder Fachlehrer aktuelle Daten aus dem Schulbüro erhalten und vor dem Einlesen alle "
                     "alten Daten von Ihrem Rechner entfernen möchten."),
      alles);
  erklaerung->setWordWrap(true);
  auto* bitte = new QLabel(QStringLiteral("Diese Funktion kann zu vollständigem Datenverlust führen. Geben Sie zur "
                                          "Bestätigung den Satz \"ICH WILL ALLES LÖSCHEN\" ein."),
                           alles);
  bitte->setWordWrap(true);
  eAllesLoeschen = new QLineEdit(alles);
  eAllesLoeschen->setObjectName(QStringLiteral("eAllesLoeschen"));
  btAllesLoeschen = ui::newButton(QStringLiteral(" &Alles Löschen"), QStringLiteral("btAllesLoeschen"), alles);
  btAllesLoeschen->setToolTip(QStringLiteral("Alle Daten löschen"));
  btAllesLoeschen->setEnabled(false);
  auto* warnung = new QLabel(QStringLiteral("Das Löschen kann nicht rückgängig gemacht werden. Falls Sie die Daten "
                                            "später doch noch benötigen, sollten Sie zur Sicherheit vorher eine "
                                            "Datensicherung anlegen."),
                             alles);
  warnung->setWordWrap(true);
  auto* satz = new QHBoxLayout;
  satz->addWidget(eAllesLoeschen, 1);
  satz->addWidget(btAllesLoeschen);
  for (QWidget* w : {static_cast<QWidget*>(erklaerung), static_cast<QWidget*>(bitte)}) aLayout->addWidget(w);
  aLayout->addLayout(satz);
  aLayout->addWidget(warnung);
  aLayout->addStretch();
  pgc->addTab(alles, QStringLiteral("Alle Daten"));

  btDatensicherung = ui::newButton(QStringLiteral(" &Datensicherung"), QStringLiteral("btDatensicherung"), this);
  btDatensicherung->setToolTip(
      QStringLiteral("Vor jeder größeren Änderung sollten Sie zur Sicherheit eine aktuelle Datensicherung anlegen"));
  btClose = ui::newButton(QStringLiteral(" Schl&ießen"), QStringLiteral("btClose"), this);
  btClose->setToolTip(QStringLiteral("Fenster schließen"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addWidget(pgc, 1);
  layout->addLayout(ui::buttonRow({btDatensicherung, btClose}));

  // The backup is made by the data module, and the window stays open afterwards.
  connect(btDatensicherung, &QPushButton::clicked, this, [] { dmData->DBBackup(); });
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  // After a clear or setCurrentIndex(-1), the index is -1. itemText then returns an empty string
  // and the button stays disabled, so a subject must be picked explicitly.
  connect(cbNotenFach, &QComboBox::currentIndexChanged, this, [this](int i) {
    FFachKZ = cbNotenFach->itemText(i);
    btDelNotensammlung->setEnabled(i >= 0);
  });
  // The button turns on only while the field holds exactly kSatz, and turns off again at the first
  // differing character.
  connect(eAllesLoeschen, &QLineEdit::textChanged, this,
          [this](const QString& text) { btAllesLoeschen->setEnabled(text == kSatz); });
  // A table of button and handler pairs, wired up by a single connect loop.
  const std::pair<QPushButton*, void (TfrmDatenLoeschen::*)()> actions[] = {
      {btDELSchuelerAktuell, &TfrmDatenLoeschen::btDELSchuelerAktuellClick},
      {btDELSchuelerAbgang, &TfrmDatenLoeschen::btDELSchuelerAbgangClick},
      {btDelSchuelerKlasse, &TfrmDatenLoeschen::btDelSchuelerKlasseClick},
      {btDeleteDokumente, &TfrmDatenLoeschen::btDeleteDokumenteClick},
      {btDeleteNV, &TfrmDatenLoeschen::btDeleteNVClick},
      {btDeleteNotenSchuelerAktuell, &TfrmDatenLoeschen::btDeleteNotenSchuelerAktuellClick},
      {btDelNotenSchuelerAuswahl, &TfrmDatenLoeschen::btDelNotenSchuelerAuswahlClick},
      {btDelNotensammlung, &TfrmDatenLoeschen::btDelNotensammlungClick},
      {btDeleteNotenSchuelerauswahlAlle, &TfrmDatenLoeschen::btDeleteNotenSchuelerauswahlAlleClick},
      {btDELNotensammlungAlle, &TfrmDatenLoeschen::btDELNotensammlungAlleClick},
      {btAllesLoeschen, &TfrmDatenLoeschen::btAllesLoeschenClick}};
  for (const auto& [button, slot] : actions) connect(button, &QPushButton::clicked, this, slot);
}

// The unnamed parameters are not used. The result is false when the admin password check fails or
// CheckReadOnly(true) holds; otherwise it is true once the window closes, whether or not anything
// was deleted.
bool TfrmDatenLoeschen::Execute(const QString& ABereich, const QString&, int, const QString& aKlasse) {
  // Every caller deletes through this window, so the checks live here.
  if (!klProg->CheckPWAdmin() || klProg->CheckReadOnly(true)) return false;
  setWindowTitle(klProg->PName);
  // "Notensammlung" opens page 1 and "Alles" opens page 2. Any other value, the empty one
  // included, opens the pupils page.
  if (ABereich == QLatin1String("Notensammlung"))
    pgc->setCurrentIndex(1);
  else if (ABereich == QLatin1String("Alles"))
    pgc->setCurrentIndex(2);
  else
    pgc->setCurrentIndex(0);
  // FSJ is the number in the first four characters of the school year. Without klSchule the year
  // text is empty, so FSJ and FHalbjahr are both 0.
  FSchuljahr = klSchule ? klSchule->Schuljahr : QString();
  FSJ = FSchuljahr.left(4).toInt();
  FHalbjahr = klSchule ? klSchule->Halbjahr : 0;
  FKlasse = aKlasse;
  gbSchuljahr->setTitle(QStringLiteral(" Schuljahr %1  %2. Halbjahr ").arg(FSchuljahr).arg(FHalbjahr));
  // The three fillers run before the modal loop, so the labels, buttons and subject list match the
  // data when the window appears.
  TakeCurrentPupil();
  FillCounts();
  FillSubjects();
  ui::prompter().runModal(*this);
  return true;
}

// Follow-up to a successful pupil deletion: the table is refreshed because rows have gone, the
// current pupil is read again (it may now be another pupil or none), and the selection is counted
// again.
void TfrmDatenLoeschen::PupilsDeleted() {
  dmData->tbSchueler.refresh();
  TakeCurrentPupil();
  FillCounts();
  PlaySoundRes(QStringLiteral("signal"));
}

void TfrmDatenLoeschen::TakeCurrentPupil() {
  const db::Dataset& tb = dmData->tbSchueler;
  // An empty table gives ID 0. The > 0 tests below then clear the name and disable both
  // current-pupil buttons.
  FSID_S = tb.isEmpty() ? 0 : int(tb.asInteger(QStringLiteral("ID")));
  FSchuelerName_S = FSID_S > 0 ? tb.asString(QStringLiteral("Vorname")) + QLatin1Char(' ') + tb.asString(QStringLiteral("Name"))
                               : QString();
  lbSchuelerAktuell->setText(FSchuelerName_S);
  lbNotenSchuelerAktuell->setText(QStringLiteral("Noten ") + FSchuelerName_S);
  btDELSchuelerAktuell->setEnabled(FSID_S > 0);
  btDeleteNotenSchuelerAktuell->setEnabled(FSID_S > 0);
}

void TfrmDatenLoeschen::FillCounts() {
  // One count serves three labels: 12 selected pupils give "Alle ausgewählten Schüler (12)", and
  // the same "(12)" ends the two grade labels.
  const QString n = QString::number(SchuelerAuswahlAnzahl()) + QLatin1Char(')');
  lbSchuelerAuswahl->setText(QStringLiteral("Alle ausgewählten Schüler (") + n);
  lbNotenAuswahl->setText(QStringLiteral("Noten der ausgewählten Schüler (") + n);
  lbNotenAuswahlAlle->setText(QStringLiteral("Alle Noten der ausgewählten Schüler (") + n);
}

void TfrmDatenLoeschen::FillSubjects() {
  // Signals are blocked, so clearing and filling the box do not run the index lambda. The subject
  // and button state are therefore reset by hand below.
  cbNotenFach->blockSignals(true);
  cbNotenFach->clear();
  // The list holds only the subjects that NotenFaecherHJ returns for FSJ and FHalbjahr.
  cbNotenFach->addItems(NotenFaecherHJ(FSJ, FHalbjahr));
  cbNotenFach->setCurrentIndex(-1);
  cbNotenFach->blockSignals(false);
  FFachKZ.clear();
  btDelNotensammlung->setEnabled(false);
}

void TfrmDatenLoeschen::btDELSchuelerAktuellClick() {
  // Without a current pupil, the handler returns before any question is asked. The pupil's name is
  // HTML-escaped only in the rich-text body.
  if (FSID_S <= 0 ||
      !SchuelerSammelFrage(FSchuelerName_S + QStringLiteral(" löschen?"),
           FSchuelerName_S.toHtmlEscaped() +
               QStringLiteral(" wird mit allen zugehörigen Zeugnissen und sonstigen Daten komplett aus der Datenbank "
                              "gelöscht und steht anschließend nicht mehr zur Verfügung.<br><br>Normalerweise können alte "
                              "Schüler als Abgänger markiert werden und in der Datenbank verbleiben, um auch nachträglich "
                              "noch abrufbar zu sein.<br><br>") +
               umfang({FSID_S}) + kSicherung,
           QStringLiteral("Schüler löschen")))
    return;
  // If the helper reports failure, nothing is refreshed and no sound is played.
  if (!LoescheSchueler({FSID_S}, QStringLiteral("Löschen - Schüler ") + FSchuelerName_S)) return;
  PupilsDeleted();
}

void TfrmDatenLoeschen::btDELSchuelerAbgangClick() {
  if (!SchuelerSammelFrage(QStringLiteral("Alle Abgänger löschen?"),
           QStringLiteral("Alle abgegangenen Schüler (Klasse = AB) werden mit allen zugehörigen Zeugnissen und sonstigen "
                          "Daten komplett aus der Datenbank gelöscht und stehen anschließend nicht mehr zur "
                          "Verfügung.<br><br>") +
               umfang(AbgaengerIDListe()) + kSicherung,
           QStringLiteral("Abgänger löschen")))
    return;
  // The leaver list is fetched a second time, after the question, and that second list is the one
  // deleted.
  if (!LoescheSchueler(AbgaengerIDListe(), QStringLiteral("Löschen - Alle Abgänger"))) return;
  PupilsDeleted();
}

void TfrmDatenLoeschen::btDelSchuelerKlasseClick() {
  if (!SchuelerSammelFrage(QStringLiteral("Alle ausgewählten Schüler löschen?"),
           QStringLiteral("Alle ausgewählten Schüler werden mit allen zugehörigen Noten und sonstigen Daten aus der "
                          "Datenbank gelöscht und stehen anschließend nicht mehr zur Verfügung.<br><br>") +
               kAuswahlHinweis + QStringLiteral("<br><br>") + umfang(SchuelerAuswahlIDListe()) + kSicherung,
           QStringLiteral("Schüler löschen")))
    return;
  // As with the leavers, the selection is read again after the answer, so the IDs passed are the
  // selection as it stands at deletion time.
  if (!LoescheSchueler(SchuelerAuswahlIDListe(), QStringLiteral("Löschen - ausgewählte Schüler "))) return;
  PupilsDeleted();
}

// Only this handler ignores its helper's result: it does no refresh and plays no sound.
void TfrmDatenLoeschen::btDeleteDokumenteClick() {
  if (SchuelerSammelFrage(QStringLiteral("Dokumentensammlung löschen?"),
          QStringLiteral("Die komplette Dokumentensammlung wird aus der Datenbank gelöscht und steht anschließend nicht "
                         "mehr zur Verfügung.<br><br>") +
              kSicherungKurz,
          QStringLiteral("Dokumente löschen")))
    LoescheDokumente(QStringLiteral("Löschen - Dokumentensammlung"));
}

// NV marks are stored on the pupil rows, so the table is refreshed. No rows are removed, so the
// current pupil and the counts stay as they are.
void TfrmDatenLoeschen::btDeleteNVClick() {
  if (!SchuelerSammelFrage(QStringLiteral("NV-Markierungen löschen?"),
           QStringLiteral("Bei allen Schülern werden die NV-Markierungen gelöscht.<br><br>(NV = Nicht versetzt)"),
           QStringLiteral("NV-Markierungen löschen")) ||
      !LoescheNVMarkierungen(QStringLiteral("Löschen - Alle NV-Markierungen")))
    return;
  dmData->tbSchueler.refresh();
  PlaySoundRes(QStringLiteral("signal"));
}

// Each grade button calls LoescheNoten. The buttons differ in the year and half-year (both -1 in
// the all-years ones), the subject text, the ID list and the boolean flag.
void TfrmDatenLoeschen::btDeleteNotenSchuelerAktuellClick() {
  if (FSID_S <= 0 ||
      !SchuelerSammelFrage(QStringLiteral("Alle Halbjahrsnoten eine Schülers löschen?"),
           QStringLiteral("Alle Noten von <b>%1 %2 %3. Halbjahr</b> werden komplett aus der Datenbank gelöscht und stehen "
                          "anschließend nicht mehr zur Verfügung.<br><br>")
                   .arg(FSchuelerName_S.toHtmlEscaped(), JahrToSchuljahr(FSJ))
                   .arg(FHalbjahr) +
               kSicherungKurz,
           QStringLiteral("Noten löschen")) ||
      !LoescheNoten(FSJ, FHalbjahr, QString(), {FSID_S}, false,
                    QStringLiteral("Löschen - Halbjahrsnoten ") + FSchuelerName_S))
    return;
  // The subject list is rebuilt, because the deletion may have emptied subjects of this half-year.
  FillSubjects();
  PlaySoundRes(QStringLiteral("signal"));
}

void TfrmDatenLoeschen::btDelNotenSchuelerAuswahlClick() {
  if (!SchuelerSammelFrage(QStringLiteral("Halbjahrsnoten ausgewählter Schüler löschen?"),
           QStringLiteral("Alle Noten des aktuellen Halbjahrs werden bei allen ausgewählten Schülern gelöscht.<br><br>") +
               kAuswahlHinweis,
           QStringLiteral("Noten löschen")) ||
      !LoescheNoten(FSJ, FHalbjahr, QString(), SchuelerAuswahlIDListe(), false,
                    QStringLiteral("Löschen - Halbjahrsnoten Schülerauswahl")))
    return;
  FillSubjects();
  PlaySoundRes(QStringLiteral("signal"));
}

// With no subject chosen, FFachKZ is empty and the handler returns before asking anything.
void TfrmDatenLoeschen::btDelNotensammlungClick() {
  if (FFachKZ.isEmpty() ||
      !SchuelerSammelFrage(QStringLiteral("Halbjahrsnoten Einzelfach löschen?"),
           QStringLiteral("Die ausgewählten Noten werden komplett aus der Datenbank gelöscht und stehen anschließend nicht "
                          "mehr zur Verfügung.<br><br>") +
               kSicherung,
           QStringLiteral("Noten löschen")) ||
      !LoescheNoten(FSJ, FHalbjahr, FFachKZ, {}, true, QStringLiteral("Löschen - Notensammlung ") + FFachKZ))
    return;
  FillSubjects();
  PlaySoundRes(QStringLiteral("signal"));
}

// Passing -1 for both the year and the half-year sets this apart from the half-year button above.
void TfrmDatenLoeschen::btDeleteNotenSchuelerauswahlAlleClick() {
  if (!SchuelerSammelFrage(QStringLiteral("Alle Noten ausgewählter Schüler löschen?"),
           QStringLiteral("Alle Noten der ausgewählten Schüler werden gelöscht.<br><br>") + kAuswahlHinweis,
           QStringLiteral("Noten löschen")) ||
      !LoescheNoten(-1, -1, QString(), SchuelerAuswahlIDListe(), false, QStringLiteral("Löschen - Alle Noten Schülerauswahl")))
    return;
  FillSubjects();
  PlaySoundRes(QStringLiteral("signal"));
}

void TfrmDatenLoeschen::btDELNotensammlungAlleClick() {
  if (!SchuelerSammelFrage(QStringLiteral("Komplette Notensammlung löschen?"),
           QStringLiteral("Die komplette Notensammlung mit sämtlichen Einträgen aller Halbjahre wird aus der Datenbank "
                          "gelöscht und stehen anschließend nicht mehr zur Verfügung.<br><br>") +
               kSicherungKurz,
           QStringLiteral("Komplette Notensammlung löschen")) ||
      !LoescheNoten(-1, -1, QString(), {}, true, QStringLiteral("Löschen - Komplette Notensammlung")))
    return;
  FillSubjects();
  // No code shown here re-enables this button, so it stays off for as long as this window object
  // exists.
  btDELNotensammlungAlle->setEnabled(false);
  PlaySoundRes(QStringLiteral("signal"));
}

void TfrmDatenLoeschen::btAllesLoeschenClick() {
  // The field is cleared before the question is asked. Its change signal then disables the button,
  // so the sentence must be typed again whatever the answer.
  if (eAllesLoeschen->text() != kSatz) return;
  eAllesLoeschen->clear();
  if (!SchuelerSammelFrage(QStringLiteral("Alle Daten löschen?"),
           QStringLiteral("<b>Möchten Sie wirklich alle Daten löschen?</b><br><br>Alle in der Datenbank gespeicherten "
                          "Schüler, Zeugnisse, Notensammlung, Schülerakten, Notizen und Fehlzeiten werden komplett "
                          "gelöscht.<br><br>Schuldaten und Textbausteinsammlung bleiben erhalten.<br><br>") +
               kSicherung,
           QStringLiteral("Alle Daten löschen")) ||
      !LoescheAlleDaten(QStringLiteral("Löschen - Alle Daten")))
    return;
  // With everything deleted, all three views are rebuilt: the current pupil, the selection counts
  // and the subject list.
  dmData->tbSchueler.refresh();
  TakeCurrentPupil();
  FillCounts();
  FillSubjects();
}
