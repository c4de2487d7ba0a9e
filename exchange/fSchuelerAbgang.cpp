/*
 * Marks the pupils of chosen classes as leavers, using two pages on a stacked widget: page 0 lists
 * the classes with a tick column and a leaving date, and page 1 shows the result lines. execute
 * fills the grid afresh and returns to page 0 on every opening. btExecuteClick collects the ticked
 * classes, asks for confirmation, switches to page 1 and passes the classes and the date to
 * SchuelerAbgangAusfuehren.
 */
#include "exchange/fSchuelerAbgang.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "exchange/KLSchuelerAbgang.h"
#include "platform/sys/Clock.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmSchuelerAbgang::TfrmSchuelerAbgang(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSchuelerAbgang"));
  setWindowTitle(QStringLiteral("Schüler - Abgang"));
  resize(460, 520);
  auto* haupt = new QVBoxLayout(this);
  haupt->addWidget(ui::newTitleStrip(QStringLiteral("Abgänger aussortieren"), this));
  pcMain = new QStackedWidget(this);
  haupt->addWidget(pcMain, 1);

  auto* start = new QWidget(pcMain);
  auto* s = new QVBoxLayout(start);
  auto* text = new QPlainTextEdit(start);
  text->setReadOnly(true);
  text->setMaximumHeight(110);
  text->setPlainText(QStringLiteral(
      "Schüler, die die Schule verlassen haben, werden nicht gelöscht, sondern als Abgänger gekennzeichnet: "
      "In ihre Klasse wird \"<AB>\" eingetragen. Das sollte immer vor dem Import neuer Schüler geschehen, damit "
      "sich die Abgänger nicht mit den aufrückenden Klassen mischen.\n\nKreuzen Sie alle Abgangsklassen an und "
      "klicken Sie auf \"Ausführen\"."));
  s->addWidget(text);
  // Starts with no rows; execute adds one per class.
  sg = new QTableWidget(0, 2, start);
  sg->setObjectName(QStringLiteral("sg"));
  sg->setHorizontalHeaderLabels({QStringLiteral("Klasse"), QStringLiteral("AB")});
  sg->horizontalHeader()->setSectionResizeMode(colKlasse, QHeaderView::Stretch);
  sg->setColumnWidth(colAB, 40);
  sg->verticalHeader()->hide();
  s->addWidget(sg, 1);
  auto* datum = new QHBoxLayout;
  datum->addWidget(new QLabel(QStringLiteral("Abgangsdatum"), start));
  dtAbgang = ui::newDateEdit(QStringLiteral("dtAbgang"), start);
  dtAbgang->setToolTip(QStringLiteral("Abgangsdatum für Klassen, bei denen Abgang (AB) angekreuzt ist"));
  datum->addWidget(dtAbgang);
  datum->addStretch(1);
  s->addLayout(datum);
  btExecute = ui::newButton(QStringLiteral(" &Ausführen"), QStringLiteral("btExecute"), start);
  btClose = ui::newButton(QStringLiteral("S&chließen"), QStringLiteral("btClose"), start);
  s->addLayout(ui::buttonRow({btExecute, btClose}));
  pcMain->addWidget(start);

  auto* ergebnis = new QWidget(pcMain);
  auto* e = new QVBoxLayout(ergebnis);
  e->addWidget(new QLabel(QStringLiteral("Ergebnis"), ergebnis));
  MList = new QListWidget(ergebnis);
  MList->setObjectName(QStringLiteral("MList"));
  e->addWidget(MList, 1);
  ProgressBar = new QProgressBar(ergebnis);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  e->addWidget(ProgressBar);
  btClose2 = ui::newButton(QStringLiteral("S&chließen"), QStringLiteral("btClose2"), ergebnis);
  e->addLayout(ui::buttonRow({btClose2}));
  pcMain->addWidget(ergebnis);

  connect(btExecute, &QPushButton::clicked, this, &TfrmSchuelerAbgang::btExecuteClick);
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  connect(btClose2, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmSchuelerAbgang::execute() {
  const QStringList klassen = SchuelerAbgangKlassen();
  sg->setRowCount(int(klassen.size()));
  for (int r = 0; r < klassen.size(); ++r) {
    auto* klasse = new QTableWidgetItem(klassen[r]);
    // The class name can be selected but not edited.
    klasse->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    klasse->setTextAlignment(Qt::AlignCenter);
    sg->setItem(r, colKlasse, klasse);
    auto* ab = new QTableWidgetItem;
    // The AB cell holds only a tick box and no text.
    ab->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    ab->setCheckState(Qt::Unchecked);
    sg->setItem(r, colAB, ab);
  }
  // The date is reset to today on each opening, not kept from the last run.
  dtAbgang->setDate(sys::today());
  pcMain->setCurrentIndex(0);
  ui::prompter().runModal(*this);
}

void TfrmSchuelerAbgang::btExecuteClick() {
  // From the last row up, as the list shows them.
  QStringList klassen;
  // item() is never null here because execute sets both cells in every row.
  for (int r = sg->rowCount() - 1; r >= 0; --r)
    if (sg->item(r, colAB)->checkState() == Qt::Checked) klassen << sg->item(r, colKlasse)->text();
  // With nothing ticked the window stays on page 0 and nothing is asked.
  if (klassen.isEmpty()) {
    ui::showMessage(QStringLiteral("Es ist keine Klasse angekreuzt, also auch kein Schüler für den Abgang ausgewählt.\n\n"
                                   "Kreuzen Sie in der Spalte „AB“ die Klassen an, deren Schüler die Schule verlassen "
                                   "(oder <M> für alle markierten Schüler), und klicken Sie dann auf „Ausführen“."));
    return;
  }
  ui::prompter().beep();
  const int antwort = ui::prompter().messageBox(
      QStringLiteral("Möchten Sie den Abgang (AB) jetzt durchführen?\n\nKlicken Sie auf NEIN, wenn Sie abbrechen "
                     "wollen.\nKlicken Sie nur auf JA, wenn Sie vorher eine Datensicherung durchgeführt haben."),
      KLProgName(), ui::Icon::Question, ui::btnYes | ui::btnNo, ui::mrNo);
  if (antwort != ui::mrYes) return;
  pcMain->setCurrentIndex(1);
  ProgressBar->setVisible(true);
  // The maximum is the row count minus one, never below 0.
  ProgressBar->setMaximum(qMax(0, sg->rowCount() - 1));
  QStringList zeilen;
  // Result lines are added only when the call succeeds; otherwise the list stays empty.
  if (SchuelerAbgangAusfuehren(klassen, dtAbgang->date(), zeilen)) MList->addItems(zeilen);
  // The bar does not follow the work: it is set to full once and then hidden.
  ProgressBar->setValue(ProgressBar->maximum());
  ProgressBar->setVisible(false);
  ui::prompter().beep();
}
