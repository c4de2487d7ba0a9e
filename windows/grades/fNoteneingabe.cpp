#include "windows/grades/fNoteneingabe.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QSlider>
#include <QTextBlock>
#include <QTimer>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>
#include <tuple>
#include <utility>
#include <optional>

#include "core/Data.h"
#include "core/KLDBFehler.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLSchuelerSperre.h"
#include "core/KLSound.h"
#include "core/KLGeschlechtFarbe.h"
#include "core/KLSystem.h"
#include "grades/KLNotenpruefung.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/LostFileToHandler.h"
#include "platform/image/PictureReader.h"
#include "texts/KLZeugnistext.h"
#include "windows/grades/fDLGFaecher.h"
#include "grades/fNotensammlungEintragAlleDaten.h"
#include "windows/grades/fNotensammlungEintragAlleText.h"
#include "texts/fTBSelectZeugnis.h"
#include "grades/fVornoteText.h"
#include "texts/fWPSymbolDlg.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "platform/ui/EditGrid.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/KeyRules.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "texts/KLFormular.h"
#include "texts/KLFormularPrint.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"

namespace {

const QString kFachAuswaehlen = QStringLiteral("<Fach auswählen>");
const QString kFaecherBearbeiten = QStringLiteral("<Fächerliste bearbeiten>");
constexpr int kRowModified = Qt::UserRole + 1;
constexpr int kLockMarker = 99;
constexpr int kAngenommen = Qt::UserRole + 2;  // the cell's last value that passed its check

// Enter and Tab go down the column; a typed key opens the cell editor at once.
class NotenGrid : public QTableWidget {
 public:
  using QTableWidget::QTableWidget;
  // Asked before a key reaches the current cell; true uses the key up.
  std::function<bool(const QKeyEvent*)> KeyHook;
  // Given the pasted text; true when it was a block of several cells and was taken.
  std::function<bool(const QString&)> BlockHook;
  // Set when the value just typed was refused: Enter then stays in the row to be typed again.
  bool Zurueckhalten = false;
  // True while an editor hands its value to the cell.
  bool Uebergabe = false;
  // Called (after the key's handling) when Enter is pressed in the last row: no row below takes the
  // next grade, so the user is told instead of typing over the one just taken.
  std::function<void()> EndeHook;

 protected:
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
    // The refusal's window took the focus and so closed the editor already.
    if (indexWidget(currentIndex()) != editor) return;
    QTableWidget::closeEditor(editor, hint);
    const bool zurueck = std::exchange(Zurueckhalten, false);
    // Enter (also on the keypad) in the cell editor: the grade is taken and the next pupil's row
    // comes, as in a spreadsheet, so "2 Enter 3 Enter" fills two rows instead of overwriting one.
    if (hint == QAbstractItemDelegate::SubmitModelCache && !zurueck) Weiter();
  }
  void commitData(QWidget* editor) override {
    const bool vorher = std::exchange(Uebergabe, true);
    QTableWidget::commitData(editor);
    Uebergabe = vorher;
  }
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    if (action == MoveNext) action = MoveDown;
    if (action == MovePrevious) action = MoveUp;
    return QTableWidget::moveCursor(action, modifiers);
  }
  void keyPressEvent(QKeyEvent* event) override {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && state() != EditingState) {
      Weiter();
      return;
    }
    if (event->matches(QKeySequence::Paste) && BlockHook && BlockHook(QApplication::clipboard()->text())) return;
    if (state() != EditingState && KeyHook && KeyHook(event)) return;
    QTableWidget::keyPressEvent(event);
  }

 private:
  void Weiter() {
    if (currentRow() + 1 < rowCount())
      setCurrentCell(currentRow() + 1, currentColumn());
    else if (currentRow() >= 0 && EndeHook)
      EndeHook();
  }

 public:
  // Closes the open cell editor without taking its text (a pasted block replaces it).
  void EditorVerwerfen() {
    if (QWidget* editor = indexWidget(currentIndex())) closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
  }
};

// Text with a line break or a tab is several cells of a spreadsheet, not one value.
bool IstBlock(const QString& AText) {
  return AText.contains(QLatin1Char('\n')) || AText.contains(QLatin1Char('\r')) || AText.contains(QLatin1Char('\t'));
}

// A cell editor whose first click selects its text instead of placing the cursor: the grid opens the
// editor as soon as a cell becomes current, and a click into it followed by "2" must replace the "3"
// it shows, not make "32" of it.
class ZellEditor : public QLineEdit {
 public:
  using QLineEdit::QLineEdit;
  // Takes a pasted block of several cells instead of the editor (NotenGrid::BlockHook).
  std::function<bool(const QString&)> BlockHook;

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    if (AEvent->matches(QKeySequence::Paste) && Block()) return;
    QLineEdit::keyPressEvent(AEvent);
  }
  void contextMenuEvent(QContextMenuEvent* AEvent) override {
    QMenu* menu = createStandardContextMenu();
    // The menu's "Einfügen" takes a block the way Ctrl+V does.
    for (QAction* a : menu->actions())
      if (a->objectName() == QLatin1String("edit-paste")) {
        disconnect(a, nullptr, this, nullptr);
        connect(a, &QAction::triggered, this, [this] {
          if (!Block()) paste();
        });
      }
    menu->exec(AEvent->globalPos());
    delete menu;
  }
  void mousePressEvent(QMouseEvent* AEvent) override {
    if (FErsterKlick) {
      FErsterKlick = false;
      setFocus(Qt::MouseFocusReason);
      selectAll();
      return;
    }
    QLineEdit::mousePressEvent(AEvent);
  }

 private:
  bool Block() { return BlockHook && BlockHook(QApplication::clipboard()->text()); }

  bool FErsterKlick = true;
};

// Enter in a cell editor takes the value and goes on to the next row at once, before the next key is
// looked at. Qt's own delegate does that through a queued call: keys typed meanwhile (all that waited
// while a row change read from a slow share) reached the old editor, "1 Enter 2 Enter" became "12" or
// vanished with it.
class SofortDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  bool eventFilter(QObject* AObject, QEvent* AEvent) override {
    auto* editor = qobject_cast<QWidget*>(AObject);
    if (!editor || AEvent->type() != QEvent::KeyPress) return QStyledItemDelegate::eventFilter(AObject, AEvent);
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return QStyledItemDelegate::eventFilter(AObject, AEvent);
    // The editor first has the key as it would have had it (a drop-down takes its entry), then the
    // value goes into the cell and the editor closes, all before this key's handling ends.
    const QPointer<QWidget> bleibt(editor);
    static_cast<QObject*>(editor)->event(AEvent);
    if (bleibt) emit commitData(editor);
    if (bleibt) emit closeEditor(editor, QAbstractItemDelegate::SubmitModelCache);
    // Used up: the editor let it pass on, and the grid would go one row further.
    AEvent->accept();
    return true;
  }
};

class ZellDelegate : public SofortDelegate {
 public:
  ZellDelegate(std::function<bool(const QString&)> ABlockHook, QObject* AParent)
      : SofortDelegate(AParent), FBlockHook(std::move(ABlockHook)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* editor = new ZellEditor(parent);
    editor->setFrame(false);
    editor->BlockHook = FBlockHook;
    return editor;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* e = static_cast<QLineEdit*>(editor);
    e->setText(index.data().toString());
    e->selectAll();
  }

 private:
  std::function<bool(const QString&)> FBlockHook;
};

// Ctrl+V of a block in the entry of a drop-down cell goes to the grid, as in the grade cells.
class BlockFilter : public QObject {
 public:
  BlockFilter(std::function<bool(const QString&)> AHook, QObject* AParent) : QObject(AParent), FHook(std::move(AHook)) {}

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    if (AEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(AEvent)->matches(QKeySequence::Paste) && FHook &&
        FHook(QApplication::clipboard()->text()))
      return true;
    return QObject::eventFilter(AWatched, AEvent);
  }

 private:
  std::function<bool(const QString&)> FHook;
};

// A drop-down that also takes free text, filled when it opens.
class ListDelegate : public SofortDelegate {
 public:
  ListDelegate(std::function<QStringList()> items, std::function<bool(const QString&)> ABlockHook, QObject* parent)
      : SofortDelegate(parent), FItems(std::move(items)), FBlockHook(std::move(ABlockHook)) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    auto* box = new QComboBox(parent);
    box->setEditable(true);
    box->addItems(FItems());
    // The box passes its keys on to its entry: both are watched.
    auto* filter = new BlockFilter(FBlockHook, box);
    box->installEventFilter(filter);
    if (box->lineEdit()) box->lineEdit()->installEventFilter(filter);
    return box;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* box = static_cast<QComboBox*>(editor);
    box->setEditText(index.data().toString());
    if (box->lineEdit()) box->lineEdit()->selectAll();
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText());
  }

 private:
  std::function<QStringList()> FItems;
  std::function<bool(const QString&)> FBlockHook;
};

// A list of the window that chooses what is shown (subject, pupil). Keys typed into it while it is
// closed only search it (letters typed in a row are one search) or step through it; what it shows is
// taken with Return, or when the focus leaves it (Tab, a click elsewhere). Taken at once, the first
// letter would move the focus to the grid or the text and the rest of the word would land there.
// A choice from its open list, by click or Return, is taken at once.
class SuchListe : public QComboBox {
 public:
  using QComboBox::QComboBox;
  // Takes the entry shown; AReturn when Return took it.
  std::function<void(bool AReturn)> Nehmen;
  // True while a key typed into the closed list changes its entry.
  bool Sucht() const { return FSucht; }

 protected:
  void keyPressEvent(QKeyEvent* AEvent) override {
    if ((AEvent->key() == Qt::Key_Return || AEvent->key() == Qt::Key_Enter) &&
        (AEvent->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      if (Nehmen) Nehmen(true);
      return;
    }
    const bool vorher = std::exchange(FSucht, true);
    if (!Gesucht(AEvent)) QComboBox::keyPressEvent(AEvent);
    FSucht = vorher;
  }
  void focusOutEvent(QFocusEvent* AEvent) override {
    QComboBox::focusOutEvent(AEvent);
    // Its own open list, a message or another window taking the keys leave the choice open.
    const Qt::FocusReason grund = AEvent->reason();
    if (grund != Qt::PopupFocusReason && grund != Qt::ActiveWindowFocusReason && Nehmen) Nehmen(false);
  }

 private:
  // Letters typed in a row are one search. A code typed whole is that entry ("SU" is "SU = Sachunterricht",
  // not "SUZeitGeschichte = …" after it in the list); else the next entry that starts with them.
  bool Gesucht(const QKeyEvent* AEvent) {
    const QString text = AEvent->text();
    if (text.isEmpty() || !text.at(0).isPrint() ||
        (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
      return false;
    if (text == QStringLiteral(" ") && FSuche.isEmpty()) return false;  // Space opens the list
    if (!FSeit.isValid() || FSeit.hasExpired(QApplication::keyboardInputInterval())) FSuche.clear();
    FSeit.start();
    FSuche += text;
    int ziel = -1;
    for (int i = 0; i < count() && ziel < 0; ++i) {
      const QString eintrag = itemText(i);
      const qsizetype ende = eintrag.indexOf(QStringLiteral(" = "));
      if (ende > 0 && QStringView(eintrag).left(ende).compare(FSuche, Qt::CaseInsensitive) == 0) ziel = i;
    }
    // A new search starts after the entry shown, so one letter typed again steps on.
    const int ab = FSuche.size() == 1 ? currentIndex() + 1 : qMax(0, currentIndex());
    for (int n = 0; n < count() && ziel < 0; ++n) {
      const int i = (ab + n) % count();
      if (itemText(i).startsWith(FSuche, Qt::CaseInsensitive)) ziel = i;
    }
    if (ziel >= 0 && ziel != currentIndex()) setCurrentIndex(ziel);
    return true;
  }

  bool FSucht = false;
  QString FSuche;
  QElapsedTimer FSeit;
};

bool IsChoiceSubject(const QString& AFachKZ, const QString& AGruppe) {
  static const QStringList keys{"HS", "RE", "AG", "FU"};
  static const QStringList groups{"FS", "WF", "WPF", "LF"};
  return keys.contains(AFachKZ) || groups.contains(AGruppe);
}

QAction* Aktion(QMenu* AMenu, const QString& AName, const QString& ACaption) {
  QAction* a = AMenu->addAction(ACaption);
  a->setObjectName(AName);
  return a;
}

QPushButton* ToolButton(QWidget* parent, const QString& AName, const QString& ACaption, const QString& AHint) {
  auto* b = new QPushButton(ACaption, parent);
  b->setObjectName(AName);
  b->setToolTip(AHint);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

}  // namespace

TfrmNoteneingabe::TfrmNoteneingabe(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNoteneingabe"));
  setMinimumSize(960, 640);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  auto* layout = new QVBoxLayout(this);

  // Title band.
  auto* band = new QHBoxLayout;
  auto* lbTitel = new QLabel(QStringLiteral("Noteneingabe"), this);
  lbTitel->setObjectName(QStringLiteral("lbTitel"));
  QFont f = lbTitel->font();
  f.setPointSize(16);
  f.setBold(true);
  lbTitel->setFont(f);
  lbHalbjahr = new QLabel(this);
  lbHalbjahr->setObjectName(QStringLiteral("lbHalbjahr"));
  lbHalbjahr->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  band->addWidget(lbTitel);
  band->addStretch();
  band->addWidget(lbHalbjahr);
  band->addSpacing(10);
  layout->addLayout(band);

  // Subject choice.
  auto* fach = new QHBoxLayout;
  btFachPrev = ToolButton(this, QStringLiteral("btFachPrev"), QStringLiteral("<"), QStringLiteral("Vorheriges Fach"));
  auto* faecher = new SuchListe(this);
  faecher->Nehmen = [this](bool AReturn) { FachNehmen(AReturn); };
  cbFachauswahl = faecher;
  cbFachauswahl->setObjectName(QStringLiteral("cbFachauswahl"));
  cbFachauswahl->setMinimumWidth(320);
  btFachNext = ToolButton(this, QStringLiteral("btFachNext"), QStringLiteral(">"), QStringLiteral("Nächstes Fach"));
  btEinstellungen = ToolButton(this, QStringLiteral("btEinstellungen"), QStringLiteral("&Fächer..."),
                               QStringLiteral("Einstellungen - Fächerliste anpassen"));
  btClose = new QPushButton(QStringLiteral(" &Schließen"), this);
  btClose->setObjectName(QStringLiteral("btClose"));
  ui::keepPlacesWhenHidden({btFachPrev, btFachNext});
  fach->addWidget(btFachPrev);
  fach->addWidget(cbFachauswahl);
  fach->addWidget(btFachNext);
  fach->addWidget(btEinstellungen);
  fach->addStretch();
  auto* btPrint = new QPushButton(QStringLiteral("&Drucken"), this);
  btPrint->setObjectName(QStringLiteral("btPrint"));
  btPrint->setToolTip(QStringLiteral("Listen drucken"));
  btPrintNotenblatt = new QPushButton(QStringLiteral("&Notenblatt"), this);
  btPrintNotenblatt->setObjectName(QStringLiteral("btPrintNotenblatt"));
  btPrintNotenblatt->setToolTip(QStringLiteral("Zensurenblatt anzeigen/drucken"));
  btPrintZeugnis = new QPushButton(QStringLiteral(" &Zeugnis"), this);
  btPrintZeugnis->setObjectName(QStringLiteral("btPrintZeugnis"));
  btPrintZeugnis->setToolTip(QStringLiteral("Zeugnisformular anzeigen/drucken"));
  fach->addWidget(btPrint);
  fach->addWidget(btPrintNotenblatt);
  fach->addWidget(btPrintZeugnis);
  fach->addWidget(btClose);
  layout->addLayout(fach);
  ui::tabInOrder({btPrint, btPrintNotenblatt, btPrintZeugnis, btClose});

  pcNoten = new QStackedWidget(this);
  pcNoten->setObjectName(QStringLiteral("pcNoten"));
  pcNoten->addWidget(CreateStartPage());
  pcNoten->addWidget(CreateNotenPage());
  pcNoten->addWidget(CreateTextPage());
  btPrint->setMenu(pmnuPrint);
  layout->addWidget(pcNoten, 1);

  connect(cbFachauswahl, &QComboBox::activated, this, &TfrmNoteneingabe::FachauswahlChanged);
  connect(btFachPrev, &QPushButton::clicked, this, [this] { FachNavigieren(-1); });
  connect(btFachNext, &QPushButton::clicked, this, [this] { FachNavigieren(1); });
  connect(btEinstellungen, &QPushButton::clicked, this, &TfrmNoteneingabe::FaecherBearbeiten);
  connect(btClose, &QPushButton::clicked, this, [this] { done(ui::mrOk); });
  connect(btPrintNotenblatt, &QPushButton::clicked, this, [this] { Drucken(Druck::Notenblatt); });
  connect(btPrintZeugnis, &QPushButton::clicked, this, [this] { Drucken(Druck::Zeugnis); });
}

// ---- printing

void TfrmNoteneingabe::UpdatePrintMenu() {
  miPrintEinzelfach->setText(QStringLiteral("Notensammlung Einzelfach (") + FFachKZ + QLatin1Char(')'));
  miPrintEinzelfach->setEnabled(!FFachKZ.isEmpty());
  miPrintSchueler->setEnabled(FSchueler_ID >= 0);
  miPrintNotenblatt->setEnabled(FSchueler_ID >= 0);
}

void TfrmNoteneingabe::Drucken(Druck AListe) {
  HideTBSelect();
  if (!SaveChanges()) return;
  UpdatePrintMenu();
  // A single pupil's print without a pupil would print every pupil of the selection.
  if ((AListe == Druck::Notenblatt || AListe == Druck::Zeugnis) && FSchueler_ID < 0) {
    ui::showMessage(QStringLiteral("Bitte wählen Sie zuerst einen Schüler aus."));
    return;
  }
  switch (AListe) {
    case Druck::Einzelfach:
      if (FFachKZ.isEmpty()) return;
      PrintNotensammlungEinzelfach(FSJ, FHJ, QString(), FFachKZ,
                                   FFachArt == QLatin1String("Text") ? QStringLiteral("FR3_NotensammlungEinzelfachText")
                                                                     : QStringLiteral("FR3_NotensammlungEinzelfachNoten"));
      break;
    case Druck::Schueler:
      PrintNotensammlungSchueler(FSJ, FHJ, -1, QString(), QStringLiteral("FR3_NotensammlungSchueler"));
      break;
    case Druck::Notenblatt:
      PrintNotensammlungSchueler(FSJ, FHJ, FSchueler_ID, QString(), QStringLiteral("FR3_NotenblattSchueler"));
      break;
    case Druck::Zeugnis:
      PrintZeugnis(FSJ, FHJ, FSchueler_ID, klFormularsammlung->GetIDFromName(GetSchuelerZeugnisformular(FSchueler_ID)));
      break;
  }
}

TfrmNoteneingabe::~TfrmNoteneingabe() = default;

QWidget* TfrmNoteneingabe::CreateStartPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsStart"));
  auto* l = new QVBoxLayout(page);
  auto* hint = new QLabel(QStringLiteral("Bitte wählen Sie oben ein Fach aus."), page);
  hint->setAlignment(Qt::AlignCenter);
  l->addStretch();
  l->addWidget(hint);
  // Absence days and remarks are subjects of the list too: once a school starred its subjects, they
  // are offered only when starred as well, which a new office does not guess.
  auto* fehlzeiten = new QLabel(
      QStringLiteral("Fehltage und Bemerkungen stehen oben zur Auswahl, sobald die Einträge „FTG“, „FTGUE“ und "
                     "„Bemerkungen“ in der Fächerliste mit dem gelben Stern markiert sind."),
      page);
  fehlzeiten->setObjectName(QStringLiteral("lbFehlzeitenHinweis"));
  fehlzeiten->setAlignment(Qt::AlignCenter);
  fehlzeiten->setWordWrap(true);
  fehlzeiten->hide();
  l->addWidget(fehlzeiten);
  l->addStretch();
  return page;
}

QWidget* TfrmNoteneingabe::CreateNotenPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsNotenblock"));
  auto* row = new QHBoxLayout(page);

  // Grade and abbreviation buttons.
  auto* tools = new QVBoxLayout;
  for (int i = 1; i <= 6; ++i) {
    auto* b = ToolButton(page, QStringLiteral("btnN%1").arg(i), QString::number(i), QString());
    FNotenButtons << b;
    tools->addWidget(b);
  }
  static const QList<QPair<QString, QString>> kuerzel{
      {"NE", "NE =  nicht erteilt"}, {"TG", "TG = teilgenommen"}, {"NT", "NT = nicht teilgenommen"},
      {"ME", "ME = m.E.tg.  (mit Erfolg teilgenommen)"}, {"BF", "BF = befreit"}, {"SB", "SB = s. Bemerkung"},
      {"*)", "*)"}};
  for (int i = 0; i < kuerzel.size(); ++i) {
    auto* b = ToolButton(page, QStringLiteral("btNotenKZ%1").arg(i + 1), kuerzel[i].first, kuerzel[i].second);
    b->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(b, &QPushButton::customContextMenuRequested, this, &TfrmNoteneingabe::NotenKuerzelBearbeiten);
    FNotenButtons << b;
    tools->addWidget(b);
  }
  for (QPushButton* b : FNotenButtons) {
    const QString note = b->text();
    connect(b, &QPushButton::clicked, this, [this, note] { NoteButton(note); });
  }
  btFillSpalte = ToolButton(page, QStringLiteral("btFillSpalte"), QStringLiteral("&Alle"),
                            QStringLiteral("Bei allen Schüler den Eintrag der aktuellen Zelle einfügen."));
  btVNAlleNoten = ToolButton(page, QStringLiteral("btVNAlleNoten"), QStringLiteral("&VN"),
                             QStringLiteral("Vornoten (VN) aus dem Vorhalbjahr übernehmen"));
  tools->addWidget(btFillSpalte);
  tools->addWidget(btVNAlleNoten);
  tools->addStretch();
  row->addLayout(tools);
  connect(btFillSpalte, &QPushButton::clicked, this, &TfrmNoteneingabe::EintragAlle);
  connect(btVNAlleNoten, &QPushButton::clicked, this, &TfrmNoteneingabe::VornotenUebernehmen);

  // The grid.
  auto* grid = new NotenGrid(0, colAnzahl, page);
  // A locked row takes no typing: the key is not dropped silently, nor does it jump to another row.
  grid->KeyHook = [this](const QKeyEvent* e) {
    if (SchreibschutzGetippt(e)) return true;
    if (sgNoten->currentRow() >= 0 && Locked(sgNoten->currentRow()) && GesperrtGetippt(e)) return true;
    // Nor is a key typed into a cell that takes none (the name, the previous grade).
    const QTableWidgetItem* zelle = sgNoten->currentItem();
    if (!zelle || (zelle->flags() & Qt::ItemIsEditable) || !IstTippen(e)) return false;
    ui::prompter().beep();
    ui::showMessage(QStringLiteral("In dieser Spalte wird nichts eingegeben. Die Note gehört in die Spalte „%1“.")
                        .arg(sgNoten->horizontalHeaderItem(colNote)->text()));
    return true;
  };
  grid->EndeHook = [this] { ListenEnde(); };
  sgNoten = grid;
  sgNoten->setObjectName(QStringLiteral("sgNoten"));
  sgNoten->setHorizontalHeaderLabels({"ID", "SID", "Bild", "", "Gebdatum", "m/w", "Klasse", "Fachbezeichnung", "VN",
                                      "Note", "Kurs", "*", "W", "BM"});
  sgNoten->verticalHeader()->hide();
  sgNoten->verticalHeader()->setDefaultSectionSize(30);
  sgNoten->horizontalHeader()->setFixedHeight(25);
  sgNoten->horizontalHeader()->setSectionResizeMode(colName, QHeaderView::Stretch);
  sgNoten->setSelectionMode(QAbstractItemView::SingleSelection);
  sgNoten->setEditTriggers(QAbstractItemView::AllEditTriggers);
  ui::editCurrentCellOnClick(sgNoten);
  // Tab goes down the column like Enter; Ctrl+Tab leaves the grid.
  sgNoten->setProperty(ui::kTabInZellen, true);
  for (int c : {colID, colSID, colBild, colGebdatum, colMW, colKlasse, colW, colBM}) sgNoten->setColumnHidden(c, true);
  sgNoten->setColumnWidth(colAnmerkung, 26);
  grid->BlockHook = [this](const QString& AText) { return IstBlock(AText) && BlockEinfuegen(AText); };
  sgNoten->setItemDelegateForColumn(colFachName, new ListDelegate(
                                                     [this]() -> QStringList {
                                                       if (FFachKZ == "HS") return FFachListeHS;
                                                       if (FFachKZ == "RE") return FFachListeRE;
                                                       if (FFachKZ == "AG") return FFachListeAG;
                                                       if (FFachKZ == "FU") return FFachListeFU;
                                                       if (FFachGruppe == "WF") return FFachListeWF;
                                                       if (FFachGruppe == "WPF") return FFachListeWPF;
                                                       if (FFachGruppe == "FS") return FFachListeFS;
                                                       return {};
                                                     },
                                                     grid->BlockHook, sgNoten));
  sgNoten->setItemDelegateForColumn(colKurs, new ListDelegate([this] { return FKursliste; }, grid->BlockHook, sgNoten));
  for (int c : {int(colNote), int(colAnmerkung)})
    sgNoten->setItemDelegateForColumn(c, new ZellDelegate(grid->BlockHook, sgNoten));
  sgNoten->setContextMenuPolicy(Qt::CustomContextMenu);
  row->addWidget(sgNoten, 1);
  connect(sgNoten, &QTableWidget::itemChanged, this, &TfrmNoteneingabe::CellChanged);
  connect(sgNoten, &QTableWidget::currentCellChanged, this, [this](int r, int, int pr, int) {
    UpdateMenu();
    if (r != pr && !FLoading) ShowSchueler();
  });

  pmnuZensurenliste = new QMenu(this);
  pmnuZensurenliste->setObjectName(QStringLiteral("pmnuZensurenliste"));
  miEintragAlle = Aktion(pmnuZensurenliste, QStringLiteral("miEintragAlle"), QStringLiteral("Eintrag für alle Schüler..."));
  miVornoten = Aktion(pmnuZensurenliste, QStringLiteral("miVornoten"), QStringLiteral("Vornoten übernehmen"));
  miLoeschen = Aktion(pmnuZensurenliste, QStringLiteral("miLoeschen"), QStringLiteral("Alle Einträge löschen"));
  miCopy = Aktion(pmnuZensurenliste, QStringLiteral("miCopy"), QStringLiteral("Daten in die Zwischenablage kopieren"));
  miExcel = Aktion(pmnuZensurenliste, QStringLiteral("miExcel"), QStringLiteral("Zensurentabelle als Excel-Tabelle (*.xls) speichern"));
  miExcel->setEnabled(false);
  connect(miEintragAlle, &QAction::triggered, this, &TfrmNoteneingabe::EintragAlle);
  connect(miVornoten, &QAction::triggered, this, &TfrmNoteneingabe::VornotenUebernehmen);
  connect(miLoeschen, &QAction::triggered, this, &TfrmNoteneingabe::AlleLoeschen);
  connect(miCopy, &QAction::triggered, this, &TfrmNoteneingabe::CopyToClipboard);
  connect(sgNoten, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmnuZensurenliste->popup(sgNoten->viewport()->mapToGlobal(p)); });

  // Beside the grid: averages, distribution, the current pupil and their earlier grades.
  auto* side = new QVBoxLayout;
  lbDurchschnitt = new QLabel(page);
  lbDurchschnitt->setObjectName(QStringLiteral("lbDurchschnitt"));
  sgNotenspiegel = new QTableWidget(1, 6, page);
  sgNotenspiegel->setObjectName(QStringLiteral("sgNotenspiegel"));
  sgNotenspiegel->setHorizontalHeaderLabels({"1", "2", "3", "4", "5", "6"});
  sgNotenspiegel->verticalHeader()->hide();
  sgNotenspiegel->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Shown, never typed into: Tab passes it by.
  sgNotenspiegel->setFocusPolicy(Qt::NoFocus);
  sgNotenspiegel->setFixedHeight(60);
  for (int c = 0; c < 6; ++c) {
    sgNotenspiegel->setColumnWidth(c, 32);
    sgNotenspiegel->setItem(0, c, new QTableWidgetItem);
  }
  lbAnzahlSchueler = new QLabel(page);
  lbAnzahlSchueler->setObjectName(QStringLiteral("lbAnzahlSchueler"));
  imSchuelerBild = new QLabel(page);
  imSchuelerBild->setObjectName(QStringLiteral("imSchuelerBild"));
  imSchuelerBild->setFixedSize(120, 150);
  imSchuelerBild->setScaledContents(true);
  lbSID = new QLabel(page);
  lbSID->setObjectName(QStringLiteral("lbSID"));
  sgVornoten = new QTableWidget(0, 4, page);
  sgVornoten->setObjectName(QStringLiteral("sgVornoten"));
  sgVornoten->setHorizontalHeaderLabels({"ID", "Schuljahr", "HJ", "Note"});
  sgVornoten->setColumnHidden(0, true);
  // The three short columns share the panel's width, so "Note" is never pushed out of sight.
  sgVornoten->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  sgVornoten->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  sgVornoten->verticalHeader()->hide();
  sgVornoten->setEditTriggers(QAbstractItemView::NoEditTriggers);
  sgVornoten->setFocusPolicy(Qt::NoFocus);
  lbDurchschnittSchueler = new QLabel(page);
  lbDurchschnittSchueler->setObjectName(QStringLiteral("lbDurchschnittSchueler"));
  for (QWidget* w : std::initializer_list<QWidget*>{lbDurchschnitt, sgNotenspiegel, lbAnzahlSchueler, imSchuelerBild,
                                                    lbSID, sgVornoten, lbDurchschnittSchueler})
    side->addWidget(w);
  side->addStretch();
  row->addSpacing(20);
  row->addLayout(side);
  return page;
}

// ---- execute

bool TfrmNoteneingabe::execute() {
  if (!klProg->DBOpen || !klNotensammlung) {
    ui::showMessage(QStringLiteral("Datenbankfehler"));
    return false;
  }
  FSJ = klSchule ? klSchule->Schuljahr.left(4).toInt() : 0;
  FHJ = klSchule ? klSchule->Halbjahr : 0;
  if (FSJ <= 0 || FHJ <= 0) {
    // Nothing typed could be stored: say so before anything is typed.
    ui::showMessage(QStringLiteral("Schuljahr und Halbjahr sind nicht eingestellt.\n\nBitte tragen Sie sie zuerst "
                                   "in den Schuldaten ein; ohne sie können keine Noten gespeichert werden."));
    return false;
  }
  btEinstellungen->setVisible(!ZusatzAUS);
  setWindowTitle(klProg->PName);
  SchreibschutzZeigen();
  lbHalbjahr->setText(QStringLiteral("Zeugnis %1. Halbjahr %2").arg(FHJ).arg(klSchule->Schuljahr));

  SetZoom(TextfeldZoom > 50 && TextfeldZoom < 400 ? TextfeldZoom : 100);
  // Everything the window starts with, the chosen subject's grades among it, is read in one read
  // transaction, begun by a step away from the window that reads the file ahead: on a share that hangs
  // the wait box comes, and the reads on the window's thread then find the file's pages in memory and
  // ask the share nothing of its journal.
  db::Connection& datei = dmData->DBConnection;
  std::optional<db::ReadTransaction> lesen;
  db::runAway(datei, QStringLiteral("Noteneingabe wird geöffnet ..."), [&] {
    lesen.emplace(datei);
    db::readAhead(datei, db::kReadAheadUpTo);
    FVornoteAnzeigen = klOptions->ReadDBBool(QStringLiteral("PROGRAMM"), QStringLiteral("VornoteAnzeigen"), true);
    FZensurensprungwarnung =
        klOptions->ReadDBBool(QStringLiteral("PROGRAMM"), QStringLiteral("Zensurensprungwarnung"), true);
    FNotenstufenFarbe = klOptions->ReadDBBool(QStringLiteral("PROGRAMM"), QStringLiteral("NotenstufenFarbe"), false);
    const QList<QPair<QStringList*, QString>> lists{{&FFachListeWPF, "WPF"}, {&FFachListeWF, "WF"},
                                                    {&FFachListeFS, "FS"},   {&FFachListeHS, "HS"},
                                                    {&FFachListeRE, "RE"},   {&FFachListeAG, "AG"},
                                                    {&FFachListeFU, "FU"}};
    for (const auto& [list, name] : lists) klOptions->AuswahldatenSetStringsName(*list, name, QString());
  });
  const bool vornote = FVornoteAnzeigen, sprung = FZensurensprungwarnung, farbe = FNotenstufenFarbe;
  FillSchueler();
  FillFaecher(Auswahlfach);
  SetFach();
  lesen.reset();
  // The keyboard starts in the grid, so a typed grade lands in the first pupil's cell; Return moves
  // down there and never presses a button of the window.
  for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);
  ZurEingabe();
  QTimer::singleShot(0, this, &TfrmNoteneingabe::ZurEingabe);

  const int result = ui::prompter().runModal(*this);
  Auswahlfach = cbFachauswahl->currentText();
  if (result != ui::mrOk) return false;
  // Only a switch the user turned is stored: opened and closed, the file stays as it was.
  for (const auto& [name, wert, gelesen] : {std::tuple{QStringLiteral("VornoteAnzeigen"), FVornoteAnzeigen, vornote},
                                            std::tuple{QStringLiteral("Zensurensprungwarnung"), FZensurensprungwarnung, sprung},
                                            std::tuple{QStringLiteral("NotenstufenFarbe"), FNotenstufenFarbe, farbe}})
    if (wert != gelesen) klOptions->WriteDBBool(QStringLiteral("PROGRAMM"), name, wert);
  return true;
}

bool TfrmNoteneingabe::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == eTextNote && AEvent->type() == QEvent::KeyPress &&
      (SchreibschutzGetippt(static_cast<QKeyEvent*>(AEvent)) ||
       (FTextLocked && GesperrtGetippt(static_cast<QKeyEvent*>(AEvent)))))
    return true;
  return QDialog::eventFilter(AWatched, AEvent);
}

void TfrmNoteneingabe::done(int r) {
  // A refused value keeps the window at its cell. Values the file did not take (its folder out of
  // reach, the disk full, another program writing) never trap the window: one question, to discard
  // them or to try again once the cause is mended.
  while (!SaveChanges(false)) {
    if (FSpeicherFehler.isEmpty()) return;
    // A file taken away (another one under its name, a stick with an older copy) was said once by the
    // data module, and no second try reaches it: the grades stay to be copied; the next close asks
    // whether they go.
    if (dmData->DateiVerloren()) {
      if (!std::exchange(FVerlorenGesagt, true)) return;
      if (!EingabenVerwerfen(FSpeicherFehler)) return;
      FNoteModified = false;
      break;
    }
    // No second try can store anything into a file read only (also one another program took over
    // meanwhile): the grades stay in the grid to be copied, or go.
    if (Schreibgeschuetzt()) {
      SchreibschutzZeigen();
      if (!EingabenVerwerfen(FSpeicherFehler)) return;
      FNoteModified = false;
      break;
    }
    if (!ErneutVersuchen(QStringLiteral("Die Eingaben konnten nicht gespeichert werden"), FSpeicherFehler)) {
      FNoteModified = false;
      break;
    }
  }
  HideTBSelect();
  QDialog::done(r);
}

void TfrmNoteneingabe::SchreibschutzZeigen() {
  if (!Schreibgeschuetzt()) return;
  SchreibschutzNachtragen(this);
  if (auto* titel = findChild<QLabel*>(QStringLiteral("lbTitel")))
    titel->setText(QStringLiteral("Noteneingabe (schreibgeschützt)"));
  for (QPushButton* b : FNotenButtons) b->setEnabled(false);
  for (QWidget* w : std::initializer_list<QWidget*>{btFillSpalte, btVNAlleNoten, btEinstellungen}) w->setEnabled(false);
  eText_WP->setReadOnly(true);
  eTextNote->setReadOnly(true);
}

// ---- subjects

void TfrmNoteneingabe::FillFaecher(const QString& AAuswahl) {
  QStringList items;
  FFachIDs.clear();
  klNotensammlung->FaecherToStrings(items, FFachIDs, kFachAuswaehlen);
  if (!ZusatzAUS) {
    items << kFaecherBearbeiten;
    FFachIDs << -1;
  }
  // Absence subjects stand without a group in the list; none offered means none starred.
  if (auto* fehlzeiten = findChild<QLabel*>(QStringLiteral("lbFehlzeitenHinweis"))) {
    const bool keine = std::none_of(items.begin() + std::min<qsizetype>(1, items.size()), items.end(),
                                    [](const QString& AItem) {
                                      return AItem != kFaecherBearbeiten && !AItem.contains(QStringLiteral(" ["));
                                    });
    fehlzeiten->setVisible(keine && items.size() > 1);
  }
  cbFachauswahl->clear();
  cbFachauswahl->addItems(items);
  const int i = items.indexOf(AAuswahl);
  cbFachauswahl->setCurrentIndex(i > 0 ? i : 0);
  FFachIndex = cbFachauswahl->currentIndex();
}

void TfrmNoteneingabe::FachauswahlChanged(int AIndex) {
  if (static_cast<SuchListe*>(cbFachauswahl)->Sucht()) return;
  if (cbFachauswahl->itemText(AIndex) == kFaecherBearbeiten) {
    cbFachauswahl->setCurrentIndex(FFachIndex);
    FaecherBearbeiten();
    return;
  }
  if (AIndex != FFachIndex) SetFach();
}

void TfrmNoteneingabe::FachNehmen(bool AReturn) {
  if (FNimmt) return;
  const QScopedValueRollback<bool> nimmt(FNimmt, true);
  // Where the focus went: loading the grades opens the current cell, which takes it.
  const QPointer<QWidget> ziel = AReturn ? nullptr : QApplication::focusWidget();
  const int index = cbFachauswahl->currentIndex();
  if (index != FFachIndex) {
    // The list of subjects is edited only when asked for with Return.
    if (!AReturn && cbFachauswahl->itemText(index) == kFaecherBearbeiten)
      cbFachauswahl->setCurrentIndex(FFachIndex);
    else
      FachauswahlChanged(index);
  }
  if (AReturn)
    ZurEingabe();
  else if (ziel && ziel != cbFachauswahl && ziel->isVisible() && ziel->window() == this)
    ziel->setFocus(Qt::OtherFocusReason);
}

void TfrmNoteneingabe::ZurEingabe() {
  switch (pcNoten->currentIndex()) {
    case 1: {
      if (sgNoten->rowCount() == 0) return;
      if (!sgNoten->currentIndex().isValid()) sgNoten->setCurrentCell(0, colNote);
      // Into the cell editor the current cell opened, if any: the grid itself would take the first
      // key only to hand the focus on to it.
      QWidget* editor = sgNoten->indexWidget(sgNoten->currentIndex());
      (editor ? editor : static_cast<QWidget*>(sgNoten))->setFocus(Qt::OtherFocusReason);
      break;
    }
    case 2:
      (eText_WP->isVisibleTo(this) ? static_cast<QWidget*>(eText_WP) : cbSchueler)->setFocus(Qt::OtherFocusReason);
      break;
    default:
      break;
  }
}

bool TfrmNoteneingabe::SetFach() {
  HideTBSelect();
  if (sgNoten->rowCount() > 0 && sgNoten->currentRow() >= 0) FGridRow = sgNoten->currentRow();
  const QString vorher = FFachKZ;
  if (!SaveChanges()) {
    // Stay on the subject whose changes are still unsaved.
    cbFachauswahl->setCurrentIndex(FFachIndex);
    return false;
  }
  FFachIndex = cbFachauswahl->currentIndex();
  UpdateFachButtons();
  const int index = cbFachauswahl->currentIndex();
  const int id = index >= 0 && index < FFachIDs.size() ? FFachIDs[index] : -1;
  if (index < 1 || id < 0) {
    FFachKZ.clear();
    FFachArt.clear();
    pcNoten->setCurrentIndex(0);
    return true;
  }
  // The subject is read away from the window like its grades (LoadNoten): a share that hangs at this
  // first read shows the wait box.
  db::runAway(dmData->DBConnection, QStringLiteral("Noten werden geladen ..."),
              [id] { klNotensammlung->SetAFach(id, QString()); });
  const TKLFach& fach = klNotensammlung->AFach;
  FFachKZ = fach.Name;
  // Another subject starts at the first pupil; the same one again (its list edited) keeps the row.
  if (FFachKZ != vorher) FGridRow = 0;
  FFachGruppe = fach.Gruppe;
  FFachArt = fach.MTextfeld ? QStringLiteral("Text") : QStringLiteral("Note");
  FMNotenfeld = fach.MNotenfeld;
  if (FFachKZ.isEmpty()) {
    ui::showMessage(QStringLiteral("Fehler Fach einstellen"));
    pcNoten->setCurrentIndex(0);
    return true;
  }
  const bool wahl = IsChoiceSubject(FFachKZ, FFachGruppe);
  sgNoten->setColumnHidden(colFachName, !wahl);
  if (wahl) sgNoten->setColumnWidth(colFachName, 180);
  // The history beside the column is headed as the column is.
  const QString spalte = FFachGruppe == "FEHLZEITEN" ? FFachKZ : QStringLiteral("Note");
  sgNoten->horizontalHeaderItem(colNote)->setText(spalte);
  sgVornoten->horizontalHeaderItem(3)->setText(spalte);
  FKursbezeichnungen = fach.Kursbezeichnungen;
  FKursliste.clear();
  for (int i = 1; i <= 10; ++i) {
    const QString kurs = GetToken(fach.Kursbezeichnungen, QLatin1Char(','), i).trimmed();
    if (!kurs.isEmpty()) FKursliste << kurs;
  }
  sgNoten->setColumnHidden(colKurs, FKursliste.isEmpty());
  if (!FKursliste.isEmpty()) sgNoten->setColumnWidth(colKurs, 60);
  lbFachTextfeld->setText(fach.Bezeichnung);
  ShowFachPage();
  return true;
}

void TfrmNoteneingabe::ShowFachPage() {
  if (FFachArt == "Note") {
    pcNoten->setCurrentIndex(1);
    LoadNoten();
  } else if (FFachArt == "Text") {
    pcNoten->setCurrentIndex(2);
    LoadText();
  } else {
    pcNoten->setCurrentIndex(0);
  }
}

void TfrmNoteneingabe::UpdateFachButtons() {
  const int last = cbFachauswahl->count() - (ZusatzAUS ? 1 : 2);
  btFachPrev->setVisible(cbFachauswahl->currentIndex() > 0);
  btFachNext->setVisible(cbFachauswahl->currentIndex() < last);
}

void TfrmNoteneingabe::FachNavigieren(int ASchritt) {
  if (cbFachauswahl->currentText() == kFaecherBearbeiten) {
    FaecherBearbeiten();
    return;
  }
  const int last = cbFachauswahl->count() - (ZusatzAUS ? 1 : 2);
  const int target = cbFachauswahl->currentIndex() + ASchritt;
  if (target < 0 || target > last) return;
  if (!SaveChanges()) return;
  cbFachauswahl->setCurrentIndex(target);
  SetFach();
}

void TfrmNoteneingabe::FaecherBearbeiten() {
  if (!klProg->CheckPWAdmin()) return;
  if (!SaveChanges()) return;
  {
    TfrmDLGFaecher dlg(this);
    dlg.execute();
  }
  FillFaecher(QString());
  SetFach();
}

// ---- the grid

QString TfrmNoteneingabe::Cell(int ARow, int ACol) const {
  const QTableWidgetItem* item = sgNoten->item(ARow, ACol);
  return item ? item->text() : QString();
}

void TfrmNoteneingabe::SetCell(int ARow, int ACol, const QString& AText) { sgNoten->item(ARow, ACol)->setText(AText); }

bool TfrmNoteneingabe::Locked(int ARow) const {
  const QTableWidgetItem* item = sgNoten->item(ARow, colBild);
  return item && item->data(Qt::UserRole).toInt() == kLockMarker;
}

bool TfrmNoteneingabe::rowModified(int ARow) const {
  const QTableWidgetItem* item = sgNoten->item(ARow, colID);
  return item && item->data(kRowModified).toBool();
}

void TfrmNoteneingabe::ListenEnde() {
  const int last = cbFachauswahl->count() - (ZusatzAUS ? 1 : 2);
  const int next = cbFachauswahl->currentIndex() + 1;
  if (next > last || next < 1) {
    ui::showMessage(QStringLiteral("Das war der letzte Schüler der Liste."));
    return;
  }
  ui::TaskDialog frage;
  frage.title = KLProgName();
  frage.icon = ui::Icon::Question;
  frage.instruction = QStringLiteral("Das war der letzte Schüler der Liste.");
  frage.content = QStringLiteral("Weiter mit dem ersten Schüler im nächsten Fach „%1“?").arg(cbFachauswahl->itemText(next));
  frage.commonButtons = ui::btnYes | ui::btnNo;
  frage.defaultButton = ui::mrYes;
  if (ui::prompter().taskDialog(frage).result != ui::mrYes) return;
  FachNavigieren(1);
  // A text subject, too, goes on with its first pupil, not with the empty choice above it.
  if (FFachArt == QLatin1String("Text") && cbFachauswahl->currentIndex() == next && cbSchueler->currentIndex() == 0) {
    SchuelerNavigieren(1);
    if (eText_WP->isVisibleTo(this)) eText_WP->setFocus(Qt::OtherFocusReason);
  }
}

bool TfrmNoteneingabe::GesperrtGetippt(const QKeyEvent* AEvent) {
  if (!IstTippen(AEvent)) return false;
  ui::prompter().beep();
  ui::showMessage(kSchuelerGesperrt);
  return true;
}

void TfrmNoteneingabe::SetModified(int ARow) {
  ShowModified(ARow, true);
  FNoteModified = true;
}

void TfrmNoteneingabe::ShowModified(int ARow, bool AModified) {
  sgNoten->item(ARow, colID)->setData(kRowModified, AModified);
  if (Locked(ARow)) return;  // keeps its lock symbol
  // The mark is no edit of the row.
  const bool loading = FLoading;
  FLoading = true;
  sgNoten->item(ARow, colName)->setIcon(AModified ? ui::icon(QStringLiteral("document-edit")) : QIcon());
  FLoading = loading;
}

void TfrmNoteneingabe::LoadNoten() {
  if (!klProg->DBOpen) return;
  FLoading = true;
  sgNoten->setColumnHidden(colVN, VornotenAUS);
  if (!VornotenAUS) sgNoten->setColumnWidth(colVN, 50);
  sgNoten->setColumnWidth(colNote, 120);
  sgNoten->setRowCount(0);
  const int vorSJ = FHJ == 1 ? FSJ - 1 : FSJ;
  const int vorHJ = FHJ == 1 ? 2 : 1;
  // The entries of this and the half-year before, by pupil; the first entry of a key counts.
  struct Eintrag {
    QString Note, Kurs, Anmerkung, FachName;
  };
  QMap<qint64, Eintrag> jetzt;
  QMap<qint64, QString> vorher;
  struct Zeile {
    qint64 sid;
    bool locked;
    QString name, vorname, klasse, geschlecht;
    QByteArray bild;
  };
  QList<Zeile> zeilen;
  FSchuelerZeilen.clear();
  bool ok = false;
  // Everything the window shows of the subject, also what a row change shows of its pupil, in one read
  // transaction away from the window: a row change then asks nothing of the file, and on a share that
  // hangs the window shows its wait box instead of freezing.
  db::Connection& datei = dmData->DBConnection;
  db::runAway(datei, QStringLiteral("Noten werden geladen ..."), [&] {
    const db::ReadTransaction lesen(datei);
    db::Query& qy = klNotensammlung->QY;
    qy.close();
    qy.setSql(QStringLiteral("SELECT ID, SID, SJ, HJ, Note, Kurs, Anmerkung, FachName FROM Notensammlung\r\n"
                             "WHERE FachKZ=:FachKZ\r\nORDER BY ID"));
    qy.setParam(QStringLiteral("FachKZ"), FFachKZ);
    ok = qy.open();
    for (; ok && !qy.eof(); qy.next()) {
      const qint64 sid = qy.asInteger(QStringLiteral("SID"));
      const int sj = int(qy.asInteger(QStringLiteral("SJ"))), hj = int(qy.asInteger(QStringLiteral("HJ")));
      const QString note = qy.asString(QStringLiteral("Note"));
      if (sj == FSJ && hj == FHJ) {
        if (!jetzt.contains(sid))
          jetzt.insert(sid, {note, qy.asString(QStringLiteral("Kurs")), qy.asString(QStringLiteral("Anmerkung")),
                             qy.asString(QStringLiteral("FachName"))});
      } else if (sj == vorSJ && hj == vorHJ && !vorher.contains(sid)) {
        vorher.insert(sid, note);
      }
      if (!note.isEmpty()) FSchuelerZeilen[sid].Vornoten.append({qy.asInteger(QStringLiteral("ID")), sj, hj, note});
    }
    qy.close();
    db::Query& q = klNotensammlung->QYAuswahl;
    q.close();
    q.setSql(SchuelerAuswahlSQL());
    ok = ok && q.open();
    for (; ok && !q.eof(); q.next())
      zeilen.append({q.asInteger(QStringLiteral("SID")), q.asBool(QStringLiteral("MLock")), q.asString(QStringLiteral("Name")),
                     q.asString(QStringLiteral("Vorname")), q.asString(QStringLiteral("Klasse")),
                     q.asString(QStringLiteral("Geschlecht")), q.asBlob(QStringLiteral("Bild"))});
    q.close();
  });
  sgNoten->setUpdatesEnabled(false);
  for (const Zeile& z : std::as_const(zeilen)) {
    const int row = sgNoten->rowCount();
    sgNoten->insertRow(row);
    const Eintrag e = jetzt.value(z.sid);
    const QStringList texts{QString(), QString::number(z.sid), QString(),
                            z.name + QStringLiteral(", ") + z.vorname + QStringLiteral("  ") + z.klasse,
                            QString(), z.geschlecht, z.klasse,
                            e.FachName, VornotenAUS ? QString() : vorher.value(z.sid), e.Note, e.Kurs, e.Anmerkung,
                            QString(), QString()};
    for (int c = 0; c < colAnzahl; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      const bool editable = !z.locked && !Schreibgeschuetzt() && (c == colFachName || c == colNote || c == colKurs || c == colAnmerkung);
      item->setFlags(editable ? item->flags() | Qt::ItemIsEditable : item->flags() & ~Qt::ItemIsEditable);
      if (c == colMW || c == colKlasse || c >= colVN) item->setTextAlignment(Qt::AlignCenter);
      if (c == colNote || c == colKurs) item->setData(kAngenommen, texts[c]);
      sgNoten->setItem(row, c, item);
    }
    if (z.locked) {
      sgNoten->item(row, colBild)->setData(Qt::UserRole, kLockMarker);
      sgNoten->item(row, colName)->setIcon(ui::icon(QStringLiteral("object-locked")));
    }
    UpdateFarben(row);
    SchuelerZeile& gemerkt = FSchuelerZeilen[z.sid];
    gemerkt.Name = z.name + QStringLiteral(", ") + z.vorname;
    gemerkt.Bild = z.bild;
  }
  // Newest first; entries of one half-year in the order they were made.
  for (SchuelerZeile& z : FSchuelerZeilen)
    std::stable_sort(z.Vornoten.begin(), z.Vornoten.end(), [](const Vornote& a, const Vornote& b) {
      return std::pair(a.SJ, a.HJ) > std::pair(b.SJ, b.HJ);
    });
  if (!ok) ui::showMessage(QStringLiteral("Fehler beim Laden der Notentabelle"));
  sgNoten->setUpdatesEnabled(true);
  if (sgNoten->rowCount() > 0)
    sgNoten->setCurrentCell(FGridRow >= 0 && FGridRow < sgNoten->rowCount() ? FGridRow : 0, colNote);
  const QString anzahl = QString::number(sgNoten->rowCount());
  lbAnzahlSchueler->setText(klNotensammlung->Notenformat == 1 && NotenArtDerGruppe(FFachGruppe) == TKLNotenArt::Note
                                ? QStringLiteral("Notenverteilung (") + anzahl + QStringLiteral(" Schüler)")
                                : anzahl + QStringLiteral(" Schüler"));
  FLoading = false;
  ShowSchueler();
  UpdateDurchschnitt();
  UpdateNotenspiegel();
  UpdateMenu();
  FNoteModified = false;
}

void TfrmNoteneingabe::ShowSchueler() {
  const int row = sgNoten->currentRow();
  FSchueler_ID = row >= 0 ? Cell(row, colSID).toInt() : -1;
  sgVornoten->setRowCount(0);
  imSchuelerBild->hide();
  lbSID->clear();
  const auto gemerkt = FSchuelerZeilen.constFind(FSchueler_ID);
  if (FSchueler_ID < 0 || gemerkt == FSchuelerZeilen.cend()) {
    lbSID->hide();
    sgVornoten->hide();
    lbDurchschnittSchueler->hide();
    return;
  }
  // Read with the grades (LoadNoten): a row change asks nothing of the file, so no key typed next waits for it.
  lbSID->setText(gemerkt->Name);
  lbSID->setToolTip(QStringLiteral("[%1]").arg(FSchueler_ID));
  const QImage bild = image::readPicture(gemerkt->Bild);
  if (!bild.isNull()) {
    imSchuelerBild->setPixmap(QPixmap::fromImage(bild));
    imSchuelerBild->show();
  }
  TKLDNote mittel;
  for (const Vornote& v : gemerkt->Vornoten) {
    const int r = sgVornoten->rowCount();
    sgVornoten->insertRow(r);
    const QStringList texts{QString::number(v.ID), QStringLiteral("%1/%2").arg(v.SJ).arg(v.SJ + 1),
                            QString::number(v.HJ) + QLatin1Char('.'), v.Note};
    for (int c = 0; c < 4; ++c) {
      auto* item = new QTableWidgetItem(texts[c]);
      if (c > 0) item->setTextAlignment(Qt::AlignCenter);
      sgVornoten->setItem(r, c, item);
    }
    mittel.add(NoteZaehlstufe(v.Note, klNotensammlung->Notenformat), QString(), 1);
  }
  const bool any = sgVornoten->rowCount() > 0;
  sgVornoten->setVisible(any);
  lbSID->setVisible(any);
  // Counts of absence have no average.
  lbDurchschnittSchueler->setVisible(any && NotenArtDerGruppe(FFachGruppe) == TKLNotenArt::Note);
  lbDurchschnittSchueler->setText(QStringLiteral("Ø ") + klNotensammlung->FormatDNote(mittel));
}

// What a save wrote is what a row change shows next of the pupil (a key holds one entry, AddANote).
void TfrmNoteneingabe::VornotenGespeichert(qint64 ASid, qint64 AId, const QString& ANote) {
  QList<Vornote>& liste = FSchuelerZeilen[ASid].Vornoten;
  liste.removeIf([this](const Vornote& v) { return v.SJ == FSJ && v.HJ == FHJ; });
  if (ANote.isEmpty()) return;
  const auto stelle = std::find_if(liste.begin(), liste.end(),
                                   [this](const Vornote& v) { return std::pair(v.SJ, v.HJ) < std::pair(FSJ, FHJ); });
  liste.insert(stelle, {AId, FSJ, FHJ, ANote});
}

void TfrmNoteneingabe::UpdateDurchschnitt() {
  TKLDNote mittel;
  for (int r = 0; r < sgNoten->rowCount(); ++r)
    mittel.add(NoteZaehlstufe(Cell(r, colNote), klNotensammlung->Notenformat), QString(), 1);
  const QString text = QStringLiteral("Ø ") + klNotensammlung->FormatDNote(mittel);
  lbDurchschnitt->setText(text);
  lbDurchschnitt->setVisible(text.size() > 2 && NotenArtDerGruppe(FFachGruppe) == TKLNotenArt::Note);
}

void TfrmNoteneingabe::UpdateNotenspiegel() {
  int anzahl[7] = {};
  for (int r = 0; r < sgNoten->rowCount(); ++r) {
    const int stufe = NoteZaehlstufe(Cell(r, colNote), klNotensammlung->Notenformat);
    if (stufe >= 1 && stufe <= 6) ++anzahl[stufe];
  }
  for (int i = 1; i <= 6; ++i) sgNotenspiegel->item(0, i - 1)->setText(anzahl[i] ? QString::number(anzahl[i]) : QString());
  sgNotenspiegel->setVisible(klNotensammlung->Notenformat == 1 && NotenArtDerGruppe(FFachGruppe) == TKLNotenArt::Note);
}

void TfrmNoteneingabe::UpdateFarben(int ARow) {
  QTableWidgetItem* name = sgNoten->item(ARow, colName);
  name->setForeground(GeschlechtFarbe(Cell(ARow, colMW)));
  for (int c = colKlasse; c <= colVN; ++c) {
    QTableWidgetItem* item = sgNoten->item(ARow, c);
    item->setForeground(QColor(Qt::gray));
    QFont f = item->font();
    f.setPointSize(10);
    item->setFont(f);
  }
  QTableWidgetItem* note = sgNoten->item(ARow, colNote);
  QFont f = note->font();
  f.setPointSize(14);
  f.setBold(false);
  note->setForeground(QBrush());
  note->setBackground(QBrush());
  if (FFachArt == "Note" && NotenArtDerGruppe(FFachGruppe) == TKLNotenArt::Note) {
    const int l = NoteToNotenstufe(note->text());
    if (FNotenstufenFarbe) {
      if (l >= 1 && l <= 6) {
        note->setBackground(l <= 2 ? QColor(Qt::green) : l <= 4 ? QColor(Qt::yellow) : QColor(Qt::red));
        f.setBold(true);
      }
    } else if (l == 5 || l == 6) {
      note->setForeground(QColor(Qt::red));
    }
    const int p = NoteToNotenstufe(Cell(ARow, colVN));
    if (FZensurensprungwarnung && FVornoteAnzeigen && l > 0 && p > 0 && std::abs(l - p) >= 2)
      note->setBackground(QColor(Qt::magenta));
  }
  note->setFont(f);
}

void TfrmNoteneingabe::UpdateMenu() {
  const int c = sgNoten->currentColumn();
  const bool spalte = c == colFachName || c == colNote || c == colKurs || c == colAnmerkung;
  miEintragAlle->setVisible(spalte);
  miLoeschen->setVisible(spalte);
}

void TfrmNoteneingabe::CellChanged(QTableWidgetItem* AItem) {
  if (FLoading) return;
  const int row = AItem->row();
  if (AItem->column() == colID || AItem->column() == colBild) return;
  if ((AItem->column() == colNote || AItem->column() == colKurs) && !ZellePruefen(AItem)) return;
  FLoading = true;  // the colours below change the item again
  SetModified(row);
  if (AItem->column() == colNote) UpdateFarben(row);
  FLoading = false;
  if (AItem->column() == colNote || AItem->column() == colKurs) UpdateDurchschnitt();
  UpdateNotenspiegel();
}

bool TfrmNoteneingabe::ZellePruefen(QTableWidgetItem* AItem) {
  const QString vorher = AItem->data(kAngenommen).toString();
  const auto setzen = [this, AItem](const QString& AText) {
    const bool loading = FLoading;
    FLoading = true;
    AItem->setText(AText);
    AItem->setData(kAngenommen, AText);
    FLoading = loading;
  };
  // A commit of the editor while its refusal is shown changes nothing.
  if (FPruefung) {
    setzen(vorher);
    return false;
  }
  // A value checked once for the whole column.
  if (FUngeprueft) {
    setzen(AItem->text());
    return true;
  }
  const TKLEingabeUrteil urteil = AItem->column() == colNote ? NotenfeldPruefen(AItem->text(), FFachKZ, FFachGruppe)
                                                             : KursPruefen(AItem->text(), FFachKZ, FKursbezeichnungen);
  if (urteil.gueltig()) {
    setzen(urteil.Wert);
    return true;
  }
  // The cell shows its last valid value while the refusal or question is shown.
  setzen(vorher);
  FPruefung = true;
  const bool annehmen = EingabeAnnehmen(urteil);
  FPruefung = false;
  if (!annehmen) {
    FAbgelehnt = true;
    sgNoten->setCurrentCell(AItem->row(), AItem->column());
    // An editor still open closes with Enter after this; it must not go on to the next row.
    auto* grid = static_cast<NotenGrid*>(sgNoten);
    if (grid->Uebergabe) {
      if (sgNoten->indexWidget(sgNoten->currentIndex())) grid->Zurueckhalten = true;
      // The refusal's window took the focus from the editor: the cell opens again, to be typed anew,
      // and Enter does not reach the window's default button.
      const QPersistentModelIndex zelle(sgNoten->model()->index(AItem->row(), AItem->column()));
      QTimer::singleShot(0, sgNoten, [this, zelle] {
        if (!zelle.isValid()) return;
        sgNoten->setFocus();
        sgNoten->setCurrentIndex(zelle);
        sgNoten->edit(zelle);
      });
    }
    return false;
  }
  setzen(urteil.Wert);
  return true;
}

void TfrmNoteneingabe::NoteButton(const QString& ANote) {
  const int row = sgNoten->currentRow();
  if (row < 0) return;
  if (Locked(row)) {
    ui::prompter().beep();
    ui::showMessage(kSchuelerGesperrt);
    return;
  }
  // The check spells an abbreviation as list NKZ does ("ME" is its "me", printed "m.E.tg.").
  SetCell(row, colNote, ANote);
  // A refused one leaves the row where it is, for another button.
  if (Cell(row, colNote).compare(ANote, Qt::CaseInsensitive) != 0) return;
  if (row + 1 < sgNoten->rowCount()) sgNoten->setCurrentCell(row + 1, colNote);
}

void TfrmNoteneingabe::NotenKuerzelBearbeiten() {
  if (!klProg->CheckPWAdmin()) return;
  klOptions->DLGAuswahldatenEdit(QStringLiteral("NKZ"), QStringLiteral("Notenkürzel"));
}

void TfrmNoteneingabe::VornotenUebernehmen() {
  if (!klProg->CheckPWAdmin() || sgNoten->rowCount() < 1) return;
  if (!ui::confirmAction(klProg->PName, ui::Icon::Question, QStringLiteral("Vornoten (VN) übernehmen?"),
                         QStringLiteral("Alle Noten werden aus dem vorherigen Halbjahr übernommen. (falls vorhanden)"),
                         QStringLiteral("Alle Vornoten übernehmen")))
    return;
  FUngeprueft = true;  // grades the file holds already
  for (int r = 0; r < sgNoten->rowCount(); ++r)
    if (!Cell(r, colVN).isEmpty() && !Locked(r)) SetCell(r, colNote, Cell(r, colVN));
  FUngeprueft = false;
}

void TfrmNoteneingabe::AlleLoeschen() {
  if (!klProg->CheckPWAdmin() || sgNoten->rowCount() < 1) return;
  if (!ui::confirmAction(
          klProg->PName, ui::Icon::Question, QStringLiteral("Alle Einträge löschen?"),
          QStringLiteral("Alle Einträge zu Noten, Kursen, Fächernamen und Anmerkungen werden aus dieser Tabelle "
                         "gelöscht."),
          QStringLiteral("Alle Einträge löschen")))
    return;
  int anzahl = 0;
  for (int r = 0; r < sgNoten->rowCount(); ++r) {
    if (Locked(r)) continue;
    for (int c : {colFachName, colNote, colKurs, colAnmerkung, colW, colBM}) SetCell(r, c, QString());
    SetModified(r);
    ++anzahl;
  }
  klOptions->WriteProtokoll(QStringLiteral("Alle Einträge gelöscht: %1 (%2 Schüler)").arg(FFachKZ).arg(anzahl));
}

void TfrmNoteneingabe::EintragAlle() {
  const int c = sgNoten->currentColumn();
  if (sgNoten->rowCount() < 1 || !(c == colFachName || c == colNote || c == colKurs || c == colAnmerkung)) return;
  // It overwrites the whole column: only with the administrator's password.
  if (!klProg->CheckPWAdmin()) return;
  if (QWidget* editor = sgNoten->indexWidget(sgNoten->currentIndex())) editor->clearFocus();
  sgNoten->setCurrentCell(sgNoten->currentRow(), c);
  const QString header = sgNoten->horizontalHeaderItem(c)->text();
  TfrmNotensammlungEintragAlleDaten dlg(this);
  dlg.lbTitel->setText(QStringLiteral("Feld: ") + header);
  dlg.eEintrag->setText(Cell(sgNoten->currentRow(), c));
  int frei = 0;
  for (int r = 0; r < sgNoten->rowCount(); ++r) frei += Locked(r) ? 0 : 1;
  TKLEingabeUrteil urteil;
  if (c == colNote || c == colKurs)
    dlg.Pruefen = [&](const QString& AWert) {
      urteil = c == colNote ? NotenfeldPruefen(AWert, FFachKZ, FFachGruppe) : KursPruefen(AWert, FFachKZ, FKursbezeichnungen);
      return EingabeAnnehmen(urteil);
    };
  QString wert;
  if (!dlg.execute(wert, frei)) return;
  if (!wert.isEmpty() && !urteil.Wert.isEmpty()) wert = urteil.Wert;
  int anzahl = 0;
  FUngeprueft = true;  // asked once above, not once per pupil
  for (int r = 0; r < sgNoten->rowCount(); ++r)
    if (!Locked(r)) {
      SetCell(r, c, wert);
      SetModified(r);
      ++anzahl;
    }
  FUngeprueft = false;
  klOptions->WriteProtokoll(wert.isEmpty() ? QStringLiteral("Einträge für alle Schüler gelöscht: %1 %2 (%3 Schüler)")
                                                 .arg(FFachKZ, header)
                                                 .arg(anzahl)
                                           : QStringLiteral("Eintrag für alle Schüler: %1 %2 = %3 (%4 Schüler)")
                                                 .arg(FFachKZ, header, wert)
                                                 .arg(anzahl));
  GesperrteMelden();
}

void TfrmNoteneingabe::GesperrteMelden() {
  int gesperrt = 0;
  for (int r = 0; r < sgNoten->rowCount(); ++r) gesperrt += Locked(r) ? 1 : 0;
  if (gesperrt > 0)
    ui::showMessage(QStringLiteral("%1 gesperrte Schüler wurden übersprungen; ihre Einträge bleiben unverändert.")
                        .arg(gesperrt));
}

void TfrmNoteneingabe::CopyToClipboard() {
  QStringList lines;
  for (int r = 0; r < sgNoten->rowCount(); ++r) {
    QStringList cells;
    for (int c = colName; c < colW; ++c)
      if (!sgNoten->isColumnHidden(c)) cells << Cell(r, c);
    lines << cells.join(QLatin1Char('\t'));
  }
  QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

bool TfrmNoteneingabe::BlockEinfuegen(const QString& AText) {
  QString text = AText;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);  // a spreadsheet ends its last row with a break
  QList<QStringList> zeilen;
  int breite = 0;
  for (const QString& zeile : text.split(QLatin1Char('\n'))) {
    zeilen << zeile.split(QLatin1Char('\t'));
    breite = std::max(breite, int(zeilen.last().size()));
  }
  const int r0 = sgNoten->currentRow();
  const int c0 = sgNoten->currentColumn();
  if (r0 < 0 || c0 < 0 || FFachArt != QLatin1String("Note")) return false;
  auto* grid = static_cast<NotenGrid*>(sgNoten);
  grid->EditorVerwerfen();
  sgNoten->setFocus();
  // The columns the block goes to: the shown ones from the current cell rightwards.
  QList<int> spalten;
  for (int c = c0; c < colAnzahl && spalten.size() < breite; ++c)
    if (!sgNoten->isColumnHidden(c)) spalten << c;
  static const QList<int> kEditierbar{colFachName, colNote, colKurs, colAnmerkung};
  const bool passt = r0 + zeilen.size() <= sgNoten->rowCount() && spalten.size() == breite &&
                     std::all_of(spalten.cbegin(), spalten.cend(), [](int c) { return kEditierbar.contains(c); });
  if (!passt) {
    ui::showWarning(QStringLiteral("Die kopierten %1 Zeilen mit je bis zu %2 Zellen passen ab dieser Zelle nicht in die "
                                   "Tabelle: eingefügt werden kann nur in die Spalten Fachbezeichnung, Note, Kurs und "
                                   "Anmerkung und nur bis zum letzten Schüler (noch %3 Zeilen).\n\nEs wurde nichts "
                                   "eingefügt.")
                        .arg(zeilen.size())
                        .arg(breite)
                        .arg(sgNoten->rowCount() - r0));
    return true;  // told; the block is not typed into one cell either
  }
  QStringList abgelehnt, gesperrt;
  QString hinweis;  // what the scale takes, said once
  for (int i = 0; i < zeilen.size(); ++i) {
    const int r = r0 + i;
    if (Locked(r)) {
      gesperrt << Cell(r, colName).trimmed();
      continue;
    }
    for (int j = 0; j < zeilen[i].size(); ++j) {
      const int c = spalten[j];
      const QString wert = zeilen[i][j];
      TKLEingabeUrteil urteil{TKLEingabeUrteil::Gueltig, wert.trimmed(), {}};
      if (c == colNote) urteil = NotenfeldPruefen(wert, FFachKZ, FFachGruppe);
      if (c == colKurs) urteil = KursPruefen(wert, FFachKZ, FKursbezeichnungen);
      if (urteil.Ergebnis == TKLEingabeUrteil::Ungueltig) {
        abgelehnt << Cell(r, colName).trimmed() + QStringLiteral(": ") + urteil.Grund.section(QStringLiteral("\n\n"), 0, 0);
        if (hinweis.isEmpty()) hinweis = urteil.Grund.section(QStringLiteral("\n\n"), 1);
        continue;
      }
      // An unusual value is asked about as when typed, "Nein" the default.
      if (urteil.Ergebnis == TKLEingabeUrteil::Fragen && !EingabeAnnehmen(urteil)) {
        abgelehnt << Cell(r, colName).trimmed() + QStringLiteral(": „") + wert.trimmed() + QStringLiteral("“ nicht bestätigt");
        continue;
      }
      FUngeprueft = true;  // checked just now
      SetCell(r, c, urteil.Wert);
      FUngeprueft = false;
    }
  }
  sgNoten->setCurrentCell(r0, c0);
  QStringList meldung;
  if (!abgelehnt.isEmpty())
    meldung << QStringLiteral("Diese Werte wurden nicht eingefügt:\n") + abgelehnt.join(QLatin1Char('\n')) +
                   (hinweis.isEmpty() ? QString() : QStringLiteral("\n\n") + hinweis);
  if (!gesperrt.isEmpty())
    meldung << QStringLiteral("Gesperrte Schüler wurden übersprungen: ") + gesperrt.join(QStringLiteral("; "));
  if (!meldung.isEmpty()) {
    meldung << QStringLiteral("Alle anderen Werte sind eingetragen.");
    ui::prompter().beep();
    ui::showWarning(meldung.join(QStringLiteral("\n\n")));
  }
  return true;
}

// ---- saving

bool TfrmNoteneingabe::SaveChanges(bool AMelden) {
  FAbgelehnt = false;
  FSpeicherFehler.clear();
  if (QWidget* editor = QApplication::focusWidget(); editor && sgNoten->isAncestorOf(editor)) sgNoten->setFocus();
  // The value just typed was refused: nothing goes on (no subject change, no close) before it is typed
  // again in its cell, which opens once more.
  if (FAbgelehnt) return false;
  if (!FNoteModified) return true;
  db::Connection& datei = dmData->DBConnection;
  const quint64 fehlerVorher = datei.errorCount();
  QString meldung;
  bool ok = false;
  {
    // The window says a failure once, in its own words, not the data module before it at every row;
    // only a file another program took away is the data module's to say, as it then closes the file.
    const db::LostFileToHandler still(datei);
    ok = FFachArt == "Note" ? SaveNoten(meldung) : FFachArt == "Text" ? SaveText(meldung) : true;
  }
  if (ok) {
    PlaySoundRes(QStringLiteral("signal"));
    return true;
  }
  if (meldung.isEmpty()) return false;  // a typed value was refused where it was typed
  const bool dateiFehler = datei.errorCount() != fehlerVorher;
  FSpeicherFehler = dateiFehler ? DatenbankFehlerText(datei) : meldung;
  // Since another program took the file over, the window shows what was typed read only.
  SchreibschutzZeigen();
  if (AMelden) ui::showMessage(meldung);
  // Closing the file does not say it again.
  if (dateiFehler && !datei.fileProblem().isEmpty()) dmData->ProblemGesagt(datei.fileProblem());
  return false;
}

bool TfrmNoteneingabe::SaveNoten(QString& AMeldung) {
  const QDate heute = QDate::currentDate();
  bool ok = true;
  // What is to be written, taken from the grid first: the writing runs away from the window, so that on
  // a share that hangs (also at its first read) the window shows its wait box instead of freezing.
  struct Zeile {
    int row, sid;
    QString note, kurs, fachName, anmerkung;
    qint64 id = -1;  // the entry written
  };
  QList<Zeile> zeilen;
  for (int r = 0; r < sgNoten->rowCount(); ++r)
    if (rowModified(r))
      zeilen.append({r, Cell(r, colSID).toInt(), Cell(r, colNote), Cell(r, colKurs), Cell(r, colFachName),
                     Cell(r, colAnmerkung)});
  // The rows go into the file together, with one commit (on a stick each waits for the disk): a row
  // counts as saved only once that commit holds. A row that fails ends the run; what was stored
  // before it is committed as a save of its own would have been.
  db::Connection& datei = dmData->DBConnection;
  QList<Zeile> gespeichert;
  QList<int> leer;
  bool dateiFehler = false, gemeinsam = false;
  db::runAway(datei, QStringLiteral("Noten werden gespeichert ..."), [&] {
    gemeinsam = !datei.inTransaction() && datei.begin();
    const quint64 fehlerVorher = datei.errorCount();
    for (Zeile& z : zeilen) {
      // The entry's text, note and teacher stay as another path stored them.
      const int vorhanden = klNotensammlung->ReadANote(FSJ, FHJ, z.sid, FFachKZ);
      TKLNote& n = klNotensammlung->ANote;
      n.Schueler_ID = z.sid;
      n.Art = NotenartNote;
      n.Typ.clear();
      n.SJ = FSJ;
      n.HJ = FHJ;
      n.FachKZ = FFachKZ;
      n.Note = z.note;
      n.Kurs = z.kurs;
      n.FachName = z.fachName;
      n.Anmerkung = z.anmerkung;
      n.Wertung = -1;
      n.Gruppe = FFachGruppe;
      n.Block = 0;
      n.Datum = heute;
      if (vorhanden < 0 && n.Note.isEmpty() && n.Kurs.isEmpty() && n.FachName.isEmpty() && n.Anmerkung.isEmpty()) {
        // Nothing to store for a pupil without an entry: no empty row.
        leer << z.row;
        continue;
      }
      if (klNotensammlung->AddANote() != 1) {
        ok = false;
        break;
      }
      z.id = vorhanden >= 0 ? vorhanden : klNotensammlung->QY.lastInsertId();
      gespeichert << z;
    }
    // A failure of the file or its disk (gone, full, taken over) keeps every row for the next try:
    // nothing more is asked of the file, whose check before a commit would then take it for another's.
    dateiFehler = datei.errorCount() != fehlerVorher && !datei.fileProblem().isEmpty();
    if (gemeinsam && (dateiFehler || !datei.inTransaction() || !datei.commit())) {
      datei.rollback();
      gespeichert.clear();
      if (ok) {
        ok = false;
        klNotensammlung->Fehlertext.clear();
      }
    }
  });
  if (!ok && klNotensammlung->Fehlertext.isEmpty()) {
    // A lost file the data module has said already.
    const bool gesagt = datei.fileLost() && dmData->DateiVerloren();
    klNotensammlung->Fehlertext = QStringLiteral("Die Noten konnten nicht gespeichert werden.") +
                                  (gesagt ? QString() : QStringLiteral("\n\n") + DatenbankFehlerText(datei));
  }
  for (const int r : std::as_const(leer)) ShowModified(r, false);
  for (const Zeile& z : std::as_const(gespeichert)) {
    ShowModified(z.row, false);
    VornotenGespeichert(z.sid, z.id, z.note);
  }
  if (!gespeichert.isEmpty()) ShowSchueler();
  if (!ok) {
    AMeldung = klNotensammlung->Fehlertext.isEmpty() ? QStringLiteral("Die Noten konnten nicht gespeichert werden.")
                                                     : klNotensammlung->Fehlertext;
    return false;
  }
  FNoteModified = false;
  // Taken as typed, but a card would print "Versäumte Tage: 0 davon unentschuldigt: 1": said at once.
  QStringList widersprueche;
  for (const Zeile& z : std::as_const(gespeichert))
    if (const QString w = klNotensammlung->FehlzeitenWiderspruch(FSJ, FHJ, z.sid, FFachKZ); !w.isEmpty())
      widersprueche << Cell(z.row, colName) + QStringLiteral(": ") + w;
  if (!widersprueche.isEmpty())
    ui::showWarning(QStringLiteral("Bei diesen Schülern sind mehr unentschuldigte als versäumte Tage eingetragen; "
                                   "so stünde es auf dem Zeugnis. Bitte prüfen Sie die Fehlzeiten:\n\n") +
                    widersprueche.join(QLatin1Char('\n')));
  return true;
}

// ---- the text page

QWidget* TfrmNoteneingabe::CreateTextPage() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tbsTextfelder"));
  auto* layout = new QVBoxLayout(page);
  auto* kopf = new QHBoxLayout;
  btSchuelerPrev = ToolButton(page, QStringLiteral("btSchuelerPrev"), QStringLiteral("<"),
                              QStringLiteral("vorheriger Schüler"));
  auto* schueler = new SuchListe(page);
  schueler->Nehmen = [this](bool AReturn) { SchuelerNehmen(AReturn); };
  cbSchueler = schueler;
  cbSchueler->setObjectName(QStringLiteral("cbSchueler"));
  cbSchueler->setMaxVisibleItems(25);
  cbSchueler->setMinimumWidth(320);
  cbSchueler->setContextMenuPolicy(Qt::CustomContextMenu);
  btSchuelerNext = ToolButton(page, QStringLiteral("btSchuelerNext"), QStringLiteral(">"),
                              QStringLiteral("nächster Schüler"));
  imLock = new QLabel(page);
  imLock->setObjectName(QStringLiteral("imLock"));
  imLock->setPixmap(ui::icon(QStringLiteral("object-locked")).pixmap(24, 24));
  imLock->setToolTip(QStringLiteral("Schüler gesperrt - Daten können nicht verändert werden"));
  imLock->hide();
  lbFachTextfeld = new QLabel(page);
  lbFachTextfeld->setObjectName(QStringLiteral("lbFachTextfeld"));
  ui::keepPlacesWhenHidden({btSchuelerPrev, btSchuelerNext});
  kopf->addWidget(btSchuelerPrev);
  kopf->addWidget(cbSchueler);
  kopf->addWidget(btSchuelerNext);
  kopf->addWidget(imLock);
  kopf->addSpacing(20);
  kopf->addWidget(lbFachTextfeld, 1);
  kopf->addStretch();  // the buttons keep their size while the subject's name is hidden
  layout->addLayout(kopf);
  lbTextHinweis = new QLabel(QStringLiteral("Bitte wählen Sie oben einen Schüler aus, um seinen Text einzugeben."), page);
  lbTextHinweis->setObjectName(QStringLiteral("lbTextHinweis"));
  lbTextHinweis->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lbTextHinweis->setContentsMargins(4, 12, 4, 4);
  layout->addWidget(lbTextHinweis);

  auto* mitte = new QHBoxLayout;
  auto* editor = new TZeugnistextEditor(page);
  editor->KeyHook = [this](QKeyEvent* e) { return TextKey(e); };
  eText_WP = editor;
  eText_WP->setObjectName(QStringLiteral("eText_WP"));
  eText_WP->setAcceptRichText(false);
  eText_WP->setFont(QFont(QStringLiteral("Arial"), 11));
  miSymbol = new QAction(QStringLiteral("Symbol / Sonderzeichen einfügen..."), this);
  miSymbol->setObjectName(QStringLiteral("miSymbol"));
  connect(miSymbol, &QAction::triggered, this, &TfrmNoteneingabe::SymbolEinfuegen);
  editor->MenuHook = [this](QMenu* menu) {
    menu->addSeparator();
    miSymbol->setEnabled(!FTextLocked);
    menu->addAction(miSymbol);
    menu->addAction(QStringLiteral("Schriftanzeige vergrößern"), this, [this] { eText_WP->zoomIn(2); });
    menu->addAction(QStringLiteral("Schriftanzeige verkleinern"), this, [this] { eText_WP->zoomOut(2); });
    QAction* tb = menu->addAction(QStringLiteral("Markierten Text als Textbaustein speichern"), this,
                                  &TfrmNoteneingabe::TextAusBaustein);
    tb->setEnabled(eText_WP->textCursor().hasSelection());
  };
  mitte->addWidget(eText_WP, 1);
  auto* rechts = new QVBoxLayout;
  lbTextNote = new QLabel(QStringLiteral("Note"), page);
  lbTextNote->setObjectName(QStringLiteral("lbTextNote"));
  eTextNote = new QLineEdit(page);
  eTextNote->setObjectName(QStringLiteral("eTextNote"));
  eTextNote->setMaxLength(6);
  eTextNote->setAlignment(Qt::AlignCenter);
  eTextNote->setFixedWidth(80);
  eTextNote->installEventFilter(this);
  btTextbau = ToolButton(page, QStringLiteral("btTextbau"), QStringLiteral("&Textbausteine"), QString());
  btDeleteText = ToolButton(page, QStringLiteral("btDeleteText"), QStringLiteral("&Löschen"),
                            QStringLiteral("Text löschen"));
  btEintragAlleText = ToolButton(page, QStringLiteral("btEintragAlleText"), QStringLiteral("&Alle"),
                                 QStringLiteral("Eintrag bei allen Schülern einfügen"));
  btVNText = ToolButton(page, QStringLiteral("btVNText"), QStringLiteral("&Vorhalbjahr"),
                        QStringLiteral("Eintrag aus dem Vorhalbjahr übernehmen"));
  lbTrackbar = new QLabel(QStringLiteral("Schriftgröße"), page);
  lbTrackbar->setObjectName(QStringLiteral("lbTrackbar"));
  TrackBar = new QSlider(Qt::Horizontal, page);
  TrackBar->setObjectName(QStringLiteral("TrackBar"));
  TrackBar->setRange(50, 400);
  TrackBar->setSingleStep(10);
  TrackBar->setPageStep(10);
  TrackBar->setToolTip(QStringLiteral("Die Schriftgröße ändert nur die Anzeige, nicht das spätere Zeugnis."));
  for (QWidget* w : std::initializer_list<QWidget*>{lbTextNote, eTextNote, btTextbau, btDeleteText, btEintragAlleText,
                                                    btVNText, lbTrackbar, TrackBar})
    rechts->addWidget(w);
  rechts->addStretch();
  mitte->addLayout(rechts);
  layout->addLayout(mitte, 1);
  layout->addStretch();  // takes the room while the editor is hidden

  pmnuAnreden = new QMenu(this);
  pmnuAnreden->setObjectName(QStringLiteral("pmnuAnreden"));
  pmnuPrint = new QMenu(this);
  pmnuPrint->setObjectName(QStringLiteral("pmnuPrint"));
  miPrintEinzelfach = Aktion(pmnuPrint, QStringLiteral("miPrintEinzelfach"), QStringLiteral("Notensammlung Einzelfach"));
  miPrintSchueler = Aktion(pmnuPrint, QStringLiteral("miPrintSchueler"), QStringLiteral("Notensammlung alle ausgewählten Schüler"));
  miPrintNotenblatt = Aktion(pmnuPrint, QStringLiteral("miPrintNotenblatt"), QStringLiteral("Notenblatt Einzelschüler"));
  miPrintZeugnis = Aktion(pmnuPrint, QStringLiteral("miPrintZeugnis"), QStringLiteral("Zeugnis Einzelschüler"));
  connect(pmnuPrint, &QMenu::aboutToShow, this, &TfrmNoteneingabe::UpdatePrintMenu);
  connect(miPrintEinzelfach, &QAction::triggered, this, [this] { Drucken(Druck::Einzelfach); });
  connect(miPrintSchueler, &QAction::triggered, this, [this] { Drucken(Druck::Schueler); });
  connect(miPrintNotenblatt, &QAction::triggered, this, [this] { Drucken(Druck::Notenblatt); });
  connect(miPrintZeugnis, &QAction::triggered, this, [this] { Drucken(Druck::Zeugnis); });

  connect(cbSchueler, &QComboBox::activated, this, &TfrmNoteneingabe::SchuelerChanged);
  connect(cbSchueler, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    AnredenFill();
    pmnuAnreden->popup(cbSchueler->mapToGlobal(p));
  });
  connect(btSchuelerPrev, &QPushButton::clicked, this, [this] { SchuelerNavigieren(-1); });
  connect(btSchuelerNext, &QPushButton::clicked, this, [this] { SchuelerNavigieren(1); });
  connect(btTextbau, &QPushButton::clicked, this, &TfrmNoteneingabe::TextbausteinAuswahl);
  connect(btDeleteText, &QPushButton::clicked, this, &TfrmNoteneingabe::TextLoeschen);
  connect(btVNText, &QPushButton::clicked, this, &TfrmNoteneingabe::TextVorhalbjahr);
  connect(btEintragAlleText, &QPushButton::clicked, this, [this] {
    if (!SaveChanges()) return;
    {
      TfrmNotensammlungEintragAlleText dlg(this);
      dlg.Execute(FFachKZ);
    }
    LoadText();
  });
  connect(TrackBar, &QSlider::valueChanged, this, [this](int v) {
    TextfeldZoom = v;
    SetZoom(v);
  });
  connect(eText_WP, &QTextEdit::textChanged, this, &TfrmNoteneingabe::TextModified);
  connect(eTextNote, &QLineEdit::textEdited, this, &TfrmNoteneingabe::TextModified);
  return page;
}

void TfrmNoteneingabe::SetZoom(int AProzent) {
  QFont f(QStringLiteral("Arial"));
  f.setPointSizeF(11.0 * AProzent / 100.0);
  eText_WP->setFont(f);
  const QSignalBlocker block(TrackBar);
  TrackBar->setValue(AProzent);
}

void TfrmNoteneingabe::TextModified() {
  if (!FLoading) FNoteModified = true;
}

void TfrmNoteneingabe::FillSchueler() {
  cbSchueler->clear();
  cbSchueler->addItem(QStringLiteral("<Schüler auswählen>"), -1);
  FSchueler_ID = -1;
  FSchuelerIndex = 0;
  if (!klProg->DBOpen) return;
  db::Query& q = klNotensammlung->QYAuswahl;
  q.close();
  q.setSql(SchuelerAuswahlSQL());
  if (q.open())
    for (; !q.eof(); q.next())
      cbSchueler->addItem(q.asString(QStringLiteral("Name")) + QStringLiteral(", ") +
                              q.asString(QStringLiteral("Vorname")) + QStringLiteral("   ") +
                              q.asString(QStringLiteral("Klasse")),
                          int(q.asInteger(QStringLiteral("SID"))));
  q.close();
  const int n = cbSchueler->count() - 1;
  lbAnzahlSchueler->setText(klNotensammlung->Notenformat == 1
                                ? QStringLiteral("Notenverteilung (%1 Schüler)").arg(n)
                                : QStringLiteral("%1 Schüler").arg(n));
  cbSchueler->setCurrentIndex(0);
}

void TfrmNoteneingabe::SchuelerChanged(int AIndex) {
  if (static_cast<SuchListe*>(cbSchueler)->Sucht() || AIndex == FSchuelerIndex) return;
  if (!SaveChanges()) {
    cbSchueler->setCurrentIndex(FSchuelerIndex);
    return;
  }
  LoadText();
}

void TfrmNoteneingabe::SchuelerNehmen(bool AReturn) {
  if (FNimmt) return;
  const QScopedValueRollback<bool> nimmt(FNimmt, true);
  // Where the focus went: loading the text gives it to the editor.
  const QPointer<QWidget> ziel = AReturn ? nullptr : QApplication::focusWidget();
  if (cbSchueler->currentIndex() != FSchuelerIndex) SchuelerChanged(cbSchueler->currentIndex());
  if (AReturn)
    ZurEingabe();
  else if (ziel && ziel != cbSchueler && ziel->isVisible() && ziel->window() == this)
    ziel->setFocus(Qt::OtherFocusReason);
}

void TfrmNoteneingabe::SchuelerNavigieren(int ASchritt) {
  const int target = cbSchueler->currentIndex() + ASchritt;
  if (target < 0 || target >= cbSchueler->count()) return;
  if (!SaveChanges()) return;
  cbSchueler->setCurrentIndex(target);
  LoadText();
}

void TfrmNoteneingabe::LoadText() {
  if (!klProg->DBOpen) return;
  FLoading = true;
  FSchuelerIndex = cbSchueler->currentIndex();
  FSchueler_ID = cbSchueler->currentData().toInt();
  btSchuelerPrev->setVisible(FSchuelerIndex > 0);
  btSchuelerNext->setVisible(FSchuelerIndex < cbSchueler->count() - 1);
  FTextLocked = false;
  if (FSchueler_ID >= 0) {
    SchuelerLoad(FSchueler_ID);
    FTextLocked = klSchueler->MLocked;
  }
  const bool sichtbar = FSchueler_ID >= 0;
  eText_WP->setVisible(sichtbar);
  lbTextNote->setVisible(sichtbar && FMNotenfeld);
  eTextNote->setVisible(sichtbar && FMNotenfeld);
  for (QWidget* w : std::initializer_list<QWidget*>{lbFachTextfeld, btTextbau, btDeleteText, btEintragAlleText, btVNText,
                                                    lbTrackbar, TrackBar})
    w->setVisible(sichtbar && !FTextLocked);
  for (QWidget* w : std::initializer_list<QWidget*>{btTextbau, btDeleteText, btEintragAlleText, btVNText})
    if (Schreibgeschuetzt()) w->setVisible(false);
  lbFachTextfeld->setVisible(sichtbar);
  lbTextHinweis->setVisible(!sichtbar);
  imLock->setVisible(sichtbar && FTextLocked);
  eText_WP->clear();
  eTextNote->clear();
  FTextFormatiert = false;
  if (sichtbar) {
    klNotensammlung->ReadANote(FSJ, FHJ, FSchueler_ID, FFachKZ);
    FTextFormatiert = ZeugnistextLaden(*eText_WP, klNotensammlung->ANote.Text);
    eTextNote->setText(klNotensammlung->ANote.Note);
    eText_WP->setReadOnly(FTextLocked || Schreibgeschuetzt());
    eTextNote->setReadOnly(FTextLocked || Schreibgeschuetzt());
    eText_WP->moveCursor(QTextCursor::End);
    eText_WP->setFocus();
  }
  FLoading = false;
  FNoteModified = false;
}

bool TfrmNoteneingabe::SaveText(QString& AMeldung) {
  if (FSchueler_ID < 0 || FTextLocked) {
    FNoteModified = false;
    return true;
  }
  // The grade beside the text is a grade of the scale, whatever the subject's group.
  QString note;
  if (FMNotenfeld) {
    const TKLEingabeUrteil urteil = NotePruefen(eTextNote->text());
    if (!EingabeAnnehmen(urteil)) {
      eTextNote->setFocus();
      eTextNote->selectAll();
      return false;
    }
    note = urteil.Wert;
  }
  // A formatted text stays formatted; a plain one is stored as it was typed.
  const QString text = ZeugnistextSpeichern(*eText_WP, FTextFormatiert, false);
  // Written away from the window, as the grades are: on a share that hangs the wait box comes.
  bool ok = true;
  db::runAway(dmData->DBConnection, QStringLiteral("Text wird gespeichert ..."), [&] {
    const bool vorhanden = klNotensammlung->ReadANote(FSJ, FHJ, FSchueler_ID, FFachKZ) >= 0;
    TKLNote& n = klNotensammlung->ANote;
    n.Text = text;
    if (FMNotenfeld) n.Note = note;
    if (!vorhanden && n.Text.isEmpty() && n.Note.isEmpty()) return;  // nothing typed, nothing stored
    n.Art = NotenartText;
    n.Gruppe = FFachGruppe;
    n.Datum = QDate::currentDate();
    ok = klNotensammlung->AddANote() == 1;
  });
  if (!ok) {
    AMeldung = QStringLiteral("Fehler beim Speichern des Textfeldes\n\n") + klNotensammlung->Fehlertext;
    return false;
  }
  FNoteModified = false;
  return true;
}

void TfrmNoteneingabe::InsertText(const QString& AText) {
  if (AText.isEmpty()) return;
  // A formatted text makes the stored text formatted from now on.
  if (TBInsertText(*eText_WP, AText)) FTextFormatiert = true;
  FNoteModified = true;
}

bool TfrmNoteneingabe::TextKey(QKeyEvent* AEvent) {
  // Only moving and copying in a locked pupil's text, or in a file opened read only.
  if (SchreibschutzGetippt(AEvent)) return true;
  if (FTextLocked) return GesperrtGetippt(AEvent);
  if (eText_WP->isReadOnly()) return IstTippen(AEvent);
  if (AEvent->key() == Qt::Key_F11) {
    TextbausteinAuswahl();
    return true;
  }
  if (AEvent->key() == Qt::Key_F12) {
    TextbausteinCode();
    return true;
  }
  const QString typed = AEvent->text();
  if (ZeugnistextTaste(*eText_WP, AEvent, FTextFormatiert)) {
    FNoteModified = true;
    return true;
  }
  // A completed "mfg" becomes the closing phrase.
  if (typed.size() == 1 && !typed.at(0).isLetterOrNumber() && typed.at(0).isPrint()) {
    QTextCursor c = eText_WP->textCursor();
    const QString block = c.block().text().left(c.positionInBlock());
    if (block == QLatin1String("mfg") || block.endsWith(QLatin1String(" mfg")) ||
        block.endsWith(QLatin1String("\tmfg"))) {
      c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, 3);
      c.removeSelectedText();
      c.insertText(QStringLiteral("Mit freundlichen Grüßen"));
      c.insertBlock();
      eText_WP->setTextCursor(c);
      FNoteModified = true;
      return true;
    }
  }
  return false;
}

void TfrmNoteneingabe::TextbausteinAuswahl() {
  if (FTextLocked || FSchueler_ID < 0) return;
  klTextbausteine->ABereich = TKLNotensammlung::GetFachTBKategorie(FFachKZ);
  if (!FTBSelect) {
    FTBSelect = new TfrmTBSelectZeugnis(this);
    connect(FTBSelect, &TfrmTBSelectZeugnis::inserted, this, [this](bool formatiert) {
      FTextFormatiert = FTextFormatiert || formatiert;
      FNoteModified = true;
    });
  }
  FTBSelect->Zeigen(eText_WP, this);
}

void TfrmNoteneingabe::HideTBSelect() {
  if (FTBSelect) FTBSelect->hide();
}

void TfrmNoteneingabe::TextbausteinCode() {
  if (FTextLocked || FSchueler_ID < 0) return;
  HideTBSelect();
  InsertText(klTextbausteine->GetTB(this).Text);
  eText_WP->setFocus();
}

void TfrmNoteneingabe::TextLoeschen() {
  if (FTextLocked || FSchueler_ID < 0) return;
  HideTBSelect();
  if (!ui::confirmDestructive(QStringLiteral("Möchten Sie den Text wirklich löschen?"), klProg->PName)) return;
  eText_WP->clear();
  FTextFormatiert = false;
  FNoteModified = true;
  SaveChanges();
}

void TfrmNoteneingabe::TextVorhalbjahr() {
  if (FTextLocked || FSchueler_ID < 0) return;
  HideTBSelect();
  TfrmVornoteText dlg(this);
  dlg.setWindowTitle(QStringLiteral("Zeugnisse Vorhalbjahre"));
  dlg.lbTitel->setText(lbFachTextfeld->text());
  if (!dlg.Execute(FSchueler_ID, FFachKZ)) return;
  eText_WP->clear();
  FTextFormatiert = IsRTFText(dlg.AuswahlText);
  InsertText(dlg.AuswahlText);
  eText_WP->setFocus();
  FNoteModified = true;
  SaveChanges();
}

void TfrmNoteneingabe::SymbolEinfuegen() {
  if (FTextLocked || FSchueler_ID < 0) return;
  if (!FSymbolDlg) FSymbolDlg = new TWPSymbolDlg(this);
  FSymbolDlg->ShowFor(eText_WP);
}

void TfrmNoteneingabe::TextAusBaustein() {
  const QString auswahl = eText_WP->textCursor().selectedText().trimmed();
  if (auswahl.isEmpty()) {
    ui::showMessage(QStringLiteral("Bitte zunächst den gewünschten Text mit der Maus markieren"));
    return;
  }
  if (!klProg->CheckPWAdmin()) return;
  klTextbausteine->DLGTBNewFromText(QString(), auswahl, FFachKZ, 0, false, this);
}

void TfrmNoteneingabe::AnredenFill() {
  pmnuAnreden->clear();
  if (FSchueler_ID < 0) return;
  const QStringList anreden = QStringList{QStringLiteral("<Schülervornames>"), klSchueler->Name,
                                          klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name} +
                              ZeugnisAnredeFormen();
  for (int i = 0; i < anreden.size(); ++i) {
    QAction* a = pmnuAnreden->addAction(klTextbausteine->TrimTBString(anreden[i]));
    a->setObjectName(QStringLiteral("pmnuP%1").arg(i + 1));
    connect(a, &QAction::triggered, this, [this, a] {
      if (!eText_WP->isVisible() && FSchueler_ID < 0) return;
      if (FTextLocked) return;
      InsertText(a->text().trimmed() + QLatin1Char(' '));
      eText_WP->setFocus();
    });
  }
}
