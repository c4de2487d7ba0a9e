// The pupil import window run as a user would: choose a file, filter, mark, take over, close.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTableView>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "exchange/fSchuelerImport.h"
#include "platform/files/Dbf.h"
#include "platform/sys/PasswordHash.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchule.h"
#include "tests/core/PasswordPrompt.h"
#include "exchange/fSchuelerExport.h"
#include "tests/exchange/SchuelerImportFixture.h"
#include "tests/support/CutTexts.h"
#include "tests/support/UnfriendlyData.h"

namespace {

using test::child;

class SchuelerImportFenster : public test::SchuelerImportFixture {
 protected:
  QString quelle() {
    return sqliteDatei("quelle.db",
                       {"CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name, Vorname, Geburtsdatum DATE, Klasse, "
                        "Geschlecht)",
                        "INSERT INTO Schueler VALUES (1, 'Corr', 'Cem', '2014-03-03', '5a', 'M'), "
                        "(2, 'Bach', 'Ben', '2014-02-02', '5b', 'M'), (3, 'Adler', 'Ada', '2014-01-01', '5a', 'W'), "
                        "(4, 'O''Neill', 'Dan', '2014-04-04', '5''c', 'M')"});
  }
  static void waehle(QComboBox* box, const QString& text) {
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
    emit box->activated(i);
  }
};

// A long name taken over stood cut ("Brückner, A... ✓ übernommen"): the column widens to name and mark.
TEST_F(SchuelerImportFenster, ALongNameStandsWholeBesideItsMark) {
  const QString datei = sqliteDatei(
      "lang.db", {"CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name, Vorname, Geburtsdatum DATE, Klasse, Geschlecht)",
                  "INSERT INTO Schueler VALUES (1, 'Brückner-Hohenstein', 'Annemarie-Luise', '2014-03-03', '1a', 'W')"});
  klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_S", TfrmSchuelerImport::fmtCSV);
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    frm.show();
    frm.btImportFileSelect->click();
    frm.btMarkAll->click();
    frm.btImportAlle->click();
    const QFontMetrics fm(frm.dbgDaten->font());
    const QString name = frm.dbgDaten->model()->index(0, 2).data().toString();
    EXPECT_EQ(name, "Brückner-Hohenstein, Annemarie-Luise");
    EXPECT_GE(frm.dbgDaten->columnWidth(2), fm.horizontalAdvance(name) + fm.horizontalAdvance("✓ übernommen") + 10);
    frm.btClose->click();
    return d.result();
  });
  prompter.file(datei);
  prompter.button(ui::mrOk);  // the result of the take-over
  TfrmSchuelerImport frm;
  frm.execute(".KLWKD");
}

TEST_F(SchuelerImportFenster, ReadFilterMarkTakeOverAndClose) {
  const QString datei = quelle();
  klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_S", 1);
  QString stagingDatei;
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    EXPECT_EQ(frm.cbDatenformat->currentIndex(), TfrmSchuelerImport::fmtKLWKD);  // the marker wins
    frm.cbDatenformat->setCurrentIndex(TfrmSchuelerImport::fmtCSV);  // the extension decides, not the entry
    frm.btImportFileSelect->click();
    stagingDatei = frm.Staging.FileName();
    EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsVorschau);
    EXPECT_EQ(frm.lbRecordCount->text(), "4");
    EXPECT_FALSE(frm.btImportAlle->isEnabled());
    // Listed by name, not in the file's order.
    EXPECT_EQ(frm.dbgDaten->model()->index(0, 2).data().toString(), "Adler, Ada");
    EXPECT_EQ(frm.dbgDaten->model()->index(2, 2).data().toString(), "Corr, Cem");

    // Filter values go in as parameters: a quote in a class is just a character.
    waehle(frm.cbKlasse, "5'c");
    EXPECT_EQ(frm.lbRecordCount->text(), "1");
    waehle(frm.cbKlasse, "5a");
    EXPECT_EQ(frm.lbRecordCount->text(), "2");
    frm.btMarkAll->click();
    EXPECT_TRUE(frm.btImportAlle->isEnabled());
    // The count appearing neither widens the window nor moves a button, and shows whole.
    frm.show();
    QApplication::processEvents();
    const QSize groesse = frm.size();
    const QPoint knopf = frm.btImportAlle->mapTo(&frm, QPoint());
    frm.btImportAlle->click();
    EXPECT_EQ(frm.lbImportAnzahl->text(), "Übernommen: 2 Datensätze");
    QApplication::processEvents();
    EXPECT_EQ(frm.size(), groesse);
    EXPECT_EQ(frm.btImportAlle->mapTo(&frm, QPoint()), knopf);
    EXPECT_EQ(test::cutTexts(frm).join(" / ").toStdString(), "");
    EXPECT_EQ(frm.FAnzahlImportOK, 2);
    // The grid shows both rows unmarked and taken over at once.
    for (int row = 0; row < 2; ++row) {
      EXPECT_EQ(frm.dbgDaten->model()->index(row, 0).data(Qt::CheckStateRole), Qt::Unchecked);
      EXPECT_TRUE(frm.dbgDaten->model()->index(row, 2).data(Qt::ToolTipRole).toString().endsWith("\n✓ übernommen"));
    }

    // The single transfer takes the current row whatever its mark.
    waehle(frm.cbKlasse, "<Alle>");
    frm.Staging.Table().locate("Name", "Bach");
    frm.btImportEinzel->click();
    EXPECT_EQ(frm.FAnzahlImportOK, 3);
    // Taking the same row again is refused, and says why.
    frm.Staging.Table().locate("Name", "Bach");
    frm.btImportEinzel->click();
    EXPECT_EQ(frm.FAnzahlImportOK, 3);
    EXPECT_EQ(frm.FAnzahlImportFehler, 1);
    EXPECT_TRUE(prompter.anyContains("Bereits übernommen."));
    frm.btClose->click();
    return d.result();
  });
  prompter.file(datei);
  prompter.button(ui::mrOk);  // result of the marked rows; the single row needs none
  prompter.button(ui::mrOk);  // the refused single row

  TfrmSchuelerImport frm;
  EXPECT_EQ(frm.execute(".KLWKD"), 1);
  EXPECT_EQ(pupils("Name, Klasse"), lines({"Adler|5a", "Bach|5b", "Corr|5a"}));
  EXPECT_FALSE(QFile::exists(stagingDatei));
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ImportFormat_S", -1), TfrmSchuelerImport::fmtCSV);
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "ImportOrdner_S", {}), dir.path());
  EXPECT_TRUE(prompter.anyContains("Schüler eingefügt: 2"));
}

// Rows taken over carry their mark whole at the right end of the name, however long the name and
// whatever its letters; the cell cuts the name short instead, and its tooltip holds it whole.
TEST_F(SchuelerImportFenster, EveryRowTakenOverShowsItsMarkWhole) {
  const QStringList namen{"Wolfeschlegelsteinhausen-Bergerdorff|Anna-Łucja Małgorzata", "Nguyễn Thị Minh Khai|Bảo Ngọc",
                          "Öztürk-Çağlayan|Ayşe Gülşen", "Mu\u0308ller-Lu\u0308denscheidt|Jürgen", "Ott|Ida",
                          "Ødegård-Šťastná|Zoë Ōtsuka"};
  QStringList werte;
  for (qsizetype i = 0; i < namen.size(); ++i)
    werte << QStringLiteral("(%1, '%2', '%3', '2014-01-01', '5a', 'W')")
                 .arg(i + 1)
                 .arg(namen[i].section('|', 0, 0), namen[i].section('|', 1, 1));
  werte << "(20, 'Bach', 'Ben', '2014-01-01', '6a', 'M')"
        << "(21, 'Zorn', 'Zoe', '2014-01-01', '6a', 'W')";
  const QString datei =
      sqliteDatei("lang.db", {"CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name, Vorname, Geburtsdatum DATE, Klasse, "
                              "Geschlecht)",
                              "INSERT INTO Schueler VALUES " + werte.join(", ")});
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    frm.resize(900, 600);
    frm.show();
    frm.btImportFileSelect->click();
    waehle(frm.cbKlasse, "5a");
    frm.btMarkAll->click();
    frm.btImportAlle->click();
    EXPECT_EQ(frm.FAnzahlImportOK, int(namen.size()));
    waehle(frm.cbKlasse, "<Alle>");
    frm.Staging.Table().locate("Name", "Bach");  // the selected row is not one of those compared
    QApplication::processEvents();

    QTableView* grid = frm.dbgDaten;
    const QImage bild = grid->viewport()->grab().toImage();
    const int breite = grid->fontMetrics().horizontalAdvance("✓ übernommen");
    // The right end of a row's name cell as painted, as wide as the mark.
    const auto ende = [&](int row) {
      const QRect zelle = grid->visualRect(grid->model()->index(row, 2));
      return bild.copy(QRect(zelle.right() - 4 - breite, zelle.top(), breite, zelle.height()));
    };
    QImage mit, ohne;
    for (int row = 0; row < grid->model()->rowCount(); ++row) {
      const QModelIndex name = grid->model()->index(row, 2);
      const QString text = name.data().toString();
      if (text == "Bach, Ben") continue;
      const bool uebernommen = text != "Zorn, Zoe";
      EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), text + (uebernommen ? "\n✓ übernommen" : "")) << row;
      if (!uebernommen) {
        ohne = ende(row);
        continue;
      }
      // The same mark at the same place in every row taken over, long name or short.
      if (mit.isNull()) mit = ende(row);
      EXPECT_EQ(ende(row), mit) << text.toStdString();
    }
    EXPECT_FALSE(ohne.isNull());
    EXPECT_NE(ohne, mit);  // the mark is painted, not blank
    frm.btClose->click();
    return d.result();
  });
  prompter.file(datei);
  prompter.button(ui::mrOk);  // the result of the transfer
  TfrmSchuelerImport frm;
  EXPECT_EQ(frm.execute({}), 1);
}

// Each source in the list names the files its open dialog offers first (workbooks with the text tables).
TEST_F(SchuelerImportFenster, EachSourceNamesTheFilesItsDialogOffers) {
  const auto muster = [](const QString& text) {
    QStringList m;
    static const QRegularExpression stern(QStringLiteral("\\*[^\\s;)]*"));
    for (auto it = stern.globalMatch(text); it.hasNext();) m << it.next().captured();
    m.sort();
    return m;
  };
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    for (int format = 0; format < TfrmSchuelerImport::fmtDaNiS; ++format) {
      frm.cbDatenformat->setCurrentIndex(format);
      prompter.file({});  // cancelled
      frm.btImportFileSelect->click();
      const QString angeboten = prompter.last().instruction.section(QStringLiteral(";;"), 0, 0);
      EXPECT_EQ(muster(frm.cbDatenformat->currentText()), muster(angeboten)) << angeboten.toStdString();
    }
    frm.cbDatenformat->setCurrentIndex(TfrmSchuelerImport::fmtCSV);
    EXPECT_TRUE(frm.lbHinweis->text().contains("Excel-Tabellen (.xlsx, .xls)"));
    d.reject();
    return d.result();
  });
  TfrmSchuelerImport frm;
  frm.execute({});
}

// Pupils taken over at levels a primary school does not keep: the window names the levels and offers
// to widen the school's to them, widening being the default; levels inside ask nothing.
TEST_F(SchuelerImportFenster, LevelsOutsideTheSchoolsAreNamedAndWidenedOnRequest) {
  const QString datei =
      sqliteDatei("stufen.db", {"CREATE TABLE Schueler (ID INTEGER PRIMARY KEY, Name, Vorname, Geburtsdatum DATE, "
                                "Klasse, Stufe, Geschlecht)",
                                "INSERT INTO Schueler VALUES (1, 'Adler', 'Ada', '2014-01-01', '5a', 5, 'W'), "
                                "(2, 'Bach', 'Ben', '2013-02-02', '6b', 6, 'M'), "
                                "(3, 'Corr', 'Cem', '2012-03-03', '7a', 7, 'M'), "
                                "(4, 'Dorn', 'Dana', '2018-04-04', '3a', 3, 'W'), "
                                "(5, 'Eck', 'Eva', '2009-05-05', '10a', 10, 'W'), "
                                "(6, 'Fink', 'Fay', '2009-06-06', '10a', 10, 'W')"});
  struct Fall {
    const char* name;
    bool einzel;           // only Dorn (level 3) taken over by the single transfer, else all marked
    int antwort;           // the answer to the question, mrNone: no question expected
    int von, bis;          // the school's levels afterwards
  };
  const Fall faelle[] = {
      {"all, Enter widens", false, -1, 1, 10},
      {"all, kept", false, ui::mrCustom2, 1, 4},
      {"only level 3 asks nothing", true, ui::mrNone, 1, 4},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.name);
    klSchule->StufeVon = 1;
    klSchule->StufeBis = 4;
    ASSERT_TRUE(SchuldatenSaveDB());
    ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Schueler"));
    ui::Shown frage;
    const size_t vorher = prompter.shown().size();
    prompter.modal([&](QDialog& d) {
      auto& frm = static_cast<TfrmSchuelerImport&>(d);
      frm.btImportFileSelect->click();
      if (!f.einzel) {
        frm.btMarkAll->click();
        frm.btImportAlle->click();
      } else {
        frm.Staging.Table().locate("Name", "Dorn");
        frm.btImportEinzel->click();
      }
      for (size_t i = vorher; i < prompter.shown().size(); ++i)
        if (prompter.shown()[i].instruction.contains("Stufen")) frage = prompter.shown()[i];
      frm.btClose->click();
      return d.result();
    });
    prompter.file(datei);
    if (!f.einzel) prompter.button(ui::mrOk);  // the result of the marked rows
    if (f.antwort == -1) prompter.enter();
    else if (f.antwort != ui::mrNone) prompter.button(f.antwort);
    TfrmSchuelerImport frm;
    frm.execute({});
    if (f.antwort == ui::mrNone) {
      EXPECT_TRUE(frage.instruction.isEmpty());
    } else {
      EXPECT_EQ(frage.instruction, "Übernommene Schüler in Stufen, die die Schule nicht führt");
      EXPECT_TRUE(frage.content.contains("Stufen der Schüler: 5 bis 7, 10; die Schule führt die Stufen 1 bis 4"))
          << frage.content.toStdString();
      EXPECT_EQ(frage.defaultButton, ui::mrCustom1);
    }
    EXPECT_EQ(klSchule->StufeVon, f.von);
    EXPECT_EQ(klSchule->StufeBis, f.bis);
    // Stored in the file, not only in the window's school object.
    ASSERT_TRUE(SchuldatenLoadDB());
    EXPECT_EQ(klSchule->StufeBis, f.bis);
  }
}

TEST_F(SchuelerImportFenster, AdministratorPasswordAndReadOnlyAreCheckedByTheWindow) {
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  prompter.modal(test::typePassword("falsch"));
  prompter.button(ui::mrOk);  // wrong password
  {
    TfrmSchuelerImport frm;
    EXPECT_EQ(frm.execute({}), 0);
  }
  klProg->PWAdmin.clear();
  klProg->ReadOnly = true;
  prompter.button(ui::mrOk);
  {
    TfrmSchuelerImport frm;
    EXPECT_EQ(frm.execute({}), 0);
  }
  klProg->ReadOnly = false;
  EXPECT_TRUE(prompter.anyContains("Schreibschutz aktiv"));
  EXPECT_EQ(prompter.count("modal"), 1);  // only the password prompt, never the window
}

// Tab goes through the buttons under the preview as they stand, so Tab from "Einzelschüler
// übernehmen" reaches "Alle markierten Schüler übernehmen", not "Schließen".
TEST_F(SchuelerImportFenster, TabFollowsTheButtonsFromLeftToRight) {
  const QString datei = quelle();
  QStringList reihe;
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    d.show();
    QApplication::setActiveWindow(&d);
    frm.btImportFileSelect->click();
    frm.btMarkAll->click();
    frm.btMarkAll->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 4; ++i) {
      QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
      QCoreApplication::sendEvent(QApplication::focusWidget(), &tab);
      reihe << QApplication::focusWidget()->objectName();
    }
    d.reject();
    return d.result();
  });
  prompter.file(datei);
  TfrmSchuelerImport frm;
  frm.execute({});
  EXPECT_EQ(reihe.join(" ").toStdString(), "btMarkNone btImportEinzel btImportAlle btClose");
}

// Enter right away starts no step: each button is pressed on purpose only.
TEST_F(SchuelerImportFenster, EnterStartsNoStep) {
  int fenster = 0;
  prompter.modal([&](QDialog& d) {
    d.show();
    fenster = prompter.count("modal");
    for (QPushButton* b : d.findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
    for (const Qt::Key taste : {Qt::Key_Return, Qt::Key_Enter}) {
      QKeyEvent enter(QEvent::KeyPress, taste, Qt::NoModifier);
      QCoreApplication::sendEvent(&d, &enter);
    }
    EXPECT_EQ(prompter.count("modal"), fenster);  // "Abgänger" did not open
    EXPECT_TRUE(d.isVisible());
    d.reject();
    return d.result();
  });
  TfrmSchuelerImport frm;
  frm.execute({});
  EXPECT_EQ(prompter.count("modal"), fenster);
}

TEST_F(SchuelerImportFenster, UnknownKindsAndSourcesWithoutRowsSaySo) {
  const QString pdf = datei("liste.pdf", "%PDF");
  const QString leer = sqliteDatei("leer.db", {"CREATE TABLE Schueler (Name, Vorname)"});
  prompter.modal([&](QDialog& d) {
    auto& frm = static_cast<TfrmSchuelerImport&>(d);
    frm.btImportFileSelect->click();
    frm.btImportFileSelect->click();
    EXPECT_EQ(frm.pcMain->currentWidget(), frm.tsStart);
    d.reject();  // the title bar's close stores nothing
    return d.result();
  });
  prompter.file(pdf);
  prompter.button(ui::mrOk);
  prompter.file(leer);
  prompter.button(ui::mrOk);
  TfrmSchuelerImport frm;
  EXPECT_EQ(frm.execute({}), 0);
  EXPECT_TRUE(prompter.anyContains("gibt es keine Importfunktion"));
  EXPECT_TRUE(prompter.anyContains("enthält keine Schülerdaten, die sich übernehmen lassen"));
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ImportFormat_S", -1), -1);
}

TEST_F(SchuelerImportFenster, ImportAndExportOpenedAndClosedLeaveTheFileAsItWas) {
  test::addUnfriendlyData();
  const QStringList vorher = test::fileRows();
  prompter.modal([](QDialog& d) {
    static_cast<TfrmSchuelerImport&>(d).btClose->click();
    return d.result();
  });
  {
    TfrmSchuelerImport frm;
    EXPECT_EQ(frm.execute({}), 1);
  }
  prompter.modal([](QDialog& d) {
    child<QPushButton>(d, "btnCancel")->click();
    return d.result();
  });
  {
    TfrmSchuelerExport frm;
    EXPECT_FALSE(frm.Execute());
  }
  EXPECT_EQ(test::rowChanges(vorher, test::fileRows()), "");
}

TEST_F(SchuelerImportFenster, DBaseAndXmlFilesWithoutPupilsSaySo) {
  const QString dbf = dir.file("leer.dbf");
  {
    files::DbfWriter w;
    ASSERT_TRUE(w.create(dbf, {{"NAME", 'C', 20, 0}, {"VORNAME", 'C', 20, 0}}));
    ASSERT_TRUE(w.close());
  }
  const QStringList dateien = {dbf, datei("leer.xml", "<KLW-Schule><Schueler/></KLW-Schule>"),
                               datei("danis.xml", "<danis/>")};
  for (const QString& d : dateien) {
    SCOPED_TRACE(d.toStdString());
    prompter.modal([](QDialog& dlg) {
      static_cast<TfrmSchuelerImport&>(dlg).btImportFileSelect->click();
      dlg.reject();
      return dlg.result();
    });
    prompter.file(d);
    prompter.button(ui::mrOk);
    const size_t vorher = prompter.shown().size();
    TfrmSchuelerImport frm;
    frm.execute({});
    bool gesagt = false;
    for (size_t i = vorher; i < prompter.shown().size(); ++i)
      gesagt = gesagt || prompter.shown().at(i).content.contains("enthält keine Schülerdaten");
    EXPECT_TRUE(gesagt);
  }
}

}  // namespace
