/*
 * Enforces the read-only state of the open data file at the keyboard and in the questions that
 * follow a failed save. An event filter installed by SchreibschutzAnTasten on a window's children
 * asks AendertFeld whether a key press would change its field. While Schreibgeschuetzt holds, the
 * filter swallows that key after Abweisen has beeped and shown SchreibschutzText.
 * SchreibschutzGetippt offers the same refusal to a widget's own key handler. EingabenVerwerfen
 * and ErneutVersuchen ask what becomes of input that could not be saved; the latter can also move
 * the connection to the data file found at another place.
 */
#include "core/KLSchreibschutz.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include "core/Data.h"
#include "core/KLProg.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/PageView.h"

namespace {

// The refusal of a key: a beep and the reason.
void Abweisen() {
  ui::prompter().beep();
  ui::showMessage(SchreibschutzText());
}

// Keys that pick another entry of a list box.
bool WaehltEintrag(int AKey) {
  // These keys step a combo box's entry or a spin box's value, so they count as a change there
  // even when nothing is typed.
  return AKey == Qt::Key_Up || AKey == Qt::Key_Down || AKey == Qt::Key_PageUp || AKey == Qt::Key_PageDown ||
         AKey == Qt::Key_Home || AKey == Qt::Key_End;
}

// Decides whether the key would change the field it reaches: the field is the nearest combo box,
// spin box or page view up the parent chain, otherwise AWatched itself. Any other widget type
// gives false.
bool AendertFeld(QObject* AWatched, const QKeyEvent* AKey) {
  // Checked here as well as in IstTippen, because the list-box keys and Space are not checked by
  // it: Ctrl+Down or Ctrl+Space is never refused.
  if (AKey->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  QObject* feld = AWatched;
  // A box's entry and a view's cell editor are parts of the box or view.
  for (QObject* o = AWatched; o; o = o->parent())
    if (qobject_cast<QComboBox*>(o) || qobject_cast<QAbstractSpinBox*>(o) || qobject_cast<wp::PageView*>(o)) {
      // E.g. the QLineEdit inside an editable QComboBox is judged as the combo box, so its arrow
      // keys are refused as well.
      feld = o;
      break;
    }
  if (auto* edit = qobject_cast<QLineEdit*>(feld)) return !edit->isReadOnly() && IstTippen(AKey);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(feld)) return !memo->isReadOnly() && IstTippen(AKey);
  if (auto* text = qobject_cast<QTextEdit*>(feld)) return !text->isReadOnly() && IstTippen(AKey);
  if (auto* seite = qobject_cast<wp::PageView*>(feld)) return !seite->readOnly() && IstTippen(AKey);
  // A combo or spin box has no read-only test here, so typing and entry keys are refused even when
  // the box itself would ignore them.
  if (qobject_cast<QComboBox*>(feld) || qobject_cast<QAbstractSpinBox*>(feld))
    return IstTippen(AKey) || WaehltEintrag(AKey->key());
  // Only a checkable button changes state, and only Space toggles it; Enter and clicks pass.
  if (auto* knopf = qobject_cast<QAbstractButton*>(feld)) return knopf->isCheckable() && AKey->key() == Qt::Key_Space;
  // A view that was given no edit trigger cannot open a cell editor, so typing into it is only
  // keyboard search and passes.
  if (auto* view = qobject_cast<QAbstractItemView*>(feld))
    return view->editTriggers() != QAbstractItemView::NoEditTriggers && IstTippen(AKey);
  return false;
}

class TSchreibschutzFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
    // All three conditions are checked for each key press, so a file that turns read only while
    // the window is open is covered from then on.
    if (AEvent->type() == QEvent::KeyPress && Schreibgeschuetzt() && AendertFeld(AWatched, static_cast<QKeyEvent*>(AEvent))) {
      Abweisen();
      // Returning true consumes the event: the field never sees the key.
      return true;
    }
    return QObject::eventFilter(AWatched, AEvent);
  }
};

}  // namespace

// False while no program object exists.
bool Schreibgeschuetzt() { return klProg && klProg->ReadOnly; }

bool SchreibschutzGetippt(const QKeyEvent* AEvent) {
  // Returns false without a beep when the file is writable, so a caller can go on handling the
  // key.
  if (!Schreibgeschuetzt() || !IstTippen(AEvent)) return false;
  Abweisen();
  return true;
}

QString SchreibschutzText() {
  const QString text = QStringLiteral("Die Datenbank ist schreibgeschützt. Veränderungen sind zur Zeit nicht möglich.");
  // With a known reason the text becomes the fixed sentence, a blank line, then the reason;
  // without klProg or a reason only the sentence.
  return !klProg || klProg->ReadOnlyGrund.isEmpty() ? text : text + QStringLiteral("\n\n") + klProg->ReadOnlyGrund;
}

bool IstTippen(const QKeyEvent* AEvent) {
  if (AEvent->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
  // Delete and Backspace have no printable text, so they are checked by key.
  if (AEvent->key() == Qt::Key_Delete || AEvent->key() == Qt::Key_Backspace) return true;
  // Only a printable first character counts: Enter, Tab and Escape carry control characters or
  // none and pass.
  return !AEvent->text().isEmpty() && AEvent->text().at(0).isPrint();
}

QString SchreibschutzTitel(const QString& ATitel) {
  // The two spaces separate the sign from the title; SchreibschutzNachtragen relies on this exact
  // suffix.
  return Schreibgeschuetzt() ? ATitel + QStringLiteral("  (schreibgeschützt)") : ATitel;
}

void SchreibschutzAnTasten(QWidget* AWindow) {
  // Parented to AWindow, so the filter is deleted with the window.
  auto* filter = new TSchreibschutzFilter(AWindow);
  // findChildren runs once here: widgets created later get no filter.
  for (QWidget* w : AWindow->findChildren<QWidget*>()) w->installEventFilter(filter);
}

bool EingabenVerwerfen(const QString& AGrund) {
  ui::TaskDialog frage;
  frage.title = klProg ? klProg->PName : QString();
  frage.icon = ui::Icon::Warning;
  frage.instruction = QStringLiteral("Ihre Eingaben können nicht gespeichert werden");
  const QString grund = AGrund.isEmpty() ? SchreibschutzText() : AGrund;
  // The reason is escaped because the content is shown as rich text; its line breaks become <br>.
  frage.content = grund.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                  QStringLiteral("<br><br>„Verwerfen“ verwirft sie. „Zurück zur Eingabe“ lässt sie sichtbar, "
                                 "damit Sie sie abschreiben oder kopieren können.");
  frage.commonButtons = 0;
  frage.customButtons = {QStringLiteral("Verwerfen"), QStringLiteral("Zurück zur Eingabe")};
  // "Zurück zur Eingabe" is the default, so a plain Enter keeps the input.
  frage.defaultButton = ui::mrCustom2;
  // Only "Verwerfen" gives true; every other result keeps the window open.
  return ui::prompter().taskDialog(frage).result == ui::mrCustom1;
}

bool ErneutVersuchen(const QString& AWas, const QString& AGrund) {
  for (;;) {
    // The data file out of reach at its place: its stick may be back elsewhere, where the user finds it.
    const QString datei = dmData && dmData->DBConnection.isOpen() ? dmData->DBConnection.fileName() : QString();
    // The search button appears only when the file is gone from its recorded path, e.g. a removed
    // stick.
    const bool suchen = !datei.isEmpty() && !QFileInfo::exists(datei);
    ui::TaskDialog frage;
    frage.title = klProg ? klProg->PName : QString();
    frage.icon = ui::Icon::Warning;
    frage.instruction = AWas + QStringLiteral(": ") + AGrund;
    frage.content = QStringLiteral("„Verwerfen“ schließt das Fenster ohne die noch nicht gespeicherten Eingaben. "
                                   "„Erneut versuchen“ speichert sie noch einmal, etwa wenn der Datenträger oder "
                                   "der Ordner wieder erreichbar ist.");
    if (suchen)
      frage.content += QStringLiteral(" „Datei suchen …“ speichert sie in die Datendatei dort, wo ihr Datenträger "
                                      "jetzt eingebunden ist.");
    frage.commonButtons = 0;
    frage.customButtons = {QStringLiteral("Verwerfen"), QStringLiteral("Erneut versuchen")};
    if (suchen) frage.customButtons << QStringLiteral("Datei suchen …");
    frage.defaultButton = ui::mrCustom2;
    const int antwort = ui::prompter().taskDialog(frage).result;
    // Any answer other than mrCustom1 + 2 ends the loop: true only for "Erneut versuchen", false
    // otherwise.
    if (antwort != ui::mrCustom1 + 2) return antwort == ui::mrCustom2;
    ui::FileDialog wahl;
    wahl.title = QStringLiteral("Datendatei suchen");
    // Starts one folder above the file's own: for /media/stick/KL/data.klwkd the dialog opens at
    // /media/stick.
    wahl.directory = QFileInfo(QFileInfo(datei).absolutePath()).absolutePath();
    wahl.fileName = QFileInfo(datei).fileName();
    wahl.filter = QStringLiteral("Datendatei (*.klwkd);;Alle Dateien (*)");
    const QString gewaehlt = ui::prompter().openFileName(wahl);
    // Cancelling the file dialog shows the question again, with the input still unsaved.
    if (gewaehlt.isEmpty()) continue;
    // Only the file as this program left it: another one, or an older copy, would mix two states.
    if (dmData->DBConnection.reopenAt(gewaehlt)) return true;
    ui::showWarning(QStringLiteral("Die Datei \"%1\" ist nicht die Datendatei, wie dieses Programm sie zuletzt "
                                   "gespeichert hat (eine andere Datei oder eine ältere Kopie), oder sie ist dort "
                                   "schon von einem anderen Programm geöffnet. Sie wurde nicht übernommen; Ihre "
                                   "Eingaben sind noch nicht gespeichert.")
                        .arg(QDir::toNativeSeparators(gewaehlt)));
  }
}

void SchreibschutzNachtragen(QWidget* AWindow) {
  // The title of an empty string is just the sign while read only, and empty otherwise.
  const QString zeichen = SchreibschutzTitel(QString());
  // The endsWith test keeps a repeated call from appending the sign twice.
  if (!zeichen.isEmpty() && !AWindow->windowTitle().endsWith(zeichen))
    AWindow->setWindowTitle(AWindow->windowTitle() + zeichen);
}
