#pragma once
// "Neu starten" after an update: the program ends as the user would end it (the main window closes, and
// with it the data file), and only then is it started anew, so that two programs never share one file.

// Once no modal window is left open, the main window (frmMainWidget) closes as the user would close it;
// a close it refuses drops the request.
void NeustartAnfordern();
// Requested, and not refused so far: RunProgram starts the program anew once this one ended.
bool NeustartAngefordert();
void NeustartVerwerfen();
