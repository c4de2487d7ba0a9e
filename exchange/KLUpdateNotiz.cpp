#include "exchange/KLUpdateNotiz.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/KLProg.h"
#include "exchange/KLUpdateInstall.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/Process.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UserFolders.h"

namespace {

const QByteArray kKopf = QByteArrayLiteral("KLW-Update-Notiz 1");
const char kLauf[] = ".lauf";
// A note lists at most 1000 targets, a few lines each.
constexpr qint64 kNotizMax = qint64(64) << 20;

QByteArray Name(const QString& APfad) { return QFile::encodeName(APfad); }

// Removes a file the install made beside a target: this user's, never a folder, never through a link.
// AOrdner: the folder it lies in, held (AT_FDCWD for a path of the user's own data folder).
void Weg(const QString& APfad, int AOrdner = AT_FDCWD) {
  struct stat st {};
  const QByteArray name = AOrdner == AT_FDCWD ? Name(APfad) : Name(QFileInfo(APfad).fileName());
  if (APfad.isEmpty() || (AOrdner < 0 && AOrdner != AT_FDCWD) ||
      ::fstatat(AOrdner, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return;
  if (!S_ISDIR(st.st_mode) && st.st_uid == ::geteuid()) ::unlinkat(AOrdner, name.constData(), 0);
}

// One target as the note lists it.
struct TNotizZiel {
  QString Ziel;
  QString Neu;  // the new file beside it, gone once it took the target's place
  QString Alt;  // the kept old file; none for a target that did not exist
  QPair<quint64, quint64> OrdnerKennung;  // device and inode of the folder the install held for it
};

// A target's folder, opened once for the steps the note names there, and only the folder the install
// held: a colleague who renamed it and put a link or another folder under its name meanwhile gets none
// of them taken there.
struct TZielOrdner {
  explicit TZielOrdner(const TNotizZiel& AZiel) : ordner(QFileInfo(AZiel.Ziel).absolutePath()) {
    vertauscht = ordner.ok() && AZiel.OrdnerKennung.second != 0 && ordner.identity() != AZiel.OrdnerKennung;
  }
  sys::HeldFolder ordner;
  bool vertauscht = false;
  bool erreichbar() const { return ordner.ok() && !vertauscht; }
  int fd() const { return erreichbar() ? ordner.fd() : -1; }
  bool vorhanden(const QString& APfad) const {
    return erreichbar() && !APfad.isEmpty() && ordner.exists(QFileInfo(APfad).fileName());
  }
  // Why nothing is done in the folder, with the names of what the install may have left there.
  QString grund(const TNotizZiel& AZiel) const {
    QStringList namen;
    for (const QString& p : {AZiel.Neu, AZiel.Alt})
      if (!p.isEmpty()) namen << QStringLiteral("„%1“").arg(QFileInfo(p).fileName());
    const QString liegt = namen.isEmpty() ? QString()
                                          : QStringLiteral(" Was die Installation dort angelegt hatte, kann noch im "
                                                           "umbenannten Ordner liegen: %1.")
                                                .arg(namen.join(QStringLiteral(", ")));
    if (vertauscht || ordner.openError() == ELOOP)
      return QStringLiteral("Der Ordner „%1“ ist nicht mehr der, in dem die Installation ihre Dateien angelegt hatte: "
                            "Er wurde umbenannt oder durch einen anderen Ordner oder eine Verknüpfung ersetzt (etwa "
                            "von einem anderen Benutzer des Ordners darüber). Für „%2“ wurde dort nichts geändert.%3")
                 .arg(ordner.path(), QFileInfo(AZiel.Ziel).fileName(), liegt);
    return QStringLiteral("Der Ordner „%1“ ist nicht erreichbar (%2). Für „%3“ wurde dort nichts geändert.%4")
        .arg(ordner.path(), UpdateFehlerGrund(ordner.openError()), QFileInfo(AZiel.Ziel).fileName(), liegt);
  }
};

struct TNotiz {
  QString Version;
  bool Ersetzen = false;
  std::vector<TNotizZiel> Ziele;
  QStringList Ordner;
  QHash<QString, QPair<quint64, quint64>> OrdnerKennungen;  // of the folders made, as made
};

// A name the install itself gives a file beside the target AZiel: "<AZiel><AEndung><8 hex digits>".
bool EigenerName(const QString& APfad, const QString& AZiel, const char* AEndung) {
  static const QRegularExpression zufall(QStringLiteral("^[0-9a-f]{8}$"));
  const QString vorn = AZiel + QLatin1String(AEndung);
  return APfad.startsWith(vorn) && zufall.match(APfad.mid(vorn.size())).hasMatch();
}

bool Lesen(const QByteArray& AText, TNotiz& ANotiz) {
  const QList<QByteArray> zeilen = AText.split('\n');
  if (zeilen.size() < 2 || zeilen.at(0) != kKopf) return false;
  ANotiz.Version = QString::fromUtf8(zeilen.at(1));
  QStringList nicht;
  for (const QByteArray& zeile : zeilen.mid(2)) {
    if (zeile == "ersetzen") {
      ANotiz.Ersetzen = true;
      continue;
    }
    const QList<QByteArray> teile = zeile.split(' ');
    if (teile.size() != 3) continue;
    const QString ziel = QFile::decodeName(QByteArray::fromHex(teile.at(1)));
    const QString pfad = QFile::decodeName(QByteArray::fromHex(teile.at(2)));
    // Only absolute, clean paths of targets: a note never sends the start elsewhere.
    if (!QDir::isAbsolutePath(ziel) || QDir::cleanPath(ziel) != ziel || ziel.contains(QChar(0)) ||
        pfad.contains(QChar(0)))
      continue;
    if (teile.at(0) == "nicht") {
      nicht << pfad;
      continue;
    }
    if (teile.at(0) == "ordner") {
      if (ziel.startsWith(pfad + QLatin1Char('/')) && QDir::cleanPath(pfad) == pfad) ANotiz.Ordner << pfad;
      continue;
    }
    auto z = std::find_if(ANotiz.Ziele.begin(), ANotiz.Ziele.end(), [&](const TNotizZiel& AZ) { return AZ.Ziel == ziel; });
    const bool kennung = teile.at(0) == "halt" || teile.at(0) == "ordnerid";
    if (z == ANotiz.Ziele.end() && teile.at(0) != "ordnerid") {
      ANotiz.Ziele.push_back({ziel, {}, {}, {}});
      z = ANotiz.Ziele.end() - 1;
    }
    if (kennung) {
      // "<device>:<inode>" of the folder held for the target, or of a folder made.
      const QStringList zahlen = pfad.split(QLatin1Char(':'));
      bool geraet = false, knoten = false;
      const QPair<quint64, quint64> k{zahlen.value(0).toULongLong(&geraet), zahlen.value(1).toULongLong(&knoten)};
      if (zahlen.size() != 2 || !geraet || !knoten) continue;
      if (teile.at(0) == "ordnerid") ANotiz.OrdnerKennungen.insert(ziel, k);
      else z->OrdnerKennung = k;
      continue;
    }
    // "ziel": what the install is about; its files follow.
    if (teile.at(0) == "neu" && EigenerName(pfad, ziel, ".update-")) z->Neu = pfad;
    else if (teile.at(0) == "alt" && EigenerName(pfad, ziel, ".alt-")) z->Alt = pfad;
  }
  // A name somebody else's file held is none of the install's.
  for (TNotizZiel& z : ANotiz.Ziele) {
    if (nicht.contains(z.Neu)) z.Neu.clear();
    if (nicht.contains(z.Alt)) z.Alt.clear();
  }
  for (const QString& n : nicht) ANotiz.Ordner.removeAll(n);
  return true;
}

// Removes the folders the install made, last first, each from the folder above opened the whole way
// checked and only while it is the one made; those that stay.
QStringList OrdnerWeg(const TNotiz& ANotiz) {
  QStringList geblieben;
  for (auto dir = ANotiz.Ordner.crbegin(); dir != ANotiz.Ordner.crend(); ++dir) {
    const QPair<quint64, quint64> k = ANotiz.OrdnerKennungen.value(*dir);
    if (!sys::removeMadeFolder(*dir, k.first, k.second)) geblieben.prepend(*dir);
  }
  return geblieben;
}

QString Liste(const QStringList& APfade) { return QStringLiteral("  ") + APfade.join(QStringLiteral("\n  ")); }

// Settles the read note: see the header.
TKLUpdateNachholung Abschliessen(const TNotiz& ANotiz) {
  TKLUpdateNachholung r;
  QStringList ziele;
  for (const TNotizZiel& z : ANotiz.Ziele) ziele << z.Ziel;
  const QString unterbrochen =
      QStringLiteral("Die Installation des Updates auf Version %1 wurde unterbrochen (das Programm wurde beendet, "
                     "bevor sie fertig war).")
          .arg(ANotiz.Version);
  QString grund;
  if (ANotiz.Ersetzen) {
    // Every new file stood ready before the first target was replaced: the rest take their places now.
    // Only where every folder held is still there to reach: else nothing is replaced first.
    bool ganz = std::all_of(ANotiz.Ziele.cbegin(), ANotiz.Ziele.cend(),
                            [](const TNotizZiel& AZ) { return TZielOrdner(AZ).erreichbar(); });
    for (const TNotizZiel& z : ANotiz.Ziele) {
      if (!ganz) break;
      TZielOrdner dort(z);
      if (z.Neu.isEmpty() || !dort.vorhanden(z.Neu)) continue;
      if (!dort.ordner.replace(QFileInfo(z.Neu).fileName(), QFileInfo(z.Ziel).fileName(), &grund)) {
        grund = QStringLiteral("„%1“ konnte nicht ersetzt werden: %2").arg(z.Ziel, grund);
        ganz = false;
        break;
      }
    }
    if (ganz) {
      for (const TNotizZiel& z : ANotiz.Ziele) Weg(z.Alt, TZielOrdner(z).fd());
      r.art = TKLUpdateNachholung::Vervollstaendigt;
      r.Titel = QStringLiteral("Unterbrochenes Update vervollständigt");
      r.Bericht = unterbrochen +
                  QStringLiteral(" Sie wurde jetzt zu Ende geführt; die Version %1 ist installiert:\n").arg(ANotiz.Version) +
                  Liste(ziele) +
                  QStringLiteral("\nBitte starten Sie das Programm neu, damit es ganz in der neuen Version läuft.");
      return r;
    }
  }
  // Rolled back: each replaced target gets its old file again, a new one goes. Where the folder held
  // is out of reach, nothing is done and the user reads which.
  QStringList geblieben, unerreicht;
  for (auto z = ANotiz.Ziele.crbegin(); z != ANotiz.Ziele.crend(); ++z) {
    const TZielOrdner dort(*z);
    if (!dort.erreichbar()) {
      if (ANotiz.Ersetzen || !z->Neu.isEmpty() || !z->Alt.isEmpty()) unerreicht.prepend(dort.grund(*z));
      continue;
    }
    const bool ersetzt = ANotiz.Ersetzen && !z->Neu.isEmpty() && !dort.vorhanden(z->Neu);
    if (!ersetzt) {
      Weg(z->Neu, dort.fd());
      Weg(z->Alt, dort.fd());
    } else if (!z->Alt.isEmpty()) {
      if (::renameat(dort.fd(), Name(QFileInfo(z->Alt).fileName()).constData(), dort.fd(),
                     Name(QFileInfo(z->Ziel).fileName()).constData()) != 0)
        geblieben.prepend(z->Ziel);
    } else {
      Weg(z->Ziel, dort.fd());
    }
  }
  const QStringList ordner = OrdnerWeg(ANotiz);
  if (!geblieben.isEmpty() || !unerreicht.isEmpty() || !ordner.isEmpty()) {
    r.art = TKLUpdateNachholung::Teilweise;
    r.Titel = geblieben.isEmpty() ? QStringLiteral("Unterbrochenes Update nicht ganz zurückgenommen")
                                  : QStringLiteral("Unterbrochenes Update nur zum Teil installiert");
    r.Bericht = unterbrochen + QStringLiteral(" Sie konnte weder zu Ende geführt noch ganz zurückgenommen werden.");
    if (!geblieben.isEmpty())
      r.Bericht += QStringLiteral(" Diese Dateien sind schon ersetzt und konnten nicht zurückgestellt werden:\n") +
                   Liste(geblieben);
    for (const QString& satz : unerreicht) r.Bericht += QLatin1Char('\n') + satz;
    if (!ordner.isEmpty())
      r.Bericht += QStringLiteral("\nDiese Ordner hatte die Installation angelegt; sie blieben stehen, weil sie nicht "
                                  "leer sind oder unter ihrem Namen jetzt etwas anderes steht:\n") +
                   Liste(ordner);
    r.Bericht += (grund.isEmpty() ? QString() : QLatin1Char('\n') + grund) +
                 QStringLiteral("\nBitte prüfen Sie die genannten Ordner und installieren Sie das Update noch einmal.");
    return r;
  }
  r.art = TKLUpdateNachholung::Zurueckgenommen;
  r.Titel = QStringLiteral("Unterbrochenes Update zurückgenommen");
  r.Bericht = unterbrochen +
              QStringLiteral(" Sie wurde zurückgenommen: Es ist alles wie vor dem Update, und was sie neben den "
                             "Zielen angelegt hatte, ist entfernt. Betroffen waren:\n") +
              Liste(ziele) + (grund.isEmpty() ? QString() : QLatin1Char('\n') + grund) +
              QStringLiteral("\nSie können das Update erneut installieren.");
  return r;
}

// The first name under which a note is made whole before it takes its place: "<note>.<process>".
QString Vorlage(const QString& ANotiz, qint64 APid) { return ANotiz + QLatin1Char('.') + QString::number(APid); }

// Removes the drafts of notes whose run ended before it could put its note in place.
void VorlagenEntfernen(const QString& ANotiz) {
  const QFileInfo notiz(ANotiz);
  const QDir dir(notiz.absolutePath());
  for (const QString& name : dir.entryList({notiz.fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden)) {
    bool zahl = false;
    const qint64 pid = name.mid(notiz.fileName().size() + 1).toLongLong(&zahl);
    if (zahl && pid != ::getpid() && !sys::processRuns(pid)) Weg(dir.filePath(name));
  }
}

}  // namespace

QString UpdateNotizDatei() {
  const QString daten = sys::folderPath(sys::Folder::UserData);
  if (daten.isEmpty()) return {};
  return QDir(daten).filePath(QStringLiteral("klw-update/Installation"));
}

TKLUpdateNotiz::~TKLUpdateNotiz() {
  if (FFd >= 0) ::close(FFd);
}

bool TKLUpdateNotiz::Anlegen(const QString& APfad, const QString& AVersion, const QStringList& AZiele,
                             QString& AFehler) {
  if (APfad.isEmpty()) {
    AFehler = QStringLiteral("Für die Notiz der Installation gibt es keinen Datenordner des Benutzers.");
    return false;
  }
  const QString ordner = QFileInfo(APfad).absolutePath();
  if (!QDir().mkpath(QFileInfo(ordner).absolutePath()) || !sys::ensurePrivateFolder(ordner)) {
    AFehler = QStringLiteral("Der Ordner „%1“ für die Notiz der Installation kann nicht angelegt werden.").arg(ordner);
    return false;
  }
  // Made whole and locked under a name of its own first, so that no start ever reads half a note or
  // settles one whose install runs; link() never replaces another install's note.
  const QByteArray vorlage = Name(Vorlage(APfad, ::getpid()));
  ::unlink(vorlage.constData());
  const int fd = ::open(vorlage.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    AFehler = QStringLiteral("Die Notiz der Installation „%1“ kann nicht angelegt werden: %2.")
                  .arg(APfad, UpdateFehlerGrund(errno));
    return false;
  }
  QByteArray kopf = kKopf + '\n' + AVersion.toUtf8() + '\n';
  for (const QString& ziel : AZiele) kopf += "ziel " + Name(ziel).toHex() + ' ' + Name(ziel).toHex() + '\n';
  int grund = 0;
  if (::flock(fd, LOCK_EX) != 0 || !UpdateDateiSchreiben(fd, kopf.constData(), kopf.size(), grund) ||
      ::fsync(fd) != 0 || ::link(vorlage.constData(), Name(APfad).constData()) != 0) {
    if (grund == 0) grund = errno;
    ::unlink(vorlage.constData());
    ::close(fd);
    AFehler = grund == EEXIST
                  ? QStringLiteral("Ein anderes Programmfenster installiert gerade ein Update (seine Notiz „%1“ ist in "
                                   "Gebrauch). Bitte warten Sie, bis es fertig ist.")
                        .arg(APfad)
                  : QStringLiteral("Die Notiz der Installation „%1“ kann nicht angelegt werden: %2.")
                        .arg(APfad, UpdateFehlerGrund(grund));
    return false;
  }
  ::unlink(vorlage.constData());
  // The note's name is durable before anything is made beside a target.
  const int dir = ::open(Name(ordner).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  FPfad = APfad;
  FFd = fd;
  return true;
}

bool TKLUpdateNotiz::Schreiben(const QByteArray& AZeile) {
  int grund = 0;
  if (FFd < 0) {
    errno = EBADF;
    return false;
  }
  if (!UpdateDateiSchreiben(FFd, AZeile.constData(), AZeile.size(), grund) || ::fdatasync(FFd) != 0) {
    if (grund != 0) errno = grund;
    return false;
  }
  return true;
}

bool TKLUpdateNotiz::Notieren(const char* AArt, const QString& AZiel, const QString& APfad) {
  return Schreiben(QByteArray(AArt) + ' ' + Name(AZiel).toHex() + ' ' + Name(APfad).toHex() + '\n');
}

bool TKLUpdateNotiz::NotierenKennung(const char* AArt, const QString& APfad, quint64 AGeraet, quint64 AKnoten) {
  return Notieren(AArt, APfad, QStringLiteral("%1:%2").arg(AGeraet).arg(AKnoten));
}

bool TKLUpdateNotiz::Ersetzen() { return Schreiben(QByteArrayLiteral("ersetzen\n")); }

void TKLUpdateNotiz::Entfernen() {
  if (FFd < 0) return;
  struct stat gehalten {}, benannt {};
  if (::fstat(FFd, &gehalten) == 0 && ::lstat(Name(FPfad).constData(), &benannt) == 0 &&
      gehalten.st_dev == benannt.st_dev && gehalten.st_ino == benannt.st_ino)
    ::unlink(Name(FPfad).constData());
  ::close(FFd);
  FFd = -1;
}

TKLUpdateNachholung UpdateNotizNachholen(const QString& ANotiz) {
  if (ANotiz.isEmpty()) return {};
  VorlagenEntfernen(ANotiz);
  const int fd = ::open(Name(ANotiz).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct Schliessen {
    int fd;
    ~Schliessen() { ::close(fd); }
  } schliessen{fd};
  // Locked: its install still runs (or another start settles it right now).
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return {};
  struct stat st {}, benannt {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink == 0 ||
      st.st_size > kNotizMax)
    return {};
  QByteArray text(qsizetype(st.st_size), Qt::Uninitialized);
  if (::pread(fd, text.data(), size_t(text.size()), 0) != text.size()) return {};
  TNotiz notiz;
  TKLUpdateNachholung r;
  if (Lesen(text, notiz)) r = Abschliessen(notiz);
  // Gone last, while its name still holds what was read.
  if (::lstat(Name(ANotiz).constData(), &benannt) == 0 && benannt.st_dev == st.st_dev && benannt.st_ino == st.st_ino)
    ::unlink(Name(ANotiz).constData());
  return r;
}

void UpdateDownloadVermerken(const QString& AOrdner) {
  QFile lauf(QDir(AOrdner).filePath(QString::fromLatin1(kLauf)));
  if (lauf.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    lauf.write(QByteArray::number(::getpid()) + ' ' + QByteArray::number(sys::processStart(::getpid())) + '\n');
}

void UpdateDownloadResteEntfernen(const QString& ABasis) {
  if (ABasis.isEmpty() || !sys::privateFolderProblem(ABasis).isEmpty()) return;
  const QDir basis(ABasis);
  for (const QString& name : basis.entryList({QStringLiteral("Update-*")}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
    const QString ordner = basis.filePath(name);
    QFile lauf(QDir(ordner).filePath(QString::fromLatin1(kLauf)));
    QList<QByteArray> teile;
    if (!QFileInfo(lauf.fileName()).isSymLink() && lauf.open(QIODevice::ReadOnly)) teile = lauf.read(64).trimmed().split(' ');
    lauf.close();
    bool pidOk = false, startOk = false;
    const qint64 pid = teile.size() == 2 ? teile.at(0).toLongLong(&pidOk) : 0;
    const qint64 start = teile.size() == 2 ? teile.at(1).toLongLong(&startOk) : 0;
    if (pidOk && (pid == ::getpid() || sys::processRuns(pid, startOk ? start : -1))) continue;
    sys::removeOwnTree(ordner);
  }
}

TKLUpdateNachholung UpdateResteBeimStart() {
  const TKLUpdateNachholung r = UpdateNotizNachholen(UpdateNotizDatei());
  if (klProg && sys::noTempFolderText(klProg->TMPDir).isEmpty())
    UpdateDownloadResteEntfernen(QDir(klProg->TMPDir).filePath(QStringLiteral("Update")));
  return r;
}
