/*
 * Runs the dialog that collects what a new data file needs, on two pages of a stacked widget: the
 * school (state, school form, grade range, name, postcode and town, first half-year report date,
 * sample content), then a file password. "Weiter" checks the first page and moves to the second;
 * there it stays disabled until both password fields are filled and equal. The state combo drives
 * the state label, the proposed report date and the grade range through the std::function hooks
 * below. execute() fills in start values, shows the dialog modally and, only on OK, hands the
 * password, school form and report date to the caller.
 */
#include "core/fDBNew.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/KLDB.h"
#include "core/KLProg.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"


// Hooks that other parts of the program set; each is tested before use. An unset hook leaves the
// state label empty, the school-form list at just "GS", the grade range as typed, and gives no
// date proposal and no report-date callback.
std::function<QString(const QString&)> DBNewBundeslandName;
std::function<int()> DBNewMusterschuelerAnzahl;
std::function<QStringList()> DBNewSchulformen;
std::function<bool(const QString&, const QString&, int&, int&)> DBNewSchulformStufen;
// Filled by execute() after OK with the chosen school form and grade range; reset to {} on cancel
// so a cancelled run leaves no values from an earlier one.
TDBNewSchulform DBNewSchulform;
std::function<QDate(const QString&)> DBNewZeugnisausgabeVorschlag;
std::function<void(const QDate&)> DBNewZeugnisausgabeGewaehlt;

namespace {

// Filled into cbBundesland in this order; execute() selects "NI" by its text, not by its position.
const char* const kLaender[] = {"BB", "BE", "BW", "BY", "HB", "HE", "HH", "MV", "NI",
                                "NW", "RP", "SH", "SL", "SN", "ST", "TH", "--"};

// A file whose name marks it as a test file may be created without a password.
bool IsTestFile() { return klProg && QFileInfo(klProg->AFileName).fileName().contains(QLatin1String("klw-test.")); }

QLabel* newLabel(const QString& text, QWidget* parent, bool wrap = false) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(wrap);
  return label;
}

}  // namespace

TfrmDBNew::TfrmDBNew(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDBNew"));
  setMinimumWidth(520);

  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), this, 1.4);
  lbTitle->setStyleSheet(QStringLiteral("background: #1f4e79; color: white; padding: 10px;"));

  // Page 1: the school and the sample content.
  tbsStart = new QWidget(this);
  tbsStart->setObjectName(QStringLiteral("tbsStart"));
  cbBundesland = new QComboBox(tbsStart);
  cbBundesland->setObjectName(QStringLiteral("cbBundesland"));
  cbBundesland->setMaxVisibleItems(20);
  for (const char* code : kLaender) cbBundesland->addItem(QString::fromLatin1(code));
  lbLand = new QLabel(tbsStart);
  lbLand->setObjectName(QStringLiteral("lbLand"));
  cbSchulform = new QComboBox(tbsStart);
  cbSchulform->setObjectName(QStringLiteral("cbSchulform"));
  // Without the hook the list holds only "GS", so the combo is never empty.
  cbSchulform->addItems(DBNewSchulformen ? DBNewSchulformen() : QStringList{QStringLiteral("GS")});
  // findText gives -1 when "GS" is missing; std::max turns that into the first entry.
  cbSchulform->setCurrentIndex(std::max(0, int(cbSchulform->findText(QStringLiteral("GS")))));
  seStufeVon = new QSpinBox(tbsStart);
  seStufeVon->setObjectName(QStringLiteral("seStufeVon"));
  seStufeBis = new QSpinBox(tbsStart);
  seStufeBis->setObjectName(QStringLiteral("seStufeBis"));
  // The spin boxes accept 0, but btnWeiterClick rejects a start stage below 1 and an end stage
  // below the start.
  for (QSpinBox* s : {seStufeVon, seStufeBis}) s->setRange(0, 13);
  seStufeVon->setValue(1);
  seStufeBis->setValue(4);
  edName = new QLineEdit(tbsStart);
  edName->setObjectName(QStringLiteral("edName"));
  edPLZ = new QLineEdit(tbsStart);
  edPLZ->setObjectName(QStringLiteral("edPLZ"));
  edPLZ->setMaxLength(8);
  edPLZ->setMaximumWidth(90);
  edOrt = new QLineEdit(tbsStart);
  edOrt->setObjectName(QStringLiteral("edOrt"));
  dtZeugnisausgabe = ui::newDateEdit(QStringLiteral("dtZeugnisausgabe"), tbsStart);
  dtZeugnisausgabe->setMaximumWidth(140);
  cbMusterformulare = new QCheckBox(QStringLiteral(" Musterformulare installieren (empfohlen)"), tbsStart);
  cbMusterformulare->setObjectName(QStringLiteral("cbMusterformulare"));
  cbMusterformulare->setChecked(true);
  cbMusterTextbausteine = new QCheckBox(QStringLiteral(" Mustertextbausteine installieren"), tbsStart);
  cbMusterTextbausteine->setObjectName(QStringLiteral("cbMusterTextbausteine"));
  cbMusterTextbausteine->setChecked(true);
  cbMusterdaten = new QCheckBox(tbsStart);
  cbMusterdaten->setObjectName(QStringLiteral("cbMusterdaten"));
  // Default label; a later call with 0 or less disables the check box and unchecks it.
  SetMusterschuelerAnzahl(5);

  auto* land = new QHBoxLayout;
  land->addWidget(cbBundesland);
  land->addWidget(lbLand, 1);
  auto* ort = new QHBoxLayout;
  ort->addWidget(edPLZ);
  ort->addWidget(edOrt, 1);
  auto* stufen = new QHBoxLayout;
  stufen->addWidget(seStufeVon);
  stufen->addWidget(new QLabel(QStringLiteral("bis"), tbsStart));
  stufen->addWidget(seStufeBis);
  stufen->addStretch(1);
  auto* startForm = new QFormLayout;
  startForm->addRow(QStringLiteral("Bundesland"), land);
  startForm->addRow(QStringLiteral("Schulform"), cbSchulform);
  startForm->addRow(QStringLiteral("Jahrgangsstufen"), stufen);
  startForm->addRow(QStringLiteral("Schulname"), edName);
  startForm->addRow(QStringLiteral("PLZ / Ort"), ort);
  startForm->addRow(QStringLiteral("Zeugnisausgabe 1. Halbjahr"), dtZeugnisausgabe);
  auto* startLayout = new QVBoxLayout(tbsStart);
  startLayout->addLayout(startForm);
  startLayout->addSpacing(12);
  startLayout->addWidget(cbMusterformulare);
  startLayout->addWidget(cbMusterTextbausteine);
  startLayout->addWidget(cbMusterdaten);
  startLayout->addStretch(1);

  // Page 2: the file password.
  tbsPasswort = new QWidget(this);
  tbsPasswort->setObjectName(QStringLiteral("tbsPasswort"));
  auto* header = newLabel(QStringLiteral(" Datenschutz "), tbsPasswort);
  header->setStyleSheet(QStringLiteral("background: #d9d9d9; color: #404040; padding: 4px;"));
  auto* explanation =
      newLabel(QStringLiteral("Bitte vergeben Sie zum Schutz der Daten ein eigenes \"Dateikennwort\", mit dem die "
                              "Datendatei verschlüsselt wird. Das Kennwort muss bei jedem Öffnen der Datei "
                              "eingegeben werden und darf nicht vergessen werden."),
               tbsPasswort, true);
  auto* title = ui::newBoldLabel(QStringLiteral("lbPasswortTitel"), tbsPasswort, 1.2);
  title->setText(QStringLiteral("Dateikennwort festlegen"));
  // Masked: the password must not be readable over the user's shoulder.
  edPWDatabase = ui::newPasswordEdit(QStringLiteral("edPWDatabase"), tbsPasswort);
  edPWDatabaseWDH = ui::newPasswordEdit(QStringLiteral("edPWDatabaseWDH"), tbsPasswort);
  auto* pwForm = new QFormLayout;
  pwForm->addRow(QStringLiteral("Neues Kennwort"), edPWDatabase);
  pwForm->addRow(QStringLiteral("Kennwort wiederholen"), edPWDatabaseWDH);
  auto* pwLayout = new QVBoxLayout(tbsPasswort);
  pwLayout->addWidget(header);
  pwLayout->addWidget(explanation);
  pwLayout->addSpacing(8);
  pwLayout->addWidget(title);
  pwLayout->addLayout(pwForm);
  lbPasswortHinweis = newLabel(QString(), tbsPasswort, true);
  lbPasswortHinweis->setObjectName(QStringLiteral("lbPasswortHinweis"));
  lbPasswortHinweis->setStyleSheet(QStringLiteral("color: #b00000;"));
  pwLayout->addWidget(lbPasswortHinweis);
  pwLayout->addStretch(1);

  // The pages have no tabs: only "Weiter" moves on.
  pcMain = new QStackedWidget(this);
  pcMain->setObjectName(QStringLiteral("pcMain"));
  pcMain->addWidget(tbsStart);
  pcMain->addWidget(tbsPasswort);
  // The password page is reached only through btnWeiterClick, after the first page has passed its
  // checks.
  pcMain->setCurrentWidget(tbsStart);

  btnWeiter = ui::newButton(QStringLiteral("&Weiter"), QStringLiteral("btnWeiter"), this);
  // Enter presses "Weiter", which does nothing on the password page while the button is disabled.
  btnWeiter->setDefault(true);
  btnAbbrechen = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btnAbbrechen"), this);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitle);
  layout->addWidget(pcMain, 1);
  layout->addLayout(ui::buttonRow({btnWeiter, btnAbbrechen}));

  // Connected only after every widget exists: adding the first combo items already changes the
  // current index, and the handlers use lbLand, dtZeugnisausgabe and the spin boxes.
  connect(cbBundesland, &QComboBox::currentIndexChanged, this, [this] {
    cbBundeslandChange();
    SchulformStufenZeigen();
  });
  connect(cbSchulform, &QComboBox::currentIndexChanged, this, [this] { SchulformStufenZeigen(); });
  // A date the user picks sets both flags: the state combo stops replacing it, and
  // Zeugnisausgabe() returns it.
  connect(dtZeugnisausgabe, &QDateEdit::userDateChanged, this, [this] { FAusgabeGeaendert = FAusgabeGesetzt = true; });
  connect(edPWDatabase, &QLineEdit::textChanged, this, [this] { edPWDatabaseChange(); });
  connect(edPWDatabaseWDH, &QLineEdit::textChanged, this, [this] { edPWDatabaseChange(); });
  connect(btnWeiter, &QPushButton::clicked, this, [this] { btnWeiterClick(); });
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

// Shows the state's name and, while the user has not chosen a date, sets the date the hook
// proposes for this state; an invalid proposal leaves the date field as it is.
void TfrmDBNew::cbBundeslandChange() {
  lbLand->setText(DBNewBundeslandName ? DBNewBundeslandName(cbBundesland->currentText()) : QString());
  // The proposal follows the state until the user sets a date of his own.
  if (!FAusgabeGeaendert && DBNewZeugnisausgabeVorschlag) {
    const QDate vorschlag = DBNewZeugnisausgabeVorschlag(cbBundesland->currentText());
    if (vorschlag.isValid()) {
      dtZeugnisausgabe->setDate(vorschlag);
      // setDate can fire the userDateChanged handler, which sets both flags. Clearing
      // FAusgabeGeaendert afterwards keeps the date a proposal, so the next state change replaces
      // it again.
      FAusgabeGeaendert = false;
      FAusgabeGesetzt = true;
    }
  }
}

// When the hook is missing or returns false for this school form and state, the spin boxes keep
// their values.
void TfrmDBNew::SchulformStufenZeigen() {
  int von = 0, bis = 0;
  if (!DBNewSchulformStufen || !DBNewSchulformStufen(cbSchulform->currentText(), cbBundesland->currentText(), von, bis))
    return;
  seStufeVon->setValue(von);
  seStufeBis->setValue(bis);
}

// A null date unless a proposal was applied or the user picked one; a proposal that was never
// valid gives no date even though the field shows one.
QDate TfrmDBNew::Zeugnisausgabe() const { return FAusgabeGesetzt ? dtZeugnisausgabe->date() : QDate(); }

// Weiter is enabled only for a non-empty password equal to its repetition; "abc" and "abc" enable
// it, "abc" and "ab" do not.
void TfrmDBNew::edPWDatabaseChange() {
  btnWeiter->setEnabled(!edPWDatabase->text().isEmpty() && edPWDatabase->text() == edPWDatabaseWDH->text());
  PasswortHinweisZeigen();
}

// Reads the button's state, so it must run after the enable decision. The hint shows only while
// Weiter is disabled, checked in order: first field empty, then repetition empty, otherwise a
// mismatch.
void TfrmDBNew::PasswortHinweisZeigen() {
  QString hinweis;
  if (!btnWeiter->isEnabled()) {
    if (edPWDatabase->text().isEmpty())
      hinweis = QStringLiteral("Bitte geben Sie ein Kennwort ein.");
    else if (edPWDatabaseWDH->text().isEmpty())
      hinweis = QStringLiteral("Bitte wiederholen Sie das Kennwort.");
    else
      hinweis = QStringLiteral("Die beiden Eingaben stimmen nicht überein.");
  }
  lbPasswortHinweis->setText(hinweis);
}

// On the first page it checks and moves on; on the password page it accepts.
void TfrmDBNew::btnWeiterClick() {
  if (pcMain->currentWidget() == tbsStart) {
    // The name stands on every report card and letter: without it they would print "<Schulname>".
    if (edName->text().trimmed().isEmpty()) {
      ui::showWarning(QStringLiteral("Bitte geben Sie den Namen der Schule ein.\n\nEr steht auf jedem Zeugnis und "
                                     "jedem Brief; später ändern lässt er sich in den Schuldaten."));
      edName->setFocus();
      return;
    }
    if (seStufeVon->value() < 1 || seStufeBis->value() < seStufeVon->value()) {
      ui::showWarning(QStringLiteral("Bitte geben Sie die Jahrgangsstufen der Schule an: von der ersten bis zur "
                                     "letzten, etwa 5 bis 10."));
      seStufeVon->setFocus();
      return;
    }
    pcMain->setCurrentWidget(tbsPasswort);
    edPWDatabase->setFocus();
    // Enabled at once only for a test file, so such a file can be created with an empty password.
    // Any typing then recomputes the state through edPWDatabaseChange.
    btnWeiter->setEnabled(IsTestFile());
    PasswortHinweisZeigen();
    return;
  }
  // Checked again when accepting; equal fields (both empty for a test file) pass.
  if (edPWDatabase->text() != edPWDatabaseWDH->text()) {
    ui::showWarning(QStringLiteral("Die Angaben stimmen nicht überein."));
    edPWDatabaseWDH->setFocus();
    return;
  }
  accept();
}

// Also callable by the program after construction to show the real number of sample pupils.
void TfrmDBNew::SetMusterschuelerAnzahl(int AAnzahl) {
  cbMusterdaten->setText(QStringLiteral(" %1 Musterschüler installieren (zu Testzwecken)").arg(AAnzahl));
  cbMusterdaten->setEnabled(AAnzahl > 0);
  if (AAnzahl <= 0) cbMusterdaten->setChecked(false);
}

// Returns true only when the dialog ends with OK. Only then are Dateikennwort, DBNewSchulform and
// the report-date callback set; otherwise the first two are cleared.
bool TfrmDBNew::execute() {
  setWindowTitle(KLProgName());
  lbTitle->setText(QStringLiteral("Neue KLW Kladdedatei anlegen"));
  // The change signal fires only when the index actually changes, for example not on a second run
  // that is already at "NI". The explicit calls below refresh the label, proposal and stages in
  // every case.
  cbBundesland->setCurrentIndex(cbBundesland->findText(QStringLiteral("NI")));
  cbBundeslandChange();
  SchulformStufenZeigen();
  edName->setFocus();
  if (ui::prompter().runModal(*this) == ui::mrOk) {
    Dateikennwort = edPWDatabase->text();
    DBNewSchulform = {cbSchulform->currentText(), seStufeVon->value(), seStufeBis->value()};
    // Receives a null date when no date was proposed or chosen.
    if (DBNewZeugnisausgabeGewaehlt) DBNewZeugnisausgabeGewaehlt(Zeugnisausgabe());
    return true;
  }
  Dateikennwort.clear();
  DBNewSchulform = {};
  return false;
}
