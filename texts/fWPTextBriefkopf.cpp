/*
 * A modal editor for the school's own head document, which is kept under the key "Standardkopf" in
 * the settings category given to execute. The constructor builds the buttons, the page view on the
 * member document FDoc, the format toolbar, the format menu and the context menu. It then wires
 * them to the shared editor commands, and nearly every command that changes the text ends with
 * FDoc.reformat() so the page view is laid out again. execute must run before the dialog is shown:
 * it sets FKopfKZ, loads the stored head through KopfLaden and adapts titles and buttons to
 * read-only mode. Speichern writes the head back and closes. done stands between every way of
 * closing and the loss of unsaved edits.
 */
#include "texts/fWPTextBriefkopf.h"

#include <QComboBox>
#include <QCursor>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextCharFormat>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <tuple>

#include "core/KLEinstellungen.h"
#include "core/Data.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Dialogs.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "platform/image/PictureReader.h"
#include "platform/ui/Icons.h"
#include "texts/KLFormular.h"
#include "texts/KLWPT.h"
#include "texts/KLWPTMerge.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fKLWPTDialoge.h"

namespace {
const QString kStandardkopf = QStringLiteral("Standardkopf");
}

TfrmWPTextBriefkopf::TfrmWPTextBriefkopf(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmWPTextBriefkopf"));
  setWindowTitle(QStringLiteral("Formulare anpassen"));
  setMinimumSize(640, 400);
  auto* lay = new QVBoxLayout(this);
  lbTitel = ui::newBoldLabel(QStringLiteral("lbTitel"), this, 1.3);
  lay->addWidget(lbTitel);
  auto* info = new QLabel(QStringLiteral(
      "Hier können Sie eine eigene Kopfzeile erstellen, die bei der Auswahl von Musterformularen anstelle des "
      "Standardkopfes eingefügt werden kann.\n(Über die rechte Maustaste kann ein Menü mit Formatierungsfunktionen "
      "eingeblendet werden.)"), this);
  info->setWordWrap(true);
  lay->addWidget(info);
  auto knopf = [this](const QString& AText, const char* AName, const QString& AHint) {
    auto* b = new QPushButton(AText, this);
    b->setObjectName(QString::fromLatin1(AName));
    b->setToolTip(AHint);
    return b;
  };
  btOeffnen = knopf(QStringLiteral("&Öffnen..."), "btOeffnen", {});
  btDateiSpeichern = knopf(QStringLiteral("In &Datei speichern..."), "btDateiSpeichern", {});
  btDownload = knopf(QStringLiteral("Do&wnload"), "btDownload", {});
  btFormat = knopf(QStringLiteral("&Format"), "btFormat", QStringLiteral("Formatierungsfunktionen aufrufen"));
  btLoeschen = knopf(QStringLiteral("&Löschen"), "btLoeschen", QStringLiteral("Textfeld löschen"));
  btSpeichern = knopf(QStringLiteral(" &Speichern"), "btSpeichern", QStringLiteral("Briefkopf zur Anwendung im Programm speichern"));
  btSchliessen = knopf(QStringLiteral(" Sc&hließen"), "btSchliessen", QStringLiteral("Fenster schließen"));
  auto* oben = new QHBoxLayout;
  for (QPushButton* b : {btOeffnen, btDateiSpeichern, btDownload, btFormat, btLoeschen}) oben->addWidget(b);
  oben->addStretch(1);
  lay->addLayout(oben);
  wpt1 = new wp::PageView(this);
  wpt1->setObjectName(QStringLiteral("wpt1"));
  // FDoc is a member, so the document the view points at lives as long as the dialog.
  wpt1->setWpDocument(&FDoc);
  wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth);
  // Needs wpt1 to exist already and must come before tbFormat is added to the layout on the next
  // line.
  ToolbarAufbauen();
  lay->addWidget(tbFormat);
  WPTLinealeEinfuegen(lay, wpt1, this);
  auto* unten = new QHBoxLayout;
  unten->addStretch(1);
  unten->addWidget(btSpeichern);
  unten->addWidget(btSchliessen);
  lay->addLayout(unten);
  FDoc.setTextObjectPainter(WPTTextObjectText);
  FDoc.setFieldPreview(WPTFeldvorschau());

  pmFormat = new QMenu(this);
  pmFormat->setObjectName(QStringLiteral("pmFormat"));
  connect(pmFormat->addAction(QStringLiteral("Zeichen-Format")), &QAction::triggered, this, [this] {
    QTextCursor c = wpt1->textCursor();
    if (wp::characterDialog(c, this)) wpt1->setTextCursor(c), FDoc.reformat();
  });
  connect(pmFormat->addAction(QStringLiteral("Absatz-Format")), &QAction::triggered, this, [this] {
    QTextCursor c = wpt1->textCursor();
    if (wp::paragraphDialog(c, this)) FDoc.reformat();
  });
  // The editors' shared format commands, under this menu's short names.
  const QMap<QString, QString> formate = {{QStringLiteral("Rahmen"), QStringLiteral("Rahmen")},
                                          {QStringLiteral("Tabulator"), QStringLiteral("Tabulator")},
                                          {QStringLiteral("Symbol"), QStringLiteral("Symbol einfügen")}};
  // Only the shared commands named in formate get a menu entry, labelled with the mapped text, so
  // "Symbol" appears as "Symbol einfügen". Entries follow the order of WPTFormatBefehle, not the
  // order of the map.
  for (const WPTEditorBefehl& b : WPTFormatBefehle(FDoc, wpt1, this)) {
    if (!formate.contains(b.Name)) continue;
    // The command's function is copied out so the lambda keeps its own copy after the loop
    // variable is gone.
    const auto ausfuehren = b.Ausfuehren;
    connect(pmFormat->addAction(formate.value(b.Name)), &QAction::triggered, this, [this, ausfuehren] {
      if (ausfuehren()) FDoc.reformat();
    });
  }
  QMenu* bild = pmFormat->addMenu(QStringLiteral("Bild einfügen"));
  QAction* bildText = bild->addAction(QStringLiteral("an aktueller Cursorposition"));
  bildText->setObjectName(QStringLiteral("pmBildText"));
  connect(bildText, &QAction::triggered, this, [this] {
    if (WPTBildEinfuegen(FDoc, wpt1, false, QStringLiteral("Bild einfügen"), FDir)) {
      FDoc.setModified(true);
      FDoc.reformat();
    }
  });
  connect(bild->addAction(QStringLiteral("Bildposition und Textumbruch ändern")), &QAction::triggered, this, [this] {
    // A selected picture gets its own menu at the mouse position. Without one, BildMenue returns
    // nullptr and only the hint is shown.
    if (QMenu* menu = BildMenue(WPTTextBildAusgewaehlt(FDoc, wpt1))) return menu->popup(QCursor::pos());
    ui::showMessage(QStringLiteral("Bitte zunächst Bild durch Anklicken auswählen"));
  });
  connect(pmFormat->addAction(QStringLiteral("Seite einrichten...")), &QAction::triggered, this, [this] {
    if (wp::pageSetupDialog(FDoc, this)) FDoc.reformat();
  });
  wpt1->setContextMenuPolicy(Qt::CustomContextMenu);
  // This lambda reads pmKontext only when the right click happens, so it works even though
  // pmKontext is created further down.
  connect(wpt1, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    // On a picture its own menu, elsewhere the editing commands and the format menu.
    QMenu* menu = BildMenue(WPTTextBildAt(FDoc, wpt1, p));
    (menu ? menu : pmKontext)->popup(wpt1->viewport()->mapToGlobal(p));
  });
  // The format menu opens at a fixed point of the dialog, 20 by 200 pixels from its top left
  // corner, not at the button.
  connect(btFormat, &QPushButton::clicked, this, [this] { pmFormat->popup(mapToGlobal(QPoint(20, 200))); });
  connect(btSpeichern, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::Speichern);
  // accept goes through done(), which asks about unsaved edits before the window closes.
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
  connect(btLoeschen, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::Loeschen);
  connect(btDateiSpeichern, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::DateiSpeichern);
  connect(btOeffnen, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::DateiOeffnen);
  connect(btDownload, &QPushButton::clicked, this, &TfrmWPTextBriefkopf::Download);
  // The clipboard keys of every editor (undo and Ctrl+B, Ctrl+I, Ctrl+U are the view's own).
  const QMap<QString, QKeySequence> tasten = {{QStringLiteral("Ausschneiden"), QKeySequence::Cut},
                                              {QStringLiteral("Kopieren"), QKeySequence::Copy},
                                              {QStringLiteral("Einfuegen"), QKeySequence::Paste}};
  // Of the shared editing commands, only those with a key in tasten become actions. Because they
  // are added to the dialog itself, their keys work anywhere in the window.
  for (const WPTEditorBefehl& b : WPTBearbeitenBefehle(FDoc, wpt1)) {
    if (!tasten.contains(b.Name)) continue;
    auto* a = new QAction(b.Text, this);
    // The name becomes e.g. "acKopieren", which the context menu below looks up by name.
    a->setObjectName(QStringLiteral("ac") + b.Name);
    a->setShortcut(tasten.value(b.Name));
    const auto ausfuehren = b.Ausfuehren;
    connect(a, &QAction::triggered, this, [this, ausfuehren] {
      if (ausfuehren()) FDoc.reformat();
    });
    addAction(a);
  }
  pmKontext = new QMenu(this);
  pmKontext->setObjectName(QStringLiteral("pmKontext"));
  QAction* rueckgaengig = pmKontext->addAction(QStringLiteral("&Rückgängig"));
  rueckgaengig->setObjectName(QStringLiteral("acRueckgaengig"));
  rueckgaengig->setShortcut(QKeySequence::Undo);
  rueckgaengig->setShortcutContext(Qt::WidgetShortcut);  // shown only: the view takes the key itself
  connect(rueckgaengig, &QAction::triggered, this, [this] {
    if (wpt1->undo()) FDoc.reformat();
  });
  pmKontext->addSeparator();
  // findChild only finds the actions made by the loop above, so this must come after it. A name
  // the loop did not create is simply left out.
  for (const char* name : {"acAusschneiden", "acKopieren", "acEinfuegen"})
    if (QAction* a = findChild<QAction*>(QString::fromLatin1(name))) pmKontext->addAction(a);
  pmKontext->addSeparator();
  // The same QAction objects sit in both menus, so either entry runs the same handler.
  pmKontext->addActions(pmFormat->actions());
  // Keeps the font and size boxes in step with the caret.
  connect(wpt1, &wp::PageView::cursorMoved, this, &TfrmWPTextBriefkopf::ZeigeFormat);
  wp::keepFocusInText(this, wpt1);
}

void TfrmWPTextBriefkopf::ToolbarAufbauen() {
  // The shared format bar comes first. The controls below are inserted before its first action or
  // appended after its last.
  tbFormat = WPTFormatLeiste(FDoc, wpt1, this);
  // Font, size and colour before the shared buttons.
  QAction* vorne = tbFormat->actions().value(0);
  cbSchrift = new QFontComboBox(tbFormat);
  cbSchrift->setObjectName(QStringLiteral("cbSchrift"));
  cbSchrift->setToolTip(QStringLiteral("Schriftart"));
  tbFormat->insertWidget(vorne, cbSchrift);
  connect(cbSchrift, &QComboBox::activated, this, [this] {
    QTextCharFormat f;
    // Only the family is set, so a merge leaves size, weight and colour as they were.
    f.setFontFamilies({cbSchrift->currentFont().family()});
    Zeichenformat(f);
  });
  cbGroesse = new QComboBox(tbFormat);
  cbGroesse->setObjectName(QStringLiteral("cbGroesse"));
  cbGroesse->setToolTip(QStringLiteral("Schriftgröße"));
  cbGroesse->setEditable(true);
  cbGroesse->setValidator(new QIntValidator(4, 200, cbGroesse));
  for (int pt : {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 28, 36, 48, 72}) cbGroesse->addItem(QString::number(pt));
  tbFormat->insertWidget(vorne, cbGroesse);
  connect(cbGroesse, &QComboBox::activated, this, [this] {
    const int pt = cbGroesse->currentText().toInt();
    // The validator only limits typing. Empty text turns into 0 through toInt and is dropped here.
    if (pt < 4 || pt > 200) return;
    QTextCharFormat f;
    f.setFontPointSize(pt);
    Zeichenformat(f);
  });
  auto* farbe = new QToolButton(tbFormat);
  farbe->setObjectName(QStringLiteral("btFarbe"));
  farbe->setIcon(ui::icon(QStringLiteral("format-text-color")));
  farbe->setToolTip(QStringLiteral("Schriftfarbe"));
  farbe->setPopupMode(QToolButton::InstantPopup);
  auto* farben = new QMenu(farbe);
  farben->setObjectName(QStringLiteral("pmFarbe"));
  for (const auto& [name, rgb] : {std::pair{"Schwarz", 0x000000}, {"Grau", 0x606060}, {"Rot", 0xc00000}, {"Dunkelrot", 0x800000},
                                  {"Blau", 0x0050c0}, {"Dunkelblau", 0x002060}, {"Grün", 0x008000}, {"Dunkelgrün", 0x004020}}) {
    // A 16×16 swatch of the colour serves as the entry's icon.
    QPixmap muster(16, 16);
    muster.fill(QColor(rgb));
    const QColor c(rgb);
    connect(farben->addAction(QIcon(muster), QString::fromUtf8(name)), &QAction::triggered, this, [this, c] {
      QTextCharFormat f;
      f.setForeground(c);
      Zeichenformat(f);
    });
  }
  farbe->setMenu(farben);
  tbFormat->insertWidget(vorne, farbe);
  tbFormat->insertSeparator(vorne);
  // Superscript beside underline.
  const QList<QAction*> aktionen = tbFormat->actions();
  QAction* nachUnterstrichen = nullptr;
  // The loop stops one short of the end because it takes the action after "acUnterstrichen". If
  // that action is missing or last, the pointer stays nullptr and insertAction appends the new
  // button at the end.
  for (int i = 0; i + 1 < aktionen.size(); ++i)
    if (aktionen.at(i)->objectName() == QLatin1String("acUnterstrichen")) nachUnterstrichen = aktionen.at(i + 1);
  auto* hoch = new QAction(ui::icon(QStringLiteral("format-text-superscript")), QStringLiteral("Hochgestellt"), tbFormat);
  hoch->setObjectName(QStringLiteral("acHochgestellt"));
  tbFormat->insertAction(nachUnterstrichen, hoch);
  connect(hoch, &QAction::triggered, this, [this] {
    QTextCharFormat f;
    // Acts as a toggle. Superscript at the caret goes back to normal, and anything else becomes
    // superscript.
    const bool ist = wpt1->textCursor().charFormat().verticalAlignment() == QTextCharFormat::AlignSuperScript;
    f.setVerticalAlignment(ist ? QTextCharFormat::AlignNormal : QTextCharFormat::AlignSuperScript);
    Zeichenformat(f);
  });
  tbFormat->addSeparator();
  cbZoom = new QComboBox(tbFormat);
  cbZoom->setObjectName(QStringLiteral("cbZoom"));
  cbZoom->setToolTip(QStringLiteral("Zoom"));
  cbZoom->addItems({QStringLiteral("Seitenbreite"), QStringLiteral("ganze Seite"), QStringLiteral("75 %"), QStringLiteral("100 %"),
                    QStringLiteral("200 %")});
  tbFormat->addWidget(cbZoom);
  connect(cbZoom, &QComboBox::activated, this, [this](int i) {
    if (i == 0) wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth);
    else if (i == 1) wpt1->setZoomMode(wp::PageView::ZoomMode::WholePage);
    else wpt1->setZoom(cbZoom->itemText(i).section(QLatin1Char(' '), 0, 0).toInt());
  });
  // The box says the zoom the view has, however it was reached (also Ctrl+wheel).
  const auto zoomZeigen = [this](int APercent) {
    const auto mode = wpt1->zoomMode();
    if (mode != wp::PageView::ZoomMode::Percent) {
      cbZoom->setCurrentIndex(mode == wp::PageView::ZoomMode::PageWidth ? 0 : 1);
      return;
    }
    const QString text = QStringLiteral("%1 %").arg(APercent);
    if (cbZoom->findText(text) < 0) {
      // One item stands for a zoom of the wheel; the fixed ones stay as they are.
      if (cbZoom->count() > 5) cbZoom->setItemText(5, text);
      else cbZoom->addItem(text);
    }
    cbZoom->setCurrentIndex(cbZoom->findText(text));
  };
  // Connected with cbZoom as context, so the update stops once the box is destroyed. The call
  // below shows the zoom the view starts with.
  connect(wpt1, &wp::PageView::zoomChanged, cbZoom, zoomZeigen);
  zoomZeigen(wpt1->zoom());
  QAction* undo = tbFormat->addAction(ui::icon(QStringLiteral("edit-undo")), QStringLiteral("Rückgängig"));
  undo->setObjectName(QStringLiteral("acRueckgaengig"));
  connect(undo, &QAction::triggered, this, [this] { wpt1->undo(); });
  tbFormat->addSeparator();
  QAction* tabelle = tbFormat->addAction(ui::icon(QStringLiteral("insert-table")), QStringLiteral("Tabelle einfügen..."));
  tabelle->setObjectName(QStringLiteral("acTabelleEinfuegen"));
  connect(tabelle, &QAction::triggered, this, [this] {
    if (WPTTabelleEinfuegen(FDoc, wpt1)) FDoc.reformat();
  });
  auto* tabellen = new QToolButton(tbFormat);
  tabellen->setObjectName(QStringLiteral("btTabellen"));
  tabellen->setText(QStringLiteral("Tabelle"));
  tabellen->setToolTip(QStringLiteral("Tabellenbefehle"));
  tabellen->setPopupMode(QToolButton::InstantPopup);
  auto* befehle = new QMenu(tabellen);
  befehle->setObjectName(QStringLiteral("pmTabellen"));
  for (const auto& [text, name, op] :
       {std::tuple{"Zeilen löschen", "acZeilenLoeschen", WPTTabellenOp::ZeilenLoeschen},
        {"Spalten löschen", "acSpaltenLoeschen", WPTTabellenOp::SpaltenLoeschen},
        {"Zellen teilen", "acZellenTeilen", WPTTabellenOp::ZellenTeilen},
        {"Zellen verbinden", "acZellenVerbinden", WPTTabellenOp::ZellenVerbinden},
        {"Kopie der aktuellen Tabellenzeile einfügen", "acZeileKopieren", WPTTabellenOp::ZeileKopieren}}) {
    QAction* a = befehle->addAction(QString::fromUtf8(text));
    a->setObjectName(QString::fromLatin1(name));
    // The structured binding is copied into an init-capture, since such bindings cannot be
    // captured directly before C++20.
    connect(a, &QAction::triggered, this, [this, op = op] {
      QTextCursor c = wpt1->textCursor();
      // When the operation does not apply at the caret, the view and the layout are left
      // untouched.
      if (!WPTTabellenOperation(c, op)) return;
      wpt1->setTextCursor(c);
      FDoc.reformat();
    });
  }
  connect(befehle->addAction(QStringLiteral("Tabelleneigenschaften...")), &QAction::triggered, this, [this] {
    if (DLGTabelleneigenschaften(FDoc, wpt1->textCursor())) FDoc.reformat();
  });
  tabellen->setMenu(befehle);
  tbFormat->addWidget(tabellen);
}

void TfrmWPTextBriefkopf::Zeichenformat(const QTextCharFormat& AFormat) {
  QTextCursor c = wpt1->textCursor();
  // Merging sets only the properties present in AFormat and keeps the rest of the existing format.
  c.mergeCharFormat(AFormat);
  // The cursor is handed back so the view uses the merged format, including for the next typed
  // character when nothing is selected.
  wpt1->setTextCursor(c);
  FDoc.reformat();
  wpt1->setFocus();
  // Refreshes the boxes, since the new format may have changed font or size at the caret.
  ZeigeFormat();
}

void TfrmWPTextBriefkopf::ZeigeFormat() {
  // What the format leaves open, the text's default font says.
  const QTextCursor c = wpt1->textCursor();
  // resolve takes each property the character format leaves unset from the document's default
  // font.
  const QFont font = c.charFormat().font().resolve(c.document()->defaultFont());
  // The blockers keep the boxes from emitting their change signals while the code sets them.
  const QSignalBlocker a(cbSchrift), b(cbGroesse);
  cbSchrift->setCurrentFont(font);
  const double pt = font.pointSizeF();
  // pointSizeF is not positive when the size is given in pixels, and the box is then left empty. A
  // size of 10.5 shows as "11".
  cbGroesse->setEditText(pt > 0 ? QString::number(qRound(pt)) : QString());
}

QMenu* TfrmWPTextBriefkopf::BildMenue(int APos) {
  // A negative position means there is no picture, and the caller then shows its fallback.
  if (APos < 0) return nullptr;
  QMenu* menu = WPTTextBildMenue(FDoc, wpt1, APos, this, [this] {
    FDoc.setModified(true);
    FDoc.reformat();
  });
  // A head becomes the header of a form's first page: only its text goes there, so a picture stays in
  // the text.
  for (const char* fest : {"pmBildSeite", "pmBildSeiteBeide"})
    if (QAction* a = menu->findChild<QAction*>(QString::fromLatin1(fest))) a->setVisible(false);
  return menu;
}

QString TfrmWPTextBriefkopf::KopfArt() const {
  // Only the exact category "ZEUGNISKOPF-WPT" counts as a report-card head. Every other category,
  // including an empty one, is treated as a letter head.
  return FKopfKZ == QLatin1String("ZEUGNISKOPF-WPT") ? QStringLiteral("Zeugniskopf") : QStringLiteral("Briefkopf");
}

// Used by execute and after a download. It always starts from an empty document with the head's
// page margins, then loads whatever is stored.
void TfrmWPTextBriefkopf::KopfLaden() {
  FDoc.clear();
  wp::PageSetup page = FDoc.pageSetup();
  // Left and right margins of 2 cm, no top margin, and the bottom margin is kept. The twips value
  // is turned into millimetres by ×25.4/1440, because 1440 twips make an inch of 25.4 mm.
  page.marginsMm = QMarginsF(CmToTwips(2) * 25.4 / 1440.0, 0, CmToTwips(2) * 25.4 / 1440.0, page.marginsMm.bottom());
  FDoc.setPageSetup(page);
  FKopf = klOptions->ReadDBBLB(FKopfKZ, kStandardkopf, QString());
  // With nothing stored, the document stays empty.
  if (!FKopf.isEmpty()) wp::loadAny(FDoc, FKopf.toUtf8());
  // Cleared after loading, so a freshly read head does not count as an edit and done() does not
  // ask about it.
  FDoc.setModified(false);
  // The caret starts at the beginning of the body.
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  FDoc.reformat();
}

bool TfrmWPTextBriefkopf::execute(const QString& AKopfKZ) {
  // Must be set before KopfLaden and KopfArt, which both depend on the category.
  FKopfKZ = AKopfKZ;
  KopfLaden();
  const QString art = KopfArt();
  wpt1->setFocus();
  lbTitel->setText(art == QLatin1String("Zeugniskopf") ? QStringLiteral("Eigenen Zeugniskopf bearbeiten (VXZ-Formulare)")
                                                       : QStringLiteral("Eigenen Briefkopf bearbeiten"));
  btDateiSpeichern->setToolTip(art + QStringLiteral(" in Datei speichern"));
  btOeffnen->setToolTip(QStringLiteral("Gespeicherten %1 aus Datei einlesen").arg(art));
  btDownload->setToolTip(art + QStringLiteral(" und neue Formulare über Internetverbindung herunterladen"));
  btSpeichern->setToolTip(art + QStringLiteral(" zur Anwendung im Programm speichern"));
  // Read only: the title says so, the first key that would change the head is refused with the reason,
  // and what would replace the head is not offered.
  setWindowTitle(SchreibschutzTitel(windowTitle()));
  SchreibschutzAnTasten(this);
  // Only the buttons that would replace or store the head are disabled. Saving to a file and
  // downloading stay available.
  for (QPushButton* b : {btOeffnen, btLoeschen, btSpeichern}) b->setEnabled(!Schreibgeschuetzt());
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

bool TfrmWPTextBriefkopf::SchreibschutzVerwerfen(const QString& AGrund) {
  SchreibschutzNachtragen(this);
  btSpeichern->setEnabled(false);
  // If the user keeps the typing, nothing is closed and false is returned.
  if (!EingabenVerwerfen(AGrund)) return false;
  // Cleared before reject, so done() finds no edits and does not ask a second time.
  FDoc.setModified(false);
  reject();
  return true;
}

void TfrmWPTextBriefkopf::Speichern() {
  if (Schreibgeschuetzt()) {
    // The save button is disabled when read-only, but this still covers a head that became
    // read-only while the window was open.
    SchreibschutzVerwerfen(QString());
    return;
  }
  const QString kopf = QString::fromUtf8(wp::saveNative(FDoc));
  // The window stays open when the head could not be stored, so nothing typed is lost. The failure
  // is said once: the file's own reason where it has one.
  db::Connection& datei = dmData->DBConnection;
  QString grund;
  bool gespeichert = false;
  {
    const db::ErrorsToCaller still(datei, true);
    // Comparing the error count before and after shows whether this very write raised an error.
    // Only then, and only when the file is still there, is the file's own reason taken.
    const quint64 fehlerVorher = datei.errorCount();
    gespeichert = klOptions->WriteDBBLB(FKopfKZ, kStandardkopf, kopf);
    if (!gespeichert && datei.errorCount() != fehlerVorher && !datei.fileLost()) grund = datei.fileProblem();
  }
  if (!gespeichert) {
    // Another program took the file over meanwhile: the head stays to be copied, or goes.
    if (Schreibgeschuetzt()) {
      SchreibschutzVerwerfen(grund);
      return;
    }
    ui::prompter().messageBox(QStringLiteral("Kopf konnte nicht gespeichert werden.") +
                                  (grund.isEmpty() ? QString() : QStringLiteral("\n\n") + grund),
                              KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  // FKopf changes only after a successful write.
  FKopf = kopf;
  // Cleared before accept so that done() does not ask about saving again.
  FDoc.setModified(false);
  accept();
}

void TfrmWPTextBriefkopf::done(int r) {
  // "Schließen", Escape and the close box: unsaved typing is not dropped without asking.
  if (FDoc.isModified() && Schreibgeschuetzt()) {
    if (!EingabenVerwerfen()) return;
    FDoc.setModified(false);
  }
  if (FDoc.isModified()) {
    const int antwort = ui::askSaveChanges(KLProgName(), QStringLiteral("Der %1 wurde geändert.").arg(KopfArt()),
                                           QStringLiteral("Sollen die Änderungen gespeichert werden?"));
    // Yes saves, and the window closes only if saving succeeds, through accept, which calls done
    // again with nothing modified. Cancel keeps the window open, and No closes without saving.
    if (antwort == ui::mrYes) return Speichern();
    if (antwort == ui::mrCancel) return;
  }
  QDialog::done(r);
}

void TfrmWPTextBriefkopf::Loeschen() {
  FDoc.clear();
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  QTextCursor c = wpt1->textCursor();
  // The emptied head is left holding its kind as placeholder text, e.g. "Briefkopf".
  c.insertText(KopfArt());
  wpt1->setTextCursor(c);
  // Marked as modified, so closing asks whether to store the emptied head.
  FDoc.setModified(true);
  FDoc.reformat();
  wpt1->setFocus();
}

void TfrmWPTextBriefkopf::DateiSpeichern() {
  const QString art = KopfArt();
  ui::FileDialog d{art + QStringLiteral("datei speichern unter"), FDir, art + QStringLiteral(".stv"),
                   art + QStringLiteral("datei (*.stv)"), QStringLiteral("stv")};
  const QString datei = ui::prompter().saveFileName(d);
  if (datei.isEmpty()) return;
  QString fehler;
  // If the user turns down a loss of formatting in the chosen file type, nothing is written.
  if (!wp::confirmFormatLoss(FDoc, datei)) return;
  if (!wp::saveFile(FDoc, datei, &fehler)) {
    ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  // The folder is remembered only after a successful write. It is the start folder for later file
  // dialogs and for inserting pictures.
  FDir = QFileInfo(datei).absolutePath();
}

void TfrmWPTextBriefkopf::DateiOeffnen() {
  const QString art = KopfArt();
  ui::FileDialog d{art + QStringLiteral("datei öffnen"), FDir, QStringLiteral("*.stv"),
                   art + QStringLiteral("datei (*.stv)"), QStringLiteral("stv")};
  const QString datei = ui::prompter().openFileName(d);
  if (datei.isEmpty()) return;
  // The file is read into a separate document, so a failed load leaves the shown head as it was.
  wp::Document neu;
  QString fehler;
  if (!wp::loadFile(neu, datei, &fehler)) {
    ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  wp::copyDocument(FDoc, neu);
  // Taken from a file, not from the settings, so it counts as unsaved.
  FDoc.setModified(true);
  wpt1->setTextCursor(QTextCursor(FDoc.body()));
  FDoc.reformat();
  FDir = QFileInfo(datei).absolutePath();
}

void TfrmWPTextBriefkopf::Download() {
  // A downloaded head replaces what is shown only when there are no unsaved edits to lose.
  if (FDoc.isModified() &&
      !ui::confirmDestructive(QStringLiteral("Der %1 wurde geändert. Sollen die Änderungen verworfen werden?").arg(KopfArt()),
                              KLProgName()))
    return;
  // The download window runs only if one is set. The stored head is reloaded either way, which
  // replaces what was shown.
  if (DownloadFenster) DownloadFenster(this);
  KopfLaden();
}
