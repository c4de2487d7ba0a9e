// Windows that edit a pupil through lists, opened and closed without typing, leave the file byte for
// byte as it was, also for values that their lists lack; a value the lists lack stays shown.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>

#include "core/Data.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "windows/school/fDatenblatt.h"
#include "tests/core/DataFixture.h"
#include "tests/support/UnfriendlyData.h"

// Lets gtest print a QString in a failed comparison as quoted text.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using test::child;

class OhneEingabe : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    SchuelerRO = false;
  }
  // Fails the test, with the statement in the message, when the statement does not run.
  void exec(const QString& sql) { ASSERT_TRUE(dmData->DBConnection.exec(sql)) << sql.toStdString(); }
  static db::Dataset& tb() { return dmData->tbSchueler; }
  static void gehe(qint64 id) { ASSERT_TRUE(tb().locate("ID", id)); }
  static QString wert(QWidget& d, const char* box) { return child<QComboBox>(d, box)->currentText(); }
  // True only when the text is an item of the list, not merely the box's edit text.
  static bool angeboten(QWidget& d, const char* box, const QString& text) { return child<QComboBox>(d, box)->findText(text) >= 0; }

  // Opens the data sheet on pupil id, lets look run in it and closes it with "Schließen".
  void blatt(qint64 id, const std::function<void(QDialog&)>& look = {}) {
    // The pupil is located before the sheet is built, so the sheet opens on that row.
    gehe(id);
    TfrmDatenblatt frm;
    prompter.modal([&](QDialog& d) {
      if (look) look(d);
      child<QPushButton>(d, "btSchliessen")->click();
      return d.result();
    });
    // Closing with Schließen still counts as a successful run of the sheet.
    EXPECT_TRUE(frm.execute());
  }
};

TEST_F(OhneEingabe, DataSheetOverTheSamplePupilsChangesNothing) {
  create(dir.file("Muster.klwkd"), "pw", {.musterdaten = true});
  tb().refresh();
  // At least two pupils are needed, so that next and prior really change rows.
  ASSERT_GT(tb().recordCount(), 1);
  // A snapshot of the file's rows. rowChanges against a later snapshot must come back empty when
  // nothing changed.
  const QStringList vorher = test::fileRows();
  // No message may be shown while the sheet is looked through.
  const qsizetype meldungen = messages().size();
  const qint64 erster = tb().asInteger("ID");
  blatt(erster, [](QDialog& d) {
    EXPECT_EQ(wert(d, "cbKlasse"), "3a");
    EXPECT_EQ(wert(d, "cbSchulform"), "GS");
    EXPECT_EQ(wert(d, "cbReligionsunterricht"), "EV");
    // Every page and every pupil looked at.
    auto* seiten = child<QTabWidget>(d, "pgc");
    for (int i = 0; i < seiten->count(); ++i) seiten->setCurrentIndex(i);
    seiten->setCurrentIndex(0);
    // Clicking next once per pupil runs to the last pupil and past it, then prior walks back the
    // same number of steps.
    for (int i = 0; i < tb().recordCount(); ++i) child<QToolButton>(d, "nbNext")->click();
    for (int i = 0; i < tb().recordCount(); ++i) child<QToolButton>(d, "nbPrior")->click();
  });
  EXPECT_EQ(test::rowChanges(vorher, test::fileRows()), "");
  EXPECT_EQ(messages().size(), meldungen) << messages().join('\n').toStdString();
}

TEST_F(OhneEingabe, DataSheetAndGuardiansKeepValuesTheirListsLack) {
  create(dir.file("Schule.klwkd"), "pw");
  const test::UnfriendlyData u = test::addUnfriendlyData();
  const QStringList vorher = test::fileRows();
  for (const qint64 id : u.pupils) {
    blatt(id, [&](QDialog& d) {
      auto* seiten = child<QTabWidget>(d, "pgc");
      for (int i = 0; i < seiten->count(); ++i) seiten->setCurrentIndex(i);
      // Only u.lukasz carries the values that the lists lack; the other pupils are only paged
      // through.
      if (id != u.lukasz) return;
      struct Fall {
        const char* box;
        QString wert;
      };
      for (const Fall& f : {Fall{"cbKlasse", "3a"}, Fall{"cbStufe", "15"}, Fall{"cbSchulform", "FÖS-L"},
                            Fall{"cbReligion", "ORTH"}, Fall{"cbReligionsunterricht", "PP"}, Fall{"cbAbschluss", "FÖS"},
                            Fall{"cbProfil", "MINT"}, Fall{"cbKlassenlehrer", "Frau Śliwińska"}, Fall{"cbBetreuer", "Herr Øre"},
                            Fall{"cbEB1Anrede", "Dr."}}) {
        // Each value must be shown in its box and also be among the box's items, so it can be
        // picked again.
        EXPECT_EQ(wert(d, f.box), f.wert) << f.box;
        EXPECT_TRUE(angeboten(d, f.box, f.wert)) << f.box;
      }
      EXPECT_EQ(child<QLineEdit>(d, "edStaat")->text(), "UA");
      // The guardians' window over the same pupil.
      TfrmDatenErziehungsberechtigte eb(&d);
      prompter.modal([](QDialog& w) {
        EXPECT_EQ(wert(w, "cbEB1Anrede"), "Dr.");
        EXPECT_TRUE(angeboten(w, "cbEB1Anrede", "Dr."));
        EXPECT_EQ(wert(w, "cbEB1Kategorie"), "XY");
        child<QPushButton>(w, "btSchliessen")->click();
        return w.result();
      });
      EXPECT_TRUE(eb.execute());
    });
  }
  // After every pupil has been opened and closed, no row of the file may differ.
  EXPECT_EQ(test::rowChanges(vorher, test::fileRows()), "");

  // A value the list lacks stays selectable after another one was picked.
  blatt(u.lukasz, [](QDialog& d) {
    auto* abschluss = child<QComboBox>(d, "cbAbschluss");
    // Picking HSA writes through to the dataset at once, then FÖS, which the lists lack, is picked
    // back from the same box.
    abschluss->setCurrentIndex(abschluss->findText("HSA"));
    EXPECT_EQ(tb().asString("Abschluss"), "HSA");
    abschluss->setCurrentIndex(abschluss->findText("FÖS"));
  });
  // The stored Abschluss is FÖS again, so the lacking value was still an item after HSA had been
  // picked.
  EXPECT_EQ(scalar(QStringLiteral("SELECT Abschluss FROM Schueler WHERE ID = %1").arg(u.lukasz)).toString(), "FÖS");
}

TEST_F(OhneEingabe, ATypedClassBringsItsLevelAsAPickedOneDoes) {
  create(dir.file("Schule.klwkd"), "pw");
  const test::UnfriendlyData u = test::addUnfriendlyData();
  struct Fall {
    QString klasse;
    bool tippen;
    QString erwartet;  // Klasse|Stufe
  };
  // Typed classes are entered one letter at a time, while 10 R (Förder) is picked from the list.
  // The level follows the class: 7b gives 7, 4<a/b> gives 4, and Förderklasse, which has no
  // number, keeps the 15 set before.
  for (const Fall& f : {Fall{"7b", true, "7b|7"}, Fall{"10 R (Förder)", false, "10 R (Förder)|10"}, Fall{"4<a/b>", true, "4<a/b>|4"},
                        Fall{"Förderklasse", true, "Förderklasse|15"}}) {
    // Every case starts from class 3a and level 15, refreshed into the dataset.
    exec(QStringLiteral("UPDATE Schueler SET Klasse = '3a', Stufe = 15 WHERE ID = %1").arg(u.lukasz));
    tb().refresh();
    blatt(u.lukasz, [&](QDialog& d) {
      auto* klasse = child<QComboBox>(d, "cbKlasse");
      if (f.tippen) {
        // The edit text is emptied and then grows one letter per call, e.g. 7 then 7b, as typing
        // would.
        klasse->setEditText(QString());
        for (int i = 1; i <= f.klasse.size(); ++i) klasse->setEditText(f.klasse.left(i));
      } else {
        ASSERT_GE(klasse->findText(f.klasse), 0);
        klasse->setCurrentIndex(klasse->findText(f.klasse));
      }
    });
    EXPECT_EQ(scalar(QStringLiteral("SELECT Klasse || '|' || Stufe FROM Schueler WHERE ID = %1").arg(u.lukasz)).toString(), f.erwartet)
        << f.klasse.toStdString();
  }
}

}  // namespace
