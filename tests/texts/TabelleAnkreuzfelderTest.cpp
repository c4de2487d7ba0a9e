// The check-box table tool on an open data file: the table it builds, its insertion, the settings it
// keeps and the grid's data menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextTable>

#include "core/KLProg.h"
#include "texts/fWPSymbolDlg.h"
#include "platform/files/Codepages.h"
#include "platform/sys/PasswordHash.h"
#include "platform/wp/PageView.h"
#include "platform/wp/Document.h"
#include "platform/wp/Format.h"
#include "platform/wp/Output.h"
#include "tests/support/PdfTools.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/texts/TextbauFixture.h"
#include "texts/fKLWPTTabelleAnkreuzfelder.h"
#include "texts/KLWPT.h"
#include "texts/fTBEditEx.h"
#include "texts/fTBSelect.h"

namespace {

using F = TfrmKLWPTTabelleAnkreuzfelder;

// Runs the check-box table tool on its own document, doc, and reads back the tables it builds; the
// helpers work on the tool's preview document as well as on doc.
class TabelleAnkreuzfelder : public test::TextbauFixture {
 protected:
  // Runs the tool on doc; the handler works in it and closes it.
  bool run(const std::function<void(F&)>& AHandler) {
    QTextCursor c(doc.body());
    // The handler is queued before the tool is built, so it answers the tool's own modal run: the
    // test's handler works in the window, the close button ends it, and the dialog's result is
    // what the modal call hands back.
    prompter.modal([&](QDialog& d) {
      AHandler(static_cast<F&>(d));
      static_cast<F&>(d).btSchliessen->click();
      return d.result();
    });
    F tool;
    // run returns what execute returns; the first test expects true after two insertions.
    return tool.execute(doc, c);
  }
  // Walks the body block by block from its start and returns the first table any block lies in, or
  // nullptr when there is none; callers guard the nullptr with ADD_FAILURE or ASSERT.
  static QTextTable* tabelle(wp::Document& ADoc) {
    for (QTextBlock b = ADoc.body()->begin(); b.isValid(); b = b.next()) {
      QTextCursor c(b);
      if (QTextTable* t = c.currentTable()) return t;
    }
    return nullptr;
  }
  // Selects from the cell's first to its last cursor position and returns that text, so an empty
  // cell gives "" and a tab at the end of the cell is kept.
  static QString zelle(QTextTable* ATable, int r, int c) {
    QTextCursor a = ATable->cellAt(r, c).firstCursorPosition(), b = ATable->cellAt(r, c).lastCursorPosition();
    a.setPosition(b.position(), QTextCursor::KeepAnchor);
    return a.selectedText();
  }
  // Grid cells sit one column right of the table cells they fill: grid (0,1) becomes table cell
  // (0,0), grid (0,5) becomes table cell (0,4).
  static void setze(F& t, int r, int c, const QString& text) { t.sgDaten->item(r, c)->setText(text); }
  // The tests use page 2 as the preview; leaving it and coming back is how they make the preview
  // be built from the current settings.
  static void seite(F& t, int AIndex) { t.pgc->setCurrentIndex(AIndex); }

  wp::Document doc;
};

TEST_F(TabelleAnkreuzfelder, TheDefaultTableWithTextsTitlesAndBoxes) {
  EXPECT_TRUE(run([&](F& t) {
    EXPECT_EQ(t.windowTitle(), "Hilfsmittel - Tabelle mit Ankreuzfeldern erstellen");
    EXPECT_EQ(t.pgc->currentIndex(), 2);
    EXPECT_FALSE(t.btEinfuegen->isHidden());
    // One title row plus eight data rows; the grid's six columns give a table of five.
    EXPECT_EQ(t.sgDaten->rowCount(), 9);
    EXPECT_EQ(t.sgDaten->columnCount(), 6);
    setze(t, 0, 1, "Arbeitsverhalten");
    setze(t, 0, 2, "sehr gut");
    setze(t, 0, 5, "mangelhaft");
    setze(t, 1, 1, "arbeitet sorgfältig");
    t.eZusatztextfeld->setText("Bemerkung_AV");
    // On page 1 the insert button is hidden, on page 2 it shows again.
    seite(t, 1);
    EXPECT_TRUE(t.btEinfuegen->isHidden());
    seite(t, 2);
    QTextTable* table = tabelle(t.FVorschau);
    if (!table) {
      ADD_FAILURE() << "no table";
      return;
    }
    EXPECT_EQ(table->rows(), 9);
    EXPECT_EQ(table->columns(), 5);
    // The width is held in points: 17 cm is 17 / 2.54 * 72, about 481.9 points.
    EXPECT_NEAR(table->format().width().rawValue() * 2.54 / 72.0, 17.0, 0.01);
    // 17 cm less four check-box columns of 1 cm.
    EXPECT_NEAR(table->format().columnWidthConstraints().value(0).rawValue(), wp::mmToLayout(130), 0.01);
    EXPECT_EQ(zelle(table, 0, 0), "Arbeitsverhalten");
    EXPECT_EQ(zelle(table, 0, 1), "sehr gut");
    EXPECT_EQ(zelle(table, 0, 4), "mangelhaft");
    EXPECT_EQ(zelle(table, 1, 0), "arbeitet sorgfältig");
    bool exakt = false;
    // Only the flag from the second call is checked: the data rows' height of 8 is exact.
    EXPECT_NEAR(wp::Document::rowHeight(table, 0, &exakt), 10.0, 0.01);
    EXPECT_NEAR(wp::Document::rowHeight(table, 1, &exakt), 8.0, 0.01);
    EXPECT_TRUE(exakt);
    // One unchecked box of the preset look "X oder Leer" per data cell.
    const QList<wp::TextObject> boxen = t.FVorschau.textObjects();
    // Eight data rows by four check-box columns give 32 boxes.
    EXPECT_EQ(boxen.size(), 8 * 4);
    for (const wp::TextObject& o : boxen) {
      EXPECT_EQ(o.name, "ANKREUZFELD");
      EXPECT_EQ(o.source, "X# ");
      EXPECT_EQ(o.params, "false");
    }
    EXPECT_EQ(t.FVorschau.fieldNames(), QStringList{"Bemerkung_AV"});
    // Inserted twice at the caller's caret.
    t.btEinfuegen->click();
    t.btEinfuegen->click();
  }));
  EXPECT_TRUE(doc.isModified());
  // Two insertions of 32 boxes each.
  EXPECT_EQ(doc.textObjects().size(), 2 * 32);
  // The 17 cm table fits the 16.5 cm of text between the margins.
  const wp::PageSetup page = doc.pageSetup();
  // The page's text width in millimetres, paper width less both side margins.
  const double text = page.paperMm.width() - page.marginsMm.left() - page.marginsMm.right();
  int tables = 0;
  for (QTextFrame* f : doc.body()->rootFrame()->childFrames()) {
    auto* t = qobject_cast<QTextTable*>(f);
    if (!t) continue;
    ++tables;
    double mm = 0;
    for (double w : wp::Document::columnWidthsMm(t)) mm += w;
    EXPECT_LE(mm, text + 0.01);
    // The inserted table's columns add up to at most the text width and lose less than 2 mm to it.
    EXPECT_GT(mm, text - 2);
  }
  // Only tables in doc are counted; the preview's table lives in another document.
  EXPECT_EQ(tables, 2);
  EXPECT_EQ(doc.fieldNames(), QStringList{"Bemerkung_AV"});
  // The column titles stay with the data file, the row texts do not.
  run([&](F& t) {
    EXPECT_EQ(t.sgDaten->item(0, 1)->text(), "Arbeitsverhalten");
    EXPECT_EQ(t.sgDaten->item(0, 5)->text(), "mangelhaft");
    EXPECT_EQ(t.sgDaten->item(1, 1)->text(), "");
  });
}

TEST_F(TabelleAnkreuzfelder, PropertiesShapeTheTableAndAreKept) {
  run([&](F& t) {
    // Two data rows plus the title row give three table rows; three check-box columns plus the
    // text column give four.
    t.eAnzahlZeilen->setValue(2);
    t.eAnzahlSpalten->setValue(3);
    t.eTabellenbreite->setValue(10);
    t.eSpaltenbreiteAKF->setValue(1.5);
    t.eZeilenhoehe->setValue(0);  // rows grow with their content
    t.cbFormatAKF->setCurrentIndex(1);
    t.cbFillTab->setChecked(true);
    setze(t, 1, 1, "liest");
    seite(t, 0);
    seite(t, 2);
    QTextTable* table = tabelle(t.FVorschau);
    if (!table) {
      ADD_FAILURE() << "no table";
      return;
    }
    EXPECT_EQ(table->rows(), 3);
    EXPECT_EQ(table->columns(), 4);
    // The text column gets what the boxes leave: 100 mm less three columns of 15 mm is 55 mm.
    EXPECT_NEAR(table->format().columnWidthConstraints().value(0).rawValue(), wp::mmToLayout(55), 0.01);
    EXPECT_EQ(wp::Document::rowHeight(table, 1), 0.0);
    // With cbFillTab checked the row text is expected to end in a tab.
    EXPECT_EQ(zelle(table, 1, 0), "liest\t");
    // The second box look gives a source other than the preset's "X# ".
    EXPECT_EQ(t.FVorschau.textObjects().value(0).source, "_KLWAKF");
  });
  // The tool keeps its settings in the data file's Einstellungen table under the category
  // HM-TabelleAKF; the test fixes how many rows it writes.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='HM-TabelleAKF'").toInt(), 19);
  // A second run opens on the values the first one stored.
  run([&](F& t) {
    EXPECT_EQ(t.eAnzahlZeilen->value(), 2);
    EXPECT_EQ(t.eAnzahlSpalten->value(), 3);
    EXPECT_DOUBLE_EQ(t.eSpaltenbreiteAKF->value(), 1.5);
    EXPECT_EQ(t.cbFormatAKF->currentIndex(), 1);
    EXPECT_TRUE(t.cbFillTab->isChecked());
  });
}

TEST_F(TabelleAnkreuzfelder, TurnedColumnTitlesAreTurnedTextInPdfAndAfterAReload) {
  run([&](F& t) {
    t.cbTitelRotate->setChecked(true);
    setze(t, 0, 1, "Arbeitsverhalten");
    setze(t, 0, 2, "immer");
    setze(t, 0, 3, "häufig");
    setze(t, 0, 4, "");  // an empty title stays empty
    setze(t, 0, 5, "Łatwo");
    seite(t, 0);
    seite(t, 2);
    t.btEinfuegen->click();
  });
  wp::Document geladen;
  // Saved to the native format and loaded into a new document, so the checks see what a reload
  // gives.
  ASSERT_TRUE(wp::loadNative(geladen, wp::saveNative(doc)));
  QTextTable* table = tabelle(geladen);
  ASSERT_TRUE(table);
  // The text column's title reads across; the check columns' titles are one turned object each.
  EXPECT_EQ(zelle(table, 0, 0), "Arbeitsverhalten");
  const QStringList titel = {"immer", "häufig", "", "Łatwo"};
  for (int col = 1; col <= 4; ++col) {
    const QTextTableCell cell = table->cellAt(0, col);
    QTextCursor c = cell.firstCursorPosition();
    // An empty title gets no turned object, only an empty cell.
    if (titel[col - 1].isEmpty()) {
      EXPECT_EQ(zelle(table, 0, col), "");
      continue;
    }
    EXPECT_EQ(zelle(table, 0, col), QString(QChar::ObjectReplacementCharacter));
    // charFormat reports the character before the cursor, so the cursor has to move past the
    // object to read its format.
    c.movePosition(QTextCursor::NextCharacter);
    EXPECT_EQ(c.charFormat().objectType(), wp::TurnedTextObject);
    EXPECT_EQ(c.charFormat().stringProperty(wp::ObjectTextProperty), titel[col - 1]);
  }
  const QString pdf = dir.file("tabelle.pdf");
  ASSERT_TRUE(wp::writePdf({&geladen}, pdf, {}));
  const QMap<QString, QRectF> boxen = test::pdfWordBoxes(pdf);
  for (const QString w : {"immer", "häufig", "Łatwo"}) {
    ASSERT_TRUE(boxen.contains(w)) << QStringList(boxen.keys()).join(' ').toStdString();
    // A turned word's box in the PDF is more than twice as tall as it is wide; the title read
    // across is wider than tall.
    EXPECT_GT(boxen.value(w).height(), 2 * boxen.value(w).width()) << w.toStdString();
  }
  EXPECT_GT(boxen.value("Arbeitsverhalten").width(), boxen.value("Arbeitsverhalten").height());
}

TEST_F(TabelleAnkreuzfelder, TheDataMenuPastesLoadsAndSavesTheRowTexts) {
  const QString datei = dir.file("zeilen.txt");
  run([&](F& t) {
    seite(t, 1);
    // Three lines: the first is the title, two data rows.
    QApplication::clipboard()->setText("Sozialverhalten\nhilft anderen\nhält Regeln ein\n");
    t.AusZwischenablage();
    EXPECT_EQ(t.eAnzahlZeilen->value(), 2);
    EXPECT_EQ(t.sgDaten->rowCount(), 3);
    EXPECT_EQ(t.sgDaten->item(0, 1)->text(), "Sozialverhalten");
    EXPECT_EQ(t.sgDaten->item(2, 1)->text(), "hält Regeln ein");
    t.sgDaten->setCurrentCell(2, 1);
    // Inserting at row 2 pushes "hält Regeln ein" down and leaves row 2 empty; deleting that row
    // brings it back.
    t.ZeileEinfuegen();
    EXPECT_EQ(t.eAnzahlZeilen->value(), 3);
    EXPECT_EQ(t.sgDaten->item(2, 1)->text(), "");
    t.ZeileLoeschen();
    EXPECT_EQ(t.eAnzahlZeilen->value(), 2);
    t.InZwischenablage();
    // The lines copied are joined by newlines with none after the last.
    EXPECT_EQ(QApplication::clipboard()->text(), "Sozialverhalten\nhilft anderen\nhält Regeln ein");
    prompter.file(datei);
    t.InDateiSpeichern();
    // A longer file than the grid: only as many lines as rows, and the user learns how many were left.
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray zeilen;
    // Twenty lines in the Windows code page, each ending in CR LF.
    for (int i = 0; i < 20; ++i) zeilen += files::toCp1252(QStringLiteral("Zeile ä%1\r\n").arg(i));
    f.write(zeilen);
    f.close();
    // The file to open, then OK for the message about lines left out.
    prompter.file(datei).button(ui::mrOk);
    t.AusDateiLaden();
    EXPECT_EQ(t.sgDaten->rowCount(), 3);
    EXPECT_EQ(t.sgDaten->item(0, 1)->text(), "Zeile ä0");
    EXPECT_EQ(t.sgDaten->item(2, 1)->text(), "Zeile ä2");
    EXPECT_TRUE(prompter.last().content.contains("Die Datei enthält 20 Zeilen")) << prompter.last().content.toStdString();
    // Three grid rows take three lines, so 20 - 3 = 17 are left out.
    EXPECT_TRUE(prompter.last().content.contains("17 Zeile(n) am Ende der Datei wurden nicht übernommen"));
    // As many lines as rows: nothing to say.
    const int gezeigt = prompter.count();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("eins\r\nzwei\r\ndrei\r\n");
    f.close();
    prompter.file(datei);
    t.AusDateiLaden();
    EXPECT_EQ(t.sgDaten->item(2, 1)->text(), "drei");
    EXPECT_EQ(prompter.count(), gezeigt + 1);  // the file dialog only
  });
}

TEST_F(TabelleAnkreuzfelder, ATableSavedAsAModuleComesBackIntoThePreview) {
  wp::Document gespeichert;
  QTextCursor(gespeichert.body()).insertText("Gespeicherte Tabelle");
  // The module's text is the native-format bytes of a document holding one line.
  add(1, "AKT", QString::fromUtf8(wp::saveNative(gespeichert)));
  run([&](F& t) {
    prompter.modal([](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBSelect&>(d);
      for (int r = 0; r < f.Grid->rowCount(); ++r)
        if (f.Grid->item(r, TfrmTBSelect::colKuerzel)->text() == "AKT") emit f.Grid->cellDoubleClicked(r, 2);
      return f.result();
    });
    t.TextbausteinBearbeiten();
    EXPECT_EQ(wp::toPlainText(t.FVorschau), "Gespeicherte Tabelle");
    // The symbol table types into the preview.
    for (QAction* a : t.pmnuText->actions())
      if (a->objectName() == "miSymbol") a->trigger();
    auto* symbole = t.findChild<TWPSymbolDlg*>();
    if (!symbole) {
      ADD_FAILURE() << "no symbol table";
      return;
    }
    // The caret goes to the end of the preview, so the symbol is appended after the text.
    QTextCursor ende(t.FVorschau.body());
    ende.movePosition(QTextCursor::End);
    t.wptResult->setTextCursor(ende);
    symbole->sgZeichen->setCurrentItem(symbole->sgZeichen->findItems("½", Qt::MatchExactly).value(0));
    EXPECT_TRUE(symbole->Einfuegen());
    EXPECT_EQ(wp::toPlainText(t.FVorschau), "Gespeicherte Tabelle½");
    // Inserting carries the edited preview, symbol included, into doc.
    t.btEinfuegen->click();
  });
  EXPECT_EQ(wp::toPlainText(doc), "Gespeicherte Tabelle½");
}

TEST_F(TabelleAnkreuzfelder, RowTextsKeepEveryLetterThroughAFile) {
  const QString datei = dir.file("liste.txt");
  const QStringList texte = {"Titel", "Łukasz", "Ayşe Yılmaz", "Zoë", "Größe"};
  run([&](F& t) {
    t.eAnzahlZeilen->setValue(4);
    seite(t, 1);
    for (int r = 0; r < texte.size(); ++r) setze(t, r, 1, texte[r]);
    prompter.file(datei);
    t.InDateiSpeichern();
  });
  // Saved as UTF-8 with a byte order mark, each of the five lines, title included, ending in CR
  // LF.
  EXPECT_EQ(test::bytesOf(datei), "\xEF\xBB\xBF" + texte.join("\r\n").toUtf8() + "\r\n");
  run([&](F& t) {
    seite(t, 1);
    prompter.file(datei);
    t.AusDateiLaden();
    for (int r = 0; r < texte.size(); ++r) EXPECT_EQ(t.sgDaten->item(r, 1)->text(), texte[r]);
  });
  // Files of older versions are in the Windows code page.
  {
    // The block closes the file before the next run reads it.
    QFile f(datei);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(files::toCp1252("Titel\r\nGröße\r\n"));
  }
  run([&](F& t) {
    seite(t, 1);
    prompter.file(datei);
    t.AusDateiLaden();
    EXPECT_EQ(t.sgDaten->item(1, 1)->text(), "Größe");
  });
}

TEST_F(TabelleAnkreuzfelder, HandEditsInThePreviewSurviveAPageChangeUnlessTheUserLetsThemGo) {
  run([&](F& t) {
    setze(t, 1, 1, "liest");
    seite(t, 1);
    seite(t, 2);
    // A box ticked by hand.
    const wp::TextObject box = t.FVorschau.textObjects().value(0);
    // A box toggled by hand makes the preview differ from what the grid would build.
    ASSERT_TRUE(WPTToggleCheckBox(t.FVorschau, box));
    // The preview as native text, to compare against after each page change.
    const QString vorschau = QString::fromUtf8(wp::saveNative(t.FVorschau));
    // Nothing the table is built from changed: kept without a question.
    seite(t, 0);
    seite(t, 2);
    EXPECT_EQ(QString::fromUtf8(wp::saveNative(t.FVorschau)), vorschau);
    // A changed row text: the user is asked; Enter ("Nein") keeps the preview.
    seite(t, 1);
    setze(t, 1, 1, "schreibt");
    // Enter takes the question's default answer.
    prompter.enter();
    seite(t, 2);
    EXPECT_TRUE(prompter.last().content.contains("von Hand geändert"));
    EXPECT_EQ(QString::fromUtf8(wp::saveNative(t.FVorschau)), vorschau);
    // "Ja" builds the table again from the grid.
    seite(t, 1);
    prompter.button(ui::mrYes);
    seite(t, 2);
    QTextTable* table = tabelle(t.FVorschau);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(zelle(table, 1, 0), "schreibt");
    // The table built again has unchecked boxes; the hand-ticked one is gone.
    EXPECT_EQ(t.FVorschau.textObjects().value(0).params, "false");
  });
}

TEST_F(TabelleAnkreuzfelder, SavingAsAModuleAsksTheAdministratorPassword) {
  klProg->PWAdmin = sys::hashPassword("adm");
  run([&](F& t) {
    // A wrong password, then OK for the message that follows; nothing is saved.
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
    t.btTextbaustein->click();
    // The right password, then the module editor, where the code AKT is typed and saved.
    prompter.modal(test::typePassword("adm")).modal([](QDialog& d) {
      auto& f = dynamic_cast<TfrmTBEditEx&>(d);
      f.edCode->setText("AKT");
      f.btnSpeichern->click();
      return f.result();
    });
    t.btTextbaustein->click();
  });
  // Exactly one module is stored, the one saved with the right password.
  EXPECT_EQ(modules().size(), 1);
  EXPECT_TRUE(klTextbausteine->TBExists("AKT"));
}

}  // namespace
