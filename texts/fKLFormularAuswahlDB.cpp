/*
 * Turns the shared form-selection window into an editor for the form collection. The constructor
 * adds one menu, opened from the tree's context menu and from a tool button, for creating,
 * deleting, importing, exporting, downloading and editing forms. The selection is held in
 * FFormularID and FKategorie. KnotenGewaehlt sets both from the chosen tree node and loads the
 * work record, and MenueAktualisieren enables the menu items from them. Operations that change the
 * collection either rebuild the filter lists and tree with FilterFuellen and BaumNeu, or patch the
 * current tree item. Execute returns FFormularID when Ausfuehren reports true, otherwise -1.
 */
#include "texts/fKLFormularAuswahlDB.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "texts/FormularBaum.h"
#include "texts/KLFormular.h"

TfrmKLFormularAuswahlDB::TfrmKLFormularAuswahlDB(QWidget* parent)
    : TFormularAuswahlFenster(QStringLiteral("frmKLFormularAuswahlDB"), 640, parent) {
  pmFormulare = new QMenu(this);
  pmFormulare->setObjectName(QStringLiteral("pmFormulare"));
  QMenu* neu = pmFormulare->addMenu(QStringLiteral("Neues Formular erstellen"));
  neu->setObjectName(QStringLiteral("pmNeu"));
  miNeuFR3 = ui::newMenuItem(neu, QStringLiteral("FR3-Formular"), QStringLiteral("miNeuFR3"));
  miNeuSTV = ui::newMenuItem(neu, QStringLiteral("STV-Formular"), QStringLiteral("miNeuSTV"));
  miNeuVXZ = ui::newMenuItem(neu, QStringLiteral("VXZ-Zeugnisformular"), QStringLiteral("miNeuVXZ"));
  pmFormulare->addSeparator();
  miLoeschen = ui::newMenuItem(pmFormulare, QStringLiteral("Formular löschen"), QStringLiteral("miLoeschen"));
  miGruppeLoeschen =
      ui::newMenuItem(pmFormulare, QStringLiteral("Formulargruppe löschen"), QStringLiteral("miGruppeLoeschen"));
  miAllesLoeschen = ui::newMenuItem(pmFormulare, QStringLiteral("Komplette Formularsammlung löschen"),
                                    QStringLiteral("miAllesLoeschen"));
  pmFormulare->addSeparator();
  miImport = ui::newMenuItem(pmFormulare, QStringLiteral("Formular importieren..."), QStringLiteral("miImport"));
  miExport = ui::newMenuItem(pmFormulare, QStringLiteral("Formular exportieren..."), QStringLiteral("miExport"));
  miSammlungImport = ui::newMenuItem(pmFormulare, QStringLiteral("KLW Formularsammlung importieren..."),
                                     QStringLiteral("miSammlungImport"));
  miSammlungExport = ui::newMenuItem(pmFormulare, QStringLiteral("KLW Formularsammlung exportieren..."),
                                     QStringLiteral("miSammlungExport"));
  pmFormulare->addSeparator();
  miDownload = ui::newMenuItem(pmFormulare, QStringLiteral("Download Formulare..."), QStringLiteral("miDownload"));
  pmFormulare->addSeparator();
  miEigenschaften = ui::newMenuItem(pmFormulare, QStringLiteral("Formulareigenschaften ändern..."),
                                    QStringLiteral("miEigenschaften"));
  // Item states are recomputed each time the menu is about to open, so they match the current
  // selection.
  connect(pmFormulare, &QMenu::aboutToShow, this, &TfrmKLFormularAuswahlDB::MenueAktualisieren);
  // The context-menu position arrives in viewport coordinates, so it is mapped through the
  // viewport, not the tree widget.
  connect(tvFormu, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmFormulare->popup(tvFormu->viewport()->mapToGlobal(at)); });

  btMenu = new QToolButton(this);
  btMenu->setObjectName(QStringLiteral("btMenu"));
  btMenu->setIcon(ui::icon(QStringLiteral("application-menu")));
  btMenu->setToolTip(QStringLiteral("Zusatzfunktionen"));
  connect(btMenu, &QToolButton::clicked, this,
          [this] { pmFormulare->popup(btMenu->mapToGlobal(QPoint(0, -140))); });

  // The menu button becomes the first widget of FLeiste.
  FLeiste->insertWidget(0, btMenu);
  connect(miNeuFR3, &QAction::triggered, this, [this] { NeuesFormular(QStringLiteral("FR3")); });
  connect(miNeuSTV, &QAction::triggered, this, [this] { NeuesFormular(QStringLiteral("STV")); });
  connect(miNeuVXZ, &QAction::triggered, this, [this] { NeuesFormular(QStringLiteral("VXZ")); });
  connect(miLoeschen, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::FormularLoeschen);
  connect(miGruppeLoeschen, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::GruppeLoeschen);
  connect(miAllesLoeschen, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::AllesLoeschen);
  connect(miImport, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::FormularImportieren);
  connect(miExport, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::FormularExportieren);
  connect(miSammlungImport, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::SammlungImportieren);
  connect(miDownload, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::FormulareDownload);
  connect(miSammlungExport, &QAction::triggered, this, [] { klFormularsammlung->ExportFile(); });
  connect(miEigenschaften, &QAction::triggered, this, &TfrmKLFormularAuswahlDB::Eigenschaften);
}

int TfrmKLFormularAuswahlDB::Execute(const QString& aKategorie, int aFormularID) {
  setWindowTitle(QStringLiteral("Formularsammlung bearbeiten"));
  // OK stays disabled until KnotenGewaehlt sees a form ID of at least 1.
  btOK->setEnabled(false);
  FFormularID = aFormularID;
  FKategorie = aKategorie;
  ui::prompter().setBusyCursor(true);
  FilterFuellen();
  BaumNeu();
  // Only IDs of 1 or more are preselected. 0 or a negative ID opens the window without a chosen
  // form.
  if (aFormularID >= 1) tvFormu->WertAuswaehlen(aFormularID);
  ui::prompter().setBusyCursor(false);
  // NeuesFormular sets FFormularID to 0 before accepting, so a new form returns 0.
  return Ausfuehren(false) ? FFormularID : -1;
}

void TfrmKLFormularAuswahlDB::BaumNeu() { BaumAufbauen({}, false); }

// A null item, meaning no selection, resets the ID to 0 but keeps FKategorie, so a group can still
// be deleted. For a node, the work record is loaded from its ID, and FormularExportieren and
// Eigenschaften rely on that record.
void TfrmKLFormularAuswahlDB::KnotenGewaehlt(QTreeWidgetItem* AItem) {
  if (AItem) {
    FFormularID = TFormularBaum::Wert(AItem);
    FKategorie = TFormularBaum::Kategorie(AItem);
    klFormularsammlung->GetAFormularDatenFromID(FFormularID);
  } else {
    FFormularID = 0;
  }
  // Nodes whose value is below 1 leave OK and the form-only menu items disabled.
  btOK->setEnabled(FFormularID >= 1);
  MenueAktualisieren();
}

void TfrmKLFormularAuswahlDB::MenueAktualisieren() {
  const bool form = FFormularID >= 1;
  miLoeschen->setEnabled(form);
  miExport->setEnabled(form);
  miEigenschaften->setEnabled(form);
  miGruppeLoeschen->setEnabled(!FKategorie.isEmpty());
}

// Clears the work record and sets only the current category and the chosen type. The window then
// accepts with ID 0; nothing is stored in the collection here.
void TfrmKLFormularAuswahlDB::NeuesFormular(const QString& ATyp) {
  FFormularID = 0;
  TKLFormular& f = klFormularsammlung->AFormular;
  f.Clear();
  f.Kategorie = FKategorie;
  f.Typ = ATyp;
  accept();
}

void TfrmKLFormularAuswahlDB::FormularLoeschen() {
  if (FFormularID < 1) return;
  const QString name = klFormularsammlung->GetNameFromID(FFormularID);
  if (!ui::confirmAction(klProg->PName, ui::Icon::Warning, QStringLiteral("Formular löschen ?"),
                         QStringLiteral("Das Formular \"%1\" wird gelöscht.").arg(name),
                         QStringLiteral("Formular löschen")))
    return;
  // A result of 0 or less counts as not deleted, so the tree and the log stay untouched.
  if (klFormularsammlung->DeleteFormularID(FFormularID) <= 0) return;
  klOptions->WriteProtokoll(QStringLiteral("Formular gelöscht: ") + name);
  // Deleting the item removes it from the tree. currentItem is then read again, so the selection
  // state follows whatever item is now current, or null.
  delete tvFormu->currentItem();
  KnotenGewaehlt(tvFormu->currentItem());
}

void TfrmKLFormularAuswahlDB::GruppeLoeschen() {
  if (FKategorie.isEmpty()) return;
  if (!ui::confirmAction(klProg->PName, ui::Icon::Warning, QStringLiteral("Formulargruppe löschen ?"),
                         QStringLiteral("Alle Formulare der Gruppe \"%1\" werden gelöscht.").arg(FKategorie),
                         QStringLiteral("Formulargruppe löschen")))
    return;
  const int n = klFormularsammlung->DeleteFormularKategorie(FKategorie);
  // Only a negative count aborts. Deleting 0 forms is still logged and removes the node.
  if (n < 0) return;
  klOptions->WriteProtokoll(QStringLiteral("Formulargruppe gelöscht: %1 (%2)")
                             .arg(FKategorie, CountText(n, QStringLiteral("Formular"), QStringLiteral("Formulare"))));
  QTreeWidgetItem* item = tvFormu->currentItem();
  // When a form below a group is current, the code climbs to the parent so the whole group node is
  // removed. A top-level item is deleted itself.
  if (item && item->parent()) item = item->parent();
  delete item;
  KnotenGewaehlt(tvFormu->currentItem());
}

void TfrmKLFormularAuswahlDB::AllesLoeschen() {
  if (!ui::confirmAction(klProg->PName, ui::Icon::Warning, QStringLiteral("Komplette Formularsammlung löschen ?"),
                         QStringLiteral("Die Komplette Formularsammlung mit allen Formularen wird gelöscht."),
                         QStringLiteral("Formularsammlung löschen")))
    return;
  const int n = klFormularsammlung->DeleteFormularAlle();
  if (n < 0) return;
  klOptions->WriteProtokoll(QStringLiteral("Formularsammlung gelöscht (%1)")
                             .arg(CountText(n, QStringLiteral("Formular"), QStringLiteral("Formulare"))));
  // After everything is deleted, the lists and the tree are rebuilt, because their categories and
  // groups are gone.
  FilterFuellen();
  BaumNeu();
}

void TfrmKLFormularAuswahlDB::FormularImportieren() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Formulardatei importieren");
  dlg.directory = FImportDir;
  dlg.filter = QStringLiteral("KLW Formulardateien (*.fr3 *.vxz *.stv);;FR3-Datei (*.fr3);;VXZ-Datei (*.vxz);;"
                              "STV-Datei (*.stv);;Alle Datei (*)");
  const QString file = ui::prompter().openFileName(dlg);
  if (file.isEmpty()) return;
  // The form goes into the current category, with both remaining arguments empty.
  klFormularsammlung->ImportFormularFile(file, FKategorie, QString(), QString());
  // FImportDir is updated only after a file was chosen. SammlungImportieren also starts from it.
  FImportDir = QFileInfo(file).absolutePath();
  BaumNeu();
}

void TfrmKLFormularAuswahlDB::FormularExportieren() {
  // Reloads the work record first; a result below 1 aborts before any file dialog.
  if (klFormularsammlung->GetAFormularDatenFromID(FFormularID) < 1) return;
  const QString typ = klFormularsammlung->AFormular.Typ;
  const QString ext = typ.toLower();
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Formulardatei speichern unter");
  dlg.directory = FExportDir;
  // The extension is the lower-case type. For example, type "FR3" and name "Zeugnis" propose
  // "Zeugnis.fr3" (after CleanFileName) with the filter "FR3-Datei (*.fr3)".
  dlg.fileName = CleanFileName(klFormularsammlung->AFormular.Name, false) + QLatin1Char('.') + ext;
  dlg.filter = QStringLiteral("%1-Datei (*.%2);;Alle Dateien (*)").arg(typ, ext);
  dlg.defaultSuffix = ext;
  const QString file = ui::prompter().saveFileName(dlg);
  if (file.isEmpty()) return;
  klFormularsammlung->ExportFormularFile(FFormularID, file);
  FExportDir = QFileInfo(file).absolutePath();
}

void TfrmKLFormularAuswahlDB::SammlungImportieren() {
  // A false result skips the rebuild.
  if (!klFormularsammlung->ImportFileDLG(FImportDir)) return;
  FilterFuellen();
  BaumNeu();
}

// Downloaded forms may bring new categories and groups: lists and tree are built anew afterwards.
void TfrmKLFormularAuswahlDB::FormulareDownload() {
  // The download window is an optional callback; the lists and tree are rebuilt even when it is
  // not set.
  if (DownloadFenster) DownloadFenster(this);
  FilterFuellen();
  BaumNeu();
}

void TfrmKLFormularAuswahlDB::Eigenschaften() {
  // Runs only for a chosen form, and only when the properties dialog saved to the database.
  if (FFormularID < 1 || !klFormularsammlung->DLGFormularSaveDB(FFormularID)) return;
  klFormularsammlung->UpdateAFormularDatenFromID(FFormularID);
  // Only the current item's caption is updated. A changed category or group does not move the node
  // until the tree is rebuilt.
  if (QTreeWidgetItem* item = tvFormu->currentItem()) item->setText(0, klFormularsammlung->AFormular.Name);
}
