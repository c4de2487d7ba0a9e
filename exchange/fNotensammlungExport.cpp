/*
 * Exports report-card data of the pupils selected in the main window to a file whose extension
 * chooses the writer: an encrypted data file (.klwkd), dBase, SQLite, CSV, TXT or Excel. Execute
 * fills the half-year and subject choices from the distinct values in Notensammlung and restores
 * the last format and folder. It stores them again after a successful save. The two choices update
 * FAuswahl, which every writer except the data-file export receives. Choosing the data-file format
 * resets and disables both filters. DateiSpeichern asks for the target, and Speichern checks the
 * extension, gets a repeated password or a confirmation for unencrypted output, runs the writer
 * and reports the result.
 */
#include "exchange/fNotensammlungExport.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <iterator>

#include "core/Data.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "exchange/KLNotenImport.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Prompt.h"

namespace {

// Section in klOptions that holds the last format and folder.
const QString kProgramm = QStringLiteral("PROGRAMM");
// Entry at index 0 of both filter boxes; the code tests currentIndex() > 0 rather than comparing
// this text.
const QString kAlle = QStringLiteral("<Alle>");

// One row for each entry of cbFormat. eintrag is the text shown in the box, endung is the
// extension of the suggested name and the dialog's default suffix, and filter is the file-dialog
// filter.
struct Format {
  const char* eintrag;
  const char* endung;
  const char* filter;
};
// A row's index is the stored ExportFormat value and the cbFormat index: FormatAendern treats
// index 0 as the data file, and Execute falls back to index 1.
const Format kFormate[] = {
    {"KLW Kladdedatei (*.klwkd)", "klwkd", "KLW Notendatei (*.klwkd)"},
    {"dBase-Datei (*.dbf)", "dbf", "dBase-Datei (*.dbf)"},
    {"SQLite-Datei (*.db)", "db", "SQLite-Datei (*.db)"},
    {"CSV-Datei (*.csv)", "csv", "CSV-Datei (*.csv)"},
    {"TXT-Datei (*.txt)      (Format A)", "txt", "TXT-Datei (*.txt)"},
    {"Excel-Tabelle (*.xlsx)", "xlsx", "Excel-Tabelle (*.xlsx)"},
};

QString programmName() { return klProg ? klProg->PName : QString(); }

void kennwortFehlt() {
  ui::prompter().beep();
  ui::TaskDialog d;
  d.title = programmName();
  d.icon = ui::Icon::Information;
  d.instruction = QStringLiteral("Dateikennwort fehlt");
  d.content = QStringLiteral("KLW Kladdedateien werden verschlüsselt gespeichert und durch ein Kennwort geschützt.<BR><BR>"
                             "Bitte wiederholen Sie den Vorgang und geben dabei ein eigenes \"Dateikennwort\" ein.");
  ui::taskDialog(d);
}

// Files other than a data file hold the grades in the clear: the user says so first.
bool unverschluesseltBestaetigt(const QString& AFileName) {
  return ui::confirmAction(
      programmName(), ui::Icon::Warning, QStringLiteral("Datei wird nicht verschlüsselt"),
      QStringLiteral("Die Zeugnisdaten werden ohne Kennwortschutz in die Datei <B>\"%1\"</B> geschrieben; "
                     "jeder, der die Datei erhält, kann sie lesen.<br><br>Geschützt weitergeben lassen sich "
                     "Zeugnisdaten als KLW Kladdedatei.")
          .arg(QFileInfo(AFileName).fileName()),
      QStringLiteral("Unverschlüsselt speichern"));
}

}  // namespace

// Returns an empty string on every failure: a cancelled prompt, an empty first entry (with a
// notice) or a repeat that differs (with a warning); Speichern treats empty as a stop.
QString NeuesDateikennwort() {
  ui::TextPrompt p;
  p.title = QStringLiteral("Dateikennwort festlegen");
  p.label = QStringLiteral("Kennwort");
  p.masked = true;
  QString erstes;
  // A cancel here returns quietly, without the missing-password notice.
  if (!ui::prompter().textPrompt(p, erstes)) return {};
  if (erstes.isEmpty()) {
    kennwortFehlt();
    return {};
  }
  // The same prompt settings are reused, so the repeat is masked as well; only the label changes.
  p.label = QStringLiteral("Kennwort wiederholen");
  QString zweites;
  if (!ui::prompter().textPrompt(p, zweites)) return {};
  if (zweites != erstes) {
    ui::showWarning(QStringLiteral("Die beiden Eingaben des Kennworts stimmen nicht überein. Es wurde nichts gespeichert."));
    return {};
  }
  return erstes;
}

TfrmNotensammlungExport::TfrmNotensammlungExport(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("frmNotensammlungExport"));
  auto* titel = ui::newTitleStrip(QStringLiteral("Datenexport - Zeugnisdaten"), this);
  auto* text1 = ui::newBoldLabel(QStringLiteral("lbText1"), this);
  text1->setText(QStringLiteral("Zeugnisdaten zur Verwendung mit anderen Programmen exportieren"));
  auto* text2 = new QLabel(QStringLiteral("Zensuren - Textbeurteilungen - Fehlzeiten"), this);
  lbAnzahl = new QLabel(this);
  lbAnzahl->setObjectName(QStringLiteral("lbAnzahl"));
  auto* auswahl = new QLabel(QStringLiteral(" - Schülerauswahl im Hauptfenster -"), this);
  cbFormat = new QComboBox(this);
  cbFormat->setObjectName(QStringLiteral("cbFormat"));
  for (const Format& f : kFormate) cbFormat->addItem(QString::fromUtf8(f.eintrag));
  cbHalbjahr = new QComboBox(this);
  cbHalbjahr->setObjectName(QStringLiteral("cbHalbjahr"));
  cbFach = new QComboBox(this);
  cbFach->setObjectName(QStringLiteral("cbFach"));
  btnSpeichern = ui::newButton(QStringLiteral("&Datei speichern"), QStringLiteral("btnSpeichern"), this);
  btnSchliessen = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btnSchliessen"), this);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Format"), cbFormat);
  form->addRow(QStringLiteral("Halbjahr"), cbHalbjahr);
  form->addRow(QStringLiteral("Fach"), cbFach);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(titel);
  layout->addWidget(text1);
  layout->addWidget(text2);
  layout->addWidget(lbAnzahl);
  layout->addWidget(auswahl);
  layout->addLayout(form);
  layout->addStretch();
  layout->addLayout(ui::buttonRow({btnSpeichern, btnSchliessen}));

  connect(cbFormat, &QComboBox::currentIndexChanged, this, &TfrmNotensammlungExport::FormatAendern);
  // Index 0 (<Alle>) passes an empty entry to HalbjahrAusEintrag and leaves FachKZ empty; any
  // other index passes the entry's text.
  auto auswahlAendern = [this] {
    HalbjahrAusEintrag(cbHalbjahr->currentIndex() > 0 ? cbHalbjahr->currentText() : QString(), FAuswahl.SJ, FAuswahl.HJ);
    FAuswahl.FachKZ = cbFach->currentIndex() > 0 ? cbFach->currentText() : QString();
  };
  connect(cbHalbjahr, &QComboBox::currentIndexChanged, this, auswahlAendern);
  connect(cbFach, &QComboBox::currentIndexChanged, this, auswahlAendern);
  connect(btnSpeichern, &QPushButton::clicked, this, &TfrmNotensammlungExport::DateiSpeichern);
  connect(btnSchliessen, &QPushButton::clicked, this, &QDialog::reject);
}

bool TfrmNotensammlungExport::Execute() {
  setWindowTitle(programmName());
  // The count is the record count of tbSchueler, or 0 without a data module.
  lbAnzahl->setText(QStringLiteral("Zeugnisdaten für %1 Schüler exportieren").arg(dmData ? dmData->tbSchueler.recordCount() : 0));
  // The stored format index, 1 by default.
  const int format = klOptions ? klOptions->ReadDBInteger(kProgramm, QStringLiteral("ExportFormat"), 1) : 1;
  FOrdner = klOptions ? klOptions->ReadDBString(kProgramm, QStringLiteral("ExportOrdner"), QString()) : QString();
  // FAuswahl starts fresh on every run and keeps only the main window's filter text.
  FAuswahl = TNotenAuswahl();
  FAuswahl.Suchtext = dmData ? dmData->ADBFilterStr : QString();
  {
    // Signals are blocked while the boxes are filled, so auswahlAendern does not run for each
    // added item; FAuswahl keeps its fresh values until the user picks a filter.
    const QSignalBlocker b1(cbHalbjahr), b2(cbFach);
    cbHalbjahr->clear();
    cbHalbjahr->addItem(kAlle);
    cbFach->clear();
    cbFach->addItem(kAlle);
    if (dmData && dmData->DBConnection.isOpen()) {
      // Each distinct pair becomes an entry of SJ and HJ joined by '-', the text that
      // auswahlAendern later passes to HalbjahrAusEintrag.
      db::Query q(&dmData->DBConnection, QStringLiteral("SELECT SJ,HJ FROM Notensammlung\r\nGROUP BY SJ,HJ ORDER BY SJ,HJ"));
      if (q.open())
        for (; !q.eof(); q.next()) cbHalbjahr->addItem(q.asString(QStringLiteral("SJ")) + QLatin1Char('-') + q.asString(QStringLiteral("HJ")));
      db::Query f(&dmData->DBConnection, QStringLiteral("SELECT FachKZ FROM Notensammlung GROUP BY FachKZ ORDER BY FachKZ"));
      if (f.open())
        for (; !f.eof(); f.next())
          if (!f.asString(QStringLiteral("FachKZ")).isEmpty()) cbFach->addItem(f.asString(QStringLiteral("FachKZ")));
    }
  }
  // A stored index outside the table falls back to 1; with six formats, a stored 6 or -1 selects
  // row 1.
  cbFormat->setCurrentIndex(format >= 0 && format < cbFormat->count() ? format : 1);
  // Called directly because setCurrentIndex signals nothing when the index is unchanged, for
  // example a stored 0, and the filters' enabled state still has to match the format.
  FormatAendern();
  const int result = ui::prompter().runModal(*this);
  // A file read only keeps no last format and folder: the write could only be refused.
  if (result == 1 && klOptions && !klProg->ReadOnly) {
    klOptions->WriteDBInteger(kProgramm, QStringLiteral("ExportFormat"), cbFormat->currentIndex());
    klOptions->WriteDBString(kProgramm, QStringLiteral("ExportOrdner"), FOrdner);
  }
  // True only after a file was written, because only DateiSpeichern ends the loop with done(1).
  return result == 1;
}

void TfrmNotensammlungExport::FormatAendern() {
  // The data file always holds every half-year and subject: Speichern passes it FAuswahl.Suchtext
  // but not the filters.
  const bool kladde = cbFormat->currentIndex() == 0;
  if (kladde) {
    // Outside Execute's blocker, resetting to index 0 fires auswahlAendern, which also clears the
    // filters in FAuswahl.
    cbHalbjahr->setCurrentIndex(0);
    cbFach->setCurrentIndex(0);
  }
  cbHalbjahr->setEnabled(!kladde);
  cbFach->setEnabled(!kladde);
}

QString TfrmNotensammlungExport::Dateiname() const {
  QString name = QStringLiteral("Zeugnisnoten");
  // Example: with half-year entry H, subject D and CSV chosen, the base "Zeugnisnoten_H_D" goes
  // through CleanFileName and then gets ".csv".
  if (cbHalbjahr->currentIndex() > 0) name += QLatin1Char('_') + cbHalbjahr->currentText();
  if (cbFach->currentIndex() > 0) name += QLatin1Char('_') + cbFach->currentText();
  // qMax turns an index of -1 into row 0 so the table lookup stays in bounds.
  return CleanFileName(name, false) + QLatin1Char('.') + QLatin1String(kFormate[qMax(0, cbFormat->currentIndex())].endung);
}

void TfrmNotensammlungExport::DateiSpeichern() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Zeugnisdaten exportieren");
  dlg.directory = FOrdner;
  dlg.fileName = Dateiname();
  const int index = qMax(0, cbFormat->currentIndex());
  // The current format's filter comes first, followed by the others in table order.
  QStringList filter{QString::fromUtf8(kFormate[index].filter)};
  for (int i = 0; i < int(std::size(kFormate)); ++i)
    if (i != index) filter << QString::fromUtf8(kFormate[i].filter);
  dlg.filter = filter.join(QStringLiteral(";;"));
  // The default suffix adds this format's extension when the user types a name without one.
  dlg.defaultSuffix = QLatin1String(kFormate[index].endung);
  const QString file = ui::prompter().saveFileName(dlg);
  if (file.isEmpty()) return;
  // The folder is remembered even if the save then fails, so a retry opens there; Execute writes
  // it to settings only after a success.
  FOrdner = QFileInfo(file).absolutePath();
  // done(1) ends Execute's modal loop with its success value; a failed save keeps the window open.
  if (Speichern(file)) done(1);
}

bool TfrmNotensammlungExport::Speichern(const QString& AFileName) {
  // The writer follows the extension actually chosen, not the selected format, so a name changed
  // to ".csv" in the dialog writes CSV.
  const QString ext = QFileInfo(AFileName).suffix().toUpper();
  const bool kladde = ext == QLatin1String("KLWKD");
  // DB, SQLITE and DB3 all reach the SQLite writer in the final else branch.
  const bool bekannt = kladde || ext == QLatin1String("DB") || ext == QLatin1String("SQLITE") || ext == QLatin1String("DB3") ||
                       ext == QLatin1String("DBF") || ext == QLatin1String("TXT") || ext == QLatin1String("CSV") ||
                       ext == QLatin1String("XLSX");
  if (!bekannt) {
    ui::showWarning(QStringLiteral("Für die Endung \".%1\" gibt es kein Exportformat; es wurde nichts gespeichert.")
                        .arg(QFileInfo(AFileName).suffix()));
    return false;
  }
  QString kennwort;
  if (kladde) {
    kennwort = NeuesDateikennwort();
    // An empty password means the prompts failed or were cancelled; nothing is written and the
    // window stays open.
    if (kennwort.isEmpty()) return false;
  } else if (!unverschluesseltBestaetigt(AFileName)) {
    return false;
  }
  // The busy cursor is switched off again before any message, on success and on failure alike.
  ui::prompter().setBusyCursor(true);
  QString fehler;
  QString hinweis;
  bool ok = false;
  if (kladde) {
    QStringList f;
    // Only the data file gets the password and the main window's filter text; its list of errors
    // is joined into one text for the warning.
    ok = ExportKladdedatei(AFileName, kennwort, QString(), FAuswahl.Suchtext, f);
    fehler = f.join(QStringLiteral("\n"));
  } else if (ext == QLatin1String("DBF")) {
    // Only the dBase writer can return a hint, and a hint turns the success notice into a warning.
    ok = ExportNotenDBF(AFileName, FAuswahl, fehler, &hinweis);
  } else if (ext == QLatin1String("TXT") || ext == QLatin1String("CSV")) {
    ok = ExportNotenCSV(AFileName, FAuswahl, fehler);
  } else if (ext == QLatin1String("XLSX")) {
    ok = ExportNotenXLSX(AFileName, FAuswahl, fehler);
  } else {
    ok = ExportNotenSQLite(AFileName, FAuswahl, fehler);
  }
  ui::prompter().setBusyCursor(false);
  if (!ok) {
    ui::showWarning(QStringLiteral("Die Zeugnisdaten wurden nicht gespeichert.\n\n") + fehler);
    return false;
  }
  ui::prompter().beep();
  ui::TaskDialog d;
  d.title = programmName();
  d.icon = hinweis.isEmpty() ? ui::Icon::Information : ui::Icon::Warning;
  d.instruction = QStringLiteral("Zeugnisdaten exportiert");
  d.content = QStringLiteral("Die Zeugnisdaten wurden in die Datei <B>\"%1\"</B> gespeichert.").arg(QFileInfo(AFileName).fileName());
  // The hint is HTML-escaped because the notice content is shown as rich text.
  if (!hinweis.isEmpty()) d.content += QStringLiteral("<br><br>") + hinweis.toHtmlEscaped();
  // A spreadsheet program reads "2+" as 2 and "3-" as -3 unless told otherwise.
  if (ext == QLatin1String("TXT") || ext == QLatin1String("CSV"))
    d.content += QStringLiteral("<br><br>Wenn Sie die Datei in einer Tabellenkalkulation öffnen, lassen Sie Felder in "
                                "Anführungszeichen als Text einlesen: Noten wie \"2+\" und \"3-\" stehen in "
                                "Anführungszeichen und würden sonst zu Zahlen (2 und -3). Oder verwenden Sie den Export "
                                "als Excel-Tabelle (*.xlsx).");
  ui::taskDialog(d);
  return true;
}
