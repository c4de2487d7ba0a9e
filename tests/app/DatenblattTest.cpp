// The pupil data sheet and the guardians window on a real data file: they edit the main grid's pupil
// table itself, so every test checks the file after pressing the sheet's buttons.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QKeyEvent>
#include <QTreeWidget>
#include <functional>
#include <QCoreApplication>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "core/Data.h"
#include "core/KLProg.h"
#include "app/fMain.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Query.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Mail.h"
#include "platform/sys/PasswordHash.h"
#include "platform/ui/KeyRules.h"
#include "school/KLDokumente.h"
#include "texts/fDokumentenlistePrint.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "windows/school/fDatenblatt.h"
#include "school/klSchule.h"
#include "texts/FormularBaum.h"
#include "tests/support/Mnemonics.h"
#include "tests/core/DataFixture.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/support/CaseBlindDisk.h"
#include "tests/support/HostilePictures.h"
#include "tests/support/OtherMachine.h"
#include "tests/support/SlowSteps.h"

static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using test::child;

class Datenblatt : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    create(dir.file("Schule.klwkd"), "pw");
    SchuelerRO = false;
    exec("INSERT INTO Schueler (ID, Name, Vorname, Geschlecht, Geburtsdatum, Klasse, Strasse, PLZ, Ort, EMail) VALUES "
         "(1, 'Beck', 'Anna', 'W', '2012-03-04', '5a', 'Lindenweg 3', '30159', 'Hannover', 'anna@example.org'), "
         "(2, 'Adler', 'Ben', 'M', '2011-11-30', '6b', NULL, NULL, NULL, NULL), "
         "(3, 'Cordes', 'Chris', NULL, NULL, '7c', NULL, NULL, NULL, NULL)");
    tb().refresh();
  }
  void TearDown() override {
    SchuelerRO = false;
    DataFixture::TearDown();
  }
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }
  QString text(const QString& sql) { return scalar(sql).toString(); }
  int count(const QString& sql) { return scalar(sql).toInt(); }
  static db::Dataset& tb() { return dmData->tbSchueler; }
  static void gehe(int id) { ASSERT_TRUE(tb().locate("ID", id)); }

  // A sheet on pupil id, as execute prepares it, without the modal run.
  std::unique_ptr<TfrmDatenblatt> blatt(int id) {
    gehe(id);
    auto frm = std::make_unique<TfrmDatenblatt>();
    prompter.modal([](QDialog&) { return int(QDialog::Rejected); });
    frm->execute();
    return frm;
  }
  static QTabWidget* seiten(QWidget& frm) { return child<QTabWidget>(frm, "pgc"); }
  static void seite(QWidget& frm, const QString& name) { seiten(frm)->setCurrentWidget(frm.findChild<QWidget*>(name)); }
  static QStringList sichtbareSeiten(QWidget& frm) {
    QStringList s;
    for (int i = 0; i < seiten(frm)->count(); ++i)
      if (seiten(frm)->isTabVisible(i)) s << seiten(frm)->tabText(i);
    return s;
  }
  static QString bild(const QString& path, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::red);
    EXPECT_TRUE(img.save(path));
    return path;
  }
};

TEST_F(Datenblatt, HeaderFollowsGenderNameAndAge) {
  struct Fall {
    int id;
    QColor farbe;
    QString name;
    bool alter;
  };
  auto frm = blatt(1);
  for (const Fall& f : {Fall{1, QColor(255, 0, 0), " Beck, Anna", true}, Fall{2, QColor(0, 128, 192), " Adler, Ben", true},
                        Fall{3, QColor(128, 128, 128), " Cordes, Chris", false}}) {
    gehe(f.id);
    EXPECT_EQ(child<QFrame>(*frm, "pnKopf")->palette().color(QPalette::Window), f.farbe) << f.id;
    EXPECT_EQ(child<QLabel>(*frm, "lbName")->text(), f.name);
    EXPECT_EQ(child<QLabel>(*frm, "lbAlter")->text().endsWith(" Jahre"), f.alter) << f.id;
    EXPECT_EQ(child<QLineEdit>(*frm, "edName")->text(), f.name.mid(1).section(',', 0, 0));
  }
  // One rule with the grade entry: "D", none or anything else is neither boy nor girl.
  for (const char* g : {"D", "X", ""}) EXPECT_EQ(DatenblattKopfFarbe(g), QColor(128, 128, 128)) << g;
  // The e-mail button only for a pupil with an address.
  gehe(1);
  EXPECT_FALSE(child<QToolButton>(*frm, "btEMail")->isHidden());
  gehe(2);
  EXPECT_TRUE(child<QToolButton>(*frm, "btEMail")->isHidden());
}

TEST_F(Datenblatt, ANewPupilShowsOnlyStammdatenUntilItIsSaved) {
  auto frm = blatt(1);
  EXPECT_EQ(sichtbareSeiten(*frm), (QStringList{"Stammdaten", "Zusatzdaten", "Dokumente", "Zeugnis"}));
  child<QToolButton>(*frm, "nbInsert")->click();
  EXPECT_EQ(tb().state(), db::Dataset::State::Insert);
  EXPECT_EQ(child<QLabel>(*frm, "lbName")->text(), "** Neuer Schüler **");
  EXPECT_EQ(sichtbareSeiten(*frm), QStringList{"Stammdaten"});
  child<QLineEdit>(*frm, "edName")->setText("Dorn");
  child<QLineEdit>(*frm, "edVorname")->setText("Dana");
  auto* geb = child<QLineEdit>(*frm, "edGeburtsdatum");
  geb->setText("1.2.2013");
  child<QToolButton>(*frm, "nbPost")->click();
  EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
  EXPECT_EQ(text("SELECT Name || ',' || Vorname || ',' || Geburtsdatum || ',' || Staat FROM Schueler WHERE Name = 'Dorn'"),
            "Dorn,Dana,2013-02-01,DE");
  EXPECT_EQ(child<QLabel>(*frm, "lbName")->text(), " Dorn, Dana");
  EXPECT_EQ(sichtbareSeiten(*frm).size(), 4);
}

TEST_F(Datenblatt, ClosingWritesTheEditsAndKeepsARowThatCannotBeWritten) {
  gehe(1);
  TfrmDatenblatt frm;
  QStringList zustand;
  prompter.modal([&](QDialog& d) {
    // An edit of the pupil is written on "Schließen".
    child<QLineEdit>(d, "edOrt")->setText("Celle");
    child<QComboBox>(d, "cbReligion")->setEditText("RK");
    child<QPushButton>(d, "btSchliessen")->click();
    zustand << QString::number(d.result());
    return d.result();
  });
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(text("SELECT Ort || '|' || Religion FROM Schueler WHERE ID = 1"), "Celle|RK");

  // A duplicate and an empty name: the reason is shown and the window stays open with the edits.
  gehe(2);
  prompter.modal([&](QDialog& d) {
    child<QToolButton>(d, "nbInsert")->click();
    child<QLineEdit>(d, "edName")->setText("Beck");
    child<QLineEdit>(d, "edVorname")->setText("Anna");
    child<QLineEdit>(d, "edGeburtsdatum")->setText("04.03.2012");
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btSchliessen")->click();
    zustand << QString::number(d.result()) + (tb().state() == db::Dataset::State::Insert ? " insert " : " other ") +
                   child<QLineEdit>(d, "edVorname")->text();
    child<QLineEdit>(d, "edVorname")->setText("Anne");
    child<QPushButton>(d, "btSchliessen")->click();
    zustand << QString::number(d.result());
    return d.result();
  });
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(zustand, (QStringList{"1", "0 insert Anna", "1"}));
  EXPECT_TRUE(messages().first().startsWith("Beck, Anna geb. 04.03.2012 ist in der Schülerdatenbank bereits vorhanden."));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE Name = 'Beck'"), 2);

  prompter.modal([&](QDialog& d) {
    child<QLineEdit>(d, "edName")->clear();
    prompter.button(ui::mrYes);  // "Änderungen speichern?"
    prompter.button(ui::mrOk);
    d.reject();  // Esc or the close box
    zustand << (d.isVisible() || tb().state() == db::Dataset::State::Edit ? "offen" : "zu");
    child<QToolButton>(d, "nbCancel")->click();
    zustand << child<QLineEdit>(d, "edName")->text();
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(zustand.mid(3), (QStringList{"offen", "Beck"}));
  EXPECT_TRUE(messages().last().startsWith("Bitte geben Sie den Namen des Schülers ein."));
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE Name IS NULL OR Name = ''"), 0);

  // "+" by mistake, then closing (button or close box): the empty new row goes without a word. Typed
  // into, also only a date not yet taken, it asks for the name as before.
  const int schueler = count("SELECT COUNT(*) FROM Schueler");
  const struct {
    const char* name;
    const char* feld;  // typed into, nullptr for nothing
    bool schliessfeld;
    bool offen;
  } faelle[] = {{"nothing typed, Schließen", nullptr, false, false},
                {"nothing typed, close box", nullptr, true, false},
                {"a town typed", "edOrt", false, true},
                {"a birth date typed", "edGeburtsdatum", true, true}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    const int meldungen = int(messages().size());
    prompter.modal([&](QDialog& d) {
      child<QToolButton>(d, "nbInsert")->click();
      EXPECT_EQ(tb().state(), db::Dataset::State::Insert);
      if (f.feld) test::type(child<QLineEdit>(d, f.feld), "01.02.2015");
      if (f.offen && f.schliessfeld) prompter.button(ui::mrYes);  // "Änderungen speichern?"
      if (f.offen) prompter.button(ui::mrOk);
      if (f.schliessfeld)
        d.reject();
      else
        child<QPushButton>(d, "btSchliessen")->click();
      EXPECT_EQ(tb().state() == db::Dataset::State::Insert, f.offen);
      if (f.offen) child<QToolButton>(d, "nbCancel")->click();
      d.reject();
      return d.result();
    });
    frm.execute();
    EXPECT_EQ(int(messages().size()) - meldungen, f.offen ? 1 : 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), schueler);
  }
}


TEST_F(Datenblatt, SavingOnASlowStickShowsItsWaitSignAndWritesTheEdits) {
  gehe(1);
  TfrmDatenblatt frm;
  test::SlowSteps langsam(prompter);
  prompter.modal([&](QDialog& d) {
    child<QLineEdit>(d, "edOrt")->setText("Celle");
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_TRUE(frm.execute());
  EXPECT_GE(langsam.steps, 1);
  EXPECT_TRUE(prompter.waitTexts().contains(sys::commitWaitText()));
  EXPECT_FALSE(prompter.busyCursorShown());
  EXPECT_EQ(text("SELECT Ort FROM Schueler WHERE ID = 1"), "Celle");
}

// The stick pulled while the sheet is typed in: closing says it once, in one box that says the typing
// stays; with the stick back the same button saves it.
TEST_F(Datenblatt, AStickPulledWhileTypingIsSaidOnceAndTheTypingSavedWhenItIsBack) {
  test::CaseBlindDisk stick;
  if (!stick.ok()) GTEST_SKIP() << "no exFAT stick can be mounted here: " << stick.why().toStdString();
  const QString datei = stick.file("Schule.klwkd");
  dmData->DBClose();
  ASSERT_TRUE(QFile::copy(dir.file("Schule.klwkd"), datei));
  ASSERT_TRUE(stick.eject() && stick.putBack());
  const std::shared_ptr<void> schliessen(nullptr, [](void*) { dmData->DBClose(); });
  klProg->AFileName = datei;
  ASSERT_TRUE(dmData->DBOpen("pw"));
  tb().refresh();
  gehe(1);
  const size_t vorher = prompter.shown().size();
  QStringList gezeigt;
  prompter.modal([&](QDialog& d) {
    child<QLineEdit>(d, "edOrt")->setText("Celle");
    EXPECT_TRUE(stick.pull());
    prompter.button(ui::mrOk);
    child<QPushButton>(d, "btSchliessen")->click();
    EXPECT_EQ(child<QLineEdit>(d, "edOrt")->text(), "Celle");
    for (size_t i = vorher + 1; i < prompter.shown().size(); ++i)
      gezeigt << prompter.shown()[i].instruction + prompter.shown()[i].content;
    EXPECT_TRUE(stick.putBack());
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  TfrmDatenblatt frm;
  EXPECT_TRUE(frm.execute());
  ASSERT_EQ(gezeigt.size(), 1) << gezeigt.join("\n|\n").toStdString();
  EXPECT_TRUE(gezeigt[0].contains("\"Schule.klwkd\" ist nicht erreichbar")) << gezeigt[0].toStdString();
  EXPECT_TRUE(gezeigt[0].contains("Die Eingaben bleiben erhalten")) << gezeigt[0].toStdString();
  EXPECT_EQ(text("SELECT Ort FROM Schueler WHERE ID = 1"), "Celle");
}

TEST_F(Datenblatt, ALeavingDateBeforeTheEntryIsRefusedAndOneThatHasComeAsksFirst) {
  sys::setNow(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
  exec("UPDATE Schueler SET Klasse = '3a', Stufe = 3, Zugangdatum = '2023-08-01', Einschuljahr = 2022 WHERE ID = 1");
  tb().refresh();
  const auto zeile = [this] { return text("SELECT Klasse || '|' || IFNULL(Stufe, '-') || '|' || IFNULL(Abgangdatum, '-') "
                                          "FROM Schueler WHERE ID = 1"); };
  // Dates before the entry, the school entry year or the birth: refused with the reason, nothing stored.
  const struct {
    const char* datum;
    const char* grund;
  } falsch[] = {{"01.01.2020", "\"Zugangsdatum\" (01.08.2023) liegt nach \"Abgangsdatum\" (01.01.2020)"},
                {"31.07.2023", "\"Zugangsdatum\" (01.08.2023)"},
                {"01.01.2011", "\"Geburtsdatum\" (04.03.2012) liegt nach"}};
  auto frm = blatt(1);
  // "Datensatz speichern": true when the row was written.
  const auto speichern = [&frm] {
    child<QToolButton>(*frm, "nbPost")->click();
    return tb().state() == db::Dataset::State::Browse;
  };
  for (const auto& f : falsch) {
    child<QLineEdit>(*frm, "edAbgangdatum")->setText(f.datum);
    prompter.button(ui::mrOk);
    EXPECT_FALSE(speichern());
    EXPECT_TRUE(prompter.last().content.contains(f.grund)) << f.datum << prompter.last().content.toStdString();
    EXPECT_EQ(zeile(), "3a|3|-") << f.datum;
  }
  // A date that has come asks; "In der Klasse lassen" (the default) keeps the class and the typing.
  child<QLineEdit>(*frm, "edAbgangdatum")->setText("01.02.2026");
  prompter.enter();
  EXPECT_FALSE(speichern());
  EXPECT_EQ(prompter.last().instruction, "Schüler als Abgänger führen?");
  EXPECT_EQ(prompter.last().defaultButton, ui::mrCustom2);
  EXPECT_TRUE(prompter.last().content.contains("die Klasse <b>3a</b>")) << prompter.last().content.toStdString();
  EXPECT_EQ(zeile(), "3a|3|-");
  EXPECT_EQ(child<QLineEdit>(*frm, "edAbgangdatum")->text(), "01.02.2026");
  // Cleared again before saving: class and level stay, nothing is asked.
  child<QLineEdit>(*frm, "edAbgangdatum")->setText("");
  EXPECT_TRUE(speichern());
  EXPECT_EQ(zeile(), "3a|3|-");
  // A date still to come keeps the class without a question.
  child<QLineEdit>(*frm, "edAbgangdatum")->setText("31.07.2026");
  EXPECT_TRUE(speichern());
  EXPECT_EQ(zeile(), "3a|3|2026-07-31");
  // Confirmed by name, the pupil leaves.
  child<QLineEdit>(*frm, "edAbgangdatum")->setText("01.02.2026");
  prompter.button(ui::mrCustom1);
  EXPECT_TRUE(speichern());
  EXPECT_EQ(zeile(), "<AB>|-|2026-02-01");
  // Given a class again he returns without a question: the old leaving date goes with his leaving.
  const int gezeigt = prompter.count();
  child<QComboBox>(*frm, "cbKlasse")->setCurrentText("3b");
  EXPECT_TRUE(speichern());
  EXPECT_EQ(zeile(), "3b|3|-");
  EXPECT_EQ(prompter.count(), gezeigt);
}

// The sheet opened from the main window, whose grid also follows the pupil table: cancelling a new
// pupil drops it and shows the pupil shown before, after a refused save too, and on an empty file.
TEST_F(Datenblatt, CancellingANewPupilShowsThePupilShownBefore) {
  struct Fall {
    const char* name;
    bool doppelt;  // the new pupil already exists: the save is refused with a message
    bool leer;     // no pupil in the file
  };
  const QString datei = klProg->AFileName;
  TfrmMain main;
  dmData->DBClose();
  klProg->AFileName = datei;
  dmData->DBOpen("pw");
  ASSERT_TRUE(klProg->DBOpen);
  for (const Fall& f : {Fall{"neu", false, false}, Fall{"doppelt", true, false}, Fall{"leer", false, true},
                        Fall{"leer doppelt", true, true}}) {
    SCOPED_TRACE(f.name);
    if (f.leer) {
      exec("DELETE FROM Schueler");
      tb().refresh();
    }
    main.RefreshMainWindow();
    if (!f.leer) gehe(2);
    const int anzahl = count("SELECT COUNT(*) FROM Schueler");
    QStringList gesehen;
    prompter.modal([&](QDialog& d) {
      child<QToolButton>(d, "nbInsert")->click();
      child<QLineEdit>(d, "edName")->setText(f.doppelt && !f.leer ? "Beck" : "Neumann");
      if (f.doppelt) {
        child<QLineEdit>(d, "edVorname")->setText("Anna");
        child<QLineEdit>(d, "edGeburtsdatum")->setText("04.03.2012");
        if (f.leer) child<QLineEdit>(d, "edName")->clear();  // no name: refused as well
        prompter.button(ui::mrOk);
        child<QToolButton>(d, "nbPost")->click();
        gesehen << (tb().state() == db::Dataset::State::Insert ? "neu" : "?");
      }
      child<QToolButton>(d, "nbCancel")->click();
      gesehen << (tb().state() == db::Dataset::State::Browse ? "Browse" : "?") << child<QLineEdit>(d, "edName")->text()
              << child<QLabel>(d, "lbName")->text();
      child<QPushButton>(d, "btSchliessen")->click();
      return d.result();
    });
    main.findChild<QAction*>("acDaten")->trigger();
    // An empty file's sheet stands ready for a pupil, as when it was opened.
    const QStringList erwartet =
        f.leer ? QStringList{"Browse", "", "** Neuer Schüler **"} : QStringList{"Browse", "Adler", " Adler, Ben"};
    EXPECT_EQ(gesehen, f.doppelt ? QStringList{"neu"} + erwartet : erwartet);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler"), anzahl);
    EXPECT_EQ(tb().recordCount(), anzahl);
    if (!f.leer) {
      EXPECT_EQ(tb().asString("Name"), "Adler");
    }
  }
}

TEST_F(Datenblatt, ChoosingAClassSetsTheLevelAndTheStatePickerKeepsTwo) {
  auto frm = blatt(2);
  auto* klasse = child<QComboBox>(*frm, "cbKlasse");
  ASSERT_GE(klasse->findText("5a"), 0);
  EXPECT_GE(klasse->findText("<AB>"), 0);
  klasse->setCurrentIndex(klasse->findText("5a"));
  emit klasse->activated(klasse->currentIndex());
  child<QPushButton>(*frm, "btSchliessen")->click();
  EXPECT_EQ(text("SELECT Klasse || '|' || Stufe FROM Schueler WHERE ID = 2"), "5a|5");

  // The picker is preset with both states; cancelled it changes nothing.
  QString vorgabe;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDLGAuswahldatenDBSelect");
    d.reject();
    return d.result();
  });
  child<QToolButton>(*frm, "btStaat")->click();
  EXPECT_EQ(text("SELECT IFNULL(Staat, '') || '|' || IFNULL(Staat2, '') FROM Schueler WHERE ID = 2"), "|");
  // Three states ticked: the first two are stored and the user is told.
  prompter.modal([&](QDialog& d) {
    auto* sg = child<QTableWidget>(d, "sg");
    for (int r = 0; r < 3; ++r) sg->item(r, 0)->setText("J");
    child<QPushButton>(d, "btnOK")->click();
    return d.result();
  });
  prompter.button(ui::mrOk);
  child<QToolButton>(*frm, "btStaat")->click();
  EXPECT_EQ(text("SELECT Staat || '|' || Staat2 FROM Schueler WHERE ID = 2"), "DE|AF");
  EXPECT_EQ(messages(), QStringList{"Es können höchstens zwei Staaten eingetragen werden. Übernommen werden DE und AF."});
}

TEST_F(Datenblatt, PhotoFitsInside413x531OnWhiteWithoutCropping) {
  struct Fall {
    int w, h, innenW, innenH;
  };
  for (const Fall& f : {Fall{800, 600, 413, 310}, Fall{600, 800, 398, 531}, Fall{413, 700, 313, 531}, Fall{413, 531, 413, 531},
                        Fall{100, 50, 413, 207}}) {
    QImage quelle(f.w, f.h, QImage::Format_RGB32);
    quelle.fill(Qt::red);
    const QImage foto = FotoAnpassen(quelle);
    ASSERT_EQ(foto.size(), QSize(413, 531)) << f.w << "x" << f.h;
    EXPECT_EQ(qRound(foto.dotsPerMeterX() * 0.0254), 300);
    // The red area: its size and that it is centred; everything else is white.
    int l = 413, r = -1, t = 531, b = -1;
    for (int y = 0; y < 531; ++y)
      for (int x = 0; x < 413; ++x)
        if (foto.pixelColor(x, y) != Qt::white) {
          l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
        }
    EXPECT_NEAR(r - l + 1, f.innenW, 1) << f.w << "x" << f.h;
    EXPECT_NEAR(b - t + 1, f.innenH, 1) << f.w << "x" << f.h;
    EXPECT_NEAR(l, 412 - r, 1);
    EXPECT_NEAR(t, 530 - b, 1);
  }
}

TEST_F(Datenblatt, DroppedPictureBecomesThePhotoUnlessThePupilIsProtected) {
  const QString datei = bild(dir.file("foto.png"), 800, 600);
  auto frm = blatt(1);
  const auto fotoGroesse = [&] {
    QImage img;
    img.loadFromData(scalar("SELECT Bild FROM Schueler WHERE ID = 1").toByteArray(), "JPG");
    return img;
  };
  // Locked pupil, protected master data, read-only file: nothing is stored.
  exec("UPDATE Schueler SET MLock = 1 WHERE ID = 1");
  tb().refresh();
  frm->DateienUebernehmen({datei});
  exec("UPDATE Schueler SET MLock = 0 WHERE ID = 1");
  tb().refresh();
  SchuelerRO = true;
  frm->DateienUebernehmen({datei});
  SchuelerRO = false;
  klProg->ReadOnly = true;
  frm->DateienUebernehmen({datei});
  klProg->ReadOnly = false;
  EXPECT_TRUE(scalar("SELECT Bild FROM Schueler WHERE ID = 1").isNull());

  // No file, no picture: said so.
  prompter.button(ui::mrOk).button(ui::mrOk);
  frm->DateienUebernehmen({dir.file("fehlt.jpg")});
  frm->DateienUebernehmen({writeFile(dir.file("kein.jpg"), "kein Bild")});
  EXPECT_EQ(messages(), (QStringList{"Keine gültige Grafikdatei",
                                     "Die Datei \"kein.jpg\" ist leer oder in keinem Bildformat, das das Programm lesen kann."}));

  frm->DateienUebernehmen({datei, bild(dir.file("zwei.png"), 10, 10)});
  const QImage foto = fotoGroesse();
  EXPECT_EQ(foto.size(), QSize(413, 531));
  EXPECT_EQ(qRound(foto.dotsPerMeterX() * 0.0254), 300);

  // Deleting the photo asks for the administrator password.
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  prompter.modal(test::typePassword("falsch"));
  prompter.button(ui::mrOk);
  frm->findChild<QAction*>("mnuFotoLoeschen")->trigger();
  EXPECT_FALSE(scalar("SELECT Bild FROM Schueler WHERE ID = 1").isNull());
  prompter.allowLeftovers();
  prompter.modal(test::typePassword("Schulleitung"));
  frm->findChild<QAction*>("mnuFotoLoeschen")->trigger();
  EXPECT_TRUE(scalar("SELECT Bild FROM Schueler WHERE ID = 1").isNull());
}

// A picture that is not taken is refused with the reader's reason: too large is not said as damaged.
TEST_F(Datenblatt, APictureNotTakenSaysWhy) {
  auto frm = blatt(1);
  QStringList erwartet;
  for (const test::UnreadablePicture& p : test::unreadablePictures()) {
    prompter.file(writeFile(dir.file(p.file), p.bytes)).button(ui::mrOk);
    frm->findChild<QAction*>("mnuFotoLaden")->trigger();
    erwartet << p.why.arg(p.file);
  }
  EXPECT_EQ(messages(), erwartet);
  EXPECT_TRUE(scalar("SELECT Bild FROM Schueler WHERE ID = 1").isNull());
}

// "Bilddatei einfügen..." offers every picture type the photo reads, and a chosen metafile becomes the photo.
TEST_F(Datenblatt, TheInsertDialogListsEveryPictureTypeThePhotoReads) {
  auto frm = blatt(1);
  prompter.file(QStringLiteral(KLW_TEST_DATA_DIR "/bild.wmf"));
  frm->findChild<QAction*>("mnuFotoLaden")->trigger();
  ASSERT_EQ(prompter.count("open"), 1);
  const QString filter = prompter.last().instruction;
  for (const char* pattern : {"*.jpg", "*.jpeg", "*.bmp", "*.png", "*.wmf"})
    EXPECT_TRUE(filter.contains(QLatin1String(pattern))) << pattern << " in " << filter.toStdString();
  QImage foto;
  foto.loadFromData(scalar("SELECT Bild FROM Schueler WHERE ID = 1").toByteArray(), "JPG");
  EXPECT_EQ(foto.size(), QSize(413, 531));
}

// A hostile picture, dropped as a file or stored in the file by another installation, is no photo:
// the sheet says why and shows none.
TEST_F(Datenblatt, HostilePicturesAreNoPhoto) {
  auto frm = blatt(1);
  const QString zuGross = QStringLiteral("Das Bild \"%1.png\" ist mit %2 × %2 Bildpunkten zu groß; das Programm liest "
                                         "Bilder bis 60 Millionen Bildpunkte.");
  const QMap<QString, QString> grund = {
      {"picture-mng-large-frame.mng",
       "Das Bild \"%1.png\" ist eine Animation (MNG oder JNG); solche Bilder liest das Programm nicht."},
      {"picture-png-huge-size.png", zuGross.arg("%1", "100000")},
      {"picture-png-over-limit.png", zuGross.arg("%1", "8000")},
      {"picture-bmp-huge-size.bmp", zuGross.arg("%1", "16000")},
      {"picture-gif-huge-size.gif", zuGross.arg("%1", "65535")},
  };
  QStringList erwartet;
  for (const QString& name : test::hostilePictureFiles()) {
    const QString datei = writeFile(dir.file(name + ".png"), test::hostilePicture(name));
    prompter.button(ui::mrOk);
    frm->DateienUebernehmen({datei});
    erwartet << grund.value(name).arg(name);
  }
  EXPECT_EQ(messages(), erwartet);
  EXPECT_TRUE(scalar("SELECT Bild FROM Schueler WHERE ID = 1").isNull());

  for (const QString& name : test::hostilePictureFiles()) {
    SCOPED_TRACE(name.toStdString());
    db::Query q(&dmData->DBConnection, "UPDATE Schueler SET Bild = :B WHERE ID = 2");
    q.setParam("B", test::hostilePicture(name));
    ASSERT_TRUE(q.execute());
    tb().refresh();
    auto zwei = blatt(2);
    const QLabel* foto = child<QLabel>(*zwei, "imFoto");
    EXPECT_EQ(foto->text(), "Foto");
    EXPECT_TRUE(foto->pixmap().isNull());
  }
}

TEST_F(Datenblatt, HalfYearChooserFilterTabsAndCounts) {
  klSchule->Schuljahr = "2021/2022";
  klSchule->Halbjahr = 1;
  exec("INSERT INTO Faecher (Name, Gruppe) VALUES ('XDE', 'D1'), ('XTX', 'TEXT'), ('XEN', 'FS'), ('XFZ', 'FEHLZEITEN')");
  exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note, Text) VALUES "
       "(1, 2019, 2, 'XDE', '2', NULL), (1, 2020, 1, 'XDE', '2', NULL), (1, 2020, 1, 'XEN', '2-', NULL), "
       "(1, 2020, 1, 'XTX', NULL, 'Anna arbeitet gern.'), (1, 2020, 1, 'XFZ', '3', NULL), (2, 2020, 1, 'XDE', '2', NULL)");
  auto frm = blatt(1);
  seite(*frm, "tsZeugnis");
  auto* hj = child<QComboBox>(*frm, "cbHalbjahr");
  QStringList paare;
  for (int i = 0; i < hj->count(); ++i) paare << hj->itemText(i);
  EXPECT_EQ(paare, (QStringList{"2021-1", "2019-2", "2020-1"}));
  EXPECT_EQ(hj->currentText(), "2021-1");
  EXPECT_FALSE(child<QLabel>(*frm, "lbKeineNoten")->isHidden());
  EXPECT_EQ(child<QLabel>(*frm, "lbKeineNoten")->text(), "Für dieses Halbjahr sind noch keine Einträge vorhanden");

  hj->setCurrentIndex(2);
  EXPECT_EQ(child<QLabel>(*frm, "lbZeugnisTitel")->text(), "Zeugnis 2020/2021  1.Halbjahr");
  auto* tabs = child<QTabBar>(*frm, "tcFilter");
  QStringList reiter;
  for (int i = 0; i < tabs->count(); ++i) reiter << tabs->tabText(i);
  EXPECT_EQ(reiter, (QStringList{"Alle Einträge", "Noten", "Textfelder", "D1", "FEHLZEITEN", "FS"}));
  auto* noten = child<QTableWidget>(*frm, "sgNoten");
  const auto faecher = [&] {
    QStringList f;
    for (int r = 0; r < noten->rowCount(); ++r) f << (noten->item(r, 1) ? noten->item(r, 1)->text() : QString());
    return f;
  };
  EXPECT_EQ(faecher(), (QStringList{"XDE", "XFZ", "XEN", "XTX"}));
  EXPECT_EQ(noten->item(3, 3)->text(), "Anna arbeitet gern.");
  struct Filter {
    QString tab;
    QStringList faecher;
  };
  for (const Filter& f : {Filter{"Noten", {"XDE", "XEN"}}, Filter{"Textfelder", {"XTX"}}, Filter{"FS", {"XEN"}}}) {
    emit tabs->tabBarClicked(int(reiter.indexOf(f.tab)));
    EXPECT_EQ(faecher(), f.faecher) << f.tab.toStdString();
  }
  // By keys too: the arrow on the tab bar moves the filter with the tab (it showed the former one's rows).
  QKeyEvent links(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
  QApplication::sendEvent(tabs, &links);
  QApplication::processEvents();
  EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "FEHLZEITEN");
  EXPECT_EQ(faecher(), QStringList{"XFZ"});
  // "2", "2-" and the absence grade outside: 2 under "2", nothing elsewhere; with a second "2" it is 3.
  const auto anzahl = [&](int n) { return child<QTableWidget>(*frm, "sgAnzahl")->item(0, n - 1)->text(); };
  EXPECT_EQ(anzahl(2), "2");
  EXPECT_EQ(anzahl(1), "");
  EXPECT_EQ(anzahl(3), "");
  exec("INSERT INTO Faecher (Name, Gruppe) VALUES ('XMA', 'D1')");
  exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (1, 2020, 1, 'XMA', '2')");
  frm->NotenFill();
  EXPECT_EQ(anzahl(2), "3");
  EXPECT_FALSE(child<QLabel>(*frm, "lbDNoten")->text().isEmpty());

  // Deleting an entry needs the administrator password, then the confirmation.
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  noten->setCurrentCell(0, 1);
  prompter.modal(test::typePassword("Schulleitung"));
  prompter.button(ui::mrCustom2);
  child<QPushButton>(*frm, "btNoteLoeschen")->click();
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 1"), 6);
  prompter.button(ui::mrCustom1);
  child<QPushButton>(*frm, "btNoteLoeschen")->click();
  EXPECT_EQ(prompter.last().content, "Der Eintrag zum Fach <b>XDE</b> wird aus der Notensammlung gelöscht");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 1"), 5);
  EXPECT_EQ(count("SELECT COUNT(*) FROM Notensammlung WHERE SID = 2"), 1);
}

TEST_F(Datenblatt, DocumentsPageListsFiltersAndStoresTheFirstDroppedFile) {
  exec("INSERT INTO Dokumente (ID, PID, Typ, Bezeichnung, Bemerkung, Kategorie, DatumE) VALUES "
       "(10, 1, 'NOTIZ', 'Notiz', 'Gespräch mit der Mutter', 'Eltern', '2024-03-01'), "
       "(11, 1, 'PDF', 'Zeugnis 4', NULL, 'Zeugnisse', '2024-05-01'), "
       "(12, 2, 'PDF', 'Fremd', NULL, NULL, '2024-05-02')");
  auto frm = blatt(1);
  seite(*frm, "tsDokumente");
  auto* akte = child<QTableWidget>(*frm, "sgAkte");
  const auto eintraege = [&] {
    QStringList e;
    for (int r = 0; r < akte->rowCount(); ++r) e << (akte->item(r, 3) ? akte->item(r, 2)->text() + " " + akte->item(r, 3)->text() : "-");
    return e;
  };
  EXPECT_EQ(eintraege(), (QStringList{"01.05.2024 Zeugnis 4", "01.03.2024 Gespräch mit der Mutter"}));
  auto* kategorie = child<QComboBox>(*frm, "cbAkteKategorie");
  kategorie->setCurrentIndex(kategorie->findText("Eltern"));
  EXPECT_EQ(eintraege(), QStringList{"01.03.2024 Gespräch mit der Mutter"});
  kategorie->setCurrentIndex(0);

  // Dropped files are all stored, each after its properties dialog (a file dropped twice once); one
  // whose dialog was cancelled is named.
  const QString a = writeFile(dir.file("Eingang/brief.pdf"), "%PDF-1.4\n");
  const QString b = writeFile(dir.file("Eingang/zwei.pdf"), "%PDF-1.4\n");
  const QString c = writeFile(dir.file("Eingang/drei.pdf"), "%PDF-1.4\n");
  const auto dialog = [](const char* knopf) {
    return [knopf](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmDokumenteEintrag");
      child<QPushButton>(d, knopf)->click();
      return d.result();
    };
  };
  prompter.modal(dialog("btSpeichern")).modal(dialog("btSpeichern"));
  frm->DateienUebernehmen({a, b, b});
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE PID = 1"), 4);
  EXPECT_EQ(text("SELECT group_concat(Bezeichnung) FROM (SELECT Bezeichnung FROM Dokumente WHERE PID = 1 AND ID NOT IN (10, 11) ORDER BY 1)"),
            "brief,zwei");
  EXPECT_EQ(akte->rowCount(), 4);
  const QString v = writeFile(dir.file("Eingang/vier.pdf"), "%PDF-1.4\n");
  prompter.modal(dialog("btAbbrechen")).modal(dialog("btSpeichern")).button(ui::mrOk);
  frm->DateienUebernehmen({c, v});
  EXPECT_EQ(prompter.last().content, "Gespeichert: 1 von 2 Dateien.\n\nNicht gespeichert:\ndrei.pdf");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE PID = 1"), 5);

  // Deleting asks for the administrator password, then for the confirmation.
  klProg->PWAdmin = sys::hashPassword("Schulleitung");
  akte->setCurrentCell(eintraege().indexOf("01.05.2024 Zeugnis 4"), 2);
  prompter.modal(test::typePassword("Schulleitung"));
  prompter.button(ui::mrCustom1);
  child<QPushButton>(*frm, "btAkteLoeschen")->click();
  EXPECT_EQ(count("SELECT COUNT(*) FROM Dokumente WHERE ID = 11"), 0);
  EXPECT_EQ(akte->rowCount(), 4);
}

// Typed and taken back again, nothing differs from the stored pupil: no question about saving.
TEST_F(Datenblatt, TheSaveQuestionComesOnlyWhenSomethingDiffers) {
  exec("INSERT INTO Dokumente (ID, PID, Typ, Bezeichnung, Bemerkung, DatumE) VALUES (10, 1, 'NOTIZ', 'Notiz', 'Alt', '2024-03-01')");
  const struct {
    const char* was;
    std::function<void(TfrmDatenblatt&)> tippen;
    bool frage;
  } faelle[] = {
      {"Ort getippt und zurück",
       [](TfrmDatenblatt& f) {
         child<QLineEdit>(f, "edOrt")->setText("Celle");
         child<QLineEdit>(f, "edOrt")->setText("Hannover");
       },
       false},
      {"E-Mail getippt und geleert",
       [](TfrmDatenblatt& f) {
         auto* e = child<QLineEdit>(f, "edEMail");
         e->setText("x");
         e->setText("anna@example.org");
       },
       false},
      {"leeres Feld gefüllt und geleert",
       [](TfrmDatenblatt& f) {
         child<QLineEdit>(f, "edTelefon")->setText("0511");
         child<QLineEdit>(f, "edTelefon")->clear();
       },
       false},
      {"Ort geändert", [](TfrmDatenblatt& f) { child<QLineEdit>(f, "edOrt")->setText("Celle"); }, true},
  };
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    auto frm = blatt(1);
    f.tippen(*frm);
    seite(*frm, "tsDokumente");
    child<QTableWidget>(*frm, "sgAkte")->setCurrentCell(0, 2);
    const int vorher = int(messages().size());
    if (f.frage) prompter.button(ui::mrNo);
    prompter.modal([](QDialog& d) { return test::cancelDialog(d); });
    child<QPushButton>(*frm, "btAnzeigen")->click();
    EXPECT_EQ(int(messages().size()) - vorher, f.frage ? 1 : 0);
    if (f.frage) { EXPECT_EQ(messages().last(), "Möchten Sie die geänderten Daten speichern?"); }
    EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
    EXPECT_EQ(text("SELECT Ort || '|' || EMail || '|' || IFNULL(Telefon, '') FROM Schueler WHERE ID = 1"),
              "Hannover|anna@example.org|");
  }
}

TEST_F(Datenblatt, OpeningANoteAsksAboutPendingEditsAndThePhotoIsSavedUnderItsName) {
  exec("INSERT INTO Dokumente (ID, PID, Typ, Bezeichnung, Bemerkung, DatumE) VALUES (10, 1, 'NOTIZ', 'Notiz', 'Alt', '2024-03-01')");
  auto frm = blatt(1);
  child<QLineEdit>(*frm, "edOrt")->setText("Verworfen");
  seite(*frm, "tsDokumente");
  auto* akte = child<QTableWidget>(*frm, "sgAkte");
  akte->setCurrentCell(0, 2);
  QString notiz;
  prompter.button(ui::mrNo);
  prompter.modal([&](QDialog& d) {
    notiz = d.windowTitle();
    return test::cancelDialog(d);
  });
  child<QPushButton>(*frm, "btAnzeigen")->click();
  EXPECT_EQ(messages().first(), "Möchten Sie die geänderten Daten speichern?");
  EXPECT_EQ(notiz, "Notiz Nr. 10");
  EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
  EXPECT_EQ(text("SELECT Ort FROM Schueler WHERE ID = 1"), "Hannover");

  // The photo: "Kein Bild vorhanden" without one, else its JPEG under the pupil's name.
  seite(*frm, "tsStammdaten");
  prompter.button(ui::mrOk);
  frm->findChild<QAction*>("mnuFotoSpeichern")->trigger();
  EXPECT_EQ(prompter.last().content, "Kein Bild vorhanden");
  frm->DateienUebernehmen({bild(dir.file("foto.png"), 600, 800)});
  const QString ziel = dir.file("Beck_Anna_04032012.jpg");
  prompter.answer(test::Answer::file(ziel));
  frm->findChild<QAction*>("mnuFotoSpeichern")->trigger();
  EXPECT_EQ(prompter.last().title, "Bilddatei speichern unter");
  EXPECT_TRUE(prompter.last().content.endsWith("|Beck_Anna_04032012.jpg"));
  EXPECT_EQ(test::bytesOf(ziel), scalar("SELECT Bild FROM Schueler WHERE ID = 1").toByteArray());
}

TEST_F(Datenblatt, GuardiansCopyDoesNothingInTheReadOnlyState) {
  gehe(1);
  klProg->ReadOnly = true;
  TfrmDatenErziehungsberechtigte frm;
  frm.btUebernehmenClick();
  klProg->ReadOnly = false;
  EXPECT_TRUE(scalar("SELECT EB1Name FROM Schueler WHERE ID = 1").isNull());
}

TEST_F(Datenblatt, GuardiansCopyAsksBeforeOverwritingAndSkipsAnEmptyTown) {
  gehe(2);  // no street, postcode or town
  TfrmDatenErziehungsberechtigte frm;
  QStringList worte;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Schülerdaten");
    EXPECT_EQ(child<QLabel>(d, "lbTitel")->text(), "Erziehungsberechtigte:  Ben Adler");
    auto* kat = child<QComboBox>(d, "cbEB1Kategorie");
    for (const char* code : {"M", "SO", "XY", ""}) {
      kat->setEditText(code);
      worte << child<QLabel>(d, "lbEB1Kategorie")->text();
    }
    kat->setEditText("M");
    child<QPushButton>(d, "btUebernehmen")->click();
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  EXPECT_TRUE(frm.execute());
  EXPECT_EQ(worte, (QStringList{"Mutter", "Sonstige", "Sonstige", ""}));
  EXPECT_EQ(text("SELECT EB1Anrede || '|' || EB1Name || '|' || IFNULL(EB1Ort, '-') || '|' || EB2Anrede || '|' || EB2Name || '|' || "
                 "IFNULL(EB2Ort, '-') || '|' || EB1Kategorie FROM Schueler WHERE ID = 2"),
            "Herr|Adler|-|Frau|Adler|-|M");
  EXPECT_EQ(prompter.count("message"), 0);

  // Filled guardians: "Nein" keeps them, "Ja" overwrites name and address only.
  gehe(1);
  exec("UPDATE Schueler SET EB1Name = 'Kurz', EB1Vorname = 'Karla', EB1Telefon = '0511 1' WHERE ID = 1");
  tb().refresh();
  prompter.button(ui::mrNo);
  frm.btUebernehmenClick();
  EXPECT_EQ(text("SELECT EB1Name FROM Schueler WHERE ID = 1"), "Kurz");
  prompter.button(ui::mrYes);
  frm.btUebernehmenClick();
  EXPECT_EQ(text("SELECT EB1Name || '|' || EB1Vorname || '|' || EB1Telefon || '|' || EB1Ort || '|' || EB2Strasse FROM Schueler WHERE ID = 1"),
            "Beck|Karla|0511 1|30159 Hannover|Lindenweg 3");
}

TEST_F(Datenblatt, KeysAndProtectedStatesOfTheSheet) {
  auto frm = blatt(1);
  QWidget* name = child<QLineEdit>(*frm, "edName");
  const auto taste = [&](int key) {
    QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(name, &e);
  };
  taste(Qt::Key_F8);
  EXPECT_EQ(tb().state(), db::Dataset::State::Edit);
  child<QLineEdit>(*frm, "edTelefon")->setText("0511 123");
  frm->show();
  prompter.button(ui::mrCancel);  // "Änderungen speichern?"
  taste(Qt::Key_Escape);  // Esc does not close a row being edited
  EXPECT_TRUE(frm->isVisible());
  taste(Qt::Key_F9);
  EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
  EXPECT_EQ(text("SELECT Telefon FROM Schueler WHERE ID = 1"), "0511 123");
  // A date that is none is not written and not lost: the reason is shown and the row stays in edit.
  auto* geb = child<QLineEdit>(*frm, "edGeburtsdatum");
  geb->setText("32.13.");
  prompter.button(ui::mrOk);
  taste(Qt::Key_F9);
  EXPECT_TRUE(messages().last().startsWith("\"32.13.\" ist kein gültiges Datum."));
  EXPECT_EQ(tb().state(), db::Dataset::State::Edit);
  EXPECT_EQ(geb->text(), "32.13.");
  geb->setText("5.3.2012");
  taste(Qt::Key_F9);
  EXPECT_EQ(text("SELECT Geburtsdatum FROM Schueler WHERE ID = 1"), "2012-03-05");
  taste(Qt::Key_PageDown);
  EXPECT_EQ(tb().asInteger("ID"), 2);
  frm->hide();

  const auto offen = [&](const char* widget) { return child<QWidget>(*frm, widget)->isEnabled(); };
  const auto sichtbar = [&](const char* widget) { return !child<QWidget>(*frm, widget)->isHidden(); };
  // Locked: master data closed, the lock shown, no delete.
  exec("UPDATE Schueler SET MLock = 1 WHERE ID = 2");
  tb().refresh();
  EXPECT_FALSE(offen("tsStammdaten"));
  EXPECT_FALSE(offen("tsZusatzdaten"));
  EXPECT_TRUE(sichtbar("imLock"));
  EXPECT_FALSE(sichtbar("nbDelete"));
  EXPECT_EQ(frm->windowTitle(), "Schülerdaten");
  // Protected master data: also marked in the title, the navigator only moves.
  exec("UPDATE Schueler SET MLock = 0 WHERE ID = 2");
  SchuelerRO = true;
  tb().refresh();
  EXPECT_FALSE(offen("tsStammdaten"));
  EXPECT_FALSE(sichtbar("imLock"));
  EXPECT_FALSE(sichtbar("btStaat"));
  EXPECT_FALSE(sichtbar("nbInsert"));
  EXPECT_TRUE(sichtbar("nbNext"));
  EXPECT_EQ(frm->windowTitle(), "Schülerdaten  (schreibgeschützt)");
}

TEST_F(Datenblatt, TheReportCardFormIsChosenFromTheCategoryZeugnis) {
  db::Query q(&dmData->DBConnection,
              "INSERT INTO Formulare (SammlungID, Name, Kategorie, Typ, Formular) VALUES (1, 'Zeugnis Klasse 5', 'Zeugnis', 'VXZ', 'x')");
  ASSERT_TRUE(q.execute());
  const int id = int(q.lastInsertId());
  auto frm = blatt(1);
  seite(*frm, "tsZeugnis");
  const auto waehle = [&](bool ok) {
    prompter.modal([=](QDialog& d) {
      EXPECT_EQ(d.windowTitle(), "Zeugnisformular für Beck, Anna auswählen");
      auto* baum = child<TFormularBaum>(d, "tvFormu");
      for (QTreeWidgetItemIterator it(baum); *it; ++it)
        if ((*it)->text(0) == "Zeugnis Klasse 5") baum->setCurrentItem(*it);
      if (!ok) return test::cancelDialog(d);
      child<QPushButton>(d, "btOK")->click();
      return d.result();
    });
    child<QPushButton>(*frm, "btFormularAktuell")->click();
  };
  waehle(false);
  EXPECT_TRUE(scalar("SELECT Zeugnisformular FROM Schueler WHERE ID = 1").isNull());
  waehle(true);
  EXPECT_EQ(text("SELECT Zeugnisformular FROM Schueler WHERE ID = 1"), "Zeugnis Klasse 5");
  EXPECT_EQ(child<QLineEdit>(*frm, "edZeugnisformular")->text(), "Zeugnis Klasse 5");
  EXPECT_EQ(AuswahlFormularID, id);
}

// Stands in for the desktop's mail hand-off: records every argument it gets, one per NUL.
class FakeMail {
 public:
  explicit FakeMail(const QString& program, int exitCode = 0, const QByteArray& before = {}) : oldPath_(qgetenv("PATH")) {
    QDir().mkpath(dir_.file("bin"));
    QFile f(dir_.file("bin/" + program));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + before + "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" + dir_.file("args").toUtf8() + "'\nexit " +
            QByteArray::number(exitCode) + "\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", dir_.file("bin").toUtf8());  // nothing else: the system's helpers stay out
  }
  ~FakeMail() { qputenv("PATH", oldPath_); }
  QStringList args() const {
    QFile f(dir_.file("args"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split(QChar(0), Qt::SkipEmptyParts);
  }

 private:
  test::TempDir dir_;
  QByteArray oldPath_;
};

TEST_F(Datenblatt, MailGoesToTheDesktopWithSubjectBodyAndTheOneAddress) {
  auto frm = blatt(1);
  {
    FakeMail mail("xdg-email");
    child<QToolButton>(*frm, "btEMail")->click();
    EXPECT_EQ(mail.args(), (QStringList{"--utf8", "--subject", "Post aus dem Schulbüro", "--body", "Hallo,\r\nAnna Beck, 5a\r\n",
                                        "anna@example.org"}));
  }
  {
    // Without xdg-email the desktop's opener gets a mailto: URL with every part encoded.
    FakeMail opener("xdg-open");
    child<QToolButton>(*frm, "btEMail")->click();
    EXPECT_EQ(opener.args(), QStringList{"mailto:anna@example.org?subject=Post%20aus%20dem%20Schulb%C3%BCro&body=Hallo%2C%0D%0AAnna%20Beck%2C%205a%0D%0A"});
  }
  EXPECT_EQ(sys::mailtoUrl({"a&b=c?", "x", {}, "eva+1@example.org"}), "mailto:eva%2B1@example.org?subject=a%26b%3Dc%3F&body=x");
  {
    // No mail program set up: said so, and how to set one up; another failure names its code.
    FakeMail mail("xdg-email", 3);
    prompter.button(ui::mrOk);
    child<QToolButton>(*frm, "btEMail")->click();
    EXPECT_TRUE(prompter.last().content.startsWith("Es ist kein E-Mail-Programm eingerichtet"));
    EXPECT_TRUE(prompter.last().content.contains("Standardanwendungen"));
  }
  {
    // A desktop slow to say so: the window says it is working and keeps painting meanwhile.
    FakeMail mail("xdg-email", 3, "/bin/sleep 1\n");
    bool gemalt = false;
    QTimer::singleShot(100, frm.get(), [&] { gemalt = true; });
    prompter.button(ui::mrOk);
    child<QToolButton>(*frm, "btEMail")->click();
    EXPECT_TRUE(gemalt);
    EXPECT_TRUE(prompter.waitTexts().contains("E-Mail-Programm wird gestartet ..."));
    EXPECT_FALSE(prompter.waitShown());
    EXPECT_TRUE(prompter.last().content.startsWith("Es ist kein E-Mail-Programm eingerichtet"));
  }
  {
    FakeMail mail("xdg-email", 4);
    prompter.button(ui::mrOk);
    child<QToolButton>(*frm, "btEMail")->click();
    EXPECT_EQ(prompter.last().content, "Die E-Mail konnte nicht an das E-Mail-Programm übergeben werden (Fehlercode 4).");
  }
  {
    // An address of blanks only: nothing is handed over.
    FakeMail mail("xdg-email");
    exec("UPDATE Schueler SET EMail = '  ' WHERE ID = 1");
    tb().refresh();
    prompter.button(ui::mrOk);
    child<QToolButton>(*frm, "btEMail")->click();
    EXPECT_TRUE(mail.args().isEmpty());
    EXPECT_EQ(prompter.last().content, "Keine E-Mailadresse angegeben");
  }
}

TEST_F(Datenblatt, TheMainWindowOpensTheSheetOnTheCurrentPupil) {
  EXPECT_FALSE(TfrmMain::PendingCommands().contains("acDaten"));
  const QString datei = klProg->AFileName;
  TfrmMain main;
  auto* acDaten = main.findChild<QAction*>("acDaten");
  ASSERT_NE(acDaten, nullptr);
  EXPECT_TRUE(acDaten->isEnabled());
  dmData->DBClose();
  klProg->AFileName = datei;
  dmData->DBOpen("pw");  // the window takes the file as it opens
  ASSERT_TRUE(klProg->DBOpen);
  main.RefreshMainWindow();
  gehe(2);
  QString name;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDatenblatt");
    name = child<QLabel>(d, "lbName")->text();
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  acDaten->trigger();
  EXPECT_EQ(name, " Adler, Ben");
}

}  // namespace

namespace {

TEST_F(Datenblatt, TheLetterButtonAndStoredTextsOpenTheWordProcessor) {
  auto frm = blatt(1);
  seite(*frm, "tsDokumente");
  // "Brief / Bericht": a new text for the pupil on screen.
  QString titel, name;
  prompter.modal([&](QDialog& d) {
    titel = d.windowTitle();
    name = child<QLabel>(d, "lbName")->text();
    return int(QDialog::Rejected);
  });
  child<QPushButton>(*frm, "btBrief")->click();
  EXPECT_EQ(titel, KLProgName() + " - Textverarbeitung [neuer Text]");
  EXPECT_EQ(name, "Anna Beck");
  EXPECT_TRUE(prompter.waitTexts().contains("Textverarbeitung wird gestartet"));

  // A stored text is shown as stored.
  klDokumente->SaveSTT(-1, 1, QDateTime::currentDateTime(), "Nur Text", "Brief", QString(), QString(), 0);
  frm->AkteFill();
  auto* akte = child<QTableWidget>(*frm, "sgAkte");
  ASSERT_EQ(akte->rowCount(), 1);
  akte->setCurrentCell(0, 2);
  prompter.modal([&](QDialog& d) {
    titel = d.windowTitle();
    return int(QDialog::Rejected);
  });
  child<QPushButton>(*frm, "btAnzeigen")->click();
  EXPECT_TRUE(titel.endsWith("[Dokumentensammlung: 1]")) << titel.toStdString();
}

}  // namespace

// The sheet's prints open the report-template preview for this pupil and half-year.
TEST_F(Datenblatt, GradeSheetReportCardAndDocumentListPrintThisPupil) {
  klSchule->Schuljahr = "2020/2021";
  klSchule->Halbjahr = 1;
  exec("INSERT INTO Notensammlung (SID, SJ, HJ, FachKZ, Note) VALUES (1, 2020, 1, 'DE', '2')");
  exec("INSERT INTO Dokumente (PID, Typ, Bezeichnung, Kategorie, DatumE) VALUES (1, 'PDF', 'Zeugnis 4', 'Zeugnisse', '2024-05-01')");
  auto frm = blatt(1);
  seite(*frm, "tsZeugnis");
  struct Case {
    const char* button;
    const char* page;
  };
  for (const Case& c : {Case{"btNotenblatt", "tsZeugnis"}, Case{"btZeugnis", "tsZeugnis"}, Case{"btAkteDrucken", "tsDokumente"}}) {
    SCOPED_TRACE(c.button);
    seite(*frm, c.page);
    QStringList titles;
    if (QString(c.button) == "btAkteDrucken")
      prompter.modal([](QDialog& d) {
        dynamic_cast<TfrmDokumentenlistePrint&>(d).btWeiter->click();  // this pupil's documents
        return d.result();
      });
    prompter.modal([&titles](QDialog& d) {
      titles << d.metaObject()->className();
      return int(QDialog::Rejected);
    });
    child<QPushButton>(*frm, c.button)->click();
    EXPECT_EQ(titles, QStringList{"TfrmPreviewFR"});
  }
}

namespace {

void taste(QWidget* w, int key, const QString& text = {}, Qt::KeyboardModifiers mod = Qt::NoModifier) {
  QKeyEvent e(QEvent::KeyPress, key, mod, text);
  QCoreApplication::sendEvent(w, &e);
}

}  // namespace

// The sheet worked with keys only: F4 puts the caret into "Name" of the new pupil, "D" is a gender
// to choose, a field the program filled is selected when entered (so a typed "4" gives "4"), and
// Esc in a box with a typed but unwritten value neither closes the sheet nor drops the value.
TEST_F(Datenblatt, KeysOnlyAddAPupilAndEscapeKeepsWhatWasTyped) {
  auto frm = blatt(1);
  frm->show();
  QApplication::setActiveWindow(frm.get());
  taste(child<QLineEdit>(*frm, "edName"), Qt::Key_F4);
  QCoreApplication::processEvents();
  EXPECT_EQ(tb().state(), db::Dataset::State::Insert);
  EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(*frm, "edName"));
  for (const QChar c : QStringLiteral("Meier")) taste(QApplication::focusWidget(), 0, QString(c));
  EXPECT_EQ(child<QLineEdit>(*frm, "edName")->text(), "Meier");
  auto* geschlecht = child<QComboBox>(*frm, "cbGeschlecht");
  EXPECT_GE(geschlecht->findText("D"), 0);
  // The class fills the level; entered by a click, the level's text is selected.
  auto* klasse = child<QComboBox>(*frm, "cbKlasse");
  klasse->setFocus(Qt::TabFocusReason);
  klasse->setEditText("4a");
  auto* stufe = child<QComboBox>(*frm, "cbStufe");
  stufe->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  EXPECT_EQ(stufe->currentText(), "4");
  taste(stufe->lineEdit(), Qt::Key_4, "4");
  EXPECT_EQ(stufe->currentText(), "4");
  taste(child<QLineEdit>(*frm, "edName"), Qt::Key_F9);
  EXPECT_EQ(text("SELECT Klasse || '|' || Stufe FROM Schueler WHERE Name = 'Meier'"), "4a|4");
  // A checked value typed into a box and not written yet: Esc keeps the sheet and the value.
  EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
  stufe->setFocus(Qt::TabFocusReason);
  stufe->lineEdit()->setText("5");
  prompter.button(ui::mrCancel);  // "Änderungen speichern?"
  taste(stufe->lineEdit(), Qt::Key_Escape);
  EXPECT_TRUE(frm->isVisible());
  EXPECT_EQ(stufe->currentText(), "5");
  frm->hide();
}

// Every button of words has its underlined letter, none twice on a page of the sheet.
TEST_F(Datenblatt, TheButtonsHaveTheirLetters) {
  auto frm = blatt(1);
  for (int i = 0; i < seiten(*frm)->count(); ++i) {
    if (!seiten(*frm)->isTabVisible(i)) continue;
    seiten(*frm)->setCurrentIndex(i);
    EXPECT_EQ(test::buttonMnemonicProblems(*frm), QStringList()) << seiten(*frm)->tabText(i).toStdString();
  }
}

// Typed ahead, as office staff type an address: the keys come faster than the event loop turns, so a
// Tab and the next field's first key are handled in one turn. That first key stays: the field's text
// is selected when it is entered, not once more after the key replaced it ("54321", not "4321").
TEST_F(Datenblatt, KeysTypedAheadAcrossTheAddressFieldsAreAllKept) {
  auto frm = blatt(1);
  frm->show();
  QApplication::setActiveWindow(frm.get());
  child<QLineEdit>(*frm, "edStrasse")->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  // What one turn of the event loop handles.
  for (const QString& schub : {QStringLiteral("Lindenallee 12"), QStringLiteral("\t5"), QStringLiteral("4321"),
                               QStringLiteral("\tN"), QStringLiteral("eustadt"), QStringLiteral("\tS"),
                               QStringLiteral("üdviertel")}) {
    for (const QChar c : schub)
      if (c == QLatin1Char('\t'))
        taste(QApplication::focusWidget(), Qt::Key_Tab);
      else
        taste(QApplication::focusWidget(), c == QLatin1Char(' ') ? int(Qt::Key_Space) : int(c.toUpper().unicode()), QString(c));
    QCoreApplication::processEvents();
  }
  const struct {
    const char* feld;
    const char* text;
  } erwartet[] = {{"edStrasse", "Lindenallee 12"}, {"edPLZ", "54321"}, {"edOrt", "Neustadt"}, {"edOrtsteil", "Südviertel"}};
  for (const auto& e : erwartet) EXPECT_EQ(child<QLineEdit>(*frm, e.feld)->text(), QString::fromUtf8(e.text)) << e.feld;
  taste(QApplication::focusWidget(), Qt::Key_F9);
  EXPECT_EQ(text("SELECT Strasse || '|' || PLZ || '|' || Ort FROM Schueler WHERE ID = 1"), "Lindenallee 12|54321|Neustadt");
  frm->hide();
}

// The sheet opens with the caret in "Name". Esc or the close box with typing not yet stored asks once:
// "Abbrechen" keeps the sheet and what was typed, "Nein" drops it, "Ja" stores it; untouched, Esc closes
// without a question.
TEST_F(Datenblatt, TheCaretStartsInNameAndEscapeAsksOnceBeforeTypingGoes) {
  ui::installKeyRules();
  const struct {
    const char* name;
    bool tippen;
    bool schliessfeld;
    int antwort;
    bool offen;
    const char* ort;
  } faelle[] = {{"untouched, Esc", false, false, ui::mrNone, false, "Hannover"},
                {"Esc, Abbrechen", true, false, ui::mrCancel, true, "Hannover"},
                {"Esc, Nein", true, false, ui::mrNo, false, "Hannover"},
                {"Esc, Ja", true, false, ui::mrYes, false, "Celle"},
                {"close box, Nein", true, true, ui::mrNo, false, "Hannover"}};
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.name);
    exec("UPDATE Schueler SET Ort = 'Hannover' WHERE ID = 1");
    tb().refresh();
    gehe(1);
    TfrmDatenblatt frm;
    prompter.modal([&](QDialog& d) {
      d.show();
      QApplication::setActiveWindow(&d);
      QCoreApplication::processEvents();
      EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(d, "edName"));
      auto* ort = child<QLineEdit>(d, "edOrt");
      if (f.tippen) {
        ort->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();  // the field's text is selected when entered
        for (const QChar c : QStringLiteral("Celle")) taste(QApplication::focusWidget(), 0, QString(c));
        EXPECT_EQ(ort->text(), "Celle");
        prompter.button(f.antwort);
      }
      const int vorher = prompter.count();
      if (f.schliessfeld)
        d.close();
      else
        taste(QApplication::focusWidget(), Qt::Key_Escape);
      EXPECT_EQ(prompter.count(), vorher + (f.tippen ? 1 : 0));
      if (f.tippen) {
        EXPECT_EQ(prompter.last().instruction, "Änderungen speichern?");
        EXPECT_EQ(prompter.last().defaultButton, ui::mrCancel);
      }
      EXPECT_EQ(d.isVisible(), f.offen);
      if (f.offen) {
        EXPECT_EQ(ort->text(), "Celle");
        EXPECT_EQ(tb().state(), db::Dataset::State::Edit);
        child<QToolButton>(d, "nbCancel")->click();
        d.reject();
      }
      return d.result();
    });
    frm.execute();
    EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
    EXPECT_EQ(text("SELECT Ort FROM Schueler WHERE ID = 1"), f.ort);
  }
}

// Read only, the sheet says so in its title and refuses the first typed key with the reason.
TEST_F(Datenblatt, ReadOnlyRefusesTheFirstKeyWithTheReason) {
  const QString grund = "Die Datei wird seit 08:00 von Frau A auf raum12 benutzt.";
  klProg->ReadOnly = true;
  klProg->ReadOnlyGrund = grund;
  auto frm = blatt(1);
  EXPECT_TRUE(frm->windowTitle().contains("schreibgeschützt"));
  prompter.button(ui::mrOk);
  taste(child<QLineEdit>(*frm, "edTelefon"), Qt::Key_0, "0");
  EXPECT_EQ(child<QLineEdit>(*frm, "edTelefon")->text(), "");
  EXPECT_TRUE(prompter.last().content.contains(grund)) << prompter.last().content.toStdString();
  EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
  // Moving in a field is no change.
  const int shown = prompter.count();
  taste(child<QLineEdit>(*frm, "edName"), Qt::Key_End);
  EXPECT_EQ(prompter.count(), shown);
  klProg->ReadOnly = false;
  klProg->ReadOnlyGrund.clear();
}

// A colleague at another computer takes the file over ("Trotzdem bearbeiten") while a row is edited:
// closing says so once, naming who, and offers no second try; "Zurück zur Eingabe" keeps the typing in
// its field to be copied, "Verwerfen" drops it and closes; nothing reached the file.
TEST_F(Datenblatt, TypingKeptWhenAnotherProgramTookTheFileOver) {
  if (!test::OtherMachine::possible()) GTEST_SKIP() << "no machine name of its own for the other program here";
  auto frm = blatt(1);
  taste(child<QLineEdit>(*frm, "edName"), Qt::Key_F8);
  auto* telefon = child<QLineEdit>(*frm, "edTelefon");
  telefon->setText("0511 999");
  ASSERT_TRUE(test::OtherMachine::takeOver(dmData->DBConnection.fileName()));
  const int vorher = prompter.count();
  prompter.button(ui::mrCustom2);
  child<QPushButton>(*frm, "btSchliessen")->click();
  EXPECT_EQ(prompter.count(), vorher + 1);
  EXPECT_EQ(prompter.last().instruction, "Ihre Eingaben können nicht gespeichert werden");
  EXPECT_TRUE(prompter.last().content.contains(" auf raum12-pc08 zum Bearbeiten übernommen"))
      << prompter.last().content.toStdString();
  EXPECT_FALSE(prompter.last().content.contains("erneut")) << prompter.last().content.toStdString();
  EXPECT_EQ(tb().state(), db::Dataset::State::Edit);
  EXPECT_EQ(telefon->text(), "0511 999");
  EXPECT_TRUE(frm->windowTitle().contains("schreibgeschützt")) << frm->windowTitle().toStdString();
  // The next key is refused with the reason; closing asks once more, and "Verwerfen" closes.
  prompter.button(ui::mrOk);
  taste(telefon, Qt::Key_1, "1");
  EXPECT_EQ(telefon->text(), "0511 999");
  prompter.button(ui::mrCustom1);
  child<QPushButton>(*frm, "btSchliessen")->click();
  EXPECT_EQ(prompter.count(), vorher + 3);
  EXPECT_EQ(tb().state(), db::Dataset::State::Browse);
  EXPECT_EQ(text("SELECT IFNULL(Telefon, '') FROM Schueler WHERE ID = 1"), "");
}

// The guardians' window: "Schließen" spelt right, and Return on it (focused) closes the window.
TEST_F(Datenblatt, ReturnOnTheFocusedCloseButtonOfTheGuardiansWindow) {
  ui::installKeyRules();
  gehe(1);
  TfrmDatenErziehungsberechtigte frm;
  prompter.modal([](QDialog& d) {
    auto* zu = child<QPushButton>(d, "btSchliessen");
    EXPECT_EQ(zu->text(), "&Schließen");
    d.show();
    QApplication::setActiveWindow(&d);
    zu->setFocus(Qt::TabFocusReason);
    taste(zu, Qt::Key_Return);
    return d.result();
  });
  EXPECT_TRUE(frm.execute());
}
