/*
 * A modal dialog that assigns one report-card form to every pupil of the main window's pupil grid
 * at once. Execute checks the administrator password, shows the number of pupils and runs the
 * dialog. Formularauswahl lets the user pick a form in the print dialog and puts its name into the
 * text field. Ausfuehren writes that text into the Zeugnisformular column with one UPDATE built
 * from the grid's own filter, logs the change, reports locked pupils and refreshes the grid.
 */
#include "texts/fZeugnisformularFestlegen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSchuelerSperre.h"
#include "core/KLSound.h"
#include "core/KLSystem.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/KLFormular.h"
#include "texts/fPrint.h"

TfrmZeugnisformularFestlegen::TfrmZeugnisformularFestlegen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmZeugnisformularFestlegen"));
  setMinimumWidth(480);
  auto* titel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  titel->setText(QStringLiteral("Zeugnisformular festlegen"));
  lbBeschreibung = new QLabel(this);
  lbBeschreibung->setObjectName(QStringLiteral("lbBeschreibung"));
  auto* hinweis = new QLabel(QStringLiteral("- Schülerauswahl im Hauptfenster -"), this);
  eFormular = new QLineEdit(this);
  eFormular->setObjectName(QStringLiteral("eFormular"));
  btFormularauswahl = ui::newButton(QStringLiteral(" &Formularauswahl"), QStringLiteral("btFormularauswahl"), this);
  btFormularauswahl->setToolTip(QStringLiteral("Zeugnisformular auswählen"));
  btAusfuehren = ui::newButton(QStringLiteral(" &Ausführen"), QStringLiteral("btAusfuehren"), this);
  btAusfuehren->setToolTip(QStringLiteral("Text bei allen Zeugnissen der ausgewählten Klasse eintragen."));
  btSchliessen = ui::newButton(QStringLiteral(" &Schließen"), QStringLiteral("btSchliessen"), this);
  btSchliessen->setToolTip(QStringLiteral("Fenster schließen"));
  auto* formular = new QHBoxLayout;
  formular->addWidget(new QLabel(QStringLiteral("Zeugnisformular"), this));
  formular->addWidget(eFormular, 1);
  formular->addWidget(btFormularauswahl);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addWidget(lbBeschreibung);
  layout->addWidget(hinweis);
  layout->addLayout(formular);
  layout->addLayout(ui::buttonRow({btAusfuehren, btSchliessen}));
  connect(btFormularauswahl, &QPushButton::clicked, this, &TfrmZeugnisformularFestlegen::Formularauswahl);
  connect(btAusfuehren, &QPushButton::clicked, this, &TfrmZeugnisformularFestlegen::Ausfuehren);
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmZeugnisformularFestlegen::Execute() {
  // Every caller changes many pupils at once through this window, so the check lives here.
  if (!klProg->CheckPWAdmin()) return false;
  setWindowTitle(klProg->PName);
  // The number shown is the number of records the pupil grid currently holds.
  lbBeschreibung->setText(QStringLiteral("Für alle %1 Schüler das folgende Zeugnisformular festlegen:")
                              .arg(dmData->tbSchueler.recordCount()));
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmZeugnisformularFestlegen::Formularauswahl() {
  TfrmPrint frm(this);
  frm.setWindowTitle(QStringLiteral("Zeugnisformular auswählen"));
  // The current choice is preselected, and a negative id means the selection was cancelled.
  const int id = frm.Execute(QStringLiteral("Zeugnis"), AuswahlFormularID, true);
  if (id < 0) return;
  AuswahlFormularID = id;
  // What gets written later is the field's text, so a name typed by hand is used as it stands.
  eFormular->setText(klFormularsammlung->GetNameFromID(id));
}

void TfrmZeugnisformularFestlegen::Ausfuehren() {
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return;
  }
  ui::prompter().setBusyCursor(true);
  // Both buttons stay disabled while the update runs, so it cannot be started twice or the window
  // closed midway.
  btAusfuehren->setEnabled(false);
  btSchliessen->setEnabled(false);
  // Exactly the pupils of the grid: its condition holds the search text and the hidden leavers.
  // Locked pupils keep their form.
  const QString filter = dmData->tbSchueler.filterSql();
  // The filter is wrapped in parentheses so that an OR inside it cannot escape the AND added
  // below. For example, "Klasse='5a' OR Klasse='5b'" becomes "(Klasse='5a' OR Klasse='5b'\r\n)".
  const QString auswahl = filter.isEmpty() ? QString() : QStringLiteral("(") + filter + QStringLiteral("\r\n)");
  // Counted before the update, for the message shown afterwards.
  const int gesperrt = SchuelerGesperrtAnzahl(auswahl);
  db::Query& qy = dmData->QY;
  qy.close();
  // The UPDATE covers the rows matching SchuelerFreiSQL(), limited by the grid filter when there
  // is one. The form name is passed as a parameter, not pasted into the SQL.
  qy.setSql(QStringLiteral("UPDATE Schueler SET Zeugnisformular=:Formular\r\nWHERE ") + SchuelerFreiSQL() +
            (auswahl.isEmpty() ? QString() : QStringLiteral(" AND ") + auswahl));
  qy.setParam(QStringLiteral("Formular"), eFormular->text());
  const bool ok = qy.execute();
  // Read before close, while the query still holds the result.
  const qint64 n = qy.rowsAffected();
  qy.close();
  btAusfuehren->setEnabled(true);
  btSchliessen->setEnabled(true);
  ui::prompter().setBusyCursor(false);
  if (!ok) return;  // the connection's error handler has shown the failure; no pupil changed
  ui::prompter().beep();
  klOptions->WriteProtokoll(QStringLiteral("Zeugnisformular \"%1\" für %2 festgelegt")
                             .arg(eFormular->text(), CountText(int(n), QStringLiteral("Schüler"), QStringLiteral("Schüler"))));
  PlaySoundRes(QStringLiteral("signal"));
  SchuelerGesperrtMelden(gesperrt);
  // The grid is reloaded so it shows the new form values.
  dmData->tbSchueler.refresh();
  accept();
}
