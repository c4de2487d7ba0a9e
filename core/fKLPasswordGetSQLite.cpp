/*
 * Asks for the password of a data file in a modal dialog. The constructor builds a white panel
 * with a header, a key image, the title, the file name, the instructions and a masked entry, with
 * "Weiter" bound to accept and "Abbrechen" to reject. execute fills in the window title and the
 * file name, then runs the dialog and hands back the typed text only when it ends with OK.
 */
#include "core/fKLPasswordGetSQLite.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLDB.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SvgPicture.h"

TfrmKLPasswordGetSQLite::TfrmKLPasswordGetSQLite(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLPasswordGetSQLite"));
  // Keeps the prompt above other windows while it waits.
  setWindowFlag(Qt::WindowStaysOnTopHint);
  setMinimumWidth(440);

  auto* pnMain = new QFrame(this);
  pnMain->setObjectName(QStringLiteral("pnMain"));
  pnMain->setStyleSheet(QStringLiteral("#pnMain { background: white; }"));

  lbHeader = new QLabel(QStringLiteral(" Datei öffnen "), pnMain);
  lbHeader->setObjectName(QStringLiteral("lbHeader"));
  lbHeader->setStyleSheet(QStringLiteral("background: #d9d9d9; color: #404040; padding: 4px;"));
  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), pnMain, 1.3);
  lbTitle->setText(QStringLiteral("Dateikennwort"));
  imKey = new QLabel(pnMain);
  imKey->setObjectName(QStringLiteral("imKey"));
  imKey->setPixmap(ui::svgPixmap(QStringLiteral(":/ICON/Key.svg"), QSize(48, 48)));
  lbFileName = ui::newBoldLabel(QStringLiteral("lbFileName"), pnMain);
  lbText = new QLabel(QStringLiteral("Bitte geben Sie zum Öffnen der Datei das \"Dateikennwort\" ein, das beim "
                                     "Speichern der Datei vergeben wurde."),
                      pnMain);
  lbText->setObjectName(QStringLiteral("lbText"));
  lbText->setWordWrap(true);
  edPassword = ui::newPasswordEdit(QStringLiteral("edPassword"), pnMain);

  auto* grid = new QGridLayout(pnMain);
  grid->setContentsMargins(0, 0, 12, 12);
  grid->addWidget(lbHeader, 0, 0, 1, 2);
  // The key image spans the four rows from the title down to the entry, in its own column.
  grid->addWidget(imKey, 1, 0, 4, 1, Qt::AlignTop | Qt::AlignHCenter);
  grid->addWidget(lbTitle, 1, 1);
  grid->addWidget(lbFileName, 2, 1);
  grid->addWidget(lbText, 3, 1);
  grid->addWidget(edPassword, 4, 1);
  grid->setColumnMinimumWidth(0, 72);
  grid->setColumnStretch(1, 1);

  btnWeiter = ui::newButton(QStringLiteral("Weiter"), QStringLiteral("btnWeiter"), this);
  // Enter in the password field triggers "Weiter".
  btnWeiter->setDefault(true);
  btnAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btnAbbrechen"), this);
  connect(btnWeiter, &QPushButton::clicked, this, &QDialog::accept);
  connect(btnAbbrechen, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pnMain, 1);
  layout->addLayout(ui::buttonRow({btnWeiter, btnAbbrechen}));
}

std::optional<QString> TfrmKLPasswordGetSQLite::execute(const QString& AProgramm, const QString& AFile) {
  setWindowTitle(AProgramm);
  // Only the file's name is shown, never its folder.
  lbFileName->setText(QFileInfo(AFile).fileName());
  edPassword->setFocus();
  // Any result other than OK, including the close box, gives nothing. An empty entry confirmed
  // with "Weiter" still returns an empty string.
  if (ui::prompter().runModal(*this) != ui::mrOk) return std::nullopt;
  return edPassword->text();
}
