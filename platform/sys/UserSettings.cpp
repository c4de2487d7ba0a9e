#include "platform/sys/UserSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UserFolders.h"

namespace sys {

namespace {

struct Place {
  QString organisation, app, own, ownOrganisation;
  QStringList sections;
};

Place placeOf(const QString& key) {
  Place p;
  p.sections = key.split(QRegularExpression(QStringLiteral("[\\\\/]")), Qt::SkipEmptyParts);
  if (!p.sections.isEmpty() && p.sections.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
    p.sections.removeFirst();
  p.organisation = QCoreApplication::organizationName();
  p.app = QCoreApplication::applicationName();
  if (p.sections.size() >= 2) {
    p.organisation = p.sections.takeFirst();
    p.app = p.sections.takeFirst();
  }
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  p.own = QStringLiteral("%1/%2/%3.conf").arg(config, p.organisation, p.app);
  p.ownOrganisation = QStringLiteral("%1/%2.conf").arg(config, p.organisation);
  return p;
}

}  // namespace

std::unique_ptr<QSettings> userSettings(const QString& key) {
  const Place p = placeOf(key);
  std::unique_ptr<QSettings> settings;
  // QSettings reads the user's files of the application and of the organisation at once and would wait
  // for good on a pipe in their place: then the user's own settings are neither read nor saved, but the
  // machine-wide ones (read alone, no user file is touched) still count.
  if (!unreadableUserSettings(key).isEmpty()) {
    settings = std::make_unique<QSettings>(p.own + QStringLiteral("/"), QSettings::IniFormat);
    // As QSettings reads them: the program's file before the organisation's, the first folder first.
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.removeAll(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString& folder : folders)
      for (const QString& file : {QStringLiteral("%1/%2/%3.conf").arg(folder, p.organisation, p.app),
                                  QStringLiteral("%1/%2.conf").arg(folder, p.organisation)}) {
        if (!QFileInfo(file).isFile() || !plainOrMissing(file)) continue;
        const QSettings machine(file, QSettings::IniFormat);
        for (const QString& name : machine.allKeys())
          if (!settings->contains(name)) settings->setValue(name, machine.value(name));
      }
  } else {
    settings = std::make_unique<QSettings>(p.organisation, p.app);
  }
  for (const QString& group : p.sections) settings->beginGroup(group);
  return settings;
}

QString unreadableUserSettings(const QString& key) {
  const Place p = placeOf(key);
  if (!plainOrMissing(p.own)) return p.own;
  if (!plainOrMissing(p.ownOrganisation)) return p.ownOrganisation;
  return {};
}

void removeUnfinishedSettingsCopies(const QString& key) {
  const QString file = userSettings(key)->fileName();
  if (file.isEmpty()) return;
  const QFileInfo info(file);
  const QDir folder = info.absoluteDir();
  const QString prefix = info.fileName() + QLatin1Char('.');
  static const QRegularExpression kCopy(QStringLiteral("^[A-Za-z0-9]{6}$"));
  const auto copies = [&folder, &prefix] {
    QStringList found;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
      if (name.startsWith(prefix) && kCopy.match(name.mid(prefix.size())).hasMatch()) found << name;
    return found;
  };
  // Nearly every start finds none: the lock is taken only for a removal (taking it waits for the disk).
  if (copies().isEmpty()) return;
  // Settings are written under this lock; while another run holds it, its copy is not a leftover.
  QLockFile lock(file + QStringLiteral(".lock"));
  if (!lock.tryLock(0)) return;
  for (const QString& name : copies()) QFile::remove(folder.filePath(name));
}

namespace {

// Above this an INI file beside the program is none of the program's.
constexpr qint64 kIniMax = 1 << 20;

// The file's bytes when a plain file stands under the name; a link (a colleague's) lends nothing.
QByteArray plainFileBytes(const QString& APath) {
  QFile f;
  if (!adoptDescriptor(f, ::open(QFile::encodeName(APath).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                       QIODevice::ReadOnly))
    return {};
  struct stat st {};
  return ::fstat(f.handle(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kIniMax ? f.read(kIniMax) : QByteArray();
}

// Where the settings of an INI file that cannot be copied live: a folder that can neither be read nor
// made (the system's own), so that QSettings reads nothing there and writes nothing anywhere.
const char kNowhere[] = "/proc/self/klw-keine-kopie/";

class HeldIni : public QSettings {
 public:
  // ACopy: the private copy the settings work on; empty for settings in memory only.
  HeldIni(const QString& ACopy, const QString& AIniFile, const QByteArray& AOld)
      : QSettings(ACopy.isEmpty() ? QLatin1String(kNowhere) + QFileInfo(AIniFile).fileName() : ACopy, QSettings::IniFormat),
        copy_(ACopy),
        iniFile_(AIniFile),
        written_(AOld) {}
  ~HeldIni() override {
    save(nullptr);
    if (copy_.isEmpty()) return;
    QFile::remove(copy_);
  }
  HeldIni(const HeldIni&) = delete;
  HeldIni& operator=(const HeldIni&) = delete;

  bool save(QString* AError) {
    sync();
    if (copy_.isEmpty()) {
      if (AError) *AError = noTempFolderText(QString());
      return false;
    }
    const QByteArray now = plainFileBytes(copy_);
    // A file QSettings could not parse whole is written anew all the same, as QSettings does.
    if (status() == QSettings::AccessError) return false;
    if (now == written_) return true;
    QString error;
    const bool written = writeReplacing(
        iniFile_,
        [&now](const QString& APending) {
          QFile f;
          if (!adoptDescriptor(f, ::open(QFile::encodeName(APending).constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC),
                               QIODevice::WriteOnly))
            return false;
          // A new INI file is readable by the program's other users as QSettings made it (the umask's);
          // one replaced keeps the rights of the old one.
          const mode_t mask = ::umask(0);
          ::umask(mask);
          ::fchmod(f.handle(), 0666 & ~mask);
          return f.write(now) == now.size() && f.flush();
        },
        &error);
    if (!written) {
      if (AError) *AError = error;
      return false;
    }
    written_ = now;
    return true;
  }

 private:
  QString copy_;
  QString iniFile_;
  QByteArray written_;  // what the INI file holds as far as these settings know
};

}  // namespace

std::unique_ptr<QSettings> heldIniSettings(const QString& AIniFile, const QString& APrivateFolder) {
  const QByteArray old = plainFileBytes(AIniFile);
  if (!APrivateFolder.isEmpty() && privateFolderProblem(APrivateFolder).isEmpty()) {
    QTemporaryFile copy(QDir(APrivateFolder).filePath(QStringLiteral("ini-XXXXXX.ini")));
    copy.setAutoRemove(false);
    if (copy.open() && copy.write(old) == old.size() && copy.flush()) {
      copy.close();
      return std::make_unique<HeldIni>(copy.fileName(), AIniFile, old);
    }
    copy.remove();
  }
  // Read again by its name, a pipe a colleague put there meanwhile would hold the program up: settings
  // in memory only, empty.
  return std::make_unique<HeldIni>(QString(), AIniFile, old);
}

bool saveHeldIni(QSettings& ASettings, QString* AError) {
  auto* held = dynamic_cast<HeldIni*>(&ASettings);
  return !held || held->save(AError);
}

}  // namespace sys
