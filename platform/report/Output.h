#pragma once
// Output of prepared pages: painting (preview, paper, PDF all use paintPage), pictures of pages, PDF
// files and printing through a print dialog run by the prompt seam.

#include <QBuffer>
#include <QImage>
#include <QString>
#include <memory>

#include "platform/report/Prepared.h"

class QPagedPaintDevice;
class QPainter;
class QPdfWriter;
class QPrinter;
class QWidget;

namespace sys {
class PendingFile;
}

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

// True when the printer is set to write a PDF file (the print dialog's output into a file).
bool printsToFile(const QPrinter& printer);

// The job of a printer set to a file. Qt's engine would open the file by its name, through whatever a
// colleague put under it or under its folder's name meanwhile; so the pages are painted into memory and
// the file is built beside its target in the folder held (sys::PendingFile), put in place by finish().
// A refusal or failure is told by printFailedText(printer) with its reason.
class FilePrintJob {
 public:
  explicit FilePrintJob(const QPrinter& printer);
  ~FilePrintJob();
  FilePrintJob(const FilePrintJob&) = delete;
  FilePrintJob& operator=(const FilePrintJob&) = delete;

  // False when the file was refused or could not be made.
  bool ok() const;
  QPagedPaintDevice& device();
  // APainted: every page was painted and the painter ended. Writes the file while the wait box says
  // pdfSavingText(); false when it was not put in place.
  bool finish(bool APainted);

 private:
  const QPrinter& printer_;
  QBuffer bytes_;
  std::unique_ptr<QPdfWriter> writer_;
  std::unique_ptr<sys::PendingFile> file_;
};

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
