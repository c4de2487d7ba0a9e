/*
 * Writes one report-card text into the current half-year entries of one subject for many pupils.
 * Execute fixes school year, half-year and subject, then fills the pupil list from
 * SchuelerAuswahlSQL, each item carrying its pupil ID and lock flag; ticking updates the count and
 * enables Ausfuehren. Ausfuehren demands the administrator password, then walks the ticked pupils
 * with a progress bar and calls EintragSchueler for each, which reads the entry into
 * klNotensammlung->ANote, merges the text by the chosen mode and writes it with AddANote. FMStop,
 * set by Escape or Schließen, ends the loop, and so does the first refused write.
 */
#include "windows/grades/fNotensammlungEintragAlleText.h"

#include <QApplication>
#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Query.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchule.h"
#include "texts/KLTextbau.h"

namespace {
// Item data role for the pupil's lock flag; Qt::UserRole holds the pupil ID.
constexpr int kGesperrt = Qt::UserRole + 1;
}

TfrmNotensammlungEintragAlleText::TfrmNotensammlungEintragAlleText(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotensammlungEintragAlleText"));
  auto* layout = new QVBoxLayout(this);
  lbTitel = new QLabel(this);
  lbTitel->setObjectName(QStringLiteral("lbTitel"));
  layout->addWidget(lbTitel);
  auto* mitte = new QHBoxLayout;
  auto* links = new QVBoxLayout;
  eText = new QTextEdit(this);
  eText->setObjectName(QStringLiteral("eText"));
  eText->setAcceptRichText(false);
  links->addWidget(eText, 1);
  auto* knoepfe = new QHBoxLayout;
  auto* btTextbau = new QPushButton(QStringLiteral("Textbausteine"), this);
  btTextbau->setObjectName(QStringLiteral("btTextbau"));
  auto* btVariablen = new QPushButton(QStringLiteral("Textvariable einfügen"), this);
  btVariablen->setObjectName(QStringLiteral("btVariablen"));
  auto* menu = new QMenu(btVariablen);
  // In each list the first string is the submenu title, "-" a separator, and the rest
  // placeholders.
  const QList<QStringList> gruppen{
      {"Schüler", "<Schülername>", "<Schülervorname>", "<Schülernames>", "<Schülervornames>", "<SchülerGeburtsjahr>",
       "<SchülerGeburtsdatum>", "<SchülerGeburtsort>", "<SchülerSchulform>", "<SchülerStufe>", "<SchülerNeueStufe>",
       "<SchülerKlasse>", "<SchülerEinschuljahr>", "<SchülerZugangdatum>", "<SchülerAbgangdatum>",
       "<SchülerAbgangjahr>", "<SchülerZugangjahr>", "<SchülerAbschluss>", "<SchülerAusbildungsberuf>", "-",
       "<Er/Sie>", "<Sein/Ihr>", "<Text-Junge/Text-Mädchen>"},
      {"Schule", "<Schuljahr>", "<Halbjahr>", "<DatumZeugniskonferenz>", "<DatumZeugnisausgabe>",
       "<Unterrichtsbeginn>", "<Elternsprechtag>", "-", "<Schulname1>", "<Schulname2>", "<Schulname3>",
       "<SchuleStrasse>", "<SchulePLZ>", "<SchuleOrt>", "<SchuleTelefon>", "<SchuleEMail>", "<SchuleInternet>"},
      {"Datum", "<Datum>", "<Jahr>", "<Monat>", "<Tag>"}};
  for (const QStringList& g : gruppen) {
    QMenu* sub = menu->addMenu(g.first());
    for (int i = 1; i < g.size(); ++i) {
      if (g[i] == QLatin1String("-")) {
        sub->addSeparator();
        continue;
      }
      const QString v = g[i];
      // Each action captures its own placeholder by value and inserts it as plain text at the
      // cursor.
      sub->addAction(v, this, [this, v] { eText->insertPlainText(v); });
    }
  }
  btVariablen->setMenu(menu);
  knoepfe->addWidget(btTextbau);
  knoepfe->addWidget(btVariablen);
  knoepfe->addStretch();
  links->addLayout(knoepfe);
  auto* modus = new QGroupBox(this);
  auto* modusLayout = new QVBoxLayout(modus);
  rbAnfuegen = new QRadioButton(QStringLiteral(" Nach dem vorhandenen Eintrag anfügen "), modus);
  rbAnfuegen->setObjectName(QStringLiteral("rbAnfuegen"));
  rbEinfuegen = new QRadioButton(QStringLiteral(" Vor dem vorhandenem Eintrag einfügen"), modus);
  rbEinfuegen->setObjectName(QStringLiteral("rbEinfuegen"));
  rbErsetzen = new QRadioButton(QStringLiteral(" Vorhandenen Eintrag ersetzen"), modus);
  rbErsetzen->setObjectName(QStringLiteral("rbErsetzen"));
  // Appending is the mode preselected.
  rbAnfuegen->setChecked(true);
  for (QRadioButton* rb : {rbAnfuegen, rbEinfuegen, rbErsetzen}) modusLayout->addWidget(rb);
  links->addWidget(modus);
  mitte->addLayout(links, 2);
  auto* rechts = new QVBoxLayout;
  clAuswahl = new QListWidget(this);
  clAuswahl->setObjectName(QStringLiteral("clAuswahl"));
  rechts->addWidget(clAuswahl, 1);
  auto* alleKein = new QHBoxLayout;
  auto* btAlle = new QPushButton(QStringLiteral("Alle"), this);
  btAlle->setObjectName(QStringLiteral("btAlle"));
  auto* btKein = new QPushButton(QStringLiteral("Kein"), this);
  btKein->setObjectName(QStringLiteral("btKein"));
  alleKein->addWidget(btAlle);
  alleKein->addWidget(btKein);
  rechts->addLayout(alleKein);
  lbAnzahl = new QLabel(this);
  lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
  rechts->addWidget(lbAnzahl);
  mitte->addLayout(rechts, 1);
  layout->addLayout(mitte, 1);
  pbFortschritt = new QProgressBar(this);
  pbFortschritt->hide();
  layout->addWidget(pbFortschritt);
  auto* unten = new QHBoxLayout;
  btAusfuehren = new QPushButton(QStringLiteral(" Ausführen"), this);
  btAusfuehren->setObjectName(QStringLiteral("btAusfuehren"));
  btSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
  btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
  unten->addStretch();
  unten->addWidget(btAusfuehren);
  unten->addWidget(btSchliessen);
  layout->addLayout(unten);

  connect(btTextbau, &QPushButton::clicked, this,
          [this] { eText->insertPlainText(klTextbausteine->GetTBTextFromTable(false, this)); });
  // setCheckState fires itemChanged, so UpdateAnzahl already runs per item; the last call also
  // covers an empty list.
  const auto alle = [this](bool an) {
    for (int i = 0; i < clAuswahl->count(); ++i) clAuswahl->item(i)->setCheckState(an ? Qt::Checked : Qt::Unchecked);
    UpdateAnzahl();
  };
  connect(btAlle, &QPushButton::clicked, this, [alle] { alle(true); });
  connect(btKein, &QPushButton::clicked, this, [alle] { alle(false); });
  connect(clAuswahl, &QListWidget::itemChanged, this, &TfrmNotensammlungEintragAlleText::UpdateAnzahl);
  connect(btAusfuehren, &QPushButton::clicked, this, &TfrmNotensammlungEintragAlleText::Ausfuehren);
  // Closes with mrOk, which Execute reports as true.
  connect(btSchliessen, &QPushButton::clicked, this, [this] {
    FMStop = true;
    done(ui::mrOk);
  });
}

bool TfrmNotensammlungEintragAlleText::Execute(const QString& aFachKZ) {
  setWindowTitle(QStringLiteral("Zeugnis %1. Halbjahr %2").arg(klSchule->Halbjahr).arg(klSchule->Schuljahr));
  // The first four characters of the school's year label, as a number; a label not starting with
  // digits gives 0.
  FSJ = klSchule->Schuljahr.left(4).toInt();
  FHJ = klSchule->Halbjahr;
  FFachKZ = aFachKZ;
  lbTitel->setText(klNotensammlung->GetFachBezeichnung(aFachKZ));
  FillAuswahl();
  eText->setFocus();
  return ui::prompter().runModal(*this) == ui::mrOk;
}

void TfrmNotensammlungEintragAlleText::FillAuswahl() {
  clAuswahl->clear();
  // Without an open database the list stays empty and UpdateAnzahl disables Ausfuehren.
  if (klProg->DBOpen) {
    db::Query& q = klNotensammlung->QYAuswahl;
    q.close();
    q.setSql(SchuelerAuswahlSQL());
    if (q.open())
      for (; !q.eof(); q.next()) {
        auto* item = new QListWidgetItem(q.asString(QStringLiteral("Name")) + QStringLiteral(", ") +
                                         q.asString(QStringLiteral("Vorname")) + QStringLiteral("   ") +
                                         q.asString(QStringLiteral("Klasse")));
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // Ausfuehren reads the pupil ID back from Qt::UserRole.
        item->setData(Qt::UserRole, int(q.asInteger(QStringLiteral("SID"))));
        item->setData(kGesperrt, q.asBool(QStringLiteral("MLock")));
        clAuswahl->addItem(item);
      }
    q.close();
  }
  UpdateAnzahl();
}

void TfrmNotensammlungEintragAlleText::UpdateAnzahl() {
  int n = 0;
  for (int i = 0; i < clAuswahl->count(); ++i)
    if (clAuswahl->item(i)->checkState() == Qt::Checked) ++n;
  lbAnzahl->setText(n == 0 ? QStringLiteral("Bitte Schüler ankreuzen")
                           : QString::number(n) + QStringLiteral(" Schüler ausgewählt"));
  lbAnzahl->setStyleSheet(n == 0 ? QStringLiteral("color: red") : QStringLiteral("color: black"));
  // Ausfuehren is enabled only with at least one ticked pupil.
  btAusfuehren->setEnabled(n > 0);
}

void TfrmNotensammlungEintragAlleText::keyPressEvent(QKeyEvent* event) {
  // While the bar shows, Escape only sets FMStop; the loop sees it through processEvents, stops
  // after the current pupil, and the dialog stays open.
  if (event->key() == Qt::Key_Escape && pbFortschritt->isVisible()) {
    FMStop = true;
    return;
  }
  QDialog::keyPressEvent(event);
}

void TfrmNotensammlungEintragAlleText::Ausfuehren() {
  // It changes the texts of many pupils at once: only with the administrator's password.
  if (!klProg->CheckPWAdmin()) return;
  // An empty text adds nothing, and replaces only by deleting: that is asked by name.
  if (eText->toPlainText().trimmed().isEmpty()) {
    if (!rbErsetzen->isChecked()) {
      ui::showMessage(QStringLiteral("Bitte geben Sie den Text ein, der eingetragen werden soll."));
      return;
    }
    // Counted only for the wording: one pupil is named singly, otherwise "all N".
    int angekreuzt = 0;
    for (int i = 0; i < clAuswahl->count(); ++i) angekreuzt += clAuswahl->item(i)->checkState() == Qt::Checked ? 1 : 0;
    if (!ui::confirmAction(KLProgName(), ui::Icon::Warning, QStringLiteral("Texte der Schüler löschen?"),
                           QStringLiteral("Der Text ist leer: die vorhandenen Texte %1 werden gelöscht.<br><br><b>Dieser "
                                          "Vorgang kann nicht rückgängig gemacht werden.</b>")
                               .arg(angekreuzt == 1 ? QStringLiteral("des ausgewählten Schülers")
                                                    : QStringLiteral("aller %1 ausgewählten Schüler").arg(angekreuzt)),
                           QStringLiteral("Texte löschen")))
      return;
  }
  ui::prompter().setBusyCursor(true);
  FMStop = false;
  // The maximum is the whole list, not the ticked count, as the bar advances once per row.
  pbFortschritt->setMaximum(clAuswahl->count());
  pbFortschritt->setValue(0);
  pbFortschritt->show();
  // Disabled during the loop so processEvents cannot start a second run or change the text or
  // ticks midway.
  for (QWidget* w : std::initializer_list<QWidget*>{eText, clAuswahl, btAusfuehren, btSchliessen}) w->setEnabled(false);
  int geschrieben = 0, gesperrt = 0;
  for (int i = 0; i < clAuswahl->count() && !FMStop; ++i) {
    const QListWidgetItem* item = clAuswahl->item(i);
    const int sid = item->data(Qt::UserRole).toInt();
    // Unticked rows and negative IDs are passed over, though the bar still advances.
    if (item->checkState() == Qt::Checked && sid >= 0) {
      // Locked pupils are counted and left unwritten.
      if (item->data(kGesperrt).toBool()) {
        ++gesperrt;
      } else if (EintragSchueler(sid)) {
        ++geschrieben;
      } else {
        // A refused write ends the run at once; EintragSchueler has shown why, and later pupils
        // stay unchanged.
        break;
      }
    }
    pbFortschritt->setValue(i + 1);
    // Lets the bar repaint and Escape be read between pupils.
    QApplication::processEvents();
  }
  PlaySoundRes(QStringLiteral("signal"));
  for (QWidget* w : std::initializer_list<QWidget*>{eText, clAuswahl, btAusfuehren, btSchliessen}) w->setEnabled(true);
  pbFortschritt->hide();
  ui::prompter().setBusyCursor(false);
  // Logged with the number actually written, also after a stop or a failure.
  klOptions->WriteProtokoll(QStringLiteral("Text für alle Schüler: %1 (%2 Schüler)").arg(FFachKZ).arg(geschrieben));
  if (gesperrt > 0)
    ui::showMessage(QStringLiteral("%1 gesperrte Schüler wurden übersprungen; ihre Texte bleiben unverändert.")
                        .arg(gesperrt));
}

bool TfrmNotensammlungEintragAlleText::EintragSchueler(int ASID) {
  SchuelerLoad(ASID);
  // Fills the collection's work entry for this half-year and subject; it is changed in place and
  // written back below.
  klNotensammlung->ReadANote(FSJ, FHJ, ASID, FFachKZ);
  TKLNote& n = klNotensammlung->ANote;
  QString neu = eText->toPlainText().trimmed();
  // Carriage returns go, so only newlines separate lines.
  neu.remove(QLatin1Char('\r'));
  neu = klTextbausteine->TrimTBString(neu);
  // The blank only separates two texts: an empty one adds none.
  if (rbAnfuegen->isChecked())
    n.Text = AddStrSep(n.Text, neu, QStringLiteral(" "));
  else if (rbEinfuegen->isChecked())
    n.Text = InsertStrSep(n.Text, neu, QStringLiteral(" "));
  else
    n.Text = neu;
  if (n.Gruppe.isEmpty()) n.Gruppe = klNotensammlung->GetFachGruppe(FFachKZ);
  // Stored as a text entry dated today, whatever kind it had.
  n.Art = NotenartText;
  n.Datum = QDate::currentDate();
  // Any result other than 1 is a refusal.
  if (klNotensammlung->AddANote() == 1) return true;
  ui::showMessage(klNotensammlung->Fehlertext);
  return false;
}
