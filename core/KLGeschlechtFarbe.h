#pragma once
// The colour that marks a pupil's gender wherever a window shows it (grade entry, data sheet), by the
// rule of GeschlechtsForm: boys blue, girls red, "D", none or anything else grey.
#include <QColor>
#include <QString>

QColor GeschlechtFarbe(const QString& AGeschlecht);
