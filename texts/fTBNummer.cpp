/*
 * A dialog that asks for one or more module codes joined by "+". TTBCodeEdit turns separator
 * keystrokes into "+" and Enter into confirmed. execute clears the field, names the current
 * collection, and reports success only for an accepted, non-empty code.
 */
#include "texts/fTBNummer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"

// Codes 44 to 47 and 9 to 42 except 13 map to '+', e.g. a space (32) or a comma (44); '+' itself
// (43), letters and digits pass through unchanged.
QChar TTBCodeEdit::Translate(QChar AChar) {
  const ushort c = AChar.unicode();
  // Comma, hyphen, full stop, slash, and tab to asterisk: whatever one types between two codes.
  if ((c >= 44 && c <= 47) || (c >= 9 && c <= 42 && c != 13)) return QLatin1Char('+');
  return AChar;
}

void TTBCodeEdit::keyPressEvent(QKeyEvent* event) {
  // Enter is always consumed, so it never reaches the dialog's default button; an empty field
  // confirms nothing.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (!text().isEmpty()) emit confirmed();
    event->accept();
    return;
  }
  const QString typed = event->text();
  // Only a single typed character is translated; anything mapped inserts "+" in its place.
  if (typed.size() == 1 && Translate(typed.at(0)) != typed.at(0)) {
    insert(QStringLiteral("+"));
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

TfrmTBNummer::TfrmTBNummer(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBNummer"));
  setWindowTitle(QStringLiteral("Textbaustein einfügen"));
  auto* label = new QLabel(QStringLiteral("Bitte Textbaustein-Kürzel eingeben"), this);
  lbHinweis = new QLabel(QStringLiteral("(mehrere Textbausteine durch \"+\"  verbinden)"), this);
  lbHinweis->setObjectName(QStringLiteral("lbHinweis"));
  lbSammlungID = new QLabel(this);
  lbSammlungID->setObjectName(QStringLiteral("lbSammlungID"));
  edTBCode = new TTBCodeEdit(this);
  edTBCode->setObjectName(QStringLiteral("edTBCode"));
  btnOK = ui::newButton(QStringLiteral("&OK"), QStringLiteral("btnOK"), this);
  btnAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  btnOK->setDefault(true);
  // The OK button ignores clicks while the field is empty.
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (!edTBCode->text().isEmpty()) accept();
  });
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  connect(edTBCode, &TTBCodeEdit::confirmed, this, &QDialog::accept);
  connect(edTBCode, &QLineEdit::textChanged, this, &TfrmTBNummer::UpdateOK);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(label);
  layout->addWidget(edTBCode);
  layout->addWidget(lbHinweis);
  layout->addWidget(lbSammlungID);
  layout->addLayout(ui::buttonRow({btnOK, btnAbbrechen}));
}

void TfrmTBNummer::UpdateOK() { btnOK->setEnabled(!edTBCode->text().isEmpty()); }

bool TfrmTBNummer::execute() {
  lbSammlungID->setText(QStringLiteral("Bausteinsammlung Nr. ") +
                        QString::number(klTextbausteine ? klTextbausteine->ASammlungID : 1));
  edTBCode->clear();
  UpdateOK();
  edTBCode->setFocus();
  // Accepted alone is not enough: an empty code also gives false.
  return ui::prompter().runModal(*this) == QDialog::Accepted && !edTBCode->text().isEmpty();
}
