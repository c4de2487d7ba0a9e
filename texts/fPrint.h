#pragma once
// The print dialog: the one window in which the user picks what to print or which form to use, a
// built-in grade list (negative list codes) or a form of the collection in a tree by category. The
// caller sets the caption, FormularArt and the head check box, runs Execute and acts on the result.

#include "texts/FormularBaum.h"

class QCheckBox;
class QToolButton;

class TfrmPrint : public TFormularAuswahlFenster {
  Q_OBJECT

 public:
  explicit TfrmPrint(QWidget* parent = nullptr);

  // The result of a cancelled or closed window.
  static constexpr int Abgebrochen = -9999;

  // The chosen form's ID (1 or more), a list code (-100, -110, -111, -200, -300), or Abgebrochen.
  // Confirmed choices go to AuswahlFormularID and AuswahlFormularKategorie; the Land and Schulform
  // filters are kept in any case.
  int Execute(const QString& aKategorie, int aFormularID, bool aNurKategorie);
  // The dialog as the print command shows it: its caption, the shared head switch copied in and out,
  // the last choice preselected. Returns what Execute returns.
  static int FormularAuswaehlen(QWidget* aOwner);

  // Set by the caller: "" every form type, "WPT" word-processor forms only, "WPDBTEXT" the templates the
  // word processor loads, "FR3" report templates only.
  QString FormularArt;

  bool FNurKategorie = false;

  QWidget* pnBriefkopf;
  QCheckBox* cbFormularkopf;
  QToolButton* btZeugniskopfBearbeiten;

 protected:
  void BaumNeu() override;
  void KnotenGewaehlt(QTreeWidgetItem* AItem) override;
};
