/*
 * Shows a modal chooser whose buttons turn into a number for the caller. Execute resets the result
 * to -1, runs the dialog through the prompter and returns whatever the buttons left in FResult.
 * The two import buttons store 1 or 2 and accept. Closing stores -1 and rejects. The cloud button
 * only shows a message and leaves the dialog open.
 */
#include "exchange/fImportKLWKladdedatei.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

TfrmImportKLWKladdedatei::TfrmImportKLWKladdedatei(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmImportKLWKladdedatei"));
  setStyleSheet(QStringLiteral("QDialog#frmImportKLWKladdedatei { border: 20px solid #d0d0d0; }"));
  auto* layout = new QVBoxLayout(this);
  // The style sheet's border is painted, not laid out: the contents keep inside it themselves.
  constexpr int kRand = 20 + 10;
  layout->setContentsMargins(kRand, kRand, kRand, kRand);
  setMinimumWidth(460);
  layout->addWidget(ui::newTitleStrip(QStringLiteral("Datenimport  - KLW Kladdedatei"), this));
  auto* heading = ui::newBoldLabel(QStringLiteral("lbUeberschrift"), this, 1.1);
  heading->setText(QStringLiteral("Daten aus anderer KLW Kladdedatei einlesen"));
  layout->addWidget(heading);
  auto* text = new QLabel(QStringLiteral("Wenn Sie eine andere KLW Kladdedatei (*.klwkd) von Schulbüro oder Kollegen erhalten "
                                         "haben, können Sie die darin enthaltenen Daten in die eigene Datei einlesen."),
                          this);
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* hinweis = new QLabel(QStringLiteral("(Sie benötigen das \"Dateikennwort\", mit dem die andere Datei beim Speichern "
                                            "verschlüsselt wurde.)"),
                             this);
  hinweis->setWordWrap(true);
  layout->addWidget(hinweis);
  btSchuelerdaten = ui::newButton(QStringLiteral("Schülerstammdaten importieren"), QStringLiteral("btSchuelerdaten"), this);
  btCloud = ui::newButton(QStringLiteral("Cloud"), QStringLiteral("btCloud"), this);
  btZeugnisdaten = ui::newButton(QStringLiteral("Zeugnisdaten importieren"), QStringLiteral("btZeugnisdaten"), this);
  btClose = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btClose"), this);
  auto* zeile = new QHBoxLayout;
  zeile->addWidget(btSchuelerdaten);
  zeile->addWidget(btCloud);
  layout->addLayout(zeile);
  layout->addWidget(btZeugnisdaten);
  layout->addLayout(ui::buttonRow({btClose}));
  // Shared by both import buttons so that FResult is set before accept() ends the modal loop;
  // Execute reads FResult only after runModal returns.
  const auto waehlen = [this](int AResult) {
    FResult = AResult;
    accept();
  };
  connect(btSchuelerdaten, &QPushButton::clicked, this, [waehlen] { waehlen(1); });
  connect(btZeugnisdaten, &QPushButton::clicked, this, [waehlen] { waehlen(2); });
  connect(btClose, &QPushButton::clicked, this, [this] {
    FResult = -1;
    reject();
  });
  connect(btCloud, &QPushButton::clicked, this,
          [] { ui::showMessage(QStringLiteral("Verbindung zum Cloudspeicher - Funktion in dieser Programmversion gesperrt.")); });
}

int TfrmImportKLWKladdedatei::Execute() {
  setWindowTitle(KLProgName());
  // Reset on every call because closing by Escape or the window's close box runs no button
  // handler; without the reset, a later run would report the choice of an earlier one.
  FResult = -1;
  ui::prompter().runModal(*this);
  return FResult;
}
