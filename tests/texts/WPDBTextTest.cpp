// The word processor: merge for the pupil on screen, captions and stepping, form mode, files in
// several formats, the unsaved-changes question, the pupil's document collection, serial PDF.
#include <gtest/gtest.h>

#include <QCoreApplication>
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

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "grades/KLNotensammlung.h"
#include "grades/fTBSelectZeugnis.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/wp/Format.h"
#include "platform/wp/PageView.h"
#include "school/KLDokumente.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchueler.h"
#include "tests/core/DataFixture.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/PdfTools.h"
#include "texts/KLTextbau.h"
#include "texts/KLWPTMerge.h"
#include "texts/fWPDBText.h"
#include "texts/fWPFelder.h"

namespace {

const QString kProg = KLProgName();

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

TEST_F(WPDBText, FormModeLocksAllButTheFillInFields) {
  TfrmWPDBText& w = open(briefDatei());
  EXPECT_EQ(w.Status[1]->text(), "TX");
  w.SetView(vmFormular);
  EXPECT_TRUE(w.Editor()->formMode());
  EXPECT_EQ(w.Status[1]->text(), "FM");
  EXPECT_TRUE(w.lbFormular->isVisibleTo(&w));
  EXPECT_FALSE(w.mnuEinfuegen->isEnabled());
  EXPECT_FALSE(w.mnuAllesMarkieren->isEnabled());
  // The merge keeps form mode on.
  w.MergeCurrentPupil();
  EXPECT_TRUE(w.Editor()->formMode());
  w.SetView(vmNormal);
  EXPECT_FALSE(w.Editor()->formMode());
  EXPECT_TRUE(w.mnuEinfuegen->isEnabled());
  EXPECT_FALSE(w.lbFormular->isVisibleTo(&w));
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
  prompter.file(dir.file("brief.html"));
  w.TextSpeichernUnter();
  EXPECT_TRUE(readFile(dir.file("brief.html")).contains("<html"));
  EXPECT_EQ(w.windowTitle(), kProg + " - Textverarbeitung  [brief.html]");
  EXPECT_FALSE(w.Dokument().isModified());

  type(" Ende");
  prompter.file(dir.file("brief.txt"));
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

  // Save writes into the file the text has; after a pupil change it asks for a new one.
  w.TextSpeichern();
  EXPECT_TRUE(QString::fromUtf8(readFile(dir.file("brief.txt"))).contains("Ende!"));
  w.SchuelerWechseln(true);
  prompter.file(QString());
  type("x");
  w.TextSpeichern();
  EXPECT_EQ(prompter.last().kind, "save");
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
  EXPECT_EQ(text(), QString::fromUtf8("„Hallo” sagte\t„er”"));
  EXPECT_TRUE(w.Dokument().isModified());

  const QList<std::pair<QString, QString>> kuerzel = {
      {"v#", "Anna "}, {"vn#", "Anna Adler "}, {"xyz#", "xyz"}, {" #", " "}, {"V#", "V"}, {"DE#", "Deutsch"}};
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
  EXPECT_EQ(text(), "Sie ist hilfsbereit.");
  EXPECT_TRUE(w.Dokument().isModified());
  // A module stored in the document format keeps its formatting.
  w.btTextbausteine->click();
  waehle("WP2");
  EXPECT_EQ(text(), "Sie ist hilfsbereit.Fett");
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
  // F12 hides the field windows first.
  daten->show();
  prompter.modal([](QDialog&) { return int(QDialog::Rejected); });  // the code prompt, cancelled
  w.TextbausteinEinfuegen();
  EXPECT_FALSE(daten->isVisible());
}

TEST_F(WPDBText, StoringASelectionAsATextModuleNeedsASelection) {
  TfrmWPDBText& w = open(briefDatei());
  prompter.button(ui::mrOk);
  w.AuswahlAlsBaustein(false);
  EXPECT_EQ(messages().value(0), QString::fromUtf8("Bitte zunächst den gewünschten Text mit der Maus markieren"));
}

TEST_F(WPDBText, ChoiceTextAlternatives) {
  EXPECT_EQ(TfrmWPDBText::ChoiceItems("Hallo,Tach,\"Moin Moin\""), (QStringList{"Hallo", "Tach", "Moin Moin"}));
  EXPECT_TRUE(TfrmWPDBText::ChoiceItems("").isEmpty());
}

}  // namespace
