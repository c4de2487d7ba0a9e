#include "texts/fKLPreviewFR.h"

#include <QFile>
#include <QFileInfo>

#include "core/Data.h"
#include "core/KLFile.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "platform/db/Query.h"
#include "platform/db/Reading.h"
#include "platform/report/DesignerWindow.h"
#include "platform/report/PreviewWidget.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchuleSchueler.h"
#include "texts/KLFormular.h"
#include "texts/KLReportVariablen.h"

namespace {

// What rows of the print have in common for the PDF's and the job's name: the class all of them share
// (that of the half-year printed, empty when they differ or there is none) and, when they are all of
// one pupil, the pupil's name. The query is left at its end.
struct Gemeinsam {
  QString Klasse;
  QString Schueler;
};

Gemeinsam GemeinsamVon(db::Query& AQuery) {
  Gemeinsam g;
  bool eineKlasse = true, einSchueler = true;
  QString sidFeld;
  bool mitSid = false;
  QVariant ersterSchueler;
  int zeilen = 0;
  for (bool zeile = AQuery.open() && !AQuery.eof(); zeile; zeile = AQuery.next() && !AQuery.eof()) {
    if (zeilen == 0) {  // the fields are known once the query is open
      sidFeld = AQuery.hasField(QStringLiteral("SID")) ? QStringLiteral("SID") : QStringLiteral("ID");
      mitSid = AQuery.hasField(sidFeld);
    }
    const QVariant sid = mitSid ? AQuery.value(sidFeld) : QVariant();
    const QString klasse = AQuery.hasField(QStringLiteral("Klasse"))
                               ? TZeugnisHalbjahr::Klasse(sid.toInt(), AQuery.value(QStringLiteral("Klasse")).toString())
                               : QString();
    if (zeilen++ == 0) {
      g.Klasse = klasse;
      ersterSchueler = sid;
      if (AQuery.hasField(QStringLiteral("Name")) && AQuery.hasField(QStringLiteral("Vorname")))
        g.Schueler = AQuery.value(QStringLiteral("Vorname")).toString() + QLatin1Char(' ') + AQuery.value(QStringLiteral("Name")).toString();
      continue;
    }
    if (klasse != g.Klasse) eineKlasse = false;
    // Rows of a grade list are entries: one pupil's many rows still print one pupil.
    if (!mitSid || sid != ersterSchueler) einSchueler = false;
  }
  if (!eineKlasse) g.Klasse.clear();
  if (!einSchueler) g.Schueler.clear();
  return g;
}

}  // namespace

TFormularArt FormularArtVonBaendern(const QStringList& ADatenbaender, QString& ABand) {
  static const QList<std::pair<const char*, TFormularArt>> arten{
      {"Datenliste", faDatenliste}, {"Zeugnisse", faZensurenliste}, {"Schueler", faKlassenliste},
      {"Fehlzeiten", faFehlzeiten}, {"Dokument", faDokumente},      {"Zeugnisliste", faZensurenliste},
      {"Notenliste", faNotenliste}, {"Faecherliste", faNotenliste}, {"Kalender", faGebkalender}};
  for (const auto& [name, art] : arten)
    for (const QString& band : ADatenbaender)
      if (band.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
        ABand = band;
        return art;
      }
  ABand.clear();
  return faFormular;
}

TfrmPreviewFR::TfrmPreviewFR(QWidget* parent) : report::PreviewWindow(parent) {
  setObjectName(QStringLiteral("frmPreviewFR"));
  setWindowTitle(QStringLiteral("Vorschau"));
  setMinimumSize(550, 300);
  setEditable(true);
  OutputOptions options;
  options.pdfFileName = QStringLiteral("Formular.pdf");
  options.pdfInfo.creator = options.pdfInfo.producer = klProg->PName;
  options.closeAfterPrint = true;
  setOutputOptions(options);
  // With "Drucken nur mit Administratorkennwort" every print and PDF asks first.
  setOutputGuard([] { return !DruckenAdmin || klProg->CheckPWAdmin(); });
  frxReport1.setTextValue(
      [this](const QString& AGroup, const QString& AName, const report::Scope& AScope) -> std::optional<QString> {
        // The row of the band being filled: a group footer is filled after the query has moved on to
        // the next pupil (or past the last), and must still show its own pupil's averages and counts.
        const bool bandZeile = !FQuelle.isEmpty() && AScope.hasSource(FQuelle);
        const TKLReportZeile zeile = [&](const QString& AColumn) -> std::optional<QVariant> {
          if (bandZeile)
            return AScope.hasField(FQuelle, AColumn) ? std::optional<QVariant>(AScope.value(FQuelle, AColumn)) : std::nullopt;
          if (!FTable || !FTable->isOpen() || FTable->eof() || !FTable->hasField(AColumn)) return std::nullopt;
          return FTable->value(AColumn);
        };
        const TKLReportWert w =
            ReportVariablenWert(AGroup.isEmpty() ? AName : AGroup + QLatin1Char('.') + AName, QString(), zeile);
        if (!w.Fehler.isEmpty()) frxReport1.stop(w.Fehler);
        return w.Value;
      });
  // The dataset's first and next record: the current pupil follows the row being printed.
  frxReport1.setRowEvent([this](const QString&, const report::RowSource&) {
    if (FormularArt != faDokumente && FTable) SchuelerLoadFromDataSet(*FTable);
  });
}

TfrmPreviewFR::~TfrmPreviewFR() = default;

void TfrmPreviewFR::FormularLaden(int AFormularID) {
  const QByteArray stream = klFormularsammlung->FormularToStream(AFormularID < 0 ? FFormularID : AFormularID);
  FFormularName = klFormularsammlung->AFormular.Name;
  report::Template layout = report::Template::blank();
  if (!stream.isEmpty() && klFormularsammlung->AFormular.Typ == QLatin1String("FR3")) {
    QString error;
    if (!report::Template::fromXml(stream, layout, &error)) ui::showMessage(error);
  }
  frxReport1.setTemplate(layout);
}

void TfrmPreviewFR::BandBinden(const QString& ABand) {
  FRows = std::make_unique<report::QueryRowSource>(*FTable);
  frxReport1.bindBand(ABand, FRows.get());
  FQuelle.clear();
  for (const report::PageDef& page : frxReport1.layout().pages)
    for (const report::BandDef& band : page.bands)
      if (band.type == report::BandType::MasterData && band.name.compare(ABand, Qt::CaseInsensitive) == 0)
        FQuelle = band.source;
}

bool TfrmPreviewFR::Vorbereiten(bool AAnhaengen) {
  if (frxReport1.prepare(AAnhaengen)) return true;
  klProg->HideWaitInfo();
  ui::showMessage(frxReport1.errorText());
  return false;
}

void TfrmPreviewFR::VorLesen() {
  // On a share each page the preparation reads is a round trip of its own: read ahead in large pieces,
  // they come from the system's cache.
  db::readAheadAway(dmData->DBConnection, QStringLiteral("Druckvorschau wird erstellt ..."));
}

int TfrmPreviewFR::Zeigen() {
  klProg->HideWaitInfo();
  setReport(&frxReport1.prepared());
  UpdateStatusBar();
  connect(preview(), &report::PreviewWidget::pagesChanged, this, &TfrmPreviewFR::UpdateStatusBar, Qt::UniqueConnection);
  return ui::prompter().runModal(*this);
}

void TfrmPreviewFR::UpdateStatusBar() {
  setStatusText(QStringLiteral(" ") +
                CountText(frxReport1.prepared().pageCount(), QStringLiteral(" Seite"), QStringLiteral(" Seiten")) +
                QStringLiteral("     ") + klFormularsammlung->AFormular.Typ + QStringLiteral("     ") + FFormularName);
}

int TfrmPreviewFR::executeDB(const QString&, int AFormularID, db::Query& ADataSet) {
  setWindowTitle(QStringLiteral("Druckvorschau"));
  VorLesen();
  FTable = &ADataSet;
  FFormularID = AFormularID;
  klFormularsammlung->GetAFormularDatenFromID(AFormularID);
  FFormularKategorie = klFormularsammlung->AFormular.Kategorie;
  FormularLaden(AFormularID);
  {
    // The PDF is proposed under what is printed: "Zeugnisse 3a 2026-1", "Klassenliste 3a", a pupil's letter
    // under the form's and the pupil's name.
    const Gemeinsam g = GemeinsamVon(ADataSet);
    const bool zeugnis = FFormularKategorie == QLatin1String("Zeugnis");
    const QString halbjahr = zeugnis && AuswahlSJ > 0 ? QStringLiteral("%1-%2").arg(AuswahlSJ).arg(AuswahlHJ) : QString();
    OutputOptions o = outputOptions();
    if (zeugnis)
      o.pdfFileName = PdfDateiname({g.Schueler.isEmpty() ? QStringLiteral("Zeugnisse") : QStringLiteral("Zeugnis"),
                                    g.Schueler.isEmpty() ? g.Klasse : g.Schueler, halbjahr});
    else
      o.pdfFileName = PdfDateiname({FFormularName, g.Schueler.isEmpty() ? g.Klasse : g.Schueler});
    setOutputOptions(o);
  }
  if (frxReport1.dataBandNames().contains(QStringLiteral("Schueler"), Qt::CaseInsensitive)) {
    BandBinden(QStringLiteral("Schueler"));
    FormularArt = faKlassenliste;
  } else if (frxReport1.dataBandNames().contains(QStringLiteral("Zeugnisse"), Qt::CaseInsensitive)) {
    BandBinden(QStringLiteral("Zeugnisse"));
    FormularArt = faZensurenliste;
  } else {
    FormularArt = faFormular;
  }
  if (FormularArt != faFormular) {
    klProg->ShowWaitInfo(QStringLiteral("Druckvorschau wird erstellt."));
    if (!Vorbereiten(false)) return ui::mrCancel;
    return Zeigen();
  }
  // One report per pupil; report cards take the pupil's own form when it is a report template.
  bool erster = true;
  for (bool zeile = ADataSet.open() && !ADataSet.eof(); zeile; zeile = ADataSet.next() && !ADataSet.eof()) {
    SchuelerLoadFromDataSet(ADataSet);
    if (FFormularKategorie == QLatin1String("Zeugnis")) {
      const QString eigenes = GetSchuelerZeugnisformular(klSchueler->ID);
      const int id = eigenes.isEmpty() ? -1 : klFormularsammlung->GetIDFromName(eigenes);
      const bool fr3 = id >= 0 && klFormularsammlung->GetAFormularDatenFromID(id) >= 0 &&
                       klFormularsammlung->AFormular.Typ == QLatin1String("FR3");
      FormularLaden(fr3 ? id : FFormularID);
    }
    klProg->ShowWaitInfo(QStringLiteral("Druckvorschau für ") + klSchueler->Vorname + QLatin1Char(' ') +
                         klSchueler->Name);
    if (!Vorbereiten(!erster)) return ui::mrCancel;
    erster = false;
  }
  if (erster && !Vorbereiten(false)) return ui::mrCancel;  // no rows: the form's empty report
  return Zeigen();
}

int TfrmPreviewFR::executeFileRes(const QString&, const QString& aFileName, db::Query& ADataSet,
                                  const QString& AResName) {
  setWindowTitle(QStringLiteral("Druckvorschau"));
  VorLesen();
  FFormular = aFileName;
  FTable = &ADataSet;
  const QString datei = !aFileName.isEmpty() && QFile::exists(aFileName) ? aFileName
                        : AResName.isEmpty()                             ? QString()
                                                                         : ":/REPORTS/" + AResName + ".fr3";
  if (datei.isEmpty()) return ui::mrCancel;
  if (!frxReport1.loadTemplate(datei)) {
    ui::showMessage(frxReport1.errorText());
    return ui::mrCancel;
  }
  FFormularName = QFileInfo(datei).completeBaseName();
  {
    // A built-in list goes under its title (or its name), the class its rows share and a single pupil's name.
    QString was = AuswahlTitel.trimmed();
    if (was.isEmpty()) was = FFormularName.startsWith(QLatin1String("FR3_")) ? FFormularName.mid(4) : FFormularName;
    OutputOptions o = outputOptions();
    const Gemeinsam g = GemeinsamVon(ADataSet);
    o.pdfFileName = PdfDateiname({was, g.Klasse, g.Schueler});
    setOutputOptions(o);
  }
  QString band;
  FormularArt = FormularArtVonBaendern(frxReport1.dataBandNames(), band);
  if (!band.isEmpty()) BandBinden(band);
  klSchueler->Clear();
  if (ADataSet.open() && !ADataSet.eof() && (FormularArt == faFormular || FormularArt == faKlassenliste))
    SchuelerLoadFromDataSet(ADataSet);
  if (FormularArt == faZensurenliste) klProg->ShowWaitInfo(QString());
  if (!Vorbereiten(false)) return ui::mrCancel;
  return Zeigen();
}

int TfrmPreviewFR::executeEdit(int aFormularID) {
  FFormularID = aFormularID;
  FFormularKategorie = klFormularsammlung->AFormular.Kategorie;
  if (aFormularID > 0)
    FormularLaden(aFormularID);
  else
    frxReport1.setTemplate(report::Template::blank());
  report::DesignerWindow designer(this);
  designer.setTemplate(frxReport1.layout());
  designer.setTemplateFolder(klProg->TemplateDir());
  designer.setPreviewEnabled(false);
  designer.setSaveHandler([this, &designer](const report::Template& ALayout, bool ASaveAs) {
    return DesignerSpeichern(ALayout, ASaveAs, designer.fileName());
  });
  const int result = designer.execute();
  close();
  return result;
}

bool TfrmPreviewFR::DesignerSpeichern(const report::Template& ALayout, bool ASaveAs, const QString& ADateiname) {
  TKLFormular& f = klFormularsammlung->AFormular;
  f.Clear();
  f.Typ = QStringLiteral("FR3");
  f.Kategorie = FFormularKategorie;
  if (ASaveAs) FFormularID = -1;
  f.ID = FFormularID;
  // A form of the collection has no file name: it keeps its own name.
  f.Name = ADateiname.isEmpty() ? FFormularName : QFileInfo(ADateiname).completeBaseName();
  QString kategorie, land, schulform;
  FormularKlassifizieren(f.Name, kategorie, land, schulform);
  if (!kategorie.isEmpty()) FFormularKategorie = f.Kategorie = kategorie;
  f.GruppeA = land;
  f.GruppeB = schulform;
  const QByteArray stream = ALayout.toXml();
  if (stream.isEmpty()) return false;
  const int id = klFormularsammlung->StreamToFormularsammlung(FFormularID, QStringLiteral("FR3"), stream);
  if (id < 0) return false;
  FFormularID = id;  // a further save replaces this form instead of adding another
  FFormularName = klFormularsammlung->AFormular.Name;
  return true;
}
