/*
 * Collects the choices for exporting text modules: collection, subject area, rating level and
 * marked-only, then a target file. execute refills the three lists from klTextbausteine on each
 * run, works with empty lists when it is null, and runs the dialog modally. btnSpeichernClick asks
 * for the file. Only after a name was chosen does it turn the selections into the result fields
 * and accept. Index 0 of every list is kAlle. The numeric results store it as 0, and Fachbereich
 * keeps its text.
 */
#include "texts/fDLGTBExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"

namespace {
// The first entry of each list. When it is chosen, Fachbereich receives this text unchanged.
const QString kAlle = QStringLiteral("<alle>");
}

TfrmDLGTBExport::TfrmDLGTBExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDLGTBExport"));
  setWindowTitle(QStringLiteral("Textbausteinsammlung"));
  auto* heading = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  heading->setText(QStringLiteral("Textbausteine exportieren"));

  auto* group = new QGroupBox(QStringLiteral(" Bausteine auswählen "), this);
  cbSammlung = new QComboBox(group);
  cbSammlung->setObjectName(QStringLiteral("cbSammlung"));
  cbFachbereich = new QComboBox(group);
  cbFachbereich->setObjectName(QStringLiteral("cbFachbereich"));
  cbWertung = new QComboBox(group);
  cbWertung->setObjectName(QStringLiteral("cbWertung"));
  cbTBMark = new QCheckBox(QStringLiteral("  Nur markierte Bausteine (gelber Stern)"), group);
  cbTBMark->setObjectName(QStringLiteral("cbTBMark"));
  imgMark = new QLabel(group);
  imgMark->setObjectName(QStringLiteral("imgMark"));
  imgMark->setPixmap(ui::icon(QStringLiteral("rating")).pixmap(16, 16));
  imgMark->setVisible(false);
  // The star icon shows only while the checkbox is checked; it starts hidden to match the
  // unchecked box.
  connect(cbTBMark, &QCheckBox::toggled, imgMark, &QLabel::setVisible);

  auto* form = new QFormLayout(group);
  form->addRow(QStringLiteral("Bausteinsammlung"), cbSammlung);
  // The row caption comes from the module collection's Gruppenbezeichnung when the dialog is
  // built, with a fixed caption when there is no collection.
  form->addRow(klTextbausteine ? klTextbausteine->Gruppenbezeichnung : QStringLiteral("Fachbereich"), cbFachbereich);
  form->addRow(QStringLiteral("Wertung"), cbWertung);
  auto* markRow = new QHBoxLayout;
  markRow->addWidget(cbTBMark);
  markRow->addWidget(imgMark);
  markRow->addStretch();
  form->addRow(QString(), markRow);

  btnSpeichern = ui::newButton(QStringLiteral(" &Speichern"), QStringLiteral("btnSpeichern"), this);
  btnAbbrechen = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  btnSpeichern->setDefault(true);
  connect(btnSpeichern, &QPushButton::clicked, this, &TfrmDLGTBExport::btnSpeichernClick);
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(heading);
  layout->addWidget(group);
  layout->addStretch();
  layout->addLayout(ui::buttonRow({btnSpeichern, btnAbbrechen}));
}

bool TfrmDLGTBExport::execute(const QString& AFachbereich) {
  cbSammlung->clear();
  cbSammlung->addItem(kAlle);
  QStringList sammlungen = klTextbausteine ? klTextbausteine->Sammlungen : QStringList();
  // Collection "1" is always offered, prepended when the collection list lacks it.
  if (!sammlungen.contains(QStringLiteral("1"))) sammlungen.prepend(QStringLiteral("1"));
  cbSammlung->addItems(sammlungen);
  const int current = klTextbausteine ? klTextbausteine->ASammlungID : 0;
  const int at = cbSammlung->findText(QString::number(current));
  // Index 0 is kAlle and -1 means not found; both select kAlle. For example, ASammlungID 3 with
  // Sammlungen {"1","3"} gives the items kAlle, 1, 3 and selects index 2. Without klTextbausteine,
  // "0" is not found and kAlle is selected.
  cbSammlung->setCurrentIndex(at > 0 ? at : 0);

  cbFachbereich->clear();
  cbFachbereich->addItem(kAlle);
  if (klTextbausteine) cbFachbereich->addItems(klTextbausteine->Bereiche);
  // An empty area skips the search. An area not in the list also falls back to kAlle.
  const int bereich = AFachbereich.isEmpty() ? -1 : cbFachbereich->findText(AFachbereich);
  cbFachbereich->setCurrentIndex(bereich > 0 ? bereich : 0);

  cbWertung->clear();
  cbWertung->addItem(kAlle);
  // Levels 1 to 9 follow kAlle, so the item index equals the rating level.
  for (int i = 1; i <= 9; ++i) cbWertung->addItem(QString::number(i));
  cbWertung->setCurrentIndex(0);
  cbTBMark->setChecked(false);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

void TfrmDLGTBExport::btnSpeichernClick() {
  // Index 0 (kAlle) or -1 (empty list) means all collections.
  const bool alle = cbSammlung->currentIndex() <= 0;
  ui::FileDialog d;
  d.title = QStringLiteral("Textbausteindatei speichern unter...");
  // For example, collection "3" proposes "KLW_Textbausteine-3.kltbs".
  d.fileName = alle ? QStringLiteral("KLW_Textbausteine.kltbs")
                    : QStringLiteral("KLW_Textbausteine-%1.kltbs").arg(cbSammlung->currentText());
  d.filter = QStringLiteral(
      "KLW Textbausteindatei (*.kltbs);;Textbausteindatei (*.tbs);;Exceldatei (*.xlsx);;CSV-Datei (*.csv);;"
      "DBF-Datei (*.dbf);;SQLite-Datei (*.db)");
  d.defaultSuffix = QStringLiteral("kltbs");
  const QString file = ui::prompter().saveFileName(d);
  // Without a file name, nothing is stored and the dialog stays open.
  if (file.isEmpty()) return;
  ExportFile = file;
  SammlungID = alle ? 0 : cbSammlung->currentText().toInt();
  Fachbereich = cbFachbereich->currentText().trimmed();
  // Index 0 gives 0. Every other item is the text "1" to "9", so index i gives level i.
  Wertungsstufe = cbWertung->currentIndex() <= 0 ? 0 : cbWertung->currentText().toInt();
  NurMarkierte = cbTBMark->isChecked();
  accept();
}
