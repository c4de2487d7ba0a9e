/*
 * Manages one text-module collection at a time in a dialog with a menu bar, a row of buttons,
 * filter boxes and a grid of modules. All state lives in the shared klTextbausteine store:
 * FillGrid writes the collection, area and rating boxes into ASammlungID, ABereich and AWertung
 * and lists the store's modules, and SetBoxes redraws the boxes from those values. Each action
 * that changes modules first checks Darf, finds the module of the current row through TakeRow and
 * FTBID, calls the store, and then runs SetBoxes and FillGrid so grid, boxes and store agree
 * again. execute must run first: it applies the read-only state and loads collections and areas
 * before the first fill.
 */
#include "texts/fTBTabelle.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"
#include "texts/fKLRTFMessageWPT.h"

namespace {

// First entry of the area box, meaning no area filter; FillGrid, AfterEdit and Drucken turn it
// into an empty ABereich.
const QString kAlle = QStringLiteral("<alle>");
// Appended to the confirmation texts of both actions that work on the starred modules.
const QString kMarkHinweis = QStringLiteral(
    "<br><br>Hinweis:<br>In der Textbausteintabelle können Sie beliebige Bausteine durch Klick auf den gelben Stern "
    "markieren.");

// Turns the text of the collection box into a number, falling back to 1 when it is no whole
// number, e.g. "3" gives 3 and "" or "abc" gives 1.
int zahlOder1(const QString& AText) {
  bool ok = false;
  const int n = AText.toInt(&ok);
  return ok ? n : 1;
}

}  // namespace

// Only builds widgets, actions and connections; nothing is filled from the store until execute.
TfrmTBTabelle::TfrmTBTabelle(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBTabelle"));
  setSizeGripEnabled(true);
  setMinimumSize(640, 360);
  // execute shows the import of this sample collection only when this file exists.
  FMusterbausteindatei = klProg->ProgDir() + QStringLiteral("Mustertextbausteine.kltbs");

  // Makes an action owned by the dialog, with its object name, an icon only when an icon name is
  // given, and its trigger tied to the member function.
  const auto action = [this](const QString& text, const QString& name, const QString& icon, void (TfrmTBTabelle::*slot)()) {
    auto* a = new QAction(icon.isEmpty() ? QIcon() : ui::icon(icon), text, this);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  acNeu = action(QStringLiteral("&Neuen Textbaustein einfügen"), QStringLiteral("acNeu"), QStringLiteral("document-new"), &TfrmTBTabelle::Neu);
  acKopieren = action(QStringLiteral("Textbaustein &kopieren"), QStringLiteral("acKopieren"), QStringLiteral("edit-copy"), &TfrmTBTabelle::Kopieren);
  acBearbeiten = action(QStringLiteral("Textbaustein &bearbeiten"), QStringLiteral("acBearbeiten"), QStringLiteral("document-edit"), &TfrmTBTabelle::Bearbeiten);
  acLoeschen = new QAction(ui::icon(QStringLiteral("edit-delete")), QStringLiteral("Textbaustein &löschen"), this);
  acLoeschen->setObjectName(QStringLiteral("acLoeschen"));
  connect(acLoeschen, &QAction::triggered, this, &TfrmTBTabelle::Loeschen);
  acMarkieren = action(QStringLiteral("Textbaustein &markieren"), QStringLiteral("acMarkieren"), QStringLiteral("rating-yellow"), &TfrmTBTabelle::Markieren);
  acImportDatei = action(QStringLiteral("Textbausteine aus Textbaustein&datei importieren..."), QStringLiteral("acImportDatei"), QStringLiteral("document-import"), &TfrmTBTabelle::ImportDatei);
  acImportMuster = action(QStringLiteral("&Mustertextbausteinsammlung importieren..."), QStringLiteral("acImportMuster"), QString(), &TfrmTBTabelle::ImportMuster);
  acSchnelleingabe = action(QStringLiteral("Textbausteine aus &Tabelle einfügen..."), QStringLiteral("acSchnelleingabe"), QStringLiteral("view-list-details"), &TfrmTBTabelle::Schnelleingabe);
  acExport = action(QStringLiteral("Textbausteine &exportieren...."), QStringLiteral("acExport"), QStringLiteral("document-export"), &TfrmTBTabelle::Exportieren);
  acDrucken = action(QStringLiteral("Textbausteinliste &drucken..."), QStringLiteral("acDrucken"), QStringLiteral("document-print"), &TfrmTBTabelle::Drucken);
  // The store's Gruppenbezeichnung is read once here, so this and the area-deletion text use the
  // store's term for an area as it was when the dialog was built.
  acUmbenennen = action(QStringLiteral("&") + klTextbausteine->Gruppenbezeichnung + QStringLiteral(" umbenennen..."), QStringLiteral("acUmbenennen"), QString(), &TfrmTBTabelle::BereichUmbenennen);
  acVerschieben = action(QStringLiteral("Textbausteine &verschieben..."), QStringLiteral("acVerschieben"), QString(), &TfrmTBTabelle::MarkierteVerschieben);
  acSammlungLoeschen = action(QStringLiteral("&Komplette Textbausteinsammlung löschen"), QStringLiteral("acSammlungLoeschen"), QString(), &TfrmTBTabelle::SammlungLoeschen);
  acBereichLoeschen = action(QStringLiteral("&") + klTextbausteine->Gruppenbezeichnung + QStringLiteral(" löschen..."), QStringLiteral("acBereichLoeschen"), QString(), &TfrmTBTabelle::BereichLoeschen);
  acMarkierteLoeschen = action(QStringLiteral("Alle mit gelbem Stern &markierten Bausteine löschen"), QStringLiteral("acMarkierteLoeschen"), QString(), &TfrmTBTabelle::MarkierteLoeschen);
  acHilfe = new QAction(ui::icon(QStringLiteral("help-contents")), QStringLiteral("&Hilfe"), this);
  acHilfe->setObjectName(QStringLiteral("acHilfe"));
  // btnHilfe triggers this same action, so button and menu show the same help text.
  connect(acHilfe, &QAction::triggered, this,
          [] { ShowRTFMessageWPT(QStringLiteral("RFT_InfoTextbausteine"), QStringLiteral("Hilfe")); });

  MainMenu = new QMenuBar(this);
  QMenu* mnuDatei = MainMenu->addMenu(QStringLiteral("&Datei"));
  mnuImport = mnuDatei->addMenu(QStringLiteral("Textbausteine &importieren"));
  mnuImport->setObjectName(QStringLiteral("mnuImport"));
  mnuImport->addAction(acImportDatei);
  mnuImport->addAction(acImportMuster);
  mnuImport->addAction(acSchnelleingabe);
  mnuDatei->addAction(acExport);
  mnuDatei->addSeparator();
  mnuDatei->addAction(acDrucken);
  mnuDatei->addSeparator();
  QAction* acBeenden = mnuDatei->addAction(QStringLiteral("&Beenden"));
  connect(acBeenden, &QAction::triggered, this, &QDialog::reject);
  mnuBearbeiten = MainMenu->addMenu(QStringLiteral("&Bearbeiten"));
  mnuBearbeiten->setObjectName(QStringLiteral("mnuBearbeiten"));
  mnuBearbeiten->addAction(acNeu);
  mnuBearbeiten->addAction(acKopieren);
  mnuBearbeiten->addAction(acBearbeiten);
  mnuBearbeiten->addAction(acLoeschen);
  mnuBearbeiten->addAction(acMarkieren);
  mnuBearbeiten->addSeparator();
  mnuBearbeiten->addAction(acUmbenennen);
  mnuBearbeiten->addAction(acVerschieben);
  mnuLoeschen = MainMenu->addMenu(QStringLiteral("Textbausteine &löschen"));
  mnuLoeschen->setObjectName(QStringLiteral("mnuLoeschen"));
  mnuLoeschen->addAction(acSammlungLoeschen);
  mnuLoeschen->addAction(acBereichLoeschen);
  mnuLoeschen->addAction(acMarkierteLoeschen);
  // Enabled only while one area is chosen; BereichLoeschen checks the same condition again, since
  // it can also be reached without this menu showing.
  connect(mnuLoeschen, &QMenu::aboutToShow, this, [this] { acBereichLoeschen->setEnabled(cbBereich->currentText() != kAlle); });
  MainMenu->addAction(acHilfe);

  cbSammlung = new QComboBox(this);
  cbSammlung->setObjectName(QStringLiteral("cbSammlung"));
  cbSammlung->setToolTip(QStringLiteral("Auswahl Bausteinsammlung (Nr)"));
  lbBereich = new QLabel(klTextbausteine->Gruppenbezeichnung, this);
  lbBereich->setObjectName(QStringLiteral("lbBereich"));
  cbBereich = new QComboBox(this);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  cbBereich->setToolTip(QStringLiteral("Auswahl ") + klTextbausteine->Gruppenbezeichnung);
  lbWertung = new QLabel(QStringLiteral("Wertung"), this);
  lbWertung->setObjectName(QStringLiteral("lbWertung"));
  cbTBWertung = new QComboBox(this);
  cbTBWertung->setObjectName(QStringLiteral("cbTBWertung"));
  // Index equals rating, which lets FillGrid store currentIndex as AWertung and SetBoxes pick an
  // index from it; above 0 the label turns red as a narrowing filter.
  for (int i = 0; i <= 9; ++i) cbTBWertung->addItem(QString::number(i));
  // The new number goes into the store before SetFachbereiche and SetBoxes, which read the store,
  // so the area box is rebuilt for the chosen collection before the grid is filled.
  connect(cbSammlung, &QComboBox::activated, this, [this] {
    klTextbausteine->ASammlungID = zahlOder1(cbSammlung->currentText());
    klTextbausteine->SetFachbereiche();
    SetBoxes();
    FillGrid();
  });
  // Area and rating need no reload: FillGrid itself copies the boxes into the store before
  // listing.
  connect(cbBereich, &QComboBox::activated, this, &TfrmTBTabelle::FillGrid);
  connect(cbTBWertung, &QComboBox::activated, this, &TfrmTBTabelle::FillGrid);

  // The mark column stays hidden; its 0 or 1 is drawn as the yellow star at the right of the text
  // cell by the delegate set below.
  Grid = new QTableWidget(0, 4, this);
  Grid->setObjectName(QStringLiteral("Grid"));
  Grid->setHorizontalHeaderLabels(
      {QStringLiteral("Kürzel"), QStringLiteral("Text"), klTextbausteine->Gruppenbezeichnung, QStringLiteral("M")});
  Grid->setColumnHidden(colMark, true);
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setWordWrap(true);
  Grid->horizontalHeader()->setSectionResizeMode(colText, QHeaderView::Stretch);
  ui::rowsFollowColumnWidths(Grid);
  auto* stern = new ui::SymbolDelegate(Grid);
  stern->addSymbol(ui::icon(QStringLiteral("rating-yellow")), colMark, Qt::AlignRight);
  Grid->setItemDelegateForColumn(colText, stern);
  // Keys on the grid go to eventFilter first.
  Grid->installEventFilter(this);
  // A double click edits the row, subject to the same Darf check as the button.
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { Bearbeiten(); });

  btnNeu = ui::newButton(QStringLiteral(" &Neu"), QStringLiteral("btnNeu"), this);
  btnKopieren = ui::newButton(QStringLiteral("&Kopieren"), QStringLiteral("btnKopieren"), this);
  btnBearbeiten = ui::newButton(QStringLiteral("Bearbei&ten"), QStringLiteral("btnBearbeiten"), this);
  btnLoeschen = ui::newButton(QStringLiteral("Lö&schen"), QStringLiteral("btnLoeschen"), this);
  btnMarkieren = ui::newButton(QStringLiteral("&Markieren"), QStringLiteral("btnMarkieren"), this);
  btnMarkieren->setToolTip(QStringLiteral("Textbaustein markieren"));
  btnDrucken = ui::newButton(QStringLiteral("D&rucken"), QStringLiteral("btnDrucken"), this);
  btnHilfe = ui::newButton(QStringLiteral("Hil&fe"), QStringLiteral("btnHilfe"), this);
  btnBeenden = ui::newButton(QStringLiteral("B&eenden"), QStringLiteral("btnBeenden"), this);
  connect(btnNeu, &QPushButton::clicked, this, &TfrmTBTabelle::Neu);
  connect(btnKopieren, &QPushButton::clicked, this, &TfrmTBTabelle::Kopieren);
  connect(btnBearbeiten, &QPushButton::clicked, this, &TfrmTBTabelle::Bearbeiten);
  connect(btnLoeschen, &QPushButton::clicked, this, &TfrmTBTabelle::Loeschen);
  connect(btnMarkieren, &QPushButton::clicked, this, &TfrmTBTabelle::Markieren);
  connect(btnDrucken, &QPushButton::clicked, this, &TfrmTBTabelle::Drucken);
  connect(btnHilfe, &QPushButton::clicked, acHilfe, &QAction::trigger);
  connect(btnBeenden, &QPushButton::clicked, this, &QDialog::reject);

  lbStatus = new QLabel(this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnNeu, btnKopieren, btnBearbeiten, btnLoeschen, btnMarkieren, btnDrucken}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(btnHilfe);
  buttons->addWidget(btnBeenden);
  auto* filter = new QHBoxLayout;
  filter->addWidget(new QLabel(QStringLiteral("Bausteinsammlung"), this));
  filter->addWidget(cbSammlung);
  filter->addWidget(lbBereich);
  filter->addWidget(cbBereich, 1);
  filter->addWidget(lbWertung);
  filter->addWidget(cbTBWertung);
  auto* layout = new QVBoxLayout(this);
  layout->setMenuBar(MainMenu);
  layout->addLayout(buttons);
  layout->addLayout(filter);
  layout->addWidget(Grid, 1);
  layout->addWidget(lbStatus);
}

// Always returns false; what the dialog changed is in the store. In read-only mode the new, edit,
// delete and copy buttons, their actions and three menus are disabled, while marking, printing and
// export stay reachable; Markieren still refuses through Darf.
bool TfrmTBTabelle::execute() {
  setWindowTitle(QStringLiteral("Textbausteinsammlung bearbeiten") +
                 (klProg->ReadOnly ? QStringLiteral("  (schreibgeschützt)") : QString()));
  acImportMuster->setVisible(QFileInfo::exists(FMusterbausteindatei));
  const bool schreiben = !klProg->ReadOnly;
  for (QWidget* w : {static_cast<QWidget*>(btnNeu), static_cast<QWidget*>(btnBearbeiten),
                     static_cast<QWidget*>(btnLoeschen), static_cast<QWidget*>(btnKopieren)})
    w->setEnabled(schreiben);
  for (QAction* a : {acNeu, acBearbeiten, acLoeschen, acKopieren}) a->setEnabled(schreiben);
  mnuLoeschen->setEnabled(schreiben);
  mnuImport->setEnabled(schreiben);
  mnuBearbeiten->setEnabled(schreiben);
  // Collections and areas are reloaded before SetBoxes so the boxes show the store's current
  // choice lists.
  klTextbausteine->SetSammlungen();
  klTextbausteine->SetFachbereiche();
  SetBoxes();
  FillGrid();
  ui::prompter().runModal(*this);
  return false;
}

// Read-only is checked first, so the admin password check runs only when writing is possible at
// all.
bool TfrmTBTabelle::Darf() { return !klProg->ReadOnly && klProg->CheckPWAdmin(); }

// When the stored collection number is not in the list, findText gives -1 and qMax picks the first
// entry; e.g. ASammlungID 5 with only "1" and "2" listed shows "1".
void TfrmTBTabelle::SetBoxes() {
  const TKLTextbausteine& s = *klTextbausteine;
  cbSammlung->clear();
  cbSammlung->addItems(klTextbausteine->SammlungenAuswahl());
  cbSammlung->setCurrentIndex(qMax(0, cbSammlung->findText(QString::number(s.ASammlungID))));
  cbBereich->clear();
  cbBereich->addItem(kAlle);
  cbBereich->addItems(s.Bereiche);
  // An empty ABereich, or one not among the areas, ends at index 0, the "<alle>" entry; only a
  // found area (index 1 or above) turns the label red.
  const int bereich = s.ABereich.isEmpty() ? -1 : cbBereich->findText(s.ABereich);
  cbBereich->setCurrentIndex(qMax(0, bereich));
  lbBereich->setStyleSheet(bereich > 0 ? QStringLiteral("color: red") : QStringLiteral("color: black"));
  // A stored rating outside 0 to 9 is shown as 0.
  cbTBWertung->setCurrentIndex(s.AWertung >= 0 && s.AWertung <= 9 ? s.AWertung : 0);
  // A rating kept from before narrows the list as an area does, and shows as plainly.
  lbWertung->setStyleSheet(cbTBWertung->currentIndex() > 0 ? QStringLiteral("color: red")
                                                           : QStringLiteral("color: black"));
}

// Writes the boxes into the store before listing, so the store's Liste sees the filters the user
// chose and later actions keep them.
void TfrmTBTabelle::FillGrid() {
  TKLTextbausteine& s = *klTextbausteine;
  s.ASammlungID = zahlOder1(cbSammlung->currentText());
  s.AWertung = qMax(0, cbTBWertung->currentIndex());
  s.ABereich = cbBereich->currentText() == kAlle ? QString() : cbBereich->currentText();
  // The row index, not the module, is kept, so after a deletion the cursor lands on the row that
  // moved into the same place.
  const int current = Grid->currentRow();
  Grid->setRowCount(0);
  for (const TKLTextbaustein& tb : s.Liste(true)) {
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    auto* code = new QTableWidgetItem(tb.Code);
    // The module ID rides on the code cell; TakeRow reads it back from there.
    code->setData(Qt::UserRole, tb.ID);
    Grid->setItem(row, colKuerzel, code);
    Grid->setItem(row, colText, new QTableWidgetItem(TKLTextbausteine::ListenText(tb, QStringLiteral("[Textblock]  "))));
    Grid->setItem(row, colBereich, new QTableWidgetItem(TKLTextbausteine::BereichWertungText(tb)));
    auto* mark = new QTableWidgetItem;
    // Markieren toggles this value in place, without refilling the grid.
    mark->setData(Qt::DisplayRole, tb.M ? 1 : 0);
    Grid->setItem(row, colMark, mark);
  }
  const int n = Grid->rowCount();
  const bool any = n > 0;
  const bool schreiben = !klProg->ReadOnly;
  // With an empty list, editing, deleting, copying, printing and marking are all disabled; writing
  // ones also need a writable program.
  acBearbeiten->setEnabled(any && schreiben);
  acLoeschen->setEnabled(any && schreiben);
  btnLoeschen->setEnabled(any && schreiben);
  btnKopieren->setEnabled(any && schreiben);
  btnDrucken->setEnabled(any);
  btnMarkieren->setEnabled(any);
  acDrucken->setEnabled(any);
  // Redraws the boxes from the values just written, which also recolours the area and rating
  // labels.
  SetBoxes();
  // A module saved outside the filters would otherwise seem lost.
  const QString versteckt = s.FilterHinweis(n, true);
  lbStatus->setText(CountText(n, QStringLiteral(" Textbaustein"), QStringLiteral(" Textbausteine")) +
                    (versteckt.isEmpty() ? QString() : QStringLiteral(" (") + versteckt + QStringLiteral(")")) +
                    QStringLiteral("     [Bausteinsammlung Nr. ") + QString::number(s.ASammlungID) +
                    QStringLiteral("]   ") + KLProgName());
  Grid->resizeColumnToContents(colKuerzel);
  Grid->resizeColumnToContents(colBereich);
  Grid->resizeRowsToContents();
  // An empty result hides the grid, leaving the status line to explain.
  Grid->setVisible(any);
  if (any) {
    // The old row is clamped to the new length: row 7 with now 5 rows becomes row 4, and no row
    // before (-1) becomes row 0.
    Grid->setCurrentCell(qBound(0, current, n - 1), colKuerzel);
    Grid->setFocus();
  }
}

// FTBID is -1 when there is no current row or no code cell; every caller except Neu stops on -1.
void TfrmTBTabelle::TakeRow() {
  const int row = Grid->currentRow();
  FTBID = row >= 0 && Grid->item(row, colKuerzel) ? Grid->item(row, colKuerzel)->data(Qt::UserRole).toInt() : -1;
}

bool TfrmTBTabelle::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Grid && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Any Delete key, with or without modifiers, goes through Loeschen and its question.
    if (key->key() == Qt::Key_Delete) {  // also with Ctrl: every way of deleting asks
      Loeschen();
      return true;
    }
    // Plain means no modifier but the keypad one, so the keypad Enter edits while Shift+Return
    // does not.
    const bool plain = !(key->modifiers() & ~Qt::KeypadModifier);
    if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_F2)) {
      Bearbeiten();
      return true;
    }
    // Typed letters and digits search the codes, several as one search, as in every list: opening the
    // module dropped the letter, and a digit chose a rating that then stayed for the pickers too. The
    // rating is chosen in its box.
    const QString typed = key->text();
    // A printable key without Ctrl, Alt or Meta only moves the current cell to the code column and
    // then passes on, so the view's own keyboard search, which matches in the current column,
    // searches the codes.
    if (!typed.isEmpty() && typed.at(0).isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && Grid->currentRow() >= 0 &&
        Grid->currentColumn() != colKuerzel)
      Grid->setCurrentCell(Grid->currentRow(), colKuerzel);
  }
  return QDialog::eventFilter(watched, event);
}

// The filters are restored from the boxes even when the edit was cancelled; the result is ASaved.
// A new module switches the list to its collection and reloads collections and areas; an edited or
// copied one reloads collections only when its collection number is not yet listed.
bool TfrmTBTabelle::AfterEdit(bool ASaved, bool ANeu) {
  TKLTextbausteine& s = *klTextbausteine;
  // Loading the module for the editor made its area and rating the store's (the defaults of the next
  // new module); the list keeps the filters the user set.
  s.AWertung = qMax(0, cbTBWertung->currentIndex());
  s.ABereich = cbBereich->currentText() == kAlle ? QString() : cbBereich->currentText();
  if (!ASaved) return false;
  if (ANeu) {
    s.ASammlungID = s.ABaustein.SammlungID;
    s.SetSammlungen();
    s.SetFachbereiche();
    SetBoxes();
  } else if (!s.Sammlungen.contains(QString::number(s.ABaustein.SammlungID))) {
    s.SetSammlungen();
    SetBoxes();
  }
  FillGrid();
  return true;
}

// Loads the current row's module (FTBID -1 when there is none) so the new one starts from its
// other fields, then empties code and text before the editor opens with -1.
void TfrmTBTabelle::Neu() {
  if (!Darf()) return;
  TakeRow();
  TKLTextbausteine& s = *klTextbausteine;
  s.ABausteinLoadID(FTBID);
  s.ABaustein.Code.clear();
  s.ABaustein.Text.clear();
  AfterEdit(s.DLGTBEdit(-1, false, this), true);
}

// The editor gets -99 instead of the ID, and AfterEdit treats the result like an edit, not a new
// module.
void TfrmTBTabelle::Kopieren() {
  if (!Darf()) return;
  TakeRow();
  if (FTBID < 0) return;
  klTextbausteine->ABausteinLoadID(FTBID);
  AfterEdit(klTextbausteine->DLGTBEdit(-99, false, this), false);
}

void TfrmTBTabelle::Bearbeiten() {
  if (!Darf()) return;
  TakeRow();
  if (FTBID < 0) return;
  klTextbausteine->ABausteinLoadID(FTBID);
  AfterEdit(klTextbausteine->DLGTBEdit(FTBID, false, this), false);
}

// The module is loaded only to show its code and collection in the question; nothing is deleted
// when it is declined.
void TfrmTBTabelle::Loeschen() {
  if (!Darf()) return;
  TakeRow();
  if (FTBID < 0) return;
  TKLTextbausteine& s = *klTextbausteine;
  ui::prompter().beep();
  s.ABausteinLoadID(FTBID);
  if (!ui::confirmAction(KLProgName(), ui::Icon::Warning, QStringLiteral("Textbaustein löschen?"),
                         QStringLiteral("Baustein <B>\"") + s.ABaustein.Code + QStringLiteral("\"</B><BR>") +
                             QStringLiteral("wird aus der Bausteinsammlung Nr. ") + QString::number(s.ASammlungID) +
                             QStringLiteral(" gelöscht."),
                         QStringLiteral("Textbaustein löschen")))
    return;
  // FillGrid then keeps the cursor on the same row index, i.e. the next module, or the last one
  // when the deleted row was last.
  s.DeleteBaustein(FTBID);
  FillGrid();
}

// The store and the cell are changed together, and only the viewport is redrawn, so the star
// appears without losing the grid's position.
void TfrmTBTabelle::Markieren() {
  if (!Darf()) return;
  TakeRow();
  if (FTBID < 0) return;
  QTableWidgetItem* mark = Grid->item(Grid->currentRow(), colMark);
  const bool neu = mark->data(Qt::DisplayRole).toInt() == 0;
  klTextbausteine->BausteinMarkID(FTBID, neu);
  mark->setData(Qt::DisplayRole, neu ? 1 : 0);
  Grid->viewport()->update();
}

// The folder of the last chosen file is remembered for the next file dialog; a cancelled choice or
// a file that does not exist returns with nothing changed.
void TfrmTBTabelle::ImportDatei() {
  if (!Darf()) return;
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Textbausteindatei importieren");
  dlg.directory = FLetzterOrdner;
  dlg.filter = TBImportFilter();
  const QString file = ui::prompter().openFileName(dlg);
  if (file.isEmpty() || !QFileInfo::exists(file)) return;
  FLetzterOrdner = QFileInfo(file).absolutePath();
  klTextbausteine->ImportFile(file, this);
  SetBoxes();
  FillGrid();
}

// The file's existence and Darf are both checked here as well, not only by the action's
// visibility.
void TfrmTBTabelle::ImportMuster() {
  if (!QFileInfo::exists(FMusterbausteindatei) || !Darf()) return;
  klTextbausteine->ImportFile(FMusterbausteindatei, this);
  SetBoxes();
  FillGrid();
}

// Collections and areas are reloaded from the store after the table dialog, before the boxes are
// redrawn.
void TfrmTBTabelle::Schnelleingabe() {
  if (!Darf()) return;
  klTextbausteine->DLGImportTabelle(this);
  klTextbausteine->SetSammlungen();
  klTextbausteine->SetFachbereiche();
  SetBoxes();
  FillGrid();
}

// Needs no Darf, so exporting works in read-only mode too.
void TfrmTBTabelle::Exportieren() { klTextbausteine->ExportFile(this); }

// Hands the dialog the area shown in the box, then redraws boxes and grid from the store.
void TfrmTBTabelle::BereichUmbenennen() {
  if (!Darf()) return;
  klTextbausteine->DLGBereichRename(cbBereich->currentText(), QString(), this);
  SetBoxes();
  FillGrid();
}

// Asks twice: first whether to move the starred modules, then for the new area; a cancelled or
// blank answer stops, and the name is used trimmed.
void TfrmTBTabelle::MarkierteVerschieben() {
  if (!Darf()) return;
  if (!ui::confirmAction(
          KLProgName(), ui::Icon::Question, QStringLiteral("Textbausteine in anderen Fachbereich verschieben?"),
          QStringLiteral("<b>Möchten Sie alle mit einem gelben Stern markierten Bausteine einem anderen Fachbereich "
                         "zuordnen?</b>") +
              kMarkHinweis,
          QStringLiteral("Markierte Textbausteine verschieben")))
    return;
  ui::TextPrompt p;
  p.title = QStringLiteral("Textbausteine in anderen Fachbereich verschieben");
  p.label = QStringLiteral("Neuer Fachbereich (Kürzel)");
  QString neu;
  if (!ui::prompter().textPrompt(p, neu) || neu.trimmed().isEmpty()) return;
  klTextbausteine->BausteinMoveFachbereichMark(neu.trimmed());
  // Clearing the area makes SetBoxes show "<alle>", so the moved modules stay visible.
  klTextbausteine->ABereich.clear();
  SetBoxes();
  FillGrid();
}

// Deletes only the collection shown, after a warning beep and a confirmation that points to export
// as a way to keep it.
void TfrmTBTabelle::SammlungLoeschen() {
  if (!Darf()) return;
  TKLTextbausteine& s = *klTextbausteine;
  const QString n = QString::number(s.ASammlungID);
  ui::prompter().beep();
  if (!ui::confirmAction(
          KLProgName(), ui::Icon::Warning, QStringLiteral("Alle Textbausteine wirklich löschen ?"),
          QStringLiteral("<b>Bausteinsammlung Nr. ") + n + QStringLiteral("</b><br><br>") +
              QStringLiteral("<b>Durch Ausführen dieser Funktion wird die komplette Bausteinsammlung Nr. ") + n +
              QStringLiteral(" gelöscht.</b><br><br>") +
              QStringLiteral("Sie können danach neue Bausteine eingeben oder über \"Datei>Textbausteine "
                             "importieren\" Bausteine aus einer Textbausteindatei einlesen.<br><br>") +
              QStringLiteral("Wenn Sie die aktuelle Bausteinsammlung erhalten möchten, können Sie diese vorher über "
                             "\"Datei>Textbausteine exportieren\" in eine eigene Textbausteindatei speichern."),
          QStringLiteral("Alle Textbausteine löschen")))
    return;
  // Only the collection shown: a number of 0 or below would mean every collection to the store.
  if (s.ASammlungID < 0) return;
  // After deletion the areas are reloaded and the area filter cleared before the boxes are
  // redrawn.
  s.DeleteAll(s.ASammlungID);
  s.SetFachbereiche();
  s.ABereich.clear();
  SetBoxes();
  // The number is read back from the entry SetBoxes chose, so store and box name the same
  // collection before the refill.
  s.ASammlungID = zahlOder1(cbSammlung->currentText());
  FillGrid();
}

// Area deletion is refused for "<alle>" or an empty text before Darf is asked, so no password
// check runs for nothing.
void TfrmTBTabelle::BereichLoeschen() {
  const QString bereich = cbBereich->currentText();
  if (bereich == kAlle || bereich.isEmpty() || !Darf()) return;
  ui::prompter().beep();
  if (!ui::confirmAction(
          KLProgName(), ui::Icon::Warning, QStringLiteral("Textbausteine der ausgewählten Gruppe löschen ?"),
          QStringLiteral("Alle Textbausteine der Gruppe <B>\"") + bereich + QStringLiteral("\"</B> werden gelöscht."),
          QStringLiteral("Textbausteine löschen")))
    return;
  // Deletes that area only within the collection shown; the filter is then cleared so the list
  // shows all areas.
  klTextbausteine->DeleteBausteinFachbereich(klTextbausteine->ASammlungID, bereich);
  klTextbausteine->ABereich.clear();
  SetBoxes();
  FillGrid();
}

void TfrmTBTabelle::MarkierteLoeschen() {
  if (!Darf()) return;
  if (!ui::confirmAction(
          KLProgName(), ui::Icon::Question, QStringLiteral("Markierte Textbausteine löschen?"),
          QStringLiteral("<b>Möchten Sie alle mit einem gelben Stern markierten Bausteine löschen?</b>") + kMarkHinweis,
          QStringLiteral("Textbausteine löschen")))
    return;
  // Only the marks of the collection shown: those of other collections cannot be seen here.
  if (klTextbausteine->DeleteBausteinAllMark(klTextbausteine->ASammlungID) > 0) {
    // Boxes and grid are refreshed only when the store reports at least one deleted module.
    SetBoxes();
    FillGrid();
  }
}

// Copies the area box into the store before printing, so the list printed follows the area shown;
// collection and rating were written by the last FillGrid.
void TfrmTBTabelle::Drucken() {
  klTextbausteine->ABereich = cbBereich->currentText() == kAlle ? QString() : cbBereich->currentText();
  klTextbausteine->PrintTBListe(this);
}
