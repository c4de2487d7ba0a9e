// The real dialogs, driven the way a user would: a timer on the dialog's own event loop finds the
// active modal window and presses keys or clicks buttons in it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QAbstractProxyModel>
#include <QAbstractItemView>
#include <QDateTime>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/sys/FileReplace.h"
#include "platform/ui/TaskDialogWindow.h"
#include "platform/ui/TextPromptDialog.h"
#include "platform/ui/TitleRoom.h"
#include "platform/ui/WaitBox.h"
#include "platform/ui/WidgetPrompter.h"
#include "tests/support/SshShare.h"
#include "tests/support/TempDir.h"

namespace {

// Runs action on the modal dialog as soon as its exec() has shown it. Whatever the action leaves open is
// closed with the result -1, so a wrong dialog fails the test instead of blocking it.
void whenModal(std::function<void(QDialog*)> action) {
  QTimer::singleShot(0, qApp, [action = std::move(action)]() mutable {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return whenModal(std::move(action));
    action(dialog);
    if (dialog->isVisible()) dialog->done(-1);
  });
}

// A key press as the keyboard delivers it: to the focused control, passed on to the dialog when unused.
void press(QWidget* dialog, int key, const QString& text = {}) {
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &down);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QApplication::sendEvent(target, &up);
}

void type(QWidget* dialog, const QString& text) {
  for (QChar c : text) press(dialog, Qt::Key_unknown, QString(c));
}

constexpr int kEnter = -100;
constexpr int kEscape = -101;

struct TaskCase {
  const char* name;
  int commonButtons;
  QStringList customButtons;
  int defaultButton;
  int action;     // a button's result to click, kEnter or kEscape
  int thenClick;  // clicked afterwards when the dialog is still open (0: none)
  int expected;
};

void PrintTo(const TaskCase& c, std::ostream* os) { *os << c.name; }

class TaskDialogButtons : public ::testing::TestWithParam<TaskCase> {};

TEST_P(TaskDialogButtons, AnswerTheButtonPressed) {
  const TaskCase& c = GetParam();
  ui::TaskDialog d;
  d.title = "KLW-Programm";
  d.icon = ui::Icon::Question;
  d.instruction = "Daten löschen?";
  d.content = "Die Daten werden <b>endgültig</b> gelöscht.<br>Fortfahren?";
  d.commonButtons = c.commonButtons;
  d.customButtons = c.customButtons;
  d.defaultButton = c.defaultButton;
  whenModal([&c](QDialog* dialog) {
    auto* window = qobject_cast<ui::TaskDialogWindow*>(dialog);
    ASSERT_NE(window, nullptr);
    if (c.action == kEnter)
      press(window, Qt::Key_Return);
    else if (c.action == kEscape)
      press(window, Qt::Key_Escape);
    else
      window->button(c.action)->click();
    if (window->isVisible() && c.thenClick) window->button(c.thenClick)->click();
  });
  ui::WidgetPrompter prompter;
  EXPECT_EQ(prompter.taskDialog(d).result, c.expected);
}

using namespace ui;
const QStringList deleteOrCancel = {"Löschen", "Abbrechen"};

INSTANTIATE_TEST_SUITE_P(
    WidgetPrompter, TaskDialogButtons,
    ::testing::Values(
        TaskCase{"FirstCustom", 0, deleteOrCancel, mrCustom2, mrCustom1, 0, mrCustom1},
        TaskCase{"SecondCustom", 0, deleteOrCancel, mrCustom2, mrCustom2, 0, mrCustom2},
        TaskCase{"CommonNextToCustom", btnClose, deleteOrCancel, mrNone, mrClose, 0, mrClose},
        TaskCase{"EnterPressesFirstButtonByDefault", btnOk, deleteOrCancel, mrNone, kEnter, 0, mrCustom1},
        TaskCase{"EnterPressesCancellingDefault", 0, deleteOrCancel, mrCustom2, kEnter, 0, mrCustom2},
        TaskCase{"EnterPressesCommonDefault", btnYes | btnNo, {}, mrNo, kEnter, 0, mrNo},
        TaskCase{"EscapeCancels", btnOk | btnCancel, {}, mrOk, kEscape, 0, mrCancel},
        TaskCase{"EscapePressesCustomAbbrechen", 0, deleteOrCancel, mrCustom1, kEscape, 0, mrCustom2},
        TaskCase{"EscapeAnswersNo", btnYes | btnNo, {}, mrYes, kEscape, 0, mrNo},
        TaskCase{"EscapeAcknowledgesLoneOk", btnOk, {}, mrNone, kEscape, 0, mrOk},
        TaskCase{"EscapeDoesNothingWithoutCancellingButton", 0, {"Speichern", "Verwerfen"}, mrNone, kEscape,
                 mrCustom2, mrCustom2},
        TaskCase{"NoButtonsGetOk", 0, {}, mrNone, kEnter, 0, mrOk}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WidgetPrompter, TaskDialogReportsVerificationBox) {
  ui::TaskDialog d;
  d.instruction = "Hinweis";
  d.verificationText = "Nicht mehr anzeigen";
  whenModal([](QDialog* dialog) {
    auto* box = dialog->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    box->click();
    qobject_cast<ui::TaskDialogWindow*>(dialog)->button(ui::mrOk)->click();
  });
  ui::WidgetPrompter prompter;
  const auto answer = prompter.taskDialog(d);
  EXPECT_EQ(answer.result, ui::mrOk);
  EXPECT_TRUE(answer.verified);
}

TEST(WidgetPrompter, MessageBoxAnswersWithGermanButtons) {
  struct Case {
    int buttons;
    QString click;  // caption to click; empty: press Esc
    int expected;
  };
  for (const Case& c : {Case{btnYes | btnNo, "&Nein", mrNo}, Case{btnOk | btnCancel, "", mrCancel},
                        Case{btnRetry | btnCancel, "&Wiederholen", mrRetry}}) {
    whenModal([&c](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      ASSERT_NE(box, nullptr);
      if (c.click.isEmpty()) return press(box, Qt::Key_Escape);
      for (QAbstractButton* b : box->buttons())
        if (b->text() == c.click) return b->click();
      ADD_FAILURE() << "no button " << c.click.toStdString();
    });
    ui::WidgetPrompter prompter;
    EXPECT_EQ(prompter.messageBox("Datei speichern?", "KLW-Programm", ui::Icon::Question, c.buttons), c.expected)
        << c.click.toStdString();
  }
}

TEST(WidgetPrompter, EnterInMessageBoxPressesTheDefaultButton) {
  struct Case {
    int defaultButton;
    int expected;
  };
  for (const Case& c : {Case{mrNone, mrYes}, Case{mrNo, mrNo}}) {
    whenModal([](QDialog* dialog) { press(dialog, Qt::Key_Return); });
    ui::WidgetPrompter prompter;
    EXPECT_EQ(prompter.messageBox("Alles löschen?", "KLW-Programm", ui::Icon::Question, btnYes | btnNo, c.defaultButton),
              c.expected);
  }
}

TEST(WidgetPrompter, TextPromptReturnsTypedTextOnlyOnOk) {
  ui::WidgetPrompter prompter;
  whenModal([](QDialog* dialog) {
    auto* edit = qobject_cast<ui::TextPromptDialog*>(dialog)->edit();
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(edit->displayText(), "****");  // the preset text is hidden too
    // The window keeps its size and layout while the user types.
    QApplication::processEvents();
    const QSize groesse = dialog->size();
    const QPoint feld = edit->mapTo(dialog, QPoint());
    type(dialog, "geheim");  // replaces the selected preset
    QApplication::processEvents();
    EXPECT_EQ(dialog->size(), groesse);
    EXPECT_EQ(edit->mapTo(dialog, QPoint()), feld);
    press(dialog, Qt::Key_Return);
  });
  QString value;
  EXPECT_TRUE(prompter.textPrompt({"Kennwort", "Bitte Kennwort eingeben", "alt!", true}, value));
  EXPECT_EQ(value, "geheim");

  whenModal([](QDialog* dialog) {
    EXPECT_EQ(qobject_cast<ui::TextPromptDialog*>(dialog)->edit()->echoMode(), QLineEdit::Normal);
    type(dialog, "anders");
    press(dialog, Qt::Key_Escape);
  });
  EXPECT_FALSE(prompter.textPrompt({"Name", "Neuer Name", {}, false}, value));
  EXPECT_EQ(value, "geheim");
}

TEST(WidgetPrompter, SaveDialogAddsDefaultSuffixAndCancelGivesEmpty) {
  test::TempDir dir;
  ui::FileDialog d{"Speichern unter", dir.path(), {}, "Notendatei (*.klwkd);;Alle Dateien (*)", ".klwkd"};
  ui::WidgetPrompter prompter;
  whenModal([](QDialog* dialog) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(files, nullptr);
    files->selectFile("Klasse 5a");
    dialog->accept();  // QFileDialog::accept, as the Save button does
  });
  EXPECT_EQ(prompter.saveFileName(d), dir.file("Klasse 5a.klwkd"));

  whenModal([](QDialog* dialog) { dialog->reject(); });
  EXPECT_EQ(prompter.saveFileName(d), QString());

  // Another type chosen in the dialog gives its extension; "Alle Dateien" keeps the given one. Without a
  // given extension the chosen type's one is added too, or the file would be written in the first type's
  // format under a name that says none.
  const QString withSuffix = "Notendatei (*.klwkd);;dBase-Datei (*.dbf);;Alle Dateien (*)";
  const QString withoutSuffix = "KLW Text-Dokument (*.klwdoc);;Rich Text Format (*.rtf);;Alle Dateien (*)";
  struct TypeCase {
    QString filter, suffix;
    int index;  // -1: the type the dialog starts with
    const char* written;
  };
  for (const TypeCase& c : {TypeCase{withSuffix, ".klwkd", 1, "Liste.dbf"}, TypeCase{withSuffix, ".klwkd", 2, "Liste.klwkd"},
                            TypeCase{withoutSuffix, {}, -1, "Liste.klwdoc"}, TypeCase{withoutSuffix, {}, 1, "Liste.rtf"},
                            TypeCase{withoutSuffix, {}, 2, "Liste"}}) {
    d.filter = c.filter;
    d.defaultSuffix = c.suffix;
    whenModal([index = c.index](QDialog* dialog) {
      auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
      ASSERT_NE(combo, nullptr);
      if (index >= 0) {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
        emit combo->textActivated(combo->itemText(index));
      }
      qobject_cast<QFileDialog*>(dialog)->selectFile("Liste");
      dialog->accept();
    });
    EXPECT_EQ(prompter.saveFileName(d).toStdString(), dir.file(c.written).toStdString()) << c.written;
  }
}

// The open data file is refused in the save dialog before anyone is asked whether to overwrite it; the
// dialog stays open for another name.
TEST(WidgetPrompter, SaveDialogRefusesTheOpenDataFileBeforeTheOverwriteQuestion) {
  test::TempDir dir;
  const QString offen = dir.file("Schule.klwkd");
  const QString andere = dir.file("Klasse.klwkd");
  for (const QString& f : {offen, andere}) {
    QFile file(f);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
  }
  sys::setProtectedFiles([&] { return QStringList{offen}; });
  ui::FileDialog d{"Noten exportieren", dir.path(), {}, "KLW Kladdedatei (*.klwkd)", "klwkd"};
  ui::WidgetPrompter prompter;
  for (const auto& [name, first] : {std::pair<QString, QString>{"Schule", "Die geöffnete Datendatei \"Schule.klwkd\" kann nicht"},
                                    std::pair<QString, QString>{"Klasse", "Klasse.klwkd"}}) {
    QString firstBox;
    bool stillOpen = false;
    whenModal([&, name = name](QDialog* dialog) {
      whenModal([&](QDialog* box) {
        auto* m = qobject_cast<QMessageBox*>(box);
        firstBox = m ? m->text() : QString();
        box->done(0);
      });
      qobject_cast<QFileDialog*>(dialog)->selectFile(name);
      dialog->accept();
      stillOpen = dialog->isVisible();
    });
    EXPECT_EQ(prompter.saveFileName(d), QString()) << name.toStdString();
    EXPECT_TRUE(firstBox.contains(first)) << firstBox.toUtf8().toStdString();
    EXPECT_TRUE(stillOpen) << name.toStdString();
  }
  sys::setProtectedFiles({});
}

TEST(WidgetPrompter, SaveDialogProposesANameOfTheChosenType) {
  test::TempDir dir;
  const QString filter =
      "KLW Text-Dokument (*.klwdoc);;Rich Text Format (*.rtf);;KLW Textvorlage (*.stv);;Alle Dateien (*)";
  ui::FileDialog d{"Speichern unter", dir.path(), "Elternbrief.stv", filter, "stv"};
  ui::WidgetPrompter prompter;
  whenModal([](QDialog* dialog) {
    auto* combo = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(combo, nullptr);
    ASSERT_NE(name, nullptr);
    // It starts with the type of the proposed name.
    EXPECT_EQ(combo->currentText(), "KLW Textvorlage (*.stv)");
    EXPECT_EQ(name->text(), "Elternbrief.stv");
    const auto choose = [&](int index) {
      combo->setCurrentIndex(index);
      emit combo->activated(index);
      emit combo->textActivated(combo->itemText(index));
      return name->text();
    };
    EXPECT_EQ(choose(0), "Elternbrief.klwdoc");
    EXPECT_EQ(choose(3), "Elternbrief.klwdoc");  // "Alle Dateien" names no type
    EXPECT_EQ(choose(1), "Elternbrief.rtf");
    dialog->accept();
  });
  EXPECT_EQ(prompter.saveFileName(d), dir.file("Elternbrief.rtf"));
}

TEST(WidgetPrompter, FileDialogsAreGermanLargeAndAskAboutOverwritingOnlyWhenTold) {
  test::TempDir dir;
  for (const bool confirm : {true, false}) {
    ui::FileDialog d{"Neue Datei speichern unter", dir.path(), {}, "Notendatei (*.klwkd)", "klwkd"};
    d.confirmOverwrite = confirm;
    ui::WidgetPrompter prompter;
    whenModal([confirm](QDialog* dialog) {
      auto* files = qobject_cast<QFileDialog*>(dialog);
      ASSERT_NE(files, nullptr);
      EXPECT_EQ(files->testOption(QFileDialog::DontConfirmOverwrite), !confirm);
      EXPECT_TRUE(files->testOption(QFileDialog::DontUseNativeDialog));
      EXPECT_EQ(files->locale().language(), QLocale::German);
      EXPECT_GE(files->width(), 860);
      EXPECT_GE(files->height(), 540);
      dialog->reject();
    });
    EXPECT_EQ(prompter.saveFileName(d), QString());
  }
}

// Dates and sizes in the file list are German whatever the machine's locale is.
TEST(WidgetPrompter, FileDialogListsDatesAndSizesTheGermanWay) {
  test::TempDir dir;
  {
    QFile f(dir.file("Zeugnis.klwkd"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1536, 'x'));
    ASSERT_TRUE(f.flush());
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2024, 12, 13), QTime(15, 45)), QFileDevice::FileModificationTime));
  }
  ui::FileDialog d{"Öffnen", dir.path(), {}, "Notendatei (*.klwkd)", {}};
  ui::WidgetPrompter prompter;
  QStringList details;
  whenModal([&](QDialog* dialog) {
    auto* list = dialog->findChild<QAbstractItemView*>("treeView");
    ASSERT_NE(list, nullptr);
    QAbstractItemModel* m = list->model();
    for (int i = 0; i < 200 && details.isEmpty(); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      const QModelIndex root = list->rootIndex();
      for (int r = 0; r < m->rowCount(root); ++r)
        if (m->index(r, 0, root).data().toString() == "Zeugnis.klwkd")
          details << m->index(r, 1, root).data().toString() << m->index(r, 3, root).data().toString();
    }
    dialog->reject();
  });
  EXPECT_EQ(prompter.openFileName(d), QString());
  EXPECT_EQ(details, (QStringList{"1,5 kB", "13.12.2024 15:45"}));
}

int visibleWaitBoxes() {
  int n = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<ui::WaitBox*>(w) && w->isVisible()) ++n;
  return n;
}

TEST(WidgetPrompter, WaitBoxShowsOnceAndGoesAway) {
  ui::WidgetPrompter prompter;
  prompter.showWait("Datei wird geöffnet");
  prompter.showWait("Einstellungen speichern");
  EXPECT_TRUE(prompter.waitShown());
  EXPECT_EQ(visibleWaitBoxes(), 1);
  ASSERT_NE(prompter.waitBox(), nullptr);
  EXPECT_EQ(prompter.waitBox()->text(), "Einstellungen speichern");

  prompter.hideWait();
  EXPECT_FALSE(prompter.waitShown());
  EXPECT_EQ(visibleWaitBoxes(), 0);
  EXPECT_EQ(prompter.waitBox(), nullptr);
  prompter.hideWait();  // callers also hide on failure paths
  EXPECT_FALSE(prompter.waitShown());
}

Qt::CursorShape overrideShape() {
  return QApplication::overrideCursor() ? QApplication::overrideCursor()->shape() : Qt::ArrowCursor;
}

TEST(WidgetPrompter, BusyCursorNeverSticks) {
  {
    ui::WidgetPrompter prompter;
    prompter.setBusyCursor(true);
    prompter.setBusyCursor(true);
    EXPECT_EQ(overrideShape(), Qt::WaitCursor);
    prompter.setBusyCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    prompter.setBusyCursor(false);
    prompter.setBusyCursor(true);
  }
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);  // the prompter gives it back when it ends
}

TEST(WidgetPrompter, PromptSetsWaitBoxAndHourglassAsideMeanwhile) {
  ui::WidgetPrompter prompter;
  prompter.setBusyCursor(true);
  prompter.showWait("Schülerdaten einlesen");
  whenModal([&prompter](QDialog* dialog) {
    EXPECT_FALSE(prompter.waitBox()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    dialog->reject();
  });
  ui::TaskDialog d;
  d.instruction = "Datei enthält keine verwendbaren Daten";
  prompter.taskDialog(d);
  EXPECT_EQ(visibleWaitBoxes(), 1);
  EXPECT_EQ(overrideShape(), Qt::WaitCursor);
  prompter.hideWait();
  prompter.setBusyCursor(false);
}

}  // namespace

// A small tool window showed "Daten...ügen" for "Datenfeld einfügen" in its title bar: shown dialogs are
// as wide as their title needs, unless their size is fixed.
TEST(WidgetPrompter, ShownDialogsAreWideEnoughForTheirTitle) {
  ui::keepTitlesWhole();
  QDialog small;
  small.setWindowTitle("Hilfsmittel - Tabelle mit Zensurenfeldern erstellen");
  small.resize(150, 80);
  small.show();
  EXPECT_GE(small.width(), ui::titleWidth(small));
  small.hide();

  QDialog fixed;
  fixed.setWindowTitle("Hilfsmittel - Tabelle mit Zensurenfeldern erstellen");
  fixed.setFixedSize(150, 80);
  fixed.show();
  EXPECT_EQ(fixed.width(), 150);
  fixed.hide();
}

// A window closed after a question (the word processor after "Nein") hands the keyboard back to the
// window that had it, so that Escape and every other key reach a window again.
TEST(WidgetPrompter, TheKeyboardGoesBackToTheWindowThatHadIt) {
  QWidget hauptfenster;
  hauptfenster.setObjectName("hauptfenster");
  hauptfenster.show();
  QApplication::setActiveWindow(&hauptfenster);
  ASSERT_EQ(QApplication::activeWindow(), &hauptfenster);
  ui::WidgetPrompter prompter;
  QDialog fenster;
  fenster.setObjectName("fenster");
  QTimer::singleShot(0, &fenster, [&fenster] {
    QApplication::setActiveWindow(&fenster);
    fenster.reject();
    QApplication::setActiveWindow(nullptr);  // as on a screen where nobody hands the focus on
  });
  prompter.runModal(fenster);
  QCoreApplication::processEvents();
  EXPECT_EQ(QApplication::activeWindow(), &hauptfenster)
      << (QApplication::activeWindow() ? QApplication::activeWindow()->objectName().toStdString() : "none");
}

// A name typed into the save or open dialog while the share's network pauses (a cable pulled for a
// while): Qt's dialog would look each typed character up on the share and hang at the first key, and its
// completion would look at the folder typed into ("Klasse5a/", which it lists) at the slash. The keys
// go on; the name is looked up once the network is back.
TEST(WidgetPrompter, ANameTypedInTheSaveDialogOnAPausedShareHoldsNoKey) {
  test::SshShare share;
  const QString point = share.mount();
  if (point.isEmpty()) GTEST_SKIP() << share.why().toStdString();
  ASSERT_TRUE(QDir(point).mkpath("Klasse5a"));
  for (const bool speichern : {true, false}) {
    SCOPED_TRACE(speichern ? "save dialog" : "open dialog");
    ui::FileDialog d{"Noten exportieren", point, {}, "KLW Kladdedatei (*.klwkd)", "klwkd"};
    ui::WidgetPrompter prompter;
    bool getippt = false;  // every key taken while the network was away
    QString text;
    whenModal([&](QDialog* dialog) {
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      name->setFocus();
      // The dialog has listed the share's folder; what the system knew of it is old by the pause.
      const auto* liste = qobject_cast<QAbstractProxyModel*>(static_cast<QFileDialog*>(dialog)->proxyModel());
      const auto* dateien = liste ? qobject_cast<QFileSystemModel*>(liste->sourceModel()) : nullptr;
      ASSERT_NE(dateien, nullptr);
      QElapsedTimer seit;
      seit.start();
      const auto warten = [&seit](int ABis, auto AFertig) {
        while (!AFertig() && seit.elapsed() < ABis) {
          QCoreApplication::processEvents();
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      };
      warten(5000, [&] { return dateien->rowCount(dateien->index(point)) > 0; });
      ASSERT_GT(dateien->rowCount(dateien->index(point)), 0);
      seit.restart();
      warten(1500, [] { return false; });  // longer than the system keeps a share's names
      ASSERT_TRUE(share.pause(point, true));
      std::atomic<bool> fertig = false, zurueck = false;
      // Bounded, so that a dialog that hangs fails the test instead of hanging it.
      std::thread wache([&] {
        for (int i = 0; i < 600 && !fertig; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        zurueck = true;
        share.pause(point, false);
      });
      for (const QChar c : QStringLiteral("Klasse5a/Noten")) {
        QKeyEvent taste(QEvent::KeyPress, c.toUpper().unicode(), Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(name, &taste);
        QCoreApplication::processEvents();
      }
      getippt = !zurueck;
      fertig = true;
      wache.join();
      text = name->text();
      dialog->reject();
    });
    EXPECT_EQ(speichern ? prompter.saveFileName(d) : prompter.openFileName(d), QString());
    EXPECT_TRUE(getippt);
    EXPECT_EQ(text, "Klasse5a/Noten");
  }
}

// The open dialog names a data file's type by its name and reads nothing of it: on a share each file
// read there costs the window round trips while a folder of data files comes in. The file begins like
// a PDF, which a look inside would call it.
TEST(WidgetPrompter, TheFileDialogReadsNoFileToNameItsType) {
  test::TempDir dir;
  QFile datei(dir.file("Schule.klwkd"));
  ASSERT_TRUE(datei.open(QIODevice::WriteOnly));
  datei.write("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n");
  datei.close();
  QString typ;
  whenModal([&](QDialog* dialog) {
    const auto* liste = qobject_cast<QAbstractProxyModel*>(static_cast<QFileDialog*>(dialog)->proxyModel());
    const auto* dateien = liste ? qobject_cast<QFileSystemModel*>(liste->sourceModel()) : nullptr;
    ASSERT_NE(dateien, nullptr);
    QElapsedTimer seit;
    seit.start();
    while (dateien->rowCount(dateien->index(dir.path())) == 0 && seit.elapsed() < 5000) {
      QCoreApplication::processEvents();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    typ = dateien->type(dateien->index(datei.fileName()));
    dialog->reject();
  });
  ui::WidgetPrompter prompter;
  EXPECT_EQ(prompter.openFileName({"Kladdedatei öffnen", dir.path(), {}, "KLW Kladdedatei (*.klwkd)", "klwkd"}),
            QString());
  EXPECT_FALSE(typ.isEmpty());
  EXPECT_FALSE(typ.contains("PDF", Qt::CaseInsensitive)) << typ.toStdString();
}

// Keys typed ahead while a window closes were meant for it: Return on its focused "Schließen", then
// "2", Return and "3" typed before the program was done closing it. The window system hands them to
// the window under it, which has the keyboard again by then; none of them may land there (Return
// would open a pupil, the digits be written into a field). What is typed afterwards reaches it.
TEST(WidgetPrompter, KeysTypedWhileAWindowClosesReachNoOtherWindow) {
  QWidget hauptfenster;
  auto* feld = new QLineEdit(&hauptfenster);
  int geoeffnet = 0;
  QObject::connect(feld, &QLineEdit::returnPressed, [&geoeffnet] { ++geoeffnet; });
  hauptfenster.show();
  QApplication::setActiveWindow(&hauptfenster);
  feld->setFocus();
  // A key as the window system hands it over: queued, to whatever has the keyboard when its turn comes.
  const auto getippt = [](int AKey, const QString& AText) {
    QMetaObject::invokeMethod(qApp, [AKey, AText] {
      if (QWidget* ziel = QApplication::focusWidget())
        for (QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease}) {
          QKeyEvent taste(t, AKey, Qt::NoModifier, AText);
          QApplication::sendEvent(ziel, &taste);
        }
    }, Qt::QueuedConnection);
  };
  ui::WidgetPrompter prompter;
  QDialog fenster(&hauptfenster);
  auto* schliessen = new QPushButton("Schließen", &fenster);
  QObject::connect(schliessen, &QPushButton::clicked, &fenster, &QDialog::accept);
  QTimer::singleShot(0, &fenster, [&] {
    QApplication::setActiveWindow(&fenster);
    schliessen->setFocus();
    press(&fenster, Qt::Key_Return, "\r");
  });
  EXPECT_EQ(prompter.runModal(fenster), int(QDialog::Accepted));
  // The window system gives the keyboard back to the main window; what was typed meanwhile follows.
  QApplication::setActiveWindow(&hauptfenster);
  ASSERT_EQ(QApplication::focusWidget(), feld);
  getippt(Qt::Key_2, "2");
  getippt(Qt::Key_Return, "\r");
  getippt(Qt::Key_3, "3");
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(feld->text(), "");
  EXPECT_EQ(geoeffnet, 0);
  // A moment later, the program ready again.
  QElapsedTimer spaeter;
  spaeter.start();
  while (spaeter.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  getippt(Qt::Key_4, "4");
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(feld->text(), "4");
}
