/*
 * Exports the pupils selected in the main window into one of the formats in kFormate. Execute
 * counts the selection, restores the last format and folder from the options, runs the window and
 * stores both back when it was accepted and the program is not read-only. btSpeichernClick asks
 * for a file name, maps its extension to a writer through WriterOf, confirms an overwrite and
 * calls Schreiben. Schreiben asks for a password for the exchange format, runs the matching
 * TKLSchuelerExport method and passes back notes that a task dialog shows. A combo-box index is
 * always an index into kFormate.
 */
#include "exchange/fSchuelerExport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "exchange/KLSchuelerExport.h"
#include "exchange/fBericht.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

struct Format {
  const char* eintrag;  // list entry, also the save dialog's filter
  const char* endung;   // proposed extension
};

// The order matters: the combo's index and the stored ExportFormatS both point into this table.
const Format kFormate[] = {
    {"KLW Datenaustauschdatei (*.klwdat)", "klwdat"},
    {"dBase-Datei (*.dbf)", "dbf"},
    {"SQLite-Datei (*.db)", "db"},
    {"XML-Datei (*.xml)", "xml"},
    {"CSV-Datei (*.csv)", "csv"},
    {"TXT-Datei (*.txt)", "txt"},
    {"Excel-Tabelle (*.xlsx)", "xlsx"},
};
constexpr int kFormatAnzahl = int(std::size(kFormate));

const QString kKategorie = QStringLiteral("PROGRAMM");

// The writer of an upper-cased extension; empty when there is none.
QString WriterOf(const QString& AExt) {
  // The match is case-sensitive, so the caller upper-cases first; for example, "DB3" gives SQLITE
  // and "PDF" gives empty.
  if (AExt == QLatin1String("KLWDAT")) return QStringLiteral("AUSTAUSCH");
  if (AExt == QLatin1String("DB") || AExt == QLatin1String("SQLITE") || AExt == QLatin1String("DB3"))
    return QStringLiteral("SQLITE");
  if (AExt == QLatin1String("DBF")) return QStringLiteral("DBF");
  if (AExt == QLatin1String("XML")) return QStringLiteral("XML");
  if (AExt == QLatin1String("TXT") || AExt == QLatin1String("CSV")) return QStringLiteral("CSV");
  if (AExt == QLatin1String("XLSX") || AExt == QLatin1String("XLS")) return QStringLiteral("XLS");
  return QString();
}

}  // namespace

TfrmSchuelerExport::TfrmSchuelerExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmSchuelerExport"));
  setMinimumWidth(440);
  auto* titel = ui::newTitleStrip(QStringLiteral("Datenexport - Schülerstammdaten"), this);

  cbDatenformat = new QComboBox(this);
  cbDatenformat->setObjectName(QStringLiteral("cbDatenformat"));
  for (const Format& f : kFormate) cbDatenformat->addItem(QString::fromUtf8(f.eintrag));

  lbAnzSchueler = ui::newBoldLabel(QStringLiteral("lbAnzSchueler"), this);
  auto* hinweis = new QLabel(QStringLiteral(" - Schülerauswahl im Hauptfenster -"), this);
  hinweis->setStyleSheet(QStringLiteral("color: gray"));

  btSpeichern = ui::newButton(QStringLiteral("&Datei speichern"), QStringLiteral("btSpeichern"), this);
  btSpeichern->setDefault(true);
  btnCancel = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btnCancel"), this);
  connect(btSpeichern, &QPushButton::clicked, this, &TfrmSchuelerExport::btSpeichernClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addWidget(lbAnzSchueler);
  layout->addWidget(hinweis);
  layout->addSpacing(8);
  layout->addWidget(new QLabel(QStringLiteral("Datenformat"), this));
  layout->addWidget(cbDatenformat);
  layout->addStretch();
  layout->addLayout(ui::buttonRow({btSpeichern, btnCancel}));
}

bool TfrmSchuelerExport::Execute() {
  setWindowTitle(KLProgName());
  // The count comes from an exporter built on the main window's selection query.
  const int anzahl = TKLSchuelerExport(SchuelerAuswahlSQL()).Anzahl();
  // No pupils give no file: the selection of the main window is to be changed first.
  lbAnzSchueler->setText(anzahl > 0 ? QStringLiteral("Schülerdaten für %1 Schüler exportieren").arg(anzahl)
                                    : QStringLiteral("Keine Schüler ausgewählt: Bitte wählen Sie im Hauptfenster die "
                                                     "Schüler aus, deren Daten exportiert werden sollen."));
  lbAnzSchueler->setWordWrap(true);
  btSpeichern->setEnabled(anzahl > 0);
  const int format = klOptions ? klOptions->ReadDBInteger(kKategorie, QStringLiteral("ExportFormatS"), 0) : 0;
  // A stored index outside the table falls back to the first entry.
  cbDatenformat->setCurrentIndex(format >= 0 && format < kFormatAnzahl ? format : 0);
  FOrdner = klOptions ? klOptions->ReadDBString(kKategorie, QStringLiteral("ExportOrdnerS"), QString()) : QString();
  // Cleared so that a name from an earlier run is not taken for this one.
  FFileName.clear();
  // Accepted only when btSpeichernClick wrote a file; "Schließen" rejects, and nothing is stored
  // then.
  if (ui::prompter().runModal(*this) != QDialog::Accepted) return false;
  if (klOptions && !klProg->ReadOnly) {
    klOptions->WriteDBInteger(kKategorie, QStringLiteral("ExportFormatS"), cbDatenformat->currentIndex());
    klOptions->WriteDBString(kKategorie, QStringLiteral("ExportOrdnerS"), FOrdner);
  }
  return true;
}

std::optional<QString> TfrmSchuelerExport::AustauschKennwort() {
  // Repeats until both entries match; cancelling either prompt returns nullopt.
  for (;;) {
    QString kennwort;
    QString wiederholung;
    if (!ui::prompter().textPrompt({QStringLiteral("Datenschutz"),
                                    QStringLiteral("Dateikennwort (leer lassen für eine unverschlüsselte Datei)"),
                                    QString(), true},
                                   kennwort))
      return std::nullopt;
    if (!ui::prompter().textPrompt(
            {QStringLiteral("Datenschutz"), QStringLiteral("Dateikennwort wiederholen"), QString(), true}, wiederholung))
      return std::nullopt;
    // Two equal entries are returned as typed, including two empty ones.
    if (kennwort == wiederholung) return kennwort;
    ui::showWarning(QStringLiteral("Die beiden Eingaben des Kennworts stimmen nicht überein. Bitte geben Sie das "
                                   "Kennwort noch einmal ein."));
  }
}

void TfrmSchuelerExport::btSpeichernClick() {
  // qBound keeps the index inside the table even when the combo has no current item.
  const int index = qBound(0, cbDatenformat->currentIndex(), kFormatAnzahl - 1);
  // For example, with CSV chosen the proposal is the cleaned "Schuelerdaten" plus ".csv".
  AExportFile = CleanFileName(QStringLiteral("Schuelerdaten"), false) + QLatin1Char('.') +
                QLatin1String(kFormate[index].endung);
  // The chosen format's filter first, so the dialog opens on it.
  QStringList filter{QString::fromUtf8(kFormate[index].eintrag)};
  for (int i = 0; i < kFormatAnzahl; ++i)
    if (i != index) filter << QString::fromUtf8(kFormate[i].eintrag);
  ui::FileDialog d;
  d.title = QStringLiteral("Schülerdaten exportieren");
  d.directory = FOrdner;
  d.fileName = FOrdner.isEmpty() ? AExportFile : FOrdner + QLatin1Char('/') + AExportFile;
  d.filter = filter.join(QStringLiteral(";;"));
  d.defaultSuffix = QLatin1String(kFormate[index].endung);
  d.confirmOverwrite = false;  // asked below, once, for the name actually written
  FFileName = ui::prompter().saveFileName(d);
  // A cancelled file dialog leaves the window open.
  if (FFileName.isEmpty()) return;
  // The folder is remembered even if the write below fails.
  FOrdner = QFileInfo(FFileName).absolutePath();

  QString ext = QFileInfo(FFileName).suffix().toUpper();
  // For example, "liste.xls" becomes "liste.xlsx" before anything else looks at the name.
  if (ext == QLatin1String("XLS")) {  // workbooks are written in the newer format only
    FFileName += QLatin1Char('x');
    ext = QStringLiteral("XLSX");
  }
  const QString kind = WriterOf(ext);
  const QString name = QFileInfo(FFileName).fileName();
  // An extension typed by hand that no writer knows stops here, before anything is written.
  if (kind.isEmpty()) {
    ui::showWarning(QStringLiteral("Für Dateien mit der Endung \"%1\" gibt es kein Exportformat. Bitte wählen Sie "
                                   "eines der angebotenen Dateiformate.")
                        .arg(QFileInfo(FFileName).suffix()));
    return;
  }
  // Asked only now, after the .xls change, so the question names the file actually written.
  if (QFileInfo::exists(FFileName) &&
      !ui::confirmDestructive(QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\nSoll sie ersetzt werden?").arg(name),
                              KLProgName()))
    return;
  QString hinweis;
  QString format;
  // On failure the window stays open; Schreiben has already shown the error when there is one.
  if (!Schreiben(kind, hinweis, format)) return;
  // The full notes are taken and FHinweisGanz is emptied, so the next save starts without them.
  const QString ganz = std::exchange(FHinweisGanz, QString());

  ui::prompter().beep();
  ui::TaskDialog t;
  t.title = KLProgName();
  // Any note turns the message into a warning.
  t.icon = hinweis.isEmpty() ? ui::Icon::Information : ui::Icon::Warning;
  t.instruction = QStringLiteral("Schülerdaten exportiert");
  t.content = QStringLiteral("Die Schülerdaten wurden in die Datei \"%1\" gespeichert.").arg(name);
  if (!format.isEmpty())
    t.content += QStringLiteral("<br><br>") + format.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  if (!hinweis.isEmpty())
    t.content += QStringLiteral("<br><br>") + hinweis.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  // The message names the first values cut and pupils changed; the report names all.
  if (!ganz.isEmpty() && ganz != hinweis) {
    t.customButtons = {QStringLiteral("Alle anzeigen …")};
    t.defaultButton = ui::mrOk;
  }
  if (ui::taskDialog(t) == ui::mrCustom1) {
    TfrmBericht frm(QStringLiteral("Hinweise zum Schülerexport"), ganz, this);
    frm.execute();
  }
  // Closing with accept makes Execute return true and store format and folder.
  accept();
}

bool TfrmSchuelerExport::Schreiben(const QString& AKind, QString& AHinweis, QString& AFormat) {
  std::optional<QString> kennwort;
  if (AKind == QLatin1String("AUSTAUSCH")) {
    kennwort = AustauschKennwort();
    // A cancelled password writes nothing and shows no message.
    if (!kennwort) return false;
  }
  TKLSchuelerExport exp(SchuelerAuswahlSQL());
  exp.FFileName = FFileName;
  ui::prompter().setBusyCursor(true);
  bool ok = false;
  // AKind is one of WriterOf's values; an unknown one leaves ok false.
  if (AKind == QLatin1String("AUSTAUSCH"))
    ok = exp.ExportAustausch(*kennwort);
  else if (AKind == QLatin1String("SQLITE"))
    ok = exp.ExportSQLite();
  else if (AKind == QLatin1String("DBF"))
    ok = exp.ExportDBF();
  else if (AKind == QLatin1String("XML"))
    ok = exp.ExportXML();
  else if (AKind == QLatin1String("CSV"))
    ok = exp.ExportCSV();
  else if (AKind == QLatin1String("XLS"))
    ok = exp.ExportXLS();
  ui::prompter().setBusyCursor(false);
  if (klProg) klProg->HideWaitInfo();
  // A warning is shown only when the exporter filled in Fehler.
  if (!ok && !exp.Fehler.isEmpty()) ui::showWarning(exp.Fehler);
  AHinweis = exp.Hinweis;
  FHinweisGanz = exp.HinweisGanz;
  AFormat = exp.Format;
  // The note on what the file does not contain is added to the format text with a blank line
  // between them.
  if (ok) AFormat = AddStrSep(AFormat, exp.NichtEnthalten(), QStringLiteral("\n\n"));
  // A write reported as successful still counts as failed when the file does not exist afterwards.
  return ok && QFileInfo::exists(FFileName);
}
