#include "school/fDatenblattFelder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "core/Kldate.h"
#include "platform/db/Dataset.h"
#include "platform/ui/ListValues.h"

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

void TDatenFelder::add(QLineEdit* AEdit, const QString& AFeld, Art AArt) {
  FFelder.append({AEdit, AFeld, AArt, false});
  connect(AEdit, &QLineEdit::textChanged, this, [this, AEdit] {
    if (Feld* f = Suchen(AEdit); f && !FLaden) Geaendert(*f, false);
  });
  connect(AEdit, &QLineEdit::editingFinished, this, [this, AEdit] {
    if (Feld* f = Suchen(AEdit); f && f->offen) Geaendert(*f, true);
  });
}

void TDatenFelder::add(QComboBox* ACombo, const QString& AFeld, Art AArt) {
  FFelder.append({ACombo, AFeld, AArt, false});
  connect(ACombo, &QComboBox::currentTextChanged, this, [this, ACombo] {
    if (Feld* f = Suchen(ACombo); f && !FLaden) Geaendert(*f, true);
  });
}

void TDatenFelder::add(QPlainTextEdit* AMemo, const QString& AFeld) {
  FFelder.append({AMemo, AFeld, Art::Text, false});
  connect(AMemo, &QPlainTextEdit::textChanged, this, [this, AMemo] {
    if (Feld* f = Suchen(AMemo); f && !FLaden) Geaendert(*f, true);
  });
}

void TDatenFelder::add(QCheckBox* ACheck, const QString& AFeld) {
  FFelder.append({ACheck, AFeld, Art::Text, false});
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

void TDatenFelder::Laden() {
  FLaden = true;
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
  if (AFeld.art == Art::Datum && !AFertig) {
    AFeld.offen = true;
    return;
  }
  AFeld.offen = !Schreiben(AFeld) && AFeld.art == Art::Datum;
}

bool TDatenFelder::Schreiben(const Feld& AFeld) {
  QVariant wert;
  QString text;
  if (auto* edit = qobject_cast<QLineEdit*>(AFeld.control)) text = edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(AFeld.control)) text = combo->currentText();
  if (auto* memo = qobject_cast<QPlainTextEdit*>(AFeld.control)) text = memo->toPlainText();
  if (auto* check = qobject_cast<QCheckBox*>(AFeld.control)) {
    wert = check->isChecked();
  } else if (text.trimmed().isEmpty() && AFeld.art != Art::Text) {
    wert = QVariant();
  } else if (AFeld.art == Art::Datum) {
    const QDate datum = DateFromInput(text);
    if (!datum.isValid()) return false;  // the text stays in the entry until it is a date
    wert = datum;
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
  bool ok = true;
  for (Feld& f : FFelder) {
    if (!f.offen) continue;
    f.offen = !Schreiben(f);
    if (f.offen && AFehler) *AFehler = qobject_cast<QLineEdit*>(f.control)->text();
    ok = ok && !f.offen;
  }
  return ok;
}

QList<QComboBox*> TDatenFelder::Kombis() const {
  QList<QComboBox*> kombis;
  for (const Feld& f : FFelder)
    if (auto* combo = qobject_cast<QComboBox*>(f.control); combo && combo->isEditable()) kombis << combo;
  return kombis;
}
