#include "exchange/KLWebUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrlQuery>
#include <QVersionNumber>
#include <cerrno>
#include <memory>
#include <vector>

#include "core/KLFile.h"
#include "core/KLProg.h"
#include "exchange/KLUpdateInstall.h"
#include "exchange/KLUpdateNotiz.h"
#include "platform/net/Signature.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/IniFile.h"
#include "platform/sys/Process.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/UserSettings.h"

namespace {

QString OhneSchluss(const QString& ADir) {
  QString dir = QDir::fromNativeSeparators(ADir);
  while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir;
}

bool Innerhalb(const QString& APfad, const QString& ABasis) {
  if (ABasis.isEmpty()) return false;
  const QString basis = QDir::cleanPath(ABasis);
  return APfad == basis || APfad.startsWith(basis == QLatin1String("/") ? basis : basis + QLatin1Char('/'));
}

// The nearest folder of the path that exists.
QString VorhandenerOrdner(const QString& APfad) {
  QString dir = QFileInfo(APfad).absolutePath();
  while (!QFileInfo(dir).isDir() && dir != QLatin1String("/")) dir = QFileInfo(dir).absolutePath();
  return dir;
}

}  // namespace

TKLUpdateServer TKLUpdateServer::Load() {
  TKLUpdateServer s;
  const auto settings = sys::userSettings((klProg ? klProg->RegKeyUser : QString()) + QStringLiteral("\\Update"));
  s.UpdateServer = settings->value("UpdateServer", "https://update.quendel.example").toString();
  s.DownloadServer = settings->value("DownloadServer", "https://download.quendel.example").toString();
  s.FormularServer = settings->value("FormularServer", "https://formulare.quendel.example").toString();
  s.NeuerungenURL = settings->value("NeuerungenURL", "https://quendel.example/neuerungen").toString();
  s.SupportEigen = !settings->value("SupportMail").toString().trimmed().isEmpty();
  for (const char* key : {"UpdateServer", "DownloadServer", "FormularServer"})
    s.ServerEigen = s.ServerEigen || !settings->value(key).toString().trimmed().isEmpty();
  s.SupportMail = s.SupportEigen ? settings->value("SupportMail").toString().trimmed() : QStringLiteral("support@quendel.example");
  for (QString* url : {&s.UpdateServer, &s.DownloadServer, &s.FormularServer})
    while (url->endsWith(QLatin1Char('/'))) url->chop(1);
  return s;
}

QString TKLUpdateServer::Kontakt() const {
  if (SupportEigen) return SupportMail.toHtmlEscaped();
  return QStringLiteral("Quendel Software<BR><BR>") + SupportMail.toHtmlEscaped();
}

TKLUpdateOrdner TKLUpdateOrdner::Aktuell() {
  TKLUpdateOrdner o;
  if (!klProg) return o;
  o.ProgDir = OhneSchluss(klProg->ProgDir());
  o.ParentDir = OhneSchluss(QFileInfo(o.ProgDir).absolutePath());
  o.DataDir = OhneSchluss(klProg->DataDir());
  o.TemplateDir = OhneSchluss(klProg->TemplateDir());
  return o;
}

QString UpdatePrefixUmwandeln(const QString& APath, const TKLUpdateOrdner& AOrdner) {
  const auto mitSchluss = [](const QString& d) { return d.endsWith(QLatin1Char('/')) ? d : d + QLatin1Char('/'); };
  const QList<QPair<QString, QString>> prefixe{{"{APP}", AOrdner.ProgDir},
                                               {"{APPDIR}", AOrdner.ProgDir},
                                               {"{PARENTAPPDIR}", AOrdner.ParentDir},
                                               {"{DATADIR}", mitSchluss(AOrdner.DataDir)},
                                               {"{TEMPLATEDIR}", mitSchluss(AOrdner.TemplateDir)},
                                               {"{FORMULARDIR}", mitSchluss(AOrdner.TemplateDir)}};
  QString path = APath;
  for (const auto& [prefix, ordner] : prefixe) {
    const qsizetype at = path.indexOf(prefix, 0, Qt::CaseInsensitive);
    if (at >= 0) path.replace(at, prefix.size(), ordner);
  }
  return path;
}

bool UpdateZielErlaubt(const QString& AZiel, const TKLUpdateOrdner& AOrdner) {
  const QString ziel = QDir::fromNativeSeparators(AZiel);
  if (ziel.split(QLatin1Char('/')).contains(QStringLiteral("..")) || !QDir::isAbsolutePath(ziel) ||
      ziel.endsWith(QLatin1Char('/')))
    return false;
  const QString clean = QDir::cleanPath(ziel);
  for (const QString& basis : {AOrdner.ProgDir, AOrdner.DataDir, AOrdner.TemplateDir})
    if (Innerhalb(clean, basis) && clean != QDir::cleanPath(basis)) return true;
  return false;
}

bool UpdateInfoLesen(const QString& AFile, const TKLUpdateOrdner& AOrdner, TKLUpdateInfo& AInfo, QString& AFehler) {
  AInfo = {};
  sys::IniFile ini;
  if (!ini.load(AFile) || !ini.hasSection(QStringLiteral("Update"))) {
    AFehler = QStringLiteral("Die Update-Steuerdatei ist unvollständig.");
    return false;
  }
  AInfo.Version = ini.readString("Update", "Version");
  AInfo.Datum = ini.readString("Update", "Datum");
  AInfo.Neustart = ini.readInteger("Update", "Neustart", 0) != 0;
  AInfo.Neuerungen = ini.readString("Update", "Neuerungen");
  const QString anzahlText = ini.readString("Update", "Dateien");
  bool zahl = anzahlText.trimmed().isEmpty();
  const int anzahl = zahl ? 0 : anzahlText.trimmed().toInt(&zahl);
  // Dotted numbers only: the version also names the download and hand-off folders.
  static const QRegularExpression versionsMuster(QStringLiteral("^\\d+(\\.\\d+)*$"));
  if (!versionsMuster.match(AInfo.Version).hasMatch()) {
    AFehler = QStringLiteral("Die Update-Steuerdatei nennt eine ungültige Version: „%1“ (erlaubt sind Zahlen mit "
                             "Punkten, z. B. 9.1.0).")
                  .arg(AInfo.Version);
    return false;
  }
  if (!zahl || anzahl < 0 || anzahl > 1000) {
    AFehler = QStringLiteral("Die Update-Steuerdatei nennt eine ungültige Anzahl Dateien: „%1“ (erlaubt sind 0 bis "
                             "1000).")
                  .arg(anzahlText);
    return false;
  }
  for (int i = 1; i <= anzahl; ++i) {
    const QString section = QStringLiteral("Datei%1").arg(i);
    TKLUpdateDatei d;
    d.Quelle = ini.readString(section, "Quelle");
    const QString ziel = ini.readString(section, "Ziel");
    d.Ziel = UpdatePrefixUmwandeln(ziel, AOrdner);
    d.ImDatenordner = ziel.contains(QLatin1String("{DATADIR}"), Qt::CaseInsensitive);
    d.SHA256 = QByteArray::fromHex(ini.readString(section, "SHA256").toLatin1());
    // Sources are paths on the update server only, so the control file cannot send us elsewhere.
    if (!d.Quelle.startsWith(QLatin1Char('/')) || d.Quelle.contains(QLatin1String("//"))) {
      AFehler = QStringLiteral("Die Update-Steuerdatei nennt in [%1] eine ungültige Quelle: „%2“ (erlaubt ist ein Pfad "
                               "auf dem Updateserver, der mit / beginnt).")
                    .arg(section, d.Quelle);
      return false;
    }
    if (d.SHA256.size() != 32) {
      AFehler = QStringLiteral("Die Update-Steuerdatei nennt in [%1] keine gültige Prüfsumme SHA256 (64 "
                               "Hexadezimalziffern): „%2“.")
                    .arg(section, ini.readString(section, "SHA256"));
      return false;
    }
    if (!UpdateZielErlaubt(d.Ziel, AOrdner)) {
      AFehler = QStringLiteral("Die Update-Steuerdatei nennt ein Ziel außerhalb der Programm- und Datenordner: ") +
                ziel;
      return false;
    }
    AInfo.Dateien << d;
  }
  return true;
}

TKLWebUpdate::TKLWebUpdate(const TKLUpdateServer& AServer, const TKLUpdateOrdner& AOrdner, const QString& AVersion,
                           const QString& ADownloadBasis)
    : NotizDatei(UpdateNotizDatei()), FServer(AServer), FOrdner(AOrdner), FVersion(AVersion), FDownloadBasis(ADownloadBasis) {}

QString TKLWebUpdate::Url(const QString& APfad) const { return FServer.UpdateServer + APfad; }

TKLWebUpdate::Pruefung TKLWebUpdate::Pruefen(QString& AFehler) {
  FInfo = {};
  FSteuerdatei.clear();
  FSignatur.clear();
  // Downloads wait only in the user's private temporary folder: nobody else may put a link there. Never
  // in the folder the program was started in.
  if (const QString fehlt = sys::noTempFolderText(QDir::isAbsolutePath(FDownloadBasis)
                                                      ? QFileInfo(FDownloadBasis).absolutePath()
                                                      : QString());
      !fehlt.isEmpty()) {
    AFehler = fehlt;
    return KeineVerbindung;
  }
  if (!sys::ensurePrivateFolder(FDownloadBasis)) {
    AFehler = QStringLiteral("Der Download-Ordner konnte nicht angelegt werden: ") + FDownloadBasis;
    return KeineVerbindung;
  }
  // What a killed download left (files of up to a hundred megabytes) goes with the next check.
  UpdateDownloadResteEntfernen(FDownloadBasis);
  const QString datei = QDir(FDownloadBasis).filePath(QStringLiteral("KDQ_update.inf"));
  const net::SignedDownload r = net::downloadSigned(Url(QString::fromLatin1(kUpdateSteuerdatei)), datei, DateiFortschritt,
                                                          kUpdateSteuerdateiMax);
  if (r.transfer.cancelled) return Abgebrochen;
  if (!r.transfer.ok) {
    AFehler = (r.transfer.unreachable() ? QStringLiteral("Konnte den Updateserver nicht erreichen\n")
                                                              : QStringLiteral("Fehler beim Download des Updates\n")) +
              r.failureText();
    return r.transfer.notFound ? KeinUpdate : KeineVerbindung;
  }
  if (!r.signatureValid) {
    AFehler = r.failureText(QStringLiteral("Die Signatur der Update-Steuerdatei ist ungültig."));
    return Ungueltig;
  }
  const bool gelesen = UpdateInfoLesen(datei, FOrdner, FInfo, AFehler);
  QFile steuer(datei);
  if (steuer.open(QIODevice::ReadOnly)) FSteuerdatei = steuer.readAll();
  steuer.close();
  FSignatur = r.signature;
  QFile::remove(datei);
  if (!gelesen) return Ungueltig;
  if (QVersionNumber::fromString(FInfo.Version) <= QVersionNumber::fromString(FVersion)) return KeineNeueVersion;
  return NeueVersion;
}

bool TKLWebUpdate::Herunterladen(QString& AFehler) {
  FAbgebrochen = false;
  FDownloadOrdner = QDir(FDownloadBasis).filePath(QStringLiteral("Update-") + FInfo.Version);
  if (const QString fehlt = sys::noTempFolderText(QDir::isAbsolutePath(FDownloadBasis) ? FDownloadBasis : QString());
      !fehlt.isEmpty()) {
    AFehler = fehlt;
    FDownloadOrdner.clear();
    return false;
  }
  // An earlier download of this version goes, as far as it is the user's; the folder is then made new,
  // never taken over from whatever stands under the name.
  // A link under the name (the folder was open to others once) goes itself, never what it leads to.
  if (QFileInfo(FDownloadOrdner).isSymLink()) QFile::remove(FDownloadOrdner);
  sys::removeOwnTree(FDownloadOrdner);
  if (::mkdir(QFile::encodeName(FDownloadOrdner).constData(), 0700) != 0) {
    AFehler = QStringLiteral("Der Download-Ordner „%1“ kann nicht neu angelegt werden: Unter dem Namen steht etwas, das "
                             "nicht entfernt werden konnte, oder der Datenträger nimmt nichts mehr an.")
                  .arg(FDownloadOrdner);
    FDownloadOrdner.clear();
    return false;
  }
  UpdateDownloadVermerken(FDownloadOrdner);
  for (int i = 0; i < FInfo.Dateien.size(); ++i) {
    TKLUpdateDatei& d = FInfo.Dateien[i];
    if (GesamtFortschritt && !GesamtFortschritt(i, int(FInfo.Dateien.size()))) {
      FAbgebrochen = true;
      AFehler = QStringLiteral("Der Download wurde abgebrochen; es wurde nichts installiert.");
      sys::removeOwnTree(FDownloadOrdner);
      return false;
    }
    // Laid out as the targets are, so two targets of the same file name do not meet and each file keeps
    // its name.
    d.Lokal = QDir(FDownloadOrdner).filePath(QStringLiteral("Dateien") + QDir::cleanPath(d.Ziel));
    QDir().mkpath(QFileInfo(d.Lokal).absolutePath());
    const net::TransferResult r = net::download(Url(d.Quelle), d.Lokal, DateiFortschritt);
    // A replaced file keeps its mode (a program stays executable); a new one is readable by all.
    QFile::setPermissions(d.Lokal, QFileInfo::exists(d.Ziel) ? QFile::permissions(d.Ziel)
                                                             : QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                                   QFile::ReadOther);
    if (!r.ok || net::sha256OfFile(d.Lokal) != d.SHA256) {
      FAbgebrochen = r.cancelled;
      AFehler = r.cancelled ? QStringLiteral("Der Download wurde abgebrochen; es wurde nichts installiert.")
                : r.ok      ? QStringLiteral("Prüfsumme stimmt nicht: ") + d.Quelle
                            : r.failureText(Url(d.Quelle));
      sys::removeOwnTree(FDownloadOrdner);
      return false;
    }
  }
  if (GesamtFortschritt) GesamtFortschritt(int(FInfo.Dateien.size()), int(FInfo.Dateien.size()));
  return true;
}

bool TKLWebUpdate::Installierbar() const {
  for (const TKLUpdateDatei& d : FInfo.Dateien)
    if (!IsDirWritable(VorhandenerOrdner(d.Ziel), false)) return false;
  return true;
}

QString TKLWebUpdate::Uebergeben(QString& AFehler) {
  // Never a folder relative to wherever the program was started.
  if (!QDir::isAbsolutePath(UebergabeBasis)) {
    AFehler = QStringLiteral("Kein Ordner für die Übergabe an einen Administrator.");
    sys::removeOwnTree(FDownloadOrdner);
    return {};
  }
  const QString ordner = QDir(UebergabeBasis).filePath(FInfo.Version);
  sys::removeOwnTree(ordner);
  const auto schreiben = [&](const QString& AName, const QByteArray& AInhalt) {
    QFile f(QDir(ordner).filePath(AName));
    return f.open(QIODevice::WriteOnly) && f.write(AInhalt) == AInhalt.size();
  };
  bool ok = QDir().mkpath(ordner) && schreiben(QStringLiteral("KDQ_update.inf"), FSteuerdatei) &&
            schreiben(QStringLiteral("KDQ_update.inf.sig"), FSignatur) &&
            schreiben(QString::fromLatin1(kUpdateDatenordner),
                      FOrdner.DataDir.isEmpty() ? QByteArray() : QDir::cleanPath(FOrdner.DataDir).toUtf8());
  for (TKLUpdateDatei& d : FInfo.Dateien) {
    if (!ok) break;
    const QString ziel = QDir(ordner).filePath(QStringLiteral("Dateien") + QDir::cleanPath(d.Ziel));
    const QFile::Permissions rechte = QFile::permissions(d.Lokal);
    ok = QDir().mkpath(QFileInfo(ziel).absolutePath()) && QFile::rename(d.Lokal, ziel);
    if (ok) {
      QFile::setPermissions(ziel, rechte);
      d.Lokal = ziel;
    }
  }
  sys::removeOwnTree(FDownloadOrdner);
  if (!ok) {
    AFehler = ordner;
    sys::removeOwnTree(ordner);
    return {};
  }
  return ordner;
}

bool UpdateDateiSchreiben(int AFd, const char* AData, qint64 ASize, int& AErrno) {
  while (AErrno == 0 && ASize > 0) {
    const ssize_t n = ::write(AFd, AData, size_t(ASize));
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing and names no cause has met a full disk.
    if (n <= 0) AErrno = n < 0 ? errno : ENOSPC;
    else {
      AData += n;
      ASize -= n;
    }
  }
  return AErrno == 0;
}

namespace {

// One target of an install: the new file beside it until it takes the target's place, and the file it
// replaces, kept under a second name until every target is in place.
struct TZiel {
  QString Pfad;
  QString Neu;
  QString Alt;
  // The target's folder, opened once when its new file is made: every later step (the new file, the
  // old one's second name, the replace, putting back, removing) is taken in it, whatever its name leads
  // to meanwhile.
  std::shared_ptr<sys::HeldFolder> Ordner;
  bool Vorhanden = false;  // the target existed before
  bool Ersetzt = false;
  // The folders made for it, each in the folder above it held.
  std::shared_ptr<sys::MadeFolders> Angelegt;
};

QByteArray Name(const QString& APfad) { return QFile::encodeName(APfad); }
// A file's name in its folder.
QByteArray NameIn(const QString& APfad) { return QFile::encodeName(QFileInfo(APfad).fileName()); }

// Makes a file beside the target AZiel under a fresh name "<AZiel><AEndung><8 hex digits>" through
// AMachen (true when made, else errno set), noted in ANotiz as AArt before it is made; a name that
// somebody else's file holds is noted as not the install's. The name, empty with errno's value.
QString FrischBenannt(const QString& AZiel, const char* AEndung, const char* AArt, TKLUpdateNotiz& ANotiz,
                      const std::function<bool(const QByteArray&)>& AMachen, int& AErrno) {
  for (int versuch = 0; versuch < 20; ++versuch) {
    const QString name =
        AZiel + QLatin1String(AEndung) + QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    if (!ANotiz.Notieren(AArt, AZiel, name)) {
      AErrno = errno ? errno : EIO;
      return {};
    }
    if (AMachen(Name(name))) return name;
    AErrno = errno;
    if (AErrno != EEXIST) return {};
    ANotiz.Notieren("nicht", AZiel, name);
  }
  return {};
}

// Copies the open file AIn into a new file beside the target APfad in its folder held by AOrdner (a
// fresh name of its own, never through a link) with mode AModus, set through the new file's descriptor,
// and makes it durable. The new file's path, empty with errno's value in AErrno.
QString NebenZielKopieren(int AIn, int AOrdner, const QString& APfad, const char* AEndung, const char* AArt,
                          mode_t AModus, TKLUpdateNotiz& ANotiz, int& AErrno) {
  int out = -1;
  const QString neu = FrischBenannt(
      APfad, AEndung, AArt, ANotiz,
      [&out, AOrdner](const QByteArray& AName) {
        out = ::openat(AOrdner, QFile::encodeName(QFileInfo(QFile::decodeName(AName)).fileName()).constData(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return out >= 0;
      },
      AErrno);
  if (neu.isEmpty()) return {};
  AErrno = 0;
  char puffer[65536];
  while (AErrno == 0) {
    const ssize_t n = ::read(AIn, puffer, sizeof puffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) AErrno = errno;
      break;
    }
    UpdateDateiSchreiben(out, puffer, n, AErrno);
  }
  if (AErrno == 0 && (::fchmod(out, AModus) != 0 || ::fsync(out) != 0)) AErrno = errno;
  if (::close(out) != 0 && AErrno == 0) AErrno = errno;
  if (AErrno != 0) {
    ::unlinkat(AOrdner, NameIn(neu).constData(), 0);
    return {};
  }
  return neu;
}

// The new file beside the target and, for a target that exists, a second name of the old one (a copy
// where the disk has no hard links), so that it can be put back. Each is noted before it is made.
// False with errno's value.
bool Bereitstellen(const TKLUpdateDatei& ADatei, TZiel& AZiel, TKLUpdateNotiz& ANotiz, int& AErrno,
                   const std::function<void(const char*)>& AMoment) {
  // The target's folder, and each missing one above it made in the folder above held, each noted before
  // it is made and with what it is once made; an existing one is left as it is.
  const QString dir = QFileInfo(AZiel.Pfad).absolutePath();
  AZiel.Angelegt = std::make_shared<sys::MadeFolders>();
  AZiel.Angelegt->madeHook = [AMoment](const QString&) { AMoment("angelegt"); };
  QString zuletzt;
  const int fd = AZiel.Angelegt->make(
      dir, 0777, false,
      [&](const QString& APfad) {
        zuletzt = APfad;
        return ANotiz.Notieren("ordner", AZiel.Pfad, APfad);
      },
      [&](const QString& APfad, quint64 AGeraet, quint64 AKnoten) { ANotiz.NotierenKennung("ordnerid", APfad, AGeraet, AKnoten); });
  if (fd < 0) {
    AErrno = errno;
    // Somebody else's folder came under the name meanwhile: it is none of the install's.
    if (AErrno == EEXIST && !zuletzt.isEmpty()) ANotiz.Notieren("nicht", AZiel.Pfad, zuletzt);
    return false;
  }
  AZiel.Ordner = std::make_shared<sys::HeldFolder>(dir, fd);
  // Which folder was held, so that the next start after a kill finds this one and no other.
  const QPair<quint64, quint64> kennung = AZiel.Ordner->identity();
  if (!ANotiz.NotierenKennung("halt", AZiel.Pfad, kennung.first, kennung.second)) {
    AErrno = errno ? errno : EIO;
    return false;
  }
  const int ordner = AZiel.Ordner->fd();
  const QByteArray ziel = NameIn(AZiel.Pfad);
  struct stat alt {};
  mode_t modus = 0644;
  if (::fstatat(ordner, ziel.constData(), &alt, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(alt.st_mode)) {
      AErrno = EISDIR;
      return false;
    }
    AZiel.Vorhanden = true;
    // A replaced file keeps its mode (a program stays executable).
    if (S_ISREG(alt.st_mode)) modus = alt.st_mode & 0777;
  }
  const int in = ::open(Name(ADatei.Lokal).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (in < 0) {
    AErrno = errno;
    return false;
  }
  AZiel.Neu = NebenZielKopieren(in, ordner, AZiel.Pfad, ".update-", "neu", modus, ANotiz, AErrno);
  ::close(in);
  if (AZiel.Neu.isEmpty()) return false;
  if (!AZiel.Vorhanden) return true;
  AZiel.Alt = FrischBenannt(
      AZiel.Pfad, ".alt-", "alt", ANotiz,
      [&ziel, ordner](const QByteArray& AName) {
        return ::linkat(ordner, ziel.constData(), ordner, NameIn(QFile::decodeName(AName)).constData(), 0) == 0;
      },
      AErrno);
  if (AZiel.Alt.isEmpty() && S_ISREG(alt.st_mode)) {
    const int altIn = ::openat(ordner, ziel.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (altIn < 0) {
      AErrno = errno;
      return false;
    }
    AZiel.Alt = NebenZielKopieren(altIn, ordner, AZiel.Pfad, ".alt-", "alt", modus, ANotiz, AErrno);
    ::close(altIn);
  }
  if (AZiel.Alt.isEmpty() && AErrno == 0) AErrno = EPERM;
  return !AZiel.Alt.isEmpty();
}

// Removes what the install made and, after a failure, puts back what it replaced. The targets that could
// not be put back.
QStringList Zuruecknehmen(std::vector<TZiel>& AZiele, bool AErfolg) {
  QStringList geblieben;
  for (auto z = AZiele.rbegin(); z != AZiele.rend(); ++z) {
    // Nothing was made beside a target whose folder was never held.
    const int ordner = z->Ordner ? z->Ordner->fd() : -1;
    if (!AErfolg && z->Ersetzt) {
      const bool zurueck = z->Vorhanden ? ::renameat(ordner, NameIn(z->Alt).constData(), ordner, NameIn(z->Pfad).constData()) == 0
                                        : ::unlinkat(ordner, NameIn(z->Pfad).constData(), 0) == 0;
      if (zurueck) z->Alt.clear();
      else geblieben.prepend(z->Pfad);
    }
    if (!z->Neu.isEmpty()) ::unlinkat(ordner, NameIn(z->Neu).constData(), 0);
    if (!z->Alt.isEmpty() && (AErfolg || !z->Ersetzt)) ::unlinkat(ordner, NameIn(z->Alt).constData(), 0);
    if (z->Angelegt) {
      if (AErfolg) z->Angelegt->keep();
      else z->Angelegt->remove();
    }
  }
  return geblieben;
}

}  // namespace

bool TKLWebUpdate::Installieren(QString& AFehler) {
  const QString nichts = QStringLiteral("Das Update wurde nicht installiert; es ist alles wie vorher.\n");
  const auto moment = [this](const char* AName) {
    if (Moment) Moment(AName);
  };
  // What an install of this user left that was killed is settled first; then this one is noted before
  // anything is made beside a target, so that it too ends whole or not at all.
  FNachgeholt = UpdateNotizNachholen(NotizDatei);
  TKLUpdateNotiz notiz;
  QString grundNotiz;
  QStringList zielPfade;
  for (const TKLUpdateDatei& d : FInfo.Dateien) zielPfade << QDir::cleanPath(d.Ziel);
  if (!notiz.Anlegen(NotizDatei, FInfo.Version, zielPfade, grundNotiz)) {
    AFehler = nichts + grundNotiz;
    return false;
  }
  // Every target is checked and its new file written beside it first; only then is anything replaced.
  std::vector<TZiel> ziele;
  const auto verwerfen = [&](const QString& AGrund) {
    Zuruecknehmen(ziele, false);
    notiz.Entfernen();
    AFehler = nichts + AGrund;
    return false;
  };
  for (const TKLUpdateDatei& d : FInfo.Dateien) {
    ziele.emplace_back();
    TZiel& z = ziele.back();
    z.Pfad = QDir::cleanPath(d.Ziel);
    if (const QString verweigert = sys::writeRefusal(z.Pfad); !verweigert.isEmpty()) return verwerfen(verweigert);
    int grund = 0;
    if (!Bereitstellen(d, z, notiz, grund, moment))
      return verwerfen(QStringLiteral("„%1“ kann nicht geschrieben werden: %2.").arg(z.Pfad, UpdateFehlerGrund(grund)));
    moment("bereitgestellt");
  }
  if (!notiz.Ersetzen())
    return verwerfen(QStringLiteral("Die Notiz der Installation „%1“ kann nicht geschrieben werden: %2.")
                         .arg(NotizDatei, UpdateFehlerGrund(errno ? errno : EIO)));
  moment("ersetzen");
  // Each in one atomic step; a failure puts back every file replaced before it.
  for (TZiel& z : ziele) {
    QString grund;
    // In the folder held: refused once its name leads elsewhere.
    if (z.Ordner && z.Ordner->replace(QFileInfo(z.Neu).fileName(), QFileInfo(z.Pfad).fileName(), &grund)) {
      z.Neu.clear();
      z.Ersetzt = true;
      moment("ersetzt");
      continue;
    }
    const QStringList geblieben = Zuruecknehmen(ziele, false);
    notiz.Entfernen();
    AFehler = (geblieben.isEmpty() ? nichts
                                   : QStringLiteral("Das Update wurde nur zum Teil installiert. Diese Dateien sind schon "
                                                    "ersetzt und konnten nicht zurückgestellt werden:\n  ") +
                                         geblieben.join(QStringLiteral("\n  ")) + QLatin1Char('\n')) +
              QStringLiteral("„%1“ konnte nicht ersetzt werden: %2").arg(z.Pfad, grund);
    return false;
  }
  Zuruecknehmen(ziele, true);
  notiz.Entfernen();
  return true;
}

void TKLWebUpdate::Rueckmeldung(const QString& AProduktName, const net::ProgressFn& AWeiter) const {
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("PG"), AProduktName);
  q.addQueryItem(QStringLiteral("PV"), FVersion);
  const QString datei = QDir(FDownloadBasis).filePath(QStringLiteral("download_update.txt"));
  net::download(Url(QStringLiteral("/download_update.php?")) + q.toString(QUrl::FullyEncoded), datei, AWeiter, 65536);
  QFile::remove(datei);
}
