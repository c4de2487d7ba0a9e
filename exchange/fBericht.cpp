/*
 * Shows a read-only report in a dialog and lets the user save it or print it. The constructor
 * builds the unwrapped text view and the button row, and wires the buttons to Speichern, Drucken
 * and accept. Both actions read the text back from edBericht, so they always handle exactly what
 * is shown, and both take the window title as the name: the default file name when saving, the
 * document title when printing.
 */
#include "exchange/fBericht.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/sys/FileReplace.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"
#include "platform/wp/Output.h"

TfrmBericht::TfrmBericht(const QString& ATitel, const QString& AText, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmBericht"));
  setWindowTitle(ATitel);
  resize(760, 520);
  auto* layout = new QVBoxLayout(this);
  edBericht = new QPlainTextEdit(this);
  edBericht->setObjectName(QStringLiteral("edBericht"));
  edBericht->setReadOnly(true);
  edBericht->setLineWrapMode(QPlainTextEdit::NoWrap);
  edBericht->setPlainText(AText);
  layout->addWidget(edBericht);
  auto* knoepfe = new QHBoxLayout;
  btSpeichern = new QPushButton(QStringLiteral("Speichern …"), this);
  btDrucken = new QPushButton(QStringLiteral("Drucken …"), this);
  btClose = new QPushButton(QStringLiteral("Schließen"), this);
  btClose->setDefault(true);
  knoepfe->addWidget(btSpeichern);
  knoepfe->addWidget(btDrucken);
  knoepfe->addStretch();
  knoepfe->addWidget(btClose);
  layout->addLayout(knoepfe);
  connect(btSpeichern, &QPushButton::clicked, this, [this] { Speichern(); });
  connect(btDrucken, &QPushButton::clicked, this, [this] { Drucken(); });
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
}

void TfrmBericht::execute() { ui::prompter().runModal(*this); }

// The window title followed by ".txt" is the name offered; an empty answer from the dialog means
// the user cancelled.
bool TfrmBericht::Speichern() {
  ui::FileDialog d;
  d.title = QStringLiteral("Bericht speichern");
  d.fileName = windowTitle() + QStringLiteral(".txt");
  d.filter = QStringLiteral("Textdatei (*.txt);;Alle Dateien (*)");
  d.defaultSuffix = QStringLiteral("txt");
  const QString datei = ui::prompter().saveFileName(d);
  if (datei.isEmpty()) return false;
  QString text = edBericht->toPlainText();
  // toPlainText separates lines with "\n" alone, so each one is widened to CR LF here.
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QString grund;
  // The bytes are prefixed so the file carries the byte-order mark the header promises; a failed
  // write shows the reason sys::writeFile returned.
  if (!sys::writeFile(datei, QByteArray("\xEF\xBB\xBF") + text.toUtf8(), &grund)) {
    ui::showWarning(QStringLiteral("Der Bericht konnte nicht gespeichert werden. ") + grund);
    return false;
  }
  return true;
}

bool TfrmBericht::Drucken() {
  wp::Document doc;
  doc.body()->setPlainText(edBericht->toPlainText());
  return wp::printWithDialog({&doc}, windowTitle(), this);
}
