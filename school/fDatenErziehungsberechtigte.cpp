/*
 * Builds the guardians dialog as a grid with one line per field and one column per guardian, and
 * binds each editor to its "EB1…" or "EB2…" column of dmData->tbSchueler through FFelder. execute
 * loads the fields from the current row, applies the read-only title and buttons, and runs the
 * dialog modally. Closing writes the fields back through FFelder->Uebernehmen. Each category box
 * has a label beside it that shows the category's word; the labels are refreshed when the box text
 * changes and when FFelder emits geladen. The take-over button saves pending edits, asks before it
 * overwrites filled data, and then copies the pupil's name and address into both guardians.
 */
#include "school/fDatenErziehungsberechtigte.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "platform/db/Dataset.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Hint.h"
#include "platform/ui/Prompt.h"
#include "school/fDatenblattFelder.h"
#include "school/klSchule.h"

namespace {

// The take-over writes these columns of both guardians.
const QStringList kUebernommen{QStringLiteral("Anrede"), QStringLiteral("Name"), QStringLiteral("Strasse"), QStringLiteral("Ort")};

}  // namespace

TfrmDatenErziehungsberechtigte::TfrmDatenErziehungsberechtigte(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmDatenErziehungsberechtigte"));
  setWindowTitle(QStringLiteral("Schülerdaten"));
  db::Dataset& ds = dmData->tbSchueler;
  FFelder = new TDatenFelder(ds, this);
  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.2);

  auto* grid = new QGridLayout;
  grid->addWidget(new QLabel(QStringLiteral("1"), this), 0, 1);
  grid->addWidget(new QLabel(QStringLiteral("2"), this), 0, 2);
  const QStringList labels{QStringLiteral("Anrede"), QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Straße"),
                           QStringLiteral("PLZ, Ort"), QStringLiteral("Telefon"), QStringLiteral("Fax"), QStringLiteral("E-Mail"),
                           QStringLiteral("Art")};
  const QStringList felder{QStringLiteral("Anrede"), QStringLiteral("Name"), QStringLiteral("Vorname"), QStringLiteral("Strasse"),
                           QStringLiteral("Ort"), QStringLiteral("Telefon"), QStringLiteral("Fax"), QStringLiteral("EMail")};
  for (int r = 0; r < int(labels.size()); ++r) grid->addWidget(new QLabel(labels[r], this), r + 1, 0);
  const QStringList kategorien{QString(), QStringLiteral("V"), QStringLiteral("M"), QStringLiteral("GV"), QStringLiteral("GM"),
                               QStringLiteral("BR"), QStringLiteral("SW"), QStringLiteral("ON"), QStringLiteral("TA"),
                               QStringLiteral("VM"), QStringLiteral("JA"), QStringLiteral("SO")};
  // Made line by line, which is the order of Tab: a line holds the same field of both guardians.
  for (int r = 0; r < int(felder.size()); ++r)
    for (int eb = 1; eb <= 2; ++eb) {
      // The column name is the guardian prefix plus the field, so r = 1 and eb = 2 gives
      // "EB2Name". The same name, prefixed with "cb" or "ed", becomes the editor's object name.
      const QString feld = QStringLiteral("EB") + QString::number(eb) + felder[r];
      // Only the first field, Anrede, gets a fixed list of choices: empty, "Frau" or "Herr". Every
      // later field is a free line edit.
      if (r == 0) {
        auto* anrede = new QComboBox(this);
        anrede->setObjectName(QStringLiteral("cb") + feld);
        anrede->addItems({QString(), QStringLiteral("Frau"), QStringLiteral("Herr")});
        FFelder->add(anrede, feld);
        grid->addWidget(anrede, r + 1, eb);
      } else {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("ed") + feld);
        FFelder->add(edit, feld);
        if (felder[r] == QLatin1String("EMail")) {
          // The check message names the guardian by label and number, for example "E-Mail 2", so
          // the user can tell which of the two addresses was refused.
          const QString name = labels[r] + QLatin1Char(' ') + QString::number(eb);
          FFelder->pruefen(edit, [name](const QString& t) { return EingabeEMail(t, name); });
        }
        grid->addWidget(edit, r + 1, eb);
      }
    }
  // The category boxes go at grid row labels.size(), which is 9. That is the row of the "Art"
  // label, the ninth label, which has no entry in felder.
  for (int eb = 1; eb <= 2; ++eb) {
    const QString prefix = QStringLiteral("EB") + QString::number(eb);
    auto* kategorie = new QComboBox(this);
    kategorie->setObjectName(QStringLiteral("cb") + prefix + QStringLiteral("Kategorie"));
    // The box is editable with NoInsert: a code that is not in the list can be typed and stored,
    // but it is not added to the box's items.
    kategorie->setEditable(true);
    kategorie->setInsertPolicy(QComboBox::NoInsert);
    kategorie->addItems(kategorien);
    kategorie->setToolTip(QStringLiteral("V  = Vater\nM = Mutter\nGV = Großvater\nGM = Großmutter\nBR = Bruder\nSW = Schwester\n"
                                         "ON = Onkel\nTA = Tante\nVM = Vormund\nJA = Jugendamt\nSO =Sonstiges"));
    FFelder->add(kategorie, prefix + QStringLiteral("Kategorie"));
    auto* wort = new QLabel(this);
    wort->setObjectName(QStringLiteral("lb") + prefix + QStringLiteral("Kategorie"));
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(kategorie);
    zeile->addWidget(wort, 1);
    grid->addLayout(zeile, int(labels.size()), eb);
    connect(kategorie, &QComboBox::currentTextChanged, this, &TfrmDatenErziehungsberechtigte::KategorienAnzeigen);
    (eb == 1 ? cbEB1Kategorie : cbEB2Kategorie) = kategorie;
    (eb == 1 ? lbEB1Kategorie : lbEB2Kategorie) = wort;
  }

  // Loading sets the category boxes from the row, so the heading and both category words are
  // refreshed once FFelder reports geladen.
  connect(FFelder, &TDatenFelder::geladen, this, &TfrmDatenErziehungsberechtigte::KategorienAnzeigen);

  btUebernehmen = ui::newButton(QStringLiteral("Schülerdaten &übernehmen"), QStringLiteral("btUebernehmen"), this);
  btUebernehmen->setToolTip(QStringLiteral("Name und Adresse von Schülerhauptdaten übernehmen"));
  // With autoDefault off, neither button becomes the default when it takes focus, so Enter in a
  // field does not press it.
  btUebernehmen->setAutoDefault(false);
  btSchliessen = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btSchliessen"), this);
  btSchliessen->setAutoDefault(false);
  connect(btUebernehmen, &QPushButton::clicked, this, &TfrmDatenErziehungsberechtigte::btUebernehmenClick);
  // A refused address keeps the window open at it.
  connect(btSchliessen, &QPushButton::clicked, this, [this] {
    if (FFelder->Uebernehmen()) accept();
  });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lbTitel);
  layout->addLayout(grid);
  layout->addLayout(ui::buttonRow({btUebernehmen, btSchliessen}));
}

// Laden runs before the modal loop, so the editors show the current pupil row before the user sees
// them.
bool TfrmDatenErziehungsberechtigte::execute() {
  FFelder->Laden();
  setWindowTitle(SchreibschutzTitel(windowTitle()));
  SchreibschutzAnTasten(this);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

// The heading is built from the pupil's own first name and name. The category text is trimmed, so
// " V" and "V" give the same word.
void TfrmDatenErziehungsberechtigte::KategorienAnzeigen() {
  const db::Dataset& ds = dmData->tbSchueler;
  lbTitel->setText(QStringLiteral("Erziehungsberechtigte:  ") + ds.asString(QStringLiteral("Vorname")) + QLatin1Char(' ') +
                   ds.asString(QStringLiteral("Name")));
  lbEB1Kategorie->setText(EBKategorieText(cbEB1Kategorie->currentText().trimmed()));
  lbEB2Kategorie->setText(EBKategorieText(cbEB2Kategorie->currentText().trimmed()));
}

void TfrmDatenErziehungsberechtigte::btUebernehmenClick() {
  if (!klProg || klProg->ReadOnly) return;
  db::Dataset& ds = dmData->tbSchueler;
  // When the sheet holds unsaved typing, it is posted first, so the filled-check and the copy read
  // stored values and the edit below starts from a browsing row.
  const bool bearbeitet = ds.state() == db::Dataset::State::Edit || ds.state() == db::Dataset::State::Insert;
  // What the table kept pending (its disk full or out of reach) stays typed for the sheet to save.
  if (bearbeitet && !ds.post()) return;
  // This is true as soon as any of the eight columns (four per guardian) holds non-blank text. An
  // "EB2Ort" of only spaces does not count.
  bool gefuellt = false;
  for (const QString& eb : {QStringLiteral("EB1"), QStringLiteral("EB2")})
    for (const QString& feld : kUebernommen) gefuellt = gefuellt || !ds.asString(eb + feld).trimmed().isEmpty();
  if (gefuellt && !ui::confirmDestructive(QStringLiteral("Die Daten der Erziehungsberechtigten sind bereits eingetragen. "
                                                         "Sollen Name und Adresse mit den Schülerdaten überschrieben werden?"),
                                          KLProgName()))
    return;
  // The values are read before edit, while the row still holds the posted pupil data.
  const QString name = ds.asString(QStringLiteral("Name"));
  const QString strasse = ds.asString(QStringLiteral("Strasse"));
  // PLZ "12345" and Ort "X" give "12345 X". An empty PLZ gives "X" after trimming, and both empty
  // give "", which leaves the guardians' Ort as it was.
  const QString ort = (ds.asString(QStringLiteral("PLZ")) + QLatin1Char(' ') + ds.asString(QStringLiteral("Ort"))).trimmed();
  // If the row cannot be put into edit, nothing is written and the guardians stay unchanged.
  if (!ds.edit()) return;
  // The salutations are fixed by position, whatever was stored before: EB1 always gets "Herr" and
  // EB2 always gets "Frau".
  for (const auto& [eb, anrede] : {std::pair{QStringLiteral("EB1"), QStringLiteral("Herr")}, std::pair{QStringLiteral("EB2"), QStringLiteral("Frau")}}) {
    ds.setValue(eb + QStringLiteral("Anrede"), anrede);
    ds.setValue(eb + QStringLiteral("Name"), name);
    ds.setValue(eb + QStringLiteral("Strasse"), strasse);
    if (!ort.isEmpty()) ds.setValue(eb + QStringLiteral("Ort"), ort);  // nothing for a pupil without postcode and town
  }
  // If post fails and the row is still not browsing, cancel drops the copied values, so the row is
  // not left half-edited.
  if (!ds.post() && ds.state() != db::Dataset::State::Browse) ds.cancel();
}
