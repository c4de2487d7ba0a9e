#pragma once
// Output of prepared pages: painting (preview, paper, PDF all use paintPage), pictures of pages, PDF
// files and printing through a print dialog run by the prompt seam.

#include <QImage>
#include <QString>

#include "platform/report/Prepared.h"

class QPainter;
class QPrinter;
class QWidget;

namespace report {

// Paints a page's objects; the painter's unit is one millimetre with the origin at the paper's top left
// corner. The paper itself is not painted.
void paintPage(QPainter& painter, const PreparedPage& page);
// The page on white paper at dpi dots per inch.
QImage renderPage(const PreparedPage& page, double dpi);

// Entries of a PDF file's document information; empty ones are left out.
struct PdfInfo {
  QString title;
  QString author;
  QString subject;
  QString creator;
  QString producer;
};

// Writes every page into a PDF file (fonts embedded); while the finished file goes onto its disk, the
// wait box says pdfSavingText() and the window repaints. False with a German message in error when the
// file cannot be written.
bool exportPdf(const PreparedReport& report, const QString& fileName, const PdfInfo& info, QString* error = nullptr);
// Sets the document information of an existing PDF file by an incremental update, which leaves the
// file's content as it was. False when the file is no PDF that can be updated so.
bool setPdfInfo(const QString& fileName, const PdfInfo& info);
// A PDF painted into memory, with its document information, into the file being built at APending
// (never through a link put under that name meanwhile). False when it is no PDF or cannot be written.
bool writePdfFile(const QString& APending, QByteArray APdf, const PdfInfo& AInfo);
// "PDF-Datei wird gespeichert ...": the wait box's text while a finished PDF goes onto its disk (a slow
// stick takes seconds for that).
QString pdfSavingText();

// The one German sentence that tells a job could not be started or finished on the printer, naming it
// (or the file it was to go to, or the missing print system).
QString printFailedText(const QPrinter& printer);

// Prints the pages of the printer's page range (all when it has none) on the printer as it is set up.
// False when the job could not be started or finished (printFailedText says why).
bool printPages(const PreparedReport& report, QPrinter& printer);
// Shows the print dialog for a document of that many pages through ui::prompter().runModal; true when
// it was accepted. Its title says when no printer is reachable and only a file can be chosen.
bool runPrintDialog(QPrinter& printer, int pages, QWidget* parent = nullptr);
// Shows the print dialog through ui::prompter().runModal and prints when it is accepted; false when
// it was cancelled or nothing could be printed (also when the print system does not answer), the latter
// told through the prompt seam. The document name shows in the printer's queue.
bool printWithDialog(const PreparedReport& report, const QString& documentName, QWidget* parent = nullptr);

}  // namespace report
