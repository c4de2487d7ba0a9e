// Locked pupils keep their data on every path that changes pupils, and each path says how many it
// skipped.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "core/KLSchuelerSperre.h"
#include "school/KLDatenLoeschen.h"
#include "school/KLSchuelerAuswahl.h"
#include "school/KLVersetzung.h"
#include "school/fSchuelerdatenUpdate.h"
#include "tests/school/SammelFixture.h"

namespace {

using test::child;

// Cem (5a) and Ida (a leaver) are locked.
class Sperre : public test::SammelFixture {
 protected:
  void SetUp() override {
    SammelFixture::SetUp();
    addSchool();
    addGradesAndDocuments();
    exec("UPDATE Schueler SET MLock = 1, NV = 1 WHERE Name IN ('Cem', 'Ida')");
    showPupils();
  }
  static QString pupils() { return names("ID IS NOT NULL"); }
  static QString grades() {
    return scalar("SELECT group_concat(E, ';') FROM (SELECT SID || FachKZ || SJ || HJ AS E FROM Notensammlung ORDER BY E)")
        .toString();
  }
  static QString documents() {
    return scalar("SELECT group_concat(E, ';') FROM (SELECT PID || Bezeichnung AS E FROM Dokumente ORDER BY E)").toString();
  }
  // The locked pupils' rows, grades and documents.
  static QString gesperrt() {
    QStringList out;
    for (const char* sql : {"SELECT group_concat(ID || Name || IFNULL(Klasse,'-') || IFNULL(Stufe,'-') || IFNULL(NV,'-') "
                            "|| IFNULL(Gruppe,'-') || IFNULL(Klassenlehrer,'-') || IFNULL(Abgangdatum,'-'), ';') "
                            "FROM Schueler WHERE MLock = 1",
                            "SELECT group_concat(SID || FachKZ || SJ || HJ, ';') FROM Notensammlung WHERE SID IN (3, 9)",
                            "SELECT group_concat(PID || Bezeichnung, ';') FROM Dokumente WHERE PID IN (3, 9)"})
      out << scalar(QString::fromLatin1(sql)).toString();
    return out.join('\n');
  }
};

struct Loeschung {
  const char* name;
  std::function<bool()> loeschen;
  const char* pupils;
  const char* grades;
  const char* documents;
  int uebersprungen;
};

void PrintTo(const Loeschung& l, std::ostream* os) { *os << l.name; }

class SperreLoeschung : public Sperre, public ::testing::WithParamInterface<Loeschung> {};

}  // namespace

TEST_F(Sperre, TheBulkChangeLeavesTheLockedPupilAndSaysSo) {
  AbgaengerAUS = true;
  showPupils("Klasse: 5a");
  prompter.modal([](QDialog& d) {
    child<QComboBox>(d, "cbFeldname")->setCurrentText("Klassenlehrer");
    child<QLineEdit>(d, "eData")->setText("Frau Ost");
    child<QPushButton>(d, "btExecute")->click();
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  prompter.button(ui::mrCustom1).button(ui::mrOk);
  const QString vorher = gesperrt();
  TfrmSchuelerdatenUpdate frm;
  frm.Execute(QString(), QString());
  EXPECT_EQ(names("Klassenlehrer = 'Frau Ost'"), "Adler,Bauer");
  EXPECT_EQ(gesperrt(), vorher);
  EXPECT_EQ(prompter.last().instruction, "Schülerdaten wurden bei 2 von 3 ausgewählten Schülern geändert.");
  EXPECT_EQ(prompter.last().content,
            "Im Feld <b>Klassenlehrer</b> steht jetzt <b>Frau Ost</b>.<br><br>1 gesperrter Schüler wurde übersprungen; "
            "seine Daten bleiben unverändert.<br>Cem, Can (5a)");
}

TEST_P(SperreLoeschung, LockedPupilsKeepTheirRecordsGradesAndDocuments) {
  const Loeschung& l = GetParam();
  const QString vorher = gesperrt();
  prompter.allowLeftovers();
  prompter.button(ui::mrOk);
  EXPECT_TRUE(l.loeschen());
  EXPECT_EQ(pupils(), QString::fromUtf8(l.pupils));
  EXPECT_EQ(grades(), QString::fromUtf8(l.grades));
  EXPECT_EQ(documents(), QString::fromUtf8(l.documents));
  EXPECT_EQ(gesperrt(), vorher);
  EXPECT_EQ(prompter.last().content, SchuelerGesperrtHinweis(l.uebersprungen));
}

INSTANTIATE_TEST_SUITE_P(
    Wege, SperreLoeschung,
    ::testing::Values(
        Loeschung{"ausgewaehlteSchueler", [] { return LoescheSchueler(SchuelerAuswahlIDListe(), "Löschen"); }, "Cem,Ida",
                  "3DE20241;3DE20242;9MA20242", "9Zeugnis", 2},
        Loeschung{"Abgaenger", [] { return LoescheSchueler(AbgaengerIDListe(), "Löschen"); },
                  "Adler,Bauer,Cem,Dana,Emil,Frida,Gül,Hans,Ida",
                  "1DE20232;1DE20242;1MA20242;3DE20241;3DE20242;9MA20242", "1Brief;2Notiz;9Zeugnis", 1},
        Loeschung{"NotenAlle", [] { return LoescheNoten(-1, -1, {}, {}, true, "Löschen"); },
                  "Adler,Bauer,Cem,Dana,Emil,Frida,Gül,Hans,Ida,Jan", "3DE20241;3DE20242;9MA20242",
                  "1Brief;2Notiz;9Zeugnis", 2},
        Loeschung{"NotenFach", [] { return LoescheNoten(2024, 2, "DE", {}, true, "Löschen"); },
                  "Adler,Bauer,Cem,Dana,Emil,Frida,Gül,Hans,Ida,Jan", "1DE20232;1MA20242;3DE20241;3DE20242;9MA20242",
                  "1Brief;2Notiz;9Zeugnis", 1},
        Loeschung{"NotenAuswahl", [] { return LoescheNoten(2024, 2, {}, SchuelerAuswahlIDListe(), false, "Löschen"); },
                  "Adler,Bauer,Cem,Dana,Emil,Frida,Gül,Hans,Ida,Jan", "1DE20232;3DE20241;3DE20242;9MA20242",
                  "1Brief;2Notiz;9Zeugnis", 2},
        Loeschung{"Dokumente", [] { return LoescheDokumente("Löschen"); },
                  "Adler,Bauer,Cem,Dana,Emil,Frida,Gül,Hans,Ida,Jan",
                  "1DE20232;1DE20242;1MA20242;3DE20241;3DE20242;9MA20242", "9Zeugnis", 1},
        Loeschung{"NV", [] { return LoescheNVMarkierungen("Löschen"); },
                  "Adler,Bauer,Cem,Dana,Emil,Frida,Gül,Hans,Ida,Jan",
                  "1DE20232;1DE20242;1MA20242;3DE20241;3DE20242;9MA20242", "1Brief;2Notiz;9Zeugnis", 2},
        Loeschung{"Alles", [] { return LoescheAlleDaten("Löschen"); }, "Cem,Ida", "3DE20241;3DE20242;9MA20242",
                  "9Zeugnis", 2}),
    [](const ::testing::TestParamInfo<Loeschung>& info) { return std::string(info.param.name); });

TEST_F(Sperre, DeletingOnlyLockedPupilsRefusesWithTheNote) {
  const QString vorher = snapshot();
  prompter.button(ui::mrOk);
  EXPECT_FALSE(LoescheSchueler({3}, "Löschen - Schüler Can Cem"));
  EXPECT_EQ(prompter.last().content, "1 gesperrter Schüler wurde übersprungen; seine Daten bleiben unverändert.");
  EXPECT_EQ(snapshot(), vorher);
}

TEST_F(Sperre, ThePromotionLeavesLockedPupilsInTheirClass) {
  exec("UPDATE Schueler SET NV = 0 WHERE ID IN (3, 9)");
  prompter.button(ui::mrOk);
  TVersetzungZeile z{"5a", "6a", "6", "RS", true, false};
  TVersetzungZeile ab{"<AB>", "", "", "", false, true};
  EXPECT_TRUE(VersetzungAusfuehren({z, ab}, QDate(2025, 7, 31)));
  EXPECT_EQ(names("Klasse = '6a'"), "Adler");  // Bauer is not promoted (NV)
  EXPECT_EQ(column(3, "Klasse"), "5a");
  EXPECT_EQ(column(9, "Abgangdatum"), "NULL");
  EXPECT_EQ(column(10, "Abgangdatum"), "2025-07-31");
  EXPECT_EQ(prompter.last().content, SchuelerGesperrtHinweis(2));
}

TEST_F(Sperre, ThePupilTableRefusesChangesButMarksAndUnlocks) {
  db::Dataset& tb = dmData->tbSchueler;
  ASSERT_TRUE(tb.locate("Name", "Cem"));
  const QString vorher = gesperrt();
  // The data sheet, the guardians' window and every picker write through the pupil table.
  prompter.button(ui::mrOk);
  ASSERT_TRUE(tb.edit());
  tb.setValue("Ort", "Celle");
  EXPECT_FALSE(tb.post());
  EXPECT_EQ(tb.state(), db::Dataset::State::Browse);
  EXPECT_EQ(prompter.last().content, kSchuelerGesperrt);
  EXPECT_EQ(column(3, "Ort"), "NULL");
  // Unlocking and changing in one go is refused too.
  prompter.button(ui::mrOk);
  ASSERT_TRUE(tb.edit());
  tb.setValue("MLock", false);
  tb.setValue("Klasse", "6a");
  EXPECT_FALSE(tb.post());
  EXPECT_EQ(gesperrt(), vorher);
  // Deleting is refused.
  prompter.button(ui::mrOk);
  EXPECT_FALSE(tb.remove());
  EXPECT_EQ(count("SELECT COUNT(*) FROM Schueler WHERE ID = 3"), 1);

  // The mark changes, and the lock itself.
  dmData->DSMark();
  EXPECT_EQ(column(3, "M"), "1");
  EXPECT_EQ(gesperrt(), vorher);
  dmData->DSLock();
  EXPECT_EQ(column(3, "MLock"), "0");
  ASSERT_TRUE(tb.locate("Name", "Cem"));
  ASSERT_TRUE(tb.edit());
  tb.setValue("Ort", "Celle");
  EXPECT_TRUE(tb.post());
  EXPECT_EQ(column(3, "Ort"), "Celle");
}
