#include "exchange/KLUpdateInstall.h"

#include <fcntl.h>
#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>
#include <QVersionNumber>
#include <optional>
#include <vector>

#include "core/KLFile.h"
#include "platform/net/Transfer.h"
#include "platform/net/Signature.h"
#include "platform/sys/KLVersionInfo.h"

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
      return QStringLiteral("ein Verweis steht im Weg");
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

// Copies one file of the hand-off (never what a link points to) into a new file, at most AGrenze bytes;
// false with the reason.
bool Kopieren(const QString& AQuelle, const QString& AZiel, qint64 AGrenze, const QString& AName, mode_t& AModus,
              QString& AFehler) {
  const int in = HandOffOeffnen(AQuelle, AGrenze, AName, AFehler, &AModus);
  if (in < 0) return false;
  const int out = ::open(Pfad(AZiel).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int fehler = out < 0 ? errno : 0;
  bool zuGross = false;
  char puffer[65536];
  qint64 gelesen = 0;
  while (fehler == 0) {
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
  if (out >= 0 && ::close(out) != 0 && fehler == 0) fehler = errno;
  if (zuGross)
    AFehler = QStringLiteral("%1 „%2“ ist größer als erlaubt (höchstens %3).").arg(AName, AQuelle, net::sizeText(AGrenze));
  else if (fehler != 0)
    AFehler = QStringLiteral("%1 „%2“ konnte nicht in den privaten Ordner „%3“ kopiert werden: %4.")
                  .arg(AName, AQuelle, QFileInfo(AZiel).absolutePath(), Grund(fehler));
  return !zuGross && fehler == 0;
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
  QString geprueft;  // the checked copy in the private folder
  mode_t modus = 0;
  bool alsEigentuemer = false;
  QString neu;            // the new file beside the target, before the rename
  QStringList angelegt;   // the folders made for it, outermost first
};

// Creates the missing folders above the target, each 755; an existing folder is left as it is. The
// folders made are noted, so that a refused install removes them again.
bool OrdnerAnlegen(Ziel& AZiel, int& AErrno) {
  const QStringList teile = QFileInfo(AZiel.pfad).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString dir;
  for (const QString& teil : teile) {
    dir += QLatin1Char('/') + teil;
    struct stat st {};
    if (::stat(Pfad(dir).constData(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      AErrno = ENOTDIR;
      return false;
    }
    // Explicitly 755: root's umask must not hide the program from its users.
    if (::mkdir(Pfad(dir).constData(), 0755) != 0) {
      AErrno = errno;
      return false;
    }
    AZiel.angelegt << dir;
    if (::chmod(Pfad(dir).constData(), 0755) != 0) {
      AErrno = errno;
      return false;
    }
  }
  return true;
}

// Writes the checked copy (opened before the rights may have changed) beside its target under a new
// name with its final mode; false with errno's value.
bool Bereitstellen(Ziel& AZiel, QFile& AIn, int& AErrno) {
  if (!OrdnerAnlegen(AZiel, AErrno)) return false;
  struct stat alt {};
  mode_t modus = (AZiel.modus & 0111) ? 0755 : 0644;
  if (::lstat(Pfad(AZiel.pfad).constData(), &alt) == 0) {
    if (S_ISDIR(alt.st_mode)) {
      AErrno = EISDIR;
      return false;
    }
    // A replaced file keeps its mode (a program stays executable).
    if (S_ISREG(alt.st_mode)) modus = alt.st_mode & 07777;
  }
  QByteArray vorlage = Pfad(AZiel.pfad + QStringLiteral(".update-XXXXXX"));
  const int out = ::mkstemp(vorlage.data());
  if (out < 0) {
    AErrno = errno;
    return false;
  }
  AZiel.neu = QFile::decodeName(vorlage);
  AErrno = 0;
  while (AErrno == 0 && !AIn.atEnd()) {
    const QByteArray teil = AIn.read(65536);
    if (teil.isEmpty()) AErrno = EIO;
    else UpdateDateiSchreiben(out, teil.constData(), teil.size(), AErrno);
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

UpdateInstallOrdnerOverride::UpdateInstallOrdnerOverride(const TKLUpdateOrdner& AOrdner) { ordnerOverride() = AOrdner; }

UpdateInstallOrdnerOverride::~UpdateInstallOrdnerOverride() { ordnerOverride().reset(); }

TKLUpdateInstallation UpdateUebergabeInstallieren(const QString& AOrdner) {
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
  QByteArray vorlage = Pfad(QDir(QDir::tempPath()).filePath(QStringLiteral("klw-update-XXXXXX")));
  if (!::mkdtemp(vorlage.data()))
    return Fehler(QStringLiteral("Kein privater Ordner für die Prüfung in „%1“: %2.").arg(QDir::tempPath(), Grund(errno)));
  const QString privat = QFile::decodeName(vorlage);
  ::chmod(vorlage.constData(), 0700);
  struct Aufraeumen {
    QString dir;
    ~Aufraeumen() { QDir(dir).removeRecursively(); }
  } aufraeumen{privat};

  mode_t modus = 0;
  const QString steuer = QDir(privat).filePath(kSteuer);
  if (!Kopieren(QDir(ordner).filePath(kSteuer), steuer, kMaxSteuer, QStringLiteral("Die Update-Steuerdatei"), modus,
                fehler))
    return Fehler(fehler);
  if (!net::verifyFileSignature(steuer, signaturText)) {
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
    z.geprueft = QDir(privat).filePath(QString::number(i));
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
    if (!Kopieren(QDir(ordner).filePath(rel), z.geprueft, kMaxDatei, QStringLiteral("Die Datei"), z.modus, fehler))
      return Fehler(fehler);
    if (net::sha256OfFile(z.geprueft) != d.SHA256)
      return Fehler(QStringLiteral("Die Datei „%1“ stimmt nicht mit ihrer Prüfsumme in der Update-Steuerdatei überein.")
                        .arg(QDir(ordner).filePath(rel)));
    liste.push_back(z);
  }

  // Every new file beside its target first; only when all are there, each replaces its target. Called
  // with root's rights only: each leftover is removed with the rights it was made with.
  const auto verwerfen = [&] {
    for (auto z = liste.rbegin(); z != liste.rend(); ++z) {
      const AlsBenutzer als(z->alsEigentuemer ? eigentuemer : 0);
      if (!z->neu.isEmpty()) ::unlink(Pfad(z->neu).constData());
      for (auto dir = z->angelegt.crbegin(); dir != z->angelegt.crend(); ++dir) ::rmdir(Pfad(*dir).constData());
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
      QFile in(z.geprueft);
      const bool offen = in.open(QIODevice::ReadOnly);
      const AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
      if (!offen) grund = EIO;
      else if (!als.ok()) grund = EPERM;
      else ok = Bereitstellen(z, in, grund);
    }
    if (!ok) {
      verwerfen();
      return Fehler(QStringLiteral("„%1“ konnte nicht geschrieben werden: %2%3; es wurde nichts installiert.")
                        .arg(z.pfad, Grund(grund), wessen(z)));
    }
  }
  TKLUpdateInstallation r;
  r.Version = info.Version;
  for (Ziel& z : liste) {
    int grund = 0;
    {
      const AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
      if (::rename(Pfad(z.neu).constData(), Pfad(z.pfad).constData()) != 0) grund = errno;
    }
    if (grund != 0) {
      verwerfen();
      r.Fehler = QStringLiteral("„%1“ konnte nicht ersetzt werden: %2%3. Bereits installiert: %4")
                     .arg(z.pfad, Grund(grund), wessen(z),
                          r.Dateien.isEmpty() ? QStringLiteral("nichts") : r.Dateien.join(QStringLiteral(", ")));
      return r;
    }
    z.neu.clear();
    z.angelegt.clear();
    r.Dateien << z.pfad;
  }
  r.ok = true;
  return r;
}
