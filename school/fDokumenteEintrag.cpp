/*
 * Builds and runs the modal window in which a document's name, date, remark, category and author
 * are entered. The constructor lays out the controls. execute fills the two editable lists from
 * the stored column values, sets the date, takes a snapshot of the shown values with Werte and
 * then runs the window. reject compares the current values with that snapshot. The snapshot must
 * therefore be taken after the controls are filled and before the window runs, or filling them
 * would count as a change.
 */
#include "school/fDokumenteEintrag.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/sys/Clock.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"

namespace {

// Editable, so a category or author not yet in the list can be typed; an entry confirmed with
// Enter is sorted into the list alphabetically.
QComboBox* newTextList(const QString& objectName, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName(objectName);
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::InsertAlphabetically);
  return box;
}

// The values of a column as list entries; the text the caller put into the box stays.
void fillList(QComboBox* ABox, const QString& AFeld) {
  // clear() below also empties the edit text, so the caller's text is kept and put back at the
  // end. For example, a preset "Zeugnis" is still in the field after the list is refilled.
  const QString text = ABox->currentText();
  QStringList values;
  // Without klDokumente the list stays empty, but the caller's text is still restored.
  if (klDokumente) klDokumente->DatenfeldToStrings(AFeld, values, QStringLiteral("<kein Leerstring>"));
  // Case-insensitive, so "abc" and "Abc" end up next to each other.
  values.sort(Qt::CaseInsensitive);
  ABox->clear();
  ABox->addItems(values);
  // No entry is selected, so the restored text is not replaced by the first list value.
  ABox->setCurrentIndex(-1);
  ABox->setEditText(text);
}

}  // namespace

TfrmDokumenteEintrag::TfrmDokumenteEintrag(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDokumenteEintrag"));
  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.2);
  lbDocType = new QLabel(this);
  lbDocType->setObjectName(QStringLiteral("lbDocType"));
  edBezeichnung = new QLineEdit(this);
  edBezeichnung->setObjectName(QStringLiteral("edBezeichnung"));
  edBezeichnung->setMaxLength(150);
  dtDatum = ui::newDateEdit(QStringLiteral("dtDatum"), this);
  dtDatum->setToolTip(QStringLiteral("Erstellungsdatum des Dokuments"));
  mmBemerkung = new QPlainTextEdit(this);
  mmBemerkung->setObjectName(QStringLiteral("mmBemerkung"));
  cbKategorie = newTextList(QStringLiteral("cbKategorie"), this);
  cbErsteller = newTextList(QStringLiteral("cbErsteller"), this);
  auto* info = new QLabel(
      QStringLiteral("Das Dokument wird unter der angegebenen Bezeichnung in der Dokumentensammlung  gespeichert."),
      this);
  info->setWordWrap(true);

  btSpeichern = ui::newButton(QStringLiteral("Speichern"), QStringLiteral("btSpeichern"), this);
  btSpeichern->setDefault(true);
  btSpeichern->setToolTip(QStringLiteral("Das Dokument wird in der Akte gespeichert"));
  // Only "Speichern" reaches accept; the Enter key does too, because the button is the default.
  connect(btSpeichern, &QPushButton::clicked, this, &QDialog::accept);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  // Calls the base QDialog::reject directly, which skips the overridden reject and its question
  // about changes.
  connect(btAbbrechen, &QPushButton::clicked, this, [this] { QDialog::reject(); });
  btHilfe = ui::newButton(QStringLiteral("Hilfe"), QStringLiteral("btHilfe"), this);
  connect(btHilfe, &QPushButton::clicked, this, &TfrmDokumenteEintrag::btHilfeClick);
  // Speichern is clickable only while the name is non-empty; execute sets the state again, because
  // the button starts enabled while the name is still empty.
  connect(edBezeichnung, &QLineEdit::textChanged, this,
          [this](const QString& text) { btSpeichern->setEnabled(!text.isEmpty()); });

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Typ"), lbDocType);
  form->addRow(QStringLiteral("Bezeichnung"), edBezeichnung);
  form->addRow(QStringLiteral("Datum"), dtDatum);
  form->addRow(QStringLiteral("Bemerkung"), mmBemerkung);
  form->addRow(QStringLiteral("Kategorie"), cbKategorie);
  form->addRow(QStringLiteral("Bearbeitet von"), cbErsteller);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitel);
  layout->addLayout(form);
  layout->addWidget(info);
  auto* buttons = ui::buttonRow({btSpeichern, btAbbrechen});
  buttons->insertWidget(0, btHilfe);
  layout->addLayout(buttons);
  resize(460, 420);
}

bool TfrmDokumenteEintrag::execute() {
  setWindowTitle(KLProgName());
  fillList(cbKategorie, QStringLiteral("Kategorie"));
  fillList(cbErsteller, QStringLiteral("Ersteller"));
  // A default-constructed (invalid) Datum shows today's date.
  dtDatum->setDate(Datum.isValid() ? Datum : sys::today());
  btSpeichern->setEnabled(!edBezeichnung->text().isEmpty());
  edBezeichnung->setFocus();
  // The snapshot is taken after the lists, date and name are in place, so only what the user types
  // counts as a change.
  FAnfang = Werte();
  // Both conditions must hold; a run that ends accepted with an empty name still returns false.
  if (ui::prompter().runModal(*this) == QDialog::Accepted && !edBezeichnung->text().isEmpty()) {
    Datum = dtDatum->date();
    return true;
  }
  // Emptying the name leaves no stale name for the caller after a cancelled run.
  edBezeichnung->clear();
  return false;
}

QStringList TfrmDokumenteEintrag::Werte() const {
  // The date is held as ISO text so that all five values compare as strings, and the order of the
  // values is fixed.
  return {edBezeichnung->text(), mmBemerkung->toPlainText(), cbKategorie->currentText(), cbErsteller->currentText(),
          dtDatum->date().toString(Qt::ISODate)};
}

void TfrmDokumenteEintrag::reject() {
  // If nothing was typed, the window closes without asking.
  if (Werte() != FAnfang) {
    const int antwort = ui::askSaveChanges(KLProgName(), QStringLiteral("Dokument speichern?"),
                                           QStringLiteral("Die Angaben zum Dokument wurden geändert. Sollen sie "
                                                          "gespeichert werden?"));
    // Cancel keeps the window open. Yes with a name accepts. Any other answer falls through to the
    // plain reject.
    if (antwort == ui::mrCancel) return;
    if (antwort == ui::mrYes) {
      // Without a name nothing can be stored: the window stays with what was typed.
      if (edBezeichnung->text().isEmpty()) {
        ui::showWarning(QStringLiteral("Zum Speichern braucht das Dokument eine Bezeichnung."));
        return;
      }
      // accept makes runModal return Accepted, so execute returns true and stores the date.
      accept();
      return;
    }
  }
  QDialog::reject();
}

void TfrmDokumenteEintrag::btHilfeClick() {
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Information;
  d.commonButtons = ui::btnOk;
  d.instruction = QStringLiteral("Dokumente einer Kategorien zuordnen");
  d.content = QStringLiteral(
      "Wenn Sie die eingetragenen Dokumente einer <b>Kategorie</b> zuordnen, können Sie später in der "
      "Dokumentenverwaltung alle gleichartigen Dokumente einer Kategorie sehr einfach herausfiltern.<br><br>Wählen Sie "
      "eine vorhandene Kategorie aus der Liste aus oder tragen Sie einfach den Namen einer neuen Kategorie von Hand in "
      "das Feld ein.");
  ui::taskDialog(d);
}
