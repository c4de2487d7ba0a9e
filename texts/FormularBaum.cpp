/*
 * Shows the form collection as a one-column tree. Each category is a top node with a placeholder
 * child until its first expansion, when its forms are loaded from klFormularsammlung, and the
 * built-in lists can sit under a node of their own. Every node keeps a value in a data role that
 * Wert reads and WertAuswaehlen searches. A click opens a category and a double click toggles it,
 * with FGeoeffnet telling the two apart. TFormularAuswahlFenster puts the tree above the Land and
 * Schulform lists: a change in either calls the subclass's BaumNeu, and Ausfuehren runs the window
 * and saves the filters.
 */
#include "texts/FormularBaum.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/FormParts.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Prompt.h"

const QString TFormularBaum::Notensammlung = QStringLiteral("Notensammlung");
const QString TFormularBaum::KeinFormular = QStringLiteral("kein Formular installiert");

namespace {
// The two data roles of column 0: the node's value, and a flag saying that the node's children are
// final, so FormulareLaden leaves them alone.
constexpr int kWertRole = Qt::UserRole;
constexpr int kGeladenRole = Qt::UserRole + 1;
}  // namespace

TFormularBaum::TFormularBaum(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("tvFormu"));
  setHeaderHidden(true);
  setColumnCount(1);
  // The arrows show which nodes open.
  setRootIsDecorated(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setExpandsOnDoubleClick(false);  // handled below, together with the click
  setMouseTracking(true);  // hot tracking
  setSelectionMode(QAbstractItemView::SingleSelection);
  setContextMenuPolicy(Qt::CustomContextMenu);
  // A click opens a category; a double click opens a closed one and closes an open one. The first
  // click of a double click has already opened a closed category, which then stays open.
  connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // Cleared first, so that a click on a leaf or on an open category leaves no earlier node for
    // the double click to skip.
    FGeoeffnet = nullptr;
    if (!item || item->childCount() == 0 || item->isExpanded()) return;
    item->setExpanded(true);
    FGeoeffnet = item;
  });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Example: on a closed category the click opens it and sets FGeoeffnet, so the double click
    // that follows leaves it open. On an open category the click changes nothing and the double
    // click closes it.
    if (item && item->childCount() > 0 && item != FGeoeffnet) item->setExpanded(!item->isExpanded());
    FGeoeffnet = nullptr;
  });
  // A right click selects the node under the mouse.
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The node is selected before any menu shows, so the menu acts on the node that was clicked.
    if (QTreeWidgetItem* item = itemAt(at)) setCurrentItem(item);
  });
  // Expansion by code loads the forms just as expansion by mouse does, including the one in
  // Aufbauen.
  connect(this, &QTreeWidget::itemExpanded, this, &TFormularBaum::FormulareLaden);
}

const QList<QPair<QString, int>>& TFormularBaum::Listen() {
  // Built on the first call and shared after that.
  static const QList<QPair<QString, int>> lists{
      {QStringLiteral("Notensammlung für alle ausgewählten Schüler - aktuelles Halbjahr"), -100},
      {QStringLiteral("Notenblatt für alle ausgewählten Schüler"), -110},
      {QStringLiteral("Notenblatt für Einzelschüler"), -111},
      {QStringLiteral("Notensammlung nach Fächern"), -200},
      {QStringLiteral("Notensammlung Gesamtliste"), -300}};
  return lists;
}

QTreeWidgetItem* TFormularBaum::NeuerKnoten(QTreeWidgetItem* AParent, const QString& AText, int AWert,
                                            const QString& AIcon) {
  auto* item = AParent ? new QTreeWidgetItem(AParent) : new QTreeWidgetItem(this);
  item->setText(0, AText);
  item->setData(0, kWertRole, AWert);
  item->setIcon(0, ui::icon(AIcon));
  return item;
}

void TFormularBaum::Aufbauen(const TFormularBaumFilter& AFilter, bool AMitListen, const QString& AKategorie) {
  FFilter = AFilter;
  // Reset before clear(), which frees every item, so it never points to a freed node.
  FGeoeffnet = nullptr;
  clear();
  if (AMitListen) {
    QTreeWidgetItem* listen = NeuerKnoten(nullptr, Notensammlung, 0, QStringLiteral("view-form-table"));
    // Marked as loaded, so that expanding it keeps the lists instead of asking the collection for
    // forms of a category named Notensammlung.
    listen->setData(0, kGeladenRole, true);
    for (const auto& [text, code] : Listen()) NeuerKnoten(listen, text, code, QStringLiteral("view-list-details"));
  }
  for (const QString& kategorie : klFormularsammlung->Kategorien(AFilter)) {
    QTreeWidgetItem* node = NeuerKnoten(nullptr, kategorie, 0, QStringLiteral("folder"));
    // The placeholder gives the category its arrow before anything is loaded; FormulareLaden
    // replaces it on the first expansion.
    NeuerKnoten(node, KeinFormular, 0, QStringLiteral("dialog-information"));
  }
  for (int i = 0; i < topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = topLevelItem(i);
    if (AKategorie.isEmpty() || node->text(0) != AKategorie) continue;
    setCurrentItem(node);
    // Expanding here emits itemExpanded, so the forms of the selected category are loaded at once.
    if (node->childCount() > 0) node->setExpanded(true);
  }
  setFocus();
}

void TFormularBaum::FormulareLaden(QTreeWidgetItem* AKategorie) {
  // Only top nodes load, and each loads once; the Notensammlung node counts as loaded from the
  // start.
  if (!IstKategorie(AKategorie) || AKategorie->data(0, kGeladenRole).toBool()) return;
  AKategorie->setData(0, kGeladenRole, true);
  // The placeholder, and anything else under the node, is freed before the forms go in.
  qDeleteAll(AKategorie->takeChildren());
  const QList<TFormularEintrag> forms = klFormularsammlung->FormulareDerKategorie(AKategorie->text(0), FFilter);
  for (const TFormularEintrag& f : forms) {
    // VXZ and STV get the document icon, FR3 gets the spreadsheet icon, and every other type, such
    // as STT, KLWDOC or TXT, gets the plain one.
    const bool wp = f.Typ == QLatin1String("VXZ") || f.Typ == QLatin1String("STV");
    NeuerKnoten(AKategorie, f.Name, f.ID,
                wp ? QStringLiteral("x-office-document")
                   : f.Typ == QLatin1String("FR3") ? QStringLiteral("x-office-spreadsheet") : QStringLiteral("text-x-generic"));
  }
  // A category with no form under the current filter gets the placeholder back.
  if (forms.isEmpty()) NeuerKnoten(AKategorie, KeinFormular, 0, QStringLiteral("dialog-information"));
}

bool TFormularBaum::WertAuswaehlen(int AWert) {
  // Walks every node depth first and selects the first match. Forms of categories not yet expanded
  // are not nodes, so they cannot be found. A value of 0 matches the first node that carries 0 in
  // tree order.
  for (QTreeWidgetItemIterator it(this); *it; ++it)
    if (Wert(*it) == AWert) {
      setCurrentItem(*it);
      return true;
    }
  return false;
}

int TFormularBaum::Wert(const QTreeWidgetItem* AItem) { return AItem ? AItem->data(0, kWertRole).toInt() : 0; }

QString TFormularBaum::Kategorie(const QTreeWidgetItem* AItem) {
  if (!AItem) return {};
  return AItem->parent() ? AItem->parent()->text(0) : AItem->text(0);
}

void FormularFilterFuellen(QComboBox* ACombo, const QString& AFeld, const QString& AWert) {
  QStringList values;
  klFormularsammlung->ListDatenfeldToStrings(values, AFeld, QStringLiteral("<Alle>"));
  // Blocked so that clearing and refilling emit no currentTextChanged, which would rebuild the
  // window's tree through BaumNeu.
  const QSignalBlocker quiet(ACombo);
  ACombo->clear();
  ACombo->addItems(values);
  const int at = ACombo->findText(AWert, Qt::MatchExactly);
  // A value missing from the list falls back to index 0, where ListDatenfeldToStrings prepends
  // "<Alle>" when the column does not hold it.
  ACombo->setCurrentIndex(at >= 0 ? at : 0);
}

// ---- the windows around the tree

TFormularAuswahlFenster::TFormularAuswahlFenster(const QString& AName, int AWidth, QWidget* parent)
    : QDialog(parent) {
  setObjectName(AName);
  setFixedWidth(AWidth);
  setMinimumHeight(400);
  resize(AWidth, 520);
  tvFormu = new TFormularBaum(this);
  cbLand = new QComboBox(this);
  cbLand->setObjectName(QStringLiteral("cbLand"));
  cbLand->setToolTip(QStringLiteral("Bundesland"));
  cbSchulform = new QComboBox(this);
  cbSchulform->setObjectName(QStringLiteral("cbSchulform"));
  cbSchulform->setToolTip(QStringLiteral("Schulform"));
  btOK = ui::newButton(QStringLiteral("&Weiter"), QStringLiteral("btOK"), this);
  btOK->setDefault(true);
  btCancel = ui::newButton(QStringLiteral("&Abbrechen"), QStringLiteral("btCancel"), this);
  FLeiste = new QHBoxLayout;
  FLeiste->addWidget(new QLabel(QStringLiteral("Bundesland / Schulform"), this));
  FLeiste->addWidget(cbLand);
  FLeiste->addWidget(cbSchulform);
  FLeiste->addStretch(1);
  FLeiste->addWidget(btOK);
  FLeiste->addWidget(btCancel);
  FLayout = new QVBoxLayout(this);
  FLayout->addWidget(tvFormu, 1);
  FLayout->addLayout(FLeiste);

  const auto bestaetigen = [this] {
    if (btOK->isEnabled()) accept();
  };
  connect(tvFormu, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) { KnotenGewaehlt(item); });
  connect(tvFormu, &QTreeWidget::itemDoubleClicked, this, bestaetigen);
  connect(btOK, &QPushButton::clicked, this, bestaetigen);
  connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(cbLand, &QComboBox::currentTextChanged, this, [this] { BaumNeu(); });
  connect(cbSchulform, &QComboBox::currentTextChanged, this, [this] { BaumNeu(); });
}

TFormularAuswahlFenster::~TFormularAuswahlFenster() {
  // QObject frees the children only after the subclass's destructor and this one have run. A
  // currentItemChanged from the tree while it is being freed would then reach KnotenGewaehlt,
  // which is pure virtual here, so these connections are cut first.
  for (QObject* sender : {static_cast<QObject*>(tvFormu), static_cast<QObject*>(cbLand), static_cast<QObject*>(cbSchulform)})
    disconnect(sender, nullptr, this, nullptr);
}

void TFormularAuswahlFenster::FilterFuellen() {
  // The saved filters are copied before the lists are filled, and the filling emits no signals, so
  // no BaumNeu runs here.
  FGruppeA = FormulareLand;
  FGruppeB = FormulareSchulform;
  FormularFilterFuellen(cbLand, QStringLiteral("GruppeA"), FGruppeA);
  FormularFilterFuellen(cbSchulform, QStringLiteral("GruppeB"), FGruppeB);
}

void TFormularAuswahlFenster::BaumAufbauen(TFormularBaumFilter AFilter, bool AMitListen) {
  FGruppeA = cbLand->currentText();
  FGruppeB = cbSchulform->currentText();
  AFilter.GruppeA = FGruppeA;
  AFilter.GruppeB = FGruppeB;
  // Aufbauen takes the category by reference and selects nodes while it compares, so it gets this
  // fixed copy.
  const QString kategorie = FKategorie;  // selecting a node changes it
  tvFormu->Aufbauen(AFilter, AMitListen, kategorie);
  // With nothing selected, the subclass is told directly, since no signal may have carried the
  // empty selection.
  if (!tvFormu->currentItem()) KnotenGewaehlt(nullptr);
}

bool TFormularAuswahlFenster::Ausfuehren(bool AFilterImmer) {
  if (tvFormu->topLevelItemCount() > 0) tvFormu->scrollToItem(tvFormu->topLevelItem(0));
  const bool confirmed = ui::prompter().runModal(*this) == QDialog::Accepted;
  // AFilterImmer keeps the filters even when the window was cancelled.
  if (confirmed || AFilterImmer) {
    FormulareLand = FGruppeA;
    FormulareSchulform = FGruppeB;
  }
  return confirmed;
}
