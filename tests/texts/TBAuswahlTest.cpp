// The two module pickers (the list picker and the report-card picker) open on what the store presets:
// the collection the box shows, the area a subject's category names, and a layout that keeps still.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTableWidget>

#include "grades/KLNotensammlung.h"
#include "texts/fTBSelectZeugnis.h"
#include "tests/texts/TextbauFixture.h"
#include "texts/fTBPreviewFR.h"
#include "texts/fTBSelect.h"

namespace {

// What a picker shows, whichever of the two it is.
struct Anzeige {
  QString sammlung;
  QString bereich;
  bool rot = false;
  QStringList kuerzel;
};

// Four modules in collection 1 under three areas, one in collection 2.
class TBAuswahlVorschau : public test::TextbauFixture {
 protected:
  void SetUp() override {
    TextbauFixture::SetUp();
    add(1, "BM1", "Bemerkung eins", "Bemerkungen", 1);
    add(1, "BM2", "Bemerkung zwei", "Bemerkungen", 2);
    add(1, "SV1", "Sozial", "Sozialverhalten", 1);
    add(1, "LE1", "Liest gern", "Lesen", 1);
    add(2, "Z", "Andere Sammlung", "Bemerkungen", 1);
    klTextbausteine->SetSammlungen();
    klTextbausteine->AWertung = 0;
  }
};

class TBAuswahl : public TBAuswahlVorschau, public ::testing::WithParamInterface<bool> {
 protected:
  static QStringList kuerzel(const QTableWidget* grid) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r) out << grid->item(r, 1)->text();
    return out;
  }

  // Opens the picker of the parameter on the store's presets and reads what it shows; AAlso looks at
  // the open window.
  Anzeige zeigen(const std::function<void(QDialog&, QTableWidget*)>& AAlso = {}) {
    Anzeige a;
    const auto lesen = [&](QDialog& d, QComboBox* s, QComboBox* b, QLabel* l, QTableWidget* g) {
      a.sammlung = s->currentText();
      a.bereich = b->currentText();
      a.rot = l->styleSheet().contains("red");
      a.kuerzel = kuerzel(g);
      if (AAlso) AAlso(d, g);
    };
    if (GetParam()) {
      TfrmTBSelectZeugnis f;
      lesen(f, f.cbSammlung, f.cbBereich, f.lbBereich, f.sgTB);
    } else {
      prompter.modal([&](QDialog& d) {
        auto& f = dynamic_cast<TfrmTBSelect&>(d);
        lesen(d, f.cbSammlung, f.cbBereich, f.lbBereich, f.Grid);
        return int(QDialog::Rejected);
      });
      TfrmTBSelect f;
      f.execute();
    }
    return a;
  }
};

}  // namespace

TEST_P(TBAuswahl, ASubjectsCategoryShowsItsAreaByName) {
  for (const auto& [kategorie, bereich, codes] :
       {std::tuple{"Bemerkungen", "Bemerkungen", QStringList{"BM1", "BM2"}},
        std::tuple{"BM", "Bemerkungen", QStringList{"BM1", "BM2"}},
        std::tuple{"DE:LE", "Lesen", QStringList{"LE1"}},
        std::tuple{"sozialverhalten", "Sozialverhalten", QStringList{"SV1"}}}) {
    klTextbausteine->ASammlungID = 1;
    klTextbausteine->SetFachbereiche();
    klTextbausteine->ABereich = QString::fromUtf8(kategorie);
    const Anzeige a = zeigen();
    EXPECT_EQ(a.bereich, QString::fromUtf8(bereich)) << kategorie;
    EXPECT_TRUE(a.rot) << kategorie;
    EXPECT_EQ(a.kuerzel, codes) << kategorie;
    EXPECT_EQ(klTextbausteine->ABereich, QString::fromUtf8(bereich));
  }
  EXPECT_EQ(TKLNotensammlung::GetFachTBKategorie("Lesen"), "DE:LE");
}

TEST_P(TBAuswahl, AnAreaTheCollectionLacksShowsEveryModule) {
  klTextbausteine->SetFachbereiche();
  klTextbausteine->ABereich = "AV";  // Arbeitsverhalten: no module of the collection has it
  const Anzeige a = zeigen();
  EXPECT_EQ(a.bereich, "<alle>");
  EXPECT_FALSE(a.rot);
  EXPECT_EQ(a.kuerzel, (QStringList{"BM1", "BM2", "LE1", "SV1"}));
  EXPECT_EQ(klTextbausteine->ABereich, "");
}

TEST_P(TBAuswahl, TheListShowsTheCollectionTheBoxShows) {
  for (int sammlung : {0, -1, 7}) {
    klTextbausteine->ASammlungID = sammlung;
    klTextbausteine->SetFachbereiche();
    klTextbausteine->ABereich.clear();
    const Anzeige a = zeigen();
    EXPECT_EQ(a.sammlung, "1") << sammlung;
    EXPECT_EQ(a.kuerzel, (QStringList{"BM1", "BM2", "LE1", "SV1"})) << sammlung;
    EXPECT_EQ(klTextbausteine->ASammlungID, 1);
  }
  klTextbausteine->ASammlungID = 2;
  klTextbausteine->SetFachbereiche();
  EXPECT_EQ(zeigen().kuerzel, QStringList{"Z"});
}

TEST_P(TBAuswahl, ControlsStayAtTheTopCaptionsFitAndTheTextTakesTheWidth) {
  klTextbausteine->SetFachbereiche();
  const auto pruefen = [](QDialog& d, QTableWidget* g) {
    d.resize(d.minimumWidth(), 600);
    d.show();
    // The grid stays where it is, also without rows, so nothing moves to the middle.
    EXPECT_TRUE(g->isVisibleTo(&d));
    EXPECT_LT(g->mapTo(&d, QPoint()).y(), 150);
    for (QAbstractButton* b : d.findChildren<QAbstractButton*>()) {
      if (b->isVisibleTo(&d) && !b->text().isEmpty()) {
        // The "&" before the Alt letter is drawn as an underline, not as a character.
        const QString gezeigt = QString(b->text()).remove(QLatin1Char('&'));
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(gezeigt)) << b->text().toStdString();
      }
    }
    for (QLabel* l : d.findChildren<QLabel*>()) {
      if (l->isVisibleTo(&d) && !l->wordWrap() && !l->text().isEmpty()) {
        EXPECT_GE(l->width(), l->fontMetrics().horizontalAdvance(l->text())) << l->text().toStdString();
      }
    }
    if (g->rowCount() > 0) {
      int andere = 0;
      for (int c : {0, 1, 3}) andere += g->columnWidth(c);
      EXPECT_GT(g->columnWidth(2), andere);
    }
  };
  klTextbausteine->ABereich.clear();
  zeigen(pruefen);
  klTextbausteine->AWertung = 9;  // no module has that rating: an empty list
  EXPECT_TRUE(zeigen(pruefen).kuerzel.isEmpty());
}

TEST_F(TBAuswahlVorschau, TheListPreviewShowsTheCollectionAndAreaItsBoxesShow) {
  for (const auto& [sammlung, bereich, zeigt, zeilen] :
       {std::tuple{0, "", "<alle>", 4}, std::tuple{-1, "BM", "Bemerkungen", 2}, std::tuple{1, "AV", "<alle>", 4}}) {
    klTextbausteine->ASammlungID = sammlung;
    klTextbausteine->SetFachbereiche();
    klTextbausteine->ABereich = QString::fromUtf8(bereich);
    prompter.modal([&, zeigt = zeigt, zeilen = zeilen](QDialog& d) {
      auto& w = dynamic_cast<TfrmTBPreviewFR&>(d);
      EXPECT_EQ(w.cbSammlung->currentText(), "1");
      EXPECT_EQ(w.cbBereich->currentText(), QString::fromUtf8(zeigt));
      EXPECT_EQ(w.RowCount, zeilen);
      return int(QDialog::Rejected);
    });
    klTextbausteine->PrintTBListe();
    EXPECT_EQ(klTextbausteine->ASammlungID, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Picker, TBAuswahl, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Zeugnis" : "Liste");
                         });
