/*
 * Help dialog for remote maintenance: shows the program's name and version and four contact fields
 * stored under category HILFE of the open file's settings. execute fills the fields through
 * klOptions->ReadDBString when a file is open, and otherwise leaves them empty and disabled. It
 * then runs modally and, on OK with a file still open, writes them back through saveContact.
 * kNames and contactEdit share the index order 0 to 3. The print button calls AuswahldatenPrint
 * with an empty category.
 */
#include "core/fHilfeFernwartung.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SvgPicture.h"

namespace {

const QString kKategorie = QStringLiteral("HILFE");
// Index i names the setting that contactEdit(i) shows, in the same order.
const QString kNames[] = {QStringLiteral("Betreuer"), QStringLiteral("Telefon"), QStringLiteral("E-Mail"),
                          QStringLiteral("Service-Nr")};

QLineEdit* newEdit(const QString& objectName, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(objectName);
  return edit;
}

// Needs the program object, an open database, the options and the data module. execute checks it
// again after the modal run, so nothing is written once the file is no longer open.
bool fileOpen() { return klProg && klProg->DBOpen && klOptions && dmData; }

}  // namespace

TfrmHilfeFernwartung::TfrmHilfeFernwartung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmHilfeFernwartung"));
  setWindowTitle(QStringLiteral("Hilfe"));

  auto* lbHeading = ui::newBoldLabel(QStringLiteral("lbHeading"), this, 1.4);
  lbHeading->setText(QStringLiteral("Hilfe per Fernwartung"));
  imHilfe = new QLabel(this);
  imHilfe->setObjectName(QStringLiteral("imHilfe"));
  imHilfe->setPixmap(ui::svgPixmap(QStringLiteral(":/ICON/KLW.svg"), QSize(64, 64)));
  auto* lbText = new QLabel(QStringLiteral("Bei einigen KLW Programmen können Sie bei Problemen direkte Hilfe per "
                                           "Fernwartung erhalten.\n\nAuch Programmvorführungen oder "
                                           "Online-Schulungen sind auf diesem Weg möglich."),
                            this);
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setWordWrap(true);

  auto* pnVersion = new QFrame(this);
  pnVersion->setObjectName(QStringLiteral("pnVersion"));
  pnVersion->setStyleSheet(QStringLiteral("#pnVersion { background: #e4e4e4; }"));
  lbPName = ui::newBoldLabel(QStringLiteral("lbPName"), pnVersion);
  lbVersion = new QLabel(pnVersion);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  auto* versionLayout = new QVBoxLayout(pnVersion);
  versionLayout->addWidget(lbPName);
  versionLayout->addWidget(lbVersion);

  edBetreuer = newEdit(QStringLiteral("edBetreuer"), this);
  edTelefon = newEdit(QStringLiteral("edTelefon"), this);
  edEMail = newEdit(QStringLiteral("edEMail"), this);
  edServiceNr = newEdit(QStringLiteral("edServiceNr"), this);
  auto* fields = new QFormLayout;
  fields->addRow(QStringLiteral("Name des Betreuers"), edBetreuer);
  fields->addRow(QStringLiteral("Telefon-Nr."), edTelefon);
  fields->addRow(QStringLiteral("E-Mail"), edEMail);
  fields->addRow(QStringLiteral("Kunden- / Service-Nr."), edServiceNr);

  btPrintEinstellungen = ui::newButton(QStringLiteral(" Drucken"), QStringLiteral("btPrintEinstellungen"), this);
  btPrintEinstellungen->setToolTip(QStringLiteral("Übersicht mit Auswahldaten und Programmeinstellungen drucken"));
  connect(btPrintEinstellungen, &QPushButton::clicked, this, &TfrmHilfeFernwartung::btPrintEinstellungenClick);
  btnSchliessen = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), this);
  btnSchliessen->setDefault(true);
  connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::accept);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(btPrintEinstellungen);
  bottom->addLayout(ui::buttonRow({btnSchliessen}), 1);

  auto* layout = new QVBoxLayout(this);
  // The dialog takes its layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(lbHeading);
  layout->addWidget(imHilfe, 0, Qt::AlignHCenter);
  layout->addWidget(lbText);
  layout->addWidget(pnVersion);
  layout->addLayout(fields);
  layout->addLayout(bottom);
  setMinimumWidth(440);
}

QLineEdit* TfrmHilfeFernwartung::contactEdit(int i) const {
  // i must be 0 to 3; there is no range check.
  QLineEdit* const edits[] = {edBetreuer, edTelefon, edEMail, edServiceNr};
  return edits[i];
}

QString TfrmHilfeFernwartung::execute() {
  lbPName->setText(KLProgName());
  lbVersion->setText(QStringLiteral("Version  ") + (klProg ? klProg->PVersion : QString()));
  const bool open = fileOpen();
  // Printing the settings needs an open file, so the button is hidden without one.
  btPrintEinstellungen->setVisible(open);
  for (int i = 0; i < 4; ++i) {
    // Without an open file the fields stay empty: nothing of another file may show or be written.
    contactEdit(i)->setText(open ? klOptions->ReadDBString(kKategorie, kNames[i], QString()) : QString());
    contactEdit(i)->setEnabled(open);
  }
  if (ui::prompter().runModal(*this) == ui::mrOk && fileOpen()) saveContact();
  // Always returns an empty string.
  return QString();
}

bool TfrmHilfeFernwartung::saveContact() {
  db::Connection& connection = dmData->DBConnection;
  // A transaction is started only when none is running. Otherwise the writes join the running one,
  // which its owner commits or rolls back. If begin fails, the writes go out without a
  // transaction.
  const bool own = !connection.inTransaction() && connection.begin();
  bool ok = true;
  // Stops at the first write that fails.
  for (int i = 0; i < 4 && ok; ++i) ok = klOptions->WriteDBString(kKategorie, kNames[i], contactEdit(i)->text());
  if (own) {
    if (ok) ok = connection.commit();
    // Only a transaction this method started is rolled back.
    if (!ok) connection.rollback();
  }
  return ok;
}

void TfrmHilfeFernwartung::btPrintEinstellungenClick() {
  klOptions->AuswahldatenPrint(QString());
}
