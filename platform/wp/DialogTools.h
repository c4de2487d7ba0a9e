#pragma once
// Pieces the word processor's dialogs share: measures in centimetres and the OK/Cancel row.

#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLayout>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <functional>

#include "platform/wp/Document.h"

namespace wp::dialogs {

inline double layoutToCm(double px) { return px * 2.54 / layoutDpi(); }
inline double cmToLayout(double cm) { return cm * layoutDpi() / 2.54; }

inline QDoubleSpinBox* cmBox(QWidget* parent, const QString& name, double value, double max) {
  auto* b = new QDoubleSpinBox(parent);
  b->setObjectName(name);
  b->setDecimals(2);
  b->setSingleStep(0.1);
  b->setRange(0, max);
  b->setSuffix(QStringLiteral(" cm"));
  b->setValue(value);
  return b;
}

inline QDialogButtonBox* okCancel(QDialog& dlg) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->setObjectName(QStringLiteral("buttons"));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  return buttons;
}

// A row of buttons that work inside the dialog (Enter still means OK), added to the layout.
inline QList<QPushButton*> buttonRow(QDialog& dlg, QBoxLayout* layout, const QList<QPair<QString, QString>>& nameAndText) {
  auto* row = new QHBoxLayout;
  QList<QPushButton*> out;
  for (const auto& [name, text] : nameAndText) {
    auto* b = new QPushButton(text, &dlg);
    b->setObjectName(name);
    b->setAutoDefault(false);
    row->addWidget(b);
    out.append(b);
  }
  layout->addLayout(row);
  return out;
}

// Changes the format of every paragraph that the cursor's selection touches, as one undo step.
inline void forEachBlock(QTextCursor& cursor, const std::function<void(QTextBlockFormat&)>& change) {
  QTextDocument* doc = cursor.document();
  const QTextBlock last = doc->findBlock(cursor.selectionEnd());
  QTextCursor edit(doc);
  edit.beginEditBlock();
  for (QTextBlock b = doc->findBlock(cursor.selectionStart()); b.isValid(); b = b.next()) {
    QTextBlockFormat bf = b.blockFormat();
    change(bf);
    edit.setPosition(b.position());
    edit.setBlockFormat(bf);
    if (b == last) break;
  }
  edit.endEditBlock();
}

}  // namespace wp::dialogs
