/*
 * A non-modal, always-on-top picker that inserts text into the editor AWPT from one of three tabs:
 * the text modules of the selected collection, the recently used texts, and the grade field codes.
 * The filters for collection, subject area and rating are written into the shared klTextbausteine
 * object, which then supplies the areas and the filtered list that TBTableFill shows. Uebernehmen
 * takes the text for the current tab, records module texts in the recent list and hands the text
 * to Insert. Insert puts it at the editor's cursor through TBInsertText, formatted when it is RTF.
 * The special-character buttons call Insert directly.
 */
#include "grades/fTBSelectZeugnis.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLSound.h"
#include "core/KLSystem.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"

namespace {
// The first entry of both filter combo boxes, meaning no filter. Filter turns it into an empty
// area, and in the rating box it sits at index 0, which stands for no rating filter.
const QString kAlle = QStringLiteral("<alle>");
// Each module row keeps its raw text under this role, alongside the ID under Qt::UserRole, because
// the shown caption is shortened or replaced by "[Textblock]".
constexpr int kText = Qt::UserRole + 1;  // the raw text behind a recent-list line
}  // namespace

TfrmTBSelectZeugnis::TfrmTBSelectZeugnis(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBSelectZeugnis"));
  setWindowTitle(QStringLiteral("Textbausteine auswählen"));
  // Kept on top and non-modal so the user can go on writing in the editor while the window is
  // open.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));

  auto* seiteTB = new QWidget(pgc);
  seiteTB->setObjectName(QStringLiteral("tbsBausteinsammlung"));
  auto* tbLayout = new QVBoxLayout(seiteTB);
  auto* filter = new QHBoxLayout;
  cbSammlung = new QComboBox(seiteTB);
  cbSammlung->setObjectName(QStringLiteral("cbSammlung"));
  lbBereich = new QLabel(klTextbausteine->Gruppenbezeichnung, seiteTB);
  cbBereich = new QComboBox(seiteTB);
  cbBereich->setObjectName(QStringLiteral("cbBereich"));
  cbBereich->setToolTip(QStringLiteral("Filter: Fachbereich"));
  cbTBWertung = new QComboBox(seiteTB);
  cbTBWertung->setObjectName(QStringLiteral("cbTBWertung"));
  cbTBWertung->addItem(kAlle);
  // Index i of the rating box stands for rating i; Filter and TBTableFill use the index directly
  // as AWertung.
  for (int i = 1; i <= 9; ++i) cbTBWertung->addItem(QString::number(i));
  filter->addWidget(new QLabel(QStringLiteral("Bausteinsammlung "), seiteTB));
  filter->addWidget(cbSammlung);
  filter->addStretch();
  filter->addWidget(lbBereich);
  filter->addWidget(cbBereich);
  filter->addWidget(cbTBWertung);
  tbLayout->addLayout(filter);
  sgTB = new QTableWidget(0, 4, seiteTB);
  sgTB->setObjectName(QStringLiteral("sgTB"));
  sgTB->setHorizontalHeaderLabels({"M", "Kürzel", "Text", klTextbausteine->Gruppenbezeichnung});
  sgTB->verticalHeader()->hide();
  sgTB->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgTB->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgTB->setWordWrap(true);
  sgTB->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  tbLayout->addWidget(sgTB, 1);
  pgc->addTab(seiteTB, QStringLiteral("Textbausteine"));

  sgLetzteBausteine = new QListWidget(pgc);
  sgLetzteBausteine->setObjectName(QStringLiteral("tbsLetzteBausteine"));
  sgLetzteBausteine->setWordWrap(true);
  pgc->addTab(sgLetzteBausteine, QStringLiteral("Zuletzt verwendet"));

  sgNotenfelder = new QTableWidget(0, 2, pgc);
  sgNotenfelder->setObjectName(QStringLiteral("tbsNoten"));
  sgNotenfelder->setHorizontalHeaderLabels({"Kürzel", "Text"});
  sgNotenfelder->verticalHeader()->hide();
  sgNotenfelder->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgNotenfelder->setSelectionBehavior(QAbstractItemView::SelectRows);
  sgNotenfelder->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
  pgc->addTab(sgNotenfelder, QStringLiteral("Notenfelder"));
  layout->addWidget(pgc, 1);

  auto* zeichen = new QHBoxLayout;
  const QStringList captions{"„", "“", "…", "—", "•/•", "", "Ø", "½", "±", "©"};
  for (int i = 0; i < captions.size(); ++i) {
    auto* b = new QPushButton(captions[i], this);
    // Each button inserts its own caption at the editor's cursor; auto-default is off so that
    // Enter does not trigger one.
    b->setObjectName(i == 9 ? QStringLiteral("b10") : QStringLiteral("B%1").arg(i + 1));
    b->setAutoDefault(false);
    const QString c = captions[i];
    connect(b, &QPushButton::clicked, this, [this, c] { Insert(c); });
    zeichen->addWidget(b);
  }
  zeichen->addStretch();
  layout->addLayout(zeichen);
  auto* unten = new QHBoxLayout;
  btCloseAfterInsert = new QPushButton(QStringLiteral("Offen halten"), this);
  btCloseAfterInsert->setObjectName(QStringLiteral("btCloseAfterInsert"));
  btCloseAfterInsert->setCheckable(true);
  btCloseAfterInsert->setToolTip(QStringLiteral("Eingedrückt bleibt das Fenster nach dem Einfügen geöffnet."));
  btOK = new QPushButton(QStringLiteral("Übernehmen"), this);
  btOK->setObjectName(QStringLiteral("btOK"));
  auto* btCancel = new QPushButton(QStringLiteral("Schließen"), this);
  btCancel->setObjectName(QStringLiteral("btCancel"));
  unten->addWidget(btCloseAfterInsert);
  unten->addStretch();
  unten->addWidget(btOK);
  unten->addWidget(btCancel);
  layout->addLayout(unten);
  resize(520, 640);

  for (QTableWidget* g : {sgTB, sgNotenfelder})
    connect(g, &QTableWidget::cellDoubleClicked, this, [this, g](int row) {
      // Double-clicking a module ticks its row before taking over, so it is taken along with any
      // other ticked rows.
      if (g == sgTB && sgTB->item(row, 0)) sgTB->item(row, 0)->setCheckState(Qt::Checked);
      Uebernehmen();
    });
  connect(sgLetzteBausteine, &QListWidget::itemDoubleClicked, this, [this] { Uebernehmen(); });
  connect(btOK, &QPushButton::clicked, this, [this] { Uebernehmen(); });
  connect(btCancel, &QPushButton::clicked, this, &QWidget::hide);
  connect(cbBereich, &QComboBox::activated, this, &TfrmTBSelectZeugnis::Filter);
  connect(cbTBWertung, &QComboBox::activated, this, &TfrmTBSelectZeugnis::Filter);
  // A collection name that is not a number falls back to collection 1. The areas are reloaded
  // before the table because TBTableFill lists them in cbBereich.
  connect(cbSammlung, &QComboBox::activated, this, [this] {
    bool ok = false;
    const int n = cbSammlung->currentText().toInt(&ok);
    klTextbausteine->ASammlungID = ok ? n : 1;
    klTextbausteine->SetFachbereiche();
    TBTableFill();
  });
  connect(pgc, &QTabWidget::currentChanged, this, &TfrmTBSelectZeugnis::UpdateDaten);

  // For the initial fill, the current collection is selected (or the first entry if it is not in
  // the list) and its areas are loaded; then all three tabs are filled.
  cbSammlung->addItems(klTextbausteine->SammlungenAuswahl());
  const int s = cbSammlung->findText(QString::number(klTextbausteine->ASammlungID));
  cbSammlung->setCurrentIndex(s >= 0 ? s : 0);
  klTextbausteine->SetFachbereiche();
  TBTableFill();
  LetzteBausteineFill();
  TBTableNotenfelderFill();
}

// Writes both filters into klTextbausteine before refilling, since TBTableFill reads them from
// there.
void TfrmTBSelectZeugnis::Filter() {
  klTextbausteine->ABereich = cbBereich->currentText() == kAlle ? QString() : cbBereich->currentText();
  klTextbausteine->AWertung = cbTBWertung->currentIndex();
  TBTableFill();
}

void TfrmTBSelectZeugnis::keyReleaseEvent(QKeyEvent* event) {
  // Digit keys set the rating filter directly: 1 to 9 pick that rating and 0 picks "<alle>". Other
  // keys go on to QDialog.
  if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
    cbTBWertung->setCurrentIndex(event->key() - Qt::Key_0);
    Filter();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

void TfrmTBSelectZeugnis::TBTableFill() {
  TKLTextbausteine& tb = *klTextbausteine;
  // A negative collection ID is replaced by 1 before the list is read.
  if (tb.ASammlungID < 0) tb.ASammlungID = 1;
  cbBereich->clear();
  cbBereich->addItem(kAlle);
  cbBereich->addItems(tb.Bereiche);
  if (!tb.ABereich.isEmpty()) {
    // An area that is no longer among the collection's areas is appended, so the active filter
    // stays visible and selected.
    if (cbBereich->findText(tb.ABereich) < 0) cbBereich->addItem(tb.ABereich);
    cbBereich->setCurrentIndex(cbBereich->findText(tb.ABereich));
  }
  // The area label turns red while an area filter is active.
  lbBereich->setStyleSheet(tb.ABereich.isEmpty() ? QStringLiteral("color: black") : QStringLiteral("color: red"));
  // The rating is clamped to 0..9 and written back, so an out-of-range value is corrected in
  // klTextbausteine too.
  cbTBWertung->setCurrentIndex(qBound(0, tb.AWertung, 9));
  tb.AWertung = cbTBWertung->currentIndex();
  sgTB->setRowCount(0);
  // Column 0 is the tick box that carries the ID and the raw text; Uebernehmen reads both from it.
  for (const TKLTextbaustein& b : tb.Liste(false)) {
    const int r = sgTB->rowCount();
    sgTB->insertRow(r);
    auto* m = new QTableWidgetItem;
    m->setFlags(m->flags() | Qt::ItemIsUserCheckable);
    m->setCheckState(Qt::Unchecked);
    m->setData(Qt::UserRole, b.ID);
    m->setData(kText, b.Text);
    sgTB->setItem(r, 0, m);
    sgTB->setItem(r, 1, new QTableWidgetItem(b.Code));
    sgTB->setItem(r, 2, new QTableWidgetItem(TKLTextbausteine::ListenText(b, QStringLiteral("[Textblock]  "))));
    sgTB->setItem(r, 3, new QTableWidgetItem(TKLTextbausteine::BereichWertungText(b)));
  }
  sgTB->resizeRowsToContents();
  sgTB->setVisible(sgTB->rowCount() > 0);
  // OK is disabled only on the modules tab when it has no rows; the other tabs keep it enabled.
  btOK->setEnabled(sgTB->rowCount() > 0 || pgc->currentIndex() != 0);
}

void TfrmTBSelectZeugnis::LetzteBausteineFill() {
  sgLetzteBausteine->clear();
  for (const QString& t : klTextbausteine->ListeLetzteBausteine) {
    // RTF texts are shown as "[Textblock]", while the raw text stays under kText for insertion.
    auto* item = new QListWidgetItem(IsRTFText(t) ? QStringLiteral("[Textblock]") : t);
    item->setData(kText, t);
    sgLetzteBausteine->addItem(item);
  }
}

void TfrmTBSelectZeugnis::TBTableNotenfelderFill() {
  QStringList codes, texts;
  klOptions->AuswahldatenRead(QStringLiteral("NKZ"), codes, texts);
  sgNotenfelder->setRowCount(0);
  for (int i = 0; i < codes.size(); ++i) {
    // Entries with an empty code are skipped, and a code without a matching text gets an empty
    // text cell.
    if (codes[i].isEmpty()) continue;
    const int r = sgNotenfelder->rowCount();
    sgNotenfelder->insertRow(r);
    sgNotenfelder->setItem(r, 0, new QTableWidgetItem(codes[i]));
    sgNotenfelder->setItem(r, 1, new QTableWidgetItem(i < texts.size() ? texts[i] : QString()));
  }
}

// Called on every tab change, so the recent tab shows texts added since the window was built.
void TfrmTBSelectZeugnis::UpdateDaten() {
  LetzteBausteineFill();
  btOK->setEnabled(sgTB->rowCount() > 0 || pgc->currentIndex() != 0);
}

// Returns false and changes nothing when the current tab yields no text.
bool TfrmTBSelectZeugnis::Uebernehmen() {
  TKLTextbausteine& tb = *klTextbausteine;
  QString text;
  switch (pgc->currentIndex()) {
    case 0: {
      QList<int> ids;
      for (int r = 0; r < sgTB->rowCount(); ++r)
        if (sgTB->item(r, 0)->checkState() == Qt::Checked) {
          ids << sgTB->item(r, 0)->data(Qt::UserRole).toInt();
          // The module's own text goes to the recent list, never the caption of the list.
          tb.ListeLetzteBausteineAdd(sgTB->item(r, 0)->data(kText).toString());
        }
      // With no row ticked, the current row's module is used alone. Otherwise, the IDs of the
      // ticked rows, collected in table order, are joined into one text by GetTBTextJoinedIDs.
      if (ids.isEmpty() && sgTB->currentRow() >= 0) {
        const QString raw = sgTB->item(sgTB->currentRow(), 0)->data(kText).toString();
        tb.ListeLetzteBausteineAdd(raw);
        text = tb.TrimTBString(raw);
      } else {
        text = tb.TrimTBString(tb.GetTBTextJoinedIDs(ids));
      }
      // Refilled here because the used modules were just added to the recent list.
      LetzteBausteineFill();
      break;
    }
    case 1:
      if (sgLetzteBausteine->currentItem())
        text = tb.TrimTBString(sgLetzteBausteine->currentItem()->data(kText).toString());
      break;
    case 2:
      // The grade field tab inserts only the code of the current row, not its text.
      if (sgNotenfelder->currentRow() >= 0) text = sgNotenfelder->item(sgNotenfelder->currentRow(), 0)->text().trimmed();
      break;
    default:
      break;
  }
  if (text.isEmpty()) return false;
  Insert(text);
  PlaySoundRes(QStringLiteral("signal"));
  // All ticks are cleared after a successful insert, and the window hides unless "Offen halten" is
  // pressed.
  for (int r = 0; r < sgTB->rowCount(); ++r) sgTB->item(r, 0)->setCheckState(Qt::Unchecked);
  if (!btCloseAfterInsert->isChecked()) hide();
  return true;
}

void TfrmTBSelectZeugnis::Insert(const QString& AText) {
  // Nothing happens without text, without a target editor, or when the editor is read-only.
  if (AText.isEmpty() || !AWPT || AWPT->isReadOnly()) return;
  const bool formatiert = TBInsertText(*AWPT, AText);
  AWPT->document()->setModified(true);
  // The main window is activated and the editor focused so typing continues there; the signal
  // tells whether the text went in formatted.
  if (AMainForm) AMainForm->activateWindow();
  AWPT->setFocus();
  emit inserted(formatiert);
}

// An RTF text is converted into a temporary document and inserted as a fragment, keeping its
// formatting; any other text goes in as plain text. Setting the cursor back moves the editor's
// cursor behind the inserted text. Returns whether RTF was detected.
bool TBInsertText(QTextEdit& AEditor, const QString& AText) {
  QTextCursor c = AEditor.textCursor();
  const bool formatiert = IsRTFText(AText);
  if (formatiert) {
    QTextDocument doc;
    RtfToDocument(AText, doc);
    c.insertFragment(QTextDocumentFragment(&doc));
  } else {
    c.insertText(AText);
  }
  AEditor.setTextCursor(c);
  return formatiert;
}
