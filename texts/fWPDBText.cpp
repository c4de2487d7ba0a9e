/*
 * A modal word-processing window that keeps one document, FDoc, loads it from a template, a file,
 * a resource or the pupil's stored documents, fills its data fields with the current pupil's
 * values and saves, prints or exports it. The pupil table FTable is stepped by SchuelerWechseln,
 * and ShowPupil loads that pupil, merges the fields again and rebuilds the tab bar of stored "STT"
 * documents. FDoc's file name and modified flag drive the window title and AskSaveChanges, which
 * the steps that open, renew or leave the text call before they replace it. Series printing and
 * series PDF call ShowPupil once per record, so they save the file name and modified flag first
 * and DokumentBehalten puts them back afterwards. FTabsFuellen is raised while code changes the
 * tab bar, so that the tab handler does not load a document.
 */
#include "texts/fWPDBText.h"

#include <utility>

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/Kldate.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/report/PrintQueue.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Dialogs.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"
#include "grades/KLNotensammlung.h"
#include "school/KLDokumente.h"
#include "school/KLSchuldatenDB.h"
#include "school/fDokumenteListePerson.h"
#include "school/klSchule.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "texts/KLFormular.h"
#include "texts/KLTextbau.h"
#include "texts/KLWPT.h"
#include "texts/KLWPTMerge.h"
#include "texts/KLZeugnistext.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fKLWPTDialoge.h"
#include "texts/fKLWPTNotentabelleInsert.h"
#include "texts/fKLWPTTabelleAnkreuzfelder.h"
#include "texts/fWPFelder.h"
#include "texts/fWPTextBriefkopf.h"
#include "texts/fTBSelectZeugnis.h"
#include "texts/fPreviewWPT.h"
#include "texts/fPrint.h"
#include "texts/klBrief.h"

// The one open window. The constructor sets it and the destructor clears it only while it still
// points to that window.
TfrmWPDBText* frmWPDBText = nullptr;
// An optional hook. When it is set, druckerEinrichten calls it on every printer, after the chosen
// printer and the job name have been applied.
std::function<void(QPrinter&)> TfrmWPDBText::DruckerVorbereiten;

namespace {

// Shown by leerMelden when a save or a PDF is asked for while FDoc has no content.
const QString kKeinInhalt = QStringLiteral("Das Dokument enthält keinen Inhalt");

using Sanduhr = WPTSanduhr;

// Makes a button for the window. With autoDefault off, a focused button does not become the
// dialog's default, so Enter is not taken from the text.
QPushButton* knopf(const QString& text, const QString& name, const QString& hint, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  b->setToolTip(hint);
  b->setAutoDefault(false);
  return b;
}

// The PDF metadata passed to every PDF this window writes: an empty first entry and the program
// name for the other two.
wp::PdfInfo pdfInfo() { return {QString(), KLProgName(), KLProgName()}; }


// A warning task dialog with the program name as its title. InDokumentensammlungSpeichern uses it
// when the document is empty.
void leererText(const QString& AInstruktion, const QString& AInhalt) {
  ui::TaskDialog td;
  td.title = KLProgName();
  td.icon = ui::Icon::Warning;
  td.instruction = AInstruktion;
  td.content = AInhalt;
  ui::prompter().taskDialog(td);
}

// The help text painted on an empty page on the screen (x, y and height in centimetres).
struct Hilfezeile {
  double x, y, h;
  const char* text;
};
// The lines are drawn in this order, in red Arial. y is the top of a line, and paintHilfe adds h
// to it to get the baseline.
constexpr Hilfezeile kHilfe[] = {
    {1.5, 0.2, 0.6, "Briefe, Serienbriefe, Drucksachen"},
    {1.5, 1.2, 0.4, "Mit der eingebauten Textverarbeitung können Sie Briefe und Serienbriefe oder sonstige Drucksachen"},
    {1.5, 1.7, 0.4, "für alle im Hauptfenster ausgewählten Schüler erstellen."},
    {1.5, 3, 0.4, "Klicken Sie auf \"Datei>Neu\", um ein Formular auszuwählen oder schreiben Sie einen neuen Text."},
    {2, 4.2, 0.4, "- Über \"Einfügen>Datenfeld\" können Sie an der Cursorposition Datenfelder einfügen."},
    {2, 4.7, 0.4, "- Über die Pfeil-Tasten gelangen Sie zum nächsten Schüler."},
    {2, 5.2, 0.4, "- Über die F11-Taste können Sie Textbausteine einfügen."},
};

// AOrigin: where the page's top left corner is taken to be (the normal view shows the body only).
void paintHilfe(QPainter& p, const wp::PageInfo& page, const QPointF& AOrigin) {
  // Pixels per centimetre. For example, at 96 dpi one centimetre is about 37.8 px, so x 1.5 cm
  // lands about 57 px right of the origin.
  const double pxX = page.dpiX / 2.54, pxY = page.dpiY / 2.54;
  // save and restore keep the red pen and the help fonts out of any painting that follows on the
  // same page.
  p.save();
  p.setPen(Qt::red);
  for (const Hilfezeile& z : kHilfe) {
    QFont f(QStringLiteral("Arial"));
    // Pixel height of the font. For example, h 0.4 at 96 dpi gives about 15 px; qMax keeps the
    // size at least 1 at tiny resolutions.
    f.setPixelSize(qMax(1, int(z.h * pxY)));
    p.setFont(f);
    // drawText places the baseline at the point, so adding h keeps the top of the text at y.
    p.drawText(QPointF(AOrigin.x() + z.x * pxX, AOrigin.y() + z.y * pxY + z.h * pxY),
               QString::fromUtf8(z.text));
  }
  p.restore();
}

// The format written for a file name: by its upper-cased extension alone.
QString ausgabeArt(const QString& AFile) {
  // suffix() is the text after the last dot. For example, "brief.Html" gives "HTML", and
  // "brief.klwdoc" or a name with no extension falls through to "WPTOOLS".
  const QString ext = QFileInfo(AFile).suffix().toUpper();
  if (ext == QLatin1String("PDF")) return QStringLiteral("PDF");
  if (ext == QLatin1String("RTF")) return QStringLiteral("RTF");
  if (ext == QLatin1String("HTM") || ext == QLatin1String("HTML")) return QStringLiteral("HTML");
  if (ext == QLatin1String("TXT")) return QStringLiteral("TXT");
  return QStringLiteral("WPTOOLS");
}

}  // namespace

// ---- print options

TfrmWPDBTextPrint::TfrmWPDBTextPrint(int ASchueler, bool AHatID, const QString& AName, QWidget* parent)
    : TWPTDruckOptionen(QStringLiteral(" Seriendruck für alle %1 Schüler").arg(ASchueler), parent) {
  // The base dialog lists the current text and the series. This adds a third choice, the whole
  // stored collection, followed by the pupil's name line.
  rbDokumentensammlung = new QRadioButton(QStringLiteral(" Komplette Dokumentensammlung"), this);
  rbDokumentensammlung->setObjectName(QStringLiteral("rbDokumentensammlung"));
  Zeile(rbDokumentensammlung);
  Zeile(new QLabel(AName, this));
  setObjectName(QStringLiteral("frmWPDBTextPrint"));
  // autoDefault is off on the three buttons, so pressing Enter in the options does not start
  // printing or a PDF at once.
  for (QPushButton* b : {btDrucken, btPDF, btAbbrechen}) b->setAutoDefault(false);
  // A series or a collection needs a pupil ID. Without one, only the current text can be printed.
  rbSeriendruck->setEnabled(AHatID);
  rbDokumentensammlung->setEnabled(AHatID);
  // Each of the three radio buttons refreshes the printer and PDF controls when it toggles. The
  // direct call below sets their first state.
  for (QRadioButton* rb : {rbAktuell, rbSeriendruck, rbDokumentensammlung})
    connect(rb, &QRadioButton::toggled, this, &TfrmWPDBTextPrint::rbSeriendruckClick);
  rbSeriendruckClick();
}

void TfrmWPDBTextPrint::rbSeriendruckClick() {
  // The printer choice is shown for series and collection printing only; the current text chooses
  // its printer in the print dialog. A PDF is offered for the current text and for the series, but
  // not for the collection.
  DruckerZeigen(!rbAktuell->isChecked());
  btPDF->setEnabled(rbAktuell->isChecked() || rbSeriendruck->isChecked());
}

// ---- the window

TfrmWPDBText::TfrmWPDBText(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmWPDBText"));
  setMinimumSize(640, 400);
  // Set first, so that code reaching the window through the global pointer finds it while it is
  // still being built.
  frmWPDBText = this;
  ui::prompter().hideWait();
  auto* lay = new QVBoxLayout(this);
  // The menu bar sits on the layout. BaueMenues fetches it again from layout()->menuBar(), so this
  // line must run before that call.
  lay->setMenuBar(new QMenuBar(this));

  auto* oben = new QHBoxLayout;
  btVorlagen = knopf(QStringLiteral("&Vorlagen"), QStringLiteral("btVorlagen"), QStringLiteral("Neues Dokument aus einer Vorlage"), this);
  // Lets eventFilter see a right-button release on this button, which makes a new copy of the last
  // template at once.
  btVorlagen->installEventFilter(this);
  btSammlungOeffnen = knopf(QStringLiteral("&Öffnen"), QStringLiteral("btSammlungOeffnen"),
                            QStringLiteral("Vorhandenes Dokument aus Dokumentensammlung öffnen."), this);
  btSammlungSpeichern = knopf(QStringLiteral("&Speichern"), QStringLiteral("btSammlungSpeichern"),
                              QStringLiteral("aktuelles Dokument in Dokumentensammlung speichern"), this);
  btDrucken = knopf(QStringLiteral("D&rucken"), QStringLiteral("btDrucken"), QStringLiteral("Drucken"), this);
  btTextbausteine = knopf(QStringLiteral("Textba&usteine"), QStringLiteral("btTextbausteine"),
                          QStringLiteral("Textbausteine aus Textbausteinliste auswählen (F11-Taste)"), this);
  btZurueck = knopf(QStringLiteral("<"), QStringLiteral("btZurueck"), QStringLiteral("vorherige Person"), this);
  btVor = knopf(QStringLiteral(">"), QStringLiteral("btVor"), QStringLiteral("nächste Person"), this);
  lbName = new QLabel(this);
  lbName->setObjectName(QStringLiteral("lbName"));
  lbFormular = new QLabel(QStringLiteral("Formular ausfüllen"), this);
  lbFormular->setObjectName(QStringLiteral("lbFormular"));
  lbFormular->setStyleSheet(QStringLiteral("color: red"));
  // Hidden until form mode. SetView and UpdateWindowState show it while FView is vmFormular.
  lbFormular->setVisible(false);
  btFormularmodus = knopf(QStringLiteral("&Formular"), QStringLiteral("btFormularmodus"), QStringLiteral("Formularmodus ein/ausschalten"), this);
  // Checkable, so SetView can keep the button's pressed state in step with FView.
  btFormularmodus->setCheckable(true);
  btEinfuegepunkte = knopf(QStringLiteral("[ ]"), QStringLiteral("btEinfuegepunkte"),
                           QStringLiteral("Einfügepunkte der Datenfelder anzeigen/ausblenden"), this);
  auto* zoom100 = knopf(QStringLiteral("&Zoom 100%"), QStringLiteral("btZoom100"), QString(), this);
  auto* zoomBreite = knopf(QStringLiteral("Zoom Se&itenbreite"), QStringLiteral("btZoomSeitenbreite"), QString(), this);
  auto* zoomSeite = knopf(QStringLiteral("Zoom &ganze Seite"), QStringLiteral("btZoomGanzeSeite"), QString(), this);
  for (QWidget* w : std::initializer_list<QWidget*>{btVorlagen, btSammlungOeffnen, btSammlungSpeichern, btDrucken, btTextbausteine, btZurueck, lbName, btVor})
    oben->addWidget(w);
  oben->addStretch();
  for (QWidget* w : std::initializer_list<QWidget*>{lbFormular, btFormularmodus, btEinfuegepunkte, zoom100, zoomBreite, zoomSeite})
    oben->addWidget(w);
  oben->setContentsMargins(0, 0, 10, 0);
  lay->addLayout(oben);

  // Hidden until FillDocumentTabs finds stored documents for the pupil and a pupil table is open.
  tcDokumente = new QTabBar(this);
  tcDokumente->setObjectName(QStringLiteral("tcDokumente"));
  tcDokumente->setVisible(false);
  lay->addWidget(tcDokumente);

  wpt1 = new wp::PageView(this);
  wpt1->setObjectName(QStringLiteral("wpt1"));
  // The view shows FDoc, and the toolbar and both rulers work through the view, so the document
  // must be set before they are made.
  wpt1->setWpDocument(&FDoc);
  Werkzeugleiste = WPTFormatLeiste(FDoc, wpt1, this);
  lay->addWidget(Werkzeugleiste);
  Lineal = new wp::Ruler(wpt1, this);
  Lineal->setObjectName(QStringLiteral("Lineal"));
  lay->addWidget(Lineal);
  auto* seite = new QHBoxLayout;
  LinealSenkrecht = new wp::VerticalRuler(wpt1, this);
  LinealSenkrecht->setObjectName(QStringLiteral("LinealSenkrecht"));
  seite->addWidget(LinealSenkrecht);
  seite->addWidget(wpt1, 1);
  lay->addLayout(seite, 1);
  auto* status = new QHBoxLayout;
  // Six status labels: 0 date, 1 "TX" or "FM", 2 page, 3 words and lines, 4 the stored document's
  // ID, 5 the field under the mouse or the caret. Only the last one stretches.
  for (int i = 0; i < 6; ++i) {
    Status[i] = new QLabel(this);
    Status[i]->setObjectName(QStringLiteral("Status%1").arg(i));
    status->addWidget(Status[i], i == 5 ? 1 : 0);
  }
  lay->addLayout(status);

  // The help text is painted only on the screen and only while FDoc is empty, so it never reaches
  // a printout or a PDF.
  WPTAnsichtEinrichten(FDoc, [this](QPainter& p, const wp::PageInfo& page) {
    if (page.target != wp::PaintTarget::Screen || !FDoc.isEmpty()) return;
    QPointF origin = page.pageRect.topLeft();
    if (wpt1->viewMode() == wp::PageView::ViewMode::Normal) {
      // The lines begin half a centimetre into the body instead of 1.5 cm into the page.
      const QRectF body = FDoc.partRect(wp::Part::Body, page.index);
      // body.left is converted from layout units to device pixels. One centimetre (dpi/2.54) is
      // then taken off, so the help lines at x 1.5 cm begin 0.5 cm inside the body.
      origin += QPointF(body.left() * page.dpiX / wp::layoutDpi() - page.dpiX / 2.54, body.top() * page.dpiY / wp::layoutDpi());
    }
    paintHilfe(p, page, origin);
  });
  wpt1->setObjectClickHandler([this](wp::Document& doc, const wp::TextObject& obj, Qt::MouseButton button) {
    // A right click returns false so it goes on to the context menu instead of acting on the
    // object.
    if (button == Qt::RightButton) return false;
    if (obj.name == QLatin1String("TEXTBLOCKAUSWAHLFELD") && obj.part == wp::Part::Body) {
      // The paragraph of the field becomes the module chosen from the table.
      QTextCursor c(doc.body());
      c.setPosition(obj.position);
      wpt1->setTextCursor(c);
      WPTTextblockAuswahl(doc, obj, true, this);
      return true;
    }
    // Any other object is offered as a check box. Only a real toggle marks the text as changed.
    const bool getan = WPTToggleCheckBox(doc, obj, true);
    if (getan) doc.setModified(true);
    return getan;
  });
  wpt1->setLinkClickHandler([this](wp::Document&, int pos, const QString& href, Qt::MouseButton) {
    // The link target is read as a list of choices. Returning true with an empty list still uses
    // up the click.
    const QStringList eintraege = ChoiceItems(href);
    if (eintraege.isEmpty()) return true;
    // The menu opens 100 ms later, after the click handling has finished. The position and the
    // choices are captured by value because the handler's arguments are gone by then.
    QTimer::singleShot(100, this, [this, pos, eintraege] {
      auto* menu = new QMenu(this);
      // A new menu is made for each click and deleted when it closes, so menus do not pile up on
      // the window.
      menu->setAttribute(Qt::WA_DeleteOnClose);
      for (const QString& e : eintraege)
        connect(menu->addAction(e), &QAction::triggered, this, [this, pos, e] { ChoiceItemClick(pos, e); });
      // Opens 16 pixels below the mouse, so the menu does not cover the word that was clicked.
      menu->popup(QCursor::pos() + QPoint(0, 16));
    });
    return true;
  });
  connect(wpt1, &wp::PageView::fieldHovered, this, [this](const QString& name) {
    Status[5]->setText(name.isEmpty() ? QString() : QStringLiteral("Maus über Datenfeld  ") + name);
  });
  connect(wpt1, &wp::PageView::cursorMoved, this, [this] {
    wp::Field f;
    const QTextCursor c = wpt1->textCursor();
    // The caret shows only Edit fields in the status bar, while hovering shows the name of any
    // field.
    if (FDoc.fieldAt(wp::Part::Body, c.position(), &f) && f.kind == wp::FieldKind::Edit)
      Status[5]->setText(QStringLiteral("Cursor in Datenfeld  ") + f.name);
    else
      Status[5]->clear();
    UpdateStatusBar();
  });

  // The filter on the view catches typed keys; the one on its viewport records which picture a
  // mouse press hit.
  wpt1->installEventFilter(this);
  wpt1->viewport()->installEventFilter(this);
  // The menus must exist before the context menu, which looks up four of their actions by object
  // name.
  BaueMenues();
  auto* kontext = new QMenu(this);
  kontext->setObjectName(QStringLiteral("pmKontext"));
  for (const char* name : {"mnuRueckgaengig", "mnuAusschneiden", "mnuKopieren", "mnuEinfuegen"})
    kontext->addAction(findChild<QAction*>(QLatin1String(name)));
  // This entry triggers the menu action, so it follows the action's enabled state that SetView
  // sets.
  QAction* allesMarkieren = kontext->addAction(QStringLiteral("Alles Markieren"), mnuAllesMarkieren, &QAction::trigger);
  allesMarkieren->setObjectName(QStringLiteral("pmAllesMarkieren"));
  kontext->addSeparator();
  QAction* tabelle = kontext->addAction(QStringLiteral("Tabelleneigenschaften..."), this, [this] {
    if (DLGTabelleneigenschaften(FDoc, wpt1->textCursor())) geaendert();
  });
  tabelle->setObjectName(QStringLiteral("pmTabelleneigenschaften"));
  // Before each showing, "Alles Markieren" is hidden in form mode and "Tabelleneigenschaften" is
  // hidden unless the caret is in a table.
  connect(kontext, &QMenu::aboutToShow, this, [this, allesMarkieren, tabelle] {
    allesMarkieren->setVisible(mnuAllesMarkieren->isEnabled());
    tabelle->setVisible(wpt1->textCursor().currentTable() != nullptr);
  });
  QMenu* alsBaustein = kontext->addMenu(QStringLiteral("Markierten Text als Textbaustein speichern"));
  connect(alsBaustein->addAction(QStringLiteral("Nur Text")), &QAction::triggered, this, [this] { AuswahlAlsBaustein(false); });
  connect(alsBaustein->addAction(QStringLiteral("Formatierter Textblock")), &QAction::triggered, this,
          [this] { AuswahlAlsBaustein(true); });
  wpt1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(wpt1, &QWidget::customContextMenuRequested, this, [this, kontext](const QPoint& p) {
    // A picture on the page wins. Otherwise, a picture in the text under the point gets its own
    // menu, and when there is neither, the general context menu opens.
    const int bild = wpt1->pageImageAt(p);
    const int imText = bild < 0 ? WPTTextBildAt(FDoc, wpt1, p) : -1;
    QMenu* menu = bild >= 0    ? WPTBildMenue(FDoc, wpt1, bild, this, [this] { geaendert(); })
                  : imText >= 0 ? WPTTextBildMenue(FDoc, wpt1, imText, this, [this] { geaendert(); })
                                : kontext;
    menu->popup(wpt1->viewport()->mapToGlobal(p));
  });
  connect(btVorlagen, &QPushButton::clicked, this, &TfrmWPDBText::NeuAusVorlage);
  connect(btSammlungOeffnen, &QPushButton::clicked, this, &TfrmWPDBText::AusDokumentensammlungOeffnen);
  connect(btSammlungSpeichern, &QPushButton::clicked, this, &TfrmWPDBText::InDokumentensammlungSpeichern);
  connect(btDrucken, &QPushButton::clicked, this, &TfrmWPDBText::Drucken);
  connect(btTextbausteine, &QPushButton::clicked, this, &TfrmWPDBText::TextbausteinAuswahl);
  connect(btZurueck, &QPushButton::clicked, this, [this] { SchuelerWechseln(false); });
  connect(btVor, &QPushButton::clicked, this, [this] { SchuelerWechseln(true); });
  // Switches between form mode and normal mode. SetView updates the menus, the labels and the
  // button together.
  connect(btFormularmodus, &QPushButton::clicked, this, [this] { SetView(FView == vmFormular ? vmNormal : vmFormular); });
  connect(btEinfuegepunkte, &QPushButton::clicked, this, [this] { FDoc.setBracketsShown(!FDoc.bracketsShown()); });
  connect(zoom100, &QPushButton::clicked, this, [this] { wpt1->setZoom(100); });
  connect(zoomBreite, &QPushButton::clicked, this, [this] { wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth); });
  connect(zoomSeite, &QPushButton::clicked, this, [this] { wpt1->setZoomMode(wp::PageView::ZoomMode::WholePage); });
  wp::keepFocusInText(this, wpt1);
  connect(tcDokumente, &QTabBar::currentChanged, this, [this](int i) {
    // The tab is being changed by code: no question is asked and no document is loaded.
    if (FTabsFuellen) return;
    if (!AskSaveChanges()) {
      // Cancelled: the tab does not change.
      FTabsFuellen = true;
      tcDokumente->setCurrentIndex(FTabIndex);
      FTabsFuellen = false;
      return;
    }
    // FTabIndex records the accepted tab so that a later cancel can return to it.
    FTabIndex = i;
    DokumentTabGewaehlt(i);
  });
}

TfrmWPDBText::~TfrmWPDBText() {
  // Clears the global only if it still names this window.
  if (frmWPDBText == this) frmWPDBText = nullptr;
  FDoc.clear();
}

// Builds every menu once and returns the file menu. Actions get object names that the context menu
// and SetView rely on.
QMenu* TfrmWPDBText::BaueMenues() {
  auto* bar = static_cast<QMenuBar*>(layout()->menuBar());
  // The helper adds an action with an object name, a shortcut only when one is given, and a
  // connection to the slot.
  const auto item = [this](QMenu* m, const QString& text, const QString& name, auto slot, const QKeySequence& key = {}) {
    QAction* a = m->addAction(text);
    a->setObjectName(name);
    if (!key.isEmpty()) a->setShortcut(key);
    connect(a, &QAction::triggered, this, slot);
    return a;
  };
  QMenu* datei = bar->addMenu(QStringLiteral("&Datei"));
  item(datei, QStringLiteral("&Neu"), QStringLiteral("mnuNeu"), [this] { NeuAusVorlage(); }, QKeySequence(QStringLiteral("Ctrl+N")));
  item(datei, QStringLiteral("Text öf&fnen..."), QStringLiteral("mnuOeffnen"), [this] { TextOeffnen(); }, QKeySequence(QStringLiteral("Ctrl+O")));
  item(datei, QStringLiteral("Text &speichern"), QStringLiteral("mnuSpeichern"), [this] { TextSpeichern(); }, QKeySequence(QStringLiteral("Ctrl+S")));
  item(datei, QStringLiteral("Text speichern &unter..."), QStringLiteral("mnuSpeichernUnter"), [this] { TextSpeichernUnter(); });
  datei->addSeparator();
  item(datei, QStringLiteral("Dokument &aus Dokumentensammlung öffnen..."), QStringLiteral("mnuSammlungOeffnen"),
       [this] { AusDokumentensammlungOeffnen(); });
  item(datei, QStringLiteral("Dokument &in Dokumentensammlung speichern..."), QStringLiteral("mnuSammlungSpeichern"),
       [this] { InDokumentensammlungSpeichern(); });
  datei->addSeparator();
  item(datei, QStringLiteral("&Drucken..."), QStringLiteral("mnuDrucken"), [this] { Drucken(); }, QKeySequence(QStringLiteral("Ctrl+P")));
  item(datei, QStringLiteral("Als &PDF speichern..."), QStringLiteral("mnuPDF"), [this] { AlsPDFSpeichern(); });
  datei->addSeparator();
  item(datei, QStringLiteral("&Beenden"), QStringLiteral("mnuBeenden"), [this] { reject(); });

  QMenu* bearbeiten = bar->addMenu(QStringLiteral("&Bearbeiten"));
  item(bearbeiten, QStringLiteral("&Rückgängig"), QStringLiteral("mnuRueckgaengig"), [this] { wpt1->undo(); },
       QKeySequence(QStringLiteral("Ctrl+Z")));
  item(bearbeiten, QStringLiteral("&Wiederholen"), QStringLiteral("mnuWiederholen"), [this] { wpt1->redo(); },
       QKeySequence(QStringLiteral("Ctrl+Y")));
  // Shortcuts for the shared edit commands, looked up by command name. A command not in the map
  // gets an empty key sequence from value(), which means no shortcut.
  const QMap<QString, QKeySequence> tasten = {{QStringLiteral("Ausschneiden"), QKeySequence(QStringLiteral("Ctrl+X"))},
                                              {QStringLiteral("Kopieren"), QKeySequence(QStringLiteral("Ctrl+C"))},
                                              {QStringLiteral("Einfuegen"), QKeySequence(QStringLiteral("Ctrl+V"))},
                                              {QStringLiteral("Suchen"), QKeySequence(QStringLiteral("Ctrl+F"))},
                                              {QStringLiteral("Ersetzen"), QKeySequence(QStringLiteral("Ctrl+H"))}};
  for (const WPTEditorBefehl& b : WPTBearbeitenBefehle(FDoc, wpt1)) {
    // The command's function is copied into the lambda. When it returns true, geaendert marks the
    // text changed and refreshes the view.
    const auto ausfuehren = b.Ausfuehren;
    item(bearbeiten, b.Text, QStringLiteral("mnu") + b.Name, [this, ausfuehren] {
      if (ausfuehren()) geaendert();
    }, tasten.value(b.Name));
  }
  mnuAllesMarkieren = item(bearbeiten, QStringLiteral("Alles &markieren"), QStringLiteral("mnuAllesMarkieren"), [this] {
    wpt1->selectAll();
  }, QKeySequence(QStringLiteral("Ctrl+A")));

  QMenu* ansicht = bar->addMenu(QStringLiteral("&Ansicht"));
  // The body text alone or whole pages; one of the two is always checked.
  auto* ansichten = new QActionGroup(this);
  mnuNormal = item(ansicht, QStringLiteral("&Normal"), QStringLiteral("mnuNormal"),
                   [this] { seitenansicht(wp::PageView::ViewMode::Normal); });
  mnuLayout = item(ansicht, QStringLiteral("Lay&out"), QStringLiteral("mnuLayout"),
                   [this] { seitenansicht(wp::PageView::ViewMode::Layout); });
  for (QAction* a : {mnuNormal, mnuLayout}) {
    a->setCheckable(true);
    ansichten->addAction(a);
  }
  mnuLayout->setChecked(true);
  ansicht->addSeparator();
  // Header and footer by keys too, as in Writer; the same entry again returns to the text.
  item(ansicht, QStringLiteral("&Kopfzeile bearbeiten"), QStringLiteral("mnuKopfzeile"), [this] { wpt1->toggleHeaderFooter(false); },
       QKeySequence(Qt::CTRL | Qt::Key_PageUp));
  item(ansicht, QStringLiteral("&Fußzeile bearbeiten"), QStringLiteral("mnuFusszeile"), [this] { wpt1->toggleHeaderFooter(true); },
       QKeySequence(Qt::CTRL | Qt::Key_PageDown));
  ansicht->addSeparator();
  // Triggering the entry refreshes the window, and toggling it shows or hides all six status
  // labels.
  QAction* status = item(ansicht, QStringLiteral("&Statuszeile anzeigen"), QStringLiteral("mnuStatuszeile"), [this] { UpdateWindowState(); });
  status->setCheckable(true);
  status->setChecked(true);
  connect(status, &QAction::toggled, this, [this](bool on) {
    for (QLabel* l : Status) l->setVisible(on);
  });
  mnuLineale = item(ansicht, QStringLiteral("&Lineale anzeigen"), QStringLiteral("mnuLineale"), [this] { UpdateWindowState(); });
  mnuLineale->setCheckable(true);
  mnuLineale->setChecked(true);
  mnuWerkzeugleiste = item(ansicht, QStringLiteral("&Werkzeugleiste anzeigen"), QStringLiteral("mnuWerkzeugleiste"),
                           [this] { UpdateWindowState(); });
  mnuWerkzeugleiste->setCheckable(true);
  mnuWerkzeugleiste->setChecked(true);
  // Added without the helper and kept in a member, so SetView can disable it in form mode.
  mnuKopfFuss = ansicht->addAction(QStringLiteral("Kopf&zeile/Fußzeile"));
  mnuKopfFuss->setObjectName(QStringLiteral("mnuKopfFuss"));
  connect(mnuKopfFuss, &QAction::triggered, this, [this] {
    // The document is reformatted only when the dialog reports a change.
    if (wp::headerFooterDialog(FDoc, this)) FDoc.reformat();
  });
  ansicht->addSeparator();
  item(ansicht, QStringLiteral("Seiten&breite"), QStringLiteral("mnuSeitenbreite"),
       [this] { wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth); });
  item(ansicht, QStringLiteral("&ganze Seite"), QStringLiteral("mnuGanzeSeite"), [this] { wpt1->setZoomMode(wp::PageView::ZoomMode::WholePage); });
  // Three fixed zoom entries, named mnuZoom75, mnuZoom100 and mnuZoom200.
  for (int z : {75, 100, 200}) item(ansicht, QStringLiteral("&%1 %").arg(z), QStringLiteral("mnuZoom%1").arg(z), [this, z] { wpt1->setZoom(z); });

  mnuEinfuegen = bar->addMenu(QStringLiteral("&Einfügen"));
  item(mnuEinfuegen, QStringLiteral("&Seitenwechsel"), QStringLiteral("mnuSeitenwechsel"), [this] {
    QTextCursor c = wpt1->textCursor();
    QTextBlockFormat f;
    // The new block starts on a new page, which makes the page break.
    f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(f);
    wpt1->setTextCursor(c);
    FDoc.reformat();
  });
  QMenu* textfeld = mnuEinfuegen->addMenu(QStringLiteral("&Textfeld"));
  // Each pair is a menu text and the name of the text object that is inserted.
  const QList<std::pair<QString, QString>> felder = {
      {"Seiten&zahl (z)", "NUMPAGES"}, {"Seiten&nummer (n)", "PAGE"}, {"Nächste &Seite (n+1)", "NEXTPAGE"},
      {"&Wortzahl", "WORTZAHL"},       {"Date&iname", "DATEINAME"},   {"&Uhrzeit", "ZEIT"},
      {"&Datum kurz", "DATUM"},        {"Datum &lang", "DATUM_LANG"}, {"&Jahr", "JAHR"},
      {"&Monat", "MONAT"},             {"W&ochentag", "WOCHENTAG"},   {"S&chuljahr", "SCHULJAHR"},
      {"&Halbjahr", "HALBJAHR"},       {"Halbjahr&12", "HALBJAHR12"}};
  for (const auto& [text, name] : felder) {
    // Copied so the lambda holds its own name.
    const QString n = name;
    item(textfeld, text, QStringLiteral("mnuTF") + name, [this, n] {
      QTextCursor c = wpt1->textCursor();
      FDoc.insertTextObject(c, n, QString(), QString());
      wpt1->setTextCursor(c);
      FDoc.reformat();
    });
  }
  item(textfeld, QStringLiteral("Seite n &von z"), QStringLiteral("mnuTFSeiteNvonZ"), [this] {
    QTextCursor c = wpt1->textCursor();
    WPTSeiteNvonZEinfuegen(FDoc, c);
    wpt1->setTextCursor(c);
    FDoc.reformat();
  });
  item(textfeld, QStringLiteral("&Feld..."), QStringLiteral("mnuTFFeld"), [this] {
    ui::TextPrompt tp;
    tp.title = QStringLiteral("Textfeld einfügen");
    tp.label = QStringLiteral("Feldname");
    QString name;
    // Nothing is inserted when the prompt is cancelled or the name is blank; the name is trimmed
    // before use.
    if (!ui::prompter().textPrompt(tp, name) || name.trimmed().isEmpty()) return;
    QTextCursor c = wpt1->textCursor();
    FDoc.insertTextObject(c, name.trimmed(), QString(), QString());
    wpt1->setTextCursor(c);
    FDoc.reformat();
  });
  item(mnuEinfuegen, QStringLiteral("Te&xtblock-Auswahlfeld"), QStringLiteral("mnuTextblockAuswahlfeld"), [this] {
    QTextCursor c = wpt1->textCursor();
    // The constructor's click handler recognises this object name and lets the user choose a text
    // module for it.
    FDoc.insertTextObject(c, QStringLiteral("TEXTBLOCKAUSWAHLFELD"), QString(), QString());
    wpt1->setTextCursor(c);
    FDoc.reformat();
  });
  mnuEinfuegen->addSeparator();
  // A window that cannot be made says so and leaves the word processor as it was.
  item(mnuEinfuegen, QStringLiteral("&Datenfeld..."), QStringLiteral("mnuDatenfeld"), [this] {
    try {
      Datenfelder();
    } catch (...) {
      ui::showMessage(QStringLiteral("Fehler beim Anzeigen der Datenfelder"));
    }
  });
  item(mnuEinfuegen, QStringLiteral("&Formularfeld..."), QStringLiteral("mnuFormularfeld"), [this] {
    try {
      Formularfelder();
    } catch (...) {
      ui::showMessage(QStringLiteral("Fehler beim Anzeigen der Formularfelder"));
    }
  });
  item(mnuEinfuegen, QStringLiteral("&Ankreuzfelder..."), QStringLiteral("mnuAnkreuzfeld"), [this] { Ankreuzfelder(); });
  // Made now but added to the bar only at the end, so it comes after the format menu.
  auto* extras = new QMenu(QStringLiteral("E&xtras"), this);
  QMenu* bausteine = extras->addMenu(QStringLiteral("&Textbausteine"));
  item(bausteine, QStringLiteral("Textbausteinsammlung &bearbeiten..."), QStringLiteral("mnuTBBearbeiten"), [this] {
    if (klTextbausteine) klTextbausteine->ShowTBTable();
  });
  item(bausteine, QStringLiteral("Textbausteine &einfügen..."), QStringLiteral("mnuTBEinfuegen"), [this] { TextbausteinEinfuegen(); },
       QKeySequence(Qt::Key_F12));
  item(bausteine, QStringLiteral("Textbausteine aus &Tabelle auswählen..."), QStringLiteral("mnuTBTabelle"),
       [this] { TextbausteinAuswahl(); }, QKeySequence(Qt::Key_F11));
  item(extras, QStringLiteral("&Briefkopf bearbeiten..."), QStringLiteral("mnuBriefkopfBearbeiten"), [this] {
    // Editing the letterhead requires the administrator password.
    if (!klProg->CheckPWAdmin()) return;
    TfrmWPTextBriefkopf frm(this);
    frm.move(pos() + QPoint(20, 20));
    frm.execute(briefkopfKategorie());
  });
  item(mnuEinfuegen, QStringLiteral("Tabelle mit A&nkreuzfeldern..."), QStringLiteral("mnuAnkreuztabelle"), [this] {
    QTextCursor c = wpt1->textCursor();
    DLGTabelleAnkreuzfelderInsert(FDoc, c, this);
    wpt1->setTextCursor(c);
  });
  item(mnuEinfuegen, QStringLiteral("Tabelle &mit Notenfeldern..."), QStringLiteral("mnuNotentabelle"), [this] {
    QTextCursor c = wpt1->textCursor();
    TfrmKLWPTNotentabelleInsert tool(this);
    if (!tool.execute(FDoc, c)) return;
    wpt1->setTextCursor(c);
    FDoc.setModified(true);
  });
  item(mnuEinfuegen, QStringLiteral("Brief&kopf..."), QStringLiteral("mnuBriefkopf"), [this] {
    // When the command reports nothing done, the text is left unmodified. Otherwise FBriefkopf
    // keeps its result.
    if (!WPTBriefkopfBefehl(FDoc, briefkopfKategorie(), &FBriefkopf)) return;
    FDoc.setModified(true);
    FDoc.reformat();
  });
  item(mnuEinfuegen, QStringLiteral("Dat&ei..."), QStringLiteral("mnuDateiEinfuegen"), [this] { DateiEinfuegen(); });
  item(mnuEinfuegen, QStringLiteral("Aus&wahltext..."), QStringLiteral("mnuAuswahltext"), [this] {
    QTextCursor c = wpt1->textCursor();
    if (!DLGAuswahltextInsert(FDoc, c)) return;
    wpt1->setTextCursor(c);
    geaendert();
  });
  item(mnuEinfuegen, QStringLiteral("Dokument&variable..."), QStringLiteral("mnuDokumentvariable"), [this] {
    if (DLGRTFVariableSet(FDoc)) geaendert();
  });
  QMenu* bild = mnuEinfuegen->addMenu(QStringLiteral("&Bild..."));
  item(bild, QStringLiteral("&Einfügen an aktueller Textposition"), QStringLiteral("mnuBildText"), [this] {
    if (WPTBildEinfuegen(FDoc, wpt1, false, QStringLiteral("Bild einfügen"), FOeffnenOrdner)) geaendert();
  });
  item(bild, QStringLiteral("Einfügen frei verschiebbar auf &Seite"), QStringLiteral("mnuBildSeite"), [this] {
    if (WPTBildEinfuegen(FDoc, wpt1, true, QStringLiteral("Grafikdatei auswählen"), FOeffnenOrdner)) geaendert();
  });
  item(bild, QStringLiteral("Bild &Textumbruch ändern"), QStringLiteral("mnuBildUmbruch"), [this] {
    // FBild is the picture of the last mouse press. It is reset after use so the same click is not
    // applied twice.
    if (!WPTBildUmbruchWechseln(FDoc, wpt1, FBild)) return;
    FBild = -1;
    geaendert();
  });
  item(mnuEinfuegen, QStringLiteral("&Linie"), QStringLiteral("mnuLinie"), [this] {
    if (WPTLinie(wpt1)) geaendert();
  }, QKeySequence(QStringLiteral("Ctrl+L")));

  QMenu* format = bar->addMenu(QStringLiteral("Forma&t"));
  for (const WPTEditorBefehl& b : WPTFormatBefehle(FDoc, wpt1, this)) {
    const auto ausfuehren = b.Ausfuehren;
    // The "Symbol" command goes to the insert menu; every other format command goes to the format
    // menu.
    item(b.Name == QLatin1String("Symbol") ? mnuEinfuegen : format, b.Text, QStringLiteral("mnu") + b.Name, [this, ausfuehren] {
      if (ausfuehren()) geaendert();
    });
  }
  item(format, QStringLiteral("Zeilen- und Seiten&umbruch..."), QStringLiteral("mnuAbsatzkontrolle"), [this] {
    if (DLGAbsatzkontrolle(FDoc, wpt1->textCursor())) geaendert();
  });
  item(format, QStringLiteral("Formatierung &entfernen"), QStringLiteral("mnuFormatEntfernen"), [this] {
    if (WPTFormatEntfernen(wpt1)) geaendert();
  });
  // Menus are built once; the extras menu goes last.
  bar->addMenu(extras);
  return datei;
}

bool TfrmWPDBText::eventFilter(QObject* o, QEvent* e) {
  // Every press records pageImageAt's result for "Bild Textumbruch ändern".
  if (o == wpt1->viewport() && e->type() == QEvent::MouseButtonPress)
    FBild = wpt1->pageImageAt(static_cast<QMouseEvent*>(e)->position().toPoint());  // the picture clicked last
  if (o == wpt1 && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab is no character here (its code is Ctrl+I's): the view gives it its meaning, and it gives
    // Ctrl+B, Ctrl+I and Ctrl+U theirs.
    if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab && !(k->modifiers() & Qt::ControlModifier) &&
        k->text().size() == 1 && ZeichenGetippt(k->text().at(0)))
      return true;
  }
  // The right mouse button released over "Vorlagen": a new copy of the last template at once.
  if (o == btVorlagen && e->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
    SchnellNeu();
    return true;
  }
  // Everything else, including keys ZeichenGetippt did not handle, goes on as usual.
  return QDialog::eventFilter(o, e);
}

// The common step after a command that changed the text: mark it modified, lay it out again,
// repaint and refresh the status bar.
void TfrmWPDBText::geaendert() {
  FDoc.setModified(true);
  FDoc.reformat();
  wpt1->viewport()->update();
  UpdateStatusBar();
}

// A table counts as open only when it is set and active. Every pupil-dependent step checks this.
bool TfrmWPDBText::tabelleOffen() const { return FTable && FTable->isActive(); }

QString TfrmWPDBText::briefkopfKategorie() const {
  // A form category starting with "Zeugnis" in any case, such as "zeugnisse", uses the report-head
  // category; all others use the letterhead category.
  return FFormularKategorie.startsWith(QStringLiteral("Zeugnis"), Qt::CaseInsensitive) ? QStringLiteral("ZEUGNISKOPF-WPT")
                                                                                     : QStringLiteral("BRIEFKOPF-WPT");
}

// A resource name wins over a file name. A file that does not exist leaves the document as it was.
// The school year and half-year are copied for the merge, then FTable is set and ShowPupil merges
// the current pupil.
void TfrmWPDBText::Vorbereiten(db::Dataset* ATable, const QString& aFileName, const QString& aFileRes) {
  FDocID = -1;
  SetView(vmNormal);
  if (!aFileRes.isEmpty())
    LoadDocumentResource(aFileRes);
  else if (!aFileName.isEmpty() && QFileInfo::exists(aFileName))
    LoadDocumentFile(aFileName);
  if (klSchule) {
    AuswahlSchuljahr = klSchule->Schuljahr;
    AuswahlSJ = SchuljahrToJahr(klSchule->Schuljahr);
    AuswahlHJ = klSchule->Halbjahr;
  }
  FTable = ATable;
  ShowPupil();
}

bool TfrmWPDBText::execute(const QString& aTemplateDir, const QString& aFileName, const QString& aFileRes) {
  // The template folder is ignored. The window runs modally, maximized, and execute always returns
  // false.
  Q_UNUSED(aTemplateDir);
  Vorbereiten(&dmData->tbSchueler, aFileName, aFileRes);
  setWindowState(windowState() | Qt::WindowMaximized);
  ui::prompter().runModal(*this);
  return false;
}

void TfrmWPDBText::VorbereitenDocStr(db::Dataset* ATable, const QString& aDocStr, int aDocID) {
  // ShowPupil runs before the stored text is loaded, so its merge acts on the old content, and the
  // stored document is shown as it was saved.
  FDocID = aDocID;
  FTable = ATable;
  ShowPupil();
  ladeDokumentText(aDocStr);
  UpdateWindowState();
}

bool TfrmWPDBText::executeDocStr(const QString& aDocStr, int aDocID) {
  VorbereitenDocStr(&dmData->tbSchueler, aDocStr, aDocID);
  setWindowState(windowState() | Qt::WindowMaximized);
  ui::prompter().runModal(*this);
  return false;
}

void TfrmWPDBText::ladeDokumentText(const QString& AText) {
  FDoc.clear();
  // A text that does not load leaves an empty document.
  if (!wp::loadAny(FDoc, AText.toUtf8())) FDoc.clear();
  // Without a file name, "Speichern" asks where to save.
  FDoc.setFileName(QString());
  FDoc.clearUndoStacks();
  FDoc.setModified(false);
  FDoc.reformat();
  GotoFirstField();
}

void TfrmWPDBText::ShowPupil() {
  if (!tabelleOffen()) return;
  // recNo above 0 means a record is current. A table with no ID column gives FPID -1.
  if (FTable->recNo() > 0) {
    const int i = FTable->fieldIndex(QStringLiteral("ID"));
    FPID = i >= 0 ? FTable->valueAt(i).toInt() : -1;
    SchuelerLoad(FPID);
    lbName->setText(klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name);
  } else {
    FPID = -1;
    lbName->clear();
  }
  MergeCurrentPupil();
  // The merge is not the user's change: the file name and the modified flag are reset after it.
  FDoc.setFileName(QString());
  FDoc.setModified(false);
  FillDocumentTabs(FPID);
  UpdateWindowState();
}

void TfrmWPDBText::SchuelerWechseln(bool AVor) {
  if (!tabelleOffen()) return;
  // Stepping away drops what was typed: ask first.
  if (!AskSaveChanges()) return;
  // The letter stays the letter with the next pupil's data: it keeps its file.
  const QString datei = FDoc.fileName();
  // The target is clamped to the table. At the first or last record, the record stays the same but
  // ShowPupil still merges it again.
  const int ziel = FTable->recNo() + (AVor ? 1 : -1);
  if (ziel >= 1 && ziel <= FTable->recordCount()) FTable->setRecNo(ziel);
  ShowPupil();
  // A stored document belongs to the previous pupil, so it is cleared. A file-based letter gets
  // its file name back after ShowPupil cleared it.
  if (FDocID >= 0) {
    FDoc.clear();
    FDoc.setModified(false);
    FDocID = -1;
  } else {
    FDoc.setFileName(datei);
  }
  UpdateWindowState();
}

void TfrmWPDBText::MergeCurrentPupil() {
  Sanduhr sanduhr;
  // The pupil is loaded from the current record. With no table or no record, the last loaded
  // pupil's data is used.
  if (tabelleOffen() && FTable->recNo() > 0) SchuelerLoadFromDataSet(*FTable);
  const bool formular = wpt1->formMode();
  // Form mode is switched off for the merge and switched back afterwards.
  wpt1->setFormMode(false);
  TWPTMergeKontext k;
  k.SID = klSchueler ? klSchueler->ID : -1;
  k.SJ = AuswahlSJ;
  k.HJ = AuswahlHJ;
  k.Textverarbeitung = true;
  if (klBrief && klSchule && klSchueler) {
    klBrief->KLDatenFromSchule(*klSchule);
    klBrief->KLDatenFromSchueler(*klSchueler);
  }
  // Each field gets its value from the preview function in the merge context. If that function
  // throws, the field gets an empty value instead of stopping the merge.
  FDoc.merge([&k](const QString& name, const QString& old) {
    try {
      return WPTPreviewFeldwert(name, old, k);
    } catch (...) {
      return QString();
    }
  });
  // A failed merge must not leave a form open for editing everywhere: the mode comes back in any case.
  wpt1->setFormMode(formular);
  FDoc.reformat();
  wpt1->viewport()->update();
  GotoFirstField();
}

void TfrmWPDBText::GotoFirstField() {
  // The caret goes to the start first, so gotoNextField finds the document's first field.
  QTextCursor c(FDoc.body());
  c.movePosition(QTextCursor::Start);
  wpt1->setTextCursor(c);
  wpt1->gotoNextField();
}

void TfrmWPDBText::LoadFormular(int id) {
  FFormularFile.clear();
  FFormularID = id;
  // FormularToStream also fills AFormular, which is read on the next line.
  const QByteArray inhalt = klFormularsammlung->FormularToStream(id);
  const TKLFormular& form = klFormularsammlung->AFormular;
  FFormularKategorie = form.Kategorie;
  FDoc.clear();
  static const QStringList typen = {"VXZ", "STV", "STT", "TXT"};
  // The form must have loaded (ID not -1) and be of one of the four listed types. Otherwise an
  // error is shown and the document stays empty.
  if (form.ID == -1 || !typen.contains(form.Typ)) {
    ui::prompter().messageBox(QStringLiteral("Fehler beim Laden des Formulars"), KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  if (!inhalt.isEmpty()) wp::loadAny(FDoc, inhalt);
  FDoc.setFileName(QString());  // a template never takes over another file's name
  // When the head option is on, the letterhead of the category from briefkopfKategorie is
  // inserted, and FBriefkopf keeps the result.
  if (FormularkopfEinfuegen) {
    FBriefkopf = WPTBriefkopfEinsetzen(FDoc, briefkopfKategorie());
  }
}

void TfrmWPDBText::LoadDocumentResource(const QString& AName) {
  if (AName.isEmpty()) return;
  // Selecting the first tab quietly keeps a stored document's tab from staying selected over
  // unrelated text.
  ersterTab();
  FDoc.clear();
  WPTLoadFromResource(FDoc, AName);
  FDoc.setModified(false);
  FDoc.reformat();
  UpdateWindowState();
}

void TfrmWPDBText::neuerText() {
  // The merge runs before the undo stacks are cleared, so undo cannot take back the pupil's data.
  MergeCurrentPupil();
  FDoc.setFileName(QString());
  FDoc.setModified(false);
  FDoc.clearUndoStacks();  // the template, its head and the merge are where undo stops
  wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth);
  seitenansicht(wp::PageView::ViewMode::Layout);
}

// Sets the view mode and checks the matching menu entry, so the menu always shows the real view.
void TfrmWPDBText::seitenansicht(wp::PageView::ViewMode AMode) {
  wpt1->setViewMode(AMode);
  (AMode == wp::PageView::ViewMode::Normal ? mnuNormal : mnuLayout)->setChecked(true);
  UpdateWindowState();
}

void TfrmWPDBText::NeuAusVorlage() {
  // Asked before the template dialog, so a cancelled question leaves the text untouched.
  if (!AskSaveChanges()) return;
  TfrmPrint dlg(this);
  dlg.setWindowTitle(QStringLiteral("Dokumentvorlage auswählen"));
  dlg.FormularArt = QStringLiteral("WPDBTEXT");  // only forms this window can load
  dlg.cbFormularkopf->setChecked(FormularkopfEinfuegen);
  const int id = dlg.Execute(QStringLiteral("Elternbriefe"), FFormularID, false);
  // The head option is kept even when the dialog is cancelled.
  FormularkopfEinfuegen = dlg.cbFormularkopf->isChecked();
  if (id == TfrmPrint::Abgebrochen) return;
  FFormularID = id;
  FDocID = -1;
  LoadFormular(id);
  neuerText();
}

// Reloads the form last chosen, FFormularID, and starts a fresh text from it for the current
// pupil.
void TfrmWPDBText::SchnellNeu() {
  // The fresh copy replaces the text on screen: what was typed is not dropped unasked.
  if (!AskSaveChanges()) return;
  Sanduhr sanduhr;
  LoadFormular(FFormularID);
  MergeCurrentPupil();
  if (FormularkopfEinfuegen) {
    FBriefkopf = WPTBriefkopfEinsetzen(FDoc, QStringLiteral("BRIEFKOPF-WPT"));
  }
  FDocID = -1;
  neuerText();
}

void TfrmWPDBText::SetView(TViewMode AView) {
  FView = AView;
  // Form mode hides the insertion points, and disables the header/footer, insert and select-all
  // menus.
  const bool fm = AView == vmFormular;
  wpt1->setFormMode(fm);
  FDoc.setBracketsShown(FDoc.bracketsShown() && !fm);
  mnuKopfFuss->setEnabled(!fm);
  mnuEinfuegen->setEnabled(!fm);
  mnuAllesMarkieren->setEnabled(!fm);
  Status[1]->setText(fm ? QStringLiteral("FM") : QStringLiteral("TX"));
  lbFormular->setVisible(fm);
  btFormularmodus->setChecked(fm);
  UpdateWindowState();
  UpdateStatusBar();
}

void TfrmWPDBText::UpdateWindowState() {
  // Title order: a stored document ID above 0, then the file name without its folder, then "neuer
  // Text". For example, DocID 12 shows "[Dokumentensammlung: 12]".
  const QString p = KLProgName();
  if (FDocID > 0)
    setWindowTitle(p + QStringLiteral(" - Textverarbeitung  [Dokumentensammlung: %1]").arg(FDocID));
  else if (!FDoc.fileName().isEmpty())
    setWindowTitle(p + QStringLiteral(" - Textverarbeitung  [") + QFileInfo(FDoc.fileName()).fileName() + QLatin1Char(']'));
  else
    setWindowTitle(p + QStringLiteral(" - Textverarbeitung [neuer Text]"));
  const bool offen = tabelleOffen();
  // Pupil navigation and the collection buttons are shown only while a table is open.
  for (QWidget* w : std::initializer_list<QWidget*>{btZurueck, btVor, btSammlungOeffnen, btSammlungSpeichern, lbName})
    w->setVisible(offen);
  tcDokumente->setVisible(offen && tcDokumente->count() > 0);
  lbFormular->setVisible(FView == vmFormular);
  Lineal->setVisible(FView == vmNormal && mnuLineale->isChecked());
  // The vertical ruler is shown only when the horizontal one is visible and the view is in layout
  // mode.
  LinealSenkrecht->setVisible(Lineal->isVisibleTo(this) && wpt1->viewMode() == wp::PageView::ViewMode::Layout);
  Werkzeugleiste->setVisible(FView == vmNormal && mnuWerkzeugleiste->isChecked());
  wpt1->setFocus();
  wpt1->viewport()->update();
  UpdateStatusBar();
}

void TfrmWPDBText::UpdateStatusBar() {
  // While the window is shown with the status bar hidden, the labels are not updated. Before the
  // window is shown they are still filled.
  if (!Status[0]->isVisibleTo(this) && isVisible()) return;
  Status[0]->setText(QDate::currentDate().toString(QStringLiteral("d.M.yyyy")));
  // Page numbers start at 1, so the caret's page index 0 is shown as page 1.
  const int seite = FDoc.pageOfPosition(wpt1->textCursor().position()) + 1;
  Status[2]->setText(QStringLiteral(" Seite %1 von %2").arg(seite).arg(FDoc.lastPageCount()));
  Status[3]->setText(QStringLiteral(" Wörter: %1     Zeilen: %2").arg(FDoc.wordCount()).arg(FDoc.body()->lineCount()));
  Status[4]->setText(FDocID < 0 ? QString() : QStringLiteral("DocID: %1").arg(FDocID));
}

QStringList TfrmWPDBText::ChoiceItems(const QString& ATarget) {
  // Commas and blanks separate; double quotes group.
  QStringList out;
  QString cur;
  bool quote = false;
  // For example, `"ja, gern",nein vielleicht` gives "ja, gern", "nein" and "vielleicht". The quote
  // marks are dropped, and empty pieces such as ",," add nothing.
  for (QChar ch : ATarget) {
    if (ch == QLatin1Char('"')) {
      quote = !quote;
    } else if (!quote && (ch == QLatin1Char(',') || ch == QLatin1Char(' '))) {
      if (!cur.isEmpty()) out << cur;
      cur.clear();
    } else {
      cur += ch;
    }
  }
  if (!cur.isEmpty()) out << cur;
  return out;
}

void TfrmWPDBText::ChoiceItemClick(int APosition, const QString& AText) {
  // The choice text is the run of characters around the position that carries the same link.
  const QString href = wp::linkAt(FDoc, APosition);
  if (href.isEmpty()) return;
  int a = APosition, b = APosition;
  while (a > 0 && wp::linkAt(FDoc, a - 1) == href) --a;
  while (wp::linkAt(FDoc, b + 1) == href) ++b;
  QTextCursor c(FDoc.body());
  c.setPosition(a);
  c.setPosition(b + 1, QTextCursor::KeepAnchor);
  const QTextCharFormat f = c.charFormat();
  // The choice replaces the whole run in the run's own format.
  c.insertText(AText, f);
  FDoc.setModified(true);
  FDoc.reformat();
}

// ---- typing aids

bool TfrmWPDBText::ZeichenGetippt(QChar AZeichen) {
  QTextCursor c = wpt1->textCursor();
  // A false return lets the view type the key itself. In form mode, keys outside edit fields are
  // left to the view.
  if (wpt1->formMode() && !FDoc.insideEditField(c)) return false;
  // A blank typed right after an expansion that ends in one is not typed twice ("v# nahm").
  const int nachErsatz = std::exchange(FNachErsatz, -1);
  if (AZeichen == QLatin1Char(' ') && !c.hasSelection() && c.document() == FDoc.body() && c.position() == nachErsatz)
    return true;
  // Three character codes toggle formats on the caret or selection: 2 bold, 9 italic, 21
  // underline. Anything heavier than Normal counts as bold.
  if (AZeichen == QChar(2) || AZeichen == QChar(9) || AZeichen == QChar(21)) {
    QTextCharFormat f;
    const QTextCharFormat alt = c.charFormat();
    if (AZeichen == QChar(2)) f.setFontWeight(alt.fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    if (AZeichen == QChar(9)) f.setFontItalic(!alt.fontItalic());
    if (AZeichen == QChar(21)) f.setFontUnderline(!alt.fontUnderline());
    c.mergeCharFormat(f);
    wpt1->setTextCursor(c);
    return true;
  }
  if (AZeichen == QLatin1Char('"')) {
    // ZeugnistextAnfuehrungszeichen chooses the quote character from the text around the caret.
    c.insertText(QString(ZeugnistextAnfuehrungszeichen(c)));
  } else if (AZeichen == QLatin1Char('#')) {
    // The word before the caret is replaced by what it stands for; where nothing does, the "#" is typed.
    const QString wort = ZeugnistextHashWort(c);
    const QString ersatz = ZeugnistextHashErsatz(wort);
    if (ersatz.isEmpty()) return false;
    c.clearSelection();
    // Selects the word backwards by its length. For example, with the caret at 20 and the word
    // "v", 19 to 20 is replaced.
    c.setPosition(c.position() - int(wort.size()), QTextCursor::KeepAnchor);
    c.insertText(ersatz);
    // Remembers where an expansion ending in a blank stops, for the check at the top.
    if (ersatz.endsWith(QLatin1Char(' ')) && c.document() == FDoc.body()) FNachErsatz = c.position();
  } else {
    return false;
  }
  wpt1->setTextCursor(c);
  FDoc.setModified(true);
  FDoc.reformat();
  return true;
}

void TfrmWPDBText::HideToolWindows() {
  // The check-box window is not hidden by this step; FreeToolWindows removes it.
  for (QWidget* w : std::initializer_list<QWidget*>{FTBSelect, frmDatenfeld, frmFormularfeld})
    if (w) w->hide();
}

void TfrmWPDBText::FreeToolWindows() {
  HideToolWindows();
  // All four tool windows are deleted and their pointers cleared, so the next use builds them
  // again.
  delete FTBSelect;
  delete frmDatenfeld;
  delete frmFormularfeld;
  delete frmAnkreuzfeld;
  FTBSelect = nullptr;
  frmDatenfeld = nullptr;
  frmFormularfeld = nullptr;
  frmAnkreuzfeld = nullptr;
}

void TfrmWPDBText::Datenfelder() {
  HideToolWindows();
  if (!frmDatenfeld) {
    // Made once and reused. Later calls only point it at the view again and show it.
    frmDatenfeld = new TfrmWPDatenfeld(this);
    // A new field shows the current pupil's value at once.
    frmDatenfeld->OnFeldWert = [](const QString& AName) {
      TWPTMergeKontext k;
      k.SID = klSchueler ? klSchueler->ID : -1;
      k.SJ = AuswahlSJ;
      k.HJ = AuswahlHJ;
      k.Textverarbeitung = true;
      return WPTPreviewFeldwert(AName, QString(), k);
    };
  }
  frmDatenfeld->aWPT = wpt1;
  ui::prompter().showModeless(*frmDatenfeld);
  frmDatenfeld->activateWindow();
}

void TfrmWPDBText::Formularfelder() {
  HideToolWindows();
  // Brackets are shown so the existing fields can be seen while a new one is placed.
  FDoc.setBracketsShown(true);  // the insertion points first
  if (!frmFormularfeld) frmFormularfeld = new TfrmWPFormularfeld(this);
  QStringList namen;
  // The names of the body's Edit fields, each once, in document order.
  for (const wp::Field& f : FDoc.fields(wp::Part::Body))
    if (f.kind == wp::FieldKind::Edit && !namen.contains(f.name)) namen << f.name;
  frmFormularfeld->SetNamen(namen);
  frmFormularfeld->aWPT = wpt1;
  ui::prompter().showModeless(*frmFormularfeld);
  frmFormularfeld->activateWindow();
}

void TfrmWPDBText::Ankreuzfelder() {
  if (!frmAnkreuzfeld) frmAnkreuzfeld = new TfrmWPAnkreuzfeld(this);
  frmAnkreuzfeld->aWPT = wpt1;
  ui::prompter().showModeless(*frmAnkreuzfeld);
  frmAnkreuzfeld->activateWindow();
}

void TfrmWPDBText::TextbausteinAuswahl() {
  if (!klTextbausteine) return;
  if (!FTBSelect) {
    // Made once. The grade fields are hidden in this window's copy.
    FTBSelect = new TfrmTBSelectZeugnis(this);
    FTBSelect->NotenfelderAusblenden();
  }
  FTBSelect->Zeigen(wpt1, this);
}

void TfrmWPDBText::TextbausteinEinfuegen() {
  if (!klTextbausteine) return;
  HideToolWindows();
  const QString text = klTextbausteine->GetTB(this).Text;
  // An empty text, for example from a cancelled choice, inserts nothing.
  if (text.isEmpty()) return;
  QTextCursor c = wpt1->textCursor();
  c.insertText(text);
  wpt1->setTextCursor(c);
  FDoc.setModified(true);
  FDoc.reformat();
  wpt1->setFocus();
}

void TfrmWPDBText::AuswahlAlsBaustein(bool AFormatiert) {
  // The administrator password is asked only when klProg exists.
  if (!klTextbausteine || (klProg && !klProg->CheckPWAdmin())) return;
  const QTextCursor c = wpt1->textCursor();
  if (!c.hasSelection()) {
    ui::prompter().messageBox(QStringLiteral("Bitte zunächst den gewünschten Text mit der Maus markieren"), KLProgName(),
                              ui::Icon::Information, ui::btnOk);
    return;
  }
  QString text;
  // A formatted block copies the selection into a new document and stores it in the native format;
  // plain text stores the selection trimmed.
  if (AFormatiert) {
    wp::Document teil;
    QTextCursor ziel(teil.body());
    ziel.insertFragment(c.selection());
    text = QString::fromUtf8(wp::saveNative(teil));
  } else {
    text = c.selection().toPlainText().trimmed();
  }
  klTextbausteine->DLGTBNewFromText(QString(), text, QString(), 0, false, this);
}

// ---- files and the document collection

bool TfrmWPDBText::AskSaveChanges() {
  if (!FDoc.isModified()) return true;
  // Enter keeps the text: the default is "Abbrechen".
  const int r = ui::prompter().messageBox(QStringLiteral("Möchten Sie die Änderungen im aktuellen Text speichern?"),
                                          QStringLiteral("Achtung"), ui::Icon::Question, ui::btnYes | ui::btnNo | ui::btnCancel,
                                          ui::mrCancel);
  if (r == ui::mrYes) {
    TextSpeichern();
    // A cancelled save-as keeps the text: the step that asked goes no further.
    return !FDoc.isModified();
  }
  // "Nein" discards the changes and goes on; "Abbrechen" and closing the box stop the step.
  return r == ui::mrNo;
}

void TfrmWPDBText::LoadDocumentFile(const QString& AFile) {
  // The document is cleared before the file is checked, so a missing file leaves an empty text.
  ersterTab();
  FDoc.clear();
  if (QFileInfo::exists(AFile)) {
    // Only a file that loads becomes FFormularFile, which Bezeichnung uses as a name. A file that
    // fails to load leaves the text empty.
    if (wp::loadFile(FDoc, AFile))
      FFormularFile = AFile;
    else
      FDoc.clear();
    FDoc.clearUndoStacks();
    FDoc.setModified(false);
    FDoc.reformat();
    GotoFirstField();
    UpdateWindowState();
    return;
  }
  ui::TaskDialog td;
  td.title = KLProgName();
  td.icon = ui::Icon::Warning;
  td.instruction = QStringLiteral("Formular nicht vorhanden");
  td.content = QStringLiteral("Das ausgewählte Formular <br><br><b>") + AFile +
               QStringLiteral("</b> <br><br>wurde in der Vorlagensammlung nicht gefunden.<br><br>"
                              "Bitte wählen Sie ein anderes Formular oder installieren Sie das Programm neu.");
  ui::prompter().taskDialog(td);
}

void TfrmWPDBText::TextOeffnen() {
  if (!AskSaveChanges()) return;
  ui::FileDialog fd;
  fd.title = QStringLiteral("Öffnen");
  fd.directory = FOeffnenOrdner;
  fd.filter = WPTOeffnenFilter();
  const QString file = ui::prompter().openFileName(fd);
  if (!file.isEmpty()) {
    FDocID = -1;
    LoadDocumentFile(file);
    // FDocID -1 makes the opened file no longer count as a stored document.
    GotoFirstField();
    FOeffnenOrdner = QFileInfo(file).absolutePath();
  }
  // The save folder follows the open folder even when the open was cancelled.
  FSpeichernOrdner = FOeffnenOrdner;
}

bool TfrmWPDBText::schreibeDatei(const QString& AFile) {
  QString error;
  bool ok = true;
  const QString art = ausgabeArt(AFile);
  // A PDF is written as an export. The file name and the modified flag are left alone.
  if (art == QLatin1String("PDF")) {
    PDFDokument(AFile);
    return true;
  }
  // Returns false when the user stops after the warning that formats will be lost.
  if (!wp::confirmFormatLoss(FDoc, AFile)) return false;
  ok = wp::saveFile(FDoc, AFile, &error);
  if (!ok) {
    // The text stays modified: nothing was written.
    ui::prompter().messageBox(error, KLProgName(), ui::Icon::Error, ui::btnOk);
    return false;
  }
  // Only a successful write takes the file name and clears the modified flag.
  FDoc.setFileName(AFile);
  FDoc.setModified(false);
  return true;
}

void TfrmWPDBText::TextSpeichern() {
  // An existing non-PDF file is overwritten in place. A new text, a file that is gone, or a PDF
  // name goes through "Speichern unter".
  if (!FDoc.fileName().isEmpty() && QFileInfo::exists(FDoc.fileName()) && ausgabeArt(FDoc.fileName()) != QLatin1String("PDF")) {
    schreibeDatei(FDoc.fileName());
    UpdateWindowState();
    return;
  }
  TextSpeichernUnter();
}

// True means the text is empty and the user has been told; the caller stops.
bool TfrmWPDBText::leerMelden() {
  if (!FDoc.isEmpty()) return false;
  ui::prompter().messageBox(kKeinInhalt, KLProgName(), ui::Icon::Information, ui::btnOk);
  return true;
}

void TfrmWPDBText::TextSpeichernUnter() {
  if (leerMelden()) return;
  ui::FileDialog fd;
  fd.title = QStringLiteral("Speichern unter");
  fd.directory = FSpeichernOrdner;
  fd.filter = QStringLiteral(
      "KLW Text-Dokument (*.klwdoc);;Rich Text Format (*.rtf);;Nur Text (*.txt);;Webseite (*.html);;PDF-Datei (*.pdf);;"
      "Textdokument (*.stt);;Textvorlage (*.stv);;Zeugnisformular (*.vxz)");
  const QString file = ui::prompter().saveFileName(fd);
  if (file.isEmpty()) return;
  // The choice is made by the extension of the name chosen.
  const bool pdf = ausgabeArt(file) == QLatin1String("PDF");
  if (!schreibeDatei(file)) return;
  // A PDF is a copy for the reader, not the text: it does not count as saved.
  if (!pdf) FDoc.setModified(false);
  FSpeichernOrdner = QFileInfo(file).absolutePath();
  UpdateWindowState();
}

void TfrmWPDBText::AlsPDFSpeichern() {
  if (leerMelden()) return;
  ui::FileDialog fd;
  fd.title = QStringLiteral("Speichern unter");
  const QFileInfo fi(FDoc.fileName());
  // With a file name, it suggests the same base name as a PDF in the file's folder, so
  // "Brief.klwdoc" gives "Brief.pdf". Otherwise WPTPdfName builds the name, in the last save
  // folder.
  fd.fileName = FDoc.fileName().isEmpty() ? WPTPdfName(Bezeichnung(), FTable, false) : fi.completeBaseName() + QStringLiteral(".pdf");
  fd.directory = FDoc.fileName().isEmpty() ? FSpeichernOrdner : fi.absolutePath();
  fd.filter = QStringLiteral("PDF-Datei (*.pdf)");
  fd.defaultSuffix = QStringLiteral("pdf");
  const QString file = ui::prompter().saveFileName(fd);
  if (file.isEmpty()) return;
  PDFDokument(file);
  // The text itself is not saved by writing a PDF of it: it stays modified.
  FSpeichernOrdner = FOeffnenOrdner = QFileInfo(file).absolutePath();
  UpdateWindowState();
}

void TfrmWPDBText::DateiEinfuegen() {
  ui::FileDialog fd;
  fd.title = QStringLiteral("Dokument einfügen");
  fd.directory = FOeffnenOrdner;
  // section(";;", 1) drops the filter's first entry and keeps the rest.
  fd.filter = WPTOeffnenFilter().section(QStringLiteral(";;"), 1);
  const QString file = ui::prompter().openFileName(fd);
  if (file.isEmpty()) return;
  wp::Document neu;
  // A file that does not load inserts nothing and shows no message.
  if (!wp::loadFile(neu, file)) return;
  // Appended at the end on a new page; the document keeps its own file name.
  QTextCursor c(FDoc.body());
  c.movePosition(QTextCursor::End);
  QTextBlockFormat f;
  f.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
  c.insertBlock(f);
  c.insertFragment(QTextDocumentFragment(neu.body()));
  FDoc.setModified(true);
  FDoc.reformat();
  UpdateWindowState();
}

void TfrmWPDBText::InDokumentensammlungSpeichern() {
  if (!tabelleOffen() || !klDokumente) return;
  if (FDoc.isEmpty()) {
    leererText(QStringLiteral("Aktuelles Dokument ist leer!"), QStringLiteral("Bitte schreiben Sie vor dem Speichern zunächst den Text."));
    return;
  }
  // With no stored document, there is nothing to ask, and the text is saved as a new document.
  int antwort = ui::mrCustom2;
  if (FDocID >= 0) {
    klDokumente->ADokument_Load(FDocID);
    const TKLDokument& d = klDokumente->ADokument;
    ui::TaskDialog td;
    td.title = KLProgName();
    td.icon = ui::Icon::Question;
    td.instruction = QStringLiteral("Dokument in Dokumentensammlung speichern");
    td.content = QStringLiteral("<b>Dokumentensammlung: ") + klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name +
                 QStringLiteral("</b><br><br>Sie können das vorhandene Dokument Nr. %1 <b>\"").arg(FDocID) + d.Bezeichnung +
                 QStringLiteral(" vom ") + DateToText(QStringLiteral("dd.mm.yyyy"), d.DatumE.date()) +
                 QStringLiteral("\"</b> ersetzen oder ein neues Dokument anlegen.");
    td.customButtons = {QStringLiteral("Vorhandenes Dokument ersetzen"), QStringLiteral("Als neues Dokument speichern"),
                        QStringLiteral("Abbrechen")};
    td.defaultButton = ui::mrCustom1 + 2;
    antwort = ui::prompter().taskDialog(td).result;
  }
  const QString bezeichnung = Bezeichnung();
  const QString text = QString::fromUtf8(wp::saveNative(FDoc));
  // Custom1 replaces FDocID under its stored name. Custom2 saves a new row under Bezeichnung().
  // Any other answer saves nothing.
  if (antwort == ui::mrCustom1 || antwort == ui::mrCustom2) {
    klDokumente->MChanged = false;
    int id = -1;
    {
      // Scope block, so the Sanduhr object is gone before the result is checked.
      Sanduhr sanduhr;
      id = antwort == ui::mrCustom1 ? klDokumente->SaveDocDLG(FDocID, FPID, QStringLiteral("STT"), text, QString(), QString())
                                    : klDokumente->SaveDocDLG(-1, FPID, QStringLiteral("STT"), text, QString(), bezeichnung);
    }
    // Only a row the store really wrote counts as saved; otherwise the text stays modified.
    if (klDokumente->MChanged && id >= 0) {
      FDocID = id;
      FDoc.setModified(false);
    }
  }
  // The tabs are rebuilt so a new ID appears, and its tab is selected because it matches FDocID.
  FillDocumentTabs(FPID);
  UpdateWindowState();
}

QString TfrmWPDBText::Bezeichnung() const {
  // The name up to the first dot, so "Elternbrief.v2.klwdoc" gives "Elternbrief". Next comes the
  // form file if it still exists, then the current form's name, else an empty string.
  if (!FDoc.fileName().isEmpty()) return QFileInfo(FDoc.fileName()).fileName().section(QLatin1Char('.'), 0, 0);
  if (!FFormularFile.isEmpty() && QFileInfo::exists(FFormularFile))
    return QFileInfo(FFormularFile).fileName().section(QLatin1Char('.'), 0, 0);
  return klFormularsammlung ? klFormularsammlung->AFormular.Name : QString();
}

void TfrmWPDBText::AusDokumentensammlungOeffnen() {
  // Stops when the user cancels the save question, when no table is open, or when the collection
  // is missing.
  if (!AskSaveChanges() || !tabelleOffen() || !klDokumente) return;
  ersterTab();
  TfrmDokumenteListePerson liste(this);
  const int id = liste.execute(FPID, QStringLiteral("Dokumente [Text] ") + klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name);
  // The list may have added or deleted documents, so the tabs are rebuilt and the flag reset.
  if (klDokumente->MChanged) {
    FillDocumentTabs(FPID);
    klDokumente->MChanged = false;
  }
  // A negative ID means nothing was chosen. The current text stays as it is.
  if (id < 0) return;
  FDocID = id;
  ladeDokumentText(klDokumente->GetDocAsString(id));
  UpdateWindowState();
}

void TfrmWPDBText::FillDocumentTabs(int pid) {
  // Raised until the end, so the tab handler ignores the index changes that removing and adding
  // tabs cause.
  FTabsFuellen = true;
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID, PID, DatumE FROM Dokumente WHERE (PID=:PID)\r\nAND (Typ=:Typ)\r\nORDER BY DatumE"));
  q.setParam(QStringLiteral("PID"), pid);
  q.setParam(QStringLiteral("Typ"), QStringLiteral("STT"));
  // The tabs are rebuilt only if the query opens. On failure the old tabs stay.
  if (q.open()) {
    while (tcDokumente->count() > 0) tcDokumente->removeTab(0);
    QStringList ids;
    while (!q.eof()) {
      ids << q.value(QStringLiteral("ID")).toString();
      q.next();
    }
    // Tab 0 is a header, followed by one tab per stored ID, oldest first. A pupil with no
    // documents gets no tabs.
    if (!ids.isEmpty()) {
      tcDokumente->addTab(QStringLiteral("Dokumentensammlung"));
      for (const QString& id : ids) tcDokumente->addTab(id);
    }
    // The tab of the stored document on screen stays selected.
    FTabIndex = 0;
    // For example, IDs 7 and 12 with FDocID 12 give the tabs header, 7, 12 and FTabIndex 2. With
    // no match, the header stays selected.
    for (int i = 1; i < tcDokumente->count(); ++i)
      if (tcDokumente->tabText(i) == QString::number(FDocID)) FTabIndex = i;
    tcDokumente->setCurrentIndex(FTabIndex);
  }
  FTabsFuellen = false;
  tcDokumente->setVisible(tabelleOffen() && tcDokumente->count() > 0);
}

void TfrmWPDBText::ersterTab() {
  // Selects the header tab quietly, without loading a document. Nothing happens when there are no
  // tabs.
  if (tcDokumente->count() == 0) return;
  FTabsFuellen = true;
  tcDokumente->setCurrentIndex(0);
  FTabIndex = 0;
  FTabsFuellen = false;
}

void TfrmWPDBText::DokumentTabGewaehlt(int AIndex) {
  // The header tab (0) loads nothing.
  if (AIndex <= 0 || !klDokumente) return;
  bool ok = false;
  const int id = tcDokumente->tabText(AIndex).toInt(&ok);
  // A tab text that is not a number gives FDocID -1 and an empty document.
  FDocID = ok ? id : -1;
  ladeDokumentText(FDocID < 0 ? QString() : klDokumente->GetDocAsString(FDocID));
  UpdateWindowState();
}

void TfrmWPDBText::closeEvent(QCloseEvent* e) {
  // After reject has already asked, FSchliessenErlaubt lets the close go through without a second
  // question.
  if (!FSchliessenErlaubt && !AskSaveChanges()) {
    e->ignore();
    return;
  }
  FreeToolWindows();
  FDoc.clear();
  FDoc.setModified(false);
  e->accept();
  QDialog::closeEvent(e);
}

void TfrmWPDBText::reject() {
  // Covers "Beenden" and Escape. A cancelled save question keeps the window open.
  if (!AskSaveChanges()) return;
  FSchliessenErlaubt = true;
  FreeToolWindows();
  FDoc.clear();
  FDoc.setModified(false);
  QDialog::reject();
}

// ---- printing and PDF

bool TfrmWPDBText::darfDrucken() { return !DruckenAdmin || (klProg && klProg->CheckPWAdmin()); }

void TfrmWPDBText::Drucken() {
  if (!darfDrucken()) return;
  // The insertion brackets are hidden for the printout and restored afterwards, whichever path was
  // taken.
  const bool klammern = FDoc.bracketsShown();
  FDoc.setBracketsShown(false);
  if (tabelleOffen() && FTable->recordCount() > 0) {
    const int pid = FPID;
    // The pupil line has the form " - " + first initial + ". " + surname + " -", or is empty when
    // no pupil is loaded.
    const QString name = klSchueler ? QStringLiteral(" - ") + klSchueler->Vorname.left(1) + QStringLiteral(". ") + klSchueler->Name +
                                          QStringLiteral(" -")
                                    : QString();
    TfrmWPDBTextPrint dlg(FTable->recordCount(), pid >= 0, name, this);
    // The dialog asks for a suggested PDF name, and its PDF button writes either one PDF of the
    // series or one of the current text.
    dlg.PdfName = [this](bool serie) { return WPTPdfName(Bezeichnung(), FTable, serie); };
    dlg.OnPDF = [this](const QString& file, bool serie) {
      if (serie)
        PDFSeriendruck(file);
      else
        PDFDokument(file);
    };
    if (dlg.execute()) {
      // Collection, series or the current text, chosen by the radio buttons. cbEinAuftrag asks for
      // a single print job.
      if (dlg.rbDokumentensammlung->isChecked()) {
        PrintDocumentCollection(pid, dlg.cbEinAuftrag->isChecked(), dlg.Drucker());
      } else if (dlg.rbSeriendruck->isChecked()) {
        PrintSerial(dlg.cbEinAuftrag->isChecked(), dlg.Drucker());
      } else {
        FDoc.reformat();
        wp::printWithDialog({&FDoc}, Auftragsname(false), this);
      }
    }
  } else {
    // Without pupils, the print dialog for the current text is shown directly.
    FDoc.reformat();
    wp::printWithDialog({&FDoc}, Auftragsname(false), this);
  }
  FDoc.setBracketsShown(klammern);
  FDoc.reformat();
}

QString TfrmWPDBText::Auftragsname(bool ASerie) const {
  // A saved file names the job after its base name; otherwise the name comes from Bezeichnung, the
  // table and the series flag.
  if (!FDoc.fileName().isEmpty()) return QFileInfo(FDoc.fileName()).completeBaseName();
  return WPTAuftragsname(WPTPdfName(Bezeichnung(), FTable, ASerie));
}

bool TfrmWPDBText::druckerEinrichten(QPrinter& APrinter, bool ASerie, const QString& ADrucker) {
  // An empty printer name keeps the printer's defaults. A chosen printer that cannot be set up
  // stops the print.
  if (!ADrucker.isEmpty() && !report::setUpChosenPrinter(APrinter, ADrucker)) return false;
  APrinter.setDocName(Auftragsname(ASerie));
  if (DruckerVorbereiten) DruckerVorbereiten(APrinter);
  return true;
}

void TfrmWPDBText::zeigeErsten() {
  if (!tabelleOffen()) return;
  // After a series, the first record and its pupil are shown again.
  FTable->first();
  ShowPupil();
}

void TfrmWPDBText::PrintSerial(bool AEinAuftrag, const QString& ADrucker) {
  // Nothing happens without records or when the print system is not ready for the chosen printer.
  if (!tabelleOffen() || FTable->recordCount() == 0 || !report::printSystemReady(ADrucker)) return;
  QPrinter printer(QPrinter::HighResolution);
  if (!druckerEinrichten(printer, true, ADrucker)) return;
  // The text typed outside the fields goes to every pupil; the fields are merged for each.
  const QString datei = FDoc.fileName();
  // Saved before the series, because ShowPupil clears the file name and the modified flag for
  // every pupil.
  const bool geaendert = FDoc.isModified();
  const QString was = datei.isEmpty() ? Bezeichnung() : QFileInfo(datei).completeBaseName();
  // The series calls the callback once per record to get the merged document. The pages it reports
  // are added to FSeitenGedruckt.
  FSeitenGedruckt += WPTSerieDrucken(
      *FTable, printer, AEinAuftrag,
      [this]() -> const wp::Document& {
        ShowPupil();
        return FDoc;
      },
      [this, was] { return WPTAuftragsname(WPTPdfName(was, FTable, false)); });
  zeigeErsten();
  DokumentBehalten(datei, geaendert);
}

void TfrmWPDBText::DokumentBehalten(const QString& ADatei, bool AGeaendert) {
  // Showing each pupil for a series is no other document: the window keeps its file and changes.
  FDoc.setFileName(ADatei);
  FDoc.setModified(AGeaendert);
  UpdateWindowState();
}

void TfrmWPDBText::PrintDocumentCollection(int pid, bool AEinAuftrag, const QString& ADrucker) {
  // All of the pupil's documents of the four types are taken, newest first.
  db::Query q(&dmData->DBConnection,
              QStringLiteral("SELECT d.ID AS DOCID, d.PID, d.DatumE, d.Bezeichnung, d.Typ, d.Kategorie\r\nFROM dokumente d\r\n"
                             "WHERE d.PID=:PID AND d.Typ IN ('STT', 'TXT', 'VXZ', 'KLWDOC')\r\nORDER BY d.DatumE DESC"));
  q.setParam(QStringLiteral("PID"), pid);
  if (!q.open()) {
    ui::prompter().messageBox(QStringLiteral("Fehler 301: Dokument konnte nicht gelesen werden.\n"
                                             "Bitte stellen Sie die Daten aus einer Sicherungskopie wieder her (Schuldaten, Seite \"Datei\", \"Wiederherstellen\")."),
                              KLProgName(), ui::Icon::Error, ui::btnOk);
    return;
  }
  QList<int> ids;
  while (!q.eof()) {
    ids << q.value(QStringLiteral("DOCID")).toInt();
    q.next();
  }
  q.close();
  // An empty file is reported and nothing is printed.
  if (ids.isEmpty()) {
    ui::prompter().messageBox(QStringLiteral("Es sind keine Dokumente in der Akte enthalten"), KLProgName(), ui::Icon::Information,
                              ui::btnOk);
    return;
  }
  // Printing the collection replaces the text on screen: ask first.
  if (!AskSaveChanges() || !report::printSystemReady(ADrucker)) return;
  QPrinter printer(QPrinter::HighResolution);
  if (!druckerEinrichten(printer, false, ADrucker)) return;
  wp::OutputJob job;
  // With a single job, the documents are added to one output job. Otherwise each one is printed on
  // its own.
  if (AEinAuftrag) job.beginPrint(printer);
  QString fehler;
  int seiten = 0;
  for (int id : ids) {
    FDoc.clear();
    // A document that does not load is skipped; the rest are still printed.
    if (!wp::loadAny(FDoc, klDokumente->GetDocAsString(id).toUtf8())) {
      FDoc.clear();
      continue;
    }
    FDoc.reformat();
    if (!(AEinAuftrag ? job.add(FDoc) : wp::printDocuments({&FDoc}, printer, &fehler))) break;  // told below
    seiten += FDoc.pageCount();
  }
  // If the single job fails at the end, nothing counts as printed.
  if (AEinAuftrag && !job.end(&fehler)) seiten = 0;
  FSeitenGedruckt += seiten;
  if (!fehler.isEmpty()) ui::prompter().messageBox(fehler, KLProgName(), ui::Icon::Warning, ui::btnOk);
  else if (seiten > 0) WPTDruckWartetMelden(printer);
  // The last loaded document is not left on screen: the text ends empty, unmodified and stored
  // under no ID.
  FDoc.clear();
  FDoc.setModified(false);
  FDocID = -1;
  UpdateWindowState();
}

void TfrmWPDBText::PDFDokument(const QString& AFile) {
  if (AFile.isEmpty()) return;
  // Needs the same permission as printing. WPTPdfFertig reports success or the error.
  if (!darfDrucken()) return;
  QString error;
  const bool ok = wp::writePdf({&FDoc}, AFile, pdfInfo(), &error);
  WPTPdfFertig(ok, AFile, error);
}

void TfrmWPDBText::PDFSeriendruck(const QString& AFile) {
  if (AFile.isEmpty() || !tabelleOffen() || FTable->recordCount() == 0) return;
  // The print button is disabled while the series is written, so no print can start during it.
  btDrucken->setEnabled(false);
  QString error;
  const QString datei = FDoc.fileName();
  const bool geaendert = FDoc.isModified();
  const bool ok = WPTSeriePdf(*FTable, AFile, pdfInfo(), [this]() -> const wp::Document& {
    ShowPupil();
    return FDoc;
  }, &error);
  zeigeErsten();
  // After the series, the first pupil is shown again and the letter's file name and modified flag
  // are put back.
  DokumentBehalten(datei, geaendert);
  btDrucken->setEnabled(true);
  WPTPdfFertig(ok, AFile, error);
}
