#include "platform/ui/WidgetPrompter.h"

#include <QApplication>
#include <QPointer>
#include <QFileDialog>
#include <QDir>
#include <QTimer>
#include <sys/stat.h>

#include <thread>
#include <utility>

#include "platform/ui/FileFolders.h"
#include <QFileInfo>
#include <QFileIconProvider>
#include <QFileSystemModel>
#include <QMimeDatabase>
#include <QLineEdit>
#include <QIdentityProxyModel>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTranslator>

#include "platform/sys/FileReplace.h"
#include "platform/sys/Locale.h"
#include "platform/ui/DialogParts.h"
#include "platform/ui/TaskDialogWindow.h"
#include "platform/ui/TextPromptDialog.h"
#include "platform/ui/KeyRules.h"
#include "platform/sys/LongStep.h"
#include "platform/ui/TitleRoom.h"
#include "platform/ui/WaitBox.h"

namespace ui {

namespace {

// A save dialog that refuses a file the program must not write (the open data file) before anything
// else, so nobody is first asked whether to overwrite it.
class GuardedFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;
  std::function<bool(const QString&)> mayWrite;

 protected:
  void accept() override {
    if (acceptMode() == AcceptSave && mayWrite && !mayWrite(selectedFiles().value(0))) return;
    QFileDialog::accept();
  }
};

// Qt's dialog looks the typed name up on the disk at every character (the entries it names, its folder,
// for the list's selection and the state of the save button). On a share each look is a round trip, and
// one that hangs would freeze the dialog at the next key. Here the looks wait until the typing pauses and
// are taken first on a thread of their own: the dialog's own then find the answers in the system's
// cache, and a share that hangs holds only that thread while the keys go on.
class NameLooksAway final : public QObject {
 public:
  static void install(QFileDialog& ADialog) {
    auto* edit = ADialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return;
    auto* looks = new NameLooksAway(ADialog, *edit);
    looks->complete_ =
        QObject::disconnect(edit, SIGNAL(textChanged(QString)), &ADialog, SLOT(_q_autoCompleteFileName(QString)));
    looks->button_ = QObject::disconnect(edit, SIGNAL(textChanged(QString)), &ADialog, SLOT(_q_updateOkButton()));
    QObject::connect(edit, &QLineEdit::textChanged, looks, [looks] { looks->pause_.start(); });
    // The name field's completion lists each folder typed into on Qt's thread, but first watches it from
    // the window's thread, a look at the share at the key; a share's folder reports no changes made
    // elsewhere anyway.
    if (auto* proxy = qobject_cast<QAbstractProxyModel*>(ADialog.proxyModel()))
      if (auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel()))
        files->setOption(QFileSystemModel::DontWatchForChanges);
  }

 private:
  NameLooksAway(QFileDialog& ADialog, QLineEdit& AEdit) : QObject(&ADialog), dialog_(ADialog), edit_(AEdit) {
    pause_.setSingleShot(true);
    pause_.setInterval(250);
    connect(&pause_, &QTimer::timeout, this, &NameLooksAway::look);
  }

  void look() {
    if (away_) {
      again_ = true;
      return;
    }
    const QString typed = edit_.text().trimmed();
    if (typed.isEmpty() || typed.startsWith(QLatin1Char('"'))) {
      done();
      return;
    }
    // The dialog's model then looks at every folder on the way, so the thread looks at all of them.
    QList<QByteArray> paths;
    for (QString path = QDir::cleanPath(QDir(dialog_.directory()).absoluteFilePath(typed));
         !path.isEmpty() && path != QStringLiteral("/"); path = QFileInfo(path).path())
      paths << QFile::encodeName(path);
    looked_ = edit_.text();
    away_ = true;
    std::thread([paths, self = QPointer<NameLooksAway>(this)] {
      for (const QByteArray& p : paths) {
        struct stat st {};
        ::stat(p.constData(), &st);
      }
      if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [self] { if (self) self->back(); }, Qt::QueuedConnection);
    }).detach();
  }
  void back() {
    away_ = false;
    if (std::exchange(again_, false)) {
      look();
      return;
    }
    // Typed on while the thread looked: the pause after it looks again.
    if (edit_.text() != looked_) return;
    done();
  }
  // What Qt's dialog does at a typed character, now that the disk's answers are at hand.
  void done() {
    if (complete_) QMetaObject::invokeMethod(&dialog_, "_q_autoCompleteFileName", Q_ARG(QString, edit_.text()));
    if (button_) QMetaObject::invokeMethod(&dialog_, "_q_updateOkButton");
  }

  QFileDialog& dialog_;
  QLineEdit& edit_;
  QTimer pause_;
  QString looked_;
  bool complete_ = false, button_ = false, away_ = false, again_ = false;
};

// Qt's file model names a file's type on the window's thread as the listing comes in, and where the
// name's extension is not enough (a .klwkd) it reads the file's start: on a share two round trips for
// every data file in the folder, seconds of a frozen dialog. The extension names the type here.
class TypesByName final : public QFileIconProvider {
 public:
  QString type(const QFileInfo& AInfo) const override {
    if (!AInfo.isFile()) return QFileIconProvider::type(AInfo);
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(AInfo, QMimeDatabase::MatchExtension);
    return mime.comment().isEmpty() ? mime.name() : mime.comment();
  }
};

// Dialogs open over the window the user works in; the wait box never becomes a parent.
QWidget* dialogParent() {
  QWidget* parent = QApplication::activeModalWidget();
  if (!parent) parent = QApplication::activeWindow();
  return qobject_cast<WaitBox*>(parent) ? nullptr : parent;
}

// Qt's file model writes sizes and dates in the machine's locale ("13 Dec 2024" where that is English or
// C); the dialog shows them the German way, as the rest of the program does.
class GermanFileDetails final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || (index.column() != 1 && index.column() != 3))
      return QIdentityProxyModel::data(index, role);
    const QModelIndex source = mapToSource(index);
    if (index.column() == 3)
      return sys::germanLocale().toString(files->lastModified(source), QStringLiteral("dd.MM.yyyy HH:mm"));
    if (files->isDir(source)) return QString();
    return sys::germanLocale().formattedDataSize(files->size(source), 1, QLocale::DataSizeTraditionalFormat);
  }
};

QMessageBox::Icon messageIcon(Icon icon) {
  switch (icon) {
    case Icon::None:
      return QMessageBox::NoIcon;
    case Icon::Warning:
      return QMessageBox::Warning;
    case Icon::Error:
      return QMessageBox::Critical;
    case Icon::Question:
      return QMessageBox::Question;
    default:
      return QMessageBox::Information;
  }
}

QMessageBox::ButtonRole messageRole(int result) {
  switch (result) {
    case mrYes:
      return QMessageBox::YesRole;
    case mrNo:
      return QMessageBox::NoRole;
    case mrCancel:
    case mrClose:
      return QMessageBox::RejectRole;
    default:
      return QMessageBox::AcceptRole;
  }
}

}  // namespace

// A stay-on-top wait box would cover a dialog that needs an answer, and the hourglass would say the
// program is busy while it waits for the user: both step aside while a modal prompt is up and come
// back afterwards.
class WidgetPrompter::ModalScope {
 public:
  explicit ModalScope(WidgetPrompter& prompter)
      : prompter_(prompter), wait_(prompter.wait_), busy_(prompter.busy_), active_(QApplication::activeWindow()) {
    if (wait_) wait_->hide();
    if (busy_) prompter_.setBusyCursor(false);
  }
  ~ModalScope() {
    if (wait_ && wait_ == prompter_.wait_ && !wait_->isVisible()) {
      wait_->show();
      wait_->raise();
    }
    if (busy_) prompter_.setBusyCursor(true);
    // What was typed while the window closed was meant for it; the window under it takes none of it.
    fenceKeysTypedAhead();
    // The window that had the keyboard gets it back: without a window manager that hands it on (or
    // with one that does not), Escape and every other key would reach no window at all.
    const QWidget* jetzt = QApplication::activeWindow();
    if (active_ && active_->isVisible() && (!jetzt || !jetzt->isVisible())) active_->activateWindow();
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  WidgetPrompter& prompter_;
  QPointer<WaitBox> wait_;
  bool busy_;
  QPointer<QWidget> active_;
};

WaitBox* WidgetPrompter::waitBox() const { return wait_.data(); }

WidgetPrompter::~WidgetPrompter() {
  endKeyFences();
  hideWait();
  setBusyCursor(false);
}

TaskDialogAnswer WidgetPrompter::taskDialog(const TaskDialog& dialog) {
  ModalScope scope(*this);
  TaskDialogWindow window(dialog, dialogParent());
  const int result = window.exec();
  return {result, window.verified()};
}

int WidgetPrompter::messageBox(const QString& text, const QString& title, Icon icon, int buttons,
                               int defaultButton) {
  ModalScope scope(*this);
  QMessageBox box(dialogParent());
  box.setWindowTitle(title);
  box.setText(text);
  if (icon == Icon::Shield)
    box.setIconPixmap(
        dialogPixmap(icon, box.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box), &box));
  else
    box.setIcon(messageIcon(icon));

  auto choices = commonButtons(buttons);
  if (choices.empty()) choices = commonButtons(btnOk);
  std::vector<std::pair<QAbstractButton*, int>> added;
  for (const auto& c : choices) added.emplace_back(box.addButton(c.caption, messageRole(c.result)), c.result);
  const int escape = escapeResult(choices);
  for (const auto& [button, result] : added) {
    if (result == escape) box.setEscapeButton(button);
    if (result == defaultButton) box.setDefaultButton(qobject_cast<QPushButton*>(button));
  }
  if (defaultButton == mrNone) box.setDefaultButton(qobject_cast<QPushButton*>(added.front().first));

  box.exec();
  for (const auto& [button, result] : added)
    if (button == box.clickedButton()) return result;
  return mrCancel;
}

bool WidgetPrompter::textPrompt(const TextPrompt& prompt, QString& value) {
  ModalScope scope(*this);
  TextPromptDialog dialog(prompt, dialogParent());
  if (dialog.exec() != QDialog::Accepted) return false;
  value = dialog.text();
  return true;
}

QStringList WidgetPrompter::runFileDialog(const FileDialog& asked, FileKind kind) {
  ModalScope scope(*this);
  const FileDialog d = withStartFolder(asked);
  TypesByName types;
  GuardedFileDialog dialog(dialogParent(), d.title, d.directory);
  dialog.setIconProvider(&types);
  dialog.mayWrite = [this, &d](const QString& AFile) {
    // Each name it compares is a round trip on a share: away from the window, which shows its wait box
    // when the share hangs.
    QString refusal;
    sys::runLongStep(QStringLiteral("Dateiname wird geprüft ..."), [&refusal, &AFile] { refusal = sys::writeRefusal(AFile); });
    if (!refusal.isEmpty()) messageBox(refusal, d.title, Icon::Warning, btnOk, mrOk);
    return refusal.isEmpty();
  };
  // Qt's own dialog in German, with dates the German way, large enough to read long file names.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setLocale(sys::germanLocale());
  dialog.setProxyModel(new GermanFileDetails(&dialog));
  dialog.resize(dialog.sizeHint().expandedTo(QSize(860, 540)));
  if (!d.filter.isEmpty()) dialog.setNameFilter(d.filter);
  switch (kind) {
    case FileKind::Open:
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case FileKind::OpenMany:
      dialog.setFileMode(QFileDialog::ExistingFiles);
      break;
    case FileKind::Save: {
      dialog.setFileMode(QFileDialog::AnyFile);
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      if (!d.confirmOverwrite) dialog.setOption(QFileDialog::DontConfirmOverwrite);
      // A name typed without extension gets the one of the type chosen in the dialog, so that the
      // file is written in the format it is named for; a type without one ("Alle Dateien") keeps the
      // caller's extension.
      const QString given = d.defaultSuffix.startsWith(QLatin1Char('.')) ? d.defaultSuffix.mid(1) : d.defaultSuffix;
      const auto suffixOf = [given](const QString& AFilter) {
        static const QRegularExpression pattern(QStringLiteral("\\*\\.([^\\s;)*]+)"));
        const QRegularExpressionMatch m = pattern.match(AFilter);
        return m.hasMatch() ? m.captured(1) : given;
      };
      dialog.setDefaultSuffix(given.isEmpty() ? suffixOf(d.filter.section(QStringLiteral(";;"), 0, 0)) : given);
      // The proposed name and the chosen type agree: the dialog starts with the type of the name's
      // extension, and choosing another type gives the name that type's extension.
      static const QRegularExpression anySuffix(QStringLiteral("\\*\\.([^\\s;)*]+)"));
      const QStringList filters = d.filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
      QStringList known;
      for (const QString& f : filters)
        for (auto it = anySuffix.globalMatch(f); it.hasNext();) known << it.next().captured(1).toLower();
      const QString proposed = QFileInfo(d.fileName).suffix().toLower();
      for (const QString& f : filters)
        if (!proposed.isEmpty() && suffixOf(f).compare(proposed, Qt::CaseInsensitive) == 0 && f.contains(QLatin1Char('.'))) {
          dialog.selectNameFilter(f);
          dialog.setDefaultSuffix(proposed);
          break;
        }
      QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, suffixOf, known](const QString& AFilter) {
        const QString suffix = suffixOf(AFilter);
        dialog.setDefaultSuffix(suffix);
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit || suffix.isEmpty() || !anySuffix.match(AFilter).hasMatch()) return;
        const QString name = edit->text(), old = QFileInfo(name).suffix();
        if (!old.isEmpty() && known.contains(old.toLower()) && old.compare(suffix, Qt::CaseInsensitive) != 0)
          edit->setText(name.left(name.size() - old.size()) + suffix);
      });
      break;
    }
    case FileKind::Directory:
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      break;
  }
  if (!d.fileName.isEmpty()) dialog.selectFile(d.fileName);
  NameLooksAway::install(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  const QStringList chosen = dialog.selectedFiles();
  rememberFolder(d, chosen.value(0), kind == FileKind::Directory);
  return chosen;
}

QString WidgetPrompter::openFileName(const FileDialog& dialog) {
  return runFileDialog(dialog, FileKind::Open).value(0);
}

QStringList WidgetPrompter::openFileNames(const FileDialog& dialog) {
  return runFileDialog(dialog, FileKind::OpenMany);
}

QString WidgetPrompter::saveFileName(const FileDialog& dialog) {
  return runFileDialog(dialog, FileKind::Save).value(0);
}

QString WidgetPrompter::existingDirectory(const FileDialog& dialog) {
  return runFileDialog(dialog, FileKind::Directory).value(0);
}

int WidgetPrompter::runModal(QDialog& dialog) {
  ModalScope scope(*this);
  return dialog.exec();
}

void WidgetPrompter::showModeless(QWidget& window) {
  window.show();
  window.raise();
  window.activateWindow();
}

void WidgetPrompter::showWait(const QString& text) {
  if (!wait_) wait_ = new WaitBox;  // freed by hideWait
  wait_->showText(text);
}

void WidgetPrompter::hideWait() {
  if (!wait_) return;
  wait_->close();
  delete wait_.data();
}

void WidgetPrompter::setBusyCursor(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  if (busy)
    QApplication::setOverrideCursor(Qt::WaitCursor);
  else
    QApplication::restoreOverrideCursor();
}

void WidgetPrompter::beep() { QApplication::beep(); }

namespace {

WidgetPrompter* installed = nullptr;

void removeWidgetPrompter() {
  if (&prompter() == installed) setPrompter(nullptr);
  delete installed;
  installed = nullptr;
}

// Qt's own dialogs (file dialog, context menus of edits, overwrite questions) speak German too.
void loadQtGermanTexts() {
  auto* translator = new QTranslator(qApp);
  if (translator->load(sys::germanLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                       QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(translator);
  else
    delete translator;
}

}  // namespace

void installWidgetPrompter() {
  if (installed) return;
  loadQtGermanTexts();
  keepTitlesWhole();
  installKeyRules();
  installed = new WidgetPrompter;
  setPrompter(installed);
  qAddPostRoutine(removeWidgetPrompter);
}

}  // namespace ui
