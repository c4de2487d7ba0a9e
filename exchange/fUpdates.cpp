/*
 * Offers the program update wizard and two ways of installing forms from signed downloads, all
 * into a throw-away folder inside the user's private temporary folder. FormularDownload fetches
 * the whole collection, unpacks only its database and imports it; FormularNrDownload tries one
 * archive name and, only when that is missing, a second one, both through DownloadFormularArchiv,
 * which unpacks forms and letter heads and imports them one by one into FBericht. Every download
 * is bracketed by Sperren(true) and Sperren(false), and SchliessenNachAbbruch must run before any
 * message, because a close asked for during the transfer is held back by FSchliessen and carried
 * out there. FOrdner owns the temporary folder and is deleted after each attempt, on a deferred
 * close, by the next NeuerDownloadOrdner call or in the destructor. FAbbruch is set by
 * "Abbrechen", read by the progress callback and reset by each Sperren call.
 */
#include "exchange/fUpdates.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLNeustart.h"
#include "core/KLProg.h"
#include "exchange/fOnlineUpdate.h"
#include "platform/files/ZipArchive.h"
#include "platform/net/Signature.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "texts/KLFormular.h"
#include "texts/KLWPT.h"

namespace {

// Name of the collection archive on the server, and also the local file name of every download;
// DownloadFormularArchiv saves any archive under this name, whatever it is called on the server.
const QString kArchiv = QStringLiteral("KDQ_Formulare.zip");
// No entry of a form archive is larger.
constexpr qint64 kMaxEintrag = qint64(256) << 20;
// The only member taken from the collection archive; whether this file exists after unpacking
// decides between an import and the "no collection" message.
const QString kSammlung = QStringLiteral("KDQ_Formulare.db");

// A task dialog with only an OK button, titled with the program name; the icon is Information
// unless a caller asks for Warning.
ui::TaskDialog Hinweis(const QString& AInstruction, const QString& AContent, ui::Icon AIcon = ui::Icon::Information) {
  ui::TaskDialog d;
  d.title = KLProgName();
  d.instruction = AInstruction;
  d.content = AContent;
  d.icon = AIcon;
  d.commonButtons = ui::btnOk;
  return d;
}

// An archive that passed a bound: the entry beyond kMaxEintrag, or none when the archive together
// unpacks to more than the reader takes of one archive.
struct TZuGross {
  // Set by the first call of merken that sees the reader over a bound; later calls change nothing,
  // so the first reason is the one reported.
  bool ja = false;
  QString eintrag;
  QString nichtGeschrieben;  // why the first member that could not be unpacked was not written
  // Notes nothing while the reader reports no size overflow, so an entry that failed to read for
  // another reason leaves ja false. An empty tooLargeEntry leaves eintrag empty, which makes
  // ZuGrossText use its total-size wording.
  void merken(const files::ZipReader& AZip) {
    if (ja || !AZip.tooLarge()) return;
    ja = true;
    eintrag = AZip.tooLargeEntry().left(80);
  }
};

// Both limits are named, and the entry that passed one where it is known.
QString ZuGrossText(const QString& AArchiv, const TZuGross& AGrund) {
  // No entry name means the total bound was passed; the wording then names the total limit first,
  // otherwise the per-entry one.
  if (AGrund.eintrag.isEmpty())
    return QStringLiteral("Die heruntergeladene Formularsammlung „%1“ ist entpackt größer als erlaubt (alle Dateien des "
                          "Archivs zusammen höchstens %2, je Datei höchstens %3); es wurde nichts installiert.")
        .arg(AArchiv, net::sizeText(files::kMaxArchiveBytes), net::sizeText(kMaxEintrag));
  return QStringLiteral("Die heruntergeladene Formularsammlung „%1“ enthält mit „%2“ eine Datei, die größer ist als "
                        "erlaubt (je Datei höchstens %3, alle Dateien des Archivs zusammen höchstens %4 entpackt); es "
                        "wurde nichts installiert.")
      .arg(AArchiv, AGrund.eintrag, net::sizeText(kMaxEintrag), net::sizeText(files::kMaxArchiveBytes));
}

// The disk's own reason follows after a blank line, so the text is plain and callers wrap it in
// Html for a task dialog.
QString NichtEntpacktText(const QString& AArchiv, const TZuGross& AGrund) {
  return QStringLiteral("Die heruntergeladene Formularsammlung „%1“ konnte nicht entpackt werden; es wurde nichts "
                        "installiert.\n\n")
             .arg(AArchiv) +
         AGrund.nichtGeschrieben;
}

// Plain text, line by line, as HTML of a task dialog.
QString Html(const QString& AText) { return AText.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<BR>")); }

// Writes every entry whose name without folders matches one of the masks (letter case ignored) into
// ADir under that plain name; entries that cannot be read are left out, and AZuGross notes the first
// bound passed. The files written.
QStringList Auspacken(files::ZipReader& AZip, const QStringList& AMasken, const QString& ADir, TZuGross& AZuGross,
                      const QString& APasswort = {}) {
  // Masks are compiled once; a wildcard such as "*.VXZ" also matches "zeugnis.vxz", since letter
  // case is ignored.
  QList<QRegularExpression> muster;
  for (const QString& maske : AMasken)
    muster << QRegularExpression(QRegularExpression::wildcardToRegularExpression(maske),
                                 QRegularExpression::CaseInsensitiveOption);
  QStringList geschrieben;
  for (int i = 0; i < AZip.count(); ++i) {
    QString name = AZip.name(i);
    // Backslashes count as folder separators too, so "sub\Zeugniskopf.stv" becomes
    // "Zeugniskopf.stv"; only the plain name is ever joined to ADir, which keeps every written
    // file directly in ADir.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    // Folder entries (names ending in a separator leave nothing after the last one) and dot names
    // are skipped.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) continue;
    bool passt = false;
    for (const QRegularExpression& m : muster) passt = passt || m.match(name).hasMatch();
    QByteArray daten;
    if (!passt) continue;
    // Each entry is read with the per-entry bound and the archive password; a failed read is left
    // out, and merken records it only when the reader reports the size as the cause.
    if (!AZip.read(i, daten, kMaxEintrag, APasswort)) {
      AZuGross.merken(AZip);
      continue;
    }
    // A member the disk does not take (full, write-protected) leaves the archive uninstalled, as one too large.
    const QString datei = QDir(ADir).filePath(name);
    QString grund;
    // Only the first write failure is kept; the disk's reason is used when writeFile gives one,
    // else a generic sentence with the path.
    if (!sys::writeFile(datei, daten, &grund)) {
      if (AZuGross.nichtGeschrieben.isEmpty())
        AZuGross.nichtGeschrieben =
            grund.isEmpty() ? QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(datei) : grund;
      continue;
    }
    // Two entries with the same plain name both write to one file, the later one winning, and the
    // path is listed once.
    if (!geschrieben.contains(datei)) geschrieben << datei;
  }
  return geschrieben;
}

// Host and port of an address: what tells two servers apart.
QString ServerVon(const QString& AUrl) {
  // QUrl::port() is -1 for an address without an explicit port, so such addresses come out as the
  // host followed by ":-1"; two of them to the same host still compare equal.
  const QUrl url(AUrl);
  return url.host() + QLatin1Char(':') + QString::number(url.port());
}

QString Namen(const QStringList& ANamen) {
  QStringList fett;
  // Each name is escaped before it is set in bold, so the joined text is safe to put into
  // task-dialog HTML.
  for (const QString& n : ANamen) fett << QStringLiteral("<B>") + n.toHtmlEscaped() + QStringLiteral("</B>");
  return fett.join(QStringLiteral(", "));
}

}  // namespace

// Only what was stored counts: a report holding nothing but left-out entries is not "saved".
bool TFormularBericht::gespeichert() const { return !neu.isEmpty() || !ersetzt.isEmpty() || !koepfe.isEmpty(); }

// AKopf is put in front as HTML as it stands. When nothing was saved the instruction becomes
// "Keine Formulare übernommen" whatever AInstruktion says, and any left-out entry turns the icon
// into a warning.
void TFormularBericht::zeigen(const QString& AKopf, const QString& AInstruktion) const {
  QStringList zeilen;
  if (!neu.isEmpty()) zeilen << QStringLiteral("Neu in der Formularsammlung: ") + Namen(neu);
  if (!ersetzt.isEmpty()) zeilen << QStringLiteral("Ersetzt: ") + Namen(ersetzt);
  for (const QString& kopf : koepfe) zeilen << QStringLiteral("Der %1 wurde geändert.").arg(kopf.toHtmlEscaped());
  if (!gespeichert()) zeilen << QStringLiteral("Es wurde nichts in die Formularsammlung übernommen.");
  if (!ausgelassen.isEmpty())
    zeilen << QStringLiteral("Nicht übernommen:<BR>") + ausgelassen.join(QStringLiteral("<BR>"));
  ui::taskDialog(Hinweis(gespeichert() ? AInstruktion : QStringLiteral("Keine Formulare übernommen"),
                         AKopf + zeilen.join(QStringLiteral("<BR><BR>")),
                         ausgelassen.isEmpty() ? ui::Icon::Information : ui::Icon::Warning));
}

// Builds the layout and connects the buttons; "Abbrechen" only sets FAbbruch, which the progress
// callback hands to the running transfer.
TfrmUpdates::TfrmUpdates(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmUpdates"));
  setWindowTitle(QStringLiteral("Softwareupdates"));
  auto* lay = new QVBoxLayout(this);
  mmInfo = new QPlainTextEdit(this);
  mmInfo->setObjectName(QStringLiteral("mmInfo"));
  mmInfo->setReadOnly(true);
  InfoText();
  // The whole explanation is read without scrolling.
  setMinimumWidth(460);
  // Nine text lines plus 12 pixels of frame give the information box its minimum height.
  mmInfo->setMinimumHeight(mmInfo->fontMetrics().lineSpacing() * 9 + 12);
  lay->addWidget(mmInfo);

  QLabel* programm = ui::newBoldLabel(QStringLiteral("lbProgramm"), this);
  programm->setText(QStringLiteral("Programm aktualisieren"));
  lay->addWidget(programm);
  btProgrammUpdate = ui::newButton(QStringLiteral("Programmupdate"), QStringLiteral("btProgrammUpdate"), this);
  btProgrammUpdate->setToolTip(QStringLiteral("Automatisches Online-Update starten"));
  btNeuerungen = ui::newButton(QStringLiteral("Neuerungen"), QStringLiteral("btNeuerungen"), this);
  btNeuerungen->setToolTip(QStringLiteral("Internetseite mit Liste der Neuerungen anzeigen"));
  lay->addLayout(ui::buttonRow({btProgrammUpdate, btNeuerungen}));
  lbAktuelleVersion = new QLabel(this);
  lbAktuelleVersion->setObjectName(QStringLiteral("lbAktuelleVersion"));
  lay->addWidget(lbAktuelleVersion);

  QLabel* formulare = ui::newBoldLabel(QStringLiteral("lbFormulare"), this);
  formulare->setText(QStringLiteral("Formulare / Zeugniskopf"));
  lay->addWidget(formulare);
  btFormularDownload = ui::newButton(QStringLiteral(" Musterformulare herunterladen"), QStringLiteral("btFormularDownload"), this);
  lay->addWidget(btFormularDownload);
  auto* nr = new QGridLayout;
  lbFormularNr = new QLabel(QStringLiteral("Formular-Nr."), this);
  lbFormularNr->setObjectName(QStringLiteral("lbFormularNr"));
  eFormularNr = new QLineEdit(this);
  eFormularNr->setObjectName(QStringLiteral("eFormularNr"));
  btFormularNrDownload = ui::newButton(QStringLiteral(" Download"), QStringLiteral("btFormularNrDownload"), this);
  btFormularNrDownload->setToolTip(QStringLiteral("Formulare / Zeugniskopf mit Formular-Nr. herunterladen"));
  nr->addWidget(lbFormularNr, 0, 0);
  nr->addWidget(eFormularNr, 0, 1);
  nr->addWidget(btFormularNrDownload, 0, 2);
  lay->addLayout(nr);
  lbHinweisFormularDownload = new QLabel(QStringLiteral("Bitte vor der Installation von Formularen Kladdedatei öffnen"), this);
  lbHinweisFormularDownload->setObjectName(QStringLiteral("lbHinweisFormularDownload"));
  lay->addWidget(lbHinweisFormularDownload);

  pbDownload = new QProgressBar(this);
  pbDownload->setObjectName(QStringLiteral("pbDownload"));
  pbDownload->setVisible(false);
  lay->addWidget(pbDownload);
  btAbbrechen = ui::newButton(QStringLiteral("Abbrechen"), QStringLiteral("btAbbrechen"), this);
  btAbbrechen->setEnabled(false);
  btClose = ui::newButton(QStringLiteral(" Schließen"), QStringLiteral("btClose"), this);
  btClose->setToolTip(QStringLiteral("Fenster schließen"));
  lay->addLayout(ui::buttonRow({btAbbrechen, btClose}));

  connect(btProgrammUpdate, &QPushButton::clicked, this, &TfrmUpdates::ProgrammUpdate);
  connect(btNeuerungen, &QPushButton::clicked, this, &TfrmUpdates::Neuerungen);
  connect(btFormularDownload, &QPushButton::clicked, this, &TfrmUpdates::FormularDownload);
  connect(btFormularNrDownload, &QPushButton::clicked, this, &TfrmUpdates::FormularNrDownload);
  connect(btAbbrechen, &QPushButton::clicked, this, [this] { FAbbruch = true; });
  connect(btClose, &QPushButton::clicked, this, &QDialog::accept);
  // The download button stays disabled while a download runs, even when the number is edited (the
  // field is also read-only then).
  connect(eFormularNr, &QLineEdit::textChanged, this,
          [this](const QString& t) { btFormularNrDownload->setEnabled(!t.isEmpty() && !FSchliessen.Laeuft); });
}

// FOrdner is a raw owning pointer; deleting the QTemporaryDir also removes the folder and whatever
// was left in it.
TfrmUpdates::~TfrmUpdates() { delete FOrdner; }

// The last sentence depends on FServer, so execute calls this again once it has loaded the server
// settings.
void TfrmUpdates::InfoText() {
  // A district that serves its own updates has its own way when the online update fails: not the maker's
  // web site.
  const QString ohneUpdate =
      FServer.ServerEigen
          ? QStringLiteral("Ist kein Online-Update möglich, wenden Sie sich an %1.").arg(FServer.SupportMail)
          : QStringLiteral("Ist kein Online-Update möglich, laden Sie die aktuelle Version von unserer Internetseite "
                           "herunter und installieren sie z. B. von einem USB-Stick.");
  mmInfo->setPlainText(QStringLiteral(
      "Die Programme werden ständig weiterentwickelt. Hier können Sie kostenlose Programmupdates und neue "
      "Formulare herunterladen.\n"
      "Programmupdates werden nur in einen Programmordner installiert, in den Sie schreiben dürfen; sonst "
      "installiert sie die Paketverwaltung oder ein Administrator. Formulare kann jeder Benutzer herunterladen.\n") +
                       ohneUpdate);
}

// ABereich is not used. Server settings are reloaded on every call; the form-number widgets are
// shown only with an open database, else the hint label is. Returns true only when the dialog ends
// as Accepted.
bool TfrmUpdates::execute(const QString& ABereich) {
  (void)ABereich;
  FServer = TKLUpdateServer::Load();
  InfoText();
  setWindowTitle(KLProgName());
  lbAktuelleVersion->setText(QStringLiteral("Installierte Version:    ") + (klProg ? klProg->PVersion : QString()));
  const bool offen = klProg && klProg->DBOpen;
  btFormularDownload->setEnabled(offen);
  for (QWidget* w : {static_cast<QWidget*>(eFormularNr), static_cast<QWidget*>(lbFormularNr),
                     static_cast<QWidget*>(btFormularNrDownload)})
    w->setVisible(offen);
  lbHinweisFormularDownload->setVisible(!offen);
  btFormularNrDownload->setEnabled(!eFormularNr->text().isEmpty());
  eFormularNr->setFocus();
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

// Switches the window between busy and idle; FSchliessen.Laeuft is the flag done and every
// download method test. FAbbruch is reset on both switches, so a cancel pressed late in one
// download does not stop the next one.
void TfrmUpdates::Sperren(bool ASperren) {
  FSchliessen.Laeuft = ASperren;
  btNeuerungen->setEnabled(!ASperren);
  btFormularDownload->setEnabled(!ASperren && klProg && klProg->DBOpen);
  btProgrammUpdate->setEnabled(!ASperren);
  eFormularNr->setReadOnly(ASperren);
  btFormularNrDownload->setEnabled(!ASperren && !eFormularNr->text().isEmpty());
  btAbbrechen->setEnabled(ASperren);
  pbDownload->setVisible(ASperren);
  // A download that ended, however, leaves no bar moving.
  DownloadFortschrittEnde(pbDownload, false);
  FAbbruch = false;
}

// While FSchliessen defers the close, the base done is not called; the deferred close is carried
// out later by SchliessenNachAbbruch.
void TfrmUpdates::done(int r) {
  if (!FSchliessen.Aufschieben(r, FAbbruch)) QDialog::done(r);
}

// Returns true only when a close held back during the transfer has now been carried out, after
// FOrdner was deleted and the cancel message shown; callers then stop at once and say nothing
// else.
bool TfrmUpdates::SchliessenNachAbbruch() {
  if (!FSchliessen.Nachholen(*this, [this] {
        delete FOrdner;
        FOrdner = nullptr;
      }))
    return false;
  ui::showMessage(DownloadAbgebrochenText());
  return true;
}

// Drives the progress bar and hands FAbbruch to DownloadFortschritt; the result goes straight back
// to the downloader.
bool TfrmUpdates::Fortschritt(qint64 ADone, qint64 ATotal) { return DownloadFortschritt(pbDownload, ADone, ATotal, FAbbruch); }

// Each call first discards the previous folder. An empty result means no private temporary folder
// or an invalid QTemporaryDir; QTemporaryDir replaces the trailing XXXXXX with a unique suffix.
QString TfrmUpdates::NeuerDownloadOrdner() {
  delete FOrdner;
  FOrdner = nullptr;
  // Only in the user's private temporary folder; without one nothing is downloaded.
  const QString basis = klProg ? klProg->TMPDir : QString();
  if (!sys::noTempFolderText(basis).isEmpty()) return {};
  FOrdner = new QTemporaryDir(QDir(basis).filePath(QStringLiteral("KLWKDQ_Download-XXXXXX")));
  return FOrdner->isValid() ? FOrdner->path() : QString();
}

void TfrmUpdates::Neuerungen() {
  if (klProg) klProg->StartURL(FServer.NeuerungenURL);
}

// The window stays busy while the wizard runs modally, so no form download can start beside it.
void TfrmUpdates::ProgrammUpdate() {
  if (FSchliessen.Laeuft) return;
  Sperren(true);
  TfrmOnlineUpdate wizard(FServer, this);
  wizard.execute();
  Sperren(false);
  // "Neu starten": this window goes too, so that the program can end.
  if (NeustartAngefordert()) accept();
}

namespace {

// Why no download folder could be made in the user's private temporary folder.
QString KeinDownloadOrdnerText() {
  // The temporary-folder check's own reason comes first; the generic sentence covers a folder that
  // exists but in which QTemporaryDir failed.
  const QString fehlt = sys::noTempFolderText(klProg ? klProg->TMPDir : QString());
  return !fehlt.isEmpty() ? fehlt
                          : QStringLiteral("Im privaten Ordner für temporäre Dateien kann kein Download-Ordner angelegt "
                                           "werden; es wurde nichts heruntergeladen.");
}

}  // namespace

// Downloads the whole collection, checks signature and sizes, unpacks only the database and
// imports it; the success report and log entry follow only when the import succeeded.
void TfrmUpdates::FormularDownload() {
  if (FSchliessen.Laeuft) return;
  // The folder is made before Sperren, so this failure returns with the window still idle.
  const QString ordner = NeuerDownloadOrdner();
  if (ordner.isEmpty()) {
    ui::showWarning(KeinDownloadOrdnerText());
    return;
  }
  Sperren(true);
  const QString archiv = QDir(ordner).filePath(kArchiv);
  const QString sammlung = QDir(ordner).filePath(kSammlung);
  const net::SignedDownload r =
      net::downloadSigned(FServer.DownloadServer + QStringLiteral("/formulare/kdq/") + kArchiv, archiv,
                          [this](qint64 d, qint64 t) { return Fortschritt(d, t); });
  // The transfer is over: what follows is said to a window that is no longer busy.
  Sperren(false);
  if (SchliessenNachAbbruch()) return;
  bool importiert = false;
  TFormularBericht bericht;
  // The checks run in this order: cancel, failed transfer, invalid signature; only a signed file
  // is opened as an archive.
  if (r.transfer.cancelled) {
    ui::showMessage(DownloadAbgebrochenText());
  } else if (!r.transfer.ok) {
    ui::showWarning(QStringLiteral("Formularsammlung konnte nicht heruntergeladen werden.\n\n") + r.failureText());
  } else if (!r.signatureValid) {
    ui::showWarning(r.failureText(QStringLiteral("Die heruntergeladene Formularsammlung ist nicht gültig signiert und "
                                                 "wurde nicht installiert.")));
  } else {
    files::ZipReader zip;
    TZuGross zuGross;
    // An archive that does not open leaves zuGross empty and no database in the folder, which ends
    // in the "enthält keine Formularsammlung" message.
    if (zip.open(archiv)) {
      // The sizes declared are checked before anything is unpacked.
      if (zip.declaredSizesWithin(zip.totalLimit(), kMaxEintrag)) Auspacken(zip, {kSammlung}, ordner, zuGross);
      else zuGross.merken(zip);
    }
    zip.close();
    if (zuGross.ja) {
      // Removes a database possibly written before the bound was passed, although the folder is
      // deleted below anyway.
      QFile::remove(sammlung);
      ui::showWarning(ZuGrossText(kArchiv, zuGross));
    } else if (!zuGross.nichtGeschrieben.isEmpty()) {
      ui::showWarning(NichtEntpacktText(kArchiv, zuGross));
    } else if (QFile::exists(sammlung)) {
      // The collection comes from outside: a form whose content is not of its type is left out.
      const TFormularImport ergebnis = klFormularsammlung->ImportSQLite(sammlung, false, true);
      importiert = ergebnis.ok;
      bericht.neu = ergebnis.neuNamen;
      bericht.ersetzt = ergebnis.ersetztNamen;
      // Forms the import skipped are named with a short note; rejection reasons are listed as they
      // come, both escaped.
      for (const QString& name : ergebnis.uebersprungenNamen)
        bericht.ausgelassen << name.toHtmlEscaped() + QStringLiteral(" (konnte nicht gespeichert werden)");
      for (const QString& grund : ergebnis.abgelehnt) bericht.ausgelassen << grund.toHtmlEscaped();
      if (!importiert) ui::showWarning(QStringLiteral("Die Formularsammlung konnte nicht installiert werden."));
    } else {
      ui::taskDialog(Hinweis(QStringLiteral("Formulardownload nicht möglich"),
                             QStringLiteral("Das heruntergeladene Archiv \"KDQ_Formulare.zip\" enthält keine "
                                            "Formularsammlung \"KDQ_Formulare.db\". Es wurde nichts installiert.<BR><BR>"
                                            "Auf Rechnern ohne Internetzugang können Sie Formulare aus "
                                            "\"Formulardateien\" installieren.")));
    }
  }
  // The folder and the unpacked database are gone before the report is shown.
  delete FOrdner;
  FOrdner = nullptr;
  if (importiert) {
    klOptions->WriteProtokoll(QStringLiteral("Formular Download gestartet"));
    bericht.zeigen(QString(), QStringLiteral("Formularsammlung aktualisiert"));
  }
}

// Needs admin rights. The first try is the ZIP on the form server, the second the KLZ on the
// download server, and the second runs only when the first returns NichtGefunden; the first-try
// state is cleared first so nothing of an earlier number leaks into this report.
void TfrmUpdates::FormularNrDownload() {
  const QString nr = eFormularNr->text().trimmed();
  if (FSchliessen.Laeuft || nr.isEmpty() || !klProg->CheckPWAdmin()) return;
  Sperren(true);
  FErsterFehler.clear();
  FErsterServer.clear();
  FErsterVersuch.clear();
  FFehler.clear();
  FBericht = {};
  Ergebnis e = DownloadFormularArchiv(QStringLiteral("VX_Formulare_") + nr + QStringLiteral(".zip"),
                                      FServer.FormularServer + QStringLiteral("/formulare/vx/"));
  if (e == NichtGefunden)
    e = DownloadFormularArchiv(QStringLiteral("VX5_") + nr + QStringLiteral(".klz"),
                               FServer.DownloadServer + QStringLiteral("/formulare/vx5/"));
  Sperren(false);
  if (SchliessenNachAbbruch()) return;
  // The collection number heads every message, escaped.
  const QString kopf = QStringLiteral("<B>Formularsammlung ") + nr.toHtmlEscaped() + QStringLiteral("</B><BR><BR>");
  // Only a non-KLZ try can return NichtGefunden, so after the fallback e is always Ok, Abgebrochen
  // or Fehler, and exactly one of these three branches shows something.
  if (e == Ok) FBericht.zeigen(kopf);
  if (e == Abgebrochen)
    ui::taskDialog(Hinweis(QStringLiteral("Download abgebrochen"),
                           kopf + QStringLiteral("Der Download wurde abgebrochen; es wurde nichts installiert.")));
  if (e == Fehler)
    ui::taskDialog(Hinweis(QStringLiteral("Fehler beim Download"), kopf + FFehler, ui::Icon::Warning));
}

// Returns NichtGefunden only for a failed first (non-KLZ) try that was not refused for size; that
// try stores its reason, server and archive name in the FErster fields for the second try's
// message. Every other failure returns Fehler with the text in FFehler.
TfrmUpdates::Ergebnis TfrmUpdates::DownloadFormularArchiv(const QString& AArchiv, const QString& ABasisUrl) {
  const QString nr = eFormularNr->text().trimmed();
  const QString ordner = NeuerDownloadOrdner();
  const QString archiv = QDir(ordner).filePath(kArchiv);
  // A KLZ name marks the last try, after which no fallback exists.
  const bool klz = AArchiv.toUpper().endsWith(QLatin1String(".KLZ"));
  net::SignedDownload r;
  if (!ordner.isEmpty())
    r = net::downloadSigned(ABasisUrl + QString::fromLatin1(QUrl::toPercentEncoding(AArchiv)), archiv,
                            [this](qint64 d, qint64 t) { return Fortschritt(d, t); });
  // Said by FormularNrDownload once the window is no longer busy.
  const auto fehler = [&](const QString& AText) {
    FFehler = AText;
    delete FOrdner;
    FOrdner = nullptr;
    return Fehler;
  };
  // Every Fehler path runs through fehler, which stores the text and deletes the folder; the text
  // is shown only after Sperren(false).
  if (ordner.isEmpty()) return fehler(KeinDownloadOrdnerText());
  // Closed while the download ran: nothing of it is unpacked or installed.
  if (r.transfer.cancelled || FSchliessen.Gewuenscht) return Abgebrochen;
  if (!r.transfer.ok) {
    // The first try fails quietly so that the second follows; what kept it from the server is told then.
    // A file refused for its size is no reason to look elsewhere: that refusal is all there is to say.
    if (!klz && r.transfer.failure != net::Failure::TooLarge) {
      // A first archive that is simply missing leaves no error text, so the final message does not
      // report its absence as a fault.
      FErsterFehler = r.transfer.notFound ? QString() : r.failureText();
      // The server is kept only when it could not be reached, for the one-outage check below.
      FErsterServer = r.transfer.unreachable() ? ServerVon(r.url) : QString();
      FErsterVersuch = QStringLiteral("„%1“ auf %2").arg(AArchiv, ServerVon(r.url));
      return NichtGefunden;
    }
    // True when the second archive is missing and the first left no error, i.e. both were missing;
    // that case gets the "gibt es nicht" text with the names searched.
    const bool nurFehlend = r.transfer.notFound && FErsterFehler.isEmpty();
    QStringList gruende;
    // One server that is down for both tries is said once.
    const bool derselbeAusfall = r.transfer.unreachable() && FErsterServer == ServerVon(r.url);
    if (!FErsterFehler.isEmpty() && !derselbeAusfall) gruende << Html(FErsterFehler);
    gruende << Html(r.failureText());
    const QString grund = gruende.join(QStringLiteral("<BR>"));
    // Every archive name asked for, with its server: what to look for on the servers.
    QStringList versuche;
    if (!FErsterVersuch.isEmpty()) versuche << FErsterVersuch;
    versuche << QStringLiteral("„%1“ auf %2").arg(AArchiv, ServerVon(r.url));
    const QString gesucht = QStringLiteral("Gesucht wurde: ") + Html(versuche.join(QStringLiteral(" und "))) +
                            QStringLiteral(".<BR><BR>");
    // Cleared so that a later number starts without this try's state.
    FErsterFehler.clear();
    FErsterServer.clear();
    // A size refusal is reported with its reasons alone, without the list of archive names.
    if (r.transfer.failure == net::Failure::TooLarge) return fehler(grund);
    if (nurFehlend)
      return fehler(QStringLiteral("Die ausgewählte Formularsammlung gibt es auf dem Server nicht.<BR><BR>") + gesucht + grund +
                    QStringLiteral("<BR><BR>Bitte überprüfen Sie die Formular-Nr. oder wenden Sie sich an ") +
                    FServer.Kontakt());
    return fehler(QStringLiteral("Die ausgewählte Formularsammlung konnte nicht heruntergeladen werden.<BR><BR>") +
                  grund + QStringLiteral("<BR><BR>Bleibt der Fehler, wenden Sie sich an ") + FServer.Kontakt());
  }
  if (!r.signatureValid)
    return fehler(Html(r.failureText(QStringLiteral("Die heruntergeladene Formularsammlung ist nicht gültig signiert und "
                                                    "wurde nicht installiert.\n"))));
  // A damaged archive comes from the server: who serves it is who can mend it.
  const QString beschaedigt =
      Html(QStringLiteral("Die heruntergeladene Formularsammlung „%1“ vom Server %2 ist beschädigt (kein lesbares "
                          "ZIP-Archiv); es wurde nichts installiert.")
               .arg(AArchiv, ServerVon(r.url))) +
      QStringLiteral("<BR><BR>Bitte wenden Sie sich an ") + FServer.Kontakt();

  ui::prompter().setBusyCursor(true);
  files::ZipReader zip;
  QStringList formulare;
  QStringList koepfe;
  QString problem;
  TZuGross zuGross;
  if (!zip.open(archiv)) {
    problem = beschaedigt;
  } else if (!zip.declaredSizesWithin(zip.totalLimit(), kMaxEintrag)) {
    zuGross.merken(zip);
    problem = Html(ZuGrossText(AArchiv, zuGross));
  } else {
    QByteArray probe;
    QString kennwort;
    bool lesbar = zip.count() > 0;
    // Only the first entry's encryption flag is checked; the one password asked for is used for
    // every entry, and reading entry 0 with it tests whether it is right.
    if (lesbar && zip.encrypted(0)) {
      // The busy cursor is lifted while the password dialog waits for input.
      ui::prompter().setBusyCursor(false);
      kennwort = klProg->KLGetKennwort(QStringLiteral("Dateikennwort"),
                                       QStringLiteral("Bitte geben Sie das Kennwort zum Öffnen der Formulardatei ein."));
      ui::prompter().setBusyCursor(true);
      // An empty password counts as wrong without a read being tried.
      lesbar = !kennwort.isEmpty() && zip.read(0, probe, kMaxEintrag, kennwort);
      zuGross.merken(zip);
      if (!lesbar)
        problem = zuGross.ja ? Html(ZuGrossText(AArchiv, zuGross))
                             : QStringLiteral("Das Kennwort der Formularsammlung fehlt oder ist falsch.");
    } else if (lesbar && !zip.read(0, probe, kMaxEintrag)) {
      lesbar = false;
      zuGross.merken(zip);
      problem = zuGross.ja ? Html(ZuGrossText(AArchiv, zuGross)) : beschaedigt;
    }
    if (lesbar) {
      // VXZ files come before FR3 files in the list, and are imported in that order below.
      formulare = Auspacken(zip, {QStringLiteral("*.VXZ")}, ordner, zuGross, kennwort) +
                  Auspacken(zip, {QStringLiteral("*.FR3")}, ordner, zuGross, kennwort);
      // Each head is installed when it is there, whether the other one is or not.
      koepfe = Auspacken(zip, {QStringLiteral("Zeugniskopf.stv"), QStringLiteral("Briefkopf.stv")}, ordner, zuGross,
                         kennwort);
      // All or nothing: one entry over a bound, or one the disk refused, removes every file
      // already unpacked from this archive.
      if (zuGross.ja || !zuGross.nichtGeschrieben.isEmpty()) {
        // Nothing of an archive that does not fit (or that the disk does not take) is installed.
        for (const QString& datei : formulare + koepfe) QFile::remove(datei);
        formulare.clear();
        koepfe.clear();
        problem = Html(zuGross.ja ? ZuGrossText(AArchiv, zuGross) : NichtEntpacktText(AArchiv, zuGross));
      } else if (formulare.isEmpty() && koepfe.isEmpty()) {
        problem = QStringLiteral("Das Archiv enthält keine Formulare.");
      }
    }
  }
  zip.close();
  ui::prompter().setBusyCursor(false);
  if (!problem.isEmpty()) return fehler(problem);

  // Each form is imported with "Zeugnis S-" followed by the number, and its temporary file is
  // removed whatever the outcome; every outcome lands in exactly one list of FBericht.
  for (const QString& datei : formulare) {
    const TFormularDateiImport f =
        klFormularsammlung->ImportFormularFile(datei, QStringLiteral("Zeugnis S-") + nr, QString(), QString(), false);
    switch (f.art) {
      case TFormularDateiImport::Neu:
        FBericht.neu << f.name;
        break;
      case TFormularDateiImport::Ersetzt:
        FBericht.ersetzt << f.name;
        break;
      case TFormularDateiImport::Behalten:
        FBericht.ausgelassen << QStringLiteral("<B>%1</B>: das gespeicherte Formular wurde behalten").arg(f.name.toHtmlEscaped());
        break;
      case TFormularDateiImport::Abgebrochen:
        FBericht.ausgelassen << QStringLiteral("<B>%1</B>: Formulareigenschaften abgebrochen").arg(f.name.toHtmlEscaped());
        break;
      case TFormularDateiImport::Abgelehnt:
      case TFormularDateiImport::Fehler:
        FBericht.ausgelassen << (f.grund.isEmpty() ? QStringLiteral("<B>%1</B>: konnte nicht gespeichert werden").arg(f.name.toHtmlEscaped())
                                                   : f.grund.toHtmlEscaped());
        break;
    }
    QFile::remove(datei);
  }
  for (const QString& datei : koepfe) {
    // The name alone decides the head type: "Zeugniskopf.stv" in any letter case, anything else
    // matched as a letter head.
    const bool zeugnis = QFileInfo(datei).fileName().compare(QLatin1String("Zeugniskopf.stv"), Qt::CaseInsensitive) == 0;
    const QString art = zeugnis ? QStringLiteral("Zeugniskopf") : QStringLiteral("Briefkopf");
    QFile f(datei);
    QByteArray inhalt;
    if (f.open(QIODevice::ReadOnly)) inhalt = f.readAll();
    f.close();
    // A file that could not be opened is checked with empty content; only content that passes the
    // STV check is converted and stored.
    const QString fehlerText = FormularInhaltFehler(QStringLiteral("STV"), inhalt, QFileInfo(datei).fileName());
    const QString kopf = fehlerText.isEmpty() ? WPTFileToString(datei) : QString();
    // Counted as changed only when the head converted to non-empty text and WriteDBBLB succeeded;
    // otherwise the check's reason or a generic note goes to the left-out list.
    if (!kopf.isEmpty() &&
        klOptions->WriteDBBLB(zeugnis ? QStringLiteral("ZEUGNISKOPF-WPT") : QStringLiteral("BRIEFKOPF-WPT"),
                              QStringLiteral("Standardkopf"), kopf))
      FBericht.koepfe << art;
    else
      FBericht.ausgelassen << (fehlerText.isEmpty() ? QStringLiteral("<B>%1</B>: konnte nicht gespeichert werden").arg(art)
                                                    : fehlerText.toHtmlEscaped());
    QFile::remove(datei);
  }
  // Ok even when every entry was left out; the report shown by FormularNrDownload then says that
  // nothing was taken over.
  delete FOrdner;
  FOrdner = nullptr;
  return Ok;
}
