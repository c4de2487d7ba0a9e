#include "texts/fPreviewWPT.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPrinter>
#include <QKeySequence>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>
#include <map>
#include <tuple>
#include <memory>

#include "core/Data.h"
#include "grades/KLNotensammlung.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "platform/db/AfterTransaction.h"
#include "platform/db/Dataset.h"
#include "platform/db/Reading.h"
#include "platform/report/Output.h"
#include "platform/report/PrintQueue.h"
#include "platform/sys/Shell.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Dialogs.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"
#include "school/KLSchuldatenDB.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/klSchuleSchueler.h"
#include "texts/KLFormular.h"
#include "texts/KLWPT.h"
#include "texts/KLWPTEinpassen.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/KLWPTMerge.h"

std::function<void(QPrinter&)> TfrmPreviewWPT::DruckerVorbereiten;

namespace {

const QString kZeugnis = QStringLiteral("Zeugnis");

using Sanduhr = WPTSanduhr;

QPushButton* knopf(const QString& text, const QString& name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(name);
  return b;
}

}  // namespace

WPTSanduhr::WPTSanduhr() { ui::prompter().setBusyCursor(true); }
WPTSanduhr::~WPTSanduhr() { ui::prompter().setBusyCursor(false); }

QString WPTPdfName(const QString& AWas, const db::Dataset* ATable, bool ASerie, const QString& AZusatz) {
  QString wer;
  if (ATable && ATable->isActive() && ATable->recordCount() > 0) {
    if (ASerie) {
      // The class of the half-year printed, not today's.
      const int k = ATable->fieldIndex(QStringLiteral("Klasse"));
      const int id = ATable->fieldIndex(QStringLiteral("ID"));
      const auto klasse = [&](int row) {
        return TZeugnisHalbjahr::Klasse(id >= 0 ? int(db::integerOf(ATable->valueAt(row, id))) : -1,
                                        ATable->valueAt(row, k).toString());
      };
      wer = k >= 0 ? klasse(0) : QString();
      for (int row = 1; row < ATable->recordCount() && !wer.isEmpty(); ++row)
        if (klasse(row) != wer) wer.clear();
    } else if (klSchueler && klSchueler->ID >= 0) {
      wer = klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name;
    }
  }
  return PdfDateiname({AWas, wer, AZusatz});
}

QString WPTAuftragsname(const QString& APdfName) {
  return APdfName.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? APdfName.chopped(4) : APdfName;
}

void WPTPdfKnopf(QDialog& ADialog, QPushButton* ADrucken, QPushButton* APDF, std::function<void(const QString&)> AWrite,
                 std::function<QString()> AName) {
  QObject::connect(APDF, &QPushButton::clicked, &ADialog, [&ADialog, ADrucken, APDF, AWrite, AName] {
    ui::FileDialog fd;
    fd.title = QStringLiteral("Dokument speichern unter...");
    static QString ordner;  // the folder of the last PDF written
    fd.directory = ordner;
    fd.fileName = AName ? AName() : QString();
    fd.filter = QStringLiteral("PDF-Datei (*.pdf)");
    fd.defaultSuffix = QStringLiteral("pdf");
    const QString file = ui::prompter().saveFileName(fd);
    if (file.isEmpty()) return;
    ordner = QFileInfo(file).absolutePath();
    // The box closes before the file is written: opening the PDF afterwards may wait until its viewer
    // is closed, and the box must not stand there greyed meanwhile.
    ADialog.reject();
    ADrucken->setEnabled(false);
    APDF->setEnabled(false);
    {
      WPTSanduhr sanduhr;
      AWrite(file);
    }
    ADrucken->setEnabled(true);
    APDF->setEnabled(true);
  });
}

void WPTAnsichtEinrichten(wp::Document& ADoc, std::function<void(QPainter&, const wp::PageInfo&)> AExtra) {
  ADoc.setBracketsShown(false);
  ADoc.setTextObjectPainter(WPTTextObjectText);
  wp::Document* doc = &ADoc;
  ADoc.setPagePainter([doc, AExtra](QPainter& p, const wp::PageInfo& page) {
    TKLPageMarkOptions opt;
    opt.Formularordner = doc->fileName().isEmpty() ? QString() : QFileInfo(doc->fileName()).absolutePath();
    opt.Datenordner = klProg ? klProg->DataDir() : QString();
    WPTPaintPageMarks(p, page, *doc, opt);
    if (AExtra) AExtra(p, page);
  });
}

QString WPTBriefkopfEinsetzen(wp::Document& ADoc, const QString& ABriefkopfKategorie) {
  const QString text = klOptions->ReadDBBLB(ABriefkopfKategorie, QStringLiteral("Standardkopf"), QString());
  wp::Document kopf;
  kopf.setLayoutSuspended(true);  // only copied from
  if (!text.isEmpty()) wp::loadAny(kopf, text.toUtf8());
  ADoc.setPartFrom(wp::Part::FirstHeader, kopf);
  wp::PageSetup page = ADoc.pageSetup();
  page.differentFirstPage = true;
  ADoc.setPageSetup(page);
  return text;
}

bool WPTBriefkopfBefehl(wp::Document& ADoc, const QString& ABriefkopfKategorie, QString* ABriefkopf) {
  // Asked for by the user, nothing stored never empties the header the document has.
  const QString text = klOptions->ReadDBBLB(ABriefkopfKategorie, QStringLiteral("Standardkopf"), QString());
  wp::Document kopf;
  if (text.isEmpty() || !wp::loadAny(kopf, text.toUtf8()) || kopf.isEmpty()) {
    ui::showMessage(ABriefkopfKategorie == QLatin1String("ZEUGNISKOPF-WPT")
                        ? QStringLiteral("Es ist noch kein eigener Zeugniskopf gespeichert.")
                        : QStringLiteral("Es ist noch kein eigener Briefkopf gespeichert."));
    return false;
  }
  const QString eingesetzt = WPTBriefkopfEinsetzen(ADoc, ABriefkopfKategorie);
  if (ABriefkopf) *ABriefkopf = eingesetzt;
  return true;
}

void WPTPdfFertig(bool AOk, const QString& AFile, const QString& AError) {
  if (AOk) {
    ui::prompter().setBusyCursor(true);
    const int opened = sys::openDocumentChecked(AFile);
    ui::prompter().setBusyCursor(false);
    if (opened != 0)
      ui::showWarning(QStringLiteral("Die PDF-Datei wurde gespeichert.\n\n") + sys::desktopOpenFailureText(AFile, opened));
  } else
    ui::prompter().messageBox(AError, KLProgName(), ui::Icon::Error, ui::btnOk);
}

// ---- options dialog

TWPTDruckOptionen::TWPTDruckOptionen(const QString& ASerie, QWidget* parent) : QDialog(parent) {
  auto* lay = FLayout = new QVBoxLayout(this);
  auto* titel = ui::newBoldLabel(QString(), this);
  titel->setText(QStringLiteral("Drucken"));
  lay->addWidget(titel);
  rbAktuell = new QRadioButton(QStringLiteral(" Aktuelles Dokument"), this);
  rbAktuell->setObjectName(QStringLiteral("rbAktuell"));
  rbAktuell->setChecked(true);
  rbSeriendruck = new QRadioButton(ASerie, this);
  rbSeriendruck->setObjectName(QStringLiteral("rbSeriendruck"));
  lay->addWidget(rbAktuell);
  lay->addWidget(rbSeriendruck);
  lay->addWidget(new QLabel(QStringLiteral("- Schülerauswahl im Hauptfenster -"), this));
  FZeile = lay->count();
  cbEinAuftrag = new QCheckBox(QStringLiteral(" zu einem Druckauftrag zusammenfassen"), this);
  cbEinAuftrag->setObjectName(QStringLiteral("cbEinAuftrag"));
  cbEinAuftrag->setChecked(true);
  cbEinAuftrag->setToolTip(QStringLiteral("Alle Einzelformulare zusammenfassen und als ein Druckauftrag zum Drucker senden.\n\n"
                                          "Entfernen Sie diese Markierung, bei Problem mit Ihrem Drucker."));
  lay->addWidget(cbEinAuftrag);
  // Printed without the print dialog, the series says where it goes, and goes only there.
  Druckerzeile = new QWidget(this);
  auto* zeile = new QHBoxLayout(Druckerzeile);
  zeile->setContentsMargins(0, 0, 0, 0);
  cbDrucker = new QComboBox(Druckerzeile);
  cbDrucker->setObjectName(QStringLiteral("cbDrucker"));
  auto* beschriftung = new QLabel(QStringLiteral("Drucker:"), Druckerzeile);
  beschriftung->setBuddy(cbDrucker);
  zeile->addWidget(beschriftung);
  zeile->addWidget(cbDrucker, 1);
  QStringList drucker;
  QString standard;
  report::askAsQtWill({}, &drucker, &standard);
  cbDrucker->addItems(drucker);
  cbDrucker->setCurrentIndex(qMax(0, int(drucker.indexOf(standard))));
  lay->addWidget(Druckerzeile);
  ui::keepPlacesWhenHidden({Druckerzeile});
  auto* knoepfe = new QHBoxLayout;
  btDrucken = knopf(QStringLiteral(" Drucken"), QStringLiteral("btDrucken"), this);
  btPDF = knopf(QStringLiteral(" PDF"), QStringLiteral("btPDF"), this);
  btAbbrechen = knopf(QStringLiteral(" Abbrechen"), QStringLiteral("btAbbrechen"), this);
  for (QPushButton* b : {btDrucken, btPDF, btAbbrechen}) knoepfe->addWidget(b);
  lay->addLayout(knoepfe);
  connect(btDrucken, &QPushButton::clicked, this, &QDialog::accept);
  connect(btAbbrechen, &QPushButton::clicked, this, &QDialog::reject);
  WPTPdfKnopf(
      *this, btDrucken, btPDF,
      [this](const QString& file) {
        if (OnPDF) OnPDF(file, rbSeriendruck->isChecked());
      },
      [this] { return PdfName ? PdfName(rbSeriendruck->isChecked()) : QString(); });
}

void TWPTDruckOptionen::Zeile(QWidget* AZeile) { FLayout->insertWidget(FZeile++, AZeile); }

QString TWPTDruckOptionen::Drucker() const { return cbDrucker->currentText(); }

void TWPTDruckOptionen::DruckerZeigen(bool AZeigen) {
  cbEinAuftrag->setVisible(AZeigen);
  Druckerzeile->setVisible(AZeigen);
}

bool TWPTDruckOptionen::execute() {
  setWindowTitle(KLProgName());
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

TfrmPreviewWPTPrint::TfrmPreviewWPTPrint(int ASchueler, QWidget* parent)
    : TWPTDruckOptionen(QStringLiteral(" Drucken für alle %1 Schüler").arg(ASchueler), parent) {
  setObjectName(QStringLiteral("frmPreviewWPTPrint"));
  // Appearing with the serial print, the box moves neither the buttons nor the window.
  ui::keepPlacesWhenHidden({cbEinAuftrag});
  DruckerZeigen(false);
  connect(rbSeriendruck, &QRadioButton::toggled, this, &TWPTDruckOptionen::DruckerZeigen);
}


// ---- preview

TfrmPreviewWPT::TfrmPreviewWPT(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmPreviewWPT"));
  setMinimumSize(550, 300);
  auto* lay = new QVBoxLayout(this);
  auto* oben = new QHBoxLayout;
  btSchliessen = knopf(QStringLiteral(" Schließen"), QStringLiteral("btSchliessen"), this);
  btZurueck = knopf(QStringLiteral("<"), QStringLiteral("btZurueck"), this);
  btZurueck->setToolTip(QStringLiteral("vorherige Seite"));
  btVor = knopf(QStringLiteral(">"), QStringLiteral("btVor"), this);
  btVor->setToolTip(QStringLiteral("nächste Seite"));
  btDrucken = knopf(QStringLiteral(" Drucken"), QStringLiteral("btDrucken"), this);
  btPDF = knopf(QStringLiteral(" PDF"), QStringLiteral("btPDF"), this);
  auto* zoom100 = knopf(QStringLiteral("Zoom 100%"), QStringLiteral("btZoom100"), this);
  auto* zoomBreite = knopf(QStringLiteral("Zoom Seitenbreite"), QStringLiteral("btZoomSeitenbreite"), this);
  auto* zoomSeite = knopf(QStringLiteral("Zoom ganze Seite"), QStringLiteral("btZoomGanzeSeite"), this);
  for (QWidget* w : {static_cast<QWidget*>(btSchliessen), static_cast<QWidget*>(btZurueck), static_cast<QWidget*>(btVor),
                     static_cast<QWidget*>(btDrucken), static_cast<QWidget*>(btPDF)})
    oben->addWidget(w);
  oben->addStretch();
  oben->setSpacing(2);
  for (QWidget* w : {zoom100, zoomBreite, zoomSeite}) oben->addWidget(w);
  lay->addLayout(oben);
  wpt1 = new wp::PageView(this);
  wpt1->setTabToFields(true);
  wpt1->setObjectName(QStringLiteral("wpt1"));
  wpt1->setWpDocument(&FDoc);
  // The buttons come with the first template that shows them: the first tool bar of a run sets up the
  // style's symbols, which a report card never needs.
  Werkzeugleiste = new QWidget(this);
  Werkzeugleiste->setObjectName(QStringLiteral("Werkzeugleiste"));
  (new QVBoxLayout(Werkzeugleiste))->setContentsMargins(0, 0, 0, 0);
  lay->addWidget(Werkzeugleiste);
  Lineal = new wp::Ruler(wpt1, this);
  lay->addWidget(Lineal);
  lay->addWidget(wpt1, 1);
  auto* status = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    Status[i] = new QLabel(this);
    Status[i]->setObjectName(QStringLiteral("Status%1").arg(i));
    status->addWidget(Status[i], i == 3 ? 1 : 0);
  }
  lay->addLayout(status);

  WPTAnsichtEinrichten(FDoc);
  connect(&FDoc, &wp::Document::changed, this, [this] { FGemischt = -1; });
  wpt1->setObjectClickHandler(
      [](wp::Document& doc, const wp::TextObject& obj, Qt::MouseButton) { return WPTToggleCheckBox(doc, obj); });
  // A choice text offers nothing here: the click is only swallowed.
  wpt1->setLinkClickHandler([](wp::Document&, int, const QString&, Qt::MouseButton) { return true; });
  connect(wpt1, &wp::PageView::fieldHovered, this, [this](const QString& name) {
    Status[3]->setText(name.isEmpty() ? QString() : QStringLiteral("Maus über Datenfeld:  ") + name);
  });
  connect(wpt1, &wp::PageView::cursorMoved, this, [this] {
    const QTextCursor c = wpt1->textCursor();
    if (c.document() == FDoc.body())
      for (const wp::Field& f : FDoc.fields(wp::Part::Body))
        if (f.kind == wp::FieldKind::Edit && c.position() > f.start && c.position() <= f.end) {
          Status[3]->setText(QStringLiteral("Cursor in Datenfeld:  ") + f.name);
          return;
        }
    Status[3]->clear();
  });

  // The context menu with the word processor's formatting dialogs.
  auto* kontext = new QMenu(this);
  kontext->setObjectName(QStringLiteral("pmKontext"));
  const auto eintrag = [&](const QString& text, const QString& name, std::function<bool()> dialog) {
    QAction* a = kontext->addAction(text);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, [this, dialog] {
      if (dialog()) FDoc.reformat();
    });
  };
  // The dialogs work on the caret's text (body, header or footer) and may move the caret.
  const auto amCursor = [&](const QString& text, const QString& name, std::function<bool(QTextCursor&)> dialog) {
    eintrag(text, name, [this, dialog] {
      QTextCursor c = wpt1->textCursor();
      const bool ok = dialog(c);
      wpt1->setTextCursor(c);
      return ok;
    });
  };
  amCursor(QStringLiteral("Zeichen..."), QStringLiteral("mnuZeichen"), [this](QTextCursor& c) { return wp::characterDialog(c, this); });
  amCursor(QStringLiteral("Absatz..."), QStringLiteral("mnuAbsatz"), [this](QTextCursor& c) { return wp::paragraphDialog(c, this); });
  amCursor(QStringLiteral("Tabulator..."), QStringLiteral("mnuTabulator"), [this](QTextCursor& c) { return wp::tabsDialog(c, this); });
  amCursor(QStringLiteral("Symbol / Sonderzeichen einfügen..."), QStringLiteral("mnuSymbol"),
           [this](QTextCursor& c) { return wp::symbolDialog(c, this); });
  amCursor(QStringLiteral("Rahmen und Schattierung..."), QStringLiteral("mnuRahmen"),
           [this](QTextCursor& c) { return wp::borderDialog(c, this); });
  amCursor(QStringLiteral("Nummerierung und Aufzählung..."), QStringLiteral("mnuNummerierung"),
           [this](QTextCursor& c) { return wp::numberingDialog(c, this); });
  amCursor(QStringLiteral("Stilvorlagen bearbeiten..."), QStringLiteral("mnuStilvorlagen"),
           [this](QTextCursor& c) { return wp::stylesDialog(FDoc, c, this); });
  eintrag(QStringLiteral("Seite einrichten..."), QStringLiteral("mnuSeiteEinrichten"), [this] {
    // The page of the caret's section.
    const QTextCursor c = wpt1->textCursor();
    return wp::pageSetupDialog(FDoc, this, c.document() == FDoc.body() ? FDoc.sectionOf(c.position()) : 0);
  });
  wpt1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(wpt1, &QWidget::customContextMenuRequested, this,
          [this, kontext](const QPoint& p) { kontext->popup(wpt1->mapToGlobal(p)); });

  connect(btSchliessen, &QPushButton::clicked, this, &QDialog::reject);
  connect(btZurueck, &QPushButton::clicked, this, [this] { SchuelerWechseln(false); });
  connect(btVor, &QPushButton::clicked, this, [this] { SchuelerWechseln(true); });
  connect(btDrucken, &QPushButton::clicked, this, [this] { Drucken(); });
  connect(btPDF, &QPushButton::clicked, this, [this] { Drucken(true); });
  // The buttons take no focus (the text keeps it), so the commands have keys of their own.
  for (const auto& [knopf, taste, hinweis] :
       {std::tuple{btDrucken, QKeySequence(QKeySequence::Print), QStringLiteral("Formular drucken")},
        std::tuple{btPDF, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), QStringLiteral("Als PDF-Datei speichern")},
        std::tuple{btVor, QKeySequence(Qt::CTRL | Qt::Key_PageDown), QStringLiteral("Nächster Schüler")},
        std::tuple{btZurueck, QKeySequence(Qt::CTRL | Qt::Key_PageUp), QStringLiteral("Vorheriger Schüler")}}) {
    // An action of the window rather than the button's own shortcut, which clicks only after a delay.
    auto* aktion = new QAction(hinweis, this);
    aktion->setShortcut(taste);
    aktion->setShortcutVisibleInContextMenu(true);
    connect(aktion, &QAction::triggered, knopf, [knopf = knopf] {
      if (knopf->isVisible() && knopf->isEnabled()) knopf->click();
    });
    addAction(aktion);
    knopf->setToolTip(hinweis + QStringLiteral(" (") + taste.toString(QKeySequence::NativeText) + QLatin1Char(')'));
    // Printing and the PDF stand in the page's menu too (Shift+F10 or the menu key), with their keys.
    if (knopf == btDrucken || knopf == btPDF) {
      aktion->setObjectName(knopf == btDrucken ? QStringLiteral("mnuDrucken") : QStringLiteral("mnuPDF"));
      aktion->setText(knopf == btDrucken ? QStringLiteral("Drucken...") : QStringLiteral("Als PDF-Datei speichern..."));
      kontext->insertAction(kontext->actions().value(knopf == btDrucken ? 0 : 1), aktion);
    }
  }
  kontext->insertSeparator(kontext->actions().value(2));
  connect(zoom100, &QPushButton::clicked, this, [this] { wpt1->setZoom(100); });
  connect(zoomBreite, &QPushButton::clicked, this, [this] { wpt1->setZoomMode(wp::PageView::ZoomMode::PageWidth); });
  connect(zoomSeite, &QPushButton::clicked, this, [this] { wpt1->setZoomMode(wp::PageView::ZoomMode::WholePage); });
  // Text is typed on the page here too: a click on a button must not take the keyboard away from it.
  wp::keepFocusInText(this, wpt1);
}

TfrmPreviewWPT::~TfrmPreviewWPT() { FDoc.clear(); }

void TfrmPreviewWPT::Vorbereiten(int aFormularID, db::Dataset* ADataSet) {
  setWindowTitle(QStringLiteral("Druckvorschau"));
  FTable = ADataSet;
  FFormularID = aFormularID;
  klFormularsammlung->GetAFormularDatenFromID(aFormularID);
  FFormularKategorie = klFormularsammlung->AFormular.Kategorie;
  const bool vorlage = klFormularsammlung->AFormular.Typ == QLatin1String("STV");
  if (vorlage && Werkzeugleiste->layout()->isEmpty()) Werkzeugleiste->layout()->addWidget(WPTFormatLeiste(FDoc, wpt1, Werkzeugleiste));
  Werkzeugleiste->setVisible(vorlage);
  Lineal->setVisible(Werkzeugleiste->isVisibleTo(this));
  if (FTable && FTable->isActive()) FTable->first();
  MergeSchueler(true);
  ShowStatus();
}

bool TfrmPreviewWPT::execute(int aFormularID, db::Dataset* ADataSet) {
  Vorbereiten(aFormularID, ADataSet);
  setWindowState(windowState() | Qt::WindowMaximized);
  ui::prompter().runModal(*this);
  return false;
}

int TfrmPreviewWPT::FormularDerZeile(int id) {
  if (FFormularKategorie != kZeugnis) return id;
  // The pupil's own report-card form, when there is one of type VXZ.
  QString name;
  if (FTable && FTable->isActive() && FTable->recNo() > 0) {
    const int i = FTable->fieldIndex(QStringLiteral("Zeugnisformular"));
    if (i >= 0) name = FTable->valueAt(i).toString();
  } else {
    name = GetSchuelerZeugnisformular(klSchueler->ID);
  }
  const int eigenes = name.isEmpty() ? -1 : klFormularsammlung->GetIDFromName(name);
  if (eigenes != -1 && klFormularsammlung->GetAFormularDatenFromID(eigenes) != -1 &&
      klFormularsammlung->AFormular.Typ == QLatin1String("VXZ"))
    return eigenes;
  return id;
}

const TfrmPreviewWPT::TVorlage* TfrmPreviewWPT::Vorlage(int id) {
  if (const auto da = FVorlagen.find(id); da != FVorlagen.end()) return da->second.get();
  auto v = std::make_unique<TVorlage>();
  v->Doc.setLayoutSuspended(true);  // only copied from: the pages shown and printed are laid out
  const QByteArray inhalt = klFormularsammlung->FormularToStream(id);
  const TKLFormular& form = klFormularsammlung->AFormular;
  static const QStringList typen = {"VXZ", "STV", "STT", "TXT"};
  if (form.ID == -1 || !typen.contains(form.Typ)) {
    // In a serial print said once the series has let go of the file.
    db::afterTransaction(dmData->DBConnection, [] {
      ui::prompter().messageBox(QStringLiteral("Fehler beim Laden des Formulars"), KLProgName(), ui::Icon::Error,
                                ui::btnOk);
    });
    return nullptr;
  }
  v->Typ = form.Typ;
  v->Name = form.Name;
  if (!inhalt.isEmpty()) wp::loadAny(v->Doc, inhalt);
  v->Doc.setFileName(QString());  // forms of the collection have no folder
  if (FormularkopfEinfuegen)
    FBriefkopf = WPTBriefkopfEinsetzen(v->Doc, form.Kategorie.startsWith(kZeugnis, Qt::CaseInsensitive)
                                                   ? QStringLiteral("ZEUGNISKOPF-WPT")
                                                   : QStringLiteral("BRIEFKOPF-WPT"));
  // A report-card form prints the subjects the school chose, once for all its pupils of the half-year.
  if (v->Typ == QLatin1String("VXZ")) WPTGewaehlteFaecher(v->Doc, AuswahlSJ, AuswahlHJ);
  v->Texte = v->Doc.fragments();
  return FVorlagen.emplace(id, std::move(v)).first->second.get();
}

bool TfrmPreviewWPT::FormularLaden(int id, wp::Document& ADoc) {
  const TVorlage* v = Vorlage(id);
  if (!v) {
    ADoc.clear();
    return false;
  }
  FFormularTyp = v->Typ;
  FFormularName = v->Name;
  v->KopierenNach(ADoc);
  ADoc.setModified(false);
  return true;
}

void TfrmPreviewWPT::LoadFormular(int id) { FormularLaden(FormularDerZeile(id), FDoc); }

void TfrmPreviewWPT::MergeDokument(wp::Document& ADoc) {
  if (FTable && FTable->isActive() && FTable->recNo() > 0) SchuelerLoadFromDataSet(*FTable);
  TWPTMergeKontext k;
  k.SID = klSchueler->ID;
  k.SJ = AuswahlSJ;
  k.HJ = AuswahlHJ;
  // The pupil's entries of the half-year in one query rather than one per field.
  const TKLNotenVorrat vorrat;
  klNotensammlung->Vorladen(k.SJ, k.HJ, k.SID);
  ADoc.merge([&k](const QString& name, const QString& old) { return WPTPreviewFeldwert(name, old, k); });
}

void TfrmPreviewWPT::MergeSchueler(bool ALaden) {
  {
    Sanduhr sanduhr;
    if (ALaden) {
      const int id = FormularDerZeile(FFormularID);
      // A form that cannot be shown says so (before the page changes) and leaves the page empty.
      const bool da = Vorlage(id) != nullptr;
      if (!da) FDoc.clear();
      // Loaded and merged in one edit, as for the serial print: the page is laid out once, its
      // objects with the pupil's data, and the view follows when it is done.
      const QSignalBlocker ruhig(FDoc);
      FDoc.beginEdit();
      if (da) FormularLaden(id, FDoc);
      MergeDokument(FDoc);
      FDoc.endEdit();
    } else {
      MergeDokument(FDoc);
    }
    WPTWoerterEinpassen(FDoc);
    FDoc.clearUndoStacks();
    FDoc.setModified(false);
    if (ALaden)
      emit FDoc.changed();
    else
      FDoc.reformat();  // objects drawn from the pupil's data take their new size
  }
  FGemischt = FTable && FTable->isActive() ? FTable->recNo() : -1;
  FSeiteVon = FGemischt;
  AnfangZeigen();
}

void TfrmPreviewWPT::AnfangZeigen() {
  // Typing starts in the page's first fill-in field (a letter's own text), not where the merge left
  // the caret, at the end after the greeting.
  QTextCursor anfang = wpt1->textCursor();
  anfang.movePosition(QTextCursor::Start);
  wpt1->setTextCursor(anfang);
  wpt1->gotoNextField();
  ShowStatus();
}

void TfrmPreviewWPT::ShowStatus() {
  const int seiten = FDoc.pageCount();
  Status[0]->setText(QStringLiteral("%1 %2").arg(seiten).arg(seiten == 1 ? QStringLiteral("Seite") : QStringLiteral("Seiten")));
  Status[1]->setText(FFormularTyp);
  Status[2]->setText(FFormularName);
  btZurueck->setVisible(false);
  btVor->setVisible(false);
  if (FTable && FTable->isActive()) {
    const int n = FTable->recordCount();
    Status[0]->setText(QStringLiteral("%1 Schüler").arg(n));
    btZurueck->setVisible(n > 1 && FTable->recNo() > 1);
    btVor->setVisible(n > 1 && FTable->recNo() < n);
    ui::keepPlacesWhenHidden({btZurueck, btVor}, n > 1);
  }
}

bool TfrmPreviewWPT::AenderungenVerwerfen(const QString& AWobei) {
  if (!FDoc.isModified()) return true;
  ui::TaskDialog td;
  td.title = KLProgName();
  td.instruction = QStringLiteral("Änderungen verwerfen?");
  td.content = QStringLiteral("Ihre Änderungen am angezeigten Formular gehen ") + AWobei + QStringLiteral(" verloren.");
  td.icon = ui::Icon::Question;
  td.commonButtons = ui::btnYes | ui::btnNo;
  td.defaultButton = ui::mrNo;  // Enter keeps the changes
  return ui::prompter().taskDialog(td).result == ui::mrYes;
}

void TfrmPreviewWPT::reject() {
  // Escape, "Schließen" and the close box: what was typed on the page goes only when the user says so.
  if (!AenderungenVerwerfen(QStringLiteral("beim Schließen"))) return;
  QDialog::reject();
}

bool TfrmPreviewWPT::SchuelerWechseln(bool AVor) {
  if (!FTable || !FTable->isActive()) return false;
  const int ziel = FTable->recNo() + (AVor ? 1 : -1);
  if (ziel < 1 || ziel > FTable->recordCount()) return false;
  if (!AenderungenVerwerfen(QStringLiteral("beim Wechsel zu einem anderen Schüler"))) return false;
  FTable->setRecNo(ziel);
  MergeZeile();
  return true;
}

bool TfrmPreviewWPT::darfDrucken() { return !DruckenAdmin || (klProg && klProg->CheckPWAdmin()); }

void TfrmPreviewWPT::Drucken(bool APdf) {
  if (!darfDrucken()) return;
  const int schueler = FTable && FTable->isActive() ? FTable->recordCount() : 0;
  TfrmPreviewWPTPrint dlg(schueler, this);
  // Several pupils shown: all of them are proposed, unless the page on screen was changed, which only
  // "Aktuelles Dokument" keeps. Opened by "PDF", Return writes the PDF.
  if (schueler > 1 && !FDoc.isModified()) dlg.rbSeriendruck->setChecked(true);
  if (APdf) dlg.btPDF->setDefault(true);
  dlg.PdfName = [this](bool serie) { return DruckName(serie); };
  dlg.OnPDF = [this](const QString& file, bool serie) {
    if (serie)
      PDFSeriendruck(file);
    else
      PDFDokument(file);
  };
  if (dlg.execute()) {
    if (dlg.rbSeriendruck->isChecked())
      PrintSeriendruck(dlg.cbEinAuftrag->isChecked(), dlg.Drucker());
    else
      wp::printWithDialog({&FDoc}, WPTAuftragsname(DruckName(false)), this);
  }
  FDoc.reformat();
}

QString TfrmPreviewWPT::DruckName(bool ASerie) const {
  // "Zeugnisse 3a 2026-1", "Zeugnis Anna Adler 2026-1", a letter under its form's and the pupil's name.
  if (FFormularKategorie != kZeugnis) return WPTPdfName(FFormularName, FTable, ASerie);
  return WPTPdfName(ASerie ? QStringLiteral("Zeugnisse") : kZeugnis, FTable, ASerie,
                    AuswahlSJ > 0 ? QStringLiteral("%1-%2").arg(AuswahlSJ).arg(AuswahlHJ) : QString());
}

void TfrmPreviewWPT::zeigeErsten() {
  // A page typed on stays on screen with its pupil, as it went into the series: nothing typed is lost.
  if (FDoc.isModified() && FTable && FTable->isActive() && FSeiteVon >= 1 && FSeiteVon <= FTable->recordCount()) {
    FTable->setRecNo(FSeiteVon);
    SchuelerLoadFromDataSet(*FTable);
    ShowStatus();
    return;
  }
  if (FTable && FTable->isActive()) FTable->first();
  // The first pupil's page still on screen as it was merged: only the pupil goes back to it.
  if (FGemischt == 1 && FTable && FTable->isActive() && FTable->recNo() == 1 && !FDoc.isModified()) {
    SchuelerLoadFromDataSet(*FTable);
    AnfangZeigen();
    return;
  }
  MergeSchueler(true);
}

void WPTDruckWartetMelden(const QPrinter& APrinter) {
  const QString wartet = report::printerHeldText(APrinter);
  if (!wartet.isEmpty()) ui::prompter().messageBox(wartet, KLProgName(), ui::Icon::Warning, ui::btnOk);
}

QString WPTSchuelerName(const db::Dataset& ATable) {
  const int vorname = ATable.fieldIndex(QStringLiteral("Vorname")), name = ATable.fieldIndex(QStringLiteral("Name"));
  if (vorname >= 0 && name >= 0 && ATable.recNo() >= 1)
    return (ATable.valueAt(ATable.recNo() - 1, vorname).toString() + QLatin1Char(' ') +
            ATable.valueAt(ATable.recNo() - 1, name).toString())
        .trimmed();
  return klSchueler ? (klSchueler->Vorname + QLatin1Char(' ') + klSchueler->Name).trimmed() : QString();
}

namespace {

// "Lina Adler, Jonas Berg" (a long list cut short: the rest counted).
QString namensliste(const QStringList& ANamen) {
  constexpr int kHoechstens = 20;
  if (ANamen.size() <= kHoechstens) return ANamen.join(QStringLiteral(", "));
  return ANamen.mid(0, kHoechstens).join(QStringLiteral(", ")) +
         QStringLiteral(" und %1 weitere").arg(ANamen.size() - kHoechstens);
}

}  // namespace

QString WPTSerieAbgebrochenText(const QString& AFehler, const QStringList& AGedruckt, const QString& AUngewiss,
                                const QStringList& ANichtGedruckt) {
  const int alle = int(AGedruckt.size() + ANichtGedruckt.size()) + (AUngewiss.isEmpty() ? 0 : 1);
  // "Nothing printed" names the job that failed; the series says what went out before it.
  QString text = AFehler == report::printSystemSilentText() ? QStringLiteral("Das Drucksystem antwortet nicht.") : AFehler;
  text += QStringLiteral("\n\nDer Druck für alle Schüler wurde abgebrochen.");
  if (!AGedruckt.isEmpty())
    text += QStringLiteral("\nZum Drucker gegangen sind die Aufträge für %1 von %2 Schülern: %3.")
                .arg(AGedruckt.size())
                .arg(alle)
                .arg(namensliste(AGedruckt));
  if (!AUngewiss.isEmpty()) text += QStringLiteral("\nVielleicht noch gedruckt wird der Auftrag für %1.").arg(AUngewiss);
  if (!ANichtGedruckt.isEmpty())
    text += QStringLiteral("\nNicht gedruckt wurde für %1 von %2 Schülern: %3.")
                .arg(ANichtGedruckt.size())
                .arg(alle)
                .arg(namensliste(ANichtGedruckt));
  return text;
}

int WPTSerieDrucken(db::Dataset& ATable, QPrinter& APrinter, bool AEinAuftrag, const WPTZeile& AZeile,
                    const std::function<QString()>& AAuftragsname) {
  wp::OutputJob job;
  if (AEinAuftrag) job.beginPrint(APrinter);
  int seiten = 0;
  QString fehler;
  QStringList gedruckt, nichtGedruckt;
  QString ungewiss;
  bool abgebrochen = false;
  const int n = ATable.recordCount();
  for (int row = 1; row <= n; ++row) {
    ATable.setRecNo(row);
    if (abgebrochen) {
      nichtGedruckt << WPTSchuelerName(ATable);
      continue;
    }
    const wp::Document& doc = AZeile();
    // A job of its own is named by its pupil, merged just now.
    if (!AEinAuftrag && AAuftragsname) APrinter.setDocName(AAuftragsname());
    if (AEinAuftrag ? job.add(doc) : wp::printDocuments({&doc}, APrinter, &fehler)) {
      seiten += doc.pageCount();
      gedruckt << WPTSchuelerName(ATable);
      continue;
    }
    abgebrochen = true;  // told below
    if (!AEinAuftrag && report::jobMayStillPrint(APrinter))
      ungewiss = WPTSchuelerName(ATable);
    else
      nichtGedruckt << WPTSchuelerName(ATable);
  }
  // A job that cannot start or finish stops the series and is told; in one job nothing counts as
  // printed, in one job per pupil the jobs that went out before it do, by name.
  if (AEinAuftrag && !job.end(&fehler)) seiten = 0;
  if (!fehler.isEmpty() && !AEinAuftrag && (!gedruckt.isEmpty() || !ungewiss.isEmpty()))
    fehler = WPTSerieAbgebrochenText(fehler, gedruckt, ungewiss, nichtGedruckt);
  // Said once the series' read has let go of the file: a colleague on the share may save meanwhile.
  const QString text = fehler.isEmpty() ? report::printerHeldText(APrinter) : fehler;
  if (!text.isEmpty()) {
    const auto melden = [text] { ui::prompter().messageBox(text, KLProgName(), ui::Icon::Warning, ui::btnOk); };
    if (ATable.connection())
      db::afterTransaction(*ATable.connection(), melden);
    else
      melden();
  }
  return seiten;
}

bool WPTSeriePdf(db::Dataset& ATable, const QString& AFile, const wp::PdfInfo& AInfo, const WPTZeile& AZeile,
                 QString* AError) {
  wp::OutputJob job;
  job.beginPdf(AFile, AInfo);
  const int n = ATable.recordCount();
  // On a slow stick every page waits for the disk: the wait box counts the pupils.
  const bool zaehlen = n > 1 && !ui::prompter().waitShown();
  for (int row = 1; row <= n; ++row) {
    if (zaehlen) ui::prompter().showWait(QStringLiteral("PDF-Datei wird geschrieben: %1 von %2").arg(row).arg(n));
    ATable.setRecNo(row);
    job.add(AZeile());
    QCoreApplication::processEvents();
  }
  // Every pupil counted, the file still has to reach its disk: a slow stick takes seconds for that.
  if (zaehlen) ui::prompter().showWait(report::pdfSavingText());
  const bool ok = job.end(AError);
  if (zaehlen) ui::prompter().hideWait();
  return ok;
}

class TfrmPreviewWPT::Serie {
 public:
  explicit Serie(TfrmPreviewWPT& AFenster) : F(AFenster), FLesen(dmData->DBConnection) {
    WPTAnsichtEinrichten(Doc);
    Doc.body()->setUndoRedoEnabled(false);  // nobody undoes in a document that is never shown
    // The half-year's entries of the table's pupils are read ahead once for the whole series, with the
    // texts of the grade abbreviations, instead of once for every pupil.
    if (klNotensammlung && F.FTable && F.FTable->isActive()) {
      const int id = F.FTable->fieldIndex(QStringLiteral("ID"));
      QList<int> schueler;
      for (int row = 0; id >= 0 && row < F.FTable->recordCount(); ++row)
        schueler << int(db::integerOf(F.FTable->valueAt(row, id)));
      klNotensammlung->Vorladen(AuswahlSJ, AuswahlHJ, schueler);
    }
    // Other forms are merged as they stand on screen, for one pupil after the other.
    if (F.FFormularKategorie != kZeugnis) Doc.copyFrom(F.FDoc);
  }

  // The form of the table's current row, merged.
  const wp::Document& Zeile() {
    // The page on screen goes as it is for its row: merged and unchanged since, or typed on (what was
    // typed into a pupil's page belongs to that pupil's page).
    if (F.FFormularKategorie == kZeugnis && F.FSeiteVon == F.FTable->recNo() &&
        (F.FDoc.isModified() || F.FGemischt == F.FSeiteVon))
      return F.FDoc;
    // Copied and merged in one edit, so that the text is laid out once.
    Doc.beginEdit();
    if (F.FFormularKategorie == kZeugnis) {
      const int id = F.FormularDerZeile(F.FFormularID);
      // A form that cannot be shown says so once and leaves its pupils' pages empty.
      const auto form = FFormulare.try_emplace(id, nullptr);
      if (form.second) form.first->second = F.Vorlage(id);
      if (form.first->second)
        form.first->second->KopierenNach(Doc);
      else
        Doc.copyFrom(wp::Document());
    }
    F.MergeDokument(Doc);
    Doc.endEdit();
    WPTWoerterEinpassen(Doc);  // needs the merged text laid out
    return Doc;
  }

  wp::Document Doc;

 private:
  TfrmPreviewWPT& F;
  const db::ReadTransaction FLesen;
  const TKLNotenVorrat FVorrat;
  std::map<int, const TVorlage*> FFormulare;
};

void TfrmPreviewWPT::PrintSeriendruck(bool AEinAuftrag, const QString& ADrucker) {
  FSeitenGedruckt = 0;
  if (!FTable || !FTable->isActive() || FTable->recordCount() == 0 || !report::printSystemReady(ADrucker)) return;
  QPrinter printer(QPrinter::HighResolution);
  if (!ADrucker.isEmpty() && !report::setUpChosenPrinter(printer, ADrucker)) return;
  printer.setDocName(WPTAuftragsname(DruckName(true)));
  if (DruckerVorbereiten) DruckerVorbereiten(printer);
  {
    Serie serie(*this);
    FSeitenGedruckt = WPTSerieDrucken(
        *FTable, printer, AEinAuftrag, [&serie]() -> const wp::Document& { return serie.Zeile(); },
        [this] { return WPTAuftragsname(DruckName(false)); });
  }
  zeigeErsten();
}

void TfrmPreviewWPT::MergeZeile() {
  MergeSchueler(FFormularKategorie == kZeugnis);
}

namespace {

wp::PdfInfo pdfInfo(const QString& ATitel) { return {ATitel, KLProgName(), KLProgName()}; }


}  // namespace

void TfrmPreviewWPT::PDFDokument(const QString& AFile) {
  if (AFile.isEmpty()) return;
  QString error;
  const bool ok = wp::writePdf({&FDoc}, AFile, pdfInfo(FFormularName), &error);
  WPTPdfFertig(ok, AFile, error);
}

bool TfrmPreviewWPT::SeriePdfSchreiben(const QString& AFile, QString* AError) {
  if (!FTable || !FTable->isActive()) return false;
  bool ok = false;
  {
    Serie serie(*this);
    ok = WPTSeriePdf(*FTable, AFile, pdfInfo(QString()), [&serie]() -> const wp::Document& { return serie.Zeile(); }, AError);
  }
  zeigeErsten();
  return ok;
}

void TfrmPreviewWPT::PDFSeriendruck(const QString& AFile) {
  if (AFile.isEmpty() || !FTable || !FTable->isActive() || FTable->recordCount() == 0) return;
  btDrucken->setEnabled(false);
  QString error;
  const bool ok = SeriePdfSchreiben(AFile, &error);
  btDrucken->setEnabled(true);
  WPTPdfFertig(ok, AFile, error);
}
