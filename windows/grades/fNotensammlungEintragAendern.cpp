/*
 * Dialogs that edit one entry of the grade collection. A shared base builds the frame (pupil,
 * subject, archive badge, delete and close buttons) and owns the close logic; the grade and text
 * subclasses fill pnDaten and supply Laden, Uebernehmen and, for grades, EingabenPruefen. Execute
 * copies klNotensammlung->ANote into FNote, decides from the half-year and the pupil's lock
 * whether the entry is read only, calls Laden and runs the dialog modally. Closing goes through
 * done into Schliessen, which checks the input, takes the controls into FNote and writes the entry
 * through ANote and AddANote; a failed write keeps the dialog open. FModified is set by the
 * controls' signals outside of loading and decides whether anything is saved.
 */
#include "windows/grades/fNotensammlungEintragAendern.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "grades/KLNotenpruefung.h"
#include "texts/KLZeugnistext.h"
#include "texts/fTBSelectZeugnis.h"
#include "grades/fVornoteText.h"
#include "platform/sys/Clock.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"

// ---- shared frame

TfrmNotensammlungEintragAendern::TfrmNotensammlungEintragAendern(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Eintrag ändern"));
  lbSchueler = new QLabel(this);
  lbSchueler->setObjectName(QStringLiteral("lbSchueler"));
  QFont f = lbSchueler->font();
  f.setBold(true);
  lbSchueler->setFont(f);
  lbFach = new QLabel(this);
  lbFach->setObjectName(QStringLiteral("lbFach"));
  lbArchiv = new QLabel(QStringLiteral("Archiv"), this);
  lbArchiv->setObjectName(QStringLiteral("lbArchiv"));
  lbArchiv->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
  // Hidden until Execute finds the entry read only; its text then tells archive from locked.
  lbArchiv->hide();
  pnDaten = new QWidget(this);
  pnDaten->setObjectName(QStringLiteral("pnDaten"));
  btDelete = new QPushButton(QStringLiteral("Löschen"), this);
  btDelete->setObjectName(QStringLiteral("btDelete"));
  btDelete->setToolTip(QStringLiteral("Eintrag löschen"));
  // Not auto-default, so Return in a field goes to btOK and never to delete.
  btDelete->setAutoDefault(false);
  btOK = new QPushButton(QStringLiteral("Schließen"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  auto* layout = new QVBoxLayout(this);
  auto* kopf = new QHBoxLayout;
  kopf->addWidget(lbSchueler, 1);
  kopf->addWidget(lbArchiv);
  layout->addLayout(kopf);
  layout->addWidget(lbFach);
  layout->addWidget(pnDaten, 1);
  auto* unten = new QHBoxLayout;
  unten->addWidget(btDelete);
  unten->addStretch();
  unten->addWidget(btOK);
  layout->addLayout(unten);
  // Only OK is wired here; the subclasses connect btDelete themselves. Accept ends in
  // done(Accepted), so Schliessen does the saving.
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
}

bool TfrmNotensammlungEintragAendern::Execute() {
  // A copy: lookups while the dialog is open may use the collection's work entry.
  FNote = klNotensammlung->ANote;
  // The entry's pupil, freshly: its lock decides whether anything may change.
  if (FNote.Schueler_ID > 0) SchuelerLoad(FNote.Schueler_ID);
  FModified = false;
  FGespeichert = false;
  setWindowTitle(QStringLiteral("Eintrag ändern  - ") + JahrToSchuljahr(FNote.SJ) + QLatin1Char(' ') +
                 QString::number(FNote.HJ) + QStringLiteral(". Halbjahr  - Zeugnis"));
  lbSchueler->setText(klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name + QStringLiteral(", geb. ") +
                      DateToText(QString(), klSchueler->Geburtsdatum));
  // An entry counts as archive when its school year or half-year differs from the school's current
  // one; for example, an entry of half-year 2 is archive while the school is in half-year 1 of the
  // same year.
  FArchiv = FNote.SJ != SchuljahrToJahr(klSchule->Schuljahr) || FNote.HJ != klSchule->Halbjahr;
  // The lock counts only when the loaded pupil is the entry's own; with no Schueler_ID nothing was
  // loaded, and another pupil's lock is not applied.
  FGesperrt = klSchueler->ID == FNote.Schueler_ID && klSchueler->MLocked;
  Laden();
  // Laden sets texts that can fire change signals; clearing again means opening alone never counts
  // as a change.
  FModified = false;
  // Read-only entries keep their controls visible but disabled, hide delete and show the badge;
  // only the locked case gets an explaining tooltip.
  if (Gesperrt()) {
    pnDaten->setEnabled(false);
    btDelete->hide();
    lbArchiv->setText(FArchiv ? QStringLiteral("Archiv") : QStringLiteral("Gesperrt"));
    lbArchiv->setToolTip(FArchiv ? QString() : QStringLiteral("Schüler gesperrt - Daten können nicht verändert werden"));
    lbArchiv->show();
  }
  // Returns once the dialog has closed; FGespeichert is set only by a successful write in
  // Schliessen.
  ui::prompter().runModal(*this);
  return FGespeichert;
}

// OK, Escape and the window's close button all arrive here; when Schliessen returns false,
// QDialog::done is never reached and the dialog stays open.
void TfrmNotensammlungEintragAendern::done(int r) { Schliessen(r); }

bool TfrmNotensammlungEintragAendern::Schliessen(int r) {
  // Read only (also since another program took the file over): the entry stays to be copied, or goes;
  // no save is tried.
  if (Schreibgeschuetzt() && !Gesperrt() && FModified) {
    SchreibschutzNachtragen(this);
    // If the user keeps the typing, false keeps the dialog open with it; otherwise it closes
    // rejected with nothing saved.
    if (!EingabenVerwerfen()) return false;
    FModified = false;
    QDialog::done(QDialog::Rejected);
    return true;
  }
  // Escape or the window's close button after typing: what was typed is offered for saving, and
  // "Abbrechen" keeps the window with it.
  if (r != QDialog::Accepted && !Gesperrt() && FModified) {
    const int antwort = ui::askSaveChanges(KLProgName(), QStringLiteral("Eintrag speichern?"),
                                           QStringLiteral("Der Eintrag wurde geändert. Sollen die Änderungen "
                                                          "gespeichert werden?"));
    if (antwort == ui::mrCancel) return false;
    // Yes re-enters as an OK close, so the check and save below run exactly once; No falls through
    // with r unchanged and closes without saving.
    if (antwort == ui::mrYes) return Schliessen(QDialog::Accepted);
  }
  // Checks run only after a change; a refused check keeps the dialog and focuses the field.
  if (r == QDialog::Accepted && !Gesperrt() && FModified && !EingabenPruefen()) return false;
  // Uebernehmen is false when nothing changed, so an unchanged OK closes without a write and
  // Execute returns false.
  if (r == QDialog::Accepted && !Gesperrt() && Uebernehmen()) {
    // The edited copy goes back into the collection's work entry, stamped with the dialog's entry
    // kind and today's date; AddANote writes it, and any result other than 1 counts as failure.
    TKLNote& n = klNotensammlung->ANote;
    n = FNote;
    n.Art = NotenartDialog;
    n.Datum = sys::today();
    if (klNotensammlung->AddANote() != 1) {
      // Nothing typed is lost: the dialog stays open with it (read only, where another program took the
      // file over just now).
      SchreibschutzNachtragen(this);
      ui::showMessage(klNotensammlung->Fehlertext);
      return false;
    }
    FModified = false;
    FGespeichert = true;
  }
  // Reached for a saved, unchanged, read-only or discarded close, with r passed on as given.
  QDialog::done(r);
  return true;
}

// ---- grade

TfrmNotensammlungEintragAendernNote::TfrmNotensammlungEintragAendernNote(QWidget* parent)
    : TfrmNotensammlungEintragAendern(parent) {
  setObjectName(QStringLiteral("frmNotensammlungEintragAendernNote"));
  auto* form = new QFormLayout(pnDaten);
  eNote = new QLineEdit(pnDaten);
  eNote->setObjectName(QStringLiteral("eNote"));
  eKurs = new QComboBox(pnDaten);
  eKurs->setObjectName(QStringLiteral("eKurs"));
  eKurs->setEditable(true);
  eAnmerkung = new QLineEdit(pnDaten);
  eAnmerkung->setObjectName(QStringLiteral("eAnmerkung"));
  eFachName = new QComboBox(pnDaten);
  eFachName->setObjectName(QStringLiteral("eFachName"));
  eFachName->setEditable(true);
  eFachName->setToolTip(QStringLiteral("Fachname bei Auswahlfächern"));
  form->addRow(QStringLiteral("Note"), eNote);
  form->addRow(QStringLiteral("Kurs"), eKurs);
  form->addRow(QStringLiteral("Anmerkung"), eAnmerkung);
  form->addRow(QStringLiteral("Fachname (Wahlfächer)"), eFachName);
  resize(460, 260);
  // Only user edits count: FLoading is set during Laden, when clear and setEditText fire
  // editTextChanged.
  const auto geaendert = [this] {
    if (!FLoading) FModified = true;
  };
  connect(eNote, &QLineEdit::textEdited, this, geaendert);
  connect(eAnmerkung, &QLineEdit::textEdited, this, geaendert);
  connect(eKurs, &QComboBox::editTextChanged, this, geaendert);
  connect(eFachName, &QComboBox::editTextChanged, this, geaendert);
  connect(btDelete, &QPushButton::clicked, this, &TfrmNotensammlungEintragAendernNote::Loeschen);
}

void TfrmNotensammlungEintragAendernNote::Laden() {
  FLoading = true;
  // An entry without a group takes its subject's group from the collection; the group picks the
  // subject-name list and is passed to the grade check.
  if (FNote.Gruppe.isEmpty()) FNote.Gruppe = klNotensammlung->GetFachGruppe(FNote.FachKZ);
  static const QStringList eigeneListen{QStringLiteral("HS"), QStringLiteral("RE"), QStringLiteral("AG"),
                                        QStringLiteral("FU")};
  QStringList namen;
  // HS, RE, AG and FU have a selection list under their own code; every other subject uses the
  // list of its group.
  klOptions->AuswahldatenSetStringsName(namen, eigeneListen.contains(FNote.FachKZ) ? FNote.FachKZ : FNote.Gruppe,
                                        QString());
  eFachName->clear();
  eFachName->addItems(namen);
  // The lookup leaves the entry's subject in AFach, whose courses the box offers.
  lbFach->setText(FNote.FachKZ + QStringLiteral(" - ") + klNotensammlung->GetFachBezeichnung(FNote.FachKZ) +
                  QStringLiteral("   [") + FNote.Gruppe + QLatin1Char(']'));
  // Kept so the course check in EingabenPruefen uses this subject's courses, whatever AFach holds
  // later.
  FKursbezeichnungen = klNotensammlung->AFach.Kursbezeichnungen;
  eKurs->clear();
  // Up to ten comma-separated course names, trimmed, with empty ones skipped; "E, G ,,Z" gives E,
  // G and Z. The box stays editable, so other courses can be typed.
  for (int i = 1; i <= 10; ++i) {
    const QString kurs = GetToken(klNotensammlung->AFach.Kursbezeichnungen, QLatin1Char(','), quint8(i)).trimmed();
    if (!kurs.isEmpty()) eKurs->addItem(kurs);
  }
  // Values are set after the lists are filled, since clear() on a combo box would wipe its edit
  // text.
  eNote->setText(FNote.Note);
  eKurs->setEditText(FNote.Kurs);
  eAnmerkung->setText(FNote.Anmerkung);
  eFachName->setEditText(FNote.FachName);
  FLoading = false;
}

bool TfrmNotensammlungEintragAendernNote::Uebernehmen() {
  if (!FModified) return false;
  // A grade entry that still has no group is filed under PF.
  if (FNote.Gruppe.isEmpty()) FNote.Gruppe = QStringLiteral("PF");
  FNote.Note = eNote->text();
  FNote.Kurs = eKurs->currentText();
  FNote.Anmerkung = eAnmerkung->text();
  FNote.FachName = eFachName->currentText();
  return true;
}

bool TfrmNotensammlungEintragAendernNote::EingabenPruefen() {
  // Only what was typed: a stored value the scale lacks does not stop a change of the remark.
  if (eNote->text() != FNote.Note) {
    const TKLEingabeUrteil note = NotenfeldPruefen(eNote->text(), FNote.FachKZ, FNote.Gruppe);
    if (!EingabeAnnehmen(note)) {
      eNote->setFocus();
      eNote->selectAll();
      return false;
    }
    // The value the check returns replaces what was typed and is what Uebernehmen takes.
    eNote->setText(note.Wert);
  }
  if (eKurs->currentText() != FNote.Kurs) {
    // Checked against the course list saved by Laden, not the current AFach.
    const TKLEingabeUrteil kurs = KursPruefen(eKurs->currentText(), FNote.FachKZ, FKursbezeichnungen);
    if (!EingabeAnnehmen(kurs)) {
      eKurs->setFocus();
      return false;
    }
    eKurs->setEditText(kurs.Wert);
  }
  return true;
}

void TfrmNotensammlungEintragAendernNote::Loeschen() {
  // Deleting only empties the fields and marks a change; the empty entry is written on OK like any
  // edit, and Escape asks first.
  if (!ui::confirmDestructive(QStringLiteral("Möchten Sie den Eintrag wirklich löschen?"), klProg->PName)) return;
  eNote->clear();
  eKurs->setEditText(QString());
  eAnmerkung->clear();
  eFachName->setEditText(QString());
  FModified = true;
}

// ---- text

TfrmNotensammlungEintragAendernText::TfrmNotensammlungEintragAendernText(QWidget* parent)
    : TfrmNotensammlungEintragAendern(parent) {
  setObjectName(QStringLiteral("frmNotensammlungEintragAendernText"));
  auto* layout = new QHBoxLayout(pnDaten);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* editor = new TZeugnistextEditor(pnDaten);
  // Every key in the editor is first handed to TextKey.
  editor->KeyHook = [this](QKeyEvent* e) { return TextKey(e); };
  eText_WP = editor;
  eText_WP->setObjectName(QStringLiteral("eText_WP"));
  eText_WP->setAcceptRichText(false);
  layout->addWidget(eText_WP, 1);
  auto* knoepfe = new QVBoxLayout;
  btTextbau = new QPushButton(QStringLiteral("Textbausteine"), pnDaten);
  btTextbau->setObjectName(QStringLiteral("btTextbau"));
  btTextbau->setToolTip(QStringLiteral("Textbausteinliste anzeigen\n\nTipp: Kürzel eines Textbausteins eintippen und "
                                       "die Taste # drücken fügt den Baustein direkt ein."));
  btVNText = new QPushButton(QStringLiteral("Vorhalbjahr"), pnDaten);
  btVNText->setObjectName(QStringLiteral("btVNText"));
  btVNText->setToolTip(QStringLiteral("Eintrag aus dem Vorhalbjahr übernehmen"));
  for (QPushButton* b : {btTextbau, btVNText}) {
    b->setAutoDefault(false);
    knoepfe->addWidget(b);
  }
  knoepfe->addStretch();
  layout->addLayout(knoepfe);
  resize(720, 420);
  // textChanged also fires while loading, so FLoading guards it.
  connect(eText_WP, &QTextEdit::textChanged, this, [this] {
    if (!FLoading) FModified = true;
  });
  connect(btTextbau, &QPushButton::clicked, this, &TfrmNotensammlungEintragAendernText::Textbausteine);
  connect(btVNText, &QPushButton::clicked, this, &TfrmNotensammlungEintragAendernText::Vorhalbjahr);
  connect(btDelete, &QPushButton::clicked, this, &TfrmNotensammlungEintragAendernText::Loeschen);
}

void TfrmNotensammlungEintragAendernText::SchriftZuruecksetzen() {
  const QFont f(QStringLiteral("Arial"), 12);
  eText_WP->setFont(f);
  // Set both as the widget font and as the cursor's format, so typing after a clear uses it too.
  eText_WP->setCurrentFont(f);
}

void TfrmNotensammlungEintragAendernText::Laden() {
  FLoading = true;
  lbFach->setText(klNotensammlung->GetFachBezeichnung(FNote.FachKZ));
  SchriftZuruecksetzen();
  // ZeugnistextLaden reports whether the stored text is formatted; Uebernehmen stores it in the
  // same form.
  FFormatiert = ZeugnistextLaden(*eText_WP, FNote.Text);
  // Cleared so loading itself is not seen as a change by Uebernehmen.
  eText_WP->document()->setModified(false);
  // Archive or locked: the editor becomes read only and the helper buttons disappear, besides
  // pnDaten being disabled in Execute.
  eText_WP->setReadOnly(Gesperrt());
  btTextbau->setVisible(!Gesperrt());
  btVNText->setVisible(!Gesperrt());
  eText_WP->setFocus();
  eText_WP->moveCursor(QTextCursor::End);
  FLoading = false;
}

bool TfrmNotensammlungEintragAendernText::Uebernehmen() {
  // Either flag counts: TextKey and the buttons set FModified, while the document's own flag
  // catches other edits.
  if (!FModified && !eText_WP->document()->isModified()) return false;
  // A text entry that still has no group is filed under TEXT.
  if (FNote.Gruppe.isEmpty()) FNote.Gruppe = QStringLiteral("TEXT");
  // A formatted text stays formatted.
  FNote.Text = ZeugnistextSpeichern(*eText_WP, FFormatiert, true);
  return true;
}

bool TfrmNotensammlungEintragAendernText::TextKey(QKeyEvent* AEvent) {
  // On a read-only editor the text is never changed; printable keys report true, all others false.
  if (eText_WP->isReadOnly()) return !AEvent->text().isEmpty() && AEvent->text().at(0).isPrint();
  if (!ZeugnistextTaste(*eText_WP, AEvent, FFormatiert)) return false;
  // A key the helper took counts as a change.
  FModified = true;
  return true;
}

void TfrmNotensammlungEintragAendernText::Textbausteine() {
  if (Gesperrt()) return;
  // The picker is given the text-module category of the entry's subject each time before it opens.
  klTextbausteine->ABereich = TKLNotensammlung::GetFachTBKategorie(FNote.FachKZ);
  // Built once per dialog and reused; the dialog's done deletes it.
  if (!FTBSelect) {
    FTBSelect = new TfrmTBSelectZeugnis(this);
    FTBSelect->NotenfelderAusblenden();
    connect(FTBSelect, &TfrmTBSelectZeugnis::inserted, this, [this](bool formatiert) {
      // Once formatted text is inserted the entry stays formatted.
      FFormatiert = FFormatiert || formatiert;
      FModified = true;
    });
  }
  FTBSelect->Zeigen(eText_WP, this);
}

void TfrmNotensammlungEintragAendernText::HideTBSelect() {
  if (FTBSelect) FTBSelect->hide();
}

void TfrmNotensammlungEintragAendernText::Vorhalbjahr() {
  if (Gesperrt()) return;
  // Hidden so the picker does not insert into the text while the other dialog is open.
  HideTBSelect();
  TfrmVornoteText dlg(this);
  dlg.setWindowTitle(QStringLiteral("Einträge Vorhalbjahre"));
  dlg.lbTitel->setText(FNote.FachKZ);
  // Cancelled: the current text stays untouched.
  if (!dlg.Execute(FNote.Schueler_ID, FNote.FachKZ)) return;
  // The chosen earlier text replaces the whole current text, and its format decides FFormatiert.
  eText_WP->clear();
  FFormatiert = IsRTFText(dlg.AuswahlText);
  if (!dlg.AuswahlText.isEmpty()) TBInsertText(*eText_WP, dlg.AuswahlText);
  FModified = true;
}

void TfrmNotensammlungEintragAendernText::Loeschen() {
  HideTBSelect();
  if (!ui::confirmDestructive(QStringLiteral("Möchten Sie den Text wirklich löschen?"), klProg->PName)) return;
  // Only the editor is emptied; the empty text is written on OK.
  eText_WP->clear();
  SchriftZuruecksetzen();
  FFormatiert = false;
  FModified = true;
}

void TfrmNotensammlungEintragAendernText::done(int r) {
  // The picker lives until the dialog really closes.
  if (!Schliessen(r)) return;  // the save was refused; the dialog stays
  if (FTBSelect) {
    FTBSelect->hide();
    delete FTBSelect;
    FTBSelect = nullptr;
  }
}

// Both dialog kinds load and save through the same base Execute and Schliessen.
bool NotensammlungEintragAendern(QWidget* AParent, bool AText) {
  if (AText) {
    TfrmNotensammlungEintragAendernText dlg(AParent);
    return dlg.Execute();
  }
  TfrmNotensammlungEintragAendernNote dlg(AParent);
  return dlg.Execute();
}
