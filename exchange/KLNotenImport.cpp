#include "exchange/KLNotenImport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>
#include <QXmlStreamReader>
#include <utility>

#include "core/Data.h"
#include "core/KLDB.h"
#include "core/KLEinstellungen.h"
#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "core/Kldate.h"
#include "exchange/KLImportGrenzen.h"
#include "exchange/KLKladdeHerkunft.h"
#include "grades/KLNotenpruefung.h"
#include "grades/KLNotensammlung.h"
#include "platform/db/Reading.h"
#include "platform/db/SqlText.h"
#include "platform/files/Codepages.h"
#include "platform/files/Csv.h"
#include "platform/files/Dbf.h"
#include "platform/files/ReadLimits.h"
#include "platform/files/WorkbookReader.h"
#include "platform/files/ZipArchive.h"
#include "platform/sys/Clock.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/TempFolder.h"
#include "platform/sys/XmlFile.h"
#include "platform/ui/Prompt.h"
#include "school/KLSchuelerHalbjahr.h"
#include "school/KLSchuldatenDB.h"
#include "school/klSchule.h"

namespace {

const QString kKeineDaten = QStringLiteral("Die ausgewählte Datei enthält keine verwendbaren Daten.");

QString programmName() { return klProg ? klProg->PName : QString(); }

int zahlOder(const QString& AText, int ADefault) {
  bool ok = false;
  const int n = AText.trimmed().toInt(&ok);
  return ok ? n : ADefault;
}

// A date as outside files hold it: a stored date text, a day number, or a German date.
QDate datumAus(const QVariant& AValue) {
  if (!AValue.isValid()) return {};
  if (AValue.typeId() == QMetaType::LongLong || AValue.typeId() == QMetaType::Double ||
      AValue.typeId() == QMetaType::Int) {
    const qint64 tage = qint64(AValue.toDouble());
    return tage > 0 ? QDate(1899, 12, 30).addDays(tage) : QDate();
  }
  const QString text = db::textOf(AValue).trimmed();
  const QDate d = db::dateOf(text);
  return d.isValid() ? d : TextToDate(text);
}

QDate gueltig(const QDate& ADate) { return IstDatum(ADate) ? ADate : QDate(); }

QVariant oderNull(int AValue) { return AValue < 0 ? QVariant() : QVariant(AValue); }

// A text file of grades is read whole; one far beyond any school's grades is refused before reading.
constexpr qint64 kMaxTextDatei = 256LL * 1024 * 1024;

bool lesen(const QString& AFileName, QByteArray& ABytes) {
  QFile f(AFileName);
  if (f.size() > kMaxTextDatei) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" ist zu groß für eine Notendatei und wird nicht eingelesen.")
                        .arg(QFileInfo(AFileName).fileName()));
    return false;
  }
  if (!f.open(QIODevice::ReadOnly)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(QFileInfo(AFileName).fileName()));
    return false;
  }
  ABytes = f.readAll();
  return true;
}

}  // namespace

// ---- rows and staging

namespace {

int gLaeufe = 0;   // take-overs running: their own writes change neither the subject nor the NKZ list
qint64 gLauf = 0;  // number of the latest take-over begun

// When a list read from the open file is read again: after any write to the file, but during a
// take-over only once, as its rows change neither list.
// Another file opened since (its count of writes may well be the same) counts as a write.
struct TListenStand {
  qint64 schreib = -1;
  qint64 lauf = -1;
  const void* handle = nullptr;
  QString datei;
  bool veraltet() {
    const qint64 jetzt = db::writeCount(dmData->DBConnection);
    const void* h = dmData->DBConnection.handle();
    const QString d = dmData->DBConnection.fileName();
    const bool andere = h != handle || d != datei;
    const bool alt = andere || (gLaeufe > 0 ? lauf != gLauf : jetzt != schreib);
    schreib = jetzt;
    lauf = gLauf;
    handle = h;
    datei = d;
    return alt;
  }
};

// The group of a subject key in the open file's subject list, read once per key while the file is
// unchanged (a file of grades names few subjects in many rows).
QString FachGruppe(const QString& AFachKZ) {
  static TListenStand stand;
  static QHash<QString, QString> gruppen;
  if (stand.veraltet()) gruppen.clear();
  const QString kz = AFachKZ.trimmed().toUpper();
  auto it = gruppen.find(kz);
  if (it == gruppen.end()) it = gruppen.insert(kz, klNotensammlung->GetFachGruppe(kz));
  return *it;
}

// The abbreviation whose text in list NKZ the grade is ("teilgenommen" for "TG"), as an export that
// wrote the texts gives them; the grade itself otherwise. The list is read once while the file is
// unchanged.
QString KuerzelStattText(const QString& ANote) {
  static TListenStand stand;
  static QHash<QString, QString> kuerzel;  // by text, case-folded
  if (stand.veraltet()) {
    kuerzel.clear();
    QStringList codes, texte;
    if (klOptions && klOptions->AuswahldatenRead(QStringLiteral("NKZ"), codes, texte))
      for (qsizetype i = 0; i < codes.size() && i < texte.size(); ++i)
        if (!texte[i].trimmed().isEmpty() && !kuerzel.contains(texte[i].trimmed().toCaseFolded()))
          kuerzel.insert(texte[i].trimmed().toCaseFolded(), codes[i]);
  }
  return kuerzel.value(ANote.trimmed().toCaseFolded(), ANote);
}

// The subject keys the open file knows, in capitals: those of its subject list, the absence keys the
// grade entry keeps whether the list names them or not, and those it holds entries under already (a
// class file made from it brings them back); read once while the file is unchanged.
const QSet<QString>& BekannteFaecher() {
  static TListenStand stand;
  static QSet<QString> faecher;
  if (stand.veraltet()) {
    faecher.clear();
    for (const char* fehlzeit : {"FTG", "FTGE", "FTGUE", "FST", "FSTE", "FSTUE", "VSP", "VSPE", "VSPUE"})
      faecher.insert(QString::fromLatin1(fehlzeit));
    db::Query q(&dmData->DBConnection,
                QStringLiteral("SELECT Name FROM Faecher UNION SELECT DISTINCT FachKZ FROM Notensammlung"));
    if (q.open())
      for (; !q.eof(); q.next()) faecher.insert(db::textOf(q.valueAt(0)).trimmed().toUpper());
  }
  return faecher;
}

// Why the grade of the row is none the grade cell of its subject takes; empty when it is one. Only
// with an open data file, whose grade scale and abbreviations decide.
// AWert := the grade as the scale spells it.
QString NotenZeileNoteMangel(const TNotenZeile& AZeile, QString* AWert = nullptr) {
  if (AWert) *AWert = AZeile.Note;
  if (AZeile.Note.trimmed().isEmpty() || !klProg || !klProg->DBOpen || !klNotensammlung || !dmData) return {};
  TNotenZeile z = AZeile;
  z.Note = KuerzelStattText(z.Note);
  if (AWert) *AWert = z.Note;
  QString gruppe = z.Gruppe.trimmed();
  if (gruppe.isEmpty()) gruppe = FachGruppe(z.FachKZ);
  if (gruppe.isEmpty()) gruppe = NotenGruppeErsatz(z.FachKZ.trimmed(), z.Note);
  const TKLEingabeUrteil urteil = NotenfeldPruefen(z.Note, z.FachKZ.trimmed(), gruppe);
  // A value that may be right (a long absence) is taken; the list names only what cannot be.
  if (urteil.Ergebnis != TKLEingabeUrteil::Ungueltig) {
    if (AWert) *AWert = urteil.Wert;
    return {};
  }
  QString grund = urteil.Grund.section(QStringLiteral("\n\n"), 0, 0);
  if (grund.endsWith(QLatin1Char('.'))) grund.chop(1);
  return grund;
}

}  // namespace

bool FachUnbekannt(const TNotenZeile& AZeile) {
  // Without an open data file there is no list to hold the key against.
  if (AZeile.FachKZ.trimmed().isEmpty() || !klProg || !klProg->DBOpen || !dmData) return false;
  return !BekannteFaecher().contains(AZeile.FachKZ.trimmed().toUpper());
}

QString NotenZeileMangel(const TNotenZeile& z) {
  if (z.Name.trimmed().isEmpty() || z.Vorname.trimmed().isEmpty()) return QStringLiteral("Name oder Vorname fehlt");
  if (z.SJ <= 0) return QStringLiteral("Schuljahr fehlt");
  if (z.HJ <= 0) return QStringLiteral("Halbjahr fehlt");
  if (z.FachKZ.trimmed().isEmpty()) return QStringLiteral("Fach fehlt");
  if (z.Note.isEmpty() && z.Text.isEmpty()) return QStringLiteral("weder Note noch Text");
  // A grade under a key the file does not know would be stored where no overview or report card shows it.
  if (FachUnbekannt(z))
    return QStringLiteral("Fach \"%1\" gibt es in dieser Datei nicht").arg(z.FachKZ.trimmed());
  return NotenZeileNoteMangel(z);
}

TNotenStaging::TNotenStaging() = default;
TNotenStaging::~TNotenStaging() { remove(); }

namespace {
const QString kStagingPrefix = QStringLiteral("Notenimport-");
}

void TNotenStaging::RemoveLeftovers(const QString& ATMPDir) {
  // Making the folder object removes the folders of ended runs; its own folder is never made.
  sys::RunFolder aufraeumen(ATMPDir, kStagingPrefix);
}

void TNotenStaging::remove() {
  FInsert.close();
  FInsert.setConnection(nullptr);
  FConn.close();
  FFile.clear();
  FFolder.reset();  // the folder goes with the file and its journals
}

bool TNotenStaging::create() {
  remove();
  QString parent = klProg ? klProg->TMPDir : QString();
  if (parent.isEmpty()) parent = sys::privateTempFolder(QStringLiteral("klw"));
  // A folder of this run: what a crashed run leaves behind goes at the next start.
  FFolder = std::make_unique<sys::RunFolder>(parent, kStagingPrefix);
  const QString folder = FFolder->path();
  QRandomGenerator* random = QRandomGenerator::system();
  const QString name = QStringLiteral("KLW_KDQ_Import_Notensammlung-%1.db").arg(random->generate64(), 16, 16, QLatin1Char('0'));
  FFile = QDir(folder).filePath(name);
  const QString sql = QStringLiteral(
      "CREATE TABLE IF NOT EXISTS KLW_Import_Notensammlung (ID INTEGER PRIMARY KEY AUTOINCREMENT, M BOOLEAN, "
      "MImport BOOLEAN, ID_Quelle INTEGER, BZ VARCHAR(60), SNR INTEGER, Name VARCHAR(60), Vorname VARCHAR(60), "
      "Geschlecht VARCHAR(1), Geburtsdatum DATE, Geburtsort VARCHAR(80), Schulform VARCHAR(16), Stufe INT, "
      "Klasse VARCHAR(25), Nummer INTEGER, SJ INTEGER, HJ INTEGER, FachKZ VARCHAR(25), FachName VARCHAR(150), "
      "Note VARCHAR(40), Note_N NUMERIC, Kurs VARCHAR(4), Anmerkung VARCHAR(4), Text TEXT, Bemerkung TEXT, "
      "Art INTEGER, Lehrer VARCHAR(6), Gruppe VARCHAR(16), Block INTEGER, Wertung INTEGER, Dauer NUMERIC, "
      "Wochenstunden NUMERIC, Datum DATE, HJKlasse VARCHAR(25), HJStufe INT);\n"
      "CREATE INDEX IF NOT EXISTS ixNoten ON KLW_Import_Notensammlung (\"SJ\", \"HJ\", \"Name\", \"Vorname\", \"FachKZ\")");
  // The key lives only in this process: the staged grades are unreadable to anyone else.
  if (folder.isEmpty() || !sys::createPrivateFile(FFile) || !FConn.open(FFile, db::randomScratchKey(), true) ||
      !FConn.exec(sql)) {
    remove();
    ui::showError(QStringLiteral("Die Arbeitsdatei des Imports kann im temporären Ordner nicht angelegt werden."));
    return false;
  }
  // A scratch file: a crash loses nothing that the source does not still hold, and marking every row
  // taken over does not wait for the disk.
  FConn.exec(QStringLiteral("PRAGMA synchronous=OFF"));
  FInsert.setConnection(&FConn);
  FInsert.setSql(QStringLiteral(
      "INSERT INTO KLW_Import_Notensammlung (M, MImport, BZ, SNR, Name, Vorname, Geschlecht, Geburtsdatum, "
      "Geburtsort, Schulform, Stufe, Klasse, SJ, HJ, FachKZ, FachName, Note, Kurs, Anmerkung, Text, Bemerkung, Art, "
      "Lehrer, Gruppe, ID_Quelle, HJKlasse, HJStufe) VALUES (0, 0, :BZ, :SNR, :Name, :Vorname, :Geschlecht, "
      ":Geburtsdatum, :Geburtsort, :Schulform, :Stufe, :Klasse, :SJ, :HJ, :FachKZ, :FachName, :Note, :Kurs, "
      ":Anmerkung, :Text, :Bemerkung, :Art, :Lehrer, :Gruppe, :ID_Quelle, :HJKlasse, :HJStufe)"));
  return true;
}

bool TNotenStaging::add(const TNotenZeile& z) {
  if (!isOpen()) return false;
  FInsert.setParam(QStringLiteral("BZ"), z.BZ.isEmpty() ? QVariant() : QVariant(z.BZ));
  FInsert.setParam(QStringLiteral("SNR"), oderNull(z.SNR));
  FInsert.setParam(QStringLiteral("Name"), z.Name);
  FInsert.setParam(QStringLiteral("Vorname"), z.Vorname);
  FInsert.setParam(QStringLiteral("Geschlecht"), z.Geschlecht);
  FInsert.setParam(QStringLiteral("Geburtsdatum"), gueltig(z.Geburtsdatum));
  FInsert.setParam(QStringLiteral("Geburtsort"), z.Geburtsort);
  FInsert.setParam(QStringLiteral("Schulform"), z.Schulform);
  FInsert.setParam(QStringLiteral("Stufe"), oderNull(z.Stufe));
  FInsert.setParam(QStringLiteral("Klasse"), z.Klasse);
  FInsert.setParam(QStringLiteral("SJ"), z.SJ);
  FInsert.setParam(QStringLiteral("HJ"), z.HJ);
  FInsert.setParam(QStringLiteral("FachKZ"), z.FachKZ);
  FInsert.setParam(QStringLiteral("FachName"), z.FachName);
  FInsert.setParam(QStringLiteral("Note"), z.Note);
  FInsert.setParam(QStringLiteral("Kurs"), z.Kurs);
  FInsert.setParam(QStringLiteral("Anmerkung"), z.Anmerkung);
  FInsert.setParam(QStringLiteral("Text"), z.Text);
  FInsert.setParam(QStringLiteral("Bemerkung"), z.Bemerkung);
  FInsert.setParam(QStringLiteral("Art"), oderNull(z.Art));
  FInsert.setParam(QStringLiteral("Lehrer"), z.Lehrer);
  FInsert.setParam(QStringLiteral("Gruppe"), z.Gruppe);
  FInsert.setParam(QStringLiteral("ID_Quelle"), z.SIDDatei > 0 ? QVariant(z.SIDDatei) : QVariant());
  FInsert.setParam(QStringLiteral("HJKlasse"), z.HalbjahrKlasse.isEmpty() ? QVariant() : QVariant(z.HalbjahrKlasse));
  FInsert.setParam(QStringLiteral("HJStufe"), oderNull(z.HalbjahrStufe));
  return FInsert.execute();
}

int TNotenStaging::count() {
  if (!isOpen()) return 0;
  db::Query q(&FConn, QStringLiteral("SELECT COUNT(*) FROM KLW_Import_Notensammlung"));
  return q.open() && !q.eof() ? int(q.valueAt(0).toLongLong()) : 0;
}

bool TNotenLeser::zaehlen() {
  if (++FGelesen > kMaxNotenSaetze && Verworfen.isEmpty()) Verworfen = ZuVieleNotenText(Datei);
  return Verworfen.isEmpty();
}

bool TNotenLeser::zuViele(qint64 AEintraege) {
  if (AEintraege > kMaxNotenSaetze && Verworfen.isEmpty()) Verworfen = ZuVieleNotenText(Datei);
  return !Verworfen.isEmpty();
}

void TNotenLeser::ablehnen(const QString& AWo, const QString& AGrund) {
  if (zaehlen()) Abgelehnt << AWo + QStringLiteral(": ") + AGrund;
}

bool TNotenLeser::stage(const TNotenZeile& AZeile, const QString& AWo) {
  if (!zaehlen()) return false;
  const QString mangel = NotenZeileMangel(AZeile);
  if (!mangel.isEmpty()) {
    if (FachUnbekannt(AZeile)) ++UnbekannteFaecher[AZeile.FachKZ.trimmed()];
    Abgelehnt << AWo + QStringLiteral(": ") + mangel;
    return false;
  }
  // Staged as the scale spells it ("ne" as the list's "NE").
  TNotenZeile zeile = AZeile;
  NotenZeileNoteMangel(AZeile, &zeile.Note);
  if (!Staging || !Staging->add(zeile)) {
    Abgelehnt << AWo + QStringLiteral(": konnte nicht zwischengespeichert werden");
    return false;
  }
  ++Gestaged;
  if (Fortschritt) Fortschritt(Gestaged);
  return true;
}

bool TNotenLeser::stopped() {
  // The window is kept painting and a click on "Abbrechen" seen a few times a second, not at every row.
  if (!FAnzeige.isValid() || FAnzeige.elapsed() >= 40) {
    QCoreApplication::processEvents();
    FAnzeige.start();
  }
  return !Verworfen.isEmpty() || (Stop && Stop());
}

// ---- text files

QString NotenCsvSaetze(const QString& AText, bool AFormatA, const std::function<bool(const QStringList&, int)>& AVisit) {
  if (!AFormatA) {
    int zeile = 0;
    for (qsizetype start = 0; start < AText.size();) {
      qsizetype ende = AText.indexOf(QLatin1Char('\n'), start);
      if (ende < 0) ende = AText.size();
      QStringView line = QStringView(AText).mid(start, ende - start);
      start = ende + 1;
      ++zeile;
      if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
      QStringList satz;
      for (const QStringView feld : line.tokenize(QLatin1Char(';'))) {
        if (feld.size() > files::kMaxFieldLength) return files::fieldTooLongText();
        if (satz.size() >= files::kMaxFieldsPerRecord) return files::tooManyFieldsText();
        satz << feld.toString();
      }
      if (!AVisit(satz, zeile)) break;
    }
    return {};
  }
  // ";" or tab; "," where the header line holds neither but commas, as a spreadsheet saves the table.
  bool komma = false;
  bool q = false;
  for (qsizetype i = 0; i < AText.size() && (q || AText.at(i) != QLatin1Char('\n')); ++i) {
    const QChar c = AText.at(i);
    if (c == QLatin1Char('"')) q = !q;
    if (q) continue;
    if (c == QLatin1Char(';') || c == QLatin1Char('\t')) {
      komma = false;
      break;
    }
    if (c == QLatin1Char(',')) komma = true;
  }
  return files::forEachCsvRecord(AText, komma ? QStringLiteral(",") : QStringLiteral(";\t"),
                                 [&AVisit](const QStringList& ASatz, qsizetype AZeile) { return AVisit(ASatz, int(AZeile)); });
}

namespace {

// Format A: the field of the last synonym found among the column names, trimmed.
struct SpaltenA {
  QStringList namen;
  QString wert(const QStringList& AFelder, std::initializer_list<const char*> ASynonyme) const {
    QString w;
    for (const char* s : ASynonyme) {
      for (int i = 0; i < namen.size(); ++i)
        if (namen.at(i).compare(QLatin1String(s), Qt::CaseInsensitive) == 0) w = AFelder.value(i).trimmed();
    }
    return w;
  }
};

QString zeileText(int ALine) { return QStringLiteral("Zeile ") + QString::number(ALine); }

}  // namespace

namespace {

// A record of blanks only, as empty lines give.
bool leer(const QStringList& AFelder) {
  for (const QString& f : AFelder)
    for (const QChar c : f)
      if (!c.isSpace()) return false;
  return true;
}

// A text file's records, read one at a time; a record beyond the bounds refuses the file.
bool csvLesen(TNotenLeser& L, const QString& AFileName, bool AFormatA,
              const std::function<bool(const QStringList&, int)>& AVisit) {
  QByteArray bytes;
  if (!lesen(AFileName, bytes)) return false;
  const QString text = files::decodeText(bytes);
  bytes.clear();
  // A formula-like text the export wrote with an apostrophe before it comes back as it was.
  const QString problem = NotenCsvSaetze(text, AFormatA, [&AVisit](QStringList AFelder, int AZeile) {
    for (QString& feld : AFelder) feld = files::csvTextValue(feld);
    return AVisit(AFelder, AZeile);
  });
  if (!problem.isEmpty())
    L.Verworfen = QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden. %2").arg(QFileInfo(AFileName).fileName(), problem);
  return true;
}

}  // namespace

namespace {

// The header of a format-A table: the names of its non-empty cells in order (the header's empty cells
// take no name, so the names count the fields of a data line in order); the standard names when all
// are empty.
SpaltenA kopfA(const QStringList& AFelder) {
  SpaltenA spalten;
  for (const QString& cell : AFelder.mid(0, 60))
    if (!cell.trimmed().isEmpty()) spalten.namen << cell.trimmed();
  if (spalten.namen.isEmpty())
    spalten.namen = QStringList{"SNR", "Name", "Vorname", "Geschlecht", "Geburtsdatum", "SJ", "HJ",
                                "Fachgruppe", "FachKZ", "FachName", "Note", "Kurs", "Anmerkung"};
  return spalten;
}

// One data row of a format-A table, staged or listed under AWo.
void zeileA(TNotenLeser& L, const SpaltenA& spalten, const QStringList& felder, const QString& AWo) {
  if (leer(felder)) return;
  TNotenZeile z;
  z.Name = spalten.wert(felder, {"Name"});
  if (z.Name.toUpper() == QLatin1String("NAME")) return;
  z.SNR = zahlOder(spalten.wert(felder, {"SNR", "id"}), -1);
  z.Vorname = spalten.wert(felder, {"Vorname"});
  z.Geschlecht = spalten.wert(felder, {"Geschlecht"}).toUpper();
  const QDate geb = TextToDate(spalten.wert(felder, {"Geburtsdatum", "Geburtstag"}));
  if (geb.isValid() && QDate(1899, 12, 30).daysTo(geb) > 10) z.Geburtsdatum = geb;
  z.SJ = zahlOder(spalten.wert(felder, {"SJ"}), -1);
  z.HJ = zahlOder(spalten.wert(felder, {"HJ"}), -1);
  z.FachKZ = spalten.wert(felder, {"FachKZ"});
  z.Note = spalten.wert(felder, {"Note"});
  z.Text = spalten.wert(felder, {"Text"});
  z.Geburtsort = spalten.wert(felder, {"Geburtsort"});
  z.Kurs = spalten.wert(felder, {"Kurs"});
  z.Anmerkung = spalten.wert(felder, {"Anmerkung"});
  z.FachName = spalten.wert(felder, {"Fachname"});
  z.Gruppe = spalten.wert(felder, {"Fachgruppe"});
  z.Klasse = spalten.wert(felder, {"Klasse"});
  z.Lehrer = spalten.wert(felder, {"Lehrer"});
  L.stage(z, AWo);
}

}  // namespace

bool ImportCSVFormatA(TNotenLeser& L, const QString& AFileName) {
  SpaltenA spalten;
  bool kopf = true;
  return csvLesen(L, AFileName, true, [&](const QStringList& felder, int zeile) {
    if (std::exchange(kopf, false)) {
      spalten = kopfA(felder);
      return true;
    }
    zeileA(L, spalten, felder, zeileText(zeile));
    return !L.stopped();
  });
}

bool ImportXLSX(TNotenLeser& L, const QString& AFileName) {
  // The grade export's workbook, or one edited in a spreadsheet: the columns of format A by their heading.
  QList<files::WorkbookRow> zeilen;
  QString fehler;
  if (!files::readWorkbook(AFileName, QStringLiteral("Notensammlung"), zeilen, &fehler, kMaxNotenSaetze + 2)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht eingelesen werden.\n\n%2").arg(QFileInfo(AFileName).fileName(), fehler));
    return false;
  }
  if (zeilen.isEmpty()) return true;
  if (L.zuViele(zeilen.size() - 1)) return true;
  const SpaltenA spalten = kopfA(files::rowTexts(zeilen.first()));
  for (qsizetype r = 1; r < zeilen.size(); ++r) {
    zeileA(L, spalten, files::rowTexts(zeilen.at(r)), zeileText(int(r + 1)));
    if (L.stopped()) break;
  }
  return true;
}

bool ImportCSVFormatB(TNotenLeser& L, const QString& AFileName) {
  bool kopf = true;
  return csvLesen(L, AFileName, false, [&](const QStringList& f, int zeile) {
    if (std::exchange(kopf, false) || leer(f)) return true;
    TNotenZeile z;
    z.Name = f.value(0).trimmed();
    z.Vorname = f.value(1).trimmed();
    const QDate datum = TextToDate(f.value(5).trimmed());
    if (IstDatum(datum)) {
      z.SJ = SchuljahrToJahr(SchuljahrText(QStringLiteral("/"), datum));
      z.HJ = HalbjahrOfDate(datum);
    }
    z.Gruppe = QStringLiteral("PF");
    int gruppen = 0;
    for (int k = 0; k < 50; ++k) {
      z.FachKZ = f.value(6 + 3 * k).trimmed();
      z.Note = f.value(7 + 3 * k).trimmed();
      if (z.FachKZ.isEmpty() || z.Note.isEmpty()) continue;
      ++gruppen;
      L.stage(z, zeileText(zeile) + QStringLiteral(", Fach ") + z.FachKZ);
    }
    if (gruppen == 0) L.ablehnen(zeileText(zeile), QStringLiteral("keine Note"));
    return !L.stopped();
  });
}

// ---- dBase

bool ImportDBF(TNotenLeser& L, const QString& AFileName) {
  files::DbfReader dbf;
  if (!L.DbfAnsi) dbf.decode = files::fromCp850;
  else dbf.decode = files::fromCp1252;
  if (!dbf.open(AFileName)) {
    ui::showWarning(QStringLiteral("Die dBase-Datei \"%1\" kann nicht gelesen werden:\n%2")
                        .arg(QFileInfo(AFileName).fileName(), dbf.error()));
    return false;
  }
  if (L.zuViele(dbf.recordCount())) return true;
  auto feld = [&dbf](std::initializer_list<const char*> ANamen) {
    for (const char* n : ANamen) {
      const int i = dbf.fieldIndex(QLatin1String(n));
      if (i >= 0) return i;
    }
    return -1;
  };
  const int fName = feld({"Name", "Nachname", "ZUNAME", "ZUNAME_S", "FAMILIENNA"});
  const int fPraefix = feld({"NAMENSPRAE"});
  const int fVorname = feld({"VORNAME", "VORNAME_S"});
  const int fGeb = feld({"Geburtsdatum", "Gebdatum", "GEBURTSDAT", "GEBURTSTAG", "GEBTAG", "Geboren"});
  const int fGeschlecht = feld({"Geschlecht", "Sex"});
  const int fSJ = feld({"SJ", "Schuljahr"});
  const int fHJ = feld({"HJ", "Halbjahr"});
  const int fFach = feld({"FachKZ", "Fach"});
  const int fNote = feld({"Note"});
  const int fText = feld({"Text"});
  const int fOrt = feld({"GEBORT"});
  const int fKlasse = feld({"Klasse"});
  const int fKurs = feld({"Kurs"});
  const int fAnm = feld({"Anmerkung"});
  const int fFachname = feld({"Fachname"});
  const int fBem = feld({"Bemerkung"});
  const int fLehrer = feld({"Lehrer"});
  const int fGruppe = feld({"Fachgruppe"});
  const int fStufe = feld({"Stufe"});
  const int fArt = feld({"Art"});
  QVariantList werte;
  auto text = [&werte](int AIndex) {
    if (AIndex < 0) return QString();
    const QVariant v = werte.value(AIndex);
    if (v.typeId() == QMetaType::QDate) return v.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 15);
    return v.toString().trimmed();
  };
  auto zahl = [&text](int AIndex, int ADefault) { return zahlOder(text(AIndex), ADefault); };
  for (int r = 0; r < dbf.recordCount(); ++r) {
    bool geloescht = false;
    if (!dbf.read(r, werte, &geloescht)) {
      ui::showWarning(QStringLiteral("Die dBase-Datei \"%1\" ist beschädigt:\n%2")
                          .arg(QFileInfo(AFileName).fileName(), dbf.error()));
      return false;
    }
    if (L.Fortschritt) L.Fortschritt(L.Gestaged);
    if (geloescht) continue;
    TNotenZeile z;
    z.Name = text(fName);
    if (!text(fPraefix).isEmpty()) z.Name = text(fPraefix) + QLatin1Char(' ') + z.Name;
    z.Vorname = text(fVorname);
    z.Geburtsdatum = gueltig(fGeb >= 0 && werte.value(fGeb).typeId() == QMetaType::QDate ? werte.value(fGeb).toDate()
                                                                                       : TextToDate(text(fGeb)));
    z.Geschlecht = fGeschlecht >= 0 ? GeschlechtToMW(text(fGeschlecht)) : QString();
    z.SJ = zahl(fSJ, 0);
    z.HJ = zahl(fHJ, 0);
    z.FachKZ = text(fFach);
    z.Note = text(fNote);
    z.Text = text(fText);
    if (z.Text == QLatin1String("(MEMO)")) z.Text.clear();
    z.Geburtsort = text(fOrt);
    z.Klasse = text(fKlasse);
    z.Kurs = text(fKurs);
    z.Anmerkung = text(fAnm);
    z.FachName = text(fFachname);
    z.Bemerkung = text(fBem);
    z.Lehrer = text(fLehrer);
    z.Gruppe = text(fGruppe);
    z.Stufe = qMax(-1, zahl(fStufe, -1));
    z.Art = qMax(-1, zahl(fArt, -1));
    L.stage(z, QStringLiteral("Datensatz ") + QString::number(r + 1));
    if (L.stopped()) break;
  }
  return true;
}

// ---- SQLite grade table and data files

namespace {

bool importAusQuery(TNotenLeser& L, db::Query& q, const QString& AFileName, const QSet<qint64>& AHerkunft = {}) {
  for (const char* pflicht : {"SNAME", "SVORNAME", "SGESCHLECHT", "SGEBDATUM", "SJ", "HJ", "FachKZ", "Note", "Text"}) {
    if (!q.hasField(QLatin1String(pflicht))) {
      ui::showWarning(QStringLiteral("Die Notentabelle der Datei \"%1\" hat keine Spalte \"%2\".")
                          .arg(QFileInfo(AFileName).fileName(), QLatin1String(pflicht)));
      return false;
    }
  }
  auto text = [&q](const char* AFeld) { return q.hasField(QLatin1String(AFeld)) ? q.asString(QLatin1String(AFeld)) : QString(); };
  auto zahl = [&q](const char* AFeld) {
    return q.hasField(QLatin1String(AFeld)) && !q.isNull(QLatin1String(AFeld)) ? int(q.asInteger(QLatin1String(AFeld))) : -1;
  };
  int nr = 0;
  for (; !q.eof(); q.next()) {
    ++nr;
    TNotenZeile z;
    z.Name = text("SNAME");
    z.Vorname = text("SVORNAME");
    z.Geschlecht = text("SGESCHLECHT");
    z.Geburtsdatum = gueltig(datumAus(q.value(QStringLiteral("SGEBDATUM"))));
    z.SJ = int(q.asInteger(QStringLiteral("SJ")));
    z.HJ = int(q.asInteger(QStringLiteral("HJ")));
    z.FachKZ = text("FachKZ");
    z.Note = text("Note");
    z.Text = text("Text");
    z.BZ = text("BZ");
    z.SNR = zahl("SNR");
    z.Kurs = text("Kurs");
    z.Anmerkung = text("Anmerkung");
    z.FachName = text("Fachname");
    z.Art = zahl("Art");
    z.Bemerkung = text("Bemerkung");
    z.Lehrer = text("Lehrer");
    z.Geburtsort = text("SGEBORT");
    z.Klasse = text("SKLASSE");
    z.Stufe = zahl("SSTUFE");
    z.Schulform = text("SSCHULFORM");
    z.Gruppe = q.hasField(QStringLiteral("Fachgruppe")) ? text("Fachgruppe") : text("Gruppe");
    if (!AHerkunft.isEmpty() && AHerkunft.contains(q.asInteger(QStringLiteral("SID")))) z.SIDDatei = q.asInteger(QStringLiteral("SID"));
    z.HalbjahrKlasse = text("HJKLASSE");
    z.HalbjahrStufe = zahl("HJSTUFE");
    L.stage(z, QStringLiteral("Eintrag ") + QString::number(nr));
    if (L.stopped()) break;
  }
  return true;
}

// Pupils added in the class file who have no entry there: nothing of them is taken over, which the
// list of rows left out says by name.
void NeueSchuelerOhneEintraege(TNotenLeser& L, db::Connection& AQuelle, const QSet<qint64>& AHerkunft) {
  if (!dmData || !dmData->DBConnection.isOpen()) return;
  db::Query q(&AQuelle, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum FROM Schueler WHERE ID NOT IN "
                                       "(SELECT SID FROM Notensammlung WHERE SID IS NOT NULL) ORDER BY Name, Vorname"));
  if (!q.open()) return;
  db::Query hier(&dmData->DBConnection, QStringLiteral("SELECT Geburtsdatum FROM Schueler WHERE Name=:Name COLLATE NOCASE "
                                                       "AND Vorname=:Vorname COLLATE NOCASE"));
  for (; !q.eof(); q.next()) {
    if (AHerkunft.contains(q.asInteger(QStringLiteral("ID")))) continue;
    const QString name = q.asString(QStringLiteral("Name")).trimmed();
    const QString vorname = q.asString(QStringLiteral("Vorname")).trimmed();
    const QDate geb = gueltig(datumAus(q.value(QStringLiteral("Geburtsdatum"))));
    hier.setParam(QStringLiteral("Name"), name);
    hier.setParam(QStringLiteral("Vorname"), vorname);
    bool vorhanden = false;
    if (hier.open())
      for (; !hier.eof() && !vorhanden; hier.next())
        vorhanden = !geb.isValid() || gueltig(hier.asDate(QStringLiteral("Geburtsdatum"))) == geb;
    hier.close();
    if (!vorhanden)
      L.ablehnen(QStringLiteral("Schüler %1, %2").arg(name, vorname),
                 QStringLiteral("neu in der Kladdedatei, aber ohne Einträge: wird nicht angelegt"));
  }
}

bool importSQLiteDatei(TNotenLeser& L, const QString& AFileName, bool AKladde) {
  // A wrong password is asked for again, as when a data file is opened. The connection that tried the
  // key is kept: each open of an encrypted file derives its key anew, which costs more than reading a
  // class's grades.
  db::Connection quelle;
  std::optional<QString> kennwort;
  const std::optional<SQLiteKeyProbe> vorab =
      L.Vorab ? L.Vorab->nehmen(AFileName, quelle, [] { QCoreApplication::processEvents(); }) : std::nullopt;
  if (vorab == SQLiteKeyProbe::Opened || vorab == SQLiteKeyProbe::OtherFailure) {
    kennwort = L.Vorab->kennwort();  // opened, or the open below says why not
  } else if (vorab == SQLiteKeyProbe::NoKey) {
    kennwort = QStringLiteral("");
  } else {
    // The password that opened the others does not open this file: asked for as any file's.
    if (vorab == SQLiteKeyProbe::WrongKey) ShowWrongFileKey(AFileName);
    kennwort = GetSQLiteFileKey(AFileName, &quelle);
    if (kennwort && quelle.isOpen() && !kennwort->isEmpty() && L.KennwortGefunden) L.KennwortGefunden(*kennwort);
  }
  if (!kennwort) return false;
  if (!quelle.isOpen() && !quelle.open(AFileName, *kennwort, false)) {
    ui::showWarning(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: falsches Kennwort oder keine "
                                   "Datendatei.")
                        .arg(QFileInfo(AFileName).fileName()));
    return false;
  }
  if (!TableExists(quelle, QStringLiteral("Notensammlung")) ||
      (AKladde && !TableExists(quelle, QStringLiteral("Schueler")))) {
    ui::showMessage(kKeineDaten);
    return false;
  }
  db::Query q(&quelle);
  if (AKladde) {
    // The class kept for each half-year goes with the entries (class files of earlier versions keep none).
    const bool halbjahre = TableExists(quelle, QStringLiteral("SchuelerHalbjahre"));
    q.setSql(QStringLiteral("SELECT Notensammlung.*, Notensammlung.Gruppe AS Fachgruppe"
                            ", Schueler.Name AS SNAME, Schueler.Vorname AS SVORNAME, Schueler.Geschlecht AS SGESCHLECHT"
                            ", Schueler.Geburtsdatum AS SGEBDATUM, Schueler.Geburtsort AS SGEBORT, Schueler.Klasse AS SKlasse") +
             (halbjahre ? QStringLiteral(", H.Klasse AS HJKLASSE, H.Stufe AS HJSTUFE") : QString()) +
             QStringLiteral(" FROM Notensammlung JOIN Schueler ON Notensammlung.SID=Schueler.ID") +
             (halbjahre ? QStringLiteral(" LEFT JOIN SchuelerHalbjahre H ON H.SID=Notensammlung.SID AND "
                                         "H.SJ=Notensammlung.SJ AND H.HJ=Notensammlung.HJ")
                        : QString()));
  } else {
    q.setSql(QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(quelle.resolveTableName(QStringLiteral("Notensammlung"))));
  }
  // Counted first: a table of far more entries than a school has is refused before its rows are read.
  db::Query anzahl(&quelle, QStringLiteral("SELECT COUNT(*) FROM (") + q.sql() + QLatin1Char(')'));
  if (!anzahl.open() || !q.open()) {
    ui::showWarning(QStringLiteral("Die Notentabelle der Datei \"%1\" kann nicht gelesen werden.").arg(QFileInfo(AFileName).fileName()));
    return false;
  }
  if (L.zuViele(anzahl.valueAt(0).toLongLong())) return true;
  anzahl.close();
  if (!AKladde) return importAusQuery(L, q, AFileName);
  const QSet<qint64> herkunft = KladdeHerkunftLesen(quelle);
  const bool ok = importAusQuery(L, q, AFileName, herkunft);
  q.close();
  if (ok && !L.stopped()) NeueSchuelerOhneEintraege(L, quelle, herkunft);
  return ok;
}

}  // namespace

bool ImportSQLite(TNotenLeser& L, const QString& AFileName) { return importSQLiteDatei(L, AFileName, false); }

bool ImportKladdedatei(TNotenLeser& L, const QString& AFileName) { return importSQLiteDatei(L, AFileName, true); }

// ---- grade archive

namespace {

// What the DOM's text() of the element gives: its text and that of every element below it.
QString elementText(QXmlStreamReader& x) { return x.readElementText(QXmlStreamReader::IncludeChildElements); }

bool heisst(const QXmlStreamReader& x, const char* AName) { return x.name() == QLatin1String(AName); }

// The first element of each name counts, as it did for the document tree; later ones are skipped.
void einmal(QXmlStreamReader& x, bool& AGelesen, QString& AText) {
  if (std::exchange(AGelesen, true)) x.skipCurrentElement();
  else AText = elementText(x);
}

}  // namespace

QString VXNXKopfLesen(const QByteArray& AXml, TVXNXKopf& AKopf, const QString& AFileName) {
  AKopf = TVXNXKopf();
  if (QString gestalt = sys::xmlShapeProblem(AXml); !gestalt.isEmpty()) return gestalt;
  QXmlStreamReader x(AXml);
  if (!x.readNextStartElement()) return {};
  bool pgc = false, klasse = false, schuljahr = false, halbjahr = false, zeugnisse = false;
  while (x.readNextStartElement()) {
    if (heisst(x, "PGC")) einmal(x, pgc, AKopf.pgc);
    else if (heisst(x, "Klasse")) einmal(x, klasse, AKopf.klasse);
    else if (heisst(x, "Schuljahr")) einmal(x, schuljahr, AKopf.schuljahr);
    else if (heisst(x, "Halbjahr")) einmal(x, halbjahr, AKopf.halbjahr);
    else if (heisst(x, "Zeugnisse") && !std::exchange(zeugnisse, true)) {
      int anzahl = 0;
      while (x.readNextStartElement()) {
        if (++anzahl > kMaxSchuelerSaetze) return ZuVieleSchuelerText(AFileName);
        bool faecher = false;
        while (x.readNextStartElement()) {
          if (!heisst(x, "Faecher") || std::exchange(faecher, true)) {
            x.skipCurrentElement();
            continue;
          }
          int werte = 0;
          while (x.readNextStartElement()) {
            if (++werte > kMaxZeugnisWerte) return ZuVieleZeugnisWerteText(AFileName);
            x.skipCurrentElement();
          }
        }
      }
    } else {
      x.skipCurrentElement();
    }
  }
  while (!x.atEnd()) x.readNext();
  AKopf.lesbar = !x.hasError();
  return {};
}

void VXNXZeugnisse(const QByteArray& AXml, const std::function<bool(const TVXNXZeugnis&)>& AVisit) {
  QXmlStreamReader x(AXml);
  if (!x.readNextStartElement()) return;
  while (x.readNextStartElement()) {
    if (!heisst(x, "Zeugnisse")) {
      x.skipCurrentElement();
      continue;
    }
    while (x.readNextStartElement()) {
      TVXNXZeugnis z;
      bool name = false, vorname = false, geschlecht = false, geburtsort = false, geburtsdatum = false, faecher = false;
      while (x.readNextStartElement()) {
        if (heisst(x, "Name")) einmal(x, name, z.name);
        else if (heisst(x, "Vorname")) einmal(x, vorname, z.vorname);
        else if (heisst(x, "Geschlecht")) einmal(x, geschlecht, z.geschlecht);
        else if (heisst(x, "Geburtsort")) einmal(x, geburtsort, z.geburtsort);
        else if (heisst(x, "Geburtsdatum")) einmal(x, geburtsdatum, z.geburtsdatum);
        else if (heisst(x, "Faecher") && !std::exchange(faecher, true)) {
          while (x.readNextStartElement()) {
            const QString f = x.attributes().value(QStringLiteral("F")).toString();
            z.werte.append({f, elementText(x)});
          }
        } else {
          x.skipCurrentElement();
        }
      }
      if (!AVisit(z)) return;
    }
    return;  // only the first list of reports counts
  }
}

bool ImportVXNX(TNotenLeser& L, const QString& AFileName) {
  auto fehler = [] {
    ui::TaskDialog d;
    d.title = programmName();
    d.instruction = QStringLiteral("Einlesen nicht möglich");
    d.content = QStringLiteral("Die ausgewählte Notendatei enthält keine gültigen Daten, oder das eingegebene Kennwort "
                               "ist ungültig.");
    d.icon = ui::Icon::Information;
    ui::taskDialog(d);
    return false;
  };
  // Nothing of the archive reaches the disk: the one entry needed is read into memory, and the names
  // of the entries are only compared.
  const QString name = QFileInfo(AFileName).fileName();
  // A damaged archive is no wrong password: the user is not sent to type it again and again.
  auto beschaedigt = [&name](const QString& AWarum) {
    ui::TaskDialog d;
    d.title = programmName();
    d.instruction = QStringLiteral("Einlesen nicht möglich");
    d.content = AWarum.arg(name) + QStringLiteral(" Bitte lassen Sie sich die Notendatei noch einmal geben.");
    d.icon = ui::Icon::Warning;
    ui::taskDialog(d);
    return false;
  };
  files::ZipReader zip;
  if (!zip.open(AFileName) || zip.comment() != QLatin1String("KLW VXNX-Datei") || zip.count() == 0) return fehler();
  // The message names the bound passed: one entry's, or the whole archive's.
  auto zuGross = [&] {
    QString eintrag = zip.tooLargeEntry();
    if (eintrag.size() > 80) eintrag = eintrag.left(80) + QChar(0x2026);
    L.Verworfen = eintrag.isEmpty()
                      ? QStringLiteral("Die Notendatei \"%1\" ist entpackt größer als erlaubt (mehr als %2 MB zusammen); "
                                       "sie wird nicht eingelesen.")
                            .arg(name)
                            .arg(kVXNXMaxEntry / (1024 * 1024))
                      : QStringLiteral("Die Notendatei \"%1\" enthält die Datei \"%2\", die größer ist als erlaubt (mehr "
                                       "als %3 MB); sie wird nicht eingelesen.")
                            .arg(name, eintrag)
                            .arg(kVXNXMaxEntry / (1024 * 1024));
    return true;
  };
  // The archive is read up to three times (the password tried, every entry checked, the grades read):
  // together no more than that of an archive within its bound. The sizes its directory declares are
  // checked before anything is unpacked.
  zip.setTotalLimit(3 * kVXNXMaxEntry);
  if (!zip.declaredSizesWithin(kVXNXMaxEntry, kVXNXMaxEntry)) return zuGross();
  QString kennwort;
  QString vorher;  // the password typed before
  // A wrong password is asked for again until it opens the archive or the prompt is cancelled.
  while (zip.encrypted(0)) {
    kennwort = klProg ? klProg->KLGetKennwort(QStringLiteral("Dateikennwort"), name) : QString();
    if (kennwort.isEmpty()) return fehler();
    QByteArray probe;
    if (zip.read(0, probe, kVXNXMaxEntry, kennwort) || !zip.wrongPassword()) break;
    // A password that opens another entry is right: then the first one is damaged.
    for (int i = 1; i < zip.count(); ++i)
      if (zip.read(i, probe, kVXNXMaxEntry, kennwort) || !zip.wrongPassword())
        return beschaedigt(QStringLiteral("Die Notendatei \"%1\" ist beschädigt: Das Kennwort ist richtig, aber ein "
                                          "Teil der Datei lässt sich damit nicht lesen."));
    if (kennwort == vorher)
      return beschaedigt(QStringLiteral("Das Kennwort öffnet die Notendatei \"%1\" auch beim zweiten Mal nicht. Ist es "
                                        "richtig, ist die Datei beschädigt."));
    vorher = kennwort;
    ui::prompter().messageBox(QStringLiteral("Das Kennwort für \"%1\" ist falsch.\n\nBitte geben Sie das Kennwort "
                                             "noch einmal ein.")
                                  .arg(name),
                              programmName(), ui::Icon::Warning, ui::btnOk);
  }
  const int index = zip.indexOf(QStringLiteral("KLW_Zeugnisnoten.xml"));
  QByteArray xml;
  if (index < 0) return fehler();
  if (!zip.checkAll(kVXNXMaxEntry, kennwort) || !zip.read(index, xml, kVXNXMaxEntry, kennwort)) {
    if (zip.tooLarge()) return zuGross();
    if (kennwort.isEmpty()) return fehler();
    // The password opened the first entry: what fails now is the file, not the password.
    return beschaedigt(QStringLiteral("Die Notendatei \"%1\" ist beschädigt oder enthält Teile unter einem anderen "
                                      "Kennwort und kann nicht eingelesen werden."));
  }
  zip.close();
  // Read as a stream, twice: first the head and the counts, so that an archive of more reports or values
  // than a class has is refused before anything is staged; then the reports. No tree of the document
  // is built: a few kilobytes of packed empty elements made one of hundreds of megabytes.
  TVXNXKopf kopf;
  const QString grenze = VXNXKopfLesen(xml, kopf, AFileName);
  if (!grenze.isEmpty()) {
    L.Verworfen = grenze;
    return true;
  }
  if (!kopf.lesbar || kopf.pgc != QLatin1String("KLWZGD")) return fehler();
  const int sj = SchuljahrToJahr(kopf.schuljahr);
  const int hj = zahlOder(kopf.halbjahr, 0);
  int nr = 0;
  VXNXZeugnisse(xml, [&](const TVXNXZeugnis& zeugnis) {
    ++nr;
    TNotenZeile basis;
    basis.Name = zeugnis.name.trimmed();
    basis.Vorname = zeugnis.vorname.trimmed();
    basis.Geschlecht = zeugnis.geschlecht.trimmed();
    basis.Geburtsort = zeugnis.geburtsort.trimmed();
    const QDate geb = QDate::fromString(zeugnis.geburtsdatum.trimmed().left(10), Qt::ISODate);
    if (geb.isValid() && QDate(1899, 12, 30).daysTo(geb) > 10) basis.Geburtsdatum = geb;
    basis.SJ = sj;
    basis.HJ = hj;
    basis.Klasse = kopf.klasse;
    for (const auto& [f, text] : zeugnis.werte) {
      TNotenZeile z = basis;
      z.FachKZ = GetToken(f, QLatin1Char('_'), 2);
      z.FachName = f;
      z.Gruppe = QStringLiteral("PF");
      if (f.contains(QLatin1String("Text_"))) {
        z.Text = text;
        z.Gruppe = QStringLiteral("TEXT");
      } else if (f.contains(QLatin1String("Note_"))) {
        z.Note = text.trimmed();
      }
      L.stage(z, QStringLiteral("Zeugnis %1, %2").arg(nr).arg(f));
    }
    return !L.stopped();
  });
  return true;
}

// ---- pupil XML

bool ImportXML(TNotenLeser&, const QString& AFileName) {
  // A pupil file holds no grades: whatever its root, nothing is staged, and the user learns why.
  Q_UNUSED(AFileName);
  ui::TaskDialog d;
  d.title = QStringLiteral("Datenimport Schülerdaten");
  d.instruction = QStringLiteral("Datei enthält keine verwendbaren Daten");
  d.content = QStringLiteral("Die ausgewählte XML-Datei enthält keine Daten, die sich einlesen lassen.<br><br>Entweder "
                             "wird das Format von der Importfunktion nicht unterstützt oder die Datei ist beschädigt. "
                             "<br><br>") +
              programmName() +
              QStringLiteral(" kann Schülerdaten aus XML-Dateien einlesen, die in anderen KLW-Programmen oder im "
                             "Schülerverwaltungsprogramm DANIS erzeugt wurden.");
  d.icon = ui::Icon::Information;
  ui::taskDialog(d);
  return false;
}

namespace {

QString endung(const QString& AFileName) { return QLatin1Char('.') + QFileInfo(AFileName).suffix().toUpper(); }

bool sqliteNotentabelle(const QString& ext) {
  return ext == QLatin1String(".KLWDAT") || ext == QLatin1String(".VX7DAT") || ext == QLatin1String(".DB") ||
         ext == QLatin1String(".SQLITE") || ext == QLatin1String(".KLWNOTEN");
}

bool importNachEndung(TNotenLeser& L, const QString& AFileName) {
  const QString ext = endung(AFileName);
  if (sqliteNotentabelle(ext)) return ImportSQLite(L, AFileName);
  if (ext == QLatin1String(".KLWKD")) return ImportKladdedatei(L, AFileName);
  if (ext == QLatin1String(".XML")) return ImportXML(L, AFileName);
  if (ext == QLatin1String(".TXT") || ext == QLatin1String(".CSV"))
    return L.FormatB ? ImportCSVFormatB(L, AFileName) : ImportCSVFormatA(L, AFileName);
  if (ext == QLatin1String(".DBF")) return ImportDBF(L, AFileName);
  if (ext == QLatin1String(".VXNX")) return ImportVXNX(L, AFileName);
  if (ext == QLatin1String(".XLSX") || ext == QLatin1String(".XLS")) return ImportXLSX(L, AFileName);
  return false;
}

}  // namespace

TNotenVorabOeffner::~TNotenVorabOeffner() { anhalten(); }

void TNotenVorabOeffner::starten(const QStringList& AFiles, const QString& APassword) {
  if (gestartet()) return;
  FKennwort = APassword.isNull() ? QStringLiteral("") : APassword;
  for (const QString& datei : AFiles) {
    const QString ext = endung(datei);
    if (sqliteNotentabelle(ext) || ext == QLatin1String(".KLWKD")) FPlaetze.push_back({datei, nullptr, std::nullopt, false});
  }
  // The slots stay where they are from here on: the workers only touch their own.
  const size_t anzahl = qMin<size_t>(FPlaetze.size(), size_t(qMax(1, QThread::idealThreadCount())));
  for (size_t i = 0; i < anzahl; ++i) FArbeiter.emplace_back([this] { arbeiten(); });
}

void TNotenVorabOeffner::arbeiten() {
  for (;;) {
    const size_t i = FNaechster++;
    if (FHalt || i >= FPlaetze.size()) return;
    auto verbindung = std::make_unique<db::Connection>();
    const SQLiteKeyProbe ergebnis = ProbeSQLiteFileKey(FPlaetze[i].datei, FKennwort, verbindung.get());
    const std::lock_guard<std::mutex> lock(FMutex);
    FPlaetze[i].verbindung = std::move(verbindung);
    FPlaetze[i].ergebnis = ergebnis;
    FFertig.notify_all();
  }
}

std::optional<SQLiteKeyProbe> TNotenVorabOeffner::nehmen(const QString& AFile, db::Connection& AVerbindung,
                                                         const std::function<void()>& AWarten) {
  for (Platz& p : FPlaetze) {
    if (p.genommen || p.datei != AFile) continue;
    p.genommen = true;
    std::unique_lock<std::mutex> lock(FMutex);
    // The window keeps painting while the file's open runs.
    while (!FFertig.wait_for(lock, std::chrono::milliseconds(30), [&p] { return p.ergebnis.has_value(); })) {
      if (FHalt) return std::nullopt;
      if (AWarten) {
        lock.unlock();
        AWarten();
        lock.lock();
      }
    }
    const std::unique_ptr<db::Connection> verbindung = std::move(p.verbindung);
    const SQLiteKeyProbe ergebnis = *p.ergebnis;
    lock.unlock();
    if (ergebnis == SQLiteKeyProbe::Opened) AVerbindung.takeOver(*verbindung);
    return ergebnis;
  }
  return std::nullopt;
}

void TNotenVorabOeffner::anhalten() {
  FHalt = true;
  for (std::thread& t : FArbeiter)
    if (t.joinable()) t.join();
  FArbeiter.clear();
  // Connections opened and not taken close here: no file stays open.
  for (Platz& p : FPlaetze) p.verbindung.reset();
}

bool NotenImportDatei(TNotenLeser& L, const QString& AFileName) {
  // The rows of one file are staged in one transaction: a commit for every row made a file of some
  // thousand rows take minutes. What was staged before a stop is kept.
  db::Connection* staging = L.Staging && L.Staging->isOpen() ? &L.Staging->connection() : nullptr;
  const bool eigene = staging && !staging->inTransaction() && staging->begin();
  L.Datei = AFileName;
  L.Verworfen.clear();
  const bool ok = importNachEndung(L, AFileName);
  if (!L.Verworfen.isEmpty()) {
    // A file refused as a whole leaves nothing staged.
    if (eigene && staging->inTransaction()) staging->rollback();
    L.Gestaged = 0;
    L.Abgelehnt.clear();
    ui::showWarning(L.Verworfen);
    return false;
  }
  if (eigene && staging->inTransaction() && !staging->commit()) staging->rollback();
  if (!L.UnbekannteFaecher.isEmpty()) {
    // Said once per file, also when no row of it is left to show in the list of refused rows.
    QStringList faecher;
    int zeilen = 0;
    for (auto it = L.UnbekannteFaecher.cbegin(); it != L.UnbekannteFaecher.cend(); ++it) {
      faecher << QStringLiteral("\"%1\" (%2)").arg(it.key()).arg(it.value());
      zeilen += it.value();
    }
    ui::showWarning(QStringLiteral("Die Datei \"%1\" enthält Noten zu Fächern, die es in dieser Datei nicht gibt: %2. "
                                   "Diese %3 Einträge werden nicht eingelesen.\n\nBitte legen Sie die Fächer in der "
                                   "Fächerliste an oder ändern Sie die Fachkürzel in der Importdatei, und lesen Sie "
                                   "die Datei dann erneut ein.")
                        .arg(QFileInfo(AFileName).fileName(), faecher.join(QStringLiteral(", ")))
                        .arg(zeilen));
  }
  if (ok && L.Gestaged == 0 && L.Abgelehnt.isEmpty() && !(L.Stop && L.Stop())) {
    ui::showWarning(KeineNotenText(AFileName));
    return false;
  }
  return ok;
}

void HalbjahrAusEintrag(const QString& AEintrag, int& ASJ, int& AHJ) {
  ASJ = AEintrag.isEmpty() ? -1 : zahlOder(GetToken(AEintrag, QLatin1Char('-'), 1), -1);
  AHJ = AEintrag.isEmpty() ? -1 : zahlOder(GetToken(AEintrag, QLatin1Char('-'), 2), -1);
}

// ---- take-over

QString NotenGruppeErsatz(const QString& AFachKZ, const QString& ANote) {
  static const QStringList fehlzeiten{"FTG", "FTGE", "FTGUE", "FST", "FSTE", "FSTUE", "VSP", "VSPE", "VSPUE"};
  if (fehlzeiten.contains(AFachKZ.toUpper())) return QStringLiteral("FEHLZEITEN");
  return ANote.isEmpty() ? QStringLiteral("TEXT") : QStringLiteral("PF");
}

namespace {

QString schuelerSchluessel(const QString& AName, const QString& AVorname) {
  return AName.trimmed().toCaseFolded() + QChar(0x1F) + AVorname.trimmed().toCaseFolded();
}

}  // namespace

void TNotenUebernahme::SchuelerLaden() {
  FSchueler.clear();
  FSchuelerNachID.clear();
  db::Query q(&dmData->DBConnection, QStringLiteral("SELECT ID, Name, Vorname, Geburtsdatum, Klasse, MLock FROM Schueler"));
  if (!q.open()) return;
  for (; !q.eof(); q.next()) {
    const int id = int(q.asInteger(QStringLiteral("ID")));
    const Stand stand{q.asString(QStringLiteral("Name")), q.asString(QStringLiteral("Vorname")),
                      q.asString(QStringLiteral("Klasse")), q.asDate(QStringLiteral("Geburtsdatum")),
                      q.asBool(QStringLiteral("MLock"))};
    FSchueler[schuelerSchluessel(stand.Name, stand.Vorname)] << Kandidat{id, stand.Geburtsdatum, stand.Gesperrt};
    FSchuelerNachID.insert(id, stand);
  }
  FGeladen = true;
}

int TNotenUebernahme::SchuelerSuchen(const TNotenZeile& z) {
  if (!FGeladen) SchuelerLaden();
  if (z.SIDDatei > 0) {
    // A pupil of this file is found by his ID whatever was corrected in his name or birth date since.
    // Where neither his name nor his birth date agrees, the ID is another pupil's now (an earlier class
    // file, the data file restored in between): the row is refused, not given to him.
    const auto it = FSchuelerNachID.constFind(z.SIDDatei);
    if (it != FSchuelerNachID.constEnd()) {
      const bool stimmt = schuelerSchluessel(z.Name, z.Vorname) == schuelerSchluessel(it->Name, it->Vorname) ||
                          (IstDatum(z.Geburtsdatum) && it->Geburtsdatum == z.Geburtsdatum);
      if (!stimmt) return -96;
      return it->Gesperrt ? -98 : int(z.SIDDatei);
    }
    if (const int wieder = FWiederAngelegt.value(z.SIDDatei, -1); wieder > 0) return wieder;
  }
  const QList<Kandidat> kandidaten = FSchueler.value(schuelerSchluessel(z.Name, z.Vorname));
  int id = -1;
  bool gesperrt = false;
  for (const Kandidat& k : kandidaten) {
    if (IstDatum(z.Geburtsdatum) && k.Geburtsdatum != z.Geburtsdatum) continue;
    if (id != -1) return -99;
    id = k.ID;
    gesperrt = k.Gesperrt;
  }
  if (id == -1 && z.SIDDatei > 0) return -97;
  return gesperrt ? -98 : id;
}

namespace {

QString datumText(const QDate& ADatum) { return ADatum.toString(QStringLiteral("dd.MM.yyyy")); }

QString schuelerName(const QString& AName, const QString& AVorname) {
  return AName.trimmed() + QStringLiteral(", ") + AVorname.trimmed();
}

QString schuelerNameGeb(const TNotenZeile& z) {
  return schuelerName(z.Name, z.Vorname) +
         (IstDatum(z.Geburtsdatum) ? QStringLiteral(" (") + datumText(z.Geburtsdatum) + QLatin1Char(')') : QString());
}

TNotenZeile stagingZeile(const db::Query& q) {
  TNotenZeile z;
  z.Name = q.asString(QStringLiteral("Name"));
  z.Vorname = q.asString(QStringLiteral("Vorname"));
  z.Geschlecht = q.asString(QStringLiteral("Geschlecht"));
  z.Geburtsdatum = gueltig(q.asDate(QStringLiteral("Geburtsdatum")));
  z.Geburtsort = q.asString(QStringLiteral("Geburtsort"));
  z.Klasse = q.asString(QStringLiteral("Klasse"));
  z.Stufe = q.isNull(QStringLiteral("Stufe")) ? -1 : int(q.asInteger(QStringLiteral("Stufe")));
  z.Schulform = q.asString(QStringLiteral("Schulform"));
  z.SJ = int(q.asInteger(QStringLiteral("SJ")));
  z.HJ = int(q.asInteger(QStringLiteral("HJ")));
  z.FachKZ = q.asString(QStringLiteral("FachKZ"));
  z.FachName = q.asString(QStringLiteral("FachName"));
  z.Note = q.asString(QStringLiteral("Note"));
  z.Text = q.asString(QStringLiteral("Text"));
  z.Kurs = q.asString(QStringLiteral("Kurs"));
  z.Anmerkung = q.asString(QStringLiteral("Anmerkung"));
  z.Lehrer = q.asString(QStringLiteral("Lehrer"));
  z.Gruppe = q.asString(QStringLiteral("Gruppe"));
  z.SIDDatei = q.isNull(QStringLiteral("ID_Quelle")) ? -1 : q.asInteger(QStringLiteral("ID_Quelle"));
  z.HalbjahrKlasse = q.asString(QStringLiteral("HJKlasse"));
  z.HalbjahrStufe = q.isNull(QStringLiteral("HJStufe")) ? -1 : int(q.asInteger(QStringLiteral("HJStufe")));
  return z;
}

}  // namespace

void TNotenUebernahme::SchuelerHinweise(const TNotenZeile& z, int ASID) {
  const auto it = FSchuelerNachID.constFind(ASID);
  if (it == FSchuelerNachID.constEnd()) return;
  const auto nennen = [this, ASID](const QString& AArt, const QString& AText) {
    const QString schluessel = QString::number(ASID) + QLatin1Char('/') + AArt;
    if (FGenannt.contains(schluessel)) return;
    FGenannt.insert(schluessel);
    Hinweise << AText;
  };
  const QString hier = schuelerName(it->Name, it->Vorname);
  if (z.SIDDatei == ASID) {
    if (schuelerSchluessel(z.Name, z.Vorname) != schuelerSchluessel(it->Name, it->Vorname))
      nennen(QStringLiteral("Name"), QStringLiteral("%1: heißt in dieser Datei inzwischen \"%2\"; die Einträge wurden dort "
                                                    "übernommen")
                                         .arg(schuelerName(z.Name, z.Vorname), hier));
    if (IstDatum(z.Geburtsdatum) && IstDatum(it->Geburtsdatum) && z.Geburtsdatum != it->Geburtsdatum)
      nennen(QStringLiteral("Geburtsdatum"), QStringLiteral("%1: Geburtsdatum in der Kladdedatei %2, in dieser Datei inzwischen "
                                                            "%3; die Einträge wurden dort übernommen")
                                                 .arg(hier, datumText(z.Geburtsdatum), datumText(it->Geburtsdatum)));
  }
  if (it->Klasse.trimmed() == QLatin1String("<AB>"))
    nennen(QStringLiteral("Abgang"), QStringLiteral("%1: ist abgegangen (Klasse <AB>); die Einträge wurden trotzdem übernommen")
                                         .arg(hier));
}

bool TNotenUebernahme::KlasseDerDatei(const TNotenZeile& z, int ASID) {
  // The file names the pupil's class, level and school form: a pupil made from its grades gets them.
  // A leaver's "<AB>" is no class to begin with.
  const QString klasse = z.Klasse.trimmed();
  const bool mitKlasse = !klasse.isEmpty() && klasse != QLatin1String("<AB>");
  if (!mitKlasse && z.Stufe < 1 && z.Schulform.trimmed().isEmpty()) return true;
  db::Query& q = Vorbereitet(FKlasseSetzen, dmData->DBConnection,
                             QStringLiteral("UPDATE Schueler SET Klasse = COALESCE(:Klasse, Klasse), "
                                            "Stufe = COALESCE(:Stufe, Stufe), Schulform = COALESCE(:Schulform, Schulform) "
                                            "WHERE ID = :ID"));
  q.setParam(QStringLiteral("Klasse"), mitKlasse ? QVariant(klasse) : QVariant());
  q.setParam(QStringLiteral("Stufe"), z.Stufe >= 1 && z.Stufe <= 13 ? QVariant(z.Stufe) : QVariant());
  q.setParam(QStringLiteral("Schulform"), z.Schulform.trimmed().isEmpty() ? QVariant() : QVariant(z.Schulform.trimmed()));
  q.setParam(QStringLiteral("ID"), ASID);
  return q.execute();
}

void TNotenUebernahme::SchuelerAngelegt(const TNotenZeile& z, int ASID) {
  FSchueler[schuelerSchluessel(z.Name, z.Vorname)] << Kandidat{ASID, z.Geburtsdatum, false};
  FSchuelerNachID.insert(ASID, Stand{z.Name, z.Vorname, QString(), z.Geburtsdatum, false});
  if (z.SIDDatei > 0) FWiederAngelegt.insert(z.SIDDatei, ASID);
  Angelegt << schuelerNameGeb(z);
  Hinweise << schuelerNameGeb(z) + (z.SIDDatei > 0 ? QStringLiteral(": in dieser Datei gelöscht, nachdem die Kladdedatei "
                                                                    "erstellt wurde; neu angelegt")
                                                   : QStringLiteral(": neu angelegt"));
}

TNotenNeueSchueler TNotenUebernahme::NeueSchueler(TNotenStaging& AStaging, const QList<qint64>& AIDs) {
  TNotenNeueSchueler ergebnis;
  if (!AStaging.isOpen() || !dmData || !dmData->DBConnection.isOpen()) return ergebnis;
  if (!FGeladen) SchuelerLaden();
  db::Query q(&AStaging.connection(), QStringLiteral("SELECT * FROM KLW_Import_Notensammlung WHERE ID=:ID AND "
                                                     "(MImport IS NULL OR MImport=0)"));
  QSet<QString> gesehen;
  for (const qint64 id : AIDs) {
    q.setParam(QStringLiteral("ID"), id);
    const bool da = q.open() && !q.eof();
    const TNotenZeile z = da ? stagingZeile(q) : TNotenZeile();
    q.close();
    if (!da || !NotenZeileMangel(z).isEmpty()) continue;
    const int sid = SchuelerSuchen(z);
    if (sid != -1 && sid != -97) continue;
    const QString name = schuelerNameGeb(z);
    const QString schluessel = z.SIDDatei > 0 ? QString::number(z.SIDDatei) : schuelerSchluessel(z.Name, z.Vorname) + name;
    if (gesehen.contains(schluessel)) continue;
    gesehen.insert(schluessel);
    ergebnis.Neu << name;
    if (sid == -97) ergebnis.Geloescht << name;
  }
  return ergebnis;
}

namespace {

// SQLite's UPPER: ASCII letters only, as the key of an entry was compared so far.
QString asciiGross(const QString& AText) {
  QString t = AText;
  for (QChar& c : t)
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
  return t;
}

// The columns of an entry that a take-over writes and compares (the day of the take-over aside).
const QStringList kEintragSpalten{QStringLiteral("SID"),      QStringLiteral("SJ"),     QStringLiteral("HJ"),
                                  QStringLiteral("FachKZ"),   QStringLiteral("Gruppe"), QStringLiteral("FachName"),
                                  QStringLiteral("Lehrer"),   QStringLiteral("Kurs"),   QStringLiteral("Anmerkung"),
                                  QStringLiteral("Text"),     QStringLiteral("Note"),   QStringLiteral("Note_N")};

QString halbjahrSchluessel(int ASID, int ASJ, int AHJ) {
  return QString::number(ASID) + QLatin1Char('/') + QString::number(ASJ) + QLatin1Char('/') + QString::number(AHJ);
}

}  // namespace

db::Query& TNotenUebernahme::Vorbereitet(std::unique_ptr<db::Query>& AQuery, db::Connection& AConn, const QString& ASql) {
  if (!AQuery || AQuery->connection() != &AConn) AQuery = std::make_unique<db::Query>(&AConn, ASql);
  return *AQuery;
}

TNotenUebernahme::Eintraege* TNotenUebernahme::EintraegeVon(int ASID, int ASJ, int AHJ) {
  // The entries of a pupil's half-year are read once: looking each one up in the data file made the
  // take-over of many entries of one pupil grow with the square of their number.
  const QString schluessel = halbjahrSchluessel(ASID, ASJ, AHJ);
  auto it = FEintraege.find(schluessel);
  if (it != FEintraege.end()) return &it.value();
  db::Query& such = Vorbereitet(FEintraegeLesen, dmData->DBConnection,
                                QStringLiteral("SELECT ID, %1 FROM Notensammlung WHERE SID=:SID "
                                               "AND SJ=:SJ AND HJ=:HJ ORDER BY ID")
                                    .arg(kEintragSpalten.join(QStringLiteral(", "))));
  such.setParam(QStringLiteral("SID"), ASID);
  such.setParam(QStringLiteral("SJ"), ASJ);
  such.setParam(QStringLiteral("HJ"), AHJ);
  if (!such.open()) return nullptr;
  Eintraege eintraege;
  for (; !such.eof(); such.next()) {
    const QString fach = asciiGross(such.asString(QStringLiteral("FachKZ")));
    if (eintraege.contains(fach)) continue;  // the first of several rows of one key, as before
    Eintrag e{such.asInteger(QStringLiteral("ID")), such.asString(QStringLiteral("Text")),
              such.asString(QStringLiteral("Note")), {}};
    for (const QString& spalte : kEintragSpalten) e.Gespeichert.insert(spalte, such.value(spalte));
    eintraege.insert(fach, e);
  }
  such.close();
  return &FEintraege.insert(schluessel, eintraege).value();
}

QString NotenTextAnfuegen(const QString& AAlt, const QString& ANeu) {
  if (AAlt.isEmpty()) return ANeu;
  if (ANeu.isEmpty() || AAlt == ANeu || AAlt.endsWith(QLatin1Char(' ') + ANeu)) return AAlt;
  return AAlt + QLatin1Char(' ') + ANeu;
}

namespace {

// What the grade entry writes into a row besides the grade: its origin, no weighting, no block, no
// report card or subject of its own.
QList<QPair<QString, QVariant>> EintragStandard() {
  return {{QStringLiteral("Art"), NotenartNote},
          {QStringLiteral("Wertung"), -1},
          {QStringLiteral("Block"), 0},
          {QStringLiteral("ZID"), -1},
          {QStringLiteral("FID"), -1}};
}

}  // namespace

bool TNotenUebernahme::SchreibeEintrag(const TNotenZeile& z, int ASID) {
  db::Connection& c = dmData->DBConnection;
  Eintraege* eintraege = EintraegeVon(ASID, z.SJ, z.HJ);
  if (!eintraege) return false;
  if (!FHeute.isValid()) FHeute = sys::today();
  const QString fach = asciiGross(z.FachKZ);
  const auto gefunden = eintraege->constFind(fach);
  const bool vorhanden = gefunden != eintraege->constEnd();
  const qint64 id = vorhanden ? gefunden->ID : -1;
  const QString alterText = vorhanden ? gefunden->Text : QString();
  const QString alteNote = vorhanden ? gefunden->Note : QString();
  // A grade whose sign a spreadsheet may have dropped replaces the stored one only when the user says so.
  const bool noteBehalten = vorhanden && VorzeichenErsetzen && NurVorzeichenAnders(z.Note, alteNote) &&
                            !VorzeichenErsetzen(z, alteNote);

  QString text = z.Text;
  if (Anfuegen) text = NotenTextAnfuegen(alterText, z.Text);
  QString gruppe = z.Gruppe;
  if (gruppe.isEmpty() && klNotensammlung) {
    // The subject list does not change while the rows are taken over: each key is looked up once.
    const QString kz = z.FachKZ.toUpper();
    auto g = FGruppen.constFind(kz);
    if (g == FGruppen.constEnd()) g = FGruppen.insert(kz, klNotensammlung->GetFachGruppe(z.FachKZ));
    gruppe = *g;
  }
  if (gruppe.isEmpty()) gruppe = NotenGruppeErsatz(z.FachKZ, z.Note);
  bool zahl = false;
  const int noteN = z.Note.trimmed().toInt(&zahl);

  // An existing entry keeps what the file leaves empty: an import fills, it never blanks a grade or text.
  QList<QPair<QString, QVariant>> werte{{QStringLiteral("SID"), ASID},
                                        {QStringLiteral("SJ"), z.SJ},
                                        {QStringLiteral("HJ"), z.HJ},
                                        {QStringLiteral("FachKZ"), z.FachKZ},
                                        {QStringLiteral("Datum"), FHeute}};
  const auto fuellt = [vorhanden](const QString& AWert) { return !vorhanden || !AWert.trimmed().isEmpty(); };
  if (fuellt(z.Gruppe)) werte.append({QStringLiteral("Gruppe"), gruppe});
  for (const auto& [spalte, wert] : {std::pair{QStringLiteral("FachName"), z.FachName}, std::pair{QStringLiteral("Lehrer"), z.Lehrer},
                                     std::pair{QStringLiteral("Kurs"), z.Kurs}, std::pair{QStringLiteral("Anmerkung"), z.Anmerkung},
                                     std::pair{QStringLiteral("Text"), text}})
    if (fuellt(wert)) werte.append({spalte, wert});
  if (fuellt(z.Note) && !noteBehalten) {
    werte.append({QStringLiteral("Note"), z.Note});
    werte.append({QStringLiteral("Note_N"), zahl && noteN >= 0 ? QVariant(noteN) : QVariant()});
  }
  // A row that holds what is stored is taken over without a write and counted as unchanged.
  if (vorhanden && EintragGleich(*gefunden, werte)) {
    Unveraendert = true;
    return true;
  }
  Eintrag geschrieben{-1, fuellt(text) ? text : alterText, fuellt(z.Note) && !noteBehalten ? z.Note : alteNote,
                      vorhanden ? gefunden->Gespeichert : QHash<QString, QVariant>()};
  for (const auto& [spalte, wert] : werte) geschrieben.Gespeichert.insert(spalte, wert);
  QStringList spalten, setzen;
  for (const auto& [spalte, wert] : werte) {
    spalten << spalte;
    setzen << spalte + QStringLiteral("=:") + spalte;
  }
  // The columns the grade entry writes: a new row gets them, a stored one keeps its own.
  for (const auto& [spalte, wert] : EintragStandard()) {
    spalten << spalte;
    setzen << spalte + QStringLiteral("=COALESCE(") + spalte + QStringLiteral(", :") + spalte + QLatin1Char(')');
    werte.append({spalte, wert});
  }
  const QString sql = vorhanden ? QStringLiteral("UPDATE Notensammlung SET %1 WHERE ID=:ID").arg(setzen.join(QStringLiteral(", ")))
                                : QStringLiteral("INSERT INTO Notensammlung (%1) VALUES (:%2)")
                                      .arg(spalten.join(QStringLiteral(", ")), spalten.join(QStringLiteral(", :")));
  // The rows of a file fill the same columns: a handful of statements serve them all.
  std::shared_ptr<db::Query>& vorbereitet = FSchreiben[sql];
  if (!vorbereitet || vorbereitet->connection() != &c) vorbereitet = std::make_shared<db::Query>(&c, sql);
  db::Query& w = *vorbereitet;
  if (vorhanden) w.setParam(QStringLiteral("ID"), id);
  for (const auto& [spalte, wert] : werte) w.setParam(spalte, wert);
  if (!w.execute()) {
    FEintraege.remove(halbjahrSchluessel(ASID, z.SJ, z.HJ));  // read again after a rollback
    return false;
  }
  geschrieben.ID = vorhanden ? id : c.lastInsertId();
  eintraege->insert(fach, geschrieben);
  return true;
}

bool TNotenUebernahme::HalbjahrMerken(const TNotenZeile& z, int ASID) {
  // The card of this half-year prints the class the class file kept for it, else the pupil's class now
  // (in the school year the school data stand in).
  if (FHalbjahrGemerkt.contains(halbjahrSchluessel(ASID, z.SJ, z.HJ))) return true;
  if (!FHalbjahre) FHalbjahre = std::make_unique<TSchuelerHalbjahrMerker>(dmData->DBConnection);
  return z.HalbjahrKlasse.isEmpty() ? FHalbjahre->EintragMerken(ASID, z.SJ, z.HJ)
                                    : FHalbjahre->Uebernehmen(ASID, z.SJ, z.HJ, z.HalbjahrKlasse, z.HalbjahrStufe);
}

bool TNotenUebernahme::EintragGleich(const Eintrag& AEintrag, const QList<QPair<QString, QVariant>>& AWerte) {
  bool gleich = true;
  for (const auto& [spalte, wert] : AWerte) {
    if (spalte == QLatin1String("Datum")) continue;  // the day of the take-over, not a value of the file
    const QVariant alt = AEintrag.Gespeichert.value(spalte);
    if (spalte == QLatin1String("Note_N") || spalte == QLatin1String("SID") || spalte == QLatin1String("SJ") ||
        spalte == QLatin1String("HJ"))
      gleich = (alt.isNull() && wert.isNull()) || (!alt.isNull() && !wert.isNull() && alt.toLongLong() == wert.toLongLong());
    else
      gleich = db::textOf(alt) == db::textOf(wert);
    if (!gleich) break;
  }
  return gleich;
}

bool NurVorzeichenAnders(const QString& ANote, const QString& AGespeichert) {
  const auto stufe = [](const QString& ANoteText) {
    QString t = ANoteText.trimmed();
    while (t.startsWith(QLatin1Char('+')) || t.startsWith(QLatin1Char('-'))) t.remove(0, 1);
    while (t.endsWith(QLatin1Char('+')) || t.endsWith(QLatin1Char('-'))) t.chop(1);
    return t.trimmed();
  };
  const QString a = stufe(ANote);
  return !a.isEmpty() && a == stufe(AGespeichert) && ANote.trimmed() != AGespeichert.trimmed();
}

TNotenUebernahme::TNotenUebernahme() {
  ++gLaeufe;
  ++gLauf;
}

TNotenUebernahme::~TNotenUebernahme() { --gLaeufe; }

void TNotenUebernahme::MarkierungenZuruecknehmen(TNotenStaging& AStaging) {
  FHalbjahrGemerkt.clear();  // rolled back with the entries
  if (!AStaging.isOpen()) return;
  db::Query q(&AStaging.connection(), QStringLiteral("UPDATE KLW_Import_Notensammlung SET M=1, MImport=0 WHERE ID=:ID"));
  for (const qint64 id : std::exchange(FMarkiert, {})) {
    q.setParam(QStringLiteral("ID"), id);
    q.execute();
  }
}

bool TNotenUebernahme::Uebernehmen(TNotenStaging& AStaging, qint64 AID) {
  Grund.clear();
  Unveraendert = false;
  if (!AStaging.isOpen() || !dmData || !dmData->DBConnection.isOpen()) {
    Grund = QStringLiteral("keine Datei geöffnet");
    return false;
  }
  db::Query& q = Vorbereitet(FZeileLesen, AStaging.connection(), QStringLiteral("SELECT * FROM KLW_Import_Notensammlung WHERE ID=:ID"));
  q.setParam(QStringLiteral("ID"), AID);
  if (!q.open() || q.eof()) {
    q.close();
    Grund = QStringLiteral("Eintrag nicht gefunden");
    return false;
  }
  if (q.asBool(QStringLiteral("MImport"))) {
    q.close();
    Grund = QStringLiteral("bereits übernommen");
    return false;
  }
  const TNotenZeile z = stagingZeile(q);
  q.close();

  // The row is checked before its pupil is looked up, so an unusable row never creates a pupil.
  Grund = NotenZeileMangel(z);
  if (!Grund.isEmpty()) return false;
  int sid = SchuelerSuchen(z);
  if (sid == -99) {
    Grund = QStringLiteral("mehrere Schüler dieses Namens");
    return false;
  }
  if (sid == -98) {
    Grund = QStringLiteral("Schüler gesperrt");
    return false;
  }
  if (sid == -96) {
    const Stand anderer = FSchuelerNachID.value(z.SIDDatei);
    Grund = QStringLiteral("die Schüler-ID der Kladdedatei gehört in dieser Datei zu \"%1\" (Name und Geburtsdatum "
                           "weichen ab); nicht übernommen")
                .arg(schuelerName(anderer.Name, anderer.Vorname));
    return false;
  }
  if (sid == -97 && NurVorhandene) {
    Grund = QStringLiteral("Schüler wurde in dieser Datei gelöscht, nachdem die Kladdedatei erstellt wurde");
    return false;
  }
  if (sid < 0 && NurVorhandene) {
    Grund = QStringLiteral("Schüler nicht vorhanden");
    return false;
  }

  // Pupil, entry and the half-year's class are written together or not at all. A row that only writes
  // its entry is one statement, whole by itself: a savepoint around it had every page it touched
  // encrypted once more into the savepoint's journal, which made the most of a take-over's time.
  db::Connection& c = dmData->DBConnection;
  const bool einzeln = sid > 0 && FHalbjahrGemerkt.contains(halbjahrSchluessel(sid, z.SJ, z.HJ));
  if (!einzeln && !c.exec(QStringLiteral("SAVEPOINT Notenuebernahme"))) {
    Grund = QStringLiteral("Datei nicht beschreibbar");
    return false;
  }
  bool neu = false;
  if (sid < 0) {
    sid = SchuelerFindOrInsert(z.Name, z.Vorname, z.Geschlecht, z.Geburtsdatum, z.Geburtsort, true);
    neu = sid > 0;
    if (neu && !KlasseDerDatei(z, sid)) sid = -1;
  }
  const bool ok = sid > 0 && SchreibeEintrag(z, sid) && (Unveraendert || HalbjahrMerken(z, sid));
  if (!ok) {
    if (sid > 0) FEintraege.remove(halbjahrSchluessel(sid, z.SJ, z.HJ));
    // A full disk may have rolled back the whole transaction, savepoint and all.
    if (!einzeln && c.inTransaction()) {
      c.exec(QStringLiteral("ROLLBACK TO Notenuebernahme"));
      c.exec(QStringLiteral("RELEASE Notenuebernahme"));
    }
    Grund = sid > 0 ? QStringLiteral("Eintrag konnte nicht gespeichert werden")
                    : QStringLiteral("Schüler konnte nicht angelegt werden");
    return false;
  }
  if (!einzeln && !c.exec(QStringLiteral("RELEASE Notenuebernahme"))) {
    FEintraege.remove(halbjahrSchluessel(sid, z.SJ, z.HJ));
    Grund = QStringLiteral("Eintrag konnte nicht gespeichert werden");
    return false;
  }
  if (!Unveraendert) FHalbjahrGemerkt.insert(halbjahrSchluessel(sid, z.SJ, z.HJ));
  if (neu) SchuelerAngelegt(z, sid);
  else SchuelerHinweise(z, sid);

  db::Query& mark = Vorbereitet(FZeileMarkieren, AStaging.connection(),
                                QStringLiteral("UPDATE KLW_Import_Notensammlung SET M=0, MImport=1 WHERE ID=:ID"));
  mark.setParam(QStringLiteral("ID"), AID);
  if (!mark.execute()) {
    Grund = QStringLiteral("Eintrag gespeichert, Markierung nicht");
    return false;
  }
  FMarkiert << AID;
  return true;
}
