/*
 * Shows the about box. The constructor lays out the icon, three text labels and the address label,
 * and installs the dialog as event filter on the address label. execute fills the title, version
 * and legal notice from klProg on each call and runs the dialog modally. A mouse release on the
 * address label recolours it and hands its text to klProg->StartURL.
 */
#include "core/KLPInfoFRM.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SvgPicture.h"

TfrmKLPInfoFRM::TfrmKLPInfoFRM(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLPInfoFRM"));
  setWindowTitle(QStringLiteral("Infos zum Programm"));

  imIcon = new QLabel(this);
  imIcon->setObjectName(QStringLiteral("imIcon"));
  // The SVG is rendered from the resources at 64×64.
  imIcon->setPixmap(ui::svgPixmap(QStringLiteral(":/ICON/KLW.svg"), QSize(64, 64)));
  lbTitle = ui::newBoldLabel(QStringLiteral("lbTitle"), this, 1.5);
  lbVersion = new QLabel(this);
  lbVersion->setObjectName(QStringLiteral("lbVersion"));
  lbCopyright = new QLabel(this);
  lbCopyright->setObjectName(QStringLiteral("lbCopyright"));
  lbURL = new QLabel(TKLProg::MakerURL(), this);
  lbURL->setObjectName(QStringLiteral("lbURL"));
  lbURL->setStyleSheet(QStringLiteral("color: #1b2a6b; text-decoration: underline;"));
  lbURL->setCursor(Qt::PointingHandCursor);
  lbURL->installEventFilter(this);

  btnOK = ui::newButton(QStringLiteral("&OK"), QStringLiteral("btnOK"), this);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

  auto* texts = new QVBoxLayout;
  texts->addWidget(lbTitle);
  texts->addWidget(lbVersion);
  texts->addWidget(lbCopyright);
  texts->addSpacing(8);
  texts->addWidget(lbURL);
  auto* top = new QHBoxLayout;
  top->addWidget(imIcon, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(ui::buttonRow({btnOK}));
}

void TfrmKLPInfoFRM::execute(const QString& aTitle) {
  lbTitle->setText(aTitle.isEmpty() ? KLProgName() : aTitle);
  // Without a program object, the version and notice lines show only their prefixes, "Version "
  // and "(c) ".
  QString version = QStringLiteral("Version ") + (klProg ? klProg->PVersion : QString());
  // The portable marker is added only when klProg exists and reports the portable edition.
  if (klProg && klProg->PPortableVersion) version += QStringLiteral(" (P)");
  lbVersion->setText(version);
  lbCopyright->setText(QStringLiteral("(c) ") + (klProg ? klProg->PLegalNotice : QString()));
  ui::prompter().runModal(*this);
}

bool TfrmKLPInfoFRM::eventFilter(QObject* watched, QEvent* event) {
  // Only a release on the address label is handled here; every other event goes to the base
  // filter.
  if (watched == lbURL && event->type() == QEvent::MouseButtonRelease) {
    // The red colour stays for the rest of this dialog's life; later execute calls do not reset
    // it.
    lbURL->setStyleSheet(QStringLiteral("color: red; text-decoration: underline;"));
    if (klProg) klProg->StartURL(lbURL->text());
    // Returning true consumes the release, so the label gets no further handling of it.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
