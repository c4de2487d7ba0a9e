// The main window over real encrypted data files, driven through its menus, boxes and panels the way
// a user drives them; every dialog is answered by the scripted prompter.
#include "app/fMain.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSet>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QTreeWidget>
#include <memory>

#include "core/Data.h"
#include "platform/db/Connection.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "platform/db/Query.h"
#include "platform/sys/PasswordHash.h"
#include "platform/ui/ApplicationMenu.h"
#include "platform/ui/GridSymbols.h"
#include "platform/ui/KeyRules.h"
#include "platform/ui/Ribbon.h"
#include "platform/ui/StatusBar.h"
#include "tests/core/DataFixture.h"
#include "tests/support/Mnemonics.h"
#include "texts/fKLFormularAuswahlDB.h"

// Readable failures.
static void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using test::child;

struct Pupil {
  QString name;
  QString vorname;
  QString klasse;  // "-" for none (NULL)
  QString geschlecht = QStringLiteral("M");
};

class MainWindow : public test::DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    resetSwitches();
    frm = std::make_unique<TfrmMain>();
  }
  void TearDown() override {
    frm.reset();
    resetSwitches();
    DataFixture::TearDown();
  }
  static void resetSwitches() { AbgaengerAUS = ZusatzAUS = SchuldatenAUS = false; }

  QAction* action(const QString& name) {
    auto* a = frm->findChild<QAction*>(name);
    EXPECT_NE(a, nullptr) << name.toStdString();
    return a;
  }
  ui::Ribbon* ribbon() { return frm->findChild<ui::Ribbon*>(); }
  ui::RibbonPage* page(const QString& name) { return ribbon()->page(name); }
  ui::ApplicationMenu* dateiMenu() { return child<ui::ApplicationMenu>(*frm, "mnuMain"); }
  ui::StatusBar* status() { return child<ui::StatusBar>(*frm, "StatusBar"); }
  QString panel(int i) { return status()->panelText(i); }
  QLineEdit* filterBox() { return child<QLineEdit>(*frm, "eFilter"); }
  QTableView* grid() { return child<QTableView>(*frm, "dbgDaten"); }
  QWidget* currentPage() { return child<QStackedWidget>(*frm, "pgc")->currentWidget(); }
  int rows() { return grid()->model()->rowCount(); }

  // The Datei menu's entry of that action, clicked.
  void chooseFromDateiMenu(const QString& actionName) {
    QAbstractButton* entry = dateiMenu()->buttonFor(action(actionName));
    ASSERT_NE(entry, nullptr);
    ASSERT_FALSE(entry->isHidden());
    entry->click();
  }

  // A new file through the Datei menu: the save dialog and the wizard answered.
  void createFile(const QString& file = {}) {
    fileName = file.isEmpty() ? dir.file("Daten/Schule 2024.klwkd") : file;
    QDir().mkpath(QFileInfo(fileName).absolutePath());
    prompter.file(fileName).modal(test::wizard(kPassword));
    chooseFromDateiMenu("acDBNew");
    ASSERT_TRUE(klProg->DBOpen);
  }

  // A file of two pupils, closed and then offered by a new window at its start, shown and active.
  void offerAtStart(const QString& file) {
    createFile(file);
    addClass(2, "5a");
    chooseFromDateiMenu("acDBClose");
    frm.reset();
    frm = std::make_unique<TfrmMain>(QStringList{fileName});
    frm->show();
    QApplication::setActiveWindow(frm.get());
  }

  qint64 insert(const Pupil& p) {
    db::Query q(&dmData->DBConnection,
                "INSERT INTO Schueler (Name, Vorname, Klasse, Geschlecht, M, MLock, NV, MIK) "
                "VALUES (:Name, :Vorname, :Klasse, :G, 0, 0, 0, 0)");
    q.setParam("Name", p.name);
    q.setParam("Vorname", p.vorname);
    q.setParam("Klasse", p.klasse == "-" ? QVariant() : QVariant(p.klasse));
    q.setParam("G", p.geschlecht);
    EXPECT_TRUE(q.execute());
    return q.lastInsertId();
  }
  // Pupils added behind the window's back, then F5.
  void addPupils(const QList<Pupil>& pupils) {
    for (const Pupil& p : pupils) insert(p);
    action("pmnuDBRefresh")->trigger();
  }
  void addClass(int count, const QString& klasse) {
    QList<Pupil> pupils;
    for (int i = 0; i < count; ++i)
      pupils << Pupil{QStringLiteral("Schüler%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Vorname"), klasse,
                      i % 2 ? "W" : "M"};
    addPupils(pupils);
  }
  // Adler, Becker and Cramer in 5a, Dietz and Ernst left school, Fuchs has no class.
  void addMixedPupils() {
    addPupils({{"Adler", "Anna", "5a", "W"},
               {"Becker", "Ben", "5a"},
               {"Cramer", "Clara", "5a", "W"},
               {"Dietz", "David", "<AB>"},
               {"Ernst", "Emma", "<AB>", "W"},
               {"Fuchs", "Finn", "-"}});
  }

  void type(const QString& text) {
    for (const QChar c : text) {
      QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(filterBox(), &key);
    }
  }

  // A left click on the last-file panel or one of its parts.
  void clickLastFile(const char* part) {
    QWidget* w = child<QWidget>(*frm, part);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(t, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(w, &e);
    }
  }

  // The names in the grid, in its order.
  QStringList shownNames() {
    QStringList names;
    for (int r = 0; r < rows(); ++r) names << grid()->model()->index(r, 1).data().toString();
    return names;
  }
  void selectPupil(const QString& nameVorname) {
    const int r = int(shownNames().indexOf(nameVorname));
    ASSERT_GE(r, 0) << nameVorname.toStdString();
    grid()->setCurrentIndex(grid()->model()->index(r, 1));
  }
  QStringList namesWhere(const QString& condition) {
    db::Query q(&dmData->DBConnection, "SELECT Name FROM Schueler WHERE " + condition + " ORDER BY Name");
    QStringList names;
    if (q.open())
      for (; !q.eof(); q.next()) names << q.asString("Name");
    return names;
  }

  const QString kPassword = QStringLiteral("Kennwort-1");
  QString fileName;
  std::unique_ptr<TfrmMain> frm;
};

QString today() { return QLatin1Char(' ') + QDate::currentDate().toString("d.M.yyyy"); }

}  // namespace

TEST_F(MainWindow, WithoutAFileOnlyTheHelpPageAndTheStartPageShow) {
  EXPECT_EQ(frmMain, frm.get());
  EXPECT_EQ(frm->windowTitle(), "KLW-Programm");
  EXPECT_FALSE(ribbon()->isPageVisible(page("AdvPageStart")));
  EXPECT_FALSE(ribbon()->isPageVisible(page("AdvPageZusatz")));
  EXPECT_TRUE(ribbon()->isPageVisible(page("AdvPageHilfe")));
  EXPECT_EQ(ribbon()->currentPage(), page("AdvPageHilfe"));
  EXPECT_FALSE(child<QWidget>(*frm, "AdvTBInstallation")->isHidden());
  EXPECT_EQ(currentPage()->objectName(), "tbsStart");
  EXPECT_TRUE(child<QWidget>(*frm, "pnTitle")->isHidden());
  EXPECT_TRUE(child<QWidget>(*frm, "pnLastFile")->isHidden());  // no last file yet
  EXPECT_TRUE(dateiMenu()->sideItems().isEmpty());
  for (const char* name : {"acDBClose", "acDatenaustausch", "acPrint", "acDBBackup"})
    EXPECT_FALSE(action(name)->isVisible()) << name;
  EXPECT_TRUE(action("acDBNew")->isVisible());
  EXPECT_TRUE(action("acDBOpen")->isVisible());
  EXPECT_EQ(panel(0), today());
  for (int i = 1; i <= 4; ++i) {
    EXPECT_EQ(panel(i), "") << i;
    EXPECT_FALSE(status()->hasPanelSymbol(i)) << i;
  }
  EXPECT_EQ(child<QLabel>(*frm, "lbProgName")->text(), "KLW-Programm   - Zeugnisnoten -");
  // The grid's scroll bars show a dark handle where the view stands.
  EXPECT_TRUE(grid()->styleSheet().endsWith(ui::gridScrollBarStyle()));
}

TEST_F(MainWindow, ANewFileFromTheDateiMenuShowsThePupilPage) {
  createFile();
  EXPECT_EQ(prompter.shown()[0].kind, "save");
  EXPECT_EQ(prompter.shown()[0].content.section('|', 0, 0), klProg->DataDir());  // the data folder
  EXPECT_EQ(frm->windowTitle(), "KLW-Programm - [Schule 2024.klwkd]");
  EXPECT_TRUE(ribbon()->isPageVisible(page("AdvPageStart")));
  EXPECT_TRUE(ribbon()->isPageVisible(page("AdvPageZusatz")));
  EXPECT_EQ(ribbon()->currentPage(), page("AdvPageStart"));
  EXPECT_EQ(currentPage()->objectName(), "tbsDaten");
  EXPECT_FALSE(child<QWidget>(*frm, "pnTitle")->isHidden());
  EXPECT_FALSE(child<QWidget>(*frm, "eFilter")->isHidden());
  EXPECT_TRUE(child<QWidget>(*frm, "eFilter")->toolTip().startsWith("Auswahlfeld  ("));
  for (const char* name : {"acDBClose", "acDatenaustausch", "acPrint"}) EXPECT_TRUE(action(name)->isVisible()) << name;
  EXPECT_FALSE(action("acDBBackup")->isVisible());
  EXPECT_TRUE(action("acMarkDS")->isEnabled());

  // No pupils yet: no grid, the count 0.
  EXPECT_TRUE(grid()->isHidden());
  EXPECT_EQ(panel(0), today());
  EXPECT_EQ(panel(1), " 0 Schüler");
  EXPECT_EQ(panel(2), "");
  EXPECT_FALSE(status()->hasPanelSymbol(2));
  EXPECT_EQ(panel(3), "sortiert nach: ID");  // the table's own order
  EXPECT_TRUE(status()->hasPanelSymbol(3));
  EXPECT_EQ(panel(4), "");
  EXPECT_TRUE(status()->hasPanelSymbol(4));

  addClass(30, "5a");
  EXPECT_FALSE(grid()->isHidden());
  EXPECT_EQ(rows(), 30);
  EXPECT_EQ(panel(1), " 30 Schüler");
  EXPECT_EQ(grid()->model()->index(0, 1).data().toString(), "Schüler00, Vorname");

  // All pupils deleted elsewhere (another window): the count follows the table when it is read again.
  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Schueler"));
  dmData->tbSchueler.refresh();
  EXPECT_EQ(panel(1), " 0 Schüler");
  EXPECT_TRUE(grid()->isHidden());
}

// The desktop gives tool buttons and tab bars a smaller font of their own, as some desktops do.
TEST_F(MainWindow, AtOneWidthTheRibbonKeepsOneLayoutWhateverTheFileAndWindowDo) {
  frm.reset();
  QApplication::setFont(QFont("DejaVu Serif", 7), "QToolButton");
  QApplication::setFont(QFont("DejaVu Serif", 7), "QTabBar");
  struct ClassFonts {
    ~ClassFonts() { QApplication::setFont(QApplication::font()); }  // clears the class fonts
  } restore;
  frm = std::make_unique<TfrmMain>();
  frm->resize(1100, 720);
  frm->show();
  QApplication::processEvents();
  // Each shown page's buttons and groups with their places, and the ribbon's height.
  const auto layoutOf = [&](const QString& name) {
    ribbon()->setCurrentPage(page(name));
    QApplication::processEvents();
    QStringList parts{QString("ribbon %1").arg(ribbon()->height())};
    for (const QWidget* w : page(name)->findChildren<QWidget*>()) {
      const auto* button = qobject_cast<const ui::RibbonButton*>(w);
      const auto* group = qobject_cast<const ui::RibbonGroup*>(w);
      if (!w->isVisible() || (!button && !group)) continue;
      const QRect r(w->mapTo(ribbon(), QPoint()), w->size());
      parts << QString("%1 %2,%3 %4x%5")
                   .arg(button ? button->text() : group->caption())
                   .arg(r.x())
                   .arg(r.y())
                   .arg(r.width())
                   .arg(r.height());
    }
    return parts;
  };
  const QStringList helpAlone = layoutOf("AdvPageHilfe");

  createFile();
  const QStringList start = layoutOf("AdvPageStart");
  const QStringList extra = layoutOf("AdvPageZusatz");
  EXPECT_EQ(layoutOf("AdvPageHilfe"), helpAlone);
  ribbon()->setCurrentPage(page("AdvPageStart"));
  type("Ein Suchtext von mehr als zwanzig Zeichen");  // the search box takes a smaller font
  EXPECT_EQ(layoutOf("AdvPageStart"), start);
  filterBox()->clear();

  frm->resize(1600, 980);  // maximised and restored
  QApplication::processEvents();
  frm->resize(1100, 720);
  QApplication::processEvents();
  EXPECT_EQ(layoutOf("AdvPageZusatz"), extra);

  chooseFromDateiMenu("acDBClose");
  EXPECT_EQ(layoutOf("AdvPageHilfe"), helpAlone);
  prompter.file(fileName).modal(test::filePassword(kPassword));
  chooseFromDateiMenu("acDBOpen");
  ASSERT_TRUE(klProg->DBOpen);
  for (const auto& [name, parts] : {std::pair{"AdvPageStart", start}, {"AdvPageZusatz", extra}, {"AdvPageHilfe", helpAlone}})
    EXPECT_EQ(layoutOf(name), parts) << name;
}

TEST_F(MainWindow, TypingInTheSearchBoxFiltersTheGrid) {
  createFile();
  addMixedPupils();
  type("Be");
  EXPECT_EQ(filterBox()->text(), "Be");
  EXPECT_EQ(dmData->ADBFilterStr, "Be");
  EXPECT_EQ(shownNames(), QStringList{"Becker, Ben"});
  EXPECT_EQ(panel(1), " 1 Schüler");
  EXPECT_EQ(panel(2), "Filter EIN");
  EXPECT_TRUE(status()->hasPanelSymbol(2));
  EXPECT_EQ(filterBox()->palette().color(QPalette::Text), QColor(0xc0, 0x17, 0x1f));

  // Nothing matches: no grid, count 0.
  type("x");
  EXPECT_TRUE(grid()->isHidden());
  EXPECT_EQ(panel(1), " 0 Schüler");

  // 20 characters keep the large font, 21 take the small one.
  filterBox()->setText(QString(20, QChar('a')));
  EXPECT_EQ(filterBox()->font().pointSize(), 18);
  type("a");
  EXPECT_EQ(filterBox()->font().pointSize(), 12);

  // A click on the filter panel does nothing while the grid is hidden; with the grid it clears.
  status()->panelClicked(2);
  EXPECT_EQ(filterBox()->text().size(), 21);
  filterBox()->setText("Klasse: 5a");
  EXPECT_EQ(rows(), 3);
  status()->panelClicked(2);
  EXPECT_EQ(filterBox()->text(), "");
  EXPECT_EQ(dmData->ADBFilterStr, "");
  EXPECT_EQ(rows(), 6);
  EXPECT_EQ(panel(2), "");
  EXPECT_EQ(filterBox()->palette().color(QPalette::Text), QColor(0x8a, 0x92, 0x9c));
}

TEST_F(MainWindow, AClassTypedWithAnEqualsSignListsOnlyThatClass) {
  createFile();
  addMixedPupils();
  const QStringList klasse5a{"Adler, Anna", "Becker, Ben", "Cramer, Clara"};
  for (const auto& [text, names] : {std::pair{"klasse=5a", klasse5a}, {"Klasse = 5a", klasse5a}, {"Klasse: 5a", klasse5a},
                                    {"Klasse:", QStringList{"Fuchs, Finn"}}}) {
    filterBox()->clear();
    type(text);
    EXPECT_EQ(shownNames(), names) << text;
    EXPECT_EQ(panel(2), "Filter EIN");
  }
  // Finn has no class: the word alone or with a value but no separator never lists him.
  for (const char* text : {"Klasse", "Klasse 5a"}) {
    filterBox()->clear();
    type(text);
    EXPECT_TRUE(grid()->isHidden()) << text;
    EXPECT_EQ(panel(1), " 0 Schüler") << text;
  }
}

TEST_F(MainWindow, PupilImportCommandsOpenTheirWindowsAndClearTheSearch) {
  createFile();
  addMixedPupils();
  for (const char* name : {"pmnuImportSchuelerdaten", "pmnuImportSchuelerTabelle"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(action(name)->isEnabled());
    type("Be");
    prompter.modal([](QDialog& d) {
      EXPECT_TRUE(d.objectName() == "frmSchuelerImport" || d.objectName() == "frmSchuelerImportTabelle");
      d.accept();
      return d.result();
    });
    action(name)->trigger();
    EXPECT_EQ(filterBox()->text(), "");
    EXPECT_EQ(rows(), 6);
  }
}

TEST_F(MainWindow, HiddenLeaversLeaveThePupilsWithoutClassVisible) {
  createFile();
  addMixedPupils();
  QAction* toggle = action("pmnuAbgaenerAusblenden");
  QMenu* menu = child<QMenu>(*frm, "pmnuMarkData");
  emit menu->aboutToShow();
  EXPECT_EQ(toggle->text(), "Abgänger (Klasse <AB>) ausblenden");
  toggle->trigger();
  EXPECT_TRUE(AbgaengerAUS);
  EXPECT_EQ(shownNames(), QStringList({"Adler, Anna", "Becker, Ben", "Cramer, Clara", "Fuchs, Finn"}));
  emit menu->aboutToShow();
  EXPECT_EQ(toggle->text(), "Abgänger (Klasse <AB>) einblenden");
  // Only the leavers are filtered: the placeholder turns red, the filter panel stays empty.
  EXPECT_EQ(filterBox()->text(), "");
  EXPECT_EQ(filterBox()->palette().color(QPalette::PlaceholderText), QColor(0xc0, 0x17, 0x1f));
  EXPECT_EQ(panel(2), "");
  EXPECT_EQ(panel(3), "sortiert nach: ID  (Abgänger ausgeblendet)");
  // A search text keeps them hidden.
  type("Dietz");
  EXPECT_TRUE(grid()->isHidden());
  toggle->trigger();
  EXPECT_EQ(shownNames(), QStringList{"Dietz, David"});
}

TEST_F(MainWindow, MarksAndLocksFromTheContextMenuReachTheFile) {
  createFile();
  addMixedPupils();
  const QStringList captions{"Schüler markieren/Markierung entfernen [M]",
                             "Alle ausgewählten Schüler markieren [M]",
                             "Alle Markierungen entfernen",
                             "",
                             "Schüler sperren/freigeben",
                             "Alle ausgewählten Schüler sperren",
                             "Alle Sperren freigeben",
                             "",
                             "Abgänger (Klasse <AB>) ausblenden",
                             "",
                             "Schüler sortiert nach",
                             "Anzeige aktualisieren"};
  QStringList shown;
  for (QAction* a : child<QMenu>(*frm, "pmnuMarkData")->actions()) shown << a->text();
  EXPECT_EQ(shown, captions);

  selectPupil("Becker, Ben");
  action("acMarkDS")->trigger();
  EXPECT_EQ(namesWhere("M = 1"), QStringList{"Becker"});
  EXPECT_TRUE(grid()->model()->index(grid()->currentIndex().row(), 0).data(Qt::CheckStateRole) == Qt::Checked);
  selectPupil("Cramer, Clara");
  action("acDSLock")->trigger();
  EXPECT_EQ(namesWhere("MLock = 1"), QStringList{"Cramer"});
  action("acDSLock")->trigger();
  EXPECT_EQ(namesWhere("MLock = 1"), QStringList{});

  // Marking all with a search text marks the shown pupils only; removing asks first.
  filterBox()->setText("Klasse: 5a");
  const int beeps = prompter.beeps();
  prompter.button(ui::mrYes);
  action("acMarkDSAll")->trigger();
  EXPECT_EQ(prompter.last().content,
            "Möchten Sie alle Einträge in der aktuellen Liste markieren?\n\n"
            "(falls der Datenfilter gesetzt ist, werden nur die gefilterten Einträge markiert)");
  EXPECT_EQ(prompter.last().title, "KLW-Programm");
  EXPECT_EQ(namesWhere("M = 1"), QStringList({"Adler", "Becker", "Cramer"}));
  prompter.button(ui::mrNo);
  action("acMarkDSAllClear")->trigger();
  EXPECT_EQ(namesWhere("M = 1").size(), 3);
  prompter.button(ui::mrYes);
  action("acMarkDSAllClear")->trigger();
  EXPECT_EQ(prompter.last().content, "Möchten Sie alle Markierungen entfernen?");
  EXPECT_EQ(namesWhere("M = 1"), QStringList{});
  EXPECT_EQ(prompter.beeps() - beeps, 2);  // each removal beeps before it asks

  // Without a pupil in the grid the toggles do nothing (the table must not take them for a new pupil).
  filterBox()->setText("niemand");
  action("acMarkDS")->trigger();
  action("acDSLock")->trigger();
  EXPECT_EQ(scalar("SELECT count(*) FROM Schueler").toInt(), 6);
  filterBox()->setText("");

  // The mark box of a row toggles the mark as well.
  const QRect box = grid()->visualRect(grid()->model()->index(0, 0));
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, box.center(), grid()->viewport()->mapToGlobal(box.center()), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid()->viewport(), &e);
  }
  EXPECT_EQ(namesWhere("M = 1"), QStringList{"Adler"});
}

TEST_F(MainWindow, LockAllLocksAndUnlocksOnlyTheShownPupils) {
  createFile();
  addMixedPupils();
  action("pmnuAbgaenerAusblenden")->trigger();  // leavers hidden
  prompter.button(ui::mrNo);
  action("acDSLockAll")->trigger();
  EXPECT_EQ(prompter.last().content,
            "Möchten Sie alle ausgewählten Schüler sperren?\n\n(Bei gesperrten Schülern sind keine Datenänderungen möglich)");
  EXPECT_EQ(namesWhere("MLock = 1"), QStringList{});
  prompter.button(ui::mrYes);
  action("acDSLockAll")->trigger();
  EXPECT_EQ(namesWhere("MLock = 1"), QStringList({"Adler", "Becker", "Cramer", "Fuchs"}));

  // Unlocking follows the search text too.
  filterBox()->setText("Adler");
  prompter.button(ui::mrYes);
  action("acDSUnlockAll")->trigger();
  EXPECT_EQ(prompter.last().content,
            "Möchten Sie alle ausgewählten Schüler entsperren?\n\n(Bei gesperrten Schülern sind keine Datenänderungen möglich)");
  EXPECT_EQ(namesWhere("MLock = 1"), QStringList({"Becker", "Cramer", "Fuchs"}));

  // The pupils that printing takes are the same ones.
  filterBox()->setText("");
  db::Query q(&dmData->DBConnection, SchuelerAuswahlSQL());
  ASSERT_TRUE(q.open());
  QStringList printed;
  for (; !q.eof(); q.next()) printed << q.asString("Name");
  EXPECT_EQ(printed, shownNames().replaceInStrings(QRegularExpression(",.*"), ""));
  EXPECT_FALSE(printed.contains("Dietz"));
}

TEST_F(MainWindow, EnterNeverConfirmsAQuestionThatChangesData) {
  createFile();
  addMixedPupils();
  prompter.button(ui::mrYes);
  action("acMarkDSAll")->trigger();
  const QStringList marked = namesWhere("M = 1");
  ASSERT_FALSE(marked.isEmpty());
  const char* actions[] = {"acMarkDSAllClear", "acDSLockAll", "acDSUnlockAll"};
  for (const char* name : actions) {
    SCOPED_TRACE(name);
    prompter.enter();
    action(name)->trigger();
    EXPECT_EQ(prompter.last().kind, "message");
    EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
    EXPECT_EQ(namesWhere("M = 1"), marked);
    EXPECT_EQ(namesWhere("MLock = 1"), QStringList{});
  }
  prompter.button(ui::mrYes);
  action("acMarkDSAllClear")->trigger();
  prompter.enter();
  action("acMarkDSAll")->trigger();
  EXPECT_EQ(prompter.last().defaultButton, ui::mrNo);
  EXPECT_EQ(namesWhere("M = 1"), QStringList{});
}

TEST_F(MainWindow, ThePadlockShowsOnlyForAnEncryptedFile) {
  createFile();
  EXPECT_TRUE(status()->hasPanelSymbol(4));
  action("acDBClose")->trigger();
  // A test file may be created without a password: it is not encrypted.
  fileName = dir.file("Daten/klw-test.Schule.klwkd");
  prompter.file(fileName).modal(test::wizard(""));
  chooseFromDateiMenu("acDBNew");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_FALSE(dmData->DBConnection.isEncrypted());
  EXPECT_FALSE(status()->hasPanelSymbol(4));
}

TEST_F(MainWindow, TheGridAndThePrintedPupilsFollowGermanOrder) {
  createFile();
  addPupils({{"Özdemir", "Ece", "4b", "W"}, {"Krüger", "Tim", "4b"}, {"Dietrich", "Paul", "4b"},
             {"Köhler", "Lea", "4a", "W"}, {"Çelik", "Elif", "4a", "W"}, {"Zander", "Max", "4a"}});
  action("pmnuSortName")->trigger();
  const QStringList expected{"Çelik, Elif", "Dietrich, Paul", "Köhler, Lea", "Krüger, Tim", "Özdemir, Ece", "Zander, Max"};
  EXPECT_EQ(shownNames(), expected);
  db::Query q(&dmData->DBConnection, SchuelerAuswahlSQL());
  ASSERT_TRUE(q.open());
  QStringList printed;
  for (; !q.eof(); q.next()) printed << q.asString("Name") + ", " + q.asString("Vorname");
  EXPECT_EQ(printed, expected);
  // The value lists of the filter dialog too.
  QStringList values;
  ASSERT_TRUE(FieldValuesToStrings("schueler", "Name", values, false, "<kein Leerstring>"));
  EXPECT_EQ(values, QStringList({"Çelik", "Dietrich", "Köhler", "Krüger", "Özdemir", "Zander"}));
}

TEST_F(MainWindow, SortOrdersShowInTheStatusBar) {
  createFile();
  addMixedPupils();
  struct Case {
    const char* entry;
    QString panelText;
    QString first;
  };
  const Case cases[] = {
      {"pmnuSortGeschlecht", "sortiert nach: Geschlecht, Name, Vorname", "Becker, Ben"},
      {"pmnuSortName", "sortiert nach: Name, Vorname", "Adler, Anna"},
      {"pmnuSortSID", "sortiert nach: ID", "Adler, Anna"},
  };
  const int beeps = prompter.beeps();
  for (const Case& c : cases) {
    selectPupil("Ernst, Emma");
    action(c.entry)->trigger();
    EXPECT_EQ(panel(3), c.panelText) << c.entry;
    EXPECT_EQ(grid()->currentIndex().row(), 0) << c.entry;
    EXPECT_EQ(shownNames().first(), c.first) << c.entry;
  }
  EXPECT_EQ(prompter.beeps() - beeps, 3);
  // The order is kept with the file: closed behind the window's back, it is offered and reopened.
  dmData->DBClose();
  frm->RefreshMainWindow();
  prompter.modal(test::filePassword(kPassword));
  clickLastFile("pnLastFile");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(panel(3), "sortiert nach: ID");
}

// The pupil list that could not be read (another program commits just then; on the screen a pulled
// stick did it) leaves the file open: the main window stays at the file, never falls back to the
// welcome page without a word, and reads the list again at its next refresh.
TEST_F(MainWindow, AListThatCouldNotBeReadLeavesTheFileShownAndIsReadAgain) {
  createFile();
  addMixedPupils();
  frm->RefreshMainWindow();
  const QStringList names = shownNames();
  ASSERT_FALSE(names.isEmpty());
  {
    db::Connection other;
    ASSERT_TRUE(other.open(fileName, kPassword));
    ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    prompter.button(ui::mrOk);
    dmData->tbSchueler.refresh();
    EXPECT_FALSE(dmData->tbSchueler.isActive());
    EXPECT_TRUE(other.exec("ROLLBACK"));
  }
  frm->RefreshMainWindow();
  EXPECT_TRUE(dmData->tbSchueler.isActive());
  EXPECT_TRUE(frm->windowTitle().contains(QFileInfo(fileName).fileName())) << frm->windowTitle().toStdString();
  EXPECT_EQ(shownNames(), names);
  // So does a search typed next.
  dmData->tbSchueler.close();
  type("Adler");
  EXPECT_TRUE(dmData->tbSchueler.isActive());
  EXPECT_EQ(shownNames(), QStringList({"Adler, Anna"}));
}

// A list that cannot be read (the file in use by another program, its stick out) says so and why, in
// where the pupils stand, until it is read again: no missing table, no empty file.
TEST_F(MainWindow, AListThatCannotBeReadSaysWhyUntilItIsReadAgain) {
  createFile();
  addMixedPupils();
  frm->RefreshMainWindow();
  auto* leer = child<QLabel>(*frm, "lbKeineSchueler");
  {
    db::Connection other;
    ASSERT_TRUE(other.open(fileName, kPassword));
    ASSERT_TRUE(other.exec("BEGIN EXCLUSIVE"));
    const size_t vorher = prompter.shown().size();
    prompter.button(ui::mrOk);
    dmData->tbSchueler.refresh();
    ASSERT_FALSE(dmData->tbSchueler.isActive());
    frm->RefreshMainWindow();
    // One box for the one event: the reads again while it lasts leave it to the list's text.
    EXPECT_EQ(prompter.shown().size(), vorher + 1);
    for (const ui::Shown& s : prompter.shown()) {
      EXPECT_FALSE(s.content.contains("existiert nicht")) << s.content.toStdString();
      EXPECT_FALSE(s.instruction.contains("existiert nicht")) << s.instruction.toStdString();
    }
    EXPECT_FALSE(leer->isHidden());
    EXPECT_TRUE(leer->text().contains("konnte nicht gelesen werden")) << leer->text().toStdString();
    EXPECT_TRUE(leer->text().contains("anderen Programm")) << leer->text().toStdString();
    EXPECT_EQ(panel(1), "");  // no count for a list not read
    EXPECT_TRUE(other.exec("ROLLBACK"));
  }
  frm->RefreshMainWindow();
  EXPECT_TRUE(dmData->tbSchueler.isActive());
  EXPECT_TRUE(leer->isHidden());
  EXPECT_NE(panel(1), "");
}

TEST_F(MainWindow, ClosingTheWindowWritesTheSettingsBack) {
  createFile();
  addMixedPupils();
  type("Klasse: 5a");
  frm->show();
  EXPECT_TRUE(frm->close());
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(prompter.waitTexts().last(), "Programm wird beendet");
  EXPECT_FALSE(prompter.waitShown());
  const auto s = userSettings();
  EXPECT_EQ(s->value("Datei/Filter").toString(), "Klasse: 5a");
  EXPECT_EQ(s->value("Programm/Datei").toString(), fileName);
  EXPECT_TRUE(s->contains("Ansicht/frmMain"));
  // The window shows the state it closed in.
  EXPECT_EQ(frm->windowTitle(), "KLW-Programm");
}

// A closed file stays offered as the last one, on the welcome page and in the Datei menu, and the end
// stores it for the next start; its password goes with the file. The keys are on the offered file.
TEST_F(MainWindow, AClosedFileStaysOfferedAndTheEndStoresIt) {
  frm->show();
  QApplication::setActiveWindow(frm.get());
  createFile();
  addMixedPupils();
  ribbon()->findChild<ui::RibbonButton*>()->setFocus();  // a button the closing hides
  chooseFromDateiMenu("acDBClose");
  EXPECT_EQ(frm->focusWidget(), child<QWidget>(*frm, "pnLastFile"));
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(klProg->Password, "");
  EXPECT_EQ(currentPage()->objectName(), "tbsStart");
  EXPECT_FALSE(child<QWidget>(*frm, "pnLastFile")->isHidden());
  EXPECT_EQ(child<QLabel>(*frm, "lbLastFileName")->text(), "Schule 2024.klwkd");
  EXPECT_EQ(dateiMenu()->sideItems(), QStringList{"Schule 2024.klwkd"});
  EXPECT_TRUE(frm->close());
  EXPECT_EQ(userSettings()->value("Programm/Datei").toString(), fileName);
}

TEST_F(MainWindow, AFileOnTheCommandLineIsOfferedAndOpensOnAClick) {
  createFile(dir.file("Meine Daten/Klasse 5a.klwkd"));
  addClass(3, "5a");
  chooseFromDateiMenu("acDBClose");
  frm.reset();

  // The path arrives in pieces at its blanks.
  frm = std::make_unique<TfrmMain>(fileName.split(' '));
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(klProg->AFileName, fileName);
  EXPECT_FALSE(child<QWidget>(*frm, "pnLastFile")->isHidden());
  EXPECT_EQ(child<QLabel>(*frm, "lbLastFileName")->text(), "Klasse 5a.klwkd");
  EXPECT_EQ(dateiMenu()->sideItems(), QStringList{"Klasse 5a.klwkd"});

  prompter.modal(test::filePassword(kPassword));
  clickLastFile("lbLastFileName");  // the label passes the click to its panel
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(ribbon()->currentPage(), page("AdvPageStart"));
  EXPECT_EQ(frm->windowTitle(), "KLW-Programm - [Klasse 5a.klwkd]");

  // A name that is no file is ignored.
  chooseFromDateiMenu("acDBClose");
  frm.reset();
  frm = std::make_unique<TfrmMain>(QStringList{"gibt", "es", "nicht"});
  EXPECT_EQ(klProg->AFileName, "");
  EXPECT_TRUE(child<QWidget>(*frm, "pnLastFile")->isHidden());
}

TEST_F(MainWindow, SwitchesOfTheFileHideTheExtrasAndTheDataSheet) {
  createFile();
  ASSERT_TRUE(klOptions->WriteDBBool("PROGRAMM", "ZusatzAUS", true));
  ASSERT_TRUE(klOptions->WriteDBBool("PROGRAMM", "SchuldatenAUS", true));
  chooseFromDateiMenu("acDBClose");
  prompter.file(fileName).modal(test::filePassword(kPassword));
  chooseFromDateiMenu("acDBOpen");
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_TRUE(ribbon()->isPageVisible(page("AdvPageStart")));
  EXPECT_FALSE(ribbon()->isPageVisible(page("AdvPageZusatz")));
  EXPECT_TRUE(child<QWidget>(*frm, "AdvTBInstallation")->isHidden());
  EXPECT_FALSE(action("acDaten")->isVisible());
  // Nothing shows the installation group again in this run.
  chooseFromDateiMenu("acDBClose");
  EXPECT_TRUE(child<QWidget>(*frm, "AdvTBInstallation")->isHidden());
}

TEST_F(MainWindow, TheReadOnlyStateShowsInTheStatusBarAndStopsMarking) {
  createFile();
  addMixedPupils();
  klProg->ReadOnly = true;
  frm->RefreshMainWindow();
  EXPECT_EQ(panel(3), "Schreibschutz");
  EXPECT_FALSE(action("acMarkDS")->isEnabled());
  const QRect box = grid()->visualRect(grid()->model()->index(0, 0));
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, box.center(), grid()->viewport()->mapToGlobal(box.center()), Qt::LeftButton,
                  t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid()->viewport(), &e);
  }
  EXPECT_EQ(namesWhere("M = 1"), QStringList{});
}

TEST_F(MainWindow, TheFilterDialogWritesIntoTheSearchBox) {
  createFile();
  addMixedPupils();
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QLabel>(d, "lbTitel")->text(), "Schüler auswählen");
    auto* klasse = child<QComboBox>(d, "cbKlasse");
    klasse->setCurrentIndex(klasse->findText("5a"));
    d.accept();
    return d.result();
  });
  child<QToolButton>(*frm, "btFilter")->click();
  EXPECT_EQ(filterBox()->text(), "Klasse: 5a");
  EXPECT_EQ(rows(), 3);
  EXPECT_EQ(panel(2), "Filter EIN");
}

TEST_F(MainWindow, CommandsWhoseWindowsDoNotExistYetStayDisabled) {
  createFile();
  addMixedPupils();
  for (const QString& name : TfrmMain::PendingCommands()) EXPECT_FALSE(action(name)->isEnabled()) << name.toStdString();
  for (const char* name : {"acDBNew", "acDBOpen", "acDBClose", "acProgEnd", "acProgOptions", "pmnuDruckeinstellungen",
                           "acMarkDS", "acMarkDSAll", "acDSLockAll", "btHelp", "btFernwartung", "btDesktopsymbol",
                           "btDataChange", "pmnuSortName", "btFormularEdit", "btTextbausteine"})
    EXPECT_TRUE(action(name)->isEnabled()) << name;
  // "Druckeinstellungen..." is reached through the Formulare button's menu, whose other entries wait.
  const QList<QAction*> formulare = child<QMenu>(*frm, "pmnuFormulare")->actions();
  EXPECT_TRUE(formulare.contains(action("pmnuDruckeinstellungen")));
  // The "Ändern" menu offers the locks while there are pupils.
  emit child<QMenu>(*frm, "pmnuChange")->aboutToShow();
  EXPECT_TRUE(child<QMenu>(*frm, "pmnuLock")->menuAction()->isEnabled());
  filterBox()->setText("niemand");
  emit child<QMenu>(*frm, "pmnuChange")->aboutToShow();
  EXPECT_FALSE(child<QMenu>(*frm, "pmnuLock")->menuAction()->isEnabled());
}

TEST_F(MainWindow, TheChangeMenuRenamesASubject) {
  createFile();
  EXPECT_TRUE(action("pmnuFachUmbenennen")->isEnabled());
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmFachUmbenennen");
    d.reject();
    return d.result();
  });
  action("pmnuFachUmbenennen")->trigger();
}

TEST_F(MainWindow, FormulareCommandsWorkOnTheSamplesOfANewFileAndTheShownPupils) {
  createFile();  // the wizard's "Musterformulare" stays ticked
  addMixedPupils();
  EXPECT_EQ(test::scalar(dmData->DBConnection, "SELECT group_concat(Name, ',') FROM"
                                               " (SELECT Name FROM Formulare ORDER BY Name)")
                .toString(),
            "Adressliste,Auswahllisten,Briefkopf,Elternbrief,Klassenliste,Textzeugnis Grundschule,"
            "Zeugnis allgemein,Zeugniskopf");
  for (const char* name : {"btFormularEdit", "pmnuFormulareBearbeiten", "pmnuFormulareExport", "pmnuFormulareImport",
                           "pmnuImportFormulare", "pmnuExportFormulare", "btDatenexport", "btDatenimport"})
    EXPECT_TRUE(action(name)->isEnabled()) << name;

  // The browser lists the samples by category.
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmKLFormularAuswahlDB");
    auto* tree = child<QTreeWidget>(d, "tvFormu");
    QStringList categories;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) categories << tree->topLevelItem(i)->text(0);
    EXPECT_EQ(categories, QStringList({"Briefköpfe", "Elternbriefe", "Listen", "Zeugnis", "Zeugnisköpfe"}));
    d.reject();
    return d.result();
  });
  action("pmnuFormulareBearbeiten")->trigger();

  // A new VXZ form opens the form designer; the two heads open the head editor of their kind.
  prompter.modal([](QDialog& d) {
    static_cast<TfrmKLFormularAuswahlDB&>(d).miNeuVXZ->trigger();
    return d.result();
  });
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmKLWPFormularEdit");
    EXPECT_EQ(d.windowTitle(), "Formular bearbeiten [Neu]");
    d.reject();
    return d.result();
  });
  action("pmnuFormulareBearbeiten")->trigger();
  for (const auto& [name, titel] : {std::pair{"pmnuFormulareZeugniskopf", "Eigenen Zeugniskopf bearbeiten (VXZ-Formulare)"},
                                    std::pair{"pmnuFormulareBriefkopf", "Eigenen Briefkopf bearbeiten"}}) {
    ASSERT_TRUE(action(name)->isEnabled());
    prompter.modal([titel](QDialog& d) {
      EXPECT_EQ(d.objectName(), "frmWPTextBriefkopf");
      EXPECT_EQ(child<QLabel>(d, "lbTitel")->text(), QString::fromUtf8(titel));
      d.reject();
      return d.result();
    });
    action(name)->trigger();
  }

  // The report-card form of the pupils the grid shows: the hidden leavers stay as they are.
  action("pmnuAbgaenerAusblenden")->trigger();
  emit child<QMenu>(*frm, "pmnuFormulare")->aboutToShow();
  ASSERT_TRUE(action("pmnuZeugnisformularFestlegen")->isEnabled());
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(child<QLabel>(d, "lbBeschreibung")->text(), "Für alle 4 Schüler das folgende Zeugnisformular festlegen:");
    child<QLineEdit>(d, "eFormular")->setText("Zeugnis 5");
    child<QPushButton>(d, "btAusfuehren")->click();
    return d.result();
  });
  action("pmnuZeugnisformularFestlegen")->trigger();
  EXPECT_EQ(namesWhere("Zeugnisformular = 'Zeugnis 5'"), QStringList({"Adler", "Becker", "Cramer", "Fuchs"}));
}

TEST_F(MainWindow, YearEndCommandsOpenTheirWindowsOnTheShownPupils) {
  createFile();
  addMixedPupils();
  for (const char* name : {"btDeleteSchueler", "pmnuChangeSchuelerdaten", "btVersetzung"})
    EXPECT_TRUE(action(name)->isEnabled()) << name;
  action("pmnuAbgaenerAusblenden")->trigger();
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmSchuelerdatenUpdate");
    EXPECT_EQ(child<QLabel>(d, "lbBeschreibung")->text(), "Bei allen 4 Schülern den folgenden Inhalt eintragen:");
    child<QComboBox>(d, "cbFeldname")->setCurrentText("Ort");
    child<QLineEdit>(d, "eData")->setText("Celle");
    child<QPushButton>(d, "btExecute")->click();
    child<QPushButton>(d, "btClose")->click();
    return d.result();
  });
  prompter.button(ui::mrCustom1).button(ui::mrOk);
  action("pmnuChangeSchuelerdaten")->trigger();
  EXPECT_EQ(namesWhere("Ort = 'Celle'"), QStringList({"Adler", "Becker", "Cramer", "Fuchs"}));

  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmVSVersetzung");
    d.reject();
    return d.result();
  });
  action("btVersetzung")->trigger();
  selectPupil("Cramer, Clara");
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDatenLoeschen");
    EXPECT_EQ(child<QLabel>(d, "lbSchuelerAktuell")->text(), "Clara Cramer");  // the grid's current pupil
    d.reject();
    return d.result();
  });
  action("btDeleteSchueler")->trigger();

  // A wrong administrator password opens none of them.
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  for (const char* name : {"btDeleteSchueler", "pmnuChangeSchuelerdaten", "btVersetzung"}) {
    const int modals = prompter.count("modal");
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);  // notice 510
    action(name)->trigger();
    EXPECT_EQ(prompter.count("modal") - modals, 1) << name;  // the password prompt only
  }
}

TEST_F(MainWindow, TextbausteineMenusExportAndImportTheCollection) {
  createFile();  // the wizard's "Mustertextbausteine" stays ticked
  const QString count = "SELECT COUNT(*) FROM Textbausteine";
  ASSERT_EQ(test::scalar(dmData->DBConnection, count).toInt(), 60);
  const QString file = dir.file("Bausteine.kltbs");
  prompter.modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDLGTBExport");
    child<QPushButton>(d, "btnSpeichern")->click();
    return d.result();
  });
  prompter.file(file).button(ui::mrOk);
  action("pmnuExportTextbausteine")->trigger();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(prompter.last().content, "60 Textbausteine wurden in die Datei \"Bausteine.kltbs\" gespeichert.");

  ASSERT_TRUE(dmData->DBConnection.exec("DELETE FROM Textbausteine"));
  prompter.file(file).modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmDLGTBImport");
    child<QPushButton>(d, "btnWeiter")->click();
    return d.result();
  });
  prompter.button(ui::mrOk);
  action("pmnuImportTextbausteine")->trigger();
  EXPECT_EQ(test::scalar(dmData->DBConnection, count).toInt(), 60);
  // Both ends say how many modules went, and nothing else is shown.
  EXPECT_EQ(prompter.last().content, "60 Textbausteine wurden aus der Datei \"Bausteine.kltbs\" eingelesen.");
  EXPECT_EQ(prompter.count("message"), 2);
}

TEST_F(MainWindow, PupilExportWritesThePupilsTheGridShows) {
  createFile();
  ASSERT_TRUE(dmData->DBConnection.exec("INSERT INTO Schueler (Name, Vorname) VALUES ('Adler', 'Anna'), ('Berg', 'Ben')"));
  dmData->tbSchueler.refresh();
  const QString file = dir.file("Schueler.csv");
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmSchuelerExport");
    child<QComboBox>(d, "cbDatenformat")->setCurrentIndex(4);
    prompter.file(file).button(ui::mrOk);
    child<QPushButton>(d, "btSpeichern")->click();
    return d.result();
  });
  action("pmnuExportSchueler")->trigger();
  ASSERT_TRUE(QFile::exists(file));
  EXPECT_EQ(prompter.last().instruction, "Schülerdaten exportiert");
}

// ---- the options window

namespace {

// Ticks (or clears) the two switches on the program page and closes with "Schließen".
std::function<int(QDialog&)> optionsSwitches(bool zusatzAus, bool schuldatenAus) {
  return [=](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmOptions");
    child<QCheckBox>(d, "cbZusatzfunktionenAUS")->setChecked(zusatzAus);
    child<QCheckBox>(d, "cbSchuldatenAUS")->setChecked(schuldatenAus);
    child<QPushButton>(d, "btnSchliessen")->click();
    return d.result();
  };
}

}  // namespace

TEST_F(MainWindow, OptionsCommandsOpenTheOptionsWindowOnTheirPage) {
  createFile();
  struct Case {
    const char* action;
    const char* page;
  };
  const int modals = prompter.count("modal");
  for (const Case& c : {Case{"acProgOptions", "tbsSchuljahr"}, Case{"pmnuDruckeinstellungen", "tbsProgramm"}}) {
    QString shownPage;
    prompter.modal([&](QDialog& d) {
      shownPage = child<QTabWidget>(d, "pgcOptions")->currentWidget()->objectName();
      return test::cancelDialog(d);
    });
    action(c.action)->trigger();
    EXPECT_EQ(prompter.last().instruction, "frmOptions") << c.action;
    EXPECT_EQ(shownPage, c.page) << c.action;
  }
  // The ribbon's "Schuldaten" button is the first command.
  auto* button = child<QAbstractButton>(*frm, "btSchuldaten");
  EXPECT_EQ(button->text(), "Sch&uldaten");  // Alt+U
  prompter.modal(test::cancelDialog);
  button->click();
  EXPECT_EQ(prompter.last().instruction, "frmOptions");
  EXPECT_EQ(prompter.count("modal") - modals, 3);
}

TEST_F(MainWindow, SwitchesChangedInTheOptionsWindowApplyAtOnce) {
  createFile();
  addMixedPupils();
  type("Klasse: 5a");
  prompter.modal(optionsSwitches(true, true));
  action("acProgOptions")->trigger();
  EXPECT_TRUE(ZusatzAUS);
  EXPECT_TRUE(klOptions->ReadDBBool("PROGRAMM", "ZusatzAUS", false));
  EXPECT_FALSE(ribbon()->isPageVisible(page("AdvPageZusatz")));
  EXPECT_TRUE(child<QWidget>(*frm, "AdvTBInstallation")->isHidden());
  EXPECT_FALSE(action("acDaten")->isVisible());
  // The search text outlives the window's save.
  EXPECT_EQ(filterBox()->text(), "Klasse: 5a");
  EXPECT_EQ(rows(), 3);

  // Switched back: the extras page and the data sheet return; the installation group stays hidden.
  prompter.modal(optionsSwitches(false, false));
  action("acProgOptions")->trigger();
  EXPECT_TRUE(ribbon()->isPageVisible(page("AdvPageZusatz")));
  EXPECT_TRUE(action("acDaten")->isVisible());
  EXPECT_TRUE(child<QWidget>(*frm, "AdvTBInstallation")->isHidden());
}

TEST_F(MainWindow, TheOptionsWindowNeedsTheAdministratorPassword) {
  createFile();
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  for (const char* name : {"acProgOptions", "pmnuDruckeinstellungen"}) {
    const int modals = prompter.count("modal");
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);  // notice 510
    action(name)->trigger();
    EXPECT_EQ(prompter.last().kind, "task") << name;
    EXPECT_EQ(prompter.count("modal") - modals, 1) << name;  // the password prompt only
  }
  prompter.modal(test::typePassword("Admin-1")).modal(test::cancelDialog);
  action("acProgOptions")->trigger();
  EXPECT_EQ(prompter.last().instruction, "frmOptions");
}

// Every import and export command for the administrator asks the password before anything else.
TEST_F(MainWindow, ImportAndExportCommandsNeedTheAdministratorPassword) {
  createFile();
  klProg->PWAdmin = sys::hashPassword("Admin-1");
  for (const char* name : {"pmnuExportSchueler", "pmnuExportNoten", "mnuExportKLWKladdedatei", "pmnuImportNoten",
                           "pmnuImportNotenTabelle", "pmnuImportSchuelerTabelle", "pmnuImportFormulare",
                           "pmnuImportKLWKladdedatei", "mnuKLWDatenaustauschImport", "pmnuImportTextbausteine"}) {
    const int shown = int(prompter.shown().size());
    prompter.modal(test::typePassword("falsch")).button(ui::mrOk);  // notice 510
    action(name)->trigger();
    EXPECT_EQ(int(prompter.shown().size()) - shown, 2) << name;  // the password prompt and the notice only
  }
  prompter.modal(test::typePassword("Admin-1")).modal([](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmSchuelerExport");
    d.reject();
    return d.result();
  });
  action("pmnuExportSchueler")->trigger();
}

TEST_F(MainWindow, ANewFilePasswordInTheOptionsWindowLeavesTheStartPage) {
  createFile();
  prompter.modal([&](QDialog& d) {
    prompter.modal([](QDialog& k) {
      EXPECT_EQ(k.objectName(), "frmKLKennwortChange");
      child<QLineEdit>(k, "edPassword")->setText("Neu-2");
      child<QLineEdit>(k, "edPasswordWDH")->setText("Neu-2");
      child<QPushButton>(k, "btnSpeichern")->click();
      return k.result();
    });
    prompter.button(ui::mrOk);  // "Dateikennwort wurde geändert."
    child<QPushButton>(d, "btPWDBChange")->click();
    return d.result();
  });
  action("acProgOptions")->trigger();
  EXPECT_FALSE(klProg->DBOpen);
  EXPECT_EQ(currentPage()->objectName(), "tbsStart");
  EXPECT_EQ(frm->windowTitle(), "KLW-Programm");
  EXPECT_FALSE(child<QWidget>(*frm, "pnLastFile")->isHidden());  // opened again with the new password
  prompter.modal(test::filePassword("Neu-2"));
  clickLastFile("pnLastFile");
  EXPECT_TRUE(klProg->DBOpen);
}

TEST_F(MainWindow, HelpWindowAndAboutBoxRunModally) {
  prompter.modal(test::cancelDialog).modal(test::cancelDialog).modal(test::cancelDialog);
  action("btFernwartung")->trigger();
  action("btHelp")->trigger();
  ribbon()->setCurrentPage(page("AdvPageStart"));
  action("btRibbonHelp")->trigger();
  ASSERT_EQ(prompter.count("modal"), 3);
  EXPECT_EQ(prompter.shown()[0].instruction, "frmHilfeFernwartung");
  EXPECT_EQ(prompter.shown()[1].instruction, "frmKLPInfoFRM");
  EXPECT_EQ(prompter.shown()[2].instruction, "frmKLPInfoFRM");
  EXPECT_EQ(ribbon()->currentPage(), page("AdvPageHilfe"));
  // The hint tells what the help window offers: it starts no remote-support program.
  const QString hint = action("btFernwartung")->toolTip();
  EXPECT_FALSE(hint.contains("Startet")) << hint.toStdString();
  EXPECT_TRUE(hint.contains("Kontaktdaten Ihres Betreuers")) << hint.toStdString();
}

TEST_F(MainWindow, TextbausteineOpensTheTableEditorOverTheMainWindow) {
  createFile();
  QRect over;
  prompter.modal([&](QDialog& d) {
    EXPECT_EQ(d.objectName(), "frmTBTabelle");
    over = d.geometry();
    return int(QDialog::Rejected);
  });
  action("btTextbausteine")->trigger();
  EXPECT_EQ(over, frm->geometry());
}

namespace {

void druecke(QWidget* w, int key, Qt::KeyboardModifiers mod = Qt::NoModifier, const QString& text = {}) {
  ASSERT_NE(w, nullptr);
  QKeyEvent e(QEvent::KeyPress, key, mod, text);
  QApplication::sendEvent(w, &e);
}

}  // namespace

// With the keyboard only: after opening, a typed name lands in the search box; F6 goes from the
// search box to the list, Return there opens the pupil's data sheet, Tab leaves the list, Ctrl+F comes
// back to the search box (also from another page of the ribbon) and F6 reaches the ribbon again.
TEST_F(MainWindow, TheKeyboardReachesSearchBoxListAndRibbonAndReturnOpensThePupil) {
  ui::installKeyRules();
  frm->show();
  QApplication::setActiveWindow(frm.get());
  createFile();
  addMixedPupils();
  EXPECT_EQ(QApplication::focusWidget(), filterBox());
  type("Beck");
  EXPECT_EQ(shownNames(), QStringList{"Becker, Ben"});
  druecke(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), grid());
  grid()->setCurrentIndex(grid()->model()->index(0, 1));
  QString geoeffnet;
  prompter.modal([&](QDialog& d) {
    geoeffnet = d.objectName() + " " + dmData->tbSchueler.asString("Name");
    return int(QDialog::Rejected);
  });
  druecke(grid(), Qt::Key_Return);
  EXPECT_EQ(geoeffnet, "frmDatenblatt Becker");
  frm->activateWindow();
  QApplication::setActiveWindow(frm.get());
  grid()->setFocus();
  druecke(grid(), Qt::Key_Tab);
  QWidget* fokus = QApplication::focusWidget();
  EXPECT_TRUE(fokus && fokus != grid() && !grid()->isAncestorOf(fokus)) << (fokus ? fokus->objectName().toStdString() : "-");
  // From another page of the ribbon, where the box is hidden, Ctrl+F turns to the box's page.
  ribbon()->setCurrentPage(ribbon()->page("AdvPageZusatz"));
  grid()->setFocus();
  druecke(grid(), Qt::Key_F, Qt::ControlModifier);
  EXPECT_EQ(QApplication::focusWidget(), filterBox());
  EXPECT_EQ(ribbon()->currentPage(), ribbon()->page("AdvPageStart"));
  EXPECT_EQ(filterBox()->selectedText(), "Beck");
  druecke(filterBox(), Qt::Key_F6, Qt::ShiftModifier);
  fokus = QApplication::focusWidget();
  EXPECT_TRUE(fokus && ribbon()->isAncestorOf(fokus)) << (fokus ? fokus->objectName().toStdString() : "-");
}

// The offered last file is reached by Tab and opened by Return, as by a click.
TEST_F(MainWindow, TheOfferedFileOpensWithTheKeyboard) {
  offerAtStart(dir.file("Klasse 5a.klwkd"));
  auto* panel = child<QWidget>(*frm, "pnLastFile");
  ASSERT_FALSE(panel->isHidden());
  EXPECT_EQ(panel->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  panel->setFocus(Qt::TabFocusReason);
  prompter.modal(test::filePassword(kPassword));
  druecke(panel, Qt::Key_Return);
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(rows(), 2);
}

// The Datei menu's "Zuletzt verwendete Datei" by keys: Alt+D, Tab reaches the file after the entries
// on its left and before the button below, the arrows move there too, and Return opens it.
TEST_F(MainWindow, TheDateiMenusLastFileIsReachedAndOpenedByKeys) {
  ui::installKeyRules();
  offerAtStart(dir.file("Klasse 5ä Ødegård.klwkd"));
  druecke(frm.get(), Qt::Key_D, Qt::AltModifier, "d");
  ui::ApplicationMenu* menu = dateiMenu();
  ASSERT_TRUE(menu->isVisible());
  QAbstractButton* datei = menu->sideItem(0);
  ASSERT_NE(datei, nullptr);
  EXPECT_EQ(datei->text(), "Klasse 5ä Ødegård.klwkd");
  QAbstractButton* beenden = menu->buttonFor(action("mnuMainButtons0"));
  ASSERT_NE(beenden, nullptr);
  // Tab from the first entry: every entry, then the file, then the button.
  QStringList weg;
  for (int i = 0; i < 20 && QApplication::focusWidget() != beenden; ++i) {
    weg << QApplication::focusWidget()->property("text").toString();
    druecke(QApplication::focusWidget(), Qt::Key_Tab);
  }
  ASSERT_EQ(QApplication::focusWidget(), beenden) << weg.join(" | ").toStdString();
  ASSERT_GE(weg.size(), 2);
  EXPECT_EQ(weg.last(), datei->text()) << weg.join(" | ").toStdString();
  EXPECT_EQ(weg.indexOf(datei->text()), weg.size() - 1);
  // Up from the button comes back to the file, and Return opens it.
  druecke(QApplication::focusWidget(), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), datei);
  prompter.modal(test::filePassword(kPassword));
  druecke(datei, Qt::Key_Return);
  EXPECT_FALSE(menu->isVisible());
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(klProg->AFileName, fileName);
  EXPECT_EQ(rows(), 2);
}

// The Datei menu's entries each have a letter of their own; the letter alone chooses its entry.
TEST_F(MainWindow, TheDateiMenusEntriesHaveTheirLettersAndALetterChoosesIt) {
  ui::installKeyRules();
  frm->show();
  QApplication::setActiveWindow(frm.get());
  createFile();
  druecke(frm.get(), Qt::Key_D, Qt::AltModifier, "d");
  ui::ApplicationMenu* menu = dateiMenu();
  ASSERT_TRUE(menu->isVisible());
  QStringList buchstaben;
  for (QAbstractButton* b : menu->findChildren<QAbstractButton*>()) {
    if (b->isHidden() || b == menu->sideItem(0)) continue;
    const int i = b->text().indexOf('&');
    ASSERT_GE(i, 0) << b->text().toStdString();
    const QString buchstabe = b->text().mid(i + 1, 1).toLower();
    EXPECT_FALSE(buchstaben.contains(buchstabe)) << b->text().toStdString();
    buchstaben << buchstabe;
  }
  EXPECT_GE(buchstaben.size(), 6);
  druecke(QApplication::focusWidget(), Qt::Key_L, Qt::NoModifier, "l");
  EXPECT_FALSE(menu->isVisible());
  EXPECT_FALSE(klProg->DBOpen);  // "Kladdedatei sch&ließen"
}

// Every command of the ribbon by keys: each button has its underlined letter, none twice on a page,
// among the tabs or beside "Datei"; Alt with a button's letter presses it on the page shown, Alt with a
// tab's letter shows the page; F6 and Tab reach every button of the page, and Return presses it.
TEST_F(MainWindow, EveryRibbonCommandIsReachedByItsLetterAndByTab) {
  ui::installKeyRules();
  frm->show();
  QApplication::setActiveWindow(frm.get());
  createFile();
  addMixedPupils();
  QStringList doppelt;
  QSet<QChar> immer{QLatin1Char('d')};  // Datei
  for (int i = 0; i < ribbon()->tabBar()->count(); ++i) immer << test::mnemonicOf(ribbon()->tabBar()->tabText(i));
  EXPECT_EQ(immer.size(), ribbon()->tabBar()->count() + 1);
  for (ui::RibbonPage* p : ribbon()->pages()) {
    QSet<QChar> buchstaben = immer;
    for (ui::RibbonButton* b : p->findChildren<ui::RibbonButton*>()) {
      const QChar letter = test::mnemonicOf(b->text());
      if (letter.isNull() || buchstaben.contains(letter)) doppelt << p->caption() + ": " + b->text();
      buchstaben << letter;
    }
  }
  EXPECT_TRUE(doppelt.isEmpty()) << doppelt.join(", ").toStdString();

  // Alt+E from the pupil list opens the grade entry; Alt+Z and Alt+X the text-module collection.
  QStringList geoeffnet;
  prompter.modal([&](QDialog& d) {
    geoeffnet << d.objectName();
    return int(QDialog::Rejected);
  });
  grid()->setFocus();
  druecke(grid(), Qt::Key_E, Qt::AltModifier, "e");
  EXPECT_EQ(geoeffnet, QStringList{"frmNoteneingabe"});
  frm->activateWindow();
  QApplication::setActiveWindow(frm.get());
  grid()->setFocus();
  druecke(grid(), Qt::Key_Z, Qt::AltModifier, "z");
  EXPECT_EQ(ribbon()->currentPage(), page("AdvPageZusatz"));
  prompter.modal([&](QDialog& d) {
    geoeffnet << d.objectName();
    return int(QDialog::Rejected);
  });
  druecke(frm.get(), Qt::Key_X, Qt::AltModifier, "x");
  EXPECT_EQ(geoeffnet.value(1), "frmTBTabelle");
  frm->activateWindow();
  QApplication::setActiveWindow(frm.get());
  druecke(frm.get(), Qt::Key_T, Qt::AltModifier, "t");
  EXPECT_EQ(ribbon()->currentPage(), page("AdvPageStart"));

  // F6 from the list into the ribbon, then Tab through it: every button of the page shown.
  grid()->setFocus();
  for (int i = 0; i < 3 && !ribbon()->isAncestorOf(QApplication::focusWidget()); ++i)
    druecke(QApplication::focusWidget(), Qt::Key_F6);
  ASSERT_TRUE(ribbon()->isAncestorOf(QApplication::focusWidget()));
  QSet<QWidget*> erreicht;
  for (int i = 0; i < 40 && ribbon()->isAncestorOf(QApplication::focusWidget()); ++i) {
    erreicht << QApplication::focusWidget();
    druecke(QApplication::focusWidget(), Qt::Key_Tab);
  }
  QStringList fehlt;
  ui::RibbonButton* eingabe = nullptr;
  for (ui::RibbonButton* b : page("AdvPageStart")->findChildren<ui::RibbonButton*>()) {
    if (b->defaultAction() == action("btEingabe")) eingabe = b;
    if (b->isVisible() && b->isEnabled() && !erreicht.contains(b)) fehlt << b->captionLines().join(' ');
  }
  EXPECT_TRUE(fehlt.isEmpty()) << fehlt.join(", ").toStdString();
  ASSERT_NE(eingabe, nullptr);
  EXPECT_EQ(eingabe->captionLines(), QStringList{"Eingabe"});  // the letter is underlined, not shown
  eingabe->setFocus(Qt::TabFocusReason);
  prompter.modal([&](QDialog& d) {
    geoeffnet << d.objectName();
    return int(QDialog::Rejected);
  });
  druecke(eingabe, Qt::Key_Return);
  EXPECT_EQ(geoeffnet.value(2), "frmNoteneingabe");
}

// Without an open file the keys start on the welcome page: the offered file has them and Return opens
// it; Tab reaches "Klicken Sie hier", where Return opens the Datei menu; F6 goes to the ribbon and back.
TEST_F(MainWindow, TheWelcomePagesChoicesAreReachedByKeys) {
  ui::installKeyRules();
  offerAtStart(dir.file("Klasse 5a.klwkd"));
  auto* panel = child<QWidget>(*frm, "pnLastFile");
  auto* bild = child<QWidget>(*frm, "imStart");
  EXPECT_EQ(QApplication::focusWidget(), panel);
  druecke(panel, Qt::Key_F6);
  EXPECT_TRUE(ribbon()->isAncestorOf(QApplication::focusWidget()));
  druecke(QApplication::focusWidget(), Qt::Key_F6);
  EXPECT_EQ(QApplication::focusWidget(), panel);
  druecke(panel, Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), bild);
  druecke(bild, Qt::Key_Return);
  EXPECT_TRUE(dateiMenu()->isVisible());
  dateiMenu()->hide();
  panel->setFocus(Qt::TabFocusReason);
  prompter.modal(test::filePassword(kPassword));
  druecke(panel, Qt::Key_Return);
  ASSERT_TRUE(klProg->DBOpen);
  EXPECT_EQ(rows(), 2);
}

// Return after a typed name opens the one pupil found; with several shown the list takes the keys.
TEST_F(MainWindow, ReturnInTheSearchBoxOpensTheOnePupilFoundOrGoesToTheList) {
  ui::installKeyRules();
  frm->show();
  QApplication::setActiveWindow(frm.get());
  createFile();
  addMixedPupils();
  type("Cram");
  QString geoeffnet;
  prompter.modal([&](QDialog& d) {
    geoeffnet = d.objectName() + " " + dmData->tbSchueler.asString("Name");
    return int(QDialog::Rejected);
  });
  druecke(filterBox(), Qt::Key_Return);
  EXPECT_EQ(geoeffnet, "frmDatenblatt Cramer");
  frm->activateWindow();
  QApplication::setActiveWindow(frm.get());
  filterBox()->setFocus();
  filterBox()->clear();
  ASSERT_GT(shownNames().size(), 1);
  const int fenster = prompter.count("modal");
  druecke(filterBox(), Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), grid());
  EXPECT_EQ(prompter.count("modal"), fenster);
}

// Read only because another program holds the file: the commands that would change data refuse before
// anything is chosen or typed, once, naming that reason and never a missing permission.
TEST_F(MainWindow, ReadOnlyCommandsRefuseOnceNamingTheReason) {
  createFile();
  addMixedPupils();
  const QString grund = "Die Datei wird seit 08:00 von Frau A auf raum12 benutzt.";
  klProg->ReadOnly = true;
  klProg->ReadOnlyGrund = grund;
  frm->RefreshMainWindow();
  for (const char* name : {"btVersetzung", "pmnuChangeSchuelerdaten", "pmnuFachUmbenennen"}) {
    SCOPED_TRACE(name);
    const int vorher = prompter.count();
    prompter.button(ui::mrOk);
    action(name)->trigger();
    EXPECT_EQ(prompter.count(), vorher + 1);
    EXPECT_TRUE(prompter.last().content.contains(grund)) << prompter.last().content.toStdString();
    EXPECT_FALSE(prompter.anyContains("Berechtigung"));
  }
  prompter.button(ui::mrOk);
  EXPECT_TRUE(klProg->CheckReadOnly(true));
  EXPECT_EQ(prompter.last().content, grund);
  klProg->ReadOnly = false;
  klProg->ReadOnlyGrund.clear();
}
