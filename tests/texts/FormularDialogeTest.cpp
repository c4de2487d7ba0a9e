// The windows of the form collection: the print dialog, the browser with its menu, the properties
// dialog, and the report-card form assignment over the pupils the main grid shows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QFile>
#include <QLabel>
#include <QTreeWidgetItemIterator>

#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/sys/PasswordHash.h"
#include "tests/core/PasswordPrompt.h"
#include "tests/texts/FormularFixture.h"
#include "texts/FormularBaum.h"
#include "texts/fKLFormularAuswahlDB.h"
#include "texts/fPrint.h"
#include "texts/fZeugnisformularFestlegen.h"

namespace {

using test::child;
using Handler = std::function<int(QDialog&)>;

// When the dialog has no TFormularBaum named tvFormu, this fails the running test and returns
// nullptr, so the callers below would then dereference null.
TFormularBaum* tree(QDialog& d) { return child<TFormularBaum>(d, "tvFormu"); }

// The first node with that text, or nullptr.
QTreeWidgetItem* node(QDialog& d, const QString& text) {
  // The iterator visits nodes in tree order and descends into collapsed ones too. The first match
  // wins, so of two nodes with the same text, the earlier one is returned.
  for (QTreeWidgetItemIterator it(tree(d)); *it; ++it)
    if ((*it)->text(0) == text) return *it;
  return nullptr;
}

QStringList topTexts(QDialog& d) {
  QStringList out;
  for (int i = 0; i < tree(d)->topLevelItemCount(); ++i) out << tree(d)->topLevelItem(i)->text(0);
  return out;
}

// The forms of a category as the tree lists them after it was expanded.
QStringList children(QDialog& d, const QString& kategorie) {
  QTreeWidgetItem* n = node(d, kategorie);
  // A missing category gives a one-element list that no expected list of forms equals, so the
  // comparison fails and shows the reason.
  if (!n) return {"<keine Kategorie>"};
  // The category is expanded before it is read; before that, a category can show the "kein
  // Formular installiert" child instead of its forms.
  n->setExpanded(true);
  QStringList out;
  for (int i = 0; i < n->childCount(); ++i) out << n->child(i)->text(0);
  return out;
}

// The mouse on a node's text as the window system sends it: one click, or the two of a double click.
void mouse(TFormularBaum* t, QTreeWidgetItem* item, bool twice) {
  // The centre of the item's row, in viewport coordinates, is where every event of this click
  // lands.
  const QPointF at = t->visualItemRect(item).center();
  QList<QEvent::Type> events{QEvent::MouseButtonPress, QEvent::MouseButtonRelease};
  // A double click arrives as press, release, double-click, release. The double-click event stands
  // in for the second press.
  if (twice) events << QEvent::MouseButtonDblClick << QEvent::MouseButtonRelease;
  for (const QEvent::Type type : events) {
    QMouseEvent e(type, at, t->viewport()->mapToGlobal(at), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    // The events go to the viewport because an item view receives its mouse input there.
    QApplication::sendEvent(t->viewport(), &e);
  }
}

// An enabled OK button stands for "a form that can be chosen is selected"; category nodes and the
// placeholder leave it disabled.
bool weiter(QDialog& d) { return child<QPushButton>(d, "btOK")->isEnabled(); }

int confirm(QDialog& d) {
  child<QPushButton>(d, "btOK")->click();
  // The dialog's result after the click is returned, so the handler hands the dialog's own outcome
  // back as the value of Execute.
  return d.result();
}

class Formularfenster : public test::FormularFixture {
 protected:
  // Only the Hessian form and the Klasse 4 form carry a Land. The other forms carry none, and the
  // filter test expects such forms to pass every Land filter.
  void SetUp() override {
    FormularFixture::SetUp();
    if (HasFatalFailure()) return;
    zeugnis = addForm("Zeugnis Klasse 4", "Zeugnis", "VXZ", "NI", "GS");
    hessen = addForm("Zeugnis Hessen", "Zeugnis", "VXZ", "HE", "");
    grundschule = addForm("Zeugnis Grundschule", "Zeugnis-Grundschule", "VXZ");
    liste = addForm("Klassenliste", "Listen", "FR3");
    brief = addForm("Einladung", "Elternbriefe", "STV");
  }

  int print(const Handler& h, const QString& kategorie = {}, int id = 0, bool nur = false, const QString& art = {}) {
    // The handler is queued with the prompter before Execute, because Execute does not return
    // until the dialog it opens has ended.
    prompter.modal(h);
    TfrmPrint frm;
    frm.FormularArt = art;
    return frm.Execute(kategorie, id, nur);
  }

  int browse(const Handler& h, const QString& kategorie = {}, int id = -1) {
    prompter.modal(h);
    // After a cancel the browser returns -1, as the browser tests expect.
    return klFormularsammlung->DLGFormularAuswahl(kategorie, id, true);
  }

  int zeugnis = 0, hessen = 0, grundschule = 0, liste = 0, brief = 0;
};

TEST_F(Formularfenster, PrintDialogOffersTheBuiltInListsAndTheCategories) {
  const int result = print([](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Drucken - Formular auswählen");
    EXPECT_EQ(topTexts(d), QStringList({"Notensammlung", "Elternbriefe", "Listen", "Zeugnis", "Zeugnis-Grundschule"}));
    QTreeWidgetItem* listen = node(d, "Notensammlung");
    EXPECT_TRUE(listen->isExpanded());
    QList<int> codes;
    for (int i = 0; i < listen->childCount(); ++i) codes << TFormularBaum::Wert(listen->child(i));
    // These are the built-in list codes, all negative, in the order the dialog lists them.
    EXPECT_EQ(codes, QList<int>({-100, -110, -111, -200, -300}));
    EXPECT_FALSE(weiter(d));  // the category node "Notensammlung" is selected
    tree(d)->setCurrentItem(node(d, "Listen")->child(0));  // "kein Formular installiert" before expanding
    EXPECT_EQ(tree(d)->currentItem()->text(0), "kein Formular installiert");
    EXPECT_FALSE(weiter(d));
    tree(d)->setCurrentItem(node(d, "Notenblatt für alle ausgewählten Schüler"));
    EXPECT_TRUE(weiter(d));
    EXPECT_TRUE(child<QWidget>(d, "pnBriefkopf")->isHidden());
    return confirm(d);
  }, "Notensammlung");
  // -110 is the code that the selected node "Notenblatt für alle ausgewählten Schüler" yields, and
  // it is the second entry of the code list above.
  EXPECT_EQ(result, -110);
  EXPECT_EQ(AuswahlFormularID, -110);
  EXPECT_EQ(AuswahlFormularKategorie, "Notensammlung");
}

// Categories show their arrows; a double click opens a closed one and closes an open one, a click opens.
TEST_F(Formularfenster, PrintDialogCategoriesShowArrowsAndOpenByClickOrDoubleClick) {
  // Each category gets a fresh dialog, so each one starts collapsed.
  for (const QString& kategorie : {QStringLiteral("Listen"), QStringLiteral("Zeugnis")}) {
    print([&](QDialog& d) {
      // The dialog is shown so that visualItemRect gives a real rectangle for the mouse events.
      d.show();
      TFormularBaum* t = tree(d);
      EXPECT_TRUE(t->rootIsDecorated());
      QTreeWidgetItem* n = node(d, kategorie);
      EXPECT_FALSE(n->isExpanded());
      mouse(t, n, true);
      EXPECT_TRUE(n->isExpanded()) << kategorie.toStdString();
      EXPECT_NE(n->child(0)->text(0), TFormularBaum::KeinFormular);  // its forms are loaded
      mouse(t, n, true);
      EXPECT_FALSE(n->isExpanded()) << kategorie.toStdString();
      // A single click on a closed category opens it, while a double click toggles it.
      mouse(t, n, false);
      EXPECT_TRUE(n->isExpanded()) << kategorie.toStdString();
      return int(QDialog::Rejected);
    });
  }
}

TEST_F(Formularfenster, PrintDialogFiltersByLandAndKeepsTheFilterWhenCancelled) {
  const int result = print([](QDialog& d) {
    auto* land = child<QComboBox>(d, "cbLand");
    // "<Alle>" is the starting filter, so both Zeugnis forms are listed.
    EXPECT_EQ(land->currentText(), "<Alle>");
    EXPECT_EQ(children(d, "Zeugnis"), QStringList({"Zeugnis Hessen", "Zeugnis Klasse 4"}));
    land->setCurrentText("NI");
    // Forms without a Land pass every filter; the Hessian one is gone.
    EXPECT_EQ(children(d, "Zeugnis"), QStringList({"Zeugnis Klasse 4"}));
    EXPECT_EQ(children(d, "Listen"), QStringList({"Klassenliste"}));
    land->setCurrentText("HE");
    EXPECT_EQ(children(d, "Zeugnis"), QStringList({"Zeugnis Hessen"}));
    // Cancelling still stores the chosen Land in FormulareLand, while AuswahlFormularID keeps 0.
    child<QPushButton>(d, "btCancel")->click();
    return d.result();
  });
  EXPECT_EQ(result, TfrmPrint::Abgebrochen);
  EXPECT_EQ(FormulareLand, "HE");
  EXPECT_EQ(AuswahlFormularID, 0);
  // The next window starts with that filter.
  print([](QDialog& d) {
    EXPECT_EQ(child<QComboBox>(d, "cbLand")->currentText(), "HE");
    return test::cancelDialog(d);
  });
}

TEST_F(Formularfenster, PrintDialogForOneCategoryOrWordProcessorTemplates) {
  // With a category, a preselected ID and true as the third argument, only that category is shown,
  // with the Hessian form selected.
  const int result = print(
      [&](QDialog& d) {
        EXPECT_EQ(topTexts(d), QStringList{"Zeugnis"});
        EXPECT_TRUE(node(d, "Zeugnis")->isExpanded());
        EXPECT_EQ(TFormularBaum::Wert(tree(d)->currentItem()), hessen);  // preselected
        tree(d)->setCurrentItem(node(d, "Zeugnis Klasse 4"));
        auto* kopf = child<QCheckBox>(d, "cbFormularkopf");
        EXPECT_FALSE(child<QWidget>(d, "pnBriefkopf")->isHidden());
        EXPECT_EQ(kopf->text(), " Eigenen Zeugniskopf einfügen");
        // The double-click signal is emitted directly on the current form; it ends the dialog with
        // that form, so the result is zeugnis instead of the preselected hessen.
        tree(d)->itemDoubleClicked(tree(d)->currentItem(), 0);
        return d.result();
      },
      "Zeugnis", hessen, true);
  EXPECT_EQ(result, zeugnis);
  EXPECT_EQ(AuswahlFormularKategorie, "Zeugnis");

  // With FormularArt "WPT", the Listen category, whose only form is of type FR3, is left out,
  // while the categories of STV and VXZ forms remain.
  print(
      [](QDialog& d) {
        EXPECT_EQ(topTexts(d), QStringList({"Elternbriefe", "Zeugnis", "Zeugnis-Grundschule"}));
        tree(d)->setCurrentItem(node(d, "Einladung"));
        EXPECT_EQ(child<QCheckBox>(d, "cbFormularkopf")->text(), " Eigenen Briefkopf einfügen");
        EXPECT_EQ(children(d, "Zeugnis-Grundschule"), QStringList{"Zeugnis Grundschule"});
        tree(d)->setCurrentItem(node(d, "Zeugnis Grundschule"));
        EXPECT_FALSE(child<QWidget>(d, "pnBriefkopf")->isHidden());
        EXPECT_EQ(child<QCheckBox>(d, "cbFormularkopf")->text(), " Eigenen Zeugniskopf einfügen");
        return test::cancelDialog(d);
      },
      "Elternbriefe", 0, false, "WPT");

  print(
      [](QDialog& d) {
        EXPECT_EQ(topTexts(d), QStringList({"Listen"}));
        tree(d)->setCurrentItem(node(d, "Klassenliste"));
        EXPECT_TRUE(child<QWidget>(d, "pnBriefkopf")->isHidden());
        return test::cancelDialog(d);
      },
      "Listen", 0, false, "FR3");

  // The word processor's template chooser: only the forms it can load, never a designer document.
  addForm("Brief als Dokument", "Elternbriefe", "KLWDOC");
  // With "WPDBTEXT", the KLWDOC form is left out of Elternbriefe, while the TXT and STV forms
  // stay.
  addForm("Notiz", "Elternbriefe", "TXT");
  print(
      [](QDialog& d) {
        EXPECT_EQ(children(d, "Elternbriefe"), QStringList({"Einladung", "Notiz"}));
        return test::cancelDialog(d);
      },
      "Elternbriefe", 0, false, "WPDBTEXT");
}

TEST_F(Formularfenster, BrowserNewFormTakesTheSelectedCategory) {
  const int result = browse([&](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), "Formularsammlung bearbeiten");
    EXPECT_EQ(topTexts(d), QStringList({"Elternbriefe", "Listen", "Zeugnis", "Zeugnis-Grundschule"}));
    EXPECT_FALSE(child<QAction>(d, "miGruppeLoeschen")->isEnabled());  // nothing selected
    EXPECT_TRUE(child<QAction>(d, "miDownload")->isEnabled());
    // Expanding Zeugnis loads its forms, so that the next node lookup finds "Zeugnis Hessen".
    children(d, "Zeugnis");
    tree(d)->setCurrentItem(node(d, "Zeugnis Hessen"));
    EXPECT_TRUE(weiter(d));
    EXPECT_TRUE(child<QAction>(d, "miLoeschen")->isEnabled());
    child<QAction>(d, "miNeuVXZ")->trigger();
    return d.result();
  });
  // miNeuVXZ ends the browser with 0 and leaves a new form in AFormular that takes the selected
  // form's category and the type of the menu entry.
  EXPECT_EQ(result, 0);
  EXPECT_EQ(klFormularsammlung->AFormular.Kategorie, "Zeugnis");
  EXPECT_EQ(klFormularsammlung->AFormular.Typ, "VXZ");
}

TEST_F(Formularfenster, BrowserDownloadRunsTheDownloadWindowAndRebuildsTheTree) {
  // The download window lies above the texts; here a stand-in brings what a download brings: a form
  // in a category the tree does not show yet.
  QWidget* ueber = nullptr;
  // The hook captures locals by reference. It is reset after browse, so that no later call runs it
  // with dangling references.
  DownloadFenster = [&](QWidget* AParent) {
    ueber = AParent;
    addForm("Zeugnis Klasse 2", "Zeugnis S-12", "VXZ");
  };
  QWidget* browser = nullptr;
  const int result = browse([&](QDialog& d) {
    browser = &d;
    child<QAction>(d, "miDownload")->trigger();
    EXPECT_EQ(topTexts(d), QStringList({"Elternbriefe", "Listen", "Zeugnis", "Zeugnis S-12", "Zeugnis-Grundschule"}));
    EXPECT_EQ(children(d, "Zeugnis S-12"), QStringList({"Zeugnis Klasse 2"}));
    return test::cancelDialog(d);
  });
  DownloadFenster = nullptr;
  EXPECT_EQ(ueber, browser);
  EXPECT_EQ(result, -1);
}

TEST_F(Formularfenster, BrowserDeletesOnlyAfterAskingAndLogsIt) {
  const int result = browse(
      [&](QDialog& d) {
        tree(d)->setCurrentItem(node(d, "Klassenliste"));
        // Each answer is queued before its trigger: mrCustom2 cancels the question and keeps the
        // form, and mrCustom1 deletes it.
        prompter.button(ui::mrCustom2);  // "Abbrechen"
        child<QAction>(d, "miLoeschen")->trigger();
        EXPECT_EQ(prompter.last().instruction, "Formular löschen ?");
        EXPECT_NE(node(d, "Klassenliste"), nullptr);
        prompter.button(ui::mrCustom1);
        child<QAction>(d, "miLoeschen")->trigger();
        EXPECT_EQ(node(d, "Klassenliste"), nullptr);

        // The group delete removes both forms of Zeugnis, the Klasse 4 form and the Hessian one,
        // which is the "2 Formulare" of the log line checked below.
        tree(d)->setCurrentItem(node(d, "Zeugnis"));
        prompter.button(ui::mrCustom2);
        child<QAction>(d, "miGruppeLoeschen")->trigger();
        EXPECT_EQ(prompter.last().content, "Alle Formulare der Gruppe \"Zeugnis\" werden gelöscht.");
        prompter.button(ui::mrCustom1);
        child<QAction>(d, "miGruppeLoeschen")->trigger();
        EXPECT_EQ(node(d, "Zeugnis"), nullptr);
        child<QPushButton>(d, "btCancel")->click();
        return d.result();
      },
      "Listen");
  EXPECT_EQ(result, -1);
  // Only the forms of Elternbriefe and Zeugnis-Grundschule remain. The last two fields, which are
  // empty here, hold the Land and the school form.
  EXPECT_EQ(forms(), QStringList({"Einladung|Elternbriefe|STV||", "Zeugnis Grundschule|Zeugnis-Grundschule|VXZ||"}));
  // Log lines are named by the minute, so the last one of a minute stays.
  EXPECT_EQ(count("SELECT COUNT(*) FROM Einstellungen WHERE Kategorie='PROTOKOLL'"
                  " AND VS='Formulargruppe gelöscht: Zeugnis (2 Formulare)'"),
            1);
}

TEST_F(Formularfenster, BrowserImportTakesTheSelectedCategoryAndPropertiesRename) {
  // The parts NI and GS of the file name come back as the Land and school form of the imported
  // form, and the properties dialog shows NI as preselected.
  const QString file = writeFile(dir.file("Zeugnis_NI_GS.stv"), "{\\rtf1\\ansi Brief}");
  const int result = browse(
      [&](QDialog& d) {
        EXPECT_EQ(tree(d)->currentItem()->text(0), "Elternbriefe");
        prompter.file(file);
        prompter.modal(test::properties([](QDialog& p) {
          EXPECT_EQ(child<QComboBox>(p, "cbKategorie")->currentText(), "Elternbriefe");
          EXPECT_EQ(child<QComboBox>(p, "cbGruppeA")->currentText(), "NI");
        }));
        prompter.button(ui::mrOk);
        child<QAction>(d, "miImport")->trigger();
        EXPECT_EQ(children(d, "Elternbriefe"), QStringList({"Einladung", "Zeugnis_NI_GS"}));

        tree(d)->setCurrentItem(node(d, "Einladung"));
        prompter.modal(test::properties([](QDialog& p) {
          auto* name = child<QLineEdit>(p, "eFormularName");
          name->clear();
          EXPECT_FALSE(child<QPushButton>(p, "btSpeichern")->isEnabled());
          name->setText("Einladung Elternabend");
          // Typing "abc" into the collection box still leaves SammlungID 1 in the row, as checked
          // after the dialog.
          child<QComboBox>(p, "cbSammlungID")->setCurrentText("abc");
          // The ID 5 is brief's ID, since brief is the fifth form that SetUp added.
          EXPECT_EQ(child<QLabel>(p, "lbFormularID")->text().toInt(), 5);
        }));
        child<QAction>(d, "miEigenschaften")->trigger();
        EXPECT_EQ(tree(d)->currentItem()->text(0), "Einladung Elternabend");
        return confirm(d);
      },
      "Elternbriefe");
  // confirm ends the browser with the ID of the selected form, which here is the renamed
  // Einladung.
  EXPECT_EQ(result, brief);
  EXPECT_EQ(forms().filter("Eltern").join(','),
            "Einladung Elternabend|Elternbriefe|STV||,Zeugnis_NI_GS|Elternbriefe|STV|NI|GS");
  EXPECT_EQ(scalar("SELECT SammlungID FROM Formulare WHERE ID=" + QString::number(brief)).toInt(), 1);
  EXPECT_EQ(scalar("SELECT DatumE FROM Formulare WHERE ID=" + QString::number(brief)).toString(), "2020-01-02");
}

TEST_F(Formularfenster, BrowserExportsOneFormAndDeletesTheWholeCollection) {
  const QString file = dir.file("export/Klassenliste.fr3");
  QDir().mkpath(dir.file("export"));
  browse(
      [&](QDialog& d) {
        tree(d)->setCurrentItem(node(d, "Klassenliste"));
        prompter.file(file);
        child<QAction>(d, "miExport")->trigger();
        EXPECT_EQ(prompter.last().kind, "save");
        EXPECT_EQ(prompter.last().title, "Formulardatei speichern unter");
        // The save dialog's content ends with the suggested file name, the form's name with its
        // type as the extension.
        EXPECT_TRUE(prompter.last().content.endsWith("|Klassenliste.fr3"));

        prompter.button(ui::mrCustom2);
        child<QAction>(d, "miAllesLoeschen")->trigger();
        // When the removal is cancelled, all four categories remain.
        EXPECT_EQ(topTexts(d).size(), 4);
        prompter.button(ui::mrCustom1);
        child<QAction>(d, "miAllesLoeschen")->trigger();
        EXPECT_TRUE(topTexts(d).isEmpty());
        EXPECT_FALSE(weiter(d));
        return test::cancelDialog(d);
      },
      "Listen");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "<report/>");
  EXPECT_EQ(count("SELECT COUNT(*) FROM Formulare"), 0);
}

// ---- the report-card form assignment

class Zuweisung : public Formularfenster {
 protected:
  void SetUp() override {
    Formularfenster::SetUp();
    if (HasFatalFailure()) return;
    // All four pupils start with the form "alt", and Dora is in class "<AB>".
    exec("INSERT INTO Schueler (Name, Vorname, Klasse, Zeugnisformular) VALUES"
         " ('Albers', 'Anna', '5a', 'alt'), ('Berger', 'Ben', '5b', 'alt'), ('Claus', 'Carl', '6a', 'alt'),"
         " ('Dorn', 'Dora', '<AB>', 'alt')");
    // AbgaengerAUS is a global, so it is reset in both SetUp and TearDown, and a failing case
    // cannot carry it into another test.
    AbgaengerAUS = false;
  }
  void TearDown() override {
    AbgaengerAUS = false;
    Formularfenster::TearDown();
  }

  // The main grid as the search box leaves it.
  static void grid(const QString& suchtext) {
    // The dataset is reopened with the search filter that SuchtextToSQL makes, so the window sees
    // exactly the pupils of that search.
    db::Dataset& tb = dmData->tbSchueler;
    tb.close();
    tb.setConnection(&dmData->DBConnection);
    tb.setTable("Schueler");
    tb.setFilterSql(SuchtextToSQL(suchtext, QString()));
    ASSERT_TRUE(tb.open());
  }

  static QString assigned() {
    // A NULL Zeugnisformular makes its pair NULL, which group_concat skips, so "Anna=" in the
    // expectations shows that an empty text was stored.
    return scalar("SELECT group_concat(Vorname || '=' || Zeugnisformular, ',') FROM"
                  " (SELECT Vorname, Zeugnisformular FROM Schueler ORDER BY Vorname)")
        .toString();
  }

  static Handler run(const QString& formular, const QString& label = {}) {
    return [=](QDialog& d) {
      // An empty label skips the check of the description.
      if (!label.isEmpty()) {
        EXPECT_EQ(child<QLabel>(d, "lbBeschreibung")->text(), label);
      }
      child<QLineEdit>(d, "eFormular")->setText(formular);
      child<QPushButton>(d, "btAusfuehren")->click();
      return d.result();
    };
  }
};

TEST_F(Zuweisung, ChangesExactlyThePupilsOfTheGrid) {
  // With AbgaengerAUS set, Dora in class "<AB>" is dropped from the grid, which gives 3 of 4
  // pupils. "Dorn" then matches only her, so 0 pupils are shown and nothing changes.
  struct Case {
    QString suchtext;
    bool abgaengerAus;
    QString label;
    QString expected;
  } cases[] = {
      {"", false, "Für alle 4 Schüler das folgende Zeugnisformular festlegen:", "Anna=Z,Ben=Z,Carl=Z,Dora=Z"},
      {"", true, "Für alle 3 Schüler das folgende Zeugnisformular festlegen:", "Anna=Z,Ben=Z,Carl=Z,Dora=alt"},
      {"Klasse:5", false, "Für alle 2 Schüler das folgende Zeugnisformular festlegen:", "Anna=Z,Ben=Z,Carl=alt,Dora=alt"},
      {"Dorn", true, "Für alle 0 Schüler das folgende Zeugnisformular festlegen:", "Anna=alt,Ben=alt,Carl=alt,Dora=alt"},
  };
  for (const Case& c : cases) {
    // Every case first resets all pupils to "alt", so each case sees only its own changes.
    exec("UPDATE Schueler SET Zeugnisformular='alt'");
    AbgaengerAUS = c.abgaengerAus;
    grid(c.suchtext);
    prompter.modal(run("Z", c.label));
    TfrmZeugnisformularFestlegen frm;
    EXPECT_TRUE(frm.Execute()) << c.suchtext.toStdString();
    EXPECT_EQ(assigned(), c.expected) << c.suchtext.toStdString();
  }
  const QString log = scalar("SELECT VS FROM Einstellungen WHERE Kategorie='PROTOKOLL'").toString();
  EXPECT_TRUE(log.startsWith("Zeugnisformular \"Z\" für")) << log.toStdString();
}

TEST_F(Zuweisung, FormChoiceEmptyFieldPasswordAndReadOnly) {
  // The filter "Klasse:5" leaves Anna and Ben in the grid.
  grid("Klasse:5");
  // The choice through the print dialog; a cancelled choice keeps the field.
  prompter.modal([&](QDialog& d) {
    // The form-choice handler is queued inside the outer one, because the choice dialog opens only
    // when btFormularauswahl is clicked.
    prompter.modal([&](QDialog& p) {
      EXPECT_EQ(p.windowTitle(), "Zeugnisformular auswählen");
      EXPECT_EQ(topTexts(p), QStringList{"Zeugnis"});
      tree(p)->setCurrentItem(node(p, "Zeugnis Klasse 4"));
      return confirm(p);
    });
    child<QPushButton>(d, "btFormularauswahl")->click();
    EXPECT_EQ(child<QLineEdit>(d, "eFormular")->text(), "Zeugnis Klasse 4");
    // The second choice is cancelled, and the field keeps the first one.
    prompter.modal(test::cancelDialog);
    child<QPushButton>(d, "btFormularauswahl")->click();
    EXPECT_EQ(child<QLineEdit>(d, "eFormular")->text(), "Zeugnis Klasse 4");
    child<QPushButton>(d, "btAusfuehren")->click();
    return d.result();
  });
  {
    TfrmZeugnisformularFestlegen frm;
    EXPECT_TRUE(frm.Execute());
  }
  EXPECT_EQ(assigned(), "Anna=Zeugnis Klasse 4,Ben=Zeugnis Klasse 4,Carl=alt,Dora=alt");
  EXPECT_EQ(AuswahlFormularID, zeugnis);

  // An empty field clears the form; the administrator password is asked for first.
  klProg->PWAdmin = sys::hashPassword("adm");
  // With PWAdmin set to the hash of "adm", the wrong password ends Execute with false, and the
  // queued OK answers the prompt that follows.
  prompter.modal(test::typePassword("falsch")).button(ui::mrOk);
  {
    TfrmZeugnisformularFestlegen frm;
    EXPECT_FALSE(frm.Execute());
  }
  // The right password comes first, and then run("") empties the form of the pupils in the grid.
  prompter.modal(test::typePassword("adm")).modal(run(""));
  {
    TfrmZeugnisformularFestlegen frm;
    EXPECT_TRUE(frm.Execute());
  }
  EXPECT_EQ(assigned(), "Anna=,Ben=,Carl=alt,Dora=alt");

  // Read-only: the message and nothing changed.
  klProg->ReadOnly = true;
  // In read-only mode, Execute runs and the close button ends the dialog; the queued OK answers
  // the read-only message, and no pupil row changes.
  prompter.modal([](QDialog& d) {
    child<QLineEdit>(d, "eFormular")->setText("X");
    child<QPushButton>(d, "btAusfuehren")->click();
    child<QPushButton>(d, "btSchliessen")->click();
    return d.result();
  });
  prompter.button(ui::mrOk);
  {
    TfrmZeugnisformularFestlegen frm;
    EXPECT_FALSE(frm.Execute());
  }
  EXPECT_EQ(prompter.last().content,
            "Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
  EXPECT_EQ(assigned(), "Anna=,Ben=,Carl=alt,Dora=alt");
}

}  // namespace
