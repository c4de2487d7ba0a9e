#include "school/fDatenblattFelder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include "core/Kldate.h"
#include "platform/db/Connection.h"
#include "platform/db/Dataset.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/ListValues.h"

namespace {

// After a refusal or a "Nein" the typed text is corrected where it stands: the focus goes back to its
// field, which Tab or a click had left, with the text selected. Once now and once after the message
// box's window has given the focus back to where it went, unless a key was typed meanwhile
// (ATasteGekommen): that key is the correction and stays.
void ZurueckInsFeld(QWidget* AControl, const std::function<bool()>& ATasteGekommen) {
  const QPointer<QWidget> feld(AControl);
  const auto zurueck = [feld] {
    if (!feld) return;
    feld->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(feld.data()))
      edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(feld.data()); combo && combo->lineEdit())
      combo->lineEdit()->selectAll();
  };
  zurueck();
  QTimer::singleShot(0, AControl, [zurueck, ATasteGekommen] {
    if (!ATasteGekommen()) zurueck();
  });
}

}  // namespace

TDatenFelder::TDatenFelder(db::Dataset& ADataSet, QObject* parent) : QObject(parent), FDataSet(ADataSet) {
  const auto neu = [this] {
    if (!FSchreibt) Laden();
  };
  connect(&FDataSet, &db::Dataset::currentRowChanged, this, neu);
  connect(&FDataSet, &db::Dataset::rowChanged, this, neu);
  connect(&FDataSet, &db::Dataset::stateChanged, this, neu);
  connect(&FDataSet, &db::Dataset::rowsReset, this, neu);
}

TDatenFelder::Feld* TDatenFelder::Suchen(QWidget* AControl) {
  for (Feld& f : FFelder)
    if (f.control == AControl) return &f;
  return nullptr;
}

bool TDatenFelder::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AEvent->type() == QEvent::KeyPress) ++FTasten;
  // A popup closing (a completer's list, a menu) gives the focus back to a field being typed in.
  if (AEvent->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(AEvent)->reason() != Qt::PopupFocusReason) {
    QLineEdit* edit = qobject_cast<QLineEdit*>(AWatched);
    if (auto* combo = qobject_cast<QComboBox*>(AWatched)) edit = combo->lineEdit();
    if (edit) {
      // At once: keys typed ahead (Tab and the next value sent together) can reach the field before
      // the event loop turns, and the first of them replaces the selection.
      edit->selectAll();
      // Once more after the event, as a click places the caret after the focus came; but never once a
      // key arrived, which the selection would make the next key replace.
      const quint64 tasten = FTasten;
      const QPointer<TDatenFelder> felder(this);
      QTimer::singleShot(0, edit, [edit, felder, tasten] {
        if (!felder || felder->FTasten != tasten) return;
        if (edit->hasFocus() || (edit->parentWidget() && edit->parentWidget()->hasFocus())) edit->selectAll();
      });
    }
  }
  return QObject::eventFilter(AWatched, AEvent);
}

void TDatenFelder::add(QLineEdit* AEdit, const QString& AFeld, Art AArt) {
  FFelder.append({AEdit, AFeld, AArt, false, {}});
  AEdit->installEventFilter(this);
  connect(AEdit, &QLineEdit::textChanged, this, [this, AEdit] {
    if (Feld* f = Suchen(AEdit); f && !FLaden) Geaendert(*f, false);
  });
  connect(AEdit, &QLineEdit::editingFinished, this, [this, AEdit] {
    if (Feld* f = Suchen(AEdit); f && f->offen) Geaendert(*f, true);
  });
}

void TDatenFelder::add(QComboBox* ACombo, const QString& AFeld, Art AArt) {
  FFelder.append({ACombo, AFeld, AArt, false, {}});
  if (ACombo->isEditable()) ACombo->installEventFilter(this);
  // A checked text typed into the box is written when the box is left or an entry is picked.
  connect(ACombo, &QComboBox::currentTextChanged, this, [this, ACombo] {
    if (Feld* f = Suchen(ACombo); f && !FLaden) Geaendert(*f, !f->pruefung || !ACombo->isEditable());
  });
  connect(ACombo, &QComboBox::activated, this, [this, ACombo] {
    if (Feld* f = Suchen(ACombo); f && f->offen) Geaendert(*f, true);
  });
  if (QLineEdit* edit = ACombo->lineEdit())
    connect(edit, &QLineEdit::editingFinished, this, [this, ACombo] {
      if (Feld* f = Suchen(ACombo); f && f->offen) Geaendert(*f, true);
    });
}

void TDatenFelder::pruefen(QWidget* AControl, Pruefung APruefung) {
  if (Feld* f = Suchen(AControl)) f->pruefung = std::move(APruefung);
}

void TDatenFelder::add(QPlainTextEdit* AMemo, const QString& AFeld) {
  FFelder.append({AMemo, AFeld, Art::Text, false, {}});
  connect(AMemo, &QPlainTextEdit::textChanged, this, [this, AMemo] {
    if (Feld* f = Suchen(AMemo); f && !FLaden) Geaendert(*f, true);
  });
}

void TDatenFelder::add(QCheckBox* ACheck, const QString& AFeld) {
  FFelder.append({ACheck, AFeld, Art::Text, false, {}});
  connect(ACheck, &QCheckBox::toggled, this, [this, ACheck] {
    if (Feld* f = Suchen(ACheck); f && !FLaden) Geaendert(*f, true);
  });
}

QString TDatenFelder::Anzeige(const Feld& AFeld) const {
  if (!FDataSet.isActive() || FDataSet.recNo() < 1 || !FDataSet.hasField(AFeld.feld)) return {};
  if (FDataSet.isNull(AFeld.feld)) return {};
  switch (AFeld.art) {
    case Art::Datum:
      return DateToText(QStringLiteral("dd.mm.yyyy"), FDataSet.asDate(AFeld.feld));
    case Art::Zahl:
      return QString::number(FDataSet.asInteger(AFeld.feld));
    case Art::Text:
      break;
  }
  return FDataSet.asString(AFeld.feld);
}

void TDatenFelder::Laenge() {
  // An entry takes no more than its column holds ("VARCHAR(60)"), so a pasted page never reaches the file.
  if (FLaengen || !FDataSet.isActive() || !FDataSet.connection()) return;
  FLaengen = true;
  static const QRegularExpression laenge(QStringLiteral(R"(\(\s*(\d+)\s*\))"));
  for (const db::ColumnInfo& c : FDataSet.connection()->columns(FDataSet.tableName())) {
    const QRegularExpressionMatch m = laenge.match(c.declaredType);
    if (!m.hasMatch() || c.type != db::FieldType::String) continue;
    for (const Feld& f : FFelder) {
      if (f.feld.compare(c.name, Qt::CaseInsensitive) != 0) continue;
      QLineEdit* edit = qobject_cast<QLineEdit*>(f.control);
      if (auto* combo = qobject_cast<QComboBox*>(f.control)) edit = combo->lineEdit();
      if (!edit) continue;
      const int laenge = m.captured(1).toInt();
      edit->setMaxLength(laenge);
      // A pasted text longer than the column is cut by the entry: that is said, once per record shown.
      // Named as the window labels the field ("Konfession" for the column Religion).
      const QString name = f.control->accessibleName().isEmpty() ? f.feld : f.control->accessibleName();
      connect(edit, &QLineEdit::inputRejected, this, [this, edit, laenge, spalte = name] {
        if (FGekuerzt.contains(edit)) return;
        FGekuerzt.insert(edit);
        QTimer::singleShot(0, edit, [laenge, spalte] {
          ui::showWarning(QStringLiteral("Das Feld „%1“ fasst höchstens %2 Zeichen. Was darüber hinausging, wurde "
                                         "abgeschnitten; bitte prüfen Sie den Eintrag.")
                              .arg(spalte)
                              .arg(laenge));
        });
      });
    }
  }
}

void TDatenFelder::Laden() {
  FLaden = true;
  FGekuerzt.clear();
  Laenge();
  for (Feld& f : FFelder) {
    f.offen = false;
    const QString text = Anzeige(f);
    if (auto* edit = qobject_cast<QLineEdit*>(f.control)) {
      if (edit->text() != text) edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(f.control)) {
      ui::showListValue(combo, text);
    } else if (auto* memo = qobject_cast<QPlainTextEdit*>(f.control)) {
      if (memo->toPlainText() != text) memo->setPlainText(text);
    } else if (auto* check = qobject_cast<QCheckBox*>(f.control)) {
      check->setChecked(FDataSet.isActive() && FDataSet.recNo() > 0 && FDataSet.asBool(f.feld));
    }
  }
  FLaden = false;
  emit geladen();
}

bool TDatenFelder::WieGespeichert(const Feld& AFeld) const {
  if (auto* check = qobject_cast<QCheckBox*>(AFeld.control))
    return check->isChecked() == (FDataSet.isActive() && FDataSet.recNo() > 0 && FDataSet.asBool(AFeld.feld));
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(AFeld.control)) text = edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(AFeld.control)) text = combo->currentText();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(AFeld.control)) text = memo->toPlainText();
  return text == Anzeige(AFeld);
}

void TDatenFelder::Geaendert(Feld& AFeld, bool AFertig) {
  // Back to what the record holds (or never away from it): nothing to write.
  if (!FDataSet.isActive() || (WieGespeichert(AFeld) && !AFeld.offen)) return;
  FSchreibt = true;
  const bool bearbeitet = FDataSet.edit();
  FSchreibt = false;
  if (!bearbeitet) {
    Laden();
    return;
  }
  if (Geprueft(AFeld) && !AFertig) {
    AFeld.offen = true;
    return;
  }
  if (FPrueft) return;  // leaving the entry for the check's own message box
  AFeld.offen = !Schreiben(AFeld) && Geprueft(AFeld);
}

QString TDatenFelder::Text(const Feld& AFeld) {
  if (auto* edit = qobject_cast<QLineEdit*>(AFeld.control)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(AFeld.control)) return combo->currentText();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(AFeld.control)) return memo->toPlainText();
  return {};
}

bool TDatenFelder::Schreiben(const Feld& AFeld) {
  QVariant wert;
  const QString text = Text(AFeld);
  if (auto* check = qobject_cast<QCheckBox*>(AFeld.control)) {
    wert = check->isChecked();
  } else if (Geprueft(AFeld) && !WieGespeichert(AFeld)) {
    // The text stays in the entry until it is accepted.
    const TEingabe eingabe = AFeld.pruefung ? AFeld.pruefung(text) : EingabeDatum(text, AFeld.feld);
    FPrueft = true;
    const bool angenommen = EingabeAnnehmen(eingabe);
    FPrueft = false;
    if (!angenommen) {
      const QPointer<TDatenFelder> felder(this);
      ZurueckInsFeld(AFeld.control, [felder, tasten = FTasten] { return !felder || felder->FTasten != tasten; });
      return false;
    }
    wert = eingabe.wert;
  } else if (text.trimmed().isEmpty() && AFeld.art != Art::Text) {
    wert = QVariant();
  } else if (AFeld.art == Art::Datum) {
    wert = DateFromInput(text);
  } else if (AFeld.art == Art::Zahl) {
    bool ok = false;
    const int zahl = text.trimmed().toInt(&ok);
    wert = ok ? QVariant(zahl) : QVariant();
  } else {
    wert = text.isEmpty() ? QVariant() : QVariant(text);
  }
  FSchreibt = true;
  const bool ok = FDataSet.setValue(AFeld.feld, wert);
  FSchreibt = false;
  if (ok) emit geschrieben(AFeld.feld);
  return ok;
}

bool TDatenFelder::Uebernehmen(QString* AFehler) {
  for (Feld& f : FFelder) {
    if (!f.offen) continue;
    f.offen = !Schreiben(f);
    if (f.offen) {
      if (AFehler) *AFehler = Text(f);
      return false;  // one message at a time
    }
  }
  return true;
}

QList<QComboBox*> TDatenFelder::Kombis() const {
  QList<QComboBox*> kombis;
  for (const Feld& f : FFelder)
    if (auto* combo = qobject_cast<QComboBox*>(f.control); combo && combo->isEditable()) kombis << combo;
  return kombis;
}

bool TDatenFelder::Offen() const {
  for (const Feld& f : FFelder)
    if (f.offen && !WieGespeichert(f)) return true;
  return false;
}
