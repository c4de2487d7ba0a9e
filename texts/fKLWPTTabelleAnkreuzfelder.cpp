/*
 * Builds a table of check boxes in a preview document and inserts it into a text or saves it as a
 * text module. The first tab sets sizes, borders, symbol and fonts. The second holds a grid whose
 * column 1 gives the row texts and whose row 0 gives the titles, and the third shows the preview
 * FVorschau. Every tab change goes through SeiteGewechselt, which rebuilds the preview with Build
 * unless VorschauBehalten keeps a hand-edited one, using Eingaben and FGebaut to tell whether the
 * inputs changed. Settings are read when execute starts and written when the dialog ends, so
 * titles and choices carry over to the next call.
 */
#include "texts/fKLWPTTabelleAnkreuzfelder.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFontDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "texts/fWPSymbolDlg.h"
#include "platform/files/Csv.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Dialogs.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "texts/KLTextbau.h"
#include "texts/KLWPT.h"
#include "texts/fKLWPTDialoge.h"
#include "texts/fWPFelder.h"
#include "platform/sys/FileReplace.h"

namespace {

// Settings category under which every option of this tool is read and written.
const QString kKategorie = QStringLiteral("HM-TabelleAKF");

// 1 cm is 72 / 2.54 ≈ 28.35 pt, so 17 cm are about 481.9 pt.
double CmToPt(double ACm) { return ACm / 2.54 * 72.0; }

// Centimetre spin box like the grade table's; its value comes from the settings later.
QDoubleSpinBox* Laenge(const QString& AName, QWidget* parent) {
  auto* e = new QDoubleSpinBox(parent);
  e->setObjectName(AName);
  e->setDecimals(2);
  e->setSingleStep(0.1);
  e->setRange(0, 100);
  return e;
}

QSpinBox* Zahl(const QString& AName, int AVon, int ABis, QWidget* parent) {
  auto* e = new QSpinBox(parent);
  e->setObjectName(AName);
  e->setRange(AVon, ABis);
  return e;
}

QCheckBox* Schalter(const QString& AText, const QString& AName, QWidget* parent) {
  auto* c = new QCheckBox(AText, parent);
  c->setObjectName(AName);
  return c;
}

// Switches all four borders together; off means width 0 and no style, so a cell that carried
// borders loses them.
void Rahmen(QTextTableCellFormat& AFormat, bool AAn) {
  const double breite = AAn ? 1 : 0;
  const auto stil = AAn ? QTextFrameFormat::BorderStyle_Solid : QTextFrameFormat::BorderStyle_None;
  AFormat.setTopBorder(breite);
  AFormat.setBottomBorder(breite);
  AFormat.setLeftBorder(breite);
  AFormat.setRightBorder(breite);
  AFormat.setTopBorderStyle(stil);
  AFormat.setBottomBorderStyle(stil);
  AFormat.setLeftBorderStyle(stil);
  AFormat.setRightBorderStyle(stil);
}

// Character format from a font: Arial and AStandardgroesse stand in for an unset family or size,
// and bold, italic and underline are taken over only when AStil is set.
QTextCharFormat Schrift(const QFont& AFont, double AStandardgroesse, bool AStil) {
  QTextCharFormat f;
  f.setFontFamilies({AFont.family().isEmpty() ? QStringLiteral("Arial") : AFont.family()});
  f.setFontPointSize(AFont.pointSizeF() > 0 ? AFont.pointSizeF() : AStandardgroesse);
  if (AStil) {
    f.setFontWeight(AFont.bold() ? QFont::Bold : QFont::Normal);
    f.setFontItalic(AFont.italic());
    f.setFontUnderline(AFont.underline());
  }
  return f;
}

}  // namespace

TfrmKLWPTTabelleAnkreuzfelder::TfrmKLWPTTabelleAnkreuzfelder(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmKLWPTTabelleAnkreuzfelder"));
  setWindowTitle(QStringLiteral("Hilfsmittel - Tabelle mit Ankreuzfeldern erstellen"));
  auto* lay = new QVBoxLayout(this);
  // The tab indexes matter: 1 is the data grid, 2 the preview; SeiteGewechselt and execute test
  // these numbers.
  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  lay->addWidget(pgc, 1);

  // 1. properties
  auto* p1 = new QWidget(pgc);
  auto* l1 = new QVBoxLayout(p1);
  auto* info = new QLabel(
      QStringLiteral("Mit diesem Hilfsmittel können Sie Tabellen mit Ankreuzfeldern erstellen. Legen Sie zunächst die "
                     "Tabelleneingenschaften fest und tragen Sie im 2. Schritt die Daten ein. Im 3. Schritt unter "
                     "\"Vorschau\" können Sie die Tabelle in den Text einfügen oder zur Weiterverwendung als "
                     "Textbaustein speichern."),
      p1);
  info->setWordWrap(true);
  l1->addWidget(info);
  auto* form = new QFormLayout;
  eAnzahlZeilen = Zahl(QStringLiteral("eAnzahlZeilen"), 1, 200, p1);
  eAnzahlSpalten = Zahl(QStringLiteral("eAnzahlSpalten"), 1, 8, p1);
  eTabellenbreite = Laenge(QStringLiteral("eTabellenbreite"), p1);
  eSpaltenbreiteAKF = Laenge(QStringLiteral("eSpaltenbreiteAKF"), p1);
  eZeilenhoehe = Laenge(QStringLiteral("eZeilenhoehe"), p1);
  eZeilenhoeheTitel = Laenge(QStringLiteral("eZeilenhoeheTitel"), p1);
  cbFesteZeilenhoehe = Schalter(QStringLiteral(" Feste Zeilenhöhe"), QStringLiteral("cbFesteZeilenhoehe"), p1);
  cbFesteZeilenhoeheTitel = Schalter(QStringLiteral(" Feste Zeilenhöhe Titel (1. Tabellen-Zeile)"),
                                     QStringLiteral("cbFesteZeilenhoeheTitel"), p1);
  cbRahmenText = Schalter(QStringLiteral(" Rahmen um Textfelder"), QStringLiteral("cbRahmenText"), p1);
  cbRahmenAKF = Schalter(QStringLiteral(" Rahmen um Ankreuzfelder"), QStringLiteral("cbRahmenAKF"), p1);
  cbRahmenTitel = Schalter(QStringLiteral(" Rahmen um Titel (1. Tabellen-Zelle)"), QStringLiteral("cbRahmenTitel"), p1);
  cbFillTab = Schalter(QStringLiteral(" Textfelder mit Tab-Zeichen auffüllen"), QStringLiteral("cbFillTab"), p1);
  cbTitelRotate = Schalter(QStringLiteral(" Titel der Ankreuzspalten 90 Grad gedreht"), QStringLiteral("cbTitelRotate"), p1);
  cbTitelRotate->setToolTip(QStringLiteral("Text in der Titelzeile der Ankreuzspalten wird um 90 Grad gedreht"));
  cbFormatAKF = new QComboBox(p1);
  cbFormatAKF->setObjectName(QStringLiteral("cbFormatAKF"));
  // The combo box's index is the index into WPAnkreuzfeldArten, used by FillCell and stored as
  // "AKF-FM".
  for (const TWPAnkreuzfeldArt& a : WPAnkreuzfeldArten()) cbFormatAKF->addItem(a.Titel);
  eSchriftgroesseAKF = Zahl(QStringLiteral("eSchriftgroesseAKF"), 8, 40, p1);
  eSchattierung = Zahl(QStringLiteral("eSchattierung"), 0, 50, p1);
  lbFontTitel = new QLabel(p1);
  lbFontTitel->setObjectName(QStringLiteral("lbFontTitel"));
  lbFontText = new QLabel(p1);
  lbFontText->setObjectName(QStringLiteral("lbFontText"));
  auto* btFontTitel = new QPushButton(QStringLiteral("Schriftart Titelzeile"), p1);
  btFontTitel->setObjectName(QStringLiteral("btFontTitel"));
  auto* btFontText = new QPushButton(QStringLiteral("Schriftart Text"), p1);
  btFontText->setObjectName(QStringLiteral("btFontText"));
  form->addRow(QStringLiteral("Anzahl Zeilen"), eAnzahlZeilen);
  form->addRow(QStringLiteral("Anzahl Spalten mit Ankreuzfeldern"), eAnzahlSpalten);
  form->addRow(QStringLiteral("Gesamtbreite Tabelle (cm)"), eTabellenbreite);
  form->addRow(QStringLiteral("Spaltenbreite Ankreuzfeld (cm)"), eSpaltenbreiteAKF);
  form->addRow(QStringLiteral("Zeilenhöhe (cm)"), eZeilenhoehe);
  form->addRow(QStringLiteral("Zeilenhöhe Titelzeile (cm)"), eZeilenhoeheTitel);
  for (QCheckBox* c : {cbFesteZeilenhoehe, cbFesteZeilenhoeheTitel, cbRahmenText, cbRahmenAKF, cbRahmenTitel, cbFillTab,
                       cbTitelRotate})
    form->addRow(c);
  form->addRow(QStringLiteral("Ankreuz-Symbol"), cbFormatAKF);
  form->addRow(QStringLiteral("Schriftgröße Ankreuz-Symbol"), eSchriftgroesseAKF);
  form->addRow(QStringLiteral("Titelzeile Ankreuzfelder Hintergrund (Schattierung in %)"), eSchattierung);
  form->addRow(btFontTitel, lbFontTitel);
  form->addRow(btFontText, lbFontText);
  l1->addLayout(form);
  l1->addStretch();
  pgc->addTab(p1, QStringLiteral("1. Tabelleneigenschaften"));

  // 2. data
  auto* p2 = new QWidget(pgc);
  auto* l2 = new QVBoxLayout(p2);
  auto* kopf = new QFormLayout;
  eUeberschrift = new QLineEdit(p2);
  eUeberschrift->setObjectName(QStringLiteral("eUeberschrift"));
  kopf->addRow(QStringLiteral("Überschrift"), eUeberschrift);
  l2->addLayout(kopf);
  sgDaten = new QTableWidget(p2);
  sgDaten->setObjectName(QStringLiteral("sgDaten"));
  sgDaten->horizontalHeader()->hide();
  sgDaten->verticalHeader()->hide();
  // The data menu opens both from the "Daten" button and by right-click on the grid, mapped from
  // the viewport to screen coordinates.
  sgDaten->setContextMenuPolicy(Qt::CustomContextMenu);
  l2->addWidget(sgDaten, 1);
  auto* fuss = new QFormLayout;
  eZusatztextfeld = new QLineEdit(p2);
  eZusatztextfeld->setObjectName(QStringLiteral("eZusatztextfeld"));
  fuss->addRow(QStringLiteral("Zusatzformularfeld zur Eingabe von Textbemerkungen unter Tabelle (Feldname)"),
               eZusatztextfeld);
  l2->addLayout(fuss);
  auto* btDaten = new QPushButton(QStringLiteral("Daten"), p2);
  btDaten->setObjectName(QStringLiteral("btDaten"));
  l2->addWidget(btDaten, 0, Qt::AlignLeft);
  pgc->addTab(p2, QStringLiteral("2. Daten"));
  pmnuDaten = new QMenu(this);
  pmnuDaten->setObjectName(QStringLiteral("pmnuDaten"));
  // Each entry gets an object name and calls a member without arguments.
  const auto eintrag = [this](const char* AName, const QString& AText, void (TfrmKLWPTTabelleAnkreuzfelder::*AFn)()) {
    pmnuDaten->addAction(AText, this, AFn)->setObjectName(QString::fromLatin1(AName));
  };
  eintrag("miZeileEinfuegen", QStringLiteral("Zeile einfügen"), &TfrmKLWPTTabelleAnkreuzfelder::ZeileEinfuegen);
  eintrag("miZeileLoeschen", QStringLiteral("Zeile löschen"), &TfrmKLWPTTabelleAnkreuzfelder::ZeileLoeschen);
  pmnuDaten->addSeparator();
  eintrag("miCopy", QStringLiteral("Alle Einträge in Zwischenablage kopieren"),
          &TfrmKLWPTTabelleAnkreuzfelder::InZwischenablage);
  eintrag("miPaste", QStringLiteral("Einträge aus Zwischenablage einfügen"),
          &TfrmKLWPTTabelleAnkreuzfelder::AusZwischenablage);
  eintrag("miSpeichern", QStringLiteral("Einträge in Datei speichern..."),
          &TfrmKLWPTTabelleAnkreuzfelder::InDateiSpeichern);
  eintrag("miLaden", QStringLiteral("Einträge aus Datei laden..."), &TfrmKLWPTTabelleAnkreuzfelder::AusDateiLaden);
  btDaten->setMenu(pmnuDaten);
  connect(sgDaten, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { pmnuDaten->popup(sgDaten->viewport()->mapToGlobal(p)); });

  // 3. preview
  wptResult = new wp::PageView(pgc);
  wptResult->setObjectName(QStringLiteral("wptResult"));
  wptResult->setWpDocument(&FVorschau);
  wptResult->setZoomMode(wp::PageView::ZoomMode::PageWidth);
  // Clicks in the preview: a text module choice field opens its choice; any other object goes to
  // WPTToggleCheckBox, whose result says whether the click was handled.
  wptResult->setObjectClickHandler([this](wp::Document& doc, const wp::TextObject& obj, Qt::MouseButton) {
    if (obj.name == QLatin1String("TEXTBLOCKAUSWAHLFELD")) {
      WPTTextblockAuswahl(doc, obj, false, this);
      return true;
    }
    return WPTToggleCheckBox(doc, obj);
  });
  pgc->addTab(wptResult, QStringLiteral("3. Vorschau"));
  FVorschau.setTextObjectPainter(WPTTextObjectText);
  FVorschau.setBracketsShown(true);
  // The hint is drawn only on screen, never into print: blue Arial 0.4 cm high, 0.2 cm from the
  // page's left and 0.4 cm from its top; at 96 dpi the font is about 15 px.
  FVorschau.setPagePainter([](QPainter& p, const wp::PageInfo& page) {
    if (page.target != wp::PaintTarget::Screen) return;
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(qMax(1, int(0.4 / 2.54 * page.dpiY)));
    p.save();
    p.setFont(f);
    p.setPen(Qt::blue);
    p.drawText(QPointF(page.pageRect.left() + 0.2 / 2.54 * page.dpiX, page.pageRect.top() + 0.4 / 2.54 * page.dpiY),
               QStringLiteral("Ankreuzspalten können Sie mit der Maus anklicken"));
    p.restore();
  });

  auto* unten = new QHBoxLayout;
  btTextbaustein = new QPushButton(QStringLiteral(" Als Textbaustein speichern"), this);
  btTextbaustein->setObjectName(QStringLiteral("btTextbaustein"));
  btTextbaustein->setToolTip(QStringLiteral("Tabelle als Textbaustein speichern"));
  btEinfuegen = new QPushButton(QStringLiteral("Einfügen"), this);
  btEinfuegen->setObjectName(QStringLiteral("btEinfuegen"));
  btEinfuegen->setToolTip(QStringLiteral("Tabelle in den Text einfügen"));
  btEinfuegen->setDefault(true);
  btText = new QPushButton(QStringLiteral("Text"), this);
  btText->setObjectName(QStringLiteral("btText"));
  pmnuText = new QMenu(this);
  pmnuText->setObjectName(QStringLiteral("pmnuText"));
  // The character and paragraph dialogs and the table properties act at the preview's caret.
  pmnuText->addAction(QStringLiteral("Zeichen..."), this, [this] {
    QTextCursor c = wptResult->textCursor();
    if (wp::characterDialog(c, this)) FVorschau.reformat();
  })->setObjectName(QStringLiteral("miZeichen"));
  pmnuText->addAction(QStringLiteral("Absatz..."), this, [this] {
    QTextCursor c = wptResult->textCursor();
    if (wp::paragraphDialog(c, this)) FVorschau.reformat();
  })->setObjectName(QStringLiteral("miAbsatz"));
  pmnuText->addAction(QStringLiteral("Symbol / Sonderzeichen..."), this, [this] {
    // The symbol dialog is made on first use and kept as a child of this window.
    if (!FSymbole) FSymbole = new TWPSymbolDlg(this);
    FSymbole->ShowFor(wptResult);
  })->setObjectName(QStringLiteral("miSymbol"));
  pmnuText->addAction(QStringLiteral("Tabelleneigenschaften..."), this, [this] {
    if (DLGTabelleneigenschaften(FVorschau, wptResult->textCursor())) FVorschau.reformat();
  })->setObjectName(QStringLiteral("miTabelleneigenschaften"));
  QMenu* tabelle = pmnuText->addMenu(QStringLiteral("Tabelle bearbeiten"));
  // Each entry runs a table operation at the preview's caret, keeps the caret where the operation
  // left it and lays the preview out again; nothing happens when the operation returns false.
  for (const auto& [text, op] : {std::pair{"Zeile löschen", WPTTabellenOp::ZeilenLoeschen},
                                 std::pair{"Spalte löschen", WPTTabellenOp::SpaltenLoeschen},
                                 std::pair{"Zelle teilen", WPTTabellenOp::ZellenTeilen},
                                 std::pair{"Zellen verbinden", WPTTabellenOp::ZellenHorizontal},
                                 std::pair{"Zellen vertikal verbinden", WPTTabellenOp::ZellenVertikal},
                                 std::pair{"Kopie der aktuellen Tabellenzeile einfügen", WPTTabellenOp::ZeileKopieren}}) {
    // The structured binding is copied into o so the lambda can capture it by value.
    const WPTTabellenOp o = op;
    // fromUtf8 because the labels are narrow literals with umlauts.
    tabelle->addAction(QString::fromUtf8(text), this, [this, o] {
      QTextCursor c = wptResult->textCursor();
      if (!WPTTabellenOperation(c, o)) return;
      wptResult->setTextCursor(c);
      FVorschau.reformat();
    });
  }
  pmnuText->addSeparator();
  pmnuText->addAction(QStringLiteral("Textbaustein bearbeiten..."), this,
                      &TfrmKLWPTTabelleAnkreuzfelder::TextbausteinBearbeiten)
      ->setObjectName(QStringLiteral("miTextbausteinBearbeiten"));
  btText->setMenu(pmnuText);
  btSchliessen = new QPushButton(QStringLiteral("Schließen"), this);
  btSchliessen->setObjectName(QStringLiteral("btSchliessen"));
  // Only "Einfügen" reacts to Enter.
  btSchliessen->setAutoDefault(false);
  unten->addWidget(btTextbaustein);
  unten->addWidget(btText);
  unten->addStretch();
  unten->addWidget(btEinfuegen);
  unten->addWidget(btSchliessen);
  lay->addLayout(unten);
  resize(760, 620);

  connect(btTextbaustein, &QPushButton::clicked, this, &TfrmKLWPTTabelleAnkreuzfelder::AlsTextbausteinSpeichern);
  connect(btEinfuegen, &QPushButton::clicked, this, &TfrmKLWPTTabelleAnkreuzfelder::Einfuegen);
  // Closing is accept, and Escape reaches accept through reject below; inserting happens earlier,
  // through "Einfügen", while the dialog is open.
  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::accept);
  connect(btFontText, &QPushButton::clicked, this, &TfrmKLWPTTabelleAnkreuzfelder::SchriftText);
  connect(btFontTitel, &QPushButton::clicked, this, &TfrmKLWPTTabelleAnkreuzfelder::SchriftTitel);
  // Connected after all tabs exist, so adding the first tab does not start a build before the
  // settings are read.
  connect(pgc, &QTabWidget::currentChanged, this, &TfrmKLWPTTabelleAnkreuzfelder::SeiteGewechselt);
}

// ---- settings

void TfrmKLWPTTabelleAnkreuzfelder::LeseEinstellungen() {
  TKLOptions& o = *klOptions;
  // Defaults serve a first run; spin boxes clamp stored values to their ranges, and the row count
  // is at least 1.
  eAnzahlZeilen->setValue(qMax(1, int(o.ReadDBInteger(kKategorie, QStringLiteral("AKF-ANZZL"), 8))));
  eAnzahlSpalten->setValue(o.ReadDBInteger(kKategorie, QStringLiteral("AKF-ANZSP"), 4));
  eTabellenbreite->setValue(o.ReadDBFloat(kKategorie, QStringLiteral("AKF-WTB"), 17));
  eSpaltenbreiteAKF->setValue(o.ReadDBFloat(kKategorie, QStringLiteral("AKF-WAKF"), 1));
  eZeilenhoehe->setValue(o.ReadDBFloat(kKategorie, QStringLiteral("AKF-HZ"), 0.8));
  eZeilenhoeheTitel->setValue(o.ReadDBFloat(kKategorie, QStringLiteral("AKF-HZH"), 1));
  cbFesteZeilenhoehe->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-FXRH"), true));
  cbFesteZeilenhoeheTitel->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-FXRHT"), true));
  cbRahmenText->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-RTSP"), true));
  cbRahmenAKF->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-RAKS"), true));
  cbRahmenTitel->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-RTitel"), false));
  cbFillTab->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-FLTAB"), false));
  cbTitelRotate->setChecked(o.ReadDBBool(kKategorie, QStringLiteral("AKF-TZR90"), false));
  // A stored index outside the symbol list is clamped to its ends.
  cbFormatAKF->setCurrentIndex(
      qBound(0, int(o.ReadDBInteger(kKategorie, QStringLiteral("AKF-FM"), 3)), cbFormatAKF->count() - 1));
  eSchriftgroesseAKF->setValue(o.ReadDBInteger(kKategorie, QStringLiteral("AKF-FS"), 16));
  eSchattierung->setValue(o.ReadDBInteger(kKategorie, QStringLiteral("AKF-SHAKFTitel"), 0));
  StrToFont(o.ReadDBString(kKategorie, QStringLiteral("AKF-FNTTitel"), QString()), FFontTitel);
  StrToFont(o.ReadDBString(kKategorie, QStringLiteral("AKF-FNTText"), QString()), FFontText);
  // Titles of grid row 0 by column, one per line; an empty setting gives no titles rather than one
  // empty title, and carriage returns are dropped.
  const QString titel = o.ReadDBString(kKategorie, QStringLiteral("AKF-SP"), QString());
  FRowTitel = titel.isEmpty() ? QStringList() : titel.split(QLatin1Char('\n'));
  for (QString& t : FRowTitel) t.remove(QLatin1Char('\r'));
  FontLabels();
}

void TfrmKLWPTTabelleAnkreuzfelder::SchreibeEinstellungen() {
  TKLOptions& o = *klOptions;
  o.WriteDBInteger(kKategorie, QStringLiteral("AKF-ANZZL"), eAnzahlZeilen->value());
  o.WriteDBInteger(kKategorie, QStringLiteral("AKF-ANZSP"), eAnzahlSpalten->value());
  o.WriteDBFloat(kKategorie, QStringLiteral("AKF-WTB"), eTabellenbreite->value());
  o.WriteDBFloat(kKategorie, QStringLiteral("AKF-WAKF"), eSpaltenbreiteAKF->value());
  o.WriteDBFloat(kKategorie, QStringLiteral("AKF-HZ"), eZeilenhoehe->value());
  o.WriteDBFloat(kKategorie, QStringLiteral("AKF-HZH"), eZeilenhoeheTitel->value());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-FXRH"), cbFesteZeilenhoehe->isChecked());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-FXRHT"), cbFesteZeilenhoeheTitel->isChecked());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-RTSP"), cbRahmenText->isChecked());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-RAKS"), cbRahmenAKF->isChecked());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-RTitel"), cbRahmenTitel->isChecked());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-FLTAB"), cbFillTab->isChecked());
  o.WriteDBBool(kKategorie, QStringLiteral("AKF-TZR90"), cbTitelRotate->isChecked());
  o.WriteDBInteger(kKategorie, QStringLiteral("AKF-FM"), cbFormatAKF->currentIndex());
  o.WriteDBInteger(kKategorie, QStringLiteral("AKF-FS"), eSchriftgroesseAKF->value());
  o.WriteDBInteger(kKategorie, QStringLiteral("AKF-SHAKFTitel"), eSchattierung->value());
  o.WriteDBString(kKategorie, QStringLiteral("AKF-FNTTitel"), FontToStr(FFontTitel));
  o.WriteDBString(kKategorie, QStringLiteral("AKF-FNTText"), FontToStr(FFontText));
  // Row 0 of the grid by column, column 0 and the table title in column 1 included, in the order
  // GridAufbauen applies them.
  QStringList titel;
  for (int c = 0; c < sgDaten->columnCount(); ++c) titel << Zelle(0, c);
  o.WriteDBString(kKategorie, QStringLiteral("AKF-SP"), titel.join(QLatin1Char('\n')));
}

void TfrmKLWPTTabelleAnkreuzfelder::FontLabels() {
  // Each label shows the font's family and point size and is drawn in that font.
  for (const auto& [label, font] : {std::pair{lbFontTitel, &FFontTitel}, std::pair{lbFontText, &FFontText}}) {
    label->setText(font->font.family() + QLatin1Char(' ') + QString::number(font->font.pointSizeF()));
    label->setFont(font->font);
  }
}

// ---- grid

QString TfrmKLWPTTabelleAnkreuzfelder::Zelle(int ARow, int ACol) const {
  const QTableWidgetItem* i = sgDaten->item(ARow, ACol);
  // Text as typed, blanks kept; empty for a missing item.
  return i ? i->text() : QString();
}

void TfrmKLWPTTabelleAnkreuzfelder::SetZelle(int ARow, int ACol, const QString& AText) {
  // Cells without an item are left alone; GridAnpassen creates the items first.
  if (QTableWidgetItem* i = sgDaten->item(ARow, ACol)) i->setText(AText);
}

void TfrmKLWPTTabelleAnkreuzfelder::GridAnpassen() {
  // Row 0 holds the titles, so the grid has one row more than data rows; FAnzahlSpalten already
  // counts the text column and column 0 comes on top, so 4 check-box columns give 6 grid columns.
  sgDaten->setRowCount(FAnzahlZeilen + 1);
  sgDaten->setColumnCount(FAnzahlSpalten + 1);
  const QBrush grau = palette().button();
  for (int r = 0; r < sgDaten->rowCount(); ++r)
    for (int c = 0; c < sgDaten->columnCount(); ++c) {
      QTableWidgetItem* i = sgDaten->item(r, c);
      if (!i) {
        i = new QTableWidgetItem;
        sgDaten->setItem(r, c, i);
      }
      // Editable are the row texts in column 1 and the titles of the check-box columns; column 0
      // and the check-box cells of data rows are not.
      const bool editierbar = c == 1 || (r == 0 && c >= 2);
      i->setFlags(editierbar ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable : Qt::ItemIsEnabled);
      if (c >= 2) i->setTextAlignment(Qt::AlignCenter);
      // Grey marks the table title cell and the check-box cells of data rows.
      if ((r == 0 && c == 1) || (r > 0 && c >= 2)) i->setBackground(grau);
    }
  // The title row is 50 px high, column 0 narrow and the check-box columns 35 px; the text column
  // takes the rest.
  sgDaten->setRowHeight(0, 50);
  sgDaten->setColumnWidth(0, 15);
  for (int c = 2; c < sgDaten->columnCount(); ++c) sgDaten->setColumnWidth(c, 35);
  sgDaten->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

// ---- the table

void TfrmKLWPTTabelleAnkreuzfelder::GridAufbauen() {
  // The table title is kept over the resize, then the saved titles are laid over row 0 by column;
  // FRowTitel[1], where present, wins over the kept title, so FTitel is read again afterwards.
  FTitel = Zelle(0, 1);
  FAnzahlZeilen = eAnzahlZeilen->value();
  // One more than the check-box columns: the table's text column counts too.
  FAnzahlSpalten = eAnzahlSpalten->value() + 1;
  GridAnpassen();
  SetZelle(0, 1, FTitel);
  for (int c = 0; c < FRowTitel.size() && c < sgDaten->columnCount(); ++c) SetZelle(0, c, FRowTitel[c]);
  FTitel = Zelle(0, 1);
  // The caret goes to the first data row's text cell.
  if (sgDaten->rowCount() > 1) sgDaten->setCurrentCell(1, 1);
}

// Fingerprint of everything Build reads: all options, fonts, heading, field name and every grid
// cell, joined by a NUL character.
QString TfrmKLWPTTabelleAnkreuzfelder::Eingaben() const {
  QStringList e;
  for (const QSpinBox* b : {eAnzahlZeilen, eAnzahlSpalten, eSchriftgroesseAKF, eSchattierung})
    e << QString::number(b->value());
  for (const QDoubleSpinBox* b : {eTabellenbreite, eSpaltenbreiteAKF, eZeilenhoehe, eZeilenhoeheTitel})
    e << QString::number(b->value());
  for (const QCheckBox* b : {cbFesteZeilenhoehe, cbFesteZeilenhoeheTitel, cbRahmenText, cbRahmenAKF, cbRahmenTitel,
                             cbFillTab, cbTitelRotate})
    e << QString::number(b->isChecked());
  e << QString::number(cbFormatAKF->currentIndex()) << FontToStr(FFontTitel) << FontToStr(FFontText)
    << eUeberschrift->text() << eZusatztextfeld->text();
  for (int r = 0; r < sgDaten->rowCount(); ++r)
    for (int c = 0; c < sgDaten->columnCount(); ++c) e << Zelle(r, c);
  return e.join(QChar(0));
}

// True keeps the preview as it is; false has SeiteGewechselt call Build.
bool TfrmKLWPTTabelleAnkreuzfelder::VorschauBehalten(int AIndex) {
  // Never built yet (the window opens), or built and not changed since: built (again) without asking.
  if (FGebaut.isEmpty() || !FVorschau.isModified()) return false;
  // The grid is brought to the current counts even when the preview stays.
  GridAufbauen();
  // A preview changed by hand is built again only when the user agrees, and only once it is shown and
  // something it is built from has changed.
  if (AIndex != 2 || Eingaben() == FGebaut) return true;
  return !ui::confirmDestructive(
      QStringLiteral("Die Vorschau wurde von Hand geändert. Soll die Tabelle aus den Eigenschaften und Daten neu "
                     "aufgebaut werden?\n\nDabei gehen die Änderungen in der Vorschau verloren. Mit \"Nein\" bleibt "
                     "die Vorschau, wie sie ist."),
      windowTitle());
}

void TfrmKLWPTTabelleAnkreuzfelder::Build() {
  GridAufbauen();
  FGebaut = Eingaben();
  // Check-box columns, without the text column.
  const int ankreuz = FAnzahlSpalten - 1;
  FTableWidth = eTabellenbreite->value();
  FSpaltenbreiteNote = eSpaltenbreiteAKF->value();
  // The text column takes the width left: 17 cm with 4 columns of 1 cm leave 13 cm; a negative
  // rest becomes 0 below.
  FSpaltenbreiteFach = FTableWidth - ankreuz * FSpaltenbreiteNote;
  FZeilenhoeheHeader = eZeilenhoeheTitel->value();
  FZeilenhoehe = eZeilenhoehe->value();
  FTitelzeileRotate = cbTitelRotate->isChecked();

  FVorschau.clear();
  // The preview's page is wide enough for the table, so that no column is cut off at its margin.
  wp::PageSetup seite = FVorschau.pageSetup();
  const double tabelleMm = FTableWidth * 10.0;
  // Paper is at least 210 mm, otherwise the table plus 20 mm, and the margins split the rest
  // between 10 and 25 mm: a 17 cm table gives 210 mm with 20 mm margins, a 25 cm table 270 mm with
  // 10 mm, a 10 cm table 210 mm with 25 mm.
  seite.paperMm.setWidth(qMax(210.0, tabelleMm + 20.0));
  const double rand = qBound(10.0, (seite.paperMm.width() - tabelleMm) / 2.0, 25.0);
  seite.marginsMm.setLeft(rand);
  seite.marginsMm.setRight(rand);
  FVorschau.setPageSetup(seite);
  // One edit block: the preview is laid out once, not after every cell.
  QTextCursor block(FVorschau.body());
  block.beginEditBlock();
  QTextCursor c(FVorschau.body());
  // Optional heading above the table, bold 12 pt in the text font's family, 0.1 cm above the
  // table; the next paragraph starts with empty formats so the table does not take the bold.
  if (!eUeberschrift->text().isEmpty()) {
    QTextBlockFormat bf;
    bf.setBottomMargin(CmToPt(0.1));
    c.setBlockFormat(bf);
    QTextCharFormat f = Schrift(FFontText.font, 12, false);
    f.setFontPointSize(12);
    f.setFontWeight(QFont::Bold);
    c.insertText(eUeberschrift->text(), f);
    c.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }
  // Widths in millimetres: 17 cm and 4 check-box columns give {130, 10, 10, 10, 10}.
  QList<double> breiten{qMax(0.0, FSpaltenbreiteFach) * 10.0};
  for (int i = 0; i < ankreuz; ++i) breiten << FSpaltenbreiteNote * 10.0;
  QTextTable* table = FVorschau.insertTable(c, FAnzahlZeilen + 1, breiten);
  QTextTableFormat tf = table->format();
  tf.setWidth(QTextLength(QTextLength::FixedLength, CmToPt(FTableWidth)));
  // One header row; the lines come only from the cells' own borders set by Rahmen, as the table
  // has no border, spacing or padding of its own.
  tf.setHeaderRowCount(1);
  tf.setBorder(0);
  tf.setCellSpacing(0);
  tf.setCellPadding(0);
  tf.setBorderCollapse(true);
  tf.setProperty(QTextFormat::UserProperty + 1, QStringLiteral("TBL"));
  table->setFormat(tf);
  // r runs over the title row 0 and all data rows.
  for (int r = 0; r <= FAnzahlZeilen; ++r) {
    for (int col = 0; col < FAnzahlSpalten; ++col) FillCell(table, r, col);
    // After the cells' paragraphs are set: the height lives in their first lines.
    const double hoehe = r == 0 ? FZeilenhoeheHeader : FZeilenhoehe;
    const bool fest = r == 0 ? cbFesteZeilenhoeheTitel->isChecked() : cbFesteZeilenhoehe->isChecked();
    // Heights go in millimetres, 0.8 cm as 8; the fixed flag comes from the title row's or the
    // data rows' check box.
    wp::Document::setRowHeight(table, r, hoehe > 0 ? hoehe * 10.0 : 0, fest);
  }
  // The extra field goes after the table, into a new paragraph at the end of the body.
  c = QTextCursor(FVorschau.body());
  c.movePosition(QTextCursor::End);
  if (!eZusatztextfeld->text().trimmed().isEmpty()) {
    c.insertBlock();
    QTextBlockFormat bf;
    bf.setTopMargin(CmToPt(0.1));
    c.setBlockFormat(bf);
    c.setCharFormat(Schrift(FFontText.font, 9, false));
    FVorschau.insertField(c, wp::FieldKind::Edit, eZusatztextfeld->text().trimmed(), QString());
  }
  block.endEditBlock();
  // The fresh build counts as unchanged, so VorschauBehalten rebuilds it freely until the user
  // edits it.
  FVorschau.setModified(false);
  FVorschau.reformat();
}

void TfrmKLWPTTabelleAnkreuzfelder::FillCell(QTextTable* ATable, int ARow, int ACol) {
  // ARow and ACol count from 0; table column 0 is the text column, grid column 1, and table column
  // n is grid column n + 1.
  QTextTableCell cell = ATable->cellAt(ARow, ACol);
  const bool text = ACol == 0;
  const bool titel = ARow == 0;
  QTextTableCellFormat cf = cell.format().toTableCellFormat();
  // Turned titles of check-box columns sit at the cell's bottom; every other cell is centred
  // vertically.
  cf.setVerticalAlignment(titel && !text && FTitelzeileRotate ? QTextCharFormat::AlignBottom
                                                               : QTextCharFormat::AlignMiddle);
  cf.setPadding(0);
  if (text) cf.setLeftPadding(CmToPt(0.1));
  // The title row has its own frame switches: cbRahmenTitel for the text title, cbRahmenAKF and
  // the shading for the check-box titles; 20 % shading gives the grey 0.8.
  if (titel) {
    Rahmen(cf, text ? cbRahmenTitel->isChecked() : cbRahmenAKF->isChecked());
    if (!text && eSchattierung->value() > 0) {
      const double grau = 1 - eSchattierung->value() / 100.0;
      cf.setBackground(QColor::fromRgbF(grau, grau, grau));
    }
  } else {
    Rahmen(cf, text ? cbRahmenText->isChecked() : cbRahmenAKF->isChecked());
  }
  cell.setFormat(cf);

  QTextCursor c = cell.firstCursorPosition();
  QTextBlockFormat bf;
  // The whole block format is replaced: no margins above or below, and a right tab at the full
  // text column width only in data rows with cbFillTab.
  bf.setAlignment(text ? Qt::AlignLeft : Qt::AlignHCenter);
  bf.setTopMargin(0);
  bf.setBottomMargin(0);
  if (text && !titel && cbFillTab->isChecked())
    bf.setTabPositions({QTextOption::Tab(CmToPt(FSpaltenbreiteFach), QTextOption::RightTab)});
  c.setBlockFormat(bf);
  if (titel) {
    // Title cells take only the title font's name.
    QTextCharFormat f;
    f.setFontFamilies({FFontTitel.font.family().isEmpty() ? QStringLiteral("Arial") : FFontTitel.font.family()});
    const QString titelText = text ? FTitel : Zelle(0, ACol + 1);
    if (!text && FTitelzeileRotate) {
      c.setCharFormat(f);
      // An empty title in a turned column inserts nothing; only the font is left at the caret.
      if (!titelText.isEmpty()) FVorschau.insertTurnedText(c, titelText);
    } else {
      c.insertText(titelText, f);
    }
    return;
  }
  if (text) {
    // Grid row ARow matches table row ARow, as both have the titles in row 0.
    const QString zeile = Zelle(ARow, 1);
    c.insertText(cbFillTab->isChecked() ? zeile + QLatin1Char('\t') : zeile, Schrift(FFontText.font, 9, true));
    return;
  }
  // Check-box cells: bold Courier New in the chosen symbol size.
  QTextCharFormat f;
  f.setFontFamilies({QStringLiteral("Courier New")});
  f.setFontWeight(QFont::Bold);
  f.setFontPointSize(eSchriftgroesseAKF->value());
  c.setCharFormat(f);
  // An index outside the list falls back to the first kind.
  const TWPAnkreuzfeldArt& art = WPAnkreuzfeldArten().value(cbFormatAKF->currentIndex(), WPAnkreuzfeldArten().first());
  // FORMCHECKBOX objects get "_Check" as source, other kinds their own; each starts unchecked with
  // "false".
  FVorschau.insertTextObject(c, art.Objekt, art.Objekt == QLatin1String("FORMCHECKBOX") ? QStringLiteral("_Check") : art.Quelle,
                             QStringLiteral("false"));
}

// ---- window

bool TfrmKLWPTTabelleAnkreuzfelder::execute(wp::Document& ADoc, QTextCursor& ACursor) {
  FWPT = &ADoc;
  FCursor = ACursor;
  // Settings come first; then the preview tab is selected with its signal blocked and
  // SeiteGewechselt is called once by hand, so the first build sees the settings.
  LeseEinstellungen();
  {
    const QSignalBlocker block(pgc);
    pgc->setCurrentIndex(2);
  }
  SeiteGewechselt(2);
  const int result = ui::prompter().runModal(*this);
  // Settings are saved however the dialog ends.
  SchreibeEinstellungen();
  // FCursor has moved behind every insert made with "Einfügen", and the caller's caret follows it.
  ACursor = FCursor;
  return result == QDialog::Accepted;
}

void TfrmKLWPTTabelleAnkreuzfelder::SeiteGewechselt(int AIndex) {
  // Titles are taken from the grid only once it has rows; before the first build the grid is empty
  // and the titles read from the settings stay.
  if (sgDaten->rowCount() > 0) {
    FRowTitel.clear();
    for (int c = 0; c < sgDaten->columnCount(); ++c) FRowTitel << Zelle(0, c);
  }
  if (!VorschauBehalten(AIndex)) Build();
  // Insert, text and module buttons act on the preview, so they are shown only on tab 2.
  for (QPushButton* b : {btTextbaustein, btText, btEinfuegen}) b->setVisible(AIndex == 2);
  if (AIndex == 1) sgDaten->setFocus();
}

void TfrmKLWPTTabelleAnkreuzfelder::Einfuegen() {
  if (!FWPT) return;
  // A caret that is unset or belongs to another document is replaced by one at the end of the
  // body.
  if (FCursor.isNull() || FCursor.document() != FWPT->body()) {
    FCursor = QTextCursor(FWPT->body());
    FCursor.movePosition(QTextCursor::End);
  }
  QTextCursor alles(FVorschau.body());
  alles.select(QTextCursor::Document);
  // Start of the insert and the frame at the caret, to find the inserted tables afterwards: the
  // child tables lying between von and the caret after the insert.
  const int von = FCursor.position();
  QTextFrame* rahmen = FCursor.currentFrame();
  // The caret moves behind the inserted text, so a second "Einfügen" puts the next table after
  // this one; the dialog stays open.
  FCursor.insertFragment(alles.selection());
  // The preview's page is as wide as the table; the text it goes into may be narrower.
  for (QTextFrame* f : rahmen->childFrames())
    if (auto* t = qobject_cast<QTextTable*>(f); t && t->firstPosition() > von && t->lastPosition() < FCursor.position())
      FWPT->fitTable(t);
  FWPT->setModified(true);
  FWPT->reformat();
}

void TfrmKLWPTTabelleAnkreuzfelder::AlsTextbausteinSpeichern() {
  // Needs the text module store and, when a program object exists, a passed CheckPWAdmin; the
  // preview goes in, in the native format, as a new module.
  if (!klTextbausteine || (klProg && !klProg->CheckPWAdmin())) return;
  klTextbausteine->DLGTBNewFromText(QString(), QString::fromUtf8(wp::saveNative(FVorschau)), QString(), 0, false, this);
}

void TfrmKLWPTTabelleAnkreuzfelder::TextbausteinBearbeiten() {
  // A table saved as a module comes back into the preview for reworking.
  if (!klTextbausteine) return;
  // An empty text, as on cancel, leaves the preview alone.
  const QString text = klTextbausteine->GetTBTextFromTable(false, this);
  if (text.isEmpty()) return;
  FVorschau.clear();
  wp::loadAny(FVorschau, text.toUtf8());
  // The loaded table is not built from the grid: a page change keeps it unless the user agrees.
  FVorschau.setModified(true);
  FVorschau.reformat();
}

// ---- data menu

void TfrmKLWPTTabelleAnkreuzfelder::ZeileEinfuegen() {
  // Inserts above the current data row; the title row and no selection (-1) are refused.
  const int r = sgDaten->currentRow();
  if (r < 1) return;
  sgDaten->insertRow(r);
  // The spin box and FAnzahlZeilen follow the grid, and GridAnpassen gives the new row its items
  // and flags.
  eAnzahlZeilen->setValue(sgDaten->rowCount() - 1);
  FAnzahlZeilen = eAnzahlZeilen->value();
  GridAnpassen();
  sgDaten->setCurrentCell(r, 1);
}

void TfrmKLWPTTabelleAnkreuzfelder::ZeileLoeschen() {
  const int r = sgDaten->currentRow();
  // At least the title row and one data row stay; FAnzahlZeilen follows at the next GridAufbauen,
  // which reads the spin box.
  if (r < 1 || sgDaten->rowCount() <= 2) return;
  sgDaten->removeRow(r);
  eAnzahlZeilen->setValue(sgDaten->rowCount() - 1);
}

void TfrmKLWPTTabelleAnkreuzfelder::InZwischenablage() {
  QStringList zeilen;
  // Column 1 of every row, the title first, one per line.
  for (int r = 0; r < sgDaten->rowCount(); ++r) zeilen << Zelle(r, 1);
  QApplication::clipboard()->setText(zeilen.join(QLatin1Char('\n')));
}

void TfrmKLWPTTabelleAnkreuzfelder::AusZwischenablage() {
  // The first line becomes the title and the rest data rows: "Titel\nA\nB\n" gives 2 data rows;
  // one line or none changes nothing.
  QStringList zeilen = QApplication::clipboard()->text().split(QLatin1Char('\n'));
  for (QString& z : zeilen) z.remove(QLatin1Char('\r'));
  if (!zeilen.isEmpty() && zeilen.last().isEmpty()) zeilen.removeLast();  // the final line end
  if (zeilen.size() <= 1) return;
  eAnzahlZeilen->setValue(int(zeilen.size()) - 1);
  FAnzahlZeilen = eAnzahlZeilen->value();
  GridAnpassen();
  // Lines past the rows the spin box allows find no item and are dropped by SetZelle.
  for (int r = 0; r < zeilen.size(); ++r) SetZelle(r, 1, zeilen[r]);
}

void TfrmKLWPTTabelleAnkreuzfelder::InDateiSpeichern() {
  ui::FileDialog d;
  d.title = QStringLiteral("Einträge speichern unter...");
  d.fileName = QStringLiteral("*.txt");
  d.filter = QStringLiteral("Textdatei (*.txt)");
  d.defaultSuffix = QStringLiteral("txt");
  const QString datei = ui::prompter().saveFileName(d);
  if (datei.isEmpty()) return;
  QString text;
  // One line per grid row, title first, each ended by CR LF, the layout AusDateiLaden and
  // AusZwischenablage read back.
  for (int r = 0; r < sgDaten->rowCount(); ++r) text += Zelle(r, 1) + QStringLiteral("\r\n");
  // UTF-8 with a byte-order mark: names like "Łukasz" have no place in a Windows code page.
  const QByteArray bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
  QString grund;
  if (!sys::writeFile(datei, bytes, &grund))
    ui::showMessage(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.\n\n%2").arg(datei, grund));
}

void TfrmKLWPTTabelleAnkreuzfelder::AusDateiLaden() {
  ui::FileDialog d;
  d.title = QStringLiteral("Datei auswählen...");
  d.fileName = QStringLiteral("*.txt");
  d.filter = QStringLiteral("Textdatei (*.txt)");
  const QString datei = ui::prompter().openFileName(d);
  if (datei.isEmpty()) return;
  // A list of row texts, not a document: a larger file is not such a list.
  constexpr qint64 kMaxBytes = 1 << 20;
  QFile f(datei);
  if (!f.open(QIODevice::ReadOnly)) {
    ui::showMessage(QStringLiteral("Die Datei \"%1\" konnte nicht gelesen werden.").arg(datei));
    return;
  }
  // 1 << 20 is 1,048,576 bytes; anything larger is refused before reading.
  if (f.size() > kMaxBytes) {
    ui::showMessage(QStringLiteral("Die Datei \"%1\" ist zu groß für eine Liste von Zeilentexten. Es wurde nichts "
                                   "übernommen.")
                        .arg(datei));
    return;
  }
  // Files of this tool are UTF-8 with a byte-order mark; older ones are in the Windows code page.
  QStringList zeilen = files::decodeText(f.readAll()).split(QLatin1Char('\n'));
  if (!zeilen.isEmpty() && zeilen.last().isEmpty()) zeilen.removeLast();
  // Unlike the clipboard, a file fills only the rows the grid already has and does not resize it;
  // an empty line is stored as one blank.
  const int platz = sgDaten->rowCount();
  for (int r = 0; r < zeilen.size() && r < platz; ++r) {
    QString z = zeilen[r];
    z.remove(QLatin1Char('\r'));
    SetZelle(r, 1, z.isEmpty() ? QStringLiteral(" ") : z);
  }
  // 12 lines into a grid of 9 rows report 9 rows, 8 data rows and 3 lines left out.
  if (zeilen.size() > platz)
    ui::showMessage(QStringLiteral("Die Datei enthält %1 Zeilen, die Tabelle hat aber nur %2 Zeilen (Titel und %3 "
                                   "Datenzeilen). %4 Zeile(n) am Ende der Datei wurden nicht übernommen.\n\nErhöhen "
                                   "Sie die \"Anzahl Zeilen\" und laden Sie die Datei erneut, um alle zu übernehmen.")
                        .arg(zeilen.size())
                        .arg(platz)
                        .arg(platz - 1)
                        .arg(zeilen.size() - platz));
}

void TfrmKLWPTTabelleAnkreuzfelder::SchriftText() {
  // Cancel keeps the font; a new font reaches the preview only at the next build.
  QFontDialog d(FFontText.font, this);
  if (ui::prompter().runModal(d) != QDialog::Accepted) return;
  FFontText.font = d.selectedFont();
  FontLabels();
}

void TfrmKLWPTTabelleAnkreuzfelder::SchriftTitel() {
  QFontDialog d(FFontTitel.font, this);
  if (ui::prompter().runModal(d) != QDialog::Accepted) return;
  FFontTitel.font = d.selectedFont();
  FontLabels();
}

// Escape and the close box end the dialog as accepted, like "Schließen".
void TfrmKLWPTTabelleAnkreuzfelder::reject() { accept(); }

bool DLGTabelleAnkreuzfelderInsert(wp::Document& ADoc, QTextCursor& ACursor, QWidget* AParent) {
  // A new dialog per call; only the settings carry over between calls.
  TfrmKLWPTTabelleAnkreuzfelder tool(AParent);
  return tool.execute(ADoc, ACursor);
}
