/*
 * The pupil data sheet: a dialog over the pupil table dataset (dmData->tbSchueler) with pages for
 * master data, extra data, documents and report-card entries. Its fields are bound through
 * TDatenFelder, which loads values into the controls and writes typed values back. Every change
 * signal of the dataset re-runs ShowDaten, which updates the header, the pages shown, the lock
 * state, and refills the documents or grades page when that page is the current one. Every move,
 * close and direct write (Schreiben) first passes DatensatzSpeichern, whose false keeps the sheet
 * on its record with the typing intact. Photos are fitted onto a fixed canvas and stored as JPEG
 * in the Bild column; dropped files become the photo or documents, depending on the page.
 */
#include "windows/school/fDatenblatt.h"

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLFile.h"
#include "core/KLKlassen.h"
#include "core/KLProg.h"
#include "core/KLSchreibschutz.h"
#include "core/KLGeschlechtFarbe.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/db/Query.h"
#include "platform/image/PictureReader.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Mail.h"
#include "platform/ui/FormParts.h"
#include "platform/ui/Hint.h"
#include "platform/ui/Icons.h"
#include "platform/ui/ListValues.h"
#include "platform/ui/Prompt.h"
#include "school/KLDokumente.h"
#include "school/KLSchuldatenDB.h"
#include "school/fDatenErziehungsberechtigte.h"
#include "school/fKLVideoCapture.h"
#include "school/fDatenblattFelder.h"
#include "school/klSchule.h"
#include "texts/KLFormular.h"
#include "texts/KLFormularPrint.h"
#include "texts/fPrint.h"
#include "texts/fWPDBText.h"
#include "texts/fZeugnisformularFestlegen.h"
#include "platform/sys/FileReplace.h"

namespace {

// Appended to the window title when the program or the pupil data are read-only.
const QString kReadOnly = QStringLiteral("  (schreibgeschützt)");
// Shown on the report-card page in place of the grid's content when the half-year has no entries.
const QString kKeineNoten = QStringLiteral("Für dieses Halbjahr sind noch keine Einträge vorhanden");
// Shown when the grade query of NotenFill cannot be opened.
const QString kFehler301Noten = QStringLiteral(
    "Fehler 301: Noten konnten nicht gelesen werden.\r\nBitte stellen Sie die Daten aus einer "
    "Sicherungskopie wieder her (Schuldaten, Seite \"Datei\", \"Wiederherstellen\").");

// Columns of the grade grid sgNoten; colID is hidden and holds the entry's ID for deleting.
enum { colID, colFach, colKurs, colNote, colAnmerkung };
// Columns of the document grid sgAkte; akID and akTyp are hidden, and akTyp chooses the viewer in
// btAnzeigenClick.
enum { akID, akTyp, akDatum, akEintrag };

QToolButton* newToolButton(const QString& icon, const QString& name, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(ui::icon(icon));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

// NoInsert keeps the combo from adding typed text to its own list; entries are added only after a
// successful save (ComboAddText in DatensatzSpeichern).
QComboBox* newCombo(const QString& name, bool editable, const QStringList& items, QWidget* parent) {
  auto* c = new QComboBox(parent);
  c->setObjectName(name);
  c->setEditable(editable);
  c->setInsertPolicy(QComboBox::NoInsert);
  // A long entry must not widen the sheet.
  c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Six characters is the width the combo asks for, whatever its entries.
  c->setMinimumContentsLength(6);
  c->addItems(items);
  return c;
}

QLineEdit* newEdit(const QString& name, QWidget* parent) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  return e;
}

// A read-only, single-row-selecting grid without row numbers whose last column stretches.
QTableWidget* newGrid(const QString& name, const QStringList& headers, QWidget* parent) {
  auto* g = new QTableWidget(0, int(headers.size()), parent);
  g->setObjectName(name);
  g->setHorizontalHeaderLabels(headers);
  g->verticalHeader()->hide();
  g->setEditTriggers(QAbstractItemView::NoEditTriggers);
  g->setSelectionBehavior(QAbstractItemView::SelectRows);
  g->setSelectionMode(QAbstractItemView::SingleSelection);
  g->horizontalHeader()->setStretchLastSection(true);
  return g;
}

QTableWidgetItem* cell(const QString& text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* item = new QTableWidgetItem(text);
  item->setTextAlignment(align);
  return item;
}

// The symbol of a document type in the list.
QString TypSymbol(const QString& ATyp) {
  const QString typ = ATyp.toUpper();
  if (typ == QLatin1String("NOTIZ")) return QStringLiteral("knotes");
  if (QStringList{"TXT", "VXZ", "STT"}.contains(typ)) return QStringLiteral("text-x-generic");
  if (QStringList{"DOC", "DOCX"}.contains(typ)) return QStringLiteral("x-office-document");
  if (QStringList{"XLS", "XLSX"}.contains(typ)) return QStringLiteral("x-office-spreadsheet");
  if (typ == QLatin1String("PDF")) return QStringLiteral("application-pdf");
  if (QStringList{"BMP", "TIF", "JPG", "JPEG", "PNG"}.contains(typ)) return QStringLiteral("image-x-generic");
  return {};
}

// Who else has pupil number ANummer; empty when nobody but pupil AID.
QString SchuelerMitNummer(int ANummer, int AID) {
  // Only another pupil counts: the row with ID AID is left out, so a pupil's own number is never a
  // clash.
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT Name, Vorname FROM Schueler WHERE SNR = :SNR AND ID <> :ID"));
  q.setParam(QStringLiteral("SNR"), ANummer);
  q.setParam(QStringLiteral("ID"), AID);
  // Nobody else, or a query that fails to open, gives an empty string, which means no question is
  // asked; with several matches the first row is named.
  if (!q.open() || q.eof()) return {};
  return q.asString(QStringLiteral("Name")) + QStringLiteral(", ") + q.asString(QStringLiteral("Vorname"));
}

// Every typed value of the sheet is checked by its kind before it is written.
void EingabenPruefen(TDatenFelder& AFelder, QWidget& ABlatt, const db::Dataset& ADataSet) {
  const auto pruefen = [&](const char* AName, TDatenFelder::Pruefung APruefung) {
    AFelder.pruefen(ABlatt.findChild<QWidget*>(QLatin1String(AName)), std::move(APruefung));
  };
  pruefen("edGeburtsdatum", [](const QString& t) { return EingabeDatum(t, QStringLiteral("Geburtsdatum"), TDatumArt::Geburtsdatum); });
  pruefen("edZugangdatum", [](const QString& t) { return EingabeDatum(t, QStringLiteral("Zugangsdatum")); });
  pruefen("edAbgangdatum", [](const QString& t) { return EingabeDatum(t, QStringLiteral("Abgangsdatum")); });
  pruefen("edEinschuljahr", [](const QString& t) { return EingabeJahr(t, QStringLiteral("Einschulungsjahr")); });
  pruefen("edEMail", [](const QString& t) { return EingabeEMail(t, QStringLiteral("E-Mail")); });
  pruefen("cbStufe", [](const QString& t) { return EingabeStufe(t, QStringLiteral("Jahrgangsstufe")); });
  // The ID is read from the dataset when the check runs, so the record being edited is the one
  // left out.
  pruefen("edSNR", [ds = &ADataSet](const QString& t) {
    TEingabe e = EingabeZahl(t, QStringLiteral("Schüler-Nr."), 0, 999999999);
    // An invalid or empty number is returned as it stands, without a lookup.
    if (!e.gut() || e.wert.isNull()) return e;
    const QString andere = SchuelerMitNummer(e.wert.toInt(), int(ds->asInteger(QStringLiteral("ID"))));
    if (!andere.isEmpty()) {
      // A number taken by someone else is a question, not a refusal: confirmed, the number is
      // given a second time.
      e.urteil = TEingabe::Urteil::Frage;
      e.meldung = QStringLiteral("Die Schüler-Nr. %1 hat bereits %2.\n\nSoll die Nummer trotzdem ein zweites Mal vergeben "
                                 "werden?")
                      .arg(e.wert.toInt())
                      .arg(andere);
    }
    return e;
  });
  // Control name, field label for messages, selection list key, and whether several values may be
  // chosen.
  struct Liste {
    const char* control;
    const char* feld;
    const char* liste;
    bool mehrere;
  };
  // Both nationality edits are checked against the same STAAT list, and only the foreign languages
  // take several values.
  for (const Liste& l : {Liste{"cbReligion", "Konfession", "KONFESSION", false}, Liste{"cbSchulform", "Schulform", "SCHULFORM", false},
                         Liste{"cbProfil", "Schwerpunkt / Profil", "PROFIL", false}, Liste{"edStaat", "Staat", "STAAT", false},
                         Liste{"edStaat2", "Staat", "STAAT", false}, Liste{"edMuttersprache", "Herkunftssprache", "HS", false},
                         Liste{"edFremdsprachen", "Fremdsprachen (FS)", "FS", true}})
    pruefen(l.control, [l](const QString& t) {
      return EingabeAuswahlliste(t, QString::fromUtf8(l.feld), QString::fromUtf8(l.liste), l.mehrere);
    });
}

}  // namespace

// ---- photo

QImage FotoAnpassen(const QImage& ABild) {
  // A null picture gives a null picture; the caller then has no JPEG to store.
  if (ABild.isNull()) return {};
  QImage bild;
  // A picture already of the photo size is only converted; any other is scaled to fit within it,
  // keeping its proportions, and centred on a white canvas, so a wide picture gets white bands
  // above and below.
  if (ABild.width() == FotoBreite && ABild.height() == FotoHoehe) {
    bild = ABild.convertToFormat(QImage::Format_RGB32);
  } else {
    const QImage skaliert = ABild.scaled(FotoBreite, FotoHoehe, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    bild = QImage(FotoBreite, FotoHoehe, QImage::Format_RGB32);
    bild.fill(Qt::white);
    QPainter p(&bild);
    p.drawImage((FotoBreite - skaliert.width()) / 2, (FotoHoehe - skaliert.height()) / 2, skaliert);
  }
  // Dots per inch become dots per metre (one inch is 0.0254 m): for example 300 dpi gives
  // qRound(11811.02) = 11811.
  const int dpm = qRound(FotoDPI / 0.0254);
  bild.setDotsPerMeterX(dpm);
  bild.setDotsPerMeterY(dpm);
  return bild;
}

// JPEG at quality 60 written to memory; an empty array when writing fails, which FotoUebernehmen
// takes as failure.
QByteArray FotoAlsJPEG(const QImage& ABild) {
  QByteArray daten;
  QBuffer buffer(&daten);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(60);
  return writer.write(ABild) ? daten : QByteArray();
}

QColor DatenblattKopfFarbe(const QString& AGeschlecht) { return GeschlechtFarbe(AGeschlecht); }

// ---- creation

TfrmDatenblatt::TfrmDatenblatt(QWidget* parent) : QDialog(parent), FDataSet(&dmData->tbSchueler) {
  setObjectName(QStringLiteral("frmDatenblatt"));
  setWindowTitle(QStringLiteral("Schülerdaten"));
  // File drops are handled by dragEnterEvent and dropEvent below.
  setAcceptDrops(true);
  resize(760, 620);
  FFelder = new TDatenFelder(*FDataSet, this);

  pnKopf = new QFrame(this);
  pnKopf->setObjectName(QStringLiteral("pnKopf"));
  pnKopf->setAutoFillBackground(true);
  // The name label may shrink below its text's width, so a long name does not widen the header;
  // NameZeigen shortens the text to fit.
  lbName = ui::newBoldLabel(QStringLiteral("lbName"), pnKopf, 1.4);
  lbName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbSNR = new QLabel(pnKopf);
  lbSNR->setObjectName(QStringLiteral("lbSNR"));
  imLock = new QLabel(pnKopf);
  imLock->setObjectName(QStringLiteral("imLock"));
  imLock->setPixmap(ui::icon(QStringLiteral("object-locked")).pixmap(24, 24));
  imLock->setToolTip(QStringLiteral("Schüler gesperrt - Daten können nicht verändert werden"));
  // Name and pupil number are white on the header, whose background colour ShowDaten sets by sex.
  for (QLabel* l : {lbName, lbSNR}) {
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(pal);
  }
  auto* kopf = new QHBoxLayout(pnKopf);
  kopf->addWidget(lbName, 1);
  kopf->addWidget(imLock);
  kopf->addWidget(lbSNR);

  pgc = new QTabWidget(this);
  pgc->setObjectName(QStringLiteral("pgc"));
  tsStammdaten = CreateStammdaten();
  tsZusatzdaten = CreateZusatzdaten();
  tsDokumente = CreateDokumente();
  tsZeugnis = CreateZeugnis();
  // The input checks are added only now, once all four pages exist and findChild can reach their
  // controls.
  EingabenPruefen(*FFelder, *this, *FDataSet);
  pgc->addTab(tsStammdaten, QStringLiteral("Stammdaten"));
  pgc->addTab(tsZusatzdaten, QStringLiteral("Zusatzdaten"));
  pgc->addTab(tsDokumente, QStringLiteral("Dokumente"));
  pgc->addTab(tsZeugnis, QStringLiteral("Zeugnis"));
  // The documents and report-card pages are filled only while shown, so switching to one of them
  // runs ShowDaten to fill it.
  connect(pgc, &QTabWidget::currentChanged, this, [this] {
    NavigatorZeigen();
    if (pgc->currentWidget() == tsZeugnis || pgc->currentWidget() == tsDokumente) ShowDaten();
  });

  // The record buttons before "Schließen", as they stand in the line below the pages.
  CreateNavigator(this);
  btSchliessen = ui::newButton(QStringLiteral("&Schließen"), QStringLiteral("btSchliessen"), this);
  btSchliessen->setAutoDefault(false);
  connect(btSchliessen, &QPushButton::clicked, this, &TfrmDatenblatt::btSchliessenClick);
  auto* unten = new QHBoxLayout;
  unten->addWidget(nav);
  unten->addStretch(1);
  unten->addWidget(btSchliessen);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(pnKopf);
  layout->addWidget(pgc, 1);
  layout->addLayout(unten);

  // The sheet sees the keys first (F8, F9, page keys).
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  // Before them, a file open read only refuses the first key that would change a field.
  SchreibschutzAnTasten(this);

  // Row moves, row changes, state changes and reloads of the dataset all redraw the sheet.
  connect(FDataSet, &db::Dataset::currentRowChanged, this, &TfrmDatenblatt::ShowDaten);
  connect(FDataSet, &db::Dataset::rowChanged, this, &TfrmDatenblatt::ShowDaten);
  connect(FDataSet, &db::Dataset::stateChanged, this, &TfrmDatenblatt::ShowDaten);
  connect(FDataSet, &db::Dataset::rowsReset, this, &TfrmDatenblatt::ShowDaten);

  // With an inactive dataset only the message is shown; the class label and the year-level list
  // stay as built.
  if (FDataSet->isActive()) {
    lbKlasse->setText(klSchule ? klSchule->Gruppenbezeichnung : QStringLiteral("Klasse"));
    QStringList stufen;
    if (klSchule) klSchule->StufenToSrings(stufen);
    // Year level "0" is always the first entry, ahead of the school's levels.
    stufen.prepend(QStringLiteral("0"));
    ui::setListEntries(cbStufe, stufen);
  } else {
    ui::showMessage(QStringLiteral("Datenbankfehler"));
  }
}

TfrmDatenblatt::~TfrmDatenblatt() = default;

void TfrmDatenblatt::CreateNavigator(QWidget* AParent) {
  nav = new QWidget(AParent);
  nav->setObjectName(QStringLiteral("nav"));
  nbPrior = newToolButton(QStringLiteral("go-previous"), QStringLiteral("nbPrior"), QStringLiteral("Vorheriger Schüler [Bild Auf]"), nav);
  nbNext = newToolButton(QStringLiteral("go-next"), QStringLiteral("nbNext"), QStringLiteral("Nächster Schüler [Bild Ab]"), nav);
  nbInsert = newToolButton(QStringLiteral("list-add"), QStringLiteral("nbInsert"), QStringLiteral("Neuen Datensatz einfügen [F4]"), nav);
  nbDelete = newToolButton(QStringLiteral("list-remove"), QStringLiteral("nbDelete"), QStringLiteral("Datensatz löschen"), nav);
  nbPost = newToolButton(QStringLiteral("dialog-ok-apply"), QStringLiteral("nbPost"), QStringLiteral("Datensatz speichern [F9]"), nav);
  nbCancel = newToolButton(QStringLiteral("dialog-cancel"), QStringLiteral("nbCancel"), QStringLiteral("Bearbeiten abbrechen"), nav);
  auto* l = new QHBoxLayout(nav);
  l->setContentsMargins(0, 0, 0, 0);
  for (QToolButton* b : {nbPrior, nbNext, nbInsert, nbDelete, nbPost, nbCancel}) l->addWidget(b);
  // Moving posts a pending change: one that cannot be written keeps the sheet on its pupil.
  connect(nbPrior, &QToolButton::clicked, this, [this] {
    if (DatensatzSpeichern()) FDataSet->prior();
  });
  connect(nbNext, &QToolButton::clicked, this, [this] {
    if (DatensatzSpeichern()) FDataSet->next();
  });
  connect(nbInsert, &QToolButton::clicked, this, [this] {
    if (!DatensatzSpeichern()) return;
    FDataSet->append();
    // Resetting the flag lets LeereNeueZeileVerwerfen drop this new row if nothing is written into
    // it before closing.
    FNeuBeschrieben = false;
    // The new pupil's name is typed first.
    pgc->setCurrentWidget(tsStammdaten);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("edName"))) name->setFocus(Qt::OtherFocusReason);
  });
  // Deleting asks for confirmation but does not save pending edits first; an empty dataset does
  // nothing.
  connect(nbDelete, &QToolButton::clicked, this, [this] {
    if (FDataSet->isEmpty()) return;
    if (!ui::confirmDestructive(QStringLiteral("Datensatz löschen?"), KLProgName())) return;
    FDataSet->remove();
  });
  connect(nbPost, &QToolButton::clicked, this, [this] { DatensatzSpeichern(); });
  // Cancel drops the dataset's pending edit.
  connect(nbCancel, &QToolButton::clicked, this, [this] { FDataSet->cancel(); });
}

QWidget* TfrmDatenblatt::CreateStammdaten() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsStammdaten"));
  auto* form = new QGridLayout(page);
  int row = 0;
  // The label and edit helpers place widgets at the current row; the row counter is advanced where
  // a line's last widget is added.
  const auto label = [&](const QString& text, int col = 0) { form->addWidget(new QLabel(text, page), row, col); };
  // Each edit is bound to its column with the given kind (text, date or number), which decides how
  // the binder reads and writes it.
  const auto edit = [&](const QString& name, const QString& feld, TDatenFelder::Art art = TDatenFelder::Art::Text) {
    QLineEdit* e = newEdit(name, page);
    FFelder->add(e, feld, art);
    return e;
  };

  // Sex is not editable: only M, W and D can be chosen.
  cbGeschlecht = newCombo(QStringLiteral("cbGeschlecht"), false, {QStringLiteral("M"), QStringLiteral("W"), QStringLiteral("D")}, page);
  FFelder->add(cbGeschlecht, QStringLiteral("Geschlecht"));
  label(QStringLiteral("Geschlecht"));
  form->addWidget(cbGeschlecht, row++, 1);
  label(QStringLiteral("Name"));
  form->addWidget(edit(QStringLiteral("edName"), QStringLiteral("Name")), row, 1);
  label(QStringLiteral("Vorname"), 2);
  form->addWidget(edit(QStringLiteral("edVorname"), QStringLiteral("Vorname")), row++, 3);
  label(QStringLiteral("Geb."));
  // The birth date edit is bound as a date, and its check (EingabenPruefen) judges it as a birth
  // date.
  form->addWidget(edit(QStringLiteral("edGeburtsdatum"), QStringLiteral("Geburtsdatum"), TDatenFelder::Art::Datum), row, 1);
  form->addWidget(edit(QStringLiteral("edGeburtsort"), QStringLiteral("Geburtsort")), row, 2);
  lbAlter = new QLabel(page);
  lbAlter->setObjectName(QStringLiteral("lbAlter"));
  form->addWidget(lbAlter, row++, 3);
  label(QStringLiteral("Staat"));
  {
    auto* staat = new QHBoxLayout;
    staat->addWidget(edit(QStringLiteral("edStaat"), QStringLiteral("Staat")));
    staat->addWidget(edit(QStringLiteral("edStaat2"), QStringLiteral("Staat2")));
    btStaat = newToolButton(QStringLiteral("flag"), QStringLiteral("btStaat"), QStringLiteral("Staat auswählen"), page);
    connect(btStaat, &QToolButton::clicked, this, &TfrmDatenblatt::btStaatClick);
    staat->addWidget(btStaat);
    form->addLayout(staat, row, 1);
  }
  label(QStringLiteral("Konfession"), 2);
  cbReligion = newCombo(QStringLiteral("cbReligion"), true, {}, page);
  FFelder->add(cbReligion, QStringLiteral("Religion"));
  form->addWidget(cbReligion, row++, 3);
  label(QStringLiteral("Straße"));
  // Street spans three grid columns, from column 1 to 3.
  form->addWidget(edit(QStringLiteral("edStrasse"), QStringLiteral("Strasse")), row++, 1, 1, 3);
  label(QStringLiteral("PLZ / Ort"));
  form->addWidget(edit(QStringLiteral("edPLZ"), QStringLiteral("PLZ")), row, 1);
  form->addWidget(edit(QStringLiteral("edOrt"), QStringLiteral("Ort")), row++, 2, 1, 2);
  label(QStringLiteral("Ortsteil"));
  form->addWidget(edit(QStringLiteral("edOrtsteil"), QStringLiteral("Ortsteil")), row++, 1, 1, 3);
  label(QStringLiteral("Telefon"));
  {
    auto* tel = new QHBoxLayout;
    const QStringList hints{QStringLiteral("Telefon-Nr. 1"), QStringLiteral("Telefon-Nr. 2  (z.B. Handy)"),
                            QStringLiteral("Telefon-Nr. 3")};
    const QStringList felder{QStringLiteral("Telefon"), QStringLiteral("Telefon2"), QStringLiteral("Telefon3")};
    // The three phone edits are named edTelefon, edTelefon2 and edTelefon3 after their columns.
    for (int i = 0; i < 3; ++i) {
      QLineEdit* e = edit(QStringLiteral("ed") + felder[i], felder[i]);
      e->setToolTip(hints[i]);
      tel->addWidget(e);
    }
    form->addLayout(tel, row++, 1, 1, 3);
  }
  label(QStringLiteral("E-Mail"));
  form->addWidget(edit(QStringLiteral("edEMail"), QStringLiteral("EMail")), row, 1, 1, 2);
  btEMail = newToolButton(QStringLiteral("mail-send"), QStringLiteral("btEMail"), QStringLiteral("E-Mail-Programm starten"), page);
  connect(btEMail, &QToolButton::clicked, this, &TfrmDatenblatt::btEMailClick);
  form->addWidget(btEMail, row++, 3, Qt::AlignLeft);

  label(QStringLiteral("Erziehungsberechtigte"));
  // Made in reading order, which is the order of Tab: Anrede, Name, Vorname of the first, then of the second.
  cbEB1Anrede = newCombo(QStringLiteral("cbEB1Anrede"), true, {QStringLiteral("Frau"), QStringLiteral("Herr")}, page);
  FFelder->add(cbEB1Anrede, QStringLiteral("EB1Anrede"));
  form->addWidget(cbEB1Anrede, row, 1);
  form->addWidget(edit(QStringLiteral("edEB1Name"), QStringLiteral("EB1Name")), row, 2);
  form->addWidget(edit(QStringLiteral("edEB1Vorname"), QStringLiteral("EB1Vorname")), row++, 3);
  cbEB2Anrede = newCombo(QStringLiteral("cbEB2Anrede"), true, {QStringLiteral("Frau"), QStringLiteral("Herr")}, page);
  FFelder->add(cbEB2Anrede, QStringLiteral("EB2Anrede"));
  form->addWidget(cbEB2Anrede, row, 1);
  form->addWidget(edit(QStringLiteral("edEB2Name"), QStringLiteral("EB2Name")), row, 2);
  form->addWidget(edit(QStringLiteral("edEB2Vorname"), QStringLiteral("EB2Vorname")), row, 3);
  // The "..." button opens the guardians' dialog for further data.
  btErziehungsberechtigte = ui::newButton(QStringLiteral("..."), QStringLiteral("btErziehungsberechtigte"), page);
  btErziehungsberechtigte->setToolTip(QStringLiteral("Weitere Daten der Erziehungsberechtigten anzeigen"));
  btErziehungsberechtigte->setAutoDefault(false);
  connect(btErziehungsberechtigte, &QPushButton::clicked, this, &TfrmDatenblatt::btErziehungsberechtigteClick);
  btErziehungsberechtigte->setFixedWidth(40);
  form->addWidget(btErziehungsberechtigte, row++, 4, Qt::AlignLeft);

  label(QStringLiteral("Klassenlehrer(in)"));
  cbKlassenlehrer = newCombo(QStringLiteral("cbKlassenlehrer"), true, {}, page);
  FFelder->add(cbKlassenlehrer, QStringLiteral("Klassenlehrer"));
  form->addWidget(cbKlassenlehrer, row, 1);
  label(QStringLiteral("Betreuer(in)"), 2);
  cbBetreuer = newCombo(QStringLiteral("cbBetreuer"), true, {}, page);
  FFelder->add(cbBetreuer, QStringLiteral("Betreuer"));
  form->addWidget(cbBetreuer, row++, 3);
  label(QStringLiteral("Ausbildungsberuf / Studiengang"));
  {
    auto* beruf = new QHBoxLayout;
    beruf->addWidget(edit(QStringLiteral("edAusbildungsberuf"), QStringLiteral("Ausbildungsberuf")));
    btBeruf = newToolButton(QStringLiteral("view-list-details"), QStringLiteral("btBeruf"), QStringLiteral("Beruf auswählen"), page);
    connect(btBeruf, &QToolButton::clicked, this,
            [this] { Auswahl(QStringLiteral("Ausbildungsberuf"), QStringLiteral("BERUF"), true); });
    beruf->addWidget(btBeruf);
    form->addLayout(beruf, row, 1);
  }
  lbAusbildungsberuf = new QLabel(page);
  lbAusbildungsberuf->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbAusbildungsberuf->setObjectName(QStringLiteral("lbAusbildungsberuf"));
  form->addWidget(lbAusbildungsberuf, row++, 2, 1, 2);

  lbKlasse = new QLabel(QStringLiteral("Klasse"), page);
  lbKlasse->setObjectName(QStringLiteral("lbKlasse"));
  form->addWidget(lbKlasse, row, 0);
  cbKlasse = newCombo(QStringLiteral("cbKlasse"), true, {}, page);
  FFelder->add(cbKlasse, QStringLiteral("Klasse"));
  // Picked or typed, a new class brings its year level.
  connect(FFelder, &TDatenFelder::geschrieben, this, [this](const QString& AFeld) {
    FNeuBeschrieben = true;
    if (AFeld == QLatin1String("Klasse")) cbKlasseChange();
  });
  form->addWidget(cbKlasse, row++, 1);
  label(QStringLiteral("Jahrgangsstufe / Schulform"));
  cbStufe = newCombo(QStringLiteral("cbStufe"), true, {}, page);
  // The year level is bound as a number.
  FFelder->add(cbStufe, QStringLiteral("Stufe"), TDatenFelder::Art::Zahl);
  cbSchulform = newCombo(QStringLiteral("cbSchulform"), true, {}, page);
  FFelder->add(cbSchulform, QStringLiteral("Schulform"));
  form->addWidget(cbStufe, row, 1);
  form->addWidget(cbSchulform, row++, 2);
  label(QStringLiteral("Schüler-Nr."));
  form->addWidget(edit(QStringLiteral("edSNR"), QStringLiteral("SNR"), TDatenFelder::Art::Zahl), row, 1);
  lbSIDCode = new QLabel(page);
  lbSIDCode->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lbSIDCode->setObjectName(QStringLiteral("lbSIDCode"));
  form->addWidget(lbSIDCode, row++, 2, 1, 2);

  imFoto = new QLabel(page);
  imFoto->setObjectName(QStringLiteral("imFoto"));
  imFoto->setFixedSize(124, 160);
  imFoto->setAlignment(Qt::AlignCenter);
  imFoto->setStyleSheet(QStringLiteral("background: white; border: 1px solid #c0c0c0;"));
  imFoto->setCursor(Qt::PointingHandCursor);
  // The photo spans grid rows 0 to 3 in column 4, top right.
  form->addWidget(imFoto, 0, 4, 4, 1, Qt::AlignTop | Qt::AlignRight);
  pmFoto = new QMenu(this);
  pmFoto->setObjectName(QStringLiteral("pmFoto"));
  mnuFotoLaden = ui::newMenuItem(pmFoto, QStringLiteral("Bilddatei einfügen..."), QStringLiteral("mnuFotoLaden"));
  // The camera window is built elsewhere; its entry waits for it (see FotoUebernehmen).
  mnuFotoKamera = ui::newMenuItem(pmFoto, QStringLiteral("Bild von Webcam aufnehmen..."), QStringLiteral("mnuFotoKamera"));
  mnuFotoLoeschen = ui::newMenuItem(pmFoto, QStringLiteral("Bild löschen"), QStringLiteral("mnuFotoLoeschen"));
  mnuFotoSpeichern = ui::newMenuItem(pmFoto, QStringLiteral("Bild speichern unter..."), QStringLiteral("mnuFotoSpeichern"));
  pmFoto->addSeparator();
  pmFoto->addAction(QStringLiteral("-->  Grafikdatei per Drag and Drop in das Bildfeld ziehen"))->setEnabled(false);
  connect(mnuFotoLaden, &QAction::triggered, this, &TfrmDatenblatt::FotoLadenClick);
  connect(mnuFotoKamera, &QAction::triggered, this, [this] {
    // The camera is refused read-only, for a locked pupil and for read-only pupil data.
    if ((klProg && klProg->ReadOnly) || Gesperrt() || SchuelerRO) return;
    TfrmKLVideoCapture frm;  // its picture file lives as long as the window
    // The picture is taken over while the camera window still exists, since its file lives only as
    // long as the window.
    if (frm.execute()) FotoUebernehmen(frm.ABildFile);
  });
  connect(mnuFotoLoeschen, &QAction::triggered, this, &TfrmDatenblatt::FotoLoeschenClick);
  connect(mnuFotoSpeichern, &QAction::triggered, this, &TfrmDatenblatt::FotoSpeichernClick);
  // Fields whose label is not their column's name are named by their label (in messages too).
  static const std::pair<const char*, const char*> beschriftet[] = {
      {"cbReligion", "Konfession"},
      {"edStrasse", "Straße"},
      {"edEMail", "E-Mail"},
      {"edSNR", "Schüler-Nr."},
      {"cbEB1Anrede", "Anrede 1. Erziehungsberechtigte(r)"},
      {"edEB1Name", "Name 1. Erziehungsberechtigte(r)"},
      {"edEB1Vorname", "Vorname 1. Erziehungsberechtigte(r)"},
      {"cbEB2Anrede", "Anrede 2. Erziehungsberechtigte(r)"},
      {"edEB2Name", "Name 2. Erziehungsberechtigte(r)"},
      {"edEB2Vorname", "Vorname 2. Erziehungsberechtigte(r)"}};
  // Each listed widget that exists on the page gets its label as accessible name.
  for (const auto& [feld, name] : beschriftet)
    if (auto* w = page->findChild<QWidget*>(QString::fromLatin1(feld))) w->setAccessibleName(QString::fromUtf8(name));
  form->setColumnStretch(1, 1);
  form->setColumnStretch(2, 1);
  form->setColumnStretch(3, 1);
  // The row after the last field takes the spare height, so the fields stay at the top.
  form->setRowStretch(row, 1);
  return page;
}

QWidget* TfrmDatenblatt::CreateZusatzdaten() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsZusatzdaten"));
  auto* form = new QFormLayout(page);
  const auto edit = [&](const QString& name, const QString& feld, TDatenFelder::Art art = TDatenFelder::Art::Text) {
    QLineEdit* e = newEdit(name, page);
    FFelder->add(e, feld, art);
    return e;
  };
  form->addRow(QStringLiteral("Einschulungsjahr"), edit(QStringLiteral("edEinschuljahr"), QStringLiteral("Einschuljahr"), TDatenFelder::Art::Zahl));
  form->addRow(QStringLiteral("Zugangsdatum"), edit(QStringLiteral("edZugangdatum"), QStringLiteral("Zugangdatum"), TDatenFelder::Art::Datum));
  form->addRow(QStringLiteral("Abgangsdatum"), edit(QStringLiteral("edAbgangdatum"), QStringLiteral("Abgangdatum"), TDatenFelder::Art::Datum));
  cbAbgangschule = newCombo(QStringLiteral("cbAbgangschule"), true, {}, page);
  FFelder->add(cbAbgangschule, QStringLiteral("Abgangschule"));
  form->addRow(QStringLiteral("Abgang nach Schule"), cbAbgangschule);
  cbAbschluss = newCombo(QStringLiteral("cbAbschluss"), false, {}, page);
  FFelder->add(cbAbschluss, QStringLiteral("Abschluss"));
  form->addRow(QStringLiteral("Abschluss"), cbAbschluss);
  form->addRow(QStringLiteral("Ausbildungsbetrieb"), edit(QStringLiteral("edAusbildungsbetrieb"), QStringLiteral("Ausbildungsbetrieb")));
  cbReligionsunterricht = newCombo(QStringLiteral("cbReligionsunterricht"), false, {}, page);
  FFelder->add(cbReligionsunterricht, QStringLiteral("Religionsunterricht"));
  form->addRow(QStringLiteral("Religionsunterricht"), cbReligionsunterricht);
  cbProfil = newCombo(QStringLiteral("cbProfil"), true, {}, page);
  FFelder->add(cbProfil, QStringLiteral("Profil"));
  form->addRow(QStringLiteral("Schwerpunkt / Profil"), cbProfil);
  // Each picker row is an edit named "ed" plus the field and a button that opens the field's
  // selection list.
  const auto picker = [&](const QString& name, const QString& feld, const QString& liste, bool mehrere, QToolButton*& button) {
    auto* zeile = new QHBoxLayout;
    zeile->addWidget(edit(QStringLiteral("ed") + feld, feld));
    button = newToolButton(QStringLiteral("view-list-details"), name, QStringLiteral("Auswahl"), page);
    connect(button, &QToolButton::clicked, this, [this, feld, liste, mehrere] { Auswahl(feld, liste, mehrere); });
    zeile->addWidget(button);
    return zeile;
  };
  // The home language takes one value, the foreign languages several.
  form->addRow(QStringLiteral("Herkunftssprache"), picker(QStringLiteral("btMuttersprache"), QStringLiteral("Muttersprache"), QStringLiteral("HS"), false, btMuttersprache));
  form->addRow(QStringLiteral("Fremdsprachen (FS)"), picker(QStringLiteral("btFremdsprachen"), QStringLiteral("Fremdsprachen"), QStringLiteral("FS"), true, btFremdsprachen));
  auto* memo = new QPlainTextEdit(page);
  memo->setObjectName(QStringLiteral("mmBemerkung"));
  FFelder->add(memo, QStringLiteral("Bemerkung"));
  form->addRow(QStringLiteral("Bemerkungen"), memo);
  cbGruppe = newCombo(QStringLiteral("cbGruppe"), true, {}, page);
  FFelder->add(cbGruppe, QStringLiteral("Gruppe"));
  form->addRow(QStringLiteral("Gruppe"), cbGruppe);
  cbSchulempfehlung = newCombo(QStringLiteral("cbSchulempfehlung"), true,
                               {QStringLiteral("HS"), QStringLiteral("RS"), QStringLiteral("GYM"), QStringLiteral("OBS"), QStringLiteral("IGS")}, page);
  FFelder->add(cbSchulempfehlung, QStringLiteral("Schulempfehlung"));
  form->addRow(QStringLiteral("Schulempfehlung"), cbSchulempfehlung);
  auto* checks = new QHBoxLayout;
  // The four check boxes are named "cb" plus their field, for example cbNV.
  const QList<QPair<QString, QString>> boxen{{QStringLiteral("MIK"), QStringLiteral("Inklusionsschüler")},
                                             {QStringLiteral("MHBG"), QStringLiteral("Hochbegabt")},
                                             {QStringLiteral("NV"), QStringLiteral("nicht versetzt (NV)")},
                                             {QStringLiteral("MFahrschueler"), QStringLiteral("Fahrschüler")}};
  for (const auto& [feld, text] : boxen) {
    auto* box = new QCheckBox(text, page);
    box->setObjectName(QStringLiteral("cb") + feld);
    FFelder->add(box, feld);
    checks->addWidget(box);
  }
  form->addRow(checks);
  return page;
}

QWidget* TfrmDatenblatt::CreateDokumente() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsDokumente"));
  cbAkteKategorie = newCombo(QStringLiteral("cbAkteKategorie"), false, {}, page);
  // A category change refills the list unless FillLists is setting the box, then beeps.
  connect(cbAkteKategorie, &QComboBox::currentIndexChanged, this, [this] {
    if (FFuellen) return;
    AkteFill();
    ui::prompter().beep();
  });
  sgAkte = newGrid(QStringLiteral("sgAkte"), {QStringLiteral("ID"), QStringLiteral("Typ"), QStringLiteral("Datum"), QStringLiteral("Eintrag")}, page);
  sgAkte->setColumnHidden(akID, true);
  sgAkte->setColumnHidden(akTyp, true);
  sgAkte->setWordWrap(true);
  connect(sgAkte, &QTableWidget::cellDoubleClicked, this, [this] { btAnzeigenClick(); });
  // The actions need a real document row; the empty placeholder row gives AkteID -1 and disables
  // them.
  connect(sgAkte, &QTableWidget::itemSelectionChanged, this, [this] {
    const bool id = AkteID() >= 0;
    btAnzeigen->setEnabled(id);
    for (QAction* a : {mnuAkteEigenschaften, mnuAkteLoeschen, mnuAkteSpeichern}) a->setEnabled(id);
  });
  btBrief = ui::newButton(QStringLiteral("&Brief / Bericht"), QStringLiteral("btBrief"), page);
  btNotiz = ui::newButton(QStringLiteral("&Notiz"), QStringLiteral("btNotiz"), page);
  btDatei = ui::newButton(QStringLiteral("&Datei"), QStringLiteral("btDatei"), page);
  btScannen = ui::newButton(QStringLiteral("S&cannen"), QStringLiteral("btScannen"), page);
  btAkteLoeschen = ui::newButton(QStringLiteral("&Löschen"), QStringLiteral("btAkteLoeschen"), page);
  btAkteDrucken = ui::newButton(QStringLiteral("D&rucken"), QStringLiteral("btAkteDrucken"), page);
  // The document list is printed for the pupil of the sheet.
  connect(btAkteDrucken, &QPushButton::clicked, this, [this] { PrintDokumentenliste(FSID); });
  btAnzeigen = ui::newButton(QStringLiteral("&Anzeigen"), QStringLiteral("btAnzeigen"), page);
  for (QPushButton* b : {btBrief, btNotiz, btDatei, btScannen, btAkteLoeschen, btAkteDrucken, btAnzeigen}) b->setAutoDefault(false);
  connect(btBrief, &QPushButton::clicked, this, &TfrmDatenblatt::btBriefClick);
  connect(btNotiz, &QPushButton::clicked, this, &TfrmDatenblatt::btNotizClick);
  connect(btDatei, &QPushButton::clicked, this, &TfrmDatenblatt::btDateiClick);
  connect(btScannen, &QPushButton::clicked, this, [this] {
    // The scan dialog's title names the pupil; the list is refilled afterwards, whether or not
    // something was scanned.
    klDokumente->ScanDokument(FSID, QStringLiteral("Dokument einscannen für ") +
                                        FDataSet->asString(QStringLiteral("Vorname")) + QLatin1Char(' ') +
                                        FDataSet->asString(QStringLiteral("Name")));
    AkteFill();
  });
  connect(btAkteLoeschen, &QPushButton::clicked, this, &TfrmDatenblatt::btAkteLoeschenClick);
  connect(btAnzeigen, &QPushButton::clicked, this, &TfrmDatenblatt::btAnzeigenClick);

  pmAkte = new QMenu(this);
  pmAkte->setObjectName(QStringLiteral("pmAkte"));
  mnuAkteEigenschaften = ui::newMenuItem(pmAkte, QStringLiteral("Dokumenteigenschaften ändern..."), QStringLiteral("mnuAkteEigenschaften"));
  mnuAkteLoeschen = ui::newMenuItem(pmAkte, QStringLiteral("Dokument löschen..."), QStringLiteral("mnuAkteLoeschen"));
  mnuAkteSpeichern = ui::newMenuItem(pmAkte, QStringLiteral("Dokument speichern unter..."), QStringLiteral("mnuAkteSpeichern"));
  connect(mnuAkteEigenschaften, &QAction::triggered, this, &TfrmDatenblatt::mnuEigenschaftenClick);
  connect(mnuAkteLoeschen, &QAction::triggered, this, &TfrmDatenblatt::btAkteLoeschenClick);
  connect(mnuAkteSpeichern, &QAction::triggered, this, &TfrmDatenblatt::mnuSpeichernUnterClick);
  ui::setContextMenu(sgAkte, pmAkte);

  auto* oben = new QHBoxLayout;
  oben->addWidget(new QLabel(QStringLiteral("Einfügen:"), page));
  for (QPushButton* b : {btBrief, btNotiz, btDatei, btScannen}) oben->addWidget(b);
  oben->addStretch(1);
  oben->addWidget(new QLabel(QStringLiteral("Kategorie"), page));
  oben->addWidget(cbAkteKategorie);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(oben);
  layout->addWidget(sgAkte, 1);
  layout->addWidget(new QLabel(
      QStringLiteral("Ziehen Sie beliebige Dateien per Drag and Drop in die Tabelle (PDF, DOC, XLS, JPG, TIF, TXT...)"), page));
  layout->addLayout(ui::buttonRow({btAkteLoeschen, btAkteDrucken, btAnzeigen}));
  // Tab goes through the insert buttons, the category, the list and then the buttons below.
  ui::tabInOrder({btBrief, btNotiz, btDatei, btScannen, cbAkteKategorie, sgAkte, btAkteLoeschen, btAkteDrucken, btAnzeigen});
  return page;
}

QWidget* TfrmDatenblatt::CreateZeugnis() {
  auto* page = new QWidget(this);
  page->setObjectName(QStringLiteral("tsZeugnis"));
  cbHalbjahr = newCombo(QStringLiteral("cbHalbjahr"), false, {}, page);
  // A half-year change refills the grades, unless HJMitNotenFill is filling the box.
  connect(cbHalbjahr, &QComboBox::currentIndexChanged, this, [this] {
    if (!FFuellen) NotenFill();
  });
  lbZeugnisTitel = ui::newBoldLabel(QStringLiteral("lbZeugnisTitel"), page);
  tcFilter = new QTabBar(page);
  tcFilter->setObjectName(QStringLiteral("tcFilter"));
  // NotenFill rebuilds the tabs and then clears FFachauswahl, so the chosen filter holds for this
  // fill only.
  connect(tcFilter, &QTabBar::tabBarClicked, this, [this](int index) {
    if (FFuellen || index < 0) return;
    FFachauswahl = tcFilter->tabText(index);
    NotenFill();
  });
  // The arrow keys turn the tabs without a click: the filter follows them too. The fill builds the tabs
  // anew, so it runs after the tab bar's own change, and only while that tab is still the current one.
  connect(tcFilter, &QTabBar::currentChanged, this, [this](int index) {
    if (FFuellen || index < 0) return;
    // The tab text is taken now and checked again when the timer runs, so a later tab change or a
    // rebuild in between wins.
    QTimer::singleShot(0, this, [this, tab = tcFilter->tabText(index)] {
      if (FFuellen || tcFilter->tabText(tcFilter->currentIndex()) != tab) return;
      FFachauswahl = tab;
      NotenFill();
    });
  });
  sgNoten = newGrid(QStringLiteral("sgNoten"), {QStringLiteral("ID"), QStringLiteral("Fach"), QStringLiteral("Kurs"),
                                               QStringLiteral("Note / Textbeurteilung"), QStringLiteral("*")}, page);
  sgNoten->setColumnHidden(colID, true);
  // The grade column takes the spare width instead of the remark column.
  sgNoten->horizontalHeader()->setStretchLastSection(false);
  sgNoten->horizontalHeader()->setSectionResizeMode(colNote, QHeaderView::Stretch);
  sgNoten->setWordWrap(true);
  // The grade sheet print is not part of the program yet; the double click waits for it like the button.
  lbDNoten = new QLabel(page);
  lbDNoten->setObjectName(QStringLiteral("lbDNoten"));
  // One row of counts for grades 1 to 6; the height is fixed to the header plus one row.
  sgAnzahl = newGrid(QStringLiteral("sgAnzahl"), {"1", "2", "3", "4", "5", "6"}, page);
  sgAnzahl->setRowCount(1);
  sgAnzahl->setFixedHeight(sgAnzahl->horizontalHeader()->sizeHint().height() + sgAnzahl->verticalHeader()->defaultSectionSize() + 4);
  sgAnzahl->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  lbKeineNoten = new QLabel(kKeineNoten, page);
  lbKeineNoten->setObjectName(QStringLiteral("lbKeineNoten"));
  btZeugnis = ui::newButton(QStringLiteral("&Zeugnis"), QStringLiteral("btZeugnis"), page);
  btNotenblatt = ui::newButton(QStringLiteral("&Notenblatt"), QStringLiteral("btNotenblatt"), page);
  connect(btZeugnis, &QPushButton::clicked, this, [this] {
    // The report card uses the form whose name stands in the form field, for the half-year shown.
    PrintZeugnis(FNotenSJ, FNotenHJ, FSID, klFormularsammlung->GetIDFromName(edZeugnisformular->text()));
  });
  connect(btNotenblatt, &QPushButton::clicked, this, &TfrmDatenblatt::NotenblattDrucken);
  // A double click on an entry prints the grade sheet, as the button does.
  connect(sgNoten, &QTableWidget::cellDoubleClicked, this, &TfrmDatenblatt::NotenblattDrucken);
  btNoteLoeschen = ui::newButton(QStringLiteral("&Löschen"), QStringLiteral("btNoteLoeschen"), page);
  connect(btNoteLoeschen, &QPushButton::clicked, this, &TfrmDatenblatt::btNoteLoeschenClick);
  edZeugnisformular = newEdit(QStringLiteral("edZeugnisformular"), page);
  // The form name is a field of the pupil record, bound like the master data.
  FFelder->add(edZeugnisformular, QStringLiteral("Zeugnisformular"));
  btFormularAktuell = ui::newButton(QStringLiteral("..."), QStringLiteral("btFormularAktuell"), page);
  btFormularAktuell->setToolTip(QStringLiteral("Zeugnisformular für aktuellen Schüler auswählen"));
  btFormularAlle = ui::newButton(QStringLiteral("&Alle..."), QStringLiteral("btFormularAlle"), page);
  btFormularAlle->setToolTip(QStringLiteral("Zeugnisformular für alle Schüler auswählen"));
  connect(btFormularAktuell, &QPushButton::clicked, this, &TfrmDatenblatt::btFormularAktuellClick);
  connect(btFormularAlle, &QPushButton::clicked, this, &TfrmDatenblatt::btFormularAlleClick);
  for (QPushButton* b : {btZeugnis, btNotenblatt, btNoteLoeschen, btFormularAktuell, btFormularAlle}) b->setAutoDefault(false);

  auto* oben = new QHBoxLayout;
  oben->addWidget(cbHalbjahr);
  oben->addWidget(lbZeugnisTitel, 1);
  auto* formular = new QHBoxLayout;
  formular->addWidget(new QLabel(QStringLiteral("Zeugnisformular"), page));
  formular->addWidget(edZeugnisformular, 1);
  formular->addWidget(btFormularAktuell);
  formular->addWidget(btFormularAlle);
  auto* layout = new QVBoxLayout(page);
  layout->addLayout(oben);
  layout->addWidget(tcFilter);
  layout->addWidget(lbKeineNoten);
  layout->addWidget(sgNoten, 1);
  layout->addWidget(lbDNoten);
  layout->addWidget(sgAnzahl);
  layout->addLayout(ui::buttonRow({btZeugnis, btNotenblatt, btNoteLoeschen}));
  layout->addLayout(formular);
  return page;
}

// ---- execute

void TfrmDatenblatt::FillLists() {
  // While the flag is set, the category box's change does not refill the document list.
  FFuellen = true;
  const auto liste = [](QComboBox* ACombo, const QString& AKategorie) {
    QStringList codes;
    // Without options the combo gets an empty list.
    if (klOptions) klOptions->AuswahldatenSetStringsKZ(codes, AKategorie, QStringLiteral("<Kein Leerstring>"));
    ui::setListEntries(ACombo, codes);
  };
  liste(cbSchulform, QStringLiteral("SCHULFORM"));
  liste(cbAbschluss, QStringLiteral("ABSCHLUSS"));
  liste(cbReligion, QStringLiteral("KONFESSION"));
  liste(cbReligionsunterricht, QStringLiteral("RE"));
  liste(cbProfil, QStringLiteral("PROFIL"));
  liste(cbKlassenlehrer, QStringLiteral("LEHRER"));
  liste(cbBetreuer, QStringLiteral("BETREUER"));

  QStringList kategorien;
  if (klDokumente) klDokumente->DatenfeldToStrings(QStringLiteral("Kategorie"), kategorien, QStringLiteral("<Alle>"));
  // The list has at least "<Alle>", so index 0 always means every category (see AkteFill).
  if (kategorien.isEmpty()) kategorien << QStringLiteral("<Alle>");
  cbAkteKategorie->clear();
  cbAkteKategorie->addItems(kategorien);
  cbAkteKategorie->setCurrentIndex(0);

  QStringList klassen;
  FieldValuesToStrings(QStringLiteral("schueler"), QStringLiteral("Klasse"), klassen, false, QStringLiteral("<kein Leerstring>"));
  // The leavers' class "<AB>" is always offered, then sorted in with the classes found.
  if (!klassen.contains(QStringLiteral("<AB>"))) klassen << QStringLiteral("<AB>");
  KlassenSortieren(klassen);
  ui::setListEntries(cbKlasse, klassen);
  FFuellen = false;
}

bool TfrmDatenblatt::execute() {
  ui::prompter().setBusyCursor(true);
  // The report-card page starts at the school's current half-year; without school data at year 0,
  // half-year 1.
  FSID = int(FDataSet->asInteger(QStringLiteral("ID")));
  FNotenSJ = klSchule ? SchuljahrToJahr(klSchule->Schuljahr) : 0;
  FNotenHJ = klSchule ? klSchule->Halbjahr : 1;
  FillLists();
  // The fields are loaded from the refreshed row before ShowDaten draws the rest of the sheet.
  FDataSet->refresh();
  FFelder->Laden();
  ShowDaten();
  NavigatorZeigen();
  ui::prompter().setBusyCursor(false);
  // The caret starts in the first field, so typing lands there.
  if (pgc->currentWidget() == tsStammdaten && tsStammdaten->isEnabled())
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("edName"))) name->setFocus(Qt::OtherFocusReason);
  // The result is reset first, so only accept() makes execute return true.
  setResult(QDialog::Rejected);
  return ui::prompter().runModal(*this) == QDialog::Accepted;
}

// ---- state

bool TfrmDatenblatt::Bearbeitet() const {
  return FDataSet->state() == db::Dataset::State::Edit || FDataSet->state() == db::Dataset::State::Insert;
}

// Without a current record (recNo 0) no pupil counts as locked.
bool TfrmDatenblatt::Gesperrt() const { return FDataSet->recNo() > 0 && FDataSet->asBool(QStringLiteral("MLock")); }

// A row being inserted, or one without an ID above 0, is treated as new.
bool TfrmDatenblatt::NeuerSchueler() const {
  return FDataSet->state() == db::Dataset::State::Insert || FDataSet->asInteger(QStringLiteral("ID")) <= 0;
}

void TfrmDatenblatt::ShowDaten() {
  if (!FDataSet->isActive()) return;
  FSID = int(FDataSet->asInteger(QStringLiteral("ID")));
  FSID_Schulform = FDataSet->asString(QStringLiteral("Schulform"));
  const bool ro = (klProg && klProg->ReadOnly) || SchuelerRO;
  setWindowTitle(QStringLiteral("Schülerdaten") + (ro ? kReadOnly : QString()));

  const bool neu = NeuerSchueler();
  // A new pupil's header shows a placeholder and no pupil number.
  if (neu) {
    NameZeigen(QStringLiteral("** Neuer Schüler **"));
    lbSNR->clear();
  } else {
    const QString name = FDataSet->asString(QStringLiteral("Name"));
    // A saved record without a name shows a different placeholder; a named one starts with a
    // space, for example " Name, Vorname".
    NameZeigen(name.isEmpty() ? QStringLiteral("*** Neuer Schüler ***")
                              : QStringLiteral(" ") + name + QStringLiteral(", ") + FDataSet->asString(QStringLiteral("Vorname")));
    lbSNR->setText(FDataSet->asString(QStringLiteral("SNR")));
  }
  // The extra data and report-card pages are hidden until the pupil has an ID; documents are also
  // hidden while DokumenteAUS is set.
  pgc->setTabVisible(pgc->indexOf(tsZusatzdaten), !neu);
  pgc->setTabVisible(pgc->indexOf(tsZeugnis), !neu);
  pgc->setTabVisible(pgc->indexOf(tsDokumente), !neu && !DokumenteAUS);

  QPalette pal = pnKopf->palette();
  pal.setColor(QPalette::Window, DatenblattKopfFarbe(FDataSet->asString(QStringLiteral("Geschlecht"))));
  pnKopf->setPalette(pal);

  const QDate geburt = FDataSet->asDate(QStringLiteral("Geburtsdatum"));
  // The age is shown only for a valid date after 9 January 1900; earlier dates show nothing.
  lbAlter->setText(geburt.isValid() && geburt > QDate(1899, 12, 30).addDays(10)
                       ? AlterText(sys::today(), geburt) + QStringLiteral(" Jahre")
                       : QString());
  // The tooltip of the age gives the pupil's ID as "[SID123]".
  lbAlter->setToolTip(QStringLiteral("[SID") + QString::number(FSID) + QStringLiteral("]"));
  lbSIDCode->setText(FDataSet->asString(QStringLiteral("SIDCode")));
  btEMail->setVisible(!FDataSet->asString(QStringLiteral("EMail")).isEmpty());
  lbAusbildungsberuf->setText(FDataSet->asString(QStringLiteral("Ausbildungsberuf")));
  FotoZeigen();

  // Only the page being shown is refilled; the other is filled when its tab is chosen.
  if (pgc->currentWidget() == tsZeugnis) {
    HJMitNotenFill();
    NotenFill();
  } else if (pgc->currentWidget() == tsDokumente) {
    AkteFill();
  }

  const bool gesperrt = Gesperrt();
  // A locked pupil or read-only pupil data disables both data pages and the form choice; the state
  // button hides only for read-only data.
  const bool stammdaten = !gesperrt && !SchuelerRO;
  tsStammdaten->setEnabled(stammdaten);
  tsZusatzdaten->setEnabled(stammdaten);
  imLock->setVisible(gesperrt);
  edZeugnisformular->setEnabled(stammdaten);
  btFormularAktuell->setVisible(stammdaten);
  btFormularAlle->setVisible(stammdaten);
  btStaat->setVisible(!SchuelerRO);
  NavigatorZeigen();
}

void TfrmDatenblatt::NameZeigen(const QString& AText) {
  // The header keeps the window's width: a long name is shortened, the whole of it is the hint.
  const int breite = qMax(lbName->width(), 300);
  lbName->setText(lbName->fontMetrics().elidedText(AText, Qt::ElideRight, breite));
  lbName->setToolTip(lbName->text() == AText ? QString() : AText);
}

void TfrmDatenblatt::NavigatorZeigen() {
  // The full button set appears only on the master data page for writable pupil data; otherwise
  // only previous and next remain, in 64 px.
  const bool voll = pgc->currentWidget() == tsStammdaten && !SchuelerRO;
  nbInsert->setVisible(voll);
  nbDelete->setVisible(voll && !Gesperrt());
  nbPost->setVisible(voll);
  nbCancel->setVisible(voll);
  nav->setFixedWidth(voll ? 258 : 64);
  // Save and cancel are usable only while the record is being edited or inserted.
  nbPost->setEnabled(Bearbeitet());
  nbCancel->setEnabled(Bearbeitet());
}

void TfrmDatenblatt::FotoZeigen() {
  QPixmap bild;
  // No record, an empty Bild column or an unreadable picture all show the word "Foto".
  if (FDataSet->recNo() > 0 && !FDataSet->isNull(QStringLiteral("Bild")))
    bild = QPixmap::fromImage(image::readPicture(FDataSet->asBlob(QStringLiteral("Bild"))));
  if (bild.isNull()) {
    imFoto->clear();
    imFoto->setText(QStringLiteral("Foto"));
  } else {
    imFoto->setPixmap(bild.scaled(imFoto->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
}

// ---- saving

bool TfrmDatenblatt::DatensatzSpeichern() {
  // True means the caller may go on: nothing was pending, or it was saved or given up; false keeps
  // the sheet on its record with the edits.
  if (!Bearbeitet()) return true;
  // Read only (another program took the file over while the row was edited): the typing stays to be
  // copied, or goes; no save is tried again.
  if (Schreibgeschuetzt()) return SchreibschutzVerwerfen(QString());
  // A full or write-protected disk, or a folder out of reach, is said below, once, with what becomes of
  // the typing: not also by the data module at a read before the save.
  const db::ErrorsToCaller still(dmData->DBConnection, true);
  // A refused or unconfirmed value has been said and stays in its field.
  if (!FFelder->Uebernehmen()) return false;
  // A leaver given a class again returns: his old leaving date would make him a leaver again.
  if (FDataSet->state() == db::Dataset::State::Edit) SchuelerRueckkehr(*FDataSet);
  const QString name = FDataSet->asString(QStringLiteral("Name"));
  const QString vorname = FDataSet->asString(QStringLiteral("Vorname"));
  QString grund;
  // Reasons are checked in order: an empty name, the same name, first name and birth date on a new
  // row, then the leaving data; the first one found is shown.
  if (name.trimmed().isEmpty()) {
    grund = QStringLiteral("Bitte geben Sie den Namen des Schülers ein.");
  } else if (FDataSet->state() == db::Dataset::State::Insert &&
             SchuelerExists(name, vorname, FDataSet->asDate(QStringLiteral("Geburtsdatum")))) {
    grund = name + QStringLiteral(", ") + vorname + QStringLiteral(" geb. ") +
            DateToText(QStringLiteral("dd.mm.yyyy"), FDataSet->asDate(QStringLiteral("Geburtsdatum"))) +
            QStringLiteral(" ist in der Schülerdatenbank bereits vorhanden.");
  } else {
    grund = SchuelerAbgangFehler(*FDataSet);
  }
  // A leaving date that has come moves the pupil out of his class when the row is saved: only on purpose.
  if (grund.isEmpty() && SchuelerWirdAbgaenger(*FDataSet) && !AbgangBestaetigt()) return false;
  if (grund.isEmpty()) {
    if (FDataSet->post()) {
      // After a successful post, each bound combo's text is added to its list.
      for (QComboBox* c : FFelder->Kombis()) ComboAddText(c);
      return true;
    }
    const QString dateiproblem = dmData->DBConnection.fileProblem();
    // A post that failed but left the dataset no longer editing means the table dropped the change
    // and has said why.
    if (!Bearbeitet()) return false;  // the table's own checks dropped the change and said why
    if (Schreibgeschuetzt()) return SchreibschutzVerwerfen(dateiproblem);
    // A file problem keeps the edits and is recorded as said, so it is not reported again.
    if (!dateiproblem.isEmpty()) {
      dmData->ProblemGesagt(dateiproblem);
      ui::prompter().beep();
      ui::showMessage(QStringLiteral("Die Schülerdaten konnten nicht gespeichert werden. ") + dateiproblem +
                      QStringLiteral("\r\n\r\nDie Eingaben bleiben erhalten: Speichern Sie sie erneut, sobald das "
                                     "behoben ist, oder brechen Sie das Bearbeiten ab."));
      return false;
    }
    // Without a known file problem the failed post gets the general reason.
    grund = QStringLiteral("Die Schülerdaten konnten nicht gespeichert werden.");
  }
  ui::prompter().beep();
  ui::showMessage(grund + QStringLiteral("\r\n\r\nDie Eingaben bleiben erhalten: Bitte ergänzen oder ändern Sie sie, "
                                         "oder brechen Sie das Bearbeiten ab."));
  return false;
}

bool TfrmDatenblatt::SchreibschutzVerwerfen(const QString& AGrund) {
  // The read-only state is brought into the sheet first, then the user decides about the typing;
  // true only when it is dropped.
  SchreibschutzNachtragen(this);
  ui::prompter().beep();
  if (!EingabenVerwerfen(AGrund)) return false;
  FDataSet->cancel();
  return true;
}

bool TfrmDatenblatt::AbgangBestaetigt() {
  const QString klasse = FDataSet->asString(QStringLiteral("Klasse"));
  // A null year level is left out of the message instead of printing an empty value.
  const QString stufe = FDataSet->isNull(QStringLiteral("Stufe")) ? QString() : FDataSet->asString(QStringLiteral("Stufe"));
  ui::TaskDialog d;
  d.title = KLProgName();
  d.icon = ui::Icon::Question;
  d.instruction = QStringLiteral("Schüler als Abgänger führen?");
  // Name, first name, class and level are HTML-escaped since the content is rich text; without a
  // class the text says just "die Klasse".
  d.content = QStringLiteral("Mit dem Abgangsdatum <b>%1</b> wird <b>%2, %3</b> beim Speichern als Abgänger geführt: "
                             "%4 und die Jahrgangsstufe%5 werden entfernt.<br><br>Soll der Schüler in der Klasse "
                             "bleiben, ändern oder leeren Sie das Abgangsdatum.")
                  .arg(FDataSet->asDate(QStringLiteral("Abgangdatum")).toString(QStringLiteral("dd.MM.yyyy")),
                       FDataSet->asString(QStringLiteral("Name")).toHtmlEscaped(),
                       FDataSet->asString(QStringLiteral("Vorname")).toHtmlEscaped(),
                       klasse.isEmpty() ? QStringLiteral("die Klasse")
                                        : QStringLiteral("die Klasse <b>%1</b>").arg(klasse.toHtmlEscaped()),
                       stufe.isEmpty() ? QString() : QStringLiteral(" <b>%1</b>").arg(stufe.toHtmlEscaped()));
  // Only the two own buttons; "In der Klasse lassen" is the default, and any answer but the first
  // gives false.
  d.commonButtons = 0;
  d.customButtons = {QStringLiteral("Als Abgänger führen"), QStringLiteral("In der Klasse lassen")};
  d.defaultButton = ui::mrCustom2;
  return ui::taskDialog(d) == ui::mrCustom1;
}

bool TfrmDatenblatt::Schreiben(const std::function<void()>& ASetzen) {
  // Pending edits are saved first, then the record goes into edit, the values are set and posted.
  if (!DatensatzSpeichern() || !FDataSet->edit()) return false;
  ASetzen();
  if (FDataSet->post()) return true;
  // A failed post is cancelled, so the record is not left half-written; the result is false in
  // every failing case.
  if (Bearbeitet()) FDataSet->cancel();
  return false;
}

// True lets the caller go on: nothing pending, nothing really changed, the answer "No" (edits
// dropped), or a successful save after "Yes".
bool TfrmDatenblatt::SpeichernFragen() {
  if (!Bearbeitet()) return true;
  // Typed and taken back again: nothing differs from the stored record, so there is nothing to ask.
  if (!FDataSet->differsFromStored() && !FFelder->Offen()) {
    FDataSet->cancel();
    return true;
  }
  ui::prompter().beep();
  if (ui::prompter().messageBox(QStringLiteral("Möchten Sie die geänderten Daten speichern?"), KLProgName(),
                                ui::Icon::Question, ui::btnYes | ui::btnNo) == ui::mrYes)
    return DatensatzSpeichern();
  FDataSet->cancel();
  return true;
}

void TfrmDatenblatt::LeereNeueZeileVerwerfen() {
  // "+" by mistake, then closing: a new row nothing was typed into goes without a word.
  if (FDataSet->state() == db::Dataset::State::Insert && !FNeuBeschrieben && !FFelder->Offen()) FDataSet->cancel();
}

void TfrmDatenblatt::btSchliessenClick() {
  // An untouched new row is dropped first, so closing does not save or refuse an empty pupil.
  LeereNeueZeileVerwerfen();
  if (DatensatzSpeichern()) accept();
}

void TfrmDatenblatt::reject() {
  // Esc, the close box: typing not yet stored is asked about once. Saved, a row that cannot be written
  // keeps the window open with its edits, and so does a checked value typed but not yet written.
  LeereNeueZeileVerwerfen();
  // In the read-only state no question is asked; the save below then hands the typing to
  // SchreibschutzVerwerfen.
  if (!Schreibgeschuetzt()) {
    // Typed and taken back again: nothing to ask.
    if (Bearbeitet() && !FDataSet->differsFromStored() && !FFelder->Offen()) FDataSet->cancel();
    if (Bearbeitet() || FFelder->Offen()) {
      const int antwort = ui::askSaveChanges(windowTitle(), QStringLiteral("Änderungen speichern?"),
                                             QStringLiteral("Die Schülerdaten wurden geändert. Sollen die Änderungen "
                                                            "gespeichert werden?"));
      // Cancel keeps the window open with everything as it was.
      if (antwort == ui::mrCancel) return;
      // "No" drops the dataset's edit and reloads the controls, which also throws away typing not
      // yet written.
      if (antwort == ui::mrNo) {
        if (Bearbeitet()) FDataSet->cancel();
        FFelder->Laden();
        QDialog::reject();
        return;
      }
    }
  }
  // Typing left in a control while the record is not in edit is taken over first; a refused value
  // keeps the window open.
  if (!Bearbeitet() && FFelder->Offen() && !FFelder->Uebernehmen()) return;
  if (DatensatzSpeichern()) QDialog::reject();
}

bool TfrmDatenblatt::eventFilter(QObject* watched, QEvent* event) {
  // A click on the photo opens its menu just inside the picture's top left corner.
  if (watched == imFoto && event->type() == QEvent::MouseButtonPress) {
    pmFoto->popup(imFoto->mapToGlobal(QPoint(30, 40)));
    return true;
  }
  // Keys pressed in a menu, and all other events, go on untouched.
  if (event->type() != QEvent::KeyPress || qobject_cast<QMenu*>(watched)) return QDialog::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  // In a combo or its line edit the page keys move in the list instead of to another pupil.
  const bool kombi = qobject_cast<QComboBox*>(watched) || (watched->parent() && qobject_cast<QComboBox*>(watched->parent()));
  switch (key->key()) {
    case Qt::Key_F8:
      // F8 starts editing only from browsing with the master data enabled; the key is used up in
      // every case.
      if (FDataSet->state() == db::Dataset::State::Browse && tsStammdaten->isEnabled()) FDataSet->edit();
      return true;
    case Qt::Key_F9:
      DatensatzSpeichern();
      return true;
    case Qt::Key_F4:
      // F4 inserts only when the insert button is shown, that is on the master data page for
      // writable data.
      if (nbInsert->isVisible()) nbInsert->click();
      return true;
    case Qt::Key_PageDown:
      if (kombi) break;
      nbNext->click();
      return true;
    case Qt::Key_PageUp:
      if (kombi) break;
      nbPrior->click();
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Return and Enter move on like Tab, except in the remarks memo and on buttons, which keep
      // their own handling.
      if (qobject_cast<QPlainTextEdit*>(watched) || (watched->parent() && qobject_cast<QPlainTextEdit*>(watched->parent())))
        break;
      if (qobject_cast<QAbstractButton*>(watched)) break;
      focusNextChild();
      return true;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

// ---- master data

void TfrmDatenblatt::btStaatClick() {
  if (!klOptions) return;
  // The two stored states are offered as one list, for example "D,PL".
  const QString vorgabe = FDataSet->asString(QStringLiteral("Staat")) + QLatin1Char(',') + FDataSet->asString(QStringLiteral("Staat2"));
  const QString antwort = klOptions->DLGAuswahldatenToString(QStringLiteral("STAAT"), vorgabe, true);
  // An unchanged answer, "{EMPTY}" or a read-only program writes nothing.
  if (antwort == vorgabe || antwort == QLatin1String("{EMPTY}") || (klProg && klProg->ReadOnly)) return;
  // More than two states keep the first two: "D,PL,TR" writes Staat D and Staat2 PL, after saying
  // so.
  if (GetTokenCount(antwort, QLatin1Char(',')) > 2)
    ui::showMessage(QStringLiteral("Es können höchstens zwei Staaten eingetragen werden. Übernommen werden %1 und %2.")
                        .arg(GetToken(antwort, QLatin1Char(','), 1), GetToken(antwort, QLatin1Char(','), 2)));
  Schreiben([&] {
    FDataSet->setValue(QStringLiteral("Staat"), GetToken(antwort, QLatin1Char(','), 1));
    FDataSet->setValue(QStringLiteral("Staat2"), GetToken(antwort, QLatin1Char(','), 2));
  });
}

void TfrmDatenblatt::Auswahl(const QString& AFeld, const QString& AListe, bool AMehrere) {
  if (!klOptions) return;
  // The field's stored value is the preselection; an unchanged answer, "{EMPTY}" or a read-only
  // program writes nothing.
  const QString vorgabe = FDataSet->asString(AFeld);
  const QString antwort = klOptions->DLGAuswahldatenToString(AListe, vorgabe, AMehrere);
  if (antwort == vorgabe || antwort == QLatin1String("{EMPTY}") || (klProg && klProg->ReadOnly)) return;
  Schreiben([&] { FDataSet->setValue(AFeld, antwort); });
}

void TfrmDatenblatt::cbKlasseChange() {
  // The year level follows the class chosen; a class without one ("<AB>") leaves it to the table's
  // normalisation.
  const int stufe = KlasseToStufe(cbKlasse->currentText());
  // Only a level above 0 is written; the record is put into edit for it.
  if (stufe > 0 && FDataSet->edit()) FDataSet->setValue(QStringLiteral("Stufe"), stufe);
}

void TfrmDatenblatt::btErziehungsberechtigteClick() {
  TfrmDatenErziehungsberechtigte frm(this);
  frm.execute();
}

void TfrmDatenblatt::btEMailClick() {
  // Pending edits are saved first, so the address and the body use the stored values.
  if (!DatensatzSpeichern()) return;
  const QString adresse = FDataSet->asString(QStringLiteral("EMail")).trimmed();
  if (adresse.isEmpty()) {
    ui::prompter().beep();
    ui::showMessage(QStringLiteral("Keine E-Mailadresse angegeben"));
    return;
  }
  sys::MailMessage mail;
  mail.subject = QStringLiteral("Post aus dem Schulbüro");
  mail.body = QStringLiteral("Hallo,\r\n") + FDataSet->asString(QStringLiteral("Vorname")) + QLatin1Char(' ') +
              FDataSet->asString(QStringLiteral("Name")) + QStringLiteral(", ") + FDataSet->asString(QStringLiteral("Klasse")) +
              QStringLiteral("\r\n");
  mail.toAddress = adresse;
  // The desktop may take seconds to say that no mail program is set up: the window shows it is working.
  ui::prompter().setBusyCursor(true);
  if (klProg) klProg->ShowWaitInfo(QStringLiteral("E-Mail-Programm wird gestartet ..."));
  const int ergebnis = sys::sendMail(mail);
  if (klProg) klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  // A nonzero result is reported with the mail module's text for it.
  if (ergebnis != 0)
    ui::prompter().messageBox(sys::mailFailureText(ergebnis), KLProgName(), ui::Icon::Warning, ui::btnOk);
}

// ---- photo

bool TfrmDatenblatt::FotoUebernehmen(const QString& AFile) {
  const QImage bild = image::readPictureFile(AFile, true);
  // An unreadable file is reported with the reason the picture reader gives, or a general message
  // when it gives none.
  if (bild.isNull()) {
    // Why, so that a picture too large to read is not taken for a damaged one.
    const QString name = QFileInfo(AFile).fileName();
    const QString grund = image::pictureFileProblem(AFile, name);
    ui::showMessage(grund.isEmpty() ? QStringLiteral("Die Bilddatei \"%1\" konnte nicht gelesen werden.").arg(name) : grund);
    return false;
  }
  const QByteArray jpeg = FotoAlsJPEG(FotoAnpassen(bild));
  // An empty JPEG or a failed write stores nothing.
  if (jpeg.isEmpty() || !Schreiben([&] { FDataSet->setValue(QStringLiteral("Bild"), jpeg); })) {
    // While the record is still in edit, the save path has already said why, so no second message
    // is shown.
    if (!Bearbeitet()) ui::showMessage(QStringLiteral("Das Foto konnte nicht gespeichert werden."));
    return false;
  }
  FotoZeigen();
  return true;
}

void TfrmDatenblatt::FotoLadenClick() {
  if (klProg && klProg->ReadOnly) return;
  if (Gesperrt() || SchuelerRO) return;
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Bilddatei auswählen");
  dlg.directory = FDateiDir;
  dlg.filter = QStringLiteral(
      "JPEG-Grafikdatei (*.jpg *.jpeg);;Bitmap-Grafikdatei (*.bmp);;PNG-Grafikdatei (*.png);;Windows-Metafile (*.wmf);;"
      "Alle Dateien (*)");
  const QString datei = ui::prompter().openFileName(dlg);
  if (datei.isEmpty()) return;
  // The folder is remembered for the next picture or file dialog of this sheet.
  FDateiDir = QFileInfo(datei).absolutePath();
  FotoUebernehmen(datei);
}

void TfrmDatenblatt::FotoLoeschenClick() {
  if ((klProg && klProg->ReadOnly) || Gesperrt() || SchuelerRO) return;
  // Deleting needs a stored picture and the administrator password.
  if (FDataSet->isNull(QStringLiteral("Bild")) || !klProg || !klProg->CheckPWAdmin()) return;
  if (Schreiben([&] { FDataSet->setValue(QStringLiteral("Bild"), QVariant()); })) FotoZeigen();
}

void TfrmDatenblatt::FotoSpeichernClick() {
  if (FDataSet->recNo() < 1 || FDataSet->isNull(QStringLiteral("Bild"))) {
    ui::showMessage(QStringLiteral("Kein Bild vorhanden"));
    return;
  }
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Bilddatei speichern unter");
  dlg.filter = QStringLiteral("JPEG-Grafikdatei (*.jpg)");
  dlg.defaultSuffix = QStringLiteral("jpg");
  dlg.directory = FDateiDir;
  // The suggested name is Name_Vorname_ddmmyyyy.jpg, cleaned of characters a file name cannot
  // hold.
  dlg.fileName = CleanFileName(FDataSet->asString(QStringLiteral("Name")) + QLatin1Char('_') +
                                   FDataSet->asString(QStringLiteral("Vorname")) + QLatin1Char('_') +
                                   DateToText(QStringLiteral("ddmmyyyy"), FDataSet->asDate(QStringLiteral("Geburtsdatum"))) +
                                   QStringLiteral(".jpg"),
                               false);
  const QString datei = ui::prompter().saveFileName(dlg);
  if (datei.isEmpty()) return;
  QString grund;
  // The stored bytes are written as they are.
  if (!sys::writeFile(datei, FDataSet->asBlob(QStringLiteral("Bild")), &grund))
    ui::showMessage(QStringLiteral("Die Bilddatei \"%1\" konnte nicht geschrieben werden.\n\n%2").arg(datei, grund));
}

// ---- drops

void TfrmDatenblatt::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags that carry URLs are accepted.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TfrmDatenblatt::dropEvent(QDropEvent* event) {
  QStringList dateien;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) dateien << url.toLocalFile();
  event->acceptProposedAction();
  DateienUebernehmen(dateien);
}

void TfrmDatenblatt::DateienUebernehmen(const QStringList& AFiles) {
  // Nothing is taken over read-only or when no local file was dropped.
  if (AFiles.isEmpty() || (klProg && klProg->ReadOnly)) return;
  const QString datei = AFiles.first();
  // On the master data page only the first file counts, and it becomes the photo; on the documents
  // page every file is stored; on other pages nothing happens.
  if (pgc->currentWidget() == tsStammdaten) {
    if (Gesperrt() || SchuelerRO) return;  // the master data, photo included, cannot be changed
    if (!QFileInfo(datei).isFile()) {
      ui::showMessage(QStringLiteral("Keine gültige Grafikdatei"));
      return;
    }
    FotoUebernehmen(datei);
  } else if (pgc->currentWidget() == tsDokumente) {
    // Every dropped file is stored, each after its properties dialog; what was not stored is named.
    QStringList dateien = AFiles;
    // A file dropped twice is stored once.
    dateien.removeDuplicates();
    QStringList nichtGespeichert;
    for (const QString& d : dateien) {
      klDokumente->SaveDocDLG(-1, FSID, QString(), QString(), d, QString());
      // MChanged after each properties dialog tells whether that file was stored.
      if (!klDokumente->MChanged) nichtGespeichert << QFileInfo(d).fileName();
    }
    AkteFill();
    // The summary appears only for several files with at least one not stored; a single file's
    // dialog has said enough.
    if (dateien.size() > 1 && !nichtGespeichert.isEmpty())
      ui::showMessage(QStringLiteral("Gespeichert: %1 von %2 Dateien.\n\nNicht gespeichert:\n%3")
                          .arg(dateien.size() - nichtGespeichert.size())
                          .arg(dateien.size())
                          .arg(nichtGespeichert.join(QLatin1Char('\n'))));
  }
}

// ---- documents

int TfrmDatenblatt::AkteID() const {
  const int row = sgAkte->currentRow();
  // No current row, a placeholder row without items, or text that is not a number gives -1.
  if (row < 0 || !sgAkte->item(row, akID)) return -1;
  bool ok = false;
  const int id = sgAkte->item(row, akID)->text().toInt(&ok);
  return ok ? id : -1;
}

void TfrmDatenblatt::AkteFill() {
  if (!klDokumente || !FDataSet->isActive()) return;
  ui::prompter().setBusyCursor(true);
  // Category index 0 ("<Alle>") means no category filter.
  const QString kategorie = cbAkteKategorie->currentIndex() > 0 ? cbAkteKategorie->currentText() : QString();
  QString sql = QStringLiteral("SELECT ID, PID, DatumE, Bezeichnung, Bemerkung, Typ\r\nFROM Dokumente\r\nWHERE PID=:PID");
  if (!kategorie.isEmpty()) sql += QStringLiteral("\r\nAND Kategorie=:Kategorie");
  // Newest documents first.
  sql += QStringLiteral("\r\nORDER BY DatumE DESC");
  db::Query q(&dmData->DBConnection, sql);
  q.setParam(QStringLiteral("PID"), FSID);
  if (!kategorie.isEmpty()) q.setParam(QStringLiteral("Kategorie"), kategorie);
  sgAkte->setRowCount(0);
  if (q.open()) {
    for (; !q.eof(); q.next()) {
      const int row = sgAkte->rowCount();
      sgAkte->insertRow(row);
      const QString typ = q.asString(QStringLiteral("Typ"));
      sgAkte->setItem(row, akID, cell(q.asString(QStringLiteral("ID"))));
      sgAkte->setItem(row, akTyp, cell(typ));
      auto* datum = cell(DateToText(QStringLiteral("dd.mm.yyyy"), q.asDate(QStringLiteral("DatumE"))));
      if (const QString symbol = TypSymbol(typ); !symbol.isEmpty()) datum->setIcon(ui::icon(symbol));
      sgAkte->setItem(row, akDatum, datum);
      // A note shows its remark, every other document its title.
      sgAkte->setItem(row, akEintrag, cell(typ.compare(QLatin1String("NOTIZ"), Qt::CaseInsensitive) == 0
                                               ? q.asString(QStringLiteral("Bemerkung"))
                                               : q.asString(QStringLiteral("Bezeichnung"))));
    }
  }
  q.close();
  const bool dokumente = sgAkte->rowCount() > 0;
  // An empty list keeps one empty row, whose AkteID is -1.
  if (!dokumente) sgAkte->setRowCount(1);  // at least one row, as the grid shows it
  sgAkte->resizeRowsToContents();
  sgAkte->resizeColumnToContents(akDatum);
  btAnzeigen->setVisible(dokumente);
  btAkteLoeschen->setVisible(dokumente);
  btAkteDrucken->setVisible(dokumente);
  // The first row is selected, so the show button follows whether a real document is there.
  sgAkte->setCurrentCell(0, akDatum);
  btAnzeigen->setEnabled(AkteID() >= 0);
  ui::prompter().setBusyCursor(false);
}

void TfrmDatenblatt::btAnzeigenClick() {
  const int id = AkteID();
  // Pending edits are asked about before the document opens.
  if (id < 0 || !SpeichernFragen()) return;
  const QString typ = sgAkte->item(sgAkte->currentRow(), akTyp)->text().toUpper();
  // MChanged is reset before and checked after, so only a change made by this viewer redraws the
  // sheet.
  klDokumente->MChanged = false;
  if (typ == QLatin1String("NOTIZ")) {
    if (klDokumente->DLGNotiz(id, FSID, QStringLiteral("NOTIZ"))) AkteFill();
  } else if (QStringList{"JPG", "TIF", "TIFF", "BMP", "PNG"}.contains(typ)) {
    klDokumente->OpenDocImage(id);
  } else if (QStringList{"STT", "KLWDOC", "VXZ", "TXT"}.contains(typ)) {
    if (klProg) klProg->ShowWaitInfo(QStringLiteral("Textverarbeitung wird gestartet"));
    TfrmWPDBText frm(this);
    frm.executeDocStr(klDokumente->GetDocAsString(id), id);
    if (klProg) klProg->HideWaitInfo();
  } else {
    klDokumente->OpenDocStandardprogramm(id);
  }
  if (klDokumente->MChanged) {
    ShowDaten();
    klDokumente->MChanged = false;
  }
}

void TfrmDatenblatt::btBriefClick() {
  // Pending edits are asked about first; afterwards the sheet is redrawn so a stored letter shows
  // in the list.
  if (!SpeichernFragen()) return;
  ui::prompter().setBusyCursor(true);
  if (klProg) klProg->ShowWaitInfo(QStringLiteral("Textverarbeitung wird gestartet"));
  {
    TfrmWPDBText frm(this);
    frm.execute(QString(), QString(), QString());
  }
  if (klProg) klProg->HideWaitInfo();
  ui::prompter().setBusyCursor(false);
  ShowDaten();
}

void TfrmDatenblatt::btNotizClick() {
  // An ID of -1 makes a new note for the pupil; the list is refilled whatever the dialog did.
  klDokumente->DLGNotiz(-1, FSID, QStringLiteral("NOTIZ"));
  AkteFill();
}

void TfrmDatenblatt::btDateiClick() {
  ui::FileDialog dlg;
  dlg.title = QStringLiteral("Datei auswählen");
  dlg.directory = FDateiDir;
  dlg.filter = QStringLiteral(
      "Alle Dateien (*);;Word-Dokument (*.doc *.docx);;Excel-Dokument (*.xls *.xlsx);;PDF-Datei (*.pdf);;"
      "RTF-Datei (*.rtf);;KLW Text-Dateien (*.stt *.klwtext);;Text-Dateien (*.txt *.csv);;"
      "JPG-Grafikdatei (*.jpg *.jpeg);;BMP-Grafikdatei (*.bmp);;PNG-Grafikdatei (*.png);;TIF-Grafikdatei (*.tif *.tiff)");
  const QString datei = ui::prompter().openFileName(dlg);
  if (datei.isEmpty()) return;
  FDateiDir = QFileInfo(datei).absolutePath();
  // An unreadable file is reported; a readable one goes through the properties dialog before it is
  // stored.
  if (!QFileInfo(datei).isReadable()) ui::showMessage(QStringLiteral("Fehler beim Einfügen der Datei"));
  else klDokumente->SaveDocDLG(-1, FSID, QString(), QString(), datei, QString());
  AkteFill();
}

void TfrmDatenblatt::btAkteLoeschenClick() {
  const int id = AkteID();
  // Deleting needs a document row and the administrator password; the list is refilled only when
  // something was deleted.
  if (id < 0 || !klProg || !klProg->CheckPWAdmin()) return;
  if (!klDokumente->DeleteIDDLG(id)) return;
  AkteFill();
}

void TfrmDatenblatt::mnuEigenschaftenClick() {
  const int id = AkteID();
  if (id < 0 || !klProg || !klProg->CheckPWAdmin()) return;
  // Only the document's properties change, so no pupil and no file are passed.
  klDokumente->SaveDocDLG(id, -1, QString(), QString(), QString(), QString());
  AkteFill();
}

void TfrmDatenblatt::mnuSpeichernUnterClick() {
  if (const int id = AkteID(); id >= 0) klDokumente->ExportDoc(id);
}

// ---- report-card entries

void TfrmDatenblatt::HJMitNotenFill() {
  if (!klNotensammlung) return;
  QStringList paare;
  // The pairs are the "SJ-HJ" texts of the half-years in which the pupil has entries; empty ones
  // are dropped.
  klNotensammlung->ListSIDHJMitNotenToStrings(paare, FSID, QString());
  paare.removeAll(QString());
  const QString aktuell = QString::number(FNotenSJ) + QLatin1Char('-') + QString::number(FNotenHJ);
  // The current half-year is always listed, in front when it has no entries: FNotenSJ 2023 and
  // FNotenHJ 1 give "2023-1".
  if (!paare.contains(aktuell)) paare.prepend(aktuell);
  // The box is filled under the flag, so its change does not refill the grades; callers run
  // NotenFill afterwards.
  FFuellen = true;
  cbHalbjahr->clear();
  cbHalbjahr->addItems(paare);
  cbHalbjahr->setCurrentIndex(int(paare.indexOf(aktuell)));
  FFuellen = false;
}

void TfrmDatenblatt::NotenFill() {
  if (!klNotensammlung || !FDataSet->isActive()) return;
  FSID = int(FDataSet->asInteger(QStringLiteral("ID")));
  const QString paar = cbHalbjahr->currentText();
  bool ok = false;
  // The selected pair is split at the dash: "2023-2" gives year 2023 and half-year 2; a part that
  // is no number gives -1.
  FNotenSJ = GetToken(paar, QLatin1Char('-'), 1).toInt(&ok);
  if (!ok) FNotenSJ = -1;
  FNotenHJ = GetToken(paar, QLatin1Char('-'), 2).toInt(&ok);
  if (!ok) FNotenHJ = -1;
  lbZeugnisTitel->setText(QStringLiteral("Zeugnis ") + JahrToSchuljahr(FNotenSJ) + QStringLiteral("  ") +
                          QString::number(FNotenHJ) + QStringLiteral(".Halbjahr"));

  db::Query q(&dmData->DBConnection);
  const auto key = [&] {
    q.setParam(QStringLiteral("SID"), FSID);
    q.setParam(QStringLiteral("SJ"), FNotenSJ);
    q.setParam(QStringLiteral("HJ"), FNotenHJ);
  };
  // The filter tabs: the fixed ones, then the subject groups of the half-year's entries.
  FFuellen = true;
  while (tcFilter->count() > 0) tcFilter->removeTab(0);
  for (const char* t : {"Alle Einträge", "Noten", "Textfelder"}) tcFilter->addTab(QString::fromUtf8(t));
  q.setSql(QStringLiteral("SELECT Faecher.Gruppe AS FGruppe FROM Faecher, Notensammlung\r\nWHERE Notensammlung.SID=:SID\r\n"
                          "AND Notensammlung.SJ=:SJ\r\nAND Notensammlung.HJ=:HJ\r\nAND Notensammlung.FachKZ=Faecher.Name\r\n"
                          "GROUP BY FGruppe"));
  key();
  if (q.open())
    for (; !q.eof(); q.next())
      if (const QString g = q.asString(QStringLiteral("FGruppe")); !g.isEmpty() && g != QLatin1String("TEXT")) tcFilter->addTab(g);
  q.close();
  // The tab whose text matches the chosen filter becomes current; without a match it is the first,
  // "Alle Einträge".
  int tab = 0;
  for (int i = 0; i < tcFilter->count(); ++i)
    if (tcFilter->tabText(i) == FFachauswahl) tab = i;
  tcFilter->setCurrentIndex(tab);
  FFuellen = false;

  QString sql = QStringLiteral("SELECT Notensammlung.*\r\nFROM Notensammlung, Faecher\r\nWHERE Notensammlung.SID=:SID\r\n"
                               "AND Notensammlung.SJ=:SJ\r\nAND Notensammlung.HJ=:HJ\r\nAND Faecher.Name=Notensammlung.FachKZ\r\n");
  // "Noten" keeps entries with a grade outside the TEXT, INFO and FEHLZEITEN groups; "Textfelder"
  // keeps the TEXT group; a group tab keeps its group; "Alle Einträge" or no filter keeps all.
  if (FFachauswahl == QLatin1String("Noten"))
    sql += QStringLiteral("AND Notensammlung.Note IS NOT NULL AND Faecher.Gruppe NOT IN (:GruppeText, :GruppeInfo, :GruppeFehlzeiten)\r\n");
  else if (FFachauswahl == QLatin1String("Textfelder"))
    sql += QStringLiteral("AND Faecher.Gruppe IN (:GruppeText)\r\n");
  else if (!FFachauswahl.isEmpty() && FFachauswahl != QLatin1String("Alle Einträge"))
    sql += QStringLiteral("AND Faecher.Gruppe IN (:Fachgruppe)\r\n");
  sql += QStringLiteral("ORDER BY Faecher.Gruppe,Notensammlung.FachKZ");
  q.setSql(sql);
  key();
  // Each parameter is set only when the chosen SQL has it.
  if (q.hasParam(QStringLiteral("GruppeText"))) q.setParam(QStringLiteral("GruppeText"), QStringLiteral("TEXT"));
  if (q.hasParam(QStringLiteral("GruppeInfo"))) q.setParam(QStringLiteral("GruppeInfo"), QStringLiteral("INFO"));
  if (q.hasParam(QStringLiteral("GruppeFehlzeiten"))) q.setParam(QStringLiteral("GruppeFehlzeiten"), QStringLiteral("FEHLZEITEN"));
  if (q.hasParam(QStringLiteral("Fachgruppe"))) q.setParam(QStringLiteral("Fachgruppe"), FFachauswahl);
  // Cleared after use, so a later fill, for example after a half-year change, shows all entries
  // again.
  FFachauswahl.clear();  // the tab filters this fill only
  if (!q.open()) {
    ui::prompter().setBusyCursor(false);
    ui::showMessage(kFehler301Noten);
    return;
  }
  sgNoten->setRowCount(0);
  for (; !q.eof(); q.next()) {
    const int row = sgNoten->rowCount();
    sgNoten->insertRow(row);
    sgNoten->setItem(row, colID, cell(q.asString(QStringLiteral("ID"))));
    sgNoten->setItem(row, colFach, cell(q.asString(QStringLiteral("FachKZ"))));
    sgNoten->setItem(row, colKurs, cell(q.asString(QStringLiteral("Kurs")), Qt::AlignCenter));
    // Grade and text appear together in the grade column.
    sgNoten->setItem(row, colNote, cell(AddStrSep(q.asString(QStringLiteral("Note")), q.asString(QStringLiteral("Text")), QString())));
    sgNoten->setItem(row, colAnmerkung, cell(q.asString(QStringLiteral("Anmerkung")), Qt::AlignCenter));
  }
  q.close();
  const bool eintraege = sgNoten->rowCount() > 0;
  // Without entries one empty row stays, whose ID cell is missing, so deleting does nothing.
  if (!eintraege) sgNoten->setRowCount(1);
  sgNoten->resizeColumnToContents(colFach);
  sgNoten->resizeColumnToContents(colKurs);
  sgNoten->resizeRowsToContents();
  for (QWidget* w : std::initializer_list<QWidget*>{btZeugnis, btNotenblatt, lbDNoten, sgAnzahl, lbZeugnisTitel})
    w->setVisible(eintraege);
  // The delete button is hidden for a locked pupil.
  btNoteLoeschen->setVisible(eintraege && !Gesperrt());
  lbKeineNoten->setVisible(!eintraege);
  lbDNoten->setText(
      klNotensammlung->GetDNotenListe(FNotenSJ, FNotenHJ, FSID, FSID_Schulform, true, QStringLiteral("\r\n")).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The counts of the grades "1" to "6" fill the six cells of the count row.
  for (int n = 1; n <= 6; ++n)
    sgAnzahl->setItem(0, n - 1, cell(IntToStrDef(klNotensammlung->GetNotenAnzahl(FNotenSJ, FNotenHJ, FSID, QString::number(n)), QString()),
                                     Qt::AlignCenter));
}

void TfrmDatenblatt::btNoteLoeschenClick() {
  if (Gesperrt()) return;
  const int row = sgNoten->currentRow();
  // A row without an ID, such as the empty placeholder row, deletes nothing.
  if (row < 0 || !sgNoten->item(row, colID) || sgNoten->item(row, colID)->text().isEmpty()) return;
  const qint64 id = sgNoten->item(row, colID)->text().toLongLong();
  const QString fach = sgNoten->item(row, colFach)->text();
  // The administrator password is asked before the confirmation.
  if (!klProg || !klProg->CheckPWAdmin()) return;
  if (!ui::confirmAction(KLProgName(), ui::Icon::Question, QStringLiteral("Eintrag löschen?"),
                         QStringLiteral("Der Eintrag zum Fach <b>") + fach.toHtmlEscaped() +
                             QStringLiteral("</b> wird aus der Notensammlung gelöscht"),
                         QStringLiteral("Eintrag löschen")))
    return;
  // After deleting, the grades and then the whole sheet are drawn again.
  klNotensammlung->DeleteEintragID(id, false);
  NotenFill();
  ShowDaten();
}

void TfrmDatenblatt::btFormularAktuellClick() {
  if (!klFormularsammlung) return;
  TfrmPrint frm(this);
  // The title joins the header's text directly, which for a saved pupil starts with a space.
  frm.setWindowTitle(QStringLiteral("Zeugnisformular für") + lbName->text() + QStringLiteral(" auswählen"));
  // The dialog starts at the last chosen form; a negative ID means nothing was chosen.
  const int id = frm.Execute(QStringLiteral("Zeugnis"), AuswahlFormularID, true);
  if (id < 0) return;
  AuswahlFormularID = id;
  const QString name = klFormularsammlung->GetNameFromID(id);
  // The form's name, not its ID, is written to the pupil record.
  Schreiben([&] { FDataSet->setValue(QStringLiteral("Zeugnisformular"), name); });
}

void TfrmDatenblatt::btFormularAlleClick() {
  {
    TfrmZeugnisformularFestlegen frm(this);
    frm.Execute();
  }
  // The dataset is reloaded after the form dialog for all pupils, and its reload signal redraws
  // the sheet.
  FDataSet->refresh();
}

void TfrmDatenblatt::NotenblattDrucken() {
  // The grade sheet is printed for the half-year shown on the report-card page.
  PrintNotensammlungSchueler(FNotenSJ, FNotenHJ, FSID, QString(), QStringLiteral("FR3_NotenblattSchueler"));
}
