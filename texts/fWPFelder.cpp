/*
 * Builds three floating tool windows that put a field at the caret of a word-processor view: a
 * merge field named "field@source", a fill-in field, or a check box drawn from a fixed list of
 * looks. The three share one frame (toolWindow), one check that the view can take text
 * (beschreibbar) and one finish step (abschliessen). The opener must set aWPT before "Einfügen"
 * does anything. Each Einfuegen hands the view's cursor to the document's insert call, writes the
 * moved cursor back to the view, then marks the document modified and reformats it.
 */
#include "texts/fWPFelder.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/wp/Document.h"
#include "platform/wp/PageView.h"

namespace {

// Splits on single spaces, so no offered name may contain a space; "Er/Sie" stays one name.
QStringList splitNames(const char* ANames) { return QString::fromUtf8(ANames).split(QLatin1Char(' ')); }

// Qt lets the shortcuts of a tool window's parent work in it: Ctrl+A would select the letter behind.
// Here it selects in the window: in its focused box, else in its field box ("cbFeld").
class EigeneTasten : public QObject {
 public:
  // Parented to the window, so the filter is deleted together with it.
  explicit EigeneTasten(QWidget* AWindow) : QObject(AWindow), FWindow(AWindow) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // ShortcutOverride comes first; accepting it stops Ctrl+A from running as the parent's
    // shortcut and lets it arrive as a key press at the focused control.
    const bool vorab = event->type() == QEvent::ShortcutOverride;
    if ((vorab || event->type() == QEvent::KeyPress) && static_cast<QKeyEvent*>(event)->matches(QKeySequence::SelectAll)) {
      // A key press gets here only when the focused control had no text to select.
      auto* feld = vorab ? nullptr : FWindow->findChild<QComboBox*>(QStringLiteral("cbFeld"));
      if (feld && feld->lineEdit()) {
        feld->lineEdit()->setFocus();
        feld->lineEdit()->selectAll();
      }
      event->accept();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* FWindow;
};

// Tool window frame: stays on top, "Einfügen" default, "Schließen" (and Escape) only hides.
void toolWindow(QDialog* AWindow, const QString& ACaption, QPushButton*& AEinfuegen, QPushButton*& ASchliessen) {
  AWindow->setWindowTitle(ACaption);
  // Installed on the window itself, so it sees key presses that its children passed up as well as
  // the override.
  AWindow->installEventFilter(new EigeneTasten(AWindow));
  AWindow->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
  AEinfuegen = new QPushButton(QStringLiteral("Einfügen"), AWindow);
  AEinfuegen->setObjectName(QStringLiteral("btEinfuegen"));
  // As the default button, Enter in the window inserts.
  AEinfuegen->setDefault(true);
  ASchliessen = new QPushButton(QStringLiteral("Schließen"), AWindow);
  ASchliessen->setObjectName(QStringLiteral("btSchliessen"));
  // Hiding keeps the window and what was typed in it for the next time it is shown.
  QObject::connect(ASchliessen, &QPushButton::clicked, AWindow, &QDialog::hide);
}

// The view to insert into, or null when there is none or it is read-only.
wp::Document* beschreibbar(wp::PageView* AView) {
  // Callers return without inserting whenever this is null.
  if (!AView || AView->readOnly() || !AView->wpDocument()) return nullptr;
  return AView->wpDocument();
}

// Reformats before the repaint so the viewport draws the new layout.
void abschliessen(wp::PageView* AView, wp::Document* ADoc) {
  ADoc->setModified(true);
  ADoc->reformat();
  AView->viewport()->update();
}

}  // namespace

// Exact, case-sensitive match; a source typed in another case gets no names.
QStringList WPDatenfeldNamen(const QString& AQuelle) {
  if (AQuelle == QLatin1String("schueler"))
    return splitNames(
        "SNR Name Vorname Geburtsdatum Geburtsort Geschlecht Staat Staat_BZ Religion Religion_BZ Strasse PLZ Ort "
        "Ortsteil Telefon Fax EMail Linie Haltestelle Anschrift PostanschriftEB AnredeEB EB EB1Anrede EB1Name "
        "EB1Vorname EB2Anrede EB2Name EB2Vorname Schulform Stufe Klasse Klassenlehrer Einschuldatum Einschulschule "
        "Zugangdatum Zugangschule Zugangklasse Abgangdatum Abgangschule Abgangklasse Abschluss Schulempfehlung "
        "Wiederholungen Versetzungsvermerk MSP MSP_BZ FS FS1 FS2 FS3 AG AG1 AG2 AG3 AG4 WPF WPF1 WPF2 WPF3 WPF4 WF "
        "WF1 WF2 WF3 WF4 FU FU1 FU2 FU3 FU4 Schwerpunkt Schwerpunkt_BZ Profil Profil_BZ Er/Sie Sein/Ihr "
        "DerDieSchuelerIn");
  if (AQuelle == QLatin1String("schule"))
    return splitNames(
        "Schuljahr Halbjahr Schulnummer Schulname1 Schulname2 Schulname3 Strasse PLZ Ort Ortsteil Telefon Fax EMail "
        "Internet Schulträger Landkreis Bundesland Postanschrift BriefPostanschrift BriefTelFaxMail DatZeugnisausgabe "
        "DatZeugniskonferenz DatEinschulung");
  if (AQuelle == QLatin1String("brief"))
    return splitNames(
        "Datum Ort Kopfzeile1 Kopfzeile2 Kopfzeile3 Betreff Bearbeiter IhrZeichen MeinZeichen Versandart Briefanrede "
        "Grussformel AbsenderPostanschrift AbsenderPLZ AbsenderOrt AbsenderStrasse AbsenderHausNr AbsenderTelefon "
        "AbsenderFax AbsenderEMail AbsenderInternet EMPFPostanschrift EMPFAnrede EMPFTitel EMPFVorname EMPFName1 "
        "EMPFName2 EMPFName3 EMPFStrasse EMPFHausNr EMPFLand EMPFPLZ EMPFOrt EMPFOrtsteil EMPFTelefon EMPFFax "
        "EMPFEMail EMPFInternet EMPFGeburtsdatum");
  if (AQuelle == QLatin1String("zeugnis"))
    return splitNames(
        "Schuljahr Halbjahr Halbjahr12 #HJ1SJ Jahr Schulform Schulform_BZ Schulzweig Stufe Klasse Ausstellungsdatum "
        "Ausstellungsort UnterschriftKL UnterschriftSL Konferenzdatum Unterrichtsbeginn Elternsprechtag FTG FTGE "
        "FTGUE FST FSTE FSTUE Versetzungsvermerk Abschluss Notendurchschnitt NotendurchschnittW "
        "NotendurchschnittLF NotendurchschnittDX1 NotendurchschnittDX2 NotendurchschnittDX3 NotendurchschnittDX1W "
        "NotendurchschnittDX2W NotendurchschnittDX3W");
  return {};
}

// Built once on first call; the returned reference stays valid. Its order is the order of
// cbSymbol's items, whose index selects the entry in TfrmWPAnkreuzfeld::Einfuegen.
const QList<TWPAnkreuzfeldArt>& WPAnkreuzfeldArten() {
  static const QList<TWPAnkreuzfeldArt> arten{
      {"Check-Box", "FORMCHECKBOX", "_Check#"},
      {"Ankreuzfeld (Quadrat)", "ANKREUZFELD", "_KLWAKF"},
      {"Ankreuzfeld (Kreis)", "ANKREUZFELD", "_KLWAKFR"},
      {"X oder Leer", "ANKREUZFELD", "X# "},
      {"1 oder 0", "ANKREUZFELD", "1#0"},
      {"[X] oder  [ ]", "ANKREUZFELD", "[X]#[ ]"},
      {"[X] oder  [-]", "ANKREUZFELD", "[X]#[-]"},
      {"[OK] oder [  ]", "ANKREUZFELD", "[OK]#[  ]"},
      {"[1] oder  [0]", "ANKREUZFELD", "[1]#[0]"},
      {"Richtig oder Falsch", "ANKREUZFELD", "Richtig#Falsch"},
      {"Erfüllt oder Nicht erfüllt", "ANKREUZFELD", "Erfüllt#Nicht erfüllt"},
      {"+ oder -", "ANKREUZFELD", "+#-"},
      {"Plus oder Minus", "ANKREUZFELD", "Plus#Minus"},
      {"Gut oder Schlecht", "ANKREUZFELD", "Gut#Schlecht"},
      {"AN oder AUS", "ANKREUZFELD", "AN#AUS"},
  };
  return arten;
}

// ---- merge fields

TfrmWPDatenfeld::TfrmWPDatenfeld(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmWPDatenfeld"));
  toolWindow(this, QStringLiteral("Datenfeld einfügen"), btEinfuegen, btSchliessen);
  cbQuelle = new QComboBox(this);
  cbQuelle->setObjectName(QStringLiteral("cbQuelle"));
  cbQuelle->setEditable(true);
  cbQuelle->addItems({"schule", "schueler", "zeugnis", "brief"});
  // The source combo is editable, so a source outside the four can be typed; it then offers no
  // field names.
  cbQuelle->setCurrentText(QStringLiteral("schueler"));
  cbFeld = new QComboBox(this);
  cbFeld->setObjectName(QStringLiteral("cbFeld"));
  cbFeld->setEditable(true);
  cbFeld->setMaxVisibleItems(20);
  lbName = new QLabel(this);
  lbName->setObjectName(QStringLiteral("lbName"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Quelle"), this));
  lay->addWidget(cbQuelle);
  lay->addWidget(new QLabel(QStringLiteral("Feldname"), this));
  lay->addWidget(cbFeld);
  lay->addWidget(lbName);
  auto* row = new QHBoxLayout;
  row->addWidget(btEinfuegen);
  row->addWidget(btSchliessen);
  lay->addLayout(row);
  // Called before the signal is connected, so the list is filled for "schueler" once here.
  QuelleGewechselt();
  connect(cbQuelle, &QComboBox::currentTextChanged, this, &TfrmWPDatenfeld::QuelleGewechselt);
  // The label always shows what "Einfügen" would insert, also while a name is being typed.
  connect(cbFeld, &QComboBox::currentTextChanged, this, [this] { lbName->setText(FeldName()); });
  connect(btEinfuegen, &QPushButton::clicked, this, &TfrmWPDatenfeld::Einfuegen);
}

void TfrmWPDatenfeld::QuelleGewechselt() {
  cbFeld->clear();
  cbFeld->addItems(WPDatenfeldNamen(cbQuelle->currentText()));
  // With names, the first one is selected; for an unknown source the list stays empty.
  if (cbFeld->count() > 0) cbFeld->setCurrentIndex(0);
  lbName->setText(FeldName());
}

// Example: field "Name" with source "schueler" gives "Name@schueler".
QString TfrmWPDatenfeld::FeldName() const { return cbFeld->currentText() + QLatin1Char('@') + cbQuelle->currentText(); }

void TfrmWPDatenfeld::Einfuegen() {
  // Nothing is inserted when no view is set or the view is read-only.
  wp::Document* doc = beschreibbar(aWPT);
  if (!doc) return;
  // An empty field text inserts "Feld" with no source part; otherwise the full "name@source".
  const QString name = cbFeld->currentText().isEmpty() ? QStringLiteral("Feld") : FeldName();
  // Focus goes back to the editor first, so its caret shows after the insertion.
  aWPT->setFocus();
  QTextCursor c = aWPT->textCursor();
  // Without OnFeldWert the new field gets an empty value.
  doc->insertField(c, wp::FieldKind::Merge, name, OnFeldWert ? OnFeldWert(name) : QString());
  // The cursor is a copy; setting it back moves the view's caret to where the insertion left it.
  aWPT->setTextCursor(c);
  abschliessen(aWPT, doc);
}

// ---- fill-in fields

TfrmWPFormularfeld::TfrmWPFormularfeld(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmWPFormularfeld"));
  toolWindow(this, QStringLiteral("Formularfeld einfügen"), btEinfuegen, btSchliessen);
  cbFeld = new QComboBox(this);
  cbFeld->setObjectName(QStringLiteral("cbFeld"));
  cbFeld->setEditable(true);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Feldname"), this));
  auto* feldRow = new QHBoxLayout;
  feldRow->addWidget(cbFeld, 1);
  const QString hint = QStringLiteral(
      "Muster für Zeugnisfelder (XX durch das Fachkürzel ersetzen):\nText_XX@zeugnis\nNote_XX@zeugnis\n"
      "Fach_XX@zeugnis\nKurs_XX@zeugnis");
  auto musterKnopf = [&](const QString& ABuchstabe, const QString& AMuster) {
    auto* b = new QToolButton(this);
    // The button's name comes from the part before "_": "Text_XX@zeugnis" gives "btText".
    b->setObjectName(QStringLiteral("bt") + AMuster.section(QLatin1Char('_'), 0, 0));
    b->setText(ABuchstabe);
    b->setToolTip(hint);
    // The pattern is captured by value because the click handler outlives the constructor; the
    // surrounding lambda's by-reference captures are used only while the constructor runs.
    connect(b, &QToolButton::clicked, this, [this, AMuster] { cbFeld->setEditText(AMuster); });
    feldRow->addWidget(b);
    return b;
  };
  btText = musterKnopf(QStringLiteral("T"), QStringLiteral("Text_XX@zeugnis"));
  btNote = musterKnopf(QStringLiteral("N"), QStringLiteral("Note_XX@zeugnis"));
  btFach = musterKnopf(QStringLiteral("F"), QStringLiteral("Fach_XX@zeugnis"));
  btKurs = musterKnopf(QStringLiteral("K"), QStringLiteral("Kurs_XX@zeugnis"));
  lay->addLayout(feldRow);
  auto* row = new QHBoxLayout;
  row->addWidget(btEinfuegen);
  row->addWidget(btSchliessen);
  lay->addLayout(row);
  connect(btEinfuegen, &QPushButton::clicked, this, &TfrmWPFormularfeld::Einfuegen);
}

void TfrmWPFormularfeld::SetNamen(const QStringList& ANamen) {
  cbFeld->clear();
  cbFeld->addItems(ANamen);
  // No item selected and an empty edit text, so the user starts from a blank name, with focus in
  // the box.
  cbFeld->setCurrentIndex(-1);
  cbFeld->setEditText(QString());
  cbFeld->setFocus();
}

void TfrmWPFormularfeld::Einfuegen() {
  wp::Document* doc = beschreibbar(aWPT);
  if (!doc) return;
  const QString text = cbFeld->currentText();
  aWPT->setFocus();
  QTextCursor c = aWPT->textCursor();
  // A fill-in field is inserted with an empty value; an empty name becomes "Feld".
  doc->insertField(c, wp::FieldKind::Edit, text.isEmpty() ? QStringLiteral("Feld") : text, QString());
  aWPT->setTextCursor(c);
  abschliessen(aWPT, doc);
}

// ---- check boxes

TfrmWPAnkreuzfeld::TfrmWPAnkreuzfeld(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmWPAnkreuzfeld"));
  toolWindow(this, QStringLiteral("Ankreuzfeld einfügen"), btEinfuegen, btSchliessen);
  cbSymbol = new QComboBox(this);
  cbSymbol->setObjectName(QStringLiteral("cbSymbol"));
  for (const TWPAnkreuzfeldArt& a : WPAnkreuzfeldArten()) cbSymbol->addItem(a.Titel);
  // Preselects entry 1, "Ankreuzfeld (Quadrat)".
  cbSymbol->setCurrentIndex(1);
  edFeldname = new QLineEdit(this);
  edFeldname->setObjectName(QStringLiteral("edFeldname"));
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(new QLabel(QStringLiteral("Symbol"), this));
  lay->addWidget(cbSymbol);
  lay->addWidget(new QLabel(QStringLiteral("Feldname *"), this));
  lay->addWidget(edFeldname);
  auto* info = new QLabel(
      QStringLiteral("Ankreuzfelder können im Text durch Anklicken mit der Maus umgeschaltet werden.\n"
                     "* Ein Feldname wird nur gebraucht, wenn das Feld ausgewertet werden soll.\n"
                     "Die Größe des Kästchens richtet sich nach der gewählten Schriftgröße."),
      this);
  info->setWordWrap(true);
  lay->addWidget(info);
  auto* row = new QHBoxLayout;
  row->addWidget(btEinfuegen);
  row->addWidget(btSchliessen);
  lay->addLayout(row);
  connect(btEinfuegen, &QPushButton::clicked, this, &TfrmWPAnkreuzfeld::Einfuegen);
}

void TfrmWPAnkreuzfeld::Einfuegen() {
  wp::Document* doc = beschreibbar(aWPT);
  if (!doc) return;
  const int i = cbSymbol->currentIndex();
  // With nothing selected (index -1) the square, entry 1, is used.
  const TWPAnkreuzfeldArt& art = WPAnkreuzfeldArten().value(i < 0 ? 1 : i);
  QString quelle = art.Quelle;
  const QString feld = edFeldname->text().trimmed();
  // Example: source "_KLWAKF" with name "Teilnahme" gives "_KLWAKF#Teilnahme"; a blank name leaves
  // the source unchanged.
  if (!feld.isEmpty()) quelle += QLatin1Char('#') + feld;
  aWPT->setFocus();
  QTextCursor c = aWPT->textCursor();
  // The object's character sits before the caret afterwards: the caret has moved on past it.
  doc->insertTextObject(c, art.Objekt, quelle, QStringLiteral("false"));
  aWPT->setTextCursor(c);
  abschliessen(aWPT, doc);
}
