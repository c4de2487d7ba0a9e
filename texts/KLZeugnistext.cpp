/*
 * The report-card text editor passes each key to KeyHook and each context menu to MenuHook before
 * Qt handles it. The free functions provide the typing aids: ZeugnistextTaste picks the action for
 * F5, F6, the double quote and "#", expands the word through ZeugnistextHashWort and
 * ZeugnistextHashErsatz, and inserts through TBInsertText. A dynamic property on the editor
 * carries the caret position after an expansion on to the next key only. ZeugnistextLaden and
 * ZeugnistextSpeichern convert between the stored text, RTF or plain, and the editor.
 */
#include "texts/KLZeugnistext.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTextBlock>
#include <memory>

#include "grades/KLNotensammlung.h"
#include "texts/fTBSelectZeugnis.h"
#include "school/klSchuleSchueler.h"
#include "core/KLSystem.h"
#include "texts/KLRtfText.h"
#include "texts/KLTextbau.h"

TZeugnistextEditor::TZeugnistextEditor(QWidget* parent) : QTextEdit(parent) {}

void TZeugnistextEditor::keyPressEvent(QKeyEvent* event) {
  // Qt's own handling runs only when there is no hook or the hook leaves the key unused.
  if (!KeyHook || !KeyHook(event)) QTextEdit::keyPressEvent(event);
}

void TZeugnistextEditor::contextMenuEvent(QContextMenuEvent* event) {
  // The menu is deleted when exec returns, after the hook's entries have been used.
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (MenuHook) MenuHook(menu.get());
  menu->exec(event->globalPos());
}

QString ZeugnistextHashErsatz(const QString& AWort) {
  TKLTextbausteine* tb = klTextbausteine;
  if (AWort.isEmpty() || !tb) return {};
  if (AWort == QLatin1String("v")) return tb->TrimTBString(QStringLiteral("<Schülervorname> "));
  if (AWort == QLatin1String("n")) return tb->TrimTBString(QStringLiteral("<Schülername> "));
  if (AWort == QLatin1String("vn")) return tb->TrimTBString(QStringLiteral("<Schülervorname> <Schülername> "));
  QString ersatz = tb->GetTBFromCode(AWort);
  if (ersatz.isEmpty()) ersatz = tb->GetTBFromCode(AWort.toUpper());
  if (ersatz.isEmpty() && klNotensammlung) ersatz = klNotensammlung->GetFachBezeichnung(AWort);
  // A module that gives back the word itself counts as no expansion, so the "#" is typed.
  return ersatz == AWort ? QString() : ersatz;
}

QChar ZeugnistextAnfuehrungszeichen(const QTextCursor& ACursor) {
  const int pos = ACursor.positionInBlock();
  const QChar vor = pos > 0 ? ACursor.block().text().at(pos - 1) : QChar();
  // German quotes themselves stand in Unicode's opening brackets: after one of them the quote closes.
  const bool klammer = vor.category() == QChar::Punctuation_Open && vor != QChar(0x201E) && vor != QChar(0x201A);
  const bool oeffnet = pos == 0 || vor.isSpace() || klammer || vor.category() == QChar::Punctuation_Dash ||
                       vor == QLatin1Char('/');
  return oeffnet ? QChar(0x201E) : QChar(0x201C);
}

QString ZeugnistextHashWort(const QTextCursor& ACursor) {
  const QString block = ACursor.block().text();
  const int ende = ACursor.positionInBlock();
  int anfang = ende;
  while (anfang > 0 && !block.at(anfang - 1).isSpace() && block.at(anfang - 1) != QChar::ObjectReplacementCharacter) --anfang;
  return block.mid(anfang, ende - anfang);
}

namespace {

void Einfuegen(QTextEdit& AEditor, const QString& AText, bool& AFormatiert) {
  if (AText.isEmpty()) return;
  // AFormatiert is only ever set here, never reset, so one formatted insertion keeps the whole
  // text formatted.
  if (TBInsertText(AEditor, AText)) AFormatiert = true;
}

}  // namespace

bool ZeugnistextTaste(QTextEdit& AEditor, QKeyEvent* AEvent, bool& AFormatiert) {
  // The caret's place after the last expansion that ended in a blank (+1, so that 0 is none).
  static constexpr char kNachErsatz[] = "klwNachErsatz";
  // The stored position is read and then cleared on every key, so it affects only the key right
  // after an expansion.
  const int nachErsatz = AEditor.property(kNachErsatz).toInt() - 1;
  AEditor.setProperty(kNachErsatz, QVariant());
  if (AEvent->text() == QLatin1String(" ") && nachErsatz >= 0 && !AEditor.textCursor().hasSelection() &&
      AEditor.textCursor().position() == nachErsatz)
    return true;
  if (AEvent->key() == Qt::Key_F5) {
    Einfuegen(AEditor, klSchueler->Vorname + QLatin1Char(' '), AFormatiert);
    return true;
  }
  if (AEvent->key() == Qt::Key_F6) {
    Einfuegen(AEditor, QStringLiteral("•/•"), AFormatiert);
    return true;
  }
  const QString typed = AEvent->text();
  if (typed == QLatin1String("\"")) {
    Einfuegen(AEditor, QString(ZeugnistextAnfuehrungszeichen(AEditor.textCursor())), AFormatiert);
    return true;
  }
  if (typed == QLatin1String("#")) {
    QTextCursor c = AEditor.textCursor();
    const QString wort = ZeugnistextHashWort(c);
    const QString ersatz = ZeugnistextHashErsatz(wort);
    if (ersatz.isEmpty()) return false;  // the editor types the "#"
    c.clearSelection();
    // Selects the word backwards by its length from the caret, then removes it.
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(wort.size()));
    c.removeSelectedText();
    AEditor.setTextCursor(c);
    Einfuegen(AEditor, ersatz, AFormatiert);
    // Stored as position + 1, because an unset property reads as 0.
    if (ersatz.endsWith(QLatin1Char(' '))) AEditor.setProperty(kNachErsatz, AEditor.textCursor().position() + 1);
    return true;
  }
  return false;
}

const QStringList& ZeugnisAnredeFormen() {
  static const QStringList formen{QStringLiteral("<Er/Sie>"),
                                  QStringLiteral("<Sein/Ihr>"),
                                  QStringLiteral("<Der Schüler/Die Schülerin>"),
                                  QStringLiteral("<des Schülers/der Schülerin>"),
                                  QStringLiteral("<Der Kandidat/Die Kandidatin>"),
                                  QStringLiteral("<Der zu Beurteilende/Die zu Beurteilende>"),
                                  QStringLiteral("<Der Kursteilnehmer/Die Kursteilnehmerin>"),
                                  QStringLiteral("Du"),
                                  QStringLiteral("Dein")};
  return formen;
}

bool ZeugnistextLaden(QTextEdit& AEditor, const QString& AText) {
  const bool formatiert = IsRTFText(AText);
  if (formatiert)
    RtfToDocument(AText, *AEditor.document());
  else
    AEditor.setPlainText(AText);
  return formatiert;
}

QString ZeugnistextSpeichern(const QTextEdit& AEditor, bool AFormatiert, bool ATrimmen) {
  const QString text = AEditor.toPlainText();
  // A text holding only blanks is stored as empty, even when it is formatted.
  if (text.trimmed().isEmpty()) return {};
  if (AFormatiert) return DocumentToRtf(*AEditor.document());
  return ATrimmen ? text.trimmed() : text;
}
