// The grade import, grade export and per-class data-file windows, driven through the prompt seam.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "tests/support/CutTexts.h"
#include "app/fMain.h"
#include "exchange/KLNotenExport.h"
#include "exchange/fExportKLWKladdedatei.h"
#include "exchange/fNotensammlungExport.h"
#include "exchange/fNotensammlungImport.h"
#include "school/klSchuleSchule.h"
#include "tests/core/DataFixture.h"
#include "tests/support/FakeOpener.h"
#include "tests/support/SmallDisk.h"

using test::child;

namespace {

class GradeWindows : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("schule.klwkd"), "geheim");
  }

  QString csv() {
    return writeFile(dir.file("noten.csv"),
                     "Name;Vorname;Klasse;SJ;HJ;FachKZ;Note;Text\n"
                     "Berg;Tom;5a;2020;1;DE;2;\n"
                     "Berg;Tom;5a;2020;2;DE;3;\n"
                     "Kuhn;Ida;5b;2021;1;MA;1;\n"
                     "Kuhn;Ida;5b;2021;1;;1;\n");
  }
  int grades() { return scalar("SELECT COUNT(*) FROM Notensammlung").toInt(); }
};

QStringList items(QComboBox* c) {
  QStringList l;
  for (int i = 0; i < c->count(); ++i) l << c->itemText(i);
  return l;
}

}  // namespace

// Taken over into a data file whose disk has run full: nothing of it stays, and one message says so
// with the disk's folder, not one per row nor a code.
TEST_F(GradeWindows, ATakeOverOntoAFullDiskKeepsTheFileAndSaysSoOnce) {
  test::SmallDisk disk(8 * 1024 * 1024);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  create(disk.file("schule.klwkd"), "geheim");
  addPupil("Berg", "Tom", "5a");
  QStringList shown;
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.cbFormat->setCurrentIndex(0);
    w.btnDatei->click();  // answers with the CSV file
    w.cbNurVorhandene->setChecked(false);
    w.btnAlle->click();
    const QByteArray before = test::bytesOf(disk.file("schule.klwkd"));
    EXPECT_TRUE(disk.fill());
    const size_t from = prompter.shown().size();
    // The pupil the take-over would create is named and asked for first.
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    w.btnAlleUebernehmen->click();
    EXPECT_EQ(prompter.shown().at(from).instruction, "1 Schüler neu anlegen?");
    EXPECT_TRUE(prompter.shown().at(from).content.contains("Kuhn, Ida"));
    for (size_t i = from; i < prompter.shown().size(); ++i)
      if (prompter.shown()[i].kind == "message") shown << prompter.shown()[i].content;
    EXPECT_EQ(w.Uebernommen(), 0);
    EXPECT_EQ(test::bytesOf(disk.file("schule.klwkd")), before);
    // With room again the same rows go in: none of them counts as taken over already.
    disk.empty();
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    w.btnAlleUebernehmen->click();
    EXPECT_EQ(w.Uebernommen(), 3);
    // ... and named again once created.
    EXPECT_EQ(prompter.last().instruction, "1 Schüler neu angelegt");
    EXPECT_TRUE(prompter.last().content.contains("Kuhn, Ida"));
    EXPECT_FALSE(w.mmAbgelehnt->toPlainText().contains("bereits übernommen"));
    w.btnSchliessen2->click();
    return d.result();
  });
  prompter.file(csv());
  TfrmNotensammlungImport frm;
  frm.execute(QString());
  ASSERT_EQ(shown.size(), 1) << shown.join("\n|\n").toStdString();
  EXPECT_TRUE(shown[0].startsWith("Die Zeugnisdaten konnten nicht gespeichert werden; die Datei blieb unverändert."));
  EXPECT_TRUE(shown[0].contains(QStringLiteral("Auf dem Datenträger von \"%1\" ist kein Platz mehr frei")
                                    .arg(QDir::toNativeSeparators(disk.path()))))
      << shown[0].toStdString();
  EXPECT_FALSE(shown[0].contains("Datenbankfehler"));
  EXPECT_EQ(grades(), 3);
  dmData->DBClose();  // before the disk goes
}

TEST_F(GradeWindows, ImportReadsFiltersMarksAndTakesOver) {
  addPupil("Berg", "Tom", "5a");
  klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_N", 2);
  QString staging;
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    EXPECT_EQ(w.cbFormat->currentIndex(), 2);  // the stored format
    EXPECT_FALSE(w.cbZeichensatz->isHidden());
    w.cbFormat->setCurrentIndex(0);
    EXPECT_TRUE(w.cbZeichensatz->isHidden());
    w.btnDatei->click();  // answers with the CSV file
    staging = w.StagingFile();
    EXPECT_EQ(w.pgc->currentWidget(), w.tsVorschau);
    EXPECT_EQ(items(w.cbHalbjahr), (QStringList{"<Alle>", "2020-1", "2020-2", "2021-1"}));
    EXPECT_EQ(items(w.cbKlasse), (QStringList{"<Alle>", "5a", "5b"}));
    EXPECT_EQ(w.lbAnzahl->text(), "3");
    EXPECT_TRUE(w.mmAbgelehnt->toPlainText().contains("Zeile 5: Fach fehlt"));
    EXPECT_FALSE(w.btnAlleUebernehmen->isEnabled());
    EXPECT_TRUE(w.cbNurVorhandene->isChecked());
    // A mark ticked in the grid is saved with its row and allows the take-over.
    QAbstractItemModel* m = w.Grid->model();
    EXPECT_TRUE(m->setData(m->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(w.btnAlleUebernehmen->isEnabled());

    w.btnAlle->click();
    EXPECT_TRUE(w.btnAlleUebernehmen->isEnabled());
    w.cbKlasse->setCurrentIndex(2);  // 5b
    EXPECT_EQ(w.lbAnzahl->text(), "1");
    w.btnKein->click();
    EXPECT_FALSE(w.btnAlleUebernehmen->isEnabled());
    w.cbKlasse->setCurrentIndex(1);  // 5a: its marks stayed; the rows hidden by the filter are not taken
    w.btnAlle->click();
    // The count appearing neither widens the window nor moves a button; nothing is cut.
    w.show();
    // In the window's smallest size every column up to the grade stands whole in view, and the text
    // after it begins in view (a grade column of a fixed width stood cut at the edge: "Not").
    w.resize(w.minimumSize());
    QApplication::processEvents();
    const QHeaderView* kopf = w.Grid->horizontalHeader();
    for (int c : {2, 6, 7, 8, 9}) {
      EXPECT_GE(kopf->sectionSize(c), kopf->sectionSizeHint(c)) << c;
      EXPECT_LE(kopf->sectionViewportPosition(c) + kopf->sectionSize(c), w.Grid->viewport()->width()) << c;
    }
    EXPECT_LT(kopf->sectionViewportPosition(10), w.Grid->viewport()->width());
    const QSize groesse = w.size();
    const QPoint knopf = w.btnSchliessen2->mapTo(&w, QPoint());
    w.btnAlleUebernehmen->click();
    EXPECT_EQ(w.Uebernommen(), 2);
    EXPECT_EQ(w.lbUebernommen->text(), "Übernommen: 2 Datensätze");
    QApplication::processEvents();
    EXPECT_EQ(w.size(), groesse);
    EXPECT_EQ(w.btnSchliessen2->mapTo(&w, QPoint()), knopf);
    EXPECT_EQ(test::cutTexts(w).join(" / ").toStdString(), "");
    w.cbKlasse->setCurrentIndex(0);
    EXPECT_EQ(w.lbAnzahl->text(), "3");
    w.btnAlle->click();
    w.btnAlleUebernehmen->click();  // a second time: the rows taken over stay as they are
    EXPECT_EQ(w.Uebernommen(), 2);
    // The count has room for its longest form too (beside the buttons it was cut on the screen).
    QApplication::processEvents();
    EXPECT_GE(w.lbUebernommen->width(),
              w.lbUebernommen->fontMetrics().horizontalAdvance("Übernommen: 9999 Datensätze, unverändert: 9999"));
    EXPECT_TRUE(w.mmAbgelehnt->toPlainText().contains("Berg, Tom (DE): bereits übernommen"));
    // The pupil of 5b is not in the file: with "nur vorhandene Schüler" the row is refused.
    EXPECT_TRUE(w.mmAbgelehnt->toPlainText().contains("Kuhn, Ida (MA): Schüler nicht vorhanden"));
    w.cbKlasse->setCurrentIndex(2);
    w.cbNurVorhandene->setChecked(false);
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    w.btnEinzel->click();  // the current row, marked or not
    EXPECT_EQ(w.Uebernommen(), 3);
    // The pupil created is told as a note on an entry taken over, not among the refused ones.
    for (const QString& zeile : w.mmAbgelehnt->toPlainText().split('\n'))
      if (zeile.contains("neu angelegt")) {
        EXPECT_TRUE(zeile.startsWith("Hinweis (übernommen): Kuhn, Ida")) << zeile.toStdString();
      }
    EXPECT_TRUE(w.mmAbgelehnt->toPlainText().contains("Hinweis (übernommen): Kuhn, Ida"));
    w.btnSchliessen2->click();
    return d.result();
  });
  prompter.file(csv());
  TfrmNotensammlungImport frm;
  EXPECT_EQ(frm.execute(QString()), 1);
  EXPECT_EQ(grades(), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler WHERE Name='Kuhn'").toInt(), 1);
  EXPECT_FALSE(staging.isEmpty());
  EXPECT_FALSE(QFile::exists(staging));
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ImportFormat_N", -1), 0);
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "ImportOrdner_N", {}), dir.path());
}

// The take-over counts its rows beside the buttons; cancelled half-way it leaves the data file as it
// was (no grade, no pupil made) and says so, and the rows can then be taken over to the end.
// A long name keeps its mark beside it once taken over: the column widens instead of wrapping it.
TEST_F(GradeWindows, ANameTakenOverKeepsItsMarkOnItsLine) {
  addPupil("Lindqvist-Hoffmann", "Alexandra-Marie", "1a");
  writeFile(dir.file("lang.csv"), "Name;Vorname;Klasse;SJ;HJ;FachKZ;Note;Text\n"
                                  "Lindqvist-Hoffmann;Alexandra-Marie;1a;2026;1;DE;2;\n");
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.cbFormat->setCurrentIndex(0);
    w.btnDatei->click();
    w.show();
    w.btnAlle->click();
    w.btnAlleUebernehmen->click();
    EXPECT_EQ(w.Uebernommen(), 1);
    const QModelIndex name = w.Grid->model()->index(0, 2);
    EXPECT_TRUE(name.data().toString().endsWith(QString::fromUtf8("✓")));
    EXPECT_GT(w.Grid->columnWidth(2), w.Grid->fontMetrics().horizontalAdvance(name.data().toString()));
    w.btnSchliessen2->click();
    return d.result();
  });
  prompter.file(dir.file("lang.csv"));
  TfrmNotensammlungImport frm;
  EXPECT_EQ(frm.execute(QString()), 1);
}

TEST_F(GradeWindows, ATakeOverCountsAndACancelledOneTakesNothing) {
  addPupil("Berg", "Tom", "5a");
  QStringList waehrend, meldungen;
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.cbFormat->setCurrentIndex(0);
    w.btnDatei->click();
    w.cbNurVorhandene->setChecked(false);
    w.btnAlle->click();
    // The user's click arrives at the first look the run gives the window.
    QTimer::singleShot(0, &w, [&] {
      waehrend << w.lbUebernommen->text() << w.btnSchliessen2->text();
      waehrend << (w.btnEinzel->isEnabled() ? "Einzel frei" : "Einzel gesperrt");
      w.btnSchliessen2->click();
    });
    const size_t from = prompter.shown().size();
    // The pupil to be created is asked for before the run starts.
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    w.btnAlleUebernehmen->click();
    for (size_t i = from; i < prompter.shown().size(); ++i)
      if (prompter.shown()[i].kind == "message") meldungen << prompter.shown()[i].content;
    EXPECT_EQ(w.Uebernommen(), 0);
    EXPECT_EQ(grades(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler WHERE Name='Kuhn'").toInt(), 0);
    EXPECT_EQ(w.btnSchliessen2->text(), "Schließen");
    EXPECT_TRUE(w.btnEinzel->isEnabled());
    prompter.button(ui::mrCustom1).button(ui::mrOk);
    w.btnAlleUebernehmen->click();
    EXPECT_EQ(w.Uebernommen(), 3);
    EXPECT_FALSE(w.mmAbgelehnt->toPlainText().contains("bereits übernommen"));
    w.btnSchliessen2->click();
    return d.result();
  });
  prompter.file(csv());
  TfrmNotensammlungImport frm;
  EXPECT_EQ(frm.execute(QString()), 1);
  EXPECT_EQ(waehrend, (QStringList{"Übernahme: 1 von 3", "Abbrechen", "Einzel gesperrt"}));
  EXPECT_EQ(meldungen, QStringList{"Die Übernahme wurde abgebrochen; es wurden keine Noten übernommen."});
  EXPECT_EQ(grades(), 3);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Schueler WHERE Name='Kuhn'").toInt(), 1);
}

namespace {

// True when this process holds the file open.
bool offen(const QString& ADatei) {
  const QString pfad = QFileInfo(ADatei).canonicalFilePath();
  for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
    if (fd.symLinkTarget() == pfad) return true;
  return false;
}

}  // namespace

// The class files of several classes are chosen together: one password typed opens all that have it,
// a file with another password or a damaged one asks as before, and the rows of all are taken over in
// one run.
TEST_F(GradeWindows, ClassFilesChosenTogetherAskThePasswordOnce) {
  const qint64 berg = addPupil("Berg", "Tom", "5a");
  const qint64 kuhn = addPupil("Kuhn", "Ida", "5b");
  const qint64 alt = addPupil("Alt", "Max", "5c");
  addNote(berg, "DE", "2", 2020, 1);
  addNote(kuhn, "MA", "1", 2020, 1);
  addNote(alt, "EN", "3", 2020, 1);
  QStringList fehler;
  const QString a = dir.file("a.klwkd"), b = dir.file("b.klwkd"), c = dir.file("c.klwkd");
  ASSERT_TRUE(ExportKladdedatei(a, "kl", "5a", {}, fehler));
  ASSERT_TRUE(ExportKladdedatei(b, "anders", "5b", {}, fehler));
  ASSERT_TRUE(ExportKladdedatei(c, "kl", "5c", {}, fehler));
  // Whole pages without SQLite's header: taken for an encrypted file that no password opens.
  const QString kaputt = writeFile(dir.file("kaputt.klwkd"), QByteArray(4096, 'x'));
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Notensammlung"));
  QStringList banner;
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.cbFormat->setCurrentIndex(6);
    prompter.files({a, b, kaputt, c});
    prompter.modal([&](QDialog& p) {
      // Asked while the first file is read: the banner counts the files.
      banner << w.lbDatei->text();
      return test::filePassword("kl")(p);
    });
    prompter.button(ui::mrOk).modal(test::filePassword("anders"));  // b: wrong, then its own
    prompter.button(ui::mrOk).modal(test::cancelDialog);            // the damaged one: given up
    w.btnDatei->click();
    banner << w.lbDatei->text() << w.lbAnzahl->text();
    w.btnAlle->click();
    w.btnAlleUebernehmen->click();
    EXPECT_EQ(w.Uebernommen(), 3);
    w.btnSchliessen2->click();
    return d.result();
  });
  TfrmNotensammlungImport frm;
  EXPECT_EQ(frm.execute(".KLWKD"), 1);
  EXPECT_EQ(banner, (QStringList{"a.klwkd (1 von 4)", "3 Dateien", "3"}));
  QStringList meldungen;
  for (const ui::Shown& s : prompter.shown())
    if (s.kind == "message") meldungen << s.content;
  EXPECT_EQ(meldungen, (QStringList{"Das Dateikennwort für \"b.klwkd\" ist falsch.\n\nBitte geben Sie das Kennwort noch einmal ein.",
                                    "Das Dateikennwort für \"kaputt.klwkd\" ist falsch.\n\nBitte geben Sie das Kennwort noch einmal ein."}));
  EXPECT_EQ(scalar("SELECT group_concat(FachKZ || Note, ' ') FROM (SELECT FachKZ, Note FROM Notensammlung ORDER BY FachKZ)").toString(),
            "DE2 EN3 MA1");
  for (const QString& k : {a, b, c, kaputt}) EXPECT_FALSE(offen(k)) << k.toStdString();
}

// "Abbrechen" while the class files are opened ahead: the files after the one being read are neither
// read nor asked for, the opens on the worker threads end, no class file stays open, and nothing is
// taken over.
TEST_F(GradeWindows, ACancelWhileClassFilesAreOpenedReadsNoFurtherFile) {
  addNote(addPupil("Berg", "Tom", "5a"), "DE", "2", 2020, 1);
  QStringList dateien, fehler;
  for (int i = 1; i <= 8; ++i) {
    dateien << dir.file(QStringLiteral("k%1.klwkd").arg(i));
    ASSERT_TRUE(ExportKladdedatei(dateien.last(), "kl", "5a", {}, fehler));
  }
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Notensammlung"));
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.cbFormat->setCurrentIndex(6);
    prompter.files(dateien);
    prompter.modal([&](QDialog& p) {
      // The click arrives at the first look the reading gives the window.
      QTimer::singleShot(0, &w, [&w] {
        EXPECT_EQ(w.btnSchliessen->text(), "Abbrechen");
        w.btnSchliessen->click();
      });
      return test::filePassword("kl")(p);
    });
    w.btnDatei->click();
    EXPECT_EQ(w.lbDatei->text(), "k1.klwkd");
    EXPECT_LE(w.lbAnzahl->text().toInt(), 1);
    EXPECT_EQ(w.btnSchliessen->text(), "Schließen");
    for (const QString& k : dateien) EXPECT_FALSE(offen(k)) << k.toStdString();
    w.btnSchliessen->click();
    return d.result();
  });
  TfrmNotensammlungImport frm;
  EXPECT_EQ(frm.execute(".KLWKD"), 1);
  EXPECT_EQ(grades(), 0);
  // Nothing locks them or lies beside them.
  for (const QString& k : dateien) {
    db::Connection c;
    ASSERT_TRUE(c.open(k, "kl"));
    EXPECT_TRUE(c.exec("BEGIN EXCLUSIVE; COMMIT")) << k.toStdString();
  }
  EXPECT_EQ(QDir(dir.path()).entryList({"k*"}, QDir::Files | QDir::Hidden).size(), 8);
}

// The banner names the file whose rows are shown: not one whose password was cancelled.
TEST_F(GradeWindows, ImportBannerForgetsAFileWhosePasswordWasCancelled) {
  const QString andere = dir.file("andere.klwkd");
  {
    db::Connection c;
    ASSERT_TRUE(c.open(andere, "anders", true));
    ASSERT_TRUE(c.exec("CREATE TABLE Notensammlung (ID INTEGER)"));
  }
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    w.cbFormat->setCurrentIndex(6);
    prompter.file(andere).modal(test::cancelDialog);
    w.btnDatei->click();
    EXPECT_EQ(w.lbDatei->text(), "");
    w.cbFormat->setCurrentIndex(0);
    prompter.file(csv());
    w.btnDatei->click();
    EXPECT_EQ(w.lbDatei->text(), "noten.csv");
    w.cbFormat->setCurrentIndex(6);
    w.pgc->setCurrentWidget(w.tsStart);
    prompter.file(andere).modal(test::cancelDialog);
    w.btnDatei->click();
    EXPECT_EQ(w.lbDatei->text(), "noten.csv");  // its rows are still the ones shown
    d.reject();
    return d.result();
  });
  TfrmNotensammlungImport frm;
  frm.execute(QString());
}

TEST_F(GradeWindows, ImportPreselectsTheDataFileFormatAndIgnoresOtherFiles) {
  klOptions->WriteDBInteger("PROGRAMM", "ImportFormat_N", 3);
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungImport&>(d);
    EXPECT_EQ(w.cbFormat->currentIndex(), 6);
    prompter.button(ui::mrOk);
    w.btnDatei->click();  // a .xls file that is no workbook reads nothing, and says why
    EXPECT_EQ(w.pgc->currentWidget(), w.tsStart);
    EXPECT_TRUE(prompter.anyContains("Die Datei \"noten.xls\" kann nicht eingelesen werden."));
    d.reject();
    return d.result();
  });
  prompter.file(writeFile(dir.file("noten.xls"), "x"));
  TfrmNotensammlungImport frm;
  EXPECT_EQ(frm.execute(".KLWKD"), 0);
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ImportFormat_N", -1), 3);  // closed by the title bar: not stored
}

TEST_F(GradeWindows, ExportNamesAsksAndWrites) {
  const qint64 id = addPupil("Berg", "Tom", "5a");
  addNote(id, "DE", "2", 2020, 1);
  addNote(id, "MA", "3", 2020, 2);
  const QString db = dir.file("Zeugnisnoten_2020-1_DE.db");
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungExport&>(d);
    EXPECT_EQ(w.cbFormat->currentIndex(), 1);
    EXPECT_EQ(w.Dateiname(), "Zeugnisnoten.dbf");
    EXPECT_EQ(items(w.cbHalbjahr), (QStringList{"<Alle>", "2020-1", "2020-2"}));
    w.cbFormat->setCurrentIndex(2);
    w.cbHalbjahr->setCurrentIndex(1);
    w.cbFach->setCurrentIndex(w.cbFach->findText("DE"));
    EXPECT_EQ(w.Dateiname(), "Zeugnisnoten_2020-1_DE.db");
    w.cbFormat->setCurrentIndex(0);  // a data file takes everything
    EXPECT_EQ(w.cbHalbjahr->currentIndex(), 0);
    EXPECT_FALSE(w.cbHalbjahr->isEnabled());
    w.cbFormat->setCurrentIndex(2);
    w.cbHalbjahr->setCurrentIndex(1);
    w.cbFach->setCurrentIndex(w.cbFach->findText("DE"));
    // A data file with two different passwords: nothing written.
    EXPECT_FALSE(w.Speichern(dir.file("k.klwkd")));
    EXPECT_FALSE(QFile::exists(dir.file("k.klwkd")));
    // Refusing the unencrypted file: nothing written.
    EXPECT_FALSE(w.Speichern(dir.file("n.db")));
    EXPECT_FALSE(QFile::exists(dir.file("n.db")));
    w.btnSpeichern->click();
    return d.result();
  });
  prompter.text("eins").text("zwei").button(ui::mrOk);  // the two passwords, the warning
  prompter.button(ui::mrCustom2);                       // not unencrypted
  prompter.file(db).button(ui::mrCustom1).button(ui::mrOk);
  TfrmNotensammlungExport frm;
  EXPECT_TRUE(frm.Execute());
  EXPECT_TRUE(prompter.anyContains("Die Zeugnisdaten wurden in die Datei <B>\"Zeugnisnoten_2020-1_DE.db\"</B> gespeichert."));
  db::Connection c;
  ASSERT_TRUE(c.open(db));
  EXPECT_EQ(test::scalar(c, "SELECT group_concat(SNAME || FachKZ || SJ || HJ) FROM Notensammlung").toString(), "BergDE20201");
  EXPECT_EQ(klOptions->ReadDBInteger("PROGRAMM", "ExportFormat", -1), 2);
  EXPECT_EQ(klOptions->ReadDBString("PROGRAMM", "ExportOrdner", {}), dir.path());
}

// The class-file export's save dialog says what it saves and proposes a name, not a mask.
TEST_F(GradeWindows, ClassFileSaveDialogNamesTheFile) {
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 2;
  addPupil("Berg", "Tom", "5a");
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmExportKLWKladdedatei&>(d);
    w.ePasswort->setText("kl");
    w.ePasswort2->setText("kl");
    prompter.file({});
    w.btnSpeichern->click();
    w.btnSchliessen->click();
    return d.result();
  });
  TfrmExportKLWKladdedatei frm;
  frm.Execute();
  ui::Shown save;
  for (const ui::Shown& s : prompter.shown())
    if (s.kind == "save") save = s;
  EXPECT_EQ(save.title, "Kladdedatei speichern");
  EXPECT_TRUE(save.content.endsWith("Zeugnisnoten 2020-2 Auswahl.klwkd")) << save.content.toStdString();
}

// A program that reads the data file only (another program works in it) exports all the same, and
// closing the export windows does not try to keep their folder and format in the data file: that
// could only be refused.
TEST_F(GradeWindows, ExportsFromAReadOnlyFileAskNothingOnClosing) {
  const qint64 id = addPupil("Berg", "Tom", "5a");
  addNote(id, "DE", "2", 2020, 1);
  const QString grund = "Die Datei wird von einem anderen Programm benutzt.";
  dmData->DBConnection.setReadOnlyReason(grund);
  klProg->ReadOnly = true;
  klProg->ReadOnlyGrund = grund;
  const QByteArray vorher = test::bytesOf(klProg->AFileName);

  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmExportKLWKladdedatei&>(d);
    w.ePasswort->setText("kl");
    w.ePasswort2->setText("kl");
    w.btnSpeichern->click();
    return d.result();
  });
  prompter.file(dir.file("klasse.klwkd")).button(ui::mrOk);
  TfrmExportKLWKladdedatei klassen;
  EXPECT_EQ(klassen.Execute(), 1);
  EXPECT_TRUE(prompter.anyContains("Die Daten wurden in die Datei <B>\"klasse.klwkd\"</B> gespeichert."));

  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmNotensammlungExport&>(d);
    w.cbFormat->setCurrentIndex(2);
    w.btnSpeichern->click();
    return d.result();
  });
  prompter.file(dir.file("noten.db")).button(ui::mrCustom1).button(ui::mrOk);
  TfrmNotensammlungExport noten;
  EXPECT_TRUE(noten.Execute());
  EXPECT_TRUE(QFile::exists(dir.file("noten.db")));

  EXPECT_FALSE(prompter.anyContains(grund));
  EXPECT_EQ(test::bytesOf(klProg->AFileName), vorher);
}

TEST_F(GradeWindows, ClassFilesForEveryClass) {
  writeFile(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs",
            "XDG_DOCUMENTS_DIR=\"" + documents.toUtf8() + "\"\nXDG_DESKTOP_DIR=\"" + dir.file("Desktop").toUtf8() + "\"\n");
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 1;
  addNote(addPupil("Berg", "Tom", "5/1"), "DE", "2", 2020, 1);
  addPupil("Kuhn", "Ida", "5-1");
  addPupil("Alt", "Max", "<AB>");
  addPupil("Klein", "Eva", "5b");
  addPupil("Gross", "Udo", "5B");
  test::FakeOpener opener;
  prompter.modal([&](QDialog& d) {
    auto& w = static_cast<TfrmExportKLWKladdedatei&>(d);
    // Typing the password enables the buttons; the window keeps its size and layout.
    d.show();
    const QSize groesse = d.size();
    const QPoint wiederholen = w.ePasswort2->mapTo(&d, QPoint());
    EXPECT_FALSE(w.btnSpeichern->isHidden());
    EXPECT_FALSE(w.btnSpeichern->isEnabled());
    EXPECT_EQ(w.ePasswort->echoMode(), QLineEdit::Password);
    w.ePasswort->setText("k");
    QCoreApplication::processEvents();
    EXPECT_TRUE(w.btnSpeichern->isEnabled());
    EXPECT_TRUE(w.btnAlleKlassen->isEnabled());
    EXPECT_EQ(d.size(), groesse);
    EXPECT_EQ(w.ePasswort2->mapTo(&d, QPoint()), wiederholen);
    w.ePasswort->setText("kl");
    w.btnAlleKlassen->click();  // the repetition differs: refused
    w.ePasswort2->setText("kl");
    w.btnAlleKlassen->click();
    EXPECT_TRUE(d.isVisible() || !d.result());  // the window stays open
    w.btnSchliessen->click();
    return d.result();
  });
  prompter.button(ui::mrOk);                                     // passwords differ
  prompter.button(ui::mrCustom1).button(ui::mrOk);               // create them, the report
  TfrmExportKLWKladdedatei frm;
  EXPECT_EQ(frm.Execute(), 1);
  const QString ordner = TfrmExportKLWKladdedatei::KlassenOrdner();
  EXPECT_EQ(QDir(ordner).entryList(QDir::Files, QDir::Name),
            (QStringList{"Zeugnisnoten 2020-1 Klasse 5-1 (2).klwkd", "Zeugnisnoten 2020-1 Klasse 5-1.klwkd",
                         "Zeugnisnoten 2020-1 Klasse 5B (2).klwkd", "Zeugnisnoten 2020-1 Klasse 5b.klwkd"}));
  EXPECT_TRUE(prompter.anyContains("Klasse 5/1: Zeugnisnoten 2020-1 Klasse 5-1 (2).klwkd"));
  EXPECT_TRUE(prompter.anyContains("Klasse 5-1: Zeugnisnoten 2020-1 Klasse 5-1.klwkd"));
  EXPECT_EQ(opener.opened(), QStringList{ordner});
  db::Connection c;
  ASSERT_TRUE(c.open(QDir(ordner).filePath("Zeugnisnoten 2020-1 Klasse 5-1 (2).klwkd"), "kl"));
  EXPECT_EQ(test::scalar(c, "SELECT group_concat(Name) FROM Schueler").toString(), "Berg");
  EXPECT_EQ(test::scalar(c, "SELECT COUNT(*) FROM Notensammlung").toInt(), 1);
  c.close();

  // A second run finds the files handed out before: they are replaced only when the user says so.
  const QString datei = QDir(ordner).filePath("Zeugnisnoten 2020-1 Klasse 5b.klwkd");
  const QByteArray vorher = test::bytesOf(datei);
  for (const int antwort : {ui::mrNo, ui::mrYes}) {
    prompter.modal([](QDialog& d) {
      auto& w = static_cast<TfrmExportKLWKladdedatei&>(d);
      w.ePasswort->setText("neu");
      w.ePasswort2->setText("neu");
      w.btnAlleKlassen->click();
      w.btnSchliessen->click();
      return d.result();
    });
    prompter.button(ui::mrCustom1).button(antwort);
    if (antwort == ui::mrYes) prompter.button(ui::mrOk);
    TfrmExportKLWKladdedatei nochmal;
    nochmal.Execute();
    EXPECT_TRUE(prompter.anyContains("sind bereits vorhanden:\n\nZeugnisnoten 2020-1 Klasse "));
    EXPECT_TRUE(prompter.anyContains("\nZeugnisnoten 2020-1 Klasse 5b.klwkd"));
    EXPECT_EQ(test::bytesOf(datei) == vorher, antwort == ui::mrNo);
  }
  ASSERT_TRUE(c.open(datei, "neu"));
  EXPECT_EQ(test::scalar(c, "SELECT group_concat(Name) FROM Schueler").toString(), "Klein");
}

TEST_F(GradeWindows, TheMainWindowOpensEachWindow) {
  dmData->DBClose();
  TfrmMain main;
  // Opened through the main window, as the program does.
  prompter.file(dir.file("schule.klwkd")).modal(test::filePassword("geheim"));
  main.findChild<QAction*>("acDBOpen")->trigger();
  ASSERT_TRUE(klProg->DBOpen);
  ASSERT_TRUE(dmData->tbSchueler.isActive());
  const QList<QPair<QString, QString>> befehle{{"pmnuImportNoten", "frmNotensammlungImport"},
                                               {"pmnuImportNotenTabelle", "frmNotensammlungImportTabelle"},
                                               {"pmnuExportNoten", "frmNotensammlungExport"},
                                               {"mnuExportKLWKladdedatei", "frmExportKLWKladdedatei"}};
  for (const auto& [befehl, fenster] : befehle) {
    SCOPED_TRACE(befehl.toStdString());
    EXPECT_FALSE(TfrmMain::PendingCommands().contains(befehl));
    QAction* a = main.findChild<QAction*>(befehl);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->isEnabled());
    QString name;
    prompter.modal([&name](QDialog& d) {
      name = d.objectName();
      d.reject();
      return d.result();
    });
    a->trigger();
    EXPECT_EQ(name, fenster);
  }
}
