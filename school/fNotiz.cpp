/*
 * Runs the note window over the document store's one work record, klDokumente->ADokument: execute
 * fills the category list, NotizLoad either loads note aDID into that record or prepares a fresh
 * one for the pupil, and the user then edits it. Each edit sets FModified through Modified, while
 * FLoading keeps the window's own filling of its controls from counting as an edit. NotizSave
 * writes the record and is reached from "Speichern", from the question in reject and before
 * printing. btCopyClick turns a loaded note into a new one by clearing its ID and date, and
 * FSaved, the result of execute, is reset by each NotizLoad.
 */
#include "school/fNotiz.h"

#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/sys/Clock.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Hint.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"

namespace {

// A flat (auto-raised) tool button with an icon from the program's icon set, parented to the
// window so Qt deletes it together with the window.
QToolButton* newToolButton(const QString& icon, const QString& objectName, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  button->setIcon(ui::icon(icon));
  button->setAutoRaise(true);
  return button;
}

}  // namespace

TfrmNotiz::TfrmNotiz(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotiz"));
  setMinimumSize(400, 400);
  Memo = new QPlainTextEdit(this);
  Memo->setObjectName(QStringLiteral("Memo"));
  cbKategorie = new QComboBox(this);
  cbKategorie->setObjectName(QStringLiteral("cbKategorie"));
  // Editable with alphabetical insertion: a category typed by hand and confirmed with Enter in the
  // box is added to the list at its sorted place.
  cbKategorie->setEditable(true);
  cbKategorie->setInsertPolicy(QComboBox::InsertAlphabetically);
  ui::setHint(cbKategorie, QStringLiteral("Kategorie  (Kürzel)"),
              QStringLiteral("Kategorie aus Liste auswählen oder neue Kategorie von Hand eintragen.\n* freiwillige Angabe"));
  lbDatum = new QLabel(this);
  lbDatum->setObjectName(QStringLiteral("lbDatum"));
  btCopy = newToolButton(QStringLiteral("edit-copy"), QStringLiteral("btCopy"), this);
  ui::setHint(btCopy, QStringLiteral("Notiz kopieren"), QStringLiteral("(Neue Notiz als Kopie der vorhandenen Notiz anlegen)"));
  btPrint = newToolButton(QStringLiteral("document-print"), QStringLiteral("btPrint"), this);
  btPrint->setToolTip(QStringLiteral("Notiz drucken"));
  btSpeichern = ui::newButton(QStringLiteral("&Speichern"), QStringLiteral("btSpeichern"), this);
  btAbbrechen = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btAbbrechen"), this);
  // The default button is "Abbrechen", not "Speichern"; keyPressEvent keeps a stray Enter from
  // pressing it.
  btAbbrechen->setDefault(true);

  // Text and category both feed Modified; changes made while FLoading is set are ignored there.
  connect(Memo, &QPlainTextEdit::textChanged, this, &TfrmNotiz::Modified);
  connect(cbKategorie, &QComboBox::currentTextChanged, this, &TfrmNotiz::Modified);
  connect(btSpeichern, &QPushButton::clicked, this, &TfrmNotiz::btSpeichernClick);
  connect(btAbbrechen, &QPushButton::clicked, this, &TfrmNotiz::btAbbrechenClick);
  connect(btCopy, &QToolButton::clicked, this, &TfrmNotiz::btCopyClick);
  connect(btPrint, &QToolButton::clicked, this, &TfrmNotiz::btPrintClick);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(QStringLiteral("Kategorie"), this));
  top->addWidget(cbKategorie, 1);
  top->addWidget(lbDatum);
  top->addWidget(btCopy);
  top->addWidget(btPrint);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(Memo, 1);
  layout->addLayout(ui::buttonRow({btSpeichern, btAbbrechen}));
  // The note is typed first (it has the focus), but Tab goes as the eye reads.
  ui::tabInOrder({cbKategorie, btCopy, btPrint, Memo, btSpeichern, btAbbrechen});
}

bool TfrmNotiz::execute(int aDID, int aPID, const QString& aTyp) {
  FDID = aDID;
  FPID = aPID;
  FTyp = aTyp;
  QStringList kategorien;
  // Without a document store the list stays empty; the values are then sorted without regard to
  // case, so "abc" and "Abc" sit next to each other.
  if (klDokumente) klDokumente->DatenfeldToStrings(QStringLiteral("Kategorie"), kategorien, QString());
  kategorien.sort(Qt::CaseInsensitive);
  // Clearing and filling the box emits currentTextChanged, which would otherwise mark the note as
  // changed before the user touched it.
  FLoading = true;
  cbKategorie->clear();
  cbKategorie->addItems(kategorien);
  FLoading = false;
  NotizLoad();
  // Blocks until the window closes; FSaved then reports a successful write even when the user
  // cancelled a later edit.
  ui::prompter().runModal(*this);
  return FSaved;
}

void TfrmNotiz::NotizLoad() {
  TKLDokument& d = klDokumente->ADokument;
  // A negative aDID and a failed load (negative result) both give a new note, and FDID -1 tells
  // copy and print that nothing is stored yet.
  if (FDID < 0 || klDokumente->ADokument_Load(FDID) < 0) {
    FDID = -1;
    d.Clear();
    // A new note is dated today at midnight; the change time DatumB is only set when it is
    // written.
    d.DatumE = QDateTime(sys::today(), QTime(0, 0));
    d.Typ = FTyp;
    d.Bezeichnung = QStringLiteral("Notiz");
    d.PID = FPID;
    setWindowTitle(QStringLiteral("Neue Notiz"));
  } else {
    setWindowTitle(QStringLiteral("Notiz Nr. ") + QString::number(d.ID));
  }
  FLoading = true;
  Memo->setPlainText(d.Bemerkung);
  Memo->moveCursor(QTextCursor::End);
  // Clearing the selection first lets the edit text show a category that is not in the list
  // without a list item being chosen.
  cbKategorie->setCurrentIndex(-1);
  cbKategorie->setEditText(d.Kategorie);
  FLoading = false;
  Memo->setFocus();
  lbDatum->setText(d.DatumE.date().toString(QStringLiteral("dd.MM.yyyy")));
  // Right after loading nothing counts as changed: "Speichern" waits for an edit and copying needs
  // a stored note.
  btSpeichern->setEnabled(false);
  btCopy->setEnabled(FDID >= 0);
  FModified = false;
  FSaved = false;
}

bool TfrmNotiz::NotizSave() {
  // An unchanged or empty note is not written; with an empty changed note "Speichern" therefore
  // leaves the window open.
  if (!FModified || Memo->toPlainText().isEmpty()) return false;
  TKLDokument& d = klDokumente->ADokument;
  d.Bemerkung = Memo->toPlainText();
  d.Kategorie = cbKategorie->currentText();
  d.DatumB = sys::now();
  const int id = klDokumente->ADokument_Save();
  // A negative id is a failed write: FModified stays set, so closing still asks about the text.
  if (id < 0) return false;
  // The store's id goes into FDID as well, so printing right after a new note finds it.
  FDID = id;
  d.ID = id;
  FSaved = true;
  FModified = false;
  return true;
}

void TfrmNotiz::Modified() {
  if (FLoading) return;
  FModified = true;
  // Enabled only for text that is not empty, matching NotizSave's refusal of an empty note.
  btSpeichern->setEnabled(!Memo->toPlainText().isEmpty());
}

void TfrmNotiz::btSpeichernClick() {
  if (FModified && !NotizSave()) return;  // not written: the text stays in the window
  accept();
}

void TfrmNotiz::btAbbrechenClick() {
  FModified = false;
  // Calls the base class directly, past this class's reject, so "Abbrechen" drops changes without
  // a question.
  QDialog::reject();
}

void TfrmNotiz::reject() {
  if (FModified && !Memo->toPlainText().isEmpty()) {
    const int answer = ui::askSaveChanges(KLProgName(), QStringLiteral("Notiz speichern?"),
                                          QStringLiteral("Die Notiz wurde geändert. Sollen die Änderungen gespeichert werden?"));
    // Cancel keeps the window open, and so does Yes when the write fails; No falls through and
    // drops the changes.
    if (answer == ui::mrCancel) return;
    if (answer == ui::mrYes && !NotizSave()) return;
  }
  FModified = false;
  QDialog::reject();
}

void TfrmNotiz::keyPressEvent(QKeyEvent* event) {
  // Enter only arrives here when the focused control did not use it; the note editor takes Enter
  // itself as a line break.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmNotiz::btCopyClick() {
  TKLDokument& d = klDokumente->ADokument;
  // With ID -1 and today's date the loaded text and category become a new note; FModified lets it
  // be written even without a further edit.
  d.ID = -1;
  d.DatumE = QDateTime(sys::today(), QTime(0, 0));
  FDID = -1;
  btCopy->hide();
  setWindowTitle(QStringLiteral("Neue Notiz einfügen"));
  lbDatum->setText(d.DatumE.date().toString(QStringLiteral("dd.MM.yyyy")));
  FModified = true;
  btSpeichern->setEnabled(!Memo->toPlainText().isEmpty());
}

void TfrmNotiz::btPrintClick() {
  // A changed note is written first so the print matches the window; when that write fails for a
  // stored note, the stored version is printed.
  if (FModified) NotizSave();
  if (FDID < 0) {
    ui::showMessage(QStringLiteral("Eine leere Notiz kann nicht gedruckt werden."));
    return;
  }
  klDokumente->PrintNotiz(FDID);
}
