/*
 * Runs the year-end promotion dialog. LoadKlassen fills a six-column grid from
 * VersetzungVorschlag, TVersetzungDelegate supplies its editors, and Zeilen reads it back when
 * Ausführen is clicked. FLaden is true while the code itself writes cells, so sgItemChanged checks
 * only year levels the user typed. btExecuteClick runs a chain of confirmations before
 * VersetzungAusfuehren. These cover promotion outside the change period, unknown school forms,
 * classes already promoted and a final warning. After a successful run the grid, date panel and
 * hint are hidden and MList shows the results and the pupils that were left unchanged.
 */
#include "school/fVSVersetzung.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "core/Data.h"
#include "core/KLEingabe.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSystem.h"
#include "platform/sys/Clock.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLSchuldatenDB.h"
#include "school/fDatenLoeschen.h"
#include "school/klSchuleSchule.h"

namespace {

// Tooltip set on every cell of a row whose class lies above the last level; %1 becomes the
// school's StufeBis, or 13 without school data.
const QString kUeber = QStringLiteral("Die Klasse liegt über der letzten Jahrgangsstufe %1 der Schule; "
                                      "für sie ist nichts vorgeschlagen.");

// The editors of the grid: the school-form codes for the school form; the year level is typed as text
// and checked when the cell is left, so that "99" is refused instead of becoming "9".
class TVersetzungDelegate : public QStyledItemDelegate {
 public:
  // Keeps a pointer to the dialog's FSchulformen rather than a copy, so each editor opened after
  // LoadKlassen refills the list offers the new entries.
  TVersetzungDelegate(const QStringList* ASchulformen, QObject* AParent)
      : QStyledItemDelegate(AParent), FSchulformen(ASchulformen) {}

  QWidget* createEditor(QWidget* AParent, const QStyleOptionViewItem& AOption, const QModelIndex& AIndex) const override {
    // Only the school-form column gets a combo box; every other column, the year level included,
    // gets the default text editor.
    if (AIndex.column() == TfrmVSVersetzung::colNeuSchulform) {
      // Editable, so that a form the list lacks can be typed, and one already in the cell is not
      // dropped by opening the editor; an empty entry keeps each pupil's own school form.
      auto* list = new QComboBox(AParent);
      list->setEditable(true);
      list->addItem(QString());
      // The entries follow the order in which LoadKlassen read them from the SCHULFORM selection
      // list, after the empty first entry.
      list->addItems(*FSchulformen);
      return list;
    }
    return QStyledItemDelegate::createEditor(AParent, AOption, AIndex);
  }
  void setEditorData(QWidget* AEditor, const QModelIndex& AIndex) const override {
    const QString text = AIndex.data().toString();
    // On an editable combo box setCurrentText also puts a text the list lacks into its edit field,
    // so the cell's value is kept; other editors are filled by the base class.
    if (auto* list = qobject_cast<QComboBox*>(AEditor))
      list->setCurrentText(text);
    else
      QStyledItemDelegate::setEditorData(AEditor, AIndex);
  }
  void setModelData(QWidget* AEditor, QAbstractItemModel* AModel, const QModelIndex& AIndex) const override {
    // Trimmed, so " GS " and "GS" are stored alike, and an entry of only spaces becomes empty,
    // which keeps each pupil's own form.
    if (auto* list = qobject_cast<QComboBox*>(AEditor))
      AModel->setData(AIndex, list->currentText().trimmed());
    else
      QStyledItemDelegate::setModelData(AEditor, AModel, AIndex);
  }

 private:
  const QStringList* FSchulformen;
};

// Centred text cell for the grid; a read-only cell loses only the editable flag and stays enabled
// and selectable.
QTableWidgetItem* Zelle(const QString& AText, bool AEditierbar) {
  auto* item = new QTableWidgetItem(AText);
  item->setTextAlignment(Qt::AlignCenter);
  if (!AEditierbar) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
  return item;
}

// Check-box cell: the flags are replaced rather than extended, so the cell can be ticked but
// neither edited as text nor selected; it starts unticked unless asked otherwise.
QTableWidgetItem* Kreuz(bool AAngekreuzt = false) {
  auto* item = new QTableWidgetItem;
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
  item->setCheckState(AAngekreuzt ? Qt::Checked : Qt::Unchecked);
  return item;
}

}  // namespace

TfrmVSVersetzung::TfrmVSVersetzung(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmVSVersetzung"));
  resize(680, 520);
  auto* titel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  titel->setText(QStringLiteral("Versetzung • Klassenwechsel • Abgang"));
  btAnleitung = ui::newButton(QStringLiteral(" Anleitung"), QStringLiteral("btAnleitung"), this);
  btAnleitung->hide();
  lbBitte = new QLabel(QStringLiteral("Bitte Ankreuzen:  VS = Versetzung oder Klassenwechsel       AB = Abgang"), this);
  lbBitte->setObjectName(QStringLiteral("lbBitte"));

  // Six columns, created without rows; the header labels must stay in the order of the col enum,
  // which every cell access in this file uses.
  sg = new QTableWidget(0, 6, this);
  sg->setObjectName(QStringLiteral("sg"));
  sg->setHorizontalHeaderLabels({QStringLiteral("Aktuelle Klasse"), QStringLiteral("Neue Klasse"),
                                 QStringLiteral("Neue Jahrgangstufe"), QStringLiteral("Neue Schulform"),
                                 QStringLiteral("VS"), QStringLiteral("AB")});
  sg->verticalHeader()->hide();
  // The delegate is parented to sg and gets the address of FSchulformen, which LoadKlassen clears
  // and refills before each fill of the grid.
  sg->setItemDelegate(new TVersetzungDelegate(&FSchulformen, sg));
  sg->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // VS and AB keep a fixed width of 40 pixels, while the other four columns share the remaining
  // width through Stretch.
  for (int col : {int(colVS), int(colAB)}) {
    sg->horizontalHeader()->setSectionResizeMode(col, QHeaderView::Fixed);
    sg->setColumnWidth(col, 40);
  }

  // Stays hidden until LoadKlassen finds a class above the school's last year level.
  lbHinweis = new QLabel(this);
  lbHinweis->setObjectName(QStringLiteral("lbHinweis"));
  lbHinweis->setWordWrap(true);
  lbHinweis->hide();

  // Hidden until a successful run replaces the grid with this result list.
  MList = new QListWidget(this);
  MList->setObjectName(QStringLiteral("MList"));
  MList->hide();

  // Date field and Ausführen button share one panel, so a single hide after a run removes both.
  pnAbgang = new QWidget(this);
  dtAbgangDatum = ui::newDateEdit(QStringLiteral("dtAbgangDatum"), pnAbgang);
  dtAbgangDatum->setToolTip(QStringLiteral("Abgangsdatum für Klassen, bei denen Abgang (AB) angekreuzt ist"));
  btExecute = ui::newButton(QStringLiteral(" &Ausführen"), QStringLiteral("btExecute"), pnAbgang);
  btExecute->setToolTip(QStringLiteral("Ausgewählte Versetzungsfunktionen ausführen"));
  auto* abgang = new QHBoxLayout(pnAbgang);
  abgang->setContentsMargins(0, 0, 0, 0);
  abgang->addWidget(new QLabel(QStringLiteral("Abgangsdatum"), pnAbgang));
  abgang->addWidget(dtAbgangDatum);
  abgang->addStretch();
  abgang->addWidget(btExecute);

  btDatensicherung = ui::newButton(QStringLiteral(" &Datensicherung"), QStringLiteral("btDatensicherung"), this);
  btAlteDatenLoeschen = ui::newButton(QStringLiteral(" Alte Daten &löschen"), QStringLiteral("btAlteDatenLoeschen"), this);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->hide();
  btClose = ui::newButton(QStringLiteral(" &Schließen"), QStringLiteral("btClose"), this);

  auto* kopf = new QHBoxLayout;
  kopf->addWidget(titel, 1);
  kopf->addWidget(btAnleitung);
  auto* unten = new QHBoxLayout;
  unten->addWidget(btDatensicherung);
  unten->addWidget(btAlteDatenLoeschen);
  unten->addWidget(ProgressBar, 1);
  unten->addStretch();
  unten->addWidget(btClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(kopf);
  layout->addWidget(lbBitte);
  layout->addWidget(sg, 1);
  layout->addWidget(lbHinweis);
  layout->addWidget(MList, 1);
  layout->addWidget(pnAbgang);
  layout->addLayout(unten);

  // itemChanged also fires for text set by code and for ticking VS or AB; sgItemChanged filters
  // these by FLaden and by column.
  connect(sg, &QTableWidget::itemChanged, this, &TfrmVSVersetzung::sgItemChanged);
  connect(btExecute, &QPushButton::clicked, this, &TfrmVSVersetzung::btExecuteClick);
  // The backup is run directly through dmData while the dialog stays open.
  connect(btDatensicherung, &QPushButton::clicked, this, [] { dmData->DBBackup(); });
  connect(btAlteDatenLoeschen, &QPushButton::clicked, this, &TfrmVSVersetzung::btAlteDatenLoeschenClick);
  connect(btAnleitung, &QPushButton::clicked, this, &TfrmVSVersetzung::btAnleitungClick);
  // Schließen rejects the dialog; it has no accept path.
  connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
}

// LoadKlassen runs before the modal loop, so the grid already holds its rows when the window
// appears.
void TfrmVSVersetzung::execute() {
  setWindowTitle(klProg->PName);
  LoadKlassen();
  ui::prompter().runModal(*this);
}

void TfrmVSVersetzung::LoadKlassen() {
  FSchulformen.clear();
  // Cleared first so a reload does not duplicate forms; without klOptions the list stays empty and
  // the combo box offers only the empty entry.
  if (klOptions) klOptions->AuswahldatenSetStringsKZ(FSchulformen, QStringLiteral("SCHULFORM"), QStringLiteral("<Kein Leerstring>"));
  QStringList klassen;
  KlassenToStrings(klassen);
  // The first comma-separated form of the school data is handed to VersetzungVorschlag; 1 selects
  // the first token.
  const QString schulform = klSchule ? GetToken(klSchule->schulformen, QLatin1Char(','), 1) : QString();
  // The leaving date is reset to today on each fill, also after old data were deleted.
  dtAbgangDatum->setDate(sys::today());
  const int letzte = klSchule ? klSchule->StufeBis : 13;
  const QList<TVersetzungZeile> zeilen = VersetzungVorschlag(klassen, schulform, letzte);
  // std::exchange saves the previous FLaden and sets it to true, so itemChanged ignores the cells
  // written below; restoring the saved value afterwards keeps an outer fill intact.
  const bool laden = std::exchange(FLaden, true);
  // Setting the count to 0 first drops every item of an earlier fill before the new rows are
  // created.
  sg->setRowCount(0);
  sg->setRowCount(int(zeilen.size()));
  QStringList ueber;
  for (int r = 0; r < zeilen.size(); ++r) {
    const TVersetzungZeile& z = zeilen[r];
    sg->setItem(r, colKlasse, Zelle(z.AltKlasse, false));
    sg->setItem(r, colNeuKlasse, Zelle(z.NeuKlasse, true));
    sg->setItem(r, colNeuStufe, Zelle(z.NeuStufe, true));
    // UserRole holds the last accepted year level; sgItemChanged puts it back when a typed value
    // is refused.
    sg->item(r, colNeuStufe)->setData(Qt::UserRole, z.NeuStufe);
    sg->setItem(r, colNeuSchulform, Zelle(z.NeuSchulform, true));
    // VS always starts unticked, while AB is ticked where the proposal marks the class as leaving.
    sg->setItem(r, colVS, Kreuz());
    sg->setItem(r, colAB, Kreuz(z.AB));
    if (z.UeberLetzterStufe) {
      ueber << z.AltKlasse;
      // The loop from colKlasse to colAB relies on the enum order to reach all six cells of the
      // row.
      for (int c = colKlasse; c <= colAB; ++c) sg->item(r, c)->setToolTip(kUeber.arg(letzte));
    }
  }
  FLaden = laden;
  // Why a class got no proposal: the school data end at a lower level than its name.
  lbHinweis->setVisible(!ueber.isEmpty());
  lbHinweis->setText(ueber.isEmpty() ? QString()
                                     : QStringLiteral("Für die Klassen %1 ist nichts vorgeschlagen: sie liegen über der letzten "
                                                      "Jahrgangsstufe %2 der Schule (Schuldaten, „Stufe bis“). Bitte prüfen Sie "
                                                      "die Schuldaten oder tragen Sie die neue Klasse selbst ein.")
                                           .arg(ueber.join(QStringLiteral(", ")))
                                           .arg(letzte));
}

// Reacts only to edits of the year-level column outside a fill. An accepted value is normalised
// and becomes the new restore value. A refused one brings back the previous value, is handed to
// EingabeAnnehmen and reopens the cell for editing.
void TfrmVSVersetzung::sgItemChanged(QTableWidgetItem* AItem) {
  if (FLaden || AItem->column() != colNeuStufe) return;
  const TEingabe e = EingabeStufe(AItem->text(), QStringLiteral("Neue Jahrgangsstufe"));
  // FLaden is set around this handler's own setText, so that change does not enter the handler
  // again.
  const bool laden = std::exchange(FLaden, true);
  if (e.gut()) {
    // Stored as read: " 07" is 7.
    AItem->setText(e.wert.isNull() ? QString() : QString::number(e.wert.toInt()));
    AItem->setData(Qt::UserRole, AItem->text());
    FLaden = laden;
    return;
  }
  // Refused: the cell shows its last good value and is opened again, to be typed anew.
  AItem->setText(AItem->data(Qt::UserRole).toString());
  FLaden = laden;
  EingabeAnnehmen(e);
  const int row = AItem->row();
  sg->setCurrentCell(row, colNeuStufe);
  // The editor is opened from a zero timer, after the current change has been handled; the item is
  // looked up again by row because it may no longer exist by then.
  QTimer::singleShot(0, sg, [this, row] {
    if (QTableWidgetItem* item = sg->item(row, colNeuStufe)) sg->editItem(item);
  });
}

// Reads the grid back in row order; a missing item counts as empty text or as unticked.
QList<TVersetzungZeile> TfrmVSVersetzung::Zeilen() const {
  QList<TVersetzungZeile> zeilen;
  const auto text = [this](int r, int c) { return sg->item(r, c) ? sg->item(r, c)->text() : QString(); };
  const auto ticked = [this](int r, int c) { return sg->item(r, c) && sg->item(r, c)->checkState() == Qt::Checked; };
  for (int r = 0; r < sg->rowCount(); ++r)
    zeilen << TVersetzungZeile{text(r, colKlasse), text(r, colNeuKlasse), text(r, colNeuStufe),
                               text(r, colNeuSchulform), ticked(r, colVS), ticked(r, colAB)};
  return zeilen;
}

void TfrmVSVersetzung::btExecuteClick() {
  if (klProg->ReadOnly) {
    ui::showMessage(SchreibschutzText());
    return;
  }
  QList<TVersetzungZeile> zeilen = Zeilen();
  // Sorted before every check, so the questions and VersetzungAusfuehren all see the same order,
  // as does VersetzungErgebnis afterwards.
  VersetzungSortieren(zeilen);
  // The question about the time of year is asked only when some row really promotes: VS ticked, AB
  // not ticked and a new class given; rows marked only AB never trigger it.
  const bool versetzen = std::any_of(zeilen.cbegin(), zeilen.cend(), [](const TVersetzungZeile& z) {
    return z.VS && !z.AB && !z.NeuKlasse.isEmpty();
  });
  // SchuelerSammelFrage returning false means declined, which ends the run before anything
  // changes.
  if (versetzen && !VersetzungZeitraum(sys::today()) &&
      !SchuelerSammelFrage(
          QStringLiteral("Versetzung außerhalb des Schuljahreswechsels?"),
          QStringLiteral("Die Versetzung gehört an das Ende eines Schuljahres (Juni bis September). Heute ist der %1."
                         "<br><br>Sollen die Schüler wirklich jetzt versetzt werden?")
              .arg(sys::today().toString(QStringLiteral("dd.MM.yyyy"))),
          QStringLiteral("Trotzdem ausführen")))
    return;
  // A school form the list lacks was typed on purpose or by mistake: ask before storing it.
  // Known are the forms of the selection list and those of the school data, which the proposal takes.
  QStringList bekannt = FSchulformen;
  if (klSchule)
    for (const QString& form : klSchule->schulformen.split(QLatin1Char(','))) bekannt << form.trimmed();
  if (const QStringList fremde = VersetzungFremdeSchulformen(zeilen, bekannt);
      !fremde.isEmpty() &&
      !SchuelerSammelFrage(QStringLiteral("Schulform nicht in der Auswahlliste"),
                           QStringLiteral("Diese neuen Schulformen stehen nicht in der Auswahlliste der Schulformen: <b>") +
                               fremde.join(QStringLiteral(", ")).toHtmlEscaped() +
                               QStringLiteral("</b><br><br>Sollen sie trotzdem bei den Schülern eingetragen werden?"),
                           QStringLiteral("Trotzdem eintragen")))
    return;
  const QStringList wieder = VersetzungBereitsVersetzt(zeilen);
  if (!wieder.isEmpty() &&
      !SchuelerSammelFrage(QStringLiteral("Bereits versetzt"),
                           QStringLiteral("In diesem Schuljahr wurden bereits Schüler in folgende Klassen versetzt: <b>") +
                               wieder.join(QStringLiteral(", ")).toHtmlEscaped() +
                               QStringLiteral("</b><br><br>Sollen diese Schüler wirklich noch einmal versetzt werden?"),
                           QStringLiteral("Trotzdem ausführen")))
    return;
  // This last confirmation is always asked, even when no earlier question was needed.
  if (!SchuelerSammelFrage(
          QStringLiteral("Versetzung und Abgang jetzt ausführen?"),
          QStringLiteral("Alle Schüler der Klassen, bei denen [VS] angekreuzt ist, werden in die neue Klasse "
                         "versetzt.<br><br>Alle Schüler der Klassen, bei denen [AB] angekreuzt ist, werden als Abgänger "
                         "markiert (Klasse=AB).<br><br>Abgänger verbleiben zunächst in der Datenbank damit sich ihre alten "
                         "Zeugnisse jederzeit wieder aufrufen lassen. Ein endgültiges Löschen ist über "
                         "<i>Zusatzfunktionen > Löschen</i> möglich.<br><br><b>Dieser Vorgang kann nicht rückgängig "
                         "gemacht werden. Erstellen Sie vorher eine aktuelle Datensicherung. (Schaltfläche "
                         "<i>Datensicherung</i> oder <i>Schuldaten > Datei > Sichern</i>)</b>"),
          QStringLiteral("Ausführen")))
    return;
  // The date is read only after all questions, so a change made while they were open still counts.
  const QDate abgang = dtAbgangDatum->date();
  // The bar is shown only during VersetzungAusfuehren with a range of two steps per row;
  // afterwards it is set to full and hidden again.
  ProgressBar->setRange(0, int(zeilen.size()) * 2);
  ProgressBar->setValue(0);
  ProgressBar->show();
  // Receives the names of pupils the run left unchanged; they are appended to the result list.
  QStringList gesperrt;
  const bool ok = VersetzungAusfuehren(zeilen, abgang, &gesperrt);
  ProgressBar->setValue(ProgressBar->maximum());
  ProgressBar->hide();
  // After a refusal or failure nothing changed: the grid stays for another try.
  if (!ok) return;
  // After success the grid cannot be run a second time; only the result list, the backup and
  // delete buttons and Schließen remain.
  for (QWidget* w : {static_cast<QWidget*>(btExecute), static_cast<QWidget*>(sg), static_cast<QWidget*>(lbBitte),
                     static_cast<QWidget*>(pnAbgang), static_cast<QWidget*>(lbHinweis)})
    w->hide();
  MList->clear();
  MList->addItems(VersetzungErgebnis(zeilen, abgang));
  for (const QString& name : gesperrt) MList->addItem(QStringLiteral("Gesperrt, nicht verändert:  ") + name);
  MList->show();
  // Refreshes the pupil table so other views show the new classes.
  dmData->tbSchueler.refresh();
  ui::prompter().beep();
}

void TfrmVSVersetzung::btAlteDatenLoeschenClick() {
  {
    // The deletion form lives in its own scope so it is destroyed before the grid is refilled.
    TfrmDatenLoeschen frm(this);
    frm.Execute(QStringLiteral("Schueler"), QString(), 0, QString());
  }
  // Reloaded because the deletion may have removed pupils and therefore classes.
  LoadKlassen();
}

void TfrmVSVersetzung::btAnleitungClick() {
  // Shows the instructions as an information task dialog titled with the program name.
  ui::TaskDialog d;
  d.title = klProg->PName;
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Versetzung zum Schuljahreswechsel");
  d.content = QStringLiteral(
      "Jede Zeile steht für eine Klasse. Das Programm schlägt die nächste Klasse und Jahrgangsstufe vor; beides "
      "lässt sich vor dem Ausführen in der Tabelle ändern.<br><br>"
      "<b>VS</b> ankreuzen, um alle Schüler der Klasse in die neue Klasse zu versetzen oder die Klasse umzubenennen. "
      "<b>AB</b> ankreuzen, wenn die Schüler der Klasse die Schule verlassen; sie werden mit dem gewählten "
      "Abgangsdatum als Abgänger geführt und bleiben mit ihren Zeugnissen in der Datei.<br><br>"
      "Schüler mit der Markierung NV (nicht versetzt) bleiben in ihrer Klasse. Die Zeile &lt;M&gt; betrifft alle "
      "markierten Schüler.<br><br>"
      "Alle angekreuzten Zeilen werden gemeinsam ausgeführt, jeder Schüler wird dabei nur einmal versetzt. Legen Sie "
      "vorher eine Datensicherung an.");
  ui::taskDialog(d);
}
