/*
 * The editor for one text module of klTextbausteine. Execute fills the fields from the work record
 * ABaustein and decides whether the text is plain, RTF or in the word processor's own format; a
 * module in that format is shown read-only as a note and saved back with its text unchanged. Every
 * edit sets FGeaendert, and the save button is enabled only while there is a code and a non-empty
 * text. Speichern checks the collection number, writes the fields back into ABaustein and closes
 * with OK only when ABausteinSaveID succeeds. reject asks before edits are dropped, and a typed
 * double quote becomes the mark ZeugnistextAnfuehrungszeichen picks for the cursor.
 */
#include "texts/fTBEditEx.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/KLEingabe.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/ListValues.h"
#include "platform/ui/Prompt.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"
#include "texts/KLZeugnistext.h"

namespace {

// The text field's font size, kept for the rest of the run.
int& letzteSchriftgroesse() {
  // Starts at 10 and follows the spin box; Execute restores only sizes from 11 to 29 and uses 10
  // otherwise.
  static int size = 10;
  return size;
}

// A "-" entry becomes a separator in its submenu, not an insertable variable.
const QStringList kSchueler{
    "<Schülername>",         "<Schülervorname>",     "<Schülervorname1>",    "<Schülernames>",
    "<Schülervornames>",     "<SchülerGeburtsjahr>", "<SchülerGeburtsdatum>", "<SchülerGeburtsort>",
    "<SchülerSchulform>",    "<SchülerStufe>",       "<SchülerNeueStufe>",   "<SchülerKlasse>",
    "<SchülerEinschuljahr>", "<SchülerZugangdatum>", "<SchülerAbgangdatum>", "<SchülerAbgangjahr>",
    "<SchülerZugangjahr>",   "<SchülerAbschluss>",   "<SchülerAusbildungsberuf>", "-",
    "<Er/Sie>",              "<Sein/Ihr>",           "<Text-Junge/Text-Mädchen>"};
const QStringList kSchule{"<Schuljahr>",       "<Halbjahr>",       "<DatumZeugniskonferenz>", "<DatumZeugnisausgabe>",
                          "<Unterrichtsbeginn>", "<Elternsprechtag>", "-",                      "<Schulname1>",
                          "<Schulname2>",      "<Schulname3>",     "<SchuleStrasse>",         "<SchulePLZ>",
                          "<SchuleOrt>",       "<SchuleTelefon>",  "<SchuleEMail>",           "<SchuleInternet>"};
const QStringList kDatum{"<Datum>", "<Jahr>", "<Monat>", "<Tag>"};

}  // namespace

TfrmTBEditEx::TfrmTBEditEx(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBEditEx"));
  setSizeGripEnabled(true);
  resize(620, 420);

  edSammlungID = new QLineEdit(this);
  edSammlungID->setObjectName(QStringLiteral("edSammlungID"));
  edSammlungID->setToolTip(QStringLiteral("Nr. der Bausteinsammlung (1...9999)"));
  edCode = new QLineEdit(this);
  edCode->setObjectName(QStringLiteral("edCode"));
  // Codes are words: letters (German umlauts included), digits and the underscore.
  edCode->setValidator(new QRegularExpressionValidator(
      QRegularExpression(QStringLiteral("[0-9A-Za-z_\\x{DF}\\x{C4}-\\x{DC}\\x{E4}-\\x{FC}]*")), edCode));
  edText = new QTextEdit(this);
  edText->setObjectName(QStringLiteral("edText"));
  // Lets eventFilter catch the double-quote key in the text field.
  edText->installEventFilter(this);
  lbBereich = new QLabel(klTextbausteine->Gruppenbezeichnung, this);
  cbBereich = new QComboBox(this);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  cbBereich->setEditable(true);
  cbBereich->setToolTip(QStringLiteral("Wählen Sie einen Eintrag aus der Liste aus\r\noder tragen Sie eine neue "
                                       "Bezeichung (Kürzel) von Hand ein."));
  cbTBWertung = new QComboBox(this);
  cbTBWertung->setObjectName(QStringLiteral("cbTBWertung"));
  // Ratings 0 to 9; Execute selects the stored rating by its text.
  for (int i = 0; i <= 9; ++i) cbTBWertung->addItem(QString::number(i));
  eFontSize = new QSpinBox(this);
  eFontSize->setObjectName(QStringLiteral("eFontSize"));
  // Only 11 to 29 survive into the next Execute; 8, 9 and 30 fall back to 10 there.
  eFontSize->setRange(8, 30);

  pmVariablen = new QMenu(QStringLiteral("Textvariable einfügen"), this);
  pmVariablen->setObjectName(QStringLiteral("pmVariablen"));
  // Each entry inserts its own literal text through InsertVariable.
  const auto submenu = [this](const QString& title, const QStringList& entries) {
    QMenu* m = pmVariablen->addMenu(title);
    for (const QString& e : entries) {
      if (e == QLatin1String("-")) {
        m->addSeparator();
        continue;
      }
      QAction* a = m->addAction(e);
      connect(a, &QAction::triggered, this, [this, e] { InsertVariable(e); });
    }
  };
  submenu(QStringLiteral("Schüler"), kSchueler);
  submenu(QStringLiteral("Schule"), kSchule);
  submenu(QStringLiteral("Datum"), kDatum);

  btVariablen = ui::newButton(QStringLiteral("Text&variable einfügen"), QStringLiteral("btVariablen"), this);
  btnSpeichern = ui::newButton(QStringLiteral("&Speichern"), QStringLiteral("btnSpeichern"), this);
  btnSpeichern->setDefault(true);
  btnAbbrechen = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  connect(btVariablen, &QPushButton::clicked, this, [this] {
    // The offset of minus the menu's height puts the menu's bottom at the button's top, so it
    // opens above the button.
    pmVariablen->popup(btVariablen->mapToGlobal(QPoint(0, -pmVariablen->sizeHint().height())));
  });
  connect(btnSpeichern, &QPushButton::clicked, this, &TfrmTBEditEx::Speichern);
  // Abbrechen clears FGeaendert and calls QDialog::reject directly, skipping the save question in
  // reject, so edits are dropped without asking.
  connect(btnAbbrechen, &QPushButton::clicked, this, [this] {
    FGeaendert = false;
    QDialog::reject();
  });
  // textEdited fires only for typing, so the setText calls in Execute do not mark the module as
  // changed.
  for (QLineEdit* e : {edSammlungID, edCode})
    connect(e, &QLineEdit::textEdited, this, [this] { FGeaendert = true; });
  // textChanged also fires for setPlainText and RtfToDocument, which is why Execute clears
  // FGeaendert after filling.
  connect(edText, &QTextEdit::textChanged, this, [this] { FGeaendert = true; });
  connect(cbBereich, &QComboBox::currentTextChanged, this, [this] { FGeaendert = true; });
  connect(cbTBWertung, &QComboBox::currentIndexChanged, this, [this] { FGeaendert = true; });
  // textChanged rather than textEdited, so the button also follows the code Execute sets.
  connect(edCode, &QLineEdit::textChanged, this, &TfrmTBEditEx::UpdateSpeichern);
  connect(edText, &QTextEdit::textChanged, this, &TfrmTBEditEx::UpdateSpeichern);
  connect(cbTBWertung, &QComboBox::currentIndexChanged, this, &TfrmTBEditEx::UpdateSpeichern);
  connect(eFontSize, &QSpinBox::valueChanged, this, [this](int size) {
    QFont f = edText->font();
    f.setPointSize(size);
    edText->setFont(f);
    letzteSchriftgroesse() = size;
  });

  auto* top = new QFormLayout;
  top->addRow(QStringLiteral("Bausteinsammlung Nr."), edSammlungID);
  top->addRow(QStringLiteral("Kürzel"), edCode);
  auto* row = new QHBoxLayout;
  row->addWidget(lbBereich);
  row->addWidget(cbBereich, 1);
  row->addWidget(new QLabel(QStringLiteral("Wertung"), this));
  row->addWidget(cbTBWertung);
  row->addWidget(new QLabel(QStringLiteral("Schriftgröße"), this));
  row->addWidget(eFontSize);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btVariablen);
  bottom->addStretch();
  bottom->addWidget(btnSpeichern);
  bottom->addWidget(btnAbbrechen);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(edText, 1);
  layout->addLayout(row);
  layout->addLayout(bottom);
}

QString TfrmTBEditEx::StoredText() const {
  if (FFremdformat) return FFremdText;
  // An empty rich-text document gives an empty string rather than RTF of nothing, so the emptiness
  // checks in Execute see no text.
  if (FRichText) return edText->document()->isEmpty() ? QString() : DocumentToRtf(*edText->document());
  return edText->toPlainText();
}

void TfrmTBEditEx::UpdateSpeichern() {
  // For a word-processor module the note in the field is never empty, so only the code decides.
  btnSpeichern->setEnabled(!edCode->text().isEmpty() && !edText->document()->isEmpty());
}

void TfrmTBEditEx::InsertVariable(const QString& AVariable) {
  // Such a module shows only a read-only note, and its stored text must not be touched.
  if (FFremdformat) return;
  edText->insertPlainText(AVariable);
  edText->setFocus();
  UpdateSpeichern();
}

void TfrmTBEditEx::reject() {
  if (FGeaendert) {
    const int antwort = ui::askSaveChanges(KLProgName(), QStringLiteral("Textbaustein speichern?"),
                                           QStringLiteral("Der Textbaustein wurde geändert. Sollen die Änderungen "
                                                          "gespeichert werden?"));
    // Cancel keeps the window open with the edits; No falls through and drops them.
    if (antwort == ui::mrCancel) return;
    if (antwort == ui::mrYes) {
      // Saved only with a code and a text, and not over another module without asking: otherwise the
      // window stays with what was typed.
      if (btnSpeichern->isEnabled())
        Speichern();
      else
        ui::showWarning(QStringLiteral("Zum Speichern braucht der Textbaustein ein Kürzel und einen Text."));
      return;
    }
  }
  FGeaendert = false;
  QDialog::reject();
}

void TfrmTBEditEx::Speichern() {
  TKLTextbausteine& s = *klTextbausteine;
  // An empty number is collection 1; anything else must be one.
  const TEingabe sammlung = EingabeZahl(edSammlungID->text(), QStringLiteral("Bausteinsammlung Nr."), 1, 9999);
  if (!EingabeAnnehmen(sammlung)) {
    edSammlungID->setFocus();
    return;
  }
  // A null value means the field was empty, for example "" gives collection 1 and "12" gives 12.
  s.ABaustein.SammlungID = sammlung.wert.isNull() ? 1 : sammlung.wert.toInt();
  s.ABaustein.Code = edCode->text();
  s.ABaustein.Text = StoredText();
  s.ABaustein.Bereich = cbBereich->currentText();
  s.ABaustein.Wertung = cbTBWertung->currentText().toInt();
  // A word-processor module keeps its format; the others are RTF exactly when the text is.
  if (!FFremdformat)
    s.ABaustein.Format = s.ABaustein.Text.contains(QLatin1String("{\\rtf1")) ? QStringLiteral("RTF") : QString();
  // When saving fails the window stays open with what was typed.
  if (s.ABausteinSaveID(FTBID)) accept();
}

// Expects the caller to have filled ABaustein; an ID below zero is titled as a new module.
bool TfrmTBEditEx::Execute(int aTBID, bool OnlyTextChange) {
  TKLTextbausteine& s = *klTextbausteine;
  FTBID = aTBID;
  setWindowTitle((FTBID < 0 ? QStringLiteral("Neuen Textbaustein anlegen")
                            : QStringLiteral("Textbaustein %1 ändern").arg(FTBID)) +
                 QStringLiteral("   [Bausteinsammlung Nr. %1]").arg(s.ASammlungID));
  edSammlungID->setText(QString::number(s.ABaustein.SammlungID));
  edCode->setReadOnly(OnlyTextChange);
  lbBereich->setVisible(!OnlyTextChange);
  cbBereich->setVisible(!OnlyTextChange);
  cbTBWertung->setVisible(!OnlyTextChange);

  // -99 starts with an empty code, so the focus goes to the code and saving stays disabled until
  // one is typed.
  if (FTBID == -99) s.ABaustein.Code.clear();
  edCode->setText(s.ABaustein.Code);
  const QString text = s.ABaustein.Text;
  // The format field "WPT" (any case) or the marker in the text makes a word-processor module,
  // which is never treated as rich text.
  FFremdformat = s.ABaustein.Format.compare(QLatin1String("WPT"), Qt::CaseInsensitive) == 0 ||
                 text.contains(QLatin1String("<!WPTools_Format"));
  FRichText = !FFremdformat && (s.ABaustein.Format.compare(QLatin1String("RTF"), Qt::CaseInsensitive) == 0 ||
                                IsRTFText(text));
  edText->setAcceptRichText(FRichText);
  if (FFremdformat) {
    FFremdText = text;
    edText->setPlainText(QStringLiteral("[Textblock] ") + s.ABaustein.Code +
                         QStringLiteral("\n\nDieser Textbaustein liegt im Format der Textverarbeitung vor und kann "
                                        "hier nur mit Kürzel, Fachbereich und Wertung geändert werden."));
    // Read-only also stops the quote replacement in eventFilter.
    edText->setReadOnly(true);
  } else if (FRichText) {
    RtfToDocument(text, *edText->document());
  } else {
    edText->setPlainText(text);
  }

  // An area or a rating that the lists lack (a module of another collection, an older file) stays as
  // it is, so saving a changed text keeps them.
  const QString bereich = FTBID < 0 ? s.ABereich : s.ABaustein.Bereich;
  const int wertung = FTBID < 0 ? s.AWertung : s.ABaustein.Wertung;
  ui::setListEntries(cbBereich, s.Bereiche);
  ui::showListValue(cbBereich, bereich);
  ui::showListValue(cbTBWertung, QString::number(wertung));

  const int size = letzteSchriftgroesse();
  // A stored 25 is used as it is, while 10, 30 or 8 give 10.
  eFontSize->setValue(size > 10 && size < 30 ? size : 10);
  QFont f = edText->font();
  f.setPointSize(eFontSize->value());
  edText->setFont(f);
  // A new module starts at its code, which it cannot be saved without; a stored one at its text.
  if (edCode->text().isEmpty() && !edCode->isReadOnly())
    edCode->setFocus();
  else
    edText->setFocus();
  UpdateSpeichern();
  // Cleared after filling, because loading the text has already fired textChanged.
  FGeaendert = false;
  const bool saved = ui::prompter().runModal(*this) == QDialog::Accepted;
  // True only on OK with a code and a non-empty stored text.
  return saved && !edCode->text().isEmpty() && !StoredText().isEmpty();
}

bool TfrmTBEditEx::eventFilter(QObject* AObject, QEvent* AEvent) {
  // Only unmodified typing of the quote character in an editable text is replaced; the event is
  // consumed so the plain quote is not inserted as well.
  if (AObject == edText && AEvent->type() == QEvent::KeyPress && !edText->isReadOnly() &&
      static_cast<QKeyEvent*>(AEvent)->text() == QLatin1String("\"")) {
    edText->insertPlainText(QString(ZeugnistextAnfuehrungszeichen(edText->textCursor())));
    return true;
  }
  return QDialog::eventFilter(AObject, AEvent);
}
