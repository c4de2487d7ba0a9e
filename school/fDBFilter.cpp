/*
 * Lets the user narrow the pupils shown for grade entry and printing to one group: a class, year
 * level, school form or class teacher from lists filled from the pupil table, or the marked, not
 * promoted, inclusion or highly gifted pupils. execute fills the lists, sets the controls from the
 * current filter text through ZeigeFilter, runs the window modally and, on OK, builds the new text
 * with buildFilter in the form ZeigeFilter reads back. FUpdating is the shared guard: while it is
 * set, changes to the controls do not reach cbKlasseChange. Each choice the user makes keeps only
 * itself, clears every other one through resetExcept and names what it replaced in lbErsetzt.
 */
#include "school/fDBFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLKlassen.h"
#include "core/KLSystem.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

// Index 0 of every list, meaning no restriction, which is why buildFilter, ZeigeFilter and Auswahl
// only count an index above 0.
const QString kAlle = QStringLiteral("<Alle>");
// The class the promotion run gives leavers, so choosing it in the class list switches off hiding
// the leavers.
const QString kAbgaenger = QStringLiteral("<AB>");

}  // namespace

TfrmDBFilter::TfrmDBFilter(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDBFilter"));
  setWindowTitle(QStringLiteral("Datenfilter"));

  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.2);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setPlainText(QStringLiteral("Im Auswahlfeld können Sie direkt den Namen eines Schülers eingeben oder \n"
                                     "hier eine der folgenden Schülergruppen auswählen. Die Auswahl gilt für die \n"
                                     "Noteneingabe und für den Druck."));
  // The whole explanation shows: its three lines unbroken, without a scroll bar.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  const QFontMetrics fm = Memo1->fontMetrics();
  // Frame and document margin on both sides plus 8 pixels of slack; a frame width of 1 and a
  // margin of 4 give 18.
  const int frame = 2 * (Memo1->frameWidth() + int(Memo1->document()->documentMargin())) + 8;
  int widest = 0;
  for (const QString& line : Memo1->toPlainText().split(QLatin1Char('\n'))) widest = qMax(widest, fm.horizontalAdvance(line));
  Memo1->setMinimumWidth(widest + frame);
  // The text holds three blocks, so the height is three line spacings plus the frame, with no room
  // left over for a scroll bar.
  Memo1->setFixedHeight(fm.lineSpacing() * Memo1->document()->blockCount() + frame);

  cbKlasse = newList(QStringLiteral("cbKlasse"));
  cbKlasse->setMaxVisibleItems(20);
  cbStufe = newList(QStringLiteral("cbStufe"));
  cbSchulform = newList(QStringLiteral("cbSchulform"));
  cbKlassenlehrer = newList(QStringLiteral("cbKlassenlehrer"));
  auto* lists = new QGridLayout;
  int row = 0;
  // Caption and list share a grid row, and only the list column takes extra width.
  for (const auto& [caption, list] : {std::pair{"Klasse", cbKlasse}, std::pair{"Stufe", cbStufe},
                                      std::pair{"Schulform", cbSchulform},
                                      std::pair{"Klassenlehrer", cbKlassenlehrer}}) {
    auto* label = new QLabel(QString::fromUtf8(caption), this);
    label->setBuddy(list);
    lists->addWidget(label, row, 0);
    lists->addWidget(list, row++, 1);
  }
  lists->setColumnStretch(1, 1);

  cbMark = newBox(QStringLiteral(" Alle markierten Schüler [M]"), QStringLiteral("cbMark"));
  cbNV = newBox(QStringLiteral(" Alle nicht versetzten Schüler [NV]"), QStringLiteral("cbNV"));
  cbInklusion = newBox(QStringLiteral(" Alle Inklusionsschüler"), QStringLiteral("cbInklusion"));
  cbHochbegabt = newBox(QStringLiteral(" Alle hochbegabten Schüler"), QStringLiteral("cbHochbegabt"));
  // Only clicked is connected, which Qt emits for a user's click but not for setChecked, so
  // ZeigeFilter and resetExcept can tick and clear the boxes without starting a reset. The leavers
  // box has no connection, so ticking it replaces nothing.
  for (QCheckBox* box : {cbMark, cbNV, cbInklusion, cbHochbegabt})
    connect(box, &QCheckBox::clicked, this, &TfrmDBFilter::cbKlasseChange);
  cbAbgaengerAusblenden = newBox(QStringLiteral(" Abgänger (Klasse <AB>) ausblenden"), QStringLiteral("cbAbgaengerAusblenden"));
  lbErsetzt = new QLabel(this);
  lbErsetzt->setObjectName(QStringLiteral("lbErsetzt"));
  lbErsetzt->setWordWrap(true);
  lbErsetzt->hide();

  btnOK = ui::newButton(QStringLiteral("&OK"), QStringLiteral("btnOK"), this);
  btnOK->setDefault(true);
  connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
  btnCancel = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btnCancel"), this);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  btFilterDelete = ui::newButton(QStringLiteral("&Filter entfernen"), QStringLiteral("btFilterDelete"), this);
  connect(btFilterDelete, &QPushButton::clicked, this, &TfrmDBFilter::btFilterDeleteClick);

  auto* layout = new QVBoxLayout(this);
  // The window takes the layout's size hint, so it grows when lbErsetzt appears and shrinks when
  // it hides again.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(lbTitel);
  layout->addWidget(Memo1);
  layout->addLayout(lists);
  for (QCheckBox* box : {cbMark, cbNV, cbInklusion, cbHochbegabt}) layout->addWidget(box);
  layout->addWidget(lbErsetzt);
  layout->addSpacing(8);
  layout->addWidget(cbAbgaengerAusblenden);
  auto* buttons = ui::buttonRow({btnOK, btnCancel});
  buttons->insertWidget(0, btFilterDelete);
  ui::tabInOrder({cbAbgaengerAusblenden, btFilterDelete, btnOK, btnCancel});
  layout->addLayout(buttons);
  setMinimumWidth(480);
}

QComboBox* TfrmDBFilter::newList(const QString& objectName) {
  auto* list = new QComboBox(this);
  list->setObjectName(objectName);
  list->setEditable(false);
  // currentIndexChanged also fires on clear, addItems and setCurrentIndex, hence the FUpdating
  // check at the start of cbKlasseChange.
  connect(list, &QComboBox::currentIndexChanged, this, &TfrmDBFilter::cbKlasseChange);
  return list;
}

QCheckBox* TfrmDBFilter::newBox(const QString& text, const QString& objectName) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(objectName);
  return box;
}

void TfrmDBFilter::fillList(QComboBox* AList, const QString& AField, bool AWithEmpty) {
  QStringList values;
  // Without a readable pupil table the list offers only "<Alle>", which shows every pupil.
  FieldValuesToStrings(QStringLiteral("schueler"), AField, values, AWithEmpty, QStringLiteral("<kein Leerstring>"));
  // Only classes are put in KlassenSortieren's order; the other lists keep the order
  // FieldValuesToStrings gave them.
  if (AList == cbKlasse) KlassenSortieren(values);
  values.prepend(kAlle);
  AList->clear();
  AList->addItems(values);
  AList->setCurrentIndex(0);
}

bool TfrmDBFilter::execute() {
  // Held while the lists are filled and the old filter is applied. ZeigeFilter may select a class
  // and tick [M] together, and without the guard each list change would clear the other choices.
  FUpdating = true;
  fillList(cbKlasse, QStringLiteral("Klasse"), true);
  fillList(cbStufe, QStringLiteral("Stufe"), false);
  fillList(cbSchulform, QStringLiteral("Schulform"), false);
  fillList(cbKlassenlehrer, QStringLiteral("Klassenlehrer"), false);
  cbAbgaengerAusblenden->setChecked(AbgaengerAUS);
  ZeigeFilter(dmData ? dmData->ADBFilterStr : QString());
  FUpdating = false;

  // "Abbrechen" (or closing the window) changes nothing, the leavers switch included.
  if (ui::prompter().runModal(*this) != ui::mrOk) return false;

  // Read only after OK, so the stored switch and Filter stay as they were on a cancel.
  AbgaengerAUS = cbAbgaengerAusblenden->isChecked();
  // Choosing the leavers' class means showing them.
  if (cbKlasse->currentText() == kAbgaenger) AbgaengerAUS = false;
  Filter = buildFilter();
  return true;
}

// Chosen lists come first as "Name: value", then the ticked markers, joined with the " + " that
// ZeigeFilter splits on.
QString TfrmDBFilter::buildFilter() const {
  QString filter;
  const QString sep = QStringLiteral(" + ");
  for (const auto& [list, prefix] : {std::pair{cbKlasse, "Klasse: "}, std::pair{cbStufe, "Stufe: "},
                                     std::pair{cbSchulform, "Schulform: "},
                                     std::pair{cbKlassenlehrer, "Klassenlehrer: "}})
    if (list->currentIndex() > 0) filter = AddStrSep(filter, QString::fromUtf8(prefix) + list->currentText(), sep);
  for (const auto& [box, marker] : {std::pair{cbMark, "[M]"}, std::pair{cbNV, "[NV]"},
                                    std::pair{cbHochbegabt, "[Hochbegabt]"}, std::pair{cbInklusion, "[Inklusion]"}})
    if (box->isChecked()) filter = AddStrSep(filter, QString::fromUtf8(marker), sep);
  return filter;
}

// Only selects and ticks, never clears: each list is expected to stand at "<Alle>" beforehand, as
// fillList leaves it.
void TfrmDBFilter::ZeigeFilter(const QString& AFilter) {
  for (const QString& teil : AFilter.split(QStringLiteral(" + "), Qt::SkipEmptyParts)) {
    // Markers are compared trimmed and in lower case, so "[M]" and " [nv] " both tick their boxes.
    const QString marker = teil.trimmed().toLower();
    for (const auto& [box, text] : {std::pair{cbMark, "[m]"}, std::pair{cbNV, "[nv]"},
                                    std::pair{cbHochbegabt, "[hochbegabt]"}, std::pair{cbInklusion, "[inklusion]"}})
      if (marker == QLatin1String(text)) box->setChecked(true);
    // "Klasse: 5a", or "Klasse=5a" as the search text also takes it.
    const qsizetype trenner = teil.indexOf(QLatin1Char(teil.contains(QLatin1Char(':')) ? ':' : '='));
    if (trenner < 0) continue;
    const QString name = teil.left(trenner).trimmed().toLower();
    const QString wert = teil.mid(trenner + 1).trimmed();
    for (const auto& [list, key] : {std::pair{cbKlasse, "klasse"}, std::pair{cbStufe, "stufe"},
                                    std::pair{cbSchulform, "schulform"}, std::pair{cbKlassenlehrer, "klassenlehrer"}}) {
      if (name != QLatin1String(key)) continue;
      // The entry as written, else one that differs only in letter case; a value no pupil has any more
      // leaves the list at "<Alle>".
      int i = list->findText(wert, Qt::MatchExactly | Qt::MatchCaseSensitive);
      // i < 1 also rejects a match on "<Alle>" at index 0, so a stored "<Alle>" selects nothing.
      if (i < 1) i = list->findText(wert, Qt::MatchFixedString);
      if (i > 0) list->setCurrentIndex(i);
    }
  }
}

// A null AKeep clears every control. FUpdating stops the list changes made here from calling
// cbKlasseChange again.
void TfrmDBFilter::resetExcept(const QObject* AKeep) {
  FUpdating = true;
  for (QComboBox* list : {cbKlasse, cbStufe, cbSchulform, cbKlassenlehrer})
    if (list != AKeep) list->setCurrentIndex(0);
  for (QCheckBox* box : {cbMark, cbNV, cbInklusion, cbHochbegabt, cbAbgaengerAusblenden})
    if (box != AKeep) box->setChecked(false);
  FUpdating = false;
}

// The active choices, with the text cbKlasseChange reports; a box's label loses its leading space.
// The leavers box counts as well, so any new choice clears it and names it as replaced.
QList<QPair<const QObject*, QString>> TfrmDBFilter::Auswahl() const {
  QList<QPair<const QObject*, QString>> auswahl;
  for (const auto& [list, caption] : {std::pair{cbKlasse, "Klasse: "}, std::pair{cbStufe, "Stufe: "},
                                      std::pair{cbSchulform, "Schulform: "},
                                      std::pair{cbKlassenlehrer, "Klassenlehrer: "}})
    if (list->currentIndex() > 0) auswahl.append({list, QString::fromUtf8(caption) + list->currentText()});
  for (QCheckBox* box : {cbMark, cbNV, cbInklusion, cbHochbegabt, cbAbgaengerAusblenden})
    if (box->isChecked()) auswahl.append({box, box->text().trimmed()});
  return auswahl;
}

void TfrmDBFilter::cbKlasseChange() {
  if (FUpdating) return;
  // The filter takes one group of pupils: a class together with [M] would show only one of them, so
  // the window says which choice went.
  QString neu;
  QStringList ersetzt;
  // With class 5a chosen and [M] then clicked, neu becomes the [M] box's label and ersetzt holds
  // "„Klasse: 5a“".
  for (const auto& [control, text] : Auswahl()) {
    if (control == sender())
      neu = text;
    else
      ersetzt << QStringLiteral("„%1“").arg(text);
  }
  resetExcept(sender());
  // Setting a list back to "<Alle>" or unticking a box leaves neu empty, so nothing is reported,
  // though the other choices are still cleared.
  const bool sagen = !neu.isEmpty() && !ersetzt.isEmpty();
  lbErsetzt->setText(sagen ? QStringLiteral("Es gilt immer nur eine Auswahl: „%1“ ersetzt %2.")
                                 .arg(neu, ersetzt.join(QStringLiteral(" und ")))
                           : QString());
  lbErsetzt->setVisible(sagen);
}

// Clears every control, the leavers box included, before closing the window the way OK does.
void TfrmDBFilter::btFilterDeleteClick() {
  Filter.clear();
  resetExcept(nullptr);
  accept();
}
