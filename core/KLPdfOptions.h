#pragma once
// How the program's list previews write PDF: the proposed file name and title, the program as creator
// and producer, the file opened on the desktop and the preview closed once written.

#include <QString>

#include "platform/report/PreviewWindow.h"

report::PreviewWindow::OutputOptions ProgPdfOptions(const QString& AFileName, const QString& ATitel);
