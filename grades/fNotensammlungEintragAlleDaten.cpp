/*
 * A dialog that asks for one value to write into a field for every pupil. The caller sets lbTitel
 * and, if it wants a check, Pruefen. execute stores the pupil count and runs the dialog modally.
 * All checking happens in the done override: on accept, a non-empty value goes through Pruefen,
 * and then a confirmation is asked, either to delete or to overwrite. Declining the confirmation
 * turns the accept into a rejection, so execute returns false and AWert stays unchanged.
 */
#include "grades/fNotensammlungEintragAlleDaten.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/Prompt.h"

TfrmNotensammlungEintragAlleDaten::TfrmNotensammlungEintragAlleDaten(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotensammlungEintragAlleDaten"));
  setWindowTitle(QStringLiteral("Eintrag für alle Schüler"));
  auto* layout = new QVBoxLayout(this);
  auto* text = new QLabel(QStringLiteral("Bei allen Schülern in diesem Feld den folgenden Inhalt eintragen:"), this);
  text->setWordWrap(true);
  lbTitel = new QLabel(this);
  lbTitel->setObjectName(QStringLiteral("lbTitel"));
  eEintrag = new QLineEdit(this);
  eEintrag->setObjectName(QStringLiteral("eEintrag"));
  layout->addWidget(text);
  layout->addWidget(lbTitel);
  layout->addWidget(eEintrag);
  auto* buttons = new QHBoxLayout;
  auto* btHilfe = new QPushButton(QStringLiteral("Hilfe"), this);
  btHilfe->setObjectName(QStringLiteral("btHilfe"));
  auto* btOK = new QPushButton(QStringLiteral("Ausführen"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  // As the default button, Enter in the line edit triggers accept and so passes through done.
  btOK->setDefault(true);
  auto* btAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
  btAbbrechen->setObjectName(QStringLiteral("btAbbrechen"));
  buttons->addWidget(btHilfe);
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btAbbrechen);
  layout->addLayout(buttons);
  connect(btHilfe, &QPushButton::clicked, this, &TfrmNotensammlungEintragAlleDaten::Hilfe);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmNotensammlungEintragAlleDaten::execute(QString& AWert, int AAnzahl) {
  // Stored before the modal run because done reads it for the delete question.
  FAnzahl = AAnzahl;
  eEintrag->setFocus();
  if (ui::prompter().runModal(*this) != QDialog::Accepted) return false;
  // The dialog was accepted only after the confirmation in done, so this value is the confirmed
  // one.
  AWert = eEintrag->text().trimmed();
  return true;
}

void TfrmNotensammlungEintragAlleDaten::done(int r) {
  if (r == QDialog::Accepted) {
    // An empty field deletes: the question names that, and how many pupils lose their entry.
    const bool leer = eEintrag->text().trimmed().isEmpty();
    // Returning without QDialog::done keeps the dialog open for a correction. An empty value skips
    // Pruefen, and an unset Pruefen accepts any value.
    if (!leer && Pruefen && !Pruefen(eEintrag->text().trimmed())) return;
    // The field name is the text after the first ": " of the title label, e.g. "Fach: Deutsch"
    // gives "Deutsch". Without ": " the section is empty, and the question says only "die
    // Einträge".
    const QString feld = lbTitel->text().section(QStringLiteral(": "), 1).trimmed();
    // The count picks the wording: FAnzahl 1 gives "des einen Schülers", 25 gives "aller 25
    // Schüler".
    const bool ok =
        leer ? ui::confirmAction(KLProgName(), ui::Icon::Warning, QStringLiteral("Einträge aller Schüler löschen?"),
                                 QStringLiteral("Das Feld ist leer: %1 %2 werden gelöscht.<br><br><b>Achtung:<br>Dieser "
                                                "Vorgang kann nicht rückgängig gemacht werden.</b>")
                                     .arg(feld.isEmpty() ? QStringLiteral("die Einträge")
                                                         : QStringLiteral("die Einträge im Feld <b>%1</b>").arg(feld.toHtmlEscaped()),
                                          FAnzahl == 1 ? QStringLiteral("des einen Schülers")
                                                       : QStringLiteral("aller %1 Schüler").arg(FAnzahl)),
                                 QStringLiteral("Einträge löschen"))
             : ui::confirmAction(
                   KLProgName(), ui::Icon::Warning, QStringLiteral("Eintrag für alle Schüler?"),
                   QStringLiteral("Der eingetragene Inhalt wird bei allen Schülern eingetragen.<br><br><b>Achtung:<br>"
                                  "Dieser Vorgang kann nicht rückgängig gemacht werden. Bereits vorhandene Einträge "
                                  "werden dadurch gelöscht.</b>"),
                   QStringLiteral("Ausführen"));
    // Declining closes the dialog as cancelled rather than leaving it open.
    if (!ok) r = QDialog::Rejected;
  }
  QDialog::done(r);
}

void TfrmNotensammlungEintragAlleDaten::Hilfe() {
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Eintrag für alle Schüler");
  d.content = QStringLiteral(
      "Mit dieser Funktion können Sie sehr schnell Daten bei allen Schülern gleichzeitig in Zensuren- oder "
      "Datenfelder eintragen z.B. Eintragungen wie TE (=teilgenommen) oder NE (=nicht erteilt), die oft für die "
      "ganze Klasse gelten.<br><br><B>Achtung:<br>Nach dem Ausfüllen sind evtl. vorhandene frühere Eintrage bei "
      "allen Schülern gelöscht und durch den neuen Wert ersetzt.</B>");
  ui::taskDialog(d);
}
