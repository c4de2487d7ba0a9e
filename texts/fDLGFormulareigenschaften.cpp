/*
 * Edits the properties of the collection's work record klFormularsammlung->AFormular in a modal
 * dialog. execute fills each editable list with the collection's stored values for its field, then
 * writes the record's current values into the widgets. Speichern copies the widget texts back into
 * the record and accepts, but only while the save button is enabled. UpdateButtons is connected to
 * every list and to the name field, and keeps saving possible only while category and name are
 * non-empty. The record changes only on saving, except that execute raises a collection number at
 * or below 0 to 1 beforehand.
 */
#include "texts/fDLGFormulareigenschaften.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/KLFormular.h"

namespace {

// An editable list with NoInsert keeps a typed text as the current text without adding it to the
// items. The items therefore only ever show the collection's stored values.
QComboBox* editableCombo(const QString& name, QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(name);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);
  return combo;
}

// Replaces the items with the values ListDatenfeldToStrings delivers for the field. Clearing first
// keeps a second execute from doubling the entries.
void fill(QComboBox* combo, const QString& field) {
  QStringList values;
  klFormularsammlung->ListDatenfeldToStrings(values, field, QString());
  combo->clear();
  combo->addItems(values);
}

}  // namespace

// Trims the text, then parses it as an integer; anything unparsable, zero or negative gives 1.
// Examples: " 7 " gives 7, "0" gives 1, "abc" gives 1.
int SammlungIDFromText(const QString& AText) {
  bool ok = false;
  const int n = AText.trimmed().toInt(&ok);
  return ok && n > 0 ? n : 1;
}

// Builds the widgets and layout once; execute fills them on every run. The labels of the two group
// rows start empty because their captions come from the collection in execute.
TfrmDLGFormulareigenschaften::TfrmDLGFormulareigenschaften(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGFormulareigenschaften"));
  setMinimumWidth(460);
  auto* heading = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  heading->setText(QStringLiteral("Formulareigenschaften"));
  cbKategorie = editableCombo(QStringLiteral("cbKategorie"), this);
  eFormularName = new QLineEdit(this);
  eFormularName->setObjectName(QStringLiteral("eFormularName"));
  eBemerkung = new QPlainTextEdit(this);
  eBemerkung->setObjectName(QStringLiteral("eBemerkung"));
  eBemerkung->setFixedHeight(70);
  cbSammlungID = editableCombo(QStringLiteral("cbSammlungID"), this);
  cbGruppeA = editableCombo(QStringLiteral("cbGruppeA"), this);
  cbGruppeB = editableCombo(QStringLiteral("cbGruppeB"), this);
  cbFormulartyp = editableCombo(QStringLiteral("cbFormulartyp"), this);
  lbGruppeA = new QLabel(this);
  lbGruppeB = new QLabel(this);
  lbFormularID = new QLabel(this);
  lbFormularID->setObjectName(QStringLiteral("lbFormularID"));
  lbFormularID->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  btSpeichern = ui::newButton(QStringLiteral("Speichern"), QStringLiteral("btSpeichern"), this);
  btSpeichern->setDefault(true);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Gruppe / Kategorie"), cbKategorie);
  form->addRow(QStringLiteral("Bezeichnung des Formulars"), eFormularName);
  form->addRow(QStringLiteral("Bemerkung"), eBemerkung);
  form->addRow(QStringLiteral("Formularsammlung-Nr."), cbSammlungID);
  form->addRow(lbGruppeA, cbGruppeA);
  form->addRow(lbGruppeB, cbGruppeB);
  form->addRow(QStringLiteral("Formulartyp"), cbFormulartyp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(form);
  layout->addWidget(lbFormularID);
  layout->addLayout(ui::buttonRow({btSpeichern, btAbbrechen}));

  // Any text change in a list or in the name field re-evaluates the save button. Typing into an
  // editable list also emits currentTextChanged.
  for (QComboBox* combo : {cbKategorie, cbSammlungID, cbGruppeA, cbGruppeB, cbFormulartyp})
    connect(combo, &QComboBox::currentTextChanged, this, &TfrmDLGFormulareigenschaften::UpdateButtons);
  connect(eFormularName, &QLineEdit::textChanged, this, &TfrmDLGFormulareigenschaften::UpdateButtons);
  connect(btSpeichern, &QPushButton::clicked, this, &TfrmDLGFormulareigenschaften::Speichern);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmDLGFormulareigenschaften::execute() {
  TKLFormular& f = klFormularsammlung->AFormular;
  setWindowTitle(klProg->PName + QStringLiteral(" - Formularsammlung"));
  // A negative ID shows no number.
  lbFormularID->setText(f.ID < 0 ? QString() : QString::number(f.ID));
  lbGruppeA->setText(klFormularsammlung->BezeichnungGruppeA);
  lbGruppeB->setText(klFormularsammlung->BezeichnungGruppeB);
  // The busy cursor covers all the collection reads that fill the lists.
  ui::prompter().setBusyCursor(true);
  fill(cbSammlungID, QStringLiteral("SammlungID"));
  fill(cbKategorie, QStringLiteral("Kategorie"));
  fill(cbGruppeA, QStringLiteral("GruppeA"));
  fill(cbGruppeB, QStringLiteral("GruppeB"));
  // A record whose type is already set cannot change type. Its list stays empty and disabled and
  // only shows the type text. Only a record with an empty type is offered the stored types.
  const bool typWaehlbar = f.Typ.isEmpty();
  cbFormulartyp->clear();
  if (typWaehlbar) fill(cbFormulartyp, QStringLiteral("Typ"));
  cbFormulartyp->setEnabled(typWaehlbar);
  ui::prompter().setBusyCursor(false);
  // This runs before the modal loop, so the work record keeps the 1 even when the dialog is
  // cancelled.
  if (f.SammlungID <= 0) f.SammlungID = 1;
  eFormularName->setText(f.Name);
  eBemerkung->setPlainText(f.Bemerkung);
  // On an editable list, setCurrentText puts the text into the edit field even when it is not one
  // of the items.
  cbKategorie->setCurrentText(f.Kategorie);
  cbSammlungID->setCurrentText(QString::number(f.SammlungID));
  cbFormulartyp->setCurrentText(f.Typ);
  cbGruppeA->setCurrentText(f.GruppeA);
  cbGruppeB->setCurrentText(f.GruppeB);
  // The explicit call sets the button state even when none of the setters above changed a text.
  UpdateButtons();
  eFormularName->setFocus();
  // True only through Speichern's accept; Abbrechen and closing the window reject.
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmDLGFormulareigenschaften::UpdateButtons() {
  // The texts are not trimmed, so a category or name made only of spaces still enables saving.
  btSpeichern->setEnabled(!cbKategorie->currentText().isEmpty() && !eFormularName->text().isEmpty());
}

void TfrmDLGFormulareigenschaften::Speichern() {
  // Repeats the button's condition so Speichern never writes a record with an empty category or
  // name.
  if (!btSpeichern->isEnabled()) return;
  TKLFormular& f = klFormularsammlung->AFormular;
  // Invalid or non-positive text is stored as collection number 1, through SammlungIDFromText.
  f.SammlungID = SammlungIDFromText(cbSammlungID->currentText());
  f.Name = eFormularName->text();
  f.Kategorie = cbKategorie->currentText();
  f.Bemerkung = eBemerkung->toPlainText();
  f.GruppeA = cbGruppeA->currentText();
  f.GruppeB = cbGruppeB->currentText();
  // The type is read even from the disabled list, so an existing type is written back unchanged.
  f.Typ = cbFormulartyp->currentText();
  accept();
}
