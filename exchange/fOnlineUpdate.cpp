#include "exchange/fOnlineUpdate.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QStandardPaths>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Prompt.h"

TfrmOnlineUpdate::TfrmOnlineUpdate(const TKLUpdateServer& AServer, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmOnlineUpdate"));
  setWindowTitle(QStringLiteral("Online-Update"));
  // Without a private temporary folder the check says so and downloads nothing.
  const QString basis = klProg ? klProg->TMPDir : QString();
  FUpdate = std::make_unique<TKLWebUpdate>(AServer, TKLUpdateOrdner::Aktuell(), klProg ? klProg->PVersion : QString(),
                                           QDir(basis).filePath(QStringLiteral("Update")));
  // Beyond the run's temporary folder: the files wait there for an administrator, also over a restart.
  FUpdate->UebergabeBasis =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Updates"));
  FUpdate->DateiFortschritt = [this](qint64 d, qint64 t) { return Fortschritt(d, t); };
  FUpdate->GesamtFortschritt = [this](int ADatei, int AAnzahl) {
    pbGesamt->setMaximum(qMax(AAnzahl, 1));
    pbGesamt->setValue(ADatei);
    QCoreApplication::processEvents();
    return !FAbbruch;
  };

  auto* lay = new QVBoxLayout(this);
  lbStatus = new QLabel(QStringLiteral("Klicken Sie auf Start, um mit der Updateprüfung zu beginnen..."), this);
  lbStatus->setObjectName(QStringLiteral("lbStatus"));
  lbStatus->setWordWrap(true);
  // A hand-off's folder and command are copied from here.
  lbStatus->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  lay->addWidget(lbStatus);
  eBefehl = new QLineEdit(this);
  eBefehl->setObjectName(QStringLiteral("eBefehl"));
  eBefehl->setReadOnly(true);
  btKopieren = ui::newButton(QStringLiteral("Befehl kopieren"), QStringLiteral("btKopieren"), this);
  btKopieren->setToolTip(QStringLiteral("Den Befehl für den Administrator in die Zwischenablage kopieren"));
  auto* befehl = new QHBoxLayout;
  befehl->addWidget(eBefehl, 1);
  befehl->addWidget(btKopieren);
  lay->addLayout(befehl);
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
  btUpdate->setEnabled(false);
  btNeuStarten->setEnabled(false);
  btAbbruch->setEnabled(false);
  connect(btStart, &QPushButton::clicked, this, &TfrmOnlineUpdate::Start);
  connect(btUpdate, &QPushButton::clicked, this, &TfrmOnlineUpdate::Update);
  connect(btNeuStarten, &QPushButton::clicked, this, &TfrmOnlineUpdate::NeuStarten);
  connect(btAbbruch, &QPushButton::clicked, this, [this] { FAbbruch = true; });
  connect(btVerlassen, &QPushButton::clicked, this, &QDialog::reject);
  connect(btKopieren, &QPushButton::clicked, this, [this] {
    QGuiApplication::clipboard()->setText(eBefehl->text());
    eBefehl->selectAll();
  });
}

TfrmOnlineUpdate::~TfrmOnlineUpdate() = default;

int TfrmOnlineUpdate::execute() { return ui::prompter().runModal(*this); }

void TfrmOnlineUpdate::done(int r) {
  if (!FSchliessen.Aufschieben(r, FAbbruch)) QDialog::done(r);
}

bool TfrmOnlineUpdate::SchliessenNachAbbruch() {
  FSchliessen.Laeuft = false;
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
  return QLatin1Char('\'') + t.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

}  // namespace

void TfrmOnlineUpdate::Status(const QString& AText) {
  lbStatus->setText(AText);
  // A long status (the folder and targets of a hand-off) is read whole: the window grows to it.
  // Only then, so that the buttons stay where they are for a short one.
  if (layout()) {
    layout()->activate();
    const int fehlt = lbStatus->heightForWidth(lbStatus->width()) - lbStatus->height();
    if (fehlt > 0) resize(width(), height() + fehlt);
  }
  QCoreApplication::processEvents();
}

bool DownloadFortschritt(QProgressBar* ABar, qint64 ADone, qint64 ATotal, const bool& AAbbruch) {
  ABar->setMaximum(ATotal > 0 ? 1000 : 0);
  if (ATotal > 0) ABar->setValue(int(ADone * 1000 / ATotal));
  QCoreApplication::processEvents();
  return !AAbbruch;
}

void DownloadFortschrittEnde(QProgressBar* ABar, bool AFertig) {
  ABar->setRange(0, 1000);
  ABar->setValue(AFertig ? 1000 : 0);
}

bool TfrmOnlineUpdate::Fortschritt(qint64 ADone, qint64 ATotal) { return DownloadFortschritt(pbDatei, ADone, ATotal, FAbbruch); }

void TfrmOnlineUpdate::Balken(bool AFertig) {
  for (QProgressBar* bar : {pbDatei, pbGesamt}) bar->setFormat(QStringLiteral("%p%"));
  DownloadFortschrittEnde(pbDatei, AFertig);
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
  FAbbruch = false;
  FSchliessen.Laeuft = true;
  QString fehler;
  const TKLWebUpdate::Pruefung p = FUpdate->Pruefen(fehler);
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
  const bool geladen = FUpdate->Herunterladen(fehler);
  // Closed while it ran: nothing of it is installed or handed off.
  if (SchliessenNachAbbruch()) return;
  btAbbruch->setEnabled(false);
  btStart->setEnabled(true);
  if (!geladen) {
    Balken(false);
    Status(FUpdate->WarAbgebrochen() ? fehler : QStringLiteral("Fehler beim Download des Updates\n") + fehler);
    return;
  }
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
    eBefehl->setCursorPosition(0);
    eBefehl->setVisible(true);
    btKopieren->setVisible(true);
    return;
  }
  if (!FUpdate->Installieren(fehler)) {
    Balken(false);
    Status(QStringLiteral("Fehler beim Download des Updates\n") + fehler);
    return;
  }
  FUpdate->Rueckmeldung(KLProgName());
  sys::removeOwnTree(FUpdate->DownloadOrdner());
  Balken(true);
  QStringList dateien;
  for (const TKLUpdateDatei& d : FUpdate->Info().Dateien) dateien << QStringLiteral("  ") + d.Ziel;
  Status(QStringLiteral("Update ist komplett ...\nVersion %1 wurde installiert:\n").arg(FUpdate->Info().Version) +
         dateien.join(QLatin1Char('\n')));
  btNeuStarten->setEnabled(FUpdate->Info().Neustart);
}

void TfrmOnlineUpdate::NeuStarten() {
  if (ui::prompter().messageBox(QStringLiteral("Bestätigen Sie den Neustart."), windowTitle(), ui::Icon::Question,
                                ui::btnYes | ui::btnNo) != ui::mrYes)
    return;
  if (klProg) QProcess::startDetached(klProg->ProgFile(), {});
  accept();
  QCoreApplication::quit();
}
