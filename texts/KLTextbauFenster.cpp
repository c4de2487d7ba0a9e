// The text-module store's lists and the operations that open its windows.
#include <QApplication>
#include <QLabel>

#include "core/KLProg.h"
#include "core/KLSystem.h"
#include "grades/KLNotensammlung.h"
#include "platform/ui/Prompt.h"
#include "texts/KLTextbau.h"
#include "texts/fBereichRename.h"
#include "texts/fTBEditEx.h"
#include "texts/fTBImportTabelle.h"
#include "texts/fTBNummer.h"
#include "texts/fTBPreviewFR.h"
#include "texts/fTBSelect.h"
#include "texts/fTBTabelle.h"

// Copies Sammlungen and puts "1" in front when it is missing, so the selection list always offers
// collection 1 and is never empty. Example: {"3","5"} gives {"1","3","5"}; {"2","1"} stays as it
// is.
QStringList TKLTextbausteine::SammlungenAuswahl() const {
  QStringList items = Sammlungen;
  if (!items.contains(QStringLiteral("1"))) items.prepend(QStringLiteral("1"));
  return items;
}

// Returns the position of ASammlungID in the selection list. If the ID is not there, it switches
// to the list's first entry and calls SetFachbereiche before returning 0. Example: ASammlungID 7
// with the list {"1","3"} gives index -1, so ASammlungID becomes 1 and the result is 0.
int TKLTextbausteine::AuswahlSammlung() {
  const QStringList items = SammlungenAuswahl();
  const qsizetype i = items.indexOf(QString::number(ASammlungID));
  if (i >= 0) return int(i);
  // The list always holds "1", so entry 0 exists and the "1" default is never used.
  ASammlungID = items.value(0, QStringLiteral("1")).toInt();
  SetFachbereiche();
  return 0;
}

// Matches ABereich against Bereiche in three passes of falling priority: exact match, then
// case-insensitive match, then the entry whose GetFachTBKategorie equals ABereich. Later passes
// run only while nothing has been found. With no match, or an empty ABereich, ABereich is cleared,
// which turns the area filter off. Example: "deutsch" against {"Deutsch"} fails the first pass and
// gives "Deutsch" in the second.
QString TKLTextbausteine::AuswahlBereich() {
  QString bereich;
  if (!ABereich.isEmpty()) {
    for (const QString& b : Bereiche)
      if (b == ABereich) bereich = b;
    for (const QString& b : Bereiche)
      if (bereich.isEmpty() && b.compare(ABereich, Qt::CaseInsensitive) == 0) bereich = b;
    for (const QString& b : Bereiche)
      if (bereich.isEmpty() && TKLNotensammlung::GetFachTBKategorie(b) == ABereich) bereich = b;
  }
  ABereich = bereich;
  return bereich;
}

// The stored format alone is enough; if it is neither RTF nor WPT, the text itself is still
// checked for rich text.
bool TKLTextbausteine::Formatiert(const QString& AFormat, const QString& AText) {
  return AFormat == QLatin1String("RTF") || AFormat == QLatin1String("WPT") || IsRTFText(AText);
}

// A formatted module cannot be shown as plain text in a list, so it appears as APrefix followed by
// its code.
QString TKLTextbausteine::ListenText(const TKLTextbaustein& ABaustein, const QString& APrefix) {
  return Formatiert(ABaustein.Format, ABaustein.Text) ? APrefix + ABaustein.Code : ABaustein.Text;
}

// Example: area "Deutsch" with Wertung 2 gives "Deutsch.2"; Wertung 0 gives just "Deutsch".
QString TKLTextbausteine::BereichWertungText(const TKLTextbaustein& ABaustein) {
  return ABaustein.Wertung != 0 ? ABaustein.Bereich + QStringLiteral(".") + QString::number(ABaustein.Wertung)
                                : ABaustein.Bereich;
}

// Only prepares the shared query QY; Liste opens it. Each filter is added only when it is set, and
// its parameter is bound under the same condition, so every named placeholder gets a value.
void TKLTextbausteine::SetListeSQL(bool AAlleBei0) {
  QY.close();
  // The collection is left unfiltered only when AAlleBei0 is set and ASammlungID is 0 or less.
  // Example: AAlleBei0 true and ID 0 lists every collection.
  const bool sammlung = !AAlleBei0 || ASammlungID > 0;
  QString sql = QStringLiteral("SELECT * FROM Textbausteine WHERE (ID IS NOT NULL)");
  if (sammlung) sql += QStringLiteral(" AND SammlungID = :SammlungID");
  if (!ABereich.isEmpty()) sql += QStringLiteral(" AND Fachbereich = :Fachbereich");
  if (AWertung > 0) sql += QStringLiteral(" AND Wertung = :Wertung");
  QY.setSql(sql + QStringLiteral(" ORDER BY Fachbereich,KZ,\"Pos\""));
  if (sammlung) QY.setParam(QStringLiteral("SammlungID"), ASammlungID);
  if (!ABereich.isEmpty()) QY.setParam(QStringLiteral("Fachbereich"), ABereich);
  if (AWertung > 0) QY.setParam(QStringLiteral("Wertung"), AWertung);
}

// Counts all modules in the same collection scope, ignoring area and Wertung, and subtracts the
// AGezeigt rows already shown. Example: 40 stored and 35 shown gives "5 weitere…"; 39 shown gives
// the singular form.
QString TKLTextbausteine::FilterHinweis(int AGezeigt, bool AAlleBei0) {
  // With no area and no Wertung filter, nothing can be hidden, so the count query is skipped.
  if (ABereich.isEmpty() && AWertung <= 0) return {};
  QY.close();
  const bool sammlung = !AAlleBei0 || ASammlungID > 0;
  QY.setSql(QStringLiteral("SELECT COUNT(*) AS Anzahl FROM Textbausteine") +
            (sammlung ? QStringLiteral(" WHERE SammlungID = :SammlungID") : QString()));
  if (sammlung) QY.setParam(QStringLiteral("SammlungID"), ASammlungID);
  // A failed query counts as 0, which makes versteckt zero or negative, so no hint is shown.
  const int alle = QY.open() && !QY.eof() ? int(QY.asInteger(QStringLiteral("Anzahl"))) : 0;
  QY.close();
  const int versteckt = alle - AGezeigt;
  if (versteckt <= 0) return {};
  return versteckt == 1 ? QStringLiteral("1 weiterer durch Filter ausgeblendet")
                        : QStringLiteral("%1 weitere durch Filter ausgeblendet").arg(versteckt);
}

// Runs the query from SetListeSQL and turns each row into a TKLTextbaustein. If the query does not
// open, the list is empty. QY is closed afterwards so the next user starts fresh.
QList<TKLTextbaustein> TKLTextbausteine::Liste(bool AAlleBei0) {
  QList<TKLTextbaustein> list;
  SetListeSQL(AAlleBei0);
  if (QY.open())
    for (; !QY.eof(); QY.next()) {
      TKLTextbaustein tb;
      tb.ID = int(QY.asInteger(QStringLiteral("ID")));
      tb.SammlungID = int(QY.asInteger(QStringLiteral("SammlungID")));
      tb.GruppeID = int(QY.asInteger(QStringLiteral("GruppeID")));
      tb.M = QY.asBool(QStringLiteral("M"));
      tb.Code = QY.asString(QStringLiteral("KZ"));
      tb.Text = QY.asString(QStringLiteral("Text"));
      tb.Format = QY.asString(QStringLiteral("Format"));
      tb.Bereich = QY.asString(QStringLiteral("Fachbereich"));
      tb.Wertung = int(QY.asInteger(QStringLiteral("Wertung")));
      list << tb;
    }
  QY.close();
  return list;
}

// Runs one query per ID, in the order given; duplicates repeat their text. IDs with no row or with
// empty text are skipped, and the rest are joined by single spaces. Example: texts "A", "", "C"
// give "A C".
QString TKLTextbausteine::GetTBTextJoinedIDs(const QList<int>& AIDs) {
  QString result;
  for (const int id : AIDs) {
    QY.close();
    QY.setSql(QStringLiteral("SELECT Text FROM Textbausteine WHERE ID=:ID"));
    QY.setParam(QStringLiteral("ID"), id);
    const QString text = QY.open() && !QY.eof() ? QY.asString(QStringLiteral("Text")) : QString();
    QY.close();
    if (text.isEmpty()) continue;
    result += result.isEmpty() ? text : QStringLiteral(" ") + text;
  }
  return result;
}

// ---- code prompt

TTBCodeText TKLTextbausteine::GetTB(QWidget* ASender) {
  // Cancelling the code prompt returns an empty result. The untrimmed text, placeholders included,
  // goes into ListeLetzteBausteine before TrimTBString expands it.
  TTBCodeText result;
  TfrmTBNummer form(ASender);
  if (!form.execute()) return result;
  result.Code = form.edTBCode->text();
  result.Text = GetTBTextJoined(result.Code);
  ListeLetzteBausteineAdd(result.Text);
  result.Text = TrimTBString(result.Text);
  return result;
}

// Unlike GetTB, this records the already expanded text and clears the prompt's hint label first.
QString TKLTextbausteine::GetTBString(QWidget* ASender) {
  TfrmTBNummer form(ASender);
  form.lbHinweis->clear();
  if (!form.execute()) return {};
  const QString text = TrimTBString(GetTBTextJoined(form.edTBCode->text()));
  ListeLetzteBausteineAdd(text);
  return text;
}

// ---- picker

TTBCodeText TKLTextbausteine::GetTBFromTable(bool aTBTrim, QWidget* ASender) {
  // The picker supplies both a code and the chosen IDs; the text comes from the IDs. The untrimmed
  // text is recorded, and trimming happens only when aTBTrim is set.
  TTBCodeText result;
  TfrmTBSelect form(ASender);
  if (!form.execute()) return result;
  result.Code = form.aTBCode;
  result.Text = GetTBTextJoinedIDs(form.aTBIDs);
  ListeLetzteBausteineAdd(result.Text);
  if (aTBTrim) result.Text = TrimTBString(result.Text);
  return result;
}

// Nothing is added to ListeLetzteBausteine here, unlike GetTBFromTable.
QString TKLTextbausteine::GetTBTextFromTable(bool aTBTrim, QWidget* ASender) {
  TfrmTBSelect form(ASender);
  if (!form.execute()) return {};
  const QString text = GetTBTextJoinedIDs(form.aTBIDs);
  return aTBTrim ? TrimTBString(text) : text;
}

QString TKLTextbausteine::GetTBCodeFromTable(QWidget* ASender) {
  TfrmTBSelect form(ASender);
  return form.execute() ? form.aTBCode : QString();
}

// ---- editor

bool TKLTextbausteine::DLGTBEdit(int FTBID, bool aOnlyTextChange, QWidget* Sender) {
  TfrmTBEditEx form(Sender);
  return form.Execute(FTBID, aOnlyTextChange);
}

bool TKLTextbausteine::DLGTBNewFromText(const QString& ACode, const QString& AText, const QString& aBereich,
                                        int aWertung, bool aOnlyTextChange, QWidget* ASender) {
  // Clearing first keeps fields of a previously loaded module out of the new one. Format is set
  // only for rich text; otherwise it stays as Clear leaves it.
  ABaustein.Clear();
  ABaustein.SammlungID = ASammlungID;
  ABaustein.GruppeID = AGruppeID;
  ABaustein.Code = ACode;
  ABaustein.Text = AText;
  ABaustein.Bereich = aBereich;
  ABaustein.Wertung = aWertung;
  if (IsRTFText(AText)) ABaustein.Format = QStringLiteral("RTF");
  return DLGTBEdit(-99, aOnlyTextChange, ASender);
}

// Edits a module of area "PROGRAMM" in collection 1 and group 1 with Wertung 0. The area is set
// only when no ID was found (id < 0), so a stored module keeps its own area.
bool TKLTextbausteine::DLGTBEditProgrammBaustein(const QString& ACode, QWidget* ASender) {
  const int id = GetBausteinIDFromCode(ACode, -1);
  ABausteinLoadID(id);
  ABaustein.Code = ACode;
  ABaustein.SammlungID = 1;
  ABaustein.GruppeID = 1;
  ABaustein.Wertung = 0;
  ABereich = QStringLiteral("PROGRAMM");
  if (id < 0) ABaustein.Bereich = ABereich;
  return DLGTBEdit(id, false, ASender);
}

// ---- table editor and its windows

bool TKLTextbausteine::DLGBereichRename(const QString& ABezeichnungAlt, const QString& ABezeichnungNeu,
                                        QWidget* ASender) {
  Q_UNUSED(ABezeichnungNeu);  // a cancel leaves everything as it was
  TfrmBereichRename form(ASender);
  // A cancel or an empty new name returns false without touching the database.
  if (!form.execute(ABezeichnungAlt) || form.BezeichnungNeu.isEmpty()) return false;
  // Renames only within the current collection. Any count of 0 or more counts as success, so
  // renaming an area that has no rows still returns true.
  const bool ok = ExecCount(QStringLiteral("UPDATE Textbausteine SET Fachbereich=:FachbereichNeu WHERE "
                                           "SammlungID=:SammlungID AND Fachbereich=:FachbereichAlt"),
                            {{QStringLiteral("FachbereichNeu"), form.BezeichnungNeu},
                             {QStringLiteral("SammlungID"), ASammlungID},
                             {QStringLiteral("FachbereichAlt"), form.BezeichnungAlt}}) >= 0;
  SetFachbereiche();
  // ABereich is the list filter, so setting it to the new name keeps the renamed area selected.
  ABereich = form.BezeichnungNeu;
  return ok;
}

// Uses frmMainWidget when there is no sender, and opens the table over that window at its size.
// The result is always empty.
QString TKLTextbausteine::ShowTBTable(QWidget* SenderForm) {
  QWidget* over = SenderForm ? SenderForm : frmMainWidget;
  TfrmTBTabelle form(over);
  if (over) form.setGeometry(over->geometry());
  form.execute();
  return {};
}

bool TKLTextbausteine::DLGImportTabelle(QWidget* Sender) {
  TfrmTBImportTabelle form(Sender);
  // The geometry is copied only from a top-level window; the method returns true whatever the
  // dialog does.
  if (Sender && Sender->isWindow()) form.setGeometry(Sender->geometry());
  form.Execute();
  return true;
}

void TKLTextbausteine::PrintTBListe(QWidget* ASender) {
  TfrmTBPreviewFR form(ASender);
  form.execute();
}
