// The word processor: merge for the pupil on screen, captions and stepping, form mode, files in
// several formats, the unsaved-changes question, the pupil's document collection, serial PDF.
#include <gtest/gtest.h>

#include <QMenuBar>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFontDialog>
#include <QImage>
#include <QListWidget>
#include <QTextBlock>
#include <QTextList>
#include <QTextTable>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QCheckBox>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolBar>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "grades/KLNotensammlung.h"
#include "texts/fTBSelectZeugnis.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/sys/PasswordHash.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"
#include "school/KLDokumente.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchueler.h"
#include "tests/support/Mnemonics.h"
#include "tests/core/DataFixture.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/FormatQuestion.h"
#include "tests/texts/FormularFixture.h"
#include "texts/KLTextbau.h"
#include "texts/fKLWPTDialoge.h"
#include "texts/KLWPTMerge.h"
#include "texts/fKLWPFormularEdit.h"
#include "texts/fWPDBText.h"
#include "texts/fWPFelder.h"

// Qt's delivery of a key through the shortcut map, as the window system does it (QtTest uses it too).
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

const QString kProg = KLProgName();
using test::child;

class WPDBText : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    anna = addPupil("Adler", "Anna", "4a");
    ben = addPupil("Berg", "Ben", "4a");
    carl = addPupil("Czech", "Carl", "4b");
    FormularkopfEinfuegen = false;
    DruckenAdmin = false;
    rows = std::make_unique<db::Dataset>(&dmData->DBConnection);
    rows->setSelectSql("SELECT * FROM Schueler ORDER BY Name");
    EXPECT_TRUE(rows->open());
  }
  void TearDown() override {
    frm.reset();
    rows.reset();
    DataFixture::TearDown();
  }

  // A letter: a greeting with the pupil's first name, a fill-in field, then the family name.
  static QString brief() {
    wp::Document doc;
    QTextCursor c(doc.body());
    c.insertText("Liebe Eltern von ");
    doc.insertField(c, wp::FieldKind::Merge, "Vorname@schueler", "?");
    c.insertText(", Bemerkung: ");
    doc.insertField(c, wp::FieldKind::Edit, "Bemerkung", "");
    c.insertText(" Familie ");
    doc.insertField(c, wp::FieldKind::Merge, "Name@schueler", "?");
    return QString::fromUtf8(wp::saveNative(doc));
  }

  TfrmWPDBText& open(const QString& file = {}) {
    frm = std::make_unique<TfrmWPDBText>();
    frm->Vorbereiten(rows.get(), file, QString());
    return *frm;
  }
  QString text() const { return wp::toPlainText(frm->Dokument()); }
  void type(const QString& s) {
    QTextCursor c(frm->Dokument().body());
    c.movePosition(QTextCursor::End);
    c.insertText(s);
  }
  QString briefDatei() {
    const QString f = dir.file("brief.2024.klwdoc");
    QFile out(f);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(brief().toUtf8());
    return f;
  }

  static QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }

  std::unique_ptr<db::Dataset> rows;
  std::unique_ptr<TfrmWPDBText> frm;
  qint64 anna = 0, ben = 0, carl = 0;
};

TEST_F(WPDBText, MergeRulesOfTheWordProcessor) {
  ASSERT_TRUE(SchuelerLoad(int(anna)));
  db::Query q(&dmData->DBConnection, "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (:S, 2020, 1, 'DE', '2')");
  q.setParam("S", anna);
  ASSERT_TRUE(q.execute());
  DruckDNotenAlsText = true;  // the print switch does not reach the word processor
  TWPTMergeKontext k;
  k.SID = int(anna);
  k.SJ = 2020;
  k.HJ = 1;
  k.Heute = QDate(2026, 12, 12);
  k.Textverarbeitung = true;
  const QList<std::pair<QString, QString>> cases = {
      {"Monat", "Dezember"},         {"Tag", "Samstag"},          {"Datum@Auswahl", "12.12.2026"},
      {"Klasse@Auswahl", ""},        {"Name@personal", "alt"},    {"Name@schulpersonal", "alt"},
      {"Vorname@schueler", "Anna"},  {"Unbekannt", ""},           {"Notendurchschnitt@zeugnis", "2,0"},
  };
  for (const auto& [name, wert] : cases) EXPECT_EQ(WPTPreviewFeldwert(name, "alt", k), wert) << name.toStdString();
  // The report-card preview keeps its own rules.
  k.Textverarbeitung = false;
  EXPECT_EQ(WPTPreviewFeldwert("Monat@x", "alt", k), "12");
}

TEST_F(WPDBText, CaptionsSteppingAndStoredDocuments) {
  TfrmWPDBText& w = open(briefDatei());
  // A file named to the window is merged when the first pupil is shown, and loses its name.
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung [neuer Text]");
  EXPECT_TRUE(text().startsWith("Liebe Eltern von Anna"));
  EXPECT_EQ(w.lbName->text(), "Anna Adler");
  EXPECT_FALSE(w.Dokument().isModified());
  // At the end the table does not move; the pupil is merged anew.
  w.SchuelerWechseln(true);
  w.SchuelerWechseln(true);
  w.SchuelerWechseln(true);
  EXPECT_EQ(rows->recNo(), 3);
  EXPECT_TRUE(text().contains("Familie Czech"));
  w.SchuelerWechseln(false);
  EXPECT_TRUE(text().contains("Ben"));
}

// Cut and paste work on the selection; in form mode text goes only into fill-in fields. The context
// menu offers "Alles Markieren" outside form mode and the table properties inside a table.
TEST_F(WPDBText, ClipboardAndContextMenu) {
  TfrmWPDBText& w = open(briefDatei());
  wp::Document& doc = w.Dokument();
  const auto menue = [&](const char* name) { w.findChild<QAction*>(name)->trigger(); };
  ASSERT_TRUE(text().startsWith("Liebe Eltern von Anna"));
  QTextCursor c(doc.body());
  c.setPosition(6);
  c.setPosition(12, QTextCursor::KeepAnchor);  // "Eltern"
  w.Editor()->setTextCursor(c);
  menue("mnuAusschneiden");
  EXPECT_TRUE(text().startsWith("Liebe  von Anna"));
  EXPECT_TRUE(doc.isModified());
  c = w.Editor()->textCursor();
  c.movePosition(QTextCursor::End);
  w.Editor()->setTextCursor(c);
  menue("mnuEinfuegen");
  EXPECT_TRUE(text().endsWith("Familie AdlerEltern"));
  // Form mode: refused outside a fill-in field, taken inside one.
  w.SetView(vmFormular);
  const QString vorher = text();
  c.setPosition(2);
  w.Editor()->setTextCursor(c);
  menue("mnuEinfuegen");
  EXPECT_EQ(text(), vorher);
  wp::Field f;
  int feld = -1;
  for (int pos = 0; pos < doc.body()->characterCount() && feld < 0; ++pos)
    if (doc.fieldAt(wp::Part::Body, pos, &f) && f.kind == wp::FieldKind::Edit && doc.insideEditField([&] {
          QTextCursor k(doc.body());
          k.setPosition(pos);
          return k;
        }()))
      feld = pos;
  ASSERT_GE(feld, 0);
  c.setPosition(feld);
  w.Editor()->setTextCursor(c);
  menue("mnuEinfuegen");
  EXPECT_TRUE(text().contains("Bemerkung: Eltern"));

  auto* kontext = w.findChild<QMenu*>("pmKontext");
  ASSERT_NE(kontext, nullptr);
  auto* alles = w.findChild<QAction*>("pmAllesMarkieren");
  auto* tabelle = w.findChild<QAction*>("pmTabelleneigenschaften");
  emit kontext->aboutToShow();
  EXPECT_FALSE(alles->isVisible());
  EXPECT_FALSE(tabelle->isVisible());
  w.SetView(vmNormal);
  c = w.Editor()->textCursor();
  doc.insertTable(c, 2, {0.0, 0.0});
  w.Editor()->setTextCursor(c);
  ASSERT_NE(w.Editor()->textCursor().currentTable(), nullptr);
  emit kontext->aboutToShow();
  EXPECT_TRUE(alles->isVisible());
  EXPECT_TRUE(tabelle->isVisible());
}

// A right-click on a picture in the text opens the picture menu, which fixes it on the page.
TEST_F(WPDBText, RightClickOnAPictureInTheTextMovesItOntoThePage) {
  TfrmWPDBText& w = open(briefDatei());
  wp::Document& doc = w.Dokument();
  QImage bild(40, 20, QImage::Format_RGB32);
  bild.fill(Qt::red);
  QByteArray png;
  QBuffer puffer(&png);
  puffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(bild.save(&puffer, "PNG"));
  const auto objekte = [&] { return doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter); };
  const int felder = objekte();
  QTextCursor c(doc.body());
  doc.insertImage(c, png, QSizeF(20, 10));
  doc.reformat();
  w.resize(900, 700);
  w.show();
  // 3 mm into the picture at the start of the first page's body.
  QWidget* vp = w.Editor()->viewport();
  const QRectF body = doc.partRect(wp::Part::Body, 0);
  const QPoint auf = w.Editor()->pageRect(0).topLeft() +
                     (QPointF(body.left(), body.top()) / wp::mmToLayout(1.0) + QPointF(3, 3)).toPoint() * w.Editor()->pixelsPerMm();
  ASSERT_EQ(w.Editor()->pageImageAt(auf), -1);
  QContextMenuEvent rechts(QContextMenuEvent::Mouse, auf, vp->mapToGlobal(auf));
  QApplication::sendEvent(vp, &rechts);
  auto* menue = w.findChild<QMenu*>("pmBild");
  ASSERT_NE(menue, nullptr);
  ASSERT_NE(menue->findChild<QAction*>("pmBildAbsatz"), nullptr);
  EXPECT_FALSE(menue->findChild<QAction*>("pmBildUnterText"));  // only for pictures on the page
  menue->findChild<QAction*>("pmBildSeite")->trigger();
  ASSERT_EQ(doc.pageImages().size(), 1);
  EXPECT_EQ(doc.pageImages()[0].data, png);
  EXPECT_EQ(doc.pageImages()[0].page, 0);
  EXPECT_NEAR(doc.pageImages()[0].rectMm.width(), 20, 0.01);
  EXPECT_NEAR(doc.pageImages()[0].rectMm.height(), 10, 0.01);
  EXPECT_EQ(objekte(), felder);  // the picture left the text, the fields stay
  EXPECT_TRUE(text().startsWith("Liebe Eltern von Anna"));
  EXPECT_TRUE(doc.isModified());
  menue->close();
  w.hide();
}

// No spell check is offered (the program has none); "Briefkopf bearbeiten..." asks the administrator
// password and opens the head editor on the head of the current form's kind.
TEST_F(WPDBText, ExtrasMenu) {
  TfrmWPDBText& w = open();
  for (QAction* a : w.findChildren<QAction*>()) EXPECT_FALSE(a->text().contains("Rechtschreib")) << a->text().toStdString();
  // Worked by keys: every menu and entry has its underlined letter, none twice in one menu.
  auto* leiste = w.findChild<QMenuBar*>();
  ASSERT_NE(leiste, nullptr);
  const QStringList fehlt = test::menuMnemonicProblems(leiste->actions(), "Menüleiste");
  EXPECT_TRUE(fehlt.isEmpty()) << fehlt.join("\n").toStdString();
  klProg->PWAdmin = sys::hashPassword("adm");
  prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
  w.findChild<QAction*>("mnuBriefkopfBearbeiten")->trigger();
  EXPECT_FALSE(prompter.anyContains("Formulare anpassen"));  // the head editor stays shut
  QString titel;
  prompter.modal(test::typePassword("adm")).modal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmWPTextBriefkopf");
    if (auto* l = child<QLabel>(d, "lbTitel")) titel = l->text();
    return int(QDialog::Rejected);
  });
  w.findChild<QAction*>("mnuBriefkopfBearbeiten")->trigger();
  EXPECT_TRUE(prompter.anyContains("Formulare anpassen"));
  EXPECT_EQ(titel, "Eigenen Briefkopf bearbeiten");
  klProg->PWAdmin.clear();
}

TEST_F(WPDBText, FormModeLocksAllButTheFillInFields) {
  TfrmWPDBText& w = open(briefDatei());
  EXPECT_EQ(w.Status[1]->text(), "TX");
  w.SetView(vmFormular);
  EXPECT_TRUE(w.Editor()->formMode());
  EXPECT_EQ(w.Status[1]->text(), "FM");
  EXPECT_TRUE(w.lbFormular->isVisibleTo(&w));
  EXPECT_FALSE(w.mnuEinfuegen->isEnabled());
  EXPECT_FALSE(w.mnuAllesMarkieren->isEnabled());
  EXPECT_FALSE(w.Lineal->isVisibleTo(&w));  // no rulers in form mode
  EXPECT_FALSE(w.Werkzeugleiste->isVisibleTo(&w));  // nor formatting buttons
  // The merge keeps form mode on.
  w.MergeCurrentPupil();
  EXPECT_TRUE(w.Editor()->formMode());
  w.SetView(vmNormal);
  EXPECT_FALSE(w.Editor()->formMode());
  EXPECT_TRUE(w.Lineal->isVisibleTo(&w));
  EXPECT_TRUE(w.LinealSenkrecht->isVisibleTo(&w));
  w.mnuLineale->trigger();  // unchecks
  EXPECT_FALSE(w.Lineal->isVisibleTo(&w));
  EXPECT_FALSE(w.LinealSenkrecht->isVisibleTo(&w));
  EXPECT_TRUE(w.mnuEinfuegen->isEnabled());
  EXPECT_FALSE(w.lbFormular->isVisibleTo(&w));
  EXPECT_TRUE(w.Werkzeugleiste->isVisibleTo(&w));
  w.mnuWerkzeugleiste->trigger();  // unchecks
  EXPECT_FALSE(w.Werkzeugleiste->isVisibleTo(&w));
}

// The view menu switches between the body text alone and whole pages, one of them always checked;
// a new text from a template is shown as pages.
TEST_F(WPDBText, NormalAndPageLayoutView) {
  const int vorlage = test::insertForm("Elternbrief", "Elternbriefe", "STV", brief().toUtf8());
  TfrmWPDBText& w = open(briefDatei());
  using Mode = wp::PageView::ViewMode;
  const auto zeigt = [&](Mode mode) {
    EXPECT_EQ(w.Editor()->viewMode(), mode);
    EXPECT_EQ(w.mnuNormal->isChecked(), mode == Mode::Normal);
    EXPECT_EQ(w.mnuLayout->isChecked(), mode == Mode::Layout);
    EXPECT_TRUE(w.Lineal->isVisibleTo(&w));
    EXPECT_EQ(w.LinealSenkrecht->isVisibleTo(&w), mode == Mode::Layout);  // no pages to measure
  };
  zeigt(Mode::Layout);
  w.mnuNormal->trigger();
  zeigt(Mode::Normal);
  w.mnuNormal->trigger();  // the checked item stays checked
  zeigt(Mode::Normal);
  w.mnuLayout->trigger();
  zeigt(Mode::Layout);
  // Form mode works in either view.
  w.mnuNormal->trigger();
  w.SetView(vmFormular);
  EXPECT_EQ(w.Editor()->viewMode(), Mode::Normal);
  EXPECT_TRUE(w.Editor()->formMode());
  w.SetView(vmNormal);
  zeigt(Mode::Normal);

  w.LoadFormular(vorlage);
  w.SchnellNeu();
  EXPECT_TRUE(text().startsWith("Liebe Eltern von Anna"));
  zeigt(Mode::Layout);
}

TEST_F(WPDBText, TheHelpTextOfAnEmptyPageShowsInBothViews) {
  TfrmWPDBText& w = open(briefDatei());
  w.Dokument().clear();
  w.Dokument().setModified(false);
  w.resize(1000, 800);
  w.show();
  const auto roteFlaeche = [&] {
    const QImage bild = w.Editor()->viewport()->grab().toImage();
    int n = 0;
    for (int y = 0; y < bild.height(); ++y)
      for (int x = 0; x < bild.width(); ++x) {
        const QColor c = bild.pixelColor(x, y);
        if (c.red() > 200 && c.green() < 120 && c.blue() < 120) ++n;
      }
    return n;
  };
  const int layout = roteFlaeche();
  EXPECT_GT(layout, 100);
  w.mnuNormal->trigger();
  // Every line shows, also those that stand in the top margin of the page layout.
  EXPECT_GT(roteFlaeche(), layout * 9 / 10);
  w.hide();
}

TEST_F(WPDBText, FormattingButtonsWorkOnTheSelectionAndTheParagraph) {
  TfrmWPDBText& w = open(briefDatei());
  QTextCursor c(w.Dokument().body());
  c.movePosition(QTextCursor::End);
  c.insertBlock();
  c.insertText(QStringLiteral("Elternabend"));
  c.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
  w.Editor()->setTextCursor(c);
  w.Werkzeugleiste->findChild<QAction*>("acFett")->trigger();
  w.Werkzeugleiste->findChild<QAction*>("acZentriert")->trigger();
  QTextCursor pruefen(w.Dokument().body());
  pruefen.movePosition(QTextCursor::End);
  pruefen.movePosition(QTextCursor::Left);
  EXPECT_EQ(pruefen.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(pruefen.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  w.Werkzeugleiste->findChild<QAction*>("acFett")->trigger();  // and back
  pruefen.movePosition(QTextCursor::End);
  pruefen.movePosition(QTextCursor::Left);
  EXPECT_EQ(pruefen.charFormat().fontWeight(), QFont::Normal);
}

TEST_F(WPDBText, SaveAsByExtension) {
  TfrmWPDBText& w = open(briefDatei());
  // An empty document is not written.
  {
    TfrmWPDBText leer;
    prompter.button(ui::mrOk);
    leer.TextSpeichernUnter();
    EXPECT_TRUE(messages().contains(QString::fromUtf8("Das Dokument enthält keinen Inhalt")));
  }
  type(" Gruß");
  prompter.file(dir.file("brief.html")).button(ui::mrCustom1);  // the fields leave as text
  w.TextSpeichernUnter();
  EXPECT_TRUE(readFile(dir.file("brief.html")).contains("<html"));
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung  [brief.html]");
  EXPECT_FALSE(w.Dokument().isModified());

  type(" Ende");
  prompter.file(dir.file("brief.txt")).button(ui::mrCustom1);
  w.TextSpeichernUnter();
  EXPECT_TRUE(QString::fromUtf8(readFile(dir.file("brief.txt"))).contains("Familie Adler Gruß Ende"));
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung  [brief.txt]");

  // A PDF neither becomes the file name nor marks the text saved.
  type("!");
  test::FakeOpener opener;
  prompter.file(dir.file("brief.pdf"));
  w.TextSpeichernUnter();
  EXPECT_TRUE(test::pdfText(dir.file("brief.pdf")).contains("Liebe Eltern von Anna"));
  EXPECT_EQ(w.Dokument().fileName(), dir.file("brief.txt"));
  EXPECT_TRUE(w.Dokument().isModified());
  prompter.file(dir.file("kopie.pdf"));
  w.AlsPDFSpeichern();
  EXPECT_TRUE(QFile::exists(dir.file("kopie.pdf")));
  EXPECT_TRUE(w.Dokument().isModified());

  // Save writes into the file the text has, also after a pupil change (the letter keeps its file).
  prompter.button(ui::mrCustom1);
  w.TextSpeichern();
  EXPECT_TRUE(QString::fromUtf8(readFile(dir.file("brief.txt"))).contains("Ende!"));
  w.SchuelerWechseln(true);
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung  [brief.txt]");
  type("x");
  prompter.button(ui::mrCustom1);
  w.TextSpeichern();
  EXPECT_TRUE(QString::fromUtf8(readFile(dir.file("brief.txt"))).contains("Familie Berg"));
}

TEST_F(WPDBText, SavingInAFormatThatLosesPartsAsksFirstAndCancelWritesNothing) {
  TfrmWPDBText& w = open(briefDatei());
  test::addPictureAndField(w.Dokument());
  const QString caption = w.windowTitle();
  // Cancelled: no file, the caption names no file, the text stays unsaved; "Speichern" asks too.
  prompter.file(dir.file("brief.rtf")).button(ui::mrCustom2);
  w.TextSpeichernUnter();
  EXPECT_FALSE(QFile::exists(dir.file("brief.rtf")));
  EXPECT_EQ(w.windowTitle(), caption);
  EXPECT_TRUE(w.Dokument().isModified());
  test::expectFormatQuestion(prompter, dir, [&] { w.TextSpeichernUnter(); }, "brief.klwdoc");
  prompter.file(dir.file("brief.rtf")).button(ui::mrCustom1);
  w.TextSpeichernUnter();
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung  [brief.rtf]");
  EXPECT_TRUE(readFile(dir.file("brief.rtf")).contains("\\pngblip"));
  const QByteArray saved = readFile(dir.file("brief.rtf"));
  type("x");
  prompter.enter();
  w.TextSpeichern();
  EXPECT_EQ(prompter.last().kind, "task");
  EXPECT_EQ(readFile(dir.file("brief.rtf")), saved);
  EXPECT_TRUE(w.Dokument().isModified());
}

TEST_F(WPDBText, TheUnsavedChangesQuestion) {
  TfrmWPDBText& w = open(briefDatei());
  EXPECT_TRUE(w.AskSaveChanges());  // nothing changed: no question
  EXPECT_EQ(prompter.count("message"), 0);
  type(" neu");
  prompter.button(ui::mrCancel);
  EXPECT_FALSE(w.AskSaveChanges());
  EXPECT_EQ(prompter.last().title, "Achtung");
  EXPECT_EQ(prompter.last().content, QString::fromUtf8("Möchten Sie die Änderungen im aktuellen Text speichern?"));
  // "Ja" with a cancelled save-as keeps the text and the step stops.
  prompter.button(ui::mrYes).file(QString());
  EXPECT_FALSE(w.AskSaveChanges());
  EXPECT_TRUE(text().endsWith(" neu"));
  // "Ja" and a file: written, the step goes on.
  prompter.button(ui::mrYes).file(dir.file("neu.klwdoc"));
  EXPECT_TRUE(w.AskSaveChanges());
  EXPECT_TRUE(QFile::exists(dir.file("neu.klwdoc")));
  // "Nein": the step goes on without writing.
  type(" mehr");
  prompter.button(ui::mrNo);
  EXPECT_TRUE(w.AskSaveChanges());
  // Stepping to another pupil asks first; "Abbrechen" stays.
  prompter.button(ui::mrCancel);
  w.SchuelerWechseln(true);
  EXPECT_EQ(rows->recNo(), 1);
  EXPECT_TRUE(text().endsWith(" mehr"));
  // Closing with "Abbrechen" keeps the window open.
  prompter.button(ui::mrCancel);
  w.reject();
  EXPECT_EQ(w.result(), 0);
  EXPECT_TRUE(text().endsWith(" mehr"));
}

// The quick new document and printing the collection replace the text on screen: with unsaved typing
// they ask first, and Enter keeps the text.
TEST_F(WPDBText, QuickNewAndPrintingTheCollectionAskBeforeTheTextGoes) {
  const int vorlage = test::insertForm("Elternbrief", "Elternbriefe", "STV", brief().toUtf8());
  TfrmWPDBText& w = open(briefDatei());
  w.LoadFormular(vorlage);
  w.SchnellNeu();  // nothing typed: no question
  EXPECT_EQ(prompter.count("message"), 0);
  prompter.modal([](QDialog&) { return int(QDialog::Accepted); });
  type(" Gruß");
  w.InDokumentensammlungSpeichern();
  ASSERT_GT(w.DocID(), 0);

  type(" Entwurf");
  prompter.enter();
  w.SchnellNeu();
  EXPECT_EQ(prompter.last().content, QString::fromUtf8("Möchten Sie die Änderungen im aktuellen Text speichern?"));
  EXPECT_EQ(prompter.last().defaultButton, ui::mrCancel);
  EXPECT_TRUE(text().endsWith(" Entwurf"));
  EXPECT_TRUE(w.Dokument().isModified());

  TfrmWPDBText::DruckerVorbereiten = [this](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.file("akte.pdf"));
  };
  prompter.enter();
  w.PrintDocumentCollection(int(anna), true);
  EXPECT_EQ(prompter.last().defaultButton, ui::mrCancel);
  EXPECT_TRUE(text().endsWith(" Entwurf"));
  EXPECT_FALSE(QFile::exists(dir.file("akte.pdf")));
  // "Nein" lets the step go on.
  prompter.button(ui::mrNo);
  w.PrintDocumentCollection(int(anna), true);
  TfrmWPDBText::DruckerVorbereiten = nullptr;
  EXPECT_TRUE(test::pdfText(dir.file("akte.pdf")).contains(QString::fromUtf8("Familie Adler Gruß")));
  type(" neu");
  prompter.button(ui::mrNo);
  w.SchnellNeu();
  EXPECT_TRUE(text().startsWith("Liebe Eltern von Anna"));
  EXPECT_FALSE(text().contains(" neu"));
}

TEST_F(WPDBText, DocumentCollection) {
  TfrmWPDBText& w = open(briefDatei());
  EXPECT_FALSE(w.tcDokumente->isVisibleTo(&w));
  type(" Gruß");
  // Stored as new: the description comes from the template file's name before the first dot.
  QString bezeichnung;
  prompter.modal([&](QDialog& d) {
    for (QLineEdit* e : d.findChildren<QLineEdit*>())
      if (e->objectName() == "edBezeichnung") bezeichnung = e->text();
    return int(QDialog::Accepted);
  });
  w.InDokumentensammlungSpeichern();
  EXPECT_EQ(bezeichnung, "brief");
  const int id = w.DocID();
  ASSERT_GT(id, 0);
  EXPECT_FALSE(w.Dokument().isModified());
  EXPECT_EQ(w.windowTitle(), kProg + QString(" - Textverarbeitung  [Dokumentensammlung: %1]").arg(id));
  ASSERT_EQ(w.tcDokumente->count(), 2);
  EXPECT_EQ(w.tcDokumente->tabText(0), "Dokumentensammlung");
  EXPECT_EQ(w.tcDokumente->tabText(1), QString::number(id));

  // Stepping away from a stored document leaves an empty editor and a new caption.
  w.SchuelerWechseln(true);
  EXPECT_TRUE(w.Dokument().isEmpty());
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung [neuer Text]");
  EXPECT_EQ(w.tcDokumente->count(), 0);  // Ben has no documents
  w.SchuelerWechseln(false);
  ASSERT_EQ(w.tcDokumente->count(), 2);
  w.tcDokumente->setCurrentIndex(1);
  EXPECT_EQ(w.DocID(), id);
  EXPECT_TRUE(text().endsWith("Familie Adler Gruß"));
  // The first tab leaves the editor as it is.
  w.tcDokumente->setCurrentIndex(0);
  EXPECT_TRUE(text().endsWith("Familie Adler Gruß"));

  // Storing a stored document asks whether to replace it; "Abbrechen" stores nothing.
  prompter.button(ui::mrCustom1 + 2);
  w.InDokumentensammlungSpeichern();
  EXPECT_EQ(prompter.last().instruction, "Dokument in Dokumentensammlung speichern");
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Dokumente").toInt(), 1);

  // Printing the collection of a pupil without documents says so.
  w.SchuelerWechseln(true);
  prompter.button(ui::mrOk);
  w.PrintDocumentCollection(int(ben), true);
  EXPECT_TRUE(messages().contains("Es sind keine Dokumente in der Akte enthalten"));
}

TEST_F(WPDBText, SerialPdfAndPrintOverThreePupils) {
  TfrmWPDBText& w = open(briefDatei());
  type(" PS");
  test::FakeOpener opener;
  w.PDFSeriendruck(dir.file("alle.pdf"));
  EXPECT_EQ(opener.opened(), QStringList{dir.file("alle.pdf")});
  const QStringList pages = test::pdfText(dir.file("alle.pdf")).split('\f');
  ASSERT_GE(pages.size(), 3);
  const QStringList names = {"Anna", "Ben", "Carl"}, family = {"Adler", "Berg", "Czech"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pages[i].contains("Liebe Eltern von " + names[i])) << pages[i].toStdString();
    // Text typed outside the fields goes to every pupil.
    EXPECT_TRUE(pages[i].contains("Familie " + family[i] + " PS")) << pages[i].toStdString();
  }
  EXPECT_EQ(rows->recNo(), 1);
  EXPECT_TRUE(text().startsWith("Liebe Eltern von Anna"));

  TfrmWPDBText::DruckerVorbereiten = [this](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.file("druck.pdf"));
  };
  w.PrintSerial(true);
  TfrmWPDBText::DruckerVorbereiten = nullptr;
  EXPECT_EQ(w.SeitenGedruckt(), 3);
  EXPECT_TRUE(test::pdfText(dir.file("druck.pdf")).contains("Liebe Eltern von Carl"));
  EXPECT_EQ(rows->recNo(), 1);
}

TEST_F(WPDBText, PrintOptions) {
  TfrmWPDBTextPrint dlg(3, true, " - A. Adler -");
  EXPECT_EQ(dlg.rbSeriendruck->text(), QString::fromUtf8(" Seriendruck für alle 3 Schüler"));
  EXPECT_FALSE(dlg.cbEinAuftrag->isVisibleTo(&dlg));
  dlg.rbDokumentensammlung->setChecked(true);
  EXPECT_TRUE(dlg.cbEinAuftrag->isVisibleTo(&dlg));
  EXPECT_FALSE(dlg.btPDF->isEnabled());
  dlg.rbSeriendruck->setChecked(true);
  EXPECT_TRUE(dlg.btPDF->isEnabled());
  TfrmWPDBTextPrint ohne(3, false, QString());
  EXPECT_FALSE(ohne.rbSeriendruck->isEnabled());
  EXPECT_FALSE(ohne.rbDokumentensammlung->isEnabled());
}

TEST_F(WPDBText, TypingAids) {
  TfrmWPDBText& w = open();
  const auto tippe = [&](const QString& keys) {
    for (QChar ch : keys) {
      QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(w.Editor(), &e);
    }
  };
  tippe("\"Hallo\" sagte");
  // After a tab the quote opens.
  QTextCursor c = w.Editor()->textCursor();
  c.insertText("\t");
  w.Editor()->setTextCursor(c);
  tippe("\"er\"");
  EXPECT_EQ(text(), QString::fromUtf8("„Hallo“ sagte\t„er“"));
  EXPECT_TRUE(w.Dokument().isModified());

  const QList<std::pair<QString, QString>> kuerzel = {
      {"v#", "Anna "}, {"vn#", "Anna Adler "}, {"xyz#", "xyz#"}, {" #", " #"}, {"V#", "V#"}, {"DE#", "Deutsch"}};
  for (const auto& [keys, erwartet] : kuerzel) {
    w.Dokument().clear();
    tippe(keys);
    EXPECT_EQ(text(), erwartet) << keys.toStdString();
  }
  // Ctrl+I switches italic and inserts nothing.
  w.Dokument().clear();
  QKeyEvent ctrlI(QEvent::KeyPress, Qt::Key_I, Qt::ControlModifier, QString(QChar(9)));
  QCoreApplication::sendEvent(w.Editor(), &ctrlI);
  EXPECT_TRUE(w.Editor()->textCursor().charFormat().fontItalic());
  tippe("k");
  EXPECT_EQ(text(), "k");
}

// The typing aids in a header, a table cell and the body alike: German quotes open after a blank, a
// bracket, a dash and a slash and close with “, and a "#" that expands nothing is typed as it stands.
TEST_F(WPDBText, QuotesAndHashWorkInHeaderCellAndBody) {
  TfrmWPDBText& w = open();
  wp::Document& doc = w.Dokument();
  const auto tippe = [&](const QString& keys) {
    for (QChar ch : keys) {
      QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
      QCoreApplication::sendEvent(w.Editor(), &e);
    }
  };
  const QString keys = "\"Gut\" Raum #12 und Nr#5 DE# v#vn#(\"Treff\" ist) -\"a\" /\"b\" [\"c\"]\u2013\"d\"";
  const QString typed = QString::fromUtf8("„Gut“ Raum #12 und Nr#5 Deutsch Anna Anna Adler („Treff“ ist) -„a“ /„b“ [„c“]–„d“");
  doc.clear();
  w.Editor()->setTextCursor(QTextCursor(doc.body()));
  tippe(keys);
  EXPECT_EQ(doc.body()->toPlainText(), typed);
  ASSERT_TRUE(w.Editor()->editPart(wp::Part::Header));
  tippe(keys);
  EXPECT_EQ(doc.text(wp::Part::Header)->toPlainText(), typed);
  w.Editor()->editPart(wp::Part::Body);
  QTextCursor c(doc.body());
  c.movePosition(QTextCursor::End);
  c.insertBlock();
  QTextTable* table = doc.insertTable(c, 1, {40, 40});
  w.Editor()->setTextCursor(table->cellAt(0, 1).firstCursorPosition());
  tippe(keys);
  QTextCursor cell = table->cellAt(0, 1).firstCursorPosition();
  cell.setPosition(table->cellAt(0, 1).lastCursorPosition().position(), QTextCursor::KeepAnchor);
  EXPECT_EQ(cell.selectedText(), typed);
  EXPECT_FALSE(doc.body()->toPlainText().contains(QChar(0x201D)));
  // The blank after an expanded name is not typed twice.
  doc.clear();
  w.Editor()->setTextCursor(QTextCursor(doc.body()));
  tippe("v# nahm teil.");
  EXPECT_EQ(doc.body()->toPlainText(), "Anna nahm teil.");
}

// "Briefkopf..." with no head stored says so and leaves the user's own first-page header as it is.
TEST_F(WPDBText, TheHeadCommandWithoutAStoredHeadChangesNothing) {
  TfrmWPDBText& w = open();
  wp::Document& doc = w.Dokument();
  QTextCursor(doc.text(wp::Part::FirstHeader)).insertText("Mein eigener Kopf");
  wp::PageSetup page = doc.pageSetup();
  page.differentFirstPage = true;
  doc.setPageSetup(page);
  doc.setModified(false);
  prompter.button(ui::mrOk);
  for (QAction* a : w.findChildren<QAction*>())
    if (a->objectName() == "mnuBriefkopf") a->trigger();
  EXPECT_EQ(prompter.last().content, "Es ist noch kein eigener Briefkopf gespeichert.");
  EXPECT_EQ(doc.text(wp::Part::FirstHeader)->toPlainText(), "Mein eigener Kopf");
  EXPECT_TRUE(doc.pageSetup().differentFirstPage);
  EXPECT_FALSE(doc.isModified());
}

// F11: the floating report-card module picker types into the word processor's document.
TEST_F(WPDBText, TheModulePickerInsertsAtTheCaret) {
  klTextbausteine->AddTBString("WP1", "<Er/Sie> ist hilfsbereit.", "", 0);
  wp::Document fett;
  QTextCharFormat fettFormat;
  fettFormat.setFontWeight(QFont::Bold);
  QTextCursor(fett.body()).insertText("Fett", fettFormat);
  klTextbausteine->AddTBString("WP2", QString::fromUtf8(wp::saveNative(fett)), "", 0);
  klTextbausteine->ABereich.clear();
  TfrmWPDBText& w = open();
  for (QAction* a : w.findChildren<QAction*>())
    if (a->objectName() == "mnuTBTabelle") {
      EXPECT_TRUE(a->isEnabled());
      EXPECT_EQ(a->shortcut(), QKeySequence(Qt::Key_F11));
      a->trigger();
    }
  TfrmTBSelectZeugnis* picker = w.TBSelect();
  ASSERT_NE(picker, nullptr);
  EXPECT_FALSE(picker->pgc->isTabVisible(TfrmTBSelectZeugnis::tbsNoten));
  const auto waehle = [&](const QString& code) {
    for (int r = 0; r < picker->sgTB->rowCount(); ++r)
      if (picker->sgTB->item(r, 1)->text() == code) picker->sgTB->setCurrentCell(r, 1);
    picker->btOK->click();
  };
  waehle("WP1");
  EXPECT_EQ(text(), "Er/Sie ist hilfsbereit.");  // a pupil of no gender gets both forms
  EXPECT_TRUE(w.Dokument().isModified());
  // A module stored in the document format keeps its formatting.
  w.btTextbausteine->click();
  waehle("WP2");
  EXPECT_EQ(text(), "Er/Sie ist hilfsbereit.Fett");
  QTextCursor c(w.Dokument().body());
  c.movePosition(QTextCursor::End);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
}

// The insert menu's field windows work on the word processor's editor.
TEST_F(WPDBText, FieldWindowsInsertIntoTheDocument) {
  TfrmWPDBText& w = open();
  const auto menue = [&](const char* name) {
    for (QAction* a : w.findChildren<QAction*>())
      if (a->objectName() == QLatin1String(name)) a->trigger();
  };
  menue("mnuDatenfeld");
  auto* daten = w.findChild<TfrmWPDatenfeld*>();
  ASSERT_NE(daten, nullptr);
  EXPECT_EQ(prompter.last().kind, "modeless");
  daten->cbQuelle->setCurrentText("schueler");
  daten->cbFeld->setEditText("Vorname");
  daten->btEinfuegen->click();
  EXPECT_EQ(w.Dokument().fieldNames(), QStringList{"Vorname@schueler"});
  EXPECT_EQ(text(), "Anna");  // the current pupil's value at once
  menue("mnuFormularfeld");
  EXPECT_TRUE(w.Dokument().bracketsShown());
  auto* formular = w.findChild<TfrmWPFormularfeld*>();
  ASSERT_NE(formular, nullptr);
  formular->cbFeld->setEditText("Text_DE");
  formular->btEinfuegen->click();
  EXPECT_TRUE(w.Dokument().fieldNames().contains("Text_DE"));
  menue("mnuAnkreuzfeld");
  auto* ankreuz = w.findChild<TfrmWPAnkreuzfeld*>();
  ASSERT_NE(ankreuz, nullptr);
  ankreuz->btEinfuegen->click();
  EXPECT_EQ(w.Dokument().textObjects().size(), 1);
  // Ctrl+A in the floating field window selects its own box, not the letter behind it.
  w.show();
  daten->show();
  QApplication::setActiveWindow(daten);
  ASSERT_EQ(QApplication::activeWindow(), daten);
  QLineEdit* feld = daten->cbFeld->lineEdit();
  feld->setText("Vorname");
  // The key as the window system brings it: first to the shortcuts, then to the focused control
  // (the button "Einfügen" after a click, or the box).
  const auto strgA = [](QWidget* fokus) {
    if (qt_sendShortcutOverrideEvent(fokus, 0, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)))) return;
    QKeyEvent taste(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QString(QChar(1)));
    QApplication::sendEvent(fokus, &taste);
  };
  for (QWidget* fokus : {static_cast<QWidget*>(daten->btEinfuegen), static_cast<QWidget*>(feld)}) {
    feld->deselect();
    fokus->setFocus();
    strgA(fokus);
    EXPECT_EQ(feld->selectedText(), "Vorname") << fokus->objectName().toStdString();
    EXPECT_FALSE(w.Editor()->textCursor().hasSelection()) << fokus->objectName().toStdString();
  }
  // F12 hides the field windows first.
  daten->show();
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });  // the code prompt, cancelled
  w.TextbausteinEinfuegen();
  EXPECT_FALSE(daten->isVisible());
}

// Each formatting and insert entry of the menus opens its dialog on the selection and changes the
// document as the dialog says; a cancelled dialog changes nothing.
TEST_F(WPDBText, FormatAndInsertMenusRunTheirDialogs) {
  TfrmWPDBText& w = open();
  wp::Document& doc = w.Dokument();
  const auto auswahl = [&] {
    doc.clear();
    QTextCursor c(doc.body());
    QTextCharFormat fett;
    fett.setFontWeight(QFont::Bold);
    c.insertText("Erster Absatz", fett);
    c.insertBlock();
    c.insertText("Zweiter Absatz", fett);
    c.setPosition(2);
    c.setPosition(20, QTextCursor::KeepAnchor);
    w.Editor()->setTextCursor(c);
    doc.setModified(false);
  };
  const auto menue = [&](const QString& name) {
    QAction* a = w.findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    EXPECT_TRUE(a->isEnabled()) << name.toStdString();
    a->trigger();
  };
  const auto waehle = [](QDialog& d, const char* combo, const QString& text) {
    auto* c = child<QComboBox>(d, combo);
    c->setCurrentIndex(c->findText(text));
  };
  const auto ok = [](QDialog& d) {
    d.accept();
    return d.result();
  };
  struct Fall {
    const char* menu;
    const char* dialog;
    std::function<void(QDialog&)> fuellen;
    std::function<bool()> pruefen;
  };
  const auto zweiter = [&] { return doc.body()->lastBlock(); };
  const std::vector<Fall> faelle = {
      {"mnuZeichen", "dlgZeichen",
       [](QDialog& d) { static_cast<QFontDialog&>(d).setCurrentFont(QFont("DejaVu Sans", 20)); },
       [&] {
         QTextCursor at(zweiter());
         at.movePosition(QTextCursor::NextCharacter);
         return at.charFormat().fontPointSize() == 20;
       }},
      {"mnuAbsatz", "dlgAbsatz", [&](QDialog& d) { waehle(d, "cbAusrichtung", "Zentriert"); },
       [&] { return doc.body()->firstBlock().blockFormat().alignment() == Qt::AlignHCenter && zweiter().blockFormat().alignment() == Qt::AlignHCenter; }},
      {"mnuNummerierung", "dlgNummerierung", [&](QDialog& d) { waehle(d, "cbArt", "1. 2. 3."); },
       [&] { return zweiter().textList() && zweiter().textList()->itemText(zweiter()) == "2."; }},
      {"mnuRahmen", "dlgRahmen", [](QDialog& d) { child<QCheckBox>(d, "cbOben")->setChecked(true); },
       [&] { return wp::Border::of(zweiter().blockFormat()).sides == 1; }},
      {"mnuTabulator", "dlgTabulator",
       [](QDialog& d) {
         child<QDoubleSpinBox>(d, "edPosition")->setValue(5);
         child<QPushButton>(d, "btSetzen")->click();
       },
       [&] { return zweiter().blockFormat().tabPositions().size() == 1; }},
      {"mnuStilvorlagen", "dlgStilvorlagen",
       [](QDialog& d) {
         auto* list = child<QListWidget>(d, "lbStile");
         list->setCurrentItem(list->findItems("Überschrift 1", Qt::MatchExactly).value(0));
       },
       [&] { return zweiter().blockFormat().stringProperty(wp::StyleNameProperty) == "Überschrift 1"; }},
      {"mnuSeite", "dlgSeiteEinrichten", [&](QDialog& d) { waehle(d, "cbAusrichtung", "Querformat"); },
       [&] { return doc.pageSetup().paperMm.width() > doc.pageSetup().paperMm.height(); }},
      {"mnuKopfFuss", "dlgKopfFuss", [](QDialog& d) { child<QDoubleSpinBox>(d, "edKopfAbstand")->setValue(1.5); },
       [&] { return doc.pageSetup().headerMm == 15; }},
      {"mnuAbsatzkontrolle", "frmKLWPTAbsatzkontrolle", [](QDialog& d) { child<QCheckBox>(d, "cbAKKeepN")->setChecked(true); },
       [&] { return zweiter().blockFormat().boolProperty(WPTKeepWithNextProperty); }},
      {"mnuSymbol", "dlgSymbol",
       [&](QDialog& d) {
         waehle(d, "cbBereich", "Latein-1, Ergänzung");
         auto* grid = child<QTableWidget>(d, "tbZeichen");
         grid->setCurrentItem(grid->findItems("½", Qt::MatchExactly).value(0));
       },
       [&] { return doc.body()->toPlainText() == "Er½r Absatz"; }},  // in place of the selection
      {"mnuDokumentvariable", "DLGRTFVariableSet",
       [](QDialog& d) {
         child<QLineEdit>(d, "edName")->setText("Hinweis");
         child<QLineEdit>(d, "edWert")->setText("Bitte unterschreiben");
       },
       [&] { return doc.variable("Hinweis") == "Bitte unterschreiben"; }},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.menu);
    // Cancelled: nothing changes.
    auswahl();
    const QByteArray vorher = wp::saveNative(doc);
    prompter.modal([&](QDialog& d) {
      EXPECT_EQ(d.objectName(), f.dialog);
      d.reject();
      return d.result();
    });
    menue(f.menu);
    EXPECT_EQ(wp::saveNative(doc), vorher);
    EXPECT_FALSE(doc.isModified());
    // Confirmed: the change is made and the text counts as modified.
    prompter.modal([&](QDialog& d) {
      f.fuellen(d);
      return ok(d);
    });
    menue(f.menu);
    EXPECT_TRUE(f.pruefen());
    EXPECT_TRUE(doc.isModified());
    doc.setPageSetup(wp::PageSetup());
  }

  // "Formatierung entfernen" takes the attributes of the caret's paragraph and of the selection.
  auswahl();
  menue("mnuFormatEntfernen");
  const auto gewicht = [&](int pos) {
    QTextCursor at(doc.body());
    at.setPosition(pos);
    return at.charFormat().fontWeight();
  };
  EXPECT_EQ(gewicht(1), QFont::Bold);  // before the selection, in another paragraph
  EXPECT_EQ(gewicht(4), QFont::Normal);
  EXPECT_EQ(gewicht(doc.body()->characterCount() - 1), QFont::Normal);
  // "Linie": the paragraph keeps its text and is followed by a ruler and an empty paragraph.
  auswahl();
  QTextCursor c(doc.body()->lastBlock());
  w.Editor()->setTextCursor(c);
  menue("mnuLinie");
  EXPECT_EQ(doc.body()->toPlainText(), "Erster Absatz\nZweiter Absatz\n\n");
  bool linie = false;
  for (QTextBlock blk = doc.body()->firstBlock(); blk.isValid(); blk = blk.next())
    linie = linie || blk.blockFormat().hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth);
  EXPECT_TRUE(linie);
  EXPECT_TRUE(doc.isModified());

  // Pictures: in the text at the caret, or fixed on the page; a file that is no picture says so.
  const QString png = dir.file("bild.png");
  QImage bild(40, 20, QImage::Format_RGB32);
  bild.fill(Qt::blue);
  ASSERT_TRUE(bild.save(png));
  auswahl();
  prompter.file(png);
  menue("mnuBildText");
  EXPECT_EQ(prompter.last().title, "Bild einfügen");
  EXPECT_TRUE(doc.body()->toPlainText().contains(QChar::ObjectReplacementCharacter));
  EXPECT_TRUE(doc.isModified());
  prompter.file(png);
  menue("mnuBildSeite");
  EXPECT_EQ(prompter.last().title, "Grafikdatei auswählen");
  ASSERT_EQ(doc.pageImages().size(), 1);
  EXPECT_FALSE(doc.pageImages()[0].data.isEmpty());
  const QString keinBild = dir.file("kein.png");
  QFile kaputt(keinBild);
  ASSERT_TRUE(kaputt.open(QIODevice::WriteOnly));
  kaputt.write("kein Bild");
  kaputt.close();
  prompter.file(keinBild);
  prompter.button(ui::mrOk);
  menue("mnuBildSeite");
  EXPECT_TRUE(prompter.anyContains("in keinem Bildformat, das das Programm lesen kann"));
  EXPECT_EQ(doc.pageImages().size(), 1);

  // The picture menu of a page picture: under the text, turned, saved, then into the text.
  const auto bildMenue = [&](const char* name) {
    QMenu* m = WPTBildMenue(doc, w.Editor(), 0, &w, [] {});
    QAction* a = m->findChild<QAction*>(name);
    ASSERT_NE(a, nullptr) << name;
    a->trigger();
    delete m;
  };
  // Fixed on the page with the text flowing round it on both sides, and back; the entry of the mode
  // in force is checked.
  const auto gehakt = [&](const char* name) {
    QMenu* m = WPTBildMenue(doc, w.Editor(), 0, &w, [] {});
    const bool an = m->findChild<QAction*>(name)->isChecked();
    delete m;
    return an;
  };
  EXPECT_FALSE(doc.pageImages()[0].wrap);
  EXPECT_TRUE(gehakt("pmBildSeite"));
  EXPECT_FALSE(gehakt("pmBildSeiteBeide"));
  bildMenue("pmBildSeiteBeide");
  EXPECT_TRUE(doc.pageImages()[0].wrap);
  EXPECT_FALSE(gehakt("pmBildSeite"));
  EXPECT_TRUE(gehakt("pmBildSeiteBeide"));
  bildMenue("pmBildSeite");
  EXPECT_FALSE(doc.pageImages()[0].wrap);
  const bool unter = doc.pageImages()[0].behindText;
  bildMenue("pmBildUnterText");
  EXPECT_EQ(doc.pageImages()[0].behindText, !unter);
  const QSizeF vorDrehen = doc.pageImages()[0].rectMm.size();
  bildMenue("pmBildDrehen");
  EXPECT_EQ(doc.pageImages()[0].rectMm.size(), vorDrehen.transposed());
  EXPECT_EQ(QImage::fromData(doc.pageImages()[0].data).size(), QSize(20, 40));
  const QString gespeichert = dir.file("gedreht.png");
  prompter.file(gespeichert);
  bildMenue("pmBildSpeichern");
  EXPECT_EQ(prompter.last().instruction, "PNG Datei (*.png)");
  EXPECT_EQ(readFile(gespeichert), doc.pageImages()[0].data);
  const int bilderImText = doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter);
  bildMenue("pmBildZeichen");
  EXPECT_TRUE(doc.pageImages().isEmpty());
  EXPECT_EQ(doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter), bilderImText + 1);

  // "Bild Textumbruch ändern" switches the picture beside the caret between a character and a floating
  // picture; without one it asks for a click on a picture.
  const auto schwebende = [&] {
    int n = 0;
    for (QTextFrame* f : doc.body()->rootFrame()->childFrames()) n += f->frameFormat().position() == QTextFrameFormat::FloatLeft;
    return n;
  };
  const QTextCursor amBild = w.Editor()->textCursor();
  ASSERT_GE(WPTTextBildAusgewaehlt(doc, w.Editor()), 0);
  QTextCursor anfang(doc.body());
  w.Editor()->setTextCursor(anfang);
  prompter.button(ui::mrOk);
  menue("mnuBildUmbruch");
  EXPECT_TRUE(prompter.anyContains("Bitte zunächst Bild durch Anklicken auswählen"));
  EXPECT_EQ(schwebende(), 0);
  w.Editor()->setTextCursor(amBild);
  menue("mnuBildUmbruch");
  EXPECT_EQ(schwebende(), 1);
  EXPECT_EQ(doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter), bilderImText + 1);
  // The caret stands behind the frame: the picture is found from inside it.
  QTextFrame* rahmen = doc.body()->rootFrame()->childFrames().constLast();
  QTextCursor imRahmen(doc.body());
  imRahmen.setPosition(rahmen->firstPosition());
  w.Editor()->setTextCursor(imRahmen);
  menue("mnuBildUmbruch");
  EXPECT_EQ(schwebende(), 0);
  EXPECT_EQ(doc.body()->toPlainText().count(QChar::ObjectReplacementCharacter), bilderImText + 1);
  const int imText = WPTTextBildAusgewaehlt(doc, w.Editor());
  ASSERT_GE(imText, 0);
  QTextCursor bildZeichen(doc.body());
  bildZeichen.setPosition(imText + 1);
  EXPECT_FALSE(doc.imageData(bildZeichen.charFormat().toImageFormat().name()).isEmpty());

  // In form mode both picture menus only save the picture.
  doc.setPageImages({wp::PageImage{readFile(gespeichert), QRectF(20, 20, 20, 10), 0}});
  w.SetView(vmFormular);
  for (QMenu* m : {WPTBildMenue(doc, w.Editor(), 0, &w, [] {}), WPTTextBildMenue(doc, w.Editor(), imText, &w, [] {})}) {
    for (QAction* a : m->actions()) {
      if (!a->isSeparator()) {
        EXPECT_EQ(a->isEnabled(), a->objectName() == "pmBildSpeichern") << a->objectName().toStdString();
      }
    }
    delete m;
  }
  EXPECT_FALSE(WPTBildUmbruchWechseln(doc, w.Editor(), 0));
  EXPECT_EQ(doc.pageImages().size(), 1);
  w.SetView(vmNormal);
  doc.setPageImages({});

  // Form mode locks the header/footer dialog with the insert menu.
  w.SetView(vmFormular);
  EXPECT_FALSE(w.findChild<QAction*>("mnuKopfFuss")->isEnabled());
  EXPECT_FALSE(w.mnuEinfuegen->isEnabled());
  w.SetView(vmNormal);
  EXPECT_TRUE(w.findChild<QAction*>("mnuKopfFuss")->isEnabled());
}

TEST_F(WPDBText, StoringASelectionAsATextModuleNeedsASelection) {
  TfrmWPDBText& w = open(briefDatei());
  prompter.button(ui::mrOk);
  w.AuswahlAlsBaustein(false);
  EXPECT_EQ(messages().value(0), QString::fromUtf8("Bitte zunächst den gewünschten Text mit der Maus markieren"));
  QStringList titel;
  for (const QMenu* m : w.findChildren<QMenu*>()) titel << m->title();
  EXPECT_TRUE(titel.contains(QString::fromUtf8("Markierten Text als Textbaustein speichern"))) << titel.join("|").toStdString();
}

TEST_F(WPDBText, ChoiceTextAlternatives) {
  EXPECT_EQ(TfrmWPDBText::ChoiceItems("Hallo,Tach,\"Moin Moin\""), (QStringList{"Hallo", "Tach", "Moin Moin"}));
  EXPECT_TRUE(TfrmWPDBText::ChoiceItems("").isEmpty());
}

// The class merge's PDF and print show each pupil in the window; afterwards the window still holds
// the opened file: its caption names it and "Text speichern" writes it without asking for a name.
TEST_F(WPDBText, TheClassMergeKeepsTheOpenedFile) {
  TfrmWPDBText& w = open();
  const QString datei = briefDatei();
  prompter.file(datei);
  w.TextOeffnen();
  const QString titel = kProg + " - Textverarbeitung  [brief.2024.klwdoc]";
  ASSERT_EQ(w.windowTitle(), titel);
  type(" PS");
  w.Dokument().setModified(true);
  test::FakeOpener opener;
  w.PDFSeriendruck(dir.file("alle.pdf"));
  EXPECT_EQ(w.windowTitle(), titel);
  EXPECT_TRUE(w.Dokument().isModified());
  TfrmWPDBText::DruckerVorbereiten = [this](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.file("druck.pdf"));
  };
  w.PrintSerial(true);
  TfrmWPDBText::DruckerVorbereiten = nullptr;
  EXPECT_EQ(w.windowTitle(), titel);
  // Ctrl+S: no save dialog (the scripted prompter has no answer for one), the file gets the text.
  w.findChild<QAction*>("mnuSpeichern")->trigger();
  EXPECT_FALSE(w.Dokument().isModified());
  EXPECT_TRUE(readFile(datei).contains("PS"));
  // The next pupil, the changes dropped ("Nein") or saved ("Ja"): the letter keeps its file.
  for (const int antwort : {ui::mrNo, ui::mrYes}) {
    type(" Nachtrag");
    prompter.button(antwort);
    w.SchuelerWechseln(true);
    EXPECT_EQ(w.windowTitle(), titel) << antwort;
    EXPECT_FALSE(w.Dokument().isModified());
    EXPECT_EQ(readFile(datei).contains("Nachtrag"), antwort == ui::mrYes);
  }
  EXPECT_TRUE(text().contains("Familie Czech"));
}

}  // namespace

TEST_F(WPDBText, F6TogglesSingleCellResizing) {
  TfrmWPDBText& w = open(briefDatei());
  const QString before = text();
  QKeyEvent f6(QEvent::KeyPress, Qt::Key_F6, Qt::NoModifier);
  QApplication::sendEvent(w.Editor(), &f6);
  EXPECT_TRUE(w.Editor()->singleCellResize());
  EXPECT_EQ(text(), before);
}
