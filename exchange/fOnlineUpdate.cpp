/*
 * Runs an online update in two server steps: Start checks for a newer version, and Update
 * downloads it and then either installs it or leaves it in a folder for an administrator, followed
 * by a notice to the server. Every server call goes through Serverzugriff, which runs it on a
 * thread of its own while a nested event loop keeps the window responsive. A 50 ms timer copies
 * the atomic values that the callbacks store onto the two bars. FAbbruch is the shared cancel
 * flag: "Abbruch" sets it, and done() sets it through FSchliessen while a call runs, so that close
 * waits until SchliessenNachAbbruch or Nachholen finishes it.
 */
#include "exchange/fOnlineUpdate.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStandardPaths>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "core/KLNeustart.h"
#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Prompt.h"

TfrmOnlineUpdate::TfrmOnlineUpdate(const TKLUpdateServer& AServer, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmOnlineUpdate"));
  setWindowTitle(QStringLiteral("Online-Update"));
  // Without a private temporary folder the check says so and downloads nothing.
  const QString basis = klProg ? klProg->TMPDir : QString();
  // FUpdate gets the server, the current update folder, the running version and a download folder
  // under the run's temporary folder; without klProg the version and the folder are empty.
  FUpdate = std::make_unique<TKLWebUpdate>(AServer, TKLUpdateOrdner::Aktuell(), klProg ? klProg->PVersion : QString(),
                                           basis.isEmpty() ? QString() : QDir(basis).filePath(QStringLiteral("Update")));
  // Beyond the run's temporary folder: the files wait there for an administrator, also over a restart.
  FUpdate->UebergabeBasis =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Updates"));
  // Called on the server call's thread: the window's thread shows what they note.
  FUpdate->DateiFortschritt = [this](qint64 d, qint64 t) {
    // Only atomics are written here, so no widget is touched off the window's thread; the return
    // value hands the cancel flag back to the running call.
    FDateiFertig = d;
    FDateiGesamt = t;
    return !FAbbruch;
  };
  FUpdate->GesamtFortschritt = [this](int ADatei, int AAnzahl) {
    // FAnzahl is stored before FDatei: zeigen reads FAnzahl only once FDatei is at least 0, so the
    // count is already set when it does.
    FAnzahl = AAnzahl;
    FDatei = ADatei;
    return !FAbbruch;
  };

  auto* lay = new QVBoxLayout(this);
  lbStatus = new QLabel(QStringLiteral("Klicken Sie auf Start, um mit der Updateprüfung zu beginnen..."), this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setWordWrap(true);
  // A hand-off's folder and command are copied from here.
  lbStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lbStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A text longer than the window is tall scrolls instead of being cut.
  saStatus = new QScrollArea(this);
  saStatus->setObjectName(QStringLiteral("saStatus"));
  saStatus->setWidgetResizable(true);
  saStatus->setFrameShape(QFrame::NoFrame);
  saStatus->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  saStatus->setWidget(lbStatus);
  lay->addWidget(saStatus, 1);
  eBefehl = new QLineEdit(this);
  eBefehl->setObjectName(QStringLiteral("eBefehl"));
  eBefehl->setReadOnly(true);
  btKopieren = ui::newButton(QStringLiteral("Befehl kopieren"), QStringLiteral("btKopieren"), this);
  btKopieren->setToolTip(QStringLiteral("Den Befehl für den Administrator in die Zwischenablage kopieren"));
  auto* befehl = new QHBoxLayout;
  befehl->addWidget(eBefehl, 1);
  befehl->addWidget(btKopieren);
  lay->addLayout(befehl);
  // The command line and its copy button stay hidden until a hand-off fills them.
  eBefehl->setVisible(false);
  btKopieren->setVisible(false);
  QLabel* neu = ui::newBoldLabel(QStringLiteral("lbNeuerungen"), this);
  neu->setText(QStringLiteral("Was ist neu?"));
  lay->addWidget(neu);
  mmNeuerungen = new QPlainTextEdit(this);
  mmNeuerungen->setObjectName(QStringLiteral("mmNeuerungen"));
  mmNeuerungen->setReadOnly(true);
  lay->addWidget(mmNeuerungen);
  lay->addWidget(new QLabel(QStringLiteral("Verlauf Dateidownload"), this));
  pbDatei = new QProgressBar(this);
  lay->addWidget(pbDatei);
  lay->addWidget(new QLabel(QStringLiteral("Verlauf Update"), this));
  pbGesamt = new QProgressBar(this);
  lay->addWidget(pbGesamt);
  btStart = ui::newButton(QStringLiteral("Start"), QStringLiteral("btStart"), this);
  btUpdate = ui::newButton(QStringLiteral("Update"), QStringLiteral("btUpdate"), this);
  btNeuStarten = ui::newButton(QStringLiteral("Neu starten"), QStringLiteral("btNeuStarten"), this);
  btAbbruch = ui::newButton(QStringLiteral("Abbruch"), QStringLiteral("btAbbruch"), this);
  btVerlassen = ui::newButton(QStringLiteral("Verlassen"), QStringLiteral("btVerlassen"), this);
  lay->addLayout(ui::buttonRow({btStart, btUpdate, btNeuStarten, btAbbruch, btVerlassen}));
  // At first only Start is enabled: Update needs a check that found a new version, and "Neu
  // starten" needs an install whose control file asks for a restart.
  btUpdate->setEnabled(false);
  btNeuStarten->setEnabled(false);
  btAbbruch->setEnabled(false);
  connect(btStart, &QPushButton::clicked, this, &TfrmOnlineUpdate::Start);
  connect(btUpdate, &QPushButton::clicked, this, &TfrmOnlineUpdate::Update);
  connect(btNeuStarten, &QPushButton::clicked, this, &TfrmOnlineUpdate::NeuStarten);
  // Sets the flag only; the running call sees it through the callbacks, and the step that started
  // the call resets the buttons afterwards.
  connect(btAbbruch, &QPushButton::clicked, this, [this] { FAbbruch = true; });
  // reject goes through done(), so while a call runs the window closes only once the call has
  // stopped.
  connect(btVerlassen, &QPushButton::clicked, this, &QDialog::reject);
  connect(btKopieren, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(eBefehl->text());
    // Selecting the text shows what was copied.
    eBefehl->selectAll();
  });
}

TfrmOnlineUpdate::~TfrmOnlineUpdate() = default;

int TfrmOnlineUpdate::execute() { return ui::prompter().runModal(*this); }

void TfrmOnlineUpdate::done(int r) {
  // Aufschieben returns true only while FSchliessen.Laeuft is set; it sets FAbbruch and keeps r,
  // and the window stays open until Nachholen closes it with that result.
  if (!FSchliessen.Aufschieben(r, FAbbruch)) QDialog::done(r);
}

TReturnSperre::TReturnSperre(QWidget& AFenster, const TDownloadSchliessen& ASchliessen)
    : FFenster(AFenster), FSchliessen(ASchliessen) {
  // Ahead of the focused control: a key goes to the control first and to the window only when it was
  // not taken.
  if (QCoreApplication::instance()) QCoreApplication::instance()->installEventFilter(this);
}

TReturnSperre::~TReturnSperre() {
  // Removed with the object, so the filter never outlives the window it checks.
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
}

bool TReturnSperre::eventFilter(QObject* AZiel, QEvent* AEvent) {
  // Returning false lets the event pass; only key presses during a running call are looked at.
  if (AEvent->type() != QEvent::KeyPress || !FSchliessen.Laeuft) return false;
  const auto* ziel = qobject_cast<QWidget*>(AZiel);
  // Keys aimed at another top-level window are left alone; for this window, Verschlucken drops
  // Return and Enter, and any other key passes.
  return ziel && ziel->window() == &FFenster && FSchliessen.Verschlucken(static_cast<QKeyEvent*>(AEvent));
}

QString DownloadAbgebrochenText() { return QStringLiteral("Der Download wurde abgebrochen; es wurde nichts installiert."); }

void TfrmOnlineUpdate::Serverzugriff(const std::function<void()>& AArbeit) {
  // Set to -1 so that zeigen leaves the bars untouched until this call reports; values from an
  // earlier call are not shown.
  FDatei = -1;
  FDateiGesamt = -1;
  const auto zeigen = [this] {
    if (const int datei = FDatei; datei >= 0) {
      // For example, file 2 of 5 gives maximum 5 and value 2; qMax keeps the maximum at least 1
      // while the count is still 0.
      pbGesamt->setMaximum(qMax(int(FAnzahl), 1));
      pbGesamt->setValue(datei);
    }
    if (const qint64 gesamt = FDateiGesamt; gesamt >= 0) DownloadBalken(pbDatei, FDateiFertig, gesamt);
  };
  QEventLoop schleife;
  // The unique_ptr deletes the thread object when this method returns, which is after wait().
  std::unique_ptr<QThread> arbeit(QThread::create(AArbeit));
  // Connected before start, so a call that ends at once still quits the loop.
  connect(arbeit.get(), &QThread::finished, &schleife, &QEventLoop::quit);
  QTimer balken;
  connect(&balken, &QTimer::timeout, this, zeigen);
  balken.start(50);
  arbeit->start();
  // The nested loop keeps clicks on "Abbruch", "Verlassen" and the close box working while the
  // thread runs.
  schleife.exec();
  // The thread has surely ended before its object is destroyed and before the callers' locals,
  // which AArbeit captures by reference, go out of scope.
  arbeit->wait();
  balken.stop();
  // The last reported values are shown even when the timer missed them.
  zeigen();
}

bool TfrmOnlineUpdate::SchliessenNachAbbruch() {
  // The call is over: Return is no longer swallowed, and a later close goes straight through
  // done().
  FSchliessen.Laeuft = false;
  // Cleans up and closes only when a close waited for the call; otherwise it returns false and the
  // caller goes on.
  return FSchliessen.Nachholen(*this, [this] {
    // A download that completed before it could be cancelled goes too (none after a check).
    if (!FUpdate->DownloadOrdner().isEmpty()) sys::removeOwnTree(FUpdate->DownloadOrdner());
    Balken(false);
    btAbbruch->setEnabled(false);
    btStart->setEnabled(true);
  });
}

namespace {

// One word for the shell, whatever the path holds: quoted so that nothing in it is run.
QString ShellWort(const QString& AText) {
  QString t = AText;
  // Each single quote inside becomes '\'' (close the quote, an escaped quote, reopen it), so for
  // example it's becomes 'it'\''s'.
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

}  // namespace

void TfrmOnlineUpdate::Status(const QString& AText) {
  lbStatus->setText(AText);
  // A long status (the folder and targets of a hand-off) is read whole: the window grows to it as far
  // as the screen allows, and what does not fit then scrolls. Only then, so that the buttons stay where
  // they are for a short one.
  if (layout()) {
    // The layout is applied first so that the viewport's size reflects the current window before
    // it is measured.
    layout()->activate();
    const int breite = saStatus->viewport()->width();
    // fehlt is the height the label needs at the viewport's width minus the visible height; a
    // positive value means the text is cut.
    const int fehlt = lbStatus->heightForWidth(breite) - saStatus->viewport()->height();
    const QScreen* bildschirm = screen();
    // The cap is 90% of the screen's available height, so a 1000 px screen allows 900 px; without
    // a screen the window may grow by everything missing.
    const int hoechstens = bildschirm ? bildschirm->availableGeometry().height() * 9 / 10 : height() + fehlt;
    // The window never shrinks; for example, height 400 with fehlt 300 and a cap of 900 becomes
    // 700.
    if (fehlt > 0) resize(width(), qMax(height(), qMin(height() + fehlt, hoechstens)));
  }
  // The text appears at once, even when a long step follows before control returns to the event
  // loop.
  QCoreApplication::processEvents();
}

void DownloadBalken(QProgressBar* ABar, qint64 ADone, qint64 ATotal) {
  // A maximum of 0 turns the bar into a busy indicator while the total is unknown; otherwise the
  // bar counts per mille, so 300 of 1200 gives 250, computed in qint64.
  ABar->setMaximum(ATotal > 0 ? 1000 : 0);
  if (ATotal > 0) ABar->setValue(int(ADone * 1000 / ATotal));
}

bool DownloadFortschritt(QProgressBar* ABar, qint64 ADone, qint64 ATotal, const bool& AAbbruch) {
  DownloadBalken(ABar, ADone, ATotal);
  // The flag is read after the events ran, so a cancel click handled here counts at once.
  QCoreApplication::processEvents();
  return !AAbbruch;
}

void DownloadFortschrittEnde(QProgressBar* ABar, bool AFertig) {
  // The range is set again because a busy bar had a maximum of 0.
  ABar->setRange(0, 1000);
  ABar->setValue(AFertig ? 1000 : 0);
}

void TfrmOnlineUpdate::Balken(bool AFertig) {
  // This undoes the texts that BalkenUebergeben sets.
  for (QProgressBar* bar : {pbDatei, pbGesamt}) bar->setFormat(QStringLiteral("%p%"));
  DownloadFortschrittEnde(pbDatei, AFertig);
  // The file count stays the maximum, raised to at least 1 so that full and empty can be shown.
  pbGesamt->setRange(0, qMax(pbGesamt->maximum(), 1));
  pbGesamt->setValue(AFertig ? pbGesamt->maximum() : 0);
}

void TfrmOnlineUpdate::BalkenUebergeben() {
  Balken(true);
  pbDatei->setFormat(QStringLiteral("Heruntergeladen und geprüft"));
  pbGesamt->setFormat(QStringLiteral("Nicht installiert: für einen Administrator abgelegt"));
}

void TfrmOnlineUpdate::Start() {
  // Each check starts clean: nothing of an earlier check or update stays offered.
  mmNeuerungen->clear();
  btUpdate->setEnabled(false);
  btNeuStarten->setEnabled(false);
  eBefehl->setVisible(false);
  btKopieren->setVisible(false);
  Balken(false);
  Status(QStringLiteral("Prüfe auf Updates ..."));
  btStart->setEnabled(false);
  btAbbruch->setEnabled(true);
  // The flag is cleared before Laeuft is set, so a cancel from the last call cannot stop this one.
  FAbbruch = false;
  FSchliessen.Laeuft = true;
  QString fehler;
  TKLWebUpdate::Pruefung p = TKLWebUpdate::Abgebrochen;
  Serverzugriff([&] { p = FUpdate->Pruefen(fehler); });
  // A close during the check ends here; Nachholen has already reset the bars and buttons.
  if (SchliessenNachAbbruch()) return;
  // The check is over, however it ended: no bar keeps moving.
  Balken(false);
  btAbbruch->setEnabled(false);
  btStart->setEnabled(true);
  const QString aktuell = QStringLiteral("Aktuelle Version: ") + (klProg ? klProg->PVersion : QString());
  switch (p) {
    case TKLWebUpdate::KeineVerbindung:
      Status(fehler);
      break;
    case TKLWebUpdate::KeinUpdate:
      Status(QStringLiteral("Kein Update vorhanden auf Server ..."));
      break;
    case TKLWebUpdate::Ungueltig:
      Status(fehler + QStringLiteral("\nEs wird nichts installiert."));
      break;
    case TKLWebUpdate::KeineNeueVersion:
      Status(QStringLiteral("Keine neue Version verfügbar.\n") + aktuell);
      break;
    case TKLWebUpdate::Abgebrochen:
      Status(QStringLiteral("Die Prüfung auf Updates wurde abgebrochen."));
      break;
    // Only this outcome fills in the news and enables Update.
    case TKLWebUpdate::NeueVersion:
      Status(QStringLiteral("Neue Version verfügbar\n") + aktuell + QStringLiteral("\nNeue Version: ") +
             FUpdate->Info().Version);
      mmNeuerungen->setPlainText(FUpdate->Info().Neuerungen);
      btUpdate->setEnabled(true);
      break;
  }
}

void TfrmOnlineUpdate::Update() {
  btUpdate->setEnabled(false);
  btStart->setEnabled(false);
  btAbbruch->setEnabled(true);
  FAbbruch = false;
  FSchliessen.Laeuft = true;
  Status(QStringLiteral("Lade Dateien"));
  QString fehler;
  bool geladen = false;
  Serverzugriff([&] { geladen = FUpdate->Herunterladen(fehler); });
  // Closed while it ran: nothing of it is installed or handed off, and the user reads so.
  if (SchliessenNachAbbruch()) {
    ui::showMessage(DownloadAbgebrochenText());
    return;
  }
  btAbbruch->setEnabled(false);
  btStart->setEnabled(true);
  // A download stopped by "Abbruch" shows fehler alone; any other failure is prefixed as a
  // download error.
  if (!geladen) {
    Balken(false);
    Status(FUpdate->WarAbgebrochen() ? fehler : QStringLiteral("Fehler beim Download des Updates\n") + fehler);
    return;
  }
  // The program folder cannot be written: the files are handed to a folder for an administrator
  // instead, and an empty folder name means that failed, with the reason in fehler.
  if (!FUpdate->Installierbar()) {
    const QString ordner = FUpdate->Uebergeben(fehler);
    if (ordner.isEmpty()) {
      Balken(false);
      Status(QStringLiteral("Das Update wurde heruntergeladen, kann aber nicht installiert werden, weil der "
                            "Programmordner schreibgeschützt ist. Der Ordner für einen Administrator konnte nicht "
                            "angelegt werden:\n") +
             fehler);
      return;
    }
    BalkenUebergeben();
    QStringList ziele;
    for (const TKLUpdateDatei& d : FUpdate->Info().Dateien) ziele << QStringLiteral("  ") + d.Ziel;
    // The program file (or "klw" without klProg) and the folder are each quoted by ShellWort, so
    // spaces or quotes in either path stay one word of the command.
    const QString befehl = ShellWort(klProg ? klProg->ProgFile() : QStringLiteral("klw")) +
                           QStringLiteral(" --install-update ") + ShellWort(ordner);
    Status(QStringLiteral("Das Update wurde heruntergeladen, kann aber nicht installiert werden, weil der "
                          "Programmordner schreibgeschützt ist.\nDie Dateien liegen mit der signierten "
                          "Update-Steuerdatei (KDQ_update.inf, KDQ_update.inf.sig) in:\n  ") +
           ordner + QStringLiteral("\nUnter \"Dateien\" steht jede Datei auf dem Pfad ihres Ziels:\n") +
           ziele.join(QLatin1Char('\n')) +
           QStringLiteral("\nBitte lassen Sie das Update über die Paketverwaltung oder von einem Administrator "
                          "installieren. Ein Administrator (root) installiert es mit dem Befehl darunter "
                          "(„Befehl kopieren“ legt ihn in die Zwischenablage)."));
    eBefehl->setText(befehl);
    // The start of a long command stays in view.
    eBefehl->setCursorPosition(0);
    eBefehl->setVisible(true);
    btKopieren->setVisible(true);
    return;
  }
  // The install runs on the window's thread without Serverzugriff, so it cannot be cancelled; only
  // the cursor shows it is busy.
  ui::prompter().setBusyCursor(true);
  const bool installiert = FUpdate->Installieren(fehler);
  ui::prompter().setBusyCursor(false);
  // An install another run left half done was settled first: said before this one's outcome.
  const QString vorher =
      FUpdate->Nachgeholt().art == TKLUpdateNachholung::Nichts ? QString() : FUpdate->Nachgeholt().Bericht + QStringLiteral("\n\n");
  if (!installiert) {
    Balken(false);
    Status(vorher + QStringLiteral("Fehler beim Installieren des Updates\n") + fehler);
    // The downloaded files are removed whether or not the install succeeded.
    sys::removeOwnTree(FUpdate->DownloadOrdner());
    return;
  }
  sys::removeOwnTree(FUpdate->DownloadOrdner());
  Balken(true);
  QStringList dateien;
  for (const TKLUpdateDatei& d : FUpdate->Info().Dateien) dateien << QStringLiteral("  ") + d.Ziel;
  Status(vorher + QStringLiteral("Update ist komplett ...\nVersion %1 wurde installiert:\n").arg(FUpdate->Info().Version) +
         dateien.join(QLatin1Char('\n')));
  // The notice to the update server follows what was said; a server that does not answer holds nothing
  // up: "Abbruch" ends the notice, "Verlassen" ends it and closes the window.
  btStart->setEnabled(false);
  btAbbruch->setEnabled(true);
  FAbbruch = false;
  FSchliessen.Laeuft = true;
  // The name is read on the window's thread before the notice's thread starts.
  const QString produkt = KLProgName();
  // The notice's result is not used; its callback only hands back the cancel flag.
  Serverzugriff([&] { FUpdate->Rueckmeldung(produkt, [this](qint64, qint64) { return !FAbbruch; }); });
  FSchliessen.Laeuft = false;
  // A close during the notice happens now; the install already stands, so only the cancel button
  // needs resetting.
  if (FSchliessen.Nachholen(*this, [this] { btAbbruch->setEnabled(false); })) return;
  btAbbruch->setEnabled(false);
  btStart->setEnabled(true);
  // "Neu starten" is offered only when the control file asks for a restart.
  btNeuStarten->setEnabled(FUpdate->Info().Neustart);
}

void TfrmOnlineUpdate::NeuStarten() {
  if (ui::prompter().messageBox(QStringLiteral("Bestätigen Sie den Neustart."), windowTitle(), ui::Icon::Question,
                                ui::btnYes | ui::btnNo) != ui::mrYes)
    return;
  // The new program starts once this one closed its data file and ended.
  NeustartAnfordern();
  // accept closes the window after the restart was requested.
  accept();
}
