/*
 * Modal dialogs used by the form designer: inserting a choice text as a link, paragraph break
 * options, background picture and page frame, and table properties. Each dialog class builds its
 * named widgets in the constructor. Its execute method fills them from the document or the cursor,
 * runs them modally through the prompter, and on acceptance writes the values back and reformats
 * the document. The DLG functions are the entry points and create the dialog on the stack.
 * Background and frame are kept as semicolon-separated document variables "HG" and "RM4", read
 * with WPTGetRTFVariable and written with WPTSetRTFVariable.
 */
#include "texts/fKLWPTDialoge.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QVBoxLayout>

#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"
#include "texts/KLWPT.h"

namespace {

// Adds an accept button and an "Abbrechen" button named btOK and btAbbrechen, wired to accept and
// reject. AOk lets the background dialog use "OK" without the accelerator ampersand.
QDialogButtonBox* okAbbrechen(QDialog* ADialog, const QString& AOk = QStringLiteral("&OK")) {
  auto* box = new QDialogButtonBox(ADialog);
  box->addButton(AOk, QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btOK"));
  box->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)->setObjectName(QStringLiteral("btAbbrechen"));
  QObject::connect(box, &QDialogButtonBox::accepted, ADialog, &QDialog::accept);
  QObject::connect(box, &QDialogButtonBox::rejected, ADialog, &QDialog::reject);
  return box;
}

// Sets the object name and returns the same pointer, so a widget can be created, named and stored
// in one expression.
template <class T>
T* named(T* AWidget, const char* AName) {
  AWidget->setObjectName(QString::fromLatin1(AName));
  return AWidget;
}

// The text is trimmed before parsing, so " 12 " gives 12, while "1,5" or "" gives 0.
int zahl(const QString& AText) { return AText.trimmed().toInt(); }  // 0 when not a number

}  // namespace

// ---- choice text

QStringList WPTAuswahltextListe(const QString& ALink) {
  // Splits a link's text into its choices. Outside quotes, comma and space end an item. Inside
  // quotes every character, spaces included, joins the current item. For example, Hallo,Tach,"Moin
  // Moin" gives Hallo, Tach and Moin Moin. Quotes in the middle of a word only group text, so ab"c
  // d" gives the single item abc d.
  QStringList out;
  QString item;
  bool quoted = false, any = false;
  // Comma and space right after one another, as in "a, b", never push an empty item, because both
  // any and item are empty when the space arrives.
  for (const QChar ch : ALink) {
    if (quoted) {
      if (ch == QLatin1Char('"')) quoted = false;
      else item += ch;
    } else if (ch == QLatin1Char('"')) {
      quoted = any = true;
    } else if (ch == QLatin1Char(',') || ch == QLatin1Char(' ')) {
      if (any || !item.isEmpty()) out << item;
      item.clear();
      any = false;
    } else {
      item += ch;
      any = true;
    }
  }
  if (any || !item.isEmpty()) out << item;
  // Drops the empty items that an empty pair of quotes "" produces.
  out.removeAll(QString());
  return out;
}

TfrmKLWPTHyperlink::TfrmKLWPTHyperlink(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPTHyperlink"));
  setWindowTitle(QStringLiteral("Link einfügen"));
  auto* form = new QFormLayout(this);
  edLinkText = named(new QLineEdit(this), "edLinkText");
  edLinkURL = named(new QLineEdit(this), "edLinkURL");
  // The tooltip describes the format: the text field holds the default text shown in the document,
  // and the link field holds the choices.
  edLinkURL->setToolTip(QStringLiteral(
      "In den Text wird zunächst der \"Standardtext\" eingefügt.\n"
      "Die Auswahlmöglichkeiten lassen sich dann durch Anklicken des Standardtextes auswählen.\n\n"
      "(einzelne Auswahlmöglichkeiten, die Leerzeichen enthalten, bitte durch Anführungszeichen begrenzen)\n\n"
      "Beispiel:\n\nStandardtext:   Guten Tag\nAuswahlmöglichkeiten:   Hallo,Tach,\"Moin Moin\",\"Guten Abend\""));
  form->addRow(QStringLiteral("Text"), edLinkText);
  form->addRow(QStringLiteral("Link"), edLinkURL);
  form->addRow(okAbbrechen(this));
}

// The field texts are copied even after a cancel. The result is true only when the dialog was
// accepted and both fields are non-empty.
bool TfrmKLWPTHyperlink::execute() {
  edLinkText->setFocus();
  const bool ok = ui::prompter().runModal(*this) == QDialog::Accepted;
  LinkText = edLinkText->text();
  LinkURL = edLinkURL->text();
  return ok && !LinkText.isEmpty() && !LinkURL.isEmpty();
}

// On cancel or an empty field the document is left untouched and false is returned. Otherwise the
// link is inserted at the cursor and the document is marked as changed.
bool DLGAuswahltextInsert(wp::Document& ADoc, QTextCursor& ACursor) {
  TfrmKLWPTHyperlink dlg;
  if (!dlg.execute()) return false;
  ADoc.insertHyperlink(ACursor, dlg.LinkText, dlg.LinkURL);
  ADoc.setModified(true);
  return true;
}

// ---- paragraph break options

TfrmKLWPTAbsatzkontrolle::TfrmKLWPTAbsatzkontrolle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPTAbsatzkontrolle"));
  setWindowTitle(QStringLiteral("Zeilen- und Seitenumbruch"));
  auto* lay = new QVBoxLayout(this);
  cbAKOrphans = named(new QCheckBox(QStringLiteral(" Absatzkontrolle"), this), "cbAKOrphans");
  cbAKKeepN = named(new QCheckBox(QStringLiteral(" Diesen Absatz nicht vom nächsten Absatz trennen"), this), "cbAKKeepN");
  cbAKKeep = named(new QCheckBox(QStringLiteral(" Diesen Absatz zusammenhalten"), this), "cbAKKeep");
  lay->addWidget(cbAKOrphans);
  lay->addWidget(cbAKKeepN);
  lay->addWidget(cbAKKeep);
  lay->addWidget(okAbbrechen(this));
}

// Widow control is stored on the root frame and so applies to the whole body. Keep-with-next and
// keep-together belong to the paragraph. All three boxes are preset from the document before the
// dialog runs.
bool TfrmKLWPTAbsatzkontrolle::execute(wp::Document& ADoc, const QTextCursor& ACursor) {
  QTextFrame* root = ADoc.body()->rootFrame();
  const QTextBlockFormat bf = ACursor.blockFormat();
  cbAKOrphans->setChecked(root->frameFormat().boolProperty(WPTWidowControlProperty));
  cbAKKeepN->setChecked(bf.boolProperty(WPTKeepWithNextProperty));
  cbAKKeep->setChecked(bf.boolProperty(WPTKeepTogetherProperty));
  if (ui::prompter().runModal(*this) != QDialog::Accepted) return false;
  QTextFrameFormat ff = root->frameFormat();
  ff.setProperty(WPTWidowControlProperty, cbAKOrphans->isChecked());
  root->setFrameFormat(ff);
  // Without a selection only the paragraph at the caret; with one, every paragraph it touches.
  QTextCursor c(ACursor);
  QTextBlockFormat neu;
  neu.setProperty(WPTKeepWithNextProperty, cbAKKeepN->isChecked());
  neu.setProperty(WPTKeepTogetherProperty, cbAKKeep->isChecked());
  // Merging changes only the two break properties and keeps alignment, indents and the rest of
  // each paragraph's format. Both properties are always set, so an unchecked box writes false
  // instead of leaving the old value.
  c.mergeBlockFormat(neu);
  ADoc.setModified(true);
  // The document is reformatted so that page breaks follow the new options at once.
  ADoc.reformat();
  return true;
}

bool DLGAbsatzkontrolle(wp::Document& ADoc, const QTextCursor& ACursor) {
  TfrmKLWPTAbsatzkontrolle dlg;
  return dlg.execute(ADoc, ACursor);
}

// ---- background and page frame

TfrmKLWPTWatermark::TfrmKLWPTWatermark(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPTWatermark"));
  setWindowTitle(QStringLiteral("Formularhintergrund"));
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
  auto* lay = new QVBoxLayout(this);
  auto* bild = new QGroupBox(QStringLiteral("Hintergrundbild (Wasserzeichen) "), this);
  auto* bf = new QFormLayout(bild);
  eWasserzeichenFile = named(new QComboBox(bild), "eWasserzeichenFile");
  eWasserzeichenFile->setToolTip(QStringLiteral("Grafikdatei für Hintergrundbild auswählen"));
  bf->addRow(eWasserzeichenFile);
  // The picture's position and size use line edits, not spin boxes. Execute passes every entry
  // through zahl, so text that is not a number is stored as 0.
  auto edit = [&](const char* AName, const QString& ALabel, const QString& AHint) {
    auto* e = named(new QLineEdit(bild), AName);
    e->setToolTip(AHint);
    bf->addRow(ALabel + QStringLiteral(" (1/10 mm)"), e);
    return e;
  };
  eWasserzeichenX = edit("eWasserzeichenX", "X", QStringLiteral("X = Abstand vom linken Seitenrand (1/10mm)"));
  eWasserzeichenY = edit("eWasserzeichenY", "Y", QStringLiteral("Y = Abstand vom oberen Seitenrand in 1/10mm"));
  eWasserzeichenB = edit("eWasserzeichenB", "B", QStringLiteral("B = Breite in 1/10mm"));
  eWasserzeichenH = edit("eWasserzeichenH", "H", QStringLiteral("H = Höhe in 1/10mm"));
  eWasserzeichenScreen = named(new QCheckBox(QStringLiteral(" Hintergrundbild auch am Bildschirm anzeigen"), bild), "eWasserzeichenScreen");
  eWasserzeichenScreen->setChecked(true);
  eWasserzeichenScreen->setEnabled(false);
  bf->addRow(eWasserzeichenScreen);
  auto* note = new QLabel(QStringLiteral(
      "Das ausgewählte Bild wird als Hintergrund hinter dem Formular gedruckt. Die Grafikdatei (PNG-, JPG- oder "
      "BMP-Format) muss im gleichen Ordner wie das Formular oder im Datenordner des Programms gespeichert werden."), bild);
  note->setWordWrap(true);
  bf->addRow(note);
  lay->addWidget(bild);
  auto* rahmen = new QGroupBox(QStringLiteral("Rahmen um Seite "), this);
  auto* rf = new QFormLayout(rahmen);
  // The frame distances are whole tenths of a millimetre from 0 to 9999, and each step is 1 mm.
  auto spin = [&](const char* AName, const QString& ALabel) {
    auto* s = named(new QSpinBox(rahmen), AName);
    s->setRange(0, 9999);
    s->setSingleStep(10);
    s->setSuffix(QStringLiteral(" (1/10 mm)"));
    rf->addRow(ALabel, s);
    return s;
  };
  eRahmenLinks = spin("eRahmenLinks", QStringLiteral("Abstand vom linken Seitenrand"));
  eRahmenOben = spin("eRahmenOben", QStringLiteral("Abstand vom oberen Seitenrand"));
  eRahmenRechts = spin("eRahmenRechts", QStringLiteral("Abstand vom rechten Seitenrand"));
  eRahmenUnten = spin("eRahmenUnten", QStringLiteral("Abstand vom unteren Seitenrand"));
  eRahmenBreite = named(new QSpinBox(rahmen), "eRahmenBreite");
  eRahmenBreite->setRange(1, 6);
  eRahmenBreite->setToolTip(QStringLiteral("Rahmenbreite\n\n1= dünn ... 6 = dick"));
  eRahmenBreite->setEnabled(false);
  rf->addRow(QStringLiteral("Rahmenbreite"), eRahmenBreite);
  lay->addWidget(rahmen);
  lay->addWidget(okAbbrechen(this, QStringLiteral("OK")));
}

// Returns only the file names, without folders. The document's folder is searched before the image
// folder. A name already found, compared case-insensitively, is skipped, so a file present in both
// folders is listed once. Each pattern is sorted by itself, so within a folder all .bmp files come
// before .png, .jpg and .jpeg.
QStringList TfrmKLWPTWatermark::Bilddateien(const QString& ADokOrdner, const QString& AImageDir) {
  // Only formats the page painting draws; an empty folder is not searched (not the current folder).
  QStringList out;
  for (const QString& ordner : {ADokOrdner, AImageDir}) {
    if (ordner.isEmpty()) continue;
    const QDir dir(ordner);
    for (const char* muster : {"*.bmp", "*.png", "*.jpg", "*.jpeg"}) {
      const QStringList namen = dir.entryList({QString::fromLatin1(muster)}, QDir::Files | QDir::Hidden | QDir::System,
                                              QDir::Name | QDir::IgnoreCase);
      for (const QString& n : namen)
        if (!out.contains(n, Qt::CaseInsensitive)) out << n;
    }
  }
  return out;
}

bool TfrmKLWPTWatermark::Execute(wp::Document& ADoc, const QString& AImageDir) {
  // A document without a file name has no folder, so only AImageDir is searched.
  const QString dokOrdner = ADoc.fileName().isEmpty() ? QString() : QFileInfo(ADoc.fileName()).absolutePath();
  eWasserzeichenFile->clear();
  eWasserzeichenFile->addItem(QStringLiteral("<kein>"));
  eWasserzeichenFile->addItems(Bilddateien(dokOrdner, AImageDir));
  // HG has the form file;X;Y;B;H, for example "logo.png;100;50;800;300". Missing parts read as 0.
  const QStringList hg = WPTGetRTFVariable(ADoc, QStringLiteral("HG")).split(QLatin1Char(';'));
  const int i = eWasserzeichenFile->findText(hg.value(0).trimmed(), Qt::MatchFixedString);
  // The saved file is matched case-insensitively. If it is in neither folder, "<kein>" is shown,
  // and accepting the dialog then leads to the removal question below.
  eWasserzeichenFile->setCurrentIndex(hg.value(0).trimmed().isEmpty() || i < 0 ? 0 : i);
  eWasserzeichenX->setText(QString::number(zahl(hg.value(1))));
  eWasserzeichenY->setText(QString::number(zahl(hg.value(2))));
  eWasserzeichenB->setText(QString::number(zahl(hg.value(3))));
  eWasserzeichenH->setText(QString::number(zahl(hg.value(4))));
  // The frame width is not stored and is reset to 1 every time.
  eRahmenBreite->setValue(1);
  // RM4 holds the frame distances as left;top;right;bottom in tenths of a millimetre.
  const QStringList rm = WPTGetRTFVariable(ADoc, QStringLiteral("RM4")).split(QLatin1Char(';'));
  eRahmenLinks->setValue(zahl(rm.value(0)));
  eRahmenOben->setValue(zahl(rm.value(1)));
  eRahmenRechts->setValue(zahl(rm.value(2)));
  eRahmenUnten->setValue(zahl(rm.value(3)));
  if (ui::prompter().runModal(*this) != QDialog::Accepted) return false;
  QString neuHG;
  // Index 0 is "<kein>", so in that case HG becomes empty.
  if (eWasserzeichenFile->currentIndex() > 0)
    neuHG = QStringList{eWasserzeichenFile->currentText().trimmed(), QString::number(zahl(eWasserzeichenX->text())),
                        QString::number(zahl(eWasserzeichenY->text())), QString::number(zahl(eWasserzeichenB->text())),
                        QString::number(zahl(eWasserzeichenH->text()))}
                .join(QLatin1Char(';'));
  // If the user refuses the removal, this old value is written back unchanged.
  const QString altHG = WPTGetRTFVariable(ADoc, QStringLiteral("HG"));
  // A background that "<kein>" would remove is removed only after asking.
  if (neuHG.isEmpty() && !hg.value(0).trimmed().isEmpty() &&
      !ui::confirmDestructive(QStringLiteral("Soll das Hintergrundbild \"%1\" entfernt werden?").arg(hg.value(0).trimmed()),
                              QStringLiteral(" Formularhintergrund")))
    neuHG = altHG;
  // A frame is stored only when all four distances are above zero. For example, 100;100;100;0
  // clears RM4.
  const bool rahmen = eRahmenLinks->value() > 0 && eRahmenOben->value() > 0 && eRahmenRechts->value() > 0 &&
                      eRahmenUnten->value() > 0;
  const QString neuRM4 = rahmen ? QStringLiteral("%1;%2;%3;%4")
                                      .arg(eRahmenLinks->value())
                                      .arg(eRahmenOben->value())
                                      .arg(eRahmenRechts->value())
                                      .arg(eRahmenUnten->value())
                                : QString();
  // Both variables are written even when nothing changed, and true is returned after any
  // acceptance.
  WPTSetRTFVariable(ADoc, QStringLiteral("HG"), neuHG);
  WPTSetRTFVariable(ADoc, QStringLiteral("RM4"), neuRM4);
  ADoc.reformat();
  return true;
}

bool DLGWatermark(wp::Document& ADoc, const QString& AImageDir) {
  TfrmKLWPTWatermark dlg;
  return dlg.Execute(ADoc, AImageDir);
}

// ---- table properties

TfrmKLWPTTabelleneigenschaften::TfrmKLWPTTabelleneigenschaften(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPTTabelleneigenschaften"));
  setWindowTitle(QStringLiteral("Tabelleneigenschaften"));
  auto* lay = new QVBoxLayout(this);
  // Table sizes are in centimetres, from 0 to 100 with two decimals and a step of 0.1.
  auto cm = [this](const char* AName, const QString& AHint) {
    auto* e = named(new QDoubleSpinBox(this), AName);
    e->setDecimals(2);
    e->setSingleStep(0.1);
    e->setRange(0, 100);
    e->setToolTip(AHint);
    return e;
  };
  auto combo = [this](const char* AName, const QStringList& AItems) {
    auto* c = named(new QComboBox(this), AName);
    c->addItems(AItems);
    return c;
  };
  auto gruppe = [&](const QString& ATitel) {
    auto* g = new QGroupBox(ATitel, this);
    lay->addWidget(g);
    return new QFormLayout(g);
  };
  QFormLayout* zeilen = gruppe(QStringLiteral("Zeilen "));
  eRowHeight = cm("eRowHeight", QStringLiteral("Zeilenhöhe der markierten Zeile(n)"));
  cbRowheightFormat = combo("cbRowheightFormat", {"mindestens", "genau"});
  zeilen->addRow(QStringLiteral("Zeilenhöhe (cm)"), eRowHeight);
  zeilen->addRow(QString(), cbRowheightFormat);
  QFormLayout* spalten = gruppe(QStringLiteral("Spalten "));
  eCellWidth = cm("eCellWidth", QStringLiteral("Breite der markierten Spalte(n)"));
  cbVertAlign = combo("cbVertAlign", {"oben", "zentriert", "unten"});
  cbVertAlign->setToolTip(QStringLiteral("vertikalte Textausrichtung in den markierten Spalten"));
  spalten->addRow(QStringLiteral("Spaltenbreite (cm)"), eCellWidth);
  spalten->addRow(QStringLiteral("Vertikale Ausrichtung"), cbVertAlign);
  QFormLayout* tabelle = gruppe(QStringLiteral("Tabelle "));
  eTableWidth = cm("eTableWidth", QStringLiteral("Breite der gesamten Tabelle"));
  cbTableBoxAlign = combo("cbTableBoxAlign", {"links", "zentriert", "rechts"});
  tabelle->addRow(QStringLiteral("Breite der Tabelle (cm)"), eTableWidth);
  tabelle->addRow(QStringLiteral("Position der Tabelle auf Seite"), cbTableBoxAlign);
  lay->addWidget(okAbbrechen(this));
}

bool TfrmKLWPTTabelleneigenschaften::execute() { return ui::prompter().runModal(*this) == QDialog::Accepted; }

// Returns false without showing the dialog when the cursor is not in a table. The combo boxes are
// preselected by text, so a value that matches no entry leaves the first entry selected.
bool DLGTabelleneigenschaften(wp::Document& ADoc, const QTextCursor& ACursor) {
  const TWPTTabelleneigenschaften alt = WPTTabelleneigenschaftenLesen(ACursor);
  if (!alt.Tabelle) return false;
  TfrmKLWPTTabelleneigenschaften dlg;
  dlg.eRowHeight->setValue(alt.Zeilenhoehe);
  dlg.cbRowheightFormat->setCurrentText(alt.Hoehenmodus);
  dlg.eCellWidth->setValue(alt.Zellenbreite);
  dlg.cbVertAlign->setCurrentText(alt.Ausrichtung);
  dlg.eTableWidth->setValue(alt.Tabellenbreite);
  dlg.cbTableBoxAlign->setCurrentText(alt.Position);
  if (!dlg.execute()) return false;
  // Starting from a copy of the old values keeps any fields the dialog does not show. The writer
  // receives both the old and the new values.
  TWPTTabelleneigenschaften neu = alt;
  neu.Zeilenhoehe = dlg.eRowHeight->value();
  neu.Hoehenmodus = dlg.cbRowheightFormat->currentText();
  neu.Zellenbreite = dlg.eCellWidth->value();
  neu.Ausrichtung = dlg.cbVertAlign->currentText();
  neu.Tabellenbreite = dlg.eTableWidth->value();
  neu.Position = dlg.cbTableBoxAlign->currentText();
  WPTTabelleneigenschaftenSchreiben(ADoc, ACursor, alt, neu);
  ADoc.setModified(true);
  ADoc.reformat();
  return true;
}
