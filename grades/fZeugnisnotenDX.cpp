/*
 * A modal dialog for the two settings of automatic average grades, the number of decimals and
 * rounding versus cutting off, shown with a fixed legend of the average names. execute puts both
 * values from klNotensammlung into the combo boxes and runs the dialog. Only when the dialog is
 * accepted does it write the values back to klNotensammlung and store them through klOptions in
 * section NOTENSAMMLUNG.
 */
#include "grades/fZeugnisnotenDX.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "grades/KLNotensammlung.h"
#include "platform/ui/Prompt.h"

TfrmZeugnisnotenDX::TfrmZeugnisnotenDX(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmZeugnisnotenDX"));
  setWindowTitle(QStringLiteral("Durchschnittsnoten"));
  auto* layout = new QVBoxLayout(this);
  auto* page = new QGroupBox(QStringLiteral("Automatische Durchschnittsnoten"), this);
  auto* pageLayout = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  cbDNotenFormat = new QComboBox(page);
  cbDNotenFormat->setObjectName(QStringLiteral("cbDNotenFormat"));
  // Entry index i stands for i + 1 decimals; execute converts between the index and DNotenFormat
  // by that offset.
  cbDNotenFormat->addItems({QStringLiteral("1"), QStringLiteral("2")});
  cbDNotenBerechnungsmethode = new QComboBox(page);
  cbDNotenBerechnungsmethode->setObjectName(QStringLiteral("cbDNotenBerechnungsmethode"));
  // The entry index is the stored DNotenBerechnungsmethode as it is: 0 rounds, 1 cuts off.
  cbDNotenBerechnungsmethode->addItems({QStringLiteral("Runden"), QStringLiteral("Abschneiden")});
  cbDNotenBerechnungsmethode->setToolTip(
      QStringLiteral("Berechnungsmethode:\nRunden: ab 5 wird die letzte Kommastelle aufgerundet, sonst abgerundet.\n"
                     "Abschneiden: weitere Kommastellen werden einfach weggelassen."));
  form->addRow(QStringLiteral("Kommastellen"), cbDNotenFormat);
  form->addRow(QStringLiteral("Berechnung"), cbDNotenBerechnungsmethode);
  pageLayout->addLayout(form);
  auto* legende = new QGridLayout;
  // Pairs of an average's name and its explanation; a pair with an empty name is a note that
  // stands only in the text column.
  const QList<QPair<QString, QString>> zeilen{
      {"D =", "Gesamtdurchschnitt über alle Fächer"},
      {"D1 =", "Durchschnitt Pflichtfächer (PF + WPF)"},
      {"D2 =", "Durchschnitt DE + MA + EN"},
      {"D3 =", "Durchschnitt PF+WPF ohne DE, MA, EN, FS"},
      {"", "Noten in A-, E- und Z-Kursen werden bei der Durchschnittsberechnung um eine Note besser bewertet"},
      {"DGS1 =", "Durchschnitt (DE + MA + SU)"},
      {"DGS2 =", "Durchschnitt (DE + MA + FS + SU)"},
      {"DGS3 =", "Durchschnitt (DE*2 + MA*2 + SU)"},
      {"DLF =", "Durchschnitt über alle Lernfelder (Noten LF1..LFx) gewichtet nach Zeitrichtwert"},
      {"", "DGruppe_XXX   =   Durchschnitt über alle Fächer der Fachgruppe XXX"},
      {"", "DFaecher_X1_X2_X3   =   Durchschnitt über ausgewälte Fächer X1, X2, X3...   (X=Fachkürzel)"}};
  // Each pair fills one grid row, with the name in column 0 and the word-wrapped explanation in
  // column 1.
  for (int i = 0; i < zeilen.size(); ++i) {
    legende->addWidget(new QLabel(zeilen[i].first, page), i, 0);
    auto* text = new QLabel(zeilen[i].second, page);
    text->setWordWrap(true);
    legende->addWidget(text, i, 1);
  }
  pageLayout->addLayout(legende);
  layout->addWidget(page);
  auto* buttons = new QHBoxLayout;
  // The only button accepts, so closing with it stores the settings; closing the window any other
  // way rejects and stores nothing.
  auto* btOK = new QPushButton(QStringLiteral("&Schließen"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  btOK->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(btOK);
  layout->addLayout(buttons);
  connect(btOK, &QPushButton::clicked, this, &QDialog::accept);
}

bool TfrmZeugnisnotenDX::execute() {
  // Stored values outside the two entries are clamped: a DNotenFormat of 0 shows as 1 decimal and
  // one of 5 as 2 decimals.
  cbDNotenFormat->setCurrentIndex(qBound(0, klNotensammlung->DNotenFormat - 1, 1));
  cbDNotenBerechnungsmethode->setCurrentIndex(qBound(0, klNotensammlung->DNotenBerechnungsmethode, 1));
  // After a reject neither klNotensammlung nor the stored options change.
  if (ui::prompter().runModal(*this) != QDialog::Accepted) return false;
  klNotensammlung->DNotenFormat = cbDNotenFormat->currentIndex() + 1;
  klNotensammlung->DNotenBerechnungsmethode = cbDNotenBerechnungsmethode->currentIndex();
  klOptions->WriteDBInteger(QStringLiteral("NOTENSAMMLUNG"), QStringLiteral("DNotenFormat"), klNotensammlung->DNotenFormat);
  klOptions->WriteDBInteger(QStringLiteral("NOTENSAMMLUNG"), QStringLiteral("DNotenBerechnung"),
                            klNotensammlung->DNotenBerechnungsmethode);
  return true;
}
