#pragma once
// The frame the bulk operations of the school office share: the pupils the main window's grid shows
// (its search text and the hidden leavers, see SchuelerAuswahlSQL), and a change that runs in one
// transaction with its log line, so it is either done completely, logged, or not at all.

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <functional>

// A sub-select of the IDs of the pupils the grid shows, to be used as "ID IN (...)".
QString SchuelerAuswahlIDs();
// Those pupils' IDs; empty when none or when they cannot be read.
QList<int> SchuelerAuswahlIDListe();
// How many pupils the grid shows; 0 when they cannot be counted.
int SchuelerAuswahlAnzahl();

// Runs AWork in one transaction and writes the log line AProtokoll (category PROTOKOLL) in it; an empty
// AProtokoll writes none. Refuses in the read-only state (with its message). On a failure everything is
// rolled back and AFehler is shown as a German message. True when the change is stored.
bool SchuelerSammelaenderung(const QString& AProtokoll, const QString& AFehler, const std::function<bool()>& AWork);

// Runs ASql on the data module's general query with AWerte bound: once, or with AIDs once per ID bound
// as :ID. False at the first failure.
bool SchuelerSQL(const QString& ASql, const QList<QPair<QString, QVariant>>& AWerte, const QList<int>* AIDs = nullptr);

// The question before a bulk change: the first button carries it out, "Abbrechen" is the default, and
// Esc or the window's close button cancel. True only for the first button.
bool SchuelerSammelFrage(const QString& AInstruction, const QString& AContent, const QString& AButton);
// The note that the change is done, with the signal sound.
void SchuelerSammelFertig(const QString& AInstruction, const QString& AContent);
