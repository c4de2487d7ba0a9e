/*
 * Lets the user choose what to read from an exchange file, as a two-page stack: page 0 shows the
 * file's info text and page 1 the parts to read. execute resets the labels and pages, loads the
 * file info from ADBConnection and runs the dialog modally. On return it packs the ticked subject
 * lines into NotenFilter. LoadDateiinfo enables only the parts the file holds. Every tick change
 * runs UpdateControls, which shows the details of ticked parts, sets whether "OK" is enabled and
 * lets Anpassen grow the window. The preview buttons open a report over a query on the file's own
 * tables.
 */
#include "exchange/fDatenaustauschDLGImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "exchange/KLDatenaustausch.h"
#include "platform/db/Connection.h"
#include "platform/db/Query.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/fKLPreviewFR.h"

namespace {

// Separator used by LoadDateiinfo: joined twice, it leaves a blank line between the file info and
// the remarks.
const QString kCRLF = QStringLiteral("\r\n");

// Makes the bold check box of one main part. LoadDateiinfo takes the bold off the grade box again
// when the file holds no grades.
QCheckBox* Teil(const char* AName, const char* AText, QWidget* AParent) {
  auto* cb = new QCheckBox(QString::fromUtf8(AText), AParent);
  cb->setObjectName(QLatin1String(AName));
  QFont f = cb->font();
  f.setBold(true);
  cb->setFont(f);
  return cb;
}

}  // namespace

// Builds both pages once; execute only refills them, so the constructor must not depend on the
// file.
TfrmDatenaustauschDLGImport::TfrmDatenaustauschDLGImport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDatenaustauschDLGImport"));
  setMinimumWidth(620);
  auto* layout = new QVBoxLayout(this);
  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), this, 1.2);
  lbImportDB = new QLabel(this);
  lbImportDB->setObjectName(QStringLiteral("lbImportDB"));
  layout->addWidget(lbTitle);
  layout->addWidget(lbImportDB);

  pgc = new QStackedWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  eText = new QPlainTextEdit(pgc);
  eText->setObjectName(QStringLiteral("eText"));
  eText->setReadOnly(true);
  // Index 0 is the info page and index 1 the selection page; btnOKClick and UpdateControls branch
  // on exactly these two indexes.
  pgc->addWidget(eText);  // tbsDateiInfo

  auto* auswahl = new QWidget(pgc);
  auswahl->setObjectName(QStringLiteral("tbsAuswahl"));
  auto* a = new QVBoxLayout(auswahl);
  auto* heading = new QLabel(QStringLiteral("Bitte kreuzen Sie an, welche Daten Sie aus der Datei übernehmen möchten und "
                                            "klicken Sie auf [Daten einlesen]"),
                             auswahl);
  heading->setWordWrap(true);
  a->addWidget(heading);
  cbImportSchuelerdaten = Teil("cbImportSchuelerdaten", " Schülerstammdaten", auswahl);
  cbSchuelerUpdateArt = new QComboBox(auswahl);
  cbSchuelerUpdateArt->setObjectName(QStringLiteral("cbSchuelerUpdateArt"));
  cbSchuelerUpdateArt->addItems({QStringLiteral("Vorhandene Schülerdaten nicht ändern"),
                                 QStringLiteral("Vorhandene Schülerdaten aktualisieren")});
  cbSchuelerUpdateArt->setToolTip(QStringLiteral(
      "1. Nicht ändern\nDie Schülerstammdaten bereits vorhandener Schüler bleiben unverändert. Es werden nur unbekannte "
      "Schüler ergänzt sowie Noten, Zeugnisse und andere Daten eingelesen.\n\n2. Aktualisieren\nBei allen Schülern werden "
      "die Schülerstammdaten durch die Daten aus der eingelesenen Datei ersetzt. (sinnvoll, wenn in der Datei aktuellere "
      "Daten enthalten sind, z.B. Klasse, Stufe, Adresse)\n\n3. Nicht angekreuzt\nEs werden nur Noten, Zeugnisse und "
      "andere Daten von Schülern eingelesen, die bereits in der eigenen Datenbank vorhanden sind. Unbekannte Schüler "
      "werden nicht ergänzt."));
  lbHinweisSchuelerdaten = new QLabel(auswahl);
  lbHinweisSchuelerdaten->setObjectName(QStringLiteral("lbHinweisSchuelerdaten"));
  lbHinweisSchuelerdaten->setStyleSheet(QStringLiteral("color: #c0171f"));
  cbImportDokumente = Teil("cbImportDokumente", " Dokumente und Notizen", auswahl);
  cbImportNotensammlung = Teil("cbImportNotensammlung", " Notensammlung", auswahl);
  lbEinzelfaecherAnkreuzen = new QLabel(QStringLiteral("Bitte gewünschte Fächer ankreuzen"), auswahl);
  lbEinzelfaecherAnkreuzen->setObjectName(QStringLiteral("lbEinzelfaecherAnkreuzen"));
  clImportFelder = new QListWidget(auswahl);
  clImportFelder->setObjectName(QStringLiteral("clImportFelder"));
  cbNurNotenEigenerSchueler = new QCheckBox(QStringLiteral(" Nur Noten vorhandener Schüler einlesen (empfohlen)"), auswahl);
  cbNurNotenEigenerSchueler->setObjectName(QStringLiteral("cbNurNotenEigenerSchueler"));
  cbNurNotenEigenerSchueler->setToolTip(QStringLiteral(
      "Es werden nur Noten von Schülern eingelesen, die in der eigenen Datenbank bereits vorhanden sind."));
  // Ticked by default, matching the "(empfohlen)" in its text.
  cbNurNotenEigenerSchueler->setChecked(true);
  cbImportTextInsertAfter = new QCheckBox(QStringLiteral(" Inhalt von Textfeldern an vorhandenen Text anfügen"), auswahl);
  cbImportTextInsertAfter->setObjectName(QStringLiteral("cbImportTextInsertAfter"));
  cbImportSchuldaten = Teil("cbImportSchuldaten", " Schuldaten • Fächer • Einstellungen", auswahl);
  cbImportFormulare = Teil("cbImportFormulare", " Formularsammlung", auswahl);
  cbImportFormulare->setToolTip(QStringLiteral(
      "Eigene Zeugnisformulare aus der Datenaustauschdatei einlesen\n(Alle Formulare im Ordner \"Eigene Formulare\")"));
  cbImportTextbausteine = Teil("cbImportTextbausteine", " Textbausteinsammlung", auswahl);
  // The order here is the order on screen: each detail widget sits right below the part box that
  // shows or hides it.
  for (QWidget* w : std::initializer_list<QWidget*>{cbImportSchuelerdaten, cbSchuelerUpdateArt, lbHinweisSchuelerdaten,
                                                    cbImportDokumente, cbImportNotensammlung, lbEinzelfaecherAnkreuzen,
                                                    clImportFelder, cbNurNotenEigenerSchueler, cbImportTextInsertAfter,
                                                    cbImportSchuldaten, cbImportFormulare, cbImportTextbausteine})
    a->addWidget(w);
  auto* vorschau = new QHBoxLayout;
  vorschau->addWidget(new QLabel(QStringLiteral("Datenprüfung:   (Inhalt der Datenaustauschdatei ansehen)"), auswahl));
  btVorschauSchuelerdaten = ui::newButton(QStringLiteral("Schüler"), QStringLiteral("btVorschauSchuelerdaten"), auswahl);
  btVorschauDokumente = ui::newButton(QStringLiteral("Dokumente"), QStringLiteral("btVorschauDokumente"), auswahl);
  btVorschauNotensammlung = ui::newButton(QStringLiteral("Noten"), QStringLiteral("btVorschauNotensammlung"), auswahl);
  for (QPushButton* b : {btVorschauSchuelerdaten, btVorschauDokumente, btVorschauNotensammlung}) vorschau->addWidget(b);
  a->addLayout(vorschau);
  pgc->addWidget(auswahl);
  layout->addWidget(pgc);

  btnOK = ui::newButton(QStringLiteral("Weiter"), QStringLiteral("btnOK"), this);
  btnOK->setDefault(true);
  btnCancel = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btnCancel"), this);
  layout->addLayout(ui::buttonRow({btnOK, btnCancel}));

  // Any tick on a main part re-runs UpdateControls, so visibility and the OK state always follow
  // the boxes.
  for (QCheckBox* cb : {cbImportSchuelerdaten, cbImportDokumente, cbImportNotensammlung, cbImportSchuldaten,
                        cbImportFormulare, cbImportTextbausteine})
    connect(cb, &QCheckBox::toggled, this, &TfrmDatenaustauschDLGImport::UpdateControls);
  // LoadFachliste blocks this signal while filling, so one fill does not run UpdateControls once
  // per item.
  connect(clImportFelder, &QListWidget::itemChanged, this, &TfrmDatenaustauschDLGImport::UpdateControls);
  // Keeps the red hint in step with the chosen update mode.
  connect(cbSchuelerUpdateArt, &QComboBox::currentIndexChanged, this, &TfrmDatenaustauschDLGImport::cbSchuelerUpdateArtChange);
  connect(btnOK, &QPushButton::clicked, this, &TfrmDatenaustauschDLGImport::btnOKClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btVorschauSchuelerdaten, &QPushButton::clicked, this, &TfrmDatenaustauschDLGImport::VorschauSchueler);
  connect(btVorschauNotensammlung, &QPushButton::clicked, this, &TfrmDatenaustauschDLGImport::VorschauNotensammlung);
  connect(btVorschauDokumente, &QPushButton::clicked, this, &TfrmDatenaustauschDLGImport::VorschauDokumente);
}

// Returns true only when the user reached page 1 and clicked "Daten einlesen"; NotenFilter is
// rebuilt after every run, even a cancelled one.
bool TfrmDatenaustauschDLGImport::execute() {
  setWindowTitle(KLProgName());
  lbTitle->setText(QStringLiteral("Datenaustauschdatei einlesen  (%1)").arg(QFileInfo(AImportFile).fileName()));
  lbImportDB->setText(QStringLiteral("Einlesen in:   ") + QFileInfo(klProg ? klProg->AFileName : QString()).fileName());
  pgc->setCurrentIndex(0);
  // Preselects "aktualisieren" (index 1) on every run.
  cbSchuelerUpdateArt->setCurrentIndex(1);
  // Called directly because setCurrentIndex emits no change signal when the combo is already at
  // index 1, as on a second run.
  cbSchuelerUpdateArtChange();
  LoadDateiinfo();
  UpdateControls();
  const int result = ui::prompter().runModal(*this);
  // NotenFilter holds the texts of the ticked subject lines, comma-separated, in the "SJ-HJ
  // FachKZ" form from LoadFachliste. With three lines and two ticked, it holds those two texts.
  NotenFilter.clear();
  int ticked = 0;
  for (int i = 0; i < clImportFelder->count(); ++i)
    if (clImportFelder->item(i)->checkState() == Qt::Checked) {
      NotenFilter = AddStrSep(NotenFilter, clImportFelder->item(i)->text(), QStringLiteral(","));
      ++ticked;
    }
  // All lines ticked means no filter, so NotenFilter is left empty. It is also empty when the list
  // has no lines or none is ticked; NotenGewaehlt tells these cases apart.
  if (ticked == clImportFelder->count()) NotenFilter.clear();
  return result == QDialog::Accepted;
}

// A grade import counts only if the box is ticked, the file has grades (box enabled) and at least
// one subject line is ticked.
bool TfrmDatenaustauschDLGImport::NotenGewaehlt() const {
  if (!cbImportNotensammlung->isChecked() || !cbImportNotensammlung->isEnabled()) return false;
  for (int i = 0; i < clImportFelder->count(); ++i)
    if (clImportFelder->item(i)->checkState() == Qt::Checked) return true;
  return false;
}

// Without an open connection it returns at once, and the boxes keep whatever state they had
// before.
void TfrmDatenaustauschDLGImport::LoadDateiinfo() {
  if (!ADBConnection || !ADBConnection->isOpen()) return;
  TAustauschInfo info;
  AustauschInfoLesen(*ADBConnection, info);
  FImportProgramm = info.Programm;
  FImportProgrammversion = info.Version;
  eText->setPlainText(AddStrSep(info.Dateiinfo, info.Bemerkungen, kCRLF + kCRLF));
  // A bit set of the parts in the file; each part box is enabled only when its bit is set.
  const int teile = AustauschTeileDerDatei(*ADBConnection);
  cbImportSchuelerdaten->setEnabled(teile & atSchueler);
  cbImportNotensammlung->setEnabled(teile & atNotensammlung);
  cbImportDokumente->setEnabled(teile & atDokumente);
  cbImportSchuldaten->setEnabled(teile & atSchuldaten);
  cbImportFormulare->setEnabled(teile & atFormulare);
  cbImportTextbausteine->setEnabled(teile & atTextbausteine);
  // Forms, documents and school data only from a file of this program.
  if (FImportProgramm != KLProgName())
    for (QCheckBox* cb : {cbImportFormulare, cbImportDokumente, cbImportSchuldaten}) cb->setEnabled(false);
  // A disabled box cannot be unticked by the user, and its checked state survives from an earlier
  // run. So it is cleared here, or a part the file lacks would still count as chosen.
  for (QCheckBox* cb : {cbImportSchuelerdaten, cbImportNotensammlung, cbImportDokumente, cbImportSchuldaten,
                        cbImportFormulare, cbImportTextbausteine})
    if (!cb->isEnabled()) cb->setChecked(false);
  // The subject list is read only when the file has grades; otherwise the unbolded box marks the
  // part as unavailable.
  if (cbImportNotensammlung->isEnabled()) {
    LoadFachliste();
  } else {
    QFont f = cbImportNotensammlung->font();
    f.setBold(false);
    cbImportNotensammlung->setFont(f);
  }
  // A preview is offered only for a part the file actually contains.
  btVorschauSchuelerdaten->setEnabled(cbImportSchuelerdaten->isEnabled());
  btVorschauNotensammlung->setEnabled(cbImportNotensammlung->isEnabled());
  btVorschauDokumente->setEnabled(cbImportDokumente->isEnabled());
}

// Adds one checkable line per distinct term and subject in the file's Notensammlung, all ticked at
// first. If the query fails to open, the list stays empty.
void TfrmDatenaustauschDLGImport::LoadFachliste() {
  const QSignalBlocker block(clImportFelder);
  clImportFelder->clear();
  db::Query q(ADBConnection, QStringLiteral("SELECT SJ, HJ, FachKZ FROM Notensammlung\r\nGROUP BY SJ,HJ,FachKZ\r\nORDER BY SJ,HJ,FachKZ"));
  if (!q.open()) return;
  // The loop starts only when the result is not empty, and it stops when next() reports no further
  // row.
  for (bool row = !q.eof(); row; row = q.next()) {
    auto* item = new QListWidgetItem(QStringLiteral("%1-%2 %3").arg(q.asString(QStringLiteral("SJ")), q.asString(QStringLiteral("HJ")),
                                                                    q.asString(QStringLiteral("FachKZ"))),
                                     clImportFelder);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
  }
}

// Ticked details appear only under their part. On page 0 "OK" means "Weiter" and is always
// enabled; on page 1 it needs at least one chosen part.
void TfrmDatenaustauschDLGImport::UpdateControls() {
  const bool noten = cbImportNotensammlung->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{clImportFelder, lbEinzelfaecherAnkreuzen, cbNurNotenEigenerSchueler,
                                                    cbImportTextInsertAfter})
    w->setVisible(noten);
  cbSchuelerUpdateArt->setVisible(cbImportSchuelerdaten->isChecked());
  lbHinweisSchuelerdaten->setVisible(cbImportSchuelerdaten->isChecked());
  // Runs after the visibility changes, since those change the height the window needs.
  Anpassen();
  if (pgc->currentIndex() == 0) {
    btnOK->setEnabled(true);
    return;
  }
  btnOK->setEnabled(cbImportSchuelerdaten->isChecked() || NotenGewaehlt() || cbImportDokumente->isChecked() ||
                    cbImportTextbausteine->isChecked() || cbImportSchuldaten->isChecked() || cbImportFormulare->isChecked());
}

void TfrmDatenaustauschDLGImport::Anpassen() {
  // Shown details need room: the window grows to the height its texts need at its width (wrapped
  // texts included), so none of them is cut off; it never shrinks under the user's hands.
  if (!isVisible() || !layout()) return;
  // Activates the layout first, so the size hint already counts the widgets just shown or hidden.
  layout()->activate();
  int hoehe = sizeHint().height();
  // The word-wrapped heading and hint need more height at a narrow width than the plain size hint
  // reports.
  if (layout()->hasHeightForWidth()) hoehe = qMax(hoehe, layout()->totalHeightForWidth(width()));
  if (height() < hoehe) resize(width(), hoehe);
}

// The first click moves from the info page to the selection page; the second click accepts the
// dialog.
void TfrmDatenaustauschDLGImport::btnOKClick() {
  if (pgc->currentIndex() == 0) {
    pgc->setCurrentIndex(1);
  } else {
    accept();
    return;
  }
  // After the switch the index is always 1 here, so the button reads "Daten einlesen".
  btnOK->setText(pgc->currentIndex() == 1 ? QStringLiteral("Daten einlesen") : QStringLiteral("Weiter"));
  // Re-evaluates "OK": page 1 requires a chosen part, unlike page 0.
  UpdateControls();
}

// Index 1 is "aktualisieren", the same order as the items and the tooltip.
void TfrmDatenaustauschDLGImport::cbSchuelerUpdateArtChange() {
  lbHinweisSchuelerdaten->setText(cbSchuelerUpdateArt->currentIndex() == 1
                                      ? QStringLiteral("• Neue Schüler werden hinzugefügt\r\n• Bei vorhandenen Schülern "
                                                       "werden die Schülerstammdaten aktualisiert")
                                      : QStringLiteral("• Neue Schüler werden hinzugefügt,\r\n• Die Schülerstammdaten "
                                                       "vorhandener Schüler bleiben unverändert"));
}

// Sets AuswahlTitel, then runs the query on the file's own connection. When there is no connection
// or the query fails to open, only AFehler is shown and no preview opens.
void TfrmDatenaustauschDLGImport::Vorschau(const QString& ATitel, const QString& ASql, const QString& AResName,
                                           const QString& AFehler) {
  AuswahlTitel = ATitel + QStringLiteral(" in Datei \"") + QFileInfo(AImportFile).fileName() + QLatin1Char('"');
  db::Query q(ADBConnection, ASql);
  if (!ADBConnection || !q.open()) {
    ui::showMessage(AFehler);
    return;
  }
  TfrmPreviewFR frm(this);
  // The report named by AResName shows the query's rows.
  frm.executeFileRes(QStringLiteral("Formular "), QString(), q, AResName);
}

void TfrmDatenaustauschDLGImport::VorschauSchueler() {
  // Pupils sorted by school form, level, class and then name.
  Vorschau(QStringLiteral("Schülerstammdaten"),
           QStringLiteral("SELECT * FROM Schueler\r\nORDER BY Schulform, Stufe, Klasse, Name, Vorname"),
           QStringLiteral("FR3_ImportVorschauSchueler"),
           QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Schülerdaten."));
}

void TfrmDatenaustauschDLGImport::VorschauNotensammlung() {
  // Grades sorted by term first, then by pupil and subject.
  Vorschau(QStringLiteral("Notensammlung"), QStringLiteral("SELECT * FROM Notensammlung\r\nORDER BY SJ,HJ,SNAME,SVORNAME,SID,FachKZ"),
           QStringLiteral("FR3_ImportVorschauNoten"), QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Noten."));
}

void TfrmDatenaustauschDLGImport::VorschauDokumente() {
  // Documents sorted by pupil, then by the DatumE column.
  Vorschau(QStringLiteral("Dokumente und Notizen"), QStringLiteral("SELECT * FROM Dokumente\r\nORDER BY SNAME,SVORNAME,SID,DatumE"),
           QStringLiteral("FR3_ImportVorschauDokumente"),
           QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Dokumente."));
}
