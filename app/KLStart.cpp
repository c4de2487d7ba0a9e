#include "app/KLStart.h"

#include <QApplication>
#include <QDir>
#include <cstdio>
#include <cstring>
#include <QFile>
#include <QIcon>
#include <QMainWindow>
#include <QProcess>
#include <exception>
#include <memory>

#include "core/Data.h"
#include "app/KLInstances.h"
#include "core/KLNeustart.h"
#include "core/KLProg.h"
#include "core/KLSplashFRM.h"
#include "core/Progini.h"
#include "app/fMain.h"
#include "exchange/KLUpdateInstall.h"
#include "exchange/KLUpdateNotiz.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/KLVersionInfo.h"
#include "platform/sys/UserSettings.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/SvgPicture.h"

namespace {

QString placementKey() { return klProg->RegKeyUser + QStringLiteral("\\Ansicht"); }

// Frees what the start created, in reverse order, however the start ends.
struct TStartGuard {
  ~TStartGuard() {
    mainWindow.reset();
    delete dmData;
    dmData = nullptr;
    FreeSingleInstances();
  }
  std::unique_ptr<QMainWindow> mainWindow;
};

}  // namespace

QMainWindow* CreateMainWindow() { return new TfrmMain(QCoreApplication::arguments().mid(1)); }

bool ProgCloseQuery(QWidget* AMainWindow) {
  QCoreApplication::processEvents();
  klProg->ShowWaitInfo(QStringLiteral("Programm wird beendet"));
  try {
    if (dmData) dmData->DBClose();
    if (frmMain) frmMain->RefreshMainWindow();
    // The portable edition's INI writes are not reported (the result is always false there).
    if (!SaveProgSettings() && !klProg->PPortableVersion) {
      klProg->HideWaitInfo();
      const QString datei = ProgSettingsFile();
      const QString grund = sys::diskProblemText(datei);
      ui::showWarning(QStringLiteral("Die Programmeinstellungen (zuletzt verwendete Datei, Abgänger ausblenden) "
                                     "konnten nicht in \"%1\" gespeichert werden.")
                          .arg(QDir::toNativeSeparators(datei)) +
                      (grund.isEmpty() ? QString() : QStringLiteral("\n\n") + grund));
    }
    SaveWindowPlacement(AMainWindow, placementKey());
  } catch (const std::exception& e) {
    klProg->HideWaitInfo();
    ui::showError(QString::fromUtf8(e.what()));
    return false;
  }
  klProg->HideWaitInfo();
  return true;
}

int RunProgram(const QString& AProgFile) {
  QCoreApplication::setOrganizationName(QStringLiteral("Quendel Software"));
  QCoreApplication::setApplicationName(QStringLiteral(KLW_PRODUCT_NAME));
  // Made before the guard, so it acts after everything was freed: "Neu starten" starts the program
  // anew only once this one closed its data file.
  struct TNeustart {
    QString Programm;
    ~TNeustart() {
      if (!Programm.isEmpty()) QProcess::startDetached(Programm, {});
    }
  } neustart;
  TStartGuard guard;
  // A refused program password lets the start run through (the windows are created) but not the loop.
  const bool allowed = CreateSingleInstances(AProgFile);
  if (klProg->RestartAfterUpdate()) return 0;
  // An update a killed run left half installed ends whole or not at all before anything else runs.
  const TKLUpdateNachholung nachgeholt = allowed ? UpdateResteBeimStart() : TKLUpdateNachholung{};

  QCoreApplication::setApplicationName(klProg->PName);
  QApplication::setWindowIcon(QIcon(ui::svgPixmap(QStringLiteral(":/ICON/KLW.svg"), QSize(64, 64))));
  {
    const auto splash = std::make_unique<TKLSplashFRM>();
    ui::prompter().showModeless(*splash);
    QCoreApplication::processEvents();
    // The word processor needs no localisation module: its texts are German already.
    dmData = new TdmData;
    guard.mainWindow.reset(CreateMainWindow());
  }
  if (!allowed) return 0;
  guard.mainWindow->show();
  if (nachgeholt.art != TKLUpdateNachholung::Nichts) {
    ui::TaskDialog d;
    d.title = KLProgName();
    d.instruction = nachgeholt.Titel;
    // The files stand indented on lines of their own, as in the wizard.
    d.content = nachgeholt.Bericht.toHtmlEscaped()
                    .replace(QStringLiteral("\n  "), QStringLiteral("<BR>&nbsp;&nbsp;&nbsp;"))
                    .replace(QLatin1Char('\n'), QStringLiteral("<BR>"));
    d.icon = nachgeholt.art == TKLUpdateNachholung::Teilweise ? ui::Icon::Warning : ui::Icon::Information;
    d.commonButtons = ui::btnOk;
    ui::taskDialog(d);
  }
  // A pipe or device in place of the user's own settings file: the machine's settings count, and the
  // user learns why her own do not.
  if (const QString eigene = sys::unreadableUserSettings(klProg->RegKeyUser); !eigene.isEmpty())
    ui::showWarning(QStringLiteral("Ihre eigene Einstellungsdatei „%1“ konnte nicht gelesen werden: Sie ist keine "
                                   "gewöhnliche Datei. Es gelten die Einstellungen dieses Rechners (z. B. die Adressen "
                                   "der Updateserver); was Sie an Einstellungen ändern, wird nicht gespeichert.")
                        .arg(eigene));
  const int ergebnis = QApplication::exec();
  if (NeustartAngefordert() && !guard.mainWindow->isVisible()) neustart.Programm = klProg->ProgFile();
  NeustartVerwerfen();
  return ergebnis;
}

bool IsUpdateInstallCall(int argc, char** argv) { return argc >= 2 && std::strcmp(argv[1], "--install-update") == 0; }

int RunUpdateInstall(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Quendel Software"));
  QCoreApplication::setApplicationName(QStringLiteral(KLW_PRODUCT_NAME));
  if (argc != 3) {
    std::fputs("Aufruf: klw --install-update <Übergabeordner>\n", stderr);
    return 2;
  }
  const TKLUpdateInstallation r = UpdateUebergabeInstallieren(QFile::decodeName(argv[2]));
  std::fputs((r.Bericht() + QLatin1Char('\n')).toUtf8().constData(), r.ok ? stdout : stderr);
  return r.ok ? 0 : 1;
}
