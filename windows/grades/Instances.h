#pragma once
// The grade windows hold no instances; they register the dialogs the grade store opens
// (NotensammlungEintragDialog) once the layers below exist.

void RegisterGradesWindows();
