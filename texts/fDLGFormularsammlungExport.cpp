/*
 * Lets the user pick which forms of the collection go into an export file, and where that file is
 * written. execute fills every filter list with FormularFilterFuellen. kAlle is the third argument
 * for each list except the category, which gets the work record's category. execute then runs the
 * dialog modally. Speichern asks for the file name and accepts only when one was chosen. Only
 * after acceptance does execute copy the trimmed list texts into the result fields. On cancel they
 * keep their earlier values, except Kategorie, which is set before the dialog opens.
 */
#include "texts/fDLGFormularsammlungExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/FormularBaum.h"
#include "texts/KLFormular.h"

namespace {

// The entry text for "no filter". For the collection number, execute recognises it by its '<'.
const QString kAlle = QStringLiteral("<Alle>");

// A plain, non-editable list, so only entries filled in by FormularFilterFuellen can be chosen.
QComboBox* listCombo(const QString& name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  return combo;
}

}  // namespace

TfrmDLGFormularsammlungExport::TfrmDLGFormularsammlungExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGFormularsammlungExport"));
  setWindowTitle(QStringLiteral("Formularsammlung"));
  setMinimumWidth(480);
  auto* heading = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  heading->setText(QStringLiteral("Formulare exportieren"));
  auto* explanation = new QLabel(
      QStringLiteral("Die ausgewählten Formulare werden in eine eigene Formulardatei gespeichert. Diese lässt sich "
                     "über die Funktionen \"Formulardatei importieren\" in anderen KLW-Programmen einlesen. Durch "
                     "Weitergabe von Formulardateien können Sie Formularsammlungen mit anderen Anwendern austauschen."),
      this);
  explanation->setObjectName(QStringLiteral("lbErklaerung"));
  explanation->setWordWrap(true);
  auto* group = new QGroupBox(QStringLiteral(" Formulare auswählen "), this);
  cbKategorie = listCombo(QStringLiteral("cbKategorie"), group);
  cbSammlung = listCombo(QStringLiteral("cbSammlung"), group);
  cbGruppeA = listCombo(QStringLiteral("cbGruppeA"), group);
  cbGruppeB = listCombo(QStringLiteral("cbGruppeB"), group);
  cbFormularTyp = listCombo(QStringLiteral("cbFormularTyp"), group);
  // Hidden and disabled, and nothing here checks it. NurMarkierte therefore comes out false.
  cbNurMarkierte = new QCheckBox(QStringLiteral("  Nur markierte Formulare"), group);
  cbNurMarkierte->setObjectName(QStringLiteral("cbNurMarkierte"));
  cbNurMarkierte->setVisible(false);
  cbNurMarkierte->setEnabled(false);
  lbGruppeA = new QLabel(group);
  lbGruppeB = new QLabel(group);
  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Gruppe / Kategorie"), cbKategorie);
  form->addRow(QStringLiteral("Formularsammlung Nr."), cbSammlung);
  form->addRow(lbGruppeA, cbGruppeA);
  form->addRow(lbGruppeB, cbGruppeB);
  form->addRow(QStringLiteral("Formular-Typ"), cbFormularTyp);
  form->addRow(QString(), cbNurMarkierte);
  btSpeichern = ui::newButton(QStringLiteral(" Speichern"), QStringLiteral("btSpeichern"), this);
  btSpeichern->setDefault(true);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(explanation);
  layout->addWidget(group);
  layout->addLayout(ui::buttonRow({btSpeichern, btAbbrechen}));
  connect(btSpeichern, &QPushButton::clicked, this, &TfrmDLGFormularsammlungExport::Speichern);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmDLGFormularsammlungExport::execute() {
  // Kategorie is read before the modal run and passed as the category argument of
  // FormularFilterFuellen. It keeps this value if the dialog is cancelled.
  Kategorie = klFormularsammlung->AFormular.Kategorie;
  lbGruppeA->setText(klFormularsammlung->BezeichnungGruppeA);
  lbGruppeB->setText(klFormularsammlung->BezeichnungGruppeB);
  ui::prompter().setBusyCursor(true);
  FormularFilterFuellen(cbSammlung, QStringLiteral("SammlungID"), kAlle);
  FormularFilterFuellen(cbKategorie, QStringLiteral("Kategorie"), Kategorie);
  FormularFilterFuellen(cbGruppeA, QStringLiteral("GruppeA"), kAlle);
  FormularFilterFuellen(cbGruppeB, QStringLiteral("GruppeB"), kAlle);
  FormularFilterFuellen(cbFormularTyp, QStringLiteral("Typ"), kAlle);
  ui::prompter().setBusyCursor(false);
  cbKategorie->setFocus();
  // A cancel returns here, before any other result field is touched.
  if (ui::prompter().runModal(*this) != QDialog::Accepted) return false;
  // "<Alle>" as collection number means every collection.
  const QString sammlung = cbSammlung->currentText().trimmed();
  bool number = false;
  const int n = sammlung.toInt(&number);
  // "<Alle>" contains '<' and gives 0, meaning every collection. "3" gives 3. "0", a negative
  // number or non-numeric text gives 1.
  SammlungID = sammlung.contains(QLatin1Char('<')) ? 0 : number && n > 0 ? n : 1;
  Kategorie = cbKategorie->currentText().trimmed();
  Formulartyp = cbFormularTyp->currentText().trimmed();
  GruppeA = cbGruppeA->currentText().trimmed();
  GruppeB = cbGruppeB->currentText().trimmed();
  NurMarkierte = cbNurMarkierte->isChecked();
  return true;
}

// Accepts only after a file name was chosen. Cancelling the file dialog leaves this dialog open
// for another try.
void TfrmDLGFormularsammlungExport::Speichern() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Formularsammlung speichern unter...");
  // The proposed name uses the collection's ASammlungID, not the collection filter chosen in the
  // list. For example, ASammlungID 2 gives "KLW_Formularsammlung-2.db".
  dlg.fileName = QStringLiteral("KLW_Formularsammlung-%1.db").arg(klFormularsammlung->ASammlungID);
  dlg.filter = QStringLiteral("Formularsammlung (*.db)");
  dlg.defaultSuffix = QStringLiteral("db");
  const QString file = ui::prompter().saveFileName(dlg);
  if (file.isEmpty()) return;
  ExportFile = file;
  accept();
}
