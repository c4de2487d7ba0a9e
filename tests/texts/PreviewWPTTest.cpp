// The report-card form preview: the merge rules for one pupil, stepping through the pupils, the
// serial PDF over all of them, and the print options.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QKeySequence>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCursor>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>
#include <functional>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/sys/PasswordHash.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Ruler.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchueler.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/texts/FormularFixture.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/HeldFile.h"
#include "tests/support/PdfTools.h"
#include "tests/support/PrintFailures.h"
#include "platform/report/PrintQueue.h"
#include "texts/KLFormular.h"
#include "texts/KLWPT.h"
#include "texts/KLWPTEinpassen.h"
#include "texts/KLWPTMerge.h"
#include "texts/fPreviewWPT.h"

namespace {

constexpr int kSJ = 2020;

class PreviewWPT : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    anna = addPupil("Adler", "Anna", "4a");
    ben = addPupil("Berg", "Ben", "4a");
    carl = addPupil("Czech", "Carl", "4b");
    AuswahlSJ = kSJ;
    AuswahlHJ = 1;
    EntwertungLeerfelder = true;
    LeerfelderNoten = "---";
    LeerfelderText = "- kein Eintrag -";
    TextendeMarkieren = false;
    Textendezeichen = QString::fromUtf8("•/•");
    DruckNotenAlsText = false;
    DruckDNotenAlsText = false;
    FormularkopfEinfuegen = false;
  }
  void TearDown() override {
    rows.reset();
    DataFixture::TearDown();
  }

  void eintrag(qint64 sid, const QString& fach, const QString& note, const QString& text = {}) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Text) VALUES (:SID, :SJ, 1, :F, :N, :T)");
    q.setParam("SID", sid);
    q.setParam("SJ", kSJ);
    q.setParam("F", fach);
    q.setParam("N", note);
    q.setParam("T", text);
    ASSERT_TRUE(q.execute());
  }

  static int addForm(const QString& name, const QString& kategorie, const QString& typ, const QByteArray& inhalt) {
    return test::insertForm(name, kategorie, typ, inhalt);
  }

  // A report-card form: a line of text with the given fields, then a second page.
  static QByteArray form(const QString& titel, const QStringList& fields) {
    wp::Document doc;
    QTextCursor c(doc.body());
    c.insertText(titel + " ");
    for (const QString& f : fields) {
      doc.insertField(c, f.startsWith("Text_") ? wp::FieldKind::Edit : wp::FieldKind::Merge, f, "?");
      c.insertText(" | ");
    }
    doc.insertTextObject(c, "ANKREUZFELD", "X# ", "false");
    QTextBlockFormat br;
    br.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    c.insertBlock(br);
    c.insertText("Rückseite ");
    doc.insertField(c, wp::FieldKind::Merge, "Name@schueler", "");
    return wp::saveNative(doc);
  }

  // A form with a text in one of its headers.
  static QByteArray withHead(const QByteArray& formBytes, wp::Part part, const QString& text) {
    wp::Document d;
    EXPECT_TRUE(wp::loadNative(d, formBytes));
    QTextCursor(d.text(part)).insertText(text);
    return wp::saveNative(d);
  }

  db::Dataset& pupils(const QString& where = {}) {
    rows = std::make_unique<db::Dataset>(&dmData->DBConnection);
    rows->setSelectSql("SELECT schueler.*, schueler.ID AS SID FROM Schueler " + where + " ORDER BY Name");
    EXPECT_TRUE(rows->open());
    return *rows;
  }

  QString feld(const QString& name, const QString& old = "alt") {
    TWPTMergeKontext k;
    k.SID = klSchueler->ID;
    k.SJ = kSJ;
    k.HJ = 1;
    k.Heute = QDate(2021, 2, 3);
    return WPTPreviewFeldwert(name, old, k);
  }

  static void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }

  std::unique_ptr<db::Dataset> rows;
  qint64 anna = 0, ben = 0, carl = 0;
};

TEST_F(PreviewWPT, MergeRulesForOnePupil) {
  eintrag(anna, "DE", "2+");
  eintrag(anna, "MA", "3");
  eintrag(anna, "Arbeitsverhalten", "", "Das Arbeitsverhalten entspricht den Erwartungen in vollem Umfang.");
  eintrag(anna, "TEXTDE", "", "Liest gern.");
  eintrag(anna, "FTG", "4");
  ASSERT_TRUE(SchuelerLoad(int(anna)));
  AuswahlKlasse = "4a";
  AuswahlHJ = 3;

  struct Case {
    const char* name;
    QString value;
  };
  const Case cases[] = {
      {"Feld", "alt"},
      {"Name", ""},
      {"Vorname@schueler", "Anna"},
      {"schueler.Name", "Adler"},
      {"Note_DE@zeugnis", "2"},
      {"Note_DE_2@zeugnis", "2"},
      {"Note_EN@zeugnis", "---"},
      {"Text_TEXTDE@zeugnis", "Liest gern."},
      {"Text_EN@zeugnis", "- kein Eintrag -"},
      {"Kurs_DE@zeugnis", "---"},
      {"Anmerkung_DE@zeugnis", ""},
      {"FTG@zeugnis", "4"},
      {"FST@zeugnis", "---"},
      {"NotenAnzahl3@zeugnis", "1"},
      {"NotenAnzahl5@zeugnis", ""},
      {"Klasse@zeugnis", "4a"},
      {"Halbjahr@Auswahl", "1+2"},
      {"Klasse@Auswahl", "4a"},
      {"Unbekannt@Auswahl", ""},
      {"Datum@brief", "03.02.2021"},
      {"Name@brief", ""},
      {"Datum@irgendwas", "03.02.2021"},
      {"Monat@x", "02"},
      {"PName@x", KLProgName()},
      {"PDatei@x", "Schule.klwkd"},
  };
  for (const Case& c : cases) EXPECT_EQ(feld(c.name), c.value) << c.name;

  // The level of the behaviour text when there is no grade.
  EXPECT_EQ(feld("Note_AV@zeugnis"), "B");
  EXPECT_EQ(feld("Note_SV@zeugnis"), "---");
  // The switches.
  EntwertungLeerfelder = false;
  EXPECT_EQ(feld("Note_EN@zeugnis"), "");
  EXPECT_EQ(feld("Text_EN@zeugnis"), "");
  TextendeMarkieren = true;
  EXPECT_EQ(feld("Text_TEXTDE@zeugnis"), QString::fromUtf8("Liest gern. •/•"));
  EXPECT_EQ(feld("Text_EN@zeugnis"), "");
  DruckNotenAlsText = true;
  EXPECT_EQ(feld("Note_DE@zeugnis"), "gut");
  // Abbreviations print as their text, empty-field marks or not, in any letter case.
  eintrag(anna, "KU", "ne");
  EXPECT_EQ(feld("Note_KU@zeugnis"), "nicht erteilt");
  EntwertungLeerfelder = true;
  EXPECT_EQ(feld("Note_KU@zeugnis"), "nicht erteilt");
}

TEST_F(PreviewWPT, SerialPdfOverThreePupils) {
  eintrag(anna, "DE", "1");
  eintrag(ben, "DE", "4");
  eintrag(carl, "DE", "2");
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler", "Note_DE@zeugnis"}));
  db::Dataset& ds = pupils();
  test::FakeOpener opener;
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  EXPECT_EQ(frm.Status[0]->text(), QString::fromUtf8("3 Schüler"));
  EXPECT_EQ(frm.Status[1]->text(), "VXZ");
  EXPECT_EQ(frm.Status[2]->text(), "Zeugnis 4");
  EXPECT_TRUE(frm.Dokument().body()->toPlainText().contains("Anna"));
  EXPECT_FALSE(frm.btZurueck->isVisibleTo(&frm));
  EXPECT_TRUE(frm.btVor->isVisibleTo(&frm));

  frm.PDFSeriendruck(dir.file("alle.pdf"));
  EXPECT_EQ(opener.opened(), QStringList{dir.file("alle.pdf")});
  // The wait box counted the pupils, then said that the file is saved (a slow stick takes its time),
  // and is gone.
  EXPECT_EQ(prompter.waitTexts().filter("PDF-Datei"), (QStringList{"PDF-Datei wird geschrieben: 1 von 3", "PDF-Datei wird geschrieben: 2 von 3",
                                               "PDF-Datei wird geschrieben: 3 von 3", "PDF-Datei wird gespeichert ..."}));
  EXPECT_FALSE(prompter.waitShown());
  const QStringList pages = test::pdfText(dir.file("alle.pdf")).split('\f');
  ASSERT_GE(pages.size(), 6);
  const QStringList names = {"Anna", "Ben", "Carl"}, grades = {"1", "4", "2"}, family = {"Adler", "Berg", "Czech"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(pages[2 * i].contains(QRegularExpression("Zeugnis " + names[i] + " \\| " + grades[i] + " \\|")))
        << pages[2 * i].toStdString();
    EXPECT_TRUE(pages[2 * i + 1].contains(QString::fromUtf8("Rückseite ") + family[i]));
  }
  EXPECT_EQ(test::pdfInfo(dir.file("alle.pdf"), "Creator"), KLProgName());
  // Afterwards the first pupil is on screen again.
  EXPECT_EQ(ds.recNo(), 1);
  EXPECT_TRUE(frm.Dokument().body()->toPlainText().contains("Anna"));
}

// A series takes the page on screen as it was merged for its row, or typed on for that row's page
// only; a page set up otherwise goes freshly merged, and afterwards the first pupil is shown as merged.
TEST_F(PreviewWPT, TheSeriesTakesThePageOnScreenOnlyAsMerged) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils();
  test::FakeOpener opener;
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  const auto seiten = [&](const QString& name) {
    frm.PDFSeriendruck(dir.file(name));
    return test::pdfText(dir.file(name)).split('\f');
  };
  const auto zeugnisse = [](const QStringList& pages) {
    QStringList erste;
    for (int i = 0; i + 1 < pages.size(); i += 2) erste << pages.at(i).simplified().section(' ', 0, 1);
    return erste;
  };
  const QStringList alle = {"Zeugnis Anna", "Zeugnis Ben", "Zeugnis Carl"};

  // Unchanged on screen, the second pupil's page is the series' second.
  ASSERT_TRUE(frm.SchuelerWechseln(true));
  EXPECT_EQ(zeugnisse(seiten("unveraendert.pdf")), alle);
  EXPECT_EQ(ds.recNo(), 1);
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).startsWith("Zeugnis Anna"));

  // Typed on the second pupil's page: only that page of the series has it, and it stays on screen.
  ASSERT_TRUE(frm.SchuelerWechseln(true));
  QTextCursor(frm.Dokument().body()).insertText("Getippt ");
  ASSERT_TRUE(frm.Dokument().isModified());
  const QStringList getippt = seiten("getippt.pdf");
  ASSERT_GE(getippt.size(), 6);
  EXPECT_EQ(getippt.at(2).simplified().section(' ', 0, 2), "Getippt Zeugnis Ben");
  EXPECT_EQ(getippt.join(' ').count("Getippt"), 1);
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).startsWith("Getippt Zeugnis Ben"));
  EXPECT_TRUE(frm.Dokument().isModified());
  // Dropped on purpose, the pupil's page is merged anew.
  prompter.button(ui::mrYes);
  ASSERT_TRUE(frm.SchuelerWechseln(false));
  EXPECT_EQ(zeugnisse(seiten("verworfen.pdf")), alle);
  EXPECT_EQ(ds.recNo(), 1);

  // Set up on its side (which marks nothing as typed): the series keeps the form's upright page.
  wp::PageSetup quer = frm.Dokument().pageSetup();
  quer.paperMm = quer.paperMm.transposed();
  frm.Dokument().setPageSetup(quer);
  ASSERT_FALSE(frm.Dokument().isModified());
  EXPECT_EQ(zeugnisse(seiten("quer.pdf")), alle);
  const QImage erste = test::pdfPageImage(dir.file("quer.pdf"), 1, 20);
  EXPECT_GT(erste.height(), erste.width());
  EXPECT_GT(frm.Dokument().pageSetup().paperMm.height(), frm.Dokument().pageSetup().paperMm.width());
}

TEST_F(PreviewWPT, EachPupilGetsTheFormAssignedToIt) {
  const int standard = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Standard", {"Vorname@schueler"}));
  addForm("Eigenes", "Zeugnis", "VXZ", form("Eigenes", {"Vorname@schueler"}));
  addForm("Vorlage", "Zeugnis", "STV", form("Vorlage", {"Vorname@schueler"}));
  exec("UPDATE Schueler SET Zeugnisformular='Eigenes' WHERE Vorname='Ben'");
  exec("UPDATE Schueler SET Zeugnisformular='Vorlage' WHERE Vorname='Carl'");
  db::Dataset& ds = pupils();
  TfrmPreviewWPT frm;
  frm.Vorbereiten(standard, &ds);
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).startsWith("Standard Anna"));
  frm.show();
  const int vorHier = frm.btVor->mapTo(&frm, QPoint()).x();
  frm.btVor->click();
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).startsWith("Eigenes Ben"));
  // "<" appears without moving ">": a second click goes on, not back.
  QCoreApplication::processEvents();
  EXPECT_EQ(frm.btVor->mapTo(&frm, QPoint()).x(), vorHier);
  ASSERT_TRUE(frm.SchuelerWechseln(true));
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).startsWith("Standard Carl"));  // not of type VXZ
  EXPECT_FALSE(frm.SchuelerWechseln(true));
  EXPECT_TRUE(frm.btZurueck->isVisibleTo(&frm));
  EXPECT_FALSE(frm.btVor->isVisibleTo(&frm));
}

TEST_F(PreviewWPT, SteppingAsksBeforeDroppingChangesOnScreen) {
  const int id = addForm("Brief", "Briefe", "STV", form("Brief", {"Vorname@schueler", "Text_DE@zeugnis"}));
  db::Dataset& ds = pupils();
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  // A tick on screen: stepping asks; "No" stays with the pupil.
  wp::Document& doc = frm.Dokument();
  const wp::TextObject box = doc.textObjects().value(0);
  ASSERT_EQ(box.name, "ANKREUZFELD");
  frm.Ansicht()->setObjectClickHandler(nullptr);
  ASSERT_TRUE(WPTToggleCheckBox(doc, box));
  prompter.button(ui::mrNo);
  EXPECT_FALSE(frm.SchuelerWechseln(true));
  EXPECT_EQ(ds.recNo(), 1);
  EXPECT_TRUE(prompter.anyContains(QString::fromUtf8("Änderungen verwerfen?")));
  prompter.button(ui::mrYes);
  EXPECT_TRUE(frm.SchuelerWechseln(true));
  EXPECT_EQ(ds.recNo(), 2);
  // Not a report card: the same document merged again, the tick stays, the fields take Ben's values.
  EXPECT_EQ(frm.Dokument().textObjects().value(0).params, "true");
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).startsWith("Brief Ben"));
  // Tab goes to the fill-in field and the status names it.
  QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
  QCoreApplication::sendEvent(frm.Ansicht(), &tab);
  EXPECT_EQ(frm.Status[3]->text(), "Cursor in Datenfeld:  Text_DE@zeugnis");
  const int shown = prompter.count();
  EXPECT_TRUE(frm.SchuelerWechseln(false));  // nothing changed since: no question
  EXPECT_EQ(prompter.count(), shown);
}

// Text typed on the page after a click on a zoom or tool button still lands in the text: no button
// takes the keyboard away from it.
TEST_F(PreviewWPT, TypingAfterAButtonClickStaysInTheText) {
  const int id = addForm("Brief", "Briefe", "STV", form("Brief", {"Vorname@schueler"}));
  db::Dataset& ds = pupils();
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  frm.show();
  frm.Ansicht()->setFocus();
  QStringList buttons;
  for (QAbstractButton* b : frm.findChildren<QAbstractButton*>())
    if (b->focusPolicy() != Qt::NoFocus) buttons << b->objectName() + " " + b->text();
  EXPECT_TRUE(buttons.isEmpty()) << buttons.join(", ").toStdString();
  QApplication::setActiveWindow(&frm);
  frm.Ansicht()->setFocus();
  for (const char* name : {"btZoomGanzeSeite", "btZoom100", "btZoomSeitenbreite"}) {
    auto* zoom = frm.findChild<QPushButton*>(name);
    ASSERT_NE(zoom, nullptr) << name;
    zoom->click();
    EXPECT_EQ(QApplication::focusWidget(), frm.Ansicht()) << name;
  }
  frm.Dokument().setModified(false);
}

TEST_F(PreviewWPT, PrintOptionsAndTheAdministratorPassword) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");  // the grid shows two pupils
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);

  DruckenAdmin = true;
  klProg->PWAdmin = sys::hashPassword("adm");
  prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
  frm.Drucken();  // refused: the options dialog does not open (it would need an answer of its own)

  // Serial print in one job: exactly the grid's pupils.
  TfrmPreviewWPT::DruckerVorbereiten = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.file("druck.pdf"));
  };
  prompter.modal(test::typePassword("adm")).modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmPreviewWPTPrint");
    auto* serie = d.findChild<QRadioButton*>("rbSeriendruck");
    EXPECT_EQ(serie->text(), QString::fromUtf8(" Drucken für alle 2 Schüler"));
    // The serial print's check box appears without growing the dialog or moving its buttons.
    d.show();
    QCoreApplication::processEvents();
    const QSize groesse = d.size();
    const QPoint pdf = d.findChild<QPushButton*>("btPDF")->mapTo(&d, QPoint());
    serie->setChecked(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.findChild<QCheckBox*>("cbEinAuftrag")->isVisibleTo(&d));
    EXPECT_EQ(d.size(), groesse);
    EXPECT_EQ(d.findChild<QPushButton*>("btPDF")->mapTo(&d, QPoint()), pdf);
    d.hide();
    d.findChild<QPushButton*>("btDrucken")->click();
    return d.result();
  });
  frm.Drucken();
  TfrmPreviewWPT::DruckerVorbereiten = nullptr;
  EXPECT_EQ(frm.SeitenGedruckt(), 4);
  EXPECT_EQ(test::pdfPages(dir.file("druck.pdf")), 4);
  const QString text = test::pdfText(dir.file("druck.pdf"));
  EXPECT_TRUE(text.contains("Anna"));
  EXPECT_TRUE(text.contains("Ben"));
  EXPECT_FALSE(text.contains("Carl"));

  // PDF of the pupil on screen through the dialog's PDF button (the password is remembered).
  test::FakeOpener opener;
  prompter.modal([](QDialog& d) {
    d.findChild<QRadioButton*>("rbAktuell")->setChecked(true);
    d.findChild<QPushButton*>("btPDF")->click();
    return d.result();
  });
  prompter.file(dir.file("einer.pdf"));
  frm.Drucken();
  EXPECT_EQ(test::pdfPages(dir.file("einer.pdf")), 2);
  EXPECT_EQ(test::pdfInfo(dir.file("einer.pdf"), "Title"), "Zeugnis 4");
  DruckenAdmin = false;

  // The save dialog proposes a name from what is printed: the pupil on screen, or all of the class.
  const auto vorschlag = [&](bool serie) {
    prompter.modal([serie](QDialog& d) {
      d.findChild<QRadioButton*>(serie ? "rbSeriendruck" : "rbAktuell")->setChecked(true);
      d.findChild<QPushButton*>("btPDF")->click();
      return int(QDialog::Rejected);
    });
    prompter.file(QString());
    frm.Drucken();
    return prompter.last().content.section('|', 1);
  };
  EXPECT_EQ(vorschlag(false), "Zeugnis Anna Adler 2020-1.pdf");
  EXPECT_EQ(vorschlag(true), "Zeugnisse 4a 2020-1.pdf");
  // Pupils of several classes: no class in the name.
  db::Dataset& alle = pupils();
  frm.Vorbereiten(id, &alle);
  EXPECT_EQ(vorschlag(true), "Zeugnisse 2020-1.pdf");
}

TEST_F(PreviewWPT, TheContextMenuSetsUpThePage) {
  const int id = addForm("Brief", "Briefe", "STV", form("Brief", {"Vorname@schueler"}));
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, nullptr);
  QStringList entries;
  for (QAction* a : frm.findChild<QMenu*>("pmKontext")->actions()) entries << a->text();
  // Printing and the PDF first, with their keys.
  EXPECT_EQ(entries, QStringList({"Drucken...", "Als PDF-Datei speichern...", "", "Zeichen...", "Absatz...", "Tabulator...", "Symbol / Sonderzeichen einfügen...",
                                  "Rahmen und Schattierung...", "Nummerierung und Aufzählung...", "Stilvorlagen bearbeiten...",
                                  "Seite einrichten..."}));
  EXPECT_EQ(frm.findChild<QAction*>("mnuPDF")->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
  // A dialog of the menu works on the paragraph at the caret.
  frm.Ansicht()->setTextCursor(QTextCursor(frm.Dokument().body()));
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgNummerierung");
    auto* art = d.findChild<QComboBox*>("cbArt");
    art->setCurrentIndex(art->findText("• Punkt"));
    d.accept();
    return d.result();
  });
  frm.findChild<QAction*>("mnuNummerierung")->trigger();
  EXPECT_NE(frm.Dokument().body()->firstBlock().textList(), nullptr);
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgSeiteEinrichten");
    d.findChild<QComboBox*>("cbAusrichtung")->setCurrentIndex(1);
    d.accept();
    return d.result();
  });
  frm.findChild<QAction*>("mnuSeiteEinrichten")->trigger();
  EXPECT_EQ(frm.Dokument().pageSetup().paperMm, QSizeF(297, 210));

  // A template shows the formatting buttons; they work on the word at the caret.
  EXPECT_TRUE(frm.Werkzeugleiste->isVisibleTo(&frm));
  EXPECT_TRUE(frm.Lineal->isVisibleTo(&frm));
  QTextCursor c(frm.Dokument().body());
  c.setPosition(2);
  frm.Ansicht()->setTextCursor(c);
  frm.findChild<QAction*>("acFett")->trigger();
  frm.findChild<QAction*>("acZentriert")->trigger();
  QTextCursor at(frm.Dokument().body());
  at.setPosition(2);
  EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);
  EXPECT_EQ(at.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  const int zeugnis = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  TfrmPreviewWPT vxz;
  vxz.Vorbereiten(zeugnis, nullptr);
  EXPECT_FALSE(vxz.Werkzeugleiste->isVisibleTo(&vxz));
  EXPECT_FALSE(vxz.Lineal->isVisibleTo(&vxz));
}

TEST_F(PreviewWPT, AnEmptySelectionPrintsNothing) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='9z'");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  EXPECT_EQ(frm.Status[0]->text(), QString::fromUtf8("0 Schüler"));
  TfrmPreviewWPT::DruckerVorbereiten = [&](QPrinter& p) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(dir.file("leer.pdf"));
  };
  frm.PrintSeriendruck(true);
  frm.PDFSeriendruck(dir.file("leer2.pdf"));
  TfrmPreviewWPT::DruckerVorbereiten = nullptr;
  EXPECT_EQ(frm.SeitenGedruckt(), 0);
  EXPECT_FALSE(QFile::exists(dir.file("leer.pdf")));
  EXPECT_FALSE(QFile::exists(dir.file("leer2.pdf")));
}

TEST_F(PreviewWPT, AFormOfAnotherTypeLeavesAnEmptyPage) {
  const int id = addForm("Liste", "Listen", "FR3", "<report/>");
  TfrmPreviewWPT frm;
  prompter.button(ui::mrOk);
  frm.Vorbereiten(id, nullptr);
  EXPECT_TRUE(prompter.anyContains("Fehler beim Laden des Formulars"));
  EXPECT_TRUE(frm.Dokument().isEmpty());
}

}  // namespace

namespace {

TEST_F(PreviewWPT, TheSampleFormsOfANewFile) {
  struct Sample {
    const char* name;
    const char* typ;
    const char* field;
  };
  const Sample samples[] = {{"Zeugnis allgemein", "VXZ", "Note_DE@zeugnis"},
                            {"Textzeugnis Grundschule", "VXZ", "Text_Deutsch@zeugnis"},
                            {"Zeugniskopf", "STV", "Schulname1@schule"},
                            {"Elternbrief", "STV", "PostanschriftEB@schueler"},
                            {"Briefkopf", "STV", "TelefonEMail@schule"}};
  for (const Sample& s : samples) {
    const int id = klFormularsammlung->GetIDFromName(s.name);
    ASSERT_NE(id, -1) << s.name;
    const QByteArray bytes = klFormularsammlung->FormularToStream(id);
    EXPECT_EQ(klFormularsammlung->AFormular.Typ, s.typ);
    QStringList names;
    EXPECT_GT(WPTGetFieldNames(bytes, names), 0);
    EXPECT_TRUE(names.contains(s.field)) << s.name;
  }

  // The general report card for one pupil, as PDF.
  eintrag(ben, "DE", "2");
  eintrag(ben, "SP", "1");
  eintrag(ben, "FTG", "3");
  // Behaviour entered as texts: the level of a standard phrase, otherwise the text.
  eintrag(ben, "Arbeitsverhalten", "", "Ben arbeitet stets konzentriert.");
  eintrag(ben, "Sozialverhalten", "", "Sein Sozialverhalten entspricht den Erwartungen in vollem Umfang.");
  db::Dataset& ds = pupils("WHERE Vorname='Ben'");
  test::FakeOpener opener;
  TfrmPreviewWPT frm;
  frm.Vorbereiten(klFormularsammlung->GetIDFromName("Zeugnis allgemein"), &ds);
  EXPECT_FALSE(frm.btZurueck->isVisibleTo(&frm));  // one pupil: no stepping
  EXPECT_FALSE(frm.btVor->isVisibleTo(&frm));
  frm.PDFDokument(dir.file("ben.pdf"));
  // One card too waits with the wait box while the file goes onto its disk.
  EXPECT_EQ(prompter.waitTexts().filter("PDF-Datei"), QStringList{"PDF-Datei wird gespeichert ..."});
  EXPECT_FALSE(prompter.waitShown());
  const QString text = test::pdfText(dir.file("ben.pdf"));
  EXPECT_TRUE(text.contains("Ben")) << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Deutsch\\s+2\\b")));
  EXPECT_TRUE(text.contains(QRegularExpression("Sport\\s+1\\b")));
  EXPECT_TRUE(text.contains(QRegularExpression("Englisch\\s+---")));
  EXPECT_TRUE(text.contains(QString::fromUtf8("Versäumte Tage: 3")));
  EXPECT_TRUE(text.contains(QRegularExpression("Arbeitsverhalten:\\s+Ben arbeitet stets konzentriert\\.")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression("Sozialverhalten:\\s+B\\b"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QString(QChar(0x2610))));  // the unticked promotion boxes
}

// The general card of a school that starred its subjects lists those, closed up in the subject list's
// order; a subject not starred stays where a pupil has an entry under it in the half-year. A school that starred
// none has not chosen: its cards keep every subject of the form.
TEST_F(PreviewWPT, TheGeneralCardListsTheSubjectsTheSchoolChose) {
  exec("UPDATE Faecher SET Aktiv=0");
  exec("UPDATE Faecher SET Aktiv=1 WHERE Name IN ('DE', 'MA', 'EN', 'SU', 'RE', 'MU', 'KU', 'SP')");
  eintrag(ben, "DE", "2");
  eintrag(ben, "SP", "1");
  eintrag(carl, "FR", "3");
  const auto karte = [this](const QString& AName) {
    db::Dataset& ds = pupils("WHERE Vorname='Ben'");
    test::FakeOpener opener;
    TfrmPreviewWPT frm;
    frm.Vorbereiten(klFormularsammlung->GetIDFromName("Zeugnis allgemein"), &ds);
    frm.PDFDokument(dir.file(AName));
    return test::pdfText(dir.file(AName));
  };
  const QString text = karte("gewaehlt.pdf");
  for (const char* fach : {"Geschichte", "Erdkunde", "Politik", "Biologie", "Physik", "Chemie", "Werte und Normen",
                           "Technik", "Hauswirtschaft"})
    EXPECT_FALSE(text.contains(QString::fromUtf8(fach))) << fach << "\n" << text.toStdString();
  EXPECT_TRUE(text.contains(QRegularExpression(QString::fromUtf8(
      "Deutsch\\s+2\\s+Religion\\s+---\\s+Englisch\\s+---\\s+Französisch\\s+---\\s+Sachunterricht\\s+---\\s+"
      "Mathematik\\s+---\\s+Musik\\s+---\\s+Kunst\\s+---\\s+Sport\\s+1\\s"))))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromUtf8("Versäumte Tage:"))) << text.toStdString();

  exec("UPDATE Faecher SET Aktiv=0");
  const QString alle = karte("alle.pdf");
  for (const char* fach : {"Geschichte", "Physik", "Werte und Normen", "Hauswirtschaft"})
    EXPECT_TRUE(alle.contains(QString::fromUtf8(fach))) << fach;
}

TEST_F(PreviewWPT, TheSerialPdfOfTheSampleFormHoldsEveryPupilsData) {
  // Names outside Windows-1252, a pupil without first name, and one with a form of its own between
  // pupils of the standard form.
  const qint64 ohne = addPupil("Dąbrowski", "", "4a");
  const qint64 lukas = addPupil(QString::fromUtf8("Łukasiewicz"), QString::fromUtf8("Şule"), "4b");
  addForm("Eigenes", "Zeugnis", "VXZ", form("Eigenes", {"Vorname@schueler", "Note_DE@zeugnis"}));
  exec("UPDATE Schueler SET Zeugnisformular='Eigenes' WHERE Vorname='Ben'");
  struct Kind {
    qint64 sid;
    const char* name;
    const char* de;
    const char* ma;
  };
  const Kind kinder[] = {{anna, "Adler", "1", "3"},
                         {ben, "Berg", "4", "2"},
                         {carl, "Czech", "2", "5"},
                         {ohne, "Dąbrowski", "3", "1"},
                         {lukas, "Łukasiewicz", "5", "4"}};
  for (const Kind& k : kinder) {
    eintrag(k.sid, "DE", k.de);
    eintrag(k.sid, "MA", k.ma);
    eintrag(k.sid, "Bemerkungen", "", QString::fromUtf8("Bemerkung für %1.").arg(QString::fromUtf8(k.name)));
  }
  db::Dataset& ds = pupils();
  test::FakeOpener opener;
  TfrmPreviewWPT frm;
  frm.Vorbereiten(klFormularsammlung->GetIDFromName("Zeugnis allgemein"), &ds);
  frm.PDFSeriendruck(dir.file("klasse.pdf"));
  const QStringList pages = test::pdfText(dir.file("klasse.pdf")).split('\f');
  int page = 0;
  for (const Kind& k : kinder) {
    const QString name = QString::fromUtf8(k.name);
    const QString sucht = k.sid == ben ? QStringLiteral("Eigenes Ben | 4 |") : name;
    while (page < pages.size() && !pages[page].contains(sucht)) ++page;
    ASSERT_LT(page, pages.size()) << k.name;
    const QString& text = pages[page];
    if (k.sid == ben) continue;
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Deutsch\\s+%1\\b").arg(k.de)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Mathematik\\s+%1\\b").arg(k.ma)))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8("Bemerkung für %1.").arg(name))) << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("Englisch\\s+---")));
    ++page;
  }
  EXPECT_TRUE(pages.join("").contains(QString::fromUtf8("Şule")));
  // The window shows the first pupil again, untouched by the run.
  EXPECT_EQ(ds.recNo(), 1);
  EXPECT_TRUE(frm.Dokument().body()->toPlainText().contains("Anna"));
  EXPECT_FALSE(frm.Dokument().isModified());
}

}  // namespace

namespace {

TEST_F(PreviewWPT, TheLetterheadLeavesOutEmptyContactValues) {
  klSchule->plz = "30159";
  klSchule->ort = "Hannover";
  const struct {
    const char* strasse;
    const char* telefon;
    const char* email;
    const char* anschrift;
    const char* kontakt;  // nullptr: no contact line at all
  } cases[] = {
      {"", "", "", "30159 Hannover", nullptr},
      {"Am Markt 1", "0511 123", "", "Am Markt 1 · 30159 Hannover", "Telefon 0511 123"},
      {"", "", "info@schule.de", "30159 Hannover", "E-Mail info@schule.de"},
      {"Am Markt 1", "0511 123", "info@schule.de", "Am Markt 1 · 30159 Hannover",
       "Telefon 0511 123 · E-Mail info@schule.de"},
  };
  test::FakeOpener opener;
  // The report-card head and the sample report cards' page heads share the address line.
  for (const auto& c : cases) {
    for (const char* formular : {"Briefkopf", "Zeugniskopf", "Zeugnis allgemein"}) {
      const int id = klFormularsammlung->GetIDFromName(formular);
      ASSERT_NE(id, -1) << formular;
      klSchule->strasse = QString::fromUtf8(c.strasse);
      klSchule->Telefon = QString::fromUtf8(c.telefon);
      klSchule->email = QString::fromUtf8(c.email);
      db::Dataset& ds = pupils("WHERE Vorname='Ben'");
      TfrmPreviewWPT frm;
      frm.Vorbereiten(id, &ds);
      frm.PDFDokument(dir.file("kopf.pdf"));
      QStringList zeilen = test::pdfText(dir.file("kopf.pdf")).split('\n');
      for (QString& z : zeilen) z = z.trimmed();
      EXPECT_TRUE(zeilen.contains(QString::fromUtf8(c.anschrift))) << formular << zeilen.join('|').toStdString();
      if (c.kontakt && QLatin1String(formular) == QLatin1String("Briefkopf")) {
        EXPECT_TRUE(zeilen.contains(QString::fromUtf8(c.kontakt))) << zeilen.join('|').toStdString();
      }
      for (const QString& z : zeilen) {
        EXPECT_FALSE(z.startsWith(QString::fromUtf8("·")) || z.endsWith(QString::fromUtf8("·"))) << z.toStdString();
        EXPECT_FALSE(z == "Telefon" || z.endsWith("E-Mail")) << z.toStdString();
      }
    }
  }
}

TEST_F(PreviewWPT, TheStoredHeadReplacesTheFirstPageHeader) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", withHead(form("Zeugnis", {"Vorname@schueler"}), wp::Part::FirstHeader, "Kopf des Formulars"));
  wp::Document kopf;
  QTextCursor k(kopf.body());
  k.insertText("Eigener Kopf der ");
  kopf.insertField(k, wp::FieldKind::Merge, "Schulname1@schule", "");
  ASSERT_TRUE(klOptions->WriteDBBLB("ZEUGNISKOPF-WPT", "Standardkopf", QString::fromUtf8(wp::saveNative(kopf))));
  klSchule->schulname1 = "Grundschule am Bach";
  db::Dataset& ds = pupils();

  struct Case {
    bool einfuegen;
    QString kopf;
  };
  for (const Case& c : {Case{false, "Kopf des Formulars"}, Case{true, "Eigener Kopf der Grundschule am Bach"}}) {
    FormularkopfEinfuegen = c.einfuegen;
    TfrmPreviewWPT frm;
    frm.Vorbereiten(id, &ds);
    EXPECT_EQ(frm.Dokument().text(wp::Part::FirstHeader)->toPlainText().remove(QChar::ObjectReplacementCharacter), c.kopf);
  }
  // Without a stored head the first-page header is empty.
  klOptions->WriteDBBLB("ZEUGNISKOPF-WPT", "Standardkopf", "");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  EXPECT_TRUE(frm.Dokument().text(wp::Part::FirstHeader)->isEmpty());
  FormularkopfEinfuegen = false;
}

// The head on screen can be retyped like the text, for this print only.
TEST_F(PreviewWPT, TheHeaderIsRetypedOnThePage) {
  const int id = addForm("Brief", "Briefe", "STV", withHead(form("Brief", {"Vorname@schueler"}), wp::Part::Header, "Kopf"));
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, nullptr);
  frm.resize(900, 1300);
  frm.show();
  wp::PageView* view = frm.Ansicht();
  view->setZoom(100);
  const QPoint head = view->pageRect(0).topLeft() + QPoint(qRound(60 * view->pixelsPerMm()), qRound(12 * view->pixelsPerMm()));
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(head), view->viewport()->mapToGlobal(QPointF(head)), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view->viewport(), &dbl);
  ASSERT_EQ(view->editedPart(), wp::Part::Header);
  EXPECT_FALSE(frm.Dokument().isModified());
  QKeyEvent key(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "!");
  QCoreApplication::sendEvent(view, &key);
  EXPECT_EQ(frm.Dokument().text(wp::Part::Header)->toPlainText(), "Kopf!");
  EXPECT_TRUE(frm.Dokument().isModified());
  // The caret in the head is no caret in a fill-in field.
  EXPECT_TRUE(frm.Status[3]->text().isEmpty());
}

}  // namespace

namespace {

// A serial print that cannot start ("Drucken für alle 2 Schüler" without a print system, where Qt knows
// no printer at all) says so and counts nothing as printed; in one job or one job per pupil.
TEST_F(PreviewWPT, ASerialPrintThatCannotStartSaysSoNamingThePrinter) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  TfrmPreviewWPT::DruckerVorbereiten = [](QPrinter& p) { p.setPrinterName("KLW-Drucker-gibt-es-nicht"); };
  for (const bool einAuftrag : {true, false}) {
    SCOPED_TRACE(einAuftrag ? "one job" : "a job per pupil");
    prompter.button(ui::mrOk);
    frm.PrintSeriendruck(einAuftrag);
    EXPECT_EQ(frm.SeitenGedruckt(), 0);
    EXPECT_EQ(prompter.last().kind, "message");
    EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    EXPECT_EQ(prompter.last().content, "Es konnte nicht gedruckt werden, weil kein Drucker eingerichtet ist oder das "
                                       "Drucksystem nicht läuft.");
  }
  TfrmPreviewWPT::DruckerVorbereiten = nullptr;
}

// The boxes of "Drucken für alle" (a job that cannot start, a form that cannot be shown) come once the
// series' read has let go of the data file: another program on the share saves while they wait.
TEST_F(PreviewWPT, ASerialPrintsBoxesWaitWithoutHoldingTheFile) {
  exec("CREATE TABLE Fremd (x INTEGER)");
  struct Fall {
    const char* was;
    const char* typ;
    const char* drucker;  // empty: into a PDF file
    QString box;
  };
  const Fall faelle[] = {
      {"no printer", "VXZ", "KLW-Drucker-gibt-es-nicht", "Es konnte nicht gedruckt werden"},
      {"a form of another type", "FR3", "", "Fehler beim Laden des Formulars"},
  };
  int n = 0;
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.was);
    const int id = addForm(QStringLiteral("Zeugnis %1").arg(++n), "Zeugnis", f.typ,
                           QString(f.typ) == "VXZ" ? form("Zeugnis", {"Vorname@schueler"}) : QByteArray("<report/>"));
    db::Dataset& ds = pupils("WHERE Klasse='4a'");
    TfrmPreviewWPT frm;
    test::AnderesProgramm anderes(dir.file("Schule.klwkd"), "pw", "INSERT INTO Fremd (x) VALUES (1)");
    anderes.button(ui::mrOk).button(ui::mrOk).button(ui::mrOk).allowLeftovers();
    frm.Vorbereiten(id, &ds);
    const QString pdf = dir.file(QStringLiteral("serie%1.pdf").arg(n));
    TfrmPreviewWPT::DruckerVorbereiten = [&](QPrinter& p) {
      if (*f.drucker) {
        p.setPrinterName(f.drucker);
      } else {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
      }
    };
    const qsizetype vorher = anderes.schreibt.size();
    frm.PrintSeriendruck(true);
    TfrmPreviewWPT::DruckerVorbereiten = nullptr;
    EXPECT_FALSE(dmData->DBConnection.inTransaction());
    ASSERT_GT(anderes.schreibt.size(), vorher);
    EXPECT_TRUE(anderes.last().content.startsWith(f.box)) << anderes.last().content.toStdString();
    for (const QString& s : anderes.schreibt) EXPECT_EQ(s, "geschrieben");
  }
}

// "Drucken für alle" on a queue that refuses jobs says so and counts nothing; on a stopped queue the
// pages are handed on and the user learns that they wait there. In one job or one job per pupil.
TEST_F(PreviewWPT, ASerialPrintOnAQueueThatRefusesOrHoldsJobsSaysSo) {
  const auto cups = test::printSystemWithQueues();
  ASSERT_TRUE(cups);
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  const int schueler = ds.recordCount();
  ASSERT_GT(schueler, 1);
  for (const test::QueueCase& c : test::queueCases()) {
    TfrmPreviewWPT::DruckerVorbereiten = [&c](QPrinter& p) { p.setPrinterName(c.queue); };
    int jobs = 0;
    for (const bool einAuftrag : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (einAuftrag ? ", one job" : ", a job per pupil"));
      const int gezeigt = prompter.count("message");
      if (!c.text.isEmpty()) prompter.button(ui::mrOk);
      frm.PrintSeriendruck(einAuftrag);
      EXPECT_EQ(frm.SeitenGedruckt() > 0, c.printed);
      if (c.printed) jobs += einAuftrag ? 1 : schueler;
      EXPECT_EQ(cups->jobCount(c.queue), jobs);
      EXPECT_EQ(prompter.count("message") - gezeigt, c.text.isEmpty() ? 0 : 1);
      if (!c.text.isEmpty()) {
        EXPECT_EQ(prompter.last().content, c.text);
        EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);  // one kind for every print failure
      }
    }
  }
  // A job is named by what it prints: the series by its class, a job of one pupil by the pupil.
  const QStringList titel = cups->jobTitles("KLW-Bereit");
  ASSERT_EQ(titel.size(), 1 + schueler);
  EXPECT_TRUE(titel.first().startsWith("Zeugnisse 4a")) << titel.first().toStdString();
  int row = 1;
  for (ds.first(); !ds.eof(); ds.next(), ++row)
    EXPECT_TRUE(titel[row].startsWith("Zeugnis " + ds.value("Vorname").toString() + " " + ds.value("Name").toString()))
        << titel[row].toStdString();
  TfrmPreviewWPT::DruckerVorbereiten = nullptr;
}

// "Drucken für alle" in one job per pupil, the print system stopped at the second pupil's job (made or
// its document sent): the first pupil's job went out, the second's printed nothing or may still print
// (then named by its number), the rest were not printed, each said by name; the jobs printed once the
// print system goes on are those the user was told of, and the window answered meanwhile.
TEST_F(PreviewWPT, ASerialPrintCutInTheMiddleSaysWhosePupilsJobsWentOut) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-PDF", test::PrintSystem::Queue::Ready));
  addPupil("Dorn", "Dana", "4a");
  addPupil("Ebert", "Emil", "4a");
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  QStringList namen;
  for (ds.first(); !ds.eof(); ds.next()) namen << ds.value("Vorname").toString() + " " + ds.value("Name").toString();
  ASSERT_GT(namen.size(), 2);
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  TfrmPreviewWPT::DruckerVorbereiten = [](QPrinter& p) { p.setPrinterName("KLW-PDF"); };
  int printed = 0;
  for (const char* request : {"Create-Job", "Send-Document"}) {
    SCOPED_TRACE(request);
    const int vorher = prompter.count("message");
    prompter.button(ui::mrOk);
    cups->stopAt(request, 2);
    bool froze = false;
    {
      test::WindowWatch watch(*cups);
      frm.PrintSeriendruck(false);
      froze = watch.froze();
    }
    EXPECT_FALSE(froze) << "the window did not answer";
    EXPECT_TRUE(cups->stoppedAtRequest());
    cups->resume();
    ASSERT_EQ(prompter.count("message") - vorher, 1);
    const bool mayPrint = QString(request) == "Send-Document";
    const QString fehler = mayPrint ? report::jobMayPrintText("KLW-PDF", cups->lastJobId("KLW-PDF"))
                                    : report::printSystemSilentText();
    EXPECT_EQ(prompter.last().content,
              WPTSerieAbgebrochenText(fehler, {namen[0]}, mayPrint ? namen[1] : QString(),
                                      mayPrint ? namen.mid(2) : namen.mid(1)));
    EXPECT_TRUE(prompter.last().content.contains("Nicht gedruckt wurde für " + QString::number(namen.size() - 1 - mayPrint)));
    // The first pupil's job printed; the second's perhaps, as told.
    const int now = cups->printedCount("KLW-PDF");
    EXPECT_GE(now - printed, 1);
    EXPECT_LE(now - printed, mayPrint ? 2 : 1);
    printed = now;
  }
  TfrmPreviewWPT::DruckerVorbereiten = nullptr;
}

// "Drucken für alle" on the printer chosen in its options, the print system stopped at each request the
// series sends (Qt's questions when the printer is set up, the job made, its document sent), in one job
// or one job per pupil: the window goes on answering, one message says what happened, and what prints
// once the print system goes on is what it said.
TEST_F(PreviewWPT, ASerialPrintAgainstAStoppedPrintSystemHoldsNoWindow) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-PDF", test::PrintSystem::Queue::Ready));
  ASSERT_TRUE(cups->setDefaultQueue("KLW-PDF"));
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  int printed = 0;
  for (const QString& request : test::printRequestKinds())
    for (const bool einAuftrag : {true, false}) {
      SCOPED_TRACE(request.toStdString() + (einAuftrag ? ", one job" : ", a job per pupil"));
      const int vorher = prompter.count("message");
      prompter.button(ui::mrOk);
      cups->stopAt(request);
      bool froze = false;
      {
        test::WindowWatch watch(*cups);
        frm.PrintSeriendruck(einAuftrag, "KLW-PDF");
        froze = watch.froze();
      }
      EXPECT_FALSE(froze) << "the window did not answer";
      EXPECT_TRUE(cups->stoppedAtRequest()) << cups->requests().join(", ").toStdString();
      cups->resume();
      ASSERT_EQ(prompter.count("message") - vorher, 1);
      const int now = cups->printedCount("KLW-PDF");
      if (test::toldItMayPrint(prompter.last().content))
        EXPECT_LE(now - printed, 1);
      else
        EXPECT_EQ(now, printed) << prompter.last().content.toStdString();
      EXPECT_EQ(frm.SeitenGedruckt(), 0);
      printed = now;
    }
}

// "Drucken für alle" goes without Qt's print dialog: the options show the printer (the print system's
// default chosen, every printer offered), and the series goes only there. Its printer removed after the
// options opened, the series says so and prints nothing, never on another printer.
TEST_F(PreviewWPT, ASerialPrintShowsItsPrinterAndAPrinterRemovedIsTold) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-Standard", test::PrintSystem::Queue::Ready));
  ASSERT_TRUE(cups->addQueue("KLW-Anderer", test::PrintSystem::Queue::Ready));
  ASSERT_TRUE(cups->setDefaultQueue("KLW-Standard"));
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  for (const bool entfernt : {false, true}) {
    SCOPED_TRACE(entfernt ? "removed" : "there");
    QStringList angeboten;
    QString gezeigt;
    prompter.modal([&](QDialog& d) {
      auto* drucker = d.findChild<QComboBox*>("cbDrucker");
      EXPECT_TRUE(drucker);
      if (!drucker) return int(QDialog::Rejected);
      d.findChild<QRadioButton*>("rbSeriendruck")->setChecked(true);
      EXPECT_TRUE(drucker->isVisibleTo(&d));
      for (int i = 0; i < drucker->count(); ++i) angeboten << drucker->itemText(i);
      gezeigt = drucker->currentText();
      if (entfernt) {
        EXPECT_TRUE(cups->removeQueue("KLW-Standard"));
      }
      d.findChild<QPushButton*>("btDrucken")->click();
      return d.result();
    });
    if (entfernt) prompter.button(ui::mrOk);
    frm.Drucken();
    EXPECT_EQ(gezeigt, "KLW-Standard");
    EXPECT_TRUE(angeboten.contains("KLW-Anderer")) << angeboten.join(", ").toStdString();
    EXPECT_EQ(cups->jobCount("KLW-Anderer"), 0);
    if (entfernt) {
      EXPECT_EQ(prompter.last().content, report::printerGoneText("KLW-Standard"));
      EXPECT_EQ(frm.SeitenGedruckt(), 0);
    } else {
      EXPECT_EQ(cups->jobCount("KLW-Standard"), 1);
      EXPECT_GT(frm.SeitenGedruckt(), 0);
    }
  }
}

// "Drucken für alle" through a queue of the print system: every pupil's card arrives with both its
// pages, in the grid's order, in one job or one job per pupil.
TEST_F(PreviewWPT, ASerialPrintArrivesWithEveryPupilsPagesInTheQueue) {
  const auto cups = test::PrintSystem::start();
  ASSERT_TRUE(cups);
  ASSERT_TRUE(cups->addQueue("KLW-PDF", test::PrintSystem::Queue::Ready));
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  // Front pages show the first name, back pages the name.
  QStringList soll, woerter;
  for (ds.first(); !ds.eof(); ds.next()) {
    soll << "Zeugnis " + ds.value("Vorname").toString() << QString::fromUtf8("Rückseite ") + ds.value("Name").toString();
    woerter << ds.value("Vorname").toString() << ds.value("Name").toString();
  }
  ASSERT_GT(soll.size(), 2);
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  TfrmPreviewWPT::DruckerVorbereiten = [](QPrinter& p) { p.setPrinterName("KLW-PDF"); };
  // What each page of the files shows, in the words of soll.
  const auto gedruckt = [&](const QStringList& files) {
    QStringList seiten;
    for (const QString& f : files)
      for (const QString& seite : test::pdfText(f).split('\f', Qt::SkipEmptyParts)) {
        if (seite.trimmed().isEmpty()) continue;
        const bool rueck = seite.contains(QString::fromUtf8("Rückseite"));
        QString wer;
        for (int i = rueck ? 1 : 0; i < woerter.size(); i += 2)
          if (seite.contains(woerter[i])) wer = woerter[i];
        seiten << (rueck ? QString::fromUtf8("Rückseite ") : QStringLiteral("Zeugnis ")) + wer;
      }
    return seiten;
  };
  frm.PrintSeriendruck(true);
  QStringList jobs = cups->pdfJobs("KLW-PDF");
  ASSERT_EQ(jobs.size(), 1);
  EXPECT_EQ(gedruckt(jobs), soll);
  frm.PrintSeriendruck(false);
  jobs = cups->pdfJobs("KLW-PDF");
  ASSERT_EQ(jobs.size(), 1 + soll.size() / 2);
  EXPECT_EQ(gedruckt(jobs.mid(1)), soll);
  EXPECT_EQ(prompter.count("message"), 0);
  TfrmPreviewWPT::DruckerVorbereiten = nullptr;
}

// " PDF" closes the options box before the file is written and opened: it never stands there greyed.
TEST_F(PreviewWPT, ThePdfButtonClosesTheOptionsBoxBeforeWriting) {
  TfrmPreviewWPTPrint dlg(2);
  bool offen = true, geschrieben = false;
  dlg.OnPDF = [&](const QString& file, bool serie) {
    offen = dlg.isVisible();
    geschrieben = file == dir.file("x.pdf") && serie;
  };
  dlg.rbSeriendruck->setChecked(true);
  dlg.show();
  prompter.file(dir.file("x.pdf"));
  dlg.btPDF->click();
  EXPECT_TRUE(geschrieben);
  EXPECT_FALSE(offen);
  EXPECT_EQ(dlg.result(), QDialog::Rejected);
  EXPECT_TRUE(dlg.btDrucken->isEnabled());
  EXPECT_TRUE(dlg.btPDF->isEnabled());
}

// Every shipped report-card form with the longest grade words and abbreviation texts in its cells: no
// word is broken inside, each is set smaller until it fits. The forms name Liberation Sans; a machine
// without it sets them in a wider font (DejaVu Sans), where the grade cells are too narrow.
TEST_F(PreviewWPT, NoWordOfTheShippedFormsIsBrokenInsideACell) {
  const QStringList texte = {"befriedigend", "ausreichend", "ungenügend", "teilgenommen", "nicht teilgenommen",
                             "nicht erteilt", "s. Bemerkung", "m.g.E.tg.", "befreit"};
  db::Dataset& ds = pupils("WHERE Vorname='Ben'");
  for (const char* name : {"Zeugnis allgemein", "Textzeugnis Grundschule"}) {
    const int id = klFormularsammlung->GetIDFromName(name);
    ASSERT_NE(id, -1) << name;
    for (const QString& schrift : {QString(), QStringLiteral("DejaVu Sans")}) {
      for (const QString& text : texte) {
        SCOPED_TRACE(testing::Message() << name << " " << schrift.toStdString() << ": " << text.toStdString());
        TfrmPreviewWPT frm;
        frm.Vorbereiten(id, &ds);
        wp::Document& doc = frm.Dokument();
        // Every field standing in a table cell gets the text, as the merge puts it there.
        int inZellen = 0;
        for (const wp::Field& f : doc.fields(wp::Part::Body)) {
          QTextCursor c(doc.body());
          c.setPosition(f.start);
          if (c.currentTable()) ++inZellen;
        }
        doc.merge([&](const QString&, const QString&) { return text; });
        if (!schrift.isEmpty()) {
          QTextCursor alles(doc.body());
          alles.select(QTextCursor::Document);
          QTextCharFormat f;
          f.setFontFamilies({schrift});
          alles.mergeCharFormat(f);
        }
        WPTWoerterEinpassen(doc);
        const QString pdf = dir.file("zellen.pdf");
        QString fehler;
        ASSERT_TRUE(wp::writePdf({&doc}, pdf, {}, &fehler)) << fehler.toStdString();
        const QString gedruckt = test::pdfText(pdf);
        // A broken word leaves pieces of it standing apart ("teilgenom", "men").
        const QStringList woerter = text.split(' ');
        for (const QString& wort : woerter) {
          EXPECT_GE(gedruckt.count(wort), inZellen) << wort.toStdString();
          for (const QString& stueck : gedruckt.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
            EXPECT_FALSE(stueck.size() > 1 && stueck != wort && !woerter.contains(stueck) &&
                         (wort.startsWith(stueck) || wort.endsWith(stueck)))
                << stueck.toStdString() << " of " << wort.toStdString() << "\n" << gedruckt.toStdString();
        }
      }
    }
  }
}

// A forced line break in a cell breaks no word, also where the next line begins with digits.
TEST(WoerterEinpassen, ALineBrokenByTheTextIsLeftAsItIs) {
  wp::Document doc;
  QTextCursor c(doc.body());
  QTextTable* table = doc.insertTable(c, 1, {60});
  QTextCursor zelle = table->cellAt(0, 0).firstCursorPosition();
  zelle.insertText(QStringLiteral("Am Markt 1") + QChar(QChar::LineSeparator) + QStringLiteral("12345 Zielhausen"));
  EXPECT_EQ(WPTWoerterEinpassen(doc), 0);
  EXPECT_EQ(QTextCursor(table->cellAt(0, 0).lastCursorPosition()).charFormat().fontPointSize(), 0);  // as it was
}

// The real merge of abbreviations in the grade cells of "Zeugnis allgemein".
TEST_F(PreviewWPT, AbbreviationTextsInTheGradeCellsPrintWhole) {
  eintrag(ben, "DE", "NT");
  eintrag(ben, "MA", "TG");
  db::Dataset& ds = pupils("WHERE Vorname='Ben'");
  test::FakeOpener opener;
  TfrmPreviewWPT frm;
  frm.Vorbereiten(klFormularsammlung->GetIDFromName("Zeugnis allgemein"), &ds);
  frm.PDFDokument(dir.file("ben.pdf"));
  const QString text = test::pdfText(dir.file("ben.pdf"));
  // "nicht teilgenommen" may go on two lines, but each word stays whole.
  EXPECT_EQ(text.count(QRegularExpression("\\bteilgenommen\\b")), 2) << text.toStdString();
  EXPECT_EQ(text.count(QRegularExpression("\\bnicht\\b")), 2) << text.toStdString();  // and "nicht versetzt"
}

}  // namespace

namespace {

void taste(QWidget* w, int key, Qt::KeyboardModifiers mod = Qt::NoModifier, const QString& text = {}) {
  QKeyEvent e(QEvent::KeyPress, key, mod, text);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

// The shipped letter: the address stands in the envelope's window (4.5 to 9 cm from the top), and the
// subject begins below it, whether the address has two lines or six.
TEST_F(PreviewWPT, TheLettersSubjectBeginsBelowTheAddressWindow) {
  struct Anschrift {
    const char* eb1;  // guardian "Vorname Name", empty: none (the address names the pupil)
    const char* eb2;
    const char* strasse;
  };
  const Anschrift faelle[] = {
      {"", "", ""},
      {"Eva Adler", "", "Am Markt 1"},
      {"Eva Adler", "Olaf Berg", "Am Markt 1"},
      {"", "", "Am Markt 1"},
      // Names so long that the line wraps.
      {"Maria-Magdalena Wolfeschlegelsteinhausen-Bergerdorff", "Karl-Theodor Nguyễn-Łukasiewicz",
       "Hauptstraße 123, Hinterhaus, 3. Etage links"}};
  constexpr double kPt = 72 / 25.4;
  test::FakeOpener opener;
  int nr = 0;
  for (const Anschrift& a : faelle) {
    SCOPED_TRACE(nr);
    const QString eb1 = QString::fromUtf8(a.eb1), eb2 = QString::fromUtf8(a.eb2);
    db::Query q(&dmData->DBConnection,
                "UPDATE Schueler SET EB1Vorname=:V1, EB1Name=:N1, EB2Vorname=:V2, EB2Name=:N2, Strasse=:S, "
                "PLZ='12345', Ort='Zielhausen' WHERE ID=:ID");
    q.setParam("V1", eb1.section(' ', 0, 0));
    q.setParam("N1", eb1.section(' ', 1));
    q.setParam("V2", eb2.section(' ', 0, 0));
    q.setParam("N2", eb2.section(' ', 1));
    q.setParam("S", QString::fromUtf8(a.strasse));
    q.setParam("ID", ben);
    ASSERT_TRUE(q.execute());
    db::Dataset& ds = pupils("WHERE Vorname='Ben'");
    TfrmPreviewWPT frm;
    frm.Vorbereiten(klFormularsammlung->GetIDFromName("Elternbrief"), &ds);
    const QString pdf = dir.file(QStringLiteral("brief%1.pdf").arg(nr++));
    frm.PDFDokument(pdf);
    const QMap<QString, QRectF> woerter = test::pdfWordBoxes(pdf);
    ASSERT_TRUE(woerter.contains("Information")) << test::pdfText(pdf).toStdString();
    ASSERT_TRUE(woerter.contains("Zielhausen"));
    // The address's last line inside the window, the subject below it.
    EXPECT_LE(woerter["Zielhausen"].bottom(), 90 * kPt);
    EXPECT_GE(woerter["Information"].top(), 90 * kPt);
    // The address keeps its size (the date beside it has the same).
    EXPECT_NEAR(woerter["Zielhausen"].height(), woerter["Hannover,"].height(), 0.5);
  }
}

// A remark typed on the page goes only when the user says so: Escape and " Schließen" ask once
// ("Nein", the default, keeps the window and the remark).
// The letter opens with its own text chosen: typing replaces the placeholder, not the end of the page.
TEST_F(PreviewWPT, TypingStartsInTheLettersFillInField) {
  db::Dataset& ds = pupils();
  TfrmPreviewWPT frm;
  frm.Vorbereiten(klFormularsammlung->GetIDFromName("Elternbrief"), &ds);
  frm.show();
  QApplication::setActiveWindow(&frm);
  frm.Ansicht()->setFocus();
  const QString platzhalter = QStringLiteral("Hier steht Ihr Text an die Eltern.");
  ASSERT_TRUE(wp::toPlainText(frm.Dokument()).contains(platzhalter));
  for (const QChar c : QStringLiteral("Am Freitag ist Wandertag."))
    taste(frm.Ansicht(), c.unicode(), Qt::NoModifier, QString(c));
  const QString text = wp::toPlainText(frm.Dokument());
  EXPECT_FALSE(text.contains(platzhalter));
  const qsizetype getippt = text.indexOf(QStringLiteral("Am Freitag ist Wandertag."));
  EXPECT_GE(getippt, 0);
  EXPECT_LT(getippt, text.indexOf(QStringLiteral("Mit freundlichen Grüßen"))) << text.toStdString();
}

TEST_F(PreviewWPT, EscapeAndCloseAskBeforeATypedRemarkGoes) {
  const int id = addForm("Brief", "Briefe", "STV", form("Brief", {"Vorname@schueler", "Text_DE@zeugnis"}));
  db::Dataset& ds = pupils();
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  frm.show();
  QApplication::setActiveWindow(&frm);
  frm.Ansicht()->setFocus();
  taste(frm.Ansicht(), Qt::Key_Tab);  // into the fill-in field
  for (const QChar c : QStringLiteral("Lina arbeitet mit."))
    taste(frm.Ansicht(), c.unicode(), Qt::NoModifier, QString(c));
  ASSERT_TRUE(wp::toPlainText(frm.Dokument()).contains("Lina arbeitet mit."));
  ASSERT_TRUE(frm.Dokument().isModified());
  for (const auto& schliessen : std::initializer_list<std::function<void()>>{
           [&] { taste(frm.Ansicht(), Qt::Key_Escape); }, [&] { frm.btSchliessen->click(); }}) {
    prompter.enter();
    schliessen();
    EXPECT_EQ(prompter.last().instruction, QString::fromUtf8("Änderungen verwerfen?"));
    EXPECT_EQ(prompter.last().defaultButton, int(ui::mrNo));
    EXPECT_TRUE(frm.isVisible());
  }
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).contains("Lina arbeitet mit."));
  const int shown = prompter.count();
  prompter.button(ui::mrYes);
  taste(frm.Ansicht(), Qt::Key_Escape);
  EXPECT_EQ(prompter.count(), shown + 1);
  EXPECT_FALSE(frm.isVisible());
}

// A remark typed into a pupil's page by keys, then the PDF of all pupils: it is on that pupil's page,
// on no other, still on screen afterwards, and Escape asks before it goes.
TEST_F(PreviewWPT, TheSeriesPdfKeepsARemarkTypedIntoAPupilsPage) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler", "Text_DE@zeugnis"}));
  db::Dataset& ds = pupils();
  test::FakeOpener opener;
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  frm.show();
  QApplication::setActiveWindow(&frm);
  frm.Ansicht()->setFocus();
  taste(frm.Ansicht(), Qt::Key_PageDown, Qt::ControlModifier);
  ASSERT_EQ(ds.recNo(), 2);
  taste(frm.Ansicht(), Qt::Key_Tab);
  taste(frm.Ansicht(), Qt::Key_End);
  for (const QChar c : QStringLiteral(" Sie liest gern.")) taste(frm.Ansicht(), c.unicode(), Qt::NoModifier, QString(c));
  ASSERT_TRUE(wp::toPlainText(frm.Dokument()).contains("Sie liest gern.")) << wp::toPlainText(frm.Dokument()).toStdString();
  const QString pdf = dir.file("Zeugnisse.pdf");
  prompter.modal([](QDialog& d) {
    d.findChild<QRadioButton*>("rbSeriendruck")->setChecked(true);
    d.findChild<QPushButton*>("btPDF")->click();
    return int(QDialog::Rejected);
  });
  prompter.file(pdf);
  taste(frm.Ansicht(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  ASSERT_EQ(opener.opened(), QStringList{pdf});
  const QStringList pages = test::pdfText(pdf).split('\f');
  ASSERT_GE(pages.size(), 6);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(pages.at(2 * i).contains("Sie liest gern."), i == 1) << pages.at(2 * i).toStdString();
  EXPECT_EQ(ds.recNo(), 2);
  EXPECT_TRUE(wp::toPlainText(frm.Dokument()).contains("Sie liest gern."));
  prompter.button(ui::mrNo);
  taste(frm.Ansicht(), Qt::Key_Escape);
  EXPECT_EQ(prompter.last().instruction, QString::fromUtf8("Änderungen verwerfen?"));
  EXPECT_TRUE(frm.isVisible());
  frm.Dokument().setModified(false);
}

// The commands have keys while the page keeps the keyboard, and the print box opened by "PDF" has the
// PDF as its default and proposes every pupil shown.
TEST_F(PreviewWPT, TheCommandsHaveKeysAndThePdfBoxDefaultsToThePdfOfTheClass) {
  const int id = addForm("Zeugnis 4", "Zeugnis", "VXZ", form("Zeugnis", {"Vorname@schueler"}));
  db::Dataset& ds = pupils("WHERE Klasse='4a'");
  TfrmPreviewWPT frm;
  frm.Vorbereiten(id, &ds);
  frm.show();
  QApplication::setActiveWindow(&frm);
  frm.Ansicht()->setFocus();
  // Ctrl+PgDn: the next pupil.
  taste(frm.Ansicht(), Qt::Key_PageDown, Qt::ControlModifier);
  EXPECT_EQ(ds.recNo(), 2);
  taste(frm.Ansicht(), Qt::Key_PageUp, Qt::ControlModifier);
  EXPECT_EQ(ds.recNo(), 1);
  struct Box {
    bool serie = false;
    bool pdfDefault = false;
    QString title;
  };
  const auto box = [&](int key, Qt::KeyboardModifiers mod) {
    Box b;
    prompter.modal([&b](QDialog& d) {
      b.serie = d.findChild<QRadioButton*>("rbSeriendruck")->isChecked();
      b.pdfDefault = d.findChild<QPushButton*>("btPDF")->isDefault();
      b.title = d.objectName();
      return int(QDialog::Rejected);
    });
    taste(frm.Ansicht(), key, mod);
    return b;
  };
  const Box pdf = box(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(pdf.title, "frmPreviewWPTPrint");
  EXPECT_TRUE(pdf.pdfDefault);
  EXPECT_TRUE(pdf.serie);
  const Box drucken = box(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(drucken.title, "frmPreviewWPTPrint");
  EXPECT_FALSE(drucken.pdfDefault);
  // A page changed on screen is printed as it stands: then the current document is proposed.
  frm.Dokument().setModified(true);
  EXPECT_FALSE(box(Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier).serie);
  frm.Dokument().setModified(false);
}
