/*
 * Shows the options for reading a text module file into the module collection. The constructor
 * builds the widgets, and execute names the file, pre-fills the collection number and subject-area
 * list from klTextbausteine, and runs the dialog modally. No result fields are set; the choices
 * stay in the public widgets eBausteinsammlungID, cbFachbereich and cbDeleteEigeneBausteine.
 */
#include "texts/fDLGTBImport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"

TfrmDLGTBImport::TfrmDLGTBImport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGTBImport"));
  setWindowTitle(QStringLiteral("Textbausteinsammlung"));
  auto* heading = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  heading->setText(QStringLiteral("Textbausteine importieren"));
  lbDatei = new QLabel(this);
  lbDatei->setObjectName(QStringLiteral("lbDatei"));
  lbDatei->setWordWrap(true);
  auto* info = new QLabel(
      QStringLiteral("Alle in der ausgewählten Datei enthaltenen Bausteine werden eingelesen und in die eigene "
                     "Bausteinsammlung übernommen. Vorhandene Bausteine mit gleichen Kürzeln werden aktualisiert "
                     "und durch die Version aus der Datei ersetzt."),
      this);
  info->setWordWrap(true);

  eBausteinsammlungID = new QLineEdit(this);
  eBausteinsammlungID->setObjectName(QStringLiteral("eBausteinsammlungID"));
  // Only digits within 0 to 999999 can be typed. Empty text remains possible, and execute uses it
  // for .kltbs files.
  eBausteinsammlungID->setValidator(new QIntValidator(0, 999999, eBausteinsammlungID));
  cbFachbereich = new QComboBox(this);
  cbFachbereich->setObjectName(QStringLiteral("cbFachbereich"));
  // Editable, so an area not yet in the list can be typed.
  cbFachbereich->setEditable(true);
  cbFachbereich->setToolTip(QStringLiteral("Die Bausteine werden genau dem angegebenen Fachbereich zugeordnet, "
                                           "unabhängig von den Angaben in der Datei"));
  cbDeleteEigeneBausteine = new QCheckBox(QStringLiteral(" Alle eigenen Bausteine vorher löschen"), this);
  cbDeleteEigeneBausteine->setObjectName(QStringLiteral("cbDeleteEigeneBausteine"));

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Bausteinsammlung Nr."), eBausteinsammlungID);
  form->addRow(klTextbausteine ? klTextbausteine->Gruppenbezeichnung : QStringLiteral("Fachbereich"), cbFachbereich);
  form->addRow(QString(), cbDeleteEigeneBausteine);

  btnWeiter = ui::newButton(QStringLiteral("Weiter"), QStringLiteral("btnWeiter"), this);
  btnAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  btnWeiter->setDefault(true);
  // "Weiter" accepts without checking the entries.
  connect(btnWeiter, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(lbDatei);
  layout->addWidget(info);
  layout->addLayout(form);
  layout->addStretch();
  layout->addLayout(ui::buttonRow({btnWeiter, btnAbbrechen}));
}

bool TfrmDLGTBImport::execute(const QString& AFile) {
  lbDatei->setText(QStringLiteral("aus Datei: ") + QFileInfo(AFile).fileName());
  // Without a module collection the default is 1, and any current number below 2 is shown as 1.
  // For example, ASammlungID 0 shows "1" and 5 shows "5". The suffix test compares upper case, so
  // ".kltbs" and ".KLTBS" both leave the field empty.
  const int current = klTextbausteine ? klTextbausteine->ASammlungID : 1;
  // A module file brings its own collection numbers: offered empty, so they are kept.
  if (QFileInfo(AFile).suffix().toUpper() == QLatin1String("KLTBS"))
    eBausteinsammlungID->clear();
  else
    eBausteinsammlungID->setText(QString::number(current < 2 ? 1 : current));
  cbFachbereich->clear();
  // Entry 0 keeps the file's own subject areas. The existing areas follow it, and a typed text can
  // name any other area.
  cbFachbereich->addItem(QStringLiteral("<Angaben aus Datei übernehmen>"));
  if (klTextbausteine) cbFachbereich->addItems(klTextbausteine->Bereiche);
  cbFachbereich->setCurrentIndex(0);
  // Reset on every run, so an earlier choice to delete never carries over into the next import.
  cbDeleteEigeneBausteine->setChecked(false);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}
