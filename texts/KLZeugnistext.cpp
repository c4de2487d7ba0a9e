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
  if (!KeyHook || !KeyHook(event)) QTextEdit::keyPressEvent(event);
}

void TZeugnistextEditor::contextMenuEvent(QContextMenuEvent* event) {
  std::unique_ptr<QMenu> menu(createStandardContextMenu());
  if (MenuHook) MenuHook(menu.get());
  menu->exec(event->globalPos());
}

QString ZeugnistextHashErsatz(const QString& AWort) {
  if (AWort.isEmpty()) return {};
  if (AWort == QLatin1String("v")) return klTextbausteine->TrimTBString(QStringLiteral("<Schülervorname> "));
  if (AWort == QLatin1String("n")) return klTextbausteine->TrimTBString(QStringLiteral("<Schülername> "));
  if (AWort == QLatin1String("vn"))
    return klTextbausteine->TrimTBString(QStringLiteral("<Schülervorname> <Schülername> "));
  QString ersatz = klTextbausteine->GetTBFromCode(AWort);
  if (ersatz.isEmpty()) ersatz = klTextbausteine->GetTBFromCode(AWort.toUpper());
  if (ersatz.isEmpty()) ersatz = klNotensammlung->GetFachBezeichnung(AWort);
  return ersatz;
}

namespace {

void Einfuegen(QTextEdit& AEditor, const QString& AText, bool& AFormatiert) {
  if (AText.isEmpty()) return;
  if (TBInsertText(AEditor, AText)) AFormatiert = true;
}

}  // namespace

bool ZeugnistextTaste(QTextEdit& AEditor, QKeyEvent* AEvent, bool& AFormatiert) {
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
    const QTextCursor c = AEditor.textCursor();
    const QString block = c.block().text();
    const int pos = c.positionInBlock();
    const QChar before = pos > 0 ? block.at(pos - 1) : QChar();
    const bool anfang = pos == 0 || before == QLatin1Char(' ') || before == QLatin1Char('\t') ||
                        before == QChar(0x00A0) || before == QChar(QChar::LineSeparator);
    Einfuegen(AEditor, anfang ? QString(QChar(0x201E)) : QString(QChar(0x201C)), AFormatiert);
    return true;
  }
  if (typed == QLatin1String("#")) {
    QTextCursor c = AEditor.textCursor();
    const QString block = c.block().text();
    int start = c.positionInBlock();
    while (start > 0 && !block.at(start - 1).isSpace()) --start;
    const QString wort = block.mid(start, c.positionInBlock() - start);
    if (wort.isEmpty()) return true;
    c.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor, int(wort.size()));
    c.removeSelectedText();
    AEditor.setTextCursor(c);
    Einfuegen(AEditor, ZeugnistextHashErsatz(wort), AFormatiert);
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
  if (text.trimmed().isEmpty()) return {};
  if (AFormatiert) return DocumentToRtf(*AEditor.document());
  return ATrimmen ? text.trimmed() : text;
}
