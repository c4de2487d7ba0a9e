#include "exchange/KLUpdateInstall.h"

#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QSettings>
#include <QVersionNumber>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "core/KLFile.h"
#include "platform/net/Transfer.h"
#include "platform/net/Signature.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/KLVersionInfo.h"
#include "platform/sys/Process.h"
#include "platform/sys/TempFolder.h"

namespace {

const QString kSteuer = QStringLiteral("KDQ_update.inf");
const QString kSignatur = QStringLiteral("KDQ_update.inf.sig");
const QString kDateien = QStringLiteral("Dateien");
const QString kDatenordner = QString::fromLatin1(kUpdateDatenordner);
// As large as a download may be; the control file names no sizes of its own.
constexpr qint64 kMaxDatei = qint64(1) << 30;
// The control file as the download takes it, the signature likewise.
constexpr qint64 kMaxSteuer = kUpdateSteuerdateiMax;
constexpr qint64 kMaxSignatur = 4096;
constexpr qint64 kMaxDatenordner = 4096;
// More than an update of 1000 files can hold.
constexpr int kMaxEintraege = 10000;
constexpr int kMaxTiefe = 64;
// What a terminal shows at once of a list of entries that do not belong.
constexpr int kMaxAufgezaehlt = 20;

// Set by SIGINT, SIGTERM or SIGHUP while an install runs: it stops at the next step and removes what it
// made.
volatile sig_atomic_t gSignal = 0;

void SignalMerken(int ASignal) { gSignal = ASignal; }

bool Abgebrochen() { return gSignal != 0; }

std::function<void(const char*)>& momentOverride() {
  static std::function<void(const char*)> moment;
  return moment;
}

// Reached the moment AName of an install (a test may interrupt it there); true when a signal came.
bool Moment(const char* AName) {
  if (momentOverride()) momentOverride()(AName);
  return Abgebrochen();
}

std::optional<QString>& privatBasisOverride() {
  static std::optional<QString> basis;
  return basis;
}

std::optional<TKLUpdateOrdner>& ordnerOverride() {
  static std::optional<TKLUpdateOrdner> ordner;
  return ordner;
}

QByteArray Pfad(const QString& APfad) { return QFile::encodeName(APfad); }

// Why a system call failed, in words an administrator acts on.
QString Grund(int AErrno) {
  switch (AErrno) {
    case EACCES:
    case EPERM:
      return QStringLiteral("es fehlt die Berechtigung");
    case ELOOP:
      return QStringLiteral("ein Verweis steht im Weg, oder ein Ordner wurde umbenannt oder durch einen anderen ersetzt");
    case ENOTDIR:
      return QStringLiteral("ein Teil des Pfads ist kein Ordner");
    case EISDIR:
      return QStringLiteral("dort steht ein Ordner");
    case EEXIST:
      return QStringLiteral("dort steht schon etwas anderes (etwa ein Verweis)");
    case ENOSPC:
    case EDQUOT:
      return QStringLiteral("der Datenträger ist voll");
    case EROFS:
      return QStringLiteral("der Datenträger ist schreibgeschützt");
    case ENOENT:
      return QStringLiteral("die Datei oder ein Ordner davor fehlt");
    default:
      return QStringLiteral("Systemfehler %1 (%2)").arg(AErrno).arg(QString::fromLocal8Bit(::strerror(AErrno)));
  }
}

// A list of names cut to what a screen shows, with the count of the rest.
QString Aufzaehlen(const QStringList& ANamen) {
  QStringList zeilen = ANamen.mid(0, kMaxAufgezaehlt);
  if (ANamen.size() > kMaxAufgezaehlt)
    zeilen << QStringLiteral("… und %1 weitere (insgesamt %2)").arg(ANamen.size() - kMaxAufgezaehlt).arg(ANamen.size());
  return QStringLiteral("\n  ") + zeilen.join(QStringLiteral("\n  "));
}

// Opens a file of the hand-off as one: a plain file, not through a link at its end, without waiting on a
// pipe, and not larger than AGrenze. -1 with the reason.
int HandOffOeffnen(const QString& APfad, qint64 AGrenze, const QString& AName, QString& AFehler, mode_t* AModus = nullptr) {
  const int fd = ::open(Pfad(APfad).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    AFehler = errno == ELOOP ? QStringLiteral("%1 „%2“ ist ein Verweis.").arg(AName, APfad)
                             : QStringLiteral("%1 „%2“ ist nicht lesbar: %3.").arg(AName, APfad, Grund(errno));
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    AFehler = QStringLiteral("%1 „%2“ ist keine gewöhnliche Datei.").arg(AName, APfad);
    return -1;
  }
  if (st.st_size > AGrenze) {
    ::close(fd);
    AFehler = QStringLiteral("%1 „%2“ ist größer als erlaubt (höchstens %3).").arg(AName, APfad, net::sizeText(AGrenze));
    return -1;
  }
  if (AModus) *AModus = st.st_mode;
  return fd;
}

// A small file of the hand-off, whole; false with the reason.
bool KleineDateiLesen(const QString& APfad, qint64 AGrenze, const QString& AName, QByteArray& AInhalt, QString& AFehler) {
  const int fd = HandOffOeffnen(APfad, AGrenze, AName, AFehler);
  if (fd < 0) return false;
  AInhalt.resize(AGrenze + 1);
  qint64 gelesen = 0;
  ssize_t n = 0;
  while (gelesen <= AGrenze && (n = ::read(fd, AInhalt.data() + gelesen, size_t(AGrenze + 1 - gelesen))) > 0) gelesen += n;
  ::close(fd);
  AInhalt.truncate(gelesen);
  if (n < 0) AFehler = QStringLiteral("%1 „%2“ ist nicht lesbar: %3.").arg(AName, APfad, Grund(errno));
  else if (gelesen > AGrenze)
    AFehler = QStringLiteral("%1 „%2“ ist größer als erlaubt (höchstens %3).").arg(AName, APfad, net::sizeText(AGrenze));
  return n >= 0 && gelesen <= AGrenze;
}

QString AbbruchText() {
  return QStringLiteral("Das Update wurde abgebrochen (Signal); es wurde nichts installiert und nichts zurückgelassen.");
}

// Catches the signals that end a command at the terminal (Ctrl+C, kill, a closed terminal) while it
// lives. Without SA_RESTART: a read or write waiting on a slow disk returns at once.
class SignaleAbfangen {
 public:
  SignaleAbfangen() {
    gSignal = 0;
    struct sigaction sa {};
    sa.sa_handler = SignalMerken;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < std::size(kSignale); ++i) ::sigaction(kSignale[i], &sa, &alt_[i]);
  }
  ~SignaleAbfangen() {
    for (size_t i = 0; i < std::size(kSignale); ++i) ::sigaction(kSignale[i], &alt_[i], nullptr);
  }
  SignaleAbfangen(const SignaleAbfangen&) = delete;
  SignaleAbfangen& operator=(const SignaleAbfangen&) = delete;
  static constexpr int kSignale[] = {SIGINT, SIGTERM, SIGHUP};

 private:
  struct sigaction alt_[std::size(kSignale)] {};
};

// Holds the signals back while the checked files take their places one after the other: the install
// then ends whole, and the signal is taken afterwards.
class SignaleAufhalten {
 public:
  SignaleAufhalten() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : SignaleAbfangen::kSignale) sigaddset(&set, s);
    ::sigprocmask(SIG_BLOCK, &set, &alt_);
  }
  ~SignaleAufhalten() { ::sigprocmask(SIG_SETMASK, &alt_, nullptr); }
  SignaleAufhalten(const SignaleAufhalten&) = delete;
  SignaleAufhalten& operator=(const SignaleAufhalten&) = delete;

 private:
  sigset_t alt_ {};
};

// Copies one file of the hand-off (never what a link points to) into the new file AName of the private
// folder AOrdner, at most AGrenze bytes. The copy's descriptor (read and write), or -1 with the reason:
// everything after it reads the copy through this descriptor.
int Kopieren(const QString& AQuelle, int AOrdner, const QByteArray& AName, qint64 AGrenze, const QString& ABezeichnung,
             mode_t& AModus, QString& AFehler) {
  const int in = HandOffOeffnen(AQuelle, AGrenze, ABezeichnung, AFehler, &AModus);
  if (in < 0) return -1;
  const int out = ::openat(AOrdner, AName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int fehler = out < 0 ? errno : 0;
  bool zuGross = false;
  char puffer[65536];
  qint64 gelesen = 0;
  while (fehler == 0 && !Abgebrochen()) {
    const ssize_t n = ::read(in, puffer, sizeof puffer);
    if (n <= 0) {
      if (n < 0) fehler = errno;
      break;
    }
    gelesen += n;
    // A file that grows while it is copied stops at the limit.
    if (gelesen > AGrenze) {
      zuGross = true;
      break;
    }
    UpdateDateiSchreiben(out, puffer, n, fehler);
  }
  ::close(in);
  if (Abgebrochen()) AFehler = AbbruchText();
  else if (zuGross)
    AFehler = QStringLiteral("%1 „%2“ ist größer als erlaubt (höchstens %3).").arg(ABezeichnung, AQuelle, net::sizeText(AGrenze));
  else if (fehler != 0)
    AFehler = QStringLiteral("%1 „%2“ konnte nicht in den privaten Ordner kopiert werden: %3.").arg(ABezeichnung, AQuelle, Grund(fehler));
  if (Abgebrochen() || zuGross || fehler != 0) {
    if (out >= 0) ::close(out);
    return -1;
  }
  return out;
}

// The SHA-256 sum of what the descriptor AFd holds, read from its start; empty when it cannot be read.
QByteArray Pruefsumme(int AFd) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  char puffer[65536];
  for (off_t stelle = 0;;) {
    if (Abgebrochen()) return {};
    const ssize_t n = ::pread(AFd, puffer, sizeof puffer, stelle);
    if (n < 0) return {};
    if (n == 0) break;
    hash.addData(QByteArrayView(puffer, n));
    stelle += n;
  }
  return hash.result();
}

// Every entry below ADir by its path relative to the hand-off; links and anything but folders and
// plain files go to AFremd. False when the hand-off holds more than any update does.
bool Erfassen(const QString& ADir, const QString& ARel, int ATiefe, QStringList& ADateien, QStringList& AOrdner,
              QStringList& AFremd) {
  const QFileInfoList eintraege =
      QDir(ADir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& e : eintraege) {
    if (ADateien.size() + AOrdner.size() + AFremd.size() > kMaxEintraege) return false;
    const QString rel = ARel.isEmpty() ? e.fileName() : ARel + QLatin1Char('/') + e.fileName();
    struct stat st {};
    if (::lstat(Pfad(e.filePath()).constData(), &st) != 0 || S_ISLNK(st.st_mode)) {
      AFremd << rel + QStringLiteral(" (ein Verweis)");
    } else if (S_ISDIR(st.st_mode)) {
      AOrdner << rel;
      if (ATiefe >= kMaxTiefe) AFremd << rel + QStringLiteral("/ (zu tief verschachtelt)");
      else if (!Erfassen(e.filePath(), rel, ATiefe + 1, ADateien, AOrdner, AFremd)) return false;
    } else if (S_ISREG(st.st_mode)) {
      ADateien << rel;
    } else {
      AFremd << rel + QStringLiteral(" (keine gewöhnliche Datei)");
    }
  }
  return true;
}

// Runs the writes into another user's data folder with that user's rights, so that nothing in a folder
// the user controls can lead root's writes elsewhere. Does nothing for the user already running. Root's
// own files (its checked copies, its new files in the program folder) are removed only after it ended.
class AlsBenutzer {
 public:
  explicit AlsBenutzer(uid_t AUid) {
    if (::geteuid() != 0 || AUid == 0) return;
    const passwd* pw = ::getpwuid(AUid);
    if (!pw) {
      fehler_ = true;
      return;
    }
    const gid_t gid = pw->pw_gid;
    gruppen_.resize(size_t(qMax(::getgroups(0, nullptr), 0)));
    if (!gruppen_.empty()) gruppen_.resize(size_t(qMax(::getgroups(int(gruppen_.size()), gruppen_.data()), 0)));
    fehler_ = ::setgroups(1, &gid) != 0 || ::setegid(gid) != 0 || ::seteuid(AUid) != 0;
    aktiv_ = true;
  }
  ~AlsBenutzer() {
    if (!aktiv_) return;
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(gruppen_.size(), gruppen_.data()) != 0) ::_exit(3);
  }
  AlsBenutzer(const AlsBenutzer&) = delete;
  AlsBenutzer& operator=(const AlsBenutzer&) = delete;
  bool ok() const { return !fehler_; }

 private:
  std::vector<gid_t> gruppen_;
  bool aktiv_ = false;
  bool fehler_ = false;
};

bool Innerhalb(const QString& APfad, const QString& ABasis) {
  return !ABasis.isEmpty() && (APfad + QLatin1Char('/')).startsWith(QDir::cleanPath(ABasis) + QLatin1Char('/'));
}

// The path with every link resolved as far as it exists; the rest as given.
QString Aufgeloest(const QString& APfad) {
  QString vorhanden = APfad, rest;
  while (!QFileInfo::exists(vorhanden) && vorhanden != QLatin1String("/")) {
    rest = QLatin1Char('/') + QFileInfo(vorhanden).fileName() + rest;
    vorhanden = QFileInfo(vorhanden).absolutePath();
  }
  const QString echt = QFileInfo(vorhanden).canonicalFilePath();
  return QDir::cleanPath((echt.isEmpty() ? vorhanden : echt) + rest);
}

struct Ziel {
  QString pfad;
  int geprueft = -1;  // the checked copy in root's private folder
  mode_t modus = 0;
  bool alsEigentuemer = false;
  QString neu;            // the new file beside the target, before the rename
  // The folders made for it, each in the folder above it held, and the target's folder, opened once:
  // the new file is made, renamed and removed there, whatever its name leads to meanwhile.
  std::shared_ptr<sys::MadeFolders> angelegt;
  std::shared_ptr<sys::HeldFolder> ordner;
};

// A line of root's note of what an install made: what, with whose rights, and the path.
// AKennung: the device and inode of the folder held for a new file, or of a folder made, so that the
// next install acts in that folder only.
QByteArray NotizZeile(const char* AWas, const QString& APfad, QPair<quint64, quint64> AKennung = {}) {
  return QByteArray(AWas) + ' ' + QByteArray::number(::geteuid()) + ' ' + Pfad(APfad).toHex() +
         (AKennung.second ? ' ' + QByteArray::number(AKennung.first) + ':' + QByteArray::number(AKennung.second) : QByteArray()) +
         '\n';
}

// The device and inode of a note's line, zeros where it names none.
QPair<quint64, quint64> NotizKennung(const QList<QByteArray>& ATeile) {
  const QList<QByteArray> zahlen = ATeile.size() == 4 ? ATeile.at(3).split(':') : QList<QByteArray>();
  bool geraet = false, knoten = false;
  const QPair<quint64, quint64> k{zahlen.value(0).toULongLong(&geraet), zahlen.value(1).toULongLong(&knoten)};
  return zahlen.size() == 2 && geraet && knoten ? k : QPair<quint64, quint64>{};
}

// Opens the target's folder, making the missing folders above the target, each 755 (explicitly: root's
// umask must not hide the program from its users), each in the folder above it held; an existing folder
// is left as it is. The folders made are noted before they are made, so that a refused install removes
// them again, and so does the next install after one that was killed.
bool OrdnerAnlegen(Ziel& AZiel, const std::function<void(const QByteArray&)>& ANotieren, int& AErrno) {
  const QString dir = QFileInfo(AZiel.pfad).absolutePath();
  AZiel.angelegt = std::make_shared<sys::MadeFolders>();
  AZiel.angelegt->madeHook = [](const QString&) { Moment("angelegt"); };
  const int fd = AZiel.angelegt->make(
      dir, 0755, true,
      [&ANotieren](const QString& APfad) {
        ANotieren(NotizZeile("ordner", APfad));
        return true;
      },
      [&ANotieren](const QString& APfad, quint64 AGeraet, quint64 AKnoten) {
        ANotieren(NotizZeile("ordnerid", APfad, {AGeraet, AKnoten}));
      });
  if (fd < 0) {
    AErrno = errno;
    return false;
  }
  AZiel.ordner = std::make_shared<sys::HeldFolder>(dir, fd);
  return true;
}

// Writes the checked copy (the descriptor AIn, opened in root's private folder) beside its target under
// a new name with its final mode; false with errno's value. The new name is noted in root's private
// folder before it is made, so that an install killed meanwhile is cleaned up by the next one.
bool Bereitstellen(Ziel& AZiel, int AIn, const std::function<void(const QByteArray&)>& ANotieren, int& AErrno) {
  if (!OrdnerAnlegen(AZiel, ANotieren, AErrno)) return false;
  const int ordner = AZiel.ordner->fd();
  struct stat alt {};
  mode_t modus = (AZiel.modus & 0111) ? 0755 : 0644;
  if (::fstatat(ordner, Pfad(QFileInfo(AZiel.pfad).fileName()).constData(), &alt, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(alt.st_mode)) {
      AErrno = EISDIR;
      return false;
    }
    // A replaced file keeps its mode (a program stays executable).
    if (S_ISREG(alt.st_mode)) modus = alt.st_mode & 07777;
  }
  int out = -1;
  for (int versuch = 0; versuch < 20 && out < 0; ++versuch) {
    const QString neu = AZiel.pfad + QStringLiteral(".update-%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    ANotieren(NotizZeile("neu", neu, AZiel.ordner->identity()));
    out = ::openat(ordner, Pfad(QFileInfo(neu).fileName()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0600);
    if (out >= 0) AZiel.neu = neu;
    else if (errno != EEXIST) break;
  }
  if (out < 0) {
    AErrno = errno;
    return false;
  }
  AErrno = 0;
  char puffer[65536];
  for (off_t stelle = 0; AErrno == 0;) {
    if (Abgebrochen()) {
      AErrno = EINTR;
      break;
    }
    const ssize_t n = ::pread(AIn, puffer, sizeof puffer, stelle);
    if (n <= 0) {
      if (n < 0) AErrno = errno ? errno : EIO;
      break;
    }
    UpdateDateiSchreiben(out, puffer, n, AErrno);
    stelle += n;
  }
  if (AErrno == 0 && (::fchmod(out, modus) != 0 || ::fsync(out) != 0)) AErrno = errno;
  if (::close(out) != 0 && AErrno == 0) AErrno = errno;
  return AErrno == 0;
}

// The portable edition keeps its data in "Daten" beside the program, as its setup says.
bool Portabel(const QString& AProgDir) {
  const QSettings setup(AProgDir + QStringLiteral("/setup.ini"), QSettings::IniFormat);
  return setup.value(QStringLiteral("SETUP/PV"), 0).toInt() == 1;
}

TKLUpdateInstallation Fehler(const QString& AText) {
  TKLUpdateInstallation r;
  r.Fehler = AText;
  return r;
}

QString Benutzername(uid_t AUid) {
  const passwd* pw = ::getpwuid(AUid);
  return pw && pw->pw_name ? QString::fromLocal8Bit(pw->pw_name) : QString::number(AUid);
}

// Where root's private folders are made: root's own temporary folder, never one the caller's
// environment (TMPDIR) names.
QString PrivatBasis() {
  if (const std::optional<QString>& basis = privatBasisOverride(); basis) return *basis;
  return QStringLiteral("/tmp");
}

const char kNotiz[] = ".klw-eigen";
const QByteArray kNotizKopf = QByteArrayLiteral("KLW-Update 1");

// Removes the entries the folder AOrdner holds that are plain files: root's checked copies and, last,
// its note, so that a run killed in between leaves a folder the next install still knows as its own.
void KopienEntfernen(int AOrdner) {
  const int liste = ::dup(AOrdner);
  DIR* dir = liste >= 0 ? ::fdopendir(liste) : nullptr;
  if (!dir) {
    if (liste >= 0) ::close(liste);
    return;
  }
  QList<QByteArray> namen;
  while (const dirent* e = ::readdir(dir)) namen << QByteArray(e->d_name);
  ::closedir(dir);
  namen.removeAll(QByteArray(kNotiz));
  for (const QByteArray& name : namen) {
    struct stat st {};
    if (::fstatat(AOrdner, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      ::unlinkat(AOrdner, name.constData(), 0);
      Moment("entfernt");
    }
  }
  struct stat st {};
  if (::fstatat(AOrdner, kNotiz, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) ::unlinkat(AOrdner, kNotiz, 0);
}

// Removes the folder APfad, emptied through AOrdner, while its name still holds it.
void PrivatOrdnerEntfernen(int AOrdner, const QString& APfad) {
  KopienEntfernen(AOrdner);
  struct stat gehalten {}, benannt {};
  if (::fstat(AOrdner, &gehalten) == 0 && ::lstat(Pfad(APfad).constData(), &benannt) == 0 &&
      gehalten.st_dev == benannt.st_dev && gehalten.st_ino == benannt.st_ino)
    ::rmdir(Pfad(APfad).constData());
}

// Undoes what a note lists, last first: the new files beside their targets and the folders made for
// them, each with the rights it was made with. A file that took its target's place is gone from its
// new name; a folder that holds anything stays.
void NotizRueckgaengig(const QList<QByteArray>& AZeilen) {
  QHash<QByteArray, QPair<quint64, quint64>> gemacht;  // the folders made, as made
  for (const QByteArray& zeile : AZeilen)
    if (const QList<QByteArray> teile = zeile.split(' '); teile.size() == 4 && teile.at(0) == "ordnerid")
      gemacht.insert(QByteArray::fromHex(teile.at(2)), NotizKennung(teile));
  for (auto z = AZeilen.crbegin(); z != AZeilen.crend(); ++z) {
    const QList<QByteArray> teile = z->split(' ');
    if (teile.size() != 3 && teile.size() != 4) continue;
    bool zahl = false;
    const uint uid = teile.at(1).toUInt(&zahl);
    const QByteArray pfad = QByteArray::fromHex(teile.at(2));
    if (!zahl || !pfad.startsWith('/') || pfad.contains('\0')) continue;
    const AlsBenutzer als{uid_t(uid)};
    if (!als.ok()) continue;
    const QString datei = QFile::decodeName(pfad);
    // Each in its folder opened the whole way checked, and only in the folder the install held: never
    // through another user's link, nor in a folder put under the name since.
    if (teile.at(0) == "neu") {
      const sys::HeldFolder ordner(QFileInfo(datei).absolutePath());
      const QPair<quint64, quint64> kennung = NotizKennung(teile);
      const QByteArray name = Pfad(QFileInfo(datei).fileName());
      struct stat st {};
      if (ordner.ok() && (kennung.second == 0 || ordner.identity() == kennung) &&
          ::fstatat(ordner.fd(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
          st.st_uid == uid_t(uid))
        ::unlinkat(ordner.fd(), name.constData(), 0);
    } else if (teile.at(0) == "ordner") {
      const QPair<quint64, quint64> kennung = gemacht.value(pfad);
      sys::removeMadeFolder(datei, kennung.first, kennung.second);
    }
  }
}

// The note of the private folder AOrdner when it is one an install of this user (root) wrote: its
// process and start time, and the lines of what it made. False else.
bool NotizLesen(int AOrdner, qint64& APid, qint64& AStart, QList<QByteArray>& AZeilen) {
  const int fd = ::openat(AOrdner, kNotiz, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  QByteArray text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && st.st_size <= (1 << 20)) {
    text.resize(qsizetype(st.st_size));
    if (::pread(fd, text.data(), size_t(text.size()), 0) != text.size()) text.clear();
  }
  ::close(fd);
  QList<QByteArray> zeilen = text.split('\n');
  if (zeilen.size() < 2 || zeilen.at(0) != kNotizKopf) return false;
  const QList<QByteArray> lauf = zeilen.at(1).split(' ');
  bool ok = lauf.size() == 2;
  APid = ok ? lauf.at(0).toLongLong(&ok) : 0;
  AStart = ok ? lauf.at(1).toLongLong(&ok) : 0;
  AZeilen = zeilen.mid(2);
  return ok;
}

// Removes what installs that ended without cleaning up left (killed, or the machine went down): their
// private folders in root's temporary folder, and the new files and folders their notes list. Only
// folders of this user (root), private, holding the note such an install wrote; those of an install
// that still runs stay.
void ResteEntfernen() {
  const QString basis = PrivatBasis();
  for (const QString& name : QDir(basis).entryList({QStringLiteral("klw-update-*")}, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
    const QString pfad = QDir(basis).filePath(name);
    const int fd = ::open(Pfad(pfad).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    qint64 pid = 0, start = 0;
    QList<QByteArray> zeilen;
    if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
        NotizLesen(fd, pid, start, zeilen) && !sys::processRuns(pid, start)) {
      NotizRueckgaengig(zeilen);
      PrivatOrdnerEntfernen(fd, pfad);
    }
    ::close(fd);
  }
}

// A fresh folder only root may write, in root's own temporary folder, held by its descriptor; with the
// note of this install, to which everything made beside the targets is added before it is made.
// Removed with what it holds when the object ends.
class PrivatOrdner {
 public:
  bool anlegen(QString& AFehler) {
    QByteArray vorlage = Pfad(QDir(PrivatBasis()).filePath(QStringLiteral("klw-update-XXXXXX")));
    if (!::mkdtemp(vorlage.data())) {
      AFehler = QStringLiteral("Kein privater Ordner für die Prüfung in „%1“: %2.").arg(PrivatBasis(), Grund(errno));
      return false;
    }
    pfad_ = QFile::decodeName(vorlage);
    fd_ = ::open(vorlage.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_uid != ::geteuid() || ::fchmod(fd_, 0700) != 0) {
      AFehler = QStringLiteral("Der private Ordner „%1“ für die Prüfung wurde beim Anlegen ersetzt.").arg(pfad_);
      return false;
    }
    // The folder above must not let anybody else swap the folder's name for another.
    if (const QString problem = sys::privateFolderProblem(pfad_); !problem.isEmpty()) {
      AFehler = QStringLiteral("Kein privater Ordner für die Prüfung: %1.").arg(problem);
      return false;
    }
    notiz_ = ::openat(fd_, kNotiz, O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    const QByteArray kopf = kNotizKopf + '\n' + QByteArray::number(::getpid()) + ' ' +
                            QByteArray::number(sys::processStart(::getpid())) + '\n';
    if (notiz_ < 0 || ::write(notiz_, kopf.constData(), size_t(kopf.size())) != kopf.size()) {
      AFehler = QStringLiteral("Im privaten Ordner „%1“ kann nichts angelegt werden: %2.").arg(pfad_, Grund(errno));
      return false;
    }
    return true;
  }
  ~PrivatOrdner() {
    if (notiz_ >= 0) ::close(notiz_);
    if (fd_ >= 0) {
      PrivatOrdnerEntfernen(fd_, pfad_);
      ::close(fd_);
    } else if (!pfad_.isEmpty()) {
      ::rmdir(Pfad(pfad_).constData());
    }
  }
  int fd() const { return fd_; }
  // The path by which a reader reaches AName through the folder's descriptor.
  QString durch(const QString& AName) const { return QStringLiteral("/proc/self/fd/%1/%2").arg(fd_).arg(AName); }
  void notieren(const QByteArray& AZeile) const {
    if (notiz_ >= 0) (void)!::write(notiz_, AZeile.constData(), size_t(AZeile.size()));
  }

 private:
  QString pfad_;
  int fd_ = -1;
  int notiz_ = -1;
};

}  // namespace

QString UpdateFehlerGrund(int AErrno) { return Grund(AErrno); }

QString TKLUpdateInstallation::Bericht() const {
  if (!ok) return QStringLiteral("Das Update wurde nicht installiert. ") + Fehler;
  return QStringLiteral("Das Update auf Version %1 wurde installiert:\n  ").arg(Version) +
         Dateien.join(QStringLiteral("\n  "));
}

TKLUpdateOrdner UpdateInstallOrdner(const QString& ADatenordner) {
  TKLUpdateOrdner o;
  if (ordnerOverride()) {
    o.ProgDir = ordnerOverride()->ProgDir;
    o.ParentDir = ordnerOverride()->ParentDir;
  } else {
    o.ProgDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
    o.ParentDir = QFileInfo(o.ProgDir).absolutePath();
  }
  o.Portabel = Portabel(o.ProgDir);
  if (o.Portabel) {
    o.DataDir = o.ProgDir + QStringLiteral("/Daten");
    return o;
  }
  // As the user's program wrote it: an absolute path without "..", else none.
  const QString dir = ADatenordner.trimmed();
  if (QDir::isAbsolutePath(dir) && !dir.split(QLatin1Char('/')).contains(QStringLiteral("..")) &&
      QDir::cleanPath(dir) != QLatin1String("/"))
    o.DataDir = QDir::cleanPath(dir);
  return o;
}

UpdateInstallOrdnerOverride::UpdateInstallOrdnerOverride(const TKLUpdateOrdner& AOrdner, const QString& APrivatBasis,
                                                         const std::function<void(const char*)>& AMoment) {
  ordnerOverride() = AOrdner;
  if (!APrivatBasis.isEmpty()) privatBasisOverride() = APrivatBasis;
  momentOverride() = AMoment;
}

UpdateInstallOrdnerOverride::~UpdateInstallOrdnerOverride() {
  ordnerOverride().reset();
  privatBasisOverride().reset();
  momentOverride() = {};
}

TKLUpdateInstallation UpdateUebergabeInstallieren(const QString& AOrdner) {
  // Interrupted, it removes what it made on its way out.
  const SignaleAbfangen signale;
  const QString ordner = QDir::cleanPath(QDir(AOrdner).absolutePath());
  struct stat st {};
  if (::lstat(Pfad(ordner).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    return Fehler(QStringLiteral("Den Übergabeordner „%1“ gibt es nicht (oder er ist ein Verweis).").arg(ordner));
  const uid_t eigentuemer = st.st_uid;

  // What the hand-off holds, before anything of it is read.
  QStringList dateien, ordnerListe, fremd;
  if (!Erfassen(ordner, QString(), 0, dateien, ordnerListe, fremd))
    return Fehler(QStringLiteral("Der Übergabeordner „%1“ enthält mehr als %2 Einträge; so viele hat kein Update.")
                      .arg(ordner)
                      .arg(kMaxEintraege));
  if (!fremd.isEmpty())
    return Fehler(QStringLiteral("Der Übergabeordner „%1“ enthält, was nicht zu einem Update gehört:").arg(ordner) +
                  Aufzaehlen(fremd));
  if (!dateien.contains(kSteuer) || !dateien.contains(kSignatur))
    return Fehler(QStringLiteral("Im Übergabeordner „%1“ fehlen die Update-Steuerdatei „%2“ oder ihre Signatur „%3“.")
                      .arg(ordner, kSteuer, kSignatur));

  // The signature and the control file are small: both are checked before any other file is copied.
  QString fehler;
  QByteArray signaturText;
  if (!KleineDateiLesen(QDir(ordner).filePath(kSignatur), kMaxSignatur, QStringLiteral("Die Signatur"), signaturText,
                        fehler))
    return Fehler(fehler);

  // A fresh folder only the administrator may write: what is checked there stays as it was checked.
  // What an earlier install left that ended without cleaning up goes first.
  ResteEntfernen();
  PrivatOrdner privat;
  if (!privat.anlegen(fehler)) return Fehler(fehler);
  // Each checked copy is closed when the install ends, before its folder is removed.
  std::vector<int> kopien;
  struct KopienSchliessen {
    std::vector<int>& fds;
    ~KopienSchliessen() {
      for (int fd : fds) ::close(fd);
    }
  } schliessen{kopien};

  mode_t modus = 0;
  const int steuerFd = Kopieren(QDir(ordner).filePath(kSteuer), privat.fd(), Pfad(kSteuer), kMaxSteuer,
                                QStringLiteral("Die Update-Steuerdatei"), modus, fehler);
  if (steuerFd < 0) return Fehler(fehler);
  kopien.push_back(steuerFd);
  if (Moment("signatur")) return Fehler(AbbruchText());
  const QString steuer = privat.durch(kSteuer);
  if (!net::verifyFileSignature(steuer, signaturText)) {
    if (Abgebrochen()) return Fehler(AbbruchText());
    const net::KeyFolderReport schluessel = net::readKeyFolder();
    return Fehler(net::signatureMismatchLines(
                      QStringLiteral("Die Signatur der Update-Steuerdatei „%1“ passt nicht: Die Datei wurde verändert "
                                     "oder mit einem Schlüssel signiert, dem dieser Rechner nicht vertraut.")
                          .arg(QDir(ordner).filePath(kSteuer)),
                      schluessel.files, schluessel.notes, schluessel.refused)
                      .join(QLatin1Char('\n')));
  }

  // The data folder as the hand-off names it; its files are written with the rights of the hand-off's owner.
  QByteArray datenordner;
  if (dateien.contains(kDatenordner) &&
      !KleineDateiLesen(QDir(ordner).filePath(kDatenordner), kMaxDatenordner, QStringLiteral("Die Datei"), datenordner,
                        fehler))
    return Fehler(fehler);
  const TKLUpdateOrdner ziele = UpdateInstallOrdner(QString::fromUtf8(datenordner));
  TKLUpdateInfo info;
  if (!UpdateInfoLesen(steuer, ziele, info, fehler)) return Fehler(fehler);
  const QVersionNumber installiert = QVersionNumber::fromString(QStringLiteral(KLW_PRODUCT_VERSION));
  if (QVersionNumber::fromString(info.Version) <= installiert)
    return Fehler(QStringLiteral("Die Version %1 des Updates ist nicht neuer als die installierte Version %2.")
                      .arg(info.Version, installiert.toString()));
  const QString programmEcht = Aufgeloest(ziele.ProgDir);

  // Exactly the listed files, and the folders that lead to them.
  QSet<QString> erwartet, wege{kDateien};
  for (const TKLUpdateDatei& d : info.Dateien) {
    const QString rel = kDateien + QDir::cleanPath(d.Ziel);
    erwartet << rel;
    for (QString w = QFileInfo(rel).path(); w != kDateien && w != QLatin1String("."); w = QFileInfo(w).path()) wege << w;
  }
  QStringList zuViel;
  for (const QString& d : dateien)
    if (d != kSteuer && d != kSignatur && d != kDatenordner && !erwartet.contains(d)) zuViel << d;
  for (const QString& o : ordnerListe)
    if (!wege.contains(o)) zuViel << o + QLatin1Char('/');
  if (!zuViel.isEmpty())
    return Fehler(QStringLiteral("Der Übergabeordner „%1“ enthält, was nicht zu einem Update gehört:").arg(ordner) +
                  Aufzaehlen(zuViel));

  // Each file copied into the private folder and checked against its signed sum there.
  std::vector<Ziel> liste;
  for (int i = 0; i < info.Dateien.size(); ++i) {
    const TKLUpdateDatei& d = info.Dateien.at(i);
    const QString rel = kDateien + QDir::cleanPath(d.Ziel);
    Ziel z;
    z.pfad = QDir::cleanPath(d.Ziel);
    // Which targets the data folder decides: those are the user's, never root's.
    z.alsEigentuemer = d.ImDatenordner;
    // The portable edition's data folder is part of the program folder; any other never reaches into it,
    // also not through a link.
    if (z.alsEigentuemer && !ziele.Portabel &&
        (Innerhalb(z.pfad, ziele.ProgDir) || Innerhalb(Aufgeloest(z.pfad), programmEcht)))
      return Fehler(QStringLiteral("Das Ziel „%1“ im Datenordner „%2“ liegt im Programmordner „%3“; dorthin wird keine "
                                   "Datei des Datenordners geschrieben.")
                        .arg(z.pfad, ziele.DataDir, ziele.ProgDir));
    if (!dateien.contains(rel))
      return Fehler(QStringLiteral("Im Übergabeordner fehlt die Datei „%1“ für „%2“.").arg(rel, z.pfad));
    z.geprueft = Kopieren(QDir(ordner).filePath(rel), privat.fd(), QByteArray::number(i), kMaxDatei,
                          QStringLiteral("Die Datei"), z.modus, fehler);
    if (z.geprueft < 0) return Fehler(fehler);
    kopien.push_back(z.geprueft);
    const QByteArray summe = Pruefsumme(z.geprueft);
    if (Moment("kopiert")) return Fehler(AbbruchText());
    if (summe != d.SHA256)
      return Fehler(QStringLiteral("Die Datei „%1“ stimmt nicht mit ihrer Prüfsumme in der Update-Steuerdatei überein.")
                        .arg(QDir(ordner).filePath(rel)));
    liste.push_back(z);
  }

  if (Moment("geprueft")) return Fehler(AbbruchText());
  // Every new file beside its target first; only when all are there, each replaces its target. Called
  // with root's rights only: each leftover is removed with the rights it was made with.
  const auto verwerfen = [&] {
    for (auto z = liste.rbegin(); z != liste.rend(); ++z) {
      const AlsBenutzer als(z->alsEigentuemer ? eigentuemer : 0);
      if (!z->neu.isEmpty() && z->ordner) ::unlinkat(z->ordner->fd(), Pfad(QFileInfo(z->neu).fileName()).constData(), 0);
      if (z->angelegt) z->angelegt->remove();
    }
  };
  const auto wessen = [&](const Ziel& z) {
    return z.alsEigentuemer ? QStringLiteral(" (geschrieben mit den Rechten von „%1“)").arg(Benutzername(eigentuemer))
                            : QString();
  };
  for (Ziel& z : liste) {
    int grund = 0;
    bool ok = false;
    {
      const AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
      if (!als.ok()) grund = EPERM;
      else ok = Bereitstellen(z, z.geprueft, [&privat](const QByteArray& AZeile) { privat.notieren(AZeile); }, grund);
    }
    if (!ok || Moment("bereitgestellt")) {
      verwerfen();
      if (Abgebrochen()) return Fehler(AbbruchText());
      return Fehler(QStringLiteral("„%1“ konnte nicht geschrieben werden: %2%3; es wurde nichts installiert.")
                        .arg(z.pfad, Grund(grund), wessen(z)));
    }
  }
  TKLUpdateInstallation r;
  r.Version = info.Version;
  // From here on the install ends whole: a signal waits until every file took its place.
  const SignaleAufhalten aufhalten;
  for (Ziel& z : liste) {
    int grund = 0;
    {
      const AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
      // In the folder held, and only while its name still leads there: else the program would not find
      // its file.
      if (!z.ordner->stillNamed()) grund = ELOOP;
      else if (::renameat(z.ordner->fd(), Pfad(QFileInfo(z.neu).fileName()).constData(), z.ordner->fd(),
                          Pfad(QFileInfo(z.pfad).fileName()).constData()) != 0)
        grund = errno;
    }
    if (grund != 0) {
      verwerfen();
      r.Fehler = QStringLiteral("„%1“ konnte nicht ersetzt werden: %2%3. Bereits installiert: %4")
                     .arg(z.pfad, Grund(grund), wessen(z),
                          r.Dateien.isEmpty() ? QStringLiteral("nichts") : r.Dateien.join(QStringLiteral(", ")));
      return r;
    }
    z.neu.clear();
    z.angelegt->keep();
    r.Dateien << z.pfad;
    Moment("ersetzt");
  }
  r.ok = true;
  return r;
}
