#include "exchange/KLUpdateInstall.h"

#include <fcntl.h>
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
#include "platform/net/Signature.h"
#include "platform/sys/KLVersionInfo.h"

namespace {

const QString kSteuer = QStringLiteral("KDQ_update.inf");
const QString kSignatur = QStringLiteral("KDQ_update.inf.sig");
const QString kDateien = QStringLiteral("Dateien");
// As large as a download may be.
constexpr qint64 kMaxDatei = qint64(1) << 30;

std::optional<TKLUpdateOrdner>& ordnerOverride() {
  static std::optional<TKLUpdateOrdner> ordner;
  return ordner;
}

QByteArray Pfad(const QString& APfad) { return QFile::encodeName(APfad); }

// Copies one plain file (never what a link points to) into a new file; false with the reason.
bool Kopieren(const QString& AQuelle, const QString& AZiel, mode_t& AModus, QString& AFehler) {
  const int in = ::open(Pfad(AQuelle).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat st {};
  if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDatei) {
    if (in >= 0) ::close(in);
    AFehler = QStringLiteral("„%1“ ist keine lesbare Datei.").arg(AQuelle);
    return false;
  }
  AModus = st.st_mode;
  const int out = ::open(Pfad(AZiel).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  bool ok = out >= 0;
  char puffer[65536];
  qint64 gelesen = 0;
  while (ok) {
    const ssize_t n = ::read(in, puffer, sizeof puffer);
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    gelesen += n;
    ok = gelesen <= kMaxDatei && ::write(out, puffer, size_t(n)) == n;
  }
  ::close(in);
  if (out >= 0) ok = ::close(out) == 0 && ok;
  if (!ok) AFehler = QStringLiteral("„%1“ konnte nicht kopiert werden.").arg(AQuelle);
  return ok;
}

// Every entry below ADir by its path relative to the hand-off; links and anything but folders and
// plain files go to AFremd.
void Erfassen(const QString& ADir, const QString& ARel, QStringList& ADateien, QStringList& AOrdner,
              QStringList& AFremd) {
  const QFileInfoList eintraege =
      QDir(ADir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& e : eintraege) {
    const QString rel = ARel.isEmpty() ? e.fileName() : ARel + QLatin1Char('/') + e.fileName();
    struct stat st {};
    if (::lstat(Pfad(e.filePath()).constData(), &st) != 0 || S_ISLNK(st.st_mode)) {
      AFremd << rel + QStringLiteral(" (ein Verweis)");
    } else if (S_ISDIR(st.st_mode)) {
      AOrdner << rel;
      Erfassen(e.filePath(), rel, ADateien, AOrdner, AFremd);
    } else if (S_ISREG(st.st_mode)) {
      ADateien << rel;
    } else {
      AFremd << rel + QStringLiteral(" (keine gewöhnliche Datei)");
    }
  }
}

// Runs the writes into another user's data folder with that user's rights, so that nothing in a folder
// the user controls can lead root's writes elsewhere. Does nothing for the user already running.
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

// Creates the missing folders above APfad, each 755; an existing folder is left as it is.
bool OrdnerAnlegen(const QString& APfad) {
  const QStringList teile = QFileInfo(APfad).absolutePath().split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString dir;
  for (const QString& teil : teile) {
    dir += QLatin1Char('/') + teil;
    struct stat st {};
    if (::stat(Pfad(dir).constData(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // Explicitly 755: root's umask must not hide the program from its users.
    if (::mkdir(Pfad(dir).constData(), 0755) != 0 || ::chmod(Pfad(dir).constData(), 0755) != 0) return false;
  }
  return true;
}

bool Innerhalb(const QString& APfad, const QString& ABasis) {
  return !ABasis.isEmpty() && APfad.startsWith(QDir::cleanPath(ABasis) + QLatin1Char('/'));
}

struct Ziel {
  QString pfad;
  QString geprueft;  // the checked copy in the private folder
  mode_t modus = 0;
  bool alsEigentuemer = false;
  QString neu;  // the new file beside the target, before the rename
};

// Writes the checked copy (opened before the rights may have changed) beside its target under a new
// name with its final mode.
bool Bereitstellen(Ziel& AZiel, QFile& AIn) {
  if (!OrdnerAnlegen(AZiel.pfad)) return false;
  struct stat alt {};
  mode_t modus = (AZiel.modus & 0111) ? 0755 : 0644;
  if (::lstat(Pfad(AZiel.pfad).constData(), &alt) == 0) {
    if (S_ISDIR(alt.st_mode)) return false;
    // A replaced file keeps its mode (a program stays executable).
    if (S_ISREG(alt.st_mode)) modus = alt.st_mode & 07777;
  }
  QByteArray vorlage = Pfad(AZiel.pfad + QStringLiteral(".update-XXXXXX"));
  const int out = ::mkstemp(vorlage.data());
  if (out < 0) return false;
  AZiel.neu = QFile::decodeName(vorlage);
  bool ok = true;
  while (ok && !AIn.atEnd()) {
    const QByteArray teil = AIn.read(65536);
    ok = !teil.isEmpty() && ::write(out, teil.constData(), size_t(teil.size())) == teil.size();
  }
  ok = ok && ::fchmod(out, modus) == 0 && ::fsync(out) == 0;
  ok = ::close(out) == 0 && ok;
  return ok;
}

TKLUpdateInstallation Fehler(const QString& AText) {
  TKLUpdateInstallation r;
  r.Fehler = AText;
  return r;
}

}  // namespace

QString TKLUpdateInstallation::Bericht() const {
  if (!ok) return QStringLiteral("Das Update wurde nicht installiert. ") + Fehler;
  return QStringLiteral("Das Update auf Version %1 wurde installiert:\n  ").arg(Version) +
         Dateien.join(QStringLiteral("\n  "));
}

TKLUpdateOrdner UpdateInstallOrdner(uint AEigentuemer) {
  if (ordnerOverride()) return *ordnerOverride();
  TKLUpdateOrdner o;
  o.ProgDir = QDir::cleanPath(QCoreApplication::applicationDirPath());
  o.ParentDir = QFileInfo(o.ProgDir).absolutePath();
  const QSettings setup(o.ProgDir + QStringLiteral("/setup.ini"), QSettings::IniFormat);
  if (setup.value(QStringLiteral("SETUP/PV"), 0).toInt() == 1) {
    o.DataDir = o.ProgDir + QStringLiteral("/Daten");
    return o;
  }
  // The owner's documents folder, as the program finds it when that user runs it.
  const passwd* pw = ::getpwuid(AEigentuemer);
  if (!pw || !pw->pw_dir) return o;
  const QByteArray home = qgetenv("HOME");
  const QByteArray config = qgetenv("XDG_CONFIG_HOME");
  qputenv("HOME", pw->pw_dir);
  qunsetenv("XDG_CONFIG_HOME");
  const QString dokumente = GetMyDocumentsDir();
  qputenv("HOME", home);
  if (!config.isEmpty()) qputenv("XDG_CONFIG_HOME", config);
  if (!dokumente.isEmpty())
    o.DataDir = QDir::cleanPath(dokumente + QLatin1Char('/') + QStringLiteral(KLW_PRODUCT_NAME));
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
  Erfassen(ordner, QString(), dateien, ordnerListe, fremd);
  if (!fremd.isEmpty())
    return Fehler(QStringLiteral("Der Übergabeordner „%1“ enthält, was nicht zu einem Update gehört:\n  ").arg(ordner) +
                  fremd.join(QStringLiteral("\n  ")));

  // A fresh folder only the administrator may write: what is checked there stays as it was checked.
  QByteArray vorlage = Pfad(QDir(QDir::tempPath()).filePath(QStringLiteral("klw-update-XXXXXX")));
  if (!::mkdtemp(vorlage.data()))
    return Fehler(QStringLiteral("Kein privater Ordner für die Prüfung in „%1“.").arg(QDir::tempPath()));
  const QString privat = QFile::decodeName(vorlage);
  ::chmod(vorlage.constData(), 0700);
  struct Aufraeumen {
    QString dir;
    ~Aufraeumen() { QDir(dir).removeRecursively(); }
  } aufraeumen{privat};

  QString fehler;
  mode_t modus = 0;
  const QString steuer = QDir(privat).filePath(kSteuer);
  const QString signatur = QDir(privat).filePath(kSignatur);
  if (!dateien.contains(kSteuer) || !dateien.contains(kSignatur) ||
      !Kopieren(QDir(ordner).filePath(kSteuer), steuer, modus, fehler) ||
      !Kopieren(QDir(ordner).filePath(kSignatur), signatur, modus, fehler))
    return Fehler(QStringLiteral("Im Übergabeordner „%1“ fehlen die Update-Steuerdatei „%2“ oder ihre Signatur „%3“.")
                      .arg(ordner, kSteuer, kSignatur));
  QFile sig(signatur);
  const QByteArray signaturText = sig.open(QIODevice::ReadOnly) ? sig.read(4096) : QByteArray();
  sig.close();
  if (!net::verifyFileSignature(steuer, signaturText)) {
    // Why a key of the machine was left out comes first: that is what to mend.
    const net::KeyFolderReport schluessel = net::readKeyFolder();
    QStringList zeilen = schluessel.refused;
    zeilen << QStringLiteral("Die Signatur der Update-Steuerdatei „%1“ passt nicht: Die Datei wurde verändert oder mit "
                             "einem Schlüssel signiert, dem dieser Rechner nicht vertraut.")
                  .arg(QDir(ordner).filePath(kSteuer));
    for (const QString& note : schluessel.notes)
      if (!schluessel.refused.contains(note)) zeilen << note;
    return Fehler(zeilen.join(QLatin1Char('\n')));
  }

  const TKLUpdateOrdner ziele = UpdateInstallOrdner(eigentuemer);
  TKLUpdateInfo info;
  if (!UpdateInfoLesen(steuer, ziele, info, fehler)) return Fehler(fehler);
  const QVersionNumber installiert = QVersionNumber::fromString(QStringLiteral(KLW_PRODUCT_VERSION));
  if (QVersionNumber::fromString(info.Version) <= installiert)
    return Fehler(QStringLiteral("Die Version %1 des Updates ist nicht neuer als die installierte Version %2.")
                      .arg(info.Version, installiert.toString()));

  // Exactly the listed files, and the folders that lead to them.
  QSet<QString> erwartet, wege{kDateien};
  for (const TKLUpdateDatei& d : info.Dateien) {
    const QString rel = kDateien + QDir::cleanPath(d.Ziel);
    erwartet << rel;
    for (QString w = QFileInfo(rel).path(); w != kDateien && w != QLatin1String("."); w = QFileInfo(w).path()) wege << w;
  }
  QStringList zuViel;
  for (const QString& d : dateien)
    if (d != kSteuer && d != kSignatur && !erwartet.contains(d)) zuViel << d;
  for (const QString& o : ordnerListe)
    if (!wege.contains(o)) zuViel << o + QLatin1Char('/');
  if (!zuViel.isEmpty())
    return Fehler(QStringLiteral("Der Übergabeordner „%1“ enthält, was nicht zu einem Update gehört:\n  ").arg(ordner) +
                  zuViel.join(QStringLiteral("\n  ")));

  // Each file copied into the private folder and checked against its signed sum there.
  std::vector<Ziel> liste;
  for (int i = 0; i < info.Dateien.size(); ++i) {
    const TKLUpdateDatei& d = info.Dateien.at(i);
    const QString rel = kDateien + QDir::cleanPath(d.Ziel);
    Ziel z;
    z.pfad = QDir::cleanPath(d.Ziel);
    z.geprueft = QDir(privat).filePath(QString::number(i));
    if (!dateien.contains(rel))
      return Fehler(QStringLiteral("Im Übergabeordner fehlt die Datei „%1“ für „%2“.").arg(rel, z.pfad));
    if (!Kopieren(QDir(ordner).filePath(rel), z.geprueft, z.modus, fehler)) return Fehler(fehler);
    if (net::sha256OfFile(z.geprueft) != d.SHA256)
      return Fehler(QStringLiteral("Die Datei „%1“ stimmt nicht mit ihrer Prüfsumme in der Update-Steuerdatei überein.")
                        .arg(QDir(ordner).filePath(rel)));
    z.alsEigentuemer = Innerhalb(z.pfad, ziele.DataDir) && !Innerhalb(z.pfad, ziele.ProgDir);
    liste.push_back(z);
  }

  // Every new file beside its target first; only when all are there, each replaces its target.
  const auto verwerfen = [&] {
    for (const Ziel& z : liste) {
      if (z.neu.isEmpty()) continue;
      AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
      ::unlink(Pfad(z.neu).constData());
    }
  };
  for (Ziel& z : liste) {
    QFile in(z.geprueft);
    const bool offen = in.open(QIODevice::ReadOnly);
    AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
    if (!offen || !als.ok() || !Bereitstellen(z, in)) {
      verwerfen();
      return Fehler(QStringLiteral("„%1“ konnte nicht geschrieben werden; es wurde nichts installiert.").arg(z.pfad));
    }
  }
  TKLUpdateInstallation r;
  r.Version = info.Version;
  for (Ziel& z : liste) {
    AlsBenutzer als(z.alsEigentuemer ? eigentuemer : 0);
    if (::rename(Pfad(z.neu).constData(), Pfad(z.pfad).constData()) != 0) {
      verwerfen();
      r.Fehler = QStringLiteral("„%1“ konnte nicht ersetzt werden. Bereits installiert: %2")
                     .arg(z.pfad, r.Dateien.isEmpty() ? QStringLiteral("nichts") : r.Dateien.join(QStringLiteral(", ")));
      return r;
    }
    z.neu.clear();
    r.Dateien << z.pfad;
  }
  r.ok = true;
  return r;
}
