#pragma once
// Pupils leaving, without widgets: the pupils of the chosen classes (or the marked pupils) get the class
// "<AB>", a leaving date and NV false; pupils flagged as not promoted (NV) keep their class and repeat
// the year. A pupil without NV counts as not flagged, one without class as of the empty class. Locked
// pupils keep their class.

#include <QDate>
#include <QString>
#include <QStringList>

// The entry of the marked pupils.
inline const QString kAbgangMarkiert = QStringLiteral("<M>");

// The classes of the pupil table except "<AB>", the empty one included when a pupil has none, in
// German order; then kAbgangMarkiert. Only kAbgangMarkiert when nothing can be read.
QStringList SchuelerAbgangKlassen();
// Carries the classes out in the order given, all in one transaction, and writes one log line.
// AZeilen receives one line per class ("Klasse 5a  Abgang am 31.07.2025"), and a last line with the
// number of locked pupils skipped when there were any. False, with nothing changed
// and the failure shown, when a statement fails; also when no data file is open or it is read-only.
bool SchuelerAbgangAusfuehren(const QStringList& AKlassen, const QDate& ADatum, QStringList& AZeilen);
