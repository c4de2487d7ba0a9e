#pragma once
// Paper and PDF output of word-processor documents: several documents go into one print job or one
// PDF file, each starting on a new page at its own page size. Works headless.

#include <QImage>
#include <QList>
#include <QString>
#include <memory>

class QPainter;
class QPdfWriter;
class QPrinter;
class QWidget;

namespace report {
class FilePrintJob;
class QueueJob;
}
namespace sys {
class PendingFile;
}

namespace wp {

class Document;

struct PdfInfo {
  QString title;
  QString creator;
  QString producer;
};

// One print job or PDF file that documents are added to one after another (a serial print merges
// the form for each pupil and adds it): each document starts on a new page at its own page size.
class OutputJob {
 public:
  OutputJob();
  ~OutputJob();
  OutputJob(const OutputJob&) = delete;
  OutputJob& operator=(const OutputJob&) = delete;

  // The PDF is built beside fileName and put in place by end() when complete, so a failed or killed
  // job leaves an older file with that name as it was.
  bool beginPdf(const QString& fileName, const PdfInfo& info);
  // The printer as it is set up; the job name is its document name. Only the pages of its page range
  // are printed, counted over the whole job (all when it has none).
  bool beginPrint(QPrinter& printer);
  // Every page of the document (of a print job: those in the range), each ACopies times in a row.
  bool add(const Document& doc, int copies = 1);
  // The pages added next count from 1 again (the next collated copy of a print job).
  void startCopy() { m_jobPage = 0; }
  // Ends the job; for a PDF the document information is written and the file put in place while the
  // wait box shows report::pdfSavingText() (or the one shown already) and the window repaints. False when
  // nothing could be written, with one German sentence in error that names the file or the printer.
  bool end(QString* error = nullptr);
  bool isActive() const { return m_painter != nullptr; }
  int pageCount() const { return m_pages; }

 private:
  class HeapKept;
  std::unique_ptr<HeapKept> m_heap;
  std::unique_ptr<QPdfWriter> m_pdf;
  QPrinter* m_printer = nullptr;
  std::unique_ptr<report::QueueJob> m_queue;  // the job of a printer on a queue
  std::unique_ptr<report::FilePrintJob> m_printFile;  // the job of a printer set to a file
  std::unique_ptr<QPainter> m_painter;
  PdfInfo m_info;
  QString m_fileName;
  std::unique_ptr<sys::PendingFile> m_file;
  int m_pages = 0;
  int m_jobPage = 0;  // pages added since the start or the last startCopy, in or out of the range
  int m_from = 1, m_to = 0;  // the page range of a print job; m_to 0: to the end
  bool m_failed = false;
};

// Writes every page of the documents into one PDF file (fonts embedded). False with a German message
// when the file cannot be written.
bool writePdf(const QList<const Document*>& docs, const QString& fileName, const PdfInfo& info, QString* error = nullptr);

// Prints the documents in one job on the printer as it is set up (no dialog): the pages of its page
// range and its copies (made here where the printer cannot make them). False with the German sentence
// of OutputJob::end in error when the job could not be started or finished.
bool printDocuments(const QList<const Document*>& docs, QPrinter& printer, QString* error = nullptr);
// Shows the print dialog through the prompt seam and prints when it is accepted; false when cancelled
// or when nothing could be printed, the latter told through the prompt seam.
bool printWithDialog(const QList<const Document*>& docs, const QString& jobName, QWidget* parent = nullptr);

// One page on white paper at dpi dots per inch (previews, thumbnails, tests).
QImage renderPage(const Document& doc, int index, double dpi);

}  // namespace wp
