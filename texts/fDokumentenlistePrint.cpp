/*
 * Asks for the filter and scope of a printed document list. execute fills the category, author and
 * type lists from klDokumente, passing "<Alle>", and preselects each list's first entry before
 * running the dialog modally. The choices stay in the public widgets. The two radio buttons share
 * a parent and so exclude each other. The single-pupil button is checked once here, and execute
 * does not reset it.
 */
#include "texts/fDokumentenlistePrint.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"

namespace {
QComboBox* Auswahlliste(const QString& AName, QWidget* AParent) {
  auto* box = new QComboBox(AParent);
  box->setObjectName(AName);
  return box;
}
}  // namespace

TfrmDokumentenlistePrint::TfrmDokumentenlistePrint(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDokumentenlistePrint"));
  // Keeps the dialog above other windows while it is open.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMinimumWidth(420);
  auto* titel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  titel->setText(QStringLiteral("Dokumentenliste drucken"));
  eKategorie = Auswahlliste(QStringLiteral("eKategorie"), this);
  eErsteller = Auswahlliste(QStringLiteral("eErsteller"), this);
  eTyp = Auswahlliste(QStringLiteral("eTyp"), this);
  rbEinzel = new QRadioButton(QStringLiteral(" Dokumente und Notizen des aktuellen Schülers"), this);
  rbEinzel->setObjectName(QStringLiteral("rbEinzel"));
  rbEinzel->setChecked(true);
  rbAlle = new QRadioButton(QStringLiteral(" Dokumente und Notizen aller ausgewählten Schüler"), this);
  rbAlle->setObjectName(QStringLiteral("rbAlle"));
  btWeiter = ui::newButton(QStringLiteral("Weiter"), QStringLiteral("btWeiter"), this);
  btWeiter->setDefault(true);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  auto* felder = new QFormLayout;
  felder->addRow(QStringLiteral("Kategorie"), eKategorie);
  felder->addRow(QStringLiteral("Erstellt von"), eErsteller);
  felder->addRow(QStringLiteral("Typ"), eTyp);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addLayout(felder);
  layout->addWidget(rbEinzel);
  layout->addWidget(rbAlle);
  layout->addWidget(new QLabel(QStringLiteral(" - Schülerauswahl im Hauptfenster -"), this));
  layout->addLayout(ui::buttonRow({btWeiter, btAbbrechen}));
  connect(btWeiter, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmDokumentenlistePrint::execute() {
  setWindowTitle(klProg->PName);
  const QString alle = QStringLiteral("<Alle>");
  // Loops over pairs of list and field name, so the three lists are filled the same way.
  for (auto [box, feld] : {std::pair{eKategorie, "Kategorie"}, {eErsteller, "Ersteller"}, {eTyp, "Typ"}}) {
    QStringList werte;
    klDokumente->DatenfeldToStrings(QLatin1String(feld), werte, alle);
    // An empty result still leaves "<Alle>" as the only choice, so no list is ever empty.
    if (werte.isEmpty()) werte << alle;
    box->clear();
    box->addItems(werte);
    // The first entry is selected on every run, discarding the choice made in an earlier run.
    box->setCurrentIndex(0);
  }
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}
