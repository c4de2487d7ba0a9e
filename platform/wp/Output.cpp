#include "platform/wp/Output.h"
#include <QBuffer>

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>

#include <malloc.h>

#include "platform/report/Output.h"
#include "platform/report/PrintQueue.h"
#include "platform/sys/FileReplace.h"
#include "platform/sys/LongStep.h"
#include "platform/sys/TempFolder.h"
#include "platform/ui/Prompt.h"
#include "platform/ui/Repainting.h"
#include "platform/wp/Document.h"

namespace wp {

namespace {

QPageLayout layoutOf(const Document& doc, int page = 0) {
  const QSizeF mm = doc.pageSetupOf(page).paperMm;
  const bool landscape = mm.width() > mm.height();
  const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

}  // namespace

// Qt's PDF engine compresses every page through two buffers of several megabytes. With glibc's
// defaults they are mapped and unmapped (or the heap grown and trimmed) once per page, which costs
// more than drawing a report card; while a job runs, freed memory stays with the process and is given
// back when the last job ends.
class OutputJob::HeapKept {
 public:
  HeapKept() {
    if (s_jobs++ > 0) return;
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
  }
  ~HeapKept() {
    if (--s_jobs > 0) return;
    // glibc's initial values; it adjusts them no more once they were set.
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    malloc_trim(0);
  }
  HeapKept(const HeapKept&) = delete;
  HeapKept& operator=(const HeapKept&) = delete;

 private:
  static inline int s_jobs = 0;
};

namespace {

// The buffer comes first, so that it outlives the writer that fills it.
struct PdfBytes {
  PdfBytes() { bytes.open(QIODevice::WriteOnly); }
  QBuffer bytes;
};

class MemoryPdfWriter : private PdfBytes, public QPdfWriter {
 public:
  MemoryPdfWriter() : QPdfWriter(&bytes) {}
  // The whole file once the painter has ended.
  QByteArray data() const { return bytes.data(); }
};

}  // namespace

OutputJob::OutputJob() = default;

OutputJob::~OutputJob() {
  if (isActive()) end();
}

bool OutputJob::beginPdf(const QString& fileName, const PdfInfo& info) {
  if (!m_heap) m_heap = std::make_unique<HeapKept>();
  // Made and checked away from the window: on a share that hangs the wait box comes.
  sys::runLongStep(report::pdfSavingText(), [this, &fileName] { m_file = std::make_unique<sys::PendingFile>(fileName); });
  m_info = info;
  m_fileName = fileName;
  m_pages = 0;
  m_failed = !m_file->ok();  // refused by the guard or not made: end() tells why
  if (m_failed) return false;
  // Painted into memory: the disk is written only at the end, under the wait box.
  m_pdf = std::make_unique<MemoryPdfWriter>();
  m_pdf->setTitle(info.title);
  m_pdf->setCreator(info.creator);
  m_pdf->setResolution(600);
  return true;
}

bool OutputJob::beginPrint(QPrinter& printer) {
  if (!m_heap) m_heap = std::make_unique<HeapKept>();
  m_printer = &printer;
  m_printer->setFullPage(true);
  // A queue gets the job from the program itself, every wait bounded; a file is built in its folder held.
  m_queue.reset();
  m_printFile.reset();
  if (report::printsOnQueue(printer)) m_queue = std::make_unique<report::QueueJob>(printer);
  else if (report::printsToFile(printer)) m_printFile = std::make_unique<report::FilePrintJob>(printer);
  m_pages = m_jobPage = 0;
  m_from = 1;
  m_to = 0;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    m_from = printer.fromPage();
    m_to = qMax(printer.toPage(), 0);
  }
  m_failed = m_printFile && !m_printFile->ok();
  return !m_failed;
}

bool OutputJob::add(const Document& doc, int copies) {
  QPagedPaintDevice* device = m_pdf         ? static_cast<QPagedPaintDevice*>(m_pdf.get())
                              : m_queue     ? &m_queue->device()
                              : m_printFile ? &m_printFile->device()
                                            : m_printer;
  if (!device || m_failed) return false;
  const PaintTarget target = m_pdf ? PaintTarget::Pdf : PaintTarget::Printer;
  for (int i = 0; i < doc.pageCount(); ++i) {
    ++m_jobPage;
    if (m_printer && (m_jobPage < m_from || (m_to > 0 && m_jobPage > m_to))) continue;
    for (int copy = 0; copy < qMax(1, copies); ++copy) {
      const QPageLayout layout = layoutOf(doc, i);
      // Qt refuses a layout a queue's margins do not allow and keeps the queue's paper: the paper at least
      // is the page's (a job of the program's own takes every layout).
      if (!device->setPageLayout(layout)) device->setPageSize(layout.pageSize());
      if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if ((m_printer && (!report::printerRefusal(*m_printer).isEmpty() ||
                           !report::paperRefusal(*m_printer, layout.pageSize()).isEmpty())) ||
            !m_painter->begin(device)) {
          m_failed = true;
          return false;
        }
      } else if (!device->newPage()) {
        m_failed = true;
        return false;
      }
      doc.paintPage(*m_painter, i, device->logicalDpiX(), device->logicalDpiY(), target);
      ++m_pages;
    }
  }
  return true;
}

bool OutputJob::end(QString* error) {
  bool ok = !m_failed && m_painter && m_painter->end();
  m_painter.reset();
  if (m_queue) {
    ok = ok && m_queue->send();
    m_queue.reset();
  }
  // Its failure is told by printFailedText below, with the reason.
  if (m_printFile) {
    ok = m_printFile->finish(ok);
    m_printFile.reset();
  }
  if (m_file) {
    QByteArray pdf = m_pdf ? static_cast<const MemoryPdfWriter*>(m_pdf.get())->data() : QByteArray();
    QString reason;
    m_pdf.reset();
    // Waiting for a slow stick to take the file, the wait box says so and the window repaints.
    ui::runRepainting(report::pdfSavingText(), [this, &ok, &pdf, &reason] {
      if (ok) {
        report::PdfInfo meta;
        meta.title = m_info.title;
        meta.creator = m_info.creator;
        meta.producer = m_info.producer;
        ok = report::writePdfFile(m_file->path(), std::move(pdf), meta);
      }
      if (ok) ok = m_file->commit();
      else m_file->fail();  // asks the disk why while the file still takes its room
      reason = m_file->error();
      m_file.reset();  // what is left of it goes in the step too
    });
    if (!ok && error)
      *error = QStringLiteral("Die PDF-Datei \"%1\" konnte nicht geschrieben werden.").arg(m_fileName) +
               (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
  }
  if (!ok && m_printer && error)
    *error = m_failed || m_pages > 0 ? report::printFailedText(*m_printer)
                                     : QStringLiteral("Im gewählten Seitenbereich liegt keine Seite des Dokuments.");
  m_printer = nullptr;
  m_heap.reset();
  return ok;
}

bool writePdf(const QList<const Document*>& docs, const QString& fileName, const PdfInfo& info, QString* error) {
  OutputJob job;
  job.beginPdf(fileName, info);
  for (const Document* d : docs)
    if (d) job.add(*d);
  return job.end(error);
}

bool printDocuments(const QList<const Document*>& docs, QPrinter& printer, QString* error) {
  // A printer driven by the print system makes the copies itself; a file gets each copy's pages.
  const int copies = printer.supportsMultipleCopies() ? 1 : qMax(1, printer.copyCount());
  const bool collate = printer.collateCopies();
  OutputJob job;
  job.beginPrint(printer);
  for (int copy = 0; copy < (collate ? copies : 1); ++copy) {
    job.startCopy();
    for (const Document* d : docs)
      if (d && !job.add(*d, collate ? 1 : copies)) break;
  }
  return job.end(error);
}

bool printWithDialog(const QList<const Document*>& docs, const QString& jobName, QWidget* parent) {
  if (docs.isEmpty() || !docs.first() || !report::printSystemReady()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(jobName);
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(*docs.first()));
  int pages = 0;
  for (const Document* d : docs)
    if (d) pages += d->pageCount();
  if (!report::runPrintDialog(printer, pages, parent)) return false;
  QString error;
  if (!printDocuments(docs, printer, &error)) {
    ui::showWarning(error);
    return false;
  }
  const QString held = report::printerHeldText(printer);
  if (!held.isEmpty()) ui::showWarning(held);
  return true;
}

QImage renderPage(const Document& doc, int index, double dpi) {
  const QSizeF mm = doc.pageSetupOf(index).paperMm;
  QImage image(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4), QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter p(&image);
  doc.paintPage(p, index, dpi, dpi, PaintTarget::Screen);
  return image;
}

}  // namespace wp
