#pragma once
// The form tree that the browser and the print dialog share: one node per category of the form
// collection with an arrow, opened by a click or a double click, its forms loaded when it is expanded, and in the print dialog the built-in lists under
// "Notensammlung". Every node carries a value: a form's ID, a list code (below 0), or 0 for category
// nodes and the placeholder "kein Formular installiert".

#include <QDialog>
#include <QTreeWidget>

#include "texts/KLFormular.h"

class QComboBox;

class TFormularBaum : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TFormularBaum(QWidget* parent = nullptr);

  static const QString Notensammlung;  // the node of the built-in lists
  static const QString KeinFormular;   // the placeholder of a category without forms
  // The built-in lists: node text and list code.
  static const QList<QPair<QString, int>>& Listen();

  // Empties the tree and builds it anew: the built-in lists first when AMitListen, then the categories
  // that AFilter lets through. Every category node named AKategorie is selected and expanded.
  void Aufbauen(const TFormularBaumFilter& AFilter, bool AMitListen, const QString& AKategorie);
  // Selects the node of that value among the loaded ones; false when there is none.
  bool WertAuswaehlen(int AWert);

  static int Wert(const QTreeWidgetItem* AItem);
  // The category of a node: its parent's text, or its own for a top node.
  static QString Kategorie(const QTreeWidgetItem* AItem);
  static bool IstKategorie(const QTreeWidgetItem* AItem) { return AItem && !AItem->parent(); }

 private:
  void FormulareLaden(QTreeWidgetItem* AKategorie);
  QTreeWidgetItem* NeuerKnoten(QTreeWidgetItem* AParent, const QString& AText, int AWert, const QString& AIcon);

  TFormularBaumFilter FFilter;
  QTreeWidgetItem* FGeoeffnet = nullptr;  // the category the last click opened
};

// The Land or Schulform filter list: "<Alle>" and the distinct values of column AFeld of the
// collection; selects AWert when it is listed, else "<Alle>".
void FormularFilterFuellen(QComboBox* ACombo, const QString& AFeld, const QString& AWert);

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

// What the browser and the print dialog share: the tree, the Land and Schulform filters under it and
// "Weiter" / "Abbrechen". "Weiter" and a double click confirm only while "Weiter" is enabled.
class TFormularAuswahlFenster : public QDialog {
  Q_OBJECT

 public:
  QString FKategorie;  // the category to open, then that of the chosen node
  int FFormularID = 0;
  QString FGruppeA;
  QString FGruppeB;

  TFormularBaum* tvFormu;
  QComboBox* cbLand;
  QComboBox* cbSchulform;
  QPushButton* btOK;
  QPushButton* btCancel;

 protected:
  TFormularAuswahlFenster(const QString& AName, int AWidth, QWidget* parent);
  // The tree and the lists let go of the window before they are freed with it.
  ~TFormularAuswahlFenster() override;

  // The lists from FormulareLand and FormulareSchulform.
  void FilterFuellen();
  // FGruppeA and FGruppeB from the lists, then the tree with those filters added to AFilter.
  void BaumAufbauen(TFormularBaumFilter AFilter, bool AMitListen);
  // Rebuilds the tree after a filter changed.
  virtual void BaumNeu() = 0;
  virtual void KnotenGewaehlt(QTreeWidgetItem* AItem) = 0;
  // Runs the window; true when confirmed. The filters go to FormulareLand and FormulareSchulform when
  // AFilterImmer or when confirmed.
  bool Ausfuehren(bool AFilterImmer);

  QHBoxLayout* FLeiste;  // the bottom row
  QVBoxLayout* FLayout;  // tree, then the bottom row
};
