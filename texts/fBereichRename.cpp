/*
 * A dialog that renames a text-module area. execute fills the combo box with
 * klTextbausteine->Bereiche, preselects the given name and returns true when the user confirms.
 * BezeichnungAlt and BezeichnungNeu then hold the two names, trimmed. UpdateAusfuehren runs on
 * every edit of either field and enables Ausführen only for a valid pair.
 */
#include "texts/fBereichRename.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"

TfrmBereichRename::TfrmBereichRename(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmBereichRename"));
  setWindowTitle(QStringLiteral("Textbausteinsammlung"));
  auto* heading = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  heading->setText(klTextbausteine->Gruppenbezeichnung + QStringLiteral(" umbenennen"));
  eBezeichnungAlt = new QComboBox(this);
  eBezeichnungAlt->setObjectName(QStringLiteral("eBezeichnungAlt"));
  eBezeichnungAlt->setEditable(true);
  eBezeichnungNeu = new QLineEdit(this);
  eBezeichnungNeu->setObjectName(QStringLiteral("eBezeichnungNeu"));
  btnAusfuehren = ui::newButton(QStringLiteral("Ausführen"), QStringLiteral("btnAusfuehren"), this);
  btnAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  btnAusfuehren->setDefault(true);
  connect(btnAusfuehren, &QPushButton::clicked, this, [this] {
    // The names are taken only while the button is enabled.
    if (!btnAusfuehren->isEnabled()) return;
    BezeichnungAlt = eBezeichnungAlt->currentText().trimmed();
    BezeichnungNeu = eBezeichnungNeu->text().trimmed();
    accept();
  });
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  connect(eBezeichnungAlt, &QComboBox::editTextChanged, this, &TfrmBereichRename::UpdateAusfuehren);
  connect(eBezeichnungNeu, &QLineEdit::textChanged, this, &TfrmBereichRename::UpdateAusfuehren);
  // The filter is set on both the combo box and its line edit, so a click on either one clears the
  // new name.
  eBezeichnungAlt->installEventFilter(this);
  if (eBezeichnungAlt->lineEdit()) eBezeichnungAlt->lineEdit()->installEventFilter(this);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Alte Bezeichnung"), eBezeichnungAlt);
  form->addRow(QStringLiteral("Neue Bezeichnung"), eBezeichnungNeu);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addLayout(form);
  layout->addStretch();
  layout->addLayout(ui::buttonRow({btnAusfuehren, btnAbbrechen}));
}

bool TfrmBereichRename::eventFilter(QObject* watched, QEvent* event) {
  // Choosing another old name starts the new one afresh.
  if (event->type() == QEvent::MouseButtonPress) {
    eBezeichnungNeu->clear();
    eBezeichnungNeu->setFocus();
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmBereichRename::UpdateAusfuehren() {
  const QString alt = eBezeichnungAlt->currentText();
  const QString neu = eBezeichnungNeu->text();
  // "<alle>" cannot be renamed. The comparison uses the untrimmed texts, so "A " and "A" count as
  // different here.
  btnAusfuehren->setEnabled(alt != QLatin1String("<alle>") && !neu.isEmpty() && alt != neu);
}

bool TfrmBereichRename::execute(const QString& ABezeichnungAlt) {
  // Cleared first so that a cancelled run leaves both names empty.
  BezeichnungAlt.clear();
  BezeichnungNeu.clear();
  eBezeichnungAlt->clear();
  eBezeichnungAlt->addItems(klTextbausteine->Bereiche);
  eBezeichnungAlt->setEditText(ABezeichnungAlt);
  eBezeichnungNeu->clear();
  eBezeichnungNeu->setFocus();
  // Sets the button for the preselected name before the dialog shows.
  UpdateAusfuehren();
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}
