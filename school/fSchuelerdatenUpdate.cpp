/*
 * Writes one value into one field of every pupil in the main window's selection. Execute checks
 * the administrator password and the read-only state, fills the texts and runs the window modally.
 * The field box and the value entry both feed cbFeldnameChange, which enables "Ausführen" only
 * when a field is chosen and the value is not blank. btExecuteClick checks the value with
 * SchuelerdatenWert, asks once with SchuelerSammelFrage, runs SchuelerdatenUpdate, refreshes the
 * pupil table and reports the count together with the names returned as left out.
 */
#include "school/fSchuelerdatenUpdate.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSchuelerSperre.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLSchuelerdatenUpdate.h"
#include "school/klSchuleSchule.h"

namespace {
// Added at the end of the question before the change, in bold.
const QString kSicherung = QStringLiteral(
    "<b>Dieser Vorgang kann nicht rückgängig gemacht werden. Erstellen Sie vorher eine aktuelle Datensicherung. "
    "(Schuldaten, Seite \"Datei\", \"Sichern\")</b>");
}  // namespace

TfrmSchuelerdatenUpdate::TfrmSchuelerdatenUpdate(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSchuelerdatenUpdate"));
  setMinimumWidth(480);
  lbTitelSchueler = ui::newBoldLabel(QStringLiteral("lbTitelSchueler"), this, 1.3);
  lbTitelSchueler->setText(QStringLiteral("Schülerstammdaten ändern"));
  lbBeschreibung = new QLabel(this);
  lbBeschreibung->setObjectName(QStringLiteral("lbBeschreibung"));
  auto* label1 = new QLabel(QStringLiteral("- Schülerauswahl im Hauptfenster -"), this);
  lbKlasse = new QLabel(this);
  lbKlasse->setObjectName(QStringLiteral("lbKlasse"));
  // Its text is set in Execute while the label itself stays hidden.
  lbKlasse->hide();
  cbFeldname = new QComboBox(this);
  cbFeldname->setObjectName(QStringLiteral("cbFeldname"));
  cbFeldname->setMaxVisibleItems(20);
  cbFeldname->setToolTip(QStringLiteral("Feldname aus Liste auswählen"));
  // The empty first item means no field is chosen; it is also the fallback when a preselected
  // field is not found.
  cbFeldname->addItem(QString());
  cbFeldname->addItems(SchuelerdatenFeldnamen());
  eData = new QLineEdit(this);
  eData->setObjectName(QStringLiteral("eData"));
  btExecute = ui::newButton(QStringLiteral(" Ausführen"), QStringLiteral("btExecute"), this);
  btExecute->setToolTip(QStringLiteral("Text bei allen Zeugnissen der ausgewählten Klasse eintragen."));
  btExecute->setEnabled(false);
  btClose = ui::newButton(QStringLiteral(" Schließen"), QStringLiteral("btClose"), this);
  btClose->setToolTip(QStringLiteral("Fenster schließen"));
  btDatensicherung = ui::newButton(QStringLiteral(" Datensicherung"), QStringLiteral("btDatensicherung"), this);
  btDatensicherung->setFlat(true);
  btDatensicherung->setToolTip(
      QStringLiteral("Vor jeder größeren Änderung sollten Sie zur Sicherheit eine aktuelle Datensicherung anlegen"));

  auto* felder = new QGridLayout;
  felder->addWidget(new QLabel(QStringLiteral("Datenfeld"), this), 0, 0);
  felder->addWidget(cbFeldname, 0, 1);
  felder->addWidget(eData, 1, 1);
  felder->setColumnStretch(1, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitelSchueler);
  layout->addWidget(lbBeschreibung);
  layout->addWidget(label1);
  layout->addWidget(lbKlasse);
  layout->addLayout(felder);
  layout->addLayout(ui::buttonRow({btDatensicherung, btExecute, btClose}));

  connect(cbFeldname, &QComboBox::currentIndexChanged, this, &TfrmSchuelerdatenUpdate::cbFeldnameChange);
  // Picking a field by hand moves the focus to the value.
  connect(cbFeldname, &QComboBox::activated, eData, [this] { eData->setFocus(); });
  // Typing rechecks the same condition as choosing a field.
  connect(eData, &QLineEdit::textChanged, this, &TfrmSchuelerdatenUpdate::cbFeldnameChange);
  connect(btExecute, &QPushButton::clicked, this, &TfrmSchuelerdatenUpdate::btExecuteClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(btDatensicherung, &QPushButton::clicked, this, [] { dmData->DBBackup(); });
}

bool TfrmSchuelerdatenUpdate::Execute(const QString& AKlasse, const QString& AFeld) {
  // Every caller changes many pupils at once through this window, so the checks live here.
  if (!klProg->CheckPWAdmin()) return false;
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return false;
  }
  setWindowTitle(klProg->PName);
  // The count is that of the current selection in the main window.
  lbBeschreibung->setText(QStringLiteral("Bei allen %1 Schülern den folgenden Inhalt eintragen:").arg(SchuelerAuswahlAnzahl()));
  FKlasse = AKlasse;
  lbKlasse->setText((klSchule ? klSchule->Gruppenbezeichnung : QString()) + QLatin1Char(' ') + FKlasse);
  // An unknown AFeld gives index -1, raised to 0, the empty item, so "Ausführen" stays disabled.
  if (!AFeld.isEmpty()) cbFeldname->setCurrentIndex(std::max(0, cbFeldname->findText(AFeld)));
  ui::prompter().runModal(*this);
  // True after the window closes, whether or not anything was written.
  return true;
}

void TfrmSchuelerdatenUpdate::cbFeldnameChange() {
  // A value of spaces only counts as blank, yet the value written is the text as typed, spaces
  // included.
  btExecute->setEnabled(!cbFeldname->currentText().isEmpty() && !eData->text().trimmed().isEmpty());
}

void TfrmSchuelerdatenUpdate::btExecuteClick() {
  // The read-only state is checked again at the click as well as in Execute.
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return;
  }
  const QString feld = cbFeldname->currentText();
  const QString wert = eData->text();
  QVariant gespeichert;
  // A value that cannot be stored is refused before the question.
  if (const QString fehler = SchuelerdatenWert(feld, wert, gespeichert); !fehler.isEmpty()) {
    ui::showMessage(fehler);
    return;
  }
  // A class is said as it will be stored ("AB" becomes "<AB>").
  const QString gezeigt = (feld == QLatin1String("Klasse") ? gespeichert.toString() : wert).toHtmlEscaped();
  // Nothing is written unless the user confirms with "Ausführen".
  if (!SchuelerSammelFrage(QStringLiteral("Schülerstammdaten ändern?"),
                           QStringLiteral("Bei allen ausgewählten Schülern<br>wird im Feld <b>") + feld.toHtmlEscaped() +
                               QStringLiteral("</b> der Wert <b>") + gezeigt +
                               QStringLiteral("</b> eingetragen.<br><br>") + kSicherung,
                           QStringLiteral("Ausführen")))
    return;
  // Both buttons are off while the update runs; cbFeldnameChange afterwards re-enables "Ausführen"
  // by its usual rule.
  btExecute->setEnabled(false);
  btClose->setEnabled(false);
  QStringList gesperrt;
  const int anzahl = SchuelerdatenUpdate(feld, wert, &gesperrt);
  btClose->setEnabled(true);
  cbFeldnameChange();
  // A negative count is a failed update; this window shows nothing more then.
  if (anzahl < 0) return;
  ui::prompter().beep();
  // The table is refreshed and the selection counted anew, so the description matches the new
  // data.
  dmData->tbSchueler.refresh();
  lbBeschreibung->setText(QStringLiteral("Bei allen %1 Schülern den folgenden Inhalt eintragen:").arg(SchuelerAuswahlAnzahl()));
  // One statement of what happened: all pupils, or how many of them and which were left out.
  const QString ergebnis = QStringLiteral("Im Feld <b>%1</b> steht jetzt <b>%2</b>.").arg(feld.toHtmlEscaped(), gezeigt);
  if (gesperrt.isEmpty()) {
    // With nothing left out, a single pupil gets the singular wording.
    SchuelerSammelFertig(anzahl == 1 ? QStringLiteral("Schülerdaten wurden bei dem ausgewählten Schüler geändert.")
                                     : QStringLiteral("Schülerdaten wurden bei allen %1 ausgewählten Schülern geändert.").arg(anzahl),
                         ergebnis);
    return;
  }
  QStringList namen;
  for (const QString& n : gesperrt) namen << n.toHtmlEscaped();
  // With 18 pupils changed and 2 left out this reads "bei 18 von 20"; the escaped names follow,
  // one per line.
  SchuelerSammelFertig(QStringLiteral("Schülerdaten wurden bei %1 von %2 ausgewählten Schülern geändert.")
                           .arg(anzahl)
                           .arg(anzahl + int(gesperrt.size())),
                       ergebnis + QStringLiteral("<br><br>") + SchuelerGesperrtHinweis(int(gesperrt.size())) +
                           QStringLiteral("<br>") + namen.join(QStringLiteral("<br>")));
}
