/*
 * A non-modal, always-on-top picker for report-card texts, with four tabs: the module collection,
 * recently used modules, the current student's notes and grade shortcodes. Zeigen binds it to a
 * target editor and main window. Uebernehmen takes the text of the current tab and passes it to
 * Insert, which inserts it through TBInsertInto and emits inserted. The filters write the shared
 * store klTextbausteine and rebuild the module table; notes are read through the store's query QY
 * and grade codes from the option list "NKZ". Window activation and tab changes refresh the recent
 * list and the notes. The free functions TBInsertInto and TBInsertText put plain, RTF or native
 * word-processor text into a QTextEdit or page view.
 */
#include "texts/fTBSelectZeugnis.h"

#include <QScopeGuard>
#include <QComboBox>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSound.h"
#include "core/KLSystem.h"
#include "texts/KLZeugnistext.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/GridRows.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "school/KLDokumente.h"
#include "school/klSchuleSchueler.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"

namespace {
const QString kAlle = QStringLiteral("<alle>");
// First category entry; index 0 means no category filter.
const QString kAlleKategorien = QStringLiteral("<Alle>");
// A list line can show a caption while this role keeps the text that is actually inserted.
constexpr int kText = Qt::UserRole + 1;  // the raw text behind a recent-list line
constexpr int kMinBreite = 480;

// Placeholders are expanded in plain texts only; a formatted module (RTF or a document of the word
// processor) goes in as it is stored.
bool IstDokument(const QString& AText) { return wp::detectFormat(AText.toUtf8()) == wp::FileFormat::Native; }

// Documents pass through unchanged; everything else goes through TrimTBString.
QString Trim(const QString& AText) { return IstDokument(AText) ? AText : klTextbausteine->TrimTBString(AText); }

// The picker's bounds while the program runs, taken when it is closed.
QRect& Grenzen() {
  // One rectangle for all instances for the rest of the run; invalid until the picker is first
  // hidden.
  static QRect r;
  return r;
}

QTableWidget* Liste(QWidget* parent, const QString& AName, const QStringList& AKoepfe) {
  auto* g = new QTableWidget(0, int(AKoepfe.size()), parent);
  g->setObjectName(AName);
  g->setHorizontalHeaderLabels(AKoepfe);
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setWordWrap(true);
  // The last column stretches; the custom menu policy lets the constructor pop up pmnuGrids on
  // these lists.
  g->horizontalHeader()->setSectionResizeMode(int(AKoepfe.size()) - 1, QHeaderView::Stretch);
  g->setContextMenuPolicy(Qt::CustomContextMenu);
  return g;
}

QPushButton* Knopf(QWidget* parent, const QString& AName, const QString& ACaption, const QString& AHint) {
  auto* b = new QPushButton(ACaption, parent);
  b->setObjectName(AName);
  b->setToolTip(AHint);
  // No button becomes the default on focus, so Return stays with the event filter of the lists.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

TfrmTBSelectZeugnis::TfrmTBSelectZeugnis(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmTBSelectZeugnis"));
  setWindowTitle(QStringLiteral("Textbausteine auswählen"));
  // Stays on top so it remains visible beside the editor while the user keeps typing there.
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
  // As in the other forms, index 0 is "<alle>" and indexes 1 to 9 are the ratings, which Filter
  // uses directly.
  cbTBWertung->addItem(kAlle);
  for (int i = 1; i <= 9; ++i) cbTBWertung->addItem(QString::number(i));
  filter->addWidget(new QLabel(QStringLiteral("Bausteinsammlung "), seiteTB));
  filter->addWidget(cbSammlung);
  filter->addStretch();
  filter->addWidget(lbBereich);
  filter->addWidget(cbBereich);
  filter->addSpacing(5);
  filter->addWidget(cbTBWertung);
  tbLayout->addLayout(filter);
  sgTB = Liste(seiteTB, QStringLiteral("sgTB"), {"M", "Kürzel", "Text", klTextbausteine->Gruppenbezeichnung});
  // The text takes the free width; the other columns are as wide as their contents.
  for (int c : {0, 1, 3}) sgTB->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  sgTB->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  ui::rowsFollowColumnWidths(sgTB);
  tbLayout->addWidget(sgTB, 1);
  pgc->addTab(seiteTB, QStringLiteral("Textbausteine"));

  sgLetzteBausteine = new QListWidget(pgc);
  sgLetzteBausteine->setObjectName(QStringLiteral("tbsLetzteBausteine"));
  sgLetzteBausteine->setWordWrap(true);
  sgLetzteBausteine->setContextMenuPolicy(Qt::CustomContextMenu);
  pgc->addTab(sgLetzteBausteine, QStringLiteral("Zuletzt verwendet"));

  auto* seiteNotizen = new QWidget(pgc);
  seiteNotizen->setObjectName(QStringLiteral("tbsNotizen"));
  auto* notizLayout = new QVBoxLayout(seiteNotizen);
  eKategorie = new QComboBox(seiteNotizen);
  eKategorie->setObjectName(QStringLiteral("eKategorie"));
  notizLayout->addWidget(eKategorie);
  // The single header is set per student in TBTableNotizenFill.
  sgNotizen = Liste(seiteNotizen, QStringLiteral("sgNotizen"), {QString()});
  notizLayout->addWidget(sgNotizen, 1);
  pgc->addTab(seiteNotizen, QStringLiteral("Notizen"));

  auto* seiteNoten = new QWidget(pgc);
  seiteNoten->setObjectName(QStringLiteral("tbsNoten"));
  auto* notenLayout = new QVBoxLayout(seiteNoten);
  sgNotenfelder = Liste(seiteNoten, QStringLiteral("sgNotenfelder"), {"Kürzel", "Text"});
  notenLayout->addWidget(sgNotenfelder, 1);
  auto* erklaerung = new QLabel(
      QStringLiteral("In allen Notenfeldern können Sie außer Notenstufen und beliebigen Texten auch vorgegebene "
                     "Kürzel eintragen. Diese erscheinen dann am Bildschirm und in Zensurenlisten. Beim Druck der "
                     "Zeugnisse wird das Kürzel automatisch in den ausgeschriebenen Text umgewandelt.\n\n"
                     "Mit + und - hinter einer Note (z.B. 2+ oder 3-) tragen Sie Tendenzen ein; die Notenstufe "
                     "bleibt dabei erhalten. Die Kürzel selbst legen Sie unter Einstellungen - Auswahllisten - "
                     "Notenkürzel fest."),
      seiteNoten);
  erklaerung->setWordWrap(true);
  notenLayout->addWidget(erklaerung);
  pgc->addTab(seiteNoten, QStringLiteral("Notenfelder"));
  layout->addWidget(pgc, 1);

  auto* zeichen = new QHBoxLayout;
  const QStringList captions{"„", "“", "…", "—", "•/•", "", "Ø", "½", "±", "©"};
  for (int i = 0; i < captions.size(); ++i) {
    // The buttons are named B1 to B9, and the tenth b10.
    auto* b = Knopf(this, i == 9 ? QStringLiteral("b10") : QStringLiteral("B%1").arg(i + 1), captions[i], QString());
    // One character each: narrow keys, so the row fits the window's width.
    b->setFixedWidth(qMax(28, b->fontMetrics().horizontalAdvance(captions[i]) + 14));
    const QString c = captions[i];
    // c is captured by value, so each button inserts its own caption.
    connect(b, &QPushButton::clicked, this, [this, c] { Insert(c); });
    zeichen->addWidget(b);
  }
  btSchuelername = Knopf(this, QStringLiteral("btSchuelername"), QStringLiteral("Anrede"),
                         QStringLiteral("Schülername einfügen"));
  pmnuAnreden = new QMenu(this);
  pmnuAnreden->setObjectName(QStringLiteral("pmnuAnreden"));
  zeichen->addWidget(btSchuelername);
  zeichen->addStretch();
  layout->addLayout(zeichen);
  auto* unten = new QHBoxLayout;
  btCloseAfterInsert = Knopf(this, QStringLiteral("btCloseAfterInsert"), QStringLiteral("Offen halten"),
                             QStringLiteral("Eingedrückt bleibt das Fenster nach dem Einfügen geöffnet, "
                                            "sonst schließt es nach jedem Einfügen."));
  // When checked, the picker stays open after an insert; Uebernehmen hides it otherwise.
  btCloseAfterInsert->setCheckable(true);
  btAusrichten = Knopf(this, QStringLiteral("btAusrichten"), QStringLiteral("Nebeneinander"),
                       QStringLiteral("Fenster nebeneinander ausrichten"));
  btTBEdit = Knopf(this, QStringLiteral("btTBEdit"), QStringLiteral("Bearbeiten"),
                   QStringLiteral("Textbausteinsammlung bearbeiten"));
  btHelp = Knopf(this, QStringLiteral("btHelp"), QStringLiteral("Hilfe"), QStringLiteral("Hilfe"));
  btOK = Knopf(this, QStringLiteral("btOK"), QStringLiteral("Übernehmen"), QString());
  auto* btCancel = Knopf(this, QStringLiteral("btCancel"), QStringLiteral("Schließen"), QString());
  for (QPushButton* b : {btCloseAfterInsert, btAusrichten, btTBEdit, btHelp}) unten->addWidget(b);
  unten->addStretch();
  unten->addWidget(btOK);
  unten->addSpacing(5);
  unten->addWidget(btCancel);
  layout->addLayout(unten);
  // An explicit minimum would let the layout squeeze the buttons below their captions.
  setMinimumWidth(qMax(kMinBreite, layout->totalMinimumSize().width()));

  pmnuGrids = new QMenu(this);
  pmnuGrids->setObjectName(QStringLiteral("pmnuGrids"));
  pmnuGrids->addAction(QStringLiteral("Textbausteinsammlung bearbeiten"), this,
                       &TfrmTBSelectZeugnis::TBSammlungBearbeiten);
  pmnuGrids->addAction(QStringLiteral("Notenkürzel bearbeiten"), this, &TfrmTBSelectZeugnis::NotenkuerzelBearbeiten);
  pmnuGrids->addAction(QStringLiteral("Textbausteinliste drucken"), this, &TfrmTBSelectZeugnis::TBListeDrucken);
  pmnuGrids->addAction(QStringLiteral("Liste \"Zuletzt verwendet\" löschen"), this,
                       &TfrmTBSelectZeugnis::LetzteBausteineLoeschen);
  // One context menu serves all four lists; each click point is mapped through that list's
  // viewport.
  for (QAbstractScrollArea* g : std::initializer_list<QAbstractScrollArea*>{sgTB, sgLetzteBausteine, sgNotizen,
                                                                            sgNotenfelder})
    connect(g, &QWidget::customContextMenuRequested, this,
            [this, g](const QPoint& p) { pmnuGrids->popup(g->viewport()->mapToGlobal(p)); });

  connect(sgTB, &QTableWidget::cellDoubleClicked, this, [this](int row) {
    // A double click ticks the row, so Uebernehmen takes it together with rows ticked before.
    if (sgTB->item(row, 0)) sgTB->item(row, 0)->setCheckState(Qt::Checked);
    Uebernehmen();
  });
  for (QTableWidget* g : {sgNotizen, sgNotenfelder})
    connect(g, &QTableWidget::cellDoubleClicked, this, [this] { Uebernehmen(); });
  connect(sgLetzteBausteine, &QListWidget::itemDoubleClicked, this, [this] { Uebernehmen(); });
  for (QWidget* g : std::initializer_list<QWidget*>{sgTB, sgLetzteBausteine, sgNotizen, sgNotenfelder}) g->installEventFilter(this);
  connect(btOK, &QPushButton::clicked, this, [this] { Uebernehmen(); });
  // Close only hides, so filters and contents survive, and hideEvent saves the bounds.
  connect(btCancel, &QPushButton::clicked, this, &QWidget::hide);
  connect(btAusrichten, &QPushButton::clicked, this, &TfrmTBSelectZeugnis::Ausrichten);
  connect(btTBEdit, &QPushButton::clicked, this, &TfrmTBSelectZeugnis::TBSammlungBearbeiten);
  connect(btHelp, &QPushButton::clicked, this, &TfrmTBSelectZeugnis::Hilfe);
  connect(btSchuelername, &QPushButton::clicked, this, [this] {
    AnredenFill();
    pmnuAnreden->popup(btSchuelername->mapToGlobal(QPoint(0, btSchuelername->height())));
  });
  connect(cbBereich, &QComboBox::activated, this, &TfrmTBSelectZeugnis::Filter);
  connect(cbTBWertung, &QComboBox::activated, this, &TfrmTBSelectZeugnis::Filter);
  connect(cbSammlung, &QComboBox::activated, this, [this] {
    bool ok = false;
    const int n = cbSammlung->currentText().toInt(&ok);
    // A non-numeric entry falls back to collection 1; the areas are reloaded before the table is
    // rebuilt.
    klTextbausteine->ASammlungID = ok ? n : 1;
    klTextbausteine->SetFachbereiche();
    TBTableFill();
  });
  connect(eKategorie, &QComboBox::activated, this, [this](int AIndex) {
    // Index 0, "<Alle>", clears the category.
    klDokumente->AKategorie = AIndex <= 0 ? QString() : eKategorie->itemText(AIndex);
    TBTableNotizenFill();
  });
  connect(pgc, &QTabWidget::currentChanged, this, &TfrmTBSelectZeugnis::UpdateDaten);

  if (Grenzen().isValid()) {
    setGeometry(Grenzen());
  } else if (const QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    // The first opening is 520 wide, at least 400 high (the screen height minus 100), 5 pixels
    // from the screen's right edge.
    resize(520, qMax(400, r.height() - 100));
    move(r.right() - width() - 5, r.top());
  }

  // The collection list is loaded once here; TBTableFill only moves the selection.
  cbSammlung->addItems(klTextbausteine->SammlungenAuswahl());
  klTextbausteine->SetFachbereiche();
  TBTableFill();
  LetzteBausteineFill();
  TBTableNotenfelderFill();
}

TfrmTBSelectZeugnis::~TfrmTBSelectZeugnis() {
  // When hidden, hideEvent has already saved the bounds.
  if (isVisible()) Grenzen() = geometry();
}

void TfrmTBSelectZeugnis::hideEvent(QHideEvent* event) {
  Grenzen() = geometry();
  QDialog::hideEvent(event);
}

bool TfrmTBSelectZeugnis::event(QEvent* event) {
  // Coming back from the editor refreshes the recent list and notes, which may have changed
  // meanwhile.
  if (event->type() == QEvent::WindowActivate) UpdateDaten();
  return QDialog::event(event);
}

void TfrmTBSelectZeugnis::Zeigen(QWidget* AEditor, QWidget* AMainForm_) {
  AWPT = AEditor;
  AMainForm = AMainForm_;
  // The tab is set before the refill, so btOK's state is computed for the collection tab.
  pgc->setCurrentIndex(tbsBausteinsammlung);
  TBTableFill();
  UpdateDaten();
  if (!isVisible()) ui::prompter().showModeless(*this);
  // The keyboard in the list, where a module is chosen with the arrows and Return.
  activateWindow();
  // Column 1, so Return chooses a row at once.
  if (sgTB->rowCount() > 0 && !sgTB->currentIndex().isValid()) sgTB->setCurrentCell(0, 1);
  sgTB->setFocus(Qt::OtherFocusReason);
}

// The tab only becomes invisible; its index stays, so the tab indexes Uebernehmen relies on keep
// their meaning.
void TfrmTBSelectZeugnis::NotenfelderAusblenden() { pgc->setTabVisible(tbsNoten, false); }

void TfrmTBSelectZeugnis::Filter() {
  klTextbausteine->ABereich = cbBereich->currentText() == kAlle ? QString() : cbBereich->currentText();
  klTextbausteine->AWertung = cbTBWertung->currentIndex();
  TBTableFill();
}

void TfrmTBSelectZeugnis::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() >= Qt::Key_0 && event->key() <= Qt::Key_9) {
    // Key 0 selects index 0, "<alle>"; keys 1 to 9 select that rating.
    cbTBWertung->setCurrentIndex(event->key() - Qt::Key_0);
    Filter();
    return;
  }
  QDialog::keyReleaseEvent(event);
}

void TfrmTBSelectZeugnis::TBTableFill() {
  TKLTextbausteine& tb = *klTextbausteine;
  cbSammlung->setCurrentIndex(tb.AuswahlSammlung());
  cbBereich->clear();
  cbBereich->addItem(kAlle);
  cbBereich->addItems(tb.Bereiche);
  // An area the collection does not have shows every module instead of an empty list.
  const QString bereich = tb.AuswahlBereich();
  cbBereich->setCurrentIndex(bereich.isEmpty() ? 0 : cbBereich->findText(bereich));
  lbBereich->setStyleSheet(bereich.isEmpty() ? QStringLiteral("color: black") : QStringLiteral("color: red"));
  cbTBWertung->setCurrentIndex(qBound(0, tb.AWertung, 9));
  // The clamped rating is written back, so the store holds what the box shows.
  tb.AWertung = cbTBWertung->currentIndex();
  sgTB->setRowCount(0);
  for (const TKLTextbaustein& b : tb.Liste(false)) {
    const int r = sgTB->rowCount();
    sgTB->insertRow(r);
    auto* m = new QTableWidgetItem;
    m->setFlags(m->flags() | Qt::ItemIsUserCheckable);
    m->setCheckState(Qt::Unchecked);
    m->setData(Qt::UserRole, b.ID);
    // The raw text is kept under kText, so the recent list and the insert get the module's text
    // rather than its list caption.
    m->setData(kText, b.Text);
    sgTB->setItem(r, 0, m);
    sgTB->setItem(r, 1, new QTableWidgetItem(b.Code));
    sgTB->setItem(r, 2, new QTableWidgetItem(TKLTextbausteine::ListenText(b, QStringLiteral("[Textblock]  "))));
    sgTB->setItem(r, 3, new QTableWidgetItem(TKLTextbausteine::BereichWertungText(b)));
  }
  sgTB->resizeRowsToContents();
  // OK needs rows only on the collection tab.
  btOK->setEnabled(sgTB->rowCount() > 0 || pgc->currentIndex() != tbsBausteinsammlung);
}

void TfrmTBSelectZeugnis::LetzteBausteineFill() {
  sgLetzteBausteine->clear();
  for (const QString& t : klTextbausteine->ListeLetzteBausteine) {
    // Formatted texts appear as "[Textblock]"; kText still carries them in full.
    auto* item = new QListWidgetItem(IsRTFText(t) || IstDokument(t) ? QStringLiteral("[Textblock]") : t);
    item->setData(kText, t);
    sgLetzteBausteine->addItem(item);
  }
}

void TfrmTBSelectZeugnis::TBTableNotizenFill() {
  sgNotizen->setRowCount(0);
  sgNotizen->setHorizontalHeaderLabels(
      {QStringLiteral("Notizen zu ") + klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name});
  QStringList kategorien;
  klDokumente->DatenfeldToStrings(QStringLiteral("Kategorie"), kategorien, kAlleKategorien);
  // If no category comes back, "<Alle>" is the only entry.
  if (kategorien.isEmpty()) kategorien << kAlleKategorien;
  eKategorie->clear();
  eKategorie->addItems(kategorien);
  const int k = klDokumente->AKategorie.isEmpty() ? 0 : eKategorie->findText(klDokumente->AKategorie);
  // A stored category that is missing gives -1 from findText, which becomes 0, meaning all
  // categories.
  eKategorie->setCurrentIndex(qMax(0, k));
  const QString kategorie = eKategorie->currentIndex() > 0 ? eKategorie->currentText() : QString();
  // Without a student the categories and header are set but no notes are read.
  if (klSchueler->ID <= 0) return;
  db::Query& qy = klTextbausteine->QY;
  // QY is shared with the store, so it is closed before it is reused and closed again afterwards.
  qy.close();
  qy.setSql(QStringLiteral("SELECT DatumE, Bezeichnung, Bemerkung FROM dokumente\r\nWHERE PID=:PID\r\nAND Typ=:DocTyp") +
            (kategorie.isEmpty() ? QString() : QStringLiteral("\r\nAND Kategorie=:Kategorie")) +
            QStringLiteral("\r\nORDER BY DatumE DESC"));
  qy.setParam(QStringLiteral("PID"), klSchueler->ID);
  qy.setParam(QStringLiteral("DocTyp"), QStringLiteral("NOTIZ"));
  if (!kategorie.isEmpty()) qy.setParam(QStringLiteral("Kategorie"), kategorie);
  if (qy.open())
    for (; !qy.eof(); qy.next()) {
      const int r = sgNotizen->rowCount();
      sgNotizen->insertRow(r);
      sgNotizen->setItem(r, 0, new QTableWidgetItem(qy.asString(QStringLiteral("Bemerkung"))));
    }
  qy.close();
  sgNotizen->resizeRowsToContents();
}

void TfrmTBSelectZeugnis::TBTableNotenfelderFill() {
  QStringList codes, texts;
  klOptions->AuswahldatenRead(QStringLiteral("NKZ"), codes, texts);
  sgNotenfelder->setRowCount(0);
  for (int i = 0; i < codes.size(); ++i) {
    // Codes and texts are parallel lists; empty codes are skipped, and a missing text gives an
    // empty cell.
    if (codes[i].isEmpty()) continue;
    const int r = sgNotenfelder->rowCount();
    sgNotenfelder->insertRow(r);
    sgNotenfelder->setItem(r, 0, new QTableWidgetItem(codes[i]));
    sgNotenfelder->setItem(r, 1, new QTableWidgetItem(i < texts.size() ? texts[i] : QString()));
  }
}

void TfrmTBSelectZeugnis::UpdateDaten() {
  LetzteBausteineFill();
  if (pgc->currentIndex() == tbsNotizen) TBTableNotizenFill();
  btOK->setEnabled(sgTB->rowCount() > 0 || pgc->currentIndex() != tbsBausteinsammlung);
}

bool TfrmTBSelectZeugnis::Uebernehmen() {
  TKLTextbausteine& tb = *klTextbausteine;
  QString text;
  // Cleared before the text is built and copied afterwards, so the warning names only the gaps of
  // this insert.
  tb.Luecken.clear();
  switch (pgc->currentIndex()) {
    case tbsBausteinsammlung: {
      QList<int> ids;
      for (int r = 0; r < sgTB->rowCount(); ++r)
        if (sgTB->item(r, 0)->checkState() == Qt::Checked) {
          ids << sgTB->item(r, 0)->data(Qt::UserRole).toInt();
          // The module's own text goes to the recent list, never the caption of the list.
          tb.ListeLetzteBausteineAdd(sgTB->item(r, 0)->data(kText).toString());
        }
      // With nothing ticked, the current row is taken; otherwise the ticked texts are joined by
      // GetTBTextJoinedIDs and trimmed once as a whole.
      if (ids.isEmpty() && sgTB->currentRow() >= 0) {
        const QString raw = sgTB->item(sgTB->currentRow(), 0)->data(kText).toString();
        tb.ListeLetzteBausteineAdd(raw);
        text = Trim(raw);
      } else {
        text = Trim(tb.GetTBTextJoinedIDs(ids));
      }
      LetzteBausteineFill();
      break;
    }
    case tbsLetzteBausteine:
      if (sgLetzteBausteine->currentItem())
        text = Trim(sgLetzteBausteine->currentItem()->data(kText).toString());
      break;
    case tbsNotizen:
      // Notes go in trimmed but without Trim; for grade fields the code column is inserted, not
      // the text.
      if (sgNotizen->currentRow() >= 0) text = sgNotizen->item(sgNotizen->currentRow(), 0)->text().trimmed();
      break;
    case tbsNoten:
      if (sgNotenfelder->currentRow() >= 0) text = sgNotenfelder->item(sgNotenfelder->currentRow(), 0)->text().trimmed();
      break;
    default:
      break;
  }
  // Nothing to insert: ticks and window stay as they are.
  if (text.isEmpty()) return false;
  const QStringList luecken = tb.Luecken;
  Insert(text);
  // "… verlässt unsere Schule am ." is not to go unnoticed into a report card.
  if (!luecken.isEmpty())
    ui::showWarning(QStringLiteral("Für %1 %2 ist kein %3 eingetragen: Im eingefügten Text steht an dieser Stelle nichts.\n\n"
                                   "Bitte tragen Sie es im Datenblatt ein oder ergänzen Sie den Text.")
                        .arg(klSchueler->Vorname, klSchueler->Name, luecken.join(QStringLiteral(", "))));
  PlaySoundRes(QStringLiteral("signal"));
  // Ticks are cleared only after a successful take-over.
  for (int r = 0; r < sgTB->rowCount(); ++r) sgTB->item(r, 0)->setCheckState(Qt::Unchecked);
  if (!btCloseAfterInsert->isChecked()) hide();
  return true;
}

void TfrmTBSelectZeugnis::Insert(const QString& AText) {
  bool formatiert = false;
  // If TBInsertInto refuses, no focus change and no signal follow.
  if (!TBInsertInto(AWPT, AText, &formatiert)) return;
  if (AMainForm) AMainForm->activateWindow();
  AWPT->setFocus();
  // Tells listeners whether the insert was formatted.
  emit inserted(formatiert);
}

void TfrmTBSelectZeugnis::AnredenFill() {
  pmnuAnreden->clear();
  // Two placeholders, the surname and the full name; the menu shows them after TrimTBString, and
  // the shown text is inserted with a trailing space.
  const QStringList vorne{QStringLiteral("<Schülervorname>"), QStringLiteral("<Schülervornames>"), klSchueler->Name,
                          klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name};
  const auto eintrag = [this](const QString& AForm) {
    QAction* a = pmnuAnreden->addAction(klTextbausteine->TrimTBString(AForm));
    connect(a, &QAction::triggered, this, [this, a] { Insert(a->text().trimmed() + QLatin1Char(' ')); });
  };
  for (const QString& f : vorne) eintrag(f);
  pmnuAnreden->addSeparator();
  for (const QString& f : ZeugnisAnredeFormen()) eintrag(f);
}

void TfrmTBSelectZeugnis::TBSammlungBearbeiten() {
  // Admin password first; the picker hides while the collection is edited and is refilled
  // afterwards, since the collection may have changed.
  if (!klProg->CheckPWAdmin()) return;
  hide();
  klTextbausteine->ShowTBTable(frmMainWidget);
  ui::prompter().showModeless(*this);
  TBTableFill();
  LetzteBausteineFill();
}

void TfrmTBSelectZeugnis::NotenkuerzelBearbeiten() {
  if (!klProg->CheckPWAdmin()) return;
  hide();
  klOptions->DLGAuswahldatenEdit(QStringLiteral("NKZ"), QStringLiteral("Notenkürzel"));
  ui::prompter().showModeless(*this);
  TBTableNotenfelderFill();
}

void TfrmTBSelectZeugnis::TBListeDrucken() {
  hide();
  klTextbausteine->PrintTBListe(this);
  ui::prompter().showModeless(*this);
}

void TfrmTBSelectZeugnis::LetzteBausteineLoeschen() {
  klTextbausteine->ListeLetzteBausteine.clear();
  LetzteBausteineFill();
}

void TfrmTBSelectZeugnis::Ausrichten() {
  const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s) return;
  const QRect r = s->availableGeometry();
  const int hoehe = r.height() - 80;
  // Picker at minimum width on the right, main window filling the rest: on 1920×1040 with a
  // minimum of 480, the picker sits at x = 1919 − 480 + 1 = 1440, the main window is 1440 wide,
  // and both are 960 high.
  setGeometry(r.right() - minimumWidth() + 1, r.top(), minimumWidth(), hoehe);
  if (AMainForm) AMainForm->setGeometry(r.left(), r.top(), qMax(0, x() - r.left()), hoehe);
  // Side by side the picker stays open after inserts.
  btCloseAfterInsert->setChecked(true);
}

void TfrmTBSelectZeugnis::Hilfe() {
  ui::TaskDialog d;
  d.title = klProg->PName;
  d.instruction = QStringLiteral("Textbausteine aus Liste auswählen");
  d.content = QStringLiteral(
      "<b>Einzelbaustein einfügen:</b><br>Auswahl durch Doppelklick auf den gewünschten Textbaustein<br><BR>"
      "<b>Mehrere Bausteine gleichzeitig einfügen:</b><br>Gewünschte Textbausteine in der Spalte <B>M</B> ankreuzen "
      "und auf den Schalter <i>Übernehmen</i> klicken<br><br><br>Über die Auswahlfelder <i>Fachbereich</i> und "
      "<i>Wertungsstufe</i> lässt sich die Liste auf bestimmte Bausteingruppen einschränken.<br><br>Nach Eindrücken "
      "des roten Nadelsymbols bleibt die Liste nach Auswahl eines Bausteins geöffnet.<BR><BR>Das Fenster lässt sich "
      "mit der Maus vergrößern und verschieben. Bei breiten Bildschirmen, können Sie Textfenster und "
      "Textbausteinliste nebeneinander anordnen.<BR><BR>Textbausteine lassen sich auch durch Eingabe des "
      "Kürzels+Taste # direkt über die Tastatur in den Text einfügen (s. Anleitung)");
  ui::taskDialog(d);
}

bool TBInsertInto(QWidget* ATarget, const QString& AText, bool* AFormatiert) {
  // Only a QTextEdit or a wp::PageView is accepted; empty text, a null target or any other widget
  // gives false.
  if (AText.isEmpty() || !ATarget) return false;
  bool formatiert = false;
  if (auto* editor = qobject_cast<QTextEdit*>(ATarget)) {
    if (editor->isReadOnly()) return false;
    formatiert = TBInsertText(*editor, AText);
    editor->document()->setModified(true);
  } else if (auto* view = qobject_cast<wp::PageView*>(ATarget)) {
    wp::Document* doc = view->wpDocument();
    // Read-only or form-mode page views refuse the insert; a null cursor is replaced by one on
    // doc->body().
    if (!doc || view->readOnly() || view->formMode()) return false;
    QTextCursor c = view->textCursor();
    if (c.isNull()) c = QTextCursor(doc->body());
    formatiert = TBInsertText(c, AText);
    view->setTextCursor(c);
    doc->setModified(true);
    // The cursor is written back and the document is marked modified and reformatted after the
    // insert.
    doc->reformat();
  } else {
    return false;
  }
  if (AFormatiert) *AFormatiert = formatiert;
  return true;
}

// Returns true for formatted inserts. A native text that fails to load falls through to the RTF
// check and then to plain text.
bool TBInsertText(QTextCursor& ACursor, const QString& AText) {
  // One undo step of its own: Ctrl+Z takes back the module, not the sentence typed before it as well.
  ACursor.beginEditBlock();
  // The guard closes the edit block on every return path.
  const auto ende = qScopeGuard([&ACursor] { ACursor.endEditBlock(); });
  if (wp::detectFormat(AText.toUtf8()) == wp::FileFormat::Native) {
    wp::Document doc;
    if (wp::loadNative(doc, AText.toUtf8())) {
      QTextCursor alles(doc.body());
      alles.select(QTextCursor::Document);
      ACursor.insertFragment(alles.selection());
      return true;
    }
  }
  if (IsRTFText(AText)) {
    QTextDocument doc;
    RtfToDocument(AText, doc);
    ACursor.insertFragment(QTextDocumentFragment(&doc));
    return true;
  }
  ACursor.insertText(AText);
  return false;
}

bool TBInsertText(QTextEdit& AEditor, const QString& AText) {
  QTextCursor c = AEditor.textCursor();
  const bool formatiert = TBInsertText(c, AText);
  // Writing the cursor back puts the editor's caret after the inserted text.
  AEditor.setTextCursor(c);
  return formatiert;
}

bool TfrmTBSelectZeugnis::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The rows ticked by Space, else the row of the caret, as "Übernehmen" takes them.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & ~Qt::KeypadModifier) &&
        (watched == sgTB || watched == sgLetzteBausteine || watched == sgNotizen || watched == sgNotenfelder)) {
      Uebernehmen();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
