#include "platform/wp/Output.h"

#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>

#include "platform/report/Output.h"
#include "platform/ui/Prompt.h"
#include "platform/wp/Document.h"

namespace wp {

namespace {

QPageLayout layoutOf(const Document& doc) {
  const QSizeF mm = doc.pageSetup().paperMm;
  const bool landscape = mm.width() > mm.height();
  const QPageSize size(landscape ? mm.transposed() : mm, QPageSize::Millimeter);
  return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                     QPageLayout::Millimeter);
}

// Paints every page of every document; the device is told each document's page size before its pages.
template <class Device>
bool paintAll(const QList<const Document*>& docs, Device& device, PaintTarget target) {
  QList<const Document*> list;
  for (const Document* d : docs)
    if (d) list.append(d);
  if (list.isEmpty()) return false;
  device.setPageLayout(layoutOf(*list.first()));
  QPainter p;
  if (!p.begin(&device)) return false;
  bool first = true;
  for (const Document* doc : list) {
    const int pages = doc->pageCount();
    for (int i = 0; i < pages; ++i) {
      if (!first) {
        device.setPageLayout(layoutOf(*doc));
        device.newPage();
      }
      first = false;
      doc->paintPage(p, i, device.logicalDpiX(), device.logicalDpiY(), target);
    }
  }
  return p.end();
}

}  // namespace

bool writePdf(const QList<const Document*>& docs, const QString& fileName, const PdfInfo& info, QString* error) {
  const auto fail = [&] {
    if (error) *error = QStringLiteral("Die PDF-Datei \"%1\" konnte nicht geschrieben werden.").arg(fileName);
    return false;
  };
  {
    QPdfWriter writer(fileName);
    writer.setTitle(info.title);
    writer.setCreator(info.creator);
    writer.setResolution(600);
    if (!paintAll(docs, writer, PaintTarget::Pdf)) return fail();
  }
  report::PdfInfo meta;
  meta.title = info.title;
  meta.creator = info.creator;
  meta.producer = info.producer;
  return report::setPdfInfo(fileName, meta) || fail();
}

bool printDocuments(const QList<const Document*>& docs, QPrinter& printer) {
  printer.setFullPage(true);
  return paintAll(docs, printer, PaintTarget::Printer);
}

bool printWithDialog(const QList<const Document*>& docs, const QString& jobName, QWidget* parent) {
  if (docs.isEmpty() || !docs.first()) return false;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(jobName);
  printer.setFullPage(true);
  printer.setPageLayout(layoutOf(*docs.first()));
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  if (ui::prompter().runModal(dialog) != QDialog::Accepted) return false;
  return printDocuments(docs, printer);
}

QImage renderPage(const Document& doc, int index, double dpi) {
  const QSizeF mm = doc.pageSetup().paperMm;
  QImage image(qRound(mm.width() * dpi / 25.4), qRound(mm.height() * dpi / 25.4), QImage::Format_RGB32);
  image.setDotsPerMeterX(qRound(dpi / 0.0254));
  image.setDotsPerMeterY(qRound(dpi / 0.0254));
  image.fill(Qt::white);
  QPainter p(&image);
  doc.paintPage(p, index, dpi, dpi, PaintTarget::Screen);
  return image;
}

}  // namespace wp
