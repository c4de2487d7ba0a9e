// The grade entry window on a real data file, driven through the prompt seam.
#include "windows/grades/fNoteneingabe.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <atomic>
#include <iostream>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QThread>
#include <QMouseEvent>
#include <QWindow>
#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QThread>

#include "core/Data.h"
#include "core/KLSchuelerSperre.h"
#include "app/fMain.h"
#include "grades/KLNotensammlung.h"
#include "texts/fTBSelectZeugnis.h"
#include "texts/fWPSymbolDlg.h"
#include "grades/fZeugnisnotenDX.h"
#include "platform/media/Sound.h"
#include "platform/sys/UseLock.h"
#include "platform/ui/KeyRules.h"
#include "school/KLDokumente.h"
#include "school/klSchuleSchule.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"
#include "tests/support/Mnemonics.h"
#include "tests/core/DataFixture.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/MitZwischenschritt.h"
#include "tests/support/OtherMachine.h"
#include "tests/support/OtherProgram.h"
#include "tests/support/SlowSteps.h"
#include "tests/support/SshShare.h"
#include "tests/support/UnfriendlyData.h"
#include "tests/support/PdfTools.h"
#include "tests/texts/PreviewPdf.h"

namespace {

using test::child;
using F = TfrmNoteneingabe;

using test::MitZwischenschritt;

class Noteneingabe : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    anna = addPupil("Albers", "Anna", "5a");
    ben = addPupil("Berg", "Ben", "5a");
    carl = addPupil("Cordes", "Carl", "5a");
    exec("UPDATE Schueler SET Geschlecht='W' WHERE Name='Albers'");
    media::stopSound();
  }

  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }
  QString wert(const QString& sql) { return scalar(sql).toString(); }
  // Stores an entry as another window would.
  void eintrag(int sj, int hj, qint64 sid, const QString& fach, const QString& note, const QString& text = {}) {
    klNotensammlung->ReadANote(sj, hj, int(sid), fach);
    klNotensammlung->ANote.Note = note;
    klNotensammlung->ANote.Text = text;
    ASSERT_EQ(klNotensammlung->AddANote(), 1) << klNotensammlung->Fehlertext.toStdString();
  }
  QString note(qint64 sid, const QString& fach, int sj = 2020, int hj = 1) {
    return klNotensammlung->GetNoteStr(sj, hj, int(sid), fach);
  }
  int eintraege() { return scalar("SELECT COUNT(*) FROM Notensammlung").toInt(); }

  static QTableWidget* grid(QDialog& d) { return child<QTableWidget>(d, "sgNoten"); }
  static QString cell(QDialog& d, int row, int col) { return grid(d)->item(row, col)->text(); }
  static void type(QDialog& d, int row, int col, const QString& text) { grid(d)->item(row, col)->setText(text); }
  static void fach(QDialog& d, const QString& kz) {
    auto* cb = child<QComboBox>(d, "cbFachauswahl");
    const int i = cb->findText(kz + " = ", Qt::MatchStartsWith);
    ASSERT_GT(i, 0) << kz.toStdString();
    cb->setCurrentIndex(i);
    emit cb->activated(i);
  }
  // The grade column of the subject, shown and focused at the first pupil, where a teacher starts typing.
  static QTableWidget* spalte(QDialog& d, const QString& kz) {
    d.show();
    fach(d, kz);
    QTableWidget* g = grid(d);
    g->setFocus();
    g->setCurrentCell(0, F::colNote);
    return g;
  }
  // Typed as a teacher types, into the cell editor that the current cell opens (or that the first key
  // opens), then Enter from the main block or the keypad.
  static void tippe(QTableWidget* g, const QString& text, Qt::Key enter = Qt::Key_Return) {
    QWidget* ziel = g->indexWidget(g->currentIndex());
    QKeyEvent taste(QEvent::KeyPress, text.at(0).unicode(), Qt::NoModifier, text);
    QCoreApplication::sendEvent(ziel ? ziel : g, &taste);
    QWidget* editor = g->indexWidget(g->currentIndex());
    ASSERT_NE(editor, nullptr) << text.toStdString();
    QKeyEvent ende(QEvent::KeyPress, enter, enter == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCoreApplication::sendEvent(editor, &ende);
    QCoreApplication::processEvents();  // the view closes its editor through a queued call
  }
  // A disk that goes and comes back under a window with grades: an exFAT stick through FUSE, or an sshfs
  // share (unmounted lazily when it goes with ALazy). The school's file lies on it as datei().
  struct Medium {
    std::unique_ptr<test::SshShare> share;
    std::unique_ptr<test::CaseBlindDisk> stick;
    QString ordner;
    QString warum;  // why none could be had here
    std::function<bool()> weg, zurueck;
    bool bereit(bool AStick, bool ALazy = false) {
      if (AStick) {
        stick = std::make_unique<test::CaseBlindDisk>();
        if (!stick->ok()) {
          warum = stick->why();
          return false;
        }
        ordner = stick->path();
        weg = [this] { return stick->pull(); };
        zurueck = [this] { return stick->putBack(); };
        return true;
      }
      share = std::make_unique<test::SshShare>();
      ordner = share->mount();
      if (ordner.isEmpty()) {
        warum = share->why();
        return false;
      }
      weg = [this, ALazy] { return share->drop(ordner, ALazy); };
      zurueck = [this] { return share->remount(ordner); };
      return true;
    }
    QString datei() const { return ordner + "/Schule.klwkd"; }
  };
  // The school's file copied onto AMedium (on a stick as a stick ejected after the copy holds it) and
  // opened there.
  void oeffneAuf(const Medium& AMedium) {
    dmData->DBClose();
    ASSERT_TRUE(QFile::copy(dir.file("Schule.klwkd"), AMedium.datei()));
    if (AMedium.stick) {
      ASSERT_TRUE(AMedium.stick->eject() && AMedium.stick->putBack());
    }
    klProg->AFileName = AMedium.datei();
    prompter.modal(test::filePassword("pw"));
    ASSERT_TRUE(dmData->DBOpen());
  }
  // Class 5a filled up to AAnzahl pupils, Anna, Ben and Carl first; their ids in the grid's order.
  QList<qint64> klasse5a(int AAnzahl) {
    QList<qint64> ids{anna, ben, carl};
    for (int i = 4; i <= AAnzahl; ++i) ids << addPupil(QString("Schüler%1").arg(i, 2, 10, QChar('0')), "Kind", "5a");
    return ids;
  }
  // The school's file on AMedium, a share of its own, opened there with the half-year set; false when no
  // share can be had here (AMedium.warum says why).
  bool aufDemNetz(Medium& AMedium) {
    if (!AMedium.bereit(false)) return false;
    oeffneAuf(AMedium);
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    return true;
  }
  // The system's cache of AFile dropped: the next reads go to its disk or share.
  static void ausDemCache(const QString& AFile) {
    const int fd = ::open(QFile::encodeName(AFile).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  static int close(QDialog& d) {
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  }
  // Runs the window; the handler works in it and closes it.
  bool run(std::function<int(QDialog&)> handler) {
    prompter.modal(std::move(handler));
    return F().execute();
  }

  qint64 anna = 0, ben = 0, carl = 0;
};

TEST_F(Noteneingabe, GradesOfTwoSubjectsAreSavedOnSwitchAndCloseAndFoundAgain) {
  exec("UPDATE Schueler SET Geschlecht='M' WHERE Name='Berg'");
  exec("UPDATE Schueler SET Geschlecht='D' WHERE Name='Cordes'");
  EXPECT_TRUE(run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    EXPECT_EQ(child<QLabel>(d, "lbHalbjahr")->text(), "Zeugnis 1. Halbjahr 2020/2021");
    EXPECT_EQ(w.pcNoten->currentWidget()->objectName(), "tbsStart");
    fach(d, "DE");
    EXPECT_EQ(w.pcNoten->currentWidget()->objectName(), "tbsNotenblock");
    EXPECT_EQ(grid(d)->rowCount(), 3);
    EXPECT_EQ(cell(d, 0, F::colName), "Albers, Anna  5a");
    // The data sheet's rule: girls red, boys blue, "D" or none grey.
    EXPECT_EQ(grid(d)->item(0, F::colName)->foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(grid(d)->item(1, F::colName)->foreground().color(), QColor(0, 128, 192));
    EXPECT_EQ(grid(d)->item(2, F::colName)->foreground().color(), QColor(128, 128, 128));
    type(d, 0, F::colNote, "2");
    type(d, 1, F::colNote, "3-");
    EXPECT_TRUE(w.modified());
    EXPECT_TRUE(w.rowModified(0));
    EXPECT_FALSE(w.rowModified(2));
    // Switching the subject saves first, with the signal.
    fach(d, "MA");
    EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
    EXPECT_FALSE(w.modified());
    EXPECT_EQ(cell(d, 0, F::colNote), "");
    // The grade buttons fill the current row and go down.
    grid(d)->setCurrentCell(1, F::colNote);
    child<QPushButton>(d, "btnN1")->click();
    child<QPushButton>(d, "btNotenKZ1")->click();
    EXPECT_EQ(cell(d, 1, F::colNote), "1");
    EXPECT_EQ(cell(d, 2, F::colNote), "NE");
    // Without changes a switch plays nothing.
    fach(d, "DE");
    media::stopSound();
    fach(d, "MA");
    EXPECT_EQ(media::soundSource(), "");
    EXPECT_EQ(cell(d, 2, F::colNote), "NE");
    return close(d);
  }));
  EXPECT_EQ(note(anna, "DE"), "2");
  EXPECT_EQ(note(ben, "DE"), "3-");
  EXPECT_EQ(note(ben, "MA"), "1");
  EXPECT_EQ(note(carl, "MA"), "NE");
  // Pupils nobody typed for get no row.
  EXPECT_EQ(eintraege(), 4);
  EXPECT_EQ(wert(QString("SELECT Art || '|' || Gruppe || '|' || Wertung || '|' || (Datum IS NOT NULL AND Datum<>'') "
                         "FROM Notensammlung WHERE SID=%1 AND FachKZ='DE'").arg(anna)),
            "10|PF|-1|1");
  EXPECT_EQ(Auswahlfach.left(5), "MA = ");
  // Reopened, the window starts on the last subject and shows the grades.
  run([&](QDialog& d) {
    EXPECT_EQ(cell(d, 1, F::colNote), "1");
    fach(d, "DE");
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    EXPECT_EQ(cell(d, 1, F::colNote), "3-");
    d.reject();  // the system menu: nothing pending, nothing written back
    return d.result();
  });
}

// On a slow stick the save shows that it waits (the window's own box, under which the one commit of
// the pupils' rows goes away), and the grades are in the file afterwards.
TEST_F(Noteneingabe, ASaveOnASlowStickShowsItsWaitSignAndStoresTheGrades) {
  test::SlowSteps langsam(prompter);
  EXPECT_TRUE(run([&](QDialog& d) {
    fach(d, "DE");
    type(d, 0, F::colNote, "2");
    type(d, 1, F::colNote, "3-");
    return close(d);
  }));
  // The window's start, the subject and its grades read, and the save (its one commit inside), each away
  // from the window.
  EXPECT_EQ(langsam.steps, 4);
  EXPECT_GE(prompter.waitShows(), 4);
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_FALSE(prompter.busyCursorShown());
  EXPECT_EQ(note(anna, "DE"), "2");
  EXPECT_EQ(note(ben, "DE"), "3-");
  EXPECT_EQ(eintraege(), 2);
}

// The rows of a save go into the file with one commit (on a stick each commit waits for the disk). A
// row that is refused ends the save: the rows before it are stored, it and the rows after it stay
// typed; a commit that fails keeps every row typed and nothing in the file.
TEST_F(Noteneingabe, ASaveIsOneCommitAndWhatFailsStaysTyped) {
  test::SlowSteps schritte(prompter, false);
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "DE");
    type(d, 0, F::colNote, "2");
    type(d, 1, F::colNote, "3");
    type(d, 2, F::colNote, "4");
    const int vorher = schritte.steps;
    fach(d, "MA");
    // The save with its one commit, then the next subject and its grades read.
    EXPECT_EQ(schritte.steps - vorher, 3);
    EXPECT_FALSE(w.rowModified(0) || w.rowModified(1) || w.rowModified(2));

    // Ben's entry refused.
    exec(QString("CREATE TRIGGER Sperre BEFORE INSERT ON Notensammlung WHEN NEW.SID=%1 "
                 "BEGIN SELECT RAISE(ABORT, 'gesperrt'); END").arg(ben));
    type(d, 0, F::colNote, "1");
    type(d, 1, F::colNote, "5");
    type(d, 2, F::colNote, "6");
    prompter.button(ui::mrOk);
    fach(d, "DE");
    EXPECT_TRUE(messages().last().contains("nicht gespeichert")) << messages().last().toStdString();
    EXPECT_FALSE(w.rowModified(0));
    EXPECT_TRUE(w.rowModified(1));
    EXPECT_TRUE(w.rowModified(2));
    EXPECT_EQ(note(anna, "MA"), "1");
    EXPECT_EQ(note(ben, "MA"), "");
    EXPECT_EQ(note(carl, "MA"), "");
    exec("DROP TRIGGER Sperre");

    // The commit refused: no row counts as saved.
    db::Connection& datei = dmData->DBConnection;
    const auto pruefung = std::exchange(datei.events.beforeCommit, [] { return QString("Die Datei ist gesperrt."); });
    type(d, 0, F::colNote, "3");
    prompter.button(ui::mrOk);
    fach(d, "DE");
    datei.events.beforeCommit = pruefung;
    EXPECT_TRUE(messages().last().contains("Die Datei ist gesperrt.")) << messages().last().toStdString();
    EXPECT_TRUE(w.rowModified(0));
    EXPECT_TRUE(w.rowModified(1));
    EXPECT_TRUE(w.rowModified(2));
    EXPECT_EQ(note(anna, "MA"), "1");
    EXPECT_EQ(note(ben, "MA"), "");
    prompter.button(ui::mrCustom1);  // discard, as the file now stays read only
    d.reject();
    return d.result();
  });
  EXPECT_EQ(note(anna, "DE"), "2");
  EXPECT_EQ(note(ben, "DE"), "3");
  EXPECT_EQ(note(carl, "DE"), "4");
}

TEST_F(Noteneingabe, PreviousGradesColoursAverageAndDistribution) {
  eintrag(2019, 2, anna, "DE", "2");
  eintrag(2019, 2, ben, "DE", "5");
  eintrag(2019, 1, ben, "DE", "4");
  eintrag(2020, 1, ben, "DE", "5");
  eintrag(2020, 2, carl, "DE", "1");  // a later half-year is no previous grade
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "DE");
    EXPECT_EQ(cell(d, 0, F::colVN), "2");
    EXPECT_EQ(cell(d, 1, F::colVN), "5");
    EXPECT_EQ(cell(d, 2, F::colVN), "");
    EXPECT_EQ(w.lbDurchschnitt->text(), "Ø 5,0");
    type(d, 0, F::colNote, "4");
    type(d, 2, F::colNote, "NE");
    // 4 after 2: the jump warning; 5 after 5: a red grade.
    EXPECT_EQ(grid(d)->item(0, F::colNote)->background().color(), QColor(Qt::magenta));
    EXPECT_EQ(grid(d)->item(1, F::colNote)->background().style(), Qt::NoBrush);
    EXPECT_EQ(grid(d)->item(1, F::colNote)->foreground().color(), QColor(Qt::red));
    EXPECT_EQ(w.lbDurchschnitt->text(), "Ø 4,5");
    type(d, 1, F::colNote, "2");
    EXPECT_EQ(w.lbDurchschnitt->text(), "Ø 3,0");
    QStringList spiegel;
    for (int c = 0; c < 6; ++c) spiegel << w.sgNotenspiegel->item(0, c)->text();
    EXPECT_EQ(spiegel.join('|'), "|1||1||");
    EXPECT_EQ(w.lbAnzahlSchueler->text(), "Notenverteilung (3 Schüler)");
    // Ben's earlier grades, newest first, with their plain mean.
    grid(d)->setCurrentCell(1, F::colNote);
    EXPECT_EQ(w.schuelerID(), ben);
    EXPECT_EQ(w.sgVornoten->rowCount(), 3);
    if (w.sgVornoten->rowCount() < 2) return 0;
    EXPECT_EQ(w.sgVornoten->item(0, 1)->text() + " " + w.sgVornoten->item(0, 2)->text(), "2020/2021 1.");
    EXPECT_EQ(w.sgVornoten->item(1, 1)->text() + " " + w.sgVornoten->item(1, 2)->text(), "2019/2020 2.");
    EXPECT_EQ(w.lbDurchschnittSchueler->text(), "Ø 4,6");
    EXPECT_EQ(w.lbSID->text(), "Berg, Ben");
    d.reject();
    return d.result();
  });
  EXPECT_EQ(note(anna, "DE"), "4");
  EXPECT_EQ(note(ben, "DE"), "2");
}

TEST_F(Noteneingabe, SecondHalfYearShowsTheFirstAsPrevious) {
  klSchule->Halbjahr = 2;
  eintrag(2020, 1, anna, "DE", "3");
  eintrag(2019, 2, anna, "DE", "1");
  run([&](QDialog& d) {
    fach(d, "DE");
    EXPECT_EQ(cell(d, 0, F::colVN), "3");
    // The earlier entries beside the column are headed as it is: absence days are no grade.
    auto& w = static_cast<F&>(d);
    EXPECT_EQ(w.sgVornoten->horizontalHeaderItem(3)->text(), "Note");
    fach(d, "FTG");
    EXPECT_EQ(grid(d)->horizontalHeaderItem(F::colNote)->text(), "FTG");
    EXPECT_EQ(w.sgVornoten->horizontalHeaderItem(3)->text(), "FTG");
    return close(d);
  });
}

TEST_F(Noteneingabe, TakeOverClearingAndLockedPupils) {
  exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(carl));
  eintrag(2019, 2, anna, "DE", "2");
  eintrag(2019, 2, carl, "DE", "4");
  eintrag(2020, 1, ben, "DE", "3", "Ben arbeitet gut mit.");
  eintrag(2020, 1, carl, "DE", "5");
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "DE");
    // A locked row cannot be typed in and is skipped by the buttons.
    EXPECT_FALSE(grid(d)->item(2, F::colNote)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(grid(d)->item(1, F::colNote)->flags() & Qt::ItemIsEditable);
    grid(d)->setCurrentCell(2, F::colNote);
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btnN1")->click();
    EXPECT_EQ(messages().last(), kSchuelerGesperrt);
    EXPECT_EQ(cell(d, 2, F::colNote), "5");
    // Cancelled take-over changes nothing; confirmed, only unlocked rows with a previous grade.
    prompter.button(ui::mrCustom2);
    child<QPushButton>(d, "btVNAlleNoten")->click();
    EXPECT_FALSE(w.modified());
    prompter.button(ui::mrCustom1);
    child<QPushButton>(d, "btVNAlleNoten")->click();
    EXPECT_EQ(prompter.last().instruction, "Vornoten (VN) übernehmen?");
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    EXPECT_EQ(cell(d, 1, F::colNote), "3");
    EXPECT_EQ(cell(d, 2, F::colNote), "5");
    fach(d, "MA");
    fach(d, "DE");
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    // Clearing empties the unlocked rows; the text of Ben's entry keeps it.
    grid(d)->setCurrentCell(0, F::colNote);
    prompter.button(ui::mrCustom1);
    for (QAction* a : w.pmnuZensurenliste->actions())
      if (a->objectName() == "miLoeschen") a->trigger();
    EXPECT_EQ(cell(d, 0, F::colNote), "");
    EXPECT_EQ(cell(d, 2, F::colNote), "5");
    EXPECT_EQ(wert("SELECT group_concat(VS) FROM Einstellungen WHERE Kategorie='PROTOKOLL'"),
              "Alle Einträge gelöscht: DE (2 Schüler)");
    return close(d);
  });
  EXPECT_EQ(note(anna, "DE"), "");
  EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM Notensammlung WHERE SJ=2020 AND SID=%1").arg(anna)).toInt(), 0);
  EXPECT_EQ(wert(QString("SELECT Note || '|' || Text FROM Notensammlung WHERE SJ=2020 AND SID=%1").arg(ben)),
            "|Ben arbeitet gut mit.");
  EXPECT_EQ(note(carl, "DE"), "5");
}

TEST_F(Noteneingabe, EnterForAllAsksConfirmsLogsAndSkipsLockedPupils) {
  exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
  run([&](QDialog& d) {
    fach(d, "MA");
    grid(d)->setCurrentCell(0, F::colNote);
    type(d, 0, F::colNote, "TG");
    // Declined in the confirmation: nothing.
    prompter.modal([](QDialog& e) {
      EXPECT_EQ(child<QLabel>(e, "lbTitel")->text(), "Feld: Note");
      EXPECT_EQ(child<QLineEdit>(e, "eEintrag")->text(), "TG");
      child<QPushButton>(e, "btOK")->click();
      return e.result();
    });
    prompter.button(ui::mrCustom2);
    child<QPushButton>(d, "btFillSpalte")->click();
    EXPECT_EQ(cell(d, 2, F::colNote), "");
    prompter.modal([](QDialog& e) {
      child<QLineEdit>(e, "eEintrag")->setText(" NE ");
      child<QPushButton>(e, "btOK")->click();
      return e.result();
    });
    prompter.button(ui::mrCustom1).button(ui::mrOk);  // the locked pupil is named
    child<QPushButton>(d, "btFillSpalte")->click();
    EXPECT_EQ(messages().last(), "1 gesperrte Schüler wurden übersprungen; ihre Einträge bleiben unverändert.");
    EXPECT_EQ(cell(d, 0, F::colNote), "NE");
    EXPECT_EQ(cell(d, 1, F::colNote), "");
    EXPECT_EQ(cell(d, 2, F::colNote), "NE");
    // An emptied field deletes: the question says so and counts the pupils; "Abbrechen" is the default.
    prompter.modal([](QDialog& e) {
      child<QLineEdit>(e, "eEintrag")->setText("  ");
      child<QPushButton>(e, "btOK")->click();
      return e.result();
    });
    prompter.enter();
    child<QPushButton>(d, "btFillSpalte")->click();
    EXPECT_EQ(prompter.last().instruction, "Einträge aller Schüler löschen?");
    EXPECT_TRUE(prompter.last().content.contains("die Einträge im Feld <b>Note</b> aller 2 Schüler werden gelöscht"))
        << prompter.last().content.toStdString();
    EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);
    EXPECT_EQ(cell(d, 0, F::colNote), "NE");
    EXPECT_EQ(cell(d, 2, F::colNote), "NE");
    return close(d);
  });
  EXPECT_EQ(note(anna, "MA"), "NE");
  EXPECT_EQ(note(carl, "MA"), "NE");
  EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM Notensammlung WHERE SID=%1").arg(ben)).toInt(), 0);
  EXPECT_TRUE(wert("SELECT group_concat(VS) FROM Einstellungen WHERE Kategorie='PROTOKOLL'")
                  .contains("Eintrag für alle Schüler: MA Note = NE (2 Schüler)"));
}

TEST_F(Noteneingabe, EnterTakesTheTypedGradeAndGoesToTheNextPupil) {
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    tippe(g, "2", Qt::Key_Return);
    EXPECT_EQ(g->currentRow(), 1);
    tippe(g, "3", Qt::Key_Enter);
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    EXPECT_EQ(cell(d, 1, F::colNote), "3");
    // In the last row Enter says that the list ends; declined, the row stays.
    prompter.button(ui::mrNo);
    tippe(g, "4", Qt::Key_Return);
    EXPECT_EQ(prompter.last().instruction, "Das war der letzte Schüler der Liste.");
    EXPECT_EQ(g->currentRow(), 2);
    EXPECT_EQ(cell(d, 2, F::colNote), "4");
    return close(d);
  });
  EXPECT_EQ(note(anna, "DE"), "2");
  EXPECT_EQ(note(ben, "DE"), "3");
  EXPECT_EQ(note(carl, "DE"), "4");
}

// A click on the grade cell that is current already, then a key at once: the key is the grade. Qt
// edits such a cell only after a double click's time, and that late edit filled the editor again with
// the cell's old value, so the key typed meanwhile was lost.
TEST_F(Noteneingabe, AKeyTypedRightAfterAClickOnTheCurrentCellIsKept) {
  run([&](QDialog& d) {
    d.show();
    QCoreApplication::processEvents();
    QTableWidget* g = spalte(d, "DE");
    // The cell current without its editor, as after Escape.
    if (QWidget* editor = g->indexWidget(g->currentIndex())) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(editor, &escape);
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(g->indexWidget(g->currentIndex()), nullptr);
    const QPoint mitte = g->visualRect(g->currentIndex()).center();
    for (const QEvent::Type art : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent klick(art, mitte, g->viewport()->mapToGlobal(mitte), Qt::LeftButton,
                        art == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(g->viewport(), &klick);
    }
    QWidget* ziel = g->indexWidget(g->currentIndex());
    QKeyEvent zwei(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QStringLiteral("2"));
    QCoreApplication::sendEvent(ziel ? ziel : g, &zwei);
    QElapsedTimer gewartet;
    gewartet.start();
    while (gewartet.elapsed() < QApplication::doubleClickInterval() + 200) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      QThread::msleep(5);
    }
    QWidget* editor = g->indexWidget(g->currentIndex());
    EXPECT_NE(editor, nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor ? editor : g, &enter);
    QCoreApplication::processEvents();
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    return close(d);
  });
  EXPECT_EQ(note(anna, "DE"), "2");
}

// Grades typed with Return only through two subjects land one in each pupil: Return in the last row
// offers the next subject, which starts at its first pupil, and so does a subject chosen by ">" from
// the last row; nothing typed goes over the grade typed just before.
TEST_F(Noteneingabe, EnterOnlyFillsTwoSubjectsAndEachStartsAtTheFirstPupil) {
  QString zweites;
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    auto* faecher = child<QComboBox>(d, "cbFachauswahl");
    const int de = faecher->currentIndex();
    zweites = faecher->itemText(de + 1).section(" = ", 0, 0).trimmed();
    tippe(g, "1");
    tippe(g, "2");
    prompter.enter();  // "Weiter mit dem ersten Schüler im nächsten Fach": Yes is the default
    tippe(g, "3");
    EXPECT_EQ(faecher->currentIndex(), de + 1);
    EXPECT_TRUE(prompter.last().content.contains(faecher->currentText())) << prompter.last().content.toStdString();
    EXPECT_EQ(g->currentRow(), 0);
    tippe(g, "4");
    tippe(g, "5");
    EXPECT_EQ(g->currentRow(), 2);
    // ">" from the last row: the subject after starts at its first pupil too.
    child<QPushButton>(d, "btFachNext")->click();
    EXPECT_EQ(faecher->currentIndex(), de + 2);
    EXPECT_EQ(g->currentRow(), 0);
    // Back to the first subject by its list: again the first pupil.
    fach(d, "DE");
    EXPECT_EQ(g->currentRow(), 0);
    return close(d);
  });
  ASSERT_FALSE(zweites.isEmpty());
  EXPECT_EQ(note(anna, "DE"), "1");
  EXPECT_EQ(note(ben, "DE"), "2");
  EXPECT_EQ(note(carl, "DE"), "3");
  EXPECT_EQ(note(anna, zweites), "4");
  EXPECT_EQ(note(ben, zweites), "5");
  EXPECT_EQ(note(carl, zweites), "");
}

// Opened on the subject of last time, the window has the keyboard in the grid: a typed "1" lands in the
// first pupil's cell, and Return (also where it reaches the window) never closes it.
TEST_F(Noteneingabe, TheWindowOpensWithTheKeyboardInTheGrid) {
  run([&](QDialog& d) {
    fach(d, "DE");
    return close(d);
  });
  run([&](QDialog& d) {
    d.show();
    QCoreApplication::processEvents();
    QTableWidget* g = grid(d);
    QWidget* fokus = d.focusWidget();
    EXPECT_TRUE(fokus == g || g->isAncestorOf(fokus)) << (fokus ? fokus->objectName().toStdString() : "keiner");
    EXPECT_EQ(g->currentRow(), 0);
    EXPECT_EQ(g->currentColumn(), int(F::colNote));
    QKeyEvent eins(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QCoreApplication::sendEvent(fokus ? fokus : g, &eins);
    QWidget* editor = g->indexWidget(g->currentIndex());
    EXPECT_NE(editor, nullptr);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(editor ? editor : g, &enter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(cell(d, 0, F::colNote), "1");
    EXPECT_EQ(g->currentRow(), 1);
    auto* faecher = child<QComboBox>(d, "cbFachauswahl");
    faecher->setFocus();
    QKeyEvent enter2(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(faecher, &enter2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    return close(d);
  });
  EXPECT_EQ(note(anna, "DE"), "1");
}

// Letters typed into the closed subject list only search it, several in a row as one search; the grid
// keeps the subject shown until Return, Tab or a click elsewhere takes the one found. Return goes on to
// the first pupil's cell, so the grade typed next is his in the subject chosen; no letter reaches a cell.
TEST_F(Noteneingabe, LettersTypedIntoTheSubjectListSearchItAndReturnGoesToTheFirstPupil) {
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    QApplication::setActiveWindow(&d);
    auto* faecher = child<QComboBox>(d, "cbFachauswahl");
    const auto suche = [&](const QString& buchstaben, const QString& kz) {
      // A pause between two searches, as between two words typed: letters typed in a row are one.
      QElapsedTimer pause;
      pause.start();
      while (pause.elapsed() <= QApplication::keyboardInputInterval()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      faecher->setFocus(Qt::ShortcutFocusReason);
      test::type(faecher, buchstaben);
      EXPECT_TRUE(faecher->currentText().startsWith(kz + " = ")) << faecher->currentText().toStdString();
      EXPECT_TRUE(faecher->hasFocus()) << buchstaben.toStdString();
    };
    // Each of these would start another subject with its first letter.
    suche("MA", "MA");
    EXPECT_EQ(prompter.count("message") + prompter.count("task"), 0) << prompter.last().content.toStdString();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(faecher, &enter);
    QCoreApplication::processEvents();
    QWidget* fokus = QApplication::focusWidget();
    EXPECT_TRUE(fokus && g->isAncestorOf(fokus)) << (fokus ? fokus->objectName().toStdString() : "keiner");
    EXPECT_EQ(g->currentRow(), 0);
    EXPECT_EQ(g->currentColumn(), int(F::colNote));
    tippe(g, "2");
    // Tab takes the subject found too; the keys go on where Tab sent them.
    suche("SP", "SP");
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(faecher, &tab);
    QCoreApplication::processEvents();
    EXPECT_FALSE(faecher->hasFocus());
    g->setFocus();
    g->setCurrentCell(1, F::colNote);
    tippe(g, "3");
    // A click into the grid takes it as well.
    suche("EK", "EK");
    g->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    g->setCurrentCell(1, F::colNote);
    tippe(g, "4");
    EXPECT_EQ(prompter.count("message") + prompter.count("task"), 0) << prompter.last().content.toStdString();
    return close(d);
  });
  EXPECT_EQ(note(anna, "MA"), "2");
  EXPECT_EQ(note(ben, "SP"), "3");
  EXPECT_EQ(note(ben, "EK"), "4");
  EXPECT_EQ(eintraege(), 3);
}

// A code typed whole is that subject, though the code of a subject after it in the list starts with it
// ("SU" from MA is Sachunterricht, not the remark field "SUZeitGeschichte"); letters of no code still
// search the entries' beginnings.
TEST_F(Noteneingabe, ACodeTypedWholeIsThatSubject) {
  run([&](QDialog& d) {
    spalte(d, "MA");
    QApplication::setActiveWindow(&d);
    auto* faecher = child<QComboBox>(d, "cbFachauswahl");
    const int su = faecher->findText("SU = ", Qt::MatchStartsWith);
    const int zeit = faecher->findText("SUZeitGeschichte = ", Qt::MatchStartsWith);
    EXPECT_TRUE(su >= 0 && zeit > faecher->currentIndex() && su < faecher->currentIndex()) << su << " " << zeit;
    faecher->setFocus(Qt::ShortcutFocusReason);
    test::type(faecher, "su");
    EXPECT_EQ(faecher->currentIndex(), su) << faecher->currentText().toStdString();
    test::type(faecher, "z");  // "suz": no code, the next entry that starts so
    EXPECT_EQ(faecher->currentIndex(), zeit) << faecher->currentText().toStdString();
    EXPECT_TRUE(faecher->hasFocus());
    return close(d);
  });
  EXPECT_EQ(eintraege(), 0);
}

// A key typed into a cell that takes none (the pupil's name) is told with a beep and a word, not lost
// without a sign; the grade stays as it was.
TEST_F(Noteneingabe, AKeyTypedIntoACellThatTakesNoneIsTold) {
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    // The grade's editor left with Escape, then the name cell to the left.
    if (QWidget* editor = g->indexWidget(g->currentIndex())) {
      QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QCoreApplication::sendEvent(editor, &escape);
    }
    g->setCurrentCell(0, F::colName);
    g->setFocus();
    const int piepser = prompter.beeps();
    prompter.button(ui::mrOk);
    QKeyEvent zwei(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    QCoreApplication::sendEvent(g, &zwei);
    EXPECT_EQ(prompter.beeps(), piepser + 1);
    EXPECT_TRUE(prompter.last().content.contains("Spalte „Note“")) << prompter.last().content.toStdString();
    EXPECT_EQ(cell(d, 0, F::colNote), "");
    return close(d);
  });
  EXPECT_EQ(eintraege(), 0);
}

// Every button of words has its underlined letter, none twice on a page: Alt with it presses it.
TEST_F(Noteneingabe, TheButtonsHaveTheirLetters) {
  run([&](QDialog& d) {
    spalte(d, "DE");
    EXPECT_EQ(test::buttonMnemonicProblems(d), QStringList());
    fach(d, "Deutsch");
    auto* cb = child<QComboBox>(d, "cbSchueler");
    cb->setCurrentIndex(1);
    emit cb->activated(1);
    EXPECT_EQ(test::buttonMnemonicProblems(d), QStringList());
    return close(d);
  });
}

// A block copied from a spreadsheet and pasted with Ctrl+V into a cell fills the cells from there down
// and across, each checked as if typed; what is refused is named, what does not fit is not pasted.
TEST_F(Noteneingabe, APastedBlockFillsTheCellsDownAndAcross) {
  exec("UPDATE Schueler SET MLock = 1 WHERE ID = " + QString::number(carl));
  const struct {
    const char* was;
    int zeile, spalte;
    const char* block;
    const char* danach;  // grade|course|remark of the three rows
    const char* meldung;  // nullptr: nothing said
  } faelle[] = {
      {"eine Spalte", 0, F::colNote, "1\r\n2\r\n", "1||,2||,||", nullptr},
      {"abgelehnt wird genannt", 0, F::colNote, "7\n3-\n", "||,3-||,||", "Albers, Anna  5a: „7“ ist keine Note"},
      {"quer", 1, F::colNote, "2\t\tx\n", "||,2||x,||", nullptr},
      {"ab dem Kurs", 0, F::colKurs, "\tx\n\ty\n", "||x,||y,||", nullptr},
      {"gesperrter Schüler", 1, F::colNote, "4\n5\n", "||,4||,||", "Gesperrte Schüler wurden übersprungen: Cordes"},
      {"zu viele Zeilen", 0, F::colNote, "1\n2\nabc\n7\t3\n4", "||,||,||", "passen ab dieser Zelle nicht"},
      {"zu viele Spalten", 0, F::colAnmerkung, "a\tb\n", "||,||,||", "passen ab dieser Zelle nicht"},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    run([&](QDialog& d) {
      QTableWidget* g = spalte(d, "DE");
      for (int r = 0; r < 2; ++r)
        for (int c : {F::colNote, F::colKurs, F::colAnmerkung}) grid(d)->item(r, c)->setText(QString());
      g->setCurrentCell(f.zeile, f.spalte);
      if (f.meldung) prompter.button(ui::mrOk);
      const int vorher = prompter.count("message");
      QApplication::clipboard()->setText(QString::fromUtf8(f.block));
      QWidget* editor = g->indexWidget(g->currentIndex());
      QKeyEvent einfuegen(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
      QCoreApplication::sendEvent(editor ? editor : g, &einfuegen);
      QCoreApplication::processEvents();
      QStringList zeilen;
      for (int r = 0; r < 3; ++r)
        zeilen << cell(d, r, F::colNote) + "|" + cell(d, r, F::colKurs) + "|" + cell(d, r, F::colAnmerkung);
      EXPECT_EQ(zeilen.join(','), f.danach);
      EXPECT_EQ(prompter.count("message") - vorher, f.meldung ? 1 : 0);
      if (f.meldung) { EXPECT_TRUE(prompter.last().content.contains(QString::fromUtf8(f.meldung))) << prompter.last().content.toStdString(); }
      // Never the whole block as one value.
      for (int r = 0; r < 3; ++r) EXPECT_FALSE(cell(d, r, F::colNote).contains('\n'));
      d.reject();
      return d.result();
    });
  }
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM Notensammlung WHERE Note LIKE '%' || char(10) || '%' OR Note LIKE '%' || "
                   "char(9) || '%'")
                .toInt(),
            0);
}

// The close box (and Escape) with a refused value in the cell: the refusal is shown and the window
// stays at that cell, to be typed again; nothing goes unsaid or unsaved.
TEST_F(Noteneingabe, TheCloseBoxWithARefusedValueKeepsTheWindowAtTheCell) {
  eintrag(2020, 1, anna, "DE", "2");
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    tippe(g, "3");  // a valid grade for Anna, not yet saved; Enter goes on to Ben
    EXPECT_EQ(g->currentRow(), 1);
    QWidget* editor = g->indexWidget(g->currentIndex());
    QKeyEvent sieben(QEvent::KeyPress, Qt::Key_7, Qt::NoModifier, "7");
    QCoreApplication::sendEvent(editor ? editor : g, &sieben);
    EXPECT_NE(g->indexWidget(g->currentIndex()), nullptr);
    prompter.button(ui::mrOk);
    d.close();  // the close box
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(prompter.last().icon, ui::Icon::Warning);
    EXPECT_TRUE(prompter.last().content.contains("„7“ ist keine Note")) << prompter.last().content.toStdString();
    EXPECT_EQ(g->currentRow(), 1);
    EXPECT_EQ(g->currentColumn(), int(F::colNote));
    EXPECT_NE(g->indexWidget(g->currentIndex()), nullptr);  // open again for the corrected value
    EXPECT_EQ(note(anna, "DE"), "2");                        // nothing saved meanwhile
    tippe(g, "4");
    d.close();
    return d.result();
  });
  EXPECT_EQ(note(anna, "DE"), "3");
  EXPECT_EQ(note(ben, "DE"), "4");
}

// Entering a column of grades with Enter: at a locked pupil every key that would change the entry
// says at once that the pupil is locked, the row stays, and only Enter moves on to the next pupil,
// whose grade is then typed as usual.
TEST_F(Noteneingabe, TypingIntoALockedRowSaysSoAtOnceAndEnterMovesOn) {
  exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
  eintrag(2020, 1, ben, "DE", "3");
  struct Eingabe {
    const char* name;
    std::function<void(QDialog&)> tun;
  };
  const auto taste = [](int k, const QString& text = {}) {
    return [k, text](QDialog& d) {
      QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
      QCoreApplication::sendEvent(grid(d), &e);
    };
  };
  const Eingabe eingaben[] = {
      {"Ziffer", taste(Qt::Key_5, "5")},
      {"Buchstabe", taste(Qt::Key_N, "n")},
      {"Entf", taste(Qt::Key_Delete)},
      {"Rücktaste", taste(Qt::Key_Backspace, "\b")},
      {"Notenknopf", [](QDialog& d) { child<QPushButton>(d, "btnN5")->click(); }},
  };
  for (const Eingabe& e : eingaben) {
    SCOPED_TRACE(e.name);
    exec("DELETE FROM Notensammlung WHERE SID <> " + QString::number(ben));
    run([&](QDialog& d) {
      QTableWidget* g = spalte(d, "DE");
      tippe(g, "2");
      EXPECT_EQ(g->currentRow(), 1);
      const int vorher = int(messages().size());
      prompter.button(ui::mrOk);
      e.tun(d);
      EXPECT_EQ(messages().size(), vorher + 1);
      EXPECT_EQ(messages().last(), kSchuelerGesperrt);
      EXPECT_EQ(g->currentRow(), 1);
      EXPECT_EQ(g->indexWidget(g->currentIndex()), nullptr);
      EXPECT_EQ(cell(d, 1, F::colNote), "3");
      // Moving and Enter are no typing: they pass without a word.
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QCoreApplication::sendEvent(g, &enter);
      EXPECT_EQ(g->currentRow(), 2);
      prompter.button(ui::mrNo);  // Enter in the last row: the list ends, no next subject now
      tippe(g, "4");
      EXPECT_EQ(messages().size(), vorher + 1);
      EXPECT_EQ(cell(d, 2, F::colNote), "4");
      return close(d);
    });
    EXPECT_EQ(note(anna, "DE"), "2");
    EXPECT_EQ(note(ben, "DE"), "3");
    EXPECT_EQ(note(carl, "DE"), "4");
  }
}

TEST_F(Noteneingabe, AbbreviationButtonsStoreTheListsSpelling) {
  run([&](QDialog& d) {
    fach(d, "DE");
    grid(d)->setCurrentCell(0, F::colNote);
    child<QPushButton>(d, "btNotenKZ4")->click();  // "ME": the list's "me"
    child<QPushButton>(d, "btNotenKZ1")->click();  // "NE" as it is
    child<QPushButton>(d, "btNotenKZ7")->click();  // "*)"
    EXPECT_EQ(cell(d, 0, F::colNote), "me");
    EXPECT_EQ(cell(d, 1, F::colNote), "NE");
    EXPECT_EQ(cell(d, 2, F::colNote), "*)");
    return close(d);
  });
  EXPECT_EQ(note(anna, "DE"), "me");
  EXPECT_EQ(NoteToAnzeigeText(note(anna, "DE"), false, true), "m.E.tg.");
}

TEST_F(Noteneingabe, WithoutSchoolYearTheWindowRefusesBeforeAnythingIsTyped) {
  klSchule->Schuljahr = "";
  prompter.button(ui::mrOk);
  EXPECT_FALSE(F().execute());  // no modal answer queued: the window is never shown
  ASSERT_EQ(messages().size(), 1);
  EXPECT_TRUE(messages()[0].contains("Schuljahr und Halbjahr sind nicht eingestellt"));
}

TEST_F(Noteneingabe, AFailedSaveKeepsTheGradesAndClosingOffersToTryAgain) {
  exec("CREATE TRIGGER Sperre BEFORE INSERT ON Notensammlung BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "DE");
    type(d, 0, F::colNote, "2");
    // One message, the window's, in words.
    prompter.button(ui::mrOk);
    // The switch waits for the save, which fails: no signal, the grade stays typed and marked.
    fach(d, "MA");
    EXPECT_EQ(media::soundSource(), "");
    EXPECT_TRUE(messages().last().contains("nicht gespeichert"));
    EXPECT_FALSE(messages().last().contains("gesperrt")) << messages().last().toStdString();  // SQLite's own text
    EXPECT_EQ(child<QComboBox>(d, "cbFachauswahl")->currentText().left(5), "DE = ");
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    EXPECT_TRUE(w.rowModified(0));
    EXPECT_FALSE(grid(d)->item(0, F::colName)->icon().isNull());  // the row's visible mark
    // Closing asks whether to discard or to try again; trying again while the cause remains asks
    // again, and once it is gone the grade is saved and the window closes.
    int result = 0;
    {
      MitZwischenschritt fragen(2, [&] { exec("DROP TRIGGER Sperre"); });
      fragen.button(ui::mrCustom2).button(ui::mrCustom2);
      result = close(d);
      EXPECT_EQ(fragen.count("task"), 2);
      EXPECT_TRUE(fragen.last().instruction.startsWith("Die Eingaben konnten nicht gespeichert werden: "))
          << fragen.last().instruction.toStdString();
    }
    EXPECT_FALSE(w.rowModified(0));
    EXPECT_TRUE(grid(d)->item(0, F::colName)->icon().isNull());
    return result;
  });
  EXPECT_EQ(note(anna, "DE"), "2");
}

TEST_F(Noteneingabe, ADoubledKeyRefusesTheFirstSaveAndTakesTheSecond) {
  test::ohneEindeutigeNoten();  // doubled keys, as older files hold them
  run([&](QDialog& d) {
    fach(d, "DE");
    // Two rows under Anna's key appear while the window is open.
    addNote(anna, "DE", "4", 2020, 1);
    addNote(anna, "DE", "5", 2020, 1, {}, "Liest gern.");
    type(d, 0, F::colNote, "2");
    // Closing asks, naming the merge; trying again saves the grade into the merged entry.
    prompter.button(ui::mrCustom2);
    const int result = close(d);
    EXPECT_TRUE(prompter.last().instruction.contains("zusammengeführt")) << prompter.last().instruction.toStdString();
    return result;
  });
  EXPECT_EQ(eintraege(), 1);
  // The grade typed, the text of the row nobody saw.
  EXPECT_EQ(wert(QString("SELECT Note || '|' || Text FROM Notensammlung WHERE SID=%1").arg(anna)), "2|Liest gern.");
}

TEST_F(Noteneingabe, PrintMenuSavesFirstAndPrintsTheSubjectAndTheChosenPupil) {
  eintrag(2020, 1, ben, "MA", "3");
  int pdfs = 0;
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    emit w.pmnuPrint->aboutToShow();
    EXPECT_FALSE(w.miPrintEinzelfach->isEnabled());
    fach(d, "MA");
    grid(d)->setCurrentCell(0, F::colNote);
    type(d, 0, F::colNote, "2");  // Anna's grade, saved before anything prints
    emit w.pmnuPrint->aboutToShow();
    EXPECT_EQ(w.miPrintEinzelfach->text(), "Notensammlung Einzelfach (MA)");
    for (QAction* a : w.pmnuPrint->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    const struct {
      std::function<void()> drucken;
      QStringList drin, nicht;
    } faelle[] = {
        {[&] { w.miPrintEinzelfach->trigger(); }, {"Albers", "Berg"}, {}},
        {[&] { w.miPrintSchueler->trigger(); }, {"Albers", "Berg"}, {}},
        {[&] { child<QPushButton>(d, "btPrintNotenblatt")->click(); }, {"Albers"}, {"Berg"}},
        {[&] { w.miPrintZeugnis->trigger(); }, {"Albers"}, {"Berg"}},
    };
    for (const auto& f : faelle) {
      const QString datei = dir.file(QStringLiteral("druck%1.pdf").arg(++pdfs));
      bool gezeigt = false;
      prompter.modal(test::previewToPdf(prompter, datei, &gezeigt));
      f.drucken();
      EXPECT_FALSE(w.modified());
      EXPECT_TRUE(gezeigt) << pdfs;
      const QString text = test::pdfText(datei);
      for (const QString& n : f.drin) EXPECT_TRUE(text.contains(n)) << pdfs << " " << n.toStdString();
      for (const QString& n : f.nicht) EXPECT_FALSE(text.contains(n)) << pdfs << " " << n.toStdString();
    }
    // A text subject without a chosen pupil: the single pupil's prints print nobody.
    fach(d, "Deutsch");
    prompter.button(ui::mrOk).button(ui::mrOk);
    child<QPushButton>(d, "btPrintZeugnis")->click();
    child<QPushButton>(d, "btPrintNotenblatt")->click();
    EXPECT_EQ(messages().mid(messages().size() - 2),
              QStringList(2, QStringLiteral("Bitte wählen Sie zuerst einen Schüler aus.")));
    return close(d);
  });
  EXPECT_EQ(note(anna, "MA"), "2");
}

TEST_F(Noteneingabe, SubjectColumnsFollowTheSubject) {
  exec("UPDATE Faecher SET Kursbezeichnungen='G,,E' WHERE Name='MA'");
  run([&](QDialog& d) {
    fach(d, "FTG");
    EXPECT_EQ(grid(d)->horizontalHeaderItem(F::colNote)->text(), "FTG");
    EXPECT_TRUE(grid(d)->isColumnHidden(F::colKurs));
    fach(d, "MA");
    EXPECT_EQ(grid(d)->horizontalHeaderItem(F::colNote)->text(), "Note");
    EXPECT_FALSE(grid(d)->isColumnHidden(F::colKurs));
    EXPECT_TRUE(grid(d)->isColumnHidden(F::colFachName));
    return close(d);
  });
}

// ---- the text page

class Textseite : public Noteneingabe {
 protected:
  static QTextEdit* editor(QDialog& d) { return child<QTextEdit>(d, "eText_WP"); }
  static void key(QWidget* w, int k, const QString& text = {}) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &e);
  }
  // Types the text into the editor key by key.
  static void tippe(QDialog& d, const QString& text) {
    for (const QChar ch : text) key(editor(d), ch.toUpper().unicode(), QString(ch));
  }
  static void schueler(QDialog& d, int index) {
    auto* cb = child<QComboBox>(d, "cbSchueler");
    cb->setCurrentIndex(index);
    emit cb->activated(index);
  }
  QString text(qint64 sid) { return klNotensammlung->GetNoteText(2020, 1, int(sid), "Deutsch"); }
  // The picker opened by "Textbausteine", at the row of the module AKuerzel; nullptr (a failure) when
  // none opened.
  static TfrmTBSelectZeugnis* bausteinZeile(QDialog& d, const QString& AKuerzel) {
    child<QPushButton>(d, "btTextbau")->click();
    auto* picker = d.findChild<TfrmTBSelectZeugnis*>();
    if (!picker) {
      ADD_FAILURE() << "no picker";
      return nullptr;
    }
    for (int r = 0; r < picker->sgTB->rowCount(); ++r)
      if (picker->sgTB->item(r, 1)->text() == AKuerzel) picker->sgTB->setCurrentCell(r, 1);
    return picker;
  }
};

// Stepping through pupils and subjects: "<" appearing after the first step moves nothing, so ">"
// clicked again goes on instead of opening the list.
TEST_F(Textseite, TheStepButtonsKeepTheirPlaces) {
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    d.resize(1200, 800);
    d.show();
    QCoreApplication::processEvents();
    for (const char* paar : {"Schueler", "Fach"}) {
      auto* weiter = child<QWidget>(d, QStringLiteral("bt%1Next").arg(paar));
      auto* zurueck = child<QWidget>(d, QStringLiteral("bt%1Prev").arg(paar));
      const int x = weiter->mapTo(&d, QPoint()).x();
      static_cast<QAbstractButton*>(weiter)->click();
      QCoreApplication::processEvents();
      EXPECT_TRUE(zurueck->isVisibleTo(&d)) << paar;
      EXPECT_EQ(weiter->mapTo(&d, QPoint()).x(), x) << paar;
    }
    d.hide();
    return close(d);
  });
}

// "Ja" to going on after the last pupil, when the next subject is a text: its first pupil comes with
// the editor, so the text typed next is that pupil's, not lost on the empty choice.
TEST_F(Textseite, ReturnAfterTheLastPupilGoesOnAtTheTextSubjectsFirstPupil) {
  exec("UPDATE Schueler SET Geschlecht='M' WHERE Name IN ('Berg', 'Cordes')");
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    auto* faecher = child<QComboBox>(d, "cbFachauswahl");
    const int deutsch = faecher->findText("Deutsch = ", Qt::MatchStartsWith);
    EXPECT_GT(deutsch, 1);
    if (deutsch < 2) return close(d);
    const QString davor = faecher->itemText(deutsch - 1).section(" = ", 0, 0).trimmed();
    QTableWidget* g = spalte(d, davor);
    EXPECT_EQ(w.pcNoten->currentWidget()->objectName(), "tbsNotenblock") << davor.toStdString();
    for (const char* n : {"1", "2"}) Noteneingabe::tippe(g, n);
    prompter.enter();  // "Weiter mit dem ersten Schüler im nächsten Fach „Deutsch …“?"
    Noteneingabe::tippe(g, "3");
    EXPECT_TRUE(prompter.last().content.contains("Deutsch")) << prompter.last().content.toStdString();
    EXPECT_EQ(w.pcNoten->currentWidget()->objectName(), "tbsTextfelder");
    EXPECT_EQ(child<QComboBox>(d, "cbSchueler")->currentText(), "Albers, Anna   5a");
    EXPECT_EQ(w.schuelerID(), anna);
    EXPECT_TRUE(editor(d)->isVisibleTo(&d));
    EXPECT_TRUE(editor(d)->hasFocus());
    tippe(d, "Liest gern.");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Liest gern.");
  EXPECT_EQ(text(carl), "");
}

// Letters typed into the closed pupil list only search it ("Cor" is Cordes, not Carl's remark getting
// "or"); Return goes on to that pupil's text.
TEST_F(Textseite, LettersTypedIntoThePupilListSearchItAndReturnGoesToTheText) {
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    d.show();
    QCoreApplication::processEvents();
    schueler(d, 1);
    tippe(d, "Liest gern.");
    auto* liste = child<QComboBox>(d, "cbSchueler");
    liste->setFocus(Qt::ShortcutFocusReason);
    test::type(liste, "Cor");
    EXPECT_EQ(liste->currentText(), "Cordes, Carl   5a");
    EXPECT_TRUE(liste->hasFocus());
    EXPECT_EQ(editor(d)->toPlainText(), "Liest gern.");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QCoreApplication::sendEvent(liste, &enter);
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor(d)->hasFocus());
    EXPECT_EQ(static_cast<F&>(d).schuelerID(), carl);
    tippe(d, "Rechnet gern.");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Liest gern.");
  EXPECT_EQ(text(carl), "Rechnet gern.");
  EXPECT_EQ(text(ben), "");
}

TEST_F(Textseite, ShortcutsQuotesAndModulesAreExpandedForThePupil) {
  klTextbausteine->AddTBString("AB1", "<Er/Sie> arbeitet gut mit.", "", 0);
  exec("UPDATE Schueler SET Geschlecht='M' WHERE Name='Berg'");
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "Deutsch");
    EXPECT_EQ(w.pcNoten->currentWidget()->objectName(), "tbsTextfelder");
    EXPECT_FALSE(editor(d)->isVisibleTo(&d));  // "<Schüler auswählen>"
    // Without a pupil the page shows a hint instead of its controls, and the arrow keeps its size.
    for (const char* name : {"btTextbau", "lbTrackbar", "TrackBar"})
      EXPECT_FALSE(child<QWidget>(d, name)->isVisibleTo(&d)) << name;
    auto* hinweis = child<QLabel>(d, "lbTextHinweis");
    EXPECT_TRUE(hinweis->isVisibleTo(&d));
    EXPECT_TRUE(hinweis->text().contains(QString::fromUtf8("Schüler")));
    d.resize(1200, 800);
    d.show();
    QCoreApplication::processEvents();
    auto* weiter = child<QPushButton>(d, "btSchuelerNext");
    EXPECT_LE(weiter->width(), 2 * weiter->sizeHint().width());
    d.hide();
    schueler(d, 1);
    EXPECT_TRUE(editor(d)->isVisibleTo(&d));
    EXPECT_TRUE(child<QWidget>(d, "lbTrackbar")->isVisibleTo(&d));
    EXPECT_FALSE(hinweis->isVisibleTo(&d));
    EXPECT_EQ(w.schuelerID(), anna);
    struct Fall {
      QString getippt, ergebnis;
    } faelle[] = {
        {"vn#", "Anna Albers "},
        {"v#", "Anna "},
        {"v# nahm teil.", "Anna nahm teil."},  // the blank after the name is not typed twice
        {"vn# und", "Anna Albers und"},
        {"n#", "Albers "},
        {"AB1#", "Sie arbeitet gut mit."},
        {"ab1#", "Sie arbeitet gut mit."},
        {"DE#", "Deutsch"},
        {"xyz#", "xyz#"},
        {"Wir #", "Wir #"},
        {"Treffpunkt: Raum #12 und Nr#5.", "Treffpunkt: Raum #12 und Nr#5."},
        {"\"Gut\" sagt sie", "\u201EGut\u201C sagt sie"},
        {"(\"Treffpunkt\" ist das Foyer)", "(\u201ETreffpunkt\u201C ist das Foyer)"},
        {"mfg ", "Mit freundlichen Grüßen\n"},
    };
    for (const Fall& f : faelle) {
      editor(d)->clear();
      tippe(d, f.getippt);
      EXPECT_EQ(editor(d)->toPlainText(), f.ergebnis) << f.getippt.toStdString();
    }
    editor(d)->clear();
    key(editor(d), Qt::Key_F5);
    key(editor(d), Qt::Key_F6);
    EXPECT_EQ(editor(d)->toPlainText(), "Anna •/•");
    // The next pupil: Anna's text is saved first, with the signal.
    media::stopSound();
    child<QPushButton>(d, "btSchuelerNext")->click();
    EXPECT_EQ(media::soundSource(), ":/WAVE/SIGNAL.wav");
    EXPECT_EQ(w.schuelerID(), ben);
    EXPECT_EQ(editor(d)->toPlainText(), "");
    tippe(d, "AB1#");
    EXPECT_EQ(editor(d)->toPlainText(), "Er arbeitet gut mit.");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Anna •/•");
  EXPECT_EQ(text(ben), "Er arbeitet gut mit.");
  EXPECT_EQ(wert(QString("SELECT Art || '|' || SJ || '|' || HJ || '|' || Gruppe || '|' || (Datum<>'') FROM Notensammlung "
                         "WHERE SID=%1").arg(anna)),
            "20|2020|1|TEXT|1");
  // Carl was never typed for: no row.
  EXPECT_EQ(eintraege(), 2);
}

TEST_F(Textseite, GradeFieldAndEmptyingRemovesTheEntry) {
  exec("UPDATE Faecher SET MNotenfeld=1 WHERE Name='Deutsch'");
  eintrag(2020, 1, ben, "Deutsch", "", "Alter Text");
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    auto* note = child<QLineEdit>(d, "eTextNote");
    EXPECT_TRUE(note->isVisibleTo(&d));
    tippe(d, "Liest gern.");
    note->setText("2");
    emit note->textEdited("2");
    schueler(d, 2);
    EXPECT_EQ(editor(d)->toPlainText(), "Alter Text");
    // Emptied text and grade: the entry goes.
    editor(d)->clear();
    return close(d);
  });
  EXPECT_EQ(wert(QString("SELECT Note || '|' || Text || '|' || Art FROM Notensammlung WHERE SID=%1").arg(anna)),
            "2|Liest gern.|20");
  EXPECT_EQ(scalar(QString("SELECT COUNT(*) FROM Notensammlung WHERE SID=%1").arg(ben)).toInt(), 0);
}

TEST_F(Textseite, ALockedPupilsTextCannotBeChanged) {
  exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(anna));
  exec("UPDATE Faecher SET MNotenfeld=1 WHERE Name='Deutsch'");
  eintrag(2020, 1, anna, "Deutsch", "", "Fertig.");
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    EXPECT_TRUE(editor(d)->isReadOnly());
    EXPECT_TRUE(child<QLabel>(d, "imLock")->isVisibleTo(&d));
    EXPECT_FALSE(child<QPushButton>(d, "btTextbau")->isVisibleTo(&d));
    EXPECT_FALSE(child<QPushButton>(d, "btDeleteText")->isVisibleTo(&d));
    // Each key that would type says at once that the pupil is locked; moving says nothing.
    prompter.button(ui::mrOk).button(ui::mrOk).button(ui::mrOk).button(ui::mrOk);
    tippe(d, " v#");
    key(editor(d), Qt::Key_F5);
    key(editor(d), Qt::Key_Left);
    key(child<QLineEdit>(d, "eTextNote"), Qt::Key_2, "2");
    EXPECT_EQ(messages(), QStringList(4, kSchuelerGesperrt));
    EXPECT_EQ(child<QLineEdit>(d, "eTextNote")->text(), "");
    EXPECT_EQ(editor(d)->toPlainText(), "Fertig.");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Fertig.");
}

// Deleting saves at once: Enter in the question takes "Nein" and leaves the remark in the window and the file.
TEST_F(Textseite, EnterInTheDeleteQuestionKeepsTheText) {
  eintrag(2020, 1, anna, "Deutsch", "", "Bleibt stehen.");
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    prompter.enter();
    child<QPushButton>(d, "btDeleteText")->click();
    EXPECT_EQ(prompter.last().content, "Möchten Sie den Text wirklich löschen?");
    EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
    EXPECT_EQ(editor(d)->toPlainText(), "Bleibt stehen.");
    EXPECT_EQ(text(anna), "Bleibt stehen.");
    prompter.button(ui::mrYes);
    child<QPushButton>(d, "btDeleteText")->click();
    EXPECT_EQ(editor(d)->toPlainText(), "");
    return close(d);
  });
  EXPECT_EQ(text(anna), "");
}

TEST_F(Textseite, AFailedTextSaveKeepsTheTextAndThePupil) {
  exec("CREATE TRIGGER Sperre BEFORE INSERT ON Notensammlung BEGIN SELECT RAISE(ABORT, 'gesperrt'); END");
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    tippe(d, "Ein Text, der bleibt.");
    prompter.button(ui::mrOk);  // one message, the window's
    media::stopSound();
    schueler(d, 2);
    EXPECT_EQ(media::soundSource(), "");
    EXPECT_TRUE(messages().last().contains("Fehler beim Speichern des Textfeldes"));
    EXPECT_EQ(child<QComboBox>(d, "cbSchueler")->currentIndex(), 1);
    EXPECT_EQ(editor(d)->toPlainText(), "Ein Text, der bleibt.");
    exec("DROP TRIGGER Sperre");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Ein Text, der bleibt.");
}

TEST_F(Textseite, TextForAllAppendsInsertsReplacesAndSkipsLockedPupils) {
  exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(carl));
  exec("UPDATE Schueler SET Geschlecht='M' WHERE Name='Berg'");
  eintrag(2020, 1, anna, "Deutsch", "", "Anfang.");
  eintrag(2020, 1, carl, "Deutsch", "", "Gesperrt.");
  // One run per mode; the dialog's list is the main window's pupils in its order.
  struct Lauf {
    const char* modus;
    QString text;
  } laeufe[] = {{"rbAnfuegen", "<Er/Sie> liest."}, {"rbEinfuegen", "Vorne."}, {"rbErsetzen", "Neu."}};
  QStringList anna_, ben_;
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    for (const Lauf& l : laeufe) {
      prompter.modal([&](QDialog& e) {
        auto* liste = child<QListWidget>(e, "clAuswahl");
        EXPECT_EQ(liste->count(), 3);
        EXPECT_EQ(liste->item(0)->text(), "Albers, Anna   5a");
        EXPECT_FALSE(child<QPushButton>(e, "btAusfuehren")->isEnabled());
        child<QPushButton>(e, "btAlle")->click();
        EXPECT_EQ(child<QLabel>(e, "lbAnzahl")->text(), "3 Schüler ausgewählt");
        child<QRadioButton>(e, l.modus)->setChecked(true);
        child<QTextEdit>(e, "eText")->setPlainText(l.text);
        prompter.button(ui::mrOk);  // the locked pupil is named
        child<QPushButton>(e, "btAusfuehren")->click();
        child<QPushButton>(e, "btSchliessen")->click();
        return e.result();
      });
      child<QPushButton>(d, "btEintragAlleText")->click();
      anna_ << editor(d)->toPlainText();  // reloaded for the pupil shown
      ben_ << text(ben);
    }
    return close(d);
  });
  EXPECT_EQ(anna_, (QStringList{"Anfang. Sie liest.", "Vorne. Anfang. Sie liest.", "Neu."}));
  // Ben had no text: no blank before or between.
  EXPECT_EQ(ben_, (QStringList{"Er liest.", "Vorne. Er liest.", "Neu."}));
  EXPECT_EQ(text(carl), "Gesperrt.");
  EXPECT_TRUE(messages().last().contains("1 gesperrte Schüler wurden übersprungen"));
  EXPECT_TRUE(wert("SELECT group_concat(VS) FROM Einstellungen WHERE Kategorie='PROTOKOLL'")
                  .contains("Text für alle Schüler: Deutsch (2 Schüler)"));
}

TEST_F(Textseite, AnEmptyTextForAllAddsNothingAndDeletesOnlyWhenChosenByName) {
  eintrag(2020, 1, anna, "Deutsch", "", "Anfang.");
  const struct {
    const char* modus;
    int antwort;  // to the question, when one is asked
    const char* danach;
  } faelle[] = {{"rbAnfuegen", -1, "Anfang."}, {"rbErsetzen", ui::mrCustom2, "Anfang."}, {"rbErsetzen", ui::mrCustom1, ""}};
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    for (const auto& f : faelle) {
      prompter.modal([&](QDialog& e) {
        child<QPushButton>(e, "btAlle")->click();
        child<QRadioButton>(e, f.modus)->setChecked(true);
        child<QTextEdit>(e, "eText")->setPlainText("  ");
        if (f.antwort < 0)
          prompter.button(ui::mrOk);
        else
          prompter.button(f.antwort);
        child<QPushButton>(e, "btAusfuehren")->click();
        if (f.antwort >= 0) {
          EXPECT_EQ(prompter.last().instruction, "Texte der Schüler löschen?");
          EXPECT_TRUE(prompter.last().content.contains("aller 3 ausgewählten Schüler")) << prompter.last().content.toStdString();
          EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);
        } else {
          EXPECT_TRUE(prompter.last().content.contains("Bitte geben Sie den Text ein")) << f.modus;
        }
        child<QPushButton>(e, "btSchliessen")->click();
        return e.result();
      });
      child<QPushButton>(d, "btEintragAlleText")->click();
      EXPECT_EQ(text(anna), f.danach) << f.modus << " " << f.antwort;
    }
    return close(d);
  });
}

TEST_F(Textseite, EarlierTextsAreOfferedButNeverTheCurrentHalfYear) {
  eintrag(2019, 2, anna, "Deutsch", "", "Text aus 2019/2.");
  eintrag(2019, 1, anna, "Deutsch", "", "Text aus 2019/1.");
  eintrag(2020, 1, anna, "Deutsch", "", "Aktuell.");
  eintrag(2019, 2, ben, "MA", "", "Anderes Fach.");
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    prompter.modal([](QDialog& e) {
      auto* grid = child<QTableWidget>(e, "sgTexte");
      EXPECT_EQ(grid->rowCount(), 2);
      EXPECT_EQ(grid->item(0, 1)->text() + " " + grid->item(0, 2)->text(), "2019/2020 2.");
      grid->setCurrentCell(1, 3);
      child<QPushButton>(e, "btOK")->click();
      return e.result();
    });
    child<QPushButton>(d, "btVNText")->click();
    EXPECT_EQ(editor(d)->toPlainText(), "Text aus 2019/1.");
    // Saved at once.
    EXPECT_EQ(text(anna), "Text aus 2019/1.");
    schueler(d, 2);
    prompter.modal([](QDialog& e) {
      EXPECT_FALSE(child<QPushButton>(e, "btOK")->isEnabled());
      EXPECT_EQ(child<QLabel>(e, "lbTitel")->text(), " - Kein Eintrag in anderen Halbjahren vorhanden -");
      e.reject();
      return e.result();
    });
    child<QPushButton>(d, "btVNText")->click();
    return close(d);
  });
}

// Return on a row of the picker takes it over, as "Übernehmen" does: no Tab through the window needed.
TEST_F(Textseite, ReturnInThePickerTakesTheRowOver) {
  klTextbausteine->AddTBString("L1", "Sie liest flüssig.", "Deutsch", 1);
  klTextbausteine->AddTBString("L2", "Sie schreibt sauber.", "Deutsch", 2);
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    auto* picker = bausteinZeile(d, "L2");
    if (!picker) return close(d);
    key(picker->sgTB, Qt::Key_Return);
    EXPECT_EQ(editor(d)->toPlainText(), "Sie schreibt sauber.");
    return close(d);
  });
}

// In the remark editor one Ctrl+Z takes back the module inserted with F11, then the last word typed,
// never the whole field; Ctrl+Y brings them back. F11 puts the keyboard into the list of modules.
TEST_F(Textseite, UndoTakesBackTheModuleThenAWordAndCtrlYRedoes) {
  ui::installKeyRules();
  klTextbausteine->AddTBString("L2", "Sie schreibt sauber.", "Deutsch", 2);
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    d.show();
    QApplication::setActiveWindow(&d);
    schueler(d, 1);
    QCoreApplication::processEvents();
    const auto taste = [](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
      QKeyEvent e(QEvent::KeyPress, k, m, QString());
      QApplication::sendEvent(QApplication::focusWidget(), &e);
      QCoreApplication::processEvents();
    };
    editor(d)->setFocus();
    for (const QChar ch : QStringLiteral("Anna liest gern. ")) {
      QKeyEvent e(QEvent::KeyPress, ch == ' ' ? int(Qt::Key_Space) : int(ch.toUpper().unicode()), Qt::NoModifier, QString(ch));
      QApplication::sendEvent(editor(d), &e);
    }
    taste(Qt::Key_F11);
    auto* picker = d.findChild<TfrmTBSelectZeugnis*>();
    if (!picker) {
      ADD_FAILURE() << "no picker";
      return close(d);
    }
    // The list is where the keyboard is when the picker's window has it.
    QWidget* fokus = picker->focusWidget();
    EXPECT_TRUE(fokus == picker->sgTB || picker->sgTB->isAncestorOf(fokus)) << (fokus ? fokus->objectName().toStdString() : "keiner");
    for (int r = 0; r < picker->sgTB->rowCount(); ++r)
      if (picker->sgTB->item(r, 1)->text() == "L2") picker->sgTB->setCurrentCell(r, 1);
    key(picker->sgTB, Qt::Key_Return);
    EXPECT_EQ(editor(d)->toPlainText(), "Anna liest gern. Sie schreibt sauber.");
    picker->hide();
    editor(d)->setFocus();
    taste(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor(d)->toPlainText(), "Anna liest gern. ");
    taste(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor(d)->toPlainText(), "Anna liest ");
    taste(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor(d)->toPlainText(), "Anna liest gern. ");
    taste(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(editor(d)->toPlainText(), "Anna liest gern. Sie schreibt sauber.");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Anna liest gern. Sie schreibt sauber.");
}

// A module that needs a date the pupil does not have ("… verlässt unsere Schule am .") says so when
// it is inserted; with the date set it goes in without a word.
TEST_F(Textseite, AModuleNeedingALeavingDateThePupilLacksWarns) {
  klTextbausteine->AddTBString("ABG", "<Schülervorname> verlässt unsere Schule am <SchülerAbgangdatum>.", "Deutsch", 1);
  exec("UPDATE Schueler SET Abgangdatum='2021-01-29' WHERE Name='Berg'");
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    for (const auto& [index, warnt, text] : {std::tuple{1, true, "Anna verlässt unsere Schule am ."},
                                             std::tuple{2, false, "Ben verlässt unsere Schule am 29.01.2021."}}) {
      schueler(d, index);
      auto* picker = bausteinZeile(d, "ABG");
      if (!picker) return close(d);
      const int vorher = prompter.count();
      if (warnt) prompter.button(ui::mrOk);
      key(picker->sgTB, Qt::Key_Return);
      EXPECT_EQ(editor(d)->toPlainText(), QString::fromUtf8(text));
      EXPECT_EQ(prompter.count(), vorher + (warnt ? 1 : 0)) << index;
      if (warnt) {
        EXPECT_TRUE(prompter.last().content.contains("kein Abgangsdatum eingetragen")) << prompter.last().content.toStdString();
      }
      picker->hide();
    }
    return close(d);
  });
}

TEST_F(Textseite, ThePickerInsertsTickedModulesAndKeepsTheirTextsAsRecent) {
  klTextbausteine->AddTBString("L1", "<Er/Sie> liest flüssig.", "Deutsch", 1);
  klTextbausteine->AddTBString("L2", "Sie schreibt sauber.", "Deutsch", 2);
  klTextbausteine->AddTBString("L3", "Sie erzählt gern.", "Deutsch", 3);
  klTextbausteine->AddTBString("R1", "{\\rtf1 Formatiert.}", "Deutsch", 1);
  klTextbausteine->AddTBString("M1", "Rechnet sicher.", "Mathe", 1);
  klTextbausteine->ListeLetzteBausteine.clear();
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    tippe(d, "Anna: ");
    child<QPushButton>(d, "btTextbau")->click();
    auto* picker = d.findChild<TfrmTBSelectZeugnis*>();
    if (!picker) {
      ADD_FAILURE() << "no picker";
      return close(d);
    }
    EXPECT_EQ(prompter.last().kind, "modeless");
    // Only the subject's area; a formatted module shows its code.
    QStringList texte, bereiche;
    for (int r = 0; r < picker->sgTB->rowCount(); ++r) {
      texte << picker->sgTB->item(r, 2)->text();
      bereiche << picker->sgTB->item(r, 3)->text().section('.', 0, 0);
    }
    EXPECT_TRUE(texte.contains("[Textblock]  R1"));
    EXPECT_FALSE(texte.contains("Rechnet sicher."));
    EXPECT_EQ(bereiche.removeDuplicates(), bereiche.size() - 1);
    for (int r = 0; r < picker->sgTB->rowCount(); ++r)
      if (picker->sgTB->item(r, 1)->text().startsWith("L")) picker->sgTB->item(r, 0)->setCheckState(Qt::Checked);
    picker->btOK->click();
    EXPECT_EQ(editor(d)->toPlainText(), "Anna: Sie liest flüssig. Sie schreibt sauber. Sie erzählt gern.");
    EXPECT_EQ(klTextbausteine->ListeLetzteBausteine.mid(0, 3),
              (QStringList{"Sie erzählt gern.", "Sie schreibt sauber.", "<Er/Sie> liest flüssig."}));
    EXPECT_FALSE(picker->isVisible());
    // The recent list never holds the list's caption of a formatted module.
    for (int r = 0; r < picker->sgTB->rowCount(); ++r)
      if (picker->sgTB->item(r, 1)->text() == "R1") picker->sgTB->setCurrentCell(r, 1);
    picker->btOK->click();
    EXPECT_EQ(klTextbausteine->ListeLetzteBausteine.first(), "{\\rtf1 Formatiert.}");
    EXPECT_TRUE(editor(d)->toPlainText().endsWith("Formatiert."));
    // Rating 3 by its key.
    QKeyEvent drei(QEvent::KeyRelease, Qt::Key_3, Qt::NoModifier, "3");
    QApplication::sendEvent(picker, &drei);
    for (int r = 0; r < picker->sgTB->rowCount(); ++r) EXPECT_EQ(picker->sgTB->item(r, 3)->text(), "Deutsch.3");
    klTextbausteine->AWertung = 0;
    // An editor that is gone is never written to.
    auto* fremd = new QTextEdit;
    picker->AWPT = fremd;
    delete fremd;
    EXPECT_FALSE(picker->AWPT);
    picker->pgc->setCurrentIndex(1);
    picker->sgLetzteBausteine->setCurrentRow(0);
    picker->btOK->click();
    return close(d);
  });
  // With a formatted module the text is stored formatted.
  EXPECT_TRUE(text(anna).startsWith("{\\rtf1"));
  QTextDocument doc;
  RtfToDocument(text(anna), doc);
  EXPECT_TRUE(doc.toPlainText().startsWith("Anna: Sie liest flüssig."));
}

TEST_F(Textseite, TheSymbolTableTypesIntoTheEditorOfThePupilShown) {
  run([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "Deutsch");
    schueler(d, 1);
    tippe(d, "Note ");
    w.miSymbol->trigger();
    EXPECT_EQ(prompter.last().kind, "modeless");
    auto* symbole = d.findChild<TWPSymbolDlg*>();
    if (!symbole) {
      ADD_FAILURE() << "no symbol table";
      return close(d);
    }
    const auto items = symbole->sgZeichen->findItems("½", Qt::MatchExactly);
    EXPECT_EQ(items.size(), 1);
    if (!items.isEmpty()) symbole->sgZeichen->setCurrentItem(items.first());
    child<QPushButton>(*symbole, "btEinfuegen")->click();
    EXPECT_EQ(editor(d)->toPlainText(), "Note ½");
    EXPECT_TRUE(w.modified());
    // The table stays open, but never types into a locked pupil's text.
    exec(QString("UPDATE Schueler SET MLock=1 WHERE ID=%1").arg(ben));
    schueler(d, 2);
    EXPECT_FALSE(symbole->Einfuegen());
    EXPECT_EQ(editor(d)->toPlainText(), "");
    return close(d);
  });
  EXPECT_EQ(text(anna), "Note ½");
}

TEST_F(Textseite, ThePickerOffersThePupilsNotesFormsOfAddressAndItsTools) {
  klDokumente->SaveNotiz(-1, int(anna), "N1", "Liest zu Hause viel.", "Lernen", QDateTime(QDate(2020, 9, 1), QTime(8, 0)),
                         QDateTime(), 0);
  klDokumente->SaveNotiz(-1, int(anna), "N2", "Hilft anderen.", "Sozial", QDateTime(QDate(2020, 10, 1), QTime(8, 0)),
                         QDateTime(), 0);
  klTextbausteine->ListeLetzteBausteine = QStringList{"Alt."};
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    schueler(d, 1);
    child<QPushButton>(d, "btTextbau")->click();
    auto* picker = d.findChild<TfrmTBSelectZeugnis*>();
    if (!picker) {
      ADD_FAILURE() << "no picker";
      return close(d);
    }
    EXPECT_TRUE(picker->pgc->isTabVisible(TfrmTBSelectZeugnis::tbsNoten));
    picker->show();  // as the real prompter does
    picker->pgc->setCurrentIndex(TfrmTBSelectZeugnis::tbsNotizen);
    EXPECT_EQ(picker->sgNotizen->horizontalHeaderItem(0)->text(), "Notizen zu Anna Albers");
    EXPECT_EQ(picker->sgNotizen->rowCount(), 2);
    if (picker->sgNotizen->rowCount() > 0) {
      EXPECT_EQ(picker->sgNotizen->item(0, 0)->text(), "Hilft anderen.");  // newest first
    }
    const int lernen = picker->eKategorie->findText("Lernen");
    picker->eKategorie->setCurrentIndex(lernen);
    emit picker->eKategorie->activated(lernen);
    EXPECT_EQ(picker->sgNotizen->rowCount(), 1);
    picker->sgNotizen->setCurrentCell(0, 0);
    picker->btCloseAfterInsert->setChecked(true);
    picker->btOK->click();
    EXPECT_EQ(editor(d)->toPlainText(), "Liest zu Hause viel.");
    EXPECT_TRUE(picker->isVisible());
    // The forms of address of the pupil shown.
    picker->AnredenFill();
    QStringList anreden;
    for (QAction* a : picker->pmnuAnreden->actions())
      if (!a->isSeparator()) anreden << a->text();
    EXPECT_EQ(anreden.value(0), "Anna");
    EXPECT_EQ(anreden.value(3), "Anna Albers");
    EXPECT_EQ(anreden.value(4), "Sie");
    EXPECT_EQ(anreden.size(), 13);
    for (QAction* a : picker->pmnuAnreden->actions())
      if (a->text() == "Sie") a->trigger();
    EXPECT_EQ(editor(d)->toPlainText(), "Liest zu Hause viel.Sie ");
    // The grids' menu clears the recent list.
    for (QAction* a : picker->pmnuGrids->actions())
      if (a->text() == "Liste \"Zuletzt verwendet\" löschen") a->trigger();
    EXPECT_TRUE(klTextbausteine->ListeLetzteBausteine.isEmpty());
    EXPECT_EQ(picker->sgLetzteBausteine->count(), 0);
    // A pupil without notes: only the heading.
    klDokumente->AKategorie.clear();
    schueler(d, 2);
    picker->UpdateDaten();
    EXPECT_EQ(picker->sgNotizen->horizontalHeaderItem(0)->text(), "Notizen zu Ben Berg");
    EXPECT_EQ(picker->sgNotizen->rowCount(), 0);
    picker->btCloseAfterInsert->setChecked(false);
    picker->Ausrichten();
    EXPECT_TRUE(picker->btCloseAfterInsert->isChecked());
    return close(d);
  });
}

// More unexcused days than days missed is taken as typed (the next key may mend it) but said at once,
// by pupil, from either side: a card would print "Versäumte Tage: 0 davon unentschuldigt: 1".
TEST_F(Noteneingabe, MoreUnexcusedThanMissedDaysIsTakenAndSaid) {
  eintrag(2020, 1, anna, "FTG", "0");
  eintrag(2020, 1, ben, "FTGUE", "3");
  eintrag(2020, 1, carl, "FTG", "4");
  EXPECT_TRUE(run([&](QDialog& d) {
    fach(d, "FTGUE");
    type(d, 0, F::colNote, "1");  // Anna: 0 missed
    type(d, 2, F::colNote, "4");  // Carl: as many as missed, no contradiction
    prompter.button(ui::mrOk);
    fach(d, "FTG");
    EXPECT_EQ(prompter.last().content,
              "Bei diesen Schülern sind mehr unentschuldigte als versäumte Tage eingetragen; so stünde es auf dem "
              "Zeugnis. Bitte prüfen Sie die Fehlzeiten:\n\nAlbers, Anna  5a: versäumt 0, davon unentschuldigt 1");
    const int gezeigt = prompter.count();
    type(d, 1, F::colNote, "2");  // Ben: 3 unexcused of 2
    prompter.button(ui::mrOk);
    const int r = close(d);
    EXPECT_EQ(prompter.count(), gezeigt + 1);
    EXPECT_TRUE(prompter.last().content.endsWith("Berg, Ben  5a: versäumt 2, davon unentschuldigt 3"))
        << prompter.last().content.toStdString();
    return r;
  }));
  EXPECT_EQ(note(anna, "FTGUE"), "1");
  EXPECT_EQ(note(ben, "FTG"), "2");
  // Other subjects and counts typed before their total say nothing.
  EXPECT_EQ(klNotensammlung->FehlzeitenWiderspruch(2020, 1, int(carl), "FTGUE"), "");
  EXPECT_EQ(klNotensammlung->FehlzeitenWiderspruch(2020, 1, int(anna), "DE"), "");
  eintrag(2020, 1, carl, "FSTUE", "2");
  EXPECT_EQ(klNotensammlung->FehlzeitenWiderspruch(2020, 1, int(carl), "FSTUE"), "");
}

TEST_F(Noteneingabe, AverageSettingsAreStored) {
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbDNotenFormat")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(d, "cbDNotenBerechnungsmethode")->currentText(), "Abschneiden");
    child<QComboBox>(d, "cbDNotenFormat")->setCurrentIndex(1);
    child<QComboBox>(d, "cbDNotenBerechnungsmethode")->setCurrentIndex(0);
    child<QPushButton>(d, "btOK")->click();
    return d.result();
  });
  EXPECT_TRUE(TfrmZeugnisnotenDX().execute());
  EXPECT_EQ(klNotensammlung->DNotenFormat, 2);
  EXPECT_EQ(klNotensammlung->DNotenBerechnungsmethode, 0);
  reopen("pw");
  EXPECT_EQ(klNotensammlung->DNotenFormat, 2);
  EXPECT_EQ(klNotensammlung->DNotenBerechnungsmethode, 0);
  // Closed otherwise: nothing changes.
  prompter.modal([](QDialog& d) {
    child<QComboBox>(d, "cbDNotenFormat")->setCurrentIndex(0);
    d.reject();
    return d.result();
  });
  EXPECT_FALSE(TfrmZeugnisnotenDX().execute());
  EXPECT_EQ(klNotensammlung->DNotenFormat, 2);
}

// The data file's folder out of reach while grades wait to be saved: a share that drops (its mount
// goes), the folder renamed, or locked. The window never traps the user: closing asks once whether to
// discard or to try again, and trying again once the folder is back saves every grade.
TEST_F(Noteneingabe, AFolderOutOfReachNeverTrapsTheWindowAndTryingAgainSavesLater) {
  // The data file on a "share": a folder mounted (bound) from elsewhere.
  const QString echt = dir.file("Server");
  const QString netz = dir.file("Netz");
  ASSERT_TRUE(QDir().mkpath(echt + "/Klasse5") && QDir().mkpath(netz));
  if (::mount(QFile::encodeName(echt).constData(), QFile::encodeName(netz).constData(), nullptr, MS_BIND, nullptr) != 0)
    GTEST_SKIP() << "no folder can be mounted here";
  const QString ordner = netz + "/Klasse5";
  const QByteArray netzPfad = QFile::encodeName(netz);
  // Whatever happens, the temporary folder is left without a mount on it.
  const std::shared_ptr<void> aushaengen(nullptr, [&](void*) {
    dmData->DBClose();
    while (::umount2(netzPfad.constData(), MNT_DETACH) == 0) {
    }
  });
  const auto trennen = [&] { ASSERT_EQ(::umount2(netzPfad.constData(), MNT_DETACH), 0); };
  const auto verbinden = [&] {
    ASSERT_EQ(::mount(QFile::encodeName(echt).constData(), netzPfad.constData(), nullptr, MS_BIND, nullptr), 0);
  };
  dmData->DBClose();
  ASSERT_TRUE(QFile::rename(dir.file("Schule.klwkd"), ordner + "/Schule.klwkd"));
  klProg->AFileName = ordner + "/Schule.klwkd";
  prompter.modal(test::filePassword("pw"));
  dmData->DBOpen();
  ASSERT_TRUE(klProg->DBOpen);
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 1;

  struct Fall {
    const char* name;
    std::function<void()> weg;
    std::function<void()> zurueck;
  };
  std::vector<Fall> faelle{
      {"share dropped", trennen, verbinden},
      {"folder renamed", [&] { ASSERT_TRUE(QFile::rename(ordner, ordner + ".alt")); },
       [&] { ASSERT_TRUE(QFile::rename(ordner + ".alt", ordner)); }},
  };
  // Root passes every lock of a folder: locked is tried only as a user.
  if (::geteuid() != 0)
    faelle.push_back({"folder locked", [&] { ASSERT_TRUE(QFile::setPermissions(ordner, {})); },
                      [&] { ASSERT_TRUE(QFile::setPermissions(ordner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)); }});
  int runde = 0;
  for (const Fall& fall : faelle) {
    SCOPED_TRACE(fall.name);
    const QString n1 = QString::number(++runde % 5 + 1), n2 = QString::number((runde + 1) % 5 + 1);
    // The folder comes back while the second question is up.
    MitZwischenschritt fragen(2, fall.zurueck);
    fragen.modal([&](QDialog& d) {
      fach(d, "DE");
      type(d, 0, F::colNote, n1);
      type(d, 1, F::colNote, n2);
      fall.weg();
      // A subject switch cannot save: said once, in words; the grades stay typed.
      fragen.button(ui::mrOk);
      fach(d, "MA");
      EXPECT_EQ(cell(d, 0, F::colNote), n1);
      // Closing asks; trying again while the folder is away asks again; once it is back, it saves.
      fragen.button(ui::mrCustom2).button(ui::mrCustom2);
      return close(d);
    });
    EXPECT_TRUE(F().execute());
    EXPECT_EQ(note(anna, "DE"), n1);
    EXPECT_EQ(note(ben, "DE"), n2);
    EXPECT_TRUE(klProg->DBOpen);
    QStringList gezeigt;
    for (const ui::Shown& s : fragen.shown())
      if (s.kind != "modal") gezeigt << s.instruction + s.content;
    ASSERT_EQ(gezeigt.size(), 3) << gezeigt.join("\n|\n").toStdString();
    EXPECT_TRUE(gezeigt[1].startsWith("Die Eingaben konnten nicht gespeichert werden: ")) << gezeigt[1].toStdString();
    for (const QString& text : gezeigt) {
      EXPECT_TRUE(text.contains("\"Schule.klwkd\" ist nicht erreichbar (Netzlaufwerk getrennt?)")) << text.toStdString();
      EXPECT_TRUE(text.contains(ordner)) << text.toStdString();
      for (const char* falsch : {"Datenbankfehler", "database", "nicht mehr da", "Sicherungskopie", "nicht geöffnet"})
        EXPECT_FALSE(text.contains(falsch)) << text.toStdString();
    }
  }

  // "Verwerfen" closes the window without the grades; the file stays open and takes the next ones.
  EXPECT_FALSE(run([&](QDialog& d) {
    fach(d, "DE");
    type(d, 2, F::colNote, "6");
    trennen();
    prompter.button(ui::mrCustom1);
    d.reject();  // the close box or Escape
    EXPECT_FALSE(static_cast<F&>(d).modified());
    return d.result();
  }));
  verbinden();
  EXPECT_EQ(note(carl, "DE"), "");
  EXPECT_TRUE(klProg->DBOpen);
  eintrag(2020, 1, carl, "DE", "4");
  EXPECT_EQ(note(carl, "DE"), "4");
}

// The data file on a real share (sshfs) or stick (exFAT through FUSE) that goes while grades wait and
// comes back on a new connection or device: "Erneut versuchen" saves them into the file that is back.
TEST_F(Noteneingabe, GradesWaitingWhileTheShareWasAwayAreSavedWhenItIsBack) {
  struct Fall {
    const char* name;
    enum { Ssh, SshLazy, Stick } art;
    bool markeWeg = false;  // the mark of use lost with the drop
  };
  QStringList skipped;
  for (const Fall& fall : {Fall{"sshfs process ended", Fall::Ssh}, Fall{"sshfs unmounted lazily", Fall::SshLazy},
                           Fall{"exFAT stick pulled and put back", Fall::Stick},
                           Fall{"stick back without the mark", Fall::Stick, true}}) {
    SCOPED_TRACE(fall.name);
    Medium medium;
    if (!medium.bereit(fall.art == Fall::Stick, fall.art == Fall::SshLazy)) {
      skipped << QString::fromLatin1(fall.name) + ": " + medium.warum;
      continue;
    }
    const QString datei = medium.datei();
    const auto& weg = medium.weg;
    const auto& zurueck = medium.zurueck;
    // Whatever happens, the file is closed before its share or stick goes.
    const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
    ASSERT_NO_FATAL_FAILURE(oeffneAuf(medium));
    ASSERT_FALSE(klProg->ReadOnly);
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;

    // The share is back while the question after "Schließen" is up.
    bool zurueckGekommen = false;
    QStringList gezeigt;
    {
      MitZwischenschritt fragen(1, [&] {
        zurueckGekommen = zurueck();
        // What the program wrote before the drop is there again, its mark too.
        EXPECT_TRUE(QFileInfo::exists(sys::useLockName(datei)));
        if (fall.markeWeg) QFile::remove(sys::useLockName(datei));
      });
      fragen.modal([&](QDialog& d) {
        fach(d, "DE");
        type(d, 0, F::colNote, "1");
        type(d, 1, F::colNote, "2");
        type(d, 2, F::colNote, "3");
        EXPECT_TRUE(weg());
        fragen.button(ui::mrCustom2);
        return close(d);
      });
      EXPECT_TRUE(F().execute());
      for (const ui::Shown& s : fragen.shown())
        if (s.kind != "modal") gezeigt << s.instruction + s.content;
    }
    EXPECT_TRUE(zurueckGekommen);
    ASSERT_EQ(gezeigt.size(), 1) << gezeigt.join("\n|\n").toStdString();
    EXPECT_TRUE(gezeigt[0].contains("\"Schule.klwkd\" ist nicht erreichbar")) << gezeigt[0].toStdString();
    EXPECT_TRUE(klProg->DBOpen);
    EXPECT_FALSE(klProg->ReadOnly);
    EXPECT_TRUE(sys::useLockHolder(datei) && sys::useLockHolder(datei)->ours);
    // In the file: read again after it was closed and opened anew.
    dmData->DBClose();
   
    prompter.modal(test::filePassword("pw"));
    ASSERT_TRUE(dmData->DBOpen());
    EXPECT_EQ(note(anna, "DE"), "1");
    EXPECT_EQ(note(ben, "DE"), "2");
    EXPECT_EQ(note(carl, "DE"), "3");
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.join("; ").toStdString();
}

// The stick pulled (or the share dropped) while the teacher types grades with Return, pupil after
// pupil: no box comes up between the rows to take the next keys (a row change reads nothing from the
// file); every grade is kept, the save says that the file is out of reach, and "Erneut versuchen" after
// the stick is back saves all.
TEST_F(Noteneingabe, GradesTypedWhileTheStickIsOutAreAllKeptAndSavedWhenItIsBack) {
  // 21 pupils of class 5a: 20 grades typed, the last row stays.
  QList<qint64> ids{anna, ben, carl};
  for (int i = 4; i <= 21; ++i) ids << addPupil(QString("Schüler%1").arg(i, 2, 10, QChar('0')), "Kind", "5a");
  QStringList skipped;
  for (const bool ssh : {false, true}) {
    SCOPED_TRACE(ssh ? "sshfs ended" : "exFAT stick pulled");
    Medium medium;
    if (!medium.bereit(!ssh)) {
      skipped << (ssh ? "sshfs: " : "stick: ") + medium.warum;
      continue;
    }
    const QString datei = medium.datei();
    const auto& weg = medium.weg;
    const auto& zurueck = medium.zurueck;
    const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
    ASSERT_NO_FATAL_FAILURE(oeffneAuf(medium));
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;

    bool zurueckGekommen = false;
    QStringList gezeigt;
    {
      MitZwischenschritt fragen(1, [&] { zurueckGekommen = zurueck(); });
      fragen.modal([&](QDialog& d) {
        QTableWidget* g = spalte(d, "DE");
        // The system's cache of the file goes first, so each row's read meets the missing stick, as it does
        // after a while away.
        {
          const int fd = ::open(QFile::encodeName(datei).constData(), O_RDONLY | O_CLOEXEC);
          EXPECT_GE(fd, 0);
          ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
          ::close(fd);
        }
        EXPECT_TRUE(weg());
        for (int r = 0; r < 20; ++r) tippe(g, QString::number(r % 6 + 1));
        // Nothing was shown in between: every key reached the grid.
        EXPECT_EQ(fragen.count() - fragen.count("modal"), 0);
        EXPECT_EQ(g->currentRow(), 20);
        for (int r = 0; r < 20; ++r) EXPECT_EQ(cell(d, r, F::colNote), QString::number(r % 6 + 1)) << r;
        fragen.button(ui::mrCustom2);
        return close(d);
      });
      EXPECT_TRUE(F().execute());
      for (const ui::Shown& s : fragen.shown())
        if (s.kind != "modal") gezeigt << s.instruction + s.content;
    }
    EXPECT_TRUE(zurueckGekommen);
    ASSERT_EQ(gezeigt.size(), 1) << gezeigt.join("\n|\n").toStdString();
    EXPECT_TRUE(gezeigt[0].startsWith("Die Eingaben konnten nicht gespeichert werden: ")) << gezeigt[0].toStdString();
    dmData->DBClose();
    prompter.modal(test::filePassword("pw"));
    ASSERT_TRUE(dmData->DBOpen());
    for (int r = 0; r < 20; ++r) EXPECT_EQ(note(ids[r], "DE"), QString::number(r % 6 + 1)) << r;
    EXPECT_EQ(note(ids[20], "DE"), "");
    dmData->DBClose();
    // The next round starts from the file in the test's folder.
    klProg->AFileName = dir.file("Schule.klwkd");
    prompter.modal(test::filePassword("pw"));
    ASSERT_TRUE(dmData->DBOpen());
  }
  if (!skipped.isEmpty()) GTEST_SKIP() << skipped.join("; ").toStdString();
}

// Grades typed on a share faster than a row's read there: digit and Return for 25 pupils wait in the
// window's queue all at once, as they do whenever the window is busy longer than the keys come (a row
// change that read the pupil from the share). Every grade lands in its own row, in order, none in the
// cell before it.
TEST_F(Noteneingabe, GradesTypedFasterThanARowIsReadOnAShareLandInTheirRows) {
  const QList<qint64> ids = klasse5a(26);
  Medium medium;
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  if (!aufDemNetz(medium)) GTEST_SKIP() << medium.warum.toStdString();
  ASSERT_FALSE(HasFatalFailure());
  const auto note_ = [](int r) { return QString::number(r % 6 + 1); };
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    d.activateWindow();
    QCoreApplication::processEvents();
    // The share's pages out of the system's cache: whatever is read comes from the share.
    ausDemCache(medium.datei());
    // Keys go to the window, which hands each to whatever has the keyboard when its turn comes.
    QWindow* fenster = d.windowHandle();
    if (!fenster) {
      ADD_FAILURE() << "the window has no handle";
      return 0;
    }
    const auto taste = [fenster](int AKey, const QString& AText) {
      QCoreApplication::postEvent(fenster, new QKeyEvent(QEvent::KeyPress, AKey, Qt::NoModifier, AText));
      QCoreApplication::postEvent(fenster, new QKeyEvent(QEvent::KeyRelease, AKey, Qt::NoModifier, AText));
    };
    for (int r = 0; r < 25; ++r) {
      taste(Qt::Key_1 + r % 6, note_(r));
      taste(Qt::Key_Return, QStringLiteral("\r"));
    }
    QElapsedTimer gewartet;
    gewartet.start();
    while (gewartet.elapsed() < 20000 && g->currentRow() < 25) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(g->currentRow(), 25);
    QStringList getippt;
    for (int r = 0; r < 26; ++r) getippt << cell(d, r, F::colNote);
    QStringList erwartet;
    for (int r = 0; r < 25; ++r) erwartet << note_(r);
    erwartet << QString();
    EXPECT_EQ(getippt.join('|').toStdString(), erwartet.join('|').toStdString());
    // Nothing was refused or asked in between.
    EXPECT_EQ(prompter.count() - prompter.count("modal"), 0);
    return close(d);
  });
  for (int r = 0; r < 25; ++r) EXPECT_EQ(note(ids[r], "DE"), note_(r)) << r;
  EXPECT_EQ(note(ids[25], "DE"), "");
}

// The share's network pauses right before a step of the window: opening it (pupils, subjects and
// settings are read), choosing a subject (the grades and what the rows show are read), "Schließen" with
// 13 changed rows (the save) and with a typed report text. The first call into the file waits for the
// network; the window shows its wait box meanwhile, not only once the network is back, and nothing
// typed is lost.
TEST_F(Noteneingabe, AStepWhoseFirstReadHangsOnAPausedShareShowsItsWaitBox) {
  const QList<qint64> ids = klasse5a(13);
  Medium medium;
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  if (!aufDemNetz(medium)) GTEST_SKIP() << medium.warum.toStdString();
  ASSERT_FALSE(HasFatalFailure());
  test::SlowSteps schritte(prompter, false);
  // Pauses the network, runs AStep and goes on with the network once the wait box stands (or, when
  // none comes, after a while); true when the box came while the network was away.
  const auto angehalten = [&](const std::function<void()>& AStep) {
    ausDemCache(medium.datei());
    EXPECT_TRUE(medium.share->pause(medium.ordner, true));
    std::atomic<bool> gesehen = false;
    std::thread wache([&] {
      for (int i = 0; i < 800 && !gesehen; ++i) {
        gesehen = prompter.waitShown();
        if (!gesehen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      medium.share->pause(medium.ordner, false);
    });
    AStep();
    wache.join();
    return gesehen.load();
  };
  bool offen = false;
  EXPECT_TRUE(angehalten([&] {
    prompter.modal([&](QDialog& d) {
      // The box of the opening is gone, the network back, before the window runs.
      offen = !prompter.waitShown();
      d.show();
      EXPECT_TRUE(angehalten([&] { fach(d, "DE"); })) << "choosing the subject";
      EXPECT_EQ(grid(d)->rowCount(), 13);
      for (int r = 0; r < 13; ++r) type(d, r, F::colNote, QString::number(r % 6 + 1));
      int ergebnis = 0;
      EXPECT_TRUE(angehalten([&] { ergebnis = close(d); })) << "saving on close";
      return ergebnis;
    });
    F().execute();
  })) << "opening the window";
  EXPECT_TRUE(offen);
  EXPECT_FALSE(prompter.waitShown());
  for (int r = 0; r < 13; ++r) EXPECT_EQ(note(ids[r], "DE"), QString::number(r % 6 + 1)) << r;
  // A report text typed on the text page.
  run([&](QDialog& d) {
    fach(d, "Deutsch");
    auto* schueler = child<QComboBox>(d, "cbSchueler");
    schueler->setCurrentIndex(1);
    emit schueler->activated(1);
    child<QTextEdit>(d, "eText_WP")->setPlainText("Anna liest gern.");
    int ergebnis = 0;
    EXPECT_TRUE(angehalten([&] { ergebnis = close(d); })) << "saving the text on close";
    return ergebnis;
  });
  EXPECT_EQ(klNotensammlung->GetNoteText(2020, 1, int(ids[0]), "Deutsch"), "Anna liest gern.");
}

// The stick comes back under another mount point while the grades typed in its absence wait in the
// window (a desktop mounts it as "STICK1" while the old mount point is busy): "Schließen" saves them
// there, where the file is found by what it holds. Come back far from its old place, the question
// offers "Datei suchen …", and the file the user points to takes them. Discarding is never the only way.
TEST_F(Noteneingabe, GradesTypedWhileTheStickIsOutAreSavedWhereItComesBack) {
  QList<qint64> ids{anna, ben, carl};
  for (int i = 4; i <= 11; ++i) ids << addPupil(QString("Schüler%1").arg(i, 2, 10, QChar('0')), "Kind", "5a");
  for (const bool weit : {false, true}) {
    SCOPED_TRACE(weit ? "far away, pointed to" : "beside its old mount point");
    Medium medium;
    if (!medium.bereit(true)) {
      GTEST_SKIP() << medium.warum.toStdString();
    }
    const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
    ASSERT_NO_FATAL_FAILURE(oeffneAuf(medium));
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
    const QString neu = weit ? QFileInfo(medium.ordner).absolutePath() + "/anderswo/STICK" : medium.ordner + "1";
    QStringList gezeigt;
    {
      test::ScriptedPrompter fragen;
      fragen.modal([&](QDialog& d) {
        QTableWidget* g = spalte(d, "DE");
        EXPECT_TRUE(medium.stick->pull());
        for (int r = 0; r < 10; ++r) tippe(g, QString::number(r % 6 + 1));
        EXPECT_TRUE(medium.stick->putBack(neu));
        if (weit) fragen.button(ui::mrCustom1 + 2).file(neu + "/Schule.klwkd");
        return close(d);
      });
      EXPECT_TRUE(F().execute());
      for (const ui::Shown& s : fragen.shown())
        if (s.kind != "modal") gezeigt << s.kind + ": " + s.instruction + s.content;
    }
    if (weit) {
      ASSERT_EQ(gezeigt.size(), 2) << gezeigt.join("\n|\n").toStdString();
      EXPECT_TRUE(gezeigt[0].contains("„Datei suchen …“")) << gezeigt[0].toStdString();
    } else {
      EXPECT_EQ(gezeigt, QStringList());
    }
    EXPECT_EQ(dmData->DBConnection.fileName(), neu + "/Schule.klwkd");
    EXPECT_EQ(klProg->AFileName, neu + "/Schule.klwkd");
    dmData->DBClose();
    prompter.modal(test::filePassword("pw"));
    ASSERT_TRUE(dmData->DBOpen());
    for (int r = 0; r < 10; ++r) EXPECT_EQ(note(ids[r], "DE"), QString::number(r % 6 + 1)) << r;
    dmData->DBClose();
    klProg->AFileName = dir.file("Schule.klwkd");
    prompter.modal(test::filePassword("pw"));
    ASSERT_TRUE(dmData->DBOpen());
  }
}

const char* const kAnderesProgramm = "KLW_TEST_NOTEN_ANDERES_PROGRAMM";

// Not a test of its own: the colleague's program of the test below, on another computer of the same
// image and its own mount of the share. It takes the file over, types two grades and closes the window;
// the file stays open until the test closes its input.
TEST_F(Noteneingabe, TheColleaguesProgramOnTheShare) {
  const QString datei = qEnvironmentVariable(kAnderesProgramm);
  if (datei.isEmpty()) GTEST_SKIP() << "runs only as the other program of the test below";
  dmData->DBClose();
  klProg->AFileName = datei;
  prompter.button(ui::mrCustom1 + 1);  // "Trotzdem bearbeiten"
  ASSERT_TRUE(dmData->DBOpen("pw"));
  ASSERT_FALSE(klProg->ReadOnly);
  // The taker learns what the colleague loses.
  EXPECT_TRUE(prompter.anyContains("geht verloren"));
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 1;
  EXPECT_TRUE(run([&](QDialog& d) {
    fach(d, "DE");
    type(d, 1, F::colNote, "5");
    type(d, 2, F::colNote, "4");
    return close(d);
  }));
  std::cout << "GESPEICHERT" << std::endl;
  // Open until the colleague has tried to save.
  for (std::string line; std::getline(std::cin, line);) {
  }
  dmData->DBClose();
}

// The school's file on a share that two computers mount (two sshfs mounts: no file locks pass between
// them), open here through A's mount; netzB is the colleague's. Closed again before the share goes.
class NetzDatei {
 public:
  explicit NetzDatei(test::ScriptedPrompter& prompter) {
    netzA = share.mount();
    netzB = share.mount(test::SshShare::kSecondUser);
    if (netzA.isEmpty() || netzB.isEmpty()) return;
    dmData->DBClose();
    // The share's group may write the file.
    const bool kopiert = QFile::copy(QFileInfo(klProg->AFileName).absoluteFilePath(), server()) &&
                         QFile::setPermissions(server(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                             QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther);
    EXPECT_TRUE(kopiert);
    klProg->AFileName = netzA + "/Schule.klwkd";
    prompter.modal(test::filePassword("pw"));
    offen = kopiert && dmData->DBOpen() && !klProg->ReadOnly;
    EXPECT_TRUE(offen);
    klSchule->Schuljahr = "2020/2021";
    klSchule->Halbjahr = 1;
  }
  ~NetzDatei() { dmData->DBClose(); }
  NetzDatei(const NetzDatei&) = delete;
  NetzDatei& operator=(const NetzDatei&) = delete;

  // Why there is no share here; empty where there is one.
  std::string fehlt() const { return netzA.isEmpty() || netzB.isEmpty() ? "no sshfs share here: " + share.why().toStdString() : std::string(); }
  QString server() const { return share.servedFile("Schule.klwkd"); }

  test::SshShare share;
  QString netzA, netzB;
  bool offen = false;
};

// The colleague's program (TheColleaguesProgramOnTheShare) at another computer on netzB, until it saved.
void kolleginUebernimmt(QProcess& kollegin, const QString& netzB) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kAnderesProgramm, netzB + "/Schule.klwkd");
  kollegin.setProcessEnvironment(env);
  kollegin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  test::onMachine(kollegin, "raum12-pc08");
  kollegin.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Noteneingabe.TheColleaguesProgramOnTheShare"});
  EXPECT_TRUE(test::waitFor(kollegin, "GESPEICHERT"));
}

// Two teachers on one share (two sshfs mounts: no file locks pass between them). While A has grades
// typed, B takes the file over with "Trotzdem bearbeiten" and saves hers: A's save is refused with who
// took the file over, and B's grades stay in the file, none overwritten.
TEST_F(Noteneingabe, AColleagueTakingTheFileOverOnAShareIsToldAndOverwritesNothing) {
  if (!test::ownMachineNamePossible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  NetzDatei netz(prompter);
  if (!netz.fehlt().empty()) GTEST_SKIP() << netz.fehlt();
  ASSERT_TRUE(netz.offen);

  QProcess kollegin;
  run([&](QDialog& d) {
    fach(d, "DE");
    type(d, 0, F::colNote, "1");
    type(d, 1, F::colNote, "2");
    kolleginUebernimmt(kollegin, netz.netzB);
    // A's save is refused, saying why; the close question then only offers to discard.
    prompter.button(ui::mrCustom1);
    return close(d);
  });
  kollegin.closeWriteChannel();
  EXPECT_TRUE(kollegin.waitForFinished(60000));
  EXPECT_EQ(kollegin.exitCode(), 0);
  QStringList gezeigt;
  for (const ui::Shown& s : prompter.shown())
    if (s.kind != "modal") gezeigt << s.instruction + s.content;
  ASSERT_FALSE(gezeigt.isEmpty());
  EXPECT_TRUE(gezeigt.join("\n").contains(" auf raum12-pc08 zum Bearbeiten übernommen")) << gezeigt.join("\n|\n").toStdString();
  EXPECT_TRUE(klProg->ReadOnly);
  dmData->DBClose();
  prompter.modal(test::filePassword("pw"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_EQ(note(anna, "DE"), "");
  EXPECT_EQ(note(ben, "DE"), "5");
  EXPECT_EQ(note(carl, "DE"), "4");
}

// The colleague takes the file over, types two grades, saves and closes again within seconds, while
// the share still shows A the file's size and time as A left them (sshfs keeps them for 20 seconds)
// and A's own program remembers the file's pages as they were. A's next save is refused all the same,
// saying who took the file over; the grades A typed stay in the grid to be copied; the colleague's
// grades and A's earlier save stay in the file, and the file stays whole.
TEST_F(Noteneingabe, AQuickTakeOverOnAShareWhoseAttributesLagLosesNoGradeUntold) {
  if (!test::ownMachineNamePossible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  NetzDatei netz(prompter);
  if (!netz.fehlt().empty()) GTEST_SKIP() << netz.fehlt();
  ASSERT_TRUE(netz.offen);
  const QString server = netz.server();

  EXPECT_TRUE(run([&](QDialog& d) {
    fach(d, "DE");
    type(d, 0, F::colNote, "1");
    return close(d);
  }));
  QElapsedTimer seitDemSpeichern;
  seitDemSpeichern.start();
  // The colleague's saves fall into a later second than this one: the share tells times only so far.
  QThread::msleep(1100);
  ASSERT_EQ(note(anna, "DE"), "1");

  QProcess kollegin;
  prompter.modal([&](QDialog& d) {
    fach(d, "DE");
    type(d, 0, F::colNote, "2");
    type(d, 1, F::colNote, "3");
    kolleginUebernimmt(kollegin, netz.netzB);
    kollegin.closeWriteChannel();
    EXPECT_TRUE(kollegin.waitForFinished(60000));
    EXPECT_EQ(kollegin.exitCode(), 0);
    EXPECT_TRUE(sys::useLockHolder(dmData->DBConnection.fileName())->released);
    // Within the share's memory, A's view of the file is still the one A left.
    if (seitDemSpeichern.elapsed() < 15000) {
      EXPECT_TRUE(test::SshShare::lags(netz.netzA + "/Schule.klwkd", server));
    }
    prompter.button(ui::mrCustom2);  // "Zurück zur Eingabe"
    close(d);
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    EXPECT_EQ(cell(d, 1, F::colNote), "3");
    prompter.button(ui::mrCustom1);  // "Verwerfen"
    return close(d);
  });
  F().execute();
  QStringList gezeigt;
  for (const ui::Shown& s : prompter.shown())
    if (s.kind == "task") gezeigt << s.instruction + s.content;
  ASSERT_EQ(gezeigt.size(), 2) << gezeigt.join("\n|\n").toStdString();
  for (const QString& s : gezeigt)
    EXPECT_TRUE(s.contains(" auf raum12-pc08 zum Bearbeiten übernommen")) << s.toStdString();
  EXPECT_TRUE(klProg->ReadOnly);
  dmData->DBClose();

  db::Connection pruefung;
  ASSERT_TRUE(pruefung.open(server, "pw"));
  EXPECT_EQ(test::scalar(pruefung, "PRAGMA integrity_check").toString(), "ok");
  pruefung.close();
  prompter.modal(test::filePassword("pw"));
  ASSERT_TRUE(dmData->DBOpen());
  EXPECT_FALSE(klProg->ReadOnly);
  EXPECT_EQ(note(anna, "DE"), "1");
  EXPECT_EQ(note(ben, "DE"), "5");
  EXPECT_EQ(note(carl, "DE"), "4");
}

TEST_F(Noteneingabe, TheMainWindowOffersTheCommand) {
  EXPECT_FALSE(TfrmMain::PendingCommands().contains("btEingabe"));
}

}  // namespace

TEST_F(Noteneingabe, AFileOpenedReadOnlyStillLetsTheWindowClose) {
  // As when another program works in the file: every write is refused with that reason.
  const QString grund = QStringLiteral("Die Datei wird von einem anderen Programm benutzt.");
  klProg->ReadOnly = true;
  klProg->ReadOnlyGrund = grund;
  dmData->DBConnection.setReadOnlyReason(grund);
  EXPECT_EQ(run([&](QDialog& d) {
    fach(d, "DE");
    type(d, 0, F::colNote, "2");
    // Typing is not refused on its own: closing asks once, naming the reason, and "Verwerfen" closes.
    prompter.button(ui::mrCustom1);
    d.reject();  // the close box or Escape
    return d.result();
  }), QDialog::Rejected);
  QStringList gezeigt;
  for (const ui::Shown& s : prompter.shown())
    if (s.kind != "modal") gezeigt << s.instruction + s.content;
  ASSERT_EQ(gezeigt.size(), 1) << gezeigt.join("\n|\n").toStdString();
  EXPECT_TRUE(gezeigt[0].startsWith("Ihre Eingaben können nicht gespeichert werden" + grund)) << gezeigt[0].toStdString();
  dmData->DBConnection.setReadOnlyReason({});
  klProg->ReadOnly = false;
  klProg->ReadOnlyGrund.clear();
  EXPECT_EQ(note(anna, "DE"), "");
}

// Read only, the window says so in its title and refuses the first typed key with the reason; Tab
// passes the distribution table by.
TEST_F(Noteneingabe, ReadOnlyShowsItselfAndRefusesTheFirstKeyWithTheReason) {
  const QString grund = QStringLiteral("Die Datei wird seit 08:00 von Frau A auf raum12 benutzt.");
  klProg->ReadOnly = true;
  klProg->ReadOnlyGrund = grund;
  int basis = 0;
  run([&](QDialog& d) {
    QTableWidget* g = spalte(d, "DE");
    EXPECT_TRUE(d.windowTitle().contains("schreibgeschützt")) << d.windowTitle().toStdString();
    basis = prompter.count();
    prompter.button(ui::mrOk);
    QKeyEvent zwei(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    QCoreApplication::sendEvent(g, &zwei);
    EXPECT_EQ(g->indexWidget(g->currentIndex()), nullptr);
    EXPECT_EQ(cell(d, 0, F::colNote), "");
    EXPECT_EQ(prompter.count(), basis + 1);  // the one refusal
    EXPECT_TRUE(prompter.last().content.contains(grund) || prompter.last().instruction.contains(grund))
        << prompter.last().content.toStdString();
    EXPECT_FALSE(prompter.anyContains("Berechtigung"));
    EXPECT_EQ(child<QTableWidget>(d, "sgNotenspiegel")->focusPolicy(), Qt::NoFocus);
    return close(d);  // nothing typed: no question
  });
  EXPECT_EQ(prompter.count(), basis + 1);
  klProg->ReadOnly = false;
  klProg->ReadOnlyGrund.clear();
}

namespace {

// Records the buttons of every task dialog, to show which ways out a question offered.
class KnoepfeMerken : public test::ScriptedPrompter {
 public:
  QList<QStringList> knoepfe;
  ui::TaskDialogAnswer taskDialog(const ui::TaskDialog& d) override {
    knoepfe << d.customButtons;
    return ScriptedPrompter::taskDialog(d);
  }
};

}  // namespace

// A colleague at another computer takes the file over ("Trotzdem bearbeiten") while grades are typed:
// closing says so once, naming who, and never offers to try again; "Zurück zur Eingabe" keeps the grades
// in the grid, read only, to be copied; "Verwerfen" then closes, and nothing went into the file.
TEST_F(Noteneingabe, GradesTypedWhenAnotherProgramTookTheFileOverStayToBeCopied) {
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  KnoepfeMerken fragen;
  fragen.modal([&](QDialog& d) {
    auto& w = static_cast<F&>(d);
    fach(d, "DE");
    type(d, 0, F::colNote, "2");
    type(d, 1, F::colNote, "4");
    EXPECT_TRUE(test::OtherMachine::takeOver(dmData->DBConnection.fileName()));
    fragen.button(ui::mrCustom2);
    close(d);
    EXPECT_TRUE(w.modified());
    EXPECT_EQ(cell(d, 0, F::colNote), "2");
    EXPECT_EQ(cell(d, 1, F::colNote), "4");
    EXPECT_TRUE(d.windowTitle().contains("schreibgeschützt")) << d.windowTitle().toStdString();
    EXPECT_FALSE(child<QPushButton>(d, "btnN1")->isEnabled());
    // A key in the grid is refused with the reason, once.
    fragen.button(ui::mrOk);
    QTableWidget* g = grid(d);
    g->setCurrentCell(2, F::colNote);
    QKeyEvent eins(QEvent::KeyPress, Qt::Key_1, Qt::NoModifier, "1");
    QCoreApplication::sendEvent(g, &eins);
    EXPECT_EQ(cell(d, 2, F::colNote), "");
    EXPECT_TRUE(fragen.last().content.contains("zum Bearbeiten übernommen")) << fragen.last().content.toStdString();
    fragen.button(ui::mrCustom1);
    return close(d);
  });
  F().execute();
  ASSERT_EQ(fragen.knoepfe.size(), 2);
  for (const QStringList& k : fragen.knoepfe) EXPECT_EQ(k, (QStringList{"Verwerfen", "Zurück zur Eingabe"}));
  EXPECT_EQ(fragen.count("task"), 2);
  EXPECT_EQ(fragen.count("message"), 1);  // the refused key
  for (const ui::Shown& s : fragen.shown()) {
    if (s.kind != "task") continue;
    EXPECT_EQ(s.instruction, "Ihre Eingaben können nicht gespeichert werden");
    EXPECT_TRUE(s.content.contains(" auf raum12-pc08 zum Bearbeiten übernommen")) << s.content.toStdString();
  }
  EXPECT_EQ(note(anna, "DE"), "");
  EXPECT_EQ(note(ben, "DE"), "");
  EXPECT_TRUE(klProg->ReadOnly);
}

// Another stick with the same name and an older copy of the file comes back while grades wait: the save
// is refused once, in one box that says why and what is left to do; the older copy gets nothing.
TEST_F(Noteneingabe, GradesTypedWhileTheWrongStickIsInAreRefusedInOneBox) {
  Medium medium;
  if (!medium.bereit(true)) GTEST_SKIP() << medium.warum.toStdString();
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  ASSERT_NO_FATAL_FAILURE(oeffneAuf(medium));
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 1;
  // The other stick's copy: the file as it was before its last save.
  const QByteArray aelter = test::bytesOf(medium.datei());
  ASSERT_TRUE(klOptions->WriteDBString("Schule", "Ort", "Neustadt"));
  QStringList gezeigt;
  {
    test::ScriptedPrompter fragen;
    fragen.modal([&](QDialog& d) {
      QTableWidget* g = spalte(d, "DE");
      EXPECT_TRUE(medium.stick->pull());
      for (int r = 0; r < 2; ++r) tippe(g, QString::number(r + 1));
      // The other stick: the file under the same name, another one.
      EXPECT_TRUE(medium.stick->putBack());
      EXPECT_TRUE(QFile::remove(medium.datei()));
      QFile f(medium.datei());
      EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(aelter) == aelter.size());
      f.close();
      // Closed: the one box says why; the grades stay to be copied. Closed again: they go.
      fragen.button(ui::mrOk);
      close(d);
      EXPECT_TRUE(d.isVisible());
      EXPECT_EQ(int(fragen.shown().size()), 2);  // the window and the one box
      fragen.button(ui::mrCustom1);  // "Verwerfen"
      return close(d);
    });
    F().execute();
    for (const ui::Shown& s : fragen.shown())
      if (s.kind != "modal") gezeigt << s.kind + ": " + s.instruction + " " + s.content;
  }
  ASSERT_EQ(gezeigt.size(), 2) << gezeigt.join("\n|\n").toStdString();
  EXPECT_TRUE(gezeigt[0].contains("ersetzt")) << gezeigt[0].toStdString();
  EXPECT_TRUE(gezeigt[1].contains("„Verwerfen“")) << gezeigt[1].toStdString();
  EXPECT_FALSE(gezeigt[1].contains("Erneut versuchen")) << gezeigt[1].toStdString();
  EXPECT_EQ(test::bytesOf(medium.datei()), aelter);
}

// Absence days and remarks are offered only when starred once a school starred its subjects: the
// start page says so while none of them is.
TEST_F(Noteneingabe, TheStartPageSaysHowAbsenceDaysAndRemarksAreOffered) {
  struct Fall {
    const char* markiert;  // the starred subjects
    bool hinweis;
  };
  for (const Fall& f : {Fall{"", false}, Fall{"'DE','MA'", true}, Fall{"'DE','FTG','FTGUE','Bemerkungen'", false}}) {
    exec("UPDATE Faecher SET Aktiv=0");
    if (*f.markiert) exec(QString("UPDATE Faecher SET Aktiv=1 WHERE Name IN (%1)").arg(f.markiert));
    run([&](QDialog& d) {
      auto* hinweis = child<QLabel>(d, "lbFehlzeitenHinweis");
      EXPECT_EQ(!hinweis->isHidden(), f.hinweis) << f.markiert;
      EXPECT_TRUE(hinweis->text().contains("„FTG“")) << f.markiert;
      return close(d);
    });
  }
}
