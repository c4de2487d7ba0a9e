/*
 * Writes the pupil data into new data files protected by a file password, either one file for the
 * main window's current pupil filter, saved where the user chooses, or one file per class in a
 * folder on the desktop. Execute sets the school year and half-year used in the file names, loads
 * the last export folder from the options and runs the dialog modally. Both save buttons first
 * check the two password fields through PasswortPruefen and then hand the work to
 * ExportKladdedatei. The folder of a single save is written back to the options only when the
 * dialog ended with 1.
 */
#include "exchange/fExportKLWKladdedatei.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "exchange/KLNotenExport.h"
#include "platform/sys/FileReplace.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"
#include "school/klSchule.h"
#include "school/klSchuleSchule.h"

namespace {

// Options section under which the key "ExportOrdner" is read by Execute and written back after a
// dialog that ended with 1.
const QString kProgramm = QStringLiteral("PROGRAMM");

// Empty when no program object exists; used as window title and as the title of every message and
// task dialog here.
QString programmName() { return klProg ? klProg->PName : QString(); }

}  // namespace

// Builds the heading, the explanation, the pupil count, the password pair with its red or black
// hint and the button row. Only the first password field is connected: its text decides whether
// the buttons are enabled.
TfrmExportKLWKladdedatei::TfrmExportKLWKladdedatei(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmExportKLWKladdedatei"));
  auto* titel = ui::newTitleStrip(QStringLiteral("Datenexport - KLW Kladdedatei"), this);
  auto* heading = ui::newBoldLabel(QStringLiteral("lbUeberschrift"), this, 1.1);
  heading->setText(QStringLiteral("Daten in eigene KLW Kladdedatei speichern"));
  auto* info = new QLabel(QStringLiteral("Die neue Kladdedatei lässt sich direkt als Datendatei öffnen, an Kollegen "
                                         "oder das Schulbüro weitergeben und über das Importmenü in eine andere "
                                         "Kladdedatei einlesen."),
                          this);
  info->setWordWrap(true);
  lbAnzahl = new QLabel(this);
  lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
  auto* auswahl = new QLabel(QStringLiteral(" - Schülerauswahl im Hauptfenster -"), this);
  ePasswort = ui::newPasswordEdit(QStringLiteral("ePasswort"), this);
  ePasswort2 = ui::newPasswordEdit(QStringLiteral("ePasswort2"), this);
  lbHinweis = new QLabel(QStringLiteral("Notendateien werden verschlüsselt gespeichert. Bitte geben Sie dazu ein "
                                        "eigenes Dateikennwort ein."),
                         this);
  lbHinweis->setObjectName(QStringLiteral("lbHinweis"));
  lbHinweis->setWordWrap(true);
  btnSpeichern = ui::newButton(QStringLiteral("Kladdedatei speichern"), QStringLiteral("btnSpeichern"), this);
  btnAlleKlassen = ui::newButton(QStringLiteral("Kladdedateien für alle Klassen erzeugen"), QStringLiteral("btnAlleKlassen"), this);
  btnCloud = ui::newButton(QStringLiteral("Cloud"), QStringLiteral("btnCloud"), this);
  btnSchliessen = ui::newButton(QStringLiteral("Schließen"), QStringLiteral("btnSchliessen"), this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Dateikennwort"), ePasswort);
  form->addRow(QStringLiteral("Kennwort wiederholen"), ePasswort2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addWidget(heading);
  layout->addWidget(info);
  layout->addWidget(lbAnzahl);
  layout->addWidget(auswahl);
  layout->addLayout(form);
  layout->addWidget(lbHinweis);
  layout->addStretch();
  layout->addLayout(ui::buttonRow({btnSpeichern, btnAlleKlassen, btnCloud, btnSchliessen}));

  connect(ePasswort, &QLineEdit::textChanged, this, &TfrmExportKLWKladdedatei::PasswortAendern);
  connect(btnSpeichern, &QPushButton::clicked, this, &TfrmExportKLWKladdedatei::EinzelSpeichern);
  connect(btnAlleKlassen, &QPushButton::clicked, this, &TfrmExportKLWKladdedatei::AlleKlassen);
  connect(btnCloud, &QPushButton::clicked, this, [] {
    ui::showMessage(QStringLiteral("Verbindung zum Cloudspeicher - Funktion in dieser Programmversion gesperrt."));
  });
  // done(1) is the result Execute turns into 1, as does a successful single save; any other way of
  // closing gives 0.
  connect(btnSchliessen, &QPushButton::clicked, this, [this] { done(1); });
}

// The desktop folder "KDQ-Kladdedateien"; the closing message of AlleKlassen names this same
// folder, so both must change together.
QString TfrmExportKLWKladdedatei::KlassenOrdner() { return QDir(GetDesktopDir()).filePath(QStringLiteral("KDQ-Kladdedateien")); }

int TfrmExportKLWKladdedatei::Execute() {
  setWindowTitle(programmName());
  // Without a loaded school FSJ is 0 and FHJ is 1, so the single file is offered as "Zeugnisnoten
  // 0-1 Auswahl.klwkd".
  FSJ = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) : 0;
  FHJ = klSchule ? klSchule->Halbjahr : 1;
  // The count is that of the pupil table as the main window currently filters it, matching the
  // filter the single save passes on.
  lbAnzahl->setText(QStringLiteral("Daten für %1 Schüler exportieren").arg(dmData ? dmData->tbSchueler.recordCount() : 0));
  FOrdner = klOptions ? klOptions->ReadDBString(kProgramm, QStringLiteral("ExportOrdner"), QString()) : QString();
  ePasswort->clear();
  ePasswort2->clear();
  // Called directly because clearing an already empty field emits no textChanged, and the buttons
  // would otherwise keep whatever state they had.
  PasswortAendern();
  ePasswort->setFocus();
  const int result = ui::prompter().runModal(*this);
  // A file read only keeps no last folder: the write could only be refused.
  if (result == 1 && klOptions && !klProg->ReadOnly)
    klOptions->WriteDBString(kProgramm, QStringLiteral("ExportOrdner"), FOrdner);
  return result == 1 ? 1 : 0;
}

// Only the first field decides; whether the repeat matches is checked later, when a save button is
// clicked.
void TfrmExportKLWKladdedatei::PasswortAendern() {
  // The buttons stay where they are while the user types: disabled, not hidden, so the window keeps its
  // size and nothing moves under the pointer.
  const bool da = !ePasswort->text().isEmpty();
  for (QPushButton* b : {btnSpeichern, btnAlleKlassen, btnCloud}) b->setEnabled(da);
  lbHinweis->setStyleSheet(da ? QStringLiteral("color: black;") : QStringLiteral("color: red;"));
}

// An empty password returns false without a message, since the buttons are disabled then anyway; a
// differing repeat warns and returns false.
bool TfrmExportKLWKladdedatei::PasswortPruefen() {
  if (ePasswort->text().isEmpty()) return false;
  if (ePasswort->text() == ePasswort2->text()) return true;
  ui::showWarning(QStringLiteral("Die beiden Eingaben des Kennworts stimmen nicht überein. Bitte geben Sie das "
                                 "Dateikennwort zweimal gleich ein."));
  return false;
}

// Saves one file with the main window's pupil filter and no class. The folder is remembered as
// soon as a name is chosen, so a failed export still opens there next time. The window is disabled
// during the export so no second click can start another.
void TfrmExportKLWKladdedatei::EinzelSpeichern() {
  if (!PasswortPruefen()) return;
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Kladdedatei speichern");
  dlg.directory = FOrdner;
  // A name that says what the file holds, in the style of the per-class files.
  dlg.fileName = QStringLiteral("Zeugnisnoten %1-%2 Auswahl.klwkd").arg(FSJ).arg(FHJ);
  dlg.filter = QStringLiteral("KLW Kladdedatei (*.klwkd)");
  dlg.defaultSuffix = QStringLiteral("klwkd");
  const QString file = ui::prompter().saveFileName(dlg);
  if (file.isEmpty()) return;
  FOrdner = QFileInfo(file).absolutePath();
  ui::prompter().setBusyCursor(true);
  if (klProg) klProg->ShowWaitInfo(QStringLiteral("Kladdedatei wird erzeugt"));
  setEnabled(false);
  QStringList fehler;
  // Empty class and the filter string for the selection here; AlleKlassen passes a class and an
  // empty filter instead.
  const bool ok = ExportKladdedatei(file, ePasswort->text(), QString(), dmData ? dmData->ADBFilterStr : QString(), fehler);
  setEnabled(true);
  if (klProg) klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  if (!ok) {
    ui::showWarning(QStringLiteral("Die Kladdedatei wurde nicht gespeichert.\n\n") + fehler.join(QStringLiteral("\n")));
    return;
  }
  ui::prompter().beep();
  ui::TaskDialog d;
  d.title = programmName();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Daten exportiert");
  d.content = QStringLiteral("Die Daten wurden in die Datei <B>\"%1\"</B> gespeichert.").arg(QFileInfo(file).fileName());
  ui::taskDialog(d);
  // Closes with 1, so Execute stores the folder just used.
  done(1);
}

// Makes one file per class: confirms, reads the classes, creates the folder, asks before replacing
// existing files, exports each class and reports per class. The window stays open afterwards, and
// Execute's result is not affected.
void TfrmExportKLWKladdedatei::AlleKlassen() {
  if (!PasswortPruefen()) return;
  if (!ui::confirmAction(
          programmName(), ui::Icon::Question, QStringLiteral("KLW Kladdedateien für alle Klassen?"),
          QStringLiteral("<b>Möchten Sie automatisch eine eigene Kladdedatei für jede Klasse erstellen?</b><br><br>"
                         "(Zur Weitergabe von Daten vom Schulbüro an die Klassen- und Fachlehrer)"),
          QStringLiteral("Kladdedateien erstellen")))
    return;
  // Classes differing only in letter case are classes of their own, each with its own file.
  QStringList klassen;
  if (!dmData || !dmData->DBConnection.isOpen()) return;
  // GROUP BY gives each non-empty class value once.
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Klasse FROM Schueler WHERE Klasse <> '' GROUP BY Klasse "
                                                    "ORDER BY Klasse"));
  if (!q.open()) return;
  for (; !q.eof(); q.next()) klassen << q.asString(QStringLiteral("Klasse"));
  q.close();
  // The class value "<AB>" gets no file of its own.
  klassen.removeAll(QStringLiteral("<AB>"));
  KlassenSortieren(klassen);
  // Without any class the method returns with no message.
  if (klassen.isEmpty()) return;
  const QString ordner = KlassenOrdner();
  // Made step by step in the folder above, never behind a link a colleague put on the way.
  QString grund;
  if (!sys::makeChosenFolders(ordner, &grund)) {
    ui::showWarning(grund);
    return;
  }
  // One name per class in the same order, so namen.at(i) belongs to klassen.at(i) in the loop
  // below.
  const QStringList namen = KladdeDateinamen(klassen, FSJ, FHJ);
  // A class file handed out earlier may hold what a teacher has entered since: replaced only when asked.
  QStringList vorhanden;
  for (const QString& name : namen)
    if (QFileInfo::exists(QDir(ordner).filePath(name))) vorhanden << name;
  if (!vorhanden.isEmpty() &&
      !ui::confirmDestructive(QStringLiteral("Im Ordner \"%1\" sind bereits vorhanden:\n\n%2\n\nWas seitdem in diese "
                                             "Dateien eingetragen wurde, geht beim Ersetzen verloren. Sollen sie "
                                             "ersetzt werden?")
                                  .arg(QDir(ordner).dirName(), vorhanden.join(QLatin1Char('\n'))),
                              programmName()))
    return;
  QStringList bericht;
  int fehlgeschlagen = 0;
  setEnabled(false);
  // A failing class does not stop the others; it is counted and its errors appear in its report
  // line. Class names and errors are HTML-escaped because the report is shown as rich text.
  for (int i = 0; i < klassen.size(); ++i) {
    if (klProg) klProg->ShowWaitInfo(QStringLiteral("Kladdedatei Klasse ") + klassen.at(i));
    QStringList fehler;
    const bool ok = ExportKladdedatei(QDir(ordner).filePath(namen.at(i)), ePasswort->text(), klassen.at(i), QString(), fehler);
    bericht << QStringLiteral("Klasse %1: %2").arg(klassen.at(i).toHtmlEscaped(),
                                                    ok ? namen.at(i).toHtmlEscaped()
                                                       : QStringLiteral("<b>nicht erstellt</b> (") +
                                                             fehler.join(QStringLiteral(", ")).toHtmlEscaped() + QLatin1Char(')'));
    if (!ok) ++fehlgeschlagen;
    // Lets the wait information and the window repaint between classes.
    QCoreApplication::processEvents();
    if (klProg) klProg->HideWaitInfo();
  }
  setEnabled(true);
  ui::TaskDialog d;
  d.title = programmName();
  // Any failed class turns the summary into a warning.
  d.icon = fehlgeschlagen ? ui::Icon::Warning : ui::Icon::Information;
  d.instruction = QStringLiteral("Kladdedateien für alle Klassen");
  d.content = (fehlgeschlagen ? QStringLiteral("Nicht für alle Klassen konnten Kladdedateien erstellt werden. Die "
                                               "erstellten Dateien liegen auf dem Desktop im Ordner \"KDQ-Kladdedateien\".")
                              : QStringLiteral("Für alle Klassen wurden Kladdedateien erstellt und auf dem Desktop im Ordner "
                                               "\"KDQ-Kladdedateien\" gespeichert.")) +
              QStringLiteral("<br><br>") + bericht.join(QStringLiteral("<br>")) +
              QStringLiteral("<br><br>Sie können diese Dateien jetzt an die betreffenden Klassen- und Fachlehrer verteilen "
                             "oder auf einem gemeinsam genutzten Online-Speicher zum Download bereitstellen.<br><br>Zum "
                             "Öffnen der Dateien auf anderen Rechnern benötigen die Empfänger das Dateikennwort.");
  ui::taskDialog(d);
  // Opens the folder for the user once it exists.
  if (QFileInfo(ordner).isDir() && klProg) klProg->StartURL(ordner);
}
