/*
 * Builds the PDF output options for a preview. File name and title are taken as given, the author
 * is fixed, and the program name is creator and producer. The file is opened afterwards and the
 * preview is closed.
 */
#include "core/KLPdfOptions.h"

#include "core/KLProg.h"

report::PreviewWindow::OutputOptions ProgPdfOptions(const QString& AFileName, const QString& ATitel) {
  report::PreviewWindow::OutputOptions options;
  options.pdfFileName = AFileName;
  options.pdfInfo.title = ATitel;
  options.pdfInfo.author = QStringLiteral("KLW");
  options.pdfInfo.creator = KLProgName();
  options.pdfInfo.producer = KLProgName();
  options.openPdf = true;
  options.closeAfterPrint = true;
  return options;
}
