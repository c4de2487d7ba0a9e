/*
 * The form-choice window of the print command. Execute fills the filters, rebuilds the tree of
 * forms and grade lists under a busy cursor, preselects the given form and runs the window. On OK
 * it keeps the choice in AuswahlFormularID and AuswahlFormularKategorie, which FormularAuswaehlen
 * passes in again next time. Each tree selection loads that form's record into
 * klFormularsammlung->AFormular, and the record decides whether the head row is shown, how its
 * check box reads and whether OK is enabled. FormularAuswaehlen also carries the shared head
 * switch FormularkopfEinfuegen into and out of the check box.
 */
#include "texts/fPrint.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"
#include "texts/FormularBaum.h"
#include "texts/KLFormular.h"
#include "texts/fWPTextBriefkopf.h"

namespace {

// The head row (check box and edit button) is shown only for these four form types; for every
// other type it is hidden.
bool IstTextformular(const QString& ATyp) {
  return ATyp == QLatin1String("STV") || ATyp == QLatin1String("STT") || ATyp == QLatin1String("KLWDOC") ||
         ATyp == QLatin1String("VXZ");
}

}  // namespace

TfrmPrint::TfrmPrint(QWidget* parent) : TFormularAuswahlFenster(QStringLiteral("frmPrint"), 600, parent) {
  setWindowTitle(QStringLiteral("Drucken - Formular auswählen"));
  pnBriefkopf = new QWidget(this);
  pnBriefkopf->setObjectName(QStringLiteral("pnBriefkopf"));
  cbFormularkopf = new QCheckBox(QStringLiteral(" Eigenen Briefkopf einfügen"), pnBriefkopf);
  cbFormularkopf->setObjectName(QStringLiteral("cbFormularkopf"));
  btZeugniskopfBearbeiten = new QToolButton(pnBriefkopf);
  btZeugniskopfBearbeiten->setObjectName(QStringLiteral("btZeugniskopfBearbeiten"));
  btZeugniskopfBearbeiten->setIcon(ui::icon(QStringLiteral("document-edit")));
  btZeugniskopfBearbeiten->setToolTip(QStringLiteral("Briefkopf bearbeiten"));
  connect(btZeugniskopfBearbeiten, &QToolButton::clicked, this, [this] {
    // Editing the stored head needs the admin password; a failed check returns without opening the
    // editor.
    if (!klProg->CheckPWAdmin()) return;
    // The report-card head is edited when the current form record's category begins with "Zeugnis"
    // (any case), otherwise the letter head.
    const bool zeugnis = klFormularsammlung->AFormular.Kategorie.startsWith(QStringLiteral("Zeugnis"), Qt::CaseInsensitive);
    TfrmWPTextBriefkopf frm(this);
    frm.execute(zeugnis ? QStringLiteral("ZEUGNISKOPF-WPT") : QStringLiteral("BRIEFKOPF-WPT"));
  });
  auto* kopf = new QHBoxLayout(pnBriefkopf);
  kopf->setContentsMargins(0, 0, 0, 0);
  kopf->addWidget(cbFormularkopf);
  kopf->addWidget(btZeugniskopfBearbeiten);
  kopf->addStretch(1);

  // Index 1 places the head row directly after the first item of the base window's layout.
  FLayout->insertWidget(1, pnBriefkopf);
}

int TfrmPrint::Execute(const QString& aKategorie, int aFormularID, bool aNurKategorie) {
  // OK stays disabled until KnotenGewaehlt sees a node with a usable ID.
  btOK->setEnabled(false);
  FFormularID = aFormularID;
  FKategorie = aKategorie;
  FNurKategorie = aNurKategorie;
  FilterFuellen();
  ui::prompter().setBusyCursor(true);
  BaumNeu();
  ui::prompter().setBusyCursor(false);
  // Only real form IDs (1 or more) are preselected; list codes are negative and 0 is no form, so
  // both start with nothing selected.
  if (aFormularID >= 1) tvFormu->WertAuswaehlen(aFormularID);
  // The filters are kept also when the window is cancelled.
  if (!Ausfuehren(true)) return Abgebrochen;
  // A cancel has already returned Abgebrochen, so only a confirmed choice replaces the remembered
  // one.
  AuswahlFormularID = FFormularID;
  AuswahlFormularKategorie = FKategorie;
  return FFormularID;
}

void TfrmPrint::BaumNeu() {
  TFormularBaumFilter filter;
  filter.FormularArt = FormularArt;
  if (FNurKategorie) filter.NurKategorie = FKategorie;
  BaumAufbauen(filter, !FNurKategorie && FormularArt.isEmpty());
}

void TfrmPrint::KnotenGewaehlt(QTreeWidgetItem* AItem) {
  FFormularID = TFormularBaum::Wert(AItem);
  // Without an item the category from before stays.
  if (AItem) FKategorie = TFormularBaum::Kategorie(AItem);
  // List codes and 0 find no form and leave an empty work record.
  klFormularsammlung->GetAFormularDatenFromID(FFormularID);
  const TKLFormular& f = klFormularsammlung->AFormular;
  pnBriefkopf->setVisible(IstTextformular(f.Typ));
  cbFormularkopf->setText(f.Kategorie.startsWith(QStringLiteral("Zeugnis"), Qt::CaseInsensitive)
                              ? QStringLiteral(" Eigenen Zeugniskopf einfügen")
                              : QStringLiteral(" Eigenen Briefkopf einfügen"));
  // OK needs an item and an ID other than 0 and -1; the negative list codes such as -100 pass, so
  // grade lists can be chosen.
  btOK->setEnabled(AItem && FFormularID != 0 && FFormularID != -1);
}

int TfrmPrint::FormularAuswaehlen(QWidget* aOwner) {
  TfrmPrint frm(aOwner);
  frm.setWindowTitle(QStringLiteral("Drucken - Formular auswählen"));
  frm.cbFormularkopf->setChecked(FormularkopfEinfuegen);
  const int result = frm.Execute(AuswahlFormularKategorie, AuswahlFormularID, false);
  // Copied back also when the window was cancelled.
  FormularkopfEinfuegen = frm.cbFormularkopf->isChecked();
  return result;
}
