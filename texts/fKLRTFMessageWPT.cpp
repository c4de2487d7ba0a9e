/*
 * Shows a help document carried in the program's resources in a read-only page view, with buttons
 * to print it and to close. The constructor builds the view over the member document FDoc; execute
 * loads the named resource into it and then runs the dialog modally.
 */
#include "texts/fKLRTFMessageWPT.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "texts/KLWPT.h"

TfrmKLRTFMessageWPT::TfrmKLRTFMessageWPT(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLRTFMessageWPT"));
  setWindowTitle(QStringLiteral("Hinweis"));
  setMinimumSize(200, 150);
  resize(700, 600);
  setStyleSheet(QStringLiteral("QDialog { background: white; }"));
  auto* lay = new QVBoxLayout(this);
  wpt1 = new wp::PageView(this);
  wpt1->setObjectName(QStringLiteral("wpt1"));
  // The view shows the member document, so the document lives exactly as long as the dialog.
  wpt1->setWpDocument(&FDoc);
  wpt1->setReadOnly(true);
  wpt1->setFocusPolicy(Qt::NoFocus);
  wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth);
  lay->addWidget(wpt1, 1);
  btDrucken = new QPushButton(QStringLiteral("Drucken"), this);
  btDrucken->setObjectName(QStringLiteral("btDrucken"));
  btDrucken->setToolTip(QStringLiteral("Hilfethema drucken"));
  btSchliessen = new QPushButton(QStringLiteral(" Schließen"), this);
  btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
  btSchliessen->setDefault(true);
  auto* unten = new QHBoxLayout;
  unten->addWidget(btDrucken);
  unten->addStretch(1);
  unten->addWidget(btSchliessen);
  lay->addLayout(unten);
  // The painter for text objects is set before anything is loaded, so execute's document draws its
  // objects with it from the start.
  FDoc.setTextObjectPainter(WPTTextObjectText);
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
  // The print button prints the document as loaded, through the print dialog.
  connect(btDrucken, &QPushButton::clicked, this,
          [this] { wp::printWithDialog({&FDoc}, QStringLiteral("KLW Text"), this); });
}

// Returns true only when the dialog closes accepted; with reject mapped to accept, Escape also
// counts as accepted.
bool TfrmKLRTFMessageWPT::execute(const QString& ARTFResName, const QString& ATitel) {
  if (!ATitel.trimmed().isEmpty()) setWindowTitle(ATitel.trimmed());
  // The caption becomes the product name, " - ", then the trimmed ATitel or, when that is blank,
  // the constructor's "Hinweis".
  setWindowTitle(KLProgName() + QStringLiteral(" - ") + windowTitle());
  if (!WPTLoadFromResource(FDoc, ARTFResName)) {
    ui::prompter().messageBox(QStringLiteral("Der Hilfetext \"%1\" ist im Programm nicht vorhanden.").arg(ARTFResName),
                              KLProgName(), ui::Icon::Error, ui::btnOk);
    return false;
  }
  // The caret goes to the start of the body, so the view opens at the top of the help text.
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

// A modal dialog on the stack; the result of execute is not used, and a missing resource ends with
// its message.
void ShowRTFMessageWPT(const QString& ARTFResName, const QString& ATitel) {
  TfrmKLRTFMessageWPT frm;
  frm.execute(ARTFResName, ATitel);
}
