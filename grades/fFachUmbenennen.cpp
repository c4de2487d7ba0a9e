/*
 * A dialog that gives a subject a new key: a combo lists the subjects, a line edit takes the new
 * key, and "Ausführen" checks, confirms and applies the rename through klNotensammlung. Execute
 * refuses in read-only mode, fills the list and runs the dialog modally. FillFaecher keeps FIDs
 * and FKuerzel parallel to the combo items, so a combo index leads to a subject id and its key.
 * After a successful rename the list is rebuilt with the new key chosen, so the dialog stays open;
 * "Schließen" rejects it.
 */
#include "grades/fFachUmbenennen.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSound.h"
#include "grades/KLNotensammlung.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmFachUmbenennen::TfrmFachUmbenennen(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmFachUmbenennen"));
  setMinimumWidth(420);

  QFrame* pnTop = ui::newTitleStrip(QStringLiteral("Fach umbenennen"), this);

  cbFeldname = new QComboBox(this);
  cbFeldname->setObjectName(QStringLiteral("cbFeldname"));
  eData = new QLineEdit(this);
  eData->setObjectName(QStringLiteral("eData"));
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Fach (Kürzel)"), cbFeldname);
  form->addRow(QStringLiteral("Neuer Name (Kürzel)"), eData);

  btAusfuehren = ui::newButton(QStringLiteral(" Ausführen"), QStringLiteral("btAusfuehren"), this);
  btSchliessen = ui::newButton(QStringLiteral(" Schließen"), QStringLiteral("btSchliessen"), this);
  btSchliessen->setToolTip(QStringLiteral("Fenster schließen"));
  // UpdateButtons enables the button only when a subject is chosen and the new name is not empty.
  btAusfuehren->setEnabled(false);
  connect(btAusfuehren, &QPushButton::clicked, this, &TfrmFachUmbenennen::btAusfuehrenClick);
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
  // Focus moves to the new name only when an entry is chosen; index -1, as after a cleared list,
  // leaves the focus where it is.
  connect(cbFeldname, &QComboBox::currentIndexChanged, this, [this] {
    UpdateButtons();
    if (cbFeldname->currentIndex() >= 0) eData->setFocus();
  });
  connect(eData, &QLineEdit::textChanged, this, &TfrmFachUmbenennen::UpdateButtons);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->addWidget(pnTop);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(8, 4, 8, 0);
  body->addLayout(form);
  body->addLayout(ui::buttonRow({btAusfuehren, btSchliessen}));
  layout->addLayout(body);
}

bool TfrmFachUmbenennen::Execute(const QString& AFachKZ) {
  // Refused before anything is chosen or typed.
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return false;
  }
  setWindowTitle(KLProgName());
  FillFaecher(AFachKZ);
  return ui::prompter().runModal(*this) == ui::mrOk;
}

void TfrmFachUmbenennen::FillFaecher(const QString& AFachKZ) {
  QStringList items;
  // FIDs comes back with the items, and the code relies on it lining up with them: combo index i
  // is subject FIDs[i].
  klNotensammlung->FaecherToStrings(items, FIDs, KeineLeerzeile);
  // The key of each item, for choosing one by its key.
  FKuerzel.clear();
  for (const int id : FIDs) {
    // SetAFach loads the subject into AFach; its Name is the key that FKuerzel is searched by.
    klNotensammlung->SetAFach(id, QString());
    FKuerzel << klNotensammlung->AFach.Name;
  }
  // Blocks currentIndexChanged while the list is cleared and refilled, so the lambda does not run
  // and steal focus; UpdateButtons is called explicitly below instead.
  const QSignalBlocker quiet(cbFeldname);
  cbFeldname->clear();
  cbFeldname->addItems(items);
  // An empty AFachKZ leaves nothing chosen; a key not in the list also gives indexOf -1, with the
  // same result.
  cbFeldname->setCurrentIndex(AFachKZ.isEmpty() ? -1 : int(FKuerzel.indexOf(AFachKZ)));
  UpdateButtons();
}

void TfrmFachUmbenennen::UpdateButtons() {
  btAusfuehren->setEnabled(cbFeldname->currentIndex() >= 0 && !eData->text().isEmpty());
}

void TfrmFachUmbenennen::btAusfuehrenClick() {
  // Checked again at the moment of the write, on the click path.
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return;
  }
  const int index = cbFeldname->currentIndex();
  // Refuses an index with no matching id, such as -1 when nothing is chosen.
  if (index < 0 || index >= FIDs.size()) return;
  // The old key is read from the record itself, not from FKuerzel.
  klNotensammlung->SetAFach(FIDs[index], QString());
  const QString alt = klNotensammlung->AFach.Name;
  // Blanks around a key are a typing error, not part of it.
  const QString neu = eData->text().trimmed();
  // An empty text from FachUmbenennenFehler means the rename is allowed; otherwise the new name is
  // selected so it can be retyped at once.
  if (const QString fehler = klNotensammlung->FachUmbenennenFehler(alt, neu); !fehler.isEmpty()) {
    ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Warning, ui::btnOk);
    eData->setFocus();
    eData->selectAll();
    return;
  }
  // Both names are HTML-escaped because the question is rich text with <b> tags.
  if (!ui::confirmAction(KLProgName(), ui::Icon::Question, QStringLiteral("Fach umbenennen?"),
                         QStringLiteral("Alter Name:  <b>") + alt.toHtmlEscaped() + QStringLiteral("</b><br>") +
                             QStringLiteral("Neuer Name:  <b>") + neu.toHtmlEscaped() + QStringLiteral("</b>"),
                         QStringLiteral("Fach umbenennen")))
    return;

  // Both buttons are disabled while the rename runs, which prevents a second click. "Ausführen" is
  // enabled again only by UpdateButtons on failure or by FillFaecher on success.
  ui::prompter().setBusyCursor(true);
  btAusfuehren->setEnabled(false);
  btSchliessen->setEnabled(false);
  // A negative count means failure, with the reason in Fehlertext.
  const int geaendert = klNotensammlung->FachUmbenennen(alt, neu);
  ui::prompter().beep();
  btSchliessen->setEnabled(true);
  ui::prompter().setBusyCursor(false);
  if (geaendert < 0) {
    UpdateButtons();
    ui::prompter().messageBox(klNotensammlung->Fehlertext, KLProgName(), ui::Icon::Warning, ui::btnOk);
    return;
  }
  PlaySoundRes(QStringLiteral("signal"));
  ui::TaskDialog fertig;
  fertig.title = KLProgName();
  fertig.instruction = QStringLiteral("Der Fachname wurde geändert.");
  ui::taskDialog(fertig);
  // The list shows the new key, still chosen, for a further rename.
  eData->clear();
  FillFaecher(neu);
}
