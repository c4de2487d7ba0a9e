/*
 * Shows a pupil's entries for one subject from other half-years in a table and hands back the one
 * picked. Execute fills the table through LoadTexte and then runs the dialog modally. done copies
 * the chosen row's text into AuswahlText only when the dialog is accepted, so after a cancel or
 * with an empty table AuswahlText keeps whatever it held before. Whether btOK is enabled, as
 * LoadTexte sets it, tells both done and the double-click handler whether there is anything to
 * take.
 */
#include "grades/fVornoteText.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "grades/KLNotensammlung.h"
#include "platform/ui/Prompt.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

TfrmVornoteText::TfrmVornoteText(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmVornoteText"));
  setWindowTitle(QStringLiteral("Eintrag Vorhalbjahre"));
  auto* layout = new QVBoxLayout(this);
  lbTitel = new QLabel(this);
  lbTitel->setObjectName(QStringLiteral("lbTitel"));
  sgTexte = new QTableWidget(0, 4, this);
  sgTexte->setObjectName(QStringLiteral("sgTexte"));
  sgTexte->setHorizontalHeaderLabels({"ID", "Schuljahr", "HJ", "Eintrag"});
  // Column 0 keeps the row's ID out of sight; done reads the text from column 3.
  sgTexte->setColumnHidden(0, true);
  sgTexte->verticalHeader()->hide();
  sgTexte->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgTexte->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgTexte->setSelectionMode(QAbstractItemView::SingleSelection);
  sgTexte->setWordWrap(true);
  sgTexte->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Stretch);
  layout->addWidget(lbTitel);
  layout->addWidget(sgTexte, 1);
  auto* buttons = new QHBoxLayout;
  btOK = new QPushButton(QStringLiteral("Übernehmen"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  auto* btCancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  buttons->addStretch();
  buttons->addWidget(btOK);
  buttons->addWidget(btCancel);
  layout->addLayout(buttons);
  resize(640, 420);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  // A double click accepts only when LoadTexte found rows; on an empty table it closes the dialog
  // as cancelled.
  connect(sgTexte, &QTableWidget::cellDoubleClicked, this,
          [this] { btOK->isEnabled() ? accept() : reject(); });
}

bool TfrmVornoteText::Execute(int ASID, const QString& AFachKZ) {
  LoadTexte(ASID, AFachKZ);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmVornoteText::LoadTexte(int ASID, const QString& AFachKZ) {
  // Rows of an earlier call are dropped first, so a second call shows only the new pupil and
  // subject.
  sgTexte->setRowCount(0);
  db::Query& qy = klNotensammlung->QY;
  // The query object belongs to klNotensammlung and is shared, so it is closed before its SQL is
  // replaced and closed again after reading.
  qy.close();
  // A row is kept when its year or its half-year differs from the school's current ones, so only
  // the current half-year itself is left out; empty texts are left out too, and the newest year
  // and half-year come first.
  qy.setSql(QStringLiteral("SELECT ID, HJ, SJ, Text FROM Notensammlung\r\nWHERE SID=:ASID AND FachKZ=:AFachKZ\r\n"
                           "AND (SJ<>:ASJ OR HJ<>:AHJ)\r\nAND Text<>:LeerText\r\nORDER BY SJ DESC,HJ DESC"));
  qy.setParam(QStringLiteral("ASID"), ASID);
  qy.setParam(QStringLiteral("AFachKZ"), AFachKZ);
  qy.setParam(QStringLiteral("ASJ"), SchuljahrToJahr(klSchule->Schuljahr));
  qy.setParam(QStringLiteral("AHJ"), klSchule->Halbjahr);
  qy.setParam(QStringLiteral("LeerText"), QString());
  // A query that fails to open leaves the table empty, which is then handled like a pupil without
  // entries.
  if (qy.open())
    for (; !qy.eof(); qy.next()) {
      const int r = sgTexte->rowCount();
      sgTexte->insertRow(r);
      // The year is turned back into its school-year text, and the half-year gets a trailing dot,
      // so HJ 2 shows as "2.".
      const QStringList texts{qy.asString(QStringLiteral("ID")), JahrToSchuljahr(int(qy.asInteger(QStringLiteral("SJ")))),
                              qy.asString(QStringLiteral("HJ")) + QLatin1Char('.'), qy.asString(QStringLiteral("Text"))};
      for (int c = 0; c < 4; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (c == 1 || c == 2) item->setTextAlignment(Qt::AlignCenter);
        sgTexte->setItem(r, c, item);
      }
    }
  qy.close();
  sgTexte->resizeRowsToContents();
  // Without rows the table is hidden and the title says so; with rows the first and newest is
  // selected, so OK takes it at once.
  const bool any = sgTexte->rowCount() > 0;
  btOK->setEnabled(any);
  sgTexte->setVisible(any);
  if (any)
    sgTexte->selectRow(0);
  else
    lbTitel->setText(QStringLiteral(" - Kein Eintrag in anderen Halbjahren vorhanden -"));
}

void TfrmVornoteText::done(int r) {
  const int row = sgTexte->currentRow();
  // Only an accepted close with btOK enabled and a current row sets AuswahlText; a reject leaves
  // it unchanged.
  if (r == QDialog::Accepted && btOK->isEnabled() && row >= 0) AuswahlText = sgTexte->item(row, 3)->text();
  QDialog::done(r);
}
